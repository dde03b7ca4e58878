// lod_actor_box.h - a solid box made in code for every level of a level-of-detail actor, and an
// imposter for each of its variants, for the tools, tests and benchmarks that draw object types
// without model files. The box is one mesh object of 24 vertices (flat normals, texture
// coordinates, one colour) and 12 triangles in face group 0, so near drawing, the pooled vertex
// batch and the imposter's samples all show the same box.
#pragma once

#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/imposter.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/mesh_data.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "tools/model-gen/sample_cube.h"

// A box of half sizes AHalf about the origin in AColour as the mesh of ALevel (its own data).
inline void SampleBoxLevel(TXLODActorItem& ALevel, const TVector3f& AHalf, const TVector4f& AColour)
{
  auto* Data = new TXMeshObjectsData(ALevel.Actor(), "box", nullptr);
  ALevel.SetMeshData(Data);
  auto* Object = new TMeshObject(&Data->MeshObjects());
  Object->SetLayout(molFaceGroups);
  auto* Group = new TFGVertexIndexList(&Object->GroupList());
  for (const TSampleCubeFace& F : SampleCubeFaces()) {
    const Integer Base = Object->PointList().Count();
    for (Integer K = 0; K < 4; ++K) {
      const TVector3f& C = F.Corners[size_t(K)];
      Object->PointList().Add(C.X * 2 * AHalf.X, C.Y * 2 * AHalf.Y, C.Z * 2 * AHalf.Z);
      Object->NormalList().Add(F.Normal.X, F.Normal.Y, F.Normal.Z);
      Object->CoordList().Add(SampleCubeUV[K][0], SampleCubeUV[K][1], 0);
      Object->ColorList().Add(AColour);
    }
    for (Integer K : {0, 1, 2, 0, 2, 3})
      Group->Add(Base + K);
  }
}

// The box on every level of every variant; the actor is drawn out to ADistanceMax, knows its
// colours (the pooled batch carries them) and is drawn with the unlit material "box" of
// ALibrary (added when missing), which the objects' pools apply.
inline void SampleBoxActor(TXLODActor& AActor, const TVector3f& AHalf, const TVector4f& AColour,
                           TQVRMaterialLibrary& ALibrary, Single ADistanceMax = 1000)
{
  if (!ALibrary.Materials()->FindByName("box")) {
    TQVRLibMaterial* M = ALibrary.Materials()->Add();
    M->SetName("box");
    M->Material()->SetMaterialOptions(MaterialOptionBit(moNoLighting));
  }
  AActor.Material()->SetMaterialLibrary(&ALibrary);
  AActor.Material()->SetLibMaterialName("box");
  for (Integer A = 0; A < AActor.ActorCount(); ++A)
    for (Integer L = 0; L < AActor.GetActor(A)->Count(); ++L)
      SampleBoxLevel(*AActor.GetLODActorItem(A, L), AHalf, AColour);
  AActor.DetectColors();
  AActor.SetDistanceMax(ADistanceMax);
}

// Every variant is drawn as an imposter from ADistance on: one ring of 8 samples of 16 pixels,
// unlit, alpha-tested.
inline void SampleBoxImposters(TXLODActor& AActor, Single ADistance)
{
  for (Integer A = 0; A < AActor.ActorCount(); ++A) {
    TXLODActorCollection* V = AActor.GetActor(A);
    V->Impostored = true;
    TQVRStaticImposterBuilder* B = V->CreateImposterBuilder();
    B->SetMinDistance(ADistance);
    B->SetLighting(siblNoLighting);
  }
}
