// model_fixture.h - what the model file tests share: a base mesh with a material library that
// loads bytes through a loader of the test's choice, and the refusal of malformed files.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "qvrbase/mesh/base_mesh.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/mesh/model_files.h"
#include "qvrbase/mesh/morph_targets.h"
#include "qvrbase/scene/material_library.h"
#include "rtl/streams.h"
#include "tools/model-gen/model_samples.h"

class TModelFileTest : public testing::Test
{
protected:
  void SetUp() override { RegisterModelFileFormats(); }

  // Loads ABytes with a loader of class TLoader (frame step AStep) into the mesh, as the base mesh
  // does: fresh lists, then the check of the indices.
  template <class TLoader>
  void Load(const String& ABytes, Integer AStep = 1)
  {
    Mesh->MeshObjects().Clear();
    TLoader Loader(Mesh.get());
    Loader.SetFrameStep(AStep);
    Loader.SetNormalsOrientation(Mesh->NormalsOrientation());
    TStringStream Stream(ABytes);
    Loader.LoadFromStream(&Stream);
    Mesh->MeshObjects().Validate();
  }
  // The message of the exception E that loading ABytes raises; "loaded" when none is raised.
  template <class TLoader, class E = Exception>
  String LoadError(const String& ABytes, Integer AStep = 1)
  {
    try {
      Load<TLoader>(ABytes, AStep);
    } catch (const E& Error) {
      return Error.Message();
    }
    return "loaded";
  }
  TMeshObject& Object(Integer AIndex = 0) { return *Mesh->MeshObjects().GetMeshObject(AIndex); }
  TMorphableMeshObject& Morph(Integer AIndex = 0) { return dynamic_cast<TMorphableMeshObject&>(Object(AIndex)); }
  TQVRLibMaterial* Material(const String& AName) { return Library->Materials()->FindByName(AName); }

  std::unique_ptr<TQVRMaterialLibrary> Library = std::make_unique<TQVRMaterialLibrary>(nullptr);
  std::unique_ptr<TQVRFreeForm> Mesh = [this] {
    auto M = std::make_unique<TQVRFreeForm>(nullptr);
    M->SetMaterialLibrary(Library.get());
    return M;
  }();
};

// A byte string with the 32-bit little-endian word at AAt replaced.
inline String ModelPatch32(String ABytes, size_t AAt, Integer AValue)
{
  for (size_t K = 0; K < 4; ++K)
    ABytes[AAt + K] = char((Cardinal(AValue) >> (8 * K)) & 0xFF);
  return ABytes;
}

struct TModelBadCase
{
  const char* Name;
  String Bytes;
  String Message;
};
