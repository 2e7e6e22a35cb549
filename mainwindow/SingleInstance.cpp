#include "mainwindow/SingleInstance.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QLockFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QThread>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "platform/vcl/FileRoad.h"
#include "platform/vcl/StringList.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Messages.h"

namespace {

std::unique_ptr<QLockFile>& HeldLock() {
  static std::unique_ptr<QLockFile> lock;
  return lock;
}

constexpr int HeaderBytes = 8;
// A first instance busy in a long open still answers within this time (it only queues names).
constexpr int SendTimeoutMs = 30000;
constexpr char FrameProperty[] = "kg_handover_frame";

}  // namespace

QString SingleInstance_Folder() {
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  return QDir(folder).absolutePath() + QLatin1Char('/');
}

QString SingleInstance_LockFileName() { return SingleInstance_Folder() + SingleInstanceMutexName + QStringLiteral(".lock"); }

QString SingleInstance_ServerName() { return SingleInstance_Folder() + MainWindowClassName; }

bool CheckSingleInstance(QString& FileList, const QStringList& Arguments) {
  auto lock = std::make_unique<QLockFile>(SingleInstance_LockFileName());
  // Only a dead holder makes a lock stale, never its age: the first instance runs for hours.
  lock->setStaleLockTime(0);
  if (lock->tryLock(0)) {
    HeldLock() = std::move(lock);
    return false;
  }
  if (lock->error() != QLockFile::LockFailedError) {
    // The runtime folder is unusable: run alone rather than not at all.
    return false;
  }
  QString text;
  for (const QString& arg : Arguments)
    // The first instance runs in another folder: a relative name must not reach it as it is.
    // Names that are no readable file go too: the running one says so.
    if (!arg.isEmpty()) text += FileName_Absolute(arg) + QLatin1Char(';');
  FileList = text;
  return true;
}

void SingleInstance_Release() { HeldLock().reset(); }

namespace {

// Takes the lock when its holder has ended; true when this process holds it now.
bool TakeLockOfEndedHolder() {
  auto lock = std::make_unique<QLockFile>(SingleInstance_LockFileName());
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return false;
  HeldLock() = std::move(lock);
  return true;
}

// Shown once the wait is long enough for the user to wonder, gone with the wait.
class TWaitNotice {
 public:
  TWaitNotice() { FClock.start(); }
  qint64 Elapsed() const { return FClock.elapsed(); }
  void Tick() {
    if (!FLabel && FClock.elapsed() >= HandOverWaitNoticeMs &&
        qobject_cast<QApplication*>(QCoreApplication::instance())) {
      FLabel = std::make_unique<QLabel>(HandOverWaitText);
      FLabel->setObjectName(QStringLiteral("HandOverWaitNotice"));
      FLabel->setWindowTitle(QStringLiteral("Kavro Glimmerpane 6"));
      FLabel->setMargin(16);
      FLabel->show();
    }
    QCoreApplication::processEvents();
  }

 private:
  QElapsedTimer FClock;
  std::unique_ptr<QLabel> FLabel;
};

enum class TSent { Taken, NotTaken, NoAnswer };

TSent SendFrame(QLocalSocket& Socket, const QByteArray& Frame, TWaitNotice& Wait) {
  Socket.write(Frame);
  // The answer says whether the window took the message. Waited for in short steps between which
  // the events run, so that the notice is painted.
  QElapsedTimer clock;
  clock.start();
  while (Socket.bytesAvailable() < 1) {
    if (Socket.state() != QLocalSocket::ConnectedState || clock.elapsed() >= SendTimeoutMs) return TSent::NoAnswer;
    Wait.Tick();
    if (Socket.bytesToWrite() > 0)
      Socket.waitForBytesWritten(50);
    else
      Socket.waitForReadyRead(50);
  }
  char answer = 0;
  Socket.getChar(&answer);
  Socket.disconnectFromServer();
  return answer ? TSent::Taken : TSent::NotTaken;
}

}  // namespace

bool SendFilesToFirstInstance(const QString& FileList) {
  // The names' bytes: a name that is not UTF-8 reaches the first instance as it is.
  const QByteArray text = FileName_ToBytes(FileList);
  QByteArray frame(HeaderBytes, '\0');
  qToLittleEndian<uint32_t>(0, frame.data());
  qToLittleEndian<uint32_t>(uint32_t(text.size()), frame.data() + 4);
  frame += text;
  TWaitNotice wait;
  // A first start at the same moment is not listening yet, or its window is not ready to take
  // names: asked again until it takes them, for a while.
  while (wait.Elapsed() < HandOverConnectWaitMs) {
    QLocalSocket socket;
    socket.connectToServer(SingleInstance_ServerName());
    if (socket.waitForConnected(100)) {
      const TSent sent = SendFrame(socket, frame, wait);
      if (sent == TSent::Taken) return true;
      // No answer: whether they were taken is unknown, and this start opens them rather than lose them.
      if (sent == TSent::NoAnswer) return false;
    }
    // The first start ended before it listened: this one is the first now.
    if (TakeLockOfEndedHolder()) return false;
    wait.Tick();
    QThread::msleep(50);
  }
  return false;
}

void FrmMain_SplitText(const QString& Text, QChar Separator, TStringList* List) {
  KG_ASSERT(List != nullptr, "Assertion failure");
  QString rest = Text;
  while (!rest.isEmpty()) {
    const qsizetype at = rest.indexOf(Separator);
    if (at < 0) {
      List->Add(rest);
      break;
    }
    List->Add(rest.left(at));
    rest.remove(0, at + 1);
  }
}

THandOverServer::THandOverServer(QObject* Target, QObject* Parent) : QObject(Parent), FTarget(Target) {}

THandOverServer::~THandOverServer() {
  if (FServer) FServer->close();
}

bool THandOverServer::Listen() {
  FServer = std::make_unique<QLocalServer>();
  FServer->setSocketOptions(QLocalServer::UserAccessOption);
  const QString name = SingleInstance_ServerName();
  if (!FServer->listen(name)) {
    QLocalServer::removeServer(name);
    if (!FServer->listen(name)) return false;
  }
  connect(FServer.get(), &QLocalServer::newConnection, this, &THandOverServer::NewConnection);
  return true;
}

bool THandOverServer::IsListening() const { return FServer && FServer->isListening(); }

void THandOverServer::NewConnection() {
  while (QLocalSocket* socket = FServer->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
    ReadFrom(socket);
  }
}

void THandOverServer::ReadFrom(QLocalSocket* Socket) {
  QByteArray frame = Socket->property(FrameProperty).toByteArray();
  frame += Socket->readAll();
  if (frame.size() >= HeaderBytes) {
    const uint32_t size = qFromLittleEndian<uint32_t>(frame.constData() + 4);
    if (size > HandOverMaxBytes) {
      Socket->abort();
      return;
    }
    if (uint32_t(frame.size()) >= HeaderBytes + size) {
      TCopyDataStruct data;
      data.dwData = qFromLittleEndian<uint32_t>(frame.constData());
      data.cbData = size;
      data.lpData = frame.constData() + HeaderBytes;
      if (auto* window = qobject_cast<QWidget*>(FTarget)) {
        window->raise();
        window->activateWindow();
      }
      const intptr_t result = SendMessage(FTarget, WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&data));
      Socket->setProperty(FrameProperty, QByteArray());
      Socket->write(QByteArray(1, char(result != 0)));
      Socket->flush();
      Socket->disconnectFromServer();
      return;
    }
  }
  Socket->setProperty(FrameProperty, frame);
}
