/*
 * Points a new builder at the template and staging folders and supplies the file copy its build
 * steps use.
 */
#include "production/WebAlbum_Builder.h"

#include "base/Filecopy.h"
#include "base/Globals.h"

TWebAlbumBuilder::TWebAlbumBuilder() {
  TemplateFolder = G_WebRepositoryFolder;
  StagingFolder = G_InstanceTempFolder;
}

bool TWebAlbumBuilder::CopyFileQuietly(const QString& Source, const QString& Target) {
  TFileCopy copy(nullptr);
  copy.SetShowOverwrite(false);
  return copy.CopyFileTo(Source, Target);
}
