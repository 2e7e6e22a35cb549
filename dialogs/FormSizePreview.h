#pragma once
// The small borderless popup that shows the brush circle or the scaled texture at the canvas zoom
// while a size slider is dragged, and closes by itself shortly after the dragging stops.
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <cstdint>

class QTimer;
class TBitmap;

// The picture view of the popup: the picture over a chessboard, fitted into the view.
class TSizePreviewView : public QWidget {
  Q_OBJECT
 public:
  using QWidget::QWidget;
  QImage Picture;

 protected:
  void paintEvent(QPaintEvent* Event) override;
};

class TFormSizePreview : public QWidget {
  Q_OBJECT
 public:
  explicit TFormSizePreview(QWidget* Parent = nullptr);
  ~TFormSizePreview() override;

  // Shows a copy of Bitmap, Size x Size, at (X, Y): mode 0 the top-left corner, mode 1 the
  // bottom-right corner, any other mode keeps the position. The popup closes Interval ms after
  // a tick that finds its width unchanged.
  void ShowPicture(const TBitmap& Bitmap, int32_t X, int32_t Y, int32_t Size, int32_t Mode, bool TimerOn,
                   int32_t Interval);
  void Timer1Timer();

  QWidget* Panel1 = nullptr;
  TSizePreviewView* ImageEnView1 = nullptr;
  QTimer* Timer1 = nullptr;
  int32_t LastWidth = 0;

 protected:
  virtual void DoCreate() {}
  virtual void DoDestroy() {}
  virtual void BeforeShowPicture() {}
  virtual void AfterShowPicture() {}
  void closeEvent(QCloseEvent* Event) override;
  // Subclasses call DoCreate at the end of their own construction (a virtual call from the base
  // constructor would not reach them).
  void FormCreate();
};

class TFormSizePreview_Brush : public TFormSizePreview {
  Q_OBJECT
 public:
  explicit TFormSizePreview_Brush(QWidget* Parent = nullptr);
  ~TFormSizePreview_Brush() override;

 protected:
  void DoDestroy() override;
};

class TFormSizePreview_Texture : public TFormSizePreview {
  Q_OBJECT
 public:
  explicit TFormSizePreview_Texture(QWidget* Parent = nullptr);
  ~TFormSizePreview_Texture() override;

 protected:
  void DoDestroy() override;
};

// The live popups; null while none is shown.
extern TFormSizePreview_Brush* FormSizePreview_Brush;
extern TFormSizePreview_Texture* FormSizePreview_Texture;
