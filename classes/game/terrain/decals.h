// decals.h - decal definitions and the decal set lists of the generators. Until decals are drawn each
// library keeps its file as read. The decal collection owns its material library interface; the decal
// set manager owns its two lists. Main thread only.
#pragma once

#include <memory>

#include "qvrbase/core/tree_file.h"

class TXHeightField;
class TXMaterialLibraryInterface;
class TXProject;

class TXDecalCollection : public TQVRTreeFile
{
public:
  TXDecalCollection();
  ~TXDecalCollection() override;

  TXMaterialLibraryInterface* MaterialLibraryInterface() const { return FMaterials.get(); }
  TXHeightField* HeightField() const { return FHeightField; }
  void SetHeightField(TXHeightField* AValue) { FHeightField = AValue; }
  // The definitions and their materials.
  void Clear() override;

private:
  std::unique_ptr<TXMaterialLibraryInterface> FMaterials;
  TXHeightField* FHeightField = nullptr;       // not owned
};

class TXDecalSetList : public TQVRTreeFile
{
};

class TXRiverDecalSetList : public TQVRTreeFile
{
};

class TXDecalSetManager
{
public:
  TXDecalSetManager();
  ~TXDecalSetManager();
  TXDecalSetManager(const TXDecalSetManager&) = delete;
  TXDecalSetManager& operator=(const TXDecalSetManager&) = delete;

  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AValue) { FProject = AValue; }
  TXDecalSetList* DecalSetList() const { return FDecalSetList.get(); }
  TXRiverDecalSetList* RiverDecalSetList() const { return FRiverDecalSetList.get(); }

private:
  TXProject* FProject = nullptr;               // not owned
  std::unique_ptr<TXDecalSetList> FDecalSetList;
  std::unique_ptr<TXRiverDecalSetList> FRiverDecalSetList;
};
