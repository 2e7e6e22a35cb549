// The desktop portal client against a stand-in portal on the session bus. The test needs a bus of
// its own: ctest runs it under dbus-run-session; without a session bus it is skipped.
#include <gtest/gtest.h>

#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtDBus/QDBusArgument>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusObjectPath>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include "platform/win/DesktopPortal.h"
#include "support/TempFolder.h"

namespace {

// Answers Screenshot and PickColor as a desktop does: a request object path at once, then the
// Response signal on it.
class StandInPortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
 public:
  explicit StandInPortal(QDBusConnection Connection) : Bus(std::move(Connection)) {}
  QDBusConnection Bus;
  uint Code = 0;
  QString Uri;
  double Red = 0, Green = 0, Blue = 0;
  QVariantMap LastOptions;

 public Q_SLOTS:
  QDBusObjectPath Screenshot(const QString&, const QVariantMap& Options, const QDBusMessage& Message) {
    return Answer(Options, Message, {{"uri", Uri}});
  }
  QDBusObjectPath PickColor(const QString&, const QVariantMap& Options, const QDBusMessage& Message) {
    QDBusArgument colour;
    colour.beginStructure();
    colour << Red << Green << Blue;
    colour.endStructure();
    return Answer(Options, Message, {{"color", QVariant::fromValue(colour)}});
  }

 private:
  QDBusObjectPath Answer(const QVariantMap& Options, const QDBusMessage& Message, const QVariantMap& Results) {
    LastOptions = Options;
    QString sender = Message.service().mid(1);
    sender.replace('.', '_');
    const QString path = "/org/freedesktop/portal/desktop/request/" + sender + "/" + Options.value("handle_token").toString();
    const uint code = Code;
    QTimer::singleShot(20, this, [this, path, code, Results] {
      QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
      signal << code << (code == 0 ? Results : QVariantMap());
      Bus.send(signal);
    });
    return QDBusObjectPath(path);
  }
};

class DesktopPortal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus (ctest runs this under dbus-run-session)";
    // The portal on a connection of its own, as another process would be.
    Bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "standin-portal"));
    Portal = std::make_unique<StandInPortal>(*Bus);
    ASSERT_TRUE(Bus->registerObject("/org/freedesktop/portal/desktop", Portal.get(), QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(Bus->registerService("org.freedesktop.portal.Desktop"));
  }
  void TearDown() override {
    if (!Bus) return;
    Bus->unregisterService("org.freedesktop.portal.Desktop");
    Bus->unregisterObject("/org/freedesktop/portal/desktop");
    QDBusConnection::disconnectFromBus("standin-portal");
  }
  std::unique_ptr<QDBusConnection> Bus;
  std::unique_ptr<StandInPortal> Portal;
  TempFolder Tmp;
};

}  // namespace

TEST_F(DesktopPortal, ScreenshotHandsOverThePortalsPictureOrSaysWhyNot) {
  QImage screen(64, 40, QImage::Format_RGB32);
  screen.fill(QColor(10, 200, 30));
  const QString file = Tmp.File("screen.png");
  ASSERT_TRUE(screen.save(file));
  Portal->Uri = QUrl::fromLocalFile(file).toString();
  QImage got;
  QString error;
  ASSERT_TRUE(Portal_Screenshot(got, error)) << error.toStdString();
  EXPECT_EQ(got.size(), QSize(64, 40));
  EXPECT_EQ(QColor(got.pixel(5, 5)), QColor(10, 200, 30));
  EXPECT_EQ(Portal->LastOptions.value("interactive").toBool(), false);

  // Refused by the desktop, cancelled by the user, or a picture that is not there: an error, no picture.
  for (uint code : {2u, 1u}) {
    Portal->Code = code;
    got = QImage();
    EXPECT_FALSE(Portal_Screenshot(got, error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(got.isNull());
  }
  Portal->Code = 0;
  Portal->Uri = QUrl::fromLocalFile(Tmp.File("gone.png")).toString();
  EXPECT_FALSE(Portal_Screenshot(got, error));
  EXPECT_TRUE(error.contains("could not be read")) << error.toStdString();
}

TEST_F(DesktopPortal, PickColorGivesTheDesktopsColourAndNothingWhenCancelled) {
  Portal->Red = 1.0;
  Portal->Green = 0.5;
  Portal->Blue = 0.0;
  QColor got;
  QString error;
  ASSERT_TRUE(Portal_PickColor(got, error)) << error.toStdString();
  EXPECT_EQ(got.red(), 255);
  EXPECT_NEAR(got.green(), 128, 1);
  EXPECT_EQ(got.blue(), 0);

  Portal->Code = 1;
  got = QColor();
  EXPECT_FALSE(Portal_PickColor(got, error));
  EXPECT_TRUE(error.isEmpty());  // the user cancelled: nothing to say
  EXPECT_FALSE(got.isValid());
}

TEST_F(DesktopPortal, WithoutAPortalOnTheBusTheCallFailsWithAMessage) {
  Bus->unregisterService("org.freedesktop.portal.Desktop");
  QImage got;
  QString error;
  EXPECT_FALSE(Portal_Screenshot(got, error));
  EXPECT_TRUE(error.contains("refused")) << error.toStdString();
}

#include "DesktopPortalTest.moc"
