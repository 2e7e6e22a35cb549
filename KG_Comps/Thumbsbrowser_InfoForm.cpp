/*
 * Shows a tool window with a picture's file facts, EXIF values and preview, and lets the user edit
 * four EXIF texts and the file name. ShowPictureInfo sets the state for one picture, fills the
 * grids on the GUI thread and, for a file, starts a self-deleting thread that decodes the preview
 * and passes it back through Synchronize. Edits only set bits in DirtyBits; UpdateButtons turns
 * those bits, Kind and HasExif into the state of the controls, and SaveChanges writes the edits to
 * disk. The Updating flag separates the program's own changes to the value grid from the user's,
 * so it must be set around every such change.
 */
#include "KG_Comps/Thumbsbrowser_InfoForm.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "KG_Comps/ThumbsBrowser_shell.h"
#include "KG_Comps/Thumbsbrowser_utils.h"
#include "platform/imaging/IECodecs.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/imaging/ImageEnView.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Numeric.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"

// ---------------------------------------------------------------------------------------------
// The preview thread.

TThumbsBrowser_LoadPicThread::TThumbsBrowser_LoadPicThread()
    : TThread(true), Bitmap(std::make_unique<TIEBitmap>()), IO(std::make_unique<TImageEnIO>(Bitmap.get())) {
  SetPriority(tpLower);
  // The object deletes itself when Execute is done, so the code that starts it must not keep the
  // pointer or delete it.
  FreeOnTerminate = true;
  // These raw decoding settings belong to this thread's own IO and must be in place before Execute
  // loads the file.
  TIOParams& p = IO->Params;
  p.RAW_Gamma = 0.6;
  p.RAW_Bright = 1.0;
  p.RAW_RedScale = 1.0;
  p.RAW_BlueScale = 1.0;
  p.RAW_QuickInterpolate = true;
  p.RAW_UseAutoWB = false;
  p.RAW_UseCameraWB = true;
  p.RAW_FourColorRGB = false;
  p.RAW_AutoAdjustColors = false;
}

TThumbsBrowser_LoadPicThread::~TThumbsBrowser_LoadPicThread() = default;

// The name is stored before the thread is let run, because Execute reads it from the other thread
// without a lock.
void TThumbsBrowser_LoadPicThread::Start(const QString& Name) {
  FileName = Name;
  TThread::Start();
}

// Loads the picture off the GUI thread, then makes two calls on the GUI thread: progress 100
// first, the picture second. The second call is made after a failure or for a video too, with an
// empty bitmap, so the receiver learns of the end in each case.
void TThumbsBrowser_LoadPicThread::Execute() {
  // Video frames cannot be decoded here: a video leaves the preview empty.
  if (!ThumbsUtils_IsVideoExt(QLatin1Char('.') + QFileInfo(FileName).suffix())) {
    try {
      IO->LoadFromFile(FileName);
    } catch (const EKavroError& e) {
      // A half-loaded picture is dropped, since the window shows the failure text only when the
      // bitmap is empty.
      Bitmap->Clear();
      Failure = e.Message;
    } catch (const std::exception& e) {
      Bitmap->Clear();
      Failure = QString::fromLocal8Bit(e.what());
    }
  }
  if (OnLoadProgress) Synchronize([this] {
      if (OnLoadProgress) OnLoadProgress(nullptr, 100);
    });
  // Synchronize waits for the call to end, so the handler may read Bitmap during it. The bitmap
  // dies with the thread, so the handler must not keep the pointer.
  Synchronize([this] {
    if (OnPictureLoaded) OnPictureLoaded(Bitmap.get(), FileName);
  });
}

// ---------------------------------------------------------------------------------------------
// The window.

namespace {

// The position here is the grid row. The first four are the editable texts, which SaveChanges
// reads back by row number, and ShowFileInfo lists its values in this same order; a new label must
// be added in step with both. The grids have 18 rows, so the last two stay blank.
const char* const ExifLabels[16] = {"Author:  ",     "Title:  ",         "Comment:  ",       "Keywords:  ",
                                    "Exif Date:  ",  "Producer:  ",      "Model:  ",         "ISO:  ",
                                    "Focal Length:  ", "FNumber:  ",     "ExposureTime:  ",  "Exposure Bias:",
                                    "Flash:  ",      "Metering:  ",      "Light Source:  ",  "Exp. Program:"};

// Up to 15 significant digits without trailing zeros: 5.6 gives "5.6" and 50 gives "50".
QString FloatToStr(double v) { return QString::number(v, 'g', 15); }

QTableWidget* NewGrid(QWidget* Parent) {
  auto* g = new QTableWidget(18, 1, Parent);
  g->horizontalHeader()->hide();
  g->verticalHeader()->hide();
  g->verticalHeader()->setDefaultSectionSize(18);
  g->horizontalHeader()->setStretchLastSection(true);
  g->setShowGrid(true);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  // Each cell gets an item at once, because the code below uses item(r, 0) without a null check.
  for (int r = 0; r < 18; ++r) g->setItem(r, 0, new QTableWidgetItem);
  return g;
}

}  // namespace

TThumbsbrowser_InfoForm::TThumbsbrowser_InfoForm(QWidget* Owner)
    : QWidget(Owner, Qt::Tool | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("TThumbsbrowser_InfoForm"));
  setWindowTitle(QStringLiteral("Picture Info"));
  resize(545, 403);
  BuildControls();
}

TThumbsbrowser_InfoForm::~TThumbsbrowser_InfoForm() = default;

void TThumbsbrowser_InfoForm::BuildControls() {
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(6, 4, 6, 4);
  main->setSpacing(2);
  Edit_FileName = new QLineEdit(this);
  Edit_FileName->setAccessibleName(QStringLiteral("File Name"));
  main->addWidget(Edit_FileName);
  Panel_save = new QWidget(this);
  Panel_save->setFixedHeight(30);
  // The button sits in no layout; resizeEvent places it in the middle of its panel.
  Button_save = new QPushButton(QStringLiteral("Save"), Panel_save);
  Button_save->resize(112, 25);
  Button_save->setEnabled(false);
  main->addWidget(Panel_save);
  auto* fileInfo = new QHBoxLayout;
  Label_Location = new QLabel(QStringLiteral("Location:"), this);
  Label_FSize = new QLabel(QStringLiteral("Size:"), this);
  Label_FDate = new QLabel(QStringLiteral("File Date:"), this);
  // Apart enough to read as three texts.
  fileInfo->setSpacing(16);
  fileInfo->addWidget(Label_Location, 1);
  fileInfo->addWidget(Label_FSize);
  fileInfo->addWidget(Label_FDate);
  main->addLayout(fileInfo);
  auto* body = new QHBoxLayout;
  Panel_info = new QWidget(this);
  Panel_info->setFixedWidth(264);
  auto* exif = new QHBoxLayout(Panel_info);
  exif->setContentsMargins(0, 0, 0, 0);
  exif->setSpacing(0);
  SG1 = NewGrid(Panel_info);
  // The label column as wide as its longest label; the panel widens with it.
  int labels = 90;
  for (const char* label : ExifLabels)
    labels = std::max(labels, SG1->fontMetrics().horizontalAdvance(QString::fromLatin1(label)) + 12);
  SG1->setFixedWidth(labels);
  // The value column keeps its 174 pixels whatever the labels need: labels of 110 pixels make the
  // panel 264 - 90 + 110 = 284 wide.
  Panel_info->setFixedWidth(264 - 90 + labels);
  SG1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SG1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SG1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SG2 = NewGrid(Panel_info);
  SG2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  exif->addWidget(SG1);
  exif->addWidget(SG2, 1);
  body->addWidget(Panel_info);
  auto* preview = new QVBoxLayout;
  ImageEnView1 = new TImageEnView(this);
  ImageEnView1->Background = QColor(192, 192, 192);
  preview->addWidget(ImageEnView1, 1);
  Label_PreviewEmpty = new QLabel(this);
  Label_PreviewEmpty->setWordWrap(true);
  Label_PreviewEmpty->hide();
  preview->addWidget(Label_PreviewEmpty);
  auto* bottom = new QHBoxLayout;
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setFixedHeight(13);
  ProgressBar1->setTextVisible(false);
  button_close = new QPushButton(QStringLiteral("Close"), this);
  bottom->addWidget(ProgressBar1, 1);
  bottom->addWidget(button_close);
  preview->addLayout(bottom);
  body->addLayout(preview, 1);
  main->addLayout(body, 1);

  connect(button_close, &QPushButton::clicked, this, [this] { button_closeClick(); });
  connect(Button_save, &QPushButton::clicked, this, [this] { Button_saveClick(); });
  // textEdited comes only from typing, not from setText, so filling the name in does not count as
  // an edit.
  connect(Edit_FileName, &QLineEdit::textEdited, this, [this] { Edit_FileNameChange(); });
  // Unlike textEdited, itemChanged also comes when the program changes a text, a flag or a
  // background, which is why SG2SetEditText checks Updating.
  connect(SG2, &QTableWidget::itemChanged, this, [this] { SG2SetEditText(); });
  connect(SG1, &QTableWidget::currentCellChanged, this, [this](int r) { SG1SelectCell(r); });
  connect(SG2, &QTableWidget::currentCellChanged, this, [this](int r) { SG1SelectCell(r); });
  // The two grids scroll together.
  connect(SG1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { SG1TopLeftChanged(); });
  connect(SG2->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { SG2TopLeftChanged(); });
}

void TThumbsbrowser_InfoForm::button_closeClick() { close(); }

void TThumbsbrowser_InfoForm::SG1TopLeftChanged() {
  const int v = SG1->verticalScrollBar()->value();
  // The comparison ends the exchange: the other grid's signal comes back here, finds equal values
  // and stops.
  if (SG2->verticalScrollBar()->value() != v) SG2->verticalScrollBar()->setValue(v);
}

void TThumbsbrowser_InfoForm::SG2TopLeftChanged() {
  const int v = SG2->verticalScrollBar()->value();
  if (SG1->verticalScrollBar()->value() != v) SG1->verticalScrollBar()->setValue(v);
}

// Switches the window to another picture and drops unsaved edits of the one before. The fields
// must be set before ShowData, which reads them, and the window is shown first so that the
// location label has a laid-out width when the folder is shortened to fit it.
void TThumbsbrowser_InfoForm::ShowPictureInfo(int32_t AIndex, const QString& AFileName, int32_t AKind, TImageEnIO* AIO,
                                              void* AWiaItem, bool AFromWia) {
  Index = AIndex;
  FileName = AFileName;
  FromWia = AFromWia;
  WiaItem = AWiaItem;
  IO = AIO;
  Kind = uint8_t(AKind);
  DirtyBits = 0;
  HasExif = false;
  IsVideo = ThumbsUtils_IsVideoExt(QLatin1Char('.') + QFileInfo(AFileName).suffix());
  show();
  raise();
  ShowData();
  FromWia ? StartWiaPreview() : StartFilePreview();
}

// Refills all texts under Updating, so that none of it marks the picture as edited, and then lets
// UpdateButtons derive the controls from the new state.
void TThumbsbrowser_InfoForm::ShowData() {
  Updating = true;
  QString caption = QStringLiteral("Info Picture");
  // Index counts from 0 and is shown from 1, so 0 gives "n° 1"; a negative index leaves the number
  // out.
  if (Index >= 0) caption += QStringLiteral(": n° ") + QString::number(Index + 1);
  setWindowTitle(caption);
  Edit_FileName->setText(QFileInfo(FileName).fileName());
  Edit_FileName->setToolTip(FileName);
  // Both grids are emptied first, so a picture without EXIF data does not keep the values of the
  // one before.
  for (int r = 0; r < 18; ++r) {
    SG1->item(r, 0)->setText(QString());
    SG2->item(r, 0)->setText(QString());
  }
  FromWia ? ShowWiaInfo() : ShowFileInfo();
  Updating = false;
  UpdateButtons();
}

// Times under a second become a rounded fraction: 0.008 gives 1 / 0.008 = 125, so "1/125 sec".
// From one second on the value itself is shown, 2.5 as "2.5 secs". Zero or less gives an empty
// text.
QString TThumbsbrowser_InfoForm::ExposureTimeText(double T) {
  if (T <= 0) return QString();
  if (T >= 1) return QString::asprintf("%3.2g", T) + QStringLiteral(" secs");
  return QStringLiteral("1/") + QString::number(Round(1.0 / T)) + QStringLiteral(" sec");
}

// Thirds and halves are matched within 0.05, as files store them rounded: -0.33 gives "- 1/3
// stop", and 0.67 is 0.01 from 0.66, so "+ 2/3 stop". The three ranges do not overlap, so the
// order of the tests does not matter. Other values are printed, 1.5 as "+ 1.5 stops"; zero gives
// an empty text.
QString TThumbsbrowser_InfoForm::ExposureBiasText(double B) {
  if (B == 0) return QString();
  const QString sign = B > 0 ? QStringLiteral("+ ") : QStringLiteral("- ");
  const double a = std::fabs(B);
  if (std::fabs(a - 0.33) < 0.05) return sign + QStringLiteral("1/3 stop");
  if (std::fabs(a - 0.66) < 0.05) return sign + QStringLiteral("2/3 stop");
  if (std::fabs(a - 0.5) < 0.05) return sign + QStringLiteral("1/2 stop");
  return sign + QString::asprintf("%3.2g", a) + QStringLiteral(" stops");
}

// Reads the parameters through a local TImageEnIO, not the IO member. A file that cannot be read
// still gets its folder and date, but no size and no EXIF values.
void TThumbsbrowser_InfoForm::ShowFileInfo() {
  for (int r = 0; r < 4; ++r) SG1->item(r, 0)->setText(QString::fromLatin1(ExifLabels[r]));
  Label_Location->clear();
  Label_FDate->clear();
  Label_FSize->clear();
  if (FileName.isEmpty()) return;
  TImageEnIO io;
  bool read = true;
  try {
    io.ParamsFromFile(FileName);
  } catch (const std::exception&) {
    read = false;
  }
  const TIOParams& p = io.Params;
  HasExif = read && p.EXIF_HasEXIFData;
  const QString folder = QFileInfo(FileName).path();
  // The middle of the folder is cut to fit three quarters of the label's width; the tooltip holds
  // the whole path.
  Label_Location->setText(Label_Location->fontMetrics().elidedText(folder, Qt::ElideMiddle,
                                                                    int(Round(0.75 * Label_Location->width()))));
  Label_Location->setToolTip(folder);
  Label_FDate->setText(QStringLiteral("Date:  ") + DateTimeToStr(ThumbsShell_FileDate(FileName)));
  if (!IsVideo && read)
    Label_FSize->setText(QStringLiteral("Size:  ") + QString::number(p.Width) + QStringLiteral(" x ") +
                         QString::number(p.Height) + QLatin1Char(' ') + QString::number(p.DpiX) + QStringLiteral(" dpi"));
  if (!HasExif) return;
  for (int r = 0; r < 16; ++r) SG1->item(r, 0)->setText(QString::fromLatin1(ExifLabels[r]));
  // Paired with ExifLabels by position: entry r goes to row r.
  const QString values[16] = {
      p.EXIF_XPAuthor,
      p.EXIF_XPTitle,
      p.EXIF_XPComment,
      p.EXIF_XPKeywords,
      p.EXIF_DateTimeOriginal.isValid() ? p.EXIF_DateTimeOriginal.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"))
                                        : QString(),
      p.EXIF_Make,
      p.EXIF_Model,
      QString::number(int64_t(p.EXIF_ISOSpeedRatings)),
      FloatToStr(p.EXIF_FocalLength) + QStringLiteral(" mm"),
      FloatToStr(p.EXIF_FNumber),
      ExposureTimeText(p.EXIF_ExposureTime),
      ExposureBiasText(p.EXIF_ExposureBiasValue),
      QString::number(p.EXIF_Flash),
      QString::number(IECodec::ExifInteger(p.EXIF_Block, "Exif.Photo.MeteringMode", 0)),
      QString::number(IECodec::ExifInteger(p.EXIF_Block, "Exif.Photo.LightSource", 0)),
      QString::number(IECodec::ExifInteger(p.EXIF_Block, "Exif.Photo.ExposureProgram", 0)),
  };
  for (int r = 0; r < 16; ++r) SG2->item(r, 0)->setText(values[r]);
}

void TThumbsbrowser_InfoForm::ShowWiaInfo() {
  // Scanner and camera items cannot be reached here: the window shows only their name.
  Label_Location->clear();
  Label_Location->setToolTip(QString());
  if (FileName.isEmpty()) return;
  // The date shown here is the moment of display, not a date taken from the item.
  Label_FDate->setText(QStringLiteral("Date:  ") + DateTimeToStr(Now()));
  Label_FSize->setText(QStringLiteral("Size:  "));
}

// Derives the controls from Kind, HasExif, DirtyBits and the file's extension, and changes none of
// these. It has to be called after each change to them, as nothing else keeps the controls in
// step.
void TThumbsbrowser_InfoForm::UpdateButtons() {
  const bool raw = ThumbsUtils_IsRawExt(QLatin1Char('.') + QFileInfo(FileName).suffix());
  SG2->setEditTriggers(raw ? QAbstractItemView::NoEditTriggers
                           : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
  {
    // Only the four texts can ever be edited.
    const bool wasUpdating = Updating;
    // Setting flags and backgrounds raises itemChanged. Without the guard SG2SetEditText would
    // take that for an edit, set its bit and call back into this method. The former value is
    // restored afterwards, so the method may also be called while Updating is already set.
    Updating = true;
    for (int r = 0; r < 18; ++r) {
      QTableWidgetItem* it = SG2->item(r, 0);
      // Raw files get no editable row; for the others rows 0 to 3 are editable.
      it->setFlags(r < 4 && !raw ? it->flags() | Qt::ItemIsEditable : it->flags() & ~Qt::ItemIsEditable);
      it->setBackground(r < 4 ? QColor(255, 255, 255) : QColor(232, 232, 232));
    }
    Updating = wasUpdating;
  }
  // Bit 0 of Kind decides whether the file may be renamed here.
  Edit_FileName->setReadOnly(!(Kind & 1));
  Panel_save->setVisible((Kind & 1) || HasExif);
  Button_save->setEnabled(DirtyBits != 0);
  // Bit 0 stands for a changed name and bit 1 for a changed EXIF text: 3 reads "Save and Rename",
  // 1 "Rename", 2 "Save".
  const bool name = DirtyBits & 1, exif = DirtyBits & 2;
  Button_save->setText(name && exif ? QStringLiteral("Save and Rename") : name ? QStringLiteral("Rename")
                                                                               : QStringLiteral("Save"));
  Panel_info->setVisible(HasExif);
}

void TThumbsbrowser_InfoForm::Edit_FileNameChange() {
  if (Updating || Edit_FileName->isReadOnly()) return;
  DirtyBits |= 1;
  UpdateButtons();
}

void TThumbsbrowser_InfoForm::SG2SetEditText() {
  if (Updating) return;
  DirtyBits |= 2;
  UpdateButtons();
}

void TThumbsbrowser_InfoForm::SG1SelectCell(int Row) {
  // setCurrentCell raises the same signal again, and FSyncing stops that inner call. Row is -1
  // when a grid has no current cell.
  if (FSyncing || Row < 0) return;
  FSyncing = true;
  if (SG1->currentRow() != Row) SG1->setCurrentCell(Row, 0);
  if (SG2->currentRow() != Row) SG2->setCurrentCell(Row, 0);
  FSyncing = false;
}

// The buttons are refreshed after a failure too: DirtyBits is then still set, so the save button
// stays enabled for another try.
void TThumbsbrowser_InfoForm::Button_saveClick() {
  SaveChanges();
  UpdateButtons();
}

// Writes the EXIF texts first, while the file still has its old name, then renames it. Each
// failure shows a message and returns before DirtyBits is cleared, so the edits stay pending.
void TThumbsbrowser_InfoForm::SaveChanges() {
  const QString ext = QLatin1Char('.') + QFileInfo(FileName).suffix();
  if (DirtyBits & 2) {
    try {
      TImageEnIO io;
      // The parameters are read again so that the four texts are put over the file's present
      // metadata.
      io.ParamsFromFile(FileName);
      if (io.Params.EXIF_HasEXIFData && (ThumbsUtils_IsJpegExt(ext) || ThumbsUtils_IsTiffExt(ext))) {
        io.Params.EXIF_XPAuthor = SG2->item(0, 0)->text();
        io.Params.EXIF_XPTitle = SG2->item(1, 0)->text();
        io.Params.EXIF_XPComment = SG2->item(2, 0)->text();
        io.Params.EXIF_XPKeywords = SG2->item(3, 0)->text();
        io.InjectMetadata(FileName, true, false);
      }
    } catch (const std::exception& e) {
      MessageDlg(QString::fromUtf8(e.what()), mtError, {mbOK}, 0);
      return;
    }
  }
  if (DirtyBits & 1) {
    QString text = Edit_FileName->text();
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    // Whatever follows the last dot is dropped, and the file's own extension is added below:
    // "photo.png" typed for photo.jpg gives photo.jpg again, and nothing is renamed. A dot in
    // first place is kept as part of the name.
    if (dot > 0) text.truncate(dot);
    const QFileInfo info(FileName);
    // A separator would move the file elsewhere: refused.
    if (text.isEmpty() || text.contains(QLatin1Char('/')) || text.contains(QChar(0)) || text == QLatin1String(".") ||
        text == QLatin1String("..")) {
      MessageDlg(QStringLiteral("The name \"%1\" cannot be used for a file.").arg(Edit_FileName->text()), mtError,
                 {mbOK}, 0);
      return;
    }
    const QString newName = info.path() + QLatin1Char('/') + text + (info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
    if (newName != FileName) {
      // Another case of the same name on a disk that ignores case names the file itself.
      const TFileFacts was = FileRoad_Facts(FileName), to = FileRoad_Facts(newName);
      // The same device and inode mean the same file. Kind is tested as well, so a name where no
      // file stands does not count as a match.
      const bool sameFile = to.Kind == TFileKind::File && to.Device == was.Device && to.Inode == was.Inode;
      // Nothing standing at the new name is ever replaced: a file, a folder or a link, dangling or not.
      QString why;
      if (!(sameFile ? FileRoad_Move(FileName, newName, true, &why) : FileRoad_Rename(FileName, newName, &why))) {
        MessageDlg(QStringLiteral("\"%1\" cannot be renamed. %2").arg(FileName_Shown(info.fileName()), why), mtError,
                   {mbOK}, 0);
        return;
      }
      const QString old = FileName;
      // The field is changed before the handler is called, so a handler that looks at this window
      // finds the new name.
      FileName = newName;
      if (OnPictureRenamed) OnPictureRenamed(old, newName);
    }
  }
  // Reached only when each requested step succeeded. OnPictureSaved is called after a mere rename
  // too, following OnPictureRenamed.
  DirtyBits = 0;
  if (OnPictureSaved) OnPictureSaved(Index);
}

// Empties the view at once, so the picture before is not seen beside the new data, and starts a
// new thread for each call. Earlier threads are not stopped; PreviewLoaded drops their results by
// name.
void TThumbsbrowser_InfoForm::StartFilePreview() {
  ImageEnView1->Clear();
  ImageEnView1->update();
  Label_PreviewEmpty->hide();
  if (FileName.isEmpty()) return;
  auto* thread = new TThumbsBrowser_LoadPicThread();
  // The thread may outlive the window: its calls reach the window only while it exists.
  QPointer<TThumbsbrowser_InfoForm> self(this);
  // The thread is alive while it hands its picture over.
  thread->OnPictureLoaded = [self, thread](const TIEBitmap* Bitmap, const QString& Name) {
    if (!self) return;
    // The failure text is copied first because PreviewLoaded shows it, and the thread that owns it
    // is gone soon after.
    self->PreviewFailure = thread->Failure;
    self->PreviewLoaded(Bitmap, Name);
  };
  thread->OnLoadProgress = [self](QObject* Sender, int32_t Percent) {
    if (self) self->PreviewProgress(Sender, Percent);
  };
  PreviewBusy = true;
  thread->Start(FileName);
}

void TThumbsbrowser_InfoForm::StartWiaPreview() {
  ImageEnView1->Clear();
  ImageEnView1->update();
  Label_PreviewEmpty->hide();
}

void TThumbsbrowser_InfoForm::PreviewProgress(QObject*, int32_t Percent) {
  // Only multiples of ten move the bar: 40 is shown, 37 is passed over.
  if (Percent % 10 == 0) ProgressBar1->setValue(Percent);
}

// Takes a finished preview on the GUI thread. The bar goes back to 0 in any case, but a picture
// whose name is no longer the one shown is dropped, as it comes from a thread started for an
// earlier picture.
void TThumbsbrowser_InfoForm::PreviewLoaded(const TIEBitmap* Bitmap, const QString& Name) {
  ProgressBar1->setValue(0);
  if (Name != FileName || !Bitmap) return;
  // An empty preview says why.
  Label_PreviewEmpty->setText(PreviewFailure);
  Label_PreviewEmpty->setVisible(Bitmap->Empty() && !PreviewFailure.isEmpty());
  try {
    // An empty bitmap, from a video or a failed load, leaves the view as cleared by
    // StartFilePreview.
    if (!Bitmap->Empty()) ImageEnView1->SetPicture(*Bitmap);
    ImageEnView1->update();
  } catch (const std::exception&) {
  }
  PreviewBusy = false;
}

void TThumbsbrowser_InfoForm::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Centres the button: in a panel 533 wide and 30 high, the 112 by 25 button goes to (210, 2).
  Button_save->move((Panel_save->width() - Button_save->width()) / 2, (Panel_save->height() - Button_save->height()) / 2);
}

void TThumbsbrowser_InfoForm::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  bool release = false;
  if (OnInfoClose) OnInfoClose(this, release);
}
