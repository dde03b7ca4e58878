// light_shader_file.cpp - fuzz target: the light shader file. A document either reads or is
// refused; a file that read writes a file (program texts left alone) that reads back the same.
// fuzz-link: game_render
#include "fuzz_support.h"
#include "game/render/light_shader.h"
#include "qvrbase/mesh/shader_uniforms.h"
#include "rtl/streams.h"

namespace {

String LightShaderText(const TXLightShader& AShader)
{
  TStringStream S;
  AShader.SaveToStream(&S, false);
  return S.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXLightShader Shader;
  TStringStream Stream(FuzzBytes(AData, ASize));
  if (Shader.LoadFromStream(&Stream)) {
    const String Saved = LightShaderText(Shader);
    TXLightShader Copy;
    TStringStream Again(Saved);
    FuzzCheck(Copy.LoadFromStream(&Again), "a written light shader file reads again");
    FuzzCheck(LightShaderText(Copy) == Saved, "a light shader file reads back to the same programs");
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXLightShader Shader;
  TXCustomShader& D = Shader.Set20().Default;
  D.VertexProgramFileName = ".\\data\\shaders\\missing.vert";
  D.ShaderRegisters = ShaderRegisterBit(srShadowColor) | ShaderRegisterBit(srNewTime);
  D.AddTexLevel(2);
  D.AddUniform()->SetName("Tint");
  Shader.Set30().Custom.AddShader()->Skinning = true;
  return {{"light.cfg", LightShaderText(Shader)}, {"empty.cfg", "section.begin\nsection.end\n"}};
}
