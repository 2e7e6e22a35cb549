// Bad input and scarce resources at the platform layer: a picture too large for the free memory
// is refused before its buffer is touched, the readers say what is wrong with a file in words a
// user can act on (a picture cut short opens with the rows that are there), and a save into a full, read-only or
// unwritable place says why and leaves the old file as it was.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "kg_paths.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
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
  KG_ReleaseKeptPixels();  // warm blocks of an earlier run would count as free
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

// A file larger than the free memory is refused before its bytes are read into a buffer that
// would not fit, as a picture would be (a sparse file of 80 MB, 40 MB free).
TEST(MemoryRoom, AFileBeyondTheFreeMemoryIsRefusedBeforeItIsRead) {
  TempFolder folder;
  const QString name = folder.File(QStringLiteral("large.ppm"));
  {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("P6\n4000 6000\n255\n");
    ASSERT_TRUE(f.resize(80 * MB));
  }
  KG_ReleaseKeptPixels();  // warm blocks would count as free
  TFreeMemory free(40 * MB);
  EXPECT_THROW((void)TImageEnIO::ReadFile(name), EPictureTooLarge);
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

// ---- pictures cut short, and headers that claim more than their file holds

constexpr int kW = 40, kH = 64;

// Noise with a gradient: compresses poorly, so a cut keeps many rows' data behind it.
TIEBitmap Noisy() {
  TIEBitmap p;
  p.Allocate(kW, kH);
  uint32_t seed = 7;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < 3 * kW; ++x) {
      seed = seed * 1664525u + 1013904223u;
      p.ScanLine(y)[x] = uint8_t((seed >> 26) + x * 3 + y * 2);
    }
  return p;
}

QByteArray NoisyEncoded(const char* Extension, const std::function<void(TIOParams&)>& Set = {}) {
  TIEBitmap p = Noisy();
  TImageEnIO io(&p);
  if (Set) Set(io.Params);
  return io.SaveToBuffer(QLatin1String(Extension));
}

void Be16(QByteArray& b, uint32_t v) {
  b.append(char(v >> 8));
  b.append(char(v));
}
void Be32(QByteArray& b, uint32_t v) {
  Be16(b, v >> 16);
  Be16(b, v);
}
void Le16(QByteArray& b, uint32_t v) {
  b.append(char(v));
  b.append(char(v >> 8));
}
void Le32(QByteArray& b, uint32_t v) {
  Le16(b, v);
  Le16(b, v >> 16);
}

// An RGB PSD of the picture, raw or PackBits (rows of one literal run each).
QByteArray Psd(const TIEBitmap& p, bool PackBits, uint32_t Width = kW, uint32_t Height = kH) {
  QByteArray b("8BPS");
  Be16(b, 1);
  b.append(6, '\0');
  Be16(b, 3);
  Be32(b, Height);
  Be32(b, Width);
  Be16(b, 8);
  Be16(b, 3);
  Be32(b, 0);
  Be32(b, 0);
  Be32(b, 0);
  Be16(b, PackBits ? 1 : 0);
  if (PackBits)
    for (int i = 0; i < 3 * p.Height(); ++i) Be16(b, uint32_t(p.Width() + 1));
  for (int c = 0; c < 3; ++c)
    for (int y = 0; y < p.Height(); ++y) {
      if (PackBits) b.append(char(p.Width() - 1));
      for (int x = 0; x < p.Width(); ++x) b.append(char(p.ScanLine(y)[3 * x + 2 - c]));
    }
  return b;
}

// An uncompressed RGB TIFF with its directory first and four rows of the picture a strip (the
// header's height shared among as many strips).
QByteArray Tiff(const TIEBitmap& p, uint32_t Width = kW, uint32_t Height = kH) {
  const uint32_t strips = uint32_t(p.Height() + 3) / 4, entries = 9;
  const uint32_t ifdEnd = 8 + 2 + entries * 12 + 4;
  const uint32_t bitsAt = ifdEnd, offsetsAt = bitsAt + 6, countsAt = offsetsAt + 4 * strips,
                 dataAt = countsAt + 4 * strips;
  const uint32_t row = uint32_t(p.Width()) * 3;
  QByteArray b("II*\0", 4);
  Le32(b, 8);
  Le16(b, entries);
  auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
    Le16(b, tag);
    Le16(b, type);
    Le32(b, count);
    if (type == 3 && count == 1) {
      Le16(b, value);
      Le16(b, 0);
    } else {
      Le32(b, value);
    }
  };
  entry(256, 4, 1, Width);
  entry(257, 4, 1, Height);
  entry(258, 3, 3, bitsAt);
  entry(259, 3, 1, 1);
  entry(262, 3, 1, 2);
  entry(273, 4, strips, offsetsAt);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, (Height + strips - 1) / strips);
  entry(279, 4, strips, countsAt);
  Le32(b, 0);
  for (int i = 0; i < 3; ++i) Le16(b, 8);
  for (uint32_t s = 0; s < strips; ++s) Le32(b, dataAt + s * 4 * row);
  for (uint32_t s = 0; s < strips; ++s) Le32(b, std::min<uint32_t>(4, uint32_t(p.Height()) - 4 * s) * row);
  for (int y = 0; y < p.Height(); ++y)
    for (int x = 0; x < p.Width(); ++x) {
      const uint8_t* s = p.ScanLine(y) + 3 * x;
      b.append(char(s[2]));
      b.append(char(s[1]));
      b.append(char(s[0]));
    }
  return b;
}

struct TRead {
  TIEBitmap Picture;
  TIOParams Params;
};

TRead Read(const QByteArray& Bytes, const QString& Name) {
  TRead r;
  TImageEnIO io(&r.Picture);
  io.LoadFromBuffer(reinterpret_cast<const uint8_t*>(Bytes.constData()), size_t(Bytes.size()), ioUnknown, Name);
  r.Params = io.Params;
  return r;
}

struct TCut {
  const char* Extension;
  std::function<QByteArray()> Make;
  double Kept;  // share of the file's bytes left
  bool FromBottom;
};

TEST(ReaderWords, ACutPictureOpensWithTheRowsThatAreThereAndSaysHowMany) {
  const TCut cases[] = {
      {"png", [] { return NoisyEncoded("png"); }, 0.5, false},
      {"jpg", [] { return NoisyEncoded("jpg"); }, 0.7, false},
      {"gif", [] { return NoisyEncoded("gif"); }, 0.5, false},
      {"bmp", [] { return NoisyEncoded("bmp"); }, 0.5, true},
      {"tif", [] { return Tiff(Noisy()); }, 0.5, false},
      {"psd", [] { return Psd(Noisy(), false); }, 0.85, false},
      {"psd", [] { return Psd(Noisy(), true); }, 0.85, false},
      {"bmp", [] { return NoisyEncoded("bmp", [](TIOParams& p) { p.SamplesPerPixel = 4; }); }, 0.5, true},
      {"bmp",
       [] {
         return NoisyEncoded("bmp", [](TIOParams& p) {
           p.SamplesPerPixel = 1;
           p.BMP_Compression = 1;
         });
       },
       0.5, true},
  };
  for (const TCut& c : cases) {
    SCOPED_TRACE(c.Extension);
    const QString name = QStringLiteral("/pictures/cut.") + QLatin1String(c.Extension);
    const QByteArray whole = c.Make();
    const TRead all = Read(whole, name);
    EXPECT_EQ(all.Params.RowsRead, kH);
    EXPECT_TRUE(IE_DamagedRowsText(all.Params).isEmpty());

    TRead cut;
    ASSERT_NO_THROW(cut = Read(whole.left(int(whole.size() * c.Kept)), name));
    ASSERT_EQ(cut.Picture.Height(), kH);
    const int rows = cut.Params.RowsRead;
    EXPECT_GT(rows, kH / 8);
    EXPECT_LT(rows, kH);
    for (int i = 0; i < rows; ++i) {
      const int y = c.FromBottom ? kH - 1 - i : i;
      ASSERT_EQ(std::memcmp(cut.Picture.ScanLine(y), all.Picture.ScanLine(y), 3 * kW), 0) << "row " << y;
    }
    EXPECT_EQ(IE_DamagedRowsText(cut.Params), QStringLiteral("\"%1\" is damaged: only the %2 %3 rows could be read")
                                                  .arg(name, c.FromBottom ? "bottom" : "top")
                                                  .arg(rows));
  }
}

// Pictures stored in passes, progressive scans or one channel after another: a cut leaves every
// row, at less detail or with fewer channels, and the words say only part could be read.
TEST(ReaderWords, APictureCutBeforeItsLastPassOrChannelOpensWithWhatArrived) {
  const TCut cases[] = {
      {"jpg", [] { return NoisyEncoded("jpg", [](TIOParams& p) { p.JPEG_Progressive = true; }); }, 0.6, false},
      {"png", [] { return NoisyEncoded("png", [](TIOParams& p) { p.PNG_Interlaced = true; }); }, 0.4, false},
      {"gif", [] { return NoisyEncoded("gif", [](TIOParams& p) { p.GIF_Interlaced = true; }); }, 0.4, false},
      {"psd", [] { return Psd(Noisy(), false); }, 0.6, false},
      {"psd", [] { return Psd(Noisy(), true); }, 0.6, false},
  };
  // Mean difference of every byte of the pictures.
  auto distance = [](const TIEBitmap& a, const TIEBitmap& b) {
    double sum = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < 3 * kW; ++x) sum += std::abs(int(a.ScanLine(y)[x]) - int(b.ScanLine(y)[x]));
    return sum / (3 * kW * kH);
  };
  TIEBitmap black;
  black.Allocate(kW, kH);
  for (int y = 0; y < kH; ++y) std::memset(black.ScanLine(y), 0, 3 * kW);
  for (const TCut& c : cases) {
    const QString name = QStringLiteral("/pictures/cut.") + QLatin1String(c.Extension);
    const QByteArray whole = c.Make();
    SCOPED_TRACE(name.toStdString() + " of " + std::to_string(whole.size()) + " bytes");
    const TRead all = Read(whole, name);
    TRead cut;
    ASSERT_NO_THROW(cut = Read(whole.left(int(whole.size() * c.Kept)), name));
    ASSERT_EQ(cut.Picture.Height(), kH);
    EXPECT_EQ(IE_DamagedRowsText(cut.Params),
              QStringLiteral("\"%1\" is damaged: only part of it could be read").arg(name));
    // What arrived holds most of the picture.
    EXPECT_LT(distance(cut.Picture, all.Picture), distance(black, all.Picture) / 2);
  }
}

TEST(ReaderWords, AFileCutBeforeItsFirstRowIsRefusedAsDamaged) {
  // Each cut just past the headers: no row's data is there, in no pass, scan or channel.
  const auto jpegScan = [](const QByteArray& b) { return b.indexOf(QByteArray("\xFF\xDA", 2)) + 16; };
  const struct {
    const char* Extension;
    QByteArray Whole;
    std::function<int(const QByteArray&)> Cut;
  } cases[] = {
      {"jpg", NoisyEncoded("jpg"), jpegScan},
      {"jpg", NoisyEncoded("jpg", [](TIOParams& p) { p.JPEG_Progressive = true; }), jpegScan},
      {"png", NoisyEncoded("png", [](TIOParams& p) { p.PNG_Interlaced = true; }),
       [](const QByteArray& b) { return b.indexOf("IDAT") + 8; }},
      {"gif", NoisyEncoded("gif", [](TIOParams& p) { p.GIF_Interlaced = true; }),
       [](const QByteArray& b) {
         // Past the palette and the extensions to the frame, then into its first block of codes.
         int at = 13 + ((b[10] & 0x80) ? 3 << ((b[10] & 7) + 1) : 0);
         while (b[at] == 0x21) {
           at += 2;
           while (b[at]) at += uint8_t(b[at]) + 1;
           ++at;
         }
         at += 10 + ((b[at + 9] & 0x80) ? 3 << ((b[at + 9] & 7) + 1) : 0);
         return at + 3;
       }},
      {"psd", Psd(Noisy(), false), [](const QByteArray&) { return 40 + 10; }},
      {"bmp",
       NoisyEncoded("bmp",
                    [](TIOParams& p) {
                      p.SamplesPerPixel = 1;
                      p.BMP_Compression = 1;
                    }),
       [](const QByteArray& b) { return int(uint8_t(b[10]) | uint8_t(b[11]) << 8) + 2; }},
  };
  for (const auto& c : cases) {
    const QString name = QStringLiteral("/pictures/stub.") + QLatin1String(c.Extension);
    const QString message = ReadError(c.Whole.left(c.Cut(c.Whole)), name);
    EXPECT_TRUE(message.startsWith(QStringLiteral("\"%1\" cannot be opened: the file is damaged").arg(name)))
        << message.toStdString();
  }
}

void PutLE32(QByteArray& b, int at, uint32_t v) {
  PutLE16(b, at, v);
  PutLE16(b, at + 2, v >> 16);
}

struct THuge {
  const char* Extension;
  const char* Format;
  std::function<QByteArray()> Make;
};

// Each header made to claim 22000 x 22000 pixels (within the limits) over a file of a few kilobytes.
TEST(ReaderWords, AHeaderClaimingFarMoreThanTheFileHoldsIsRefusedAsDamaged) {
  constexpr uint32_t N = 22000;
  const THuge cases[] = {
      {"jpg", "JPEG",
       [] {
         QByteArray b = NoisyEncoded("jpg");
         const int sof = b.indexOf(QByteArray("\xFF\xC0", 2));
         PutBE16(b, sof + 5, N);
         PutBE16(b, sof + 7, N);
         return b;
       }},
      {"png", "PNG",
       [] {
         QByteArray b = NoisyEncoded("png");
         PutBE32(b, 16, N);
         PutBE32(b, 20, N);
         PutBE32(b, 29, Crc32(b, 12, 17));
         return b;
       }},
      {"gif", "GIF",
       [] {
         QByteArray b = NoisyEncoded("gif");
         PutLE16(b, 6, N);
         PutLE16(b, 8, N);
         // Past the palette and the extensions to the frame's descriptor.
         int at = 13 + ((b[10] & 0x80) ? 3 << ((b[10] & 7) + 1) : 0);
         while (b[at] == 0x21) {
           at += 2;
           while (b[at]) at += uint8_t(b[at]) + 1;
           ++at;
         }
         PutLE16(b, at + 5, N);
         PutLE16(b, at + 7, N);
         return b;
       }},
      {"bmp", "BMP",
       [] {
         QByteArray b = NoisyEncoded("bmp");
         PutLE32(b, 18, N);
         PutLE32(b, 22, N);
         return b;
       }},
      {"tif", "TIFF", [] { return Tiff(Noisy(), N, N); }},
      {"psd", "PSD", [] { return Psd(Noisy(), false, N, N); }},
      {"psd", "PSD", [] { return Psd(Noisy(), true, N, N); }},
  };
  for (const THuge& c : cases) {
    SCOPED_TRACE(c.Format);
    const QString name = QStringLiteral("/pictures/huge.") + QLatin1String(c.Extension);
    const QString message = ReadError(c.Make(), name);
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("\"%1\" cannot be opened: the file is damaged (%2: its header claims 22000 x 22000 pixels")
            .arg(name, QLatin1String(c.Format))))
        << message.toStdString();
  }
  // Beyond the limits the words say so, as for the other formats.
  const QString wide = ReadError(Tiff(Noisy(), 40000, kH), QStringLiteral("/pictures/wide.tif"));
  EXPECT_TRUE(
      wide.startsWith(QStringLiteral("\"/pictures/wide.tif\" cannot be opened: the picture is too large (40000 x ")))
      << wide.toStdString();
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
  // Each figure in its own unit, what is needed rounded up and what is free rounded down.
  const QRegularExpression words(
      QStringLiteral("^There is not enough room on the disk to save \"%1\": 3 MB needed, (\\d+) KB free$")
          .arg(QRegularExpression::escape(name)));
  const QRegularExpressionMatch m = words.match(why);
  ASSERT_TRUE(m.hasMatch()) << why.toStdString();
  EXPECT_LE(m.captured(1).toInt(), 1024 - 100);
  EXPECT_EQ(FileBytes(name), old);
  EXPECT_EQ(QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("out.png")});
}

TEST_F(SmallDisk, TheRoomNeededNeverReadsAsLargeAsTheRoomFreeBelowIt) {
  // Nearly full: some tens of kilobytes left, and a file of a few hundred wanted.
  const QByteArray filler(920 * 1024, 'f');
  ASSERT_TRUE(WriteFileAtomic(Folder + QStringLiteral("/filler"), filler.constData(), filler.size()));
  const QByteArray want(300 * 1024, 'n');
  QString why;
  ASSERT_FALSE(WriteFileAtomic(Folder + QStringLiteral("/out.bmp"), want.constData(), want.size(), &why));
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral(": (\\d+) KB needed, (\\d+) KB free$")).match(why);
  ASSERT_TRUE(m.hasMatch()) << why.toStdString();
  EXPECT_EQ(m.captured(1).toInt(), 300);
  EXPECT_LT(m.captured(2).toInt(), 300) << why.toStdString();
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
