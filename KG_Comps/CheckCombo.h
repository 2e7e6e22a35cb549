#pragma once
// A read-only combo box whose drop-down is a list of check boxes. The edit shows the checked
// items as one comma-separated text, in the order in which they were checked.
#include <QtWidgets/QFrame>
#include <cstdint>
#include <functional>

#include "platform/vcl/Types.h"

class QLabel;
class QLineEdit;
class QMenu;
class TCheckListBox;

enum TCHBQuoteStyle { qsNone, qsSingle, qsDouble };

// Whether the comma-separated Text holds Item (compared exactly, letter case included).
bool CheckCombo_TextHasItem(const QString& Text, const QString& Item);
// Appends Item to Text; refused (false) when Text already holds it, or when the text would reach
// 256 characters, which shows "There is no room for Selected".
bool CheckCombo_AddItem(QString& Text, const QString& Item);
// Removes the first Item from Text; false when Text stays as it was.
bool CheckCombo_RemoveItem(QString& Text, const QString& Item);

class TCheckedComboBox : public QFrame {
  Q_OBJECT
 public:
  explicit TCheckedComboBox(QWidget* parent = nullptr);
  ~TCheckedComboBox() override;

  TColor BackColor() const { return FBackColor; }
  void SetBackColor(TColor value);
  const QStringList& Items() const { return FItems; }
  // Reloads the check list: every mark cleared and the text emptied.
  void SetItems(const QStringList& items);
  QString CapSelectAll = QStringLiteral("&Select All");
  QString CapDeSelectAll = QStringLiteral("&DeSelect All");
  TColor NotKavroColor() const { return FNotKavroColor; }
  void SetNotKavroColor(TColor value);
  bool Sorted() const { return FSorted; }
  void SetSorted(bool value);
  TCHBQuoteStyle QuoteStyle = qsNone;
  int32_t Columns() const { return FColumns; }
  void SetColumns(int32_t value);
  int32_t DropDownLines() const { return FDropDownLines; }
  // Taken only within 1..1000.
  void SetDropDownLines(int32_t value);

  std::function<void(QObject* Sender)> OnChange;
  std::function<void(QObject* Sender)> OnEnter;
  std::function<void(QObject* Sender)> OnExit;
  // The edit's mouse moves are passed on here (the main window shows the text as a hint).
  std::function<void(QObject* Sender, int32_t X, int32_t Y)> OnMouseMove;

  void SetChecked(int32_t Index, bool Checked);
  bool IsChecked(int32_t Index) const;
  int32_t CheckedCount() const { return FCheckedCount; }
  void UncheckAll();
  void CheckAll();
  QString Text() const;
  QString GetCheckedText() const;
  void Clear();
  int32_t GetItemHeight() const;

  // Opens the drop-down, or closes it when it is open.
  void ShowDropDown();
  void CloseDropDown();
  bool DroppedDown() const;
  QWidget* DropDown() const { return FDropDown; }
  TCheckListBox* ListBox() const { return FList; }
  QMenu* ListMenu() const { return FMenu; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ListClickCheck();
  void ArrangeChildren();
  void ReloadList();
  void SetText(const QString& text);

  QLineEdit* FEdit = nullptr;
  QLabel* FButton = nullptr;
  QWidget* FDropDown = nullptr;
  TCheckListBox* FList = nullptr;
  QMenu* FMenu = nullptr;
  QStringList FItems;
  int32_t FCheckedCount = 0;
  TColor FBackColor = clWhite;
  TColor FNotKavroColor = clWhite;
  bool FSorted = false;
  int32_t FColumns = 0;
  int32_t FDropDownLines = 1;
  bool FArranging = false;
};
