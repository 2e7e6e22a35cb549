#pragma once
// The chooser of the plug-in support library: the copies the main window's disc search finds,
// the version texts of the selected one, and which copy is in use.
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

class tFormSelectPluginDll : public QWidget {
  Q_OBJECT
 public:
  explicit tFormSelectPluginDll(QWidget* Parent = nullptr);
  ~tFormSelectPluginDll() override;

  // "File: ... Version: ... Company: ... Product: ... ..." from the file's version resource.
  static QString FileInfoText(const QString& FileName);

  void SetPluginFile(const QString& FileName);
  void AddPluginFile(const QString& FileName);
  void ClearList();
  void ShowSelectedInfo();
  void Button_SelectClick();

  // Called with the chosen file by "Use Dll"; the main window sets it.
  std::function<void(tFormSelectPluginDll* Sender, const QString& FileName)> OnSelect;
  // Asked before the window closes.
  std::function<void(tFormSelectPluginDll* Sender, bool& CanClose)> OnCloseQuery;

  QListWidget* ListBox1 = nullptr;
  QLabel* PegtopFileLabel1 = nullptr;
  QLabel* Label_FileInfo = nullptr;
  QLabel* Label_Inuse = nullptr;
  QLabel* Label_Searching = nullptr;
  QPushButton* Button_Select = nullptr;
  QPushButton* Button_Cancel = nullptr;
  QPushButton* Btn_SearchControl = nullptr;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  QString FInUseFile;
  QString FInUseVersion;
};

// The open chooser; empty when none is open.
extern QPointer<tFormSelectPluginDll> FormSelectPluginDll;
