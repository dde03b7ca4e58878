// model_3ds.cpp - fuzz target: 3D Studio files (chunks, smoothing groups, materials).
// fuzz-link: qvr_mesh model_samples
#include "model_fuzz.h"
#include "qvrbase/mesh/file_3ds.h"
#include "tools/model-gen/model_samples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TModelFuzzMesh M;
  if (M.Load<TQVR3DSVectorFile>(FuzzBytes(AData, ASize)))
    M.Use();
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"cube.3ds", SampleCube3DS()}};
}
