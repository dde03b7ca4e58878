// base_mesh.h - model files and the scene objects that show them: the loader base class
// TVectorFile, the process-wide registry of loaders by file extension, and the base mesh, which
// owns mesh objects and a skeleton, loads, merges and saves them through the loaders, links its
// face groups to a material library, centres, scales, measures, picks and draws itself.
// Main thread. A base mesh owns its mesh object list, skeleton and AutoScaling; its libraries are
// not owned (free notification clears them). A loader lives for one load or save.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/silhouette.h"
#include "qvrbase/scene/scene_objects.h"

class TMeshObjectList;
class TQVRMaterialLibrary;
class TSkeleton;
class TQVRBaseMesh;

// Unknown extensions, and the readers' own faults in model files.
class EInvalidVectorFile : public Exception { public: using Exception::Exception; };

// TMeshNormalsOrientation and TMeshAutoCentering, with their name tables, are the game's
// enumerations (enum_names.h).
using TMeshAutoCenterings = TSet<TMeshAutoCentering, macUseBarycenter>;

// Base of the model file readers and writers. A loader fills the owner mesh's mesh object list
// (and skeleton) from a stream; the base mesh empties both before a full load, checks what it read
// (TMeshObjectList::Validate) and drops what the loader left when it raises.
class TVectorFile : public TDataFile
{
public:
  using TDataFile::TDataFile;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The owner as a base mesh; nullptr for another owner.
  TQVRBaseMesh* GetOwnerMesh() const;
  // The second read of a stream (morph targets onto the mesh objects already loaded); the base
  // raises EInvalidVectorFile.
  virtual void AddMorphTargets(TStream* AStream);
  virtual void SetNormalsOrientation(TMeshNormalsOrientation AValue) { FNormalsOrientation = AValue; }
  TMeshNormalsOrientation NormalsOrientation() const { return FNormalsOrientation; }
  // Animated formats keep every FrameStep-th frame.
  Integer FrameStep() const { return FFrameStep; }
  void SetFrameStep(Integer AValue) { FFrameStep = AValue; }

private:
  TMeshNormalsOrientation FNormalsOrientation = mnoDefault;
  Integer FFrameStep = 1;
};

struct TVectorFileFormat
{
  String Extension;                // lower case, without the dot
  TClass VectorFileClass = nullptr; // a TVectorFile descendant
  String Description;
  Integer DescResID = 0;
};

class TVectorFileFormatsList
{
public:
  // The extension is stored lower-cased.
  void Add(const String& AExtension, const String& ADescription, TClass AClass, Integer AResID);
  // The last registration of the extension (case-insensitive) wins; nullptr when none.
  TClass FindExtension(const String& AExtension) const;
  // By the extension of AFileName (after its last dot). Raises EInvalidVectorFile "Unknown file
  // extension (%s), maybe you forgot to add the support unit to your uses? (%s?)" with the
  // extension as written and "QVRFile" + the extension in upper case.
  TClass LoaderForExtension(const String& AFileName) const;
  Integer Count() const { return Integer(FFormats.size()); }
  const TVectorFileFormat& Items(Integer AIndex) const { return FFormats[std::size_t(AIndex)]; }

private:
  std::vector<TVectorFileFormat> FFormats;
};

// The registry, made on first use and freed when the program ends.
TVectorFileFormatsList& VectorFileRegistry();
// Registers AClass for streaming by name and adds it for AExtension. AClass must be a TVectorFile
// descendant with a constructor taking the owner (EInvalidOperation otherwise).
void AddVectorFileLoader(const String& AExtension, const String& ADescription, TClass AClass);
// Registers the mesh classes for streaming by name (mesh objects, face groups, morph targets,
// skeletons, the free form, the plain mesh). The programs call it at start-up; archive readers
// call it too, so it may run any number of times.
void RegisterMeshClasses();

class TQVRBaseMesh : public TQVRSceneObject, public TConnectivityBaseMesh
{
public:
  explicit TQVRBaseMesh(TComponent* AOwner);
  ~TQVRBaseMesh() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From a base mesh: its settings, AutoScaling, skeleton and mesh objects; then the scene
  // object's assignment.
  void Assign(const TPersistent* ASource) override;
  void FreeGLHandles() override;
  // Half extents, each the larger of |min| and |max| over the mesh objects, cached.
  TVector4f GetUnscaledDimensions() override;
  // The nearest triangle hit, in the mesh's space, answered in world space.
  bool IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal) override;
  std::unique_ptr<TQVRSilhouette> BuildSilhouette(const TQVRSilhouetteParams& AParams) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  // Empties the extents cache, drops the material links, tells the face groups, then the base.
  void MarkStructureChanged() override;

  virtual void SetupLoader(TVectorFile& ALoader);
  virtual void MeshDataChanged();
  virtual void PrepareTextures(TQVRRenderContextInfo& ARci);
  virtual TMeshObjectList* GetMeshObjects() { return FMeshObjects.get(); }
  virtual void AssignMeshObjects(const TMeshObjectList* AList);
  virtual void ApplyAutoCentering();
  virtual void ApplyAutoScaling();
  // Files go through the engine file system (archives included); an empty name does nothing.
  // A load empties the mesh objects and the skeleton first (also before the extension is looked
  // up) and fills them; a merge adds to them. When the loader raises (or reads data that fails the
  // check) a load leaves the mesh empty and a merge takes back what it added.
  virtual void LoadFromFile(const String& AFileName);
  virtual void LoadFromStream(const String& AFileName, TStream* AStream);
  virtual void SaveToFile(const String& AFileName);
  virtual void SaveToStream(const String& AFileName, TStream* AStream);
  virtual void MergeFromFile(const String& AFileName);
  virtual void MergeFromStream(const String& AFileName, TStream* AStream);

  // +inf / -inf without mesh objects.
  void GetExtents(TVector3f& AMin, TVector3f& AMax) const;
  // The mean of all points; (0, 0, 0) without any.
  TVector3f GetBarycenter() const;
  void LinkMaterials();
  void DropMaterialLinks();

  // The list GetMeshObjects gives (a LOD actor's current level); readers fill it.
  TMeshObjectList& MeshObjects() { return *GetMeshObjects(); }
  const TMeshObjectList& MeshObjects() const { return *const_cast<TQVRBaseMesh*>(this)->GetMeshObjects(); }
  TSkeleton& Skeleton() { return *FSkeleton; }
  const TSkeleton& Skeleton() const { return *FSkeleton; }
  TMeshNormalsOrientation NormalsOrientation() const { return FNormalsOrientation; }
  void SetNormalsOrientation(TMeshNormalsOrientation AValue);
  TQVRMaterialLibrary* MaterialLibrary() const { return FMaterialLibrary; }
  void SetMaterialLibrary(TQVRMaterialLibrary* AValue);
  TQVRMaterialLibrary* LightmapLibrary() const { return FLightmapLibrary; }
  void SetLightmapLibrary(TQVRMaterialLibrary* AValue);
  bool UseMeshMaterials() const { return FUseMeshMaterials; }
  void SetUseMeshMaterials(bool AValue);
  bool OverlaySkeleton() const { return FOverlaySkeleton; }
  void SetOverlaySkeleton(bool AValue) { FOverlaySkeleton = AValue; }
  bool IgnoreMissingTextures() const { return FIgnoreMissingTextures; }
  void SetIgnoreMissingTextures(bool AValue) { FIgnoreMissingTextures = AValue; }
  TMeshAutoCenterings AutoCentering() const { return FAutoCentering; }
  void SetAutoCentering(TMeshAutoCenterings AValue) { FAutoCentering = AValue; }
  TQVRCoordinates* AutoScaling() const { return FAutoScaling.get(); }
  void SetAutoScaling(const TQVRCoordinates* AValue) { FAutoScaling->Assign(AValue); }
  bool MaterialsLinked() const { return FMaterialsLinked; }
  // Used for silhouettes when set; owned (freed with the mesh).
  TQVRBaseMeshConnectivity* Connectivity() const { return FConnectivity.get(); }
  void SetConnectivity(std::unique_ptr<TQVRBaseMeshConnectivity> AValue);

  // ---- the connectivity's view ----
  Integer ConnectivityMeshObjectCount() const override;
  TConnectivityMeshObject* ConnectivityMeshObject(Integer AIndex) override;
  bool ConnectivityIsAnimated() const override { return false; }

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;
  // The loader for AFileName, set up for this mesh.
  std::unique_ptr<TVectorFile> CreateLoader(const String& AFileName);
  // Runs the loader inside the scene's update bracket; checks the mesh objects it left.
  void RunLoader(TVectorFile& ALoader, TStream* AStream);

private:
  void SetLibrary(TQVRMaterialLibrary*& AField, TQVRMaterialLibrary* AValue, bool ADropLinks);

  TMeshNormalsOrientation FNormalsOrientation = mnoDefault;
  TQVRMaterialLibrary* FMaterialLibrary = nullptr;     // not owned; free notification held
  TQVRMaterialLibrary* FLightmapLibrary = nullptr;     // not owned; free notification held
  TVector3f FAxisAlignedDimensionsCache{-1, 0, 0};
  Integer FBaryCenterOffsetChanged = 0;                // copied by Assign, otherwise unused
  bool FUseMeshMaterials = true;
  bool FOverlaySkeleton = false;
  bool FIgnoreMissingTextures = false;
  TMeshAutoCenterings FAutoCentering;
  std::unique_ptr<TQVRCoordinates> FAutoScaling;
  bool FMaterialsLinked = false;
  std::unique_ptr<TQVRBaseMeshConnectivity> FConnectivity;
  std::unique_ptr<TMeshObjectList> FMeshObjects;
  std::unique_ptr<TSkeleton> FSkeleton;
};

// A base mesh for static models; publishes its loading and material settings.
class TQVRFreeForm : public TQVRBaseMesh
{
public:
  explicit TQVRFreeForm(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
};
