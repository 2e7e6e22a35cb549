// The new picture dialog: sizes in every unit and format, the conversions between units, the
// size limit and its stored settings.
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QSpinBox>

#include <cmath>

#include "KG_Comps/FSpin.h"
#include "dialogs/FormNewProject.h"
#include "base/RegistrySettings.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Registry.h"
#include "support/TempFolder.h"

namespace {

// The registry calls work on a hive file in this fixture's own folder, so each test starts with
// nothing stored. The folder outlives TearDown, which detaches the file before it goes.
class NewPictureDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { Registry_SetHiveFile(HKEY_CURRENT_USER, Temp.File("HKEY_CURRENT_USER.reg")); }
  void TearDown() override { Registry_SetHiveFile(HKEY_CURRENT_USER, QString()); }
  // A window as the main window opens it: settings read at its first activation.
  std::unique_ptr<TFormNewProject> Open() {
    auto form = std::make_unique<TFormNewProject>();
    QEvent activate(QEvent::WindowActivate);
    // Delivered at once, so anything the form should find must be stored before Open() is called.
    QCoreApplication::sendEvent(form.get(), &activate);
    return form;
  }
  static void Type(TFSpinEdit* Edit, const QString& Text) {
    Edit->setText(Text);
  }
  TempFolder Temp;
};

}  // namespace

TEST_F(NewPictureDialogTest, BuildsThePictureOfEachFormatAndUnit) {
  struct Case {
    int Preference, Format, Unit, Dpi;
    const char *Width, *Height;
    int ExpectW, ExpectH;
  };
  // Preference 1 takes a ready-made format and 0 the typed sides. A side is its length times the
  // dots per unit, rounded: 21 cm at 150 dpi is 21 / 2.54 * 150 = 1240.2, hence 1240, and 15 cm at
  // 300 dpi is 1771.7, hence 1772.
  const Case cases[] = {
      {1, 0, -1, 150, "", "", 1240, 1754},      // A4: 21 x 29.7 cm
      {1, -1, -1, 150, "", "", 1240, 1754},     // nothing chosen is A4
      {1, 14, -1, 150, "", "", 468, 60},        // a banner in pixels
      {0, -1, 1, 300, "10", "15", 1181, 1772},  // centimetres
      {0, -1, 2, 100, "2.5", "1", 250, 100},    // inches
      {0, -1, 3, 254, "10", "20", 100, 200},    // millimetres
      {0, -1, 0, 72, "31", "17", 31, 17},       // pixels ignore the dpi
      {0, -1, 2, 600, "50", "50", 9000, 9000},  // units reach past the pixel limit: capped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QStringLiteral("format %1 unit %2").arg(c.Format).arg(c.Unit).toStdString());
    RegWriteInteger("TFormNewProject", "Format", c.Preference);
    RegWriteInteger("TFormNewProject", "custom_fmt_idx", c.Format);
    RegWriteInteger("TFormNewProject", "unitlength", c.Unit);
    RegWriteInteger("TFormNewProject", "dpi", c.Dpi);
    auto form = Open();
    if (c.Preference == 0) {
      Type(form->Width_SpinEdit, c.Width);
      Type(form->Height_Spinedit, c.Height);
    }
    // The capped case only checks the size, not a 9000 x 9000 picture.
    if (c.ExpectW == 9000) {
      // 50 inches at 600 dpi would be 30000 pixels a side, far past the limit of 9000.
      const double scale = TFormNewProject::UnitFactor(c.Unit, c.Dpi);
      EXPECT_EQ(TFormNewProject::PixelSide(form->Width_SpinEdit->Value(), scale), 9000);
      // The lower end: 0.01 inch at 10 dpi is a tenth of a pixel, and a side still gets one whole
      // pixel.
      EXPECT_EQ(TFormNewProject::PixelSide(0.01, TFormNewProject::UnitFactor(2, 10)), 1);
      continue;
    }
    bool applied = false;
    form->OnDialogApplied = [&](QWidget*) { applied = true; };
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    EXPECT_TRUE(applied);
    EXPECT_EQ(form->result(), QDialog::Accepted);
    EXPECT_EQ(form->Picture->Width(), c.ExpectW);
    EXPECT_EQ(form->Picture->Height(), c.ExpectH);
    EXPECT_EQ(form->Picture->PixelFormat(), pf24bit);
    const int ppi = int(std::nearbyint(QGuiApplication::primaryScreen()->logicalDotsPerInch()));
    // Among these rows only the banner is predefined with a number above 10; it reports the
    // screen's own resolution, while the others keep the stored dpi.
    EXPECT_EQ(form->Resolution, c.Preference == 1 && c.Format > 10 ? ppi : c.Dpi);
  }
}

TEST_F(NewPictureDialogTest, SwitchingUnitsConvertsTheValuesBothWays) {
  RegWriteInteger("TFormNewProject", "unitlength", 1);
  RegWriteInteger("TFormNewProject", "dpi", 150);
  RegWriteFloat("TFormNewProject", "width_f", 21.0);
  // Not through Open(), since Resolution has to be set before the activation that reads the
  // settings.
  auto form = std::make_unique<TFormNewProject>();
  form->Resolution = 150;
  QEvent activate(QEvent::WindowActivate);
  QCoreApplication::sendEvent(form.get(), &activate);
  // The form is never shown, so isVisible() would be false for any child; isVisibleTo() tells what
  // would show together with the form.
  EXPECT_TRUE(form->DPISpinEdit->isVisibleTo(form.get()));
  EXPECT_DOUBLE_EQ(form->Width_SpinEdit->Value(), 21.0);
  // Cm to Pixels through the keyboard, as a user picks the unit.
  form->Units_ComboBox->setFocus();
  // A key press makes the box emit activated(), which setCurrentIndex() does not. Going up moves
  // from index 1, centimetres, to 0, pixels.
  QTest::keyClick(form->Units_ComboBox, Qt::Key_Up);
  ASSERT_EQ(form->Units_ComboBox->currentIndex(), 0);
  EXPECT_DOUBLE_EQ(form->Width_SpinEdit->Value(), 1240.0);
  EXPECT_FALSE(form->DPISpinEdit->isVisibleTo(form.get()));
  QTest::keyClick(form->Units_ComboBox, Qt::Key_Down);
  ASSERT_EQ(form->Units_ComboBox->currentIndex(), 1);
  // 1240 pixels at 150 dpi are 20.997 cm, so the exact 21.0 shows that the way back does not end
  // in the raw quotient.
  EXPECT_DOUBLE_EQ(form->Width_SpinEdit->Value(), 21.0);
  EXPECT_DOUBLE_EQ(form->Width_SpinEdit->MaxValue, 100.0);
}

TEST_F(NewPictureDialogTest, CancelStillStoresEverySetting) {
  auto form = Open();
  form->Preference_Predefined->click();
  EXPECT_TRUE(form->Formats_ComboBox->isVisibleTo(form.get()));
  EXPECT_FALSE(form->Width_SpinEdit->isVisibleTo(form.get()));
  form->Formats_ComboBox->setCurrentIndex(7);
  QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
  EXPECT_EQ(form->result(), QDialog::Rejected);
  // The fallback -5 differs from the expected values, so a setting that was not written fails the
  // check. The hive began empty, so unit -1, 800 x 600 and 120 dpi are the dialog's own defaults.
  EXPECT_EQ(RegReadInteger("TFormNewProject", "Format", -5), 1);
  EXPECT_EQ(RegReadInteger("TFormNewProject", "custom_fmt_idx", -5), 7);
  EXPECT_EQ(RegReadInteger("TFormNewProject", "unitlength", -5), -1);
  EXPECT_DOUBLE_EQ(RegReadFloat("TFormNewProject", "width_f", 0), 800.0);
  EXPECT_DOUBLE_EQ(RegReadFloat("TFormNewProject", "height_f", 0), 600.0);
  EXPECT_EQ(RegReadInteger("TFormNewProject", "dpi", -5), 120);
}

TEST_F(NewPictureDialogTest, CoverFormatsCarryTheirCuttingGuides) {
  RegWriteInteger("TFormNewProject", "Format", 1);
  RegWriteInteger("TFormNewProject", "custom_fmt_idx", 7);
  RegWriteInteger("TFormNewProject", "dpi", 100);
  auto form = Open();
  QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
  TBitmap& p = *form->Picture;
  ASSERT_EQ(p.Width(), 461);  // 11.7 cm at 100 dpi
  // The inner circle of the CD label: radius 2 cm about the centre, grey 210 on white.
  const int cx = p.Width() / 2, cy = p.Height() / 2, r = int(std::nearbyint(2 * 100 / 2.54));
  bool found = false;
  // At 100 dpi the radius is 78.7, rounded to 79, and the centre is 461 / 2 = 230, so x runs from
  // 307 to 310. One grey pixel among these four is enough.
  for (int x = cx + r - 2; x <= cx + r + 1; ++x) {
    const uint8_t* px = p.ScanLine(cy) + x * 3;
    found = found || (px[0] == 210 && px[1] == 210 && px[2] == 210);
  }
  EXPECT_TRUE(found);
  const uint8_t* corner = p.ScanLine(0);
  EXPECT_EQ(corner[0], 255);
}
