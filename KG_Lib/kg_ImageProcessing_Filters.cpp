/*
 * Keeps a filter's parameters in the order they were added and finds them by a linear search. Each
 * parameter is allocated on its own, so a pointer handed out stays valid while later additions
 * grow the list.
 */
#include "KG_Lib/kg_ImageProcessing_Filters.h"

#include "platform/vcl/SysUtils.h"

TKG_ProcFilter_Param* TKG_ProcFilter_Params::Add() {
  Items.push_back(std::make_unique<TKG_ProcFilter_Param>());
  return Items.back().get();
}

TKG_ProcFilter_Param* TKG_ProcFilter_Params::GetItem(int32_t Index) const {
  KG_ASSERT(Index >= 0 && Index < Count(), "Filter parameter index out of range");
  return Items[size_t(Index)].get();
}

TKG_ProcFilter_Param* TKG_ProcFilter_Params::Find(const QString& Name) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (GetItem(i)->Name == Name) return GetItem(i);
  return nullptr;
}

TKG_ProcFilter_Param* TKG_ProcFilter::AddParam(const QString& ParamName, const QVariant& Value, Byte TypeCode) {
  TKG_ProcFilter_Param* p = Params->Add();
  p->Name = ParamName;
  p->SetValue(Value, TypeCode);
  return p;
}
