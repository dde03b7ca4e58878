// lan_settings.h - the one record of a LAN node's network settings: addresses, ports, limits,
// timeouts and the lobby's TLS. The defaults are the protocol's; nodes that share one machine bind
// distinct loopback addresses (127.0.0.x).
#pragma once

#include "game/lan/package.h"
#include "rtl/types.h"

class TQVRParserStruct;

struct TXLanSettings
{
  String DiscoveryAddress = "255.255.255.255";  // where discovery datagrams go
  String BindAddress;                           // the sockets' local address; empty: any
  String LocalAddress;                          // the node's own address; empty: BindAddress, else the default route's
  Word TcpPort = 31523;
  Word UdpPort = 31524;
  bool DiscoveryEnabled = true;                 // false: no UDP socket (a node that only joins or uses the lobby)

  TXPackageLimits Limits;                       // the largest payload of each kind a node takes
  Integer MaxDatagramSize = 65507;              // the largest package a discovery datagram may carry
  Integer ReceiveTimeoutMs = 30000;             // a connection whose package does not complete in this time closes
  Integer SendTimeoutMs = 10000;                // a connection that takes none of its backlog in this time closes
  Int64 MaxPendingOutput = 16 * 1024 * 1024;    // unsent bytes one connection may hold
  Integer MaxServers = 256;                     // discovered games kept
  Integer DatagramBudget = 64;                  // discovery datagrams handled per poll
  Integer AnswerIntervalMs = 1000;              // a host answers one search per source in this time
  Integer MaxNodes = 32;                        // nodes of a hosted session, the host included
  Integer JoinFailureLimit = 5;                 // wrong passwords from one address ...
  Integer JoinFailureWindowMs = 60000;          // ... within this time refuse it until the time has passed
  Integer JoinTimeoutMs = 3000;                 // an accepted connection that has not joined in this time closes
                                                // (a joining node asks at once)
  Integer MaxPendingJoins = 64;                 // accepted connections not yet joined, in all ...
  Integer MaxPendingJoinsPerAddress = 8;        // ... and from one address; at a cap the oldest closes
  Integer PackagesPerRead = 256;                // packages handled per read event of one connection

  bool LobbyTls = false;                        // the lobby in plain TCP unless set
  String LobbyCAFile;                           // certificates the lobby server's must chain to; empty: the system's
  String LobbyServerName;                       // the name its certificate must carry; empty: the host connected to

  // Keys named as the fields; a missing key keeps the value.
  void LoadFromStruct(const TQVRParserStruct* AStruct);
  void SaveToStruct(TQVRParserStruct* AStruct) const;
};
