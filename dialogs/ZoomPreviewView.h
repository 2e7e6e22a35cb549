#pragma once
// A picture view that zooms with the wheel and scrolls by dragging, drawing a chessboard behind
// transparent pixels; below 100 % it filters smoothly, from 100 % on it shows the pixels as they are.
#include <QtGui/QImage>
#include <QtWidgets/QAbstractScrollArea>
#include <functional>

class TIEBitmap;

// A display copy of a picture: colours with its alpha plane when it has one.
QImage IEBitmapToQImage(const TIEBitmap& Picture);

class TZoomPreviewView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TZoomPreviewView(QWidget* Parent = nullptr);

  const QImage& Picture() const { return FPicture; }
  void SetPicture(const QImage& Picture);
  void Clear() { SetPicture(QImage()); }

  // Zoom in per cent; a value that rounds to 100 becomes exactly 100.
  double Zoom() const { return FZoom; }
  void SetZoom(double Zoom);
  QPoint ScrollPosition() const;
  void SetScrollPosition(QPoint Position);
  // Whether the picture is drawn with smooth filtering at the current zoom.
  bool Smooth() const { return FZoom < 100; }

  // The user zoomed (wheel) or scrolled this view.
  std::function<void(TZoomPreviewView* Sender)> OnZoomChanged;
  std::function<void(TZoomPreviewView* Sender)> OnScrolled;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void scrollContentsBy(int Dx, int Dy) override;

 private:
  void UpdateScrollBars();
  QImage FPicture;
  double FZoom = 100;
  QPoint FDragFrom;
  bool FSettingScroll = false;
};
