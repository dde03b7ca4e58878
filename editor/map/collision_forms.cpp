/*
 * Runs three windows over the map's collision data: one acts on its bound map and the current
 * project and opens the other two, binding them to the resource's tag libraries on each click. In
 * the tag windows a row number of the tag list doubles as the index into the bound collection, so
 * adding, removing or loading items is followed by a refill of the list. Refills block the list's
 * signals, which keeps them from calling back into the selection handlers. Loading and saving
 * share helpers that turn an Exception into a message box. One static holder owns the windows.
 */
#include "editor/map/collision_forms.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "forms/convert.h"
#include "game/objects/world.h"
#include "game/objects/world_viewer.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/world_refresh.h"
#include "game/render/render.h"
#include "game/terrain/collision_tags.h"
#include "game/terrain/terrain.h"
#include "game/terrain/tile_block.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// Used by the open and the save dialogs of both tag windows, so a change here affects all four.
const char* const TagFileFilter = "Parser file (*.cfg)|*.cfg";

// Sole owner of the three windows. The getters create them without a Qt parent, so no parent
// widget deletes them as well.
struct TCollisionWindows
{
  std::unique_ptr<TCollisionForm> Collision;
  std::unique_ptr<TTileCollisionTagCollectionForm> TileTags;
  std::unique_ptr<TAngleCollisionTagCollectionForm> AngleTags;
};

// The function static is built on first use, so the getters do not depend on the order in which
// global objects are initialised.
TCollisionWindows& CollisionWindows()
{
  static TCollisionWindows Windows;
  return Windows;
}

// The resource of the project open in the main form, or nullptr without a main form or project. It
// is looked up afresh on each call, so a handler never holds one from an earlier project.
TXResource* ProjectResource()
{
  return MainForm && MainForm->Project() ? MainForm->Project()->Resource() : nullptr;
}

QPushButton* TagButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  // In a dialog Qt makes push buttons auto-default, and Enter typed in an edit would then press
  // one of them.
  Button->setAutoDefault(false);
  return Button;
}

// An up-down with its edit: the spin box carries the up-down's name, its line edit the edit's.
QSpinBox* TagUpDown(QWidget* AParent, const char* AUpDown, const char* AEdit)
{
  auto* Spin = new QSpinBox(AParent);
  Spin->setObjectName(AUpDown);
  Spin->setRange(0, 255);
  Spin->setValue(0);
  // QSpinBox creates its line edit as a child of its own, so it can be found and named here
  // without building one.
  Spin->findChild<QLineEdit*>()->setObjectName(AEdit);
  return Spin;
}

QListWidget* TagList(QWidget* AParent, const char* AName, bool AMulti)
{
  auto* List = new QListWidget(AParent);
  List->setObjectName(AName);
  // Extended selection allows Ctrl and Shift picks of several rows; otherwise the list keeps Qt's
  // default of one selected row.
  if (AMulti)
    List->setSelectionMode(QAbstractItemView::ExtendedSelection);
  return List;
}

// The chosen file of a dialog, or empty when cancelled.
String ChooseTagFile(TFileDialogKind AKind, const char* ATitle, const String& AStart)
{
  // Name goes in as the dialog's starting file and comes back as the choice, so a cancelled dialog
  // must return an empty string and not Name, which still holds the start.
  String Name = AStart;
  return Dialogs().FileDialog(AKind, Utf8ToWide(ATitle), Name, TagFileFilter) ? Name : String();
}

// Appends the items of AFileName to ACollection and takes its name; a refused file is reported
// and changes nothing.
bool LoadTags(TXCollisionTagCollection& ACollection, const String& AFileName)
{
  // Declared outside the try so that the scope spans the whole read and is still in force while
  // the message box is shown.
  const TPersonsFileScope Persons;
  try {
    ACollection.ReadFromFile(AFileName);
  } catch (const Exception& E) {
    // The error stops here and becomes the return value, which lets the caller skip refilling its
    // list after a refused file.
    MessageDlg(Utf8ToWide(E.Message()), mtError, TMsgDlgButtons{mbOK});
    return false;
  }
  return true;
}

// Writes the collection to AFileName. A failure is shown to the person and goes no further, so
// callers get no result and carry on as after a successful save.
void SaveTags(const TXCollisionTagCollection& ACollection, const String& AFileName)
{
  const TPersonsFileScope Persons;
  try {
    ACollection.SaveToFile(AFileName);
  } catch (const Exception& E) {
    MessageDlg(Utf8ToWide(E.Message()), mtError, TMsgDlgButtons{mbOK});
  }
}

}  // namespace

// Each angle is scaled by 1000, rounded to a whole number and scaled back: 12.34567 becomes
// 12345.67, then 12346, then 12.346. The value is widened to Double first so that the scaling adds
// no Single rounding error of its own.
String AngleTagLine(Single AStart, Single AEnd, Integer ATag)
{
  const auto Rounded = [](Single AValue) { return FloatToStr(std::round(Double(AValue) * 1000) / 1000); };
  return "(" + Rounded(AStart) + ";" + Rounded(AEnd) + ") - " + IntToStr(ATag);
}

// Creates the window on the first call and hands out the same one afterwards. The holder keeps
// ownership, so callers must not delete the pointer or keep it past FreeCollisionForms.
TCollisionForm* GetCollisionForm()
{
  auto& W = CollisionWindows();
  if (!W.Collision)
    W.Collision = std::make_unique<TCollisionForm>();
  return W.Collision.get();
}

// Same create-once rule as GetCollisionForm. The new window has nothing bound, so its lists stay
// empty until SetTileBlockLibrary and SetCollection are called.
TTileCollisionTagCollectionForm* GetTileCollisionTagCollectionForm()
{
  auto& W = CollisionWindows();
  if (!W.TileTags)
    W.TileTags = std::make_unique<TTileCollisionTagCollectionForm>();
  return W.TileTags.get();
}

// Same create-once rule as GetCollisionForm; the list stays empty until SetCollection is called.
TAngleCollisionTagCollectionForm* GetAngleCollisionTagCollectionForm()
{
  auto& W = CollisionWindows();
  if (!W.AngleTags)
    W.AngleTags = std::make_unique<TAngleCollisionTagCollectionForm>();
  return W.AngleTags.get();
}

// Widgets have to be destroyed while the QApplication still exists, whereas the static holder
// itself lasts until after main returns, so shutdown needs this call. Calling it twice is
// harmless, and a getter used afterwards builds a new window.
void FreeCollisionForms()
{
  auto& W = CollisionWindows();
  W.Collision.reset();
  W.TileTags.reset();
  W.AngleTags.reset();
}

// ---- the collision window ----

TCollisionForm::TCollisionForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("CollisionForm");
  setWindowTitle("Collision");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  auto* L = new QVBoxLayout(this);
  ButtonClearWorld = TagButton(this, "ButtonClearWorld", "ClearWorld");
  Button1 = TagButton(this, "Button1", "RefreshWorld");
  ButtonTileCollisionTag = TagButton(this, "ButtonTileCollisionTag", "TileCollisionTag");
  ButtonAngleCollisionTag = TagButton(this, "ButtonAngleCollisionTag", "AngleCollisionTag");
  CheckBoxWorldView = new QCheckBox("World View", this);
  CheckBoxWorldView->setObjectName("CheckBoxWorldView");
  EditOffset = new QLineEdit(this);
  EditOffset->setObjectName("EditOffset");
  for (QWidget* W : std::initializer_list<QWidget*>{ButtonClearWorld, Button1, ButtonTileCollisionTag,
                                                     ButtonAngleCollisionTag, CheckBoxWorldView})
    L->addWidget(W);
  auto* Offset = new QFormLayout;
  Offset->addRow("Offset", EditOffset);
  L->addLayout(Offset);
  // The handlers are public methods without arguments that read the controls themselves, so code
  // can call them directly with the same effect as the signal.
  connect(ButtonClearWorld, &QPushButton::clicked, this, Guarded([this] { ButtonClearWorldClick(); }));
  connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
  connect(ButtonTileCollisionTag, &QPushButton::clicked, this, Guarded([this] { ButtonTileCollisionTagClick(); }));
  connect(ButtonAngleCollisionTag, &QPushButton::clicked, this, Guarded([this] { ButtonAngleCollisionTagClick(); }));
  connect(CheckBoxWorldView, &QCheckBox::toggled, this, Guarded([this] { CheckBoxWorldViewClick(); }));
  connect(EditOffset, &QLineEdit::textChanged, this, Guarded([this] { EditOffsetChange(); }));
}

// Defined here, where map.h makes TXMap a complete type; the header only forward-declares it.
TCollisionForm::~TCollisionForm() = default;

// Walks from the main form through the project to its render tree and stops with nullptr at the
// first missing link. Callers test the result on each use, since nothing is cached between clicks.
TXWorldViewer* TCollisionForm::WorldViewer() const
{
  TXProject* P = MainForm ? MainForm->Project() : nullptr;
  return P && P->RenderTree() ? P->RenderTree()->WorldViewer() : nullptr;
}

// Clears the tags in the world of the bound map only; the tag libraries of the resource are not
// touched.
void TCollisionForm::ButtonClearWorldClick()
{
  if (TXMap* M = FMap.Get())
    M->World()->ClearTags();
}

// The bound map serves only as a gate here: the rebuild itself is given the main form's project
// and works from that.
void TCollisionForm::Button1Click()
{
  TXProject* P = MainForm ? MainForm->Project() : nullptr;
  if (FMap && P)
    XRefreshWorldFromTerrain(*P);
}

// Opens the tile tag window on the current resource. Both bindings are renewed on each click, so a
// window left over from an earlier project moves to the present one. It is shown without blocking,
// so this window stays usable beside it.
void TCollisionForm::ButtonTileCollisionTagClick()
{
  TXResource* R = ProjectResource();
  if (!FMap || !R)
    return;
  TTileCollisionTagCollectionForm* Tags = GetTileCollisionTagCollectionForm();
  // Each setter refills the lists, so after the second call both sides show the newly bound data.
  Tags->SetTileBlockLibrary(R->TileBlockLibrary());
  Tags->SetCollection(R->TileCollisionTags());
  Tags->show();
}

// Works like ButtonTileCollisionTagClick, but the angle window needs no tile block library because
// its items are ranges and not names.
void TCollisionForm::ButtonAngleCollisionTagClick()
{
  TXResource* R = ProjectResource();
  if (!FMap || !R)
    return;
  TAngleCollisionTagCollectionForm* Tags = GetAngleCollisionTagCollectionForm();
  Tags->SetCollection(R->AngleCollisionTags());
  Tags->show();
}

// Runs on every change of the check state, whether it comes from the mouse, the keyboard or a
// setChecked call.
void TCollisionForm::CheckBoxWorldViewClick()
{
  if (!FMap)
    return;
  // A viewer without a built grid (no RefreshWorld yet) has no map and draws nothing.
  if (TXWorldViewer* Viewer = WorldViewer())
    Viewer->SetVisible(CheckBoxWorldView->isChecked());
}

// Runs on each keystroke, so half-typed text is normal here: input that does not parse is ignored
// without a message and the viewer keeps its last offset.
void TCollisionForm::EditOffsetChange()
{
  double Value = 0;
  if (!FMap || !TryParseNumberText(EditOffset->text(), Value))
    return;
  if (TXWorldViewer* Viewer = WorldViewer())
    Viewer->SetOffset(Single(Value));
}

// ---- the tile tag window ----

TTileCollisionTagCollectionForm::TTileCollisionTagCollectionForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("TileCollisionTagCollectionForm");
  setWindowTitle("TileCollisionTagCollection");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  auto* L = new QGridLayout(this);
  // Both lists allow several rows, since adding, removing and changing the tag all work on the
  // whole selection.
  ListBoxTileBlockLibrary = TagList(this, "ListBoxTileBlockLibrary", true);
  ListBoxTileCollisionTagCollection = TagList(this, "ListBoxTileCollisionTagCollection", true);
  ButtonAdd = TagButton(this, "ButtonAdd", ">>>>");
  ButtonRemove = TagButton(this, "ButtonRemove", "<<<<");
  UpDownTag = TagUpDown(this, "UpDownTag", "EditTag");
  ButtonSave = TagButton(this, "ButtonSave", "Save");
  ButtonSaveAs = TagButton(this, "ButtonSaveAs", "SaveAs");
  ButtonLoad = TagButton(this, "ButtonLoad", "Load");
  auto* Middle = new QVBoxLayout;
  Middle->addStretch();
  Middle->addWidget(ButtonAdd);
  Middle->addWidget(ButtonRemove);
  Middle->addStretch();
  L->addWidget(ListBoxTileBlockLibrary, 0, 0, 3, 1);
  L->addLayout(Middle, 0, 1, 3, 1);
  L->addWidget(ListBoxTileCollisionTagCollection, 0, 2);
  auto* Tag = new QFormLayout;
  Tag->addRow("Tag", UpDownTag);
  L->addLayout(Tag, 1, 2);
  auto* Files = new QHBoxLayout;
  for (QPushButton* B : {ButtonSave, ButtonSaveAs, ButtonLoad})
    Files->addWidget(B);
  L->addLayout(Files, 2, 2);
  connect(ButtonAdd, &QPushButton::clicked, this, Guarded([this] { ButtonAddClick(); }));
  connect(ButtonRemove, &QPushButton::clicked, this, Guarded([this] { ButtonRemoveClick(); }));
  // Selection changes are followed here, not clicks, so choosing rows with the keyboard updates
  // the tag box too.
  connect(ListBoxTileCollisionTagCollection, &QListWidget::itemSelectionChanged, this,
          Guarded([this] { ListBoxTileCollisionTagCollectionClick(); }));
  connect(UpDownTag, &QSpinBox::valueChanged, this, Guarded([this] { EditTagChange(); }));
  connect(ButtonSave, &QPushButton::clicked, this, Guarded([this] { ButtonSaveClick(); }));
  connect(ButtonSaveAs, &QPushButton::clicked, this, Guarded([this] { ButtonSaveAsClick(); }));
  connect(ButtonLoad, &QPushButton::clicked, this, Guarded([this] { ButtonLoadClick(); }));
}

// Binds the source of the left list. FillLists copes with either side unbound, so the two setters
// can be called in any order.
void TTileCollisionTagCollectionForm::SetTileBlockLibrary(TXTileBlockLibrary* ALibrary)
{
  FLibrary.Set(ALibrary);
  FillLists();
}

void TTileCollisionTagCollectionForm::SetCollection(TXTileCollisionTagCollection* ACollection)
{
  FCollection.Set(ACollection);
  FillLists();
}

// Rebuilds both lists from the bound objects, in index order. A side with nothing bound is skipped
// and keeps its present lines. Rebuilding drops the selection, so a caller that walks the selected
// rows must finish before calling this.
void TTileCollisionTagCollectionForm::FillLists()
{
  // Clearing a list changes its selection; without the blockers that would run
  // ListBoxTileCollisionTagCollectionClick in the middle of the rebuild, when rows and items do
  // not match yet.
  const QSignalBlocker QuietLeft(ListBoxTileBlockLibrary), QuietRight(ListBoxTileCollisionTagCollection);
  if (TXTileBlockLibrary* Library = FLibrary.Get()) {
    ListBoxTileBlockLibrary->clear();
    for (Integer I = 0; I < Library->Count(); ++I)
      ListBoxTileBlockLibrary->addItem(Utf8ToQString(Library->GetBlock(I)->TileBlockName));
  }
  if (TXTileCollisionTagCollection* Tags = FCollection.Get()) {
    ListBoxTileCollisionTagCollection->clear();
    for (Integer I = 0; I < Tags->Count(); ++I)
      ListBoxTileCollisionTagCollection->addItem(Utf8ToQString(Tags->GetTag(I)->TileBlock()));
  }
}

// Adds a tag for each selected block that has none yet. Blocks are matched by the name shown in
// the left list, so the library itself is not consulted.
void TTileCollisionTagCollectionForm::ButtonAddClick()
{
  TXTileCollisionTagCollection* Tags = FCollection.Get();
  if (!Tags)
    return;
  for (int I = 0; I < ListBoxTileBlockLibrary->count(); ++I) {
    if (!ListBoxTileBlockLibrary->item(I)->isSelected())
      continue;
    const String Name = QStringToUtf8(ListBoxTileBlockLibrary->item(I)->text());
    bool Known = false;
    // SameText ignores case, and Count is read again for each block, so names added earlier in the
    // same click are seen as well: with "Grass" and "grass" both selected, only the first gets a
    // tag.
    for (Integer J = 0; J < Tags->Count() && !Known; ++J)
      Known = SameText(Tags->GetTag(J)->TileBlock(), Name);
    if (Known)
      continue;
    TXTileCollisionTag* Tag = Tags->AddTag();
    Tag->SetTileBlock(Name);
    // The starting value lies inside the 0 to 255 range of UpDownTag, so the person can adjust it
    // there afterwards.
    Tag->SetTag(100);
  }
  FillLists();
}

// Deletes the items of the selected rows while the list widget stays unchanged until the end, so
// the selection can still be read row by row.
void TTileCollisionTagCollectionForm::ButtonRemoveClick()
{
  TXTileCollisionTagCollection* Tags = FCollection.Get();
  if (!Tags)
    return;
  Integer Index = 0;
  for (int I = 0; I < ListBoxTileCollisionTagCollection->count(); ++I) {
    if (ListBoxTileCollisionTagCollection->item(I)->isSelected())
      Tags->Delete(Index);
    else
      ++Index;
  }
  FillLists();
}

// With several rows selected, the box shows the tag of the current row only. The result of GetTag
// is tested because currentRow is -1 when there is no current row.
void TTileCollisionTagCollectionForm::ListBoxTileCollisionTagCollectionClick()
{
  TXTileCollisionTagCollection* Tags = FCollection.Get();
  if (!Tags)
    return;
  if (TXTileCollisionTag* Tag = Tags->GetTag(ListBoxTileCollisionTagCollection->currentRow()))
    TXFrmTools::SetControlInt(UpDownTag, Tag->Tag());
}

// Writes the box's value to every selected item. The lines show only block names, so no refill is
// needed, and one would lose the selection that the next step of the spin box relies on.
void TTileCollisionTagCollectionForm::EditTagChange()
{
  TXTileCollisionTagCollection* Tags = FCollection.Get();
  if (!Tags)
    return;
  for (int I = 0; I < ListBoxTileCollisionTagCollection->count(); ++I)
    if (ListBoxTileCollisionTagCollection->item(I)->isSelected())
      if (TXTileCollisionTag* Tag = Tags->GetTag(I))
        Tag->SetTag(UpDownTag->value());
}

// Saves to the file name the collection itself carries, without asking.
void TTileCollisionTagCollectionForm::ButtonSaveClick()
{
  if (TXTileCollisionTagCollection* Tags = FCollection.Get())
    SaveTags(*Tags, Tags->FileName());
}

// Offers the collection's present file name as the start; a cancelled dialog gives an empty name
// and nothing is written.
void TTileCollisionTagCollectionForm::ButtonSaveAsClick()
{
  TXTileCollisionTagCollection* Tags = FCollection.Get();
  if (!Tags)
    return;
  const String Name = ChooseTagFile(TPlatformUIHooks::fdkSave, "SaveAs", Tags->FileName());
  if (!Name.empty())
    SaveTags(*Tags, Name);
}

// The list is refilled only after a successful read. On cancel or a refused file it stays as it
// was, with its selection.
void TTileCollisionTagCollectionForm::ButtonLoadClick()
{
  TXTileCollisionTagCollection* Tags = FCollection.Get();
  if (!Tags)
    return;
  const String Name = ChooseTagFile(TPlatformUIHooks::fdkOpen, "Load", Tags->FileName());
  if (!Name.empty() && LoadTags(*Tags, Name))
    FillLists();
}

// ---- the angle tag window ----

TAngleCollisionTagCollectionForm::TAngleCollisionTagCollectionForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("AngleCollisionTagCollectionForm");
  setWindowTitle("AngleCollisionTagCollection");
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  auto* L = new QVBoxLayout(this);
  // Single selection, because ValueChange and ButtonRemoveClick work on the one current row.
  ListBoxAngleCollisionTagCollection = TagList(this, "ListBoxAngleCollisionTagCollection", false);
  UpDownTag = TagUpDown(this, "UpDownTag", "EditTag");
  UpDownStartAngle = TagUpDown(this, "UpDownStartAngle", "EditStartAngle");
  UpDownEndAngle = TagUpDown(this, "UpDownEndAngle", "EditEndAngle");
  ButtonAdd = TagButton(this, "ButtonAdd", "Add");
  ButtonRemove = TagButton(this, "ButtonRemove", "Remove");
  ButtonSave = TagButton(this, "ButtonSave", "Save");
  ButtonSaveAs = TagButton(this, "ButtonSaveAs", "SaveAs");
  ButtonLoad = TagButton(this, "ButtonLoad", "Load");
  L->addWidget(ListBoxAngleCollisionTagCollection, 1);
  auto* Values = new QFormLayout;
  Values->addRow("Tag", UpDownTag);
  Values->addRow("StartAngle", UpDownStartAngle);
  Values->addRow("EndAngle", UpDownEndAngle);
  L->addLayout(Values);
  auto* Buttons = new QHBoxLayout;
  for (QPushButton* B : {ButtonAdd, ButtonRemove, ButtonSave, ButtonSaveAs, ButtonLoad})
    Buttons->addWidget(B);
  L->addLayout(Buttons);
  connect(ButtonAdd, &QPushButton::clicked, this, Guarded([this] { ButtonAddClick(); }));
  connect(ButtonRemove, &QPushButton::clicked, this, Guarded([this] { ButtonRemoveClick(); }));
  // A click shows the line's values even on the current line; the keys move the current line.
  connect(ListBoxAngleCollisionTagCollection, &QListWidget::itemClicked, this,
          Guarded([this] { ListBoxAngleCollisionTagCollectionClick(); }));
  connect(ListBoxAngleCollisionTagCollection, &QListWidget::currentRowChanged, this,
          Guarded([this] { ListBoxAngleCollisionTagCollectionClick(); }));
  // The number tells ValueChange which box changed, so only that field is written and the item's
  // other two keep their stored values.
  connect(UpDownTag, &QSpinBox::valueChanged, this, Guarded([this] { ValueChange(0); }));
  connect(UpDownStartAngle, &QSpinBox::valueChanged, this, Guarded([this] { ValueChange(1); }));
  connect(UpDownEndAngle, &QSpinBox::valueChanged, this, Guarded([this] { ValueChange(2); }));
  connect(ButtonSave, &QPushButton::clicked, this, Guarded([this] { ButtonSaveClick(); }));
  connect(ButtonSaveAs, &QPushButton::clicked, this, Guarded([this] { ButtonSaveAsClick(); }));
  connect(ButtonLoad, &QPushButton::clicked, this, Guarded([this] { ButtonLoadClick(); }));
}

void TAngleCollisionTagCollectionForm::SetCollection(TXAngleCollisionTagCollection* ACollection)
{
  FCollection.Set(ACollection);
  FillList();
}

// Rebuilds the lines and keeps the current row by number. Since the list's signals are blocked,
// restoring the row does not reload the spin boxes.
void TAngleCollisionTagCollectionForm::FillList()
{
  TXAngleCollisionTagCollection* Tags = FCollection.Get();
  if (!Tags)
    return;
  const QSignalBlocker Quiet(ListBoxAngleCollisionTagCollection);
  // The row has to be read before clear, which resets the current row to -1.
  const int Row = ListBoxAngleCollisionTagCollection->currentRow();
  ListBoxAngleCollisionTagCollection->clear();
  for (Integer I = 0; I < Tags->Count(); ++I) {
    const TXAngleCollisionTag* Tag = Tags->GetTag(I);
    ListBoxAngleCollisionTagCollection->addItem(Utf8ToQString(AngleTagLine(Tag->StartAngle(), Tag->EndAngle(), Tag->Tag())));
  }
  // A row past the new end becomes no row: after deleting row 2 of three, two lines remain and 2
  // is not below 2, so -1 is set. A Row of -1 passes through unchanged.
  ListBoxAngleCollisionTagCollection->setCurrentRow(Row < ListBoxAngleCollisionTagCollection->count() ? Row : -1);
}

// The new item has the values AddTag gives it; the spin boxes are not copied into it. The current
// row number stays where it was.
void TAngleCollisionTagCollectionForm::ButtonAddClick()
{
  if (TXAngleCollisionTagCollection* Tags = FCollection.Get()) {
    Tags->AddTag();
    FillList();
  }
}

// FillList keeps the row number, so the item that followed the deleted one becomes current; after
// deleting the last item no row is current.
void TAngleCollisionTagCollectionForm::ButtonRemoveClick()
{
  TXAngleCollisionTagCollection* Tags = FCollection.Get();
  const int Row = ListBoxAngleCollisionTagCollection->currentRow();
  if (!Tags || Row < 0)
    return;
  Tags->DeleteTag(Row);
  FillList();
}

// Copies the current item into the spin boxes, and leaves them alone when no row is current or
// nothing is bound.
void TAngleCollisionTagCollectionForm::ListBoxAngleCollisionTagCollectionClick()
{
  TXAngleCollisionTagCollection* Tags = FCollection.Get();
  const TXAngleCollisionTag* Tag = Tags ? Tags->GetTag(ListBoxAngleCollisionTagCollection->currentRow()) : nullptr;
  if (!Tag)
    return;
  // The boxes hold whole numbers, so angles are rounded to the nearest one, with halves away from
  // zero: 44.6 is passed on as 45.
  TXFrmTools::SetControlInt(UpDownStartAngle, Integer(std::lround(Tag->StartAngle())));
  TXFrmTools::SetControlInt(UpDownEndAngle, Integer(std::lround(Tag->EndAngle())));
  TXFrmTools::SetControlInt(UpDownTag, Tag->Tag());
}

void TAngleCollisionTagCollectionForm::ValueChange(Integer AField)
{
  TXAngleCollisionTagCollection* Tags = FCollection.Get();
  if (!Tags)
    return;
  if (TXAngleCollisionTag* Tag = Tags->GetTag(ListBoxAngleCollisionTagCollection->currentRow())) {
    if (AField == 0)
      Tag->SetTag(UpDownTag->value());
    else if (AField == 1)
      Tag->SetStartAngle(Single(UpDownStartAngle->value()));
    else
      Tag->SetEndAngle(Single(UpDownEndAngle->value()));
  }
  // The line's text contains all three values, so each change has to redraw it. FillList restores
  // the row, which lets the person keep stepping the same item.
  FillList();
}

void TAngleCollisionTagCollectionForm::ButtonSaveClick()
{
  if (TXAngleCollisionTagCollection* Tags = FCollection.Get()) {
    SaveTags(*Tags, Tags->FileName());
    FillList();
  }
}

// Follows the same path as the tile window's SaveAs: the dialog starts at the collection's present
// file name, and cancelling writes nothing.
void TAngleCollisionTagCollectionForm::ButtonSaveAsClick()
{
  TXAngleCollisionTagCollection* Tags = FCollection.Get();
  if (!Tags)
    return;
  const String Name = ChooseTagFile(TPlatformUIHooks::fdkSave, "SaveAs", Tags->FileName());
  if (!Name.empty())
    SaveTags(*Tags, Name);
}

// A refused file has already been reported by LoadTags, so the only thing left to decide here is
// whether the lines need rebuilding.
void TAngleCollisionTagCollectionForm::ButtonLoadClick()
{
  TXAngleCollisionTagCollection* Tags = FCollection.Get();
  if (!Tags)
    return;
  const String Name = ChooseTagFile(TPlatformUIHooks::fdkOpen, "Load", Tags->FileName());
  if (!Name.empty() && LoadTags(*Tags, Name))
    FillList();
}
