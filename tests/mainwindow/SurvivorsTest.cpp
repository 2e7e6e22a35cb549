// Faults a user would pay for and the window's other tests could not see: an undo that puts a
// picture back into the wrong layer, a layer blend mode that composes with its neighbour's
// formula, and a run-length BMP whose middle row overruns into the row below it. Each is driven
// through the window the program's own start made.
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QKeySequence>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolBar>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>

#include "UserPath.h"
#include "UserSteps.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormNewLayer.h"
#include "dialogs/Form_Save.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "support/PictureCompare.h"

namespace {

class SurvivorsTest : public UserPathTest {
 protected:
  bool Run(const QStringList& Path) { return RunMenu(Form, Path); }

  // A 60 x 40 picture whose pixels differ in red and green, opened through the File menu.
  void OpenGradient() {
    OpenPicture(WriteGradientPicture(Temp.File(QStringLiteral("base.png"))));
    ASSERT_TRUE(Project_IsOpen());
  }

  // The Layers palette's row of image layer Index clicked: that layer becomes the current one.
  void SelectLayerRow(int32_t Index) {
    ClickLayerRow(Form, Index);
    ASSERT_EQ(G_CurrentProject->CurrentImgLayerIndex, Index);
  }

  // Every layer's picture, the background first.
  static std::vector<std::shared_ptr<TBitmap>> Layers() {
    BackgroundSave_WaitAll();
    std::vector<std::shared_ptr<TBitmap>> all;
    for (int32_t i = 0; i <= G_Output->ImgLayerCount(); ++i) {
      auto picture = std::make_shared<TBitmap>();
      if (i == 0)
        picture->Assign(*G_Output->Background);
      else
        Layers_LoadBitmap(false, i, *picture);
      all.push_back(picture);
    }
    return all;
  }
  static void ExpectLayers(const std::vector<std::shared_ptr<TBitmap>>& Expected, const char* When) {
    const auto now = Layers();
    ASSERT_EQ(now.size(), Expected.size()) << When;
    for (size_t i = 0; i < now.size(); ++i)
      EXPECT_TRUE(PicturesEqual(*Expected[i], *now[i])) << When << ", layer " << i;
  }
};

// Layer 1 changed, layer 2 selected, then undo and redo: each layer gets its own picture back.
TEST_F(SurvivorsTest, UndoAndRedoOfAnotherLayersStepRestoreThatLayer) {
  OpenGradient();
  AddFilledLayer(Form, 40, 30, RGB(220, 30, 30));
  AddFilledLayer(Form, 20, 36, RGB(20, 200, 40));
  ASSERT_EQ(G_Output->ImgLayerCount(), 2);
  SelectLayerRow(1);
  const auto before = Layers();
  ASSERT_TRUE(Run({QStringLiteral("Process"), QStringLiteral("Negative")}));
  const auto after = Layers();
  ASSERT_FALSE(PicturesEqual(*before[1], *after[1])) << "Negative did not change layer 1";

  SelectLayerRow(2);
  PressShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), Form);
  ExpectLayers(before, "undone with layer 2 current");
  PressShortcut(QKeySequence(QStringLiteral("Ctrl+Y")), Form);
  ExpectLayers(after, "redone with layer 2 current");
  SelectLayerRow(0);
  PressShortcut(QKeySequence(QStringLiteral("Ctrl+Z")), Form);
  ExpectLayers(before, "undone with the background current");
}

// A layer over the background in each blend mode chosen in the Layers palette, saved flattened:
// every pixel is the mode's formula of the two.
TEST_F(SurvivorsTest, EachBlendModeChosenInThePaletteComposesByItsFormula) {
  OpenGradient();
  AddFilledLayer(Form, 60, 40, RGB(200, 100, 30));
  ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  const TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(1);
  // Per channel: Base the background's value, Top the layer's.
  const struct {
    const char* Mode;
    std::function<int(int Base, int Top)> Formula;
  } modes[] = {
      {"Normal", [](int, int t) { return t; }},
      {"Average", [](int b, int t) { return (b + t) / 2; }},
      {"Difference", [](int b, int t) { return std::abs(t - b); }},
      {"Multiply", [](int b, int t) { return int(std::lround(b * t / 255.0)); }},
      {"Screen", [](int b, int t) { return 255 - (255 - b) * (255 - t) / 255; }},
      {"Dodge", [](int b, int t) { return t == 255 ? 255 : std::min(255, b * 256 / (255 - t)); }},
      {"Stamp", [](int b, int t) { return std::clamp(b + 2 * t - 256, 0, 255); }},
      {"Additive", [](int b, int t) { return std::min(255, b + t); }},
      {"Darker", [](int b, int t) { return std::min(b, t); }},
      {"Lighter", [](int b, int t) { return std::max(b, t); }},
  };
  QComboBox* combo = Form->FormLayers->ComboBox_ImgLayer_BlendMode;
  ASSERT_TRUE(combo->isVisible() && combo->isEnabled());
  for (const auto& m : modes) {
    SCOPED_TRACE(m.Mode);
    const int index = combo->findText(QLatin1String(m.Mode));
    ASSERT_GE(index, 0) << "the palette has no mode " << m.Mode;
    // Chosen as a user chooses it: the list opened, the item picked.
    combo->setCurrentIndex(index);
    Q_EMIT combo->activated(index);
    QApplication::processEvents();
    const QImage saved =
        SavePictureAs(Form, Temp.File(QStringLiteral("mode_%1.png").arg(index))).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(saved.size(), QSize(60, 40));
    int wrong = 0;
    for (int y = 0; y < 40 && wrong < 5; ++y)
      for (int x = 0; x < 60 && wrong < 5; ++x) {
        const bool covered = x >= layer.X && x < layer.X + 60 && y >= layer.Y && y < layer.Y + 40;
        const int base[3] = {4 * x, 6 * y, 90}, top[3] = {200, 100, 30};
        const QRgb p = saved.pixel(x, y);
        const int got[3] = {qRed(p), qGreen(p), qBlue(p)};
        for (int c = 0; c < 3; ++c) {
          const int want = covered ? m.Formula(base[c], top[c]) : base[c];
          if (got[c] != want && wrong++ < 5)
            ADD_FAILURE() << "at " << x << ", " << y << " channel " << c << ": " << got[c] << ", the formula " << want;
        }
      }
  }
}

// Appends the little-endian bytes of V.
void Put(QByteArray& B, uint32_t V, int Bytes) {
  for (int i = 0; i < Bytes; ++i) B.append(char((V >> (8 * i)) & 0xFF));
}

// A 4 x 4 run-length BMP (8 bits) whose second row from the bottom holds a run of 8: the run's
// pixels past the row's end are dropped, the row below keeps its own.
TEST_F(SurvivorsTest, ARunPastTheEndOfAMiddleRowLeavesTheRowBelowAsItIs) {
  QByteArray rle;
  for (const uint8_t pair : {uint8_t(1), uint8_t(2), uint8_t(1), uint8_t(1)}) {
    rle.append(char(pair == 2 ? 8 : 4));
    rle.append(char(pair));
    rle.append('\0');
    rle.append('\0');
  }
  rle[rle.size() - 1] = 1;  // the last end of line becomes the end of the picture
  const QRgb palette[3] = {qRgb(0, 0, 0), qRgb(10, 20, 30), qRgb(200, 100, 50)};
  QByteArray bmp("BM");
  const uint32_t offset = 14 + 40 + 3 * 4;
  Put(bmp, offset + uint32_t(rle.size()), 4);
  Put(bmp, 0, 4);
  Put(bmp, offset, 4);
  for (const uint32_t v : {40u, 4u, 4u}) Put(bmp, v, 4);
  Put(bmp, 1, 2);
  Put(bmp, 8, 2);
  Put(bmp, 1, 4);  // BI_RLE8
  Put(bmp, uint32_t(rle.size()), 4);
  for (const uint32_t v : {2835u, 2835u, 3u, 0u}) Put(bmp, v, 4);
  for (const QRgb c : palette) Put(bmp, uint32_t(qBlue(c) | (qGreen(c) << 8) | (qRed(c) << 16)), 4);
  bmp.append(rle);
  const QString file = Temp.File(QStringLiteral("runs.bmp"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bmp);
  f.close();

  OpenPicture(file);
  ASSERT_TRUE(Project_IsOpen());
  const TBitmap& picture = *G_Output->Background;
  ASSERT_EQ(picture.Width(), 4);
  ASSERT_EQ(picture.Height(), 4);
  TBitmap shown;
  shown.Assign(picture);
  shown.SetPixelFormat(pf24bit);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const QRgb want = palette[y == 2 ? 2 : 1];
      const uint8_t* p = shown.ScanLine(y) + 3 * x;
      EXPECT_EQ(qRgb(p[2], p[1], p[0]), want) << "at " << x << ", " << y;
    }
}

}  // namespace
