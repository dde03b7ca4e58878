// The Cmds tab of the property editor: the default command, the command list, and the fields of
// the command selected in it. A command is added only once it has a name; renaming it renames its
// line at once.
#include "editor/objects/properties_form.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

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

TXFieldRow CmdFlagRow(const char* AName, const char* ACaption, bool TXCmd::*AField, const TCmdOf& ACmd)
{
  TXFieldRow Row = XRow(AName, ACaption, fkFlag);
  Row.GetFlag = [AField, ACmd](const TXBaseProperty&) { return ACmd()->*AField; };
  Row.SetFlag = [AField, ACmd](TXBaseProperty&, bool V) { ACmd()->*AField = V; };
  return Row;
}

TXFieldRow CmdTextRow(const char* AName, const char* ACaption, String TXCmd::*AField, const TCmdOf& ACmd,
                      TXFieldKind AKind = fkText)
{
  TXFieldRow Row = XRow(AName, ACaption, AKind);
  Row.GetText = [AField, ACmd](const TXBaseProperty&) { return ACmd()->*AField; };
  Row.SetText = [AField, ACmd](TXBaseProperty&, const String& V) { ACmd()->*AField = V; };
  return Row;
}

TXFieldRow CmdIntRow(const char* AName, const char* ACaption, Integer TXCmd::*AField, const TCmdOf& ACmd)
{
  TXFieldRow Row = XRow(AName, ACaption, fkIntegerNormalised);
  Row.GetInt = [AField, ACmd](const TXBaseProperty&) { return ACmd()->*AField; };
  Row.SetInt = [AField, ACmd](TXBaseProperty&, Integer V) { ACmd()->*AField = V; };
  return Row;
}

TXFieldRow CmdListRow(const char* AName, const char* ACaption, TStringList TXCmd::*AField, const TCmdOf& ACmd,
                      std::vector<String> AButtons)
{
  TXFieldRow Row = XRow(AName, ACaption, fkNameList);
  Row.Buttons = std::move(AButtons);
  Row.GetList = [AField, ACmd](const TXBaseProperty&) -> const TStrings& { return ACmd()->*AField; };
  Row.SetList = [AField, ACmd](TXBaseProperty&, const TStrings& V) { (ACmd()->*AField).Assign(&V); };
  return Row;
}

}  // namespace

void TFormProperties::CreateCommandsTab()
{
  SetTabRows("CmdsProperty", {});
  TXPropertyTab& Tab = *FindTab("CmdsProperty");
  const int Line = Tab.Grid->rowCount();
  Tab.Grid->addWidget(new QLabel("Default Cmd", Tab.Page), Line, 0);
  EditDefaultCmd = new QLineEdit(Tab.Page);
  EditDefaultCmd->setObjectName("EditDefaultCmd");
  Tab.Grid->addWidget(EditDefaultCmd, Line, 1);
  connect(EditDefaultCmd, &QLineEdit::textChanged, this, Guarded([this] { EditDefaultCmdChange(); }));
  ListBoxCmd = XAddListLine(Tab.Page, Tab.Grid, "ListBoxCmd", "Cmd", "ButtonCmdAdd", "ButtonCmdRemove", ButtonCmdAdd,
                            ButtonCmdRemove);
  ListBoxCmd->setFixedHeight(90);
  connect(ListBoxCmd, &QListWidget::itemClicked, this, Guarded([this] { ListBoxCmdClick(); }));
  connect(ButtonCmdAdd, &QPushButton::clicked, this, Guarded([this] { ButtonCmdAddClick(); }));
  connect(ButtonCmdRemove, &QPushButton::clicked, this, Guarded([this] { ButtonCmdRemoveClick(); }));

  const TCmdOf Cmd = [this] { return SelectedCmd(); };
  FCmdRows = DetailRows(
      "CmdsProperty",
      {CmdTextRow("EditCmdName", "Name", &TXCmd::Name, Cmd),
       CmdIntRow("EditCmdID", "Cmd ID", &TXCmd::ID, Cmd),
       CmdTextRow("EditButtonName", "Button Name", &TXCmd::ButtonName, Cmd),
       CmdFlagRow("CheckBoxCmdEnable", "Cmd Enable", &TXCmd::Enable, Cmd),
       CmdFlagRow("CheckBoxCmdVisible", "Cmd Visible", &TXCmd::Visible, Cmd),
       CmdFlagRow("CheckBoxCmdNeedTargetUnit", "Need Target Unit", &TXCmd::NeedTargetUnit, Cmd),
       CmdFlagRow("CheckBoxCmdNeedTargetPlayableUnit", "Need Target Playable Unit", &TXCmd::NeedTargetPlayableUnit, Cmd),
       CmdFlagRow("CheckBoxCmdNeedTargetFriendUnit", "Need Target Friend Unit", &TXCmd::NeedTargetFriendUnit, Cmd),
       CmdFlagRow("CheckBoxCmdNeedTargetEnemyUnit", "Need Target Enemy Unit", &TXCmd::NeedTargetEnemyUnit, Cmd),
       CmdFlagRow("CheckBoxCmdNeedTargetArrowLine", "Need Target Arrow Line", &TXCmd::NeedTargetArrowLine, Cmd),
       CmdFlagRow("CheckBoxCmdNeedTargetStretchLine", "Need Target Stretch Line", &TXCmd::NeedTargetStretchLine, Cmd),
       CmdFlagRow("CheckBoxCmdNeedTargetTerrain", "Need Target Terrain", &TXCmd::NeedTargetTerrain, Cmd),
       CmdFlagRow("CheckBoxCmdNeedTargetWater", "Need Target Water", &TXCmd::NeedTargetWater, Cmd),
       CmdFlagRow("CheckBoxCmdNeedTargetSky", "Need Target Sky", &TXCmd::NeedTargetSky, Cmd),
       CmdListRow("ListBoxCmdNeedTargetClassificationUnits", "Need Target Classification Units",
                  &TXCmd::NeedTargetClassificationUnits, Cmd,
                  {"ButtonCmdNeedTargetClassificationUnitsAdd", "ButtonCmdNeedTargetClassificationUnitsRemove"}),
       CmdListRow("ListBoxCmdNeedTargetBaseNameUnits", "Need Target Base Name Units", &TXCmd::NeedTargetBaseNameUnits, Cmd,
                  {"ButtonCmdNeedTargetBaseNameUnitsAdd", "ButtonCmdNeedTargetBaseNameUnitsRemove"}),
       CmdListRow("ListBoxCmdNeedChildrenBaseNameUnits", "Need Children Base Name Units", &TXCmd::NeedChildrenBaseNameUnits,
                  Cmd, {"ButtonCmdNeedChildrenBaseNameUnitsAdd", "ButtonCmdNeedChildrenBaseNameUnitsRemove"}),
       CmdIntRow("EditCmdParentIndex", "Cmd Parent Index", &TXCmd::ParentIndex, Cmd),
       CmdIntRow("EditCmdPriority", "Cmd Priority", &TXCmd::Priority, Cmd),
       CmdFlagRow("CheckBoxCmdHasChildren", "Cmd Has Children", &TXCmd::HasChildren, Cmd),
       CmdTextRow("MemoCmdHint", "Cmd Hint", &TXCmd::Hint, Cmd, fkMemo),
       CmdTextRow("MemoCmdDescription", "Description", &TXCmd::Description, Cmd, fkMemo),
       CmdTextRow("EditCmdHotKey", "Cmd Hot Key", &TXCmd::HotKey, Cmd),
       CmdTextRow("EditCmdStateName", "Cmd State Name", &TXCmd::StateName, Cmd),
       CmdFlagRow("CheckBoxCmdsPropertyStateRun", "State Run", &TXCmd::StateRun, Cmd)},
      [this]() -> TXBaseProperty* { return SelectedCmd() ? FClassProperties->CmdsProperty() : nullptr; });
  // The renamed command's line follows its name at once.
  connect(static_cast<QLineEdit*>(FCmdRows->Control("EditCmdName")), &QLineEdit::textChanged, this, [this] {
    if (const TXCmd* C = SelectedCmd()) {
      const QSignalBlocker Blocker(ListBoxCmd);
      ListBoxCmd->item(ListBoxCmd->currentRow())->setText(AnsiToQString(C->Name));
    }
  });
  Tab.Fill = [this] {
    TXFrmTools::SetControlInt(EditDefaultCmd, FClassProperties->CmdsProperty()->Cmds()->DefaultCmdIndex());
    FillCmdList();
    ClearCmdFields();
  };
}

TXCmd* TFormProperties::SelectedCmd() const
{
  return FClassProperties ? FClassProperties->CmdsProperty()->Cmds()->GetCmd(ListBoxCmd->currentRow()) : nullptr;
}

void TFormProperties::FillCmdList()
{
  const TXCmds* Cmds = FClassProperties->CmdsProperty()->Cmds();
  const QSignalBlocker Blocker(ListBoxCmd);
  ListBoxCmd->clear();
  for (Integer I = 0; I < Cmds->Count(); ++I)
    ListBoxCmd->addItem(AnsiToQString(Cmds->GetCmd(I)->Name));
  ListBoxCmd->setCurrentRow(-1);
}

void TFormProperties::ShowSelectedCmd()
{
  FCmdRows->SetEnabled(true);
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
  FClassProperties->CmdsProperty()->Cmds()->SetDefaultCmdIndex(Index);
  SetModified();
}

void TFormProperties::ButtonCmdAddClick()
{
  if (!FClassProperties)
    return;
  WideString Name = Utf8ToWide("Default String");
  if (!Dialogs().InputQuery(Utf8ToWide("Input Box"), Utf8ToWide("Prompt"), Name))
    return;
  FClassProperties->CmdsProperty()->Cmds()->AddCmd()->Name = WideToAnsi(Name);
  FillCmdList();
  ClearCmdFields();
  SetModified();
}

void TFormProperties::ButtonCmdRemoveClick()
{
  if (!SelectedCmd())
    return;
  FClassProperties->CmdsProperty()->Cmds()->Delete(ListBoxCmd->currentRow());
  FillCmdList();
  ClearCmdFields();
  SetModified();
}
