#include <gtest/gtest.h>
#include <QtCore/QFile>
#include <QtCore/QMimeDatabase>
#include <QtCore/QSet>
#include "kg_paths.h"
#include "platform/imaging/IOParams.h"

namespace {

QStringList EntryTypes() {
  QFile f(QStringLiteral(KG_SOURCE_DIR "/packaging/kavro-glimmerpane-6.desktop"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("MimeType=")) return QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  return {};
}

}  // namespace

// File managers offer the editor for the types its desktop entry lists: every extension the
// readers take must be there under the type the desktop's database gives it, and nothing else.
TEST(DesktopEntry, ListsEveryTypeTheReadersOpen) {
  const QStringList listed = EntryTypes();
  ASSERT_FALSE(listed.isEmpty());
  const QMimeDatabase db;
  QSet<QString> listedNames;
  for (const QString& t : listed) listedNames << db.mimeTypeForName(t).name();
  // The database's type for these extensions is another format than the one the reader takes.
  const QSet<QString> otherFormat = {QStringLiteral("rle")};
  QSet<QString> readable;
  for (const QString& ext : IE_ReadableExtensions()) {
    readable << ext;
    if (otherFormat.contains(ext)) continue;
    const QList<QMimeType> types = db.mimeTypesForFileName(QStringLiteral("x.") + ext);
    if (types.isEmpty()) continue;
    bool found = false;
    QStringList names;
    for (const QMimeType& t : types) {
      found = found || listedNames.contains(t.name());
      names << t.name();
    }
    EXPECT_TRUE(found) << "." << ext.toStdString() << " (" << names.join(QLatin1Char(' ')).toStdString()
                       << ") is missing from MimeType=";
  }
  for (const QString& t : listed) {
    if (t.startsWith(QLatin1String("application/x-kavro-"))) continue;
    bool opened = false;
    for (const QString& suffix : db.mimeTypeForName(t).suffixes()) opened = opened || readable.contains(suffix);
    EXPECT_TRUE(opened) << t.toStdString() << " is listed but no reader takes it";
  }
}
