#pragma once
// Copies one file to another in 16 KB blocks, asks before overwriting, reports progress to its
// owner's window with message 8801 and every failure in a message box. Synchronous.
#include <QtCore/QObject>
#include <QtCore/QString>
#include <cstdint>

#include "platform/win/Messages.h"

class QWidget;

// wParam: the read percentage (16 bits), lParam: the written percentage.
constexpr uint32_t WM_FILECOPY_PROGRESS = WM_USER + 7777;

class TFileCopy : public QObject {
  Q_OBJECT
 public:
  // Owner: the window that receives the progress and repaint messages (may be null).
  explicit TFileCopy(QWidget* owner);

  QString SourceFile() const { return FSourceFile; }
  void SetSourceFile(const QString& value);
  QString TargetFile() const { return FTargetFile; }
  void SetTargetFile(const QString& value);
  bool ShowOverwrite() const { return FShowOverwrite; }
  void SetShowOverwrite(bool value);

  // Copies SourceFile to TargetFile; a missing name is reported and gives false.
  bool Execute();
  // True when the copy completed; false after a refusal or a failure, which leaves an existing
  // target as it was.
  bool CopyFileTo(const QString& Source, const QString& Target);
  // Whether two names lead to one file (the same name, or the same file through links).
  static bool SameFile(const QString& A, const QString& B);

 private:
  bool Fail(const QString& message);
  void RepaintOwner();
  void SendProgress(int32_t readPercent, int32_t writtenPercent);

  QWidget* FOwner = nullptr;
  QString FSourceFile;
  QString FTargetFile;
  bool FShowOverwrite = true;
};
