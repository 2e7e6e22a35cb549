#pragma once
// A main window with one picture open (the background only), the imaging helpers made, the
// dialogs answered without showing anything, and a filter presets store in the test's folder.
#include <QtGui/QAction>

#include <memory>

#include "MainWindowFixture.h"

class TBitmap;

class AdjustmentsTest : public ProjectWindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Opens a Width x Height gradient picture; with Layer a transparent PNG that opens as a white
  // background with one image layer.
  void OpenPicture(int Width, int Height, bool Layer = false);
  // The command through its menu action.
  void Trigger(const char* Name);
  static void Background(TBitmap& Picture);
  // A Width x Height selection of the canvas columns From .. To - 1.
  static void SelectColumns(int Width, int Height, int From, int To);
  int UndoSteps() const;
};
