#pragma once
// "Objects Factory": a month calendar or a block of text lines drawn in one colour, previewed over
// a checkerboard; "Create!" makes it the current object (colour left, text as transparency right).
#include <QtWidgets/QDialog>

#include <cstdint>
#include <memory>

#include "dialogs/EditDialog.h"
#include "platform/vcl/Types.h"

class QCheckBox;
class QComboBox;
class QFontComboBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class TBitmap;
class TCanvas;
class THSVBox;
struct TFont;

class TFormObjectsFactory : public TEditDialog {
  Q_OBJECT
 public:
  explicit TFormObjectsFactory(QWidget* Parent = nullptr);
  ~TFormObjectsFactory() override;

  void PageControl1Change();
  void UpdatePreview();
  // The text of the calendar's cell in row R (0: day names from the start day) and column C.
  QString CalendarCell(int32_t R, int32_t C) const;
  void DrawTextCell(TCanvas& Canvas, const QString& Text, const TFont& Font, int32_t Size, int32_t X, int32_t Y) const;
  void DrawCalendar(TBitmap& Bitmap, TColor Color, bool ForPreview);
  void DrawMemo(TBitmap& Bitmap, TColor Color, bool ForPreview);
  void BitBtn1Click();
  void SetColor(TColor Color);
  TColor Color() const { return FColor; }
  // The font of both objects in Color; its height and the sample text's height.
  TFont ObjectFont(TColor Color) const;
  int32_t SampleHeight() const;
  void ReadSettings();
  void WriteSettings();
  // The memo's lines from or to a text file; a read or write error reaches the caller.
  void LoadMemo(const QString& FileName);
  void SaveMemo(const QString& FileName) const;

  QTabWidget* PageControl1 = nullptr;
  QSpinBox* UpDown1 = nullptr;  // year
  QComboBox* ComboBox2 = nullptr;  // month
  QComboBox* ComboBox1 = nullptr;  // start day
  QSpinBox* Updown_ColSpacing = nullptr;
  QSpinBox* Updown_RowSpacing = nullptr;
  // A spin box is both the number edit and its up-down.
  QSpinBox*& IntEdit_ColSpacing = Updown_ColSpacing;
  QSpinBox*& IntEdit_RowSpacing = Updown_RowSpacing;
  QPlainTextEdit* Memo1 = nullptr;
  QSpinBox* UpDown_LinePerc = nullptr;
  QSpinBox*& IntEdit_LinePerc = UpDown_LinePerc;
  QPushButton* BitBtn2 = nullptr;  // load text
  QPushButton* BitBtn3 = nullptr;  // save text
  QFontComboBox* FontComboBox1 = nullptr;
  QSpinBox* UpDown3 = nullptr;  // font size
  QSpinBox*& Edit3 = UpDown3;
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  THSVBox* HSVBox1 = nullptr;
  QPushButton* Shape_Color = nullptr;
  QLabel* Image1 = nullptr;
  QPushButton* BitBtn1 = nullptr;  // Create!
  QPushButton* BitBtn4 = nullptr;  // Cancel
  // The preview picture as last drawn.
  std::unique_ptr<TBitmap> PreviewPicture;

 protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  bool FCreating = true;
  bool FUpdating = false;
  TColor FColor = clBlack;
};
