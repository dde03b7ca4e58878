// lod_actor.h - the level-of-detail actor: the one shared model of an object type. It holds
// variants (TXLODActorCollection, chosen by index or name), each with levels of detail
// (TXLODActorItem) chosen by squared camera distance and an optional imposter builder for its far
// view; each level's mesh comes from a model file shared through the mesh objects library. The
// actor reads and writes its description file (".actor"), prepares display lists, builds
// imposters, answers ray casts, keeps the distances of pooled drawing and shader levels of detail,
// and fills the pooled vertex batch.
// Main thread. Variants are shared by the actors assigned from one another and freed with the
// last of them; levels release their mesh data when freed. Proxies draw the actor; it never draws
// itself in the scene graph.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/octree.h"
#include "qvrbase/mesh/base_actor.h"
#include "qvrbase/mesh/shader_lod.h"

// A description file that cannot be read.
class EInvalidLODActorFile : public Exception { public: using Exception::Exception; };

class TImposter;
class TQVRListHandle;
class TQVRStaticImposterBuilder;
class TXDynamicUniforms;
class TXLightShaderInterface;
class TXLODActor;
class TXLODActorCollection;
class TXLODActorLibItem;
class TXMeshObjectsData;
class TXMeshObjectsLibrary;

// A level and a variant are persistent objects without published properties of their own (the
// actor publishes its current ones).
class TXLODActorItem : public TPersistent
{
public:
  TXLODActorItem(TXLODActorCollection* AOwner, Integer AIndex);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  ~TXLODActorItem();                           // releases its mesh data
  TXLODActorItem(const TXLODActorItem&) = delete;
  TXLODActorItem& operator=(const TXLODActorItem&) = delete;

  TXLODActorCollection* Owner() const { return FOwner; }
  Integer Index() const { return FIndex; }
  void SetIndex(Integer AValue) { FIndex = AValue; }
  TXLODActor* Actor() const;

  // Only a file that exists; the extension picks the reader (EInvalidVectorFile for none).
  void LoadMeshObjectsFromFile(const String& AFileName);
  void LoadMeshObjects(const String& AFileName, TStream* AStream);
  const String& MeshFileName() const { return FMeshFileName; }
  TXMeshObjectsData* MeshData() const { return FMeshData; }
  // Takes a reference on data made elsewhere (tools and tests build models in code).
  void SetMeshData(TXMeshObjectsData* AData);
  bool OwnsMeshData() const { return FOwnsData; }
  TMeshObjectList& MeshObjects() const;
  // The list mode of the level's mesh data (TXMeshObjectsData::ListMode).
  Integer ListMode() const;
  // The level's own display list of its geometry, which the actor draws when it compiles no
  // frame lists (RenderOptimizeOptions without baroCompileFrameOnRequest): each level shows its
  // own mesh. Made on the first such draw; 0 until then and after ReleaseGeometryList.
  Cardinal GeometryList() const;
  bool GeometryListValid() const { return FGeometryListValid; }
  // The next draw compiles the list again into the same name (the mesh or the actor changed).
  void InvalidateGeometryList() { FGeometryListValid = false; }
  // Frees the list's GL name.
  void ReleaseGeometryList();

  void GetExtents(TVector3f& AMin, TVector3f& AMax);
  TVector3f GetExtentsMax();
  TVector3f GetHalfExtents();
  TVector3f GetBarycenter();
  void GetFrameExtents(Integer AFrame, TVector3f& AMin, TVector3f& AMax);
  void ResetCaches();
  // The nearest triangle hit between two world points; point and normal in world space.
  bool RayCast(const TVector4f& AStart, const TVector4f& AEnd, TVector4f* ANormal, TVector4f* APoint);

  Single DistanceMin() const { return FDistanceMin.Value(); }
  Single DistanceMin2() const { return FDistanceMin.Squared(); }
  void SetDistanceMin(Single AValue) { FDistanceMin.Set(AValue); }
  Single DistanceMax() const { return FDistanceMax.Value(); }
  Single DistanceMax2() const { return FDistanceMax.Squared(); }
  void SetDistanceMax(Single AValue) { FDistanceMax.Set(AValue); }

  Integer ScaleFrames = 1;
  bool TangentSpace = false;
  bool TangentSpaceFake = false;
  Integer BinormalsTexCoordIndex = 1;
  Integer TangentsTexCoordIndex = 2;
  Integer WeightsTexCoordIndex = 4;
  Integer MatIndicesTexCoordIndex = 5;
  Integer NumBonesTexCoordIndex = 6;
  String TangentSpaceFileName;
  bool HardwareSkinning = false;
  TActorFrameInterpolation FrameInterpolation = afpNone;

private:
  void ComputeExtents();
  void ReleaseMeshData();

  TXLODActorCollection* FOwner;                // not owned
  Integer FIndex;
  String FMeshFileName;
  TVector3f FHalfExtents{}, FExtentsMin{}, FExtentsMax{}, FBarycenter{};
  bool FHalfExtentsDone = false, FExtentsDone = false, FBarycenterDone = false;
  TXSquaredDistance FDistanceMin, FDistanceMax;
  TXMeshObjectsData* FMeshData;                // one reference held
  bool FOwnsData = false;
  friend class TXLODActor;
  std::unique_ptr<TQVRListHandle> FGeometryList;   // made on first use
  bool FGeometryListValid = false;
};

class TXLODActorCollection : public TPersistent
{
public:
  TXLODActorCollection(TXLODActor* AOwner, Integer AIndex);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  ~TXLODActorCollection();
  TXLODActorCollection(const TXLODActorCollection&) = delete;
  TXLODActorCollection& operator=(const TXLODActorCollection&) = delete;

  // The actor that made the variant (nullptr once it is gone and another actor shares it).
  TXLODActor* Owner() const { return FOwner; }
  void DetachOwner() { FOwner = nullptr; }
  Integer Index() const { return FIndex; }
  void SetIndex(Integer AValue);               // renumbers nothing else
  String Name;

  Integer Count() const { return Integer(FLevels.size()); }
  TXLODActorItem* AddLODItem();
  void DeleteLODItem(Integer AIndex);
  TXLODActorItem* GetLODItem(Integer AIndex) const;       // nullptr out of range
  TXLODActorItem* FindLODItem(Single AMin, Single AMax) const;
  void Clear();
  void ReleaseHandles();
  bool Prepared = false;

  // The last level whose DistanceMin squared is at most AD2; the last level when none; -1 without.
  Integer LODForSqrDistance(Single AD2) const;
  // The same, only for AD2 at or beyond the actor's pooling distance.
  Integer LODForPooledDistance(Single AD2) const;

  TVector3f GetHalfExtents();
  void GetExtents(TVector3f& AMin, TVector3f& AMax);
  void GetFrameExtents(Integer AFrame, TVector3f& AMin, TVector3f& AMax);

  TQVRStaticImposterBuilder* ImposterBuilder() const { return FImposterBuilder.get(); }
  TQVRStaticImposterBuilder* CreateImposterBuilder();
  bool Impostored = false;
  Integer ImposterFrame = 0;
  // The level whose triangles the octree holds; past the levels level 0 is used (logged).
  Integer CollisionMeshIndex = 0;
  // Made on the first octree cast; nullptr without levels.
  TOctree* Octree();
  void FreeOctree() { FOctree.reset(); }

  // Every level's geometry list is compiled again at its next draw.
  void InvalidateGeometryLists();
  // The level list node "LODList.items" and the imposter node of a description file.
  void LoadFromParserStruct(const TQVRParserStruct* ALevels);
  void LoadImposterFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* AVariant) const;

private:
  TXLODActor* FOwner;                          // not owned
  Integer FIndex;
  std::vector<std::unique_ptr<TXLODActorItem>> FLevels;
  std::unique_ptr<TOctree> FOctree;
  std::unique_ptr<TQVRStaticImposterBuilder> FImposterBuilder;
};

class TXLODActor : public TXBaseActor
{
public:
  explicit TXLODActor(TComponent* AOwner);
  ~TXLODActor() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The base actor's assignment; from another LOD actor it shares its variants and copies the
  // indices, distances, pooling, shader LOD list, uniforms, group and custom extents.
  void Assign(const TPersistent* ASource) override;
  void FreeGLHandles() override;
  String GetInfoText() override;               // "<LibActorName>(<LODIndex>)"
  TVector4f GetUnscaledDimensions() override;
  void RenderContent(TQVRRenderContextInfo&, bool, bool) override {}
  TMeshObjectList* GetMeshObjects() override;
  std::vector<Cardinal>& GetHandleList() override;
  // With baroCompileFrameOnRequest the actor's frame lists; without it the current level's own
  // geometry list (TXLODActorItem::GeometryList), so that every level draws its own mesh; the
  // inherited list without a level.
  Cardinal GetDisplayList(TQVRRenderContextInfo& ARci) override;
  // Also every level's geometry list of every variant is compiled again at its next draw.
  void MarkStructureChanged() override;
  Integer MeshListMode() const override;
  void ApplyAutoCentering() override;
  void ApplyAutoScaling() override;
  void DetectColors();

  // ---- variants and levels ----
  TXLODActorCollection* AddActor();
  void DeleteActor(Integer AIndex);
  void DeleteAllActors();
  void DeleteLODItem(Integer AActor, Integer ALevel);
  TXLODActorCollection* GetActor(Integer AIndex) const { return FActorList[size_t(AIndex)].get(); }
  bool IsValidActor(Integer AIndex) const { return AIndex >= 0 && AIndex < ActorCount(); }
  bool IsValidActorLOD(Integer AIndex, Integer ALevel) const;
  TXLODActorItem* GetLODActorItem(Integer AIndex, Integer ALevel) const;
  TMeshObjectList* GetLODMeshObjects(Integer AIndex, Integer ALevel);
  TXLODActorCollection* FindActorByName(const String& AName) const;
  Integer ActorCount() const { return Integer(FActorList.size()); }
  String ActorName() const;
  void SetActorName(const String& AName);
  Integer LODCount() const;
  Integer ActorIndex() const { return FActorIndex; }
  void SetActorIndex(Integer AValue);
  Integer LODIndex() const { return FLODIndex; }
  void SetLODIndex(Integer AValue);
  void SetDirectActorIndex(Integer AValue) { FActorIndex = AValue; }
  void SetDirectLODIndex(Integer AValue) { FLODIndex = AValue; }
  TXLODActorCollection* GetCurrentLODActorCollection() const;
  TXLODActorItem* GetCurrentLODActorItem();
  TXMeshObjectsData* GetMeshData();
  void SelectCoarserLOD(Integer ACount);

  // ---- drawing ----
  void RenderCurrent(TQVRRenderContextInfo& ARci);
  void PrepareDisplayLists(TQVRRenderContextInfo& ARci);
  void BuildImposters(TQVRRenderContextInfo& ARci);
  // The builder's imposter of the variant for AOwner (its scale sizes it); nullptr for a variant
  // without one. Give it back with ReleaseImposter.
  TImposter* CreateImposter(Integer AIndex, TQVRBaseSceneObject* AOwner);
  // One reference of the imposter less; at none it is freed, also after its builder has gone.
  void ReleaseImposter(TImposter* AImposter);
  void RenderForImposter(TQVRRenderContextInfo& ARci, TImposter* AImposter);
  void InvalidateImposters();

  // ---- the pooled vertex batch ----
  void BeginPooledBatch(TQVRRenderContextInfo& ARci, Integer AMemberCount);
  void AddToPooledBatch(TQVRRenderContextInfo& ARci, const TMatrix4f& AMatrix);
  void FlushPooledBatch(TQVRRenderContextInfo& ARci);
  Integer PooledFlushes() const { return FPooledFlushes; }   // draws of the batch since the last Begin

  // ---- distances ----
  void PrepareIMDistances();
  void PrepareShaderLODs(TXLightShaderInterface* ALightShader);
  void FitDistanceMax();
  void ResetLODSettings();

  // ---- ray casts (variant AIndex; points in world space) ----
  bool RayCast(Integer AIndex, const TVector4f& AStart, const TVector4f& AEnd, TVector4f* ANormal, TVector4f* APoint);
  bool OctreeRayCast(Integer AIndex, const TVector4f& AStart, const TVector4f& AEnd, TVector3f* ATriangle,
                     TVector4f* ANormal, TVector4f* APoint);
  bool OctreeRayCastPoint(Integer AIndex, const TVector4f& AStart, const TVector4f& AEnd, TVector4f* ANormal,
                          TVector4f* APoint);
  bool OctreeSphereSweep(Integer AIndex, const TVector4f& AStart, const TVector4f& AEnd, TVector4f* ANormal,
                         TVector4f* APoint, Single AVelocity, Single ARadius);

  // ---- files: the description (".actor") and the transformation frames ----
  void LoadFromFile(const String& AFileName) override;
  void LoadFromStream(const String& AFileName, TStream* AStream) override;
  void SaveToFile(const String& AFileName) override;
  void SaveToStream(const String& AFileName, TStream* AStream) override;
  void LoadTransformationFramesFile(const String& AFileName);
  const String& FileNameTransformationFrameList() const { return FFileNameTransformationFrameList; }

  // ---- settings ----
  Single SqrDistanceToCamera = 0;
  Single DistanceMax() const { return FDistanceMax.Value(); }
  Single DistanceMax2() const { return FDistanceMax.Squared(); }
  void SetDistanceMax(Single AValue) { FDistanceMax.Set(AValue); }
  String LibActorName;
  TXMeshObjectsLibrary* MeshObjectsLibrary = nullptr;   // not owned
  Single HorizonRadiusFactor = 1;
  Integer SortID = 0;
  bool MeshPooled = false;
  TXPoolOption MeshChildPooled = poNone;
  Single MeshPoolMinDist() const { return FMeshPoolMinDist.Value(); }
  Single MeshPoolMinDist2() const { return FMeshPoolMinDist.Squared(); }
  void SetMeshPoolMinDist(Single AValue) { FMeshPoolMinDist.Set(AValue); }
  Single MeshPoolMaxDist() const { return FMeshPoolMaxDist.Value(); }
  Single MeshPoolMaxDist2() const { return FMeshPoolMaxDist.Squared(); }
  void SetMeshPoolMaxDist(Single AValue) { FMeshPoolMaxDist.Set(AValue); }
  Single MeshChildPoolMaxDist() const { return FMeshChildPoolMaxDist.Value(); }
  Single MeshChildPoolMaxDist2() const { return FMeshChildPoolMaxDist.Squared(); }
  void SetMeshChildPoolMaxDist(Single AValue) { FMeshChildPoolMaxDist.Set(AValue); }
  Single MeshPoolMinDistIM2 = 0, MeshPoolMaxDistIM2 = 0;
  TXShaderLODList& ShaderLODList() { return *FShaderLODList; }
  bool ShaderLODsPrepared = false;
  TXDynamicUniforms& DynamicUniforms() { return *FDynamicUniforms; }
  Integer AAGroup = -1;
  std::vector<TXLODActor*> AAGroups;           // not owned: one slot per group pattern
  TXLODActorLibItem* LibItemOwner = nullptr;   // not owned
  Single TagFloat = 0;                         // with Tag 300: the squared distance limit of passes without colour
  bool CustomExtents = false;
  TVector3f CustomExtentsMin{-0.5f, -0.5f, -0.5f};
  TVector3f CustomExtentsMax{0.5f, 0.5f, 0.5f};

private:
  friend class TXLODActorItem;
  void ForgetLevel() { FCurrentLevel = nullptr; }
  void ReadDescription(const TQVRParserStruct& ARoot);
  void WriteDescription(TQVRParserStruct& ARoot);
  // The variant's octree and the ray of two world points in the actor's space; nullptr for none.
  TOctree* OctreeRay(Integer AIndex, const TVector4f& AStart, const TVector4f& AEnd, TVector4f& AOrigin, TVector4f& ADir);
  void AddBatchVertices(TQVRRenderContextInfo& ARci, const TMatrix4f& AMatrix, TXMeshObjectsData& ABatch);

  std::vector<std::shared_ptr<TXLODActorCollection>> FActorList;
  Integer FActorIndex = 0, FLODIndex = 0;
  TXLODActorItem* FCurrentLevel = nullptr;     // not owned; nullptr: look up again
  TXSquaredDistance FDistanceMax;
  String FFileNameTransformationFrameList;
  TXSquaredDistance FMeshPoolMinDist, FMeshPoolMaxDist, FMeshChildPoolMaxDist;
  std::unique_ptr<TXShaderLODList> FShaderLODList;
  std::unique_ptr<TXDynamicUniforms> FDynamicUniforms;
  Integer FPooledFlushes = 0;
};
