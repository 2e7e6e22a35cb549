/*
 * Runs a copy as one blocking sequence: Execute checks that both names are set, then CopyFileTo
 * refuses a file copied onto itself, opens the source, settles the overwrite question and moves
 * the blocks into a TSaveFile, which takes the target's place at Commit. Failures inside
 * CopyFileTo pass through Fail, which tells the user and yields false; a No to the question
 * returns false without a further message.
 */
#include "base/Filecopy.h"

#include <sys/stat.h>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <vector>

#include "platform/vcl/FileRoad.h"
#include "platform/win/Dialogs.h"

namespace {
constexpr int64_t kBlockSize = 16384;
const QString CR = QStringLiteral("\r");

// The default cursor while a question or an error is up, the caller's cursor afterwards.
class TDefaultCursor {
 public:
  TDefaultCursor() { QApplication::setOverrideCursor(Qt::ArrowCursor); }
  ~TDefaultCursor() { QApplication::restoreOverrideCursor(); }
};
}  // namespace

TFileCopy::TFileCopy(QWidget* owner) : QObject(owner), FOwner(owner) {}

void TFileCopy::SetSourceFile(const QString& value) {
  if (value != FSourceFile) FSourceFile = value;
}

void TFileCopy::SetTargetFile(const QString& value) {
  if (value != FTargetFile) FTargetFile = value;
}

void TFileCopy::SetShowOverwrite(bool value) {
  if (value != FShowOverwrite) FShowOverwrite = value;
}

bool TFileCopy::Execute() {
  if (FSourceFile.isEmpty()) {
    ShowMessage(QStringLiteral("I can't copy") + CR + QStringLiteral("Source File name missing"));
    return false;
  }
  if (FTargetFile.isEmpty()) {
    ShowMessage(QStringLiteral("I can't copy") + CR + QStringLiteral("Target File name missing"));
    return false;
  }
  return CopyFileTo(FSourceFile, FTargetFile);
}

bool TFileCopy::SameFile(const QString& A, const QString& B) {
  // Equal names count as one file even when nothing exists under them; otherwise both must exist
  // for device and inode to be compared.
  if (A == B) return true;
  const TFileFacts a = FileRoad_Facts(A), b = FileRoad_Facts(B);
  return a.Target != TFileKind::Missing && b.Target != TFileKind::Missing && a.Device == b.Device && a.Inode == b.Inode;
}

void TFileCopy::RepaintOwner() {
  if (FOwner) FOwner->repaint();
}

void TFileCopy::SendProgress(int32_t readPercent, int32_t writtenPercent) {
  if (FOwner) SendMessage(FOwner, WM_FILECOPY_PROGRESS, intptr_t(uint16_t(readPercent)), intptr_t(writtenPercent));
}

bool TFileCopy::Fail(const QString& message) {
  QApplication::beep();
  {
    // The inner scope ends before the repaint, so the caller's cursor is back by then.
    TDefaultCursor cursor;
    ShowMessage(message);
  }
  RepaintOwner();
  return false;
}

bool TFileCopy::CopyFileTo(const QString& Source, const QString& Target) {
  // Compared as files, not as names: creating a target that is the source would empty it.
  if (SameFile(Source, Target)) return Fail(QStringLiteral("Error !!!") + CR + QStringLiteral("Can't copy the file on itself"));

  QFile source(Source);
  if (!OpenRegularFileToRead(source)) return Fail(FileName_Shown(Source) + QStringLiteral(" missing or damaged"));
  // Serves the percentages only: the loop reads to the end of the file whatever the size was here.
  const int64_t size = source.size();

  if (FileRoad_Exists(Target)) {
    // Preset to yes, so an existing target is replaced without a question when ShowOverwrite is
    // off.
    int32_t answer = mrYes;
    {
      TDefaultCursor cursor;
      if (FShowOverwrite)
        answer = MessageDlg(QStringLiteral("The file ") + Target + CR + QStringLiteral(" already exists. Overwrite ?"),
                            mtInformation, mbYesNo, 0);
    }
    RepaintOwner();
    if (answer == mrNo) return false;
  }

  // The copy goes to a temporary name and replaces the target only when complete, so a failed
  // copy never leaves a half-written file in place of the old one.
  TSaveFile target(Target);
  if (!target.Open()) return Fail(QStringLiteral("Error on creating ") + FileName_Shown(Target));

  // The percentage one full block stands for: 114688 bytes are 7 blocks, so step is about 14.29.
  // An empty file gets 0, since the division would give infinity, which no int32_t can hold.
  const double step = size > 0 ? 100.0 / (double(size) / double(kBlockSize)) : 0.0;
  // Summed as doubles and cut only when sent: four such steps give 57, where adding whole 14s
  // would give 56.
  double readSum = 0, writeSum = 0;
  int32_t readPercent = 0, writtenPercent = 0;
  std::vector<char> buffer(kBlockSize);
  for (;;) {
    const int64_t n = source.read(buffer.data(), kBlockSize);
    if (n < 0) {
      target.Cancel();
      return Fail(QStringLiteral("Error reading ") + CR + Source + CR + QStringLiteral("Copy failed."));
    }
    readSum += step;
    readPercent = int32_t(readSum);
    SendProgress(readPercent, writtenPercent);
    // At the end of the file n is 0 and nothing is written; written equals n, so that round passes
    // the check and leaves the loop at the break.
    const int64_t written = n > 0 ? target.write(buffer.data(), n) : 0;
    // A short write is a failed write, not the end of the copy.
    if (written != n) {
      target.Cancel();
      return Fail(QStringLiteral("Error writing ") + CR + Target + CR + QStringLiteral("Copy failed."));
    }
    writeSum += step;
    writtenPercent = int32_t(writeSum);
    SendProgress(readPercent, writtenPercent);
    if (n == 0) break;
  }
  source.close();
  if (!target.Commit())
    return Fail(QStringLiteral("Error writing ") + CR + Target + CR + QStringLiteral("Copy failed."));
  // An empty file has reported only zeros until now; this brings it to 100 too.
  SendProgress(100, 100);
  return true;
}
