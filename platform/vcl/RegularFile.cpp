#include "platform/vcl/RegularFile.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <QtCore/QFile>
#include <QtCore/QString>
#include <cerrno>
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

QString RegularFileRefusal(const QByteArray& path) {
  struct stat st {};
  if (stat(path.constData(), &st) != 0) return {};  // missing: the open says so
  if (!S_ISREG(st.st_mode) || IsKernelFileSystem(path.constData())) return QStringLiteral("It is not a regular file.");
  return {};
}

}  // namespace

bool OpenRegularFileToRead(QFile& File, QString* Why) {
  const QByteArray path = QFile::encodeName(File.fileName());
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
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      if (File.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) return true;
      ::close(fd);
      why = File.errorString();
    }
  }
  if (Why) *Why = why;
  return false;
}
