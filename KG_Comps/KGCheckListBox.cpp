/*
 * Switches both scroll bars off at construction; all else is inherited.
 */
#include "KG_Comps/KGCheckListBox.h"

TKGCheckListBox::TKGCheckListBox(QWidget* parent) : TCheckListBox(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}
