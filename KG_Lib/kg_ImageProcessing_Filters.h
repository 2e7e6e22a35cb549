#pragma once
// A filter request for the imaging engine: the filter's name, a channel mask and named, typed
// parameters. The editor fills one per run; the engine's wrapper reads the parameters by name.
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/Types.h"

// Type codes of a parameter's value: 0 Boolean, 2 small integer (the centre coordinates),
// 3 integer, 5 floating point.
class TKG_ProcFilter_Param {
 public:
  QVariant Value;
  Byte ParamType = 0;
  QString Name;

  void SetValue(const QVariant& value, Byte TypeCode) {
    Value = value;
    ParamType = TypeCode;
  }
  bool AsBoolean() const { return Value.toBool(); }
  int32_t AsSmallInt() const { return Value.toInt(); }
  int32_t AsInteger() const { return Value.toInt(); }
  double AsFloat() const { return Value.toDouble(); }
};

class TKG_ProcFilter_Params {
 public:
  // A new parameter (empty name, no value, type 0) at the end of the list.
  TKG_ProcFilter_Param* Add();
  // Index from 0; an index outside the list raises EAssertionFailed.
  TKG_ProcFilter_Param* GetItem(int32_t Index) const;
  // The first parameter named exactly Name (letter case counts); nullptr when there is none.
  TKG_ProcFilter_Param* Find(const QString& Name) const;
  int32_t Count() const { return int32_t(Items.size()); }

 private:
  std::vector<std::unique_ptr<TKG_ProcFilter_Param>> Items;
};

class TKG_ProcFilter {
 public:
  TKG_ProcFilter() : Params(std::make_unique<TKG_ProcFilter_Params>()) {}
  std::unique_ptr<TKG_ProcFilter_Params> Params;
  QString Name;
  // Bits 1, 2, 4: the colour channels; bit 8: the fourth byte of 32-bit pictures.
  Byte ChannelMask = 7;

  // Appends a parameter with its name, value and type code.
  TKG_ProcFilter_Param* AddParam(const QString& ParamName, const QVariant& Value, Byte TypeCode);
};
