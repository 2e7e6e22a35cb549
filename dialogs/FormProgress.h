#pragma once
// The progress window of long operations: a borderless bar that its caller creates, advances and
// closes.
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <cstdint>

class QProgressBar;

class TFormProgress : public QWidget {
  Q_OBJECT
 public:
  TFormProgress();
  ~TFormProgress() override;

  QProgressBar* ProgressBar1 = nullptr;
  // Range 0..Max at Position, repainted at once.
  void SetProgress(int32_t Position, int32_t Max);
};

// The window of the running operation; empty when none is open.
extern QPointer<TFormProgress> FormProgress;
