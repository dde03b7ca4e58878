/*
 * Runs a tool window that edits one wall block of a castle. SetMainWallBlock stores the block and
 * drops the old type; FormShow, run on show and on activation, finds the block's type by name in
 * the castle types, lists its variations and enables the controls. The button handlers then ask
 * Walls() for the wall constructor and hand it the block, doing nothing when the block or its type
 * is gone. Block and type are held in bounds that call ShowEmpty when they empty, and a map
 * replacement is passed on to both.
 */
#include "editor/objects/edit_object_form.h"

#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/generator/wall_constructor.h"
#include "game/objects/races.h"
#include "game/players/player.h"
#include "game/project/project.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

QPushButton* EditObjectButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  // In a Qt dialog, Enter typed in an edit can press an auto-default button. Turning that off
  // keeps a half-entered angle or height from starting a wall change.
  Button->setAutoDefault(false);
  return Button;
}

QListWidget* EditObjectList(QWidget* AParent, const char* AName)
{
  auto* List = new QListWidget(AParent);
  List->setObjectName(AName);
  return List;
}

}  // namespace

TFormEditObject::TFormEditObject(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormEditObject");
  setWindowTitle("Edit Object");
  setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The controls come first: ShowEmpty, used by both callbacks below and at the end of the
  // constructor, reads the control pointers without testing them.
  CreateControls();
  FBlock.OnEmptied = [this] { ShowEmpty(); };
  FBlockType.OnEmptied = [this] { ShowEmpty(); };
  // Without a main form nothing is registered and FMapReplacedId keeps its initial 0.
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] {
      FBlock.MapReplaced();
      FBlockType.MapReplaced();
    });
  ShowEmpty();
}

TFormEditObject::~TFormEditObject()
{
  // The registered handler captured this, so it has to be removed before the form goes, or the
  // next map replacement would call into a freed window.
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

void TFormEditObject::CreateControls()
{
  auto* L = new QGridLayout(this);
  L->addWidget(new QLabel("Variations", this), 0, 0);
  L->addWidget(new QLabel("Variation objects", this), 0, 1);
  ListBoxObjectVariations = EditObjectList(this, "ListBoxObjectVariations");
  ListBoxSelectedVariation = EditObjectList(this, "ListBoxSelectedVariation");
  L->addWidget(ListBoxObjectVariations, 1, 0);
  L->addWidget(ListBoxSelectedVariation, 1, 1);
  ButtonUpdateSelected = EditObjectButton(this, "ButtonUpdateSelected", "Update selected");
  ButtonUpdateAll = EditObjectButton(this, "ButtonUpdateAll", "Update all");
  ButtonFlipWall = EditObjectButton(this, "ButtonFlipWall", "Flip wall");
  ButtonUpdateWall = EditObjectButton(this, "ButtonUpdateWall", "Update wall");
  L->addWidget(ButtonUpdateSelected, 2, 0);
  L->addWidget(ButtonUpdateAll, 2, 1);
  L->addWidget(ButtonFlipWall, 3, 0);
  L->addWidget(ButtonUpdateWall, 3, 1);
  auto* Edits = new QFormLayout;
  EditRotateObject = new QLineEdit(this);
  EditRotateObject->setObjectName("EditRotateObject");
  ButtonRotateObject = EditObjectButton(this, "ButtonRotateObject", "Rotate object");
  EditOffsetWall = new QLineEdit(this);
  EditOffsetWall->setObjectName("EditOffsetWall");
  LabelOffsetWall = new QLabel("Offset wall", this);
  LabelOffsetWall->setObjectName("LabelOffsetWall");
  ButtonOffsetWall = EditObjectButton(this, "ButtonOffsetWall", "Offset wall");
  Edits->addRow("Rotate angle", EditRotateObject);
  Edits->addRow(ButtonRotateObject);
  Edits->addRow(LabelOffsetWall, EditOffsetWall);
  Edits->addRow(ButtonOffsetWall);
  // Row 4, column 0, one row high and two columns wide, so the edits span both columns above them.
  L->addLayout(Edits, 4, 0, 1, 2);
  // Two signals lead to one handler: a click on the row that is already current gives only
  // itemClicked, while moving by keyboard gives only currentRowChanged. A click on another row
  // runs the handler twice, which does no harm because it clears and refills its list.
  connect(ListBoxObjectVariations, &QListWidget::itemClicked, this, Guarded([this] { ListBoxObjectVariationsClick(); }));
  connect(ListBoxObjectVariations, &QListWidget::currentRowChanged, this, Guarded([this] { ListBoxObjectVariationsClick(); }));
  connect(ButtonUpdateSelected, &QPushButton::clicked, this, Guarded([this] { ButtonUpdateSelectedClick(); }));
  connect(ButtonUpdateAll, &QPushButton::clicked, this, Guarded([this] { ButtonUpdateAllClick(); }));
  connect(ButtonFlipWall, &QPushButton::clicked, this, Guarded([this] { ButtonFlipWallClick(); }));
  connect(ButtonUpdateWall, &QPushButton::clicked, this, Guarded([this] { ButtonUpdateWallClick(); }));
  connect(EditRotateObject, &QLineEdit::textChanged, this, Guarded([this] { EditRotateObjectChange(); }));
  connect(ButtonRotateObject, &QPushButton::clicked, this, Guarded([this] { ButtonRotateObjectClick(); }));
  connect(EditOffsetWall, &QLineEdit::textChanged, this, Guarded([this] { EditOffsetWallChange(); }));
  connect(ButtonOffsetWall, &QPushButton::clicked, this, Guarded([this] { ButtonOffsetWallClick(); }));
  resize(360, 380);
}

TXWallConstructor* TFormEditObject::Walls() const
{
  // The main form's project wins; the one given to SetProject is used only when there is no main
  // form or it has no project.
  TXProject* P = MainForm && MainForm->Project() ? MainForm->Project() : FProject;
  return P ? P->WallConstructor() : nullptr;
}

void TFormEditObject::SetMainWallBlock(TXMainWallBlockItem* ABlock)
{
  FBlock.Set(ABlock, true);
  // The old type belongs to the previous block. FormShow finds the new one, so the type stays
  // empty until the window is next shown or activated.
  FBlockType.Reset();
  if (!ABlock)
    ShowEmpty();
}

// Changes the display only; the bounds are left as they are. The rotate edit stays enabled, but
// typing there cannot switch its button on while the block or type is missing.
void TFormEditObject::ShowEmpty()
{
  {
    // Clearing the list changes its current row, which would otherwise call the variation handler
    // in the middle of the reset.
    const QSignalBlocker Quiet(ListBoxObjectVariations);
    ListBoxObjectVariations->clear();
  }
  ListBoxSelectedVariation->clear();
  for (QWidget* W : {static_cast<QWidget*>(ButtonUpdateSelected), static_cast<QWidget*>(ButtonUpdateAll),
                     static_cast<QWidget*>(ButtonFlipWall), static_cast<QWidget*>(ButtonUpdateWall),
                     static_cast<QWidget*>(ButtonRotateObject), static_cast<QWidget*>(ButtonOffsetWall),
                     static_cast<QWidget*>(EditOffsetWall), static_cast<QWidget*>(LabelOffsetWall)})
    W->setEnabled(false);
}

void TFormEditObject::changeEvent(QEvent* AEvent)
{
  TForm::changeEvent(AEvent);
  // Qt sends ActivationChange on losing activation as well as on gaining it; the second test keeps
  // the refill to the gain.
  if (AEvent->type() == QEvent::ActivationChange && isActiveWindow())
    GuardedCall([this] { FormShow(); });
}

void TFormEditObject::showEvent(QShowEvent* AEvent)
{
  TForm::showEvent(AEvent);
  GuardedCall([this] { FormShow(); });
}

// Returns with the window unchanged when there is no current castle, player or block. If only the
// type is missing from the castle types, the window is emptied instead.
void TFormEditObject::FormShow()
{
  TXWallConstructor* W = Walls();
  TXCastleItem* Castle = W ? W->CurrentCastle() : nullptr;
  TXPlayer* Player = Castle ? W->GetCastlePlayer(Castle->Name) : nullptr;
  TXMainWallBlockItem* Block = FBlock.Get();
  if (!Player || !Block)
    return;
  TXMainWallBlockItem* Type = W->CastleTypes()->FindMainWallBlockByName(Block->Name);
  FBlockType.Set(Type, true);
  if (!Type) {
    ShowEmpty();
    return;
  }
  FCurrentRaceName = Player->PlayerRace() ? Player->PlayerRace()->Name : String();
  // Empty when the block has no current variation; then no row is selected below unless a
  // variation has an empty name.
  const String Current = Block->CurrentVariation ? Block->CurrentVariation->Name : String();
  {
    // Selecting the current row while filling would run the click handler against a half-built
    // list, so signals stay blocked and the handler is called once afterwards.
    const QSignalBlocker Quiet(ListBoxObjectVariations);
    ListBoxObjectVariations->clear();
    for (Integer V = 0; V < Type->BlockVariations()->Count(); ++V) {
      const String Name = Type->BlockVariations()->GetItem(V)->Name;
      ListBoxObjectVariations->addItem(AnsiToQString(Name));
      if (Name == Current)
        ListBoxObjectVariations->setCurrentRow(V);
    }
  }
  ListBoxSelectedVariation->clear();
  ListBoxObjectVariationsClick();
  // Clearing an edit that held text fires its change handler, which finds no number and turns its
  // button off. The explicit calls below cover edits that were already empty.
  EditRotateObject->clear();
  EditOffsetWall->clear();
  for (QWidget* C : {static_cast<QWidget*>(ButtonUpdateSelected), static_cast<QWidget*>(ButtonUpdateAll),
                     static_cast<QWidget*>(ButtonFlipWall), static_cast<QWidget*>(LabelOffsetWall),
                     static_cast<QWidget*>(EditOffsetWall)})
    C->setEnabled(true);
  ButtonRotateObject->setEnabled(false);
  ButtonOffsetWall->setEnabled(false);
  // Only wall blocks can be flipped, rebuilt or offset, so this overrides the general enabling
  // above for the other block kinds.
  const bool Wall = Block->BlockType == btWall;
  ButtonUpdateWall->setEnabled(Wall);
  ButtonFlipWall->setEnabled(Wall);
  LabelOffsetWall->setEnabled(Wall);
  EditOffsetWall->setEnabled(Wall);
  if (!Wall)
    ButtonOffsetWall->setEnabled(false);
}

String TFormEditObject::SelectedVariation() const
{
  // The visible text is the key: it is converted back from QString and looked up with FindByName,
  // so a changed caption in this list would break the lookup.
  const QListWidgetItem* Item = ListBoxObjectVariations->currentItem();
  return Item ? QStringToAnsi(Item->text()) : String();
}

void TFormEditObject::ListBoxObjectVariationsClick()
{
  TXMainWallBlockItem* Type = FBlockType.Get();
  if (!FBlock || !Type)
    return;
  // Cleared before the name is tested, so having no selected variation leaves the parts list
  // empty. Null parts are skipped below.
  ListBoxSelectedVariation->clear();
  const String Name = SelectedVariation();
  if (Name.empty())
    return;
  if (const TXBlockVariationItem* V = Type->BlockVariations()->FindByName(Name))
    for (const TXWallBlockItem* Part : V->IncludedWallBlocks)
      if (Part)
        ListBoxSelectedVariation->addItem(AnsiToQString(Part->BaseName));
  ButtonUpdateSelected->setEnabled(true);
}

void TFormEditObject::ButtonUpdateSelectedClick()
{
  TXWallConstructor* W = Walls();
  TXMainWallBlockItem* Block = FBlock.Get();
  const String Name = SelectedVariation();
  // The type is looked up again by the block's name in the current castle types; FBlockType is
  // only tested for being set.
  TXMainWallBlockItem* Type = W && Block ? W->CastleTypes()->FindMainWallBlockByName(Block->Name) : nullptr;
  if (!FBlockType || !Type || Name.empty())
    return;
  W->UpdateBlockObject(Block, Type->BlockVariations()->FindByName(Name));
}

// Applies the chosen variation to the blocks of the same castle that share this block's name. With
// blocks A, B, A and the first A being edited, blocks 0 and 2 are updated and block 1 is skipped.
void TFormEditObject::ButtonUpdateAllClick()
{
  TXWallConstructor* W = Walls();
  TXMainWallBlockItem* Block = FBlock.Get();
  const String Name = SelectedVariation();
  if (!W || !Block || !FBlockType || !Block->Castle || Name.empty())
    return;
  TXMainWallBlockCollection* Blocks = Block->Castle->MainWallBlocks();
  // A copy of the name, so the comparison in the loop does not depend on Block while blocks are
  // being updated.
  const String Kind = Block->Name;
  for (Integer I = 0; I < Blocks->Count(); ++I) {
    TXMainWallBlockItem* Other = Blocks->GetItem(I);
    if (Other->Name != Kind)
      continue;
    if (TXMainWallBlockItem* Type = W->CastleTypes()->FindMainWallBlockByName(Other->Name))
      W->UpdateBlockObject(Other, Type->BlockVariations()->FindByName(Name));
  }
}

void TFormEditObject::ButtonFlipWallClick()
{
  if (TXWallConstructor* W = Walls(); W && FBlock && FBlockType)
    W->FlipWall(FBlock.Get());
}

void TFormEditObject::ButtonUpdateWallClick()
{
  TXWallConstructor* W = Walls();
  TXMainWallBlockItem* Type = FBlockType.Get();
  if (!W || !FBlock || !Type)
    return;
  const String Name = SelectedVariation();
  // Unlike the two update buttons, this one also works with no variation selected and then passes
  // null.
  W->UpdateWall(FBlock.Get(), Name.empty() ? nullptr : Type->BlockVariations()->FindByName(Name));
}

void TFormEditObject::EditRotateObjectChange()
{
  Integer Angle = 0;
  // Whole numbers only, with spaces around them allowed: " 90 " enables the button, "12.5" does
  // not.
  ButtonRotateObject->setEnabled(FBlock && FBlockType && TryStrToInt(Trim(QStringToAnsi(EditRotateObject->text())), Angle));
}

void TFormEditObject::ButtonRotateObjectClick()
{
  TXWallConstructor* W = Walls();
  Integer Angle = 0;
  // The text is parsed again here because the change handler keeps only the button state, not the
  // angle.
  if (W && FBlock && FBlockType && TryStrToInt(Trim(QStringToAnsi(EditRotateObject->text())), Angle))
    W->RotateObject(W->GetBlockGameObject(FBlock.Get()), Single(Angle));
}

void TFormEditObject::EditOffsetWallChange()
{
  double Height = 0;
  // The edit is disabled for blocks that are not walls, and testing that keeps the button off for
  // them whatever the text holds.
  ButtonOffsetWall->setEnabled(FBlock && FBlockType && EditOffsetWall->isEnabled() &&
                               TryParseNumberText(EditOffsetWall->text(), Height));
}

void TFormEditObject::ButtonOffsetWallClick()
{
  TXWallConstructor* W = Walls();
  double Height = 0;
  // The height is parsed as a double and narrowed to Single for the constructor, so fractions are
  // accepted here, unlike in the angle.
  if (W && FBlock && FBlockType && TryParseNumberText(EditOffsetWall->text(), Height))
    W->OffsetWall(FBlock.Get(), Single(Height));
}

TFormEditObject* GetFormEditObject()
{
  return GetSlotWindow<TFormEditObject>();
}

void FreeFormEditObject()
{
  FreeSlotWindow<TFormEditObject>();
}
