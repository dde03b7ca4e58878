// The tool palette's structure constructor page: castles of walls, towers and gates built with the
// project's wall constructor, for existing players or a new one.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_set>

#include "editor/map/palette_form.h"
#include "editor/objects/edit_object_form.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "forms/convert.h"
#include "game/generator/wall_constructor.h"
#include "game/objects/game_object.h"
#include "qvrbase/core/file_io.h"
#include "game/objects/races.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/edit_manager.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "qvrbase/core/file_io.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

constexpr const char* cConstructorFileFilter = "All Files (*.*)|*.*";

QComboBox* ConstructorCombo(QWidget* AParent, const char* AName)
{
  auto* Combo = new QComboBox(AParent);
  Combo->setObjectName(AName);
  Combo->setEditable(false);
  return Combo;
}

QPushButton* ConstructorButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  Button->setAutoDefault(false);
  return Button;
}

// Selects the first line of that text without the combo box's change event; false without one.
bool ConstructorSelectText(QComboBox* ACombo, const String& AText)
{
  // findText gives -1 when no line matches; the choice in the combo box then stays as it was.
  const int Index = ACombo->findText(AnsiToQString(AText), Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (Index >= 0)
    TXFrmTools::SetControlInt(ACombo, Index);
  return Index >= 0;
}

void ConstructorAddUnique(QComboBox* ACombo, const String& AText)
{
  if (ACombo->findText(AnsiToQString(AText), Qt::MatchExactly | Qt::MatchCaseSensitive) < 0) {
    // Adding the first line to an empty combo box makes it current, which would run the change
    // handler while the list is still being filled.
    const QSignalBlocker Quiet(ACombo);
    ACombo->addItem(AnsiToQString(AText));
  }
}

String ComboText(const QComboBox* ACombo)
{
  return QStringToAnsi(ACombo->currentText());
}

// A castle knows its player by name only, not by pointer. A null result for an existing castle
// therefore means that the player is gone or renamed, and callers treat such a castle as
// ownerless.
TXPlayer* ConstructorCastlePlayer(const TXWallConstructor* AWalls, const TXCastleItem* ACastle)
{
  return AWalls && ACastle && AWalls->Players() ? AWalls->Players()->FindPlayerByName(ACastle->PlayerName) : nullptr;
}

}  // namespace

// Starts at the number of other players and counts up until the name is free, ignoring case. With
// "Player0" and "player2" the count is 2, "Player2" is taken, and the result is "Player3".
String NewConstructorPlayerName(const std::vector<String>& AOthers)
{
  const auto Taken = [&](const String& AName) {
    return std::any_of(AOthers.begin(), AOthers.end(), [&](const String& O) { return SameText(O, AName); });
  };
  String Name = "Player" + IntToStr(Integer(AOthers.size()));
  for (Integer N = Integer(AOthers.size()) + 1; Taken(Name); ++N)
    Name = "Player" + IntToStr(N);
  return Name;
}

// Only builds and connects the controls. The combo boxes stay empty until UpdateConstructorPlayers
// and FillCastleTypes fill them from the project.
void TPaletteForm::CreateConstructorPage(QWidget* APage)
{
  auto* L = new QFormLayout(APage);
  ComboBoxPlayerName = ConstructorCombo(APage, "ComboBoxPlayerName");
  ComboBoxRaceName = ConstructorCombo(APage, "ComboBoxRaceName");
  ComboBoxCastleType = ConstructorCombo(APage, "ComboBoxCastleType");
  ComboBoxDefaultTowerType = ConstructorCombo(APage, "ComboBoxDefaultTowerType");
  ComboBoxDefaultWallType = ConstructorCombo(APage, "ComboBoxDefaultWallType");
  ComboBoxDefaultGatesType = ConstructorCombo(APage, "ComboBoxDefaultGatesType");
  L->addRow("Player name", ComboBoxPlayerName);
  L->addRow("Race name", ComboBoxRaceName);
  L->addRow("Structure type", ComboBoxCastleType);
  L->addRow("Default tower type", ComboBoxDefaultTowerType);
  L->addRow("Default wall type", ComboBoxDefaultWallType);
  L->addRow("Default gates type", ComboBoxDefaultGatesType);
  RadioGroupConstructorMode = new QGroupBox("Constructor mode", APage);
  RadioGroupConstructorMode->setObjectName("RadioGroupConstructorMode");
  auto* Modes = new QVBoxLayout(RadioGroupConstructorMode);
  // The two radio buttons share the group box as parent, so Qt switches one off when the other
  // goes on.
  RadioButtonTowerMode = new QRadioButton("Tower mode", RadioGroupConstructorMode);
  RadioButtonTowerMode->setObjectName("RadioButtonTowerMode");
  RadioButtonGatesMode = new QRadioButton("Gates mode", RadioGroupConstructorMode);
  RadioButtonGatesMode->setObjectName("RadioButtonGatesMode");
  Modes->addWidget(RadioButtonTowerMode);
  Modes->addWidget(RadioButtonGatesMode);
  L->addRow(RadioGroupConstructorMode);
  CheckBoxAddWalls = new QCheckBox("Add walls", APage);
  CheckBoxAddWalls->setObjectName("CheckBoxAddWalls");
  CheckBoxModifyPosition = new QCheckBox("Modify position", APage);
  CheckBoxModifyPosition->setObjectName("CheckBoxModifyPosition");
  L->addRow(CheckBoxAddWalls);
  L->addRow(CheckBoxModifyPosition);
  EditRelativeWallAngle = new QLineEdit(APage);
  EditRelativeWallAngle->setObjectName("EditRelativeWallAngle");
  EditRelativeObjectAngle = new QLineEdit(APage);
  EditRelativeObjectAngle->setObjectName("EditRelativeObjectAngle");
  L->addRow("Wall angle", EditRelativeWallAngle);
  L->addRow("Object angle", EditRelativeObjectAngle);
  ButtonNewCastle = ConstructorButton(APage, "ButtonNewCastle", "New structure");
  ButtonEditObjects = ConstructorButton(APage, "ButtonEditObjects", "Edit objects");
  ButtonDeleteObject = ConstructorButton(APage, "ButtonDeleteObject", "Delete object");
  ButtonAddWall = ConstructorButton(APage, "ButtonAddWall", "Add wall");
  ButtonExport = ConstructorButton(APage, "ButtonExport", "Export");
  ButtonImport = ConstructorButton(APage, "ButtonImport", "Import");
  ButtonDestroyStructures = ConstructorButton(APage, "ButtonDestroyStructures", "Destroy Structures");
  for (QPushButton* B : {ButtonNewCastle, ButtonEditObjects, ButtonDeleteObject, ButtonAddWall, ButtonExport, ButtonImport,
                         ButtonDestroyStructures})
    L->addRow(B);

  // currentIndexChanged also fires when code changes the choice. For this reason the filling code
  // below blocks signals or uses SetControlInt, and then calls the handlers itself in the order it
  // needs.
  connect(ComboBoxPlayerName, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxPlayerNameChange(); }));
  connect(ComboBoxRaceName, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxRaceNameChange(); }));
  connect(ComboBoxCastleType, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxCastleTypeChange(); }));
  connect(ComboBoxDefaultTowerType, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxDefaultTowerTypeChange(); }));
  connect(ComboBoxDefaultWallType, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxDefaultWallTypeChange(); }));
  connect(ComboBoxDefaultGatesType, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxDefaultGatesTypeChange(); }));
  // A change of mode toggles both buttons; the one going off is ignored, so the handler runs once.
  // Setting a button that is already on gives no signal at all.
  for (QRadioButton* B : {RadioButtonTowerMode, RadioButtonGatesMode})
    connect(B, &QRadioButton::toggled, this, [this](bool AOn) {
      if (AOn)
        GuardedCall([this] { RadioGroupConstructorModeClick(); });
    });
  connect(CheckBoxAddWalls, &QCheckBox::toggled, this, Guarded([this] { CheckBoxAddWallsClick(); }));
  connect(CheckBoxModifyPosition, &QCheckBox::toggled, this, Guarded([this] { CheckBoxModifyPositionClick(); }));
  connect(EditRelativeWallAngle, &QLineEdit::textChanged, this, Guarded([this] { EditRelativeWallAngleChange(); }));
  connect(EditRelativeObjectAngle, &QLineEdit::textChanged, this, Guarded([this] { EditRelativeObjectAngleChange(); }));
  connect(ButtonNewCastle, &QPushButton::clicked, this, Guarded([this] { ButtonNewCastleClick(); }));
  connect(ButtonEditObjects, &QPushButton::clicked, this, Guarded([this] { ButtonEditObjectsClick(); }));
  connect(ButtonDeleteObject, &QPushButton::clicked, this, Guarded([this] { ButtonDeleteObjectClick(); }));
  connect(ButtonAddWall, &QPushButton::clicked, this, Guarded([this] { ButtonAddWallClick(); }));
  connect(ButtonExport, &QPushButton::clicked, this, Guarded([this] { ButtonExportClick(); }));
  connect(ButtonImport, &QPushButton::clicked, this, Guarded([this] { ButtonImportClick(); }));
  connect(ButtonDestroyStructures, &QPushButton::clicked, this, Guarded([this] { ButtonDestroyStructuresClick(); }));
}

// Null while there is no project, so the handlers test the result before they use it.
TXWallConstructor* TPaletteForm::Walls() const
{
  TXProject* P = Project();
  return P ? P->WallConstructor() : nullptr;
}

// ---- set-up ----

void TPaletteForm::PrepareConstructor()
{
  // Nothing changes unless both the project and its wall constructor exist. FillCastleTypes then
  // leaves lists that are already filled, and the user's choices in them, alone.
  TXProject* P = Project();
  TXWallConstructor* W = Walls();
  if (!P || !W)
    return;
  P->EditManager()->Tool = mbtConstructor;
  SelectionBrushButton->setChecked(false);
  FillCastleTypes();
}

void TPaletteForm::FillCastleTypes()
{
  TXWallConstructor* W = Walls();
  // Work is needed only while the type list or the tower list is empty. If only the tower list is
  // empty, the types are kept and just the default lists are filled again.
  if (!W || (ComboBoxCastleType->count() > 0 && ComboBoxDefaultTowerType->count() > 0))
    return;
  if (ComboBoxCastleType->count() == 0) {
    const QSignalBlocker Quiet(ComboBoxCastleType);
    const String Race = ComboText(ComboBoxRaceName);
    for (Integer I = 0; I < W->CastleTypes()->Count(); ++I)
      if (W->CastleTypes()->GetItem(I)->RaceName == Race)
        ComboBoxCastleType->addItem(AnsiToQString(W->CastleTypes()->GetItem(I)->Name));
  }
  // SetControlInt does not raise the change event, so the handler is called directly afterwards.
  // An index of -1 leaves the box without a choice.
  TXFrmTools::SetControlInt(ComboBoxCastleType, ComboBoxCastleType->count() > 0 ? 0 : -1);
  ComboBoxCastleTypeChange();
}

// Refills the three default lists from the blocks of one castle type, each list taking its own
// block kind. A null type just empties them. With one independent tower and one that is not, true
// lists the first only and false lists both.
void TPaletteForm::FillDefaultLists(const TXCastleItem* AType, bool AIndependentOnly)
{
  const std::pair<QComboBox*, TXBlockType> Lists[] = {
      {ComboBoxDefaultTowerType, btTower}, {ComboBoxDefaultWallType, btWall}, {ComboBoxDefaultGatesType, btGates}};
  for (const auto& [Combo, Kind] : Lists) {
    // The blocker lives for one pass of the loop, so clearing, filling and choosing the first line
    // all stay silent. Callers must run RunDefaultTypeHandlers to bring the new choices to the
    // constructor.
    const QSignalBlocker Quiet(Combo);
    Combo->clear();
    for (Integer B = 0; AType && B < AType->MainWallBlocks()->Count(); ++B) {
      const TXMainWallBlockItem* Block = AType->GetMainWallBlock(B);
      if (Block->BlockType == Kind && (Block->Independent || !AIndependentOnly))
        Combo->addItem(AnsiToQString(Block->Name));
    }
    Combo->setCurrentIndex(Combo->count() > 0 ? 0 : -1);
  }
}

// Passes the choices of the three lists to the constructor after a silent refill. The handlers
// look the names up in W->CastleType, so a caller that changes the type must set that field first.
void TPaletteForm::RunDefaultTypeHandlers()
{
  ComboBoxDefaultTowerTypeChange();
  ComboBoxDefaultWallTypeChange();
  ComboBoxDefaultGatesTypeChange();
}

void TPaletteForm::UpdateDefaultBlockTypes()
{
  TXWallConstructor* W = Walls();
  if (!W)
    return;
  // Emptied before the test below, so that a constructor without castle types leaves no old block
  // names behind.
  FillDefaultLists(nullptr, true);
  if (W->CastleTypes()->Count() == 0)
    return;
  // The current castle serves as its own source of blocks; without one, the first castle type is
  // used.
  const TXCastleItem* Type = W->GetCurrentCastle() ? W->GetCurrentCastle() : W->CastleTypes()->GetItem(0);
  ConstructorSelectText(ComboBoxCastleType, Type->Name);
  FillDefaultLists(Type, true);
  RunDefaultTypeHandlers();
}

void TPaletteForm::UpdateConstructorPlayers()
{
  // Brings the castles and the player list into line: castles without a player are dropped, the
  // remaining owners are listed, and the first owner is chosen. Other handlers also call this when
  // they find that a player has gone.
  TXWallConstructor* W = Walls();
  if (!Project() || !W)
    return;
  {
    const QSignalBlocker Quiet(ComboBoxPlayerName);
    ComboBoxPlayerName->clear();
    ComboBoxPlayerName->addItem(QString());
    bool Dropped = false;
    // Runs from the last castle to the first, so a deletion does not shift those still to be
    // visited. With three castles C is 2, 1, 0; with none the loop body does not run.
    for (Integer C = W->Castles()->Count(); C-- > 0;)
      if (TXCastleItem* Castle = W->Castles()->GetItem(C); !ConstructorCastlePlayer(W, Castle)) {
        // The constructor must let go of the castle before it is deleted, or it would keep a
        // pointer to a freed one.
        if (W->CurrentCastle() == Castle)
          W->SetCurrentCastle(nullptr);
        W->Castles()->Delete(C);
        Dropped = true;
      }
    // Why: the walls built for a deleted castle's blocks would point at freed blocks.
    if (Dropped)
      W->DropOwnerlessWalls();
    // A player who owns several castles still gets a single line.
    for (Integer C = 0; C < W->Castles()->Count(); ++C)
      ConstructorAddUnique(ComboBoxPlayerName, W->Castles()->GetItem(C)->PlayerName);
    ComboBoxPlayerName->setCurrentIndex(0);
  }
  for (Integer T = 0; T < W->CastleTypes()->Count(); ++T)
    ConstructorAddUnique(ComboBoxRaceName, W->CastleTypes()->GetItem(T)->RaceName);
  // One line means only the blank one, so no castle is left. Race and type are unlocked so that
  // the user can choose them for a new player.
  if (ComboBoxPlayerName->count() == 1) {
    TXFrmTools::SetControlInt(ComboBoxRaceName, ComboBoxRaceName->count() > 0 ? 0 : -1);
    W->SetCurrentCastle(nullptr);
    ComboBoxRaceName->setEnabled(true);
    ComboBoxCastleType->setEnabled(true);
    return;
  }
  TXFrmTools::SetControlInt(ComboBoxPlayerName, 1);
  ComboBoxPlayerNameChange();
  (W->ConstructorMode == 1 ? RadioButtonGatesMode : RadioButtonTowerMode)->setChecked(true);
}

// ---- player, race and type ----

void TPaletteForm::ComboBoxPlayerNameChange()
{
  TXWallConstructor* W = Walls();
  TXProject* P = Project();
  if (!W || !P)
    return;
  // Kept as a copy because the calls below refill other lists, while the castle lookups further
  // down still need the chosen name.
  const String Chosen = ComboText(ComboBoxPlayerName);
  if (ComboBoxPlayerName->currentIndex() > 0) {
    TXPlayer* Player = P->Players()->FindPlayerByName(Chosen);
    // The name is listed but its player no longer exists, so the list is out of date and is
    // rebuilt instead of used.
    if (!Player) {
      UpdateConstructorPlayers();
      return;
    }
    ConstructorSelectText(ComboBoxRaceName, Player->PlayerRace() ? Player->PlayerRace()->Name : String());
    if (const TXCastleItem* Castle = W->Castles()->FindByPlayerName(Chosen))
      ConstructorSelectText(ComboBoxCastleType, Castle->Name);
    // The order matters: the race handler rebuilds the type list and resets the options, then the
    // type handler refills the default lists for the chosen type, this time with independent
    // blocks only.
    ComboBoxRaceNameChange();
    ComboBoxCastleTypeChange();
    // An existing player's race is shown but cannot be changed here; the blank line unlocks it
    // again.
    ComboBoxRaceName->setEnabled(false);
    W->SetCurrentCastle(W->Castles()->FindByPlayerName(Chosen));
    const TXCastleItem* Type = W->GetCurrentCastle();
    // The handlers above took the defaults from the castle type. They are looked up again by the
    // same names in what GetCurrentCastle returns now that the player's castle is set, or become
    // null without one.
    W->DefaultTowerType = Type ? Type->FindMainWallBlock(ComboText(ComboBoxDefaultTowerType)) : nullptr;
    W->DefaultGatesType = Type ? Type->FindMainWallBlock(ComboText(ComboBoxDefaultGatesType)) : nullptr;
    W->DefaultWallType = Type ? Type->FindMainWallBlock(ComboText(ComboBoxDefaultWallType)) : nullptr;
    ComboBoxCastleType->setEnabled(false);
  } else {
    // Back to the blank line: the race returns to the first one, and the two handlers rebuild
    // everything that depends on it.
    TXFrmTools::SetControlInt(ComboBoxRaceName, ComboBoxRaceName->count() > 0 ? 0 : -1);
    ComboBoxRaceName->setEnabled(true);
    ComboBoxRaceNameChange();
    ComboBoxCastleTypeChange();
    ComboBoxCastleType->setEnabled(true);
  }
  W->ResetCurrent();
  // Set after ResetCurrent, so the constructor ends with the chosen player's castle, or with none
  // for the blank line.
  W->SetCurrentCastle(ComboBoxPlayerName->currentIndex() > 0 ? W->Castles()->FindByPlayerName(Chosen) : nullptr);
}

void TPaletteForm::ComboBoxRaceNameChange()
{
  TXWallConstructor* W = Walls();
  TXProject* P = Project();
  if (!W || !P)
    return;
  const bool PlayerChosen = ComboBoxPlayerName->currentIndex() > 0;
  TXPlayer* Player = PlayerChosen ? P->Players()->FindPlayerByName(ComboText(ComboBoxPlayerName)) : nullptr;
  {
    // The old types go before the race is settled, so none from another race can remain.
    const QSignalBlocker Quiet(ComboBoxCastleType);
    ComboBoxCastleType->clear();
  }
  // The chosen player's own race overrides what the combo box shows.
  if (Player && Player->PlayerRace())
    ConstructorSelectText(ComboBoxRaceName, Player->PlayerRace()->Name);
  const String Race = ComboText(ComboBoxRaceName);
  {
    const QSignalBlocker Quiet(ComboBoxCastleType);
    for (Integer T = 0; T < W->CastleTypes()->Count(); ++T)
      if (W->CastleTypes()->GetItem(T)->RaceName == Race)
        ComboBoxCastleType->addItem(AnsiToQString(W->CastleTypes()->GetItem(T)->Name));
  }
  if (ComboBoxCastleType->count() > 0) {
    // A castle's Name holds the name of its type, as ButtonNewCastleClick sets it, so it can
    // select a line in the type list. Without a castle or a matching line the first type is taken.
    const TXCastleItem* Castle = Player ? W->Castles()->FindByPlayerName(Player->Name) : nullptr;
    if (!Castle || !ConstructorSelectText(ComboBoxCastleType, Castle->Name))
      TXFrmTools::SetControlInt(ComboBoxCastleType, 0);
  }
  FillDefaultLists(W->CastleTypes()->FindByName(ComboText(ComboBoxCastleType)), false);
  RadioButtonTowerMode->setChecked(true);
  // Must come before RunDefaultTypeHandlers, which looks the default blocks up in this type. With
  // the old type still set, the names would be searched in the wrong castle.
  W->CastleType = W->CastleTypes()->FindByName(ComboText(ComboBoxCastleType));
  RunDefaultTypeHandlers();
  // These boxes are not blocked, so one that was off reaches the constructor through its own
  // handler.
  CheckBoxAddWalls->setChecked(true);
  CheckBoxModifyPosition->setChecked(true);
  TXFrmTools::SetControlText(EditRelativeWallAngle, "");
  TXFrmTools::SetControlText(EditRelativeObjectAngle, "");
  // Flags and values are cleared directly, so the constructor forgets both angles without relying
  // on the edit handlers.
  W->UseObjectAngle = W->UseWallAngle = false;
  W->ObjectAngle = W->WallAngle = 0;
}

void TPaletteForm::ComboBoxCastleTypeChange()
{
  TXWallConstructor* W = Walls();
  if (!W)
    return;
  TXCastleItem* Type = W->CastleTypes()->FindByName(ComboText(ComboBoxCastleType));
  // The lists are emptied even when the type is unknown. In that case the method stops there and
  // W->CastleType keeps its old value.
  FillDefaultLists(nullptr, true);
  if (!Type)
    return;
  FillDefaultLists(Type, true);
  RadioButtonTowerMode->setChecked(true);
  // Set before the handlers run, because they search this type for the names just listed.
  W->CastleType = Type;
  RunDefaultTypeHandlers();
  CheckBoxAddWalls->setChecked(true);
  CheckBoxModifyPosition->setChecked(true);
}

void TPaletteForm::ComboBoxDefaultTowerTypeChange()
{
  if (TXWallConstructor* W = Walls())
    W->DefaultTowerType = W->CastleType ? W->CastleType->FindMainWallBlock(ComboText(ComboBoxDefaultTowerType)) : nullptr;
}

void TPaletteForm::ComboBoxDefaultWallTypeChange()
{
  if (TXWallConstructor* W = Walls())
    W->DefaultWallType = W->CastleType ? W->CastleType->FindMainWallBlock(ComboText(ComboBoxDefaultWallType)) : nullptr;
}

void TPaletteForm::ComboBoxDefaultGatesTypeChange()
{
  if (TXWallConstructor* W = Walls())
    W->DefaultGatesType = W->CastleType ? W->CastleType->FindMainWallBlock(ComboText(ComboBoxDefaultGatesType)) : nullptr;
}

// Mode 1 is gates and 0 is towers; UpdateConstructorPlayers reads the same numbers back.
void TPaletteForm::RadioGroupConstructorModeClick()
{
  if (TXWallConstructor* W = Walls())
    W->ConstructorMode = RadioButtonGatesMode->isChecked() ? 1 : 0;
}

void TPaletteForm::CheckBoxAddWallsClick()
{
  if (TXWallConstructor* W = Walls())
    W->AddWalls = CheckBoxAddWalls->isChecked();
}

void TPaletteForm::CheckBoxModifyPositionClick()
{
  if (TXWallConstructor* W = Walls())
    W->ModifyPosition = CheckBoxModifyPosition->isChecked();
}

void TPaletteForm::EditRelativeWallAngleChange()
{
  TXWallConstructor* W = Walls();
  Double Angle = 0;
  if (!W)
    return;
  // The flag tells whether the angle counts. Typing 45 sets it and stores 45; replacing that with
  // "abc" clears the flag, while WallAngle stays 45 but is marked as not in use.
  W->UseWallAngle = TryParseNumberText(EditRelativeWallAngle->text(), Angle);
  if (W->UseWallAngle)
    W->WallAngle = Single(Angle);
}

void TPaletteForm::EditRelativeObjectAngleChange()
{
  TXWallConstructor* W = Walls();
  Double Angle = 0;
  if (!W)
    return;
  // Works as for the wall angle: text that is not a number only clears the flag and leaves the
  // last value in place.
  W->UseObjectAngle = TryParseNumberText(EditRelativeObjectAngle->text(), Angle);
  if (W->UseObjectAngle)
    W->ObjectAngle = Single(Angle);
}

// ---- structures ----

void TPaletteForm::ButtonNewCastleClick()
{
  TXWallConstructor* W = Walls();
  TXProject* P = Project();
  const String Type = ComboText(ComboBoxCastleType);
  if (!W || !P)
    return;
  // An existing player simply gets another castle of the chosen type. The blank line first creates
  // a player, then the castle, and then selects both.
  if (ComboBoxPlayerName->currentIndex() > 0) {
    TXCastleItem* Castle = W->NewCastle(Type);
    Castle->PlayerName = ComboText(ComboBoxPlayerName);
    W->ConstructorMode = RadioButtonGatesMode->isChecked() ? 1 : 0;
    W->ResetCurrent();
  } else {
    // The names are collected before AddPlayer, so the new player does not count itself. With the
    // players Red and Blue the new one becomes "Player2".
    TXPlayers* Players = P->Players();
    std::vector<String> Others;
    for (Integer I = 0; I < Players->GetPlayerCount(); ++I)
      Others.push_back(Players->GetPlayer(I)->Name);
    TXPlayer* Player = Players->AddPlayer();
    if (!Player)
      return;
    Player->Name = NewConstructorPlayerName(Others);
    // If there is no race of that name, the player keeps whatever AddPlayer gave it.
    if (TXRace* Race = P->Races() ? P->Races()->RaceByName(ComboText(ComboBoxRaceName)) : nullptr)
      Player->SetPlayerRace(Race);
    TXCastleItem* Castle = W->NewCastle(Type);
    Castle->PlayerName = Player->Name;
    {
      // Without the blocker the new line would run ComboBoxPlayerNameChange, which resets the
      // lists and options while the castle is still being set up.
      const QSignalBlocker Quiet(ComboBoxPlayerName);
      ComboBoxPlayerName->addItem(AnsiToQString(Player->Name));
      ComboBoxPlayerName->setCurrentIndex(ComboBoxPlayerName->count() - 1);
    }
    ComboBoxRaceName->setEnabled(false);
    W->SetCurrentCastle(Castle);
    // These names are searched through the whole collection of castle types, not just through
    // W->CastleType as the change handlers do.
    W->DefaultTowerType = W->CastleTypes()->FindMainWallBlockByName(ComboText(ComboBoxDefaultTowerType));
    W->DefaultWallType = W->CastleTypes()->FindMainWallBlockByName(ComboText(ComboBoxDefaultWallType));
    W->DefaultGatesType = W->CastleTypes()->FindMainWallBlockByName(ComboText(ComboBoxDefaultGatesType));
    // The player and race handlers later use this name to find the castle's line in the type list.
    Castle->Name = Type;
  }
  P->EditManager()->Tool = mbtConstructor;
  SelectionBrushButton->setChecked(false);
  ComboBoxCastleType->setEnabled(false);
  W->ResetCurrent();
}

void TPaletteForm::ButtonAddWallClick()
{
  TXWallConstructor* W = Walls();
  if (!W)
    return;
  // Position changes are switched off for this one block and then put back. The field is written
  // directly, so the check box on the page does not move.
  const bool Modify = W->ModifyPosition;
  W->ModifyPosition = false;
  // Exactly two picks are needed; with any other count the button does nothing.
  if (W->PickCount == 2)
    W->AddBlock(true, W->PreviousPoint.X, W->PreviousPoint.Z);
  W->ModifyPosition = Modify;
}

void TPaletteForm::ButtonEditObjectsClick()
{
  TXWallConstructor* W = Walls();
  TXCastleItem* Castle = W ? W->CurrentCastle() : nullptr;
  // The editor opens only when the current castle still has its player and a game object is
  // picked.
  TXGameObject* Picked = Castle && ConstructorCastlePlayer(W, Castle) ? W->GetPickedGameObject() : nullptr;
  if (!Picked)
    return;
  TFormEditObject* Editor = GetFormEditObject();
  Editor->SetProject(Project());
  // The custom name of the game object is the link from the picked object back to its wall block.
  Editor->SetMainWallBlock(W->Castles()->FindMainWallBlockByObjectName(Picked->GetCustomName()));
  Editor->show();
  Editor->raise();
  Editor->FormShow();
}

void TPaletteForm::ButtonDeleteObjectClick()
{
  TXWallConstructor* W = Walls();
  TXCastleItem* Castle = W ? W->CurrentCastle() : nullptr;
  if (!Castle)
    return;
  // Without its player the castle is removed as a whole, whatever is picked, and the player list
  // is rebuilt.
  if (!ConstructorCastlePlayer(W, Castle)) {
    W->Castles()->Delete(Castle->Index());
    W->SetCurrentCastle(nullptr);
    W->DropOwnerlessWalls();
    UpdateConstructorPlayers();
    return;
  }
  TXGameObject* Picked = W->GetPickedGameObject();
  TXMainWallBlockItem* Block = Picked ? W->Castles()->FindMainWallBlockByObjectName(Picked->GetCustomName()) : nullptr;
  if (!Block)
    return;
  // Back to the first block of the run, then forward to the end of the chain; a closed ring is
  // walked once.
  std::unordered_set<const TXMainWallBlockItem*> Seen{Block};
  // Goes back only over blocks of the same type. For tower T1, tower T2, wall W3, wall W4 with W4
  // picked, it stops at W3 because T2 is a tower.
  while (Block->PreviousBlock && Block->PreviousBlock->BlockType == Block->BlockType && Seen.insert(Block->PreviousBlock).second)
    Block = Block->PreviousBlock;
  std::vector<TXMainWallBlockItem*> Chain;
  // Forward the type no longer matters: everything after the first block goes too, so W3, W4 and
  // all that follow are collected. Collecting first means that the deletion loop does not have to
  // follow links out of deleted blocks.
  for (TXMainWallBlockItem* B = Block; B && std::find(Chain.begin(), Chain.end(), B) == Chain.end(); B = B->NextBlock)
    Chain.push_back(B);
  TXPickedObjects* PickedList = Project()->EditManager()->PickedObjects();
  for (TXMainWallBlockItem* B : Chain) {
    if (B->NextBlock)
      B->NextBlock->PreviousBlock = nullptr;
    // A block may have no game object and is deleted all the same. An object leaves the picked
    // list before it is destroyed, so that the list does not keep a destroyed object.
    if (TXGameObject* Object = W->GetBlockGameObject(B)) {
      PickedList->Unpick(Object);
      Object->Destroy();
    }
    delete B;
  }
  W->DropOwnerlessWalls();
  W->ResetCurrent();
}

void TPaletteForm::ButtonDestroyStructuresClick()
{
  if (TXWallConstructor* W = Walls()) {
    // Why: the current castle goes first, so that the constructor never points at a freed castle.
    W->SetCurrentCastle(nullptr);
    W->Castles()->Clear();
    W->DropOwnerlessWalls();
    // Returns to the constructor tool and fills the type and block lists if they are empty.
    PrepareConstructor();
  }
}

void TPaletteForm::ButtonExportClick()
{
  TXWallConstructor* W = Walls();
  String Name;
  // The write test comes after the dialog because only then is the name known; if it fails,
  // nothing is saved.
  if (!W || !Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Export", Name, cConstructorFileFilter) ||
      !CanWriteFile(Name))
    return;
  // The structures are written to memory first, so an exception in SaveToStream leaves the old
  // file as it was.
  TStringStream Bytes;
  W->SaveToStream(&Bytes);
  const TPersonsFileScope Persons;
  if (!ReplaceFileContents(Name, Bytes.DataString()))
    MessageDlg(Utf8ToWide(Name + " cannot be written"), mtError, TMsgDlgButtons{mbOK});
}

void TPaletteForm::ButtonImportClick()
{
  TXWallConstructor* W = Walls();
  String Name;
  if (!W || !Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Import", Name, cConstructorFileFilter))
    return;
  const TPersonsFileScope Persons;
  // A missing file ends the import without a message, and the castles stay.
  std::unique_ptr<TStream> File = FileStreamExists(Name) ? CreateFileStream(Name, fmOpenRead | fmShareDenyNone, false) : nullptr;
  if (!File)
    return;
  // Read whole into a scratch constructor first: a damaged file is refused before the castles on
  // the map are dropped.
  TStringStream Bytes;
  // A count of 0 copies the whole source from its start. Both reads below then use the same bytes,
  // even if the file changes meanwhile.
  Bytes.CopyFrom(File.get(), 0);
  try {
    TXWallConstructor Scratch;
    // Copying leaves the position at the end, so the stream must be rewound before it can be read.
    Bytes.SetPosition(0);
    Scratch.ReadSection(&Bytes);
  } catch (const EReadError& E) {
    MessageDlg(Utf8ToWide(Name + ": " + E.Message()), mtError, TMsgDlgButtons{mbOK});
    return;
  }
  // The trial read moved the position, so it goes back to the start before the project's own
  // constructor reads the same data.
  Bytes.SetPosition(0);
  W->LoadFromStream(&Bytes);
}
