// model_obj.cpp - fuzz target: Wavefront OBJ text (and the strip variant) with the MTL file it
// names. The input is the OBJ text, then optionally a line "#MTL" and the text of "m.mtl", which
// lies in the scratch folder the OBJ text is read from. What loads is written as OBJ and loads
// again with the same number of triangles.
// fuzz-link: qvr_mesh model_samples
#include "model_fuzz.h"
#include "platform/paths.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/mesh/file_obj.h"
#include "tools/model-gen/model_samples.h"

namespace {

// The scratch folder as the program folder, once: "m.mtl" there is what the OBJ text names.
void ObjFuzzProgramFolder()
{
  static const bool Set = [] {
    SetNativeProgramFolder(FuzzScratchFolder());
    return true;
  }();
  (void)Set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  ObjFuzzProgramFolder();
  std::string Text = FuzzBytes(AData, ASize);
  std::string Mtl;
  if (const size_t At = Text.find("\n#MTL\n"); At != std::string::npos) {
    Mtl = Text.substr(At + 6);
    Text.resize(At + 1);
  }
  FuzzWriteScratchFile("m.mtl", Mtl);
  InvalidateFolderIndexTree(FuzzScratchFolder());
  TModelFuzzMesh M;
  if (!M.Load<TQVROBJVectorFile>(Text))
    return 0;
  M.Use();
  const Integer Triangles = M.Mesh->MeshObjects().TriangleCount();
  const std::string Saved = M.Save<TQVROBJVectorFile>();
  FuzzCheck(M.Load<TQVROBJVectorFile>(Saved), "a saved OBJ file loads again");
  FuzzCheck(M.Mesh->MeshObjects().TriangleCount() == Triangles, "a saved OBJ file keeps its triangles");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  String Cube = SampleCubeOBJ();
  const size_t Lib = Cube.find("mtllib ");
  if (Lib != String::npos)
    Cube.replace(Lib, Cube.find('\n', Lib) - Lib, "mtllib m.mtl");
  return {{"cube.obj", Cube + "\n#MTL\n" + SampleCubeMTL()},
          {"strips.objf", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nt 1 2 3\nq 4\nf 1 2 3\n"}};
}
