/*
 * Builds the property editor window and routes what the user does in it. The constructor first
 * makes an empty page and a button for each row of the tab table, then lets the Create functions
 * put field rows on those pages, so the tabs must exist before the rows do. The rows hold no
 * record: each table asks through its Target callback, which looks the record up in the bound set
 * at that moment. Binding another set therefore only swaps one pointer and refills the controls. A
 * change in a row marks the form as modified, and the close query acts on that mark.
 */
#include "editor/objects/properties_form.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "editor/shell/main_form.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "qvrbase/core/game_utils.h"
#include "rtl/codepage.h"

namespace {

struct TPropertyTabRow
{
  // Serves three lookups at once: the tab's name for FindTab, the match against the slot class
  // names, and the object name of the scroll area.
  const char* Name;
  const char* Caption;
};

// The tabs in the order of the tab control; a tab's name is its slot's class-name key.
const TPropertyTabRow PropertyTabRows[] = {
    {"MainProperty", "Main Property"},
    {"DebugProperty", "Debug Property"},
    {"DesignProperty", "Design Property"},
    {"StringProperty", "String Property"},
    {"CollisionMaskProperty", "CollisionMask Property"},
    {"ActorProperty", "Actor Property"},
    {"MaterialProperty", "Material Property"},
    {"StateMachineProperty", "StateMachine Property"},
    {"MiniMapProperty", "Mini Map Property"},
    {"InterfaceIconProperty", "Interface Icon Property"},
    {"MoveProperty", "Move Property"},
    {"RotateProperty", "Rotate Property"},
    {"FrameAnimationProperty", "Frame Animation Property"},
    {"ScaleProperty", "Scale Property"},
    {"DirectionUpProperty", "Direction Up Property"},
    {"DispersitionProperty", "Dispersition Property"},
    {"OffsetProperty", "Offset Property"},
    {"AutoChildrenProperty", "Auto Children Property"},
    {"SelectionProperty", "Selection Property"},
    {"DecalProperty", "Decal Property"},
    {"CmdsProperty", "Cmds Property"},
    {"SoundProperty", "Sound Property"},
    {"CollisionMeshProperty", "CollisionMeshProperty"},
    {"PFXProperty", "PFX Property"},
};

// With 24 tabs this gives five rows of buttons, the last one holding four.
constexpr int PropertyTabsPerRow = 5;
constexpr const char* PropertiesFilter = "Plain text files (*.properties)|*.properties";
// Appended to a tab's caption in its tooltip only, never to the button text.
constexpr const char* SharedHint = " (shared with the type: a change reaches every object of the type)";

// The Main tab's controls that the editing lock covers, besides every tab's Enabled and Static.
const char* const LockedMainEdits[] = {"EditMainPropertyCustomName", "EditMainPropertyRaceName",
                                       "EditMainPropertyBaseName",   "EditMainPropertyPriority",
                                       "EditMainPropertyPlayerID",   "EditMainPropertyPlayerName"};

// The static lives inside the function, so nothing is built before the first call. A form still
// held at program exit would be destroyed after main has returned, so FreeFormProperties has to
// run while the application object still exists.
std::unique_ptr<TFormProperties>& PropertiesSlot()
{
  static std::unique_ptr<TFormProperties> Form;
  return Form;
}

}  // namespace

// Creates the form on the first call, without a parent, and returns the same one until
// FreeFormProperties; a later call then builds a fresh, unbound form. The caller does not own the
// result.
TFormProperties* GetFormProperties()
{
  if (!PropertiesSlot())
    PropertiesSlot() = std::make_unique<TFormProperties>();
  return PropertiesSlot().get();
}

// Pointers handed out by GetFormProperties dangle after this. Calling it with no form does
// nothing.
void FreeFormProperties()
{
  PropertiesSlot().reset();
}

TFormProperties::TFormProperties(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormProperties");
  setWindowTitle("FormObjectProperties");
  setWindowFlags(Qt::Tool | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  Layout->setSpacing(2);

  auto* Menu = new QMenuBar(this);
  Menu->setObjectName("ObjectPropertyMainMenu");
  QMenu* File = Menu->addMenu("File");
  File->setObjectName("ObjectItemProperty");
  ObjectItemPropertyOpenFile = File->addAction("Open");
  ObjectItemPropertyOpenFile->setObjectName("ObjectItemPropertyOpenFile");
  ObjectItemPropertySaveAs = File->addAction("Save as...");
  ObjectItemPropertySaveAs->setObjectName("ObjectItemPropertySaveAs");
  connect(ObjectItemPropertyOpenFile, &QAction::triggered, this, Guarded([this] { ObjectItemPropertyOpenFileClick(); }));
  connect(ObjectItemPropertySaveAs, &QAction::triggered, this, Guarded([this] { ObjectItemPropertySaveAsClick(); }));
  Layout->setMenuBar(Menu);

  // Qt's tab bar has one row: the tabs are flat buttons in rows above the pages.
  auto* Strip = new QWidget(this);
  Strip->setObjectName("PropertiesTabs");
  auto* StripGrid = new QGridLayout(Strip);
  StripGrid->setContentsMargins(2, 2, 2, 0);
  StripGrid->setSpacing(1);
  Layout->addWidget(Strip);
  Properites = new QStackedWidget(this);
  Properites->setObjectName("Properites");
  Layout->addWidget(Properites, 1);
  FTabButtons = new QButtonGroup(this);
  FTabButtons->setExclusive(true);
  for (const TPropertyTabRow& Row : PropertyTabRows) {
    TXPropertyTab& Tab = AddTab(Row.Name, Row.Caption);
    // One number serves as the position in FTabs, the page index in the stack and the button's id,
    // so a clicked id goes straight to SetActiveTab. Index 7, for example, lands in button row 1,
    // column 2.
    const int Index = int(FTabs.size()) - 1;
    StripGrid->addWidget(Tab.Button, Index / PropertyTabsPerRow, Index % PropertyTabsPerRow);
    FTabButtons->addButton(Tab.Button, Index);
  }
  connect(FTabButtons, &QButtonGroup::idClicked, this, [this](int AId) { SetActiveTab(AId); });

  CreateIdentityTabs();
  CreateCollisionTabs();
  CreateActorTabs();
  CreateChildrenTab();
  CreateMotionTabs();
  CreateCommandsTab();
  CreateBehaviourTabs();
  // An empty row below the last one takes the spare height and keeps the fields at the top. It has
  // to come after the Create functions, because DetailRows starts at rowCount and would otherwise
  // land below the stretch.
  for (TXPropertyTab& Tab : FTabs)
    Tab.Grid->setRowStretch(Tab.Grid->rowCount(), 1);
  SetActiveTab(0);
  // Five buttons of 140 pixels, four gaps of 1 and two margins of 2 need 708 pixels, which fits
  // this width.
  resize(743, 663);
  // Without a main form no handler is registered and FMapReplacedId stays 0. A set without an
  // owner stays bound when the map is replaced.
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] {
      // A placed object's set (it has its type's as owner) goes with the map.
      if (FClassProperties && FClassProperties->Owner())
        SetClassProperties(nullptr);
    });
}

// The registered handler captures this form, so it must be gone before the form is. MainForm is
// tested again because it may have been cleared since construction.
TFormProperties::~TFormProperties()
{
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

// The returned reference points into FTabs and holds only until the next call, since push_back may
// move the elements. The constructor finishes with each tab before it adds another.
TXPropertyTab& TFormProperties::AddTab(const char* AName, const char* ACaption)
{
  TXPropertyTab Tab;
  Tab.Name = AName;
  Tab.Caption = ACaption;
  // When no slot class name matches, Slot keeps its -1 and the tab works without a record.
  for (Byte S = 0; S < psCount; ++S)
    if (TXProperties::SlotClassName(TXPropertySlot(S)) == Tab.Name)
      Tab.Slot = S;
  auto* Scroll = new QScrollArea(Properites);
  Scroll->setObjectName(AName);
  // The page follows the width of the scroll area, so only vertical scrolling is needed and the
  // horizontal bar can stay off.
  Scroll->setWidgetResizable(true);
  Scroll->setFrameShape(QFrame::NoFrame);
  Scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Tab.Page = new QWidget(Scroll);
  Tab.Page->setObjectName(QString(AName) + "Page");
  Tab.Grid = new QGridLayout(Tab.Page);
  Tab.Grid->setContentsMargins(6, 6, 6, 6);
  Tab.Grid->setHorizontalSpacing(6);
  Tab.Grid->setVerticalSpacing(3);
  Scroll->setWidget(Tab.Page);
  Properites->addWidget(Scroll);
  Tab.Button = new QToolButton(this);
  Tab.Button->setObjectName(QString("Tab") + AName);
  Tab.Button->setText(ACaption);
  Tab.Button->setToolTip(ACaption);
  Tab.Button->setCheckable(true);
  Tab.Button->setAutoRaise(true);
  Tab.Button->setFixedSize(140, 16);
  QFont Small = Tab.Button->font();
  Small.setPointSizeF(Small.pointSizeF() * 0.85);
  Tab.Button->setFont(Small);
  FTabs.push_back(std::move(Tab));
  return FTabs.back();
}

// Callers here dereference the result untested, so the names they pass must stand in
// PropertyTabRows.
TXPropertyTab* TFormProperties::FindTab(const String& AName)
{
  for (TXPropertyTab& Tab : FTabs)
    if (Tab.Name == AName)
      return &Tab;
  return nullptr;
}

// The table starts at grid row 0 with the Enabled and Static boxes, followed by ARows in the given
// order. Call it before DetailRows on the same tab, which appends below.
TXFieldTable& TFormProperties::SetTabRows(const String& ATab, std::vector<TXFieldRow> ARows, int AColumns)
{
  TXPropertyTab& Tab = *FindTab(ATab);
  std::vector<TXFieldRow> Rows;
  // ApplyLock builds the same names to find the boxes, for example CheckBoxMovePropertyEnabled;
  // change both together.
  const String Enabled = "CheckBox" + Tab.Name + "Enabled", Static = "CheckBox" + Tab.Name + "Static";
  if (Tab.Slot >= 0) {
    Rows.push_back(XFlagRow<TXBaseProperty>(Enabled.c_str(), "Enabled", &TXBaseProperty::Enabled));
    Rows.push_back(XFlagRow<TXBaseProperty>(Static.c_str(), "Static", &TXBaseProperty::Static));
  } else {
    Rows.push_back(XInertRow(Enabled.c_str(), "Enabled", fkFlag));
    Rows.push_back(XInertRow(Static.c_str(), "Static", fkFlag));
  }
  for (TXFieldRow& Row : ARows)
    Rows.push_back(std::move(Row));
  Tab.Rows = std::make_unique<TXFieldTable>(Tab.Page, Tab.Grid, 0, std::move(Rows), AColumns);
  // Copied so that the callback depends on the number and not on a reference into FTabs.
  const Integer Slot = Tab.Slot;
  Tab.Rows->Target = [this, Slot]() -> TXBaseProperty* {
    return FClassProperties && Slot >= 0 ? FClassProperties->Slot(TXPropertySlot(Slot)) : nullptr;
  };
  // Kept apart from Target: on a tab without a slot Target is null even while a set is bound, yet
  // the table still counts as active.
  Tab.Rows->Active = [this] { return FClassProperties != nullptr; };
  Tab.Rows->OnChange = [this] { SetModified(); };
  return *Tab.Rows;
}

// The caller must keep the returned table. ATarget is asked only while a set is bound, so it may
// use FClassProperties without a test.
std::unique_ptr<TXFieldTable> TFormProperties::DetailRows(const String& ATab, std::vector<TXFieldRow> ARows,
                                                          std::function<TXBaseProperty*()> ATarget, int AColumns)
{
  TXPropertyTab& Tab = *FindTab(ATab);
  auto Rows = std::make_unique<TXFieldTable>(Tab.Page, Tab.Grid, Tab.Grid->rowCount(), std::move(ARows), AColumns);
  Rows->Target = [this, ATarget]() -> TXBaseProperty* { return FClassProperties ? ATarget() : nullptr; };
  Rows->Active = [this] { return FClassProperties != nullptr; };
  Rows->OnChange = [this] { SetModified(); };
  return Rows;
}

Integer TFormProperties::ActiveTab() const
{
  return Properites->currentIndex();
}

void TFormProperties::SetActiveTab(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= TabCount())
    return;
  Properites->setCurrentIndex(int(AIndex));
  // Checking a button from code does not emit idClicked, so this does not call back into
  // SetActiveTab; the exclusive group releases the previous button.
  FTabs[size_t(AIndex)].Button->setChecked(true);
}

void TFormProperties::SetClassProperties(TXProperties* ASet)
{
  FileName.clear();
  // Must be set before FillTabs, which reads the set through this member.
  FClassProperties = ASet;
  if (!ASet)
    return;
  FModified = false;
  FillTabs();
}

// Needs a bound set. A tab whose slot is empty keeps its old row contents, but its own Fill still
// runs.
void TFormProperties::FillTabs()
{
  for (TXPropertyTab& Tab : FTabs) {
    TXBaseProperty* Record = Tab.Slot >= 0 ? FClassProperties->Slot(TXPropertySlot(Tab.Slot)) : nullptr;
    if (Record && Tab.Rows)
      Tab.Rows->Fill(*Record);
    if (Tab.Fill)
      Tab.Fill();
    // The caption stays; the hint tells of a slot the set shares with its type.
    const bool Shared = Record && !FClassProperties->Owns(Record);
    // Rewritten on each fill, so a hint left by the previous set disappears when the new one owns
    // its record.
    Tab.Button->setToolTip(AnsiToQString(Tab.Caption + (Shared ? SharedHint : "")));
  }
}

void TFormProperties::ApplyLock()
{
  for (TXPropertyTab& Tab : FTabs) {
    if (!Tab.Rows)
      continue;
    for (const char* Box : {"Enabled", "Static"})
      if (QWidget* C = Tab.Rows->Control("CheckBox" + Tab.Name + Box))
        C->setEnabled(!FEditingDisabled);
  }
  // These lookups are not tested for null: each name in LockedMainEdits must match a row made in
  // CreateIdentityTabs. Playable Object and Target Object are not in that list and stay editable.
  TXFieldTable& Main = *FindTab("MainProperty")->Rows;
  for (const char* Name : LockedMainEdits) {
    Main.Control(Name)->setEnabled(!FEditingDisabled);
    Main.Label(Name)->setEnabled(!FEditingDisabled);
  }
}

void TFormProperties::DisableEditing()
{
  if (!FClassProperties)
    return;
  // The flag alone changes no control; ApplyLock carries it to the screen.
  FEditingDisabled = true;
  ApplyLock();
}

void TFormProperties::EnableEditing()
{
  if (!FClassProperties)
    return;
  FEditingDisabled = false;
  ApplyLock();
}

// Needs a bound set; both callers test for one first.
bool TFormProperties::SaveAs()
{
  // The dialog works on a copy, so cancelling leaves FileName as it was.
  String Name = FileName;
  const TPersonsFileScope Persons;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkSave, Utf8ToWide("Save as..."), Name, PropertiesFilter, "properties"))
    return false;
  FileName = MakePathRelativeToExe(Name);
  FClassProperties->SaveToFile(FileName);
  return true;
}

void TFormProperties::ObjectItemPropertySaveAsClick()
{
  if (FClassProperties)
    SaveAs();
}

void TFormProperties::ObjectItemPropertyOpenFileClick()
{
  if (!FClassProperties)
    return;
  String Name = FileName;
  const TPersonsFileScope Persons;
  if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, Utf8ToWide("Open"), Name, PropertiesFilter, "properties"))
    return;
  // A file that does not read throws before anything of the set changed. Binding again clears
  // FileName: a later save asks where to write.
  FClassProperties->ReadFromFile(MakePathRelativeToExe(Name));
  // Rebinding the same set refills the tabs from the records just read and clears the modified
  // mark.
  SetClassProperties(FClassProperties);
}

void TFormProperties::FormCloseQuery(bool& ACanClose)
{
  (void)ACanClose;
  if (!FClassProperties || !FModified)
    return;
  // Answering No only skips the file: the edits are already in the records and stay there.
  if (MessageDlg(Utf8ToWide("Save changes ?"), mtConfirmation, {mbYes, mbNo}, Utf8ToWide("File changed")) != mrYes)
    return;
  // A save that fails throws: the close query's guard shows it and the window stays open.
  if (!FileName.empty())
    FClassProperties->SaveToFile(FileName);
  else
    SaveAs();
}
