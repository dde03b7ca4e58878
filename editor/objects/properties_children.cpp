// The Auto Children tab of the property editor: the mesh entries, the children of the selected
// entry, and the fields of the selected child.
#include "editor/objects/properties_form.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "game/objects/actor_property.h"
#include "game/objects/properties.h"

// Edits a list of mesh entries, the children of the selected mesh and the fields of the selected
// child. No pointer to the selection is stored: SelectedMeshChildren and SelectedChild look it up
// from the current rows of the two lists, so rows and stored indexes must stay in step. Clicking a
// mesh enables and fills the children list, and clicking a child enables and fills its fields.
// Selecting or removing a mesh clears the child fields, since they would otherwise describe a
// child of another mesh. The add and remove handlers change the set, update the list and call
// SetModified.
void TFormProperties::CreateChildrenTab()
{
  SetTabRows("AutoChildrenProperty", {});
  TXPropertyTab& Tab = *FindTab("AutoChildrenProperty");
  ListBoxMesh = XAddListLine(Tab.Page, Tab.Grid, "ListBoxMesh", "Mesh", "ButtonAutoChildrenPropertyAddMesh",
                             "ButtonAutoChildrenPropertyRemoveMesh", ButtonAutoChildrenPropertyAddMesh,
                             ButtonAutoChildrenPropertyRemoveMesh);
  ListBoxMeshChildren = XAddListLine(Tab.Page, Tab.Grid, "ListBoxMeshChildren", "Children", "ButtonMeshChildrenAdd",
                                     "ButtonMeshChildrenRemove", ButtonMeshChildrenAdd, ButtonMeshChildrenRemove,
                                     &LabelMeshChildren);
  connect(ListBoxMesh, &QListWidget::itemClicked, this, Guarded([this] { ListBoxMeshClick(); }));
  connect(ListBoxMeshChildren, &QListWidget::itemClicked, this, Guarded([this] { ListBoxMeshChildrenClick(); }));
  connect(ButtonAutoChildrenPropertyAddMesh, &QPushButton::clicked, this,
          Guarded([this] { ButtonAutoChildrenPropertyAddMeshClick(); }));
  connect(ButtonAutoChildrenPropertyRemoveMesh, &QPushButton::clicked, this,
          Guarded([this] { ButtonAutoChildrenPropertyRemoveMeshClick(); }));
  connect(ButtonMeshChildrenAdd, &QPushButton::clicked, this, Guarded([this] { ButtonMeshChildrenAddClick(); }));
  connect(ButtonMeshChildrenRemove, &QPushButton::clicked, this, Guarded([this] { ButtonMeshChildrenRemoveClick(); }));

  using C = TXChildProperty;
  // The target is found through both lists at the moment it is needed, so the rows follow the
  // selection and have no target while SelectedChild gives null.
  FChildRows = DetailRows(
      "AutoChildrenProperty",
      {XTextRow<C>("EditChildrenBaseName", "Base Name", &C::BaseName),
       XTextRow<C>("EditChildrenRaceName", "Race Name", &C::RaceName),
       XTextRow<C>("EditChildrenDefaultMeshName", "Default Mesh Name", &C::DefaultMeshName),
       XFlagRow<C>("CheckBoxChildrenRandomMeshName", "Random Mesh Name", &C::RandomMeshName),
       XTextRow<C>("EditChildrenDefaultMaterialName", "Default Material Name", &C::DefaultMaterialName),
       XFlagRow<C>("CheckBoxChildrenRandomMaterialName", "Random Material Name", &C::RandomMaterialName),
       XChoiceRow<C>("ComboBoxChildrenOption", "Option", &C::Option, {"achildRequered", "achildAdditional", "achildDisabled"}),
       XTextRow<C>("EditChildrenStartStateName", "Children Start State Name", &C::StartStateName),
       XFlagRow<C>("CheckBoxChildrenUseable", "Children Useable", &C::Useable),
       XListFieldRow<C>("ListBoxMeshChildrenMesh", "Mesh", &C::Mesh, {"ButtonMeshChildrenMeshAdd", "ButtonMeshChildrenMeshRemove"}),
       XListFieldRow<C>("ListBoxMeshChildrenMaterial", "Material", &C::Materials,
                        {"ButtonMeshChildrenMaterialAdd", "ButtonMeshChildrenMaterialRemove"})},
      [this]() -> TXBaseProperty* { return SelectedChild(); });
  FChildRows->UntickWithoutTarget = true;
  // Puts the tab into the state with no mesh chosen: the children list is emptied and disabled
  // together with its label and buttons, and stays so until ListBoxMeshClick enables them.
  Tab.Fill = [this] {
    XFillIndexList(ListBoxMesh, FClassProperties->AutoChildrenProperty()->GetMeshCount());
    ListBoxMeshChildren->clear();
    // The element type is spelled out because the braces mix list, label and button pointers, from
    // which no common type could be deduced.
    for (QWidget* W : std::initializer_list<QWidget*>{ListBoxMeshChildren, LabelMeshChildren, ButtonMeshChildrenAdd,
                                                      ButtonMeshChildrenRemove})
      W->setEnabled(false);
    ClearChild();
  };
}

TXMeshChildrenProperty* TFormProperties::SelectedMeshChildren() const
{
  // Null means that no set is bound or that the lookup found no entry. currentRow is -1 without a
  // selection and is passed on unchanged.
  return FClassProperties ? FClassProperties->AutoChildrenProperty()->GetMesh(ListBoxMesh->currentRow()) : nullptr;
}

TXChildProperty* TFormProperties::SelectedChild() const
{
  TXMeshChildrenProperty* Mesh = SelectedMeshChildren();
  // The child is looked up within the selected mesh: mesh row 1 with child row 2 means GetMesh(1)
  // and then GetChild(2). A missing mesh ends the lookup before the second list is read.
  return Mesh ? Mesh->GetChild(ListBoxMeshChildren->currentRow()) : nullptr;
}

void TFormProperties::ClearChild()
{
  // Empties the fields as well as disabling them, so no values of an earlier child remain
  // readable.
  FChildRows->Clear();
  FChildRows->SetEnabled(false);
}

void TFormProperties::ListBoxMeshClick()
{
  TXMeshChildrenProperty* Mesh = SelectedMeshChildren();
  if (!Mesh)
    return;
  for (QWidget* W : std::initializer_list<QWidget*>{ListBoxMeshChildren, LabelMeshChildren, ButtonMeshChildrenAdd,
                                                    ButtonMeshChildrenRemove})
    W->setEnabled(true);
  // The fields still describe a child of the mesh chosen before, so they are cleared before the
  // list is filled with the children of the new one.
  ClearChild();
  XFillIndexList(ListBoxMeshChildren, Mesh->GetChildCount());
}

void TFormProperties::ListBoxMeshChildrenClick()
{
  TXChildProperty* Child = SelectedChild();
  if (!Child)
    return;
  // Reached with a child found, so the rows have a target from here on and can be edited again.
  FChildRows->SetEnabled(true);
  FChildRows->Fill(*Child);
}

void TFormProperties::ButtonAutoChildrenPropertyAddMeshClick()
{
  if (!FClassProperties)
    return;
  TXAutoChildrenProperty* A = FClassProperties->AutoChildrenProperty();
  A->AddMesh();
  XFillIndexList(ListBoxMesh, A->GetMeshCount());
  SetModified();
}

void TFormProperties::ButtonAutoChildrenPropertyRemoveMeshClick()
{
  if (!FClassProperties)
    return;
  TXAutoChildrenProperty* A = FClassProperties->AutoChildrenProperty();
  // Without a selection the row is -1, which must not be used as an index.
  if (ListBoxMesh->currentRow() >= 0)
    A->DeleteMesh(ListBoxMesh->currentRow());
  XFillIndexList(ListBoxMesh, A->GetMeshCount());
  SetModified();
  // The children on show belonged to the mesh selected before the removal, so both the list and
  // the child fields are emptied.
  ListBoxMeshChildren->clear();
  ClearChild();
}

void TFormProperties::ButtonMeshChildrenAddClick()
{
  TXMeshChildrenProperty* Mesh = SelectedMeshChildren();
  if (!Mesh)
    return;
  Mesh->AddChild();
  // One item is appended instead of refilling the list, so the selected child keeps its row and
  // its fields stay valid. The label is the new child's index: when the count becomes 3, it is
  // "2".
  ListBoxMeshChildren->addItem(QString::number(Mesh->GetChildCount() - 1));
  SetModified();
}

void TFormProperties::ButtonMeshChildrenRemoveClick()
{
  TXMeshChildrenProperty* Mesh = SelectedMeshChildren();
  if (!Mesh)
    return;
  SetModified();
  if (ListBoxMeshChildren->currentRow() >= 0)
    Mesh->DeleteChild(ListBoxMeshChildren->currentRow());
  XFillIndexList(ListBoxMeshChildren, Mesh->GetChildCount());
  // Later children move down by one: after child 1 of 0, 1, 2 is removed, the former 2 is child 1.
  // The fields are cleared so that they do not go on showing the removed child.
  ClearChild();
}
