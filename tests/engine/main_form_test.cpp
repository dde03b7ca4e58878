// Tests of the game program's start-up pieces: its options, the crash guard and the updater's move as
// functions; the main window in this process (settings dialog first, the crash guard around the
// first paint, the intro, input before the first frame, hot keys). engine_program_test.cpp starts
// the programs themselves.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstring>
#include <thread>

#include "engine/main_form.h"
#include "engine/start_up.h"
#include "game/gui/keyboard.h"
#include "game/gui/locale_table.h"
#include "game/gui/wide_table.h"
#include "game/project/project.h"
#include "platform/files.h"
#include "platform/program.h"
#include "rtl/codepage.h"
#include "platform/sdl/sdl_event_loop.h"
#include "platform/sdl/sdl_view_window.h"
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
  bool FirstRunDefaults = false;
  bool Help = false;
  const char* Map = "";
};

const TOptionCase OptionCases[] = {
    {{}, true, false, -1, ""},
    {{"--windowed", "--frames", "30", "--screenshot", "out.png"}, true, true, 30, "out.png"},
    {{"ShowDetectInfo", "--windowed"}, true, true, -1, ""},
    {{"showdetectinfo"}, true, false, -1, ""},
    {{"--first-run-defaults", "--frames", "2"}, true, false, 2, "", true},
    {{"--help"}, true, false, -1, "", false, true},
    {{"-h", "--windowed"}, true, true, -1, "", false, true},
    {{"--frames"}, false, false, -1, ""},
    {{"--frames", "0"}, false, false, -1, ""},
    {{"--frames", "x"}, false, false, -1, ""},
    {{"--screenshot"}, false, false, -1, ""},
    {{"--fullscreen"}, false, false, -1, ""},            // not an option of the game
    {{"--windowed", "start.map"}, false, false, -1, ""},
    {{"--map", "maps/edited.map", "--windowed"}, true, true, -1, "", false, false, "maps/edited.map"},
    {{"--map"}, false, false, -1, ""},
    {{"--map", ""}, false, false, -1, ""},
};

TEST(EngineOptions, ReadTheirOwnWordsAndRefuseTheRest)
{
  for (const TOptionCase& C : OptionCases) {
    SCOPED_TRACE(C.Arguments.empty() ? String("(none)") : C.Arguments.back());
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
    EXPECT_EQ(Options.FirstRunDefaults, C.FirstRunDefaults);
    EXPECT_EQ(Options.Help, C.Help);
    EXPECT_EQ(Options.Map, C.Map);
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

// A key pressed in the window and the character the window's layout typed with it: the keyboard
// table gives that character for the key while it is down.
TEST_F(TMainFormTest, TheCharacterTypedWithAKeyIsTheOneTheKeyGives)
{
  WriteHardwareInfo();
  TMainForm Form(Windowed());
  ASSERT_TRUE(Form.FormCreate());
  ASSERT_TRUE(TurnUntil([&] { return Form.FirstPaintDone(); }));
  const Uint32 Window = SDL_GetWindowID(static_cast<SDL_Window*>(static_cast<TSDLViewWindow*>(Form.Window())->SDLWindow()));
  SDL_Event Key{};
  Key.type = SDL_KEYDOWN;
  Key.key.windowID = Window;
  Key.key.state = SDL_PRESSED;
  Key.key.keysym.scancode = SDL_SCANCODE_E;
  Key.key.keysym.sym = SDLK_e;
  SDL_PushEvent(&Key);
  SDL_Event Text{};
  Text.type = SDL_TEXTINPUT;
  Text.text.windowID = Window;
  std::strcpy(Text.text.text, "\xD1\x83");                // a Cyrillic layout's U+0443 in UTF-8
  SDL_PushEvent(&Text);
  // The process's code page is Windows-1251, where U+0443 is 0xF3.
  EXPECT_TRUE(TurnUntil([] { return TQVRKeyboard::KeyToChar('E') == '\xF3'; })) << int(TQVRKeyboard::KeyToChar('E'));
  TQVRKeyboard::ResetState();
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

// With an empty title in the 8-bit table the window takes the wide table's title as it is, characters
// the code page has no place for too, or the program path when that is empty as well.
TEST_F(TMainFormTest, WithoutAnEightBitTitleTheWindowShowsTheWideTitleOrTheProgramPath)
{
  WriteHardwareInfo();
  TShellFolder::Write(FFolder.Save() / "video.info", "section.begin\n   Run = 1\nsection.end\n");
  const std::filesystem::path Locale = FFolder.Program() / "data/locale/english.lng";
  TXLocaleTable Table;
  Table.LoadFromFile(NativeToEngineName(Locale.string()));
  Table.SetValue("CORE.APP.TITLE", "");
  Table.SaveToFile(NativeToEngineName(Locale.string()));
  const std::filesystem::path Resource = FFolder.Program() / "data/resources/resource.cfg";
  std::string Config = TShellFolder::Read(Resource);
  const size_t At = Config.find("   LocaleTableFileName");
  ASSERT_NE(At, std::string::npos);
  Config.insert(At, "   WideTableFileName = .\\data\\locale\\title.wtb\n");
  TShellFolder::Write(Resource, Config);
  struct TCase { std::u16string Wide; std::string Shown; };
  const TCase Cases[] = {
      {u"CORE.APP.TITLE=\u30C6\u30EB\u30F4\u30A1\u30F3 \u2713", "\xE3\x83\x86\xE3\x83\xAB\xE3\x83\xB4\xE3\x82\xA1\xE3\x83\xB3 \xE2\x9C\x93"},
      {u"CORE.APP.TITLE=", AnsiToUtf8(ParamStr(0))},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Shown);
    TShellFolder::Write(FFolder.Program() / "data/locale/title.wtb", WideTableFileBytes({C.Wide}));
    TMainForm Form(Windowed());
    ASSERT_TRUE(Form.FormCreate());
    auto* Window = static_cast<TSDLViewWindow*>(Form.Window());
    EXPECT_EQ(Window->CaptionUtf8(), C.Shown);
    EXPECT_STREQ(SDL_GetWindowTitle(static_cast<SDL_Window*>(Window->SDLWindow())), C.Shown.c_str());
  }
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
  Form.FormDestroy();
  EXPECT_FALSE(Form.RestartWanted());
}

// A script's restart sets the program-wide flag with the close request; the window, destroyed,
// wants the program started again (main does it once the single-instance lock is released).
TEST_F(TMainFormTest, TheRestartFlagSetWithTheCloseMakesTheDestroyedWindowWantARestart)
{
  WriteHardwareInfo();
  TMainForm Form(Windowed());
  bool Closed = false;
  Form.OnClosed = [&](TPersistent*) { Closed = true; };
  ASSERT_TRUE(Form.FormCreate());
  ASSERT_TRUE(TurnUntil([&] { return Form.FirstPaintDone(); }));
  RestartRequested = true;
  Form.Project()->SetNeededClose(true);
  EXPECT_TRUE(TurnUntil([&] { return Closed; }));
  Form.FormDestroy();
  RestartRequested = false;
  EXPECT_TRUE(Form.RestartWanted());
}

}  // namespace
