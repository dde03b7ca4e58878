/*
 * Builds three linked windows for particle cubes: the list of cubes, one cube with its list of
 * particle kinds, and one kind. Edit or a double click in a list passes the selected object on to
 * the next window, and edits there go straight into that object without an apply step.
 * UpdateControls copies the object back into the controls, and the setters end with it. After a
 * removal or a file read the handlers also refresh the item window, if it was made, so that it
 * drops a kind that has gone. The windows live in slots shared by the whole editor.
 */
#include "editor/environment/particle_cube_forms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/environment/part_form_tools.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/material_library_forms.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_table.h"
#include "editor/shell/window_values.h"
#include "forms/bound.h"
#include "forms/convert.h"
#include "game/environment/particle_cubes.h"
#include "game/materials/material_interface.h"
#include "qvrbase/core/game_utils.h"
#include "rtl/strings.h"

namespace {

QPushButton* PcfButton(QWidget* AParent, const char* AName, const char* ACaption, std::function<void()> AHandler)
{
  return AddWindowButton(AParent, AName, ACaption, std::move(AHandler));
}

// Fills AList with ACount names, keeping the selected row where it still exists.
void PcfFillList(QListWidget* AList, Integer ACount, const std::function<String(Integer)>& AName)
{
  // Signals are blocked because clearing and refilling would otherwise report row changes to
  // connected handlers.
  const QSignalBlocker Quiet(AList);
  // The row has to be read before clear(), which resets it to -1.
  const int Row = AList->currentRow();
  AList->clear();
  for (Integer I = 0; I < ACount; ++I)
    AList->addItem(AnsiToQString(AName(I)));
  // The row number is kept, not the entry. With three names and row 2 selected, a refill with two
  // names fails 2 < 2 and leaves no selection; with row 0 selected, whatever is now first becomes
  // selected.
  if (Row >= 0 && Row < AList->count())
    AList->setCurrentRow(Row);
}

// The list's selected row inside ACount; -1 without one.
int PcfSelected(const QListWidget* AList, Integer ACount)
{
  const int Row = AList->currentRow();
  // A list can have a current row that is not selected, so both are asked. The test for -1 comes
  // first because item(-1) is null, and ACount guards against a list filled before the objects
  // became fewer.
  return Row >= 0 && Row < ACount && AList->item(Row)->isSelected() ? Row : -1;
}

void PcfShowText(QLineEdit* AEdit, const String& AText)
{
  // The same text is left alone, so typing in the edit keeps its cursor.
  if (QStringToAnsi(AEdit->text()) != AText)
    TXFrmTools::SetControlText(AEdit, AText);
}

// The dialog works on copies, so AVector changes only if Execute returns true; the result tells
// the caller whether to refresh.
bool PcfVectorDialog(TVector3f& AVector)
{
  Single X = AVector.X, Y = AVector.Y, Z = AVector.Z;
  if (!GetVectorEditorForm()->Execute(X, Y, Z))
    return false;
  AVector = {X, Y, Z};
  return true;
}

}  // namespace

// ---- the manager window

TParticleCubeManagerForm::TParticleCubeManagerForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("ParticleCubeManagerForm");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QHBoxLayout(this);
  ListBoxParticleCubes = new QListWidget(this);
  ListBoxParticleCubes->setObjectName("ListBoxParticleCubes");
  connect(ListBoxParticleCubes, &QListWidget::itemDoubleClicked, this, Guarded([this] { ButtonEditClick(); }));
  Layout->addWidget(ListBoxParticleCubes, 1);
  auto* Buttons = new QVBoxLayout;
  // The names become object names, and the window's row in the table refers to ButtonOpen and
  // ButtonSaveAs by them, so a rename has to be made in both places.
  const struct { const char* Name; const char* Caption; void (TParticleCubeManagerForm::*Handler)(); } Rows[] = {
      {"ButtonAdd", "Add", &TParticleCubeManagerForm::ButtonAddClick},
      {"ButtonRemove", "Remove", &TParticleCubeManagerForm::ButtonRemoveClick},
      {"ButtonEdit", "Edit", &TParticleCubeManagerForm::ButtonEditClick},
      {"ButtonOpen", "Open", &TParticleCubeManagerForm::ButtonOpenClick},
      {"ButtonSave", "Save", &TParticleCubeManagerForm::ButtonSaveClick},
      {"ButtonSaveAs", "SaveAs", &TParticleCubeManagerForm::ButtonSaveAsClick},
      {"ButtonMatLib", "MatLib", &TParticleCubeManagerForm::ButtonMatLibClick},
  };
  // The handler pointer is copied into the lambda because Rows is local to the constructor and
  // gone by the time a button is clicked.
  for (const auto& R : Rows)
    Buttons->addWidget(PcfButton(this, R.Name, R.Caption, [this, H = R.Handler] { (this->*H)(); }));
  Buttons->addStretch(1);
  Layout->addLayout(Buttons);
  setWindowTitle("ParticleCubeManager");
}

void TParticleCubeManagerForm::SetParticleCubeManager(TXParticleCubeManager* AManager)
{
  FManager = AManager;
  UpdateControls();
}

void TParticleCubeManagerForm::UpdateControls()
{
  // Without a manager the list is left as it is; the button handlers test FManager themselves and
  // do nothing.
  if (!FManager)
    return;
  PcfFillList(ListBoxParticleCubes, FManager->GetCount(), [this](Integer I) { return FManager->GetParticleCube(I)->CubeName; });
}

void TParticleCubeManagerForm::ButtonAddClick()
{
  if (!FManager)
    return;
  FManager->AddParticleCube();
  UpdateControls();
}

void TParticleCubeManagerForm::ButtonRemoveClick()
{
  // A missing manager and a missing selection both become -1, so one test covers them.
  const int Row = FManager ? PcfSelected(ListBoxParticleCubes, FManager->GetCount()) : -1;
  if (Row < 0)
    return;
  // The cube and item windows let go of the cube and its kinds as it goes.
  FManager->DeleteParticleCube(Row);
  // The Made getter does not create the window. If it exists, its UpdateControls finds that the
  // owner cube has gone and lets go of the kind.
  if (TParticleItemForm* Item = MadeParticleItemForm())
    Item->UpdateControls();
  UpdateControls();
}

void TParticleCubeManagerForm::ButtonEditClick()
{
  const int Row = FManager ? PcfSelected(ListBoxParticleCubes, FManager->GetCount()) : -1;
  if (Row < 0)
    return;
  TParticleCubeForm* Cube = GetParticleCubeForm();
  // The cube is bound before the window is shown, so it appears with its fields already filled in.
  Cube->SetParticleCube(FManager->GetParticleCube(Row));
  ShowToolWindow(*Cube);
}

void TParticleCubeManagerForm::ButtonSaveClick()
{
  if (!FManager)
    return;
  // A manager that has no file name yet goes through SaveAs, which does the saving itself, hence
  // the return.
  if (FManager->FileName().empty()) {
    ButtonSaveAsClick();
    return;
  }
  PtSaveFile(FManager->FileName(), [this] { return FManager->SaveToFile(FManager->FileName()); });
  UpdateControls();
}

void TParticleCubeManagerForm::ButtonSaveAsClick()
{
  String Name;
  // The manager is tested first, so no dialog opens without one, and Name is used only once the
  // dialog has reported a choice.
  if (FManager && ChooseFileRelativeToProgram(TPlatformUIHooks::fdkSave, "SaveAs", FManager->FileName(),
                                              PtParserFileFilter, "", Name))
    PtSaveFile(Name, [&] { return FManager->SaveToFile(Name); });
}

void TParticleCubeManagerForm::ButtonOpenClick()
{
  String Name;
  if (!FManager || !ChooseProgramFile(TPlatformUIHooks::fdkOpen, "Open", FManager->FileName(), PtParserFileFilter, "", Name))
    return;
  // A file that does not read raises here, before anything changed.
  FManager->ReadFromFile(Name);
  // Reading can replace the cubes, so the item window has to check its kind against its owner
  // again before it shows anything.
  if (TParticleItemForm* Item = MadeParticleItemForm())
    Item->UpdateControls();
  UpdateControls();
}

void TParticleCubeManagerForm::ButtonMatLibClick()
{
  if (!FManager)
    return;
  TFormMaterialLibrary* Library = GetFormMaterialLibrary();
  // The library window is reached through a shared getter, so it is pointed at this manager's
  // interface before each showing.
  Library->SetClassMaterialLibrary(FManager->MaterialLibraryInterface());
  ShowToolWindow(*Library);
}

// ---- the cube window

TParticleCubeForm::TParticleCubeForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("ParticleCubeForm");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QHBoxLayout(this);
  auto* Fields = new QGridLayout;
  int Row = 0;
  EditName = PtLineEdit(this, "EditName");
  connect(EditName, &QLineEdit::textChanged, this, Guarded([this] { NameChange(); }));
  Fields->addWidget(new QLabel("Name", this), Row, 0);
  Fields->addWidget(EditName, Row++, 1, 1, 2);
  CheckBoxVisible = PtCheckBox(this, "CheckBoxVisible", "Visible");
  CheckBoxActive = PtCheckBox(this, "CheckBoxActive", "Active");
  CheckBoxAutoOffsetFromCamera = PtCheckBox(this, "CheckBoxAutoOffsetFromCamera", "AutoOffsetFromCamera");
  for (QCheckBox* Box : {CheckBoxVisible, CheckBoxActive, CheckBoxAutoOffsetFromCamera}) {
    // One handler serves three boxes and picks the field by comparing the box pointer when the
    // signal arrives. The conditional yields the field itself, not a copy, so the assignment lands
    // in the cube; this needs the three fields to be of the same type.
    connect(Box, &QCheckBox::toggled, this, PtGuarded([this, Box](bool AOn) {
              TXParticleCube* C = FCube.Get();
              if (!C)
                return;
              (Box == CheckBoxVisible ? C->CubeVisible : Box == CheckBoxActive ? C->Active : C->AutoOffsetFromCamera) = AOn;
            }));
    Fields->addWidget(Box, Row++, 0, 1, 3);
  }
  const struct { const char* Name; QLineEdit** Edit; } Sizes[] = {
      {"Width", &EditWidth}, {"Height", &EditHeight}, {"Depth", &EditDepth}};
  for (const auto& S : Sizes) {
    // The member pointer is filled before the connect because SizeChange tells the edits apart by
    // comparing them with EditWidth and EditHeight.
    QLineEdit* Edit = PtLineEdit(this, ("Edit" + String(S.Name)).c_str());
    *S.Edit = Edit;
    connect(Edit, &QLineEdit::textChanged, this, Guarded([this, Edit] { SizeChange(Edit); }));
    Fields->addWidget(new QLabel(S.Name, this), Row, 0);
    Fields->addWidget(Edit, Row++, 1, 1, 2);
  }
  EditPosition = PtLineEdit(this, "EditPosition");
  // The position is typed in the vector dialog and not here, so this edit has no change handler.
  EditPosition->setReadOnly(true);
  auto* PositionButton = new QToolButton(this);
  PositionButton->setObjectName("ButtonPosition");
  PositionButton->setText("...");
  connect(PositionButton, &QToolButton::clicked, this, Guarded([this] { ButtonPositionClick(); }));
  Fields->addWidget(new QLabel("Position", this), Row, 0);
  Fields->addWidget(EditPosition, Row, 1);
  Fields->addWidget(PositionButton, Row++, 2);
  // Row is now the first unused grid row; giving it the stretch keeps the fields together at the
  // top when the window grows.
  Fields->setRowStretch(Row, 1);
  Layout->addLayout(Fields, 1);

  auto* Kinds = new QGroupBox("ParticleCollection", this);
  auto* KindsLayout = new QHBoxLayout(Kinds);
  ListBoxParticles = new QListWidget(Kinds);
  ListBoxParticles->setObjectName("ListBoxParticles");
  connect(ListBoxParticles, &QListWidget::itemDoubleClicked, this, Guarded([this] { ButtonEditClick(); }));
  KindsLayout->addWidget(ListBoxParticles, 1);
  auto* Buttons = new QVBoxLayout;
  const struct { const char* Name; const char* Caption; void (TParticleCubeForm::*Handler)(); } Rows[] = {
      {"ButtonAdd", "Add", &TParticleCubeForm::ButtonAddClick},
      {"ButtonRemove", "Remove", &TParticleCubeForm::ButtonRemoveClick},
      {"ButtonEdit", "Edit", &TParticleCubeForm::ButtonEditClick},
      {"ButtonOpen", "Open", &TParticleCubeForm::ButtonOpenClick},
      {"ButtonSave", "Save", &TParticleCubeForm::ButtonSaveClick},
      {"ButtonSaveAs", "SaveAs", &TParticleCubeForm::ButtonSaveAsClick},
  };
  for (const auto& R : Rows)
    Buttons->addWidget(PcfButton(Kinds, R.Name, R.Caption, [this, H = R.Handler] { (this->*H)(); }));
  Buttons->addStretch(1);
  KindsLayout->addLayout(Buttons);
  Layout->addWidget(Kinds, 1);
  setWindowTitle("ParticleCube");
}

void TParticleCubeForm::SetParticleCube(TXParticleCube* ACube)
{
  FCube.Set(ACube);
  UpdateControls();
}

void TParticleCubeForm::UpdateControls()
{
  // The cube may have been deleted since it was set, so it is fetched anew here. Without one the
  // controls keep their last contents, and the handlers' own tests stop these from being written
  // anywhere.
  TXParticleCube* C = FCube.Get();
  if (!C)
    return;
  PcfShowText(EditName, C->CubeName);
  TXFrmTools::SetControlBool(CheckBoxVisible, C->CubeVisible);
  TXFrmTools::SetControlBool(CheckBoxActive, C->Active);
  TXFrmTools::SetControlBool(CheckBoxAutoOffsetFromCamera, C->AutoOffsetFromCamera);
  PtShowFloat(EditWidth, C->Width);
  PtShowFloat(EditHeight, C->Height);
  PtShowFloat(EditDepth, C->Depth);
  TXFrmTools::SetControlText(EditPosition, AffineVectorToText(C->Position()->GetAsAffineVector()));
  TXParticleCollection* Kinds = C->ParticleCollection();
  // As in the manager window, the row number is the kind's index, which Remove and Edit depend on.
  PcfFillList(ListBoxParticles, Kinds->Count(), [Kinds](Integer I) { return Kinds->GetParticleItem(I)->Name; });
}

void TParticleCubeForm::NameChange()
{
  if (!FCube)
    return;
  FCube->CubeName = QStringToAnsi(EditName->text());
  // The slot is tested first so that typing a name does not create the manager window; if it
  // exists, its list shows the new name at once.
  if (WindowSlot<TParticleCubeManagerForm>())
    GetParticleCubeManagerForm()->UpdateControls();
}

void TParticleCubeForm::SizeChange(QLineEdit* AEdit)
{
  if (!FCube)
    return;
  // Field refers to the cube's own member. An edit that is neither the width nor the height is
  // taken to be the depth, so a fourth size would need its own case here.
  Single& Field = AEdit == EditWidth ? FCube->Width : AEdit == EditHeight ? FCube->Height : FCube->Depth;
  PtEditFloat(AEdit, Field);
}

void TParticleCubeForm::ButtonPositionClick()
{
  if (!FCube)
    return;
  // The position is edited as a copy and handed back through SetAsAffineVector, so a cancelled
  // dialog leaves the cube alone.
  TVector3f At = FCube->Position()->GetAsAffineVector();
  if (!PcfVectorDialog(At))
    return;
  FCube->Position()->SetAsAffineVector(At);
  UpdateControls();
}

void TParticleCubeForm::ButtonAddClick()
{
  if (!FCube)
    return;
  FCube->ParticleCollection()->AddParticleItem();
  UpdateControls();
}

void TParticleCubeForm::ButtonRemoveClick()
{
  const int Row = FCube ? PcfSelected(ListBoxParticles, FCube->ParticleCollection()->Count()) : -1;
  if (Row < 0)
    return;
  FCube->ParticleCollection()->DeleteParticleItem(Row);
  // This has to follow the deletion: the item window searches the cube's kinds for its own, and
  // would still find it if asked earlier.
  if (TParticleItemForm* Item = MadeParticleItemForm())
    Item->UpdateControls();
  UpdateControls();
}

void TParticleCubeForm::ButtonEditClick()
{
  const int Row = FCube ? PcfSelected(ListBoxParticles, FCube->ParticleCollection()->Count()) : -1;
  if (Row < 0)
    return;
  TParticleItemForm* Item = GetParticleItemForm();
  // The cube goes along with the kind so that the item window can later check that the kind still
  // belongs to it.
  Item->SetParticleItem(FCube->ParticleCollection()->GetParticleItem(Row), FCube.Get());
  // Setting the interface second refills the material list and then selects the kind's material in
  // it again.
  Item->SetMaterialLibraryInterface(FCube->ParticleCubeManager ? FCube->ParticleCubeManager->MaterialLibraryInterface() : nullptr);
  ShowToolWindow(*Item);
}

void TParticleCubeForm::ButtonSaveClick()
{
  if (!FCube)
    return;
  // Save, SaveAs and Open in this window work on the particle collection and its own file name;
  // the cube's name, flags and sizes are not handed to them.
  TXParticleCollection* Kinds = FCube->ParticleCollection();
  if (Kinds->FileName().empty()) {
    ButtonSaveAsClick();
    return;
  }
  PtSaveFile(Kinds->FileName(), [Kinds] { return Kinds->SaveToFile(Kinds->FileName()); });
  UpdateControls();
}

void TParticleCubeForm::ButtonSaveAsClick()
{
  String Name;
  if (FCube && ChooseFileRelativeToProgram(TPlatformUIHooks::fdkSave, "SaveAs", FCube->ParticleCollection()->FileName(),
                                           PtParserFileFilter, "", Name))
    PtSaveFile(Name, [&] { return FCube->ParticleCollection()->SaveToFile(Name); });
}

void TParticleCubeForm::ButtonOpenClick()
{
  String Name;
  if (!FCube || !ChooseProgramFile(TPlatformUIHooks::fdkOpen, "Open", FCube->ParticleCollection()->FileName(),
                                   PtParserFileFilter, "", Name))
    return;
  // A file that does not read raises here, before anything changed.
  FCube->ParticleCollection()->ReadFromFile(Name);
  // If the read dropped the kind being edited, the item window no longer finds it in the
  // collection and lets it go.
  if (TParticleItemForm* Item = MadeParticleItemForm())
    Item->UpdateControls();
  UpdateControls();
}

// ---- the item window

struct TParticleItemForm::TIntField
{
  const char* Name;                            // "Count": EditCount with UpDownCount
  // Min and Max bound the up-down and Step is its increment: Count, for example, runs from 0 to
  // 32000 by hundreds.
  Integer Min, Max, Step;
  // Functions are used instead of a member pointer because the fields differ in type: the weather
  // and month values are stored as Word, while Count takes the Integer as it is.
  std::function<Integer(const TXParticleItem&)> Get;
  std::function<void(TXParticleItem&, Integer)> Set;
};

// Ties an edit to a Single member of the kind, so that one loop can build the float edits and
// their handlers.
struct TParticleItemForm::TFloatField
{
  const char* Name;                            // "Speed": EditSpeed
  Single TXParticleItem::*Field;
};

// Gives the kind only while its owner still lists it. The handlers go through this and not FItem,
// because the kind can be deleted from another window while this one stays open.
TXParticleItem* TParticleItemForm::ParticleItem() const
{
  // A kind that was set without an owner cannot be checked and is returned as it is. FHasOwner
  // keeps that case apart from an owner that has since gone, which gives null.
  if (!FItem || !FHasOwner)
    return FItem;
  TXParticleCube* Owner = FOwner.Get();
  TXParticleCollection* Kinds = Owner ? Owner->ParticleCollection() : nullptr;
  // Only addresses are compared and FItem is never dereferenced, so the search also works when the
  // kind no longer exists. If a cube had three kinds and this one was deleted, the two left do not
  // match and the result is null.
  for (Integer I = 0; Kinds && I < Kinds->Count(); ++I)
    if (Kinds->GetParticleItem(I) == FItem)
      return FItem;
  return nullptr;
}

TParticleItemForm::TParticleItemForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("ParticleItemForm");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setWindowTitle("ParticleItem");
  auto* Layout = new QGridLayout(this);
  int Row = 0;
  EditName = PtLineEdit(this, "EditName");
  connect(EditName, &QLineEdit::textChanged, this, Guarded([this] { NameChange(); }));
  Layout->addWidget(new QLabel("Name", this), Row, 0);
  Layout->addWidget(EditName, Row++, 1, 1, 3);
  ComboBoxLibMaterialName = new QComboBox(this);
  ComboBoxLibMaterialName->setObjectName("ComboBoxLibMaterialName");
  // An index of -1 means that no entry is current; the test keeps the kind's material name in that
  // case.
  connect(ComboBoxLibMaterialName, &QComboBox::currentIndexChanged, this, PtGuarded([this](int AIndex) {
            if (TXParticleItem* K = ParticleItem(); K && AIndex >= 0)
              K->LibMaterialName = QStringToAnsi(ComboBoxLibMaterialName->itemText(AIndex));
          }));
  // The functions in FShows each copy one value from FItem to its control. They do not test FItem,
  // because UpdateControls runs them only after it has done so.
  FShows.push_back([this] {
    // A material that the list lacks gives index -1, so the box shows nothing. With signals
    // blocked, the kind keeps the name it had. MatchFixedString ignores case.
    const QSignalBlocker Quiet(ComboBoxLibMaterialName);
    ComboBoxLibMaterialName->setCurrentIndex(
        ComboBoxLibMaterialName->findText(AnsiToQString(FItem->LibMaterialName), Qt::MatchFixedString));
  });
  Layout->addWidget(new QLabel("LibMaterialName", this), Row, 0);
  Layout->addWidget(ComboBoxLibMaterialName, Row++, 1, 1, 3);

  const TFloatField Floats[] = {
      {"Width", &TXParticleItem::Width},
      {"Height", &TXParticleItem::Height},
      {"AlphaChannel", &TXParticleItem::AlphaChannel},
      {"Rotation", &TXParticleItem::Rotation},
      {"RotationSpeed", &TXParticleItem::RotationSpeed},
      {"SpiralRotatingRadius", &TXParticleItem::SpiralRotatingRadius},
      {"SpiralRotatingSpeed", &TXParticleItem::SpiralRotatingSpeed},
      {"Speed", &TXParticleItem::Speed},
      {"CameraSpeedFactor", &TXParticleItem::CameraSpeedFactor},
  };
  // Two columns start at this row: float edits on the left, and flags, billboard type and up-downs
  // on the right. Index counts rows within a column and restarts for the second.
  const int FloatsRow = Row;
  int Index = 0;
  for (const TFloatField& F : Floats) {
    QLineEdit* Edit = PtLineEdit(this, ("Edit" + String(F.Name)).c_str());
    // The member pointer is copied out of F because the Floats table ends with the constructor,
    // while the handler and the show function live on with the window.
    connect(Edit, &QLineEdit::textChanged, this, Guarded([this, Edit, Field = F.Field] {
              if (TXParticleItem* K = ParticleItem())
                PtEditFloat(Edit, K->*Field);
            }));
    FShows.push_back([this, Edit, Field = F.Field] { PtShowFloat(Edit, FItem->*Field); });
    Layout->addWidget(new QLabel(F.Name, this), FloatsRow + Index, 0);
    Layout->addWidget(Edit, FloatsRow + Index++, 1);
  }

  const struct { const char* Name; bool TXParticleItem::*Field; } Flags[] = {
      {"NoZWrite", &TXParticleItem::NoZWrite},
      {"MirrorU", &TXParticleItem::MirrorU},
      {"MirrorV", &TXParticleItem::MirrorV},
      {"WindInteraction", &TXParticleItem::WindInteraction},
      {"WeatherInteraction", &TXParticleItem::WeatherInteraction},
  };
  Index = 0;
  for (const auto& F : Flags) {
    QCheckBox* Box = PtCheckBox(this, ("CheckBox" + String(F.Name)).c_str(), F.Name);
    connect(Box, &QCheckBox::toggled, this, PtGuarded([this, Field = F.Field](bool AOn) {
              if (TXParticleItem* K = ParticleItem())
                K->*Field = AOn;
            }));
    FShows.push_back([this, Box, Field = F.Field] { TXFrmTools::SetControlBool(Box, FItem->*Field); });
    Layout->addWidget(Box, FloatsRow + Index++, 2, 1, 2);
  }
  ComboBoxBillboardType = new QComboBox(this);
  ComboBoxBillboardType->setObjectName("ComboBoxBillboardType");
  // The order matters twice. The handler maps index 1 to btBillboard, 2 to btYOnly and anything
  // else to btNone, while the show function uses the enum's integer value as the index.
  ComboBoxBillboardType->addItems({"btNone", "btBillboard", "btYOnly"});
  connect(ComboBoxBillboardType, &QComboBox::currentIndexChanged, this, PtGuarded([this](int AIndex) {
            if (TXParticleItem* K = ParticleItem())
              K->BillboardType = AIndex == 1 ? btBillboard : AIndex == 2 ? btYOnly : btNone;
          }));
  FShows.push_back([this] { TXFrmTools::SetControlInt(ComboBoxBillboardType, Integer(FItem->BillboardType)); });
  Layout->addWidget(new QLabel("BillboardType", this), FloatsRow + Index, 2);
  Layout->addWidget(ComboBoxBillboardType, FloatsRow + Index++, 3);

  // The limits of the first four rows, 0 to 100 and 1 to 12, fit in a Word, so the casts in their
  // setters lose nothing.
  const TIntField Ints[] = {
      {"WeatherStart", 0, 100, 1, [](const TXParticleItem& K) { return Integer(K.WeatherStart); },
       [](TXParticleItem& K, Integer V) { K.WeatherStart = Word(V); }},
      {"WeatherEnd", 0, 100, 1, [](const TXParticleItem& K) { return Integer(K.WeatherEnd); },
       [](TXParticleItem& K, Integer V) { K.WeatherEnd = Word(V); }},
      {"MonthStart", 1, 12, 1, [](const TXParticleItem& K) { return Integer(K.MonthStart); },
       [](TXParticleItem& K, Integer V) { K.MonthStart = Word(V); }},
      {"MonthEnd", 1, 12, 1, [](const TXParticleItem& K) { return Integer(K.MonthEnd); },
       [](TXParticleItem& K, Integer V) { K.MonthEnd = Word(V); }},
      {"Count", 0, 32000, 100, [](const TXParticleItem& K) { return K.Count; },
       [](TXParticleItem& K, Integer V) { K.Count = V; }},
  };
  for (const TIntField& F : Ints) {
    const String Name = F.Name;
    QSpinBox* UpDown = PtUpDown(this, ("UpDown" + Name).c_str(), ("Edit" + Name).c_str(), F.Min, F.Max, F.Step);
    PtOnUpDownChange(UpDown, this, [this, Set = F.Set](Integer AValue) {
      if (TXParticleItem* K = ParticleItem())
        Set(*K, AValue);
    });
    FShows.push_back([this, UpDown, Get = F.Get] { PtShowUpDown(UpDown, Get(*FItem)); });
    Layout->addWidget(new QLabel(F.Name, this), FloatsRow + Index, 2);
    Layout->addWidget(UpDown, FloatsRow + Index++, 3);
  }
  // The vectors start below the longer column. The left has 9 float edits, the right 5 flags, 1
  // combo box and 5 up-downs, which makes 11; with FloatsRow at 2 the first vector goes to row 13.
  Row = FloatsRow + std::max<int>(9, Index);

  // The order must match the pointer arrays in the show function below and in VectorClick, since
  // the three share nothing but the index V.
  const char* const Vectors[4] = {"CreatingCubeStart", "CreatingCubeEnd", "MoveDirection", "CurrentDirection"};
  for (Integer V = 0; V < 4; ++V) {
    QLineEdit* Edit = PtLineEdit(this, ("Edit" + String(Vectors[V])).c_str());
    Edit->setReadOnly(true);
    auto* Button = new QToolButton(this);
    Button->setObjectName(QString("Button") + Vectors[V]);
    Button->setText("...");
    connect(Button, &QToolButton::clicked, this, Guarded([this, V] { VectorClick(V); }));
    // The array is built anew at each call because FItem changes whenever another kind is set.
    FShows.push_back([this, Edit, V] {
      const TVector3f* All[4] = {&FItem->CreatingCubeStart, &FItem->CreatingCubeEnd, &FItem->MoveDirection, &FItem->CurrentDirection};
      TXFrmTools::SetControlText(Edit, AffineVectorToText(*All[V]));
    });
    Layout->addWidget(new QLabel(Vectors[V], this), Row, 0);
    Layout->addWidget(Edit, Row, 1, 1, 2);
    Layout->addWidget(Button, Row++, 3);
  }
}

void TParticleItemForm::SetParticleItem(TXParticleItem* AItem, TXParticleCube* AOwner)
{
  FItem = AItem;
  FOwner.Set(AOwner);
  // FOwner becomes empty when the cube goes, so whether there was an owner at all has to be
  // remembered separately.
  FHasOwner = AOwner != nullptr;
  UpdateControls();
}

void TParticleItemForm::SetMaterialLibraryInterface(TXMaterialLibraryInterface* AInterface)
{
  FInterface = AInterface;
  UpdateControls();
}

void TParticleItemForm::UpdateControls()
{
  // A kind that went with its cube, or left its cube's kinds, is let go.
  FItem = ParticleItem();
  if (FInterface) {
    // Without the blocker, clearing and refilling would run the index handler and overwrite the
    // kind's material name with the first entry.
    const QSignalBlocker Quiet(ComboBoxLibMaterialName);
    ComboBoxLibMaterialName->clear();
    for (Integer I = 0; I < FInterface->GetCountMaterials(); ++I)
      ComboBoxLibMaterialName->addItem(AnsiToQString(FInterface->GetMaterialName(I)));
    // A combo box makes the first item added to an empty list current. Resetting to -1 leaves the
    // box blank when there is no kind; otherwise the show function selects the right entry.
    ComboBoxLibMaterialName->setCurrentIndex(-1);
  }
  if (!FItem)
    return;
  // The name is kept out of FShows because NameChange calls this method while the user is typing;
  // PcfShowText leaves equal text alone and so keeps the cursor in place.
  PcfShowText(EditName, FItem->Name);
  for (const std::function<void()>& Show : FShows)
    Show();
}

void TParticleItemForm::NameChange()
{
  TXParticleItem* K = ParticleItem();
  if (!K)
    return;
  K->Name = QStringToAnsi(EditName->text());
  UpdateControls();
  // The cube window lists its kinds by name, so it is refreshed if it was made; renaming a kind
  // does not create it.
  if (TParticleCubeForm* Cube = MadeParticleCubeForm())
    Cube->UpdateControls();
}

void TParticleItemForm::VectorClick(Integer AVector)
{
  TXParticleItem* K = ParticleItem();
  if (!K)
    return;
  // These point into the kind itself, so an accepted dialog writes straight to the field: AVector
  // 2, for instance, changes MoveDirection. The order is that of Vectors in the constructor.
  TVector3f* All[4] = {&K->CreatingCubeStart, &K->CreatingCubeEnd, &K->MoveDirection, &K->CurrentDirection};
  if (PcfVectorDialog(*All[AVector]))
    UpdateControls();
}

// ---- the getters

TParticleCubeManagerForm* GetParticleCubeManagerForm()
{
  return GetSlotWindow<TParticleCubeManagerForm>();
}

TParticleCubeForm* GetParticleCubeForm()
{
  return GetSlotWindow<TParticleCubeForm>();
}

TParticleItemForm* GetParticleItemForm()
{
  return GetSlotWindow<TParticleItemForm>();
}

// Null until the window has been made. Use this to refresh a window that may be open, and the Get
// function to open one.
TParticleCubeForm* MadeParticleCubeForm()
{
  return WindowSlot<TParticleCubeForm>().get();
}

TParticleItemForm* MadeParticleItemForm()
{
  return WindowSlot<TParticleItemForm>().get();
}

// Frees all three windows, from the innermost to the manager. The manager's row in the window
// table uses it as its free callback, which is why the cube and item rows have none.
void FreeParticleCubeForms()
{
  FreeSlotWindow<TParticleItemForm>();
  FreeSlotWindow<TParticleCubeForm>();
  FreeSlotWindow<TParticleCubeManagerForm>();
}
