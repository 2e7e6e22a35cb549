#pragma once
// The thumbnails browser control: the members its extension tests and its thumbnail cache need.
// The cache is two tables of the cache folder's database: DBTableName with one record per picture
// file, and DBTableName + "_Dict" with one record naming the maker and layout version.
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KG_Comps/ThumbsBrowser_Utils_Types.h"
#include "platform/vcl/StringList.h"

class TnxDataDictionary;
class TnxDatabase;
class TnxServerEngine;
class TnxSession;
class TnxTable;
class TThumbEx;

class TThumbsBrowser : public QWidget {
 public:
  explicit TThumbsBrowser(QWidget* parent = nullptr);
  ~TThumbsBrowser() override;

  // Formats listed besides the built-in ones, each with its own thumbnail reader.
  std::vector<TTB_Browser_FileFormat> CustomFormats;
  // The folders browsed, each with a trailing separator.
  TStringList FolderList;
  // Set while the control's stored properties are being applied; Loaded ends it.
  bool Loading = false;

  // Settings copied into every new loader.
  int32_t LoaderQueueSwitch = 1;
  int32_t LoaderTimeSlice = 5000;
  // Tells the next loader to scan the folder list again instead of one folder.
  bool RescanFlag = false;
  // Holds the current display settings; every new thumb is assigned from it.
  std::unique_ptr<TThumbEx> TemplateThumb;
  // Every thumb in sort order (the owner list), the thumbs passing the filter, the checked ones.
  std::vector<TThumbEx*> AllThumbs;
  std::vector<TThumbEx*> ShownThumbs;
  std::vector<TThumbEx*> CheckedThumbs;
  QString Filter = QStringLiteral("*.*");
  TTB_Browser_SortType SortType = stNameA;
  // Shown-list index of the first thumb in view.
  int32_t FirstVisibleIndex = 0;
  bool CustomFormatsEnabled = false;
  // Asked once per thumb the loader considers queueing for early loading.
  std::function<void(TThumbEx* Thumb, bool& ConditionVerified)> OnAddToQue_SetConditions;
  std::function<void(QObject* Sender)> OnfinishedLoading;

  void PrepareTemplateThumb();
  // The reader of the first custom format with the extension; none while custom formats are off.
  TTB_ThumbReader CustomReaderFor(const QString& Ext) const;
  // Removes the thumb at an all-list index from every list and frees it.
  void DeleteThumb(int32_t Index);
  void SortThumbs(TTB_Browser_SortType Order);
  // Rebuilds the shown list from the pattern.
  void ApplyFilter(const QString& Pattern);
  void UpdateView(bool Full);
  // Called by an ending loader as its last step.
  void LoadingFinished();

  bool IsBrowsableExtension(const QString& Ext) const;
  bool IsWritableExtension(const QString& Ext) const;
  // Whether the file's folder is one of the folder list (without case).
  bool IsBrowsedFolder(const QString& FileName) const;
  // After the stored properties are applied: makes the cache objects and applies DBActive.
  void Loaded();

  // The cache folder; a folder that does not exist is ignored.
  QString DBLocation() const { return FDBLocation; }
  void SetDBLocation(const QString& Value);
  QString DBTableName() const { return FDBTableName; }
  void SetDBTableName(const QString& Value);
  bool DBActive() const { return FDBActive; }
  void SetDBActive(bool Value);

  // Deletes records: every one when both flags are false; with MissingFiles only those whose file
  // is gone; with BrowsedFolders only those of a browsed folder.
  void PurgeCache(bool MissingFiles, bool BrowsedFolders);
  void CreateCacheObjects();
  void FreeCacheObjects();
  void ApplyCacheActive();
  // 0 no usable cache, 1 a cache of another layout version, 2 the current cache.
  int32_t CacheVersionState();
  void CreateCacheTable();
  void UpgradeCacheTable();
  void OpenCacheTable();
  void CloseCacheTable();
  void CreateDictTable();
  void OpenDictTable();
  void WriteDictRecord(bool Insert);
  static TnxDataDictionary BuildCacheDictionary();

  // The cache objects, made by CreateCacheObjects. The engine is freed with the others only when
  // this browser made it.
  std::unique_ptr<TnxServerEngine> Engine;
  bool EngineOwned = false;
  std::unique_ptr<TnxSession> Session;
  std::unique_ptr<TnxDatabase> Database;
  std::unique_ptr<TnxTable> CacheTable;
  std::unique_ptr<TnxTable> DictTable;

 private:
  // Sets a damaged cache file aside and starts a new empty cache.
  void RebuildDamagedCache();
  QString FDBLocation;
  QString FDBTableName = QStringLiteral("TBthumbs");
  bool FDBActive = false;
};
