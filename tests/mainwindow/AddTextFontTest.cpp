// The text tool from the started window: the text layer keeps the font the Add Text window shows,
// as it first opens and after another font is chosen.
#include <QtGui/QFontDatabase>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFontComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolBar>

#include "UserPath.h"
#include "dialogs/FormAddText.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

TEST_F(UserPathTest, ATextLayerKeepsTheFontTheAddTextWindowShows) {
  QImage image(400, 300, QImage::Format_RGB32);
  image.fill(Qt::white);
  const QString file = Temp.File(QStringLiteral("page.png"));
  ASSERT_TRUE(image.save(file));
  OpenPicture(file);
  ASSERT_TRUE(Form->ProjectIsOpen());
  ASSERT_TRUE(ClickToolButton(Form->toolbar1, QStringLiteral("Text tool")));
  // The window as it opens, and then with the last family of its list chosen.
  for (bool choose : {false, true}) {
    SCOPED_TRACE(choose ? "a font chosen" : "the font shown first");
    QString shown;
    ScopedModalFormAnswerer answer([&](QDialog& d) {
      auto& f = static_cast<TFormAddText&>(d);
      if (choose) f.sFontComboBox1->setCurrentIndex(f.sFontComboBox1->count() - 1);
      shown = f.sFontComboBox1->currentText();
      f.Edit_Text->setText(QStringLiteral("Hello"));
      f.BitBtn4->click();
      return int32_t(mrOk);
    });
    const QPoint at(View_ImageToScreenX(choose ? 250 : 50), View_ImageToScreenY(choose ? 200 : 50));
    QTest::mousePress(Form->Image1, Qt::LeftButton, {}, at);
    QTest::mouseRelease(Form->Image1, Qt::LeftButton, {}, at);
    QApplication::processEvents();
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_GT(G_Output->TxtLayerCount(), 0);
    EXPECT_EQ(G_Output->TxtLayer(G_Output->TxtLayerCount())->FontName, shown);
  }
}
