// object_motion.cpp - fuzz target: a saved game's motion of the objects (contacts, pushes, inertia,
// track points, sector order), read and put back on a sample players world. The form either reads or
// fails with EReadError; one that read writes back bytes that read and write again to the same bytes.
// fuzz-link: game_players game_objects game_environment
#include "fuzz_support.h"
#include "game/objects/object_motion.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "tools/tool_world/sample_players_world.h"

namespace {

String MotionBytes(const TXWorldMotion& AMotion)
{
  TStringStream S;
  XWriteMotion(&S, AMotion);
  return S.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TStringStream Stream(FuzzBytes(AData, ASize));
  TXWorldMotion Motion;
  try {
    Motion = XReadMotion(&Stream);
  } catch (const EReadError&) {
    return 0;
  }
  TSamplePlayersWorld World;
  World.Populate(2, 6, 1);
  XRestoreMotion(*World.Players.SpacePartition, Motion);
  const String Once = MotionBytes(Motion);
  TStringStream Again(Once);
  FuzzCheck(MotionBytes(XReadMotion(&Again)) == Once, "a form that read writes back what reads the same");
  // What the world holds now writes and reads too.
  TStringStream Kept(MotionBytes(XSavedMotion(*World.Players.SpacePartition)));
  XReadMotion(&Kept);
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TSamplePlayersWorld World;
  World.Populate(2, 6, 1);
  TXWorldMotion Motion = XSavedMotion(*World.Players.SpacePartition);
  // Two objects touching, one pushed by the other, with a track point past its points.
  if (Motion.Objects.size() >= 2) {
    Motion.Objects[0].Contacts = {Motion.Objects[1].Id};
    Motion.Objects[1].Contacts = {Motion.Objects[0].Id};
    Motion.Objects[1].Pushed = true;
    Motion.Objects[1].HasInertia = true;
    Motion.Objects[1].Inertia.Pusher = Motion.Objects[0].Id;
    Motion.Objects[0].PointIndex = 3;
  }
  const String Bytes = MotionBytes(Motion);
  return {{"world.bin", Bytes}, {"cut.bin", Bytes.substr(0, Bytes.size() / 2)}};
}
