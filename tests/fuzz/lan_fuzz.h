// lan_fuzz.h - what the LAN fuzz targets share: a connection that hands over bytes from memory in
// pieces of given sizes, and a node in lobby mode that never reaches a network.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>

#include "game/lan/lan.h"
#include "game/lan/package.h"
#include "platform/sockets.h"

// A connection whose received bytes are the input, handed over APiece bytes at a time.
class TFuzzConnection : public TCustomWinSocket
{
public:
  TFuzzConnection(std::string_view ABytes, size_t APiece) : FBytes(ABytes), FPiece(std::max<size_t>(1, APiece)) {}

  bool Connected() const override { return true; }
  bool SendPieces(std::span<const std::span<const Byte>>) override { return true; }
  Integer ReceiveBuf(void* ABuffer, Integer ACount) override
  {
    if (FAt >= FBytes.size())
      return 0;
    // One piece per read event: the reader sees 0 once this event's piece is used up.
    if (FLeftInPiece == 0)
      return 0;
    const size_t N = std::min({size_t(ACount), FBytes.size() - FAt, FLeftInPiece});
    std::memcpy(ABuffer, FBytes.data() + FAt, N);
    FAt += N;
    FLeftInPiece -= N;
    return Integer(N);
  }
  Cardinal LocalAddress() const override { return 0x0100007F; }
  Cardinal RemoteAddress() const override { return 0x0200007F; }
  Word RemotePort() const override { return 0; }
  void Close() override {}
  Int64 PendingOutput() const override { return 0; }

  // The next read event: another piece arrived.
  bool NextPiece()
  {
    FLeftInPiece = FPiece;
    return FAt < FBytes.size();
  }
  size_t Taken() const { return FAt; }

private:
  std::string_view FBytes;
  size_t FPiece;
  size_t FAt = 0;
  size_t FLeftInPiece = 0;
};

// A node in lobby mode whose connection could not even start (its bind address is not one), so
// that packages are handled as received and nothing is sent anywhere. With AJoined it is also a
// client of a lobby session.
class TFuzzLobbyNode : public TXLan
{
public:
  static TXLanSettings FuzzSettings()
  {
    TXLanSettings Settings;
    Settings.DiscoveryEnabled = false;
    Settings.BindAddress = "no address";
    return Settings;
  }

  explicit TFuzzLobbyNode(bool AJoined) : TXLan(nullptr, FuzzSettings())
  {
    PublicServerEnter("127.0.0.1", 1);
    if (AJoined)
      JoinGame("", "5", false);
  }
  ~TFuzzLobbyNode() override { EndSession(); }

  void DoStatus(Integer ACode) override { LastStatus = ACode; }
  void DoStateReceived(TXLanClientInfoBase*) override { ++Blobs; }

  // The package made of the input: kind AKind, then the input as its payload.
  void Receive(Word AKind, Integer ASender, Integer ATarget, std::string_view APayload)
  {
    TXPackage Package;
    Package.Reset(AKind);
    Package.WriteBuffer(APayload.data(), Integer(APayload.size()));
    Package.SetSenderID(ASender);
    Package.SetTargetID(ATarget);
    try {
      DispatchPackage(&Package, FindClient(ASender));
    } catch (const EXPackageRead&) {
    }
  }

  // The join reply of the host AHost as this client gets it, listing the host: AHost becomes a member
  // of the session, whose packages the node takes.
  void Admit(Integer AHost)
  {
    TXPackage Reply;
    Reply.Reset(201);
    Reply.WriteInteger(AHost);
    TXLanServerInfoBase().WriteToPackage(&Reply);
    Reply.WriteInteger(1);
    Reply.WriteInteger(AHost);
    TXLanClientInfoBase().WriteToPackage(&Reply);
    Reply.SetSenderID(AHost);
    Reply.SetTargetID(MyInfo()->ID());
    DispatchPackage(&Reply, nullptr);
  }

  Integer LastStatus = -1;
  Integer Blobs = 0;
};
