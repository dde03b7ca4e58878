// Tests of the game program: its options, the crash guard and the updater's move as functions; the
// main window in this process (settings dialog first, the crash guard around the first paint, the
// intro, input before the first frame, hot keys); and the engine program itself run headless from
// the build's bin folder (a second copy, frames and a screenshot).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <thread>

#include "engine/main_form.h"
#include "engine/start_up.h"
#include "game/project/project.h"
#include "platform/files.h"
#include "platform/sdl/sdl_event_loop.h"
#include "platform/sdl/sdl_view_window.h"
#include "platform/single_instance.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/scene.h"
#include "shell_fixture.h"

namespace {

struct TOptionCase
{
  std::vector<String> Arguments;
  bool Valid;
  bool Windowed;
  Integer Frames;
  const char* Screenshot;
};

const TOptionCase OptionCases[] = {
    {{}, true, false, -1, ""},
    {{"--windowed", "--frames", "30", "--screenshot", "out.png"}, true, true, 30, "out.png"},
    {{"ShowDetectInfo", "--windowed"}, true, true, -1, ""},
    {{"--frames"}, false, false, -1, ""},
    {{"--frames", "0"}, false, false, -1, ""},
    {{"--frames", "x"}, false, false, -1, ""},
    {{"--screenshot"}, false, false, -1, ""},
};

TEST(EngineOptions, ReadTheirOwnWordsAndLeaveTheRest)
{
  for (const TOptionCase& C : OptionCases) {
    SCOPED_TRACE(C.Arguments.empty() ? String("(none)") : C.Arguments[0]);
    TXEngineOptions Options;
    String Error;
    ASSERT_EQ(ParseEngineOptions(C.Arguments, Options, Error), C.Valid);
    if (!C.Valid) {
      EXPECT_FALSE(Error.empty());
      continue;
    }
    EXPECT_EQ(Options.Windowed, C.Windowed);
    EXPECT_EQ(Options.Frames, C.Frames);
    EXPECT_EQ(Options.Screenshot, C.Screenshot);
  }
}

Integer ReadRun(const std::filesystem::path& APath)
{
  TQVRParserEx Document;
  TQVRParserStruct* Section = TShellFolder::Load(Document, APath);
  return Section ? Section->GetIntValue("Run", -1) : -1;
}

TEST(EngineCrashGuard, ReadsTheLastValueAndMarksTheStart)
{
  TShellFolder Folder(true);
  EXPECT_EQ(BeginCrashGuard(VideoInfoFileName(true)), 0);         // no file yet
  EXPECT_EQ(ReadRun(Folder.Program() / "video.info"), 1);
  EXPECT_EQ(BeginCrashGuard(VideoInfoFileName(true)), 1);         // a start that died
  EndCrashGuard(VideoInfoFileName(true));
  EXPECT_EQ(ReadRun(Folder.Program() / "video.info"), 0);
}

TEST(EngineUpdater, ANewUpdaterReplacesTheOldOne)
{
  TShellFolder Folder;
  EXPECT_FALSE(InstallUpdatedUpdater());
  TShellFolder::Write(Folder.Program() / "update.exe", "old");
  TShellFolder::Write(Folder.Program() / "update.bin", "new");
  EXPECT_TRUE(InstallUpdatedUpdater());
  EXPECT_EQ(TShellFolder::Read(Folder.Program() / "update.exe"), "new");
  EXPECT_FALSE(std::filesystem::exists(Folder.Program() / "update.bin"));
}

// ---- the main window in this process ----

// Counts what reaches the project.
class TCountingMainForm : public TMainForm
{
public:
  using TMainForm::TMainForm;
  Integer MouseDowns = 0;
  std::vector<Word> KeysDown;

protected:
  void ProjectMouseDown(TMouseButton, TShiftState, Integer, Integer) override { ++MouseDowns; }
  void ProjectKeyDown(Word& AKey, TShiftState) override { KeysDown.push_back(AKey); }
};

class TMainFormTest : public ::testing::Test
{
protected:
  TMainFormTest()
  {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    FLoop = std::make_unique<TSDLEventLoop>();
    UseSDLViewWindows();
    FFileIO = std::make_unique<TQVRApplicationFileIO>(nullptr);
  }

  static TXEngineOptions Windowed()
  {
    TXEngineOptions Options;
    Options.Windowed = true;
    return Options;
  }

  // "hardware.info" with one section, as a confirmed dialog leaves it.
  void WriteHardwareInfo() { TShellFolder::Write(FFolder.Save() / "hardware.info", "section.begin\n   Version = 1\nsection.end\n"); }

  // Turns the loop until ADone or a generous limit.
  template <class F>
  bool TurnUntil(F ADone)
  {
    for (Integer I = 0; I < 2000 && !ADone(); ++I) {
      FLoop->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return ADone();
  }

  TShellFolder FFolder;
  std::unique_ptr<TSDLEventLoop> FLoop;
  std::unique_ptr<TQVRApplicationFileIO> FFileIO;
};

TEST_F(TMainFormTest, WithoutHardwareInfoTheDialogComesFirstAndCancellingEndsTheProgram)
{
  TMainForm Form(Windowed());
  bool Asked = false;
  Form.RunConfigDialog = [&] {
    Asked = true;
    EXPECT_FALSE(std::filesystem::exists(FFolder.Save() / "video.info"));
    return mrCancel;
  };
  EXPECT_FALSE(Form.FormCreate());
  EXPECT_TRUE(Asked);
  EXPECT_EQ(Form.Project(), nullptr);
  EXPECT_FALSE(std::filesystem::exists(FFolder.Save() / "video.info"));
}

TEST_F(TMainFormTest, TheSettingsDialogClosedByItsCloseButtonEndsTheProgram)
{
  TMainForm Form(Windowed());
  bool Closed = false;
  // The real dialog, closed as soon as it shows.
  std::function<void()> CloseIt = [&] {
    if (QWidget* Modal = QApplication::activeModalWidget()) {
      Closed = Modal->close();
      return;
    }
    QTimer::singleShot(20, CloseIt);
  };
  QTimer::singleShot(20, CloseIt);
  EXPECT_FALSE(Form.FormCreate());
  EXPECT_TRUE(Closed);
  EXPECT_EQ(Form.Project(), nullptr);
}

TEST_F(TMainFormTest, CrashGuardReadsOneDuringTheStartAndZeroAfterTheFirstPaint)
{
  WriteHardwareInfo();
  TMainForm Form(Windowed());
  bool Asked = false;
  Form.RunConfigDialog = [&] { Asked = true; return mrCancel; };
  ASSERT_TRUE(Form.FormCreate());
  EXPECT_FALSE(Asked);
  EXPECT_EQ(Form.CrashGuardRun(), 0);
  EXPECT_TRUE(Form.IntroStarted());
  ASSERT_NE(Form.Project(), nullptr);
  EXPECT_EQ(ReadRun(FFolder.Save() / "video.info"), 1);
  ASSERT_TRUE(TurnUntil([&] { return Form.FirstPaintDone(); }));
  EXPECT_EQ(Form.Project()->Mode(), pmRun);
  EXPECT_EQ(ReadRun(FFolder.Save() / "video.info"), 0);
}

TEST_F(TMainFormTest, AStartThatDiedSkipsTheIntroAndTheGuardStaysOne)
{
  WriteHardwareInfo();
  TShellFolder::Write(FFolder.Save() / "video.info", "section.begin\n   Run = 1\nsection.end\n");
  TMainForm Form(Windowed());
  ASSERT_TRUE(Form.FormCreate());
  EXPECT_EQ(Form.CrashGuardRun(), 1);
  EXPECT_FALSE(Form.IntroStarted());
  ASSERT_TRUE(TurnUntil([&] { return Form.FirstPaintDone(); }));
  EXPECT_EQ(ReadRun(FFolder.Save() / "video.info"), 1);
}

// A press of the left button in the window that gets the mouse.
void PushMouseDown(const TMainForm& AForm)
{
  SDL_Event Event{};
  Event.type = SDL_MOUSEBUTTONDOWN;
  Event.button.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(static_cast<TSDLViewWindow*>(AForm.Window())->SDLWindow()));
  Event.button.button = SDL_BUTTON_LEFT;
  Event.button.state = SDL_PRESSED;
  Event.button.clicks = 1;
  Event.button.x = 10;
  Event.button.y = 10;
  SDL_PushEvent(&Event);
}

TEST_F(TMainFormTest, MouseEventsBeforeTheFirstFrameAreNotForwarded)
{
  WriteHardwareInfo();
  TCountingMainForm Form(Windowed());
  ASSERT_TRUE(Form.FormCreate());
  Form.MouseDown(nullptr, mbLeft, {}, 5, 5);
  EXPECT_EQ(Form.MouseDowns, 0);
  ASSERT_TRUE(TurnUntil([&] { return Form.FirstPaintDone() && Form.Project()->Scene()->CurrentBuffer(); }));
  PushMouseDown(Form);
  EXPECT_TRUE(TurnUntil([&] { return Form.MouseDowns > 0; }));
}

TEST_F(TMainFormTest, PrintScreenReachesTheProjectAsKey44AndAltF4ClosesAfterAResize)
{
  WriteHardwareInfo();
  TCountingMainForm Form(Windowed());
  bool Closed = false;
  Form.OnClosed = [&](TPersistent*) { Closed = true; };
  ASSERT_TRUE(Form.FormCreate());
  for (const TShiftState Shift : {TShiftState{}, TShiftState{ssAlt}}) {
    Word Key = VK_SNAPSHOT;
    Form.KeyDown(nullptr, Key, Shift);
  }
  EXPECT_EQ(Form.KeysDown, (std::vector<Word>{44, 44}));
  EXPECT_TRUE(Form.HotKeyRegistered(hkAltF4));    // the start-up resized the window
  Word Key = VK_F1 + 3;
  Form.KeyDown(nullptr, Key, {ssAlt});
  EXPECT_TRUE(Closed);
  EXPECT_EQ(Form.KeysDown.size(), 2u);
}

TEST_F(TMainFormTest, DeactivationOutsideALanSessionPausesTheGameAndActivationResumesIt)
{
  WriteHardwareInfo();
  TMainForm Form(Windowed());
  ASSERT_TRUE(Form.FormCreate());
  TQVRCadencer* Cadencer = Form.Project()->Cadencer();
  Form.ApplicationEventsDeactivate();                // not running yet: nothing happens
  EXPECT_TRUE(Cadencer->Enabled());
  ASSERT_TRUE(TurnUntil([&] { return Form.FirstPaintDone(); }));
  Form.ApplicationEventsDeactivate();
  EXPECT_FALSE(Cadencer->Enabled());
  Form.ApplicationEventsActivate();
  EXPECT_TRUE(Cadencer->Enabled());
}

// The frame step hands the project's close request over and clears it: the window still closes.
TEST_F(TMainFormTest, TheProjectsCloseRequestClosesTheWindowAfterTheFrameStep)
{
  WriteHardwareInfo();
  TMainForm Form(Windowed());
  bool Closed = false;
  Form.OnClosed = [&](TPersistent*) { Closed = true; };
  ASSERT_TRUE(Form.FormCreate());
  ASSERT_TRUE(TurnUntil([&] { return Form.FirstPaintDone(); }));
  Form.Project()->SetNeededClose(true);
  EXPECT_TRUE(TurnUntil([&] { return Closed; }));
}

// ---- the program ----

struct TEngineRun
{
  int Status = -1;
  std::string Err;
};

// The engine of the build's bin folder (a program folder with the sample data), headless, with a
// home and a runtime folder of its own.
class TEngineProgram
{
public:
  TEngineProgram()
  {
    std::filesystem::create_directories(Save());
    std::filesystem::create_directories(Runtime());
  }
  std::filesystem::path Save() const { return FTemp.Path() / "home" / "Documents" / "Tervane Dolvek"; }
  std::filesystem::path Runtime() const { return FTemp.Path() / "run"; }
  const std::filesystem::path& Temp() const { return FTemp.Path(); }
  void WriteHardwareInfo() const { TShellFolder::Write(Save() / "hardware.info", "section.begin\n   Version = 1\nsection.end\n"); }

  pid_t Start(const std::vector<std::string>& AArgs, const std::string& AErrName) const
  {
    const std::filesystem::path Bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::string Program = (Bin / "engine").string();
    std::vector<std::string> Env;
    for (char** E = environ; *E; ++E) {
      const std::string V = *E;
      if (V.rfind("DISPLAY=", 0) != 0 && V.rfind("WAYLAND_DISPLAY=", 0) != 0 && V.rfind("HOME=", 0) != 0 &&
          V.rfind("XDG_", 0) != 0 && V.rfind("SDL_VIDEODRIVER=", 0) != 0 && V.rfind("QT_QPA_PLATFORM=", 0) != 0)
        Env.push_back(V);
    }
    Env.push_back("HOME=" + (FTemp.Path() / "home").string());
    Env.push_back("XDG_CONFIG_HOME=" + (FTemp.Path() / "home" / ".config").string());
    Env.push_back("XDG_RUNTIME_DIR=" + Runtime().string());
    Env.push_back("SDL_VIDEODRIVER=offscreen");
    Env.push_back("EGL_PLATFORM=surfaceless");
    Env.push_back("ALSOFT_DRIVERS=null");
    std::vector<char*> Envp;
    for (std::string& V : Env)
      Envp.push_back(V.data());
    Envp.push_back(nullptr);
    std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
    for (const std::string& A : AArgs)
      Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    const std::string ErrPath = (FTemp.Path() / AErrName).string();
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 2, ErrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t Pid = -1;
    if (posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), Envp.data()) != 0)
      Pid = -1;
    posix_spawn_file_actions_destroy(&Actions);
    return Pid;
  }

  TEngineRun Wait(pid_t APid, const std::string& AErrName) const
  {
    TEngineRun Run;
    int Status = 0;
    if (APid > 0 && waitpid(APid, &Status, 0) == APid)
      Run.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    Run.Err = TShellFolder::Read(FTemp.Path() / AErrName);
    return Run;
  }

  TEngineRun Run(const std::vector<std::string>& AArgs) const { return Wait(Start(AArgs, "err"), "err"); }

private:
  TTempFolder FTemp;
};

TEST(EngineProgram, ASecondCopyEndsWithCanNotBeRunTwice)
{
  TEngineProgram Engine;
  Engine.WriteHardwareInfo();
  {
    // A stand-in (the editor) holding the lock.
    TSingleInstance Holder("TervaneStartUp", Engine.Runtime().string());
    ASSERT_TRUE(Holder.Acquire());
    const TEngineRun Second = Engine.Run({"--windowed", "--frames", "1"});
    EXPECT_EQ(Second.Status, 1);
    EXPECT_NE(Second.Err.find("Can not be run twice"), std::string::npos) << Second.Err;
  }
  // A running engine: it marks its start in "video.info" once it holds the lock.
  const pid_t First = Engine.Start({"--windowed"}, "first.err");
  ASSERT_GT(First, 0);
  for (int I = 0; I < 600 && !std::filesystem::exists(Engine.Save() / "video.info"); ++I)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const TEngineRun Second = Engine.Run({"--windowed", "--frames", "1"});
  kill(First, SIGTERM);
  const TEngineRun FirstRun = Engine.Wait(First, "first.err");
  EXPECT_EQ(Second.Status, 1);
  EXPECT_NE(Second.Err.find("Can not be run twice"), std::string::npos) << Second.Err;
  EXPECT_EQ(FirstRun.Status, 0) << FirstRun.Err;
}

TEST(EngineProgram, ThirtyFramesEndWithAScreenshotAndTheGuardAtZero)
{
  TEngineProgram Engine;
  Engine.WriteHardwareInfo();
  const std::string Shot = (Engine.Temp() / "shot.png").string();
  const TEngineRun Run = Engine.Run({"--windowed", "--frames", "30", "--screenshot", Shot});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  const std::string Png = TShellFolder::Read(Shot);
  ASSERT_GT(Png.size(), 24u);
  EXPECT_EQ(Png.substr(1, 3), "PNG");
  const auto Be32 = [&](size_t AAt) {
    return (Cardinal(Byte(Png[AAt])) << 24) | (Cardinal(Byte(Png[AAt + 1])) << 16) | (Cardinal(Byte(Png[AAt + 2])) << 8) |
           Cardinal(Byte(Png[AAt + 3]));
  };
  EXPECT_GT(Be32(16), 0u);                            // width
  EXPECT_GT(Be32(20), 0u);                            // height
  EXPECT_EQ(ReadRun(Engine.Save() / "video.info"), 0);
}

TEST(EngineProgram, AMalformedOptionIsRefused)
{
  TEngineProgram Engine;
  const TEngineRun Run = Engine.Run({"--frames", "none"});
  EXPECT_EQ(Run.Status, 2);
  EXPECT_NE(Run.Err.find("--frames"), std::string::npos);
}

}  // namespace
