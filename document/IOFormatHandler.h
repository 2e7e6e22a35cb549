#pragma once
// The container file family: a file is a run of fields, each text or integer framed by fixed
// ASCII markers, written by a chain of handler classes where every class level adds its own class
// signature and class version. TIOFormatHandler fixes the outer layout and the order of reading
// and writing; its descendants supply the general header's content and the body.
#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <cstdint>

#include "platform/vcl/Streams.h"

// A file opened for the handlers, with the typed writers they use. Texts and markers are written
// as their characters, one byte each, with no length and no terminator; integers as four bytes,
// little-endian.
// A file put together in memory, saved whole by SaveToFile.
class TIOFormatFileStreamHandler : public TMemoryStream {
 public:
  void WriteInt32(int32_t Value);
  void WriteChars(const QString& Text);
  void WriteMarker(const QString& Marker) { WriteChars(Marker); }
};

// ---- Stream primitives: each works at the stream's current position and puts it back on failure.
// Four bytes, little-endian.
bool IOFormat_ReadInt32(TStream& Stream, int32_t& Value);
// Count bytes into Text; with a non-empty Expected the result is whether Text equals it exactly.
bool IOFormat_ReadText(TStream& Stream, QString& Text, int32_t Count, const QString& Expected);
bool IOFormat_ExpectText(TStream& Stream, const QString& Text);
// Tries Text at the current position and then at each following position below Limit. Unless
// KeepPosition, the position goes back to where the search started.
bool IOFormat_SearchText(TStream& Stream, const QString& Text, int64_t Limit, bool KeepPosition);

class TIOFormatHandler {
 public:
  TIOFormatHandler();
  TIOFormatHandler(const QString& Signature, int32_t Major, int32_t Minor);
  virtual ~TIOFormatHandler() = default;
  TIOFormatHandler(const TIOFormatHandler&) = delete;
  TIOFormatHandler& operator=(const TIOFormatHandler&) = delete;

  int32_t ClassVersionMajor = 3;
  int32_t ClassVersionMinor = 0;
  QString ClassSignature = QStringLiteral("TIOFormatHandler");
  QString Signature;
  int32_t VersionMajor = 0;
  int32_t VersionMinor = 0;
  // Set by the readers when a count or size in the file reaches past its end, or the body stops
  // short: what was read is then incomplete and must not be used as a whole.
  bool Damaged = false;

  // This level's class version block and those of the levels below it (base first).
  virtual void WriteClassVersion(TIOFormatFileStreamHandler& Stream);
  virtual void WriteClassSignature(TIOFormatFileStreamHandler& Stream);
  virtual void WriteClassInfo(TIOFormatFileStreamHandler& Stream);
  virtual void InitClassInfo();
  virtual void SetSignatureAndVersion(const QString& ASignature, int32_t Major, int32_t Minor);
  virtual bool ReadClassVersion(TStream& Stream);
  virtual bool CheckClassSignature(TStream& Stream);
  virtual bool CheckSignature(TStream& Stream, const QString& ASignature);
  virtual bool CheckOwnSignature(TStream& Stream);
  virtual bool ReadVersion(TStream& Stream);
  virtual void BeforeSave() {}
  virtual void BeforeLoad() {}
  virtual void WriteGeneralHeaderContent(TIOFormatFileStreamHandler& Stream) = 0;
  virtual void ReadGeneralHeaderStart(TStream& Stream);
  virtual void ReadGeneralHeaderContent(TStream& Stream) = 0;
  virtual void ReadGeneralHeaderEnd(TStream& Stream);
  virtual void WriteBody(TIOFormatFileStreamHandler& Stream) = 0;
  virtual void ReadBody(TStream& Stream) = 0;

  void WriteSignature(TIOFormatFileStreamHandler& Stream);
  void WriteVersion(TIOFormatFileStreamHandler& Stream);
  void WriteGeneralHeader(TIOFormatFileStreamHandler& Stream);
  void ReadGeneralHeader(TStream& Stream);

  // Written to a temporary name beside FileName and renamed over it once complete, so a failed
  // save leaves the old file. Raises the stream's error.
  void SaveToFile(const QString& FileName);
  // False when the file is not of this handler's kind. A missing file raises EFOpenError.
  bool LoadFromFile(const QString& FileName);
  // The reading steps of LoadFromFile on an open stream.
  bool LoadFromStream(TStream& Stream);

 protected:
  // One level's marked class signature and class version blocks.
  static void WriteClassSignatureBlock(TIOFormatFileStreamHandler& Stream, const QString& Name);
  static void WriteClassVersionBlock(TIOFormatFileStreamHandler& Stream, int32_t Major, int32_t Minor);
  static bool CheckClassSignatureBlock(TStream& Stream, const QString& Name);
  // Stores what it read (0 for a number not read) whatever the result; a missing major end
  // marker is tolerated.
  static bool ReadClassVersionBlock(TStream& Stream, int32_t& Major, int32_t& Minor);
  // Bytes left after the stream's position.
  static int64_t Remaining(TStream& Stream);
};
