// Named presets of the Filters dialog and the colour-twisting preset files.
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QSpinBox>

#include "AdjustmentsFixture.h"
#include "adjustments/FilterPresets.h"
#include "adjustments/FormFilters.h"
#include "adjustments/Kavro_Editor_Filter_Defs.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"
#include "support/SaveWriters.h"

namespace {

using PresetsTest = AdjustmentsTest;

// Compares field by field and exactly, with no tolerance for the numeric values. A setting added
// to TFilterSettings has to be added here too, or a preset that loses it would still pass.
bool SameSettings(const TFilterSettings& a, const TFilterSettings& b) {
  return a.S == b.S && a.Color == b.Color && a.FilterBlendMode == b.FilterBlendMode &&
         a.ColorBlendMode == b.ColorBlendMode && a.PreserveLum == b.PreserveLum && a.FilterSim == b.FilterSim &&
         a.BlackWhite == b.BlackWhite && a.Sepia == b.Sepia && a.Colored == b.Colored &&
         a.ButtonizeLight == b.ButtonizeLight && a.FrameLight == b.FrameLight && a.Noise == b.Noise &&
         a.Ripple == b.Ripple && a.BilateralType == b.BilateralType && a.Watercolor == b.Watercolor &&
         a.USMRadius == b.USMRadius && a.USMAmount == b.USMAmount && a.USMEqualize == b.USMEqualize &&
         a.Kernel == b.Kernel && a.Twist == b.Twist;
}

// Sets controls of several kinds, saves them as a preset through the button, drops the store and
// loads the preset back by name. The filter id in the menu entry, 10002, is the one the preset is
// later looked up under.
TEST_F(PresetsTest, ASavedPresetRestoresEveryParameterAfterARestart) {
  OpenPicture(30, 20);
  Trigger("MenuItem_Filter_10002");
  TFormFilters& d = *Form->FormFilters;
  d.Slider[0]->setValue(-20);
  d.Slider[1]->setValue(35);
  d.Slider[2]->setValue(7);
  // 3.25 and 4.5 have exact binary forms, so rounding cannot upset the exact comparison in
  // SameSettings.
  d.FSpinEdit_USM_Radius->setValue(3.25);
  d.FSpinEdit_USM_Amount->setValue(4.5);
  d.Slider_USM_Equalize->setValue(12);
  d.CB_ColorBlendMode->setCurrentIndex(4);
  d.Shape_Color->SetColor(RGB(10, 20, 30));
  d.rgNoise->SetItemIndex(1);
  d.EditF[3]->setValue(-9);
  d.UpDownTwist[4]->setValue(100);
  // The reference is read back from the dialog, so it holds what the controls accepted and also
  // the settings not touched above.
  const TFilterSettings saved = d.CurrentSettings();
  // The name query is answered with "Crisp" and any other dialog with yes. This has to be in place
  // before the save button is clicked.
  SetDialogAnswerer([](const TDialogRequest& r) {
    TDialogAnswer a;
    a.Result = r.Kind == dkInputQuery ? mrOk : mrYes;
    a.Value = QStringLiteral("Crisp");
    return a;
  });
  QTest::mouseClick(d.Btn_PresetSave, Qt::LeftButton);
  EXPECT_TRUE(QFile::exists(FilterDefs_UserFileName()));
  // A fresh store, as at the next start, and other values in the dialog.
  FilterDefs_Finalize();
  // Default settings go in first, so that a match after LoadPreset must come from the stored
  // preset and not from values left in the controls.
  d.SetSettings(TFilterSettings{});
  d.RefreshPresetList();
  ASSERT_EQ(d.ComboBox_Presets->count(), 2);
  EXPECT_EQ(d.ComboBox_Presets->itemText(1), QStringLiteral("Crisp"));
  d.LoadPreset(QStringLiteral("Crisp"));
  EXPECT_TRUE(SameSettings(d.CurrentSettings(), saved));
  // Presets belong to their filter; deleting removes them from the file too.
  EXPECT_TRUE(FilterPresets_Names(10006).isEmpty());
  // Index 1 is "Crisp", as checked above. The store is dropped again after the delete, so the last
  // lookup cannot be answered from memory.
  d.ComboBox_Presets->setCurrentIndex(1);
  QTest::mouseClick(d.Btn_PresetDelete, Qt::LeftButton);
  FilterDefs_Finalize();
  EXPECT_TRUE(FilterPresets_Names(10002).isEmpty());
}

// The file ends in the middle of a tag. Reading it gives an empty list without an error, but
// saving has to throw: writing out that empty list plus the new preset would destroy what the user
// still has in the file.
TEST_F(PresetsTest, AnUnreadablePresetsFileIsNeverOverwritten) {
  const QString file = FilterDefs_UserFileName();
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<KG_FILTERS_ROOT><Preset");
  }
  EXPECT_TRUE(FilterPresets_Names(4001).isEmpty());
  EXPECT_THROW(FilterPresets_Save(4001, QStringLiteral("x"), TFilterSettings{}), EKavroError);
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("<KG_FILTERS_ROOT><Preset"));
}

TEST_F(PresetsTest, ThePresetsFileIsSavedWholeOrNotAtAll) {
  const QString file = FilterDefs_UserFileName();
  FilterDefs_Finalize();
  // The root element here is empty but well formed, unlike the cut-off text in the test above,
  // which makes FilterPresets_Save throw. Save reports failure by exception, so the callback
  // simply returns true.
  ExpectSavedWholeOrNotAtAll(QFileInfo(file).path(), {{"presets", file, "<KG_FILTERS_ROOT/>", [] {
                                                         FilterPresets_Save(4001, QStringLiteral("x"),
                                                                            TFilterSettings{});
                                                         return true;
                                                       }}});
}

// The format is nine decimal integers, one to a line, saved with CR LF endings. The -7 in the last
// place checks that a sign survives the round trip.
TEST_F(PresetsTest, ColorTwistingFilesRoundTripAndDamagedOnesAreRefused) {
  const QString good = Temp.File(QStringLiteral("swap.kct"));
  const std::array<int32_t, 9> swap{0, 0, 255, 0, 255, 0, 255, 0, -7};
  ColorTwistPresetFile_Save(good, swap);
  QFile raw(good);
  ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
  EXPECT_EQ(raw.readAll(), QByteArray("0\r\n0\r\n255\r\n0\r\n255\r\n0\r\n255\r\n0\r\n-7\r\n"));
  std::array<int32_t, 9> m{};
  QString error;
  ASSERT_TRUE(ColorTwistPresetFile_Load(good, m, error));
  EXPECT_EQ(m, swap);

  const std::array<int32_t, 9> kept{1, 2, 3, 4, 5, 6, 7, 8, 9};
  // In turn: one number too few, one too many, a word in place of a number, and a value out of
  // range.
  for (const QByteArray& content : {QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n"), QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n"),
                                    QByteArray("1\n2\n3\nfour\n5\n6\n7\n8\n9\n"),
                                    QByteArray("1\n2\n3\n4\n5\n6\n7\n8\n900\n")}) {
    const QString bad = Temp.File(QStringLiteral("bad.kct"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing flushes the bytes to disk before the loader opens the same path.
    f.close();
    m = kept;
    EXPECT_FALSE(ColorTwistPresetFile_Load(bad, m, error)) << content.constData();
    EXPECT_EQ(m, kept);
    EXPECT_TRUE(error.contains(QStringLiteral("bad.kct"))) << error.toStdString();
  }

  // Through the dialog: a damaged file names itself and leaves the matrix as it was.
  OpenPicture(30, 20);
  Trigger("MenuItem_Filter_4011");
  TFormFilters& d = *Form->FormFilters;
  const QString bad = Temp.File(QStringLiteral("bad.kct"));
  SetDialogAnswerer([&](const TDialogRequest& r) {
    TDialogAnswer a;
    a.Result = mrOk;
    // Open dialogs get the bad path and save dialogs the good one. For other kinds FileNames stays
    // empty and value(0) yields an empty string.
    if (r.Kind == dkOpenFile || r.Kind == dkSaveFile) a.FileNames = {r.Kind == dkOpenFile ? bad : good};
    a.Value = a.FileNames.value(0);
    return a;
  });
  // With the log emptied, the last entry checked below must come from this click.
  ClearDialogLog();
  QTest::mouseClick(d.Btn_ColorTwist_Load, Qt::LeftButton);
  EXPECT_EQ(d.UpDownTwist[0]->value(), 255);
  ASSERT_FALSE(DialogLog().empty());
  EXPECT_EQ(DialogLog().back().Kind, dkShowMessage);
  // QFile::copy does not overwrite an existing file, so the damaged one is removed first. The path
  // stays the same, and the answerer needs no change for the second click.
  QFile::remove(bad);
  QFile::copy(good, bad);
  QTest::mouseClick(d.Btn_ColorTwist_Load, Qt::LeftButton);
  EXPECT_EQ(d.UpDownTwist[2]->value(), 255);
  EXPECT_EQ(d.UpDownTwist[8]->value(), -7);
}

}  // namespace
