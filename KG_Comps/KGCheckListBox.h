#pragma once
// A check list box without scroll bars.
#include "platform/vcl/CheckListBox.h"

class TKGCheckListBox : public TCheckListBox {
  Q_OBJECT
 public:
  explicit TKGCheckListBox(QWidget* parent = nullptr);
};
