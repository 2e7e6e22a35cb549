#pragma once
// The version texts of a Windows program file (PE), read from its version resource with every
// offset checked; a file without one gives empty texts.
#include <QtCore/QString>

struct TVersionInfo {
  QString OriginalFilename;
  QString FileVersion;
  QString CompanyName;
  QString ProductName;
  QString ProductVersion;
};

// False (and empty texts) when the file has no readable version resource.
bool VersionInfo_Read(const QString& FileName, TVersionInfo& Info);
