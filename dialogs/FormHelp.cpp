/*
 * Shows local help pages in a text browser with a row of navigation buttons above it. The browser
 * owns the page history, and its signals switch Back and Forward on and off, so the window keeps
 * no state of its own. ShowPage can be called repeatedly on one window.
 */
#include "dialogs/FormHelp.h"

#include <QtCore/QUrl>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>

TFormHelp::TFormHelp(QWidget* Owner) : QDialog(Owner) {
  setObjectName(QStringLiteral("FormHelp"));
  setWindowTitle(QStringLiteral("Kavro Glimmerpane 6 Help"));
  Browser = new QTextBrowser(this);
  Browser->setOpenExternalLinks(true);
  Button_Back = new QPushButton(QStringLiteral("< Back"), this);
  Button_Forward = new QPushButton(QStringLiteral("Forward >"), this);
  Button_Contents = new QPushButton(QStringLiteral("Contents"), this);
  Button_Close = new QPushButton(QStringLiteral("Close"), this);
  // In a QDialog push buttons are auto-default, so Enter would press one of them while the user is
  // reading.
  for (QPushButton* b : {Button_Back, Button_Forward, Button_Contents, Button_Close}) b->setAutoDefault(false);
  Button_Back->setEnabled(false);
  Button_Forward->setEnabled(false);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button_Back);
  buttons->addWidget(Button_Forward);
  buttons->addWidget(Button_Contents);
  buttons->addStretch();
  buttons->addWidget(Button_Close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(buttons);
  layout->addWidget(Browser);
  connect(Button_Back, &QPushButton::clicked, Browser, &QTextBrowser::backward);
  connect(Button_Forward, &QPushButton::clicked, Browser, &QTextBrowser::forward);
  connect(Button_Contents, &QPushButton::clicked, Browser, &QTextBrowser::home);
  // The constructor sets no delete-on-close attribute, so closing hides the window and the page is
  // still there at the next ShowPage.
  connect(Button_Close, &QPushButton::clicked, this, &QDialog::close);
  connect(Browser, &QTextBrowser::backwardAvailable, Button_Back, &QPushButton::setEnabled);
  connect(Browser, &QTextBrowser::forwardAvailable, Button_Forward, &QPushButton::setEnabled);
  resize(720, 560);
}

// A page that is already showing is not loaded again, which keeps the reading position and the
// history. If a link has led elsewhere, the sources differ and FileName is loaded.
void TFormHelp::ShowPage(const QString& FileName) {
  const QUrl page = QUrl::fromLocalFile(FileName);
  if (Browser->source() != page) {
    Browser->clearHistory();
    Browser->setSource(page);
  }
  show();
  raise();
  activateWindow();
}
