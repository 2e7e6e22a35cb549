#pragma once
// Program-wide state of the filter plug-in commands.

// Set while a plug-in is loaded and running.
extern bool G_PluginRunning;
// Set when the user pressed Escape during the running plug-in's abort test.
extern bool G_PluginAbortRequested;
