#pragma once
// What the document model may use of the windows: the input queries, the message queries and
// the raw-import options window.
// It includes this header only, never a window's.
#include "dialogs/InputQueries.h"
#include "dialogs/MessageQueries.h"

// The raw-import options window, shown modally; 1 when the user pressed "OK".
int32_t FormRawImport_Options_Execute();
