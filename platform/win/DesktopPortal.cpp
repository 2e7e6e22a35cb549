/*
 * Turns the portal's asynchronous request and Response signal into blocking calls. Request sends
 * one method call over the session bus and runs a local event loop until the signal, a bus error
 * or the timeout ends it; its two callers then check and convert the values it hands back. Token
 * and response object belong to a single request, so one started while another waits does not take
 * its answer.
 */
#include "platform/win/DesktopPortal.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtCore/QUuid>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusObjectPath>
#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
// A desktop dialog waits for the user; after this long the request is given up.
constexpr int AnswerTimeoutMs = 120000;

// Receives the Response signal of one request object.
class TResponse : public QObject {
  Q_OBJECT
 public:
  QEventLoop Loop;
  uint Code = 2;
  QVariantMap Results;
  // Tells a real answer from a loop ended by an error or the timeout; Code and Results count only
  // when it is true.
  bool Answered = false;
 public Q_SLOTS:
  void Response(uint ResponseCode, const QVariantMap& Values) {
    Code = ResponseCode;
    Results = Values;
    Answered = true;
    Loop.quit();
  }
};

// Calls Method of Interface with (parent window, options) and waits for the request's answer.
// The request's path is known before the call (token and sender), so the answer cannot slip by.
bool Request(const QString& Interface, const QString& Method, QVariantMap& Results, QString& Error) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    Error = QStringLiteral("The desktop portal cannot be reached: there is no session bus.");
    return false;
  }
  // Id128 gives 32 hex digits without braces or hyphens, which a bus object path would not accept.
  const QString token = QStringLiteral("kavro") + QUuid::createUuid().toString(QUuid::Id128);
  // A unique bus name such as ":1.42" becomes "1_42", so the path ends in "/request/1_42/" plus
  // the token. It must match the portal's own spelling, or the signal is missed.
  QString sender = bus.baseService().mid(1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  const QString path = kPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
  TResponse response;
  bus.connect(kService, path, kRequest, QStringLiteral("Response"), &response, SLOT(Response(uint, QVariantMap)));

  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, Interface, Method);
  QVariantMap options{{QStringLiteral("handle_token"), token}};
  if (Method == QLatin1String("Screenshot")) options.insert(QStringLiteral("interactive"), false);
  call << QString() << options;
  QDBusPendingCallWatcher watcher(bus.asyncCall(call));
  // A good reply only confirms the request and leaves the loop running; the user's choice comes
  // later through Response.
  QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &response.Loop, [&] {
    if (watcher.isError()) response.Loop.quit();
  });
  QTimer::singleShot(AnswerTimeoutMs, &response.Loop, &QEventLoop::quit);
  response.Loop.exec();
  bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &response, SLOT(Response(uint, QVariantMap)));
  // Tested first: a failed call also leaves Answered false and would get the vaguer message.
  if (watcher.isError()) {
    Error = QStringLiteral("The desktop portal refused the request: %1").arg(watcher.error().message());
    return false;
  }
  if (!response.Answered) {
    Error = QStringLiteral("The desktop portal did not answer.");
    return false;
  }
  // 1: the user cancelled; 2: the desktop ended it otherwise.
  if (response.Code != 0) {
    // A cancel adds no message, so an Error that came in empty stays empty. Portal_Screenshot then
    // supplies its own text; Portal_PickColor passes the empty one on.
    if (response.Code != 1) Error = QStringLiteral("The desktop did not allow the program to read the screen.");
    return false;
  }
  Results = response.Results;
  return true;
}

}  // namespace

// The prefix test also matches "wayland-egl".
bool Portal_Needed() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

bool Portal_Screenshot(QImage& Picture, QString& Error) {
  QVariantMap results;
  if (!Request(QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"), results, Error)) {
    if (Error.isEmpty()) Error = QStringLiteral("The screen capture was cancelled.");
    return false;
  }
  const QUrl uri(results.value(QStringLiteral("uri")).toString());
  // A URI that is no local file gives a null picture and takes the same failure path as an
  // unreadable one.
  Picture = uri.isLocalFile() ? QImage(uri.toLocalFile()) : QImage();
  if (Picture.isNull()) {
    Error = QStringLiteral("The desktop portal's screen picture could not be read.");
    return false;
  }
  return true;
}

bool Portal_PickColor(QColor& Color, QString& Error) {
  QVariantMap results;
  if (!Request(QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("PickColor"), results, Error))
    return false;
  // The colour is a struct of three doubles from 0 to 1.
  const QVariant value = results.value(QStringLiteral("color"));
  // -1 lies outside the accepted range, so a missing or differently typed colour fails the check
  // below.
  double r = -1, g = -1, b = -1;
  if (value.canConvert<QDBusArgument>()) {
    const QDBusArgument arg = value.value<QDBusArgument>();
    arg.beginStructure();
    arg >> r >> g >> b;
    arg.endStructure();
  }
  if (r < 0 || r > 1 || g < 0 || g > 1 || b < 0 || b > 1) {
    Error = QStringLiteral("The desktop portal gave no colour.");
    return false;
  }
  Color = QColor::fromRgbF(float(r), float(g), float(b));
  return true;
}

#include "DesktopPortal.moc"
