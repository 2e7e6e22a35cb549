/*
 * Builds whole user steps, such as adding a layer, saving, zooming or choosing a tool, from the
 * menu, button and key helpers of UserPath. Steps that open a modal form or system dialog first
 * install a scoped answerer, which fills in the dialog while the triggering call is still running
 * and is removed when the step returns. Several steps finish by comparing program state, such as
 * the zoom, the current tool or the paint colour, with what was asked for. Canvas menu steps pair
 * a right press with a release, so the canvas does not stay in a pressed state.
 */
#include "UserSteps.h"

#include <QtGui/QAction>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>

#include <cmath>

#include "UserPath.h"
#include "dialogs/FormAddText.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormNewLayer.h"
#include "dialogs/Form_Save.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "mainwindow/CanvasImage.h"
#include "mainwindow/FormMain.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

QString WriteGradientPicture(const QString& FileName) {
  QImage image(60, 40, QImage::Format_RGB32);
  // The largest values are 4 * 59 = 236 and 6 * 39 = 234, so no channel overflows and each pixel's
  // colour tells its position: red 40 and green 60 mean x = 10, y = 10.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) image.setPixel(x, y, qRgb(4 * x, 6 * y, 90));
  EXPECT_TRUE(image.save(FileName));
  return FileName;
}

void AddFilledLayer(TFormMain_Kavro* Form, int W, int H, TColor Colour) {
  // Must exist before the menu command runs. The cast relies on the New Blank Layer form being the
  // one modal form this command opens.
  ScopedModalFormAnswerer answer([=](QDialog& d) {
    auto& f = static_cast<TFormNewLayer&>(d);
    f.PegtopIntEdit1->setValue(W);
    f.PegtopIntEdit2->setValue(H);
    f.cb_Filled->setChecked(true);
    f.SetShapeColor(Colour);
    f.BitBtn1->click();
    return int32_t(mrOk);
  });
  RunMenu(Form, {QStringLiteral("Layer"), QStringLiteral("Image Layer"), QStringLiteral("New Blank Layer..")});
}

void AddTextLayer(TFormMain_Kavro* Form, const QString& Text) {
  ScopedModalFormAnswerer answer([=](QDialog& d) {
    auto& f = static_cast<TFormAddText&>(d);
    f.Edit_Text->setText(Text);
    f.BitBtn4->click();
    return int32_t(mrOk);
  });
  // Without the text tool, the click below would act on the canvas with whatever tool is current.
  if (!ClickToolButton(Form->toolbar1, QStringLiteral("Text tool"))) return;
  const QPoint at = Form->Image1->rect().center();
  QTest::mousePress(Form->Image1, Qt::LeftButton, {}, at);
  QTest::mouseRelease(Form->Image1, Qt::LeftButton, {}, at);
  QApplication::processEvents();
}

void ClickLayerRow(TFormMain_Kavro* Form, int32_t Index) {
  QListWidget* list = Form->FormLayers->ListBox_LayersImg;
  // A layer's index need not be its row in the list, so the palette does the mapping; the range
  // check also catches an index it does not show.
  const int row = Form->FormLayers->RowOfImageLayer(Index);
  if (row < 0 || row >= list->count()) {
    ADD_FAILURE() << "the Layers palette shows no row of layer " << Index;
    return;
  }
  const QRect r = list->visualItemRect(list->item(row));
  // Right of the check box, on the name.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 40, r.center().y()));
  QApplication::processEvents();
}

QImage SavePictureAs(TFormMain_Kavro* Form, const QString& FileName) {
  if (!RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Save Picture As..")})) return {};
  TForm_Save* d = Form->Form_Save;
  if (!d) {
    ADD_FAILURE() << "no save window";
    return {};
  }
  d->Edit_Name->setFocus();
  // Select all and delete first, since typing would otherwise add to a name already in the box.
  QTest::keyClick(d->Edit_Name, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(d->Edit_Name, Qt::Key_Delete);
  QTest::keyClicks(d->Edit_Name, FileName);
  ClickButton(d->Button_Save);
  // The file may still be being written in the background; reading it back before this wait could
  // find it missing or incomplete.
  BackgroundSave_WaitAll();
  QApplication::processEvents();
  // The window stays open for more saves; the user closes it.
  if (Form->Form_Save && Form->Form_Save->isVisible()) ClickButton(Form->Form_Save->Button_Close);
  QApplication::processEvents();
  return QImage(FileName);
}

// Tries the largest preset first, so the fewest key presses are needed. For a zoom of 16 it looks
// for 1600%, then 800%, then 400%; if 400% is the first one listed, two presses of Ctrl + Plus
// follow.
void ZoomTo(TFormMain_Kavro* Form, float Zoom) {
  QComboBox* box = Form->ComboBox_Zoom;
  // The first item shows the zoom in use; the presets follow it.
  for (int doublings = 0; doublings < 8; ++doublings) {
    const double percent = double(Zoom) * 100 / double(1 << doublings);
    // Presets are compared as whole percentages, so a fractional step such as 12.5 cannot match
    // and is passed over.
    if (std::fabs(percent - std::round(percent)) > 1e-3) continue;
    const QString preset = QString::number(std::lround(percent)) + QLatin1Char('%');
    for (int i = 1; i < box->count(); ++i) {
      if (box->itemText(i) != preset) continue;
      // The box shows the zoom in use as its current item: a preset equal to it is no change.
      if (View_Zoom != float(percent / 100) && !ChooseItem(box, preset)) return;
      for (int k = 0; k < doublings; ++k) PressShortcut(QKeySequence(Qt::CTRL | Qt::Key_Plus), Form);
      QApplication::processEvents();
      // Checks the zoom reached, because a key press that had no effect would otherwise go
      // unnoticed.
      EXPECT_FLOAT_EQ(View_Zoom, Zoom) << "zoom set through the zoom box and Ctrl + Plus";
      return;
    }
  }
  ADD_FAILURE() << "no preset of the zoom box leads to " << Zoom;
}

void ChooseTool(TFormMain_Kavro* Form, ToolId Tool) {
  const TToolTraits& traits = Tool_Traits(Tool);
  auto* buttons = Form->toolbar1->findChild<QWidget*>(QStringLiteral("Panel_ToolButtons"));
  if (!buttons) {
    ADD_FAILURE() << "the Tools bar has no buttons";
    return;
  }
  const auto caption = [](const QAction* a) { return a->text().remove(QLatin1Char('&')); };
  // A MenuItem of zero or more is the tool's position in the geometric selection menu; a negative
  // one means the tool is looked for among the buttons.
  if (traits.MenuItem >= 0) {
    auto* shapes = buttons->findChild<QToolButton*>(QStringLiteral("SpeedButton_GeomSelections"));
    QMenu* menu = shapes ? shapes->menu() : nullptr;
    if (!menu || traits.MenuItem >= menu->actions().size()) {
      ADD_FAILURE() << "the geometric selection button has no item " << int(traits.MenuItem);
      return;
    }
    RunPopup(menu, {caption(menu->actions()[traits.MenuItem])});
  } else {
    for (QToolButton* b : buttons->findChildren<QToolButton*>())
      if (b->defaultAction() && b->defaultAction()->property("ToolId").toInt() == ToolId_ToByte(Tool)) ClickButton(b);
  }
  QApplication::processEvents();
  // Judged by the tool now in use, not by the clicks: if no button matched, nothing was clicked
  // and this test finds that out. Only layer tools go on to the canvas menu.
  if (G_CurrentToolId == Tool) return;
  if (!traits.Layer) {
    ADD_FAILURE() << "the Tools bar did not choose tool " << int(ToolId_ToByte(Tool));
    return;
  }
  // The rotate and transform tools keep the move button: the canvas's menu switches among them.
  const QString name = Tool == ToolId::RotateLayer      ? QStringLiteral("menuPopupRight_LayerTool_Rotate")
                       : Tool == ToolId::TransformLayer ? QStringLiteral("menuPopupRight_LayerTool_Transform")
                                                        : QStringLiteral("menuPopupRight_LayerTool_Resize");
  // If the command does not exist no menu is opened, and the comparison below reports the failure.
  if (QAction* item = Form->Command(name)) RunCanvasMenu(Form, {QStringLiteral("Layer Tool"), caption(item)});
  EXPECT_EQ(G_CurrentToolId, Tool) << "the canvas menu's layer tool";
}

namespace {

void RightButtonOnCanvas(TFormMain_Kavro* Form, QEvent::Type Type, std::optional<QPoint> At) {
  QWidget* canvas = Form->Image1;
  const QPoint at = At.value_or(canvas->rect().center());
  // The last button argument is the state after the event: the right button is held after a press
  // and no longer after a release.
  QMouseEvent e(Type, QPointF(at), QPointF(canvas->mapToGlobal(at)), Qt::RightButton,
                Type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(canvas, &e);
}

}  // namespace

// The press is not followed by a release here, so each call needs a CloseCanvasMenu, also when
// null is returned.
QMenu* OpenCanvasMenu(TFormMain_Kavro* Form, std::optional<QPoint> At) {
  RightButtonOnCanvas(Form, QEvent::MouseButtonPress, At);
  QApplication::processEvents();
  QMenu* menu = Form->PopupMenu_RightClick;
  if (!menu || !menu->isVisible()) {
    ADD_FAILURE() << "no menu opens on the canvas";
    return nullptr;
  }
  return menu;
}

void CloseCanvasMenu(TFormMain_Kavro* Form, std::optional<QPoint> At) {
  if (Form->PopupMenu_RightClick) Form->PopupMenu_RightClick->hide();
  RightButtonOnCanvas(Form, QEvent::MouseButtonRelease, At);
  QApplication::processEvents();
}

bool RunCanvasMenu(TFormMain_Kavro* Form, const QStringList& Path, std::optional<QPoint> At) {
  QMenu* menu = OpenCanvasMenu(Form, At);
  const bool ran = menu && RunPopup(menu, Path);
  // Runs even when no menu opened or the item failed, so that the press always gets its release.
  CloseCanvasMenu(Form, At);
  return ran;
}

void ClickProjectTab(TFormMain_Kavro* Form, int Index) {
  QTabBar* bar = Form->TabPageControl->tabBar();
  if (!bar->isVisible() || Index < 0 || Index >= bar->count()) {
    ADD_FAILURE() << "no tab " << Index << " shows";
    return;
  }
  QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(Index).center());
  QApplication::processEvents();
}

void ChooseWorkColour(TFormMain_Kavro* Form, TColor Colour) {
  // The colour travels as a decimal number in the answer's text. Requests of another kind get a
  // default answer.
  ScopedDialogAnswerer answer([Colour](const TDialogRequest& r) {
    TDialogAnswer a;
    if (r.Kind == dkChooseColor) {
      a.Result = mrOk;
      a.Value = QString::number(Colour);
    }
    return a;
  });
  QWidget* swatch = Form->Shape_Color;
  const QPoint at = swatch->rect().center();
  // A synthetic context-menu event at the swatch's centre, sent directly, so its handler has
  // finished before the popup is used.
  QContextMenuEvent e(QContextMenuEvent::Mouse, at, swatch->mapToGlobal(at));
  QApplication::sendEvent(swatch, &e);
  ASSERT_TRUE(RunPopup(Form->PopupMenu3, {QStringLiteral("Color"), QStringLiteral("Edit..")}));
  // Triggering an action from code does not close its popup, so it is hidden by hand.
  Form->PopupMenu3->hide();
  ASSERT_EQ(G_PaintColor, Colour);
}
