// The behaviour tabs of the property editor: the state machine (its script in the script editor,
// the states it runs and how it ticks), the frame animation (with its cycles list in the animation
// cycles editor), the sound and the particle effect.
#include "editor/objects/properties_form.h"

#include <QGridLayout>
#include <QPushButton>

#include "editor/objects/animation_cycles_form.h"
#include "editor/shell/aix_editor.h"
#include "forms/dialogs.h"
#include "game/environment/animation_cycles.h"
#include "game/objects/properties.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "rtl/codepage.h"

namespace {

// Builds the tabs for the state machine, frame animation, sound and particle effect, and opens two
// modal editors from them. Most rows bind directly to a member of a property class; the machine's
// file name and the tag states name go through accessor lambdas instead. Both button handlers look
// their object up from FClassProperties, stop if there is none, hand it to an editor window, show
// that window modally and then pass nullptr to take the object back. The items here serve both
// random offset combo boxes of the frame animation tab.
const std::vector<String> SwitchAnimationItems = {"acsaDefault", "acsaFirst", "acsaRandom"};

// A button on a line of its own below the tab's rows.
QPushButton* AddBehaviourButton(const TXPropertyTab& ATab, const char* AName, const char* ACaption)
{
  const int Line = ATab.Grid->rowCount();
  auto* Button = new QPushButton(ACaption, ATab.Page);
  Button->setObjectName(AName);
  ATab.Grid->addWidget(Button, Line, 1);
  return Button;
}

}  // namespace

void TFormProperties::CreateBehaviourTabs()
{
  using M = TXStateMachineProperty;
  // The file name belongs to the machine object and not to the property class, so there is no
  // member to bind. The row is made bare and gets its accessors by hand.
  TXFieldRow MachineFile = XRow("EditStateMachineLoadFromFile", "State Machine Load From File", fkText);
  // The name only: the named file is not loaded, so the machine keeps its states.
  MachineFile.GetText = [](const TXBaseProperty& P) {
    // A property may have no machine; the field then shows an empty text instead of following a
    // null pointer.
    const TXStateMachine* Machine = static_cast<const M&>(P).StateMachine();
    return Machine ? Machine->FileName() : String();
  };
  // With no machine there is nowhere to keep the name, so the typed text is dropped without an
  // error.
  MachineFile.SetText = [](TXBaseProperty& P, const String& V) {
    if (TXStateMachine* Machine = static_cast<M&>(P).StateMachine())
      Machine->SetFileName(V);
  };
  TXFieldRow TagStates = XRow("EditStateMachineTagStatesChangedStateName", "TagStates Changed StateName", fkText);
  // This value is reached through a getter and a setter method, so lambdas take the place of a
  // member pointer. The casts are unchecked and rely on the tab passing a TXStateMachineProperty.
  TagStates.GetText = [](const TXBaseProperty& P) { return static_cast<const M&>(P).TagStatesChangedStateName(); };
  TagStates.SetText = [](TXBaseProperty& P, const String& V) { static_cast<M&>(P).SetTagStatesChangedStateName(V); };
  // The two rows made by hand are moved into the table at the places where they should appear, so
  // neither variable may be used after this call.
  SetTabRows(
      "StateMachineProperty",
      {XFlagRow<M>("CheckBoxStateMachinePropertyActive", "Active", &M::Active), std::move(MachineFile),
       XTextRow<M>("EditDefaultInitStateName", "Default Init State Name", &M::DefaultInitStateName),
       XTextRow<M>("EditDefaultRunStateName", "Default Run State Name", &M::DefaultRunStateName),
       XChoiceRow<M>("ComboBoxStateMachineProgressOption", "State Machine Progress Option",
                     &M::StateMachineProgressOption, {"smpoVisible", "smpoAlways", "smpoActive", "smpoNever"}),
       XChoiceRow<M>("ComboBoxStateMachineProgressChildrenOption", "State Machine Progress Children Option",
                     &M::StateMachineProgressChildrenOption,
                     {"smpcoHigherPriority", "smpcoLowerPriority", "smpcoAnyPriority", "smpcoNever"}),
       XIntRow<M>("EditStateMachinePriority", "State Machine Priority", &M::StateMachinePriority),
       XIntRow<M>("EditStateMachineInterval", "State Machine Interval", &M::StateMachineInterval),
       XTextRow<M>("EditPropertyDesignTimeInitStateName", "Design Time Init State Name", &M::DesignTimeInitStateName),
       XTextRow<M>("EditPropertyDesignTimeRunStateName", "Design Time Run State Name", &M::DesignTimeRunStateName),
       XTextRow<M>("EditStateMachineAfterLoadName", "After Load State Name", &M::AfterLoadStateName),
       XTextRow<M>("EditStateMachineInLoadName", "In Load State Name", &M::InLoadStateName),
       XTextRow<M>("EditStateMachineBeforeSaveName", "Before Save State Name", &M::BeforeSaveStateName),
       std::move(TagStates)},
      1);
  // This has to follow SetTabRows, because the helper puts the button on the line after those
  // present at the time of the call.
  ButtonStateMachineEdit = AddBehaviourButton(*FindTab("StateMachineProperty"), "ButtonStateMachineEdit", "Edit");
  connect(ButtonStateMachineEdit, &QPushButton::clicked, this, Guarded([this] { ButtonStateMachineEditClick(); }));

  using F = TXFrameAnimationProperty;
  // The Frame Animation Cycles LibName row edits the very name by which the button below finds its
  // list, so a name typed there decides which list is opened.
  SetTabRows(
      "FrameAnimationProperty",
      {XTextRow<F>("EditDefaultFrameAnimationName", "Default Frame Animation Name", &F::DefaultFrameAnimationName),
       XChoiceRow<F>("ComboBoxDefaultFrameAnimationMode", "Default Frame Animation Mode", &F::DefaultFrameAnimationMode,
                     {"aamNone", "aamPlayOnce", "aamLoop", "aamBounceForward", "aamBounceBackward", "aamLoopBackward"}),
       XChoiceRow<F>("ComboBoxFrameAnimationSynchronizeOption", "Frame Animation Synchronize Option",
                     &F::FrameAnimationSynchronizeOption, {"fasoInherited", "fasoFrame", "fasoAnimation", "fasoNone"}),
       XFlagRow<F>("CheckBoxFrameAnimationSwitchChildren", "Frame Animation Switch Children",
                   &F::FrameAnimationSwitchChildren),
       XTextRow<F>("EditDefaultFrameAnimationCycles", "Default Frame Animation Cycles",
                   &F::DefaultFrameAnimationCycles),
       XTextRow<F>("EditFrameAnimationCyclesLibName", "Frame Animation Cycles LibName",
                   &F::FrameAnimationCyclesLibName),
       XChoiceRow<F>("ComboBoxRandomOffsetFrameAnimationCycles", "Random Offset Frame Animation Cycles",
                     &F::RandomOffsetFrameAnimationCycles, SwitchAnimationItems),
       XChoiceRow<F>("ComboBoxRandomOffsetFrameAnimation", "Random Offset Frame Animation",
                     &F::RandomOffsetFrameAnimation, SwitchAnimationItems)},
      1);
  // As with the state machine button, the rows must already be in the grid for the button to land
  // below them.
  ButtonEditFrameAnimationCyclesList = AddBehaviourButton(
      *FindTab("FrameAnimationProperty"), "ButtonEditFrameAnimationCyclesList", "Edit Frame Animation Cycles List");
  connect(ButtonEditFrameAnimationCyclesList, &QPushButton::clicked, this,
          Guarded([this] { ButtonEditFrameAnimationCyclesListClick(); }));

  using S = TXSoundProperty;
  SetTabRows("SoundProperty", {XTextRow<S>("EditSoundLibraryName", "Sound Library Name", &S::SoundLibraryName),
                               XTextRow<S>("EditSoundSourceName", "SoundSourceName", &S::SoundSourceName),
                               XNumberRow<S>("EditSoundRadius", "SoundRadius", &S::SoundRadius),
                               XNumberRow<S>("EditSoundVolume", "SoundVolume", &S::SoundVolume)});

  using X = TXPFXProperty;
  // LibSourceID names its field kind, fkInteger, explicitly, while the priority and interval rows
  // of the state machine tab leave the kind to XIntRow.
  SetTabRows("PFXProperty", {XIntRow<X>("EditLibSourceID", "LibSourceID", &X::LibSourceID, fkInteger),
                             XTextRow<X>("EditLibSourceName", "LibSourceName", &X::LibSourceName),
                             XTextRow<X>("EditLibManagerName", "LibManagerName", &X::LibManagerName)});
}

void TFormProperties::ButtonStateMachineEditClick()
{
  // A missing set and a set without a machine both end as null, so one test covers the two cases.
  TXStateMachine* Machine = FClassProperties ? FClassProperties->StateMachineProperty()->StateMachine() : nullptr;
  if (!Machine)
    return;
  // The editor is reached through a function and not created here, so the machine is lent to it
  // for the time of the dialog and must be taken back afterwards.
  TAIXEditor* Editor = GetAIXEditor();
  // A placed object's set goes with the map, and so does its own machine.
  Editor->SetStateMachine(Machine, FClassProperties->Owner() != nullptr);
  Editor->ShowModal();
  // ShowModal returns when the editor is closed, so the machine stays with it throughout the
  // editing. Passing null then keeps the editor from holding a machine that may go away with its
  // set.
  Editor->SetStateMachine(nullptr);
}

void TFormProperties::ButtonEditFrameAnimationCyclesListClick()
{
  // Three cases end in null and share the message below: no set bound, no animations library
  // loaded, or a library that does not find the name. The tests run from left to right, so neither
  // pointer is followed while null.
  TXAnimationCyclesList* List =
      FClassProperties && AnimationsLibrary
          ? AnimationsLibrary->FindCyclesList(FClassProperties->FrameAnimationProperty()->FrameAnimationCyclesLibName)
          : nullptr;
  if (!List) {
    ShowMessage(Utf8ToWide("Unknown animations library name or no library reference"));
    return;
  }
  TFormAnimationCycles* Window = GetFormAnimationCycles();
  Window->SetCyclesList(List);
  // The window is asked whether it holds a list after the handover. If it reports none, it is not
  // shown and there is nothing to take back.
  if (!Window->CyclesList())
    return;
  Window->ShowModal();
  // Runs after the window has closed, so the list is not left with it once the library or the set
  // changes.
  Window->SetCyclesList(nullptr);
}
