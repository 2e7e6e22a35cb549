#pragma once
// The add-text dialog of the text tool: text, font, style, character size, angle, amount and
// position of a new text layer. Every change asks the main window for a preview on a snapshot
// of the picture; "New Layer" asks it to add the layer, "Cancel" to repaint without the text.
#include <QtWidgets/QDialog>

#include <functional>
#include <memory>

#include "dialogs/EditDialog.h"

class QCheckBox;
class QFontComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class TMemoryStream;

// The composed picture the previews draw on; made by the main window when the text tool's
// button goes down, freed when the dialog closes.
extern std::unique_ptr<TMemoryStream> G_TextSnapshot;

class TFormAddText : public QDialog, public TEditDialogEvents {
  Q_OBJECT
 public:
  explicit TFormAddText(QWidget* Parent = nullptr);

  // Puts the picture point into the position edits (no preview) and shows the window modally.
  void ExecuteAtPoint(int32_t X, int32_t Y);
  // Raises OnTextPreview unless previews are suppressed.
  void RequestPreview();
  void ReadSettings();
  void WriteSettings();
  // The style check boxes onto the text edit's font, bit by bit.
  void CopyStyle();
  // Bit 0 bold, 1 italic, 2 underline, 3 strike-out.
  uint8_t StyleBits() const;

  std::function<void(QWidget* Sender)> OnTextPreview;
  std::function<void(QWidget* Sender)> OnTextCreateLayer;
  std::function<void(QWidget* Sender)> OnTextCancel;

  QLineEdit* Edit_Text = nullptr;
  QFontComboBox* sFontComboBox1 = nullptr;
  QSpinBox* SpinEdit_width = nullptr;
  QSpinBox* SpinEdit_height = nullptr;
  QCheckBox* CheckBox_bold = nullptr;
  QCheckBox* CheckBox_italic = nullptr;
  QCheckBox* CheckBox_underline = nullptr;
  QCheckBox* CheckBox_strikeout = nullptr;
  QSpinBox* SpinEdit_amount = nullptr;
  QSpinBox* SpinEdit_angle = nullptr;
  QSpinBox* SpinEdit_X = nullptr;
  QSpinBox* SpinEdit_Y = nullptr;
  QPushButton* BitBtn4 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  QTimer* Timer_Writing = nullptr;
  bool ClosedByButton = false;
  // Previews are not asked for while set.
  bool SuppressPreview = false;
  QString CurrentText;
  QString LastPreviewText;

 protected:
  bool event(QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void done(int Result) override;

 private:
  void Finish();
  bool FShown = false;
  bool FFinished = false;
};
