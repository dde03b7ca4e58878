// properties_form.h - TFormProperties, the property editor: one window for the property set of an
// object type or of one placed game object, on 24 tabs (one per property kind). Every control
// writes straight into the record in its slot, whatever it is: for a placed object a slot it shares
// with its type holds the type's record, which such a tab's hint says. Binding fills
// every tab with the controls' signals blocked, so showing a set changes nothing in it. The window
// opens and saves ".properties" files and asks before closing with changes. It borrows the set: it
// never creates, copies or frees a set or a record. The tabs' controls are made by the tab sources
// (properties_identity.cpp, properties_collision.cpp, properties_actor.cpp, properties_children.cpp,
// properties_motion.cpp, properties_commands.cpp, properties_behaviour.cpp). Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "editor/objects/property_rows.h"
#include "forms/form.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QToolButton;
class TXAnimationsLibrary;
class TXBaseProperty;
class TXChildProperty;
class TXCmd;
class TXMeshChildrenProperty;
class TXMeshMaterialProperty;
class TXProperties;

// One tab: its page, its button and the rows of its record.
struct TXPropertyTab
{
  String Name;                   // the page's name, also the slot's class-name key
  String Caption;
  Integer Slot = -1;             // TXPropertySlot; -1: no record behind the tab
  QWidget* Page = nullptr;
  QGridLayout* Grid = nullptr;
  QToolButton* Button = nullptr;
  std::unique_ptr<TXFieldTable> Rows;
  std::function<void()> Fill;    // after the rows: the tab's own lists
};

class TFormProperties : public TForm
{
public:
  explicit TFormProperties(QWidget* AParent = nullptr);
  ~TFormProperties() override;

  TXProperties* ClassProperties() const { return FClassProperties; }
  // Binds ASet (nullptr unbinds: the controls keep what they show and react to nothing). FileName
  // becomes empty; with a set, Modified is cleared and every tab is filled.
  void SetClassProperties(TXProperties* ASet);
  bool Modified() const { return FModified; }

  // Lock and unlock what a placed object must not change: every tab's Enabled and Static boxes and
  // the Main tab's identity edits. Nothing while unbound; the lock outlives later bindings.
  void DisableEditing();
  void EnableEditing();
  bool EditingDisabled() const { return FEditingDisabled; }

  // The file menu: both only while bound.
  void ObjectItemPropertyOpenFileClick();
  void ObjectItemPropertySaveAsClick();

  Integer TabCount() const { return Integer(FTabs.size()); }
  const TXPropertyTab& Tab(Integer AIndex) const { return FTabs[size_t(AIndex)]; }
  Integer ActiveTab() const;
  void SetActiveTab(Integer AIndex);

  // The file Save writes to (relative to the program folder where it lies inside it); empty: none.
  String FileName;
  // Where the Frame Animation tab looks for cycles lists; set by the caller, never cleared here.
  TXAnimationsLibrary* AnimationsLibrary = nullptr;

  QStackedWidget* Properites = nullptr;
  QAction* ObjectItemPropertyOpenFile = nullptr;
  QAction* ObjectItemPropertySaveAs = nullptr;

  // Actor tab.
  QListWidget* CheckListBoxActorPropertyUseableMeshes = nullptr;
  QPushButton* ButtonActorPropertyAddMesh = nullptr;
  QPushButton* ButtonActorPropertyRemoveMesh = nullptr;
  // Material tab.
  QListWidget* ListBoxMeshMaterials = nullptr;
  QPushButton* ButtonMaterialPropertyMeshMaterialsAdd = nullptr;
  QPushButton* ButtonMaterialPropertyMeshMaterialsRemove = nullptr;
  // Auto Children tab.
  QListWidget* ListBoxMesh = nullptr;
  QPushButton* ButtonAutoChildrenPropertyAddMesh = nullptr;
  QPushButton* ButtonAutoChildrenPropertyRemoveMesh = nullptr;
  QListWidget* ListBoxMeshChildren = nullptr;
  QLabel* LabelMeshChildren = nullptr;
  QPushButton* ButtonMeshChildrenAdd = nullptr;
  QPushButton* ButtonMeshChildrenRemove = nullptr;
  // CollisionMask tab.
  QPushButton* ButtonCollisionMaskMask = nullptr;
  // StateMachine and Frame Animation tabs.
  QPushButton* ButtonStateMachineEdit = nullptr;
  QPushButton* ButtonEditFrameAnimationCyclesList = nullptr;
  // Cmds tab.
  QLineEdit* EditDefaultCmd = nullptr;
  QListWidget* ListBoxCmd = nullptr;
  QPushButton* ButtonCmdAdd = nullptr;
  QPushButton* ButtonCmdRemove = nullptr;

  // Handlers of the tabs' own controls.
  void CheckListBoxActorPropertyUseableMeshesClick(Integer AIndex);
  void ButtonActorPropertyAddMeshClick();
  void ButtonActorPropertyRemoveMeshClick();
  void ListBoxMeshMaterialsClick();
  void ButtonMaterialPropertyMeshMaterialsAddClick();
  void ButtonMaterialPropertyMeshMaterialsRemoveClick();
  void ListBoxMeshClick();
  void ListBoxMeshChildrenClick();
  void ButtonAutoChildrenPropertyAddMeshClick();
  void ButtonAutoChildrenPropertyRemoveMeshClick();
  void ButtonMeshChildrenAddClick();
  void ButtonMeshChildrenRemoveClick();
  void ButtonCollisionMaskMaskClick();
  // The script editor on the record's machine, modally; nothing without a machine.
  void ButtonStateMachineEditClick();
  // The cycles editor on the list the record names in AnimationsLibrary, modally; without a library
  // or a list of that name a message and nothing else.
  void ButtonEditFrameAnimationCyclesListClick();
  void ListBoxCmdClick();
  // Throws EConvertError for a text that is no integer; an index outside the commands is ignored.
  void EditDefaultCmdChange();
  // Appends an empty command, then asks for its name; a cancelled box leaves it nameless and unlisted
  // until the next refill.
  void ButtonCmdAddClick();
  void ButtonCmdRemoveClick();

protected:
  void FormCloseQuery(bool& ACanClose) override;

private:
  TXPropertyTab& AddTab(const char* AName, const char* ACaption);
  TXPropertyTab* FindTab(const String& AName);
  // The tab's rows after its Enabled and Static boxes, editing its slot's record.
  TXFieldTable& SetTabRows(const String& ATab, std::vector<TXFieldRow> ARows, int AColumns = 2);
  // A table of second-level rows on a tab, editing what ATarget answers (nil: nothing selected).
  std::unique_ptr<TXFieldTable> DetailRows(const String& ATab, std::vector<TXFieldRow> ARows,
                                           std::function<TXBaseProperty*()> ATarget, int AColumns = 2);
  void CreateIdentityTabs();
  void CreateCollisionTabs();
  void CreateActorTabs();
  void CreateChildrenTab();
  void CreateMotionTabs();
  void CreateCommandsTab();
  void CreateBehaviourTabs();
  void FillTabs();
  void ApplyLock();
  void SetModified() { FModified = true; }
  // The save-as step: false when the dialog was cancelled.
  bool SaveAs();

  void FillUseableMeshes();
  void ClearMaterialEntry();
  TXMeshMaterialProperty* SelectedMaterialEntry() const;
  void ClearChild();
  TXMeshChildrenProperty* SelectedMeshChildren() const;
  TXChildProperty* SelectedChild() const;
  TXCmd* SelectedCmd() const;
  void FillCmdList();
  void ShowSelectedCmd();
  void ClearCmdFields();

  TXProperties* FClassProperties = nullptr;    // not owned
  bool FModified = false;
  bool FEditingDisabled = false;
  std::vector<TXPropertyTab> FTabs;
  QButtonGroup* FTabButtons = nullptr;
  std::unique_ptr<TXFieldTable> FMaterialEntryRows;   // the selected mesh entry's fields
  std::unique_ptr<TXFieldTable> FChildRows;           // the selected child's fields
  std::unique_ptr<TXFieldTable> FCmdRows;             // the selected command's fields
  Cardinal FMapReplacedId = 0;
};

TFormProperties* GetFormProperties();
void FreeFormProperties();
