// What the user set up is there again after File > Exit and a new start: the current gradient and
// the gradient presets, also when the Gradients palette was still shown at the end.
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

#include "UserPath.h"
#include "base/Globals.h"
#include "dialogs/FormGradientSettings.h"
#include "dialogs/FormGradients.h"
#include "dialogs/InputQueryForms.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/Startup.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

namespace {

class KeptAcrossStartsTest : public UserPathTest {
 protected:
  void OpenAPicture() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(qRgb(90, 120, 150));
    const QString file = Temp.File(QStringLiteral("a.png"));
    ASSERT_TRUE(image.save(file));
    OpenPicture(file);
  }

  // The Gradients palette shown and rolled down, as a user opens it from the View menu.
  TFormGradients* GradientsPalette() {
    if (!Form->FormGradients || !Form->FormGradients->isVisible())
      RunMenu(Form, {QStringLiteral("View"), QStringLiteral("Gradients")});
    auto* p = qobject_cast<TFormGradients*>(Form->FormGradients);
    if (!p || !p->isVisible()) {
      ADD_FAILURE() << "the Gradients palette does not show";
      return nullptr;
    }
    if (!p->RolledDown) ClickButton(p->findChild<QToolButton*>(QStringLiteral("SpeedButton_roll")));
    QApplication::processEvents();
    return p;
  }

  // The palette's Gradient Settings.. dialog: its value of the colours' repetitions, set to
  // Set when that is above 0 (confirmed with OK; else cancelled).
  int Repetitions(TFormGradients* Palette, int Set) {
    int shown = -1;
    ScopedModalFormAnswerer answer([&](QDialog& d) {
      auto* settings = qobject_cast<TGradientSettingsDialog*>(&d);
      if (!settings) return int32_t(QDialog::Rejected);
      shown = settings->Edits[0]->value();
      if (Set <= 0) return int32_t(QDialog::Rejected);
      settings->Edits[0]->setValue(Set);
      settings->Button_OK->click();
      return int32_t(QDialog::Accepted);
    });
    ClickButton(Palette->button_GradientType);
    return shown;
  }

  void ExitAndStartAgain() {
    ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Exit")}));
    QApplication::processEvents();
    Kavro_Finish(Form);
    Form = Kavro_Start({});
    ASSERT_TRUE(Form);
    QApplication::processEvents();
  }
};

TEST_F(KeptAcrossStartsTest, TheGradientAndItsPresetsAreKeptWhenTheProgramEndsWithThePaletteShown) {
  OpenAPicture();
  TFormGradients* palette = GradientsPalette();
  ASSERT_TRUE(palette);
  ASSERT_EQ(Repetitions(palette, 3), 1) << "a new user's gradient";
  EXPECT_EQ(Repetitions(palette, 0), 3);
  // The current gradient becomes a new preset.
  const int presets = palette->GradientList1.Count();
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      if (auto* q = qobject_cast<TFormInputQuery_EditText*>(&d)) q->Edit_Text->setText(QStringLiteral("Three times"));
      return int32_t(mrOk);
    });
    ASSERT_TRUE(ClickButton(palette->button_AddToList));
  }
  ASSERT_EQ(palette->GradientList1.Count(), presets + 1);
  // The end comes while the palette shows: no hide tells it.
  ASSERT_TRUE(palette->isVisible());
  // Nothing to save: the picture was not changed; answered no, should the program ask.
  SetDialogAnswerer([](const TDialogRequest&) { return TDialogAnswer{mrNo, {}, {}, 0}; });
  ExitAndStartAgain();
  SetDialogAnswerer({});
  EXPECT_TRUE(QFileInfo::exists(G_LastGradientFile));
  EXPECT_TRUE(QFileInfo::exists(G_LastGradientListFile));

  OpenAPicture();
  palette = GradientsPalette();
  ASSERT_TRUE(palette);
  EXPECT_EQ(Repetitions(palette, 0), 3);
  ASSERT_EQ(palette->GradientList1.Count(), presets + 1);
  EXPECT_EQ(palette->GradientList1.Items(0)->Name(), QStringLiteral("Three times"));
}

}  // namespace
