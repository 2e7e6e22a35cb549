#pragma once
// Byte streams with the semantics the program relies on: ReadBuffer/WriteBuffer raise on a short
// transfer, Seek clamps nothing (a position past the end reads nothing), memory streams grow on write.
#include <QtCore/QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/PixelBuffer.h"

class QFileDevice;

enum TSeekOrigin { soBeginning = 0, soCurrent = 1, soEnd = 2 };

class TStream {
 public:
  virtual ~TStream() = default;
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t newSize) = 0;

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t pos) { Seek(pos, soBeginning); }
  // Raise EReadError / EWriteError when fewer bytes move than asked.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies Count bytes from Source's position; Count 0 copies the whole of Source from its start.
  int64_t CopyFrom(TStream& source, int64_t count);

  template <class T>
  T ReadValue() { T v{}; ReadBuffer(&v, sizeof v); return v; }
  template <class T>
  void WriteValue(const T& v) { WriteBuffer(&v, sizeof v); }
};

class TMemoryStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return int64_t(Data.size()); }
  void SetSize(int64_t newSize) override;

  void Clear() { Data.clear(); Pos = 0; }
  // Room for Bytes without a move while writing up to them.
  void Reserve(int64_t Bytes);
  // Count bytes at the position for the caller to write in full, every byte; the position moves
  // past them. Null when Count is not positive.
  uint8_t* WriteSpace(int64_t Count);
  uint8_t* Memory() { return Data.data(); }
  const uint8_t* Memory() const { return Data.data(); }
  void LoadFromStream(TStream& source);
  void SaveToStream(TStream& target) const;
  // Raises EFOpenError when the file cannot be read.
  void LoadFromFile(const QString& fileName);
  // Written to a temporary name and renamed into place; raises EFCreateError on failure.
  void SaveToFile(const QString& fileName) const;

 private:
  // Held as pictures are: a large one is not zero-filled and copied again as it grows.
  TPixelBuffer Data;
  int64_t Pos = 0;
};

// File open modes of the original class library.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareDenyWrite = 0x0020,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

class TFileStream : public TStream {
 public:
  // Raises EFOpenError ("Cannot open file ...") or EFCreateError ("Cannot create file ...").
  TFileStream(const QString& fileName, uint16_t mode);
  ~TFileStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override;
  void SetSize(int64_t newSize) override;
  const QString& FileName() const { return Name; }

 private:
  QString Name;
  std::unique_ptr<QFileDevice> File;
};
