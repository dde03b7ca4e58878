// mesh_objects.h - the unit of geometry every model is made of: a named point list with normals
// (TBaseMeshObject), the drawable mesh object with texture coordinates, colours, face groups and
// extra coordinate sets for tangents and binormals (TMeshObject), and the list a base mesh owns
// (TMeshObjectList); their archives, normals, tangent space, triangle access, extents, drawing
// through client arrays or immediate mode, and the check of their indices.
// Main thread. A list owns its mesh objects; a mesh object owns its lists and face groups; owner
// links are not owned.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/silhouette.h"
#include "qvrbase/core/vector_lists.h"
#include "qvrbase/mesh/mesh_lists.h"
#include "rtl/sets.h"

class TFaceGroups;
class TMeshObjectList;
class TQVRBaseMesh;
class TQVRMaterialLibrary;
struct TQVRRenderContextInfo;

// Mesh data that would make drawing read outside a list: "Mesh object "<name>": <what>".
class EInvalidMeshData : public Exception { public: using Exception::Exception; };

// Appends the triangles of a strip: (s[k], s[k+1], s[k+2]) for even k, (s[k+2], s[k+1], s[k]) for
// odd k. Fewer than 3 items append nothing.
void StripToTriangles(const TAffineVectorList& AStrip, TAffineVectorList& ADestination);
// The same over APoints[AIndices[k]]; the indices must lie inside APoints.
void IndexedStripToTriangles(const TAffineVectorList& APoints, const TIntegerList& AIndices, TAffineVectorList& ADestination);

class TBaseMeshObject : public TPersistentObject
{
public:
  TBaseMeshObject();
  ~TBaseMeshObject() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Version 1: name, points, normals, Shown. Reads versions 0 (Shown True) and 1.
  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;

  virtual void Clear();                            // points and normals
  // Component-wise bounds of the points; +inf / -inf without points.
  virtual void GetExtents(TVector3f& AMin, TVector3f& AMax) const;
  // Fills ExtentMin / ExtentMax from GetExtents while both are exactly (0, 0, 0).
  virtual void UpdateCachedExtents();
  virtual void AddToBarycenter(TVector3f& ASum, Integer& ACount) const;
  virtual void Translate(const TVector3f& AOffset);  // points only
  // A copy of the points when their number is a multiple of 3, else an empty list; ANormals (when
  // given) gets the normals. ACoordinates is not used here.
  virtual std::unique_ptr<TAffineVectorList> CollectTriangles(TAffineVectorList* ACoordinates, TAffineVectorList* ANormals);

  void SetPoints(const TAffineVectorList& AList) { FPointList.Assign(&AList); }
  void SetNormals(const TAffineVectorList& AList) { FNormalList.Assign(&AList); }
  // Smooth normals from the triangles of AIndices (APrimitive 0 a triangle list, 1 a strip; any
  // other value gives no triangles). Without ANormalIndices the normals follow the points one to
  // one; with it, one new normal per point is appended and its index added per corner. The
  // indices must lie inside the point list.
  void ComputeNormals(const TIntegerList& AIndices, Integer APrimitive, TIntegerList* ANormalIndices);

  const String& ObjectName() const { return FObjectName; }
  void SetObjectName(const String& AName) { FObjectName = AName; }
  TAffineVectorList& PointList() { return FPointList; }
  const TAffineVectorList& PointList() const { return FPointList; }
  TAffineVectorList& NormalList() { return FNormalList; }
  const TAffineVectorList& NormalList() const { return FNormalList; }
  bool Shown() const { return FShown; }
  void SetShown(bool AValue) { FShown = AValue; }
  const TVector3f& ExtentMin() const { return FExtentMin; }
  const TVector3f& ExtentMax() const { return FExtentMax; }

  // Raises EInvalidMeshData "Mesh object "<name>": <AWhat>".
  [[noreturn]] void RaiseInvalid(const String& AWhat) const;

private:
  String FObjectName;
  TAffineVectorList FPointList;
  TAffineVectorList FNormalList;
  bool FShown = true;
  TVector3f FExtentMin{}, FExtentMax{};
};

enum TMeshObjectLayout : Byte { molTriangles, molStrip, molFaceGroups };
enum TMeshObjectDrawOption { mdoBatchByMaterial };
using TMeshObjectDrawOptions = TSet<TMeshObjectDrawOption, mdoBatchByMaterial>;

class TMeshObject : public TBaseMeshObject, public TConnectivityMeshObject
{
public:
  using TOwnerArg = TMeshObjectList*;
  // Coordinate set i is drawn on texture unit i: at most this many sets.
  static constexpr Integer cMaxCoordSets = 8;

  // With AOwner the object appends itself to that list (the list then frees it).
  explicit TMeshObject(TMeshObjectList* AOwner = nullptr);
  ~TMeshObject() override;                         // leaves its owner list
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Version 2 after the base data. Reads versions 0 to 2; an older one keeps the coordinate sets
  // and their numbers. Raises EFilerException for more than cMaxCoordSets sets or a set number
  // outside 0..cMaxCoordSets-1.
  void WriteToFiler(TVirtualWriter& AWriter) const override;
  void ReadFromFiler(TVirtualReader& AReader) override;

  void Clear() override;
  std::unique_ptr<TAffineVectorList> CollectTriangles(TAffineVectorList* ACoordinates, TAffineVectorList* ANormals) override;
  virtual void BuildTangentSpace();
  virtual void BuildFakeTangentSpace();
  virtual void FlattenFaceGroups();
  virtual Integer TriangleCount() const;
  virtual void PrepareTextures(TQVRRenderContextInfo& ARci);
  virtual void DrawMesh(TQVRRenderContextInfo& ARci);
  virtual void NotifyFaceGroups();
  // Against fresh extents, bounds included.
  virtual bool PointInExtents(const TVector3f& APoint) const;
  // Raises EInvalidMeshData for an index that lies outside the channel it reads (see Validate in
  // the .cpp); descendants add their own checks. Loaders and archive readers run it.
  virtual void Validate() const;

  void LinkMaterials(TQVRMaterialLibrary* ALibrary);
  void UnlinkMaterials();

  // Appends empty sets until AIndex exists; raises EListError outside 0..cMaxCoordSets-1.
  TAffineVectorList& GetCoordSet(Integer AIndex);
  Integer CoordSetCount() const { return Integer(FCoordSets.size()); }
  // nullptr beyond the last set.
  const TAffineVectorList* CoordSetIfAny(Integer AIndex) const;
  TAffineVectorList& GetTangents() { return GetCoordSet(FTangentSet); }
  TAffineVectorList& GetBinormals() { return GetCoordSet(FBinormalSet); }
  Integer TangentSet() const { return FTangentSet; }
  Integer BinormalSet() const { return FBinormalSet; }
  void SetTangentSet(Integer AValue) { FTangentSet = AValue; }
  void SetBinormalSet(Integer AValue) { FBinormalSet = AValue; }
  void SetColors(const TVectorList& AList) { FColorList.Assign(&AList); }

  // Corners of triangle ATriangle by Layout; in molFaceGroups a triangle beyond the groups reads
  // or writes nothing.
  void GetTrianglePoints(Integer ATriangle, const TAffineVectorList& ASource, TVector3f& A, TVector3f& B, TVector3f& C) const;
  void GetTriangleNormals(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const;
  void GetTriangleCoords(Integer ATriangle, TVector3f& A, TVector3f& B, TVector3f& C) const;
  void AddToTriangleCorners(Integer ATriangle, TAffineVectorList& AList, const TVector3f& A, const TVector3f& B,
                            const TVector3f& C) const;
  // Empties both sets, then builds the ones asked for from the triangles (see the .cpp).
  void ComputeTangentSpace(bool ABuildBinormals, bool ABuildTangents);

  // ---- drawing ----
  void DeclareArrays(TQVRRenderContextInfo& ARci, bool AForce);
  void ReleaseArrays(TQVRRenderContextInfo& ARci);
  void EnableLightmapUnit(TQVRRenderContextInfo& ARci);
  void DisableLightmapUnit();

  // ---- the connectivity's view ----
  TAffineVectorList* ConnectivityVertices() override { return &PointList(); }
  Integer ConnectivityFaceGroupCount() const override;
  Byte ConnectivityFaceGroupMode(Integer AGroup) const override;
  const TIntegerList* ConnectivityFaceGroupIndices(Integer AGroup) const override;
  Integer ConnectivityFaceGroupTriangleCount(Integer AGroup) const override;

  TMeshObjectList* Owner() const { return FOwner; }
  // Only the owning list sets it (after reading, and nullptr before it frees the object).
  void SetOwner(TMeshObjectList* AOwner) { FOwner = AOwner; }
  TAffineVectorList& CoordList() { return FCoordList; }
  const TAffineVectorList& CoordList() const { return FCoordList; }
  TTexPointList& LightmapCoordList() { return FLightmapCoordList; }
  const TTexPointList& LightmapCoordList() const { return FLightmapCoordList; }
  TVectorList& ColorList() { return FColorList; }
  const TVectorList& ColorList() const { return FColorList; }
  TFaceGroups& GroupList() { return *FGroupList; }
  const TFaceGroups& GroupList() const { return *FGroupList; }
  TMeshObjectLayout Layout() const { return FLayout; }
  void SetLayout(TMeshObjectLayout AValue) { FLayout = AValue; }
  TMeshObjectDrawOptions DrawOptions() const { return FDrawOptions; }
  void SetDrawOptions(TMeshObjectDrawOptions AValue) { FDrawOptions = AValue; }
  bool ArraysDeclared() const { return FArraysDeclared; }
  bool LightmapUnitOn() const { return FLightmapUnitOn; }
  Integer ActiveLightmap() const { return FActiveLightmap; }
  void SetActiveLightmap(Integer AValue) { FActiveLightmap = AValue; }
  Integer DeclaredMapMask() const { return FDeclaredMapMask; }
  bool TangentSpaceReady() const { return FTangentSpaceReady; }
  // The base mesh of the owner list, nullptr when detached.
  TQVRBaseMesh* OwnerMesh() const;

protected:
  // The coordinate set AIndex when it holds one entry per point, else nullptr.
  const TAffineVectorList* PerPointCoordSet(Integer AIndex) const;

private:
  void DrawImmediate(TQVRRenderContextInfo& ARci);
  void DrawFaceGroups(TQVRRenderContextInfo& ARci);
  // The face group holding triangle ATriangle and its index inside the group; nullptr beyond.
  const class TFaceGroup* FindTriangleGroup(Integer ATriangle, Integer& ALocal) const;
  // The three corner indices of triangle ATriangle; false when there is none.
  bool TriangleCorners(Integer ATriangle, Integer& A, Integer& B, Integer& C) const;
  bool ArraysLocked() const;

  TMeshObjectList* FOwner = nullptr;                          // not owned
  TAffineVectorList FCoordList;
  TTexPointList FLightmapCoordList;
  TVectorList FColorList;
  std::unique_ptr<TFaceGroups> FGroupList;
  TMeshObjectLayout FLayout = molTriangles;
  TMeshObjectDrawOptions FDrawOptions;
  bool FArraysDeclared = false;
  bool FLightmapUnitOn = false;
  Integer FActiveLightmap = -1;
  std::vector<std::unique_ptr<TAffineVectorList>> FCoordSets;
  Integer FTangentSet = 1;
  Integer FBinormalSet = 2;
  Integer FDeclaredMapMask = 0;
  bool FTangentSpaceReady = false;
  mutable TIntegerList FConnectivityIndices;                  // 0..n-1 for the plain layouts
};

class TMeshObjectList : public TMeshOwningList<TMeshObjectList, TMeshObject>
{
public:
  explicit TMeshObjectList(TQVRBaseMesh* AOwner = nullptr);   // owns and frees its mesh objects
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Reads the items (each must be a mesh object), makes the list their owner, rebuilds the
  // bone-space copies of skeleton mesh objects and validates every object (EInvalidMeshData).
  void ReadFromFiler(TVirtualReader& AReader) override;
  // Drops the material links, detaches and frees every mesh object, forgets the target count and
  // frees the scratch points.
  void Clear() override;

  TQVRBaseMesh* Owner() const { return FOwner; }
  TMeshObject* GetMeshObject(Integer AIndex) const { return static_cast<TMeshObject*>(Items(AIndex)); }
  void Validate() const;

  void LinkMaterials(TQVRMaterialLibrary* ALibrary);
  void UnlinkMaterials();
  void BuildTangentSpaceAll();
  void BuildFakeTangentSpaceAll();
  void SetTangentSetAll(Integer AValue);
  void SetBinormalSetAll(Integer AValue);
  virtual void NotifyFaceGroups();
  void Translate(const TVector3f& AOffset);
  // On the shown mesh objects only.
  virtual void PrepareTextures(TQVRRenderContextInfo& ARci);
  virtual void DrawShown(TQVRRenderContextInfo& ARci);

  // On every morphable mesh object.
  void ShowTarget(Integer AIndex);
  void BlendTargets(Integer AFrom, Integer ATo, Single AFactor);
  // The lowest target count of the morphable mesh objects (0 without any), cached until Clear.
  Integer CommonTargetCount();
  // One morph target of the first mesh object, drawn without copying it (see the .cpp).
  void DrawTargetDirect(TQVRRenderContextInfo& ARci, Integer ATarget);

  // On every skinned mesh object.
  void SetWeightUnitAll(Integer AUnit);
  void SetBoneIndexUnitAll(Integer AUnit);
  void SetBoneCountUnitAll(Integer AUnit);
  Integer BoneTrackTotal() const;

  // From (1e30, 1e30, 1e30) / (-1e30, -1e30, -1e30), widened by every object, shown or not.
  void GetExtents(TVector3f& AMin, TVector3f& AMax) const;
  Integer TriangleCount() const;
  // Every object's triangles in order; an object of an unknown layout adds nothing.
  std::unique_ptr<TAffineVectorList> CollectTriangles(TAffineVectorList* ACoordinates, TAffineVectorList* ANormals);

  Integer TargetCountCache() const { return FTargetCountCache; }
  // Loaders of skinned models give the frame count here (CommonTargetCount answers it).
  void SetTargetCountCache(Integer AValue) { FTargetCountCache = AValue; }

private:
  TQVRBaseMesh* FOwner;                            // not owned
  Integer FTargetCountCache = -1;
  std::unique_ptr<TAffineVectorList> FScratchPoints;
};
