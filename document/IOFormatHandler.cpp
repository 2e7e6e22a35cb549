/*
 * Writes and reads the marker-framed container files. Saving runs the virtual write steps into a
 * memory stream and puts that on disk at the end; loading runs the matching read steps in the same
 * order. Markers are compared at the current position, and a primitive that fails puts the
 * position back, so an absent optional block simply leaves the next step to try from there. Only
 * the two signature checks can reject a file; missing versions or header markers do not stop the
 * load.
 */
#include "document/IOFormatHandler.h"

#include "platform/vcl/SysUtils.h"

namespace {
const QString ClassSignatureStart = QStringLiteral("<<CLASSSIGNATURE_START>>");
const QString ClassSignatureEnd = QStringLiteral("<<CLASSSIGNATURE_END>>");
const QString ClassVersionMajorStart = QStringLiteral("<<CLASSVERSION_MAJOR_START>>");
const QString ClassVersionMajorEnd = QStringLiteral("<<CLASSVERSION_MAJOR_END>>");
const QString ClassVersionMinorStart = QStringLiteral("<<CLASSVERSION_MINOR_START>>");
const QString ClassVersionMinorEnd = QStringLiteral("<<CLASSVERSION_MINOR_END>>");
const QString SignatureStart = QStringLiteral("<<SIGNATURE_START>>");
const QString SignatureEnd = QStringLiteral("<<SIGNATURE_END>>");
const QString VersionMajorStart = QStringLiteral("<<VERSION_MAJOR_START>>");
const QString VersionMajorEnd = QStringLiteral("<<VERSION_MAJOR_END>>");
const QString VersionMinorStart = QStringLiteral("<<VERSION_MINOR_START>>");
const QString VersionMinorEnd = QStringLiteral("<<VERSION_MINOR_END>>");
const QString HeaderGeneralStart = QStringLiteral("<<HEADER_GENERAL_START>>");
const QString HeaderGeneralEnd = QStringLiteral("<<HEADER_GENERAL_END>>");

// The files hold one byte a character (their texts are plain ASCII).
QByteArray TextBytes(const QString& Text) { return Text.toLatin1(); }
}  // namespace

void TIOFormatFileStreamHandler::WriteInt32(int32_t Value) {
  // Shifting the unsigned form makes negative values well defined: 3 becomes 03 00 00 00 and -1
  // becomes FF FF FF FF.
  const uint32_t v = uint32_t(Value);
  const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  WriteBuffer(b, 4);
}

void TIOFormatFileStreamHandler::WriteChars(const QString& Text) {
  // No length is written, so a reader must know the text or find its length elsewhere. Empty text
  // writes nothing.
  const QByteArray bytes = TextBytes(Text);
  if (!bytes.isEmpty()) WriteBuffer(bytes.constData(), bytes.size());
}

// ---- Stream primitives ----

bool IOFormat_ReadInt32(TStream& Stream, int32_t& Value) {
  const int64_t start = Stream.Position();
  uint8_t b[4];
  // A short read leaves Value untouched.
  if (Stream.Read(b, 4) != 4) {
    Stream.SetPosition(start);
    return false;
  }
  Value = int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  return true;
}

bool IOFormat_ReadText(TStream& Stream, QString& Text, int32_t Count, const QString& Expected) {
  const int64_t start = Stream.Position();
  // Never more than the stream still holds: a count from a damaged file allocates nothing.
  if (Count < 0 || Count > Stream.Size() - start) {
    Stream.SetPosition(start);
    return false;
  }
  QByteArray bytes(Count, Qt::Uninitialized);
  if (Count > 0 && Stream.Read(bytes.data(), Count) != Count) {
    Stream.SetPosition(start);
    return false;
  }
  // Text is set before the comparison: on a mismatch the caller gets false and the old position,
  // but Text holds what was found. A negative or too large Count leaves Text alone.
  Text = QString::fromLatin1(bytes);
  if (!Expected.isEmpty() && bytes != TextBytes(Expected)) {
    Stream.SetPosition(start);
    return false;
  }
  return true;
}

bool IOFormat_ExpectText(TStream& Stream, const QString& Text) {
  QString read;
  // The length is counted in written bytes. An empty Text succeeds without moving, so an empty
  // signature matches a start marker followed directly by its end marker.
  return IOFormat_ReadText(Stream, read, int32_t(TextBytes(Text).size()), Text);
}

bool IOFormat_SearchText(TStream& Stream, const QString& Text, int64_t Limit, bool KeepPosition) {
  const int64_t start = Stream.Position();
  // The last position where Text still fits: in a stream of 100 bytes a text of 10 is tried up to
  // 90.
  const int64_t last = Stream.Size() - TextBytes(Text).size();
  int64_t pos = start;
  // The starting position is tried whatever Limit says; Limit only bounds the positions after it.
  bool found = IOFormat_ExpectText(Stream, Text);
  while (!found) {
    ++pos;
    if (pos >= Limit || pos > last) break;
    Stream.SetPosition(pos);
    found = IOFormat_ExpectText(Stream, Text);
  }
  // With KeepPosition a hit leaves the stream just behind Text, and a miss leaves it at the last
  // position tried.
  if (!KeepPosition) Stream.SetPosition(start);
  return found;
}

// ---- TIOFormatHandler ----

TIOFormatHandler::TIOFormatHandler() { TIOFormatHandler::InitClassInfo(); }

// Delegation sets the class fields first. The qualified calls name this level's versions, since a
// descendant's overrides cannot run while its base is being constructed.
TIOFormatHandler::TIOFormatHandler(const QString& ASignature, int32_t Major, int32_t Minor) : TIOFormatHandler() {
  TIOFormatHandler::SetSignatureAndVersion(ASignature, Major, Minor);
}

// Gives the values CheckClassSignature compares with and WriteClassInfo writes. Reading a file
// replaces the version numbers with the file's own; calling this puts 3.0 back.
void TIOFormatHandler::InitClassInfo() {
  ClassSignature = QStringLiteral("TIOFormatHandler");
  ClassVersionMajor = 3;
  ClassVersionMinor = 0;
}

void TIOFormatHandler::SetSignatureAndVersion(const QString& ASignature, int32_t Major, int32_t Minor) {
  Signature = ASignature;
  VersionMajor = Major;
  VersionMinor = Minor;
}

void TIOFormatHandler::WriteClassSignatureBlock(TIOFormatFileStreamHandler& Stream, const QString& Name) {
  Stream.WriteMarker(ClassSignatureStart);
  Stream.WriteChars(Name);
  Stream.WriteMarker(ClassSignatureEnd);
}

void TIOFormatHandler::WriteClassVersionBlock(TIOFormatFileStreamHandler& Stream, int32_t Major, int32_t Minor) {
  Stream.WriteMarker(ClassVersionMajorStart);
  Stream.WriteInt32(Major);
  Stream.WriteMarker(ClassVersionMajorEnd);
  Stream.WriteMarker(ClassVersionMinorStart);
  Stream.WriteInt32(Minor);
  Stream.WriteMarker(ClassVersionMinorEnd);
}

bool TIOFormatHandler::CheckClassSignatureBlock(TStream& Stream, const QString& Name) {
  // Stops at the first part that does not match. Parts matched before it stay consumed, because
  // each primitive restores only its own step.
  return IOFormat_ExpectText(Stream, ClassSignatureStart) && IOFormat_ExpectText(Stream, Name) &&
         IOFormat_ExpectText(Stream, ClassSignatureEnd);
}

bool TIOFormatHandler::ReadClassVersionBlock(TStream& Stream, int32_t& Major, int32_t& Minor) {
  int32_t major = 0, minor = 0;
  if (IOFormat_ExpectText(Stream, ClassVersionMajorStart) && IOFormat_ReadInt32(Stream, major))
    IOFormat_ExpectText(Stream, ClassVersionMajorEnd);
  // The result depends on the minor block alone. After a missing major end marker, the minor start
  // is looked for directly behind the major number.
  const bool result = IOFormat_ExpectText(Stream, ClassVersionMinorStart) && IOFormat_ReadInt32(Stream, minor) &&
                      IOFormat_ExpectText(Stream, ClassVersionMinorEnd);
  Major = major;
  Minor = minor;
  return result;
}

int64_t TIOFormatHandler::Remaining(TStream& Stream) {
  const int64_t left = Stream.Size() - Stream.Position();
  // A position beyond the end counts as nothing left instead of a negative size.
  return left > 0 ? left : 0;
}

void TIOFormatHandler::WriteClassVersion(TIOFormatFileStreamHandler& Stream) {
  WriteClassVersionBlock(Stream, ClassVersionMajor, ClassVersionMinor);
}

void TIOFormatHandler::WriteClassSignature(TIOFormatFileStreamHandler& Stream) {
  WriteClassSignatureBlock(Stream, ClassSignature);
}

void TIOFormatHandler::WriteClassInfo(TIOFormatFileStreamHandler& Stream) {
  WriteClassSignature(Stream);
  WriteClassVersion(Stream);
}

bool TIOFormatHandler::ReadClassVersion(TStream& Stream) {
  return ReadClassVersionBlock(Stream, ClassVersionMajor, ClassVersionMinor);
}

bool TIOFormatHandler::CheckClassSignature(TStream& Stream) { return CheckClassSignatureBlock(Stream, ClassSignature); }

bool TIOFormatHandler::CheckSignature(TStream& Stream, const QString& ASignature) {
  return IOFormat_ExpectText(Stream, SignatureStart) && IOFormat_ExpectText(Stream, ASignature) &&
         IOFormat_ExpectText(Stream, SignatureEnd);
}

bool TIOFormatHandler::CheckOwnSignature(TStream& Stream) { return CheckSignature(Stream, Signature); }

bool TIOFormatHandler::ReadVersion(TStream& Stream) {
  int32_t major = 0, minor = 0;
  // All or nothing, unlike the class version: VersionMajor and VersionMinor keep their values
  // unless both blocks are complete.
  if (!(IOFormat_ExpectText(Stream, VersionMajorStart) && IOFormat_ReadInt32(Stream, major) &&
        IOFormat_ExpectText(Stream, VersionMajorEnd) && IOFormat_ExpectText(Stream, VersionMinorStart) &&
        IOFormat_ReadInt32(Stream, minor) && IOFormat_ExpectText(Stream, VersionMinorEnd)))
    return false;
  VersionMajor = major;
  VersionMinor = minor;
  return true;
}

// The result is dropped on purpose of the flow: without the marker the position stays, and the
// content is read from there.
void TIOFormatHandler::ReadGeneralHeaderStart(TStream& Stream) { IOFormat_ExpectText(Stream, HeaderGeneralStart); }

void TIOFormatHandler::ReadGeneralHeaderEnd(TStream& Stream) { IOFormat_ExpectText(Stream, HeaderGeneralEnd); }

void TIOFormatHandler::WriteSignature(TIOFormatFileStreamHandler& Stream) {
  Stream.WriteMarker(SignatureStart);
  Stream.WriteChars(Signature);
  Stream.WriteMarker(SignatureEnd);
}

void TIOFormatHandler::WriteVersion(TIOFormatFileStreamHandler& Stream) {
  Stream.WriteMarker(VersionMajorStart);
  Stream.WriteInt32(VersionMajor);
  Stream.WriteMarker(VersionMajorEnd);
  Stream.WriteMarker(VersionMinorStart);
  Stream.WriteInt32(VersionMinor);
  Stream.WriteMarker(VersionMinorEnd);
}

void TIOFormatHandler::WriteGeneralHeader(TIOFormatFileStreamHandler& Stream) {
  Stream.WriteMarker(HeaderGeneralStart);
  WriteGeneralHeaderContent(Stream);
  Stream.WriteMarker(HeaderGeneralEnd);
}

void TIOFormatHandler::ReadGeneralHeader(TStream& Stream) {
  ReadGeneralHeaderStart(Stream);
  ReadGeneralHeaderContent(Stream);
  ReadGeneralHeaderEnd(Stream);
}

void TIOFormatHandler::SaveToFile(const QString& FileName) {
  // Runs before any byte is written, so a descendant can still bring its fields up to date here.
  BeforeSave();
  TIOFormatFileStreamHandler stream;
  // This order is the file layout, and LoadFromStream reads in the same order; a change here needs
  // the same change there. An exception in any writer happens before the target file is touched.
  WriteClassSignature(stream);
  WriteClassVersion(stream);
  WriteSignature(stream);
  WriteVersion(stream);
  WriteGeneralHeader(stream);
  WriteBody(stream);
  stream.SaveToFile(FileName);
}

bool TIOFormatHandler::LoadFromFile(const QString& FileName) {
  // Runs before the file is opened, so also when opening then fails. LoadFromStream does not call
  // it; whoever passes a stream directly goes without.
  BeforeLoad();
  TFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
  return LoadFromStream(stream);
}

bool TIOFormatHandler::LoadFromStream(TStream& Stream) {
  // Cleared for each load, so a handler can be used again. True from this method means only that
  // both signatures matched; the caller still has to look at Damaged.
  Damaged = false;
  if (!CheckClassSignature(Stream)) return false;
  ReadClassVersion(Stream);
  if (!CheckOwnSignature(Stream)) return false;
  ReadVersion(Stream);
  ReadGeneralHeader(Stream);
  ReadBody(Stream);
  return true;
}
