// The batch options windows: what they show on a first use, what they store, and the names the
// save options give the batch's files.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QMenu>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabWidget>

#include "KG_Comps/FSpin.h"
#include "platform/vcl/SpeedButton.h"
#include "dialogs/FrameButtons.h"
#include "base/RegistrySettings.h"
#include "platform/win/Registry.h"
#include "platform/win/Dialogs.h"
#include "production/FormBatch_Crop.h"
#include "production/FormBatch_DropShadow.h"
#include "production/FormBatch_Resize.h"
#include "production/FormBatch_Save.h"
#include "production/FormBatch_Watermark.h"
#include "tests/support/TempFolder.h"

namespace {

// Gives each test an empty settings store in its own temporary folder, so that the windows start
// as on a first use and no test sees what another has stored.
class BatchDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A settings store of the test's own: tests of other processes write the same sections.
    Registry_SetHiveFile(HKEY_CURRENT_USER, Temp.File(QStringLiteral("HKEY_CURRENT_USER.reg")));
    // With no stored values the windows fall back to their design defaults, which the first checks
    // of the tests rely on.
    for (const QString& s : {TFormBatch_Save::Section(), TFormBatch_Resize::Section(), TFormBatch_Crop::Section(),
                             TFormBatch_Watermark::Section(), TFormBatch_DropShadow::Section()})
      RegDeleteSection(s);
    ClearDialogLog();
  }
  void TearDown() override {
    // An answerer may hold references to local variables of the test that set it, so it must not
    // stay installed after the test ends.
    SetDialogAnswerer({});
    // The store is taken off the temporary file here, while Temp still exists; members are
    // destroyed only after TearDown.
    Registry_SetHiveFile(HKEY_CURRENT_USER, QString());
  }
  TempFolder Temp;
};

// Selecting everything first makes the keys replace the old value instead of adding to it. Real
// key events are sent so that the edit reacts as it does to a user, which setting the value from
// code need not do.
void TypeInto(TFSpinEdit* Edit, const QString& Text) {
  Edit->selectAll();
  QTest::keyClicks(Edit, Text);
}

}  // namespace

TEST_F(BatchDialogsTest, SaveOptionsShowDefaultsKeepTheNumerationAndRefuseAMissingFolder) {
  {
    TFormBatch_Save form;
    // The window must be shown before the visibility checks, since Qt reports a child of a hidden
    // window as not visible.
    form.show();
    EXPECT_EQ(form.CBExtension->currentText(), QStringLiteral("BMP"));
    EXPECT_EQ(form.FileNameEdit->text(), QStringLiteral("Pic"));
    EXPECT_EQ(form.CB_NumerationFormat->currentText(), QStringLiteral("00"));
    EXPECT_EQ(form.SpinEdit_StartFrom->value(), 1);
    EXPECT_FALSE(form.Checkbox_KeepOriginalNames->isChecked());
    EXPECT_FALSE(form.CheckBox_Overwrite->isChecked());
    EXPECT_FALSE(form.Panel_Quality->isVisible());
    // Only the quality panel is at stake here: it appears for the entry at index 1 and goes again
    // for index 3, which is PNG as the preview below shows.
    form.CBExtension->setCurrentIndex(1);
    EXPECT_TRUE(form.Panel_Quality->isVisible());
    form.CBExtension->setCurrentIndex(3);
    EXPECT_FALSE(form.Panel_Quality->isVisible());

    // Clicks near the left edge, because a check box reacts only on its mark and label, and the
    // middle of a wide one may lie beyond both.
    QTest::mouseClick(form.Checkbox_KeepOriginalNames, Qt::LeftButton, {}, QPoint(5, form.Checkbox_KeepOriginalNames->height() / 2));
    EXPECT_TRUE(form.PreviewText().endsWith(QStringLiteral("/OriginalName.PNG")));
    EXPECT_FALSE(form.GroupBox_FileName->isEnabled());
    EXPECT_TRUE(form.CheckBox_Overwrite->isEnabled());

    // A folder that is gone: the window stays and nothing is written.
    int messages = 0;
    // Answers every message at once, so the test does not wait on a modal window, but counts only
    // the one about the folder.
    SetDialogAnswerer([&](const TDialogRequest& r) {
      messages += r.Text == QStringLiteral("directory doesnt exist");
      return TDialogAnswer{mrOk, {}, {}};
    });
    form.DirectoryEdit1->setText(Temp.Path() + QStringLiteral("/gone/"));
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(messages, 1);
    // The result is still 0 because the window was not accepted.
    EXPECT_EQ(form.result(), 0);
    // Reads 0 when the key is absent, which shows that the refused attempt did not mark the
    // section as initialized.
    EXPECT_EQ(RegReadInteger(TFormBatch_Save::Section(), QStringLiteral("Reg_Initialized"), 0), 0);

    // The same window is used again with a folder that exists, so a refusal must leave it fully
    // usable.
    form.DirectoryEdit1->setText(Temp.Path());
    form.CB_NumerationFormat->setCurrentIndex(4);
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
  }
  // The list shows the extension in capitals, but it is stored in small letters.
  EXPECT_EQ(RegReadString(TFormBatch_Save::Section(), QStringLiteral("extension"), QString()), QStringLiteral("png"));
  // The stored numeration is shown again, not reset to "00".
  TFormBatch_Save again;
  again.show();
  EXPECT_EQ(again.CB_NumerationFormat->currentText(), QStringLiteral("0000"));
  EXPECT_TRUE(again.Checkbox_KeepOriginalNames->isChecked());
}

TEST_F(BatchDialogsTest, OutputNamesNumberAndNeverOverwriteUnlessKeptNamesMayOverwrite) {
  struct Row {
    int Start, Index, Digits;
    const char* Number;
  };
  // The number is Start + Index, padded with zeros to Digits + 1 places: 1 + 4 with 2 gives 005,
  // and 1 + 98 with 1 gives 99.
  for (const Row& r : {Row{1, 4, 2, "005"}, Row{1, 4, 0, "5"}, Row{0, 0, 2, "000"}, Row{1, 98, 1, "99"}})
    EXPECT_EQ(BatchSave_OutputNumber(r.Start, r.Index, r.Digits), QString::fromLatin1(r.Number)) << r.Number;

  const QString s = TFormBatch_Save::Section();
  const QString dir = Temp.Path() + QLatin1Char('/');
  const QString source = Temp.File("holiday.jpg");
  // The settings are written straight to the store, since the naming function works from there
  // without a window.
  RegWriteString(s, QStringLiteral("directory"), dir);
  RegWriteString(s, QStringLiteral("extension"), QStringLiteral("png"));
  RegWriteInteger(s, QStringLiteral("KeepOriginalNames"), 1);
  RegWriteInteger(s, QStringLiteral("Overwrite_Existing"), 0);
  EXPECT_EQ(BatchSave_OutputFileName(source, 0), dir + QStringLiteral("holiday.png"));
  // The temporary QFile creates an empty file and closes it at the end of the statement. Its
  // existence alone makes the name taken.
  QFile(dir + QStringLiteral("holiday.png")).open(QIODevice::WriteOnly);
  EXPECT_EQ(BatchSave_OutputFileName(source, 0), dir + QStringLiteral("holiday(1).png"));
  QFile(dir + QStringLiteral("holiday(1).png")).open(QIODevice::WriteOnly);
  // The counter goes on until a name is free: holiday.png and holiday(1).png are both there by
  // now.
  EXPECT_EQ(BatchSave_OutputFileName(source, 0), dir + QStringLiteral("holiday(2).png"));
  RegWriteInteger(s, QStringLiteral("Overwrite_Existing"), 1);
  EXPECT_EQ(BatchSave_OutputFileName(source, 0), dir + QStringLiteral("holiday.png"));

  // Automatic names: overwriting has no effect.
  RegWriteInteger(s, QStringLiteral("KeepOriginalNames"), 0);
  RegWriteString(s, QStringLiteral("filename"), QStringLiteral("pic"));
  RegWriteInteger(s, QStringLiteral("NumerationFormat"), 2);
  RegWriteInteger(s, QStringLiteral("StartNumeration"), 1);
  QFile(dir + QStringLiteral("pic005.png")).open(QIODevice::WriteOnly);
  // Index 4 from start 1 gives pic005, which exists. The overwrite setting is still 1 from above,
  // yet a counter is added.
  EXPECT_EQ(BatchSave_OutputFileName(source, 4), dir + QStringLiteral("pic005(1).png"));

  // No folder chosen: beside the source picture, never the working folder.
  RegWriteString(s, QStringLiteral("directory"), QString());
  const QString sub = Temp.Path() + QStringLiteral("/sub");
  QDir().mkpath(sub);
  // The expected folder is that of the source picture, and the name is the automatic one for index
  // 0, not "a".
  EXPECT_EQ(BatchSave_OutputFileName(sub + QStringLiteral("/a.jpg"), 0), sub + QStringLiteral("/pic001.png"));
}

TEST_F(BatchDialogsTest, SizeWindowsConvertUnitsApplyFormatsAndStorePixels) {
  // 640 pixels at 120 DPI are 640 / 120 x 2.54 = 13.5467 cm, rounded to two decimals.
  EXPECT_DOUBLE_EQ(TFormBatch_Sizes::ConvertUnits(640, ulPixels, ulCm, 120), 13.55);
  {
    TFormBatch_Resize form;
    form.show();
    EXPECT_EQ(form.FSpinEdit1->Value(), 640);
    // A resolution has no meaning for sizes in pixels, so the field opens only once a length unit
    // is chosen.
    EXPECT_FALSE(form.SpinEdit_DPI->isEnabled());
    EXPECT_TRUE(form.PnPercent->isEnabled());
    EXPECT_FALSE(form.PnFixedSize->isEnabled());
    // Each mode button enables its own panel and disables the other; the button's number is what
    // is stored as Resize_mode.
    form.ModeButtons->button(1)->click();
    EXPECT_TRUE(form.PnFixedSize->isEnabled());
    EXPECT_FALSE(form.PnPercent->isEnabled());
    form.CB_UnitLength->setCurrentIndex(ulCm);
    EXPECT_DOUBLE_EQ(form.FSpinEdit1->Value(), 13.55);
    EXPECT_TRUE(form.SpinEdit_DPI->isEnabled());
    // A pixel format while the unit is cm switches the unit back.
    form.CB_Format->setCurrentIndex(12);
    // The handler is called by hand because the index was set from code and not picked by a user.
    form.CB_FormatClick();
    EXPECT_EQ(form.FSpinEdit1->Value(), 1024);
    EXPECT_EQ(form.CB_UnitLength->currentIndex(), int(ulPixels));
    // Typing a size makes the format custom again.
    TypeInto(form.FSpinEdit1, QStringLiteral("900"));
    EXPECT_EQ(form.CB_Format->currentIndex(), 0);

    form.CB_Format->setCurrentIndex(21);
    form.CB_FormatClick();
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
  }
  const QString r = TFormBatch_Resize::Section();
  // 472 by 709 pixels is 10 by 15 cm at 120 DPI: 10 / 2.54 x 120 = 472.4 and 15 / 2.54 x 120 =
  // 708.7, each rounded to the nearest pixel.
  EXPECT_EQ(RegReadInteger(r, QStringLiteral("Size_inpixels_W"), 0), 472);
  EXPECT_EQ(RegReadInteger(r, QStringLiteral("Size_inpixels_H"), 0), 709);
  EXPECT_EQ(RegReadInteger(r, QStringLiteral("Resize_mode"), 0), 1);

  // A section that lacks a key shows the design value for it.
  const QString c = TFormBatch_Crop::Section();
  // Only the mode is written, so the section exists but is incomplete. The page must come from the
  // store and the size from the design.
  RegWriteInteger(c, QStringLiteral("Crop_mode"), 2);
  TFormBatch_Crop crop;
  crop.show();
  EXPECT_EQ(crop.PageControl1->currentIndex(), 2);
  EXPECT_EQ(crop.FSpinEdit2->Value(), 480);
  EXPECT_TRUE(crop.PnUnitLength->isVisible());
  // The unit panel belongs to the pages that take lengths; page 0 has no use for it.
  crop.PageControl1->setCurrentIndex(0);
  EXPECT_FALSE(crop.PnUnitLength->isVisible());
  crop.PageControl1->setCurrentIndex(2);
  TypeInto(crop.FSpinEdit4, QStringLiteral("12"));
  QTest::mouseClick(crop.BitBtn1, Qt::LeftButton);
  // The fourth edit is the left margin. Its unit is pixels here, so 12 is stored unchanged.
  EXPECT_EQ(RegReadInteger(c, QStringLiteral("Margin_inpixels_L"), 0), 12);
  EXPECT_EQ(RegReadInteger(c, QStringLiteral("Crop_mode"), 0), 2);
}

TEST_F(BatchDialogsTest, WatermarkAndShadowWindowsShowDefaultsAndStoreTheirChoices) {
  {
    TFormBatch_Watermark form;
    form.show();
    EXPECT_EQ(form.Line1->text(), QStringLiteral("<<FileName>>"));
    EXPECT_TRUE(form.Line2->text().isEmpty());
    EXPECT_EQ(form.SpinEdit_Amount->value(), 100);
    EXPECT_EQ(form.Framebuttons1->Position, 6);
    EXPECT_FALSE(form.CheckBox_Autosize->isChecked());
    EXPECT_FALSE(form.CheckBox_Shadow->isChecked());

    form.Line2->setText(QStringLiteral("old text"));
    // Opens the caption menu for the second line, which makes that line the target of the caption
    // chosen next. The menu is closed by hand, as the choice is made by calling the handler.
    form.Image2Click();
    form.PopupMenu_AutoCaptions->close();
    form.FileName1Click(1);
    // The chosen caption replaces the old text instead of being added to it.
    EXPECT_EQ(form.Line2->text(), QStringLiteral("<<FileDate>>"));
    form.SpinEdit_Amount->setValue(70);
    form.Framebuttons1->SpeedButton_L->click();
    int applied = 0;
    // Counts the calls, so that a button press which applied twice would also fail.
    form.OnApply = [&](QObject*) { ++applied; };
    QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    EXPECT_EQ(applied, 1);
  }
  const QString w = TFormBatch_Watermark::Section();
  // The window shows opacity but the store holds transparency: 100 - 70 = 30. The default of -1
  // tells a missing key from a stored 0.
  EXPECT_EQ(RegReadInteger(w, QStringLiteral("Transparence"), -1), 30);
  EXPECT_EQ(RegReadInteger(w, QStringLiteral("AlignedTo"), -1), int(waCenterLeft));
  EXPECT_EQ(RegReadString(w, QStringLiteral("Line2"), QString()), QStringLiteral("<<FileDate>>"));

  {
    TFormBatch_DropShadow shadow;
    shadow.show();
    EXPECT_EQ(shadow.UpDown_size->value(), 3);
    EXPECT_EQ(shadow.Framebuttons1->Position, 4);
    // The window is closed without its button being pressed, and still the defaults must be found
    // in the store afterwards.
    shadow.close();
  }
  const QString d = TFormBatch_DropShadow::Section();
  // The stored direction is not the frame's own position: position 4 is kept as 3, and the top
  // right button clicked below as 1.
  EXPECT_EQ(RegReadInteger(d, QStringLiteral("DropShadow_Direction"), -1), 3);
  EXPECT_EQ(RegReadInteger(d, QStringLiteral("DropShadow_Size"), -1), 3);
  TFormBatch_DropShadow again;
  again.Framebuttons1->SpeedButton_TR->click();
  QTest::mouseClick(again.BitBtn1, Qt::LeftButton);
  EXPECT_EQ(RegReadInteger(d, QStringLiteral("DropShadow_Direction"), -1), 1);
}
