/*
 * Holds one map's world grid, water, decals, triggers, camera tracks, sounds and states, and keeps
 * the project's terrain, render tree and players in step with them. Size changes run through
 * ResetSize and SizeDependents, and season changes through SetSeasonSet. Two stream formats share
 * the head, cells, season, decal and water type blocks: the full map, and a terrain-only block
 * that is taken only when its size matches. Blocks carry no directory, so each reader must take
 * them in the order its writer laid them down. The project must have its render tree and terrain
 * before a map is made.
 */
#include "game/project/map.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "game/environment/ambient_threads.h"
#include "game/environment/color_tables.h"
#include "game/environment/environment.h"
#include "game/environment/sound_volumes.h"
#include "game/gui/gui_root.h"
#include "game/gui/mini_map.h"
#include "game/objects/game_object.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/triggers.h"
#include "game/objects/track_node_set.h"
#include "game/objects/world.h"
#include "game/project/scene/camera_list.h"
#include "game/project/camera_track.h"
#include "game/project/map_pattern_services.h"
#include "game/project/map_stream.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/stream_helpers.h"
#include "game/players/ai_regions.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/water_fields.h"
#include "game/project/world_refresh.h"
#include "game/render/render.h"
#include "game/render/render_objects.h"
#include "game/render/water_types.h"
#include "game/terrain/cliff_block_set.h"
#include "game/terrain/cover_manager.h"
#include "game/terrain/decals.h"
#include "game/terrain/height_field.h"
#include "game/terrain/pattern.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/terrain.h"
#include "platform/clock.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

// One length byte, 255 bytes of name and one season byte make 257; ReadSeasonSetRow takes the row
// apart at these places.
constexpr Integer cMapSeasonRowSize = 257;


// Runs a sub-block reader that knows no bound of its own and checks it stayed inside the block.
template <class F> void MapReadOwned(TXMapReader& AReader, std::string_view AWhat, F ARead)
{
  // The position is compared after the read: with an end at 500, a block that stops at 500 passes
  // and one that stops at 501 fails.
  ARead();
  if (AReader.Stream()->Position() > AReader.End())
    AReader.Fail(Format("%s block runs past its section", String(AWhat)));
}

} // namespace

// The render tree and terrain are used here without a test. The decal space is made from the
// render tree's partition, and the pattern world keeps to the 4 x 4 world made here, which is
// later resized in place rather than replaced.
TXMap::TXMap(TXProject* AProject)
  : FProject(AProject), FWorld(std::make_unique<TXWorld>(4, 4)), FWaterManager(std::make_unique<TXWaterManager>()),
    FCoverManager(std::make_unique<TXCoverManager>()), FDecalSpace(std::make_unique<TXMapPatternSpace>(AProject->RenderTree()->SpacePartition())),
    FPatternWorld(std::make_unique<TXMapPatternWorld>(FWorld.get())),
    FDecalManager(std::make_unique<TXDecalManager>()), FPHDRCollection(std::make_unique<TXPHDRCollection>()),
    FWaterFields(std::make_unique<TXWaterFields>()), FTriggerManager(std::make_unique<TXTriggerManager>(nullptr)),
    FCameraTrackList(std::make_unique<TXCameraTrackList>(nullptr)),
    FAmbientSound(std::make_unique<TXAmbientThreadCollection>()), FStateMachine(std::make_unique<TXStateMachine>()),
    FProperties(std::make_unique<TQVRParserStruct>())
{
  NewUID();
  FWaterManager->SetRenderTree(FProject->RenderTree());
  FWaterManager->SetMap(this);
  FProject->Terrain()->SetWaterManager(FWaterManager.get());
  FDecalManager->SetSpacePartition(FDecalSpace.get());
  // Asked at each use, so the decals see the set that FSeasonSet names at that moment and
  // SetSeasonSet need not hand it to them.
  FDecalManager->SetSeasonSetQuery([this] { return FSeasonSet; });
  FWaterFields->SetWaterManager(FWaterManager.get());
  FWaterFields->SetSpacePartition(FProject->RenderTree()->SpacePartition());
  // Reads the manager back from the terrain, so it has to come after the terrain was given one
  // above.
  FWaterFields->SetWater(FProject->Terrain()->WaterManager());
  // Triggers and camera tracks start switched off, the same state Clear returns them to.
  FTriggerManager->SetEnabled(false);
  FCameraTrackList->SetEnable(false);
  FTriggerManager->SetRunModeQuery([this] { return FProject->Mode() == pmRun; });
  FProject->RenderTree()->SpacePartition()->ResetDefaults();
  FProject->RenderTree()->SpacePartition()->SetGrid(1, 1, FSectorSize, FSectorSize);
  // The callback holds this map's address, which is why the destructor must take it away again.
  FProject->RenderTree()->SpacePartition()->OnAfterRender = [this](TXSpacePartition*, TQVRRenderContextInfo& ARci) {
    FWaterManager->ApplyShader(ARci);
  };
}

// Undoes the two links that would otherwise point at a dead map: the render callback and the
// terrain's water manager. The terrain is reset only while it still uses this map's manager, so
// one installed by another map stays.
TXMap::~TXMap()
{
  if (TXSpacePartition* Partition = FProject->RenderTree() ? FProject->RenderTree()->SpacePartition() : nullptr)
    Partition->OnAfterRender = nullptr;
  // The terrain outlives the map: it goes back to its own water.
  if (FProject->Terrain() && FProject->Terrain()->WaterManager() == FWaterManager.get())
    FProject->Terrain()->SetWaterManager(nullptr);
}

TXSoundVolumes* TXMap::SoundVolumes() const
{
  return FProject->RenderTree()->SoundVolumes();
}

// Refreshes what stands in the one sector that holds the point; neighbouring sectors are not
// visited, so a wider change needs a call for each sector it touches. A point without a sector
// does nothing.
void TXMap::TerrainChangedAt(Single AX, Single AZ)
{
  TXSpacePartition* Partition = FProject->RenderTree()->SpacePartition();
  TXSpaceSector* Sector = Partition ? Partition->GetSectorAt(AX, AZ) : nullptr;
  if (!Sector)
    return;
  // A copy: standing an object on the new ground may file it in other sectors.
  const std::vector<TXSpaceChild*> Children = Sector->Children;
  for (TXSpaceChild* Child : Children) {
    TQVRBaseSceneObject* Object = Child->Object();
    if (auto* G = dynamic_cast<TXGameObject*>(Object)) {
      const TXOffsetProperty* O = G->Properties() ? G->Properties()->OffsetProperty() : nullptr;
      // Only top-level objects whose enabled offset property asks for automatic offset follow the
      // ground; others keep the height they were given.
      if (G->TopLevel() && TXProperties::IsPropertyEnabled(O) && O->AutoOffset) {
        // The flag is lowered before the call so that the earlier cast no longer counts as done.
        G->TerrainRayCastDone = false;
        G->DoRayCastTerrain(false);
      }
    } else if (auto* W = dynamic_cast<TXWaterProxy*>(Object))
      W->FlagRebuild();
    else if (auto* D = dynamic_cast<TXDecal*>(Object))
      D->MarkStructureChanged();
  }
}

void TXMap::SetSeasonSet(TXSeasonSet* ASet)
{
  // Why nullptr, and any set once the shown one has left its library, are taken: the resource hands
  // them when it empties or replaces the season set library, and the set shown until then names
  // terrain sets that go with it.
  if (ASet && !ASet->GetCurrentTerrainSet() && !(FSeasonSet && !FSeasonSet->OwnerLibrary))
    return;
  TXTerrain* Terrain = FProject->Terrain();
  // FSeasonSet still names the old set here, so it is the old set's cliff blocks that are
  // refreshed. That happens when another set comes in, and also when the same set now names a
  // terrain set the terrain does not show yet.
  if (FSeasonSet && Terrain && FSeasonSet->TerrainSetLibrary() &&
      (ASet != FSeasonSet || Terrain->TerrainSet() != FSeasonSet->GetCurrentTerrainSet()))
    if (TXCliffBlockSetLibrary* Cliffs = FSeasonSet->TerrainSetLibrary()->CliffBlockSetLibrary())
      Cliffs->RefreshBlockSets();
  FSeasonSet = ASet;
  if (ASet)
    Terrain->SetSeasonSet(ASet->OwnerLibrary, ASet);
  // Game objects read the season through their player; those standing take its look at once.
  if (TXPlayers* Players = FProject->Players()) {
    // The collection and each player hold their own pointer, so both are written, also with
    // nullptr; a player left out would keep pointing at the old set.
    Players->SeasonSet = ASet;
    for (Integer I = 0; I < Players->GetPlayerCount(); ++I)
      Players->GetPlayer(I)->SeasonSet = ASet;
  }
  TXRenderTree* Tree = FProject->RenderTree();
  if (Tree) {
    // Runs after the players were updated, because the objects get their season from them.
    for (TQVRBaseSceneObject* Child : Tree->SpacePartition()->Children())
      if (auto* Object = dynamic_cast<TXGameObject*>(Child))
        Object->ApplySeasonMaterial();
    Tree->MiniMap()->SetChanged(false);
  }
  // Must follow the change of FSeasonSet, since the decals fetch the set through the query given
  // in the constructor.
  FDecalManager->RefreshSeasonMaterials();
}

// Brings everything that depends on the map's size into line with the fields. The world grid has
// the root of the resolution as cells per tile side: 64 x 48 tiles at resolution 4 give 96 by 128
// cells. Mind the argument order: the world and the pattern mask take the height first, the
// partition and the mini map the width.
void TXMap::SizeDependents()
{
  const Double Root = std::sqrt(Double(FWorldResolution));
  FWorld->SetSize(Integer(std::lround(Root * FHeight)), Integer(std::lround(Root * FWidth)));
  TXRenderTree* Tree = FProject->RenderTree();
  Tree->SpacePartition()->SetGrid(Single(FWidth), Single(FHeight), FSectorSize, FSectorSize);
  Tree->PatternMask()->SetSize(FHeight, FWidth);
  Tree->MiniMap()->SetMapSize(FWidth, FHeight);
  Tree->MiniMap()->SetChanged(false);
  Tree->CameraList()->MapW = FWidth;
  Tree->CameraList()->MapH = FHeight;
}

void TXMap::SetSize(Integer AWidth, Integer AHeight, Byte AWorldResolution)
{
  FProject->Terrain()->SetSize(AWidth, AHeight);   // raises before anything changes
  ResetSize(AWidth, AHeight, AWorldResolution);
}

// Sizes all but the terrain, which SetSize handles before the call and a map load fills from its
// own block afterwards. Both bounds are allowed, so 0 and 1024 pass.
void TXMap::ResetSize(Integer AWidth, Integer AHeight, Byte AWorldResolution)
{
  // Why bounded: a size from a map file would otherwise size every grid without limit.
  if (AWidth < 0 || AWidth > 1024 || AHeight < 0 || AHeight > 1024)
    throw EReadError(Format("Map size %d x %d outside 0..1024", AWidth, AHeight));
  FWidth = AWidth;
  FHeight = AHeight;
  FWorldResolution = AWorldResolution;
  // Each resize returns to a sector size of 2, so a different one has to be set after the resize,
  // not before.
  FSectorSize = 2.0f;
  SizeDependents();
}

void TXMap::SetAmbientSound(const TXAmbientThreadCollection* AValue)
{
  FAmbientSound->Assign(AValue);
}

void TXMap::SetStateMachine(const TXStateMachine* AValue)
{
  FStateMachine->Assign(AValue);
}

void TXMap::SetSectorSize(Single AValue)
{
  // An unchanged value returns early and spares the partition a new grid.
  if (AValue == FSectorSize)
    return;
  FSectorSize = AValue;
  FProject->RenderTree()->SpacePartition()->SetGrid(Single(FWidth), Single(FHeight), FSectorSize, FSectorSize);
}

// Only the world grid follows the resolution; the other size dependents count in tiles. On a 10 x
// 10 map, going from 4 to 16 turns 20 x 20 cells into 40 x 40.
void TXMap::SetWorldResolution(Byte AValue)
{
  FWorldResolution = AValue;
  const Double Root = std::sqrt(Double(FWorldResolution));
  FWorld->SetSize(Integer(std::lround(Root * FHeight)), Integer(std::lround(Root * FWidth)));
}

// Stores the text with its length in byte 0: a counter of 12345 gives UID12345, so byte 0 is 8 and
// the text starts at byte 1. The cut at 31 matches the limit in UIDText, and the fill leaves zeros
// behind a shorter text.
void TXMap::NewUID()
{
  const String Text = Format("UID%d", ReadTimeStampCounter()).substr(0, 31);
  FUID.fill(0);
  FUID[0] = Byte(Text.size());
  std::memcpy(FUID.data() + 1, Text.data(), Text.size());
}

String TXMap::UIDText() const
{
  // The length byte is capped at 31, so a larger value there cannot carry the read further.
  return String(reinterpret_cast<const char*>(FUID.data() + 1), std::min<size_t>(FUID[0], 31));
}

// Empties the contents and switches triggers, AI regions and camera tracks off, so they stay idle
// until enabled again. FSeasonSet is not touched here, which NewMap relies on.
void TXMap::Clear()
{
  FDecalManager->Clear();
  FWaterFields->Clear();
  FWaterManager->SelectDefaultWater();
  FProject->RenderTree()->ClearMap();
  FTriggerManager->ClearTriggers();
  FTriggerManager->SetEnabled(false);
  if (TXAIRegionManager* Regions = FProject->AIRegionManager()) {
    Regions->AIRegions()->Clear();
    Regions->Enabled = false;
  }
  FCameraTrackList->Clear();
  FCameraTrackList->SetEnable(false);
  FAmbientSound->Clear();
  FStartState.clear();
  FStateMachine->Clear();
  FProperties->Clear();
  ResetToDefault();
}

void TXMap::NewMap(Integer AWidth, Integer AHeight, Byte ATile)
{
  FProject->Terrain()->SetSize(AWidth, AHeight);   // a bad size raises before the map is emptied
  NewUID();
  Clear();
  SetSize(AWidth, AHeight, FWorldResolution);
  FProject->Terrain()->FillTiles(ATile);
  // Setting the same set again is intended: it hands the season to the resized terrain, the
  // players and the decals.
  if (FSeasonSet)
    SetSeasonSet(FSeasonSet);
}

void TXMap::RunStartState()
{
  // The switch has to come first, as the call below runs whichever state is current.
  FStateMachine->SwitchTo(FStartState);
  FStateMachine->ExecuteCurrentState();
}

void TXMap::CompileStates()
{
  FStateMachine->CompileStates();
}

void TXMap::Advance(Double ADeltaTime, Double ANewTime)
{
  // Sound moves on by the time passed since the last step, while the waves are set to the absolute
  // time.
  FAmbientSound->Advance(ADeltaTime);
  FWaterManager->SetWaveTime(ANewTime);
}

// ---- the terrain-map block ----

void TXMap::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  // The order of these writes is the format: ReadFromStream takes the blocks in the same sequence,
  // so a block moved or added here needs the same change there.
  WriteHeadAndCells(AStream);
  FWorld->TrackNodeSet()->SaveToStream(AStream);
  FProject->Terrain()->WriteToStream(AStream);
  WriteStreamString(AStream, "MergeCameraBegin");
  FProject->CameraList()->WriteToStream(AStream);
  FProject->Camera()->WriteToStream(AStream);
  WriteStreamString(AStream, "MergeCameraEnd");
  WriteSeasonSetRow(AStream);
  WriteDecalsBlock(AStream);
  WriteWaterTypesBlock(AStream);
  WriteStreamString(AStream, "MergeModulesBegin");
  FProperties->SaveToStream(AStream);
  FTriggerManager->WriteToStream(AStream);
  WriteAIRegionsBlock(AStream);
  WriteCameraTracksBlock(AStream);
  SoundVolumes()->SaveToMapStream(AStream);
  FAmbientSound->SaveToMapStream(AStream);
  WriteStreamString(AStream, FStartState);
  FStateMachine->WriteToStream(AStream);
  WriteGUIBlock(AStream);
  WriteStreamString(AStream, "MergeModulesEnd");
  // Table 2 is written as 3 and read back as 2. Without an environment 0 is written, which reads
  // back as -1.
  const TXEnvironment* Environment = FProject->Environment();
  // The fixed colour table + 1; 0: the calendar.
  AStream->WriteInteger(Environment ? Environment->ColorTableInterface()->CurrTableInd() + 1 : 0);
  // The pseudo-HDR preset's index, twice: readers skip the copy.
  FPHDRCollection->SaveToMapStream(AStream);
  AStream->WriteInteger(FPHDRCollection->CurrentHDRIndex());
  // The flag that water fields follow; the reader takes them only when it is above 0.
  AStream->WriteInteger(1);
  FWaterFields->WriteToStream(AStream);
  WriteStreamString(AStream, "TerrainMapEnd");
}

void TXMap::ReadFromStream(TStream* AStream, bool AKeep, Int64 AEnd)
{
  if (!AStream)
    return;
  // With AKeep the map keeps its size, terrain, season, decals, water types and existing water
  // fields, but cells, track nodes, cameras, properties, triggers, regions, sounds, states and GUI
  // settings are still taken from the stream.
  TXMapReader R(AStream, "Terrain map", AEnd);
  // Why a missing tag raises: read as nothing, the load would report a map it never read.
  R.SeekTag("TerrainMapBegin");
  TQVRScene* Scene = FProject->Scene();
  if (Scene)
    Scene->BeginUpdate();
  // Pairs BeginUpdate with exactly one EndUpdate. A failed read leaves through the destructor; a
  // good one calls End early, and Open then keeps the destructor from ending it twice.
  struct TEndUpdate
  {
    TQVRScene* Scene;
    bool Open = true;
    void End()
    {
      if (Scene && Open)
        Scene->EndUpdate();
      Open = false;
    }
    ~TEndUpdate() { End(); }
  } Update{Scene};
  if (TXAIRegionManager* Regions = FProject->AIRegionManager())
    Regions->AIRegions()->Clear();
  if (!AKeep) {
    FWaterFields->Clear();
    FProject->RenderTree()->ClearMap();
    FDecalManager->Clear();
  }
  const Integer Width = R.ReadInt("width");
  const Integer Height = R.ReadInt("height");
  const Byte Resolution = R.ReadByte("world resolution");
  // The stored sector size is passed over: a full load gets 2 from ResetSize, and with AKeep the
  // current one stays.
  R.Skip(4, "sector size");
  if (!AKeep) {
    if (Width < 0 || Width > 1024 || Height < 0 || Height > 1024)
      R.Fail(Format("map size %d x %d outside 0..1024", Width, Height));
    // Has to precede ReadCells, which works out the number of cells from the world grid. For 64 x
    // 64 tiles at resolution 4 that is 128 x 128 cells, or 65536 bytes.
    ResetSize(Width, Height, Resolution);
  }
  ApplyCells(ReadCells(R));
  MapReadOwned(R, "Track nodes", [&] { FWorld->TrackNodeSet()->LoadFromStream(AStream); });
  // With AKeep the terrain block stays unread, and the search for the camera tag below moves past
  // it.
  if (!AKeep)
    MapReadOwned(R, "Terrain", [&] { FProject->Terrain()->ReadFromStream(AStream); });
  RebuildWorld();
  // Why a missing sub-block tag raises: the scan would stop at the stream's end and every row after
  // it would read past the end.
  R.SeekTag("MergeCameraBegin");
  MapReadOwned(R, "Camera list", [&] { FProject->CameraList()->ReadFromStream(AStream, true); });
  MapReadOwned(R, "Camera", [&] { FProject->Camera()->ReadFromStream(AStream); });
  R.SeekTag("MergeCameraEnd");
  // These three blocks lie between two tags, so with AKeep the next SeekTag passes them without
  // their being read.
  if (!AKeep) {
    ReadSeasonSetRow(R);
    ReadDecalsBlock(R);
    ReadWaterTypesBlock(R);
  }
  R.SeekTag("MergeModulesBegin");
  // This reader reports trouble by its result instead of raising, so the result is turned into a
  // failure here.
  if (!FProperties->LoadFromStream(AStream))
    R.Fail("map properties do not read");
  MapReadOwned(R, "Triggers", [&] { FTriggerManager->ReadFromStream(AStream); });
  ReadAIRegionsBlock(R);
  ReadCameraTracksBlock(R);
  MapReadOwned(R, "Sound volumes", [&] { SoundVolumes()->LoadFromMapStream(AStream); });
  MapReadOwned(R, "Ambient sound", [&] { FAmbientSound->LoadFromMapStream(AStream); });
  FStartState = R.ReadString("start state");
  MapReadOwned(R, "State machine", [&] { FStateMachine->ReadFromStream(AStream); });
  ReadGUIBlock(R);
  R.SeekTag("MergeModulesEnd");
  Update.End();
  const Integer ColorTable = R.ReadInt("colour table");
  if (TXEnvironment* Environment = FProject->Environment())
    Environment->ColorTableInterface()->SetCurrTableInd(ColorTable - 1);
  // An index outside the collection selects none.
  FPHDRCollection->SetCurrentHDRIndex(R.ReadInt("pseudo-HDR preset"));
  R.ReadInt("pseudo-HDR preset");
  if (R.ReadInt("water fields flag") > 0)
    FWaterFields->ReadFromStream(AStream, R.End());
  R.SeekTag("TerrainMapEnd");
}

// ---- the parts the terrain-only block shares ----

void TXMap::RebuildWorld()
{
  // Both readers call this once the cells and the terrain are in place, because the refresh takes
  // the world from the terrain.
  XRefreshWorldFromTerrain(*FProject);
  FWorld->SetDirty(true);
}

// Starts both formats: the tag, 13 bytes of head, then the tags row by row at 4 bytes a cell. No
// cell count is stored; the reader derives it from width, height and resolution.
void TXMap::WriteHeadAndCells(TStream* AStream) const
{
  WriteStreamString(AStream, "TerrainMapBegin");
  AStream->WriteInteger(FWidth);
  AStream->WriteInteger(FHeight);
  AStream->WriteByte(FWorldResolution);
  AStream->WriteSingle(FSectorSize);
  const TXCellGrid& Cells = FWorld->Cells();
  std::vector<Integer> Row(static_cast<size_t>(Cells.ColumnCount()));
  for (Integer R = 0; R < Cells.RowCount(); ++R) {
    for (Integer C = 0; C < Cells.ColumnCount(); ++C)
      Row[size_t(C)] = Cells.Tag(R, C);
    AStream->WriteBuffer(Row.data(), Int64(Row.size()) * 4);
  }
}

// Only reads and leaves the world alone, so ReadTerrainOnly can hold the tags back until the
// terrain is in.
std::vector<Integer> TXMap::ReadCells(TXMapReader& AReader) const
{
  const TXCellGrid& Cells = FWorld->Cells();
  const Int64 Count = Int64(Cells.RowCount()) * Cells.ColumnCount();
  // Asked before the buffer is made, so a stream that is too short fails without allocating for
  // it.
  AReader.Need(Count * 4, "world cells");
  std::vector<Integer> Tags(static_cast<size_t>(Count));
  AReader.Stream()->ReadBuffer(Tags.data(), Count * 4);
  return Tags;
}

void TXMap::ApplyCells(const std::vector<Integer>& ATags)
{
  const TXCellGrid& Cells = FWorld->Cells();
  const Integer Rows = Cells.RowCount(), Columns = Cells.ColumnCount();
  // Tags read for a grid of another size are dropped whole rather than laid out wrongly.
  if (Int64(ATags.size()) != Int64(Rows) * Columns)
    return;
  for (Integer Y = 0; Y < Rows; ++Y)
    for (Integer X = 0; X < Columns; ++X) {
      // Tags lie row after row: in a grid of 128 columns, row 2, column 3 is entry 259.
      const Integer Tag = ATags[size_t(Y) * size_t(Columns) + size_t(X)];
      // Why the skip: an open cell set open again in a block without blocked cells changes
      // nothing, and most cells of a map are such.
      if (Tag == 0 && Cells.Tag(Y, X) == 0 && !Cells.BlockHasBlocked(Y / cWorldBlockSize, X / cWorldBlockSize))
        continue;
      FWorld->SetCellTag(Y, X, Tag);
    }
  FWorld->SetDirty(true);
}

void TXMap::WriteSeasonSetRow(TStream* AStream) const
{
  if (FSeasonSet) {
    FSeasonSet->WriteToStream(AStream);
  } else {
    // Zeros fill the place of a missing set, so the blocks behind it start at the same distance
    // either way.
    const Byte Zero[cMapSeasonRowSize] = {};
    AStream->WriteBuffer(Zero, cMapSeasonRowSize);
  }
}

void TXMap::ReadSeasonSetRow(TXMapReader& AReader)
{
  Byte Row[cMapSeasonRowSize];
  AReader.ReadBytes(Row, cMapSeasonRowSize, "season set");
  // The length is one byte, at most 255, so the name ends at byte 255 at the latest and never
  // reaches the season byte or leaves the row.
  const String Name(reinterpret_cast<const char*>(Row + 1), Row[0]);
  if (TXSeasonSetLibrary* Library = FProject->Resource()->SeasonSetLibrary()) {
    // A name the library does not know leaves the shown set and its season as they are.
    if (TXSeasonSet* Set = Library->FindByName(Name)) {
      // The season is chosen before the set is shown, so the materials SetSeasonSet applies are
      // already those of the stored season.
      Set->SetSeason(Row[256]);
      SetSeasonSet(Set);
    }
  }
  // The cliff blocks load again for the season and terrain set now shown, and the cells take them.
  if (TXCliffBlockSetLibrary* Cliffs = FProject->Resource()->CliffBlockSetLibrary())
    Cliffs->RefreshBlockSets();
  FProject->Terrain()->UpdateAll();
}

// ---- the terrain-only block ----

void TXMap::WriteTerrainOnly(TStream* AStream) const
{
  if (!AStream)
    return;
  // Same order as ReadTerrainOnly, which also uses this output as its way back when a read fails.
  // Track nodes, cameras and modules are not part of it.
  WriteHeadAndCells(AStream);
  FProject->Terrain()->WriteToStream(AStream);
  WriteSeasonSetRow(AStream);
  WriteDecalsBlock(AStream);
  WriteWaterTypesBlock(AStream);
  WriteStreamString(AStream, "TerrainMapEnd");
}

// Answers false for no stream or for a block of another size, with the map unchanged but the
// stream moved on. A failure during the read raises, after an attempt to restore the terrain.
bool TXMap::ReadTerrainOnly(TStream* AStream, Int64 AEnd)
{
  if (!AStream)
    return false;
  TXMapReader R(AStream, "Terrain", AEnd);
  R.SeekTag("TerrainMapBegin");
  const Integer Width = R.ReadInt("width");
  const Integer Height = R.ReadInt("height");
  const Byte Resolution = R.ReadByte("world resolution");
  R.Skip(4, "sector size");
  // Why the resolution too: the cells that follow are as many as the world grid of the block's
  // resolution has; another resolution would misread every row.
  // Why the decals stay on a mismatch: nothing is imported, and freeing them would only lose them.
  if (Width != FWidth || Height != FHeight || Resolution != FWorldResolution)
    return false;
  // Why a copy: a block that fails half-way puts the terrain back as it was.
  TMemoryStream Previous;
  WriteTerrainOnly(&Previous);
  try {
    // The tags come first in the stream but are applied only after the terrain block has been
    // read.
    const std::vector<Integer> Tags = ReadCells(R);
    MapReadOwned(R, "Terrain", [&] { FProject->Terrain()->ReadFromStream(AStream); });
    ApplyCells(Tags);
    RebuildWorld();
    ReadSeasonSetRow(R);
    ReadDecalsBlock(R);
    ReadWaterTypesBlock(R);
    R.SeekTag("TerrainMapEnd");
  } catch (...) {
    // Writing left the copy's position at its end, so it goes back to the start. The copy was
    // written from this map's own size and resolution, so it passes the comparison above.
    Previous.SetPosition(0);
    try {
      ReadTerrainOnly(&Previous);
    } catch (const Exception&) {
    }
    // Passes on the first failure, the one the caller needs; an error from the restore is
    // swallowed above so that it cannot take its place.
    throw;
  }
  return true;
}

// ---- blocks of owners not built yet ----
// Each pair writes the block its owner's format takes the place of, and reads it back bounded. An
// owner that lands fills its own pair (MapReadOwned checks a reader that knows no bound of its
// own); the terrain-map block keeps the calls where they stand.

void TXMap::WriteDecalsBlock(TStream* AStream) const
{
  FDecalManager->WriteToStream(AStream);
}

void TXMap::ReadDecalsBlock(TXMapReader& AReader)
{
  MapReadOwned(AReader, "Decals", [&] { FDecalManager->ReadFromStream(AReader.Stream(), AReader.End()); });
}

void TXMap::WriteWaterTypesBlock(TStream* AStream) const
{
  FWaterManager->SaveToMapStream(AStream);
}

void TXMap::ReadWaterTypesBlock(TXMapReader& AReader)
{
  // Only the index of the selected type is stored, so the water types themselves must already be
  // there.
  FWaterManager->SetCurrentWaterIndex(AReader.ReadInt("water type"));
}

void TXMap::WriteAIRegionsBlock(TStream* AStream) const
{
  FProject->AIRegionManager()->SaveToMapStream(AStream);
}

void TXMap::ReadAIRegionsBlock(TXMapReader& AReader)
{
  MapReadOwned(AReader, "AI regions", [&] { FProject->AIRegionManager()->LoadFromMapStream(AReader.Stream()); });
}

void TXMap::WriteCameraTracksBlock(TStream* AStream) const
{
  FCameraTrackList->WriteToStream(AStream);
}

void TXMap::ReadCameraTracksBlock(TXMapReader& AReader)
{
  MapReadOwned(AReader, "Camera tracks", [&] { FCameraTrackList->ReadFromStream(AReader.Stream()); });
}

void TXMap::WriteGUIBlock(TStream* AStream) const
{
  if (const TXBaseControl* Gui = FProject->GuiBaseControl()) {
    Gui->SaveToMapStream(AStream);
    return;
  }
  // Without a GUI an empty name and 8 bytes stand in, the shape that ReadGUIBlock skips when it
  // has no GUI either.
  WriteStreamString(AStream, "");
  WriteStreamPadding(AStream, 8);
}

void TXMap::ReadGUIBlock(TXMapReader& AReader)
{
  // Without a GUI the block is stepped over: a name of 12 characters means 20 bytes beyond its
  // count, 12 for the name and 8 behind it.
  if (TXBaseControl* Gui = FProject->GuiBaseControl())
    Gui->LoadFromMapStream(AReader.Stream(), AReader.End());
  else
    AReader.Skip(AReader.ReadCount(1, "GUI settings file name") + 8, "GUI block");
}
