// lan_settings.cpp - the LAN settings record in a property tree.
#include "game/lan/lan_settings.h"

#include <type_traits>

#include "qvrbase/core/parser.h"
#include "rtl/format.h"

namespace {

// One table of the keys, read and written alike.
template <class TSettings, class TVisit> void VisitLanSettings(TSettings& S, TVisit&& AVisit)
{
  // TSettings is deduced as const when saving, so one line per field serves both directions. The
  // strings are the stored keys: after a rename, data saved under the old key is no longer found
  // and the field keeps the value it had.
  AVisit("DiscoveryAddress", S.DiscoveryAddress);
  AVisit("BindAddress", S.BindAddress);
  AVisit("LocalAddress", S.LocalAddress);
  AVisit("TcpPort", S.TcpPort);
  AVisit("UdpPort", S.UdpPort);
  AVisit("DiscoveryEnabled", S.DiscoveryEnabled);
  AVisit("ControlLimit", S.Limits.Control);
  AVisit("JoinAcceptLimit", S.Limits.JoinAccept);
  AVisit("LargeLimit", S.Limits.Large);
  AVisit("MaxDatagramSize", S.MaxDatagramSize);
  AVisit("ReceiveTimeoutMs", S.ReceiveTimeoutMs);
  AVisit("SendTimeoutMs", S.SendTimeoutMs);
  AVisit("MaxPendingOutput", S.MaxPendingOutput);
  AVisit("MaxServers", S.MaxServers);
  AVisit("DatagramBudget", S.DatagramBudget);
  AVisit("AnswerIntervalMs", S.AnswerIntervalMs);
  AVisit("MaxNodes", S.MaxNodes);
  AVisit("JoinFailureLimit", S.JoinFailureLimit);
  AVisit("JoinFailureWindowMs", S.JoinFailureWindowMs);
  AVisit("JoinTimeoutMs", S.JoinTimeoutMs);
  AVisit("MaxPendingJoins", S.MaxPendingJoins);
  AVisit("MaxPendingJoinsPerAddress", S.MaxPendingJoinsPerAddress);
  AVisit("PackagesPerRead", S.PackagesPerRead);
  AVisit("LobbyTls", S.LobbyTls);
  AVisit("LobbyCAFile", S.LobbyCAFile);
  AVisit("LobbyServerName", S.LobbyServerName);
}

} // namespace

void TXLanSettings::LoadFromStruct(const TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  VisitLanSettings(*this, [AStruct](const char* AKey, auto& AValue) {
    using T = std::decay_t<decltype(AValue)>;
    if (!AStruct->FindKey(AKey))
      return;
    // The field's type picks the branch at compile time. Int64 goes through text because a value
    // such as 4294967296 does not fit the Integer that GetIntValue works with; text that is no
    // number keeps the current value.
    if constexpr (std::is_same_v<T, String>)
      AValue = AStruct->GetValue(AKey, AValue);
    else if constexpr (std::is_same_v<T, bool>)
      AValue = AStruct->GetBoolValue(AKey, AValue);
    else if constexpr (std::is_same_v<T, Int64>)
      AValue = StrToInt64Def(AStruct->GetValue(AKey), AValue);
    else
      AValue = T(AStruct->GetIntValue(AKey, Integer(AValue)));
  });
}

void TXLanSettings::SaveToStruct(TQVRParserStruct* AStruct) const
{
  if (!AStruct)
    return;
  // Word, Integer and Int64 fields share the last branch: each widens to Int64 without loss and is
  // stored as decimal text, so TcpPort 31523 becomes "31523". A new field of another type needs
  // its own branch here and in LoadFromStruct.
  VisitLanSettings(*this, [AStruct](const char* AKey, const auto& AValue) {
    using T = std::decay_t<decltype(AValue)>;
    if constexpr (std::is_same_v<T, String>)
      AStruct->SetValue(AKey, AValue);
    else if constexpr (std::is_same_v<T, bool>)
      AStruct->SetBoolValue(AKey, AValue);
    else
      AStruct->SetValue(AKey, IntToStr(Int64(AValue)));
  });
}
