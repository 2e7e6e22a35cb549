#pragma once
// The open projects in the model: only the current one has a layer stack. Parking it puts its
// stack (kept in memory while it fits the budget, else as a snapshot), its initial picture, mask,
// undo pictures and view state into project folder n of the instance folder, n being its place in
// the shell; bringing it back restores all of that. A closed project's folder goes and the
// folders after it move one number down, so every parked project still finds its files at its
// new place. The window only shows the tabs and the view.
#include <QtCore/QString>
#include <cstdint>

// Parks the current project: its working files go, its stack is freed or kept in memory, and it
// is no longer ready. True when nothing was open or ready. False when the snapshot could not be
// made complete: the project then stays current with its files.
bool Project_ParkCurrent();
// Makes project Index (clamped into the shell) current and brings it back from its folder, its
// view state included. Nothing without projects; throws when the view state cannot be read.
void Project_BringBack(int32_t Index);
// Project Index, parked, leaves the shell with its folder; nothing is current afterwards.
void Projects_CloseParked(int32_t Index);
// The current project, never parked (a new one whose file gave no picture), leaves the shell
// with its working files; nothing is current afterwards.
void Project_DiscardCurrent();

// The current project's view state (zoom, scroll position, work area, selection flag and ring,
// layer list, tool and painting mode) written as Folder's "environment.dat", and read back from
// FileName; a file that cannot be written or read, or is too short, throws.
void Project_SaveEnvironment(const QString& Folder);
void Project_LoadEnvironment(const QString& FileName);
