/*
 * Turns Qt tablet events into packets, pen pressure and proximity. SetActive installs the object
 * as an event filter on the application; eventFilter then passes tablet events to
 * HandleTabletEvent, which notes the device, updates proximity and, while enabled, fills the
 * packet and calls OnPacket. The descriptive getters read the same state and give a placeholder or
 * zero while inactive.
 */
#include "mainwindow/PK_WinTab.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPointingDevice>
#include <QtGui/QTabletEvent>

#include <cmath>

namespace {
const QString NoTablet = QStringLiteral("No active Tablet found");
// The cast gives null both for a missing application and for a console-only one.
bool GuiApplicationExists() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }
constexpr uint16_t SpecVersionWord = 0x0104;
}  // namespace

bool (*TPellikWinTab::TabletInputAvailable)() = GuiApplicationExists;

TPellikWinTab::TPellikWinTab(QObject* Owner) : QObject(Owner) {}

TPellikWinTab::~TPellikWinTab() {
  // The application must not route events to a component that is gone.
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void TPellikWinTab::SetActive(bool Value) {
  if (Value == FActive) return;
  if (Value) {
    if (!TabletInputAvailable || !TabletInputAvailable()) return;
    QCoreApplication::instance()->installEventFilter(this);
    FActive = true;
    ++FContextsOpened;
    // Each activation enables packets again, so an earlier SetEnabled(false) does not outlast a
    // restart.
    FEnabled = true;
    if (OnStart) OnStart(this);
    return;
  }
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  FActive = false;
  // Cleared without calling OnProximity: listeners learn of the stop through OnStop only.
  FInProximity = false;
  if (OnStop) OnStop(this);
}

void TPellikWinTab::SetEnabled(bool Value) {
  if (FActive) FEnabled = Value;
}

// FPacket's own pressure field is never written; the current value lives in the atomic and is
// merged into the copy here.
TTabletPacket TPellikWinTab::Packet() const {
  TTabletPacket p = FPacket;
  p.pkNormalPressure = FNormalPressure;
  return p;
}

QString TPellikWinTab::VersionText(uint16_t Word) {
  return QString::number(Word >> 8) + QLatin1Char('.') + QString::number(Word & 0xFF);
}

QString TPellikWinTab::WinTabId() const { return Active() ? QStringLiteral("Qt tablet input") : NoTablet; }
QString TPellikWinTab::SpecVersion() const { return Active() ? VersionText(SpecVersionWord) : QStringLiteral("0"); }
QString TPellikWinTab::ImplVersion() const {
  // Major goes in the high byte, minor in the low: Qt 6.5 gives 0x0605, shown as "6.5".
  return Active() ? VersionText(uint16_t((QT_VERSION_MAJOR << 8) | QT_VERSION_MINOR)) : QStringLiteral("0");
}
int32_t TPellikWinTab::NDevices() const { return Active() && !FDeviceName.isEmpty() ? 1 : 0; }
QString TPellikWinTab::DeviceName() const { return Active() && !FDeviceName.isEmpty() ? FDeviceName : NoTablet; }
QString TPellikWinTab::CursorName() const { return Active() && !FCursorName.isEmpty() ? FCursorName : NoTablet; }
QString TPellikWinTab::ExtensionName() const { return NoTablet; }

void TPellikWinTab::SetProximity(bool Enter) {
  FInProximity = Enter;
  if (OnProximity) OnProximity(this, 1, Enter);
}

void TPellikWinTab::HandleTabletEvent(const QTabletEvent& Event) {
  if (!FActive) return;
  // Done before the switch, so an OnProximity handler already sees the names of the pen that
  // arrived.
  if (const QPointingDevice* device = Event.pointingDevice()) {
    FDeviceName = device->name();
    FCursorName = device->pointerType() == QPointingDevice::PointerType::Eraser ? QStringLiteral("Eraser")
                                                                                  : QStringLiteral("Pressure Stylus");
  }
  switch (Event.type()) {
    case QEvent::TabletEnterProximity: SetProximity(true); return;
    case QEvent::TabletLeaveProximity: SetProximity(false); return;
    case QEvent::TabletPress: case QEvent::TabletMove: case QEvent::TabletRelease: break;
    default: return;
  }
  // Some desktops send no proximity notice: a pen that reports is near the tablet.
  if (!FInProximity) SetProximity(true);
  // Checked after proximity, which is thus still tracked while packets are disabled.
  if (!FEnabled) return;
  FPacket.pkContext = 1;
  FPacket.pkButtons = int32_t(Event.buttons());
  FPacket.pkX = int32_t(std::lround(Event.globalPosition().x()));
  FPacket.pkY = int32_t(std::lround(Event.globalPosition().y()));
  FPacket.pkTangentPressure = int32_t(std::lround(Event.tangentialPressure() * MaxNormalPressure));
  // Tenths of a degree: 45.5 becomes 455.
  FPacket.pkRotation.roYaw = int32_t(std::lround(Event.rotation() * 10));
  // A release counts as no pressure whatever the event reports, so none lingers after the pen
  // lifts.
  const double pressure = Event.type() == QEvent::TabletRelease ? 0.0 : Event.pressure();
  // Half pressure gives 0.5 x 1023 = 511.5, rounded to 512.
  FNormalPressure = int32_t(std::lround(std::clamp(pressure, 0.0, 1.0) * MaxNormalPressure));
  // The serial grows only when a handler is set; the first packet delivered is 1, and reactivating
  // does not reset it.
  if (OnPacket) OnPacket(this, ++FSerial, 1, Packet());
}

bool TPellikWinTab::eventFilter(QObject*, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::TabletEnterProximity: case QEvent::TabletLeaveProximity: case QEvent::TabletPress:
    case QEvent::TabletMove: case QEvent::TabletRelease:
      HandleTabletEvent(*static_cast<QTabletEvent*>(Event));
      break;
    default:
      break;
  }
  return false;
}
