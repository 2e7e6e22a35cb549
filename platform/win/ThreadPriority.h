#pragma once
// Thread priorities as the program sets them on the GUI thread while a canvas drag runs; best
// effort (the scheduler may ignore them).
class QThread;

constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;

// Thread: the thread to set (the current one when null). False when it does not run.
bool SetThreadPriority(QThread* Thread, int Priority);
