// The material library window over libraries read from files made here, the material library
// interface collection window over the sample project's list, and the three texture image editors
// over images made here; the boxes and dialogs answered by the scripted dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <random>

#include "editor/environment/part_windows.h"
#include "editor/environment/material_library_forms.h"
#include "editor/environment/texture_image_editors.h"
#include "editor/shell/material_library_forms.h"
#include "editor/shell/vector_editor.h"
#include "editor_windows_fixture.h"
#include "game/environment/environment.h"
#include "game/environment/particle_cubes.h"
#include "game/environment/sky_dome.h"
#include "game/project/project.h"
#include "game/render/pfx.h"
#include "game/terrain/decals.h"
#include "editor/shell/window_table.h"
#include "game/project/resource.h"
#include "game/terrain/height_field.h"
#include "game/terrain/terrain.h"
#include "game/materials/material_interface.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/codepage.h"

namespace {

// Each test puts a library, a project list or an image into a known state, queues the answers its
// dialogs will need, presses a control or triggers a menu action, and then compares three places:
// the object itself, what the controls show and what a fresh read finds on disk. Answers are
// queued before the press, because the dialog is asked while the press is still being handled. The
// library tests bind the form behind Window to a library of their own, mostly a local one, so they
// also lean on that form dropping a library that is destroyed.
class TMaterialWindowsTest : public TEditorWindowsTest
{
protected:
  // The base receives the registration of the windows and a callback that frees the three forms.
  // The forms come from Get functions and no member here owns them, so this callback is how the
  // fixture can dispose of them.
  TMaterialWindowsTest()
      : TEditorWindowsTest(RegisterEnvironmentPartWindows, [] {
          FreeEnvironmentMaterialForms();
          FreeFormMaterialLibrary();
          FreeVectorEditorForm();
        })
  {
  }
  // The name may contain subfolders, as "data/materials/materials.medium.cfg" does. The result is
  // a whole path in the engine's spelling, which is also the form the scripted file dialogs hand
  // out.
  String File(const char* AName) const { return NativeToEngineName((Folder.Program() / AName).string()); }
  // A library file of the program folder with materials of these names.
  void WriteLibrary(const char* AFile, std::initializer_list<const char*> ANames) const
  {
    // This library ends with the call, so a test that loads the file later gets objects of its own
    // and shares nothing with the writer.
    TQVRMaterialLibrary Library(nullptr);
    for (const char* Name : ANames)
      Library.Materials()->Add()->SetName(Name);
    Library.SaveToFile(File(AFile));
  }
  // The names of the materials of a library file.
  std::vector<String> NamesIn(const char* AFile) const
  {
    // Reading into a fresh library shows what is really on disk, not what the window's library
    // holds in memory.
    TQVRMaterialLibrary Library(nullptr);
    Library.LoadFromFile(File(AFile));
    std::vector<String> Names;
    for (Integer I = 0; I < Library.Materials()->Count(); ++I)
      Names.push_back(Library.Materials()->GetItem(I)->Name());
    return Names;
  }
  // The fixed seed yields the same bytes on each run, so a reader that refuses the noise once
  // refuses it every time.
  void WriteNoise(const char* AName, size_t ASize, unsigned ASeed = 11) const
  {
    std::mt19937 Random(ASeed);
    std::string Bytes(ASize, '\0');
    // Each 32-bit number is cut down to one byte, so zero bytes and line ends can occur in the
    // middle of the data.
    for (char& C : Bytes)
      C = char(Random());
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // caller opens it. Binary mode keeps the bytes from being translated as line ends.
    std::ofstream(Folder.Program() / AName, std::ios::binary) << Bytes;
  }
  // The comparison is exact, with no tolerance. That holds for the colours used here, whose parts
  // are 0 and 1 and are copied rather than computed.
  static bool SameVector(const TVector4f& A, const TVector4f& B)
  {
    return A.X == B.X && A.Y == B.Y && A.Z == B.Z && A.W == B.W;
  }
  // The name must be that of an existing action, since the callers use the result without a null
  // check.
  static QAction* Command(QWidget* AForm, const char* AName) { return AForm->findChild<QAction*>(AName); }
  static void Click(QWidget* AForm, const char* AName)
  {
    auto* Button = FindControl<QAbstractButton>(AForm, AName);
    // A failed ASSERT leaves only this helper. The calling test is marked as failed but carries on
    // with its next line.
    ASSERT_NE(Button, nullptr) << AName;
    // Qt ignores click() on a disabled button, so a press without effect can also mean that the
    // button was off.
    Button->click();
  }
  static void SelectRow(QListWidget* AList, int ARow)
  {
    // ClearAndSelect drops rows selected earlier, which matters in a list that allows several
    // selected rows.
    AList->setCurrentRow(ARow, QItemSelectionModel::ClearAndSelect);
    // Setting the row from code does not raise itemClicked, so the signal is sent by hand for
    // handlers that wait for a mouse click. The row must exist.
    emit AList->itemClicked(AList->item(ARow));
  }
  static QStringList Lines(const QListWidget* AList)
  {
    QStringList L;
    for (int I = 0; I < AList->count(); ++I)
      L << AList->item(I)->text();
    return L;
  }

  // Member initialisers run after the base constructor, so the form is fetched once the fixture is
  // set up. A new fixture object is made for each test, so the reference is taken anew and does
  // not outlive the form that the callback frees.
  TFormQVRMaterialLibrary& Window = *GetFormQVRMaterialLibrary();
};

}  // namespace

// ---- the material library window

// The windows that open the library window (the particle cubes, the PFX manager, the sky dome)
// bind it to their library by name.
TEST_F(TMaterialWindowsTest, TheLibraryWindowBindsEachLibraryByItsName)
{
  TXProject* P = Form->Project();
  TXEnvironment* Env = P->Environment();
  // Each bind name is paired with the library object its owner holds. The check below compares
  // pointers, so a copy with the same materials would not pass.
  const struct
  {
    const char* Name;
    TQVRMaterialLibrary* Library;
  } Cases[] = {
    {"env", Env->ParticleCubeManager()->MaterialLibraryInterface()->MaterialLibrary()},
    {"decal", P->Resource()->DecalCollection()->MaterialLibraryInterface()->MaterialLibrary()},
    {"tileset", P->Terrain()->HeightField()->MaterialLibrary()},
    {"pfx", P->Resource()->PFXCollection()->MaterialLibrary()},
    {"skydome", Env->SkyDome()->MaterialLibrary()},
  };
  const TXToolWindowRow* Row = FindToolWindow("TFormQVRMaterialLibrary");
  ASSERT_NE(Row, nullptr);
  for (const auto& C : Cases) {
    ASSERT_NE(C.Library, nullptr) << C.Name;
    // A new string for each case keeps the message of one failed bind out of the report of the
    // next.
    String Error;
    EXPECT_TRUE(Row->Bind(*Form, Window, C.Name, Error)) << C.Name << ": " << Error;
    EXPECT_EQ(Window.ClassMaterialLibrary(), C.Library) << C.Name;
  }
  String Error;
  // An unknown name makes Bind return false and put the name into its message, which the editor
  // can then show.
  EXPECT_FALSE(Row->Bind(*Form, Window, "moon", Error));
  EXPECT_NE(Error.find("no material library moon"), String::npos) << Error;
}

TEST_F(TMaterialWindowsTest, SaveIsOfferedOnlyWithMaterialsAndWritesTheBoundLibrarysOwnFile)
{
  // The two files differ in content, so a save that went to the wrong one shows up in the names
  // read back.
  WriteLibrary("a.mat", {"Sand", "Rock"});
  WriteLibrary("b.mat", {"Snow"});
  TQVRMaterialLibrary A(nullptr), B(nullptr), Empty(nullptr);
  A.LoadFromFile(File("a.mat"));
  B.LoadFromFile(File("b.mat"));
  Window.SetClassMaterialLibrary(&Empty);
  EXPECT_FALSE(Command(&Window, "MenuSave")->isEnabled());
  EXPECT_FALSE(Command(&Window, "MenuSaveAs")->isEnabled());
  EXPECT_EQ(Window.Filename, "") << "a library made in memory has no file";
  // Add asks for the name in an input box, so the answer has to be waiting before the click.
  Dialogs->QueueInput(true, u"Gravel");
  Click(&Window, "ButtonFrmQVRMaterialLibraryAdd");
  EXPECT_EQ(Empty.Materials()->Count(), 1);
  EXPECT_TRUE(Command(&Window, "MenuSave")->isEnabled());
  EXPECT_TRUE(Window.Modified);

  // Two loaded libraries are bound in turn, so a window that held on to the first file name would
  // write the second library into a.mat.
  Window.SetClassMaterialLibrary(&A);
  EXPECT_EQ(Window.Filename, A.FileName());
  Window.SetClassMaterialLibrary(&B);
  // The flag was set by the Add on the empty library. Binding another library must clear it, or
  // the close would ask about edits that belong elsewhere.
  EXPECT_FALSE(Window.Modified);
  // The material is added past the window, whose Modified flag is still false. Save must write the
  // library's present contents and not depend on that flag.
  B.Materials()->Add()->SetName("Ice");
  Command(&Window, "MenuSave")->trigger();
  EXPECT_EQ(NamesIn("b.mat"), (std::vector<String>{"Snow", "Ice"})) << "the second library's own file";
  EXPECT_EQ(NamesIn("a.mat"), (std::vector<String>{"Sand", "Rock"})) << "the first library's file is untouched";

  // Without a file "Save" asks where, as "Save as..." does.
  Window.SetClassMaterialLibrary(&Empty);
  // Empty still holds "Gravel" from the Add above but has no file name, which is what makes Save
  // open the file dialog.
  Dialogs->QueueFileName(true, File("gravel.mat"));
  Command(&Window, "MenuSave")->trigger();
  EXPECT_EQ(NamesIn("gravel.mat"), std::vector<String>{"Gravel"});
  // The dialog gave the whole path. A file inside the program folder is remembered relative to it,
  // here as ".\gravel.mat".
  EXPECT_EQ(Empty.FileName(), ".\\gravel.mat");
  EXPECT_FALSE(Window.Modified);
}

TEST_F(TMaterialWindowsTest, TheDetailsShowARenameTheSecondTexturesAndTheScaleKeepsNoZero)
{
  WriteLibrary("a.mat", {"Sand", "Rock", "Grass"});
  TQVRMaterialLibrary L(nullptr);
  L.LoadFromFile(File("a.mat"));
  // The lower-case spelling differs from the material's name "Grass" on purpose, so the box has to
  // match without regard to case.
  L.Materials()->GetItem(0)->SetTexture2Name("grass");
  Window.SetClassMaterialLibrary(&L);
  SelectRow(Window.ListBoxMaterials, 0);
  auto* Name = FindControl<QLineEdit>(&Window, "EditFrmQVRMaterialLibraryName");
  ASSERT_NE(Name, nullptr);
  EXPECT_TRUE(Name->isEnabled());
  EXPECT_FALSE(FindControl<QLineEdit>(&Window, "EditFrmQVRMaterialLibraryShader")->isEnabled());
  EXPECT_EQ(Window.ComboBoxTexture2->count(), 3) << "a blank and the two others";
  EXPECT_EQ(Window.ComboBoxTexture2->currentText(), "Grass") << "found without regard to case";
  // Index 0 is the blank entry, and choosing it clears the second texture's name.
  Window.ComboBoxTexture2->setCurrentIndex(0);
  EXPECT_EQ(L.Materials()->GetItem(0)->Texture2Name(), "");

  // setText raises the change signal, so the rename happens at once. "Rock" is taken by the second
  // material, so the library hands out another name. The test reads that name back instead of
  // assuming how it is formed.
  Name->setText("Rock");
  const String Given = L.Materials()->GetItem(0)->Name();
  EXPECT_NE(Given, "Rock") << "the library keeps names unique";
  EXPECT_EQ(Window.ListBoxMaterials->item(0)->text().toStdString(), Given);

  // The flag is reset so that the check further down speaks for the scale alone and not for the
  // rename.
  Window.Modified = false;
  TVectorEditorForm* Vector = GetVectorEditorForm();
  // The click below does not return until the vector editor is closed, so the typing and the press
  // of its button are arranged beforehand. They run from the event loop while the editor is open.
  QTimer::singleShot(0, Vector, [Vector] { Vector->SetTexts(2, 0, 3); });
  Vector->ClickInTurn({"BBok"}, 20);
  Click(&Window, "ButtonFrmQVRMaterialLibraryTextureScale");
  const TQVRCoordinates& Scale = *L.Materials()->GetItem(0)->TextureScale();
  EXPECT_EQ(Scale.X(), 2);
  EXPECT_EQ(Scale.Y(), 1) << "a scale of 0 is stored as 1";
  EXPECT_EQ(Scale.Z(), 3);
  EXPECT_TRUE(Window.Modified);
  // The edit must show the stored scale with its corrected 1, not the 0 that was typed.
  EXPECT_EQ(FindControl<QLineEdit>(&Window, "EditFrmQVRMaterialLibraryTextureScale")->text().toStdString(), Scale.GetAsString());
}

TEST_F(TMaterialWindowsTest, AssignCopiesTheFacesToTheSelectedLinesAndTheSearchSelectsTheLastExactMatch)
{
  TQVRMaterialLibrary L(nullptr);
  // The first and the last name differ only in case, and "Plain" is the beginning of "Plain2". The
  // search further down depends on both being told apart.
  for (const char* N : {"Red", "Plain", "Plain2", "red"})
    L.Materials()->Add()->SetName(N);
  // Front and back get different colours, so swapping the faces, or copying one onto both, would
  // be noticed.
  L.Materials()->GetItem(0)->Material()->FrontProperties()->Diffuse()->SetColor({1, 0, 0, 1});
  L.Materials()->GetItem(0)->Material()->GetBackProperties()->Diffuse()->SetColor({0, 0, 1, 1});
  Window.SetClassMaterialLibrary(&L);
  // Rows 1 and 2 are the targets. Row 3 stays unselected as the control that must keep its own
  // colour.
  Window.ListBoxMaterials->item(1)->setSelected(true);
  Window.ListBoxMaterials->item(2)->setSelected(true);
  Window.ComboBoxAssign->setCurrentIndex(0);
  Click(&Window, "ButtonAssign");
  for (Integer I : {1, 2}) {
    EXPECT_TRUE(SameVector(L.Materials()->GetItem(I)->Material()->FrontProperties()->Diffuse()->Color(), {1, 0, 0, 1})) << I;
    EXPECT_TRUE(SameVector(L.Materials()->GetItem(I)->Material()->GetBackProperties()->Diffuse()->Color(), {0, 0, 1, 1})) << I;
  }
  EXPECT_FALSE(SameVector(L.Materials()->GetItem(3)->Material()->FrontProperties()->Diffuse()->Color(), {1, 0, 0, 1}));
  EXPECT_FALSE(Window.Modified) << "assigning faces is no edit the close asks about";

  Dialogs->QueueInput(true, u"red");
  Command(&Window, "MenuSearchByName")->trigger();
  EXPECT_EQ(Window.ListBoxMaterials->currentRow(), 3) << "case counts";
  // Only the search has asked for input up to here, so a single recorded box also shows that
  // Assign asks nothing.
  const auto Inputs = Dialogs->CallsOf(TScriptedDialogService::dckInput);
  ASSERT_EQ(Inputs.size(), 1u);
  EXPECT_EQ(Inputs[0].Caption, u"Input Box");

  // After a Remove the materials to assign from are the library's as they are now.
  SelectRow(Window.ListBoxMaterials, 0);
  Click(&Window, "ButtonFrmQVRMaterialLibraryRemove");
  ASSERT_EQ(Window.ComboBoxAssign->count(), 3);
  EXPECT_EQ(Window.ComboBoxAssign->itemText(0), "Plain");
  Window.ComboBoxAssign->setCurrentIndex(2);
  Window.ListBoxMaterials->item(0)->setSelected(true);
  Click(&Window, "ButtonAssign");
  // "Plain" still carried the red faces from the first Assign. It loses them now because index 2
  // means "red", which was not given that colour.
  EXPECT_FALSE(SameVector(L.Materials()->GetItem(0)->Material()->FrontProperties()->Diffuse()->Color(), {1, 0, 0, 1}))
      << "the plain material took the faces of \"red\", not of the removed \"Red\"";
}

TEST_F(TMaterialWindowsTest, AMaterialFileThatDoesNotReadLeavesTheLibraryAsItWas)
{
  WriteLibrary("a.mat", {"Sand"});
  WriteLibrary("b.mat", {"Snow", "Ice"});
  WriteNoise("noise.mat", 4096);
  TQVRMaterialLibrary L(nullptr);
  L.LoadFromFile(File("a.mat"));
  Window.SetClassMaterialLibrary(&L);
  // The reader refuses the noise with one message, and the material and the file name from before
  // must both remain.
  Dialogs->QueueFileName(true, File("noise.mat"));
  Command(&Window, "MenuOpen")->trigger();
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("noise.mat: not a material library"), String::npos) << Dialogs->MessageTexts()[0];
  EXPECT_EQ(L.Materials()->Count(), 1);
  EXPECT_EQ(Window.Filename, File("a.mat")) << "the file the library was read from";

  Dialogs->QueueFileName(true, File("b.mat"));
  Command(&Window, "MenuOpen")->trigger();
  EXPECT_EQ(Lines(Window.ListBoxMaterials), (QStringList{"Snow", "Ice"}));
  // Opening through the window shortens the name to the program folder, while the direct
  // LoadFromFile above kept the whole path.
  EXPECT_EQ(Window.Filename, ".\\b.mat");
  EXPECT_EQ(L.FileName(), ".\\b.mat");
}

TEST_F(TMaterialWindowsTest, ALibraryFileOutsideTheProgramFolderIsWrittenAndReadUnderItsWholeName)
{
  // A folder beside the program folder has no ".\" form, so its files must keep their whole names
  // in both the window and the library.
  const std::filesystem::path Outside = Folder.Program().parent_path() / "outside";
  std::filesystem::create_directories(Outside);
  const String Far = NativeToEngineName((Outside / "far.mat").string());
  WriteLibrary("a.mat", {"Sand", "Rock"});
  TQVRMaterialLibrary L(nullptr);
  L.LoadFromFile(File("a.mat"));
  Window.SetClassMaterialLibrary(&L);

  Dialogs->QueueFileName(true, Far);
  Command(&Window, "MenuSaveAs")->trigger();
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  EXPECT_EQ(Window.Filename, Far);
  EXPECT_EQ(L.FileName(), Far);
  L.Materials()->Add()->SetName("Ice");
  // No file name is queued here: after "Save as..." the library owns the far file, and Save has to
  // write there without asking.
  Command(&Window, "MenuSave")->trigger();
  TQVRMaterialLibrary Written(nullptr);
  Written.LoadFromFile(Far);
  ASSERT_EQ(Written.Materials()->Count(), 3);
  EXPECT_EQ(Written.Materials()->GetItem(2)->Name(), "Ice");

  // Opening a.mat first replaces the contents, so the later open of the far file must really read
  // it. The two names also show that Save left a.mat alone.
  Dialogs->QueueFileName(true, File("a.mat"));
  Command(&Window, "MenuOpen")->trigger();
  EXPECT_EQ(Lines(Window.ListBoxMaterials), (QStringList{"Sand", "Rock"}));
  Dialogs->QueueFileName(true, Far);
  Command(&Window, "MenuOpen")->trigger();
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  EXPECT_EQ(Lines(Window.ListBoxMaterials), (QStringList{"Sand", "Rock", "Ice"}));
  EXPECT_EQ(Window.Filename, Far);
  EXPECT_EQ(L.FileName(), Far);
}

TEST_F(TMaterialWindowsTest, TheWindowLetsGoOfALibraryThatGoes)
{
  // The pointer lets the test destroy the library while the window is still bound to it.
  auto L = std::make_unique<TQVRMaterialLibrary>(nullptr);
  L->Materials()->Add()->SetName("Sand");
  Window.SetClassMaterialLibrary(L.get());
  SelectRow(Window.ListBoxMaterials, 0);
  L.reset();
  EXPECT_EQ(Window.ClassMaterialLibrary(), nullptr);
  EXPECT_EQ(Window.ListBoxMaterials->count(), 0);
  // Nothing is checked after these two clicks. They pass when the handlers cope with having no
  // library bound.
  Click(&Window, "ButtonFrmQVRMaterialLibraryRemove");
  Click(&Window, "ButtonReloadLib");
}

// ---- the interface collection window

TEST_F(TMaterialWindowsTest, TheInterfaceListAddsRemovesAndAsksBeforeClosing)
{
  OpenToolWindow(*Form, "TFormMaterialLibraryInterfaceCollection");
  TFormMaterialLibraryInterfaceCollection& W = *GetFormMaterialLibraryInterfaceCollection();
  TXResource& R = *Form->Project()->Resource();
  TXMaterialLibraryInterfaceCollection& C = *R.MaterialLibraryInterfaceCollection();
  ASSERT_EQ(Lines(W.ListBoxMaterialLibraryInterface), (QStringList{"Selections", "Brushes", "Objects"}));
  // Remove stays off until a row is chosen, and goes off again after a removal.
  EXPECT_FALSE(W.ButtonRemove->isEnabled());
  SelectRow(W.ListBoxMaterialLibraryInterface, 1);
  EXPECT_EQ(W.EditFileName->text(), ".\\data\\materials\\brushes.mli");
  EXPECT_FALSE(W.CheckBoxLoaded->isEnabled());
  // Typing writes straight through: the interface in the collection and the row of the list both
  // change without a confirming button.
  W.EditName->setText("Ground");
  EXPECT_EQ(C.GetItem(1)->Name, "Ground");
  EXPECT_EQ(W.ListBoxMaterialLibraryInterface->item(1)->text(), "Ground");

  Click(&W, "ButtonAdd");   // the scripted box is cancelled
  Dialogs->QueueInput(true, u"Weather");
  Click(&W, "ButtonAdd");
  const auto Inputs = Dialogs->CallsOf(TScriptedDialogService::dckInput);
  // Both presses opened a box but only the second was answered, so the list grows from three to
  // four and not to five.
  ASSERT_EQ(Inputs.size(), 2u);
  EXPECT_EQ(Inputs[1].Text, u"Prompt");
  ASSERT_EQ(C.GetCount(), 4);
  EXPECT_EQ(C.GetItem(3)->Name, "Weather");

  // An interface the actors name is looked up again once it went.
  TXLODActorLibrary& Actors = *R.LODActorLibrary();
  ASSERT_GT(Actors.Count(), 0);
  Actors.GetItem(0)->SetMaterialLibraryInterfaceName("Weather");
  // The actor finds its interface by name and may hold the pointer. Reading it before the removal
  // makes sure there is something to let go of.
  ASSERT_EQ(Actors.GetItem(0)->MaterialLibraryInterface(), C.GetItem(3));
  SelectRow(W.ListBoxMaterialLibraryInterface, 3);
  Click(&W, "ButtonRemove");
  EXPECT_EQ(C.GetCount(), 3);
  // With "Weather" gone the name finds nothing, so the actor must answer null and not the deleted
  // object.
  EXPECT_EQ(Actors.GetItem(0)->MaterialLibraryInterface(), nullptr);
  EXPECT_FALSE(W.ButtonRemove->isEnabled());

  Dialogs->QueueAnswer(mrCancel);
  // The window must be on screen for the visibility check after the cancelled close to mean
  // anything.
  W.show();
  EXPECT_FALSE(W.Close()) << "Cancel keeps the window open";
  EXPECT_TRUE(W.isVisible());
  // Yes saves the list to its file in the program folder before the window closes, which the
  // parser then confirms from disk.
  Dialogs->QueueAnswer(mrYes);
  EXPECT_TRUE(W.Close());
  TQVRParserEx Saved;
  ASSERT_TRUE(Saved.LoadFromFile(File("data/materials/materials.medium.cfg")));
  // One section is written for each interface. "Weather" was added and removed again, so three
  // remain, and section 1 carries the new name.
  ASSERT_EQ(Saved.Count(), 3);
  EXPECT_EQ(Saved.Section(1)->GetValue("MaterialLibraryInterfaceName"), "Ground");
}

TEST_F(TMaterialWindowsTest, TheInterfaceListOpensAListAndRefusesNoiseAsItWas)
{
  OpenToolWindow(*Form, "TFormMaterialLibraryInterfaceCollection");
  TFormMaterialLibraryInterfaceCollection& W = *GetFormMaterialLibraryInterfaceCollection();
  TXMaterialLibraryInterfaceCollection& C = *Form->Project()->Resource()->MaterialLibraryInterfaceCollection();
  WriteNoise("noise.cfg", 3000);
  Dialogs->QueueFileName(true, File("noise.cfg"));
  Click(&W, "ButtonOpen");
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("noise.cfg: not a material library interface list"), String::npos);
  EXPECT_EQ(C.GetCount(), 3);

  // The answer stays queued while the item is deleted. It is the press of Save that takes it.
  Dialogs->QueueFileName(true, File("two.cfg"));
  C.DeleteItem(0);
  Click(&W, "ButtonSave");
  // "Extra" exists only in memory. Opening the saved list must replace the contents, so it has to
  // vanish rather than stay as a third row.
  C.AddItem("Extra");
  Dialogs->QueueFileName(true, File("two.cfg"));
  Click(&W, "ButtonOpen");
  EXPECT_EQ(Lines(W.ListBoxMaterialLibraryInterface), (QStringList{"Brushes", "Objects"}));
  EXPECT_EQ(C.GetItem(1)->MaterialLibraryInterfaceFileName(), ".\\data\\materials\\objects.mli");

  // A list outside the program folder is written and read under its whole name.
  const std::filesystem::path Outside = Folder.Program().parent_path() / "outside";
  std::filesystem::create_directories(Outside);
  const String Far = NativeToEngineName((Outside / "far.cfg").string());
  Dialogs->QueueFileName(true, Far);
  Click(&W, "ButtonSave");
  C.AddItem("Extra");
  Dialogs->QueueFileName(true, Far);
  Click(&W, "ButtonOpen");
  EXPECT_EQ(Lines(W.ListBoxMaterialLibraryInterface), (QStringList{"Brushes", "Objects"}));
  // The count is still the one message from the noise file, so none of the later saves and opens
  // complained.
  EXPECT_EQ(Dialogs->MessageTexts().size(), 1u);
}

// ---- the texture image editors

TEST_F(TMaterialWindowsTest, TheBlankEditorReadsWAndHAroundALowerCaseX)
{
  struct TCase { const char* Answer; Integer Width, Height; bool Changed; };
  // A width that is no number becomes 256, as "abc x 10" gives 256 by 10, and zeros are raised to
  // 1. Spaces around the numbers are ignored. A capital X does not separate, and a width of 8192
  // passes while 8193 is refused. Refused answers leave the 40 by 30 set before each case.
  const TCase Cases[] = {
      {"128x64", 128, 64, true},   {"abc x 10", 256, 10, true}, {"0 x 0", 1, 1, true},
      {"128 X 64", 40, 30, false}, {"8192 x 2", 8192, 2, true}, {"8193 x 2", 40, 30, false},
      {" 7x 9 ", 7, 9, true},
  };
  TQVRBlankImage Image(nullptr);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Answer);
    Image.SetWidth(40);
    Image.SetHeight(30);
    // Earlier calls are dropped so that Calls[0] and the message list belong to this case alone.
    Dialogs->ClearCalls();
    Dialogs->QueueInput(true, Utf8ToWide(C.Answer));
    EXPECT_EQ(Image.Edit(), C.Changed);
    EXPECT_EQ(Image.Width(), C.Width);
    EXPECT_EQ(Image.Height(), C.Height);
    const auto Calls = Dialogs->Calls();
    ASSERT_FALSE(Calls.empty());
    EXPECT_EQ(Calls[0].Caption, u"Blank Image");
    EXPECT_EQ(Calls[0].Text, u"Enter size");
    // A refused answer gives exactly one message, an accepted one none.
    EXPECT_EQ(Dialogs->MessageTexts(), C.Changed ? std::vector<String>{} : std::vector<String>{"Invalid size"});
  }
  // A cancelled box gives back "40 x 30": the same size, set again.
  Image.SetWidth(40);
  Image.SetHeight(30);
  Dialogs->QueueInput(false);
  EXPECT_TRUE(Image.Edit());
  EXPECT_EQ(Image.Width(), 40);
}

TEST_F(TMaterialWindowsTest, ThePictureFileEditorChangesOnlyADifferentName)
{
  // The texture of a material reports each invalidation of its image.
  TQVRMaterial Material(nullptr);
  TQVRTexture& Texture = *Material.GetTexture();
  Texture.SetImageClassName("TQVRPicFileImage");
  // The cast is valid because the class name set just before made the texture create this kind of
  // image. The two lines must keep their order.
  auto& Image = static_cast<TQVRPicFileImage&>(*Texture.Image());
  Image.SetPictureFileName(".\\data\\flares\\glow.bmp");
  Integer Reports = 0;
  // The counter is attached after the first file name is set, so that change is not counted.
  Texture.OnNotifyChange = [&](TQVRUpdateAbleObject*) { ++Reports; };
  Dialogs->QueueInput(true, u".\\data\\flares\\glow.bmp");
  EXPECT_FALSE(Image.Edit());
  Dialogs->QueueInput(false);
  EXPECT_FALSE(Image.Edit());
  EXPECT_EQ(Reports, 0) << "an unchanged name does not invalidate";
  Dialogs->QueueInput(true, u".\\data\\flares\\Glow.bmp");
  EXPECT_TRUE(Image.Edit()) << "case counts";
  EXPECT_EQ(Image.PictureFileName(), ".\\data\\flares\\Glow.bmp");
  // At least one report is required. How many a single change raises is left open.
  EXPECT_GT(Reports, 0);
  const auto Inputs = Dialogs->CallsOf(TScriptedDialogService::dckInput);
  ASSERT_EQ(Inputs.size(), 3u);
  EXPECT_EQ(Inputs[0].Caption, u"PicFile Image");
  EXPECT_EQ(Inputs[0].Text, u"Enter filename");
}

TEST_F(TMaterialWindowsTest, ThePersistentEditorLoadsAPictureAndKeepsItsOwnOnAFileThatDoesNotRead)
{
  // Width and height differ, and the halves have different colours, so exchanged axes or a picture
  // mirrored left to right would fail the checks below.
  TBitmap Made(6, 4);
  for (Integer Y = 0; Y < 4; ++Y)
    for (Integer X = 0; X < 6; ++X)
      Made.SetPixel(X, Y, X < 3 ? 0x0000FF : 0x00FF00);
  Made.SaveToFile((Folder.Program() / "made.bmp").string());
  WriteNoise("noise.bmp", 2048);
  TQVRPersistentImage Image(nullptr);
  Dialogs->QueueFileName(true, File("made.bmp"));
  EXPECT_TRUE(Image.Edit());
  ASSERT_EQ(Image.GetWidth(), 6);
  EXPECT_EQ(Image.GetHeight(), 4);
  EXPECT_EQ(Image.Picture()->Bitmap()->GetPixel(0, 0), 0x0000FF);
  EXPECT_EQ(Image.Picture()->Bitmap()->GetPixel(5, 3), 0x00FF00);
  const auto Files = Dialogs->CallsOf(TScriptedDialogService::dckFile);
  ASSERT_EQ(Files.size(), 1u);
  EXPECT_EQ(Files[0].FileKind, TPlatformUIHooks::fdkOpenPicture);
  EXPECT_NE(Files[0].Filter.find("*.bmp"), String::npos) << Files[0].Filter;
  EXPECT_NE(Files[0].Filter.find("*.jpg"), String::npos) << Files[0].Filter;

  // One file exists but holds no picture, the other does not exist. Both must end in the same
  // exception type, with the earlier picture kept.
  for (const char* Bad : {"noise.bmp", "missing.bmp"}) {
    SCOPED_TRACE(Bad);
    Dialogs->QueueFileName(true, File(Bad));
    EXPECT_THROW(Image.Edit(), ETexture);
    EXPECT_EQ(Image.GetWidth(), 6) << "the image keeps its picture";
  }
  // A cancelled dialog is no error: Edit returns false and does not throw.
  Dialogs->QueueFileName(false);
  EXPECT_FALSE(Image.Edit());
}

TEST_F(TMaterialWindowsTest, TheModuleMenuShowsTheTilesetAndTheInterfaceListModally)
{
  const TXToolMenuCommand* Tileset = FindToolMenuCommand("Module", "ModuleTilesetItem");
  const TXToolMenuCommand* Collection = FindToolMenuCommand("Module", "ModuleMaterialCollectionItem");
  ASSERT_NE(Tileset, nullptr);
  ASSERT_NE(Collection, nullptr);
  bool WasModal = false;
  // Run does not return while the window is open modally, so the look at its state and the close
  // are posted beforehand and run from the event loop inside it.
  QTimer::singleShot(0, &Window, [&] {
    WasModal = Window.Modal();
    Window.Close();
  });
  Tileset->Run(*Form);
  EXPECT_TRUE(WasModal);
  // The window keeps its library after it has closed, which allows the binding to be checked here.
  ASSERT_NE(Window.ClassMaterialLibrary(), nullptr);
  EXPECT_EQ(Window.ClassMaterialLibrary(), Form->Project()->Terrain()->HeightField()->MaterialLibrary());

  TFormMaterialLibraryInterfaceCollection& List = *GetFormMaterialLibraryInterfaceCollection();
  // Should the close ask about saving, this No lets it go through without writing.
  Dialogs->QueueAnswer(mrNo);
  QTimer::singleShot(0, &List, [&] {
    WasModal = List.Modal();
    List.Close();
  });
  Collection->Run(*Form);
  EXPECT_TRUE(WasModal);
  EXPECT_EQ(List.Project(), Form->Project());
}
