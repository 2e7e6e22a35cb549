/*
 * Asks the user for values in modal windows and copies the answers into the caller's records when
 * ShowModal returns mrOk. The queries share one pattern: create the form on the stack, fill its
 * controls, call InputQuery_SetPlacement, show it, then read the controls back. The plain number
 * queries leave all this to RunEdits. The placement sits in a single handler shared by the program
 * and is read when the window is activated, so it has to be set before ShowModal.
 */
#include "dialogs/InputQueries.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include "KG_Comps/FSpin.h"
#include "KG_Comps/FontListBox.h"
#include "KG_Comps/Slider.h"
#include "base/Utils.h"
#include "dialogs/FormChooseFolder.h"
#include "dialogs/FormInputQuery_Font.h"
#include "dialogs/Form_IQ_PickGrayscaleColor.h"
#include "dialogs/InputQueryForms.h"
#include "platform/vcl/Numeric.h"
#include "platform/win/Dialogs.h"
#include "platform/win/WindowPlacement.h"

// ---- placement

TInputQueryModalHandler& InputQuery_ModalHandler() {
  // Created at the first call and kept until the program ends. Each new placement overwrites the
  // one before.
  static TInputQueryModalHandler handler;
  return handler;
}

TSize InputQuery_UsableArea() {
  const QWidget* main = Application_MainForm();
  if (main && main->isMaximized()) return {main->width(), main->height() - 10};
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen a size of 800 x 600 is assumed. A screen of 1920 x 1080 gives a usable area
  // of 1920 x 1020.
  const QRect g = screen ? screen->geometry() : QRect(0, 0, 800, 600);
  return {g.width(), g.height() - 60};
}

int32_t InputQuery_PlaceCoordinate(int32_t Coord, int32_t Size, int32_t Usable, Byte Mode) {
  int32_t wanted = Mode == 1 ? Coord - Size / 2 : Mode == 2 ? Coord - Size : Coord;
  // With Usable 1000 and Size 300, Mode 0 at 900 is pulled back to 700, and Mode 1 at 100 gives
  // -50, which the next line raises to 0. Zero is applied last, so a window larger than the area
  // still starts at its left or top edge.
  wanted = std::min(wanted, Usable - Size);
  return std::max(wanted, 0);
}

void TInputQueryModalHandler::PlaceForm(QObject* Sender) const {
  auto* form = qobject_cast<QWidget*>(Sender);
  if (!form || !form->isWindow()) return;
  const TSize usable = InputQuery_UsableArea();
  // The present position is the starting value, so an axis without a given coordinate does not
  // move.
  int32_t left = form->x(), top = form->y();
  if (X != UnsetMarker) left = InputQuery_PlaceCoordinate(X, form->width(), usable.cx, Mode);
  if (Y != UnsetMarker) top = InputQuery_PlaceCoordinate(Y, form->height(), usable.cy, Mode);
  form->move(left, top);
  // Its frame too lies wholly on the screen.
  KeepWindowOnMainScreen(form);
}

void InputQuery_SetPlacement(QWidget* Form, TPoint Point, Byte Mode) {
  // A form of another class is left alone, and the shared handler keeps its values.
  auto* form = qobject_cast<TQueryForm*>(Form);
  if (!form) return;
  TInputQueryModalHandler& handler = InputQuery_ModalHandler();
  handler.X = Point.X;
  handler.Y = Point.Y;
  handler.Mode = Mode;
  // The size must be settled first, because PlaceForm computes the corner from the form's width
  // and height.
  form->adjustSize();
  // A query given a point stays there (only kept on the screen), not centred over its owner.
  if (Point.X != UnsetMarker || Point.Y != UnsetMarker) SetWindowPlacedByOwner(form);
  // The handler is looked up at activation, not copied here, so the window uses the values stored
  // at that moment.
  form->OnActivate = [](QObject* sender) { InputQuery_ModalHandler().PlaceForm(sender); };
}

double InputQuery_SpinValue(const TFSpinEdit* SpinEdit) {
  if (!SpinEdit) return 0;
  const double v = SpinEdit->Value();
  // A value that is not finite, like a missing edit, gives 0 without regard to the limits. If the
  // limits are reversed the maximum wins; std::clamp would be undefined there.
  return std::isfinite(v) ? std::min(std::max(v, SpinEdit->MinValue), SpinEdit->MaxValue) : 0;
}

// ---- number queries

namespace {
// Record i belongs to spin edit i and label i, so the list must not be longer than the form has
// edits. The records are written after mrOk alone.
bool RunEdits(TFormInputQuery_Edits& form, const std::vector<TInputQueryOptions*>& records, const QString& caption,
              TPoint Point, Byte Mode) {
  form.setWindowTitle(caption);
  for (size_t i = 0; i < records.size(); ++i) {
    const TInputQueryOptions& r = *records[i];
    // The one-value window keeps its designed label when there is no prompt.
    if (records.size() > 1 || !r.Prompt.isEmpty()) form.Labels(int32_t(i))->setText(r.Prompt);
    TFSpinEdit* e = form.SpinEdits(int32_t(i));
    // The limits are set before the value so that they already apply when it arrives.
    e->MinValue = r.MinValue;
    e->MaxValue = r.MaxValue;
    e->Increment = r.Increment;
    e->SetValue(r.Value);
  }
  InputQuery_SetPlacement(&form, Point, Mode);
  if (form.ShowModal() != mrOk) return false;
  for (size_t i = 0; i < records.size(); ++i) {
    TInputQueryOptions& r = *records[i];
    // The second clamp is needed for the 0 that stands for a value that is not finite: with limits
    // of 1 and 10 the record receives 1.
    r.Value = std::min(std::max(InputQuery_SpinValue(form.SpinEdits(int32_t(i))), r.MinValue), r.MaxValue);
  }
  return true;
}

// A slider takes a range that may lie wholly outside its current one.
void SetSliderRange(TLSlider* s, int32_t minValue, int32_t maxValue) {
  // The order of the two calls keeps the minimum from passing the maximum on the way. Going from
  // 0..100 to 200..300, the maximum rises to 300 first; going to -50..-10, the minimum drops to
  // -50 first.
  if (minValue > s->MaxValue()) {
    s->SetMaxValue(maxValue);
    s->SetMinValue(minValue);
  } else {
    s->SetMinValue(minValue);
    s->SetMaxValue(maxValue);
  }
}
}  // namespace

bool InputQuery_Value(TInputQueryOptions& A, TPoint Point, Byte Mode) {
  TFormInputQuery_Edit1 form;
  return RunEdits(form, {&A}, A.Caption, Point, Mode);
}

bool InputQuery_TwoValues(TInputQueryOptions& A, TInputQueryOptions& B, bool Link, double Ratio, TPoint Point,
                          Byte Mode) {
  TFormInputQuery_Edit2 form;
  form.Link = Link;
  form.Ratio = Ratio;
  return RunEdits(form, {&A, &B}, A.Caption + QLatin1Char(' ') + B.Caption, Point, Mode);
}

bool InputQuery_ThreeValues(TInputQueryOptions& A, TInputQueryOptions& B, TInputQueryOptions& C, TPoint Point,
                            Byte Mode) {
  TFormInputQuery_Edit3 form;
  return RunEdits(form, {&A, &B, &C}, A.Caption + QLatin1Char(' ') + B.Caption, Point, Mode);
}

bool InputQuery_FourValues(TInputQueryOptions& A, TInputQueryOptions& B, TInputQueryOptions& C,
                           TInputQueryOptions& D, TPoint Point, Byte Mode) {
  TFormInputQuery_Edit4 form;
  return RunEdits(form, {&A, &B, &C, &D},
                  A.Caption + QLatin1Char(' ') + B.Caption + C.Caption + QLatin1Char(' ') + D.Caption, Point, Mode);
}

// ---- sliders

bool InputQuery_Sliders(TInputQueryOptions& A, TInputQueryOptions& B, TInputQueryOptions& C,
                        const QStringList& Choices, TInputQuerySelection& Selection, TPoint Point, Byte Mode) {
  TFormInputQuery_Slider3 form;
  form.setWindowTitle(A.Caption + QLatin1Char(' ') + B.Caption);
  TInputQueryOptions* records[3] = {&A, &B, &C};
  // One callback serves all three sliders; those of B and C are not read.
  form.OnChange = A.OnChange;
  for (int32_t i = 0; i < 3; ++i) {
    const TInputQueryOptions& r = *records[i];
    form.Prompts(i)->setText(r.Prompt);
    // A record with its maximum below its minimum marks an unused slider. Equal limits still show
    // one.
    const bool shown = r.MaxValue >= r.MinValue;
    form.Panels(i)->setVisible(shown);
    if (!shown) continue;
    TLSlider* s = form.Sliders(i);
    SetSliderRange(s, int32_t(Round(r.MinValue)), int32_t(Round(r.MaxValue)));
    s->SetSliderPos(int32_t(Round(r.Value)));
    s->SetShowUnits(true);
    // The label takes the slider's own position, so it shows the rounded number the slider really
    // holds.
    form.PositionLabels(i)->setText(QString::number(s->SliderPos()));
  }
  // The starting positions are noted after every slider has been set, those of hidden panels
  // included.
  for (size_t i = 0; i < 3; ++i) form.Positions[i] = form.Sliders(int32_t(i))->SliderPos();
  if (!Choices.isEmpty()) {
    form.Panel_Extra->show();
    form.ComboBox_Extra->addItems(Choices);
    form.ComboBox_Extra->setCurrentIndex(Selection.ItemIndex);
  }
  // This comes after the texts are set and the panels shown or hidden, as both are settled by
  // then.
  form.LayoutLabels();
  InputQuery_SetPlacement(&form, Point, Mode);
  if (form.ShowModal() != mrOk) return false;
  // All three records are written, so a record whose slider was hidden also receives that slider's
  // position.
  for (int32_t i = 0; i < 3; ++i) records[i]->Value = form.Sliders(i)->SliderPos();
  Selection.ItemIndex = form.ComboBox_Extra->currentIndex();
  return true;
}

// ---- text

bool InputQuery_Text(TInputTextQueryOptions& Options, TPoint Point, Byte Mode) {
  TFormInputQuery_EditText form;
  form.setWindowTitle(Options.Caption);
  form.Label1->setText(Options.Prompt);
  form.Edit_Text->setText(Options.Text);
  InputQuery_SetPlacement(&form, Point, Mode);
  // The window has only "Ok": any other way out is the cancel.
  if (form.ShowModal() != mrOk) return false;
  // The text is taken as typed; an empty one is a valid answer.
  Options.Text = form.Edit_Text->text();
  return true;
}

// ---- font

bool InputQuery_Font(TInputFontQueryOptions& Options, TPoint Point, Byte Mode) {
  TFormInputQuery_Font form;
  form.setWindowTitle(QStringLiteral("Choose Font"));
  form.FontListBox1->SetSelectedFontName(Options.FontName);
  form.SetStyleBits(Options.Style);
  form.SpinEdit_width->SetValue(Options.CharWidth);
  form.SpinEdit_height->SetValue(Options.CharHeight);
  // Both colour controls start from the same colour, but the answer is later read from
  // PegtopColorBox1 alone.
  form.PegtopColorBox1->SetColor(Options.Color);
  form.HSVBox1->SetColor(Options.Color);
  // Zoom and the sample text only go into the window; they are not written back.
  form.Zoom = Options.Zoom;
  form.Edit1->setText(Options.SampleText);
  InputQuery_SetPlacement(&form, Point, Mode);
  if (form.ShowModal() != mrOk) return false;
  Options.FontName = form.FontListBox1->SelectedFontName();
  Options.Style = form.StyleBits();
  // The spin edits hold floating-point numbers, so the sizes are rounded to whole ones.
  Options.CharWidth = int32_t(Round(form.SpinEdit_width->Value()));
  Options.CharHeight = int32_t(Round(form.SpinEdit_height->Value()));
  Options.Color = form.PegtopColorBox1->Color();
  return true;
}

// ---- folder

bool InputQuery_ChooseFolder(QString& Folder, const QString& DefaultFolder, TPoint Point, Byte Mode) {
  TFormChooseFolder form;
  form.DefaultFolder = DefaultFolder;
  // The path of a file fails this test just as a missing folder or an empty text does, and all
  // three lead to the home folder.
  if (!QFileInfo(Folder).isDir()) Folder.clear();
  // The program's fallback folder is the user's home folder.
  if (Folder.isEmpty()) Folder = IncludeBackslash(QDir::homePath());
  form.SetDirectory(Folder);
  InputQuery_SetPlacement(&form, Point, Mode);
  if (form.ShowModal() != mrOk) return false;
  Folder = IncludeBackslash(form.Directory());
  return true;
}

// ---- grey level

bool InputQuery_GrayLevel(TInputQueryOptions& Options, TPoint Point, Byte Mode) {
  TForm_IQ_PickGrayscaleColor form;
  // The bar counts against the grey value: 200 is item 55, and reading back 255 - 55 gives 200
  // again. The value should lie in 0..255 to match an item.
  form.IEGradientBar1->SetItemIndex(255 - int32_t(Round(Options.Value)));
  InputQuery_SetPlacement(&form, Point, Mode);
  if (form.ShowModal() != mrOk) return false;
  Options.Value = 255 - form.IEGradientBar1->ItemIndex();
  return true;
}

// Mode is fixed at 0, so Point is where the window's top-left corner goes.
bool InputQuery_GrayLevelTopLeft(TInputQueryOptions& Options, TPoint Point) {
  return InputQuery_GrayLevel(Options, Point, 0);
}
