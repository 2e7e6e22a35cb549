#pragma once
// While the GUI thread waits for the bands of a long job, the window keeps painting and, after
// 0.3 s, shows the busy cursor until the event loop is back. The pump delivers window-system and
// posted events but no user input (it is delivered afterwards) and no timer or socket events, so
// no command starts inside a command.
#include <cstdint>

// Installs the pump into the band runner (on the GUI thread, once a QGuiApplication exists).
void BusyPump_Install();
// The pump of the band runner: see TBandsWaitPump in RowBands.h.
int32_t BusyPump(int32_t Request);
// Whether the busy cursor the pump set is showing.
bool BusyPump_CursorShown();
