#pragma once
// The Texture palette: a view and editor of the texture library. The user picks a category and a
// texture and sets how it is laid: scale, shift of the tile, blend mode, inversion and colour.
// Every control writes straight into the library, whose change notification brings the palette
// up to date; "Apply Texture" asks the host to fill with the texture.
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>

#include "dialogs/PaletteFrame.h"
#include "platform/vcl/Types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QToolButton;
class TFormQuickBrowse;
class TLSlider;

// The current tile fitted into the view, with the shift marker the user drags.
class TTextureView : public QWidget {
  Q_OBJECT
 public:
  explicit TTextureView(QWidget* Parent = nullptr);
  void SetPicture(const QImage& Picture);
  // The picture's size (the tile), and the marker in its pixels.
  QSize PictureSize() const { return FPicture.size(); }
  QPoint Marker() const { return FMarker; }
  void SetMarker(QPoint Marker);
  // A picture point on the view and back.
  QPoint ToView(QPoint P) const;
  QPoint ToPicture(QPoint P) const;
  // A drag of the marker moved it (OnVectorialChanged) or a release ended a press (OnMouseUp).
  std::function<void()> OnVectorialChanged;
  std::function<void()> OnMouseUp;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

 private:
  QRect PictureRect() const;
  QImage FPicture;
  QPoint FMarker;
  bool FDragging = false;
};

class TFormTexture : public TPaletteFrame {
  Q_OBJECT
 public:
  explicit TFormTexture(QWidget* Parent = nullptr);
  ~TFormTexture() override;

  void TexturesChanged(bool Categories, bool Category, bool Tile, bool Settings);
  void FillCategories();
  void ShowCategory();
  void ShowSettings();
  void ShowTextureName();
  void BrowseTextures();
  void ShowTextureSizePreview();

  void ComboBox1Click();
  void ComboBox_BlendModeClick();
  void CheckBox_TextureInvertedClick();
  void CheckBox_TextureColoredClick();
  void Shape_TextureColorClick();
  void Shape_TextureColorChange(TColor Color);
  void Slider_TextureScalingChange();
  void Slider_TextureScalingChanging();
  void Button_LoadTextureClick();
  void Label_ScaleClick();
  void Image_TextureVectorialChanged();
  void Image_TextureMouseUp();
  void btn_ApplyClick();
  void Button_SaveTextureClick();
  void Button_AddCategoryClick();
  void Button_LoadCategoryFolderClick();

  // Fired by "Apply Texture": the host fills with the texture.
  std::function<void(QObject* Sender)> OnApply;

  bool Updating = false;
  bool MarkerMoved = false;
  bool Browsing = false;

  QComboBox* ComboBox1 = nullptr;
  QToolButton* Button_AddCategory = nullptr;
  QToolButton* Button_LoadCategoryFolder = nullptr;
  QComboBox* ComboBox_BlendMode = nullptr;
  QToolButton* btn_Apply = nullptr;
  QToolButton* Button_LoadTexture = nullptr;
  QToolButton* Button_SaveTexture = nullptr;
  QLabel* Label_Scale = nullptr;
  TLSlider* Slider_TextureScaling = nullptr;
  QWidget* Panel_Color = nullptr;
  QCheckBox* CheckBox_TextureInverted = nullptr;
  QCheckBox* CheckBox_TextureColored = nullptr;
  QToolButton* Shape_TextureColor = nullptr;
  TTextureView* Image_Texture = nullptr;

 protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  // Closes the picker it opened; the palette itself is kept for the next showing.
  void FormHide(QHideEvent* Event);

 private:
  void ShowColor();
  // The picker's folder when it belongs to this palette.
  QString FBrowsedFolder;
};
