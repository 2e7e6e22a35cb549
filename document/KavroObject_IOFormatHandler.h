#pragma once
// The objects collection file (.ocf): a multi-picture container whose blocks each hold one
// object's picture as a complete BMP file. Also reads the older multi-picture files.
#include "document/MultiPicsFormatHandler.h"

// The signature of objects files, and the one older multi-picture files carry.
extern const QString KavroObjectsSignature;
extern const QString KavroOldMultiPicsSignature;

class TKavroObject_IOFormatHandler : public TMultiPicsFormatHandler {
 public:
  TKavroObject_IOFormatHandler();

  int32_t ObjClassVersionMajor = 2;
  int32_t ObjClassVersionMinor = 0;
  QString ObjClassSignature = QStringLiteral("TKavroObject_IOFormatHandler");
  // The file being read is an older multi-picture file.
  bool OldFormat = false;

  void InitClassInfo() override;
  void WriteClassVersion(TIOFormatFileStreamHandler& Stream) override;
  void WriteClassSignature(TIOFormatFileStreamHandler& Stream) override;
  bool ReadClassVersion(TStream& Stream) override;
  bool CheckClassSignature(TStream& Stream) override;
  bool CheckOwnSignature(TStream& Stream) override;
};
