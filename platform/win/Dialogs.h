#pragma once
// Message boxes, input boxes and file dialogs: one entry point each, over Qt dialogs.
//
// Every request is logged (DialogLog). A test installs an answerer (ScopedDialogAnswerer) and
// nothing is shown. Without an answerer on a display-less platform (offscreen, minimal) nothing
// is shown either: the request gets its cancel answer and a warning is logged. GUI thread only.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

// Modal results; equal to the Win32 button ids where both exist.
constexpr int32_t mrNone = 0;
constexpr int32_t mrOk = 1;
constexpr int32_t mrCancel = 2;
constexpr int32_t mrAbort = 3;
constexpr int32_t mrRetry = 4;
constexpr int32_t mrIgnore = 5;
constexpr int32_t mrYes = 6;
constexpr int32_t mrNo = 7;
constexpr int32_t mrAll = 8;
constexpr int32_t mrNoToAll = 9;
constexpr int32_t mrYesToAll = 10;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };

// A set of buttons: MessageDlg(text, mtConfirmation, {mbYes, mbNo}, 0).
struct TMsgDlgButtons {
  uint32_t Bits = 0;
  constexpr TMsgDlgButtons() = default;
  constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
    for (TMsgDlgBtn b : buttons) Bits |= 1u << b;
  }
  constexpr bool Contains(TMsgDlgBtn b) const { return (Bits >> b) & 1u; }
};
constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
constexpr TMsgDlgButtons mbYesNo{mbYes, mbNo};
constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// Message-box flags and results with their Win32 values.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_OKCANCEL = 0x1;
constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_RETRYCANCEL = 0x5;
constexpr uint32_t MB_TYPEMASK = 0xF;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONHAND = MB_ICONERROR;
constexpr uint32_t MB_ICONSTOP = MB_ICONERROR;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_ICONASTERISK = MB_ICONINFORMATION;
constexpr uint32_t MB_ICONMASK = 0xF0;
constexpr uint32_t MB_DEFBUTTON1 = 0x0;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_DEFMASK = 0xF00;
constexpr uint32_t MB_APPLMODAL = 0x0;
constexpr uint32_t MB_SYSTEMMODAL = 0x1000;
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr uint32_t MB_SETFOREGROUND = 0x10000;
constexpr uint32_t MB_TOPMOST = 0x40000;

constexpr int32_t IDOK = 1;
constexpr int32_t IDCANCEL = 2;
constexpr int32_t IDABORT = 3;
constexpr int32_t IDRETRY = 4;
constexpr int32_t IDIGNORE = 5;
constexpr int32_t IDYES = 6;
constexpr int32_t IDNO = 7;

enum TDialogKind { dkMessageDlg, dkShowMessage, dkMessageBox, dkInputQuery, dkOpenFile, dkSaveFile, dkSelectFolder,
                   dkChooseColor };

struct TDialogRequest {
  TDialogKind Kind = dkShowMessage;
  QString Caption;     // window title
  QString Text;        // message or prompt
  int32_t DlgType = 0; // TMsgDlgType (MessageDlg)
  uint32_t Buttons = 0;// TMsgDlgButtons bits (MessageDlg) or MB_ flags (MessageBox)
  QString Value;       // default text (input), initial file name or folder, colour (decimal TColor)
  QString Filter;      // "Description|*.ext;*.ext2|..." as the class library wrote it
  QString DefaultExt;
  // The file type shown first: 1 for the first pair of Filter; 0 the first as well.
  int32_t FilterIndex = 0;
  QString InitialDir;
  bool MultiSelect = false;
  bool Positioned = false;  // MessageDlgPos: the box's top-left corner on the screen
  int32_t X = 0;
  int32_t Y = 0;
  // ChooseColor: called with each colour the user tries before choosing (0x00BBGGRR).
  std::function<void(int32_t)> ColorTried;
};

struct TDialogAnswer {
  // The modal result or button id; input and file dialogs are accepted with mrOk.
  int32_t Result = mrCancel;
  QString Value;        // the text typed (input), the folder or the colour (decimal TColor) chosen
  QStringList FileNames;
  // File dialogs: the 1-based file type chosen; 0 when the answer does not say.
  int32_t FilterIndex = 0;
};

using TDialogAnswerer = std::function<TDialogAnswer(const TDialogRequest&)>;

// The application's title, the caption of its own message boxes. Kept here rather than as the
// application's display name, which the window system would append to every window's title.
void SetApplicationTitle(const QString& Title);

// Shows the message with the type's caption ("Warning", "Error", "Information", "Confirmation",
// or the application's title) and returns the modal result of the button chosen.
int32_t MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx);
// The same with the box's top-left corner at the screen point (X, Y).
int32_t MessageDlgPos(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx,
                      int32_t X, int32_t Y);
// Shows the message with an OK button under the application's title.
void ShowMessage(const QString& Msg);
// The application's message box: flags MB_*, returns ID*.
int32_t Application_MessageBox(const QString& Text, const QString& Caption, uint32_t Flags);
// Asks for a line of text; false (Value unchanged) on cancel.
bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value);
// Asks for a line of text; Default on cancel.
QString InputBox(const QString& Caption, const QString& Prompt, const QString& Default);
// Asks for one file to open, or to save with SaveDialog. Filter in the "Name|*.a;*.b|..." form.
// FileName is the initial name in and the chosen name out; false on cancel.
bool PromptForFileName(QString& FileName, const QString& Filter = {}, const QString& DefaultExt = {},
                       const QString& Title = {}, const QString& InitialDir = {}, bool SaveDialog = false);
// The 1-based index of the first pair of Filter whose patterns hold "*" + Ext (dot included,
// any letter case); 0 when none does.
int32_t FilterIndexOfExtension(const QString& Filter, const QString& Ext);
// Asks for one or more files to open; false on cancel.
bool PromptForFileNames(QStringList& FileNames, const QString& Filter = {}, const QString& Title = {},
                        const QString& InitialDir = {});
// Asks for files with the file type in and out: FilterIndex is the type shown first and, on OK,
// the type chosen (unchanged when the answer does not say). False on cancel.
bool PromptForFileNamesTyped(QStringList& FileNames, const QString& Filter, int32_t& FilterIndex,
                             const QString& DefaultExt, const QString& InitialDir, bool SaveDialog, bool MultiSelect);
// Asks for a folder, starting at Directory; false on cancel.
bool SelectDirectory(const QString& Caption, QString& Directory);

// Asks for a colour, starting at Color (0x00BBGGRR); false (Color unchanged) on cancel.
// Tried, when set, sees each colour the user tries on the way.
bool ChooseColor(int32_t& Color, const QString& Caption = {}, std::function<void(int32_t)> Tried = {});

// The answerer that replaces the dialogs; an empty function shows them again.
void SetDialogAnswerer(TDialogAnswerer Answerer);
// The answerer installed now (empty when none).
TDialogAnswerer DialogAnswerer();
// The requests asked so far (the most recent 1000).
const std::vector<TDialogRequest>& DialogLog();
void ClearDialogLog();

// Installs an answerer (or a fixed result) for its lifetime and clears the log.
class ScopedDialogAnswerer {
 public:
  explicit ScopedDialogAnswerer(TDialogAnswerer Answerer);
  explicit ScopedDialogAnswerer(int32_t Result);
  ~ScopedDialogAnswerer();
  ScopedDialogAnswerer(const ScopedDialogAnswerer&) = delete;
  ScopedDialogAnswerer& operator=(const ScopedDialogAnswerer&) = delete;

 private:
  TDialogAnswerer FPrevious;
};
