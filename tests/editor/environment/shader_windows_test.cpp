// The pseudo-HDR and shader windows in this process over a copy of the sample project (its three
// presets, its light shader), bound as the main menu binds them; the boxes and file dialogs answered
// by the scripted dialogs, the programs compiled in the project's off-screen context on llvmpipe.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>

#include <cstring>
#include <fstream>
#include <random>

#include "editor/environment/environment_windows.h"
#include "editor/environment/phdr_forms.h"
#include "editor/environment/shader_forms.h"
#include "editor/shell/code_view.h"
#include "editor_windows_fixture.h"
#include "forms/convert.h"
#include "game/project/map.h"
#include "game/render/phdr.h"
#include "game/render/phdr_presets.h"
#include "game/render/render.h"
#include "qvrbase/scene/context.h"

namespace {

// Drives the controls of the pseudo-HDR and shader forms and then reads the engine objects behind
// them, so that control, shown text and stored value are checked against each other. A test binds
// a form to a preset, shader or library, changes a control, and looks at that same object through
// a reference taken from the open project. Answers for boxes and file dialogs are queued before
// the click that raises them and are used up in that order. The tests of saving read the files
// back, so they check the disk and not only memory.
class TShaderWindowsTest : public TEditorWindowsTest
{
protected:
  TShaderWindowsTest() : TEditorWindowsTest(RegisterEnvironmentWindows, [] {
                           FreePHDRForms();
                           FreeShaderForms();
                         })
  {
  }
  TXPHDRCollection& Presets() const { return *Form->Project()->Map()->PHDRCollection(); }
  TXLightShader& Light() const { return *Form->Project()->RenderTree()->LightShader(); }
  String File(const char* AName) const { return NativeToEngineName((Folder.Program() / AName).string()); }
  void WriteFile(const char* AName, const std::string& ABytes) const
  {
    // Binary mode keeps the byte count exact, which the test of the size limit needs. The stream
    // is a temporary, so it is flushed and closed at the end of this statement, before a window
    // opens the file.
    std::ofstream(Folder.Program() / AName, std::ios::binary) << ABytes;
  }
  static std::string Noise(size_t ASize)
  {
    std::mt19937 Random(11);
    std::string Bytes(ASize, '\0');
    for (char& C : Bytes)
      C = char(Random());
    return Bytes;
  }
  TPHDRForm& PHDR()
  {
    OpenToolWindow(*Form, "TPHDRForm");
    return *GetPHDRForm();
  }
  // Clicks the preset's line, as a person does.
  static void ClickPreset(TPHDRForm& W, int ARow)
  {
    // setCurrentRow by itself never raises itemClicked, so the signal is sent by hand on the next
    // line. That also makes a click on the line that is already current count again. ARow must be
    // a line that exists, since item() gives null for others.
    W.ListBoxHDRs->setCurrentRow(ARow, QItemSelectionModel::ClearAndSelect);
    emit W.ListBoxHDRs->itemClicked(W.ListBoxHDRs->item(ARow));
  }
  template <class T>
  static T* Find(QWidget* AForm, const char* AName)
  {
    // EXPECT and not ASSERT, because gtest's fatal checks can only be used where the function
    // returns void. A wrong name is logged here before the caller gets the null pointer.
    T* Control = FindControl<T>(AForm, AName);
    EXPECT_NE(Control, nullptr) << AName;
    return Control;
  }
  static bool SameNumbers(const TXPHDRNumbers& A, const TXPHDRNumbers& B)
  {
    // Compares bits, which is stricter than comparing numbers: 0 and -0 differ, and a value that
    // moved by its last bit is found.
    return std::memcmp(&A, &B, sizeof(TXPHDRNumbers)) == 0;
  }
};

}  // namespace

// ---- pseudo-HDR

TEST_F(TShaderWindowsTest, TheTrackBarEditsMoveTheBarToTheNearestStepWithinItsRangeWhichIsStored)
{
  TPHDRForm& W = PHDR();
  ASSERT_GE(Presets().GetPresetCount(), 2);
  ClickPreset(W, 1);
  TXPHDRItem& P = *Presets().GetPreset(1);
  // Each row types a text, then expects a bar position and a stored value. The position is the
  // number times the bar's scale, rounded and held to the range: 0.01 * 510 = 5.1 gives 5, 0.74 *
  // 10 = 7.4 gives 7, and 50 * 10 = 500 stops at 100. What is stored comes from the position and
  // not from the text, so 0.01 ends as 5 / 510, about 0.0098. Text that is no number counts as 0,
  // while a comma is read as the decimal point.
  const struct
  {
    const char* Edit;
    const char* Text;
    const char* Bar;
    int Position;
    std::function<double()> Stored;
    // Rounded to Single where the fraction has no exact binary form, as the preset keeps Single
    // numbers. Against the unrounded 12 / 255.0 the exact EXPECT_EQ would fail.
    double Expected;
  } Cases[] = {
      {"EditBlurOpacity", "12", "TrackBarBlurOpacity", 12, [&] { return P.TMBlurOpacity; }, Single(12 / 255.0)},
      {"EditBlurOffset", "0.01", "TrackBarBlurOffset", 5, [&] { return P.BlurOffset; }, Single(5 / 510.0)},
      // Beyond the bar's end: the bar stops at its end, which is stored.
      {"EditBlurOffset", "0,05", "TrackBarBlurOffset", 10, [&] { return P.BlurOffset; }, Single(10 / 510.0)},
      {"EditHDRIntencity", "0.74", "TrackBarHDRIntencity", 7, [&] { return P.TMHDRIntencity; }, Single(0.7)},
      {"EditHDRIntencity", "50", "TrackBarHDRIntencity", 100, [&] { return P.TMHDRIntencity; }, Single(10)},
      {"EditBlurOpacity", "-4", "TrackBarBlurOpacity", 0, [&] { return P.TMBlurOpacity; }, 0},
      {"EditHDRIntencity", "abc", "TrackBarHDRIntencity", 0, [&] { return P.TMHDRIntencity; }, 0},
      {"EditBlurNumPasses", "3", "TrackBarBlurNumPasses", 3, [&] { return P.BlurNumPasses; }, 3},
      {"EditHDRNumPasses", "40", "TrackBarHDRNumPasses", 10, [&] { return P.HDRNumPasses; }, 10},
  };
  for (const auto& C : Cases) {
    Find<QLineEdit>(&W, C.Edit)->setText(C.Text);
    EXPECT_EQ(Find<QSlider>(&W, C.Bar)->value(), C.Position) << C.Edit << " " << C.Text;
    EXPECT_EQ(C.Stored(), C.Expected) << C.Edit << " " << C.Text;
  }
  // The bar moved by hand writes its position's value and shows it in the edit.
  Find<QSlider>(&W, "TrackBarBlurOpacity")->setValue(51);
  EXPECT_EQ(P.TMBlurOpacity, Single(51 / 255.0));
  EXPECT_EQ(Find<QLineEdit>(&W, "EditBlurOpacity")->text(), "51");
}

TEST_F(TShaderWindowsTest, ShowingAPresetStoresTheBarsStepsAndRangesOnceAndThenNothingMore)
{
  TPHDRForm& W = PHDR();
  TXPHDRItem& P = *Presets().GetPreset(0);
  // Values off the bars' steps and beyond their ends.
  P.TMBlurOpacity = 0.4037f;
  P.BlurOffset = 0.0333f;
  P.TMHDRIntencity = 12.345f;
  P.BlurNumPasses = 40;
  P.HDRFilterColor = {0.1234f, 4.0f, 0.7f, 1};
  // A bar writes back only when its position changes. One that happened to stand at its target
  // already would store nothing and leave the off-step value, so all are first moved away.
  for (QSlider* Bar : W.TrackBars) {
    // Without the block, the move to 1 could be stored in a preset. It ends with each turn of the
    // loop, so the bars signal again when the preset is clicked.
    const QSignalBlocker Quiet(Bar);
    Bar->setValue(1);                          // away from every position below
  }
  ClickPreset(W, 0);
  // Each bar whose position moved wrote its value back: the bar's step, within its range.
  EXPECT_EQ(P.TMBlurOpacity, Single(103 / cPHDRBlurOpacityScale));
  EXPECT_EQ(P.BlurOffset, Single(10 / cPHDRBlurOffsetScale)) << "17 steps, the bar ends at 10";
  EXPECT_EQ(P.TMHDRIntencity, Single(100 / cPHDRIntencityScale)) << "123 steps, the bar ends at 100";
  EXPECT_EQ(P.BlurNumPasses, 10);
  EXPECT_EQ(W.TrackBars[1]->value(), 10) << "the bar shows its end";
  EXPECT_EQ(P.HDRFilterColor.Y, 4.0f) << "the colour up-downs are filled with their handlers detached";
  EXPECT_EQ(W.ColorUpDowns[0][1]->value(), 1020) << "a colour above 1 is shown as it is";
  // Values on the bars' steps come back unchanged however often they are shown.
  const TXPHDRNumbers Before = P;
  // Going to the other preset and back makes the bars move and so write again. Over ten rounds a
  // rounding error that grows with each display would add up.
  for (int I = 0; I < 10; ++I) {
    ClickPreset(W, 1);
    ClickPreset(W, 0);
  }
  EXPECT_TRUE(SameNumbers(P, Before));
}

TEST_F(TShaderWindowsTest, AFilterColourUpDownStoresItsValueOver255AndThePanelShowsTheLowByte)
{
  TPHDRForm& W = PHDR();
  ClickPreset(W, 0);
  // 512 / 255 is about 2.008, which the preset keeps whole. The panel can show only eight bits per
  // channel, and 512 is 0x200, whose low byte is 0.
  W.ColorUpDowns[0][0]->setValue(512);
  const TVector4f& C = Presets().GetPreset(0)->HDRFilterColor;
  EXPECT_EQ(C.X, Single(512 / 255.0));
  EXPECT_EQ(C.W, 1.0f);
  EXPECT_EQ(W.ColorPanels[0]->palette().color(QPalette::Window).red(), 0);
  // "..." takes the three channels from the colour dialog.
  Dialogs->QueueColor(true, {10, 20, 30});
  Find<QPushButton>(&W, "ButtonFilterColorCustom")->click();
  EXPECT_EQ(C.Y, Single(20 / 255.0));
  EXPECT_EQ(W.ColorPanels[0]->palette().color(QPalette::Window), QColor(10, 20, 30));
}

TEST_F(TShaderWindowsTest, OnlyTheCurrentPresetReachesTheChainAndTheEmptyLineSwitchesItOff)
{
  TPHDRForm& W = PHDR();
  TXPHDR& Chain = *Presets().HDR();
  W.ComboBoxCurrentHDR->setCurrentIndex(1);
  ASSERT_EQ(Presets().CurrentHDRIndex(), 0);
  // Selecting a line in the list chooses the preset to edit and leaves the current one alone. From
  // here preset 1 is edited while preset 0 drives the chain, so 200 must be stored without
  // reaching the tone-map shader.
  ClickPreset(W, 1);
  W.TrackEdits[0]->setText("200");
  EXPECT_NE(Chain.ToneMapShader()->ToneBlurOpacity, Single(200 / 255.0)) << "not the current preset";
  W.ComboBoxCurrentHDR->setCurrentIndex(2);
  EXPECT_EQ(Chain.ToneMapShader()->ToneBlurOpacity, Single(200 / 255.0)) << "made current: applied";
  W.TrackEdits[0]->setText("100");
  EXPECT_EQ(Chain.ToneMapShader()->ToneBlurOpacity, Single(100 / 255.0)) << "the current preset's edit shows at once";
  W.ComboBoxCurrentHDR->setCurrentIndex(0);
  EXPECT_EQ(Presets().CurrentHDRIndex(), -1);
  EXPECT_FALSE(Chain.Enabled());
}

TEST_F(TShaderWindowsTest, RemovingTheCurrentPresetLeavesNoneAndEmptiesTheSubWindows)
{
  TPHDRForm& W = PHDR();
  W.ComboBoxCurrentHDR->setCurrentIndex(2);
  ClickPreset(W, 1);
  Find<QPushButton>(&W, "ButtonDOFSettings")->click();
  Find<QPushButton>(&W, "ButtonGammaCorrection")->click();
  ASSERT_EQ(GetDOFShaderForm()->PHDRItem(), Presets().GetPreset(1));
  const Integer Count = Presets().GetPresetCount();
  Find<QPushButton>(&W, "ButtonRemoveHDR")->click();
  EXPECT_EQ(Presets().GetPresetCount(), Count - 1);
  EXPECT_EQ(Presets().CurrentHDRIndex(), -1);
  EXPECT_EQ(W.ComboBoxCurrentHDR->currentIndex(), 0);
  EXPECT_EQ(W.ComboBoxCurrentHDR->currentText(), "");
  EXPECT_EQ(W.EditedPreset(), nullptr);
  EXPECT_FALSE(W.TrackBars[0]->isEnabled());
  for (TPHDRPresetForm* Sub : {static_cast<TPHDRPresetForm*>(GetDOFShaderForm()), static_cast<TPHDRPresetForm*>(GetGammaShaderForm())})
    EXPECT_EQ(Sub->PHDRItem(), nullptr);
  // Their edits touch nothing now.
  GetDOFShaderForm()->EditFocalLength->setText("5");
  // No check follows: the handlers run with no preset bound, and one that used the null pointer
  // would bring the test down.
  GetGammaShaderForm()->EditGammaFade->setText("5");
}

TEST_F(TShaderWindowsTest, TheSubWindowsEditTheirPresetWithTheirFallbacks)
{
  TPHDRForm& W = PHDR();
  ASSERT_EQ(Presets().CurrentHDRIndex(), 0);
  // Not the current preset: applying it would resolve the curve's name (an unknown one goes).
  ClickPreset(W, 1);
  Find<QPushButton>(&W, "ButtonDOFSettings")->click();
  Find<QPushButton>(&W, "ButtonGammaCorrection")->click();
  TXPHDRItem& P = *Presets().GetPreset(1);
  TDOFShaderForm& Dof = *GetDOFShaderForm();
  // Text that is no number falls back to 1 here, where the bars' edits of the main window fall
  // back to 0. The next line shows that a comma is accepted as the decimal point.
  Dof.EditFocalLength->setText("abc");
  Dof.EditFocalDFar->setText("12,5");
  Dof.CheckBoxDOFEnable->setChecked(!P.DOFEnable);
  EXPECT_EQ(P.FocalLength, 1.0f);
  EXPECT_EQ(P.FocalDFar, 12.5f);
  TGammaShaderForm& Gamma = *GetGammaShaderForm();
  Gamma.EditGammaFade->setText("x");
  Gamma.EditGammaTexture->setText("Curve2");
  EXPECT_EQ(P.GammaFade, 1.0f);
  EXPECT_EQ(P.GammaTexName(), "Curve2");
}

TEST_F(TShaderWindowsTest, OpenReplacesThePresetsWithASavedFileAndAFileThatDoesNotReadChangesNothing)
{
  TPHDRForm& W = PHDR();
  Dialogs->QueueInput(true, u"Dusk");
  Find<QPushButton>(&W, "ButtonAddHDR")->click();
  // Counted after the new preset was added. Opening the saved file must give the same number: had
  // it added to the list instead of replacing it, the count would double.
  const Integer Count = Presets().GetPresetCount();
  Dialogs->QueueFileName(true, File("presets.cfg"));
  Find<QPushButton>(&W, "ButtonSave")->click();
  Dialogs->QueueFileName(true, File("presets.cfg"));
  Find<QPushButton>(&W, "ButtonOpen")->click();
  EXPECT_EQ(Presets().GetPresetCount(), Count);
  EXPECT_EQ(W.ListBoxHDRs->item(Count - 1)->text(), "Dusk");

  WriteFile("noise.cfg", Noise(4096));
  Dialogs->ClearCalls();
  Dialogs->QueueFileName(true, File("noise.cfg"));
  Find<QPushButton>(&W, "ButtonOpen")->click();
  EXPECT_EQ(Presets().GetPresetCount(), Count);
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("not a pseudo-HDR presets file"), String::npos) << Dialogs->MessageTexts()[0];
}

// ---- shaders

TEST_F(TShaderWindowsTest, TheLevelComboShowsAndSwitchesTheLevelAtOnce)
{
  Light().SetShaderLevel(stNone);
  OpenToolWindow(*Form, "TLightShaderForm");
  TLightShaderForm& W = *GetLightShaderForm();
  EXPECT_EQ(W.ComboBoxLightShaderType->currentText(), "stNone");
  W.ComboBoxLightShaderType->setCurrentIndex(2);
  EXPECT_EQ(Light().ShaderLevel(), stSM30);
}

TEST_F(TShaderWindowsTest, TheCheckListsWriteLevelsInLineOrderAndRegistersByName)
{
  TXCustomShader& S = Light().Set20().Default;
  S.UsedTexLevels = {1, 9};
  S.ShaderRegisters = 0;
  TCustomShaderForm& W = *GetCustomShaderForm();
  W.SetCustomShader(&S);
  for (int I = 0; I < 8; ++I)
    EXPECT_EQ(W.CheckListBoxUsedTexLevels->item(I)->checkState() == Qt::Checked, I == 1) << I;
  W.CheckListBoxUsedTexLevels->item(3)->setCheckState(Qt::Checked);
  EXPECT_EQ(S.UsedTexLevels, (std::vector<Integer>{1, 3})) << "9 checks no line and goes";
  const auto Register = [&](const char* ALine) {
    for (int I = 0; I < 8; ++I)
      W.CheckListBoxShaderRegisters->item(I)->setCheckState(W.CheckListBoxShaderRegisters->item(I)->text() == ALine ? Qt::Checked
                                                                                                                   : Qt::Unchecked);
    return S.ShaderRegisters;
  };
  EXPECT_EQ(Register("srTexUnitShadow"), 1 << 6);
  EXPECT_EQ(Register("srVertexColorEnabled"), 1 << 5);
  EXPECT_EQ(W.CheckListBoxShaderRegisters->item(5)->text(), "srTexUnitShadow");
}

TEST_F(TShaderWindowsTest, TheLibraryAddsByBothFilesListsIndicesAndEditsTheSelectedShader)
{
  TXCustomShaderLibrary& L = Light().Set20().Custom;
  L.Clear();
  TCustomShaderLibForm& W = *GetCustomShaderLibForm();
  W.SetCustomShaderLibrary(&L);
  W.SetLightShader(&Light());
  // An add asks for the vertex file first and the fragment file second, so the queue order decides
  // which is which. Cancelling the second must leave no half-made shader behind.
  Dialogs->QueueFileName(true, File("data/shaders/glsl/sample.vp.glsl"));
  Dialogs->QueueFileName(false);
  W.ButtonAddClick();
  EXPECT_EQ(L.GetCount(), 0) << "the fragment dialog was cancelled";
  for (int I = 0; I < 2; ++I) {
    Dialogs->QueueFileName(true, File("data/shaders/glsl/sample.vp.glsl"));
    Dialogs->QueueFileName(true, File(I == 0 ? "data/shaders/glsl/sample.fp.glsl" : "data/shaders/glsl/new.fp.glsl"));
    W.ButtonAddClick();
  }
  ASSERT_EQ(L.GetCount(), 2);
  EXPECT_EQ(L.GetShader(1)->VertexProgramFileName, ".\\data\\shaders\\glsl\\sample.vp.glsl");
  EXPECT_NE(L.GetShader(1)->VertexProgram().find("varying vec4 Lit"), String::npos) << "an existing file keeps its text";
  EXPECT_EQ(L.GetShader(1)->FragmentProgram(), "") << "a new file starts empty";
  TXCustomShader* Second = L.GetShader(1);
  W.ListBoxCustomShaders->setCurrentRow(0);
  W.ButtonDeleteClick();
  ASSERT_EQ(W.ListBoxCustomShaders->count(), 1);
  EXPECT_EQ(W.ListBoxCustomShaders->item(0)->text(), "0");
  EXPECT_EQ(L.GetShader(0), Second);

  // Edit with no line: the shader window bound to no shader while it is shown.
  W.ListBoxCustomShaders->setCurrentRow(-1);
  // Shown and, below, Bound start with values that the final checks reject, so the test cannot
  // pass if the timer never ran.
  QString Caption, Shown = "?";
  TXCustomShader* Bound = Second;
  GetCustomShaderForm()->SetCustomShader(Second);
  const QString Earlier = GetCustomShaderForm()->EditVertexProgram->text();
  ASSERT_FALSE(Earlier.isEmpty());
  // ButtonEditClick does not return until the shader window is closed, so this has to be queued
  // first. The zero timer fires inside the window's own event loop, reads its state and closes it.
  // The captured locals are still alive then, because the call is still running.
  QTimer::singleShot(0, [&] {
    Caption = GetCustomShaderForm()->windowTitle();
    Bound = GetCustomShaderForm()->CustomShader();
    Shown = GetCustomShaderForm()->EditVertexProgram->text();
    GetCustomShaderForm()->Close();
  });
  W.ButtonEditClick();
  EXPECT_EQ(Caption, "CustomShader: SID = -1");
  EXPECT_EQ(Bound, nullptr);
  EXPECT_EQ(Shown, Earlier) << "binding none leaves what was shown";
}

TEST_F(TShaderWindowsTest, AProgramThatDoesNotCompileIsReportedAndThePreviousOneStaysInUse)
{
  TXCustomShader& S = Light().Set20().Default;
  TCustomShaderForm& W = *GetCustomShaderForm();
  W.SetCustomShader(&S);
  W.SetLightShader(&Light());
  const QImage Before = W.PreviewPicture();
  Dialogs->QueueFileName(true, File("data/shaders/glsl/sample.fp.glsl"));
  W.MenuOpenClick();
  ASSERT_TRUE(S.Linked()) << W.LabelStatus->text().toStdString();
  const String Good = S.FragmentProgram();
  EXPECT_NE(Good.find("Moss"), String::npos);
  const QImage After = W.PreviewPicture();
  ASSERT_FALSE(After.isNull());
  // The sphere's middle turns from grey to the sample's green.
  const QRgb Middle = After.pixel(After.width() / 2, After.height() / 2);
  EXPECT_GT(qGreen(Middle), qRed(Middle) + 60);
  EXPECT_NE(Before.pixel(Before.width() / 2, Before.height() / 2), Middle);

  W.EditFragmentProgram->setText("void main() { gl_FragColor = vec4(undeclared, 1.0); }");
  EXPECT_TRUE(W.TextsChanged());
  EXPECT_EQ(S.FragmentProgram(), Good) << "an edit waits for Apply";
  // The failed apply both throws and puts the old text back; the checks after it cover the text,
  // the linked state, the message and the picture one by one.
  EXPECT_THROW(W.MenuApplyClick(), Exception);
  EXPECT_EQ(S.FragmentProgram(), Good);
  EXPECT_TRUE(S.Linked()) << "the previous program is built again";
  EXPECT_TRUE(W.LabelStatus->text().startsWith("Not applied: ")) << W.LabelStatus->text().toStdString();
  EXPECT_TRUE(W.LabelStatus->text().contains("undeclared")) << W.LabelStatus->text().toStdString();
  EXPECT_EQ(W.PreviewPicture().pixel(After.width() / 2, After.height() / 2), Middle) << "still drawn by the old program";
}

TEST_F(TShaderWindowsTest, ProgramFilesOverOneMebibyteAreRefused)
{
  TCustomShaderForm& W = *GetCustomShaderForm();
  TXCustomShader& S = Light().Set20().Default;
  W.SetCustomShader(&S);
  const String Before = S.FragmentProgram();
  WriteFile("big.fp.glsl", std::string(size_t(cMaxShaderFileSize) + 1, ' '));
  Dialogs->QueueFileName(true, File("big.fp.glsl"));
  EXPECT_THROW(W.MenuOpenClick(), EReadError);
  EXPECT_EQ(S.FragmentProgram(), Before);
  // The warning and the empty line are passed over, the first error line is returned, and the text
  // after it is cut off.
  EXPECT_EQ(FirstShaderErrorLine("0:1(2): warning: x\n\n0:3(9): error: `a' undeclared\nmore"), "0:3(9): error: `a' undeclared");
}

TEST_F(TShaderWindowsTest, TheSampleLibraryOpensIntoTheLightShaderAndCompiles)
{
  OpenToolWindow(*Form, "TLightShaderForm");
  TLightShaderForm& W = *GetLightShaderForm();
  Dialogs->QueueFileName(true, ".\\data\\shaders\\glsl\\sample_library.cfg");
  W.ButtonOpenClick();
  ASSERT_EQ(Light().Set20().Custom.GetCount(), 1);
  EXPECT_NE(Light().Set20().Custom.GetShader(0)->FragmentProgram().find("Moss"), String::npos);
  W.ButtonCompileClick();
  EXPECT_TRUE(Light().Set20().Custom.GetShader(0)->Linked());
}

TEST_F(TShaderWindowsTest, ANewMapEmptiesThePseudoHDRWindows)
{
  TPHDRForm& W = PHDR();
  ClickPreset(W, 0);
  Find<QPushButton>(&W, "ButtonDOFSettings")->click();
  // The windows hold pointers into the map that goes away, so the notice must make the main window
  // and its sub-window let go of both collection and preset.
  Form->NotifyMapReplaced();
  EXPECT_EQ(W.PHDRCollection(), nullptr);
  EXPECT_EQ(W.EditedPreset(), nullptr);
  EXPECT_EQ(W.ListBoxHDRs->count(), 0);
  EXPECT_EQ(GetDOFShaderForm()->PHDRItem(), nullptr);
  EXPECT_FALSE(GetDOFShaderForm()->EditFocalLength->isEnabled());
}

TEST_F(TShaderWindowsTest, OneSearchServesBothEditors)
{
  TCustomShaderForm& W = *GetCustomShaderForm();
  TXCustomShader& S = Light().Set20().Default;
  S.SetVertexProgram("varying vec4 Lit;\nvoid main() { Lit = vec4(1.0); gl_Position = ftransform(); }\n");
  S.SetFragmentProgram("varying vec4 Lit;\nvoid main() { gl_FragColor = Lit; }\n");
  W.SetCustomShader(&S);
  W.PageControl->setCurrentWidget(W.EditVertexProgram);
  Dialogs->QueueInput(true, u"lit");
  ASSERT_TRUE(W.MenuFindClick());
  EXPECT_EQ(W.EditVertexProgram->selectedText(), "Lit");
  ASSERT_TRUE(W.MenuFindNextClick());
  int Line = 0, Index = 0;
  W.EditVertexProgram->getCursorPosition(&Line, &Index);
  EXPECT_EQ(Line, 1) << "the second place";
  W.PageControl->setCurrentWidget(W.EditFragmentProgram);
  EXPECT_TRUE(W.MenuFindNextClick()) << "the same text in the other editor";
  EXPECT_EQ(W.EditFragmentProgram->selectedText(), "Lit");
  Dialogs->QueueInput(true, u"absent");
  EXPECT_FALSE(W.MenuFindClick());
}

TEST_F(TShaderWindowsTest, SaveAppliesThePendingTextAndWritesTheLightShaderWithItsPrograms)
{
  // A library shader with program files of its own (the sample's purposes share theirs).
  TXCustomShaderLibrary& L = Light().Set20().Custom;
  L.Clear();
  TXCustomShader& S = *L.AddShader();
  S.VertexProgramFileName = ".\\data\\shaders\\glsl\\mine.vp.glsl";
  S.FragmentProgramFileName = ".\\data\\shaders\\glsl\\mine.fp.glsl";
  TCustomShaderForm& W = *GetCustomShaderForm();
  W.SetCustomShader(&S);
  W.SetLightShader(&Light());
  ASSERT_FALSE(Light().FileName().empty());
  W.EditVertexProgram->setText("varying vec4 Lit;\nvoid main() { Lit = gl_Color; gl_Position = ftransform(); }\n");
  W.EditFragmentProgram->setText("varying vec4 Lit;\nvoid main() { gl_FragColor = vec4(Lit.rgb, 0.25); }   \n");
  W.MenuSaveClick();
  EXPECT_FALSE(W.TextsChanged());
  EXPECT_EQ(S.FragmentProgram(), "varying vec4 Lit;\nvoid main() { gl_FragColor = vec4(Lit.rgb, 0.25); }\n")
    << "applied first, the line's trailing blanks trimmed";
  // A second light shader, filled only from the disk, shows what Save wrote and not what the
  // windows still hold in memory.
  TXLightShader Read;
  ASSERT_TRUE(Read.LoadFromFile(Light().FileName()));
  ASSERT_EQ(Read.Set20().Custom.GetCount(), 1);
  EXPECT_EQ(Read.Set20().Custom.GetShader(0)->FragmentProgram(), S.FragmentProgram()) << "the program file written too";

  // A text that does not compile is not saved.
  W.EditFragmentProgram->setText("not glsl");
  // Save applies the text first, so the compile error is thrown and the files on the disk keep the
  // earlier program.
  EXPECT_THROW(W.MenuSaveClick(), Exception);
  ASSERT_TRUE(Read.LoadFromFile(Light().FileName()));
  EXPECT_EQ(Read.Set20().Custom.GetShader(0)->FragmentProgram(), S.FragmentProgram());
}

TEST_F(TShaderWindowsTest, AnEditOfAProgramFileThatShadersShareIsTheirsTooAndSurvivesSave)
{
  // The sample's textured purposes of each level (the default among them) read light\lit20tex.frag.
  TXCustomShader& S = Light().Set20().Default;
  TCustomShaderForm& W = *GetCustomShaderForm();
  W.SetCustomShader(&S);
  W.SetLightShader(&Light());
  const String Text = "varying vec4 AmbientLight;\nvoid main() { gl_FragColor = vec4(AmbientLight.rgb, 0.5); }\n";
  W.EditFragmentProgram->setText(AnsiToQString(Text));
  W.MenuSaveClick();
  // Grass reads the same program file as the default, so it must have the new text in memory as
  // well. If it kept the old one, saving it after the default would write the old text back over
  // the file.
  EXPECT_EQ(Light().Set20().Grass.FragmentProgram(), Text);
  EXPECT_TRUE(W.LabelStatus->text().startsWith("Applied, also to ")) << W.LabelStatus->text().toStdString();
  TXLightShader Read;
  ASSERT_TRUE(Read.LoadFromFile(Light().FileName()));
  EXPECT_EQ(Read.Set20().Default.FragmentProgram(), Text) << "not written over by another purpose's old text";
}
