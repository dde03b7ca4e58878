/*
 * Turns terrain data into drawable ground: square sectors of mesh, whose quads are grouped by
 * library material. Changes in the terrain data arrive through two events that drop the whole
 * structure or mark nearby sectors dirty; the next draw rebuilds the structure, picks the sectors
 * under a view quad and builds the dirty ones first. Building samples heights and normals into
 * FLines, asks for the cells' texture layers and fills vertex buffers, or display lists where
 * buffers cannot be had. A coarser mesh with one map-wide texture serves the horizon and
 * reflections. FLines, FGroupBuilds and FDrawList are shared scratch, so a step must use them
 * before another sector or draw refills them.
 */
#include "game/terrain/height_field.h"

#include <algorithm>
#include <cmath>

#include "game/terrain/cliff_block_set.h"
#include "game/terrain/material_library_container.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/render_statistics.h"
#include "qvrbase/scene/state_cache.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/numbers.h"

// Rotation comes first, mirroring second: corner 1 turned by 2 lands in slot 3, and mirrored in
// slot 0. ARotation must not be negative, as % would then give a negative slot.
Integer LayerCornerSlot(Integer AK, Integer ARotation, bool AMirrored)
{
  const Integer Slot = (AK + ARotation) % 4;
  return AMirrored ? 3 - Slot : Slot;
}

void HeightFieldFrameSet(TTexPoint* ASet, Single AX, Single AY, Single AW, Single AH, Integer ARotation, bool AMirrored,
                         bool AFlipped, Single AOX, Single AOY)
{
  const TTexPoint Corners[4] = {{AX / AW + AOX, AY / AH + AOY},
                                {(AX + 64) / AW - AOX, AY / AH + AOY},
                                {(AX + 64) / AW - AOX, (AY + 64) / AH - AOY},
                                {AX / AW + AOX, (AY + 64) / AH - AOY}};
  for (Integer K = 0; K < 4; ++K) {
    TTexPoint P = Corners[K];
    // The flip comes after the inset, so a flipped frame is still drawn in toward its own middle.
    if (AFlipped)
      P.T = 1 - P.T;
    ASet[LayerCornerSlot(K, ARotation, AMirrored)] = P;
  }
}

// Starts a layer: besides the first texture points it sets the material and clears the flag,
// without which BuildSector would leave the material's quads out. Set2 stays as it was.
void FillLayerTexCoords(TXHeightFieldLayer* ALayers, Integer ALayer, Integer AMaterialIndex, Single AW, Single AH,
                        Single AX, Single AY, Integer ARotation, bool AMirrored, bool AFlipped, Single AOX, Single AOY)
{
  TXHeightFieldLayer& L = ALayers[ALayer];
  L.MaterialIndex = AMaterialIndex;
  L.LayerFlag = 0;
  HeightFieldFrameSet(L.Set1, AX, AY, AW, AH, ARotation, AMirrored, AFlipped, AOX, AOY);
}

// Writes Set2 and nothing else; the material index is taken for a like signature but ignored, so
// the material has to come from FillLayerTexCoords.
void FillLayerMaskCoords(TXHeightFieldLayer* ALayers, Integer ALayer, Integer, Single AW, Single AH, Single AX,
                         Single AY, Integer ARotation, bool AMirrored, bool AFlipped, Single AOX, Single AOY)
{
  HeightFieldFrameSet(ALayers[ALayer].Set2, AX, AY, AW, AH, ARotation, AMirrored, AFlipped, AOX, AOY);
}

// Lists the distinct tiles of a cell's four corners in ascending number, each with a mask of the
// corners it holds: corner 0 counts 8, corner 2 counts 4, corner 1 counts 2 and corner 3 counts 1.
// Tiles {5, 2, 5, 2} give tile 2 with mask 3, marked First, then tile 5 with mask 8 + 4 = 12. The
// order decides which tile is the base and which ones lie over it.
TXCornerTiles HeightFieldCornerTiles(const TXTerrainSet& ASet, const Integer (&ATiles)[4])
{
  // Four numbers sorted by five exchanges (a sort call costs more than the sorting), then the
  // repeats dropped; most cells have one tile on every corner and skip that.
  Integer Distinct[4] = {ATiles[0], ATiles[1], ATiles[2], ATiles[3]};
  const bool One = ATiles[0] == ATiles[1] && ATiles[1] == ATiles[2] && ATiles[2] == ATiles[3];
  const auto Order = [&Distinct](Integer AI, Integer AJ) {
    if (Distinct[AJ] < Distinct[AI])
      std::swap(Distinct[AI], Distinct[AJ]);
  };
  if (!One)
    Order(0, 1), Order(2, 3), Order(0, 2), Order(1, 3), Order(1, 2);
  // std::unique drops only adjacent repeats, which is why the numbers had to be sorted before it.
  const Integer N = One ? 1 : Integer(std::unique(Distinct, Distinct + 4) - Distinct);
  TXCornerTiles Result;
  for (Integer I = 0; I < N; ++I) {
    const Integer U = Distinct[I];
    const TXTileBlock* Block = ASet.GetTileBlock(U);
    // A tile without a block or a material takes no place in the result, so Count can be less than
    // N, even 0.
    if (!Block || Block->MaterialIndex < 0)
      continue;
    TXCornerTile& C = Result.Items[Result.Count++];
    C.Block = Block;
    C.Mask = (ATiles[0] == U ? 8 : 0) + (ATiles[2] == U ? 4 : 0) + (ATiles[1] == U ? 2 : 0) + (ATiles[3] == U ? 1 : 0);
    // First belongs to the lowest tile number, not to the first one kept: if that tile was skipped
    // above, no item carries it.
    C.First = I == 0;
  }
  return Result;
}

namespace {

// The atlas frame of a one-texture tile's corner mask.
Integer SingleTileCell(const TXCornerTile& ATile, Byte AVariant)
{
  // The lowest tile takes the full mask 15 whatever corners it holds, so it covers the whole cell
  // and leaves no gap under the tiles laid over it.
  return CornerMaskAtlasCell(ATile.First ? 15 : ATile.Mask, AVariant, ATile.Block->TileType);
}

// The atlas cells run down the columns, four to a column: cell 6 starts at texel x = (6 / 4) * 64
// = 64 and y = (6 % 4) * 64 = 128. The frame is flipped in T and inset by the block's own offsets.
void SingleTileCellFrame(TXHeightFieldLayer* ALayers, Integer ALayer, Integer ACell, const TXTileBlock& ABlock)
{
  FillLayerTexCoords(ALayers, ALayer, ABlock.MaterialIndex, Single(ABlock.GetTextureWidth()),
                     Single(ABlock.GetTextureHeight()), Single((ACell / 4) * 64), Single((ACell % 4) * 64), 0, false,
                     true, ABlock.TileXOffset, ABlock.TileYOffset);
}

}  // namespace

// Computes the frame afresh on each call; MemoSingleTileFrame gives the same layer from a table
// kept by the height field.
void HeightFieldSingleTileFrame(TXHeightFieldLayer* ALayers, Integer ALayer, const TXCornerTile& ATile, Byte AVariant)
{
  SingleTileCellFrame(ALayers, ALayer, SingleTileCell(ATile, AVariant), *ATile.Block);
}

// Remembers frames in a small table where a key has one place: atlas cell 6 of a 512 by 256
// texture goes to 6 + 16 * (2 + 1) = 54, modulo the table size. Keys that share a place overwrite
// each other, so the full key is compared before an entry is used. A collision costs a
// recomputation, not a wrong frame.
void TXHeightField::MemoSingleTileFrame(TXHeightFieldLayer* ALayers, Integer ALayer, const TXCornerTile& ATile,
                                        Byte AVariant)
{
  const TXTileBlock& B = *ATile.Block;
  const Integer F = SingleTileCell(ATile, AVariant), AW = B.GetTextureWidth(), AH = B.GetTextureHeight();
  TTileFrame& M = FTileFrames[size_t(F + 16 * (AW / 256 + AH / 256)) % FTileFrames.size()];
  if (M.Cell != F || M.Width != AW || M.Height != AH || M.OX != B.TileXOffset || M.OY != B.TileYOffset) {
    TXHeightFieldLayer Made;
    SingleTileCellFrame(&Made, 0, F, B);
    M = {F, AW, AH, B.TileXOffset, B.TileYOffset, {}};
    std::copy_n(Made.Set1, 4, M.Set);
  }
  // The material index is read from the block at hand and is not part of the entry, so blocks of
  // equal size and offsets can share one.
  TXHeightFieldLayer& L = ALayers[ALayer];
  L.MaterialIndex = B.MaterialIndex;
  L.LayerFlag = 0;
  std::copy_n(M.Set, 4, L.Set1);
}

// Picks the blend mask for Set2 from a 512 by 256 atlas of 64-texel frames. The base tile and a
// tile on all four corners both use mask 0, since neither has an edge to blend within the cell.
// The half turn (rotation 2) and the flip bring the mask's corners in line with the mesh's corner
// order.
void HeightFieldBlendMaskFrame(TXHeightFieldLayer* ALayers, Integer ALayer, const TXCornerTile& ATile, Byte AVariant)
{
  const Integer F = CornerMaskAtlasCellMirrored(ATile.First || ATile.Mask == 15 ? 0 : ATile.Mask, AVariant);
  FillLayerMaskCoords(ALayers, ALayer, ATile.Block->MaterialIndex, 512, 256, Single((F / 4) * 64), Single((F % 4) * 64),
                      2, false, true, 1.0f / 256, 1.0f / 256);
}

// Spreads one 512 by 512 texture over 8 by 8 cells, so neighbouring cells show neighbouring
// frames: row 10 starts at texel 10 % 8 * 64 = 128. Adding 8 before the second modulo keeps a
// negative index in range, -1 becoming 7.
void HeightFieldLargeTileLayer(TXHeightFieldLayer* ALayers, Integer ALayer, const TXCornerTile& ATile, Byte AVariant,
                               Integer ARow, Integer AColumn)
{
  FillLayerTexCoords(ALayers, ALayer, ATile.Block->MaterialIndex, 512, 512, Single((ARow % 8 + 8) % 8 * 64),
                     Single((AColumn % 8 + 8) % 8 * 64), 0, true, false, 1.0f / 256, 1.0f / 256);
  // Must follow or accompany the call above: this one adds Set2 and leaves the material to it.
  HeightFieldBlendMaskFrame(ALayers, ALayer, ATile, AVariant);
}

namespace {

// False for no proxy as well as for a proxy without a master, so callers pass a lookup's result
// straight in.
bool HeightFieldHasMaster(const TXCliffProxy* AProxy) { return AProxy && AProxy->MasterObject(); }

// Why 1 for a spacing not above 0: the entries across a sector are its side over the spacing, a
// division by zero or a negative count.
Single MeshStep(Single AStep) { return AStep > 0 ? AStep : 1; }

}  // namespace

TXHeightField::TXHeightFieldSector::TXHeightFieldSector() = default;
TXHeightField::TXHeightFieldSector::~TXHeightFieldSector() = default;
TXHeightField::TXHeightFieldSector::TXHeightFieldSector(TXHeightFieldSector&&) noexcept = default;
TXHeightField::TXHeightFieldSector& TXHeightField::TXHeightFieldSector::operator=(TXHeightFieldSector&&) noexcept = default;

// The class record is made on the first call and kept for the rest of the run; making it asks for
// the base class's record first.
const TMetaClass& TXHeightField::StaticClass()
{
  static const TMetaClass M("TXHeightField", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXHeightField>());
  return M;
}

// Turns the object so that the mesh, built in x and y with its heights along z, lies in the x/z
// ground plane that the view quads and tile queries use. Then it makes the terrain texture and
// installs the default layers and heights, which read whatever terrain data is set later.
TXHeightField::TXHeightField(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  Direction()->SetVector(0, 1, 0);
  Up()->SetVector(0, 0, -1);
  Position()->SetPoint(0, 0, 0);
  // Drawing picks its own sectors from the view quads, so the object as a whole is not culled.
  SetVisibilityCulling(vcNone);
  FTerrainTexture = std::make_unique<TQVRMaterial>(nullptr);
  FTerrainTexture->SetNotifyTexEnabled(false);
  FTerrainTexture->SetBlendingMode(bmOpaque);
  TQVRTexture* T = FTerrainTexture->GetTexture();
  T->SetImageClassName("TQVRBlankImage");
  // The blank image gives the texture its size, 1024 square, which UploadTerrainTexture reads when
  // it allocates the storage.
  if (auto* Blank = dynamic_cast<TQVRBlankImage*>(T->Image())) {
    Blank->SetWidth(1024);
    Blank->SetHeight(1024);
  }
  FTerrainFBO = std::make_unique<TQVRFBOHandle>();
  SetupTerrainTexture();
  InitLayerCallback();
  SetOnGetHeight([this](Single AX, Single AY, Single& AZ, TVector4f& AColor) { DefaultGetHeight(AX, AY, AZ, AColor); });
  // Has to come after SetOnGetHeight, which clears the flag. The flag lets FillLines take its
  // short path for whole-step heights.
  FDefaultHeights = true;
}

// Copies settings and callbacks but neither the terrain data, the terrain set nor the built
// sectors. A source of another class, or the field itself, stops after the base class's part.
void TXHeightField::Assign(const TPersistent* ASource)
{
  TQVRBaseSceneObject::Assign(ASource);
  const auto* Source = dynamic_cast<const TXHeightField*>(ASource);
  if (!Source || Source == this)
    return;
  // The library is shared, not copied: both fields then point at the same materials.
  FMaterialLibrary = Source->FMaterialLibrary;
  // The source's own default layers read the source's terrain: this field takes its own.
  if (Source->FDefaultLayers)
    TakeOwnTileLayers();
  else {
    FOnGetLayers = Source->FOnGetLayers;
    FDefaultLayers = false;
  }
  FLayersAssigned = Source->FLayersAssigned;
  // Why not the source's own default: it reads the source's terrain and would outlive it.
  if (Source->FDefaultHeights) {
    SetOnGetHeight([this](Single AX, Single AY, Single& AZ, TVector4f& AColor) { DefaultGetHeight(AX, AY, AZ, AColor); });
    FDefaultHeights = true;
  } else
    SetOnGetHeight(Source->FOnGetHeight);
  VertexOptions = Source->VertexOptions;
  ColorMaterialMode = Source->ColorMaterialMode;
  NormalUp = Source->NormalUp;
  OnTerrainChanged = Source->OnTerrainChanged;
  TextureChanged = Source->TextureChanged;
}

// The hooks and events hold this field's address, so they are emptied before it goes. Terrain data
// still set here must therefore be alive; whoever frees it earlier has to call
// SetTerrainData(nullptr) first.
TXHeightField::~TXHeightField()
{
  FTerrainTexture->GetTexture()->OnUploadImage = nullptr;
  FLayersAssigned = false;
  if (FTerrainData) {
    FTerrainData->OnBeforeChange = nullptr;
    FTerrainData->OnCellChanged = nullptr;
  }
}

// Moves the field from one map to another, nullptr leaving it without one. The data has a single
// slot for each event, so setting a map takes over from whoever listened before. The old data's
// events are emptied, or its later changes would still call into this field.
void TXHeightField::SetTerrainData(TXTerrainData* AData)
{
  if (AData == FTerrainData)
    return;
  // Drops what was built from the old map before the pointer changes; the same data set again
  // returns above and keeps its sectors.
  InvalidateAll();
  if (FTerrainData) {
    FTerrainData->OnBeforeChange = nullptr;
    FTerrainData->OnCellChanged = nullptr;
  }
  FTerrainData = AData;
  if (!AData)
    return;
  // A change of the whole map drops the structure, while a change of one cell goes through
  // InvalidateAround and keeps the other sectors.
  AData->OnBeforeChange = [this](TXTerrainData*) { InvalidateAll(); };
  AData->OnCellChanged = [this](TXTerrainData*, Integer AX, Integer AY) {
    InvalidateAround(AX, AY);
    // The listener gets coordinates centred on the map: cell 0 of a map 128 wide is reported as
    // -64. It runs after the invalidation, so heights it asks for are not taken from stale
    // quarters.
    if (OnTerrainChanged && FTerrainData)
      OnTerrainChanged(Single(AX) - Single(FTerrainData->Width()) / 2, Single(AY) - Single(FTerrainData->Height()) / 2);
  };
}

// Takes the material library from the set's first tile block; a set that is empty or whose first
// block has none leaves the earlier library in place. The sectors are dropped because their groups
// hold material indices of that library.
void TXHeightField::SetTerrainSet(TXTerrainSet* ASet)
{
  FTerrainSet = ASet;
  if (ASet && ASet->GetCount() > 0) {
    const TXTileBlock* Block = ASet->GetTileBlock(0);
    if (Block && Block->MaterialLibrary)
      FMaterialLibrary = Block->MaterialLibrary->Library();
  }
  InvalidateAll();
}

// Any event given here counts as foreign, so the default-height flag is cleared; the callers that
// install the default set it again afterwards. The flag must not stay true with another event, or
// FillLines would pass that event by.
void TXHeightField::SetOnGetHeight(TXHeightFieldHeightEvent AEvent)
{
  FOnGetHeight = std::move(AEvent);
  FDefaultHeights = false;
  MarkStructureChanged();
}

// HeightOf asks this event only when the first one is empty, and the constructor fills the first,
// so it takes effect after SetOnGetHeight with an empty event.
void TXHeightField::SetOnGetHeight2(TXHeightFieldHeight2Event AEvent)
{
  FOnGetHeight2 = std::move(AEvent);
  MarkStructureChanged();
}

// Stand-alone surface for a field with neither height event. D is the squared distance from the
// centre, where the height is 1 / 2 = 0.5; the denominator is at least 2, so no division by zero
// arises.
void TXHeightField::RippleHeight(Single AX, Single AY, Single& AZ, TVector4f& AColor)
{
  const Single D = AX * AX + AY * AY;
  AZ = std::cos(12 * D) / ((6.28f * D + 1) * 2);
  AColor = TVector4f{0.8f, 0.8f, 0.8f, 1};
}

// Does nothing once a library is there; BuildSector still falls back on DefaultTileLayers when the
// callback is empty.
void TXHeightField::InitLayerCallback()
{
  if (!FMaterialLibrary)
    TakeOwnTileLayers();
}

// The callback is bound to this object, which is why Assign calls this instead of copying a
// default one. FLayersAssigned is left alone, as it stands for a callback given from outside.
void TXHeightField::TakeOwnTileLayers()
{
  FOnGetLayers = [this](Single AX, Single AY, TXHeightFieldLayer* ARecords) { return DefaultTileLayers(AX, AY, ARecords); };
  FDefaultLayers = true;
}

// An empty event also clears FLayersAssigned. Sectors already built keep their layers until
// something marks them dirty.
void TXHeightField::SetLayerCallback(THeightFieldLayersEvent AEvent)
{
  FOnGetLayers = std::move(AEvent);
  FDefaultLayers = false;
  FLayersAssigned = bool(FOnGetLayers);
}

// ---- Heights

Single TXHeightField::HeightOf(Single AX, Single AY, TVector4f& AColor)
{
  // The first event wins over the second, and the ripple stands in when both are empty. Z starts
  // at 0, so an event that leaves it alone yields flat ground; the colour stays the caller's
  // unless the source writes it.
  Single Z = 0;
  if (FOnGetHeight)
    FOnGetHeight(AX, AY, Z, AColor);
  else if (FOnGetHeight2)
    FOnGetHeight2(this, AX, AY, Z, AColor);
  else
    RippleHeight(AX, AY, Z, AColor);
  return Z;
}

// Answers from the terrain data whatever height event is set, so it can differ from a mesh drawn
// with a custom event. Without terrain data it returns 0.
Single TXHeightField::GetHeightAt(Single AX, Single AY)
{
  TVector4f Color{1, 1, 1, 1};
  Single Z = 0;
  DefaultGetHeight(AX, AY, Z, Color);
  return Z;
}

// Why the vertex row is floor(y) + H div 2: the point's own vertex, so the mesh stands on the same
// heights as the ground queries.
void TXHeightField::DefaultGetHeight(Single AX, Single AY, Single& AZ, TVector4f&)
{
  // Leaves the height untouched without data, so callers must give it a starting value.
  if (!FTerrainData)
    return;
  const Integer W = FTerrainData->Width(), H = FTerrainData->Height();
  // Cell columns count against y, while vertex columns count with it. On a 128 by 128 map the
  // point (3.6, -2.3) gives FX = 3 and FY = 2, so cell (67, 66); its quarter is (2 * 67 + 1, 2 *
  // 66) = (135, 132), and its vertex is (67, 64 + floor(-2.3)) = (67, 61).
  const Integer FX = FloatFloor(AX), FY = FloatFloor(-AY);
  // A point on the far edge belongs to no cell of its own, so it takes the last one: x = W / 2
  // would give row W and is held at W - 1.
  const Integer R = std::min(W / 2 + FX, W - 1), C = std::min(H / 2 + FY, H - 1);
  const Integer A = 2 * R + (AX - Single(FX) >= 0.5f ? 1 : 0);
  const Integer B = 2 * C + (-AY - Single(FY) >= 0.5f ? 1 : 0);
  AZ = MeshHeight(R, C, A, B, FTerrainData->GetVertexHeight(W / 2 + FX, H / 2 + FloatFloor(AY)));
}

// Adds the vertex height to a level. A raised ramp quarter stands half a level above the cell's
// lowest level, while any other quarter takes the cell's first level. With lowest level 1 and
// vertex height 0.25 a raised quarter lies at 1.75.
Single TXHeightField::MeshHeight(Integer AR, Integer AC, Integer AA, Integer AB, Single AVertexHeight)
{
  const TXCellInfo Info = FTerrainData->GetCellInfo(AR, AC);
  // Info is the quarter's cell: only its ramp quarters need the neighbours.
  if (Info.Ramps[(AA & 1) * 2 + (AB & 1)] != 0 && IsQuarterRaised(AA, AB))
    return Single(CellMinLevel(Info)) + AVertexHeight + 0.5f;
  return Single(Info.Levels[0]) + AVertexHeight;
}

// Works on the quarter grid, two by two to a cell, and remembers each answer in FRaisedQuarters:
// 255 is not yet known, 0 no and 1 yes. Outside the map, or before the caches are ready, the
// answer is false and nothing is stored.
bool TXHeightField::IsQuarterRaised(Integer A, Integer B)
{
  if (!FTerrainData || !CachesReady())
    return false;
  const Integer W = FTerrainData->Width(), H = FTerrainData->Height();
  if (A < 0 || B < 0 || A >= 2 * W || B >= 2 * H)
    return false;
  Byte& Cached = FRaisedQuarters[size_t(A) * size_t(2 * H) + size_t(B)];
  if (Cached != 255)
    return Cached != 0;
  // Only a ramp quarter is raised: one beside a ramp quarter a level higher.
  Byte Result = 0;
  if (FTerrainData->GetRampFlagAt(A, B)) {
    const Integer L = FTerrainData->GetLevelAt(A, B);
    for (Integer DX = -1; DX <= 1 && !Result; ++DX)
      for (Integer DY = -1; DY <= 1 && !Result; ++DY) {
        // Two quarters on is the like-placed quarter of a neighbouring cell, so the loop looks at
        // the eight cells around. One ramp quarter exactly one level higher is enough and ends
        // both loops.
        const Integer NA = A + 2 * DX, NB = B + 2 * DY;
        if ((DX != 0 || DY != 0) && FTerrainData->GetLevelAt(NA, NB) == L + 1 && FTerrainData->GetRampFlagAt(NA, NB))
          Result = 1;
      }
  }
  Cached = Result;
  return Result != 0;
}

// ---- Structure

void TXHeightField::InvalidateAll()
{
  // Keeps the sectors' buffers aside, with their capacities, for RebuildStructure to hand out
  // again. This runs only when there are sectors: the second call, made from RebuildStructure
  // after the sectors are gone, must not wipe the buffers saved by the first.
  if (!FSectors.empty()) {
    FSpareBuffers.clear();
    FSpareBuffers.resize(FSectors.size());
    for (size_t I = 0; I < FSectors.size(); ++I) {
      TXHeightFieldSector& S = FSectors[I];
      FSpareBuffers[I] = {std::move(S.Buffer), std::move(S.TexturedBuffer), S.BufferBytes, S.TexturedBytes};
    }
  }
  FSectors.clear();
  FSectorRows = FSectorCols = 0;
  FDominantTiles.clear();
  FRaisedQuarters.clear();
  // Nothing is rebuilt here: the next RebuildStructure does it. TextureChanged makes reflections
  // draw the tiles until it is cleared again.
  FStructureInvalid = true;
  TextureChanged = true;
}

// Why rounded up: the cells past the last whole sector get a partial sector, so every cell is drawn.
void TXHeightField::RebuildStructure()
{
  // Cheap when nothing changed, so draws, queries and single-sector builds call it first.
  if (!FStructureInvalid)
    return;
  InvalidateAll();
  const Integer W = FTerrainData ? FTerrainData->Width() : 0, H = FTerrainData ? FTerrainData->Height() : 0;
  // With sectors 16 cells wide, 100 cells give (100 + 15) / 16 = 7 sectors, the last of them 4
  // cells wide. Without terrain data both counts are 0 and the loops below do not run.
  FSectorRows = (W + SectorSize - 1) / SectorSize;
  FSectorCols = (H + SectorSize - 1) / SectorSize;
  FSectors.resize(size_t(FSectorRows) * size_t(FSectorCols));
  for (Integer I = 0; I < FSectorRows; ++I)
    for (Integer J = 0; J < FSectorCols; ++J)
      SectorBounds(I, J, *SectorAt(I, J));
  // Old buffers go back to the sectors when the count is the same, so a reloaded map of like size
  // can refill storage it has. With another count the clear below frees them.
  if (FSpareBuffers.size() == FSectors.size())
    for (size_t I = 0; I < FSectors.size(); ++I) {
      TXHeightFieldSector& S = FSectors[I];
      TSpareBuffers& B = FSpareBuffers[I];
      S.Buffer = std::move(B.Buffer), S.TexturedBuffer = std::move(B.TexturedBuffer);
      S.BufferBytes = B.BufferBytes, S.TexturedBytes = B.TexturedBytes;
    }
  FSpareBuffers.clear();
  FStructureInvalid = false;
  // Marks both caches as unknown: -2 for a cell's dominant tile, because -1 is the computed answer
  // for none, and 255 for a quarter.
  FDominantTiles.assign(size_t(W) * size_t(H), -2);
  FRaisedQuarters.assign(size_t(2 * W) * size_t(2 * H), 255);
  SectorsBuilt = 0;
}

// Gives the sector's edges in mesh coordinates centred on the map, with columns running against y:
// on a 128 by 128 map with 16-cell sectors, sector (0, 0) spans x -64 to -48 and y 48 to 64. The
// min cuts the last sector at the map's edge. Across and Down count mesh steps, not cells, so a
// step of 2 halves them.
void TXHeightField::SectorBounds(Integer ARow, Integer ACol, TXHeightFieldSector& ASector) const
{
  const Integer W = FTerrainData->Width(), H = FTerrainData->Height();
  const Integer X0 = ARow * SectorSize, X1 = std::min(W, (ARow + 1) * SectorSize);
  const Integer C0 = ACol * SectorSize, C1 = std::min(H, (ACol + 1) * SectorSize);
  ASector.X0 = Single(X0 - W / 2);
  ASector.X1 = Single(X1 - W / 2);
  ASector.Y0 = Single(H / 2 - C1);
  ASector.Y1 = Single(H / 2 - C0);
  ASector.Across = FloatRound(Single(X1 - X0) / MeshStep(XStep));
  ASector.Down = FloatRound(Single(C1 - C0) / MeshStep(YStep));
}

// Returns nullptr outside the grid, also when no structure is built; callers rely on that instead
// of checking indices themselves.
TXHeightField::TXHeightFieldSector* TXHeightField::SectorAt(Integer ARow, Integer ACol)
{
  if (ARow < 0 || ACol < 0 || ARow >= FSectorRows || ACol >= FSectorCols)
    return nullptr;
  return &FSectors[size_t(ARow) * size_t(FSectorCols) + size_t(ACol)];
}

const TXHeightField::TXHeightFieldSector* TXHeightField::SectorAt(Integer ARow, Integer ACol) const
{
  return const_cast<TXHeightField*>(this)->SectorAt(ARow, ACol);
}

// A sector outside the grid, or one not yet laid out, counts as dirty.
bool TXHeightField::SectorDirty(Integer ARow, Integer ACol) const
{
  const TXHeightFieldSector* S = SectorAt(ARow, ACol);
  return !S || S->Dirty;
}

Integer TXHeightField::SectorFaceTriangles(Integer ARow, Integer ACol) const
{
  const TXHeightFieldSector* S = SectorAt(ARow, ACol);
  return S ? S->FaceTriangles : 0;
}

Integer TXHeightField::SectorTexturedTriangles(Integer ARow, Integer ACol) const
{
  const TXHeightFieldSector* S = SectorAt(ARow, ACol);
  return S ? S->TexturedTriangles : 0;
}

Integer TXHeightField::SectorCells(Integer ARow, Integer ACol) const
{
  const TXHeightFieldSector* S = SectorAt(ARow, ACol);
  return S ? S->Cells : 0;
}

// Covers the changed cell and the eight around it, because normals and raised quarters read their
// neighbours. With 16-cell sectors a change at cell 15 reaches cell 16 and so also dirties the
// next sector. An invalid structure needs none of this, as it will be rebuilt whole.
void TXHeightField::InvalidateAround(Integer AX, Integer AY)
{
  if (FStructureInvalid || !FTerrainData)
    return;
  const Integer W = FTerrainData->Width(), H = FTerrainData->Height();
  for (Integer I = AX - 1; I <= AX + 1; ++I)
    for (Integer J = AY - 1; J <= AY + 1; ++J) {
      // The sign test must come before the division: -1 / SectorSize rounds to 0 and would dirty
      // the first sector for a cell outside the map.
      if (I >= 0 && J >= 0)
        if (TXHeightFieldSector* S = SectorAt(I / SectorSize, J / SectorSize)) {
          S->Dirty = true;
          TextureChanged = true;
        }
      if (I >= 0 && J >= 0 && I < W && J < H) {
        FDominantTiles[size_t(I) * size_t(H) + size_t(J)] = -2;
        // Q walks the cell's four quarters, row half Q / 2 and column half Q % 2, in the index
        // order IsQuarterRaised uses.
        for (Integer Q = 0; Q < 4; ++Q)
          FRaisedQuarters[size_t(2 * I + Q / 2) * size_t(2 * H) + size_t(2 * J + Q % 2)] = 255;
      }
    }
}

// Maps a centred x to a sector row and clamps it, so a view quad reaching past the map ends at the
// edge sector: on a 128-wide map with 16-cell sectors, x = -20 gives 44 / 16 = 2 and x = -500
// gives 0. With no sectors it gives 0, for which SectorAt returns nullptr.
Integer TXHeightField::SectorIndexX(Single AX) const
{
  if (!FTerrainData || FSectorRows == 0)
    return 0;
  return std::clamp(FloatTrunc(AX + Single(FTerrainData->Width() / 2)) / SectorSize, 0, FSectorRows - 1);
}

Integer TXHeightField::SectorIndexY(Single AZ) const
{
  if (!FTerrainData || FSectorCols == 0)
    return 0;
  return std::clamp(FloatTrunc(AZ + Single(FTerrainData->Height() / 2)) / SectorSize, 0, FSectorCols - 1);
}

// Adds half of a 16-cell side to the sector's start: sector 0 of a 128-wide map is centred at -64
// + 8 = -56. A cut-off last sector is treated as a full one.
Single TXHeightField::SectorCentreX(Integer AI) const
{
  return Single(AI * SectorSize) - (FTerrainData ? Single(FTerrainData->Width()) / 2 : 0) + 8;
}

// The result is a ground z, not the mesh's y, which runs the other way; DrawHorizon uses it as
// such.
Single TXHeightField::SectorCentreY(Integer AJ) const
{
  return Single(AJ * SectorSize) - (FTerrainData ? Single(FTerrainData->Height()) / 2 : 0) + 8;
}

// ---- Building

bool TXHeightField::CellHasCliffAt(Single AX, Single AY) const
{
  // Takes the mesh position of a cell's top-left corner: on a 128 by 128 map (-64, 64) is cell (0,
  // 0). The early return spares the four edge tests of a vertex their lookups on maps without
  // cliffs.
  if (!FTerrainData->HasCliffProxies())
    return false;
  const Integer W = FTerrainData->Width(), H = FTerrainData->Height();
  return HeightFieldHasMaster(FTerrainData->GetCliffProxy(FloatRound(AX) + W / 2, H / 2 - FloatRound(AY)));
}

void TXHeightField::FillLines(const TXHeightFieldSector& ASector)
{
  const Integer W = FTerrainData->Width(), H = FTerrainData->Height();
  const Integer X0 = FloatRound(ASector.X0) - 1, Y0 = FloatRound(ASector.Y0) - 1;
  const Single SX = MeshStep(XStep), SY = MeshStep(YStep);
  // With unit steps the lines' points are whole: the default heights are taken as DefaultGetHeight
  // takes them there, without the event and the roundings (the cell and its first quarter at
  // (W div 2 + x, H div 2 - y), the vertex at (W div 2 + x, H div 2 + y)).
  const bool Whole = FDefaultHeights && SX == 1 && SY == 1;
  const auto WholeHeight = [&](Integer AX, Integer AY) {
    const Integer R = std::min(W / 2 + AX, W - 1), C = std::min(H / 2 - AY, H - 1);
    return MeshHeight(R, C, 2 * R, 2 * C, FTerrainData->GetVertexHeight(W / 2 + AX, H / 2 + AY));
  };
  FLines.resize(size_t(ASector.Down + 3));
  for (std::vector<TVertex>& Line : FLines)
    Line.resize(size_t(ASector.Across + 3));
  // Column by column: down a column the cells and vertices follow each other in the terrain data.
  for (Integer I = 0; I < ASector.Across + 3; ++I)
    for (Integer O = 0; O < ASector.Down + 3; ++O) {
      TVertex& V = FLines[size_t(O)][size_t(I)];
      V.X = ASector.X0 - SX + Single(I) * SX;
      V.Y = ASector.Y0 - SY + Single(O) * SY;
      V.Color = {1, 1, 1, 1};
      if (Whole) {
        // The point moved one step back onto the map when it lies past an edge (x against W / 2 as
        // 2x against W, the same for y).
        Integer QX = X0 + I, QY = Y0 + O;
        // One axis at most is moved. Points past two edges are the border's corners, and the
        // normals read just the four direct neighbours, so those corners do not matter.
        if (2 * QX < -W)
          QX += 1;
        else if (2 * QX > W)
          QX -= 1;
        else if (2 * QY < -H)
          QY += 1;
        else if (2 * QY > H)
          QY -= 1;
        V.Z = WholeHeight(QX, QY);
        continue;
      }
      Single QX = V.X, QY = V.Y;
      if (2 * QX < -Single(W))
        QX += SX;
      else if (2 * QX > Single(W))
        QX -= SX;
      else if (2 * QY < -Single(H))
        QY += SY;
      else if (2 * QY > Single(H))
        QY -= SY;
      V.Z = HeightOf(QX, QY, V.Color);
    }
  // Normals of the inner vertices, skipping the edges between two cliff cells.
  const bool Cliffs = FTerrainData->HasCliffProxies();
  for (Integer O = 1; O <= ASector.Down + 1; ++O)
    for (Integer I = 1; I <= ASector.Across + 1; ++I) {
      TVertex& V = FLines[size_t(O)][size_t(I)];
      const std::vector<TVertex>& Below = FLines[size_t(O - 1)];
      const std::vector<TVertex>& Line = FLines[size_t(O)];
      const std::vector<TVertex>& Above = FLines[size_t(O + 1)];
      // The slope along an axis is the mean drop over the edges that count. Heights 2, 1, 0 along
      // x give TX = 2 over NX = 2, so slope 1 and, with NormalUp, a normal leaning downhill toward
      // +x at 45 degrees.
      Single TX = 0, TY = 0;
      Integer NX = 0, NY = 0;
      // An x-edge from (x - step, y) to (x, y) lies between the cells with top-left corners (x - step, y)
      // and (x - step, y + step); a y-edge from (x, y - step) to (x, y) between (x - step, y) and (x, y).
      const auto XEdge = [&](Single AX0, Single AY0) {
        return Cliffs && CellHasCliffAt(AX0, AY0) && CellHasCliffAt(AX0, AY0 + SY);
      };
      const auto YEdge = [&](Single AX0, Single AY1) {
        return Cliffs && CellHasCliffAt(AX0 - SX, AY1) && CellHasCliffAt(AX0, AY1);
      };
      if (!XEdge(Line[size_t(I - 1)].X, V.Y)) {
        TX += Line[size_t(I - 1)].Z - V.Z;
        ++NX;
      }
      if (!XEdge(V.X, V.Y)) {
        TX += V.Z - Line[size_t(I + 1)].Z;
        ++NX;
      }
      if (!YEdge(V.X, V.Y)) {
        TY += Below[size_t(I)].Z - V.Z;
        ++NY;
      }
      if (!YEdge(V.X, Above[size_t(I)].Y)) {
        TY += V.Z - Above[size_t(I)].Z;
        ++NY;
      }
      // Both axes need at least one edge left, or the mean would divide by 0; a vertex closed in
      // by cliffs takes a plain upward normal. L is at least 1 because z is 1 or -1.
      if (NX > 0 && NY > 0) {
        TVector3f N{TX / Single(NX) / SX, TY / Single(NY) / SY, NormalUp ? 1.0f : -1.0f};
        const Single L = std::sqrt(N.X * N.X + N.Y * N.Y + N.Z * N.Z);
        V.Normal = {N.X / L, N.Y / L, N.Z / L};
      } else {
        V.Normal = {0, 0, 1};
      }
    }
}

namespace {

// Floats a group vertex holds: position, normal, then colour and texture points as its layout says.
Integer GroupStride(Byte ALayout)
{
  // A layout with colour and both texture points gives 6 + 4 + 2 + 2 = 14 floats. BuildSector,
  // CompileGroup and DrawGroupBuffer must agree on this order and count.
  return 6 + (ALayout & 1 ? 4 : 0) + (ALayout & 2 ? 2 : 0) + (ALayout & 4 ? 2 : 0);
}

// The client arrays of a buffer draw, as bits.
enum : Byte { caVertex = 1, caNormal = 2, caColor = 4, caTexture0 = 8, caTexture1 = 16 };

// The largest quad count one unsigned 16-bit index range reaches.
constexpr Integer cMaxIndexedQuads = 65536 / 4;

// A byte offset into the bound buffer, as the array calls take it.
const GLvoid* BufferAt(size_t AOffset) { return reinterpret_cast<const GLvoid*>(AOffset); }

}  // namespace

// A name of 0 means the GL object is not there, and then the sector has to be built again; a
// buffer also needs vertices in it.
bool TXHeightField::TXHeightFieldSector::HasTextured() const
{
  return (TexturedList && TexturedList->Name() != 0) ||
         (TexturedVertices > 0 && TexturedBuffer && TexturedBuffer->Name() != 0);
}

// Buffers are used when display lists are not asked for and the extension and its entry points are
// present.
bool TXHeightField::BuildsBuffers() const
{
  return !UseDisplayLists && GL_ARB_vertex_buffer_object && glGenBuffersARB && glBufferDataARB;
}

// Checks that the GL names behind the groups still exist; a group without a list depends on the
// sector's buffer and on the shared index buffer. DrawMultiMaterial marks a sector dirty when this
// fails. A sector without groups is ready.
bool TXHeightField::GroupsReady(const TXHeightFieldSector& ASector) const
{
  for (const TXHeightFieldFaceGroup& G : ASector.Groups)
    if (G.List ? G.List->Name() == 0
               : !ASector.Buffer || ASector.Buffer->Name() == 0 || !FQuadIndices || FQuadIndices->Name() == 0)
      return false;
  return true;
}

// Makes sure the buffer holds ABytes and leaves it bound, which the mapping and sub-data calls
// after it rely on. Storage grows but does not shrink: with 4000 bytes held, 3000 reuse it and
// 5000 allocate anew. Without AData it just provides room. On failure the buffer is reset and the
// caller falls back to display lists.
bool TXHeightField::BindBufferStorage(std::unique_ptr<TQVRBufferHandle>& ABuffer, size_t& ACapacity, size_t ABytes,
                                      const void* AData)
{
  if (!ABuffer || ABuffer->Name() == 0) {
    ABuffer = TQVRContextHandle::CreateAllocated<TQVRBufferHandle>(false);
    ACapacity = 0;
    if (ABuffer->Name() == 0) {
      ABuffer.reset();
      return false;
    }
  }
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, ABuffer->Name());
  if (ABytes > ACapacity) {
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(ABytes), AData, GL_STATIC_DRAW_ARB);
    ACapacity = ABytes;
  } else if (AData) {
    glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, GLsizeiptrARB(ABytes), AData);
  }
  return true;
}

// All groups draw through one index buffer, because quad Q uses vertices 4Q to 4Q + 3 whatever the
// group. Growing it leaves earlier sectors valid, since the pattern stays the same. Above 16384
// quads the 16-bit indices run out and it returns false.
bool TXHeightField::EnsureQuadIndices(Integer AQuads)
{
  if (AQuads > cMaxIndexedQuads)
    return false;
  if (FQuadIndices && FQuadIndices->Name() != 0 && AQuads <= FQuadIndexQuads)
    return true;
  if (!FQuadIndices || FQuadIndices->Name() == 0) {
    FQuadIndices = TQVRContextHandle::CreateAllocated<TQVRBufferHandle>(false);
    FQuadIndexQuads = 0;
    if (FQuadIndices->Name() == 0)
      return false;
  }
  // At least doubles on growth to avoid frequent reallocation. With 16-cell sectors the first
  // buffer has room for 4 * 16 * 16 = 1024 quads, and a later need of 1500 makes it 2048.
  const Integer Quads = std::min(cMaxIndexedQuads, std::max({AQuads, 2 * FQuadIndexQuads, 4 * SectorSize * SectorSize}));
  // A quad's strip 1 0 2 3 as the triangles (1 0 2) and (2 0 3), the order its list draws.
  std::vector<uint16_t> Indices(size_t(Quads) * 6);
  for (Integer Q = 0; Q < Quads; ++Q) {
    const uint16_t B = uint16_t(4 * Q);
    uint16_t* I = &Indices[size_t(Q) * 6];
    I[0] = uint16_t(B + 1), I[1] = B, I[2] = uint16_t(B + 2), I[3] = uint16_t(B + 2), I[4] = B, I[5] = uint16_t(B + 3);
  }
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, FQuadIndices->Name());
  glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLsizeiptrARB(Indices.size() * sizeof(uint16_t)), Indices.data(),
                  GL_STATIC_DRAW_ARB);
  // Unbound again, as a later indexed draw from client memory would otherwise take its pointer for
  // an offset into this buffer.
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
  FQuadIndexQuads = Quads;
  return true;
}

// Records the group's quads in its list, which must already have a name. The corner order 1 0 2 3
// turns the corners, stored around the quad, into a strip, and the optional fields are read in the
// order BuildSector writes them.
void TXHeightField::CompileGroup(TXHeightFieldFaceGroup& AGroup, const TGroupBuild& ABuild, Integer AStride)
{
  glNewList(AGroup.List->Name(), GL_COMPILE);
  const Single* Quad = ABuild.Data.data();
  for (Integer Q = 0; Q < ABuild.Quads; ++Q, Quad += 4 * AStride) {
    glBegin(GL_TRIANGLE_STRIP);
    for (Integer K : {1, 0, 2, 3}) {
      const Single* V = Quad + K * AStride;
      glNormal3f(V[3], V[4], V[5]);
      Integer F = 6;
      if (ABuild.Layout & cgColor) {
        glColor4f(V[6], V[7], V[8], V[9]);
        F = 10;
      }
      if (ABuild.Layout & cgTexture2) {
        glMultiTexCoord2fARB(GL_TEXTURE0, V[F], V[F + 1]);
        glMultiTexCoord2fARB(GL_TEXTURE1, V[F + 2], V[F + 3]);
      } else if (ABuild.Layout & cgTexture) {
        glTexCoord2f(V[F], V[F + 1]);
      }
      glVertex4f(V[0], V[1], V[2], 1);
    }
    glEnd();
  }
  glEndList();
}

// Rebuilds a sector's groups in two passes over its cells: the first collects the layers and
// counts quads per material, the second writes vertices to places worked out from those counts.
// The old buffer is kept so that its storage can be reused, and the dirty flag is cleared at the
// very end. Needs terrain data and a current GL context.
void TXHeightField::BuildSector(TXHeightFieldSector& ASector, bool ATextured)
{
  ASector.Groups.clear();
  ASector.TexturedList.reset();
  ASector.TexturedVertices = 0;
  ASector.FaceTriangles = ASector.TexturedTriangles = ASector.Cells = 0;
  FillLines(ASector);
  const Integer MaterialCount = FMaterialLibrary ? FMaterialLibrary->Materials()->Count() : 0;
  // Grows and does not shrink, so the scratch memory is reused from sector to sector; the loop
  // below resets the entries in use.
  if (FGroupBuilds.size() < size_t(MaterialCount))
    FGroupBuilds.resize(size_t(MaterialCount));
  for (Integer M = 0; M < MaterialCount; ++M) {
    TGroupBuild& G = FGroupBuilds[size_t(M)];
    G.Size = 0;
    G.Quads = 0;
    G.Flag = 0;
    G.Second = !FMaterialLibrary->Materials()->GetItem(M)->Texture2Name().empty();
    // The layout is settled once per material: colour when a colour material mode is set, texture
    // points when VertexOptions bit 0 is set, and the second set when the material names a second
    // texture.
    G.Layout = Byte((ColorMaterialMode != 0 ? cgColor : 0) |
                    (VertexOptions & 1 ? cgTexture | (G.Second ? cgTexture2 : 0) : 0));
  }
  // Plain tiles take an upward normal at the vertices beside a cliff cell.
  const Integer W = FTerrainData->Width(), H = FTerrainData->Height();
  const size_t Pitch = size_t(ASector.Across + 3);
  FNearCliff.assign(size_t(ASector.Down + 3) * Pitch, 0);
  for (Integer O = 1; O <= ASector.Down + 1 && FTerrainData->HasCliffProxies(); ++O)
    for (Integer I = 1; I <= ASector.Across + 1; ++I) {
      const TVertex& V = FLines[size_t(O)][size_t(I)];
      // (R, C) is the cell to the lower right of the vertex, so the loops over -1 and 0 test the
      // four cells that meet there. Any proxy counts here, with or without a master.
      const Integer R = FloatTrunc(V.X) + W / 2, C = H / 2 - FloatTrunc(V.Y);
      bool Near = false;
      for (Integer DX = -1; DX <= 0 && !Near; ++DX)
        for (Integer DY = -1; DY <= 0 && !Near; ++DY)
          Near = FTerrainData->GetCliffProxy(R + DX, C + DY) != nullptr;
      FNearCliff[size_t(O) * Pitch + size_t(I)] = Near;
    }
  // First the layers of every cell, kept cell by cell, and each material's quads counted; then the
  // quads are written once, straight where their group goes (the mapped buffer or a list's storage).
  FCellLayers.clear();
  FCellLayerCounts.clear();
  TXHeightFieldLayer Records[cHeightFieldMaxLayers];
  for (Integer O = 2; O <= ASector.Down + 1; ++O) {
    const std::vector<TVertex>& B = FLines[size_t(O)];
    for (Integer C = 2; C <= ASector.Across + 1; ++C) {
      // The callback is given the cell's left x and upper y, the corner DefaultTileLayers turns
      // back into a row and column. It must not write past cHeightFieldMaxLayers records: the
      // limit below bounds what is read, not what it writes.
      const Integer Count = FOnGetLayers ? FOnGetLayers(B[size_t(C - 1)].X, B[size_t(C)].Y, Records)
                                         : DefaultTileLayers(B[size_t(C - 1)].X, B[size_t(C)].Y, Records);
      if (Count > 0)
        ++ASector.Cells;
      Byte Kept = 0;
      for (Integer L = 0; L < std::min(Count, cHeightFieldMaxLayers); ++L) {
        const TXHeightFieldLayer& R = Records[L];
        // Layers whose material is not in the library are dropped here, so the second pass can
        // index FGroupBuilds without a check.
        if (R.MaterialIndex < 0 || R.MaterialIndex >= MaterialCount)
          continue;
        TGroupBuild& G = FGroupBuilds[size_t(R.MaterialIndex)];
        // The last layer seen for a material sets the flag for its whole group in this sector; a
        // value other than 0 keeps the group from being drawn.
        G.Flag = R.LayerFlag;
        ++G.Quads;
        FCellLayers.push_back(R);
        ++Kept;
      }
      FCellLayerCounts.push_back(Kept);
    }
  }
  // The drawn groups, last material first, in one buffer (or a list each).
  bool Buffers = BuildsBuffers();
  size_t Bytes = 0;
  Integer MostQuads = 0;
  for (Integer M = MaterialCount - 1; M >= 0; --M) {
    TGroupBuild& G = FGroupBuilds[size_t(M)];
    // Groups lie one after another in the buffer, the last material at offset 0. Flagged and empty
    // groups take no room.
    G.Offset = Bytes;
    if (G.Quads > 0 && G.Flag == 0) {
      Bytes += size_t(4 * G.Quads * GroupStride(G.Layout)) * sizeof(Single);
      MostQuads = std::max(MostQuads, G.Quads);
    }
  }
  // The array buffer is bound last and stays bound for the mapping below. If any condition fails,
  // the sector goes over to display lists.
  Buffers = Buffers && Bytes > 0 && EnsureQuadIndices(MostQuads) &&
            BindBufferStorage(ASector.Buffer, ASector.BufferBytes, Bytes, nullptr);
  // Dropping the buffer is also the signal for the steps below: without it the groups get lists.
  if (!Buffers) {
    ASector.Buffer.reset();
    ASector.BufferBytes = 0;
  }
  auto* Mapped = Buffers ? static_cast<Byte*>(glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB)) : nullptr;
  for (Integer M = 0; M < MaterialCount; ++M) {
    TGroupBuild& G = FGroupBuilds[size_t(M)];
    G.Written = 0;
    if (G.Quads > 0 && G.Flag == 0)
      G.At = Mapped ? reinterpret_cast<Single*>(Mapped + G.Offset)
                    : G.Append(size_t(4 * G.Quads * GroupStride(G.Layout)));
  }
  // This pass walks the kept layers with two running pointers, so its loops must visit the cells
  // in exactly the order of the first pass.
  const TXHeightFieldLayer* Layer = FCellLayers.data();
  const Byte* Kept = FCellLayerCounts.data();
  for (Integer O = 2; O <= ASector.Down + 1; ++O) {
    const std::vector<TVertex>& A = FLines[size_t(O - 1)];
    const std::vector<TVertex>& B = FLines[size_t(O)];
    for (Integer C = 2; C <= ASector.Across + 1; ++C) {
      // The corners go upper left, upper right, lower right, lower left, the slots
      // HeightFieldFrameSet fills without rotation.
      const TVertex* Corners[4] = {&B[size_t(C - 1)], &B[size_t(C)], &A[size_t(C)], &A[size_t(C - 1)]};
      const size_t Row = size_t(O) * Pitch, Below = size_t(O - 1) * Pitch;
      const bool Near[4] = {FNearCliff[Row + size_t(C - 1)] != 0, FNearCliff[Row + size_t(C)] != 0,
                            FNearCliff[Below + size_t(C)] != 0, FNearCliff[Below + size_t(C - 1)] != 0};
      for (const TXHeightFieldLayer* End = Layer + *Kept++; Layer != End; ++Layer) {
        const TXHeightFieldLayer& R = *Layer;
        TGroupBuild& G = FGroupBuilds[size_t(R.MaterialIndex)];
        // A flagged group was given no place to write, so its layers have to be passed over.
        if (G.Flag != 0)
          continue;
        const Integer Stride = GroupStride(G.Layout);
        // The group's last quad is made here first: its last vertex is what a list leaves current.
        const bool Last = ++G.Written == G.Quads;
        // The last quad is made in local memory because the buffer is mapped for writing and must
        // not be read back to fetch G.Last.
        Single Quad[4 * cMaxVertexFloats];
        Single* P = Last ? Quad : G.At;
        for (Integer K = 0; K < 4; ++K, P += Stride) {
          const TVertex& V = *Corners[K];
          // Beside a cliff a plain material is lit as flat ground, while a material with a second
          // texture keeps the sloped normal.
          const TVector3f N = G.Second || !Near[K] ? V.Normal : TVector3f{0, 0, 1};
          P[0] = V.X, P[1] = V.Y, P[2] = V.Z, P[3] = N.X, P[4] = N.Y, P[5] = N.Z;
          Single* F = P + 6;
          if (G.Layout & cgColor) {
            F[0] = V.Color.X, F[1] = V.Color.Y, F[2] = V.Color.Z, F[3] = V.Color.W;
            F += 4;
          }
          if (G.Layout & cgTexture) {
            F[0] = R.Set1[K].S, F[1] = R.Set1[K].T;
            F += 2;
          }
          if (G.Layout & cgTexture2)
            F[0] = R.Set2[K].S, F[1] = R.Set2[K].T;
        }
        if (Last) {
          std::copy_n(Quad, 4 * Stride, G.At);
          std::copy_n(Quad + 3 * Stride, Stride, G.Last);
        }
        G.At += 4 * Stride;
      }
    }
  }
  // Why a failed unmap leaves the sector dirty: the driver lost the buffer's contents, so the next
  // draw builds it again.
  if (Mapped && !glUnmapBufferARB(GL_ARRAY_BUFFER_ARB)) {
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return;
  }
  for (Integer M = MaterialCount - 1; M >= 0; --M) {
    const TGroupBuild& G = FGroupBuilds[size_t(M)];
    if (G.Quads == 0 || G.Flag != 0)
      continue;
    const Integer Stride = GroupStride(G.Layout);
    TXHeightFieldFaceGroup Group;
    Group.MaterialIndex = M;
    Group.Quads = G.Quads;
    Group.Layout = G.Layout;
    std::copy_n(G.Last, Stride, Group.Last);
    if (ASector.Buffer) {
      // Without a mapping the quads are still in the group's own memory and are uploaded here,
      // into the buffer that BindBufferStorage left bound.
      if (!Mapped)
        glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, GLintptrARB(G.Offset), GLsizeiptrARB(G.Size * sizeof(Single)),
                           G.Data.data());
      Group.Offset = G.Offset;
    } else {
      Group.List = TQVRContextHandle::CreateAllocated<TQVRListHandle>(false);
      // A group that got no list is left out, and its triangles are not counted.
      if (Group.List->Name() == 0)
        continue;
      CompileGroup(Group, G, Stride);
    }
    ASector.FaceTriangles += 2 * G.Quads;
    ASector.Groups.push_back(std::move(Group));
  }
  if (ASector.Buffer)
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  // Has to run while FLines still holds this sector.
  if (ATextured)
    BuildTexturedList(ASector);
  ASector.Dirty = false;
  ++SectorsBuilt;
}

// Builds the coarse mesh from FLines, which must have been filled for this same sector just
// before. It takes every second vertex both ways and stores a position, a normal and a point of
// the map-wide texture.
void TXHeightField::BuildTexturedList(TXHeightFieldSector& ASector)
{
  // The longer side scales both axes, which keeps the picture undistorted: on a 128 by 64 map x
  // uses the texture from 0 to 1 and y from 0.25 to 0.75.
  const Single S = Single(std::max(FTerrainData->Width(), FTerrainData->Height()));
  ASector.TexturedList.reset();
  ASector.TexturedVertices = 0;
  ASector.TexturedTriangles = 0;
  // Two-cell quads, one strip a row pair; a partial sector's odd last cell is drawn one cell wide.
  // Strip k runs over FTexturedBuild from Starts[k] to Starts[k + 1], eight floats a vertex.
  FTexturedBuild.clear();
  std::vector<size_t> Starts;
  Starts.reserve(size_t(ASector.Down / 2 + 2));
  const auto Add = [&](const TVertex& V) {
    FTexturedBuild.insert(FTexturedBuild.end(),
                          {V.X, V.Y, V.Z, V.Normal.X, V.Normal.Y, V.Normal.Z, (S / 2 + V.X) / S, (S / 2 + V.Y) / S});
  };
  for (Integer O = 1; O <= ASector.Down; O += 2) {
    // With Down = 5 the rows run 1 to 3, 3 to 5 and 5 to 6; the min keeps the last one inside the
    // sector, and the column loop ends the same way.
    const Integer Top = std::min(O + 2, ASector.Down + 1);
    Starts.push_back(FTexturedBuild.size() / 8);
    Integer Emitted = 0;
    for (Integer I = 1;; I = std::min(I + 2, ASector.Across + 1)) {
      Add(FLines[size_t(Top)][size_t(I)]);
      Add(FLines[size_t(O)][size_t(I)]);
      ++Emitted;
      if (I == ASector.Across + 1)
        break;
    }
    // Why 2 (entries - 1): the triangles the strip draws, 16 for a full row pair.
    ASector.TexturedTriangles += 2 * (Emitted - 1);
  }
  // Closes the last strip, so that strip k can be read as Starts[k] to Starts[k + 1] without a
  // special case.
  Starts.push_back(FTexturedBuild.size() / 8);
  if (FTexturedBuild.empty())
    return;
  // Kept because DrawTexturedBuffer sets these values after its draw, as the strips of a list
  // would leave them.
  std::copy_n(FTexturedBuild.end() - 8, 8, ASector.TexturedLast);
  if (BuildsBuffers()) {
    // Each strip as its triangles, every odd one turned as a strip turns it: (1 0 2), (2 1 3).
    size_t Vertices = 0;
    // A strip of n vertices makes n - 2 triangles: a full row pair of 16 cells has 18 vertices, so
    // 16 triangles and 48 vertices. The test guards the unsigned subtraction for shorter strips.
    for (size_t K = 0; K + 1 < Starts.size(); ++K)
      Vertices += Starts[K + 1] - Starts[K] >= 2 ? 3 * (Starts[K + 1] - Starts[K] - 2) : 0;
    const auto Emit = [&](Single* AOut) {
      for (size_t K = 0; K + 1 < Starts.size(); ++K)
        for (size_t J = Starts[K]; J + 2 < Starts[K + 1]; ++J) {
          // For an odd triangle the first two vertices change places: J = 0 takes 0 1 2 and J = 1
          // takes 2 1 3, so the triangles face the same way.
          const size_t Odd = (J - Starts[K]) & 1;
          for (size_t V : {J + Odd, J + 1 - Odd, J + 2})
            AOut = std::copy_n(FTexturedBuild.data() + 8 * V, 8, AOut);
        }
    };
    const size_t Bytes = Vertices * 8 * sizeof(Single);
    if (BindBufferStorage(ASector.TexturedBuffer, ASector.TexturedBytes, Bytes, nullptr)) {
      bool Written = true;
      // When mapping fails the triangles are made in FTexturedTriangles and uploaded from there; a
      // failed unmap drops through to the display list below.
      if (auto* Out = static_cast<Single*>(glMapBufferARB(GL_ARRAY_BUFFER_ARB, GL_WRITE_ONLY_ARB))) {
        Emit(Out);
        Written = glUnmapBufferARB(GL_ARRAY_BUFFER_ARB) != GL_FALSE;
      } else {
        FTexturedTriangles.resize(Vertices * 8);
        Emit(FTexturedTriangles.data());
        glBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 0, GLsizeiptrARB(Bytes), FTexturedTriangles.data());
      }
      glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
      if (Written) {
        ASector.TexturedVertices = Integer(Vertices);
        return;
      }
    }
  }
  // Reached when buffers are not in use or could not be filled. The buffer goes first, so the
  // sector has either a list or a buffer, not both.
  ASector.TexturedBuffer.reset();
  ASector.TexturedBytes = 0;
  ASector.TexturedList = TQVRContextHandle::CreateAllocated<TQVRListHandle>(false);
  if (ASector.TexturedList->Name() == 0) {
    ASector.TexturedTriangles = 0;
    return;
  }
  glNewList(ASector.TexturedList->Name(), GL_COMPILE);
  for (size_t K = 0; K + 1 < Starts.size(); ++K) {
    glBegin(GL_TRIANGLE_STRIP);
    for (size_t J = Starts[K]; J < Starts[K + 1]; ++J) {
      const Single* V = &FTexturedBuild[8 * J];
      glNormal3f(V[3], V[4], V[5]);
      glTexCoord2f(V[6], V[7]);
      glVertex4f(V[0], V[1], V[2], 1);
    }
    glEnd();
  }
  glEndList();
}

// Compares the wanted arrays with FArraysOn and switches just the bits that differ: going from
// vertex, normal and texture 0 (11) to vertex, normal and colour (7) gives 12, so colour goes on
// and texture 0 off. FArraysOn must match the real GL state, so a run of buffer draws has to end
// with EndBufferDraws.
void TXHeightField::SetClientArrays(Byte AArrays)
{
  const Byte Changed = Byte(FArraysOn ^ AArrays);
  const auto Switch = [&](Byte ABit, GLenum AArray) {
    if (Changed & ABit) {
      if (AArrays & ABit)
        glEnableClientState(AArray);
      else
        glDisableClientState(AArray);
    }
  };
  Switch(caVertex, GL_VERTEX_ARRAY);
  Switch(caNormal, GL_NORMAL_ARRAY);
  Switch(caColor, GL_COLOR_ARRAY);
  Switch(caTexture0, GL_TEXTURE_COORD_ARRAY);
  if (Changed & caTexture1) {
    // Client array switches act on the active client unit, so unit 1 is selected for this and unit
    // 0 put back, as the other calls here expect.
    glClientActiveTextureARB(GL_TEXTURE1);
    Switch(caTexture1, GL_TEXTURE_COORD_ARRAY);
    glClientActiveTextureARB(GL_TEXTURE0);
  }
  FArraysOn = AArrays;
}

// Points the arrays at the group's offset, so its indices start at 0 and the 16-bit limit applies
// per group rather than per sector. Buffers and arrays stay on for the next group.
void TXHeightField::DrawGroupBuffer(const TXHeightFieldSector& ASector, const TXHeightFieldFaceGroup& AGroup)
{
  const Byte L = AGroup.Layout;
  SetClientArrays(Byte(caVertex | caNormal | (L & cgColor ? caColor : 0) | (L & cgTexture ? caTexture0 : 0) |
                       (L & cgTexture2 ? caTexture1 : 0)));
  const GLsizei Stride = GLsizei(GroupStride(L) * sizeof(Single));
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, ASector.Buffer->Name());
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, FQuadIndices->Name());
  size_t F = AGroup.Offset;
  glVertexPointer(3, GL_FLOAT, Stride, BufferAt(F));
  glNormalPointer(GL_FLOAT, Stride, BufferAt(F + 3 * sizeof(Single)));
  F += 6 * sizeof(Single);
  if (L & cgColor) {
    glColorPointer(4, GL_FLOAT, Stride, BufferAt(F));
    F += 4 * sizeof(Single);
  }
  if (L & cgTexture) {
    glTexCoordPointer(2, GL_FLOAT, Stride, BufferAt(F));
    F += 2 * sizeof(Single);
  }
  if (L & cgTexture2) {
    glClientActiveTextureARB(GL_TEXTURE1);
    glTexCoordPointer(2, GL_FLOAT, Stride, BufferAt(F));
    glClientActiveTextureARB(GL_TEXTURE0);
  }
  glDrawElements(GL_TRIANGLES, GLsizei(6 * AGroup.Quads), GL_UNSIGNED_SHORT, nullptr);
  // What the group's list would leave current.
  const Single* V = AGroup.Last;
  glNormal3f(V[3], V[4], V[5]);
  Integer At = 6;
  if (L & cgColor) {
    glColor4f(V[6], V[7], V[8], V[9]);
    At = 10;
  }
  if (L & cgTexture2) {
    glMultiTexCoord2fARB(GL_TEXTURE0, V[At], V[At + 1]);
    glMultiTexCoord2fARB(GL_TEXTURE1, V[At + 2], V[At + 3]);
  } else if (L & cgTexture) {
    glTexCoord2f(V[At], V[At + 1]);
  }
}

// Draws plain triangles of eight floats a vertex without indices. Callers check HasTextured first,
// which guarantees a named buffer with vertices in it.
void TXHeightField::DrawTexturedBuffer(const TXHeightFieldSector& ASector)
{
  SetClientArrays(caVertex | caNormal | caTexture0);
  const GLsizei Stride = 8 * sizeof(Single);
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, ASector.TexturedBuffer->Name());
  glVertexPointer(3, GL_FLOAT, Stride, BufferAt(0));
  glNormalPointer(GL_FLOAT, Stride, BufferAt(3 * sizeof(Single)));
  glTexCoordPointer(2, GL_FLOAT, Stride, BufferAt(6 * sizeof(Single)));
  glDrawArrays(GL_TRIANGLES, 0, ASector.TexturedVertices);
  const Single* V = ASector.TexturedLast;
  glNormal3f(V[3], V[4], V[5]);
  glTexCoord2f(V[6], V[7]);
}

// Ends a run of buffer draws: other objects would otherwise draw with these arrays on, and their
// client pointers would be read as buffer offsets. With no arrays on there is nothing to undo.
void TXHeightField::EndBufferDraws()
{
  if (FArraysOn == 0)
    return;
  SetClientArrays(0);
  glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
  glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

// Builds one sector ahead of its first draw, if it is dirty; an index outside the grid does
// nothing. It creates GL objects, so a context must be current.
void TXHeightField::BuildSectorNow(Integer ARow, Integer ACol)
{
  // Why no design-state case: scene objects here never stand in a form designer.
  if (!FTerrainData)
    return;
  RebuildStructure();
  TXHeightFieldSector* S = SectorAt(ARow, ACol);
  if (S && S->Dirty)
    BuildSector(*S, BuildTexturedLists);
}

void TXHeightField::BuildAllSectors(const std::function<void(Integer)>& AProgress)
{
  if (!FTerrainData)
    return;
  RebuildStructure();
  const Integer Total = FSectorRows * FSectorCols;
  Integer Done = 0;
  for (Integer I = FSectorRows - 1; I >= 0; --I)
    for (Integer J = FSectorCols - 1; J >= 0; --J) {
      BuildSectorNow(I, J);
      ++Done;
      // Reports whole per cent after each sector: 10 of 49 done gives 20.4, rounded to 20.
      if (AProgress)
        AProgress(Integer(Round(Double(Done) * 100 / std::max(1, Total))));
    }
}

// ---- Tile layers

Integer TXHeightField::DefaultTileLayers(Single AX, Single AY, TXHeightFieldLayer* ARecords)
{
  // Fills one record per usable tile of the cell, lowest tile number first, and returns the count,
  // at most four. Without terrain data or a terrain set there are none.
  if (!FTerrainData || !FTerrainSet)
    return 0;
  const Integer W = FTerrainData->Width(), H = FTerrainData->Height();
  // Turns the cell's top-left mesh corner back into indices: on a 128 by 128 map (-64, 64) gives
  // row 0 and column 128 - (64 + 64) = 0.
  const Integer Row = FloatRound(AX) + W / 2, Col = H - (FloatRound(AY) + H / 2);
  // A cell whose cliff proxy has a master gets no ground layers.
  if (HeightFieldHasMaster(FTerrainData->GetCliffProxy(Row, Col)))
    return 0;
  const TXTileRecord Record = FTerrainData->GetCellTiles(Row, Col);
  Integer T[4] = {Record.Tiles[0], Record.Tiles[1], Record.Tiles[2], Record.Tiles[3]};
  // Corner 2 * B + A stands for quarter (2 * Row + B, 2 * Col + A), the order of Record.Tiles and
  // of the masks in HeightFieldCornerTiles.
  for (Integer B = 0; B <= 1 && FTerrainData->HasCliffProxies(); ++B)
    for (Integer A = 0; A <= 1; ++A)
      FTerrainData->GetCliffSetAtPoint(2 * Row + B, 2 * Col + A, T[2 * B + A]);
  const TXCornerTiles Tiles = HeightFieldCornerTiles(*FTerrainSet, T);
  Integer Count = 0;
  for (Integer I = 0; I < Tiles.Count; ++I) {
    const TXCornerTile& C = Tiles.Items[I];
    // Tiles of another scheme are passed over; Count moves apart from I, so the records stay
    // without gaps.
    if (C.Block->TileScheme != tsSingle && C.Block->TileScheme != tsDouble)
      continue;
    // Reset first, because the single-tile frame does not write Set2 and the record may hold an
    // earlier cell's values.
    ARecords[Count] = TXHeightFieldLayer();
    if (C.Block->TileScheme == tsSingle)
      MemoSingleTileFrame(ARecords, Count, C, Record.Variant);
    else
      HeightFieldLargeTileLayer(ARecords, Count, C, Record.Variant, Row, FloatRound(AY) + H / 2);
    ++Count;
  }
  return Count;
}

TXTileBlock* TXHeightField::GetDominantTile(Single AX, Single AZ)
{
  // Finds the tile on most corners of the cell under a ground point and remembers it per cell.
  // Points off the map and cells with a water proxy give nullptr.
  if (!FTerrainData || !FTerrainSet)
    return nullptr;
  const Integer W = FTerrainData->Width(), H = FTerrainData->Height();
  const Integer FX = FloatFloor(AX), FZ = FloatFloor(AZ);
  if (std::abs(FX) >= W / 2 || std::abs(FZ) >= H / 2)
    return nullptr;
  const Integer R = FX + W / 2, C = FZ + H / 2;
  if (FTerrainData->GetWaterProxy(R, C))
    return nullptr;
  // The cache has no entries until the structure is laid out, so this must come before it is
  // indexed.
  RebuildStructure();
  ShortInt& Entry = FDominantTiles[size_t(R) * size_t(H) + size_t(C)];
  if (Entry == -2) {
    const TXTileRecord Record = FTerrainData->GetCellTiles(R, C);
    Integer Best = -1, BestCount = 0;
    for (Integer Tile = 0; Tile < 256; ++Tile) {
      const Integer Count = Integer(std::count(Record.Tiles, Record.Tiles + 4, Byte(Tile)));
      // The strict comparison lets the lowest number win a tie: corners 3, 3, 7, 7 give 3.
      if (Count > BestCount) {
        Best = Tile;
        BestCount = Count;
      }
    }
    Entry = ShortInt(Best);
  }
  return Entry >= 0 ? FTerrainSet->GetTileBlock(Entry) : nullptr;
}

TXTileBlock* TXHeightField::GetTileAt(Single AX, Single AZ) const
{
  // Gives the tile of the very corner quarter under the point, without the cache. At x 3.7 and z
  // 2.2 the quarter is 2 * 1 + 0 = 2.
  if (!FTerrainData || !FTerrainSet)
    return nullptr;
  const Integer W = FTerrainData->Width(), H = FTerrainData->Height();
  const Integer FX = FloatFloor(AX), FZ = FloatFloor(AZ);
  if (std::abs(FX) >= W / 2 || std::abs(FZ) >= H / 2)
    return nullptr;
  const Integer R = FX + W / 2, C = FZ + H / 2;
  if (FTerrainData->GetWaterProxy(R, C))
    return nullptr;
  const Integer Q = 2 * (AX - Single(FX) > 0.5f ? 1 : 0) + (AZ - Single(FZ) > 0.5f ? 1 : 0);
  return FTerrainSet->GetTileBlock(FTerrainData->GetCellTiles(R, C).Tiles[Q]);
}

// ---- Drawing

void TXHeightField::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // With a library and a layer callback the field draws itself and leaves out the children;
  // otherwise the base class draws both as asked.
  TrianglesDrawn = 0;
  const bool Lit = ARci.GLStates && ARci.GLStates->StateEnabled(glsLighting);
  const bool TurnOff = LightingOff && Lit;
  // Lighting is switched in the state cache and in GL alike so that the two agree, and it comes
  // back only if it was on before.
  if (TurnOff) {
    ARci.GLStates->DisableState(glsLighting);
    glDisable(GL_LIGHTING);
  }
  if (FMaterialLibrary && HasLayerCallback()) {
    if (ADrawSelf)
      DrawGeometry(ARci);
  } else {
    TQVRBaseSceneObject::RenderContent(ARci, ADrawSelf, ADrawChildren);
  }
  if (TurnOff) {
    ARci.GLStates->EnableState(glsLighting);
    glEnable(GL_LIGHTING);
  }
}

void TXHeightField::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (!FTerrainData || FTerrainData->Width() == 0 || FTerrainData->Height() == 0 || !FMaterialLibrary)
    return;
  // In a pass without colour output the field takes part only when it shadows itself. The mesh is
  // then shifted along its height axis by SelfShadowOffset, which keeps the ground from shadowing
  // its own surface through rounding.
  if (ARci.NoColorOutput) {
    if (FSelfShadowing) {
      glPushMatrix();
      glTranslatef(0, 0, SelfShadowOffset);
      DrawTextured(ARci);
      glPopMatrix();
    }
    return;
  }
  // The water reflection takes the cheap picture once the horizon has drawn the terrain texture;
  // before that the reflection shows the tiles themselves.
  if (ARci.GLStates && ARci.GLStates->WaterReflection && !TextureChanged &&
      FTerrainTexture->GetTexture()->IsHandleAllocated())
    DrawTextured(ARci);
  else
    DrawMultiMaterial(ARci);
}

namespace {

// The state set around the height field's draws: with VertexOptions bit 1 filled polygons and no
// face culling, with a colour material mode glColorMaterial on both faces; put back afterwards (a
// polygon mode the cache does not know is left as it is).
class THeightFieldDrawState
{
public:
  // Records the states it is about to change before changing them. When not active it returns with
  // its flags false, and the destructor then does nothing.
  THeightFieldDrawState(TQVRRenderContextInfo& ARci, Byte AVertexOptions, Byte AColorMaterialMode, bool AActive)
      : FStates(AActive ? ARci.GLStates : nullptr)
  {
    if (!AActive)
      return;
    FFill = (AVertexOptions & 2) != 0;
    if (FFill) {
      FCulling = FStates ? FStates->StateEnabled(glsCullFace) : glIsEnabled(GL_CULL_FACE) == GL_TRUE;
      if (FStates) {
        FModes[0] = FStates->PolygonMode(GL_FRONT);
        FModes[1] = FStates->PolygonMode(GL_BACK);
        FStates->DisableState(glsCullFace);
        FStates->SetPolygonMode(GL_FRONT, GL_FILL);
        FStates->SetPolygonMode(GL_BACK, GL_FILL);
      } else {
        glDisable(GL_CULL_FACE);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      }
    }
    static const GLenum Params[5] = {0, GL_EMISSION, GL_AMBIENT, GL_DIFFUSE, GL_AMBIENT_AND_DIFFUSE};
    // Modes 1 to 4 index the table above; 0 and anything past 4 leave colour material alone, which
    // also keeps the index in range.
    FColor = AColorMaterialMode >= 1 && AColorMaterialMode <= 4;
    if (FColor) {
      FColorWas = FStates ? FStates->StateEnabled(glsColorMaterial) : glIsEnabled(GL_COLOR_MATERIAL) == GL_TRUE;
      if (FStates)
        FStates->EnableState(glsColorMaterial);
      else
        glEnable(GL_COLOR_MATERIAL);
      glColorMaterial(GL_FRONT_AND_BACK, Params[AColorMaterialMode]);
      if (FStates)
        FStates->RestoreDefaultMaterial();
    }
  }
  ~THeightFieldDrawState()
  {
    if (FFill) {
      if (FCulling) {
        if (FStates)
          FStates->EnableState(glsCullFace);
        else
          glEnable(GL_CULL_FACE);
      }
      if (FStates) {
        if (FModes[0] != 0)
          FStates->SetPolygonMode(GL_FRONT, Cardinal(FModes[0]));
        if (FModes[1] != 0)
          FStates->SetPolygonMode(GL_BACK, Cardinal(FModes[1]));
      }
    }
    // Switched off only if this object switched it on.
    if (FColor && !FColorWas) {
      if (FStates)
        FStates->DisableState(glsColorMaterial);
      else
        glDisable(GL_COLOR_MATERIAL);
    }
  }
  // Not copyable, since a second object would put the states back a second time.
  THeightFieldDrawState(const THeightFieldDrawState&) = delete;
  THeightFieldDrawState& operator=(const THeightFieldDrawState&) = delete;

private:
  TQVRStateCache* FStates;
  bool FFill = false, FCulling = false, FColor = false, FColorWas = false;
  Integer FModes[2]{};
};

}  // namespace

// Takes the quad's bounding box on the ground, so a slanted view quad also brings in sectors at
// its corners that it does not touch. The ranges include both ends and are clamped to the grid.
void TXHeightField::SectorRange(const TVector3f AQuad[4], Integer& AI0, Integer& AI1, Integer& AJ0, Integer& AJ1) const
{
  Single MinX = AQuad[0].X, MaxX = AQuad[0].X, MinZ = AQuad[0].Z, MaxZ = AQuad[0].Z;
  for (Integer K = 1; K < 4; ++K) {
    MinX = std::min(MinX, AQuad[K].X);
    MaxX = std::max(MaxX, AQuad[K].X);
    MinZ = std::min(MinZ, AQuad[K].Z);
    MaxZ = std::max(MaxZ, AQuad[K].Z);
  }
  AI0 = SectorIndexX(MinX);
  AI1 = SectorIndexX(MaxX);
  AJ0 = SectorIndexY(MinZ);
  AJ1 = SectorIndexY(MaxZ);
}

// Draws the sectors under NearQuad material by material, so a material is applied once for all
// sectors instead of once per sector. Dirty sectors are built on the way.
void TXHeightField::DrawMultiMaterial(TQVRRenderContextInfo& ARci)
{
  // The horizon's top-down picture draws through here too, also before a map or a terrain set is there.
  if (!FTerrainData || FTerrainData->Width() == 0 || FTerrainData->Height() == 0 || !FMaterialLibrary)
    return;
  RebuildStructure();
  ListCalls = MaterialApplies = 0;
  CoverBoxMin = CoverBoxMax = NearQuad[0];
  for (const TVector3f& P : NearQuad) {
    CoverBoxMin = {std::min(CoverBoxMin.X, P.X), std::min(CoverBoxMin.Y, P.Y), std::min(CoverBoxMin.Z, P.Z)};
    CoverBoxMax = {std::max(CoverBoxMax.X, P.X), std::max(CoverBoxMax.Y, P.Y), std::max(CoverBoxMax.Z, P.Z)};
  }
  const Integer MaterialCount = FMaterialLibrary->Materials()->Count();
  std::vector<std::vector<std::pair<const TXHeightFieldSector*, const TXHeightFieldFaceGroup*>>> ByMaterial(static_cast<size_t>(MaterialCount));
  FDrawList.clear();
  ForSectorsUnder(NearQuad, [&](Integer, Integer, TXHeightFieldSector& S) {
    // A sector that is clean but whose GL objects are gone has to be built again.
    if (!S.Dirty && !GroupsReady(S))
      S.Dirty = true;
    if (S.Dirty)
      BuildSector(S, BuildTexturedLists);
    // The pointers into S.Groups are taken after the build and stay valid, as each sector is
    // visited once and is not rebuilt later in this draw.
    for (auto G = S.Groups.rbegin(); G != S.Groups.rend(); ++G)
      if (G->MaterialIndex >= 0 && G->MaterialIndex < MaterialCount)
        ByMaterial[size_t(G->MaterialIndex)].emplace_back(&S, &*G);
    FDrawList.push_back(&S);
    TrianglesDrawn += S.FaceTriangles;
  });
  const THeightFieldDrawState State(ARci, VertexOptions, ColorMaterialMode, true);
  if (DrawMode != 2) {
    // The layers of a cell share the same vertices and so the same depth: with GL_LESS the
    // materials after the first would be rejected. Materials go in ascending index, so a higher
    // one lies on top.
    glDepthFunc(GL_LEQUAL);
    for (Integer M = 0; M < MaterialCount; ++M) {
      if (ByMaterial[size_t(M)].empty())
        continue;
      TQVRLibMaterial* Item = FMaterialLibrary->Materials()->GetItem(M);
      const bool Matrix = FSeasonSet && !FSeasonSet->IdentityTexture();
      if (Matrix)
        Item->ApplyWithMatrix(ARci, FSeasonSet->TextureMatrix());
      else
        Item->Apply(ARci);
      ++MaterialApplies;
      if (Item->Texture2Name().empty()) {
        // These calls act on the texture bound at this moment, so they must follow the Apply
        // above.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      }
      if (DrawMode == 1)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
      for (auto G = ByMaterial[size_t(M)].rbegin(); G != ByMaterial[size_t(M)].rend(); ++G) {
        if (G->second->List) {
          glCallList(G->second->List->Name());
          ++RenderStatistics.DisplayListCalls;
        } else {
          DrawGroupBuffer(*G->first, *G->second);
        }
        ++ListCalls;
      }
      // Must come before the material is reverted and before other code draws, so that no client
      // array stays on.
      EndBufferDraws();
      if (DrawMode == 1)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
      // The same condition as at the apply, so the material is reverted in the way it was applied.
      if (Matrix)
        Item->RevertWithMatrix(ARci);
      else
        Item->Revert(ARci);
    }
    glDepthFunc(GL_LESS);
    RenderStatistics.Triangles += TrianglesDrawn;
  }
  // Bit 0 hides the whole overlay. The other bits add lines every cell (0x10), every two (8),
  // every four (4) and at sector steps (2), and the normals (0x20); 0x12 shows single cells and
  // sectors.
  if (GridFlags != 0 && (GridFlags & 1) == 0) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glLineWidth(1);
    if (GridFlags & 0x10)
      DrawGrid(1, {1, 1, 1, 1});
    if (GridFlags & 8)
      DrawGrid(2, {107.0f / 255, 35.0f / 255, 142.0f / 255, 1});
    if (GridFlags & 4)
      DrawGrid(4, {1, 1, 0, 1});
    if (GridFlags & 2)
      DrawGrid(SectorSize, {1, 0, 0, 1});
    if (GridFlags & 0x20)
      DrawNormals();
    glPopAttrib();
  }
}

void TXHeightField::DrawGrid(Integer AStep, const TVector4f& AColor)
{
  glColor4f(AColor.X, AColor.Y, AColor.Z, AColor.W);
  TVector4f Color;
  for (auto S = FDrawList.rbegin(); S != FDrawList.rend(); ++S) {
    const TXHeightFieldSector& Sec = **S;
    for (Single X = Sec.X0; X <= Sec.X1; X += Single(AStep)) {
      glBegin(GL_LINE_STRIP);
      for (Single Y = Sec.Y0; Y <= Sec.Y1; Y += 1)
        glVertex3f(X, Y, HeightOf(X, Y, Color) + 0.05f);
      glEnd();
    }
    for (Single Y = Sec.Y0; Y <= Sec.Y1; Y += Single(AStep)) {
      glBegin(GL_LINE_STRIP);
      for (Single X = Sec.X0; X <= Sec.X1; X += 1)
        glVertex3f(X, Y, HeightOf(X, Y, Color) + 0.05f);
      glEnd();
    }
  }
}

// Refills FLines for each sector drawn, which is possible here because the builds of this draw are
// over. The lines are 1.5 long and cover the sector's own vertices, not the border.
void TXHeightField::DrawNormals()
{
  glColor4f(0, 0, 0, 1);
  glBegin(GL_LINES);
  for (const TXHeightFieldSector* S : FDrawList) {
    FillLines(*S);
    for (Integer O = 1; O <= S->Down + 1; ++O)
      for (Integer I = 1; I <= S->Across + 1; ++I) {
        const TVertex& V = FLines[size_t(O)][size_t(I)];
        glVertex3f(V.X, V.Y, V.Z);
        glVertex3f(V.X + 1.5f * V.Normal.X, V.Y + 1.5f * V.Normal.Y, V.Z + 1.5f * V.Normal.Z);
      }
  }
  glEnd();
}

// Visits rows and columns in ascending order. When there are no sectors the range is the single
// index (0, 0), and the null check passes over it.
void TXHeightField::ForSectorsUnder(const TVector3f AQuad[4], const std::function<void(Integer, Integer, TXHeightFieldSector&)>& AVisit)
{
  Integer I0, I1, J0, J1;
  SectorRange(AQuad, I0, I1, J0, J1);
  for (Integer I = I0; I <= I1; ++I)
    for (Integer J = J0; J <= J1; ++J)
      if (TXHeightFieldSector* S = SectorAt(I, J))
        AVisit(I, J, *S);
}

// A dirty sector is built whole, coarse mesh included. A clean one that lacks the coarse mesh gets
// just that, and FLines has to be filled again first because it may hold another sector by now.
void TXHeightField::CollectTexturedSector(TXHeightFieldSector& ASector)
{
  if (ASector.Dirty)
    BuildSector(ASector, true);
  else if (!ASector.HasTextured()) {
    FillLines(ASector);
    BuildTexturedList(ASector);
  }
  FDrawList.push_back(&ASector);
  TrianglesDrawn += ASector.TexturedTriangles;
}

// Checks HasTextured again, since a build can fail to get its GL objects. The horizon passes false
// and so stays out of the triangle statistics.
void TXHeightField::CallTexturedLists(bool ACountTriangles)
{
  for (const TXHeightFieldSector* S : FDrawList)
    if (S->HasTextured()) {
      if (S->TexturedList) {
        glCallList(S->TexturedList->Name());
        ++RenderStatistics.DisplayListCalls;
      } else {
        DrawTexturedBuffer(*S);
      }
      ++ListCalls;
      if (ACountTriangles)
        RenderStatistics.Triangles += S->TexturedTriangles;
    }
  EndBufferDraws();
}

void TXHeightField::DrawTextured(TQVRRenderContextInfo& ARci)
{
  RebuildStructure();
  ListCalls = MaterialApplies = 0;
  FDrawList.clear();
  // The sectors are built even when DrawMode 2 then draws nothing.
  ForSectorsUnder(NearQuad, [this](Integer, Integer, TXHeightFieldSector& S) { CollectTexturedSector(S); });
  if (DrawMode == 2 || FDrawList.empty())
    return;
  // Without colour output the geometry alone matters, so neither the material nor the draw state
  // is touched.
  const bool Textured = !ARci.NoColorOutput;
  const THeightFieldDrawState State(ARci, VertexOptions, ColorMaterialMode, Textured);
  if (Textured) {
    FTerrainTexture->Apply(ARci);
    ++MaterialApplies;
  }
  CallTexturedLists(true);
  if (Textured)
    FTerrainTexture->Revert(ARci);
}

// Sectors well inside the main view are left to it: those whose centre lies more than half a
// sector's diagonal before the main far plane.
void TXHeightField::DrawHorizon(TQVRRenderContextInfo& ARci)
{
  RebuildStructure();
  Integer N0, N1, M0, M1;
  SectorRange(NearQuad, N0, N1, M0, M1);
  const TVector4f& Far = ARci.RCI.Frustum.Far;
  // Half the diagonal of a sector: for a side of 16 it is sqrt(256 / 2), about 11.3. A centre
  // farther than this before the plane means that no corner reaches past it.
  const Single Limit = std::sqrt(Single(SectorSize * SectorSize) / 2);
  FDrawList.clear();
  ForSectorsUnder(HorizonQuad, [&](Integer I, Integer J, TXHeightFieldSector& S) {
    // The distance, not the plane's value: the frustum's planes are scaled to four-component length 1.
    if (I >= N0 && I <= N1 && J >= M0 && J <= M1 && PointPlaneDistance(Far, {SectorCentreX(I), 0, SectorCentreY(J)}) > Limit)
      return;
    CollectTexturedSector(S);
  });
  if (DrawMode == 2 || FDrawList.empty())
    return;
  const THeightFieldDrawState State(ARci, VertexOptions, ColorMaterialMode, true);
  FTerrainTexture->Apply(ARci);
  CallTexturedLists(false);
  FTerrainTexture->Revert(ARci);
}

// ---- The terrain texture

bool TXHeightField::UseFBO() const { return UseFBOTexture && GL_EXT_framebuffer_object; }

// Falls back on material 1 when there is no current tile block; an index outside the library gives
// nullptr.
TQVRLibMaterial* TXHeightField::CurrentTileMaterial() const
{
  Integer Id = 1;
  if (FTerrainSet)
    if (TXTileBlock* Block = FTerrainSet->GetCurrentTileBlock())
      Id = Block->MaterialIndex;
  return FMaterialLibrary && Id >= 0 && Id < FMaterialLibrary->Materials()->Count()
             ? FMaterialLibrary->Materials()->GetItem(Id)
             : nullptr;
}

// Makes the terrain texture look like the current tile's material, then sets what the map-wide
// picture needs. Those settings come last because they override copied ones: a copied diffuse
// colour, for one, would tint the picture, so it is set to white.
void TXHeightField::SetupTerrainTexture()
{
  TQVRLibMaterial* Item = CurrentTileMaterial();
  TQVRMaterial& M = *FTerrainTexture;
  TQVRTexture* T = M.GetTexture();
  if (Item) {
    TQVRMaterial* From = Item->Material();
    T->SetFilteringQuality(From->GetTexture()->FilteringQuality());
    M.SetFrontProperties(From->FrontProperties());
    M.SetBackProperties(From->GetBackProperties());
    T->SetImageAlpha(From->GetTexture()->ImageAlpha());
    T->SetDisabled(From->GetTexture()->Disabled());
    T->SetTextureMode(From->GetTexture()->TextureMode());
  } else {
    T->SetDisabled(false);
    T->SetTextureMode(tmModulate);
  }
  T->SetTextureFormat(tfRGB);
  T->SetMinFilter(miLinearMipmapLinear);
  T->SetMagFilter(maLinear);
  const TVector4f White{1, 1, 1, 1};
  M.FrontProperties()->Diffuse()->SetColor(White);
  M.GetBackProperties()->Diffuse()->SetColor(White);
  if (UseFBOTexture) {
    InstallTextureHook();
    // Compressed formats cannot be drawn into through a frame buffer, so this path uses an
    // uncompressed one.
    T->SetCompression(tcNone);
  } else {
    RemoveTextureHook();
    T->SetCompression(tcHighSpeed);
  }
}

// The hook holds this field's address; the destructor empties it before the field goes.
void TXHeightField::InstallTextureHook()
{
  FTerrainTexture->GetTexture()->OnUploadImage = [this](TQVRTexture* ATexture, Cardinal ATarget) {
    UploadTerrainTexture(ATexture, ATarget);
  };
}

void TXHeightField::RemoveTextureHook()
{
  FTerrainTexture->GetTexture()->OnUploadImage = nullptr;
}

void TXHeightField::UploadTerrainTexture(TQVRTexture* ATexture, Cardinal ATarget)
{
  if (!GL_EXT_framebuffer_object) {
    // Why: without frame buffers the texture is an ordinary one for the rest of the run.
    UseFBOTexture = false;
    RemoveTextureHook();
    ATexture->SetCompression(tcHighSpeed);
    ATexture->UploadImage(ATarget);
    return;
  }
  // The image supplies just the size: with a null pointer GL reserves the storage and leaves the
  // contents undefined until something is drawn into it.
  const Integer W = ATexture->Image()->GetWidth(), H = ATexture->Image()->GetHeight();
  glTexImage2D(ATarget, 0, GLint(ATexture->GetInternalFormat()), W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  // A mipmap filter needs the whole chain of levels for the texture to be complete; this creates
  // them, though there is no picture yet.
  if (ATexture->IsMipmapFilter())
    glGenerateMipmapEXT(ATarget);
  // An earlier frame buffer is given up first, so the new attachment does not build on one made
  // for a previous upload.
  if (FTerrainFBO->Name() != 0)
    FTerrainFBO->ReleaseName();
  FTerrainFBO->AttachTextureTarget(ATarget, ATexture->Handle()->Name(), W, H, nullptr, false);
}
