/*
 * Checks that the text of TCheckedComboBox and the marks in its list agree, whether a change comes
 * from code, from the list or from the menu. The text joins the checked items with commas in the
 * order of checking, and the CheckCombo_ functions edit such a text without a control. A
 * ScopedDialogAnswerer has to be in place before a call that opens a message, and DialogLog then
 * tells what was asked.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QMenu>

#include "KG_Comps/CheckCombo.h"
#include "platform/vcl/CheckListBox.h"
#include "platform/win/Dialogs.h"
#include "support/WidgetInput.h"

namespace {
const QStringList kEffects = {QStringLiteral("Hue"),  QStringLiteral("Saturation"), QStringLiteral("Luminosity"),
                              QStringLiteral("Size"), QStringLiteral("Opacity"),    QStringLiteral("Angle")};
}

TEST(CheckCombo, TextKeepsTheOrderOfChecking) {
  TCheckedComboBox c;
  c.SetItems(kEffects);
  int changes = 0;
  c.OnChange = [&](QObject*) { ++changes; };
  c.SetChecked(3, true);
  EXPECT_EQ(c.Text(), QStringLiteral("Size"));
  c.SetChecked(0, true);
  EXPECT_EQ(c.Text(), QStringLiteral("Size,Hue"));
  c.QuoteStyle = qsSingle;
  EXPECT_EQ(c.GetCheckedText(), QStringLiteral("'Size','Hue'"));
  c.QuoteStyle = qsDouble;
  EXPECT_EQ(c.GetCheckedText(), QStringLiteral("\"Size\",\"Hue\""));
  c.SetChecked(3, false);
  EXPECT_EQ(c.Text(), QStringLiteral("Hue"));
  EXPECT_TRUE(c.IsChecked(0));
  EXPECT_FALSE(c.IsChecked(3));
  EXPECT_EQ(c.CheckedCount(), 1);
  c.SetChecked(0, true);  // already in the text: no change
  c.SetChecked(6, true);  // beyond the items
  // Two checks and one uncheck make 3; the repeated check and the index past the last item report
  // nothing.
  EXPECT_EQ(changes, 3);

  c.CheckAll();
  EXPECT_EQ(c.Text(), kEffects.join(QLatin1Char(',')));
  EXPECT_EQ(c.CheckedCount(), 6);
  c.UncheckAll();
  EXPECT_EQ(c.Text(), QString());
  EXPECT_FALSE(c.IsChecked(2));
  // CheckAll and UncheckAll report once for the whole list, not once per item: 3 + 1 + 1 = 5.
  EXPECT_EQ(changes, 5);
  c.QuoteStyle = qsSingle;
  // With nothing checked the quoted form is empty as well, not a pair of quotes.
  EXPECT_EQ(c.GetCheckedText(), QString());

  c.SetChecked(1, true);
  c.SetItems(kEffects.mid(0, 3));  // new items empty the text
  EXPECT_EQ(c.Text(), QString());
  EXPECT_EQ(c.CheckedCount(), 0);
}

TEST(CheckCombo, TextEditingRules) {
  // An item matches only as a whole and in the same letter case, and one neighbouring comma goes
  // with it, so none is left over at the start, in the middle or at the end.
  const struct { const char* Text; const char* Item; const char* After; bool Changed; } removals[] = {
      {"Size,Hue", "Size", "Hue", true}, {"Size,Hue,Angle", "Hue", "Size,Angle", true},
      {"Size,Hue", "Hue", "Size", true}, {"Hue", "Hue", "", true},
      {"Size,Hue", "hue", "Size,Hue", false}, {"Sizes,Hue", "Size", "Sizes,Hue", false}};
  for (const auto& r : removals) {
    QString t = QLatin1String(r.Text);
    EXPECT_EQ(CheckCombo_RemoveItem(t, QLatin1String(r.Item)), r.Changed) << r.Text << " - " << r.Item;
    EXPECT_EQ(t, QLatin1String(r.After)) << r.Text << " - " << r.Item;
  }
  EXPECT_TRUE(CheckCombo_TextHasItem(QStringLiteral("a,bc"), QStringLiteral("bc")));
  EXPECT_FALSE(CheckCombo_TextHasItem(QStringLiteral("a,bc"), QStringLiteral("b")));

  ScopedDialogAnswerer answer(mrOk);
  // The separator counts towards the limit of 255: 251 + 1 + 3 = 255 still fits, 252 + 1 + 3 = 256
  // is refused and leaves the text as it was.
  QString t(251, QLatin1Char('x'));
  EXPECT_TRUE(CheckCombo_AddItem(t, QStringLiteral("Hue")));  // 255 characters
  t = QString(252, QLatin1Char('x'));
  EXPECT_FALSE(CheckCombo_AddItem(t, QStringLiteral("Hue")));  // would reach 256
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_EQ(DialogLog()[0].Text, QStringLiteral("There is no room for Selected"));
  EXPECT_EQ(t.size(), 252);
}

TEST(CheckCombo, ARefusedCheckInTheListTakesItsMarkBack) {
  ScopedDialogAnswerer answer(mrOk);
  TCheckedComboBox c;
  // Together the two items would need 200 + 1 + 100 = 301 characters, so the second cannot be
  // added.
  c.SetItems({QString(200, QLatin1Char('a')), QString(100, QLatin1Char('b'))});
  c.ListBox()->item(0)->setCheckState(Qt::Checked);  // as a click on the check box
  EXPECT_EQ(c.Text().size(), 200);
  c.ListBox()->item(1)->setCheckState(Qt::Checked);
  EXPECT_EQ(DialogLog().size(), 1u);
  EXPECT_FALSE(c.IsChecked(1));
  EXPECT_EQ(c.CheckedCount(), 1);
}

TEST(CheckCombo, DropDownLinesAndColumns) {
  TCheckedComboBox c;
  EXPECT_EQ(c.DropDownLines(), 1);
  // Values out of range are ignored, not clamped: a clamped 1001 would not leave the count at 1.
  c.SetDropDownLines(0);
  c.SetDropDownLines(1001);
  EXPECT_EQ(c.DropDownLines(), 1);
  c.SetDropDownLines(10);
  EXPECT_EQ(c.DropDownLines(), 10);

  c.SetItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
              QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")});
  c.SetColumns(2);
  c.CapSelectAll = QStringLiteral("All");
  ASSERT_NE(c.childAt(QPoint(5, 5)), nullptr);
  SendClick(c.childAt(QPoint(5, 5)), QPoint(5, 5));  // a click on the edit opens the list
  EXPECT_TRUE(c.DroppedDown());
  // Opening the list replaces the 10 set above: 7 items in 2 columns need 4 lines.
  EXPECT_EQ(c.DropDownLines(), 4);
  EXPECT_EQ(c.ListMenu()->actions()[0]->text(), QStringLiteral("All"));
  c.ListMenu()->actions()[0]->trigger();
  EXPECT_EQ(c.Text(), QStringLiteral("1,2,3,4,5,6,7"));
  c.ShowDropDown();
  EXPECT_FALSE(c.DroppedDown());
}
