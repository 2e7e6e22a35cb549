/*
 * Runs the dialog functions with no user present and checks two things: what each call returns,
 * and what request it leaves in the dialog log. While a ScopedDialogAnswerer is in place, its hook
 * or fixed result supplies the answers; the last test clears the answerer and relies on the
 * offscreen platform instead. Log entries are checked by position, so adding or moving a call
 * shifts the indexes and totals expected further down.
 */
#include <gtest/gtest.h>

#include <QtGui/QGuiApplication>

#include "platform/win/Dialogs.h"

TEST(Dialogs, EveryEntryPointIsAnsweredByTheHookAndLogged) {
  ScopedDialogAnswerer answerer([](const TDialogRequest& r) {
    TDialogAnswer a;
    a.Result = mrOk;
    switch (r.Kind) {
      case dkMessageDlg: a.Result = mrYes; break;
      case dkMessageBox: a.Result = IDNO; break;
      case dkInputQuery: a.Value = r.Value + QStringLiteral("!"); break;
      case dkSelectFolder: a.Value = QStringLiteral("/pictures"); break;
      // Both file prompts and ShowMessage end up here. The single-file prompt keeps only the first
      // name, /a.jpg, while the multi-file prompt returns both.
      default: a.FileNames = {QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")}; break;
    }
    return a;
  });

  EXPECT_EQ(MessageDlg(QStringLiteral("Overwrite ?"), mtInformation, mbYesNo, 0), mrYes);
  ShowMessage(QStringLiteral("Done"));
  EXPECT_EQ(Application_MessageBox(QStringLiteral("Quit?"), QStringLiteral("Kavro"), MB_YESNO | MB_ICONQUESTION), IDNO);
  QString value = QStringLiteral("50");
  EXPECT_TRUE(InputQuery(QStringLiteral("Size"), QStringLiteral("Width:"), value));
  EXPECT_EQ(value, QStringLiteral("50!"));
  EXPECT_EQ(InputBox(QStringLiteral("Name"), QStringLiteral("Layer:"), QStringLiteral("x")), QStringLiteral("x!"));
  QString file = QStringLiteral("old.kbs");
  EXPECT_TRUE(PromptForFileName(file, QStringLiteral("Scripts|*.kbs"), QStringLiteral("kbs"), QStringLiteral("Save"),
                                QStringLiteral("/tmp"), true));
  EXPECT_EQ(file, QStringLiteral("/a.jpg"));
  QStringList files;
  EXPECT_TRUE(PromptForFileNames(files, QStringLiteral("Pictures|*.jpg;*.png")));
  EXPECT_EQ(files.size(), 2);
  QString folder = QStringLiteral("/home");
  EXPECT_TRUE(SelectDirectory(QStringLiteral("Folder"), folder));
  EXPECT_EQ(folder, QStringLiteral("/pictures"));

  const auto& log = DialogLog();
  // One entry for each of the eight calls above, in call order. The assertion stops the test
  // before log[7] could be read from a shorter log.
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[0].Kind, dkMessageDlg);
  // MessageDlg is given no caption, so this text has to come from mtInformation.
  EXPECT_EQ(log[0].Caption, QStringLiteral("Information"));
  EXPECT_EQ(log[0].Buttons, mbYesNo.Bits);
  EXPECT_EQ(log[1].Kind, dkShowMessage);
  EXPECT_EQ(log[2].Buttons, MB_YESNO | MB_ICONQUESTION);
  EXPECT_EQ(log[2].Caption, QStringLiteral("Kavro"));
  // The log keeps the value as it was asked, 50, not the 50! the hook gave back.
  EXPECT_EQ(log[3].Value, QStringLiteral("50"));
  EXPECT_EQ(log[5].Kind, dkSaveFile);
  EXPECT_EQ(log[5].Value, QStringLiteral("old.kbs"));
  EXPECT_EQ(log[5].Filter, QStringLiteral("Scripts|*.kbs"));
  EXPECT_EQ(log[5].InitialDir, QStringLiteral("/tmp"));
  EXPECT_TRUE(log[6].MultiSelect);
  EXPECT_EQ(log[7].Value, QStringLiteral("/home"));
}

TEST(Dialogs, CancelledQueriesLeaveTheValuesAlone) {
  ScopedDialogAnswerer answerer(mrCancel);
  QString value = QStringLiteral("keep");
  EXPECT_FALSE(InputQuery(QStringLiteral("c"), QStringLiteral("p"), value));
  EXPECT_EQ(value, QStringLiteral("keep"));
  EXPECT_EQ(InputBox(QStringLiteral("c"), QStringLiteral("p"), QStringLiteral("def")), QStringLiteral("def"));
  QString file = QStringLiteral("a.png");
  EXPECT_FALSE(PromptForFileName(file));
  EXPECT_EQ(file, QStringLiteral("a.png"));
}

TEST(Dialogs, WithoutAHookOffscreenNothingBlocksAndTheCautiousAnswerComesBack) {
  // On any other platform the calls below could open real dialogs and wait, so the test ends here.
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
  SetDialogAnswerer({});
  ClearDialogLog();
  // Cancel wins over No where both are offered, and a lone OK is the only answer left.
  const struct { TMsgDlgButtons Buttons; int32_t Result; } dlgCases[] = {
      {mbYesNoCancel, mrCancel}, {mbYesNo, mrNo}, {{mbOK}, mrOk}, {mbAbortRetryIgnore, mrAbort}};
  for (const auto& c : dlgCases) EXPECT_EQ(MessageDlg(QStringLiteral("?"), mtConfirmation, c.Buttons, 0), c.Result);
  const struct { uint32_t Flags; int32_t Result; } boxCases[] = {
      {MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNO, IDNO}, {MB_YESNOCANCEL | MB_ICONWARNING, IDCANCEL},
      {MB_ABORTRETRYIGNORE, IDABORT}, {MB_RETRYCANCEL, IDCANCEL}};
  for (const auto& c : boxCases) EXPECT_EQ(Application_MessageBox(QStringLiteral("?"), {}, c.Flags), c.Result) << c.Flags;
  ShowMessage(QStringLiteral("note"));
  QString value = QStringLiteral("v");
  EXPECT_FALSE(InputQuery({}, {}, value));
  QString file;
  EXPECT_FALSE(PromptForFileName(file, {}, {}, {}, {}, true));
  QStringList files;
  EXPECT_FALSE(PromptForFileNames(files));
  QString folder = QStringLiteral("/x");
  EXPECT_FALSE(SelectDirectory({}, folder));
  EXPECT_EQ(folder, QStringLiteral("/x"));
  // Four message dialogs, six message boxes, one note and four cancelled queries make 15, so
  // requests are logged even when no hook answers them.
  EXPECT_EQ(DialogLog().size(), 15u);
}
