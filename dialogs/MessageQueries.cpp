/*
 * Fills a TQueryOptions record, shows it as a message box and leaves the answer in its Result. The
 * overwrite question is built on this, and a separate function flushes pending repaints.
 */
#include "dialogs/MessageQueries.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QFileInfo>

#include "platform/vcl/FileRoad.h"

const QString SFileAlreadyExists = QStringLiteral("File already exists");
const QString SDoYouWantToOverwrite = QStringLiteral("do you want to overwrite it?");

void QueryOptions_Init(TQueryOptions& Options) {
  Options.Message.clear();
  Options.Result = mrCancel;
  Options.X = UnsetMarker;
  Options.Y = UnsetMarker;
  Options.DlgType = mtInformation;
  Options.Buttons = TMsgDlgButtons();
}

void QueryOptions_Show(TQueryOptions& Options) {
  // X alone decides the placement, so a caller that sets X must set Y too.
  Options.Result = Options.X == UnsetMarker
                       ? MessageDlg(Options.Message, Options.DlgType, Options.Buttons, 0)
                       : MessageDlgPos(Options.Message, Options.DlgType, Options.Buttons, 0, Options.X, Options.Y);
}

int32_t AskOverwriteFile(const QString& FileName) {
  TQueryOptions options;
  QueryOptions_Init(options);
  options.Message = SFileAlreadyExists + QStringLiteral(" (") + FileName + QStringLiteral("), ") + SDoYouWantToOverwrite;
  options.DlgType = mtConfirmation;
  options.Buttons = mbYesNo;
  // A file that does not exist returns here with no box shown.
  if (!FileRoad_Exists(FileName)) return mrCancel;
  QueryOptions_Show(options);
  return options.Result;
}

void PumpPaintMessages() {
  // The null receiver covers the posted events of all objects, while the type filter leaves other
  // events queued.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}
