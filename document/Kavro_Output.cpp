/*
 * Keeps the current project's layers in two lists and finds the layer under a canvas point. The
 * constructor puts the background or the placeholder at entry 0, so real layers start at 1, and an
 * edit changes its list before it notifies, so a handler sees the finished list. Texts and images
 * are stored apart; LayerAt brings them into one order with the texts on top.
 */
#include "document/Kavro_Output.h"

#include "KG_Lib/BEScanlines.h"
#include "document/Kavro_Editor_ImageProcessing.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/Streams.h"
#include "platform/vcl/SysUtils.h"

std::unique_ptr<TKavro_Output> G_Output;
// The display holds a plain pointer to the stack, so it must not use that pointer once G_Output is
// freed or replaced.
std::unique_ptr<TKavro_Display> G_Display;
std::unique_ptr<TBitmap> G_WorkBitmap;

// ---- Image layer ----

TKavro_Output_Img_Layer::TKavro_Output_Img_Layer(TBitmap* ABitmap)
    : Scanlines(std::make_unique<TbeScanlines>()),
      Bitmap(ABitmap),
      Picture(std::make_unique<TBitmap>()),
      ThumbStream(std::make_unique<TMemoryStream>()) {}

TKavro_Output_Img_Layer::~TKavro_Output_Img_Layer() = default;

int32_t TKavro_Output_Img_Layer::GetWidth() const { return Bitmap ? Bitmap->Width() : StoredWidth; }

int32_t TKavro_Output_Img_Layer::GetHeight() const { return Bitmap ? Bitmap->Height() : StoredHeight; }

void TKavro_Output_Img_Layer::CopyProperties(const TKavro_Output_Img_Layer& Source) {
  X = Source.X;
  Y = Source.Y;
  // The getters resolve the size first, so a copy of the background layer keeps its bitmap's size
  // although the copy gets no bitmap.
  StoredWidth = Source.GetWidth();
  StoredHeight = Source.GetHeight();
  Transparency = Source.Transparency;
  BlendMode = Source.BlendMode;
  Visible = Source.Visible;
  AlphaEditable = Source.AlphaEditable;
  Name = Source.Name;
  KeepProportions = Source.KeepProportions;
}

void TKavro_Output_Img_Layer::Assign(const TKavro_Output_Img_Layer& Source) {
  // Without this test, clearing ThumbStream below would wipe the source's own thumbnail before it
  // is copied.
  if (&Source == this) return;
  CopyProperties(Source);
  PendingCopy = Source.PendingCopy;
  Saving = Source.Saving;
  InMemory = Source.InMemory;
  // The flags describe results made from the picture held until now, which the next lines replace.
  Composited = false;
  Rendered = false;
  Picture->Assign(*Source.Picture);
  ThumbStream->Clear();
  Source.ThumbStream->SetPosition(0);
  ThumbStream->CopyFrom(*Source.ThumbStream, 0);
}

// ---- Layer stack ----

TKavro_Output::TKavro_Output()
    : WorkLayer(std::make_unique<TKavro_Output_Img_Layer>()),
      Background(std::make_unique<TBitmap>()),
      Composition(std::make_unique<TBitmap>()),
      View(std::make_unique<TBitmap>()),
      BelowCache(std::make_unique<TBitmap>()) {
  Background->SetPixelFormat(pf24bit);
  View->SetPixelFormat(pf24bit);
  Composition->SetPixelFormat(pf24bit);
  // Layer 0 borrows this pointer, so Background must stay the same object while the layer exists;
  // new content has to go into it.
  ImgLayers.push_back(std::make_unique<TKavro_Output_Img_Layer>(Background.get()));
  TxtLayers.push_back(std::make_unique<TKavro_Output_Txt_Layer>());
}

TKavro_Output::~TKavro_Output() = default;

void TKavro_Output::ImgChanged() {
  // Calling an empty std::function throws, so a stack without a handler skips the call.
  if (OnImgLayersChanged) OnImgLayersChanged(this);
}

void TKavro_Output::TxtChanged() {
  if (OnTxtLayersChanged) OnTxtLayersChanged(this);
}

int32_t TKavro_Output::AddImgLayer() {
  ImgLayers.push_back(std::make_unique<TKavro_Output_Img_Layer>());
  ImgChanged();
  return int32_t(ImgLayers.size()) - 1;
}

int32_t TKavro_Output::InsertImgLayer(int32_t Position) {
  // The lower limit of 1 keeps the background at index 0. With two layers above it the list size
  // is 3: position 0 becomes 1, position 3 appends and position 4 gives -1.
  const int32_t at = std::max(1, Position);
  int32_t result = -1;
  if (at <= int32_t(ImgLayers.size())) {
    ImgLayers.insert(ImgLayers.begin() + at, std::make_unique<TKavro_Output_Img_Layer>());
    result = at;
  }
  ImgChanged();
  return result;
}

int32_t TKavro_Output::AppendImgLayer(std::unique_ptr<TKavro_Output_Img_Layer> Layer) {
  ImgLayers.push_back(std::move(Layer));
  ImgChanged();
  return int32_t(ImgLayers.size()) - 1;
}

int32_t TKavro_Output::AddTxtLayer() {
  TxtLayers.push_back(std::make_unique<TKavro_Output_Txt_Layer>());
  TxtChanged();
  return int32_t(TxtLayers.size()) - 1;
}

namespace {

template <class List>
void CheckListIndex(const List& list, int32_t index) {
  if (index < 0 || index >= int32_t(list.size()))
    throw EListError(QStringLiteral("List index out of bounds (%1)").arg(index));
}

// The target is the item's final index, counted after its removal. Moving 1 to 3 in [B, a, b, c]
// first leaves [B, b, c] and then inserts at the end, giving [B, b, c, a]. Both indexes are
// checked before the list is touched, so a bad one throws with the order intact.
template <class List>
void MoveItem(List& list, int32_t from, int32_t to) {
  CheckListIndex(list, from);
  CheckListIndex(list, to);
  auto item = std::move(list[from]);
  list.erase(list.begin() + from);
  list.insert(list.begin() + to, std::move(item));
}

}  // namespace

void TKavro_Output::DeleteImgLayer(int32_t Index) {
  CheckListIndex(ImgLayers, Index);
  ImgLayers.erase(ImgLayers.begin() + Index);
  ImgChanged();
}

void TKavro_Output::DeleteTxtLayer(int32_t Index) {
  CheckListIndex(TxtLayers, Index);
  TxtLayers.erase(TxtLayers.begin() + Index);
  TxtChanged();
}

void TKavro_Output::MoveImgLayer(int32_t From, int32_t To) {
  MoveItem(ImgLayers, From, To);
  ImgChanged();
}

void TKavro_Output::MoveTxtLayer(int32_t From, int32_t To) {
  MoveItem(TxtLayers, From, To);
  TxtChanged();
}

TKavro_Output_Img_Layer* TKavro_Output::ImgLayer(int32_t Index) const {
  KG_ASSERT(Index >= 0 && Index < int32_t(ImgLayers.size()), "Assertion failure");
  return ImgLayers[Index].get();
}

TKavro_Output_Txt_Layer* TKavro_Output::TxtLayer(int32_t Index) const {
  KG_ASSERT(Index >= 0 && Index < int32_t(TxtLayers.size()), "Assertion failure");
  return TxtLayers[Index].get();
}

// The brush colour is set before SetSize, because the new area takes it and no separate fill
// follows. The finished bitmap replaces the old object, so pointers to the former View become
// invalid.
void TKavro_Output::ResetViewBitmap(int32_t Width, int32_t Height, TColor Color) {
  auto view = std::make_unique<TBitmap>();
  view->SetPixelFormat(pf24bit);
  view->Canvas().CopyMode = cmSrcCopy;
  view->Canvas().Brush.Style = bsSolid;
  view->Canvas().Brush.Color = Color;
  view->SetSize(Width, Height);
  View = std::move(view);
}

// Scores the layers under the point by their height in the stack and by how solid they are there.
// Height does not decide alone: among ten layers an opaque ninth scores 0.9 * 4 = 3.6 and beats a
// tenth of weight 0.01, which scores 3.01.
void TKavro_Output::LayerAt(TPoint Point, int32_t& Index, int32_t& Kind) const {
  Index = 0;
  Kind = 2;
  const int32_t imgCount = ImgLayerCount(), txtCount = TxtLayerCount();
  const int32_t n = imgCount + txtCount;
  if (n <= 0) return;
  // Deeper layers score higher; a weight of exactly 0 scores 0 and so is never hit.
  auto score = [n](int32_t depth, double weight) { return weight == 0 ? 0.0 : double(depth) / n * (weight + 3); };

  int32_t bestTxt = 0;
  double bestTxtScore = 0;
  // Texts rank above the images, hence the depth t + imgCount: the first text over two images has
  // depth 3. The loop stops at 1 to leave out the placeholder.
  for (int32_t t = txtCount; t >= 1; --t) {
    const TKavro_Output_Txt_Layer& l = *TxtLayers[t];
    if (Point.X < l.X || Point.X >= l.X + l.Width || Point.Y < l.Y || Point.Y >= l.Y + l.Height) continue;
    const double s = score(t + imgCount, (100 - l.Transparency) / 100.0);
    if (s > bestTxtScore) {
      bestTxtScore = s;
      bestTxt = t;
    }
  }

  int32_t bestImg = 0;
  double bestImgScore = 0;
  for (int32_t i = imgCount; i >= 1; --i) {
    const TKavro_Output_Img_Layer& l = *ImgLayers[i];
    const TBitmap& pic = *l.Picture;
    if (pic.Empty()) continue;
    const int32_t px = Point.X - l.X, py = Point.Y - l.Y;
    if (px < 0 || py < 0 || px >= pic.Width() || py >= pic.Height()) continue;
    // A picture without a fourth byte counts as opaque at each of its pixels.
    const int32_t alpha = pic.PixelFormat() == pf32bit ? pic.ScanLine(py)[px * 4 + 3] : ALPHA_OPAQUE;
    // Layer and pixel transparency multiply: a layer at 50 per cent with an alpha byte of 51
    // weighs 0.5 * 0.8 = 0.4.
    const double weight = (100 - l.Transparency) / 100.0 * (255 - alpha) / 255.0;
    const double s = score(i, weight);
    if (s > bestImgScore) {
      bestImgScore = s;
      bestImg = i;
    }
  }

  // On equal scores the image layer wins over the text.
  if (bestImg > 0 && (bestTxt == 0 || bestImgScore >= bestTxtScore)) {
    Index = bestImg;
    Kind = 0;
  } else if (bestTxt > 0) {
    Index = bestTxt;
    Kind = 1;
  }
}

// ---- Display ----

TKavro_Display::TKavro_Display(TKavro_Output* AOutput) : Output(AOutput), Bitmap(std::make_unique<TBitmap>()) {
  Bitmap->SetPixelFormat(pf24bit);
}

TKavro_Display::~TKavro_Display() = default;
