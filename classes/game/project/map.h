// map.h - the map: one world of the project. It holds the size and the world grid, the season set
// it shows, the water types, ground cover, water fields and pseudo-HDR presets, the triggers, the
// ambient sound threads, the map's state machine with its start state, its free property tree and
// its identifier, and writes and reads the terrain-map block of map files. Owned by the project,
// which it does not own. Main thread only.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "rtl/types.h"

class TQVRParserStruct;
class TStream;
class TXAmbientThreadCollection;
class TXCameraTrackList;
class TXCoverManager;
class TXMapReader;
class TXDecalManager;
class TXPatternSpace;
class TXPatternWorld;
class TXPHDRCollection;
class TXProject;
class TXSeasonSet;
class TXSoundVolumes;
class TXStateMachine;
class TXTriggerManager;
class TXWaterFields;
class TXWaterManager;
class TXWorld;

// The map identifier as stored: a length byte, then up to 31 characters.
using TXMapUID = std::array<Byte, 32>;

class TXMap
{
public:
  explicit TXMap(TXProject* AProject);
  ~TXMap();
  TXMap(const TXMap&) = delete;
  TXMap& operator=(const TXMap&) = delete;

  TXProject* Project() const { return FProject; }
  TXWorld* World() const { return FWorld.get(); }
  // The world and the space partition as patterns and decals use them.
  TXPatternWorld* PatternWorld() const { return FPatternWorld.get(); }
  TXPatternSpace* DecalSpace() const { return FDecalSpace.get(); }
  TXWaterManager* WaterManager() const { return FWaterManager.get(); }
  TXCoverManager* CoverManager() const { return FCoverManager.get(); }
  TXDecalManager* DecalManager() const { return FDecalManager.get(); }
  TXPHDRCollection* PHDRCollection() const { return FPHDRCollection.get(); }
  TXWaterFields* WaterFields() const { return FWaterFields.get(); }
  TXTriggerManager* TriggerManager() const { return FTriggerManager.get(); }
  // The map's camera tracks, written in its modules; disabled while the project is in pmNone.
  TXCameraTrackList* CameraTrackList() const { return FCameraTrackList.get(); }
  TXAmbientThreadCollection* AmbientSound() const { return FAmbientSound.get(); }
  // Copying threads into the map's is not supported: a failed assertion, nothing copied.
  void SetAmbientSound(const TXAmbientThreadCollection* AValue);
  TXStateMachine* StateMachine() const { return FStateMachine.get(); }
  // The map's machine takes a copy of AValue (its states shared, its variables copied).
  void SetStateMachine(const TXStateMachine* AValue);
  TQVRParserStruct* Properties() const { return FProperties.get(); }
  // The map's sound spheres, which the render tree holds; written in the map's modules.
  TXSoundVolumes* SoundVolumes() const;
  const String& StartState() const { return FStartState; }
  void SetStartState(const String& AValue) { FStartState = AValue; }

  TXSeasonSet* SeasonSet() const { return FSeasonSet; }
  // Shows the set (nullptr: none): the terrain takes its current terrain set and the height field its
  // season, the objects and decals its look, and the mini map draws again; the season set library
  // keeps the shown set alive. Nothing for a set without a terrain set for its season. Leaving a set
  // (or its terrain set) refreshes the cliff block sets of its library.
  void SetSeasonSet(TXSeasonSet* ASet);
  // The height field's change callback: the objects of the space partition's sector under the
  // scene point (AX, AZ) follow the new ground (game objects that stand on it), rebuild their water
  // (water proxies) or their mesh (decals).
  void TerrainChangedAt(Single AX, Single AZ);

  // ---- size ----
  Integer Width() const { return FWidth; }
  Integer Height() const { return FHeight; }
  Byte WorldResolution() const { return FWorldResolution; }
  Single SectorSize() const { return FSectorSize; }
  // Stores the sizes, sector size 2.0, and sizes the world grid (round(sqrt(r) x side) cells a
  // side), the space partition's grid, the terrain, the pattern mask and the mini map. Raises ETerrainData (changing nothing)
  // for a side outside 0..1024.
  void SetSize(Integer AWidth, Integer AHeight, Byte AWorldResolution);
  // As SetSize, but leaves the terrain to its own reader.
  void ResetSize(Integer AWidth, Integer AHeight, Byte AWorldResolution);
  // SetSize with the other two values kept.
  void SetWidth(Integer AValue) { SetSize(AValue, FHeight, FWorldResolution); }
  void SetHeight(Integer AValue) { SetSize(FWidth, AValue, FWorldResolution); }
  void SetWorldResolution(Byte AValue);
  // Rebuilds the space partition's grid with sectors of that side when it differs.
  void SetSectorSize(Single AValue);
  void ResetToDefault() { SetSize(1, 1, 4); }

  // ---- identifier ----
  const TXMapUID& UID() const { return FUID; }
  void SetUID(const TXMapUID& AValue) { FUID = AValue; }
  // "UID" and the time-stamp counter; the bytes after the text are zero.
  void NewUID();
  // The identifier's text (the length byte's count of characters, at most 31).
  String UIDText() const;

  // ---- life ----
  // Empties the world: water fields, render-tree map objects, triggers, ambient threads, start
  // state, state machine and properties, then the default size.
  void Clear();
  // A new identifier, Clear, then an empty world of AWidth x AHeight cells of the tile block at
  // ATile. Raises ETerrainData for a side outside 0..1024.
  void NewMap(Integer AWidth, Integer AHeight, Byte ATile);
  // Makes StartState current on the state machine and runs it once.
  void RunStartState();
  // Compiles the states not compiled yet of the map's state machine.
  void CompileStates();
  // Ambient threads, water animation: the map's share of the frame step.
  void Advance(Double ADeltaTime, Double ANewTime);

  // ---- the terrain-map block ----
  void WriteToStream(TStream* AStream) const;
  // Reads the block that starts at the next "TerrainMapBegin" (nothing when there is none). With
  // AKeep the size, terrain, season set, decals and water types stay. Raises EReadError naming the
  // sub-block and its offset for a block that does not fit in AEnd (the stream's end when -1) or a
  // missing sub-block tag; the map is then partly read (the caller unloads it).
  void ReadFromStream(TStream* AStream, bool AKeep, Int64 AEnd = -1);
  // The editor's terrain export: the size and world cells, the terrain, the season set row, the
  // decals and water types, between the terrain-map tags.
  void WriteTerrainOnly(TStream* AStream) const;
  // Reads such a block into a map of the same size and world resolution; false, changing nothing, for another size. Raises EReadError naming the
  // part and offset for a block that does not read, with the terrain put back as it was.
  bool ReadTerrainOnly(TStream* AStream, Int64 AEnd = -1);

private:
  void SizeDependents();
  // The world grid's collision tags rebuilt from the terrain just read, the grid flagged changed.
  void RebuildWorld();
  void WriteHeadAndCells(TStream* AStream) const;
  // The world cells as many as the grid has, read whole before any is set.
  std::vector<Integer> ReadCells(TXMapReader& AReader) const;
  void ApplyCells(const std::vector<Integer>& ATags);
  void WriteSeasonSetRow(TStream* AStream) const;
  void ReadSeasonSetRow(TXMapReader& AReader);
  // The blocks of owners not built yet (map.cpp): each writes the empty block its owner's format
  // replaces and reads it back. An owner that lands fills its pair.
  void WriteDecalsBlock(TStream* AStream) const;
  void ReadDecalsBlock(TXMapReader& AReader);
  void WriteWaterTypesBlock(TStream* AStream) const;
  void ReadWaterTypesBlock(TXMapReader& AReader);
  void WriteAIRegionsBlock(TStream* AStream) const;
  void ReadAIRegionsBlock(TXMapReader& AReader);
  void WriteCameraTracksBlock(TStream* AStream) const;
  void ReadCameraTracksBlock(TXMapReader& AReader);
  void WriteGUIBlock(TStream* AStream) const;
  void ReadGUIBlock(TXMapReader& AReader);

  TXProject* FProject;                         // not owned
  std::unique_ptr<TXWorld> FWorld;
  std::unique_ptr<TXWaterManager> FWaterManager;
  std::unique_ptr<TXCoverManager> FCoverManager;
  // The decals live under the render tree's space partition; patterns stamp into FWorld.
  std::unique_ptr<TXPatternSpace> FDecalSpace;
  std::unique_ptr<TXPatternWorld> FPatternWorld;
  std::unique_ptr<TXDecalManager> FDecalManager;
  std::unique_ptr<TXPHDRCollection> FPHDRCollection;
  std::unique_ptr<TXWaterFields> FWaterFields;
  std::unique_ptr<TXTriggerManager> FTriggerManager;
  std::unique_ptr<TXCameraTrackList> FCameraTrackList;
  std::unique_ptr<TXAmbientThreadCollection> FAmbientSound;
  std::unique_ptr<TXStateMachine> FStateMachine;
  std::unique_ptr<TQVRParserStruct> FProperties;
  String FStartState;
  TXSeasonSet* FSeasonSet = nullptr;           // owned by the season set library
  Integer FWidth = 1;
  Integer FHeight = 1;
  Byte FWorldResolution = 4;
  Single FSectorSize = 2.0f;
  TXMapUID FUID{};
};
