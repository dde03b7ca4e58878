// The light source, lens flare and particle cube windows in this process over a copy of the sample
// project (its environment: three lights, both sun flares, rain and snow), bound as the environment
// window binds them; the boxes, file and colour dialogs answered by the scripted dialogs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "editor/environment/part_windows.h"
#include "editor/environment/lens_flare_form.h"
#include "editor/environment/light_source_form.h"
#include "editor/environment/material_library_forms.h"
#include "editor/environment/particle_cube_forms.h"
#include "editor/shell/color_editor.h"
#include "editor/shell/material_library_forms.h"
#include "editor/shell/vector_editor.h"
#include "editor/shell/window_values.h"
#include "editor_windows_fixture.h"
#include "game/environment/environment.h"
#include "game/environment/light_sources.h"
#include "game/environment/particle_cubes.h"
#include "game/project/scene/camera_list.h"
#include "game/materials/material_interface.h"
#include "qvrbase/effects/lens_flare.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/texture_images.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"

namespace {

// Drives the editor's light, lens flare and particle cube windows as a user would and checks both
// what they show and what reaches the environment behind them. A test opens a window through the
// main form, reaches its controls by member or object name, and compares them with the live
// managers returned by Env, Lights and Cubes. Dialog answers are queued on the scripted dialogs
// before the click that asks for them. The windows are single shared instances, so each test works
// on the same form object that the window code itself looks up.
class TPartWindowsTest : public TEditorWindowsTest
{
protected:
  // Hands the base fixture the function that registers these windows and a callback that frees
  // every form the tests can bring up, including the colour, vector and material library forms
  // opened from other windows. A form added to the tests needs its free call here too, or its
  // instance outlives the test with its old binding.
  TPartWindowsTest()
      : TEditorWindowsTest(RegisterEnvironmentPartWindows, [] {
          FreeLightSourceManagerForm();
          FreeLensFlareForm();
          FreeParticleCubeForms();
          FreeEnvironmentMaterialForms();
          FreeFormMaterialLibrary();
          FreeColorEditorForm();
          FreeVectorEditorForm();
        })
  {
  }
  // Reads through the open project each time and dereferences without a check, so a project with
  // an environment must be loaded. The returned objects are the live ones the windows edit, not
  // copies.
  TXEnvironment& Env() const { return *Form->Project()->Environment(); }
  TXLightSourceManager& Lights() const { return *Env().LightSourceManager(); }
  TXParticleCubeManager& Cubes() const { return *Env().ParticleCubeManager(); }
  // Gives the engine's spelling of a path in the test's program folder, the form in which the
  // scripted file dialog hands back an answer.
  String File(const char* AName) const { return NativeToEngineName((Folder.Program() / AName).string()); }
  String Relative(const char* AName) const { return String(".\\") + AName; }
  // The fixed seed makes the same bytes on every run, so a reader that refuses them once refuses
  // them each time. Each generated number gives one byte, and binary mode keeps line-end bytes
  // unchanged.
  void WriteNoise(const char* AName, size_t ASize) const
  {
    std::mt19937 Random(7);
    std::string Bytes(ASize, '\0');
    for (char& C : Bytes)
      C = char(Random());
    std::ofstream(Folder.Program() / AName, std::ios::binary) << Bytes;
  }
  // A file that can't be opened reads as an empty string, the same as an empty file. Two missing
  // files would therefore compare equal, so callers check that the file exists or has content
  // first.
  static std::string Read(const std::filesystem::path& APath)
  {
    std::ifstream F(APath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(F), {});
  }
  // Compares exactly, without a tolerance: it serves to show that a value was left alone, where
  // even a rounding from a write-back counts as a change.
  static bool SameVector(const TVector4f& A, const TVector4f& B)
  {
    return A.X == B.X && A.Y == B.Y && A.Z == B.Z && A.W == B.W;
  }
  // Looks a control up by object name and type; a missing one is a test failure but still returns
  // null. Click and Type skip a null, while tests that chain a call onto the result rely on the
  // control being there.
  template <class T>
  static T* Find(QWidget* AForm, const char* AName)
  {
    T* Control = FindControl<T>(AForm, AName);
    EXPECT_NE(Control, nullptr) << AName;
    return Control;
  }
  // Searches for the common button base class, so push buttons, tool buttons and check boxes all
  // work. Qt ignores click() on a disabled button, so a disabled control shows up as an action
  // that did not happen.
  static void Click(QWidget* AForm, const char* AName)
  {
    if (auto* Button = Find<QAbstractButton>(AForm, AName))
      Button->click();
  }
  // Replaces the whole text at once. Qt sends textChanged for this but neither textEdited nor
  // editingFinished, so only handlers of textChanged run.
  static void Type(QWidget* AForm, const char* AName, const char* AText)
  {
    if (auto* Edit = Find<QLineEdit>(AForm, AName))
      Edit->setText(QString::fromUtf8(AText));
  }
  // Setting the current row does not send itemClicked, and the windows show an entry on a click,
  // so the signal is sent by hand. The row must exist, because item() gives null outside the list.
  static void SelectRow(QListWidget* AList, int ARow)
  {
    AList->setCurrentRow(ARow, QItemSelectionModel::ClearAndSelect);
    emit AList->itemClicked(AList->item(ARow));
  }
  // Opening goes through the main form, which binds the window to the project's lights; the getter
  // then returns that same instance.
  TLightSourceManagerForm& LightsForm()
  {
    OpenToolWindow(*Form, "TLightSourceManagerForm");
    return *GetLightSourceManagerForm();
  }
  // The values are shown as the window opens, so a test that wants to see a special value on
  // display sets it before calling this.
  TLensFlareForm& FlareForm()
  {
    OpenToolWindow(*Form, "TLensFlareForm");
    return *GetLensFlareForm();
  }
};

}  // namespace

// ---- lights

TEST_F(TPartWindowsTest, TheLightWindowListsTheSampleLightsAndShowsOnlyAClickedOne)
{
  TLightSourceManagerForm& W = LightsForm();
  // Fatal on purpose: the checks below index light 2 and would be meaningless with fewer lights.
  ASSERT_EQ(Lights().GetCount(), 3);
  ASSERT_EQ(W.ListBoxLights->count(), 3);
  EXPECT_FALSE(W.ComboBoxLightStyle->isEnabled()) << "no light is selected after a refill";
  EXPECT_EQ(W.EditSpotCutOff->text(), "");
  SelectRow(W.ListBoxLights, 2);
  EXPECT_TRUE(W.ComboBoxLightStyle->isEnabled());
  EXPECT_EQ(W.ComboBoxLightStyle->currentText(), "lsOmni");
  EXPECT_EQ(Lights().GetLightSource(2)->Name(), "fill");
  EXPECT_EQ(W.EditPosition[0]->text(), "-40");
  // The first index picks the colour and the second the channel, blue being 2. 0.45 x 255 is
  // 114.75, which rounds up to 115.
  EXPECT_EQ(W.UpDownColors[1][2]->value(), 115) << "0.45 x 255, rounded";
  EXPECT_EQ(W.EditSpotCutOff->text(), "180");
  EXPECT_TRUE(W.CheckBoxShining->isChecked());
  EXPECT_FALSE(W.CheckBoxMainLight->isChecked());
}

TEST_F(TPartWindowsTest, AColourUpDownChangesItsOwnChannelAndShowingALightWritesNothing)
{
  TLightSourceManagerForm& W = LightsForm();
  TQVRLightSource& Light = *Lights().GetLightSource(1);
  // A channel outside the up-down's range shows as its end and stays as it is.
  Light.Ambient()->SetRGBA(0.2f, 0.4f, 0.6f, 1.5f);
  Light.SpotDirection()->SetVector4(0.1f, 0.2f, 0.3f, 0);
  SelectRow(W.ListBoxLights, 1);
  // 382.5 lies halfway, so rounding to even gives 382. Writing that back would store 382 / 255,
  // about 1.498, and the alpha check below would catch it.
  EXPECT_EQ(W.UpDownColors[0][3]->value(), 382) << "1.5 x 255 shown as it is, the half to even";
  // 51 / 255 is 0.2, so green moves from 0.4 to 0.2 while the three other channels must keep their
  // exact starting values.
  W.UpDownColors[0][1]->setValue(51);
  EXPECT_FLOAT_EQ(Light.Ambient()->Green(), 0.2f);
  EXPECT_FLOAT_EQ(Light.Ambient()->Red(), 0.2f);
  EXPECT_FLOAT_EQ(Light.Ambient()->Blue(), 0.6f);
  EXPECT_FLOAT_EQ(Light.Ambient()->Alpha(), 1.5f) << "shown, kept";
  EXPECT_EQ(Light.SpotDirection()->AsVector().X, 0.1f) << "shown as \"0.1\", not written back";
  // Going to another light and back refills every up-down twice. The value changes of such a
  // refill must not be taken for user input, or alpha would lose its 1.5.
  SelectRow(W.ListBoxLights, 0);
  SelectRow(W.ListBoxLights, 1);
  EXPECT_FLOAT_EQ(Light.Ambient()->Alpha(), 1.5f);
}

TEST_F(TPartWindowsTest, NumbersReadWithEitherSeparatorAndTheCutOffRefusesWhatTheLightRefuses)
{
  TLightSourceManagerForm& W = LightsForm();
  TQVRLightSource& Light = *Lights().GetLightSource(0);
  Light.Position()->SetVector4(1.5f, 2, 0, 1);
  SelectRow(W.ListBoxLights, 0);
  EXPECT_EQ(W.EditPosition[0]->text(), "1.5") << "the test runs in a German locale";
  struct TCase { const char* Typed; Single Stored; };
  // The cases build on each other. The light takes 0 to 90 and the special value 180, as OpenGL
  // does for a spot cut-off: 120 is refused and leaves 180, 45 is stored, 91 is refused and leaves
  // 45.
  const TCase CutOffs[] = {{"120", 180}, {"45", 45}, {"91", 45}, {"180", 180}, {"0", 0}, {"abc", 0}};
  for (const TCase& C : CutOffs) {
    SCOPED_TRACE(C.Typed);
    W.EditSpotCutOff->setText(C.Typed);
    EXPECT_EQ(Light.SpotCutOff(), C.Stored);
    EXPECT_EQ(W.EditSpotCutOff->text(), C.Typed) << "the typed text stays";
  }
  // Both the comma and the point are read as the decimal separator. The \"x\" comes after -0.25,
  // so the expected 0 shows that a text without a number is written as zero and not skipped.
  const TCase Coordinates[] = {{"2,5", 2.5f}, {"-0.25", -0.25f}, {"x", 0}};
  for (const TCase& C : Coordinates) {
    W.EditPosition[2]->setText(C.Typed);
    EXPECT_EQ(Light.Position()->AsVector().Z, C.Stored) << C.Typed;
  }
  W.EditQuadraticAttenuation->setText("0,5");
  EXPECT_EQ(Light.QuadraticAttenuation(), 0.5f);
}

TEST_F(TPartWindowsTest, TheRolesToggleOrStayAndDeletingALightKeepsEveryOtherLightsRole)
{
  TLightSourceManagerForm& W = LightsForm();
  TXLightSourceManager& M = Lights();
  // Roles are spread so that deleting light 1 later meets an index below it, one equal to it and
  // two above it.
  M.MainIndex = 0;
  M.ShadowIndex = 1;
  M.LensFlareIndex = 2;
  M.MoonIndex = 2;
  SelectRow(W.ListBoxLights, 2);
  ASSERT_TRUE(W.CheckBoxLensFlareLight->isChecked());
  // This role toggles: a click on the light that holds it sets the index to -1, and the next click
  // gives it back.
  W.CheckBoxLensFlareLight->click();
  EXPECT_EQ(M.LensFlareIndex, -1) << "clicked on the light that carries the sun";
  EXPECT_FALSE(W.CheckBoxLensFlareLight->isChecked());
  W.CheckBoxLensFlareLight->click();
  EXPECT_EQ(M.LensFlareIndex, 2);
  SelectRow(W.ListBoxLights, 0);
  // A check box unchecks itself when clicked, so the window has to check it again for a role that
  // can be moved to another light but not dropped here.
  W.CheckBoxMainLight->click();
  EXPECT_EQ(M.MainIndex, 0) << "the main light stays the main light";
  EXPECT_TRUE(W.CheckBoxMainLight->isChecked());
  W.CheckBoxAttached->click();
  EXPECT_FALSE(M.Attached);

  // The pointer identifies the light once the indices have shifted.
  TQVRLightSource* Fill = M.GetLightSource(2);
  SelectRow(W.ListBoxLights, 1);
  // With light 1 gone, main index 0 stays, shadow index 1 becomes -1, and the two indices of 2
  // move down to 1 along with their light.
  Click(&W, "ButtonDelete");
  ASSERT_EQ(M.GetCount(), 2);
  EXPECT_EQ(M.GetLightSource(1), Fill) << "the former light 2 is light 1";
  EXPECT_EQ(M.MainIndex, 0);
  EXPECT_EQ(M.ShadowIndex, -1) << "the role of the deleted light names no light";
  EXPECT_EQ(M.LensFlareIndex, 1) << "the fill light keeps carrying the sun";
  EXPECT_EQ(M.MoonIndex, 1);
  EXPECT_EQ(W.ListBoxLights->count(), 2);
  EXPECT_FALSE(W.CheckBoxShining->isEnabled());
}

TEST_F(TPartWindowsTest, AddStopsAtEightLightsAndThePositionButtonsPlaceTheLight)
{
  TLightSourceManagerForm& W = LightsForm();
  // Three sample lights and seven clicks would make ten; the list and the manager must both stop
  // at eight.
  for (int I = 0; I < 7; ++I)
    Click(&W, "ButtonAdd");
  EXPECT_EQ(Lights().GetCount(), 8);
  EXPECT_EQ(W.ListBoxLights->count(), 8);
  SelectRow(W.ListBoxLights, 7);
  Click(&W, "ButtonPositionShadow");
  // Taken as a copy before the comparison. World positions are used because the two lights may
  // hang under different parents, where equal local coordinates would mean different places.
  const TVector4f Shadow = Lights().GetShadowLight()->GetWorldPosition();
  const TVector4f Placed = Lights().GetLightSource(7)->GetWorldPosition();
  EXPECT_FLOAT_EQ(Placed.X, Shadow.X);
  EXPECT_FLOAT_EQ(Placed.Z, Shadow.Z);
  // The edit shows the light's own local coordinate, formatted by SingleToStr, and must be
  // refreshed after the button has moved the light.
  EXPECT_EQ(W.EditPosition[0]->text().toStdString(), SingleToStr(Lights().GetLightSource(7)->Position()->X()));
  Click(&W, "ButtonPositionCamera");
  EXPECT_FLOAT_EQ(Lights().GetLightSource(7)->GetWorldPosition().Y, Form->Project()->Camera()->GetWorldPosition().Y);
}

TEST_F(TPartWindowsTest, TheLightFilesOpenSaveAndRefuseNoiseWithoutTouchingTheLights)
{
  TLightSourceManagerForm& W = LightsForm();
  SelectRow(W.ListBoxLights, 0);
  W.EditSpotExponent->setText("7");
  // Answers are queued before the click, since the dialog is asked for while the click is still
  // being handled.
  Dialogs->QueueFileName(true, File("two.cfg"));
  Click(&W, "ButtonSaveAs");
  EXPECT_EQ(Lights().FileName(), ".\\data\\environment\\lights.cfg") << "save as keeps the file it was loaded from";
  EXPECT_EQ(W.windowTitle(), "LightSourceManager");
  ASSERT_TRUE(std::filesystem::exists(Folder.Program() / "two.cfg"));

  // A file of the right extension but with no readable content must end in one message that names
  // it, with the lights and their file name as before.
  WriteNoise("noise.cfg", 4096);
  Dialogs->QueueFileName(true, File("noise.cfg"));
  Click(&W, "ButtonOpen");
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("noise.cfg: not a light source file"), String::npos) << Dialogs->MessageTexts()[0];
  EXPECT_EQ(Lights().GetCount(), 3) << "the lights stay";
  EXPECT_EQ(Lights().FileName(), ".\\data\\environment\\lights.cfg");

  // The higher index goes first, so the lower one still names the same light. One light is left,
  // and the count of three after opening can only come from the file.
  Lights().DeleteLight(2);
  Lights().DeleteLight(1);
  Dialogs->QueueFileName(true, File("two.cfg"));
  Click(&W, "ButtonOpen");
  EXPECT_EQ(Lights().GetCount(), 3);
  EXPECT_EQ(Lights().GetLightSource(0)->SpotExponent(), 7);
  // Opening, unlike saving under another name, takes over the file name, stored relative to the
  // program folder.
  EXPECT_EQ(Lights().FileName(), ".\\two.cfg");
  EXPECT_EQ(W.windowTitle(), "LightSourceManager") << "the caption names no file";
  for (const TScriptedDialogService::TCall& C : Dialogs->CallsOf(TScriptedDialogService::dckFile))
    EXPECT_EQ(C.FileName, "") << "the dialogs start in no folder of their own";

  // Without a file "Save" asks for none and writes nothing.
  TXLightSourceManager Fresh(Lights().Scene());
  // A manager built here has loaded nothing, so it has no file name for the save button to use.
  ASSERT_TRUE(Fresh.FileName().empty());
  W.SetLightSourceManager(&Fresh);
  // Drops the calls recorded so far, among them the noise message, so the exact comparisons below
  // see only what the save click causes.
  Dialogs->ClearCalls();
  Click(&W, "ButtonSave");
  EXPECT_TRUE(Dialogs->CallsOf(TScriptedDialogService::dckFile).empty());
  EXPECT_EQ(Dialogs->MessageTexts(), std::vector<String>({"There is no file to save to"}));
  // Fresh is a local and ends with this test while the form lives on, so the form is pointed back
  // at the project's lights first.
  W.SetLightSourceManager(&Lights());
}

// ---- lens flares

TEST_F(TPartWindowsTest, TheFlareWindowShowsValuesOutsideItsRangesWithoutWritingThem)
{
  TQVRLensFlare& P = *Env().LensFlare();
  // Both values are set before the window opens, because the first refill is the moment at which a
  // control could clamp 1500 or round 12.6 and write the result back.
  P.SetSize(1500);
  Env().LensFlareAngle = 12.6f;
  TLensFlareForm& W = FlareForm();
  EXPECT_EQ(Find<QSpinBox>(&W, "UpDownSize")->value(), 1500) << "shown as it is";
  EXPECT_EQ(Find<QSpinBox>(&W, "UpDownSeed")->value(), 1465) << "the sample's seed, above the range";
  EXPECT_EQ(Find<QSpinBox>(&W, "UpDownAngle")->value(), 13);
  EXPECT_EQ(P.Size(), 1500) << "showing clamped nothing";
  EXPECT_EQ(P.Seed(), 1465);
  EXPECT_FLOAT_EQ(Env().LensFlareAngle, 12.6f) << "showing rounded nothing";
  // The text alone is not yet a value: interpretText makes the spin box parse it at once, as
  // leaving the field would. 1200 is then cut to the maximum of 1000.
  Type(&W, "EditSize", "1200");
  Find<QSpinBox>(&W, "UpDownSize")->interpretText();
  EXPECT_EQ(P.Size(), 1000) << "what the user types is clamped";
  EXPECT_EQ(Find<QSpinBox>(&W, "UpDownSize")->value(), 1000);
  // Showing 1500 needed room above the normal range; the limit must be back at 1000 once the user
  // has edited.
  EXPECT_EQ(Find<QSpinBox>(&W, "UpDownSize")->maximum(), 1000);
  // One step down from 1465 would be 1464, still above the range, so the value ends at 400.
  Find<QSpinBox>(&W, "UpDownSeed")->stepDown();
  EXPECT_EQ(P.Seed(), 400) << "a step from the shown 1465 lands inside the range";
  EXPECT_EQ(Find<QLabel>(&W, "LabelLensFlareFileName")->text(), ".\\data\\environment\\lensflare.cfg");
}

TEST_F(TPartWindowsTest, FlareTextsThatAreNoNumbersGiveTheirFallbacks)
{
  TLensFlareForm& W = FlareForm();
  TQVRTextureLensFlare& T = *Env().TexturedLensFlare();
  struct TCase { const char* Edit; const char* Typed; std::function<Single()> Value; Single Want; };
  // Each control has its own fallback, mostly the neutral or default value of that setting. The
  // last entry is a real number and checks the decimal comma.
  const TCase Cases[] = {
      {"EditStreakWidth", "abc", [&] { return Env().LensFlare()->StreakWidth(); }, 10.0f},
      {"EditSqueeze", "?", [&] { return Env().LensFlare()->Squeeze(); }, 1.0f},
      {"EditSec3MulX", "x", [&] { return T.Placement.SecMulX[3]; }, 1.3f},
      {"EditSec0MulY", "", [&] { return T.Placement.SecMulY[0]; }, 1.15f},
      {"EditRingMulX", "-", [&] { return T.Placement.RingMulX; }, 1.1f},
      {"EditGlowScaleY", "y", [&] { return T.Placement.GlowScaleY; }, 1.0f},
      {"EditOffsetX", "o", [&] { return T.Placement.OffsetX; }, 0.0f},
      {"EditZOffset", "z", [&] { return Env().LensFlareZOffset; }, 0.0f},
      {"EditSec5ScaleX", "2,5", [&] { return T.Placement.SecScaleX[5]; }, 2.5f},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Edit);
    // Typing 7 first moves the setting off its fallback and guarantees that the next text is a
    // change, so the expected value must have been written by the second text.
    Type(&W, C.Edit, "7");
    Type(&W, C.Edit, C.Typed);
    EXPECT_FLOAT_EQ(C.Value(), C.Want);
  }
  // This edit has no fallback: a text that is no number leaves 250 in place, and only the valid
  // 400 is stored.
  T.InterpTime = 250;
  Type(&W, "EditInterpolationTime", "soon");
  EXPECT_EQ(T.InterpTime, 250) << "an interpolation time that is no number keeps the time";
  Type(&W, "EditInterpolationTime", "400");
  EXPECT_EQ(T.InterpTime, 400);
}

TEST_F(TPartWindowsTest, TheTexturedFlareShowsAtTheNextRefillAndTheEnvironmentAloneLeavesTheFlareControls)
{
  // Fetched directly and not through FlareForm, so nothing is bound yet and the test can bind the
  // parts one at a time.
  TLensFlareForm& W = *GetLensFlareForm();
  TQVRTextureLensFlare& T = *Env().TexturedLensFlare();
  T.SetSize(77);
  W.SetTextureLensFlare(&T);
  EXPECT_NE(Find<QSpinBox>(&W, "UpDownSizeTex")->value(), 77) << "binding the textured flare alone shows nothing";
  // The control is live even though it never showed 77: its change goes to the bound flare.
  Find<QSpinBox>(&W, "UpDownSizeTex")->setValue(5);
  EXPECT_EQ(T.Size(), 5) << "but its controls act on it";
  T.SetSize(77);
  // Binding the environment is what refills the window, and with it the textured flare's controls
  // bound earlier.
  W.SetEnvironment(&Env());
  EXPECT_EQ(Find<QSpinBox>(&W, "UpDownSizeTex")->value(), 77);
  EXPECT_EQ(Find<QSpinBox>(&W, "UpDownSize")->value(), 0) << "the procedural flare is not bound: its controls stay";
  // One click switches the environment to the textured flare: its visible box becomes checked and
  // the procedural flare is hidden.
  Find<QCheckBox>(&W, "CheckBoxTextured")->click();
  EXPECT_TRUE(Env().LensFlareTextured());
  EXPECT_TRUE(Find<QCheckBox>(&W, "CheckBoxVisibleTexture")->isChecked());
  EXPECT_FALSE(Env().LensFlare()->Visible());
}

TEST_F(TPartWindowsTest, AGradientColourChangesOnApplyAndACancelledDialogChangesNothing)
{
  TLensFlareForm& W = FlareForm();
  TQVRColor& From = *Env().LensFlare()->RingGradient()->FromColor();
  // A copy, because From refers to the live colour that the dialog may change.
  const TVector4f Before = From.Color();
  TColorEditorForm* Colour = GetColorEditorForm();
  // A marker text: any refill would replace it with the formatted colour, so its survival shows
  // that the cancel path leaves the window alone.
  Type(&W, "EditRingGradientStart", "changed by hand");
  // Arranged before the click, because the click returns only after the dialog has closed.
  Colour->ClickInTurn({"ButtonCancel"}, 20);
  Click(&W, "ButtonRingGradientStart");
  EXPECT_TRUE(SameVector(From.Color(), Before));
  EXPECT_EQ(Find<QLineEdit>(&W, "EditRingGradientStart")->text(), "changed by hand") << "a cancel does not refill";

  // The zero timer runs once the dialog's event loop turns, and fills the fields before Apply is
  // pressed. Passing the form as context drops the call if the form goes first.
  QTimer::singleShot(0, Colour, [Colour] {
    Colour->findChild<QLineEdit*>("RedEdit")->setText("255");
    Colour->findChild<QLineEdit*>("AlphaEdit")->setText("500");
  });
  Colour->ClickInTurn({"ButtonApply"}, 20);
  Click(&W, "ButtonRingGradientStart");
  // The fields use different scales: red 255 becomes 1, and alpha 500 becomes 0.5, so alpha counts
  // in thousandths. Green was not typed and must keep its earlier value.
  EXPECT_FLOAT_EQ(From.Red(), 1);
  EXPECT_FLOAT_EQ(From.Alpha(), 0.5f);
  EXPECT_FLOAT_EQ(From.Green(), Before.Y);
  EXPECT_EQ(Find<QLineEdit>(&W, "EditRingGradientStart")->text().toStdString(),
            Format("(1; %g; %g; 0.5)", Before.Y, Before.Z));

  // The colours show in the "(%g; %g; %g; %g)" form.
  Env().LensFlare()->RingGradient()->ToColor()->SetColor({0.5019608f, 0.25f, 0, 1});
  // The colour was changed behind the window's back, so a refill is needed. The single 0.5019608
  // is widened to double and printed with 15 digits, which gives 0.501960813999176.
  W.UpdateControls();
  EXPECT_EQ(Find<QLineEdit>(&W, "EditRingGradientEnd")->text(), "(0.501960813999176; 0.25; 0; 1)");
}

TEST_F(TPartWindowsTest, SaveAsLeavesTheFlareFileAndTheRingPictureTravelsWithTheFile)
{
  TLensFlareForm& W = FlareForm();
  TQVRTextureLensFlare& T = *Env().TexturedLensFlare();
  // Only an image that comes from a picture file has a file name, hence the cast and the fatal
  // check.
  auto* Ring = dynamic_cast<TQVRPicFileImage*>(T.Image(TQVRTextureLensFlare::imRing)->Image());
  ASSERT_NE(Ring, nullptr) << "the sample names the ring's picture";
  EXPECT_EQ(Ring->PictureFileName(), ".\\data\\flares\\ring.bmp");
  Dialogs->QueueInput(true, u".\\data\\flares\\glow.bmp");
  Click(&W, "ButtonImgRing");
  EXPECT_EQ(Ring->PictureFileName(), ".\\data\\flares\\glow.bmp");

  Dialogs->QueueFileName(true, File("flare2.cfg"));
  Click(&W, "ButtonSaveAs");
  EXPECT_EQ(Env().LensFlareFileName(), ".\\data\\environment\\lensflare.cfg");
  EXPECT_EQ(W.windowTitle(), "LensFlare") << "the label, not the caption, names the file";
  const std::string Saved = Read(Folder.Program() / "flare2.cfg");
  EXPECT_NE(Saved.find("imgring : struct.begin"), std::string::npos);

  // Puts a third name in memory, so that finding glow.bmp after opening proves it was read from
  // the saved file.
  Ring->SetPictureFileName(".\\data\\flares\\rays.bmp");
  Dialogs->QueueFileName(true, File("flare2.cfg"));
  Click(&W, "ButtonOpen");
  EXPECT_EQ(Env().LensFlareFileName(), ".\\flare2.cfg");
  // Fetched again and not reused, since loading may put a new image object in place of the one
  // Ring points to.
  auto* RingAgain = dynamic_cast<TQVRPicFileImage*>(T.Image(TQVRTextureLensFlare::imRing)->Image());
  ASSERT_NE(RingAgain, nullptr);
  EXPECT_EQ(RingAgain->PictureFileName(), ".\\data\\flares\\glow.bmp");
  EXPECT_EQ(Find<QLabel>(&W, "LabelLensFlareFileName")->text(), ".\\flare2.cfg");

  WriteNoise("noise.cfg", 3000);
  // A size that no file holds shows whether the refused file touched the flare's settings.
  Env().LensFlare()->SetSize(321);
  Dialogs->QueueFileName(true, File("noise.cfg"));
  Click(&W, "ButtonOpen");
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("noise.cfg: not a lens flare file"), String::npos);
  EXPECT_EQ(Env().LensFlare()->Size(), 321);
  EXPECT_EQ(Env().LensFlareFileName(), ".\\flare2.cfg");
}

// ---- particle cubes

TEST_F(TPartWindowsTest, SaveAsWritesAFileOutsideTheProgramFolderAndKeepsTheStoredName)
{
  // A sibling of the program folder, so its files cannot be named relative to that folder.
  const std::filesystem::path Outside = Folder.Program().parent_path() / "outside";
  std::filesystem::create_directories(Outside);
  const auto Far = [&](const char* AName) { return NativeToEngineName((Outside / AName).string()); };
  // Each window saves once inside and once outside: the two files are the same.
  const auto SaveBoth = [&](QWidget& AWindow, const char* AName) {
    Dialogs->QueueFileName(true, File(AName));
    Click(&AWindow, "ButtonSaveAs");
    Dialogs->QueueFileName(true, Far(AName));
    Click(&AWindow, "ButtonSaveAs");
    ASSERT_TRUE(std::filesystem::exists(Outside / AName)) << AName;
    EXPECT_FALSE(Read(Outside / AName).empty()) << AName;
    EXPECT_EQ(Read(Outside / AName), Read(Folder.Program() / AName)) << AName;
  };

  TLensFlareForm& W = FlareForm();
  SaveBoth(W, "flare.cfg");
  EXPECT_EQ(Env().LensFlareFileName(), ".\\data\\environment\\lensflare.cfg");
  EXPECT_EQ(Find<QLabel>(&W, "LabelLensFlareFileName")->text(), ".\\data\\environment\\lensflare.cfg");

  OpenToolWindow(*Form, "TParticleCubeManagerForm");
  TParticleCubeManagerForm& M = *GetParticleCubeManagerForm();
  // The same pair of saves runs on the manager window and, below, on the cube's own window;
  // neither may change the name of the file its data came from.
  SaveBoth(M, "cubes.cfg");
  EXPECT_EQ(Cubes().FileName(), ".\\data\\environment\\cubes.cfg");

  SelectRow(M.ListBoxParticleCubes, 0);
  Click(&M, "ButtonEdit");
  TParticleCubeForm& C = *GetParticleCubeForm();
  SaveBoth(C, "kinds.cfg");
  EXPECT_EQ(C.ParticleCube()->ParticleCollection()->FileName(), ".\\data\\environment\\rain.cfg");
  EXPECT_TRUE(Dialogs->MessageTexts().empty());

  // Opening still takes only a file of the program folder.
  Dialogs->QueueFileName(true, Far("flare.cfg"));
  Click(&W, "ButtonOpen");
  // One message in all: the six saves before were silent, and the open is refused with the flare
  // keeping its file name.
  ASSERT_EQ(Dialogs->MessageTexts().size(), 1u);
  EXPECT_NE(Dialogs->MessageTexts()[0].find("flare.cfg lies outside the program folder"), String::npos);
  EXPECT_EQ(Env().LensFlareFileName(), ".\\data\\environment\\lensflare.cfg");
}

TEST_F(TPartWindowsTest, RenamesShowAtOnceInTheParentWindows)
{
  OpenToolWindow(*Form, "TParticleCubeManagerForm");
  TParticleCubeManagerForm& M = *GetParticleCubeManagerForm();
  ASSERT_EQ(M.ListBoxParticleCubes->count(), 2);
  SelectRow(M.ListBoxParticleCubes, 1);
  Click(&M, "ButtonEdit");
  TParticleCubeForm& C = *GetParticleCubeForm();
  // The edit button must bind the cube of the chosen row; the checks below rely on the two windows
  // showing the same one.
  ASSERT_EQ(C.ParticleCube(), Cubes().GetParticleCube(1));
  EXPECT_EQ(C.windowTitle(), "ParticleCube");
  C.EditName->setText("Blizzard");
  EXPECT_EQ(Cubes().GetParticleCube(1)->CubeName, "Blizzard");
  // The name goes into the cube at once, and the row in the parent window follows without a new
  // refill call from here.
  EXPECT_EQ(M.ListBoxParticleCubes->item(1)->text(), "Blizzard");

  SelectRow(C.ListBoxParticles, 0);
  Click(&C, "ButtonEdit");
  TParticleItemForm& K = *GetParticleItemForm();
  ASSERT_NE(K.ParticleItem(), nullptr);
  K.EditName->setText("Flakes");
  // The same holds one level down, between a particle kind and the list in its cube's window.
  EXPECT_EQ(C.ListBoxParticles->item(0)->text(), "Flakes");
  EXPECT_EQ(K.EditName->text(), "Flakes");
}

TEST_F(TPartWindowsTest, AKindShowsItsValuesWithoutWritingThemAndKeepsWhatIsNoNumber)
{
  TXParticleItem& Rain = *Cubes().GetParticleCube(0)->ParticleCollection()->GetParticleItem(0);
  // A material the library lacks and two unusual numbers, set before the window opens so that
  // filling its controls is put to the test.
  Rain.LibMaterialName = "hail";
  Rain.Count = 50000;
  Rain.MonthStart = 0;
  OpenToolWindow(*Form, "TParticleItemForm");
  TParticleItemForm& K = *GetParticleItemForm();
  // Opened without choosing a row, the window binds the first kind of the first cube.
  ASSERT_EQ(K.ParticleItem(), &Rain);
  EXPECT_EQ(K.ComboBoxLibMaterialName->count(), 2) << "raindrop and snowflake";
  EXPECT_EQ(K.ComboBoxLibMaterialName->currentIndex(), -1) << "a material that is missing shows none";
  EXPECT_EQ(Rain.LibMaterialName, "hail");
  EXPECT_EQ(Find<QSpinBox>(&K, "UpDownCount")->value(), 50000);
  EXPECT_EQ(Rain.Count, 50000) << "showing clamped nothing";
  EXPECT_EQ(Rain.MonthStart, 0);
  // The list holds raindrop, then snowflake. A real choice writes the name, where showing the
  // missing one wrote nothing.
  K.ComboBoxLibMaterialName->setCurrentIndex(1);
  EXPECT_EQ(Rain.LibMaterialName, "snowflake");

  // Unlike the flare edits, this field has no fallback: the old speed is remembered here and must
  // survive the word.
  const Single Speed = Rain.Speed;
  Type(&K, "EditSpeed", "fast");
  EXPECT_EQ(Rain.Speed, Speed) << "a letter keeps the speed";
  Type(&K, "EditSpeed", "12,5");
  EXPECT_EQ(Rain.Speed, 12.5f);
  K.ComboBoxBillboardType->setCurrentIndex(0);
  EXPECT_EQ(Rain.BillboardType, btNone);
  Find<QSpinBox>(&K, "UpDownWeatherEnd")->setValue(60);
  EXPECT_EQ(Rain.WeatherEnd, 60);

  // Both the OK press and the typed value are arranged before the button is clicked, since the
  // click waits for the vector dialog. Only Y is typed, and the edit then shows all three parts
  // with three decimals.
  GetVectorEditorForm()->ClickInTurn({"BBok"}, 20);
  QTimer::singleShot(0, [] { GetVectorEditorForm()->findChild<QLineEdit*>("EDy")->setText("-3"); });
  Click(&K, "ButtonMoveDirection");
  EXPECT_EQ(Rain.MoveDirection.Y, -3);
  EXPECT_EQ(Find<QLineEdit>(&K, "EditMoveDirection")->text(), "(0.000; -3.000; 0.000)");
}

TEST_F(TPartWindowsTest, ACubeThatGoesTakesItsWindowsBindingAlong)
{
  OpenToolWindow(*Form, "TParticleCubeManagerForm");
  TParticleCubeManagerForm& M = *GetParticleCubeManagerForm();
  SelectRow(M.ListBoxParticleCubes, 0);
  Click(&M, "ButtonEdit");
  TParticleCubeForm& C = *GetParticleCubeForm();
  SelectRow(C.ListBoxParticles, 0);
  Click(&C, "ButtonEdit");
  TParticleItemForm& K = *GetParticleItemForm();
  ASSERT_NE(K.ParticleItem(), nullptr);

  // The row is chosen again because the remove button acts on the manager window's selection.
  SelectRow(M.ListBoxParticleCubes, 0);
  Click(&M, "ButtonRemove");
  EXPECT_EQ(Cubes().GetCount(), 1);
  // Both open windows must let go of the removed cube and its kind; a kept pointer would make the
  // edits below write into freed memory.
  EXPECT_EQ(C.ParticleCube(), nullptr);
  EXPECT_EQ(K.ParticleItem(), nullptr);
  // Their controls do nothing now.
  C.EditName->setText("gone");
  K.EditName->setText("gone");
  Type(&K, "EditSpeed", "3");
  // The Snow cube has moved up to index 0, and the texts typed into the unbound windows must not
  // have reached it.
  EXPECT_EQ(Cubes().GetParticleCube(0)->CubeName, "Snow");
}

TEST_F(TPartWindowsTest, TheCubeFilesKeepTheirMaterialsAndRefuseNoiseAsTheyWere)
{
  OpenToolWindow(*Form, "TParticleCubeManagerForm");
  TParticleCubeManagerForm& M = *GetParticleCubeManagerForm();
  EXPECT_EQ(M.windowTitle(), "ParticleCubeManager");
  Dialogs->QueueFileName(true, File("cubes2.cfg"));
  Click(&M, "ButtonSaveAs");
  EXPECT_EQ(Cubes().FileName(), ".\\data\\environment\\cubes.cfg");
  ASSERT_TRUE(std::filesystem::exists(Folder.Program() / "cubes2.cfg"));

  // A third cube makes the later count of two proof that the file replaced the cubes and did not
  // add to them.
  Click(&M, "ButtonAdd");
  ASSERT_EQ(Cubes().GetCount(), 3);
  Dialogs->QueueFileName(true, File("cubes2.cfg"));
  Click(&M, "ButtonOpen");
  EXPECT_EQ(Cubes().GetCount(), 2);
  EXPECT_EQ(M.ListBoxParticleCubes->count(), 2);
  EXPECT_EQ(Cubes().FileName(), ".\\cubes2.cfg");
  // Reading the cubes must leave the manager's material library filled, since the kinds refer to
  // its materials by name.
  EXPECT_EQ(Cubes().MaterialLibraryInterface()->GetCountMaterials(), 2) << "the particles keep their materials";

  WriteNoise("noise.cfg", 2048);
  Dialogs->QueueFileName(true, File("noise.cfg"));
  Click(&M, "ButtonOpen");
  // The first queued answer was used up by the click above; this one waits for the cube window's
  // own open button.
  Dialogs->QueueFileName(true, File("noise.cfg"));
  SelectRow(M.ListBoxParticleCubes, 0);
  Click(&M, "ButtonEdit");
  TParticleCubeForm& C = *GetParticleCubeForm();
  Click(&C, "ButtonOpen");
  // Copied once, so both messages are checked in the order in which the windows gave them.
  const std::vector<String> Said = Dialogs->MessageTexts();
  ASSERT_EQ(Said.size(), 2u);
  EXPECT_NE(Said[0].find("noise.cfg: not a particle cubes file"), String::npos) << Said[0];
  EXPECT_NE(Said[1].find("noise.cfg: not a particle kinds file"), String::npos) << Said[1];
  EXPECT_EQ(Cubes().GetCount(), 2);
  EXPECT_EQ(Cubes().GetParticleCube(0)->ParticleCollection()->Count(), 1);
  EXPECT_EQ(Cubes().GetParticleCube(0)->ParticleCollection()->FileName(), ".\\data\\environment\\rain.cfg");

  // The shared library window must show the cubes' materials, not those of another library.
  Click(&M, "ButtonMatLib");
  EXPECT_EQ(GetFormMaterialLibrary()->ClassMaterialLibrary(), Cubes().MaterialLibraryInterface());
}
