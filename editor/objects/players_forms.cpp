/*
 * Edits a project's players and a player's armies in two windows that write changes straight to
 * the game data. Both keep a bound list (FPlayers, FArmies) and use the row of their list box as
 * the index into it, so lines have to stay in index order. Data comes in through SetPlayers or
 * SetArmies, which clear the controls and fill the list; a click then shows the item. Handlers
 * that add, remove or move something rebuild the lists they affect. Import reads a file into a
 * scratch object first and into the bound one after.
 */
#include "editor/objects/players_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/objects/player_window_kit.h"
#include "editor/shell/aix_editor.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/named_controls.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_table.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/objects/races.h"
#include "game/players/armies.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/game_manager.h"
#include "game/project/project.h"
#include "qvrbase/core/file_io.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace {

// The order must be that of TXControlMode: ShowPlayer uses the mode's number as the combo index,
// and ComboBoxPlayersControlModeChange casts the index back to a mode.
const char* const cControlModeItems[] = {"cmNone", "cmPC", "cmPlayer", "cmLanPC"};

QLabel* PlayersLabel(QWidget* AParent, const char* AText)
{
  return new QLabel(AText, AParent);
}

// The whole file in memory; throws EReadError when it cannot be read.
std::unique_ptr<TMemoryStream> PlayersFileBytes(const String& AFileName)
{
  // A missing file leaves the stream null and ends in the same EReadError a broken record gives,
  // so the import handlers need one catch for both.
  std::unique_ptr<TStream> File = FileStreamExists(AFileName) ? CreateFileStream(AFileName, fmOpenRead | fmShareDenyNone) : nullptr;
  if (!File)
    throw EReadError(AFileName + ": the file cannot be read");
  // The copy in memory lets an import read the record twice, once as a trial and once for real,
  // with the file already closed.
  auto Bytes = std::make_unique<TMemoryStream>();
  Bytes->LoadFromStream(File.get());
  return Bytes;
}

// A refused import: the reader's message, in an error box.
void PlayersRefuse(const String& AFileName, const String& AProblem)
{
  MessageDlg(AnsiToWide(AFileName + ": " + AProblem), mtError, {mbOK});
}

// The vector as the armies window shows it: three general numbers, four blanks apart.
String ArmyVectorText(const TVector3f& V)
{
  // A vector of 1, 0, 2 becomes "1    0    2". The text is for showing; the armies window changes
  // a vector through the vector dialog and does not parse this back.
  return FloatToStr(V.X) + "    " + FloatToStr(V.Y) + "    " + FloatToStr(V.Z);
}

}  // namespace

// ---- players window

TFormPlayers::TFormPlayers(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormPlayers");
  setWindowTitle("Form Players");
  // The controls must exist before they are connected. Connecting afterwards also keeps the
  // signals sent while the combos get their first items from reaching the handlers.
  CreateControls();
  ConnectControls();
  // The list lines are plain texts and do not follow the players, so they have to be removed here
  // along with the fields.
  FPlayers.OnEmptied = [this] {
    ListBoxPlayers->clear();
    ClearPlayerControls();
  };
  // The players go with the map: the lines too.
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] {
      ListBoxPlayers->clear();
      // Clearing the combo makes its index -1 and can emit a change; ComboBoxGUIPlayerChange
      // ignores an index below 0, so the controlled player is not touched.
      ComboBoxGUIPlayer->clear();
      ClearPlayerControls();
      DisableMoveButtons();
    });
  ClearPlayerControls();
  DisableMoveButtons();
}

TFormPlayers::~TFormPlayers()
{
  // The handler captured this, so it must be taken out before the window goes, or the next map
  // change would call into a destroyed form. MainForm is tested again because the pointer may be
  // null by now.
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

// Builds three columns: the player list, the fields of the selected player, and the relations. The
// object names matter beyond looks: the window table row names "ButtonImport" and "ButtonExport",
// so renaming these buttons means changing the row too.
void TFormPlayers::CreateControls()
{
  auto* Top = new QHBoxLayout(this);
  auto* Left = new QVBoxLayout;
  Left->addWidget(PlayersLabel(this, "Players"));
  ListBoxPlayers = NamedListBox(this, "ListBoxPlayers");
  Left->addWidget(ListBoxPlayers, 1);
  auto* AddRemove = new QHBoxLayout;
  ButtonPlayersAdd = NamedPushButton(this, "ButtonPlayersAdd", "Add");
  ButtonPlayersRemove = NamedPushButton(this, "ButtonPlayersRemove", "Remove");
  AddRemove->addWidget(ButtonPlayersAdd);
  AddRemove->addWidget(ButtonPlayersRemove);
  Left->addLayout(AddRemove);
  Left->addWidget(PlayersLabel(this, "Default GUI Player"));
  ComboBoxGUIPlayer = NamedComboBox(this, "ComboBoxGUIPlayer");
  Left->addWidget(ComboBoxGUIPlayer);
  ButtonPlayersArmies = NamedPushButton(this, "ButtonPlayersArmies", "Armies ...");
  ButtonExport = NamedPushButton(this, "ButtonExport", "Export Selected Player");
  ButtonImport = NamedPushButton(this, "ButtonImport", "Import Selected Player");
  ButtonMoveToPlayer = NamedPushButton(this, "ButtonMoveToPlayer", "Move2Player...");
  for (QPushButton* B : {ButtonPlayersArmies, ButtonExport, ButtonImport, ButtonMoveToPlayer})
    Left->addWidget(B);
  Top->addLayout(Left, 1);

  auto* Fields = new QGridLayout;
  int Row = 0;
  // Puts a label in column 0 and its field in column 1 of the current row, then moves on to the
  // next. Row is captured by reference and shared with the lines that add check boxes by hand,
  // which must advance it themselves.
  const auto Field = [&](const char* ALabel, QWidget* AField, QWidget* AButton = nullptr) {
    Fields->addWidget(PlayersLabel(this, ALabel), Row, 0);
    Fields->addWidget(AField, Row, 1);
    if (AButton)
      Fields->addWidget(AButton, Row, 2);
    ++Row;
  };
  CheckBoxPlayersEnabled = NamedCheckBox(this, "CheckBoxPlayersEnabled", "Enabled");
  Fields->addWidget(CheckBoxPlayersEnabled, Row++, 1);
  EditPlayersName = NamedEdit(this, "EditPlayersName");
  Field("Player Name", EditPlayersName);
  ComboBoxPlayersRace = NamedComboBox(this, "ComboBoxPlayersRace");
  Field("Player Race", ComboBoxPlayersRace);
  ComboBoxPlayersControlMode = NamedComboBox(this, "ComboBoxPlayersControlMode");
  for (const char* Item : cControlModeItems)
    ComboBoxPlayersControlMode->addItem(Item);
  Field("Control Mode", ComboBoxPlayersControlMode);
  EditPlayersPriority = NamedEdit(this, "EditPlayersPriority");
  Field("Player Priority", EditPlayersPriority);
  CheckBoxPlayersGlobalStateMachineEnabled =
      NamedCheckBox(this, "CheckBoxPlayersGlobalStateMachineEnabled", "Global State Machine Enabled");
  ButtonPlayersGlobalStateMachine = NamedPushButton(this, "ButtonPlayersGlobalStateMachine", "Global Machine");
  // The check box leaves Row as it is and the button after it advances it, so the two stand side
  // by side in columns 1 and 2.
  Fields->addWidget(CheckBoxPlayersGlobalStateMachineEnabled, Row, 1);
  Fields->addWidget(ButtonPlayersGlobalStateMachine, Row++, 2);
  EditGlobalStateMachineInterval = NamedEdit(this, "EditGlobalStateMachineInterval");
  Field("Global State Machine Interval", EditGlobalStateMachineInterval);
  CheckBoxPlayersGroupsStateMachineEnabled =
      NamedCheckBox(this, "CheckBoxPlayersGroupsStateMachineEnabled", "Groups State Machine Enabled");
  ButtonPlayersGroupsStateMachine = NamedPushButton(this, "ButtonPlayersGroupsStateMachine", "Groups Machine");
  Fields->addWidget(CheckBoxPlayersGroupsStateMachineEnabled, Row, 1);
  Fields->addWidget(ButtonPlayersGroupsStateMachine, Row++, 2);
  EditPlayersGroupsStateMachineInterval = NamedEdit(this, "EditPlayersGroupsStateMachineInterval");
  Field("Groups State Machine Interval", EditPlayersGroupsStateMachineInterval);
  EditGlobalAfterLoadStateName = NamedEdit(this, "EditGlobalAfterLoadStateName");
  Field("Global After Load StateName", EditGlobalAfterLoadStateName);
  EditGlobalBeforeSaveStateName = NamedEdit(this, "EditGlobalBeforeSaveStateName");
  Field("Global Before Save StateName", EditGlobalBeforeSaveStateName);
  EditGroupsAfterLoadStateName = NamedEdit(this, "EditGroupsAfterLoadStateName");
  Field("Groups After Load StateName", EditGroupsAfterLoadStateName);
  EditGroupsBeforeSaveStateName = NamedEdit(this, "EditGroupsBeforeSaveStateName");
  Field("Groups Before Save StateName", EditGroupsBeforeSaveStateName);
  cbStaticPlayer = NamedCheckBox(this, "cbStaticPlayer", "Static player");
  Fields->addWidget(cbStaticPlayer, Row++, 1);
  // Row is now one past the last field. Giving that empty row the stretch lets it take the spare
  // height, and the fields stay together at the top.
  Fields->setRowStretch(Row, 1);
  Top->addLayout(Fields, 2);

  // Friends on the left of the neutral players, enemies on the right.
  auto* Relations = new QGridLayout;
  LabelPlayersFriends = PlayersLabel(this, "Friend Players");
  LabelPlayersNeutral = PlayersLabel(this, "Neutral Players");
  LabelPlayersEnemys = PlayersLabel(this, "Enemy Players");
  Relations->addWidget(LabelPlayersFriends, 0, 0);
  Relations->addWidget(LabelPlayersNeutral, 0, 2);
  Relations->addWidget(LabelPlayersEnemys, 0, 4);
  ListBoxPlayersFriends = NamedListBox(this, "ListBoxPlayersFriends");
  ListBoxPlayersNeutral = NamedListBox(this, "ListBoxPlayersNeutral");
  ListBoxPlayersEnemys = NamedListBox(this, "ListBoxPlayersEnemys");
  Relations->addWidget(ListBoxPlayersFriends, 1, 0);
  Relations->addWidget(ListBoxPlayersNeutral, 1, 2);
  Relations->addWidget(ListBoxPlayersEnemys, 1, 4);
  ButtonPlayersIncludeFriendPlayer = NamedPushButton(this, "ButtonPlayersIncludeFriendPlayer", "<----");
  ButtonPlayersExcludeFriendPlayer = NamedPushButton(this, "ButtonPlayersExcludeFriendPlayer", "--->");
  ButtonPlayersIncludeEnemyPlayer = NamedPushButton(this, "ButtonPlayersIncludeEnemyPlayer", "--->");
  ButtonPlayersExcludeEnemyPlayer = NamedPushButton(this, "ButtonPlayersExcludeEnemyPlayer", "<---");
  auto* FriendMoves = new QVBoxLayout;
  FriendMoves->addStretch();
  FriendMoves->addWidget(ButtonPlayersIncludeFriendPlayer);
  FriendMoves->addWidget(ButtonPlayersExcludeFriendPlayer);
  FriendMoves->addStretch();
  auto* EnemyMoves = new QVBoxLayout;
  EnemyMoves->addStretch();
  EnemyMoves->addWidget(ButtonPlayersIncludeEnemyPlayer);
  EnemyMoves->addWidget(ButtonPlayersExcludeEnemyPlayer);
  EnemyMoves->addStretch();
  Relations->addLayout(FriendMoves, 1, 1);
  Relations->addLayout(EnemyMoves, 1, 3);
  Top->addLayout(Relations, 3);

  // The controls that make sense only with a selected player; EnablePlayerControls and
  // ClearPlayerControls switch them as one. A control left out, such as ButtonPlayersArmies, stays
  // enabled, and its handler returns when nobody is selected.
  FPlayerControls = {ButtonPlayersRemove, CheckBoxPlayersEnabled, EditPlayersName, EditPlayersPriority,
                     ComboBoxPlayersRace, ComboBoxPlayersControlMode, CheckBoxPlayersGlobalStateMachineEnabled,
                     ButtonPlayersGlobalStateMachine, EditGlobalStateMachineInterval,
                     CheckBoxPlayersGroupsStateMachineEnabled, ButtonPlayersGroupsStateMachine,
                     EditPlayersGroupsStateMachineInterval, EditGlobalAfterLoadStateName,
                     EditGlobalBeforeSaveStateName, EditGroupsAfterLoadStateName, EditGroupsBeforeSaveStateName,
                     ButtonImport, ButtonExport, ListBoxPlayersFriends, ListBoxPlayersNeutral, ListBoxPlayersEnemys,
                     LabelPlayersFriends, LabelPlayersNeutral, LabelPlayersEnemys};
  resize(1000, 440);
}

void TFormPlayers::ConnectControls()
{
  // Wraps a setter so that the selected player is looked up when the signal comes, not when it is
  // connected. With no player the edit is dropped, which is what happens to changes made while the
  // controls are being emptied.
  const auto Write = [this](auto AWrite) {
    return Guarded([this, AWrite] {
      if (TXPlayer* P = SelectedPlayer())
        AWrite(*P);
    });
  };
  // itemClicked comes from the user's mouse and not from setCurrentRow. Code that moves the row
  // must therefore call ListBoxPlayersClick itself, as FillPlayerList and ButtonPlayersAddClick
  // do.
  connect(ListBoxPlayers, &QListWidget::itemClicked, this, Guarded([this] { ListBoxPlayersClick(); }));
  connect(CheckBoxPlayersEnabled, &QCheckBox::toggled, this,
          Write([this](TXPlayer& P) { P.SetEnabled(CheckBoxPlayersEnabled->isChecked()); }));
  // The list line follows the name as it is typed. The line is changed in place instead of
  // refilling the list, which would set the edit's text again in the middle of typing.
  connect(EditPlayersName, &QLineEdit::textChanged, this, Write([this](TXPlayer& P) {
            P.SetPlayerName(QStringToAnsi(EditPlayersName->text()));
            if (QListWidgetItem* Line = ListBoxPlayers->currentItem())
              Line->setText(EditPlayersName->text());
          }));
  connect(EditPlayersPriority, &QLineEdit::textChanged, this,
          Write([this](TXPlayer& P) { P.Priority = TXFrmTools::GetEditInt(EditPlayersPriority, 100); }));
  connect(EditGlobalStateMachineInterval, &QLineEdit::textChanged, this, Write([this](TXPlayer& P) {
            P.SetGlobalStateMachineInterval(TXFrmTools::GetEditInt(EditGlobalStateMachineInterval, 500));
          }));
  connect(EditPlayersGroupsStateMachineInterval, &QLineEdit::textChanged, this, Write([this](TXPlayer& P) {
            P.SetGroupsStateMachineInterval(TXFrmTools::GetEditInt(EditPlayersGroupsStateMachineInterval, 500));
          }));
  connect(CheckBoxPlayersGlobalStateMachineEnabled, &QCheckBox::toggled, this, Write([this](TXPlayer& P) {
            P.GlobalStateMachineEnabled = CheckBoxPlayersGlobalStateMachineEnabled->isChecked();
          }));
  connect(CheckBoxPlayersGroupsStateMachineEnabled, &QCheckBox::toggled, this, Write([this](TXPlayer& P) {
            P.GroupsStateMachineEnabled = CheckBoxPlayersGroupsStateMachineEnabled->isChecked();
          }));
  // Four edits that differ just in the string they fill: the pointer to member picks the field,
  // and a single loop connects them.
  const std::pair<QLineEdit*, String TXPlayer::*> Names[] = {
      {EditGlobalAfterLoadStateName, &TXPlayer::GlobalAfterLoadStateName},
      {EditGlobalBeforeSaveStateName, &TXPlayer::GlobalBeforeSaveStateName},
      {EditGroupsAfterLoadStateName, &TXPlayer::GroupsAfterLoadStateName},
      {EditGroupsBeforeSaveStateName, &TXPlayer::GroupsBeforeSaveStateName}};
  // Edit and Field are copied into the lambda under their own names. The copies are needed because
  // the loop variables are gone when the signal arrives, and C++ before C++20 does not let a
  // lambda capture a structured binding directly.
  for (const auto& [Edit, Field] : Names)
    connect(Edit, &QLineEdit::textChanged, this,
            Write([Edit = Edit, Field = Field](TXPlayer& P) { P.*Field = QStringToAnsi(Edit->text()); }));
  connect(cbStaticPlayer, &QCheckBox::toggled, this,
          Write([this](TXPlayer& P) { P.StaticPlayer = cbStaticPlayer->isChecked(); }));
  // currentIndexChanged is sent for changes made by code as well as by the user, so code that
  // refills or resets this combo blocks its signals first. Otherwise showing a player could write
  // a race into it.
  connect(ComboBoxPlayersRace, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxPlayersRaceChange(); }));
  connect(ComboBoxPlayersControlMode, &QComboBox::currentIndexChanged, this,
          Guarded([this] { ComboBoxPlayersControlModeChange(); }));
  connect(ComboBoxGUIPlayer, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxGUIPlayerChange(); }));
  connect(ListBoxPlayersNeutral, &QListWidget::itemClicked, this, Guarded([this] { ListBoxPlayersNeutralClick(); }));
  connect(ListBoxPlayersFriends, &QListWidget::itemClicked, this,
          Guarded([this] { ButtonPlayersExcludeFriendPlayer->setEnabled(ListBoxPlayersFriends->currentRow() >= 0); }));
  connect(ListBoxPlayersEnemys, &QListWidget::itemClicked, this,
          Guarded([this] { ButtonPlayersExcludeEnemyPlayer->setEnabled(ListBoxPlayersEnemys->currentRow() >= 0); }));
  // The button handlers share one signature, so a new button needs just a line here. The loop
  // below connects them through the same Guarded wrapper as the other signals.
  const std::pair<QAbstractButton*, void (TFormPlayers::*)()> Clicks[] = {
      {ButtonPlayersAdd, &TFormPlayers::ButtonPlayersAddClick},
      {ButtonPlayersRemove, &TFormPlayers::ButtonPlayersRemoveClick},
      {ButtonPlayersIncludeFriendPlayer, &TFormPlayers::ButtonPlayersIncludeFriendPlayerClick},
      {ButtonPlayersExcludeFriendPlayer, &TFormPlayers::ButtonPlayersExcludeFriendPlayerClick},
      {ButtonPlayersIncludeEnemyPlayer, &TFormPlayers::ButtonPlayersIncludeEnemyPlayerClick},
      {ButtonPlayersExcludeEnemyPlayer, &TFormPlayers::ButtonPlayersExcludeEnemyPlayerClick},
      {ButtonPlayersGlobalStateMachine, &TFormPlayers::ButtonPlayersGlobalStateMachineClick},
      {ButtonPlayersGroupsStateMachine, &TFormPlayers::ButtonPlayersGroupsStateMachineClick},
      {ButtonPlayersArmies, &TFormPlayers::ButtonPlayersArmiesClick},
      {ButtonExport, &TFormPlayers::ButtonExportClick},
      {ButtonImport, &TFormPlayers::ButtonImportClick},
      {ButtonMoveToPlayer, &TFormPlayers::ButtonMoveToPlayerClick},
  };
  for (const auto& [Button, Handler] : Clicks)
    connect(Button, &QAbstractButton::clicked, this, Guarded([this, Handler = Handler] { (this->*Handler)(); }));
}

void TFormPlayers::SetPlayers(TXPlayers* AValue)
{
  // The binding changes first, so the calls below already see the new players. With null the
  // method ends after this and neither refills the races nor the list.
  FPlayers.Set(AValue);
  if (!AValue)
    return;
  {
    // The first item added to an empty combo becomes current and emits a change. FPlayers is the
    // new list by now while the list box still has its old row, so an unblocked signal could give
    // a race to a player nobody chose.
    const QSignalBlocker Block(ComboBoxPlayersRace);
    ComboBoxPlayersRace->clear();
    for (Integer I = 0; AValue->Races && I < AValue->Races->GetRaceCount(); ++I)
      ComboBoxPlayersRace->addItem(AnsiToQString(AValue->Races->GetRace(I)->Name));
  }
  // Clearing has to come before FillPlayerList, which enables the controls again and shows a
  // player when the list has one.
  ClearPlayerControls();
  DisableMoveButtons();
  FillPlayerList();
}

TXPlayer* TFormPlayers::SelectedPlayer() const
{
  // The row is the player's index. Without a current row it is -1, so GetPlayer has to answer that
  // with null; the handlers count on a null result for "nobody selected".
  return FPlayers ? FPlayers->GetPlayer(ListBoxPlayers->currentRow()) : nullptr;
}

TXPlayer* TFormPlayers::PlayerOfLine(const QListWidget* AList) const
{
  // The relation lists hold a part of the players, so a row there is not a player index and the
  // line's text is looked up by name instead.
  const QListWidgetItem* Line = AList->currentItem();
  return FPlayers && Line ? FPlayers->FindPlayerByName(QStringToAnsi(Line->text())) : nullptr;
}

void TFormPlayers::FillPlayerList()
{
  if (!FPlayers)
    return;
  // Read before the list is cleared, since clearing loses the current row.
  const int Remembered = ListBoxPlayers->currentRow();
  // Without the blocker, the first addItem would select that line and ComboBoxGUIPlayerChange
  // would hand control to the first player in the list on each refill.
  const QSignalBlocker Block(ComboBoxGUIPlayer);
  ComboBoxGUIPlayer->clear();
  ListBoxPlayers->clear();
  for (Integer I = 0; I < FPlayers->GetPlayerCount(); ++I) {
    const TXPlayer* P = FPlayers->GetPlayer(I);
    ListBoxPlayers->addItem(AnsiToQString(P->Name));
    // The combo offers the players whose mode is cmPlayer, which is why a change of mode refills
    // it.
    if (P->ControlMode() == cmPlayer)
      ComboBoxGUIPlayer->addItem(AnsiToQString(P->Name));
  }
  TXProject* Project = dynamic_cast<TXProject*>(FPlayers->Project());
  const TXPlayer* Current = Project && Project->GameManager() ? Project->GameManager()->Player() : nullptr;
  // Undoes the selection that adding the first item made, so the combo shows nobody when the game
  // manager has no current player.
  ComboBoxGUIPlayer->setCurrentIndex(-1);
  if (Current) {
    // The current player may be in another mode and so be missing from the combo; it is added
    // then, or it could not be shown. MatchFixedString compares the whole text and ignores case.
    if (ComboBoxGUIPlayer->findText(AnsiToQString(Current->Name), Qt::MatchFixedString) < 0)
      ComboBoxGUIPlayer->addItem(AnsiToQString(Current->Name));
    ComboBoxGUIPlayer->setCurrentIndex(ComboBoxGUIPlayer->findText(AnsiToQString(Current->Name), Qt::MatchFixedString));
  }
  const int Count = ListBoxPlayers->count();
  // Keeps the row where it can. With three players and row 2 removed, Remembered is 2 and Count is
  // 2, so min(2, 1) selects row 1. With the last player gone, min(0, -1) gives -1, no row. With no
  // earlier row the first line is taken.
  ListBoxPlayers->setCurrentRow(Remembered >= 0 ? std::min(Remembered, Count - 1) : (Count > 0 ? 0 : -1));
  if (ListBoxPlayers->currentRow() < 0)
    ClearPlayerControls();
  else
    ListBoxPlayersClick();
}

void TFormPlayers::EnablePlayerControls()
{
  for (QWidget* W : FPlayerControls)
    W->setEnabled(true);
}

void TFormPlayers::ListBoxPlayersClick()
{
  // Also called by code after it has moved the row, so a row without a player must be tolerated.
  // The controls are enabled first and filled after.
  if (!SelectedPlayer())
    return;
  EnablePlayerControls();
  ShowPlayer();
}

void TFormPlayers::ShowPlayer()
{
  TXPlayer* P = SelectedPlayer();
  if (!P)
    return;
  // The setters used from here on must not let change signals through. A signal from the control
  // mode combo, for one, would run ComboBoxPlayersControlModeChange, which refills the list and
  // comes back to this method.
  TXFrmTools::SetControlBool(CheckBoxPlayersEnabled, P->Enabled());
  TXFrmTools::SetControlText(EditPlayersName, P->Name);
  TXFrmTools::SetControlInt(EditPlayersPriority, P->Priority);
  TXFrmTools::SetControlText(EditGlobalAfterLoadStateName, P->GlobalAfterLoadStateName);
  TXFrmTools::SetControlText(EditGlobalBeforeSaveStateName, P->GlobalBeforeSaveStateName);
  TXFrmTools::SetControlText(EditGroupsAfterLoadStateName, P->GroupsAfterLoadStateName);
  TXFrmTools::SetControlText(EditGroupsBeforeSaveStateName, P->GroupsBeforeSaveStateName);
  {
    const QSignalBlocker Block(ComboBoxPlayersRace);
    // A player without a race, or with one that is not in the combo, shows an empty combo:
    // findText also answers -1 when nothing matches.
    ComboBoxPlayersRace->setCurrentIndex(
        P->PlayerRace() ? ComboBoxPlayersRace->findText(AnsiToQString(P->PlayerRace()->Name), Qt::MatchFixedString) : -1);
  }
  TXFrmTools::SetControlInt(ComboBoxPlayersControlMode, Integer(P->ControlMode()));
  TXFrmTools::SetControlBool(CheckBoxPlayersGlobalStateMachineEnabled, P->GlobalStateMachineEnabled);
  TXFrmTools::SetControlBool(CheckBoxPlayersGroupsStateMachineEnabled, P->GroupsStateMachineEnabled);
  TXFrmTools::SetControlInt(EditGlobalStateMachineInterval, P->GlobalStateMachineInterval());
  TXFrmTools::SetControlInt(EditPlayersGroupsStateMachineInterval, P->GroupsStateMachineInterval());
  TXFrmTools::SetControlBool(cbStaticPlayer, P->StaticPlayer);
  FillRelations();
}

void TFormPlayers::FillRelations()
{
  // The three lists are emptied before the player is looked up, so with nobody selected they end
  // up empty and do not show the former player's relations.
  ListBoxPlayersNeutral->clear();
  ListBoxPlayersEnemys->clear();
  ListBoxPlayersFriends->clear();
  TXPlayer* P = SelectedPlayer();
  if (!P)
    return;
  // The player itself is left out, or it could be made its own friend or enemy. Neutral players
  // are found by asking about each of the others, while friends and enemies come from the player's
  // own lists.
  for (Integer I = 0; I < FPlayers->GetPlayerCount(); ++I)
    if (const TXPlayer* Other = FPlayers->GetPlayer(I); Other != P && P->IsNeutralPlayer(Other))
      ListBoxPlayersNeutral->addItem(AnsiToQString(Other->Name));
  for (Integer I = 0; I < P->GetEnemyPlayerCount(); ++I)
    ListBoxPlayersEnemys->addItem(AnsiToQString(P->GetEnemyPlayer(I)->Name));
  for (Integer I = 0; I < P->GetFriendPlayerCount(); ++I)
    ListBoxPlayersFriends->addItem(AnsiToQString(P->GetFriendPlayer(I)->Name));
}

void TFormPlayers::DisableMoveButtons()
{
  // A refill of the relation lists loses their current lines, so the handlers switch these four
  // off afterwards. The next click in a relation list switches on the ones that apply.
  for (QWidget* W : std::initializer_list<QWidget*>{ButtonPlayersIncludeFriendPlayer, ButtonPlayersExcludeFriendPlayer,
                                                     ButtonPlayersIncludeEnemyPlayer, ButtonPlayersExcludeEnemyPlayer})
    W->setEnabled(false);
}

void TFormPlayers::ClearPlayerControls()
{
  // Emptying the fields must not write into a player: a row can still be current here, as after
  // ButtonPlayersRemoveClick, and the handlers would find that player.
  for (QWidget* W : FPlayerControls)
    W->setEnabled(false);
  for (QCheckBox* Box : {CheckBoxPlayersEnabled, CheckBoxPlayersGlobalStateMachineEnabled,
                         CheckBoxPlayersGroupsStateMachineEnabled})
    TXFrmTools::SetControlBool(Box, false);
  for (QLineEdit* Edit : {EditPlayersName, EditPlayersPriority, EditGlobalStateMachineInterval,
                          EditPlayersGroupsStateMachineInterval})
    TXFrmTools::SetControlText(Edit, String());
  for (QComboBox* Combo : {ComboBoxPlayersRace, ComboBoxPlayersControlMode}) {
    // Setting -1 emits a change. Unblocked, the race handler would look up an empty name for the
    // selected player, and the mode handler would refill the whole list.
    const QSignalBlocker Block(Combo);
    Combo->setCurrentIndex(-1);
  }
  ListBoxPlayersFriends->clear();
  ListBoxPlayersNeutral->clear();
  ListBoxPlayersEnemys->clear();
}

void TFormPlayers::ButtonPlayersAddClick()
{
  if (!FPlayers)
    return;
  String Name;
  // The suggested name counts the present players: with three of them it is "Player3". The
  // question comes before AddPlayer, so Cancel leaves the list as it was.
  if (!AskWindowText("Input Box", "Prompt", "Player" + IntToStr(FPlayers->GetPlayerCount()), Name))
    return;
  TXPlayer* P = FPlayers->AddPlayer();
  if (!P)
    return;
  P->SetPlayerName(Name);
  FillPlayerList();
  // The new player is expected at the end of the list. FillPlayerList has kept the former row, so
  // the last one is selected and shown explicitly.
  ListBoxPlayers->setCurrentRow(ListBoxPlayers->count() - 1);
  ListBoxPlayersClick();
}

void TFormPlayers::ButtonPlayersRemoveClick()
{
  const int Row = ListBoxPlayers->currentRow();
  if (!FPlayers || !SelectedPlayer())
    return;
  // Row was read before the deletion and is the player's index. The player pointer must not be
  // used after this call.
  FPlayers->DeletePlayerAt(Row);
  FillPlayerList();
  // FillPlayerList has just shown the player that now holds the row. Clearing after it leaves the
  // line current with its fields empty and disabled, so the next removal needs a click on a line
  // first.
  ClearPlayerControls();
  DisableMoveButtons();
}

void TFormPlayers::ComboBoxPlayersRaceChange()
{
  TXPlayer* P = SelectedPlayer();
  // The race is found by the combo's text and not by its index. SelectedPlayer is null without
  // FPlayers, so testing P first covers the access to Races.
  if (P && FPlayers->Races)
    P->SetPlayerRace(FPlayers->Races->RaceByName(QStringToAnsi(ComboBoxPlayersRace->currentText())));
}

void TFormPlayers::ComboBoxPlayersControlModeChange()
{
  TXPlayer* P = SelectedPlayer();
  if (!P)
    return;
  // "cmLanPC" is no mode a player can be given here: the stored mode shows again.
  if (const int Index = ComboBoxPlayersControlMode->currentIndex(); Index >= 0 && Index <= Integer(cmPlayer))
    P->SetControlMode(TXControlMode(Index));
  // The mode decides who is offered in the GUI player combo, so the lists are filled again. That
  // also shows the player anew, which puts the stored mode back in the combo when the chosen one
  // was refused.
  FillPlayerList();
}

void TFormPlayers::ComboBoxGUIPlayerChange()
{
  // The players know their project through a more general type, and the cast gives null when it is
  // not a TXProject. P stays null then, so the test below may use Project once P is set.
  TXProject* Project = FPlayers ? dynamic_cast<TXProject*>(FPlayers->Project()) : nullptr;
  TXPlayer* P = Project && ComboBoxGUIPlayer->currentIndex() >= 0
                    ? FPlayers->FindPlayerByName(QStringToAnsi(ComboBoxGUIPlayer->currentText()))
                    : nullptr;
  if (!P || !Project->GameManager())
    return;
  Project->GameManager()->SetPlayer(P);
  // The controlled player is the user's.
  P->SetControlMode(cmPlayer);
}

void TFormPlayers::ListBoxPlayersNeutralClick()
{
  // Include buttons follow the click in the neutral list. The enemy one is enabled without a
  // lookup, because its handler looks the line up again and returns when it finds no player.
  ButtonPlayersIncludeFriendPlayer->setEnabled(PlayerOfLine(ListBoxPlayersNeutral) != nullptr);
  ButtonPlayersIncludeEnemyPlayer->setEnabled(true);
  if (ListBoxPlayersFriends->currentRow() < 0)
    ButtonPlayersExcludeFriendPlayer->setEnabled(false);
  if (ListBoxPlayersEnemys->currentRow() < 0)
    ButtonPlayersExcludeEnemyPlayer->setEnabled(false);
}

void TFormPlayers::ButtonPlayersIncludeFriendPlayerClick()
{
  TXPlayer* P = SelectedPlayer();
  TXPlayer* Other = PlayerOfLine(ListBoxPlayersNeutral);
  // A current line need not be a selected one, so both are asked for. Other being set means there
  // is a current item, which is why it may be dereferenced here.
  if (!P || !Other || !ListBoxPlayersNeutral->currentItem()->isSelected())
    return;
  P->AddFriendPlayer(Other);
  // The player changes lists by being asked about again: after AddFriendPlayer the refill takes
  // the names from the player's relations, so the lists show what was stored and not what was
  // clicked.
  FillRelations();
  DisableMoveButtons();
}

void TFormPlayers::ButtonPlayersExcludeFriendPlayerClick()
{
  TXPlayer* P = SelectedPlayer();
  TXPlayer* Other = PlayerOfLine(ListBoxPlayersFriends);
  if (!P || !Other)
    return;
  // Nothing is added to the neutral list by hand; the refill puts the other player there if
  // IsNeutralPlayer now says so.
  P->RemoveFriendPlayer(Other);
  FillRelations();
  DisableMoveButtons();
}

void TFormPlayers::ButtonPlayersIncludeEnemyPlayerClick()
{
  TXPlayer* P = SelectedPlayer();
  TXPlayer* Other = PlayerOfLine(ListBoxPlayersNeutral);
  if (!P || !Other || !ListBoxPlayersNeutral->currentItem()->isSelected())
    return;
  // The same steps as for a friend, with the enemy list as the target. Both buttons take their
  // line from the neutral list, so a friend has to be excluded before it can be made an enemy.
  P->AddEnemyPlayer(Other);
  FillRelations();
  DisableMoveButtons();
}

void TFormPlayers::ButtonPlayersExcludeEnemyPlayerClick()
{
  TXPlayer* P = SelectedPlayer();
  TXPlayer* Other = PlayerOfLine(ListBoxPlayersEnemys);
  if (!P || !Other)
    return;
  P->RemoveEnemyPlayer(Other);
  FillRelations();
  DisableMoveButtons();
}

void TFormPlayers::EditMachine(bool AGlobal)
{
  TXPlayer* P = SelectedPlayer();
  if (!P)
    return;
  TAIXEditor* Editor = GetAIXEditor();
  Editor->SetStateMachine(AGlobal ? P->GlobalStateMachine() : P->GroupsStateMachine(), true);
  Editor->ShowModal();
  // The state machine editor is shared and outlives this call, while the machine belongs to the
  // player. Unbinding it keeps the editor from pointing at a machine that is freed with its
  // player.
  Editor->SetStateMachine(nullptr);
}

void TFormPlayers::ButtonPlayersGlobalStateMachineClick()
{
  EditMachine(true);
}

void TFormPlayers::ButtonPlayersGroupsStateMachineClick()
{
  EditMachine(false);
}

void TFormPlayers::ButtonPlayersArmiesClick()
{
  TXPlayer* P = SelectedPlayer();
  if (!P)
    return;
  TFormArmy* Armies = GetFormArmy();
  // This is the shared armies window of the table, so it stays bound to this player's armies after
  // it is closed. Binding comes before ShowModal, which does not return until the window closes.
  Armies->SetArmies(P->Armies());
  Armies->ShowModal();
}

void TFormPlayers::ButtonExportClick()
{
  TXPlayer* P = SelectedPlayer();
  if (!P)
    return;
  String Name;
  // Lives until the method returns, so it spans the dialog as well as the saving of the file.
  const TPersonsFileScope Persons;
  if (Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Export Selected Player", Name, "All Files (*.*)|*.*"))
    P->SaveToFile(Name);
}

void TFormPlayers::ButtonImportClick()
{
  TXPlayer* P = SelectedPlayer();
  if (!P)
    return;
  String Name;
  {
    const TPersonsFileScope Persons;
    if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Import Selected Player", Name, "All Files (*.*)|*.*"))
      return;
  }
  // Declared outside the try block, because the second read below needs the bytes after the trial
  // read has passed.
  std::unique_ptr<TMemoryStream> Bytes;
  try {
    const TPersonsFileScope Persons;
    Bytes = PlayersFileBytes(Name);
    // The whole record read once into a player of its own: the selected one changes only when
    // everything reads.
    TXPlayer Scratch;
    // Two ways to fail, both before P is touched: false means that no player record was found, and
    // EReadError that reading broke off.
    if (!Scratch.LoadFromStream(Bytes.get())) {
      PlayersRefuse(Name, "not a player file (no \"PlayerBegin\" ... \"PlayerEnd\" record)");
      return;
    }
  } catch (const EReadError& E) {
    PlayersRefuse(Name, E.Message());
    return;
  }
  // The trial read has moved the position past the record, so without going back the real read
  // would start behind it.
  Bytes->SetPosition(0);
  P->LoadFromStream(Bytes.get());
  // The objects the record replaced go now, so the player counts only its new ones.
  FreeDestroyedObjectsNow();
}

void TFormPlayers::ButtonMoveToPlayerClick()
{
  TXPlayer* P = SelectedPlayer();
  if (!P)
    return;
  String Name;
  if (!AskWindowText("Move Selected Player to", "Prompt", "type player name ...", Name))
    return;
  // An unknown name does nothing. FPlayers needs no test of its own, since P was found through it.
  if (TXPlayer* Target = FPlayers->FindPlayerByName(Name))
    P->MoveAllToPlayer(Target);
}

// RegisterPlayerWindows gives this function and FreeFormPlayers to the window table as the make
// and free steps of one row; both work on the slot for this window type.
TFormPlayers* GetFormPlayers()
{
  return GetSlotWindow<TFormPlayers>();
}

void FreeFormPlayers()
{
  FreeSlotWindow<TFormPlayers>();
}

// ---- armies window

TFormArmy::TFormArmy(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormArmy");
  setWindowTitle("Armies");
  auto* Top = new QHBoxLayout(this);
  auto* Left = new QVBoxLayout;
  Left->addWidget(PlayersLabel(this, "Army List"));
  ListBoxArmiesList = NamedListBox(this, "ListBoxArmiesList");
  Left->addWidget(ListBoxArmiesList, 1);
  auto* AddRemove = new QHBoxLayout;
  ButtonArmyAdd = NamedPushButton(this, "ButtonArmyAdd", "Add");
  ButtonArmyRemove = NamedPushButton(this, "ButtonArmyRemove", "Remove");
  AddRemove->addWidget(ButtonArmyAdd);
  AddRemove->addWidget(ButtonArmyRemove);
  Left->addLayout(AddRemove);
  ButtonExport = NamedPushButton(this, "ButtonExport", "Export...");
  ButtonImport = NamedPushButton(this, "ButtonImport", "Import...");
  Left->addWidget(ButtonExport);
  Left->addWidget(ButtonImport);
  Top->addLayout(Left, 1);

  auto* Right = new QGridLayout;
  Right->addWidget(PlayersLabel(this, "Army Name"), 0, 0);
  EditArmyName = NamedEdit(this, "EditArmyName");
  Right->addWidget(EditArmyName, 0, 1, 1, 2);
  ButtonStackEdit = NamedPushButton(this, "ButtonStackEdit", "Stack Edit");
  Right->addWidget(ButtonStackEdit, 0, 3);
  Right->addWidget(PlayersLabel(this, "In Army"), 1, 0);
  Right->addWidget(PlayersLabel(this, "Out Army"), 1, 2);
  ListBoxInArmy = NamedListBox(this, "ListBoxInArmy", true);
  ListBoxOutArmy = NamedListBox(this, "ListBoxOutArmy", true);
  Right->addWidget(ListBoxInArmy, 2, 0, 1, 1);
  Right->addWidget(ListBoxOutArmy, 2, 2, 1, 2);
  auto* Moves = new QVBoxLayout;
  ButtonInArmy = NamedPushButton(this, "ButtonInArmy", "<==");
  ButtonOutArmy = NamedPushButton(this, "ButtonOutArmy", "==>");
  Moves->addStretch();
  Moves->addWidget(ButtonInArmy);
  Moves->addWidget(ButtonOutArmy);
  Moves->addStretch();
  Right->addLayout(Moves, 2, 1);
  Right->addWidget(PlayersLabel(this, "Direction"), 3, 0);
  EditArmyDirection = NamedEdit(this, "EditArmyDirection");
  ButtonArmyDirection = NamedToolButton(this, "ButtonArmyDirection", "...");
  Right->addWidget(EditArmyDirection, 3, 1, 1, 2);
  Right->addWidget(ButtonArmyDirection, 3, 3);
  Right->addWidget(PlayersLabel(this, "Rectangle"), 4, 0);
  // The index picks the corner in the army's rectangle and the letter goes into the control names:
  // C = 2 makes "EditArmyRectangleC" in grid row 6 and edits Rectangle[2].
  const char* const Corners = "ABCD";
  for (Integer C = 0; C < 4; ++C) {
    const String Letter(1, Corners[C]);
    EditArmyRectangle[C] = NamedEdit(this, ("EditArmyRectangle" + Letter).c_str());
    ButtonArmyRectangle[C] = NamedToolButton(this, ("ButtonArmyRectangle" + Letter).c_str(), "...");
    // Letter A shares cell (4, 0) with the "Rectangle" caption, so the letters are aligned to the
    // right to stay clear of it.
    Right->addWidget(new QLabel(AnsiToQString(Letter), this), 4 + C, 0, Qt::AlignRight);
    Right->addWidget(EditArmyRectangle[C], 4 + C, 1, 1, 2);
    Right->addWidget(ButtonArmyRectangle[C], 4 + C, 3);
    // C is captured by value, so each button keeps its own corner; a reference would point at a
    // loop variable that is gone.
    connect(ButtonArmyRectangle[C], &QToolButton::clicked, this, Guarded([this, C] { ButtonArmyRectangleClick(C); }));
  }
  Top->addLayout(Right, 3);
  connect(ListBoxArmiesList, &QListWidget::itemClicked, this, Guarded([this] { ListBoxArmiesListClick(); }));
  connect(ListBoxArmiesList, &QListWidget::itemDoubleClicked, this, Guarded([this] { ButtonStackEditClick(); }));
  // Writes the name to the army and to its line as it is typed. SelectedArmy answers null without
  // a current line, so currentItem can be used inside the block.
  connect(EditArmyName, &QLineEdit::textChanged, this, Guarded([this] {
            if (TXArmy* A = SelectedArmy()) {
              A->Name = QStringToAnsi(EditArmyName->text());
              ListBoxArmiesList->currentItem()->setText(EditArmyName->text());
            }
          }));
  const std::pair<QAbstractButton*, void (TFormArmy::*)()> Clicks[] = {
      {ButtonArmyAdd, &TFormArmy::ButtonArmyAddClick},       {ButtonArmyRemove, &TFormArmy::ButtonArmyRemoveClick},
      {ButtonStackEdit, &TFormArmy::ButtonStackEditClick},   {ButtonInArmy, &TFormArmy::ButtonInArmyClick},
      {ButtonOutArmy, &TFormArmy::ButtonOutArmyClick},       {ButtonArmyDirection, &TFormArmy::ButtonArmyDirectionClick},
      {ButtonExport, &TFormArmy::ButtonExportClick},         {ButtonImport, &TFormArmy::ButtonImportClick},
  };
  for (const auto& [Button, Handler] : Clicks)
    connect(Button, &QAbstractButton::clicked, this, Guarded([this, Handler = Handler] { (this->*Handler)(); }));
  // Runs the same clean-up as an empty window: the lines are texts that do not follow the armies,
  // so they are removed by hand.
  FArmies.OnEmptied = [this] {
    ListBoxArmiesList->clear();
    ClearArmyControls();
  };
  // A map change is passed on to FArmies, where the players window clears its controls in the
  // handler itself. The id is kept for the destructor, which takes the handler out again.
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] { FArmies.MapReplaced(); });
  resize(720, 400);
  ClearArmyControls();
}

TFormArmy::~TFormArmy()
{
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

void TFormArmy::SetArmies(TXArmies* AValue)
{
  // Null is ignored and the present binding stays, unlike in TFormPlayers::SetPlayers, where null
  // reaches the binding.
  if (!AValue)
    return;
  FArmies.Set(AValue, true);
  ClearArmyControls();
  FillArmyList();
}

void TFormArmy::FillArmyList()
{
  // Lines go in by army index, because SelectedArmy and ButtonArmyRemoveClick use the row as that
  // index. The rebuild loses the selection, so no army is selected until the next click.
  ListBoxArmiesList->clear();
  for (Integer I = 0; FArmies && I < FArmies->GetArmyCount(); ++I)
    ListBoxArmiesList->addItem(AnsiToQString(FArmies->GetArmy(I)->Name));
}

TXArmy* TFormArmy::SelectedArmy() const
{
  const QListWidgetItem* Line = ListBoxArmiesList->currentItem();
  // Asks for a selected line and not just a current one, so a list whose selection was taken away
  // counts as having no army.
  return FArmies && Line && Line->isSelected() ? FArmies->GetArmy(ListBoxArmiesList->currentRow()) : nullptr;
}

void TFormArmy::ClearArmyControls()
{
  TXFrmTools::SetControlText(EditArmyName, String());
  TXFrmTools::SetControlText(EditArmyDirection, String());
  for (QLineEdit* Corner : EditArmyRectangle)
    TXFrmTools::SetControlText(Corner, String());
  ListBoxInArmy->clear();
  ListBoxOutArmy->clear();
  // The same controls are listed in ShowArmy, which enables them; a control added to one list has
  // to go into the other. The Add, Remove, Export and Import buttons are in neither, and their
  // handlers test for themselves.
  for (QWidget* W : std::initializer_list<QWidget*>{EditArmyName, EditArmyDirection, ButtonArmyDirection, ListBoxInArmy,
                                                     ListBoxOutArmy, ButtonStackEdit, ButtonInArmy, ButtonOutArmy})
    W->setEnabled(false);
  for (Integer C = 0; C < 4; ++C) {
    EditArmyRectangle[C]->setEnabled(false);
    ButtonArmyRectangle[C]->setEnabled(false);
  }
}

void TFormArmy::ListBoxArmiesListClick()
{
  if (SelectedArmy())
    ShowArmy();
}

void TFormArmy::ShowArmy()
{
  TXArmy* A = SelectedArmy();
  if (!A)
    return;
  for (QWidget* W : std::initializer_list<QWidget*>{EditArmyName, EditArmyDirection, ButtonArmyDirection, ListBoxInArmy,
                                                     ListBoxOutArmy, ButtonStackEdit, ButtonInArmy, ButtonOutArmy})
    W->setEnabled(true);
  for (Integer C = 0; C < 4; ++C) {
    EditArmyRectangle[C]->setEnabled(true);
    ButtonArmyRectangle[C]->setEnabled(true);
    // Each corner is shown as a text of three numbers. Changes go through the button beside it,
    // and ButtonArmyRectangleClick then sets this text again.
    TXFrmTools::SetControlText(EditArmyRectangle[C], ArmyVectorText(A->Rectangle[size_t(C)]));
  }
  TXFrmTools::SetControlText(EditArmyName, A->Name);
  TXFrmTools::SetControlText(EditArmyDirection, ArmyVectorText(A->Direction));
  FillGroupLists();
}

void TFormArmy::FillGroupLists()
{
  ListBoxInArmy->clear();
  ListBoxOutArmy->clear();
  TXArmy* A = SelectedArmy();
  if (!A)
    return;
  // The rows follow the order of A->Groups(), and ButtonOutArmyClick relies on that to get from a
  // row to its group.
  for (const TXGroup* G : A->Groups())
    ListBoxInArmy->addItem(AnsiToQString(G->Name));
  TXPlayer* Player = FArmies->Player();
  // Groups not listed on the left go to the right, compared by name without case. A player with
  // Alpha, Beta and Gamma and an army holding Beta gets Alpha and Gamma here. Armies without a
  // player leave the right list empty.
  for (Integer I = 0; Player && I < Player->GroupCount(); ++I) {
    const QString Name = AnsiToQString(Player->GetGroup(I)->Name);
    if (ListBoxInArmy->findItems(Name, Qt::MatchFixedString).isEmpty())
      ListBoxOutArmy->addItem(Name);
  }
}

void TFormArmy::ButtonArmyAddClick()
{
  if (!FArmies)
    return;
  String Name;
  if (!AskWindowText("Input Box", "Prompt", "Default String", Name))
    return;
  // The name was asked for first, so Cancel adds no army. The new army shows up in the refilled
  // list but is not selected.
  FArmies->AddArmy()->Name = Name;
  FillArmyList();
}

void TFormArmy::ButtonArmyRemoveClick()
{
  if (!SelectedArmy())
    return;
  // The row is the army's index, so the deletion has to come before the refill, which resets the
  // row. The controls are cleared last because their army is gone.
  FArmies->DeleteArmy(ListBoxArmiesList->currentRow());
  FillArmyList();
  ClearArmyControls();
}

void TFormArmy::ButtonStackEditClick()
{
  if (TXArmy* A = SelectedArmy()) {
    TAIXVarsEditor* Vars = GetAIXVarsEditor();
    // The shared variables editor works on the army's own variables and is shown without being
    // modal, so this window stays usable beside it.
    Vars->SetStack(A->Variables(), true);
    ShowToolWindow(*Vars);
  }
}

void TFormArmy::ButtonInArmyClick()
{
  TXArmy* A = SelectedArmy();
  TXPlayer* Player = FArmies ? FArmies->Player() : nullptr;
  if (!A || !Player)
    return;
  // The lists are refilled after the loop and not inside it, so the row numbers and the selection
  // stay valid while several groups are added.
  for (int Row = 0; Row < ListBoxOutArmy->count(); ++Row)
    if (ListBoxOutArmy->item(Row)->isSelected())
      A->AddGroup(Player->FindGroupByName(QStringToAnsi(ListBoxOutArmy->item(Row)->text())));
  FillGroupLists();
}

void TFormArmy::ButtonOutArmyClick()
{
  TXArmy* A = SelectedArmy();
  if (!A)
    return;
  // A copy, because RemoveGroup changes the army's own list while the rows still follow the old
  // one. With groups X, Y, Z and rows 0 and 2 selected, Members[2] and then Members[0] are
  // removed, whatever the army's list looks like in between.
  const std::vector<TXGroup*> Members = A->Groups();
  for (int Row = ListBoxInArmy->count() - 1; Row >= 0; --Row)
    if (ListBoxInArmy->item(Row)->isSelected() && Row < int(Members.size()))
      A->RemoveGroup(Members[size_t(Row)]);
  FillGroupLists();
}

void TFormArmy::ButtonArmyDirectionClick()
{
  TXArmy* A = SelectedArmy();
  if (!A)
    return;
  // The dialog works on a copy, so Cancel leaves the army and the text as they were.
  TVector3f V = A->Direction;
  if (!EditVectorValue(V))
    return;
  A->SetDirection(V);
  TXFrmTools::SetControlText(EditArmyDirection, ArmyVectorText(V));
}

void TFormArmy::ButtonArmyRectangleClick(Integer ACorner)
{
  TXArmy* A = SelectedArmy();
  // ACorner runs from 0 to 3 for A to D, and it indexes both the rectangle and the edits, so other
  // values are turned away before use.
  if (!A || ACorner < 0 || ACorner > 3)
    return;
  // The whole rectangle is copied and one corner edited in it. SetRectangle then takes the four
  // corners together, so the other three go back unchanged.
  TQuadXZ Rectangle = A->Rectangle;
  if (!EditVectorValue(Rectangle[size_t(ACorner)]))
    return;
  A->SetRectangle(Rectangle);
  TXFrmTools::SetControlText(EditArmyRectangle[ACorner], ArmyVectorText(Rectangle[size_t(ACorner)]));
}

void TFormArmy::ButtonExportClick()
{
  if (!FArmies)
    return;
  String Name;
  // As in the players window, the scope lasts until the return and so covers both the dialog and
  // the saving.
  const TPersonsFileScope Persons;
  if (Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Export...", Name))
    FArmies->SaveToFile(Name);
}

void TFormArmy::ButtonImportClick()
{
  if (!FArmies)
    return;
  String Name;
  {
    const TPersonsFileScope Persons;
    if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Import...", Name))
      return;
  }
  // Kept outside the try block for the second read. An EReadError in the trial read returns before
  // a group or the bound list is changed.
  std::unique_ptr<TMemoryStream> Bytes;
  try {
    const TPersonsFileScope Persons;
    Bytes = PlayersFileBytes(Name);
    // Read once into a list of no player (no group is touched): the bound list changes only when
    // everything reads.
    TXArmies Scratch;
    Scratch.LoadFromStream(Bytes.get());
  } catch (const EReadError& E) {
    PlayersRefuse(Name, E.Message());
    return;
  }
  // The groups of the armies that go leave them; the loaded armies give their members their index.
  if (TXPlayer* Player = FArmies->Player())
    for (Integer I = 0; I < Player->GroupCount(); ++I)
      Player->GetGroup(I)->ArmyIndex = -1;
  // Back to the start after the trial read. The indexes are reset before the real read and not
  // after it, since loading sets them anew for the members and a later reset would wipe them out.
  Bytes->SetPosition(0);
  FArmies->LoadFromStream(Bytes.get());
  // Binds the same list again for the sake of the refill: the army lines and fields still show
  // what was there before the import.
  SetArmies(FArmies.Get());
}

// Used by the table row and by the Armies button of the players window, which therefore share one
// window; FreeFormArmy is the row's free step.
TFormArmy* GetFormArmy()
{
  return GetSlotWindow<TFormArmy>();
}

void FreeFormArmy()
{
  FreeSlotWindow<TFormArmy>();
}
