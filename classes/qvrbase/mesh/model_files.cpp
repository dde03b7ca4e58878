// model_files.cpp - the readers' shared helpers and the registration of the model formats.
#include "qvrbase/mesh/model_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/file_3ds.h"
#include "qvrbase/mesh/file_lwo.h"
#include "qvrbase/mesh/file_md2.h"
#include "qvrbase/mesh/file_obj.h"
#include "qvrbase/mesh/file_osm.h"
#include "qvrbase/mesh/file_oss.h"
#include "qvrbase/mesh/morph_targets.h"
#include "qvrbase/mesh/tga_image.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/class_registry.h"
#include "rtl/file_names.h"

// Turns what the model readers have parsed into mesh objects, materials and textures, and
// registers the loaders by file extension. A file name found inside a model is tried as written
// and then beside the model, and texture loading goes through that same lookup. Vertex-animated
// models pass through a builder with a fixed call order: Start creates the object and its one face
// group, Frame hands out the memory of one kept target at a time, and Finish gives the object
// away. Normals lag one call behind, because a target's positions are written only after Frame has
// returned.
void ModelNormalize(TVector3f& AV)
{
  const Single Length = std::sqrt(AV.X * AV.X + AV.Y * AV.Y + AV.Z * AV.Z);
  // A zero length would divide 0 by 0 and give NaN components. (3, 0, 4) has length 5 and becomes
  // (0.6, 0, 0.8).
  if (Length > 0)
    AV = {AV.X / Length, AV.Y / Length, AV.Z / Length};
}

String ResolveModelFileName(const TVectorFile& ALoader, const String& AName)
{
  // The climbing test stands before the existence test, so such a name is returned without being
  // looked up on disk.
  if (AName.empty() || TextureNameClimbsOut(AName) || FileStreamExists(AName))
    return AName;
  const String Folder = ExtractFilePath(ALoader.SourceName());
  if (!Folder.empty() && FileStreamExists(Folder + AName))
    return Folder + AName;
  return AName;
}

String ConfinedModelFileName(const TVectorFile& ALoader, const String& AName)
{
  // The check must come first: ResolveModelFileName hands a climbing name back unchanged, so its
  // result would not show the refusal.
  if (TextureNameClimbsOut(AName)) {
    DebugErrorLog(ALoader.SourceName() + ": file name outside the game folders refused: " + AName);
    return String();
  }
  return ResolveModelFileName(ALoader, AName);
}

TQVRMaterialLibrary* ModelMaterialLibrary(const TVectorFile& ALoader)
{
  const TQVRBaseMesh* Mesh = ALoader.GetOwnerMesh();
  return Mesh ? Mesh->MaterialLibrary() : nullptr;
}

TQVRLibMaterial* NewModelMaterial(const TVectorFile& ALoader, const String& AName)
{
  TQVRMaterialLibrary* Library = ModelMaterialLibrary(ALoader);
  // The name is looked up before Add, so a nullptr result leaves the library unchanged and callers
  // must test for it.
  if (!Library || Library->Materials()->FindByName(AName))
    return nullptr;
  TQVRLibMaterial* Entry = Library->Materials()->Add();
  Entry->SetName(AName);
  return Entry;
}

void LoadModelTexture(const TVectorFile& ALoader, TQVRLibMaterial& AMaterial, const String& AFileName)
{
  TQVRTexture* Texture = AMaterial.Material()->GetTexture();
  try {
    // Loading comes first: if it raises, the enabling and the modulate mode below are never
    // reached.
    Texture->Image()->LoadFromFile(ResolveModelFileName(ALoader, AFileName));
    Texture->SetDisabled(false);
    Texture->SetTextureMode(tmModulate);
  } catch (const ETexture&) {
    // Without an owner mesh there is no setting to consult, so the exception goes on to the
    // caller. Exceptions other than ETexture are not caught here at all.
    const TQVRBaseMesh* Mesh = ALoader.GetOwnerMesh();
    if (!Mesh || !Mesh->IgnoreMissingTextures())
      throw;
  }
}

// The step is raised to at least 1 because Frame uses it as a divisor.
TMorphModelBuilder::TMorphModelBuilder(TMeshObjectList& AList, Integer AFrameStep)
    : FList(AList), FStep(AFrameStep < 1 ? 1 : AFrameStep)
{
}

// Deleting an unfinished object also removes it from FList. After Finish the pointer is null and
// nothing happens.
TMorphModelBuilder::~TMorphModelBuilder() { delete FObject; }

void TMorphModelBuilder::Start(const TMorphModelData& AData)
{
  FVertices = AData.VertexCount;
  // The constructor appends the object to FList at once, so it is already in the list while frames
  // are still being read.
  FObject = new TMorphableMeshObject(&FList);
  FObject->SetLayout(molFaceGroups);
  FGroup = new TFGIndexTexCoordList(&FObject->GroupList());
  FGroup->VertexIndices().SetCapacity(Integer(AData.Corners.size()));
  FGroup->TexCoords().SetCapacity(Integer(AData.Corners.size()));
  for (const TMorphModelCorner& C : AData.Corners)
    FGroup->Add(C.Vertex, C.S, -C.T);
}

void TMorphModelBuilder::ComputeLastNormals()
{
  // Needs the group filled by Start and the positions written by the caller. Passing no normal
  // index list makes the normals follow the points one to one.
  if (FLast)
    FLast->ComputeNormals(FGroup->VertexIndices(), 0, nullptr);
  // Forgetting the target keeps a skipped frame or Finish from computing the same normals again.
  FLast = nullptr;
}

TVector3f* TMorphModelBuilder::Frame(Integer AFrame)
{
  ComputeLastNormals();
  // With a step of 4 and 10 frames, frames 0, 4 and 8 become targets 0, 1 and 2, named "0", "4"
  // and "8".
  if (AFrame % FStep != 0)
    return nullptr;
  FLast = new TMeshMorphTarget(&FObject->TargetList());
  FLast->SetObjectName(IntToStr(AFrame));
  // The list gets its full size before its address is taken; the caller must write exactly
  // FVertices positions there before calling Frame or Finish again.
  FLast->PointList().SetCount(FVertices);
  return FLast->PointList().List();
}

TMorphableMeshObject* TMorphModelBuilder::Finish()
{
  // The last kept frame has no successor to trigger its normals, and they must exist before
  // ShowTarget copies them into the object.
  ComputeLastNormals();
  if (FObject->TargetList().Count() > 0)
    FObject->ShowTarget(0);
  return std::exchange(FObject, nullptr);
}

TMorphableMeshObject* BuildMorphModel(TMeshObjectList& AList, const TMorphModelData& AData, Integer AFrameStep)
{
  TMorphModelBuilder Builder(AList, AFrameStep);
  Builder.Start(AData);
  for (Integer F = 0; F < AData.FrameCount; ++F)
    if (TVector3f* Out = Builder.Frame(F))
      std::copy_n(AData.Frame(F), AData.VertexCount, Out);
  return Builder.Finish();
}

void RegisterModelFileFormats()
{
  static bool Registered = false;
  if (Registered)
    return;
  Registered = true;
  RegisterMeshClasses();
  RegisterTGAImage();
  AddVectorFileLoader("md2", "MD2 files", &TQVRMD2VectorFile::StaticClass());
  AddVectorFileLoader("3ds", "3D Studio files", &TQVR3DSVectorFile::StaticClass());
  AddVectorFileLoader("prj", "3D Studio project files", &TQVR3DSVectorFile::StaticClass());
  AddVectorFileLoader("osm", "OSM files", &TQVROSMVectorFile::StaticClass());
  AddVectorFileLoader("lwo", "Lightwave3D object file (6.0 or above)", &TQVRLWOVectorFile::StaticClass());
  AddVectorFileLoader("oss", "OSS files", &TQVROSSVectorFile::StaticClass());
  AddVectorFileLoader("obj", "WaveFront model file", &TQVROBJVectorFile::StaticClass());
  AddVectorFileLoader("objf", "Stripe model file", &TQVROBJVectorFile::StaticClass());
  RegisterClass(&TOBJFGVertexNormalTexIndexList::StaticClass());
}
