// The project tools in this process, over a copy of the sample project: the font generator and the
// font and cursor collections, the resource configuration window, the locale table editors over a
// table of twenty keys, frame capture through the off-screen view, the project window with its
// profile rules, the about box, the hello screen's shape and the second viewer. Then the editor's
// --window runs of them as a separate program. Boxes are answered by the scripted dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <regex>
#include <set>

#include "editor/shell/capture_form.h"
#include "editor/shell/font_forms.h"
#include "editor/shell/material_editor.h"
#include "editor/shell/material_library_forms.h"
#include "editor/shell/material_windows.h"
#include "qvrbase/scene/material_library.h"
#include "editor/shell/locale_forms.h"
#include "editor/shell/main_form.h"
#include "editor/shell/project_forms.h"
#include "editor/shell/project_windows.h"
#include "editor/shell/resource_form.h"
#include "editor/shell/window_table.h"
#include "editor_program.h"
#include "forms/convert.h"
#include "forms_test_support.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/buttons.h"
#include "game/gui/cursors.h"
#include "game/gui/font_collection.h"
#include "game/gui/gui_root.h"
#include "game/gui/locale_table.h"
#include "game/gui/windows_font.h"
#include "game/objects/races.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/scene/camera_list.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/project_fixture.h"
#include "game/project/resource.h"
#include "game/project/user_profile.h"
#include "game/render/render.h"
#include "game/terrain/decals.h"
#include "platform/event_loop.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/codepage.h"

namespace {

// Fixture for the tests that need the whole editor in this process. The members are built first:
// the sample project's folder, the event loop and the scripted dialogs. The constructor body then
// creates the main form over them. The destructor body takes the form down while those members
// still exist, so a new member that the form relies on belongs here as a member, not in a test
// body.
class TProjectToolsTest : public ::testing::Test
{
protected:
  TProjectToolsTest()
  {
    // The last argument 0 keeps a value that is already in the environment, so a run can still
    // choose another sound driver or EGL platform. With "null" OpenAL Soft needs no sound device.
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    SetProgramKind(pkEditor);
    RegisterProjectWindows();
    TXMainFormStart Options;
    Options.ToolMode = true;
    Form = std::make_unique<TMainForm>(Options);
    Form->ShowPopupMenus = false;
    // A fatal assertion cannot be used in a constructor, so a failed FormCreate is recorded here
    // and the test body still runs.
    EXPECT_TRUE(Form->FormCreate());
  }
  ~TProjectToolsTest() override
  {
    // The form is reset by hand, not left to member destruction, so that it is gone before the
    // tool windows are cleared and before the program kind changes back to pkEngine.
    Form.reset();
    ClearToolWindows();
    SetProgramKind(pkEngine);
  }
  TXProject& Project() const { return *Form->Project(); }
  TXResource& Resource() const { return *Project().Resource(); }
  String Engine(const std::filesystem::path& APath) const { return NativeToEngineName(APath.string()); }
  template <class T>
  T* Window(const char* AName) const
  {
    // The cast gives null both when no window comes back and when the window is of another class,
    // so a test that asserts on the pointer covers a wrong name and a wrong type together.
    return dynamic_cast<T*>(OpenToolWindow(*Form, AName));
  }
  // One step of the clock played outside its own progress, as a tool run plays them.
  void Tick()
  {
    // Time moves on before the two calls, so the project and the cadencer's subscribers see the
    // same moment: the first tick reports 1.04, the second 1.08. A step of 0.04 seconds is one
    // frame at 25 frames a second.
    Time += 0.04;
    Project().CadencerProgress(nullptr, 0.04, Time);
    Project().Cadencer()->AdvanceSubscribers({0.04, Time});
  }
  // The texts gathered so far, not just those of the last action. Tests either compare the size
  // before and after a step or call ClearCalls first.
  std::vector<String> Messages() const { return Dialogs->MessageTexts(); }

  TProjectFolder Folder;
  TManualEventLoop Loop;
  TScriptedDialogs Dialogs;
  std::unique_ptr<TMainForm> Form;
  Double Time = 1;
};

// Runs AAct on the modal window of class T once its loop turns.
template <class T>
void OnModal(std::function<void(T&)> AAct)
{
  // A modal call blocks its caller, so OnModal has to be called before the code that opens the
  // window; the zero timer fires when the modal loop first turns. AAct is captured by value
  // because OnModal has returned by then. The timer fires once: if no modal T is up at that turn,
  // AAct does not run and the window is left waiting.
  QTimer::singleShot(0, [AAct] {
    for (QWidget* W : QApplication::topLevelWidgets())
      if (auto* Found = dynamic_cast<T*>(W); Found && Found->Modal()) {
        // Returning after the first match matters, because AAct may close the window and the rest
        // of the widget list should not be visited after that.
        AAct(*Found);
        return;
      }
  });
}

// ---- the font generator and the collections ----

TEST(FontGenerator, GenCharsAppendsTheMissingCharactersOfARangeInCodeOrder)
{
  // List is the text before the click and After the text expected from it. In the first row the
  // range A to C adds A and C behind the existing text, while B is skipped because "xBy" holds it
  // already.
  struct TCase { const char* List; const char* From; const char* To; const char* After; };
  const TCase Cases[] = {
    {"xBy", "A", "C", "xByAC"},
    {"xBy", "Z", "A", "xBy"},                  // backwards: nothing
    {"xBy", "", "C", "xBy"},
    {"", "a", "a", "a"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.From) + ".." + C.To);
    // A new generator for each row, so that no characters carry over from the row before.
    TFormFontGenerator G;
    G.Prepare();
    G.EditCharsList->setText(C.List);
    G.EditFromChar->setText(C.From);
    G.EditToChar->setText(C.To);
    G.GenCharsClick();
    EXPECT_EQ(G.EditCharsList->text().toStdString(), C.After);
  }
  TFormFontGenerator G;
  G.Prepare();
  // Prepare fills the list with a default set of 91 characters, which the next line replaces to
  // get a known start.
  EXPECT_EQ(G.EditCharsList->text().size(), 91);
  G.EditCharsList->setText("A");
  // The same rule by character code: 64 to 67 are @, A, B and C. A is in the list already, so @, B
  // and C are appended and the result is "A@BC".
  G.SpinEditFromChar->setValue(64);
  G.SpinEditToChar->setValue(67);
  G.GenCodesClick();
  EXPECT_EQ(G.EditCharsList->text().toStdString(), "A@BC");
}

// Reads the finished atlas pixel by pixel. For each character it takes the cell's rectangle from
// the character info, checks the frame just outside it, finds the first and last column with ink,
// and compares the margins on both sides.
TEST(FontGenerator, FixedSizesGiveEveryCellItsSizeWithNarrowGlyphsAndBlanksCentred)
{
  TFormFontGenerator G;
  G.Prepare();
  G.SpinEditFixWidth->setValue(16);
  G.SpinEditFixHeight->setValue(20);
  G.EditCharsList->setText("il W");
  G.GenFontClick();
  TQVRWindowsBitmapFont* Font = G.Font();
  ASSERT_NE(Font->Atlas(), nullptr);
  const TBitmap& Atlas = *Font->Atlas();
  for (const char C : String("il W")) {
    SCOPED_TRACE(C);
    const TQVRCharInfo& I = *Font->GetCharInfo(Byte(C));
    EXPECT_GT(I.Width, 0);
    // The fixed sizes are checked as lower bounds here, which leaves room for a glyph larger than
    // 16 by 20. Only the blank below must have exactly that cell.
    EXPECT_GE(I.PixelW, 16);
    EXPECT_GE(I.PixelH, 20);
    const Integer X = Integer(I.Rect.X), Y = Integer(I.Rect.Y);
    // The red frame of the cell sits one pixel outside the glyph's rectangle.
    EXPECT_EQ(Atlas.GetPixel(X - 1, Y - 1), 0x0000FF);
    // The ink's columns: as far from the left of the cell as from its right, within a pixel.
    Integer Left = I.PixelW, Right = -1;
    // Left starts past the last column and Right before the first, so an untouched pair means no
    // ink. The test looks at bits 16 to 23 of the pixel, which are zero in the frame's 0x0000FF,
    // so a frame pixel would not count as ink.
    for (Integer Row = 0; Row < I.PixelH; ++Row)
      for (Integer Col = 0; Col < I.PixelW; ++Col)
        if ((Atlas.GetPixel(X + Col, Y + Row) >> 16 & 0xFF) > 0) {
          Left = std::min(Left, Col);
          Right = std::max(Right, Col);
        }
    if (C == ' ') {
      EXPECT_EQ(Right, -1) << "a blank has no ink";
      EXPECT_EQ(I.PixelW, 16);
      EXPECT_EQ(I.PixelH, 20);
    } else if (C != 'W') {
      // Without this check an empty glyph would pass as centred: in a cell 16 wide Left stays 16
      // and Right -1, and 16 - (16 - 1 + 1) is 0.
      ASSERT_GE(Right, Left);
      // The right margin is PixelW - 1 - Right. With a cell 16 wide and ink in columns 6 to 8 the
      // margins are 6 and 7, which the tolerance of one pixel accepts; an odd remainder cannot be
      // split evenly.
      EXPECT_LE(std::abs(Left - (I.PixelW - 1 - Right)), 1);
    }
  }
}

TEST(FontGenerator, DoneHandsOutTheFontAndCancelNone)
{
  // The answer is set up before Execute, which returns only when the modal window has closed.
  // Cancel gives null, so a caller has to test the pointer.
  OnModal<TFormFontGenerator>([](TFormFontGenerator& G) { G.ButtonCancelClick(); });
  EXPECT_EQ(TFormFontGenerator::Execute(), nullptr);
  OnModal<TFormFontGenerator>([](TFormFontGenerator& G) {
    G.EditCharsList->setText("AB");
    G.GenFontClick();
    G.ButtonDoneClick();
  });
  // Execute hands the font over as a unique_ptr, so it outlives the generator window and belongs
  // to the caller.
  const std::unique_ptr<TQVRWindowsBitmapFont> Font = TFormFontGenerator::Execute();
  ASSERT_NE(Font, nullptr);
  EXPECT_EQ(Font->Atlas(), nullptr);               // finished: the atlas is the texture now
  EXPECT_GT(Font->GetCharWidth('A'), 0);
  // A character that was not in the list has width 0, which is how a missing glyph can be told
  // from a present one.
  EXPECT_EQ(Font->GetCharWidth('C'), 0);
}

TEST_F(TProjectToolsTest, AGeneratedFontIsSavedAndShownInTheFontCollectionWhichAsksBeforeItCloses)
{
  // The loop below ends only because deleting an item also takes it out of the collection.
  // Deleting from the back leaves the first font in place, so "Second" becomes item 1.
  TXFontCollection& Fonts = *Resource().FontCollection();
  // A collection of two fonts.
  while (Fonts.Count() > 1)
    delete Fonts.GetItem(Fonts.Count() - 1);
  Fonts.AddFont()->SetName("Second");
  auto* W = Window<TFormFontCollection>("TFormFontCollection");
  ASSERT_NE(W, nullptr);
  ASSERT_EQ(W->ListBoxFontList->count(), 2);
  // Row 1 is the font "Second"; the generated font goes into the selected item, which is read back
  // below as item 1.
  W->ListBoxFontList->setCurrentRow(1);
  OnModal<TFormFontGenerator>([](TFormFontGenerator& G) {
    TDialogFont DejaVu{"DejaVu Sans", 14, 0};
    G.SetDialogFont(DejaVu);
    G.EditCharsList->setText("AbC");
    G.GenFontClick();
    G.ButtonDoneClick();
  });
  // Both answers must be ready before the click: the generator closes through the OnModal step
  // above, and then the save dialog takes this file name.
  Dialogs->QueueFileName(true, Engine(Folder.Program() / "data" / "fonts" / "made.bmp"));
  W->GenFontAndSaveClick();
  EXPECT_TRUE(std::filesystem::exists(Folder.Program() / "data" / "fonts" / "made.bmp"));
  TXFontItem* Item = Fonts.GetItem(1);
  // The item keeps the name relative to the program folder, with a leading dot and backslashes,
  // although the dialog gave a full path.
  EXPECT_EQ(Item->FontFile(), ".\\data\\fonts\\made.bmp");
  EXPECT_GT(Item->Font()->GetCharWidth('b'), 0);
  std::vector<std::string> Lines;
  for (int I = 0; I < W->CheckListBoxChars->count(); ++I)
    Lines.push_back(W->CheckListBoxChars->item(I)->text().toStdString());
  // The rows come in order of character code, not in the typed order "AbC": 65, 67, then 98.
  EXPECT_EQ(Lines, (std::vector<std::string>{"65 - A", "67 - C", "98 - b"}));
  // The atlas read back from its file shows: glyphs lighter than the ground, more than two shades.
  const QImage Shown = W->ImageBitmapFont->pixmap().toImage();
  ASSERT_FALSE(Shown.isNull());
  std::set<QRgb> Colours;
  for (int Y = 0; Y < Shown.height(); ++Y)
    for (int X = 0; X < Shown.width(); ++X)
      Colours.insert(Shown.pixel(X, Y));
  EXPECT_GT(Colours.size(), 4u);
  // "Material" edits the selected font's material in the material editor.
  TQVRMaterial* Edited = nullptr;
  // The callback only notes which material the editor was given and cancels. It may write to the
  // local Edited because click() returns after the modal window has closed. The comparison below
  // is of pointers, so an equal copy would not pass.
  OnModal<TMaterialEditorForm>([&](TMaterialEditorForm& M) {
    Edited = M.Material();
    M.SetModalResult(mrCancel);
  });
  W->ButtonMaterial->click();
  EXPECT_EQ(Edited, Item->Font()->Material());

  // The edits are the loaded collection's: the window closes without a question.
  W->show();
  const size_t Asked = Messages().size();
  EXPECT_TRUE(W->Close());
  EXPECT_EQ(Messages().size(), Asked);
}

TEST_F(TProjectToolsTest, TheCursorFieldsApplyWithTheirDefaultsAndOnlySaveAsWritesTheFile)
{
  auto* W = Window<TFormCursorCollection>("TFormCursorCollection");
  ASSERT_NE(W, nullptr);
  ASSERT_GT(W->ListBoxCursorList->count(), 0);
  W->ListBoxCursorList->setCurrentRow(0);
  // "Mat. Setup" edits the material of the cursor's texture.
  TQVRMaterial* Edited = nullptr;
  OnModal<TMaterialEditorForm>([&](TMaterialEditorForm& M) {
    Edited = M.Material();
    M.SetModalResult(mrCancel);
  });
  W->ButtonMatSetup->click();
  ASSERT_NE(Edited, nullptr);
  EXPECT_EQ(Edited, W->SelectedItem()->Material()->Material());
  // Neither text is a whole number. ApplyFields puts the defaults in their place, 16 for the width
  // and 0 for the spot, and shows the 16 in the field again.
  W->SpinEditTextureCurWidth->setText("x");
  W->SpinEditSpotX->setText("3,5");
  W->ApplyFields();
  TXCursorItem* Item = Resource().CursorsCollection()->GetItem(0);
  EXPECT_EQ(Item->CursorWidth, 16);
  EXPECT_EQ(Item->SpotX, 0);
  EXPECT_EQ(W->SpinEditTextureCurWidth->text(), "16");
  // The sample's icon is a cursor file the image loader reads.
  EXPECT_FALSE(W->ImageCursorIcon->pixmap().isNull());
  // Quitting the program with the edit unsaved asks nothing and writes nothing; Save As writes.
  const size_t Asked = Messages().size();
  EXPECT_TRUE(Form->CloseQuery());
  EXPECT_EQ(Messages().size(), Asked);
  // Loading the original file into a separate collection shows what is on disk, not what is in
  // memory. Its width differs from 16, which also proves that the 16 found above came from the
  // edit and not from the sample.
  TXCursorsCollection Kept;
  ASSERT_TRUE(Kept.LoadFromFile(".\\data\\gui\\cursors.cfg"));
  EXPECT_NE(Kept.GetItem(0)->CursorWidth, 16);
  Dialogs->QueueFileName(true, Engine(Folder.Program() / "data" / "gui" / "saved.cfg"));
  W->SaveAsClick();
  TXCursorsCollection Saved;
  ASSERT_TRUE(Saved.LoadFromFile(".\\data\\gui\\saved.cfg"));
  EXPECT_EQ(Saved.GetItem(0)->CursorWidth, 16);
}

// ---- the resource window ----

TEST_F(TProjectToolsTest, TheResourceWindowTakesOnlyFilesThatExistAndLeavesTheTypedTextOnCancel)
{
  RegisterMaterialWindows();                    // the material rows' window
  auto* W = Window<TFormResource>("TFormResource");
  ASSERT_NE(W, nullptr);
  // The field for the races file. Setting its text to something different is what opens the file
  // dialog, so each case queues the dialog's answer first and then changes the text.
  QLineEdit* Races = W->Field(rkRacesFileName);
  const String Old = Resource().Value(rkRacesFileName);
  EXPECT_EQ(QStringToAnsi(Races->text()), Old);
  // A file that is not there: the old name stays, and shows again.
  Dialogs->QueueFileName(true, Engine(Folder.Program() / "data" / "races" / "none.cfg"));
  // A character is appended because QLineEdit reports a change only when the text really differs;
  // setting the same text again would open no dialog.
  Races->setText(Races->text() + "x");
  EXPECT_EQ(Resource().Value(rkRacesFileName), Old);
  EXPECT_EQ(QStringToAnsi(Races->text()), Old);
  // A file that is there, chosen by its name from the program folder (".\data\races\races.cfg"):
  // DirPath (".\data\") followed by that name names no file, so the old name stays.
  Dialogs->QueueFileName(true, Engine(Folder.Program() / "data" / "races" / "races.cfg"));
  Races->setText(Races->text() + "y");
  EXPECT_EQ(Resource().Value(rkRacesFileName), Old);
  EXPECT_EQ(QStringToAnsi(Races->text()), Old);
  // One typed character opens the dialog; cancelled, the text stays and the configuration too.
  Dialogs->ClearCalls();
  Races->setText("r");
  // One dialog for one typed character. No file name is queued for it, which the test counts as a
  // cancelled dialog.
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckFile).size(), 1u);
  EXPECT_EQ(Races->text(), "r");
  EXPECT_EQ(Resource().Value(rkRacesFileName), Old);
  // The rows without a window of their own: enabled, and their "..." does nothing.
  Dialogs->ClearCalls();
  for (const char* Name : {"ButtonTileBlockLibraryFileName", "ButtonCliffBlockSetLibraryFileName",
                           "ButtonCliffBlockSetLibraryMaterialsFileName", "ButtonTerrainSetlibraryFileName",
                           "ButtonSeasonSetLibraryFileName"}) {
    auto* Button = W->findChild<QPushButton*>(Name);
    ASSERT_NE(Button, nullptr) << Name;
    EXPECT_TRUE(Button->isEnabled()) << Name;
    Button->click();
  }
  EXPECT_TRUE(Dialogs->Calls().empty());
  // A library whose window is not in the table keeps its button disabled; the cursors' opens theirs.
  EXPECT_FALSE(W->findChild<QPushButton*>("ButtonRacesFileName")->isEnabled());
  W->findChild<QPushButton*>("ButtonCursorCollectionFileName")->click();
  TFormCursorCollection* Cursors = GetFormCursorCollection();
  // The window works on the resource's own collection, compared by pointer, so edits made there
  // reach the running project at once.
  EXPECT_EQ(Cursors->CursorCollection(), Resource().CursorsCollection());
  EXPECT_EQ(Cursors->FileName(), ".\\data\\gui\\cursors.cfg");
  // The two material rows open the material library on their collection's interface.
  W->findChild<QPushButton*>("ButtonDecalCollectionMaterialFileName")->click();
  EXPECT_EQ(GetFormMaterialLibrary()->ClassMaterialLibrary(), Resource().DecalCollection()->MaterialLibraryInterface());
  W->findChild<QPushButton*>("ButtonButtonCollectionMaterialFileName")->click();
  EXPECT_EQ(GetFormMaterialLibrary()->ClassMaterialLibrary(), Resource().ButtonCollection()->MaterialLibraryInterface());

  // Game objects share their types' properties: while the map holds one, the races stay.
  TXPlayers* Players = Project().Players();
  // The players are given what they work with before the first one is added, because the knight
  // created below has to be a real object on the map.
  Players->Races = Project().Races();
  Players->SpacePartition = Project().RenderTree()->SpacePartition();
  Players->World = Project().Map()->World();
  Players->Terrain = Project().Terrain();
  Players->DateTimeManager = Project().DateTimeManager();
  TXPlayer* Red = Players->AddPlayer();
  Red->Name = "Red";
  // Without this object the refusal below would not be put to the test, hence the fatal assertion.
  ASSERT_NE(Red->CreateGameObject("Kingdom", "Knight", {2, 0, 2}), nullptr);
  const Integer Count = Project().Races()->GetRaceCount();
  Resource().SetValue(rkDirPath, ".\\");       // so that the chosen name names the file
  Dialogs->ClearCalls();
  Dialogs->QueueFileName(true, Engine(Folder.Program() / "data" / "races" / "races.cfg"));
  W->Field(rkRacesFileName)->setText("again");
  // The file exists and DirPath now leads to it, so the object on the map is the one reason left
  // to refuse. The name and the race count both stay, and the last message gives the reason.
  EXPECT_EQ(Resource().Value(rkRacesFileName), Old);
  EXPECT_EQ(Project().Races()->GetRaceCount(), Count);
  ASSERT_FALSE(Messages().empty());
  EXPECT_NE(Messages().back().find("while the map holds game objects"), std::string::npos) << Messages().back();
}

TEST_F(TProjectToolsTest, TheDecalCollectionGoesToAnotherFileAndTheConfigurationSavesInsideTheProgramFolder)
{
  const auto Data = Folder.Program() / "data";
  const Integer Before = Resource().DecalCollection()->GetCount();
  // The replacement library holds one item, so the sample must hold more for the change of count
  // to show.
  ASSERT_GT(Before, 1);
  // Another decal library of one item.
  std::string Text = TEditorProgram::Read(Data / "decals" / "decals.cfg");
  // The search for the second "section.begin" starts at the first "section.end", so cutting the
  // text there leaves the first section whole. A file with one section gives npos and stops the
  // test.
  const size_t Second = Text.find("section.begin", Text.find("section.end"));
  ASSERT_NE(Second, std::string::npos);
  TProjectFolder::Write(Data / "decals" / "other.cfg", Text.substr(0, Second));
  auto* W = Window<TFormResource>("TFormResource");
  // The chosen name is relative to the program folder: with DirPath ".\" it names the file.
  Resource().SetValue(rkDirPath, ".\\");
  Dialogs->QueueFileName(true, Engine(Data / "decals" / "other.cfg"));
  // Any change of text opens the dialog; the typed "o" itself is thrown away and the chosen name
  // takes its place. The collection in memory is replaced at the same time, so its count drops to
  // 1 with no save.
  W->Field(rkDecalCollectionFileName)->setText("o");
  EXPECT_EQ(Resource().Value(rkDecalCollectionFileName), ".\\data\\decals\\other.cfg");
  EXPECT_EQ(W->Field(rkDecalCollectionFileName)->text(), ".\\data\\decals\\other.cfg");
  EXPECT_EQ(Resource().DecalCollection()->GetCount(), 1);

  // "Save..." stores the name from the program folder; a file outside it is refused.
  Dialogs->QueueFileName(true, Engine(Folder.Program().parent_path() / "outside.cfg"));
  // The refused save writes nothing and explains itself in a message. The same button then works
  // with a name inside the program folder.
  W->ButtonSaveClick();
  EXPECT_FALSE(std::filesystem::exists(Folder.Program().parent_path() / "outside.cfg"));
  EXPECT_NE(Messages().back().find("outside the program folder"), std::string::npos);
  Dialogs->QueueFileName(true, Engine(Data / "resources" / "saved.cfg"));
  W->ButtonSaveClick();
  TQVRParserEx Saved;
  const TQVRParserStruct* Section = TProjectFolder::Load(Saved, Data / "resources" / "saved.cfg");
  ASSERT_NE(Section, nullptr);
  EXPECT_EQ(Section->GetValue("DecalCollectionFileName"), ".\\data\\decals\\other.cfg");

  // Closing: Cancel keeps the window, No closes and writes nothing.
  const std::string Own = TEditorProgram::Read(Data / "resources" / "resource.cfg");
  W->show();
  Dialogs->QueueAnswer(mrCancel);
  EXPECT_FALSE(W->Close());
  EXPECT_EQ(Messages().back(), "Save changes to project ?");
  Dialogs->QueueAnswer(mrNo);
  EXPECT_TRUE(W->Close());
  EXPECT_EQ(TEditorProgram::Read(Data / "resources" / "resource.cfg"), Own);
  // Answering No leaves the file alone but does not undo the change in memory: the collection
  // still has its one item.
  EXPECT_EQ(Resource().DecalCollection()->GetCount(), 1);
}

// ---- the locale table editors ----

// Twenty keys: a title first and "UPDATE.TITLE" later, a Cyrillic value, a value of two lines.
void FillLocaleFixture(TXLocaleTable& ATable)
{
  // After Clear each SetValue of an unknown key appends an entry, so KEY.n sits at index n. The
  // tests rely on this when they use an index and a key for the same entry.
  ATable.Clear();
  for (Integer I = 0; I < 20; ++I)
    ATable.SetValue("KEY." + IntToStr(I), "value " + IntToStr(I));
  // SetKey renames an entry where it stands: KEY.0 and KEY.5 are gone, and indexes 0 and 5 now
  // hold the titles. The two SetValue calls after it meet existing keys and replace their values,
  // so the count stays 20.
  ATable.SetKey(0, "MENU.TITLE");
  ATable.SetKey(5, "UPDATE.TITLE");
  ATable.SetValue("KEY.12", "\xCF\xF0\xE8\xE2\xE5\xF2");   // a Cyrillic word in Windows-1251
  ATable.SetValue("KEY.14", "first line\r\nsecond line");
}

// The entries in table order, so that comparing two results also catches a changed order and not
// just changed contents.
std::vector<std::pair<String, String>> LocaleEntries(const TXLocaleTable& ATable)
{
  std::vector<std::pair<String, String>> Entries;
  for (Integer I = 0; I < ATable.GetCount(); ++I)
    Entries.emplace_back(ATable.GetKey(I), ATable.GetValueAt(I));
  return Entries;
}

// Fixture for the locale editor without a main form. The form edits the table it is given in
// place, so tests act on the form and read Table. Table is declared before Form and is therefore
// destroyed after it, which keeps the form's pointer valid to the end.
class TLocaleFormsTest : public ::testing::Test
{
protected:
  TLocaleFormsTest()
  {
    FillLocaleFixture(Table);
    Form.SetTable(&Table);
  }
  String Key() const { return QStringToAnsi(Form.EditKey->text()); }
  String File(const char* AName) const { return NativeToEngineName((Temp.Path() / AName).string()); }

  TTempFolder Temp;
  TScriptedDialogs Dialogs;
  TXLocaleTable Table;
  TFormLocaleTable Form;
};

TEST_F(TLocaleFormsTest, KeysAreAddedRenamedAndMovedWithinTheirRules)
{
  Form.ListBoxKeys->setCurrentRow(3);
  // The blanks around the typed key are dropped, and KEY.7 is in the table already. So nothing is
  // added: the count stays 20, the existing entry is selected and its value is untouched.
  Dialogs->QueueInput(true, u" KEY.7 ");
  Form.ButtonAddClick();
  EXPECT_EQ(Table.GetCount(), 20);
  EXPECT_EQ(Key(), "KEY.7");
  EXPECT_EQ(Table.GetValue("KEY.7"), "value 7");
  // Renaming to a key that is taken changes nothing.
  Form.EditKey->setText("UPDATE.TITLE");
  Form.EditKeyReturn();
  EXPECT_EQ(Dialogs->MessageTexts().back(), "Key is busy");
  EXPECT_EQ(Table.GetKey(7), "KEY.7");
  Form.EditKey->setText("KEY.SEVEN");
  Form.EditKeyReturn();
  // A rename keeps the entry at its index, 7 here.
  EXPECT_EQ(Table.GetKey(7), "KEY.SEVEN");
  // "<<" on the first entry: no change, still the first selected; ">>" moves and follows.
  const auto Order = LocaleEntries(Table);
  Form.ListBoxKeys->setCurrentRow(0);
  Form.ButtonUpClick();
  EXPECT_EQ(LocaleEntries(Table), Order);
  EXPECT_EQ(Form.SelectedIndex(), 0);
  Form.ButtonDownClick();
  // The first two entries have changed places. The selection goes with the moved entry, so
  // clicking again would carry the same entry further.
  EXPECT_EQ(Table.GetKey(1), "MENU.TITLE");
  EXPECT_EQ(Form.SelectedIndex(), 1);
}

TEST_F(TLocaleFormsTest, SearchesRunForwardFromTheSelectionWithoutWrapping)
{
  // The first entry is selected: "title" goes on to UPDATE.TITLE.
  Dialogs->QueueInput(true, u"title");
  // MENU.TITLE at index 0 matches too, so reaching index 5 shows that the search begins after the
  // selected entry. It also ignores case, since "title" finds "TITLE".
  Form.ButtonSearchByKeyClick();
  EXPECT_EQ(Key(), "UPDATE.TITLE");
  EXPECT_EQ(Form.SearchPosition(), 5);
  // No further match: the selection stays.
  Form.ButtonSearchNextClick();
  EXPECT_EQ(Key(), "UPDATE.TITLE");
  Dialogs->QueueInput(true, u"LINE");
  Form.ButtonSearchByValueClick();
  EXPECT_EQ(Key(), "KEY.14");
  // The table holds the value with \r\n between its lines, while QPlainTextEdit gives back \n.
  EXPECT_EQ(Form.EditValue->toPlainText(), "first line\nsecond line");
  // The selection stands at index 14 and the Cyrillic value at 12. As the searches do not wrap, it
  // has to go back to the start first.
  Form.ListBoxKeys->setCurrentRow(0);
  Form.FindCyrillicClick();
  EXPECT_EQ(Key(), "KEY.12");
  EXPECT_EQ(Form.EditValue->toPlainText(), QString::fromUtf8("Привет"));
}

TEST_F(TLocaleFormsTest, EveryLoadOfRandomBytesEndsInAnErrorNamingTheFileAndTheListShowsWhatTheTableHolds)
{
  QAction* Load = Form.findChild<QAction*>("MenuLoad");
  ASSERT_NE(Load, nullptr);
  // A fixed seed makes the noise the same in each run, so a failing file can be produced again. X
  // is not reset between files, so they differ from one another; its unsigned arithmetic wraps
  // around by definition.
  uint32_t X = 142;
  for (int I = 0; I < 20; ++I) {
    std::string Bytes(4096, '\0');
    for (char& B : Bytes) {
      X = X * 1103515245u + 12345u;
      B = char(X >> 16);
    }
    const std::string Leaf = "noise" + std::to_string(I) + ".lng";
    const String Name = File(Leaf.c_str());
    // The trace marks the files whose second byte has its top bit set, so that a failure shows at
    // once which kind of header caused it.
    SCOPED_TRACE(Name + (Bytes[1] & 0x80 ? ", a negative count" : ""));
    WriteTestFile((Temp.Path() / Leaf).string(), Bytes);
    Dialogs->ClearCalls();
    Dialogs->QueueFileName(true, Name);
    Load->trigger();
    const std::vector<String> Said = Dialogs->MessageTexts();
    ASSERT_EQ(Said.size(), 1u);
    // rfind with position 0 matches at the very start or not at all, so the message has to begin
    // with the file's name.
    EXPECT_EQ(Said[0].rfind(Name + " - ", 0), 0u) << Said[0];
    // Nothing is claimed about what a failed load leaves in the table, only that the list shows as
    // many rows as the table has entries.
    EXPECT_EQ(Form.ListBoxKeys->count(), Table.GetCount());
  }
}

TEST_F(TLocaleFormsTest, CsvAndTextFilesGiveTheSameTableBack)
{
  for (const char* Kind : {"csv", "txt"}) {
    SCOPED_TRACE(Kind);
    FillLocaleFixture(Table);
    // The pass before left the form on its local table Back, which no longer exists, so the form
    // must be given Table again before it saves.
    Form.SetTable(&Table);
    const String Name = File(Kind == std::string("csv") ? "table.csv" : "table.txt");
    Dialogs->QueueFileName(true, Name);
    Kind == std::string("csv") ? Form.SaveAsCSVClick() : Form.SaveAsTXTClick();
    TXLocaleTable Back;
    // An empty table takes the place of the saved one, so what is compared afterwards can only
    // have come from the file.
    Form.SetTable(&Back);
    Dialogs->QueueFileName(true, Name);
    Kind == std::string("csv") ? Form.LoadAsCSVClick() : Form.LoadAsTXTClick();
    EXPECT_EQ(LocaleEntries(Back), LocaleEntries(Table));
    EXPECT_EQ(Form.ListBoxKeys->count(), 20);
  }
}

TEST_F(TLocaleFormsTest, AddedKeysAskToBeSavedBeforeALoadWhileTypedValuesMovesAndMergesDoNot)
{
  // This copy is the starting point of the cases: each one ends by loading it, which undoes that
  // case's change before the next begins.
  Table.SaveToFile(File("table.lng"));
  TXLocaleTable Other;
  Other.SetValue("KEY.3", "merged");
  Other.SetValue("NEW.KEY", "not added");
  Other.SaveToFile(File("merge.lng"));
  TXLocaleTable Foreign;
  Foreign.SetValue("ELSEWHERE", "x");
  Foreign.SaveToFile(File("foreign.lng"));

  // Act makes the change, and Modified says whether the form then counts as changed. Only in that
  // case does the following load ask to save.
  struct TCase { const char* Change; std::function<void()> Act; bool Modified; };
  const TCase Cases[] = {
    {"a value typed", [&] {
       Form.ListBoxKeys->setCurrentRow(2);
       Form.EditValue->setPlainText("typed");
       EXPECT_EQ(Table.GetValueAt(2), "typed");
     }, false},
    {"a move", [&] { Form.ListBoxKeys->setCurrentRow(2); Form.ButtonDownClick(); }, false},
    {"a merge", [&] { Dialogs->QueueFileName(true, File("merge.lng")); Form.MergeFromClick(); }, false},
    {"a key added", [&] { Dialogs->QueueInput(true, u"ADDED"); Form.ButtonAddClick(); }, true},
    {"a key added, then a merge of no common key", [&] {
       // The added key marks the form as changed, so the merge asks first and takes the queued No.
       // The merged file shares no key with the table and adds none, yet the form counts as
       // unchanged afterwards.
       Dialogs->QueueInput(true, u"ADDED");
       Form.ButtonAddClick();
       Dialogs->QueueAnswer(mrNo);
       Dialogs->QueueFileName(true, File("foreign.lng"));
       Form.MergeFromClick();
       EXPECT_EQ(Table.IndexOfKey("ELSEWHERE"), -1);
     }, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Change);
    Form.SetTable(&Table);
    C.Act();
    EXPECT_EQ(Form.Modified(), C.Modified);
    // Load asks while modified; No discards the edit and loads.
    Dialogs->ClearCalls();
    Dialogs->QueueAnswer(mrNo);
    Dialogs->QueueFileName(true, File("table.lng"));
    Form.LoadClick();
    // The message list must match exactly: one question after an added key, none in the other
    // cases, even where the table did change.
    EXPECT_EQ(Dialogs->MessageTexts(), C.Modified ? std::vector<String>{"Save changes?"} : std::vector<String>{});
    EXPECT_FALSE(Form.Modified());
  }
  // A merge replaces the values of keys the table has and ignores the others: KEY.3 takes the new
  // text and NEW.KEY stays out.
  Dialogs->QueueFileName(true, File("merge.lng"));
  Form.MergeFromClick();
  EXPECT_EQ(Table.GetValue("KEY.3"), "merged");
  EXPECT_EQ(Table.IndexOfKey("NEW.KEY"), -1);
}

TEST_F(TLocaleFormsTest, TheListWindowAddsTablesAndEditsTheirNames)
{
  TXLocaleTableList List;
  TFormLocaleTableList Window;
  Window.SetMainTable(&Table);
  Window.SetList(&List);
  EXPECT_FALSE(Window.ButtonRemoveSelected->isEnabled());
  Dialogs->QueueInput(true, u" menus ");
  Window.ButtonAddTableClick();
  // Fatal, because the checks below use the first table. The new table takes the trimmed text as
  // its ID and becomes the selected one, which is why the file name typed next goes to it.
  ASSERT_EQ(List.GetCount(), 1);
  EXPECT_EQ(List.GetTable(0)->ID(), "menus");
  EXPECT_EQ(Window.SelectedTable(), List.GetTable(0));
  Window.EditFileName->setText(".\\data\\locale\\menus.lng");
  EXPECT_EQ(List.GetTable(0)->FileName(), ".\\data\\locale\\menus.lng");
  EXPECT_TRUE(Window.Modified());
  // Removing a table asks for confirmation; the queued Yes lets the removal go through.
  Dialogs->QueueAnswer(mrYes);
  Window.ButtonRemoveSelectedClick();
  EXPECT_EQ(List.GetCount(), 0);
}

// ---- frame capture ----

TEST_F(TProjectToolsTest, FiftyFramesAt25LandInADatedFolderWithTheirDescription)
{
  // "Capture ..." of the Tools menu opens the window beside the main window.
  QAction* Item = Form->Action("ToolsCaptureItem");
  ASSERT_NE(Item, nullptr);
  Item->trigger();
  // The window is looked up with GetToolWindow and not with the fixture's Window, whose
  // OpenToolWindow call could hide a menu item that does nothing.
  auto* W = dynamic_cast<TFormCapture*>(GetToolWindow(*Form, "TFormCapture"));
  ASSERT_NE(W, nullptr);
  EXPECT_TRUE(W->isVisible());
  // One button both starts and stops. While capturing, the cadencer runs at the chosen 25 frames a
  // second, and stopping puts it back to -1.
  W->SpeedButtonCaptureStart->click();
  EXPECT_EQ(Project().Cadencer()->FPS(), 25);
  for (int I = 0; I < 50; ++I)
    Tick();
  W->SpeedButtonCaptureStart->click();
  EXPECT_EQ(Project().Cadencer()->FPS(), -1);
  const std::filesystem::path Folder_ = ResolvePath(W->CaptureFolder(), paAny);
  EXPECT_EQ(Folder_.parent_path().filename(), "capturings");
  EXPECT_TRUE(std::regex_match(Folder_.filename().string(), std::regex(R"(\d\d\.\d\d\.\d\d - \d\d\.\d\d\.\d\d)")))
    << Folder_;
  // equivalent() compares the directories themselves, so different spellings of the same path do
  // not matter.
  EXPECT_TRUE(std::filesystem::equivalent(Folder_.parent_path().parent_path(), Folder.Program()));
  TQVRParserEx Config;
  const TQVRParserStruct* Section = TProjectFolder::Load(Config, Folder_ / "frames.cfg");
  ASSERT_NE(Section, nullptr);
  EXPECT_EQ(Section->GetValue("FrameRate"), "25");
  EXPECT_EQ(Section->GetValue("CapturingMode"), "Jpeg");
  EXPECT_EQ(Section->GetValue("CapturingMode.Quality"), "100");
  EXPECT_EQ(Section->GetValue("Scale"), "100");
  Integer Frames = 0;
  // The comparison adds 1 for a .jpg and 0 for anything else, so frames.cfg in the same folder is
  // not counted.
  for (const auto& E : std::filesystem::directory_iterator(Folder_))
    Frames += E.path().extension() == ".jpg";
  EXPECT_EQ(Frames, 50);
  EXPECT_TRUE(std::filesystem::exists(Folder_ / "00000001.jpg"));
  EXPECT_TRUE(std::filesystem::exists(Folder_ / "00000050.jpg"));
  EXPECT_EQ(W->StatusText(1), "Frame: 50");
  // The frame shows the terrain: many shades.
  const QImage Frame(QString::fromStdString((Folder_ / "00000050.jpg").string()));
  ASSERT_FALSE(Frame.isNull());
  std::set<QRgb> Colours;
  // Reading every second pixel in both directions is enough to count shades and takes a quarter of
  // the reads.
  for (int Y = 0; Y < Frame.height(); Y += 2)
    for (int X = 0; X < Frame.width(); X += 2)
      Colours.insert(Frame.pixel(X, Y));
  EXPECT_GT(Colours.size(), 20u);
}

TEST_F(TProjectToolsTest, CaptureScalesFramesFollowsTheClockAndShowsTheGuiWhilePaused)
{
  auto* W = Window<TFormCapture>("TFormCapture");
  // A whole frame and a half frame, as bitmaps.
  W->RadioButtonCaptureAsBitmap->setChecked(true);
  QSize Sizes[2];
  for (int Pass = 0; Pass < 2; ++Pass) {
    W->SpinEditCaptureScale->setValue(Pass == 0 ? 100 : 50);
    // Each pass has a root of its own, so the first frame of the second pass cannot be mistaken
    // for that of the first.
    W->SetRoot(NativeToEngineName((Folder.Program() / ("root" + std::to_string(Pass))).string()));
    W->SpeedButtonCaptureStart->click();
    Tick();
    W->SpeedButtonCaptureStart->click();
    const QImage Frame(QString::fromStdString((ResolvePath(W->CaptureFolder(), paAny) + "/00000001.bmp")));
    ASSERT_FALSE(Frame.isNull());
    Sizes[Pass] = Frame.size();
  }
  // The size is halved as a floating-point number and then rounded: a width of 801 gives 400.5 and
  // so 401, where integer division would give 400.
  EXPECT_EQ(Sizes[1].width(), std::lround(Sizes[0].width() / 2.0));
  EXPECT_EQ(Sizes[1].height(), std::lround(Sizes[0].height() / 2.0));

  // Frame rate -1 follows the clock; pausing shows the GUI though "Capture GUI" is off.
  W->SpinEditCaptureFrameRate->setValue(-1);
  W->CheckBoxCaptureGUI->setChecked(false);
  W->SpeedButtonCaptureStart->click();
  EXPECT_EQ(Project().Cadencer()->FPS(), -1);
  EXPECT_FALSE(Project().RenderTree()->RenderGUI());
  // The scale cannot be edited while a capture runs; it is enabled again once the capture stops.
  EXPECT_FALSE(W->SpinEditCaptureScale->isEnabled());
  W->SpeedButtonCapturePause->click();
  EXPECT_EQ(W->State(), cCapturePaused);
  EXPECT_TRUE(Project().RenderTree()->RenderGUI());
  W->SpeedButtonCapturePause->click();
  EXPECT_FALSE(Project().RenderTree()->RenderGUI());
  // Closing while capturing does nothing; after Stop the window hides.
  W->show();
  EXPECT_FALSE(W->Close());
  EXPECT_TRUE(W->isVisible());
  W->SpeedButtonCaptureStart->click();
  EXPECT_TRUE(W->SpinEditCaptureScale->isEnabled());
  EXPECT_TRUE(W->Close());
  EXPECT_FALSE(W->isVisible());
}

TEST_F(TProjectToolsTest, LowDiskSpacePausesTheCaptureAndAFrameThatCannotBeWrittenStopsIt)
{
  auto* W = Window<TFormCapture>("TFormCapture");
  // More free space asked for than any disk has.
  W->SpinEditCaptureFreeDiskSpace->setValue(1 << 30);
  W->SpeedButtonCaptureStart->click();
  Tick();
  EXPECT_EQ(W->State(), cCapturePaused);
  EXPECT_EQ(W->StatusText(2), "!! AutoPause low disk space !!");
  EXPECT_EQ(W->FrameNumber(), 1);
  // The start button ends a paused capture as well, so the next click on it begins a new one.
  W->SpeedButtonCaptureStart->click();

  // The folder gone and a file in its place: the frame fails, the capture stops saying why.
  W->CheckBoxCapturingAutoPause->setChecked(false);
  W->SetRoot(NativeToEngineName((Folder.Program() / "broken").string()));
  W->SpeedButtonCaptureStart->click();
  // The path is taken after the start, because starting the capture is what makes the dated
  // folder.
  const std::filesystem::path Made = ResolvePath(W->CaptureFolder(), paAny);
  std::filesystem::remove_all(Made);
  TProjectFolder::Write(Made, "in the way");
  // Messages still waiting in the event loop are delivered before the count is taken, so that the
  // difference below belongs to this tick alone.
  QCoreApplication::processEvents();
  const size_t Before = Messages().size();
  Tick();
  EXPECT_EQ(W->State(), cCaptureNone);
  EXPECT_EQ(Project().Cadencer()->FPS(), -1);
  EXPECT_TRUE(W->SpinEditCaptureScale->isEnabled());
  EXPECT_EQ(W->StatusText(2).rfind("!! ", 0), 0u) << W->StatusText(2);
  // The capture has already stopped inside Tick, but the message is checked only after the event
  // loop has turned. Exactly one may arrive for the failed frame.
  QCoreApplication::processEvents();
  ASSERT_EQ(Messages().size(), Before + 1);
  EXPECT_EQ(Messages().back(), "Exception occure while capturing.\r!! Stop capturing !!");
}

// ---- the project window, the about box, the hello screen, the second viewer ----

TEST_F(TProjectToolsTest, ProfilesAreCreatedAndDeletedWithinTheRules)
{
  auto* W = Window<TFormProject>("TFormProject");
  ASSERT_NE(W, nullptr);
  TXUserProfile& Profile = *Project().UserProfile();
  const Integer Count = W->ComboBoxProfile->count();
  // Names with a separator, a colon or a parent step, and the empty name, are refused. Each gives
  // one message and leaves both the list and the current profile as they were.
  for (const char16_t* Refused : {u"a/b", u"..", u"x\\y", u"c:d", u""}) {
    SCOPED_TRACE(WideToUtf8(Refused));
    Dialogs->ClearCalls();
    Dialogs->QueueInput(true, Refused);
    W->SpeedButtonCreateProfileClick();
    EXPECT_EQ(W->ComboBoxProfile->count(), Count);
    EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckMessage).size(), 1u);
    EXPECT_EQ(Profile.Name(), "player0");
  }
  // A name that exists already makes nothing and says nothing.
  Dialogs->ClearCalls();
  Dialogs->QueueInput(true, u"player0");
  W->SpeedButtonCreateProfileClick();
  EXPECT_EQ(W->ComboBoxProfile->count(), Count);
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  Dialogs->QueueInput(true, u"alice");
  W->SpeedButtonCreateProfileClick();
  EXPECT_EQ(Profile.Name(), "alice");
  // A new profile becomes the current one straight away, in the project as well as in the box, so
  // the delete button below acts on it.
  EXPECT_EQ(W->ComboBoxProfile->count(), Count + 1);
  EXPECT_EQ(W->ComboBoxProfile->currentText(), "alice");
  // Deleting the current profile selects the default; deleting the default makes it anew.
  W->SpeedButtonDeleteProfileClick();
  EXPECT_EQ(Profile.Name(), "player0");
  EXPECT_EQ(W->ComboBoxProfile->currentText(), "player0");
  EXPECT_EQ(W->ComboBoxProfile->count(), Count);
  // A marker inside the default profile's folder. The name alone would look the same before and
  // after, so only the missing file shows that the folder was really deleted and made anew.
  const std::filesystem::path Kept = std::filesystem::path(ResolvePath(Profile.GetProfileDir(), paAny)) / "kept.txt";
  TProjectFolder::Write(Kept, "x");
  Dialogs->ClearCalls();
  W->SpeedButtonDeleteProfileClick();
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
  EXPECT_FALSE(std::filesystem::exists(Kept));
  EXPECT_EQ(Profile.Name(), "player0");
  EXPECT_EQ(W->ComboBoxProfile->currentText(), "player0");
  EXPECT_GE(Profile.IndexOfProfile("player0"), 0);
  // The project's name goes into the project; closing with Yes writes the project file.
  W->EditProjectName->setText("Renamed");
  EXPECT_EQ(Project().ProjectName(), "Renamed");
  W->show();
  Dialogs->QueueAnswer(mrYes);
  EXPECT_TRUE(W->Close());
  EXPECT_NE(TEditorProgram::Read(Folder.Program() / "data" / "projects" / "project.main.prj").find("ProjectName = Renamed"),
            std::string::npos);
}

TEST_F(TProjectToolsTest, TheAboutBoxBeforeAnyMapAndTheHelloScreensShape)
{
  TAboutBox* About = Window<TAboutBox>("TAboutBox");
  ASSERT_NE(About, nullptr);
  EXPECT_EQ(About->Version->text(), "Map Version : ");
  EXPECT_EQ(About->Build->text().toStdString(), "Build Version : " + ExeBuildVersion);
  EXPECT_FALSE(About->ProgramIcon->pixmap().isNull());

  // A row of 32-bit alpha: runs of 128 and more, each ending before a lower pixel and before the
  // row's last pixel; (0, 0) always.
  TBitmap Picture(6, 2, pf32bit);
  // Expected for the first row is "###.#.": pixel 0 is in despite alpha 0, pixels 1 and 2 reach
  // 128, pixel 3 ends the run, pixel 4 is in, and pixel 5 is dropped as the row's last although
  // its alpha is 255. The second row gives nothing.
  const Byte Alpha[2][6] = {{0, 200, 128, 0, 255, 255}, {0, 0, 0, 0, 0, 0}};
  // Four bytes make one pixel and the fourth is its alpha; the colour bytes play no part in the
  // expected shape.
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 6; ++X)
      Picture.ScanLine(Y)[X * 4 + 3] = Alpha[Y][X];
  const QRegion Shape = HelloScreenShape(Picture);
  std::string Inside;
  for (int Y = 0; Y < 2; ++Y)
    for (int X = 0; X < 6; ++X)
      Inside += Shape.contains(QPoint(X, Y)) ? '#' : '.';
  EXPECT_EQ(Inside, std::string("###.#......."));
  TBitmap Plain(6, 2, pf24bit);
  // A picture without an alpha channel gives its full rectangle.
  EXPECT_EQ(HelloScreenShape(Plain), QRegion(0, 0, 6, 2));

  // The sample picture: the window takes its size and its shield's shape.
  auto* Hello = Window<TformHelloScreen>("TformHelloScreen");
  ASSERT_NE(Hello, nullptr);
  ASSERT_NE(Hello->Picture(), nullptr);
  EXPECT_EQ(Hello->size(), QSize(Hello->Picture()->Width(), Hello->Picture()->Height()));
  // The middle of the picture belongs to the window, while a point near the lower left corner is
  // cut away.
  EXPECT_TRUE(Hello->mask().contains(QPoint(Hello->width() / 2, Hello->height() / 2)));
  EXPECT_FALSE(Hello->mask().contains(QPoint(4, Hello->height() - 4)));
}

TEST_F(TProjectToolsTest, TheSecondViewerDrawsTheSceneAndItsWheelSteersOnlyTheSecondCamera)
{
  auto* W = Window<TFormSecondViewer>("TFormSecondViewer");
  ASSERT_NE(W, nullptr);
  TQVRCamera* Main = Project().Camera();
  // The viewer starts on the project's main camera, which is why the wheel must do nothing yet:
  // turning it would move the view of the main window.
  EXPECT_EQ(W->Camera(), Main);
  const TVector4f Before = Main->GetWorldPosition();
  W->ViewMouseWheel(false, -240);
  W->ViewMouseWheel(true, 120);
  const TVector4f After = Main->GetWorldPosition();
  EXPECT_EQ(std::tie(After.X, After.Y, After.Z), std::tie(Before.X, Before.Y, Before.Z));

  // This copies the main camera's place and also switches the viewer to the second camera, so from
  // here on the wheel has something to steer.
  W->SecondCopyFromMainClick();
  TXCamera* Second = W->GetSecondCamera();
  EXPECT_EQ(W->Camera(), Second);
  const auto Distance = [&] {
    const TVector4f C = Second->GetWorldPosition(), T = W->SecondTarget()->GetWorldPosition();
    return std::hypot(C.X - T.X, C.Y - T.Y, C.Z - T.Z);
  };
  const Double Start = Distance();
  W->ViewMouseWheel(false, -120);
  // One notch back, -120, moves the camera to 1.1 times its distance from the target: a distance
  // of 10 becomes 11. The tolerance is a thousandth of the starting distance.
  EXPECT_NEAR(Distance(), Start * 1.1, Start * 1e-3);
  W->PopupMenuPopup();
  EXPECT_TRUE(W->MenuSecond->isChecked());
  EXPECT_FALSE(W->MenuMain->isChecked());
  // The frame shows the terrain, and the GUI is back as it was.
  const bool GuiShown = Project().GuiBaseControl()->Visible();
  const QImage Frame = W->RenderFrame();
  ASSERT_FALSE(Frame.isNull());
  std::set<QRgb> Colours;
  for (int Y = 0; Y < Frame.height(); Y += 3)
    for (int X = 0; X < Frame.width(); X += 3)
      Colours.insert(Frame.pixel(X, Y));
  EXPECT_GT(Colours.size(), 20u);
  EXPECT_EQ(Project().GuiBaseControl()->Visible(), GuiShown);
}

TEST_F(TProjectToolsTest, APersonsStartShowsTheShapedHelloScreenUntilTheViewIsSetUp)
{
  for (const bool Hide : {false, true}) {
    SCOPED_TRACE(Hide);
    // The fixture's tool-mode form, or that of the pass before, has to go before the settings are
    // rewritten and another main form is made.
    Form.reset();
    TProjectFolder::Write(Folder.Program() / "editor.ini",
                          std::string("section.begin\nHideHelloScreen = ") + (Hide ? "True" : "False") + "\nsection.end\n");
    TXMainFormStart Person;
    Person.SettingsFileName = "editor.ini";
    Form = std::make_unique<TMainForm>(Person);
    // What the start-up's turn of the loop finds on the screen.
    bool Shown = false;
    QRegion Shape;
    // Queued before FormCreate, so it fires when the start-up turns the event loop. The shape is
    // copied because the hello screen is gone by the time FormCreate returns. If the loop did not
    // turn, Shown would stay false and the pass that expects the screen would fail.
    QTimer::singleShot(0, [&] {
      for (QWidget* W : QApplication::topLevelWidgets())
        if (auto* Hello = dynamic_cast<TformHelloScreen*>(W); Hello && Hello->isVisible()) {
          Shown = true;
          Shape = Hello->mask();
        }
    });
    ASSERT_TRUE(Form->FormCreate());
    EXPECT_EQ(Shown, !Hide);
    if (!Hide) {
      EXPECT_FALSE(Shape.isEmpty());
    }
    // Gone once the view is set up.
    for (QWidget* W : QApplication::topLevelWidgets())
      EXPECT_EQ(dynamic_cast<TformHelloScreen*>(W), nullptr);
  }
}

// ---- the --window runs ----

TEST(ProjectToolsProgram, WindowRunsSearchCaptureAndRefuseAProfileName)
{
  TEditorProgram Editor;
  const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};
  TXLocaleTable Table;
  FillLocaleFixture(Table);
  const std::string Lng = (Editor.Temp() / "fixture.lng").string();
  // The table is saved by this process and opened by the editor as a separate program, so the two
  // share nothing but the file.
  Table.SaveToFile(NativeToEngineName(Lng));
  // The step options act in the order given: the search text is set, the button clicked, and then
  // the key printed. The first entry is selected on opening, so the search passes MENU.TITLE and
  // stops at UPDATE.TITLE.
  const TEditorRun Search = Editor.Run({"--window", "TFormLocaleTable", "--open", Lng, "--set", "EditSearch=title",
                                        "--click", "ButtonSearchByKey", "--print", "EditKey"},
                                       Offscreen);
  ASSERT_EQ(Search.Status, 0) << Search.Err;
  EXPECT_NE(Search.Out.find("EditKey=UPDATE.TITLE\n"), std::string::npos) << Search.Out;

  const std::string Root = (Editor.Temp() / "frames").string();
  // The root is made beforehand because the button takes the --file answer as an existing folder
  // to capture into.
  std::filesystem::create_directories(Root);
  // The second click on the start button comes after the ticks and ends the capture. Ten steps of
  // 0.04 seconds give ten frames, and the printed status bar shows the idle mode with the last
  // frame number.
  const TEditorRun Capture = Editor.Run({"--window", "TFormCapture", "--file", Root, "--click",
                                         "SpeedButtonCaptureSelectDestRoot", "--set", "SpinEditCaptureScale=50",
                                         "--click", "SpeedButtonCaptureStart", "--ticks", "10:0.04", "--click",
                                         "SpeedButtonCaptureStart", "--print", "StatusBar"},
                                        Offscreen);
  ASSERT_EQ(Capture.Status, 0) << Capture.Err;
  EXPECT_NE(Capture.Out.find("StatusBar=Mode: cmNone|Frame: 10|"), std::string::npos) << Capture.Out;
  Integer Folders = 0, Frames = 0;
  // The inner iterator throws on anything that is not a directory, so a stray file directly in the
  // root would fail the test too.
  for (const auto& Dated : std::filesystem::directory_iterator(Root)) {
    ++Folders;
    for (const auto& E : std::filesystem::directory_iterator(Dated.path()))
      Frames += E.path().extension() == ".jpg";
  }
  EXPECT_EQ(Folders, 1);
  EXPECT_EQ(Frames, 10);

  // The answer goes to the name prompt that the button opens. The refusal ends the run with status
  // 1 and a reason on standard error, and the check below makes sure that no folder was made from
  // the name.
  const TEditorRun Refused = Editor.Run({"--window", "TFormProject", "--answer", "../evil", "--click",
                                         "SpeedButtonCreateProfile"},
                                        Offscreen);
  EXPECT_EQ(Refused.Status, 1);
  EXPECT_NE(Refused.Err.find("is no profile name"), std::string::npos) << Refused.Err;
  EXPECT_FALSE(std::filesystem::exists(Editor.Home() / "evil"));
}

}  // namespace
