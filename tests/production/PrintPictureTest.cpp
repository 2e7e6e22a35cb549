/*
 * Drives the print dialog through its own controls and checks the printed size, the placement and
 * the resulting PDF. The fixture replaces the form's printer factory and set-up dialog with
 * functions of its own, so neither a real printer nor a user is needed. Sizes and positions are in
 * printer pixels: picture pixels x scale x 600 / picture resolution.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtGui/QPageSize>
#include <QtPrintSupport/QPrinter>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDoubleSpinBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <memory>

#include "KG_Lib/Mypix.h"
#include "document/GlobalHelpers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "platform/vcl/Bitmap.h"
#include "production/FormPrintPicture.h"
#include "tests/support/TempFolder.h"

namespace {

// A 600 dpi A4 printer without margins that writes a PDF, and a set-up dialog answered by the test.
class PrintFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    G_Pixlib.reset(Tmypix::Create(true));
    project = std::make_unique<TKavro_Project>();
    project->ResolutionX = project->ResolutionY = 300;
    G_CurrentProject = project.get();
    pdf = folder.File("out.pdf");
    // The hooks are static and capture this fixture, so they have to be set anew for each test.
    TFormPrintPicture::CreatePrinter = [this] {
      auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
      p->setOutputFormat(QPrinter::PdfFormat);
      p->setOutputFileName(pdf);
      p->setResolution(600);
      p->setPageSize(QPageSize(QPageSize::A4));
      p->setPageMargins(QMarginsF(0, 0, 0, 0));
      return p;
    };
    TFormPrintPicture::PrinterSetupDialog1 = [this](QPrinter&, QWidget*) {
      ++setupRuns;
      return confirmSetup;
    };
    TFormPrintPicture::PrinterRetryDelayMs = 0;
  }
  void TearDown() override {
    // The global is only a borrowed pointer to the project that the fixture owns, so it is cleared
    // before that project is destroyed.
    G_CurrentProject = nullptr;
    G_Pixlib.reset();
  }
  std::unique_ptr<TFormPrintPicture> Show(int w, int h) {
    auto form = std::make_unique<TFormPrintPicture>();
    form->resize(900, 640);
    // This picture ends with the function while the form lives on, so the form must not depend on
    // it after ShowWithBitmap.
    TBitmap picture(w, h, pf24bit);
    // Colours are stored as blue, green, red from the high byte down, so this is pure red.
    picture.Canvas().Brush.Color = 0x0000FF;
    picture.Canvas().FillRect(Rect(0, 0, w, h));
    form->ShowWithBitmap(picture);
    return form;
  }

  TempFolder folder;
  QString pdf;
  std::unique_ptr<TKavro_Project> project;
  int setupRuns = 0;
  bool confirmSetup = true;
};

}  // namespace

TEST_F(PrintFixture, PrintedSizeFollowsScaleAndResolution) {
  auto form = Show(1200, 1800);
  // Opening fits a picture larger than the view: put the scale back to 100 %.
  form->FloatEdit_Scale->setValue(100);
  EXPECT_EQ(form->Dpi, 300);
  EXPECT_EQ(form->PrintedWidth, 2400);  // 4 x 6 inches at 600 dpi
  EXPECT_EQ(form->PrintedHeight, 3600);
  // Half the resolution doubles the print: 1200 / 150 = 8 inches, or 4800 printer pixels.
  form->IntEdit_DPI->setValue(150);
  EXPECT_EQ(form->PrintedWidth, 4800);
  EXPECT_EQ(form->PrintedHeight, 7200);
  // The project keeps its resolution until the page is printed.
  EXPECT_EQ(project->ResolutionX, 300);
  form->Button_Exit->click();
  EXPECT_EQ(project->ResolutionX, 300);
}

TEST_F(PrintFixture, StatusShowsPaperAndUnitsSetTheDecimals) {
  auto form = Show(300, 300);
  EXPECT_TRUE(form->StatusBar1->text().endsWith("Paper: 210.0 x 297.0 mm     ")) << form->StatusBar1->text().toStdString();
  EXPECT_EQ(form->IntEdit_X->decimals(), 1);
  form->ComboBox_Units->setCurrentIndex(0);
  // Calls the handler directly instead of relying on the index change to trigger it.
  form->ComboBox_UnitsClick();
  EXPECT_EQ(form->IntEdit_X->decimals(), 2);
  EXPECT_TRUE(form->StatusBar1->text().contains(" Inches")) << form->StatusBar1->text().toStdString();
}

TEST_F(PrintFixture, MultipleCopiesTileTheSheet) {
  // A4 at 600 dpi is 4961 pixels wide; a picture printed at a third of it gives three across.
  auto form = Show(150, 100);
  form->IntEdit_DPI->setValue(300);
  form->FloatEdit_Scale->setValue(550);  // 150 x 5.5 x 600 / 300 = 1650 printer pixels
  ASSERT_EQ(form->PrintedWidth, 1650);
  form->CheckBox_MultiplePictures->setChecked(true);
  // 4961 / 1650 = 3.006, so three copies fit across, and the preview bitmap holds them at their
  // original 150 pixels each.
  EXPECT_EQ(form->PrintBitmap->Width(), 150 * 3);
  EXPECT_EQ(form->X, 0);
  EXPECT_EQ(form->Y, 0);
}

TEST_F(PrintFixture, DraggingThePreviewPlacesThePicture) {
  auto form = Show(300, 300);
  form->Button_Center->click();
  // Centring gives a known start; the drag is then measured as a difference from it.
  const int x0 = form->X, y0 = form->Y;
  QTest::mousePress(form->Image1, Qt::LeftButton, {}, QPoint(50, 50));
  QTest::mouseMove(form->Image1, QPoint(60, 70));
  QTest::mouseRelease(form->Image1, Qt::LeftButton, {}, QPoint(60, 70));
  const double ppp = form->PrinterPerPreview();
  // The mouse moved by 10 and 20 preview pixels, which the ratio turns into printer pixels. One
  // preview pixel of rounding is allowed.
  EXPECT_NEAR(form->X - x0, 10 * ppp, ppp);
  EXPECT_NEAR(form->Y - y0, 20 * ppp, ppp);
}

TEST_F(PrintFixture, PrintWritesOnePageUnlessTheSetupIsCancelled) {
  auto form = Show(300, 300);
  // Cancelling must stop the job before the PDF is created, although the set-up dialog was shown.
  confirmSetup = false;
  form->Button_Print->click();
  EXPECT_EQ(setupRuns, 1);
  EXPECT_FALSE(QFile::exists(pdf));
  confirmSetup = true;
  form->IntEdit_DPI->setValue(150);
  form->Button_Print->click();
  ASSERT_TRUE(QFile::exists(pdf));
  QFile f(pdf);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray data = f.readAll();
  EXPECT_TRUE(data.startsWith("%PDF"));
  // The shorter search text also matches the "/Type /Pages" entries of the page tree, so those are
  // subtracted to leave the single page.
  EXPECT_EQ(data.count("/Type /Page") - data.count("/Type /Pages"), 1);
  // Printing is the moment when the project takes over the resolution entered in the form.
  EXPECT_EQ(project->ResolutionX, 150);
}

TEST_F(PrintFixture, FitFillsThePageHeight) {
  auto form = Show(1000, 2000);
  form->Button_Fit->click();
  // The picture is twice as high as wide and A4 only about 1.41 times, so the height is the limit.
  // Two pixels are left for rounding.
  EXPECT_NEAR(form->PrintedHeight, form->Metrics.PageHeight, 2);
}
