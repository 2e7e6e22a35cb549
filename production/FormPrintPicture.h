#pragma once
// The print window: one picture on one sheet, with its scale, resolution, place on the paper and
// orientation; optional copies tiled over the sheet and a gamma correction for printing. The
// preview shows the sheet with its printable margins; dragging the picture in it places it.
// Lengths of the printer are in printer pixels.
#include <QtCore/QRect>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>

#include "dialogs/EditDialog.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPainter;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TBitmap;

// The sheet's view: a canvas larger than the printable area, shown from a scroll origin that a
// drag moves; the picture's place on the sheet follows from the origin.
class TPrintPreviewView : public QWidget {
 public:
  explicit TPrintPreviewView(QWidget* Parent = nullptr);
  void SetCanvas(const QImage& Canvas);
  const QImage& Canvas() const { return FCanvas; }
  // The canvas point shown at the view's top-left corner.
  QPoint Origin() const { return FOrigin; }
  void SetOrigin(QPoint Origin);
  std::function<void()> OnViewChange;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  QImage FCanvas;
  QPoint FOrigin;
  QPoint FDragStart;
  QPoint FOriginAtPress;
  bool FDragging = false;
};

struct TPrinterMetrics {
  int32_t Orientation = 0;  // 0 portrait, 1 landscape
  int32_t OffsetLeft = 0, OffsetTop = 0;
  int32_t PrintableRight = 0, PrintableBottom = 0;
  int32_t DpiX = 0, DpiY = 0;
  int32_t PhysWidth = 1000, PhysHeight = 1000;
  int32_t PageWidth = 0, PageHeight = 0;
};

class TFormPrintPicture : public TEditDialog {
  Q_OBJECT
 public:
  explicit TFormPrintPicture(QWidget* Parent = nullptr);
  ~TFormPrintPicture() override;

  void ShowWithBitmap(const TBitmap& Bitmap);

  // The printer the window prints on. Tests put a PDF printer here before the window is made.
  static std::function<std::unique_ptr<QPrinter>()> CreatePrinter;
  // The system's printer set-up dialog; true when confirmed. Tests answer it.
  static std::function<bool(QPrinter& Printer, QWidget* Parent)> PrinterSetupDialog1;
  // The pause between two attempts to reach the printer.
  static int32_t PrinterRetryDelayMs;
  QPrinter* Printer() const { return FPrinter.get(); }

  bool PrinterAvailable();
  bool ReadPrinter();
  void LayoutPreviewPanel();
  void LoadPicture(const TBitmap& Bitmap);
  void BuildPrintPicture();
  void ComputePrintRect();
  void UpdateDisplay(bool NewPreview);
  void ApplyControl(QObject* Control);
  void BuildPreview();
  void CenterPicture();
  void FitToPage();
  // Returns true when a page went to the printer.
  bool PrintPicture();
  // The picture stretched into Rect of the page, colours as they are.
  static void PrintBitmapStretched(QPainter& Painter, const QRect& Rect, const TBitmap& Bitmap);

  // Handlers.
  void Button_CenterClick();
  void Button_FitClick();
  void Button_SettingsClick();
  void Button_PrintClick();
  void Button_ExitClick();
  void RadioGroup_OrientationClick();
  void CheckBox_MultiplePicturesClick();
  void CheckBox_CorrectGammaClick();
  void FloatEdit_ScaleChange();
  void IntEdit_DPIChange();
  void IntEdit_XChange();
  void IntEdit_YChange();
  void ComboBox_UnitsClick();
  void Image1ViewChange();

  // Controls.
  QPushButton* Button_Center = nullptr;
  QPushButton* Button_Fit = nullptr;
  QPushButton* Button_Settings = nullptr;
  QDoubleSpinBox* FloatEdit_Scale = nullptr;
  QSpinBox* IntEdit_DPI = nullptr;
  QDoubleSpinBox* IntEdit_X = nullptr;
  QDoubleSpinBox* IntEdit_Y = nullptr;
  // A spin box is both the number edit and its up-down.
  QDoubleSpinBox*& UpDown_Scale = FloatEdit_Scale;
  QSpinBox*& UpDown_DPI = IntEdit_DPI;
  QDoubleSpinBox*& UpDown_X = IntEdit_X;
  QDoubleSpinBox*& UpDown_Y = IntEdit_Y;
  QComboBox* ComboBox_Units = nullptr;
  QGroupBox* RadioGroup_Orientation = nullptr;
  QRadioButton* RadioButton_Portrait = nullptr;
  QRadioButton* RadioButton_Landscape = nullptr;
  QCheckBox* CheckBox_CorrectGamma = nullptr;
  QCheckBox* CheckBox_MultiplePictures = nullptr;
  QPushButton* Button_Exit = nullptr;
  QPushButton* Button_Print = nullptr;
  QFrame* Panel_Print_All = nullptr;
  QFrame* Panel_Print = nullptr;
  QFrame* Panel_MarginLeft = nullptr;
  QFrame* Panel_MarginRight = nullptr;
  QFrame* Panel_MarginTop = nullptr;
  QFrame* Panel_MarginBottom = nullptr;
  TPrintPreviewView* Image1 = nullptr;
  QLabel* StatusBar1 = nullptr;

  // State, public for the tests that check the arithmetic.
  TPrinterMetrics Metrics;
  int32_t X = 0, Y = 0;
  double Scale = 1.0;
  int32_t Dpi = 120;
  int32_t UnitIndex = 2;
  double UnitsPerInch = 25.4;
  QString UnitText = QStringLiteral("mm");
  int32_t UnitDecimals = 1;
  QRect PrintRect;
  int32_t PrintedWidth = 0, PrintedHeight = 0;
  QSize PicturePreviewSize;
  std::unique_ptr<TBitmap> PrintBitmap;

  // Printer pixels per preview pixel.
  double PrinterPerPreview() const;
  // The picture's top-left corner on the paper, in preview pixels.
  QPoint PictureOffsetOnPaper() const;

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildControls();
  void ShowControls();
  void SetUnits(int32_t Index);
  QSize ViewSize() const;

  std::unique_ptr<QPrinter> FPrinter;
  std::unique_ptr<TBitmap> FSource;  // the picture as handed over
  bool FLoaded = false;
  bool FUpdating = false;
};
