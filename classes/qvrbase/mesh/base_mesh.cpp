// base_mesh.cpp - the loader base, the registry of loaders by extension, the base mesh and the
// free form, and the registration of the mesh classes for streaming.
#include "qvrbase/mesh/base_mesh.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "qvrbase/core/geometry.h"
#include "qvrbase/mesh/actor.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/mesh.h"
#include "qvrbase/mesh/mesh_objects.h"
#include "qvrbase/mesh/morph_targets.h"
#include "qvrbase/mesh/skeleton.h"
#include "qvrbase/mesh/skinned_mesh.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/class_registry.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/strings.h"


// Keeps a registry that maps file extensions to loader classes, and builds a scene object on top
// of it that loads, merges, saves, measures, picks and draws mesh data. A file name picks the
// loader, RunLoader lets it fill the mesh objects and checks them, and a full load then scales,
// centres and calls MeshDataChanged. That call ends in MarkStructureChanged, which empties the
// extents cache and drops the cached material links; RenderContent links again when it next needs
// them. Loaders have to be registered before a file of their type is opened.
void RegisterMeshClasses()
{
  static bool Registered = false;
  if (Registered)
    return;
  Registered = true;
  RegisterVectorListClasses();
  RegisterClasses({&TQVRFreeForm::StaticClass(), &TQVRActor::StaticClass(), &TSkeleton::StaticClass(),
                   &TSkeletonFrame::StaticClass(), &TSkeletonBone::StaticClass(), &TSkeletonMeshObject::StaticClass(),
                   &TMeshObject::StaticClass(), &TMeshMorphTarget::StaticClass(), &TMorphableMeshObject::StaticClass(),
                   &TFaceGroup::StaticClass(), &TFGVertexIndexList::StaticClass(),
                   &TFGVertexNormalTexIndexList::StaticClass(), &TQVRAnimationControler::StaticClass(),
                   &TFGIndexTexCoordList::StaticClass(), &TSkeletonCollider::StaticClass(),
                   &TSkeletonColliderList::StaticClass(), &TSkinnedMeshObject::StaticClass(), &TQVRMesh::StaticClass()});
}

// ---- TVectorFile ----

const TMetaClass& TVectorFile::StaticClass()
{
  // The function-local static is built on the first call, and evaluating its parent argument
  // builds the parent's metaclass first, so the start-up order of the source files does not
  // matter.
  static const TMetaClass M("TVectorFile", &TDataFile::StaticClass(), FactoryOf<TVectorFile>());
  return M;
}

TQVRBaseMesh* TVectorFile::GetOwnerMesh() const
{
  return dynamic_cast<TQVRBaseMesh*>(Owner());
}

void TVectorFile::AddMorphTargets(TStream*)
{
  throw EInvalidVectorFile(ClassName() + ": adding morph targets is not available");
}

// ---- the registry ----

void TVectorFileFormatsList::Add(const String& AExtension, const String& ADescription, TClass AClass, Integer AResID)
{
  FFormats.push_back({LowerCase(AExtension), AClass, ADescription, AResID});
}

TClass TVectorFileFormatsList::FindExtension(const String& AExtension) const
{
  const String Extension = LowerCase(AExtension);
  // Reading from the back makes a later registration hide an earlier one: with an extension added
  // for a first and then for a second class, the second is met first.
  for (auto It = FFormats.rbegin(); It != FFormats.rend(); ++It)
    if (It->Extension == Extension)
      return It->VectorFileClass;
  return nullptr;
}

TClass TVectorFileFormatsList::LoaderForExtension(const String& AFileName) const
{
  String Extension = ExtractFileExt(AFileName);
  if (!Extension.empty())
    Extension.erase(0, 1);
  const TClass Found = FindExtension(Extension);
  if (!Found)
    throw EInvalidVectorFile(Format("Unknown file extension (%s), maybe you forgot to add the support unit to your uses? (%s?)",
                                    Extension, "QVRFile" + UpperCase(Extension)));
  return Found;
}

TVectorFileFormatsList& VectorFileRegistry()
{
  static TVectorFileFormatsList Registry;
  return Registry;
}

void AddVectorFileLoader(const String& AExtension, const String& ADescription, TClass AClass)
{
  // An abstract class is refused because CreateLoader later makes the loader through the
  // metaclass, with the mesh as owner. A null class is caught first, so the message falls back on
  // "nil".
  if (!AClass || !AClass->InheritsFrom(&TVectorFile::StaticClass()) || AClass->IsAbstract())
    throw EInvalidOperation("AddVectorFileLoader: " + (AClass ? AClass->ClassName() : String("nil")) +
                            " is not a loader class");
  RegisterClass(AClass);
  VectorFileRegistry().Add(AExtension, ADescription, AClass, 0);
}

// ---- TQVRBaseMesh ----

const TMetaClass& TQVRBaseMesh::StaticClass()
{
  static const TMetaClass M("TQVRBaseMesh", &TQVRSceneObject::StaticClass(), FactoryOf<TQVRBaseMesh>());
  return M;
}

// FAutoScaling starts at (1, 1, 1), the value ApplyAutoScaling takes as nothing to do. The mesh
// object list and the skeleton exist from here until the destructor, so most methods use them
// without a null test.
TQVRBaseMesh::TQVRBaseMesh(TComponent* AOwner)
  : TQVRSceneObject(AOwner),
    FAutoScaling(std::make_unique<TQVRCoordinates>(this, TVector4f{1, 1, 1, 0}, csVector)),
    FMeshObjects(std::make_unique<TMeshObjectList>(this)),
    FSkeleton(std::make_unique<TSkeleton>(this))
{
  FObjectStyle.Include(osDoesTemperWithColorsOrFaceWinding);
}

TQVRBaseMesh::~TQVRBaseMesh()
{
  // Unlinking walks the mesh objects, so it is done while the list still exists. unique_ptr::reset
  // stores null before it deletes, so a call back into MarkStructureChanged or DropMaterialLinks
  // from the dying objects finds FMeshObjects null and leaves the list alone.
  FConnectivity.reset();
  DropMaterialLinks();
  FSkeleton.reset();
  FMeshObjects.reset();
}

void TQVRBaseMesh::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TQVRBaseMesh*>(ASource)) {
    FSkeleton->Clear();
    FNormalsOrientation = Source->FNormalsOrientation;
    SetMaterialLibrary(Source->FMaterialLibrary);
    SetLightmapLibrary(Source->FLightmapLibrary);
    // Copied after the two library setters: a setter that changes its library runs
    // MarkStructureChanged, which sets the cache back to -1.
    FAxisAlignedDimensionsCache = Source->FAxisAlignedDimensionsCache;
    FBaryCenterOffsetChanged = Source->FBaryCenterOffsetChanged;
    FUseMeshMaterials = Source->FUseMeshMaterials;
    FOverlaySkeleton = Source->FOverlaySkeleton;
    FIgnoreMissingTextures = Source->FIgnoreMissingTextures;
    FAutoCentering = Source->FAutoCentering;
    FAutoScaling->Assign(Source->FAutoScaling.get());
    FSkeleton->Assign(Source->FSkeleton.get());
    FSkeleton->DropBoneIndex();
    // The links must go while the old mesh objects are still there. Clearing FMaterialsLinked also
    // makes RenderContent look up the copied face groups in this mesh's own library.
    DropMaterialLinks();
    FMeshObjects->Assign(Source->FMeshObjects.get());
  }
  TQVRSceneObject::Assign(ASource);
}

void TQVRBaseMesh::Notification(TComponent* AComponent, TOperation AOperation)
{
  if (AOperation == opRemove) {
    // One library may serve as both material and light-map library, so the two fields are tested
    // apart, without an else.
    if (AComponent == FMaterialLibrary)
      SetMaterialLibrary(nullptr);
    if (AComponent == FLightmapLibrary)
      SetLightmapLibrary(nullptr);
  }
  TQVRSceneObject::Notification(AComponent, AOperation);
}

// The links are dropped while AField still holds the old library, as the cached materials belong
// to it. Light-map libraries pass false, since face groups reach them by index; a real change
// drops the links in either case, through MarkStructureChanged at the end.
void TQVRBaseMesh::SetLibrary(TQVRMaterialLibrary*& AField, TQVRMaterialLibrary* AValue, bool ADropLinks)
{
  if (AField == AValue)
    return;
  if (ADropLinks)
    DropMaterialLinks();
  if (AField) {
    FreeGLHandles();
    AField->RemoveFreeNotification(this);
  }
  AField = AValue;
  if (AValue)
    AValue->FreeNotification(this);
  MarkStructureChanged();
}

void TQVRBaseMesh::SetMaterialLibrary(TQVRMaterialLibrary* AValue)
{
  SetLibrary(FMaterialLibrary, AValue, true);
}

void TQVRBaseMesh::SetLightmapLibrary(TQVRMaterialLibrary* AValue)
{
  SetLibrary(FLightmapLibrary, AValue, false);
}

void TQVRBaseMesh::SetNormalsOrientation(TMeshNormalsOrientation AValue)
{
  if (AValue != FNormalsOrientation) {
    FNormalsOrientation = AValue;
    MarkStructureChanged();
  }
}

void TQVRBaseMesh::SetUseMeshMaterials(bool AValue)
{
  if (AValue == FUseMeshMaterials)
    return;
  FUseMeshMaterials = AValue;
  if (!AValue)
    DropMaterialLinks();
  MarkStructureChanged();
}

void TQVRBaseMesh::SetConnectivity(std::unique_ptr<TQVRBaseMeshConnectivity> AValue)
{
  FConnectivity = std::move(AValue);
}

void TQVRBaseMesh::LinkMaterials()
{
  DropMaterialLinks();
  FMeshObjects->LinkMaterials(FMaterialLibrary);
  FMaterialsLinked = true;
}

void TQVRBaseMesh::DropMaterialLinks()
{
  if (FMaterialsLinked && FMeshObjects) {
    FMeshObjects->UnlinkMaterials();
    FMaterialsLinked = false;
  }
}

void TQVRBaseMesh::FreeGLHandles()
{
  // Why: a library being freed (its removal notice) has already let go of its materials.
  for (TQVRMaterialLibrary* Library : {FMaterialLibrary, FLightmapLibrary})
    if (Library && !Library->ComponentState().Contains(csDestroying))
      Library->DestroyAllHandles();
  TQVRSceneObject::FreeGLHandles();
}

void TQVRBaseMesh::MarkStructureChanged()
{
  // A negative X marks the cache as empty. Half extents are absolute values and so cannot be
  // negative, and GetUnscaledDimensions tests just X.
  FAxisAlignedDimensionsCache.X = -1;
  DropMaterialLinks();
  if (FMeshObjects)
    FMeshObjects->NotifyFaceGroups();
  TQVRSceneObject::MarkStructureChanged();
}

void TQVRBaseMesh::SetupLoader(TVectorFile& ALoader)
{
  ALoader.SetNormalsOrientation(FNormalsOrientation);
}

void TQVRBaseMesh::MeshDataChanged()
{
  MarkStructureChanged();
}

void TQVRBaseMesh::AssignMeshObjects(const TMeshObjectList* AList)
{
  DropMaterialLinks();
  FMeshObjects->Assign(AList);
}

void TQVRBaseMesh::GetExtents(TVector3f& AMin, TVector3f& AMax) const
{
  const Single Inf = std::numeric_limits<Single>::infinity();
  AMin = {Inf, Inf, Inf};
  AMax = {-Inf, -Inf, -Inf};
  for (Integer I = 0; I < FMeshObjects->Count(); ++I) {
    TVector3f Min, Max;
    FMeshObjects->GetMeshObject(I)->GetExtents(Min, Max);
    for (int K = 0; K < 3; ++K) {
      AMin[K] = std::min(AMin[K], Min[K]);
      AMax[K] = std::max(AMax[K], Max[K]);
    }
  }
}

TVector3f TQVRBaseMesh::GetBarycenter() const
{
  // Points are weighed equally, not objects: one object whose 3 points sum to X = 3 and another
  // with 1 point at X = 5 give 8 / 4 = 2.
  TVector3f Sum{};
  Integer Count = 0;
  for (Integer I = 0; I < FMeshObjects->Count(); ++I)
    FMeshObjects->GetMeshObject(I)->AddToBarycenter(Sum, Count);
  if (Count > 0)
    Vec3ScaleInPlace(Sum, 1 / Single(Count));
  return Sum;
}

// The barycentre takes precedence: with macUseBarycenter set the axis flags are not looked at.
// Otherwise the box centre moves to 0 on the flagged axes, so X from 2 to 6 gives an offset of -(2
// + 6) / 2 = -4 and ends up from -2 to 2, while an unflagged axis keeps offset 0.
void TQVRBaseMesh::ApplyAutoCentering()
{
  TVector3f Offset{};
  if (FAutoCentering.Contains(macUseBarycenter)) {
    Vec3Negate(GetBarycenter(), Offset);
  } else {
    TVector3f Min, Max;
    GetExtents(Min, Max);
    const TMeshAutoCentering Axes[3] = {macCenterX, macCenterY, macCenterZ};
    for (int K = 0; K < 3; ++K)
      if (FAutoCentering.Contains(Axes[K]))
        Offset[K] = -(Min[K] + Max[K]) / 2;
  }
  FMeshObjects->Translate(Offset);
}

void TQVRBaseMesh::ApplyAutoScaling()
{
  // Scales the stored points themselves, so a second call would scale them again. A factor of
  // exactly 1 on the three axes skips the walk over the points.
  const TVector3f Scaling = FAutoScaling->GetAsAffineVector();
  if (Scaling.X == 1 && Scaling.Y == 1 && Scaling.Z == 1)
    return;
  for (Integer I = 0; I < FMeshObjects->Count(); ++I)
    FMeshObjects->GetMeshObject(I)->PointList().ScaleComponents(Scaling);
}

// ---- loading and saving ----

std::unique_ptr<TVectorFile> TQVRBaseMesh::CreateLoader(const String& AFileName)
{
  const TClass LoaderClass = VectorFileRegistry().LoaderForExtension(AFileName);
  // Made holds the new object until the cast has succeeded, so a class of another kind is freed
  // when the exception leaves. After the cast both pointers refer to the same object, and Made
  // lets go at once to keep a single owner.
  std::unique_ptr<TPersistent> Made(LoaderClass->Create(this));
  std::unique_ptr<TVectorFile> Loader(dynamic_cast<TVectorFile*>(Made.get()));
  if (!Loader)
    throw EInvalidVectorFile(LoaderClass->ClassName() + " is not a loader class");
  Made.release();
  Loader->SetSourceName(AFileName);
  SetupLoader(*Loader);
  return Loader;
}

void TQVRBaseMesh::RunLoader(TVectorFile& ALoader, TStream* AStream)
{
  // BeginUpdate and EndUpdate must pair up on the failing path too, or the scene would stay in its
  // update state. Validate runs inside the try, so bad indices count as a failed load.
  TQVRScene* InScene = Scene();
  if (InScene)
    InScene->BeginUpdate();
  try {
    ALoader.LoadFromStream(AStream);
    MeshObjects().Validate();
  } catch (...) {
    if (InScene)
      InScene->EndUpdate();
    throw;
  }
  if (InScene)
    InScene->EndUpdate();
  if (FConnectivity)
    FConnectivity->AttachBaseMesh(this);
}

void TQVRBaseMesh::LoadFromFile(const String& AFileName)
{
  if (AFileName.empty())
    return;
  const std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  if (!Stream)
    throw EFOpenError("Cannot open file \"" + AFileName + "\"");
  LoadFromStream(AFileName, Stream.get());
}

void TQVRBaseMesh::LoadFromStream(const String& AFileName, TStream* AStream)
{
  if (AFileName.empty())
    return;
  // Unlinking comes before Clear, while the linked face groups still exist.
  DropMaterialLinks();
  FMeshObjects->Clear();
  FSkeleton->Clear();
  const std::unique_ptr<TVectorFile> Loader = CreateLoader(AFileName);
  try {
    RunLoader(*Loader, AStream);
  } catch (...) {
    // Why: half-read objects would be drawn past their lists, so a failed load leaves the mesh empty.
    FMeshObjects->Clear();
    FSkeleton->Clear();
    throw;
  }
  ApplyAutoScaling();
  ApplyAutoCentering();
  // Comes last, so that what was cached is dropped after the points have reached their final
  // values.
  MeshDataChanged();
}

void TQVRBaseMesh::SaveToFile(const String& AFileName)
{
  if (AFileName.empty())
    return;
  const std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw EFCreateError("Cannot create file \"" + AFileName + "\"");
  SaveToStream(AFileName, Stream.get());
}

void TQVRBaseMesh::SaveToStream(const String& AFileName, TStream* AStream)
{
  if (AFileName.empty())
    return;
  CreateLoader(AFileName)->SaveToStream(AStream);
}

void TQVRBaseMesh::MergeFromFile(const String& AFileName)
{
  if (AFileName.empty())
    return;
  const std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  if (!Stream)
    throw EFOpenError("Cannot open file \"" + AFileName + "\"");
  MergeFromStream(AFileName, Stream.get());
}

void TQVRBaseMesh::MergeFromStream(const String& AFileName, TStream* AStream)
{
  if (AFileName.empty())
    return;
  const std::unique_ptr<TVectorFile> Loader = CreateLoader(AFileName);
  // Objects from this count on belong to the merge. Deleting from the end relies on a mesh object
  // leaving the list when it is destroyed; otherwise the loop below could not finish.
  const Integer Before = FMeshObjects->Count();
  try {
    RunLoader(*Loader, AStream);
  } catch (...) {
    // Why: what a failed merge added goes again, so the mesh keeps only data that passed its check.
    while (FMeshObjects->Count() > Before)
      delete FMeshObjects->GetMeshObject(FMeshObjects->Count() - 1);
    throw;
  }
  // Scaling and centring are not run for a merge: they work on the whole list, so objects that
  // were there before would be changed a second time.
  MeshDataChanged();
}

// ---- measuring and picking ----

TVector4f TQVRBaseMesh::GetUnscaledDimensions()
{
  // With X from -3 to 1 the half extent is max(3, 1) = 3: the box is taken around the mesh's own
  // origin, not around its centre, and so covers the points on both sides.
  if (FAxisAlignedDimensionsCache.X < 0) {
    TVector3f Min, Max;
    FMeshObjects->GetExtents(Min, Max);
    for (int K = 0; K < 3; ++K)
      FAxisAlignedDimensionsCache[K] = std::max(std::fabs(Min[K]), std::fabs(Max[K]));
  }
  return {FAxisAlignedDimensionsCache.X, FAxisAlignedDimensionsCache.Y, FAxisAlignedDimensionsCache.Z, 0};
}

bool TQVRBaseMesh::IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal)
{
  const std::unique_ptr<TAffineVectorList> Triangles = FMeshObjects->CollectTriangles(nullptr, nullptr);
  // W is 1 for the start, so the object's position applies, and 0 for the direction, so it does
  // not.
  const TVector4f Start = WorldToLocal({AStart.X, AStart.Y, AStart.Z, 1});
  const TVector4f Vector = WorldToLocal({AVector.X, AVector.Y, AVector.Z, 0});
  const TVector3f From{Start.X, Start.Y, Start.Z};
  Single Best = -1;
  TVector4f BestPoint{}, BestNormal{};
  const TVector3f* T = Triangles->List();
  for (Integer I = 0; I + 2 < Triangles->Count(); I += 3) {
    TVector4f Point, Normal;
    if (!RayTriangleIntersect(Start, Vector, T[I], T[I + 1], T[I + 2], &Point, &Normal))
      continue;
    // The hits lie on one ray, so ranking by squared local distance picks the same nearest hit as
    // world distance would, even for a stretched object. Best below 0 means no hit yet.
    const Single D = Vec3DistanceSquared(From, {Point.X, Point.Y, Point.Z});
    if (Best < 0 || D < Best) {
      Best = D;
      BestPoint = Point;
      BestNormal = Normal;
    }
  }
  if (Best < 0)
    return false;
  if (APoint)
    *APoint = LocalToWorld({BestPoint.X, BestPoint.Y, BestPoint.Z, 1});
  if (ANormal) {
    TVector4f N = LocalToWorld({BestNormal.X, BestNormal.Y, BestNormal.Z, 0});
    if (FNormalsOrientation == mnoInvert)
      Vec4NegateInPlace(N);
    *ANormal = N;
  }
  return true;
}

std::unique_ptr<TQVRSilhouette> TQVRBaseMesh::BuildSilhouette(const TQVRSilhouetteParams& AParams)
{
  std::unique_ptr<TQVRSilhouette> Result;
  if (FConnectivity) {
    FConnectivity->MakeSilhouette(AParams, Result, false);
  } else {
    // Without a connectivity of its own the mesh builds one for this single call; SetConnectivity
    // saves that cost when silhouettes are wanted often.
    TQVRBaseMeshConnectivity Connectivity(this);
    Connectivity.MakeSilhouette(AParams, Result, false);
  }
  return Result;
}

Integer TQVRBaseMesh::ConnectivityMeshObjectCount() const
{
  return FMeshObjects->Count();
}

TConnectivityMeshObject* TQVRBaseMesh::ConnectivityMeshObject(Integer AIndex)
{
  return FMeshObjects->GetMeshObject(AIndex);
}

// ---- drawing ----

void TQVRBaseMesh::PrepareTextures(TQVRRenderContextInfo& ARci)
{
  FMeshObjects->PrepareTextures(ARci);
  if (FLightmapLibrary)
    FLightmapLibrary->Materials()->PrepareTextures();
}

void TQVRBaseMesh::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  // The list of GetMeshObjects: a LOD actor draws its current level, not its own empty list.
  MeshObjects().DrawShown(ARci);
}

void TQVRBaseMesh::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  // Face groups put light maps on the second texture unit, so it is reserved while the mesh draws
  // itself and released before the children draw.
  if (FLightmapLibrary)
    ForbidSecondTextureUnit();
  if (ADrawSelf) {
    const bool Direct = FObjectStyle.Contains(osDirectDraw) || ARci.RenderDirect;
    auto DrawOnce = [&]() {
      if (Direct)
        DrawGeometry(ARci);
      else
        glCallList(GetDisplayList(ARci));
    };
    if (FNormalsOrientation == mnoInvert && ARci.GLStates)
      ARci.GLStates->FlipFrontFace();
    if (ARci.IgnoreMaterials) {
      DrawOnce();
    } else {
      if (FUseMeshMaterials && FMaterialLibrary) {
        // Links are made lazily: MarkStructureChanged drops them, so the next draw with mesh
        // materials looks the names up again.
        if (!FMaterialsLinked)
          LinkMaterials();
        ARci.MaterialLibrary = FMaterialLibrary;
      } else
        ARci.MaterialLibrary = nullptr;
      ARci.LightmapLibrary = FLightmapLibrary;
      if (ARci.RenderDirect || (!HasValidDisplayList() && !FObjectStyle.Contains(osDirectDraw)))
        PrepareTextures(ARci);
      Material()->Apply(ARci);
      // A material may need several passes: the geometry is drawn again as long as Revert returns
      // true, and Revert has to run after the last pass as well.
      do
        DrawOnce();
      while (Material()->Revert(ARci));
      // Children are drawn further down with the same ARci, so this mesh's libraries are taken out
      // before a child could pick them up.
      ARci.MaterialLibrary = nullptr;
      ARci.LightmapLibrary = nullptr;
    }
    if (FNormalsOrientation != mnoDefault && ARci.GLStates)
      ARci.GLStates->FlipFrontFace();
  }
  if (FLightmapLibrary)
    AllowSecondTextureUnit();
  if (ADrawChildren && HasChildren())
    RenderChildRange(0, Count() - 1, ARci);
}

// ---- TQVRFreeForm ----

const TMetaClass& TQVRFreeForm::StaticClass()
{
  using C = TQVRFreeForm;
  // The properties go through their setters, so a value set by name has the same side effects as
  // one set in code. The defaults match a new object: no centring, mnoDefault, mesh materials on.
  static const TMetaClass M(
    "TQVRFreeForm", &TQVRBaseMesh::StaticClass(), FactoryOf<TQVRFreeForm>(),
    {SetProperty<C>("AutoCentering", {std::begin(MeshAutoCenteringNames), std::end(MeshAutoCenteringNames)},
                    &C::AutoCentering, &C::SetAutoCentering, 0),
     ObjectProperty<C>("AutoScaling", &C::AutoScaling, &C::SetAutoScaling),
     ObjectProperty<C>("MaterialLibrary", &C::MaterialLibrary, &C::SetMaterialLibrary),
     ObjectProperty<C>("LightmapLibrary", &C::LightmapLibrary, &C::SetLightmapLibrary),
     BooleanProperty<C>("UseMeshMaterials", &C::UseMeshMaterials, &C::SetUseMeshMaterials, true),
     EnumProperty<C>("NormalsOrientation", {std::begin(MeshNormalsOrientationNames), std::end(MeshNormalsOrientationNames)},
                     &C::NormalsOrientation, &C::SetNormalsOrientation, mnoDefault)});
  return M;
}

TQVRFreeForm::TQVRFreeForm(TComponent* AOwner) : TQVRBaseMesh(AOwner)
{
  SetUseMeshMaterials(true);
}
