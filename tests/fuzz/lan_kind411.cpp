// lan_kind411.cpp - fuzz target: the lobby's login reply (kind 411): a result, the account, the
// players online and the sessions. The first four bytes are the reply's sender. The node is logged
// in only by a whole successful reply, and then under the sender's ID.
// fuzz-link: game_lan
#include "fuzz_support.h"
#include "lan_fuzz.h"
#include "game/lan/public_server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize < 4)
    return 0;
  Integer Sender;
  std::memcpy(&Sender, AData, 4);
  TFuzzLobbyNode Node(false);
  Node.Receive(411, Sender, 0, std::string_view(reinterpret_cast<const char*>(AData) + 4, ASize - 4));
  if (Node.LastStatus == leShellLogged)
    FuzzCheck(Node.OwnID() == Sender && Sender != 0, "a login under the reply's sender");
  else
    FuzzCheck(Node.OwnID() == 0, "no login without a whole successful reply");
  const TXLanPublicServer* Lobby = Node.PublicServer();
  for (Integer I = 0; Lobby && I < Lobby->GetSessionCount(); ++I)
    FuzzCheck(Lobby->GetSession(I)->GetMemberCount() > 0, "no session without members");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXPackage Reply;
  Reply.Reset(411);
  Reply.WriteByte(0);
  Reply.WriteShortString("Alpha");
  Reply.WriteShortString("NL");
  Reply.WriteInteger(1);
  Reply.WriteInteger(2);
  Reply.WriteInteger(3);
  Reply.WriteBuffer("\x00\x00\x00\x00\x00\x00\xF0\x3F", 8);
  Reply.WriteShortString("info");
  Reply.WriteInteger(7);
  Reply.WriteByte(5);
  Reply.WriteShortString("Beta");
  Reply.WriteShortString("SE");
  Reply.WriteShortString("");
  Reply.WriteInteger(0);
  Reply.WriteInteger(7);
  Reply.WriteInteger(4);
  Reply.WriteShortString("game");
  Reply.WriteShortString("map");
  Reply.WriteInteger(0);
  Reply.WriteBoolean(false);
  Reply.WriteByte(0);
  Reply.WriteInteger(2);
  Reply.WriteInteger(7);
  Reply.WriteInteger(1001);
  Reply.WriteInteger(0);
  const String Payload(reinterpret_cast<const char*>(Reply.GetData()), size_t(Reply.GetDataSize()));
  return {{"login.bin", String("\xE9\x03\x00\x00", 4) + Payload}, {"refused.bin", String("\xE9\x03\x00\x00\x02", 5)}};
}
