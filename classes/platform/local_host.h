// local_host.h - who this machine is on the network: its host name, the IPv4 address it is reached
// by, and whether this process runs in a network namespace of its own.
#pragma once

#include <vector>

#include "rtl/types.h"

// One IPv4 network of an interface that is up: its address and netmask, both in ID form.
struct TIPv4Subnet
{
  Cardinal Address = 0;
  Cardinal Mask = 0;
};

// The host name; "LocalHost" when it cannot be read.
String LocalHostName();
// The IPv4 address (ID form, sockets.h) of the interface the default route leaves by; else the first
// address of an interface that is up and not loopback; 0 when there is none. Never a name's entry
// in the hosts file (127.0.1.1).
Cardinal DefaultRouteIPv4();
// The networks of the interfaces that are up, loopback included; empty when they cannot be read.
std::vector<TIPv4Subnet> LocalIPv4Subnets();
// True when the process runs in a named network namespace (one made with "ip netns add"), so that
// its traffic stays inside what its maker set up.
bool InOwnNetworkNamespace();
