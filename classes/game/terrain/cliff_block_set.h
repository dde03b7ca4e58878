// cliff_block_set.h - the named cliff block sets a terrain set refers to, their library with its
// default set "NULL", and the cell's cliff object. The meshes of the blocks are built by the terrain's
// display; here a set is its name and its loaded state. The library owns its sets. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/tree_file.h"
#include "rtl/types.h"

class TXCliffBlock;
class TXMaterialLibraryInterface;
class TXSeasonSetLibrary;
class TXCliffBlockSetLibrary;

class TXCliffBlockSet
{
public:
  explicit TXCliffBlockSet(TXCliffBlockSetLibrary* AOwnerLibrary = nullptr);
  virtual ~TXCliffBlockSet();

  const String& SetName() const { return FSetName; }
  void SetSetName(const String& AName) { FSetName = AName; }
  TXCliffBlockSetLibrary* OwnerLibrary() const { return FOwnerLibrary; }
  bool Loaded() const { return FLoaded; }
  // Flags the set loaded; its blocks load their meshes on screen.
  virtual void Load();
  // Clears the loaded flag, so that the next use loads the set again.
  virtual void Unload();

private:
  TXCliffBlockSetLibrary* FOwnerLibrary;   // not owned
  String FSetName;
  bool FLoaded = false;
};

class TXCliffBlockSetLibrary
{
public:
  TXCliffBlockSetLibrary();
  ~TXCliffBlockSetLibrary();
  TXCliffBlockSetLibrary(const TXCliffBlockSetLibrary&) = delete;
  TXCliffBlockSetLibrary& operator=(const TXCliffBlockSetLibrary&) = delete;

  Integer Count() const { return Integer(FSets.size()); }
  TXCliffBlockSet* Get(Integer AIndex) const;          // nullptr outside 0..Count-1
  // Appends the set unless one of the same name is there (the first of a name wins); returns the set
  // kept, or nullptr when the set was refused (and freed).
  TXCliffBlockSet* Add(std::unique_ptr<TXCliffBlockSet> ASet);
  // The set whose name equals AName exactly; nullptr when none.
  TXCliffBlockSet* FindByName(const String& AName) const;
  // The set returned where one is missing; named "NULL".
  TXCliffBlockSet* DefaultSet() const { return FDefaultSet.get(); }
  // The sets, their file and the materials.
  void Clear();
  // Unloads every set and the default set; they load again on their next use.
  void RefreshBlockSets();

  // The block set file and the materials of the blocks. Until the blocks are built each file is kept
  // as read; a missing file changes nothing and answers false.
  bool LoadFromFile(const String& AFileName) { return FSetsFile.LoadFromFile(AFileName); }
  bool LoadMaterialsFromFile(const String& AFileName);
  const TQVRTreeFile& SetsFile() const { return FSetsFile; }
  TXMaterialLibraryInterface* Materials() const { return FMaterials.get(); }
  TXSeasonSetLibrary* SeasonSetLibrary() const { return FSeasonSets; }
  void SetSeasonSetLibrary(TXSeasonSetLibrary* AValue) { FSeasonSets = AValue; }

private:
  std::vector<std::unique_ptr<TXCliffBlockSet>> FSets;
  std::unique_ptr<TXCliffBlockSet> FDefaultSet;
  TQVRTreeFile FSetsFile;
  std::unique_ptr<TXMaterialLibraryInterface> FMaterials;
  TXSeasonSetLibrary* FSeasonSets = nullptr;   // not owned
};

// The cliff object of one cell: shows its master block there. nullptr master: the set had no block
// for the cell's code.
class TXCliffProxy
{
public:
  virtual ~TXCliffProxy();
  TXCliffBlock* MasterObject() const { return FMasterObject; }
  void SetMasterObject(TXCliffBlock* AMaster) { FMasterObject = AMaster; }

private:
  TXCliffBlock* FMasterObject = nullptr;   // not owned
};
