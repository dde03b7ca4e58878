// The brush windows in this process over a copy of the sample project: the line, selection, arrow
// and stretch brush windows on the render tree's brushes, their defaults for what is not a number,
// their settings files and the sample ones; then the editor's --window run of them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <fstream>
#include <random>
#include <set>

#include "editor/map/brush_forms.h"
#include "editor/map/map_windows.h"
#include "editor/shell/color_editor.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "editor_program.h"
#include "editor_windows_fixture.h"
#include "forms/convert.h"
#include "forms_test_support.h"
#include "game/players/stretch_brush.h"
#include "game/project/project.h"
#include "game/project/project_fixture.h"
#include "game/project/scene/brushes.h"
#include "game/render/render.h"
#include "platform/event_loop.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/points_lines.h"
#include "qvrbase/scene/textures.h"

namespace {

// Drives the brush windows by setting text and clicking their controls, then reads the bound
// brushes, so the path from a control to a stored field is checked without the mouse. The windows
// come from global getters, and a binding stays until the next Set call, which several tests rely
// on. Dump turns a whole brush into text, so "nothing changed" is one comparison of two strings.
// File names and messages pass through the scripted Dialogs: an answer is queued before the click
// that asks for it. The last test starts the editor as a separate process and judges its status,
// output and pictures.
class TBrushFormsTest : public TEditorWindowsTest
{
protected:
  TBrushFormsTest() : TEditorWindowsTest(RegisterMapWindows, FreeBrushForms) {}
  TXRenderTree& Tree() const { return *Form->Project()->RenderTree(); }
  // The scripted file dialogs hand their answer to the windows as an engine name, so a host path
  // is converted here before it is queued.
  String File(const char* AName) const { return NativeToEngineName((Folder.Program() / AName).string()); }
  // What a brush writes to its settings file, for comparing two brushes.
  template <class TBrush>
  static String Dump(TBrush& ABrush)
  {
    TQVRParserEx Document;
    // The stretch brush is written with SaveToStruct and the other two with SaveToParser. The
    // choice is made at compile time and the branch not taken is discarded, so a brush type needs
    // just the method used for it.
    if constexpr (std::is_same_v<TBrush, TXStretchBrush>)
      ABrush.SaveToStruct(Document.AddSection());
    else
      ABrush.SaveToParser(Document.AddSection());
    return Document.SaveToText();
  }
  void WriteNoise(const char* AName) const
  {
    // The seed is fixed, so the same 1200 bytes are written on each run and a failure can be
    // repeated. The stream below is binary to keep line-end bytes among them unchanged.
    std::mt19937 Random(95);
    std::string Noise(1200, '\0');
    for (char& C : Noise)
      C = char(Random());
    std::ofstream(Folder.Program() / AName, std::ios::binary) << Noise;
  }
};

}  // namespace

TEST_F(TBrushFormsTest, UnboundWindowsAreDisabledAndEmptyAndTheirControlsChangeNothing)
{
  TFormArrowBrush& Arrow = *GetFormArrowBrush();
  TFormStretchBrush& Stretch = *GetFormStretchBrush();
  TSelectionBrushForm& Selection = *GetSelectionBrushForm();
  TLineParametersForm& Line = *GetLineParametersForm();
  // Bound, then unbound: what a brush showed goes.
  Arrow.SetArrowBrush(Tree().ArrowBrush());
  Stretch.SetStretchBrush(Tree().StretchBrush());
  EXPECT_TRUE(Arrow.NumberEdits[0]->isEnabled());
  Arrow.SetArrowBrush(nullptr);
  Stretch.SetStretchBrush(nullptr);
  // Both texts are taken after the unbinding and before the typing below. A "7" or "Other" that
  // still reached the brush through an old pointer would make the comparison at the end differ.
  const String ArrowBefore = Dump(*Tree().ArrowBrush()), StretchBefore = Dump(*Tree().StretchBrush());
  for (QLineEdit* E : Arrow.NumberEdits) {
    EXPECT_FALSE(E->isEnabled());
    EXPECT_EQ(E->text(), "0.0");
    // Disabling a line edit blocks the user, not setText, and the text change is still signalled.
    // The handler therefore has to cope with having no brush; the disabled state alone would not
    // protect it.
    E->setText("7");
  }
  for (QLineEdit* E : Stretch.NumberEdits) {
    EXPECT_FALSE(E->isEnabled());
    EXPECT_EQ(E->text(), "");
    E->setText("7");
  }
  for (QLineEdit* E : Stretch.NameEdits)
    E->setText("Other");
  EXPECT_FALSE(Arrow.ButtonLineOption->isEnabled());
  EXPECT_FALSE(Stretch.ButtonBrushArrowSetup->isEnabled());
  EXPECT_FALSE(Stretch.CheckBoxBrushBorder->isChecked());
  Arrow.CheckBoxArrowProcedural->click();
  Stretch.CheckBoxArrowDraw->click();
  Arrow.SpeedButtonSaveToFile->click();   // no dialog without a brush
  EXPECT_EQ(Dump(*Tree().ArrowBrush()), ArrowBefore);
  EXPECT_EQ(Dump(*Tree().StretchBrush()), StretchBefore);
  // The line and selection windows before any binding.
  EXPECT_FALSE(Line.EditLineWidth->isEnabled());
  EXPECT_FALSE(Selection.EditLineStep->isEnabled());
  EXPECT_FALSE(Selection.CheckBoxVisible->isEnabled());
  EXPECT_TRUE(Dialogs->MessageTexts().empty());
}

TEST_F(TBrushFormsTest, TheLineAndSelectionWindowsStoreWhatIsTypedWithTheirDefaults)
{
  TXSelectionBrush& Brush = *Tree().SelectionBrush();
  // The values are set before the window opens, so the 3 and 0.2500 expected below can come only
  // from the window filling itself from the brush.
  Brush.Lines()->SetLineWidth(3);
  Brush.SetLineStep(0.25f);
  OpenToolWindow(*Form, "TSelectionBrushForm");
  TSelectionBrushForm& W = *GetSelectionBrushForm();
  EXPECT_EQ(W.windowTitle(), "SelectionBrushForm");
  EXPECT_EQ(W.Line(), Brush.Lines());
  EXPECT_EQ(W.EditLineStep->text(), "0.2500");
  EXPECT_EQ(W.EditLineWidth->text(), "3");
  EXPECT_FLOAT_EQ(Brush.LineStep(), 0.25f) << "showing writes nothing";
  // Value is a function because the brush has to be read after the typing, not when the table is
  // built. The pattern is compared as a Single without loss, since 65535 and 0xF0F0 (61680) are
  // both exact in a float.
  struct TCase { QLineEdit* Edit; const char* Text; std::function<Single()> Value; Single Wanted; };
  // Three ways to get a number are covered: "$" starts a hexadecimal value, a comma serves as
  // decimal point in "2,5", and a text that is no number gives the default. A pattern of 70000
  // does not fit 16 bits and ends as 65535, not as the wrapped 4464.
  const TCase Cases[] = {
      {W.EditLinePattern, "", [&] { return Single(Brush.Lines()->LinePattern()); }, 65535},
      {W.EditLinePattern, "$F0F0", [&] { return Single(Brush.Lines()->LinePattern()); }, 0xF0F0},
      {W.EditLinePattern, "70000", [&] { return Single(Brush.Lines()->LinePattern()); }, 65535},
      {W.EditLineWidth, "", [&] { return Brush.Lines()->LineWidth(); }, 1},
      {W.EditLineWidth, "2,5", [&] { return Brush.Lines()->LineWidth(); }, 2.5f},
      {W.EditLineStep, "x", [&] { return Brush.LineStep(); }, 1},
      {W.EditLineStep, "0.5", [&] { return Brush.LineStep(); }, 0.5f},
  };
  for (const TCase& C : Cases) {
    // The 9 moves the field away from its default first. Without it a row expecting 1 for "x"
    // could pass on a value left by an earlier row, and setting a text equal to the present one
    // would signal no change at all.
    C.Edit->setText("9");
    C.Edit->setText(C.Text);
    EXPECT_FLOAT_EQ(C.Value(), C.Wanted) << C.Edit->objectName().toStdString() << " \"" << C.Text << "\"";
  }
  const bool Smooth = Brush.Lines()->AntiAliased();
  W.CheckBoxAntiAliased->click();
  EXPECT_EQ(Brush.Lines()->AntiAliased(), !Smooth);
  W.CheckBoxVisible->click();
  EXPECT_EQ(Brush.Lines()->Visible(), W.CheckBoxVisible->isChecked());
  W.SpeedButtonStayOnTop->click();
  EXPECT_TRUE(W.windowFlags() & Qt::WindowStaysOnTopHint);
  W.SpeedButtonStayOnTop->click();
  EXPECT_FALSE(W.windowFlags() & Qt::WindowStaysOnTopHint);
  // The colour frame shows the line's colour without writing it back, and writes what is typed.
  Brush.Lines()->LineColor()->SetColor({0.2f, 0.4f, 0.6f, 0.5f});
  // Binding the same brush again refills the colour frame. Red 0.2 shows as 51, which is 0.2 *
  // 255, while alpha 0.5 shows as 500, so alpha runs on a scale of 1000.
  W.SetSelectionBrush(&Brush);
  EXPECT_EQ(W.RColorEditorLineColor->Red(), 51);
  EXPECT_EQ(W.RColorEditorLineColor->Alpha(), 500);
  EXPECT_FLOAT_EQ(Brush.Lines()->LineColor()->Color().Y, 0.4f) << "not rounded by the fill";
  // Typing 255 into red stores 1.0 in X. W is checked next to it because an edit of one component
  // must leave the alpha of 0.5 as it was.
  FindControl<QLineEdit>(W.RColorEditorLineColor, "RedEdit")->setText("255");
  EXPECT_FLOAT_EQ(Brush.Lines()->LineColor()->Color().X, 1.0f);
  EXPECT_FLOAT_EQ(Brush.Lines()->LineColor()->Color().W, 0.5f);
  // The line window keeps its line when bound to nil.
  TLineParametersForm& Line = *GetLineParametersForm();
  Line.SetLine(Tree().ArrowBrush()->LineStyle());
  Line.SetLine(nullptr);
  EXPECT_EQ(Line.Line(), Tree().ArrowBrush()->LineStyle());
}

TEST_F(TBrushFormsTest, ArrowAndStretchNumbersTakeTheirDefaultsAndEitherDecimalKey)
{
  TXArrowBrush& ArrowBrush = *Tree().ArrowBrush();
  TXStretchBrush& StretchBrush = *Tree().StretchBrush();
  TFormArrowBrush& Arrow = *GetFormArrowBrush();
  TFormStretchBrush& Stretch = *GetFormStretchBrush();
  Arrow.SetArrowBrush(&ArrowBrush);
  Stretch.SetStretchBrush(&StretchBrush);
  EXPECT_EQ(Arrow.NumberEdits[0]->text(), QString::number(ArrowBrush.ArrowWidth, 'f', 3));
  // Every number edit: a text that is no number gives its default.
  const Single ArrowDefaults[] = {0.1f, 0.3f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f, 0.05f};
  // The pointers stand in the order of NumberEdits, as do the defaults above. The loop ties the
  // three together by index alone, so a number edit that is added or moved needs the same change
  // in both arrays.
  const Single* ArrowFields[] = {&ArrowBrush.ArrowWidth, &ArrowBrush.ArrowHeight, &ArrowBrush.ArrowThickBase,
                                 &ArrowBrush.ArrowThickMiddle, &ArrowBrush.ArrowThickTop, &ArrowBrush.ArrowOffsetBase,
                                 &ArrowBrush.ArrowOffsetTop, &ArrowBrush.ArrowMaterialWidth};
  for (size_t I = 0; I < 8; ++I) {
    Arrow.NumberEdits[I]->setText("4.5");
    EXPECT_FLOAT_EQ(*ArrowFields[I], 4.5f) << I;
    Arrow.NumberEdits[I]->setText("");
    EXPECT_FLOAT_EQ(*ArrowFields[I], ArrowDefaults[I]) << I;
  }
  const Single StretchDefaults[] = {1, 1, 1, 1, 0, 0, 0, 0};
  // Functions are used here in place of the field pointers of the arrow case because the fade time
  // is read through a method. The order again has to match NumberEdits and StretchDefaults.
  const std::function<Single()> StretchFields[] = {
      [&] { return StretchBrush.ArrowOffset; },       [&] { return StretchBrush.ArrowLength; },
      [&] { return StretchBrush.TargetArrowOffset; }, [&] { return StretchBrush.TargetArrowLength; },
      [&] { return StretchBrush.MinTargetAngle; },    [&] { return StretchBrush.ArrowTestWidth; },
      [&] { return StretchBrush.ArrowTestHeight; },   [&] { return StretchBrush.FadeTime(); }};
  for (size_t I = 0; I < 8; ++I) {
    Stretch.NumberEdits[I]->setText("2.25");
    EXPECT_FLOAT_EQ(StretchFields[I](), 2.25f) << I;
    Stretch.NumberEdits[I]->setText("abc");
    EXPECT_FLOAT_EQ(StretchFields[I](), StretchDefaults[I]) << I;
  }
  Stretch.NumberEdits[7]->setText("-3");
  EXPECT_FLOAT_EQ(StretchBrush.FadeTime(), 0) << "a negative fade time is kept as 0";
  // Names: trimmed, but the unit position material as typed.
  Stretch.NameEdits[0]->setText("  Foot ");
  Stretch.NameEdits[3]->setText(" Pos");
  EXPECT_EQ(StretchBrush.MatDefName, "Foot");
  EXPECT_EQ(StretchBrush.MatUnitPosName(), " Pos");
  // Ticking the box first gives the click a known start: from checked it can only go to unchecked,
  // whatever the brush held before.
  Stretch.CheckBoxArrowDraw->setChecked(true);
  Stretch.CheckBoxArrowDraw->click();
  EXPECT_FALSE(StretchBrush.GetDrawArrow());
  // "," and "." both type the decimal point.
  QLineEdit* Width = Arrow.NumberEdits[0];
  Width->clear();
  Width->setFocus();
  // Real key events are needed, because setText would bypass the key handling that turns the comma
  // into a point. The edit was cleared and focused first, so its text is exactly what the keys
  // produced: "1.5".
  QTest::keyClicks(Width, "1,5");
  EXPECT_EQ(Width->text(), "1.5");
  EXPECT_FLOAT_EQ(ArrowBrush.ArrowWidth, 1.5f);
  Arrow.EditArrowMaterialName->setText("StretchMove");
  EXPECT_EQ(ArrowBrush.MaterialName(), "StretchMove");
}

TEST_F(TBrushFormsTest, SubWindowsBindTheLinesAndArrowsOfTheBrushes)
{
  TXStretchBrush& StretchBrush = *Tree().StretchBrush();
  TFormStretchBrush& Stretch = *GetFormStretchBrush();
  Stretch.SetStretchBrush(&StretchBrush);
  TQVRLineBase* Shown = nullptr;
  // The click below opens the line window and returns only once it is closed. What has to happen
  // inside is therefore queued beforehand and runs from the window's event loop; without the Close
  // in it the click would wait on.
  QTimer::singleShot(0, [&] {
    Shown = GetLineParametersForm()->Line();
    GetLineParametersForm()->EditLineWidth->setText("4");
    GetLineParametersForm()->Close();
  });
  Stretch.ButtonLineOption->click();
  EXPECT_EQ(Shown, StretchBrush.Border());
  EXPECT_FLOAT_EQ(StretchBrush.Border()->LineWidth(), 4);
  TXArrowBrush* ShownArrow = nullptr;
  QTimer::singleShot(0, [&] {
    ShownArrow = GetFormArrowBrush()->ArrowBrush();
    GetFormArrowBrush()->Close();
  });
  // The arrow window comes up on the target arrow, not on the render tree's own arrow brush. The
  // binding outlasts the closing, and the line option step at the end builds on that.
  Stretch.ButtonTargetArrowSetup->click();
  EXPECT_EQ(ShownArrow, StretchBrush.TargetArrow());
  EXPECT_EQ(GetFormArrowBrush()->ArrowBrush(), StretchBrush.TargetArrow()) << "stays bound afterwards";
  // The arrow window's line option on that arrow's line.
  QTimer::singleShot(0, [&] {
    Shown = GetLineParametersForm()->Line();
    GetLineParametersForm()->Close();
  });
  // This works on the arrow left bound by the step before. The button is disabled in an unbound
  // arrow window, so the click would then do nothing and Shown would still hold the border line.
  GetFormArrowBrush()->ButtonLineOption->click();
  EXPECT_EQ(Shown, StretchBrush.TargetArrow()->LineStyle());
}

TEST_F(TBrushFormsTest, SettingsFilesRoundTripAndARefusedFileChangesNothing)
{
  struct TCase
  {
    const char* Window;
    // The three brushes have different types, so each row carries its own way to dump and to
    // change its brush, and the loop below can treat them alike.
    std::function<String()> Dump;
    std::function<void()> Change;
  };
  TXSelectionBrush& Selection = *Tree().SelectionBrush();
  TXArrowBrush& Arrow = *Tree().ArrowBrush();
  TXStretchBrush& Stretch = *Tree().StretchBrush();
  const TCase Cases[] = {
      {"TSelectionBrushForm", [&] { return Dump(Selection); }, [&] { Selection.SetLineStep(3); }},
      {"TFormArrowBrush", [&] { return Dump(Arrow); }, [&] { Arrow.ArrowHeight = 9; }},
      {"TFormStretchBrush", [&] { return Dump(Stretch); }, [&] { Stretch.MatDefName = "changed"; }},
  };
  WriteNoise("noise.cfg");
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Window);
    QWidget* W = OpenToolWindow(*Form, C.Window);
    const String Saved = C.Dump();
    Dialogs->QueueFileName(true, File("saved.cfg"));
    FindControl<QToolButton>(W, "SpeedButtonSaveToFile")->click();
    C.Change();
    // Guards the round trip: if the change did not show in the dump, the comparison after loading
    // would pass even when the file was not read.
    ASSERT_NE(C.Dump(), Saved);
    Dialogs->QueueFileName(true, File("saved.cfg"));
    FindControl<QToolButton>(W, "SpeedButtonLoadFromFile")->click();
    EXPECT_EQ(C.Dump(), Saved);
    // Random bytes and a missing file: the reason is shown, the brush stays.
    for (const char* Bad : {"noise.cfg", "missing.cfg"}) {
      // Messages are cleared for each bad file, so the count of one below belongs to this load
      // alone and the name found in it is the one just queued.
      Dialogs->ClearCalls();
      Dialogs->QueueFileName(true, File(Bad));
      FindControl<QToolButton>(W, "SpeedButtonLoadFromFile")->click();
      EXPECT_EQ(C.Dump(), Saved) << Bad;
      ASSERT_EQ(Dialogs->MessageTexts().size(), 1u) << Bad;
      EXPECT_NE(Dialogs->MessageTexts()[0].find(Bad), String::npos);
    }
  }
  // A line step of 0 in a file reads as 0.01 and is shown so.
  std::ofstream(Folder.Program() / "step.cfg") << "section.begin\n   LineStep = 0\nsection.end\n";
  Dialogs->QueueFileName(true, File("step.cfg"));
  // The selection window is still bound from its turn in the loop. Both sides are checked after
  // this load: the brush holds 0.01 and the edit shows it with four decimals.
  GetSelectionBrushForm()->SpeedButtonLoadFromFile->click();
  EXPECT_FLOAT_EQ(Selection.LineStep(), 0.01f);
  EXPECT_EQ(GetSelectionBrushForm()->EditLineStep->text(), "0.0100");
}

TEST_F(TBrushFormsTest, TheSampleBrushFilesAreWhatTheBrushesWriteAndTheProjectLoadsThem)
{
  // The sample looks: a wide smooth yellow selection line, a red procedural arrow. (The edit manager
  // puts the selection brush's line step back to 1 whenever it resets its input.)
  TXSelectionBrush Selection(nullptr);
  // These two brushes are set up apart from the project's, so the sample files and the project's
  // loaded brushes are both compared with values written out here.
  Selection.Lines()->SetLineWidth(2);
  Selection.Lines()->SetAntiAliased(true);
  Selection.Lines()->LineColor()->SetColor({1, 0.85f, 0.2f, 1});
  TXArrowBrush Arrow(nullptr);
  Arrow.ArrowWidth = 0.4f;
  Arrow.ArrowHeight = 0.8f;
  Arrow.ArrowThickBase = Arrow.ArrowThickMiddle = Arrow.ArrowThickTop = 0.12f;
  Arrow.ArrowOffsetBase = Arrow.ArrowOffsetTop = 0.1f;
  Arrow.ArrowMaterialWidth = 0.6f;
  Arrow.SetMaterialName("StretchMove");
  Arrow.LineStyle()->SetLineWidth(3);
  Arrow.LineStyle()->LineColor()->SetColor({1, 0.25f, 0.15f, 1});
  const std::filesystem::path Sample = std::filesystem::path(TERVANE_SOURCE_DIR) / "data" / "brushes";
  const std::pair<const char*, std::function<bool(const String&)>> Files[] = {
      {"selection.cfg", [&](const String& N) { return Selection.SaveToFile(N); }},
      {"arrow.cfg", [&](const String& N) { return Arrow.SaveToFile(N); }},
  };
  const bool Write = getenv("TERVANE_WRITE_SAMPLES") != nullptr;
  const TPersonsFileScope AnyFolder;
  for (const auto& [Name, Save] : Files) {
    // Normally the file goes to the test's own program folder and the sample is just read. With
    // the variable set the sample itself is written, and the comparison below then reads one file
    // twice and passes.
    const std::filesystem::path Made = Write ? Sample / Name : Folder.Program() / Name;
    ASSERT_TRUE(Save(NativeToEngineName(Made.string()))) << Name;
    EXPECT_EQ(TEditorProgram::Read(Made), TEditorProgram::Read(Sample / Name))
        << Name << " differs from what the brush writes; TERVANE_WRITE_SAMPLES=1 writes it anew";
  }
  // The sample project names them: its brushes start with these looks.
  EXPECT_EQ(Dump(*Tree().SelectionBrush()), Dump(Selection));
  EXPECT_EQ(Dump(*Tree().ArrowBrush()), Dump(Arrow));
}

TEST(BrushFormsProgram, WindowRunsLoadSaveAndPreviewTheBrushesAndRefuseBadFiles)
{
  TEditorProgram Editor;
  const std::vector<std::string> Offscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};
  const std::filesystem::path Sample = std::filesystem::path(TERVANE_SOURCE_DIR) / "data" / "brushes";
  const std::string Brush = (Editor.Temp() / "brush.cfg").string();
  // The file mixes a decimal comma at the top level with a nested line struct, so the printed
  // 0.2500 and 3 show that both levels were read.
  WriteTestFile(Brush, "section.begin\n   LineStep = 0,25\n   LineSetup : struct.begin\n      LineWidth = 3\n"
                       "   struct.end\nsection.end\n");
  const std::string Shot = (Editor.Temp() / "brush.png").string();
  const TEditorRun Load = Editor.Run({"--window", "TSelectionBrushForm", "--open", Brush, "--print", "EditLineStep",
                                      "--print", "EditLineWidth", "--shot", Shot},
                                     Offscreen);
  ASSERT_EQ(Load.Status, 0) << Load.Err;
  EXPECT_NE(Load.Out.find("EditLineStep=0.2500\n"), std::string::npos) << Load.Out;
  EXPECT_NE(Load.Out.find("EditLineWidth=3\n"), std::string::npos) << Load.Out;
  EXPECT_GT(PictureColours(Shot), 4u) << "a window with its controls, not a blank";

  // The arrow typed wide, saved, and shown over the ground: the view holds the arrow's red line.
  const std::string Saved = (Editor.Temp() / "arrow.cfg").string();
  // Runs the arrow window with the given steps, saves its view and counts the reddish pixels. The
  // checks inside are EXPECT because an ASSERT cannot stand in a lambda that returns a value; a
  // picture that is missing has no rows and counts as 0.
  const auto RedPixels = [&](const std::vector<std::string>& ASteps) {
    const std::string Scene = (Editor.Temp() / "arrow.png").string();
    std::vector<std::string> Args = {"--window", "TFormArrowBrush"};
    Args.insert(Args.end(), ASteps.begin(), ASteps.end());
    Args.insert(Args.end(), {"--scene", Scene});
    const TEditorRun Run = Editor.Run(Args, Offscreen);
    EXPECT_EQ(Run.Status, 0) << Run.Err;
    const QImage View(QString::fromStdString(Scene));
    EXPECT_FALSE(View.isNull());
    Integer Red = 0;
    for (int Y = 0; Y < View.height(); ++Y)
      for (int X = 0; X < View.width(); ++X) {
        const QColor C = View.pixelColor(X, Y);
        // The comparison adds 1 or 0. The sample arrow's line colour 1, 0.25, 0.15 is about 255,
        // 64, 38 in bytes, which meets the three limits with room for blending at the line's
        // edges.
        Red += C.red() > 200 && C.green() < 110 && C.blue() < 100;
      }
    return Red;
  };
  // The first run binds no preview, so it counts the red already in the view. The second has to
  // exceed that by more than 50 pixels, which only the previewed arrow adds.
  const Integer Plain = RedPixels({});
  const Integer Shown = RedPixels({"--set", "EditArrowWidth=1,5", "--save", Saved, "--bind", "preview"});
  EXPECT_NE(TEditorProgram::Read(Saved).find("ArrowWidth = 1.5"), std::string::npos);
  EXPECT_GT(Shown, Plain + 50) << "the arrow's line in the view";
  // The stretch brush's footprint with the sample's white border.
  const std::string Footprint = (Editor.Temp() / "stretch.png").string();
  const TEditorRun Stretch = Editor.Run({"--window", "TFormStretchBrush", "--bind", "preview", "--scene", Footprint}, Offscreen);
  ASSERT_EQ(Stretch.Status, 0) << Stretch.Err;
  const QImage Ground(QString::fromStdString(Footprint));
  // A pixel counts as white from its lightness, over 200 of 255, whatever its hue. An unreadable
  // picture has no pixels, so it leaves 0 and fails the check below.
  Integer White = 0;
  for (int Y = 0; Y < Ground.height(); ++Y)
    for (int X = 0; X < Ground.width(); ++X)
      White += QColor(Ground.pixel(X, Y)).lightness() > 200;
  EXPECT_GT(White, 50) << "the border in the view";

  // Random bytes: the reader's message, status 1, no picture.
  const std::string Noise = (Editor.Temp() / "noise.cfg").string();
  std::mt19937 Random(23);
  std::string Bytes(900, '\0');
  for (char& C : Bytes)
    C = char(Random());
  WriteTestFile(Noise, Bytes);
  for (const char* Window : {"TSelectionBrushForm", "TFormArrowBrush", "TFormStretchBrush"}) {
    const std::string NoShot = (Editor.Temp() / "none.png").string();
    // The picture is asked for although none is expected: its absence shows that the run stopped
    // at the file that would not read, before the shot step.
    const TEditorRun Bad = Editor.Run({"--window", Window, "--open", Noise, "--shot", NoShot}, Offscreen);
    EXPECT_EQ(Bad.Status, 1) << Window;
    EXPECT_NE(Bad.Err.find("editor: "), std::string::npos) << Bad.Err;
    EXPECT_NE(Bad.Err.find("noise.cfg: not a brush settings file"), std::string::npos) << Bad.Err;
    EXPECT_FALSE(std::filesystem::exists(NoShot)) << Window;
  }
}
