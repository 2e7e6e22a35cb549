// A user whose desktop has a larger font and a dark palette: the windows the program sizes for
// its texts show them whole.
#include <QtGui/QAction>
#include <QtGui/QFont>
#include <QtGui/QFontMetrics>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>

#include "UserPath.h"
#include "UserSteps.h"
#include "adjustments/FormCorrections.h"
#include "dialogs/FormGroupLayers.h"
#include "dialogs/FormTools.h"
#include "dialogs/PaletteFrame.h"
#include "mainwindow/FormMain.h"

namespace {

class LargeDarkDesktopTest : public UserPathTest {
 protected:
  void BeforeStart() override { UseLargeDarkDesktop(); }
};

// The font the palette's caption was drawn in: the painter's once the caption is drawn.
QFont CaptionFont(TPaletteFrame* P) {
  QImage bar(P->Panel_MoveForm->size(), QImage::Format_RGB32);
  QPainter painter(&bar);
  if (P->OnPaintCaption) P->OnPaintCaption(P, painter, P->TitleText, bar.rect());
  return painter.font();
}

// Each shown push button of Window as wide as its caption needs in the button's font.
void ExpectButtonCaptionsWhole(QWidget* Window) {
  for (QPushButton* b : Window->findChildren<QPushButton*>()) {
    if (!b->isVisible() || b->text().isEmpty()) continue;
    const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                       2 * b->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b);
    const QString text = QString(b->text()).remove(QLatin1Char('&'));
    EXPECT_LE(b->fontMetrics().horizontalAdvance(text) + margin, b->width()) << text.toStdString();
  }
}

}  // namespace

// Brightness / Contrast's buttons are as wide as their captions in the larger font.
TEST_F(LargeDarkDesktopTest, BrightnessContrastButtonsShowTheirCaptions) {
  OpenImage(QImage(64, 48, QImage::Format_RGB32));
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Exposure"), QStringLiteral("Brightness / Contrast..")}));
  TFormCorrections* f = Form->FormCorrections;
  ASSERT_TRUE(f && f->isVisible());
  QApplication::processEvents();
  ExpectButtonCaptionsWhole(f);
  ClickButton(f->BitBtn1);
}

// Group Layers' arrow buttons ("<<", ">>") are as wide as their captions in the larger font.
TEST_F(LargeDarkDesktopTest, GroupLayersButtonsShowTheirCaptions) {
  OpenImage(QImage(64, 48, QImage::Format_RGB32));
  AddFilledLayer(Form, 30, 20, RGB(220, 30, 30));
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("Layer"), QStringLiteral("Group"), QStringLiteral("Define a Group..")}));
  QApplication::processEvents();
  TFormGroupLayers* g = Form->FormGroupLayers;
  ASSERT_TRUE(g && g->isVisible());
  ExpectButtonCaptionsWhole(g);
  g->close();
}

// The Gradients and Texture palettes draw their captions in the font of the others, whole
// between the roll and the close buttons.
TEST_F(LargeDarkDesktopTest, PaletteCaptionsInOneFontAndWhole) {
  OpenImage(QImage(64, 48, QImage::Format_RGB32));
  for (const char* command : {"Textures1", "MenuGradienti1"}) {
    QAction* item = Form->Command(QLatin1String(command));
    if (!item->isChecked()) {
      ASSERT_TRUE(RunMenuCommand(Form, item));
    }
  }
  QApplication::processEvents();
  const QFont tools = CaptionFont(Form->FormTools);
  for (TPaletteFrame* p : {static_cast<TPaletteFrame*>(Form->FormTools), Form->FormTexture, Form->FormGradients}) {
    ASSERT_TRUE(p && p->isVisible());
    const QFont font = CaptionFont(p);
    EXPECT_EQ(font.toString().toStdString(), tools.toString().toStdString()) << p->SectionName().toStdString();
    const QFontMetrics metrics(font);
    EXPECT_LE(TPaletteFrame::TitleTextLeft + metrics.horizontalAdvance(p->TitleText), p->SpeedButton_Close->x())
        << p->TitleText.toStdString();
    EXPECT_LE(metrics.height(), p->Panel_MoveForm->height()) << p->TitleText.toStdString();
  }
}
