#pragma once
// A sorted list of the screen fonts, each item optionally drawn in its own typeface, with a
// mark of two overlapping letters T before TrueType fonts.
#include <QtWidgets/QListWidget>
#include <cstdint>

class TFontListBox : public QListWidget {
  Q_OBJECT
 public:
  explicit TFontListBox(QWidget* parent = nullptr);
  ~TFontListBox() override;

  bool TTonly() const { return FTTonly; }
  // Rebuilds the list; only TrueType fonts when set.
  void SetTTonly(bool value);
  bool UseItemFont() const { return FUseItemFont; }
  void SetUseItemFont(bool value);
  bool UpdateAllForms = false;

  // The selected face, "system" when nothing is selected.
  QString SelectedFontName() const;
  // Selects the first item of that name, ignoring case; an unknown name changes nothing.
  void SetSelectedFontName(const QString& name);

  int32_t ItemIndex() const { return currentRow(); }
  void SetItemIndex(int32_t index) { setCurrentRow(index); }
  int32_t ItemHeight() const { return FItemHeight; }

  static bool IsTrueTypeFont(const QString& face);
  // The TrueType mark on a 12 x 12 picture filled with Background.
  static QImage TrueTypeMark(const QColor& background);
  void DrawItem(QPainter& painter, int32_t Index, const QRect& Rect, bool Selected) const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  // The window's creation: every screen font but "Default", item 0 selected, no TrueType filter.
  void CreateWnd();
  void Rebuild();
  void LoadFontNames();

  bool FTTonly = false;
  bool FUseItemFont = false;
  int32_t FItemHeight = 16;
};
