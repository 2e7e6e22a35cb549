/*
 * Paints a raised panel with an optional caption and, over it, one picture of a borrowed image
 * list. The setters only store and ask for a repaint; the index is checked when painting.
 */
#include "KG_Comps/KG_ImageList_Panel.h"

#include <QtGui/QPainter>

#include "platform/vcl/ImageList.h"

TKG_ImageList_Panel::TKG_ImageList_Panel(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAutoFillBackground(true);
}

void TKG_ImageList_Panel::SetAttachedImageList(TImageList* value) {
  FAttachedImageList = value;
  SetImgIdx(0);
}

void TKG_ImageList_Panel::SetImgIdx(int32_t value) {
  FImgIdx = value;
  update();
}

void TKG_ImageList_Panel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter p(this);
  if (!Caption.isEmpty()) p.drawText(contentsRect(), Qt::AlignCenter, Caption);
  // An index outside the list is kept but leaves just the frame and caption.
  if (!FAttachedImageList || FImgIdx < 0 || FImgIdx >= FAttachedImageList->Count()) return;
  // Through an opaque copy of the picture's size, on white as a new bitmap starts.
  QPixmap copy(FAttachedImageList->Width, FAttachedImageList->Height);
  copy.fill(Qt::white);
  {
    // The block ends this painter before the pixmap is drawn from.
    QPainter c(&copy);
    FAttachedImageList->Draw(c, 0, 0, FImgIdx);
  }
  p.drawPixmap((width() - FAttachedImageList->Width) / 2, (height() - FAttachedImageList->Height) / 2, copy);
}
