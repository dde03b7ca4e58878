// The decal edit and decal collection windows over a decal library written by code, and the button
// collection window over four buttons.
#include "editor/shell/decal_forms.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>

#include <filesystem>

#include "editor/shell/button_collection_form.h"
#include "editor/shell/color_editor.h"
#include "forms_test_support.h"
#include "program_folder_fixture.h"
#include "game/materials/material_interface.h"
#include "platform/paths.h"
#include "qvrbase/scene/materials.h"
#include "test_support.h"

namespace {

// Finds the edit by its object name. The tests then type with setText, which emits textChanged but
// not textEdited, so the form has to react to the former for a value to reach the decal.
QLineEdit* DecalField(TFormDecalEdit& AForm, const char* AName)
{
  return FindControl<QLineEdit>(&AForm, AName);
}

}  // namespace

// The rows run in order on one decal and one form, so each starts from what the rows before it
// stored, and the checks after the loop depend on the final values.
TEST(TFormDecalEdit, FieldsWriteTheirOneValueWithTheirDefaults)
{
  TXDecal Decal(nullptr);
  // The three coordinates differ so that a mixed-up axis shows: the field named for Y must show 2,
  // the Z value, and not 9.
  Decal.Position()->SetPoint(1, 9, 2);
  Decal.SetTexScale({1, 3, 7});
  Decal.Material()->SetLibMaterialName("mud");
  TFormDecalEdit Form;
  Form.SetDecal(&Decal);
  EXPECT_EQ(DecalField(Form, "EditPositionY")->text(), "2") << "the decal's Z";
  EXPECT_EQ(DecalField(Form, "EditEpsilon")->text(), "0.1");
  EXPECT_EQ(DecalField(Form, "EditMaterialLibMaterialName")->text(), "mud");
  // Read is a plain function pointer, which the lambdas convert to because they capture nothing.
  // Stored is the value expected in the decal, which may differ from the typed text.
  struct TCase { const char* Field; const char* Text; Single (*Read)(const TXDecal&); Single Stored; };
  // Text that is no number, or a size that is not accepted, ends as the field's default: "1" and
  // "abc" leave a width of 2, "x" leaves a scale factor of 1. A comma counts as the decimal point,
  // so "5,5" stores 5.5.
  const TCase Cases[] = {
      {"EditWidth", "1", [](const TXDecal& D) { return D.Width(); }, 2},
      {"EditWidth", "abc", [](const TXDecal& D) { return D.Width(); }, 2},
      {"EditWidth", "5,5", [](const TXDecal& D) { return D.Width(); }, 5.5f},
      {"EditHeight", "-3", [](const TXDecal& D) { return D.Height(); }, 2},
      {"EditTexScaleX", "4", [](const TXDecal& D) { return D.TexScale().X; }, 4},
      {"EditScaleFactorY", "x", [](const TXDecal& D) { return D.ScaleFactor().Y; }, 1},
      {"EditPositionY", "6", [](const TXDecal& D) { return D.Position()->Z(); }, 6},
      {"EditSelectionColorG", "", [](const TXDecal& D) { return D.SelectionColor.Y; }, 1},
      {"EditTexRollAngle", "30", [](const TXDecal& D) { return D.RollAngle(); }, 30},
  };
  for (const TCase& C : Cases) {
    // All rows fail on the same line, so the trace adds the field and its text to the message.
    SCOPED_TRACE(std::string(C.Field) + "=" + C.Text);
    DecalField(Form, C.Field)->setText(C.Text);
    EXPECT_FLOAT_EQ(C.Read(Decal), C.Stored);
  }
  // One component at a time: the others stay.
  EXPECT_EQ(Decal.TexScale().Y, 3);
  // The table wrote 4 to X alone; 3 and 7 still come from SetTexScale at the top.
  EXPECT_EQ(Decal.TexScale().Z, 7);
  EXPECT_EQ(Decal.Position()->X(), 1);
  EXPECT_EQ(Decal.Position()->Y(), 9) << "the height stays";
  DecalField(Form, "EditMaterialLibMaterialName")->setText("");
  EXPECT_EQ(Decal.Material()->LibMaterialName(), "mud") << "an empty name is not applied";
  FindControl<QCheckBox>(&Form, "CheckBoxTexOffsetByRotate")->setChecked(true);
  EXPECT_TRUE(Decal.TexOffsetByRotate);

  // Unbound, the fields keep their texts and edit nothing.
  Form.SetDecal(nullptr);
  // 5.5 is the width left by the "5,5" row, so the 9 typed here must not arrive.
  DecalField(Form, "EditWidth")->setText("9");
  EXPECT_FLOAT_EQ(Decal.Width(), 5.5f);
  // The decal is freed while the form is still bound to it. The form has to drop its pointer by
  // itself, as nobody calls SetDecal(nullptr) here.
  auto Doomed = std::make_unique<TXDecal>(nullptr);
  Form.SetDecal(Doomed.get());
  Doomed.reset();
  EXPECT_EQ(Form.Decal(), nullptr);
  // No expectation follows: the step passes if the edit does not reach for the freed decal.
  DecalField(Form, "EditWidth")->setText("7");
}

namespace {

// A decal library of two items in a file of the program folder, and the window bound to it.
struct TDecalCollectionTest : ::testing::Test
{
  // The file is written before the window is bound, so the list fills from a finished library and
  // Filename already has a file behind it. The save is checked with EXPECT because the ASSERT
  // macros return from the function, which a constructor does not allow.
  TDecalCollectionTest()
  {
    Collection.AddItem()->Name = "road";
    Collection.AddItem()->Name = "mud";
    // A width that differs from the default of 2 lets later tests tell that decal values, and not
    // just names, came through the edit window or the file.
    Collection.GetDecal(1)->SetWidth(6);
    EXPECT_TRUE(Collection.SaveToFile(Folder.Engine("decals.cfg")));
    Collection.SetFileName(".\\decals.cfg");
    Form->SetDecalCollection(&Collection);
  }
  // The windows are shared between tests, so they are freed here to keep one test's state out of
  // the next. This body runs before the members are destroyed, so the library and the folder still
  // exist while the windows go.
  ~TDecalCollectionTest() override
  {
    FreeFormDecalCollection();
    FreeFormDecalEdit();
  }
  QListWidget* List() const { return FindControl<QListWidget>(Form, "ListBoxDecalCollection"); }

  // Members are built in this order and destroyed in reverse: the folder and the scripted dialogs
  // are in place before the window is fetched, and they outlive the library.
  TWindowProgramFolder Folder;
  TScriptedDialogs Dialogs;
  TXDecalCollection Collection;
  TFormDecalCollection* Form = GetFormDecalCollection();
};

}  // namespace

TEST_F(TDecalCollectionTest, ItemCommandsChangeTheLibraryAndMarkItModified)
{
  EXPECT_EQ(Form->windowTitle(), "Decal");
  ASSERT_EQ(List()->count(), 2);
  EXPECT_FALSE(FindControl<QPushButton>(Form, "ButtonEdit")->isEnabled());
  List()->setCurrentRow(1);
  EXPECT_TRUE(FindControl<QPushButton>(Form, "ButtonEdit")->isEnabled());
  Form->ButtonEditClick();
  EXPECT_EQ(GetFormDecalEdit()->Decal(), Collection.GetDecal(1));
  EXPECT_EQ(FindControl<QLineEdit>(GetFormDecalEdit(), "EditWidth")->text(), "6");
  // Opening the edit window is enough to set the flag, though no value has changed yet.
  EXPECT_TRUE(Form->Modified);

  // The answer must be queued before the click, since the command asks for the name while it runs.
  Dialogs->QueueInput(true, u"river");
  Form->ButtonEditNameClick();
  EXPECT_EQ(Collection.GetItem(1)->Name, "river");
  EXPECT_EQ(List()->item(1)->text(), "river");
  Dialogs->QueueInput(true, u"gravel");
  Form->ButtonAddClick();
  ASSERT_EQ(Collection.GetCount(), 3);
  EXPECT_EQ(Collection.GetItem(2)->Name, "gravel");
  // Index 1 is the second input dialog, the one for adding; index 0 was the rename.
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckInput)[1].Text, u"Prompt");
  // Removing "road" moves "river" up to row 0. No row stays selected, so the remove button goes
  // off again.
  List()->setCurrentRow(0);
  Form->ButtonRemoveClick();
  EXPECT_EQ(Collection.GetCount(), 2);
  EXPECT_EQ(List()->item(0)->text(), "river");
  EXPECT_FALSE(FindControl<QPushButton>(Form, "ButtonRemove")->isEnabled());
}

TEST_F(TDecalCollectionTest, SaveAsKeepsTheNewNameAndClosingAsksOnlyAfterAnEdit)
{
  Dialogs->QueueInput(true, u"gravel");
  Form->ButtonAddClick();
  Dialogs->QueueFileName(true, Folder.Engine("copy.cfg"));
  ASSERT_TRUE(Form->SaveAsClick());
  // The dialog returned a full path; the form and the library both keep it relative to the program
  // folder.
  EXPECT_EQ(Form->Filename, ".\\copy.cfg");
  EXPECT_EQ(Collection.FileName(), ".\\copy.cfg");
  EXPECT_FALSE(Form->Modified);
  EXPECT_TRUE(Form->Close());
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  // Yes writes the new file, not the original.
  const auto Original = std::filesystem::last_write_time(Folder.Path() / "decals.cfg");
  // Close has only hidden the window, so it can be edited again without a new binding.
  List()->setCurrentRow(0);
  Form->ButtonRemoveClick();
  // With the copy deleted, its presence after Yes proves that closing wrote it, and the unchanged
  // time stamp shows that the original was left alone.
  std::filesystem::remove(Folder.Path() / "copy.cfg");
  Dialogs->QueueAnswer(mrYes);
  EXPECT_TRUE(Form->Close());
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>{"Save changes ?"});
  EXPECT_TRUE(std::filesystem::exists(Folder.Path() / "copy.cfg"));
  EXPECT_EQ(std::filesystem::last_write_time(Folder.Path() / "decals.cfg"), Original);

  // Names outside the program, user and temp folders are refused, and nothing is read or written.
  Dialogs->ClearCalls();
  Dialogs->QueueFileName(true, "\\elsewhere\\decals.cfg");
  Form->OpenClick();
  // The refused name must not replace the current one, or the next save would go there.
  EXPECT_EQ(Form->Filename, ".\\copy.cfg");
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("\\elsewhere\\decals.cfg lies outside the program, user and temp folders"), std::string::npos);
}

TEST_F(TDecalCollectionTest, OpenAndLoadMaterialReadFilesOfTheProgramFolder)
{
  TXMaterialLibraryInterface Materials;
  Materials.AddMaterial("mud.summer");
  ASSERT_TRUE(Materials.SaveToFile(Folder.Engine("decals.mat")));
  List()->setCurrentRow(0);
  Dialogs->QueueFileName(true, Folder.Engine("decals.mat"));
  Form->LoadMaterialClick();
  EXPECT_EQ(FindControl<QLineEdit>(Form, "EditDecalCollectionMaterialLibraryInterface")->text(), ".\\decals.mat");
  EXPECT_EQ(Collection.MaterialLibraryInterface()->GetCountMaterials(), 1);
  // Loading materials does not count as an edit of the decal library.
  EXPECT_FALSE(Form->Modified);

  TXDecalCollection Other;
  // Binding an empty library clears the list at once, so the two rows seen later can only come
  // from the file that Open reads into it.
  Form->SetDecalCollection(&Other);
  EXPECT_EQ(List()->count(), 0);
  Dialogs->QueueFileName(true, Folder.Engine("decals.cfg"));
  Form->OpenClick();
  EXPECT_EQ(Form->Filename, ".\\decals.cfg");
  EXPECT_EQ(List()->count(), 2);
  EXPECT_FLOAT_EQ(Other.GetDecal(1)->Width(), 6);

  // A library that goes empties the window; its commands do nothing then.
  {
    // The library dies at the end of the block while bound, and the window has to let go of it.
    TXDecalCollection Doomed;
    Form->SetDecalCollection(&Doomed);
  }
  EXPECT_EQ(Form->DecalCollection(), nullptr);
  Form->ButtonAddClick();
  Form->ButtonRemoveClick();
  // Add gives up before it asks for a name, so no input dialog was called.
  EXPECT_TRUE(Dialogs->CallsOf(TScriptedDialogService::dckInput).empty());
}

namespace {

// Four buttons named alpha, beta, gamma, alphabet.
struct TButtonCollectionTest : ::testing::Test
{
  TButtonCollectionTest()
  {
    for (const char* Name : {"alpha", "beta", "gamma", "alphabet"}) {
      TXButtonItem* Item = Collection.AddButton();
      Item->SetName(Name);
      // Each texture name is unique to its button, so a copied look can be traced back to its
      // source.
      Item->Button()->UpProperty()->SetTextureName(String(Name) + "_up");
    }
    Collection.SaveToFile(Folder.Engine("buttons.cfg"));
    Collection.SetFileName(".\\buttons.cfg");
    Form->SetClassButtonCollection(&Collection);
  }
  // The colour dialog is shared as well and one test opens it, so it is freed along with the
  // collection window.
  ~TButtonCollectionTest() override
  {
    FreeFormButtonCollection();
    FreeColorEditorForm();
  }
  QListWidget* List() const { return FindControl<QListWidget>(Form, "ListBoxButtonList"); }
  QLineEdit* Edit(const char* AName) const { return FindControl<QLineEdit>(Form, AName); }
  TXButton* Button(Integer AIndex) const { return Collection.GetItem(AIndex)->Button(); }
  // Each row is added to the selection and made current, so the last one listed ends up as the
  // current button: {0, 1, 3} selects three and makes 3 current. clearSelection comes first
  // because Select adds to whatever is already selected.
  void Select(std::initializer_list<int> ARows)
  {
    List()->clearSelection();
    for (int Row : ARows)
      List()->setCurrentRow(Row, QItemSelectionModel::Select);
  }

  TWindowProgramFolder Folder;
  TScriptedDialogs Dialogs;
  TXButtonCollection Collection;
  TFormButtonCollection* Form = GetFormButtonCollection();
};

}  // namespace

TEST_F(TButtonCollectionTest, ValuesGoIntoEverySelectedButtonAndTheNameIntoTheCurrentOne)
{
  EXPECT_FALSE(Edit("EditButtonWidth")->isEnabled());
  EXPECT_EQ(Edit("EditButtonTileScaleWidth")->text(), "1");
  Select({0, 1, 3});
  EXPECT_EQ(Form->CurrentItem(), Collection.GetItem(3));
  EXPECT_EQ(Edit("EditButtonName")->text(), "alphabet");
  Edit("EditButtonWidth")->setText("200");
  for (Integer I : {0, 1, 3})
    EXPECT_EQ(Button(I)->Width(), 200) << I;
  EXPECT_NE(Button(2)->Width(), 200);
  Edit("EditButtonName")->setText("omega");
  EXPECT_EQ(Collection.GetItem(3)->Name(), "omega");
  EXPECT_EQ(Collection.GetItem(0)->Name(), "alpha");
  EXPECT_EQ(List()->item(3)->text(), "omega");
  FindControl<QComboBox>(Form, "ComboBoxHAlign")->setCurrentText("halMiddle");
  // Button 1 is selected but not current, so the value must have gone to the whole selection.
  EXPECT_EQ(Button(1)->HAlign(), 2);
  FindControl<QCheckBox>(Form, "CheckBoxProcessKeyboradEvents")->setChecked(true);
  EXPECT_TRUE(Button(0)->Events().Contains(ceKeyPress));
  // The looks: the chosen tab's look of each selected button.
  FindControl<QTabBar>(Form, "TabControlProperty")->setCurrentIndex(3);
  // Tab 3 is the disabled look; the up look must keep its offset of 0.
  Edit("EditPropertyXOffset")->setText("5");
  EXPECT_EQ(Button(0)->DisableProperty()->XOffset(), 5);
  EXPECT_EQ(Button(0)->UpProperty()->XOffset(), 0);
  // Gives the chosen tab's look the texture of the same button's up look, for each selected
  // button. Button 2 is not selected and stays empty.
  Form->TestBtnClick();
  EXPECT_EQ(Button(1)->DisableProperty()->TextureName(), "beta_up");
  EXPECT_EQ(Button(2)->DisableProperty()->TextureName(), "");
  // The edit shows the current button, 3. Its texture still carries the old name because the
  // rename to "omega" did not touch it.
  EXPECT_EQ(Edit("EditPropertyMaterialName")->text(), "alphabet_up");
  // The text colour through the colour dialog.
  QTimer::singleShot(0, [] {
    GetColorEditorForm()->ColorEditor()->SetColor({0, 1, 0, 1});
    FindControl<QPushButton>(GetColorEditorForm(), "ButtonApply")->click();
  });
  // This call blocks in the modal dialog. The timer set before it fires inside the dialog's event
  // loop, picks green and applies it; set afterwards, it would never get to run.
  Form->TextColorDblClick();
  EXPECT_EQ(Button(1)->DisableProperty()->TextColor().X, 0.0f);
  EXPECT_EQ(Button(2)->DisableProperty()->TextColor().X, 1.0f) << "not selected";
  EXPECT_TRUE(Form->Modified);
}

TEST_F(TButtonCollectionTest, MovesStopAtTheEndsAndTheSearchFindsTheLastMatch)
{
  Select({0});
  Form->MoveClick(-1);
  EXPECT_EQ(Collection.GetItem(0)->Name(), "alpha");
  // A move that goes nowhere must not mark the library as changed.
  EXPECT_FALSE(Form->Modified);
  Form->MoveClick(1);
  EXPECT_EQ(Collection.GetItem(1)->Name(), "alpha");
  EXPECT_EQ(List()->item(1)->text(), "alpha");
  // The selection follows the moved button, so repeated moves carry the same one along.
  EXPECT_EQ(List()->currentRow(), 1);
  EXPECT_TRUE(Form->Modified);
  Select({3});
  Form->MoveClick(1);
  EXPECT_EQ(Collection.GetItem(3)->Name(), "alphabet");
  Dialogs->QueueInput(true, u"ALPHA");
  Form->SearchButtonClick();
  EXPECT_EQ(Form->CurrentItem()->Name(), "alphabet");
  const auto Asked = Dialogs->CallsOf(TScriptedDialogService::dckInput);
  ASSERT_EQ(Asked.size(), 1u);
  EXPECT_EQ(Asked[0].Caption, u"Search button");
  EXPECT_EQ(Asked[0].Text, u"Button name");
}

TEST_F(TButtonCollectionTest, SaveClearsTheQuestionAndSaveAsKeepsTheNewName)
{
  Select({1});
  Edit("EditButtonLeft")->setText("12");
  // Save writes to the name the library already has, buttons.cfg, without asking for one.
  ASSERT_TRUE(Form->SaveClick());
  EXPECT_FALSE(Form->Modified);
  EXPECT_TRUE(Form->Close());
  EXPECT_TRUE(Dialogs->MessageTexts().empty());

  Dialogs->QueueFileName(true, Folder.Engine("copy.cfg"));
  ASSERT_TRUE(Form->SaveAsClick());
  EXPECT_EQ(Form->Filename, ".\\copy.cfg");
  EXPECT_EQ(Collection.FileName(), ".\\copy.cfg");
  // The next edit and Yes on closing go to the new file.
  Select({2});
  Edit("EditButtonTop")->setText("40");
  // Deleted so that the load below can read nothing but what Yes writes on closing.
  std::filesystem::remove(Folder.Path() / "copy.cfg");
  Dialogs->QueueAnswer(mrYes);
  EXPECT_TRUE(Form->Close());
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>{"Save changes ?"});
  // Fresh collections read both files back, so the checks see what is on disk and not what the
  // window holds in memory.
  TXButtonCollection Read;
  ASSERT_TRUE(Read.LoadFromFile(".\\copy.cfg"));
  EXPECT_EQ(Read.GetItem(2)->Button()->PositionY(), 40);
  TXButtonCollection Original;
  ASSERT_TRUE(Original.LoadFromFile(".\\buttons.cfg"));
  // The top of 40 was typed after Save as and is missing here, while the left of 12 from the first
  // save is present.
  EXPECT_EQ(Original.GetItem(2)->Button()->PositionY(), 0);
  EXPECT_EQ(Original.GetItem(1)->Button()->PositionX(), 12);
}

TEST_F(TButtonCollectionTest, AddAndRemoveAndAFreedLibrary)
{
  Dialogs->QueueInput(true, u"delta");
  Form->ButtonAddClick();
  ASSERT_EQ(Collection.Count(), 5);
  EXPECT_EQ(Form->CurrentItem()->Name(), "delta");
  EXPECT_EQ(Edit("EditButtonName")->text(), "delta");
  // The rows are alpha, gamma and delta of five. Removal has to allow for shifting indexes: once
  // row 0 is gone, old row 2 is row 1, and index 2 would hit alphabet.
  Select({0, 2, 4});
  Form->ButtonRemoveClick();
  ASSERT_EQ(Collection.Count(), 2);
  EXPECT_EQ(Collection.GetItem(0)->Name(), "beta");
  EXPECT_EQ(Collection.GetItem(1)->Name(), "alphabet");
  {
    TXButtonCollection Doomed;
    Doomed.AddButton();
    Form->SetClassButtonCollection(&Doomed);
    // A button is selected when its library dies, so the window must forget the current item as
    // well as the library.
    Select({0});
  }
  EXPECT_EQ(Form->ClassButtonCollection(), nullptr);
  EXPECT_EQ(List()->count(), 0);
  Form->ButtonAddClick();
  Form->TestBtnClick();
  // The one call is the "delta" prompt from the start; Add without a library asked nothing.
  EXPECT_TRUE(Dialogs->CallsOf(TScriptedDialogService::dckInput).size() == 1);
}
