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

// A box of half sizes AHalf about the origin in AColour as the mesh of ALevel (its own data).
inline void SampleBoxLevel(TXLODActorItem& ALevel, const TVector3f& AHalf, const TVector4f& AColour)
{
  auto* Data = new TXMeshObjectsData(ALevel.Actor(), "box", nullptr);
  ALevel.SetMeshData(Data);
  auto* Object = new TMeshObject(&Data->MeshObjects());
  Object->SetLayout(molFaceGroups);
  auto* Group = new TFGVertexIndexList(&Object->GroupList());
  for (int Axis = 0; Axis < 3; ++Axis)
    for (Single Sign : {1.0f, -1.0f}) {
      // U x V is the outward normal: the corners run counter-clockwise seen from outside.
      TVector3f N{}, U{}, V{};
      N[Axis] = Sign;
      U[(Axis + 1) % 3] = 1;
      V[(Axis + 2) % 3] = 1;
      if (Sign < 0)
        std::swap(U, V);
      const Integer Base = Object->PointList().Count();
      static const Single Corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& C : Corner) {
        TVector3f P;
        for (int I = 0; I < 3; ++I)
          P[I] = (N[I] + U[I] * C[0] + V[I] * C[1]) * AHalf[I];
        Object->PointList().Add(P.X, P.Y, P.Z);
        Object->NormalList().Add(N.X, N.Y, N.Z);
        Object->CoordList().Add((C[0] + 1) / 2, (C[1] + 1) / 2, 0);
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
