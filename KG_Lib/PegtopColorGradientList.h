#pragma once
// A named list of gradients, stored as a ".gdl" gradient list: an "XGRC" container with the list
// name ("COLD") and the gradients ("GRDS", one "XGRD" stream each).
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <vector>

#include "KG_Lib/PegtopColorGradients.h"

class TStream;

class TPegtopColorGradientList {
 public:
  TPegtopColorGradientList() = default;
  TPegtopColorGradientList(const TPegtopColorGradientList&) = delete;
  TPegtopColorGradientList& operator=(const TPegtopColorGradientList&) = delete;

  QString Name;
  int32_t Count() const { return int32_t(FItems.size()); }
  // Null when the index is outside 0..Count-1.
  TPegtopColorGradient* Items(int32_t index) const;
  // A new item: black at 0 to white at 999, opacity 255 at both ends, named "Untitled".
  TPegtopColorGradient* Add();
  void Delete(int32_t index);
  void Clear();

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  std::function<void(TPegtopColorGradientList* sender)> OnChange;

  void SaveToStream(TStream& stream) const;
  // Names the list from the file name when it has no name; written through a temporary file.
  void SaveToFile(const QString& fileName);
  // Reads a gradient list, or a single gradient ("XGRD" or "XGR1") as one item named DefaultName
  // when it has no name. Without Append the list is replaced. A damaged stream raises EStreamError
  // and leaves the list as it was.
  void LoadFromStream(TStream& stream, bool append, const QString& defaultName);
  void LoadFromFile(const QString& fileName, bool append);

 private:
  void Changed();
  std::vector<std::unique_ptr<TPegtopColorGradient>> FItems;
  int32_t FUpdateCount = 0;
};
