// lan_manager.cpp - the LAN session manager: the start handshake, the map request, the hand-over of
// game packages.
#include "game/lan/lan_manager.h"

#include <algorithm>
#include <cctype>

#include "qvrbase/core/debug_log.h"
#include "rtl/format.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"

// ---- client info ----

void TXLanClientInfo::ReadFromPackage(TXPackage* APackage)
{
  // The two bytes follow the base fields without tag or length, so the order here must match
  // WriteToPackage.
  TXLanClientInfoBase::ReadFromPackage(APackage);
  IsHost = APackage->ReadByte();
  Ready = APackage->ReadByte();
}

void TXLanClientInfo::WriteToPackage(TXPackage* APackage) const
{
  TXLanClientInfoBase::WriteToPackage(APackage);
  APackage->WriteByte(IsHost);
  APackage->WriteByte(Ready);
}

void TXLanClientInfo::Reset()
{
  TXLanClientInfoBase::Reset();
  IsHost = Ready = 0;
}

// ---- the descriptor ----

namespace {

// A file field of the descriptor: where it goes and the extension it must have.
struct TLanFileField
{
  Integer Index;
  String TXLanMapRequest::*Field;
  const char* Extension;
};

const TLanFileField LanFileFields[] = {
  {1, &TXLanMapRequest::MapFile, ".map"},
  {11, &TXLanMapRequest::MapInfoFile, ".cfg"},
  {12, &TXLanMapRequest::TrigFile, ".trg"},
  {13, &TXLanMapRequest::SndVolFile, ".snd"},
  {14, &TXLanMapRequest::AmbSndFile, ".cfg"},
  {15, &TXLanMapRequest::InitMachineFile, ".aix"},
  {17, &TXLanMapRequest::GuiFile, ".cfg"},
};

// Text that is no number gives the default instead of an error: a Width of "abc" becomes 256 and
// passes the size check, while "8" is taken as it stands and refused there.
Integer FieldInt(const TStringList& AFields, Integer AIndex, Integer ADefault)
{
  Integer Value = 0;
  return TryStrToInt(AFields.Strings(AIndex), Value) ? Value : ADefault;
}

// A relative name that stays inside the program folder, with the extension (case ignored).
bool LanSafeContentName(const String& AName, const char* AExtension)
{
  if (AName.empty() || AName[0] == '\\' || AName[0] == '/' || AName.find(':') != String::npos)
    return false;
  String Part;
  // One step past the end, so the last part is compared too: "maps\.." has no separator after its
  // "..". Whole parts are compared, which lets "a..b.map" through.
  for (size_t I = 0; I <= AName.size(); ++I) {
    if (I == AName.size() || AName[I] == '\\' || AName[I] == '/') {
      if (Part == "..")
        return false;
      Part.clear();
    } else
      Part += AName[I];
  }
  const String Ext = AExtension;
  // The name must be longer than the extension, so a bare ".map" fails and the subtraction cannot
  // wrap below zero.
  return AName.size() > Ext.size() && SameText(AName.substr(AName.size() - Ext.size()), Ext);
}

}  // namespace

bool LanMapRequestFromText(const String& AText, TXLanMapRequest& ARequest, String& AError, String* ADropped)
{
  ARequest = TXLanMapRequest();
  AError.clear();
  size_t Start = 0;
  while (Start < AText.size() && Byte(AText[Start]) <= ' ')
    ++Start;
  TStringList Fields;
  if (AText.find('|', Start) != String::npos) {
    Fields.SetDelimiter('|');
    Fields.SetQuoteChar('"');
    Fields.SetDelimitedText(AText);
  }
  // The last field read is number 19, hence 20. Without a "|" the list stays empty, so a plain
  // name and a short text such as "a|b" both end here, whole, as the map file name.
  if (Fields.Count() < 20) {
    ARequest.MapFileName = AText;
    return true;
  }
  ARequest.Generate = true;
  ARequest.MapFile = Fields.Strings(1);
  ARequest.Zone = Fields.Strings(2);
  ARequest.Preset = Fields.Strings(3);
  ARequest.Width = FieldInt(Fields, 4, 256);
  ARequest.Height = FieldInt(Fields, 5, 256);
  ARequest.NumCells = FieldInt(Fields, 6, 5);
  // The key comes as two signed 32-bit halves. Going through Cardinal keeps a negative low half
  // from spreading its sign into the high one: low "-1" and high "0" give 4294967295.
  const Cardinal Low = Cardinal(FieldInt(Fields, 7, 1));
  const Cardinal High = Cardinal(FieldInt(Fields, 8, 0));
  ARequest.RandKey = Int64((uint64_t(High) << 32) | Low);
  ARequest.SeasonInd = FieldInt(Fields, 9, 0);
  ARequest.WaterInd = FieldInt(Fields, 10, 0);
  ARequest.MapInfoFile = Fields.Strings(11);
  ARequest.TrigFile = Fields.Strings(12);
  ARequest.SndVolFile = Fields.Strings(13);
  ARequest.AmbSndFile = Fields.Strings(14);
  ARequest.InitMachineFile = Fields.Strings(15);
  ARequest.InitMachineState = Fields.Strings(16);
  ARequest.GuiFile = Fields.Strings(17);
  ARequest.GuiState = Fields.Strings(18);
  ARequest.LightName = Fields.Strings(19);
  // Why checked: the descriptor comes from another machine and names what this one opens.
  for (const TLanFileField& F : LanFileFields) {
    // A reference into the request, so clear() empties the field itself. A dropped name does not
    // fail the request: "..\a.map" in field 1 just leaves MapFile empty.
    String& Name = ARequest.*F.Field;
    if (!Name.empty() && !LanSafeContentName(Name, F.Extension)) {
      if (ADropped)
        *ADropped += (ADropped->empty() ? "" : ", ") + IntToStr(F.Index) + " \"" + Name + "\"";
      Name.clear();
    }
  }
  if (ARequest.Width < 16 || ARequest.Width > 1024 || ARequest.Height < 16 || ARequest.Height > 1024 ||
      ARequest.NumCells < 1 || ARequest.NumCells > 16) {
    AError = Format("a generated map of %d x %d with %d cells (each side 16 to 1024, cells 1 to 16)", ARequest.Width,
                    ARequest.Height, ARequest.NumCells);
    return false;
  }
  return true;
}

// ---- the manager ----

TXLanManager::TXLanManager(TXProject* AProject, const TXLanSettings& ASettings) : TXLan(AProject, ASettings) {}

TXLanManager::~TXLanManager() { EndSession(); }

// GetMyInfo, AllReady and DoGamePackage cast base infos to TXLanClientInfo without a check, so an
// override must still return that class or one derived from it.
std::unique_ptr<TXLanClientInfoBase> TXLanManager::CreateClientInfo() { return std::make_unique<TXLanClientInfo>(); }

bool TXLanManager::AcceptsJoin() const { return FSessionState == lssWaiting && TXLan::AcceptsJoin(); }

void TXLanManager::AfterStart()
{
  FSessionState = lssWaiting;
  FLastRefusal.clear();
  FAssignedPlayers.clear();
  GetMyInfo()->Reset();
  if (IsHost())
    GetMyInfo()->IsHost = 1;
}

void TXLanManager::DoClientDisconnected(TXLanClientInfoBase* AInfo)
{
  if (AInfo != MyInfo())
    LanLog("DoLanClientDisconnect need restore player to cmPC");
  TXLan::DoClientDisconnected(AInfo);
}

void TXLanManager::DoTerminated(Integer ACode)
{
  MyInfo()->Reset();
  ServerInfo()->Reset();
  FSessionState = lssNone;
  FAssignedPlayers.clear();
  TXLan::DoTerminated(ACode);
}

void TXLanManager::DoGameStart() {}

// The receiver owns the package: DoGamePackage takes it from the pool and does not release it, so
// an override must do so when it is done with it.
void TXLanManager::ReceiveGamePackage(TXPackage* APackage) { ReleasePackage(APackage); }

Integer TXLanManager::HostID() { return IsHost() ? MyInfo()->ID() : ServerInfo()->ID(); }

String TXLanManager::AssignedPlayer(Integer AID) const
{
  auto It = FAssignedPlayers.find(AID);
  return It == FAssignedPlayers.end() ? String() : It->second;
}

bool TXLanManager::AssignPlayer(Integer AID, const String& APlayer)
{
  if (APlayer.empty()) {
    FAssignedPlayers.erase(AID);
    return true;
  }
  // The member's own entry is skipped, so it may ask for its player again: with 5 on "Red", 5 may
  // take "RED", but 7 asking for "red" gets false.
  for (const auto& [ID, Player] : FAssignedPlayers)
    if (ID != AID && SameText(Player, APlayer))
      return false;
  FAssignedPlayers[AID] = APlayer;
  return true;
}

bool TXLanManager::AllReady(Byte ALevel)
{
  for (Integer I = 0; I < GetClientCount(); ++I)
    if (static_cast<TXLanClientInfo*>(GetClient(I))->Ready != ALevel)
      return false;
  return true;
}

void TXLanManager::SendSessionKind(Word AKind)
{
  // The kind is the whole message. It also reaches this node's own DoGamePackage, which is how the
  // host acts on its own lkStart and lkGo.
  TXPooledPackage Package(AKind);
  Send(Package.Get(), nullptr, true);
}

void TXLanManager::RequestStart()
{
  if (FSessionState != lssWaiting)
    return;
  GetMyInfo()->Ready = 1;
  SendSessionKind(lkRequestStart);
}

void TXLanManager::ReportLoaded()
{
  if (FSessionState != lssLoading)
    return;
  GetMyInfo()->Ready = 2;
  SendSessionKind(lkLoaded);
}

void TXLanManager::SendGamePackage(const TXSharedPackage& APackage)
{
  if (!APackage || APackage->GetDataSize() <= 0)
    return;
  if (IsHost())
    SendQueued(APackage, nullptr, false);
  else
    QueueToHost(APackage);
}

void TXLanManager::StartLoading()
{
  TXLanMapRequest Request;
  String Error, Dropped;
  const bool Valid = LanMapRequestFromText(ServerInfo()->MapFile(), Request, Error, &Dropped);
  if (!Dropped.empty())
    DebugLog("TXLanManager: descriptor fields dropped: " + Dropped);
  // An invalid descriptor never reaches the project, and without a handler a valid one is
  // accepted. The state turns to loading only after the handler returns, so a ReportLoaded called
  // from inside it does nothing.
  if (Valid && (!OnMapRequest || OnMapRequest(Request))) {
    FSessionState = lssLoading;
    return;
  }
  // Why back to waiting: this node cannot build the map; the session stays open for another start.
  FLastRefusal = Valid ? String("the project refused the map request") : Error;
  DebugErrorLog("TXLanManager: start refused: " + FLastRefusal);
  FSessionState = lssWaiting;
  GetMyInfo()->Ready = 0;
}

void TXLanManager::DoGamePackage(TXLanClientInfoBase* AInfo, TXPackage* APackage)
{
  auto* Info = static_cast<TXLanClientInfo*>(AInfo);
  const Integer Sender = APackage->GetSenderID();
  const bool Own = AInfo == MyInfo();
  // Why: a host obeys only its own start and go; a client only the host's.
  const bool FromAuthority = IsHost() ? Own : (!Own && Sender == HostID());
  // The host collects lkRequestStart until AllReady(1) and sends lkStart, then collects lkLoaded
  // until AllReady(2) and sends lkGo. AllReady wants the exact level, so a member already at 2
  // fails AllReady(1). A kind that comes in the wrong state is passed over here but still goes to
  // the base.
  switch (APackage->GetKind()) {
    case lkFrame:
      // Why only while running: honest nodes send frames then alone; others would queue unplayed, without bound.
      if (Sender != MyInfo()->ID() && APackage->GetDataSize() > 0 && (IsHost() || FromAuthority) &&
          FSessionState == lssRunning) {
        // The lock is held through ReceiveGamePackage, and std::mutex is not recursive, so an
        // override must not lock FReceiveLock again. It gets a copy because APackage still goes on
        // to the base below.
        std::lock_guard<std::mutex> Lock(FReceiveLock);
        TXPackage* Copy = AcquirePackage();
        Copy->Assign(APackage);
        ReceiveGamePackage(Copy);
      }
      break;
    case lkRequestStart:
      if (FSessionState == lssWaiting && Info && Info->Ready < 2) {
        Info->Ready = 1;
        if (IsHost() && AllReady(1)) {
          // Players given out for an earlier start that was refused would otherwise still block
          // members now.
          FAssignedPlayers.clear();
          // The host's own player first: no member is given it.
          AssignPlayer(MyInfo()->ID(), MyInfo()->PlayerName());
          // List order decides a clash: of two members named "Blue" the first gets the player, the
          // second none, and the start goes ahead all the same.
          for (Integer I = 0; I < GetClientCount(); ++I) {
            TXLanClientInfoBase* C = GetClient(I);
            if (C != MyInfo() && !C->Spectator() && !AssignPlayer(C->ID(), C->PlayerName()))
              DebugErrorLog(Format("TXLanManager: %s plays no player: \"%s\" is another member's",
                                   LanIpToString(C->ID()).c_str(), C->PlayerName().c_str()));
          }
          SendSessionKind(lkStart);
        }
      }
      break;
    case lkStart:
      if (FSessionState == lssWaiting && FromAuthority)
        StartLoading();
      break;
    case lkLoaded:
      // ReportLoaded sets the own Ready to 2 before its package comes back here, so 2 must pass as
      // well as 1, or a host that loads last would not send the go.
      if (FSessionState == lssLoading && Info && (Info->Ready == 1 || Info->Ready == 2)) {
        Info->Ready = 2;
        if (IsHost() && AllReady(2))
          SendSessionKind(lkGo);
      }
      break;
    case lkGo:
      if (FSessionState == lssLoading && FromAuthority) {
        FSessionState = lssRunning;
        DoGameStart();
      }
      break;
    default:
      break;
  }
  TXLan::DoGamePackage(AInfo, APackage);
}
