/*
 * Runs the small query dialogs through their calling functions and checks what comes back. A test
 * fills option records, installs an answerer that receives the open form in place of a user, lets
 * it read and change controls, and then compares the records. The answerer returns 1 to accept and
 * 2 to cancel; on acceptance numbers are written back within their limits, and on cancel the
 * records stay as they were, except for the folder query's start folder. The inner blocks end one
 * answerer before the next is installed.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QPushButton>

#include "KG_Comps/FSpin.h"
#include "KG_Comps/FontListBox.h"
#include "KG_Comps/Slider.h"
#include "dialogs/InputQueries.h"
#include "dialogs/FormChooseFolder.h"
#include "dialogs/FormInputQuery_Font.h"
#include "dialogs/Form_IQ_PickGrayscaleColor.h"
#include "dialogs/InputQueryForms.h"
#include "platform/win/ModalForms.h"
#include "support/TempFolder.h"
#include "support/WidgetInput.h"

namespace {
TInputQueryOptions Options(double min, double max, double value, const QString& caption = {},
                           const QString& prompt = {}) {
  TInputQueryOptions o;
  o.MinValue = min;
  o.MaxValue = max;
  o.Value = value;
  o.Caption = caption;
  o.Prompt = prompt;
  return o;
}

// Names the class of the form that did open when it is not the expected one.
template <class Form>
Form& As(QDialog& d) {
  auto* f = qobject_cast<Form*>(&d);
  EXPECT_NE(f, nullptr) << d.metaObject()->className();
  return *f;
}
}  // namespace

TEST(InputQueries, PlacementKeepsTheWindowInsideTheUsableArea) {
  // With no maximized main window the area is that of the primary screen, less 60 in height.
  const TSize usable = InputQuery_UsableArea();
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  EXPECT_EQ(usable.cx, screen.width());
  EXPECT_EQ(usable.cy, screen.height() - 60);
  // Mode 0 takes the coordinate as the near edge, 1 as the centre and 2 as the far edge: for 500
  // and a size of 200, mode 1 gives 400 and mode 2 gives 300. The result is then held between 0
  // and usable less size, so 790 becomes 600 and -50 becomes 0. An unlisted mode such as 7 is held
  // in the same way.
  const struct { int Coord, Size, Usable, Mode, Expected; } cases[] = {
      {100, 200, 800, 0, 100}, {100, 200, 800, 1, 0},   {500, 200, 800, 1, 400}, {500, 200, 800, 2, 300},
      {790, 200, 800, 0, 600}, {-50, 200, 800, 0, 0},   {700, 200, 800, 7, 600}};
  for (const auto& c : cases)
    EXPECT_EQ(InputQuery_PlaceCoordinate(c.Coord, c.Size, c.Usable, Byte(c.Mode)), c.Expected) << c.Coord << " " << c.Mode;

  // A maximized main window gives its own size, less 10 in height.
  QMainWindow main;
  main.resize(640, 400);
  main.showMaximized();
  // Whether the window ends up maximized depends on the platform, so the check applies only if it
  // did.
  if (main.isMaximized()) {
    EXPECT_EQ(InputQuery_UsableArea().cx, main.width());
    EXPECT_EQ(InputQuery_UsableArea().cy, main.height() - 10);
  }
}

TEST(InputQueries, OneValueIsClampedAndCancelLeavesIt) {
  TInputQueryOptions o = Options(10, 50, 20, QStringLiteral("Size"));
  QPoint placedAt;
  {
    ScopedModalFormAnswerer answer([&](QDialog& d) {
      auto& f = As<TFormInputQuery_Edit1>(d);
      EXPECT_EQ(f.windowTitle(), QStringLiteral("Size"));
      EXPECT_EQ(f.Label1->text(), QStringLiteral("Value:"));  // no prompt: the designed label
      EXPECT_EQ(f.SpinEdit1->text(), QStringLiteral("20"));
      placedAt = f.pos();
      f.SpinEdit1->setText(QStringLiteral("70"));
      return 1;
    });
    EXPECT_TRUE(InputQuery_Value(o, TPoint{30, 40}, 0));
  }
  EXPECT_EQ(o.Value, 50);
  EXPECT_EQ(placedAt, QPoint(30, 40));
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      // Text that is no number comes back as the minimum, 10.
      As<TFormInputQuery_Edit1>(d).SpinEdit1->setText(QStringLiteral("lots"));
      return 1;
    });
    EXPECT_TRUE(InputQuery_Value(o));
  }
  EXPECT_EQ(o.Value, 10);
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      // A valid 30, but with 2 as the answer, so the 10 from before must remain.
      As<TFormInputQuery_Edit1>(d).SpinEdit1->setText(QStringLiteral("30"));
      return 2;
    });
    EXPECT_FALSE(InputQuery_Value(o));
  }
  EXPECT_EQ(o.Value, 10);
  EXPECT_EQ(ModalFormLog(), QStringList{QStringLiteral("TFormInputQuery_Edit1")});
}

TEST(InputQueries, TwoThreeAndFourValues) {
  TInputQueryOptions w = Options(0.01, 1000, 12, QStringLiteral("Enter Print size:"), QStringLiteral("Width"));
  TInputQueryOptions h = Options(0.01, 1000, 8, QStringLiteral("Height"), QStringLiteral("Height"));
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      auto& f = As<TFormInputQuery_Edit2>(d);
      EXPECT_EQ(f.windowTitle(), QStringLiteral("Enter Print size: Height"));
      EXPECT_EQ(f.Label2->text(), QStringLiteral("Height"));
      // Linked: each value follows the other through the ratio, rounded to two decimals.
      f.SpinEdit1->SetValue(10);
      EXPECT_EQ(f.SpinEdit2->text(), QStringLiteral("15"));
      // With the ratio 1.5 the first step gave 10 * 1.5 = 15; this one goes the other way, 10 /
      // 1.5 = 6.667, shown as 6.67. That rounded number is also what the caller gets.
      f.SpinEdit2->SetValue(10);
      EXPECT_EQ(f.SpinEdit1->text(), QStringLiteral("6.67"));
      return 1;
    });
    EXPECT_TRUE(InputQuery_TwoValues(w, h, true, 1.5, UnsetPoint, 0));
  }
  EXPECT_DOUBLE_EQ(w.Value, 6.67);
  EXPECT_EQ(h.Value, 10);
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      auto& f = As<TFormInputQuery_Edit2>(d);
      // The records keep the last answers, so the second field starts at 10 and, unlinked, stays
      // there.
      f.SpinEdit1->SetValue(3);
      EXPECT_EQ(f.SpinEdit2->text(), QStringLiteral("10"));  // not linked
      return 1;
    });
    EXPECT_TRUE(InputQuery_TwoValues(w, h, false, 1.5));
  }

  // The title is made of the first two captions only; the third is there to show that it is left
  // out.
  TInputQueryOptions a = Options(1, 100, 1, QStringLiteral("Frames"), QStringLiteral("From")),
                     b = Options(1, 100, 9, QStringLiteral("range"), QStringLiteral("To")),
                     c = Options(1, 10, 2, QStringLiteral("unused"), QStringLiteral("Step"));
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      auto& f = As<TFormInputQuery_Edit3>(d);
      EXPECT_EQ(f.windowTitle(), QStringLiteral("Frames range"));
      f.SpinEdit3->SetValue(4);
      return 1;
    });
    EXPECT_TRUE(InputQuery_ThreeValues(a, b, c));
  }
  EXPECT_EQ(c.Value, 4);

  TInputQueryOptions l = Options(0, 99, 1, QStringLiteral("Set Work Area Margins")), r = Options(0, 99, 2),
                     t = Options(0, 99, 3, QStringLiteral("Set Work Area Margins")), bo = Options(0, 99, 4);
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      auto& f = As<TFormInputQuery_Edit4>(d);
      EXPECT_EQ(f.windowTitle(), QStringLiteral("Set Work Area Margins Set Work Area Margins "));
      f.SpinEdit4->SetValue(120);
      return 1;
    });
    EXPECT_TRUE(InputQuery_FourValues(l, r, t, bo));
  }
  EXPECT_EQ(bo.Value, 99);
  EXPECT_EQ(l.Value, 1);
}

TEST(InputQueries, SlidersWithHiddenSliderAndChoices) {
  TInputQueryOptions a = Options(-50, 50, 10, QStringLiteral("Fix"), QStringLiteral("Amount"));
  // A maximum below the minimum, here -1 below 0, is what hides a slider.
  TInputQueryOptions b = Options(0, -1, 0, QStringLiteral("Colors"));  // hidden
  TInputQueryOptions c = Options(150, 300, 200, {}, QStringLiteral("Radius"));
  int calls = 0;
  // The callback gets all three positions whichever slider moved, the hidden one's at index 1.
  a.OnChange = [&](QObject*, const std::array<double, 3>& p) {
    ++calls;
    EXPECT_EQ(p[0], 11);
    EXPECT_EQ(p[2], 200);
  };
  TInputQuerySelection sel;
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      auto& f = As<TFormInputQuery_Slider3>(d);
      EXPECT_EQ(f.windowTitle(), QStringLiteral("Fix Colors"));
      EXPECT_FALSE(f.Panel_Slider2->isVisibleTo(&f));
      EXPECT_FALSE(f.Panel_Extra->isVisibleTo(&f));
      EXPECT_EQ(f.Label1b->text(), QStringLiteral("10"));
      EXPECT_EQ(f.Slider3->MinValue(), 150);
      EXPECT_EQ(f.Slider3->MaxValue(), 300);
      EXPECT_EQ(f.Label1b->x(), f.Label1->x() + f.Label1->width() + 5);
      // The only change made in this block, so calls == 1 also shows that filling the sliders at
      // the start does not call OnChange.
      SendWheel(f.Slider1, QPoint(5, 5), -120);  // one step up
      EXPECT_EQ(f.Label1b->text(), QStringLiteral("11"));
      return 1;
    });
    // An empty list of choices hides the extra panel and leaves the selection at -1.
    EXPECT_TRUE(InputQuery_Sliders(a, b, c, {}, sel));
  }
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(a.Value, 11);
  EXPECT_EQ(b.Value, 50);  // the hidden slider's position still comes back
  EXPECT_EQ(c.Value, 200);
  EXPECT_EQ(sel.ItemIndex, -1);

  // Preselects the second of the three choices. The box is moved to 2, but the dialog is
  // cancelled, so the index stays 1.
  sel.ItemIndex = 1;
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      auto& f = As<TFormInputQuery_Slider3>(d);
      EXPECT_TRUE(f.Panel_Extra->isVisibleTo(&f));
      EXPECT_EQ(f.ComboBox_Extra->currentIndex(), 1);
      f.ComboBox_Extra->setCurrentIndex(2);
      return 2;
    });
    EXPECT_FALSE(InputQuery_Sliders(a, b, c, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}, sel));
  }
  EXPECT_EQ(sel.ItemIndex, 1);
}

TEST(InputQueries, TextQuery) {
  TInputTextQueryOptions t;
  t.Text = QStringLiteral("New Category");
  t.Caption = QStringLiteral("Add Folder");
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      auto& f = As<TFormInputQuery_EditText>(d);
      EXPECT_EQ(f.windowTitle(), QStringLiteral("Add Folder"));
      EXPECT_EQ(f.Edit_Text->text(), QStringLiteral("New Category"));
      f.Edit_Text->setText(QStringLiteral("Stones"));
      f.Button_Ok->click();
      return int(f.result());
    });
    EXPECT_TRUE(InputQuery_Text(t));
  }
  EXPECT_EQ(t.Text, QStringLiteral("Stones"));
  ScopedModalFormAnswerer closed([](QDialog& d) {
    As<TFormInputQuery_EditText>(d).Edit_Text->setText(QStringLiteral("x"));
    return 0;  // closed by its border
  });
  EXPECT_FALSE(InputQuery_Text(t));
  EXPECT_EQ(t.Text, QStringLiteral("Stones"));
}

TEST(InputQueries, FontQuery) {
  TInputFontQueryOptions o;
  // In lower case on purpose: the list finds the font regardless of case, and its own spelling
  // goes back to the caller.
  o.FontName = QStringLiteral("dejavu sans");
  // The value 2 is italic and 4 underline, so ticking the one and clearing the other turns 1 | 4
  // into 1 | 2; the 1 passes through untouched.
  o.Style = 1 | 4;
  o.Color = clRed;
  o.CharWidth = 1000;
  o.CharHeight = 40;
  o.Zoom = 50;
  o.SampleText = QStringLiteral("0123456789");
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      auto& f = As<TFormInputQuery_Font>(d);
      EXPECT_EQ(f.windowTitle(), QStringLiteral("Choose Font"));
      EXPECT_EQ(f.FontListBox1->SelectedFontName(), QStringLiteral("DejaVu Sans"));
      EXPECT_TRUE(f.Ready);
      // Further down a character width of 10 gives 130 pixels, or 13 for each unit. At that rate
      // 1000 would need 13000, so 8000 points to a ceiling on the preview's width.
      EXPECT_EQ(f.Preview().width(), 8000);
      EXPECT_EQ(f.Preview().height(), 40);
      f.SpinEdit_width->SetValue(10);
      EXPECT_EQ(f.Preview().width(), 130);
      f.CheckBox_Italic->setChecked(true);
      f.CheckBox_Underline->setChecked(false);
      f.SpinEdit_height->SetValue(30);
      // Changes only the sample shown in the form; the caller's text is expected unchanged at the
      // end.
      f.Edit1->setText(QStringLiteral("changed"));
      {
        // The colour box asks through the dialog entry point.
        ScopedDialogAnswerer pick([](const TDialogRequest& r) {
          EXPECT_EQ(r.Kind, dkChooseColor);
          EXPECT_EQ(r.Value, QString::number(clRed));
          TDialogAnswer a;
          a.Result = mrOk;
          a.Value = QString::number(clBlue);
          return a;
        });
        SendClick(f.PegtopColorBox1, QPoint(5, 5));
        EXPECT_EQ(f.PegtopColorBox1->Color(), clBlue);
      }
      return 1;
    });
    EXPECT_TRUE(InputQuery_Font(o));
  }
  EXPECT_EQ(o.FontName, QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(o.Style, 1 | 2);
  EXPECT_EQ(o.CharWidth, 10);
  EXPECT_EQ(o.CharHeight, 30);
  EXPECT_EQ(o.Color, clBlue);
  EXPECT_EQ(o.SampleText, QStringLiteral("0123456789"));
}

TEST(InputQueries, FolderQuery) {
  TempFolder dir;
  QDir(dir.Path()).mkdir(QStringLiteral("sub"));
  // This folder does not exist, so the form starts in the home folder instead.
  QString folder = dir.File(QStringLiteral("gone"));
  {
    ScopedModalFormAnswerer answer([&](QDialog& d) {
      auto& f = As<TFormChooseFolder>(d);
      EXPECT_EQ(f.windowTitle(), QStringLiteral("Choose Folder"));
      EXPECT_EQ(f.Directory(), QDir::homePath());
      EXPECT_FALSE(f.Button_Default->isVisibleTo(&f));
      return 2;
    });
    // With no default folder the form hides its button for going there.
    EXPECT_FALSE(InputQuery_ChooseFolder(folder, QString()));
  }
  EXPECT_EQ(folder, QDir::homePath() + QLatin1Char('/'));  // the start folder's correction stays
  folder = dir.Path();
  {
    ScopedModalFormAnswerer answer([&](QDialog& d) {
      auto& f = As<TFormChooseFolder>(d);
      EXPECT_TRUE(f.Button_Default->isVisibleTo(&f));
      f.Button_Default->click();
      EXPECT_EQ(f.Directory(), dir.File(QStringLiteral("sub")));
      return 1;
    });
    EXPECT_TRUE(InputQuery_ChooseFolder(folder, dir.File(QStringLiteral("sub"))));
  }
  EXPECT_EQ(folder, dir.File(QStringLiteral("sub")) + QLatin1Char('/'));
}

TEST(InputQueries, GrayLevelQuery) {
  TInputQueryOptions o = Options(0, 255, 0);
  {
    ScopedModalFormAnswerer answer([](QDialog& d) {
      auto& f = As<TForm_IQ_PickGrayscaleColor>(d);
      // The bar runs the other way from the level: level 0 is item 255, and item 0 comes back as
      // 255 - 0 = 255.
      EXPECT_EQ(f.IEGradientBar1->ItemIndex(), 255);
      f.IEGradientBar1->SetItemIndex(0);
      return 1;
    });
    EXPECT_TRUE(InputQuery_GrayLevelTopLeft(o, TPoint{5, 5}));
  }
  EXPECT_EQ(o.Value, 255);
  ScopedModalFormAnswerer cancel([](QDialog&) { return 2; });
  EXPECT_FALSE(InputQuery_GrayLevel(o));
  EXPECT_EQ(o.Value, 255);
}

TEST(InputQueries, WithoutAnAnswererOffscreenNothingBlocks) {
  TInputQueryOptions o = Options(0, 10, 5);
  // No answerer is alive here, and on the offscreen platform the query returns as if cancelled
  // instead of waiting for a user.
  EXPECT_FALSE(InputQuery_Value(o));
  EXPECT_EQ(o.Value, 5);
}
