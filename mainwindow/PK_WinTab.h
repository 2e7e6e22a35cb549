#pragma once
// Pen pressure from a graphics tablet. The desktop delivers the pen as Qt tablet events; the
// component watches them for the whole application (proximity is reported to the application
// only), keeps the last packet and whether the pen is near the tablet, and never consumes an
// event, so the pen still reaches the widgets as a mouse.
#include <QtCore/QObject>
#include <QtCore/QString>

#include <atomic>
#include <cstdint>

#include "mainwindow/PK_WinTab_Const.h"

class QTabletEvent;

class TPellikWinTab : public QObject {
  Q_OBJECT
 public:
  explicit TPellikWinTab(QObject* Owner);
  ~TPellikWinTab() override;

  // Pressure of a full press in packet units (the tablets' common 1024 levels).
  static constexpr int32_t MaxNormalPressure = 1023;
  // Whether tablet input can be had at all (a GUI application exists); tests replace it to act
  // as a machine without tablet support.
  static bool (*TabletInputAvailable)();

  bool Active() const { return FActive.load(); }
  // Activating twice opens one context; without tablet input the component stays inactive.
  void SetActive(bool Value);
  bool Enabled() const { return FActive && FEnabled; }
  void SetEnabled(bool Value);
  bool InProximity() const { return FInProximity.load(); }
  // Read by the stroke thread; a torn read costs at most one dab's pressure.
  int32_t NormalPressure() const { return FNormalPressure.load(); }
  TTabletPacket Packet() const;

  QString WinTabId() const;
  QString SpecVersion() const;
  QString ImplVersion() const;
  int32_t NDevices() const;
  int32_t NCursors() const { return 0; }
  int32_t NContexts() const { return Active() ? 1 : 0; }
  int32_t Contexts() const { return Active() ? 1 : 0; }
  int32_t PktRate() const { return 0; }
  QString DeviceName() const;
  QString CursorName() const;
  QString ExtensionName() const;
  // A version word as "major.minor" (0x0104 -> "1.4").
  static QString VersionText(uint16_t Word);
  // Contexts opened so far.
  int32_t ContextsOpened() const { return FContextsOpened; }

  TNotifyEvent OnStart, OnStop;
  TPacketEvent OnPacket, OnCSRChange;
  TCTXEvent OnContextOpen, OnContextClose, OnContextUpdate, OnContextOverlap;
  TProximityEvent OnProximity;
  TInfoChangedEvent OnInfoChange;

  // One tablet event as the desktop delivers it (also what tests send).
  void HandleTabletEvent(const QTabletEvent& Event);

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void SetProximity(bool Enter);

  std::atomic<bool> FActive{false};
  bool FEnabled = true;
  std::atomic<bool> FInProximity{false};
  std::atomic<int32_t> FNormalPressure{0};
  TTabletPacket FPacket;
  int32_t FSerial = 0;
  int32_t FContextsOpened = 0;
  QString FDeviceName;
  QString FCursorName;
};
