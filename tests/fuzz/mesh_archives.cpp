// mesh_archives.cpp - fuzz target: the archives of mesh object lists (mesh objects, face groups,
// morph targets, skeleton and skinned mesh objects) and of skeletons (bones, frames, colliders).
// The first byte picks the reader (even: a mesh object list, odd: a skeleton), the rest is the
// archive. What loads saves an archive that loads and saves the same again, and the operations
// that read the data by its indices (triangles, tangent space, expansion, poses) stay inside it.
// fuzz-link: qvr_mesh mesh_demo
#include <memory>

#include "fuzz_support.h"
#include "qvrbase/mesh/base_mesh.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/skeleton.h"
#include "qvrbase/mesh/skinned_mesh.h"
#include "tools/mesh-tool/mesh_demo.h"

namespace {

template <class T>
void MeshArchiveRoundTrip(const T& AObject)
{
  const String Saved = AObject.SaveToString();
  T Again;
  FuzzCheck(FuzzLoadFromString(Again, Saved), "a saved mesh archive loads again");
  FuzzCheck(Again.SaveToString() == Saved, "a saved mesh archive saves the same after loading");
}

void MeshArchiveUseList(TMeshObjectList& AList)
{
  TAffineVectorList Coords, Normals;
  AList.CollectTriangles(&Coords, &Normals);
  AList.TriangleCount();
  AList.BuildTangentSpaceAll();
  AList.ShowTarget(1);
  AList.BlendTargets(0, 1, 0.5f);
  for (Integer I = 0; I < AList.Count(); ++I)
    AList.GetMeshObject(I)->FlattenFaceGroups();
}

void MeshArchiveUseSkeleton(TSkeleton& ASkeleton)
{
  ASkeleton.SetPoseLerp(0, 1, 0.5f);
  ASkeleton.RootBones().UpdatePoseMatrices();
  ASkeleton.Colliders().UpdateFollowing();
  ASkeleton.BoneWithNumber(1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize == 0)
    return 0;
  RegisterMeshClasses();
  const std::string Archive = FuzzBytes(AData + 1, ASize - 1);
  if (AData[0] % 2 == 0) {
    TMeshObjectList List;
    if (FuzzLoadFromString(List, Archive)) {
      MeshArchiveRoundTrip(List);
      MeshArchiveUseList(List);
    }
  } else {
    TSkeleton Skeleton;
    if (FuzzLoadFromString(Skeleton, Archive)) {
      MeshArchiveRoundTrip(Skeleton);
      MeshArchiveUseSkeleton(Skeleton);
    }
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  RegisterMeshClasses();
  std::vector<TFuzzSeed> Seeds;
  TMeshObjectList List;
  for (const TDemoCubeKind Kind : {dckTriangles, dckVertexIndex, dckVertexNormalTex, dckIndexTexCoord})
    AddDemoCube(List, Kind, "stone");
  auto* Morph = static_cast<TMorphableMeshObject*>(List.GetMeshObject(3));
  for (Integer T = 0; T < 2; ++T) {
    auto* Target = new TMeshMorphTarget(&Morph->TargetList());
    Target->SetPoints(Morph->PointList());
    Target->SetNormals(Morph->NormalList());
  }
  List.GetMeshObject(1)->BuildFakeTangentSpace();
  AddDemoBar(List, 2, 3);
  auto* Skeletal = new TSkeletonMeshObject(&List);
  Skeletal->PointList().Add(1, 2, 3);
  Skeletal->NormalList().Add(0, 1, 0);
  Skeletal->SetWeightsPerVertex(2);
  Skeletal->SetWeightedVertexCount(1);
  Skeletal->SetBoneWeight(0, 0, 1, 0.75f);
  Skeletal->SetBoneWeight(0, 1, 0, 0.25f);
  Seeds.push_back({"mesh-objects.bin", std::string(1, '\0') + List.SaveToString()});

  TSkeleton Skeleton;
  auto* Root = new TSkeletonBone(&Skeleton.RootBones());
  Root->SetBoneName("root");
  auto* Child = new TSkeletonBone(Root);
  Child->SetBoneNumber(1);
  for (Integer F = 0; F < 2; ++F) {
    auto* Frame = new TSkeletonFrame(&Skeleton.Frames());
    Frame->SetRotationKind(F ? srkQuaternion : srkEuler);
    for (Integer B = 0; B < 2; ++B) {
      Frame->Translations().Add(0, Single(B + F), 0);
      Frame->EulerAngles().Add(0, 0, 0.5f * Single(F));
      Frame->RotationQuats().Add(TQuaternion{0, 0, 0.6f, 0.8f});
    }
  }
  auto* Collider = new TSkeletonCollider(&Skeleton.Colliders());
  Collider->SetBone(Child);
  Seeds.push_back({"skeleton.bin", std::string(1, '\1') + Skeleton.SaveToString()});
  return Seeds;
}
