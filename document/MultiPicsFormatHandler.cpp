/*
 * Reads and writes files made of one main block and a counted list of further blocks, each holding
 * an info and a data stream. Writing has one form, while reading accepts three: the signature and
 * version checks set Layout, and the header and body steps follow it, so the checks must run
 * first. Content that is cut short or implausible sets Damaged instead of stopping the read, and
 * the blocks read up to there are kept.
 */
#include "document/MultiPicsFormatHandler.h"

#include <QtCore/QtEndian>
#include <algorithm>

#include "platform/vcl/SysUtils.h"

TPicBlock::TPicBlock()
    : DataStream(std::make_unique<TMemoryStream>()), InfoStream(std::make_unique<TMemoryStream>()) {}

TPicBlock::~TPicBlock() = default;

// The source is not const because its streams are rewound. It must be a different block, as the
// target's streams are cleared before the source's are read.
void TPicBlock::Assign(TPicBlock& Other) {
  Kind = Other.Kind;
  Text1 = Other.Text1;
  Text2 = Other.Text2;
  Other.DataStream->SetPosition(0);
  Other.InfoStream->SetPosition(0);
  DataStream->Clear();
  InfoStream->Clear();
  DataStream->LoadFromStream(*Other.DataStream);
  InfoStream->LoadFromStream(*Other.InfoStream);
}

TMultiPicsFormatHandler::TMultiPicsFormatHandler(const QString& ASignature, int32_t Major, int32_t Minor)
    : TIOFormatHandler(ASignature, Major, Minor), MainBlock(std::make_unique<TPicBlock>()) {
  // During construction this class's version runs even if a derived class overrides it, so a
  // derived class has to set its own values in its own constructor.
  TMultiPicsFormatHandler::InitClassInfo();
}

void TMultiPicsFormatHandler::InitClassInfo() {
  TIOFormatHandler::InitClassInfo();
  MPClassSignature = QStringLiteral("TMultiPicsFormatHandler");
  MPClassVersionMajor = 2;
  MPClassVersionMinor = 0;
}

void TMultiPicsFormatHandler::WriteClassVersion(TIOFormatFileStreamHandler& Stream) {
  // The base part goes first, in the order in which the reading side expects the two.
  TIOFormatHandler::WriteClassVersion(Stream);
  WriteClassVersionBlock(Stream, MPClassVersionMajor, MPClassVersionMinor);
}

void TMultiPicsFormatHandler::WriteClassSignature(TIOFormatFileStreamHandler& Stream) {
  TIOFormatHandler::WriteClassSignature(Stream);
  WriteClassSignatureBlock(Stream, MPClassSignature);
}

// Tries the forms in turn: base signature followed by this class's own, then the own signature as
// plain text, then the own signature block alone. A later try relies on the failed one before it
// having left the stream position unchanged.
bool TMultiPicsFormatHandler::CheckClassSignature(TStream& Stream) {
  if (TIOFormatHandler::CheckClassSignature(Stream)) {
    Layout = 2;
    return CheckClassSignatureBlock(Stream, MPClassSignature);
  }
  if (IOFormat_ExpectText(Stream, MPClassSignature)) {
    Layout = 1;
    return true;
  }
  return CheckClassSignatureBlock(Stream, MPClassSignature);
}

bool TMultiPicsFormatHandler::ReadClassVersion(TStream& Stream) {
  if (TIOFormatHandler::ReadClassVersion(Stream))
    return ReadClassVersionBlock(Stream, MPClassVersionMajor, MPClassVersionMinor);
  int32_t major = 0, minor = 0;
  if (!IOFormat_ReadInt32(Stream, major) || !IOFormat_ReadInt32(Stream, minor)) return false;
  // Without the base version there are just two plain integers: 2.0 selects layout 1, while 1.5
  // selects layout 0.
  Layout = major >= 2 ? 1 : 0;
  return true;
}

bool TMultiPicsFormatHandler::CheckOwnSignature(TStream& Stream) {
  return CheckSignature(Stream, Signature) || IOFormat_ExpectText(Stream, Signature);
}

bool TMultiPicsFormatHandler::ReadVersion(TStream& Stream) {
  if (Layout == 2) return TIOFormatHandler::ReadVersion(Stream);
  // Both numbers are read to move past them and are not kept.
  int32_t major = 0, minor = 0;
  return IOFormat_ReadInt32(Stream, major) && IOFormat_ReadInt32(Stream, minor);
}

void TMultiPicsFormatHandler::WriteGeneralHeaderContent(TIOFormatFileStreamHandler& Stream) {
  // The main block is not part of this count.
  Stream.WriteInt32(BlockCount());
}

void TMultiPicsFormatHandler::ReadGeneralHeaderStart(TStream& Stream) {
  if (Layout != 0) TIOFormatHandler::ReadGeneralHeaderStart(Stream);
}

// The count is tested against what the stream can still hold before memory is reserved. With 100
// bytes left and 16 per block at most 6 blocks are accepted; a count of 7, or a negative one,
// leaves the list empty and sets Damaged.
void TMultiPicsFormatHandler::MakeBlocks(TStream& Stream, int32_t Count, int64_t MinBlockBytes) {
  Blocks.clear();
  if (Count < 0 || Count > Remaining(Stream) / MinBlockBytes) {
    Damaged = true;
    return;
  }
  Blocks.reserve(size_t(Count));
  for (int32_t i = 0; i < Count; ++i) Blocks.push_back(std::make_unique<TPicBlock>());
}

void TMultiPicsFormatHandler::ReadGeneralHeaderContent(TStream& Stream) {
  int32_t count = 0;
  if (Layout != 0) {
    if (!IOFormat_ReadInt32(Stream, count)) Damaged = true;
    // The main block and each block hold two 8-byte sizes at least.
    MakeBlocks(Stream, count, 16);
    return;
  }
  // Layout 0 has one more integer before the count, and its blocks follow directly, with a single
  // 4-byte size each. They are therefore read here, and ReadBody has nothing left to do.
  int32_t ignored = 0;
  if (!IOFormat_ReadInt32(Stream, ignored) || !IOFormat_ReadInt32(Stream, count)) Damaged = true;
  MakeBlocks(Stream, count, 4);
  ReadMainBlock(Stream);
  ReadBlocks(Stream);
}

void TMultiPicsFormatHandler::ReadGeneralHeaderEnd(TStream& Stream) {
  if (Layout != 0) TIOFormatHandler::ReadGeneralHeaderEnd(Stream);
}

void TMultiPicsFormatHandler::WriteBody(TIOFormatFileStreamHandler& Stream) {
  WriteMainBlock(Stream);
  WriteBlocks(Stream);
}

void TMultiPicsFormatHandler::ReadBody(TStream& Stream) {
  if (Layout == 0) return;
  ReadMainBlock(Stream);
  ReadBlocks(Stream);
}

void TMultiPicsFormatHandler::WriteBlocks(TIOFormatFileStreamHandler& Stream) {
  int64_t position = Stream.Position();
  // WriteBlockAt moves position to the end of what it wrote, so the blocks follow each other
  // without gaps.
  for (int32_t i = 0; i < BlockCount(); ++i) WriteBlockAt(Stream, i, position);
}

void TMultiPicsFormatHandler::ReadBlocks(TStream& Stream) {
  // After a truncated block the loop goes on, but the stream is at its end, so the remaining
  // blocks stay empty.
  for (auto& block : Blocks) ReadBlock(Stream, *block);
}

void TMultiPicsFormatHandler::WriteMainBlock(TIOFormatFileStreamHandler& Stream) {
  int64_t position = Stream.Position();
  WriteBlockAt(Stream, -1, position);
}

void TMultiPicsFormatHandler::ReadMainBlock(TStream& Stream) { ReadBlock(Stream, *MainBlock); }

TPicBlock* TMultiPicsFormatHandler::GetBlock(int32_t Index) const {
  return Index >= 0 && Index < BlockCount() ? Blocks[size_t(Index)].get() : nullptr;
}

// Stores a deep copy; the caller keeps its own block, whose streams end up repositioned.
void TMultiPicsFormatHandler::AddBlock(TPicBlock& Block) {
  auto copy = std::make_unique<TPicBlock>();
  copy->Assign(Block);
  Blocks.push_back(std::move(copy));
}

// Writes the info part before the data part, as ReadBlock expects, each after an 8-byte
// little-endian size. Parts of 3 and 5 bytes take 8 + 3 + 8 + 5 = 24 bytes; an empty block takes
// 16, the minimum used when reading. An index without a block writes nothing and leaves Position
// unchanged.
void TMultiPicsFormatHandler::WriteBlockAt(TIOFormatFileStreamHandler& Stream, int32_t Index, int64_t& Position) {
  TPicBlock* block = Index == -1 ? MainBlock.get() : GetBlock(Index);
  if (!block) return;
  Stream.SetPosition(Position);
  for (TMemoryStream* part : {block->InfoStream.get(), block->DataStream.get()}) {
    const int64_t size = part->Size();
    Stream.WriteValue<int64_t>(qToLittleEndian(size));
    if (size > 0) Stream.WriteBuffer(part->Memory(), size);
  }
  Position = Stream.Position();
}

namespace {
// One size-prefixed part of a block into Target. False when the stream ends inside it, which
// leaves the stream at its end (the rest of the file then reads as missing).
bool ReadBlockPart(TStream& Stream, TMemoryStream& Target, int32_t SizeBytes) {
  int64_t size = 0;
  if (SizeBytes == 8) {
    int64_t raw = 0;
    if (Stream.Read(&raw, 8) != 8) return false;
    size = qFromLittleEndian(raw);
  } else {
    int32_t raw = 0;
    if (!IOFormat_ReadInt32(Stream, raw)) return false;
    size = raw;
  }
  Target.Clear();
  // A size of zero or below is a valid empty part, not damage.
  if (size <= 0) return true;
  // Checked before anything is allocated: a size from a damaged file may be anything.
  if (size > Stream.Size() - Stream.Position()) {
    Stream.Seek(0, soEnd);
    return false;
  }
  Target.CopyFrom(Stream, size);
  Target.SetPosition(0);
  return true;
}
}  // namespace

void TMultiPicsFormatHandler::ReadBlock(TStream& Stream, TPicBlock& Block) {
  bool ok;
  try {
    if (Layout == 0) {
      // Layout 0 stores no info part, so any earlier content is cleared.
      Block.InfoStream->Clear();
      ok = ReadBlockPart(Stream, *Block.DataStream, 4);
    } else {
      // If the info part fails, the data part is not tried.
      ok = ReadBlockPart(Stream, *Block.InfoStream, 8) && ReadBlockPart(Stream, *Block.DataStream, 8);
    }
  } catch (const EStreamError&) {
    ok = false;
  }
  if (!ok) Damaged = true;
}
