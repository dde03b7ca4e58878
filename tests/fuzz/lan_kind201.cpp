// lan_kind201.cpp - fuzz target: the host's join reply (kind 201) at a joining client: the host's
// ID, the game's info and the list of the other nodes. The client lists itself once whatever the
// list says.
// fuzz-link: game_lan
#include "fuzz_support.h"
#include "lan_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TFuzzLobbyNode Node(true);
  Node.Receive(201, 5, Node.MyInfo()->ID(), std::string_view(reinterpret_cast<const char*>(AData), ASize));
  Integer Own = 0;
  for (Integer I = 0; I < Node.GetClientCount(); ++I)
    Own += Node.GetClient(I)->ID() == Node.MyInfo()->ID() ? 1 : 0;
  FuzzCheck(Own <= 1, "the own node is listed at most once");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXPackage Reply;
  Reply.Reset(201);
  Reply.WriteInteger(5);
  TXLanServerInfoBase().WriteToPackage(&Reply);
  Reply.WriteInteger(2);
  TXLanClientInfoBase Other;
  for (const Integer ID : {5, 0}) {
    Reply.WriteInteger(ID);
    Other.WriteToPackage(&Reply);
  }
  return {{"two-entries-one-own.bin", String(reinterpret_cast<const char*>(Reply.GetData()), size_t(Reply.GetDataSize()))}};
}
