// The project file and its descriptor: the lines written, the round trip, older versions and
// damaged pairs.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>

#include "DocumentFixture.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_ProjectFile.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Output.h"
#include "base/Kavro_GlobalOptions.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "platform/win/Dialogs.h"
#include "support/PictureCompare.h"
#include <QtCore/QFileInfo>

namespace {

// Each test starts with an options object, a 64 x 48 background of 24 bits and a project path in
// the temporary folder. Tests write the pair through ProjectDescriptorWrite, often edit the
// descriptor's lines by index, and read it into G_Output again. The base set-up has to run first,
// since the background belongs to the output it leaves behind.
class ProjectFileTest : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();
    G_GlobalOptions = std::make_unique<TKavro_GlobalOptions>();
    G_Output->Background->SetPixelFormat(pf24bit);
    G_Output->Background->SetSize(64, 48);
    Data = Temp.File(QStringLiteral("holiday.kcs"));
  }
  void TearDown() override {
    G_GlobalOptions.reset();
    DocumentTest::TearDown();
  }
  // A fresh current project with an empty stack, as the open road makes before reading.
  void NewProject() {
    // The old output goes first, then a new project is made the active one and given an output.
    // Ready is set last, when there is something to be ready. The earlier project stays in the
    // shell.
    Editor_FreeOutput();
    G_CurrentProject = G_ProjectsShell->AddProject(true);
    Editor_CreateOutput();
    G_CurrentProject->Ready = true;
  }
  // An image layer whose working file holds a picture with a gradient and a transparency ramp.
  int32_t AddLayer(const QString& Name, int32_t W, int32_t H) {
    const int32_t i = G_Output->AddImgLayer();
    TKavro_Output_Img_Layer& l = *G_Output->ImgLayer(i);
    l.Name = Name;
    TBitmap p(W, H, pf32bit);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        // The layer's index goes into the first byte, so two layers of equal size still differ.
        // Sums above 255 wrap in the cast, which does no harm to a comparison.
        uint8_t* px = p.ScanLine(y) + 4 * x;
        px[0] = uint8_t(x * 7 + i);
        px[1] = uint8_t(y * 5);
        px[2] = uint8_t(x + y);
        // The fourth byte runs from 0 at the left edge to 255 at the right: for W = 20, x = 19
        // gives 19 * 255 / 19 = 255. The max keeps a layer one pixel wide from dividing by zero.
        px[3] = uint8_t(x * 255 / std::max(1, W - 1));
      }
    p.SaveToFile(TempFile_LayerBitmapName(i));
    // The picture is saved straight to the working file and not through the layer, so the layer
    // has to be told its size here.
    l.StoredWidth = W;
    l.StoredHeight = H;
    return i;
  }
  QStringList DescriptorLines() const {
    QFile f(ProjectDescriptorFile(Data));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    // The last CR LF leaves an empty string after the split. Without it the list holds just the
    // real lines, and index i is line i + 1 of the descriptor.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
  }
  // Puts back the final CR LF that DescriptorLines drops, so reading, changing one entry and
  // writing leaves the other lines as they were.
  void WriteDescriptor(const QStringList& Lines) const {
    QFile f(ProjectDescriptorFile(Data));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write((Lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
  }
  QString Data;
};

TEST_F(ProjectFileTest, ANewProjectWritesTheDefaultLines) {
  G_Output->Background->SetSize(640, 480);
  ProjectDescriptorWrite(Data);
  const qint64 size = QFileInfo(Data).size();
  EXPECT_EQ(DescriptorLines(),
            (QStringList{"5", "640", "480", "120", "120", "200", "10", "10", "_edited", "true", "Layer", "true",
                         "Background", "true", "Layer From Copy", "true", QString::number(size), "0", "0"}));
  // Just the last extension is replaced; the dot in the folder name "b.c" stays.
  EXPECT_EQ(ProjectDescriptorFile(QStringLiteral("/a/b.c/holiday.kcs")), QStringLiteral("/a/b.c/holiday.dat"));
}

TEST_F(ProjectFileTest, LayersAndTextsComeBackAsTheyWere) {
  G_CurrentProject->ResolutionX = 300;
  G_CurrentProject->GridX = 16;
  G_CurrentProject->UseGlobalNewLayerName = false;
  G_CurrentProject->ProjectNewLayerName = QStringLiteral("Mine");
  // Byte 5 is the last byte of the second pixel. Its value is the row number, so rows that come
  // back shifted or upside down make the comparison fail.
  for (int32_t y = 0; y < 48; ++y) G_Output->Background->ScanLine(y)[5] = uint8_t(y);
  const int32_t a = AddLayer(QStringLiteral("Sky"), 20, 10);
  AddLayer(QStringLiteral("Sea"), 7, 3);
  G_Output->ImgLayer(a)->X = -4;
  G_Output->ImgLayer(a)->Y = 9;
  G_Output->ImgLayer(a)->Transparency = 35;
  G_Output->ImgLayer(a)->BlendMode = 15;
  G_Output->ImgLayer(2)->Visible = false;
  TKavro_Output_Txt_Layer& t = *G_Output->TxtLayer(G_Output->AddTxtLayer());
  t.Text = QStringLiteral("Two\r\nlines");  // a line break would shift every later line
  t.FontName = QStringLiteral("DejaVu Sans");
  t.Color = 0x123456;
  t.FontHeight = -24;
  t.Style = fsItalic | fsStrikeOut;
  t.Angle = 900;
  t.Visible = false;
  TBitmap sky, background;
  // The expected pictures are copied before the write and the new project: NewProject frees this
  // output, and the read writes layer 1's working file anew.
  sky.LoadFromFile(TempFile_LayerBitmapName(a));
  background.Assign(*G_Output->Background);
  ProjectDescriptorWrite(Data);

  NewProject();
  ProjectDescriptorRead(Data);
  TKavro_Project& p = *G_CurrentProject;
  TKavro_Output& out = *G_Output;
  EXPECT_FALSE(p.Loading);
  EXPECT_EQ(p.ResolutionX, 300);
  EXPECT_EQ(p.GridX, 16);
  EXPECT_FALSE(p.UseGlobalNewLayerName);
  EXPECT_EQ(p.ProjectNewLayerName, QStringLiteral("Mine"));
  EXPECT_TRUE(p.UseGlobalSaveSuffix);
  // The suffix was not changed before the save, so its flag and text show that one changed name
  // does not disturb the others.
  EXPECT_EQ(p.ProjectSaveSuffix, QStringLiteral("_edited"));
  ASSERT_EQ(out.ImgLayerCount(), 2);
  EXPECT_EQ(p.ImgLayerCount, 2);
  EXPECT_TRUE(PicturesEqual(*out.Background, background));
  const TKavro_Output_Img_Layer& l = *out.ImgLayer(1);
  EXPECT_EQ(l.Name, QStringLiteral("Sky"));
  EXPECT_EQ((std::vector<int>{l.X, l.Y, l.Transparency, l.BlendMode, l.StoredWidth, l.StoredHeight}),
            (std::vector<int>{-4, 9, 35, 15, 20, 10}));
  EXPECT_TRUE(l.Visible);
  // After a read the layer's pixels lie in its working file and not in memory, which is why the
  // picture is loaded from there below.
  EXPECT_FALSE(l.InMemory);
  EXPECT_FALSE(out.ImgLayer(2)->Visible);
  TBitmap back;
  back.LoadFromFile(TempFile_LayerBitmapName(1));
  EXPECT_TRUE(PicturesEqual(back, sky));
  ASSERT_EQ(out.TxtLayerCount(), 1);
  EXPECT_EQ(p.CurrentTxtLayerIndex, 1);
  const TKavro_Output_Txt_Layer& r = *out.TxtLayer(1);
  // The CR LF pair comes back as one space. The text takes a single line of the descriptor, so the
  // break itself is not kept.
  EXPECT_EQ(r.Text, QStringLiteral("Two lines"));
  EXPECT_EQ(r.FontName, QStringLiteral("DejaVu Sans"));
  EXPECT_EQ((std::vector<int>{int(r.Color), r.FontHeight, r.Style, r.Angle, r.Visible}),
            (std::vector<int>{0x123456, -24, fsItalic | fsStrikeOut, 900, 0}));
}

TEST_F(ProjectFileTest, OlderVersionsAndFlagSpellings) {
  // Version 1: no settings lines, 12-line texts, layer pictures twice as wide with the
  // transparency as a grey right half.
  TMemoryStream data;
  G_Output->Background->SaveToStream(data);
  const int64_t bg = data.Size();
  TBitmap twice(4, 2, pf24bit);
  // The left two columns hold colours, the right two the grey transparency of the pixel two
  // columns to the left. Each grey depends on x and y, so a mixed-up column or row shows.
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) twice.ScanLine(y)[3 * x + c] = uint8_t(x < 2 ? 10 * x + c : 200 + x + y);
  const int64_t start = data.Size();
  twice.SaveToStream(data);
  data.SaveToFile(Data);
  // After the version and size come the background's length, one image layer and one text layer,
  // since version 1 has no settings between them. The image layer takes nine lines, from "Old" to
  // "True", and the text layer twelve, from "Hello" to "True". The same spelling "True" ends both,
  // yet it is read differently.
  WriteDescriptor({"1", "64", "48", QString::number(bg), "1", "1", "Old", "4", "2", QString::number(data.Size() - start),
                   "3", "4", "0", "0", "True", "Hello", "Arial", "255", "12", "0", "1", "2", "0", "0", "0", "0", "True"});
  ProjectDescriptorRead(Data);
  TKavro_Output& out = *G_Output;
  ASSERT_EQ(out.ImgLayerCount(), 1);
  EXPECT_FALSE(out.ImgLayer(1)->Visible);  // image layers want "true" exactly
  EXPECT_TRUE(out.TxtLayer(1)->Visible);   // text layers take any case
  // The file says nothing of these settings, so the project's defaults stay.
  EXPECT_EQ(G_CurrentProject->UndoDepth, 200);
  EXPECT_EQ(G_CurrentProject->GridX, 10);
  TBitmap layer;
  layer.LoadFromFile(TempFile_LayerBitmapName(1));
  ASSERT_EQ(layer.PixelFormat(), pf32bit);
  ASSERT_EQ(layer.Width(), 2);
  // Pixel 1 of row 1 takes its fourth byte from column 3 of the doubled picture: 200 + 3 + 1 =
  // 204.
  EXPECT_EQ(layer.ScanLine(1)[4 + 3], twice.ScanLine(1)[3 * 3]);
}

TEST_F(ProjectFileTest, NewerVersionsMissingFilesAndDamagedPairs) {
  ProjectDescriptorWrite(Data);
  QStringList lines = DescriptorLines();
  {
    ScopedDialogAnswerer ok(mrOk);
    // One above the version the writer puts out. The read shows a message and returns without
    // throwing, unlike the damaged pairs below.
    lines[0] = QStringLiteral("6");
    WriteDescriptor(lines);
    ProjectDescriptorRead(Data);
    ASSERT_EQ(DialogLog().size(), 1u);
    EXPECT_TRUE(DialogLog()[0].Text.startsWith(QStringLiteral("Cannot Open this File. It was created with a more recent")));
  }
  EXPECT_EQ(G_Output->ImgLayerCount(), 0);
  // No descriptor, or a first line that is no number: an error that names the project file.
  QFile::remove(ProjectDescriptorFile(Data));
  // The first round has no descriptor at all, as it was just removed; the second has one that
  // starts with a word.
  for (int k = 0; k < 2; ++k) {
    if (k == 1) {
      lines[0] = QStringLiteral("five");
      WriteDescriptor(lines);
    }
    try {
      ProjectDescriptorRead(Data);
      ADD_FAILURE() << "read without an error";
    } catch (const EReadError& e) {
      EXPECT_TRUE(e.Message.contains(Data)) << e.Message.toStdString();
    }
  }
  // A length beyond the data file is an error, and Loading is over.
  lines[0] = QStringLiteral("5");
  lines[16] = QStringLiteral("99999999");
  WriteDescriptor(lines);
  EXPECT_THROW(ProjectDescriptorRead(Data), EReadError);
  EXPECT_FALSE(G_CurrentProject->Loading);
}

TEST_F(ProjectFileTest, ABadSettingsNumberEndsItsGroup) {
  ProjectDescriptorWrite(Data);
  QStringList lines = DescriptorLines();
  lines[6] = QStringLiteral("x");   // line 7, GridX
  lines.removeAt(7);                // what follows the bad line is taken as line 17
  for (int k = 0; k < 8; ++k) lines.removeAt(7);
  NewProject();
  // A value that is neither the default 10 nor in the file: it survives only if the reader leaves
  // the rest of the group alone. The width of 64 then shows that the background's length was still
  // found.
  G_CurrentProject->GridY = 77;
  WriteDescriptor(lines);
  ProjectDescriptorRead(Data);
  EXPECT_EQ(G_CurrentProject->UndoDepth, 200);
  EXPECT_EQ(G_CurrentProject->GridY, 77);
  EXPECT_EQ(G_Output->Background->Width(), 64);
}

TEST_F(ProjectFileTest, TwoLayersOfOneNameKeepTheirOwnPictures) {
  AddLayer(QStringLiteral("A"), 3, 3);
  AddLayer(QStringLiteral("B"), 5, 5);
  ProjectDescriptorWrite(Data);
  QStringList lines = DescriptorLines();
  // 19 lines come before the layers and each image layer takes nine, so index 28 is the name of
  // the second one.
  lines[19 + 9] = QStringLiteral("A");  // the second layer's name, as a hand-edited file may have it
  WriteDescriptor(lines);
  NewProject();
  ProjectDescriptorRead(Data);
  ASSERT_EQ(G_Output->ImgLayerCount(), 2);
  // The working file is named after the layer. With equal names the second picture would replace
  // the first, so the read has to make the names differ; the widths 3 and 5 tell whether each
  // layer kept its own.
  EXPECT_NE(G_Output->ImgLayer(1)->Name, G_Output->ImgLayer(2)->Name);
  TBitmap first, second;
  first.LoadFromFile(TempFile_LayerBitmapName(1));
  second.LoadFromFile(TempFile_LayerBitmapName(2));
  EXPECT_EQ(first.Width(), 3);
  EXPECT_EQ(second.Width(), 5);
}

TEST_F(ProjectFileTest, ADescriptorThatCannotBeCreatedSaysSoAndWritesNothing) {
  ScopedDialogAnswerer ok(mrOk);
  const QString bad = Temp.File(QStringLiteral("no-such-folder/x.kcs"));
  // This failure is told in a dialog and by the return value, not by an exception.
  ProjectDescriptorWrite(bad);
  ASSERT_EQ(DialogLog().size(), 1u);
  // It says why, naming the project and not the hidden name it is written through.
  EXPECT_EQ(DialogLog()[0].Text, QStringLiteral("\"%1\" cannot be saved: the folder \"%2\" does not exist")
                                     .arg(bad, Temp.File(QStringLiteral("no-such-folder"))));
  EXPECT_FALSE(QFile::exists(bad));
}

TEST_F(ProjectFileTest, LayerCountsBeyondWhatAProjectHoldsAreRefusedBeforeAnyLayerIsAdded) {
  ProjectDescriptorWrite(Data);
  const QStringList lines = DescriptorLines();
  // Line 18 image layers, line 19 text layers.
  for (const auto& [images, texts] : {std::pair{"301", "0"}, std::pair{"0", "201"}, std::pair{"-1", "0"}}) {
    SCOPED_TRACE(std::string(images) + " " + texts);
    QStringList bad = lines;
    bad[17] = QLatin1String(images);
    bad[18] = QLatin1String(texts);
    WriteDescriptor(bad);
    // Each round reads into a fresh project, so the zero counts below cannot come from an earlier
    // one.
    NewProject();
    try {
      ProjectDescriptorRead(Data);
      ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
      EXPECT_TRUE(e.Message.contains(QStringLiteral("holiday.kcs"))) << e.Message.toStdString();
    }
    // No layer lines follow the counts in this descriptor. A reader that added layers first and
    // checked later would leave some behind here.
    EXPECT_EQ(G_Output->ImgLayerCount(), 0);
    EXPECT_EQ(G_Output->TxtLayerCount(), 0);
    EXPECT_FALSE(G_CurrentProject->Loading);
  }
}

TEST_F(ProjectFileTest, ASaveThatFailsLeavesTheOldPairWhole) {
  AddLayer(QStringLiteral("A"), 3, 3);
  ProjectDescriptorWrite(Data);
  // A file that cannot be opened gives an empty array, so a lost data file fails the comparison
  // with the old bytes too.
  auto bytes = [](const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray oldData = bytes(Data);
  // The descriptor's place is taken by a folder, so its rename, the last step, fails.
  const QString descriptor = ProjectDescriptorFile(Data);
  QFile::remove(descriptor);
  // The inner folder keeps the blocking one from being empty, so it cannot be swept away as an
  // empty folder to make room.
  ASSERT_TRUE(QDir().mkpath(descriptor + QStringLiteral("/inside")));
  // Makes the new data differ from the old; otherwise a data file already replaced would pass
  // unnoticed.
  G_Output->Background->SetSize(8, 8);
  bool failed = false;
  try {
    ScopedDialogAnswerer ok(mrOk);
    // Either way of failing will do, a false result or an exception. What counts is the state of
    // the files afterwards.
    failed = !ProjectDescriptorWrite(Data);
  } catch (const EKavroError&) {
    failed = true;
  }
  EXPECT_TRUE(failed);
  EXPECT_EQ(bytes(Data), oldData);
  // Hidden files are listed too, so a half-written ".part" file left behind is found even under a
  // hidden name.
  EXPECT_EQ(QDir(Temp.Path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".part")), QStringList());
}

TEST_F(ProjectFileTest, ALongNameOfWideCharactersKeepsItsPicture) {
  // 150 characters of two UTF-8 bytes each: the working file's name must still fit.
  const QString name(150, QChar(0xFF));
  AddLayer(name, 3, 2);
  ASSERT_TRUE(ProjectDescriptorWrite(Data));
  NewProject();
  ProjectDescriptorRead(Data);
  ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  EXPECT_EQ(G_Output->ImgLayer(1)->Name, name);
  TBitmap picture;
  picture.LoadFromFile(TempFile_LayerBitmapName(1));
  EXPECT_EQ(picture.Width(), 3);
}

}  // namespace
