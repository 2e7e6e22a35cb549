// A new user's first start: the shipped starter content and the program's icon are there.
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>

#include "UserPath.h"
#include "dialogs/FormTexture.h"
#include "document/KavroBrush.h"
#include "base/Globals.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/StringList.h"

namespace {

// A new user starting the editor with a photo.
class FirstStart : public UserPathTest {
 protected:
  QStringList Arguments() const override {
    const QString photo = Temp.File("photo.png");
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 120, 40));
    picture.save(photo);
    return {photo};
  }
};

TFormTexture* TexturePalette() {
  for (QWidget* w : QApplication::allWidgets())
    if (auto* palette = qobject_cast<TFormTexture*>(w)) return palette;
  return nullptr;
}

}  // namespace

TEST_F(FirstStart, OffersTheStarterTexturesBrushesAndPatterns) {
  if (!TexturePalette()) {
    ASSERT_TRUE(RunMenu(Form, {"View", "Textures"}));
  }
  TFormTexture* palette = TexturePalette();
  ASSERT_NE(palette, nullptr);
  QStringList categories;
  for (int i = 0; i < palette->ComboBox1->count(); ++i) categories << palette->ComboBox1->itemText(i);
  EXPECT_EQ(categories, QStringList({"Fabric", "Paper", "Stone"}));
  EXPECT_EQ(palette->ComboBox1->currentText(), "Fabric");
  // The brush picker's list and the first pattern come from the user's copies.
  ASSERT_NE(G_Brush, nullptr);
  EXPECT_EQ(G_Brush->BrushFiles->Count(), 4);
  EXPECT_TRUE(G_InitialPatternFile.startsWith(G_UserDataFolder + "patterns/")) << G_InitialPatternFile.toStdString();
  // Every window shows the program's icon.
  EXPECT_FALSE(Form->windowIcon().isNull());
  EXPECT_EQ(QGuiApplication::desktopFileName(), "kavro-glimmerpane-6");
}
