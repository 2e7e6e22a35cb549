#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <memory>

#include "DocumentFixture.h"
#include "base/Globals.h"
#include "document/KavroMask.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_Parking.h"
#include "document/Kavro_Editor_ProjectLife.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Tool_Ids.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Editor_ViewCoords.h"
#include "document/Kavro_Editor_WorkArea.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/SysUtils.h"
#include "support/PictureCompare.h"

namespace {

// What a project was given, to be found again after it was parked.
struct TGiven {
  std::shared_ptr<TBitmap> Background = std::make_shared<TBitmap>();
  std::shared_ptr<TBitmap> Layer = std::make_shared<TBitmap>();
};

// The current project gets a W x H background and one image layer "Sky" at (3, 4) whose picture
// lies in its working file, and its initial picture.
TGiven Fill(int W, int H) {
  TGiven given;
  MakeTestPicture(*G_Output->Background, W, H, pf24bit);
  // Told apart from the other projects' pictures of the same pattern.
  G_Output->Background->ScanLine(0)[0] = uint8_t(W);
  given.Background->Assign(*G_Output->Background);
  TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(G_Output->AddImgLayer());
  layer.Name = QStringLiteral("Sky");
  layer.X = 3;
  layer.Y = 4;
  MakeTestPicture(*given.Layer, W + 1, 8, pf32bit);
  given.Layer->ScanLine(1)[1] = uint8_t(W);
  TempFile_SaveBitmap(*given.Layer, TempFile_LayerBitmapName(1));
  TempFile_SaveBitmap(*given.Background, TempFile_InitialBitmapName());
  return given;
}

// A new current project made from a W x H picture, filled.
TGiven OpenAnother(int W, int H) {
  TBitmap picture;
  picture.SetPixelFormat(pf24bit);
  picture.SetSize(W, H);
  Project_CreateFromPicture(std::move(picture), QStringLiteral("/pictures/p%1.png").arg(W), 96, 96, false, 0);
  return Fill(W, H);
}

// The current project is project Index and shows what it was given.
void ExpectCurrent(int Index, const TGiven& Given) {
  ASSERT_TRUE(Project_IsOpen());
  EXPECT_EQ(G_ProjectsShell->ActiveIndex, Index);
  EXPECT_EQ(G_CurrentProject, G_ProjectsShell->Item(Index));
  EXPECT_TRUE(PicturesEqual(*Given.Background, *G_Output->Background));
  ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  EXPECT_EQ(G_CurrentProject->ImgLayerCount, 1);
  const TKavro_Output_Img_Layer& layer = *G_Output->ImgLayer(1);
  EXPECT_EQ(layer.Name, QStringLiteral("Sky"));
  EXPECT_EQ(layer.X, 3);
  EXPECT_EQ(layer.Y, 4);
  TBitmap picture;
  Layers_LoadBitmap(false, 1, picture);
  EXPECT_TRUE(PicturesEqual(*Given.Layer, picture));
}

QStringList FilesUnder(const QString& Folder) {
  QStringList files;
  QDirIterator it(Folder, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  return files;
}

}  // namespace

using Parking = DocumentTest;

// A parked stack stays in memory while it fits the budget, else it goes to its folder: both roads.
class ParkingRoads : public DocumentTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    SavedLimit = Undo_MemoryLimit;
    Undo_MemoryLimit = GetParam() ? int64_t(1) << 40 : 0;
  }
  void TearDown() override {
    Undo_MemoryLimit = SavedLimit;
    DocumentTest::TearDown();
  }

 private:
  int64_t SavedLimit = 0;
};

INSTANTIATE_TEST_SUITE_P(Roads, ParkingRoads, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Road) { return Road.param ? "InMemory" : "OnDisc"; });

TEST_P(ParkingRoads, AParkedProjectComesBackWithItsLayersPixelsSelectionAndView) {
  const TGiven first = Fill(40, 30);
  TBitmap mask;
  ImgProc_InitGrey8(mask, 40, 30);
  for (int y = 5; y < 9; ++y) mask.ScanLine(y)[7] = 0;
  G_Mask->SetSize(40, 30, true, true, true);
  G_Mask->SetMaskBitmap(&mask, true, true);
  TBitmap ring;
  MakeTestPicture(ring, 4, 4, pf24bit);
  ring.SaveToFile(TempFile_UndoMaskName(1));
  View_Zoom = 0.5f;
  G_WorkArea = {1, 2, 30, 20};

  ASSERT_TRUE(Project_ParkCurrent());
  EXPECT_EQ(G_Output, nullptr);
  EXPECT_FALSE(G_ProjectsShell->Item(0)->Ready);
  // Its working files are in its folder now, none left where the next project writes its own.
  for (const QString& working : QStringList{TempFile_LayerBitmapNameOf(QStringLiteral("Sky")), TempFile_InitialBitmapName(), TempFile_UndoMaskName(1),
                                 G_InstanceTempFolder + QStringLiteral("maskobj.bmp")})
    EXPECT_FALSE(QFile::exists(working)) << working.toStdString();

  const TGiven second = OpenAnother(20, 10);
  View_Zoom = 2;
  G_WorkArea = {0, 0, 19, 9};
  ASSERT_TRUE(Project_ParkCurrent());
  Project_BringBack(0);
  ExpectCurrent(0, first);
  EXPECT_FLOAT_EQ(View_Zoom, 0.5f);
  EXPECT_EQ(G_WorkArea.WorkArea_Right, 30);
  EXPECT_TRUE(G_Mask->Active);
  EXPECT_TRUE(PicturesEqual(mask, *G_Mask->MaskBitmap));
  EXPECT_EQ(G_Mask->Cells[7][6], 1);
  TBitmap initial, ringBack;
  initial.LoadFromFile(TempFile_InitialBitmapName());
  EXPECT_TRUE(PicturesEqual(*first.Background, initial));
  ringBack.LoadFromFile(TempFile_UndoMaskName(1));
  EXPECT_TRUE(PicturesEqual(ring, ringBack));

  ASSERT_TRUE(Project_ParkCurrent());
  Project_BringBack(7);  // beyond the last: the last
  ExpectCurrent(1, second);
  EXPECT_FLOAT_EQ(View_Zoom, 2);
  EXPECT_FALSE(G_Mask->Active);
}

TEST_P(ParkingRoads, ClosingTheSecondOfThreeLeavesTheOthersTheirFiles) {
  const TGiven a = Fill(11, 5);
  ASSERT_TRUE(Project_ParkCurrent());
  OpenAnother(12, 5);
  ASSERT_TRUE(Project_ParkCurrent());
  const TGiven c = OpenAnother(13, 5);
  ASSERT_TRUE(Project_ParkCurrent());

  Project_BringBack(1);
  ASSERT_EQ(G_Output->Background->Width(), 12);
  ASSERT_TRUE(Project_ParkCurrent());
  Projects_CloseParked(1);
  EXPECT_EQ(G_ProjectsShell->Count(), 2);
  EXPECT_EQ(G_CurrentProject, nullptr);
  // The third project's folder took the second number, its snapshot file renamed with it.
  EXPECT_FALSE(QDir(TempFile_ProjectFolderName(2)).exists());
  EXPECT_TRUE(QFile::exists(TempFile_ProjectDatName(1)));

  Project_BringBack(1);
  ExpectCurrent(1, c);
  ASSERT_TRUE(Project_ParkCurrent());
  Project_BringBack(0);
  ExpectCurrent(0, a);
}

TEST_F(Parking, DiscardingANewProjectDeletesOnlyItsOwnFiles) {
  const TGiven kept = Fill(30, 20);
  ASSERT_TRUE(Project_ParkCurrent());
  const QStringList before = FilesUnder(Temp.Path());
  ASSERT_FALSE(before.isEmpty());

  OpenAnother(25, 15);
  TBitmap ring;
  MakeTestPicture(ring, 4, 4, pf24bit);
  ring.SaveToFile(TempFile_UndoMaskName(2));
  ASSERT_NE(FilesUnder(Temp.Path()), before);
  Project_DiscardCurrent();
  EXPECT_EQ(G_ProjectsShell->Count(), 1);
  EXPECT_EQ(G_CurrentProject, nullptr);
  EXPECT_EQ(G_Output, nullptr);
  EXPECT_EQ(FilesUnder(Temp.Path()), before);

  Project_BringBack(0);
  ExpectCurrent(0, kept);
}

TEST_F(Parking, TheEnvironmentFileRestoresTheViewState) {
  const QString folder = Temp.File(QStringLiteral("env"));
  QDir().mkpath(folder);
  View_Zoom = 0.333f;
  G_WorkArea = {1, 2, 25, 18};
  G_CurrentToolId = ToolId::Lasso;
  G_EditMode = 1;
  G_TextLayersCurrent = false;
  Project_SaveEnvironment(folder);
  QFile f(folder + QStringLiteral("/environment.dat"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QList<QByteArray> lines = f.readAll().split('\n');
  f.close();
  ASSERT_EQ(lines.size(), 17);  // 16 lines, each ended by CR LF
  EXPECT_EQ(lines[0], QByteArray("Kavro Environment Data file v.\r"));
  EXPECT_EQ(lines[5], QByteArray("33\r"));

  View_Zoom = 1;
  G_WorkArea = {};
  G_EditMode = 0;
  G_TextLayersCurrent = true;  // the list kind comes from the file
  Project_LoadEnvironment(f.fileName());
  EXPECT_FLOAT_EQ(View_Zoom, 0.33f);
  EXPECT_EQ(G_WorkArea.WorkArea_Right, 25);
  EXPECT_EQ(G_WorkArea.WorkArea_Bottom, 18);
  EXPECT_FALSE(G_TextLayersCurrent);
  EXPECT_EQ(G_EditMode, 1);
  EXPECT_EQ(G_CurrentToolId, ToolId::Lasso);

  // A layer mode other than 0 or 1 is ignored; a tool id keeps its low byte.
  lines[13] = "5\r";
  lines[14] = "300\r";
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(lines.join('\n'));
  f.close();
  Project_LoadEnvironment(f.fileName());
  EXPECT_FALSE(G_TextLayersCurrent);
  EXPECT_EQ(G_CurrentToolId, ToolId_FromByte(44));

  // A short file fails and says so.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("Kavro Environment Data file v.\r\n6.5.8\r\n658\r\n0\r\n");
  f.close();
  EXPECT_THROW(Project_LoadEnvironment(f.fileName()), EKavroError);
  G_TextLayersCurrent = false;
  G_EditMode = 0;
}
