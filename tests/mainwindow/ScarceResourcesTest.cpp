// What a user meets when a picture cannot be had: too little memory, a damaged file, a name that
// is no picture. Each says so in words naming the file, never as a program fault, and the
// projects already open stay as they were.
#include <sys/inotify.h>
#include <sys/mount.h>
#include <unistd.h>
#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtGui/QClipboard>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>

#include <cstring>
#include <functional>

#include "UserPath.h"
#include "UserSteps.h"
#include "adjustments/FormCorrections.h"
#include "adjustments/FormFilters.h"
#include "adjustments/FormResizeRescale.h"
#include "base/Globals.h"
#include "dialogs/FormNewLayer.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Layers.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Editor_Undo.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "mainwindow/Startup.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/MemoryRoom.h"
#include "platform/win/Dialogs.h"
#include "platform/win/ModalForms.h"
#include "support/TestPictures.h"

namespace {

class ScarceResourcesTest : public UserPathTest {
 protected:
  void TearDown() override {
    Memory_SetFreeBytesSource(nullptr);
    UserPathTest::TearDown();
  }
  QString Picture(const QString& Name, int W, int H) {
    QImage image(W, H, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 40));
    const QString path = Temp.File(Name);
    EXPECT_TRUE(image.save(path));
    return path;
  }
  // The texts of the messages shown since the last call.
  static QStringList Messages() {
    QStringList texts;
    for (const TDialogRequest& r : DialogLog())
      if (r.Kind == dkMessageDlg || r.Kind == dkShowMessage || r.Kind == dkMessageBox) texts << r.Text;
    ClearDialogLog();
    return texts;
  }
  // Opens the first picture: the project that must stay as it is.
  void OpenFirst() {
    OpenPicture(Picture(QStringLiteral("first.png"), 40, 30));
    ASSERT_EQ(G_ProjectsShell->Count(), 1);
    ClearDialogLog();
  }
  // Edit > Command (the size dialog's page), the new size typed in and applied.
  void ApplySize(const char* Command, bool Proportional, int W, int H) {
    RunMenu(Form, {QStringLiteral("Edit"), QLatin1String(Command)});
    TFormResizeRescale* d = Form->FormResizeRescale;
    ASSERT_TRUE(d && d->isVisible());
    d->CheckBox1->setChecked(Proportional);
    TypeInto(d->UpDown1, W);
    TypeInto(d->UpDown2, H);
    // A refusal is the dialog's to say: nothing may escape the click into Qt's event delivery.
    EXPECT_NO_THROW(ClickButton(d->BitBtn1));
    if (Form->FormResizeRescale) Form->FormResizeRescale->close();
  }
  // Layer > Image Layer > New Blank Layer.. of W x H.
  void AddBlankLayer(int W, int H) {
    ScopedModalFormAnswerer answer([W, H](QDialog& d) {
      auto& f = static_cast<TFormNewLayer&>(d);
      f.PegtopIntEdit1->setValue(W);
      f.PegtopIntEdit2->setValue(H);
      f.BitBtn1->click();
      return int32_t(mrOk);
    });
    RunMenu(Form, {QStringLiteral("Layer"), QStringLiteral("Image Layer"), QStringLiteral("New Blank Layer..")});
  }
  static void TypeInto(QSpinBox* Spin, int Value) {
    auto* edit = Spin->findChild<QLineEdit*>();
    edit->selectAll();
    QTest::keyClicks(edit, QString::number(Value));
  }
  static void ExpectFirstStillCurrent() {
    EXPECT_EQ(G_ProjectsShell->Count(), 1);
    ASSERT_TRUE(G_CurrentProject && G_Output);
    EXPECT_TRUE(G_CurrentProject->FileName.endsWith(QStringLiteral("first.png")));
    EXPECT_EQ(G_Output->Background->Width(), 40);
  }
};

TEST_F(ScarceResourcesTest, APictureTooLargeForTheFreeMemoryIsRefusedWithItsNeedAndNothingIsLost) {
  OpenFirst();
  const QString big = Picture(QStringLiteral("big.png"), 6000, 5000);  // 86 MB as a picture
  Memory_SetFreeBytesSource([] { return int64_t(120) << 20; });
  OpenPicture(big);
  const QStringList shown = Messages();
  ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(shown[0], QStringLiteral("\"%1\" cannot be opened: The picture is too large for this computer's memory (it "
                                     "needs 0.3 GB, 0.0 GB are free)")
                          .arg(QDir::toNativeSeparators(big)));
  ExpectFirstStillCurrent();
}

TEST_F(ScarceResourcesTest, ADamagedPictureIsNamedAndSaidToBeDamagedNotAProgramFault) {
  OpenFirst();
  const QString png = Picture(QStringLiteral("broken.png"), 300, 200);
  QFile f(png);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.seek(29);  // the header's checksum: no row can be read
  f.write("XXXX");
  f.close();
  OpenPicture(png);
  const QStringList shown = Messages();
  ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("\"%1\" cannot be opened: the file is damaged (PNG: ").arg(png)))
      << shown[0].toStdString();
  ExpectFirstStillCurrent();
}

// A 32-bit BMP with an alpha mask in a V4 header, bottom-up, as other programs write one: neither
// Qt nor the program writes alpha into a BMP.
QByteArray Bmp32WithAlpha(const QImage& Argb) {
  QByteArray b;
  const auto put = [&b](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.append(char(v >> (8 * i)));
  };
  const uint32_t head = 14 + 108, pixels = uint32_t(Argb.width() * Argb.height() * 4);
  b.append("BM");
  put(head + pixels, 4);
  put(0, 4);
  put(head, 4);
  put(108, 4);
  put(uint32_t(Argb.width()), 4);
  put(uint32_t(Argb.height()), 4);
  put(1, 2);
  put(32, 2);
  put(3, 4);  // bit fields
  put(pixels, 4);
  put(2835, 4);
  put(2835, 4);
  put(0, 4);
  put(0, 4);
  for (uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) put(mask, 4);
  put(0x73524742, 4);                   // sRGB
  b.append(QByteArray(36 + 12, '\0'));  // end points and gamma
  for (int y = Argb.height() - 1; y >= 0; --y)
    for (int x = 0; x < Argb.width(); ++x) put(Argb.pixel(x, y), 4);
  return b;
}

// One rule for every reader: a cut file opens with the rows that are there and a warning naming
// it and them. A picture with alpha opens as a layer, through a road of its own.
TEST_F(ScarceResourcesTest, ACutPictureOfEveryReaderOpensWithItsRowsAndAWarningNamingIt) {
  struct TCase {
    const char* Name;
    const char* Format;
    bool Alpha;
    int KeptThirds;  // of the file's bytes
    bool FromBottom;
    // Bands of rows of one colour in a palette: libpng reads the PNG, whose data is one small piece.
    bool Bands = false;
  };
  const TCase cases[] = {
      {"cut.jpg", "JPG", false, 1, false},      {"cut.png", "PNG", false, 2, false},
      {"cut_alpha.png", "PNG", true, 2, false}, {"cut.bmp", "BMP", false, 2, true},
      {"cut_alpha.bmp", "BMP", true, 2, true},  {"cut_bands.png", "PNG", false, 2, false, true},
  };
  constexpr int W = 300, H = 240;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    QImage photo(W, H, c.Alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    uint32_t seed = 5;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        seed = seed * 1664525u + 1013904223u;
        photo.setPixel(x, y,
                       c.Bands ? qRgb(y / 16 * 16, 255 - y / 16 * 16, 90)
                               : qRgba(int(seed >> 24), x * 255 / W, y, c.Alpha ? (x + 3 * y) % 256 : 255));
      }
    const QString whole = Temp.File(QStringLiteral("whole_") + QLatin1String(c.Name));
    if (c.Alpha && QByteArray(c.Format) == "BMP") {
      QFile file(whole);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(Bmp32WithAlpha(photo));
    } else {
      // The bands compressed their most: a few hundred bytes.
      ASSERT_TRUE(
          (c.Bands ? photo.convertToFormat(QImage::Format_Indexed8) : photo).save(whole, c.Format, c.Bands ? 0 : 90));
    }
    ASSERT_EQ(ImgIO_HasAlpha(whole), c.Alpha);
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QByteArray bytes = in.readAll();
    const QString cut = Temp.File(QLatin1String(c.Name));
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() * c.KeptThirds / 3));
    out.close();

    const int projects = G_ProjectsShell ? G_ProjectsShell->Count() : 0;
    OpenPicture(cut);
    const QStringList shown = Messages();
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    const QRegularExpression words(QStringLiteral("^\"%1\" is damaged: only the %2 (\\d+) rows could be read$")
                                       .arg(QRegularExpression::escape(QDir::toNativeSeparators(cut)),
                                            c.FromBottom ? QStringLiteral("bottom") : QStringLiteral("top")));
    const QRegularExpressionMatch match = words.match(shown[0]);
    ASSERT_TRUE(match.hasMatch()) << shown[0].toStdString();
    const int rows = match.captured(1).toInt();
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, H);
    ASSERT_EQ(G_ProjectsShell->Count(), projects + 1);
    ASSERT_TRUE(G_CurrentProject && G_Output);
    EXPECT_TRUE(G_CurrentProject->FileName.endsWith(QLatin1String(c.Name)));
    // The rows that are there, as the whole file gives them.
    TBitmap opened, expected;
    if (c.Alpha) {
      ASSERT_EQ(G_Output->ImgLayerCount(), 1);
      Layers_LoadBitmap(false, 1, opened);
      ImgIO_LoadAlphaPicture(expected, ImgIO_ReadPictureFile(whole));
    } else {
      opened.Assign(*G_Output->Background);
      ImgIO_LoadPicture(expected, whole, QString());
    }
    ASSERT_EQ(opened.Width(), W);
    ASSERT_EQ(opened.Height(), H);
    ASSERT_EQ(opened.PixelFormat(), expected.PixelFormat());
    for (int i = 0; i < rows; ++i) {
      const int y = c.FromBottom ? H - 1 - i : i;
      ASSERT_EQ(std::memcmp(opened.ScanLine(y), expected.ScanLine(y), size_t(opened.BytesPerLine())), 0) << "row " << y;
    }
    // The alpha kept: the fourth byte is the transparency of what was written.
    const int held = c.FromBottom ? H - 1 : 0;
    for (int x = 0; c.Alpha && x < W; ++x)
      ASSERT_EQ(opened.ScanLine(held)[4 * x + 3], 255 - qAlpha(photo.pixel(x, held))) << "x " << x;
  }
}

// How often a file is opened from now on, as the system saw it. Closes are watched too: the
// system merges like events that follow each other unread.
class TOpenCount {
 public:
  explicit TOpenCount(const QString& File) : Fd(inotify_init1(IN_NONBLOCK)) {
    EXPECT_GE(inotify_add_watch(Fd, QFile::encodeName(File).constData(), IN_OPEN | IN_CLOSE), 0);
  }
  ~TOpenCount() { ::close(Fd); }
  int Count() {
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = ::read(Fd, buffer, sizeof buffer)) > 0)
      for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        if (reinterpret_cast<inotify_event*>(p)->mask & IN_OPEN) ++Opens;
    return Opens;
  }

 private:
  int Fd;
  int Opens = 0;
};

TEST_F(ScarceResourcesTest, ALayeredPsdOpensFromOneReadAndACutOneWithAWarning) {
  const QByteArray whole = MakePsd();
  // The merged picture's last 30 bytes gone: its green channel ends early, its blue is missing.
  const struct {
    const char* Name;
    QByteArray Bytes;
    const char* Words;
  } cases[] = {{"layers.psd", whole, nullptr},
               {"cut.psd", whole.left(whole.size() - 30), "\"%1\" is damaged: only part of it could be read"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString file = Temp.File(QLatin1String(c.Name));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(c.Bytes);
    f.close();
    TOpenCount opens(file);
    OpenPicture(file);
    const QStringList shown = Messages();
    EXPECT_EQ(shown.join(QLatin1Char('\n')).toStdString(),
              c.Words ? QString::fromLatin1(c.Words).arg(file).toStdString() : "");
    ASSERT_TRUE(G_CurrentProject && G_Output);
    EXPECT_TRUE(G_CurrentProject->FileName.endsWith(QLatin1String(c.Name)));
    EXPECT_EQ(G_Output->ImgLayerCount(), 2);  // the top layer and the merged picture
    EXPECT_EQ(opens.Count(), 1);
  }
}

TEST_F(ScarceResourcesTest, NamesThatAreNoPicturesGetOneMessageNamingEach) {
  OpenFirst();
  const QString missing = Temp.File(QStringLiteral("missing.png"));
  const QString folder = Temp.File(QStringLiteral("folder.png"));
  QDir().mkpath(folder);
  SetDialogAnswerer([&](const TDialogRequest& r) {
    TDialogAnswer a;
    if (r.Kind == dkOpenFile) {
      a.Result = mrOk;
      a.FileNames = QStringList{missing, folder};
    }
    return a;
  });
  RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Open Picture from File..")});
  SetDialogAnswerer({});
  QApplication::processEvents();
  const QStringList shown = Messages();
  ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(
      shown[0],
      QStringLiteral("These cannot be opened:\n\n\"%1\": there is no such file\n\"%2\": it is a folder, not a picture")
          .arg(missing, folder));
  ExpectFirstStillCurrent();
}

// The room left beside the margin every weighing keeps: 96 MB plus Bytes.
void LeaveRoom(int64_t Bytes) {
  Memory_SetFreeBytesSource([Bytes] { return (int64_t(96) << 20) + Bytes; });
}

bool SameBackground(const TBitmap& A) {
  const TBitmap& B = *G_Output->Background;
  if (A.Width() != B.Width() || A.Height() != B.Height() || A.PixelFormat() != B.PixelFormat()) return false;
  for (int32_t y = 0; y < A.Height(); ++y)
    if (std::memcmp(A.ScanLine(y), B.ScanLine(y), size_t(A.BytesPerLine())) != 0) return false;
  return true;
}

// Each command that makes a larger picture, a new layer or a new project, or stores the effect of
// a dialog, run as a user runs it with too little memory left for what it makes: refused with the
// need and the room before it starts, the picture, its layers, its undo steps and the open
// projects as they were.
TEST_F(ScarceResourcesTest, ACommandThatCannotHaveItsPicturesIsRefusedBeforeItChangesAnything) {
  const auto run = [this](const QStringList& Path) { return [this, Path] { RunMenu(Form, Path); }; };
  const auto resize = [this](const char* Command, bool Proportional, int W, int H) {
    return [=, this] { ApplySize(Command, Proportional, W, H); };
  };
  // A dialog that previews its effect: Apply with room to spare, then Ok without; Cancel after.
  using TDialogOf = std::function<TAdjustmentDialog*()>;
  const TDialogOf filters = [this] { return Form->FormFilters; };
  const TDialogOf corrections = [this] { return Form->FormCorrections; };
  const auto adjust = [this](const QStringList& Path, const TDialogOf& Dialog) {
    return [=, this] {
      LeaveRoom(int64_t(1) << 40);
      RunMenu(Form, Path);
      TAdjustmentDialog* d = Dialog();
      ASSERT_TRUE(d && d->isVisible());
      ASSERT_TRUE(ClickButton(d->btnApply));
      LeaveRoom(0);
      EXPECT_NO_THROW(ClickButton(d->BitBtn2));
    };
  };
  const auto cancel = [](const TDialogOf& Dialog) {
    return [=] {
      TAdjustmentDialog* d = Dialog();
      ASSERT_TRUE(d && d->isVisible()) << "the refused Ok closed the dialog";
      ScopedDialogAnswerer yes([](const TDialogRequest&) { return TDialogAnswer{mrYes, {}, {}}; });
      ClickButton(d->BitBtn1);
      ClearDialogLog();
    };
  };
  struct TCase {
    const char* Name;
    std::function<void()> Command;
    std::function<void()> After = {};
  };
  const TCase cases[] = {
      {"filter", adjust({QStringLiteral("Detail/Noise/Lens"), QStringLiteral("Gaussian Blur..")}, filters),
       cancel(filters)},
      {"correction", adjust({QStringLiteral("Exposure"), QStringLiteral("Brightness / Contrast..")}, corrections),
       cancel(corrections)},
      {"rescale", resize("Rescale Project..", false, 1800, 1200)},
      {"canvas size", resize("Change Canvas Size..", false, 1800, 1200)},
      {"rotate left", run({QStringLiteral("Transform"), QStringLiteral("Rotate 90° Left")})},
      {"rotate 180", run({QStringLiteral("Transform"), QStringLiteral("Rotate 180°")})},
      {"new blank layer", [this] { AddBlankLayer(600, 400); }},
      {"layer from background", run({QStringLiteral("Layer"), QStringLiteral("Image Layer"),
                                     QStringLiteral("New Copy From"), QStringLiteral("Background")})},
      {"paste as new layer",
       [this] {
         LeaveRoom(int64_t(1) << 40);
         RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Copy")});
         LeaveRoom(0);
         RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Paste Object as new layer")});
       }},
      {"new picture from the clipboard",
       [this] {
         QImage copied(600, 400, QImage::Format_RGB32);
         copied.fill(qRgb(10, 200, 30));
         QGuiApplication::clipboard()->setImage(copied);
         RunMenu(Form, {QStringLiteral("File"), QStringLiteral("New"), QStringLiteral("From Clipboard")});
       }},
  };
  OpenFirst();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap before;
    before.Assign(*G_Output->Background);
    const int32_t layers = G_Output->ImgLayerCount(), undo = G_CurrentProject->UndoPosition;
    LeaveRoom(0);
    c.Command();
    BackgroundSave_WaitAll();
    const QStringList shown = Messages();
    Memory_SetFreeBytesSource(nullptr);
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("The picture is too large for this computer's memory (it needs ")))
        << shown[0].toStdString();
    ExpectFirstStillCurrent();
    EXPECT_TRUE(SameBackground(before));
    EXPECT_EQ(G_Output->ImgLayerCount(), layers);
    EXPECT_EQ(G_CurrentProject->UndoPosition, undo);
    if (c.After) c.After();
  }
}

// A rescale that takes the layers along has room for every layer it makes as well as for the
// background: the question comes first, once, and the answer decides what is weighed.
TEST_F(ScarceResourcesTest, ARescaleWeighsTheLayersItResizesAlong) {
  struct TCase {
    const char* Name;
    int32_t Answer;
    bool Refused;
  };
  const TCase cases[] = {{"layers along", mrYes, true}, {"background alone", mrNo, false}};
  OpenFirst();
  AddBlankLayer(600, 400);
  BackgroundSave_WaitAll();
  ASSERT_EQ(G_Output->ImgLayerCount(), 1);
  ClearDialogLog();
  const QString question =
      QStringLiteral("This Project contains Layers, do you want to resize all layers accordingly too?");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ScopedDialogAnswerer answer([&](const TDialogRequest& r) {
      TDialogAnswer a;
      a.Result = r.Text == question ? c.Answer : mrOk;
      return a;
    });
    // Ten times the size: the background's pictures fit in the room, the layer's 96 MB do not.
    LeaveRoom(int64_t(16) << 20);
    ApplySize("Rescale Project..", false, 400, 300);
    BackgroundSave_WaitAll();
    Memory_SetFreeBytesSource(nullptr);
    const QStringList shown = Messages();
    ASSERT_EQ(shown.size(), c.Refused ? 2 : 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(shown.count(question), 1);
    if (c.Refused) {
      EXPECT_TRUE(shown.last().startsWith(QStringLiteral("The picture is too large for this computer's memory")));
    }
    EXPECT_EQ(G_Output->Background->Width(), c.Refused ? 40 : 400);
    EXPECT_EQ(G_Output->ImgLayer(1)->GetWidth(), 600);
  }
}

// The undo pictures held in memory count as room: a command that fits only once they have gone to
// their files runs, and its step and the earlier ones still undo.
TEST_F(ScarceResourcesTest, UndoPicturesHeldInMemoryGiveWayToACommandThatNeedsTheRoom) {
  OpenFirst();
  TBitmap original;
  original.Assign(*G_Output->Background);
  const QStringList rotate{QStringLiteral("Transform"), QStringLiteral("Rotate 180°")};
  for (int i = 0; i < 4; ++i) RunMenu(Form, rotate);
  BackgroundSave_WaitAll();
  ASSERT_TRUE(Undo_HoldsPicture(G_CurrentProject->UndoPosition));
  const int64_t picture = Editor_PictureBytes(40, 30, 24);
  // Three pictures are needed, four are held, one is free.
  LeaveRoom(picture);
  RunMenu(Form, rotate);
  BackgroundSave_WaitAll();
  Memory_SetFreeBytesSource(nullptr);
  EXPECT_EQ(Messages(), QStringList());
  EXPECT_FALSE(Undo_HoldsPicture(G_CurrentProject->UndoPosition - 1));
  // Five half turns from the original: undone, back where it started.
  for (int i = 0; i < 5; ++i) RunMenu(Form, {QStringLiteral("Edit"), QStringLiteral("Undo")});
  BackgroundSave_WaitAll();
  EXPECT_TRUE(SameBackground(original));
}

// A project parked in memory gives way as well: its layer stack goes to its project folder, and
// the project comes back whole when its tab is clicked.
TEST_F(ScarceResourcesTest, AProjectParkedInMemoryGivesWayAndComesBackWhole) {
  OpenFirst();
  TBitmap first;
  first.Assign(*G_Output->Background);
  OpenPicture(Picture(QStringLiteral("second.png"), 40, 30));
  ASSERT_EQ(G_ProjectsShell->Count(), 2);
  ASSERT_TRUE(G_ProjectsShell->Item(0)->ParkedOutput);
  ClearDialogLog();
  // Three pictures are needed and one is free: the parked stack holds the rest.
  LeaveRoom(Editor_PictureBytes(40, 30, 24));
  RunMenu(Form, {QStringLiteral("Transform"), QStringLiteral("Rotate 180°")});
  BackgroundSave_WaitAll();
  Memory_SetFreeBytesSource(nullptr);
  EXPECT_EQ(Messages(), QStringList());
  EXPECT_FALSE(G_ProjectsShell->Item(0)->ParkedOutput);
  QTabBar* tabs = Form->TabPageControl->tabBar();
  QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
  QApplication::processEvents();
  ASSERT_EQ(G_CurrentProject, G_ProjectsShell->Item(0));
  EXPECT_TRUE(SameBackground(first));
}

QByteArray FileBytes(const QString& Name) {
  QFile f(Name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteBytes(const QString& Name, const QByteArray& Bytes) {
  QFile f(Name);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Bytes);
}

// What project saves killed half-way leave beside the projects is settled at the next start: the
// old pair stays or comes back whole, the pending files go, and files of other programs stay.
TEST_F(ScarceResourcesTest, AProjectSaveKilledHalfWayIsSettledAtTheNextStart) {
  OpenFirst();
  const QString folder = Temp.File(QStringLiteral("projects"));
  QDir().mkpath(folder);
  const auto save = [this](const QString& File) {
    SetDialogAnswerer([File](const TDialogRequest& r) {
      TDialogAnswer a;
      a.Result = r.Kind == dkSaveFile ? mrOk : mrYes;
      if (r.Kind == dkSaveFile) a.FileNames = QStringList{File};
      return a;
    });
    RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Save Kavro Project..")});
    SetDialogAnswerer({});
  };
  const QString p = folder + QStringLiteral("/p.kcs"), q = folder + QStringLiteral("/q.kcs");
  save(p);
  save(q);
  ASSERT_TRUE(QFile::exists(p) && QFile::exists(q));
  const QByteArray pData = FileBytes(p), qData = FileBytes(q),
                   descriptor = FileBytes(folder + QStringLiteral("/q.dat"));
  // p: killed while its new files were written. q: killed once its old data file was set aside.
  WriteBytes(folder + QStringLiteral("/.p.kcs.part"), pData.left(100));
  WriteBytes(folder + QStringLiteral("/.p.dat.part"), descriptor);
  ASSERT_TRUE(QFile::rename(q, folder + QStringLiteral("/.q.kcs.old.part")));
  WriteBytes(folder + QStringLiteral("/.q.kcs.part"), qData);
  WriteBytes(folder + QStringLiteral("/.q.dat.part"), descriptor);
  // Files of other programs that look alike.
  WriteBytes(folder + QStringLiteral("/photo.jpg.part"), "a download");
  WriteBytes(folder + QStringLiteral("/.notes.kcs.part"), "a note");

  SetDialogAnswerer([](const TDialogRequest&) {
    TDialogAnswer a;
    a.Result = mrNo;
    return a;
  });
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Exit")}));
  QApplication::processEvents();
  Kavro_Finish(Form);
  SetDialogAnswerer({});
  Form = Kavro_Start({});
  ASSERT_TRUE(Form);
  QApplication::processEvents();

  QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
  left.sort();
  EXPECT_EQ(left, (QStringList{QStringLiteral(".notes.kcs.part"), QStringLiteral("p.dat"), QStringLiteral("p.kcs"),
                               QStringLiteral("photo.jpg.part"), QStringLiteral("q.dat"), QStringLiteral("q.kcs")}));
  EXPECT_EQ(FileBytes(p), pData);
  EXPECT_EQ(FileBytes(q), qData);
}

// The working folder on a disk that is full: the words say so, with the room needed and free,
// and never name the program's own working file.
class FullWorkingFolderTest : public ScarceResourcesTest {
 protected:
  void SetUp() override {
    const QString tmp = Temp.File(QStringLiteral("home/tmp"));
    QDir().mkpath(tmp);
    if (::geteuid() != 0 || ::mount("tmpfs", QFile::encodeName(tmp).constData(), "tmpfs", 0, "size=1m") != 0)
      GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
    Mounted = tmp;
    ScarceResourcesTest::SetUp();
  }
  void TearDown() override {
    if (Form) ScarceResourcesTest::TearDown();
    if (!Mounted.isEmpty()) ::umount2(QFile::encodeName(Mounted).constData(), MNT_DETACH);
  }
  QString Mounted;
};

TEST_F(FullWorkingFolderTest, AFullWorkingFolderIsNamedWithTheRoomNeededAndFree) {
  OpenPicture(Picture(QStringLiteral("wide.png"), 1000, 800));  // a working copy of 2.3 MB
  BackgroundSave_WaitAll();
  QApplication::processEvents();
  const QStringList shown = Messages();
  ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
  const QString folder = QDir::cleanPath(G_InstanceTempFolder);
  EXPECT_TRUE(shown[0].startsWith(QStringLiteral("The working folder \"%1\" is full: 3 MB needed, ").arg(folder)))
      << shown[0].toStdString();
  EXPECT_TRUE(shown[0].endsWith(QStringLiteral(" KB free"))) << shown[0].toStdString();  // of a disc of 1 MB
}

}  // namespace
