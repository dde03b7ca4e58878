// ai_regions.cpp - AI regions, their collection and the manager that steps them and hears the
// partition's moves.
#include "game/players/ai_regions.h"

#include <algorithm>
#include <cmath>

#include "game/environment/date_time_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/script_host/registers.h"
#include "platform/files.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

// Keeps lists of the game objects and groups inside rectangles of the map and runs states when
// they enter or leave. A region with FScanObjects set rebuilds its lists on a timer and then runs
// its machine's current state; one without it follows the moves the partition reports. The manager
// hands steps and moves to the regions over a snapshot of handles and holds deletions back until
// its outermost busy scope ends, since a state may delete regions on the way. The lists hold
// handles, not pointers, so an entry may resolve to nothing. Sector notify counts go up in
// CoverSectors and down in ReleaseSectors, and the two must stay paired.
const char* const AIRegionScanModeNames[2] = {"airsmGameObjects", "airsmGroups"};

TXAIRegionEventSubject& XAIRegionEventSubject()
{
  // One subject serves the whole program: RunEvent overwrites it, also for an event raised from
  // inside another event's state.
  static TXAIRegionEventSubject Subject;
  return Subject;
}

// Tests corners, not overlap: a rectangle that crosses this one with all four corners outside does
// not count.
bool TXSectorRect::HoldsCornerOf(const TXSectorRect& AOther) const
{
  if (Empty() || AOther.Empty())
    return false;
  return Holds(AOther.MinX, AOther.MinY) || Holds(AOther.MaxX, AOther.MinY) || Holds(AOther.MaxX, AOther.MaxY) ||
         Holds(AOther.MinX, AOther.MaxY);
}

namespace {

TXGameObject* AirObject(Cardinal AHandle)
{
  // An object being destroyed gives nullptr although its handle may still resolve, so callers
  // treat it as gone.
  auto* O = static_cast<TXGameObject*>(XHandles().Resolve(AHandle, &XHandleClassGameObject));
  return O && !O->Destroying() ? O : nullptr;
}

TXGroup* AirGroup(Cardinal AHandle) { return static_cast<TXGroup*>(XHandles().Resolve(AHandle, &XHandleClassGroup)); }

// A string field of a region record: refused when its length runs past the bytes left.
String AirReadString(TStream* AStream, const char* AWhat)
{
  if (AStream->BytesLeft() < 4)
    throw EReadError(Format("AI region: %s: the record ends early", AWhat));
  // The length is only peeked at: the position goes back because ReadStreamString reads the length
  // itself. A length of 50 with 20 bytes left throws before any text is read.
  const Int64 At = AStream->Position();
  const Integer Length = AStream->ReadInteger();
  if (Length > AStream->BytesLeft())
    throw EReadError(Format("AI region: %s: a length of %d runs past the %d bytes left", AWhat, Length,
                            Integer(AStream->BytesLeft())));
  AStream->SetPosition(At);
  return ReadStreamString(AStream);
}

// Copies raw bytes, so T must be a plain value type. A short record throws with the field's name
// instead of returning a half-filled value.
template <class T> T AirRead(TStream* AStream, const char* AWhat)
{
  T Value{};
  if (AStream->BytesLeft() < Int64(sizeof(T)))
    throw EReadError(Format("AI region: %s: the record ends early", AWhat));
  AStream->ReadBuffer(&Value, sizeof(T));
  return Value;
}

// The smallest region record: the fixed fields and the empty strings and machine.
constexpr Int64 cAirMinRecord = 4 + 1 + 16 + 1 + 4 + 4 + 4 + 4 * 3 + 1 + 4 * 2 + 8;

} // namespace

// ---- the manager's busy scope: deletions wait for the outermost one

class TXAIRegionManager::TBusyScope
{
public:
  explicit TBusyScope(TXAIRegionManager* AManager) : FManager(AManager) { ++FManager->FBusy; }
  ~TBusyScope()
  {
    // Scopes nest: RunEvent inside Advance takes FBusy from 1 to 2 and back to 1, so the waiting
    // regions are freed only when Advance itself ends.
    if (--FManager->FBusy == 0)
      FManager->FreeDeferred();
  }
  TBusyScope(const TBusyScope&) = delete;
  TBusyScope& operator=(const TBusyScope&) = delete;

private:
  TXAIRegionManager* FManager;
};

// ---- region

const TMetaClass& TXAIRegion::StaticClass()
{
  static const TMetaClass M("TXAIRegion", &TCollectionItem::StaticClass(), FactoryOf<TXAIRegion>());
  return M;
}

TXAIRegion::TXAIRegion(TCollection* ACollection) : TCollectionItem(ACollection)
{
  Name = Format("AIRegion%d", Index());
  FStateMachine = std::make_unique<TXStateMachine>();
  FStateMachine->SetOwner(this, &XHandleClassAIRegion);
  // Going through SetBounds also counts the sectors and scans at once when the collection's
  // manager already has a partition.
  SetBounds(-1, -1, 1, 1);
}

TXAIRegion::~TXAIRegion()
{
  // The sectors must lose this region's share of their notify counts, or they would go on counting
  // a region that no longer exists.
  ReleaseSectors();
  FObjects.clear();
  FGroups.clear();
}

// A region taken out of its collection gets nullptr here, and with it no manager, partition,
// players or clock; ScanObjects and Advance then return early.
TXAIRegions* TXAIRegion::AIRegions() const { return dynamic_cast<TXAIRegions*>(Collection()); }

TXAIRegionManager* TXAIRegion::Manager() const
{
  const TXAIRegions* R = AIRegions();
  return R ? R->AIRegionManager() : nullptr;
}

TXSpacePartition* TXAIRegion::SpacePartition() const
{
  const TXAIRegionManager* M = Manager();
  return M ? M->SpacePartition() : nullptr;
}

TXPlayers* TXAIRegion::Players() const
{
  const TXAIRegionManager* M = Manager();
  return M ? M->Players() : nullptr;
}

TXDateTimeManager* TXAIRegion::DateTimeManager() const
{
  const TXPlayers* P = Players();
  return P ? P->DateTimeManager : nullptr;
}

void TXAIRegion::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXAIRegion*>(ASource);
  if (!S) {
    TCollectionItem::Assign(ASource);
    return;
  }
  if (S == this)
    return;
  ReleaseSectors();
  Name = S->Name;
  Enabled = S->Enabled;
  FMinX = S->FMinX, FMinY = S->FMinY, FMaxX = S->FMaxX, FMaxY = S->FMaxY;
  FObjects = S->FObjects;
  FGroups = S->FGroups;
  SetStateMachine(S->FStateMachine.get());
  FScanObjects = S->FScanObjects;
  Interval = S->Interval;
  DeltaTime = S->DeltaTime;
  // The state is switched by name, so the machine has to be copied first.
  SetExecuteState(S->ExecuteState());
  OnInclude = S->OnInclude;
  OnDeclude = S->OnDeclude;
  NotifyState = S->NotifyState;
  FScanPlayer = 0;
  FScanPlayerName.clear();
  ScanMode = airsmGroups;
  // Counts the sectors of the copied rectangle and rescans. With a partition and a valid rectangle
  // the scan replaces the copied lists; otherwise the copied lists stay.
  SetBounds(FMinX, FMinY, FMaxX, FMaxY);
}

// ---- rectangle and sectors

void TXAIRegion::ApplyCovered(Integer ADelta)
{
  // A call with -1 must see the same FIndex and FCovered as the call with +1 before it, or the
  // wrong sectors are counted down. Sectors (2, 3) to (4, 3) change three counts.
  if (!FCovered || FIndex.Empty())
    return;
  for (Integer C = FIndex.MinX; C <= FIndex.MaxX; ++C)
    for (Integer R = FIndex.MinY; R <= FIndex.MaxY; ++R)
      if (TXSpaceSector* S = FCovered->GetSector(C, R))
        S->SetNotifyCount(S->NotifyCount() + ADelta);
}

// FCovered is nullptr afterwards, so a second release changes nothing and callers need not check
// whether sectors are held.
void TXAIRegion::ReleaseSectors()
{
  ApplyCovered(-1);
  FCovered = nullptr;
}

void TXAIRegion::CoverSectors()
{
  ReleaseSectors();
  // Reset before the early returns, so a region without a grid or with bounds that are not finite
  // does not keep the sectors of its former place.
  FIndex = TXSectorRect();
  TXSpacePartition* P = SpacePartition();
  if (!P || !P->HasGrid())
    return;
  // An inverted rectangle keeps its inverted index rectangle, which holds no sector.
  // Why: a rectangle that is not finite has no sector column or row, so it covers nothing.
  if (!BoundsFinite())
    return;
  FIndex = {P->GetSectorColumn(FMinX), P->GetSectorRow(FMinY), P->GetSectorColumn(FMaxX), P->GetSectorRow(FMaxY)};
  FCovered = P;
  ApplyCovered(+1);
}

bool TXAIRegion::BoundsFinite() const
{
  return std::isfinite(FMinX) && std::isfinite(FMinY) && std::isfinite(FMaxX) && std::isfinite(FMaxY);
}

// Takes the bounds as given and brings sector counts and lists in line with them. An inverted
// rectangle covers no sector, and ScanObjects then leaves the lists as they were.
void TXAIRegion::SetBounds(Single AMinX, Single AMinY, Single AMaxX, Single AMaxY)
{
  ReleaseSectors();
  FMinX = AMinX, FMinY = AMinY, FMaxX = AMaxX, FMaxY = AMaxY;
  CoverSectors();
  ScanObjects();
}

// Bounds from (5, 1) to (2, 4) become (2, 1) to (5, 4). Bounds already in order are left alone,
// which saves a rescan.
void TXAIRegion::NormalizeBounds()
{
  if (FMinX > FMaxX || FMinY > FMaxY)
    SetBounds(std::min(FMinX, FMaxX), std::min(FMinY, FMaxY), std::max(FMinX, FMaxX), std::max(FMinY, FMaxY));
}

// ---- machine

void TXAIRegion::SetStateMachine(const TXStateMachine* AMachine)
{
  // nullptr or the region's own machine changes nothing, so FStateMachine is never emptied through
  // here.
  if (!AMachine || AMachine == FStateMachine.get())
    return;
  FStateMachine->Assign(AMachine);
  // Set again after the copy so that the machine belongs to this region, whatever Assign takes
  // over from its source.
  FStateMachine->SetOwner(this, &XHandleClassAIRegion);
}

String TXAIRegion::ExecuteState() const { return FStateMachine->GetCurrentStateName(); }

void TXAIRegion::SetExecuteState(const String& AName) { FStateMachine->SwitchTo(AName); }

TXPlayer* TXAIRegion::ScanPlayer() const
{
  return static_cast<TXPlayer*>(XHandles().Resolve(FScanPlayer, &XHandleClassPlayer));
}

// Keeps both handle and name: the handle finds the player directly, the name is what gets saved
// and what ScanObjects searches by when the handle no longer resolves.
void TXAIRegion::SetScanPlayer(TXPlayer* APlayer)
{
  FScanPlayer = APlayer ? APlayer->Handle() : 0;
  FScanPlayerName = APlayer ? APlayer->Name : String();
}

void TXAIRegion::SetScanPlayerName(const String& AName)
{
  FScanPlayerName = AName;
  // Dropping the handle makes the next scan look the player up by the new name instead of using
  // the former one.
  FScanPlayer = 0;
}

// ---- scan and step

void TXAIRegion::ClearObjects()
{
  FObjects.clear();
  FGroups.clear();
}

void TXAIRegion::ScanObjects()
{
  TXSpacePartition* P = SpacePartition();
  // Returns before the lists are cleared, so a region that cannot scan keeps what it had.
  if (!P || !BoundsFinite() || FMinX > FMaxX || FMinY > FMaxY)
    return;
  ClearObjects();
  TXPlayer* Player = ScanPlayer();
  // The name is resolved only when no live player is known, and the handle found is kept for later
  // scans.
  if (!Player && !FScanPlayerName.empty())
    if (const TXPlayers* Players = this->Players())
      if ((Player = Players->FindPlayerByName(FScanPlayerName)))
        FScanPlayer = Player->Handle();
  TXObjectList Found;
  P->CollectObjectsForAIRegion(&Found, false, FMinX, FMinY, FMaxX, FMaxY, true, Player);
  for (TQVRBaseSceneObject* O : Found)
    if (auto* G = dynamic_cast<TXGameObject*>(O); G && !G->Destroying())
      FObjects.push_back(G->Handle());
  // Each listed object adds one to its group's count, so three members of one group give one entry
  // with Count 3. AddGroup's result is ignored: a scan raises no include events.
  for (size_t I = FObjects.size(); I-- > 0;)
    if (TXGameObject* G = AirObject(FObjects[I]); G && G->Group())
      AddGroup(G->Group());
}

void TXAIRegion::Advance(const TQVRProgressTimes& ATimes)
{
  const TXDateTimeManager* Clock = DateTimeManager();
  if (!Enabled || Interval <= 0 || !Clock)
    return;
  // DeltaTime is the part of the interval gone by, scaled by the clock's factor. With Interval 400
  // and factor 1, a time step of 0.1 adds 100 / 400 = 0.25; the sum must pass 1, so the fifth step
  // fires, and the excess is dropped.
  DeltaTime += Single(Clock->CurrentIntervalFactor() * (ATimes.DeltaTime * 1000) / Interval);
  if (DeltaTime > 1.0f) {
    DeltaTime = 0;
    // Without FScanObjects the timer only starts over; ObjectMoved keeps the lists then. With it,
    // the scan comes first so that the state sees fresh lists.
    if (FScanObjects) {
      ScanObjects();
      FStateMachine->ExecuteCurrentState();
    }
  }
}

// ---- membership

bool TXAIRegion::ListsObject(TXGameObject* AObject)
{
  return AObject && std::find(FObjects.begin(), FObjects.end(), AObject->Handle()) != FObjects.end();
}

Integer TXAIRegion::FindGroup(TXGroup* AGroup)
{
  if (!AGroup)
    return -1;
  const Cardinal H = AGroup->Handle();
  for (size_t I = 0; I < FGroups.size(); ++I)
    if (FGroups[I].Handle == H)
      return Integer(I);
  return -1;
}

// The result says whether an include event is due: for each new object in airsmGameObjects mode,
// but in airsmGroups mode only when the object is the first listed member of its group. An object
// already listed gives false and is not counted twice.
bool TXAIRegion::AddObject(TXGameObject* AObject)
{
  if (!AObject || ListsObject(AObject))
    return false;
  FObjects.push_back(AObject->Handle());
  const bool NewGroup = AObject->Group() && AddGroup(AObject->Group());
  return ScanMode == airsmGameObjects || NewGroup;
}

// Mirrors AddObject: in airsmGroups mode the result is true only when the group's last listed
// member leaves.
bool TXAIRegion::RemoveObject(TXGameObject* AObject)
{
  if (!AObject || !ListsObject(AObject))
    return false;
  FObjects.erase(std::find(FObjects.begin(), FObjects.end(), AObject->Handle()));
  const bool GroupLeft = AObject->Group() && RemoveGroup(AObject->Group());
  return ScanMode == airsmGameObjects || GroupLeft;
}

bool TXAIRegion::AddGroup(TXGroup* AGroup)
{
  if (!AGroup)
    return false;
  const Integer I = FindGroup(AGroup);
  // A known group only gains a member. The first member creates the entry with Count 1 and may
  // report true; the second makes it 2 and gives false.
  if (I >= 0) {
    ++FGroups[size_t(I)].Count;
    return false;
  }
  FGroups.push_back({AGroup->Handle(), 1});
  return ScanMode == airsmGroups;
}

bool TXAIRegion::RemoveGroup(TXGroup* AGroup)
{
  const Integer I = FindGroup(AGroup);
  if (I < 0)
    return false;
  // From Count 2 the entry drops to 1 and stays; from 1 it is erased, which shifts the indexes of
  // the groups behind it.
  if (--FGroups[size_t(I)].Count > 0)
    return false;
  FGroups.erase(FGroups.begin() + I);
  return ScanMode == airsmGroups;
}

// Drops the entry whatever its member count and raises no event, unlike RemoveGroup, which counts
// down.
void TXAIRegion::ForgetGroup(TXGroup* AGroup)
{
  if (const Integer I = FindGroup(AGroup); I >= 0)
    FGroups.erase(FGroups.begin() + I);
}

void TXAIRegion::ForgetObject(TXGameObject* AObject)
{
  // A dying object has given its handle back already: every entry that resolves to nothing goes.
  (void)AObject;
  FObjects.erase(std::remove_if(FObjects.begin(), FObjects.end(), [](Cardinal H) { return !AirObject(H); }),
                 FObjects.end());
}

void TXAIRegion::ObjectMoved(TXGameObject* AObject, const TXSectorRect& AOld, const TXSectorRect& ANew)
{
  if (FScanObjects || !Enabled)
    return;
  // Entering and leaving are judged by sector indexes, coarser than the exact bounds ScanObjects
  // passes on. A move that stays inside or outside ends below without touching the lists.
  const bool OldInside = FIndex.HoldsCornerOf(AOld), NewInside = FIndex.HoldsCornerOf(ANew);
  if (OldInside == NewInside)
    return;
  TXAIRegionManager* M = Manager();
  // The list has its say as well as the sectors: an object a scan has already listed gets no
  // second entry and no include event.
  const bool Listed = ListsObject(AObject);
  if (!Listed && NewInside) {
    // The lists change before the event runs, so its state already finds the object listed; on
    // leaving, it already finds it gone.
    if (AddObject(AObject) && M)
      M->RunEvent(this, AObject, nullptr, true);
  } else if (Listed && !NewInside) {
    if (RemoveObject(AObject) && M)
      M->RunEvent(this, AObject, nullptr, false);
  }
}

// ---- what was found

TXGameObject* TXAIRegion::GetGameObject(Integer AIndex) const
{
  // An entry whose object has died still counts in GetGameObjectCount but gives nullptr here, so
  // callers must check each result.
  return AIndex >= 0 && AIndex < GetGameObjectCount() ? AirObject(FObjects[size_t(AIndex)]) : nullptr;
}

TXGroup* TXAIRegion::GetGroup(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetGroupCount() ? AirGroup(FGroups[size_t(AIndex)].Handle) : nullptr;
}

Integer TXAIRegion::GetGroupMemberCount(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetGroupCount() ? FGroups[size_t(AIndex)].Count : 0;
}

bool TXAIRegion::ObjectExists(const String& APlayerName) const
{
  for (Integer I = 0; I < GetGameObjectCount(); ++I)
    if (const TXGameObject* O = GetGameObject(I); O && SameText(O->GetPlayerName(), APlayerName))
      return true;
  return false;
}

bool TXAIRegion::ObjectExists2(const String& APlayerName, const String& ABaseName) const
{
  return IndexOfObject(APlayerName, ABaseName) >= 0;
}

// Gives the first entry whose player and base names both match, ignoring case, or -1. Entries
// whose object is gone are passed over but keep their index.
Integer TXAIRegion::IndexOfObject(const String& APlayerName, const String& ABaseName) const
{
  for (Integer I = 0; I < GetGameObjectCount(); ++I)
    if (const TXGameObject* O = GetGameObject(I);
        O && SameText(O->GetPlayerName(), APlayerName) && SameText(O->GetBaseName(), ABaseName))
      return I;
  return -1;
}

bool TXAIRegion::GroupExists(const String& APlayerName) const
{
  for (Integer I = 0; I < GetGroupCount(); ++I)
    if (const TXGroup* G = GetGroup(I); G && SameText(G->GetPlayerName(), APlayerName))
      return true;
  return false;
}

bool TXAIRegion::GroupExists2(const String& APlayerName, const String& AGroupName) const
{
  return IndexOfGroup(APlayerName, AGroupName) >= 0;
}

Integer TXAIRegion::IndexOfGroup(const String& APlayerName, const String& AGroupName) const
{
  for (Integer I = 0; I < GetGroupCount(); ++I)
    if (const TXGroup* G = GetGroup(I); G && SameText(G->GetPlayerName(), APlayerName) && SameText(G->Name, AGroupName))
      return I;
  return -1;
}

// ---- stored forms

void TXAIRegion::SaveToStream(TStream* AStream) const
{
  // LoadFromStream reads these fields untagged in the same order, so both must change together,
  // and cAirMinRecord with them. The object and group lists are not stored; loading scans for them
  // again.
  WriteStreamString(AStream, Name);
  AStream->WriteByte(Enabled);
  for (Single V : {FMinX, FMinY, FMaxX, FMaxY})
    AStream->WriteBuffer(&V, 4);
  AStream->WriteByte(FScanObjects);
  AStream->WriteInteger(Interval);
  AStream->WriteBuffer(&DeltaTime, 4);
  FStateMachine->WriteToStream(AStream);
  WriteStreamString(AStream, NotifyState);
  WriteStreamString(AStream, ExecuteState());
  WriteStreamString(AStream, FScanPlayerName);
  AStream->WriteByte(Byte(ScanMode));
  WriteStreamString(AStream, OnInclude);
  WriteStreamString(AStream, OnDeclude);
}

void TXAIRegion::ReadTail(const String& AExecuteState)
{
  NormalizeBounds();
  ClearObjects();
  SetExecuteState(AExecuteState);
  FScanPlayer = 0;
}

void TXAIRegion::LoadFromStream(TStream* AStream)
{
  // Has to come before FIndex is reset, since ApplyCovered needs the old index rectangle to find
  // the sectors to count down. If the record proves too short before SetBounds below, the region
  // is left covering none.
  ReleaseSectors();
  FIndex = TXSectorRect();
  Name = AirReadString(AStream, "Name");
  Enabled = AirRead<Byte>(AStream, "Enabled") != 0;
  Single B[4];
  for (Single& V : B)
    V = AirRead<Single>(AStream, "bounds");
  FScanObjects = AirRead<Byte>(AStream, "ScanObjects") != 0;
  Interval = AirRead<Integer>(AStream, "Interval");
  DeltaTime = AirRead<Single>(AStream, "DeltaTime");
  FStateMachine->ReadFromStream(AStream);
  FStateMachine->SetOwner(this, &XHandleClassAIRegion);
  ClearObjects();
  NotifyState = AirReadString(AStream, "NotifyState");
  const String Execute = AirReadString(AStream, "ExecuteState");
  FScanPlayerName = AirReadString(AStream, "ScanPlayerName");
  const Byte Mode = AirRead<Byte>(AStream, "ScanMode");
  // Any byte other than airsmGroups becomes airsmGameObjects, so ScanMode stays a valid index into
  // AIRegionScanModeNames.
  ScanMode = Mode == airsmGroups ? airsmGroups : airsmGameObjects;
  SetExecuteState(Execute);
  FScanPlayer = 0;
  // Comes after the player name is read and the old handle dropped, because SetBounds scans at
  // once and looks the player up by that name. B holds MinX, MinY, MaxX, MaxY, so 0 and 2 are the
  // x pair.
  SetBounds(std::min(B[0], B[2]), std::min(B[1], B[3]), std::max(B[0], B[2]), std::max(B[1], B[3]));
  OnInclude = AirReadString(AStream, "OnInclude");
  OnDeclude = AirReadString(AStream, "OnDeclude");
}

void TXAIRegion::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  AStruct->SetValue("Name", Name);
  AStruct->SetBoolValue("Enabled", Enabled);
  AStruct->SetFloatValue("MinX", FMinX);
  AStruct->SetFloatValue("MinY", FMinY);
  AStruct->SetFloatValue("MaxX", FMaxX);
  AStruct->SetFloatValue("MaxY", FMaxY);
  AStruct->SetBoolValue("ScanObjects", FScanObjects);
  AStruct->SetIntValue("Interval", Interval);
  AStruct->SetFloatValue("DeltaTime", DeltaTime);
  FStateMachine->SaveToParserStruct(AStruct->ForceKey("StateMachine"));
  AStruct->SetValue("NotifyState", NotifyState);
  AStruct->SetValue("ExecuteState", ExecuteState());
  AStruct->SetValue("ScanPlayerName", FScanPlayerName);
  AStruct->SetValue("ScanMode", AIRegionScanModeNames[ScanMode]);
  AStruct->SetValue("OnInclude", OnInclude);
  AStruct->SetValue("OnDeclude", OnDeclude);
}

void TXAIRegion::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  ReleaseSectors();
  FIndex = TXSectorRect();
  Name = AStruct->GetStringValue("Name");
  Enabled = AStruct->GetBoolValue("Enabled");
  const Single X1 = AStruct->GetFloatValue("MinX"), Y1 = AStruct->GetFloatValue("MinY");
  const Single X2 = AStruct->GetFloatValue("MaxX"), Y2 = AStruct->GetFloatValue("MaxY");
  FScanObjects = AStruct->GetBoolValue("ScanObjects");
  Interval = AStruct->GetIntValue("Interval");
  DeltaTime = AStruct->GetFloatValue("DeltaTime");
  // Without the key the machine's own states are cleared, so none from before the load remain.
  if (const TQVRParserStruct* M = AStruct->FindKey("StateMachine"))
    FStateMachine->LoadFromParserStruct(M, false);
  else
    FStateMachine->ClearOwnStates();
  FStateMachine->SetOwner(this, &XHandleClassAIRegion);
  ClearObjects();
  NotifyState = AStruct->GetStringValue("NotifyState");
  const String Execute = AStruct->GetStringValue("ExecuteState");
  FScanPlayerName = AStruct->GetStringValue("ScanPlayerName");
  const String Mode = AStruct->GetStringValue("ScanMode");
  // A missing or unknown mode name falls back to airsmGameObjects; case is ignored.
  ScanMode = SameText(Mode, AIRegionScanModeNames[airsmGroups]) ? airsmGroups : airsmGameObjects;
  SetExecuteState(Execute);
  FScanPlayer = 0;
  SetBounds(std::min(X1, X2), std::min(Y1, Y2), std::max(X1, X2), std::max(Y1, Y2));
  OnInclude = AStruct->GetStringValue("OnInclude");
  OnDeclude = AStruct->GetStringValue("OnDeclude");
}

// ---- collection

const TMetaClass& TXAIRegions::StaticClass()
{
  static const TMetaClass M("TXAIRegions", &TCollection::StaticClass(), nullptr);
  return M;
}

TXAIRegions::TXAIRegions(TXAIRegionManager* AManager) : TCollection(&TXAIRegion::StaticClass()), FManager(AManager) {}

TXAIRegions::~TXAIRegions() { Clear(); }

void TXAIRegions::Assign(const TPersistent* ASource) { TCollection::Assign(ASource); }

TXAIRegion* TXAIRegions::AddAIRegion() { return static_cast<TXAIRegion*>(Add()); }

TXAIRegion* TXAIRegions::GetAIRegion(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXAIRegion*>(Items(AIndex)) : nullptr;
}

// Case is ignored, and of several regions with the same name the one with the lowest index is
// returned.
TXAIRegion* TXAIRegions::FindAIRegionByName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (TXAIRegion* R = GetAIRegion(I); SameText(R->Name, AName))
      return R;
  return nullptr;
}

void TXAIRegions::DeleteAIRegion(TXAIRegion* ARegion)
{
  // nullptr and regions of another collection are ignored.
  if (!ARegion || ARegion->Collection() != this)
    return;
  if (FManager && FManager->Busy()) {
    // The sectors are left now, so the partition stops reporting moves for it.
    ARegion->ReleaseSectors();
    // Without a collection the region fails the test in AirLiveRegion, so a walk under way skips
    // it although its handle still resolves. Ownership passes to the manager's waiting list.
    ARegion->SetCollection(nullptr);
    FManager->Defer(std::unique_ptr<TXAIRegion>(ARegion));
    return;
  }
  delete ARegion;
}

void TXAIRegions::SaveToStream(TStream* AStream) const
{
  AStream->WriteInteger(Count());
  for (Integer I = 0; I < Count(); ++I)
    GetAIRegion(I)->SaveToStream(AStream);
}

void TXAIRegions::LoadFromStream(TStream* AStream)
{
  Clear();
  const Integer N = AirRead<Integer>(AStream, "region count");
  // Checked before any region is created. The smallest record is 63 bytes, so a count of 10 with
  // 500 bytes left is refused; the Int64 product cannot overflow.
  if (N < 0 || Int64(N) * cAirMinRecord > AStream->BytesLeft())
    throw EReadError(Format("AI regions: a count of %d does not fit the %d bytes left", N, Integer(AStream->BytesLeft())));
  for (Integer I = 0; I < N; ++I)
    AddAIRegion()->LoadFromStream(AStream);
}

void TXAIRegions::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  for (Integer I = 0; I < Count(); ++I)
  {
    // Regions are told apart by position, not by name: loading walks the children in order.
    auto* Item = new TQVRParserStruct(AStruct);
    Item->SetName("*");
    GetAIRegion(I)->SaveToParserStruct(Item);
  }
}

void TXAIRegions::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  // Cleared before the nullptr test, so a missing struct leaves an empty collection rather than
  // the former regions.
  Clear();
  if (!AStruct)
    return;
  for (int I = 0; I < AStruct->Count(); ++I)
    AddAIRegion()->LoadFromParserStruct(AStruct->Items(I));
}

// ---- manager

const TMetaClass& TXAIRegionManager::StaticClass()
{
  static const TMetaClass M("TXAIRegionManager", &TQVRCustomCadencedComponent::StaticClass(),
                            FactoryOf<TXAIRegionManager>());
  return M;
}

TXAIRegionManager::TXAIRegionManager(TComponent* AOwner)
    : TQVRCustomCadencedComponent(AOwner), FAIRegions(std::make_unique<TXAIRegions>(this))
{
}

TXAIRegionManager::~TXAIRegionManager()
{
  SetCadencer(nullptr);
  SetPlayers(nullptr);
  FDeferred.clear();
  // The regions go while the partition is still set, so their destructors can count its sectors
  // down. SetSpacePartition below then finds FAIRegions empty and skips its loops.
  FAIRegions.reset();
  SetSpacePartition(nullptr);
}

void TXAIRegionManager::SetPlayers(TXPlayers* AValue)
{
  // The old players' link back is cleared only if it still points here, so a link to another
  // manager survives.
  if (FPlayers && FPlayers->AIRegionManager == this)
    FPlayers->AIRegionManager = nullptr;
  FPlayers = AValue;
  if (FPlayers)
    FPlayers->AIRegionManager = this;
}

void TXAIRegionManager::SetSpacePartition(TXSpacePartition* AValue)
{
  if (AValue == FSpacePartition)
    return;
  if (FSpacePartition)
    FSpacePartition->OnChange = nullptr;
  // The regions must let go of the old partition's sectors before the switch; afterwards they
  // count those of the new one. Their lists are not rescanned here.
  for (Integer I = 0; FAIRegions && I < FAIRegions->Count(); ++I)
    FAIRegions->GetAIRegion(I)->ReleaseSectors();
  FSpacePartition = AValue;
  // The callback holds a bare pointer to this manager, so it must be cleared before the manager
  // dies; the destructor does so by setting nullptr.
  if (FSpacePartition)
    FSpacePartition->OnChange = [this](TXSpaceChild* AChild, Integer A, Integer B, Integer C, Integer D) {
      SpaceObjectMoved(AChild, A, B, C, D);
    };
  for (Integer I = 0; FAIRegions && I < FAIRegions->Count(); ++I)
    FAIRegions->GetAIRegion(I)->CoverSectors();
}

void TXAIRegionManager::Defer(std::unique_ptr<TXAIRegion> ARegion) { FDeferred.push_back(std::move(ARegion)); }

void TXAIRegionManager::FreeDeferred()
{
  // The list is moved out first, so a region deferred while these are being destroyed goes into a
  // fresh list, not the one being cleared.
  auto Doomed = std::move(FDeferred);
  FDeferred.clear();
  Doomed.clear();
}

// A snapshot of the regions by handle, the last first: states may delete regions while we walk.
namespace {
std::vector<Cardinal> AirSnapshot(TXAIRegions* ARegions)
{
  std::vector<Cardinal> Handles;
  Handles.reserve(size_t(ARegions->Count()));
  for (Integer I = ARegions->Count(); I-- > 0;)
    Handles.push_back(ARegions->GetAIRegion(I)->Handle());
  return Handles;
}

// A handle that resolves is not enough: a region waiting for deletion is still alive but has left
// the collection.
TXAIRegion* AirLiveRegion(Cardinal AHandle, const TXAIRegions* ARegions)
{
  auto* R = static_cast<TXAIRegion*>(XHandles().Resolve(AHandle, &XHandleClassAIRegion));
  return R && R->Collection() == ARegions ? R : nullptr;
}
} // namespace

void TXAIRegionManager::Advance(const TQVRProgressTimes& ATimes)
{
  if (!Enabled)
    return;
  // Held for the whole walk, so a state may delete any region, even the one running it, without
  // freeing it under the caller.
  TBusyScope Busy(this);
  for (Cardinal H : AirSnapshot(FAIRegions.get()))
    if (TXAIRegion* R = AirLiveRegion(H, FAIRegions.get()))
      R->Advance(ATimes);
}

void TXAIRegionManager::SpaceObjectMoved(TXSpaceChild* AChild, Integer AOldMinX, Integer AOldMinY, Integer AOldMaxX,
                                         Integer AOldMaxY)
{
  TXGameObject* O = AChild ? AChild->GameObject() : nullptr;
  if (!O)
    return;
  // Needs neither snapshot nor busy scope: ForgetObject runs no state, so the collection cannot
  // change during the loop.
  if (O->Destroying()) {
    // A dying object leaves the lists without an event; its group hears of it from the group.
    for (Integer I = 0; I < FAIRegions->Count(); ++I)
      FAIRegions->GetAIRegion(I)->ForgetObject(O);
    return;
  }
  if (!O->GetPlayableObject())
    return;
  const TXSectorRect Old{AOldMinX, AOldMinY, AOldMaxX, AOldMaxY};
  const Cardinal Object = O->Handle();
  TBusyScope Busy(this);
  for (Cardinal H : AirSnapshot(FAIRegions.get())) {
    // A state may have freed the object or moved it on (the nested report did the work then).
    O = AirObject(Object);
    if (!O || !O->SpaceChild())
      return;
    const TXSpaceChild* C = O->SpaceChild();
    // The new place is read from the object on each round, so after a nested move the remaining
    // regions are tested against where it stands now.
    if (TXAIRegion* R = AirLiveRegion(H, FAIRegions.get()))
      R->ObjectMoved(O, Old, {C->MinIndexX, C->MinIndexY, C->MaxIndexX, C->MaxIndexY});
  }
}

void TXAIRegionManager::GroupMemberRemoved(TXGroup* AGroup, TXGameObject* AMember)
{
  if (!AGroup || !AMember)
    return;
  const Cardinal Group = AGroup->Handle();
  TBusyScope Busy(this);
  for (Cardinal H : AirSnapshot(FAIRegions.get())) {
    TXGroup* G = AirGroup(Group);
    if (!G)
      return;
    TXAIRegion* R = AirLiveRegion(H, FAIRegions.get());
    // Only the group's count drops; the member stays in the object list. G is passed on because
    // the member's own Group() may no longer be the group it left. RemoveGroup gives true only in
    // airsmGroups mode, so other regions raise no event.
    if (R && R->ListsObject(AMember) && R->RemoveGroup(G))
      RunEvent(R, AMember, G, false);
  }
}

void TXAIRegionManager::GroupDeleting(TXGroup* AGroup)
{
  for (Integer I = 0; I < FAIRegions->Count(); ++I)
    FAIRegions->GetAIRegion(I)->ForgetGroup(AGroup);
}

void TXAIRegionManager::RunEvent(TXAIRegion* ARegion, TXGameObject* AObject, TXGroup* AGroup, bool AInclude)
{
  // Its own scope keeps the region alive even when no walk is under way.
  TBusyScope Busy(this);
  TXGroup* Group = AGroup ? AGroup : AObject ? AObject->Group() : nullptr;
  const bool GroupMode = ARegion->ScanMode == airsmGroups;
  // Weak handles of everything a state may free; the subject's handle as scripts know it.
  const Cardinal ObjectHandle = AObject ? AObject->Handle() : 0, GroupLink = Group ? Group->Handle() : 0;
  // States get the group's handle in airsmGroups mode and the object's handle otherwise.
  const Cardinal Subject = GroupMode ? TXGroup::GetHandle(Group) : ObjectHandle;
  const Cardinal Region = ARegion->Handle();
  // A state may trigger another event before this one ends, so the current region and direction
  // are saved here and put back at the end.
  TXAIRegion* const SavedRegion = FCurrentAIRegion;
  const bool SavedInclude = FCurrentIncludeEv;
  FCurrentAIRegion = ARegion;
  FCurrentIncludeEv = AInclude;
  const String& State = AInclude ? ARegion->OnInclude : ARegion->OnDeclude;
  if (!State.empty()) {
    TXStateMachine* M = ARegion->StateMachine();
    // The subject is handed over in three ways, as machine values, through XAIRegionEventSubject
    // and in register 0, all filled just before the state runs because a nested event overwrites
    // the shared ones.
    M->SetValue("Handle", Format("%d", Integer(Subject)));
    M->SetValue("Name", ARegion->Name);
    XAIRegionEventSubject() = {Subject, ARegion->Name};
    XSetIntRegister(0, Integer(Subject));
    XSetStringRegister(0, ARegion->Name);
    M->ExecuteState(State);
  }
  // The region outlives the call (deletions wait), but a state may have freed the subject.
  ARegion = static_cast<TXAIRegion*>(XHandles().Resolve(Region, &XHandleClassAIRegion));
  if (ARegion && !ARegion->NotifyState.empty()) {
    // Copied, since the state run below may change the region's NotifyState. That state runs on
    // the group or object itself, whereas OnInclude and OnDeclude run on the region's machine.
    const String Notify = ARegion->NotifyState;
    if (GroupMode) {
      if (TXGroup* G = AirGroup(GroupLink))
        G->ExecuteState(Notify);
    } else if (TXGameObject* O = AirObject(ObjectHandle))
      O->ExecuteState(Notify);
  }
  FCurrentAIRegion = SavedRegion;
  FCurrentIncludeEv = SavedInclude;
}

void TXAIRegionManager::SaveToMapStream(TStream* AStream) const
{
  AStream->WriteByte(Enabled);
  FAIRegions->SaveToStream(AStream);
}

void TXAIRegionManager::LoadFromMapStream(TStream* AStream)
{
  Enabled = AirRead<Byte>(AStream, "Enabled") != 0;
  FAIRegions->LoadFromStream(AStream);
}

void TXAIRegionManager::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  AStruct->SetName("AIRegionManager");
  AStruct->SetBoolValue("Enabled", Enabled);
  FAIRegions->SaveToParserStruct(AStruct->ForceKey("AIRegions"));
}

void TXAIRegionManager::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  Enabled = AStruct->GetBoolValue("Enabled");
  FAIRegions->LoadFromParserStruct(AStruct->FindKey("AIRegions"));
}

void TXAIRegionManager::SaveToFile(const String& AFileName) const
{
  TQVRParserEx Doc;
  SaveToParserStruct(Doc.AddSection());
  if (!Doc.SaveToFile(AFileName))
    throw EFCreateError(Format("AI regions: cannot write %s", AFileName));
}

void TXAIRegionManager::LoadFromFile(const String& AFileName)
{
  // A file that does not exist is no error: the present regions and Enabled stay as they are.
  if (!FileExists(AFileName))
    return;
  TQVRParserEx Doc;
  // The file is parsed in full before anything is replaced, so one that cannot be read throws and
  // leaves the present regions in place.
  if (!Doc.LoadFromFile(AFileName) || !Doc.Section(0))
    throw EReadError(Doc.ErrorLine() > 0 ? Format("%s: not a property tree (line %d)", AFileName, Doc.ErrorLine())
                                          : Format("%s: not a property tree", AFileName));
  LoadFromParserStruct(Doc.Section(0));
}
