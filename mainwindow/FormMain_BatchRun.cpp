// The batch run over open projects: each project is composed into its item file, the batch
// worker runs the ticked chain on it, and the result comes back as the project's background.
// Also the main window's own "Add Watermark", which shares the batch watermark window.
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtGui/QAction>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <algorithm>
#include <cmath>
#include <memory>

#include "KG_Comps/CheckCombo.h"
#include "base/FileFormats.h"
#include "base/Kavro_GlobalOptions.h"
#include "base/RegistrySettings.h"
#include "base/Utils.h"
#include "dialogs/FormTimedInfo.h"
#include "dialogs/InputQueries.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_Functions.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Notifications.h"
#include "document/Kavro_Editor_ProjectLife.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_TempFiles.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Output.h"
#include "mainwindow/CanvasImage.h"
#include "mainwindow/FormMain.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "production/BatchProcessor.h"
#include "production/BatchScript.h"
#include "production/FormBatch_Crop.h"
#include "production/FormBatch_DropShadow.h"
#include "production/FormBatch_Resize.h"
#include "production/FormBatch_Save.h"
#include "production/FormBatch_Watermark.h"

// What a run keeps between the worker's events.
struct TFormMain_Kavro::TBatchRunState {
  // Both ends are zero-based project indexes and inclusive; the defaults 0 and -1 describe an
  // empty range.
  int32_t FirstProject = 0;
  int32_t LastProject = -1;
  // Filled from the chain in StartBatch and read by the event handlers, so that they need not
  // search the chain for every project.
  bool HasCrop = false, HasWatermark = false, HasResize = false, HasPlugin = false, HasShadow = false,
       HasSave = false;
  // Positions in the worker's chain, meaningful only while the matching flag is true.
  int32_t CropIndex = -1, WatermarkIndex = -1, ResizeIndex = -1, ShadowIndex = -1, SaveIndex = -1;
  // The watermark lines as read at the start, before the per-project keys are expanded.
  QString WatermarkLine1, WatermarkLine2;
  // Size of the picture handed to the worker. BatchItemDone compares it with the result to learn
  // whether the steps changed the dimensions.
  int32_t CompositionWidth = 0, CompositionHeight = 0;
  // The words of each project whose picture opened damaged, for the report at the end.
  QStringList Damaged;
};

namespace {

QString SaveSection() { return TFormBatch_Save::Section(); }

// Judges by the suffix alone and does not open the file; the dot is put back because suffix()
// returns the extension without it.
bool IsJpegName(const QString& Name) {
  return FileFormats_IsExtensionOf(QLatin1Char('.') + QFileInfo(Name).suffix(), TFileFormat::Jpeg);
}

}  // namespace

// A key is replaced only when it is the whole text, in any letter case: "<<filename>>" becomes the
// file's name, while "by <<FILENAME>>" comes back unchanged.
QString TFormMain_Kavro::ExpandAutoCaption(const QString& Text, const QString& FileName) {
  const QString key = Text.toUpper();
  if (key == QLatin1String("<<FILENAME>>")) return QFileInfo(FileName).fileName();
  if (key == QLatin1String("<<FILEDATE>>")) return QLocale().toString(GetFileDate(FileName), QLocale::ShortFormat);
  if (key != QLatin1String("<<EXIFSUMMARY>>")) return Text;
  // The summary is read from JPEG files on disk only; other names, missing files, failed reads and
  // pictures without EXIF data give an empty caption rather than the raw key.
  if (!IsJpegName(FileName) || !FileRoad_IsFile(FileName)) return QString();
  TImageEnIO io;
  try {
    io.ParamsFromFile(FileName);
  } catch (...) {
    return QString();
  }
  const TIOParams& p = io.Params;
  if (!p.EXIF_HasEXIFData) return QString();
  QString exposure = QString::number(p.EXIF_ExposureTime, 'f', 4);
  // Strips trailing zeros, then the point: 0.005 goes from "0.0050" to "0.005", and 2 from
  // "2.0000" through "2." to "2". The test for a point stops the loop there, so "10" keeps its
  // zero.
  while (exposure.contains(QLatin1Char('.')) && (exposure.endsWith(QLatin1Char('0')) || exposure.endsWith(QLatin1Char('.'))))
    exposure.chop(1);
  return QStringList{p.EXIF_DateTime, p.EXIF_Copyright, p.EXIF_ImageDescription, p.EXIF_Make, p.EXIF_Model}.join(
             QLatin1Char(' ')) +
         QStringLiteral(" FNumber: ") + QString::number(p.EXIF_FNumber, 'g', 15) + QLatin1Char(' ') + exposure;
}

// ---- commands

void TFormMain_Kavro::ConnectBatchRunCommands() {
  SetCommandHandler(QStringLiteral("Start1"), [this] { Start1Click(); });
  SetCommandHandler(QStringLiteral("Startfromto1"), [this] { Startfromto1Click(); });
  SetCommandHandler(QStringLiteral("Stop1"), [this] { Stop1Click(); });
  SetCommandHandler(QStringLiteral("AddWatermark1"), [this] { AddWatermark1Click(); });
  // Looks at BatchWorker on each call, so it answers for the present worker even after StartBatch
  // has replaced it.
  BatchRunning = [this] { return BatchWorker && BatchWorker->Running; };
}

// Events are handled at least once, even for a zero length. Any command may therefore run inside
// this call, Stop included, so callers must not assume that the state is the same afterwards.
void TFormMain_Kavro::BatchSettle(int32_t Milliseconds) {
  // The window stays responsive (Stop must be reachable) while the saves and the view settle.
  QElapsedTimer timer;
  timer.start();
  // The pause is scaled by a percentage: 200 ms at 50 percent becomes 100 ms. The 64-bit product
  // cannot overflow.
  const int64_t length = int64_t(Milliseconds) * BatchProcessor_PausePercent / 100;
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (timer.elapsed() < length) QThread::msleep(std::min<int64_t>(10, length - timer.elapsed()));
  } while (timer.elapsed() < length);
}

// One window is reused for all messages; each call replaces its text, fits its width and centres
// it over the main window.
void TFormMain_Kavro::ShowTimedInfo(const QString& Text, int32_t Width) {
  if (!FormTimedInfo) FormTimedInfo = new TFormTimedInfo;
  FormTimedInfo->Label1->setText(Text);
  // The width asked for, or what the text needs to show whole, within the screen.
  const int32_t need = FormTimedInfo->Label1->fontMetrics().horizontalAdvance(Text) + 20;
  const QRect area = screen() ? screen()->availableGeometry() : QRect();
  // With 300 asked for and 420 needed, the width is 420; a need of 2500 on a 1920 wide screen
  // gives 1920. The limit applies to the text's need, not to the width asked for.
  Width = std::max(Width, area.isEmpty() ? need : std::min(need, area.width()));
  FormTimedInfo->setFixedWidth(Width);
  FormTimedInfo->move(geometry().center() - QPoint(Width / 2, FormTimedInfo->height() / 2));
  FormTimedInfo->show();
  Editor_Wait(false, 0, 0);
}

void TFormMain_Kavro::CloseTimedInfo() {
  if (!FormTimedInfo) return;
  FormTimedInfo->close();
  Editor_Wait(false, 10, 10);
}

// With no project open the last index is -1, and StartBatch finds an empty range and returns.
void TFormMain_Kavro::Start1Click() { StartBatch(0, OpenProjectCount() - 1); }

// The user counts projects from 1, the code from 0. With the third of five projects active the
// dialog proposes 3 to 5, which becomes StartBatch(2, 4).
void TFormMain_Kavro::Startfromto1Click() {
  const int32_t count = OpenProjectCount();
  if (count < 1) return;
  TInputQueryOptions a, b;
  a.Caption = QStringLiteral("Choose Start and End Projects ");
  a.Prompt = QStringLiteral("Start: ");
  b.Prompt = QStringLiteral("Stop: ");
  for (TInputQueryOptions* o : {&a, &b}) {
    o->MinValue = 1;
    o->MaxValue = count;
    o->Increment = 1;
  }
  a.Value = G_ProjectsShell->ActiveIndex + 1;
  b.Value = count;
  // Asks again until the start is not above the end, keeping the numbers typed so far, or until
  // the query returns false.
  for (;;) {
    if (!InputQuery_TwoValues(a, b, false, 1)) return;
    if (a.Value <= b.Value) break;
    MessageDlg(QStringLiteral("Start Project number must be less or equal to End Project number!"), mtInformation,
               {mbOK}, 0);
  }
  StartBatch(int32_t(std::lround(a.Value)) - 1, int32_t(std::lround(b.Value)) - 1);
}

// Restores canvas and menus in any case, then ends the worker if it is ready and running. With no
// run going on there is no message.
void TFormMain_Kavro::Stop1Click() {
  Image1->setEnabled(true);
  EnableProjectMenus();
  if (BatchWorker && BatchWorker->Ready && BatchWorker->Running) {
    CloseTimedInfo();
    BatchWorker->Terminate();
    MessageDlg(QStringLiteral("Batch Process has been aborted"), mtInformation, {mbOK}, 0);
    QCoreApplication::processEvents();
  }
}

// The window while a run goes on: canvas and project menus off, but Stop stays usable.
void TFormMain_Kavro::DisableForBatch() {
  // Also called after each project switch, so that the window is disabled again whatever the
  // switch did to it.
  Image1->setEnabled(false);
  DisableProjectMenus();
  // Has to follow DisableProjectMenus, so that Stop ends up enabled whatever that call did to it.
  if (QAction* stop = Command(QStringLiteral("Stop1"))) stop->setEnabled(true);
}

// Builds the chain from the ticked names, lets each step that has options show its dialog, and
// starts the worker last. Until then the window is not disabled, so an early return needs no
// clean-up.
void TFormMain_Kavro::StartBatch(int32_t First, int32_t Last) {
  // A second start during a run acts as a stop: the worker is told to end and no new run begins.
  if (BatchWorker && BatchWorker->Running) {
    MessageDlg(QStringLiteral("Batch Thread still running, now aborting.."), mtInformation, {mbOK}, 0);
    BatchWorker->Terminate();
    return;
  }
  if (BatchScriptCombo->CheckedCount() == 0) {
    MessageDlg(QStringLiteral("No Script has been selected from the List, please select one or more scripts first!"),
               mtInformation, {mbOK}, 0);
    return;
  }
  // The range is cut to the open projects: 0 to 9 with four projects open becomes 0 to 3.
  First = std::max(0, First);
  Last = std::min(Last, OpenProjectCount() - 1);
  if (First > Last) return;
  // Pending saves are finished before a new run begins to write and read the temporary files.
  BackgroundSave_WaitAll();
  // The plain pointer is cleared before its owner lets the old worker go, so it never points at a
  // destroyed object.
  BatchProcessorThread = nullptr;
  BatchWorker.reset();
  BatchWorker = std::make_shared<TbatchProcessor>();
  BatchProcessorThread = BatchWorker.get();
  TbatchProcessor& w = *BatchWorker;
  w.Init();
  // With undo for each step on, BatchStepDone records every step; otherwise BatchItemStart takes
  // one record for the whole project.
  w.SaveEachStep = G_GlobalOptions && G_GlobalOptions->GL_OPT_BATCH_ENABLEUNDO_FOREACHITEM;
  w.OnFileStart = [this](TbatchProcessor* s) { BatchItemStart(s); };
  w.OnFileDone = [this](TbatchProcessor* s) { BatchItemDone(s); };
  w.OnStepSaved = [this](int32_t Step, TbatchProcessor* s) { BatchStepDone(Step, s); };
  w.OnAllDone = [this](TbatchProcessor* s) { BatchAllDone(s); };
  // A load, save or handler that fails ends the whole run: the window must not stay disabled.
  w.OnTerminate = [this](TThread* t) { BatchEnded(t); };

  // A fresh state for each run, so flags, indexes and damage notes of the last run cannot leak
  // into this one.
  BatchRun = std::make_shared<TBatchRunState>();
  TBatchRunState& run = *BatchRun;
  run.FirstProject = First;
  run.LastProject = Last;
  // Files are added in project order without gaps, because BatchProjectOf gets the project by
  // adding the file's position to First.
  for (int32_t n = First; n <= Last; ++n) w.Files << TempFile_BatchFileName(n);
  for (const QString& name : BatchScriptCombo->GetCheckedText().split(QLatin1Char(','), Qt::SkipEmptyParts))
    w.AddScript(w.CreateScriptByName(name.trimmed()));
  // Leaves before the window is disabled; the next line needs at least one step, as back() on an
  // empty chain is undefined.
  if (w.Chain.empty()) return;
  w.Chain.back()->Synchronized = true;

  run.HasCrop = w.FindScriptInChain(run.CropIndex, QStringLiteral("Crop"));
  run.HasWatermark = w.FindScriptInChain(run.WatermarkIndex, QStringLiteral("Add Watermark"));
  run.HasResize = w.FindScriptInChain(run.ResizeIndex, QStringLiteral("Resize"));
  // Only the flag matters for the plugin: it gets no parameters here, and BatchItemDone runs it on
  // the loaded result.
  int32_t pluginIndex = -1;
  run.HasPlugin = w.FindScriptInChain(pluginIndex, QStringLiteral("Apply Last Plugin"));
  run.HasShadow = w.FindScriptInChain(run.ShadowIndex, QStringLiteral("Add Drop Shadow"));
  run.HasSave = w.FindScriptInChain(run.SaveIndex, QStringLiteral("SAVE TO FILE"));

  // The dialog's result is not looked at: the values are read from its registry section once it
  // closes, with the defaults given here for absent keys. Resize and drop shadow work the same
  // way.
  if (run.HasCrop) {
    TFormBatch_Crop dialog(this);
    ShowModalForm(dialog);
    const QString s = TFormBatch_Crop::Section();
    TBatch_Std_BGRA_ParamArray p;
    // The entries go by position, so their order is part of the contract with the step that reads
    // them; the mode travels separately in p[1].
    p[0] = {RegReadInteger(s, QStringLiteral("Size_inpixels_W"), 1), RegReadInteger(s, QStringLiteral("Size_inpixels_H"), 1),
            RegReadFloat(s, QStringLiteral("Percent_Size"), 100), RegReadInteger(s, QStringLiteral("Margin_inpixels_L"), 0),
            RegReadInteger(s, QStringLiteral("Margin_inpixels_T"), 0), RegReadInteger(s, QStringLiteral("Margin_inpixels_R"), 0),
            RegReadInteger(s, QStringLiteral("Margin_inpixels_B"), 0)};
    p[1] = {RegReadInteger(s, QStringLiteral("Crop_mode"), 0)};
    TBatchScript::SetParams(*w.Chain[run.CropIndex], p);
  }
  if (run.HasWatermark) {
    TFormBatch_Watermark& dialog = BatchWatermarkWindow();
    dialog.setWindowTitle(QStringLiteral("Batch Watermark Options"));
    // The window is shared with the Add Watermark command, which leaves a handler here. Clearing
    // it keeps a press of Apply from running the one-click fix on the current project.
    dialog.OnApply = nullptr;
    ShowModalForm(dialog);
    const QString s = TFormBatch_Watermark::Section();
    TBatch_Std_BGRA_ParamArray p;
    // The two text lines must stay the first two entries, because PrepareBatchWatermarkStep
    // overwrites positions 0 and 1 for each project.
    p[0] = {RegReadString(s, QStringLiteral("Line1"), QString()), RegReadString(s, QStringLiteral("Line2"), QString()),
            RegReadInteger(s, QStringLiteral("Color"), 0), RegReadString(s, QStringLiteral("Font_name"), QString()),
            RegReadInteger(s, QStringLiteral("Transparence"), 0), RegReadInteger(s, QStringLiteral("Font_size"), 8),
            RegReadInteger(s, QStringLiteral("Font_options_bold"), 0), RegReadInteger(s, QStringLiteral("Font_options_italic"), 0),
            RegReadInteger(s, QStringLiteral("Font_options_underline"), 0),
            RegReadInteger(s, QStringLiteral("Font_options_strikeout"), 0), RegReadInteger(s, QStringLiteral("Autosize"), 0),
            RegReadInteger(s, QStringLiteral("HasShadow"), 0), RegReadInteger(s, QStringLiteral("AlignedTo"), 0), 1};
    // Kept with their keys unexpanded, so that every project starts from "<<FILENAME>>" and not
    // from the name of the project before it.
    run.WatermarkLine1 = p[0][0].toString();
    run.WatermarkLine2 = p[0][1].toString();
    TBatchScript::SetParams(*w.Chain[run.WatermarkIndex], p);
  }
  if (run.HasResize) {
    TFormBatch_Resize dialog(this);
    ShowModalForm(dialog);
    const QString s = TFormBatch_Resize::Section();
    TBatch_Std_BGRA_ParamArray p;
    p[0] = {RegReadInteger(s, QStringLiteral("Size_inpixels_W"), 1), RegReadInteger(s, QStringLiteral("Size_inpixels_H"), 1),
            RegReadFloat(s, QStringLiteral("Percent_Size"), 100),
            RegReadInteger(s, QStringLiteral("Resize_BackColor"), int32_t(clWhite))};
    p[1] = {RegReadInteger(s, QStringLiteral("Resize_mode"), 0)};
    TBatchScript::SetParams(*w.Chain[run.ResizeIndex], p);
  }
  if (run.HasShadow) {
    TFormBatch_DropShadow dialog(this);
    ShowModalForm(dialog);
    const QString s = TFormBatch_DropShadow::Section();
    TBatch_Std_BGRA_ParamArray p;
    p[0] = {RegReadInteger(s, QStringLiteral("Background_Color"), int32_t(clWhite))};
    p[1] = {RegReadInteger(s, QStringLiteral("DropShadow_Size"), 3), RegReadInteger(s, QStringLiteral("DropShadow_Direction"), 3)};
    TBatchScript::SetParams(*w.Chain[run.ShadowIndex], p);
  }
  // No parameters are set yet: the output name depends on the project, so PrepareBatchSaveStep
  // fills them in for each one.
  if (run.HasSave) {
    TFormBatch_Save dialog(this);
    ShowModalForm(dialog);
  }
  DisableForBatch();
  // Comes last, since the worker may begin at once and needs its files, chain, parameters and
  // handlers in place.
  w.Resume();
}

// Created on first use and then kept. Title and OnApply stay from the last use, so each caller
// sets both before showing it.
TFormBatch_Watermark& TFormMain_Kavro::BatchWatermarkWindow() {
  if (!FormBatch_Watermark) FormBatch_Watermark = new TFormBatch_Watermark(this);
  return *FormBatch_Watermark;
}

// ---- the worker's events, on the GUI thread

int32_t TFormMain_Kavro::BatchProjectOf(const TbatchProcessor* Worker) const {
  // A run that starts at index 2 has its second file, CurrentFile 1, at project index 3. BatchRun
  // must exist; the handlers test it first.
  return BatchRun->FirstProject + Worker->CurrentFile;
}

// Prepares one project before its steps run: makes it current, composes it into its temporary
// file, hides the layers and sets the parameters that depend on the project.
void TFormMain_Kavro::BatchItemStart(TbatchProcessor* Worker) {
  if (G_ShuttingDown || !BatchRun) return;
  const int32_t n = BatchProjectOf(Worker);
  BatchSettle(200);
  ParkCurrentProject();
  SwitchToProject(n);
  // Noted now, while this project is current; the texts are shown together in the final report.
  if (Project_IsOpen() && !G_CurrentProject->SourceDamage.isEmpty())
    BatchRun->Damaged << G_CurrentProject->SourceDamage;
  DisableForBatch();
  ShowTimedInfo(QStringLiteral("Processing Projects from %1 to %2: Current = %3")
                    .arg(BatchRun->FirstProject + 1)
                    .arg(BatchRun->LastProject + 1)
                    .arg(G_ProjectsShell->ActiveIndex + 1),
                300);
  // Four pauses of 200 ms before scaling, with events handled throughout, so the switched project
  // can settle before it is recorded and composed.
  for (int32_t i = 0; i < 4; ++i) BatchSettle(200);
  // Taken before anything of the project changes, so that a single undo step covers the whole
  // chain.
  if (!Worker->SaveEachStep) Undo_AddLayerRecord(0);
  BackgroundSave_WaitAll();
  // The shown picture is read right after composing, so it includes the layers and matches the
  // size kept for BatchItemDone.
  Recompose();
  const TBitmap& composed = Layers_ShownPicture();
  BatchRun->CompositionWidth = composed.Width();
  BatchRun->CompositionHeight = composed.Height();
  // The save works on a copy, because the composed picture is only borrowed from the layer code.
  TBitmap copy;
  copy.Assign(composed);
  QString error;
  // Without the file the worker has nothing to process, so the failure is thrown; it ends the run
  // and BatchEnded reports the reason.
  if (!ImgIO_SaveByExtension(copy, TempFile_BatchFileName(n), 95, true, true, false, 24, true, &error))
    throw EKavroError(QStringLiteral("Cannot save \"%1\". %2").arg(TempFile_BatchFileName(n), error));
  // The layers are already part of the saved composition, which returns as the background; left
  // visible, they would be drawn a second time over it.
  if (G_Output->ImgLayerCount() > 0 || G_Output->TxtLayerCount() > 0) ShowAllLayers(false);
  // Both calls read the current project, so they must follow the switch, and they must be done
  // before the worker reaches the steps they fill.
  PrepareBatchSaveStep(n);
  PrepareBatchWatermarkStep();
  QGuiApplication::restoreOverrideCursor();
  BatchSettle(200);
}

void TFormMain_Kavro::PrepareBatchSaveStep(int32_t n) {
  if (!BatchRun || !BatchRun->HasSave || !Project_IsOpen() || !BatchWorker) return;
  const QString project = G_CurrentProject->FileName;
  const QString output = BatchSave_OutputFileName(project, n);
  const QString source = G_CurrentProject->SourceFileName;
  TBatch_Std_BGRA_ParamArray p;
  p[0] = {output};
  // The source path is passed only when source and output are both JPEG by name and the source
  // still exists; otherwise p[1] stays empty.
  if (IsJpegName(output) && IsJpegName(source) && FileRoad_IsFile(source)) p[1] = {source};
  // Read again for each project, with 90 when no quality is stored.
  p[2] = {RegReadInteger(SaveSection(), QStringLiteral("PicQuality"), 90)};
  TBatchScript::SetParams(*BatchWorker->Chain[BatchRun->SaveIndex], p);
}

void TFormMain_Kavro::PrepareBatchWatermarkStep() {
  if (!BatchRun || !BatchRun->HasWatermark || !Project_IsOpen() || !BatchWorker) return;
  try {
    // Changes the step's stored values in place, so font, colour and the other settings from
    // StartBatch remain; only the two lines are rebuilt for this project.
    TBatch_Std_ParamArray& values = BatchWorker->Chain[BatchRun->WatermarkIndex]->Params[0];
    if (values.size() < 2) return;
    const QString file = G_CurrentProject->FileName;
    values[0] = ExpandAutoCaption(BatchRun->WatermarkLine1, file);
    values[1] = ExpandAutoCaption(BatchRun->WatermarkLine2, file);
  } catch (...) {
    // A caption that cannot be built leaves the lines as they were.
  }
}

// Brings the picture back after a single step, so that the user sees it and can undo that step
// alone. The step number is not needed.
void TFormMain_Kavro::BatchStepDone(int32_t, TbatchProcessor* Worker) {
  if (G_ShuttingDown || !BatchRun) return;
  BatchSettle(200);
  BackgroundSave_WaitAll();
  // Must come before the load below, which overwrites the background this record is meant to keep.
  Undo_AddLayerRecord(0);
  ImgIO_LoadPicture(*G_Output->Background, TempFile_BatchFileName(BatchProjectOf(Worker)), QString());
  // Tells the layer code that the background's pixels changed; it has to precede the refresh so
  // that the view does not reuse the old picture.
  Layers_MarkChanged(TLayerChange::ImagePixels, 0, 0);
  if (RefreshView) RefreshView(false, false);
  QueueWindowRefresh();
  BatchSettle(200);
}

// Takes the finished file back as the project's background, then does what is left to this side:
// the plugin, the resolution and the fitting of the layers.
void TFormMain_Kavro::BatchItemDone(TbatchProcessor* Worker) {
  if (G_ShuttingDown || !BatchRun) return;
  const int32_t n = BatchProjectOf(Worker);
  BatchSettle(200);
  // Events run during the pauses, so another project may be active by now; the switch is made only
  // then, or when no project is open.
  if (G_ProjectsShell->ActiveIndex != n || !Project_IsOpen()) {
    ParkCurrentProject();
    SwitchToProject(n);
  }
  BackgroundSave_WaitAll();
  ImgIO_LoadPicture(*G_Output->Background, TempFile_BatchFileName(n), QString());
  // Set before the plugin runs, so that it receives a 24-bit picture whatever format the file
  // loaded as.
  G_Output->Background->SetPixelFormat(pf24bit);
  if (BatchRun->HasPlugin) RunBatchLastPlugin();
  // Crop and resize each store their own dpi. When both are ticked with a mode above 0, resize
  // comes second and its value stays.
  for (auto [has, section, modeKey] :
       {std::tuple{BatchRun->HasCrop, TFormBatch_Crop::Section(), QStringLiteral("Crop_mode")},
        std::tuple{BatchRun->HasResize, TFormBatch_Resize::Section(), QStringLiteral("Resize_mode")}}) {
    // Mode 0 leaves the project's resolution as it is.
    if (!has || RegReadInteger(section, modeKey, 0) <= 0) continue;
    const int32_t dpi = RegReadInteger(section, QStringLiteral("dpi"), 120);
    Project_SetResolution(*G_CurrentProject, dpi, dpi);
  }
  // A composition of 4000 by 3000 that comes back as 1200 by 900 sends the layers through the
  // scaling; with equal sizes they are left alone.
  if (G_Output->Background->Width() != BatchRun->CompositionWidth ||
      G_Output->Background->Height() != BatchRun->CompositionHeight)
    Layers_OffsetAndScaleAll(TLayersOffsetScale{}, false, false, -1);
  Layers_MarkChanged(TLayerChange::ImagePixels, 0, 0);
  if (RefreshView) RefreshView(true, false);
  BatchSettle(200);
}

// Gives the window back before the message appears, so that the program is usable as soon as the
// box is closed.
void TFormMain_Kavro::BatchAllDone(TbatchProcessor*) {
  if (G_ShuttingDown || !BatchRun) return;
  Image1->setEnabled(true);
  EnableProjectMenus();
  CloseTimedInfo();
  // Projects made from damaged pictures were processed with the rows they have: the report says so.
  QString report = QStringLiteral("Batch Process Complete!");
  if (!BatchRun->Damaged.isEmpty()) report += QStringLiteral("\n\n") + BatchRun->Damaged.join(QLatin1Char('\n'));
  MessageDlg(report, mtInformation, {mbOK}, 0);
  // Opens the folder from the save options, so the user lands where the files were written; with
  // no folder stored nothing opens.
  if (BatchRun->HasSave) {
    const QString dir = RegReadString(SaveSection(), QStringLiteral("directory"), QString());
    if (!dir.isEmpty()) ShellExplore(dir);
  }
}

void TFormMain_Kavro::BatchEnded(TThread* Worker) {
  // Termination is also signalled for ordinary ends; only a stored exception makes it a failure,
  // and BatchAllDone has its own report for success.
  if (G_ShuttingDown || !Worker->FatalException()) return;
  QString reason;
  try {
    // Rethrown just to learn its type, from the program's own error with its message down to
    // unknown ones, so that the user gets a reason in each case.
    std::rethrow_exception(Worker->FatalException());
  } catch (const EKavroError& e) {
    reason = e.Message;
  } catch (const std::exception& e) {
    reason = QString::fromLocal8Bit(e.what());
  } catch (...) {
    reason = QStringLiteral("Unknown error");
  }
  // The same restoration as in BatchAllDone, which a failed run does not reach.
  Image1->setEnabled(true);
  EnableProjectMenus();
  CloseTimedInfo();
  // The layers hidden for the run are shown again.
  if (Project_IsOpen() && G_Output && (G_Output->ImgLayerCount() > 0 || G_Output->TxtLayerCount() > 0))
    ShowAllLayers(true);
  MessageDlg(QStringLiteral("Batch Process has been aborted: ") + reason, mtError, {mbOK}, 0);
}

// ---- Process > Add Watermark

void TFormMain_Kavro::AddWatermark1Click() {
  TFormBatch_Watermark& dialog = BatchWatermarkWindow();
  // Set on every use, because StartBatch clears it when the batch borrows the same window.
  dialog.OnApply = [this](QObject*) { WatermarkOptionsApplied(); };
  dialog.setWindowTitle(QStringLiteral("Watermark Options"));
  ShowModalForm(dialog);
}

void TFormMain_Kavro::WatermarkOptionsApplied() {
  // Goes through RunOneClickFix, so the watermark gets the same undo record, selection handling
  // and refresh as the other fixes; the options reach it through WatermarkFixJob.
  if (FormBatch_Watermark) RunOneClickFix(33);
}

std::function<void(TBitmap& Target)> TFormMain_Kavro::WatermarkFixJob() {
  // An empty function is returned while the options window has not been created, so the receiver
  // must test it before calling.
  if (!FormBatch_Watermark) return {};
  TWatermark& wm = FormBatch_Watermark->Watermark1;
  const QString file = G_CurrentProject ? G_CurrentProject->FileName : QString();
  // At most two lines are expanded, and fewer when the list is shorter, so the index stays within
  // it.
  for (int32_t i = 0; i < std::min<int32_t>(2, wm.WatermarkLines.size()); ++i)
    wm.WatermarkLines[i] = ExpandAutoCaption(wm.WatermarkLines[i], file);
  // A copy: the job may run on another thread while the options window stays the GUI thread's.
  return [copy = std::make_shared<TWatermark>(wm)](TBitmap& Target) {
    copy->Bitmap = &Target;
    copy->Apply();
    // Detached again after use, so that the copy does not keep the address of a bitmap that may be
    // gone.
    copy->Bitmap = nullptr;
  };
}
