// Bad input and scarce resources at the platform layer: a picture too large for the free memory
// is refused before its buffer is touched, the readers say what is wrong with a file in words a
// user can act on, and a save into a full, read-only or unwritable place says why and leaves the
// old file as it was.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <cstring>
#include <functional>

#include "kg_paths.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/MemoryRoom.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "support/TempFolder.h"

namespace {

constexpr int64_t MB = int64_t(1) << 20;

struct TFreeMemory {
  explicit TFreeMemory(int64_t Bytes) {
    Memory_SetFreeBytesSource([Bytes] { return Bytes; });
  }
  ~TFreeMemory() { Memory_SetFreeBytesSource(nullptr); }
};

TEST(MemoryRoom, APictureBeyondTheFreeMemoryIsRefusedWithWhatItNeeds) {
  TFreeMemory free(400 * MB);
  TBitmap picture;
  picture.SetPixelFormat(pf32bit);
  try {
    picture.SetSize(16000, 16000);  // 1 GB
    FAIL() << "a 1 GB picture was made with 400 MB free";
  } catch (const EPictureTooLarge& e) {
    EXPECT_EQ(e.Message,
              QStringLiteral("The picture is too large for this computer's memory (it needs 1.0 GB, 0.3 GB are free)"));
  }
  // Nothing was made: the picture is as it was, and one that fits is still made.
  EXPECT_EQ(picture.Width(), 0);
  picture.SetSize(8000, 8000);  // 256 MB
  EXPECT_EQ(picture.Width(), 8000);
}

// The test process in a memory group of its own with little room (cgroup v2, or v1's memory
// controller), as a desktop session or a container puts the program; skipped where the machine
// offers no group that can be made.
class MemoryGroup : public ::testing::Test {
 protected:
  static bool Write(const QString& File, const QByteArray& Text) {
    QFile f(File);
    return f.open(QIODevice::WriteOnly) && f.write(Text) == Text.size() && f.flush();
  }
  static QByteArray Read(const QString& File) {
    QFile f(File);
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
  }
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "making a memory group needs root";
    const QByteArray self = Read(QStringLiteral("/proc/self/cgroup"));
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    const bool v2 = Read(QStringLiteral("/sys/fs/cgroup/cgroup.controllers")).contains("memory");
    const QString root = v2 ? QStringLiteral("/sys/fs/cgroup") : QStringLiteral("/sys/fs/cgroup/memory");
    for (const QByteArray& line : self.split('\n'))
      if (v2 ? line.startsWith("0::") : line.contains(":memory:"))
        Home = root + QString::fromLocal8Bit(line.mid(line.lastIndexOf(':') + 1));
    if (Home.isEmpty() || !QFileInfo::exists(root + QStringLiteral("/cgroup.procs")))
      GTEST_SKIP() << "no memory controller of cgroup v2 or v1 here";
    Group = root + QStringLiteral("/kg-test-") + QString::fromLatin1(pid);
    if (!QDir().mkdir(Group)) GTEST_SKIP() << "no memory group can be made under " << root.toStdString();
    const QByteArray limit = QByteArray::number(300 * MB);
    if (!Write(Group + (v2 ? QStringLiteral("/memory.max") : QStringLiteral("/memory.limit_in_bytes")), limit) ||
        !Write(Group + QStringLiteral("/cgroup.procs"), pid)) {
      QDir().rmdir(Group);
      Group.clear();
      GTEST_SKIP() << "the memory group cannot be limited or joined";
    }
  }
  void TearDown() override {
    if (Group.isEmpty()) return;
    Write(Home + QStringLiteral("/cgroup.procs"), QByteArray::number(qint64(::getpid())));
    QDir().rmdir(Group);
  }
  QString Home, Group;
};

TEST_F(MemoryGroup, APictureBeyondTheGroupsLimitIsRefusedAndOneWithinItIsMade) {
  EXPECT_LE(Memory_FreeBytes(), 300 * MB);
  TBitmap picture;
  picture.SetPixelFormat(pf32bit);
  try {
    picture.SetSize(16000, 16000);  // 1 GB: the kernel would end the process while filling it
    FAIL() << "a 1 GB picture was made in a group of 300 MB";
  } catch (const EPictureTooLarge& e) {
    EXPECT_TRUE(
        e.Message.startsWith(QStringLiteral("The picture is too large for this computer's memory (it needs 1.0 GB, ")))
        << e.Message.toStdString();
  }
  picture.SetSize(4000, 4000);  // 64 MB
  EXPECT_EQ(picture.Height(), 4000);
}

// ---- the readers' words

QByteArray Encoded(const QString& Extension, int W, int H) {
  TIEBitmap picture;
  picture.Allocate(W, H);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < 3 * W; ++x) picture.ScanLine(y)[x] = uint8_t(x * 7 + y * 3);
  TImageEnIO io(&picture);
  return io.SaveToBuffer(Extension);
}

void PutBE32(QByteArray& b, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (24 - 8 * i));
}
void PutLE16(QByteArray& b, int at, uint32_t v) {
  b[at] = char(v);
  b[at + 1] = char(v >> 8);
}
void PutBE16(QByteArray& b, int at, uint32_t v) {
  b[at] = char(v >> 8);
  b[at + 1] = char(v);
}

uint32_t Crc32(const QByteArray& b, int from, int length) {
  uint32_t c = 0xFFFFFFFFu;
  for (int i = from; i < from + length; ++i) {
    c ^= uint8_t(b[i]);
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return ~c;
}

// Each format's header made to claim a width of 40000 pixels.
struct TTooWide {
  const char* Extension;
  std::function<QByteArray()> Make;
};

QString ReadError(const QByteArray& Bytes, const QString& Name) {
  TIEBitmap picture;
  TImageEnIO io(&picture);
  try {
    io.LoadFromBuffer(reinterpret_cast<const uint8_t*>(Bytes.constData()), size_t(Bytes.size()), ioUnknown, Name);
  } catch (const EInvalidGraphic& e) {
    return e.Message;
  }
  return QStringLiteral("(read without an error)");
}

TEST(ReaderWords, AHeaderBeyondTheLimitsSaysThePictureIsTooLarge) {
  const TTooWide cases[] = {
      {"png",
       [] {
         QByteArray b = Encoded(QStringLiteral("png"), 40, 30);
         PutBE32(b, 16, 40000);
         PutBE32(b, 29, Crc32(b, 12, 17));
         return b;
       }},
      {"bmp",
       [] {
         QByteArray b = Encoded(QStringLiteral("bmp"), 40, 30);
         b[18] = char(0x40), b[19] = char(0x9C), b[20] = 0, b[21] = 0;
         return b;
       }},
      {"gif",
       [] {
         QByteArray b = Encoded(QStringLiteral("gif"), 40, 30);
         PutLE16(b, 6, 40000);
         const int descriptor = b.indexOf(char(0x2C), 13);
         PutLE16(b, descriptor + 5, 40000);
         return b;
       }},
      {"jpg",
       [] {
         QByteArray b = Encoded(QStringLiteral("jpg"), 40, 30);
         const int sof = b.indexOf(QByteArray("\xFF\xC0", 2));
         PutBE16(b, sof + 7, 40000);
         return b;
       }},
      {"psd",
       [] {
         QFile f(QStringLiteral(KG_SOURCE_DIR "/fuzz/corpus/psd/raw.psd"));
         f.open(QIODevice::ReadOnly);
         QByteArray b = f.readAll();
         PutBE32(b, 18, 40000);
         return b;
       }},
  };
  for (const TTooWide& c : cases) {
    const QString name = QStringLiteral("/pictures/wide.") + QLatin1String(c.Extension);
    const QString message = ReadError(c.Make(), name);
    EXPECT_TRUE(
        message.startsWith(QStringLiteral("\"%1\" cannot be opened: the picture is too large (40000 x ").arg(name)))
        << message.toStdString();
  }
}

TEST(ReaderWords, ADamagedFileIsNamedAndSaidToBeDamaged) {
  QByteArray png = Encoded(QStringLiteral("png"), 40, 30);
  png[13] = 'X';  // the header's length: no PNG reader can go on
  const QString message = ReadError(png, QStringLiteral("/pictures/broken.png"));
  EXPECT_TRUE(
      message.startsWith(QStringLiteral("\"/pictures/broken.png\" cannot be opened: the file is damaged (PNG: ")))
      << message.toStdString();
}

// ---- saves into full, read-only and refused places

bool Mount(const QString& Folder, const char* Options, unsigned long Flags = 0) {
  return ::mount("tmpfs", QFile::encodeName(Folder).constData(), "tmpfs", Flags, Options) == 0;
}

class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder = Temp.File(QStringLiteral("disk"));
    QDir().mkpath(Folder);
    if (::geteuid() != 0 || !Mount(Folder, "size=1m")) GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    Mounted = true;
  }
  void TearDown() override {
    if (Mounted) ::umount2(QFile::encodeName(Folder).constData(), MNT_DETACH);
  }
  QByteArray FileBytes(const QString& Name) {
    QFile f(Name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  TempFolder Temp;
  QString Folder;
  bool Mounted = false;
};

TEST_F(SmallDisk, AFullDiskSaysHowMuchRoomIsNeededAndKeepsTheOldFile) {
  const QString name = Folder + QStringLiteral("/out.png");
  const QByteArray old(100 * 1024, 'o');
  ASSERT_TRUE(WriteFileAtomic(name, old.constData(), old.size()));
  const QByteArray big(3 * MB, 'n');
  QString why;
  EXPECT_FALSE(WriteFileAtomic(name, big.constData(), big.size(), &why));
  EXPECT_TRUE(
      why.startsWith(QStringLiteral("There is not enough room on the disk to save \"%1\": 3 MB needed, ").arg(name)))
      << why.toStdString();
  EXPECT_TRUE(why.endsWith(QStringLiteral(" MB free"))) << why.toStdString();
  EXPECT_EQ(FileBytes(name), old);
  EXPECT_EQ(QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("out.png")});
}

TEST_F(SmallDisk, AReadOnlyDiskAndATooLongNameSaySo) {
  const QString name = Folder + QStringLiteral("/out.png");
  const QByteArray old(1000, 'o');
  ASSERT_TRUE(WriteFileAtomic(name, old.constData(), old.size()));
  ASSERT_EQ(::mount("tmpfs", QFile::encodeName(Folder).constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=1m"), 0);
  QString why;
  EXPECT_FALSE(WriteFileAtomic(name, "new", 3, &why));
  EXPECT_EQ(why, QStringLiteral("\"%1\" cannot be saved: the disk is read-only").arg(name));
  EXPECT_EQ(FileBytes(name), old);
  const QString longName = Temp.File(QString(300, QLatin1Char('a')) + QStringLiteral(".png"));
  EXPECT_FALSE(WriteFileAtomic(longName, "new", 3, &why));
  EXPECT_EQ(why,
            QStringLiteral("The name \"%1\" is too long: shorten the name or choose another folder").arg(longName));
}

}  // namespace
