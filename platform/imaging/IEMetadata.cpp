// EXIF and IPTC through exiv2. Damaged metadata never costs the picture: reading errors leave the
// parameters without EXIF, writing errors are raised to the caller.
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include <exiv2/exiv2.hpp>

// exiv2 0.27 hands its images and streams over as std::auto_ptr: its own API, not a choice here.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

#include "platform/imaging/IECodecs.h"

namespace IECodec {

namespace {

// Moves EXIF and IPTC data between files in memory and TIOParams through exiv2. On reading, a
// whole file or a bare block is decoded into exiv2's containers, which FillFromExif and
// FillFromIptc copy into the parameters, with the encoded block kept in EXIF_Block. On writing,
// ExifFromParams starts from that block and lays the editable fields over it, so tags without such
// a field survive. Logging is muted before exiv2 is first used. Exceptions of exiv2 end as missing
// metadata on reading and as EInvalidGraphic on writing.
void QuietExiv2() {
  static std::once_flag once;
  std::call_once(once, [] { Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute); });
}

using TExivImage = std::unique_ptr<Exiv2::Image>;

// The exiv2 image type for the bytes, chosen by their signature among the formats whose metadata
// the program reads; none for other bytes. Only such bytes are handed to exiv2: its own probing
// would hand anything else to its video parsers, which read a crafted box length as gigabytes of
// brands.
int MetadataType(const uint8_t* d, size_t n) {
  // The length is tested first, so short input is a mismatch and memcmp stays inside the buffer.
  // Lengths are passed explicitly because some signatures contain zero bytes.
  auto at = [&](size_t pos, const char* sig, size_t len) { return n >= pos + len && std::memcmp(d + pos, sig, len) == 0; };
  if (at(0, "\xFF\xD8\xFF", 3)) return Exiv2::ImageType::jpeg;
  if (at(0, "\x89PNG\r\n\x1a\n", 8)) return Exiv2::ImageType::png;
  if (at(6, "HEAPCCDR", 8)) return Exiv2::ImageType::crw;
  if (at(0, "FUJIFILM", 8)) return Exiv2::ImageType::raf;
  if (at(0, "\0MRM", 4)) return Exiv2::ImageType::mrw;
  if (at(0, "IIRO", 4) || at(0, "IIRS", 4) || at(0, "MMOR", 4)) return Exiv2::ImageType::orf;
  if (at(0, "IIU\0", 4)) return Exiv2::ImageType::rw2;
  // Must come before the plain TIFF test: these files start with the same four bytes and would be
  // reported as tiff.
  if (at(0, "II*\0", 4) && at(8, "CR", 2)) return Exiv2::ImageType::cr2;
  if (at(0, "II*\0", 4) || at(0, "MM\0*", 4)) return Exiv2::ImageType::tiff;
  return Exiv2::ImageType::none;
}

// The exiv2 image for the bytes, opened as the type their signature names, and only when exiv2
// sees that type in them too; null for other bytes.
TExivImage OpenForMetadata(const uint8_t* d, size_t n) {
  const int type = MetadataType(d, n);
  // The size is compared with LONG_MAX before the casts to long, so getType and open get a length
  // that fits.
  if (type == Exiv2::ImageType::none || n > size_t(LONG_MAX) || Exiv2::ImageFactory::getType(d, long(n)) != type)
    return nullptr;
  auto opened = Exiv2::ImageFactory::open(d, long(n));
  // Ownership passes from exiv2's auto_ptr to the unique_ptr; release keeps the image from being
  // deleted twice.
  TExivImage image(opened.release());
  if (image && !image->good()) image.reset();
  return image;
}

// A number of the file as an integer when it lies within [Lowest, Highest]; Otherwise when it
// does not (or is none).
int32_t IntegerWithin(double v, int32_t lowest, int32_t highest, int32_t otherwise) {
  // The range is tested on the double, since converting one that does not fit int32_t is
  // undefined. With limits 1 to 8, 6 stays 6, while 9 and NaN give Otherwise.
  return std::isfinite(v) && v >= lowest && v <= highest ? int32_t(v) : otherwise;
}

// Thumbnails are JPEG pictures that may hold EXIF themselves: only one level is followed.
thread_local int g_ThumbnailDepth = 0;

QString Text(const Exiv2::ExifData& d, const char* key) {
  auto it = d.findKey(Exiv2::ExifKey(key));
  // A missing tag and a tag without values both read as an empty string.
  if (it == d.end() || it->count() == 0) return {};
  return QString::fromStdString(it->toString()).trimmed();
}

double Number(const Exiv2::ExifData& d, const char* key) {
  auto it = d.findKey(Exiv2::ExifKey(key));
  if (it == d.end() || it->count() == 0) return 0;
  const Exiv2::Rational r = it->toRational(0);
  // Rationals are divided here to keep the fraction: 1/200 gives 0.005, where an integer would
  // give 0. A zero denominator gives 0, the same answer as a missing tag.
  if (it->typeId() == Exiv2::unsignedRational || it->typeId() == Exiv2::signedRational)
    return r.second ? double(r.first) / r.second : 0;
  return double(it->toLong(0));
}

// Undefined-type tags that hold characters ("0230" of the EXIF version).
QString AsciiBytes(const Exiv2::ExifData& d, const char* key) {
  auto it = d.findKey(Exiv2::ExifKey(key));
  if (it == d.end() || it->size() == 0) return {};
  std::vector<uint8_t> bytes(size_t(it->size()));
  it->copy(bytes.data(), Exiv2::littleEndian);
  // Bytes outside printable ASCII are dropped, so 48 50 51 48 becomes "0230" and zero padding
  // leaves no trace.
  QString s;
  for (const uint8_t b : bytes)
    if (b >= 32 && b < 127) s.append(QLatin1Char(char(b)));
  return s;
}

QString UserComment(const Exiv2::ExifData& d) {
  auto it = d.findKey(Exiv2::ExifKey("Exif.Photo.UserComment"));
  if (it == d.end() || it->size() == 0) return {};
  // comment() returns the text without the character-set prefix that toString() would put before
  // it.
  if (const auto* c = dynamic_cast<const Exiv2::CommentValue*>(&it->value()))
    return QString::fromStdString(c->comment()).trimmed();
  return QString::fromStdString(it->toString()).trimmed();
}

// The XP tags hold UTF-16LE text in a byte array.
QString XpText(const Exiv2::ExifData& d, const char* key) {
  auto it = d.findKey(Exiv2::ExifKey(key));
  if (it == d.end()) return {};
  std::vector<uint8_t> bytes(size_t(it->size()));
  if (bytes.empty()) return {};
  it->copy(bytes.data(), Exiv2::littleEndian);
  QString s;
  // Two bytes make one UTF-16 unit, low byte first, and an odd last byte is ignored. The bytes 41
  // 00 42 00 00 00 (hex) give "AB", the zero unit ending the text.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const char16_t c = char16_t(bytes[i] | (bytes[i + 1] << 8));
    if (!c) break;
    s.append(QChar(c));
  }
  return s;
}

void SetXpText(Exiv2::ExifData& d, const char* key, const QString& text) {
  const Exiv2::ExifKey k(key);
  auto it = d.findKey(k);
  // An empty field means the tag goes, so clearing a title in the parameters removes it from the
  // block.
  if (text.isEmpty()) {
    if (it != d.end()) d.erase(it);
    return;
  }
  std::vector<Exiv2::byte> bytes;
  for (QChar c : text) {
    bytes.push_back(Exiv2::byte(c.unicode() & 0xFF));
    bytes.push_back(Exiv2::byte(c.unicode() >> 8));
  }
  // The closing zero unit is the one XpText stops at; "AB" is stored as six bytes.
  bytes.push_back(0);
  bytes.push_back(0);
  Exiv2::DataValue v(Exiv2::unsignedByte);
  v.read(bytes.data(), long(bytes.size()));
  d[key].setValue(&v);
}

// Assigns its EXIF fields whether or not the tag exists, so values of an earlier picture do not
// linger: missing text becomes empty, missing numbers 0.
void FillFromExif(const Exiv2::ExifData& d, TIOParams& params) {
  params.EXIF_HasEXIFData = !d.empty();
  params.EXIF_Software = Text(d, "Exif.Image.Software");
  params.EXIF_Make = Text(d, "Exif.Image.Make");
  params.EXIF_Model = Text(d, "Exif.Image.Model");
  // Orientations are 1 to 8; anything else says nothing.
  params.EXIF_Orientation = IntegerWithin(Number(d, "Exif.Image.Orientation"), 1, 8, 0);
  // Text in another layout, or none, gives an invalid QDateTime and raises nothing.
  params.EXIF_DateTimeOriginal =
      QDateTime::fromString(Text(d, "Exif.Photo.DateTimeOriginal"), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
  params.EXIF_ISOSpeedRatings = Number(d, "Exif.Photo.ISOSpeedRatings");
  params.EXIF_FNumber = Number(d, "Exif.Photo.FNumber");
  params.EXIF_ExposureTime = Number(d, "Exif.Photo.ExposureTime");
  params.EXIF_ExposureBiasValue = Number(d, "Exif.Photo.ExposureBiasValue");
  params.EXIF_XPTitle = XpText(d, "Exif.Image.XPTitle");
  params.EXIF_XPAuthor = XpText(d, "Exif.Image.XPAuthor");
  params.EXIF_XPComment = XpText(d, "Exif.Image.XPComment");
  params.EXIF_XPKeywords = XpText(d, "Exif.Image.XPKeywords");
  params.EXIF_ExifVersion = AsciiBytes(d, "Exif.Photo.ExifVersion");
  params.EXIF_DateTime = Text(d, "Exif.Image.DateTime");
  params.EXIF_Copyright = Text(d, "Exif.Image.Copyright");
  params.EXIF_ImageDescription = Text(d, "Exif.Image.ImageDescription");
  params.EXIF_Flash = IntegerWithin(Number(d, "Exif.Photo.Flash"), 0, 0xFFFF, 0);
  params.EXIF_ApertureValue = Number(d, "Exif.Photo.ApertureValue");
  params.EXIF_FocalLength = Number(d, "Exif.Photo.FocalLength");
  params.EXIF_SubjectDistance = Number(d, "Exif.Photo.SubjectDistance");
  params.EXIF_UserComment = UserComment(d);
  // Cleared before the early returns below, so a picture without a usable thumbnail does not keep
  // the previous one.
  params.EXIF_Bitmap.Clear();
  if (g_ThumbnailDepth > 0) return;
  Exiv2::ExifThumbC thumb(d);
  const Exiv2::DataBuf buf = thumb.copy();
  if (buf.size_ <= 0 || std::string(thumb.mimeType()) != "image/jpeg") return;
  // Raised around ReadJPEG, so a FillFromExif reached from inside it sees 1 and returns before its
  // own thumbnail. The counter is per thread, so pictures read on other threads still get theirs.
  ++g_ThumbnailDepth;
  try {
    TIOParams tp;
    ReadJPEG(buf.pData_, size_t(buf.size_), params.EXIF_Bitmap, tp, false);
  } catch (const EKavroError&) {
    // A damaged thumbnail costs only itself; the fields filled above stay.
    params.EXIF_Bitmap.Clear();
  }
  --g_ThumbnailDepth;
}

void FillFromIptc(const Exiv2::IptcData& d, TIOParams& params) {
  params.IPTC_Info.clear();
  for (const Exiv2::Iptcdatum& md : d) {
    // A dataset without data still becomes an item, with an empty value.
    QByteArray v(qsizetype(std::max(md.size(), 0L)), 0);
    // IptcFromParams reads the values back with the same big-endian order, so a numeric dataset
    // such as 2, held as 00 02, survives the round trip.
    if (md.size() > 0) md.copy(reinterpret_cast<Exiv2::byte*>(v.data()), Exiv2::bigEndian);
    params.IPTC_Info.push_back({int32_t(md.record()), int32_t(md.tag()), v});
  }
}

// The EXIF data of the parameters: their block with the fields and the thumbnail put back.
Exiv2::ExifData ExifFromParams(const TIOParams& params) {
  // Only the software, orientation, XP texts, pixel dimensions and thumbnail come from the
  // parameters' fields. Other tags, the camera make for one, stay as the block holds them, even if
  // their field was changed.
  Exiv2::ExifData d;
  if (!params.EXIF_Block.isEmpty())
    Exiv2::ExifParser::decode(d, reinterpret_cast<const Exiv2::byte*>(params.EXIF_Block.constData()),
                              uint32_t(params.EXIF_Block.size()));
  if (params.EXIF_Software.isEmpty()) {
    auto it = d.findKey(Exiv2::ExifKey("Exif.Image.Software"));
    if (it != d.end()) d.erase(it);
  } else {
    d["Exif.Image.Software"] = params.EXIF_Software.toStdString();
  }
  // Zero stands for no orientation, as FillFromExif sets it, and removes the tag. The cast to
  // uint16_t makes exiv2 store a short.
  if (params.EXIF_Orientation > 0) {
    d["Exif.Image.Orientation"] = uint16_t(params.EXIF_Orientation);
  } else {
    auto it = d.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it != d.end()) d.erase(it);
  }
  SetXpText(d, "Exif.Image.XPTitle", params.EXIF_XPTitle);
  SetXpText(d, "Exif.Image.XPAuthor", params.EXIF_XPAuthor);
  SetXpText(d, "Exif.Image.XPComment", params.EXIF_XPComment);
  SetXpText(d, "Exif.Image.XPKeywords", params.EXIF_XPKeywords);
  // The dimensions are brought up to date only where the block already records a width; they are
  // not added to a block without one.
  if (params.Width > 0 && d.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != d.end()) {
    d["Exif.Photo.PixelXDimension"] = uint32_t(params.Width);
    d["Exif.Photo.PixelYDimension"] = uint32_t(params.Height);
  }
  Exiv2::ExifThumb thumb(d);
  // The old thumbnail goes first, so an empty EXIF_Bitmap leaves the block with none.
  thumb.erase();
  if (!params.EXIF_Bitmap.Empty()) {
    TIOParams tp;
    tp.JPEG_Quality = 80;
    const QByteArray jpg = WriteJPEG(params.EXIF_Bitmap, tp);
    // The resolution passed along is 72 by 72, with unit 2 for inches.
    thumb.setJpegThumbnail(reinterpret_cast<const Exiv2::byte*>(jpg.constData()), long(jpg.size()),
                           Exiv2::URational(72, 1), Exiv2::URational(72, 1), 2);
  }
  return d;
}

Exiv2::IptcData IptcFromParams(const TIOParams& params) {
  Exiv2::IptcData d;
  for (const TIPTCItem& item : params.IPTC_Info) {
    // The key takes the dataset number before the record number, the reverse of the order in which
    // FillFromIptc stores them.
    Exiv2::IptcKey key(uint16_t(item.DataSet), uint16_t(item.Record));
    // The value type follows the dataset, so raw bytes are read as text, number or date as exiv2
    // defines it.
    auto v = Exiv2::Value::create(Exiv2::IptcDataSets::dataSetType(key.tag(), key.record()));
    v->read(reinterpret_cast<const Exiv2::byte*>(item.Value.constData()), long(item.Value.size()), Exiv2::bigEndian);
    // add appends where an assignment would replace, so repeated datasets such as keywords keep
    // their entries.
    d.add(key, v.get());
  }
  return d;
}

}  // namespace

void ReadExifBlock(const QByteArray& block, TIOParams& params) {
  QuietExiv2();
  try {
    Exiv2::ExifData d;
    Exiv2::ExifParser::decode(d, reinterpret_cast<const Exiv2::byte*>(block.constData()), uint32_t(block.size()));
    // Stored only once decoding has succeeded, since decode throws past this line.
    params.EXIF_Block = block;
    FillFromExif(d, params);
    // FillFromExif sets this flag by whether tags were found; here a block that decodes without
    // tags counts as EXIF too.
    params.EXIF_HasEXIFData = true;
  } catch (const std::exception&) {
    params.EXIF_HasEXIFData = false;
    params.EXIF_Block.clear();
  }
}

int32_t ExifInteger(const QByteArray& block, const char* key, int32_t fallback) {
  if (block.isEmpty()) return fallback;
  QuietExiv2();
  try {
    Exiv2::ExifData d;
    Exiv2::ExifParser::decode(d, reinterpret_cast<const Exiv2::byte*>(block.constData()), uint32_t(block.size()));
    const auto it = d.findKey(Exiv2::ExifKey(key));
    if (it == d.end() || it->count() == 0) return fallback;
    // A long can be wider than 32 bits: 4294967296 gives the fallback and is not cut to 0.
    return IntegerWithin(double(it->toLong(0)), INT32_MIN, INT32_MAX, fallback);
  } catch (const std::exception&) {
    return fallback;
  }
}

void ReadIptcFromPhotoshop(const uint8_t* data, size_t size, TIOParams& params) {
  QuietExiv2();
  try {
    const Exiv2::byte* record = nullptr;
    uint32_t sizeHdr = 0, sizeData = 0;
    // A nonzero result means no IPTC resource was found, and the parameters stay as they are.
    if (Exiv2::Photoshop::locateIptcIrb(data, long(size), &record, &sizeHdr, &sizeData) != 0 || !record) return;
    // Sizes compared, not pointers: a huge size read from the file would overflow a pointer.
    if (record < data || uint64_t(record - data) + sizeHdr + sizeData > size) return;
    Exiv2::IptcData d;
    // The resource's own header of sizeHdr bytes is skipped, as the parser expects bare IPTC
    // records.
    if (Exiv2::IptcParser::decode(d, record + sizeHdr, sizeData) == 0) FillFromIptc(d, params);
  } catch (const std::exception&) {
    params.IPTC_Info.clear();
  }
}

void ReadMetadata(const uint8_t* data, size_t size, TIOParams& params) {
  QuietExiv2();
  try {
    const TExivImage image = OpenForMetadata(data, size);
    if (!image) return;
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    if (!exif.empty()) {
      Exiv2::Blob blob;
      // Encoded anew as a bare little-endian block, whatever the file's container or byte order,
      // so that ExifInteger and ExifFromParams can decode it without the file.
      Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
      params.EXIF_Block = QByteArray(reinterpret_cast<const char*>(blob.data()), int(blob.size()));
      FillFromExif(exif, params);
    }
    // IPTC is taken independently of EXIF; a file without any leaves IPTC_Info as it was.
    if (!image->iptcData().empty()) FillFromIptc(image->iptcData(), params);
  } catch (const std::exception&) {
    // Unreadable metadata: the picture stands without it.
  }
}

QByteArray BuildExifBlock(const TIOParams& params) {
  QuietExiv2();
  if (!params.EXIF_HasEXIFData) return {};
  try {
    const Exiv2::ExifData d = ExifFromParams(params);
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, d);
    return QByteArray(reinterpret_cast<const char*>(blob.data()), int(blob.size()));
  } catch (const std::exception& e) {
    Fail(QStringLiteral("EXIF error: ") + QString::fromLocal8Bit(e.what()));
  }
}

QByteArray InjectMetadata(const QByteArray& file, const TIOParams& params, bool exif, bool iptc) {
  QuietExiv2();
  try {
    const TExivImage image = OpenForMetadata(reinterpret_cast<const uint8_t*>(file.constData()), size_t(file.size()));
    if (!image) Fail(QStringLiteral("EXIF error: the file is no JPEG or TIFF file"));
    // Existing metadata is loaded first because writeMetadata writes back what the image object
    // holds; a kind not replaced below would otherwise be lost.
    image->readMetadata();
    if (exif && params.EXIF_HasEXIFData) image->setExifData(ExifFromParams(params));
    // Replaces the file's whole IPTC set, so an empty IPTC_Info removes it.
    if (iptc) image->setIptcData(IptcFromParams(params));
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    io.open();
    // Back to the start, so that the read of io.size() bytes returns the whole rewritten file.
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf buf = io.read(long(io.size()));
    io.close();
    return QByteArray(reinterpret_cast<const char*>(buf.pData_), int(buf.size_));
  } catch (const std::exception& e) {
    Fail(QStringLiteral("EXIF error: ") + QString::fromLocal8Bit(e.what()));
  }
}

}  // namespace IECodec
