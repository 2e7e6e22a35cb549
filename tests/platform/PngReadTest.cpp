// PNG reading: the common 8-bit RGB and RGBA files take a one-pass road past libpng's row reader.
// It must give libpng's pixels for every filter type and odd widths, and a damaged file must end
// exactly as it does through libpng alone: the same error, or the same pixels where libpng copes.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/imaging/IECodecs.h"
#include "platform/imaging/PngInflate.h"
#include "kg_paths.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Gradients, flat runs and noise, so that every filter has something to undo.
TBytes Samples(int w, int h, int channels) {
  TBytes raw(size_t(w) * size_t(h) * size_t(channels));
  uint32_t seed = 11;
  for (size_t i = 0; i < raw.size(); ++i) {
    // A fixed seed and wrapping unsigned arithmetic give the same noise on every run.
    seed = seed * 1664525u + 1013904223u;
    const size_t row = i / (size_t(w) * size_t(channels));
    // Rows take turns: noise, a ramp in steps of 7 that wraps at 256, and a flat 200.
    raw[i] = uint8_t(row % 3 == 0 ? seed >> 24 : row % 3 == 1 ? i * 7 : 200);
  }
  return raw;
}

// libpng's write callback; the pointer given to png_set_write_fn comes back as the vector to
// append to.
void Append(png_structp png, png_bytep data, png_size_t n) {
  auto* out = static_cast<TBytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// A file written by libpng with one filter on every row, in many small IDAT chunks.
TBytes WriteWithLibpng(int w, int h, int channels, int filterFlag) {
  TBytes file;
  const TBytes raw = Samples(w, h, channels);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // An error in a later libpng call jumps back here and yields an empty file. The vectors are
  // constructed before this point, so the jump does not skip their construction or destruction.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &file, Append, nullptr);
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, filterFlag);
  // Limits the IDAT chunks to 300 bytes, so that even the 33 x 30 picture of the damage test is
  // spread over several of them.
  png_set_compression_buffer_size(png, 300);
  png_write_info(png, info);
  for (int y = 0; y < h; ++y) png_write_row(png, raw.data() + size_t(y) * size_t(w) * size_t(channels));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return file;
}

// Length and CRC are not kept: Join works them out afresh, so an edited body still makes a
// well-formed chunk.
struct TChunk {
  std::string Type;
  TBytes Body;
};

uint32_t BE32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
void PutBE32(TBytes& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}

// Starts after the 8-byte signature. A chunk is 4 bytes of length, 4 of type, the body and 4 of
// CRC, hence the step of 12 + len. The length is taken as it stands, so the file must be whole.
std::vector<TChunk> Chunks(const TBytes& file) {
  std::vector<TChunk> out;
  for (size_t at = 8; at + 12 <= file.size();) {
    const uint32_t len = BE32(&file[at]);
    out.push_back({std::string(reinterpret_cast<const char*>(&file[at + 4]), 4),
                   TBytes(file.begin() + long(at) + 8, file.begin() + long(at + 8 + len))});
    at += 12 + len;
  }
  return out;
}

// The chunks as a file, each with its CRC.
TBytes Join(const std::vector<TChunk>& chunks) {
  TBytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  for (const TChunk& c : chunks) {
    PutBE32(file, uint32_t(c.Body.size()));
    // The CRC covers type and body but not the length, so the mark is set after the length is
    // written.
    const size_t from = file.size();
    file.insert(file.end(), c.Type.begin(), c.Type.end());
    file.insert(file.end(), c.Body.begin(), c.Body.end());
    PutBE32(file, uint32_t(crc32(0, &file[from], uInt(file.size() - from))));
  }
  return file;
}

// The IDAT bodies are pieces of one zlib stream and must be joined before inflating. The result
// still has the filter byte in front of each row; data over 4 MiB or a zlib error gives an empty
// vector.
TBytes Inflated(const std::vector<TChunk>& chunks) {
  TBytes z;
  for (const TChunk& c : chunks)
    if (c.Type == "IDAT") z.insert(z.end(), c.Body.begin(), c.Body.end());
  TBytes raw(1 << 22);
  uLongf n = raw.size();
  if (uncompress(raw.data(), &n, z.data(), uLong(z.size())) != Z_OK) return {};
  raw.resize(n);
  return raw;
}

// The chunks with the picture data replaced by Raw, compressed as one IDAT chunk.
std::vector<TChunk> WithData(std::vector<TChunk> chunks, const TBytes& raw) {
  TBytes z(compressBound(uLong(raw.size())));
  uLongf n = z.size();
  compress(z.data(), &n, raw.data(), uLong(raw.size()));
  z.resize(n);
  std::vector<TChunk> out;
  for (TChunk& c : chunks) {
    // The first IDAT is replaced by the new data and those following it directly are dropped.
    // Looking at out.back() relies on IHDR having gone in first.
    if (c.Type != "IDAT") out.push_back(std::move(c));
    else if (out.back().Type != "IDAT") out.push_back({"IDAT", z});
  }
  return out;
}

struct TOutcome {
  bool Failed = false;
  QString Error;
  TIEBitmap Picture;
  TIOParams Params;
};

// Only EInvalidGraphic counts as a failed read; another exception type leaves this function and
// fails the test.
TOutcome Read(const TBytes& file, bool onePass) {
  TOutcome r;
  r.Params.RowsRead = -1;  // set only by a read that stopped early
  try {
    IECodec::ReadPNG(file.data(), file.size(), r.Picture, r.Params, false, onePass);
  } catch (const EInvalidGraphic& e) {
    r.Failed = true;
    r.Error = e.Message;
  }
  return r;
}

// Colour is compared as 3 bytes a pixel and alpha as a plane of its own. Only the pixel bytes of a
// row are compared, not what may follow them.
void ExpectSamePixels(const TIEBitmap& got, const TIEBitmap& want) {
  ASSERT_EQ(got.Width(), want.Width());
  ASSERT_EQ(got.Height(), want.Height());
  ASSERT_EQ(got.HasAlphaChannel(), want.HasAlphaChannel());
  for (int32_t y = 0; y < want.Height(); ++y) {
    ASSERT_EQ(std::memcmp(got.ScanLine(y), want.ScanLine(y), size_t(want.Width()) * 3), 0) << "row " << y;
    if (want.HasAlphaChannel()) {
      ASSERT_EQ(std::memcmp(got.AlphaLine(y), want.AlphaLine(y), size_t(want.Width())), 0) << "alpha row " << y;
    }
  }
}

// The one-pass road must take the file (not hand it back to libpng) and give libpng's pixels.
void ExpectOnePassMatchesLibpng(const TBytes& file) {
  const TOutcome reference = Read(file, false);
  ASSERT_FALSE(reference.Failed) << reference.Error.toStdString();
  TIEBitmap onePass;
  // Called directly because ReadPNG may fall back to libpng: equal pixels from the reader alone
  // would not prove that the one-pass road took the file.
  ASSERT_TRUE(IECodec::PngInflate_Decode(file.data(), file.size(), uint32_t(reference.Params.Width),
                                          uint32_t(reference.Params.Height), reference.Params.SamplesPerPixel,
                                          onePass));
  ExpectSamePixels(onePass, reference.Picture);
  const TOutcome viaReader = Read(file, true);
  ASSERT_FALSE(viaReader.Failed) << viaReader.Error.toStdString();
  ExpectSamePixels(viaReader.Picture, reference.Picture);
  EXPECT_EQ(viaReader.Params.SamplesPerPixel, reference.Params.SamplesPerPixel);
}

TEST(PngOnePassRead, EveryFilterTypeAndWidthGivesLibpngsPixels) {
  const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                         PNG_ALL_FILTERS};
  // Width 1 has no left neighbour for the filters to use; the odd widths end a row in the middle
  // of any wider step.
  for (const int width : {1, 7, 33, 6001})
    for (const int channels : {3, 4})
      for (const int filter : filters) {
        SCOPED_TRACE(testing::Message() << "width " << width << " channels " << channels << " filter " << filter);
        // Nine rows repeat the three kinds of sample row three times; the 6001-pixel pictures make
        // do with four rows.
        const TBytes file = WriteWithLibpng(width, width == 6001 ? 4 : 9, channels, filter);
        ASSERT_FALSE(file.empty());
        ExpectOnePassMatchesLibpng(file);
      }
}

// Another writer's files, with its ancillary chunks before and after the picture data.
TEST(PngOnePassRead, FilesOfAnotherWriterGiveLibpngsPixels) {
  const QDir dir(QStringLiteral(KG_TEST_DATA "/png"));
  const QStringList names = dir.entryList({QStringLiteral("im_*.png")}, QDir::Files);
  // Without the count, a missing data folder would let the test pass with nothing read.
  ASSERT_EQ(names.size(), 8);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    ExpectOnePassMatchesLibpng(TBytes(bytes.begin(), bytes.end()));
  }
}

TEST(PngOnePassRead, OtherKindsOfPngStayWithLibpng) {
  using IECodec::PngInflate_Fits;
  EXPECT_TRUE(PngInflate_Fits(8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, false, 6000, 4000));
  EXPECT_TRUE(PngInflate_Fits(8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, false, 1, 1));
  // Apart from the size, each refusal differs from the accepted RGB call in one argument, so a
  // failure points at the condition concerned.
  EXPECT_FALSE(PngInflate_Fits(16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, false, 10, 10));
  EXPECT_FALSE(PngInflate_Fits(8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7, false, 10, 10));
  EXPECT_FALSE(PngInflate_Fits(8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, true, 10, 10));
  EXPECT_FALSE(PngInflate_Fits(8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, false, 10, 10));
  EXPECT_FALSE(PngInflate_Fits(8, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE, false, 10, 10));
}

// Each damage, read with the one-pass road and with libpng alone: the same end, and the one-pass
// road itself declines the file.
TEST(PngOnePassRead, DamagedFilesEndAsThroughLibpngAlone) {
  const TBytes good = WriteWithLibpng(33, 30, 3, PNG_ALL_FILTERS);
  const std::vector<TChunk> chunks = Chunks(good);
  // The damages below alter the second IDAT chunk and put another chunk after the first, so there
  // must be data on both sides.
  ASSERT_GT(std::count_if(chunks.begin(), chunks.end(), [](const TChunk& c) { return c.Type == "IDAT"; }), 2);
  const size_t firstData = size_t(std::find_if(chunks.begin(), chunks.end(), [](const TChunk& c) { return c.Type == "IDAT"; }) - chunks.begin());
  // IHDR holds the width in bytes 0 to 3 and the height in 4 to 7, big-endian. Join renews the
  // CRC, so the height is the only thing wrong.
  auto withHeight = [&](uint32_t h) {
    std::vector<TChunk> c = chunks;
    c[0].Body[4] = uint8_t(h >> 24), c[0].Body[5] = uint8_t(h >> 16), c[0].Body[6] = uint8_t(h >> 8), c[0].Body[7] = uint8_t(h);
    return Join(c);
  };
  struct TDamage {
    const char* Name;
    TBytes File;
    bool Short;  // a file libpng cannot read whole either: it fails, or keeps the rows before the fault
  };
  std::vector<TDamage> damages;
  damages.push_back({"cut inside the picture data", TBytes(good.begin(), good.begin() + long(good.size() / 2)), true});
  // The end chunk has no body and so is exactly 12 bytes.
  damages.push_back({"no end chunk", TBytes(good.begin(), good.end() - 12), false});
  {
    TBytes f = good;
    f[f.size() / 2] ^= 0x10;  // inside an IDAT chunk; its CRC now disagrees
    damages.push_back({"a CRC error in the picture data", f, true});
  }
  {
    TBytes raw = Inflated(chunks);
    // A row is 1 filter byte and 33 * 3 sample bytes, 100 in all, so index 500 is the filter byte
    // of row 5 counted from 0. PNG defines only types 0 to 4.
    raw[(33 * 3 + 1) * 5] = 7;  // the filter type of row 5
    damages.push_back({"an unknown filter type", Join(WithData(chunks, raw)), true});
  }
  {
    std::vector<TChunk> c = chunks;
    // Changed before Join computes the CRC, so the chunk check passes and only the decompression
    // can notice.
    c[firstData + 1].Body[c[firstData + 1].Body.size() / 2] ^= 0xFF;
    damages.push_back({"damaged compressed data with sound CRCs", Join(c), false});
  }
  // The data holds 30 rows, so 31 asks for one too many and 29 below leaves one over.
  damages.push_back({"less data than the header's height", withHeight(31), true});
  damages.push_back({"more data than the header's height", withHeight(29), false});
  damages.push_back({"a header far larger than the data", withHeight(16000), true});
  {
    std::vector<TChunk> c = chunks;
    // A valid text chunk in itself; the fault is its place, since PNG wants the IDAT chunks to
    // follow one another directly.
    c.insert(c.begin() + long(firstData) + 1, TChunk{"tEXt", TBytes{'a', 0, 'b'}});
    damages.push_back({"the picture data split by another chunk", Join(c), false});
  }
  {
    std::vector<TChunk> c = chunks;
    // The capital first letter marks the chunk as critical, which a decoder may not skip when it
    // does not know it. It goes in just before the end chunk.
    c.insert(c.end() - 1, TChunk{"ZZZZ", TBytes{1, 2}});
    damages.push_back({"an unknown critical chunk after the data", Join(c), false});
  }

  for (const TDamage& d : damages) {
    SCOPED_TRACE(d.Name);
    const TOutcome reference = Read(d.File, false);
    const TOutcome ours = Read(d.File, true);
    // Confirms that the damage really bites; the other cases make no claim about how libpng ends,
    // only that both reads agree.
    if (d.Short) {
      EXPECT_TRUE(reference.Failed ||
                  (reference.Params.RowsRead >= 0 && reference.Params.RowsRead < reference.Params.Height));
    }
    ASSERT_EQ(ours.Failed, reference.Failed) << ours.Error.toStdString() << " / " << reference.Error.toStdString();
    EXPECT_EQ(ours.Params.RowsRead, reference.Params.RowsRead);
    if (ours.Failed) {
      EXPECT_EQ(ours.Error, reference.Error);
    } else {
      ExpectSamePixels(ours.Picture, reference.Picture);
    }
    TIEBitmap declined;
    // Width and height lie at bytes 16 and 20, after the signature and the length and type of
    // IHDR. The decoder must decline even the files libpng copes with, so that libpng decides how
    // they end.
    EXPECT_FALSE(IECodec::PngInflate_Decode(d.File.data(), d.File.size(), BE32(&d.File[16]), BE32(&d.File[20]), 3,
                                            declined));
  }
}

}  // namespace
