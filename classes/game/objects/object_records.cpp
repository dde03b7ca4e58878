// object_records.cpp - the game object's save-state record, field by field, and the players' block.
#include "game/objects/object_records.h"

#include "game/environment/track_point_preset.h"
#include "game/objects/animation_controller.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "game/environment/track_point_preset.h"
#include "game/objects/collision.h"
#include "game/objects/collision_property.h"
#include "game/objects/game_object.h"
#include "game/objects/object_streams.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "game/objects/track_point.h"
#include "game/players/player.h"
#include "game/terrain/decals.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/mesh/shader_uniforms.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

constexpr const char* cObrNull = "null";
constexpr Byte cObrNeverRule = 4;              // the relative quarter that runs no rule

// Indexed by TXLinkClass, so the order must follow that enumeration. The names are written into
// records and compared on reading, so renaming one makes ReadRecord refuse the links saved under
// the old name.
const char* const ObrLinkClassNames[] = {"TXGameObject", "TXGroup", "TXPlayer"};

// ---- writing

void ObrInt(TStream* S, Integer V) { S->WriteBuffer(&V, 4); }
void ObrByte(TStream* S, Byte V) { S->WriteBuffer(&V, 1); }
void ObrBool(TStream* S, bool V) { ObrByte(S, V ? 1 : 0); }
void ObrSingle(TStream* S, Single V) { S->WriteBuffer(&V, 4); }
void ObrDouble(TStream* S, Double V) { S->WriteBuffer(&V, 8); }
// Why + 0: a vector rebuilt on reading may come out as -0 where +0 was stored; both write as +0, so
// a loaded object saves to the same bytes.
void ObrVec(TStream* S, const TVector3f& V)
{
  ObrSingle(S, V.X + 0.0f);
  ObrSingle(S, V.Y + 0.0f);
  ObrSingle(S, V.Z + 0.0f);
}
// W is left out of the record; ObrSetCoords puts it back as 1 for the position and as 0 for
// direction, up and scale.
void ObrVec4(TStream* S, const TVector4f& V) { ObrVec(S, {V.X, V.Y, V.Z}); }
void ObrStr(TStream* S, const String& V) { WriteStreamString(S, V); }

void ObrRule(TStream* S, const TXCollidedExecRule& R)
{
  ObrByte(S, R.ceRQ);
  ObrSingle(S, R.FOV);
  ObrBool(S, R.IgnoreMoveMode);
}

}  // namespace

namespace {

// Returns the rule instead of storing it, because ReadRecord must hold the quarter back until the
// end of the load. AWhat begins the field names, as in "collided enemy quarter".
TXCollidedExecRule ObrReadRule(TXRecordReader& R, const char* AWhat)
{
  TXCollidedExecRule Rule;
  Rule.ceRQ = R.Byte1(String(AWhat) + " quarter");
  Rule.FOV = R.Sgl(String(AWhat) + " field of view");
  Rule.IgnoreMoveMode = R.Bool(String(AWhat) + " ignores the move mode");
  return Rule;
}

// Stores without notification. A value that is not finite keeps the coordinates as they are: a
// damaged record must not turn the object's matrix into not-a-numbers.
void ObrSetCoords(TQVRCoordinates* ACoords, const TVector3f& AValue, Single AW)
{
  if (!std::isfinite(AValue.X) || !std::isfinite(AValue.Y) || !std::isfinite(AValue.Z))
    return;
  ACoords->SetVector4NoNotify({AValue.X, AValue.Y, AValue.Z, AW});
}

}  // namespace

const char* XLinkClassName(TXLinkClass AClass)
{
  return ObrLinkClassNames[AClass];
}

// ---- the game object's record

void TXGameObject::WriteToStream(TStream* S)
{
  if (!S)
    return;
  // The record has no field tags and no length: the order and width of these writes are the
  // format, and ReadRecord must follow each step. Values that the reader drops are still written
  // to keep the place of the next ones.
  TXProperties* Props = FProperties.get();
  ObrStr(S, GetCustomName());
  ObrStr(S, GetBaseName());
  ObrStr(S, GetRaceName());
  ObrStr(S, GetPlayerName());
  const bool Playable = GetPlayableObject();
  ObrBool(S, Playable);
  // No flag says whether a machine follows. ReadRecord asks its own object the same question, so
  // the object must be made from a type that gives the same answer.
  if (TXStateMachine* M = GetStateMachine())
    M->WriteToStream(S);
  // Stores the time passed, not the moment, because the clock of the loading game differs. Saved
  // at 120.5 with the last progress at 120.25, the record holds 0.25; loaded at 3.0, the last
  // progress becomes 2.75.
  ObrDouble(S, (FPlayer ? FPlayer->GetNewTime() : 0) - LastProgressTime);
  // The link from its weak handle: a freed target writes "null", never the names of a freed object.
  const TXHandleClass* LinkClass = FSTOHandle ? XHandles().ClassOf(FSTOHandle) : nullptr;
  void* Link = LinkClass ? XHandles().Resolve(FSTOHandle, LinkClass) : nullptr;
  // A game object matches through inheritance, so handles of derived classes count too; group and
  // player have to match exactly. Four names follow a game object, one follows a group or player
  // and none follows "null", and the reader depends on these numbers.
  if (Link && XHandleClassInherits(LinkClass, &XHandleClassGameObject)) {
    auto* G = static_cast<TXGameObject*>(Link);
    ObrStr(S, XLinkClassName(lcGameObject));
    ObrStr(S, G->GetPlayerName());
    ObrStr(S, G->GetBaseName());
    ObrStr(S, G->GetRaceName());
    ObrStr(S, G->GetCustomName());
  } else if (Link && LinkClass == &XHandleClassGroup) {
    ObrStr(S, XLinkClassName(lcGroup));
    ObrStr(S, static_cast<TXGroup*>(Link)->Name);
  } else if (Link && LinkClass == &XHandleClassPlayer) {
    ObrStr(S, XLinkClassName(lcPlayer));
    ObrStr(S, static_cast<TXPlayer*>(Link)->Name);
  } else
    ObrStr(S, cObrNull);
  ObrVec(S, StateTargetPosition);
  ObrSingle(S, IntervalAccumulator);
  ObrBool(S, Picked);
  ObrStr(S, FProxy->GetActorName());
  ObrInt(S, FProxy->ActorIndex());
  ObrInt(S, FProxy->LODIndex());
  ObrBool(S, Playable);
  ObrBool(S, Playable);
  ObrInt(S, FProxy->StartFrame());
  ObrInt(S, FProxy->EndFrame());
  ObrByte(S, GetLODActor() ? Byte(GetLODActor()->Reference()) : 0);
  ObrInt(S, FProxy->CurrentFrame());
  ObrSingle(S, FProxy->CurrentFrameDelta());
  ObrByte(S, GetLODActor() ? Byte(GetLODActor()->FrameInterpolation()) : 0);
  ObrInt(S, GetLODActor() ? GetLODActor()->Interval() : 0);
  ObrByte(S, Byte(FProxy->AnimationMode()));
  ObrStr(S, FProxy->GetAnimationName());
  ObrInt(S, FProxy->AnimationIndex());
  ObrStr(S, FProxy->GetMaterialName());        // empty without a library or outside it
  ObrInt(S, FProxy->MaterialIndex());
  TXStateMachineProperty* SM = Props ? Props->StateMachineProperty() : nullptr;
  // 0 means no state machine property, 1 an active machine, 2 an inactive one. On 0 the reader
  // leaves interval and activity alone.
  ObrByte(S, !SM ? 0 : GetStateMachineActive() ? 1 : 2);
  ObrInt(S, SM ? GetStateMachineInterval() : 0);
  for (int I = 0; I < 3; ++I)
    ObrInt(S, 0);
  ObrStr(S, GetLODActor() ? GetLODActor()->LibActorName : String());
  ObrVec4(S, Direction()->AsVector());
  ObrInt(S, UniqId);
  ObrVec4(S, Position()->AsVector());
  ObrSingle(S, DelayExecuteTime);
  ObrVec4(S, Scale()->AsVector());
  ObrBool(S, ShowAxes());
  ObrInt(S, DelayedStateNumber);
  ObrVec4(S, Up()->AsVector());
  ObrBool(S, Visible());
  ObrVec(S, VirtualUp);
  ObrVec(S, VirtualDirection);
  FAnimationController->SaveToStream(S);
  if (FDecal) {
    ObrStr(S, FDecal->DecalName());
    FDecal->WriteToStream(S);
  } else
    ObrStr(S, cObrNull);
  FCollisionInterface->WriteToStream(S);
  FTrackPoint->WriteToStream(S);
  for (const TXCollidedExecRule* R : {&CollidedExecFr, &CollidedExecEn, &CollidedExecNl, &UncollidedExecFr})
    ObrRule(S, *R);
  ObrBool(S, UncollidedFrAlways);
  ObrRule(S, UncollidedExecEn);
  ObrRule(S, UncollidedExecNl);
  TXCollisionMeshProperty* Mesh = Props ? Props->CollisionMeshProperty() : nullptr;
  ObrStr(S, Mesh ? Mesh->CollidedStateName : String());
  ObrStr(S, Mesh ? Mesh->UncollidedStateName : String());
  TXSpacePartition* SP = FTopLevel ? dynamic_cast<TXSpacePartition*>(Parent()) : nullptr;
  // The space child is looked up only for a top-level object in a partition, and again no flag
  // tells whether one follows: at load the object must already be placed in a partition in the
  // same way.
  if (const TXSpaceChild* C = SP ? SP->SpaceChildOf(this) : nullptr)
    C->WriteToStream(S);
  ObrInt(S, FStatesTag);
  ObrInt(S, PrevStatesTag);
  ObrByte(S, FChangeFlags);
  ObrInt(S, CollidedTag);
  ObrInt(S, FDynamicUniforms ? 1 : 0);
  if (FDynamicUniforms)
    FDynamicUniforms->SaveToStream(S);
  ObrInt(S, 1);
  ObrBool(S, ReplaceChildrenOnLoad);
  std::vector<TXGameObject*> Saved;
  for (Integer I = 0; I < GetChildCount(); ++I)
    if (TXGameObject* C = GetChild(I)) {
      TXMainProperty* M = C->Properties() ? C->Properties()->MainProperty() : nullptr;
      if (!M || !M->StaticObject)
        Saved.push_back(C);
    }
  ObrInt(S, Integer(Saved.size()));
  for (TXGameObject* C : Saved) {
    // Race and base name stand ahead of the child's record although it repeats them: ReadChildren
    // needs them to find or make the child before it can read on.
    ObrStr(S, C->GetRaceName());
    ObrStr(S, C->GetBaseName());
    ObrStr(S, C->GetCustomName());
    C->WriteToStream(S);
  }
}

// Reads a record from depth 0 and turns an Exception raised on the way into a false result, with
// its message in AFault. False also comes back when a child could not be read in full; the object
// then keeps what was read. A null stream counts as nothing to read and gives true.
bool TXGameObject::ReadFromStream(TStream* AStream, String* AFault, std::vector<String>* ATrace)
{
  if (!AStream)
    return true;
  TXRecordReader R(AStream, ATrace);
  // No contact event raised while loading runs a rule; the read codes are set at the end.
  TXCollidedExecRule* Rules[] = {&CollidedExecFr, &CollidedExecEn, &CollidedExecNl,
                                 &UncollidedExecFr, &UncollidedExecEn, &UncollidedExecNl};
  Byte Kept[6];
  // The quarters are saved before they are blocked, because ReadRecord sets them only when it gets
  // to its end; after an exception the old ones are put back.
  for (int I = 0; I < 6; ++I) {
    Kept[I] = Rules[I]->ceRQ;
    Rules[I]->ceRQ = cObrNeverRule;
  }
  CollidedMySTOCount = CollidedFrontFriendsCount = -1;
  try {
    String Fault;
    const bool Whole = ReadRecord(R, 0, Fault);
    if (!Whole && AFault)
      *AFault = Fault;
    return Whole;
  } catch (const Exception& E) {
    for (int I = 0; I < 6; ++I)
      Rules[I]->ceRQ = Kept[I];
    if (AFault)
      *AFault = E.Message();
    return false;
  }
}

// Reads in the order of WriteToStream. Values whose setters depend on the model or on later fields
// wait in locals and are applied after the extension; the children are read in between, as the
// last bytes of the record. An exception on the way therefore leaves the object partly changed.
bool TXGameObject::ReadRecord(TXRecordReader& R, Integer ADepth, String& AFault)
{
  // The object itself has depth 0 and each level of children adds 1. The limit keeps a damaged
  // record from driving the recursion until the stack runs out.
  if (ADepth >= cMaxRecordDepth)
    R.Fail("children", Format("nested deeper than %d", cMaxRecordDepth));
  TXProperties* Props = FProperties.get();
  // Only the custom name is kept. Base name, race and player were settled when the object was
  // made, so these names are read just to move on.
  const String CustomName = R.Str("custom name");
  R.Str("base name");
  R.Str("race name");
  R.Str("player name");
  const bool Playable = R.Bool("playable");
  if (TXStateMachine* M = GetStateMachine())
    R.Embedded("state machine", [&] { M->ReadFromStream(R.Stream()); });
  // Why only an own interface: the shared default is everybody's.
  if (HasOwnCollisionInterface()) {
    TXCollisionMaskProperty* Mask = Props ? Props->CollisionMaskProperty() : nullptr;
    FCollisionInterface->SetMask(TXProperties::IsPropertyEnabled(Mask) ? Mask->Mask() : nullptr);
  }
  // Why the stored time back, not ahead: the object goes on as it stood when saved; made to wait that
  // time again, every object of a loaded game would tick late and the game part from the saved one.
  LastProgressTime = (FPlayer ? FPlayer->GetNewTime() : 0) - R.Dbl("time since last progress");
  const String LinkClass = R.Str("link class");
  if (SameText(LinkClass, XLinkClassName(lcGameObject)))
    for (const char* F : {"link player", "link base name", "link race name", "link custom name"})
      R.Str(F);
  else if (SameText(LinkClass, XLinkClassName(lcGroup)) || SameText(LinkClass, XLinkClassName(lcPlayer)))
    R.Str("link name");
  else if (LinkClass != cObrNull)   // Why: an unknown class leaves no telling how many names follow.
    R.Fail("link class", "\"" + LinkClass + "\" is no class a link names");
  // The link's names above were only read past: a loaded object starts without a link and without
  // a collided object. XRestoreMotion can set the collided object again from its own form.
  SetSTOHandle(0);
  SetCollidedObject(nullptr);
  StateTargetPosition = R.Vec("state target position");
  IntervalAccumulator = R.Sgl("interval accumulator");
  R.Bool("picked");
  Picked = false;
  R.Str("actor variant name");
  const Integer ActorIndex = R.Int("actor variant");
  const Integer LODIndex = R.Int("LOD index");
  R.Byte1("filler");
  R.Byte1("filler");
  const Integer StartFrame = R.Int("start frame");
  const Integer EndFrame = R.Int("end frame");
  // Frames -2147483648 to 0 span 2147483648, one more than an Integer holds, so such a record is
  // refused; the subtraction in 64 bits keeps the test itself from overflowing.
  if (Int64(EndFrame) - StartFrame > std::numeric_limits<Integer>::max())
    R.Fail("end frame", Format("the frames %d to %d span more than a frame index holds", StartFrame, EndFrame));
  R.Byte1("animation reference");
  const Integer CurrentFrame = R.Int("current frame");
  Single FrameDelta = R.Sgl("frame delta");
  // Why: the delta is the fraction towards the next frame; anything else would step wildly.
  if (!std::isfinite(FrameDelta))
    FrameDelta = 0;
  R.Byte1("frame interpolation");
  R.Int("interval");
  const Byte AnimationMode = R.Byte1("animation mode");
  const String AnimationName = R.Str("animation name");
  R.Int("animation index");
  const String MaterialName = R.Str("material name");
  R.Int("material index");
  const Byte MachineFlag = R.Byte1("state machine flag");
  const Integer MachineInterval = R.Int("state machine interval");
  for (int I = 0; I < 3; ++I)
    R.Int("reserved");
  const String LODActorName = R.Str("LOD actor name");
  const TVector3f Dir = R.Vec("direction");
  const Integer Id = R.Int("uniq id");
  // Why capped: a damaged id would size the uniq-id list to it.
  if (Id > cMaxUniqId)
    R.Fail("uniq id", Format("%d is above the largest allowed (%d)", Id, cMaxUniqId));
  const TVector3f Pos = R.Vec("position");
  const Single DelayTime = R.Sgl("delay time");
  const TVector3f Scl = R.Vec("scale");
  const bool Axes = R.Bool("show axes");
  const Integer DelayState = R.Int("delay state");
  const TVector3f UpV = R.Vec("up");
  const bool Shown = R.Bool("visible");
  const TVector3f VUp = R.Vec("virtual up"), VDir = R.Vec("virtual direction");
  R.FIndent += 2;
  FAnimationController->LoadFromStream(R);
  R.FIndent -= 2;
  const String Decal = R.Str("decal");
  if (Decal != cObrNull) {
    // An object without decal gets one of that name from its partition's decal manager; without a
    // manager the record is read and dropped.
    if (TXDecalManager* Manager = GetDecalManager(); !FDecal && Manager && GetSpacePartition()) {
      FDecal = Manager->AddObjectDecal(Decal);
      if (FDecal)
        FDecal->FreeNotification(this);
    }
    // The record has to be consumed in every case, with or without a decal to take it, or the
    // fields after it would be read from the wrong place.
    R.Embedded("decal record", [&] {
      if (FDecal) {
        FDecal->ReadFromStream(R.Stream());
        FDecal->SetDecalName(Decal);
      } else
        ReadDecalRecord(R.Stream(), -1);
    });
  }
  // An object on the shared default interface reads into a scratch one: the default is everybody's.
  TXCollisionInterface Scratch;
  TXCollisionInterface* Interface = HasOwnCollisionInterface() ? FCollisionInterface : &Scratch;
  R.Embedded("collision interface", [&] { Interface->ReadFromStream(R.Stream()); });
  TXTrackPoint* Track = GetOwnTrackPoint();
  R.FIndent += 2;
  const TXTrackPointLibrary* Presets = FPlayer ? FPlayer->TrackPointLibrary : nullptr;
  Track->ReadRecord(R, Presets ? TXTrackPointPresetFinder([Presets](const String& AName) -> const TXTrackPointPreset* {
    return Presets->FindPreset(AName);
  })
                               : TXTrackPointPresetFinder());
  R.FIndent -= 2;
  TXCollidedExecRule Read[6];
  Read[0] = ObrReadRule(R, "collided friend");
  Read[1] = ObrReadRule(R, "collided enemy");
  Read[2] = ObrReadRule(R, "collided neutral");
  Read[3] = ObrReadRule(R, "uncollided friend");
  const bool FrAlways = R.Bool("uncollided friend always");
  Read[4] = ObrReadRule(R, "uncollided enemy");
  Read[5] = ObrReadRule(R, "uncollided neutral");
  TXCollidedExecRule* Rules[] = {&CollidedExecFr, &CollidedExecEn, &CollidedExecNl,
                                 &UncollidedExecFr, &UncollidedExecEn, &UncollidedExecNl};
  for (int I = 0; I < 6; ++I) {
    // The quarter is left out here on purpose: it is set as the last step, so that no event raised
    // by the setters below runs a rule just read.
    Rules[I]->FOV = Read[I].FOV;
    Rules[I]->IgnoreMoveMode = Read[I].IgnoreMoveMode;
  }
  UncollidedFrAlways = FrAlways;
  const String Collided = R.Str("collided state"), Uncollided = R.Str("uncollided state");
  if (Props && Props->CollisionMeshProperty()) {
    SetCollidedStateName(Collided);
    SetUncollidedStateName(Uncollided);
  }
  TXSpacePartition* SP = FTopLevel ? dynamic_cast<TXSpacePartition*>(Parent()) : nullptr;
  if (TXSpaceChild* C = SP ? SP->SpaceChildOf(this) : nullptr) {
    R.Embedded("space child", [&] { C->ReadFromStream(R.Stream()); });
    // An object the inertia cannot move keeps the bounds of its type, not those of the record.
    if (const TXCollisionMeshProperty* P = EnabledCollisionMeshProperty();
        P && P->Detection && P->CIEnabled && !P->CIMovable && CollisionInertiaEnabled) {
      ApplyCollisionBounds(C, *P);
      C->SetCollisionDetection(P->Detection);
    }
  }
  FStatesTag = R.Int("states tag");
  PrevStatesTag = R.Int("previous states tag");
  SetChangeFlags(R.Byte1("change flags"));
  CollidedTag = R.Int("collided tag");
  // Read into a local set, so the bytes are consumed even when the object has no dynamic uniforms
  // to copy them to.
  TXDynamicUniforms Uniforms;
  if (R.Int("uniforms") == 1)
    R.Embedded("dynamic uniforms", [&] { Uniforms.LoadFromStream(R.Stream()); });
  if (R.Int("extension") == 1) {
    ReplaceChildrenOnLoad = R.Bool("replace children");
    if (ReplaceChildrenOnLoad)
      FreeChildObjects();
  }
  SetCustomName(CustomName);
  SetPlayableObject(Playable);
  // A model of the same name, in any case, is kept. Group is copied before the change so that the
  // old actor need not be read after it; from then on Old is only tested for null.
  if (!LODActorName.empty() && (!GetLODActor() || !SameText(LODActorName, GetLODActor()->LibActorName))) {
    const TXLODActor* Old = GetLODActor();
    const Integer Group = Old ? Old->AAGroup : 0;
    if (SetLODActorName(LODActorName) && Old && GetLODActor()->AAGroup != Group)
      ProxyMasterChanged();
  }
  // An actor index at or past the model's count, or any index without a model, becomes 0: index 3
  // in a model of two actors gives 0. The LOD index is checked against the actor index just set,
  // so this order matters.
  FProxy->SetActorIndex(GetLODActor() && ActorIndex < GetLODActor()->ActorCount() ? ActorIndex : 0);
  FProxy->SetLODIndexDirect(GetLODActor() && GetLODActor()->IsValidActorLOD(FProxy->ActorIndex(), LODIndex) ? LODIndex : 0);
  SetCurrentFrameDelta(FrameDelta);
  // Why: a mode byte beyond the enumeration from a damaged record plays nothing rather than anything.
  SetAnimationMode(AnimationMode <= Byte(aamExternal) ? TActorAnimationMode(AnimationMode) : aamNone);
  FProxy->ClearQueuedAnimation();
  FProxy->SetBlendFrames(-1, -1, -1);
  if (FTopLevel)
    if (TXStateMachineProperty* P = EnabledStateMachineProperty(); P && P->StateMachine())
      if (const Integer Index = P->StateMachine()->IndexOfState(P->InLoadStateName); Index >= 0) {
        // Runs the in-load state for its effects only: the machine's current index is kept and put
        // back, so the object stays in the state the record gave it.
        const Integer Current = P->StateMachine()->CurrentStateIndex();
        ExecuteStateIndexDirect(Index);
        P->StateMachine()->SetCurrentStateIndex(Current);
      }
  // The last read from the stream. It comes after the in-load state, so children which that state
  // may have made are matched with the record or removed again.
  bool Whole = ReadChildren(R, ADepth, AFault);
  // The state goes on one lower than stored: a DelayedStateNumber of 3 becomes 2. Without a
  // positive delay or without a player nothing is scheduled.
  if (DelayTime > 0 && FPlayer)
    FPlayer->SetDelayedState(this, DelayState - 1, DelayTime);
  // Starting the animation may choose its own first frame, at random for some types, so it must
  // come before the saved frame is put back below.
  if (EnabledFrameAnimationProperty())
    StartFrameAnimation(AnimationName, GetRandomOffsetFrameAnimation() == acsaRandom, false);
  else if (!AnimationName.empty())
    FProxy->PlayAnimationByName(AnimationName, true);   // the saved animation of a type without the property
  // A saved range of one frame or none has no length to scale by, so the frame is taken as it is,
  // which also avoids a division by zero. Otherwise the frame keeps its share of the range: 15 in
  // a saved 10..30 becomes 100 + 40 * 5 / 20 = 110 in a present 100..140.
  if (StartFrame >= EndFrame)
    FProxy->SetCurrentFrame(CurrentFrame);
  else {
    // The differences in 64 bits; a saved frame far outside its range lands on the nearest index.
    const Single Frame = std::trunc(
        Single(FProxy->StartFrame()) + Single(Int64(FProxy->EndFrame()) - FProxy->StartFrame()) *
                                         Single(Int64(CurrentFrame) - StartFrame) / Single(Int64(EndFrame) - StartFrame));
    // 2147483520 is the largest Single below 2^31; 2147483647 would round up to 2^31, which does
    // not fit an Integer.
    FProxy->SetCurrentFrame(Integer(std::clamp(Frame, -2147483648.0f, 2147483520.0f)));
  }
  // Static children are not in the record: those that follow the animation take its place in it.
  if (const Int64 Own = Int64(FProxy->EndFrame()) - FProxy->StartFrame(); FTopLevel && Own >= 1 && FProxy->AnimationMode() == aamNone)
    for (Integer J = 0; J < GetChildCount(); ++J) {
      TXGameObject* C = GetChild(J);
      const TXMainProperty* M = C && C->Properties() ? C->Properties()->MainProperty() : nullptr;
      const TXFrameAnimationProperty* F = C ? C->EnabledFrameAnimationProperty() : nullptr;
      if (!M || !M->StaticObject || !F || F->FrameAnimationSynchronizeOption != fasoAnimation)
        continue;
      const TXLODProxyActor* P = C->LODProxyActor();
      const Int64 Range = Int64(P->EndFrame()) - P->StartFrame();
      // The child takes the same share of its own range: with this object at frame 5 of 0..20, a
      // child of 40..80 goes to 40 + 40 * 5 / 20 = 50.
      if (Range >= 1)
        C->SetCurrentFrame(P->StartFrame() +
                           Integer(std::trunc(Single(Range) * Single(Int64(FProxy->CurrentFrame()) - FProxy->StartFrame()) / Single(Own))));
    }
  // A name the library does not hold leaves the material as it is.
  if (const TQVRMaterialLibrary* L = FProxy->GetMaterialLibrary(); L && !MaterialName.empty() && L->Materials()->IndexOfName(MaterialName) >= 0)
    SetMaterialName(MaterialName);
  SetShowAxes(Axes);
  SetVisible(Shown);
  // A direction and up that span no plane (one null, or both along one line) keep the orientation.
  const TVector3f Side{Dir.Y * UpV.Z - Dir.Z * UpV.Y, Dir.Z * UpV.X - Dir.X * UpV.Z, Dir.X * UpV.Y - Dir.Y * UpV.X};
  // Side is the cross product, so its squared length is the product of the squared lengths times
  // the squared sine of the angle. The test below wants a sine above 0.001, about 0.06 degrees; a
  // null vector gives 0 > 0 and fails.
  const Single SideLength2 = Side.X * Side.X + Side.Y * Side.Y + Side.Z * Side.Z;
  const Single Lengths2 = (Dir.X * Dir.X + Dir.Y * Dir.Y + Dir.Z * Dir.Z) * (UpV.X * UpV.X + UpV.Y * UpV.Y + UpV.Z * UpV.Z);
  if (std::isfinite(Lengths2) && SideLength2 > 1e-6f * Lengths2) {
    ObrSetCoords(Direction(), Dir, 0);
    ObrSetCoords(Up(), UpV, 0);
  }
  ObrSetCoords(Position(), Pos, 1);
  ObrSetCoords(Scale(), Scl, 0);
  VirtualDirection = VDir;
  VirtualUp = VUp;
  OrientationChanged = true;
  if (MachineFlag != 0) {
    SetStateMachineInterval(MachineInterval);
    SetStateMachineActive(MachineFlag == 1);
  }
  if (FTopLevel)
    ApplySeasonMaterial();
  // The coordinates were stored without notification, so the handlers are called by hand once all
  // of them are in place.
  HandleCoordinateChange(Direction());
  HandleCoordinateChange(Position());
  MarkTransformationChanged();
  // The saved id replaces the one the object has now, because XRestoreMotion finds its objects by
  // the saved ids.
  if (SP && Id != UniqId)
    SP->RestoreUniqId(this, Id);
  TrackPointMoved();
  AttachRenderPools();
  if (FDynamicUniforms) {
    FDynamicUniforms->CopyValues(Uniforms);
    if (FTopLevel)
      PropagateDynamicUniforms();
  }
  // The last step: from here on contact events may run rules again. A step that can raise such an
  // event belongs before this one.
  for (int I = 0; I < 6; ++I)
    Rules[I]->ceRQ = Read[I].ceRQ;
  return Whole;
}

bool TXGameObject::ReadChildren(TXRecordReader& R, Integer ADepth, String& AFault)
{
  // Each child record takes at least its three names' lengths and a record's first fields.
  const Integer Count = R.Int("child count");
  // The product is taken in 64 bits so that a huge count cannot overflow. With 100 bytes left 8
  // children pass (96) and 9 are refused (108).
  if (Count < 0 || Int64(Count) * 12 > R.Stream()->Size() - R.Stream()->Position())
    R.Fail("child count", Format("%d children do not fit in the bytes left", Count));
  std::vector<TXGameObject*> Taken;
  bool Whole = true;
  for (Integer I = 0; I < Count; ++I) {
    R.NoteBy("child", [I] { return Format("%d", I); });
    const String Race = R.Str("child race"), Base = R.Str("child base name");
    R.Str("child custom name");
    // The first child of that type not yet read in this load (two of a type keep their own states).
    TXGameObject* Child = nullptr;
    for (Integer J = 0; J < GetChildCount() && !Child; ++J)
      if (TXGameObject* C = GetChild(J); C && SameText(C->GetRaceName(), Race) && SameText(C->GetBaseName(), Base) &&
                                         std::find(Taken.begin(), Taken.end(), C) == Taken.end())
        Child = C;
    if (!Child)
      Child = AddChildObject(Race, Base);
    // The record carries no length, so without an object to read it the next child cannot be
    // found. Returning here also leaves out the removal below, which would delete children whose
    // records were not reached.
    if (!Child) {
      AFault = Format("offset %d: child %d: no child of type %s:%s can be made", Integer(R.Stream()->Position()),
                          I, Race.c_str(), Base.c_str());
      return false;
    }
    Taken.push_back(Child);
    R.FIndent += 2;
    String ChildFault;
    // Calls ReadRecord, not ReadFromStream, so an exception in a child ends the whole load of the
    // object at the top. Of several faults the latest is kept in AFault.
    const bool ChildWhole = Child->ReadRecord(R, ADepth + 1, ChildFault);
    R.FIndent -= 2;
    if (!ChildWhole) {
      Whole = false;
      AFault = ChildFault;
    }
  }
  // The saved object had these children and no others: one its setup made now (an additional
  // automatic child is drawn at random) goes again. Static children are never written and stay.
  for (Integer J = GetChildCount(); J-- > 0;)
    if (TXGameObject* C = GetChild(J); C && std::find(Taken.begin(), Taken.end(), C) == Taken.end()) {
      const TXMainProperty* M = C->Properties() ? C->Properties()->MainProperty() : nullptr;
      if (M && M->StaticObject)
        continue;
      // The loop runs backwards, so removing C moves only children already looked at. The call
      // names the base class and so bypasses any override; C is deleted by hand after it.
      TQVRBaseSceneObject::RemoveChild(C, false);
      delete C;
    }
  return Whole;
}

// ---- the players' block

void XWritePlayerObjects(TStream* AStream, TXPlayer* APlayer)
{
  // Without a player or a partition the block is a count of 0, which reads back as no objects.
  TXSpacePartition* SP = APlayer ? APlayer->GetSpacePartition() : nullptr;
  std::vector<TXGameObject*> Objects;
  if (SP)
    for (TQVRBaseSceneObject* C : SP->Children())
      if (auto* G = dynamic_cast<TXGameObject*>(C); G && G->Player() == APlayer && !G->Destroying())
        Objects.push_back(G);
  ObrInt(AStream, Integer(Objects.size()));
  for (TXGameObject* G : Objects) {
    // The tags around each object let the reader find its way again after a damaged record. Names
    // and position stand ahead of the record because the reader has to create the object before
    // that object can read it.
    ObrStr(AStream, cGameObjectBegin);
    ObrStr(AStream, G->GetRaceName());
    ObrStr(AStream, G->GetBaseName());
    ObrVec4(AStream, G->Position()->AsVector());
    G->WriteToStream(AStream);
    ObrStr(AStream, cGameObjectEnd);
  }
}

namespace {

// Finds ATag from the position on, but not past the player's own "PlayerEnd" (a scan that ran on
// would take the objects of the next player's record). On failure the stream is back where it was.
bool ObrSeekInPlayer(TStream* AStream, const char* ATag, Int64& ALimit)
{
  if (ReadStreamTag(AStream, ATag, true))
    return true;
  const Int64 At = AStream->Position();
  // A negative limit means not looked for yet. It is found once, at the first tag that is not in
  // its place, and kept by the caller for later calls; without a "PlayerEnd" the end of the stream
  // serves.
  if (ALimit < 0) {
    ALimit = SeekStreamTag(AStream, "PlayerEnd") ? AStream->Position() : AStream->Size();
    AStream->SetPosition(At);
  }
  if (SeekStreamTag(AStream, ATag) && AStream->Position() <= ALimit)
    return true;
  AStream->SetPosition(At);
  return false;
}

} // namespace

// The fault of a damaged object is noted and the reading goes on behind the next end tag; a begin
// or end tag that cannot be found ends the block early. Result.Whole counts the objects read
// without fault, so it can be lower than the count in the block. A negative object count is an
// error of the whole block and is not caught here.
TXPlayerObjectsRead XReadPlayerObjects(TStream* AStream, TXPlayer* APlayer, std::vector<String>* AFaults,
                                       std::vector<String>* ATrace)
{
  TXRecordReader R(AStream, ATrace);
  TXPlayerObjectsRead Result;
  const Integer Count = R.Int("object count");
  // Why: the block's writer never stores a negative count; read as none, a damaged block passed for an empty one.
  if (Count < 0)
    R.Fail("object count", Format("%d is negative", Count));
  // Each object takes at least its two tags, two names and a position.
  TXSpacePartition* SP = APlayer ? APlayer->GetSpacePartition() : nullptr;
  // The count is not believed beyond what the bytes left could hold: a count of 1000000 with 4000
  // bytes left asks for a capacity of 100.
  if (SP && Count > 0)
    SP->SetObjectCapacity(Integer(std::min<Int64>(Count, (AStream->Size() - AStream->Position()) / 40)));
  Int64 Limit = -1;
  const auto Stop = [&](Integer I, const char* ATag) {
    Result.Ended = true;
    if (AFaults)
      AFaults->push_back(Format("offset %d: object %d: no \"%s\"; the player's record ends here",
                                Integer(AStream->Position()), I, ATag));
    return Result;
  };
  for (Integer I = 0; I < Count; ++I) {
    if (!ObrSeekInPlayer(AStream, cGameObjectBegin, Limit))
      return Stop(I, cGameObjectBegin);
    const String Race = R.Str("race name"), Base = R.Str("base name");
    const TVector3f Pos = R.Vec("position");
    TXGameObject* G = APlayer ? APlayer->CreateGameObject(Race, Base, Pos) : nullptr;
    String Fault = G ? String() : Format("offset %d: object %d: no type %s:%s to make it from",
                                          Integer(AStream->Position()), I, Race.c_str(), Base.c_str());
    // Without an object ReadFromStream is not called, so the fault prepared for a missing type
    // stays. An object whose record failed is not deleted here and keeps what it took.
    const bool Read = G && G->ReadFromStream(AStream, &Fault, ATrace);
    if (Read && ReadStreamTag(AStream, cGameObjectEnd, true)) {
      ++Result.Whole;
      continue;
    }
    if (Read)
      Fault = Format("offset %d: object %d: the record does not end at \"%s\"", Integer(AStream->Position()), I,
                     cGameObjectEnd);
    if (AFaults)
      AFaults->push_back(Fault);
    // Children are written without tags of their own, so the end tag searched for here cannot be
    // that of a child.
    if (!ObrSeekInPlayer(AStream, cGameObjectEnd, Limit))
      return Stop(I, cGameObjectEnd);
  }
  return Result;
}

// ---- dump

namespace {

void ObrDumpLine(String& AOut, Integer AIndent, const String& AName, const String& AValue)
{
  AOut += String(size_t(AIndent), ' ') + AName + ": " + AValue + "\n";
}

String ObrVecText(const TVector4f& V)
{
  return FloatToStr(V.X) + " " + FloatToStr(V.Y) + " " + FloatToStr(V.Z);
}

// Prints one object as lines of name and value, then its children in the same way, indented two
// spaces deeper under a line with their index.
void ObrDump(TXGameObject* G, String& AOut, Integer AIndent)
{
  auto Line = [&](const char* AName, const String& AValue) { ObrDumpLine(AOut, AIndent, AName, AValue); };
  Line("names", G->GetRaceName() + ":" + G->GetBaseName() + ":" + G->GetCustomName());
  Line("player", G->GetPlayerName());
  Line("playable", G->GetPlayableObject() ? "1" : "0");
  Line("uniq id", Format("%d", G->UniqId));
  Line("position", ObrVecText(G->Position()->AsVector()));
  Line("direction", ObrVecText(G->Direction()->AsVector()));
  Line("up", ObrVecText(G->Up()->AsVector()));
  Line("scale", ObrVecText(G->Scale()->AsVector()));
  Line("visible", G->Visible() ? "1" : "0");
  Line("state", G->GetCurrentStateName());
  Line("machine", Format("%d %d", Integer(G->GetStateMachineActive()), G->GetStateMachineInterval()));
  Line("tags", Format("%d %d %d %d", G->StatesTag(), G->PrevStatesTag, Integer(G->ChangeFlags()), G->CollidedTag));
  Line("interval accumulator", FloatToStr(G->IntervalAccumulator));
  Line("delay", FloatToStr(G->DelayExecuteTime) + Format(" %d", G->DelayedStateNumber));
  Line("state target", ObrVecText({G->StateTargetPosition.X, G->StateTargetPosition.Y, G->StateTargetPosition.Z, 0}));
  if (TXLODProxyActor* P = G->LODProxyActor())
    Line("actor", Format("%s %d %s %d..%d@%d mode %d", P->GetActorName().c_str(), P->ActorIndex(),
                         P->GetAnimationName().c_str(), P->StartFrame(), P->EndFrame(), P->CurrentFrame(),
                         Integer(P->AnimationMode())));
  if (const TXTrackPoint* T = G->TrackPoint()) {
    String Points;
    for (const TXTrackPointPointInfo& I : T->Points)
      Points += ObrVecText({I.Position.X, I.Position.Y, I.Position.Z, 0}) + Format(" g%d; ", I.GreenIndex);
    Line("track points", Points);
    Line("track", Format("%d mode %d steps %d ", T->CurrentPointIndex(), Integer(T->MovementMode), T->MoveStepInterval) +
                      FloatToStr(T->MoveStep) + Format(" %d ", T->TurnStepInterval) + FloatToStr(T->TurnStep) + " " +
                      T->OnStatePointChanged + "," + T->OnStateEndPointReached + "," + T->OnStateStartPointReached);
  }
  String Rules;
  // Each rule is printed as quarter, field of view and ignore flag with slashes between them, the
  // six in the order they have in the record.
  for (const TXCollidedExecRule* R : {&G->CollidedExecFr, &G->CollidedExecEn, &G->CollidedExecNl, &G->UncollidedExecFr,
                                      &G->UncollidedExecEn, &G->UncollidedExecNl})
    Rules += Format("%d/", Integer(R->ceRQ)) + FloatToStr(R->FOV) + Format("/%d ", Integer(R->IgnoreMoveMode));
  Line("collision rules", Rules + (G->UncollidedFrAlways ? "always" : "not always"));
  TXSpacePartition* SP = G->TopLevel() ? dynamic_cast<TXSpacePartition*>(G->Parent()) : nullptr;
  if (const TXSpaceChild* C = SP ? SP->SpaceChildOf(G) : nullptr)
    Line("collision", Format("%d %d", Integer(C->CollisionDetection()), C->CollisionPriority));
  for (Integer I = 0; I < G->GetChildCount(); ++I)
    if (TXGameObject* C = G->GetChild(I)) {
      Line("child", Format("%d", I));
      ObrDump(C, AOut, AIndent + 2);
    }
}

}  // namespace

String XDumpGameObject(TXGameObject* AObject)
{
  String Out;
  if (AObject)
    ObrDump(AObject, Out, 0);
  return Out;
}
