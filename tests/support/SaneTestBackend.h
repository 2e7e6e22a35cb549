#pragma once
// SANE's "test" backend for scanning tests. SANE reads where its configuration lives once per
// process and keeps it, so every scanning test of a process shares one folder; each writes the
// test backend's settings it needs before it scans (they are read at each start of SANE).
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

inline bool SaneTestBackend_Use(const QByteArray& TestConf) {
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
