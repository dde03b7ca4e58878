/*
 * Lets the user edit a list of map positions and lay decals of a chosen recipe through them. The
 * path of the data is file to Positions to list box: each button handler changes Positions first
 * and then rebuilds the box from it, so box row and vector index stay equal. The recipe is kept by
 * name and looked up at each use. ButtonPutDecalsClick and RefreshDecals both make the window's
 * RandKey and the generator's key equal before they lay, and both lay through DcLay.
 */
#include "editor/map/decal_connection_form.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "editor/shell/apply_fields.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/generator/decal_positions.h"
#include "game/generator/decal_sets.h"
#include "game/generator/global_map_files.h"
#include "game/generator/global_map_generator.h"
#include "game/project/edit_manager.h"
#include "game/project/map.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/terrain/decals.h"
#include "qvrbase/core/vector_lists.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"

namespace {

QPushButton* DcButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  return Button;
}

// Null when the project or its decal set manager is missing, so callers need to test just this one
// pointer.
TXDecalSetList* DcDecalSets(const TXProject* AProject)
{
  return AProject && AProject->DecalSetManager() ? AProject->DecalSetManager()->DecalSetList() : nullptr;
}

// The name comes from a resource value that LibraryFileName turns into a file name; it is empty
// without a project or a resource.
String DcDecalSetListFile(const TXProject* AProject)
{
  const TXResource* R = AProject ? AProject->Resource() : nullptr;
  return R ? R->LibraryFileName(R->Value(rkDecalSetListFileName)) : String();
}

// The map's decals freed (the picked list let go of them first).
void DcClearMapDecals(TXProject* AProject)
{
  // AProject itself is not tested here, so callers pass a project they have checked. The managers
  // below it may be missing.
  if (AProject->EditManager() && AProject->EditManager()->PickedObjects())
    AProject->EditManager()->PickedObjects()->Clear();
  if (AProject->Map() && AProject->Map()->DecalManager())
    AProject->Map()->DecalManager()->Clear();
}

// The recipe ASetName laid through APositions (a copy: the chain edits its points).
void DcLay(TXProject* AProject, const String& ASetName, const std::vector<TVector3f>& APositions)
{
  TAffineVectorList Points;
  for (const TVector3f& P : APositions)
    Points.Add(P);
  // The decal set manager is used without a test, so both callers make sure of it first. The
  // horizon is updated only after the decals are laid.
  AProject->DecalSetManager()->PutDecals(ASetName, Points, nullptr, nullptr, false);
  if (TXGlobalMapGenerator* Gen = AProject->GlobalMapGen(); Gen && Gen->Site())
    Gen->Site()->UpdateHorizon();
}

}  // namespace

// Y is left out because positions typed in this window have it at 0. X 12.5 and Z -3 give "(12.5 ;
// -3)".
String DecalPositionText(const TVector3f& APosition)
{
  return "(" + SingleText(APosition.X) + " ; " + SingleText(APosition.Z) + ")";
}

TDecalConnectionForm* GetDecalConnectionForm()
{
  return GetSlotWindow<TDecalConnectionForm>();
}

void FreeDecalConnectionForm()
{
  FreeSlotWindow<TDecalConnectionForm>();
}

TDecalConnectionForm::TDecalConnectionForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("DecalConnectionForm");
  setWindowTitle("Decal Connection");
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
  auto* Top = new QVBoxLayout(this);
  auto* Groups = new QHBoxLayout();
  auto* PositionsBox = new QGroupBox("Positions", this);
  PositionsBox->setObjectName("GroupBoxPositions");
  auto* PositionsLayout = new QVBoxLayout(PositionsBox);
  ListBoxPositions = new QListWidget(PositionsBox);
  ListBoxPositions->setObjectName("ListBoxPositions");
  PositionsLayout->addWidget(ListBoxPositions, 1);
  auto* XZ = new QFormLayout();
  EditX = new QLineEdit(PositionsBox);
  EditX->setObjectName("EditX");
  EditZ = new QLineEdit(PositionsBox);
  EditZ->setObjectName("EditZ");
  XZ->addRow("X", EditX);
  XZ->addRow("Z", EditZ);
  PositionsLayout->addLayout(XZ);
  auto* PositionButtons = new QGridLayout();
  ButtonAdd = DcButton(PositionsBox, "ButtonAdd", "Add");
  ButtonEdit = DcButton(PositionsBox, "ButtonEdit", "Edit");
  ButtonDeletePosition = DcButton(PositionsBox, "ButtonDeletePosition", "Delete");
  ButtonLoadPositions = DcButton(PositionsBox, "ButtonLoadPositions", "Load");
  ButtonSavePositions = DcButton(PositionsBox, "ButtonSavePositions", "Save");
  PositionButtons->addWidget(ButtonAdd, 0, 0);
  PositionButtons->addWidget(ButtonEdit, 0, 1);
  PositionButtons->addWidget(ButtonDeletePosition, 0, 2);
  PositionButtons->addWidget(ButtonLoadPositions, 1, 0);
  PositionButtons->addWidget(ButtonSavePositions, 1, 1);
  PositionsLayout->addLayout(PositionButtons);
  Groups->addWidget(PositionsBox);
  auto* DecalsBox = new QGroupBox("Decals", this);
  DecalsBox->setObjectName("GroupBoxDecals");
  auto* DecalsLayout = new QVBoxLayout(DecalsBox);
  ListBoxDecals = new QListWidget(DecalsBox);
  ListBoxDecals->setObjectName("ListBoxDecals");
  DecalsLayout->addWidget(ListBoxDecals, 1);
  ButtonLoadDecals = DcButton(DecalsBox, "ButtonLoadDecals", "Load");
  DecalsLayout->addWidget(ButtonLoadDecals);
  Groups->addWidget(DecalsBox);
  Top->addLayout(Groups, 1);
  auto* Bottom = new QHBoxLayout();
  ButtonPutDecals = DcButton(this, "ButtonPutDecals", "Put Decals");
  ButtonClearDecals = DcButton(this, "ButtonClearDecals", "Clear decals");
  CheckBoxSameRoad = new QCheckBox("Same Road", this);
  CheckBoxSameRoad->setObjectName("CheckBoxSameRoad");
  Bottom->addWidget(ButtonPutDecals);
  Bottom->addWidget(ButtonClearDecals);
  Bottom->addWidget(CheckBoxSameRoad);
  Top->addLayout(Bottom);

  // The signals are connected once all widgets exist, and each slot runs inside Guarded. Both
  // lists use currentRowChanged, so the arrow keys act like a click, but a click on the line that
  // is already current emits nothing.
  connect(ListBoxPositions, &QListWidget::currentRowChanged, this, Guarded([this] { ListBoxPositionsClick(); }));
  connect(ButtonAdd, &QPushButton::clicked, this, Guarded([this] { ButtonAddClick(); }));
  connect(ButtonEdit, &QPushButton::clicked, this, Guarded([this] { ButtonEditClick(); }));
  connect(ButtonDeletePosition, &QPushButton::clicked, this, Guarded([this] { ButtonDeletePositionClick(); }));
  connect(ButtonLoadPositions, &QPushButton::clicked, this, Guarded([this] { LoadPositions(); }));
  connect(ButtonSavePositions, &QPushButton::clicked, this, Guarded([this] { SavePositions(); }));
  connect(ButtonLoadDecals, &QPushButton::clicked, this, Guarded([this] { ButtonLoadDecalsClick(); }));
  connect(ListBoxDecals, &QListWidget::currentRowChanged, this, Guarded([this] { ListBoxDecalsClick(); }));
  connect(ButtonPutDecals, &QPushButton::clicked, this, Guarded([this] { ButtonPutDecalsClick(); }));
  connect(ButtonClearDecals, &QPushButton::clicked, this, Guarded([this] { ButtonClearDecalsClick(); }));
  connect(CheckBoxSameRoad, &QCheckBox::toggled, this, Guarded([this] { SetSameRoad(CheckBoxSameRoad->isChecked()); }));
}

void TDecalConnectionForm::SetProject(TXProject* AProject)
{
  // A null project is ignored rather than unbinding the window. The project bound already returns
  // here too, so its positions, including unsaved ones, and its chosen recipe are kept.
  if (!AProject || AProject == FProject)
    return;
  FProject = AProject;
  // The chosen name belongs to the former project. Left in place, it could select a recipe of the
  // same name in the new one.
  FDecalSetName.clear();
  // A file that does not read is reported; the window still opens on the project.
  GuardedCall([this] { LoadPositions(); });
  RefillPositions();
  FillDecalSets();
}

String TDecalConnectionForm::PositionsFileName() const
{
  const TXGlobalMapGenerator* Gen = FProject ? FProject->GlobalMapGen() : nullptr;
  return Gen ? Gen->DecalPositionsFileName : String();
}

// The list is searched at each call, so a reload of the recipes cannot leave the window with an
// old pointer. Callers should use the result at once and not store it.
TXDecalSet* TDecalConnectionForm::DecalSet() const
{
  const TXDecalSetList* Sets = DcDecalSets(FProject);
  return Sets && !FDecalSetName.empty() ? Sets->FindByName(FDecalSetName) : nullptr;
}

void TDecalConnectionForm::SetSameRoad(bool AValue)
{
  FSameRoad = AValue;
  // This method is also the slot of the box's toggled signal. Without the blocker, setChecked from
  // code would emit that signal and enter the method a second time.
  const QSignalBlocker Blocker(CheckBoxSameRoad);
  CheckBoxSameRoad->setChecked(AValue);
}

void TDecalConnectionForm::LoadPositions()
{
  LoadPositionsFrom(PositionsFileName());
}

void TDecalConnectionForm::LoadPositionsFrom(const String& AFileName)
{
  if (!FProject)
    return;
  // If the load throws, the refill below is skipped and the list box still shows the Positions it
  // was built from.
  LoadDecalPositions(AFileName, Positions);
  RefillPositions();
}

void TDecalConnectionForm::SavePositions()
{
  if (!FProject)
    return;
  SaveDecalPositions(PositionsFileName(), Positions);
  RefillPositions();
}

// Must follow every change to Positions, because the handlers use the current row as an index into
// it. The rebuild leaves no row current, so Edit and Delete do nothing until a line is chosen
// again.
void TDecalConnectionForm::RefillPositions()
{
  // Clearing the box changes its current row. The blocker keeps that from running
  // ListBoxPositionsClick, so the X and Z boxes keep what the user typed.
  const QSignalBlocker Blocker(ListBoxPositions);
  ListBoxPositions->clear();
  for (const TVector3f& P : Positions)
    ListBoxPositions->addItem(AnsiToQString(DecalPositionText(P)));
}

void TDecalConnectionForm::FillDecalSets()
{
  // Without the blocker the changes of row during the refill would run ListBoxDecalsClick, which
  // could replace the chosen name with that of another line. The lines are added in list order, so
  // a row is also an index into the set list.
  const QSignalBlocker Blocker(ListBoxDecals);
  ListBoxDecals->clear();
  if (const TXDecalSetList* Sets = DcDecalSets(FProject))
    for (Integer I = 0; I < Sets->Count(); ++I)
      ListBoxDecals->addItem(AnsiToQString(Sets->GetItem(I)->Name));
  if (const TXDecalSet* Chosen = DecalSet()) {
    // MatchFixedString compares the whole text without regard to case, and the first line found is
    // made current. When the chosen recipe is gone, no line is selected.
    const QList<QListWidgetItem*> Found = ListBoxDecals->findItems(AnsiToQString(Chosen->Name), Qt::MatchFixedString);
    if (!Found.isEmpty())
      ListBoxDecals->setCurrentItem(Found.front());
  }
}

void TDecalConnectionForm::ListBoxPositionsClick()
{
  const int Row = ListBoxPositions->currentRow();
  if (Row < 0 || size_t(Row) >= Positions.size())
    return;
  EditX->setText(AnsiToQString(SingleText(Positions[size_t(Row)].X)));
  EditZ->setText(AnsiToQString(SingleText(Positions[size_t(Row)].Z)));
}

bool TDecalConnectionForm::ReadPosition(TVector3f& APosition) const
{
  // Both boxes are read before the single Check, so one call covers X and Z. APosition is written
  // only on success, with Y at 0.
  TXFieldReader R;
  const Single X = R.Float(EditX, "X"), Z = R.Float(EditZ, "Z");
  if (!R.Check())
    return false;
  APosition = {X, 0, Z};
  return true;
}

void TDecalConnectionForm::ButtonAddClick()
{
  TVector3f P;
  // An empty box makes Add do nothing. The test stands before ReadPosition, which would otherwise
  // report the empty text as an error.
  if (EditX->text().isEmpty() || EditZ->text().isEmpty() || !ReadPosition(P))
    return;
  Positions.push_back(P);
  RefillPositions();
}

void TDecalConnectionForm::ButtonEditClick()
{
  const int Row = ListBoxPositions->currentRow();
  TVector3f P;
  // The row is tested before ReadPosition, so with no line chosen the boxes are not read and no
  // error can appear.
  if (Row < 0 || size_t(Row) >= Positions.size() || !ReadPosition(P))
    return;
  Positions[size_t(Row)] = P;
  RefillPositions();
}

void TDecalConnectionForm::ButtonDeletePositionClick()
{
  const int Row = ListBoxPositions->currentRow();
  if (Row < 0 || size_t(Row) >= Positions.size())
    return;
  // The row was checked against the size above; erase with an index outside the vector is
  // undefined. Later positions move up by one, and the refill brings the box back in step.
  Positions.erase(Positions.begin() + Row);
  RefillPositions();
}

void TDecalConnectionForm::LoadDecalSets(const String& AFileName)
{
  TXDecalSetList* Sets = DcDecalSets(FProject);
  if (!Sets)
    return;
  TQVRParserEx Check;
  // The file is first parsed into a throwaway parser, and only a document that parses reaches the
  // project's list. One that parses but is refused by the list raises an exception that names the
  // file.
  if (GlobalLoadDocument(AFileName, Check) && !Sets->LoadFromFile(AFileName))
    throw Exception(AFileName + ": not a decal set list");
  FillDecalSets();
}

void TDecalConnectionForm::ButtonLoadDecalsClick()
{
  LoadDecalSets(DcDecalSetListFile(FProject));
}

void TDecalConnectionForm::ListBoxDecalsClick()
{
  const TXDecalSetList* Sets = DcDecalSets(FProject);
  const TXDecalSet* Set = Sets ? Sets->GetItem(ListBoxDecals->currentRow()) : nullptr;
  // A null set leaves the earlier name in place, so losing the current line does not undo the
  // choice.
  if (Set)
    FDecalSetName = Set->Name;
}

void TDecalConnectionForm::ButtonPutDecalsClick()
{
  const TXDecalSet* Set = DecalSet();
  TXGlobalMapGenerator* Gen = FProject ? FProject->GlobalMapGen() : nullptr;
  if (!Set || !Gen || !FProject->DecalSetManager())
    return;
  // With the generator's key at 40 and RandKey at 12, Same Road sets the generator to 12 and
  // RandKey stays 12. Without it the generator keeps 40 and RandKey becomes 40.
  if (FSameRoad)
    Gen->RandKey = RandKey;
  // Taken before the lay, so RandKey holds the key the lay starts from even if laying moves the
  // generator's key on.
  RandKey = Gen->RandKey;
  DcLay(FProject, Set->Name, Positions);
}

void TDecalConnectionForm::ButtonClearDecalsClick()
{
  if (FProject)
    DcClearMapDecals(FProject);
}

void RefreshDecals(TXProject* AProject)
{
  TXDecalSetList* Sets = DcDecalSets(AProject);
  TXGlobalMapGenerator* Gen = AProject ? AProject->GlobalMapGen() : nullptr;
  if (!Sets || !Gen)
    return;
  const String File = DcDecalSetListFile(AProject);
  TQVRParserEx Check;
  // Why: a file that does not parse would leave the project with an emptied recipe list.
  if (GlobalLoadDocument(File, Check))
    Sets->LoadFromFile(File);
  // The old decals go even when the file did not parse; the lay below then uses the recipes still
  // in memory. When the window has no chosen recipe, the map ends up without decals.
  DcClearMapDecals(AProject);
  TDecalConnectionForm* Window = GetDecalConnectionForm();
  // Does nothing for a project bound already, which is why FillDecalSets is called again below to
  // show the reloaded recipes. A project bound just now has no chosen recipe, so nothing is laid
  // for it.
  Window->SetProject(AProject);
  if (Window->SameRoad())
    Gen->RandKey = Window->RandKey;
  else
    Window->RandKey = Gen->RandKey;
  Window->FillDecalSets();
  // The set is looked up after the reload, since pointers taken before it may refer to freed sets.
  if (const TXDecalSet* Set = Window->DecalSet())
    DcLay(AProject, Set->Name, Window->Positions);
}
