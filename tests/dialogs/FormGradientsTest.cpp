/*
 * Drives the gradient palette through its buttons, key bars and menus and checks the gradient
 * behind it. Each test owns a TKavroGradient and gives the palette a pointer to it, so the
 * gradient is declared first and outlives the palette, and edits are read straight from it. Query
 * and settings dialogs are answered by a ScopedModalFormAnswerer in the test, file and message
 * dialogs by the fixture. The files for the last gradient and preset list lie in a temporary
 * folder, so presets can pass from one palette to the next within a test.
 */
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

#include "KG_Comps/FSpin.h"
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"
#include "dialogs/FormGradientSettings.h"
#include "dialogs/FormGradients.h"
#include "dialogs/InputQueryForms.h"
#include "platform/imaging/ImageEnVect.h"
#include "base/Globals.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "support/TempFolder.h"
#include "support/WidgetInput.h"

namespace {

// Answers file dialogs with File and records the messages shown.
class GradientsPaletteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    G_LastGradientFile = Temp.File(QStringLiteral("LastGradient.gdt"));
    G_LastGradientListFile = Temp.File(QStringLiteral("LastGradientList.gdl"));
    SetDialogAnswerer([this](const TDialogRequest& r) {
      TDialogAnswer a;
      if (r.Kind == dkOpenFile || r.Kind == dkSaveFile) {
        // An empty File stands for a user who cancels. Tests set File before the click, because it
        // is read only when the dialog is asked for.
        a.Result = File.isEmpty() ? mrCancel : mrOk;
        a.FileNames = {File};
      } else if (r.Kind == dkMessageDlg) {
        Messages << r.Text;
        a.Result = mrYes;
      }
      return a;
    });
  }
  // The answerer refers to this fixture, and the two paths point into its temporary folder, so
  // none of them may outlast the test.
  void TearDown() override {
    SetDialogAnswerer({});
    G_LastGradientFile.clear();
    G_LastGradientListFile.clear();
  }
  static TColor Key(const TKavroGradient& g, int i) { return g.Color().Keys().Keys(i)->Color(); }
  TempFolder Temp;
  QString File;
  QStringList Messages;
};

}  // namespace

TEST_F(GradientsPaletteTest, DraggingAColourKeyAndLockingOpacityKeysEditTheProgramGradient) {
  const TColor ends[] = {TColor(0x0000FF), TColor(0xFF0000)};
  // The number after the array is the index of its last colour, not the count: 1 for two colours,
  // 2 for three.
  TKavroGradient g(ends, 1);
  TFormGradients palette(&g);
  palette.resize(320, 200);
  palette.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette));
  TGradientKeyBar* bar = palette.GradientBar1;
  // The keys are taken hold of near the bottom edge of the bar, so the presses go 3 pixels above
  // it.
  const int y = bar->height() - 3;
  // Drag the right colour key to the middle.
  QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(bar->KeyX(999), y));
  // Built by hand so that the move carries the left button as held, which is what tells a drag
  // from a pointer merely passing over.
  QMouseEvent move(QEvent::MouseMove, QPointF(bar->KeyX(500), y), bar->mapToGlobal(QPointF(bar->KeyX(500), y)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(bar, &move);
  QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(bar->KeyX(500), y));
  ASSERT_EQ(g.Color().Keys().Count(), 2);
  // The position is worked out from a whole pixel, so it can miss 500 by a little.
  EXPECT_NEAR(g.Color().Keys().Key(1)->Position(), 500, 3);
  // Past the key the table holds its colour (blue, stored 0x00BBGGRR).
  EXPECT_EQ(g.Table[255].Blue, 255);
  EXPECT_EQ(g.Table[255].Red, 0);

  // Locked: two new opacity keys bring the colour keys to four at the same places.
  QTest::mouseClick(palette.SpeedButton_LockGradients, Qt::LeftButton);
  EXPECT_TRUE(g.Locked());
  TGradientKeyBar* ob = palette.GradientOpacityBar1;
  // A click on a free place of the bar adds a key there. With the two keys already at the ends,
  // the clicks at 300 and 700 make four.
  QTest::mouseClick(ob, Qt::LeftButton, {}, QPoint(ob->KeyX(300), ob->height() - 3));
  QTest::mouseClick(ob, Qt::LeftButton, {}, QPoint(ob->KeyX(700), ob->height() - 3));
  ASSERT_EQ(g.Opacity().Keys().Count(), 4);
  ASSERT_EQ(g.Color().Keys().Count(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(g.Color().Keys().Key(i)->Position(), g.Opacity().Keys().Key(i)->Position()) << i;
  GrabToPng(&palette, QStringLiteral("gradients-palette"));
  // The colour bar shows the keys the lock made.
  EXPECT_EQ(palette.GradientBar1->Gradient().Color().Keys().Count(), 4);
}

TEST_F(GradientsPaletteTest, KeyResetsAndFlipFollowTheQueries) {
  const TColor three[] = {TColor(0x0000FF), TColor(0x00FF00), TColor(0xFF0000)};
  TKavroGradient g(three, 2);
  TFormGradients palette(&g);
  {
    // The answerer lives only as long as the braces, so each click meets the answer meant for it.
    ScopedModalFormAnswerer answer([](QDialog& d) {
      qobject_cast<TFormInputQuery_Edit1*>(&d)->SpinEdit1->setText(QStringLiteral("5"));
      // 1 confirms the query; 2, used further down, cancels it.
      return 1;
    });
    QTest::mouseClick(palette.btn_RevertColors, Qt::LeftButton);
  }
  ASSERT_EQ(g.Color().Keys().Count(), 5);
  // Raising the count from three to five keeps the old colours in their order and fills the added
  // keys with black. The keys are then spread over the whole range, from 0 to 999.
  const TColor want[] = {three[0], three[1], three[2], TColor(0), TColor(0)};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Key(g, i), want[i]) << i;
  EXPECT_EQ(g.Color().Keys().Key(0)->Position(), 0);
  EXPECT_EQ(g.Color().Keys().Key(4)->Position(), 999);
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      auto* f = qobject_cast<TFormInputQuery_Edit2*>(&d);
      f->SpinEdit1->setText(QStringLiteral("4"));
      f->SpinEdit2->setText(QStringLiteral("100"));
      return 1;
    });
    QTest::mouseClick(palette.btn_ResetOpacity, Qt::LeftButton);
  }
  ASSERT_EQ(g.Opacity().Keys().Count(), 4);
  // The query asks for transparency while the key stores opacity: 255 - 100 = 155.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(g.Opacity().Keys().Keys(i)->Opacity(), 155) << i;
  // A cancelled query changes nothing.
  {
    ScopedModalFormAnswerer answer([](QDialog&) { return 2; });
    QTest::mouseClick(palette.btn_RevertColors, Qt::LeftButton);
  }
  EXPECT_EQ(g.Color().Keys().Count(), 5);
  QTest::mouseClick(palette.btn_FlipGradient, Qt::LeftButton);
  // Flipped, the black last key comes first and the red first key comes last.
  EXPECT_EQ(Key(g, 0), TColor(0));
  EXPECT_EQ(Key(g, 4), three[0]);
}

TEST_F(GradientsPaletteTest, PresetListsOpenSaveAndRefuseDamagedFiles) {
  const TColor ends[] = {TColor(0x00FF00), TColor(0xFFFFFF)};
  TKavroGradient g(ends, 1);
  TFormGradients palette(&g);
  palette.resize(320, 200);
  palette.show();
  EXPECT_FALSE(palette.ToolButton_DeletePreset->isEnabled());
  // Add the gradient as a preset, named through the text query.
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      // Every line edit in the dialog gets the name, so the test does not depend on which one the
      // query uses.
      for (QLineEdit* e : d.findChildren<QLineEdit*>()) e->setText(QStringLiteral("Greens"));
      return 1;
    });
    QTest::mouseClick(palette.button_AddToList, Qt::LeftButton);
  }
  ASSERT_EQ(palette.GradientList1.Count(), 1);
  EXPECT_EQ(palette.GradientList1.Items(0)->Name(), QStringLiteral("Greens"));
  EXPECT_TRUE(palette.ToolButton_DeletePreset->isEnabled());

  File = Temp.File(QStringLiteral("mine.gdl"));
  QTest::mouseClick(palette.Button_SaveGradientList, Qt::LeftButton);
  ASSERT_TRUE(QFile::exists(File));

  // Damaged lists: a clear message and the presets as they were.
  for (const QByteArray& bytes : {QByteArray("XG"), QByteArray("JUNKJUNKJUNK"),
                                  QByteArray("XGRC\xff\xff\xff\x7f" "COLD\x20\0\0\0\xff", 17)}) {
    File = Temp.File(QStringLiteral("bad.gdl"));
    QFile f(File);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The third sample is given with its length of 17 bytes, because it contains zero bytes at
    // which a plain C string would end.
    f.write(bytes);
    f.close();
    // Cleared for each file, so that exactly one message belongs to it.
    Messages.clear();
    QTest::mouseClick(palette.button_LoadGradientList, Qt::LeftButton);
    ASSERT_EQ(Messages.size(), 1) << bytes.toHex().constData();
    EXPECT_EQ(Messages[0], QStringLiteral("The color gradient file is not valid."));
    ASSERT_EQ(palette.GradientList1.Count(), 1);
    EXPECT_EQ(palette.GradientList1.Items(0)->Name(), QStringLiteral("Greens"));
  }

  // A single gradient opened as a list: one preset named after the file.
  const TColor other[] = {TColor(0x000080), TColor(0x800000)};
  TKavroGradient single(other, 1);
  File = Temp.File(QStringLiteral("Sunset.gdt"));
  single.SaveToFile(File);
  QTest::mouseClick(palette.button_LoadGradientList, Qt::LeftButton);
  // Opening replaces the list and does not add to it: the preset "Greens" is gone.
  ASSERT_EQ(palette.GradientList1.Count(), 1);
  EXPECT_EQ(palette.GradientList1.Items(0)->Name(), QStringLiteral("Sunset"));

  // Back to the saved list; choosing its preset makes it the program gradient.
  File = Temp.File(QStringLiteral("mine.gdl"));
  QTest::mouseClick(palette.button_LoadGradientList, Qt::LeftButton);
  ASSERT_EQ(palette.GradientList1.Count(), 1);
  // Moves the first key away from green, so that the check after choosing the preset can pass only
  // if the preset was really applied.
  g.Color().Keys().Keys(0)->SetColor(TColor(0x123456));
  palette.button_Preset->setChecked(true);
  // setChecked() does not emit clicked(), so the handler is called directly.
  palette.button_PresetClick();
  ASSERT_TRUE(palette.PresetListBox && palette.PresetListBox->isVisible());
  QListWidgetItem* item = palette.PresetListBox->item(0);
  // An item view takes mouse input through its viewport, and visualItemRect() is given in the
  // viewport's coordinates.
  QTest::mouseClick(palette.PresetListBox->viewport(), Qt::LeftButton, {},
                    palette.PresetListBox->visualItemRect(item).center());
  EXPECT_EQ(Key(g, 0), TColor(0x00FF00));
  // The colour table must have been worked out anew as well, not only the keys.
  EXPECT_EQ(g.Table[0].Green, 255);
  EXPECT_FALSE(palette.PresetListBox->isVisible());

  // Closing keeps the presets for the next palette.
  palette.hide();
  // The first palette is only hidden and not yet destroyed, so the presets must have been stored
  // by now for this one to find them.
  TFormGradients next(&g);
  ASSERT_EQ(next.GradientList1.Count(), 1);
  EXPECT_EQ(next.GradientList1.Items(0)->Name(), QStringLiteral("Greens"));
}

TEST_F(GradientsPaletteTest, ThePointMenuPlacesTheLineAndTheGradientPoints) {
  TKavroGradient g;
  TFormGradients palette(&g);
  // The expected points below rest on this size: the middle is at 40, 25, and the far ends lie 2
  // pixels inside, at 78 and 48.
  ASSERT_EQ(palette.Image_GradientPreview->Width(), 80);
  ASSERT_EQ(palette.Image_GradientPreview->Height(), 50);
  // The order of the cases matters, because the two centre entries move one point and leave the
  // other. Center First Point keeps the end 40, 48 set by Vertical; Horizontal is then run again
  // so that Center Second Point starts from 0, 25.
  struct Case {
    int action;
    TPoint start, end;
  } cases[] = {{3, {0, 25}, {78, 25}},    // Horizontal
               {4, {40, 0}, {40, 48}},    // Vertical
               {0, {40, 25}, {40, 48}},   // Center First Point
               {3, {0, 25}, {78, 25}},
               {1, {0, 25}, {40, 25}}};   // Center Second Point
  for (const Case& c : cases) {
    palette.PopupMenu3->actions().at(c.action)->trigger();
    EXPECT_EQ(g.StartPoint(), c.start) << c.action;
    EXPECT_EQ(g.EndPoint(), c.end) << c.action;
    // The view's own points 0 and 1 are the start and the end and have to follow the gradient.
    EXPECT_EQ(palette.Image_GradientPreview->ObjPoint(0, 0), c.start);
    EXPECT_EQ(palette.Image_GradientPreview->ObjPoint(0, 1), c.end);
  }
  // Taking hold of a point turns the view's hint off; a press beside the points keeps it.
  QWidget* view = palette.Image_GradientPreview->Widget();
  // This spot is well away from both points, which the last case left at 0, 25 and 40, 25; the
  // second press hits the end point exactly.
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(20, 5));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(20, 5));
  EXPECT_FALSE(view->toolTip().isEmpty());
  QTest::mousePress(view, Qt::LeftButton, {}, QPoint(40, 25));
  QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(40, 25));
  EXPECT_TRUE(view->toolTip().isEmpty());
}

TEST_F(GradientsPaletteTest, TheSettingsDialogChangesTheProgramGradientOnlyWhenConfirmed) {
  const TColor ends[] = {TColor(0x0000FF), TColor(0xFF0000)};
  TKavroGradient g(ends, 1);
  TFormGradients palette(&g);
  // The row is looked up by its caption, so the test does not depend on the order of the rows.
  const int repetitions = int(TGradientSettingsDialog::RowCaptions().indexOf("Repetitions"));
  ASSERT_GE(repetitions, 0);
  // Cancel runs first, while the gradient still has its frequency of 1 and RGB mode; confirming
  // then changes them to 4 and HSB.
  for (bool confirm : {false, true}) {
    ScopedModalFormAnswerer answer([&](QDialog& d) {
      auto& dialog = static_cast<TGradientSettingsDialog&>(d);
      // The dialog must open with the gradient's present value, so after a cancel it starts from 1
      // again and not from the 4 typed before.
      EXPECT_EQ(dialog.Edits[size_t(repetitions)]->value(), g.Color().Frequency());
      dialog.Edits[size_t(repetitions)]->setValue(4);
      dialog.ComboBox_Mode->setCurrentIndex(1);
      QTest::mouseClick(confirm ? dialog.Button_OK : dialog.Button_Cancel, Qt::LeftButton);
      return d.result();
    });
    QTest::mouseClick(palette.button_GradientType, Qt::LeftButton);
    EXPECT_EQ(g.Color().Frequency(), confirm ? 4 : 1);
    EXPECT_EQ(g.Color().Mode(), confirm ? pgmHSB : pgmRGB);
  }
  // The colour keys came through the dialog unchanged.
  EXPECT_EQ(Key(g, 0), TColor(0x0000FF));
  EXPECT_EQ(Key(g, 1), TColor(0xFF0000));
}
