/*
 * Sets the wallpaper by running the tool that suits XDG_CURRENT_DESKTOP. The value is upper-cased
 * and searched for known names, and the first match in the chain wins, so Cinnamon and MATE are
 * tried before the GNOME group. When nothing succeeded, the error text tells an unknown desktop, a
 * missing tool and a refusal apart.
 */
#include "platform/win/Wallpaper.h"

#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

namespace {

// True only when the tool was found, ended by itself within ten seconds and returned 0. Output is
// written on success alone, and the caller waits meanwhile.
bool Run(const QString& Program, const QStringList& Arguments, QString* Output = nullptr) {
  const QString exe = QStandardPaths::findExecutable(Program);
  if (exe.isEmpty()) return false;
  QProcess p;
  p.start(exe, Arguments);
  if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return false;
  if (Output) *Output = QString::fromUtf8(p.readAllStandardOutput());
  return true;
}

}  // namespace

bool Desktop_SetWallpaper(const QString& File, QString& Error) {
  const QString desktop = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_CURRENT_DESKTOP")).toUpper();
  const QString uri = QUrl::fromLocalFile(File).toString();
  bool known = true, done = false;
  QString tool;
  if (desktop.contains(QLatin1String("CINNAMON"))) {
    tool = QStringLiteral("gsettings");
    done = Run(tool, {QStringLiteral("set"), QStringLiteral("org.cinnamon.desktop.background"), QStringLiteral("picture-uri"), uri});
  } else if (desktop.contains(QLatin1String("MATE"))) {
    tool = QStringLiteral("gsettings");
    // This key takes a plain path, while the picture-uri keys take a file URL.
    done = Run(tool, {QStringLiteral("set"), QStringLiteral("org.mate.background"), QStringLiteral("picture-filename"), File});
  } else if (desktop.contains(QLatin1String("GNOME")) || desktop.contains(QLatin1String("UNITY")) ||
             desktop.contains(QLatin1String("BUDGIE")) || desktop.contains(QLatin1String("PANTHEON"))) {
    tool = QStringLiteral("gsettings");
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    // Only this call decides success; the dark-style one after it may fail without being reported.
    done = Run(tool, {QStringLiteral("set"), schema, QStringLiteral("picture-uri"), uri});
    // Newer GNOME keeps a second picture for its dark style; older ones lack the key.
    if (done) Run(tool, {QStringLiteral("set"), schema, QStringLiteral("picture-uri-dark"), uri});
  } else if (desktop.contains(QLatin1String("KDE"))) {
    tool = QStringLiteral("plasma-apply-wallpaperimage");
    done = Run(tool, {File});
  } else if (desktop.contains(QLatin1String("XFCE"))) {
    tool = QStringLiteral("xfconf-query");
    QString list;
    // Xfce keeps a last-image property for each place that shows a picture, so the list is read
    // first and each match is set. Run stands left of the ||, so it is called even after an
    // earlier success, and one success is enough.
    if (Run(tool, {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-l")}, &list))
      for (const QString& property : list.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (property.endsWith(QLatin1String("/last-image")))
          done = Run(tool, {QStringLiteral("-c"), QStringLiteral("xfce4-desktop"), QStringLiteral("-p"), property,
                            QStringLiteral("-s"), File}) || done;
  } else {
    known = false;
  }
  if (done) return true;
  if (!known)
    Error = QStringLiteral("This desktop offers no wallpaper setting the editor can use.");
  else if (QStandardPaths::findExecutable(tool).isEmpty())
    Error = QStringLiteral("The desktop's wallpaper tool \"%1\" is not installed.").arg(tool);
  else
    Error = QStringLiteral("The desktop refused the new wallpaper.");
  return false;
}
