// gui_root.cpp - the GUI root: its layers, settings and map block, the state runs, the frame step,
// the input it takes first, the shortcuts and the elements it creates. The happenings and the
// parameters they set are in gui_root_events.cpp.
#include "game/gui/gui_root.h"

#include <algorithm>
#include <cmath>

#include "game/gui/background.h"
#include "game/gui/buttons.h"
#include "game/gui/keyboard.h"
#include "game/gui/list_controls.h"
#include "game/gui/mini_map.h"
#include "game/materials/material_interface.h"
#include "game/objects/state_machine.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"
#include "rtl/strings.h"

// Holds the top of a GUI tree, three fixed layers and an optional mini-map under one root, and
// answers what happens to the elements by running states of a state machine. Advance drives a
// frame in a set order: queued elements are freed, a requested restart runs, then keys, timers,
// hint and progress are stepped before the children. Mouse calls go first to the list of a
// dropped-down combo box, then through the layers. Elements made here by name or template report
// back through callbacks, and those taken away wait in a removal queue. State runs pass through
// RunState, which logs exceptions.
const char* const GuiStateNames[cGuiStateCount] = {
    "StateCreateGUI",          "StateDestroyGUI",      "StateUpdateGUI",         "StateOnPressGUI",
    "StateOnUnPressGUI",       "StateOnClickGUI",      "StateProgressGUI",       "StateOnPressMiniMap",
    "StateResizeGUI",          "StateOnMouseEnterGUI", "StateOnMouseLeaveGUI",   "StateOnMouseMove",
    "StateOnMouseDown",        "StateOnMouseUp",       "StateOnHintGUI",         "StateOnProcessSelection",
    "StateOnBeginSelection",   "StateOnEndSelection",  "StateOnCameraRotate",    "StateOnCameraDistance",
    "StateOnCmdExecute",       "StateOnBeforeCmdExecute", "StateOnBeforeSWallProcess", "StateOnKeyDown",
    "StateOnChange",           "StateOnLanChange",     "StateOnGUIHookEvent",
};

// Sets the order in which settings are read and written. GuiStateNames is indexed by the enum
// value instead, so its order must follow TXGuiState. A state left out here would be neither
// loaded nor saved.
const TXGuiState GuiStateKeys[cGuiStateCount] = {
    gsCreateGUI,         gsDestroyGUI,          gsUpdateGUI,        gsOnPressGUI,       gsOnUnPressGUI,
    gsOnClickGUI,        gsOnMouseEnterGUI,     gsOnMouseLeaveGUI,  gsOnMouseMove,      gsOnMouseDown,
    gsOnMouseUp,         gsOnProcessSelection,  gsOnBeginSelection, gsOnEndSelection,   gsOnCameraRotate,
    gsOnCameraDistance,  gsOnCmdExecute,        gsOnBeforeCmdExecute, gsOnBeforeSWallProcess, gsProgressGUI,
    gsOnPressMiniMap,    gsResizeGUI,           gsOnKeyDown,        gsOnHintGUI,        gsOnChange,
    gsOnLanChange,       gsOnGUIHookEvent,
};

namespace {

// The longest settings file name a map block may hold.
constexpr Int64 cGuiMapBlockMaxName = 4096;
// The zero bytes after the name.
constexpr Int64 cGuiMapBlockPadding = 8;

// The scene's change notifications locked for the life of the object, so that many changes to the
// elements cause one redraw.
class TGuiNotificationLock
{
public:
  // A null scene is allowed and makes the lock do nothing.
  explicit TGuiNotificationLock(TQVRScene* AScene) : FScene(AScene)
  {
    if (FScene)
      FScene->LockNotifications();
  }
  // Unlocks on every way out, an exception included, so that locks and unlocks stay paired.
  ~TGuiNotificationLock()
  {
    if (FScene)
      FScene->UnlockNotifications();
  }
  TGuiNotificationLock(const TGuiNotificationLock&) = delete;
  TGuiNotificationLock& operator=(const TGuiNotificationLock&) = delete;

private:
  TQVRScene* FScene;
};

// Gives null when either the collection or its library interface is missing, so callers need one
// test only.
TQVRMaterialLibrary* GuiButtonLibrary(const TXButtonCollection* AButtons)
{
  const TXMaterialLibraryInterface* I = AButtons ? AButtons->MaterialLibraryInterface() : nullptr;
  return I ? I->MaterialLibrary() : nullptr;
}

}  // namespace

// ---- TXGUICameraControl ----

const TMetaClass& TXGUICameraControl::StaticClass()
{
  static const TMetaClass M("TXGUICameraControl", &TQVRBaseGuiControl::StaticClass(), FactoryOf<TXGUICameraControl>());
  return M;
}

// Presses are refused, also on behalf of the children, so they pass on to whatever lies beneath.
// Only moves are taken.
bool TXGUICameraControl::MouseDown(TQVRBaseGuiControl*, TMouseButton, Byte, Integer, Integer) { return false; }
bool TXGUICameraControl::MouseUp(TQVRBaseGuiControl*, TMouseButton, Byte, Integer, Integer) { return false; }

bool TXGUICameraControl::MouseMove(TQVRBaseGuiControl* ASender, Byte AShift, Integer AX, Integer AY)
{
  if (!Visible())
    return false;
  // Children are offered the move from the last, which is drawn on top, and the first that takes
  // it ends the search.
  for (TQVRBaseSceneObject* Child : std::vector<TQVRBaseSceneObject*>(Children().rbegin(), Children().rend()))
    if (auto* C = dynamic_cast<TQVRBaseGuiControl*>(Child);
        C && std::find(Children().begin(), Children().end(), Child) != Children().end() &&
        C->MouseMove(ASender, AShift, AX, AY))
      return true;
  const TRect& R = ScreenRect();
  // The right and bottom edges are outside: a rectangle from 10 to 20 takes X 19 but not 20, so
  // neighbours do not share a pixel.
  if (Events().Contains(ceMouse) && AX >= R.Left && AX < R.Right && AY >= R.Top && AY < R.Bottom) {
    // Entering is reported only on the change of the hovered control, while each move inside is
    // reported.
    if (GetMouseGuiControl() != this)
      DoMouseEnter();
    DoMouseMove(AShift, AX, AY);
    return true;
  }
  // The pointer has left the rectangle, or a child took nothing, while this control still counts
  // as hovered.
  if (GetMouseGuiControl() == this)
    DoMouseLeave(AShift);
  return false;
}

// ---- TXBaseControl: construction ----

const TMetaClass& TXBaseControl::StaticClass()
{
  static const TMetaClass M("TXBaseControl", &TXGuiLayer::StaticClass(), FactoryOf<TXBaseControl>());
  return M;
}

TXBaseControl::TXBaseControl(TComponent* AOwner) : TXGuiLayer(AOwner), FStateMachine(std::make_unique<TXStateMachine>())
{
  // Drawn in child order, offered input from the last: layer 2 under layer 3 under layer 1.
  FLayer2 = AddNewChild<TXGuiLayer>();
  FLayer3 = AddNewChild<TXGuiLayer>();
  FLayer1 = AddNewChild<TXGuiLayer>();
  // Layer 2 catches the mouse wherever nothing else does.
  FLayer2->SetEvents(TQVRGuiControlEvents{ceMouse});
  FLayer2->OnMouseEnter = [this](TQVRBaseGuiControl* S) { DoMouseEnterGui(S); };
  FLayer2->OnMouseLeave = [this](TQVRBaseGuiControl* S, Byte) { DoMouseLeaveGui(S); };
  // The root takes no mouse itself; it forwards keys to the focused control.
  SetEvents(TQVRGuiControlEvents{ceKeyPress});
  // RunState sets the same owner again before each run.
  FStateMachine->SetOwner(this, &XHandleClassGuiElement);
}

TXBaseControl::~TXBaseControl()
{
  // The watched fields let go first, while the elements they name still exist.
  SetWatched(FHintControl, nullptr);
  SetWatched(FCameraControl, nullptr);
  ClearElements();
  FShortcuts.clear();
  // ClearElements spares the mini-map, so it is freed here. The queue below holds elements that
  // are already out of the tree.
  SetMiniMap(nullptr);
  FRemovalQueue.clear();
}

// Takes ownership: the old map is removed and deleted, the new one becomes a child of the root.
void TXBaseControl::SetMiniMap(TXMiniMap* AValue)
{
  // Without this, setting the same map again would delete it and then insert the deleted object.
  if (AValue == FMiniMap)
    return;
  if (TXMiniMap* Old = FMiniMap) {
    // Cleared before the delete, so nothing called during it finds the dying map in the field.
    FMiniMap = nullptr;
    Old->RemoveFreeNotification(this);
    RemoveChild(Old, false);
    delete Old;
  }
  FMiniMap = AValue;
  if (!AValue)
    return;
  // Child 0 is drawn first and so lies under the layers; Advance relies on this place too.
  InsertChild(0, AValue);
  AValue->FreeNotification(this);
}

void TXBaseControl::SetProject(TXProject* AValue)
{
  // The collections are held by value, so one is changed in a copy and the whole set stored. The
  // fixed layers hold copies of their own, which ShareCollections renews.
  TXGuiCollections C = Collections();
  C.SetProject(AValue);
  SetCollections(C);
}

bool TXBaseControl::IsFixedLayer(const TQVRBaseGui* AElement) const
{
  return AElement && (AElement == FLayer1 || AElement == FLayer2 || AElement == FLayer3);
}

// The root and its layers answer with the fixed numbers -4 to -1, other elements with their own
// handle; 0 stands for no element.
Integer TXBaseControl::GuiHandle(TQVRBaseGui* AElement) const
{
  if (!AElement)
    return 0;
  if (AElement == this)
    return -4;
  if (AElement == FLayer1)
    return -1;
  if (AElement == FLayer2)
    return -2;
  if (AElement == FLayer3)
    return -3;
  return Integer(AElement->ScriptHandle());
}

void TXBaseControl::SetWatched(TQVRBaseGuiControl*& AField, TQVRBaseGuiControl* AValue)
{
  TQVRBaseGuiControl* Old = AField;
  // Written before the test below, which reads both fields. Tested earlier, the old element would
  // still be found in its own field and its notification would stay.
  AField = AValue;
  if (AValue)
    AValue->FreeNotification(this);
  // The notification stays while the other field still names the old element.
  if (Old && Old != AValue && Old != FHintControl && Old != FCameraControl)
    Old->RemoveFreeNotification(this);
}

void TXBaseControl::SetCameraControl(TQVRBaseGuiControl* AValue) { SetWatched(FCameraControl, AValue); }

void TXBaseControl::Notification(TComponent* AComponent, TOperation AOperation)
{
  TXGuiLayer::Notification(AComponent, AOperation);
  if (AOperation != opRemove)
    return;
  // The fields are tested one by one, without else, because one element may be both the hint and
  // the camera control.
  if (AComponent == FHintControl)
    FHintControl = nullptr;
  if (AComponent == FCameraControl)
    FCameraControl = nullptr;
  if (AComponent == FMiniMap)
    FMiniMap = nullptr;
}

// ---- settings ----

void TXBaseControl::SetStateMachineFileName(const String& AFileName)
{
  FStateMachineFileName = AFileName;
  // An empty name leaves the states already loaded in the machine.
  if (!AFileName.empty())
    FStateMachine->LoadFromFile(AFileName);
  FStateMachine->SetOwner(this, &XHandleClassGuiElement);
}

void TXBaseControl::LoadSettings(TStream* AStream)
{
  TQVRParserEx Document;
  // Nothing has been changed at this point, so a stream that cannot be read leaves all settings as
  // they were.
  if (!AStream || !Document.LoadFromStream(AStream) || !Document.Section(0))
    return;
  const TQVRParserStruct* S = Document.Section(0);
  // The present name is the default, so settings without this key load the present machine file
  // again.
  SetStateMachineFileName(S->GetStringValue("StateMachineFileName", FStateMachineFileName));
  for (const TXGuiState State : GuiStateKeys)
    if (S->FindKey(GuiStateNames[State]))
      FStateNames[State] = S->GetStringValue(GuiStateNames[State]);
  // An absent key gives 1000 here, not the present interval, unlike the values below that default
  // to themselves.
  FProgressInterval = S->GetIntValue("ProgressInterval", 1000);
  // Why as a double: the accumulator is written as one; an integer read would drop its fraction.
  FProgressAccumulator = S->GetDoubleValue("ProgressDeltaTime", 0);
  FProgressEnabled = S->GetBoolValue("ProgressEnabled", FProgressEnabled);
  SetCursor(0);
  SetDefaultCursorIndex(S->GetIntValue("DefaultCursorIndex", 0));
  FKeyRepeatDelay = S->GetFloatValue("KeyRepeatDelay", FKeyRepeatDelay);
  FKeyDoubleDelay = S->GetFloatValue("KeyDoubleDelay", FKeyDoubleDelay);
  FHintWaitDelay = S->GetFloatValue("HintWaitDelay", FHintWaitDelay);
}

void TXBaseControl::SaveSettings(TStream* AStream)
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  TQVRParserStruct* S = Document.AddSection();
  S->SetValue("StateMachineFileName", FStateMachineFileName);
  // Empty names are written as well, so that loading this file clears states set in the meantime.
  for (const TXGuiState State : GuiStateKeys)
    S->SetValue(GuiStateNames[State], FStateNames[State]);
  S->SetIntValue("ProgressInterval", FProgressInterval);
  // The part of the interval already elapsed is saved, so progress resumes where it stood.
  S->SetDoubleValue("ProgressDeltaTime", FProgressAccumulator);
  S->SetBoolValue("ProgressEnabled", FProgressEnabled);
  S->SetIntValue("DefaultCursorIndex", DefaultCursorIndex());
  S->SetFloatValue("KeyRepeatDelay", FKeyRepeatDelay);
  S->SetFloatValue("KeyDoubleDelay", FKeyDoubleDelay);
  S->SetFloatValue("HintWaitDelay", FHintWaitDelay);
  Document.SaveToStream(AStream);
}

bool TXBaseControl::LoadSettingsFromFile(const String& AFileName)
{
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return false;
  std::unique_ptr<TStream> File = CreateFileStream(AFileName, fmOpenRead | fmShareDenyNone, true);
  if (!File)
    return false;
  // LoadSettings reports nothing back. True therefore means that the file was opened, not that its
  // contents were accepted.
  LoadSettings(File.get());
  FSettingsFileName = MakePathRelativeToExe(AFileName);
  return true;
}

void TXBaseControl::SaveSettingsToFile(const String& AFileName)
{
  TMemoryStream Bytes;
  SaveSettings(&Bytes);
  // The settings are complete in memory before the file is touched. When the write fails, the
  // exception leaves FSettingsFileName as it was.
  if (!ReplaceFileContents(AFileName, std::string_view(reinterpret_cast<const char*>(Bytes.Memory()), size_t(Bytes.Size()))))
    throw EFCreateError("Cannot create file \"" + AFileName + "\"");
  FSettingsFileName = MakePathRelativeToExe(AFileName);
}

void TXBaseControl::SaveToMapStream(TStream* AStream) const
{
  if (!AStream)
    return;
  // The map holds only the name of the settings file, not the settings.
  WriteStreamString(AStream, FSettingsFileName);
  WriteStreamPadding(AStream, cGuiMapBlockPadding);
}

void TXBaseControl::LoadFromMapStream(TStream* AStream, Int64 AEnd)
{
  if (!AStream)
    return;
  // A negative AEnd means the end of the stream, and one past the end is cut back to it. In a
  // stream of 100 bytes with AEnd 60 and position 40, 20 bytes are left.
  const Int64 Left = (AEnd < 0 ? AStream->Size() : std::min(AEnd, AStream->Size())) - AStream->Position();
  if (Left < 4)
    throw EReadError("GUI block: the settings file name is cut off");
  Integer Length = 0;
  AStream->ReadBuffer(&Length, 4);
  // Tested before the string is allocated. With 20 bytes left the name may take 8, after 4 for the
  // length and 8 for the padding.
  if (Length < 0 || Length > cGuiMapBlockMaxName || Length > Left - 4 - cGuiMapBlockPadding)
    throw EReadError(Format("GUI block: a settings file name of %d bytes", Length));
  String Name(size_t(Length), '\0');
  if (Length > 0)
    AStream->ReadBuffer(Name.data(), Length);
  // The padding is skipped even after an empty name, so that the stream stands at the end of this
  // block.
  AStream->SetPosition(AStream->Position() + cGuiMapBlockPadding);
  // A settings file that is missing raises nothing; the root then keeps its present settings.
  if (!Name.empty())
    LoadSettingsFromFile(Name);
}

// ---- running states ----

void TXBaseControl::RunState()
{
  TGuiNotificationLock Lock(Scene());
  FStateMachine->SetOwner(this, &XHandleClassGuiElement);
  // A failing state is logged and ends here, so the frame and the callers' remaining steps go on.
  try {
    FStateMachine->ExecuteCurrentState();
  } catch (const Exception& E) {
    DebugErrorLog("GUI state " + FStateMachine->GetCurrentStateName() + ": " + E.Message());
  }
}

void TXBaseControl::RunStateByIndex(Integer AIndex)
{
  const Integer Previous = FStateMachine->CurrentStateIndex();
  FStateMachine->SwitchToIndex(AIndex);
  RunState();
  // Goes back to the state that was current before. RunState catches state exceptions, so this is
  // reached after a failed run as well.
  FStateMachine->SwitchToIndex(Previous);
}

void TXBaseControl::RunNamedState(const String& AName)
{
  if (AName.empty())
    return;
  // The machine stays in this state after the run, unlike in RunStateByIndex.
  FStateMachine->SwitchTo(AName);
  RunState();
}

void TXBaseControl::RunElementState(TQVRBaseGuiControl* AElement, TXGuiState AState)
{
  // An element's own state replaces the general one for the happening; a negative index means it
  // has none.
  if (AElement && AElement->OwnState() >= 0) {
    FStateMachine->SwitchToIndex(AElement->OwnState());
    RunState();
  } else {
    RunGuiState(AState);
  }
}

void TXBaseControl::RequestRestart()
{
  // Only notes the wish. Advance carries it out in a later frame, so a state that asks for it runs
  // to its end before the GUI is destroyed.
  if (InRunMode())
    FRestartRequested = true;
}

void TXBaseControl::SetElementState(TQVRBaseGuiControl* AElement, const String& AStateName)
{
  if (AElement)
    AElement->SetOwnState(FStateMachine->IndexOfState(AStateName));
}

String TXBaseControl::GetElementState(const TQVRBaseGuiControl* AElement) const
{
  return AElement && AElement->OwnState() >= 0 ? FStateMachine->GetStateName(AElement->OwnState()) : String();
}

// ---- the frame ----

void TXBaseControl::SizeToViewport()
{
  // Called both from Advance and from RenderContent, so a resized window is followed whichever
  // comes next. The layers take the root's area, not its content size.
  SetWidth(ViewportWidth());
  SetHeight(ViewportHeight());
  for (TXGuiLayer* L : {FLayer1, FLayer2, FLayer3}) {
    L->SetWidth(LogicWidth());
    L->SetHeight(LogicHeight());
  }
}

void TXBaseControl::FreeRemovalQueue()
{
  if (FRemovalQueue.empty())
    return;
  TGuiNotificationLock Lock(Scene());
  // FLastPressed is compared by address with elements here and with shortcuts elsewhere. Clearing
  // it before the free keeps a new object at the same address from passing for the one pressed
  // before.
  for (const auto& E : FRemovalQueue)
    if (E.get() == FLastPressed) {
      FLastPressed = nullptr;
      FPressCount = 0;
    }
  // Why a move first: freeing an element may queue another (its destructor runs no script, but a
  // callback of a freed child might).
  std::vector<std::unique_ptr<TQVRBaseGui>> Queue = std::move(FRemovalQueue);
  FRemovalQueue.clear();
  Queue.clear();
}

void TXBaseControl::Advance(const TQVRProgressTimes& ATimes)
{
  // Comes before the run mode test, so queued elements are freed outside run mode too.
  FreeRemovalQueue();
  if (!InRunMode())
    return;
  SizeToViewport();
  if (FRestartRequested) {
    // Cleared before the runs, so a restart asked for by one of these states is kept for the next
    // frame.
    FRestartRequested = false;
    DoDestroyGUI();
    DoCreateGUI();
    DoUpdateGUI();
  }
  // Runs before the timers are lowered, so it judges the key timer as the last frame left it.
  StepKeys();
  const Single Dt = Single(ATimes.DeltaTime);
  FKeyTimer -= Dt;
  FDoubleTimer -= Dt;
  // The time for a repeated press is over, so the next press counts as a first one.
  if (FDoubleTimer < 0) {
    FDoubleTimer = 0;
    FLastPressed = nullptr;
    FPressCount = 0;
  }
  FHintTimer -= Dt;
  // The timer falls below zero again in each following frame, so DoHint keeps being called until a
  // mouse move sets the delay anew.
  if (FHintTimer < 0) {
    FHintTimer = 0;
    DoHint();
  }
  StepProgress(ATimes.DeltaTime);
  // The mini-map, child 0, steps first: its markers blink and a picture marked stale is rendered
  // again.
  TXGuiLayer::Advance(ATimes);
  // Makes both positions equal, so a frame without a mouse move shows no movement.
  FPrevMouse = FMouse;
}

void TXBaseControl::StepKeys()
{
  const bool Expired = FKeyTimer <= 0;
  // Restarted at once for the next repeat. A newly pressed key lengthens it again further down.
  if (Expired)
    FKeyTimer = FKeyRepeatDelay;
  const std::vector<TXShortCutInfo*> Shortcuts = [this] {
    std::vector<TXShortCutInfo*> L;
    for (auto It = FShortcuts.rbegin(); It != FShortcuts.rend(); ++It)
      L.push_back(It->get());
    return L;
  }();
  // Repeats the held shortcuts that ProcessShortcuts marked as pressed. While a control takes the
  // keys, only those that ignore the focus repeat.
  auto Repeat = [&](bool AFocusOnly) {
    for (TXShortCutInfo* S : Shortcuts)
      if (FindShortcut(S->Name) == S && S->PressKind == spiRepeat && S->Pressed && (!AFocusOnly || S->IgnoreFocus))
        DoShortcut(*S);
  };
  TQVRBaseGuiControl* Focused = GetFocusedGuiControl();
  if (Focused && Focused->Events().Contains(ceKeyPress)) {
    Integer Key = TQVRKeyboard::FirstKeyPressed(0);
    // Printable keys win over control keys.
    if (Key > 0 && Key < 32)
      if (const Integer Printable = TQVRKeyboard::FirstKeyPressed(32))
        Key = Printable;
    const Byte Shift = TQVRKeyboard::GetShiftState();
    if (Key > 0) {
      bool Changed = false;
      // A changed key is reported as a release of the old one, if any, and a press of the new one,
      // so handlers see pairs.
      if (Key != FLastKey) {
        if (FLastKey) {
          Word Up = FLastKey;
          KeyUp(this, Up, FLastShift);
        }
        Word Down = Word(Key);
        KeyDown(this, Down, Shift);
        // The first repeat waits ten delays and later ones a single delay. With a delay of 0.05
        // that is 0.5 and then 0.05.
        FKeyTimer = 10 * FKeyRepeatDelay;
        Changed = true;
      }
      // A stroke is sent on the press and again at each expiry, while KeyDown comes only once.
      if (Changed || Expired) {
        Word Stroke = Word(Key);
        WideKeyPress(this, Stroke, Shift);
        // Keys that map to no character send no KeyPress.
        if (char C = TQVRKeyboard::KeyToChar(Key))
          KeyPress(this, C);
      }
      FLastKey = Word(Key);
      FLastShift = Shift;
    } else if (FLastKey) {
      Word Up = FLastKey;
      // Cleared before the call; FLastShift still holds the shift state from the last frame in
      // which the key was down.
      FLastKey = 0;
      KeyUp(this, Up, FLastShift);
    }
    if (Expired)
      Repeat(true);
  } else if (Expired) {
    // Without a state for it, the poll of all 255 codes is spared.
    if (!FStateNames[gsOnKeyDown].empty())
      for (Integer Code = 1; Code <= 255; ++Code)
        if (TQVRKeyboard::IsKeyDown(Code))
          DoKeyRepeat(Word(Code));
    Repeat(false);
  }
}

void TXBaseControl::StepProgress(Double ADeltaTime)
{
  // A zero or negative interval would spoil the division below. While progress is held or the root
  // hidden, the accumulated part is kept.
  if (!FProgressEnabled || FProgressHeld || FProgressInterval <= 0 || !Visible())
    return;
  // Counted in intervals, not in time: with an interval of 1000, a step of 0.05 adds 0.05, and the
  // state is due once the sum exceeds 1.
  FProgressAccumulator += ADeltaTime * 1000 / FProgressInterval;
  if (FProgressAccumulator > 1) {
    // At most one progress state a frame: whole intervals beyond the first are dropped.
    FProgressAccumulator -= std::floor(FProgressAccumulator);
    DoProgressGUI();
  }
}

void TXBaseControl::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  SizeToViewport();
  TXGuiLayer::RenderContent(ARci, ADrawSelf, ADrawChildren);
  // Drawn after all children, so the open list covers them, just as it is offered the mouse first.
  if (TXGuiComboBox* Combo = GetDroppedDownComboBox())
    Combo->DrawDropDown(ARci);
}

void TXBaseControl::FreeChildren()
{
  // The fixed layers and the mini-map stay because the root's fields name them. The loop runs over
  // a copy, since RemoveChild changes the list.
  for (TQVRBaseSceneObject* Child : std::vector<TQVRBaseSceneObject*>(Children()))
    if (Child != FLayer1 && Child != FLayer2 && Child != FLayer3 && Child != FMiniMap) {
      RemoveChild(Child, false);
      delete Child;
    }
  // The camera control may sit inside a layer that stays, so it is dropped explicitly.
  SetCameraControl(nullptr);
}

// ---- input ----

bool TXBaseControl::MouseDown(TQVRBaseGuiControl* ASender, TMouseButton AButton, Byte AShift, Integer AX, Integer AY)
{
  FLastButton = AButton;
  // A shortcut with a mouse button loses its chance of a double press when the pointer moved more
  // than 2 pixels on either axis: from X 100 to 102 it stays, to 103 it is dropped.
  for (const auto& S : FShortcuts)
    if (S.get() == FLastPressed && (S->Required & cGuiButtonBits) &&
        (std::abs(AX - FPressPoint.X) > 2 || std::abs(AY - FPressPoint.Y) > 2))
      FLastPressed = nullptr;
  // Stored after the comparison above, which needs the point of the previous press.
  FPressPoint = TPoint{AX, AY};
  TXGuiComboBox* Dropped = GetDroppedDownComboBox();
  if (Dropped && Dropped->ListBox() && Dropped->ListBox()->MouseDown(ASender, AButton, AShift, AX, AY))
    return true;
  const bool Taken = TXGuiLayer::MouseDown(ASender, AButton, AShift, AX, AY);
  // Asked again because the press may have closed the list or opened another. A press that ended
  // outside the list closes it.
  if (Dropped && GetDroppedDownComboBox() == Dropped) {
    const TQVRBaseGuiControl* Mouse = GetMouseGuiControl();
    const TXGuiListBox* List = Dropped->ListBox();
    if (!Mouse || (Mouse != List && !Mouse->IsChildOf(List)))
      Dropped->CloseUp();
  }
  return Taken;
}

bool TXBaseControl::MouseUp(TQVRBaseGuiControl* ASender, TMouseButton AButton, Byte AShift, Integer AX, Integer AY)
{
  FLastButton = AButton;
  // A release does not close the list; only the press does.
  if (TXGuiComboBox* Dropped = GetDroppedDownComboBox();
      Dropped && Dropped->ListBox() && Dropped->ListBox()->MouseUp(ASender, AButton, AShift, AX, AY))
    return true;
  return TXGuiLayer::MouseUp(ASender, AButton, AShift, AX, AY);
}

bool TXBaseControl::MouseMove(TQVRBaseGuiControl* ASender, Byte AShift, Integer AX, Integer AY)
{
  // Moved on before the elements are told, so their handlers already read the new position.
  FPrevMouse = FMouse;
  FMouse = TPoint{AX, AY};
  bool Taken = false;
  if (TXGuiComboBox* Dropped = GetDroppedDownComboBox(); Dropped && Dropped->ListBox())
    Taken = Dropped->ListBox()->MouseMove(ASender, AShift, AX, AY);
  if (!Taken)
    Taken = TXGuiLayer::MouseMove(ASender, AShift, AX, AY);
  // A button held (or a double click) drops the pending hint; any move restarts its delay.
  if (AShift & (cGuiButtonBits | cGuiDouble))
    SetWatched(FHintControl, nullptr);
  // A move event at the same place does not put off the hint.
  if (FMouse.X != FPrevMouse.X || FMouse.Y != FPrevMouse.Y)
    FHintTimer = FHintWaitDelay;
  // Runs whether or not an element took the move.
  DoMouseMoveGUI();
  return Taken;
}

TQVRBaseGuiControl* TXBaseControl::GetHoveredControl() const
{
  TQVRBaseGuiControl* C = GetMouseGuiControl();
  // The root and its fixed layers fill the whole view, so the pointer over one of them counts as
  // over nothing.
  return C == this || IsFixedLayer(C) ? nullptr : C;
}

bool TXBaseControl::IsOnMiniMap(Integer AX, Integer AY) const
{
  if (!FMiniMap || !FMiniMap->Visible())
    return false;
  // The aligned point is the centre of the map. With the centre at 100 and a width of 50 it covers
  // X 75 to 125, both edges included.
  const Integer CX = Integer(std::lround(FMiniMap->AlignX(ViewportWidth())));
  const Integer CY = Integer(std::lround(FMiniMap->AlignY(ViewportHeight())));
  const Integer W = Integer(std::lround(FMiniMap->Width())), H = Integer(std::lround(FMiniMap->Height()));
  const Integer Left = CX - Integer(std::lround(W / 2.0)), Top = CY - Integer(std::lround(H / 2.0));
  return AX >= Left && AX <= Left + W && AY >= Top && AY <= Top + H;
}

namespace {

// The texture of the GUI library's material of that name, its image made of the class given.
TQVRTexture* GuiMaterialTexture(const TXButtonCollection* AButtons, const String& AName, const char* AImageClass)
{
  TQVRMaterialLibrary* Library = GuiButtonLibrary(AButtons);
  TQVRLibMaterial* M = Library ? Library->Materials()->FindByName(AName) : nullptr;
  if (!M)
    return nullptr;
  TQVRTexture* T = M->Material()->GetTexture();
  // Sets the image class first, so that the callers' casts to that class can succeed.
  T->SetImageClassName(AImageClass);
  return T;
}

}  // namespace

bool TXBaseControl::SetMaterialPicture(const String& AMaterialName, const TGraphic* APicture)
{
  TQVRTexture* T = GuiMaterialTexture(ButtonCollection(), AMaterialName, "TQVRPersistentImage");
  auto* Image = T ? dynamic_cast<TQVRPersistentImage*>(T->Image()) : nullptr;
  if (!Image)
    return false;
  // The GL handles of the old picture are dropped before the new one is put in.
  T->FreeGLHandles();
  Image->Picture()->SetGraphic(APicture);
  T->SetEnabled(true);
  return true;
}

bool TXBaseControl::SetMaterialToMiniMap(const String& AMaterialName)
{
  if (!FMiniMap)
    return false;
  TQVRTexture* T = GuiMaterialTexture(ButtonCollection(), AMaterialName, "TQVRRefTextureImage");
  auto* Image = T ? dynamic_cast<TQVRRefTextureImage*>(T->Image()) : nullptr;
  if (!Image)
    return false;
  // The material takes whatever the mini-map shows, and a custom material goes before the rendered
  // picture.
  TQVRMaterial* Source = FMiniMap->UseCustomMaterial() ? FMiniMap->CustomMaterial() : FMiniMap->PictureMaterial();
  TQVRTexture* From = Source->GetTexture();
  // The picture's image is made now, so the reference holds across the picture's renders.
  if (Source == FMiniMap->PictureMaterial()) {
    From->SetImageClassName("TQVRPersistentImage");
    FMiniMap->SharePicture();
  }
  T->FreeGLHandles();
  // Refers to the image instead of copying it, so later changes to the map's picture reach this
  // material too.
  Image->SetReferencedImage(From->Image());
  T->SetEnabled(true);
  return true;
}

// ---- shortcuts ----

void TXBaseControl::RegisterShortcut(const String& AShortcutText, const String& AExcludeText, bool AIgnoreFocus,
                                     Integer ATag, const String& AStateName, const String& AName,
                                     TXShortcutPressKind APressKind)
{
  const String State = Trim(AStateName);
  if (State.empty() || APressKind == spiNone || AName.empty())
    return;
  Byte ExcludeBits = 0, Required = 0;
  Integer ExcludeKey = 0, Key = 0;
  // Both texts are parsed before anything is stored, so an unreadable one leaves a shortcut of
  // that name as it was.
  if (!TQVRKeyboard::ParseShortCut(AExcludeText, ExcludeBits, ExcludeKey) ||
      !TQVRKeyboard::ParseShortCut(AShortcutText, Required, Key))
    return;
  // Registering a known name again updates the entry in place, and its place in the order and its
  // pressed mark stay.
  TXShortCutInfo* S = FindShortcut(AName);
  if (!S) {
    FShortcuts.push_back(std::make_unique<TXShortCutInfo>());
    S = FShortcuts.back().get();
    S->Name = AName;
  }
  S->IgnoreFocus = AIgnoreFocus;
  S->Shortcut = AShortcutText;
  S->Key = Key & 0xFF;
  S->Required = Required;
  S->Tag = ATag;
  S->PressKind = APressKind;
  S->State = State;
  // A bit both required and excluded could never be satisfied, so the requirement wins: excluded
  // 0x06 with required 0x04 leaves 0x02.
  S->Excluded = Byte(ExcludeBits & ~Required);
}

void TXBaseControl::UnregisterShortcut(const String& AName)
{
  for (auto It = FShortcuts.begin(); It != FShortcuts.end(); ++It)
    if (SameText((*It)->Name, AName)) {
      // The record is freed by the erase, so its address must not stay behind as the last one
      // pressed.
      if (It->get() == FLastPressed)
        FLastPressed = nullptr;
      FShortcuts.erase(It);
      // The erase has invalidated the iterator, so the loop must end here.
      return;
    }
}

// Ignores letter case. The records are allocated one by one, so the pointer holds while others are
// added, until this one is unregistered.
TXShortCutInfo* TXBaseControl::FindShortcut(const String& AName) const
{
  for (const auto& S : FShortcuts)
    if (SameText(S->Name, AName))
      return S.get();
  return nullptr;
}

void TXBaseControl::ExecuteShortcut(const String& AName)
{
  // Runs the shortcut without looking at the keys, the focus or its press kind.
  if (TXShortCutInfo* S = FindShortcut(AName))
    DoShortcut(*S);
}

TXShortcutPressKind TXBaseControl::StrToShortcutPressKind(const String& AText)
{
  // The names must stand in the order of the enum. Unknown text gives spiNone, which
  // RegisterShortcut refuses.
  for (Integer I = 0; I < 4; ++I)
    if (SameText(AText, ShortcutPressKindNames[I]))
      return TXShortcutPressKind(I);
  return spiNone;
}

void TXBaseControl::ProcessShortcuts()
{
  // Read once, so all shortcuts of this pass are judged by the same shift state.
  const Byte Shift = TQVRKeyboard::GetShiftState();
  auto Active = [Shift](const TXShortCutInfo& S) {
    // Other modifiers than the required ones do no harm unless excluded: required 0x04 with
    // excluded 0x02 accepts a state of 0x05 but not 0x06.
    return TQVRKeyboard::IsKeyDown(S.Key) && (Shift & S.Required) == S.Required && (Shift & S.Excluded) == 0;
  };
  // A state run may register or remove shortcuts: each entry is looked up again before it acts.
  std::vector<TXShortCutInfo*> Order;
  // The latest registered comes first.
  for (auto It = FShortcuts.rbegin(); It != FShortcuts.rend(); ++It)
    Order.push_back(It->get());
  auto Live = [this](const TXShortCutInfo* S) {
    // Compares addresses only, so a record removed meanwhile is not read.
    return std::any_of(FShortcuts.begin(), FShortcuts.end(), [S](const auto& P) { return P.get() == S; });
  };
  // Releases are handled first and regardless of the focus, so a shortcut does not stay marked as
  // pressed when a control takes the keys.
  for (TXShortCutInfo* S : Order) {
    if (!Live(S) || Active(*S))
      continue;
    const bool Was = S->Pressed;
    // Cleared before the run, which may unregister this very shortcut.
    S->Pressed = false;
    if (Was && S->PressKind == spiUp)
      DoShortcut(*S);
  }
  // Read after the releases, since a state run there may have moved the focus.
  const TQVRBaseGuiControl* Focused = GetFocusedGuiControl();
  const bool FocusOnly = Focused && Focused->Events().Contains(ceKeyPress);
  for (TXShortCutInfo* S : Order) {
    if (!Live(S) || (FocusOnly && !S->IgnoreFocus) || !Active(*S))
      continue;
    // Acts only on the change from released to held. Further repeats come from StepKeys.
    if (!S->Pressed && S->PressKind != spiUp) {
      if (S->PressKind == spiRepeat)
        FKeyTimer = 10 * FKeyRepeatDelay;
      S->Pressed = true;
      DoShortcut(*S);
    } else {
      // An spiUp shortcut is only marked here; the first loop runs it once its keys are let go.
      S->Pressed = true;
    }
  }
}

// ---- elements ----

void TXBaseControl::WireElement(TQVRBaseGuiControl* AElement, const String& AName, Integer ATag)
{
  AElement->OnMouseEnter = [this](TQVRBaseGuiControl* S) { DoMouseEnterGui(S); };
  AElement->OnMouseLeave = [this](TQVRBaseGuiControl* S, Byte) { DoMouseLeaveGui(S); };
  AElement->SetName(AName);
  // A cursor the element already brought with it is kept.
  if (AElement->Cursor() <= 0)
    AElement->SetCursor(DefaultCursorIndex());
  AElement->SetTag(ATag);
}

TXButton* TXBaseControl::AddButton(const String& ATemplateName, const String& AName, TQVRBaseGuiControl* AParent,
                                   Integer ATag)
{
  // Null comes back when the collection or the parent is missing, or when the collection makes no
  // button from the template.
  if (!ButtonCollection() || !AParent)
    return nullptr;
  TGuiNotificationLock Lock(Scene());
  TXButton* B = ButtonCollection()->CreateElement(AParent, ATemplateName);
  if (!B)
    return nullptr;
  B->OnPress = [this](TXButton* S) { DoButtonPress(S); };
  B->OnUnPress = [this](TXButton* S) { DoButtonUnPress(S); };
  B->OnClick = [this](TXButton* S) { DoButtonClick(S); };
  B->OnFadeInEnd = [this](TQVRBaseGuiControl* S) { DoFadeIn(S); };
  B->OnFadeOutEnd = [this](TQVRBaseGuiControl* S) { DoFadeOut(S); };
  B->OnFadeFreezeEnd = [this](TQVRBaseGuiControl* S) { DoFadeFreeze(S); };
  WireElement(B, AName, ATag);
  if (B->Cursor() < 1)
    B->SetCursor(DefaultCursorIndex());
  return B;
}

TXButton* TXBaseControl::AddButtonToLayer1(const String& ATemplateName, const String& AName, Integer ATag)
{
  return AddButton(ATemplateName, AName, FLayer1, ATag);
}

TQVRBaseGuiControl* TXBaseControl::HookControlEvents(const String& AName, const String& AClassName,
                                                     TQVRBaseGuiControl* AParent, Integer ATag)
{
  const TClass Class = FindGuiClass(AClassName);
  if (!AParent || !Class)
    return nullptr;
  TGuiNotificationLock Lock(Scene());
  TQVRBaseSceneObject* Made = AParent->CreateChild(Class);
  auto* E = dynamic_cast<TQVRBaseGuiControl*>(Made);
  // A class that is no control cannot be wired, so the object just made is taken out and deleted
  // rather than left in the tree.
  if (!E) {
    AParent->RemoveChild(Made, false);
    delete Made;
    return nullptr;
  }
  auto Press = [this](TQVRBaseGuiControl* S, TMouseButton, Byte, Integer, Integer) { DoButtonPress(S); };
  auto UnPress = [this](TQVRBaseGuiControl* S, TMouseButton, Byte, Integer, Integer) { DoButtonUnPress(S); };
  auto Select = [this](TQVRBaseGuiControl* S) { DoSelect(S); };
  // The first matching type decides which events stand for a press or a choice. Types without
  // events of their own report through the plain mouse events.
  if (auto* B = dynamic_cast<TXButton*>(E)) {
    B->OnPress = [this](TXButton* S) { DoButtonPress(S); };
    B->OnUnPress = [this](TXButton* S) { DoButtonUnPress(S); };
    B->OnClick = [this](TXButton* S) { DoButtonClick(S); };
  } else if (auto* L = dynamic_cast<TXGuiLayer*>(E)) {
    // Set before any layout is loaded into the new layer, whose elements draw with these.
    L->SetCollections(Collections());
    L->OnMouseDown = Press;
    L->OnMouseUp = UnPress;
  } else if (auto* Scroll = dynamic_cast<TXGuiScroll*>(E)) {
    Scroll->OnScroll = [this](TXGuiScroll* S) { DoScroll(S); };
  } else if (auto* List = dynamic_cast<TXGuiListBox*>(E)) {
    List->OnSelect = Select;
  } else if (auto* Combo = dynamic_cast<TXGuiComboBox*>(E)) {
    Combo->OnSelect = Select;
  } else if (auto* Pages = dynamic_cast<TXGuiPageControl*>(E)) {
    Pages->OnChange = Select;
  } else {
    E->OnMouseDown = Press;
    E->OnMouseUp = UnPress;
  }
  // Apart from the chain above because the types overlap: a layer is an image control as well and
  // gets the library and the fade events in addition.
  if (auto* Image = dynamic_cast<TQVRImageGuiControl*>(E)) {
    // Without a library the element keeps its own instead of being set to null.
    if (TQVRMaterialLibrary* Library = GuiButtonLibrary(ButtonCollection()))
      Image->SetMaterialLibrary(Library);
    Image->OnFadeInEnd = [this](TQVRBaseGuiControl* S) { DoFadeIn(S); };
    Image->OnFadeOutEnd = [this](TQVRBaseGuiControl* S) { DoFadeOut(S); };
    Image->OnFadeFreezeEnd = [this](TQVRBaseGuiControl* S) { DoFadeFreeze(S); };
  } else if (auto* Back = dynamic_cast<TXGuiBackground*>(E)) {
    if (TQVRMaterialLibrary* Library = GuiButtonLibrary(ButtonCollection()))
      Back->SetMaterialLibrary(Library);
  }
  WireElement(E, AName, ATag);
  return E;
}

TQVRBaseGuiControl* TXBaseControl::AddElementToLayer1(const String& AName, const String& AClassName, Integer ATag)
{
  return HookControlEvents(AName, AClassName, FLayer1, ATag);
}

TXButton* TXBaseControl::AddTemplateElement(TQVRBaseGuiControl* AParent, const String& ATemplateName)
{
  if (!ButtonCollection() || !AParent)
    return nullptr;
  TXButton* B = ButtonCollection()->CreateElement(AParent, ATemplateName);
  // Only links the button to its parent. Unlike AddButton, no root callbacks, name or tag are set.
  if (B)
    TXButtonCollection::LinkToTemplateParent(AParent, B);
  return B;
}

void TXBaseControl::ApplyButtonTemplate(TXButton* AButton, const String& ATemplateName)
{
  if (!AButton || !ButtonCollection())
    return;
  ButtonCollection()->SetupElement(AButton, ATemplateName);
  // The earlier callbacks go, and WireElement brings back only enter and leave. The button takes
  // the template's name, tag 0 and no own state, so the callbacks of AddButton must be set anew if
  // wanted.
  AButton->OnPress = AButton->OnUnPress = AButton->OnClick = nullptr;
  AButton->OnMouseDown = AButton->OnMouseUp = nullptr;
  AButton->OnMouseMove = nullptr;
  WireElement(AButton, ATemplateName, 0);
  AButton->SetOwnState(-1);
}

void TXBaseControl::ClearElements()
{
  TGuiNotificationLock Lock(Scene());
  // The three layers are emptied but stay; the root's other children follow, except the mini-map.
  for (TXGuiLayer* L : {FLayer1, FLayer2, FLayer3})
    if (L)
      L->FreeChildren();
  FreeChildren();
}

bool TXBaseControl::IsQueuedForRemoval(const TQVRBaseGui* AElement) const
{
  return std::any_of(FRemovalQueue.begin(), FRemovalQueue.end(), [AElement](const auto& E) { return E.get() == AElement; });
}

void TXBaseControl::HideLayer(TQVRBaseGui* AElement)
{
  // The root and its fixed layers stay: the root's fields name them.
  if (!AElement || AElement == this || IsFixedLayer(AElement) || IsQueuedForRemoval(AElement))
    return;
  TGuiNotificationLock Lock(Scene());
  // The queue owns the element from here on and frees it in the next Advance, so an element's own
  // callback can ask for its removal. An element queued twice would be freed twice, hence the test
  // above.
  FRemovalQueue.emplace_back(AElement);
  AElement->SetVisible(false);
  // Out of the tree, so that freeing the old parent does not delete it as well.
  AElement->Reparent(nullptr);
}

void TXBaseControl::ShareCollections()
{
  TQVRMaterialLibrary* Library = GuiButtonLibrary(ButtonCollection());
  for (TXGuiLayer* L : {FLayer1, FLayer2, FLayer3}) {
    // Each layer gets a copy, so this has to run again after the root's collections change.
    L->SetCollections(Collections());
    L->SetDefaultCursorIndex(DefaultCursorIndex());
    // A layer that already has a library keeps it.
    if (Library && !L->GetMaterialLibrary())
      L->SetMaterialLibrary(Library);
  }
}

bool TXBaseControl::LoadLayout(TQVRBaseGuiControl* AElement, const String& AFileName)
{
  if (!AElement)
    return false;
  TGuiNotificationLock Lock(Scene());
  // What a layer builds draws with the root's collections.
  ShareCollections();
  // The root acts as the building layer for an element that is no layer itself. EReadError for an
  // oversized layout passes through to the caller.
  return ApplyLayout(AElement, AFileName);
}
