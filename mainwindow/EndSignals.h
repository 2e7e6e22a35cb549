#pragma once
// The requests to end that reach the program as signals (SIGTERM at logout, shutdown or `kill`,
// SIGHUP when its terminal goes, SIGINT from Ctrl+C) are handed to the GUI thread, which ends
// the program without questions after keeping its unsaved work; its working files go with it.
#include <functional>

// A write to a connection whose other end is gone (the display's, the mail server's, a helper's)
// fails with EPIPE instead of ending the process with SIGPIPE: the display's end is then found
// and handled as such. A handler rather than SIG_IGN, so the programs it starts begin with the
// default. Call before the display's connection opens.
void EndSignals_SurviveBrokenPipes();

// OnEnd runs on the GUI thread once one of the three signals arrived; a second signal while it
// runs is not handled again. Call once, after the application object exists.
void EndSignals_Install(std::function<void()> OnEnd);
// Whether an end was asked for and handled: one handled before the message loop started cannot
// quit it, so the start checks this before entering the loop.
bool EndSignals_Received();

// The end of the display (the X server gone: a crashed desktop, a dropped remote connection).
// Qt ends the process from inside the message loop with exit(), which would run the destructors
// of static objects while the program still uses them. While armed, Keep runs on the GUI thread
// the moment the connection is found broken (and, as a last resort, on any other exit() during
// the loop), then Release; the process then ends without running those destructors, with
// status 0 when Keep says all was kept. A second report of the broken connection while they run
// does not end the process: the keep goes on (Keep is called again and must go on where it was),
// and the end comes after it. Neither may pump the window system's events or touch a window.
void EndSignals_ArmDisplayLost(std::function<bool()> Keep, std::function<void()> Release);
void EndSignals_DisarmDisplayLost();
