/*
 * Runs whole batches through TbatchProcessor and checks the order of its callbacks, the files left
 * on disk and the state after the run. A test fills Proc->Files, adds scripts to the chain,
 * installs the callbacks with Record and then calls Run, which starts the processor and waits
 * until it has finished. The callbacks append strings to Events, so one comparison shows both
 * which of them fired and in what order. The step procedures leave their own trace in the list
 * behind Ran, which SetUp empties.
 */
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cmath>
#include <vector>

#include "document/ImageIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"
#include "production/BatchLibrary.h"
#include "production/BatchProcessor.h"
#include "production/BatchScript.h"
#include "support/PictureCompare.h"
#include "support/ProcessUntil.h"
#include "support/TempFolder.h"

namespace {

// The steps are free functions that cannot reach the fixture, so they log into this static list.
// It outlives a single test and would carry old entries over if SetUp did not clear it.
std::vector<int>& Ran() {
  static std::vector<int> ran;
  return ran;
}
// Marks byte 0 of the first row, while Step3 marks byte 1, so neither step can hide the trace of
// the other.
void Step1(TBatchSampleStats&, TBitmap* b, TBatch_Std_BGRA_ParamArray&) {
  Ran().push_back(1);
  b->ScanLine(0)[0] = 1;
}
// Logs before it throws, so Ran proves that the step was entered and not skipped.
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
  // Static because a step's signature has no room for a path; the test must set it before the run
  // starts.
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
    // The processor is destroyed before the pause value changes, so it never sees the restored
    // setting.
    Proc.reset();
    // The pause is a global and would leak into later tests if it were not put back to 100.
    BatchProcessor_PausePercent = 100;
  }

  // Tiny BMP pictures in the temporary folder, as the main window hands them over.
  void AddFiles(int count) {
    for (int i = 0; i < count; ++i) {
      TBitmap b;
      // The width grows with the index: picture 0 is 6 x 4 and picture 1 is 7 x 4. After a quarter
      // turn both are 4 wide, and only the heights 6 and 7 tell them apart.
      MakePicture(b, 6 + i, 4, pf24bit, [i](int x, int y, int c) { return uint8_t(40 * i + x + y + c); });
      const QString name = Tmp.File(QStringLiteral("p%1.bmp").arg(i));
      ASSERT_TRUE(ImgIO_SaveByExtension(b, name, 95, true, true, false, 8, true));
      Proc->Files.append(name);
    }
  }
  void AddScript(TBatchProc proc) {
    auto s = std::make_unique<TBatchScript>();
    s->IDName = QStringLiteral("Step");
    // The steps append to a list that has no lock, so without this flag they could end up writing
    // to it from a worker.
    s->Synchronized = true;
    s->AddProc(proc);
    Proc->AddScript(std::move(s));
  }
  // The callbacks live in the current Proc, so a test that creates another processor has to call
  // Record again. A test may also replace a single callback afterwards. OnBitmap decodes the
  // stream and logs the width, so a 6 x 4 picture turned by 90 degrees gives "bitmap 4".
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
    // ASSERT_TRUE returns from this helper only. If the processor does not finish, WaitFor is
    // skipped and cannot block, and the calling test goes on to its own checks.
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
  // A file is present but the chain is empty. Such a run does not even report the closing "all".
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
  // File 1 was 7 x 4, so reading back 4 x 7 from disk shows that the turn was saved and not only
  // handed to OnBitmap.
  ImgIO_LoadPicture(back, Proc->Files[1], QString());
  EXPECT_EQ(back.Width(), 4) << "the turned picture went back to its file";
  EXPECT_EQ(back.Height(), 7);
  EXPECT_FALSE(Proc->Running);
}

TEST_F(BatchProcessor, ACutPictureIsProcessedAndNamedInTheReport) {
  for (const int threads : {1, 2}) {
    // Gives each thread count a new processor with empty lists. Events is not touched by SetUp and
    // is cleared separately below, and Tmp stays the same, which is why the cut file carries the
    // thread count in its name.
    SetUp();
    Proc->Threads = threads;
    AddFiles(2);
    TBitmap photo;
    // 64 x 48 turned by 90 degrees is 48 wide, which sets this picture apart from the others,
    // which log 4.
    MakePicture(photo, 64, 48, pf24bit, [](int x, int y, int c) { return uint8_t((x * 37 + y * 91 + c * 53) % 251); });
    const QString whole = Tmp.File(QStringLiteral("whole.jpg")),
                  cut = Tmp.File(QStringLiteral("cut%1.jpg").arg(threads));
    ASSERT_TRUE(ImgIO_SaveByExtension(photo, whole, 95, false, true, false, 24, true));
    QFile in(whole), out(cut);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
    const QByteArray bytes = in.readAll();
    // The first half keeps the JPEG header, so the picture still opens but its lower rows are
    // missing.
    out.write(bytes.left(bytes.size() / 2));
    out.close();
    // Placed between two whole pictures, so the events also show that the run carries on after the
    // damaged one.
    Proc->Files.insert(1, cut);
    Proc->AddScript(Proc->CreateScriptByName(QStringLiteral("Rotate 90 Right")));
    Events.clear();
    Record();
    Run();
    EXPECT_EQ(Events, (std::vector<std::string>{"start 0", "bitmap 4", "done 0", "start 1", "bitmap 48", "done 1",
                                                "start 2", "bitmap 4", "done 2", "all"}));
    // Three files but one line: the whole pictures add nothing to the report.
    ASSERT_EQ(Proc->Report.size(), 1);
    EXPECT_TRUE(Proc->Report[0].startsWith(QStringLiteral("\"%1\" is damaged: only the top ").arg(cut)))
        << Proc->Report[0].toStdString();
  }
}

TEST_F(BatchProcessor, AFailingScriptEndsOnlyThatChain) {
  AddFiles(1);
  AddScript(Step1);
  AddScript(Fails);
  AddScript(Step3);
  Record();
  Run();
  // Step3 is missing because the exception ends the chain, yet the callbacks for the file still
  // follow and the work of Step1 is kept.
  EXPECT_EQ(Ran(), (std::vector<int>{1, 2}));
  EXPECT_EQ(Events, (std::vector<std::string>{"start 0", "bitmap 6", "done 0", "all"}));
  TBitmap back;
  ImgIO_LoadPicture(back, Proc->Files[0], QString());
  // BMP stores the bytes without loss, so the mark can be compared exactly.
  EXPECT_EQ(back.ScanLine(0)[0], 1) << "the file is still saved";
}

TEST_F(BatchProcessor, SaveEachStepReportsEveryScript) {
  AddFiles(1);
  AddScript(Step1);
  AddScript(Step3);
  Proc->SaveEachStep = true;
  Record();
  Run();
  // Each script yields "saved", "bitmap" and "stepbitmap" in that order, and the finished picture
  // is delivered once more before "done". Two scripts therefore give three bitmap events.
  EXPECT_EQ(Events, (std::vector<std::string>{"start 0", "saved 0", "bitmap 6", "stepbitmap 0", "saved 1", "bitmap 6",
                                              "stepbitmap 1", "bitmap 6", "done 0", "all"}));
}

TEST_F(BatchProcessor, TerminatingStopsSavesAndReports) {
  AddFiles(2);
  AddScript(Step1);
  Record();
  // Must come after Record, which would otherwise overwrite it. Terminating inside the first event
  // leaves the whole chain still to be run.
  Proc->OnFileStart = [this](TbatchProcessor* p) {
    Events.push_back("start");
    p->Terminate();
  };
  QFile f(Proc->Files[0]);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The first byte of picture 0 is 0 and Step1 would set it to 1, so a save after the termination
  // would show up as a difference.
  const QByteArray before = f.readAll();
  f.close();
  Run();
  EXPECT_EQ(Events, std::vector<std::string>{"start"});
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before) << "nothing more is saved";
}

TEST_F(BatchProcessor, AFailedLoadEndsTheRun) {
  AddFiles(1);
  // The missing file comes first, so a run that went on would log "start 1" for the good picture.
  // Neither that nor "all" may appear.
  Proc->Files.prepend(Tmp.File("missing.bmp"));
  AddScript(Step1);
  Record();
  Run();
  EXPECT_EQ(Events, std::vector<std::string>{"start 0"});
  EXPECT_TRUE(Proc->FatalException());
  EXPECT_FALSE(Proc->Running);
}

TEST_F(BatchProcessor, AFailedSaveIsNotReportedAsDone) {
  // The folder exists while the picture is loaded and disappears during the chain, so the load
  // succeeds and only the save fails.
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
  // No "bitmap" entry either: the picture is not handed out when it could not be written.
  EXPECT_EQ(Events, std::vector<std::string>{"start 0"});
  EXPECT_TRUE(Proc->FatalException());
}

TEST_F(BatchProcessor, ScriptsFoundInTheChainByName) {
  Proc->AddScript(Proc->CreateScriptByName(QStringLiteral("Resize")));
  EXPECT_EQ(Proc->AddScript(Proc->CreateScriptByName(QStringLiteral("Crop"))), 1);
  // Starts at a value that neither lookup returns, so both the hit (1) and the miss (-1) are seen
  // to be written.
  int32_t index = 7;
  EXPECT_TRUE(Proc->FindScriptInChain(index, QStringLiteral("crop")));
  EXPECT_EQ(index, 1);
  EXPECT_FALSE(Proc->FindScriptInChain(index, QStringLiteral("Clarify")));
  EXPECT_EQ(index, -1);
  EXPECT_EQ(TbatchProcessor::ActionIdByName(QStringLiteral("crop")), 19);
  EXPECT_NE(Proc->FindLibraryScript(19), nullptr);
  EXPECT_EQ(Proc->FindLibraryScript(1000), nullptr);
  // An unknown id still gives a script object carrying that id, whereas FindLibraryScript returns
  // null for it.
  EXPECT_EQ(Proc->CreateScriptById(1000)->Id, 1000);
}

namespace {

// A photograph-like JPEG: smooth colour fields with fine texture.
QString WritePhotoJpeg(const QString& name, int w, int h, int seed) {
  TBitmap b;
  MakePicture(b, w, h, pf24bit, [seed](int x, int y, int c) {
    // Hashes the position into noise, of which each channel takes three bits, 0 to 7. With waves
    // of at most 90 around 128 the sum stays between 38 and 225, so the cast to a byte never
    // wraps.
    const uint32_t n = (uint32_t(x) * 2654435761u) ^ (uint32_t(y + seed) * 40503u);
    const double base = c == 0 ? 90 * std::sin((x + seed) / 40.0) : c == 1 ? 90 * std::cos(y / 30.0) : 80 * std::sin((x + y) / 70.0);
    return uint8_t(128 + base + ((n >> (3 * c)) & 7));
  });
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_TRUE(ImgIO_SaveByExtension(b, name, 92, true, true, false, 8, true));
  return name;
}

std::unique_ptr<TBatchScript> ResizeToWidth(const TbatchProcessor& p, int width) {
  auto s = p.CreateScriptByName(QStringLiteral("Resize"));
  TBatch_Std_BGRA_ParamArray params;
  // The height limit of 100000 is far out of reach, so the width decides: 240 x 160 with width 60
  // becomes 60 x 40.
  params[0] = {width, 100000, 100.0, int32_t(clWhite)};
  params[1] = {2};  // fit inside, keeping the proportions
  TBatchScript::SetParams(*s, params);
  return s;
}

}  // namespace

TEST_F(BatchProcessor, PicturesInParallelGiveTheSameFilesAndEventsAsOneAfterTheOther) {
  QStringList sources;
  for (int i = 0; i < 7; ++i) sources << WritePhotoJpeg(Tmp.File(QStringLiteral("src%1.jpg").arg(i)), 240, 160, 7 * i);
  std::vector<std::vector<QByteArray>> outputs;
  // The run with one thread comes first and is the reference that the other two are compared with.
  for (const int threads : {1, 3, 0}) {
    SCOPED_TRACE(threads);
    Proc = std::make_unique<TbatchProcessor>();
    Proc->Init();
    Proc->Threads = threads;
    Events.clear();
    const QString folder = Tmp.File(QStringLiteral("run%1").arg(threads));
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < sources.size(); ++i) {
      const QString file = folder + QStringLiteral("/p%1.jpg").arg(i);
      // The processor writes its results back into the listed files, so each run works on fresh
      // copies and starts from the same bytes.
      ASSERT_TRUE(QFile::copy(sources[i], file));
      Proc->Files << file;
    }
    // The resize runs on the workers, the turn on the GUI thread.
    Proc->AddScript(ResizeToWidth(*Proc, 60));
    Proc->AddScript(Proc->CreateScriptByName(QStringLiteral("Rotate 90 Right")));
    Record();
    Run();
    std::vector<std::string> expected;
    // Only the bitmap entry holds a width: 60 x 40 after the resize is 40 wide after the turn. The
    // other entries hold the file index.
    for (int i = 0; i < sources.size(); ++i)
      for (const char* e : {"start ", "bitmap ", "done "})
        expected.push_back(e + std::to_string(e[0] == 'b' ? 40 : i));
    expected.push_back("all");
    EXPECT_EQ(Events, expected);
    std::vector<QByteArray> files;
    for (const QString& file : Proc->Files) {
      QFile f(file);
      EXPECT_TRUE(f.open(QIODevice::ReadOnly));
      files.push_back(f.readAll());
    }
    outputs.push_back(files);
  }
  // Compares the encoded files byte for byte, so neither the thread count nor the order of
  // completion may influence the output.
  EXPECT_EQ(outputs[1], outputs[0]);
  EXPECT_EQ(outputs[2], outputs[0]);

  // A file that cannot be loaded still ends the run at its own turn.
  Proc = std::make_unique<TbatchProcessor>();
  Proc->Init();
  Proc->Threads = 0;
  Events.clear();
  // The good file behind the missing one must stay silent, even if a worker has already dealt with
  // it.
  Proc->Files << sources[0] << Tmp.File(QStringLiteral("missing.jpg")) << sources[1];
  Proc->AddScript(ResizeToWidth(*Proc, 60));
  Record();
  Run();
  EXPECT_EQ(Events, (std::vector<std::string>{"start 0", "bitmap 60", "done 0", "start 1"}));
  EXPECT_TRUE(Proc->FatalException());
  EXPECT_FALSE(Proc->Running);
}

TEST_F(BatchProcessor, AJpegShrunkFirstIsDecodedReducedWithinAFewLevelsOfTheFullDecode) {
  // 1200 x 800 to 300 wide: the decoder may take 1/2 or 1/4 scale (600 x 400, 300 x 200) instead
  // of the full picture. Tolerance against full decode + the same resize: mean difference at most
  // 3 levels per channel, no byte more than 24 levels off (the per-pixel grain of this picture is
  // averaged by the scaled decoding, filtered by the resize).
  const QString file = WritePhotoJpeg(Tmp.File(QStringLiteral("big.jpg")), 1200, 800, 5);
  TBitmap expected;
  ImgIO_LoadPicture(expected, file, QString());
  auto resize = ResizeToWidth(*Proc, 300);
  TBatchSampleStats stats;
  // Resizes the fully decoded picture in place with the same parameters as the script, which is
  // why this happens before the script is moved into the chain.
  BatchProc_Resize(stats, &expected, resize->Params);

  Proc->Files << file;
  Proc->AddScript(std::move(resize));
  TBitmap shrunk;
  Proc->OnBitmap = [&](TbatchProcessor*, TMemoryStream& s) { shrunk.LoadFromStream(s); };
  Run();
  ASSERT_EQ(shrunk.Width(), 300);
  ASSERT_EQ(shrunk.Height(), 200);
  // The loops below count three bytes per pixel, 300 x 3 = 900 per row, and would misread a
  // picture with four.
  shrunk.SetPixelFormat(pf24bit);
  EXPECT_TRUE(PicturesEqual(expected, shrunk, 24));
  int64_t sum = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 900; ++x) sum += std::abs(int(expected.ScanLine(y)[x]) - int(shrunk.ScanLine(y)[x]));
  EXPECT_LE(double(sum) / (200.0 * 900.0), 3.0);
  // An exact match would mean that the reduced decoding was not used, so some difference is
  // required here.
  EXPECT_FALSE(PicturesEqual(expected, shrunk, 0)) << "the picture was decoded in full";
}
