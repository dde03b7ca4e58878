// cover_manager.h - the map's ground cover: the cover meshes (one mesh object per level of detail),
// their materials and the cover objects that grow on each tile material. Nothing is placed ahead:
// the height field's cover pass derives every instance from its cell each frame and emits it through
// the mesh into one triangle batch the manager opens and closes. Owned by the map. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/tree_file.h"
#include "qvrbase/core/vector_types.h"

class TQVRLibMaterial;
class TQVRMaterialLibrary;
class TQVRParserStruct;
struct TQVRRenderContextInfo;
class TXCoverMeshLibrary;

// One kind of cover that may grow on a tile. Spacings are cells per instance along a side.
struct TXCoverObj
{
  Single MaxFreq = 0, AverageFreq = 0, MinFreq = 0;
  Single LerpPower = 1;
  Single Depth = 0;
  Single AverageDist = 0;
  Single Rand = 1;
  Integer Season = 0;
  Integer NumCells = 1;
  std::vector<Integer> MeshIndices;
  std::vector<Single> MeshFreqs;
  Single MeshFreqSum = 1;
  std::vector<Integer> MaterialIndices;

  void LoadFromParserStruct(const TQVRParserStruct* ANode);
};

// An owned list of cover entries: Add appends an empty one.
template <class T> class TXCoverList
{
public:
  T* Add()
  {
    FItems.push_back(std::make_unique<T>());
    return FItems.back().get();
  }
  Integer Count() const { return Integer(FItems.size()); }
  T* Get(Integer AIndex) const { return FItems[size_t(AIndex)].get(); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<T>> FItems;
};

// The cover objects of one tile material.
class TXCoverObjLibrary : public TXCoverList<TXCoverObj>
{
};

// Entry k serves the tile material whose index is k.
class TXCoverLibrary : public TXCoverList<TXCoverObjLibrary>
{
public:
  // Emptied, then one entry per child of the node's "tiles" (its "objects" the cover objects);
  // nothing changes when the node has no "tiles".
  void LoadFromStruct(const TQVRParserStruct* ANode);
};

// The cover file stays readable as a tree (the resources load it as one); its first section is
// also read into the meshes, the cover objects and the settings.
class TXCoverManager : public TQVRTreeFile
{
public:
  TXCoverManager();
  ~TXCoverManager() override;

  // A missing file changes nothing; an existing one is kept as a tree and its first section read.
  bool LoadFromFile(const String& AFileName) override;
  bool LoadFromStream(TStream* AStream) override;
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  // Empties the tree, the meshes, the cover objects and the materials.
  void Clear() override;

  // Open and close the triangle batch of a pass under material 0 (lit from both sides when
  // TwoSideLightLerp is set; the material's colours are restored at the end). Without material 0
  // the batch is opened with the current state.
  void BeginPass(TQVRRenderContextInfo& ARci);
  void EndPass(TQVRRenderContextInfo& ARci);

  TQVRMaterialLibrary* MaterialLibrary() const { return FMaterialLibrary.get(); }
  TXCoverLibrary* Tiles() const { return FTiles.get(); }
  TXCoverMeshLibrary* Meshes() const { return FMeshes.get(); }
  TQVRLibMaterial* PassMaterial() const { return FPassMaterial; }

  String MatLibFile;
  Single DepthMax = 0, DepthMax2 = 0;
  bool TwoSideLightLerp = false;
  Single BackLightLerpFactor = 0;
  bool AdvanceMode = false;

private:
  std::unique_ptr<TQVRMaterialLibrary> FMaterialLibrary;
  std::unique_ptr<TXCoverLibrary> FTiles;
  std::unique_ptr<TXCoverMeshLibrary> FMeshes;
  TQVRLibMaterial* FPassMaterial = nullptr;  // not owned; while a pass runs
  TVector4f FSavedColours[8]{};
};
