/*
 * Lets the user set raw import parameters beside a preview of the file named in the ini store. The
 * constructor builds the controls and then calls FormCreate, which loads the settings from
 * G_IniFile and greys the number fields whose boxes are off. OK writes the controls back to the
 * same ini section, and the choice to keep settings to G_GlobalOptions. Callers get just a result
 * code from FormRawImport_Options_Execute, so the chosen values reach them through those two
 * stores. Closing in another way writes nothing.
 */
#include "dialogs/FormRawImport_Options.h"

#include <QtCore/QFileInfo>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "KG_Comps/FSpin.h"
#include "base/Globals.h"
#include "base/Kavro_GlobalOptions.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/imaging/ImageEnView.h"
#include "platform/vcl/IniFile.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/ModalForms.h"

namespace {

const QString kSection = QStringLiteral("RawImport_General");

TFSpinEdit* NumberEdit(QWidget* parent, double min, double max, double value) {
  auto* e = new TFSpinEdit(parent);
  e->MinValue = min;
  e->MaxValue = max;
  e->Increment = 1;
  e->SetValue(value);
  return e;
}

}  // namespace

TFormRawImport_Options::TFormRawImport_Options(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("TFormRawImport_Options"));
  setWindowTitle(QStringLiteral("Raw Import Parameters"));
  auto* top = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  ImageEnView1 = new TImageEnView(this);
  ImageEnView1->Background = QColor(64, 64, 64);  // photo-like
  ImageEnView1->setMinimumSize(240, 180);
  left->addWidget(ImageEnView1, 1);
  Label_Name = new QLabel(QStringLiteral("Label_Name"), this);
  Label_Camera = new QLabel(QStringLiteral("Label_Camera"), this);
  Label_Size = new QLabel(QStringLiteral("Label_Size"), this);
  Label_Iso = new QLabel(QStringLiteral("Label_Iso"), this);
  Label_FNumber_ExpTime = new QLabel(QStringLiteral("Label_FNumber_ExpTime"), this);
  for (QLabel* l : {Label_Name, Label_Camera, Label_Size, Label_Iso, Label_FNumber_ExpTime}) left->addWidget(l);
  top->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  GroupBox_Recovery = new QGroupBox(QStringLiteral("Recovery Options"), this);
  auto* g = new QGridLayout(GroupBox_Recovery);
  g->addWidget(new QLabel(QStringLiteral("HighLights Recovering"), GroupBox_Recovery), 0, 0);
  CB_Highlights_Recovery = new QComboBox(GroupBox_Recovery);
  CB_Highlights_Recovery->addItems({QStringLiteral("0 - None"), QStringLiteral("1 - All HL to Solid White"),
                                    QStringLiteral("2 - Unclipped HL to Pink"), QStringLiteral("3 - Reconstruct - Favors Whites")});
  // Fills positions 4 to 9, so that with the entry for 10 each text begins with its own list
  // index.
  for (int i = 4; i <= 9; ++i) CB_Highlights_Recovery->addItem(QString::number(i) + QStringLiteral(" - Reconstruct - intermediate"));
  CB_Highlights_Recovery->addItem(QStringLiteral("10 - Reconstruct - Favors Color"));
  g->addWidget(CB_Highlights_Recovery, 0, 1);
  g->addWidget(new QLabel(QStringLiteral("White Balance"), GroupBox_Recovery), 1, 0);
  CB_WB = new QComboBox(GroupBox_Recovery);
  CB_WB->addItems({QStringLiteral("Camera Auto"), QStringLiteral("Standard Coefficients")});
  g->addWidget(CB_WB, 1, 1);
  CheckBox_ManualBlackPoint = new QCheckBox(QStringLiteral("Manual Black (0-256) - for noisy pictures"), GroupBox_Recovery);
  Edit_BlackPoint = NumberEdit(GroupBox_Recovery, 0, 256, 0);
  g->addWidget(CheckBox_ManualBlackPoint, 2, 0);
  g->addWidget(Edit_BlackPoint, 2, 1);
  CheckBox_NoiseSmoothing = new QCheckBox(QStringLiteral("Noise Smoothing"), GroupBox_Recovery);
  g->addWidget(CheckBox_NoiseSmoothing, 3, 0);
  CheckBox_Denoising = new QCheckBox(QStringLiteral("Denoising (100 - 1000)"), GroupBox_Recovery);
  Edit_Denoising = NumberEdit(GroupBox_Recovery, 100, 1000, 100);
  g->addWidget(CheckBox_Denoising, 4, 0);
  g->addWidget(Edit_Denoising, 4, 1);
  CheckBox_Aberration_Red = new QCheckBox(QStringLiteral("Chromatic Aberration RED (999:1001)"), GroupBox_Recovery);
  Edit_Aberration_Red = NumberEdit(GroupBox_Recovery, 999, 1001, 999);
  g->addWidget(CheckBox_Aberration_Red, 5, 0);
  g->addWidget(Edit_Aberration_Red, 5, 1);
  CheckBox_Aberration_Blue = new QCheckBox(QStringLiteral("Chromatic Aberration BLUE (999:1001)"), GroupBox_Recovery);
  Edit_Aberration_Blue = NumberEdit(GroupBox_Recovery, 999, 1001, 999);
  g->addWidget(CheckBox_Aberration_Blue, 6, 0);
  g->addWidget(Edit_Aberration_Blue, 6, 1);
  right->addWidget(GroupBox_Recovery);
  CheckBox_KeepSettings = new QCheckBox(QStringLiteral("Keep these settings"), this);
  right->addWidget(CheckBox_KeepSettings);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setDefault(true);
  right->addWidget(OKBtn);
  right->addStretch();
  top->addLayout(right);

  // toggled also fires when LoadOptions changes a box, not just on a click. Boxes that stay
  // unticked send nothing, which is why FormCreate calls UpdateEnabled itself.
  for (QCheckBox* c : {CheckBox_ManualBlackPoint, CheckBox_NoiseSmoothing, CheckBox_Denoising, CheckBox_Aberration_Red,
                       CheckBox_Aberration_Blue})
    connect(c, &QCheckBox::toggled, this, [this] { UpdateEnabled(); });
  connect(CB_WB, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { UpdateEnabled(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  FormCreate();
}

TFormRawImport_Options::~TFormRawImport_Options() = default;

void TFormRawImport_Options::FormCreate() {
  LoadOptions();
  UpdateEnabled();
}

void TFormRawImport_Options::LoadOptions() {
  CheckBox_KeepSettings->setChecked(G_GlobalOptions && G_GlobalOptions->GL_OPT_RAW_KEEPSETTINGS);
  if (!G_IniFile) return;
  const TIniFile& ini = *G_IniFile;
  // The file to preview is passed through the ini store, so its name has to be there before the
  // dialog is built; with an empty name the preview is left out.
  const QString name = ini.ReadString(QStringLiteral("Current_File"), QStringLiteral("Name"), QString());
  if (!name.isEmpty()) {
    // Any failure leaves the preview empty and the labels as they are.
    try {
      TImageEnIO& io = ImageEnView1->IO();
      // Set before loading, since it tells LoadFromFile to take the small picture embedded in the
      // raw file instead of developing the whole one.
      io.Params.RAW_GetExifThumbnail = true;
      io.LoadFromFile(name);
      const TIOParams& p = io.Params;
      Label_Name->setText(QFileInfo(name).fileName());
      Label_Camera->setText(p.EXIF_Model);
      // io was told to load a thumbnail, so a second reader fetches the size from the file's own
      // parameters.
      TImageEnIO info;
      info.ParamsFromFile(name);
      Label_Size->setText(QString::number(info.Params.Width) + QStringLiteral(" X ") + QString::number(info.Params.Height));
      Label_Iso->setText(QStringLiteral("ISO: ") + QString::number(p.EXIF_ISOSpeedRatings));
      Label_FNumber_ExpTime->setText(QStringLiteral("FNr: ") + QString::number(p.EXIF_FNumber, 'f', 1) +
                                     QStringLiteral(" Exp. Time: ") + QString::number(p.EXIF_ExposureTime, 'f', 3) +
                                     QStringLiteral(" sec.") + QStringLiteral(" Exp. Bias: ") +
                                     QString::number(p.EXIF_ExposureBiasValue, 'f', 2));
    } catch (const EKavroError&) {
    }
  }
  // The stored number is one less than the list index: entry 3 is saved as 2 and read back as 2 +
  // 1 = 3. A missing key gives 0 and so index 1, and the clamp keeps a stored 50 on the last
  // entry, 10.
  CB_Highlights_Recovery->setCurrentIndex(
      std::clamp(ini.ReadInteger(kSection, QStringLiteral("HighLightsRecovery"), 0) + 1, 0, CB_Highlights_Recovery->count() - 1));
  CB_WB->setCurrentIndex(std::clamp(ini.ReadInteger(kSection, QStringLiteral("WB_Type"), 0), 0, CB_WB->count() - 1));
  CheckBox_ManualBlackPoint->setChecked(ini.ReadBool(kSection, QStringLiteral("Has_Manual_Black"), false));
  // Read even when the box is off, because the black point has its own on/off key and keeps its
  // number.
  Edit_BlackPoint->SetValue(ini.ReadInteger(kSection, QStringLiteral("Manual_Black_Value"), 0));
  CheckBox_NoiseSmoothing->setChecked(ini.ReadBool(kSection, QStringLiteral("Noise_Smoothing"), false));
  // Here and for the two aberrations below, -1 in the store means off, so no separate key is
  // needed; the field then keeps the number the constructor gave it.
  const int32_t denoising = ini.ReadInteger(kSection, QStringLiteral("Denoising"), -1);
  CheckBox_Denoising->setChecked(denoising != -1);
  if (denoising != -1) Edit_Denoising->SetValue(denoising);
  const double red = ini.ReadFloat(kSection, QStringLiteral("ChromaticAberration_Red"), -1);
  CheckBox_Aberration_Red->setChecked(red != -1);
  // The store holds a factor and the field shows thousandths: 0.999 is shown as 999 and 1.001 as
  // 1001. The test against -1 can be exact, as a double holds -1 without rounding.
  if (red != -1) Edit_Aberration_Red->SetValue(red * 1000);
  const double blue = ini.ReadFloat(kSection, QStringLiteral("ChromaticAberration_Blue"), -1);
  CheckBox_Aberration_Blue->setChecked(blue != -1);
  if (blue != -1) Edit_Aberration_Blue->SetValue(blue * 1000);
}

// LoadOptions must undo each conversion made here, so the two have to be changed together. Either
// store may be absent and is then skipped, without stopping the other.
void TFormRawImport_Options::SaveOptions() {
  if (G_IniFile) {
    TIniFile& ini = *G_IniFile;
    ini.WriteInteger(kSection, QStringLiteral("HighLightsRecovery"), CB_Highlights_Recovery->currentIndex() - 1);
    ini.WriteInteger(kSection, QStringLiteral("WB_Type"), CB_WB->currentIndex());
    ini.WriteBool(kSection, QStringLiteral("Has_Manual_Black"), CheckBox_ManualBlackPoint->isChecked());
    // nearbyint rounds to the nearest whole number, with halves going to the even one by default:
    // 12.5 is stored as 12 and 13.5 as 14.
    ini.WriteInteger(kSection, QStringLiteral("Manual_Black_Value"), int32_t(std::nearbyint(Edit_BlackPoint->Value())));
    ini.WriteBool(kSection, QStringLiteral("Noise_Smoothing"), CheckBox_NoiseSmoothing->isChecked());
    // An unticked box writes -1 over the old number, so the amount is not remembered, unlike the
    // black value above.
    ini.WriteInteger(kSection, QStringLiteral("Denoising"),
                     CheckBox_Denoising->isChecked() ? int32_t(std::nearbyint(Edit_Denoising->Value())) : -1);
    ini.WriteFloat(kSection, QStringLiteral("ChromaticAberration_Red"),
                   CheckBox_Aberration_Red->isChecked() ? Edit_Aberration_Red->Value() / 1000 : -1.0);
    ini.WriteFloat(kSection, QStringLiteral("ChromaticAberration_Blue"),
                   CheckBox_Aberration_Blue->isChecked() ? Edit_Aberration_Blue->Value() / 1000 : -1.0);
  }
  if (G_GlobalOptions) {
    G_GlobalOptions->GL_OPT_RAW_KEEPSETTINGS = CheckBox_KeepSettings->isChecked();
    G_GlobalOptions->Save();
  }
}

// Greying a field leaves its number in place, so ticking the box again brings it back within the
// same dialog. SaveOptions looks at the boxes, not at this state.
void TFormRawImport_Options::UpdateEnabled() {
  Edit_BlackPoint->setEnabled(CheckBox_ManualBlackPoint->isChecked());
  Edit_Aberration_Red->setEnabled(CheckBox_Aberration_Red->isChecked());
  Edit_Aberration_Blue->setEnabled(CheckBox_Aberration_Blue->isChecked());
  Edit_Denoising->setEnabled(CheckBox_Denoising->isChecked());
}

void TFormRawImport_Options::OKBtnClick() {
  // Saved before done ends the modal loop, so the caller finds the new settings in place when it
  // gets its result.
  SaveOptions();
  done(1);
}

int32_t FormRawImport_Options_Execute() {
  TFormRawImport_Options form;
  return ShowModalForm(form);
}
