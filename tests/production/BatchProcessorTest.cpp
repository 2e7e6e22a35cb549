#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <vector>

#include "document/ImageIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "production/BatchProcessor.h"
#include "production/BatchScript.h"
#include "support/PictureCompare.h"
#include "support/ProcessUntil.h"
#include "support/TempFolder.h"

namespace {

std::vector<int>& Ran() {
  static std::vector<int> ran;
  return ran;
}
void Step1(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Ran().push_back(1);
  b->ScanLine(0)[0] = 1;
}
void Fails(TBatchSampleStats&, TBitmap*, TBatch_Std_BGRA_ParamArray&) {
  Ran().push_back(2);
  throw EKavroError(QStringLiteral("broken step"));
}
void Step3(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Ran().push_back(3);
  b->ScanLine(0)[1] = 3;
}

// A step that takes the picture's folder away, so that writing the picture back must fail.
QString& DoomedFolder() {
  static QString folder;
  return folder;
}
void RemovesFolder(TBatchSampleStats&, TBitmap*, TBatch_Std_BGRA_ParamArray&) {
  QDir(DoomedFolder()).removeRecursively();
}

class BatchProcessor : public ::testing::Test {
 protected:
  void SetUp() override {
    BatchProcessor_PausePercent = 0;
    Ran().clear();
    Proc = std::make_unique<TbatchProcessor>();
    Proc->Init();
  }
  void TearDown() override {
    Proc.reset();
    BatchProcessor_PausePercent = 100;
  }

  // Tiny BMP pictures in the temporary folder, as the main window hands them over.
  void AddFiles(int count) {
    for (int i = 0; i < count; ++i) {
      TBitmap b;
      MakePicture(b, 6 + i, 4, pf24bit, [i](int x, int y, int c) { return uint8_t(40 * i + x + y + c); });
      const QString name = Tmp.File(QStringLiteral("p%1.bmp").arg(i));
      ASSERT_TRUE(ImgIO_SaveByExtension(b, name, 95, true, true, false, 8, true));
      Proc->Files.append(name);
    }
  }
  void AddScript(TBatchProc proc) {
    auto s = std::make_unique<TBatchScript>();
    s->IDName = QStringLiteral("Step");
    s->Synchronized = true;
    s->AddProc(proc);
    Proc->AddScript(std::move(s));
  }
  void Record() {
    Proc->OnFileStart = [this](TbatchProcessor* p) { Events.push_back("start " + std::to_string(p->CurrentFile)); };
    Proc->OnBitmap = [this](TbatchProcessor*, TMemoryStream& s) {
      TBitmap b;
      b.LoadFromStream(s);
      Events.push_back("bitmap " + std::to_string(b.Width()));
    };
    Proc->OnFileDone = [this](TbatchProcessor* p) { Events.push_back("done " + std::to_string(p->CurrentFile)); };
    Proc->OnAllDone = [this](TbatchProcessor*) { Events.push_back("all"); };
    Proc->OnStepSaved = [this](int i, TbatchProcessor*) { Events.push_back("saved " + std::to_string(i)); };
    Proc->OnStepBitmap = [this](int i, TbatchProcessor*) { Events.push_back("stepbitmap " + std::to_string(i)); };
  }
  void Run() {
    Proc->Resume();
    ASSERT_TRUE(ProcessUntil([this] { return Proc->Finished(); }));
    Proc->WaitFor();
  }

  TempFolder Tmp;
  std::unique_ptr<TbatchProcessor> Proc;
  std::vector<std::string> Events;
};

}  // namespace

TEST_F(BatchProcessor, EmptyChainOrFileListFiresNothing) {
  Record();
  AddFiles(1);
  Run();
  EXPECT_TRUE(Events.empty());
  EXPECT_FALSE(Proc->Running);
  EXPECT_TRUE(Proc->Ready);
}

TEST_F(BatchProcessor, TwoPicturesWithTheirEventsInOrder) {
  AddFiles(2);
  Proc->AddScript(Proc->CreateScriptByName(QStringLiteral("Rotate 90 Right")));
  Record();
  Run();
  EXPECT_EQ(Events, (std::vector<std::string>{"start 0", "bitmap 4", "done 0", "start 1", "bitmap 4", "done 1", "all"}));
  TBitmap back;
  ImgIO_LoadPicture(back, Proc->Files[1], QString());
  EXPECT_EQ(back.Width(), 4) << "the turned picture went back to its file";
  EXPECT_EQ(back.Height(), 7);
  EXPECT_FALSE(Proc->Running);
}

TEST_F(BatchProcessor, AFailingScriptEndsOnlyThatChain) {
  AddFiles(1);
  AddScript(Step1);
  AddScript(Fails);
  AddScript(Step3);
  Record();
  Run();
  EXPECT_EQ(Ran(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Events, (std::vector<std::string>{"start 0", "bitmap 6", "done 0", "all"}));
  TBitmap back;
  ImgIO_LoadPicture(back, Proc->Files[0], QString());
  EXPECT_EQ(back.ScanLine(0)[0], 1) << "the file is still saved";
}

TEST_F(BatchProcessor, SaveEachStepReportsEveryScript) {
  AddFiles(1);
  AddScript(Step1);
  AddScript(Step3);
  Proc->SaveEachStep = true;
  Record();
  Run();
  EXPECT_EQ(Events, (std::vector<std::string>{"start 0", "saved 0", "bitmap 6", "stepbitmap 0", "saved 1", "bitmap 6",
                                              "stepbitmap 1", "bitmap 6", "done 0", "all"}));
}

TEST_F(BatchProcessor, TerminatingStopsSavesAndReports) {
  AddFiles(2);
  AddScript(Step1);
  Record();
  Proc->OnFileStart = [this](TbatchProcessor* p) {
    Events.push_back("start");
    p->Terminate();
  };
  QFile f(Proc->Files[0]);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  Run();
  EXPECT_EQ(Events, std::vector<std::string>{"start"});
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before) << "nothing more is saved";
}

TEST_F(BatchProcessor, AFailedLoadEndsTheRun) {
  AddFiles(1);
  Proc->Files.prepend(Tmp.File("missing.bmp"));
  AddScript(Step1);
  Record();
  Run();
  EXPECT_EQ(Events, std::vector<std::string>{"start 0"});
  EXPECT_TRUE(Proc->FatalException());
  EXPECT_FALSE(Proc->Running);
}

TEST_F(BatchProcessor, AFailedSaveIsNotReportedAsDone) {
  DoomedFolder() = Tmp.File(QStringLiteral("sub"));
  ASSERT_TRUE(QDir().mkpath(DoomedFolder()));
  TBitmap b;
  MakePicture(b, 5, 5, pf24bit, [](int, int, int) { return uint8_t(9); });
  const QString name = DoomedFolder() + QStringLiteral("/p.bmp");
  ASSERT_TRUE(ImgIO_SaveByExtension(b, name, 95, true, true, false, 8, true));
  Proc->Files.append(name);
  AddScript(RemovesFolder);
  Record();
  Run();
  EXPECT_EQ(Events, std::vector<std::string>{"start 0"});
  EXPECT_TRUE(Proc->FatalException());
}

TEST_F(BatchProcessor, ScriptsFoundInTheChainByName) {
  Proc->AddScript(Proc->CreateScriptByName(QStringLiteral("Resize")));
  EXPECT_EQ(Proc->AddScript(Proc->CreateScriptByName(QStringLiteral("Crop"))), 1);
  int32_t index = 7;
  EXPECT_TRUE(Proc->FindScriptInChain(index, QStringLiteral("crop")));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(Proc->FindScriptInChain(index, QStringLiteral("Clarify")));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(TbatchProcessor::ActionIdByName(QStringLiteral("crop")), 19);
  EXPECT_NE(Proc->FindLibraryScript(19), nullptr);
  EXPECT_EQ(Proc->FindLibraryScript(1000), nullptr);
  EXPECT_EQ(Proc->CreateScriptById(1000)->Id, 1000);
}
