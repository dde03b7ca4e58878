// cover_file.cpp - fuzz target: the cover file, a property tree read into the cover meshes, their
// levels and the cover objects of each tile material. Whatever reads, the lists stay consistent:
// every level keeps its position, the level choice stays in range, and clearing empties it all.
// fuzz-link: game_terrain qvr_mesh qvr_scene
#include "fuzz_support.h"
#include "game/terrain/cover_manager.h"
#include "game/terrain/cover_mesh.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXCoverManager Manager;
  TStringStream Stream(FuzzBytes(AData, ASize));
  if (!Manager.LoadFromStream(&Stream)) {
    FuzzCheck(Manager.Meshes()->Count() == 0 && Manager.Tiles()->Count() == 0, "a document that does not parse reads nothing");
    return 0;
  }
  for (Integer I = 0; I < Manager.Meshes()->Count(); ++I) {
    const TXCoverMesh* Mesh = Manager.Meshes()->Get(I);
    for (size_t L = 0; L < Mesh->LODs.size(); ++L)
      FuzzCheck(Mesh->LODs[L].Index == Integer(L), "a level keeps its position");
    FuzzCheck(Mesh->SelectLOD(1e30f) == Integer(Mesh->LODs.size()) - 1, "the farthest distance takes the last level");
  }
  for (Integer I = 0; I < Manager.Tiles()->Count(); ++I)
    for (Integer J = 0; J < Manager.Tiles()->Get(I)->Count(); ++J) {
      const TXCoverObj& O = *Manager.Tiles()->Get(I)->Get(J);
      FuzzCheck(O.MeshFreqSum >= 1e-40f || O.MeshFreqSum == 1, "the frequency sum is never zero");
    }
  Manager.Clear();
  FuzzCheck(Manager.Meshes()->Count() == 0 && Manager.Tiles()->Count() == 0, "clearing empties the manager");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  const String Object = "o : struct.begin\nMaxFreq = 2\nDepth = 40\nNumCells = 2\nmeshIndices : struct.begin\na = 0\n"
                        "struct.end\nmeshFreqs : struct.begin\na = 0.5\nb = x\nstruct.end\nstruct.end\n";
  const String Mesh = "tuft : struct.begin\nDMax = 30\nFiles : struct.begin\nl : struct.begin\nDMin = 5\n"
                      "file = none.obj\nstruct.end\nstruct.end\nTranslate : struct.begin\nX = 1\nstruct.end\nstruct.end\n";
  return {{"cover.cfg", "section.begin\nmeshes : struct.begin\n" + Mesh + "struct.end\ntiles : struct.begin\n"
                        "t : struct.begin\nobjects : struct.begin\n" + Object + "struct.end\nstruct.end\nstruct.end\n"
                        "DepthMax = 50\nAdvanceMode = True\nsection.end\n"},
          {"empty.cfg", "section.begin\nsection.end\n"}};
}
