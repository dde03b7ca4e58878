// lan_node_fixture.h - LAN nodes on loopback addresses for the tests, with what they report.
#pragma once

#include <memory>
#include <vector>

#include "game/lan/lan.h"
#include "lan_fixture.h"
#include "rtl/format.h"

// Settings of a node bound to AAddress; discovery datagrams go to ADiscovery. Short timeouts keep
// the failure cases quick.
inline TXLanSettings LoopbackSettings(const char* AAddress, Word ATcpPort, Word AUdpPort, const char* ADiscovery)
{
  TXLanSettings Settings;
  Settings.BindAddress = AAddress;
  Settings.TcpPort = ATcpPort;
  Settings.UdpPort = AUdpPort;
  Settings.DiscoveryAddress = ADiscovery;
  Settings.ReceiveTimeoutMs = 3000;
  Settings.SendTimeoutMs = 3000;
  return Settings;
}

// A node and a readable log of its events.
class TTestNode
{
public:
  explicit TTestNode(const TXLanSettings& ASettings) : Node(std::make_unique<TXLan>(nullptr, ASettings))
  {
    Node->OnClientConnected = [this](TXLanClientInfoBase* AInfo) { Note("connected", AInfo); };
    Node->OnClientDisconnected = [this](TXLanClientInfoBase* AInfo) { Note("disconnected", AInfo); };
    Node->OnError = [this](TXLanClientInfoBase* AInfo) { Note("error", AInfo); };
    Node->OnTerminated = [this](Integer ACode) { Events.push_back("terminated " + IntToStr(ACode)); };
    Node->OnServerListChanged = [this] { ++ListChanges; };
    Node->OnGamePackage = [this](TXLanClientInfoBase* AInfo, TXPackage* APackage) {
      Games.push_back({APackage->GetKind(), AInfo ? AInfo->ID() : 0, APackage->GetSenderID(), APackage->GetTargetID()});
    };
  }

  // The node goes first: its last events still reach the log.
  ~TTestNode() { Node.reset(); }
  TTestNode(const TTestNode&) = delete;
  TTestNode& operator=(const TTestNode&) = delete;

  struct TGame
  {
    Word Kind;
    Integer From;        // the info the node gave the package to
    Integer Sender;      // its header
    Integer Target;
    bool operator==(const TGame&) const = default;
  };

  TXLan* operator->() const { return Node.get(); }
  Integer ID() const { return Node->MyInfo()->ID(); }
  bool Has(const String& AEvent) const
  {
    for (const String& E : Events)
      if (E == AEvent)
        return true;
    return false;
  }
  // The IDs of the session's nodes, in list order.
  std::vector<Integer> Clients() const
  {
    std::vector<Integer> IDs;
    for (Integer I = 0; I < Node->GetClientCount(); ++I)
      IDs.push_back(Node->GetClient(I)->ID());
    return IDs;
  }

  std::unique_ptr<TXLan> Node;
  std::vector<String> Events;
  std::vector<TGame> Games;
  Integer ListChanges = 0;

private:
  void Note(const char* AWhat, TXLanClientInfoBase* AInfo)
  {
    Events.push_back(String(AWhat) + " " + (AInfo ? LanIpToString(AInfo->ID()) : String("-")));
  }
};

inline Integer Ip(const char* AText) { return LanIpToInt(AText); }

// A game package of AKind with one Integer.
inline TXPackage* GamePackage(Word AKind, Integer AValue)
{
  TXPackage* Package = AcquirePackage();
  Package->Reset(AKind);
  Package->WriteInteger(AValue);
  return Package;
}
