#pragma once
// Background saves of working files and the waits for them. A save sets its flag, a save thread
// writes the file and posts WM_KAVRO_SAVEDONE to the owner window, whose handler passes the
// message to BackgroundSave_HandleSaveDone: that clears the flag and stops the thread. Readers of
// a working file first wait for its flag; waiting pumps messages and never blocks the window.
// A save that failed is remembered: its file is unusable until it is saved again.
#include <QtCore/QString>
#include <cstdint>

#include "platform/vcl/Thread.h"

class QObject;
class TBitmap;
class TFileCopy;

// The save of "$initial.bmp" runs.
extern bool G_InitialBitmapSaving;
// Editor_Wait is pumping messages.
extern bool G_WaitInProgress;
// The display is gone: waits run only the program's own posted messages, since asking the window
// system for its events would end the process before the work is kept.
extern bool G_DisplayGone;
// Owner of the undo saves' messages: the main window.
extern QObject* G_MainFormRef;
// The main window's file-copy component (set with G_MainFormRef); undo pictures are copied back
// through it.
extern TFileCopy* G_FileCopy;

// Waits for an earlier save of the file, sets Flag and starts a save thread that sends Code.
// Flag is cleared again when the thread cannot be started (the error reaches the caller).
void BackgroundSave_Start(bool& Flag, const QString& FileName, const TBitmap& Bitmap, int32_t Code, QObject* Owner,
                          TThreadPriority Priority);
// Starts a save thread writing Bitmap to FileName with completion Code; raises when it cannot.
void BackgroundSave_StartThread(const QString& FileName, const TBitmap& Bitmap, int32_t Code, QObject* Owner,
                                TThreadPriority Priority);
// The picture a project was opened or created with, to "$initial.bmp".
void Project_SaveInitialBitmapAsync(const TBitmap& Bitmap, QObject* Owner);

// The owner's side of WM_KAVRO_SAVEDONE: clears the flag named by the code and stops the thread.
// A message of a thread that was stopped already is ignored (false). A failed write is
// remembered and reported to the user.
bool BackgroundSave_HandleSaveDone(intptr_t WParam, intptr_t LParam);
// The last save of the file failed (its content is not the picture that was to be saved).
bool BackgroundSave_FileFailed(const QString& FileName);

// One pass of message pumping, the main form disabled meanwhile when asked; negative sleeps are
// skipped.
void Editor_Wait(bool DisableMainForm, int32_t SleepBefore, int32_t SleepAfter);
// Passes of 20 ms while Flag is set; at least one pass when the file exists.
void BackgroundSave_WaitFlag(const bool& Flag, const QString& FileName);
void BackgroundSave_WaitProjectFile();
void BackgroundSave_WaitLayer(int32_t LayerIndex, const QString& FileName);
// Passes of 30 ms while a saving flag of the slot (1..1000) is set.
void BackgroundSave_WaitUndo(int32_t Slot);
bool BackgroundSave_AnyUndoSaving();
bool BackgroundSave_AnyLayerSaving();
void BackgroundSave_WaitAllUndo();
void BackgroundSave_WaitAllLayers();
// The initial picture, all undo saves, all layer saves.
void BackgroundSave_WaitAll();
