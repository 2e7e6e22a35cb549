/*
 * Asks where and under what names batch results are saved, and later turns the stored answers into
 * file names. The dialog loads its controls from the settings, shows a live preview of the name
 * and writes the settings back only when Ok finds an existing folder. BatchSave_OutputFileName
 * needs no window: it reads the same section again for each call, so the settings keys are the
 * contract between the two halves. Key names, the order of the file types and the numeration
 * indexes must therefore stay in step on both sides.
 */
#include "production/FormBatch_Save.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <cmath>
#include <QtGui/QFontMetrics>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFormLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Comps/Slider.h"
#include "base/RecentLists.h"
#include "base/RegistrySettings.h"
#include "base/Utils.h"
#include "platform/vcl/FileRoad.h"
#include "platform/win/Dialogs.h"

namespace {

// The place of JPG in the CBExtension list; only this type shows the quality slider.
constexpr int32_t JpegTypeIndex = 1;
constexpr int32_t DefaultNumerationFormat = 2;  // "00"

// An empty folder stays empty, so that an unset path does not turn into the root "/". A path that
// already ends in "/" is not given a second one.
QString WithTrailingSeparator(const QString& Folder) {
  return Folder.isEmpty() || Folder.endsWith(QLatin1Char('/')) ? Folder : Folder + QLatin1Char('/');
}

}  // namespace

QString TFormBatch_Save::Section() { return Path_Join(QStringLiteral("Batch"), QStringLiteral("TFormBatch_Save")); }

TFormBatch_Save::TFormBatch_Save(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("TFormBatch_Save"));
  setWindowTitle(QStringLiteral("Batch Save Options"));
  auto* v = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  v->addLayout(form);

  auto* dirRow = new QHBoxLayout;
  // The edit is read-only, so after loading its text changes only through SpeedButton1Click.
  DirectoryEdit1 = new QLineEdit(WithTrailingSeparator(QDir::homePath()), this);
  DirectoryEdit1->setObjectName(QStringLiteral("DirectoryEdit1"));
  DirectoryEdit1->setReadOnly(true);
  DirectoryEdit1->setToolTip(QStringLiteral("Choose the folder where you want to save the files"));
  DirectoryEdit1->setMinimumWidth(260);
  SpeedButton1 = new QToolButton(this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setText(QStringLiteral(".."));
  // Square, as high as the edit.
  SpeedButton1->setFixedSize(DirectoryEdit1->sizeHint().height(), DirectoryEdit1->sizeHint().height());
  dirRow->addWidget(DirectoryEdit1, 1);
  dirRow->addWidget(SpeedButton1);
  form->addRow(QStringLiteral("Output Folder:"), dirRow);

  CBExtension = new QComboBox(this);
  CBExtension->setObjectName(QStringLiteral("CBExtension"));
  // The position in this list is stored as extension_ix. JpegTypeIndex relies on JPG at 1, and
  // BatchSave_OutputFileName on "original" at 5, so inserting a type earlier breaks both as well
  // as saved settings.
  CBExtension->addItems({QStringLiteral("BMP"), QStringLiteral("JPG"), QStringLiteral("GIF"), QStringLiteral("PNG"),
                         QStringLiteral("TIF"), QStringLiteral("original")});
  form->addRow(QStringLiteral("File Type:"), CBExtension);

  Checkbox_KeepOriginalNames = new QCheckBox(QStringLiteral("Keep Original Names"), this);
  Checkbox_KeepOriginalNames->setObjectName(QStringLiteral("Checkbox_KeepOriginalNames"));
  CheckBox_Overwrite = new QCheckBox(QStringLiteral("Overwrite Originals"), this);
  CheckBox_Overwrite->setObjectName(QStringLiteral("CheckBox_Overwrite"));
  CheckBox_Overwrite->setToolTip(QStringLiteral("If originals are found in the same folder they will be overwritten"));
  v->addWidget(Checkbox_KeepOriginalNames);
  v->addWidget(CheckBox_Overwrite);

  GroupBox_FileName = new QGroupBox(QStringLiteral("Automatic Rename"), this);
  GroupBox_FileName->setObjectName(QStringLiteral("GroupBox_FileName"));
  auto* g = new QFormLayout(GroupBox_FileName);
  FileNameEdit = new QLineEdit(QStringLiteral("Pic"), GroupBox_FileName);
  FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
  FileNameEdit->setToolTip(QStringLiteral("This is the fixed part of the name of the files"));
  g->addRow(QStringLiteral("File Name Initials"), FileNameEdit);
  CB_NumerationFormat = new QComboBox(GroupBox_FileName);
  CB_NumerationFormat->setObjectName(QStringLiteral("CB_NumerationFormat"));
  CB_NumerationFormat->addItem(QStringLiteral("No Null"));
  // The item index equals the number of zeros: 0 is "No Null", 3 is "000". That index is stored
  // and later used directly as the Digits argument of BatchSave_OutputNumber.
  for (int32_t zeros = 1; zeros <= 8; ++zeros) CB_NumerationFormat->addItem(QString(zeros, QLatin1Char('0')));
  CB_NumerationFormat->setCurrentIndex(DefaultNumerationFormat);
  CB_NumerationFormat->setToolTip(QStringLiteral("Format of the numeration"));
  g->addRow(QStringLiteral("Numeration:"), CB_NumerationFormat);
  SpinEdit_StartFrom = new QSpinBox(GroupBox_FileName);
  SpinEdit_StartFrom->setObjectName(QStringLiteral("SpinEdit_StartFrom"));
  SpinEdit_StartFrom->setRange(1, 100000);
  SpinEdit_StartFrom->setValue(1);
  SpinEdit_StartFrom->setToolTip(QStringLiteral("Set the first file numeration"));
  g->addRow(QStringLiteral("Start from:"), SpinEdit_StartFrom);
  v->addWidget(GroupBox_FileName);

  Panel_Quality = new QWidget(this);
  Panel_Quality->setObjectName(QStringLiteral("Panel_Quality"));
  auto* q = new QHBoxLayout(Panel_Quality);
  q->setContentsMargins(0, 0, 0, 0);
  q->addWidget(new QLabel(QStringLiteral("Quality"), Panel_Quality));
  Slider_Quality = new TLSlider(Panel_Quality);
  Slider_Quality->setObjectName(QStringLiteral("Slider_Quality"));
  Slider_Quality->SetMinValue(1);
  Slider_Quality->SetMaxValue(100);
  Slider_Quality->SetSliderPos(100);
  Slider_Quality->setFixedHeight(20);
  q->addWidget(Slider_Quality, 1);
  v->addWidget(Panel_Quality);

  auto* namePanel = new QWidget(this);
  namePanel->setObjectName(QStringLiteral("Panel_FileName"));
  auto* n = new QHBoxLayout(namePanel);
  Label1 = new QLabel(namePanel);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignCenter);
  n->addWidget(Label1, 1);
  v->addWidget(namePanel);

  BitBtn1 = new QPushButton(QStringLiteral("Ok"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setDefault(true);
  v->addWidget(BitBtn1, 0, Qt::AlignRight);

  // The handlers touch Label1, Panel_Quality and the rename group, so they are connected once all
  // of these exist. From here on, the setters in LoadSettings trigger them as well.
  connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(); });
  connect(CBExtension, &QComboBox::currentIndexChanged, this, [this] { CBExtensionChange(); });
  connect(CB_NumerationFormat, &QComboBox::currentIndexChanged, this, [this] { CBExtensionChange(); });
  connect(Checkbox_KeepOriginalNames, &QCheckBox::toggled, this, [this] { Checkbox_KeepOriginalNamesClick(); });
  connect(FileNameEdit, &QLineEdit::textChanged, this, [this] { FileNameEditChange(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  Slider_Quality->OnChange = [this](QObject*, int32_t&, TSlider) { Slider_QualityChange(); };

  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  LoadSettings();
  // The signals fire only when a value really changes. With nothing stored, or stored values equal
  // to the defaults, no handler has run yet, so both are called here to set the enabled and
  // visible states.
  Checkbox_KeepOriginalNamesClick();
  CBExtensionChange();
}

void TFormBatch_Save::LoadSettings() {
  const QString s = Section();
  // The marker is written by SaveSettings. Until the first Ok it is missing, and the controls keep
  // the values the constructor gave them.
  if (RegReadInteger(s, QStringLiteral("Reg_Initialized"), 0) != 1) return;
  DirectoryEdit1->setText(
      WithTrailingSeparator(RegReadString(s, QStringLiteral("directory"), DirectoryEdit1->text())));
  UpdatePreview();
  // The current state is the fallback, converted from bool to 0 or 1; any stored number other than
  // 1 counts as unchecked.
  Checkbox_KeepOriginalNames->setChecked(
      RegReadInteger(s, QStringLiteral("KeepOriginalNames"), Checkbox_KeepOriginalNames->isChecked()) == 1);
  const int32_t type = RegReadInteger(s, QStringLiteral("extension_ix"), CBExtension->currentIndex());
  // An index outside the list is ignored and the current choice stays. With six types, 0 to 5 are
  // accepted; -1 would otherwise clear the selection.
  if (type >= 0 && type < CBExtension->count()) CBExtension->setCurrentIndex(type);
  CheckBox_Overwrite->setChecked(
      RegReadInteger(s, QStringLiteral("Overwrite_Existing"), CheckBox_Overwrite->isChecked()) == 1);
  FileNameEdit->setText(RegReadString(s, QStringLiteral("filename"), FileNameEdit->text()));
  const int32_t format = RegReadInteger(s, QStringLiteral("NumerationFormat"), CB_NumerationFormat->currentIndex());
  if (format >= 0 && format < CB_NumerationFormat->count()) CB_NumerationFormat->setCurrentIndex(format);
  SpinEdit_StartFrom->setValue(RegReadInteger(s, QStringLiteral("StartNumeration"), SpinEdit_StartFrom->value()));
  Slider_Quality->SetSliderPos(RegReadInteger(s, QStringLiteral("PicQuality"), Slider_Quality->SliderPos()));
  ScreenAdjust_SliderHint(Slider_Quality);
}

void TFormBatch_Save::SaveSettings() {
  const QString s = Section();
  RegWriteInteger(s, QStringLiteral("Reg_Initialized"), 1);
  RegWriteString(s, QStringLiteral("directory"), WithTrailingSeparator(DirectoryEdit1->text()));
  RegWriteInteger(s, QStringLiteral("KeepOriginalNames"), Checkbox_KeepOriginalNames->isChecked() ? 1 : 0);
  // The type is stored twice: the lower-case text becomes the file extension, while the index
  // restores the combo box and marks "original", whose text is no usable extension.
  RegWriteString(s, QStringLiteral("extension"), CBExtension->currentText().toLower());
  RegWriteInteger(s, QStringLiteral("extension_ix"), CBExtension->currentIndex());
  RegWriteInteger(s, QStringLiteral("Overwrite_Existing"), CheckBox_Overwrite->isChecked() ? 1 : 0);
  RegWriteString(s, QStringLiteral("filename"), FileNameEdit->text());
  RegWriteInteger(s, QStringLiteral("NumerationFormat"), CB_NumerationFormat->currentIndex());
  RegWriteInteger(s, QStringLiteral("StartNumeration"), SpinEdit_StartFrom->value());
  RegWriteInteger(s, QStringLiteral("PicQuality"), Slider_Quality->SliderPos());
}

// The preview is shortened to the width of Label1, which may not have been laid out when the
// constructor first filled it, so it is done again on every show.
void TFormBatch_Save::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  // The stored numeration format stays: forcing "00" on every show lost the user's choice.
  UpdatePreview();
  Panel_Quality->setVisible(CBExtension->currentIndex() == JpegTypeIndex);
}

void TFormBatch_Save::Checkbox_KeepOriginalNamesClick() {
  const bool keep = Checkbox_KeepOriginalNames->isChecked();
  GroupBox_FileName->setEnabled(!keep);
  // Overwriting is offered only with original names, matching BatchSave_OutputFileName, which
  // ignores the flag for numbered names.
  CheckBox_Overwrite->setEnabled(keep);
  UpdatePreview();
}

// Also serves the numeration combo box. The preview shows "#" for the number whatever its format.
void TFormBatch_Save::CBExtensionChange() {
  UpdatePreview();
  Panel_Quality->setVisible(CBExtension->currentIndex() == JpegTypeIndex);
}

void TFormBatch_Save::FileNameEditChange() { UpdatePreview(); }

void TFormBatch_Save::Slider_QualityChange() { ScreenAdjust_SliderHint(Slider_Quality); }

void TFormBatch_Save::SpeedButton1Click() {
  QString folder = DirectoryEdit1->text();
  // When no folder is chosen, the old one stays.
  if (!SelectDirectory(QStringLiteral("Output Folder:"), folder)) return;
  DirectoryEdit1->setText(WithTrailingSeparator(folder));
  UpdatePreview();
}

// With the folder "/home/u/", initials "Pic" and type PNG this gives "/home/u/Pic#.PNG". The type
// appears in capitals here, but is stored and used in lower case.
QString TFormBatch_Save::PreviewText() const {
  const QString type = CBExtension->currentText();
  if (Checkbox_KeepOriginalNames->isChecked())
    return WithTrailingSeparator(DirectoryEdit1->text()) + QStringLiteral("OriginalName.") + type;
  return WithTrailingSeparator(DirectoryEdit1->text()) + FileNameEdit->text() + QStringLiteral("#.") + type;
}

void TFormBatch_Save::UpdatePreview() {
  // Leaves 8 pixels free and never goes below 40, so a label that is still very narrow does not
  // reduce the text to nothing.
  const int32_t width = std::max(40, Label1->width() - 8);
  // Cutting in the middle keeps the start of the folder and the file name's end visible; the
  // tooltip carries the full text.
  Label1->setText(QFontMetrics(Label1->font()).elidedText(PreviewText(), Qt::ElideMiddle, width));
  Label1->setToolTip(PreviewText());
}

// The only path to SaveSettings. A missing folder leaves the dialog open with nothing stored, and
// closing it by Escape or the window frame drops the changes.
void TFormBatch_Save::BitBtn1Click() {
  if (!QFileInfo(DirectoryEdit1->text()).isDir()) {
    MessageDlg(QStringLiteral("directory doesnt exist"), mtInformation, {mbOK}, 0);
    return;
  }
  SaveSettings();
  done(QDialog::Accepted);
}

QString BatchSave_OutputNumber(int32_t Start, int32_t Index, int32_t Digits) {
  // Added in 64 bits, so a large start plus a large index cannot overflow.
  const int64_t n = int64_t(Start) + Index;
  // The truncated logarithm is the number of digits after the first, and each of them replaces one
  // zero. With Digits 2, 7 becomes "007", 42 becomes "042" and 150 stays "150"; max stops longer
  // numbers from asking for a negative count. Zero and below have no logarithm and get all the
  // zeros, so 0 becomes "000".
  const int32_t zeros = n > 0 ? std::max(0, Digits - int32_t(std::trunc(std::log10(double(n))))) : Digits;
  return QString(zeros, QLatin1Char('0')) + QString::number(n);
}

// Works from the settings alone. The defaults in these reads are its own and apply while a key is
// missing; they are not the starting values of the window.
QString BatchSave_OutputFileName(const QString& ProjectFile, int32_t Index) {
  const QString s = TFormBatch_Save::Section();
  QString dir = RegReadString(s, QStringLiteral("directory"), QString());
  // Without a chosen folder the results go beside the source picture, never into whatever the
  // process's working folder happens to be.
  if (dir.trimmed().isEmpty()) {
    const QFileInfo source(ProjectFile);
    // The source folder is used only if there is a project file and its folder exists; otherwise
    // the home folder is taken.
    dir = !ProjectFile.isEmpty() && FileRoad_IsFolder(source.absolutePath()) ? source.absolutePath() : QDir::homePath();
  }
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  QString ext = QLatin1Char('.') + RegReadString(s, QStringLiteral("extension"), QStringLiteral("bmp"));
  // Index 5 is "original": the source's own suffix is used, or ".bmp" if it has none. Without this
  // branch the stored text would give ".original".
  if (RegReadInteger(s, QStringLiteral("extension_ix"), 0) == 5) {
    const QString suffix = QFileInfo(ProjectFile).suffix();
    ext = suffix.isEmpty() ? QStringLiteral(".bmp") : QLatin1Char('.') + suffix;
  }
  const bool overwrite = RegReadInteger(s, QStringLiteral("Overwrite_Existing"), 0) == 1;
  const bool keep = RegReadInteger(s, QStringLiteral("KeepOriginalNames"), 1) == 1;
  QString name;
  if (keep) {
    // completeBaseName drops only the last suffix, which fits suffix() above: "a.tar.gz" splits
    // into "a.tar" and "gz".
    name = dir + QFileInfo(ProjectFile).completeBaseName();
  } else {
    // The limits match the items of the numeration combo box, so a damaged setting cannot ask for
    // more than eight zeros.
    const int32_t digits = std::clamp(RegReadInteger(s, QStringLiteral("NumerationFormat"), 0), 0, 8);
    const int32_t start = RegReadInteger(s, QStringLiteral("StartNumeration"), 1);
    name = dir + RegReadString(s, QStringLiteral("filename"), QStringLiteral("pic")) +
           BatchSave_OutputNumber(start, Index, digits);
  }
  // Returns the name without looking whether it is taken. Numbered names always go through the
  // search below, even when the overwrite flag is stored.
  if (keep && overwrite) return name + ext;
  // A name is taken by anything standing there, looked up by its bytes: a file, a folder or a link.
  return FileRoad_FreeName([&](int32_t k) -> QString {
    // Candidate k = 0 is the plain name, such as "Pic001.png"; k = 1 gives "Pic001(1).png" and k =
    // 2 "Pic001(2).png". The suffix goes before the extension, so the file type stays
    // recognisable.
    return k == 0 ? QString(name + ext)
                  : QString(name + QLatin1Char('(') + QString::number(k) + QLatin1Char(')') + ext);
  });
}

