#pragma once
// The multi-picture container: any number of picture blocks plus one main block, each block an
// info stream and a data stream. Reads its current layout (2) and two older ones that carry
// fewer markers (1: bare class name and numbers; 0: also 32-bit block sizes and no header markers).
#include <memory>
#include <vector>

#include "document/IOFormatHandler.h"

class TPicBlock {
 public:
  TPicBlock();
  ~TPicBlock();
  // Copies all five fields (Other's streams are rewound first).
  void Assign(TPicBlock& Other);

  // Kind and the texts live in memory only; files hold the two streams.
  int32_t Kind = 1;
  QString Text1;
  QString Text2;
  std::unique_ptr<TMemoryStream> DataStream;
  std::unique_ptr<TMemoryStream> InfoStream;
};

class TMultiPicsFormatHandler : public TIOFormatHandler {
 public:
  TMultiPicsFormatHandler(const QString& ASignature, int32_t Major, int32_t Minor);

  int32_t MPClassVersionMajor = 2;
  int32_t MPClassVersionMinor = 0;
  QString MPClassSignature = QStringLiteral("TMultiPicsFormatHandler");
  std::unique_ptr<TPicBlock> MainBlock;
  std::vector<std::unique_ptr<TPicBlock>> Blocks;
  // 2 = current; 1 and 0 = older files.
  uint8_t Layout = 2;

  void InitClassInfo() override;
  void WriteClassVersion(TIOFormatFileStreamHandler& Stream) override;
  void WriteClassSignature(TIOFormatFileStreamHandler& Stream) override;
  bool ReadClassVersion(TStream& Stream) override;
  bool CheckClassSignature(TStream& Stream) override;
  bool CheckOwnSignature(TStream& Stream) override;
  bool ReadVersion(TStream& Stream) override;
  void WriteGeneralHeaderContent(TIOFormatFileStreamHandler& Stream) override;
  void ReadGeneralHeaderStart(TStream& Stream) override;
  void ReadGeneralHeaderContent(TStream& Stream) override;
  void ReadGeneralHeaderEnd(TStream& Stream) override;
  void WriteBody(TIOFormatFileStreamHandler& Stream) override;
  void ReadBody(TStream& Stream) override;

  virtual void WriteBlocks(TIOFormatFileStreamHandler& Stream);
  virtual void ReadBlocks(TStream& Stream);
  virtual void WriteMainBlock(TIOFormatFileStreamHandler& Stream);
  virtual void ReadMainBlock(TStream& Stream);

  int32_t BlockCount() const { return int32_t(Blocks.size()); }
  // Nullptr outside 0..BlockCount()-1.
  TPicBlock* GetBlock(int32_t Index) const;
  // Appends a copy of Block; the caller keeps Block.
  void AddBlock(TPicBlock& Block);
  // Index -1 = the main block, 0..count-1 = that block, others nothing. Writes the block at
  // Position and moves Position past it.
  void WriteBlockAt(TIOFormatFileStreamHandler& Stream, int32_t Index, int64_t& Position);
  // Reads a block at the current position. A size past the end of the stream sets Damaged and
  // leaves the block's stream empty; sizes of 0 or below copy nothing.
  void ReadBlock(TStream& Stream, TPicBlock& Block);

 private:
  // Clears the list and makes Count empty blocks, when the stream can hold that many of at least
  // MinBlockBytes each; otherwise Damaged.
  void MakeBlocks(TStream& Stream, int32_t Count, int64_t MinBlockBytes);
};
