#pragma once
// The picture information window of the thumbnails browser: the file name, size and picture data
// of one thumb, placed beside it.
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class TImageEnIO;

class TThumbsbrowser_InfoForm : public QWidget {
 public:
  explicit TThumbsbrowser_InfoForm(QWidget* Owner);

  // Shows the data of the file; Index is the thumb's shown index, Kind tells the caller's kind.
  void ShowPictureInfo(int32_t Index, const QString& FileName, int32_t Kind, TImageEnIO* IO, void* WiaItem,
                       bool FromWia);

  std::function<void()> OnCloseForm;
  std::function<void(int32_t Index)> OnRedrawThumb;
  std::function<void(const QString& OldName, const QString& NewName)> OnRenameFile;
  int32_t ThumbIndex = -1;
  QString FileName;
  QLabel* InfoLabel = nullptr;

 protected:
  void closeEvent(QCloseEvent* event) override;
};
