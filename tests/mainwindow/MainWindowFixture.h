#pragma once
// A main window on settings, folders and a runtime folder of the test's own, with the open road
// and the project count replaced so that tests see what reaches them.
#include <gtest/gtest.h>

#include <QtCore/QStringList>

#include <memory>

class QImage;

#include "support/TempFolder.h"
#include "mainwindow/FormMain.h"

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

// A real main window (the open road of its own) on the projects shell, ready to open projects;
// the palettes the first project brings up are freed with it.
class ProjectWindowTest : public MainWindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Saves Image as a PNG file and opens it through the window's open road as the current project.
  void OpenImage(const QImage& Image);

  std::unique_ptr<TFormMain_Kavro> Form;
};
