// local_host.cpp - host name, default-route address and the network namespace.
#include "platform/local_host.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <dirent.h>

namespace {

// Takes the first match in the order getifaddrs gives. With AAnyUp the name is not read, so it may
// be null; 0 means that no running interface matched.
Cardinal InterfaceIPv4(const char* AName, bool AAnyUp)
{
  ifaddrs* List = nullptr;
  if (getifaddrs(&List) != 0)
    return 0;
  Cardinal Found = 0;
  for (ifaddrs* It = List; It && !Found; It = It->ifa_next) {
    if (!It->ifa_addr || It->ifa_addr->sa_family != AF_INET || !(It->ifa_flags & IFF_UP))
      continue;
    if (AAnyUp ? (It->ifa_flags & IFF_LOOPBACK) != 0 : std::strcmp(It->ifa_name, AName) != 0)
      continue;
    in_addr Address;
    std::memcpy(&Address, &reinterpret_cast<const sockaddr_in*>(It->ifa_addr)->sin_addr, sizeof(Address));
    // s_addr keeps the network order: its lowest byte is the first number of the dotted text.
    Found = Cardinal(Address.s_addr);
  }
  freeifaddrs(List);
  return Found;
}

} // namespace

String LocalHostName()
{
  // The zeroed buffer and the size less one keep the name terminated even if gethostname cuts a
  // long one short.
  char Name[256] = {};
  if (gethostname(Name, sizeof(Name) - 1) != 0 || Name[0] == 0)
    return "LocalHost";
  return Name;
}

// Why the default route's interface, not the host name's address: Debian names 127.0.1.1 there.
Cardinal DefaultRouteIPv4()
{
  // Iface Destination Gateway ... with the destination 00000000 for the default route.
  if (FILE* Routes = std::fopen("/proc/net/route", "r")) {
    char Line[512];
    char Interface[64];
    unsigned long Destination;
    Cardinal Found = 0;
    // The heading line passes sscanf too, but "Destination" reads as hex "De", 222, and so is no
    // default route. A default route whose interface has no IPv4 address leaves Found at 0, and
    // the next line is tried.
    while (!Found && std::fgets(Line, sizeof(Line), Routes))
      if (std::sscanf(Line, "%63s %lx", Interface, &Destination) == 2 && Destination == 0)
        Found = InterfaceIPv4(Interface, false);
    std::fclose(Routes);
    if (Found)
      return Found;
  }
  return InterfaceIPv4(nullptr, true);
}

std::vector<TIPv4Subnet> LocalIPv4Subnets()
{
  std::vector<TIPv4Subnet> Subnets;
  ifaddrs* List = nullptr;
  if (getifaddrs(&List) != 0)
    return Subnets;
  for (ifaddrs* It = List; It; It = It->ifa_next) {
    // An interface can be listed without an address or a netmask, so both pointers are tested
    // before they are read.
    if (!It->ifa_addr || !It->ifa_netmask || It->ifa_addr->sa_family != AF_INET || !(It->ifa_flags & IFF_UP))
      continue;
    in_addr Address, Mask;
    std::memcpy(&Address, &reinterpret_cast<const sockaddr_in*>(It->ifa_addr)->sin_addr, sizeof(Address));
    std::memcpy(&Mask, &reinterpret_cast<const sockaddr_in*>(It->ifa_netmask)->sin_addr, sizeof(Mask));
    Subnets.push_back({Cardinal(Address.s_addr), Cardinal(Mask.s_addr)});
  }
  freeifaddrs(List);
  return Subnets;
}

// "ip netns add" leaves a file in /run/netns that is bound to the namespace, so the same device
// and inode as /proc/self/ns/net mean the same namespace. When either place cannot be read the
// answer is false.
bool InOwnNetworkNamespace()
{
  struct stat Own;
  if (stat("/proc/self/ns/net", &Own) != 0)
    return false;
  DIR* Folder = opendir("/run/netns");
  if (!Folder)
    return false;
  bool Found = false;
  while (dirent* Entry = readdir(Folder)) {
    if (Entry->d_name[0] == '.')
      continue;
    struct stat Named;
    const String Path = String("/run/netns/") + Entry->d_name;
    if (stat(Path.c_str(), &Named) == 0 && Named.st_dev == Own.st_dev && Named.st_ino == Own.st_ino) {
      Found = true;
      break;
    }
  }
  closedir(Folder);
  return Found;
}
