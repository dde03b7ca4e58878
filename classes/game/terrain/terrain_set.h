// terrain_set.h - terrain sets, the palettes a map paints with: ordered entries, each a tile block and
// the cliff block set used where cells painted with it form cliffs; their library and file; and the
// reordering of the tile materials for a terrain set. The library owns its sets; the sets refer to the
// blocks and cliff sets of their libraries. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "rtl/persistent.h"
#include "rtl/types.h"

class TQVRMaterialLibrary;
class TStream;
class TXCliffBlockSet;
class TXCliffBlockSetLibrary;
class TXTileBlock;
class TXTileBlockLibrary;

// A persistent object without published properties of its own (the terrain publishes its set).
class TXTerrainSet : public TPersistent
{
public:
  // The defaults stand in where an entry is missing; both may be nullptr.
  TXTerrainSet(TXTileBlock* ADefaultTileBlock, TXCliffBlockSet* ADefaultCliffBlockSet);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  const String& SetName() const { return FSetName; }
  void SetSetName(const String& AName) { FSetName = AName; }
  Integer GetCount() const { return Integer(FTileBlocks.size()); }
  Integer CurrentIndex() const { return FCurrentIndex; }
  // An out-of-range current index first becomes -1; then AIndex becomes current when in range.
  bool SetCurrentIndex(Integer AIndex);

  // The entry's block, or the default block for an index out of range or an empty entry.
  TXTileBlock* GetTileBlock(Integer AIndex) const;
  void SetTileBlock(Integer AIndex, TXTileBlock* ABlock);          // ignored for nullptr or out of range
  // The entry's cliff set, loaded first; the default set (loaded) for an empty entry; the default set
  // out of range.
  TXCliffBlockSet* GetCliffBlockSet(Integer AIndex) const;
  void SetCliffBlockSet(Integer AIndex, TXCliffBlockSet* ASet);   // ignored out of range
  TXTileBlock* GetCurrentTileBlock();
  TXCliffBlockSet* GetCurrentCliffBlockSet();
  // Exact names; -1 when none.
  Integer IndexOfTileBlock(const String& AName) const;
  Integer IndexOfCliffBlockSet(const String& AName) const;
  // Appends an entry; -1 for a nullptr block, else the first index holding the block.
  Integer AddEntry(TXTileBlock* ABlock, TXCliffBlockSet* ASet);
  // The entry's own cliff set as it is (nullptr for an empty entry or out of range; nothing loads).
  TXCliffBlockSet* EntryCliffBlockSet(Integer AIndex) const;
  TXTileBlock* DefaultTileBlock() const { return FDefaultTileBlock; }
  TXCliffBlockSet* DefaultCliffBlockSet() const { return FDefaultCliffBlockSet; }

private:
  String FSetName;
  Integer FCurrentIndex = 0;
  std::vector<TXTileBlock*> FTileBlocks;             // not owned
  std::vector<TXCliffBlockSet*> FCliffBlockSets;     // not owned; nullptr: an empty entry
  TXTileBlock* FDefaultTileBlock;                    // not owned
  TXCliffBlockSet* FDefaultCliffBlockSet;            // not owned
};

class TXTerrainSetLibrary : public TPersistent
{
public:
  TXTerrainSetLibrary();
  ~TXTerrainSetLibrary() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXTileBlockLibrary* TileBlockLibrary() const { return FTileBlockLibrary; }
  TXCliffBlockSetLibrary* CliffBlockSetLibrary() const { return FCliffBlockSetLibrary; }
  // Each makes the default set once both libraries are known.
  void SetTileBlockLibrary(TXTileBlockLibrary* ALibrary);
  void SetCliffBlockSetLibrary(TXCliffBlockSetLibrary* ALibrary);

  Integer Count() const { return Integer(FSets.size()); }
  TXTerrainSet* Get(Integer AIndex) const;           // nullptr outside 0..Count-1
  TXTerrainSet* DefaultSet() const { return FDefaultSet.get(); }
  // Appends unless nullptr or a set of that name is present; the index, or -1.
  Integer Add(std::unique_ptr<TXTerrainSet> ASet);
  TXTerrainSet* FindByName(const String& AName) const;   // exact; the default set when none
  Integer IndexOfName(const String& AName) const;        // exact; -1 when none
  Integer CurrentIndex() const { return FCurrentIndex; }
  void SetCurrentIndex(Integer AIndex);                  // -1 when out of range
  TXTerrainSet* GetCurrent() const;                      // the default set when none is current
  void Clear();

  // Frees every set and reads the file; a missing file leaves the library empty.
  void LoadFromFile(const String& AFileName);
  void LoadFromStream(TStream* AStream);

  // Copies the other library's sets and current indices; their tile blocks and cliff sets are those
  // of the same names in this library's own tile block and cliff libraries, as when the sets load.
  void Assign(const TXTerrainSetLibrary& ASource);
  void Assign(const TPersistent* ASource) override;

private:
  void MakeDefaultSet();

  TXTileBlockLibrary* FTileBlockLibrary = nullptr;            // not owned
  TXCliffBlockSetLibrary* FCliffBlockSetLibrary = nullptr;    // not owned
  std::vector<std::unique_ptr<TXTerrainSet>> FSets;
  std::unique_ptr<TXTerrainSet> FDefaultSet;
  Integer FCurrentIndex = -1;
};

// Places the materials of ASet's blocks first, in entry order, then those of the other blocks of
// ABlocks, and points every block's indices at their new places. A second material shared by several
// blocks is placed once. Blocks whose materials are not in the library are left out.
void ReorderTileMaterials(TQVRMaterialLibrary* ALibrary, TXTerrainSet* ASet, const TXTileBlockLibrary& ABlocks);
