#pragma once
// The tablet packet and the event types of the tablet component.
#include <cstdint>
#include <functional>

class QObject;

// One packet of the pen: the fields of the packet-data mask 0x3DE3, 56 bytes.
struct TTabletPacket {
  int32_t pkContext = 0;
  int32_t pkStatus = 0;
  int32_t pkCursor = 0;
  int32_t pkButtons = 0;
  int32_t pkX = 0;
  int32_t pkY = 0;
  int32_t pkNormalPressure = 0;
  int32_t pkTangentPressure = 0;
  struct { int32_t orAzimuth = 0, orAltitude = 0, orTwist = 0; } pkOrientation;
  struct { int32_t roPitch = 0, roRoll = 0, roYaw = 0; } pkRotation;
};
static_assert(sizeof(TTabletPacket) == 56);

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TPacketEvent = std::function<void(QObject* Sender, int32_t PacketSerial, intptr_t Handle, const TTabletPacket& Packet)>;
using TCTXEvent = std::function<void(QObject* Sender, intptr_t CTXHandle, int32_t Flags)>;
using TProximityEvent = std::function<void(QObject* Sender, intptr_t CTXHandle, bool Enter)>;
using TInfoChangedEvent = std::function<void(QObject* Sender, intptr_t ManagerHandle, int32_t Category, int32_t Index)>;
