/*
 * Turns file names from raw bytes into text and back, and opens files for reading through those
 * bytes. Decoding walks the name one UTF-8 sequence at a time and escapes each byte that starts
 * none; encoding undoes those escapes. Existence checks and opening hand the system the encoded
 * bytes, so a name that is not valid UTF-8 still reaches its file. Opening examines the name
 * first, then the descriptor it got, and only then gives that descriptor to the QFile.
 */
#include "platform/vcl/RegularFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// The kernel's own file systems: their entries look like files but may block a reader or never end.
bool IsKernelFileSystem(const char* path) {
  struct statfs fs {};
  if (statfs(path, &fs) != 0) return false;
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case DEVPTS_SUPER_MAGIC:
    case PSTOREFS_MAGIC:
    case EFIVARFS_MAGIC:
    case 0x62656570:  // configfs
    case 0x65735543:  // fusectl
      return true;
    default:
      return false;
  }
}

// An empty result means no objection. stat and statfs both follow symbolic links, so a link is
// judged by its target.
QString RegularFileRefusal(const QByteArray& path) {
  struct stat st {};
  if (stat(path.constData(), &st) != 0) return {};  // missing: the open says so
  if (!S_ISREG(st.st_mode) || IsKernelFileSystem(path.constData())) return QStringLiteral("It is not a regular file.");
  return {};
}

// The length of the valid UTF-8 sequence at P (End its end), 0 when none starts there.
int Utf8SequenceAt(const unsigned char* P, const unsigned char* End) {
  const unsigned char c = P[0];
  if (c < 0x80) return 1;
  int n = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) low = 0xA0;   // no overlong form
    if (c == 0xED) high = 0x9F;  // no surrogate
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) low = 0x90;
    if (c == 0xF4) high = 0x8F;  // nothing past U+10FFFF
  } else {
    return 0;
  }
  // The length test comes first: it keeps P[1] and the loop below from reading past End when a
  // sequence is cut short.
  if (End - P < n || P[1] < low || P[1] > high) return 0;
  for (int i = 2; i < n; ++i)
    if ((P[i] & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

QString FileName_FromBytes(const QByteArray& Bytes) {
  QString name;
  name.reserve(Bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(Bytes.constData());
  const auto* end = p + Bytes.size();
  while (p < end) {
    const int n = Utf8SequenceAt(p, end);
    if (n == 0) {
      // The byte is at least 0x80 here, since lower ones count as sequences of length 1; 0xE9
      // becomes U+DCE9. Only one byte is consumed, so decoding resumes at the very next one.
      name += QChar(char16_t(0xDC00 + *p++));
      continue;
    }
    name += QString::fromUtf8(reinterpret_cast<const char*>(p), n);
    p += n;
  }
  return name;
}

QByteArray FileName_ToBytes(const QString& Name) {
  QByteArray bytes;
  bytes.reserve(Name.size());
  qsizetype from = 0;
  // Runs one step past the last character so that the text after the last escape is written too.
  for (qsizetype i = 0; i <= Name.size(); ++i) {
    // A low surrogate after a high one is half of a real character, as in U+1F480 (D83D DC80), and
    // must not become a byte.
    const bool escaped = i < Name.size() && Name[i].unicode() >= 0xDC80 && Name[i].unicode() <= 0xDCFF &&
                         (i == 0 || !Name[i - 1].isHighSurrogate());
    if (i < Name.size() && !escaped) continue;
    bytes += QStringView(Name).mid(from, i - from).toUtf8();
    if (escaped) bytes += char(Name[i].unicode() - 0xDC00);
    from = i + 1;
  }
  return bytes;
}

QString FileName_Absolute(const QString& Name) {
  if (Name.isEmpty() || !QDir::isRelativePath(Name)) return QDir::cleanPath(Name);
  char here[PATH_MAX];
  const QString folder = ::getcwd(here, sizeof here) ? FileName_FromBytes(QByteArray(here)) : QDir::currentPath();
  return QDir::cleanPath(folder + QLatin1Char('/') + Name);
}

bool FileName_Exists(const QString& Name) {
  struct stat st {};
  return !Name.isEmpty() && ::stat(FileName_ToBytes(Name).constData(), &st) == 0;
}

bool OpenRegularFileToRead(QFile& File, QString* Why) {
  const QByteArray path = FileName_ToBytes(File.fileName());
  QString why = path.isEmpty() ? QStringLiteral("No file name.") : RegularFileRefusal(path);
  if (why.isEmpty()) {
    // Opened without waiting, and looked at again: the name may have changed hands since.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0) {
      why = QString::fromLocal8Bit(strerror(errno));
    } else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      why = QStringLiteral("It is not a regular file.");
    } else {
      // Non-blocking mode was only for the open; later reads get the ordinary mode back.
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      // From here File owns the descriptor and closes it.
      if (File.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
      ::close(fd);
      why = File.errorString();
    }
  }
  if (Why) *Why = why;
  return false;
}
