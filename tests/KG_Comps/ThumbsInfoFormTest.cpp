// The picture information window: caption, exposure texts, EXIF text editing written back to
// the file, renaming with its refusals, and a preview that outlives its window.
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include <memory>

#include "KG_Comps/Thumbsbrowser_InfoForm.h"
#include "platform/imaging/ImageEnIO.h"
#include "platform/win/Dialogs.h"
#include "support/ProcessUntil.h"
#include "support/TempFolder.h"
#include "support/TestPictures.h"

namespace {

// Tests work on JPEGs in a temporary folder of their own. Message boxes are answered by a handler
// that notes the text and returns mrOk, so no dialog waits for a user and a refusal can be counted
// through Messages.
class ThumbsInfoFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDialogAnswerer([this](const TDialogRequest& r) {
      Messages << r.Text;
      return TDialogAnswer{mrOk, {}, {}};
    });
  }
  // The handler from SetUp holds this, so it is replaced before the fixture is destroyed.
  void TearDown() override { SetDialogAnswerer({}); }

  // Saves the picture first and then adds the EXIF fields to the finished file, since
  // InjectMetadata is given a path. Returns the full path.
  QString WriteJpeg(const QString& name, bool exif) {
    TIEBitmap p = Flat(40, 30, RGB(200, 120, 40));
    TImageEnIO io(&p);
    io.SaveToFile(Dir.File(name));
    if (exif) {
      io.Params.EXIF_HasEXIFData = true;
      io.Params.EXIF_Software = QStringLiteral("Maker");
      io.Params.EXIF_XPAuthor = QStringLiteral("Ann");
      io.InjectMetadata(Dir.File(name), true, false);
    }
    return Dir.File(name);
  }

  // Types a new name into the name field as the user does.
  static void TypeName(TThumbsbrowser_InfoForm& f, const QString& text) {
    // Selecting the old text makes the keys replace it instead of adding to it. Key clicks also
    // raise the signals of real typing, some of which QLineEdit::setText does not send.
    f.Edit_FileName->setFocus();
    f.Edit_FileName->selectAll();
    QTest::keyClicks(f.Edit_FileName, text);
  }

  TempFolder Dir;
  QStringList Messages;
};

TEST_F(ThumbsInfoFormTest, CaptionAndExposureTexts) {
  TThumbsbrowser_InfoForm f(nullptr);
  // The index counts from 0 and the caption from 1, so 4 reads as n° 5; an index of -1 leaves the
  // number out.
  f.ShowPictureInfo(4, WriteJpeg(QStringLiteral("a.jpg"), false), 7, nullptr, nullptr, false);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Info Picture: n° 5"));
  f.ShowPictureInfo(-1, Dir.File(QStringLiteral("a.jpg")), 7, nullptr, nullptr, false);
  EXPECT_EQ(f.windowTitle(), QStringLiteral("Info Picture"));

  EXPECT_EQ(TThumbsbrowser_InfoForm::ExposureTimeText(0.004), QStringLiteral("1/250 sec"));
  EXPECT_EQ(TThumbsbrowser_InfoForm::ExposureTimeText(2.5), QStringLiteral("2.5 secs"));
  EXPECT_EQ(TThumbsbrowser_InfoForm::ExposureTimeText(0), QString());
  // A bias is shown as a nearby simple fraction: 0.67 becomes 2/3 and 0.3 becomes 1/3. Whole stops
  // are padded, hence the three blanks before the 1.
  EXPECT_EQ(TThumbsbrowser_InfoForm::ExposureBiasText(-0.67), QStringLiteral("- 2/3 stop"));
  EXPECT_EQ(TThumbsbrowser_InfoForm::ExposureBiasText(0.3), QStringLiteral("+ 1/3 stop"));
  EXPECT_EQ(TThumbsbrowser_InfoForm::ExposureBiasText(-0.5), QStringLiteral("- 1/2 stop"));
  EXPECT_EQ(TThumbsbrowser_InfoForm::ExposureBiasText(1.0), QStringLiteral("+   1 stops"));
  EXPECT_EQ(TThumbsbrowser_InfoForm::ExposureBiasText(0), QString());
}

TEST_F(ThumbsInfoFormTest, EditedExifTextsAreWrittenIntoTheFile) {
  const QString file = WriteJpeg(QStringLiteral("e.jpg"), true);
  TThumbsbrowser_InfoForm f(nullptr);
  // -5 differs from the index 2 passed below and from the -1 used for no index, so a later 2 shows
  // that the callback ran.
  int saved = -5;
  f.OnPictureSaved = [&](int32_t i) { saved = i; };
  f.ShowPictureInfo(2, file, 7, nullptr, nullptr, false);
  ASSERT_TRUE(f.Panel_info->isVisibleTo(&f));
  EXPECT_EQ(f.SG2->item(0, 0)->text(), QStringLiteral("Ann"));
  EXPECT_EQ(f.SG1->item(10, 0)->text(), QStringLiteral("ExposureTime:  "));
  EXPECT_FALSE(f.SG2->item(5, 0)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(f.Button_save->isEnabled());
  f.SG2->item(1, 0)->setText(QStringLiteral("Harbour"));
  EXPECT_TRUE(f.Button_save->isEnabled());
  EXPECT_EQ(f.Button_save->text(), QStringLiteral("Save"));
  QTest::mouseClick(f.Button_save, Qt::LeftButton);
  EXPECT_EQ(saved, 2);
  TImageEnIO io;
  // A separate reader takes the values from disk, so the checks do not depend on what the form
  // holds in memory. Author and software must come through an edit of the title unchanged.
  io.ParamsFromFile(file);
  EXPECT_EQ(io.Params.EXIF_XPTitle, QStringLiteral("Harbour"));
  EXPECT_EQ(io.Params.EXIF_XPAuthor, QStringLiteral("Ann"));
  EXPECT_EQ(io.Params.EXIF_Software, QStringLiteral("Maker"));
  EXPECT_FALSE(f.Button_save->isEnabled());
}

TEST_F(ThumbsInfoFormTest, RenameKeepsTheExtensionAndRefusesSeparatorsAndExistingFiles) {
  const QString file = WriteJpeg(QStringLiteral("old.jpg"), false);
  WriteJpeg(QStringLiteral("taken.jpg"), false);
  // The folder exists, so moving the file there would be possible; the refusal has to come from
  // the separator in the name.
  QDir().mkpath(Dir.File(QStringLiteral("sub")));
  TThumbsbrowser_InfoForm f(nullptr);
  QStringList renamed;
  f.OnPictureRenamed = [&](const QString& o, const QString& n) { renamed << o << n; };
  f.ShowPictureInfo(0, file, 7, nullptr, nullptr, false);
  EXPECT_FALSE(f.Panel_info->isVisibleTo(&f));
  EXPECT_TRUE(f.Panel_save->isVisibleTo(&f));

  struct TCase {
    QString Typed;
    bool Renamed;
  };
  // taken.png is refused because the file keeps its own extension: the name becomes taken.jpg,
  // which exists.
  const TCase refused[] = {{QStringLiteral("sub/moved.jpg"), false},
                           {QStringLiteral("../up.jpg"), false},
                           {QStringLiteral("taken.png"), false}};
  for (const TCase& c : refused) {
    Messages.clear();
    TypeName(f, c.Typed);
    EXPECT_EQ(f.Button_save->text(), QStringLiteral("Rename"));
    QTest::mouseClick(f.Button_save, Qt::LeftButton);
    EXPECT_EQ(Messages.size(), 1) << c.Typed.toStdString();
    EXPECT_TRUE(QFileInfo::exists(file)) << c.Typed.toStdString();
    EXPECT_EQ(f.FileName, file);
  }
  EXPECT_FALSE(QFileInfo::exists(Dir.File(QStringLiteral("sub/moved.jpg"))));
  EXPECT_TRUE(renamed.isEmpty());

  // Another extension typed keeps the file's own.
  TypeName(f, QStringLiteral("new.png"));
  QTest::mouseClick(f.Button_save, Qt::LeftButton);
  EXPECT_TRUE(QFileInfo::exists(Dir.File(QStringLiteral("new.jpg"))));
  EXPECT_FALSE(QFileInfo::exists(file));
  EXPECT_EQ(renamed, (QStringList{file, Dir.File(QStringLiteral("new.jpg"))}));
  EXPECT_EQ(f.FileName, Dir.File(QStringLiteral("new.jpg")));
}

// With 2 as the third argument, where the other tests pass 7, the name is read-only. That leaves
// EXIF texts as the thing to save, so Panel_save stays hidden for a file without them.
TEST_F(ThumbsInfoFormTest, MainWindowKindCannotRenameAndShowsSaveOnlyWithExif) {
  TThumbsbrowser_InfoForm f(nullptr);
  f.ShowPictureInfo(-1, WriteJpeg(QStringLiteral("plain.jpg"), false), 2, nullptr, nullptr, false);
  EXPECT_TRUE(f.Edit_FileName->isReadOnly());
  EXPECT_FALSE(f.Panel_save->isVisibleTo(&f));
  f.ShowPictureInfo(-1, WriteJpeg(QStringLiteral("exif.jpg"), true), 2, nullptr, nullptr, false);
  EXPECT_TRUE(f.Panel_save->isVisibleTo(&f));
}

TEST_F(ThumbsInfoFormTest, PreviewArrivesAndAClosedWindowGetsNoLatePreview) {
  const QString file = WriteJpeg(QStringLiteral("p.jpg"), false);
  {
    TThumbsbrowser_InfoForm f(nullptr);
    f.ShowPictureInfo(0, file, 7, nullptr, nullptr, false);
    ASSERT_TRUE(ProcessUntil([&] { return !f.PreviewBusy; }));
  }
  // Destroyed while its preview threads still run: their results go nowhere.
  for (int i = 0; i < 5; ++i) {
    auto f = std::make_unique<TThumbsbrowser_InfoForm>(nullptr);
    f->ShowPictureInfo(0, file, 7, nullptr, nullptr, false);
  }
  // Runs the event loop for 300 ms so that late results are delivered while their windows are
  // gone; a call into a destroyed one would have its chance to fail here.
  QTest::qWait(300);
  SUCCEED();
}

}  // namespace
