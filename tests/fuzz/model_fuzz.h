// model_fuzz.h - what the model file fuzz targets share: a base mesh with a material library that
// loads the input through one loader as the engine does (fresh lists, then the check of every
// index), and the use of what loaded: triangles, normals, the morph targets and the skinning.
#pragma once

#include <memory>

#include "fuzz_support.h"
#include "qvrbase/mesh/base_mesh.h"
#include "qvrbase/mesh/model_files.h"
#include "qvrbase/mesh/morph_targets.h"
#include "qvrbase/scene/material_library.h"
#include "rtl/streams.h"

struct TModelFuzzMesh
{
  TModelFuzzMesh()
  {
    RegisterModelFileFormats();
    Mesh->SetMaterialLibrary(Library.get());
    Mesh->SetIgnoreMissingTextures(true);
  }
  ~TModelFuzzMesh() { Mesh.reset(); }

  // True when ABytes loaded with a loader of class TLoader at frame step AStep (any value: a step
  // below 1 counts as 1); the reader's exception is caught.
  template <class TLoader>
  bool Load(const std::string& ABytes, Integer AStep = 1)
  {
    Mesh->MeshObjects().Clear();
    try {
      TLoader Loader(Mesh.get());
      Loader.SetFrameStep(AStep);
      TStringStream Stream(ABytes);
      Loader.LoadFromStream(&Stream);
      Mesh->MeshObjects().Validate();
      return true;
    } catch (const Exception& E) {
      LastError = E.Message();
      return false;
    }
  }
  // Bytes written by a loader of class TLoader from the mesh.
  template <class TLoader>
  std::string Save()
  {
    TLoader Writer(Mesh.get());
    TStringStream Stream;
    Writer.SaveToStream(&Stream);
    return Stream.DataString();
  }
  // Reads every triangle and shows each morph target, as drawing and ray casts do.
  void Use()
  {
    TMeshObjectList& List = Mesh->MeshObjects();
    TAffineVectorList Coords, Normals;
    List.CollectTriangles(&Coords, &Normals);
    for (Integer I = 0; I < List.Count(); ++I)
      if (auto* Morph = dynamic_cast<TMorphableMeshObject*>(List.GetMeshObject(I)))
        for (Integer T = 0; T < Morph->TargetList().Count() && T < 4; ++T)
          Morph->ShowTarget(T);
  }

  String LastError;                              // of the last refused load
  std::unique_ptr<TQVRMaterialLibrary> Library = std::make_unique<TQVRMaterialLibrary>(nullptr);
  std::unique_ptr<TQVRFreeForm> Mesh = std::make_unique<TQVRFreeForm>(nullptr);
};

// The frame step a target takes from the input's first byte: -1 to 2.
inline Integer ModelFuzzStep(uint8_t AByte) { return Integer(AByte % 4) - 1; }
