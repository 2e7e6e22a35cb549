#pragma once
// The thumbnails browser control: the members its extension tests need.
#include <QtWidgets/QWidget>

#include <vector>

#include "KG_Comps/ThumbsBrowser_Utils_Types.h"

class TThumbsBrowser : public QWidget {
 public:
  explicit TThumbsBrowser(QWidget* parent = nullptr);
  ~TThumbsBrowser() override;

  // Formats listed besides the built-in ones, each with its own thumbnail reader.
  std::vector<TTB_Browser_FileFormat> CustomFormats;

  bool IsBrowsableExtension(const QString& Ext) const;
  bool IsWritableExtension(const QString& Ext) const;
};
