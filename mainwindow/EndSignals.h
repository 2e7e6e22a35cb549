#pragma once
// The requests to end that reach the program as signals (SIGTERM at logout, shutdown or `kill`,
// SIGHUP when its terminal goes, SIGINT from Ctrl+C) are handed to the GUI thread, which ends
// the program without questions after keeping its unsaved work; its working files go with it.
#include <functional>

// OnEnd runs on the GUI thread once one of the three signals arrived; a second signal while it
// runs is not handled again. Call once, after the application object exists.
void EndSignals_Install(std::function<void()> OnEnd);
// Whether an end was asked for and handled: one handled before the message loop started cannot
// quit it, so the start checks this before entering the loop.
bool EndSignals_Received();
