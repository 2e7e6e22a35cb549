#pragma once
// The input queries: small modal windows that ask for one to four numbers, up to three slider
// values with a list choice, a line of text, a font, a folder or a grey level. Each routine takes
// its settings in records, shows its window, writes the answer back and returns true when the
// user confirmed; otherwise the records stay as they were and it returns false.
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>

#include "base/FileFormats.h"
#include "document/EditorQueries.h"
#include "platform/vcl/Types.h"

class QObject;
class QWidget;
class TFSpinEdit;

// UnsetMarker in a coordinate of a placement: the coordinate is not given (the window keeps its
// place). The marker is the program-wide one of the format ids.
constexpr TPoint UnsetPoint{UnsetMarker, UnsetMarker};

struct TInputQuerySelection {
  QString Caption;     // carried, not shown
  int32_t ItemIndex = -1;
  int32_t Tag = 0;     // carried, neither read nor written
};

struct TInputTextQueryOptions {
  QString Text;
  QString Caption;
  QString Prompt;
};

struct TInputFontQueryOptions {
  QString FontName;
  Byte Style = 0;  // 1 bold, 2 italic, 4 underline, 8 strikeout
  TColor Color = clBlack;
  int32_t CharWidth = 0;
  int32_t CharHeight = 0;
  double Zoom = 100;  // per cent
  QString SampleText;
  QString Reserved;   // carried, not read
};

// Where a query window goes when it is activated: Mode 0 puts its top-left corner at (X, Y),
// 1 its centre, 2 its bottom-right corner; UnsetMarker in a coordinate keeps that coordinate.
class TInputQueryModalHandler {
 public:
  int32_t X = UnsetMarker;
  int32_t Y = UnsetMarker;
  Byte Mode = 0;
  void PlaceForm(QObject* Sender) const;
};

// The one handler of the program.
TInputQueryModalHandler& InputQuery_ModalHandler();
// Stores the point and mode in the handler and makes its PlaceForm Form's activation handler.
void InputQuery_SetPlacement(QWidget* Form, TPoint Point, Byte Mode);
// The usable area of the screen: the maximized main window's size less 10 in height, otherwise
// the screen's width and its height less 60.
TSize InputQuery_UsableArea();
// Left or top of a window of Size placed by Mode at Coord and kept inside Usable.
int32_t InputQuery_PlaceCoordinate(int32_t Coord, int32_t Size, int32_t Usable, Byte Mode);
// The spin edit's value clamped to its own limits.
double InputQuery_SpinValue(const TFSpinEdit* SpinEdit);

bool InputQuery_Value(TInputQueryOptions& A, TPoint Point = UnsetPoint, Byte Mode = 0);
bool InputQuery_TwoValues(TInputQueryOptions& A, TInputQueryOptions& B, bool Link, double Ratio,
                          TPoint Point = UnsetPoint, Byte Mode = 0);
bool InputQuery_ThreeValues(TInputQueryOptions& A, TInputQueryOptions& B, TInputQueryOptions& C,
                            TPoint Point = UnsetPoint, Byte Mode = 0);
bool InputQuery_FourValues(TInputQueryOptions& A, TInputQueryOptions& B, TInputQueryOptions& C,
                           TInputQueryOptions& D, TPoint Point = UnsetPoint, Byte Mode = 0);
// A slider shows only when its record's MaxValue is at least its MinValue; the list shows only
// with at least one choice.
bool InputQuery_Sliders(TInputQueryOptions& A, TInputQueryOptions& B, TInputQueryOptions& C,
                        const QStringList& Choices, TInputQuerySelection& Selection, TPoint Point = UnsetPoint,
                        Byte Mode = 0);
bool InputQuery_Text(TInputTextQueryOptions& Options, TPoint Point = UnsetPoint, Byte Mode = 0);
bool InputQuery_Font(TInputFontQueryOptions& Options, TPoint Point = UnsetPoint, Byte Mode = 0);
// On confirmation Folder ends with the path separator. A Folder that does not exist starts the
// tree at the home folder.
bool InputQuery_ChooseFolder(QString& Folder, const QString& DefaultFolder, TPoint Point = UnsetPoint,
                             Byte Mode = 0);
bool InputQuery_GrayLevel(TInputQueryOptions& Options, TPoint Point = UnsetPoint, Byte Mode = 0);
bool InputQuery_GrayLevelTopLeft(TInputQueryOptions& Options, TPoint Point);
