// cover_manager.h - the map's ground cover: the cover meshes (one mesh object per level of detail),
// their materials and the cover objects that grow on each tile material. Nothing is placed ahead:
// the height field's cover pass derives every instance from its cell each frame and emits it through
// the mesh into one triangle batch the manager opens and closes. Owned by the map. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/tree_file.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/mesh/base_mesh.h"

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

// The cover objects of one tile material.
class TXCoverObjLibrary
{
public:
  TXCoverObj* Add();
  Integer Count() const { return Integer(FItems.size()); }
  TXCoverObj* Get(Integer AIndex) const { return FItems[size_t(AIndex)].get(); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TXCoverObj>> FItems;
};

// Entry k serves the tile material whose index is k.
class TXCoverLibrary
{
public:
  TXCoverObjLibrary* Add();
  Integer Count() const { return Integer(FItems.size()); }
  TXCoverObjLibrary* Get(Integer AIndex) const { return FItems[size_t(AIndex)].get(); }
  void Clear() { FItems.clear(); }

private:
  std::vector<std::unique_ptr<TXCoverObjLibrary>> FItems;
};

// One level of detail of a cover mesh; distances keep their squares.
struct TXLODData
{
  Single DMin = 0, DMin2 = 0, DMax = 0, DMax2 = 0;
  Integer Index = 0;
  String File;
};

// One cover model: its mesh objects are its levels of detail (level k draws mesh object k). Created
// for direct drawing and invisible, so the scene never draws it by itself.
class TXCoverMesh : public TQVRBaseMesh
{
public:
  explicit TXCoverMesh(TXCoverMeshLibrary* AOwnerLibrary);

  // Empties the levels and mesh objects, then reads the node's keys and merges the level files.
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  // The last level whose DMin squared is not above ASquaredDistance; the last level when none
  // (-1 without levels).
  Integer SelectLOD(Single ASquaredDistance) const;
  // Emits one instance of CurrentLOD at AP, standing on the unit normal AN and facing AU, into the
  // open batch; nothing when the level has no mesh object or face group. The faded forms scale by
  // the distance, the waving forms add the wind coordinates of the grass shader.
  void DrawInstance(const TVector4f& AP, const TVector4f& AN, const TVector4f& AU);
  void DrawInstanceFaded(const TVector4f& AP, const TVector4f& AN, const TVector4f& AU, Single ASquaredDistance);
  void DrawInstanceWaving(const TVector4f& AP, const TVector4f& AN, const TVector4f& AU);
  void DrawInstanceFadedWaving(const TVector4f& AP, const TVector4f& AN, const TVector4f& AU, Single ASquaredDistance);

  TXCoverMeshLibrary* OwnerLibrary() const { return FOwnerLibrary; }
  std::vector<TXLODData> LODs;
  Integer CurrentLOD = 0;
  Single DMax = 0, DMax2 = 0;
  bool FadeScale = false;
  Single FadeDMin = 0, FadeDMin2 = 0;
  Single FadePower = 2;
  TVector3f FadeMaxScale{1.3f, 1.3f, 2.0f};
  TVector3f FadeMinScale{0, 0, 0};
  Single WavingFreq = 0, WavingAmp = 0;
  TVector3f Translate{0, 0, 0};
  TVector3f CoverScale{1, 1, 1};
  TVector4f CoverDirection{1, 0, 0, 0};
  TVector4f CoverUp{0, 1, 0, 0};

private:
  void Emit(const TVector4f& AP, const TVector4f& AN, const TVector4f& AU, const TVector3f& AScale, bool AWaving);
  TXCoverMeshLibrary* FOwnerLibrary;  // not owned
};

class TXCoverMeshLibrary
{
public:
  TXCoverMeshLibrary();
  ~TXCoverMeshLibrary();
  TXCoverMesh* Add();
  Integer Count() const { return Integer(FItems.size()); }
  TXCoverMesh* Get(Integer AIndex) const { return FItems[size_t(AIndex)].get(); }
  void Clear() { FItems.clear(); }

  // Counted by the instances of the pass running; zeroed when a pass begins.
  Integer InstanceCount = 0;
  Integer TriangleCount = 0;
  // The scene time of the last progress step (the wind's phase).
  Single Time = 0;

private:
  std::vector<std::unique_ptr<TXCoverMesh>> FItems;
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
