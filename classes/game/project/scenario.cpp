// scenario.cpp - scenarios, their timed actions and the scenario list.
#include "game/project/scenario.h"

#include <cstddef>
#include <typeinfo>

#include "game/environment/date_time_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "game/players/group_grid.h"
#include "game/players/players.h"
#include "game/project/camera_track.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/scene/camera_list.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// The captured group settings in the order of both stored forms, by their file keys.
enum TScenarioFieldKind : Byte { sfkBool, sfkSingle, sfkInteger, sfkByte, sfkVector4, sfkVector3 };
// The four field helpers below walk the same rows, so a setting added here enters the binary and
// the text form together, with no change to the helpers unless it needs a new kind.
struct TScenarioField
{
  // Used by the text form alone; the binary form stores bare values with no keys.
  const char* Key;
  // Selects the cast and the stored width. It must agree with the member's real type, because the
  // helpers read and write through the cast pointer: sfkVector4 on a member of three floats would
  // touch 4 bytes past its end.
  TScenarioFieldKind Kind;
  size_t Offset;
};
// offsetof makes the compiler reject a member that does not exist, but nothing compares KIND with
// the member's type, so check that by hand when adding a row.
#define SCENARIO_FIELD(KEY, KIND, MEMBER) {KEY, KIND, offsetof(TXGroupSettings, MEMBER)}
// Row order is the binary layout. Moving, inserting or removing a row shifts the values after it,
// and streams written before would be read into the wrong members; the text form finds its values
// by key and does not depend on the order.
const TScenarioField ScenarioGroupFields[] = {
  SCENARIO_FIELD("GRStateTargetPosition", sfkVector4, StateTargetPosition),
  SCENARIO_FIELD("GRMinX", sfkSingle, MinX),
  SCENARIO_FIELD("GRMinY", sfkSingle, MinY),
  SCENARIO_FIELD("GROffsetX", sfkSingle, OffsetX),
  SCENARIO_FIELD("GROffsetY", sfkSingle, OffsetY),
  SCENARIO_FIELD("GRRandomOffset", sfkBool, RandomOffset),
  SCENARIO_FIELD("GRAngle", sfkSingle, Angle),
  SCENARIO_FIELD("GRPermitWidthReflection", sfkBool, PermitWidthReflection),
  SCENARIO_FIELD("GRPermitHeightReflection", sfkBool, PermitHeightReflection),
  SCENARIO_FIELD("GRSmoothPointsEnd", sfkBool, SmoothPointsEnd),
  SCENARIO_FIELD("GRSmoothPointsStart", sfkBool, SmoothPointsStart),
  SCENARIO_FIELD("GRUseArrowAngle", sfkBool, UseArrowAngle),
  SCENARIO_FIELD("GOGNeedDefragmentation", sfkBool, NeedDefragmentation),
  SCENARIO_FIELD("GOGGridFormat", sfkByte, GridFormat),
  SCENARIO_FIELD("GOGMinCols", sfkInteger, MinCols),
  SCENARIO_FIELD("GOGMaxCols", sfkInteger, MaxCols),
  SCENARIO_FIELD("GOGGridCols", sfkInteger, GridCols),
  SCENARIO_FIELD("GRStateTargetArrowAngle", sfkSingle, StateTargetArrowAngle),
  SCENARIO_FIELD("GRMakeCollectingPoints", sfkBool, MakeCollectingPoints),
  SCENARIO_FIELD("GRStretchFactor", sfkSingle, StretchFactor),
  SCENARIO_FIELD("GRStretchBrushCols", sfkInteger, StretchBrushCols),
  SCENARIO_FIELD("GRStretchBrushTrgPos", sfkVector3, StretchBrushTrgPos),
  SCENARIO_FIELD("GRStretchBrushTrgAngle", sfkSingle, StretchBrushTrgAngle),
  SCENARIO_FIELD("GRStretchBrushHDir", sfkVector3, StretchBrushHDir),
  SCENARIO_FIELD("GRStretchBrushTag", sfkInteger, StretchBrushTag),
};
#undef SCENARIO_FIELD

// The reference is not const because the reading helpers store through the result; the writing
// helpers pass a local copy instead.
Byte* ScenarioFieldAt(TXGroupSettings& ASettings, const TScenarioField& AField)
{
  return reinterpret_cast<Byte*>(&ASettings) + AField.Offset;
}

// Writes the values back to back in row order. ScenarioReadFields has to consume exactly the same
// widths, so change both switches together.
void ScenarioWriteFields(TStream* AStream, const TXGroupSettings& ASettings)
{
  TXGroupSettings Copy = ASettings;
  for (const TScenarioField& F : ScenarioGroupFields) {
    Byte* P = ScenarioFieldAt(Copy, F);
    switch (F.Kind) {
    case sfkBool: AStream->WriteBoolean(*reinterpret_cast<bool*>(P)); break;
    case sfkByte: AStream->WriteByte(*P); break;
    case sfkSingle: AStream->WriteSingle(*reinterpret_cast<Single*>(P)); break;
    case sfkInteger: AStream->WriteInteger(*reinterpret_cast<Integer*>(P)); break;
    // Four 4-byte floats go out as raw memory, 16 bytes; the three-float kind below takes 12.
    case sfkVector4: AStream->WriteBuffer(P, 16); break;
    case sfkVector3: AStream->WriteBuffer(P, 12); break;
    }
  }
}

// Fills ASettings in place, so a stream that ends early leaves it partly changed.
// TXScenario::ReadFromStream copes with this by reading into actions that are not yet part of the
// scenario.
void ScenarioReadFields(TStream* AStream, TXGroupSettings& ASettings)
{
  for (const TScenarioField& F : ScenarioGroupFields) {
    Byte* P = ScenarioFieldAt(ASettings, F);
    switch (F.Kind) {
    case sfkBool: *reinterpret_cast<bool*>(P) = AStream->ReadBoolean(); break;
    case sfkByte: *P = AStream->ReadByte(); break;
    case sfkSingle: *reinterpret_cast<Single*>(P) = AStream->ReadSingle(); break;
    case sfkInteger: *reinterpret_cast<Integer*>(P) = AStream->ReadInteger(); break;
    case sfkVector4: AStream->ReadBuffer(P, 16); break;
    case sfkVector3: AStream->ReadBuffer(P, 12); break;
    }
  }
}

void ScenarioSaveFields(TQVRParserStruct* AStruct, const TXGroupSettings& ASettings)
{
  TXGroupSettings Copy = ASettings;
  for (const TScenarioField& F : ScenarioGroupFields) {
    Byte* P = ScenarioFieldAt(Copy, F);
    switch (F.Kind) {
    case sfkBool: AStruct->SetBoolValue(F.Key, *reinterpret_cast<bool*>(P)); break;
    case sfkByte: AStruct->SetIntValue(F.Key, *P); break;
    case sfkSingle: AStruct->SetFloatValue(F.Key, *reinterpret_cast<Single*>(P)); break;
    case sfkInteger: AStruct->SetIntValue(F.Key, *reinterpret_cast<Integer*>(P)); break;
    case sfkVector4: AStruct->SetVectorValue(F.Key, std::span<const Single>(reinterpret_cast<Single*>(P), 4), 4); break;
    case sfkVector3: AStruct->SetVectorValue(F.Key, std::span<const Single>(reinterpret_cast<Single*>(P), 3), 3); break;
    }
  }
}

// Each row is assigned whether or not its key is there: the fallback is false or zero, so
// ASettings keeps no earlier value for a missing key.
void ScenarioLoadFields(const TQVRParserStruct* AStruct, TXGroupSettings& ASettings)
{
  static constexpr Single Zero[4] = {0, 0, 0, 0};
  for (const TScenarioField& F : ScenarioGroupFields) {
    Byte* P = ScenarioFieldAt(ASettings, F);
    switch (F.Kind) {
    case sfkBool: *reinterpret_cast<bool*>(P) = AStruct->GetBoolValue(F.Key, false); break;
    case sfkByte: *P = AStruct->GetByteValue(F.Key, 0); break;
    case sfkSingle: *reinterpret_cast<Single*>(P) = AStruct->GetFloatValue(F.Key, 0); break;
    case sfkInteger: *reinterpret_cast<Integer*>(P) = AStruct->GetIntValue(F.Key, 0); break;
    case sfkVector4:
      AStruct->GetVectorValue(F.Key, std::span<Single>(reinterpret_cast<Single*>(P), 4), Zero, 4);
      break;
    case sfkVector3:
      AStruct->GetVectorValue(F.Key, std::span<Single>(reinterpret_cast<Single*>(P), 3), std::span<const Single>(Zero, 3), 3);
      break;
    }
  }
}

// The factory behind both stored forms and AddAction. A new action class needs a branch here with
// the same name its ClassName() returns; without it the binary form refuses to load and the text
// form drops the action.
std::unique_ptr<TXAction> ScenarioMakeAction(TXScenario* AScenario, const String& AClassName)
{
  if (SameText(AClassName, "TXAction"))
    return std::make_unique<TXAction>(AScenario);
  if (SameText(AClassName, "TXActionCamera"))
    return std::make_unique<TXActionCamera>(AScenario);
  if (SameText(AClassName, "TXActionCameraTrack"))
    return std::make_unique<TXActionCameraTrack>(AScenario);
  if (SameText(AClassName, "TXActionGroup"))
    return std::make_unique<TXActionGroup>(AScenario);
  // An unknown name is left to the caller: reading a stream turns it into an exception, the other
  // callers pass nullptr on or skip the item.
  return nullptr;
}

// Measured from the current position, so call it after the count itself has been read.
Int64 ScenarioBytesLeft(TStream* AStream) { return AStream->Size() - AStream->Position(); }

// Why a count must fit the bytes left: a damaged one would ask for an unbounded allocation.
Integer ScenarioReadCount(TStream* AStream, Int64 AMinSize, const char* AWhat)
{
  // AMinSize must be a true lower bound for one item and above zero; set too high, it would reject
  // good streams. With 100 bytes left and a minimum of 17, 100 / 17 gives 5, so a count of 5
  // passes and 6 throws. Dividing the bytes left also avoids a product that could overflow.
  const Integer Count = AStream->ReadInteger();
  if (Count < 0 || Count > ScenarioBytesLeft(AStream) / AMinSize)
    throw EReadError(Format("Scenario: %d %s do not fit the stream", Count, AWhat));
  return Count;
}

// Follows action, scenario, list and project, and gives nullptr as soon as one link is absent, so
// the Execute methods need a single test.
TXProject* ScenarioProjectOf(const TXAction* AAction)
{
  return AAction->Scenario() && AAction->Scenario()->List() ? AAction->Scenario()->List()->GetProject() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// actions

void TXAction::Assign(const TXAction* ASource)
{
  if (!ASource)
    return;
  DeltaTime = ASource->DeltaTime;
  ScenarioStateName = ASource->ScenarioStateName;
}

// The base fields come first in the record of every action class, and subclasses append theirs.
// There are no tags or lengths, so the order here is the format and ReadFromStream must match it.
void TXAction::WriteToStream(TStream* AStream) const
{
  AStream->WriteDouble(DeltaTime);
  WriteStreamString(AStream, ScenarioStateName);
  AStream->WriteBoolean(CanPlayImmediately);
}

void TXAction::ReadFromStream(TStream* AStream)
{
  DeltaTime = AStream->ReadDouble();
  ScenarioStateName = ReadStreamString(AStream);
  CanPlayImmediately = AStream->ReadBoolean();
}

void TXAction::ReadFromParser(const TQVRParserStruct* AStruct)
{
  DeltaTime = AStruct->GetDoubleValue("DeltaTime", 0);
  ScenarioStateName = AStruct->GetValue("ScenarioStateName");
  // A text without this key loads as false, although a newly made action starts as true.
  CanPlayImmediately = AStruct->GetBoolValue("CanPlayImmediately", false);
}

void TXAction::WriteToParser(TQVRParserStruct* AStruct) const
{
  AStruct->SetDoubleValue("DeltaTime", DeltaTime);
  AStruct->SetValue("ScenarioStateName", ScenarioStateName);
  AStruct->SetBoolValue("CanPlayImmediately", CanPlayImmediately);
}

// Subclasses call this last, after their own effect, so the list's state runs when the camera or
// group has already been changed. An empty state name makes it a plain delay.
void TXAction::Execute()
{
  TXStateMachine* Machine = FScenario && FScenario->List() ? FScenario->List()->StateMachine() : nullptr;
  if (!Machine || ScenarioStateName.empty())
    return;
  // The owner is set before the state runs, so that the state already finds this action as its
  // machine's owner.
  Machine->SetOwner(this);
  Machine->ExecuteState(ScenarioStateName);
}

void TXNamedAction::Assign(const TXAction* ASource)
{
  TXAction::Assign(ASource);
  // The exact type is compared because the name means something else in each subclass: a camera
  // action given a camera track action as source takes its base fields but not the track name. The
  // match also makes the static_cast valid.
  if (ASource && typeid(*ASource) == typeid(*this))
    NameField() = static_cast<const TXNamedAction*>(ASource)->NameField();
}

void TXNamedAction::WriteToStream(TStream* AStream) const
{
  TXAction::WriteToStream(AStream);
  WriteStreamString(AStream, NameField());
}

void TXNamedAction::ReadFromStream(TStream* AStream)
{
  TXAction::ReadFromStream(AStream);
  NameField() = ReadStreamString(AStream);
}

void TXNamedAction::ReadFromParser(const TQVRParserStruct* AStruct)
{
  TXAction::ReadFromParser(AStruct);
  // FKey comes from the subclass constructor, "CameraName" or "CameraTrackName", which lets one
  // method serve both classes.
  NameField() = AStruct->GetValue(FKey);
}

void TXNamedAction::WriteToParser(TQVRParserStruct* AStruct) const
{
  TXAction::WriteToParser(AStruct);
  AStruct->SetValue(FKey, NameField());
}

// A missing project or camera list skips the view change, yet the base action still runs.
void TXActionCamera::Execute()
{
  if (TXProject* Project = ScenarioProjectOf(this))
    if (TXCameraList* List = Project->CameraList())
      List->ApplyInfoByName(CameraName);
  TXAction::Execute();
}

void TXActionCameraTrack::Execute()
{
  TXProject* Project = ScenarioProjectOf(this);
  // Camera tracks belong to the map, unlike the camera views, which hang on the project itself; a
  // project without a map therefore has no track to start.
  TXCameraTrackList* List = Project && Project->Map() ? Project->Map()->CameraTrackList() : nullptr;
  if (TXCameraTrack* Track = List ? List->FindByName(CameraTrackName) : nullptr) {
    // Rewinds first, so a track left part way by an earlier run starts again from index 0.
    Track->SetCurrentIndex(0);
    // An idle track would not move, so it is given the play-once mode; a track that already has
    // another mode keeps it.
    if (Track->MovementMode() == mmNone)
      Track->SetMovementMode(mmDoTrackOnce);
    List->SetCurrentTrackName(CameraTrackName);
    List->SetEnable(true);
  }
  TXAction::Execute();
}

void TXActionGroup::Assign(const TXAction* ASource)
{
  TXAction::Assign(ASource);
  // The cast yields nullptr for a null source and for other action classes, in which case just the
  // base fields have been taken over.
  const auto* S = dynamic_cast<const TXActionGroup*>(ASource);
  if (!S)
    return;
  GroupName = S->GroupName;
  PlayerName = S->PlayerName;
  SMStateName = S->SMStateName;
  SMVariables = S->SMVariables;
  GREnabled = S->GREnabled;
  GRStateTargetObjectPlayerName = S->GRStateTargetObjectPlayerName;
  GRStateTargetObjectGroupName = S->GRStateTargetObjectGroupName;
  GRStateTargetObjectCustomName = S->GRStateTargetObjectCustomName;
  Settings = S->Settings;
}

void TXActionGroup::WriteToStream(TStream* AStream) const
{
  TXAction::WriteToStream(AStream);
  WriteStreamString(AStream, GroupName);
  WriteStreamString(AStream, PlayerName);
  WriteStreamString(AStream, SMStateName);
  // The line count precedes the lines because the record has no end mark; ReadFromStream depends
  // on it to find GREnabled.
  AStream->WriteInteger(Integer(SMVariables.size()));
  for (const String& Line : SMVariables)
    WriteStreamString(AStream, Line);
  AStream->WriteBoolean(GREnabled);
  WriteStreamString(AStream, GRStateTargetObjectPlayerName);
  WriteStreamString(AStream, GRStateTargetObjectGroupName);
  WriteStreamString(AStream, GRStateTargetObjectCustomName);
  ScenarioWriteFields(AStream, Settings);
}

void TXActionGroup::ReadFromStream(TStream* AStream)
{
  TXAction::ReadFromStream(AStream);
  GroupName = ReadStreamString(AStream);
  PlayerName = ReadStreamString(AStream);
  SMStateName = ReadStreamString(AStream);
  // Four bytes is the least a stored string takes, so the count is limited to a quarter of the
  // bytes left before any line is read.
  const Integer Lines = ScenarioReadCount(AStream, 4, "variable lines");
  SMVariables.clear();
  for (Integer I = 0; I < Lines; ++I)
    SMVariables.push_back(ReadStreamString(AStream));
  GREnabled = AStream->ReadBoolean();
  GRStateTargetObjectPlayerName = ReadStreamString(AStream);
  GRStateTargetObjectGroupName = ReadStreamString(AStream);
  GRStateTargetObjectCustomName = ReadStreamString(AStream);
  ScenarioReadFields(AStream, Settings);
}

void TXActionGroup::ReadFromParser(const TQVRParserStruct* AStruct)
{
  TXAction::ReadFromParser(AStruct);
  GroupName = AStruct->GetValue("GroupName");
  PlayerName = AStruct->GetValue("PlayerName");
  SMStateName = AStruct->GetValue("SMStateName");
  // The last argument must stay the same as in the SetStrings call of WriteToParser, so that both
  // sides treat the lines alike.
  SMVariables = AStruct->GetStrings("SMVariables", false);
  GREnabled = AStruct->GetBoolValue("GREnabled", false);
  GRStateTargetObjectPlayerName = AStruct->GetValue("GRStateTargetObjectPlayerName");
  GRStateTargetObjectGroupName = AStruct->GetValue("GRStateTargetObjectGroupName");
  GRStateTargetObjectCustomName = AStruct->GetValue("GRStateTargetObjectCustomName");
  ScenarioLoadFields(AStruct, Settings);
}

void TXActionGroup::WriteToParser(TQVRParserStruct* AStruct) const
{
  TXAction::WriteToParser(AStruct);
  AStruct->SetValue("GroupName", GroupName);
  AStruct->SetValue("PlayerName", PlayerName);
  AStruct->SetValue("SMStateName", SMStateName);
  AStruct->SetStrings("SMVariables", SMVariables, false);
  AStruct->SetBoolValue("GREnabled", GREnabled);
  AStruct->SetValue("GRStateTargetObjectPlayerName", GRStateTargetObjectPlayerName);
  AStruct->SetValue("GRStateTargetObjectGroupName", GRStateTargetObjectGroupName);
  AStruct->SetValue("GRStateTargetObjectCustomName", GRStateTargetObjectCustomName);
  ScenarioSaveFields(AStruct, Settings);
}

// Takes a snapshot of the group as names and values, never pointers, so the action can be stored
// and later played on whichever group bears those names. DeltaTime is left to the caller,
// RecordGroupAction.
void TXActionGroup::RecordFromGroup(const TXGroup* AGroup)
{
  if (!AGroup)
    return;
  const TXStateMachine* M = AGroup->StateMachine();
  GroupName = AGroup->Name;
  PlayerName = AGroup->GetPlayerName();
  SMStateName = M ? M->GetCurrentStateName() : String();
  SMVariables.clear();
  // The test of M inside the loop condition covers a group without a state machine, which gives no
  // lines. A key "Speed" with value "3" becomes "Speed=3".
  for (Integer I = 0; M && I < M->GetValueCount(); ++I)
    SMVariables.push_back(M->GetKeyNameInd(I) + "=" + M->GetValueInd(I));
  GREnabled = AGroup->Enabled;
  // Cleared first so that an action recorded a second time does not keep the target of the first.
  GRStateTargetObjectPlayerName.clear();
  GRStateTargetObjectGroupName.clear();
  GRStateTargetObjectCustomName.clear();
  // A target group goes before a target object, and at most one of the group name and the custom
  // name is filled. Execute tests them in the same order.
  if (const TXGroup* G = AGroup->StateTargetGroup()) {
    GRStateTargetObjectPlayerName = G->GetPlayerName();
    GRStateTargetObjectGroupName = G->Name;
  } else if (const TXGameObject* O = AGroup->StateTargetGameObject()) {
    GRStateTargetObjectPlayerName = O->GetPlayerName();
    GRStateTargetObjectCustomName = O->GetCustomName();
  }
  Settings = AGroup->GetSettings();
}

// Resolves the recorded names anew on each run. A player or group that no longer exists skips the
// group part without an error, and the base action still runs.
void TXActionGroup::Execute()
{
  const TXScenarioList* List = Scenario() ? Scenario()->List() : nullptr;
  TXPlayer* Player = List ? List->FindPlayer(PlayerName) : nullptr;
  if (TXGroup* Group = Player ? Player->FindGroupByName(GroupName) : nullptr) {
    TXGroup* TargetGroup = nullptr;
    TXGameObject* TargetObject = nullptr;
    // With no target player name there is no lookup at all, so both targets stay null and the
    // group's earlier target is replaced by none.
    if (TXPlayer* TargetPlayer = GRStateTargetObjectPlayerName.empty() ? nullptr : List->FindPlayer(GRStateTargetObjectPlayerName)) {
      if (!GRStateTargetObjectGroupName.empty())
        TargetGroup = TargetPlayer->FindGroupByName(GRStateTargetObjectGroupName);
      else if (!GRStateTargetObjectCustomName.empty())
        TargetObject = TargetPlayer->FindGameObjectByCustomName(GRStateTargetObjectCustomName);
    }
    // Two branches are needed because groups and objects are passed as different pointer types.
    // The second also handles the case without a target, by passing a null object.
    if (TargetGroup)
      Group->SetStateTargetObject(TargetGroup);
    else
      Group->SetStateTargetObject(TargetObject);
    Group->SetStateTargetPosition(TVector3f{Settings.StateTargetPosition.X, Settings.StateTargetPosition.Y,
                                            Settings.StateTargetPosition.Z});
    // The target object and position are set before the state, so that entering the state already
    // sees them.
    Group->SetCurrentState(SMStateName);
    Group->Enabled = GREnabled;
    // The settings are applied from a copy whose target position is read back from the group.
    // Applying the recorded one would undo a change made to the position while the state was being
    // entered, and Settings itself has to stay as recorded for the next run.
    TXGroupSettings Applied = Settings;
    Applied.StateTargetPosition = Group->StateTargetPosition()->AsVector();
    Group->ApplySettings(Applied);
    // The grid is rebuilt after the settings, since they hold its format and column limits, and
    // before the state machine runs on the group.
    Group->GameObjectsGrid()->Rebuild();
    Group->RunStateMachine();
  }
  TXAction::Execute();
}

// ---------------------------------------------------------------------------------------------
// TXScenario

TXScenario::~TXScenario() = default;

// The scenario owns the new action. The returned pointer survives later additions, because the
// vector moves the owning pointers and not the actions, but it dies with DeleteAction or Clear.
TXAction* TXScenario::AddAction(const String& AClassName)
{
  std::unique_ptr<TXAction> A = ScenarioMakeAction(this, AClassName);
  if (!A)
    return nullptr;
  FActions.push_back(std::move(A));
  return FActions.back().get();
}

TXAction* TXScenario::InsertAction(Integer AIndex, const String& AClassName)
{
  std::unique_ptr<TXAction> A = ScenarioMakeAction(this, AClassName);
  // An index equal to ActionCount() is accepted and appends: with 3 actions, 0 to 3 are valid. On
  // refusal the action just made is freed by its unique_ptr.
  if (!A || AIndex < 0 || AIndex > ActionCount())
    return nullptr;
  return FActions.insert(FActions.begin() + AIndex, std::move(A))->get();
}

void TXScenario::DeleteAction(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < ActionCount())
    FActions.erase(FActions.begin() + AIndex);
}

void TXScenario::Clear() { FActions.clear(); }

// CurrentAction relies on the nullptr for an index past the end, which is how playback notices
// that it has finished.
TXAction* TXScenario::GetAction(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < ActionCount() ? FActions[size_t(AIndex)].get() : nullptr;
}

// Compares addresses, not contents, so an equal action of another scenario gives -1.
Integer TXScenario::IndexOfAction(const TXAction* AAction) const
{
  for (Integer I = 0; I < ActionCount(); ++I)
    if (FActions[size_t(I)].get() == AAction)
      return I;
  return -1;
}

void TXScenario::SetCurrentActionIndex(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < ActionCount())
    FCurrentActionIndex = AIndex;
}

// Both ends are included, and a range that is not wholly inside the list changes nothing. As the
// times are relative, adding 0.5 to actions 1 to 3 delays action 3 by 1.5 seconds in total and
// later ones by the same 1.5.
void TXScenario::ShiftDeltaTimes(Integer AFirst, Integer ALast, Double ADelta)
{
  if (AFirst < 0 || AFirst > ALast || ALast >= ActionCount())
    return;
  for (Integer I = AFirst; I <= ALast; ++I)
    FActions[size_t(I)]->DeltaTime += ADelta;
}

Integer TXScenario::ProgressPercent() const
{
  // The empty case is split off to avoid dividing by zero. With 8 actions and index 3 it is 12.5 *
  // 3 = 37.5, which lround takes to 38; after the last action, index 8 gives 100.
  return ActionCount() == 0 ? 0 : Integer(std::lround(100.0 / ActionCount() * FCurrentActionIndex));
}

// Besides the mode this reopens recording by dropping the guard, which the methods that assign
// FMode directly do not do.
void TXScenario::SetMode(TXScenarioProgressMode AValue)
{
  FMode = AValue;
  FRecordingGuard = false;
}

// Discards the recorded actions and counts time from zero, so the first action is stamped with the
// delay since this call.
void TXScenario::StartRecording()
{
  Clear();
  SetMode(TXScenarioProgressMode::spmRecording);
  FTime = 0;
}

// Keeps the actions and FTime, so the next recorded action continues the interval that was under
// way when recording stopped.
void TXScenario::ResumeRecording() { SetMode(TXScenarioProgressMode::spmRecording); }
void TXScenario::Stop() { SetMode(TXScenarioProgressMode::spmNone); }

void TXScenario::BeginPlaying()
{
  FMode = TXScenarioProgressMode::spmPlaying;
  FTime = 0;
  FCurrentActionIndex = 0;
}

// Keeps FTime and the action index, so the current action waits just for the rest of its delay.
void TXScenario::ResumePlaying() { FMode = TXScenarioProgressMode::spmPlaying; }

// Does not look at the mode, so the caller has to make sure the scenario is recording. A group
// without a current state, or whose state lacks the srfScenarioRecord flag, is ignored.
void TXScenario::RecordGroupAction(const TXGroup* AGroup)
{
  const TXBaseState* State = AGroup && AGroup->StateMachine() ? AGroup->StateMachine()->CurrentState() : nullptr;
  if (FRecordingGuard || !State || !State->HasRecordFlag(srfScenarioRecord))
    return;
  // Stays set after the call. Until ClearRecordingGuard or SetMode drops it, further state entries
  // are ignored, so a state that sets off other groups is recorded once and not along with its
  // consequences.
  FRecordingGuard = true;
  // The cast is valid and the result not null, because this literal is one of the names the
  // factory knows.
  auto* Action = static_cast<TXActionGroup*>(AddAction("TXActionGroup"));
  Action->RecordFromGroup(AGroup);
  // The time collected by Advance becomes the action's delay and the count restarts: entries 2 and
  // 5 seconds after the start are stored as 2 and 3.
  Action->DeltaTime = FTime;
  FTime = 0;
  if (FList && FList->OnActionRecorded)
    FList->OnActionRecorded(this);
}

// The index moves before the callback, so a listener that asks for the progress already sees this
// action counted.
void TXScenario::Played()
{
  ++FCurrentActionIndex;
  if (FList && FList->OnActionPlayed)
    FList->OnActionPlayed(this);
}

// One step of the scenario clock, for recording and playback alike. At most one action is played
// per call, so several overdue actions are spread over successive calls.
void TXScenario::Advance(const TQVRProgressTimes& ATimes)
{
  const TXDateTimeManager* Clock = FList ? FList->GetDateTimeManager() : nullptr;
  // Scales real time by the game clock's factor, so delays follow game speed; with no clock the
  // factor is 1.
  const Double F = Clock ? Clock->GetCurrentIntervalFactor() : 1;
  if (FMode == TXScenarioProgressMode::spmRecording)
    FTime += F * ATimes.DeltaTime;
  else if (FMode == TXScenarioProgressMode::spmPlaying) {
    TXAction* Action = CurrentAction();
    // The index has passed the last action. Playback therefore ends on the call after the last
    // action was played, not on the same one.
    if (!Action) {
      FMode = TXScenarioProgressMode::spmNone;
      return;
    }
    FTime += F * ATimes.DeltaTime;
    // An action is due once the time reaches its delay, equality included.
    if (Action->DeltaTime > FTime)
      return;
    Action->Execute();
    // Keeps the overshoot for the next action, so that errors do not add up. With a delay of 1.5,
    // a time of 1.4 and a step of 0.2, the action plays at 1.6 and 0.1 is carried over. The action
    // is read again here, so it must outlive its own Execute.
    FTime -= Action->DeltaTime;
    Played();
  }
}

// Plays from the current action on without waiting for the delays. It stops before the first
// action not marked CanPlayImmediately and leaves the scenario playing, so Advance carries on from
// there; reaching the end makes it idle.
void TXScenario::PlayImmediately()
{
  if (FMode != TXScenarioProgressMode::spmPlaying)
    return;
  while (TXAction* Action = CurrentAction()) {
    if (!Action->CanPlayImmediately)
      return;
    FTime = 0;
    Action->Execute();
    Played();
  }
  FMode = TXScenarioProgressMode::spmNone;
}

void TXScenario::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  WriteStreamString(AStream, ScenarioName);
  AStream->WriteInteger(ActionCount());
  for (const auto& A : FActions) {
    // The class name goes before the fields because the reader must create the right object before
    // it can read them.
    WriteStreamString(AStream, A->ClassName());
    A->WriteToStream(AStream);
  }
  // The running state is stored too, so a scenario saved in the middle of playback or recording
  // resumes where it was. The text form leaves this state out.
  AStream->WriteBoolean(FRecordingGuard);
  AStream->WriteDouble(FTime);
  AStream->WriteByte(Byte(FMode));
  AStream->WriteInteger(FCurrentActionIndex);
}

void TXScenario::ReadFromStream(TStream* AStream, bool AAppend)
{
  if (!AStream)
    return;
  const String Name = ReadStreamString(AStream);
  // An action's class name and base fields take at least 4 + 8 + 4 + 1 bytes.
  const Integer Count = ScenarioReadCount(AStream, 17, "actions");
  // The actions are collected apart from FActions so that an exception part way leaves the
  // scenario untouched.
  std::vector<std::unique_ptr<TXAction>> Actions;
  for (Integer I = 0; I < Count; ++I) {
    const String ClassName = ReadStreamString(AStream);
    std::unique_ptr<TXAction> A = ScenarioMakeAction(this, ClassName);
    // Why a failure: actions carry no length, so the rest of the scenario cannot be found.
    if (!A)
      throw EReadError(Format("Scenario \"%s\": action %d is of the unknown class \"%s\"", Name, I, ClassName));
    A->ReadFromStream(AStream);
    Actions.push_back(std::move(A));
  }
  const bool Guard = AStream->ReadBoolean();
  const Double Time = AStream->ReadDouble();
  // A mode byte outside the three modes is kept as stored; it leaves the scenario idle.
  const Byte Mode = AStream->ReadByte();
  const Integer Current = AStream->ReadInteger();
  // From here on nothing more is read, so the members can be replaced. The name and the running
  // state are taken over when appending as well.
  ScenarioName = Name;
  if (!AAppend)
    FActions.clear();
  for (auto& A : Actions)
    FActions.push_back(std::move(A));
  FRecordingGuard = Guard;
  FTime = Time;
  FMode = TXScenarioProgressMode(Mode);
  FCurrentActionIndex = Current;
}

void TXScenario::SaveToParser(TQVRParserStruct* AStruct) const
{
  if (!AStruct)
    return;
  AStruct->SetValue("ScenarioName", ScenarioName);
  TQVRParserStruct* Actions = AStruct->ForceKey("Actions");
  for (const auto& A : FActions) {
    // Each action gets an item of its own under the "*" key, and LoadFromParser goes through these
    // items by position.
    TQVRParserStruct* Item = Actions->ForceKey("*");
    Item->SetValue("ClassName", A->ClassName());
    A->WriteToParser(Item);
  }
}

void TXScenario::LoadFromParser(const TQVRParserStruct* AStruct, bool AAppend)
{
  if (!AStruct)
    return;
  if (!AAppend)
    FActions.clear();
  ScenarioName = AStruct->GetValue("ScenarioName");
  const TQVRParserStruct* Actions = AStruct->FindKey("Actions");
  if (!Actions)
    return;
  // An item of an unknown class is skipped and the rest still load. This works here because each
  // action is a separate struct, whereas the binary form cannot find the next one.
  for (int I = 0; I < Actions->Count(); ++I)
    if (TXAction* A = AddAction(Actions->Items(I)->GetValue("ClassName")))
      A->ReadFromParser(Actions->Items(I));
}

bool TXScenario::SaveToFile(const String& AFileName) const
{
  if (AFileName.empty())
    return false;
  TQVRParserEx Document;
  SaveToParser(Document.AddSection());
  return Document.SaveToFile(AFileName);
}

// A missing, unreadable or empty file leaves the scenario as it was, and the caller gets no sign
// of it.
void TXScenario::LoadFromFile(const String& AFileName, bool AAppend)
{
  if (!FileStreamExists(AFileName))
    return;
  TQVRParserEx Document;
  if (Document.LoadFromFile(AFileName) && Document.Section(0))
    LoadFromParser(Document.Section(0), AAppend);
}

// ---------------------------------------------------------------------------------------------
// TXScenarioList

TXScenarioList::TXScenarioList(TXPlayers* APlayers)
  : FPlayers(APlayers), FStateMachine(std::make_unique<TXStateMachine>())
{
}

// Clearing first destroys the scenarios while the state machine still exists; members go in
// reverse order of declaration, which would otherwise take the machine first. The destructor is
// defined here because deleting the machine needs its complete type.
TXScenarioList::~TXScenarioList() { Clear(); }

TXPlayer* TXScenarioList::FindPlayer(const String& AName) const
{
  // A player list set from outside replaces the players object entirely: a name not found in it
  // gives nullptr and is not looked up elsewhere.
  if (FPlayerList) {
    for (TXPlayer* P : *FPlayerList)
      if (P && SameText(P->Name, AName))
        return P;
    return nullptr;
  }
  return FPlayers ? FPlayers->FindPlayerByName(AName) : nullptr;
}

// Gives nullptr when the owner of the players is not a TXProject, so callers must test the result.
TXProject* TXScenarioList::GetProject() const { return FPlayers ? dynamic_cast<TXProject*>(FPlayers->Project()) : nullptr; }

TXDateTimeManager* TXScenarioList::GetDateTimeManager() const
{
  if (FDateTimeManager)
    return FDateTimeManager;
  const TXProject* Project = GetProject();
  return Project ? Project->DateTimeManager() : nullptr;
}

// The list keeps its own machine object and calls Assign on it, so pointers obtained from
// StateMachine() stay valid.
void TXScenarioList::SetStateMachine(const TXStateMachine* AMachine)
{
  if (AMachine)
    FStateMachine->Assign(AMachine);
}

TXScenario* TXScenarioList::AddScenario()
{
  FScenarios.push_back(std::make_unique<TXScenario>(this));
  return FScenarios.back().get();
}

void TXScenarioList::DeleteScenario(TXScenario* AScenario)
{
  // Also filters out nullptr and scenarios of another list, which give -1.
  const Integer I = IndexOf(AScenario);
  if (I < 0)
    return;
  // Why the index moves down: after an earlier scenario goes it would name the next one.
  if (I == FCurrentIndex)
    FCurrentIndex = -1;
  else if (I < FCurrentIndex)
    --FCurrentIndex;
  // Frees the scenario and its actions, so the caller's pointer is dead afterwards. With scenario
  // 3 current, deleting 1 leaves the index at 2, the same scenario as before.
  FScenarios.erase(FScenarios.begin() + I);
}

void TXScenarioList::Clear()
{
  FCurrentIndex = -1;
  FScenarios.clear();
}

TXScenario* TXScenarioList::GetScenario(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FScenarios[size_t(AIndex)].get() : nullptr;
}

Integer TXScenarioList::IndexOf(const TXScenario* AScenario) const
{
  for (Integer I = 0; I < GetCount(); ++I)
    if (FScenarios[size_t(I)].get() == AScenario)
      return I;
  return -1;
}

// The first match wins when several scenarios share a name, which also decides the current
// scenario after loading.
Integer TXScenarioList::IndexOfName(const String& AName) const
{
  for (Integer I = 0; I < GetCount(); ++I)
    if (SameText(FScenarios[size_t(I)]->ScenarioName, AName))
      return I;
  return -1;
}

String TXScenarioList::GetCurrentScenarioName() const
{
  const TXScenario* S = GetCurrentScenario();
  return S ? S->ScenarioName : String();
}

TXScenarioProgressMode TXScenarioList::GetCurrentMode() const
{
  const TXScenario* S = GetCurrentScenario();
  return S ? S->Mode() : TXScenarioProgressMode::spmNone;
}

void TXScenarioList::SetCurrentMode(TXScenarioProgressMode AValue)
{
  if (TXScenario* S = GetCurrentScenario())
    S->SetMode(AValue);
}

// Called before the current index changes. A playing scenario becomes idle; a recording one keeps
// its mode and loses just its guard.
void TXScenarioList::StopCurrent()
{
  TXScenario* S = GetCurrentScenario();
  if (!S)
    return;
  if (S->Mode() == TXScenarioProgressMode::spmPlaying)
    S->SetMode(TXScenarioProgressMode::spmNone);
  else if (S->Mode() == TXScenarioProgressMode::spmRecording)
    S->ClearRecordingGuard();
}

void TXScenarioList::SetCurrentScenario(TXScenario* AScenario)
{
  // Has to come first, because it acts on the scenario the old index still names. Selecting the
  // same scenario again therefore stops its playback.
  StopCurrent();
  FCurrentIndex = IndexOf(AScenario);
}

void TXScenarioList::SetCurrentIndex(Integer AIndex)
{
  StopCurrent();
  // Stored unchecked: GetScenario treats an index outside the list as no current scenario, so -1
  // serves to deselect.
  FCurrentIndex = AIndex;
}

void TXScenarioList::SetCurrentScenarioName(const String& AName)
{
  StopCurrent();
  FCurrentIndex = IndexOfName(AName);
}

void TXScenarioList::Advance(const TQVRProgressTimes& ATimes)
{
  if (TXScenario* S = GetCurrentScenario())
    S->Advance(ATimes);
}

// The order is scenarios, state machine, current name, and ReadFromStream depends on it. The
// current scenario is stored by name, so it can be found again when the list is appended to
// another and positions differ.
void TXScenarioList::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteInteger(GetCount());
  for (const auto& S : FScenarios)
    S->WriteToStream(AStream);
  FStateMachine->WriteToStream(AStream);
  WriteStreamString(AStream, GetCurrentScenarioName());
}

void TXScenarioList::ReadFromStream(TStream* AStream, bool AAppend)
{
  if (!AStream)
    return;
  // A scenario takes at least its name, its count and its 14 bytes of state.
  const Integer Count = ScenarioReadCount(AStream, 22, "scenarios");
  // The new scenarios are held apart until the whole stream has been read, so an exception does
  // not cost the list its present scenarios.
  std::vector<std::unique_ptr<TXScenario>> Read;
  for (Integer I = 0; I < Count; ++I) {
    Read.push_back(std::make_unique<TXScenario>(this));
    Read.back()->ReadFromStream(AStream, false);
  }
  FStateMachine->ReadFromStream(AStream);
  const String Current = ReadStreamString(AStream);
  if (!AAppend)
    Clear();
  for (auto& S : Read)
    FScenarios.push_back(std::move(S));
  // Done last, once the scenarios it searches are in place. When appending, it also stops the
  // scenario that was current until now; a name not found leaves none current.
  SetCurrentScenarioName(Current);
}

void TXScenarioList::SaveToParser(TQVRParserStruct* AStruct) const
{
  if (!AStruct)
    return;
  TQVRParserStruct* List = AStruct->ForceKey("Scenarios");
  for (const auto& S : FScenarios)
    S->SaveToParser(List->ForceKey("*"));
  // The machine is saved beside the "Scenarios" key in the same struct, not below a key of this
  // list's choosing, so LoadFromParser hands it the same struct.
  FStateMachine->SaveToParserStruct(AStruct);
  AStruct->SetValue("CurrentScenarioName", GetCurrentScenarioName());
}

void TXScenarioList::LoadFromParser(const TQVRParserStruct* AStruct, bool AAppend)
{
  if (!AStruct)
    return;
  // Unlike the binary form, this clears before reading: a struct without "Scenarios" leaves the
  // list empty unless appending.
  if (!AAppend)
    Clear();
  if (const TQVRParserStruct* List = AStruct->FindKey("Scenarios"))
    for (int I = 0; I < List->Count(); ++I)
      AddScenario()->LoadFromParser(List->Items(I), false);
  FStateMachine->LoadFromParserStruct(AStruct, AAppend);
  SetCurrentScenarioName(AStruct->GetValue("CurrentScenarioName"));
}

bool TXScenarioList::SaveToFile(const String& AFileName) const
{
  if (AFileName.empty())
    return false;
  TQVRParserEx Document;
  // The list is written to the document's first section, the one LoadFromFile asks for.
  SaveToParser(Document.AddSection());
  return Document.SaveToFile(AFileName);
}

void TXScenarioList::LoadFromFile(const String& AFileName, bool AAppend)
{
  if (!FileStreamExists(AFileName))
    return;
  TQVRParserEx Document;
  if (Document.LoadFromFile(AFileName) && Document.Section(0))
    LoadFromParser(Document.Section(0), AAppend);
}
