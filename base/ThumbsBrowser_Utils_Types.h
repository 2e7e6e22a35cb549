#pragma once
// The thumbnails browser's small types, shared by the browser, its thumbs, loader and processors,
// and by the document model, which adds a picture format of its own to the browser.
#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "platform/vcl/Types.h"

class QObject;
class TCanvas;
class TIEBitmap;

enum TTB_Browser_Orientation : uint8_t { tbo_horz, tbo_vert };

enum TTB_Browser_SortType : uint8_t {
  stNameA,
  stNameD,
  stDateA,
  stDateD,
  stEXIFDateA,
  stEXIFDateD,
  stSizeA,
  stSizeD,
  stFolderA,
  stFolderD,
  stFileTypeA,
  stFileTypeD,
  stNameNaturalA,
  stNameNaturalD,
  stFolderNaturalA,
  stFolderNaturalD
};

// Which browsing the browser reports as initialised; it only ever passes the first value.
enum TTB_Browser_CurrentBrowsingMode : uint8_t { tbm_Folder, tbm_FolderList, tbm_FileList };

// The caption lines a thumb shows; the value is the member's bit.
enum TTB_Thumb_CaptionsSetting : uint8_t {
  cap_ShowFileName,
  cap_ShowDateTime,
  cap_ShowFileSize,
  cap_ShowDimensions,
  cap_ShowEXIFDateTime,
  cap_ShowEXIF_XPAuthor,
  cap_ShowEXIF_XPTitle,
  cap_ShowEXIF_XPComment
};

// A set of the members above, bit n for member n (the stored form).
struct TTB_Thumb_CaptionsSettings {
  uint8_t Bits = 0;
  constexpr TTB_Thumb_CaptionsSettings() = default;
  constexpr TTB_Thumb_CaptionsSettings(std::initializer_list<TTB_Thumb_CaptionsSetting> members) {
    for (TTB_Thumb_CaptionsSetting m : members) Bits = uint8_t(Bits | (1u << m));
  }
  constexpr bool Has(TTB_Thumb_CaptionsSetting m) const { return (Bits >> m) & 1u; }
  constexpr void Include(TTB_Thumb_CaptionsSetting m) { Bits = uint8_t(Bits | (1u << m)); }
  constexpr void Exclude(TTB_Thumb_CaptionsSetting m) { Bits = uint8_t(Bits & ~(1u << m)); }
  friend constexpr bool operator==(TTB_Thumb_CaptionsSettings, TTB_Thumb_CaptionsSettings) = default;
};

// A custom thumbnail reader: fills Picture from the file and says whether it made it; Cacheable
// false keeps the picture out of the cache. The last argument is always 0.
using TTB_ThumbReader =
    std::function<bool(bool& Cacheable, TIEBitmap& Picture, const QString& FileName, int32_t Reserved)>;

// A file format the browser lists besides the built-in ones.
struct TTB_Browser_FileFormat {
  QString Extension;  // with the dot
  QString Description;
  // Kept as the program's one custom format sets them; nothing reads them.
  bool Flag1 = false;
  bool Flag2 = false;
  TTB_ThumbReader Reader;
  bool Flag3 = true;
};

using TTB_Browser_OnInitializedEvent = std::function<void(QObject* Sender, TTB_Browser_CurrentBrowsingMode InitType)>;
using TTB_Browser_OnItemCustomDraw = std::function<void(int32_t itemindex, TCanvas* cv, TRect cv_rect)>;

// Rename pattern of files: eight texts, then mode, letter case and date source.
struct TTB_Shell_FileRenameFormat {
  QString CustomText;
  QString Separator = QStringLiteral("_");
  QString DateSeparator = QStringLiteral("-");
  QString TimeSeparator = QStringLiteral("-");
  QString Unused1;
  QString Unused2 = QStringLiteral("-");
  QString DateFormat = QStringLiteral("YYYY?MM?DD");
  QString TimeFormat = QStringLiteral("HH?NN?SS?ZZZ");
  uint8_t Mode = 2;        // 0 custom+date, 1 date+custom, 2 keep the name, 3 custom+counter
  uint8_t LetterCase = 0;  // 0 unchanged .. 6 extension lower
  uint8_t DateSource = 1;  // 0 the file date, otherwise the EXIF date
};

// Rename pattern of folders: six texts, then four flags.
struct TTB_Shell_FolderRenameFormat {
  QString CustomText;
  QString Separator = QStringLiteral("_");
  QString DateSeparator = QStringLiteral("-");
  QString Text4 = QStringLiteral("-");
  QString Text5;
  QString DateFormat = QStringLiteral("YYYY?MM?DD");
  uint8_t Flags[4] = {1, 1, 0, 1};
};
