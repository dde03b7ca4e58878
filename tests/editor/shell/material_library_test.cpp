// The material library window over a library of three materials written by code, the textures
// library window, the image size dialog, and "Find on map" over a project's space partition.
#include "editor/shell/material_library_forms.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "editor/shell/material_editor.h"
#include "editor/shell/vector_editor.h"
#include "forms_test_support.h"
#include "program_folder_fixture.h"
#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/project/scene/camera_list.h"
#include "game/project/edit_manager.h"
#include "game/project/picked_objects.h"
#include "game/project/project_fixture.h"
#include "game/render/render.h"
#include "platform/paths.h"
#include "qvrbase/mesh/lod_actor.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "test_support.h"

namespace {

// Three materials, one of them "Big_rock_01", in a file of the program folder.
struct TMaterialLibraryTest : ::testing::Test
{
  TMaterialLibraryTest()
  {
    // The order of the names fixes the rows used throughout: Sand_01 is 0, Big_rock_01 is 1 and
    // Grass_02 is 2.
    for (const char* Name : {"Sand_01", "Big_rock_01", "Grass_02"})
      Library.AddMaterial(Name);
    // The file is there for the tests that open it again. EXPECT is used because a fatal assertion
    // cannot return from a constructor.
    EXPECT_TRUE(Library.SaveToFile(Folder.Engine("materials.mat")));
    Form->SetClassMaterialLibrary(&Library);
  }
  ~TMaterialLibraryTest() override
  {
    // The window is freed in the body, before the members go, so it is no longer bound to Library
    // or using Dialogs when those are destroyed.
    FreeFormMaterialLibrary();
    FreeVectorEditorForm();
  }
  QListWidget* List() const { return FindControl<QListWidget>(Form, "ListBoxFrmMaterialLibraryMaterials"); }
  QLineEdit* Edit(const char* AName) const { return FindControl<QLineEdit>(Form, AName); }
  void Select(int ARow)
  {
    // ClearAndSelect makes the row both current and the sole selected one. A selection made by
    // code sends no click, so the click handler is called by hand to fill the edits.
    List()->setCurrentRow(ARow, QItemSelectionModel::ClearAndSelect);
    Form->ListBoxFrmMaterialLibraryMaterialsClick();
  }
  TQVRLibMaterial* Material(Integer AIndex) const { return Library.GetMaterial(AIndex); }

  // The folder is declared first, so it exists before the other members are built and is removed
  // after them.
  TWindowProgramFolder Folder;
  TScriptedDialogs Dialogs;
  TXMaterialLibraryInterface Library;
  TFormMaterialLibrary* Form = GetFormMaterialLibrary();
};

// Runs AWhile inside the vector dialog that AOpen opens, then OK.
void InVectorDialog(std::function<void(TVectorEditorForm&)> AWhile, std::function<void()> AOpen)
{
  // AOpen blocks while its dialog is open, so the timer has to be set first; it then fires inside
  // the dialog's event loop. Pressing "BBok" last is what lets AOpen return.
  QTimer::singleShot(0, [AWhile] {
    TVectorEditorForm* Dialog = GetVectorEditorForm();
    AWhile(*Dialog);
    FindControl<QPushButton>(Dialog, "BBok")->click();
  });
  AOpen();
}

}  // namespace

TEST_F(TMaterialLibraryTest, TheSearchIgnoresCaseAndAMissSaysSo)
{
  // A second request gives the same window, so the tests and the program share one instance.
  EXPECT_EQ(Form, GetFormMaterialLibrary());
  ASSERT_EQ(List()->count(), 3);
  // The text may stand anywhere in the name and in any case: "ROCK" finds "Big_rock_01" and makes
  // it the one selected row.
  Form->SearchFor("ROCK");
  EXPECT_EQ(List()->currentRow(), 1);
  EXPECT_EQ(List()->selectedItems().size(), 1);
  EXPECT_EQ(Edit("EditFrmMaterialLibraryMaterialName")->text(), "Big_rock_01");
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  Form->SearchFor("marble");
  // An input that is cancelled still ends as a search that finds nothing. That is the second
  // message expected below; the first comes from "marble", and "grass" finds row 2 without one.
  Dialogs->QueueInput(false);
  Form->SearchByNameClick();
  Dialogs->QueueInput(true, u"grass");
  Form->SearchByNameClick();
  const std::vector<String> Said = {"No material with such sub-name", "No material with such sub-name"};
  EXPECT_EQ(Dialogs->MessageTexts(), Said);
  EXPECT_EQ(List()->currentRow(), 2);
  const auto Inputs = Dialogs->CallsOf(TScriptedDialogService::dckInput);
  ASSERT_EQ(Inputs.size(), 2u);
  EXPECT_EQ(Inputs[0].Caption, u"Input Box");
}

TEST_F(TMaterialLibraryTest, AScaleOfZeroIsStoredAsOneAndTheDialogSaysWhetherItChanged)
{
  Select(0);
  // The zeros typed for X and Z are stored as 1, while the 2 for Y is kept. The edit line must
  // show the corrected vector, not the typed one.
  InVectorDialog([](TVectorEditorForm& D) { D.SetTexts(0, 2, 0); }, [&] { Form->ScaleEditClick(); });
  const TQVRCoordinates& Scale = *Material(0)->TextureScale();
  EXPECT_EQ(Scale.X(), 1);
  EXPECT_EQ(Scale.Y(), 2);
  EXPECT_EQ(Scale.Z(), 1);
  EXPECT_EQ(Edit("EditFrmMaterialLibraryMaterialScale")->text(), QString::fromStdString(Scale.GetAsString()));
  EXPECT_TRUE(Form->Modified);

  // Binding the library again clears Modified, so the second half starts from a known state. The
  // row is then selected anew.
  Form->SetClassMaterialLibrary(&Library);
  EXPECT_FALSE(Form->Modified);
  Select(1);
  // The offset is set to something other than 0 first, so that typing zeros in the dialog is a
  // real change.
  Material(1)->TextureOffset()->SetVector4(0.5f, 0.5f, 0, 0);
  InVectorDialog([](TVectorEditorForm& D) { D.SetTexts(0, 0, 0); }, [&] { Form->OffsetEditClick(); });
  EXPECT_EQ(Material(1)->TextureOffset()->X(), 0) << "an offset of 0 stays 0";
  EXPECT_TRUE(Form->Modified);
  // An OK without any change leaves the flag alone.
  Form->Modified = false;
  // The dialog is confirmed with its texts untouched, so nothing differs and Modified must stay
  // false.
  InVectorDialog([](TVectorEditorForm&) {}, [&] { Form->OffsetEditClick(); });
  EXPECT_FALSE(Form->Modified);
}

TEST_F(TMaterialLibraryTest, TheCalculatorShowsPixelsAndWritesOnlyWhatItCanDivide)
{
  Select(1);
  Material(1)->TextureOffset()->SetX(0.25f);
  // One case holds the text of the width edit, the pixels typed for X, the pixels shown before
  // that typing, and the offset that results.
  struct TCase { const char* Width; const char* TypedX; const char* ShownX; Single OffsetX; };
  // Each case starts at an offset of 0.25. With a width of 128 the edit shows 0.25 * 128 = 32, and
  // typing 64 stores 64 / 128 = 0.5. With 256 it shows 64, and typing 32 stores 0.125.
  const TCase Cases[] = {
      {"128", "64", "32", 0.5f},
      {"256", "32", "64", 0.125f},
      {"", "128", "0", 0.5f},       // not a number: the edit shows 0 pixels, typing divides by 256
      {"0", "64", "0", 0.25f},      // nothing to divide by: nothing is written
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Width) + " " + C.TypedX);
    // The offset is put back before each case, which also makes the last one meaningful: 0.25
    // afterwards means that nothing was written.
    Material(1)->TextureOffset()->SetX(0.25f);
    // The width must be entered before X: changing it recalculates the pixels shown from the
    // stored offset, and the typed X is then divided by it.
    Edit("EditTextureCalcWidth")->setText(C.Width);
    EXPECT_EQ(Edit("EditTextureCalcX")->text(), C.ShownX);
    Edit("EditTextureCalcX")->setText(C.TypedX);
    EXPECT_EQ(Material(1)->TextureOffset()->X(), C.OffsetX);
  }
  Edit("EditTextureCalcHeight")->setText("100");
  // The size edits write the scale in the same way: 50 / 100 = 0.5 for Y, while the other parts of
  // the scale stay as they were.
  Edit("EditTextureCalcH")->setText("50");
  EXPECT_EQ(Material(1)->TextureScale()->Y(), 0.5f);
  EXPECT_EQ(Edit("EditFrmMaterialLibraryMaterialScale")->text(), "(1; 0.5; 1; 0)");
  EXPECT_TRUE(Form->Modified);
}

TEST_F(TMaterialLibraryTest, AddRemoveAndRenameChangeTheLibraryAndItsList)
{
  Dialogs->QueueInput(true, u"Lava");
  Form->ButtonAddClick();
  ASSERT_EQ(Library.GetCountMaterials(), 4);
  EXPECT_EQ(List()->currentItem()->text(), "Lava");
  EXPECT_EQ(Edit("EditFrmMaterialLibraryMaterialName")->text(), "Lava");
  // Names stay unique: the library appends a number, the list line follows.
  Edit("EditFrmMaterialLibraryMaterialName")->setText("Sand_01");
  // The exact number added is not fixed here. What counts is that the list line equals the name
  // the library settled on, and that this is not the taken one.
  EXPECT_EQ(List()->item(3)->text(), QString::fromStdString(Material(3)->Name()));
  EXPECT_NE(Material(3)->Name(), "Sand_01");

  Form->SetClassMaterialLibrary(&Library);
  // Removal goes by the selected rows, not by the current row, so clearing the selection is enough
  // to make the command do nothing.
  List()->clearSelection();
  Form->ButtonRemoveClick();
  EXPECT_EQ(Library.GetCountMaterials(), 4) << "nothing selected: nothing goes";
  EXPECT_FALSE(Edit("EditFrmMaterialLibraryMaterialName")->isEnabled());
  // The rows are not adjacent on purpose. Removing row 0 moves the later ones up by one, so a
  // removal that kept using the old numbers would take the wrong materials; Big_rock_01 must be
  // the one left.
  for (int Row : {0, 2, 3})
    List()->item(Row)->setSelected(true);
  Form->ButtonRemoveClick();
  ASSERT_EQ(Library.GetCountMaterials(), 1);
  EXPECT_EQ(Library.GetMaterialName(0), "Big_rock_01");
  EXPECT_EQ(List()->count(), 1);
  EXPECT_TRUE(Form->Modified);
}

TEST_F(TMaterialLibraryTest, FileNamesStayInsideTheProgramFolderAndClosingAsksAfterAnEdit)
{
  Dialogs->QueueFileName(true, "\\elsewhere\\materials.mat");
  Form->OpenClick();
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("\\elsewhere\\materials.mat lies outside the program, user and temp folders"), std::string::npos);
  // The recorded calls are dropped so that the check for no messages further down does not see
  // this refusal.
  Dialogs->ClearCalls();

  // Other is destroyed at the end of the test, before the fixture frees the window, so the window
  // has to let go of a bound library that is freed.
  TXMaterialLibraryInterface Other;
  Form->SetClassMaterialLibrary(&Other);
  Dialogs->QueueFileName(true, Folder.Engine("materials.mat"));
  Form->OpenClick();
  // The chosen file lies in the program folder, so its name is kept relative to it.
  EXPECT_EQ(Form->Filename, ".\\materials.mat");
  EXPECT_EQ(Other.GetCountMaterials(), 3);
  Select(0);
  Edit("EditMaterialLibTexture")->setText("stone");
  EXPECT_TRUE(Form->Modified);

  Dialogs->QueueFileName(true, Folder.Engine("copy.mat"));
  EXPECT_TRUE(Form->SaveAsClick());
  EXPECT_EQ(Form->Filename, ".\\copy.mat");
  // A successful save takes over the new name and clears the flag, which is why the first Close
  // below asks nothing.
  EXPECT_FALSE(Form->Modified);
  EXPECT_TRUE(std::filesystem::exists(Folder.Path() / "copy.mat"));
  // After a save nothing is asked; after an edit "Save changes ?", and Yes writes the file.
  EXPECT_TRUE(Form->Close());
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  Edit("EditMaterialLibTexture")->setText("stone2");
  // The copy is deleted first, so finding it again after Close proves that the answer Yes wrote
  // it.
  std::filesystem::remove(Folder.Path() / "copy.mat");
  Dialogs->QueueAnswer(mrYes);
  EXPECT_TRUE(Form->Close());
  ASSERT_EQ(Dialogs->MessageTexts(), std::vector<String>{"Save changes ?"});
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckMessage)[0].Caption, u"File changed");
  EXPECT_TRUE(std::filesystem::exists(Folder.Path() / "copy.mat"));
  EXPECT_FALSE(Form->Modified);
}

TEST_F(TMaterialLibraryTest, UnbindingKeepsWhatTheWindowShowedAndEveryCommandFindsNoLibrary)
{
  Select(1);
  // Binding to nullptr leaves the list and the edits as they were, so a user could still type into
  // them. The commands below must then neither open a dialog nor reach the former library.
  Form->SetClassMaterialLibrary(nullptr);
  EXPECT_EQ(Form->ClassMaterialLibrary(), nullptr);
  EXPECT_EQ(List()->count(), 3);
  EXPECT_EQ(Edit("EditFrmMaterialLibraryMaterialName")->text(), "Big_rock_01");
  EXPECT_TRUE(Edit("EditFrmMaterialLibraryMaterialName")->isEnabled());
  // The edit is still enabled, but "x" must not be written to the material it shows; the name is
  // checked at the end.
  Edit("EditFrmMaterialLibraryMaterialName")->setText("x");
  Form->ButtonAddClick();
  Form->ButtonRemoveClick();
  Form->SearchFor("sand");
  EXPECT_TRUE(Dialogs->Calls().empty());
  EXPECT_EQ(Library.GetCountMaterials(), 3);
  EXPECT_EQ(Library.GetMaterialName(1), "Big_rock_01");
}

TEST_F(TMaterialLibraryTest, AFreedLibraryLeavesTheWindowEmpty)
{
  auto Doomed = std::make_unique<TXMaterialLibraryInterface>();
  Doomed->AddMaterial("Gone");
  Form->SetClassMaterialLibrary(Doomed.get());
  Select(0);
  // The library is freed while it is bound and one of its materials is selected. The window must
  // drop both pointers by itself, or the commands below would use freed memory.
  Doomed.reset();
  EXPECT_EQ(Form->ClassMaterialLibrary(), nullptr);
  EXPECT_EQ(Form->SelectedMaterial(), nullptr);
  // Every command does nothing now.
  Edit("EditFrmMaterialLibraryMaterialName")->setText("x");
  Form->ButtonRemoveClick();
  Form->SearchFor("gone");
  Form->FindOnMap(false);
  EXPECT_TRUE(Dialogs->Calls().empty());
}

TEST_F(TMaterialLibraryTest, AssigningFaceSettingsCopiesThemAndLeavesModifiedAsItWas)
{
  TQVRMaterial* From = Material(2)->Material();
  From->FrontProperties()->SetShininess(90);
  From->SetBlendingMode(bmAdditive);
  From->SetFaceCulling(fcNoCull);
  // The box chooses the material to copy from, here row 2; the rows selected in the list are the
  // ones that receive its settings.
  FindControl<QComboBox>(Form, "ComboBoxAssign")->setCurrentIndex(2);
  for (int Row : {0, 1})
    List()->item(Row)->setSelected(true);
  Form->ButtonAssignClick();
  for (Integer I : {0, 1}) {
    EXPECT_EQ(Material(I)->Material()->FrontProperties()->Shininess(), 90);
    EXPECT_EQ(Material(I)->Material()->BlendingMode(), bmAdditive);
    EXPECT_EQ(Material(I)->Material()->FaceCulling(), fcNoCull);
  }
  // Modified was false after the binding in the fixture, and assigning does not raise it.
  EXPECT_FALSE(Form->Modified);
}

TEST(ImageRect, OffsetAndScaleRoundTripAndTheCornersComeBackOrdered)
{
  // X counts from the left: 0.25 * 200 = 50, and the width 0.5 * 200 = 100 gives 150. Y counts up
  // from the bottom: (1 - 0.75) * 100 = 25 is the top, and the height 0.2 * 100 = 20 gives 45.
  const TRect R = OffsetScaleToImageRect(200, 100, {0.25f, 0.75f, 0}, {0.5f, 0.2f, 1});
  EXPECT_EQ(R.Left, 50);
  EXPECT_EQ(R.Top, 25);
  EXPECT_EQ(R.Right, 150);
  EXPECT_EQ(R.Bottom, 45);
  TVector3f Offset, Scale;
  ASSERT_TRUE(ImageRectToOffsetScale(200, 100, R, Offset, Scale));
  EXPECT_EQ(Offset.X, 0.25f);
  EXPECT_EQ(Offset.Y, 0.75f);
  EXPECT_EQ(Scale.X, 0.5f);
  // 0.2 has no exact binary form, so this value is compared with a tolerance; the others are
  // exact.
  EXPECT_FLOAT_EQ(Scale.Y, 0.2f);
  // A rectangle dragged inside out.
  ASSERT_TRUE(ImageRectToOffsetScale(200, 100, {150, 45, 50, 25}, Offset, Scale));
  EXPECT_EQ(Offset.X, 0.25f);
  EXPECT_EQ(Scale.X, 0.5f);
  // A picture without width leaves nothing to divide by, so the conversion reports failure.
  EXPECT_FALSE(ImageRectToOffsetScale(0, 100, R, Offset, Scale));
}

TEST(TFormImageSize, DragsMoveTheEdgesAndTheNumbersFollow)
{
  TBitmap Picture(64, 64);
  TFormImageSize Dialog;
  Dialog.SetPicture(&Picture, {10, 10, 30, 30});
  QLineEdit* W = FindControl<QLineEdit>(&Dialog, "EditW");
  EXPECT_EQ(W->text(), "20");
  // The right edge: within 5 pixels of it.
  Dialog.ImageMouseDown(Qt::LeftButton, 32, 20, {});
  // The press at 32 is 2 pixels from the edge at 30. Moving to 42 shifts that edge by 10, to 40.
  // The vertical move of 5 has no effect, since only the right edge was taken.
  Dialog.ImageMouseMove(42, 25, Qt::LeftButton, {});
  Dialog.ImageMouseUp();
  EXPECT_EQ(Dialog.Rect().Right, 40);
  EXPECT_EQ(Dialog.Rect().Top, 10);
  EXPECT_EQ(W->text(), "30");
  // Inside: the whole rectangle moves.
  Dialog.ImageMouseDown(Qt::LeftButton, 20, 20, {});
  // The move is -5 across and +2 down, so the left edge goes from 10 to 5 and the bottom from 30
  // to 32.
  Dialog.ImageMouseMove(15, 22, Qt::LeftButton, {});
  Dialog.ImageMouseUp();
  EXPECT_EQ(Dialog.Rect().Left, 5);
  EXPECT_EQ(Dialog.Rect().Bottom, 32);
  // The right button starts a new one, dragged past its own start.
  Dialog.ImageMouseDown(Qt::RightButton, 50, 50, {});
  // The corners are not put in order while dragging: the left stays at 50, the right becomes 40,
  // and the width is -10.
  Dialog.ImageMouseMove(40, 45, Qt::RightButton, {});
  EXPECT_EQ(Dialog.Rect().Right, 40);
  EXPECT_EQ(Dialog.Rect().Left, 50);
  // Typed numbers: X keeps the width, W moves the right edge.
  FindControl<QLineEdit>(&Dialog, "EditX")->setText("0");
  // The width of -10 from the drag is kept, so with the left edge at 0 the right one lands at -10.
  EXPECT_EQ(Dialog.Rect().Right, -10);
  W->setText("12");
  EXPECT_EQ(Dialog.Rect().Right, 12);
  W->setText("abc");
  EXPECT_EQ(Dialog.Rect().Right, 12);
  TRect Kept{1, 2, 3, 4};
  // Without a picture there is nothing to edit: Execute returns false and leaves the caller's
  // rectangle alone.
  EXPECT_FALSE(TFormImageSize::Execute(nullptr, Kept));
  EXPECT_EQ(Kept.Right, 3);
}

TEST(TFormTexturesLibrary, ATextureInUseStaysAndAFreeOneGoes)
{
  TScriptedDialogs Dialogs;
  TQVRTextureLibrary Library;
  TFormTexturesLibrary Form;
  Form.SetLibrary(&Library);
  Form.ButtonAddClick();
  Form.ButtonAddClick();
  auto* List = FindControl<QListWidget>(&Form, "ListBoxTextures");
  ASSERT_EQ(List->count(), 2);
  EXPECT_EQ(List->item(1)->text(), "libtexture2");
  EXPECT_EQ(List->currentRow(), 1);
  // Spaces around a typed name are cut off before it is stored, and the list line follows the
  // stored name.
  FindControl<QLineEdit>(&Form, "EditTextureName")->setText("  stone ");
  EXPECT_EQ(Library.GetItem(1)->Name(), "stone");
  EXPECT_EQ(List->item(1)->text(), "stone");
  // "Apply" gives the item the edited copy.
  FindControl<QComboBox>(&Form, "CBTextureWrap")->setCurrentText("twNone");
  // The frame edits its own copy, so the library's item keeps twBoth until "Apply" is pressed.
  EXPECT_EQ(Library.GetItem(1)->Texture()->TextureWrap(), twBoth);
  Form.ButtonApplyClick();
  EXPECT_EQ(Library.GetItem(1)->Texture()->TextureWrap(), twNone);

  TQVRMaterial User(nullptr);
  User.SetTextureLibrary(&Library);
  // Naming the texture in a material is what puts it in use; clearing the name below releases it,
  // and the same command then removes it.
  User.SetLibTextureName("stone");
  Form.ButtonRemoveClick();
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>{"Can't remove texture 'stone' it in usage now"});
  EXPECT_EQ(Library.Count(), 2);
  User.SetLibTextureName("");
  Form.ButtonRemoveClick();
  EXPECT_EQ(Library.Count(), 1);
  EXPECT_EQ(List->count(), 1);
  EXPECT_EQ(List->currentRow(), 0) << "the selection stays within the list";
}

// Three game objects on a project's map; the first and the third use the material, the second
// only through a child.
class TFindOnMapTest : public TProjectTest
{
protected:
  TFindOnMapTest()
  {
    Project = Start();
    Materials.AddMaterial("Bark");
    Materials.AddMaterial("Leaf");
    // The actor's material gets the library, so that the material index given to each object can
    // be resolved to one of the two materials.
    Actor.Material()->SetMaterialLibrary(Materials.MaterialLibrary());
    Space = Project->RenderTree()->SpacePartition();
    for (Integer I = 0; I < 3; ++I) {
      auto* Object = Space->AddNewChild<TXGameObject>();
      Object->Position()->SetPoint(10.0f * (I + 1), 0, 5.0f * (I + 1));
      Object->SetLODActor(&Actor);
      // The second object gets index 1, "Leaf", so a search for "Bark" passes it until it has a
      // child that uses "Bark".
      Object->SetMaterialIndexDirect(I == 1 ? 1 : 0);
      Objects.push_back(Object);
    }
    Form->SetProject(Project.get());
    Form->SetClassMaterialLibrary(&Materials);
  }
  ~TFindOnMapTest() override
  {
    // The order matters: the picked list is emptied before its objects are deleted, and the
    // objects go while Project and the Actor they refer to still exist.
    Project->EditManager()->PickedObjects()->Clear();
    for (TXGameObject* Object : Objects)
      delete Object;
    FreeFormMaterialLibrary();
  }
  TXGameObject* PickedObject() const
  {
    TXPickedObjects* Picked = Project->EditManager()->PickedObjects();
    // Anything but exactly one picked object gives nullptr, so a search that picked several, or
    // none, fails the comparison.
    return Picked->GetCount() == 1 ? dynamic_cast<TXGameObject*>(Picked->GetItem(0)) : nullptr;
  }

  std::unique_ptr<TXProject> Project;
  TXMaterialLibraryInterface Materials;
  TXLODActor Actor{nullptr};
  TXSpacePartition* Space = nullptr;
  std::vector<TXGameObject*> Objects;
  TFormMaterialLibrary* Form = GetFormMaterialLibrary();
};

TEST_F(TFindOnMapTest, RepeatedSearchesWalkThroughTheUsersAndStartAgain)
{
  ASSERT_EQ(Objects[0]->GetLibMaterial(), Materials.GetMaterial(0));
  Form->SelectMaterial("bark");
  ASSERT_EQ(Form->SelectedMaterial(), Materials.GetMaterial(0));
  std::vector<TXGameObject*> Found;
  // Four searches over two users show the wrap: after the third object the walk starts again at
  // the first.
  for (int I = 0; I < 4; ++I) {
    Form->FindOnMap(false);
    Found.push_back(PickedObject());
  }
  const std::vector<TXGameObject*> Expected = {Objects[0], Objects[2], Objects[0], Objects[2]};
  EXPECT_EQ(Found, Expected);
  // The camera's plane is X and Z of the scene: its TargetY takes the object's Z, which is 15 for
  // the third object at X 30.
  EXPECT_EQ(Project->Camera()->TargetX(), Objects[2]->Position()->X());
  EXPECT_EQ(Project->Camera()->TargetY(), Objects[2]->Position()->Z());

  // "Find (inc.child)" also stops at the second object, whose child uses the material.
  auto* Child = Objects[1]->AddNewChild<TXGameObject>();
  Child->SetLODActor(&Actor);
  Child->SetMaterialIndexDirect(0);
  ASSERT_EQ(Objects[1]->GetChild(0), Child);
  Found.clear();
  // The last search ended on the third object, so this walk starts again at the first. For the
  // second object the parent is picked, not the child that uses the material.
  for (int I = 0; I < 3; ++I) {
    Form->FindOnMap(true);
    Found.push_back(PickedObject());
  }
  EXPECT_EQ(Found, (std::vector<TXGameObject*>{Objects[0], Objects[1], Objects[2]}));
}
