#pragma once
// The help window: the help pages shipped with the program, shown in the program itself, so that
// help needs no browser. Links between the pages are followed inside it; an address on the web
// goes to the desktop.
#include <QtWidgets/QDialog>

class QPushButton;
class QTextBrowser;

class TFormHelp : public QDialog {
  Q_OBJECT
 public:
  explicit TFormHelp(QWidget* Owner);
  // Shows the page FileName (its contents page for Back and Contents), raised and active.
  void ShowPage(const QString& FileName);

  QTextBrowser* Browser = nullptr;
  QPushButton* Button_Back = nullptr;
  QPushButton* Button_Forward = nullptr;
  QPushButton* Button_Contents = nullptr;
  QPushButton* Button_Close = nullptr;
};
