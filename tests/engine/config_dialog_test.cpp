/*
 * Drives the settings dialog with real widgets over a machine that is made up: display modes, GL
 * flags, processor, memory and benchmark points all come from the fixture. A test first sets the
 * flags, FMachine and any stored files, then opens the dialog, because the dialog takes them in
 * from there on. It passes the profile page to reach the option pages, works the controls or calls
 * the form directly, and checks list choices, messages and the files written. Message boxes are
 * answered from a queue, so no test waits for a person.
 */
#include "engine/config_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "engine/config.h"
#include "engine/hardware_info.h"
#include "forms/convert.h"
#include "forms_test_support.h"
#include "platform/program.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/display_modes.h"
#include "qvrbase/scene/opengl.h"
#include "shell_fixture.h"

namespace {

// The machine the dialog sees.
struct TDialogMachine
{
  Int64 Memory = Int64(2) << 30;
  Cardinal Mhz = 3000;
  Integer Cores = 1;            // 1 and 1: no HTT flag
  Integer Logical = 1;
  Integer FixedPoints = 20000;
  Integer ShaderPoints = 7000;
};

// The GL capability flags the presets read, set for a test and put back after it.
class TCapabilityFlags
{
public:
  // The values are saved in the order in which the destructor lists the flags; a flag added to one
  // list belongs at the same place in the other, and in the count of 8.
  TCapabilityFlags() : FSaved{GL_EXT_framebuffer_object, GL_ARB_shader_objects, GL_ARB_fragment_shader,
                              GL_ARB_vertex_shader, GL_ARB_depth_texture, GL_ARB_shadow, GL_ARB_multitexture,
                              GL_ARB_shadow_ambient} {}
  ~TCapabilityFlags()
  {
    // Pointers, because the flags are globals that have to be written back and not just read.
    bool* const Flags[] = {&GL_EXT_framebuffer_object, &GL_ARB_shader_objects, &GL_ARB_fragment_shader,
                           &GL_ARB_vertex_shader, &GL_ARB_depth_texture, &GL_ARB_shadow, &GL_ARB_multitexture,
                           &GL_ARB_shadow_ambient};
    for (int I = 0; I < 8; ++I)
      *Flags[I] = FSaved[I];
  }
  // Writes the globals themselves and saves nothing, so it relies on an instance made earlier to
  // put them back. The eight flags move in four groups, since the tests only tell frame buffers,
  // shaders, shadow maps and ambient shadows apart.
  static void Set(bool AFBO, bool AGLSL, bool AShadow, bool AAmbient)
  {
    GL_EXT_framebuffer_object = AFBO;
    GL_ARB_shader_objects = GL_ARB_fragment_shader = GL_ARB_vertex_shader = AGLSL;
    GL_ARB_depth_texture = GL_ARB_shadow = GL_ARB_multitexture = AShadow;
    GL_ARB_shadow_ambient = AAmbient;
  }

private:
  bool FSaved[8];
};

// Holds the made-up machine and the temporary folders for one test. The factories given to the
// dialog capture this fixture, so a form must be gone before the fixture is; the tests keep it in
// a local unique_ptr.
class TConfigDialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The order matters: entry 0 stands for the desktop, and the tests expect list positions that
    // follow from this table.
    SetDisplayModes({
      {1280, 1024, 32, 60, ""},   // 0: the desktop
      {800, 600, 32, 60, ""},     // too small for the list
      {1024, 768, 32, 60, ""},
      {1024, 768, 32, 75, ""},
      {1280, 800, 32, 60, ""},    // 16:10
      {1920, 1080, 32, 60, ""},   // 16:9
      {1280, 1024, 32, 60, ""},   // the desktop's mode as the display lists it
      {1600, 1200, 32, 0, ""},    // a display that does not say its refresh rate
    });
    // FFlags is a member and so is constructed before SetUp runs; it has already saved the real
    // values when they are overwritten here.
    TCapabilityFlags::Set(true, true, true, true);
  }
  void TearDown() override
  {
    // The arguments are global and may point to an array local to a test, so they are dropped
    // before the next test can read them.
    SetProgramArguments(0, nullptr);
  }

  // Builds the dialog on the fixture's sources and shows it without a modal loop, so a test can go
  // on working its controls. FMachine has to be filled in before this call.
  std::unique_ptr<TFormConfig> Open()
  {
    TFormConfigSources Sources;
    Sources.CreateHardwareInfo = [this] {
      TXHardwareSources S;
      // A copy, so the callbacks below go on describing the machine as it was when the hardware
      // info was made.
      const TDialogMachine M = FMachine;
      // Answers like the CPUID instruction. Leaf 0 gives 4 as the highest leaf, leaf 1 the logical
      // processors from bit 16 of EBX and the HTT flag in bit 28 of EDX, leaf 4 the cores less one
      // from bit 26 of EAX. Two cores with two logical processors give 2 << 16, HTT set, and 1 <<
      // 26.
      S.CPUID = [M](Cardinal ALeaf, Cardinal) {
        TXCPUIDRegisters R;
        const bool HTT = M.Cores > 1 || M.Logical > 1;
        if (ALeaf == 0)
          R.EAX = 4;
        else if (ALeaf == 1)
          R = {0, Cardinal(M.Logical) << 16, 0, (1u << 23) | (HTT ? 1u << 28 : 0u)};
        else if (ALeaf == 4)
          R.EAX = Cardinal(M.Cores - 1) << 26;
        return R;
      };
      // The clock is not part of the CPUID answers; it goes through a cpuinfo file below the
      // made-up system root, which must be there before the hardware info is built. 3000 becomes
      // "cpu MHz : 3000.0".
      TShellFolder::Write(FFolder.Temp() / "system/proc/cpuinfo", "cpu MHz : " + std::to_string(M.Mhz) + ".0\n");
      S.SystemRoot = (FFolder.Temp() / "system").string();
      S.TotalPhysical = [M] { return M.Memory; };
      S.DetectOpenGL = false;
      return std::make_unique<TXHardwareInfo>(S);
    };
    // No drawing is timed: progress, if a callback was given, jumps to its end, and the points are
    // those of FMachine at the moment of the call.
    Sources.RunBenchmark = [this](bool AShader, const TXBenchmarkProgress& AProgress) {
      if (AProgress)
        AProgress(1.0);
      return AShader ? FMachine.ShaderPoints : FMachine.FixedPoints;
    };
    auto Form = std::make_unique<TFormConfig>(nullptr, Sources);
    Form->show();
    return Form;
  }

  // Opens the dialog and continues with the active profile.
  std::unique_ptr<TFormConfig> OpenSettings()
  {
    auto Form = Open();
    QTest::mouseClick(Form->ButtonSelectProfile, Qt::LeftButton);
    EXPECT_EQ(Form->PageControlSetupStep->currentWidget(), Form->TabSheetSetupConfig);
    return Form;
  }

  // Searches the option pages only, so a control of the profile page is not found; null when no
  // list has that name.
  static QComboBox* Combo(TFormConfig& AForm, const char* AName)
  {
    return FindControl<QComboBox>(AForm.TabSheetSetupConfig, AName);
  }
  // Returns -100 for a missing list, to keep it apart from the -1 that Qt gives for a list with
  // nothing selected.
  static int Choice(TFormConfig& AForm, const char* AName)
  {
    const QComboBox* C = Combo(AForm, AName);
    return C ? C->currentIndex() : -100;
  }

  std::filesystem::path ProfileFile() const { return FFolder.Save() / "profiles/player0/profile.cfg"; }

  TShellFolder FFolder;
  TScriptedDialogs FDialogs;
  TCapabilityFlags FFlags;
  TDialogMachine FMachine;
};

} // namespace

TEST_F(TConfigDialogTest, ShowsTheProfilePageThenTheOptionPagesBuiltFromTheDescriptor)
{
  TShellFolder::Write(FFolder.Save() / "profiles/Anna/profile.cfg", "section.begin\r\nsection.end\r\n");
  TShellFolder::Write(FFolder.Save() / "profiles/player0/profile.cfg", "section.begin\r\nsection.end\r\n");
  // A folder without a profile.cfg is no profile, so the list below holds two names and not three.
  TShellFolder::Write(FFolder.Save() / "profiles/nothing/other.cfg", "");
  auto Form = Open();
  EXPECT_EQ(Form->windowTitle(), QString("Tervane settings"));
  EXPECT_FALSE(Form->ImageBanner->pixmap().isNull());
  QListWidget* List = FindControl<QListWidget>(Form.get(), "ListBoxProfiles");
  ASSERT_NE(List, nullptr);
  ASSERT_EQ(List->count(), 2);
  EXPECT_EQ(List->item(0)->text(), QString("Anna"));
  EXPECT_EQ(List->currentRow(), 1);                           // the active profile, player0
  EXPECT_TRUE(SaveShot(Form.get(), "config-profile-page"));

  // An item view takes its mouse events on the viewport, and visualItemRect is in the viewport's
  // coordinates, so the click goes there and not to the list itself.
  QTest::mouseClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(List->item(0)).center());
  EXPECT_EQ(Form->EditActiveProfile->text(), QString("Anna"));
  // The double click does the work of choosing the name and pressing the select button in one
  // step.
  QTest::mouseDClick(List->viewport(), Qt::LeftButton, {}, List->visualItemRect(List->item(0)).center());
  ASSERT_EQ(Form->PageControlSetupStep->currentWidget(), Form->TabSheetSetupConfig);
  EXPECT_EQ(Form->Config()->ProfileName(), "Anna");

  QComboBox* HDR = Combo(*Form, "HDRType");
  ASSERT_NE(HDR, nullptr);
  EXPECT_EQ(HDR->parentWidget(), Form->TabSheetEffects);
  EXPECT_EQ(HDR->count(), 2);
  EXPECT_EQ(HDR->itemText(1), QString("On"));
  EXPECT_EQ(FindControl<QLabel>(Form->TabSheetEffects, "LabelHDRType")->text(), QString("Bright light (HDR)"));
  EXPECT_FALSE(Form->Modified());
  // The resource settings come first, yet the tab order runs from the top of the page down.
  const std::vector<QWidget*> Video = Form->OptionControls(Form->TabSheetVideo);
  ASSERT_EQ(Video.size(), 10u);
  EXPECT_EQ(Video.front()->objectName(), QString("TileBlocksLibMatFileName"));
  QStringList Order;
  QWidget* Start = Combo(*Form, "ScreenResolution");
  // The focus chain is a ring through all widgets of the window. The walk keeps only this page's
  // option controls, each once, and stops at ten names or when it is back at the start.
  for (QWidget* W = Start; W && Order.size() < 10; W = W->nextInFocusChain()) {
    if (std::find(Video.begin(), Video.end(), W) != Video.end() && !Order.contains(W->objectName()))
      Order << W->objectName();
    if (W->nextInFocusChain() == Start)
      break;
  }
  EXPECT_EQ(Order, (QStringList{"ScreenResolution", "AntiAliasing", "TextureFilteringQuality", "ShaderType", "Gamma",
                                "TileBlocksLibMatFileName", "DecalCollectionMaterialFileName",
                                "MaterialLibraryInterfaceCollectionFileName", "LODActorLibraryFileName",
                                "CoverManagerFileName"}));
  for (int I = 0; I < Form->PageControl->count(); ++I) {
    Form->PageControl->setCurrentIndex(I);
    EXPECT_TRUE(SaveShot(Form.get(), "config-settings-page-" + QString::number(I)));
  }
}

TEST_F(TConfigDialogTest, RefusesAnInvalidProfileNameWhereverItCameFrom)
{
  auto Form = Open();
  QTest::keyClicks(Form->EditActiveProfile, "my.pro/file");   // typed: the filter drops "." and "/"
  Form->EditActiveProfile->setText("..\\x");                  // pasted: passes the filter
  QTest::mouseClick(Form->ButtonSelectProfile, Qt::LeftButton);
  EXPECT_EQ(Form->PageControlSetupStep->currentWidget(), Form->TabSheetSelectProfile);
  EXPECT_EQ(FDialogs->MessageTexts(), (std::vector<String>{"Please enter a valid profile name."}));

  // keyClicks adds to what the edit holds, so it is emptied first; otherwise the pasted text would
  // stand before the typed one.
  Form->EditActiveProfile->clear();
  QTest::keyClicks(Form->EditActiveProfile, "my.pro/file");
  EXPECT_EQ(Form->EditActiveProfile->text(), QString("myprofile"));
  // Blanks alone are refused as well, here by calling ActivateProfile without the button; the
  // count rises from one message to two.
  Form->EditActiveProfile->setText("   ");
  Form->ActivateProfile();
  EXPECT_EQ(FDialogs->MessageTexts().size(), 2u);
}

TEST_F(TConfigDialogTest, PresetsFollowTheFrameBufferSupport)
{
  struct TPresetCase
  {
    const char* Preset;
    bool FBO;
    int HDR, DOF, Shader, ShadowMap, ShadowMapEnabled, LOD, Cover, Water, PFX, AntiAliasing;
  };
  // The numbers are positions in the lists. Without frame buffers Ultra loses HDR and depth of
  // field, its shader and shadow map each drop from 2 to 1, and shadows go off, while detail,
  // cover, water, particles and antialiasing stay as they were.
  const TPresetCase Cases[] = {
    {"Ultra", true, 1, 1, 2, 2, 1, 3, 3, 2, 2, 2},
    {"Ultra", false, 0, 0, 1, 1, 0, 3, 3, 2, 2, 2},
    {"High", true, 1, 1, 2, 2, 1, 3, 2, 2, 2, 0},
    {"High", false, 0, 0, 1, 1, 0, 3, 2, 2, 2, 0},
    {"Medium", true, 1, 0, 1, 2, 1, 2, 1, 1, 2, 0},
    {"Medium", false, 0, 0, 1, 1, 0, 2, 1, 1, 2, 0},
    {"Low", true, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0},
    {"Low", false, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0},
  };
  for (const TPresetCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Preset << (C.FBO ? " with" : " without") << " frame buffers");
    // Set before the dialog is opened, and a new dialog is made for each row, so no choice carries
    // over from the row before.
    TCapabilityFlags::Set(C.FBO, true, true, true);
    auto Form = OpenSettings();
    const String Name = String("SpeedButton") + C.Preset;
    QTest::mouseClick(FindControl<QWidget>(Form.get(), Name.c_str()), Qt::LeftButton);
    EXPECT_TRUE(Form->Modified());
    EXPECT_EQ(Choice(*Form, "HDRType"), C.HDR);
    EXPECT_EQ(Choice(*Form, "DOFEnable"), C.DOF);
    EXPECT_EQ(Choice(*Form, "ShaderType"), C.Shader);
    EXPECT_EQ(Choice(*Form, "ShadowMap"), C.ShadowMap);
    EXPECT_EQ(Choice(*Form, "ShadowMapEnabled"), C.ShadowMapEnabled);
    EXPECT_EQ(Choice(*Form, "LODActorLibraryFileName"), C.LOD);
    EXPECT_EQ(Choice(*Form, "CoverManagerFileName"), C.Cover);
    EXPECT_EQ(Choice(*Form, "WaterReflection"), C.Water);
    EXPECT_EQ(Choice(*Form, "PFX"), C.PFX);
    EXPECT_EQ(Choice(*Form, "AntiAliasing"), C.AntiAliasing);
    EXPECT_EQ(Choice(*Form, "HorizonRenderEnabled"), 1);
  }
  // The medium shadow map turns on only with the ambient shadow extension.
  TCapabilityFlags::Set(true, true, true, false);
  // Compare the Medium row with frame buffers above: the same flags but for the ambient one, and
  // there the expected choice is 1.
  auto Form = OpenSettings();
  Form->ApplyMediumPreset();
  EXPECT_EQ(Choice(*Form, "ShadowMapEnabled"), 0);
}

TEST_F(TConfigDialogTest, AutoDetectionRatesTheMachineAndClassesItsScores)
{
  struct TRatingCase
  {
    const char* Name;
    Int64 MB;
    Cardinal Mhz;
    Integer Cores, Logical, Fixed, Shader;
    Integer CPU, RAM, Quality;
  };
  // A processor or memory class below 2 gives quality 0 even at 50000 points. With both at 2 the
  // two scores decide together: above 18000 and 6000 is class 3, above 8000 and 2000 class 2,
  // above 6000 and 2000 class 1, anything less 0. So 6000 fixed points stay at 0 despite 9000
  // shader points.
  const TRatingCase Cases[] = {
    {"768 MB at 2500 MHz rate 1: the low class whatever the scores", 768, 2500, 1, 1, 50000, 50000, 2, 1, 0},
    {"little memory", 600, 3000, 2, 2, 50000, 50000, 2, 0, 0},
    {"a slow single processor", 4096, 1999, 1, 1, 50000, 50000, 0, 2, 0},
    {"a middle processor", 4096, 2200, 1, 1, 50000, 50000, 1, 2, 0},
    {"two cores at a low clock", 4096, 1000, 2, 2, 50000, 50000, 2, 2, 3},
    {"3 GiB rates 2", 3072, 2500, 1, 1, 18001, 6001, 2, 2, 3},
    {"exactly 18000 and 6000", 3072, 2500, 1, 1, 18000, 6000, 2, 2, 2},
    {"just above 8000 and 2000", 3072, 2500, 1, 1, 8001, 2001, 2, 2, 2},
    {"just above 6000 and 2000", 3072, 2500, 1, 1, 6001, 2001, 2, 2, 1},
    {"6000 fixed", 3072, 2500, 1, 1, 6000, 9000, 2, 2, 0},
    {"no pixel buffers", 3072, 2500, 1, 1, 0, 0, 2, 2, 0},
  };
  for (const TRatingCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // MB is an Int64, so the shift to bytes has room: 4096 << 20 is 4294967296, more than 32 bits
    // hold.
    FMachine = {C.MB << 20, C.Mhz, C.Cores, C.Logical, C.Fixed, C.Shader};
    auto Form = OpenSettings();
    QTest::mouseClick(Form->SpeedButtonAutoDetect, Qt::LeftButton);
    EXPECT_EQ(Form->CPUClass(), C.CPU);
    EXPECT_EQ(Form->RAMClass(), C.RAM);
    EXPECT_EQ(Form->QualityClass(), C.Quality);
    EXPECT_EQ(Form->FixedPoints(), C.Fixed);
    EXPECT_TRUE(Form->Modified());
    // The class table over the preset: class 0 ends at Low, class 3 at the last choices.
    EXPECT_EQ(Choice(*Form, "DecalCollectionMaterialFileName"), C.Quality == 0 ? 0 : 2);
    EXPECT_EQ(Choice(*Form, "AntiAliasing"), C.Quality == 3 ? 2 : 0);
    EXPECT_EQ(Choice(*Form, "CoverEnabled"), C.Quality >= 2 ? 1 : 0);
    // The shader choice follows the class but ends at 2: class 1 gives 1, classes 2 and 3 both
    // give 2.
    EXPECT_EQ(Choice(*Form, "ShaderType"), std::min<Integer>(C.Quality, 2));
    // Comes down to 0 for class 0 and 3 for the other classes.
    EXPECT_EQ(Choice(*Form, "LODActorLibraryFileName"), C.Quality == 3 ? 3 : (C.Quality == 0 ? 0 : 3));
  }
  // Without the ShowDetectInfo argument the detection reports nothing, in contrast to the next
  // test.
  EXPECT_TRUE(FDialogs->MessageTexts().empty());
}

TEST_F(TConfigDialogTest, StartedWithShowDetectInfoTheDetectionEndsWithItsFiveNumbers)
{
  const char* Arguments[] = {"engine", "ShowDetectInfo"};
  // Entry 0 is the program's name, as in argv, so the switch stands at 1. The arguments are set
  // before the dialog opens.
  SetProgramArguments(2, Arguments);
  FMachine = {Int64(3072) << 20, 2500, 1, 1, 18001, 6001};
  auto Form = OpenSettings();
  EXPECT_TRUE(Form->ShowDetectInfoFlag());
  Form->AutoDetect();
  // The same machine as the row "3 GiB rates 2": processor 2, memory 2, quality 3, then the fixed
  // and the shader points.
  EXPECT_EQ(FDialogs->MessageTexts(),
            (std::vector<String>{" CPU : 2 RAM : 2 VideoInd : 3 VideoPoint : 18001 dVideoPointSM20 : 6001"}));
}

TEST_F(TConfigDialogTest, ApplyAndRunWritesTheThreeFilesAndAnswersOK)
{
  auto Form = OpenSettings();
  Combo(*Form, "HDRType")->setCurrentIndex(1);
  Combo(*Form, "LocaleTableFileName")->setCurrentIndex(1);
  FindControl<QSlider>(Form.get(), "SoundVolume")->setValue(25);
  EXPECT_TRUE(Form->Modified());
  QTest::mouseClick(Form->ButtonApplyAndRun, Qt::LeftButton);
  EXPECT_EQ(Form->ModalResult(), mrOk);
  EXPECT_FALSE(Form->isVisible());
  EXPECT_FALSE(Form->Modified());

  TQVRParserEx Hardware, Resource, Profile;
  const TQVRParserStruct* H = TShellFolder::Load(Hardware, FFolder.Save() / "hardware.info");
  const TQVRParserStruct* R = TShellFolder::Load(Resource, FFolder.Save() / "resource.cfg");
  const TQVRParserStruct* P = TShellFolder::Load(Profile, ProfileFile());
  ASSERT_TRUE(H && R && P);
  EXPECT_EQ(H->GetValue("Version"), "2.0");
  // The machine has 2 << 30 = 2147483648 bytes, one more than a signed 32-bit number holds, so the
  // largest such number is written.
  EXPECT_EQ(H->GetValue("dwTotalPhys"), "2147483647");
  EXPECT_EQ(R->GetValue("LocaleTableFileName"), ".\\data\\locale\\russian.lng");
  EXPECT_EQ(R->GetValue("PreviewVideoLibraryFileName"), "videos\\intro.cfg");
  EXPECT_EQ(R->GetValue("DirPath"), ".\\data\\");
  EXPECT_EQ(R->GetValue("ProfileName"), "player0");
  EXPECT_EQ(P->GetValue("Engine.HDRType"), "htPseudoHDR");
  EXPECT_EQ(P->GetValue("Engine.ScreenResolution.Width"), "1280");   // the desktop mode
  EXPECT_EQ(P->GetValue("Engine.ScreenResolution.Frequency"), "60");
  EXPECT_EQ(P->GetValue("Variables.SoundVolume"), "25");
  // The slider has whole positions only, and the value is worked out from the position: 44 of 100
  // on a range from 1 to 10.
  EXPECT_EQ(P->GetValue("Variables.ScrollSpeed"), "4.96");           // 1 + 9 x 44 / 100
}

TEST_F(TConfigDialogTest, ClosingWithChangesAsksAndCancelStaysYesSavesNoDiscards)
{
  {
    auto Form = OpenSettings();
    Form->ApplyLowPreset();
    // Answers are used in the order they are queued: Cancel meets the first close, Yes the second.
    FDialogs->QueueAnswer(mrCancel);
    FDialogs->QueueAnswer(mrYes);
    // Queued ahead of ShowModal, which blocks; both closes then happen inside its loop. After the
    // Cancel the form is still open and still changed, so the second close asks again.
    QTimer::singleShot(0, Form.get(), [&] {
      Form->close();
      EXPECT_TRUE(Form->isVisible());                         // Cancel keeps it open
      Form->close();
    });
    EXPECT_EQ(Form->ShowModal(), mrCancel);                   // Yes saved, but the game ends
    EXPECT_TRUE(std::filesystem::exists(ProfileFile()));
    EXPECT_EQ(FDialogs->MessageTexts(),
              (std::vector<String>{"The settings have changed. Save them?", "The settings have changed. Save them?"}));
  }
  // Removed so that the next block can tell that No wrote nothing.
  std::filesystem::remove(ProfileFile());
  {
    auto Form = OpenSettings();
    Form->ApplyUltraPreset();
    FDialogs->QueueAnswer(mrNo);
    QTimer::singleShot(0, Form.get(), [&] { Form->close(); });
    EXPECT_EQ(Form->ShowModal(), mrCancel);
    EXPECT_FALSE(std::filesystem::exists(ProfileFile()));
  }
  {
    auto Form = OpenSettings();                               // unchanged: no question
    QTimer::singleShot(0, Form.get(), [&] { Form->close(); });
    EXPECT_EQ(Form->ShowModal(), mrCancel);
    // FDialogs lives as long as the test, so the count is over all three blocks: two questions
    // from the first, one from the second, none from this one.
    EXPECT_EQ(FDialogs->MessageTexts().size(), 3u);
  }
}

TEST_F(TConfigDialogTest, AFailedSaveIsShownAndTheDialogStays)
{
  // A plain file takes the place of the folder, so no profile.cfg can be created below that path
  // and the save must fail.
  TShellFolder::Write(FFolder.Save() / "profiles/player0", "a file where the profile folder belongs");
  auto Form = OpenSettings();
  Form->ApplyHighPreset();
  QTest::mouseClick(Form->ButtonApplyAndRun, Qt::LeftButton);
  // A failed save sets no result and leaves the form marked as changed, so the choices are not
  // lost and the user can try again.
  EXPECT_EQ(Form->ModalResult(), mrNone);
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(Form->Modified());
  ASSERT_EQ(FDialogs->MessageTexts().size(), 1u);
  // rfind with position 0 can match at the start only, so this checks that the message begins with
  // the text; the path after it differs from run to run.
  EXPECT_EQ(FDialogs->MessageTexts()[0].rfind("The settings cannot be saved to:", 0), 0u);
  EXPECT_NE(FDialogs->MessageTexts()[0].find("profile.cfg"), String::npos);
}

TEST_F(TConfigDialogTest, ScreenModesComeFromTheModeTableWithTheWideOnesLastAndTheStoredOneSelected)
{
  // Stores 1280 x 800 at 60, which the dialog has to find again among its entries; the wide modes
  // come last, so it stands at position 4.
  TShellFolder::Write(ProfileFile(), "section.begin\r\n   Engine : struct.begin\r\n      ScreenResolution : struct.begin\r\n"
                                     "         Width = 1280\r\n         Height = 800\r\n         Frequency = 60\r\n"
                                     "      struct.end\r\n   struct.end\r\nsection.end\r\n");
  auto Form = OpenSettings();
  QComboBox* Modes = Combo(*Form, "ScreenResolution");
  ASSERT_NE(Modes, nullptr);
  QStringList Texts;
  for (int I = 0; I < Modes->count(); ++I)
    Texts << Modes->itemText(I);
  // The desktop entry (0) is no mode to choose.
  EXPECT_EQ(Texts, (QStringList{"1024 x 768 60HZ", "1024 x 768 75HZ", "1280 x 1024 60HZ", "1600 x 1200",
                                "WS 1280 x 800 60HZ", "WS 1920 x 1080 60HZ"}));
  EXPECT_EQ(Modes->currentIndex(), 4);
  // Position 1 is 1024 x 768 at 75. It differs from position 0 in the refresh rate alone, so the
  // save has to write all three numbers of the chosen mode.
  Modes->setCurrentIndex(1);
  ASSERT_TRUE(Form->SaveSettings());
  TQVRParserEx Profile;
  const TQVRParserStruct* P = TShellFolder::Load(Profile, ProfileFile());
  EXPECT_EQ(P->GetValue("Engine.ScreenResolution.Width"), "1024");
  EXPECT_EQ(P->GetValue("Engine.ScreenResolution.Height"), "768");
  EXPECT_EQ(P->GetValue("Engine.ScreenResolution.Frequency"), "75");
}

TEST_F(TConfigDialogTest, StoredValuesWinAndAListMissingFromAStoredFileTakesItsFirstChoice)
{
  // The dotted names are a second way to write what the test above stores as nested structs. Only
  // two settings are given, so the other lists show what a missing entry does.
  TShellFolder::Write(ProfileFile(), "section.begin\r\n   Engine.HDRType = htPseudoHDR\r\n   Engine.Gamma = 1.25\r\nsection.end\r\n");
  auto Form = OpenSettings();
  EXPECT_EQ(Choice(*Form, "HDRType"), 1);
  EXPECT_EQ(Choice(*Form, "ShadowMap"), 0);              // the descriptor's default (1024) would be 1
  EXPECT_EQ(Choice(*Form, "PFX"), 0);
  EXPECT_EQ(Choice(*Form, "ScrollSpeed"), -100);         // a slider, not a list
  // Sliders keep their minimum: Gamma runs from 0.5 to 2.
  QSlider* Gamma = FindControl<QSlider>(Form.get(), "Gamma");
  ASSERT_NE(Gamma, nullptr);
  EXPECT_EQ(Gamma->value(), 50);                         // (1.25 - 0.5) x 100 / 1.5
  Gamma->setValue(100);
  ASSERT_TRUE(Form->SaveSettings());
  EXPECT_EQ(Form->Config()->GetEngineStatic()->GetValue("Gamma"), "2");
  Gamma->setValue(0);
  // StorePage brings the page's controls into Config() without a call to SaveSettings. Position 0
  // gives the minimum of 0.5, not 0.
  Form->StorePage(Form->TabSheetVideo);
  EXPECT_EQ(Form->Config()->GetEngineStatic()->GetValue("Gamma"), "0.5");
}

TEST_F(TConfigDialogTest, ASliderWithoutARangeStoresItsMinimum)
{
  // The option pages are built from the descriptor, so it is changed and saved before the dialog
  // is opened.
  TQVRParserEx Descriptor;
  Descriptor.LoadFromFile(cConfigDescriptorFileName);
  TQVRParserStruct* Engine = Descriptor.Section(0)->FindKey("engine.config");
  for (int I = 0; I < Engine->Count(); ++I)
    if (Engine->Items(I)->GetValue("Name") == "Gamma") {
      // With minimum and maximum both 3 the range is 0 wide, and a position worked out by dividing
      // by it would have no value. The slider must start at 0, and moving it to 70 still stores 3
      // + 0 x 70 / 100 = 3.
      Engine->Items(I)->SetValue("values.min", "3");
      Engine->Items(I)->SetValue("values.max", "3");
    }
  ASSERT_TRUE(Descriptor.SaveToFile(cConfigDescriptorFileName));
  auto Form = OpenSettings();
  QSlider* Gamma = FindControl<QSlider>(Form.get(), "Gamma");
  ASSERT_NE(Gamma, nullptr);
  EXPECT_EQ(Gamma->value(), 0);
  Gamma->setValue(70);
  Form->StorePage(Form->TabSheetVideo);
  EXPECT_EQ(Form->Config()->GetEngineStatic()->GetValue("Gamma"), "3");
}

TEST_F(TConfigDialogTest, AConfirmedMachineReadsTheSaveFolderCopyOfTheResourceConfiguration)
{
  // With this file in place the dialog starts from the resource.cfg in the save folder. The
  // Russian title and the profile name Vera below show that this copy was read.
  TShellFolder::Write(FFolder.Save() / "hardware.info", "section.begin\r\n   Version = 2.0\r\nsection.end\r\n");
  TShellFolder::Write(FFolder.Save() / "resource.cfg", "section.begin\r\n   LocaleTableFileName = .\\data\\locale\\russian.lng\r\n"
                                                       "   ProfileName = Vera\r\nsection.end\r\n");
  auto Form = Open();
  EXPECT_EQ(Form->windowTitle(), QString::fromUtf8("Настройки «Терване»"));
  EXPECT_EQ(Form->EditActiveProfile->text(), QString("Vera"));
  QTest::mouseClick(Form->ButtonSelectProfile, Qt::LeftButton);
  EXPECT_EQ(Combo(*Form, "LocaleTableFileName")->currentIndex(), 1);
  ASSERT_TRUE(Form->SaveSettings());
  TQVRParserEx Resource;
  const TQVRParserStruct* R = TShellFolder::Load(Resource, FFolder.Save() / "resource.cfg");
  EXPECT_EQ(R->GetValue("ProfileName"), "Vera");
  // The profile is created under the name from resource.cfg, in the save folder; the program
  // folder gets no profiles.
  EXPECT_TRUE(std::filesystem::exists(FFolder.Save() / "profiles/Vera/profile.cfg"));
  EXPECT_FALSE(std::filesystem::exists(FFolder.Program() / "data/profiles"));
}

TEST_F(TConfigDialogTest, SavingToTheGameRootKeepsEverythingInTheProgramFolder)
{
  // Made after the fixture's own FFolder, and its folders are the ones the dialog then writes to,
  // so the checks ask Root for the paths. As a local it is destroyed before FFolder.
  TShellFolder Root(true);
  auto Form = OpenSettings();
  ASSERT_TRUE(Form->SaveSettings());
  EXPECT_TRUE(std::filesystem::exists(Root.Program() / "hardware.info"));
  EXPECT_TRUE(std::filesystem::exists(Root.Program() / "data/profiles/player0/profile.cfg"));
  EXPECT_TRUE(std::filesystem::exists(Root.Program() / "data/resources/resource.cfg"));
  // The save folder must not even be created, not merely stay empty.
  EXPECT_FALSE(std::filesystem::exists(Root.Save()));
}
