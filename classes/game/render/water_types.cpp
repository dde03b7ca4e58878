// water_types.cpp - water types, their library file and the map's water manager.
#include "game/render/water_types.h"

#include "game/objects/space_partition.h"
#include "game/render/render.h"
#include "game/render/shadow_map.h"
#include "game/render/water_shader.h"
#include "game/environment/environment.h"
#include "game/terrain/terrain.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/render_pools.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

// The eleven shader numbers in file order.
struct TWaterNumber
{
  // Used for both reading and writing, so a changed key no longer finds the value in existing
  // files.
  const char* Key;
  // Pointers to members let one loop serve loading, saving and copying to the shader; a new number
  // needs its fields and one row in the table.
  Single TXWaterItem::*Item;
  Single TXWaterShader::*Shader;
};
constexpr TWaterNumber cWaterNumbers[] = {
  {"ReflectionAmount", &TXWaterItem::ReflectionAmount, &TXWaterShader::ReflectionAmount},
  {"WaterAmount", &TXWaterItem::WaterAmount, &TXWaterShader::WaterAmount},
  {"FresnelPower", &TXWaterItem::FresnelPower, &TXWaterShader::FresnelPower},
  {"FresnelBias", &TXWaterItem::FresnelBias, &TXWaterShader::FresnelBias},
  {"HDRMultiplier", &TXWaterItem::HDRMultiplier, &TXWaterShader::HDRMultiplier},
  {"WaveFreq", &TXWaterItem::WaveFreq, &TXWaterShader::WaveFreq},
  {"WaveAmp", &TXWaterItem::WaveAmp, &TXWaterShader::WaveAmp},
  {"DistFactor", &TXWaterItem::DistFactor, &TXWaterShader::DistFactor},
  {"BumpFactor", &TXWaterItem::BumpFactor, &TXWaterShader::BumpFactor},
  {"TexScaleS", &TXWaterItem::TexScaleS, &TXWaterShader::TexScaleS},
  {"TexScaleT", &TXWaterItem::TexScaleT, &TXWaterShader::TexScaleT}};

// Used by WaterDrawingDistance for the modes above wrmLow, in place of the collection's Tag.
constexpr Single cWaterDistanceAboveLow = 512;

}  // namespace

// ---- TXWaterItem ----

void TXWaterItem::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  // A null node leaves the item as it was.
  if (!ANode)
    return;
  Name = ANode->GetValue("Name");
  // A missing number becomes 0, not the shader's default. A type without Speed, for example, has
  // still water, because the shader multiplies the wave time by it.
  MaxDepth = ANode->GetFloatValue("MaxDepth", 0);
  MinDepth = ANode->GetFloatValue("MinDepth", 0);
  MaxAlpha = ANode->GetFloatValue("MaxAlpha", 0);
  MinAlpha = ANode->GetFloatValue("MinAlpha", 0);
  // Colours and wave directions, unlike the plain numbers, fall back to the same values as
  // TXWaterShader::ResetToDefaults.
  DeepColor = ANode->GetColorValue("DeepColor", TVector4f{0, 0, 0, 0.5f});
  ShallowColor = ANode->GetColorValue("ShallowColor", TVector4f{0, 0, 0, 0.5f});
  for (const TWaterNumber& N : cWaterNumbers)
    this->*N.Item = ANode->GetFloatValue(N.Key, 0);
  WaveDir0 = ANode->GetVector2Value("WaveDir0", TVector2f{-1, 0});
  WaveDir1 = ANode->GetVector2Value("WaveDir1", TVector2f{-0.7f, 0.7f});
  Speed = ANode->GetFloatValue("Speed", 0);
  // Kept as a name; the material is looked up when ApplyToShader runs.
  NormalMapLibMaterialName = ANode->GetValue("NormalMapLibMaterialName");
  DiffuseMapLibMaterialName = ANode->GetValue("DiffuseMapLibMaterialName");
  Width = ANode->GetFloatValue("Width", 0);
  Height = ANode->GetFloatValue("Height", 0);
  Offset = ANode->GetFloatValue("Offset", 0);
  LayerCount = ANode->GetIntValue("LayerCount", 0);
}

// Writes the keys that LoadFromParserStruct reads, zeros included, so a saved item does not depend
// on the loader's defaults. The node must exist.
void TXWaterItem::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  ANode->SetValue("Name", Name);
  ANode->SetFloatValue("MaxDepth", MaxDepth);
  ANode->SetFloatValue("MinDepth", MinDepth);
  ANode->SetFloatValue("MaxAlpha", MaxAlpha);
  ANode->SetFloatValue("MinAlpha", MinAlpha);
  ANode->SetColorValue("DeepColor", DeepColor);
  ANode->SetColorValue("ShallowColor", ShallowColor);
  for (const TWaterNumber& N : cWaterNumbers)
    ANode->SetFloatValue(N.Key, this->*N.Item);
  ANode->SetVector2Value("WaveDir0", WaveDir0);
  ANode->SetVector2Value("WaveDir1", WaveDir1);
  ANode->SetFloatValue("Speed", Speed);
  ANode->SetValue("NormalMapLibMaterialName", NormalMapLibMaterialName);
  ANode->SetValue("DiffuseMapLibMaterialName", DiffuseMapLibMaterialName);
  ANode->SetFloatValue("Width", Width);
  ANode->SetFloatValue("Height", Height);
  ANode->SetFloatValue("Offset", Offset);
  ANode->SetIntValue("LayerCount", LayerCount);
}

// Copies values, so a later edit of the item shows after the water is made current again. Width,
// Height and Offset stay behind; the manager hands them out itself.
void TXWaterItem::ApplyToShader(TXWaterShader& AShader) const
{
  AShader.MaxDepth = MaxDepth;
  AShader.MinDepth = MinDepth;
  AShader.MaxAlpha = MaxAlpha;
  AShader.MinAlpha = MinAlpha;
  AShader.DeepColor = DeepColor;
  AShader.ShallowColor = ShallowColor;
  for (const TWaterNumber& N : cWaterNumbers)
    AShader.*N.Shader = this->*N.Item;
  AShader.SetWaveDir0(WaveDir0);
  AShader.SetWaveDir1(WaveDir1);
  AShader.Speed = Speed;
  // The shader searches its own material library, which must therefore be set before a water is
  // applied.
  AShader.SetNormalMapName(NormalMapLibMaterialName);
  AShader.SetDiffuseMapName(DiffuseMapLibMaterialName);
}

// ---- TXWaterCollection ----

TXWaterCollection::TXWaterCollection() : FMaterialLibrary(std::make_unique<TQVRMaterialLibrary>(nullptr)) {}

TXWaterCollection::~TXWaterCollection() = default;

TXWaterItem* TXWaterCollection::AddWater()
{
  // Items are allocated one by one, so a returned pointer stays valid when the vector grows. The
  // collection keeps ownership.
  FItems.push_back(std::make_unique<TXWaterItem>());
  return FItems.back().get();
}

void TXWaterCollection::RemoveWater(TXWaterItem* AItem)
{
  // Null or an item of another collection gives -1 and nothing is removed. Removing an item moves
  // the indexes of those after it down by one.
  const Integer I = IndexOf(AItem);
  if (I >= 0)
    FItems.erase(FItems.begin() + I);
}

// Compares addresses, not contents, so the argument is not dereferenced. SetCurrentWater uses this
// as its membership test.
Integer TXWaterCollection::IndexOf(const TXWaterItem* AItem) const
{
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].get() == AItem)
      return Integer(I);
  return -1;
}

Integer TXWaterCollection::IndexOfName(const String& AName) const
{
  // Case is ignored, and of several items with the same name the first wins.
  for (size_t I = 0; I < FItems.size(); ++I)
    if (SameText(FItems[I]->Name, AName))
      return Integer(I);
  return -1;
}

TXWaterItem* TXWaterCollection::GetWater(Integer AIndex) const
{
  // An index out of range gives null, which lets FindWater pass on the -1 of an unknown name
  // without a test of its own.
  return AIndex >= 0 && AIndex < GetCount() ? FItems[size_t(AIndex)].get() : nullptr;
}

TXWaterItem* TXWaterCollection::FindWater(const String& AName) const { return GetWater(IndexOfName(AName)); }

void TXWaterCollection::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  // Runs before the null test, so a null node empties the collection.
  Clear();
  if (!ANode)
    return;
  // The order in the file becomes the order of the indexes, which DefaultWaterIndex and saved maps
  // refer to.
  if (const TQVRParserStruct* Waters = ANode->FindKey("waters"))
    for (int I = 0; I < Waters->Count(); ++I)
      AddWater()->LoadFromParserStruct(Waters->Items(I));
  MaterialLibraryFileName = ANode->GetValue("MaterialLibraryFileName");
  // The name is kept even when its file does not exist, so saving writes it back.
  if (!MaterialLibraryFileName.empty() && FileStreamExists(MaterialLibraryFileName))
    FMaterialLibrary->LoadFromFile(MaterialLibraryFileName);
  // Without the key the first water is the default.
  DefaultWaterIndex = ANode->GetIntValue("DefaultWaterIndex", 0);
  // Also the water's drawing distance in wrmLow mode; see WaterDrawingDistance.
  Tag = ANode->GetIntValue("Tag", 0);
  VertexProgramFileName = ANode->GetValue("VertexProgramFileName");
  FragmentProgramFileName = ANode->GetValue("FragmentProgramFileName");
  VertexProgramLODFileName = ANode->GetValue("VertexProgramLODFileName");
  FragmentProgramLODFileName = ANode->GetValue("FragmentProgramLODFileName");
}

void TXWaterCollection::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  TQVRParserStruct* Waters = ANode->ForceKey("waters");
  // Loading goes by position, so the children need no names of their own.
  for (const auto& W : FItems)
    W->SaveToParserStruct(Waters->ForceKey("*"));
  // Just the library's file name is written; its materials are not saved here.
  ANode->SetValue("MaterialLibraryFileName", MaterialLibraryFileName);
  ANode->SetIntValue("DefaultWaterIndex", DefaultWaterIndex);
  ANode->SetIntValue("Tag", Tag);
  ANode->SetValue("VertexProgramFileName", VertexProgramFileName);
  ANode->SetValue("FragmentProgramFileName", FragmentProgramFileName);
  ANode->SetValue("VertexProgramLODFileName", VertexProgramLODFileName);
  ANode->SetValue("FragmentProgramLODFileName", FragmentProgramLODFileName);
}

bool TXWaterCollection::LoadFromFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return false;
  // Set from inside the callback, so the parser's result decides the return value and not merely
  // whether the file could be opened.
  bool Read = false;
  ReadFileStream(AFileName, [&](TStream* S) {
    Read = LoadFromStream(S);
    return Read;
  });
  // A failed load keeps the previous file name.
  if (Read)
    FFileName = AFileName;
  return Read;
}

bool TXWaterCollection::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Doc;
  // The tests come before LoadFromParserStruct, which clears the collection. A stream that cannot
  // be parsed or has no section therefore leaves the present waters in place.
  if (!AStream || !Doc.LoadFromStream(AStream) || Doc.Count() == 0)
    return false;
  LoadFromParserStruct(Doc.Section(0));
  return true;
}

bool TXWaterCollection::SaveToStream(TStream* AStream) const
{
  TQVRParserEx Doc;
  // One section, because LoadFromStream reads section 0.
  SaveToParserStruct(Doc.AddSection());
  return Doc.SaveToStream(AStream);
}

bool TXWaterCollection::SaveToFile(const String& AFileName) const
{
  // The text is built in memory first; if that fails, && stops before the file on disk is touched.
  TMemoryStream S;
  return SaveToStream(&S) &&
         ReplaceFileContents(AFileName, std::string_view(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size())));
}

// ---- TXWaterManager ----

const TMetaClass& TXWaterManager::StaticClass()
{
  // The factory lets an instance be created from the meta class.
  static const TMetaClass M("TXWaterManager", &TXTerrainWater::StaticClass(), FactoryOf<TXWaterManager>());
  return M;
}

TXWaterManager::TXWaterManager()
  : FCollection(std::make_unique<TXWaterCollection>()), FShader(std::make_unique<TXWaterShader>())
{
  // The shader needs the library before a water can find its maps. The library stays with the
  // collection.
  FShader->SetMaterialLibrary(FCollection->MaterialLibrary());
}

TXWaterManager::~TXWaterManager()
{
  // The tree may have been given another shader since, so its pointer is cleared only when it is
  // this one, which is about to be destroyed. The tree must still exist here, or have been
  // detached with SetRenderTree(nullptr).
  if (FRenderTree && FRenderTree->WaterShader() == FShader.get())
    FRenderTree->SetWaterShader(nullptr);
}

void TXWaterManager::SetMap(TXMap* AValue)
{
  FMap = AValue;
  RebuildReflectionList();
}

void TXWaterManager::SetRenderTree(TXRenderTree* AValue)
{
  // The old tree lets go of this shader before the new one receives it.
  if (FRenderTree && FRenderTree->WaterShader() == FShader.get())
    FRenderTree->SetWaterShader(nullptr);
  FRenderTree = AValue;
  if (AValue)
    AValue->SetWaterShader(FShader.get());
  RebuildReflectionList();
}

void TXWaterManager::SetCurrentWater(TXWaterItem* AItem)
{
  // An item that is not in the collection counts as no water.
  FCurrent = FCollection->IndexOf(AItem) >= 0 ? AItem : nullptr;
  if (FCurrent) {
    FCurrent->ApplyToShader(*FShader);
  } else {
    // The defaults have no maps, so without a current water the shader takes its fallback path.
    FShader->ResetToDefaults();
  }
  // Neither branch sets the flag, so it is worked out again after each change of water.
  FShader->ReflectionFlag = UsesShaderReflection();
}

String TXWaterManager::GetCurrentWaterName() const { return FCurrent ? FCurrent->Name : String(); }

// An unknown name selects no water and does not keep the previous one.
void TXWaterManager::SetCurrentWaterName(const String& AName) { SetCurrentWater(FCollection->FindWater(AName)); }

Integer TXWaterManager::GetCurrentWaterIndex() const { return FCurrent ? FCollection->IndexOf(FCurrent) : -1; }

void TXWaterManager::SetCurrentWaterIndex(Integer AIndex) { SetCurrentWater(FCollection->GetWater(AIndex)); }

// A default index outside the collection also ends as no water, through GetWater.
void TXWaterManager::SelectDefaultWater() { SetCurrentWaterIndex(FCollection->DefaultWaterIndex); }

Single TXWaterManager::GetCurrentWaterWidth() const { return FCurrent ? FCurrent->Width : 1.0f; }

Single TXWaterManager::GetCurrentWaterHeight() const { return FCurrent ? FCurrent->Height : 1.0f; }

Single TXWaterManager::GetCurrentWaterOffset() const { return FCurrent ? FCurrent->Offset : 0.5f; }

Single TXWaterManager::GetCurrentWaterAlphaHalfRange() const
{
  // Half the span between the two alphas: 1 and 0.2 give 0.4. Without a water it is 1.
  return FCurrent ? (FCurrent->MaxAlpha - FCurrent->MinAlpha) * 0.5f : 1.0f;
}

Integer TXWaterManager::GetReflectionTextureSize() const { return FShader->ReflectionTextureWidth(); }

TXTerrainWaterShader* TXWaterManager::WaterShader() { return FShader.get(); }

Single TXWaterManager::WaterDrawingDistance() const
{
  // Relies on wrmLow being the lowest enum value. With a Tag of 200 the distance is 200 in wrmLow
  // and 512 in the other modes.
  return FReflectionMode > wrmLow ? cWaterDistanceAboveLow : Single(FCollection->Tag);
}

void TXWaterManager::SetReflectionMode(TXWaterReflectionMode AValue)
{
  FReflectionMode = AValue;
  // The pool keeps its own maximum distance, given when it was made, so an existing pool has to be
  // told. There may be no pool yet.
  if (auto* Pool = static_cast<TXRenderPoolItem*>(CurrentPoolItem))
    Pool->SetMaxDist(WaterDrawingDistance());
  FShader->ReflectionFlag = UsesShaderReflection();
  RebuildReflectionList();
}

void TXWaterManager::RebuildReflectionList()
{
  if (!FRenderTree)
    return;
  // Emptied first, so repeated calls do not list an object twice.
  FShader->ClearReflectedObjects();
  FShader->AddReflectedObject(FRenderTree->Environment());
  // wrmLow and wrmMedium reflect just the environment; wrmHigh and wrmUltra add the terrain and
  // the space partition. The list holds plain pointers taken from the tree now.
  if (FReflectionMode >= wrmHigh) {
    FShader->AddReflectedObject(FRenderTree->Terrain());
    FShader->AddReflectedObject(FRenderTree->SpacePartition());
  }
}

bool TXWaterManager::LoadFromFile(const String& AFileName)
{
  if (!FCollection->LoadFromFile(AFileName))
    return false;
  // The library object is the same as before, but setting it again drops the shader's map
  // pointers, whose materials the load may have replaced.
  FShader->SetMaterialLibrary(FCollection->MaterialLibrary());
  // The files are taken as a pair, since the two programs share varyings; a single name is
  // ignored.
  if (!FCollection->VertexProgramFileName.empty() && !FCollection->FragmentProgramFileName.empty()) {
    FShader->SetVertexProgramFile(FCollection->VertexProgramFileName);
    FShader->SetFragmentProgramFile(FCollection->FragmentProgramFileName);
  }
  // Comes last, because applying the water looks up its maps in the library. It also replaces
  // FCurrent, which still points at an item from before the load, without reading through it.
  SelectDefaultWater();
  return true;
}

bool TXWaterManager::SaveToFile(const String& AFileName) const { return FCollection->SaveToFile(AFileName); }

void TXWaterManager::Clear()
{
  // FCurrent points into the collection, so it is let go before the items are.
  SetCurrentWater(nullptr);
  FCollection->Clear();
}

// The map stores an index, not a name, so the same water types must be loaded before
// LoadFromMapStream. No water is written as -1 and read back as none.
void TXWaterManager::SaveToMapStream(TStream* AStream) const { AStream->WriteValue<Integer>(GetCurrentWaterIndex()); }

void TXWaterManager::LoadFromMapStream(TStream* AStream) { SetCurrentWaterIndex(AStream->ReadValue<Integer>()); }

void TXWaterManager::SetWaveTime(Double ATime) { FShader->WaveTime = ATime; }

Double TXWaterManager::WaveTime() const { return FShader->WaveTime; }

void TXWaterManager::PrepareRender(TQVRRenderContextInfo& ARci, Single ALowestHeight, Single AFarDistance)
{
  FShader->SetClipHeight(ALowestHeight);
  FShader->ReflectionFarDistance = AFarDistance;
  // Pushed only when it is not already on top, so several calls in a row leave one push for
  // ApplyShader to pop.
  if (ARci.GLStates && ARci.GLStates->GetActiveShader() != FShader->CacheShader())
    ARci.GLStates->PushShader(FShader->CacheShader(), ARci, nullptr);
}

void TXWaterManager::WaterDistances(const TQVRRenderContextInfo& ARci, Single& ALowest, Single& AFar) const
{
  // These values stand when there is no render tree: height 0 and the distance of the last pass.
  ALowest = 0;
  AFar = FShader->ReflectionFarDistance;
  if (!FRenderTree)
    return;
  if (TXTerrain* T = FRenderTree->Terrain())
    ALowest = T->TerrainData()->GetMinHeight();
  const TXHorizonRender* H = FRenderTree->HorizonRender();
  const TQVRCamera* Camera = ARci.Buffer ? ARci.Buffer->Camera() : nullptr;
  // An enabled horizon decides the distance ahead of the camera's depth of view; with neither, the
  // last distance remains.
  if (H && H->Enabled())
    AFar = H->GetFarDistance();
  else if (Camera)
    AFar = Camera->DepthOfView();
}

void TXWaterManager::BeginWaterCells(TQVRRenderContextInfo& ARci)
{
  Single Lowest, Far;
  WaterDistances(ARci, Lowest, Far);
  // The shader stays pushed after this; ApplyShader takes it off.
  PrepareRender(ARci, Lowest, Far);
}

void TXWaterManager::CheckReflection(TQVRRenderContextInfo& ARci)
{
  const Integer Frame = ARci.Buffer ? ARci.Buffer->FrameCount() : 0;
  // The reflection is drawn once per frame number: of three calls in frame 7 the first renders and
  // the other two just clear the kept unit state.
  if (Frame != FReflectionFrame) {
    FReflectionFrame = Frame;
    FShader->BeginReflectionPass(ARci);
  } else
    FShader->ForgetKeptUnitState();
}

void TXWaterManager::RenderWaterPass(TQVRRenderContextInfo& ARci, const std::function<void()>& ADraw)
{
  // Drawing the reflected objects can lead back here; the second test stops the water from
  // starting another reflection inside its own.
  if (ARci.NoColorOutput || FShader->RenderingReflection())
    return;
  Single Lowest, Far;
  WaterDistances(ARci, Lowest, Far);
  // RenderReflection reads the clip plane, so it must be set before the reflection pass and not
  // just in PrepareRender.
  FShader->SetClipHeight(Lowest);
  // Neither the mirrored world nor the water takes the light shader or the shadow.
  TXShadowMap* Shadow = FRenderTree ? FRenderTree->ShadowMap() : nullptr;
  if (Shadow)
    Shadow->SuspendShadows(ARci);
  // The landscape pass around the map (drawn as printing) shows the reflection of the main pass.
  if (ARci.DrawState != dsPrinting)
    FShader->BeginReflectionPass(ARci);
  // Pushed after the reflection pass, so that the shader binds a texture that has already been
  // filled.
  PrepareRender(ARci, Lowest, Far);
  ADraw();
  // Popped before the shadows resume, undoing the steps in reverse order.
  ApplyShader(ARci);
  if (Shadow)
    Shadow->ResumeShadows(ARci);
}

void TXWaterManager::ApplyShader(TQVRRenderContextInfo& ARci)
{
  // Pops only its own shader, so a call without a matching push changes nothing.
  if (ARci.GLStates && ARci.GLStates->GetActiveShader() == FShader->CacheShader())
    ARci.GLStates->PopShader(FShader->CacheShader(), ARci);
}

TXRenderPoolItem* FindOrAddWaterPool(TXSpacePartition* APartition, TXTerrainWater* AWater, Single AMaxDist)
{
  TXRenderPoolCollection& Pools = APartition->MeshPoolCollection;
  // An existing pool is returned with the distance it has; AMaxDist applies to a new one.
  // SetReflectionMode changes the distance of the current pool.
  if (TXRenderPoolItem* Pool = Pools.FindPool(AWater, nullptr))
    return Pool;
  return Pools.FindOrAddPool(AWater, nullptr, APartition->PoolCallback(ppcWater), APartition, 0, AMaxDist);
}
