/*
 * Extends the multi-picture format with one class level for objects files: each write or read step
 * lets the base class go first and then handles this class's own signature or version block. The
 * signature check also recognises older multi-picture files and keeps the answer in OldFormat. The
 * version read and the own-signature check branch on that flag, so the signature check has to come
 * before them.
 */
#include "document/KavroObject_IOFormatHandler.h"

const QString KavroObjectsSignature = QStringLiteral("Kavro Glimmerpane Objects Multi Pictures Format");
const QString KavroOldMultiPicsSignature = QStringLiteral("Kavro Glimmerpane Multi Pictures Format");

namespace {
// Older files carry their signature within this many bytes of the start.
constexpr int64_t OldSignatureSearchLimit = 1000;
}  // namespace

// A virtual call made while the base constructor runs cannot reach this class's override, so the
// class info is set here, once the base part exists.
TKavroObject_IOFormatHandler::TKavroObject_IOFormatHandler() : TMultiPicsFormatHandler(KavroObjectsSignature, 1, 0) {
  TKavroObject_IOFormatHandler::InitClassInfo();
}

void TKavroObject_IOFormatHandler::InitClassInfo() {
  TMultiPicsFormatHandler::InitClassInfo();
  ObjClassSignature = QStringLiteral("TKavroObject_IOFormatHandler");
  ObjClassVersionMajor = 2;
  ObjClassVersionMinor = 0;
}

void TKavroObject_IOFormatHandler::WriteClassVersion(TIOFormatFileStreamHandler& Stream) {
  TMultiPicsFormatHandler::WriteClassVersion(Stream);
  WriteClassVersionBlock(Stream, ObjClassVersionMajor, ObjClassVersionMinor);
}

void TKavroObject_IOFormatHandler::WriteClassSignature(TIOFormatFileStreamHandler& Stream) {
  TMultiPicsFormatHandler::WriteClassSignature(Stream);
  WriteClassSignatureBlock(Stream, ObjClassSignature);
}

bool TKavroObject_IOFormatHandler::CheckClassSignature(TStream& Stream) {
  OldFormat = IOFormat_SearchText(Stream, KavroOldMultiPicsSignature, OldSignatureSearchLimit, false);
  // OldFormat is already set here, so a base check that calls CheckOwnSignature takes the right
  // branch. An old file passes without a block of this class.
  if (OldFormat) return TMultiPicsFormatHandler::CheckClassSignature(Stream);
  return TMultiPicsFormatHandler::CheckClassSignature(Stream) && CheckClassSignatureBlock(Stream, ObjClassSignature);
}

bool TKavroObject_IOFormatHandler::ReadClassVersion(TStream& Stream) {
  const bool result = TMultiPicsFormatHandler::ReadClassVersion(Stream);
  if (OldFormat || !result) return result;
  return ReadClassVersionBlock(Stream, ObjClassVersionMajor, ObjClassVersionMinor);
}

bool TKavroObject_IOFormatHandler::CheckOwnSignature(TStream& Stream) {
  if (OldFormat)
    return CheckSignature(Stream, KavroOldMultiPicsSignature) || IOFormat_ExpectText(Stream, KavroOldMultiPicsSignature);
  return TMultiPicsFormatHandler::CheckOwnSignature(Stream);
}
