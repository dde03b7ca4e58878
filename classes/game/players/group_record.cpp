// group_record.cpp - the groups record inside a player's record: every group with its members by
// custom name, its machine, formation settings, member grid, commands, route and collecting state,
// track positions and actions, read back by the record's version.
#include <cmath>

#include "game/objects/cmds.h"
#include "game/objects/collision.h"
#include "game/objects/game_object.h"
#include "game/objects/object_records.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/groups.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

// Stands in the middle of the record: the fields before it are read for every version, the ones
// after it by version. A new field goes at the end of both WriteToStream and ReadRecord, behind a
// new version test, with this number raised.
constexpr Integer cGroupRecordVersion = 6;
// The bytes a version-1 record carries after its hidden flag that no reader interprets.
constexpr Integer cGroupRecordV1Extra = 56;
// Sane bounds of a group's stored lists, beside the bytes left.
constexpr Integer cMaxGroupMembers = 1 << 20, cMaxActions = 1 << 16;
// A group record takes at least its fixed fields: far more than this.
constexpr Integer cMinGroupRecordBytes = 200;

} // namespace

// The order and width of these writes are the format: ReadRecord consumes them one for one without
// tags or lengths, so a field moved, dropped or resized on one side alone shifts everything after
// it. A null stream writes nothing.
void TXGroup::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  const TXRecordWriter W{AStream};
  W.Str(Name);
  W.Int(GetCountGameObjects());
  // Members go out by custom name because the reader looks them up among the player's objects;
  // names may repeat or be empty.
  for (const TXGameObject* O : FGameObjects)
    W.Str(O->GetCustomName());
  FStateMachine->WriteToStream(AStream);
  W.Int(Priority);
  W.Int(Interval);
  AStream->WriteDouble(DeltaTime);
  W.Bool(Enabled);
  // A placeholder that the reader consumes as "reserved" and drops; it has to stay to keep the
  // following fields in place.
  W.Byte1(0);
  W.Int(TagControl);
  W.Sgl(FMinX);
  W.Sgl(FMinY);
  W.Int(StoredValue1);
  W.Int(StoredValue2);
  W.Sgl(Angle);
  W.Sgl(FOffsetX);
  W.Sgl(FOffsetY);
  W.Byte1(Byte(MovementMode));
  FGrid->WriteToStream(AStream);
  W.Vec({FStateTargetPosition->X(), FStateTargetPosition->Y(), FStateTargetPosition->Z()});
  W.Vec(CentralPosition);
  W.Bool(NearestPoint);
  W.Bool(DesignTime);
  W.Vec(TargetPosition);
  W.Vec(TargetDirection);
  W.Vec(ObjectsDirection);
  for (bool B : {FRandomOffset, FFindPath, PermitWidthReflection, PermitHeightReflection, FPicked, SmoothPointsStart,
                 SmoothPointsEnd, MakeCollectingPoints, UseArrowAngle})
    W.Bool(B);
  W.Sgl(StretchFactor);
  FCmds->WriteToStream(AStream);
  W.Int(Tag);
  W.Sgl(TagFloat);
  W.Str(TagString);
  W.Bool(Circular);
  W.Int(FCollectingCount);
  W.Sgl(FStateTargetArrowAngle);
  // The elapsed time is stored, not the moment itself, so the value still holds when the project
  // clock stands elsewhere at load.
  W.Sgl(Single(ProjectTime() - FLastMovementTime));
  // The second copy of the central position; the reader assigns both in turn, so this one stays.
  W.Vec(CentralPosition);
  W.Vec(CentralDirection);
  W.Bool(PositionChanged);
  W.Bool(FPosCorrected);
  W.Str(StateCollectingPointReached);
  W.Bool(CircularBuilded);
  W.Bool(FBaseReflect);
  W.Bool(FFinalReflect);
  // The zero makes the reader skip the collision interface and mask, which it can still take from
  // a record with a nonzero flag.
  W.Byte1(0);                                  // no collision data
  W.Int(cGroupRecordVersion);
  W.Int(StretchBrushCols);
  W.Vec(StretchBrushTrgPos);
  W.Sgl(StretchBrushTrgAngle);
  W.Vec(StretchBrushHDir);
  W.Bool(StretchBrushAdditive);
  W.Bool(ExtPointsBuild);
  W.Sgl(ExtPointsMinDist);
  W.Sgl(ExtPointsMaxDist);
  W.Sgl(ExtPointsAngle);
  W.Sgl(CollectingPointsMinAngle);
  // Stored inverted, as a hidden flag: 0 means visible, and the reader tests for == 0.
  W.Int(FVisible ? 0 : 1);
  // The collecting count again: from version 2 on the reader lets this value replace the one read
  // earlier.
  W.Int(FCollectingCount);
  W.Int(FCollectingIndex);
  W.Int(FAlignCount);
  W.Int(FAlignIndex);
  W.Bool(EnabledAlignToFlagman);
  W.Int(Integer(FTrackPositions.size()));
  for (const TXGroupTrackPosition& P : FTrackPositions)
    for (Single V : P)
      W.Sgl(V);
  W.Int(GetActionsCount());
  for (const auto& A : FActions)
    A->WriteToStream(AStream);
  // Positions in the member list, not handles. They can be resolved because the names come earlier
  // in the record and are added back in the same order.
  W.Int(IndexOfGameObject(Flagman()));
  W.Int(IndexOfGameObject(UnitMinAlign()));
  W.Int(IndexOfGameObject(UnitMaxAlign()));
  W.Bool(FDirectPath);
  W.Bool(DirectPathColPointCancel);
  W.Sgl(DirectDelayExecuteTime);
  W.Int(DirectDelayExecuteState);
  W.Bool(FGrid->Static);
  W.Int(BVRayCastIntersected);
  W.Bool(StretchWallMode);
}

void TXGroup::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXRecordReader R(AStream, nullptr);
  ReadRecord(R);
}

// Groups the player's objects by upper-cased custom name, each list in the player's object order.
// A null player gives an empty index, so no member is found. The index holds plain pointers and is
// meant for the duration of one read.
TXGroup::TMemberIndex TXGroup::MemberIndexOf(const TXPlayer* APlayer)
{
  TMemberIndex Index;
  for (Integer J = 0; APlayer && J < APlayer->GetGameObjectCount(); ++J)
    if (TXGameObject* O = APlayer->GetGameObject(J))
      Index[UpperCase(O->GetCustomName())].push_back(O);
  return Index;
}

// Restores the group field by field in the order WriteToStream wrote it. AMembers lets TXGroups
// share one name index between its groups; without it the group builds its own.
void TXGroup::ReadRecord(TXRecordReader& R, const TMemberIndex* AMembers)
{
  // Comes before the member loop because that loop passes over objects already in this group; old
  // members left in place would not be taken again.
  ClearGameObjects();
  Name = R.Str("group name");
  const Integer Members = R.Count("group members", 4, cMaxGroupMembers);
  TXPlayer* P = GetPlayer();
  // Own stays empty when an index was handed in. Index is a reference to one of the two, so Own
  // has to live as long as the loop below.
  const TMemberIndex Own = AMembers ? TMemberIndex() : MemberIndexOf(P);
  const TMemberIndex& Index = AMembers ? *AMembers : Own;
  for (Integer I = 0; I < Members; ++I) {
    // The name is read even if no object matches, to keep the stream in step. With two members
    // called "Tank", the first pass adds the first such object; the second finds it already in
    // this group and takes the next.
    const String Custom = R.Str("group member");
    // Why not the player's first object of the name: members of one name (or none) would all
    // resolve to the same object and the others drop out; each takes the next one not yet here.
    if (const auto It = Index.find(UpperCase(Custom)); It != Index.end())
      for (TXGameObject* O : It->second)
        if (O->Group() != this && !O->Destroying()) {
          AddGameObject(O);
          break;
        }
  }
  R.Embedded("group state machine", [&] { FStateMachine->ReadFromStream(R.Stream()); });
  FStateMachine->SetOwner(this, &XHandleClassGroup);
  Priority = R.Int("priority");
  Interval = R.Int("interval");
  DeltaTime = R.Dbl("delta time");
  Enabled = R.Bool("enabled");
  R.Byte1("reserved");
  TagControl = R.Int("tag control");
  FMinX = R.Sgl("min x");
  FMinY = R.Sgl("min y");
  StoredValue1 = R.Int("stored value 1");
  StoredValue2 = R.Int("stored value 2");
  Angle = R.Sgl("angle");
  FOffsetX = R.Sgl("offset x");
  FOffsetY = R.Sgl("offset y");
  // Checked before the cast, as the byte may hold any value up to 255. mmDoTrackPosition counts as
  // the highest mode, so a mode with a larger value needs this bound moved.
  const Byte Mode = R.Byte1("movement mode");
  if (Mode > Byte(mmDoTrackPosition))
    R.Fail("movement mode", Format("%d is no movement mode", Integer(Mode)));
  MovementMode = TXMovementMode(Mode);
  R.Embedded("member grid", [&] { FGrid->ReadFromStream(R.Stream()); });
  const TVector3f Target = R.Vec("state target position");
  FStateTargetPosition->SetAffineNoNotify(Target);
  CentralPosition = R.Vec("central position");
  NearestPoint = R.Bool("nearest point");
  DesignTime = R.Bool("design time");
  TargetPosition = R.Vec("target position");
  TargetDirection = R.Vec("target direction");
  ObjectsDirection = R.Vec("objects direction");
  FRandomOffset = R.Bool("random offset");
  FFindPath = R.Bool("find path");
  PermitWidthReflection = R.Bool("permit width reflection");
  PermitHeightReflection = R.Bool("permit height reflection");
  FPicked = R.Bool("picked");
  SmoothPointsStart = R.Bool("smooth points start");
  SmoothPointsEnd = R.Bool("smooth points end");
  MakeCollectingPoints = R.Bool("make collecting points");
  UseArrowAngle = R.Bool("use arrow angle");
  StretchFactor = R.Sgl("stretch factor");
  R.Embedded("commands", [&] { FCmds->ReadFromStream(R.Stream()); });
  Tag = R.Int("tag");
  TagFloat = R.Sgl("tag float");
  TagString = R.Str("tag string");
  Circular = R.Bool("circular");
  FCollectingCount = R.Int("collecting count");
  FStateTargetArrowAngle = R.Sgl("state target arrow angle");
  // Turns the stored age back into a moment on the present clock: an age of 3 read at project time
  // 20 gives 17.
  FLastMovementTime = Single(ProjectTime() - R.Sgl("time since last movement"));
  CentralPosition = R.Vec("central position");
  CentralDirection = R.Vec("central direction");
  PositionChanged = R.Bool("position changed");
  FPosCorrected = R.Bool("position corrected");
  StateCollectingPointReached = R.Str("collecting point reached state");
  CircularBuilded = R.Bool("circular built");
  FBaseReflect = R.Bool("base reflect");
  FFinalReflect = R.Bool("final reflect");
  if (R.Byte1("collision data") != 0) {
    R.Embedded("collision interface", [&] { FCollisionInterface->ReadFromStream(R.Stream()); });
    R.Embedded("collision mask", [&] { FCollisionMask->ReadFromStream(R.Stream()); });
  }
  const Integer Version = R.Int("group record version");
  // A newer version is refused because its extra fields have an unknown length, and whatever
  // follows this group would be read from the wrong place.
  if (Version < 0 || Version > cGroupRecordVersion)
    R.Fail("group record version", Format("%d is no version this reader knows", Version));
  // The version tests add up: a version 3 record passes the blocks for 1, 2 and 3 and leaves the
  // later fields as they were before the read.
  if (Version >= 1) {
    StretchBrushCols = R.Int("stretch brush columns");
    StretchBrushTrgPos = R.Vec("stretch brush target");
    StretchBrushTrgAngle = R.Sgl("stretch brush angle");
    StretchBrushHDir = R.Vec("stretch brush heading");
    StretchBrushAdditive = R.Bool("stretch brush additive");
    ExtPointsBuild = R.Bool("ext points build");
    ExtPointsMinDist = R.Sgl("ext points min dist");
    ExtPointsMaxDist = R.Sgl("ext points max dist");
    ExtPointsAngle = R.Sgl("ext points angle");
    CollectingPointsMinAngle = R.Sgl("collecting points min angle");
    SetVisible(R.Int("hidden") == 0);
  }
  // Tested with == because version 2 and later have their own fields at this place. The extra
  // bytes are checked to be there before the seek, and the counters they do not supply get fixed
  // values.
  if (Version == 1) {
    R.Need(cGroupRecordV1Extra, "version 1 extra bytes");
    R.Stream()->Seek(cGroupRecordV1Extra, soCurrent);
    FCollectingCount = 1;
    FAlignIndex = 1;
  }
  if (Version >= 2) {
    FCollectingCount = R.Int("collecting count");
    FCollectingIndex = R.Int("collecting index");
    FAlignCount = R.Int("align count");
    FAlignIndex = R.Int("align index");
    EnabledAlignToFlagman = R.Bool("align to flagman");
    const Integer Tracks = R.Count("track positions", 16, TXGroup::cMaxTrackPositions);
    FTrackPositions.assign(size_t(Tracks), {});
    for (TXGroupTrackPosition& T : FTrackPositions)
      for (Single& V : T)
        V = R.Sgl("track position");
    // Old actions go first, otherwise reading into a group in use would append to them.
    ClearActions();
    const Integer Actions = R.Count("actions", 4, cMaxActions);
    for (Integer I = 0; I < Actions; ++I) {
      TXStateMachineStack* A = AddAction();
      R.Embedded("action", [&] { A->ReadFromStream(R.Stream()); });
    }
    // These indexes refer to the member list rebuilt above. The align units are kept as handles,
    // with 0 for an index that gives no object.
    SetFlagman(GetGameObject(R.Int("flagman")));
    TXGameObject* Min = GetGameObject(R.Int("unit min align"));
    TXGameObject* Max = GetGameObject(R.Int("unit max align"));
    FUnitMinAlign = Min ? Min->Handle() : 0;
    FUnitMaxAlign = Max ? Max->Handle() : 0;
  }
  if (Version >= 3) {
    FDirectPath = R.Bool("direct path");
    DirectPathColPointCancel = R.Bool("direct path cancels collecting point");
  }
  // Both values are read before anything is decided, so the stream position does not depend on
  // them. The pending delayed state is cancelled before a new one is set, since the reverse order
  // would cancel the new one. A time of 0 or less means none was waiting; without a player the
  // values are just kept in the fields.
  if (Version >= 4) {
    const Single Time = R.Sgl("delayed state time");
    const Integer State = R.Int("delayed state");
    if (P)
      P->CancelGroupDelayedState(this);
    DirectDelayExecuteTime = -1;
    DirectDelayExecuteState = -1;
    if (Time > 0) {
      if (P)
        P->SetGroupDelayedState(this, State, Time);
      else
        DirectDelayExecuteTime = Time, DirectDelayExecuteState = State;
    }
  }
  if (Version >= 5)
    FGrid->Static = R.Bool("grid static");
  if (Version >= 6) {
    BVRayCastIntersected = R.Int("ray cast intersections");
    StretchWallMode = R.Bool("stretch wall mode");
  }
  FormationChanged = true;
}

void TXGroups::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  const TXRecordWriter W{AStream};
  W.Str(FPlayer ? FPlayer->Name : String());
  W.Int(Count());
  for (Integer I = 0; I < Count(); ++I)
    GetGroup(I)->WriteToStream(AStream);
}

void TXGroups::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TXRecordReader R(AStream, nullptr);
  ReadRecord(R);
}

// Replaces all groups of this player. The stored player name is read to move past it and is not
// compared with the player at hand.
void TXGroups::ReadRecord(TXRecordReader& R)
{
  Clear();
  R.Str("groups player name");
  const Integer Groups = R.Count("groups", cMinGroupRecordBytes, cMaxPackedHandleIndex);
  // Built once for all groups, so the player's objects are not walked again for each group.
  const TXGroup::TMemberIndex Members = TXGroup::MemberIndexOf(FPlayer);
  for (Integer I = 0; I < Groups; ++I) {
    TXGroup* G = AddGroup();
    // Fail must not return here, as the lines below use G.
    if (!G)
      R.Fail("groups", "no more groups fit the packed handle");
    R.NoteBy("group", [I] { return Format("%d", I); });
    G->ReadRecord(R, &Members);
  }
}
