/*
 * Provides one window that serves as the startup splash and, once ShowAbout reveals the second
 * panel, as the about box. The constructor builds both panels and starts fetching the version
 * page; the reply arrives later through VersionPageLoaded, and ReadVersionPage puts the result
 * into the G_ globals. During startup the caller uses ShowCentred and SetLoadingInfo, which paint
 * at once and pump events themselves, so they do not depend on a running event loop. Closing the
 * window deletes it and drops a fetch still under way.
 */
#include "dialogs/FormSplash.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QScreen>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

#include "KG_Comps/ScreenAdjust.h"
#include "base/Globals.h"
#include "base/RegistryRevisions.h"
#include "base/VersionCheck.h"
#include "dialogs/HtmlForms.h"
#include "kg_version.h"

namespace {

constexpr int SplashWidth = 675;
// The picture takes 330 of these pixels, which leaves 60 for the motto and loading lines.
constexpr int SplashHeight = 390;
// A version page larger than this is not a version page.
constexpr qint64 VersionPageMaxBytes = 1024 * 1024;

// The browser belongs to its parent, and clicked web links open outside the program instead of
// replacing the page.
QTextBrowser* ReadOnlyText(QWidget* parent, const QString& html) {
  auto* t = new QTextBrowser(parent);
  t->setOpenExternalLinks(true);
  t->setHtml(html);
  return t;
}

}  // namespace

// Paints the picture in code, so no image file has to be present. It needs a running GUI
// application, as QPixmap does.
QPixmap Splash_Picture() {
  QPixmap pic(SplashWidth, 330);
  QPainter p(&pic);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, pic.height());
  sky.setColorAt(0, QColor(24, 44, 86));
  sky.setColorAt(0.6, QColor(58, 104, 160));
  sky.setColorAt(1, QColor(236, 136, 0));
  p.fillRect(pic.rect(), sky);
  // A few panes of coloured glass.
  const QColor panes[] = {QColor(255, 210, 90, 150), QColor(120, 220, 160, 140), QColor(110, 170, 255, 140),
                          QColor(230, 120, 200, 130)};
  for (int i = 0; i < 4; ++i) {
    QPainterPath pane;
    // The panes start at x = 380, 442, 504 and 566, with y alternating between 40 and 70. They are
    // 80 wide and 62 apart, so neighbours overlap and their translucent colours mix.
    const int x = 380 + i * 62, y = 40 + (i % 2) * 30;
    pane.addRoundedRect(QRectF(x, y, 80, 180), 10, 10);
    p.save();
    // Moves the origin to the middle of the pane, turns, and moves it back; otherwise the pane
    // would swing around the picture's corner. The angles run -12, -4, 4 and 12 degrees, and save
    // and restore keep each turn to its own pane.
    p.translate(x + 40, y + 90);
    p.rotate(-12 + i * 8);
    p.translate(-(x + 40), -(y + 90));
    p.fillPath(pane, panes[i]);
    p.setPen(QPen(QColor(255, 255, 255, 160), 2));
    p.drawPath(pane);
    p.restore();
  }
  QFont title(QStringLiteral("DejaVu Serif"));
  title.setPixelSize(52);
  title.setBold(true);
  p.setFont(title);
  // The dark, half-transparent copy goes first, 2 pixels right and down, so that the white title
  // drawn over it gets a shadow.
  p.setPen(QColor(0, 0, 0, 90));
  p.drawText(QRect(32, 92, 600, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kavro"));
  p.setPen(Qt::white);
  p.drawText(QRect(30, 90, 600, 70), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Kavro"));
  title.setPixelSize(40);
  title.setBold(false);
  p.setFont(title);
  p.drawText(QRect(30, 150, 600, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Glimmerpane 6"));
  return pic;
}

TFormSplash::TFormSplash(QWidget* Parent)
    : QWidget(Parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FormSplash"));
  // Closing frees the window, so a plain pointer to it must not be used afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(SplashWidth, SplashHeight);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  Panel_Splash = new QWidget(this);
  Panel_Splash->setObjectName(QStringLiteral("Panel_Splash"));
  row->addWidget(Panel_Splash);
  auto* col = new QVBoxLayout(Panel_Splash);
  col->setContentsMargins(0, 0, 0, 4);
  col->setSpacing(2);
  Image1 = new QLabel(Panel_Splash);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(Splash_Picture());
  Image1->setFixedSize(Image1->pixmap().size());
  // QLabel has no click signal, so clicks on both pictures are caught in eventFilter.
  Image1->installEventFilter(this);
  col->addWidget(Image1);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(8, 0, 8, 0);
  Label_Motto = new QLabel(QStringLiteral("The Ultimate Photo Enhancer.."), Panel_Splash);
  Label_Motto->setObjectName(QStringLiteral("Label_Motto"));
  Image2 = new QLabel(Panel_Splash);
  Image2->setObjectName(QStringLiteral("Image2"));
  // G_AppDataFolder has to end in a separator, because the relative name is appended as it is. If
  // the file cannot be loaded, the label has no picture.
  Image2->setPixmap(QPixmap(G_AppDataFolder + QStringLiteral("icons/home.png")));
  Image2->setToolTip(QStringLiteral("Kavro Glimmerpane Home Page"));
  Image2->setCursor(Qt::PointingHandCursor);
  Image2->installEventFilter(this);
  Label_version = new QLabel(Panel_Splash);
  Label_version->setObjectName(QStringLiteral("Label_version"));
  line->addWidget(Label_Motto);
  line->addStretch(1);
  line->addWidget(Label_version);
  line->addWidget(Image2);
  col->addLayout(line);
  Lab_LoadingInfos = new QLabel(QStringLiteral(".."), Panel_Splash);
  Lab_LoadingInfos->setObjectName(QStringLiteral("Lab_LoadingInfos"));
  Lab_LoadingInfos->setAlignment(Qt::AlignCenter);
  col->addWidget(Lab_LoadingInfos);
  col->addStretch(1);

  Panel2 = new QWidget(this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFixedWidth(330);
  auto* about = new QVBoxLayout(Panel2);
  PageControl1 = new QTabWidget(Panel2);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  // KG_VERSION is joined to the text at compile time and so must be a string literal; ProgramBuild
  // is filled in at run time.
  Tab_Info = ReadOnlyText(PageControl1,
                          QStringLiteral("<h3>Kavro Glimmerpane 6</h3><p>A photo editor with layers, selections, "
                                         "a pressure brush, filters and corrections, batch scripts and web albums.</p>"
                                         "<p>Version " KG_VERSION " (build %1).</p>")
                              .arg(ProgramBuild));
  Tab_Info->setObjectName(QStringLiteral("Tab_Info"));
  Tab_Links = ReadOnlyText(PageControl1, QStringLiteral("<p>Web addresses are set under the settings section "
                                                        "\"%1\".</p>")
                                             .arg(WebAddressesSection));
  Tab_Links->setObjectName(QStringLiteral("Tab_Links"));
  Tab_Credits = ReadOnlyText(PageControl1, QStringLiteral("<p>Built on Qt, libjpeg-turbo, libpng, zlib, libtiff, "
                                                          "giflib, LibRaw, OpenJPEG, exiv2, SQLite and pugixml.</p>"));
  Tab_Credits->setObjectName(QStringLiteral("Tab_Credits"));
  WebBrowser1 = new QTextBrowser(PageControl1);
  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
  // The tab and the browser are the same widget under two names, which lets the tab handler below
  // compare the current page with Tab_Prayer.
  Tab_Prayer = WebBrowser1;
  PageControl1->addTab(Tab_Info, QStringLiteral("About"));
  PageControl1->addTab(Tab_Links, QStringLiteral("Links"));
  PageControl1->addTab(Tab_Credits, QStringLiteral("Copyrights / Credits"));
  PageControl1->addTab(Tab_Prayer, QStringLiteral("Daily Prayer"));
  about->addWidget(PageControl1, 1);
  BitBtn1 = new QPushButton(QStringLiteral("Close"), Panel2);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  about->addWidget(BitBtn1, 0, Qt::AlignRight);
  row->addWidget(Panel2);
  // Hidden, the panel takes no room in the layout, and the window is just the splash.
  Panel2->hide();
  connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
  // The daily page is filled when its tab is opened, not while the window is being built.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this](int) {
    if (PageControl1->currentWidget() == Tab_Prayer) ShowDailyPage();
  });

  // These two run over the whole window, so the fonts and palettes of single labels have to be set
  // after them.
  ScreenAdjust_ApplyColors(this);
  ScreenAdjust_ApplyFont(this, false, true);
  // Wide enough for every tab caption in the font just set.
  const QMargins margins = about->contentsMargins();
  // A tab bar wanting 400 pixels with margins of 9 on each side gives 418; one wanting 300 leaves
  // the panel at 330.
  Panel2->setFixedWidth(std::max(330, PageControl1->tabBar()->sizeHint().width() + margins.left() + margins.right()));
  QPalette white = Panel_Splash->palette();
  white.setColor(QPalette::Window, Qt::white);
  Panel_Splash->setPalette(white);
  // A child widget does not paint its palette's window colour unless this is on.
  Panel_Splash->setAutoFillBackground(true);
  QFont arial(QStringLiteral("Arial"), 10);
  Label_version->setFont(arial);
  Label_Motto->setFont(arial);
  QPalette motto = Label_Motto->palette();
  // An orange dark enough to read on the white panel.
  motto.setColor(QPalette::WindowText, QColor(176, 88, 0));
  Label_Motto->setPalette(motto);
  // The loading line and the version label are written in white over the picture's foot.
  QPalette grey = Lab_LoadingInfos->palette();
  grey.setColor(QPalette::WindowText, QColor(90, 90, 90));
  Lab_LoadingInfos->setPalette(grey);
  Label_version->setPalette(grey);
  Label_version->setText(QStringLiteral(".5"));
  PageControl1->setCurrentIndex(0);
  // Only starts the request; the constructor does not wait for the answer.
  LoadVersionPage();
}

TFormSplash::~TFormSplash() = default;

void TFormSplash::ShowCentred() {
  // The picture is fitted before adjustSize, since the window's size follows from it.
  FitPicture();
  adjustSize();
  const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect();
  const int top = screen.isValid() ? screen.top() + (screen.height() - height()) / 2 : y();
  // On a 1920 x 1080 screen at the origin, a 675 x 390 window lands at (622, 345).
  move(screen.left() + (screen.width() - width()) / 2, top);
  show();
  repaint();
  // Lets the window appear while startup keeps the thread busy. User input is held back until
  // later, so a click on the picture cannot close the window in the middle of this call.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The picture gives up width where the about pages beside it (wider with a larger desktop font)
// would push the window off the screen.
void TFormSplash::FitPicture() {
  // Starts from a fresh full-size picture each time, so repeated calls do not scale an already
  // scaled one.
  const QPixmap picture = Splash_Picture();
  const QScreen* screen = QGuiApplication::primaryScreen();
  // isHidden tells whether the panel itself was hidden, even before the window is on screen, when
  // isVisible would be false for it in any case. The minimum width is the one set by
  // setFixedWidth. With 900 pixels available and a panel of 330, the picture gets 570.
  const int room = screen ? screen->availableGeometry().width() - (Panel2->isHidden() ? 0 : Panel2->minimumWidth())
                          : picture.width();
  Image1->setPixmap(room < picture.width() ? picture.scaledToWidth(std::max(1, room), Qt::SmoothTransformation)
                                           : picture);
  Image1->setFixedSize(Image1->pixmap().size());
}

void TFormSplash::ShowAbout() {
  // Shown first, so that FitPicture takes the panel's width into account.
  Panel2->show();
  adjustSize();
  ShowCentred();
}

void TFormSplash::SetLoadingInfo(const QString& Text) {
  Lab_LoadingInfos->setText(Text);
  // Painted at once, because the caller goes on working and a queued update might wait until the
  // loading is over.
  Lab_LoadingInfos->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFormSplash::LoadVersionPage() {
  const QString address = VersionCheck_Address(VersionPageAddressKey);
  // No address means no request, and the version globals keep their values.
  if (address.isEmpty()) return;
  const QUrl url(address);
  // Other schemes, such as file, are refused, as is an address without a scheme.
  if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))) return;
  // The manager is a member because it must outlive this call: the request runs on after the
  // return, and the reply is the manager's child.
  WebBrowser2 = std::make_unique<QNetworkAccessManager>();
  QNetworkReply* reply = WebBrowser2->get(QNetworkRequest(url));
  // With this window as the context object, the handler is not called once the window is gone.
  connect(reply, &QNetworkReply::finished, this, [this, reply] { VersionPageLoaded(reply); });
}

void TFormSplash::VersionPageLoaded(QNetworkReply* Reply) {
  // A reply must not be deleted directly in its finished handler; the deferred deletion leaves it
  // readable for the rest of this method.
  Reply->deleteLater();
  if (Reply->error() != QNetworkReply::NoError) return;
  const QString type = Reply->header(QNetworkRequest::ContentTypeHeader).toString();
  // A reply without a content type is let through. "text/html; charset=utf-8" passes as well,
  // while "application/json" ends here.
  if (!type.isEmpty() && !type.contains(QLatin1String("html"), Qt::CaseInsensitive)) return;
  const QByteArray page = Reply->read(VersionPageMaxBytes);
  ReadVersionPage(THtmlDocument::Parse(QString::fromUtf8(page)));
}

// Reads the form "version_form"; without it the globals stay as they are. If ProgramBuild were
// 500, an i_version of " 501 " would report a new version and take its text from s_version, while
// 500 would report none.
void TFormSplash::ReadVersionPage(const THtmlDocument& Document) {
  const THtmlForm* form = Html_FindForm(Document, QStringLiteral("version_form"));
  if (!form) return;
  bool ok = false;
  int32_t version = Html_GetFieldValue(*form, QStringLiteral("i_version")).trimmed().toInt(&ok);
  // Text that is not a number counts as the running build, so a malformed page does not announce
  // an update.
  if (!ok) version = ProgramBuild;
  G_LatestVersion = version;
  G_NewVersionFound = version > ProgramBuild;
  // Written for a newer version alone; otherwise the earlier text remains, so check
  // G_NewVersionFound before using it.
  if (version > ProgramBuild) G_LatestVersionText = Html_GetFieldValue(*form, QStringLiteral("s_version"));
}

void TFormSplash::ShowDailyPage() {
  const QString address = VersionCheck_Address(DailyPageAddressKey);
  if (address.isEmpty()) return;
  // Shows a link to the page, not the page itself. Escaping keeps an ampersand or quote in the
  // address from breaking the markup.
  WebBrowser1->setHtml(QStringLiteral("<p><a href=\"%1\">%1</a></p>").arg(address.toHtmlEscaped()));
}

// Acts on the button's release and returns true to stop the event there. A click on Image2 is
// consumed even when no site address is set; other events go on to the base class.
bool TFormSplash::eventFilter(QObject* Watched, QEvent* Event) {
  if (Event->type() == QEvent::MouseButtonRelease) {
    if (Watched == Image1) {
      // The deletion that follows an accepted close is deferred, so returning from this handler
      // still happens in a live object.
      close();
      return true;
    }
    if (Watched == Image2) {
      const QString site = VersionCheck_Address(WebSiteAddressKey);
      if (!site.isEmpty()) QDesktopServices::openUrl(QUrl(site));
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}
