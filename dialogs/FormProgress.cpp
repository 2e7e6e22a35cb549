/*
 * Shows a frameless progress bar above the main window; the destructor empties the shared
 * FormProgress pointer if it still points at the window going away.
 */
#include "dialogs/FormProgress.h"

#include <QtWidgets/QProgressBar>
#include <QtWidgets/QVBoxLayout>

#include "dialogs/MessageQueries.h"
#include "dialogs/QueryForm.h"

QPointer<TFormProgress> FormProgress;

TFormProgress::TFormProgress()
    : QWidget(Application_MainForm(), Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Plugin Progress:"));
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setRange(0, 100);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->addWidget(ProgressBar1);
  resize(300, 24);
  if (QWidget* main = Application_MainForm()) move(main->geometry().center() - rect().center());
}

TFormProgress::~TFormProgress() {
  if (FormProgress == this) FormProgress = nullptr;
}

void TFormProgress::SetProgress(int32_t Position, int32_t Max) {
  // The range is set before the value because QProgressBar ignores a value outside its current
  // range: with 0..100 still set, position 150 of 300 would be dropped.
  ProgressBar1->setMinimum(0);
  ProgressBar1->setMaximum(Max);
  ProgressBar1->setValue(Position);
  PumpPaintMessages();
}
