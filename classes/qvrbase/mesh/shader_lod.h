// shader_lod.h - shader levels of detail: which lighting shader draws an object at which camera
// distance, in colour passes and in passes without colour output, and the ordered list of them a
// LOD actor, the terrain's cliffs and the decals hold, read from and written to property-tree
// nodes. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "rtl/persistent.h"
#include "rtl/types.h"

class TQVRParserStruct;

// How the children of a pooled object share pools.
enum TXPoolOption { poNone, poLibMat, poFull };
const char* XPoolOptionName(TXPoolOption AOption);
// The option of that name (any case), poNone for any other text.
TXPoolOption XPoolOptionOfName(const String& AName);

// A distance with its square beside it; the setter touches both only on a change.
class TXSquaredDistance
{
public:
  Single Value() const { return FValue; }
  Single Squared() const { return FSquared; }
  void Set(Single AValue)
  {
    if (AValue == FValue)
      return;
    FValue = AValue;
    FSquared = AValue * AValue;
  }

private:
  Single FValue = 0;
  Single FSquared = 0;
};

class TXShaderLOD
{
public:
  void Assign(const TXShaderLOD& ASource) { *this = ASource; }
  // Keys absent from ANode read as their defaults; distances are scaled in the editor.
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;

  Single MinDist() const { return FMinDist.Value(); }
  Single MinDist2() const { return FMinDist.Squared(); }
  void SetMinDist(Single AValue) { FMinDist.Set(AValue); }
  Single MaxDist() const { return FMaxDist.Value(); }
  Single MaxDist2() const { return FMaxDist.Squared(); }
  void SetMaxDist(Single AValue) { FMaxDist.Set(AValue); }
  Single MinDistIM() const { return FMinDistIM.Value(); }
  Single MinDistIM2() const { return FMinDistIM.Squared(); }
  void SetMinDistIM(Single AValue) { FMinDistIM.Set(AValue); }
  Single MaxDistIM() const { return FMaxDistIM.Value(); }
  Single MaxDistIM2() const { return FMaxDistIM.Squared(); }
  void SetMaxDistIM(Single AValue) { FMaxDistIM.Set(AValue); }

  Integer ShaderID = -1;                 // custom shader of colour passes; negative: none
  Integer ShaderIDNoBones = -1;          // instead of ShaderID where skinning on the GPU is impossible
  Integer ShaderIDIM = -2;               // passes without colour output
  bool MatDisableInIMMode = false;       // those passes: one pool for all materials
  bool NoRenderInIMMode = false;         // those passes: not drawn

private:
  TXSquaredDistance FMinDist, FMaxDist, FMinDistIM, FMaxDistIM;
};

// A persistent object without published properties of its own (the actor publishes its list).
class TXShaderLODList : public TPersistent
{
public:
  TXShaderLODList() = default;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  TXShaderLODList(const TXShaderLODList&) = delete;
  TXShaderLODList& operator=(const TXShaderLODList&) = delete;

  TXShaderLOD* Add();                    // a new shader LOD with the defaults, owned by the list
  TXShaderLOD* GetItem(Integer AIndex) const { return FItems[size_t(AIndex)].get(); }   // no range check
  Integer GetCount() const { return Integer(FItems.size()); }
  void Clear() { FItems.clear(); }
  // Copies of every shader LOD, the overall ranges, Enabled, ChildPooled and ChildPoolMax.
  void Assign(const TXShaderLODList& ASource);
  // The overall ranges from the shader LODs; all 0 for an empty list.
  void UpdateRange();
  // Clears, then reads the node (nullptr: an empty list with the defaults); ends with UpdateRange.
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;   // nothing without a node

  // The shader LOD that draws at squared distance ADist2 in colour passes (AIM false) or in passes
  // without colour output (AIM true): nullptr outside the list's overall range, or in passes
  // without colour output when the chosen one is not drawn there; else the last one whose lower
  // distance is reached, the first when none is.
  const TXShaderLOD* Select(Single ADist2, bool AIM) const;

  Single MinDist() const { return FMinDist.Value(); }
  Single MinDist2() const { return FMinDist.Squared(); }
  Single MaxDist() const { return FMaxDist.Value(); }
  Single MaxDist2() const { return FMaxDist.Squared(); }
  Single MinDistIM() const { return FMinDistIM.Value(); }
  Single MinDistIM2() const { return FMinDistIM.Squared(); }
  Single MaxDistIM() const { return FMaxDistIM.Value(); }
  Single MaxDistIM2() const { return FMaxDistIM.Squared(); }
  Single ChildPoolMax() const { return FChildPoolMax.Value(); }
  Single ChildPoolMax2() const { return FChildPoolMax.Squared(); }
  void SetChildPoolMax(Single AValue) { FChildPoolMax.Set(AValue); }

  bool Enabled = false;                  // objects draw through shader pools
  TXPoolOption ChildPooled = poNone;

private:
  std::vector<std::unique_ptr<TXShaderLOD>> FItems;
  TXSquaredDistance FMinDist, FMaxDist, FMinDistIM, FMaxDistIM, FChildPoolMax;
};
