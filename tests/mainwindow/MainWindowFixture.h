#pragma once
// A main window on settings, folders and a runtime folder of the test's own, with the open road
// and the project count replaced so that tests see what reaches them.
#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <memory>

class QImage;

#include "UserPath.h"
#include "mainwindow/FormMain.h"
#include "support/TempFolder.h"

class TTestMainForm : public TFormMain_Kavro {
 public:
  using TFormMain_Kavro::TFormMain_Kavro;
  void OpenFiles(TStringList* Files, const TOpenFileRecords* Records, bool ClearAfter) override;
  int OpenProjectCount() const override { return Projects; }

  QList<QStringList> Opened;  // the lists the open road got, in order
  int Projects = 0;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A new window with its post-create step run.
  std::unique_ptr<TTestMainForm> NewForm(const QStringList& Arguments = {});

  TempFolder Temp;
};

// The window tests that once wired part of the start by hand: the window from the program's own
// start, as every window test has it.
using ProjectWindowTest = UserPathTest;
