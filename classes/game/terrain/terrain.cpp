/*
 * Keeps the ground mesh, the borders and the cliff and water proxies of the cells in step with the
 * terrain data, and answers height, triangle, normal and ray queries. An edit changes the data
 * first; cells flagged Changed then get new proxies and lose the flag, and MarkStructureChanged
 * tells the height field. The grid holds pointers to the proxies, so they must go before the grid
 * is resized or read anew. Indices come in three kinds: cells, vertices whose rows run opposite to
 * the cell rows, and half-tiles, two per cell along each axis.
 */
#include "game/terrain/terrain.h"

#include <cmath>
#include <cstdlib>

#include "game/terrain/cliff_block_set.h"
#include "game/terrain/height_field.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_grid.h"
#include "game/terrain/terrain_set.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/mesh/render_pools.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/opengl.h"
#include "rtl/streams.h"

const TMetaClass& TXTerrain::StaticClass()
{
  using C = TXTerrain;
  static const TMetaClass M("TXTerrain", &TXTerrainBase::StaticClass(), FactoryOf<TXTerrain>(),
                            {ObjectProperty<C>("HeightField", &C::HeightField, nullptr),
                             IntegerProperty<C>("Width", &C::Width, &C::SetWidth),
                             IntegerProperty<C>("Height", &C::Height, &C::SetHeight),
                             ObjectProperty<C>("TerrainSet", &C::TerrainSet, &C::SetTerrainSet),
                             ObjectProperty<C>("TerrainData", &C::TerrainData, nullptr),
                             ObjectProperty<C>("ParentSceneObject", &C::ParentSceneObject, &C::SetParentSceneObject),
                             ObjectProperty<C>("WaterManager", &C::WaterManager, &C::SetWaterManager)});
  return M;
}

TXTerrain::TXTerrain(TComponent* AOwner) : TXTerrainBase(AOwner), FTerrainData(std::make_unique<TXTerrainData>())
{
  SetVisibilityCulling(vcNone);
  Position()->SetPoint(0, 0, 0);
  FHeightField = AddNewChild<TXHeightField>();
  FHeightField->SetTerrainData(FTerrainData.get());
  // The own node and the own borders made here are the fallbacks: passing null to
  // SetParentSceneObject or SetBorders brings them back, so both pointers can be used without a
  // test.
  FOwnNode = AddNewChild<TQVRDummyCube>();
  FParentSceneObject = FOwnNode;
  FOwnBorders = std::make_unique<TXTerrainBorders>(nullptr);
  FBorders = FOwnBorders.get();
  FBorders->SetTerrain(this);
  TXShaderLOD* LOD = FShaderLODList.Add();
  LOD->SetMinDist(0);
  LOD->SetMaxDist(60);
  LOD->SetMinDistIM(0);
  LOD->SetMaxDistIM(25);
  LOD->ShaderID = -1;
  LOD->ShaderIDIM = -2;
  LOD->MatDisableInIMMode = true;
  LOD->NoRenderInIMMode = false;
  FShaderLODList.UpdateRange();
}

TXTerrain::~TXTerrain()
{
  FreeCellObjects();
  // Members are destroyed before the base class, so the height field, a child node, could outlive
  // FTerrainData and must not keep the pointer.
  if (FHeightField)
    FHeightField->SetTerrainData(nullptr);
}

void TXTerrain::SetParentSceneObject(TQVRBaseSceneObject* ANode)
{
  FParentSceneObject = ANode ? ANode : FOwnNode;
}

void TXTerrain::SetRenderPools(TXTerrainRenderPools* APools) { FRenderPools = APools; }

// Water met during the normal draw is queued by DeferWater and drawn afterwards in one pass. In a
// draw without colour, or with the cells under another node, nothing is queued and no water pass
// follows.
void TXTerrain::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  FDeferredWater.clear();
  // Only the cells under the terrain's own node are drawn here; the space partition draws its own.
  FDeferringWater = !ARci.NoColorOutput && FParentSceneObject == FOwnNode;
  TXTerrainBase::RenderContent(ARci, ADrawSelf, ADrawChildren);
  // Off before the water pass, so that DeferWater refuses the proxies when they render there and
  // doesn't queue them again.
  FDeferringWater = false;
  if (FDeferredWater.empty())
    return;
  // Moved out: the water's reflection draws this terrain again.
  const std::vector<TXWaterProxy*> Water = std::move(FDeferredWater);
  FDeferredWater.clear();
  FWaterManager->RenderWaterPass(ARci, [&] {
    for (TXWaterProxy* W : Water)
      W->Render(ARci);
  });
}

bool TXTerrain::DeferWater(TXWaterProxy* AProxy)
{
  if (!FDeferringWater)
    return false;
  FDeferredWater.push_back(AProxy);
  return true;
}

void TXTerrain::SetWaterManager(TXTerrainWater* AManager) { FWaterManager = AManager ? AManager : &FDefaultWater; }

void TXTerrain::SetBorders(TXTerrainBorders* ABorders)
{
  FBorders = ABorders ? ABorders : FOwnBorders.get();
  FBorders->SetTerrain(this);
}

// When the current season's slot is empty, SetTerrainSet ignores the null, so the ground keeps the
// terrain set it had although the height field has the new season.
void TXTerrain::SetSeasonSet(TXSeasonSetLibrary* ALibrary, TXSeasonSet* ASet)
{
  if (!ASet)
    return;
  if (ALibrary)
    ALibrary->SetShownSet(ASet);
  FHeightField->SetSeasonSet(ASet);
  FHeightField->SetSeason(ASet->CurrentSeason());
  SetTerrainSet(ASet->GetCurrentTerrainSet());
}

void TXTerrain::FreeCellObjects()
{
  for (Integer X = 0; X < FTerrainData->Width(); ++X)
    for (Integer Y = 0; Y < FTerrainData->Height(); ++Y)
      RemoveCellObjects(X, Y);
}

void TXTerrain::SetSize(Integer AWidth, Integer AHeight)
{
  CheckTerrainSize("Terrain", AWidth, AHeight, cTerrainMaxSide);
  // Why first: the old grid's proxies would stay in the parent, pointing at cells that are gone.
  FreeCellObjects();
  FTerrainData->SetSize(AWidth, AHeight);
  FWidth = AWidth;
  FHeight = AHeight;
  FBorders->SetWidthAndStep(Single(std::max(AWidth, AHeight)), FBorders->Step());
}

void TXTerrain::SetTerrainSet(TXTerrainSet* ASet)
{
  if (!ASet)
    return;
  FTerrainSet = ASet;
  FHeightField->SetTerrainSet(ASet);
}

void TXTerrain::ReleaseTerrainSet()
{
  FTerrainSet = nullptr;
  FHeightField->SetTerrainSet(nullptr);
}

void TXTerrain::Reset()
{
  Position()->SetPoint(0, 0, 0);
  SetSize(0, 0);
  FillTiles(0);
}

void TXTerrain::FillTiles(Byte ATile)
{
  FTerrainData->FillTiles(ATile);
  FBorders->FillTiles(ATile);
  FHeightField->MarkStructureChanged();
}

void TXTerrain::RegenerateHeights()
{
  FTerrainData->RegenerateHeights();
  FBorders->RegenerateHeights();
  FHeightField->MarkStructureChanged();
}

void TXTerrain::UpdateAll()
{
  FTerrainData->MarkAllCellsChanged();
  for (Integer X = 0; X < FTerrainData->Width(); ++X)
    for (Integer Y = 0; Y < FTerrainData->Height(); ++Y) {
      // UpdateCellCliff clears Changed on the cells it rebuilds; RefreshCellObjects then acts only
      // on cells still flagged, such as a ramp pair whose highest level is 0, and keeps their
      // cliff code.
      UpdateCellCliff(X, Y);
      RefreshCellObjects(X, Y);
    }
  FBorders->MatchEdges();
  FBorders->UpdateLayout();
}

// ---- Cell objects

namespace {

// Spells a cell's four levels as letters above its lowest: A for 0, B for 1, C for 2. Levels {1,
// 1, 2, 2}, read in the order 0, 2, 1, 3, give "ABAB". A quarter more than two levels up adds no
// letter, and four ramp quarters give an empty code.
String TerrainPlainCode(const TXCellInfo& AInfo)
{
  if (AInfo.Ramps[0] && AInfo.Ramps[1] && AInfo.Ramps[2] && AInfo.Ramps[3])
    return String();
  const Integer Low = CellMinLevel(AInfo);
  String Code;
  for (Integer Q : {0, 2, 1, 3}) {
    const Integer L = AInfo.Levels[Q] - Low;
    if (L >= 0 && L <= 2)
      Code += char('A' + L);
  }
  return Code;
}

TCornerRecord TerrainNormalised(const TXCellInfo& AInfo)
{
  const Integer Low = CellMinLevel(AInfo);
  return {AInfo.Levels[0] - Low, AInfo.Levels[1] - Low, AInfo.Levels[2] - Low, AInfo.Levels[3] - Low};
}

}  // namespace

void TXTerrain::HeightsChanged()
{
  FTerrainData->HeightsReplaced();
  // Only cliffs and water stand on the heights; a grid without them has no cell to visit.
  if (FTerrainData->HasCliffProxies() || FWaterProxyCount > 0)
    for (Integer X = 0; X < FTerrainData->Width(); ++X)
      for (Integer Y = 0; Y < FTerrainData->Height(); ++Y) {
        if (!FTerrainData->GetCliffProxy(X, Y) && !FTerrainData->GetWaterProxy(X, Y))
          continue;
        TXCellInfo Info = FTerrainData->GetCellInfo(X, Y);
        // RefreshCellObjects skips unflagged cells. Only heights have moved, so each cliff keeps
        // its code and is matched to its new corner heights.
        Info.Changed = 1;
        FTerrainData->SetCellInfo(X, Y, Info);
        RefreshCellObjects(X, Y);
      }
  FHeightField->InvalidateAll();
  FHeightField->MarkStructureChanged();
}

void TXTerrain::TilesChanged()
{
  FHeightField->InvalidateAll();
  FHeightField->MarkStructureChanged();
}

// Chooses a cell's cliff code and rebuilds its objects. A ramp covers two cells: with two or more
// ramp quarters and a partner, both cells are set together from one pattern name, ending in 0 here
// and in 1 for the partner. Without such a pattern each takes its plain code. Other cells are
// rebuilt only when flagged Changed.
void TXTerrain::UpdateCellCliff(Integer AX, Integer AY)
{
  TXTerrainData& D = *FTerrainData;
  if (AX < 0 || AY < 0 || AX >= D.Width() || AY >= D.Height())
    return;
  const TXCellInfo Info = D.GetCellInfo(AX, AY);
  Integer RampQuarters = 0;
  for (Byte R : Info.Ramps)
    RampQuarters += R ? 1 : 0;
  Integer PX = 0, PY = 0;
  if (RampQuarters > 1 && D.FindRampPair(AX, AY, PX, PY)) {
    const TXCellInfo Partner = D.GetCellInfo(PX, PY);
    if (CellMaxLevel(Info) == 0 && CellMaxLevel(Partner) == 0)
      return;
    // One byte per quarter, the first in the lowest byte: ramps {1, 0, 1, 0} make 0x00010001.
    const Cardinal Flags = Cardinal(Info.Ramps[0] ? 1 : 0) | Cardinal(Info.Ramps[1] ? 1 : 0) << 8 |
                           Cardinal(Info.Ramps[2] ? 1 : 0) << 16 | Cardinal(Info.Ramps[3] ? 1 : 0) << 24;
    String Name;
    CornerPatternName(TerrainNormalised(Info), TerrainNormalised(Partner), Flags, Name);
    if (!Name.empty()) {
      SetCellCliff(AX, AY, Name + "0");
      SetCellCliff(PX, PY, Name + "1");
    } else {
      SetCellCliff(AX, AY, TerrainPlainCode(Info));
      SetCellCliff(PX, PY, TerrainPlainCode(Partner));
    }
    return;
  }
  if (!Info.Changed)
    return;
  // A level cell (nearly every one) has the flat code: nothing but its water stands on it.
  if (!(Info.Ramps[0] && Info.Ramps[1] && Info.Ramps[2] && Info.Ramps[3]) && CellMinLevel(Info) == CellMaxLevel(Info))
    ReplaceCellObjects(AX, AY, Info, nullptr);
  else
    SetCellCliff(AX, AY, TerrainPlainCode(Info));
}

// Has to run while the proxy still points at its block. Blocks with four zero corners aren't
// counted down; for the others the count stops at 0.
void TXTerrain::ReleaseCliffMaster(TXCliffProxy* AProxy)
{
  TXCliffBlock* Master = AProxy->MasterBlock();
  if (Master && !(Master->Corners().X == 0 && Master->Corners().Y == 0 && Master->Corners().Z == 0 &&
                  Master->Corners().W == 0))
    Master->SetCountOfClients(std::max(0, Master->CountOfClients() - 1));
}

// Empties the cell's slot and clears CellOwner before each delete, so a proxy being destroyed
// finds no link left in either direction. The counts must match the builders, because
// HeightsChanged relies on the water count to skip its cell pass.
void TXTerrain::RemoveCellObjects(Integer AX, Integer AY)
{
  if (TXCliffProxy* Cliff = FTerrainData->GetCliffProxy(AX, AY)) {
    FTerrainData->SetCliffProxy(AX, AY, nullptr);
    ReleaseCliffMaster(Cliff);
    Cliff->CellOwner = nullptr;
    delete Cliff;
    --FCliffProxyCount;
  }
  if (TXWaterProxy* Water = FTerrainData->GetWaterProxy(AX, AY)) {
    FTerrainData->SetWaterProxy(AX, AY, nullptr);
    Water->CellOwner = nullptr;
    delete Water;
    --FWaterProxyCount;
  }
}

void TXTerrain::CellObjectFreed(TQVRBaseSceneObject* AObject)
{
  TXTerrainData& D = *FTerrainData;
  const auto Forget = [&](Integer AX, Integer AY) {
    if (AX < 0 || AY < 0 || AX >= D.Width() || AY >= D.Height())
      return false;
    if (D.GetCliffProxy(AX, AY) == AObject) {
      auto* Cliff = static_cast<TXCliffProxy*>(AObject);
      D.SetCliffProxy(AX, AY, nullptr);
      ReleaseCliffMaster(Cliff);
      --FCliffProxyCount;
      return true;
    }
    if (D.GetWaterProxy(AX, AY) == AObject) {
      D.SetWaterProxy(AX, AY, nullptr);
      --FWaterProxyCount;
      return true;
    }
    return false;
  };
  // The cell under the object's place, else (moved by someone) every cell.
  const TVector4f P = AObject->Position()->AsVector();
  // Undoes the placement done by the builders: in a map 64 wide, cell 10 stands at x -22, and -22
  // + 32 gives 10 again.
  if (Forget(Integer(std::lround(P.X + Single(D.Width()) / 2)), Integer(std::lround(P.Z + Single(D.Height()) / 2))))
    return;
  for (Integer X = 0; X < D.Width(); ++X)
    for (Integer Y = 0; Y < D.Height(); ++Y)
      if (Forget(X, Y))
        return;
}

TXCliffProxy* TXTerrain::BuildCliffProxy(Integer AX, Integer AY, const String& ACode)
{
  TXTerrainData& D = *FTerrainData;
  const Integer W = D.Width(), H = D.Height();
  // Vertex rows count against cell rows: with H = 64, cell row 0 lies between vertex rows 64 and
  // 63.
  const TVector4f Corners{D.GetVertexHeight(AX, H - AY), D.GetVertexHeight(AX + 1, H - AY),
                          D.GetVertexHeight(AX, H - AY - 1), D.GetVertexHeight(AX + 1, H - AY - 1)};
  auto* Proxy = new TXCliffProxy(nullptr);
  Proxy->CellOwner = this;
  ++FCliffProxyCount;
  D.SetCliffProxy(AX, AY, Proxy);
  const TXCellInfo Info = D.GetCellInfo(AX, AY);
  // Without a cliff block set the proxy stays in the grid with no master, so RemoveCellObjects can
  // still free it; CellCliffCode then answers "?".
  TXCliffBlockSet* Set = FTerrainSet ? FTerrainSet->GetCliffBlockSet(D.GetCellCliffSet(AX, AY)) : nullptr;
  if (Set)
    Proxy->SetMasterObject(Set->GetBlock(ACode, Info.CliffVariant, Corners));
  Proxy->Position()->SetPoint(Single(AX) - Single(W) / 2, Single(CellMinLevel(Info)), Single(AY) - Single(H) / 2);
  return Proxy;
}

void TXTerrain::AddCliffProxy(TXCliffProxy* AProxy)
{
  FParentSceneObject->AppendChild(AProxy);
  TXCliffBlock* Master = AProxy->MasterBlock();
  if (!Master || !Master->Mesh() || !FRenderPools)
    return;
  TQVRLibMaterial* Material =
    Master->MaterialLibrary() ? Master->MaterialLibrary()->FindMaterial(Master->LibMatName()) : nullptr;
  // A cliff material's tag is its viewing distance, as with the decals' materials; without one the
  // list keeps its own.
  TXShaderLOD* First = FShaderLODList.GetCount() > 0 ? FShaderLODList.GetItem(0) : nullptr;
  if (First && Material && Material->Tag() > 0 && First->MaxDist() != Single(Material->Tag())) {
    First->SetMaxDist(Single(Material->Tag()));
    FShaderLODList.UpdateRange();
  }
  AProxy->RenderPool = FRenderPools->FindOrAddRenderLODList(AProxy, &FShaderLODList, Material);
}

void TXTerrain::BuildWaterProxy(Integer AX, Integer AY)
{
  TXTerrainData& D = *FTerrainData;
  const TXCellInfo Info = D.GetCellInfo(AX, AY);
  if (Info.WaterIndex < 0)
    return;
  auto* Water = new TXWaterProxy(nullptr);
  Water->CellOwner = this;
  ++FWaterProxyCount;
  D.SetWaterProxy(AX, AY, Water);
  Water->SetTerrain(this);
  Water->Position()->SetPoint(Single(AX) - Single(D.Width()) / 2, Single(Info.WaterLevel),
                              Single(AY) - Single(D.Height()) / 2);
  FParentSceneObject->AppendChild(Water);
  if (!FRenderPools)
    return;
  Water->PoolItem = FRenderPools->FindOrAddWaterPoolItem(Water, FWaterManager, FWaterManager->GetReflectionTextureSize());
  if (Water->PoolItem) {
    // Drawn after every other pool of the pass: the water is blended over what lies under it.
    Water->PoolItem->SortValue = 100;
    FWaterManager->CurrentPoolItem = Water->PoolItem;
  }
}

void TXTerrain::SetCellCliff(Integer AX, Integer AY, const String& ACode)
{
  TXTerrainData& D = *FTerrainData;
  if (AX < 0 || AY < 0 || AX >= D.Width() || AY >= D.Height())
    return;
  const TXCellInfo Info = D.GetCellInfo(AX, AY);
  // A ramp code is applied even to an unflagged cell, because the change may lie in the other half
  // of the ramp.
  if (!Info.Changed && !CliffCodeIsRamp(ACode))
    return;
  ReplaceCellObjects(AX, AY, Info, CliffCodeIsFlat(ACode) ? nullptr : &ACode);
}

void TXTerrain::ReplaceCellObjects(Integer AX, Integer AY, TXCellInfo AInfo, const String* ACliffCode)
{
  // The flag is cleared in the data before the builders read the cell again. The old proxies go
  // first, since the builders overwrite the cell's slots and the old pointers would be lost. A
  // null code means no cliff; the water is rebuilt either way.
  AInfo.Changed = 0;
  FTerrainData->SetCellInfo(AX, AY, AInfo);
  RemoveCellObjects(AX, AY);
  if (ACliffCode)
    AddCliffProxy(BuildCliffProxy(AX, AY, *ACliffCode));
  BuildWaterProxy(AX, AY);
}

String TXTerrain::CellCliffCode(Integer AX, Integer AY) const
{
  const TXCliffProxy* Proxy = FTerrainData->GetCliffProxy(AX, AY);
  if (!Proxy)
    return String();
  return Proxy->MasterBlock() ? Proxy->MasterBlock()->IDString() : String("?");
}

// Rebuilds a flagged cell with the code it already has, which fits changed heights but not changed
// levels; those need UpdateCellCliff. A cell without a cliff block is left alone.
void TXTerrain::RefreshCellObjects(Integer AX, Integer AY)
{
  TXTerrainData& D = *FTerrainData;
  TXCliffProxy* Cliff = D.GetCliffProxy(AX, AY);
  if (!Cliff || !Cliff->MasterBlock())
    return;
  TXCellInfo Info = D.GetCellInfo(AX, AY);
  if (!Info.Changed)
    return;
  const String Code = Cliff->MasterBlock()->IDString();
  RemoveCellObjects(AX, AY);
  Info.Changed = 0;
  D.SetCellInfo(AX, AY, Info);
  TXCliffProxy* Proxy = CliffCodeIsFlat(Code) ? nullptr : BuildCliffProxy(AX, AY, Code);
  BuildWaterProxy(AX, AY);
  if (Proxy)
    AddCliffProxy(Proxy);
}

// Rebuilds the cliffs under a height brush. A vertex is shared by the cells around it, so the
// square is one wider than the brush on each side. Brush coordinates start at the map's centre and
// their y runs against the cell rows: on a 64 by 64 map brush point (3, 5) becomes cell (35, 27).
void TXTerrain::RefreshBrushRing(Integer AX, Integer AY, Integer AR)
{
  for (Integer X = AX - AR - 1; X <= AX + AR + 1; ++X)
    for (Integer Y = AY - AR - 1; Y <= AY + AR + 1; ++Y) {
      if (!FTerrainData->ContainsVertex(X, Y))
        continue;
      const Integer CX = X + FTerrainData->Width() / 2, CY = FTerrainData->Height() / 2 - Y;
      TXCellInfo Info = FTerrainData->GetCellInfo(CX, CY);
      Info.Changed = 1;
      FTerrainData->SetCellInfo(CX, CY, Info);
      RefreshCellObjects(CX, CY);
    }
  FHeightField->MarkStructureChanged();
}

// The height brushes share one order: data, borders, ring. The ring comes last because its new
// cliffs read the heights just changed.
void TXTerrain::RaiseBrush(Integer AX, Integer AY, Single ADelta, Byte AR, bool ARound)
{
  FTerrainData->RaiseHeights(AX, AY, ADelta, AR, ARound);
  FBorders->RaiseBrush(AX, AY, ADelta, AR, ARound);
  RefreshBrushRing(AX, AY, AR);
}

void TXTerrain::LowerBrush(Integer AX, Integer AY, Single ADelta, Byte AR, bool ARound)
{
  FTerrainData->LowerHeights(AX, AY, ADelta, AR, ARound);
  FBorders->LowerBrush(AX, AY, ADelta, AR, ARound);
  RefreshBrushRing(AX, AY, AR);
}

void TXTerrain::PlateauBrush(Integer AX, Integer AY, bool AApply, Byte AR, bool ARound)
{
  FTerrainData->PlateauHeights(AX, AY, AApply, AR, ARound);
  FBorders->PlateauBrush(AX, AY, AApply, AR, ARound);
  RefreshBrushRing(AX, AY, AR);
}

void TXTerrain::SmoothBrush(Integer AX, Integer AY, Byte AR, bool ARound)
{
  FTerrainData->SmoothHeights(AX, AY, AR, ARound);
  FBorders->SmoothBrush(AX, AY, AR, ARound);
  RefreshBrushRing(AX, AY, AR);
}

void TXTerrain::RandomHeightBrush(Integer AX, Integer AY, Single AAmplitude, Byte AR, bool ARound)
{
  FTerrainData->RandomHeights(AX, AY, AAmplitude, AR, ARound);
  FBorders->RandomHeightBrush(AX, AY, AAmplitude, AR, ARound);
  RefreshBrushRing(AX, AY, AR);
}

// ---- Painting

Integer TXTerrain::GetLevelAt(Integer A, Integer B) const { return FTerrainData->GetLevelAt(A, B); }

Byte TXTerrain::GetRampFlagAt(Integer A, Integer B) const { return FTerrainData->GetRampFlagAt(A, B); }

// With AApply false nothing is painted: the brush only takes up a level, which later calls with
// AApply true then paint. A ramp brush excludes the others, while tiles can go together with
// levels or water. Those two both need a cliff brush of 0 or more, and waterBrush decides between
// them.
void TXTerrain::Paint(TXPaintBrush& ABrush, bool AApply, Single AX, Single AY)
{
  TXTerrainData& D = *FTerrainData;
  // CX and CY are rounded to whole units, A and B index half-tiles: on a 64 by 64 map the point
  // (3.3, 5.2) gives 35 and 27, then 70 and 53. The centre can lie one cell off the half-tile's
  // own cell, row 26 here, which the margins of the passes cover.
  const Integer CX = FloatRound(AX) + D.Width() / 2, CY = FloatRound(-AY) + D.Height() / 2;
  const Integer A = FloatFloor(2 * AX + Single(D.Width())), B = FloatFloor(Single(D.Height()) - 2 * AY);
  if (!AApply) {
    // cliffApply 2 keeps the level under the point, 1 goes one down and 3 one up, held in range by
    // SaturateLevel.
    if (D.ContainsLevelPoint(A, B))
      ABrush.level = SaturateLevel(GetLevelAt(A, B) + Integer(ABrush.cliffApply) - 2);
    return;
  }
  FBorders->PaintTiles(ABrush, AApply, AX, AY);
  TXLevelOperation Op;
  Op.A = A;
  Op.B = B;
  Op.Size = ABrush.size;
  Op.Round = ABrush.round;
  Op.CliffSet = ABrush.cliffBrush;
  Op.Selector = ABrush.cliffApply;
  if (ABrush.ramp) {
    Op.Size = 1;
    Op.Mode = lmRamp;
    Op.Target = 1;
    D.PlaceRamp(Op);
    // Ten half-tiles are the five cells of the loop below. Stray flags go first, because
    // UpdateCellCliff looks for ramp pairs by the flags that are left.
    for (Integer I = 2 * CX - 10; I <= 2 * CX + 10; ++I)
      for (Integer J = 2 * CY - 10; J <= 2 * CY + 10; ++J)
        ClearStrayRampFlags(I, J);
    for (Integer X = CX - 5; X <= CX + 5; ++X)
      for (Integer Y = CY - 5; Y <= CY + 5; ++Y)
        UpdateCellCliff(X, Y);
    FHeightField->MarkStructureChanged();
    return;
  }
  if (ABrush.tileBrush >= 0) {
    Op.Mode = lmTiles;
    Op.Target = ABrush.tileBrush;
    D.PaintTiles(Op);
    FHeightField->MarkStructureChanged();
  }
  if (ABrush.cliffBrush >= 0 && ABrush.waterBrush < 0) {
    Op.Mode = lmLevels;
    Op.Target = ABrush.level;
    D.PaintLevels(Op);
    AfterPaintPasses(CX, CY, Integer(ABrush.size) + 10, ABrush.cliffBrush);
  }
  if (ABrush.cliffBrush >= 0 && ABrush.waterBrush >= 0) {
    Op.Mode = lmWater;
    Op.Target = ABrush.waterBrush;
    Op.Level = ABrush.level;
    D.PaintWater(Op);
    AfterPaintPasses(CX, CY, Integer(ABrush.size) + 14, ABrush.cliffBrush);
  }
}

// Three separate sweeps over the same square: shores change levels, the ramp test reads levels
// several half-tiles away, and the cells are built from both. In one merged loop, later points
// would change what earlier ones were judged by. With AR = 14 the first two sweeps reach 28
// half-tiles each way, the last 14 cells.
void TXTerrain::AfterPaintPasses(Integer ACX, Integer ACY, Integer AR, ShortInt ACliffSet)
{
  for (Integer I = 2 * ACX - 2 * AR; I <= 2 * ACX + 2 * AR; ++I)
      for (Integer J = 2 * ACY - 2 * AR; J <= 2 * ACY + 2 * AR; ++J)
        FTerrainData->RaiseShore(I, J, ACliffSet);
  for (Integer I = 2 * ACX - 2 * AR; I <= 2 * ACX + 2 * AR; ++I)
    for (Integer J = 2 * ACY - 2 * AR; J <= 2 * ACY + 2 * AR; ++J)
      ClearStrayRampFlags(I, J);
  for (Integer X = ACX - AR; X <= ACX + AR; ++X)
    for (Integer Y = ACY - AR; Y <= ACY + AR; ++Y)
      UpdateCellCliff(X, Y);
  FHeightField->MarkStructureChanged();
}

// One straight step: on the rows of the point's block across the step, the point's half-tile at
// ALevel and the next two toward its cell's inside one level lower (or higher), all flagged; the
// half-tile beyond them not rising above (below) them and the one behind the point not falling
// below (rising above) it.
bool TXTerrain::IsStraightRampPoint(Integer A, Integer B, Integer ALevel) const
{
  // Tries both axes and both directions. At A = 70 and level 2, a descent needs 2 at 70 and 1 at
  // 71 and 72, all flagged, then at most 1 at 73 and at least 2 at 69, on each row of the block.
  const TXTerrainData& D = *FTerrainData;
  for (Integer Axis = 0; Axis <= 1; ++Axis) {
    const Integer U = Axis == 0 ? A : B, V = Axis == 0 ? B : A;
    const Integer S = (U & 1) ? -1 : 1;
    const TXLevelSpan Rows = TerrainLevelBlock(V, 0);
    const auto Point = [&](Integer AU, Integer AV) { return Axis == 0 ? std::pair{AU, AV} : std::pair{AV, AU}; };
    for (Integer Dir = -1; Dir <= 1; Dir += 2) {
      bool Step = true;
      for (Integer R = Rows.Low; R <= Rows.High && Step; ++R) {
        const auto Level = [&](Integer AU) {
          const auto [PA, PB] = Point(AU, R);
          // 1000 marks a point off the map: it fails the three required half-tiles, but excuses
          // the ones beyond and behind.
          return D.ContainsLevelPoint(PA, PB) ? D.GetLevelAt(PA, PB) : 1000;
        };
        const auto Flagged = [&](Integer AU) {
          const auto [PA, PB] = Point(AU, R);
          return D.GetRampFlagAt(PA, PB) != 0;
        };
        Step = Level(U) == ALevel && Flagged(U);
        for (Integer K = 1; K <= 2 && Step; ++K)
          Step = Level(U + K * S) == ALevel + Dir && Flagged(U + K * S);
        const Integer Beyond = Level(U + 3 * S), Behind = Level(U - S);
        if (Step && Beyond != 1000)
          Step = Dir < 0 ? Beyond <= ALevel + Dir : Beyond >= ALevel + Dir;
        if (Step && Behind != 1000)
          Step = Dir < 0 ? Behind >= ALevel : Behind <= ALevel;
      }
      if (Step)
        return true;
    }
  }
  return false;
}

// A flagged point belongs to a ramp when it starts a straight step, lies at the raised end of a
// ramp along a step, or its cell has three quarters one above the lowest, such as {0, 1, 1, 1}.
bool TXTerrain::IsRampPoint(Integer A, Integer B) const
{
  const TXTerrainData& D = *FTerrainData;
  if (!D.ContainsLevelPoint(A, B) || !D.GetRampFlagAt(A, B))
    return false;
  if (IsStraightRampPoint(A, B, D.GetLevelAt(A, B)) || IsEdgeRampPoint(A, B))
    return true;
  const TXCellInfo Cell = D.GetCellInfo(A / 2, B / 2);
  const Integer Low = CellMinLevel(Cell);
  Integer Raised = 0;
  for (ShortInt L : Cell.Levels)
    Raised += L == Low + 1 ? 1 : 0;
  return Raised == 3;
}

// The raised end of a ramp that runs along a step: the cell has two quarters one level up (or two at
// its lowest), the quarter across one index differs from the point's, the four half-tiles that way
// lie at the cell's lowest level, and the half-tiles beside them, across the cell's nearest border on
// the other axis, one level up and flagged.
bool TXTerrain::IsEdgeRampPoint(Integer A, Integer B) const
{
  const TXTerrainData& D = *FTerrainData;
  const TXCellInfo Cell = D.GetCellInfo(A / 2, B / 2);
  const Integer Low = CellMinLevel(Cell);
  Integer AtLow = 0, Raised = 0;
  for (ShortInt L : Cell.Levels) {
    AtLow += L == Low ? 1 : 0;
    Raised += L == Low + 1 ? 1 : 0;
  }
  if (Raised != 2 && AtLow != 2)
    return false;
  const Integer Level = D.GetLevelAt(A, B);
  for (Integer Axis = 0; Axis <= 1; ++Axis) {
    const Integer U = Axis == 0 ? A : B, V = Axis == 0 ? B : A;
    // S points into the cell along the axis, Side out of it across the nearest border. For U = 70
    // and V = 53 the loop below checks 71 to 74: the lowest level on row 53, one higher and
    // flagged on row 54.
    const Integer S = (U & 1) ? -1 : 1, Side = (V & 1) ? 1 : -1;
    const auto Point = [&](Integer AU, Integer AV) { return Axis == 0 ? std::pair{AU, AV} : std::pair{AV, AU}; };
    const auto LevelIs = [&](Integer AU, Integer AV, Integer ALevel) {
      const auto [PA, PB] = Point(AU, AV);
      return D.ContainsLevelPoint(PA, PB) && D.GetLevelAt(PA, PB) == ALevel;
    };
    const auto [AcrossA, AcrossB] = Point(U + S, V);
    if (!D.ContainsLevelPoint(AcrossA, AcrossB) || D.GetLevelAt(AcrossA, AcrossB) == Level)
      continue;
    bool Valid = true;
    for (Integer K = 1; K <= 4 && Valid; ++K) {
      const auto [BA, BB] = Point(U + K * S, V + Side);
      Valid = LevelIs(U + K * S, V, Low) && LevelIs(U + K * S, V + Side, Low + 1) && D.GetRampFlagAt(BA, BB) != 0;
    }
    if (Valid)
      return true;
  }
  return false;
}

// Looks at ten points of a 4 by 4 square that opens toward the cell's inside: the three other
// quarters of the cell and the seven in the last row or column. A point off the map counts as a
// neighbour, so a low block that reaches over the edge keeps its flags.
bool TXTerrain::IsRampNeighbour(Integer A, Integer B) const
{
  if (!FTerrainData->ContainsLevelPoint(A, B))
    return true;
  const Integer SA = (A & 1) ? -1 : 1, SB = (B & 1) ? -1 : 1;
  for (Integer I = 0; I <= 3; ++I)
    for (Integer J = 0; J <= 3; ++J) {
      const bool Near = I <= 1 && J <= 1 && (I != 0 || J != 0);
      if ((Near || I == 3 || J == 3) && IsRampPoint(A + SA * I, B + SB * J))
        return true;
    }
  return false;
}

// Removes the ramp flags of a point's block when no ramp supports them. One level above the lowest
// around it, some point of the block must be a ramp point; at the lowest, some point must have one
// near. Higher still, as 3 over 1, the flags go in any case. The cells are flagged Changed, so
// UpdateCellCliff has to follow.
void TXTerrain::ClearStrayRampFlags(Integer A, Integer B)
{
  TXTerrainData& D = *FTerrainData;
  if (!D.ContainsLevelPoint(A, B) || !D.GetRampFlagAt(A, B))
    return;
  const Integer C = D.GetLevelAt(A, B), G = D.GetMinLevelAround(A, B);
  bool Stays = false;
  if (C == G + 1 || C == G)
    TerrainForBlock(A, B, 0, [&](Integer I, Integer J) {
      Stays = Stays || (C == G + 1 ? IsRampPoint(I, J) : IsRampNeighbour(I, J));
    });
  if (Stays)
    return;
  TerrainForBlock(A, B, 0, [&](Integer I, Integer J) {
    if (!D.ContainsLevelPoint(I, J))
      return;
    TXCellInfo Info = D.GetCellInfo(I / 2, J / 2);
    // Quarter index from the odd bits: half-tile (71, 54) is quarter 2 of cell (35, 27).
    Info.Ramps[(I & 1) * 2 + (J & 1)] = 0;
    Info.Changed = 1;
    D.SetCellInfo(I / 2, J / 2, Info);
  });
}

// ---- The terrain block

void TXTerrain::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  const Int64 Start = AStream->Position();
  Integer Borders = 0;
  // Why a probe first: a damaged map read straight in would leave a half-read terrain.
  try {
    if (AStream->BytesLeft() < 4)
      throw ETerrainData("Terrain block: the stream ends before the borders flag");
    Borders = AStream->ReadInteger();
    TXTerrainData Probe;
    Probe.ReadFromStream(AStream);
    if (Borders > 0)
      TXTerrainBorders::SkipBlock(AStream);
  } catch (...) {
    // The terrain is still untouched here, and the stream goes back to where the caller had it.
    AStream->SetPosition(Start);
    throw;
  }
  AStream->SetPosition(Start + 4);
  FreeCellObjects();
  FTerrainData->ReadFromStream(AStream);
  FWidth = FTerrainData->Width();
  FHeight = FTerrainData->Height();
  if (Borders > 0)
    FBorders->ReadFromStream(AStream);
  else
    FBorders->SetEnabled(false);
  UpdateAll();
}

void TXTerrain::WriteToStream(TStream* AStream)
{
  if (!AStream)
    return;
  // The flag tells the reader whether a border block follows, so order and condition must match
  // ReadFromStream.
  AStream->WriteInteger(FBorders->Enabled() ? 1 : 0);
  FTerrainData->WriteToStream(AStream);
  if (FBorders->Enabled())
    FBorders->WriteToStream(AStream);
}

// ---- Ground queries

namespace {

// Height of the plane through three points, from their cross product. Corners (1, 2, 1), (0, 0, 0)
// and (1, 1, 0) give the normal (1, -1, 1) and D = 0, so (0.5, 0.25) reads 0.75. The corner order
// doesn't matter, as a flipped normal cancels in the division; a vertical or collapsed triangle
// gives A's height.
Single TerrainPlaneHeight(const TVector3f& A, const TVector3f& B, const TVector3f& C, Single AX, Single AZ)
{
  const TVector3f U{B.X - A.X, B.Y - A.Y, B.Z - A.Z}, V{C.X - A.X, C.Y - A.Y, C.Z - A.Z};
  const TVector3f N{U.Y * V.Z - U.Z * V.Y, U.Z * V.X - U.X * V.Z, U.X * V.Y - U.Y * V.X};
  if (N.Y == 0)
    return A.Y;
  const Single D = -(N.X * A.X + N.Y * A.Y + N.Z * A.Z);
  return -(AX * N.X + AZ * N.Z + D) / N.Y;
}

// A whole coordinate of a vertex grid as an integer: as it is within 2^24 of the origin; farther
// out, or no number, 2^24 on its side (outside every grid, which reads 0 there), so that no
// conversion leaves the integer range and no index sum after it overflows.
Integer TerrainVertexCoordinate(Single AWhole)
{
  constexpr Integer Limit = 1 << 24;
  // Written as a negated comparison so that NaN, for which the comparison is false, ends up here
  // too.
  if (!(AWhole >= -Single(Limit)))
    return -Limit;
  return AWhole > Single(Limit) ? Limit : Integer(AWhole);
}

// Whether (AX, AZ) lies on the map's own grid of half sizes AHW x AHH; no number lies outside it
// (and in no border region, so it reads 0).
bool TerrainOnMap(Single AX, Single AZ, Single AHW, Single AHH)
{
  return AX >= -AHW && AX <= AHW && AZ >= -AHH && AZ <= AHH;
}

// The triangle of a vertex grid under (AX, AZ): A the far corner, B the near one, C across the
// diagonal; AHeight reads vertex (x, z) of the grid's own axes.
template <class F> void TerrainTriangle(Single AX, Single AZ, F AHeight, TVector3f& A, TVector3f& B, TVector3f& C)
{
  const Single XI = std::floor(AX), ZI = std::floor(AZ);
  A = {XI + 1, AHeight(XI + 1, ZI + 1), ZI + 1};
  B = {XI, AHeight(XI, ZI), ZI};
  // The cell is split along the diagonal from B to A: (2.7, 3.2) has fractions 0.7 and 0.2, so C
  // is (3, 3). A point on the diagonal goes to the other triangle.
  if (AX - XI > AZ - ZI)
    C = {XI + 1, AHeight(XI + 1, ZI), ZI};
  else
    C = {XI, AHeight(XI, ZI + 1), ZI + 1};
}

}  // namespace

bool TXTerrain::LevelOverrideNear(Integer A, Integer B, Integer AReach) const
{
  // AReach 2: the point and the points two away along the axes; -2: the nine points of that square.
  const Integer Reach = std::abs(AReach);
  for (Integer DA = -Reach; DA <= Reach; DA += 2)
    for (Integer DB = -Reach; DB <= Reach; DB += 2)
      if ((AReach == 2 ? (DA == 0 || DB == 0) : true) && FHeightField->IsQuarterRaised(A + DA, B + DB))
        return true;
  return false;
}

bool TXTerrain::MapTriangle(Single AX, Single AZ, bool ALevels, TVector3f& PA, TVector3f& PB, TVector3f& PC,
                            bool AAllAround) const
{
  const TXTerrainData& D = *FTerrainData;
  const Integer W = D.Width(), H = D.Height();
  // The raised quarters and heights asked for below come from the height field's structure, which
  // an edit may have marked as out of date.
  FHeightField->RebuildStructure();
  const Integer A = FloatFloor(2 * AX + Single(W)), B = FloatFloor(2 * AZ + Single(H));
  // The height query looks along the axes; the triangle query at all nine points around.
  const bool Override = ALevels && LevelOverrideNear(A, B, AAllAround ? -2 : 2);
  TerrainTriangle(AX, AZ, [&](Single X, Single Z) {
    // These heights already include the levels, whereas the plain vertex heights below don't. The
    // method's result tells the caller which kind it got.
    if (Override)
      return FHeightField->GetHeightAt(X, -Z);
    return D.GetVertexHeight(TerrainVertexCoordinate(X) + W / 2, H / 2 - TerrainVertexCoordinate(Z));
  }, PA, PB, PC);
  return Override;
}

Single TXTerrain::TriangleHeight(Single AX, Single AZ, bool ALevels, bool AOverrides) const
{
  const TXTerrainData& D = *FTerrainData;
  const Integer W = D.Width(), H = D.Height();
  TVector3f PA, PB, PC;
  const bool Override = MapTriangle(AX, AZ, ALevels && AOverrides, PA, PB, PC);
  Single Result = TerrainPlaneHeight(PA, PB, PC, AX, AZ);
  // Adds the level of the quarter under the point: on a 64 by 64 map x 3.3 and z -5.2 become 35.3
  // and 26.8, so the level is read at half-tile (70, 53), the same as in Paint. A fraction of
  // exactly 0.5 counts to the lower quarter.
  if (ALevels && !Override) {
    const Single FX = AX + Single(W / 2), FZ = AZ + Single(H / 2);
    const Integer R = FloatTrunc(FX), C = FloatTrunc(FZ);
    const Integer QA = FX - Single(R) > 0.5f ? 1 : 0, QB = FZ - Single(C) > 0.5f ? 1 : 0;
    Result += Single(D.GetLevelAt(2 * R + QA, 2 * C + QB));
  }
  return Result;
}

Single TXTerrain::GetHeightAt(Single AX, Single AY) const
{
  // AY runs against scene z, so the queries that take it negate it first.
  const Single Z = -AY;
  const Integer HW = FTerrainData->Width() / 2, HH = FTerrainData->Height() / 2;
  if (!TerrainOnMap(AX, Z, Single(HW), Single(HH)))
    return GetBorderHeightAt(AX, AY);
  return TriangleHeight(AX, Z, true);
}

Single TXTerrain::GetCellHeightAt(Single AX, Single AY) const
{
  const Single Z = -AY;
  const Integer HW = FTerrainData->Width() / 2, HH = FTerrainData->Height() / 2;
  if (!TerrainOnMap(AX, Z, Single(HW), Single(HH)))
    return GetBorderHeightAt(AX, AY);
  // Leaves out the raised quarters of the height field: plain vertices plus the quarter's level.
  return TriangleHeight(AX, Z, true, false);
}

Single TXTerrain::GetSurfaceHeight(Single AX, Single AY) const
{
  const Single Z = -AY;
  // Real halves here, whole ones in GetHeightAt: on a map 65 wide the limit is 32.5 instead of 32,
  // so the last half unit still counts as map.
  const Single HW = Single(FTerrainData->Width()) / 2, HH = Single(FTerrainData->Height()) / 2;
  if (!TerrainOnMap(AX, Z, HW, HH))
    return GetBorderHeightAt(AX, AY);
  return TriangleHeight(AX, Z, true);
}

// Finds the border region that holds the point and gives its triangle in the region's own
// coordinates, with AU and AV as the point in them. A caller that needs scene coordinates has to
// shift back, as GetTriangleAt does. False inside the map and where there is no region.
bool TXTerrain::BorderTriangle(Single AX, Single AY, TVector3f& PA, TVector3f& PB, TVector3f& PC, Single& AU,
                               Single& AV) const
{
  const Single Z = -AY;
  const Integer HW = FTerrainData->Width() / 2, HH = FTerrainData->Height() / 2;
  const Integer Wr = FloatRound(FBorders->Width());
  const Integer Column = AX < Single(-HW) ? 0 : AX > Single(HW) ? 2 : 1;
  const Integer Row = Z < Single(-HH) ? 0 : Z > Single(HH) ? 2 : 1;
  if (Column == 1 && Row == 1)
    return false;
  static const Integer Regions[3][3] = {{brLT, brMT, brRT}, {brLM, -1, brRM}, {brLB, brMB, brRB}};
  const TXTerrainDataLite* Grid = FBorders->Region(Regions[Row][Column]);
  if (!Grid)
    return false;
  // Each region counts from its own low corner: with HW = 32 and Wr = 64, x -40 becomes 56 on the
  // left and x 40 becomes 8 on the right.
  AU = Column == 0 ? AX + Single(HW + Wr) : Column == 1 ? AX + Single(HW) : AX - Single(HW);
  AV = Row == 0 ? Z + Single(HH + Wr) : Row == 1 ? Z + Single(HH) : Z - Single(HH);
  TerrainTriangle(AU, AV, [&](Single X, Single Y) {
    // This grid takes the row first, then the column.
    return Grid->GetVertexHeight(std::max(0, TerrainVertexCoordinate(Y)), std::max(0, TerrainVertexCoordinate(X)));
  }, PA, PB, PC);
  return true;
}

Single TXTerrain::GetBorderHeightAt(Single AX, Single AY) const
{
  TVector3f PA, PB, PC;
  Single U = 0, V = 0;
  if (!BorderTriangle(AX, AY, PA, PB, PC, U, V))
    return 0;
  return TerrainPlaneHeight(PA, PB, PC, U, V);
}

void TXTerrain::GetTriangleAt(const TVector3f& APoint, TVector3f& P1, TVector3f& P2, TVector3f& P3) const
{
  const Integer HW = FTerrainData->Width() / 2, HH = FTerrainData->Height() / 2;
  const Single X = APoint.X, Z = APoint.Z;
  if (X >= Single(-HW) && X <= Single(HW) && Z >= Single(-HH) && Z <= Single(HH)) {
    MapTriangle(X, Z, true, P1, P2, P3, true);
    return;
  }
  Single U = 0, V = 0;
  if (!BorderTriangle(X, -Z, P1, P2, P3, U, V)) {
    // No border region there: a flat triangle at height 0 under the point.
    P1 = {X + 1, 0, Z + 1};
    P2 = {X, 0, Z};
    P3 = {X + 1, 0, Z};
    return;
  }
  // The region's corners back in scene x and z.
  for (TVector3f* P : {&P1, &P2, &P3}) {
    P->X += X - U;
    P->Z += Z - V;
  }
}

// Slope of the map's vertex heights alone; levels, raised quarters and border regions play no
// part.
TVector3f TXTerrain::GetNormalAt(Single AX, Single AY) const
{
  const TXTerrainData& D = *FTerrainData;
  const Integer W = D.Width(), H = D.Height();
  TVector3f A, B, C;
  TerrainTriangle(AX, -AY, [&](Single X, Single Z) {
    return D.GetVertexHeight(TerrainVertexCoordinate(X) + W / 2, H / 2 - TerrainVertexCoordinate(Z));
  }, A, B, C);
  const TVector3f U{B.X - A.X, B.Y - A.Y, B.Z - A.Z}, V{C.X - A.X, C.Y - A.Y, C.Z - A.Z};
  TVector3f N{U.Y * V.Z - U.Z * V.Y, U.Z * V.X - U.X * V.Z, U.X * V.Y - U.Y * V.X};
  // The two triangles of a cell wind in opposite ways, so one of them gives a normal that points
  // down.
  if (N.Y < 0)
    N = {-N.X, -N.Y, -N.Z};
  const Single L = std::sqrt(N.X * N.X + N.Y * N.Y + N.Z * N.Z);
  return L > 0 ? TVector3f{N.X / L, N.Y / L, N.Z / L} : TVector3f{0, 1, 0};
}

Single TXTerrain::GetVertexGroundHeight(Single AX, Single AY)
{
  const TXTerrainData& D = *FTerrainData;
  const Integer W = D.Width(), H = D.Height();
  const Integer Row = FloatRound(AX) + W / 2, Col = FloatRound(AY) + H / 2;
  FHeightField->RebuildStructure();
  const TXCellInfo Info = D.GetCellInfo(Row, H - Col);
  // A raised vertex stands half a level over the cell's lowest: height 0.2 with lowest level 1
  // gives 1.7.
  if (FHeightField->IsQuarterRaised(2 * Row, 2 * (H / 2) + 2 * Col))
    return D.GetVertexHeight(Row, Col) + Single(CellMinLevel(Info)) + 0.5f;
  return D.GetVertexHeight(Row, Col) + Single(Info.Levels[0]);
}

void TXTerrain::GetSectorHeightRange(const TVector3f APoints[4], Single& AMin, Single& AMax)
{
  Single MinX = APoints[0].X, MaxX = MinX, MinZ = APoints[0].Z, MaxZ = MinZ;
  for (Integer K = 1; K < 4; ++K) {
    MinX = std::min(MinX, APoints[K].X);
    MaxX = std::max(MaxX, APoints[K].X);
    MinZ = std::min(MinZ, APoints[K].Z);
    MaxZ = std::max(MaxZ, APoints[K].Z);
  }
  AMin = 3.4e38f;
  AMax = -3.4e38f;
  const Integer W = FTerrainData->Width(), H = FTerrainData->Height();
  // Sectors are 8 units wide and the range is taken outward: x from -12 to 5 covers sectors -2 to
  // 1, which a map 64 wide stores as 2 to 5. Sector rows count against z.
  for (Integer SX = FloatFloor(MinX / 8); SX <= Integer(std::ceil(MaxX / 8)); ++SX)
    for (Integer SZ = FloatFloor(MinZ / 8); SZ <= Integer(std::ceil(MaxZ / 8)); ++SZ) {
      AMin = std::min(AMin, FTerrainData->GetSectorMinHeight(SX + (W / 2) / 8, (H / 2) / 8 - SZ));
      AMax = std::max(AMax, FTerrainData->GetSectorMaxHeight(SX + (W / 2) / 8, (H / 2) / 8 - SZ));
    }
}

// Marches along the ray in steps of twice its vector until it crosses the ground, then backs up by
// tenths of the vector. The vector isn't normalised, so its length sets both the step and the
// precision: a unit vector finds the ground to about 0.1.
bool TXTerrain::IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f*)
{
  const TVector3f Dir{AVector.X, AVector.Y, AVector.Z};
  // Too short to march: the answer is true and APoint stays as it was.
  if (Dir.X * Dir.X + Dir.Y * Dir.Y + Dir.Z * Dir.Z < 0.00001f)
    return true;
  const Integer BW = FloatRound(2 * FBorders->Width());
  const Integer WW = BW + FTerrainData->Width(), HH = BW + FTerrainData->Height();
  const Single E = 0.00001f;
  TVector3f Corners[4] = {{E, 0, E}, {Single(WW) - E, 0, E}, {Single(WW) - E, 0, Single(HH) - E}, {E, 0, Single(HH) - E}};
  const auto Ground = [this](const TVector3f& P) { return GetHeightAt(P.X, P.Z); };
  for (TVector3f& C : Corners) {
    C.X -= Single(WW / 2);
    C.Z -= Single(HH / 2);
    C.Y = Ground(C);
  }
  const auto Inside = [&](const TVector3f& P) {
    const Integer X = FloatRound(P.X) + WW / 2, Z = FloatRound(-P.Z) + HH / 2;
    return X >= 0 && X <= WW && Z >= 0 && Z <= HH;
  };
  const auto Boundary = [&](const TVector3f& A, const TVector3f& B) {
    TVector3f Best = Corners[0];
    Single BestD = 3.4e38f;
    for (Integer K = 0; K < 4; ++K) {
      TVector3f OnEdge, OnSegment;
      SegmentSegmentClosestPoints(Corners[K], Corners[(K + 1) % 4], A, B, OnEdge, OnSegment);
      const Single D = PointSegmentDistance(OnEdge, A, B);
      if (D < BestD) {
        BestD = D;
        Best = OnEdge;
      }
    }
    return Best;
  };
  const TVector3f Fine{0.1f * Dir.X, 0.1f * Dir.Y, 0.1f * Dir.Z}, Coarse{2 * Dir.X, 2 * Dir.Y, 2 * Dir.Z};
  const TVector3f Start{AStart.X, AStart.Y, AStart.Z};
  // The side the ray starts on. From above it is 1 and the test looks for a point at or under the
  // ground; from below or on the ground it is -1 and the test is mirrored.
  const Single S = Ground(Start) >= Start.Y ? -1.0f : 1.0f;
  TVector3f P = Start, Previous = Start;
  // Each coarse step moves at least 2 * sqrt(0.00001) units; the walk area is bounded, so the
  // march ends once every corner lies behind.
  for (;;) {
    if ((Ground(P) - P.Y) * S >= 0) {
      if (!APoint)
        return true;
      // Walks back to the starting side, which undoes the overshoot of the coarse step. If this
      // leaves the walk area, a point on its rim is given and the ray counts as a miss.
      while ((Ground(P) - P.Y) * S > 0 && Inside(P))
        P = {P.X - Fine.X, P.Y - Fine.Y, P.Z - Fine.Z};
      if (Inside(P)) {
        *APoint = {P.X, P.Y, P.Z, 1};
        return true;
      }
      const TVector3f B = Boundary(Start, P);
      *APoint = {B.X, B.Y, B.Z, 1};
      return false;
    }
    // Why the crossing is tested first: a step that passes the ground may also pass below the
    // corners, and a vertical ray would then leave without its hit.
    bool Away = true;
    for (const TVector3f& C : Corners)
      if ((C.X - P.X) * Dir.X + (C.Y - P.Y) * Dir.Y + (C.Z - P.Z) * Dir.Z > 0)
        Away = false;
    if (Away)
      break;
    Previous = P;
    P = {P.X + Coarse.X, P.Y + Coarse.Y, P.Z + Coarse.Z};
  }
  if (APoint) {
    // A miss still yields a point: the one on the rim nearest to a short piece of the ray near its
    // end.
    const TVector3f B = Boundary(Previous, {Previous.X + Fine.X, Previous.Y + Fine.Y, Previous.Z + Fine.Z});
    *APoint = {B.X, B.Y, B.Z, 1};
  }
  return false;
}

void TXTerrain::RenderCover(TQVRRenderContextInfo& ARci)
{
  if (!FHeightField || !FHeightField->IsCoverVisible())
    return;
  glPushMatrix();
  // DrawCover is called directly here, so the height field's local matrix is applied by hand, and
  // the push and pop keep the caller's matrix. V[0].X is the first of the 16 floats that OpenGL
  // reads.
  glMultMatrixf(&FHeightField->GetLocalMatrix().V[0].X);
  FHeightField->DrawCover(ARci, FHeightField->CoverBoxMin, FHeightField->CoverBoxMax);
  glPopMatrix();
}
