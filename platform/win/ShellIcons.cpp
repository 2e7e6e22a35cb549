/*
 * Gives folder views their icons and type names through an icon provider that matches file names
 * against the MIME database and leaves contents unread.
 */
#include "platform/win/ShellIcons.h"

#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtGui/QIcon>
#include <QtWidgets/QFileIconProvider>

namespace {

class TNameIconProvider : public QFileIconProvider {
 public:
  using QFileIconProvider::icon;

  QIcon icon(const QFileInfo& Info) const override {
    // Tested before isDir, because a root is a directory too.
    if (Info.isRoot()) return icon(Drive);
    if (Info.isDir()) return icon(Folder);
    const QMimeType type = KindOf(Info);
    if (type.isValid() && !type.isDefault()) {
      // Falls back from the type's own icon to its generic one; if the theme has neither, the
      // plain file icon is used.
      const QIcon themed = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
      if (!themed.isNull()) return themed;
    }
    return icon(File);
  }

  // The platform's own type of a file is its content's: only folders and drives are left to it.
  QString type(const QFileInfo& Info) const override {
    if (Info.isDir()) return QFileIconProvider::type(Info);
    return KindOf(Info).comment();
  }

 private:
  static QMimeType KindOf(const QFileInfo& Info) {
    return QMimeDatabase().mimeTypeForFile(Info.fileName(), QMimeDatabase::MatchExtension);
  }
};

}  // namespace

QFileIconProvider* Shell_NameIconProvider() {
  static TNameIconProvider provider;
  return &provider;
}
