// The batch toolbar's script list: ticking, clearing, and a script saved to and read from a file.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtGui/QImage>

#include "KG_Comps/CheckCombo.h"
#include "UserPath.h"
#include "mainwindow/FormMain.h"
#include "platform/win/Dialogs.h"

namespace {
// Ticks two steps in the batch list, saves them as a script, clears the list and loads the script
// back, then tries a file that is no script. One dialog answerer serves all of these commands: it
// hands file dialogs whatever path the test's variable holds at that moment and records the text
// of the other dialogs. The list's ticks are the state that the commands and the checks share.
class BatchCommandsTest : public UserPathTest {};
}  // namespace

TEST_F(BatchCommandsTest, BatchScriptListSavesClearsAndLoadsTheChain) {
  TFormMain_Kavro* form = Form;
  // The script commands live in the Process menu, which a picture opens.
  QImage picture(8, 6, QImage::Format_RGB32);
  picture.fill(qRgb(90, 90, 90));
  ASSERT_NO_FATAL_FAILURE(OpenImage(picture));
  TCheckedComboBox* combo = form->BatchScriptCombo;
  ASSERT_EQ(combo->Items().size(), 41);
  EXPECT_EQ(combo->Items().first(), QStringLiteral("Auto Rotate"));
  EXPECT_EQ(combo->Items().last(), QStringLiteral("SAVE TO FILE"));
  const int resize = int(combo->Items().indexOf(QStringLiteral("Resize")));
  const int shadow = int(combo->Items().indexOf(QStringLiteral("Add Drop Shadow")));
  combo->SetChecked(shadow, true);
  combo->SetChecked(resize, true);

  // The answerer below captures this variable by reference, so giving it a new path later sends
  // the next file dialog to that file without setting a new answerer.
  QString file = Temp.File("chain.kbs");
  QStringList messages;
  SetDialogAnswerer([&](const TDialogRequest& r) {
    if (r.Kind == dkOpenFile || r.Kind == dkSaveFile) return TDialogAnswer{mrOk, {}, {file}};
    messages << r.Text;
    return TDialogAnswer{mrOk, {}, {}};
  });
  ASSERT_TRUE(RunMenuCommand(form, form->Command(QStringLiteral("SaveScripttoFile1"))));
  ASSERT_TRUE(QFile::exists(file));

  ASSERT_TRUE(RunMenuCommand(form, form->Command(QStringLiteral("ClearScript1"))));
  EXPECT_EQ(combo->CheckedCount(), 0);

  ASSERT_TRUE(RunMenuCommand(form, form->Command(QStringLiteral("LoadScriptfromFile1"))));
  EXPECT_EQ(combo->CheckedCount(), 2);
  EXPECT_TRUE(combo->IsChecked(resize));
  EXPECT_TRUE(combo->IsChecked(shadow));

  // A damaged file: an error shown and the ticks kept.
  file = Temp.File("broken.kbs");
  QFile broken(file);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a script\n");
  broken.close();
  ASSERT_TRUE(RunMenuCommand(form, form->Command(QStringLiteral("LoadScriptfromFile1"))));
  EXPECT_EQ(combo->CheckedCount(), 2);
  // The count covers the whole test, so the save, the clear and the good load showed no message,
  // and the damaged file showed exactly one.
  EXPECT_EQ(messages.size(), 1);
  // The answerer refers to local variables, so it is taken away before they go out of scope.
  SetDialogAnswerer({});
  EXPECT_TRUE(form->Command(QStringLiteral("ClearScript1"))->isEnabled());
}
