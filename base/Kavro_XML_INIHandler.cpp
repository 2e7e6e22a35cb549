/*
 * Holds a pugixml document under a named root and refills it from its file on request.
 * Construction only remembers the file name; nothing is read until Load is called.
 */
#include "base/Kavro_XML_INIHandler.h"

#include <QtCore/QFile>
#include <pugixml.hpp>

std::unique_ptr<TKavro_XML_INIHandler> G_FilterPresets;
std::unique_ptr<TKavro_XML_INIHandler> G_BatchSettings;

TKavro_XML_INIHandler::TKavro_XML_INIHandler(const QString& FileName_, const QString& RootName)
    : Document(std::make_unique<pugi::xml_document>()), FileName(FileName_) {
  Document->append_child(RootName.toUtf8().constData());
  Configure();
}

TKavro_XML_INIHandler::~TKavro_XML_INIHandler() = default;

void TKavro_XML_INIHandler::Configure() {
  FloatSignificantDigits = 8;
  LineBreak = QStringLiteral("\r\n");
}

void TKavro_XML_INIHandler::Load() {
  QFile f(FileName);
  if (!f.open(QIODevice::ReadOnly))
    throw EKavroXmlError(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, f.errorString()));
  const QByteArray bytes = f.readAll();
  // Parsing goes into a separate document, so the throw below happens before Document is touched.
  auto doc = std::make_unique<pugi::xml_document>();
  const pugi::xml_parse_result result = doc->load_buffer(bytes.constData(), size_t(bytes.size()));
  if (!result)
    throw EKavroXmlError(QStringLiteral("%1: %2 at offset %3")
                             .arg(FileName, QString::fromUtf8(result.description()))
                             .arg(qint64(result.offset)));
  // The assignment frees the former tree, so pugixml node handles taken from it earlier must not
  // be used afterwards.
  Document = std::move(doc);
}
