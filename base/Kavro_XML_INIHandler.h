#pragma once
// A settings store held as an XML document in memory, read from a file (the filter presets and
// the batch settings keep one each).
#include <QtCore/QString>
#include <memory>

#include "platform/vcl/SysUtils.h"

namespace pugi {
class xml_document;
}

KG_DECLARE_ERROR(EKavroXmlError, EKavroError)

class TKavro_XML_INIHandler {
 public:
  // A document with a root element named RootName.
  TKavro_XML_INIHandler(const QString& FileName, const QString& RootName);
  ~TKavro_XML_INIHandler();
  TKavro_XML_INIHandler(const TKavro_XML_INIHandler&) = delete;
  TKavro_XML_INIHandler& operator=(const TKavro_XML_INIHandler&) = delete;

  // Numbers with 8 significant digits, lines ended by CR LF.
  void Configure();
  // Replaces the document with the file's content. A missing or malformed file raises
  // EKavroXmlError and leaves the document as it was.
  void Load();

  std::unique_ptr<pugi::xml_document> Document;
  QString FileName;
  int FloatSignificantDigits = 0;
  QString LineBreak;
};

// The filter presets ("KG_FILTERS_ROOT") and the batch settings ("KG_BATCH_ROOT"); their
// modules create them.
extern std::unique_ptr<TKavro_XML_INIHandler> G_FilterPresets;
extern std::unique_ptr<TKavro_XML_INIHandler> G_BatchSettings;
