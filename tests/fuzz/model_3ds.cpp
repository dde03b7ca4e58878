// model_3ds.cpp - fuzz target: 3D Studio files (chunks, smoothing groups, materials; the
// database's objects, lights, cameras and keyframer tracks and their look-ups).
// fuzz-link: qvr_mesh model_samples
#include "model_fuzz.h"
#include "qvrbase/mesh/file_3ds.h"
#include "tools/model-gen/model_samples.h"

namespace {

// Reads the database alone and asks every list for each entry and each name it holds, and for
// one index past the end; only the database's own errors may come back.
void Use3DSDatabase(const std::string& ABytes)
{
  TFile3DS File;
  TStringStream Stream(ABytes);
  try {
    File.LoadFromStream(&Stream);
  } catch (const E3DSError&) {
    return;
  }
  auto Ask = [](auto AAction) {
    try {
      AAction();
    } catch (const E3DSError&) {
    }
  };
  const TObjectList& Objects = File.Objects();
  const TKeyFramer& Keys = File.KeyFramer();
  Ask([&] {
    for (Integer I = 0; I <= Objects.MeshCount(); ++I)
      Ask([&] { Objects.CameraByName(Objects.Mesh(I).Name); });
    for (Integer I = 0; I <= Objects.LightCount(); ++I)
      Ask([&] { Objects.MeshByName(Objects.Light(I).Name); });
    for (Integer I = 0; I <= Objects.CameraCount(); ++I)
      Ask([&] { Objects.LightByName(Objects.Camera(I).Name); });
  });
  Ask([&] {
    for (Integer I = 0; I <= File.Materials().Count(); ++I)
      Ask([&] { File.Materials().MaterialByName(File.Materials().Material(I).Name); });
  });
  Ask([&] {
    Keys.Settings();
    for (Integer I = 0; I <= Keys.MotionCount(); ++I)
      Ask([&] {
        const String& Name = Keys.Motion(I).Name;
        Ask([&] { Keys.MeshMotionByName(Name); });
        Ask([&] { Keys.CameraMotionByName(Name); });
        Ask([&] { Keys.LightMotionByName(Name); });
      });
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const std::string Bytes = FuzzBytes(AData, ASize);
  TModelFuzzMesh M;
  if (M.Load<TQVR3DSVectorFile>(Bytes))
    M.Use();
  Use3DSDatabase(Bytes);
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  T3DSMesh Triangle;
  Triangle.Name = "tri";
  Triangle.Vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  Triangle.Faces = {{0, 1, 2, 0}};
  Triangle.Smoothing = {1};
  return {{"cube.3ds", SampleCube3DS()}, {"scene.3ds", WriteSample3DSScene({Triangle})}};
}
