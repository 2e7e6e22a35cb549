#pragma once
// The class library's check list box: a list of texts, each with a check box.
#include <QtWidgets/QListWidget>
#include <cstdint>
#include <functional>

class TCheckListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TCheckListBox(QWidget* parent = nullptr);

  // Replaces the items; every check mark is cleared.
  void SetItems(const QStringList& items);
  QStringList Items() const;
  int32_t Count() const { return count(); }
  bool Checked(int32_t index) const;
  // Sets a mark from code; OnClickCheck does not fire.
  void SetChecked(int32_t index, bool value);
  int32_t ItemIndex() const { return currentRow(); }
  void SetItemIndex(int32_t index) { setCurrentRow(index); }

  // Fired after the user toggled a mark, with ItemIndex on the toggled item.
  std::function<void(QObject* Sender)> OnClickCheck;

 private:
  bool FSetting = false;
};
