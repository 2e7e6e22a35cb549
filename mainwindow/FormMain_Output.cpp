// The File menu's output commands: print, send by e-mail and the web album.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

#include "base/Globals.h"
#include "document/ImageIO.h"
#include "document/Kavro_Editor_Composition.h"
#include "document/Kavro_Editor_Project_Types.h"
#include "document/Kavro_Output.h"
#include "mainwindow/FormMain.h"
#include "platform/vcl/Bitmap.h"
#include "platform/win/Dialogs.h"
#include "production/FormPrintPicture.h"
#include "production/FormWebGallery.h"
#include "production/SendMail.h"

// Binds three File menu items to their handlers by command name. Print and mail start alike:
// without an open project they do nothing, else they commit a pending layer tool, recompose, and
// take the result from Layers_ShownPicture. Print hands that picture to its form, while mail first
// writes it to a file and attaches the file's path. The web album needs no open project and only
// shows its window.
void TFormMain_Kavro::ConnectOutputCommands() {
  SetCommandHandler(QStringLiteral("MenuItem_File_Print"), [this] { MenuItem_File_PrintClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_SendbyEmail"), [this] { MenuItem_File_SendbyEmailClick(); });
  SetCommandHandler(QStringLiteral("MenuItem_File_WebAlbum"), [this] { MenuItem_File_WebAlbumClick(); });
}

// The suffix is upper-cased for the comparison only, so the name keeps its own spelling:
// "Photo.JPG" gives ".JPG", while "scan.psd" or a name without a suffix gives ".png".
QString TFormMain_Kavro::MailExtensionOf(const QString& FileName) {
  const QString ext = QFileInfo(FileName).suffix().toUpper();
  static const QStringList kept{QStringLiteral("BMP"), QStringLiteral("JPG"), QStringLiteral("JPEG"),
                                QStringLiteral("GIF"), QStringLiteral("PNG"), QStringLiteral("PCX"),
                                QStringLiteral("TIF"), QStringLiteral("TIFF")};
  return kept.contains(ext) ? QLatin1Char('.') + QFileInfo(FileName).suffix() : QStringLiteral(".png");
}

void TFormMain_Kavro::MenuItem_File_PrintClick() {
  if (!ProjectIsOpen()) return;
  // Committed before recomposing, so that the composition can take in what the tool still held.
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  Recompose();
  TFormPrintPicture* form = FormPrintPicture.data();
  GetEditDialog(form);
  // Stored back so that the next click starts from the form GetEditDialog left in the local
  // pointer.
  FormPrintPicture = form;
  form->ShowWithBitmap(Layers_ShownPicture());
}

void TFormMain_Kavro::MenuItem_File_WebAlbumClick() {
  TFormWebGallery* form = FormWebGallery.data();
  GetEditDialog(form);
  FormWebGallery = form;
  form->show();
  form->raise();
}

void TFormMain_Kavro::MenuItem_File_SendbyEmailClick() {
  if (!ProjectIsOpen()) return;
  if (CommitPendingLayerTool) CommitPendingLayerTool();
  Recompose();
  // Only the last suffix is dropped: "trip.v2.psd" is mailed as "trip.v2.png", and a project
  // without a file name as "picture.png".
  const QString base = QFileInfo(G_CurrentProject->FileName).completeBaseName();
  const QString name = (base.isEmpty() ? QStringLiteral("picture") : base) + MailExtensionOf(G_CurrentProject->FileName);
  // The copy stays in the instance's temporary folder until the program ends: the mail program
  // reads the attachment after it has been handed over.
  const QString file = QDir(G_InstanceTempFolder).filePath(name);
  QString error;
  // Only a GIF needs the palette; every other format is sent with all the picture's colours.
  const int32_t bits = QFileInfo(file).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0 ? 8 : 24;
  if (!ImgIO_SaveByExtension(Layers_ShownPicture(), file, 85, true, true, false, bits, true, &error)) {
    MessageDlg(error.isEmpty() ? QStringLiteral("The picture could not be prepared for mailing.") : error, mtError,
               {mbOK}, 0);
    // Ends here, so no message goes out without its attachment.
    return;
  }
  TMAPIMail mail(this);
  mail.Attachments = QStringList{file};
  mail.EditDialog = true;
  if (mail.Send()) return;
  // After a failed send, a non-empty path means the message was kept as a file the user can still
  // open.
  if (!mail.EmlFile().isEmpty())
    MessageDlg(QStringLiteral("No mail program answered. The message with the picture was saved as \"%1\": open it "
                              "with your mail program to send it.")
                   .arg(QDir::toNativeSeparators(mail.EmlFile())),
               mtInformation, {mbOK}, 0);
  else
    MessageDlg(QStringLiteral("The mail could not be sent."), mtError, {mbOK}, 0);
}
