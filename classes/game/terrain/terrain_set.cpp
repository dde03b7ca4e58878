/*
 * Pairs tile blocks with cliff block sets in named terrain sets, keeps a library of such sets
 * filled from a parsed file or from another library, and rearranges a material library to follow
 * the blocks. A set holds plain pointers in two parallel lists and answers a bad index with its
 * defaults; the library owns the sets and looks their blocks and cliff sets up by name. The tile
 * block and cliff block set libraries must therefore be given before loading or assigning, since
 * each new set takes its defaults from them when it is constructed. Reordering the materials
 * rewrites indices inside the blocks themselves, so every set pointing at a block sees the change.
 */
#include "game/terrain/terrain_set.h"

#include <algorithm>

#include "game/terrain/cliff_block_set.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/material_library.h"
#include "rtl/strings.h"

const TMetaClass& TXTerrainSet::StaticClass()
{
  static const TMetaClass M("TXTerrainSet", &TPersistent::StaticClass(), nullptr);
  return M;
}

TXTerrainSet::TXTerrainSet(TXTileBlock* ADefaultTileBlock, TXCliffBlockSet* ADefaultCliffBlockSet)
    : FDefaultTileBlock(ADefaultTileBlock), FDefaultCliffBlockSet(ADefaultCliffBlockSet)
{
}

// Repairs the stored index before judging the new one: a stored index outside the entries becomes
// -1, while a bad AIndex returns false and leaves a valid selection alone. With three entries and
// index 1 current, asking for 7 keeps 1.
bool TXTerrainSet::SetCurrentIndex(Integer AIndex)
{
  if (FCurrentIndex < 0 || FCurrentIndex >= GetCount())
    FCurrentIndex = -1;
  if (AIndex < 0 || AIndex >= GetCount())
    return false;
  FCurrentIndex = AIndex;
  return true;
}

TXTileBlock* TXTerrainSet::GetTileBlock(Integer AIndex) const
{
  if (AIndex < 0 || AIndex >= GetCount() || !FTileBlocks[size_t(AIndex)])
    return FDefaultTileBlock;
  return FTileBlocks[size_t(AIndex)];
}

// A null block is ignored, so an entry cannot be emptied this way; SetCliffBlockSet does take
// null.
void TXTerrainSet::SetTileBlock(Integer AIndex, TXTileBlock* ABlock)
{
  if (ABlock && AIndex >= 0 && AIndex < GetCount())
    FTileBlocks[size_t(AIndex)] = ABlock;
}

// The entry's own set or nullptr, with neither the fallback nor the loading of GetCliffBlockSet,
// so that Assign can tell an entry without cliffs from one that has them.
TXCliffBlockSet* TXTerrainSet::EntryCliffBlockSet(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FCliffBlockSets[size_t(AIndex)] : nullptr;
}

TXCliffBlockSet* TXTerrainSet::GetCliffBlockSet(Integer AIndex) const
{
  if (AIndex < 0 || AIndex >= GetCount())
    return FDefaultCliffBlockSet;
  TXCliffBlockSet* Set = FCliffBlockSets[size_t(AIndex)] ? FCliffBlockSets[size_t(AIndex)] : FDefaultCliffBlockSet;
  // Cliff sets are loaded on first request, so this const getter can do file work; while Loaded()
  // stays false, each further request tries again.
  if (Set && !Set->Loaded())
    Set->Load();
  return Set;
}

// Null is allowed and sends the entry back to the default cliff set.
void TXTerrainSet::SetCliffBlockSet(Integer AIndex, TXCliffBlockSet* ASet)
{
  if (AIndex >= 0 && AIndex < GetCount())
    FCliffBlockSets[size_t(AIndex)] = ASet;
}

TXTileBlock* TXTerrainSet::GetCurrentTileBlock()
{
  // Passing the index to itself changes a valid one in nothing and turns a stale one into -1, for
  // which the next line returns the default.
  SetCurrentIndex(FCurrentIndex);
  return GetTileBlock(FCurrentIndex);
}

TXCliffBlockSet* TXTerrainSet::GetCurrentCliffBlockSet()
{
  SetCurrentIndex(FCurrentIndex);
  return GetCliffBlockSet(FCurrentIndex);
}

Integer TXTerrainSet::IndexOfTileBlock(const String& AName) const
{
  for (Integer I = 0; I < GetCount(); ++I)
    if (FTileBlocks[size_t(I)] && FTileBlocks[size_t(I)]->TileBlockName == AName)
      return I;
  return -1;
}

// Compares only the entries' own sets: an entry relying on the default is not found under the
// default's name.
Integer TXTerrainSet::IndexOfCliffBlockSet(const String& AName) const
{
  for (Integer I = 0; I < GetCount(); ++I)
    if (FCliffBlockSets[size_t(I)] && FCliffBlockSets[size_t(I)]->SetName() == AName)
      return I;
  return -1;
}

// Returns the first entry holding ABlock, which for a repeated block is not the new one: adding
// the block of entry 0 to a set of two appends entry 2 and returns 0.
Integer TXTerrainSet::AddEntry(TXTileBlock* ABlock, TXCliffBlockSet* ASet)
{
  if (!ABlock)
    return -1;
  FTileBlocks.push_back(ABlock);
  // Pushed even when null, to keep both lists the same length; one index serves both.
  FCliffBlockSets.push_back(ASet);
  for (Integer I = 0; I < GetCount(); ++I)
    if (FTileBlocks[size_t(I)] == ABlock)
      return I;
  return -1;
}

TXTerrainSetLibrary::TXTerrainSetLibrary() = default;

TXTerrainSetLibrary::~TXTerrainSetLibrary() = default;

const TMetaClass& TXTerrainSetLibrary::StaticClass()
{
  static const TMetaClass M("TXTerrainSetLibrary", &TPersistent::StaticClass(), FactoryOf<TXTerrainSetLibrary>());
  return M;
}

void TXTerrainSetLibrary::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TXTerrainSetLibrary*>(ASource))
    Assign(*Source);
  else
    TPersistent::Assign(ASource);
}

// Rebuilds the sets against this library's own tile and cliff libraries, matching by name, so that
// no copied entry points into the source's libraries when these are set.
void TXTerrainSetLibrary::Assign(const TXTerrainSetLibrary& ASource)
{
  // Without this test Clear would destroy the sets about to be copied.
  if (&ASource == this)
    return;
  Clear();
  for (const auto& Source : ASource.FSets) {
    auto Set = std::make_unique<TXTerrainSet>(FTileBlockLibrary ? FTileBlockLibrary->DefaultBlock() : nullptr,
                                              FCliffBlockSetLibrary ? FCliffBlockSetLibrary->DefaultSet() : nullptr);
    Set->SetSetName(Source->SetName());
    for (Integer E = 0; E < Source->GetCount(); ++E) {
      const TXTileBlock* Block = Source->GetTileBlock(E);
      const TXCliffBlockSet* Cliffs = Source->EntryCliffBlockSet(E);
      TXTileBlock* Own = FTileBlockLibrary && Block ? FTileBlockLibrary->FindByName(Block->TileBlockName)
                                                    : Set->DefaultTileBlock();
      TXCliffBlockSet* OwnCliffs =
          FCliffBlockSetLibrary && Cliffs ? FCliffBlockSetLibrary->FindByName(Cliffs->SetName()) : nullptr;
      // An entry without a block here is dropped, whereas one without a cliff set stays and uses
      // the default.
      if (Own)
        Set->AddEntry(Own, OwnCliffs);
    }
    // Comes after the entries, because the index is checked against their count.
    Set->SetCurrentIndex(Source->CurrentIndex());
    Add(std::move(Set));
  }
  SetCurrentIndex(ASource.CurrentIndex());
}

void TXTerrainSetLibrary::SetTileBlockLibrary(TXTileBlockLibrary* ALibrary)
{
  FTileBlockLibrary = ALibrary;
  MakeDefaultSet();
}

void TXTerrainSetLibrary::SetCliffBlockSetLibrary(TXCliffBlockSetLibrary* ALibrary)
{
  FCliffBlockSetLibrary = ALibrary;
  MakeDefaultSet();
}

// Does nothing until both libraries are known, then replaces the default set, ending pointers to
// the former one. Sets already in the library keep the defaults they were constructed with.
void TXTerrainSetLibrary::MakeDefaultSet()
{
  if (FTileBlockLibrary && FCliffBlockSetLibrary)
    FDefaultSet = std::make_unique<TXTerrainSet>(FTileBlockLibrary->DefaultBlock(), FCliffBlockSetLibrary->DefaultSet());
}

TXTerrainSet* TXTerrainSetLibrary::Get(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FSets[size_t(AIndex)].get() : nullptr;
}

// Takes ownership in either case: a refused set is destroyed when the call ends.
Integer TXTerrainSetLibrary::Add(std::unique_ptr<TXTerrainSet> ASet)
{
  // Why -1: 0 is the first set's index, so a refused set would read as added.
  if (!ASet || IndexOfName(ASet->SetName()) >= 0)
    return -1;
  FSets.push_back(std::move(ASet));
  return Count() - 1;
}

// An unknown name gives the default set, which is null until both libraries were given; use
// IndexOfName to learn whether a name exists.
TXTerrainSet* TXTerrainSetLibrary::FindByName(const String& AName) const
{
  const Integer I = IndexOfName(AName);
  return I >= 0 ? FSets[size_t(I)].get() : FDefaultSet.get();
}

Integer TXTerrainSetLibrary::IndexOfName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (FSets[size_t(I)]->SetName() == AName)
      return I;
  return -1;
}

// Unlike the set's own method, a bad index drops the current selection to -1, and GetCurrent then
// returns the default set.
void TXTerrainSetLibrary::SetCurrentIndex(Integer AIndex) { FCurrentIndex = AIndex >= 0 && AIndex < Count() ? AIndex : -1; }

TXTerrainSet* TXTerrainSetLibrary::GetCurrent() const
{
  TXTerrainSet* Set = Get(FCurrentIndex);
  return Set ? Set : FDefaultSet.get();
}

// Destroys the sets, so pointers from Get, FindByName or GetCurrent to them end here; the default
// set remains.
void TXTerrainSetLibrary::Clear()
{
  FSets.clear();
  FCurrentIndex = -1;
}

void TXTerrainSetLibrary::LoadFromFile(const String& AFileName)
{
  std::unique_ptr<TStream> Stream;
  if (FileStreamExists(AFileName))
    Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  // A missing file passes a null stream, which empties the library instead of keeping the old
  // sets.
  LoadFromStream(Stream.get());
}

void TXTerrainSetLibrary::LoadFromStream(TStream* AStream)
{
  Clear();
  TQVRParserEx Document;
  if (AStream && Document.LoadFromStream(AStream))
    for (int S = 0; S < Document.Count(); ++S) {
      const TQVRParserStruct* Section = Document.Section(S);
      for (int I = 0; I < Section->Count(); ++I) {
        const TQVRParserStruct* Node = Section->Items(I);
        // Nodes without a name are skipped, and of two with the same name the first wins.
        if (!Node->FindKey("SetName") || IndexOfName(Node->GetValue("SetName")) >= 0)
          continue;
        auto Set = std::make_unique<TXTerrainSet>(FTileBlockLibrary ? FTileBlockLibrary->DefaultBlock() : nullptr,
                                                  FCliffBlockSetLibrary ? FCliffBlockSetLibrary->DefaultSet() : nullptr);
        Set->SetSetName(Node->GetValue("SetName"));
        if (const TQVRParserStruct* Blocks = Node->FindKey("blocks"))
          for (int E = 0; E < Blocks->Count(); ++E) {
            const TQVRParserStruct* Entry = Blocks->Items(E);
            TXTileBlock* Block = FTileBlockLibrary ? FTileBlockLibrary->FindByName(Entry->GetValue("TileBlock"))
                                                   : Set->DefaultTileBlock();
            TXCliffBlockSet* Cliffs =
                FCliffBlockSetLibrary ? FCliffBlockSetLibrary->FindByName(Entry->GetValue("CliffBlockSet")) : nullptr;
            if (Block)
              Set->AddEntry(Block, Cliffs);
          }
        Set->SetCurrentIndex(Node->GetIntValue("DefaultIndex", -1));
        Add(std::move(Set));
      }
    }
  // In an empty library 0 is out of range and becomes -1, so the default set is current.
  SetCurrentIndex(0);
}

// Works in two passes: first it lists the wanted material order and gives the blocks their new
// indices, then it copies the materials into those places. The set's blocks come first, in entry
// order, then the library's others. ABlocks is const, yet its blocks' indices are changed.
void ReorderTileMaterials(TQVRMaterialLibrary* ALibrary, TXTerrainSet* ASet, const TXTileBlockLibrary& ABlocks)
{
  if (!ALibrary || !ASet)
    return;
  TQVRLibMaterials* Materials = ALibrary->Materials();
  const Integer Count = Materials->Count();
  // New place of each old index already listed as a second material, -1 for none; main materials
  // are not recorded here.
  std::vector<Integer> Remap(size_t(Count) + 1, -1);
  std::vector<Integer> Listed;
  std::vector<String> Names;
  const auto InRange = [Count](Integer AIndex) { return AIndex >= 0 && AIndex < Count; };
  const auto List = [&](Integer AIndex) {
    Listed.push_back(AIndex);
    Names.push_back(Materials->GetItem(AIndex)->Name());
    return Integer(Listed.size()) - 1;
  };
  std::vector<const TXTileBlock*> Placed;
  const auto Place = [&](TXTileBlock* ABlock) {
    // Why the tests: a block whose material was not found keeps index -1 and must not be moved, and a
    // block named by two entries already points at its new place after the first.
    if (std::find(Placed.begin(), Placed.end(), ABlock) != Placed.end())
      return;
    Placed.push_back(ABlock);
    if (ABlock->TileScheme == tsSingle && InRange(ABlock->MaterialIndex))
      ABlock->MaterialIndex = List(ABlock->MaterialIndex);
    else if (ABlock->TileScheme == tsDouble && InRange(ABlock->MaterialIndex) && InRange(ABlock->SecondMaterialIndex)) {
      // Double blocks share a listed second material. If the first block has main 5 and second 2,
      // the list becomes 2, 5 and its indices 1 and 0; a next block with main 7 and second 2 adds
      // only 7 and gets 2 and 0.
      Integer& Second = Remap[size_t(ABlock->SecondMaterialIndex)];
      if (Second < 0)
        Second = List(ABlock->SecondMaterialIndex);
      ABlock->SecondMaterialIndex = Second;
      ABlock->MaterialIndex = List(ABlock->MaterialIndex);
    }
  };
  for (Integer E = 0; E < ASet->GetCount(); ++E)
    Place(ASet->GetTileBlock(E));
  for (Integer B = 0; B < ABlocks.Count(); ++B) {
    TXTileBlock* Block = ABlocks.GetBlock(B);
    if (ASet->IndexOfTileBlock(Block->TileBlockName) < 0)
      Place(Block);
  }
  // The copies must come from a snapshot: with the order 2, 0 the first step overwrites place 0,
  // whose old material the second step still needs.
  TQVRMaterialLibrary Copy(nullptr);
  Copy.SetMaterials(Materials);
  // Names are taken as they are while the library loads, so that the placed materials keep theirs.
  ALibrary->SetLoadingState(true);
  for (size_t J = 0; J < Listed.size(); ++J) {
    TQVRLibMaterial* Target = Materials->GetItem(Integer(J));
    Target->Assign(Copy.Materials()->GetItem(Listed[J]));
    Target->SetName(Names[J]);
  }
  ALibrary->SetLoadingState(false);
}
