// lod_actor_description.cpp - fuzz target: LOD actor description files (".actor"). What loads is
// saved, loaded into a fresh actor and saved again: both saves give the same text.
// fuzz-link: qvr_mesh
#include "fuzz_support.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/mesh_data.h"
#include "rtl/streams.h"

namespace {

// Both saves go through here under the same file name as the loads, so the name can't be what
// makes the two texts differ.
std::string LODActorFuzzSave(TXLODActor& AActor)
{
  TStringStream Out;
  AActor.SaveToStream("fuzz.actor", &Out);
  return Out.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  // Declared before the actors that point to it, so it is destroyed after both of them.
  TXMeshObjectsLibrary Shared;
  TXLODActor Actor(nullptr);
  Actor.MeshObjectsLibrary = &Shared;
  try {
    TStringStream In(FuzzBytes(AData, ASize));
    Actor.LoadFromStream("fuzz.actor", &In);
  } catch (const Exception&) {
    return 0;
  }
  const std::string Saved = LODActorFuzzSave(Actor);
  TXLODActor Again(nullptr);
  Again.MeshObjectsLibrary = &Shared;
  TStringStream In(Saved);
  // Not guarded like the first load: text that the actor saved itself has to load, and an
  // exception here fails the target. The comparison starts from Saved, not from the input, so
  // differences in layout or key order in the input don't matter.
  Again.LoadFromStream("fuzz.actor", &In);
  FuzzCheck(LODActorFuzzSave(Again) == Saved, "a saved description saves the same after loading");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  // One actor with two LOD entries whose ranges meet at 100, besides pooling and imposter values,
  // so nested lists go through the round trip too.
  const std::string Levels =
      "section.begin\r\n"
      "  MeshPooled = True\r\n  MeshPoolMinDist = 200\r\n  MeshPoolMaxDist = 1000\r\n  DistanceMax = 300\r\n"
      "  Interval = 250\r\n  Tag = 300\r\n  TagFloat = 2500\r\n"
      "  ActorList.Items.0.Name = Body\r\n"
      "  ActorList.Items.0.collisionmeshindex = 7\r\n"
      "  ActorList.Items.0.LODList.Items.0.DistanceMin = 0\r\n"
      "  ActorList.Items.0.LODList.Items.0.DistanceMax = 100\r\n"
      "  ActorList.Items.0.LODList.Items.1.DistanceMin = 100\r\n"
      "  ActorList.Items.0.LODList.Items.1.DistanceMax = 200\r\n"
      "  ActorList.Items.0.ImposterBuilder.Impostored = True\r\n"
      "  ActorList.Items.0.ImposterBuilder.SampleSize = 32\r\n"
      "  ActorList.Items.0.ImposterBuilder.MinDistance = 500\r\n"
      "section.end\r\n";
  // Uses the MatPool keys where the seed above uses MeshPool ones.
  const std::string Legacy = "section.begin\r\n  MatPooled = True\r\n  MatPoolMinDist = 10\r\n  MatPoolMaxDist = 40\r\n"
                             "  MatChildPooled = poFull\r\nsection.end\r\n";
  return {{"levels.actor", Levels}, {"legacy.actor", Legacy}, {"empty.actor", "section.begin\r\nsection.end\r\n"}};
}
