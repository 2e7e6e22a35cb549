#pragma once
// The browser's shell processor (file operations on thumbs) and print processor (thumbnail
// sheets). Each belongs to one browser and works on its thumbs, on the GUI thread.
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "base/ThumbsBrowser_Utils_Types.h"
#include "platform/imaging/IOParams.h"
#include "platform/vcl/DateTime.h"

class QPrinter;
class TBitmap;
class TStringList;
class TThumbEx;
class TThumbsBrowser;

class TThumbsBrowserShellProcessor {
 public:
  explicit TThumbsBrowserShellProcessor(TThumbsBrowser* Owner);

  TThumbsBrowser* Browser;
  // True while idle; a rotation or conversion clears it at its start and stops when it is set.
  bool AbortFlag = true;
  TIOSaveParams DefaultSaveParameters;
  TTB_Shell_FolderRenameFormat PreparedFolderFormat;
  TTB_Shell_FileRenameFormat PreparedFileFormat;
  TTB_Shell_FileRenameFormat FileFormat;
  TTB_Shell_FolderRenameFormat FolderFormat;
  uint32_t YearThreshold = 1970;
  TDateTime ReferenceDate, RangeStart, RangeEnd;
  std::function<void(TThumbsBrowserShellProcessor* Sender, int32_t Percent)> OnProgress;
  TIOSaveParams SaveParameters;

  // Mode picks the thumbs looked at, Kind keeps the selected (0), checked (1) or all (2) of them.
  void CollectFiles(TStringList& List, int32_t Mode, int32_t Kind);
  void DeleteFiles(int32_t Mode, int32_t Kind);
  void RotateMarkedPictures(int32_t Mode, int32_t Kind);
  void ConvertFiles(const QString& TargetFolder, const QString& NewExtension, int32_t Mode, int32_t Kind);
  void BuildFileName(bool UseStored, const QString& FileName, const QString& TargetFolder, int32_t Counter,
                     const TTB_Shell_FileRenameFormat& Format, bool MakeUnique, QString& NewName);
  void Abort() { AbortFlag = true; }
  // Angle 90 or 270 clockwise; 0, or 1 when the file could not be turned.
  int32_t RotateJpegFile(const QString& FileName, int32_t Angle);
  // Angle 90 or 270 anticlockwise; 0 saved in place, 2 saved as a BMP copy, 1 failed.
  int32_t RotatePictureFile(const QString& FileName, int32_t Angle);
  void PrepareFormats();

 private:
  bool DateMatches(const TThumbEx* Thumb, int32_t Mode) const;
  QString GeneratedPart(const QString& FileName, int32_t Counter, const TTB_Shell_FileRenameFormat& Format) const;
  void Progress(int32_t Percent);
  // Collects the files and hands each to Each until the end or an abort, with progress; the
  // abort flag is set again at the end, also on an exception. Lock holds the browser's redraws.
  void RunOverFiles(int32_t Mode, int32_t Kind, bool Lock, const std::function<void(const QString& Name)>& Each);
};

class TThumbsPrintPage {
 public:
  std::vector<TThumbEx*> Thumbs;  // not owned
  int32_t Columns = 1;
  int32_t Rows = 1;
  bool AbortFlag = false;
  std::function<void(TThumbsPrintPage* Page, int32_t Percent)> OnProgress;
};

class TThumbsBrowserPrintProcessor {
 public:
  explicit TThumbsBrowserPrintProcessor(TThumbsBrowser* Owner);
  ~TThumbsBrowserPrintProcessor();

  TThumbsBrowser* Browser;
  std::vector<std::unique_ptr<TThumbsPrintPage>> Pages;
  int32_t Columns = 1;
  int32_t Rows = 1;
  bool IdleFlag = true;
  uint32_t YearThreshold = 1970;
  TDateTime ReferenceDate, RangeStart, RangeEnd;
  std::function<void(TThumbsPrintPage* Sender, int32_t Percent)> OnProgress;
  int32_t PageCount = 0;
  int32_t FileCount = 0;
  // Show file name, show date, show size, drop shadow; each 0 or 1.
  uint8_t CaptionFlags[4] = {0, 0, 0, 0};
  // Makes the printer of a job (tests print to PDF), and may let the user set it up once its
  // orientation is chosen; false there cancels the job.
  static std::function<std::unique_ptr<QPrinter>()> CreatePrinter;
  std::function<bool(QPrinter& Printer)> OnPrinterSetup;

  void SetupPages(int32_t ARows, int32_t AColumns, int32_t Mode, int32_t Kind);
  void BuildPages(int32_t Mode, int32_t Kind);
  void RenderPage(int32_t Index, TBitmap& Bitmap, int32_t Dpi, double PageWidth, double PageHeight);
  // False when no job could start (no printer, or the set-up was cancelled), or when the file a
  // printer writes could not be written: PrintError then says why.
  bool PrintPages(double PageWidth, double PageHeight);
  QString PrintError;
  void Abort();
  // The thumb box side of a page W x H pixels with CaptionHeight pixels of captions per cell;
  // at least 1.
  int32_t ThumbBoxSize(int32_t W, int32_t H, int32_t CaptionHeight) const;
};
