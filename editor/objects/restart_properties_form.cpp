#include "editor/objects/restart_properties_form.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/objects/game_object.h"
#include "game/objects/properties.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// The check boxes and the record each one restarts; the two without a record are read by nothing.
struct TRestartRow
{
  // Doubles as the end of the box's object name: "MoveProperty" becomes "CheckBoxMoveProperty".
  const char* Caption;
  TXPropertySlot Slot;             // psCount: no record
};
// Rows are matched to CheckBoxes by index alone, so moving a row changes its place in the grid and
// its turn in the restart together. A row with psCount still gets a box.
const TRestartRow RestartRows[] = {
    {"MainProperty", psMain},
    {"DebugProperty", psDebug},
    {"DesignProperty", psDesign},
    {"StringProperty", psString},
    {"CollisionMaskProperty", psCollisionMask},
    {"CollisionMeshProperty", psCollisionMesh},
    {"ActorProperty", psActor},
    {"MaterialProperty", psMaterial},
    {"StateMachineProperty", psStateMachine},
    {"MiniMapProperty", psCount},
    {"InterfaceIconProperty", psCount},
    {"MoveProperty", psMove},
    {"RotateProperty", psRotate},
    {"SoundProperty", psSound},
    {"PFXProperty", psPFX},
    {"FrameAnimationProperty", psFrameAnimation},
    {"ScaleProperty", psScale},
    {"DirectionUpProperty", psDirectionUp},
    {"DispersitionProperty", psDispersition},
    {"OffsetProperty", psOffset},
    {"AutoChildrenProperty", psAutoChildren},
    {"SelectionProperty", psSelection},
    {"DecalProperty", psDecal},
    {"CmdsProperty", psCmds},
};

QPushButton* RestartButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  // Qt makes push buttons in a dialog auto-default; turned off so that Enter in EditVariation does
  // not press one of them.
  Button->setAutoDefault(false);
  return Button;
}

QFrame* RestartLine(QWidget* AParent)
{
  auto* Line = new QFrame(AParent);
  Line->setFrameShape(QFrame::HLine);
  Line->setFrameShadow(QFrame::Sunken);
  return Line;
}

}  // namespace

TFormRestartProperties::TFormRestartProperties(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormRestartProperties");
  setWindowTitle("FormRestartProperties");
  setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  auto* L = new QVBoxLayout(this);
  auto* Boxes = new QGridLayout;
  // Two columns, filled row by row: index 5, "CollisionMeshProperty", lands in grid row 2, column
  // 1. The push_back must stay in this loop, because ButtonRestartSelectedClick uses the same
  // index for both arrays.
  for (size_t I = 0; I < std::size(RestartRows); ++I) {
    auto* Box = new QCheckBox(RestartRows[I].Caption, this);
    Box->setObjectName(QString("CheckBox") + RestartRows[I].Caption);
    Boxes->addWidget(Box, int(I / 2), int(I % 2));
    CheckBoxes.push_back(Box);
  }
  L->addLayout(Boxes);
  L->addWidget(RestartLine(this));
  ButtonRestartSelected = RestartButton(this, "ButtonRestartSelected", "Restart Selected");
  L->addWidget(ButtonRestartSelected);
  L->addWidget(RestartLine(this));
  ButtonSetRunProperties = RestartButton(this, "ButtonSetRunProperties", "Set Run Properties");
  L->addWidget(ButtonSetRunProperties);
  L->addWidget(RestartLine(this));
  EditVariation = new QLineEdit(this);
  EditVariation->setObjectName("EditVariation");
  L->addWidget(EditVariation);
  L->addWidget(RestartLine(this));
  ButtonMaterialVariationIndex = RestartButton(this, "ButtonMaterialVariationIndex", "Set Material Variation Index");
  ButtonActorVariationIndex = RestartButton(this, "ButtonActorVariationIndex", "Set Actor Variation Index");
  L->addWidget(ButtonMaterialVariationIndex);
  L->addWidget(RestartLine(this));
  L->addWidget(ButtonActorVariationIndex);
  connect(ButtonRestartSelected, &QPushButton::clicked, this, Guarded([this] { ButtonRestartSelectedClick(); }));
  connect(ButtonSetRunProperties, &QPushButton::clicked, this, Guarded([this] { ButtonSetRunPropertiesClick(); }));
  connect(ButtonMaterialVariationIndex, &QPushButton::clicked, this, Guarded([this] { ButtonMaterialVariationIndexClick(); }));
  connect(ButtonActorVariationIndex, &QPushButton::clicked, this, Guarded([this] { ButtonActorVariationIndexClick(); }));
  resize(404, 569);
}

TFormRestartProperties::~TFormRestartProperties() = default;

// Without a project or its players the result is empty, and the handlers then only close the
// window. Null entries in a player's list are passed over. The pointers are borrowed, so the
// vector is good only for the click that asked for it.
std::vector<TXGameObject*> TFormRestartProperties::PickedGameObjects() const
{
  std::vector<TXGameObject*> Picked;
  TXPlayers* Players = Project ? Project->Players() : nullptr;
  for (Integer P = 0; Players && P < Players->GetPlayerCount(); ++P) {
    TXPlayer* Player = Players->GetPlayer(P);
    for (Integer O = 0; O < Player->GetGameObjectCount(); ++O)
      if (TXGameObject* Object = Player->GetGameObject(O); Object && Object->Picked)
        Picked.push_back(Object);
  }
  return Picked;
}

// Hexadecimal spellings are turned away before the conversion: "12" gives 12, while "$10" gives 0
// and not 16. Text that does not convert gives 0 as well, so an empty edit selects variant 0. The
// number is not checked against the variants an object has.
Integer TFormRestartProperties::VariationIndex() const
{
  const String Text = QStringToAnsi(EditVariation->text());
  Integer Index = 0;
  return Text.find_first_of("$xX") == String::npos && TryStrToInt(Text, Index) ? Index : 0;
}

void TFormRestartProperties::Finish()
{
  Close();
}

void TFormRestartProperties::ButtonRestartSelectedClick()
{
  for (TXGameObject* Object : PickedGameObjects()) {
    TXProperties* Own = Object->Properties();
    // The owner of the object's own set is the set of its type. The records come from there, not
    // from Own, and an object lacking either set is skipped.
    TXProperties* Type = Own ? Own->Owner() : nullptr;
    if (!Type)
      continue;
    // One object gets all its ticked records, in table order, before the next object is touched.
    // The psCount test must come before Type->Slot, since psCount names no record.
    for (size_t I = 0; I < CheckBoxes.size(); ++I)
      if (CheckBoxes[I]->isChecked() && RestartRows[I].Slot != psCount)
        Object->ApplyProperty(Type->Slot(RestartRows[I].Slot));
  }
  Finish();
}

// Unlike the restart, this hands the object its own set; the owner is only tested for being there.
// The position is read from the object just before the call, so each object keeps its own place.
void TFormRestartProperties::ButtonSetRunPropertiesClick()
{
  // Placed again from its own set, where it stands.
  for (TXGameObject* Object : PickedGameObjects())
    if (TXProperties* Own = Object->Properties(); Own && Own->Owner())
      Object->SetupFromProperties(Own, Object->Position()->GetAsAffineVector());
  Finish();
}

void TFormRestartProperties::ButtonMaterialVariationIndexClick()
{
  // Read once before the loop, so all picked objects get the same index.
  const Integer Index = VariationIndex();
  for (TXGameObject* Object : PickedGameObjects())
    Object->SetMaterialIndex(Index);
  Finish();
}

void TFormRestartProperties::ButtonActorVariationIndexClick()
{
  // The same edit serves both variant buttons; here its number goes to SetActorIndex.
  const Integer Index = VariationIndex();
  for (TXGameObject* Object : PickedGameObjects())
    Object->SetActorIndex(Index);
  Finish();
}

TFormRestartProperties* GetFormRestartProperties()
{
  return GetSlotWindow<TFormRestartProperties>();
}

void FreeFormRestartProperties()
{
  FreeSlotWindow<TFormRestartProperties>();
}
