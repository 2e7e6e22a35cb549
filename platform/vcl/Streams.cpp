/*
 * Byte streams over memory and over a file, sharing a base that builds exact transfers, copying
 * and measuring on top of Read, Write and Seek. Read and Write may move fewer bytes than asked and
 * report how many; ReadBuffer and WriteBuffer turn a shortfall into an exception. Transfers start
 * at the stream's current position and advance it, while loading or saving a whole memory stream
 * ignores that position, and loading leaves it at 0.
 */
#include "platform/vcl/Streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/vcl/FileRoad.h"
#include "platform/vcl/RowBands.h"
#include "platform/vcl/SysUtils.h"

int64_t TStream::Size() {
  // The size is found by moving to the end and back, so the stream must not be used by another
  // thread meanwhile.
  const int64_t pos = Seek(0, soCurrent);
  const int64_t end = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A count of 0 succeeds without calling Read. After a short read the exception comes with the
  // position already moved past the bytes that did arrive.
  if (count < 0 || (count != 0 && Read(buffer, count) != count))
    throw EReadError(QStringLiteral("Stream read error"));
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || (count != 0 && Write(buffer, count) != count))
    throw EWriteError(QStringLiteral("Stream write error"));
}

int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  // A count of 0 means the whole source from its start; a positive count copies from wherever the
  // source stands.
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  // At most 1 MiB is held at a time: 2.5 MiB goes over in pieces of 1, 1 and 0.5 MiB.
  std::vector<uint8_t> buf(size_t(std::min<int64_t>(count, 1 << 20)));
  int64_t left = count;
  while (left > 0) {
    const int64_t n = std::min<int64_t>(left, int64_t(buf.size()));
    source.ReadBuffer(buf.data(), n);
    WriteBuffer(buf.data(), n);
    left -= n;
  }
  return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Seek allows a position beyond the end, where a read simply yields nothing.
  if (count <= 0 || Pos >= int64_t(Data.size())) return 0;
  const int64_t n = std::min<int64_t>(count, int64_t(Data.size()) - Pos);
  std::memcpy(buffer, Data.data() + Pos, size_t(n));
  Pos += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0 || Pos < 0) return 0;
  const int64_t size = int64_t(Data.size());
  // With 4 bytes held, Pos at 6 and 3 to write, the buffer grows to 9: bytes 4 and 5 become zero
  // and 6 to 8 take the new data.
  if (Pos + count > size) {
    // The buffer's new bytes may be old ones: only a gap before Pos is cleared, the rest is written now.
    Data.resize(size_t(Pos + count));
    if (Pos > size) std::memset(Data.data() + size, 0, size_t(Pos - size));
  }
  std::memcpy(Data.data() + Pos, buffer, size_t(count));
  Pos += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case soBeginning: Pos = offset; break;
    case soCurrent: Pos += offset; break;
    case soEnd: Pos = int64_t(Data.size()) + offset; break;
  }
  // Only the lower end is clamped. A position past the end does not grow the buffer until
  // something is written there.
  if (Pos < 0) Pos = 0;
  return Pos;
}

void TMemoryStream::SetSize(int64_t newSize) {
  const size_t size = Data.size(), wanted = size_t(std::max<int64_t>(0, newSize));
  Data.resize(wanted);
  // Growth is cleared explicitly because resizing alone may leave old bytes in the new part.
  if (wanted > size) std::memset(Data.data() + size, 0, wanted - size);
  if (Pos > newSize) Pos = std::max<int64_t>(0, newSize);
}

void TMemoryStream::Reserve(int64_t Bytes) {
  if (Bytes > 0) Data.reserve(size_t(Bytes));
}

// Lends the caller Count bytes at the position and moves past them at once. The caller must fill
// them all, and must do so before anything resizes the buffer, since the pointer may then dangle.
// With 10 bytes held and Pos at 10, asking for 5 returns the address of byte 10 and leaves Pos at
// 15. Null means nothing was reserved.
uint8_t* TMemoryStream::WriteSpace(int64_t Count) {
  if (Count <= 0 || Pos < 0) return nullptr;
  const int64_t size = int64_t(Data.size());
  if (Pos + Count > size) {
    const TPixelsWrittenInFull written;  // the caller writes the new bytes
    Data.resize(size_t(Pos + Count));
    if (Pos > size) std::memset(Data.data() + size, 0, size_t(Pos - size));
  }
  uint8_t* at = Data.data() + Pos;
  Pos += Count;
  return at;
}

void TMemoryStream::LoadFromStream(TStream& source) {
  source.SetPosition(0);
  const int64_t n = source.Size();
  if (auto* memory = dynamic_cast<TMemoryStream*>(&source); memory && memory != this) {
    // A picture's bytes, copied on all cores into a buffer that is not cleared first.
    {
      const TPixelsWrittenInFull written;
      // A new buffer is swapped in because growing the old one could copy contents that are about
      // to be replaced. The old bytes go when data leaves this block.
      TPixelBuffer data;
      data.resize(size_t(n));
      Data.swap(data);
    }
    BE_ParallelCopy(Data.data(), memory->Memory(), size_t(n));
    // The direct copy bypasses the source's Read, so its position is moved to where reading would
    // have left it.
    memory->Seek(n, soBeginning);
    Pos = 0;
    return;
  }
  // The old contents are given up here: if the source then runs short, ReadBuffer throws and they
  // are not restored.
  Data.resize(size_t(n));
  if (n) source.ReadBuffer(Data.data(), n);
  Pos = 0;
}

void TMemoryStream::SaveToStream(TStream& target) const {
  // Writes the whole buffer whatever Pos is, at the target's current position.
  if (!Data.empty()) target.WriteBuffer(Data.data(), int64_t(Data.size()));
}

void TMemoryStream::LoadFromFile(const QString& fileName) {
  QFile f(fileName);
  QString why;
  // Opening comes before any change to Data, so a file that cannot be opened leaves the stream as
  // it was.
  if (!OpenRegularFileToRead(f, &why))
    throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, why));
  // Read straight into the stream's own buffer: a picture file is not copied a second time.
  const qint64 size = std::max<qint64>(0, f.size());
  Data.resize(size_t(size));
  qint64 got = 0;
  // One read may return less than asked, so it repeats until the expected size is reached, or
  // stops at the end or on an error.
  while (got < size) {
    const qint64 n = f.read(reinterpret_cast<char*>(Data.data()) + got, size - got);
    if (n <= 0) break;
    got += n;
  }
  // Cuts off the part that was never filled, for example when the file shrank after its size was
  // taken.
  Data.resize(size_t(got));
  // A device of no known size, or a file grown since: the rest as it comes.
  const QByteArray rest = f.readAll();
  if (!rest.isEmpty()) Data.insert(Data.end(), rest.begin(), rest.end());
  Pos = 0;
}

void TMemoryStream::SaveToFile(const QString& fileName) const {
  QString why;
  if (!WriteFileAtomic(fileName, Data.data(), int64_t(Data.size()), &why)) throw EFCreateError(why);
}

TFileStream::TFileStream(const QString& fileName, uint16_t mode) : Name(fileName) {
  auto file = std::make_unique<QFile>(fileName);
  if (mode == fmCreate) {
    // Written in place (what must be whole goes through the save road), but never through a link.
    const int fd =
        ::open(FileName_ToBytes(fileName).constData(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 || !file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
      const QString why = fd < 0 ? QString::fromLocal8Bit(strerror(errno)) : file->errorString();
      // The descriptor is closed by hand because QFile did not take it over.
      if (fd >= 0) ::close(fd);
      throw EFCreateError(FileFault_SaveText(fileName, 0, why));
    }
  } else {
    QIODevice::OpenMode m = QIODevice::ReadOnly;
    // The low two bits of the mode choose the access. ExistingOnly makes a missing file an error
    // instead of creating it.
    if ((mode & 3) == fmOpenWrite) m = QIODevice::WriteOnly | QIODevice::ExistingOnly;
    if ((mode & 3) == fmOpenReadWrite) m = QIODevice::ReadWrite | QIODevice::ExistingOnly;
    QString why;
    if (m == QIODevice::ReadOnly ? !OpenRegularFileToRead(*file, &why) : !file->open(m))
      throw EFOpenError(
          QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, why.isEmpty() ? file->errorString() : why));
  }
  File = std::move(file);
}

TFileStream::~TFileStream() = default;

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t n = File->read(static_cast<char*>(buffer), count);
  // A device error counts as 0 bytes, which ReadBuffer reports as a stream read error.
  return n < 0 ? 0 : n;
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  const int64_t n = File->write(static_cast<const char*>(buffer), count);
  return n < 0 ? 0 : n;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t target = offset;
  if (origin == soCurrent) target = File->pos() + offset;
  if (origin == soEnd) target = File->size() + offset;
  if (target < 0) target = 0;
  File->seek(target);
  // Returns where the file really stands, which differs from the target if the seek failed.
  return File->pos();
}

// Asks the file directly, so unlike the base version it does not move the position.
int64_t TFileStream::Size() { return File->size(); }

void TFileStream::SetSize(int64_t newSize) { File->resize(newSize); }
