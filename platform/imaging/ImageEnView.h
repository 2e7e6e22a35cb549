#pragma once
// The imaging pack's picture view: a stack of layers (layer 0 at the bottom) shown fitted into
// the widget over a background colour, with an IO object that reads files into it.
#include <QtWidgets/QWidget>
#include <memory>
#include <vector>

#include "platform/imaging/IEBitmap.h"

class TImageEnIO;

class TImageEnView : public QWidget {
 public:
  explicit TImageEnView(QWidget* Parent = nullptr);
  ~TImageEnView() override;

  std::vector<TIELayer> Layers;
  QColor Background = Qt::gray;

  int32_t LayersCount() const { return int32_t(Layers.size()); }
  // Reads into the view: every layer of a layered file when its parameters ask for layers
  // (PSD_LoadLayers), otherwise the picture as the only layer.
  TImageEnIO& IO();
  // Replaces the layers by one picture.
  void SetPicture(const TIEBitmap& Picture);
  void Clear();

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  std::unique_ptr<TImageEnIO> FIO;
};
