// model_osm.cpp - fuzz target: the program's vertex-animated model files. The first byte is the
// frame step; what loads and has frames saves the same bytes again after loading what it saved.
// fuzz-link: qvr_mesh model_samples
#include "model_fuzz.h"
#include "qvrbase/mesh/file_osm.h"
#include "tools/model-gen/model_samples.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize == 0)
    return 0;
  const Integer Step = ModelFuzzStep(AData[0]);
  TModelFuzzMesh M;
  if (!M.Load<TQVROSMVectorFile>(FuzzBytes(AData + 1, ASize - 1), Step))
    return 0;
  M.Use();
  // A model without frames has no morph target to write: nothing is saved.
  const std::string Saved = M.Save<TQVROSMVectorFile>();
  if (Saved.empty())
    return 0;
  const bool Again = M.Load<TQVROSMVectorFile>(Saved);
  FuzzCheck(Again, "a saved OSM file loads again: " + M.LastError);
  FuzzCheck(M.Save<TQVROSMVectorFile>() == Saved, "a saved OSM file saves the same after loading");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"bar.osm", std::string(1, '\2') + SampleMorphBarOSM(3, 3)},
          {"bar-step2.osm", std::string(1, '\3') + SampleMorphBarOSM(2, 5)}};
}
