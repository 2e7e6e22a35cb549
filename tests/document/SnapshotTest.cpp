/*
 * Parks a document with image and text layers in a numbered project folder and reads it back, then
 * compares every restored property set by the tests with what was built. The round trip runs
 * through globals: BuildStack fills G_Output and G_CurrentProject, the write moves the pictures
 * out, the output is freed and created anew, and the read fills it again. The folder has to exist
 * before the write. Other tests feed the reader a handmade or absent descriptor and pin down how
 * working files are named.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include "DocumentFixture.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Output.h"
#include "base/Globals.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/TextFile.h"
#include "platform/win/Dialogs.h"
#include "support/PictureCompare.h"

namespace {

// Two image layers with working files and one text layer.
void BuildStack() {
  MakeTestPicture(*G_Output->Background, 40, 30, pf24bit);
  // The two resolutions differ so that swapping X and Y on the way through the descriptor would
  // show.
  G_CurrentProject->ResolutionX = 300;
  G_CurrentProject->ResolutionY = 150;
  struct Layer {
    const char* name;
    int x, y, transparency, blend;
    bool visible, alphaEditable, keep;
  };
  // Each flag is true in one layer and false in the other, so a flag that is dropped or stuck at a
  // default fails for one of them. The second layer's negative X covers offsets left of the
  // canvas.
  for (const Layer& d : {Layer{"First", 3, 4, 20, 5, true, false, true}, Layer{"Second", -2, 7, 0, 31, false, true, false}}) {
    const int i = G_Output->AddImgLayer();
    TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(i);
    l.Name = QString::fromLatin1(d.name);
    l.X = d.x;
    l.Y = d.y;
    l.Transparency = d.transparency;
    l.BlendMode = d.blend;
    l.Visible = d.visible;
    l.AlphaEditable = d.alphaEditable;
    l.KeepProportions = d.keep;
    TBitmap picture;
    // Layer indexes start at 1, so the pictures are 11 and 12 pixels wide and cannot pass for each
    // other.
    MakeTestPicture(picture, 10 + i, 8, pf32bit);
    // The name has to be set before this call, because the working file's name is built from it.
    picture.SaveToFile(TempFile_LayerBitmapName(i));
  }
  TKavro_Output_Txt_Layer& t = *G_Output->TxtLayer(G_Output->AddTxtLayer());
  t.Text = QStringLiteral("Hello");
  t.FontName = QStringLiteral("DejaVu Sans");
  t.Color = clRed;
  t.FontHeight = 24;
  t.CharWidth = 3;
  t.Style = fsBold | fsStrikeOut;
  t.X = 5;
  t.Y = 6;
  t.Transparency = 10;
  t.Angle = 45;
  t.Spare1 = 1;
  t.Spare2 = 2;
  t.Visible = false;
}

}  // namespace

using Snapshot = DocumentTest;

TEST_F(Snapshot, ParkingAndRestoringGivesTheStackBack) {
  BuildStack();
  TBitmap background, second;
  background.Assign(*G_Output->Background);
  // Copies are taken before the write, since afterwards the working file is no longer in its
  // place.
  second.LoadFromFile(TempFile_LayerBitmapName(2));
  // The write does not create the folder itself; without it the descriptor cannot be opened.
  ASSERT_TRUE(QDir().mkpath(TempFile_ProjectFolderName(1)));
  ASSERT_TRUE(ProjectSnapshotWrite(1));
  EXPECT_FALSE(QFile::exists(TempFile_LayerBitmapName(1)));  // moved, not copied

  // Line 6 is "0" and the layer lines follow the counts.
  TextFile f;
  f.Reset(TempFile_ProjectDatName(1));
  QStringList lines;
  while (!f.Eof()) lines << f.ReadLn();
  f.Close();
  EXPECT_EQ(lines.mid(0, 8), (QStringList{"5", "40", "30", "300", "150", "0", "2", "1"}));
  // An image layer takes 11 lines and a text layer 16, so this stack gives 8 + 22 + 16 = 46.
  EXPECT_EQ(lines.size(), 8 + 2 * 11 + 16);

  Editor_FreeOutput();
  G_CurrentProject->ResetUndo();
  // Set to 1 so that the 300 and 150 expected below can come from nowhere but the descriptor.
  G_CurrentProject->ResolutionX = G_CurrentProject->ResolutionY = 1;
  Editor_CreateOutput();
  ProjectSnapshotRead(1);
  EXPECT_FALSE(G_CurrentProject->Loading);
  EXPECT_EQ(G_CurrentProject->ResolutionX, 300);
  EXPECT_EQ(G_CurrentProject->ResolutionY, 150);
  EXPECT_EQ(G_CurrentProject->ImgLayerCount, 2);
  EXPECT_EQ(G_CurrentProject->TxtLayerCount, 1);
  EXPECT_TRUE(PicturesEqual(background, *G_Output->Background));
  ASSERT_EQ(G_Output->ImgLayerCount(), 2);
  const TKavro_Output_Img_Layer& a = *G_Output->ImgLayer(1);
  const TKavro_Output_Img_Layer& b = *G_Output->ImgLayer(2);
  EXPECT_EQ(a.Name, QStringLiteral("First"));
  EXPECT_EQ((std::vector<int>{a.X, a.Y, a.Transparency, a.BlendMode}), (std::vector<int>{3, 4, 20, 5}));
  EXPECT_EQ((std::vector<bool>{a.Visible, a.AlphaEditable, a.KeepProportions}), (std::vector<bool>{true, false, true}));
  EXPECT_EQ((std::vector<int>{b.X, b.Y, b.Transparency, b.BlendMode}), (std::vector<int>{-2, 7, 0, 31}));
  EXPECT_EQ((std::vector<bool>{b.Visible, b.AlphaEditable, b.KeepProportions}), (std::vector<bool>{false, true, false}));
  TBitmap restored;
  Layers_LoadBitmap(false, 2, restored);
  EXPECT_TRUE(PicturesEqual(second, restored));
  const TKavro_Output_Txt_Layer& t = *G_Output->TxtLayer(1);
  EXPECT_EQ(t.Text, QStringLiteral("Hello"));
  EXPECT_EQ(t.FontName, QStringLiteral("DejaVu Sans"));
  EXPECT_EQ((std::vector<int>{t.Color, t.FontHeight, t.CharWidth, t.Style, t.X, t.Y, t.Transparency, t.Angle,
                              t.Spare1, t.Spare2}),
            (std::vector<int>{clRed, 24, 3, fsBold | fsStrikeOut, 5, 6, 10, 45, 1, 2}));
  EXPECT_FALSE(t.Visible);
}

TEST_F(Snapshot, ImageLayerFlagsAreCaseSensitiveTextFlagsAreNot) {
  ASSERT_TRUE(QDir().mkpath(TempFile_ProjectFolderName(2)));
  G_Output->Background->SetSize(4, 4);
  G_Output->Background->SaveToFile(TempFile_ProjectBackgroundName(2));
  TextFile f;
  f.Rewrite(TempFile_ProjectDatName(2));
  // The first 8 values are the head, with one image and one text layer; the 11 from "L" to "true"
  // are the image layer and the 16 from "t" on the text layer. An image flag counts as set when
  // spelled exactly "true", so "TRUE" and "True" read as false, while the text layer takes both as
  // true.
  for (const char* line : {"5", "4", "4", "96", "96", "0", "1", "1", "L", "1", "1", "0", "0", "0", "0", "0", "TRUE",
                           "True", "true", "t", "f", "0", "0", "0", "TRUE", "false", "false", "false", "0", "0", "0",
                           "0", "0", "0", "True"})
    f.WriteLn(QString::fromLatin1(line));
  f.Close();
  ProjectSnapshotRead(2);
  EXPECT_FALSE(G_Output->ImgLayer(1)->Visible);
  EXPECT_FALSE(G_Output->ImgLayer(1)->AlphaEditable);
  EXPECT_TRUE(G_Output->ImgLayer(1)->KeepProportions);
  EXPECT_TRUE(G_Output->TxtLayer(1)->Visible);
  EXPECT_EQ(G_Output->TxtLayer(1)->Style, fsBold);
}

// Nothing creates folder 7. The read must leave the stack empty and must not leave the Loading
// flag set.
TEST_F(Snapshot, MissingDescriptorRestoresNothing) {
  ProjectSnapshotRead(7);
  EXPECT_EQ(G_Output->ImgLayerCount(), 0);
  EXPECT_FALSE(G_CurrentProject->Loading);
}

TEST_F(Snapshot, LayerNamesCannotReachFixedOrOutsideFiles) {
  for (const char* name : {"maskobj", "maskobj_mem", "$initial", "../escape", "a/b", "$$$$$$$$$background$$$$$$$$$",
                           "project1", "100%"}) {
    const QString file = TempFile_LayerBitmapNameOf(QString::fromUtf8(name));
    // The leading '~' keeps layer files apart from fixed names such as "$initial.bmp" or
    // "project1".
    EXPECT_TRUE(file.startsWith(G_InstanceTempFolder + QLatin1Char('~'))) << name;
    EXPECT_FALSE(file.mid(G_InstanceTempFolder.size()).contains(QLatin1Char('/'))) << name;
  }
  // Distinct names keep distinct files, also when one spells the other's encoding.
  EXPECT_NE(TempFile_LayerBitmapNameOf(QStringLiteral("a/b")), TempFile_LayerBitmapNameOf(QStringLiteral("a%2Fb")));
  // Merely cutting long names to a fixed length would give both the same file, and one layer would
  // overwrite the other.
  EXPECT_NE(TempFile_LayerBitmapNameOf(QString(300, QLatin1Char('x'))),
            TempFile_LayerBitmapNameOf(QString(301, QLatin1Char('x'))));
  // A 300-character name has to be shortened, as file systems commonly allow 255 bytes for one
  // name.
  EXPECT_LT(TempFile_LayerBitmapNameOf(QString(300, QLatin1Char('x'))).size(), G_InstanceTempFolder.size() + 210);
  // A layer called "maskobj" leaves the selection's file alone.
  const int i = G_Output->AddImgLayer();
  G_Output->ImgLayer(i)->Name = QStringLiteral("maskobj");
  EXPECT_NE(TempFile_LayerBitmapName(i), G_InstanceTempFolder + QStringLiteral("maskobj.bmp"));
  // Asking by name and asking by index must lead to the same file, whether or not it exists.
  EXPECT_TRUE(TempFile_LayerBitmapExists(QStringLiteral("maskobj")) == QFile::exists(TempFile_LayerBitmapName(i)));
}

TEST_F(Snapshot, ParkingStopsAndKeepsTheFilesWhenTheDescriptorCannotBeWritten) {
  BuildStack();
  // Answers the error message, which would otherwise wait for a user.
  ScopedDialogAnswerer answer(mrOk);
  // No project folder: the descriptor cannot be created.
  EXPECT_FALSE(ProjectSnapshotWrite(3));
  ASSERT_EQ(DialogLog().size(), 1u);
  EXPECT_EQ(DialogLog()[0].Text, QStringLiteral("Cannot create project file"));
  // The pictures must not be moved before the descriptor is secured, or a failed write would leave
  // the open document without its layers.
  EXPECT_TRUE(QFile::exists(TempFile_LayerBitmapName(1)));
  EXPECT_TRUE(QFile::exists(TempFile_LayerBitmapName(2)));
}

TEST_F(Snapshot, WorkingFileNamesFollowTheirPatterns) {
  const QString t = G_InstanceTempFolder;
  EXPECT_EQ(TempFile_InitialBitmapName(), t + QStringLiteral("$initial.bmp"));
  EXPECT_EQ(TempFile_UndoMaskName(20), t + QStringLiteral("$undomask20.undomask"));
  EXPECT_EQ(TempFile_ProjectFolderName(3), t + QStringLiteral("project3"));
  EXPECT_EQ(TempFile_ProjectFolder(3), t + QStringLiteral("project3/"));
  EXPECT_EQ(TempFile_ProjectDatName(3), t + QStringLiteral("project3/project3.dat"));
  // Capital "I" here, unlike the "$initial.bmp" in the temp folder; the difference counts on
  // case-sensitive file systems.
  EXPECT_EQ(TempFile_ProjectInitialBitmapName(3), t + QStringLiteral("project3/$Initial.bmp"));
  EXPECT_EQ(TempFile_BatchFileName(12), t + QStringLiteral("project12/batchfile12.bmp"));
}

TEST_F(Snapshot, ALayerNameWithALineBreakParksAndRestoresWithItsPicture) {
  BuildStack();
  // The descriptor holds one value per line, so an unaltered break would push each later field
  // down by one. It is written as a space instead.
  G_Output->ImgLayer(1)->Name = QStringLiteral("two\nlines");
  TBitmap first, second;
  // Renaming changes the working file's name, so the picture is saved again under the new one. At
  // 9 x 5 it differs from the 11 x 8 picture saved for "First".
  MakeTestPicture(first, 9, 5, pf32bit);
  first.SaveToFile(TempFile_LayerBitmapName(1));
  second.LoadFromFile(TempFile_LayerBitmapName(2));
  ASSERT_TRUE(QDir().mkpath(TempFile_ProjectFolderName(3)));
  ASSERT_TRUE(ProjectSnapshotWrite(3));

  Editor_FreeOutput();
  G_CurrentProject->ResetUndo();
  Editor_CreateOutput();
  ProjectSnapshotRead(3);
  ASSERT_EQ(G_Output->ImgLayerCount(), 2);
  ASSERT_EQ(G_Output->TxtLayerCount(), 1);
  EXPECT_EQ(G_Output->ImgLayer(1)->Name, QStringLiteral("two lines"));
  EXPECT_EQ(G_Output->ImgLayer(2)->Name, QStringLiteral("Second"));
  // The second layer and the text are checked because a shifted line would show up in the fields
  // after the name.
  EXPECT_EQ(G_Output->TxtLayer(1)->Text, QStringLiteral("Hello"));
  TBitmap restored;
  // The layer now has another name than when it was parked, yet its picture must still be found.
  Layers_LoadBitmap(false, 1, restored);
  EXPECT_TRUE(PicturesEqual(first, restored));
  Layers_LoadBitmap(false, 2, restored);
  EXPECT_TRUE(PicturesEqual(second, restored));
}
