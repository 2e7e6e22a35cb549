#pragma once
// The picture information window of the thumbnails browser: the file's name (editable for
// renaming), folder, date and size, a preview loaded by a thread of its own, and the EXIF facts
// whose four texts can be edited and written back into JPEG and TIFF files.
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/imaging/IEBitmap.h"
#include "platform/vcl/Thread.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;
class TImageEnIO;
class TImageEnView;

// Loads one picture at lower priority and hands it to the GUI thread. It frees itself at the end.
class TThumbsBrowser_LoadPicThread : public TThread {
 public:
  TThumbsBrowser_LoadPicThread();
  ~TThumbsBrowser_LoadPicThread() override;
  // Stores FileName and lets the thread run.
  void Start(const QString& FileName);

  QString FileName;
  std::unique_ptr<TIEBitmap> Bitmap;
  std::unique_ptr<TImageEnIO> IO;
  int32_t LastProgress = -1;
  // Why the picture could not be read; empty when it was (or is a video, which is not read).
  QString Failure;
  // Both run on the GUI thread.
  std::function<void(const TIEBitmap* Bitmap, const QString& FileName)> OnPictureLoaded;
  std::function<void(QObject* Sender, int32_t Percent)> OnLoadProgress;

 protected:
  void Execute() override;
};

class TThumbsbrowser_InfoForm : public QWidget {
 public:
  explicit TThumbsbrowser_InfoForm(QWidget* Owner);
  ~TThumbsbrowser_InfoForm() override;

  void ShowPictureInfo(int32_t Index, const QString& FileName, int32_t Kind, TImageEnIO* IO, void* WiaItem,
                       bool FromWia);

  // Set by the owner.
  std::function<void(QObject* Sender, bool& Release)> OnInfoClose;
  std::function<void(int32_t Index)> OnPictureSaved;
  std::function<void(const QString& OldName, const QString& NewName)> OnPictureRenamed;

  QWidget* Panel_save = nullptr;
  QWidget* Panel_info = nullptr;
  QLineEdit* Edit_FileName = nullptr;
  QPushButton* Button_save = nullptr;
  QLabel* Label_Location = nullptr;
  QLabel* Label_FSize = nullptr;
  QLabel* Label_FDate = nullptr;
  QTableWidget* SG1 = nullptr;
  QTableWidget* SG2 = nullptr;
  TImageEnView* ImageEnView1 = nullptr;
  // Why the preview is empty, when the picture could not be read.
  QLabel* Label_PreviewEmpty = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QPushButton* button_close = nullptr;

  bool Updating = false;
  int32_t Index = -1;
  QString FileName;
  bool FromWia = false;
  TImageEnIO* IO = nullptr;
  void* WiaItem = nullptr;
  bool HasExif = false;
  bool IsVideo = false;
  bool PreviewBusy = false;
  QString PreviewFailure;  // the loading thread's Failure, for PreviewLoaded
  // 1 the name was edited, 2 the EXIF texts were edited.
  uint8_t DirtyBits = 0;
  // 1 renaming is allowed.
  uint8_t Kind = 7;

  void ShowData();
  void ShowFileInfo();
  void ShowWiaInfo();
  void UpdateButtons();
  void SaveChanges();
  void StartFilePreview();
  void StartWiaPreview();
  void PreviewProgress(QObject* Sender, int32_t Percent);
  void PreviewLoaded(const TIEBitmap* Bitmap, const QString& FileName);
  void Edit_FileNameChange();
  void SG2SetEditText();
  void SG1SelectCell(int Row);
  void Button_saveClick();
  void button_closeClick();
  // The other grid follows the scrolled grid's top row.
  void SG1TopLeftChanged();
  void SG2TopLeftChanged();

  // The texts of the exposure time and bias cells; empty for 0 (and below 0 for the time).
  static QString ExposureTimeText(double T);
  static QString ExposureBiasText(double B);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildControls();
  bool FSyncing = false;
};
