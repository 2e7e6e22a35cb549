#include "platform/vcl/MemoryRoom.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStringList>
#include <algorithm>
#include <mutex>

#include "platform/vcl/FileRoad.h"

namespace {

// Room left for the program's own small allocations, its windows and the file cache.
constexpr int64_t kMargin = int64_t(96) << 20;

std::mutex& SourceLock() {
  static auto* lock = new std::mutex;  // never destroyed: pictures may be made during exit
  return *lock;
}

std::function<int64_t()>*& Source() {
  static std::function<int64_t()>* source = nullptr;
  return source;
}

QByteArray ReadSmallFile(const QString& Name) {
  QFile f(Name);
  return f.open(QIODevice::ReadOnly) ? f.read(1 << 16) : QByteArray();
}

// A "key value" line of a /proc or cgroup statistics file, in bytes (Scale 1024 for kB); -1 when absent.
int64_t StatValue(const QByteArray& Text, const QByteArray& Key, int64_t Scale) {
  for (const QByteArray& line : Text.split('\n')) {
    if (!line.startsWith(Key)) continue;
    const QList<QByteArray> parts = line.mid(Key.size()).simplified().split(' ');
    bool ok = false;
    const int64_t v = parts.isEmpty() ? 0 : parts[0].toLongLong(&ok);
    return ok ? v * Scale : -1;
  }
  return -1;
}

// The room left in one memory group: its limit less what it holds, reclaimable file cache counted
// as room; -1 when the group sets no limit.
int64_t RoomIn(const QString& Group, const QString& Limit, const QString& Usage, const QByteArray& CacheKey) {
  bool ok = false;
  const int64_t max = ReadSmallFile(Group + Limit).trimmed().toLongLong(&ok);
  // "max", no memory controller at this level, or the "no limit" number of the older groups.
  if (!ok || max >= (int64_t(1) << 60)) return -1;
  const int64_t used = ReadSmallFile(Group + Usage).trimmed().toLongLong();
  const int64_t cache =
      std::max<int64_t>(0, StatValue(ReadSmallFile(Group + QStringLiteral("/memory.stat")), CacheKey, 1));
  return std::max<int64_t>(0, max - used + cache);
}

// The tightest room of the memory groups the process runs in and their parents (cgroup v2, or
// the memory controller of v1); -1 when no limit applies.
int64_t GroupRoom() {
  int64_t room = -1;
  const auto tighten = [&room](int64_t left) {
    if (left >= 0) room = room < 0 ? left : std::min(room, left);
  };
  for (const QByteArray& line : ReadSmallFile(QStringLiteral("/proc/self/cgroup")).split('\n')) {
    const bool unified = line.startsWith("0::");
    const int controllers = line.indexOf(':');
    const bool memory = !unified && controllers > 0 && line.mid(controllers + 1).startsWith("memory:");
    if (!unified && !memory) continue;
    const QString path = QString::fromLocal8Bit(line.mid(line.indexOf(':', controllers + 1) + 1).trimmed());
    const QString root = unified ? (FileRoad_Exists(QStringLiteral("/sys/fs/cgroup/cgroup.controllers"))
                                        ? QStringLiteral("/sys/fs/cgroup")
                                        : QStringLiteral("/sys/fs/cgroup/unified"))
                                 : QStringLiteral("/sys/fs/cgroup/memory");
    for (QString group = root + path; group.startsWith(root); group = group.left(group.lastIndexOf(QLatin1Char('/')))) {
      while (group.endsWith(QLatin1Char('/'))) group.chop(1);
      if (unified)
        tighten(RoomIn(group, QStringLiteral("/memory.max"), QStringLiteral("/memory.current"), "inactive_file "));
      else
        tighten(RoomIn(group, QStringLiteral("/memory.limit_in_bytes"), QStringLiteral("/memory.usage_in_bytes"),
                       "total_inactive_file "));
      if (group == root) break;
    }
  }
  return room;
}

int64_t SystemFreeBytes() {
  const int64_t available = StatValue(ReadSmallFile(QStringLiteral("/proc/meminfo")), "MemAvailable:", 1024);
  const int64_t group = GroupRoom();
  if (available < 0) return group;
  return group < 0 ? available : std::min(available, group);
}

QString Gigabytes(int64_t Bytes) {
  return QString::number(double(std::max<int64_t>(0, Bytes)) / double(int64_t(1) << 30), 'f', 1);
}

}  // namespace

int64_t Memory_FreeBytes() {
  {
    const std::lock_guard<std::mutex> hold(SourceLock());
    if (Source()) return (*Source())();
  }
  return SystemFreeBytes();
}

void Memory_SetFreeBytesSource(std::function<int64_t()> Source_) {
  const std::lock_guard<std::mutex> hold(SourceLock());
  delete Source();
  Source() = Source_ ? new std::function<int64_t()>(std::move(Source_)) : nullptr;
}

QString Memory_TooLargeText(int64_t Needed, int64_t Free) {
  return QStringLiteral("The picture is too large for this computer's memory (it needs %1 GB, %2 GB are free)")
      .arg(Gigabytes(Needed), Gigabytes(Free));
}

void Memory_Require(int64_t Bytes, int64_t Releasable) {
  const int64_t free = Memory_FreeBytes();
  if (free < 0) return;  // nothing to weigh against: as before
  const int64_t room = free + std::max<int64_t>(0, Releasable);
  if (Bytes + kMargin > room) throw EPictureTooLarge(Memory_TooLargeText(Bytes, room - kMargin));
}
