// The object tool windows in this process over a copy of the sample project: the property editor on
// the Kingdom race's Knight type (its tabs' rows, the file menu, the close prompt, the editing
// lock, the second-level lists), the collision mask window and the scene object window stepped by
// a cadencer with keys held; the boxes answered by the scripted dialogs. Then the editor's --window
// run of them as a separate program.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <random>
#include <set>

#include "editor/objects/animation_cycles_form.h"
#include "editor/objects/collision_mask_form.h"
#include "editor/objects/object_windows.h"
#include "editor/objects/properties_form.h"
#include "editor/objects/scene_object_info_form.h"
#include "editor/shell/aix_editor.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "editor_program.h"
#include "forms/convert.h"
#include "forms_test_support.h"
#include "game/environment/animation_cycles.h"
#include "game/gui/keyboard.h"
#include "game/objects/actor_property.h"
#include "game/objects/cmds.h"
#include "game/objects/collision_property.h"
#include "game/objects/game_object.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/property.h"
#include "game/objects/races.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_property.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/edit_manager.h"
#include "game/project/map.h"
#include "game/project/picked_objects.h"
#include "game/project/project.h"
#include "game/project/project_fixture.h"
#include "game/project/resource.h"
#include "game/render/render.h"
#include "platform/event_loop.h"
#include "platform/input.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/textures.h"
#include "rtl/codepage.h"
#include "rtl/streams.h"

namespace {

// Runs the object tool windows inside a real main form built on a temporary copy of the sample
// project. Most tests bind the property editor to the Knight type, change a control by its object
// name and then look at three things: the record, the text shown and the Modified flag. Binding
// fills the controls again and clears Modified, so BindKnight() serves as the reset between steps,
// while the records keep what was written to them. Windows that run modally are driven by a zero
// timer set before the click that opens them. The last test repeats the main paths with the editor
// as a separate program.
class TObjectWindowsTest : public ::testing::Test
{
protected:
  TObjectWindowsTest()
  {
    // The final 0 keeps a value already set in the environment. The null driver lets OpenAL Soft
    // run without a sound device, and surfaceless EGL needs no display.
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    // The program kind is global, so the destructor sets it back to pkEngine.
    SetProgramKind(pkEditor);
    // The races file is entered in the copied configuration before the main form is created, ahead
    // of the lookup of the Kingdom race below.
    Folder.SetKey(Folder.Program() / "data" / "resources" / "resource.cfg", "RacesFileName", "races\\races.cfg");
    RegisterObjectWindows();
    TXMainFormStart Options;
    Options.ToolMode = true;
    Form = std::make_unique<TMainForm>(Options);
    Form->ShowPopupMenus = false;
    EXPECT_TRUE(Form->FormCreate());
    Form->NotifyMapReplaced();
    Form->Project()->NewMap(32, 32, 0);
    // A pointer into the project's races: it is valid only as long as Form is, and the fixture
    // does not own it.
    Knight = Form->Project()->Races()->RaceByName("Kingdom")->FindObjectByBaseName("Knight");
  }
  // The tool windows go first because they may still be bound to things the main form's project
  // owns. The form follows, and only then are the window table and the global keyboard state
  // cleared, so a key left held cannot reach the next test.
  ~TObjectWindowsTest() override
  {
    FreeFormAnimationCycles();
    FreeAIXEditor();
    FreeFormSceneObjectInfo();
    FreeFormCollisionMask();
    FreeFormProperties();
    Form.reset();
    ClearToolWindows();
    TQVRKeyboard::ResetState();
    SetProgramKind(pkEngine);
  }

  TFormProperties& Props() const { return *GetFormProperties(); }
  TXProperties& Set() const { return *Knight->Properties(); }
  // The file name comes second because binding clears it.
  void BindKnight() const
  {
    Props().SetClassProperties(&Set());
    Props().FileName = Knight->PropertiesFileName();
  }
  template <class T = QWidget>
  T* Control(const char* AName) const
  {
    // Finds a control of the property editor by object name. An unknown name fails the test and
    // still returns nullptr, so the name in the message is the first thing to look at when a test
    // stops right afterwards.
    T* Found = FindControl<T>(&Props(), AName);
    EXPECT_NE(Found, nullptr) << AName;
    return Found;
  }
  void Type(const char* AName, const char* AText) const { Control<QLineEdit>(AName)->setText(AText); }
  QString Shown(const char* AName) const { return Control<QLineEdit>(AName)->text(); }
  // Changing the current row from code does not emit itemClicked, so the signal is sent by hand to
  // stand for the mouse click.
  void Select(QListWidget* AList, int ARow) const
  {
    AList->setCurrentRow(ARow);
    emit AList->itemClicked(AList->item(ARow));
  }
  static QStringList Lines(const QListWidget* AList)
  {
    QStringList Result;
    for (int I = 0; I < AList->count(); ++I)
      Result << AList->item(I)->text();
    return Result;
  }
  // Writes the whole set as its file text, which lets a test compare two states of it in one step,
  // including fields it does not name.
  static String Text(const TXProperties& ASet)
  {
    TStringStream Out;
    ASet.SaveToStream(&Out);
    return Out.DataString();
  }
  // The player collection gets its races, space partition, world, terrain and clock from the
  // project before the player is added, since the caller goes on to place objects through that
  // player.
  TXPlayer* AddPlayer(const String& AName) const
  {
    TXProject& P = *Form->Project();
    TXPlayers* Players = P.Players();
    Players->Races = P.Races();
    Players->SpacePartition = P.RenderTree()->SpacePartition();
    Players->World = P.Map()->World();
    Players->Terrain = P.Terrain();
    Players->DateTimeManager = P.DateTimeManager();
    TXPlayer* Player = Players->AddPlayer();
    Player->Name = AName;
    return Player;
  }
  // The files lie beside the copied program folder and not inside it.
  std::string TempFile(const char* AName) const { return (Folder.Program().parent_path() / AName).string(); }

  // The folder is declared before the form, so it already exists when the constructor writes the
  // configuration and builds the form on it.
  TProjectFolder Folder;
  TManualEventLoop Loop;
  TScriptedDialogs Dialogs;
  std::unique_ptr<TMainForm> Form;
  TXObjectItem* Knight = nullptr;
};

// One edit of a row: the text typed and what the record then holds (or the text the edit shows).
struct TRowCase
{
  const char* Control;
  const char* Typed;
  // Looks at the record after the text has been typed, so it tests what was stored and not what
  // the edit shows.
  std::function<bool(TXProperties&)> Stored;
  const char* ShownAfter = nullptr;   // nullptr: the text as typed
};

}  // namespace

// Binding twice fills controls that are already filled, and neither round may write back or count
// as a change.
TEST_F(TObjectWindowsTest, RowsWriteTheirFieldsWithTheirDefaultsAndShowingChangesNothing)
{
  ASSERT_NE(Knight, nullptr);
  const String Before = Text(Set());
  BindKnight();
  BindKnight();
  EXPECT_EQ(Text(Set()), Before) << "showing a set writes nothing back";
  EXPECT_FALSE(Props().Modified());
  // Singles show widened to 15 digits; lists and memos show their lines.
  EXPECT_EQ(Shown("EditCIIntersectRadius"), "0.0799999982118607");
  EXPECT_EQ(Shown("EditMainPropertyCustomName"), "Knight of the Realm");
  EXPECT_EQ(Control<QPlainTextEdit>("MemoStringPropertyDescription")->toPlainText(),
            "A heavy foot soldier.\nSlow but hard to bring down.");
  EXPECT_EQ(Lines(Control<QListWidget>("ListBoxStringPropertyClassification")), QStringList({"Unit", "Melee"}));
  EXPECT_EQ(Control<QComboBox>("ComboBoxBoundingMode")->currentText(), "cbmSphere");

  const auto Mesh = [](TXProperties& S) -> TXCollisionMeshProperty& { return *S.CollisionMeshProperty(); };
  // The rows show how the edits differ. Priority reads "007" as 7 and rewrites its text, takes
  // "$10"-style hexadecimal as PlayerID does (16), allows a blank in front but not behind, and
  // falls to 0. StringTag keeps its last good value on "12a". ScaleFactor allows blanks on both
  // sides but no comma, and falls to 0. The collision mesh fields fall back to their own defaults,
  // such as 1 for CIMass and 4 for CIMaxCollideCounter.
  const TRowCase Cases[] = {
      {"EditMainPropertyCustomName", "Sir Knight", [](TXProperties& S) { return S.MainProperty()->CustomName == "Sir Knight"; }},
      {"EditMainPropertyPriority", "007", [](TXProperties& S) { return S.MainProperty()->Priority == 7; }, "7"},
      {"EditMainPropertyPriority", "-", [](TXProperties& S) { return S.MainProperty()->Priority == 0; }, "0"},
      {"EditMainPropertyPlayerID", "$10", [](TXProperties& S) { return S.MainProperty()->PlayerID == 16; }, "16"},
      {"EditDesignPropertyDesignPriority", "abc", [](TXProperties& S) { return S.DesignProperty()->DesignPriority == 0; }, "0"},
      {"EditStringPropertyStringTag", "12", [](TXProperties& S) { return S.StringProperty()->StringTag == 12; }},
      {"EditStringPropertyStringTag", "12a", [](TXProperties& S) { return S.StringProperty()->StringTag == 12; }},
      {"EditStringPropertyCategorieName", "Heroes", [](TXProperties& S) { return S.StringProperty()->CategorieName == "Heroes"; }},
      {"EditCollisionMaskScaleFactor", "abc", [](TXProperties& S) { return S.CollisionMaskProperty()->ScaleFactor == 0; }},
      {"EditCollisionMaskScaleFactor", "0.5", [](TXProperties& S) { return S.CollisionMaskProperty()->ScaleFactor == 0.5f; }},
      {"EditCollisionMaskScaleFactor", " 0.5 ", [](TXProperties& S) { return S.CollisionMaskProperty()->ScaleFactor == 0.5f; }},
      {"EditCollisionMaskScaleFactor", "0,5", [](TXProperties& S) { return S.CollisionMaskProperty()->ScaleFactor == 0; }},
      {"EditMainPropertyPriority", " 12", [](TXProperties& S) { return S.MainProperty()->Priority == 12; }, "12"},
      {"EditMainPropertyPriority", "12 ", [](TXProperties& S) { return S.MainProperty()->Priority == 0; }, "0"},
      {"EditCollisionMaskRotate", "45", [](TXProperties& S) { return S.CollisionMaskProperty()->Rotate == 45; }},
      {"EditCIMass", "", [=](TXProperties& S) { return Mesh(S).CIMass == 1.0f; }},
      {"EditCIMass", "abc", [=](TXProperties& S) { return Mesh(S).CIMass == 1.0f; }},
      {"EditUncollideDeltaRadius", "", [=](TXProperties& S) { return Mesh(S).UncollideDelta == 0.05f; }},
      {"EditCIMaxCollideCounter", "", [=](TXProperties& S) { return Mesh(S).CIMaxCollideCounter == 4; }},
      {"EditCIMaxCollideCounter", "6 ", [=](TXProperties& S) { return Mesh(S).CIMaxCollideCounter == 4; }},
      {"EditCustomBoundingSphere", "", [=](TXProperties& S) { return Mesh(S).CustomBoundingSphere == 0; }},
      {"EditCIIntersectRadius", "x", [=](TXProperties& S) { return Mesh(S).CIIntersectRadius == 0.08f; }},
      {"EditPriority", "3", [=](TXProperties& S) { return Mesh(S).Priority == 3; }},
      {"EditCollidedStateName", "Ouch", [=](TXProperties& S) { return Mesh(S).CollidedStateName == "Ouch"; }},
      {"EditDefaultMeshName", "knight_b", [](TXProperties& S) { return S.ActorProperty()->DefaultMeshName == "knight_b"; }},
      {"EditLODActorName", "squire", [](TXProperties& S) { return S.ActorProperty()->LODActorName == "squire"; }},
  };
  for (const TRowCase& C : Cases) {
    SCOPED_TRACE(C.Control + std::string(" <- ") + C.Typed);
    // Clears Modified and refills the edits, so each row has to raise the flag itself. Stored
    // values carry over: the "12a" row finds the 12 written by the row before it, so the order of
    // the table matters.
    BindKnight();
    Type(C.Control, C.Typed);
    EXPECT_TRUE(C.Stored(Set()));
    EXPECT_EQ(Shown(C.Control), C.ShownAfter ? C.ShownAfter : C.Typed);
    EXPECT_TRUE(Props().Modified());
  }
  // The memo keeps its lines as the record's text; a choice stores its item index.
  Control<QPlainTextEdit>("MemoStringPropertyDescription")->setPlainText("one\ntwo");
  // Each line is stored with CR LF behind it, the last one too.
  EXPECT_EQ(Set().StringProperty()->Description, "one\r\ntwo\r\n");
  Control<QComboBox>("ComboBoxCollisionMaskTestPriorityOption")->setCurrentIndex(6);
  EXPECT_EQ(Set().CollisionMaskProperty()->TestPriorityOption, ctpoGreater);

  // Every tab with a record starts with its Enabled and Static boxes.
  for (Integer T = 0; T < Props().TabCount(); ++T) {
    const TXPropertyTab& Tab = Props().Tab(T);
    // A tab with a negative slot has no record behind it and so no such boxes.
    if (Tab.Slot < 0)
      continue;
    SCOPED_TRACE(Tab.Name);
    BindKnight();
    TXBaseProperty* Record = Set().Slot(TXPropertySlot(Tab.Slot));
    const bool Enabled = Record->Enabled, Static = Record->Static;
    // The names are put together from the tab's name, so renaming a tab or its boxes breaks this
    // lookup.
    Control<QCheckBox>(("CheckBox" + Tab.Name + "Enabled").c_str())->click();
    Control<QCheckBox>(("CheckBox" + Tab.Name + "Static").c_str())->click();
    EXPECT_EQ(Record->Enabled, !Enabled);
    EXPECT_EQ(Record->Static, !Static);
    EXPECT_TRUE(Props().Modified());
  }
}

// Each box stands for one member of a set, and a click must leave the other members alone. The
// transform options go from rotate and interval rotate to scale and interval rotate by two clicks.
TEST_F(TObjectWindowsTest, SetMembersChangeOnlyTheirOwnMember)
{
  TXCollisionMaskProperty& Mask = *Set().CollisionMaskProperty();
  Mask.LayerOptions = {cloTerrain, cloWater};
  Mask.TransformMaskOptions = {tmoRotate, tmoIntervalRotate};
  BindKnight();
  EXPECT_TRUE(Control<QCheckBox>("CheckBoxCollisionMaskLayerOptionsCloWater")->isChecked());
  Control<QCheckBox>("CheckBoxCollisionMaskLayerOptionsCloWater")->click();
  EXPECT_TRUE(Mask.LayerOptions == TXCollisionLayerOptions({cloTerrain}));
  Control<QCheckBox>("CheckBoxCollisionMaskTransformMaskOptionsTmoScale")->click();
  Control<QCheckBox>("CheckBoxCollisionMaskTransformMaskOptionstmoRotate")->click();
  EXPECT_TRUE(Mask.TransformMaskOptions == TXCollisionTransformMaskOptions({tmoScale, tmoIntervalRotate}));
}

TEST_F(TObjectWindowsTest, TheWindowBindsSavesOpensAndAsksBeforeClosing)
{
  TFormProperties& P = Props();
  EXPECT_EQ(P.windowTitle(), "FormObjectProperties");
  EXPECT_EQ(P.TabCount(), 24);
  EXPECT_EQ(P.Properites->objectName(), "Properites");
  EXPECT_EQ(P.Tab(22).Button->size(), QSize(140, 16));
  // Binding nil: the controls keep what they show, nothing reacts, closing asks nothing.
  BindKnight();
  P.SetActiveTab(4);
  P.SetClassProperties(nullptr);
  EXPECT_TRUE(P.FileName.empty());
  // The window has let go of the set, so this text must not reach the type's record.
  Type("EditMainPropertyCustomName", "Nobody");
  EXPECT_EQ(Set().MainProperty()->CustomName, "Knight of the Realm");
  EXPECT_FALSE(P.Modified());
  P.show();
  EXPECT_TRUE(P.Close());
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  // Binding keeps the page shown.
  BindKnight();
  EXPECT_EQ(P.ActiveTab(), 4);

  // "Save as..." and "Open" round-trip the set, text compared key by key; Open binds again, which
  // clears the file name.
  const std::string Saved = TempFile("knight.properties");
  Type("EditCIMass", "0.08");
  // Queued before the menu action, and in the engine's form of the path, which is also the form
  // the window keeps in FileName.
  Dialogs->QueueFileName(true, NativeToEngineName(Saved));
  P.ObjectItemPropertySaveAs->trigger();
  // ASSERT guards the access to element 0 in the lines below.
  ASSERT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckFile).size(), 1u);
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckFile)[0].Filter, "Plain text files (*.properties)|*.properties");
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckFile)[0].DefaultExt, "properties");
  EXPECT_EQ(P.FileName, NativeToEngineName(Saved));
  // Taken right after saving, so it describes the file. The two edits that follow must be gone
  // once the file is opened again.
  const String Edited = Text(Set());
  Type("EditCIMass", "5");
  Type("EditMainPropertyCustomName", "Changed");
  Dialogs->QueueFileName(true, NativeToEngineName(Saved));
  P.ObjectItemPropertyOpenFile->trigger();
  EXPECT_TRUE(P.FileName.empty());
  EXPECT_FALSE(P.Modified());
  // 0.08 has no exact single representation, and the value read back from the file shows the same
  // widened digits as one typed in.
  EXPECT_EQ(Shown("EditCIMass"), "0.0799999982118607");
  EXPECT_EQ(Text(Set()), Edited);

  // A changed set asks on closing: No closes without saving; Yes, with no file name since Open,
  // asks for one in the save dialog and saves there.
  for (const TModalResult Answer : {mrNo, mrYes}) {
    // Drops the calls of the earlier steps, so the counts below belong to this closing alone.
    Dialogs->ClearCalls();
    Type("EditMainPropertyCustomName", Answer == mrYes ? "Saved" : "Not saved");
    Dialogs->QueueAnswer(Answer);
    // A file name is queued just for Yes, because the No pass must not open the save dialog.
    if (Answer == mrYes)
      Dialogs->QueueFileName(true, NativeToEngineName(Saved));
    P.show();
    EXPECT_TRUE(P.Close());
    EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckFile).size(), Answer == mrYes ? 1u : 0u);
    const auto Boxes = Dialogs->CallsOf(TScriptedDialogService::dckMessage);
    ASSERT_EQ(Boxes.size(), 1u);
    EXPECT_EQ(WideToUtf8(Boxes[0].Text), "Save changes ?");
    EXPECT_EQ(WideToUtf8(Boxes[0].Caption), "File changed");
    EXPECT_TRUE(Boxes[0].Buttons == TMsgDlgButtons({mbYes, mbNo}));
    std::ifstream In(Saved);
    const std::string File((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    // The search text includes the "= " before the name, so "Not saved" cannot be taken for
    // "Saved".
    EXPECT_EQ(File.find("CustomName = Saved") != std::string::npos, Answer == mrYes);
  }
}

TEST_F(TObjectWindowsTest, OpenRefusesAFileThatIsNoPropertySetAndChangesNothing)
{
  BindKnight();
  const String Before = Text(Set());
  // A fixed seed gives the same noise on each run, which keeps a failure repeatable.
  std::mt19937 Random(5);
  std::string Noise(2000, '\0');
  for (char& C : Noise)
    C = char(Random());
  // The text is a well-formed section whose mask is too large: its first row has 100000 cells and
  // there are 5000 rows, so both sides pass the limit of 4096.
  std::string Huge = "section.begin\n   ClassName = CollisionMaskProperty\n   CustomName = x\n   Mask : struct.begin\n";
  Huge += "      [*] = " + std::string(100000, '1') + "\n";
  for (int R = 1; R < 5000; ++R)
    Huge += "      [*] = 1\n";
  Huge += "   struct.end\nsection.end\n";
  const struct { const char* Name; std::string Bytes; const char* Reason; } Files[] = {
      {"noise.properties", Noise, "not a property set"},
      {"other.properties", "section.begin\n   ClassName = Something\nsection.end\n", "no section names a property class"},
      {"huge.properties", Huge, "larger than 4096 on a side"},
  };
  // Each refusal gives one message naming both the reason and the file, and leaves the set and the
  // file name as they were. So the file has to be judged before anything in the bound set is
  // replaced.
  for (const auto& F : Files) {
    SCOPED_TRACE(F.Name);
    WriteTestFile(TempFile(F.Name), F.Bytes);
    Dialogs->ClearCalls();
    Dialogs->QueueFileName(true, NativeToEngineName(TempFile(F.Name)));
    Props().ObjectItemPropertyOpenFile->trigger();
    const std::vector<String> Messages = Dialogs->MessageTexts();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_NE(Messages[0].find(F.Reason), String::npos) << Messages[0];
    EXPECT_NE(Messages[0].find(F.Name), String::npos) << Messages[0];
    EXPECT_EQ(Text(Set()), Before);
    EXPECT_EQ(Props().FileName, Knight->PropertiesFileName());
  }
}

TEST_F(TObjectWindowsTest, TheEditingLockLeavesTheObjectBoxesAndOutlivesBindings)
{
  TFormProperties& P = Props();
  P.DisableEditing();   // unbound: nothing
  EXPECT_FALSE(P.EditingDisabled());
  BindKnight();
  P.DisableEditing();
  // Binding again after the lock was set must not lift it.
  BindKnight();
  // The lock covers the Enabled and Static boxes and the edits of the main record. The playable
  // and target boxes and the fields of other tabs stay open, as the second list shows.
  for (const char* Locked : {"CheckBoxMainPropertyEnabled", "CheckBoxScalePropertyStatic", "CheckBoxPFXPropertyEnabled",
                             "CheckBoxMiniMapPropertyEnabled", "CheckBoxInterfaceIconPropertyStatic",
                             "EditMainPropertyCustomName", "EditMainPropertyPlayerName", "EditMainPropertyPriority",
                             "LabelEditMainPropertyRaceName"})
    EXPECT_FALSE(Control(Locked)->isEnabled()) << Locked;
  for (const char* Open : {"CheckBoxMainPropertyPlayableObject", "CheckBoxMainPropertyTargetObject", "EditCIMass",
                           "ComboBoxMiniMapOption", "MemoInterfaceIconHint"})
    EXPECT_TRUE(Control(Open)->isEnabled()) << Open;
  // Unlocking has to reach the boxes on the tabs without stored controls as well, such as the mini
  // map's.
  P.EnableEditing();
  EXPECT_TRUE(Control("CheckBoxMainPropertyEnabled")->isEnabled());
  EXPECT_TRUE(Control("EditMainPropertyBaseName")->isEnabled());
  EXPECT_TRUE(Control("CheckBoxMiniMapPropertyEnabled")->isEnabled());
  EXPECT_TRUE(Control("CheckBoxInterfaceIconPropertyStatic")->isEnabled());
}

// These controls have no field behind them: a change raises Modified, while the set's text stays
// the same.
TEST_F(TObjectWindowsTest, TheMiniMapAndInterfaceIconControlsOnlySetModifiedWhileASetIsBound)
{
  BindKnight();
  const String Before = Text(Set());
  // The controls are of different classes, so each change receives a plain QWidget and casts it to
  // the class it knows.
  struct TCase { const char* Control; std::function<void(QWidget*)> Change; };
  const TCase Cases[] = {
      {"ComboBoxMiniMapOption", [](QWidget* C) { static_cast<QComboBox*>(C)->setCurrentIndex(2); }},
      {"CheckBoxMiniMapPropertyEnabled", [](QWidget* C) { static_cast<QCheckBox*>(C)->click(); }},
      {"EditMiniMapColorRed", [](QWidget* C) { static_cast<QLineEdit*>(C)->setText("0.5"); }},
      {"CheckBoxInterfaceIconPropertyStatic", [](QWidget* C) { static_cast<QCheckBox*>(C)->click(); }},
      {"MemoInterfaceIconHint", [](QWidget* C) { static_cast<QPlainTextEdit*>(C)->setPlainText("Knight"); }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Control);
    BindKnight();
    // Checks that the new binding has cleared the flag, so that the change below is what raises
    // it.
    ASSERT_FALSE(Props().Modified());
    C.Change(Control(C.Control));
    EXPECT_TRUE(Props().Modified());
    EXPECT_EQ(Text(Set()), Before) << "nothing is stored";
  }
  // Not filled by a binding: the option stays as chosen. Unbound, a change sets nothing.
  BindKnight();
  // The 2 chosen in the first case has outlived several bindings, because a binding does not fill
  // this combo.
  EXPECT_EQ(static_cast<QComboBox*>(Control("ComboBoxMiniMapOption"))->currentIndex(), 2);
  Props().SetClassProperties(nullptr);
  static_cast<QComboBox*>(Control("ComboBoxMiniMapOption"))->setCurrentIndex(4);
  EXPECT_FALSE(Props().Modified());
}

TEST_F(TObjectWindowsTest, APlacedObjectsSharedSlotsKeepTheirCaptionsAreHintedAndEditTheTypesRecord)
{
  // A static record is not copied for a placed object. The slot of the object's set leads to the
  // type's own record, so this has to be set before Placed is built.
  Set().ScaleProperty()->Static = true;
  TXProperties Placed(&Set());
  Props().SetClassProperties(&Placed);
  const QString Shared = " (shared with the type: a change reaches every object of the type)";
  EXPECT_EQ(Props().Tab(13).Button->text(), "Scale Property");
  EXPECT_EQ(Props().Tab(13).Button->toolTip(), "Scale Property" + Shared);
  // The main record is the object's own, so its hint is the bare caption.
  EXPECT_EQ(Props().Tab(0).Button->toolTip(), "Main Property");
  // Debug is not enabled at the type: shared too.
  EXPECT_EQ(Props().Tab(1).Button->text(), "Debug Property");
  EXPECT_EQ(Props().Tab(1).Button->toolTip(), "Debug Property" + Shared);
  Type("EditMainPropertyCustomName", "Only this one");
  // Writing the object's own record leaves the type's name alone, in contrast to the shared slots.
  EXPECT_EQ(Placed.MainProperty()->CustomName, "Only this one");
  EXPECT_EQ(Set().MainProperty()->CustomName, "Knight of the Realm");
  BindKnight();
  // Bound to the type itself nothing is shared, so the hint loses its addition.
  EXPECT_EQ(Props().Tab(13).Button->toolTip(), "Scale Property");
}

// The action runs the property editor modally, so what happens inside is noted in two flags and
// checked after it has returned.
TEST_F(TObjectWindowsTest, ViewInPropertyEditorEditsThePickedObjectUnderTheLockAndPlacesItAgain)
{
  TXPlayer* Red = AddPlayer("Red");
  TXGameObject* First = Red->CreateGameObject("Kingdom", "Knight", {2, 0, 2});
  TXGameObject* Second = Red->CreateGameObject("Kingdom", "Knight", {4, 0, 2});
  ASSERT_TRUE(First && Second);
  TXPickedObjects& Picked = *Form->Project()->EditManager()->PickedObjects();
  Picked.Pick(Second);
  // First is picked last, and it is the object the editor shows.
  Picked.Pick(First);
  bool Locked = false, Shown = false;
  // Queued before the action is triggered. The action blocks in its own event loop, and that loop
  // is what runs this step.
  QTimer::singleShot(0, [&] {
    TFormProperties& P = Props();
    Shown = P.isVisible() && P.ClassProperties() == First->Properties();
    Locked = !Control("CheckBoxMainPropertyEnabled")->isEnabled() && Control("CheckBoxMainPropertyPlayableObject")->isEnabled();
    Type("EditCIMass", "3");
    P.Close();
  });
  // The changed mass makes closing ask whether to save, and No answers it. The object still keeps
  // the new mass, because No refuses the file and not the edit.
  Dialogs->QueueAnswer(mrNo);
  Form->Action("EditViewInPropertyEditorItem")->trigger();
  EXPECT_TRUE(Shown);
  EXPECT_TRUE(Locked);
  // Both the binding and the lock are undone afterwards, so the next use of the shared window
  // starts open and empty.
  EXPECT_EQ(Props().ClassProperties(), nullptr);
  EXPECT_FALSE(Props().EditingDisabled());
  EXPECT_EQ(First->Properties()->CollisionMeshProperty()->CIMass, 3.0f);
  EXPECT_EQ(Form->Action("EditViewInPropertyEditorItem")->shortcut(), QKeySequence("Ctrl+F1"));
  EXPECT_NEAR(First->Position()->X(), 2, 1e-5) << "placed again where it stood";
  // "Catch object" shows the scene object window on the picked object.
  Form->Action("EditCatchObjectItem")->trigger();
  ASSERT_NE(FormSceneObjectInfo(), nullptr);
  EXPECT_EQ(FormSceneObjectInfo()->SceneObject(), First);
  EXPECT_EQ(FormSceneObjectInfo()->Cadencer(), Form->Project()->Cadencer());
}

TEST_F(TObjectWindowsTest, TheActorListsKeepTheirFlagsAndEntries)
{
  TXActorProperty& Actor = *Set().ActorProperty();
  Actor.SetCountUseableMeshes(0);
  BindKnight();
  QListWidget* Meshes = Props().CheckListBoxActorPropertyUseableMeshes;
  EXPECT_EQ(Meshes->count(), 0);
  // Sends the signal without an item, which the handler has to accept without touching an entry.
  emit Meshes->itemChanged(nullptr);   // a click on the empty list
  EXPECT_FALSE(Props().Modified());
  // Setting the flag at the index equal to the count appends an entry, so this loop builds the
  // list true, false, true.
  for (const bool Flag : {true, false, true}) {
    Actor.SetUseable(Actor.GetUseableCount(), Flag);
  }
  BindKnight();
  Props().ButtonActorPropertyAddMesh->click();
  EXPECT_EQ(Lines(Meshes), QStringList({"0", "1", "2", "3"}));
  EXPECT_EQ(Meshes->item(3)->checkState(), Qt::Unchecked);
  // Row 1 holds the false flag. Removing it moves the later flags up, and true, false, true, false
  // becomes true, true, false.
  Meshes->setCurrentRow(1);
  Props().ButtonActorPropertyRemoveMesh->click();
  ASSERT_EQ(Actor.GetUseableCount(), 3);
  EXPECT_TRUE(Actor.GetUseable(0) && Actor.GetUseable(1) && !Actor.GetUseable(2));
  Meshes->item(2)->setCheckState(Qt::Checked);
  EXPECT_TRUE(Actor.GetUseable(2));

  // Mesh entries: the per-entry controls act on the selected entry only.
  TXMaterialProperty& Material = *Set().MaterialProperty();
  BindKnight();
  QListWidget* Entries = Props().ListBoxMeshMaterials;
  EXPECT_EQ(Lines(Entries), QStringList({"0"}));
  // Without a selected entry the controls of an entry are disabled, while the random name box
  // belongs to the whole record and stays open.
  EXPECT_FALSE(Control("EditDefaultMaterialName")->isEnabled());
  EXPECT_TRUE(Control("CheckBoxRandomMaterialName")->isEnabled());
  Select(Entries, 0);
  EXPECT_EQ(Shown("EditDefaultMaterialName"), "knight_cloth");
  EXPECT_EQ(Lines(Control<QListWidget>("ListBoxUseableWinterMaterials")), QStringList({"knight_cloth_snow"}));
  Dialogs->QueueInput(true, u"knight_cloth_blue");
  FindControl<QPushButton>(&Props(), "ButtonMaterialUseableMaterialsAdd")->click();
  // The list held two names before, so the added one makes three.
  EXPECT_EQ(Material.GetMesh(0)->GetUseableMaterials().Count(), 3);
  Props().ButtonMaterialPropertyMeshMaterialsAdd->click();
  EXPECT_EQ(Lines(Entries), QStringList({"0", "1"}));
  // Adding an entry refills the list and drops the selection, so this text must reach neither
  // entry.
  Type("EditDefaultMaterialName", "nowhere");   // no entry selected
  EXPECT_EQ(Material.GetMesh(0)->DefaultMaterialName, "knight_cloth");
  EXPECT_EQ(Material.GetMesh(1)->DefaultMaterialName, "");
  // Remove binds the window again: every tab refilled, no file name (the close prompt's Yes then
  // asks where to write), and the removal counts as a change.
  Select(Entries, 0);
  Props().ButtonMaterialPropertyMeshMaterialsRemoveClick();
  EXPECT_EQ(Material.GetMeshCount(), 1);
  // The lines are indices, so the entry that was 1 is now shown as 0.
  EXPECT_EQ(Lines(Entries), QStringList({"0"}));
  EXPECT_TRUE(Props().FileName.empty());
  EXPECT_TRUE(Props().Modified());
  EXPECT_FALSE(Control("EditDefaultMaterialName")->isEnabled());
}

// Two levels of selection are at work: an entry chooses the list of children, and a child chooses
// the fields. Entry 0 stays empty and entry 1 gets a, b and c, so a write to the wrong entry is
// visible.
TEST_F(TObjectWindowsTest, TheChildrenTabWorksOnTheSelectedEntryAndChild)
{
  TXAutoChildrenProperty& Auto = *Set().AutoChildrenProperty();
  Auto.AddMesh();
  TXMeshChildrenProperty* Second = Auto.AddMesh();
  for (const char* Name : {"a", "b", "c"})
    Second->AddChild()->BaseName = Name;
  BindKnight();
  TFormProperties& P = Props();
  EXPECT_EQ(Lines(P.ListBoxMesh), QStringList({"0", "1"}));
  EXPECT_FALSE(P.ListBoxMeshChildren->isEnabled());
  P.ButtonMeshChildrenAdd->click();   // no entry selected: nothing
  EXPECT_EQ(Auto.GetMesh(0)->GetChildCount(), 0);
  Select(P.ListBoxMesh, 1);
  EXPECT_EQ(Lines(P.ListBoxMeshChildren), QStringList({"0", "1", "2"}));
  EXPECT_FALSE(Control("EditChildrenBaseName")->isEnabled());
  Control<QCheckBox>("CheckBoxChildrenUseable")->click();   // no child selected
  // With no child to store it in, the box goes back to unticked and does not show a value that no
  // record holds.
  EXPECT_FALSE(Control<QCheckBox>("CheckBoxChildrenUseable")->isChecked());
  Select(P.ListBoxMeshChildren, 0);
  EXPECT_EQ(Shown("EditChildrenBaseName"), "a");
  Type("EditChildrenRaceName", "Wilds");
  Control<QComboBox>("ComboBoxChildrenOption")->setCurrentIndex(2);
  EXPECT_EQ(Second->GetChild(0)->RaceName, "Wilds");
  EXPECT_EQ(Second->GetChild(0)->Option, achildDisabled);
  P.ButtonMeshChildrenRemove->click();
  ASSERT_EQ(Second->GetChildCount(), 2);
  // Removing a moves b to index 0. The list shows indices, so its lines say nothing about which
  // child has gone, and the name is checked instead.
  EXPECT_EQ(Second->GetChild(0)->BaseName, "b");
  EXPECT_EQ(Lines(P.ListBoxMeshChildren), QStringList({"0", "1"}));
  EXPECT_EQ(P.ListBoxMeshChildren->currentRow(), -1);
  // Adding needs a selected entry but no selected child.
  P.ButtonMeshChildrenAdd->click();
  EXPECT_EQ(Lines(P.ListBoxMeshChildren), QStringList({"0", "1", "2"}));
  // Removing the shown entry empties the children and disables the child's controls.
  Select(P.ListBoxMeshChildren, 0);
  // The entry that goes is the one whose children are shown, so both the list and the fields below
  // it have to be emptied.
  P.ButtonAutoChildrenPropertyRemoveMesh->click();
  EXPECT_EQ(Auto.GetMeshCount(), 1);
  EXPECT_EQ(P.ListBoxMeshChildren->count(), 0);
  EXPECT_FALSE(Control("EditChildrenBaseName")->isEnabled());
  P.ButtonAutoChildrenPropertyAddMesh->click();
  EXPECT_EQ(Lines(P.ListBoxMesh), QStringList({"0", "1"}));
  // Adding an entry does not select it.
  EXPECT_EQ(P.ListBoxMesh->currentRow(), -1);
}

TEST_F(TObjectWindowsTest, TheMaskWindowFlipsCellsByClickOrKeysResizesAndTellsEveryChange)
{
  // The sizes are rows, then columns: 2 by 5. GetValue() and the grid's cells take the same order.
  TXCollisionMask Mask(2, 5);
  TFormCollisionMask& W = *GetFormCollisionMask();
  EXPECT_EQ(W.windowTitle(), "Collision Mask");
  W.SetCollisionMask(&Mask);
  EXPECT_EQ(W.StringGridCollisionMask->columnCount(), 5);
  EXPECT_FALSE(W.Changed());
  W.StringGridCollisionMaskSelectCell(1, 3);
  EXPECT_EQ(Mask.GetValue(1, 3), 1);
  EXPECT_EQ(W.StringGridCollisionMask->item(1, 3)->text(), "*");
  EXPECT_TRUE(W.Changed());
  W.StringGridCollisionMaskSelectCell(1, 3);
  EXPECT_EQ(Mask.GetValue(1, 3), 0);
  EXPECT_TRUE(W.Changed()) << "a cell selected twice is as it was, and yet changed";
  // Shown: a click flips its cell once, a click on it again flips it back, the keys flip the cell
  // they move to; taking the focus flips nothing.
  W.SetCollisionMask(&Mask);
  W.show();
  QTableWidget* Grid = W.StringGridCollisionMask;
  Grid->setFocus();
  EXPECT_EQ(Mask.GetValue(0, 0), 0);
  const auto Click = [&](int ARow, int AColumn) {
    // The table receives mouse events in its viewport, and the cell's rectangle is in the
    // viewport's coordinates too.
    QTest::mouseClick(Grid->viewport(), Qt::LeftButton, {}, Grid->visualItemRect(Grid->item(ARow, AColumn)).center());
  };
  Click(1, 2);
  EXPECT_EQ(Mask.GetValue(1, 2), 1);
  EXPECT_TRUE(W.Changed());
  Click(1, 2);
  EXPECT_EQ(Mask.GetValue(1, 2), 0);
  // The clicks left cell (1, 2) current, so Right moves to (1, 3) and flips it, and Up then moves
  // to (0, 3) and flips that one.
  QTest::keyClick(Grid, Qt::Key_Right);
  EXPECT_EQ(Mask.GetValue(1, 3), 1);
  QTest::keyClick(Grid, Qt::Key_Up);
  EXPECT_EQ(Mask.GetValue(0, 3), 1);
  W.hide();
  // The spin box resizes the mask itself, and the grid follows from 5 to 3 columns.
  W.UpDownCollisionMaskWidth->setValue(3);
  EXPECT_EQ(Mask.Width(), 3);
  EXPECT_EQ(W.StringGridCollisionMask->columnCount(), 3);
  EXPECT_TRUE(W.Changed());

  // The property editor's "Edit Mask": Modified only after a change.
  BindKnight();
  // The button opens the mask window modally, so the timer is set first and its step runs inside
  // that window's loop, ending with a click on Close.
  const auto EditMask = [&](bool AFlip) {
    QTimer::singleShot(0, [&W, AFlip] {
      if (AFlip)
        W.StringGridCollisionMaskSelectCell(0, 0);
      W.ButtonClose->click();
    });
    Props().ButtonCollisionMaskMask->click();
  };
  EditMask(false);
  EXPECT_FALSE(Props().Modified());
  EditMask(true);
  EXPECT_TRUE(Props().Modified());
  // The Knight's own mask has a 1 in this cell, so one flip leaves 0.
  EXPECT_EQ(Set().CollisionMaskProperty()->Mask()->GetValue(0, 0), 0);
  // A cell selected twice leaves the mask as it was and still marks the set modified.
  BindKnight();
  // The cell goes from 0 to 1 and back. Modified therefore follows the window's Changed flag and
  // not a comparison of the masks.
  QTimer::singleShot(0, [&W] {
    W.StringGridCollisionMaskSelectCell(0, 0);
    W.StringGridCollisionMaskSelectCell(0, 0);
    W.ButtonClose->click();
  });
  Props().ButtonCollisionMaskMask->click();
  EXPECT_TRUE(Props().Modified());
  EXPECT_EQ(Set().CollisionMaskProperty()->Mask()->GetValue(0, 0), 0);
}

TEST_F(TObjectWindowsTest, TheSceneObjectWindowNudgesItsObjectWithTheKeysHeld)
{
  TQVRCadencer Cadencer(nullptr);
  // Held by pointer so the test can free the cube while the window is still bound to it.
  auto Cube = std::make_unique<TQVRDummyCube>(nullptr);
  Cube->Position()->SetPoint(1, 2, 3);
  ShowFormSceneObjectInfo(Cube.get(), &Cadencer);
  TFormSceneObjectInfo& W = *FormSceneObjectInfo();
  EXPECT_EQ(W.Edits[0]->text(), "1.0000");
  // The window joins the cadencer when it is shown and moves its object from the cadencer's ticks.
  EXPECT_EQ(Cadencer.SubscriberCount(), 1);
  W.SpeedButtonInteractiveManipulate->click();
  W.TrackBarSpeed->setValue(500);
  // Keeps the keys down while the cadencer advances the given number of ticks of 0.1 s, then
  // releases them, so one call cannot influence the next.
  const auto Hold = [&](std::initializer_list<Integer> AKeys, int ATicks) {
    for (Integer K : AKeys)
      TQVRKeyboard::PressKey(K);
    for (int I = 0; I < ATicks; ++I)
      Cadencer.AdvanceSubscribers({0.1, 0.1 * (I + 1)});
    for (Integer K : AKeys)
      TQVRKeyboard::ReleaseKey(K);
  };
  Hold({VK_CONTROL, VK_RIGHT}, 5);   // "XZ": X += h
  // Speed 500 moves 5 units per second: five ticks of 0.1 s add 2.5 to the starting 1.
  EXPECT_NEAR(Cube->Position()->X(), 3.5, 1e-5);
  EXPECT_EQ(W.Edits[0]->text(), "3.5000");
  Hold({VK_CONTROL, VK_LEFT, VK_RIGHT}, 5);
  // Left and right held together cancel each other out.
  EXPECT_NEAR(Cube->Position()->X(), 3.5, 1e-5);
  Hold({VK_CONTROL, VK_SHIFT, VK_DOWN}, 1);
  // One tick at this speed takes 0.5 off the scale of 1, equally on the three axes.
  EXPECT_NEAR(Cube->Scale()->X(), 0.5, 1e-5);
  EXPECT_EQ(Cube->Scale()->X(), Cube->Scale()->Y());
  EXPECT_EQ(Cube->Scale()->X(), Cube->Scale()->Z());
  // Typed and applied; a text that is no number keeps the value.
  W.Edits[1]->setText("-4,5");
  W.Edits[2]->setText("abc");
  W.SpeedButtonApply->click();
  EXPECT_EQ(Cube->Position()->Y(), -4.5f);
  EXPECT_EQ(Cube->Position()->Z(), 3.0f);
  // The object freed elsewhere: the window empties and leaves the cadencer.
  Cube.reset();
  EXPECT_EQ(W.SceneObject(), nullptr);
  // Leaving the cadencer matters as much as emptying the window: a later tick would otherwise try
  // to move a freed object.
  EXPECT_EQ(Cadencer.SubscriberCount(), 0);
  EXPECT_FALSE(W.SpeedButtonInteractiveManipulate->isChecked());
  // Showing no object frees the window, and the accessor returns nullptr again.
  ShowFormSceneObjectInfo(nullptr, nullptr);
  EXPECT_EQ(FormSceneObjectInfo(), nullptr);
}

TEST_F(TObjectWindowsTest, TheMotionAndBehaviourTabsWriteTheirRecordsAndTheSavedFileShowsThem)
{
  TXProperties& S = Set();
  // The numbers of these tabs fall to 0 on an empty or unreadable text, and a comma makes a text
  // unreadable: "1.5" is stored, "1,5" gives 0. Integers take hexadecimal, so "$A" is 10, and the
  // two state machine numbers rewrite their text, "007" to "7".
  const TRowCase Cases[] = {
      {"EditMoveStep", "1.5", [](TXProperties& P) { return P.MoveProperty()->MoveStep == 1.5f; }},
      {"EditMoveStep", "1,5", [](TXProperties& P) { return P.MoveProperty()->MoveStep == 0; }},
      {"EditMoveStep", "", [](TXProperties& P) { return P.MoveProperty()->MoveStep == 0; }},
      {"EditMoveStepInterval", "x", [](TXProperties& P) { return P.MoveProperty()->MoveStepInterval == 0; }},
      {"EditMoveStepInterval", "12", [](TXProperties& P) { return P.MoveProperty()->MoveStepInterval == 12; }},
      {"EditVirtualDirectionY", "2", [](TXProperties& P) { return P.MoveProperty()->VirtualDirection.Y == 2; }},
      {"EditVirtualUpZ", "-1", [](TXProperties& P) { return P.RotateProperty()->VirtualUp.Z == -1; }},
      {"EditTurnStepInterval", "", [](TXProperties& P) { return P.RotateProperty()->TurnStepInterval == 0; }},
      {"EditDefaultScaleY", "0.5", [](TXProperties& P) { return P.ScaleProperty()->DefaultScale.Y == 0.5f; }},
      {"EditDefaultUpX", "0.25", [](TXProperties& P) { return P.DirectionUpProperty()->DefaultUp.X == 0.25f; }},
      {"EditDirectionUpPropertyDeltaTurnAngle", "30", [](TXProperties& P) { return P.DirectionUpProperty()->DeltaTurnAngle == 30; }},
      {"EditMaxDispersition", "abc", [](TXProperties& P) { return P.DispersitionProperty()->MaxDispersition == 0; }},
      {"EditAutoPlateauTerrainRadius", "", [](TXProperties& P) { return P.OffsetProperty()->AutoPlateauTerrainRadius == 0; }},
      {"EditSelectionColorRed", "0.5", [](TXProperties& P) { return P.SelectionProperty()->SelectionColor()->Red() == 0.5f; }},
      {"EditDefaultDecalName", "mud", [](TXProperties& P) { return P.DecalProperty()->DefaultDecalName == "mud"; }},
      {"EditSoundRadius", "x", [](TXProperties& P) { return P.SoundProperty()->SoundRadius == 0; }},
      {"EditSoundVolume", "0.75", [](TXProperties& P) { return P.SoundProperty()->SoundVolume == 0.75f; }},
      {"EditLibSourceID", "$A", [](TXProperties& P) { return P.PFXProperty()->LibSourceID == 10; }},
      {"EditStateMachinePriority", "007", [](TXProperties& P) { return P.StateMachineProperty()->StateMachinePriority == 7; }, "7"},
      {"EditStateMachineInterval", "-", [](TXProperties& P) { return P.StateMachineProperty()->StateMachineInterval == 0; }, "0"},
      {"EditDefaultRunStateName", "Run", [](TXProperties& P) { return P.StateMachineProperty()->DefaultRunStateName == "Run"; }},
      {"EditStateMachineTagStatesChangedStateName", "OnTags",
       [](TXProperties& P) { return P.StateMachineProperty()->TagStatesChangedStateName() == "OnTags"; }},
      {"EditFrameAnimationCyclesLibName", "KnightCycles",
       [](TXProperties& P) { return P.FrameAnimationProperty()->FrameAnimationCyclesLibName == "KnightCycles"; }},
  };
  for (const TRowCase& C : Cases) {
    SCOPED_TRACE(C.Control + std::string(" <- ") + C.Typed);
    // As in the first table, binding clears Modified for the row but keeps the values stored by
    // earlier rows, and the saved file at the end is checked for some of them.
    BindKnight();
    Type(C.Control, C.Typed);
    EXPECT_TRUE(C.Stored(S));
    EXPECT_EQ(Shown(C.Control), C.ShownAfter ? C.ShownAfter : C.Typed);
    EXPECT_TRUE(Props().Modified());
  }
  // The machine's file name is only a name: the machine keeps the states it has.
  BindKnight();
  // Read before the name is changed, to show below that the other file is not loaded.
  const Integer States = S.StateMachineProperty()->StateMachine()->GetStateCount();
  ASSERT_GT(States, 0);
  EXPECT_EQ(Shown("EditStateMachineLoadFromFile"), ".\\data\\races\\kingdom\\unit.aix");
  Type("EditStateMachineLoadFromFile", ".\\data\\races\\kingdom\\other.aix");
  EXPECT_EQ(S.StateMachineProperty()->StateMachine()->FileName(), ".\\data\\races\\kingdom\\other.aix");
  EXPECT_EQ(S.StateMachineProperty()->StateMachine()->GetStateCount(), States);

  // Choices store their item's index and nothing beside it.
  BindKnight();
  Control<QComboBox>("ComboBoxOffsetCollideOption")->setCurrentIndex(3);
  EXPECT_EQ(S.OffsetProperty()->OffsetCollideOption, ocoNone);
  EXPECT_EQ(Control<QComboBox>("ComboBoxRandomOffsetFrameAnimationCycles")->currentText(), "acsaRandom");
  // Two combos with nearly the same name write two fields. The first goes to 2 and back to 0 while
  // the field of the other stays at acsaRandom.
  Control<QComboBox>("ComboBoxRandomOffsetFrameAnimation")->setCurrentIndex(2);
  EXPECT_EQ(S.FrameAnimationProperty()->RandomOffsetFrameAnimation, acsaRandom);
  EXPECT_EQ(S.FrameAnimationProperty()->RandomOffsetFrameAnimationCycles, acsaRandom);
  Control<QComboBox>("ComboBoxRandomOffsetFrameAnimation")->setCurrentIndex(0);
  EXPECT_EQ(S.FrameAnimationProperty()->RandomOffsetFrameAnimationCycles, acsaRandom);
  // A colour component typed as it is changes nothing but still counts as a change.
  BindKnight();
  EXPECT_EQ(Shown("EditSelectionColorAlpha"), "0.75");
  // The text differs from "0.75" although the number does not, so the edit still reports a change.
  Type("EditSelectionColorAlpha", "0.750");
  EXPECT_EQ(S.SelectionProperty()->SelectionColor()->Alpha(), 0.75f);
  EXPECT_TRUE(Props().Modified());
  // Decal library names follow the name list rules.
  Dialogs->QueueInput(true, u"roads");
  FindControl<QPushButton>(&Props(), "ButtonDecalLibraryNamesAdd")->click();
  ASSERT_EQ(S.DecalProperty()->DecalLibraryNames().Count(), 1);
  EXPECT_EQ(S.DecalProperty()->DecalLibraryNames()[0], "roads");

  // What the tabs wrote is in the saved file.
  Type("EditMoveStep", "1.5");
  Control<QCheckBox>("CheckBoxAutoExt")->click();
  const std::string Saved = TempFile("motion.properties");
  Dialogs->QueueFileName(true, NativeToEngineName(Saved));
  Props().ObjectItemPropertySaveAs->trigger();
  std::ifstream In(Saved);
  std::string File((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // Drops the carriage returns so that the expected lines can end in a plain newline.
  std::erase(File, '\r');
  // The lines come from different steps above: choices are written by name, so item 0 appears as
  // acsaDefault, and the volume is the 0.75 from the table.
  for (const char* Line : {"MoveStep = 1.5\n", "OffsetCollideOption = ocoNone\n", "AutoExt = True\n", "SoundVolume = 0.75\n",
                           "RandomOffsetFrameAnimation = acsaDefault\n", "StateMachine.LoadFromFile = .\\data\\races\\kingdom\\other.aix\n"})
    EXPECT_NE(File.find(Line), std::string::npos) << Line;
}

TEST_F(TObjectWindowsTest, CommandsAreAddedBeforeTheirNameIsAskedAndTheirFieldsEditTheSelectedOne)
{
  TXCmds& Cmds = *Set().CmdsProperty()->Cmds();
  // Drops the third command, which leaves Move and Attack to work with.
  Cmds.Delete(2);
  Cmds.SetDefaultCmdIndex(1);
  BindKnight();
  TFormProperties& P = Props();
  EXPECT_EQ(Lines(P.ListBoxCmd), QStringList({"Move", "Attack"}));
  EXPECT_EQ(Shown("EditDefaultCmd"), "1");
  // The fields and name lists of a command stay disabled until one is selected.
  EXPECT_FALSE(Control("EditCmdName")->isEnabled());
  EXPECT_FALSE(Control("ButtonCmdNeedTargetBaseNameUnitsAdd")->isEnabled());
  Select(P.ListBoxCmd, 1);
  EXPECT_EQ(Shown("EditCmdName"), "Attack");
  EXPECT_EQ(Shown("EditCmdStateName"), "Hit");
  EXPECT_EQ(Control<QPlainTextEdit>("MemoCmdHint")->toPlainText(), "Attack a unit.\nNeeds an enemy in reach.");
  EXPECT_EQ(Lines(Control<QListWidget>("ListBoxCmdNeedTargetClassificationUnits")), QStringList({"Unit", "Building"}));
  EXPECT_TRUE(Control<QCheckBox>("CheckBoxCmdNeedTargetEnemyUnit")->isChecked());
  // The leading zero is dropped both in the record and in the edit.
  Type("EditCmdID", "09");
  EXPECT_EQ(Cmds.GetCmd(1)->ID, 9);
  EXPECT_EQ(Shown("EditCmdID"), "9");
  Control<QCheckBox>("CheckBoxCmdNeedTargetSky")->click();
  EXPECT_TRUE(Cmds.GetCmd(1)->NeedTargetSky);
  Dialogs->QueueInput(true, u"Knight");
  FindControl<QPushButton>(&P, "ButtonCmdNeedTargetBaseNameUnitsAdd")->click();
  EXPECT_EQ(Cmds.GetCmd(1)->NeedTargetBaseNameUnits.Count(), 1);
  // A renamed command keeps its old line until the list is refilled.
  Type("EditCmdName", "Strike");
  EXPECT_EQ(Cmds.GetCmd(1)->Name, "Strike");
  EXPECT_EQ(Lines(P.ListBoxCmd), QStringList({"Move", "Attack"}));

  // The default index: 5 is no command and is ignored, but the change counts; a text that is no
  // integer is the conversion error, and nothing else happens.
  BindKnight();
  // With two commands the valid indices here are 0 and 1, so the 1 stays.
  Type("EditDefaultCmd", "5");
  EXPECT_EQ(Cmds.DefaultCmdIndex(), 1);
  EXPECT_TRUE(P.Modified());
  // Needed before the next step, as the ignored 5 has already raised Modified.
  BindKnight();
  Dialogs->ClearCalls();
  Type("EditDefaultCmd", "");
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>({"'' is not a valid integer value"}));
  EXPECT_EQ(Cmds.DefaultCmdIndex(), 1);
  EXPECT_FALSE(P.Modified());

  // Add appends first: Cancel leaves a nameless command, unlisted and unmodified until the next
  // refill; a name names the last command, refills the list and selects nothing.
  BindKnight();
  // The box is cancelled, but the command has been appended by then: the machine's list holds 3
  // while the window still lists 2.
  Dialogs->QueueInput(false);
  P.ButtonCmdAdd->click();
  ASSERT_EQ(Cmds.Count(), 3);
  EXPECT_EQ(Cmds.GetCmd(2)->Name, "");
  EXPECT_EQ(P.ListBoxCmd->count(), 2);
  EXPECT_FALSE(P.Modified());
  Dialogs->QueueInput(true, u"Guard");
  // This second click appends a fourth command and names it. The refill then also brings up the
  // nameless one, as an empty line between Strike and Guard.
  P.ButtonCmdAdd->click();
  ASSERT_EQ(Cmds.Count(), 4);
  EXPECT_EQ(Lines(P.ListBoxCmd), QStringList({"Move", "Strike", "", "Guard"}));
  EXPECT_EQ(P.ListBoxCmd->currentRow(), -1);
  EXPECT_TRUE(P.Modified());
  Type("EditButtonName", "btn_nothing");
  // With nothing selected the typed button name must not reach any command, so the whole list is
  // searched.
  for (Integer I = 0; I < Cmds.Count(); ++I)
    EXPECT_NE(Cmds.GetCmd(I)->ButtonName, "btn_nothing");
  // Remove takes the selected command only.
  P.ButtonCmdRemove->click();
  EXPECT_EQ(Cmds.Count(), 4);
  Select(P.ListBoxCmd, 0);
  P.ButtonCmdRemove->click();
  EXPECT_EQ(Lines(P.ListBoxCmd), QStringList({"Strike", "", "Guard"}));
  EXPECT_FALSE(Control("EditCmdName")->isEnabled());
}

TEST_F(TObjectWindowsTest, TheTabsOpenTheScriptEditorAndTheCyclesEditorOnTheirRecords)
{
  BindKnight();
  TFormProperties& P = Props();
  // The script editor on the record's own machine, modally, unbound afterwards.
  const TXStateMachine* Machine = Set().StateMachineProperty()->StateMachine();
  const TXStateMachine* Shown = nullptr;
  // Runs inside the modal loop that the button starts. If the editor is not visible, Shown stays
  // null and the comparison after the click fails.
  QTimer::singleShot(0, [&] {
    Shown = GetAIXEditor()->isVisible() ? GetAIXEditor()->StateMachine() : nullptr;
    GetAIXEditor()->Close();
  });
  P.ButtonStateMachineEdit->click();
  // The pointers are compared, so the script editor has to work on the record's own machine and
  // not on a copy.
  EXPECT_EQ(Shown, Machine);
  EXPECT_EQ(GetAIXEditor()->StateMachine(), nullptr);
  EXPECT_FALSE(P.Modified());

  // The cycles list the record names, in the library the caller set.
  Dialogs->ClearCalls();
  // No library has been set yet, so the button can only report that.
  P.ButtonEditFrameAnimationCyclesList->click();
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>({"Unknown animations library name or no library reference"}));
  P.AnimationsLibrary = Form->Project()->Resource()->AnimationsLibrary();
  Dialogs->ClearCalls();
  // The library is there now, but the name in the record is not in it, so a message comes again
  // and no window opens.
  P.ButtonEditFrameAnimationCyclesList->click();   // "humans": no such list
  EXPECT_EQ(Dialogs->MessageTexts().size(), 1u);
  Type("EditFrameAnimationCyclesLibName", "KnightCycles");
  const TXAnimationCyclesList* Bound = nullptr;
  QTimer::singleShot(0, [&] {
    Bound = GetFormAnimationCycles()->isVisible() ? GetFormAnimationCycles()->CyclesList() : nullptr;
    GetFormAnimationCycles()->Close();
  });
  P.ButtonEditFrameAnimationCyclesList->click();
  ASSERT_NE(Bound, nullptr);
  // The list in the window is the library's own, so edits made there would reach the library.
  EXPECT_EQ(Bound, P.AnimationsLibrary->FindCyclesList("KnightCycles"));
  EXPECT_EQ(Bound->GetCount(), 3);
  EXPECT_EQ(GetFormAnimationCycles()->CyclesList(), nullptr);
}

// The options are steps that run in the order given, so one command line can bind, change, bind
// again and print. A step that fails ends the run with status 1 and a reason on the error output.
TEST(ObjectWindowsProgram, ThePropertyAndSceneObjectWindowsRunTheirStepsAndOpenRefusesWhatIsNoPropertySet)
{
  TEditorProgram Editor;
  const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};
  const std::string Shot = (Editor.Temp() / "props.png").string();
  // The second --bind refills the edit from the record, so the printed text is the stored single
  // widened to 0.0799999982118607 and not the typed 0.08.
  const TEditorRun Run = Editor.Run({"--window", "TFormProperties", "--bind", "type:Kingdom/Knight", "--set", "EditCIMass=0.08",
                                     "--bind", "type:Kingdom/Knight", "--print", "EditCIMass", "--click",
                                     "CollisionMeshProperty", "--shot", Shot},
                                    Offscreen);
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("EditCIMass=0.0799999982118607\n"), std::string::npos) << Run.Out;
  QImage Picture(QString::fromStdString(Shot));
  ASSERT_FALSE(Picture.isNull());
  // Samples each third pixel in both directions. More than four colours show that controls were
  // drawn, without tying the test to an exact picture.
  std::set<QRgb> Colours;
  for (int Y = 0; Y < Picture.height(); Y += 3)
    for (int X = 0; X < Picture.width(); X += 3)
      Colours.insert(Picture.pixel(X, Y));
  EXPECT_GT(Colours.size(), 4u) << "a window with its controls, not a blank";

  const std::string Broken = (Editor.Temp() / "broken.properties").string();
  std::mt19937 Random(3);
  std::string Bytes(800, '\0');
  for (char& C : Bytes)
    C = char(Random());
  WriteTestFile(Broken, Bytes);
  const std::string NoShot = (Editor.Temp() / "x.png").string();
  const TEditorRun Bad = Editor.Run({"--window", "TFormProperties", "--open", Broken, "--shot", NoShot}, Offscreen);
  EXPECT_EQ(Bad.Status, 1);
  EXPECT_NE(Bad.Err.find("broken.properties: not a property set"), std::string::npos) << Bad.Err;
  // The refused file stops the run before the picture step, so no file is written.
  EXPECT_FALSE(std::filesystem::exists(NoShot));
  const TEditorRun Unknown = Editor.Run({"--window", "TFormProperties", "--bind", "type:Kingdom/Nobody"}, Offscreen);
  EXPECT_EQ(Unknown.Status, 1);
  EXPECT_NE(Unknown.Err.find("no object type Kingdom/Nobody"), std::string::npos) << Unknown.Err;
  // The scene object window on a placed object of the sample map, keys held over ticks.
  const std::string Map = (Editor.Temp() / "start.map").string();
  // The map is made by the separate map-tool program, so the object bound below as object:0 comes
  // from a fresh sample map.
  ASSERT_EQ(Editor.Run({"sample", Map}, Offscreen, "map-tool", TEditorProgram::Bin()).Status, 0);
  // The position is printed before the keys, after the first five ticks and after five more. The
  // hold covers the first --ticks only, so the last two values must agree.
  const TEditorRun Nudge = Editor.Run({"--window", "TFormSceneObjectInfo", "--map", Map, "--bind", "object:0", "--print",
                                       "EditPositionX", "--click", "SpeedButtonInteractiveManipulate", "--hold",
                                       "Ctrl+Right", "--ticks", "5:0.1", "--print", "EditPositionX", "--ticks", "5:0.1",
                                       "--print", "EditPositionX"},
                                      Offscreen);
  ASSERT_EQ(Nudge.Status, 0) << Nudge.Err;
  std::vector<double> X;
  // Collects each printed position. The 14 skipped characters are "EditPositionX=", and stod stops
  // by itself at the end of the number.
  for (size_t At = Nudge.Out.find("EditPositionX="); At != std::string::npos; At = Nudge.Out.find("EditPositionX=", At + 1))
    X.push_back(std::stod(Nudge.Out.substr(At + 14)));
  ASSERT_EQ(X.size(), 3u) << Nudge.Out;
  // The start is taken from the output, because only the distance is known: 5 units per second for
  // 0.5 s.
  EXPECT_NEAR(X[1] - X[0], 2.5, 0.05) << "speed 500 for 0.5 s";
  EXPECT_NEAR(X[2], X[1], 0.05) << "the keys went up after their ticks";
  // A key name that does not exist is refused with an error and is not ignored.
  const TEditorRun Keys = Editor.Run({"--window", "TFormProperties", "--hold", "Ctrl+Nothing"}, Offscreen);
  EXPECT_EQ(Keys.Status, 1);
  EXPECT_NE(Keys.Err.find("--hold takes key names"), std::string::npos) << Keys.Err;
}
