// model_oss.cpp - fuzz target: the program's skinned model files (weights, per-bone tracks). The
// first byte is the frame step.
// fuzz-link: qvr_mesh model_samples
#include "model_fuzz.h"
#include "qvrbase/mesh/file_oss.h"
#include "tools/model-gen/model_samples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize == 0)
    return 0;
  TModelFuzzMesh M;
  if (!M.Load<TQVROSSVectorFile>(FuzzBytes(AData + 1, ASize - 1), ModelFuzzStep(AData[0])))
    return 0;
  M.Use();
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TOSSSample Bar = SampleSkinnedBar(2, 3);
  TOSSSample Odd = SampleSkinnedBar(2, 5);
  Odd.Weights[0].clear();
  return {{"skinned-bar.oss", std::string(1, '\1') + WriteOSSSample(Bar)},
          {"zero-weights-step2.oss", std::string(1, '\3') + WriteOSSSample(Odd)}};
}
