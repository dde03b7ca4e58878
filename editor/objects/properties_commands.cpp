// The Cmds tab of the property editor: the default command, the command list, and the fields of
// the command selected in it. "Add" appends a nameless command before it asks for the name; the
// list shows names as they were at its last refill.
#include "editor/objects/properties_form.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include <type_traits>

#include "editor/shell/frm_tools.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "game/objects/cmds.h"
#include "game/objects/properties.h"
#include "game/objects/state_machine_property.h"
#include "rtl/codepage.h"
#include "rtl/format.h"

namespace {

// Rows of the selected command. The table's target is the Cmds record while a command is selected
// (nil otherwise), and each row reaches the command through the form.
using TCmdOf = std::function<TXCmd*()>;

// A flag (bool), text (String, AKind fkText or fkMemo), integer (Integer) or name list (TStringList,
// with its buttons) of the command.
template <class T>
TXFieldRow CmdRow(const char* AName, const char* ACaption, TXFieldKind AKind, T TXCmd::*AField, const TCmdOf& ACmd,
                  std::vector<String> AButtons = {})
{
  // Starts from a bare row and then sets one getter and setter pair, chosen by the type of the
  // field. AKind is not checked against that type, so the caller has to pass two that fit: fkFlag
  // with a bool, fkNameList with a TStringList.
  TXFieldRow Row = XRow(AName, ACaption, AKind);
  Row.Buttons = std::move(AButtons);
  // The lambda outlives this call, so it captures copies of the member pointer and of ACmd. The
  // property argument is ignored; the command is fetched anew on each access and dereferenced
  // untested, so these accessors may run only while a command is selected. The return type is
  // written out because the lambda would otherwise return a copy.
  const auto Get = [AField, ACmd](const TXBaseProperty&) -> const T& { return ACmd()->*AField; };
  // The choice is made at compile time and the branches not taken are not instantiated, so
  // accessors of one type are not matched against the slots of another.
  if constexpr (std::is_same_v<T, TStringList>) {
    Row.GetList = Get;
    // Assign copies the strings into the command's own list, so the command does not depend on the
    // list passed in.
    Row.SetList = [AField, ACmd](TXBaseProperty&, const TStrings& V) { (ACmd()->*AField).Assign(&V); };
  } else {
    const auto Set = [AField, ACmd](TXBaseProperty&, const T& V) { ACmd()->*AField = V; };
    if constexpr (std::is_same_v<T, bool>) {
      Row.GetFlag = Get;
      Row.SetFlag = Set;
    } else if constexpr (std::is_same_v<T, String>) {
      Row.GetText = Get;
      Row.SetText = Set;
    } else {
      // Types other than list, bool and String end up here, so a field of a new type would be
      // treated as an integer unless it gets its own branch above.
      Row.GetInt = Get;
      Row.SetInt = Set;
    }
  }
  return Row;
}

}  // namespace

void TFormProperties::CreateCommandsTab()
{
  // The table is empty because the default command field and the command list are made by hand
  // below, and the command's fields come later as detail rows.
  SetTabRows("CmdsProperty", {});
  TXPropertyTab& Tab = *FindTab("CmdsProperty");
  const int Line = Tab.Grid->rowCount();
  Tab.Grid->addWidget(new QLabel("Default Cmd", Tab.Page), Line, 0);
  EditDefaultCmd = new QLineEdit(Tab.Page);
  EditDefaultCmd->setObjectName("EditDefaultCmd");
  Tab.Grid->addWidget(EditDefaultCmd, Line, 1);
  // Qt emits textChanged for changes made by code as well as for typing, so code that sets this
  // field can reach the handler unless it blocks the signal.
  connect(EditDefaultCmd, &QLineEdit::textChanged, this, Guarded([this] { EditDefaultCmdChange(); }));
  ListBoxCmd = XAddListLine(Tab.Page, Tab.Grid, "ListBoxCmd", "Cmd", "ButtonCmdAdd", "ButtonCmdRemove", ButtonCmdAdd,
                            ButtonCmdRemove);
  // The height is fixed so that a long command list scrolls instead of pushing the many detail
  // rows further down.
  ListBoxCmd->setFixedHeight(90);
  connect(ListBoxCmd, &QListWidget::itemClicked, this, Guarded([this] { ListBoxCmdClick(); }));
  connect(ButtonCmdAdd, &QPushButton::clicked, this, Guarded([this] { ButtonCmdAddClick(); }));
  connect(ButtonCmdRemove, &QPushButton::clicked, this, Guarded([this] { ButtonCmdRemoveClick(); }));

  // The rows take copies of this accessor. It asks for the selection when called, so they need no
  // rebuilding when another command is chosen.
  const TCmdOf Cmd = [this] { return SelectedCmd(); };
  // The field type is deduced from the member pointer and has to agree with the kind beside it:
  // Hint is a String shown as fkMemo, Enable a bool shown as fkFlag. The closing lambda supplies
  // the target, and its null is what keeps the accessors from running without a command.
  FCmdRows = DetailRows(
      "CmdsProperty",
      {CmdRow("EditCmdName", "Name", fkText, &TXCmd::Name, Cmd),
       CmdRow("EditCmdID", "Cmd ID", fkIntegerNormalised, &TXCmd::ID, Cmd),
       CmdRow("EditButtonName", "Button Name", fkText, &TXCmd::ButtonName, Cmd),
       CmdRow("CheckBoxCmdEnable", "Cmd Enable", fkFlag, &TXCmd::Enable, Cmd),
       CmdRow("CheckBoxCmdVisible", "Cmd Visible", fkFlag, &TXCmd::Visible, Cmd),
       CmdRow("CheckBoxCmdNeedTargetUnit", "Need Target Unit", fkFlag, &TXCmd::NeedTargetUnit, Cmd),
       CmdRow("CheckBoxCmdNeedTargetPlayableUnit", "Need Target Playable Unit", fkFlag, &TXCmd::NeedTargetPlayableUnit,
              Cmd),
       CmdRow("CheckBoxCmdNeedTargetFriendUnit", "Need Target Friend Unit", fkFlag, &TXCmd::NeedTargetFriendUnit, Cmd),
       CmdRow("CheckBoxCmdNeedTargetEnemyUnit", "Need Target Enemy Unit", fkFlag, &TXCmd::NeedTargetEnemyUnit, Cmd),
       CmdRow("CheckBoxCmdNeedTargetArrowLine", "Need Target Arrow Line", fkFlag, &TXCmd::NeedTargetArrowLine, Cmd),
       CmdRow("CheckBoxCmdNeedTargetStretchLine", "Need Target Stretch Line", fkFlag, &TXCmd::NeedTargetStretchLine,
              Cmd),
       CmdRow("CheckBoxCmdNeedTargetTerrain", "Need Target Terrain", fkFlag, &TXCmd::NeedTargetTerrain, Cmd),
       CmdRow("CheckBoxCmdNeedTargetWater", "Need Target Water", fkFlag, &TXCmd::NeedTargetWater, Cmd),
       CmdRow("CheckBoxCmdNeedTargetSky", "Need Target Sky", fkFlag, &TXCmd::NeedTargetSky, Cmd),
       CmdRow("ListBoxCmdNeedTargetClassificationUnits", "Need Target Classification Units", fkNameList,
              &TXCmd::NeedTargetClassificationUnits, Cmd,
              {"ButtonCmdNeedTargetClassificationUnitsAdd", "ButtonCmdNeedTargetClassificationUnitsRemove"}),
       CmdRow("ListBoxCmdNeedTargetBaseNameUnits", "Need Target Base Name Units", fkNameList,
              &TXCmd::NeedTargetBaseNameUnits, Cmd,
              {"ButtonCmdNeedTargetBaseNameUnitsAdd", "ButtonCmdNeedTargetBaseNameUnitsRemove"}),
       CmdRow("ListBoxCmdNeedChildrenBaseNameUnits", "Need Children Base Name Units", fkNameList,
              &TXCmd::NeedChildrenBaseNameUnits, Cmd,
              {"ButtonCmdNeedChildrenBaseNameUnitsAdd", "ButtonCmdNeedChildrenBaseNameUnitsRemove"}),
       CmdRow("EditCmdParentIndex", "Cmd Parent Index", fkIntegerNormalised, &TXCmd::ParentIndex, Cmd),
       CmdRow("EditCmdPriority", "Cmd Priority", fkIntegerNormalised, &TXCmd::Priority, Cmd),
       CmdRow("CheckBoxCmdHasChildren", "Cmd Has Children", fkFlag, &TXCmd::HasChildren, Cmd),
       CmdRow("MemoCmdHint", "Cmd Hint", fkMemo, &TXCmd::Hint, Cmd),
       CmdRow("MemoCmdDescription", "Description", fkMemo, &TXCmd::Description, Cmd),
       CmdRow("EditCmdHotKey", "Cmd Hot Key", fkText, &TXCmd::HotKey, Cmd),
       CmdRow("EditCmdStateName", "Cmd State Name", fkText, &TXCmd::StateName, Cmd),
       CmdRow("CheckBoxCmdsPropertyStateRun", "State Run", fkFlag, &TXCmd::StateRun, Cmd)},
      [this]() -> TXBaseProperty* { return SelectedCmd() ? FClassProperties->CmdsProperty() : nullptr; });
  // The refill leaves no command selected, so the fields are cleared after it.
  Tab.Fill = [this] {
    TXFrmTools::SetControlInt(EditDefaultCmd, FClassProperties->CmdsProperty()->Cmds()->DefaultCmdIndex());
    FillCmdList();
    ClearCmdFields();
  };
}

TXCmd* TFormProperties::SelectedCmd() const
{
  // Without a selection the row is -1 and goes to GetCmd unchanged; callers take a null result as
  // "no command selected".
  return FClassProperties ? FClassProperties->CmdsProperty()->Cmds()->GetCmd(ListBoxCmd->currentRow()) : nullptr;
}

void TFormProperties::FillCmdList()
{
  // Needs a bound set, which is not tested here: the button handlers check before they call, and
  // the tab's Fill relies on it as well.
  const TXCmds* Cmds = FClassProperties->CmdsProperty()->Cmds();
  // Emptying the list and moving its current row would emit selection signals; the blocker holds
  // them back until the list is complete.
  const QSignalBlocker Blocker(ListBoxCmd);
  ListBoxCmd->clear();
  for (Integer I = 0; I < Cmds->Count(); ++I)
    ListBoxCmd->addItem(AnsiToQString(Cmds->GetCmd(I)->Name));
  // No command is selected after a refill, so the fields no longer have a target. The callers
  // follow up with ClearCmdFields for that reason.
  ListBoxCmd->setCurrentRow(-1);
}

void TFormProperties::ShowSelectedCmd()
{
  FCmdRows->SetEnabled(true);
  // The rows are given the whole Cmds record but ignore it and read the selected command through
  // SelectedCmd. A command must therefore be selected when this is called, as ListBoxCmdClick
  // makes sure.
  FCmdRows->Fill(*FClassProperties->CmdsProperty());
}

void TFormProperties::ClearCmdFields()
{
  FCmdRows->Clear();
  FCmdRows->SetEnabled(false);
}

void TFormProperties::ListBoxCmdClick()
{
  if (SelectedCmd())
    ShowSelectedCmd();
}

void TFormProperties::EditDefaultCmdChange()
{
  if (!FClassProperties)
    return;
  // A text that is no integer raises the conversion error before anything is stored.
  const Integer Index = StrToInt(QStringToAnsi(EditDefaultCmd->text()));
  // Runs on each change of the text, not at the end of typing. On the way to "-1" the text is "-"
  // for a moment, which is no integer, so that step raises and the earlier index stays stored.
  FClassProperties->CmdsProperty()->Cmds()->SetDefaultCmdIndex(Index);
  SetModified();
}

void TFormProperties::ButtonCmdAddClick()
{
  if (!FClassProperties)
    return;
  TXCmd* Added = FClassProperties->CmdsProperty()->Cmds()->AddCmd();
  // The same variable carries the suggested text into the dialog and the typed name out of it.
  WideString Name = Utf8ToWide("Default String");
  if (!Dialogs().InputQuery(Utf8ToWide("Input Box"), Utf8ToWide("Prompt"), Name))
    return;
  Added->Name = WideToAnsi(Name);
  // The list holds copies of the names, so the new one appears after a refill. That drops the
  // selection, and the fields are cleared to match.
  FillCmdList();
  ClearCmdFields();
  SetModified();
}

void TFormProperties::ButtonCmdRemoveClick()
{
  // Covers both a missing set and a missing selection, so the chain of calls below can be followed
  // without further tests.
  if (!SelectedCmd())
    return;
  // The row has to be read before FillCmdList resets it to -1. Later commands move down by one, so
  // the list is rebuilt from the set afterwards.
  FClassProperties->CmdsProperty()->Cmds()->Delete(ListBoxCmd->currentRow());
  FillCmdList();
  ClearCmdFields();
  SetModified();
}
