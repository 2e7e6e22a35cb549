// A damaged project opened through File > Open gets words that name its file and say what is
// wrong, never the box that asks for a report of a fault of the program, and leaves no tab.
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>

#include <functional>

#include "UserPath.h"
#include "base/Globals.h"
#include "document/Kavro_Editor_BackgroundSave.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "kg_paths.h"
#include "mainwindow/FormMain.h"
#include "platform/win/Dialogs.h"

namespace {

QByteArray Bytes(const QString& File) {
  QFile f(File);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& File, const QByteArray& Bytes) {
  QFile f(File);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(Bytes);
}

class DamagedProjectTest : public UserPathTest {};

TEST_F(DamagedProjectTest, EachDamageIsToldWithTheFilesName) {
  QImage image(20, 14, QImage::Format_ARGB32);
  image.fill(qRgba(40, 120, 200, 160));  // some transparency: a layer of its own
  OpenImage(image);
  const QString kcs = Temp.File(QStringLiteral("proj.kcs")), dat = Temp.File(QStringLiteral("proj.dat"));
  QStringList told;
  int unexpected = 0;
  SetDialogAnswerer([&](const TDialogRequest& r) {
    TDialogAnswer a;
    a.Result = r.Kind == dkSaveFile ? mrOk : mrYes;
    if (r.Kind == dkSaveFile) a.FileNames = QStringList{kcs};
    if (r.Kind == dkMessageDlg && r.DlgType != mtConfirmation) told << r.Text;
    if (r.Kind == dkShowMessage) {
      told << r.Text;
      if (r.Text.startsWith(UnexpectedErrorText)) ++unexpected;
    }
    return a;
  });
  ASSERT_TRUE(RunMenu(Form, {QStringLiteral("File"), QStringLiteral("Save Kavro Project..")}));
  BackgroundSave_WaitAll();
  const QByteArray data = Bytes(kcs), descriptor = Bytes(dat);
  const QList<QByteArray> lines = descriptor.split('\n');
  ASSERT_GT(lines.size(), 28) << descriptor.toStdString();
  ASSERT_EQ(lines[17].trimmed(), "1");  // one picture layer
  // The descriptor with line Index (from 0) replaced, or cut before it.
  auto lineSet = [&](int Index, const QByteArray& Value) {
    QList<QByteArray> l = lines;
    l[Index] = Value + "\r";
    return l.join('\n');
  };
  auto cutAt = [&](int Index) { return QByteArray(lines.mid(0, Index).join('\n')).append('\n'); };
  QByteArray hugeBmp = data;
  for (int at : {18, 22}) {  // the background's width and height: 60000
    hugeBmp[at] = char(0x60), hugeBmp[at + 1] = char(0xEA), hugeBmp[at + 2] = 0, hugeBmp[at + 3] = 0;
  }
  // A first-version pair (fuzz/corpus/project/) whose layer picture is one column wide: no room for
  // its transparency beside its colours.
  const QByteArray firstVersion =
      Bytes(QStringLiteral(KG_SOURCE_DIR "/fuzz/corpus/project/layer_name_every_byte.seed"));
  const qsizetype separator = firstVersion.indexOf("\n--data--\n");
  ASSERT_GT(separator, 0);
  const struct {
    const char* What;
    QByteArray Descriptor;  // empty: no descriptor
    QByteArray Data;
    const char* Words;
  } cases[] = {
      {"a background of 10^12 bytes", lineSet(16, "1000000000000"), data, "a picture is missing"},
      {"a background past the data", lineSet(16, QByteArray::number(data.size() + 1)), data, "a picture is missing"},
      {"a layer past the data", lineSet(22, QByteArray::number(data.size())), data, "a picture is missing"},
      {"a text layer declared, its lines missing", lineSet(18, "1"), data, "lines of its description are missing"},
      {"the layer lines cut", cutAt(21), data, "lines of its description are missing"},
      {"a word for a number", lineSet(3, "seventy-two"), data, "\"seventy-two\" stands where a number belongs"},
      {"a count past 32 bits", lineSet(17, "4294967297"), data, "out of range"},
      {"an empty descriptor", QByteArray("\n"), data, "is damaged"},
      {"no descriptor", QByteArray(), data, "proj.dat\" is missing"},
      {"a background claiming 60000 x 60000", descriptor, hugeBmp, "a picture in it cannot be read"},
      {"a first-version layer one column wide", firstVersion.left(separator), firstVersion.mid(separator + 10),
       "a layer's picture has no room for its transparency"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    QFile::remove(dat);
    if (!c.Descriptor.isEmpty()) Write(dat, c.Descriptor);
    Write(kcs, c.Data);
    told.clear();
    const int projects = G_ProjectsShell->Count();
    OpenPicture(kcs);
    ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    EXPECT_TRUE(told[0].contains(kcs)) << told[0].toStdString();
    EXPECT_TRUE(told[0].contains(QLatin1String(c.Words))) << told[0].toStdString();
    EXPECT_EQ(unexpected, 0) << told[0].toStdString();
    EXPECT_EQ(G_ProjectsShell->Count(), projects);
    EXPECT_EQ(Bytes(kcs), c.Data);  // nothing is written back
  }
  // The undamaged pair opens.
  Write(dat, descriptor);
  Write(kcs, data);
  told.clear();
  const int projects = G_ProjectsShell->Count();
  OpenPicture(kcs);
  EXPECT_TRUE(told.isEmpty()) << told.join(" | ").toStdString();
  EXPECT_EQ(G_ProjectsShell->Count(), projects + 1);
}

}  // namespace
