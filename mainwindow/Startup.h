#pragma once
// The program entry: single instance, screen size, folders and program-wide objects, splash,
// main window, palettes and the message loop, in that order.
#include <QtCore/QSize>
#include <QtCore/QStringList>
#include <QtWidgets/QApplication>

#include <exception>
#include <functional>

class TFormMain_Kavro;

inline constexpr QLatin1String ApplicationTitle("Kavro Glimmerpane 6");
inline constexpr QLatin1String ScreenTooSmallText("Sorry, to run Kavro Glimmerpane your screen has to be set at least at 800x600");

// The application object: an exception that no handler caught goes to OnException (the error
// log and its message), and the program goes on.
class TKavroApplication : public QApplication {
 public:
  // Files: the pictures of the command line (CommandLine_Read); argv holds Qt's options only.
  TKavroApplication(int& argc, char** argv, const QStringList& Files = {});
  bool notify(QObject* Receiver, QEvent* Event) override;
  std::function<void(QObject* Sender, const std::exception& Error)> OnException;
  // The pictures of the command line, each name with its bytes kept.
  QStringList FileArguments;
};

// The module initialisation: the registry revision upgrade and the global options.
void Startup_InitializeModules();
void Startup_FinalizeModules();
// True when another instance runs: the existing files of Arguments went to it.
bool Startup_HandOverIfRunning(const QStringList& Arguments);
// False (after the message) when the screen is below 800 x 600 and cannot be switched.
bool Startup_CheckScreen();
// The screen size the check reads; tests replace it.
extern std::function<QSize()> Startup_ScreenSize;
// The folders, the INI files and the program-wide helpers.
void Startup_InitFolders();
// The program's icon for every window, and the name of its desktop entry. After the folders.
void Startup_SetProgramIcon();
// Creates the main window and runs its post-create step.
TFormMain_Kavro* Startup_CreateMainWindow(const QStringList& Arguments);
void Startup_PublishMainForm(TFormMain_Kavro* Form);
// Connects the document model's notifications to the main window.
void WireEditorCallbacks(TFormMain_Kavro* Form);
// Clears what WireEditorCallbacks set (the window that received them is going).
void UnwireEditorCallbacks();
// The Layers and Tools palettes, linked to the window's commands and wired to its handlers.
void Startup_CreatePalettes(TFormMain_Kavro* Form);
// The desktop session's request before it ends, as the answer needs it (QSessionManager's part).
struct TSessionEndRequest {
  bool AllowsInteraction = false;
  std::function<void()> Cancel;   // the session does not end
  std::function<void()> Release;  // done asking: the session may ask the other programs
};
// The answer to the session's request (commitDataRequest brings it to the window): the window's
// close question where the session lets us ask, its No cancelling the end of the session.
void Startup_AnswerSessionEnd(TFormMain_Kavro& Form, const TSessionEndRequest& Request);
// The whole start up to the shown main window; nullptr when the files went to a running
// instance or the screen is too small.
TFormMain_Kavro* Kavro_Start(const QStringList& Arguments);
// The end after the message loop: the window, the palettes and the program-wide objects go.
void Kavro_Finish(TFormMain_Kavro* Form);
// The whole start, the message loop and the end; the program's exit code.
int Kavro_Main(TKavroApplication& App);
