#pragma once
// The hourglass for the length of a scope, on the GUI thread only (restored also when the scope
// is left by an exception).
#include "KG_Lib/BEWaitCursor.h"

using TWaitCursor = TbeWaitCursor;
