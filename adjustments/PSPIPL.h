#pragma once
// The catalogue of filter plug-ins found on disc. A plug-in is a shared object whose metadata
// (name, category, entry routine) lies in PiPL resources inside its ELF sections; the catalogue
// reads them from the file and never loads or runs the library.
#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct TPSPluginInfo {
  // Bit i set when the property of key index i was read (bit 8 never).
  uint16_t FoundProperties = 0;
  QString FileName;
  // Index into the kind table; 255 for a code not in it.
  uint8_t Kind = 0;
  int32_t Version = 0;
  QString Name;
  QString Category;
  QString EntryPoint;
  QString EnableInfo;
  QString PickerName;
  int32_t SupportedModes = 0;
  std::array<uint8_t, 28> FilterCaseInfo{};
};

// Reads one property list (the resource from two bytes in: list version, count, properties)
// into Info. Every count, length and length byte is checked against Size: false when the list
// runs past its end, and Info then holds what was read before.
bool PSPIPL_ParsePropertyList(const uint8_t* Data, size_t Size, TPSPluginInfo& Info);

// The bytes of the named section of an ELF file; false when File is no ELF file we read or has
// no such section inside its bounds.
bool PSPIPL_ElfSection(const QByteArray& File, const char* Name, QByteArray& Section);

// Every entry a plug-in file's bytes describe, with FileName set; empty for a file that is not
// a plug-in. Refuses (adds nothing of) a resource whose sizes run past its end.
std::vector<TPSPluginInfo> PSPIPL_ReadEntries(const QByteArray& File, const QString& FileName);

class TPSPluginList {
 public:
  TPSPluginList() = default;

  // Adds the plug-ins of Folder (and of its sub-folders when Recursive), then sorts the list
  // by category, then name (by character codes).
  void ScanFolder(const QString& Folder, bool Recursive);
  // Adds the entries of one file; a file that is not a plug-in adds nothing.
  void AddPluginFile(const QString& FileName);
  TPSPluginInfo& GetPlugin(int32_t Index) { return *Items.at(size_t(Index)); }
  int32_t Count() const { return int32_t(Items.size()); }
  void Clear() { Items.clear(); }
  void Sort();

 private:
  void ScanFolderInto(const QString& Folder, bool Recursive, std::vector<QString>& Visited);

  std::vector<std::unique_ptr<TPSPluginInfo>> Items;
  QString FScanning;
};

// The program's one catalogue.
extern std::unique_ptr<TPSPluginList> G_PSPluginList;
