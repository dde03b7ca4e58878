// dynamic_uniforms.cpp - fuzz target: the dynamic uniforms of a saved game object. A record either
// reads or is refused; one that read writes the same bytes it read.
// fuzz-link: qvr_mesh
#include "fuzz_support.h"
#include "qvrbase/mesh/shader_uniforms.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXDynamicUniforms Uniforms;
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    Uniforms.LoadFromStream(&Stream);
  } catch (const EReadError&) {
    FuzzCheck(Uniforms.GetCount() == 0, "a refused record leaves no uniforms");
    return 0;
  }
  TStringStream Saved;
  Uniforms.SaveToStream(&Saved);
  FuzzCheck(Saved.DataString() == FuzzBytes(AData, ASize).substr(0, size_t(Stream.Position())),
            "uniforms write the bytes they were read from");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXDynamicUniforms Uniforms;
  TXDynamicUniform* U = Uniforms.AddUniform();
  U->UIndex = 2;
  U->SetValue4f({1, 0.5f, 0.25f, 1});
  TStringStream S;
  Uniforms.SaveToStream(&S);
  return {{"two.bin", S.DataString()}, {"none.bin", String(4, '\0')}};
}
