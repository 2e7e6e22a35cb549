#pragma once
// One running instance per user. The first start holds a lock file named after
// SingleInstanceMutexName and listens on a local socket named after the main window's class;
// a later start finds the lock held, hands its file names over through the socket and ends.
//
// The hand-over frame is the copy-data record: dwData and cbData as 32-bit little-endian
// numbers, then exactly cbData bytes of text. The receiver answers one byte once the main window
// has taken the message, so the sender waits as a synchronous send would.
#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <memory>

class QLocalServer;
class QLocalSocket;
class TStringList;

inline constexpr QLatin1String SingleInstanceMutexName("{6A1C2E7B-3F40-4D8E-9B21-5C7A0E4F8D13}");
inline constexpr QLatin1String MainWindowClassName("TFormMain_Kavro");
// The most text a hand-over may carry; a longer frame is refused unread.
constexpr uint32_t HandOverMaxBytes = 16u * 1024u * 1024u;

// The folder of the lock file and the socket: the user's runtime folder, private to the user.
QString SingleInstance_Folder();
QString SingleInstance_LockFileName();
QString SingleInstance_ServerName();

// True when another instance runs: FileList becomes every argument that names an existing file,
// each followed by ";". Otherwise this process takes the lock for its whole life and FileList
// stays as it was. Arguments are the command-line arguments after the program name.
bool CheckSingleInstance(QString& FileList, const QStringList& Arguments);
// Gives the lock up again (tests play several starts in one process).
void SingleInstance_Release();

// Said in a small window while a busy first instance has not taken the names for a while.
inline constexpr QLatin1String HandOverWaitText("Kavro Glimmerpane 6 is busy. Waiting for it to take the pictures..");
inline constexpr int HandOverWaitNoticeMs = 2000;

// A first start holds the lock before it listens: a start at the same moment waits this long for
// it to listen and take the names.
inline constexpr int HandOverConnectWaitMs = 20000;

// Sends the hand-over text to the first instance's main window and waits until it was taken,
// saying so after HandOverWaitNoticeMs; asks again while the first instance is not listening or
// not ready yet, up to HandOverConnectWaitMs. False when nothing was delivered: the caller opens
// the names itself (and holds the lock when the first instance ended meanwhile).
bool SendFilesToFirstInstance(const QString& FileList);

// Splits Text at each Separator into List, in order: "a;b;" gives "a", "b"; ";;" an empty piece.
void FrmMain_SplitText(const QString& Text, QChar Separator, TStringList* List);

// The main window's end of the hand-over: takes connections on the socket and delivers each
// frame to Target as WM_COPYDATA (wParam 0, lParam the copy-data record), after raising the
// window as the sender's SetForegroundWindow did.
class THandOverServer : public QObject {
  Q_OBJECT
 public:
  explicit THandOverServer(QObject* Target, QObject* Parent = nullptr);
  ~THandOverServer() override;
  // Listens on SingleInstance_ServerName(); a socket left behind by a dead instance is removed
  // first (the lock says no other instance can be using it). False when it cannot listen.
  bool Listen();
  bool IsListening() const;

 private:
  void NewConnection();
  void ReadFrom(QLocalSocket* Socket);

  QObject* FTarget;
  std::unique_ptr<QLocalServer> FServer;
};
