/*
 * Maps the program's priority numbers to Qt's: 2 or more gives highest, 1 gives high, and the
 * rest, negatives included, normal.
 */
#include "platform/win/ThreadPriority.h"

#include <QtCore/QThread>

bool SetThreadPriority(QThread* Thread, int Priority) {
  QThread* t = Thread ? Thread : QThread::currentThread();
  if (!t || !t->isRunning()) return false;
  t->setPriority(Priority >= THREAD_PRIORITY_HIGHEST        ? QThread::HighestPriority
                 : Priority == THREAD_PRIORITY_ABOVE_NORMAL ? QThread::HighPriority
                                                            : QThread::NormalPriority);
  return true;
}
