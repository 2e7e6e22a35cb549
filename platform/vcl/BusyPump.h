#pragma once
// While the GUI thread waits for the bands of a long job, the window keeps painting and, after
// 0.3 s, shows the busy cursor until the event loop is back. The pump delivers window-system and
// posted events but no user input (it is delivered afterwards) and no timer or socket events, so
// no command starts inside a command.
#include <cstdint>
#include <functional>

// Installs the pump into the band runner (on the GUI thread, once a QGuiApplication exists).
void BusyPump_Install();
// The pump of the band runner: see TBandsWaitPump in RowBands.h.
int32_t BusyPump(int32_t Request);
// Runs Job on a thread that lasts for such jobs while the calling GUI thread pumps as above, so that a job
// with long stretches on one thread keeps the window painting too. Job must touch no widget.
// A window's closing asked meanwhile waits until Job is done. Elsewhere (another thread, inside a
// pump, no pump installed) Job runs on the calling thread.
// An exception of Job is raised again in the caller.
void BusyPump_RunAside(const std::function<void()>& Job);
// For tests: runs on a job's own thread before every job run aside (null: nothing), so that a test
// can hold a job until the window has answered what it asked, whatever the job's speed.
void BusyPump_SetBeforeJob(std::function<void()> Before);
// Whether the busy cursor the pump set is showing.
bool BusyPump_CursorShown();
