#pragma once
// What the document model may use of the windows: the input queries and the message queries.
// It includes this header only, never a window's.
#include "dialogs/InputQueries.h"
#include "dialogs/MessageQueries.h"
