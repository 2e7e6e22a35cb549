#pragma once
// Message boxes driven by a TQueryOptions record, the overwrite question, the multiple-choice
// question, the timed notice and the paint pump of the progress window.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>

#include "dialogs/InputQueries.h"
#include "platform/vcl/Types.h"
#include "platform/win/Dialogs.h"

struct TQueryOptions {
  int32_t Result = mrCancel;  // out: the modal result of the button pressed
  QString Message;
  int32_t X = UnsetMarker;  // the box's screen position, or the unset marker
  int32_t Y = UnsetMarker;
  TMsgDlgType DlgType = mtInformation;
  TMsgDlgButtons Buttons;
};

extern const QString SFileAlreadyExists;      // "File already exists"
extern const QString SDoYouWantToOverwrite;   // "do you want to overwrite it?"

void QueryOptions_Init(TQueryOptions& Options);
// The class library's message box, or the positioned one when X is set; Result takes the answer.
void QueryOptions_Show(TQueryOptions& Options);
// When the file exists, asks whether to overwrite it and returns 6 (Yes) or 7 (No); otherwise 2
// without asking. Callers write unless the answer is 7.
int32_t AskOverwriteFile(const QString& FileName);
// One button per answer; true with Index the chosen answer, false (Index untouched) otherwise.
bool InputQuery_ChooseOption(int32_t& Index, const QStringList& Choices, const QString& Caption,
                             const QString& Prompt, TPoint Point = UnsetPoint, Byte Mode = 0);
// A small borderless text that closes itself after Duration milliseconds. Width in pixels, or
// UnsetMarker to fit the text; Mode and Point place it as the queries do.
void ShowTimedInfo(const QString& Text, int32_t Duration, int32_t Width, Byte Mode, TPoint Point);
// Dispatches the pending repaints only, so no input reaches the program meanwhile.
void PumpPaintMessages();
