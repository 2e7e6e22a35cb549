#include <gtest/gtest.h>

#include "mainwindow/SingleInstance.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SysUtils.h"

TEST(FrmMainSplitText, SplitsAtEachSeparatorInOrder) {
  struct Case {
    const char* Text;
    QStringList Pieces;
  } cases[] = {{"", {}},
               {"a;b;", {"a", "b"}},
               {"a;;b", {"a", "", "b"}},
               {"one name", {"one name"}},
               {";", {""}},
               {"/p/x y.jpg;/p/z.png;", {"/p/x y.jpg", "/p/z.png"}}};
  for (const Case& c : cases) {
    TStringList list;
    list.Add(QStringLiteral("queued"));
    FrmMain_SplitText(QString::fromUtf8(c.Text), QLatin1Char(';'), &list);
    ASSERT_EQ(list.Count(), c.Pieces.size() + 1) << c.Text;
    EXPECT_EQ(list.Strings(0), QStringLiteral("queued"));
    for (int i = 0; i < c.Pieces.size(); ++i) EXPECT_EQ(list.Strings(i + 1), c.Pieces[i]) << c.Text;
  }
  EXPECT_THROW(FrmMain_SplitText(QStringLiteral("a"), QLatin1Char(';'), nullptr), EAssertionFailed);
}
