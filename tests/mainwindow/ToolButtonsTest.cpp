// Choosing a canvas tool through its button on the started window: the canvas takes the tool's
// cursor and the Tools palette its page, and the buttons of the tools that need an image layer
// follow the current layer.
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <QtTest/QTest>

#include "UserPath.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormNewLayer.h"
#include "dialogs/FormTools.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

namespace {

// The same look: the same shape and, for a picture cursor, the same picture.
bool SameCursor(const QCursor& A, const QCursor& B) {
  if (A.shape() != B.shape()) return false;
  return A.shape() != Qt::BitmapCursor || A.pixmap().cacheKey() == B.pixmap().cacheKey();
}

class ToolButtonsTest : public UserPathTest {
 protected:
  void OpenFlatPicture() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(qRgb(90, 140, 200));
    const QString file = Temp.File(QStringLiteral("flat.png"));
    ASSERT_TRUE(image.save(file));
    OpenPicture(file);
    ASSERT_TRUE(Form->ProjectIsOpen());
  }
  QAction* Button(const char* Name) { return Form->Command(QLatin1String(Name)); }
  // Layer > Image Layer > New Blank Layer.. of W x H, filled with Colour or clear.
  void AddBlankLayer(int W, int H, bool Filled, TColor Colour = clBlack) {
    ScopedModalFormAnswerer answer([=](QDialog& d) {
      auto& f = static_cast<TFormNewLayer&>(d);
      f.PegtopIntEdit1->setValue(W);
      f.PegtopIntEdit2->setValue(H);
      f.cb_Filled->setChecked(Filled);
      if (Filled) f.SetShapeColor(Colour);
      f.BitBtn1->click();
      return int32_t(mrOk);
    });
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Layer"), QStringLiteral("Image Layer"), QStringLiteral("New Blank Layer..")}));
    QApplication::processEvents();
    ASSERT_GT(G_CurrentProject->CurrentImgLayerIndex, 0);
  }
  // A click of the left button on the picture point P.
  void ClickPicture(TPoint P) {
    const QPoint at(View_ImageToScreenX(P.X), View_ImageToScreenY(P.Y));
    QTest::mousePress(Form->Image1, Qt::LeftButton, {}, at);
    QTest::mouseRelease(Form->Image1, Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }
};

// Every tool whose cursor does not depend on where the pointer is or on a mode; the outline tools
// also offer "Filled" for the figures that have an inside, and the number of sides for the
// regular polygon only.
TEST_F(ToolButtonsTest, AToolChosenByItsButtonShowsItsCursorAndOptionsPage) {
  OpenFlatPicture();
  enum { NoOutline = -1, Open = 0, Fillable = 1 };
  struct Case {
    const char* Hint;
    QCursor Cursor;
    const char* Page;
    int Filled = NoOutline;
    bool Sides = false;
  };
  const QCursor cross(Qt::CrossCursor);
  const char* drawing = "Panel_TabGeometricDrawing";
  const Case cases[] = {
      {"No tool selected", QCursor(Qt::ArrowCursor), "Panel_TabInfo"},
      {"Move Selection tool", QCursor(Qt::PointingHandCursor), "Panel_TabInfo"},
      {"Geometric Selection", cross, drawing, Fillable},  // the rectangle, first time
      {"Lasso Selection tool", cross, drawing, Open},
      {"Polygon Lasso Selection tool", cross, drawing, Fillable},
      {"Create Selection from Color tool", Form->CustomCursor(32), "Panel_TabMagicWand"},
      {"Magic Wand Selection tool", Form->CustomCursor(13), "Panel_TabMagicWand"},
      {"Create Selection by painting tool", Form->CustomCursor(33), "Panel_TabPaintBrush"},
      {"Pick Color tool", Form->CustomCursor(10), "Panel_TabInfo"},
      {"Text tool", Form->CustomCursor(14), "Panel_TabInfo"},
      {"Pencil tool", cross, drawing, Open},
      {"Line tool", cross, drawing, Open},
      {"Arrow tool", cross, drawing, Open},
      {"Ellipse tool", cross, drawing, Fillable},
      {"Rectangle tool", cross, drawing, Fillable},
      {"Rounded Rectangle tool", cross, drawing, Fillable},
      {"Regular Polygon tool", cross, drawing, Fillable, true},
      {"Bezier Curve tool", cross, drawing, Open},
      {"Paint Bucket tool", Form->CustomCursor(8), "Panel_TabFillReplace"},
      {"Replace color tool", Form->CustomCursor(43), "Panel_TabFillReplace"},
      {"History Brush tool", Form->CustomCursor(44), "Panel_TabHistory"},
      {"Clone Brush tool", Form->CustomCursor(12), "Panel_TabClone"},
      {"Objects Stamp tool", Form->CustomCursor(45), "Panel_TabObjectStampTool"},
      {"Deformer tool", Form->CustomCursor(11), "Panel_TabDeform"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ClickToolButton(Form->toolbar1, QLatin1String(c.Hint)));
    QApplication::processEvents();
    EXPECT_TRUE(SameCursor(Form->Image1->cursor(), c.Cursor)) << c.Hint;
    TFormTools* tools = Form->FormTools;
    ASSERT_TRUE(tools);
    EXPECT_EQ(tools->CurrentPage()->objectName(), QLatin1String(c.Page)) << c.Hint;
    if (c.Filled == NoOutline) continue;
    EXPECT_EQ(tools->CheckBox_TabDrawing_Filled->isEnabled(), c.Filled == Fillable) << c.Hint;
    EXPECT_EQ(tools->UpDown_Sides->isVisible(), c.Sides) << c.Hint;
  }
}

TEST_F(ToolButtonsTest, TheEraserWaitsForALayerAboveTheBackgroundAndTheDeformerForOneWithoutEditableTransparency) {
  OpenFlatPicture();
  // Only the background: nothing to erase, while the deformer works on the background.
  EXPECT_FALSE(Button("speedbutton_EraseLayer")->isEnabled());
  EXPECT_TRUE(Button("speedbutton_Deform")->isEnabled());
  EXPECT_TRUE(Button("speedbutton_ObjectStamp")->isEnabled());

  AddBlankLayer(32, 24, false);  // a clear layer: its transparency stays editable
  EXPECT_FALSE(Button("speedbutton_Deform")->isEnabled());
  EXPECT_FALSE(Button("speedbutton_ObjectStamp")->isEnabled());
  ASSERT_TRUE(ClickToolButton(Form->toolbar1, QStringLiteral("Erase/Restore Layer tool")));
  EXPECT_EQ(G_CurrentToolId, ToolId::EraseLayer);
  EXPECT_TRUE(SameCursor(Form->Image1->cursor(), Form->CustomCursor(7)));
}

// The paint bucket fills the colour the user sees under the pointer, also on a layer whose
// transparency is editable: the layer is part of the picture it looks at, not hidden below it.
TEST_F(ToolButtonsTest, ThePaintBucketOnALayerWithEditableTransparencyFillsTheLayerAsShown) {
  // Blue left, yellow right; an opaque layer across the border between them.
  QImage image(80, 60, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) image.setPixel(x, y, x < 40 ? qRgb(0, 0, 255) : qRgb(255, 255, 0));
  const QString file = Temp.File(QStringLiteral("halves.png"));
  ASSERT_TRUE(image.save(file));
  OpenPicture(file);
  ASSERT_TRUE(Form->ProjectIsOpen());
  AddBlankLayer(40, 30, true, RGB(200, 30, 150));
  const int32_t index = G_CurrentProject->CurrentImgLayerIndex;
  const TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(index);
  ASSERT_LT(layer.X + 5, 40);
  ASSERT_GT(layer.X + layer.GetWidth() - 5, 40);
  // Its transparency unlocked in the Layers palette.
  ASSERT_TRUE(ClickButton(Form->FormLayers->Button_LockAlpha));
  ASSERT_TRUE(layer.AlphaEditable);

  ASSERT_TRUE(ClickToolButton(Form->toolbar1, QStringLiteral("Paint Bucket tool")));
  const int32_t row = layer.GetHeight() / 2;
  ClickPicture({layer.X + 5, layer.Y + row});

  TBitmap picture;
  Layers_LoadBitmap(false, index, picture);
  const TColor left = picture.PixelColor(5, row), right = picture.PixelColor(layer.GetWidth() - 5, row);
  EXPECT_NE(left, RGB(200, 30, 150)) << "the click filled nothing";
  EXPECT_EQ(right, left) << "the fill stopped where the picture below the layer changes";
}

}  // namespace
