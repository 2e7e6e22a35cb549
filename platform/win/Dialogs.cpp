/*
 * Packs each question to the user into a TDialogRequest and sends it through Ask, which logs it
 * and gets the answer from the installed answerer, from CancelAnswer when nothing can be shown, or
 * from a Qt dialog run by Show. The public functions then unpack the TDialogAnswer and write their
 * in-out arguments only when it was accepted. Log, answerer and title are function-local statics
 * shared by all callers without a lock.
 */
#include "platform/win/Dialogs.h"

#include <QtCore/QDebug>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QColorDialog>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

#include "platform/vcl/FileRoad.h"
#include "platform/win/WindowStacking.h"

namespace {

constexpr size_t kLogLimit = 1000;

TDialogAnswerer& Answerer() {
  static TDialogAnswerer answerer;
  return answerer;
}

std::vector<TDialogRequest>& Log() {
  static std::vector<TDialogRequest> log;
  return log;
}

bool CannotShow() {
  // Widgets need a QApplication; with no application object, or one of a lesser class, the cast
  // gives null and nothing can be shown.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return true;
  const QString platform = QGuiApplication::platformName();
  return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// What closing the window without a choice would answer: the most cautious button there is.
TDialogAnswer CancelAnswer(const TDialogRequest& r) {
  TDialogAnswer a;
  switch (r.Kind) {
    case dkMessageDlg: {
      TMsgDlgButtons b;
      b.Bits = r.Buttons;
      // {mbYes, mbNo} gives mrNo and {mbYes, mbNo, mbCancel} gives mrCancel. A set with none of
      // the four, such as {mbRetry, mbIgnore}, still gives mrCancel, though it has no such button.
      a.Result = b.Contains(mbCancel) ? mrCancel
                 : b.Contains(mbNo)   ? mrNo
                 : b.Contains(mbAbort) ? mrAbort
                 : b.Contains(mbOK)   ? mrOk
                                      : mrCancel;
      break;
    }
    case dkShowMessage: a.Result = mrOk; break;
    case dkMessageBox:
      // The mask strips icon and other flags: MB_YESNO | MB_ICONQUESTION is 0x24, and 0x24 & 0xF
      // is 4, MB_YESNO.
      switch (r.Buttons & MB_TYPEMASK) {
        case MB_OK: a.Result = IDOK; break;
        case MB_ABORTRETRYIGNORE: a.Result = IDABORT; break;
        case MB_YESNO: a.Result = IDNO; break;
        default: a.Result = IDCANCEL; break;
      }
      break;
    default: a.Result = mrCancel; break;
  }
  return a;
}

// One button of a box and the number RunBox returns for it: an mr* value for MessageDlg and
// ShowMessage, an ID* value for the message box.
struct TBoxButton {
  QMessageBox::StandardButton Standard;  // NoButton for one with its own label
  QString Label;
  int32_t Result;
};

int32_t RunBox(QMessageBox::Icon icon, const QString& caption, const QString& text,
               const std::vector<TBoxButton>& buttons, int32_t closedResult, const QPoint* at = nullptr) {
  QMessageBox box(icon, caption, QString(), QMessageBox::NoButton, DialogOwner());
  // Plain text: a file name or a reason may hold "<" and "&", which are never markup here.
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  if (at) box.move(*at);
  // Pairs the created buttons with their results, since the return value of exec() cannot carry
  // the result of a button with its own label. The box owns the buttons, so the pointers hold
  // until it goes out of scope.
  std::vector<std::pair<QAbstractButton*, int32_t>> map;
  for (const TBoxButton& b : buttons) {
    QAbstractButton* button = b.Standard != QMessageBox::NoButton
                                  ? box.addButton(b.Standard)
                                  : box.addButton(b.Label, QMessageBox::AcceptRole);
    map.emplace_back(button, b.Result);
  }
  box.exec();
  for (const auto& [button, result] : map)
    if (button == box.clickedButton()) return result;
  // Reached when the clicked button is not in the map. That includes an empty button list:
  // QMessageBox then adds an OK button of its own, which has no entry here.
  return closedResult;
}

QMessageBox::Icon IconOfType(int32_t type) {
  switch (type) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    default: return QMessageBox::NoIcon;
  }
}

QMessageBox::Icon IconOfFlags(uint32_t flags) {
  // The icon is a value, not a set of bits: MB_ICONWARNING (0x30) contains the bits of both
  // MB_ICONERROR (0x10) and MB_ICONQUESTION (0x20), so separate bit tests would mistake it.
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

std::vector<TBoxButton> ButtonsOfFlags(uint32_t flags) {
  using M = QMessageBox;
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL: return {{M::Ok, {}, IDOK}, {M::Cancel, {}, IDCANCEL}};
    case MB_ABORTRETRYIGNORE: return {{M::Abort, {}, IDABORT}, {M::Retry, {}, IDRETRY}, {M::Ignore, {}, IDIGNORE}};
    case MB_YESNOCANCEL: return {{M::Yes, {}, IDYES}, {M::No, {}, IDNO}, {M::Cancel, {}, IDCANCEL}};
    case MB_YESNO: return {{M::Yes, {}, IDYES}, {M::No, {}, IDNO}};
    case MB_RETRYCANCEL: return {{M::Retry, {}, IDRETRY}, {M::Cancel, {}, IDCANCEL}};
    default: return {{M::Ok, {}, IDOK}};
  }
}

std::vector<TBoxButton> ButtonsOfSet(TMsgDlgButtons set) {
  using M = QMessageBox;
  // Indexed by TMsgDlgBtn, so the rows must stay in the order of that enum. QMessageBox has no
  // standard "All" button, hence the row with its own label.
  const TBoxButton all[] = {
      {M::Yes, {}, mrYes},           {M::No, {}, mrNo},           {M::Ok, {}, mrOk},
      {M::Cancel, {}, mrCancel},     {M::Abort, {}, mrAbort},     {M::Retry, {}, mrRetry},
      {M::Ignore, {}, mrIgnore},     {M::NoButton, QObject::tr("&All"), mrAll},
      {M::NoToAll, {}, mrNoToAll},   {M::YesToAll, {}, mrYesToAll}, {M::Help, {}, mrNone}};
  std::vector<TBoxButton> out;
  for (int b = mbYes; b <= mbHelp; ++b)
    if (set.Contains(TMsgDlgBtn(b))) out.push_back(all[b]);
  return out;
}

// The file dialog opens wide enough for its name, size, type and date columns, within the
// screen; names take what is left once the other columns show in full.
void ShowFileColumnsInFull(QFileDialog& Dialog) {
  QSize size(900, 560);
  // Each side is limited on its own: with 800 x 600 available the bound is 760 x 540, which
  // replaces both 900 and 560.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    size = size.boundedTo(screen->availableSize() - QSize(40, 60));
  Dialog.resize(size);
  for (QTreeView* tree : Dialog.findChildren<QTreeView*>()) {
    QHeaderView* header = tree->header();
    // Otherwise the last column would stretch too and take width from the names.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Must follow the call above, which sets the mode of every column, this one included.
    header->setSectionResizeMode(0, QHeaderView::Stretch);
  }
}

// "Pictures|*.jpg;*.png|All|*.*" -> {"Pictures (*.jpg *.png)", "All (*.*)"}.
QStringList QtNameFilters(const QString& filter) {
  QStringList out;
  const QStringList parts = filter.split(QLatin1Char('|'));
  // Steps over whole pairs, so a description without patterns at the end is dropped. An empty
  // filter splits into one empty part and yields no entries.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    out << parts[i] + QStringLiteral(" (") + patterns.simplified() + QLatin1Char(')');
  }
  return out;
}

TDialogAnswer Show(const TDialogRequest& r) {
  // Starts as mrCancel, so the branches for input, files and colours need to write a result only
  // when the user accepts.
  TDialogAnswer a;
  QWidget* parent = DialogOwner();
  switch (r.Kind) {
    case dkMessageDlg: {
      TMsgDlgButtons set;
      set.Bits = r.Buttons;
      const QPoint at(r.X, r.Y);
      a.Result = RunBox(IconOfType(r.DlgType), r.Caption, r.Text, ButtonsOfSet(set), CancelAnswer(r).Result,
                        r.Positioned ? &at : nullptr);
      break;
    }
    case dkShowMessage:
      a.Result = RunBox(QMessageBox::NoIcon, r.Caption, r.Text, {{QMessageBox::Ok, {}, mrOk}}, mrOk);
      break;
    case dkMessageBox:
      a.Result = RunBox(IconOfFlags(r.Buttons), r.Caption, r.Text, ButtonsOfFlags(r.Buttons),
                        CancelAnswer(r).Result);
      break;
    case dkInputQuery: {
      bool ok = false;
      // The flag is needed because an accepted empty text and a cancelled box both return an empty
      // string.
      a.Value = QInputDialog::getText(parent, r.Caption, r.Text, QLineEdit::Normal, r.Value, &ok);
      a.Result = ok ? mrOk : mrCancel;
      break;
    }
    case dkOpenFile:
    case dkSaveFile:
    case dkSelectFolder: {
      // Value means the starting folder for a folder request; for files it is the name preselected
      // further down, and InitialDir is the start.
      QFileDialog dialog(parent, r.Caption, r.Kind == dkSelectFolder ? r.Value : r.InitialDir);
      if (r.Kind == dkSelectFolder) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
      } else {
        dialog.setAcceptMode(r.Kind == dkSaveFile ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(r.Kind == dkSaveFile ? QFileDialog::AnyFile
                           : r.MultiSelect     ? QFileDialog::ExistingFiles
                                               : QFileDialog::ExistingFile);
        const QStringList filters = QtNameFilters(r.Filter);
        if (!filters.isEmpty()) dialog.setNameFilters(filters);
        // FilterIndex counts from 1, so 2 selects filters[1]. With 0 or an index past the end the
        // dialog keeps its own first choice.
        if (r.FilterIndex > 0 && r.FilterIndex <= filters.size()) dialog.selectNameFilter(filters[r.FilterIndex - 1]);
        QString ext = r.DefaultExt;
        if (ext.startsWith(QLatin1Char('.'))) ext.remove(0, 1);
        dialog.setDefaultSuffix(ext);
        if (!r.Value.isEmpty()) dialog.selectFile(r.Value);
      }
      ShowFileColumnsInFull(dialog);
      if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        a.Result = mrOk;
        a.FileNames = dialog.selectedFiles();
        // A folder goes into Value. For files the list is built again to look up the chosen type;
        // a type not found gives -1 + 1 = 0, which callers read as "does not say".
        if (r.Kind == dkSelectFolder)
          a.Value = a.FileNames.first();
        else
          a.FilterIndex = int32_t(QtNameFilters(r.Filter).indexOf(dialog.selectedNameFilter())) + 1;
      }
      break;
    }
    case dkChooseColor: {
      // Red sits in the lowest byte: orange (255, 128, 0) is 255 + 128 * 256 = 33023, or 0x0080FF.
      const uint32_t bgr = r.Value.toUInt();
      const auto toBgr = [](const QColor& c) {
        return int32_t(uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16));
      };
      QColorDialog dialog(QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)), parent);
      dialog.setWindowTitle(r.Caption);
      // The lambda may hold r by reference because dialog, its sender and context, is destroyed
      // before Show returns.
      if (r.ColorTried)
        QObject::connect(&dialog, &QColorDialog::currentColorChanged, &dialog,
                         [&r, toBgr](const QColor& c) { r.ColorTried(toBgr(c)); });
      // An invalid QColor stands for a cancelled dialog and leaves the answer at mrCancel.
      const QColor c = dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : QColor();
      if (c.isValid()) {
        a.Result = mrOk;
        a.Value = QString::number(uint32_t(c.red()) | (uint32_t(c.green()) << 8) | (uint32_t(c.blue()) << 16));
      }
      break;
    }
  }
  return a;
}

TDialogAnswer Ask(const TDialogRequest& r) {
  std::vector<TDialogRequest>& log = Log();
  // Drops the older half at once, so entries are not shifted on every request: at 1000 the first
  // 500 go, and the new one makes 501.
  if (log.size() >= kLogLimit) log.erase(log.begin(), log.begin() + std::ptrdiff_t(kLogLimit / 2));
  // The entry is a copy, ColorTried included, so whatever that callback captured by value lives
  // until the entry is dropped or the log is cleared.
  log.push_back(r);
  // An installed answerer takes precedence, so it is asked even where no dialog could be shown.
  if (CannotShow() && !Answerer()) {
    qWarning().noquote() << "Dialog not shown without a display, answered as cancelled:" << r.Caption << r.Text;
    return CancelAnswer(r);
  }
  TDialogAnswer a = Answerer() ? Answerer()(r) : Show(r);
  // A file dialog spells a name that is not UTF-8 with U+FFFD: the file it showed is found again.
  for (QString& name : a.FileNames) name = FileName_FromSystemText(name);
  // Only a folder request carries a path in Value; for the other kinds it is typed text or a
  // colour number and must stay as it is.
  if (r.Kind == dkSelectFolder && a.Result == mrOk) a.Value = FileName_FromSystemText(a.Value);
  return a;
}

QString& StoredApplicationTitle() {
  static QString title;
  return title;
}

QString ApplicationTitle() {
  const QString& title = StoredApplicationTitle();
  return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

TDialogRequest MessageDlgRequest(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons) {
  static const char* const captions[] = {"Warning", "Error", "Information", "Confirmation"};
  TDialogRequest r;
  r.Kind = dkMessageDlg;
  // mtCustom is tested first because its value, 4, lies past the end of the four captions.
  r.Caption = DlgType == mtCustom ? ApplicationTitle() : QString::fromLatin1(captions[DlgType]);
  r.Text = Msg;
  r.DlgType = DlgType;
  r.Buttons = Buttons.Bits;
  return r;
}
}  // namespace

void SetApplicationTitle(const QString& Title) { StoredApplicationTitle() = Title; }

int32_t MessageDlg(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t /*HelpCtx*/) {
  return Ask(MessageDlgRequest(Msg, DlgType, Buttons)).Result;
}

int32_t MessageDlgPos(const QString& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t /*HelpCtx*/,
                      int32_t X, int32_t Y) {
  TDialogRequest r = MessageDlgRequest(Msg, DlgType, Buttons);
  r.Positioned = true;
  r.X = X;
  r.Y = Y;
  return Ask(r).Result;
}

void ShowMessage(const QString& Msg) {
  TDialogRequest r;
  r.Kind = dkShowMessage;
  r.Caption = ApplicationTitle();
  r.Text = Msg;
  // Show does not read this for dkShowMessage; it is there for the log and an answerer.
  r.Buttons = TMsgDlgButtons{mbOK}.Bits;
  Ask(r);
}

int32_t Application_MessageBox(const QString& Text, const QString& Caption, uint32_t Flags) {
  TDialogRequest r;
  r.Kind = dkMessageBox;
  r.Caption = Caption;
  r.Text = Text;
  // Raw MB_* flags here, unlike the button bits of MessageDlg. The number 4 is MB_YESNO in this
  // request but {mbOK} in that one, so Buttons can be read only together with Kind.
  r.Buttons = Flags;
  return Ask(r).Result;
}

bool InputQuery(const QString& Caption, const QString& Prompt, QString& Value) {
  TDialogRequest r;
  r.Kind = dkInputQuery;
  r.Caption = Caption;
  r.Text = Prompt;
  r.Value = Value;
  const TDialogAnswer a = Ask(r);
  if (a.Result != mrOk) return false;
  Value = a.Value;
  return true;
}

QString InputBox(const QString& Caption, const QString& Prompt, const QString& Default) {
  QString value = Default;
  // A caller cannot tell a cancel from accepting the default unchanged; InputQuery can.
  return InputQuery(Caption, Prompt, value) ? value : Default;
}

int32_t FilterIndexOfExtension(const QString& Filter, const QString& Ext) {
  if (Ext.isEmpty()) return 0;
  // "png" and ".png" both become "*.png".
  const QString wanted = QLatin1Char('*') + (Ext.startsWith(QLatin1Char('.')) ? Ext : QLatin1Char('.') + Ext);
  const QStringList parts = Filter.split(QLatin1Char('|'));
  // Patterns sit at the odd positions, so i = 1, 3, 5 give 1, 2, 3. They are compared as text, not
  // as wildcards: in "Pictures|*.jpg;*.png|All|*.*", "png" gives 1 but "gif" gives 0, since "*.*"
  // is not equal to "*.gif".
  for (qsizetype i = 1; i < parts.size(); i += 2)
    for (const QString& pattern : parts[i].split(QLatin1Char(';')))
      if (pattern.trimmed().compare(wanted, Qt::CaseInsensitive) == 0) return int32_t(i / 2 + 1);
  return 0;
}

bool PromptForFileName(QString& FileName, const QString& Filter, const QString& DefaultExt,
                       const QString& Title, const QString& InitialDir, bool SaveDialog) {
  TDialogRequest r;
  r.FilterIndex = FilterIndexOfExtension(Filter, DefaultExt);
  r.Kind = SaveDialog ? dkSaveFile : dkOpenFile;
  r.Caption = Title;
  r.Value = FileName;
  r.Filter = Filter;
  r.DefaultExt = DefaultExt;
  r.InitialDir = InitialDir;
  const TDialogAnswer a = Ask(r);
  // An mrOk without names counts as a cancel, which is what an answerer with a fixed result
  // delivers.
  if (a.Result != mrOk || a.FileNames.isEmpty()) return false;
  FileName = a.FileNames.first();
  return true;
}

bool PromptForFileNames(QStringList& FileNames, const QString& Filter, const QString& Title,
                        const QString& InitialDir) {
  TDialogRequest r;
  r.Kind = dkOpenFile;
  r.Caption = Title;
  r.Filter = Filter;
  r.InitialDir = InitialDir;
  r.MultiSelect = true;
  const TDialogAnswer a = Ask(r);
  if (a.Result != mrOk || a.FileNames.isEmpty()) return false;
  FileNames = a.FileNames;
  return true;
}

bool PromptForFileNamesTyped(QStringList& FileNames, const QString& Filter, int32_t& FilterIndex,
                             const QString& DefaultExt, const QString& InitialDir, bool SaveDialog, bool MultiSelect) {
  TDialogRequest r;
  r.Kind = SaveDialog ? dkSaveFile : dkOpenFile;
  r.Filter = Filter;
  r.FilterIndex = FilterIndex;
  r.DefaultExt = DefaultExt;
  r.InitialDir = InitialDir;
  r.MultiSelect = MultiSelect;
  // value(0) gives an empty name for an empty list, and Show then preselects nothing.
  r.Value = FileNames.value(0);
  const TDialogAnswer a = Ask(r);
  if (a.Result != mrOk || a.FileNames.isEmpty()) return false;
  FileNames = a.FileNames;
  if (a.FilterIndex > 0) FilterIndex = a.FilterIndex;
  return true;
}

bool SelectDirectory(const QString& Caption, QString& Directory) {
  TDialogRequest r;
  r.Kind = dkSelectFolder;
  r.Caption = Caption;
  r.Value = Directory;
  const TDialogAnswer a = Ask(r);
  if (a.Result != mrOk) return false;
  // Show fills both fields; an answerer may fill just one of them, and Value wins.
  const QString chosen = !a.Value.isEmpty() ? a.Value : a.FileNames.value(0);
  if (chosen.isEmpty()) return false;
  Directory = chosen;
  return true;
}

bool ChooseColor(int32_t& Color, const QString& Caption, std::function<void(int32_t)> Tried) {
  TDialogRequest r;
  r.Kind = dkChooseColor;
  r.Caption = Caption;
  r.ColorTried = std::move(Tried);
  // Keeps the three colour bytes only: -1 becomes 0xFFFFFF, white.
  r.Value = QString::number(uint32_t(Color) & 0xFFFFFFu);
  const TDialogAnswer a = Ask(r);
  bool ok = false;
  // An accepted answer whose Value is no number, an empty one included, leaves Color unchanged.
  const uint32_t chosen = a.Value.toUInt(&ok);
  if (a.Result != mrOk || !ok) return false;
  Color = int32_t(chosen & 0xFFFFFFu);
  return true;
}

void SetDialogAnswerer(TDialogAnswerer A) { Answerer() = std::move(A); }

TDialogAnswerer DialogAnswerer() { return Answerer(); }

// Refers to the live log: the next request may move or erase entries, so keep a copy of what is
// needed longer.
const std::vector<TDialogRequest>& DialogLog() { return Log(); }

void ClearDialogLog() { Log().clear(); }

// The old answerer is saved before the body replaces it. Nested scopes must therefore end in
// reverse order, or an outdated answerer is put back.
ScopedDialogAnswerer::ScopedDialogAnswerer(TDialogAnswerer A) : FPrevious(std::move(Answerer())) {
  Answerer() = std::move(A);
  ClearDialogLog();
}

ScopedDialogAnswerer::ScopedDialogAnswerer(int32_t Result)
    : ScopedDialogAnswerer([Result](const TDialogRequest&) {
        TDialogAnswer a;
        a.Result = Result;
        return a;
      }) {}

// The log is left alone, so the requests can still be read after the scope ends.
ScopedDialogAnswerer::~ScopedDialogAnswerer() { Answerer() = std::move(FPrevious); }
