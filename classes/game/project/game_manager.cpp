// game_manager.cpp - the run-mode interaction manager.
#include "game/project/game_manager.h"

#include <cmath>

#include "game/objects/cmds.h"
#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "game/players/formations.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/players/selection_centroid.h"
#include "game/players/stretch_brush.h"
#include "game/players/stretch_rows.h"
#include "game/project/scene/brushes.h"
#include "game/project/scene/camera_list.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/gui/buttons.h"
#include "game/gui/cursors.h"
#include "game/gui/gui_layer.h"
#include "game/gui/gui_root.h"
#include "game/gui/keyboard.h"
#include "game/script_host/handles.h"
#include "game/objects/space_partition.h"
#include "qvrbase/core/vector_ops.h"
#include "game/render/render.h"
#include "game/terrain/terrain.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"

using namespace XVecOps;

// The three owned helpers must exist before ResetInput runs, since it clears the picked list and
// the commands and, through SetCommand, the target unit. No player is set yet, so the row
// collection starts without one and is replaced once a player comes.
TXGameManager::TXGameManager(TXProject* AProject)
  : FProject(AProject), FPickedObjects(std::make_unique<TXPickedGameObjects>(this, nullptr)),
    FCmds(std::make_unique<TXCmds>()), FTargetUnit(std::make_unique<TXPickedEntry>()),
    FUserStretchGroups(std::make_unique<TXStretchGroupCollection>())
{
  FUserStretchGroups->UserRows = true;
  ResetInput();
}

TXGameManager::~TXGameManager() = default;

TXSelectionBrush* TXGameManager::SelectionBrush() const
{
  return FProject && FProject->RenderTree() ? FProject->RenderTree()->SelectionBrush() : nullptr;
}

TXArrowBrush* TXGameManager::ArrowBrush() const
{
  return FProject && FProject->RenderTree() ? FProject->RenderTree()->ArrowBrush() : nullptr;
}

const TXPickedEntry& TXGameManager::TargetUnit() const { return *FTargetUnit; }

void TXGameManager::SetPickSource(TXPickSource* ASource) { FPickedObjects->SetSource(ASource); }

TVector3f TXGameManager::GroundPoint() const
{
  // Z changes sign between the mouse ray and the manager's points, and the height is dropped: a
  // ray point (12, 3, -40) becomes (12, 0, 40).
  return FProject ? TVector3f{FProject->MouseRayX(), 0, -FProject->MouseRayZ()} : TVector3f{};
}

// Drops every pending request and drag, hides the brushes and empties the selection. The arrow
// points are zeroed before UpdateArrowBrush so that the brush takes the cleared ends. The row
// collection is rebuilt only when it belongs to another player, so the current player's rows keep
// their settings.
void TXGameManager::ResetInput()
{
  InputState.Clear();
  FSelectionState = FArrowState = FStretchState = bstNone;
  FSelecting = false;
  FSelectionNesting = 0;
  FSelectionChanged = false;
  FSelectStartX = FSelectStartY = FSelectEndX = FSelectEndY = 0;
  if (TXSelectionBrush* B = SelectionBrush())
    B->Reset();
  FArrowStart = FArrowEnd = {};
  UpdateArrowBrush();
  FCameraDistanceRequest = FCameraRotateX = FCameraRotateY = 0;
  if (TXStretchBrush* S = StretchBrush())
    S->HideBrush(true);
  FPickedObjects->Clear();
  FCmds->Clear();
  SetCommand(nullptr);
  FGameCursor = mgcNone;
  FCameraControlMode = ccmRTS;
  MouseWheelRotate = MouseWheelDistance = true;
  FPressTarget = 0;
  FKeysHeld.clear();
  if (TXBaseControl* Gui = FProject ? FProject->GuiBaseControl() : nullptr)
    Gui->ClearElements();
  if (!FUserStretchGroups || FUserStretchGroups->Player() != FPlayer)
    MakeUserStretchGroups();
  StretchBrushLocked = false;
  FStretchObject = 0;
}

void TXGameManager::LoadSettingsDefaults(const TQVRParserStruct* AStruct)
{
  (void)AStruct;
  // WheelStep is the camera distance one wheel event adds or takes; RotateSpeed scales the
  // horizontal navigation delta, so a delta of 10 turns the camera by 5.
  WheelStep = 1;
  RotateSpeed = 0.5f;
}

void TXGameManager::SetPlayer(TXPlayer* AValue)
{
  // The reset comes first, while FPlayer is still the old player; SetPlayerQuiet then builds the
  // rows for the new one. A null player is accepted and only skips the control mode.
  ResetInput();
  SetPlayerQuiet(AValue);
  if (AValue)
    AValue->SetControlMode(cmPlayer);
}

void TXGameManager::MakeUserStretchGroups()
{
  // The user's rows belong to the controlled player.
  FUserStretchGroups = std::make_unique<TXStretchGroupCollection>(FPlayer);
  // UserRows has to be set again on each new collection, as the constructor does for the first.
  FUserStretchGroups->UserRows = true;
}

void TXGameManager::SetPlayerQuiet(TXPlayer* AValue)
{
  FPlayer = AValue;
  MakeUserStretchGroups();
  if (TXCamera* Camera = FProject ? FProject->Camera() : nullptr)
    Camera->SetPlayer(AValue);
}

void TXGameManager::SetClickStretchLogic(TXFormationLogicBase* AValue)
{
  // Passing null asks for the point formation of the project's players. Without a project or
  // players the logic stays null, and UpdateStretch then arranges nothing for a click that is not
  // a drag.
  FClickStretchLogic = AValue;
  if (!FClickStretchLogic && FProject && FProject->Players())
    FClickStretchLogic = FProject->Players()->Logics()->Get(fkPoint);
}

TXGameObject* TXGameManager::StretchObject() const
{
  // The object is kept as a handle and resolved at each use, with 0 meaning none, so no pointer to
  // it is held from one frame to the next.
  return FStretchObject ? static_cast<TXGameObject*>(XHandles().Resolve(FStretchObject, &XHandleClassGameObject)) : nullptr;
}

void TXGameManager::DirectPlayer(TXPlayer* AValue)
{
  // When the rows already belong to this player they are kept, with whatever they hold.
  // SetPlayerQuiet would replace them with a new, empty collection.
  if (FUserStretchGroups && FUserStretchGroups->Player() == AValue) {
    FPlayer = AValue;
    if (TXCamera* Camera = FProject ? FProject->Camera() : nullptr)
      Camera->SetPlayer(AValue);
  } else
    SetPlayerQuiet(AValue);
}

TXStretchBrush* TXGameManager::StretchBrush() const
{
  return FProject && FProject->RenderTree() ? FProject->RenderTree()->StretchBrush() : nullptr;
}

void TXGameManager::EnterRunMode()
{
  StretchBrushRender = true;
  // The keys held before the game count no more; the GUI's creation registers its shortcuts anew.
  FKeysHeld.clear();
  TQVRKeyboard::ResetState();
  if (TXBaseControl* Gui = FProject ? FProject->GuiBaseControl() : nullptr)
    Gui->ClearShortcuts();
  SetClickStretchLogic(nullptr);
  FSelectionMode = spmNone;
  if (TXCamera* Camera = FProject ? FProject->Camera() : nullptr) {
    Camera->SetElasticTargetObject(nullptr);
    Camera->RestrictToMap(FProject->MapWidth(), FProject->MapHeight());
    Camera->SetAllowElasticMode(true);
  }
  if (!FUserStretchGroups || FUserStretchGroups->Player() != FPlayer)
    MakeUserStretchGroups();
  // A selection still marked as being in progress is completed here: the player's groups that
  // count as picked are put into the picked list.
  if (FSelecting && FPlayer)
    for (Integer I = 0; I < FPlayer->GroupCount(); ++I)
      if (TXGroup* G = FPlayer->GetGroup(I); G->Picked())
        FPickedObjects->Pick(G);
  // Must be cleared before the next call, because UpdateCommandButtons returns early while
  // FSelecting is set.
  FSelecting = false;
  UpdateCommandButtons();
  if (TXCamera* Camera = FProject ? FProject->Camera() : nullptr) {
    Camera->SetPlayer(FPlayer);
    Camera->DynamicFocalLength = true;
    Camera->DynamicDOF = true;
    if (Camera->Bounded)
      Camera->RebuildGroupsHull();
  }
}

void TXGameManager::SetCameraControlMode(TXCameraControlMode AValue)
{
  FCameraControlMode = AValue;
  if (TXCamera* Camera = FProject ? FProject->Camera() : nullptr) {
    // Elastic movement belongs to the RTS mode only. ScenarioMode is the opposite of what the
    // camera reports after the setter, so the two never agree.
    Camera->SetAllowElasticMode(AValue == ccmRTS);
    Camera->ScenarioMode = !Camera->AllowElasticMode();
  }
}

// ---- commands ----

void TXGameManager::SetCommand(TXCmd* ACmd)
{
  FCurrentCmd = ACmd;
  FGameCursor = mgcNone;
  // Clears all requests, not just the command's own, so a caller that wants a request to survive
  // has to include it after SetCommand.
  InputState.Clear();
  FSelectionState = FArrowState = FStretchState = bstNone;
  FSelecting = false;
  *FTargetUnit = {};
  FCmdTarget = {};
  if (!ACmd)
    return;
  // The cursor the command's target needs, first match.
  struct TCursorRow { int Unit, Stretch, Arrow, Terrain; TXGameCursor Cursor; };   // -1: any
  // The seven rows cover each combination of needs except "none at all", and no two overlap. A
  // command that needs a unit and terrain, but no stretch or arrow, fails the first three rows and
  // matches {1, 0, 0, 1}, giving mgcTargetPointOrObject.
  static constexpr TCursorRow Rows[] = {
    {1, 1, -1, -1, mgcStretchPointOrObject}, {0, 1, -1, -1, mgcStretch},
    {1, 0, 1, -1, mgcArrowPointOrObject},    {1, 0, 0, 1, mgcTargetPointOrObject},
    {0, 0, 1, -1, mgcArrowPoint},            {1, 0, 0, 0, mgcTargetObject},
    {0, 0, 0, 1, mgcTargetPoint},
  };
  const auto Matches = [](int AWant, bool AHas) { return AWant < 0 || AWant == int(AHas); };
  for (const TCursorRow& R : Rows)
    if (Matches(R.Unit, ACmd->NeedTargetUnit) && Matches(R.Stretch, ACmd->NeedTargetStretchLine) &&
        Matches(R.Arrow, ACmd->NeedTargetArrowLine) && Matches(R.Terrain, ACmd->NeedTargetTerrain)) {
      FGameCursor = R.Cursor;
      return;
    }
  InputState.Include(9);                       // no target needed: it runs in this frame's step
}

void TXGameManager::UpdateCommandButtons()
{
  // Set before the early return on purpose: a change made inside an open selection is remembered,
  // and the outermost EndSelection calls this method again.
  FSelectionChanged = true;
  // In spmRunTime the buttons follow the selection while the rectangle is still being dragged; in
  // the other modes they wait until the nesting is closed.
  if (!FProject || FSelecting || (FSelectionNesting >= 1 && FSelectionMode != spmRunTime))
    return;
  TXBaseControl* Gui = FProject->GuiBaseControl();
  if (!FProject->Scene() || !Gui)
    return;
  // From here to EndUpdate there must be no early return, or the scene's update bracket would stay
  // open.
  FProject->Scene()->BeginUpdate();
  if (FPickedObjects->GetCount() == 0) {
    FCmds->Clear();
    ClearCommandButtons();
  } else {
    TXCmds Merged;
    const auto MergeObject = [&](const TXGameObject* O) {
      if (const TXCmds* C = O ? O->GetCmds() : nullptr)
        Merged.MergeFrom(C);
    };
    // A group offers its own commands: the union of its members' (TXGroup::RebuildCmds).
    for (const TXPickedEntry& E : FPickedObjects->Items())
      if (E.Group)
        Merged.MergeFrom(E.Group->Cmds());
      else
        MergeObject(E.Object);
    // Same count and each old name found in the new list means the same commands. {Move, Stop}
    // against {Move, Attack} has equal counts, but Stop is not found, so the buttons are rebuilt.
    // When nothing differs, the buttons and the chosen command stay untouched.
    bool Differs = Merged.Count() != FCmds->Count();
    for (Integer I = 0; !Differs && I < FCmds->Count(); ++I)
      Differs = !Merged.FindCmd(FCmds->GetCmd(I)->Name);
    if (Differs) {
      // Why the chosen command is found again by name: it points into the list that Assign replaces.
      if (FCurrentCmd && !Merged.FindCmd(FCurrentCmd->Name))
        FCurrentCmd = nullptr;
      const String Current = FCurrentCmd ? FCurrentCmd->Name : String();
      FCmds->Assign(&Merged);
      if (!Current.empty())
        FCurrentCmd = FCmds->FindCmd(Current);
      RebuildCommandButtons();
    }
  }
  FProject->Scene()->EndUpdate();
  // Inside a nested selection the changed flag stays set, so a run-time update of the buttons does
  // not use up the end event; that comes once, at nesting 0.
  if (FSelectionNesting == 0) {
    if (FSelectionChanged && Events.OnEndSelection)
      Events.OnEndSelection();
    FSelectionChanged = false;
  }
}

namespace {

// Why the marker: layer 3 is the command panel, but scripts may put elements of their own there.
const char* const GameManagerCommandButtonMark = "CommandButton";

} // namespace

// Why the pool is gathered afresh: the panel's children may be freed by others (the GUI's own
// clearing, scripts) between two rebuilds.
std::vector<TXButton*> TXGameManager::ClearCommandButtons()
{
  std::vector<TXButton*> Pool;
  for (TQVRBaseSceneObject* Child : FProject->GuiBaseControl()->Layer3()->Children())
    if (auto* B = dynamic_cast<TXButton*>(Child); B && B->StringTag() == GameManagerCommandButtonMark) {
      B->SetVisible(false);
      // A tag of 0 means "no command", so CommandButtonClick ignores a button that waits in the
      // pool.
      B->SetTag(0);
      B->SetCaption(String());
      B->SetName(String());
      B->OnClick = nullptr;
      Pool.push_back(B);
    }
  return Pool;
}

// Each button takes its place and looks from its command's template.
void TXGameManager::RebuildCommandButtons()
{
  TXBaseControl* Gui = FProject->GuiBaseControl();
  TXGuiLayer* Panel = Gui->Layer3();
  const std::vector<TXButton*> Pool = ClearCommandButtons();
  size_t Next = 0;
  for (Integer I = 0; I < FCmds->Count(); ++I) {
    TXCmd* Cmd = FCmds->GetCmd(I);
    if (!Cmd->Visible)
      continue;
    // Pooled buttons are used up before new ones are added. With 3 in the pool and 5 visible
    // commands, 2 are created; with 2 visible commands the third button stays hidden, as
    // ClearCommandButtons left it.
    TXButton* B = Next < Pool.size() ? Pool[Next++] : Gui->AddButton(Cmd->ButtonName, Cmd->ButtonName, Panel, 0);
    if (!B)
      continue;
    Gui->ApplyButtonTemplate(B, Cmd->ButtonName);
    // The mark is what lets the next ClearCommandButtons find this button again; without it each
    // rebuild would add new buttons beside the old ones.
    B->SetStringTag(GameManagerCommandButtonMark);
    B->OnClick = [this](TXButton* AButton) { CommandButtonClick(AButton); };
    // Shifted by one so that command 0 does not look like an empty tag; CommandButtonClick takes
    // the one off again.
    B->SetTag(Cmd->Index() + 1);
    B->SetVisible(true);
  }
}

// Why the Tag holds an index, not the command: a Tag is an Integer, and the merged list is rebuilt.
void TXGameManager::CommandButtonClick(TPersistent* AButton)
{
  TQVRScene* Scene = FProject ? FProject->Scene() : nullptr;
  if (!Scene)
    return;
  Scene->BeginUpdate();
  // Tag 3 chooses the command at index 2. SetCommand only records the choice: a command without a
  // target runs in the next frame step, any other waits for a press in the view.
  if (const auto* B = dynamic_cast<const TXButton*>(AButton))
    if (TXCmd* Cmd = B->Tag() > 0 ? FCmds->GetCmd(B->Tag() - 1) : nullptr)
      SetCommand(Cmd);
  Scene->EndUpdate();
}

// ---- selection ----

void TXGameManager::StartSelection(TXSelectionPickingMode AMode)
{
  // A rectangle already being dragged is left as it is, so BeginSelection is called once for each
  // time flag 3 is set here.
  if (InputState.Has(3))
    return;
  // Runs even for spmNone, so a start with that mode just cancels a running stretch or arrow
  // together with its command.
  CancelBrushes(true);
  if (AMode == spmNone)
    return;
  // Has to come before flag 3 and FSelectionState are set, since SetCommand clears both.
  SetCommand(nullptr);
  BeginSelection();
  FSelectionMode = AMode;
  FSelectionState = bstStart;
  InputState.Include(3);
  FSelectStartX = FSelectEndX = FProject->MouseDownX();
  FSelectStartY = FSelectEndY = FProject->MouseDownY();
}

void TXGameManager::BeginSelection()
{
  // Selections nest; only the outermost begin raises the event.
  if (++FSelectionNesting == 1 && Events.OnBeginSelection)
    Events.OnBeginSelection();
}

void TXGameManager::EndSelection()
{
  if (FSelectionNesting <= 0)
    return;
  // UpdateCommandButtons raises OnEndSelection itself, so a selection that changed nothing ends
  // without that event. A surplus call is stopped by the check above and cannot take the count
  // below zero.
  if (--FSelectionNesting == 0 && FSelectionChanged)
    UpdateCommandButtons();
}

void TXGameManager::CancelSelection(bool AClearCommand)
{
  if (!InputState.Has(3))
    return;
  FSelectionState = bstNone;
  if (TXSelectionBrush* B = SelectionBrush())
    B->SetVisible(false);
  InputState.Exclude(3);
  FSelectionMode = spmNone;
  // Closes the BeginSelection made by StartSelection. Flag 3, tested on entry and cleared just
  // before, keeps a second cancel from closing it twice.
  EndSelection();
  if (AClearCommand)
    FCurrentCmd = nullptr;
}

void TXGameManager::UpdateSelectionRect()
{
  if (TXSelectionBrush* B = SelectionBrush())
    B->SetScreenRect(Single(FSelectStartX), Single(FSelectStartY), Single(FSelectEndX), Single(FSelectEndY));
}

void TXGameManager::SelectInRectangle()
{
  if (!SelectionBrush())
    return;
  // Holds back UpdateCommandButtons while the picked list changes, so the buttons are rebuilt
  // once, by the call at the end.
  FSelecting = true;
  Integer X1 = FSelectStartX, Y1 = FSelectStartY;
  const Integer X2 = FSelectEndX, Y2 = FSelectEndY;
  // A rectangle without width or height is widened by one pixel so that it keeps an area.
  if (X1 == X2)
    --X1;
  if (Y1 == Y2)
    --Y1;
  // One side longer than 10 pixels makes it a rectangle, otherwise it is a click. From (100, 100)
  // to (105, 108) the sides are 5 and 8, so the ray goes through the middle pixel (102, 104); from
  // (100, 100) to (115, 100) the width of 15 selects by area.
  if (std::abs(X1 - X2) > 10 || std::abs(Y1 - Y2) > 10) {
    FWasClick = false;
    const Integer Xs[4] = {X1, X2, X2, X1}, Ys[4] = {Y1, Y1, Y2, Y2};
    TQuadXZ Corners;
    for (int I = 0; I < 4; ++I) {
      const TVector3f P = FProject->ScreenToTerrainPoint(Xs[I], Ys[I]);
      // The four pixels go round the rectangle in order, so the ground points form a proper
      // outline, which perspective may make a general quadrilateral. Z changes sign here as in
      // GroundPoint.
      Corners[I] = {P.X, P.Y, -P.Z};
    }
    FPickedObjects->SelectInArea(Corners, FSelectionMode, FPlayer);
  } else {
    FWasClick = true;
    const TVector3f P = FProject->ScreenToTerrainPoint((X1 + X2) / 2, (Y1 + Y2) / 2);
    TVector3f From{};
    if (TXCamera* Camera = FProject->Camera())
      From = Affine(Camera->GetWorldPosition());
    FPickedObjects->SelectOnRay(From, {P.X, P.Y, -P.Z}, FPlayer, FSelectionMode);
  }
  FSelecting = false;
  UpdateCommandButtons();
}

// ---- brushes ----

void TXGameManager::StartBrush()
{
  // Cancelling a running rectangle also drops the chosen command, in which case the default
  // command below takes its place.
  CancelSelection(true);
  // With nothing chosen, a press in the view uses the default of the merged commands. If that one
  // needs no target, SetCommand has already requested it and the switch below has nothing to do.
  if (!FCurrentCmd)
    SetCommand(FCmds->DefaultCmd());
  if (!FCurrentCmd)
    return;
  const TVector3f Ground = GroundPoint();
  switch (FGameCursor) {
  case mgcStretchPointOrObject:
    FCmdTarget = Ground;
    // The "Click" cursors record that the press has happened; MouseUp reads them to decide what to
    // finish and which target requests to file.
    FGameCursor = mgcStretchPointOrObjectClick;
    [[fallthrough]];
  case mgcStretch:
  case mgcStretchPointOrObjectClick:
    FStretchState = bstStart;
    InputState.Include(2);
    // StretchPress stores the press pixel and StretchDrag the current one. Taken together they
    // start out equal, so IsStretchDragged is false until the mouse really moves.
    StretchPress();
    StretchDrag();
    break;
  case mgcTargetPoint:
  case mgcTargetObject:
  case mgcTargetPointOrObject:
    FCmdTarget = Ground;
    // No brush is drawn for a plain target, so the cursor alone carries the press over to MouseUp,
    // which turns it into request 7, 8 or both.
    FGameCursor = FGameCursor == mgcTargetPoint    ? mgcTargetPointClick
                  : FGameCursor == mgcTargetObject ? mgcTargetObjectClick
                                                   : mgcTargetPointOrObjectClick;
    break;
  case mgcArrowPointOrObject:
    FCmdTarget = Ground;
    FGameCursor = mgcArrowPointOrObjectClick;
    [[fallthrough]];
  case mgcArrowPoint:
  case mgcArrowPointOrObjectClick:
    FArrowState = bstStart;
    InputState.Include(1);
    FArrowStart = FArrowEnd = Ground;
    FCmdTarget = Ground;
    break;
  default:
    break;
  }
}

void TXGameManager::CancelBrushes(bool AClearCommand)
{
  // Each brush is handled only while its flag is set, so calling this with no drag running changes
  // nothing. Advance passes false, because a finished drag may have requested the command for the
  // same frame.
  if (InputState.Has(2)) {
    FStretchState = bstNone;
    if (TXStretchBrush* B = StretchBrush())
      B->HideBrush(false);
    InputState.Exclude(2);
    FGameCursor = mgcNone;
    if (AClearCommand)
      FCurrentCmd = nullptr;
  }
  if (InputState.Has(1)) {
    FArrowState = bstNone;
    if (TXArrowBrush* B = ArrowBrush())
      B->SetVisible(false);
    InputState.Exclude(1);
    FGameCursor = mgcNone;
    if (AClearCommand)
      FCurrentCmd = nullptr;
  }
}

bool TXGameManager::IsStretchDragged() const
{
  const Integer DX = FStretchPressX - FStretchMouseX, DY = FStretchPressY - FStretchMouseY;
  // Compares squares to avoid the root: the threshold is 5 pixels. A move of (3, 4) gives 25 and
  // is a drag, (4, 2) gives 20 and is still a click.
  return DX * DX + DY * DY >= 25;
}

std::vector<TPersistent*> TXGameManager::PickedEntries() const
{
  std::vector<TPersistent*> Entries;
  Entries.reserve(FPickedObjects->Items().size());
  for (const TXPickedEntry& E : FPickedObjects->Items())
    Entries.push_back(E.Group ? static_cast<TPersistent*>(E.Group) : static_cast<TPersistent*>(E.Object));
  return Entries;
}

void TXGameManager::UpdateArrowBrush()
{
  TXArrowBrush* B = ArrowBrush();
  if (!B)
    return;
  B->StartPosition()->SetPoint(FArrowStart.X, FArrowStart.Y, FArrowStart.Z);
  B->EndPosition()->SetPoint(FArrowEnd.X, FArrowEnd.Y, FArrowEnd.Z);
  const std::vector<TPersistent*> Entries = PickedEntries();
  // The direction part of the brush runs from the centre of the selection to the start of the
  // arrow, so it shows the way the units will go before they face along the arrow.
  TVector3f C;
  MoveSelectionCentroid(&Entries, C);
  B->DirectionStart()->SetPoint(C.X, C.Y, C.Z);
  B->DirectionEnd()->SetPoint(FArrowStart.X, FArrowStart.Y, FArrowStart.Z);
  B->UpdateEndPoints();
}

void TXGameManager::MoveSelectionCentroidTo(const TVector3f& APoint)
{
  const std::vector<TPersistent*> Entries = PickedEntries();
  ::MoveSelectionCentroidTo(&Entries, APoint);
}

void TXGameManager::SetArrowTargets(const TVector3f& APoint)
{
  MoveSelectionCentroidTo(APoint);
  // The angle is read from the brush, so UpdateArrowBrush must have run with the final end point
  // first, as Advance does. Without a brush the angle is 0.
  const Single Angle = ArrowBrush() ? ArrowBrush()->Angle() : 0;
  for (const TXPickedEntry& E : FPickedObjects->Items())
    if (E.Group)
      E.Group->SetStateTargetArrowAngle(Angle);
    else if (E.Object)
      E.Object->StateTargetArrowAngle = Angle;
}

// ---- the formation line ----

void TXGameManager::AdvanceStretch()
{
  TXStretchGroupCollection* Rows = FUserStretchGroups.get();
  TXStretchBrush* Brush = StretchBrush();
  switch (FStretchState) {
  case bstStart:
    // The rows: the picked groups that have members, with the player's own settings.
    Rows->Assign(FPlayer ? FPlayer->StretchGroups() : nullptr);
    // Assign is wanted only for the player's settings; the groups are then filled from the
    // selection, leaving out empty groups and ones already listed.
    Rows->ClearGroups();
    for (const TXPickedEntry& E : FPickedObjects->Items())
      if (E.Group && E.Group->GetCountGameObjects() > 0 && Rows->IndexOfGroup(E.Group) < 0)
        Rows->AppendGroup(E.Group);
    if (Events.OnBeforeSWallProcess)
      Events.OnBeforeSWallProcess();
    if (Rows->GetCount() == 0) {
      FStretchState = bstNone;
      InputState.Exclude(2);
      break;
    }
    if (Brush) {
      // The brush's second axis is the negated map Z, hence -AY for the terrain height.
      Brush->HeightFunction = [this](Single AX, Single AY, Single& AZ) { AZ = FProject->TerrainHeightAt(AX, -AY); };
      if (StretchBrushRender)
        Brush->ShowBrush();
      else
        Brush->HideBrush(true);
    }
    // Set before UpdateStretch, which may move the state on to bstEnd when no row is left; the
    // other order would overwrite that.
    FStretchState = bstProcess;
    UpdateStretch();
    break;
  case bstProcess:
    Rows->WriteAll();
    if (Brush)
      Brush->SetStretchGroups(Rows);
    // The formation is arranged again only when the mouse has moved, while the rows are written
    // and handed to the brush in each step.
    if (FProject->MouseMoved())
      UpdateStretch();
    break;
  case bstEnd:
    UpdateStretch();
    // Comes after UpdateStretch for the same reason: that call may set bstEnd, and the stretch
    // would then not finish.
    FStretchState = bstNone;
    Rows->WriteAll();
    if (FCurrentCmd && FCurrentCmd->NeedTargetStretchLine) {
      if (Rows->Completed) {
        // The rows are applied from the last to the first. Flag 9 then runs the command in this
        // same frame, as Advance tests it after the stretch. An incomplete line drops the command
        // instead.
        for (auto It = Rows->Rows.rbegin(); It != Rows->Rows.rend(); ++It)
          It->Group->ApplyStretchBrush();
        InputState.Include(9);
      } else
        FCurrentCmd = nullptr;
    }
    StretchBrushLocked = false;
    break;
  default:
    break;
  }
  // Takes down the brush, its flag and the cursor for a finished stretch, but keeps the command,
  // which may still be waiting to run.
  if (FStretchState == bstNone)
    CancelBrushes(false);
}

TVector3f TXGameManager::MouseRayPoint() const
{
  return FProject ? TVector3f{FProject->MouseRayX(), FProject->MouseRayY(), -FProject->MouseRayZ()} : TVector3f{};
}

bool TXGameManager::PickGameObject(std::vector<TQVRBaseSceneObject*>* AList, const TVector3f& AStart,
                                   const TVector3f& AEnd, TXGameObject*& AObject, TVector3f& APoint)
{
  // Nulled first so that a caller never sees an old object after a miss. With no list given, the
  // shared FPickList is used and its previous content must no longer be needed.
  AObject = nullptr;
  return FProject && FProject->PickGameObject(AList ? AList : &FPickList, AStart, AEnd, AObject, APoint);
}

void TXGameManager::RayTraceStretchGroups(TXStretchGroupCollection* ARows)
{
  if (!ARows)
    return;
  for (TXStretchGroupInfo& Row : ARows->Rows) {
    // The ray falls straight down onto the row's target from 100 above: for a target height of 20
    // it runs from 120 to 20.
    const TVector3f Start{Row.TrgPos.X, Row.TrgPos.Y + 100, Row.TrgPos.Z};
    TXGameObject* Hit = nullptr;
    TVector3f Point{0, 0, 0};
    Row.Hit = PickGameObject(nullptr, Start, Row.TrgPos, Hit, Point) && Hit;
    Row.HitObject = Row.Hit ? Hit : nullptr;
    Row.HitPoint = Row.Hit ? Point : TVector3f{0, 0, 0};
  }
}

bool TXGameManager::PickStretchObject(const TVector3f& ATarget)
{
  TXCamera* Camera = FProject ? FProject->Camera() : nullptr;
  TXGameObject* Object = nullptr;
  TVector3f Point;
  // A miss leaves FStretchObject and its point as they were, so callers set the handle to 0
  // beforehand if an old object must not remain.
  if (!Camera || !PickGameObject(nullptr, Affine(Camera->GetWorldPosition()), ATarget, Object, Point) || !Object)
    return false;
  FStretchObject = Object->Handle();
  FStretchObjectPoint = Point;
  return true;
}

void TXGameManager::StretchPress()
{
  const TVector4f W = FProject->GetMouseWorldPoint();
  FStretchStart = {W.X, 0, W.Z};
  TXCamera* Camera = FProject->Camera();
  TXSpacePartition* Partition = FProject->RenderTree() ? FProject->RenderTree()->SpacePartition() : nullptr;
  if (Camera && Partition) {
    const TVector3f Eye = Affine(Camera->GetWorldPosition());
    // If the nearest thing on the ray from the eye is a game object, the line starts at that
    // object's own position rather than at the ground behind it. FPickList is finished with here
    // before PickStretchObject uses it again.
    Partition->CollectObjectsOnRay(&FPickList, Eye, {W.X, W.Y, W.Z});
    Partition->SortByDistance(&FPickList, Eye);
    if (!FPickList.empty())
      if (auto* G = dynamic_cast<TXGameObject*>(FPickList.front())) {
        const TVector4f P = G->GetWorldPosition();
        FStretchStart = {P.X, 0, P.Z};
      }
  }
  FStretchObject = 0;
  // Why the ray point is taken here too: a drag may pass five pixels before the first frame step.
  FStretchStartRayPoint = MouseRayPoint();
  PickStretchObject(FStretchStartRayPoint);
  FCmdTarget = FStretchStart;
  FStretchPressX = FProject->MouseX();
  FStretchPressY = FProject->MouseY();
}

void TXGameManager::StretchDrag()
{
  FStretchEnd = GroundPoint();
  FStretchMouseX = FProject->MouseX();
  FStretchMouseY = FProject->MouseY();
}

TVector3f TXGameManager::OnLockedLine(const TVector3f& APoint) const
{
  // The locked line is moved sideways by LockedOffset along LockedOffsetDir, then the point is
  // projected onto it. For a line from (0, 0, 0) to (10, 0, 0) the point (4, 0, 3) gives 40 / 100
  // and lands on (4, 0, 0). The result is not held between the ends: x = 15 stays 15.
  const TVector3f A = LockedStart + LockedOffsetDir * LockedOffset, B = LockedEnd + LockedOffsetDir * LockedOffset;
  const TVector3f D = B - A;
  const Single L = Dot(D, D);
  // A line without length has no direction to project on and would divide by zero, so its start is
  // returned.
  if (!(L > 0))
    return A;
  return A + D * (Dot(APoint - A, D) / L);
}

void TXGameManager::UpdateStretch()
{
  TXStretchGroupCollection* Rows = FUserStretchGroups.get();
  TXPlayers* Players = FPlayer ? FPlayer->Players() : nullptr;
  if (!InputState.Has(2) || !Players)
    return;
  TXFormationLogics* Logics = Players->Logics();
  TXStretchLogicLinesCollection* Lines = Logics->Lines();
  TXStretchBrush* Brush = StretchBrush();
  // Used for a drag and for a click on a locked line; the wall object is the one StretchObject
  // resolves at that moment, so it must be picked before.
  const auto Arrange = [&](const TVector3f& AFrom, const TVector3f& ATo) {
    Lines->SetFormation(FClickStretchLogic);
    Lines->WallMode = StretchBrushLocked;
    Lines->WallObject = StretchObject();
    ProcessStretchLogicLines(Lines, Rows, AFrom.X, AFrom.Z, ATo.X, ATo.Z);
  };
  if (IsStretchDragged()) {
    // The rows limit both ends; their second axis, ClampY, is the world's Z.
    FStretchStart = {Rows->ClampX(FStretchStart.X), FStretchStart.Y, Rows->ClampY(FStretchStart.Z)};
    FStretchEnd = {Rows->ClampX(FStretchEnd.X), FStretchEnd.Y, Rows->ClampY(FStretchEnd.Z)};
    FStretchEndRayPoint = MouseRayPoint();
    FStretchObject = 0;
    TVector3f From = PickStretchObject(FStretchStartRayPoint) ? FStretchObjectPoint : FStretchStart;
    TXGameObject* EndObject = nullptr;
    TVector3f EndPoint;
    TXCamera* Camera = FProject->Camera();
    // The end pick uses its own variables and leaves FStretchObject alone, so the wall object
    // remains the one under the start of the line.
    TVector3f To = Camera && PickGameObject(nullptr, Affine(Camera->GetWorldPosition()), FStretchEndRayPoint, EndObject,
                                            EndPoint) && EndObject
                     ? EndPoint
                     : FStretchEnd;
    if (StretchBrushLocked) {
      From = OnLockedLine(From);
      To = OnLockedLine(To);
    }
    Arrange(From, To);
    if (Brush)
      Brush->TargetMode = false;
  } else if (FClickStretchLogic) {
    FStretchStart = {Rows->ClampX(FStretchStart.X), FStretchStart.Y, Rows->ClampY(FStretchStart.Z)};
    // Until the mouse has gone 5 pixels the start ray follows it, so the target is what is under
    // the mouse now and not what was there at the press.
    FStretchStartRayPoint = MouseRayPoint();
    FStretchObject = 0;
    TVector3f Point = PickStretchObject(FStretchStartRayPoint) ? FStretchObjectPoint : FStretchStart;
    if (StretchBrushLocked)
      Point = OnLockedLine(Point);
    FClickStretchLogic->TargetPoint = {Point.X, 0, Point.Z};
    // On a locked line a click still fills the whole line from LockedStart to LockedEnd, with the
    // clicked point passed to the logic as its target.
    if (StretchBrushLocked)
      Arrange(LockedStart, LockedEnd);
    else
      FClickStretchLogic->Process(Rows);
    if (Brush)
      Brush->TargetMode = StretchTargetMode;
  }
  Rows->ReadAll();
  // Each row's target: the game object a ray from 100 above meets on the way down.
  for (TXStretchGroupInfo& Row : Rows->Rows) {
    TXGameObject* Object = nullptr;
    TVector3f Hit;
    const TVector3f Top{Row.TrgPos.X, Row.TrgPos.Y + 100, Row.TrgPos.Z};
    Row.Hit = PickGameObject(nullptr, Top, Row.TrgPos, Object, Hit) && Object;
    Row.HitObject = Row.Hit ? Object : nullptr;
    Row.HitPoint = Row.Hit ? Hit : TVector3f{0, 0, 0};
    Row.HitHeight = Row.Hit ? Hit.Y : 0;
  }
  if (Brush)
    Brush->SetStretchGroups(Rows);
  // With no rows and nothing completed the stretch is ended; the next frame step goes through
  // bstEnd.
  if (Rows->GetCount() == 0 && !Rows->Completed)
    FStretchState = bstEnd;
}

void TXGameManager::UpdateCursor()
{
  TXBaseControl* Gui = FProject->GuiBaseControl();
  TXCursorLayer* Layer = FProject->RenderTree() ? FProject->RenderTree()->CursorLayer() : nullptr;
  if (!Gui || !Layer)
    return;
  Integer Index = -1;
  if (const TQVRBaseGuiControl* Hovered = Gui->GetHoveredControl())
    Index = Hovered->Cursor();
  // A negative index means the hovered control has no choice of its own, so the GUI's cursor
  // counts, and its 0 stands for the default. A hovered control's 0 is used as it is.
  if (Index < 0) {
    Index = Gui->Cursor();
    if (Index == 0)
      Index = Gui->DefaultCursorIndex();
  }
  Layer->SetCursorIndex(Index);
}

// ---- input ----

void TXGameManager::MouseMove(TPersistent* ASender, TShiftState AShift, Integer AX, Integer AY)
{
  (void)ASender, (void)AX, (void)AY;
  FShiftState = AShift;
  if (AShift.Contains(ssMiddle) && FCameraControlMode == ccmRTS && MouseWheelRotate) {
    InputState.Include(6);
    // The deltas replace those of an earlier move in the same frame; Advance uses them once and
    // clears flag 6.
    FCameraRotateX = Single(FProject->NavigationDeltaX());
    FCameraRotateY = Single(FProject->NavigationDeltaY());
  }
  if (FStretchState != bstNone)
    StretchDrag();
  if (FArrowState != bstNone)
    FArrowEnd = GroundPoint();
  if (FSelectionState != bstNone) {
    FSelectEndX = FProject->MouseX();
    FSelectEndY = FProject->MouseY();
  }
}

void TXGameManager::MouseDown(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY)
{
  FShiftState = AShift;
  // Notes that the press began in the view. MouseUp forgets the held button only in that case.
  FPressTarget = 1;
  FKeysHeld.insert(AButton == mbLeft ? VK_LBUTTON : AButton == mbRight ? VK_RBUTTON : VK_MBUTTON);
  MouseMove(ASender, AShift, AX, AY);
}

void TXGameManager::MouseUp(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY)
{
  FShiftState = AShift;
  if (AButton == mbRight)
    switch (FGameCursor) {
    case mgcStretch:
    case mgcStretchPointOrObjectClick:
      StretchDrag();
      FStretchState = bstEnd;
      if (FGameCursor == mgcStretchPointOrObjectClick)
        FGameCursor = mgcNone;
      break;
    case mgcArrowPoint:
    case mgcArrowPointOrObjectClick:
      FArrowEnd = GroundPoint();
      FArrowState = bstEnd;
      // An arrow that may also aim at an object asks for the object search too. Advance handles
      // the arrow first and the search after it, and runs the command only after both.
      if (FGameCursor == mgcArrowPointOrObjectClick) {
        InputState.Include(7);
        FGameCursor = mgcNone;
      }
      break;
    case mgcTargetObjectClick:
      InputState.Include(7);
      FGameCursor = mgcNone;
      break;
    case mgcTargetPointClick:
      InputState.Include(8);
      FGameCursor = mgcNone;
      break;
    case mgcTargetPointOrObjectClick:
      // Both requests are filed: 7 looks for an object that the command accepts, and 8 runs the
      // command on the ground point even if there is none.
      InputState.Include(8);
      InputState.Include(7);
      FGameCursor = mgcNone;
      break;
    default:
      break;
    }
  else if (AButton == mbLeft && InputState.Has(3))
    FSelectionState = bstEnd;
  // Runs after the states are set to bstEnd, which still count as active, so the release position
  // becomes the final end of the drag or rectangle.
  MouseMove(ASender, AShift, AX, AY);
  if (FPressTarget == 1)
    FKeysHeld.erase(AButton == mbLeft ? VK_LBUTTON : AButton == mbRight ? VK_RBUTTON : VK_MBUTTON);
  FPressTarget = 0;
}

void TXGameManager::MouseWheel(TPersistent* ASender, TShiftState AShift, Integer AWheelDelta, TPoint AMousePos,
                               bool& AHandled)
{
  (void)ASender, (void)AShift, (void)AMousePos, (void)AHandled;
  if (FCameraControlMode != ccmRTS || !MouseWheelDistance)
    return;
  TXCamera* Camera = FProject->Camera();
  if (!Camera)
    return;
  // Why from a pending request: several notches may arrive between two frame steps, and each counts.
  const Single From = InputState.Has(5) ? FCameraDistanceRequest : Camera->ElasticCameraDist();
  // Turning the wheel up brings the camera closer: from a distance of 20 with a step of 1, two
  // notches before the next frame step request 18.
  FCameraDistanceRequest = AWheelDelta <= 0 ? From + WheelStep : From - WheelStep;
  InputState.Include(5);
}

void TXGameManager::KeyDown(TPersistent* ASender, Word& AKey, TShiftState AShift)
{
  (void)ASender, (void)AShift;
  FKeysHeld.insert(AKey);
}

void TXGameManager::KeyUp(TPersistent* ASender, Word& AKey, TShiftState AShift)
{
  (void)ASender, (void)AShift;
  FKeysHeld.erase(AKey);
}

void TXGameManager::ApplyCameraRequests()
{
  if (!InputState.Has(5))
    return;
  InputState.Exclude(5);
  if (TXCamera* Camera = FProject->Camera())
    Camera->SetElasticCameraDist(FCameraDistanceRequest);
  if (Events.OnCameraDistance)
    Events.OnCameraDistance();
}

// ---- the frame step ----

void TXGameManager::ExecuteOn(const TXPickedEntry& AEntry, TXCmd* ACmd)
{
  const auto Run = [&](TXGameObject* O) {
    if (ACmd->StateRun)
      O->ExecuteState(ACmd->StateName);
    else
      O->SwitchToState(ACmd->StateName);
  };
  // An entry is taken to hold an object or a group; without an object the group is used unchecked.
  if (AEntry.Object)
    Run(AEntry.Object);
  else if (ACmd->StateRun)
    AEntry.Group->ExecuteState(ACmd->StateName);
  else
    AEntry.Group->SetCurrentState(ACmd->StateName);
}

void TXGameManager::ExecuteCommand()
{
  TXCmd* Cmd = FCurrentCmd;
  // The command and its flag are cleared before any handler runs, so a command chosen by a handler
  // is not wiped afterwards. A refusal by OnBeforeCmdExecute therefore also uses up the command.
  FCurrentCmd = nullptr;
  InputState.Exclude(9);
  if (!Cmd || (Events.OnBeforeCmdExecute && !Events.OnBeforeCmdExecute(Cmd)))
    return;
  // A copy, because switching states may change the selection while the loop runs.
  const std::vector<TXPickedEntry> Entries = FPickedObjects->Items();
  for (const TXPickedEntry& E : Entries)
    ExecuteOn(E, Cmd);
  if (Events.OnCmdExecute)
    Events.OnCmdExecute(Cmd);
}

// The order matters: drags and the rectangle come first, then the target searches 7 and 8, then
// the command through flag 9, and the camera last. Each earlier step can set flag 9, so a command
// runs in the frame in which its target is complete.
void TXGameManager::Advance(Double ADeltaTime, Double ANewTime)
{
  (void)ADeltaTime, (void)ANewTime;
  // Keys released while the window did not hear it (focus lost) end their shortcuts.
  if (TQVRKeyboard::ReleaseStaleKeys())
    if (TXBaseControl* Gui = FProject->GuiBaseControl())
      Gui->ProcessShortcuts();
  // A press and release within one frame ends the arrow or stretch at once instead of leaving it
  // in progress.
  if (FProject->WasMouseDown() && FProject->WasMouseUp()) {
    if (InputState.Has(1))
      FArrowState = bstEnd;
    if (InputState.Has(2))
      FStretchState = bstEnd;
  }
  FProject->SetWasMouseDown(false);
  FProject->SetWasMouseUp(false);

  if (InputState.Has(3)) {
    if (FSelectionMode == spmNone)
      FSelectionState = bstEnd;
    switch (FSelectionState) {
    case bstStart:
      if (TXSelectionBrush* B = SelectionBrush()) {
        B->SetVisible(true);
        B->OnGetHeight = [this](Single AX, Single AZ) { return FProject->TerrainHeightAt(AX, AZ); };
      }
      UpdateSelectionRect();
      FSelectionState = bstProcess;
      UpdateSelectionRect();
      break;
    case bstProcess:
      UpdateSelectionRect();
      // This mode selects again in each frame of the drag; the other modes select once, when the
      // rectangle ends.
      if (FSelectionMode == spmRunTime) {
        SelectInRectangle();
        if (Events.OnProcessSelection)
          Events.OnProcessSelection(FWasClick);
      }
      break;
    case bstEnd:
      FSelectionState = bstNone;
      UpdateSelectionRect();
      // The selection is made before CancelSelection, which clears the mode and closes the
      // nesting; closing it updates the buttons and raises the end event.
      SelectInRectangle();
      if (Events.OnProcessSelection)
        Events.OnProcessSelection(FWasClick);
      break;
    default:
      break;
    }
    if (FSelectionState == bstNone)
      CancelSelection(false);
  }

  if (InputState.Has(1)) {
    switch (FArrowState) {
    case bstStart:
      if (TXArrowBrush* B = ArrowBrush()) {
        B->SetVisible(true);
        B->OnGetLineNode = [this](Single AX, Single AY, Single& AZ) { AZ = FProject->TerrainHeightAt(AX, -AY); };
      }
      UpdateArrowBrush();
      FArrowState = bstProcess;
      break;
    case bstProcess:
      UpdateArrowBrush();
      break;
    case bstEnd:
      FArrowState = bstNone;
      // Gives the brush its final end point, from which SetArrowTargets then reads the angle.
      UpdateArrowBrush();
      if (FCurrentCmd && FCurrentCmd->NeedTargetArrowLine) {
        SetArrowTargets(FCmdTarget);
        InputState.Include(9);
      } else
        FCurrentCmd = nullptr;
      break;
    default:
      break;
    }
    if (FArrowState == bstNone)
      CancelBrushes(false);
  }

  if (InputState.Has(2))
    AdvanceStretch();

  if (InputState.Has(7)) {
    if (FCurrentCmd && FCurrentCmd->NeedTargetUnit)
      for (TXGameObject* O : FPickedObjects->CollectGameObjectsAtPoint(FCmdTarget.X, FCmdTarget.Z))
        if (FCurrentCmd->AcceptsTarget(O->Properties())) {
          *FTargetUnit = O->Group() ? TXPickedEntry{O->Group(), nullptr} : TXPickedEntry{nullptr, O};
          InputState.Include(9);
          break;
        }
    InputState.Exclude(7);
  }
  if (InputState.Has(8)) {
    if (FCurrentCmd && FCurrentCmd->NeedTargetTerrain)
      InputState.Include(9);
    InputState.Exclude(8);
  }
  if (InputState.Has(9))
    ExecuteCommand();

  ApplyCameraRequests();
  if (InputState.Has(6)) {
    if (TXCamera* Camera = FProject->Camera()) {
      if (!Camera->FreeRotationMode())
        Camera->TurnAroundTarget(FCameraRotateX * RotateSpeed);
      else if (!Camera->MoveToTarget() && !Camera->MoveToPosition() && !Camera->MoveToMarkObject() &&
               !Camera->TurnToMarkObject() && !Camera->Tracking())
        Camera->RotateFree(FCameraRotateX * 0.5f, -FCameraRotateY * 0.5f);
    }
    InputState.Exclude(6);
    if (Events.OnCameraRotate)
      Events.OnCameraRotate();
  }
  UpdateCursor();
}
