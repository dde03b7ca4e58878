// mesh_fixture.h - what the mesh tests share: archives in memory, a base mesh on a headless
// context with a render record, a material library of plain colours, and small builders.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "qvrbase/mesh/base_mesh.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/morph_targets.h"
#include "qvrbase/mesh/skeleton.h"
#include "qvrbase/mesh/skinned_mesh.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/scene_fixture.h"
#include "tools/mesh-tool/mesh_demo.h"

// The archive of AObject, read into a fresh object of its class.
template <class T>
std::unique_ptr<T> MeshArchiveCopy(const T& AObject)
{
  RegisterMeshClasses();
  auto Copy = std::make_unique<T>();
  Copy->LoadFromString(AObject.SaveToString());
  return Copy;
}

// A render record on a current headless context, a base mesh and a library of plain colours.
class TMeshGLFixture : public TRenderRecordFixture
{
protected:
  void SetUp() override
  {
    TRenderRecordFixture::SetUp();
    RegisterMeshClasses();
    ResetSkinningCounters();
    // The mapped texture-coordinate calls feed texture unit 0, as after a plain material.
    MapTexCoordToMain();
  }
  void TearDown() override
  {
    Mesh.reset();
    Library.reset();
    TRenderRecordFixture::TearDown();
  }
  TQVRLibMaterial* AddColour(const String& AName, const TVector4f& AColour, TQVRShader* AShader = nullptr)
  {
    TQVRLibMaterial* M = Library->Materials()->Add();
    M->SetName(AName);
    TQVRColor Diffuse(nullptr, AColour);
    M->Material()->FrontProperties()->SetDiffuse(&Diffuse);
    M->Material()->SetMaterialOptions(MaterialOptionBit(moNoLighting));
    M->SetShader(AShader);
    return M;
  }

  std::unique_ptr<TQVRMaterialLibrary> Library = std::make_unique<TQVRMaterialLibrary>(nullptr);
  std::unique_ptr<TQVRFreeForm> Mesh = std::make_unique<TQVRFreeForm>(nullptr);
};

inline bool MeshNear(const TVector3f& A, const TVector3f& B, Single ATolerance = 1e-5f)
{
  return std::fabs(A.X - B.X) <= ATolerance && std::fabs(A.Y - B.Y) <= ATolerance && std::fabs(A.Z - B.Z) <= ATolerance;
}

// A mesh object in the face-group layout with one plain group over APoints points.
inline TFGVertexIndexList* MeshAddIndexedObject(TMeshObjectList& AList, Integer APoints, std::initializer_list<Integer> AIndices)
{
  auto* Object = new TMeshObject(&AList);
  Object->SetObjectName("indexed");
  Object->SetLayout(molFaceGroups);
  for (Integer I = 0; I < APoints; ++I)
    Object->PointList().Add(Single(I), Single(I % 2), 0);
  auto* Group = new TFGVertexIndexList(&Object->GroupList());
  for (const Integer I : AIndices)
    Group->Add(I);
  return Group;
}
