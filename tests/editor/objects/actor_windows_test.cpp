// The actor tool windows in this process on a 32 x 32 map with one knight of the sample placed (the
// player Red): the actor editor on the knight's actor, the animation list and animations library
// windows, the animation preview on the knight, the track point editor on its controller, the
// preset editor on a preset of the sample library and the LOD actor library window, the boxes
// answered by the scripted dialogs. Files are written into the program folder the fixture copied.
#include <gtest/gtest.h>

#include <climits>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <filesystem>
#include <random>

#include "editor/objects/actor_windows.h"
#include "editor/objects/animation_preview_form.h"
#include "editor/objects/animations_forms.h"
#include "editor/objects/edit_actor_form.h"
#include "editor/objects/lod_actor_library_form.h"
#include "editor/objects/object_windows.h"
#include "editor/objects/player_window_kit.h"
#include "editor/objects/track_point_forms.h"
#include "editor_program.h"
#include "player_windows_fixture.h"
#include "game/environment/animation_cycles.h"
#include "game/environment/track_point_preset.h"
#include "game/objects/object_collection.h"
#include "game/objects/properties.h"
#include "game/objects/actor_property.h"
#include "game/objects/races.h"
#include "game/objects/state_machine.h"
#include "game/objects/track_point.h"
#include "game/project/resource.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/imposter.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/mesh/lod_proxy_actor.h"

namespace {

// Fixture shared by the tests below. The windows come from the GetForm.../GetFrm... functions and
// are not owned by a test, so a test that binds one of its own local objects has to unbind it
// before that object goes out of scope.
class TActorWindowsTest : public TEditorWindowsTest
{
protected:
  // The base class is constructed first with two functions, one registering the windows and one
  // freeing the tool windows. The body can therefore already use Form to add the player and the
  // knight.
  TActorWindowsTest()
      : TEditorWindowsTest(
            [] {
              RegisterObjectWindows();
              RegisterActorWindows();
            },
            [] { FreeToolWindows(); })
  {
    Red = Form->Project()->Players()->AddPlayer();
    Red->Name = "Red";
    Red->SetPlayerRace(Form->Project()->Races()->RaceByName("Kingdom"));
    // The height 3 matters later: the track point test expects (12, 0, 40) from this object, which
    // tells the ground point from the object's own position.
    Knight = Red->CreateGameObject("Kingdom", "Knight", {12, 3, 40});
    // EXPECT and not ASSERT, because the fatal gtest macros return from the function and cannot be
    // used in a constructor. That is why the pointer is tested once more before its use.
    EXPECT_NE(Knight, nullptr);
    if (Knight)
      Knight->Position()->SetPoint(12, 3, 40);
  }

  TXLODActorLibrary& Library() const { return *Form->Project()->Resource()->LODActorLibrary(); }
  // Precondition: the library holds an entry named "knight", as the result of the search is
  // dereferenced directly. The entry is looked up again on each call, so after a reload the tests
  // compare with its present actor and not with a reference taken earlier.
  TXLODActorLibItem& KnightItem() const { return *Library().FindByName("knight"); }
  TXLODActor& KnightActor() const { return *KnightItem().LODActor(); }
  // An engine name in the program folder.
  String File(const char* AName) const { return NativeToEngineName((Folder.Program() / AName).string()); }
  // Writes 600 pseudo-random bytes under a name relative to the program folder. The seed is fixed
  // and the standard defines the output of mt19937, so each run gets the same bytes and a refused
  // file is refused the same way every time.
  void Noise(const char* AName) const
  {
    std::mt19937 Random(11);
    std::string Bytes(600, '\0');
    for (char& C : Bytes)
      C = char(Random());
    WriteTestFile((Folder.Program() / AName).string(), Bytes);
  }
  // Finds a child control by name. A fatal assertion cannot be used in a function that returns a
  // value, so a missing control is recorded as a failure and null is returned; a caller that
  // dereferences the result relies on the name being right.
  template <class T>
  static T* Control(QWidget* AForm, const char* AName)
  {
    T* C = FindControl<T>(AForm, AName);
    EXPECT_NE(C, nullptr) << AName;
    return C;
  }
  // Sets the whole text at once, which makes Qt emit textChanged but not textEdited, so a window
  // has to listen to the former to notice it. A missing control has already been reported by
  // Control, and nothing is written then.
  static void Type(QWidget* AForm, const char* AName, const char* AText)
  {
    if (auto* Edit = Control<QLineEdit>(AForm, AName))
      Edit->setText(AText);
  }
  // Looks for the part in the recorded message texts, not just in the latest one. An earlier
  // message can satisfy it too, so tests that need a fresh answer call Dialogs->ClearCalls()
  // first.
  bool SaidSomething(const std::string& APart) const
  {
    for (const String& M : Dialogs->MessageTexts())
      if (M.find(APart) != String::npos)
        return true;
    return false;
  }

  TXPlayer* Red = nullptr;
  TXGameObject* Knight = nullptr;
};

}  // namespace

// ---- the actor editor ----

TEST_F(TActorWindowsTest, TheActorEditorFillsWithoutWritingAndKeepsItsBoxesForChoicesItDoesNotOffer)
{
  TFormEditActor& E = *GetFormEditActor();
  E.SetClassLODActor(&KnightActor());
  EXPECT_FALSE(E.Changed());
  EXPECT_EQ(E.EditMaxDistance->text(), "250");
  EXPECT_EQ(E.EditUp->text(), "0    0    -1");
  auto* Reference = Control<QComboBox>(&E, "ComboBoxReference");
  auto* Mode = Control<QComboBox>(&E, "ComboBoxAnimationMode");
  EXPECT_EQ(Reference->currentText(), "aarMorph");
  EXPECT_EQ(Mode->currentText(), "aamLoop");
  // A second actor with no file behind it, local to the test; the two setters give it values the
  // boxes have no line for.
  TXLODActor Other(nullptr);
  Other.SetReference(aarSkeleton);
  Other.SetAnimationMode(aamExternal);
  E.SetClassLODActor(&Other);
  // Both boxes still show the knight's choice while the bound actor keeps aarSkeleton and
  // aamExternal. Writing the shown text back on binding would lose those values.
  EXPECT_EQ(Reference->currentText(), "aarMorph");
  EXPECT_EQ(Mode->currentText(), "aamLoop");
  EXPECT_EQ(Other.Reference(), aarSkeleton);
  EXPECT_EQ(Other.AnimationMode(), aamExternal);
  EXPECT_FALSE(E.Changed());
  // A choice by position: the animation mode box lists aamLoop first.
  Mode->setCurrentIndex(1);
  EXPECT_EQ(Other.AnimationMode(), aamPlayOnce);
  EXPECT_TRUE(E.Changed());
  // Other is destroyed at the end of this test but the window is not, so the binding has to go
  // first.
  E.SetClassLODActor(nullptr);
}

// Drives each distance and angle field through a good number and then a word, and afterwards
// checks how the variant and level lists enable the level fields.
TEST_F(TActorWindowsTest, TextThatIsNoNumberWritesEachFieldsDefaultAndAVariantSelectsNoLevel)
{
  TFormEditActor& E = *GetFormEditActor();
  TXLODActor& A = KnightActor();
  E.SetClassLODActor(&A);
  // Get is a plain function pointer; the lambdas in the table capture nothing and therefore
  // convert to it. Default is the value expected after text that is no number.
  struct TCase { const char* Edit; Single (*Get)(TXLODActor&); Single Default; };
  const TCase Cases[] = {
      {"EditMaxDistance", [](TXLODActor& X) { return X.DistanceMax(); }, 50},
      {"EditRollAngle", [](TXLODActor& X) { return X.RollAngle(); }, 0},
      {"EditPitchAngle", [](TXLODActor& X) { return X.PitchAngle(); }, 0},
      {"EditTurnAngle", [](TXLODActor& X) { return X.TurnAngle(); }, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Edit);
    // The good number goes first so that the default is seen to be written. An angle that was 0
    // from the start would otherwise pass without any write. The maximum distance goes from 7.5 to
    // 50 and not back to the 250 of the file. The comma counts as a decimal separator here.
    Type(&E, C.Edit, "7,5");
    EXPECT_FLOAT_EQ(C.Get(A), 7.5f);
    Type(&E, C.Edit, "seven");
    EXPECT_FLOAT_EQ(C.Get(A), C.Default);
  }
  // Changing the row from code does not emit Qt's click signals, so the click handler is called by
  // hand after it. The same pair of calls is used for the level list below.
  E.ListBoxActorList->setCurrentRow(0);
  E.ListBoxActorListClick();
  EXPECT_EQ(E.ListBoxLODList->count(), 3);
  // Row -1 means no level is selected. The fields of a level are disabled then, while adding a
  // level needs only a variant and stays possible.
  EXPECT_EQ(E.ListBoxLODList->currentRow(), -1);
  EXPECT_FALSE(E.EditScaleFrames->isEnabled());
  EXPECT_TRUE(E.ButtonLODListAdd->isEnabled());
  E.ListBoxLODList->setCurrentRow(1);
  E.ListBoxLODListClick();
  EXPECT_EQ(E.EditDistanceMin->text(), "30");
  E.EditScaleFrames->setText("4");
  EXPECT_EQ(A.GetLODActorItem(0, 1)->ScaleFrames, 4);
  // The fallback of this field is 1 and not 0, and it replaces the 4 written just before.
  E.EditScaleFrames->setText("zz");
  EXPECT_EQ(A.GetLODActorItem(0, 1)->ScaleFrames, 1);
  // Another variant click again leaves no level selected.
  E.ListBoxActorListClick();
  EXPECT_EQ(E.ListBoxLODList->currentRow(), -1);
  EXPECT_FALSE(E.EditDistanceMin->isEnabled());
  E.SetClassLODActor(nullptr);
}

// Adds a variant "Cloak" with one level, saves under a new name and lets the separate actor-tool
// program read the file. It then follows the changed state and the remembered file name through
// two closings.
TEST_F(TActorWindowsTest, SaveAsWritesWhatActorToolReadsBackAndTheActorStaysChanged)
{
  TFormEditActor& E = *GetFormEditActor();
  E.FileName = ".\\data\\actors\\knight.actor";
  E.SetClassLODActor(&KnightActor());
  // Answers are queued before the click, because the input box is opened and answered inside it.
  Dialogs->QueueInput(true, u"Cloak");
  E.ButtonActorListAdd->click();
  // The knight comes with one variant at row 0, so the new one is at row 1.
  E.ListBoxActorList->setCurrentRow(1);
  E.ListBoxActorListClick();
  E.ButtonLODListAdd->click();
  E.ListBoxLODList->setCurrentRow(0);
  E.ListBoxLODListClick();
  E.EditDistanceMax->setText("60");
  Type(&E, "EditInterval", "80");
  Dialogs->QueueFileName(true, File("data/actors/edited.actor"));
  ASSERT_TRUE(E.MainMenuFrmEditActorSaveAsClick());
  // The dialog returned a full path, but a file inside the program folder is remembered by its
  // short name starting with ".\".
  EXPECT_EQ(E.FileName, ".\\data\\actors\\edited.actor");
  EXPECT_TRUE(E.Changed()) << "saving does not make the actor unchanged";

  // The check goes through another program reading the file, so a value that was only held in the
  // window or in the actor in memory cannot pass.
  TEditorProgram Tool;
  const TEditorRun Info = Tool.Run({"info", "data/actors/edited.actor"}, {}, "actor-tool", Folder.Program());
  ASSERT_EQ(Info.Status, 0) << Info.Err;
  // The newline after "variants: 2" keeps a count such as 20 from matching. "0 .. 60" and
  // "interval 80 ms" come from the two fields typed above.
  for (const char* Line : {"variants: 2\n", "  1 \"Cloak\": 1 levels", "level 0: 0 .. 60", "interval 80 ms",
                           "  0 \"walk\": 0 .. 7, group -1"})
    EXPECT_NE(Info.Out.find(Line), std::string::npos) << Line << "\n" << Info.Out;

  // Still changed after the save: closing asks, and Yes saves to the same file without a dialog.
  Dialogs->ClearCalls();
  Type(&E, "EditTag", "5");
  // The file is removed so that its existence after the closing proves that Yes wrote it again.
  std::filesystem::remove(Folder.Program() / "data/actors/edited.actor");
  Dialogs->QueueAnswer(mrYes);
  EXPECT_TRUE(E.CloseQuery());
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>{"Save changes ?"});
  EXPECT_TRUE(Dialogs->CallsOf(TScriptedDialogService::dckFile).empty());
  EXPECT_TRUE(std::filesystem::exists(Folder.Program() / "data/actors/edited.actor"));
  // The close forgot the file: the next binding's Yes asks for one.
  E.SetClassLODActor(nullptr);
  E.SetClassLODActor(&KnightActor());
  Type(&E, "EditTag", "6");
  Dialogs->ClearCalls();
  Dialogs->QueueAnswer(mrYes);
  // No file name is queued for this dialog. Only the fact that one was asked for is checked, and
  // the result of CloseQuery is left unread.
  E.CloseQuery();
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckFile).size(), 1u);
  E.SetClassLODActor(nullptr);
}

// Feeds the editor a random description, a random frame list and a missing file, comparing the
// actor with its first state after the refusals. It ends with files that do read, to show that the
// same controls work.
TEST_F(TActorWindowsTest, FilesThatDoNotReadLeaveTheActorAsItWas)
{
  TFormEditActor& E = *GetFormEditActor();
  TXLODActor& A = KnightActor();
  E.SetClassLODActor(&A);
  Noise("data/actors/noise.actor");
  Noise("data/actors/noise.tlf");
  Dialogs->QueueFileName(true, File("data/actors/noise.actor"));
  E.MainMenuFrmEditActorOpen->trigger();
  EXPECT_TRUE(SaidSomething("noise.actor - the description cannot be read")) << Dialogs->MessageTexts().size();
  Dialogs->QueueFileName(true, File("data/actors/noise.tlf"));
  FindControl<QPushButton>(&E, "ButtonTransformationFrameList")->click();
  EXPECT_TRUE(SaidSomething("noise.tlf: not a transformation frame list (line "));
  // The refusals must not leave a half-read actor: one variant with three levels, the distance
  // 250, the old frame list name and an unchanged state are all still there.
  EXPECT_EQ(A.ActorCount(), 1);
  EXPECT_EQ(A.GetActor(0)->Count(), 3);
  EXPECT_FLOAT_EQ(A.DistanceMax(), 250);
  EXPECT_EQ(A.FileNameTransformationFrameList(), ".\\data\\actors\\knight.tlf");
  EXPECT_FALSE(E.Changed());
  // A missing description is passed over by the actor's loader, without a message of the window's.
  const size_t Said = Dialogs->MessageTexts().size();
  Dialogs->QueueFileName(true, File("data/actors/missing.actor"));
  E.MainMenuFrmEditActorOpen->trigger();
  EXPECT_EQ(Dialogs->MessageTexts().size(), Said);
  EXPECT_EQ(A.GetActor(0)->Count(), 3);
  // The sample's own frame list reads; its description reads and binds again, unchanged.
  Dialogs->QueueFileName(true, File("data/actors/knight.tlf"));
  FindControl<QPushButton>(&E, "ButtonTransformationFrameList")->click();
  EXPECT_TRUE(E.Changed());
  Dialogs->QueueFileName(true, File("data/actors/knight.actor"));
  E.MainMenuFrmEditActorOpen->trigger();
  EXPECT_FALSE(E.Changed());
  EXPECT_EQ(E.FileName, ".\\data\\actors\\knight.actor");
  E.SetClassLODActor(nullptr);
}

// Saves and reopens an actor in a folder beside the program folder, then offers a frame list from
// that same folder. The two kinds of file follow different rules, so both are tried in one place.
TEST_F(TActorWindowsTest, AnActorOutsideTheProgramFolderKeepsItsWholeNameButItsFrameListMustLieInside)
{
  TFormEditActor& E = *GetFormEditActor();
  TXLODActor& A = KnightActor();
  E.SetClassLODActor(&A);
  const std::filesystem::path Outside = Folder.Program().parent_path() / "outside";
  std::filesystem::create_directories(Outside);
  const String Saved = NativeToEngineName((Outside / "knight.actor").string());
  Dialogs->QueueFileName(true, Saved);
  ASSERT_TRUE(E.MainMenuFrmEditActorSaveAsClick());
  EXPECT_EQ(E.FileName, Saved);
  EXPECT_TRUE(std::filesystem::exists(Outside / "knight.actor"));
  // Changed in memory only, after the file was written, so the later 250 can come only from
  // reading that file.
  A.SetDistanceMax(99);
  Dialogs->QueueFileName(true, Saved);
  E.MainMenuFrmEditActorOpen->trigger();
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  EXPECT_EQ(E.FileName, Saved);
  EXPECT_FLOAT_EQ(A.DistanceMax(), 250) << "read back from the file outside";
  // A frame list outside would be a name the description cannot read again: refused.
  std::filesystem::copy_file(Folder.Program() / "data/actors/knight.tlf", Outside / "knight.tlf");
  // The offered list is a copy of the knight's own readable one, so the refusal is about where it
  // lies and not about its contents.
  Dialogs->QueueFileName(true, NativeToEngineName((Outside / "knight.tlf").string()));
  FindControl<QPushButton>(&E, "ButtonTransformationFrameList")->click();
  EXPECT_TRUE(SaidSomething("knight.tlf lies outside the program folder"));
  EXPECT_EQ(A.FileNameTransformationFrameList(), ".\\data\\actors\\knight.tlf");
  E.SetClassLODActor(nullptr);
}

// Opens the modal actor editor through OpenTypeActorEditor and looks at it from inside the modal
// run, because the binding is gone once the call returns.
TEST_F(TActorWindowsTest, TheObjectWindowsOpenTheActorEditorOnTheTypesOwnActor)
{
  const TXLODActor* Shown = nullptr;
  String ShownFile;
  // Arms the hook for the next modal editor; it is called again before the second opening. The
  // hook notes the bound actor and file, then closes the window, which lets the waiting
  // OpenTypeActorEditor return.
  const auto Watch = [&] {
    WhenModal<TFormEditActor>([&](TFormEditActor& AEditor) {
      Shown = AEditor.ClassLODActor();
      ShownFile = AEditor.FileName;
      AEditor.Close();
    });
  };
  TXObjectCollection& Kingdom = *Form->Project()->Races()->RaceByName("Kingdom")->ObjectCollection();
  // This local is the object type from the race's collection and hides the fixture's Knight, which
  // is the object placed on the map.
  TXObjectItem* Knight = Kingdom.GetItem(Kingdom.IndexOfBaseName("Knight"));
  ASSERT_NE(Knight, nullptr);
  Watch();
  ASSERT_TRUE(OpenTypeActorEditor(*Knight));
  EXPECT_EQ(Shown, &KnightActor());
  EXPECT_EQ(ShownFile, ".\\data\\actors\\knight.actor");
  EXPECT_EQ(GetFormEditActor()->ClassLODActor(), nullptr);
  // A second type of the same base name opens its own actor, not the first type's.
  TXObjectItem* Twin = Kingdom.AddItem();
  Twin->SetRaceName("Kingdom");
  Twin->SetBaseName("Knight");
  Twin->Properties()->ActorProperty()->LODActorName = "swordsman";
  ASSERT_NE(Library().FindByName("swordsman"), nullptr);
  Watch();
  ASSERT_TRUE(OpenTypeActorEditor(*Twin));
  EXPECT_EQ(Shown, Library().FindByName("swordsman")->LODActor());
  EXPECT_EQ(ShownFile, Library().FindByName("swordsman")->LODActorFileName());
}

// Opens the animation list from inside the running modal editor and compares its parent during and
// after that run. Qt blocks input to other windows while a modal one is open but not to its
// children, so the parent decides whether the list can be used.
TEST_F(TActorWindowsTest, TheAnimationListShownFromTheModalActorEditorIsItsChildUntilTheEditorCloses)
{
  TFormEditActor& E = *GetFormEditActor();
  E.SetClassLODActor(&KnightActor());
  // A marker that is neither null nor a real widget and is only compared. If the hook never ran,
  // the value would differ from both a null parent and the editor.
  QWidget* ParentWhileModal = reinterpret_cast<QWidget*>(1);
  WhenModal<TFormEditActor>([&](TFormEditActor& AEditor) {
    AEditor.ButtonAnimationsLoadFromFileEditClick();
    ParentWhileModal = GetFrmAnimations()->parentWidget();
    AEditor.Close();
  });
  E.ShowModal();
  EXPECT_EQ(ParentWhileModal, &E);
  EXPECT_EQ(GetFrmAnimations()->parentWidget(), nullptr);
  // Closing the editor takes away the parent but not the binding: the list still shows the
  // knight's animations and stays on screen.
  EXPECT_EQ(GetFrmAnimations()->Animations(), KnightActor().Animations());
  EXPECT_TRUE(GetFrmAnimations()->isVisible());
  // The list outlives the editor, so the test has to hide it itself.
  GetFrmAnimations()->hide();
}

// ---- the animation list and the animations library ----

TEST_F(TActorWindowsTest, TheAnimationListKeepsFramesInOrderAndAGroupDefault)
{
  TFrmAnimations& W = *GetFrmAnimations();
  TXAnimations List;
  List.AddAnimation()->SetName("walk");
  List.GetItem(0)->SetEndFrame(7);
  W.SetAnimations(&List);
  W.ListBoxAnimations->setCurrentRow(0);
  struct TCase { const char* Start; const char* End; const char* Group; const char* Line; };
  // The cases build on each other. The second passes through [5 - 7] before its end 2 pulls the
  // start down. The third starts from [2 - 2], so its start 3 is typed while the end is still 2
  // and must survive until the end becomes 6.
  const TCase Cases[] = {
      {"-5", "7", "-1", "0 - walk (-1) [0 - 7]"},   // a negative start is 0
      {"5", "2", "-1", "0 - walk (-1) [2 - 2]"},    // an end below the start lowers it
      {"3", "6", "x", "0 - walk (-1) [3 - 6]"},     // a group that is no number is none
      {"3", "6", "2", "0 - walk (2) [3 - 6]"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Line);
    W.EditStartFrameAnimations->setText(C.Start);
    W.EditEndFrameAnimations->setText(C.End);
    W.EditAAGroup->setText(C.Group);
    EXPECT_EQ(W.ListBoxAnimations->item(0)->text(), C.Line);
    // The field keeps what was typed even where the stored value differs, as with "-5" and 0.
    // Correcting the text at once would disturb someone still typing.
    EXPECT_EQ(W.EditStartFrameAnimations->text(), C.Start);
  }
  EXPECT_TRUE(W.Changed());
  Dialogs->QueueInput(true, u"run");
  W.ButtonAddAnimationsClick();
  // Adding leaves no row selected, so the remove call that follows has nothing to act on and both
  // "walk" and "run" stay.
  EXPECT_EQ(W.ListBoxAnimations->currentRow(), -1);
  W.ButtonRemoveAnimationsClick();
  EXPECT_EQ(List.Count(), 2);
  // "Save as..." asks once and writes; the list stays changed, so closing still asks.
  Dialogs->ClearCalls();
  Dialogs->QueueFileName(true, File("data/actors/walk.aaf"));
  W.MenuSaveAs->trigger();
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckFile).size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(Folder.Program() / "data/actors/walk.aaf"));
  EXPECT_TRUE(W.Changed());
  // A file whose first line is not "AAF" is refused whole.
  WriteTestFile((Folder.Program() / "data/actors/bad.aaf").string(), "AFF\n1\n\"x\",0,1,-1\n");
  Dialogs->QueueFileName(true, File("data/actors/bad.aaf"));
  W.MenuOpen->trigger();
  EXPECT_TRUE(SaidSomething("first line is not \"AAF\""));
  EXPECT_EQ(List.Count(), 2);
  // List is local to this test, so the window must let go of it first.
  W.SetAnimations(nullptr);
}

// Works on a local library: two lists added through the window, one renamed, then a file that does
// not read, and last a save and load outside the program folder.
TEST_F(TActorWindowsTest, TheLibraryNamesNewListsByTheirCountAndRenamesOnlyTheName)
{
  TFormAnimationsLibrary& W = *GetFormAnimationsLibrary();
  // This local hides the fixture's Library() function, so the tests below do not touch the LOD
  // actor library of the project.
  TXAnimationsLibrary Library;
  W.SetAnimationsLibrary(&Library);
  W.ButtonAddClick();
  W.ButtonAddClick();
  ASSERT_EQ(Library.GetCount(), 2);
  // Each number is the count before the adding, so the first list gets 0 and the second 1.
  EXPECT_EQ(Library.GetCyclesList(0)->Name, "cycle0");
  EXPECT_EQ(Library.GetCyclesList(1)->Name, "cycle1");
  EXPECT_EQ(W.ListBoxCycles->currentRow(), 1);
  // The file name is set behind the window's back, and the click handler then fills the fields
  // from the entry. The rename must take the trimmed text and leave this file name alone.
  Library.GetCyclesList(1)->SetFileName(".\\data\\actors\\knight.acl");
  W.ListBoxCyclesClick();
  W.EditAnimationCyclesName->setText("  Knight ");
  EXPECT_EQ(Library.GetCyclesList(1)->Name, "Knight");
  EXPECT_EQ(Library.GetCyclesList(1)->FileName(), ".\\data\\actors\\knight.acl");
  EXPECT_EQ(W.ListBoxCycles->item(1)->text(), "Knight");
  // A library file that does not read is passed over in silence; the library keeps its lists.
  Noise("data/animations/noise.library");
  Dialogs->ClearCalls();
  Dialogs->QueueFileName(true, File("data/animations/noise.library"));
  W.MenuLoadLibrary->trigger();
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  EXPECT_EQ(Library.GetCount(), 2);
  EXPECT_EQ(W.ListBoxCycles->count(), 2);
  // A library outside the program folder is written and read under its whole name.
  const std::filesystem::path Outside = Folder.Program().parent_path() / "outside";
  std::filesystem::create_directories(Outside);
  const String Away = NativeToEngineName((Outside / "away.library").string());
  Dialogs->QueueFileName(true, Away);
  W.MenuSaveLibrary->trigger();
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  ASSERT_TRUE(std::filesystem::exists(Outside / "away.library"));
  // With this the library holds three lists, so the count of 2 after loading shows that the file
  // replaces the contents and does not add to them.
  Library.AddCyclesList("extra");
  Dialogs->QueueFileName(true, Away);
  W.MenuLoadLibrary->trigger();
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  ASSERT_EQ(Library.GetCount(), 2);
  EXPECT_EQ(Library.GetCyclesList(1)->Name, "Knight");
  W.SetAnimationsLibrary(nullptr);
}

// ---- the animation preview ----

class TPreviewTest : public TActorWindowsTest
{
protected:
  // Leaves each test with a shown preview attached to the knight, whose play list starts with the
  // one entry walk [0 - 7].
  TPreviewTest()
  {
    // A hidden preview leaves its caption and list alone until shown.
    P.show();
    P.SetProject(Form->Project());
    P.SetGameObject(Knight);
  }
  TXLODProxyActor& Proxy() const { return *Knight->LODProxyActor(); }
  // Adds an unnamed entry at the end of the play list by way of the two bound fields. Bounds given
  // in reverse are stored in order, and equal bounds add nothing.
  void Range(Integer AFrom, Integer ATo)
  {
    P.EditRangeFrom->setText(QString::number(AFrom));
    P.EditRangeTo->setText(QString::number(ATo));
    P.SpeedButtonAddToListClick();
  }
  // Initialised after the base constructor and before the constructor's body, so the body can
  // already use it.
  TFormAnimationPreview& P = *GetFormAnimationPreview();
};

// Runs Step by hand with given seconds, so positions follow from the rate and not from a clock.
// 0.1 s moves 3 frames, which is 30 frames a second.
TEST_F(TPreviewTest, AttachingFreezesTheObjectAndStepsOnlyWithAPlayButtonDown)
{
  EXPECT_EQ(P.windowTitle(), AnsiToQString(Knight->GetInfoText() + "  [Frame: 0]"));
  EXPECT_EQ(P.PlayList().Count(), 1);
  // The preview sets the frame itself in Step, so the object's own speed is held at 0 while it is
  // attached.
  EXPECT_FLOAT_EQ(Proxy().Speed, 0);
  P.Step(0.1);
  EXPECT_EQ(P.Position(), 0);
  EXPECT_FLOAT_EQ(Proxy().Speed, 0);
  P.SpeedButtonForward->setChecked(true);
  P.Step(0.1);
  EXPECT_EQ(P.Position(), 3);
  EXPECT_EQ(Proxy().CurrentFrame(), 3);
  P.SpeedButtonBackward->setChecked(true);
  // The two play buttons exclude each other: pressing one releases the other, so a step has one
  // direction.
  EXPECT_FALSE(P.SpeedButtonForward->isChecked());
  P.Step(0.2);
  EXPECT_EQ(P.Position(), 4) << "six back from 3 round walk's [0 - 7], a total of 7";
  // The rate has no bounds: 0 steps nothing, the largest one many rounds at once.
  P.SpinEditFPS->setValue(0);
  P.Step(1);
  EXPECT_EQ(P.Position(), 4);
  P.SpinEditFPS->setValue(INT_MAX);
  EXPECT_EQ(P.FPS(), INT_MAX);
  P.Step(1);
  // Backward is still pressed, so the position is 4 less INT_MAX, taken round 7. INT_MAX leaves 1
  // when divided by 7, which gives 3. The added 7 is there because % in C++ keeps the sign of a
  // negative number.
  EXPECT_EQ(P.Position(), Integer(((4 - Int64(INT_MAX) % 7) % 7 + 7) % 7));
}

// Replaces the attached entry by [10 - 20] and [5 - 8], whose lengths are 10 and 3, and checks
// where positions at the seam and at both ends belong.
TEST_F(TPreviewTest, ABoundaryPositionIsTheEarlierEntrysAndTheMaximumIsTheSumOfTheLengths)
{
  P.SpeedButtonDeleteClick();
  P.ListBoxFramesList->setCurrentRow(0);
  P.SpeedButtonDeleteClick();
  ASSERT_EQ(P.PlayList().Count(), 0);
  Range(10, 20);
  Range(8, 5);
  EXPECT_EQ(P.PlayList().GetItem(1)->StartFrame(), 5);
  EXPECT_EQ(P.PlayList().GetItem(1)->EndFrame(), 8);
  Range(4, 4);
  EXPECT_EQ(P.PlayList().Count(), 2) << "equal bounds add nothing";
  // Enter in the name box adds the actor's animation of that name, whatever its case; others nothing.
  for (const char* Typed : {"FIGHT", "run"}) {
    P.ComboBoxACL_or_AAF->setEditText(Typed);
    QTest::keyClick(P.ComboBoxACL_or_AAF->lineEdit(), Qt::Key_Return);
  }
  // One more entry than before, so "FIGHT" found its animation and "run" was passed over.
  ASSERT_EQ(P.PlayList().Count(), 3);
  EXPECT_EQ(P.PlayList().GetItem(2)->Name(), "fight");
  P.ListBoxFramesList->setCurrentRow(2);
  P.SpeedButtonDeleteClick();
  EXPECT_EQ(P.TrackBarAnimationFrame->maximum(), 13);
  struct TCase { Integer Position, Range, Frame; };
  // An entry's length is end minus start, so the total is 10 + 3. Position 10 is still frame 20 of
  // the first entry. Position 11 is one past the seam, hence frame 5 + 1 = 6 of the second, and 13
  // is its last frame 8.
  for (const TCase& C : {TCase{0, 0, 10}, {10, 0, 20}, {11, 1, 6}, {13, 1, 8}}) {
    const TXAnimation* Found = nullptr;
    Integer Frame = -1;
    ASSERT_TRUE(P.Locate(C.Position, Found, Frame)) << C.Position;
    EXPECT_EQ(Found, P.PlayList().GetItem(C.Range)) << C.Position;
    EXPECT_EQ(Frame, C.Frame) << C.Position;
  }
  // Moving the track bar moves the position too. The next one would be 13, equal to the total, and
  // becomes 0; one back from 0 gives 12, which lies in the second entry.
  P.TrackBarAnimationFrame->setValue(12);
  P.SpeedButtonNextFrameClick();
  EXPECT_EQ(P.Position(), 0) << "the next position reaches the total";
  P.SpeedButtonPrevFrameClick();
  EXPECT_EQ(P.Position(), 12);
  EXPECT_EQ(P.ListBoxFramesList->currentRow(), 1);
}

TEST_F(TPreviewTest, PlayingCrossesEntriesAndWrapsAtEitherEndAnyNumberOfTimes)
{
  // walk [0 - 7] (attached), then the unnamed range [2 - 5]: a total of 10, steps round 0 .. 9.
  // 32 fps and deltas of whole 32nds keep the step counts exact.
  Range(2, 5);
  ASSERT_EQ(P.TotalFrames(), 10);
  // 32 is a power of two, so products with the deltas below have no rounding error; 0.15625 * 32
  // is exactly 5.
  P.SpinEditFPS->setValue(32);
  struct TCase { Double Delta; bool Backward; Integer Position, Start, End, Frame; };
  // Each case goes on from the position the last one left. In the first, 8 steps pass walk's 7 and
  // leave 1, so the frame is 2 + 1 = 3. In the last, 7 - 128 = -121 comes round to 9, two past the
  // seam, so the frame is 2 + 2 = 4.
  for (const TCase& C : {TCase{0.25, false, 8, 2, 5, 3},      // into the range, past its start
                         {0.125, false, 2, 0, 7, 2},          // 12: round into walk
                         {5.0, false, 2, 0, 7, 2},            // 160 steps: 16 rounds
                         {0.15625, true, 7, 0, 7, 7},         // 5 back from 2: walk's last frame
                         {4.0, true, 9, 2, 5, 4}}) {          // 128 back from 7
    (C.Backward ? P.SpeedButtonBackward : P.SpeedButtonForward)->setChecked(true);
    P.Step(C.Delta);
    EXPECT_EQ(P.Position(), C.Position) << C.Delta;
    EXPECT_EQ(Proxy().StartFrame(), C.Start) << C.Delta;
    EXPECT_EQ(Proxy().EndFrame(), C.End) << C.Delta;
    EXPECT_EQ(Proxy().CurrentFrame(), C.Frame) << C.Delta;
    // The selected row follows the entry being played; the start frame 2 belongs to the second row
    // only.
    EXPECT_EQ(P.ListBoxFramesList->currentRow(), C.Start == 2 ? 1 : 0) << C.Delta;
  }
}

// Walks one position a tick, forward and backward, first over two entries and then over the one
// left after a deletion. Errors at a seam or at the wrap show up here, where large jumps could
// step over them.
TEST_F(TPreviewTest, SingleStepsShowThePositionsFrameAcrossEntriesAndListChanges)
{
  // walk [0 - 7] (attached), then the unnamed range [2 - 5]: steps round 10 positions, one a tick.
  Range(2, 5);
  P.SpinEditFPS->setValue(32);
  // The expected range and frame come from Locate, whose own numbers the boundary test checks. The
  // proxy must show exactly what Locate names. The fatal assertion leaves only this lambda and not
  // the test.
  const auto ShowsPosition = [this](Integer APosition) {
    const TXAnimation* Found = nullptr;
    Integer Frame = -1;
    ASSERT_TRUE(P.Locate(APosition, Found, Frame)) << APosition;
    EXPECT_EQ(P.Position(), APosition);
    EXPECT_EQ(Proxy().StartFrame(), Found->StartFrame()) << APosition;
    EXPECT_EQ(Proxy().EndFrame(), Found->EndFrame()) << APosition;
    EXPECT_EQ(Proxy().CurrentFrame(), Frame) << APosition;
  };
  P.SpeedButtonForward->setChecked(true);
  // 26 steps are two full rounds of 10 and 6 more, so this loop ends at position 6.
  for (Integer I = 1; I <= 26; ++I) {
    P.Step(1.0 / 32);
    ShowsPosition(I % 10);
  }
  P.SpeedButtonBackward->setChecked(true);
  // Counts down from 6. At the seventh step 6 - 7 + 10 gives 9, the wrap past the start, and after
  // 26 steps the position is 0 again.
  for (Integer I = 1; I <= 26; ++I) {
    P.Step(1.0 / 32);
    ShowsPosition((6 - I % 10 + 10) % 10);
  }
  ASSERT_EQ(P.Position(), 0);
  // Position 2 is walk's; once walk is deleted it is the range's frame 4.
  P.SpeedButtonForward->setChecked(true);
  P.Step(2.0 / 32);
  P.ListBoxFramesList->setCurrentRow(0);
  // Deleting walk leaves the position at 2 although it now belongs to the range, where it means
  // frame 2 + 2 = 4.
  P.SpeedButtonDeleteClick();
  P.SpeedButtonForward->setChecked(false);
  // With no button pressed a step does not move the position, but it still brings the proxy up to
  // the changed list.
  P.Step(1.0 / 32);
  ShowsPosition(2);
  EXPECT_EQ(Proxy().CurrentFrame(), 4);
  // The range alone: single steps go round either end and stay in it.
  P.SpeedButtonForward->setChecked(true);
  // The total is now 3, so the positions are 0, 1 and 2 with the frames 2, 3 and 4. Going on from
  // 2 the position is 0 at once, because 3 equals the total.
  for (Integer I = 1; I <= 6; ++I) {
    P.Step(1.0 / 32);
    ShowsPosition((2 + I) % 3);
  }
  P.SpeedButtonBackward->setChecked(true);
  for (Integer I = 1; I <= 6; ++I) {
    P.Step(1.0 / 32);
    ShowsPosition((2 - I % 3 + 3) % 3);
  }
  EXPECT_EQ(P.ListBoxFramesList->currentRow(), 0);
}

// Gives the knight a state of its own, lets the preview play on it and then attaches another
// object, which must bring the first state back. Afterwards the attached object is freed from
// elsewhere.
TEST_F(TPreviewTest, AttachingAnotherObjectGivesTheFirstItsStateBackSpeedIncluded)
{
  // The constructor has already attached the knight, so it is detached first. The state set now is
  // the one the next attaching has to remember.
  P.SetGameObject(nullptr);
  Proxy().PlayAnimation(1, false);
  Proxy().SetCurrentFrame(4);
  Proxy().Speed = 0.5f;
  P.SetGameObject(Knight);
  P.SpeedButtonForward->setChecked(true);
  // Playing moves the frame away from 4, so the 4 found later has been restored and not merely
  // left alone.
  P.Step(0.1);
  EXPECT_FLOAT_EQ(Proxy().Speed, 0);
  TXGameObject* Other = Red->CreateGameObject("Kingdom", "Knight", {4, 0, 4});
  ASSERT_NE(Other, nullptr);
  P.SetGameObject(Other);
  EXPECT_EQ(Proxy().AnimationIndex(), 1);
  EXPECT_EQ(Proxy().CurrentFrame(), 4);
  EXPECT_FLOAT_EQ(Proxy().Speed, 0.5f);
  // The attached object freed by another window detaches the preview.
  Red->FreeGameObject(Other);
  FreeDestroyedObjectsNow();
  EXPECT_EQ(P.GameObject(), nullptr);
  EXPECT_EQ(P.windowTitle(), "No GameObject Attached");
  // With nothing attached a step has to return without touching an object.
  P.Step(0.1);
}

// ---- the track point and preset editors ----

TEST_F(TActorWindowsTest, TheTrackPointEditorAddsTheGroundPointAndItsRefillRunsNoState)
{
  TTrackPointEditForm& W = *GetTrackPointEditForm();
  TXTrackPoint& T = *Knight->GetOwnTrackPoint();
  T.SetMoveStep(1.5f);
  // Unlike the move step of 1.5, and compared again after the refills, to show that filling the
  // fields writes nothing back.
  T.BaseMoveStep = 0.25f;
  T.OnStatePointChanged = "Walk";
  W.SetTrackPoint(&T);
  W.ButtonAddCurrClick();
  ASSERT_EQ(T.GetPointCount(), 1);
  EXPECT_EQ(T.GetPoint(0).X, 12);
  EXPECT_EQ(T.GetPoint(0).Y, 0);
  EXPECT_EQ(T.GetPoint(0).Z, 40);
  EXPECT_EQ(W.ListBoxPoints->item(0)->text(), "(12.000; 0.000; 40.000)");
  // The second point makes index 1 valid for the edit further down.
  Knight->Position()->SetPoint(2, 0, 6);
  W.ButtonAddCurrClick();
  // The point state is the knight's "Walk": a run of it leaves the machine there.
  TXStateMachine* Machine = Knight->GetStateMachine();
  ASSERT_NE(Machine, nullptr);
  // "Idle" differs from the point state "Walk", so a run of the point state during the refills
  // would be seen in the machine's current state.
  Machine->SwitchTo("Idle");
  for (Integer I = 0; I < 3; ++I)
    W.SetTrackPoint(&T);
  EXPECT_EQ(Machine->GetCurrentStateName(), "Idle");
  EXPECT_FLOAT_EQ(T.BaseMoveStep, 0.25f);
  // A person's edit runs the point state.
  W.EditCurrentPointIndex->setText("1");
  EXPECT_EQ(T.CurrentPointIndex(), 1);
  EXPECT_NE(Machine->GetCurrentStateName(), "Idle");
  // Defaults for the lenient fields; the strict ones refuse and keep their value.
  W.EditMoveStepInterval->setText("x");
  W.EditMoveStep->setText("x");
  W.EditTurnStep->setText("x");
  // Text that is no number writes a default to these three fields: 1000, 1 and 10.
  EXPECT_EQ(T.MoveStepInterval, 1000);
  EXPECT_FLOAT_EQ(T.MoveStep, 1.0f);
  EXPECT_FLOAT_EQ(T.TurnStep, 10.0f);
  // A known value, so that keeping it after the refused empty text can be told from a default
  // being written.
  T.EpsilonDistance = 2;
  W.EditEpsilonDistance->setText("");
  EXPECT_TRUE(SaidSomething("is not a valid floating point value"));
  EXPECT_FLOAT_EQ(T.EpsilonDistance, 2);
  // "." is the decimal separator: "," makes no number.
  W.EditMoveStep->setText("2.5");
  EXPECT_FLOAT_EQ(T.MoveStep, 2.5f);
  // The lenient field falls from 2.5 to its default 1; the strict angle field below gives a
  // message for the same kind of text and keeps 0.25.
  W.EditMoveStep->setText("2,5");
  EXPECT_FLOAT_EQ(T.MoveStep, 1.0f);
  // Spaces around a number are ignored.
  W.EditTurnStep->setText(" 7.5 ");
  EXPECT_FLOAT_EQ(T.TurnStep, 7.5f);
  W.EditEpsilonAngle->setText("0.25");
  EXPECT_FLOAT_EQ(T.EpsilonAngle, 0.25f);
  Dialogs->ClearCalls();
  W.EditEpsilonAngle->setText("0,5");
  EXPECT_TRUE(SaidSomething("'0,5' is not a valid floating point value"));
  EXPECT_FLOAT_EQ(T.EpsilonAngle, 0.25f);
  W.SetTrackPoint(nullptr);
}

// Edits the preset "Walk" through the window, checks the list's scroll position on a long copy,
// and then exports the preset, clears it and imports it again.
TEST_F(TActorWindowsTest, ThePresetEditorSelectsWhatItAddsAndExportsWhatItImports)
{
  TXTrackPointLibrary& Presets = *Form->Project()->Resource()->TrackPointLibrary();
  TXTrackPointPreset* Walk = Presets.FindPreset("Walk");
  ASSERT_NE(Walk, nullptr);
  // The setter returns the window, so it can be bound and fetched in one expression.
  TFormTrackPointPreset& W = *GetFormTrackPointPreset()->SetTrackPointPreset(Walk);
  ASSERT_EQ(W.ListBoxMoves->count(), 2);
  EXPECT_EQ(W.ListBoxMoves->item(0)->text(), "Speed: 0.020 Cycle: walk");
  EXPECT_EQ(Control<QLineEdit>(&W, "EditMaxTurnAngle")->text(), "60.00000");
  W.ButtonMoveAddClick();
  EXPECT_EQ(W.ListBoxMoves->currentRow(), 2);
  // This window accepts a comma as decimal separator, unlike the track point editor above, where
  // it makes no number. Text that is no number writes 0.
  Type(&W, "EditMoveStep", "0,3");
  Type(&W, "EditTurnRadius", "no number");
  EXPECT_FLOAT_EQ(Walk->Items[2].MoveStep, 0.3f);
  EXPECT_FLOAT_EQ(Walk->Items[2].TurnRadius, 0);
  EXPECT_EQ(W.ListBoxMoves->item(2)->text(), "Speed: 0.300 Cycle: ");
  W.ButtonMoveRemoveClick();
  EXPECT_EQ(W.ListBoxMoves->currentRow(), 1) << "the new last one";
  // A refill keeps the list's top line where it was, also when it selects a new last line.
  TXTrackPointPreset Long = *Walk;
  // Together with the two moves of "Walk" this makes 202 rows, far more than fit in view. Removing
  // one leaves 201, and the one added later is row 201, counted from 0.
  for (Integer I = 0; I < 200; ++I)
    Long.AddMoveInfo();
  W.SetTrackPointPreset(&Long);
  // Scrolling and asking for the row at a point need a list that is laid out on screen.
  W.show();
  W.ListBoxMoves->setCurrentRow(25);
  W.ListBoxMoves->scrollToItem(W.ListBoxMoves->item(20), QAbstractItemView::PositionAtTop);
  ASSERT_EQ(W.ListBoxMoves->indexAt(QPoint(1, 1)).row(), 20);
  W.ButtonMoveRemoveClick();
  EXPECT_EQ(W.ListBoxMoves->count(), 201);
  EXPECT_EQ(W.ListBoxMoves->indexAt(QPoint(1, 1)).row(), 20);
  // A Qt list normally scrolls to a row that becomes current, so the window has to put row 20 back
  // on top after selecting the last one.
  W.ButtonMoveAddClick();
  EXPECT_EQ(W.ListBoxMoves->currentRow(), 201);
  EXPECT_EQ(W.ListBoxMoves->indexAt(QPoint(1, 1)).row(), 20);
  W.SetTrackPointPreset(Walk);

  Dialogs->QueueFileName(true, File("walk.preset"));
  W.MenuExport->trigger();
  TQVRParserEx Exported;
  ASSERT_TRUE(Exported.LoadFromFile(File("walk.preset")));
  // The import check below compares only a few values, so the names of the written keys are
  // checked here in the file itself.
  for (const char* Key : {"Name", "MaxTurnAngle", "MaxStrafeDist", "StrafeMoveStep", "MinMoveStep", "MaxMoveStep",
                          "ZeroStart", "SlowSpeedDist", "AnimIdleTurnLeft", "AnimIdleTurnRight", "AnimIdle",
                          "AnimIdleStop", "AnimForward", "AnimBackward", "AnimLeft", "AnimRight", "Items"})
    EXPECT_NE(Exported.Section(0)->FindKey(Key), nullptr) << Key;
  TXTrackPointPreset Before = *Walk;
  // The preset is emptied and given another turn angle, so that the values found after the import
  // can come only from the file.
  Walk->Clear();
  Walk->MaxTurnAngle = 5;
  Dialogs->QueueFileName(true, File("walk.preset"));
  W.MenuImport->trigger();
  ASSERT_EQ(Walk->GetMoveInfoCount(), Before.GetMoveInfoCount());
  EXPECT_FLOAT_EQ(Walk->MaxTurnAngle, Before.MaxTurnAngle);
  EXPECT_EQ(Walk->Items[1].AnimCycle, Before.Items[1].AnimCycle);
  EXPECT_EQ(W.ListBoxMoves->count(), 2);
  // A file of random bytes changes nothing.
  Noise("noise.preset");
  Dialogs->QueueFileName(true, File("noise.preset"));
  W.MenuImport->trigger();
  EXPECT_TRUE(SaidSomething("noise.preset: not a track point preset"));
  EXPECT_EQ(Walk->GetMoveInfoCount(), 2);
  W.SetTrackPointPreset(nullptr);
}

// ---- the LOD actor library window ----

TEST_F(TActorWindowsTest, TheLibraryWindowProposesNamesOpensUnloadedActorsForTheWhileAndAsksOnClosing)
{
  TFormLODActorLibrary& W = *GetFormLODActorLibrary();
  W.SetProject(Form->Project());
  TXLODActorLibrary& L = Library();
  ASSERT_GT(L.Count(), 12);
  // Cut to exactly 12 entries, because the proposed name ends in the number of entries. The
  // library changes behind the window's back, so the project is set again to refill it.
  while (L.Count() > 12)
    L.Delete(L.Count() - 1);
  W.SetProject(Form->Project());
  W.ButtonAddClick();
  EXPECT_EQ(WideToUtf8(Dialogs->CallsOf(TScriptedDialogService::dckInput).back().Value), "LODActorName12");
  // An entry not loaded is loaded for the actor editor and unloaded after it.
  const Integer Warden = L.IndexOfName("warden");
  ASSERT_GE(Warden, 0);
  ASSERT_FALSE(L.GetItem(Warden)->LODActorLoaded());
  W.ListBoxLODActorLibrary->setCurrentRow(Warden);
  // Noted inside the hook, since the entry is unloaded again by the time the button's handler
  // returns.
  bool LoadedInEditor = false;
  WhenModal<TFormEditActor>([&](TFormEditActor& AEditor) {
    LoadedInEditor = L.GetItem(Warden)->LODActorLoaded() && AEditor.ClassLODActor() == L.GetItem(Warden)->LODActor() &&
                     AEditor.ListBoxActorList->count() > 0;
    AEditor.Close();
  });
  W.ButtonLODActorClick();
  EXPECT_TRUE(LoadedInEditor);
  EXPECT_FALSE(L.GetItem(Warden)->LODActorLoaded());
  EXPECT_EQ(GetFormEditActor()->ClassLODActor(), nullptr);

  // "Imp.more.Coronas" off leaves each impostored variant one ring of 8 samples.
  ASSERT_TRUE(KnightItem().LODActorLoaded());
  // The first click switches the box on, which gives 6 rings, and the second switches it off again
  // and leaves 1.
  W.CheckBoxImpMoreCoronas->click();
  EXPECT_EQ(KnightActor().GetActor(0)->ImposterBuilder()->Coronas().Count(), 6);
  W.CheckBoxImpMoreCoronas->click();
  ASSERT_EQ(KnightActor().GetActor(0)->ImposterBuilder()->Coronas().Count(), 1);
  EXPECT_EQ(KnightActor().GetActor(0)->ImposterBuilder()->Coronas().GetItem(0)->Samples(), 8);

  // Cancel keeps the window open; Yes saves where the resource reads the library from.
  Dialogs->QueueAnswer(mrCancel);
  // The same question gets Cancel, No and Yes in turn; only Cancel makes the window refuse to
  // close.
  EXPECT_FALSE(W.CloseQuery());
  const std::filesystem::path Stored = Folder.Program() / "data/actors/actors.medium.cfg";
  // Removed beforehand so that No can be seen to write nothing, and the file read back after Yes
  // must be a new one.
  std::filesystem::remove(Stored);
  Dialogs->QueueAnswer(mrNo);
  EXPECT_TRUE(W.CloseQuery());
  EXPECT_FALSE(std::filesystem::exists(Stored));
  Dialogs->QueueAnswer(mrYes);
  EXPECT_TRUE(W.CloseQuery());
  // A fresh library reads the file, so the count is that of the saved entries and not of those in
  // memory.
  TXLODActorLibrary Again;
  Again.LoadFromFile(File("data/actors/actors.medium.cfg"));
  EXPECT_EQ(Again.Count(), L.Count());
  W.SetProject(nullptr);
}

// Places a second knight and a tower beside the fixture's knight, then reloads the knight's entry
// alone and the whole library. The objects have to end up on the entry's actor.
TEST_F(TActorWindowsTest, ReloadRegistersAgainOnlyTheObjectsOfTheSelectedActor)
{
  // The tower is optional: without it the test still runs and only leaves out the comparison
  // below.
  TXGameObject* Tower = Red->CreateGameObject("Kingdom", "Tower", {20, 0, 20});
  TXGameObject* Second = Red->CreateGameObject("Kingdom", "Knight", {6, 0, 6});
  ASSERT_NE(Second, nullptr);
  TFormLODActorLibrary& W = *GetFormLODActorLibrary();
  W.SetProject(Form->Project());
  // The result is the number of objects using that actor: the fixture's knight and the second one,
  // without the tower.
  EXPECT_EQ(W.ReattachObjectsOf(&KnightActor()), 2);
  W.ListBoxLODActorLibrary->setCurrentRow(Library().IndexOfName("knight"));
  // A change in memory that the reload must throw away.
  KnightActor().SetDistanceMax(7);
  W.ButtonReloadClick();
  EXPECT_FLOAT_EQ(KnightActor().DistanceMax(), 250) << "read again from its file";
  // The right side looks the entry up again, so the objects are compared with the actor it holds
  // after the reload.
  EXPECT_EQ(Knight->GetLODActor(), &KnightActor());
  EXPECT_EQ(Second->GetLODActor(), &KnightActor());
  if (Tower) {
    EXPECT_NE(Tower->GetLODActor(), &KnightActor());
  }
  // "Full Reload" unloads and loads every loaded entry between taking all objects out and back.
  KnightActor().SetDistanceMax(9);
  W.ButtonFullReloadClick();
  EXPECT_TRUE(KnightItem().LODActorLoaded());
  EXPECT_FLOAT_EQ(KnightActor().DistanceMax(), 250);
  // Still 2 after the full reload, so neither knight was lost or registered twice.
  EXPECT_EQ(W.ReattachObjectsOf(&KnightActor()), 2);
  W.SetProject(nullptr);
}
