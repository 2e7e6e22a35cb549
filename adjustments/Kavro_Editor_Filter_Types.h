#pragma once
// A filter parameter set: an object that holds the settings of one adjustment and applies them
// to a bitmap through a bitmap editor (its own, or one it was given and never frees).
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/vcl/InclusiveRect.h"

class TBitmap;
class Tbitmapeditor;

class TKavro_Filter {
 public:
  // With no editor the set makes its own.
  explicit TKavro_Filter(Tbitmapeditor* Editor = nullptr);
  virtual ~TKavro_Filter();
  TKavro_Filter(const TKavro_Filter&) = delete;
  TKavro_Filter& operator=(const TKavro_Filter&) = delete;

  // Copies the values of Source (the sets' own values; the editor and events stay).
  virtual void Assign(const TKavro_Filter& Source);
  virtual void Reset() {}
  // Calls OnChange when it is assigned.
  virtual void Changed();
  virtual void Apply(TBitmap* Bitmap, const TInclusiveRect& Rect, bool Flag, bool SizeFactor);
  virtual void AutoApply(TBitmap* Bitmap, const TInclusiveRect& Rect, bool Flag, bool SizeFactor);

  Tbitmapeditor& Editor() const { return *FEditor; }
  bool OwnsEditor() const { return FOwnedEditor != nullptr; }

  std::function<void(TKavro_Filter* Sender)> OnChange;
  std::function<void(TKavro_Filter* Sender, int32_t Percent)> OnProgress;
  std::function<void(TKavro_Filter* Sender, const QString& Text)> OnStatusText;

 protected:
  virtual void AssignTo(TKavro_Filter& Dest) const;

 private:
  std::unique_ptr<Tbitmapeditor> FOwnedEditor;
  Tbitmapeditor* FEditor = nullptr;
};
