// File > Browse Pictures: the browse window and what it hands back to the editor.
#include <QtCore/QFile>
#include <QtGui/QAction>

#include "KG_Comps/Thumb.h"
#include "KG_Comps/ThumbsBrowser.h"
#include "dialogs/FormBrowsePictures.h"
#include "document/KavroObject_Container.h"
#include "document/Kavro_Editor_Notifications.h"
#include "base/Globals.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/vcl/StringList.h"

namespace {

// Free physical memory in megabytes, the import's limit; 256 when it cannot be read.
int64_t FreePhysicalMemoryMB() {
  // Reads the kernel's memory report, which exists on Linux. Where the file cannot be opened, or
  // has no MemAvailable line with a readable number, control falls through to the fixed 256.
  QFile info(QStringLiteral("/proc/meminfo"));
  if (info.open(QIODevice::ReadOnly))
    for (const QByteArray& line : info.readAll().split('\n'))
      if (line.startsWith("MemAvailable:")) {
        bool ok = false;
        // The label is 13 characters long, so a line "MemAvailable:   8123456 kB" leaves "8123456
        // kB" after trimming, and the part before the space gives 8123456 kB, returned as 7933 MB.
        const qint64 kb = line.mid(13).trimmed().split(' ').value(0).toLongLong(&ok);
        if (ok) return kb / 1024;
      }
  return 256;
}

// The selected pictures with their rotation marks, in browser order.
bool CollectSelected(TFormBrowsePictures* Form, QStringList& Names, TOpenFileRecords& Records) {
  // False means there is nothing to act on: no browse window yet, or no selected picture with a
  // name. The callers then leave the browser open.
  if (!Form || !Form->ThumbsBrowser1) return false;
  for (const TThumbEx* t : Form->ThumbsBrowser1->SelectedThumbs) {
    // A thumb without a name is skipped before either list grows, so record i belongs to name i.
    if (t->FullName.isEmpty()) continue;
    Names << t->FullName;
    TOpenFileRecord r;
    r.RotationMark = t->Rotation();
    Records.push_back(r);
  }
  return !Names.isEmpty();
}

}  // namespace

void TFormMain_Kavro::ConnectBrowseCommands() {
  SetCommandHandler(QStringLiteral("MenuItem_File_Browse"), [this] { MenuItem_File_BrowseClick(); });
}

void TFormMain_Kavro::MenuItem_File_BrowseClick() {
  // The window is built on the first call and shown again on later ones, so its callbacks are set
  // just once.
  if (!FormBrowsePictures) {
    auto* form = new TFormBrowsePictures(this);
    form->OnPaintCaption = [this](QObject* Sender, QPainter& Canvas, const QString& Caption, const QRect& Rect) {
      PaletteDrawCaption(Sender, Canvas, Rect, Caption);
    };
    form->OnLoad = [this](QObject*) { BrowserOpenSelected(); };
    form->OnLoadAsObjects = [this](QObject*) { BrowserImportObjects(); };
    form->OnLoadAsLayers = [this](QObject*) { BrowserImportLayers(); };
    FormBrowsePictures = form;
  }
  FormBrowsePictures->ShowBrowser(QString());
}

void TFormMain_Kavro::BrowserOpenSelected() {
  QStringList names;
  TOpenFileRecords records;
  if (!CollectSelected(FormBrowsePictures, names, records)) return;
  // The names and rotation marks are already copied out, so closing the browser cannot take the
  // selection away from the steps below.
  FormBrowsePictures->CloseBrowser();
  TStringList files;
  for (const QString& n : names) files.Add(n);
  OpenFiles(&files, &records, true);
}

void TFormMain_Kavro::BrowserImportObjects() {
  QStringList names;
  TOpenFileRecords records;
  // The selection is read last; without a container or an open project the browser stays open and
  // nothing is imported.
  if (!G_ObjectContainer || !Project_IsOpen() || !CollectSelected(FormBrowsePictures, names, records)) return;
  FormBrowsePictures->CloseBrowser();
  // No picture callback is passed here, whereas BrowserImportLayers passes one that turns a
  // picture into a layer.
  G_ObjectContainer->ImportFiles(names, ObjKind_ByExtension, this, nullptr, false, FreePhysicalMemoryMB());
  if (QAction* show = Command(QStringLiteral("ShowObjectsRepositoryWindow1")))
    if (HasCommandHandler(show->objectName())) show->trigger();
}

void TFormMain_Kavro::BrowserImportLayers() {
  QStringList names;
  TOpenFileRecords records;
  if (!G_ObjectContainer || !Project_IsOpen() || !CollectSelected(FormBrowsePictures, names, records)) return;
  FormBrowsePictures->CloseBrowser();
  G_ObjectContainer->ImportFiles(
      names, ObjKind_ByExtension, this,
      [this](QObject*, TBitmap& Picture, const QString&, int32_t, const QString& FileName) {
        ImportedPictureToLayer(Picture, QString(), FileName, false);
      },
      false, FreePhysicalMemoryMB());
  if (RefreshView) RefreshView(false, false);
}
