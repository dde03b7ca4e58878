// The look tabs of the property editor: the actor with its usable mesh variants, and the materials
// per mesh entry (default, random, seasonal lists) of the entry selected in the Meshes list.
#include "editor/objects/properties_form.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>

#include "game/objects/actor_property.h"
#include "game/objects/properties.h"

// Builds the actor and material tabs and moves values between their list widgets and the bound
// FClassProperties set. For both tabs SetTabRows runs first, then FindTab gives access to the page
// so that list lines, button handlers and a Fill callback can be added. The Fill callbacks copy
// the set into the controls; the handlers write the other way and report edits through
// SetModified. The material detail rows hold no fixed target: they ask SelectedMaterialEntry,
// which goes by the current row of ListBoxMeshMaterials. Handlers return early while
// FClassProperties is null, but the Fill callbacks dereference it untested, so a set must be bound
// before they run.
void TFormProperties::CreateActorTabs()
{
  using A = TXActorProperty;
  SetTabRows("ActorProperty",
             {XFlagRow<A>("CheckBoxActorPropertyRandomMeshName", "Random Mesh Name", &A::RandomMeshName),
              XTextRow<A>("EditDefaultMeshName", "Default Mesh Name", &A::DefaultMeshName),
              XTextRow<A>("EditLODActorName", "LODActorName", &A::LODActorName),
              XFlagRow<A>("CheckBoxActorPropertyUseParentTLFToPosition", "Apply Parent TLF to position",
                          &A::UseParentTLFToPosition)});
  TXPropertyTab& Actor = *FindTab("ActorProperty");
  CheckListBoxActorPropertyUseableMeshes =
      XAddListLine(Actor.Page, Actor.Grid, "CheckListBoxActorPropertyUseableMeshes", "Useable Meshes",
                   "ButtonActorPropertyAddMesh", "ButtonActorPropertyRemoveMesh", ButtonActorPropertyAddMesh,
                   ButtonActorPropertyRemoveMesh);
  // The slot needs the changed item to work out its row, so it takes the argument and enters
  // GuardedCall itself instead of using the argument-free Guarded wrapper of the buttons.
  connect(CheckListBoxActorPropertyUseableMeshes, &QListWidget::itemChanged, this, [this](QListWidgetItem* AItem) {
    GuardedCall([&] { CheckListBoxActorPropertyUseableMeshesClick(CheckListBoxActorPropertyUseableMeshes->row(AItem)); });
  });
  connect(ButtonActorPropertyAddMesh, &QPushButton::clicked, this, Guarded([this] { ButtonActorPropertyAddMeshClick(); }));
  connect(ButtonActorPropertyRemoveMesh, &QPushButton::clicked, this,
          Guarded([this] { ButtonActorPropertyRemoveMeshClick(); }));
  // The callback captures the form, not the set, so it reads whichever set is bound when it runs.
  Actor.Fill = [this] { FillUseableMeshes(); };

  // The row table is empty because this tab has no fields of its own: what it shows is the mesh
  // list below and the detail rows of the entry selected there.
  SetTabRows("MaterialProperty", {});
  TXPropertyTab& Material = *FindTab("MaterialProperty");
  ListBoxMeshMaterials = XAddListLine(Material.Page, Material.Grid, "ListBoxMeshMaterials", "Meshes",
                                      "ButtonMaterialPropertyMeshMaterialsAdd", "ButtonMaterialPropertyMeshMaterialsRemove",
                                      ButtonMaterialPropertyMeshMaterialsAdd, ButtonMaterialPropertyMeshMaterialsRemove);
  connect(ListBoxMeshMaterials, &QListWidget::itemClicked, this, Guarded([this] { ListBoxMeshMaterialsClick(); }));
  connect(ButtonMaterialPropertyMeshMaterialsAdd, &QPushButton::clicked, this,
          Guarded([this] { ButtonMaterialPropertyMeshMaterialsAddClick(); }));
  connect(ButtonMaterialPropertyMeshMaterialsRemove, &QPushButton::clicked, this,
          Guarded([this] { ButtonMaterialPropertyMeshMaterialsRemoveClick(); }));
  using E = TXMeshMaterialProperty;
  // Builds one season's list row and derives its button names from the season word: "Summer" gives
  // ButtonUseableSummerMaterialsAdd and ButtonUseableSummerMaterialsRemove. The String around the
  // first literal is needed, as two plain char pointers cannot be joined with +.
  const auto Seasonal = [](const char* AName, const char* ACaption, const TStringList& (E::*AGet)() const,
                           void (E::*ASet)(const TStrings&), const char* ASeason) {
    return XListRow<E>(AName, ACaption, AGet, ASet,
                       {String("ButtonUseable") + ASeason + "MaterialsAdd", String("ButtonUseable") + ASeason + "MaterialsRemove"});
  };
  // The last argument looks the target up on demand, so the same controls serve whichever mesh
  // entry is selected and have no target when the lookup gives null.
  FMaterialEntryRows = DetailRows(
      "MaterialProperty",
      {XTextRow<E>("EditDefaultMaterialName", "Default Material Name", &E::DefaultMaterialName),
       XFlagRow<E>("CheckBoxRandomMaterialName", "Random Material Name", &E::RandomMaterialName),
       XFlagRow<E>("CheckBoxUseSeasonMaterial", "Use Season Material", &E::UseSeasonMaterial),
       XListRow<E>("ListBoxUseableMaterials", "Useable Materials", &E::GetUseableMaterials, &E::SetUseableMaterials,
                   {"ButtonMaterialUseableMaterialsAdd", "ButtonMaterialUseableMaterialsRemove"}),
       Seasonal("ListBoxUseableSummerMaterials", "Useable Summer Materials", &E::UseableSummerMaterials,
                &E::SetUseableSummerMaterials, "Summer"),
       Seasonal("ListBoxUseableAutumnMaterials", "Useable Autumn Materials", &E::UseableAutumnMaterials,
                &E::SetUseableAutumnMaterials, "Autumn"),
       Seasonal("ListBoxUseableWinterMaterials", "Useable Winter Materials", &E::UseableWinterMaterials,
                &E::SetUseableWinterMaterials, "Winter"),
       Seasonal("ListBoxUseableSpringMaterials", "Useable Spring Materials", &E::UseableSpringMaterials,
                &E::SetUseableSpringMaterials, "Spring")},
      [this]() -> TXBaseProperty* { return SelectedMaterialEntry(); });
  // The entry fields are cleared along with the refill; otherwise they would go on showing an
  // entry of the set that was bound before.
  Material.Fill = [this] {
    XFillIndexList(ListBoxMeshMaterials, FClassProperties->MaterialProperty()->GetMeshCount());
    ClearMaterialEntry();
  };
}

// ---- actor

void TFormProperties::FillUseableMeshes()
{
  const TXActorProperty* A = FClassProperties->ActorProperty();
  QListWidget* List = CheckListBoxActorPropertyUseableMeshes;
  // Changing the flags or check state of an item already in the list emits itemChanged, which is
  // connected to the handler that stores the tick. Without the blocker, filling would write values
  // back into the set and mark it modified.
  const QSignalBlocker Blocker(List);
  List->clear();
  for (Integer I = 0; I < A->GetUseableCount(); ++I) {
    auto* Item = new QListWidgetItem(QString::number(I), List);
    Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
    Item->setCheckState(A->GetUseable(I) ? Qt::Checked : Qt::Unchecked);
  }
}

void TFormProperties::CheckListBoxActorPropertyUseableMeshesClick(Integer AIndex)
{
  if (!FClassProperties)
    return;
  TXActorProperty* A = FClassProperties->ActorProperty();
  // A row of -1, which Qt returns for an item not in the list, is rejected here together with rows
  // beyond the stored count.
  if (A->GetUseableCount() == 0 || AIndex < 0 || AIndex >= A->GetUseableCount())
    return;
  A->SetUseable(AIndex, CheckListBoxActorPropertyUseableMeshes->item(int(AIndex))->checkState() == Qt::Checked);
  SetModified();
}

void TFormProperties::ButtonActorPropertyAddMeshClick()
{
  if (!FClassProperties)
    return;
  TXActorProperty* A = FClassProperties->ActorProperty();
  // Growth happens by writing one place past the end: with three variants stored, indexes 0 to 2
  // exist and index 3 is written. The new variant starts unticked.
  A->SetUseable(A->GetUseableCount(), false);
  SetModified();
  FillUseableMeshes();
}

void TFormProperties::ButtonActorPropertyRemoveMeshClick()
{
  if (!FClassProperties)
    return;
  const int Index = CheckListBoxActorPropertyUseableMeshes->currentRow();
  // currentRow is -1 when nothing is selected, and that must not reach DeleteUseable as an index.
  if (Index >= 0)
    FClassProperties->ActorProperty()->DeleteUseable(Index);
  SetModified();
  // The labels are the indexes themselves, so they have to be made anew: after variant 1 of 0, 1,
  // 2 is deleted, the former 2 is shown as 1.
  FillUseableMeshes();
}

// ---- material

TXMeshMaterialProperty* TFormProperties::SelectedMaterialEntry() const
{
  if (!FClassProperties)
    return nullptr;
  // The row is passed on as it is, -1 included when nothing is selected, so callers have to test
  // the result for null.
  return FClassProperties->MaterialProperty()->GetMesh(ListBoxMeshMaterials->currentRow());
}

void TFormProperties::ClearMaterialEntry()
{
  // Brings the fields to the state without a selected entry: emptied first, then disabled, apart
  // from the one check box enabled again below.
  FMaterialEntryRows->Clear();
  FMaterialEntryRows->SetEnabled(false);
  // Random Material Name is only unticked.
  FMaterialEntryRows->Control("CheckBoxRandomMaterialName")->setEnabled(true);
}

void TFormProperties::ListBoxMeshMaterialsClick()
{
  if (!FClassProperties)
    return;
  // Emptying comes before the lookup, so values of the entry shown earlier do not stay behind when
  // no entry is found.
  FMaterialEntryRows->Clear();
  if (TXMeshMaterialProperty* Entry = SelectedMaterialEntry()) {
    FMaterialEntryRows->SetEnabled(true);
    FMaterialEntryRows->Fill(*Entry);
  }
}

void TFormProperties::ButtonMaterialPropertyMeshMaterialsAddClick()
{
  if (!FClassProperties)
    return;
  TXMaterialProperty* M = FClassProperties->MaterialProperty();
  M->AddMesh();
  SetModified();
  // The rows stand for entry indexes, so the list is rebuilt from the new count after the entry
  // has been added.
  XFillIndexList(ListBoxMeshMaterials, M->GetMeshCount());
}

void TFormProperties::ButtonMaterialPropertyMeshMaterialsRemoveClick()
{
  if (!FClassProperties)
    return;
  const int Index = ListBoxMeshMaterials->currentRow();
  // Without a selection the method leaves before the set is rebound, so the tabs and the file name
  // stay as they are.
  if (Index < 0)
    return;
  TXMaterialProperty* M = FClassProperties->MaterialProperty();
  M->DeleteMesh(Index);
  // The whole window binds the same set again (every tab refilled, the file name emptied, so a later
  // save asks where to write), then the removal counts as a change.
  SetClassProperties(FClassProperties);
  SetModified();
}
