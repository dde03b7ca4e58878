// cover_mesh.h - the ground cover's meshes: one cover model per entry, its mesh objects its levels of
// detail, each instance emitted vertex by vertex into the cover pass's open batch. Owned by the
// cover manager. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "qvrbase/mesh/base_mesh.h"

class TQVRParserStruct;
class TXCoverMeshLibrary;
class TQVRListHandle;

// One level of detail of a cover mesh; distances keep their squares.
struct TXLODData
{
  Single DMin = 0, DMin2 = 0, DMax = 0, DMax2 = 0;
  Integer Index = 0;
  String File;
};

// The levels of a cover mesh, in file order.
class TXLODDataList : public std::vector<TXLODData>
{
public:
  // A new last entry: both distances 0, index 0, no file.
  TXLODData& Add() { return emplace_back(); }
  Integer Count() const { return Integer(size()); }
};

// One cover model: its mesh objects are its levels of detail (level k draws mesh object k). Created
// for direct drawing and invisible, so the scene never draws it by itself.
class TXCoverMesh : public TQVRBaseMesh
{
public:
  explicit TXCoverMesh(TXCoverMeshLibrary* AOwnerLibrary);
  ~TXCoverMesh() override;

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

  // Drawn as a scene object (the cover pass never does): the level CurrentLOD, through a display
  // list per level compiled on first use.
  void FreeGLHandles() override;
  Cardinal GetDisplayList(TQVRRenderContextInfo& ARci) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  // Triangles of the mesh object of CurrentLOD; 0 without it.
  Integer GetTriangleCount() const;

  TXCoverMeshLibrary* OwnerLibrary() const { return FOwnerLibrary; }
  TXLODDataList LODs;
  std::vector<std::unique_ptr<TQVRListHandle>> LODLists;   // per level, created on demand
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
  // Emptied, then one mesh per child of the node's "meshes"; nothing changes when it has none.
  void LoadFromStruct(const TQVRParserStruct* ANode);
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

