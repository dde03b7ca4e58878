// shader_lod.cpp - shader levels of detail and their lists.
#include "qvrbase/mesh/shader_lod.h"

#include <array>

#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/lod_factor.h"
#include "rtl/strings.h"

// Holds shader levels of detail, moves them to and from property-tree nodes, and picks the one for
// a squared distance. Loading fills each shader LOD from a child node, scales its distances and
// ends by computing the list's overall range. Select rejects distances outside that range and then
// scans from the back, so it depends on UpdateRange having run after the last change and on shader
// LODs being stored by rising lower distance.
const TMetaClass& TXShaderLODList::StaticClass()
{
  static const TMetaClass M("TXShaderLODList", &TPersistent::StaticClass(), FactoryOf<TXShaderLODList>());
  return M;
}

namespace {

// Indexed by the value of TXPoolOption in both directions, so the order must follow the enum:
// poNone is 0, poLibMat 1, poFull 2.
const std::array<const char*, 3> XPoolOptionNames = {"poNone", "poLibMat", "poFull"};

}  // namespace

const char* XPoolOptionName(TXPoolOption AOption) { return XPoolOptionNames[size_t(AOption)]; }

TXPoolOption XPoolOptionOfName(const String& AName)
{
  return TXPoolOption(EnumIndexOfName(XPoolOptionNames, AName, Integer(poNone)));
}

void TXShaderLOD::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  ShaderID = ANode->GetIntValue("ShaderID", -1);
  ShaderIDNoBones = ANode->GetIntValue("ShaderIDNoBones", -1);
  ShaderIDIM = ANode->GetIntValue("ShaderIDIM", -2);
  MatDisableInIMMode = ANode->GetBoolValue("MatDisableInIMMode", false);
  NoRenderInIMMode = ANode->GetBoolValue("NoRenderInIMMode", false);
  SetMinDist(ScaledLODDistance(ANode->GetFloatValue("MinDist", 0)));
  SetMaxDist(ScaledLODDistance(ANode->GetFloatValue("MaxDist", 0)));
  SetMinDistIM(ScaledLODDistance(ANode->GetFloatValue("MinDistIM", 0)));
  SetMaxDistIM(ScaledLODDistance(ANode->GetFloatValue("MaxDistIM", 0)));
}

void TXShaderLOD::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  ANode->SetIntValue("ShaderID", ShaderID);
  ANode->SetIntValue("ShaderIDNoBones", ShaderIDNoBones);
  ANode->SetIntValue("ShaderIDIM", ShaderIDIM);
  ANode->SetBoolValue("MatDisableInIMMode", MatDisableInIMMode);
  ANode->SetBoolValue("NoRenderInIMMode", NoRenderInIMMode);
  ANode->SetFloatValue("MinDist", MinDist());
  ANode->SetFloatValue("MaxDist", MaxDist());
  ANode->SetFloatValue("MinDistIM", MinDistIM());
  ANode->SetFloatValue("MaxDistIM", MaxDistIM());
}

TXShaderLOD* TXShaderLODList::Add()
{
  FItems.push_back(std::make_unique<TXShaderLOD>());
  return FItems.back().get();
}

void TXShaderLODList::Assign(const TXShaderLODList& ASource)
{
  // Without this check, Clear would empty the source before it is copied.
  if (&ASource == this)
    return;
  Clear();
  // Each shader LOD is copied into a new object, so later edits to one list do not reach the
  // other.
  for (const auto& Item : ASource.FItems)
    Add()->Assign(*Item);
  FMinDist = ASource.FMinDist;
  FMaxDist = ASource.FMaxDist;
  FMinDistIM = ASource.FMinDistIM;
  FMaxDistIM = ASource.FMaxDistIM;
  FChildPoolMax = ASource.FChildPoolMax;
  Enabled = ASource.Enabled;
  ChildPooled = ASource.ChildPooled;
}

void TXShaderLODList::UpdateRange()
{
  if (FItems.empty()) {
    // An emptied list must not keep its old range; with all zeros Select finds nothing.
    FMinDist = FMaxDist = FMinDistIM = FMaxDistIM = TXSquaredDistance();
    return;
  }
  // Starting from a real shader LOD rather than from 0 keeps the minimum right: 20 to 50 and 50 to
  // 100 give 20 to 100, where a start at 0 would hold the lower end at 0.
  const TXShaderLOD& First = *FItems.front();
  FMinDist.Set(First.MinDist());
  FMaxDist.Set(First.MaxDist());
  FMinDistIM.Set(First.MinDistIM());
  FMaxDistIM.Set(First.MaxDistIM());
  for (size_t I = FItems.size(); I-- > 0;) {
    const TXShaderLOD& L = *FItems[I];
    if (L.MinDist() < FMinDist.Value())
      FMinDist.Set(L.MinDist());
    if (L.MaxDist() > FMaxDist.Value())
      FMaxDist.Set(L.MaxDist());
    if (L.MinDistIM() < FMinDistIM.Value())
      FMinDistIM.Set(L.MinDistIM());
    if (L.MaxDistIM() > FMaxDistIM.Value())
      FMaxDistIM.Set(L.MaxDistIM());
  }
}

void TXShaderLODList::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  Clear();
  if (ANode) {
    Enabled = ANode->GetBoolValue("Enabled", false);
    ChildPooled = XPoolOptionOfName(ANode->GetValue("ChildPooled", XPoolOptionName(poNone)));
    SetChildPoolMax(ScaledLODDistance(ANode->GetFloatValue("ChildPoolMax", 0)));
    if (const TQVRParserStruct* List = ANode->FindKey("List"))
      for (int I = 0; I < List->Count(); ++I)
        Add()->LoadFromParserStruct(List->Items(I));
  }
  // Runs for a null node too, so the range follows the list just cleared.
  UpdateRange();
}

void TXShaderLODList::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  if (!ANode)
    return;
  ANode->SetBoolValue("Enabled", Enabled);
  ANode->SetValue("ChildPooled", XPoolOptionName(ChildPooled));
  ANode->SetFloatValue("ChildPoolMax", ChildPoolMax());
  TQVRParserStruct* List = ANode->ForceKey("List");
  for (const auto& Item : FItems) {
    auto* Child = new TQVRParserStruct(List);
    // All children carry the same name; loading reads them by position, so their order is what
    // keeps the shader LODs apart.
    Child->SetName("*");
    Item->SaveToParserStruct(Child);
  }
}

const TXShaderLOD* TXShaderLODList::Select(Single ADist2, bool AIM) const
{
  const Single Low = AIM ? MinDistIM2() : MinDist2(), High = AIM ? MaxDistIM2() : MaxDist2();
  // The lower bound belongs to the range and the upper does not, so a range of 0 to 0 rejects even
  // distance 0.
  if (FItems.empty() || ADist2 < Low || ADist2 >= High)
    return nullptr;
  const TXShaderLOD* Chosen = FItems.front().get();
  // Going backwards, the first hit is the furthest level reached: with lower distances 0 and 50,
  // 3600 stops at the second because 2500 is not above it.
  for (size_t I = FItems.size(); I-- > 0;)
    if ((AIM ? FItems[I]->MinDistIM2() : FItems[I]->MinDist2()) <= ADist2) {
      Chosen = FItems[I].get();
      break;
    }
  // The exclusion is applied after the choice, so an excluded shader LOD yields nullptr and no
  // neighbour takes its place.
  return AIM && Chosen->NoRenderInIMMode ? nullptr : Chosen;
}
