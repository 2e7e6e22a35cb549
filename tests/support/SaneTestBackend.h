#pragma once
// SANE's "test" backend for scanning tests. SANE reads where its configuration lives once per
// process and keeps it, so every scanning test of a process shares one folder; each writes the
// test backend's settings it needs before it scans (they are read at each start of SANE).
#include <dlfcn.h>
#include <limits.h>

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <vector>

#include "platform/imaging/ImageEnIOScan.h"

// Points SANE at the shared folder with the test backend alone, set up by TestConf (lines of
// "test.conf"); false when the backend offers no device here (libsane's backends missing).
// Taken when the test program starts: tests give themselves temporary folders that go after them.
inline const QString SaneTestBackend_Root = QDir::tempPath();

// SANE unloads its backends at each end of a session, and the leak checker reports at the program's
// end: frames in a module gone by then have no names, so neither a reader nor a suppression can
// tell whose they are. The test backend, from the folder SANE's own library loads it from, is
// loaded once more and for good.
inline void SaneTestBackend_KeepLoaded() {
  static const bool kept = [] {
    void* sane = dlopen("libsane.so.1", RTLD_LAZY | RTLD_NOLOAD);
    char origin[PATH_MAX] = {};
    const bool found = sane && dlinfo(sane, RTLD_DI_ORIGIN, origin) == 0;
    if (sane) dlclose(sane);
    const QByteArray backend = QByteArray(origin) + "/sane/libsane-test.so.1";
    return found && dlopen(backend.constData(), RTLD_LAZY | RTLD_NODELETE);
  }();
  (void)kept;
}

inline bool SaneTestBackend_Use(const QByteArray& TestConf) {
  SaneTestBackend_KeepLoaded();
  static QTemporaryDir folder(SaneTestBackend_Root + QStringLiteral("/kg-sane-XXXXXX"));
  QFile dll(folder.filePath(QStringLiteral("dll.conf")));
  QFile test(folder.filePath(QStringLiteral("test.conf")));
  if (!dll.open(QIODevice::WriteOnly) || dll.write("test\n") < 0 || !test.open(QIODevice::WriteOnly) ||
      test.write("number_of_devices 1\n" + TestConf) < 0)
    return false;
  dll.close();
  test.close();
  qputenv("SANE_CONFIG_DIR", folder.path().toUtf8());
  std::vector<TScanDevice> devices;
  TImageEnIOScan probe;
  return probe.ListDevices(devices) && !devices.empty();
}
