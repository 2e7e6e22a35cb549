/*
 * Fills a two-tab palette with either the histogram of the shown picture or a thumbnail of the
 * current repository object. ShowHistogramPage and ShowObjectPage are the ways in from outside:
 * each turns to its tab, sets the title and works its content out afresh, so nothing here follows
 * later changes by itself. ShowObjectPage also remembers the menu it is given, which a press on
 * the button or a mouse release on the preview opens. Rolling up or down runs the base class first
 * and then an optional callback.
 */
#include "dialogs/FormProjectInfo.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include "KG_Comps/RGBCurvesdiagrammer.h"
#include "KG_Comps/ScreenAdjust.h"
#include "document/KavroObject.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_LayerGroups.h"
#include "document/Kavro_Output.h"
#include "platform/vcl/Bitmap.h"

TFormProjectInfo::TFormProjectInfo(QWidget* Parent) : TPaletteFrame(QStringLiteral("Histogram"), Parent) {
  setObjectName(QStringLiteral("TFormProjectInfo"));
  ScreenAdjust_AdaptForm(this, 800, 600, true, true);
  PageControl1 = new QTabWidget(this);
  PageControl1->setDocumentMode(true);
  Tab_Info_Histo = new QWidget;
  auto* h = new QVBoxLayout(Tab_Info_Histo);
  h->setContentsMargins(0, 0, 0, 0);
  Histogram = new TRGBCurves(Tab_Info_Histo);
  Histogram->ShowHistogram = true;
  Histogram->SetColor(clWhite);
  Histogram->SetHistogramDisplayMode(HDmTransparent);
  Histogram->SetHistogramRGBMode(HmAll);
  Histogram->SetHistogramscalemode(HSmauto);
  Histogram->SetShowVerticalCaptions(false);
  Histogram->SetShowMedianLine(false);
  TCurveGraph graph = Histogram->Graph();
  graph.Margin_Left = graph.Margin_Right = graph.Margin_Top = graph.Margin_Bottom = 0;
  Histogram->SetGraph(graph);
  // View only: the curve cannot be edited here.
  Histogram->SetCurveMode(cmNoCurves);
  h->addWidget(Histogram);
  PageControl1->addTab(Tab_Info_Histo, QStringLiteral("Histogram"));

  Tab_Info_Object = new QWidget;
  auto* o = new QVBoxLayout(Tab_Info_Object);
  o->setContentsMargins(2, 2, 2, 2);
  ImageEnView_Object = new QLabel(Tab_Info_Object);
  ImageEnView_Object->setFixedSize(142, 90);
  ImageEnView_Object->setAlignment(Qt::AlignCenter);
  ImageEnView_Object->setCursor(Qt::UpArrowCursor);
  ImageEnView_Object->installEventFilter(this);
  o->addWidget(ImageEnView_Object, 0, Qt::AlignHCenter);
  button_objectmenu = new QToolButton(Tab_Info_Object);
  button_objectmenu->setText(QStringLiteral("Options"));
  button_objectmenu->setToolTip(QStringLiteral("Show Objects Menu"));
  o->addWidget(button_objectmenu, 0, Qt::AlignHCenter);
  PageControl1->addTab(Tab_Info_Object, QStringLiteral("Object"));
  ContentLayout()->addWidget(PageControl1);

  // Connected after both addTab calls, because adding the first tab already emits currentChanged
  // and the title would be set in the middle of the building.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
  connect(button_objectmenu, &QToolButton::pressed, this, [this] { button_objectmenuMouseDown(); });
  InitTitle();
  resize(212, 163 + RolledUpHeight());
  FullHeight = height();
}

void TFormProjectInfo::SetTitle() {
  TitleText = PageControl1->currentIndex() == 0 ? QStringLiteral("Histogram") : QStringLiteral("Current Object");
  update();
}

void TFormProjectInfo::PageControl1Change() { SetTitle(); }

void TFormProjectInfo::ShowHistogramPage() {
  PageControl1->setCurrentIndex(0);
  // Turning to the tab that is already current emits no currentChanged, so the title is set here
  // by hand as well.
  SetTitle();
  Histogram->CalcHistogram(G_Output ? &Layers_ShownPicture() : nullptr);
  Histogram->Redraw();
}

void TFormProjectInfo::ShowObjectPage(QMenu* Menu) {
  PageControl1->setCurrentIndex(1);
  SetTitle();
  ObjectMenu = Menu;
  ImageEnView_Object->clear();
  // The old thumbnail is already cleared and the menu stored, so with no current object the page
  // has an empty preview but can still open the menu.
  if (!G_ObjectContainer || G_ObjectContainer->IsEmpty(-1)) return;
  TKavroObject obj;
  if (!G_ObjectContainer->GetObject(-1, true, obj) || !obj.Bitmap) return;
  TBitmap picture;
  // Editor_MakeThumbnail leaves its result in the bitmap it is given, so it works on a copy and
  // the object's picture keeps its size.
  picture.Assign(*obj.Bitmap);
  const int w = ImageEnView_Object->width(), h = ImageEnView_Object->height();
  Editor_MakeThumbnail(picture, w, h, false, false, true, clWhite, 0);
  ImageEnView_Object->setPixmap(QPixmap::fromImage(BitmapToQImage(picture)));
  button_objectmenu->setEnabled(true);
}

void TFormProjectInfo::ImageEnView_ObjectMouseUp() { ShowObjectMenu(); }

void TFormProjectInfo::button_objectmenuMouseDown() { ShowObjectMenu(); }

void TFormProjectInfo::ShowObjectMenu() {
  // ObjectMenu is a QPointer: it turns null when the menu is destroyed elsewhere, and the click
  // then does nothing.
  if (ObjectMenu) ObjectMenu->popup(ImageEnView_Object->mapToGlobal(QPoint(0, 0)));
}

void TFormProjectInfo::RollDown() {
  TPaletteFrame::RollDown();
  if (OnRolledDown) OnRolledDown(this);
}

void TFormProjectInfo::RollUp() {
  TPaletteFrame::RollUp();
  if (OnRolledUp) OnRolledUp(this);
}

bool TFormProjectInfo::eventFilter(QObject* Watched, QEvent* Event) {
  // The event is passed on afterwards, so the label still gets its release; whichever mouse button
  // is let go opens the menu.
  if (Watched == ImageEnView_Object && Event->type() == QEvent::MouseButtonRelease) ImageEnView_ObjectMouseUp();
  return TPaletteFrame::eventFilter(Watched, Event);
}

void TFormProjectInfo::hideEvent(QHideEvent* Event) { FormHide(Event); }

// The window is kept for the next showing, which works its page out again.
void TFormProjectInfo::FormHide(QHideEvent* Event) { TPaletteFrame::hideEvent(Event); }
