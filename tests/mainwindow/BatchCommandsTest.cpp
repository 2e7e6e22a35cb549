// The batch toolbar's script list: ticking, clearing, and a script saved to and read from a file.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtGui/QAction>

#include "KG_Comps/CheckCombo.h"
#include "MainWindowFixture.h"
#include "platform/win/Dialogs.h"

TEST_F(MainWindowTest, BatchScriptListSavesClearsAndLoadsTheChain) {
  auto form = NewForm();
  TCheckedComboBox* combo = form->BatchScriptCombo;
  ASSERT_EQ(combo->Items().size(), 41);
  EXPECT_EQ(combo->Items().first(), QStringLiteral("Auto Rotate"));
  EXPECT_EQ(combo->Items().last(), QStringLiteral("SAVE TO FILE"));
  const int resize = int(combo->Items().indexOf(QStringLiteral("Resize")));
  const int shadow = int(combo->Items().indexOf(QStringLiteral("Add Drop Shadow")));
  combo->SetChecked(shadow, true);
  combo->SetChecked(resize, true);

  QString file = Temp.File("chain.kbs");
  QStringList messages;
  SetDialogAnswerer([&](const TDialogRequest& r) {
    if (r.Kind == dkOpenFile || r.Kind == dkSaveFile) return TDialogAnswer{mrOk, {}, {file}};
    messages << r.Text;
    return TDialogAnswer{mrOk, {}, {}};
  });
  form->Command(QStringLiteral("SaveScripttoFile1"))->trigger();
  ASSERT_TRUE(QFile::exists(file));

  form->Command(QStringLiteral("ClearScript1"))->trigger();
  EXPECT_EQ(combo->CheckedCount(), 0);

  form->Command(QStringLiteral("LoadScriptfromFile1"))->trigger();
  EXPECT_EQ(combo->CheckedCount(), 2);
  EXPECT_TRUE(combo->IsChecked(resize));
  EXPECT_TRUE(combo->IsChecked(shadow));

  // A damaged file: an error shown and the ticks kept.
  file = Temp.File("broken.kbs");
  QFile broken(file);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a script\n");
  broken.close();
  form->Command(QStringLiteral("LoadScriptfromFile1"))->trigger();
  EXPECT_EQ(combo->CheckedCount(), 2);
  EXPECT_EQ(messages.size(), 1);
  SetDialogAnswerer({});
  EXPECT_TRUE(form->Command(QStringLiteral("ClearScript1"))->isEnabled());
}
