// What the user waits for in the main window on a 6000 x 4000 picture: Apply and Ok of the
// Filters, Corrections and Transformations dialogs, with the library call alone on the same
// picture timed beside each in the same run; undo and redo of one step; a switch between two
// projects; saving a project of five layers of that size; the peak memory of opening it.
// Targets: Apply within 1.25 x the library call; Ok within 2 copies of the picture (its undo
// record and store); undo, redo and a project switch under 100 ms.
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSlider>
#include <QtWidgets/QTabWidget>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "BenchMain.h"
#include "BenchPhoto.h"
#include "KG_Lib/BitmapEditor.h"
#include "adjustments/FilterDispatcher.h"
#include "adjustments/FormCorrections.h"
#include "adjustments/FormFilters.h"
#include "adjustments/FormTransformations.h"
#include "adjustments/Transformations.h"
#include "base/Globals.h"
#include "document/GlobalHelpers.h"
#include "document/ImageIO.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/Startup.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"

namespace {

double Ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

// Everything the window posted (repaints, deferred work) is done before the clock stops; the
// undo record's file is written by a thread the user does not wait for.
void Settle() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

// The program's own start on a settings folder of its own, one picture open.
struct TWindowBench {
  TWindowBench() {
    qputenv("HOME", Home.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", Home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (Home.path() + QStringLiteral("/.config")).toUtf8());
    if (!QCoreApplication::instance()) {
      qputenv("QT_QPA_PLATFORM", "offscreen");
      static int argc = 1;
      static char name[] = "kg_bench";
      static char* argv[] = {name, nullptr};
      App = new TKavroApplication(argc, argv);
    }
    SetModalFormAnswerer([](QDialog&) { return int32_t(mrOk); });
    SetDialogAnswerer([this](const TDialogRequest& r) {
      TDialogAnswer a;
      a.Result = mrYes;
      if (r.Kind == dkSaveFile) {
        a.Result = mrOk;
        a.FileNames = {SaveName};
      } else if (r.Kind == dkOpenFile) {
        a.Result = mrOk;
        a.FileNames = {OpenName};
      }
      return a;
    });
    Form = Kavro_Start({});
    if (!Form) qFatal("the program did not start");
    Settle();
    Photo = MakeBenchPhoto();
    PhotoFile = Home.filePath(QStringLiteral("photo.bmp"));
    Photo->SaveToFile(PhotoFile);
    Open(PhotoFile);
  }
  // The options are written back while the settings folder still exists.
  ~TWindowBench() {
    BackgroundSave_WaitAll();
    Kavro_Finish(Form);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete App;
  }
  // File > Open Picture from File.., the file dialog answered with File.
  void Open(const QString& File) {
    OpenName = File;
    Trigger("MenuItem_File_OpenFile");
  }
  void Trigger(const char* Name) {
    QAction* a = Form->Command(QLatin1String(Name));
    if (!a || !a->isEnabled()) qFatal("command %s missing or disabled", Name);
    a->trigger();
    Settle();
  }
  // One copy of the picture, the unit of the Ok target.
  double MemcpyMs() {
    std::vector<uint8_t> a(size_t(BenchWidth) * BenchHeight * 3, 1), b(a.size());
    QElapsedTimer t;
    t.start();
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::DoNotOptimize(b.data());
    return Ms(t);
  }

  QTemporaryDir Home;
  QString PhotoFile, SaveName, OpenName;
  QApplication* App = nullptr;
  TFormMain_Kavro* Form = nullptr;
  std::unique_ptr<TBitmap> Photo;
};

// The program ends after the last benchmark, before main returns: at exit the main thread's
// own data, which its event loop needs to wait for the background saves, is already gone.
TWindowBench& Bench() {
  static TWindowBench* b = nullptr;
  if (!b) {
    b = new TWindowBench;
    Bench_AtEnd([] { delete std::exchange(b, nullptr); });
  }
  return *b;
}

// One row: the command that opens the dialog, its values, and the library call on a copy.
struct TRow {
  const char* Name;
  const char* Command;
  std::function<void(TWindowBench&)> Set;     // the dialog's controls
  // The library call alone, with the values the dialog shows before Apply.
  std::function<std::function<void(TBitmap&)>(TWindowBench&)> Library;
};

TFormFilters& Filters(TWindowBench& b) { return *b.Form->FormFilters; }

std::function<void(TBitmap&)> RunFilter(TWindowBench& b) {
  return [id = Filters(b).CurrentFilterId(), s = Filters(b).CurrentSettings()](TBitmap& P) {
    RunFilterEffect(id, s, TFilterContext{}, P, TRect{0, 0, P.Width(), P.Height()});
  };
}

const std::vector<TRow>& Rows() {
  static const std::vector<TRow> rows = {
      {"GaussianBlur10", "MenuItem_Filter_10006", [](TWindowBench& b) { Filters(b).Slider[0]->setValue(10); },
       RunFilter},
      {"UnsharpMask", "MenuItem_Filter_10002", [](TWindowBench&) {}, RunFilter},
      {"Despeckle", "MenuItem_Filter_10004", [](TWindowBench&) {}, RunFilter},
      {"Bilateral", "MenuItem_Filter_10008", [](TWindowBench&) {}, RunFilter},
      {"MotionBlur", "MenuItem_Filter_13003", [](TWindowBench&) {}, RunFilter},
      {"OilPaint2", "MenuItem_Filter_2007", [](TWindowBench&) {}, RunFilter},
      {"Levels", "MenuItem_GammaLevels",
       [](TWindowBench& b) {
         TFormCorrections& d = *b.Form->FormCorrections;
         d.Slider[1]->setValue(10);
         d.Slider[2]->setValue(200);
       },
       [](TWindowBench&) { return [](TBitmap& P) { G_BitmapEditor->Levels(&P, BE_WholeRect(P), 200, 10); }; }},
      {"Rotate30", "MenuItem_Transform_6",
       [](TWindowBench& b) { b.Form->FormTransformations->Slider[0]->setValue(300); },
       [](TWindowBench& b) {
         return [s = b.Form->FormTransformations->CurrentSettings()](TBitmap& P) {
           TLayersOffsetScale last;
           Transformations_Transform(s, P, nullptr, 1.0, false, last);
         };
       }},
  };
  return rows;
}

TAdjustmentDialog* OpenDialog(TWindowBench& b) {
  if (b.Form->FormFilters && b.Form->FormFilters->isVisible()) return b.Form->FormFilters;
  if (b.Form->FormCorrections && b.Form->FormCorrections->isVisible()) return b.Form->FormCorrections;
  if (b.Form->FormTransformations && b.Form->FormTransformations->isVisible()) return b.Form->FormTransformations;
  return nullptr;
}

// Opening the photo, as a JPEG, once more as a project of its own, until the window shows it and
// its working copy is written: the peak resident bytes a pixel above where the open started,
// beside the picture's own 3 (24 bits); and what stays held once it is open.
void BM_WindowOpenPeakMemory(benchmark::State& state) {
  TWindowBench& b = Bench();
  const QString jpeg = b.Home.filePath(QStringLiteral("photo.jpg"));
  QString error;
  if (!QFileInfo::exists(jpeg) && !ImgIO_SaveByExtension(*b.Photo, jpeg, 90, false, false, false, 24, true, &error)) {
    state.SkipWithError(error.toStdString().c_str());
    return;
  }
  double peak = 0, held = 0;
  for (auto _ : state) {
    BackgroundSave_WaitAll();
    Settle();
    const int64_t start = Bench_StartPeak(state);
    if (start < 0) return;
    QElapsedTimer t;
    t.start();
    b.Open(jpeg);
    BackgroundSave_WaitAll();
    Settle();
    state.SetIterationTime(Ms(t) / 1e3);
    peak = double(Bench_StatusBytes("VmHWM:") - start);
    held = double(Bench_StatusBytes("VmRSS:") - start);
  }
  const double pixels = double(BenchWidth) * BenchHeight;
  state.counters["open peak B/px"] = peak / pixels;
  state.counters["held open B/px"] = held / pixels;
  state.counters["picture B/px"] = 3;
}
BENCHMARK(BM_WindowOpenPeakMemory)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// One round of a row: Apply, then Ok, through the dialog's buttons; the library call on the same
// picture beside; the undo that puts the picture back for the next round. The first large call
// after the dialog opens runs slower, whichever it is (the library call moved there is as slow as
// Apply was, and Apply right after it as fast as the library call): the two take turns at that
// place, round by round, so that each pays it as often.
struct TApplyRound {
  double Apply = 0, Ok = 0, Library = 0, Undo = 0, Copy = 0;
};

TApplyRound RunApplyRound(TWindowBench& b, const TRow& row, bool LibraryFirst) {
  TApplyRound r;
  b.Trigger(row.Command);
  TAdjustmentDialog* d = OpenDialog(b);
  if (!d) qFatal("%s: no dialog", row.Name);
  row.Set(b);
  // The layouts and paints the opening started post further ones: they end before Apply starts.
  for (int i = 0; i < 4; ++i) Settle();
  const std::function<void(TBitmap&)> library = row.Library(b);
  // The library alone on the picture the dialog started from.
  auto runLibrary = [&] {
    TBitmap p;
    p.Assign(*b.Photo);
    QElapsedTimer t;
    t.start();
    library(p);
    r.Library = Ms(t);
  };
  if (LibraryFirst) runLibrary();
  QElapsedTimer t;
  t.start();
  d->btnApply->click();
  Settle();
  r.Apply = Ms(t);
  t.restart();
  d->BitBtn2->click();
  Settle();
  r.Ok = Ms(t);
  BackgroundSave_WaitAll();
  if (!LibraryFirst) runLibrary();
  t.restart();
  b.Trigger("Undo2");
  r.Undo = Ms(t);
  r.Copy = b.MemcpyMs();
  return r;
}

void BM_WindowApplyOk(benchmark::State& state) {
  TWindowBench& b = Bench();
  const TRow& row = Rows()[size_t(state.range(0))];
  state.SetLabel(row.Name);
  // A round untimed first: the picture blocks the program keeps for reuse then hold what a round
  // frees, as in every later round. Else the first round's Apply or its library call, whichever
  // first needs one more block than were kept, alone faults in fresh pages: tens of milliseconds
  // on a call of ten.
  RunApplyRound(b, row, false);
  TApplyRound sum;
  bool libraryFirst = false;
  for (auto _ : state) {
    const TApplyRound r = RunApplyRound(b, row, std::exchange(libraryFirst, !libraryFirst));
    sum.Apply += r.Apply;
    sum.Ok += r.Ok;
    sum.Library += r.Library;
    sum.Undo += r.Undo;
    sum.Copy += r.Copy;
    state.SetIterationTime((r.Apply + r.Ok) / 1e3);
  }
  const double n = double(state.iterations());
  state.counters["apply_ms"] = sum.Apply / n;
  state.counters["library_ms"] = sum.Library / n;
  state.counters["apply/library"] = sum.Apply / sum.Library;
  state.counters["ok_ms"] = sum.Ok / n;
  state.counters["ok/memcpy"] = sum.Ok / sum.Copy;
  state.counters["undo_ms"] = sum.Undo / n;
}
// Six rounds: on a call of under 2 ms the ratio of one round moves by more than a tenth.
BENCHMARK(BM_WindowApplyOk)->DenseRange(0, 7)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

// The undo record Ok takes of the picture before it stores the result, beside one copy of it.
void BM_WindowUndoRecord(benchmark::State& state) {
  TWindowBench& b = Bench();
  double record = 0, copy = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    Undo_AddLayerRecord(0);
    const double r = Ms(t);
    record += r;
    copy += b.MemcpyMs();
    state.SetIterationTime(r / 1e3);
    Settle();
  }
  BackgroundSave_WaitAll();
  const double n = double(state.iterations());
  state.counters["record_ms"] = record / n;
  state.counters["record/memcpy"] = record / copy;
}
BENCHMARK(BM_WindowUndoRecord)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// Undo and redo of one full-picture step through their commands.
void BM_WindowUndoRedo(benchmark::State& state) {
  TWindowBench& b = Bench();
  b.Trigger("MenuItem_Filter_3001");
  b.Form->FormFilters->btnApply->click();
  b.Form->FormFilters->BitBtn2->click();
  Settle();
  double undo = 0, redo = 0;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    b.Trigger("Undo2");
    const double u = Ms(t);
    t.restart();
    b.Trigger("Redo2");
    const double r = Ms(t);
    undo += u;
    redo += r;
    state.SetIterationTime((u + r) / 1e3);
  }
  b.Trigger("Undo2");
  const double n = double(state.iterations());
  state.counters["undo_ms"] = undo / n;
  state.counters["redo_ms"] = redo / n;
}
BENCHMARK(BM_WindowUndoRedo)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// A switch to the other of two open projects and back, by their tabs.
void BM_WindowProjectSwitch(benchmark::State& state) {
  TWindowBench& b = Bench();
  if (G_ProjectsShell->Count() < 2) b.Open(b.PhotoFile);
  QTabWidget* tabs = b.Form->TabPageControl;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    tabs->setCurrentIndex(tabs->currentIndex() == 0 ? 1 : 0);
    Settle();
    state.SetIterationTime(Ms(t) / 1e3);
  }
}
BENCHMARK(BM_WindowProjectSwitch)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

// Saving a project of the background and four image layers of the picture's size.
void BM_WindowSaveProject(benchmark::State& state) {
  TWindowBench& b = Bench();
  if (G_Output->ImgLayerCount() < 4) {
    TBitmap layer(BenchWidth, BenchHeight, pf32bit);
    for (int32_t y = 0; y < BenchHeight; ++y) std::memset(layer.ScanLine(y), 0x60 + y % 7, size_t(BenchWidth) * 4);
    for (int i = G_Output->ImgLayerCount(); i < 4; ++i) {
      TKavroObject o;
      o.Bitmap = &layer;
      o.Name = QStringLiteral("Layer %1").arg(i + 1);
      Layers_AddImageLayer(o, true, -1);
    }
    Settle();
  }
  int n = 0;
  for (auto _ : state) {
    b.SaveName = b.Home.filePath(QStringLiteral("five%1.kcs").arg(n++));
    QElapsedTimer t;
    t.start();
    b.Trigger("MenuItem_File_SaveKavro");
    BackgroundSave_WaitAll();
    state.SetIterationTime(Ms(t) / 1e3);
  }
}
BENCHMARK(BM_WindowSaveProject)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
