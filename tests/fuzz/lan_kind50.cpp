// lan_kind50.cpp - fuzz target: state blobs (kind 50) as a session client receives them from its host:
// an ID and the binary form of a property tree, read within the payload. A blob taken replaces the
// tree with one within the state tree bounds that saves and loads the same; a broken one changes
// nothing.
// fuzz-link: game_lan
#include "fuzz_support.h"
#include "lan_fuzz.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TFuzzLobbyNode Node(true);
  Node.Admit(5);
  Node.StateBlob()->SetValue("Before", "kept");
  Node.Receive(50, 5, 0, std::string_view(reinterpret_cast<const char*>(AData), ASize));
  if (Node.Blobs == 0) {
    FuzzCheck(Node.StateBlob()->GetValue("Before") == "kept", "a broken blob leaves the tree as it was");
    return 0;
  }
  String Saved;
  Node.StateBlob()->SaveToBytes(Saved);
  FuzzCheck(LanStateTreeFits(Node.StateBlob(), Int64(Saved.size())), "a blob taken keeps within the bounds");
  TQVRParserStruct Again;
  TStringStream Back(Saved);
  FuzzCheck(Again.LoadFromStream(&Back), "a blob's tree saves and loads again");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TQVRParserStruct Tree;
  Tree.SetValue("Army.Name", "north");
  String Bytes;
  Tree.SaveToBytes(Bytes);
  return {{"blob.bin", String("\x2a\x00\x00\x00", 4) + Bytes}, {"id-only.bin", String("\x01\x00\x00\x00", 4)}};
}
