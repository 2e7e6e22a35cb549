/*
 * Keeps a colour gradient in step with a 256-entry lookup table and an on-screen preview, and
 * paints it on bitmaps. The object listens to itself: a setter stores its value and notifies, and
 * GradientChanged then aligns locked keys, refills Table and repaints the preview. Dragging the
 * preview's line arrives by the same route through PreviewPointsChanged. Code that edits keys in
 * bulk takes this listener out first and puts it back afterwards, so its own edits do not restart
 * the rebuild. End points are held in preview coordinates: DrawOnBitmap scales them into its
 * target, DrawPreview uses them unchanged.
 */
#include "KG_Lib/Kavro_Editor_GradientsTypes.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <algorithm>

#include "KG_Lib/Mypix.h"
#include "platform/imaging/ImageEnVect.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/FileRoad.h"
#include "platform/vcl/Numeric.h"

namespace {
const TColor BlackWhite[2] = {clBlack, clWhite};
constexpr int32_t BlendModeCount = 32;
}  // namespace

TKavroGradient::TKavroGradient() : TKavroGradient(BlackWhite, 1) {}

TKavroGradient::TKavroGradient(const TColor* colors, int32_t high) : TPegtopCustomColorGradient(colors, high) {
  AddListener(&TKavroGradient::GradientChanged, this);
  // The painting modes read the table before anything has changed the gradient.
  GradientChanged(this);
}

TKavroGradient::~TKavroGradient() {
  // The view's callback holds a raw this, so it must be cleared before the gradient goes. A view
  // destroyed earlier has already turned FPreview null.
  if (TImageEnVect* view = Preview()) view->OnVectorialChanged = nullptr;
}

// The downcast holds because AttachPreview, which takes a TImageEnVect, is the one place that sets
// FPreview.
TImageEnVect* TKavroGradient::Preview() const { return static_cast<TImageEnVect*>(FPreview.data()); }

void TKavroGradient::SetStyle(Byte value) {
  FStyle = value;
  NotifyListeners();
}

void TKavroGradient::SetBlendMode(int32_t value) {
  FBlendMode = value;
  NotifyListeners();
}

void TKavroGradient::SetLocked(bool value) {
  // Stored before the notification, because GradientChanged reads FLocked: locking aligns the keys
  // at once. LockMode is a plain field, so a change to it waits for the next notification.
  FLocked = value;
  NotifyListeners();
}

void TKavroGradient::SetStartPoint(TPoint value) {
  FStartPoint = value;
  NotifyListeners();
}

void TKavroGradient::SetEndPoint(TPoint value) {
  FEndPoint = value;
  NotifyListeners();
}

void TKavroGradient::GradientChanged(TPegtopCustomColorGradient*) {
  if (FLocked) {
    // Out of the listeners while the keys are brought in step; back in (last) afterwards.
    RemoveListener(&TKavroGradient::GradientChanged, this);
    BeginUpdate();
    try {
      auto& colours = Color().Keys();
      auto& opacities = Opacity().Keys();
      if (opacities.Count() != colours.Count()) {
        // The following list is rebuilt to the leader's key count, keeping its own values by index
        // and padding the rest. With 3 opacity keys and 2 colours, the colours become c0, c1,
        // black; in mode 1 missing opacities become 255. The even spacing is temporary, as the
        // leader's positions are copied over below.
        if (LockMode == 2) {
          std::vector<TColor> c(static_cast<size_t>(opacities.Count()), clBlack);
          for (int32_t i = 0; i < opacities.Count() && i < colours.Count(); ++i) c[size_t(i)] = colours.Keys(i)->Color();
          colours.SetEvenColors(c.data(), opacities.Count() - 1);
        } else if (LockMode == 1) {
          std::vector<int32_t> o(static_cast<size_t>(colours.Count()), 255);
          for (int32_t i = 0; i < colours.Count() && i < opacities.Count(); ++i) o[size_t(i)] = opacities.Keys(i)->Opacity();
          opacities.SetEvenOpacities(o.data(), colours.Count() - 1);
        }
      }
      const int32_t n = std::min(colours.Count(), opacities.Count());
      if (LockMode == 2)
        for (int32_t i = 0; i < n; ++i) colours.Keys(i)->SetPosition(opacities.Keys(i)->Position());
      else if (LockMode == 1)
        for (int32_t i = 0; i < n; ++i) opacities.Keys(i)->SetPosition(colours.Keys(i)->Position());
    } catch (...) {
      // Closes the update and restores the listener before rethrowing; otherwise later changes
      // would no longer reach Table or the preview.
      EndUpdate();
      AddListener(&TKavroGradient::GradientChanged, this);
      throw;
    }
    EndUpdate();
    AddListener(&TKavroGradient::GradientChanged, this);
  }

  // Colours: the opaque "Linear" shape across 256 pixels, entry i = table entry min(255, rnd(256 i / 255)).
  TBitmap strip(256, 3, pf24bit);
  Draw(strip.Canvas(), Rect(0, 0, 256, 3), Point(0, 0), Point(255, 0), 0, false, 0, 1);
  // The colours run along x only, so one row is enough. A pf24bit row stores blue, green, red,
  // hence the offsets 0, 1 and 2.
  const uint8_t* row = strip.ScanLine(0);
  for (size_t i = 0; i < 256; ++i) {
    Table[i].Blue = row[3 * i];
    Table[i].Green = row[3 * i + 1];
    Table[i].Red = row[3 * i + 2];
  }
  TPegtopOpacityArray opacities(256);
  Opacity().GetOpacities(opacities, 0, 1, 255);
  for (size_t i = 0; i < 256; ++i) Table[i].Opacity = opacities[i];
  RedrawPreview();
}

void TKavroGradient::AttachPreview(TImageEnVect* view) {
  // Releases the previous view, which would otherwise keep calling this gradient. Attaching the
  // same view again skips this, and passing null just detaches and leaves the end points as they
  // were.
  if (TImageEnVect* old = Preview(); old && old != view) old->OnVectorialChanged = nullptr;
  FPreview = view;
  if (!view) return;
  view->OnVectorialChanged = [this] { PreviewPointsChanged(); };
  view->MouseInteractVt = miObjectSelect;
  const int32_t g = view->GripSize;
  // Insets both ends by the grip size so the handles stay inside the view: a 100 x 60 view with
  // grips of 5 gives (5, 5) and (94, 54).
  FStartPoint = Point(g, g);
  FEndPoint = Point(view->Width() - g - 1, view->Height() - g - 1);
  if (view->ObjectsCount() == 0) view->AddNewObject(iekLINE, FStartPoint, FEndPoint, 255);
  RedrawPreview();
}

void TKavroGradient::PreviewPointsChanged() {
  // Object 0 is taken to be the gradient line, with point 0 its start and point 1 its end.
  if (TImageEnVect* view = Preview(); view && view->ObjectsCount() > 0) {
    FStartPoint = view->ObjPoint(0, 0);
    FEndPoint = view->ObjPoint(0, 1);
  }
  NotifyListeners();
}

TPoint TKavroGradient::Scaled(TPoint p, const TRect& r) const {
  const TImageEnVect* view = Preview();
  if (!view) return Point(0, 0);
  // A view without size cannot scale: its points stay at R's corner.
  auto axis = [](int32_t v, int32_t size, int32_t lo, int32_t hi) -> int32_t {
    if (size <= 0) return lo;
    // Dividing as long double keeps the fraction: x = 50 in a view 100 wide, mapped to 10..210,
    // gives 0.5 * 200 + 10 = 110.
    return int32_t(Round((long double)v / size * (hi - lo) + lo));
  };
  return Point(axis(p.X, view->Width(), r.Left, r.Right), axis(p.Y, view->Height(), r.Top, r.Bottom));
}

TPoint TKavroGradient::ScaledStartPoint(const TRect& r) const { return Scaled(FStartPoint, r); }
TPoint TKavroGradient::ScaledEndPoint(const TRect& r) const { return Scaled(FEndPoint, r); }

void TKavroGradient::DrawOnBitmap(TBitmap& bitmap, const TRect& rect, const TRect& refRect,
                                  TPegtopColorGradientOptions options, int32_t repetitions) {
  DrawBlended(FBlendMode, bitmap.Canvas(), rect, ScaledStartPoint(refRect), ScaledEndPoint(refRect), FStyle, Dither,
              options, repetitions);
}

void TKavroGradient::DrawWith(TBitmap& bitmap, bool useBlendMode, int32_t style, TPoint start, TPoint end) {
  const TRect all = Rect(0, 0, bitmap.Width(), bitmap.Height());
  // Without transparency the blend mode is ignored too, even when useBlendMode is true.
  if (!ShowTransparency) {
    Draw(bitmap.Canvas(), all, start, end, style, false, 0, 1);
    return;
  }
  // The checkerboard has to be there first, since the blended draw mixes with the pixels already
  // in the bitmap.
  DrawChecker(bitmap, all, all, -1, 0, 0);
  DrawBlended(useBlendMode ? FBlendMode : 0, bitmap.Canvas(), all, start, end, style, false, 0, 1);
}

// The end points are not scaled here, so the bitmap should have the view's size, as the one from
// RedrawPreview does.
void TKavroGradient::DrawPreview(TBitmap& bitmap, bool useBlendMode) {
  DrawWith(bitmap, useBlendMode, FStyle, FStartPoint, FEndPoint);
}

void TKavroGradient::DrawSample(TBitmap& bitmap, bool useBlendMode) {
  DrawWith(bitmap, useBlendMode, 0, Point(0, 0), Point(bitmap.Width() - 1, 0));
}

void TKavroGradient::RedrawPreview() {
  TImageEnVect* view = Preview();
  if (!view || view->Width() <= 0 || view->Height() <= 0) return;
  TBitmap bitmap(view->Width(), view->Height(), pf24bit);
  DrawPreview(bitmap, true);
  view->SetPicture(bitmap);
}

void TKavroGradient::DrawChecker(TBitmap& bitmap, const TRect& rect, const TRect& clip, int32_t cellSize,
                                 int32_t offsetX, int32_t offsetY) {
  // The effects' checkerboard; its tables are not needed for drawing.
  Tmypix(false).DrawCheckerboard(bitmap, rect, clip, cellSize < 1 ? -1 : cellSize, offsetX, offsetY);
}

void TKavroGradient::LoadFromFile(const QString& fileName) {
  if (!FileRoad_Exists(fileName)) return;
  if (!LoadFromTextFile(fileName)) TPegtopCustomColorGradient::LoadFromFile(fileName, 0);
}

// The layout has one integer per line: key count, blend mode, then red, green, blue, distance and
// transparency for each key. The first line may hold at most 3 bytes, which limits the count to
// 999 and turns away files with a longer first line before anything is changed.
bool TKavroGradient::LoadFromTextFile(const QString& fileName) {
  QFile file(fileName);
  auto readLine = [&file](QByteArray& line) {
    if (file.atEnd()) return false;
    line = file.readLine();
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    return true;
  };
  auto readInt = [&](int32_t& value) {
    QByteArray line;
    if (!readLine(line)) return false;
    bool ok = false;
    value = line.trimmed().toInt(&ok);
    return ok;
  };

  QByteArray first;
  int32_t keyCount = 0, blendMode = 0;
  bool ok = file.open(QIODevice::ReadOnly) && readLine(first) && first.size() <= 3;
  if (ok) {
    keyCount = first.trimmed().toInt(&ok);
    // Blend-mode lists have 32 entries: another index is a damaged file.
    ok = ok && readInt(blendMode) && blendMode >= 0 && blendMode < BlendModeCount;
  }
  if (!ok) {
    GradientChanged(this);
    return false;
  }
  FBlendMode = blendMode;

  Color().BeginUpdate();
  Opacity().BeginUpdate();
  // Keys are collected in these temporary lists, so a file that breaks off midway leaves the
  // gradient's own keys alone.
  TPegtopGradientColorKeyList colours(nullptr);
  TPegtopGradientOpacityKeyList opacities(nullptr);
  RemoveListener(&TKavroGradient::GradientChanged, this);
  int64_t total = 0, offset = 0;
  bool started = false;
  for (int32_t i = 0; i < keyCount && ok; ++i) {
    int32_t r, g, b, distance, transparency;
    ok = readInt(r) && readInt(g) && readInt(b) && readInt(distance) && readInt(transparency);
    if (!ok) break;
    TPegtopColorKey* c = colours.Add();
    c->SetColor(RGB(Byte(std::clamp(r, 0, 255)), Byte(std::clamp(g, 0, 255)), Byte(std::clamp(b, 0, 255))));
    // Distances add up in tenths, and the first nonzero total becomes the origin. Distances 5, 50,
    // 45 give totals 50, 550, 1000 and positions 0, 500, 950. The 64-bit sum and the clamp keep
    // huge distances from overflowing.
    total = std::clamp<int64_t>(total + 10 * int64_t(distance), -1000000, 1000000);
    if (!started && total != 0) {
      started = true;
      offset = total;
    }
    const int32_t position = int32_t(total - offset);
    c->SetPosition(position);
    TPegtopOpacityKey* o = opacities.Add();
    o->SetPosition(position);
    // Turns percent transparency into opacity 0..255: 50 gives 128, 100 gives 0, and 0 gives 256,
    // which the clamp brings to 255.
    o->SetOpacity(int32_t(std::clamp<int64_t>(Round((100 - (long double)transparency) * 2.56L), 0, 255)));
  }
  if (ok) {
    Color().Keys().AssignKeys(colours);
    Opacity().Keys().AssignKeys(opacities);
  }
  Opacity().EndUpdate();
  Color().EndUpdate();
  // Restored after both EndUpdate calls, so the direct call below does one rebuild for the whole
  // load, whether it succeeded or not.
  AddListener(&TKavroGradient::GradientChanged, this);
  file.close();
  GradientChanged(this);
  return ok;
}
