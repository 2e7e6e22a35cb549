/*
 * Shows a small dialog with a scale and a rotation and applies both to the current object in
 * G_ObjectContainer. Turning the rotation spin box redraws a thumbnail through UpdatePreview,
 * working on a bitmap fetched for that one drawing. OK fetches the object again at full size, runs
 * it through Redefine and hands the result back to the container, so the preview never alters what
 * is stored.
 */
#include "dialogs/FormObjectRedefine.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>

#include <algorithm>
#include <memory>

#include "KG_Comps/ScreenAdjust.h"
#include "KG_Lib/BitmapEditor.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "document/Kavro_Editor_LayerGroups.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Numeric.h"

namespace {
constexpr int32_t PreviewSize = 180;
}  // namespace

TFormObjectRedefine::TFormObjectRedefine(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("FormObjectRedefine"));
  setWindowTitle(QStringLiteral("Redefine object"));
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  auto* g = new QGridLayout(this);
  UpDown1 = new QSpinBox(this);
  UpDown1->setObjectName(QStringLiteral("UpDown1"));
  UpDown1->setRange(0, 300);
  UpDown1->setValue(100);
  UpDown1->setSuffix(QStringLiteral(" %"));
  UpDown2 = new QSpinBox(this);
  UpDown2->setObjectName(QStringLiteral("UpDown2"));
  UpDown2->setRange(-180, 180);
  UpDown2->setValue(0);
  UpDown2->setSuffix(QStringLiteral(" degrees"));
  ImageEnView1 = new QLabel(this);
  ImageEnView1->setObjectName(QStringLiteral("ImageEnView1"));
  ImageEnView1->setFixedSize(PreviewSize, PreviewSize);
  ImageEnView1->setAlignment(Qt::AlignCenter);
  ImageEnView1->setFrameShape(QFrame::StyledPanel);
  OKBtn = new QPushButton(QStringLiteral("OK"), this);
  OKBtn->setObjectName(QStringLiteral("OKBtn"));
  OKBtn->setDefault(true);
  g->addWidget(new QLabel(QStringLiteral("Scale by :"), this), 0, 0);
  g->addWidget(UpDown1, 0, 1);
  g->addWidget(new QLabel(QStringLiteral("Rotate of :"), this), 1, 0);
  g->addWidget(UpDown2, 1, 1);
  g->addWidget(ImageEnView1, 0, 2, 3, 1);
  g->addWidget(OKBtn, 3, 2, Qt::AlignRight);
  // White, with the fourth byte 255: turned-in corners are see-through.
  RotationBackground = int32_t(0xFFFFFFFFu);
  // Just the rotation redraws the preview: UpdatePreview fits the picture to a fixed size and does
  // not read the scale.
  connect(UpDown2, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  ScreenAdjust_AdaptForm(this, 800, 600, false, true);
  UpdatePreview();
}

void TFormObjectRedefine::Redefine(TBitmap& Picture, int32_t Scale, int32_t Degrees, int32_t Fill) {
  if (Scale != 100) {
    // The object picture is either 32-bit or the double-width form; either way a side's size.
    const bool halves = Picture.PixelFormat() != pf32bit;
    const int32_t w = halves ? Picture.Width() / 2 : Picture.Width();
    // Widths are counted per half: a 200 x 50 double-width picture at 50 % has w = 100 and is
    // asked for 50 x 25. The lower limit of 1 matters because the spin box allows 0 %.
    ImgProc_ResizeInHalves(Picture, std::max<int32_t>(1, int32_t(Round(w * Scale / 100.0))),
                           std::max<int32_t>(1, int32_t(Round(Picture.Height() * Scale / 100.0))), 3);
  }
  // The turn comes after the resize, so the centre is taken from the new size.
  if (Degrees != 0)
    Tbitmapeditor().RotateDegrees(&Picture, true, -Degrees, TPoint{Picture.Width() / 2, Picture.Height() / 2}, Fill);
}

void TFormObjectRedefine::UpdatePreview() {
  if (!G_ObjectContainer || G_ObjectContainer->IsEmpty(-1)) {
    ImageEnView1->clear();
    return;
  }
  TKavroObject obj;
  if (!G_ObjectContainer->GetObject(-1, false, obj) || !obj.Bitmap) return;
  // The fetched bitmap is owned here from now on and freed on leaving the method.
  std::unique_ptr<TBitmap> picture(obj.Bitmap);
  Editor_MakeThumbnail(*picture, PreviewSize, PreviewSize, true, false, true, clWhite, 1);
  if (UpDown2->value() != 0)
    Tbitmapeditor().RotateDegrees(picture.get(), true, -UpDown2->value(),
                                  TPoint{picture->Width() / 2, picture->Height() / 2}, RotationBackground);
  ImageEnView1->setPixmap(QPixmap::fromImage(BitmapToQImage(*picture)));
}

void TFormObjectRedefine::OKBtnClick() {
  const int32_t s = UpDown1->value(), r = UpDown2->value();
  // With 100 % and 0 degrees the object is not fetched or stored again; the dialog merely closes.
  if ((s != 100 || r != 0) && G_ObjectContainer && !G_ObjectContainer->IsEmpty(-1)) {
    TKavroObject obj;
    if (G_ObjectContainer->GetObject(-1, false, obj) && obj.Bitmap) {
      std::unique_ptr<TBitmap> picture(obj.Bitmap);
      Redefine(*picture, s, r, RotationBackground);
      // The container is passed a plain pointer; the unique_ptr still deletes the bitmap at the
      // end of this block.
      G_ObjectContainer->SetObjectBitmap(-1, picture.get());
    }
  }
  close();
}
