// record_actions.cpp - the actions of a frame package: the recording hooks that write them, and the
// readers that play them back through the same group, object, player and GUI operations. Every
// number read is checked (finite floats, indices within their counts) before it reaches the game.
#include <algorithm>
#include <cmath>

#include "game/generator/castles.h"
#include "game/generator/wall_constructor.h"
#include "game/gui/gui_root.h"
#include "game/lan/record_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/objects/track_point.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/groups.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/script_host/handles.h"
#include "game/script_host/registers.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// Turns orders and state changes of the game into a stream of actions and plays such a stream
// back. An action is an id byte followed by its fields, with no length, so the recording hook, the
// matching case in PlayAction and the one in ActionText must agree on the fields and their order.
// PlayPackage plays whatever action it knows; PlayClientPackage accepts three kinds, and only for
// the sender's own player. Track-point moves are gathered during the frame and written by
// RecordMovedObjects. The first action that is refused ends the playing of its package.
constexpr Integer cRandomKeyLimit = 233280;

bool Finite(Single A) { return std::isfinite(A); }
bool Finite(const TVector3f& A) { return Finite(A.X) && Finite(A.Y) && Finite(A.Z); }

// Facing angle of an object from the x and z of its up vector (sine from x, cosine from z).
Single FacingAngle(const TXGameObject* AObject)
{
  // The y of the vector plays no part. An up vector with x 0 and z 1 gives angle 0, one with x 1
  // and z 0 gives a quarter turn; PlaceTrackPointMove turns the angle back with sine and cosine.
  const TVector3f U = AObject->Up()->GetAsAffineVector();
  return Single(std::atan2(U.X, U.Z));
}

TXCastleWallCell* MemberWallCell(const TXGameObject* AMember)
{
  // nullptr covers three cases: no track point, no formation cell, and a cell of another type than
  // a castle wall's.
  TXTrackPoint* T = AMember->TrackPoint();
  return T ? dynamic_cast<TXCastleWallCell*>(T->FormationWallCell()) : nullptr;
}

}  // namespace

// ---- references ----

void TXRecordManager::WriteGroupRef(TXPackage* APackage, const TXGroup* AGroup) const
{
  const TXPlayer* P = AGroup ? AGroup->GetPlayer() : nullptr;
  // 255 in the player byte means "no group" and stands alone, while a real reference takes two
  // bytes: group 3 of player 2 is written as 2, 3. That is why 254 is the highest index that can
  // be named, and why a group without a player is written as none.
  if (!P || AGroup->Index() < 0 || AGroup->Index() > 254 || P->GetPlayerIndex() < 0 || P->GetPlayerIndex() > 254) {
    APackage->WriteByte(255);
    return;
  }
  APackage->WriteByte(Byte(P->GetPlayerIndex()));
  APackage->WriteByte(Byte(AGroup->Index()));
}

TXPlayer* TXRecordManager::ReadPlayerRef(TXPackage* APackage) const
{
  // The byte is taken before the services are looked at, so the reading position moves on by the
  // same amount whatever the result.
  const Byte Index = APackage->ReadByte();
  TXPlayers* Players = FServices ? FServices->Players() : nullptr;
  return Index == 255 || !Players ? nullptr : Players->GetPlayer(Index);
}

TXGroup* TXRecordManager::ReadGroupRef(TXPackage* APackage, bool* ANone) const
{
  const Byte PlayerIndex = APackage->ReadByte();
  // nullptr alone has two meanings. ANone tells a reference written as "none" from one that names
  // a group this game does not have, which PlaySynch refuses.
  if (ANone)
    *ANone = PlayerIndex == 255;
  if (PlayerIndex == 255)
    return nullptr;
  // The group byte exists only after a player byte other than 255, and it is read even when there
  // are no players to look in, to keep the stream in step.
  const Byte GroupIndex = APackage->ReadByte();
  TXPlayers* Players = FServices ? FServices->Players() : nullptr;
  TXPlayer* P = Players ? Players->GetPlayer(PlayerIndex) : nullptr;
  // The player's own lookup: an index beyond its groups names no group.
  return P ? P->GetGroup(GroupIndex) : nullptr;
}

Integer TXRecordManager::ObjectRef(const TXGameObject* AObject) const
{
  TXSpacePartition* S = FServices ? FServices->SpacePartition() : nullptr;
  const Integer ID = AObject && S ? S->GetUniqId(AObject) : 0;
  // IDs that name an object are positive; an object that is null or has no such ID goes out as 0,
  // which ReadObjectRef takes as none.
  return ID > 0 ? ID : 0;
}

TXGameObject* TXRecordManager::ReadObjectRef(TXPackage* APackage, Integer* AID) const
{
  const Integer ID = APackage->ReadInteger();
  // The raw ID lets the caller tell 0, meaning no object, from an ID that is not known here.
  if (AID)
    *AID = ID;
  TXSpacePartition* S = FServices ? FServices->SpacePartition() : nullptr;
  return ID > 0 && S ? S->GetObjectByUniqId(ID) : nullptr;
}

// ---- the hooks ----

void TXRecordManager::WriteFormationIfChanged(TXGroup* AGroup)
{
  // The flag stays set when the gate gives another answer, so the changed settings still go out
  // with a later order that is recorded.
  if (!AGroup->FormationChanged || Gate(raFormationSettings) != THookGate::Record)
    return;
  Hook(raFormationSettings, [&](TXPackage* P) {
    WriteGroupRef(P, AGroup);
    P->WriteBoolean(AGroup->RandomOffset());
    P->WriteFloat(AGroup->MinX());
    P->WriteFloat(AGroup->MinY());
    P->WriteFloat(AGroup->OffsetX());
    P->WriteFloat(AGroup->OffsetY());
    return true;
  });
  // Cleared only after the settings were handed to the hook; until the next change the orders of
  // this group go out without them.
  AGroup->FormationChanged = false;
}

bool TXRecordManager::RecordGroupMove(TXGroup* AGroup, const TVector3f& ATarget)
{
  // The settings come first in the stream, so the playing side has the new spacing before it
  // carries out the move.
  WriteFormationIfChanged(AGroup);
  return Hook(raGroupMove, [&](TXPackage* P) {
    const TXGroup& G = *AGroup;
    WriteGroupRef(P, AGroup);
    // Playing stores this key in the player before the order is carried out, so both sides start
    // from the same key. A group without a player sends 0.
    P->WriteInt24(G.GetPlayer() ? G.GetPlayer()->RandomKey : 0);
    P->WriteVector(G.CommandPoint);
    P->WriteVector(G.CommandDirection);
    P->WriteVector(G.TargetPosition);
    P->WriteVector(G.TargetDirection);
    P->WriteFloat(G.Angle);
    P->BeginWriteBits();
    // The order of these 13 flags is part of the format: PlayAction takes DesignTime from bit 0,
    // the next eleven in this order, and ExtPointsBuild from bit 12. A flag added or moved here
    // has to be added or moved there and in ActionText.
    for (bool B : {G.DesignTime, G.MakeCollectingPoints, G.SmoothPointsStart, G.SmoothPointsEnd, G.UseArrowAngle, G.Circular,
                   G.CircularBuilded, G.PermitWidthReflection, G.PermitHeightReflection, G.NearestPoint, G.AdditingMode,
                   G.CCDirToPos, G.ExtPointsBuild})
      P->WriteBit(B);
    P->FlushBits();
    // These three floats are in the stream only when the last flag above is set; the readers
    // decide by that bit whether to expect them.
    if (G.ExtPointsBuild) {
      P->WriteFloat(G.ExtPointsAngle);
      P->WriteFloat(G.ExtPointsMinDist);
      P->WriteFloat(G.ExtPointsMaxDist);
    }
    P->WriteVector(ATarget);
    return true;
  });
}

namespace {

// Shared by both ways of applying a formation, which differ on the wire only in their action id.
// PlayAction reads both in one case and lets the id choose between ApplyFormation and
// ApplyFormationExt.
void WriteFormation(TXPackage* P, const TXGroup& G)
{
  P->WriteInt24(G.GetPlayer() ? G.GetPlayer()->RandomKey : 0);
  P->WriteVector(G.TargetPosition);
  P->WriteVector(G.TargetDirection);
  P->WriteFloat(G.Angle);
  P->BeginWriteBits();
  for (bool B : {G.DesignTime, G.UseArrowAngle, G.Circular, G.CircularBuilded})
    P->WriteBit(B);
  P->FlushBits();
}

}  // namespace

bool TXRecordManager::RecordGroupApplyFormation(TXGroup* AGroup)
{
  WriteFormationIfChanged(AGroup);
  return Hook(raApplyFormation, [&](TXPackage* P) {
    WriteGroupRef(P, AGroup);
    WriteFormation(P, *AGroup);
    return true;
  });
}

bool TXRecordManager::RecordGroupApplyFormationExt(TXGroup* AGroup)
{
  WriteFormationIfChanged(AGroup);
  return Hook(raApplyFormationExt, [&](TXPackage* P) {
    WriteGroupRef(P, AGroup);
    WriteFormation(P, *AGroup);
    return true;
  });
}

bool TXRecordManager::RecordGroupGrid(TXGroup* AGroup)
{
  return Hook(raGroupGrid, [&](TXPackage* P) {
    const TXGameObjectsGrid& Grid = *AGroup->GameObjectsGrid();
    WriteGroupRef(P, AGroup);
    // A grid that was not given columns sends 0, which the reader recognises and leaves out
    // instead of passing it to the setter.
    P->WriteSmallInt(SmallInt(Grid.GridCols()));
    P->WriteByte(Byte(Grid.GridFormat()));
    P->WriteSmallInt(SmallInt(Grid.MinCols));
    P->WriteSmallInt(SmallInt(Grid.MaxCols));
    P->WriteByte(Grid.DefragModes.Bits);
    // The three flags fill one byte once flushed, and ActionText skips them as such; a ninth flag
    // would break that.
    P->BeginWriteBits();
    P->WriteBit(Grid.UsePriorities());
    P->WriteBit(Grid.NeedDefragmentation);
    P->WriteBit(Grid.GridAfterDefrag());
    P->FlushBits();
    return true;
  });
}

bool TXRecordManager::RecordGroupStretchBrush(TXGroup* AGroup)
{
  return Hook(raStretchBrush, [&](TXPackage* P) {
    const TXGroup& G = *AGroup;
    WriteGroupRef(P, AGroup);
    P->WriteFloat(G.StretchBrushTrgAngle);
    P->WriteVector(G.StretchBrushTrgPos);
    P->WriteSmallInt(SmallInt(G.StretchBrushCols));
    P->WriteBoolean(G.StretchBrushTrackMode);
    P->WriteBoolean(G.StretchWallMode);
    if (G.StretchWallMode) {
      // The count is a SmallInt, so it stops at 32767, and the loop has the same limit. Count and
      // entries must match, as the reader takes exactly that many.
      P->WriteSmallInt(SmallInt(std::min(G.GetCountGameObjects(), 32767)));
      for (Integer I = 0; I < G.GetCountGameObjects() && I < 32767; ++I) {
        const TXCastleWallCell* Cell = MemberWallCell(G.GetGameObject(I));
        // A cell is named by its block's custom name, row and column, because a pointer means
        // nothing in another game. The playing side looks the cell up again through its own wall
        // constructor.
        const TXMainWallBlockItem* Block = Cell && Cell->Wall ? Cell->Wall->OwnerBlock : nullptr;
        const String Name = Block ? Block->GameObjectCustomName : String();
        P->WriteShortString(Name);
        // An empty name stands for a member without a wall cell and has no row or column after it.
        // Cell cannot be null inside, since a name that is not empty was reached through it.
        if (!Name.empty()) {
          P->WriteSmallInt(SmallInt(Cell->Row));
          P->WriteSmallInt(SmallInt(Cell->Col));
        }
      }
    }
    return true;
  });
}

bool TXRecordManager::RecordGroupAddTrackPosition(TXGroup* AGroup)
{
  return Hook(raAddTrackPosition, [&](TXPackage* P) {
    WriteGroupRef(P, AGroup);
    return true;
  });
}

bool TXRecordManager::RecordGroupClearTrackPositions(TXGroup* AGroup)
{
  return Hook(raClearTrackPositions, [&](TXPackage* P) {
    WriteGroupRef(P, AGroup);
    return true;
  });
}

bool TXRecordManager::RecordGroupDeleteTrackPosition(TXGroup* AGroup, Integer AIndex)
{
  return Hook(raDeleteTrackPosition, [&](TXPackage* P) {
    WriteGroupRef(P, AGroup);
    P->WriteSmallInt(SmallInt(AIndex));
    return true;
  });
}

bool TXRecordManager::RecordTrackPointMove(TXGameObject* AObject)
{
  // An object without a group is not recorded, and true lets its move go on.
  if (!AObject || !AObject->Group())
    return true;
  const THookGate G = Gate(raTrackPointMove);
  // Why at the end of the frame: a walker passes a point inside a frame's step and walks on; the
  // players of the package place it after their own step, so the package says where it stands then
  // (its point index included, which a later order of the frame may have reset).
  if (G == THookGate::Record || G == THookGate::RecordAndDeny) {
    const Integer ID = ObjectRef(AObject);
    // The ID is kept rather than the pointer, as the object may be gone by the end of the frame.
    // An object that passes three points in one frame is listed once and written once, with its
    // final place.
    if (ID > 0 && std::find(FMovedObjects.begin(), FMovedObjects.end(), ID) == FMovedObjects.end())
      FMovedObjects.push_back(ID);
  }
  // The result tells the caller whether to make the move itself. RecordAndDeny notes the object
  // above and still answers false.
  return G == THookGate::Allow || G == THookGate::Record;
}

void TXRecordManager::RecordMovedObjects()
{
  std::vector<Integer> Moved;
  // Emptying the member before the check below keeps moves from a time without recording out of a
  // later package. IDs noted while the loop places objects go into the new list and do not disturb
  // this one.
  Moved.swap(FMovedObjects);
  TXSpacePartition* S = FServices ? FServices->SpacePartition() : nullptr;
  if (!S || (FMode != rmRecording && FMode != rmLanSession) || !FRecordEnabled)
    return;
  for (const Integer ID : Moved) {
    TXGameObject* O = S->GetObjectByUniqId(ID);
    if (!O || O->Destroying())
      continue;
    const TXTrackPoint* T = O->TrackPoint();
    const TVector3f Pos = O->Position()->GetAsAffineVector();
    const Single Angle = FacingAngle(O);
    // The index travels as one byte: 300 is written as 255, and an object without a track point
    // gives 0.
    const Byte Index = Byte(T ? std::clamp(T->CurrentPointIndex(), 0, 255) : 0);
    TXPooledPackage Action(0);
    // Built by hand instead of through Hook, so the id byte is written here. The fields follow in
    // the order PlayAction reads them: object, angle, point index, x, z.
    Action->WriteByte(Byte(raTrackPointMove));
    Action->WriteInteger(ID);
    Action->WriteFloat(Angle);
    Action->WriteByte(Index);
    // Only x and z are sent; the height is worked out by each side from its own terrain in
    // PlaceObject.
    Action->WriteFloat(Pos.X);
    Action->WriteFloat(Pos.Z);
    FFramePackage->AppendPackage(Action.Get());
    // Why placed here too: every node that plays the action puts the object where it says; the node
    // that recorded it does the same, so the recording, its replay and the LAN clients agree.
    PlaceTrackPointMove(O, Angle, Index, Pos.X, Pos.Z);
  }
}

void TXRecordManager::PlaceTrackPointMove(TXGameObject* AObject, Single AAngle, Byte AIndex, Single AX, Single AZ)
{
  const TVector3f Up = AObject->Up()->GetAsAffineVector();
  // The reverse of FacingAngle: angle 0 gives x 0 and z 1. The y is kept as it was, so only the
  // facing changes.
  AObject->Up()->SetAsAffineVector({std::sin(AAngle), Up.Y, std::cos(AAngle)});
  AObject->OrientationChanged = true;
  AObject->GetOwnTrackPoint()->SetCurrentPointIndex(AIndex);
  PlaceObject(AObject, AX, AZ);
}

void TXRecordManager::PlaceObject(TXGameObject* AObject, Single AX, Single AZ)
{
  AObject->TerrainRayCastDone = false;
  // The object starts 3.25 above the terrain, so on ground at height 10 it is put at 13.25 before
  // it comes down. Without services the ground counts as 0.
  AObject->SetPositionNoRayCast({AX, (FServices ? FServices->TerrainHeightAt(AX, AZ) : 0) + 3.25f, AZ});
  // The ray cast is no longer blocked: told of the change, the object comes down onto the ground (or
  // what stands on it) from above, as it does after a step of its own.
  AObject->HandleCoordinateChange(AObject->Position());
}

// Writes what PlaySynch expects between the kind byte and the entries. The cast trusts AKind, so
// AOwner must really be of the type that the kind names; for a kind not listed here, nothing is
// written and AOwner is not used.
void TXRecordManager::WriteSynchOwner(TXPackage* APackage, TXSynchOwner AKind, void* AOwner)
{
  switch (AKind) {
    case soGroup: {
      auto* G = static_cast<TXGroup*>(AOwner);
      WriteGroupRef(APackage, G);
      APackage->WriteInt24(G->GetPlayer() ? G->GetPlayer()->RandomKey : 0);
      // A target group goes before a target object. The byte 1, 2 or 0 tells the reader whether a
      // group reference, an object ID or nothing follows.
      if (TXGroup* TG = G->StateTargetGroup()) {
        APackage->WriteByte(1);
        WriteGroupRef(APackage, TG);
      } else if (TXGameObject* TO = G->StateTargetGameObject()) {
        APackage->WriteByte(2);
        APackage->WriteInteger(ObjectRef(TO));
      } else
        APackage->WriteByte(0);
      APackage->WriteVector(G->StateTargetPosition()->GetAsAffineVector());
      APackage->WriteFloat(G->StateTargetArrowAngle());
      break;
    }
    case soGameObject: {
      auto* O = static_cast<TXGameObject*>(AOwner);
      const TVector3f Pos = O->Position()->GetAsAffineVector();
      // Positions are packed relative to half the map size on either side of the centre, so the
      // reader must have the same map size to get the same place back.
      const Single W = FServices ? FServices->MapWidth() / 2 : 0, H = FServices ? FServices->MapHeight() / 2 : 0;
      APackage->WriteInteger(ObjectRef(O));
      APackage->WritePackedFloat(Pos.X, -W, W);
      APackage->WritePackedFloat(Pos.Z, -H, H);
      // Why placed here too: the players of the package put the object at the packed position. A
      // client only asks: the host's package places it.
      if (!(FMode == rmLanSession && !IsHost())) {
        // A packed float takes two bytes, so x starts four bytes before the end. Reading both back
        // gives the rounded values that the other players will get, not the exact position from
        // before the packing.
        APackage->Seek(APackage->GetDataSize() - 4);
        const Single X = APackage->ReadPackedFloat(-W, W), Z = APackage->ReadPackedFloat(-H, H);
        PlaceObject(O, X, Z);
      }
      break;
    }
    case soPlayer:
      APackage->WriteByte(Byte(std::clamp(static_cast<TXPlayer*>(AOwner)->GetPlayerIndex(), 0, 255)));
      break;
    default:
      break;
  }
}

// ---- playing ----

bool TXRecordManager::PlayPackage(TXPackage* APackage)
{
  APackage->Rewind();
  Byte Action = 0;
  while (APackage->TryReadByte(Action)) {
    // The bound is the highest action id in use. A new action beyond it needs a change here, in
    // DescribeActions and in RecordActionNames.
    if (Action > raDeleteTrackPosition) {
      LanAssert(false, "Invalid action id");
      LogRefusedAction(APackage, Action, "an unknown action");
      return false;
    }
    // This text stands when PlayAction returns false; an exception replaces it with its own
    // message.
    String Why = "a value out of range";
    bool Done = false;
    try {
      Done = PlayAction(APackage, Action);
    } catch (const EXPackageRead& E) {
      Why = "cut short (" + E.Message() + ")";
    } catch (const Exception& E) {
      // Why caught: whatever a package names, the game goes on without the rest of it.
      Why = E.Message();
    }
    // Nothing in the stream tells where the next action begins, so the rest cannot be played after
    // a failure. The actions before it have taken effect and stay.
    if (!Done) {
      LanAssert(false, "Invalid action format");
      LogRefusedAction(APackage, Action, Why);
      return false;
    }
  }
  return true;
}

void TXRecordManager::LogRefusedAction(const TXPackage* APackage, Byte AAction, const String& AWhy) const
{
  // Why always logged: a package that does not play comes from a faulty or hostile peer, or a
  // damaged record.
  const Integer Sender = APackage->GetSenderID();
  DebugErrorLog(Format("Record manager: a package%s refused at action %d: %s; the rest of it is dropped",
                       Sender ? (" from " + LanIpToString(Sender)).c_str() : "", Integer(AAction), AWhy.c_str()));
}

// Looks ahead into an action to see whose group, object or player it is about, then puts the
// reading position back. The player is matched by name without regard to case. GUI states and
// unknown owner kinds belong to no player and so are refused.
bool TXRecordManager::ClientMayPlay(TXPackage* APackage, Byte AAction, const String& APlayer)
{
  const Integer At = APackage->ReadPosition();
  auto Owns = [&](const TXPlayer* P) { return P && SameText(P->PlayerName(), APlayer); };
  bool May = false;
  if (AAction == raGroupGrid || AAction == raStretchBrush) {
    const TXGroup* G = ReadGroupRef(APackage);
    May = G && Owns(G->GetPlayer());
  } else if (AAction == raSynch) {
    switch (APackage->ReadByte()) {
      case soGroup: {
        const TXGroup* G = ReadGroupRef(APackage);
        May = G && Owns(G->GetPlayer());
        break;
      }
      case soGameObject: {
        const TXGameObject* O = ReadObjectRef(APackage);
        May = O && Owns(O->Player());
        break;
      }
      case soPlayer:
        May = Owns(ReadPlayerRef(APackage));
        break;
      default:
        break;
    }
  }
  // Back to the first field after the action id, since PlayAction or PlaySynch will read the same
  // fields again. An exception skips this, but then PlayClientPackage stops reading anyway.
  APackage->Seek(At);
  return May;
}

bool TXRecordManager::PlayClientPackage(TXPackage* APackage, Integer ASenderID)
{
  // A sender without an assigned player has an empty name here, and its first action is refused
  // with that as the reason.
  const String Player = AssignedPlayer(ASenderID);
  APackage->Rewind();
  Byte Action = 0;
  while (APackage->TryReadByte(Action)) {
    String Why = Player.empty() ? "the member plays no player" : "not the member's to ask";
    bool Done = false;
    try {
      // The order matters: ClientMayPlay is asked only for the three kinds whose owner it can
      // read. Other actions are refused before any of their fields is touched.
      Done = !Player.empty() && (Action == raGroupGrid || Action == raStretchBrush || Action == raSynch) &&
             ClientMayPlay(APackage, Action, Player);
      if (Done) {
        Why = "a value out of range";
        // PlaySynch gets the player's name, which marks the entries as a client's and limits the
        // states they may run. The grid and the brush take the same path as in a host's package.
        Done = Action == raSynch ? PlaySynch(APackage, &Player) : PlayAction(APackage, Action);
      }
    } catch (const EXPackageRead& E) {
      Why = "cut short (" + E.Message() + ")";
      // Done may already be true from the ownership check when the playing throws, so it has to be
      // reset; in PlayPackage it turns true only once PlayAction has returned.
      Done = false;
    } catch (const Exception& E) {
      Why = E.Message();
      Done = false;
    }
    if (!Done) {
      LogRefusedAction(APackage, Action, Why);
      return false;
    }
  }
  return true;
}

// In the group and track-point cases the fields are read and checked before the first setter, so a
// short or refused action leaves the game as it was. The changed objects and the synchronised
// states work differently: they are applied while they are read, and what came before a bad entry
// stays.
bool TXRecordManager::PlayAction(TXPackage* APackage, Byte AAction)
{
  TXPackage& P = *APackage;
  switch (AAction) {
    case raFormationSettings: {
      TXGroup* G = ReadGroupRef(APackage);
      const bool Random = P.ReadBoolean();
      const Single MinX = P.ReadFloat(), MinY = P.ReadFloat(), OffsetX = P.ReadFloat(), OffsetY = P.ReadFloat();
      if (!G || !Finite(MinX) || !Finite(MinY) || !Finite(OffsetX) || !Finite(OffsetY))
        return false;
      G->SetRandomOffset(Random);
      G->SetMinX(MinX);
      G->SetMinY(MinY);
      G->SetOffsetX(OffsetX);
      G->SetOffsetY(OffsetY);
      // Cleared after the setters, so that the next order of this group does not record the
      // settings just played as a change of its own.
      G->FormationChanged = false;
      return true;
    }
    case raGroupMove: {
      TXGroup* G = ReadGroupRef(APackage);
      const Integer Key = P.ReadInt24();
      const TVector3f CmdPoint = P.ReadVector(), CmdDir = P.ReadVector(), Centre = P.ReadVector(), Dir = P.ReadVector();
      const Single Angle = P.ReadFloat();
      bool Bits[13];
      P.BeginReadBits();
      for (bool& B : Bits)
        B = P.ReadBit();
      P.EndReadBits();
      Single Ext[3] = {0, 0, 0};
      // Bit 12 is ExtPointsBuild. When it is off, the three values stay 0 and pass the finite
      // check below.
      if (Bits[12])
        for (Single& E : Ext)
          E = P.ReadFloat();
      const TVector3f Target = P.ReadVector();
      // The check comes after the last read, and a key of 233280 or more is refused. A group
      // without a player is refused as well, since the key has nowhere to go.
      if (!G || !G->GetPlayer() || Key >= cRandomKeyLimit || !Finite(CmdPoint) || !Finite(CmdDir) || !Finite(Centre) ||
          !Finite(Dir) || !Finite(Angle) || !Finite(Ext[0]) || !Finite(Ext[1]) || !Finite(Ext[2]) || !Finite(Target))
        return false;
      G->GetPlayer()->RandomKey = Key;
      G->SetCommand(CmdPoint, CmdDir);
      G->SetPositionAndDirection(Centre, Dir);
      G->SetAngle(Angle);
      G->SetDesignTime(Bits[0]);
      bool* Flags[] = {&G->MakeCollectingPoints, &G->SmoothPointsStart, &G->SmoothPointsEnd, &G->UseArrowAngle,
                       &G->Circular, &G->CircularBuilded, &G->PermitWidthReflection, &G->PermitHeightReflection,
                       &G->NearestPoint, &G->AdditingMode, &G->CCDirToPos, &G->ExtPointsBuild};
      // Bit 0 went through SetDesignTime above, so the list starts at bit 1: Flags[0] takes
      // Bits[1], and Flags[11], ExtPointsBuild, takes Bits[12].
      for (size_t I = 0; I < std::size(Flags); ++I)
        *Flags[I] = Bits[I + 1];
      if (G->ExtPointsBuild) {
        G->ExtPointsAngle = Ext[0];
        G->ExtPointsMinDist = Ext[1];
        G->ExtPointsMaxDist = Ext[2];
      }
      // Comes last, so that the order to move runs with the key, command, angle and flags of the
      // recording already in place.
      G->SetPosition(Target);
      return true;
    }
    case raApplyFormation:
    case raApplyFormationExt: {
      TXGroup* G = ReadGroupRef(APackage);
      const Integer Key = P.ReadInt24();
      const TVector3f Centre = P.ReadVector(), Dir = P.ReadVector();
      const Single Angle = P.ReadFloat();
      bool Bits[4];
      P.BeginReadBits();
      for (bool& B : Bits)
        B = P.ReadBit();
      P.EndReadBits();
      if (!G || !G->GetPlayer() || Key >= cRandomKeyLimit || !Finite(Centre) || !Finite(Dir) || !Finite(Angle))
        return false;
      G->GetPlayer()->RandomKey = Key;
      G->SetPositionAndDirection(Centre, Dir);
      G->SetAngle(Angle);
      G->SetDesignTime(Bits[0]);
      G->UseArrowAngle = Bits[1];
      G->Circular = Bits[2];
      G->CircularBuilded = Bits[3];
      if (AAction == raApplyFormation)
        G->ApplyFormation();
      else
        G->ApplyFormationExt();
      return true;
    }
    case raGroupGrid: {
      TXGroup* G = ReadGroupRef(APackage);
      const SmallInt Cols = P.ReadSmallInt();
      const Byte Format = P.ReadByte();
      const SmallInt MinCols = P.ReadSmallInt(), MaxCols = P.ReadSmallInt();
      const Byte Defrag = P.ReadByte();
      P.BeginReadBits();
      const bool Priorities = P.ReadBit(), NeedDefrag = P.ReadBit(), Rebuild = P.ReadBit();
      P.EndReadBits();
      // gfChess is the highest format, and the defragmentation modes fit in four bits: 15 is
      // accepted, 16 refused.
      if (!G || Format > gfChess || Defrag > 15)
        return false;
      TXGameObjectsGrid* Grid = G->GameObjectsGrid();
      // Why kept below 1: a grid never given columns holds 0, which its setter would raise to 1.
      if (Cols >= 1)
        Grid->SetGridCols(Cols);
      Grid->SetGridFormat(TXGridFormat(Format));
      Grid->MinCols = MinCols;
      Grid->MaxCols = MaxCols;
      Grid->DefragModes.Bits = Defrag;
      Grid->SetUsePriorities(Priorities);
      Grid->NeedDefragmentation = NeedDefrag;
      Grid->SetGridAfterDefrag(Rebuild);
      // The new columns, format and modes are all set by now, so the members are arranged once,
      // from the complete settings.
      Grid->Rebuild();
      return true;
    }
    case raStretchBrush: {
      TXGroup* G = ReadGroupRef(APackage);
      const Single Angle = P.ReadFloat();
      const TVector3f Pos = P.ReadVector();
      const SmallInt Cols = P.ReadSmallInt();
      const bool TrackMode = P.ReadBoolean(), WallMode = P.ReadBoolean();
      if (!G || !Finite(Angle) || !Finite(Pos))
        return false;
      // Cells are collected first and assigned after the last check, so a name that leads to no
      // cell refuses the action before the group has changed.
      std::vector<std::pair<Integer, TXCastleWallCell*>> Cells;
      if (WallMode) {
        const SmallInt Count = P.ReadSmallInt();
        if (Count < 0)
          return false;
        TXWallConstructor* Walls = FServices ? FServices->WallConstructor() : nullptr;
        for (Integer I = 0; I < Count; ++I) {
          const String Name = P.ReadShortString();
          if (Name.empty())
            continue;
          const SmallInt Row = P.ReadSmallInt(), Col = P.ReadSmallInt();
          // Tested only after row and column are read, to keep the stream in step. With 12 entries
          // for a group of 10 members, entries 10 and 11 are read and dropped.
          if (I >= G->GetCountGameObjects())
            continue;
          TXMainWallBlockItem* Block = Walls ? Walls->FindMainWallBlock(Name) : nullptr;
          TXCastleWall* Wall = Block ? Walls->GetCastleWall(Block) : nullptr;
          TXCastleWallCell* Cell = Wall ? Wall->TryGetCell(Row, Col) : nullptr;
          // A cell that is named has to exist here: an unknown block, a block without a wall or a
          // place outside it refuses the whole action.
          if (!Cell)
            return false;
          Cells.emplace_back(I, Cell);
        }
      }
      G->StretchBrushTrgAngle = Angle;
      G->StretchBrushTrgPos = Pos;
      G->StretchBrushCols = Cols;
      G->StretchBrushTrackMode = TrackMode;
      G->StretchWallMode = WallMode;
      // The indices were checked against the member count above. Members that came without a cell
      // are not in the list and keep the one they have.
      for (const auto& [I, Cell] : Cells)
        G->GetGameObject(I)->GetOwnTrackPoint()->SetFormationWallCell(Cell);
      G->ApplyStretchBrush();
      return true;
    }
    case raTrackPointMove: {
      TXGameObject* O = ReadObjectRef(APackage);
      const Single Angle = P.ReadFloat();
      const Byte Index = P.ReadByte();
      const Single X = P.ReadFloat(), Z = P.ReadFloat();
      if (!O || !Finite(Angle) || !Finite(X) || !Finite(Z))
        return false;
      PlaceTrackPointMove(O, Angle, Index, X, Z);
      return true;
    }
    case raSynch:
      return PlaySynch(APackage, nullptr);
    case raChangedObjects: {
      FSeedBase = P.ReadInt24();
      const Integer Count = P.ReadInteger();
      // An object takes at least 9 bytes: 4 for its ID, 1 for the flags and 4 for the tag. With 90
      // bytes left, a count above 10 cannot be true and is refused before the loop starts.
      if (Count < 0 || Count > P.BytesLeft() / 9)
        return false;
      for (Integer I = 0; I < Count; ++I) {
        TXGameObject* O = ReadObjectRef(APackage);
        if (!O) {
          LanAssert(false, "Invalid synch package : unknown gameobject");
          return false;
        }
        const Byte Flags = P.ReadByte();
        const Integer Tag = P.ReadInteger();
        Integer LinkID = 0;
        TXGameObject* Link = Flags & cgoSTOChanged ? ReadObjectRef(APackage, &LinkID) : nullptr;
        // A link ID of 0 is valid and clears the handle below; any other ID must name an object
        // that exists here.
        if (!Link && LinkID != 0)
          return false;
        O->SetStatesTag(Tag);
        if (Flags & cgoSTOChanged)
          O->SetSTOHandle(Link ? Link->Handle() : 0);
        // The flags are taken over without cgoChanged, and cgoStatesTagForce is set whether or not
        // the sender had it.
        O->SetChangeFlags(Byte((Flags & ~cgoChanged) | cgoStatesTagForce));
      }
      return true;
    }
    case raAddTrackPosition:
    case raClearTrackPositions: {
      TXGroup* G = ReadGroupRef(APackage);
      if (!G)
        return false;
      if (AAction == raAddTrackPosition)
        G->AddTrackPosition();
      else
        G->ClearTrackPositions();
      return true;
    }
    case raDeleteTrackPosition: {
      TXGroup* G = ReadGroupRef(APackage);
      const SmallInt Index = P.ReadSmallInt();
      // The index is checked against the group as it is here: with three track positions, 0 to 2
      // are accepted.
      if (!G || Index < 0 || Index >= G->GetTrackPositionCount())
        return false;
      G->DeleteTrackPosition(Index);
      return true;
    }
    default:
      return false;
  }
}

// Reads an owner first and then a list of entries that ends with 0. The owner's case sets Machine
// and Run, and the entry loop works through these two without knowing the kind. AClientPlayer is
// nullptr for a package that may run any state; otherwise the owner must not be the GUI and the
// states must be marked for clients.
bool TXRecordManager::PlaySynch(TXPackage* APackage, const String* AClientPlayer)
{
  TXPackage& P = *APackage;
  const Byte Kind = P.ReadByte();
  TXStateMachine* Machine = nullptr;
  // How an entry 1 runs a state of the owner.
  std::function<void(Integer)> Run;
  switch (Kind) {
    case soGroup: {
      TXGroup* G = ReadGroupRef(APackage);
      const Integer Key = P.ReadInt24();
      const Byte TargetKind = P.ReadByte();
      TXGroup* TargetGroup = nullptr;
      TXGameObject* TargetObject = nullptr;
      // A target that is named must exist; "none" is the group ref 255 or the object ref 0.
      bool None = false;
      Integer TargetID = 0;
      if (TargetKind == 1) {
        TargetGroup = ReadGroupRef(APackage, &None);
        if (!TargetGroup && !None)
          return false;
      } else if (TargetKind == 2) {
        TargetObject = ReadObjectRef(APackage, &TargetID);
        if (!TargetObject && TargetID != 0)
          return false;
      } else if (TargetKind != 0)
        return false;
      const TVector3f Pos = P.ReadVector();
      const Single Angle = P.ReadFloat();
      if (!G || !G->GetPlayer() || Key >= cRandomKeyLimit || !Finite(Pos) || !Finite(Angle))
        return false;
      G->GetPlayer()->RandomKey = Key;
      // Without a target in the package the old one is cleared, or the states run below would
      // still act on it.
      if (TargetGroup)
        G->SetStateTargetObject(TargetGroup);
      else if (TargetObject)
        G->SetStateTargetObject(TargetObject);
      else
        G->ClearStateTargetObject();
      G->SetStateTargetPosition(Pos);
      G->SetStateTargetArrowAngle(Angle);
      Machine = G->StateMachine();
      Run = [G](Integer I) { G->ExecuteStateByIndex(I); };
      break;
    }
    case soGameObject: {
      TXGameObject* O = ReadObjectRef(APackage);
      const Single W = FServices ? FServices->MapWidth() / 2 : 0, H = FServices ? FServices->MapHeight() / 2 : 0;
      // The position is read even when the object is unknown; the object is then refused below,
      // where Machine is still nullptr. The range must be the one WriteSynchOwner packed with.
      const Single X = P.ReadPackedFloat(-W, W), Z = P.ReadPackedFloat(-H, H);
      if (O) {
        PlaceObject(O, X, Z);
        Machine = O->GetStateMachine();
        Run = [O](Integer I) { O->ExecuteStateIndex(I); };
      }
      break;
    }
    case soPlayer: {
      TXPlayer* Pl = ReadPlayerRef(APackage);
      if (Pl) {
        Machine = Pl->GlobalStateMachine();
        Run = [Pl](Integer I) { Pl->ExecuteGlobalStateIndex(I); };
      }
      break;
    }
    case soGui: {
      TXBaseControl* Gui = FServices ? FServices->GuiRoot() : nullptr;
      // The GUI belongs to no player, so with a client's name given the machine stays unset and
      // the package is refused.
      if (Gui && !AClientPlayer) {
        Machine = Gui->StateMachine();
        Run = [Gui](Integer I) { Gui->RunStateByIndex(I); };
      }
      break;
    }
    default:
      return false;
  }
  if (!Machine)
    return false;
  // Entries take effect in the order they stand, so a state sees the variables and registers set
  // before it. Entry 0 is the only way out with success; a package that ends without it makes the
  // read throw.
  for (;;) {
    const Byte Entry = P.ReadByte();
    switch (Entry) {
      case 0:
        return true;
      case 1: {
        const SmallInt Index = P.ReadSmallInt();
        const TXBaseState* S = Machine->GetState(Index);
        // A state that does not exist is refused for everyone, one without srfLanClientRecord only
        // when a client asks for it.
        if (!S || (AClientPlayer && !S->HasRecordFlag(srfLanClientRecord)))
          return false;
        Run(Index);
        break;
      }
      case 2:
      case 3:
      case 4: {
        const SmallInt Index = P.ReadSmallInt();
        // Variables are set as strings, so entries 2 and 3 turn their number into text first: the
        // integer 12 is stored as "12". Entry 4 already carries a string.
        String Value;
        if (Entry == 2)
          Value = IntToStr(P.ReadInteger());
        else if (Entry == 3) {
          const Single F = P.ReadFloat();
          if (!Finite(F))
            return false;
          Value = FloatToStr(F);
        } else
          Value = P.ReadString();
        if (!Machine->Variables().IsIndexValid(Index))
          return false;
        Machine->Variables().SetValueInd(Index, Value);
        break;
      }
      case 5:
      case 6:
      case 7: {
        const Byte Register = P.ReadByte();
        // Registers 0 to 7 can be set by a package, with the entry number choosing between
        // integer, float and string.
        if (Register > 7) {
          LanAssert(false, "Invalid synch action");
          return false;
        }
        if (Entry == 5)
          XSetIntRegister(Register, P.ReadInteger());
        else if (Entry == 6) {
          const Single F = P.ReadFloat();
          if (!Finite(F))
            return false;
          XSetFloatRegister(Register, F);
        } else
          XSetStringRegister(Register, P.ReadString());
        break;
      }
      default:
        LanAssert(false, "Invalid synch action");
        return false;
    }
  }
}

// ---- listing ----

namespace {

// Indexed by action id, so the order must follow the ids, and a new action needs its name at the
// matching place.
const char* const RecordActionNames[] = {"formation settings", "group move", "formation applied", "second formation applied",
                                         "member grid rebuilt", "stretch brush applied", "track-point move",
                                         "synchronised state run", "changed objects", "track position added",
                                         "track positions cleared", "track position deleted"};

String GroupRefText(TXPackage& P)
{
  // Mirrors WriteGroupRef: after 255 there is no group byte to read.
  const Byte Player = P.ReadByte();
  return Player == 255 ? String("group -") : Format("group %d.%d", Integer(Player), Integer(P.ReadByte()));
}

String VectorText(const TVector3f& V) { return Format("(%.3f, %.3f, %.3f)", Double(V.X), Double(V.Y), Double(V.Z)); }

// One action's fields as text; raises EXPackageRead when the package ends inside it.
String ActionText(TXPackage& P, Byte AAction)
{
  // The id must have been checked by the caller, as DescribeActions does, because it is used as an
  // index here.
  String T = RecordActionNames[AAction];
  switch (AAction) {
    case raFormationSettings: {
      T += " " + GroupRefText(P);
      T += P.ReadBoolean() ? " random" : "";
      for (const char* Name : {" min x ", " min y ", " offset x ", " offset y "})
        T += Name + FloatToStr(P.ReadFloat());
      break;
    }
    case raGroupMove: {
      T += " " + GroupRefText(P);
      T += Format(" key %d", P.ReadInt24());
      T += " command " + VectorText(P.ReadVector());
      // A field that is left out of the text must still be read, or the ones after it would be
      // taken from the wrong place. The same holds for the bare reads in the cases below.
      P.ReadVector();
      T += " centre " + VectorText(P.ReadVector());
      P.ReadVector();
      T += " angle " + FloatToStr(P.ReadFloat());
      P.BeginReadBits();
      bool Ext = false;
      // Each pass overwrites the last, so Ext ends up as the thirteenth bit, ExtPointsBuild, which
      // says whether three more floats follow.
      for (Integer I = 0; I < 13; ++I)
        Ext = P.ReadBit();
      P.EndReadBits();
      if (Ext)
        for (Integer I = 0; I < 3; ++I)
          P.ReadFloat();
      T += " target " + VectorText(P.ReadVector());
      break;
    }
    case raApplyFormation:
    case raApplyFormationExt: {
      T += " " + GroupRefText(P);
      T += Format(" key %d", P.ReadInt24());
      T += " centre " + VectorText(P.ReadVector());
      P.ReadVector();
      T += " angle " + FloatToStr(P.ReadFloat());
      P.BeginReadBits();
      for (Integer I = 0; I < 4; ++I)
        P.ReadBit();
      P.EndReadBits();
      break;
    }
    case raGroupGrid: {
      T += " " + GroupRefText(P);
      T += Format(" columns %d", Integer(P.ReadSmallInt()));
      T += Format(" format %d", Integer(P.ReadByte()));
      P.ReadSmallInt();
      P.ReadSmallInt();
      P.ReadByte();
      // This byte holds the three flags that RecordGroupGrid writes as bits.
      P.ReadByte();
      break;
    }
    case raStretchBrush: {
      T += " " + GroupRefText(P);
      T += " angle " + FloatToStr(P.ReadFloat());
      T += " at " + VectorText(P.ReadVector());
      T += Format(" columns %d", Integer(P.ReadSmallInt()));
      P.ReadBoolean();
      if (P.ReadBoolean()) {
        const SmallInt Count = P.ReadSmallInt();
        T += Format(" wall cells %d", Integer(Count));
        // Row and column follow only a name that is not empty, as written by
        // RecordGroupStretchBrush. A negative count lists no cells.
        for (Integer I = 0; I < Count; ++I)
          if (!P.ReadShortString().empty()) {
            P.ReadSmallInt();
            P.ReadSmallInt();
          }
      }
      break;
    }
    case raTrackPointMove: {
      T += Format(" object %d", P.ReadInteger());
      P.ReadFloat();
      T += Format(" point %d", Integer(P.ReadByte()));
      const Single X = P.ReadFloat(), Z = P.ReadFloat();
      T += Format(" at (%.3f, %.3f)", Double(X), Double(Z));
      break;
    }
    case raSynch: {
      const Byte Kind = P.ReadByte();
      switch (Kind) {
        case soGroup: {
          T += " of " + GroupRefText(P);
          P.ReadInt24();
          const Byte Target = P.ReadByte();
          if (Target == 1)
            GroupRefText(P);
          else if (Target == 2)
            P.ReadInteger();
          P.ReadVector();
          P.ReadFloat();
          break;
        }
        case soGameObject:
          T += Format(" of object %d", P.ReadInteger());
          // The packed x and z take two bytes each. They are skipped as words, because unpacking
          // them would need the size of the map.
          P.ReadWord();
          P.ReadWord();
          break;
        case soPlayer:
          T += Format(" of player %d", Integer(P.ReadByte()));
          break;
        case soGui:
          T += " of the GUI";
          break;
        default:
          // The fields of an unknown kind cannot be skipped, as their length is not known. Raised
          // as a read error, it makes DescribeActions stop and call the action cut short.
          throw EXPackageRead("owner kind");
      }
      for (Byte Entry = P.ReadByte(); Entry != 0; Entry = P.ReadByte()) {
        if (Entry == 1)
          T += Format(" state %d", Integer(P.ReadSmallInt()));
        else if (Entry >= 2 && Entry <= 4) {
          T += Format(" variable %d", Integer(P.ReadSmallInt()));
          // An integer and a float both take four bytes, so ReadInteger skips either; only a
          // string has a length of its own. The registers below work the same way.
          Entry == 4 ? (void)P.ReadString() : (void)P.ReadInteger();
        } else if (Entry >= 5 && Entry <= 7) {
          T += Format(" register %d", Integer(P.ReadByte()));
          Entry == 7 ? (void)P.ReadString() : (void)P.ReadInteger();
        } else
          throw EXPackageRead("entry");
      }
      break;
    }
    case raChangedObjects: {
      P.ReadInt24();
      const Integer Count = P.ReadInteger();
      T += Format(" %d:", Count);
      // The count is not checked beforehand, so the loop also stops when the data is used up. A
      // count of 1000 with two complete objects behind it lists those two.
      for (Integer I = 0; I < Count && P.BytesLeft() > 0; ++I) {
        const Integer ID = P.ReadInteger();
        const Byte Flags = P.ReadByte();
        const Integer Tag = P.ReadInteger();
        T += Format(" %d tag %d", ID, Tag);
        if (Flags & cgoSTOChanged)
          T += Format(" link %d", P.ReadInteger());
      }
      break;
    }
    case raAddTrackPosition:
    case raClearTrackPositions:
      T += " " + GroupRefText(P);
      break;
    case raDeleteTrackPosition:
      T += " " + GroupRefText(P);
      T += Format(" index %d", Integer(P.ReadSmallInt()));
      break;
    default:
      break;
  }
  return T;
}

}  // namespace

// Gives one line per action without touching the game: IDs and indices are printed as they stand
// in the package and not looked up. It stops at the first action that is unknown or incomplete,
// since the start of the next one cannot be found.
std::vector<String> TXRecordManager::DescribeActions(TXPackage* APackage)
{
  std::vector<String> Lines;
  APackage->Rewind();
  Byte Action = 0;
  while (APackage->TryReadByte(Action)) {
    if (Action > raDeleteTrackPosition) {
      Lines.push_back(Format("unknown action %d", Integer(Action)));
      break;
    }
    try {
      Lines.push_back(ActionText(*APackage, Action));
    } catch (const EXPackageRead&) {
      // The text gathered so far is lost with the exception, so the line holds just the action's
      // name.
      Lines.push_back(String(RecordActionNames[Action]) + " cut short");
      break;
    }
  }
  // Rewound again so that the caller can go on to read the package from its start.
  APackage->Rewind();
  return Lines;
}
