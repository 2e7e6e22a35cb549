#pragma once
// A current project with a layer stack, a temporary folder of its own as the instance folder, and
// an owner window that handles the save threads' completion messages.
#include <gtest/gtest.h>

#include <QtCore/QObject>

#include "support/TempFolder.h"

class DocumentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // The window the save threads report to (lives for the whole test run).
  static QObject* Owner();
  // Messages it handled (stale ones included).
  static int SaveDoneMessages();
  TempFolder Temp;

 private:
  QString SavedTempFolder;
  int SavedInterval = 0;
};
