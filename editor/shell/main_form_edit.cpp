// The main window's input, scroll bars, Test Map and Edit menu commands.
#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QLabel>

#include <algorithm>
#include <cmath>

#include "editor/shell/aix_editor.h"
#include "editor/shell/camera_forms.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "forms/convert.h"
#include "game/environment/sound_library.h"
#include "game/gui/buttons.h"
#include "game/gui/font_collection.h"
#include "game/lan/record_manager.h"
#include "game/materials/material_interface.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/edit_manager.h"
#include "game/project/game_manager.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/scene/camera_list.h"
#include "game/project/scene/editor_brush.h"
#include "game/render/render.h"
#include "game/script_host/handles.h"
#include "game/terrain/decals.h"
#include "game/terrain/height_field.h"
#include "game/terrain/terrain.h"
#include "game/terrain/tile_block.h"
#include "platform/paths.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/sound/sound_samples.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// Game objects move by this times the signed step count: NudgeMove(-3, 0) changes X by -0.3 and
// leaves Z alone.
constexpr Single cEditNudgeStep = 0.1f;
constexpr Single cEditDecalStep = 0.5f;
constexpr Single cEditRollStep = 10;
// NudgeRotate subtracts this one and adds the other: two steps turn a game object by +20 degrees
// and a decal's texture by -2.
constexpr Single cEditDecalRollStep = 1;
// Added to each scale component, not multiplied: 1 becomes 1.001 and 2 becomes 2.001, so unequal
// components drift slightly in proportion.
constexpr Single cEditScaleStep = 0.001f;

// The picked entries from the last to the first, as the commands walk them.
std::vector<TQVRBaseSceneObject*> EditPickedLastFirst(TXPickedObjects* APicked)
{
  // A copy of the list, so the caller can unpick entries while it walks; the pointers are
  // borrowed, not owned.
  std::vector<TQVRBaseSceneObject*> Items;
  for (int I = APicked->GetCount() - 1; I >= 0; --I)
    Items.push_back(APicked->GetItem(I));
  return Items;
}

// The menu and title text of an object: base name "Tank" with custom name "T1" gives "Tank  [T1]",
// and an empty custom name leaves the brackets empty.
String EditObjectCaption(TXGameObject* AObject)
{
  return AObject->GetBaseName() + "  [" + AObject->GetCustomName() + "]";
}

}  // namespace

// ---- mouse ----

void TMainForm::ViewerMouseDown(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY)
{
  if (!FProject)
    return;
  FProject->MouseDown(ASender, AButton, AShift, AX, AY);
  // Kept for ViewerMouseUp, which compares the release with this position to tell a click from a
  // drag. A press of any button overwrites it.
  FMouseDownX = AX;
  FMouseDownY = AY;
}

// Passes the move to the project, then brings the scroll bars and the status panels in line with
// the camera and the point under the mouse.
void TMainForm::ViewerMouseMove(TPersistent* ASender, TShiftState AShift, Integer AX, Integer AY)
{
  if (!FProject)
    return;
  TXViewer* Viewer = FProject->Viewer();
  // Moves outside the view are dropped before anything is stored or passed on: a view 800 pixels
  // wide accepts X from 0 to 799.
  if (AX < 0 || AY < 0 || AX >= Viewer->Width() || AY >= Viewer->Height())
    return;
  FMouseX = AX;
  FMouseY = AY;
  // The project takes the move first, so the camera target and the ray point read below are those
  // that hold after it.
  FProject->MouseMove(ASender, AShift, AX, AY);
  if (ScrollBarX->isEnabled() && ScrollBarZ->isEnabled())
    if (TXCamera* Camera = FProject->Camera()) {
      // The camera's second ground coordinate is called TargetY but belongs to the Z bar. Halves
      // round away from zero: 2.5 gives 3, -2.5 gives -3.
      const Integer X = Integer(std::lround(Camera->TargetX())), Z = Integer(std::lround(Camera->TargetY()));
      // ScrollBarXChange and ScrollBarZChange write the bar's whole number to the camera. A signal
      // reaching them from here would snap a target of 12.4 to 12.
      const QSignalBlocker BlockX(ScrollBarX), BlockZ(ScrollBarZ);
      if (ScrollBarX->value() != X)
        ScrollBarX->setValue(X);
      if (ScrollBarZ->value() != Z)
        ScrollBarZ->setValue(Z);
    }
  // Z is shown with its sign turned, so a ray point at Z 5 reads "Z:-5.000"; the tile lookups
  // below take the unturned value.
  FStatusPanels[0]->setText(AnsiToQString(
      Format("(X:%0.3f Y:%0.3f Z:%0.3f)", FProject->MouseRayX(), FProject->MouseRayY(), -FProject->MouseRayZ())));
  // The tile of the quarter under the point; the hint names the cell's dominant tile, the ground its
  // game objects take.
  String Tile, CellTile;
  // Tiles are looked up only when the height field's caches are ready. Otherwise both strings stay
  // empty, which clears the panel and hint left by an earlier move.
  if (TXTerrain* Terrain = FProject->Terrain(); Terrain && Terrain->HeightField() && Terrain->HeightField()->CachesReady()) {
    TXHeightField* Field = Terrain->HeightField();
    if (const TXTileBlock* Block = Field->GetTileAt(FProject->MouseRayX(), FProject->MouseRayZ()))
      Tile = Block->TileBlockName;
    if (const TXTileBlock* Block = Field->GetDominantTile(FProject->MouseRayX(), FProject->MouseRayZ()))
      CellTile = "Cell: " + Block->TileBlockName;
  }
  FStatusPanels[3]->setText(AnsiToQString(Tile));
  FStatusPanels[3]->setToolTip(AnsiToQString(CellTile));
}

void TMainForm::ViewerMouseUp(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY)
{
  if (!FProject)
    return;
  FProject->MouseUp(ASender, AButton, AShift, AX, AY);
  // A modifier key, or the left or middle button still held, means the right click belongs to
  // another gesture and opens no menu.
  const bool Plain = !AShift.Contains(ssShift) && !AShift.Contains(ssCtrl) && !AShift.Contains(ssAlt) &&
                     !AShift.Contains(ssLeft) && !AShift.Contains(ssMiddle);
  // The release must be on the pixel of the last press: pressed at (200, 150) and released at
  // (201, 150) counts as a drag. The mode is read after the project handled the release, so a
  // change made there counts.
  if (AButton == mbRight && AX == FMouseDownX && AY == FMouseDownY && Plain && FProject->Mode() == pmEdit)
    ShowGameObjectPopup();
}

void TMainForm::ViewerMouseWheel(TPersistent* ASender, TShiftState AShift, Integer AWheelDelta, TPoint AMousePos,
                                 bool& AHandled)
{
  if (!FProject)
    return;
  // The general wheel handler goes first; the up and down handlers run only if it leaves AHandled
  // false.
  FProject->MouseWheel(ASender, AShift, AWheelDelta, AMousePos, AHandled);
  if (AHandled)
    return;
  // The sign alone picks the handler, and a delta of 0 calls neither.
  if (AWheelDelta > 0)
    FProject->MouseWheelUp(ASender, AShift, AMousePos, AHandled);
  else if (AWheelDelta < 0)
    FProject->MouseWheelDown(ASender, AShift, AMousePos, AHandled);
}

// ---- scroll bars ----

void TMainForm::ScrollBarXChange()
{
  // The camera follows the bar here. Code that sets the bar from the camera blocks the bar's
  // signals, so the two directions do not feed each other.
  if (FProject && FProject->Camera())
    FProject->Camera()->SetTargetX(Single(ScrollBarX->value()));
}

void TMainForm::ScrollBarZChange()
{
  if (FProject && FProject->Camera())
    FProject->Camera()->SetTargetY(Single(ScrollBarZ->value()));
}

void TMainForm::SpeedButtonCenterClick()
{
  if (!FProject || !FProject->Camera())
    return;
  if (ScrollBarX->isEnabled() && ScrollBarZ->isEnabled()) {
    // Blocked because the camera is set directly below, in both coordinates.
    const QSignalBlocker BlockX(ScrollBarX), BlockZ(ScrollBarZ);
    ScrollBarX->setValue(0);
    ScrollBarZ->setValue(0);
  }
  // Outside the condition on purpose: with the bars disabled, as Test Map leaves them, the camera
  // is still centred.
  FProject->Camera()->SetTargetX(0);
  FProject->Camera()->SetTargetY(0);
}

// Fits the bars' ranges to the terrain's size and their positions to the camera target. It does
// nothing while either bar is disabled, so a caller that enables them must do so first.
void TMainForm::SyncScrollBars()
{
  if (!FProject || !ScrollBarX->isEnabled() || !ScrollBarZ->isEnabled())
    return;
  TXTerrain* Terrain = FProject->Terrain();
  TXCamera* Camera = FProject->Camera();
  if (!Terrain || !Camera)
    return;
  // Blocked before the ranges change, since setRange can itself clamp the value and signal the
  // change, which would move the camera.
  const QSignalBlocker BlockX(ScrollBarX), BlockZ(ScrollBarZ);
  const Integer W = Terrain->Width(), H = Terrain->Height();
  // The scale's X and Y stand for the map's two ground axes, so Y goes with the Z bar.
  const TQVRCoordinates* CellScale = Terrain->HeightField() ? Terrain->HeightField()->Scale() : nullptr;
  // A missing height field or a zero component counts as 1, which keeps the divisions below valid.
  const Single ScaleX = CellScale && CellScale->X() != 0 ? CellScale->X() : 1;
  const Single ScaleZ = CellScale && CellScale->Y() != 0 ? CellScale->Y() : 1;
  // Whole-number division centres the range on 0: a width of 128 gives -64 to 64, and 129 gives
  // the same, as both ends truncate toward zero.
  ScrollBarX->setRange(-W / 2, W / 2);
  // Divided by the scale: a target of 30 with a scale of 2 puts the bar at 15. The range must be
  // set first, because setValue clamps to the current one.
  ScrollBarX->setValue(Integer(std::lround(Camera->TargetX() / ScaleX)));
  ScrollBarZ->setRange(-H / 2, H / 2);
  ScrollBarZ->setValue(Integer(std::lround(Camera->TargetY() / ScaleZ)));
}

// ---- modes ----

void TMainForm::ActionFileTestMapExecute()
{
  if (!FProject)
    return;
  // The action's checked state is the mode wanted, not the present one: checked starts the run,
  // unchecked goes back to editing.
  if (ActionFileTestMap->isChecked()) {
    TXGameManager* Game = FProject->GameManager();
    if (!Game->Player())
      for (Integer I = 0; I < FProject->Players()->Count(); ++I)
        if (TXPlayer* Player = FProject->Players()->GetPlayer(I); Player && Player->ControlMode() == cmPlayer) {
          // Only when the game has no player yet: the first in the list with control mode cmPlayer
          // is taken, before the run mode starts. If there is none, the run starts without this
          // choice.
          Game->SetPlayer(Player);
          break;
        }
    FProject->SetMode(pmRun);
    // Disabled bars also make ViewerMouseMove and SyncScrollBars leave them alone during the run.
    ScrollBarX->setEnabled(false);
    ScrollBarZ->setEnabled(false);
  } else {
    // Read before the mode change and written back after it, so the pause state survives whatever
    // SetMode does to it.
    const bool Paused = FProject->ProgressPauseMode();
    FProject->SetMode(pmEdit);
    FProject->SetProgressPauseMode(Paused);
    // Both bars must be enabled before SyncScrollBars, which otherwise returns at once; it then
    // catches up with the camera's moves during the run.
    ScrollBarX->setEnabled(true);
    ScrollBarZ->setEnabled(true);
    SyncScrollBars();
  }
  // Called after either branch, since whether the keys are wanted depends on the mode just set.
  RegisterPrintScreenHotKeys();
  // The game moved the camera: the camera window shows where it stands now.
  if (TCameraEditForm* Camera = FindCameraEditForm())
    Camera->UpdateControls();
}

void TMainForm::ToolsSelectionBrushSpaceItemClick()
{
  if (!FProject || FProject->Mode() != pmEdit)
    return;
  // Set outright, not toggled, so running the command again leaves the item checked.
  ToolsSelectionBrushSpaceItem->setChecked(true);
  FProject->EditManager()->Tool = mbtNone;
  // Empty until the tool palette fills it; calling an empty std::function would throw.
  if (SelectionFilter.PressSelectionBrush)
    SelectionFilter.PressSelectionBrush();
}

// ---- selection ----

TXGameObject* TMainForm::GetSelectedGameObject() const
{
  if (!FProject)
    return nullptr;
  TXPickedObjects* Picked = FProject->EditManager()->PickedObjects();
  // Only the last picked entry is looked at. If that is a decal the result is nullptr, even with
  // game objects picked before it.
  return dynamic_cast<TXGameObject*>(Picked->GetItem(Picked->GetCount() - 1));
}

void TMainForm::EditClearItemClick()
{
  if (FProject && FProject->Mode() == pmEdit) {
    FProject->EditManager()->DestroyPicked();
    FProject->EditManager()->Changed = true;
  }
}

void TMainForm::EditSelectAllItemClick()
{
  if (!FProject || FProject->Mode() != pmEdit)
    return;
  TXEditManager* Edit = FProject->EditManager();
  Edit->PickedObjects()->PickAll();
  // PickAll knows nothing of the palette's filter, so the two reports are sent by hand: the first
  // unpicks what the filter excludes, the second handles the pop-up menu and the refresh. The
  // brush selection is updated last, from what remains.
  EditBrushNotify(Edit, cEditSelectionProcess);
  EditBrushNotify(Edit, cEditSelectionEnd);
  Edit->UpdateBrushSelection();
}

void TMainForm::EditSelectAllSpecialItemClick()
{
  // Needs a game object as the last picked entry; with a decal there the command does nothing.
  if (!FProject || FProject->Mode() != pmEdit || !GetSelectedGameObject())
    return;
  TXEditManager* Edit = FProject->EditManager();
  Edit->PickedObjects()->PickSameBaseName();
  // The widened selection goes through the palette's filter as well, as in EditSelectAllItemClick.
  EditBrushNotify(Edit, cEditSelectionProcess);
  EditBrushNotify(Edit, cEditSelectionEnd);
  Edit->UpdateBrushSelection();
}

// Applies the palette's filter while a selection runs, and opens the pop-up menu or refreshes the
// palette when it ends. Other kinds of report are ignored, as is every report outside pmEdit.
void TMainForm::EditBrushNotify(TXEditManager* ASender, Integer AKind)
{
  if (!FProject || FProject->Mode() != pmEdit || !ASender)
    return;
  TXPickedObjects* Picked = ASender->PickedObjects();
  if (AKind == cEditSelectionProcess) {
    // Walks a copy, because Unpick changes the list it was taken from.
    for (TQVRBaseSceneObject* Entry : EditPickedLastFirst(Picked)) {
      if (auto* Object = dynamic_cast<TXGameObject*>(Entry)) {
        const TXPlayer* Owner = Object->Player();
        const auto& Unchecked = SelectionFilter.UncheckedPlayers;
        // Names compare without regard to case, so "red" excludes the objects of "Red". An object
        // without a player is not filtered.
        if (Owner && std::any_of(Unchecked.begin(), Unchecked.end(), [Owner](const String& AName) { return SameText(AName, Owner->Name); }))
          Picked->Unpick(Entry);
      } else if (dynamic_cast<TXDecal*>(Entry) && !SelectionFilter.DecalSelection) {
        Picked->Unpick(Entry);
      }
    }
  } else if (AKind == cEditSelectionEnd) {
    // The Shift state comes from the project, as the report itself carries none.
    if (FProject->MouseShift().Contains(ssShift))
      ShowSelectedObjectsPopup();
    if (SelectionFilter.AutoRefresh && SelectionFilter.RefreshSelection)
      SelectionFilter.RefreshSelection();
  }
}

void TMainForm::ShowSelectedObjectsPopup()
{
  // The menu object is reused. Clearing it deletes the items it owns, and their click handlers
  // with them.
  PopupMenuSelectedObjects->clear();
  TXPickedObjects* Picked = FProject->EditManager()->PickedObjects();
  std::vector<TXGameObject*> Objects;
  for (int I = 0; I < Picked->GetCount(); ++I)
    if (auto* Object = dynamic_cast<TXGameObject*>(Picked->GetItem(I)))
      Objects.push_back(Object);
  // With nothing but decals picked the menu stays empty and is not opened.
  if (Objects.empty())
    return;
  QAction* Header = PopupMenuSelectedObjects->addAction(AnsiToQString("Selected " + IntToStr(Objects.size()) + " Objects"));
  // The default item is drawn in bold, which makes it serve as a heading; no handler is connected
  // to it.
  PopupMenuSelectedObjects->setDefaultAction(Header);
  for (TXGameObject* Object : Objects) {
    QAction* Item = PopupMenuSelectedObjects->addAction(AnsiToQString(EditObjectCaption(Object)));
    // The object is looked up again at the click: it may have gone meanwhile.
    connect(Item, &QAction::triggered, this, Guarded([this, Object] {
      if (!FProject || FProject->Mode() != pmEdit)
        return;
      TXPickedObjects* List = FProject->EditManager()->PickedObjects();
      // Must come before Clear, which would empty the very list this test looks in. The captured
      // pointer is picked again only if it is still listed.
      if (!List->IsPicked(Object))
        return;
      List->Clear();
      List->Pick(Object);
      FProject->EditManager()->UpdateBrushSelection();
      if (SelectionFilter.AutoRefresh && SelectionFilter.RefreshSelection)
        SelectionFilter.RefreshSelection();
    }));
  }
  if (ShowPopupMenus)
    PopupMenuSelectedObjects->popup(QCursor::pos());
}

// Builds the pop-up menu afresh for the last picked object: its states, the commands borrowed from
// the main window, and the main menu.
void TMainForm::ShowGameObjectPopup()
{
  PopupMenuGameObjectEdit->clear();
  TXGameObject* Selected = GetSelectedGameObject();
  TXStateMachine* Machine = Selected && Selected->GetStateMachineEnabled() ? Selected->GetStateMachine() : nullptr;
  const QString Caption = Selected ? AnsiToQString(EditObjectCaption(Selected)) : QString("<none>");
  QAction* First = nullptr;
  if (Machine && Machine->GetStateCount() > 0) {
    // One item per state: a click runs that state once on the object (looked up again then).
    QMenu* States = PopupMenuGameObjectEdit->addMenu(Caption);
    // The sub-menu's own action takes the place of the plain item, so the name, enabling and
    // default set below serve both forms.
    First = States->menuAction();
    // The click handler keeps the handle and not the pointer, because the object can be destroyed
    // while the menu is open; a handle that no longer resolves runs nothing.
    const Cardinal Handle = Selected->Handle();
    for (Integer I = 0; I < Machine->GetStateCount(); ++I)
      connect(States->addAction(AnsiToQString(Machine->GetStateName(I))), &QAction::triggered, this,
              Guarded([Handle, I] {
                if (auto* Object = static_cast<TXGameObject*>(XHandles().Resolve(Handle, &XHandleClassGameObject)))
                  Object->ExecuteStateIndex(I);
              }));
  } else {
    First = PopupMenuGameObjectEdit->addAction(Caption);
  }
  First->setObjectName("PopupMenuGOEditExecuteGameObjectState");
  First->setEnabled(Selected != nullptr);
  PopupMenuGameObjectEdit->setDefaultAction(First);
  // The items run the main window's commands; their shortcuts are the Edit menu's (shown, not bound
  // twice).
  const auto Mirror = [this](const char* AName, const char* ACaption, const char* AShortcut, bool AEnabled) {
    // Qt shows the text after a tab in the shortcut column without binding a key: "Catch Object",
    // a tab and "Ctrl+F7" display like a real shortcut.
    QAction* Item = PopupMenuGameObjectEdit->addAction(QString::fromUtf8(ACaption) +
                                                       (*AShortcut ? QString("\t") + AShortcut : QString()));
    Item->setObjectName(QString("PopupMenuGOEdit") + AName);
    Item->setEnabled(AEnabled);
    // The lambda holds its own copy of the name and finds the action at the click. An unknown name
    // does nothing, and neither does a command that is disabled at that moment.
    connect(Item, &QAction::triggered, this, [this, Name = String(AName)] {
      if (QAction* Command = Action(Name.c_str()))
        Command->trigger();
    });
  };
  QAction* Stack = PopupMenuGameObjectEdit->addAction("Show StateMachine Stack");
  Stack->setObjectName("PopupMenuGOEditShowStateMachineStack");
  connect(Stack, &QAction::triggered, this, Guarded([this] { ShowStateMachineStackClick(); }));
  Mirror("EditSelectGroupItem", "Select Group", "", true);
  Mirror("SelectAllUnitsWithGroupItem", "Select all units with group", "", true);
  for (const TXMenuItemRow& Row : cViewInEditorItems)
    Mirror(Row.Name, Row.Caption, Row.Shortcut, Selected != nullptr);
  Mirror("EditCatchObjectItem", "Catch Object", "Ctrl+F7", true);
  // The main menu's own menus, not copies: one action behind each item.
  QMenu* Main = PopupMenuGameObjectEdit->addMenu("Main Menu");
  Main->setObjectName("PopupMenuGOEditMainMenu");
  // Adding an existing action to a second menu does not pass on its ownership, so these still
  // belong to the main menu's side.
  for (QAction* Top : MainMenu->actions())
    Main->addAction(Top);
  PopupMenuGameObjectEdit->addAction("Create Pattern")->setObjectName("PopupMenuGOEditCreatePattern");
  if (ShowPopupMenus)
    PopupMenuGameObjectEdit->popup(QCursor::pos());
}

void TMainForm::ShowStateMachineStackClick()
{
  TXGameObject* Selected = FProject && FProject->Mode() == pmEdit ? GetSelectedGameObject() : nullptr;
  TXStateMachine* Machine = Selected && Selected->GetStateMachineEnabled() ? Selected->GetStateMachine() : nullptr;
  if (!Machine)
    return;
  // Made anew because the title is extended below: on a reused window each call would append
  // another object's name.
  FreeAIXVarsEditor();
  TAIXVarsEditor* Vars = GetAIXVarsEditor();
  // The window gets the address of the machine's own variables, not a separate set made here.
  Vars->SetStack(&Machine->Variables());
  Vars->setWindowTitle(Vars->windowTitle() + AnsiToQString(" [" + Selected->GetCustomName() + " :: " + Selected->GetBaseName() + "]"));
  Vars->show();
  Vars->raise();
}

// Steps through the partition's children from the selected object to the next game object, picks
// it alone and centres the view on it.
void TMainForm::CycleMainView(Integer AStep)
{
  TXGameObject* Selected = GetSelectedGameObject();
  if (!Selected || !FProject->RenderTree())
    return;
  TQVRBaseSceneObject* Partition = FProject->RenderTree()->SpacePartition();
  const Integer Count = Partition->Count();
  // Other kinds of children are skipped, and the walk stops at the ends without wrapping: with 10
  // children, index 9 and step 1 it starts at 10 and changes nothing.
  for (Integer I = Selected->GetIndex() + AStep; I >= 0 && I < Count; I += AStep)
    if (auto* Next = dynamic_cast<TXGameObject*>(Partition->Children()[size_t(I)])) {
      TXPickedObjects* Picked = FProject->EditManager()->PickedObjects();
      Picked->Clear();
      Picked->Pick(Next);
      FProject->EditManager()->UpdateBrushSelection();
      // Comes after the new pick, since it aims at whatever is picked.
      ViewInFrameClick();
      return;
    }
}

void TMainForm::ViewInFrameClick()
{
  if (!FProject || FProject->Mode() != pmEdit || !FProject->Camera())
    return;
  TXPickedObjects* Picked = FProject->EditManager()->PickedObjects();
  // The view aims at the mean of the picked objects' world positions: X values of 10 and 20 give
  // 15. Decals are left out.
  TVector3f Sum{0, 0, 0};
  Integer Count = 0;
  for (int I = 0; I < Picked->GetCount(); ++I)
    if (auto* Object = dynamic_cast<TXGameObject*>(Picked->GetItem(I))) {
      const TVector4f P = Object->GetWorldPosition();
      Sum = {Sum.X + P.X, Sum.Y + P.Y, Sum.Z + P.Z};
      ++Count;
    }
  // Also guards the division below.
  if (Count == 0)
    return;
  // Only the camera's target object is moved; a camera without one stays as it is.
  if (TQVRBaseSceneObject* Target = FProject->Camera()->TargetObject())
    Target->Position()->SetPoint(Sum.X / Count, Sum.Y / Count, Sum.Z / Count);
}

void TMainForm::SelectAllUnitsWithGroupClick()
{
  if (!FProject || FProject->Mode() != pmEdit)
    return;
  TXPickedObjects* Picked = FProject->EditManager()->PickedObjects();
  for (int I = 0; I < Picked->GetCount(); ++I)
    if (auto* Object = dynamic_cast<TXGameObject*>(Picked->GetItem(I)); Object && Object->Group()) {
      // The first picked object with a group decides, and groups of later ones are ignored. The
      // group is fetched before Clear empties the list, and the method returns after refilling it
      // because the loop's index no longer fits.
      TXGroup* Group = Object->Group();
      Picked->Clear();
      for (Integer M = 0; M < Group->GetCountGameObjects(); ++M)
        Picked->Pick(Group->GetGameObject(M));
      FProject->EditManager()->UpdateBrushSelection();
      return;
    }
}

void TMainForm::AddToNewGroupClick()
{
  if (!FProject)
    return;
  TXPickedObjects* Picked = FProject->EditManager()->PickedObjects();
  TXGroup* Group = nullptr;
  for (int I = 0; I < Picked->GetCount(); ++I) {
    auto* Object = dynamic_cast<TXGameObject*>(Picked->GetItem(I));
    if (!Object)
      continue;
    // The group is made only on meeting a picked object that has a player, and belongs to that
    // player; a selection of decals alone creates nothing.
    if (!Group) {
      TXPlayer* Owner = Object->Player();
      if (!Owner)
        continue;
      // Counted before the group is added, so a player with 3 groups gets "group3".
      const Integer Before = Owner->GroupCount();
      Group = Owner->AddGroup();
      Group->Name = "group" + IntToStr(Before);
    }
    Group->AddGameObject(Object);
  }
  if (!Group)
    return;
  // Needs all members in place, so it follows the loop.
  Group->CalcCentralPosition();
  FProject->EditManager()->Changed = true;
  // The groups window, closed when it shows, opens again on the players with the new group chosen.
  const TXToolWindowRow* Row = FindToolWindow("TFormGroups");
  if (QWidget* Groups = Row ? GetToolWindow(*this, "TFormGroups") : nullptr) {
    Groups->hide();
    OpenToolWindow(*this, "TFormGroups");
    String Error;
    // The text names the player and the group, for example "group:Red/group3".
    if (Row->Bind && Group->GetPlayer())
      Row->Bind(*this, *Groups, "group:" + Group->GetPlayer()->Name + "/" + Group->Name, Error);
  }
}

// ---- nudging (also in pmRun) ----

void TMainForm::NudgeMove(Integer ADX, Integer ADZ)
{
  if (!FProject)
    return;
  TXPickedObjects* Picked = FProject->EditManager()->PickedObjects();
  for (int I = 0; I < Picked->GetCount(); ++I) {
    TQVRBaseSceneObject* Entry = Picked->GetItem(I);
    if (auto* Object = dynamic_cast<TXGameObject*>(Entry)) {
      Object->Position()->SetX(Object->Position()->X() + cEditNudgeStep * Single(ADX));
      Object->Position()->SetZ(Object->Position()->Z() + cEditNudgeStep * Single(ADZ));
    } else if (dynamic_cast<TXDecal*>(Entry) && ADZ == 0 && ADX != 0) {
      // A decal lies in the ground's axes: left and right move it along the scene's Z.
      Entry->Position()->SetZ(Entry->Position()->Z() - cEditDecalStep * Single(ADX));
    }
  }
  // Moving switches this off and NudgeRotate switches it on; NudgeScale leaves it as it was.
  FProject->EditManager()->AimOnDrag = false;
  FProject->EditManager()->Changed = true;
}

// Each entry turns by its own angle; the selection does not swing round a common centre.
void TMainForm::NudgeRotate(Integer ASteps)
{
  if (!FProject)
    return;
  TXPickedObjects* Picked = FProject->EditManager()->PickedObjects();
  for (int I = 0; I < Picked->GetCount(); ++I) {
    TQVRBaseSceneObject* Entry = Picked->GetItem(I);
    if (auto* Object = dynamic_cast<TXGameObject*>(Entry))
      Object->SetRollAngle(Object->RollAngle() + cEditRollStep * Single(ASteps));
    else if (auto* Decal = dynamic_cast<TXDecal*>(Entry))
      Decal->SetTexRollAngle(Decal->TexRollAngle() - cEditDecalRollStep * Single(ASteps));
  }
  FProject->EditManager()->AimOnDrag = true;
  FProject->EditManager()->Changed = true;
}

void TMainForm::NudgeScale(Integer ASign, bool AXY, bool AZ)
{
  if (!FProject)
    return;
  // The sign goes into the step, so shrinking is the same addition with -0.001.
  const Single Step = cEditScaleStep * Single(ASign);
  TXPickedObjects* Picked = FProject->EditManager()->PickedObjects();
  for (int I = 0; I < Picked->GetCount(); ++I)
    if (auto* Object = dynamic_cast<TXGameObject*>(Picked->GetItem(I))) {
      TQVRCoordinates* Scale = Object->Scale();
      // The scene's vertical axis is Y; the horizontal ones X and Z.
      if (AXY) {
        Scale->SetX(Scale->X() + Step);
        Scale->SetZ(Scale->Z() + Step);
      }
      if (AZ)
        Scale->SetY(Scale->Y() + Step);
    }
  FProject->EditManager()->Changed = true;
}

// ---- the Map sub-menu ----

void TMainForm::CleanReplayActionsClick()
{
  if (FProject)
    FProject->RecordManager()->Clean();
}

void TMainForm::ExportSnapShotBitmapClick()
{
  if (!FProject)
    return;
  // Goes in as the starting folder and comes back as the chosen file; a cancelled dialog returns
  // before anything is written.
  String Name = ProgramFolder();
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Export SnapShot Bitmap", Name))
    return;
  // paAny because a person chose the path in the dialog, so it may lie outside the program folder.
  FProject->SnapShotBitmap()->SaveToFile(ResolvePath(Name, paAny));
}

void TMainForm::ImportSnapShotBitmapClick()
{
  if (!FProject)
    return;
  String Name = ProgramFolder();
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Import SnapShot Bitmap", Name))
    return;
  // Loaded into a local bitmap first: if the load throws, the project's snapshot has not been
  // touched.
  TBitmap Picture;
  Picture.LoadFromFile(ResolvePath(Name, paAny));
  FProject->SnapShotBitmap()->Assign(&Picture);
  FProject->EditManager()->Changed = true;
}

// ---- the Reload Resources sub-menu ----

void TMainForm::ReloadGuiMaterialsClick()
{
  // Each link from project to material library may be missing, and then the command does nothing.
  TXResource* Resource = FProject ? FProject->Resource() : nullptr;
  if (TXMaterialLibraryInterface* Materials =
          Resource && Resource->ButtonCollection() ? Resource->ButtonCollection()->MaterialLibraryInterface() : nullptr)
    Materials->UnloadTextures();
}

void TMainForm::ReloadSoundCollectionsClick()
{
  TXSoundLibraryCollection* Sounds = FProject && FProject->Resource() ? FProject->Resource()->SoundLibraryCollection() : nullptr;
  if (!Sounds)
    return;
  // Goes through every sample of every library, passing over entries that hold no library.
  for (Integer L = Sounds->Count() - 1; L >= 0; --L)
    if (TXSoundLibraryItem* Item = Sounds->GetLibrary(L); Item && Item->SoundLibrary())
      for (Integer S = 0; S < Item->SoundLibrary()->Samples()->Count(); ++S)
        Item->SoundLibrary()->Samples()->GetSample(S)->SetLoaded(false);
}

void TMainForm::ReloadFontsClick()
{
  if (FProject && FProject->Resource() && FProject->Resource()->FontCollection())
    FProject->Resource()->FontCollection()->RebuildFonts();
}
