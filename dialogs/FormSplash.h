#pragma once
// The splash window, the about box and the silent version check in one window: the picture
// with a line of loading messages while the program starts; the about pages beside it on
// request; and, at every creation, the version page read into the version-check results.
#include <QtWidgets/QWidget>

#include <memory>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTabWidget;
class QTextBrowser;
struct THtmlDocument;

class TFormSplash : public QWidget {
  Q_OBJECT
 public:
  explicit TFormSplash(QWidget* Parent = nullptr);
  ~TFormSplash() override;

  // Sizes the window to the picture, centres it across the screen and shows it.
  void ShowCentred();
  // The about box: the information pages beside the picture.
  void ShowAbout();
  // Writes a loading message and lets it paint.
  void SetLoadingInfo(const QString& Text);
  // Reads the version fields of a loaded page into the version-check results.
  void ReadVersionPage(const THtmlDocument& Document);
  // Starts loading the version page; nothing when its address is empty.
  void LoadVersionPage();

  QWidget* Panel_Splash = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* Image2 = nullptr;
  QLabel* Lab_LoadingInfos = nullptr;
  QLabel* Label_Motto = nullptr;
  QLabel* Label_version = nullptr;
  QWidget* Panel2 = nullptr;
  QTabWidget* PageControl1 = nullptr;
  QWidget* Tab_Info = nullptr;
  QWidget* Tab_Links = nullptr;
  QWidget* Tab_Credits = nullptr;
  QWidget* Tab_Prayer = nullptr;
  QTextBrowser* WebBrowser1 = nullptr;
  QPushButton* BitBtn1 = nullptr;
  // Loads the version page (hidden).
  std::unique_ptr<QNetworkAccessManager> WebBrowser2;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FitPicture();
  void VersionPageLoaded(QNetworkReply* Reply);
  void ShowDailyPage();
};

// The splash picture, painted: the program's name over a soft gradient.
QPixmap Splash_Picture();
