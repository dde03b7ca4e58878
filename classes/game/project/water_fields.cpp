#include "game/project/water_fields.h"

#include <algorithm>
#include <cmath>

#include "game/project/map_stream.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/strings.h"
#include "rtl/streams.h"

TXWaterField::TXWaterField(TXWaterFields* AOwner, const String& AName) : Name(AName), FOwner(AOwner) {}

TXWaterField::~TXWaterField()
{
  if (FOwner)
    FOwner->Forget(this);
}

void TXWaterField::SetRect(Single AX1, Single AZ1, Single AX2, Single AZ2)
{
  Width = std::fabs(AX1 - AX2);
  Height = std::fabs(AZ1 - AZ2);
  X = (AX1 + AX2) / 2;
  Z = (AZ1 + AZ2) / 2;
}

TXWaterManager* TXWaterField::WaterManager() const
{
  return FOwner ? FOwner->WaterManager() : nullptr;
}

TXWaterFields::~TXWaterFields()
{
  Clear();
}

void TXWaterFields::Forget(TXWaterField* AField)
{
  const auto It = std::find_if(FItems.begin(), FItems.end(), [&](const auto& P) { return P.get() == AField; });
  if (It != FItems.end()) {
    It->release();
    FItems.erase(It);
  }
}

TXWaterField* TXWaterFields::Add()
{
  FItems.push_back(std::make_unique<TXWaterField>(this, "WaterField-1"));
  return FItems.back().get();
}

void TXWaterFields::Delete(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= GetCount())
    return;
  std::unique_ptr<TXWaterField> Field = std::move(FItems[size_t(AIndex)]);
  FItems.erase(FItems.begin() + AIndex);
  Field->FOwner = nullptr;
}

void TXWaterFields::Clear()
{
  while (!FItems.empty())
    Delete(GetCount() - 1);
}

TXWaterField* TXWaterFields::GetItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FItems[size_t(AIndex)].get() : nullptr;
}

Integer TXWaterFields::IndexOfName(const String& AName) const
{
  for (Integer I = 0; I < GetCount(); ++I)
    if (SameText(FItems[size_t(I)]->Name, AName))
      return I;
  return -1;
}

void TXWaterFields::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteInteger(GetCount());
  for (const auto& F : FItems) {
    WriteStreamString(AStream, F->Name);
    AStream->WriteSingle(F->Height);
    AStream->WriteSingle(F->Width);
    AStream->WriteSingle(F->OffsetY);
    AStream->WriteSingle(F->X);
    AStream->WriteSingle(F->Z);
  }
}

void TXWaterFields::ReadFromStream(TStream* AStream, Int64 AEnd)
{
  if (!AStream)
    return;
  Clear();
  TXMapReader R(AStream, "Water fields", AEnd);
  try {
    const Integer Count = R.ReadCount(24, "field count");
    for (Integer I = 0; I < Count; ++I) {
      TXWaterField* F = Add();
      F->SetRect(0, 0, -1, -1);
      F->Name = R.ReadString("field name");
      F->Height = R.ReadSingle("field height");
      F->Width = R.ReadSingle("field width");
      F->OffsetY = R.ReadSingle("field offset");
      F->X = R.ReadSingle("field x");
      F->Z = R.ReadSingle("field z");
    }
  } catch (...) {
    Clear();
    throw;
  }
}
