// The batch toolbar's script list: the actions to tick, clearing them, and batch script files.
#include <QtCore/QStringList>
#include <QtGui/QAction>

#include "KG_Comps/CheckCombo.h"
#include "mainwindow/FormMain.h"
#include "production/BatchScriptFile.h"
#include "platform/win/Dialogs.h"

namespace {

// Shown as the tooltip while no action is ticked.
const QString BatchScriptComboHint = QStringLiteral("Scripts List: select scripts for batch work");
const QString BatchScriptFilter = QStringLiteral("Kavro Batch Script Files|*.kbs");

// The actions a user can tick, in the list's order.
QStringList BatchScriptNames() {
  // These texts are also keys: the run creates its steps from them and looks up "Crop", "Resize"
  // and others by the same words, and script files are matched against them. Renaming one means
  // changing those places too. A name must not contain a comma, because the ticked text is split
  // at commas.
  return {QStringLiteral("Auto Rotate"), QStringLiteral("Rotate 90 Left"), QStringLiteral("Rotate 90 Right"),
          QStringLiteral("Auto Dynamic Range"), QStringLiteral("Auto Decontrast"), QStringLiteral("Auto Contrast"),
          QStringLiteral("Auto Stretch"), QStringLiteral("Auto Adaptive Exposure"),
          QStringLiteral("Auto Enhance (ACE)"), QStringLiteral("Auto Enhance (RETINEX)"),
          QStringLiteral("Auto Enhance (VIVACITY)"), QStringLiteral("Quick Fix"), QStringLiteral("Auto Colors"),
          QStringLiteral("Auto White Balance"), QStringLiteral("Smart Flash Strong"),
          QStringLiteral("Smart Flash Normal"), QStringLiteral("Smart Flash Faint"),
          QStringLiteral("Reduce Hilights Strong"), QStringLiteral("Reduce Hilights Normal"),
          QStringLiteral("Reduce Hilights Faint"), QStringLiteral("Smart Contrast"),
          QStringLiteral("Smart Decontrast"), QStringLiteral("Smart Exposure Compensation"),
          QStringLiteral("Compress Midtones"), QStringLiteral("Improve by Equalization"),
          QStringLiteral("Natural Skin Tones"), QStringLiteral("Natural Green Tones"),
          QStringLiteral("Natural Sky Tones"), QStringLiteral("Remove Luminance Noise"),
          QStringLiteral("Remove Chroma Noise"), QStringLiteral("Remove RGB Noise"), QStringLiteral("Auto Sharpen"),
          QStringLiteral("Clarify"), QStringLiteral("Apply Last Plugin"), QStringLiteral("Add Watermark"),
          QStringLiteral("Convert to Mac Screen"), QStringLiteral("Convert to Pc Screen"),
          QStringLiteral("Add Drop Shadow"), QStringLiteral("Crop"), QStringLiteral("Resize"),
          QStringLiteral("SAVE TO FILE")};
}

// Splits the combo's text into names: "Crop, Resize" gives "Crop" and " Resize", and trimming
// removes the space. An empty text gives an empty list.
QStringList CheckedScripts(const TCheckedComboBox& Combo) {
  QStringList names;
  for (const QString& n : Combo.GetCheckedText().split(QLatin1Char(','), Qt::SkipEmptyParts))
    names << n.trimmed();
  return names;
}

}  // namespace

void TFormMain_Kavro::ConnectBatchCommands() {
  FillBatchScriptList();
  BatchScriptCombo->setToolTip(BatchScriptComboHint);
  // The tooltip is rebuilt as the mouse moves over the combo, so it follows the ticks without a
  // separate change event.
  BatchScriptCombo->OnMouseMove = [this](QObject*, int32_t, int32_t) { BatchScriptComboMouseMove(); };
  SetCommandHandler(QStringLiteral("ClearScript1"), [this] { ClearScript1Click(); });
  SetCommandHandler(QStringLiteral("LoadScriptfromFile1"), [this] { LoadScriptfromFile1Click(); });
  SetCommandHandler(QStringLiteral("SaveScripttoFile1"), [this] { SaveScripttoFile1Click(); });
}

void TFormMain_Kavro::FillBatchScriptList() { BatchScriptCombo->SetItems(BatchScriptNames()); }

// The ticked names may be too long for the closed combo, so the tooltip shows them in full; with
// nothing ticked it falls back to the hint.
void TFormMain_Kavro::BatchScriptComboMouseMove() {
  BatchScriptCombo->setToolTip(BatchScriptCombo->CheckedCount() > 0 ? BatchScriptCombo->GetCheckedText()
                                                                    : BatchScriptComboHint);
}

void TFormMain_Kavro::ClearScript1Click() { BatchScriptCombo->UncheckAll(); }

// Replaces the present ticks with those of a script file. Names are compared without regard to
// case or outer spaces, and those not in the list are reported together at the end.
void TFormMain_Kavro::LoadScriptfromFile1Click() {
  TBatchScriptDialog OpenDialog_BatchScripts;
  OpenDialog_BatchScripts.Filter = BatchScriptFilter;
  QStringList names;
  try {
    // A false return or a file without names leaves the present ticks alone, as does the error
    // path below.
    if (!BatchScriptFileRead(OpenDialog_BatchScripts, names) || names.isEmpty()) return;
  } catch (const EKavroError& e) {
    MessageDlg(e.Message, mtError, {mbOK}, 0);
    return;
  }
  // Cleared only after a successful read, so the file's names replace the old choice rather than
  // add to it.
  BatchScriptCombo->UncheckAll();
  const QStringList& items = BatchScriptCombo->Items();
  QStringList skipped;
  for (const QString& n : names) {
    bool known = false;
    // For example " crop " ticks "Crop". A name that occurs twice in the file just ticks the same
    // item again.
    for (int32_t i = 0; i < items.size(); ++i)
      if (items[i].compare(n.trimmed(), Qt::CaseInsensitive) == 0) {
        BatchScriptCombo->SetChecked(i, true);
        known = true;
      }
    // Blank names are passed over silently; only real, unmatched ones reach the message.
    if (!known && !n.trimmed().isEmpty()) skipped << n.trimmed();
  }
  // Shown after the known actions are ticked, so an unknown name does not stop the rest of the
  // script from loading.
  if (!skipped.isEmpty())
    MessageDlg(QStringLiteral("These actions of the script are unknown and were skipped: ") + skipped.join(QStringLiteral(", ")),
               mtInformation, {mbOK}, 0);
}

// Writes the ticked names only, in the order the combo reports them. Options such as crop size are
// not part of what is handed over; the run reads those from the registry.
void TFormMain_Kavro::SaveScripttoFile1Click() {
  TBatchScriptDialog SaveDialog_BatchScripts;
  SaveDialog_BatchScripts.Filter = BatchScriptFilter;
  try {
    // A failed write arrives as an exception and ends in a message; the ticks are not touched
    // either way.
    BatchScriptFileWrite(SaveDialog_BatchScripts, CheckedScripts(*BatchScriptCombo));
  } catch (const EKavroError& e) {
    MessageDlg(e.Message, mtError, {mbOK}, 0);
  }
}
