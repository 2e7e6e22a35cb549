#include "UserSteps.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolBar>

#include "UserPath.h"
#include "dialogs/FormAddText.h"
#include "dialogs/FormLayers.h"
#include "dialogs/FormNewLayer.h"
#include "dialogs/Form_Save.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "mainwindow/FormMain.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

QString WriteGradientPicture(const QString& FileName) {
  QImage image(60, 40, QImage::Format_RGB32);
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) image.setPixel(x, y, qRgb(4 * x, 6 * y, 90));
  EXPECT_TRUE(image.save(FileName));
  return FileName;
}

void AddFilledLayer(TFormMain_Kavro* Form, int W, int H, TColor Colour) {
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
  if (!ClickToolButton(Form->toolbar1, QStringLiteral("Text tool"))) return;
  const QPoint at = Form->Image1->rect().center();
  QTest::mousePress(Form->Image1, Qt::LeftButton, {}, at);
  QTest::mouseRelease(Form->Image1, Qt::LeftButton, {}, at);
  QApplication::processEvents();
}

void ClickLayerRow(TFormMain_Kavro* Form, int32_t Index) {
  QListWidget* list = Form->FormLayers->ListBox_LayersImg;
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
  QTest::keyClick(d->Edit_Name, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(d->Edit_Name, Qt::Key_Delete);
  QTest::keyClicks(d->Edit_Name, FileName);
  ClickButton(d->Button_Save);
  BackgroundSave_WaitAll();
  QApplication::processEvents();
  // The window stays open for more saves; the user closes it.
  if (Form->Form_Save && Form->Form_Save->isVisible()) ClickButton(Form->Form_Save->Button_Close);
  QApplication::processEvents();
  return QImage(FileName);
}
