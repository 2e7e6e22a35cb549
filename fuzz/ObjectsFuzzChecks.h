#pragma once
// What the objects-file fuzz target checks of each input, shared with the test that replays its
// seeds. Reading never crashes and never holds more than the input had; a file that read whole
// reads back the same blocks after it was written again.
#include <QtCore/QByteArray>
#include <QtCore/QTemporaryDir>

#include "document/KavroObject_IOFormatHandler.h"

inline QByteArray KgFuzz_StreamBytes(TMemoryStream& s) {
  return QByteArray(reinterpret_cast<const char*>(s.Memory()), qsizetype(s.Size()));
}

inline bool KgFuzz_ObjectsReader(const QByteArray& Input) {
  TMemoryStream in;
  if (!Input.isEmpty()) in.WriteBuffer(Input.constData(), Input.size());
  in.SetPosition(0);
  TKavroObject_IOFormatHandler first;
  if (!first.LoadFromStream(in)) return first.BlockCount() == 0;
  int64_t held = first.MainBlock->DataStream->Size() + first.MainBlock->InfoStream->Size();
  for (int32_t i = 0; i < first.BlockCount(); ++i)
    held += first.GetBlock(i)->DataStream->Size() + first.GetBlock(i)->InfoStream->Size();
  if (held > Input.size() || int64_t(first.BlockCount()) * 4 > Input.size()) return false;
  if (first.Damaged) return true;

  static QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("fuzz.ocf"));
  first.SaveToFile(file);
  TKavroObject_IOFormatHandler second;
  if (!second.LoadFromFile(file) || second.Damaged || second.Layout != 2 || second.OldFormat) return false;
  if (second.BlockCount() != first.BlockCount()) return false;
  auto same = [](TPicBlock& a, TPicBlock& b) {
    return KgFuzz_StreamBytes(*a.DataStream) == KgFuzz_StreamBytes(*b.DataStream) &&
           KgFuzz_StreamBytes(*a.InfoStream) == KgFuzz_StreamBytes(*b.InfoStream);
  };
  if (!same(*first.MainBlock, *second.MainBlock)) return false;
  for (int32_t i = 0; i < first.BlockCount(); ++i)
    if (!same(*first.GetBlock(i), *second.GetBlock(i))) return false;
  return true;
}
