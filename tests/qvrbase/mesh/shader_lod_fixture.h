// shader_lod_fixture.h - a shader LOD appended with one range for both kinds of pass.
#pragma once

#include "qvrbase/mesh/shader_lod.h"

inline TXShaderLOD* ShaderLODAdd(TXShaderLODList& AList, Single AMin, Single AMax, Integer AShader, Integer AShaderIM = -2)
{
  TXShaderLOD* L = AList.Add();
  L->SetMinDist(AMin);
  L->SetMaxDist(AMax);
  L->SetMinDistIM(AMin);
  L->SetMaxDistIM(AMax);
  L->ShaderID = AShader;
  L->ShaderIDIM = AShaderIM;
  return L;
}
