/*
 * Paints a speed button in layers: frame, fill, then the picture. The setters store a value and
 * request a repaint, while paintEvent first brings the inherited FState in line with the enabled
 * flag and then chooses everything from that state.
 */
#include "KG_Comps/KG_SpeedButton.h"

#include <QtGui/QPainter>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>

#include "platform/vcl/ImageList.h"
#include "platform/vcl/SystemColors.h"

TKG_SpeedButton::TKG_SpeedButton(QWidget* parent)
    : TSpeedButton(parent), FColor_Fill_Down(clBtnFace), FColor_Fill(clBtnFace) {}

void TKG_SpeedButton::SetImageList(TImageList* value) {
  FImageList = value;
  update();
}

void TKG_SpeedButton::SetImageIdx(int32_t value) {
  FImageIdx = value;
  update();
}

void TKG_SpeedButton::SetColor_Fill_Down(TColor value) {
  FColor_Fill_Down = value;
  update();
}

void TKG_SpeedButton::SetColor_Fill(TColor value) {
  FColor_Fill = value;
  update();
}

void TKG_SpeedButton::paintEvent(QPaintEvent*) {
  // A button enabled again must leave bsDisabled here: one that is down in a group returns to
  // bsExclusive, any other to bsUp.
  if (!isEnabled()) FState = bsDisabled;
  else if (FState == bsDisabled) FState = Down() && GroupIndex() != 0 ? bsExclusive : bsUp;
  QPainter p(this);
  p.setFont(font());
  QRect r = rect();
  const bool pressed = FState == bsDown || FState == bsExclusive;
  // The frame appears just while the button is pressed or under the mouse.
  if (pressed || (MouseInControl() && FState != bsDisabled)) {
    QStyleOptionFrame opt;
    opt.initFrom(this);
    opt.rect = r;
    opt.lineWidth = 1;
    opt.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    if (!Transparent()) p.fillRect(r, TColorToQColor(clBtnFace));
    style()->drawPrimitive(QStyle::PE_Frame, &opt, &p, this);
  }
  // The fill stays one pixel inside, so it does not cover the frame.
  r.adjust(1, 1, -1, -1);
  if (pressed) p.fillRect(r, TColorToQColor(FColor_Fill_Down));
  else if (!Transparent()) p.fillRect(r, TColorToQColor(FColor_Fill));
  if (FImageList)
    FImageList->Draw(p, (width() - FImageList->Width) / 2, (height() - FImageList->Height) / 2, FImageIdx,
                     FState != bsDisabled);
}
