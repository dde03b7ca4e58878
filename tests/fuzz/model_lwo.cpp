// model_lwo.cpp - fuzz target: LightWave objects of the LWO2 generation (chunks, sub-chunks,
// surfaces with sources, polygon tags, texture maps).
// fuzz-link: qvr_mesh model_samples
#include "model_fuzz.h"
#include "qvrbase/mesh/file_lwo.h"
#include "tools/model-gen/model_samples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TModelFuzzMesh M;
  if (M.Load<TQVRLWOVectorFile>(FuzzBytes(AData, ASize)))
    M.Use();
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"cube.lwo", SampleCubeLWO()}};
}
