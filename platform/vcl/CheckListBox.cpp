/*
 * Shows a list of texts with check boxes on top of QListWidget and reports toggles through a
 * callback, with the FSetting flag keeping changes made by its own methods silent.
 */
#include "platform/vcl/CheckListBox.h"

TCheckListBox::TCheckListBox(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
    if (FSetting) return;
    // Toggling a box need not move the current row, so this is done before the handler can read
    // ItemIndex.
    setCurrentItem(item);
    if (OnClickCheck) OnClickCheck(this);
  });
}

void TCheckListBox::SetItems(const QStringList& items) {
  FSetting = true;
  clear();
  for (const QString& s : items) {
    // The row belongs to the list from here on, so setting its flags and check state emits
    // itemChanged.
    auto* item = new QListWidgetItem(s, this);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Unchecked);
  }
  FSetting = false;
}

QStringList TCheckListBox::Items() const {
  QStringList out;
  for (int i = 0; i < count(); ++i) out << item(i)->text();
  return out;
}

bool TCheckListBox::Checked(int32_t index) const {
  const QListWidgetItem* it = item(index);
  return it && it->checkState() == Qt::Checked;
}

void TCheckListBox::SetChecked(int32_t index, bool value) {
  QListWidgetItem* it = item(index);
  if (!it) return;
  FSetting = true;
  it->setCheckState(value ? Qt::Checked : Qt::Unchecked);
  FSetting = false;
}
