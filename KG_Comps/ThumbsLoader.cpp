#include "KG_Comps/ThumbsLoader.h"

#include "KG_Comps/ThumbsBrowser.h"
#include "KG_Comps/ThumbsCacheDB.h"

CacheRecordStatus TThumbsLoader::LookUpCache(const TThumbEx& Thumb, int64_t& Rec) {
  Rec = -1;
  TnxTable* table = Browser ? Browser->CacheTable.get() : nullptr;
  if (!table || !table->Active() || Thumb.Key.isEmpty()) return crsMissing;
  if (Thumb.Key.size() >= 255) return crsKeyTooLong;
  try {
    if (!table->Locate(QStringLiteral("IDString"), Thumb.Key, true)) return crsMissing;
    Rec = table->FieldValue(QStringLiteral("Rec")).toLongLong();
    const QVariant thumbSize = table->FieldValue(QStringLiteral("ThumbSize"));
    if (thumbSize.toLongLong() < int64_t(Thumb.BufferSize())) return crsSmaller;
    const QVariant exifDate = table->FieldValue(QStringLiteral("ExifFileDate"));
    if (table->FieldIsNull(QStringLiteral("Picture_Width")) || table->FieldIsNull(QStringLiteral("Picture_Height")) ||
        exifDate.isNull())
      return crsIncomplete;
    return exifDate.toDouble() >= 0.0 ? crsComplete : crsIncomplete;
  } catch (const ENxError&) {
    // A cache that cannot be read serves nothing; the thumb is made from its file.
    Rec = -1;
    return crsMissing;
  }
}
