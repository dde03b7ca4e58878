// model_md2.cpp - fuzz target: MD2 models. The first byte is the frame step.
// fuzz-link: qvr_mesh model_samples
#include "model_fuzz.h"
#include "qvrbase/mesh/file_md2.h"
#include "tools/model-gen/model_samples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize == 0)
    return 0;
  TModelFuzzMesh M;
  if (M.Load<TQVRMD2VectorFile>(FuzzBytes(AData + 1, ASize - 1), ModelFuzzStep(AData[0])))
    M.Use();
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"bar.md2", std::string(1, '\2') + WriteMD2Sample(SampleMorphBarMD2(3, 3))}};
}
