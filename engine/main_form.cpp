#include "engine/main_form.h"

#include <SDL2/SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/config_dialog.h"
#include "engine/hardware_info.h"
#include "engine/video_player.h"
#include "engine/video_surface.h"
#include "game/environment/date_time_manager.h"
#include "game/gui/keyboard.h"
#include "game/gui/locale_table.h"
#include "game/gui/wide_table.h"
#include "game/lan/record_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/path_data_thread.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/objects/world.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/game_manager.h"
#include "game/project/map.h"
#include "game/project/picked_objects.h"
#include "game/project/profile_files.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/scene/camera_list.h"
#include "game/gui/progress_bar.h"
#include "game/render/perf_view.h"
#include "game/render/render.h"
#include "forms/application.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/gl/view_window.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/sdl/sdl_event_loop.h"
#include "platform/sdl/sdl_view_window.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/display_modes.h"
#include "qvrbase/scene/full_screen_viewer.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/codepage.h"
#include "rtl/format.h"
#include "rtl/random.h"

namespace {

// Commands the window posts itself.
constexpr Cardinal cmMainFirstPaint = WM_USER + 1;
constexpr Cardinal cmMainActivate = WM_USER + 2;
constexpr Cardinal cmMainDeactivate = WM_USER + 3;
constexpr Cardinal cmMainRepaint = WM_USER + 4;
constexpr Cardinal cmMainClose = WM_USER + 5;
constexpr Cardinal cMainVideoTimer = 1;
constexpr Cardinal cMainVideoInterval = 55;

const char* const cMainNoAcceleration =
    "Your video card does not support hardware acceleration. Try to update your video card drivers.";

struct TMainFocusWatch
{
  TSDLViewWindow* Window = nullptr;            // not owned
  TMessageTarget Target = 0;
};

// Focus changes of the main window become posted commands (the window's own handler keeps its events).
int MainFocusWatch(void* AData, SDL_Event* AEvent)
{
  const auto* Watch = static_cast<const TMainFocusWatch*>(AData);
  if (AEvent->type != SDL_WINDOWEVENT || !Watch->Window || !TEventLoop::Main() ||
      AEvent->window.windowID != SDL_GetWindowID(static_cast<SDL_Window*>(Watch->Window->SDLWindow())))
    return 1;
  if (AEvent->window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
    TEventLoop::Main()->PostMessage(Watch->Target, cmMainActivate);
  else if (AEvent->window.event == SDL_WINDOWEVENT_FOCUS_LOST)
    TEventLoop::Main()->PostMessage(Watch->Target, cmMainDeactivate);
  return 1;
}

TMainFocusWatch MainWatch;

void MainShowMessage(const char* AText)
{
  LogBoxText(AnsiToWide(AText));
  if (PersonCanAnswer())
    MessageDlg(AnsiToWide(AText), mtWarning, {mbOK});
}

// The times of a frame of the input script: the step (the simulation), its state runs (the scripts).
struct TMainFrameTimes
{
  Double Step = 0, Scripts = 0;
};

// The newest sample of a performance view in timing mode, in seconds.
Double MainLastSample(const TXPerfView* AView)
{
  if (!AView || AView->Samples().empty())
    return 0;
  const std::vector<Single>& S = AView->Samples();
  return S[size_t((AView->WritePosition() + Integer(S.size()) - 1) % Integer(S.size()))];
}

// The soldiers and buildings of each player (its objects with a health), for the input script's
// report: how many stand, their health and where the middle of those that are no buildings is;
// then a checksum of every such object's place in its player's list, position, health and state, in
// the players' order (no handles: a loaded game gives its objects new ones); the shared random
// numbers' seed, the game time since the map came, a fingerprint of the ground and the frame's times.
String MainInputReport(TXProject& AProject, Integer AFrame, const TMainFrameTimes& ATimes)
{
  uint64_t Sum = 1469598103934665603ull;
  const auto Add = [&Sum](const void* AData, size_t ACount) {
    for (size_t I = 0; I < ACount; ++I) {
      Sum ^= static_cast<const Byte*>(AData)[I];
      Sum *= 1099511628211ull;
    }
  };
  const TVector4f& Mouse = AProject.MouseGroundPoint();
  String Line = Format("report frame %d time %.2f picked %d mouse %.1f %.1f", AFrame, AProject.NewTime(),
                       AProject.GameManager()->PickedObjects()->GetCount(), Mouse.X, Mouse.Z);
  TXPlayers* Players = AProject.Players();
  for (Integer P = 0; P < Players->GetPlayerCount(); ++P) {
    TXPlayer* Player = Players->GetPlayer(P);
    Integer Count = 0, Health = 0, Moving = 0;
    Double X = 0, Z = 0;
    for (Integer I = 0; I < Player->GetGameObjectCount(); ++I) {
      TXGameObject* O = Player->GetGameObject(I);
      TXStateMachine* Machine = O ? O->GetStateMachine() : nullptr;
      if (!Machine || !Machine->Variables().Exists("Health"))
        continue;
      Integer H = 0;
      TryStrToInt(Machine->Variables().GetValue("Health"), H);
      const TVector4f& At = O->Position()->AsVector();
      const String State = O->GetCurrentStateName();
      Add(&I, sizeof(I));
      Add(&H, sizeof(H));
      const Integer Cm[2] = {Integer(std::lround(At.X * 100)), Integer(std::lround(At.Z * 100))};
      Add(Cm, sizeof(Cm));
      Add(State.data(), State.size());
      if (H <= 0)
        continue;
      ++Count;
      Health += H;
      if (Machine->Variables().GetValue("Kind") != "Building") {
        ++Moving;
        X += At.X;
        Z += At.Z;
      }
    }
    if (Moving > 0) {
      X /= Moving;
      Z /= Moving;
    }
    Line += Format("; %s %d alive %d health at %.1f %.1f", Player->Name.c_str(), Count, Health, X, Z);
  }
  char Hex[20];
  std::snprintf(Hex, sizeof(Hex), "%016llx", static_cast<unsigned long long>(Sum));
  // The record clock in seconds: the game time since the map came, which a replay counts alike.
  const TXRecordManager* Records = AProject.RecordManager();
  const TXDateTimeManager* Clock = AProject.DateTimeManager();
  const Double Seconds = Records && Clock && Clock->NormalSpeedFactor() > 0 ? Records->Clock() / Clock->NormalSpeedFactor() : 0.0;
  // The ground's heights on a 9 x 9 grid over the map, which tell one map from another.
  Double Ground = 0;
  if (const TXMap* Map = AProject.Map())
    for (Integer I = 0; I < 9; ++I)
      for (Integer J = 0; J < 9; ++J)
        Ground += AProject.TerrainHeightAt(Single(Map->Width() * (I - 4) / 10.0), Single(Map->Height() * (J - 4) / 10.0));
  // The last frame's parts in ms: the step and its scripts, the scene's progress and the drawing (the
  // performance views "Progress" and "Renderer").
  const TXRenderTree* Tree = AProject.RenderTree();
  const String Perf = Format("; perf step %.3f scripts %.3f progress %.3f render %.3f", ATimes.Step * 1000, ATimes.Scripts * 1000,
                             Tree ? MainLastSample(Tree->PerfViewProgress()) * 1000 : 0.0,
                             Tree ? MainLastSample(Tree->PerfViewRender()) * 1000 : 0.0);
  // The time of day of the game's clock, which lights the world.
  const String Day = Clock ? Format("; day %02d:%02d", Integer(Clock->Hour()), Integer(Clock->Minute())) : String();
  // The point the view looks at (the camera's target) on the ground, world X and Z.
  const TXCamera* Camera = AProject.Camera();
  const String View = Camera ? Format("; camera %.1f %.1f", Camera->TargetX(), Camera->TargetY()) : String();
  return Line + "; sum " + Hex + Format("; seed %d; clock %.2f; ground %.3f", Integer(RandSeed), Seconds, Ground) + Perf + Day +
         View;
}

TModalResult MainRunConfigDialog()
{
  TFormConfig Dialog;
  Dialog.ClickAsTestAsks();
  return Dialog.ShowModal();
}

}  // namespace

TMainForm::TMainForm(const TXEngineOptions& AOptions) : FOptions(AOptions)
{
  RunConfigDialog = MainRunConfigDialog;
  FTarget = TEventLoop::Main()->AllocateTarget([this](TMessage& AMessage) { HandleCommand(AMessage); });
}

TMainForm::~TMainForm()
{
  FormDestroy();
  if (TEventLoop* Loop = TEventLoop::Main()) {
    if (FCloseHook)
      Loop->RemoveProcessHook(FCloseHook);
    Loop->ReleaseTarget(FTarget);
  }
}

// ---- start-up ----

bool TMainForm::FormCreate()
{
  if (!ReadInputScriptFile()) {
    FStartFailed = true;
    return false;
  }
  const bool SaveToGameRoot = ReadSaveToGameRoot();
  const String HardwareFile = HardwareInfoFileName(SaveToGameRoot);
  String HardwarePath = HardwareFile;   // as a person finds it
  TryResolvePath(HardwareFile, HardwarePath, paAny);

  bool DialogShown = false;
  TModalResult DialogResult = mrNone;
  {
    TXHardwareInfo HardwareInfo;
    if (!HardwareInfo.GLAvailable())
      MainShowMessage(cMainNoAcceleration);
    if (!HardwareInfo.LoadFromFile(HardwareFile)) {
      if (FOptions.FirstRunDefaults) {
        HardwareInfo.SaveToFile(HardwareFile);
        DebugLog("First start: this machine's settings written to " + HardwarePath);
      } else if (!RunConfigDialog || (!DisplayAvailable() && !TApplication::Exists())) {
        // A dialog no one sees would wait for ever; a run without a display cannot show one.
        DebugErrorLog("The settings dialog needs a display on the first start (no " + HardwarePath +
                      " yet); start once with a display, or with --first-run-defaults");
        FStartFailed = true;
        return false;
      } else {
        DialogShown = true;
        DialogResult = RunConfigDialog();
      }
    }
  }
  if (DialogShown && DialogResult != mrOk)
    return false;

  FVideoInfoFileName = ::VideoInfoFileName(SaveToGameRoot);
  FCrashGuardRun = BeginCrashGuard(FVideoInfoFileName);

  if (FCrashGuardRun == 0) {
    int Width = 1024, Height = 768;
    SDL_DisplayMode Desktop;
    if (!FOptions.Windowed && SDL_GetDesktopDisplayMode(0, &Desktop) == 0) {
      Width = Desktop.w;
      Height = Desktop.h;
    }
    FVideoForm = std::make_unique<TXSDLVideoWindow>("Tervane", Width, Height);
    auto* Native = static_cast<SDL_Window*>(FVideoForm->Window());
    SDL_HideWindow(Native);
    SDL_SetWindowBordered(Native, SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(Native, SDL_TRUE);
    FPlayList = std::make_unique<TXVideoPlayList>(nullptr);
    TXVideoPlayer* Player = FPlayList->VideoPlayer();
    Player->SetHandle(FVideoForm.get());
    Player->SetSize(Width, Height);
    FPlayList->OnPlayListEnd = [this](TXVideoPlayList*) { CloseVideoForm(); };
  }

  StartGame();

  if (FPlayList)
    FPlayList->VideoPlayer()->Close();
  FPlayList.reset();
  FVideoForm.reset();
  return FProject != nullptr;
}

void TMainForm::StartGame()
{
  // The hello screen: a plain black window while the project loads.
  auto Hello = std::make_unique<TXSDLVideoWindow>("Tervane", 480, 270);
  SDL_SetWindowBordered(static_cast<SDL_Window*>(Hello->Window()), SDL_FALSE);
  Hello->Clear();
  TEventLoop::Main()->ProcessMessages();

  Randomize();

  FWindow = CreateViewWindow(nullptr);
  FProject.reset(TXProject::CreateForView(nullptr, cProjectFileName, vmNone, FWindow->Handle(), FWindow.get()));
  FProject->Cadencer()->SetEnabled(false);
  // The form routes the window's events itself; the project reads the screen cursor from it.
  FProject->BindViewWindow(FWindow.get(), false);

  ApplyTitle();
  InstallUpdatedUpdater();

  if (FPlayList) {
    const TXResource* Resource = FProject->Resource();
    FPlayList->LoadFromFile(Resource->LibraryFileName(Resource->Value(rkPreviewVideoLibraryFileName)));
    FIntroStarted = true;
    FPlayList->Start();
    if (FPlayList)
      FVideoTimer = TEventLoop::Main()->SetTimer(FTarget, cMainVideoTimer, cMainVideoInterval);
  }
  Hello.reset();

  PlayIntro();

  FWindow->SetVisible(true);
  FSwitching = false;
  MainWatch = {dynamic_cast<TSDLViewWindow*>(FWindow.get()), FTarget};
  SDL_AddEventWatch(MainFocusWatch, &MainWatch);
  SetUpViewer();
}

void TMainForm::ApplyTitle()
{
  const TXResource* Resource = FProject->Resource();
  const String Title = Resource->LocaleTable() ? Resource->LocaleTable()->GetValue("CORE.APP.TITLE") : String();
  if (!Title.empty()) {
    FWindow->SetCaption(Title);
    return;
  }
  const WideString Wide = Resource->WideTable() ? Resource->WideTable()->GetValue("CORE.APP.TITLE") : WideString();
  if (Wide.empty())
    FWindow->SetCaption(ParamStr(0));
  else
    FWindow->SetWideCaption(Wide);
}

void TMainForm::PlayIntro()
{
  if (!FVideoForm || !FPlayList || FVideoClosed)
    return;
  auto* Native = static_cast<SDL_Window*>(FVideoForm->Window());
  auto* Loop = dynamic_cast<TSDLEventLoop*>(TEventLoop::Main());
  if (Loop)
    Loop->SetWindowHandler(FVideoForm->Window(), [this](const SDL_Event& AEvent) {
      if (AEvent.type == SDL_KEYDOWN) {
        const SDL_Keycode Key = AEvent.key.keysym.sym;
        VideoFormKeyPress(Key == SDLK_SPACE ? ' ' : Key == SDLK_RETURN ? '\r' : Key == SDLK_ESCAPE ? '\x1B' : 0);
      } else if (AEvent.type == SDL_WINDOWEVENT && AEvent.window.event == SDL_WINDOWEVENT_CLOSE) {
        CloseVideoForm();
      }
    });
  FVideoForm->SetCursorVisible(false);
  if (!FOptions.Windowed)
    SDL_SetWindowFullscreen(Native, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_ShowWindow(Native);
  FVideoForm->Clear();
  // The intro's modal loop: until the play list ends or the window closes.
  while (!FVideoClosed && !TEventLoop::Main()->Terminated())
    TEventLoop::Main()->HandleMessage();
  CloseVideoForm();
}

void TMainForm::CloseVideoForm()
{
  if (FVideoClosed || !FVideoForm)
    return;
  FVideoClosed = true;
  if (FVideoTimer)
    TEventLoop::Main()->KillTimer(FTarget, cMainVideoTimer);
  FVideoTimer = false;
  if (auto* Loop = dynamic_cast<TSDLEventLoop*>(TEventLoop::Main()))
    Loop->SetWindowHandler(FVideoForm->Window(), TSDLEventHandler());
  SDL_HideWindow(static_cast<SDL_Window*>(FVideoForm->Window()));
}

void TMainForm::VideoTimerTick()
{
  // Why the interval in seconds: the progress delta is in seconds, so 55 would step the player 55 s a tick.
  if (FPlayList)
    FPlayList->Advance({cMainVideoInterval / 1000.0, 0});
}

void TMainForm::VideoFormKeyPress(char AKey)
{
  if (FPlayList && (AKey == ' ' || AKey == '\r' || AKey == '\x1B'))
    FPlayList->Skip();
}

void TMainForm::SetUpViewer()
{
  TXViewer* Viewer = FProject->Viewer();
  Viewer->SetViewerMode(FOptions.Windowed ? vmWindow : vmFullScreen);
  TQVRFullScreenViewer* FullScreen = Viewer->FullScreenViewer();
  if (!FOptions.Windowed) {
    FScreenMode = FullScreen->ScreenMode();
    FullScreen->SelectScreenMode(FScreenMode);
  }
  FProject->Cadencer()->SetEnabled(true);
  Viewer->BeginUpdate();
  FullScreen->OnPaint = [this](TPersistent* ASender) { FormPaint(ASender); };
  Viewer->SetLeft(0);
  Viewer->SetTop(0);
  if (TQVRSceneBuffer* Buffer = Viewer->Buffer())
    SetUpMainViewBuffer(*Buffer);
  Viewer->SetRefreshRate(0);
  if (Viewer->ViewerMode() == vmWindow) {
    FWindow->SetBounds(64, 64, Viewer->Width(), Viewer->Height());
    Viewer->SetAlign(alClient);
    Viewer->SetWidth(FWindow->ClientWidth());
    Viewer->SetHeight(FWindow->ClientHeight());
  }
  Viewer->SetOnMouseDown([this](TPersistent* S, TMouseButton B, TShiftState Sh, Integer X, Integer Y) { MouseDown(S, B, Sh, X, Y); });
  Viewer->SetOnMouseMove([this](TPersistent* S, TShiftState Sh, Integer X, Integer Y) { MouseMove(S, Sh, X, Y); });
  Viewer->SetOnMouseUp([this](TPersistent* S, TMouseButton B, TShiftState Sh, Integer X, Integer Y) { MouseUp(S, B, Sh, X, Y); });
  Viewer->SetOnMouseWheel([this](TPersistent* S, TShiftState Sh, Integer D, TPoint P, bool& H) { MouseWheel(S, Sh, D, P, H); });
  Viewer->SetOnKeyDown([this](TPersistent* S, Word& K, TShiftState Sh) { KeyDown(S, K, Sh); });
  Viewer->SetOnKeyUp([this](TPersistent* S, Word& K, TShiftState Sh) { KeyUp(S, K, Sh); });
  // A typed character goes to the keyboard table, which gives it to the key that typed it (the
  // GUI's edit boxes read it from there, in the window's own layout); nothing else takes it.
  Viewer->SetOnKeyPress([](TPersistent*, char& AKey) {
    TQVRKeyboard::TypeChar(AKey);
    AKey = 0;
  });
  Viewer->SetOnClose([this](TPersistent*, TCloseAction& AAction) {
    AAction = caHide;
    Close();
  });
  FullScreen->SetScreenDepth(sd32bits);
  FWindow->OnResize = [this](Integer, Integer) { FormResize(); };
  const TNotifyEvent Previous = Viewer->PostRender();
  Viewer->SetPostRender([this, Previous](TPersistent* ASender) {
    if (Previous)
      Previous(ASender);
    FrameRendered();
  });
  Viewer->EndUpdate();
  FProject->Cadencer()->SetEnabled(true);
  if (FInput && FInput->Fps > 0) {
    // The script's frames are the clock's steps: one of 1/FPS s (times the game's speed) a frame.
    TQVRCadencer* Clock = FProject->Cadencer();
    Clock->SetMode(cmManual);
    Clock->SetFPS(FInput->Fps);
    Clock->SetTimeMultiplier(FInput->Speed);
    Clock->SetMinDeltaTime(0);
    Clock->SetFixedDeltaTime(0);
    // The weather draws the seed of the shared random numbers from the performance counter, and
    // new game objects take their turn and looks from those: counted seeds, the same every run.
    PinSeedCounter(1, 1);
  }
  // The project's close request closes the window between turns of the loop: the frame step hands it
  // over through OnCloseRequest (and clears the project's flag), so the hook keeps it until then.
  FProject->OnCloseRequest = [this] { FCloseRequested = true; };
  FCloseHook = TEventLoop::Main()->AddProcessHook([this] {
    if (FCloseRequested || (FProject && FProject->NeededClose())) {
      FCloseRequested = false;
      Close();
    }
  });
  FormResize();
  if (Viewer->ViewerMode() == vmWindow)
    TEventLoop::Main()->PostMessage(FTarget, cmMainFirstPaint);
  else
    FWindow->Invalidate();
}

// ---- painting ----

bool TMainForm::SceneDrawn() const
{
  return FProject && FProject->Scene() && FProject->Scene()->CurrentBuffer();
}

void TMainForm::FormPaint(TPersistent*)
{
  if (FFirstPaintDone || !FProject || !FProject->Viewer() || !FProject->Render() || !FProject->Scene())
    return;
  FFirstPaintDone = true;
  TXViewer* Viewer = FProject->Viewer();
  // Why OnPaint stays bound: this runs inside it; the flag above makes it a no-op from now on.
  Viewer->FullScreenViewer()->SetNoRender(false);
  // The loading frame: what the scene shows before the map (the progress bar draws in it).
  Viewer->Render(nullptr);
  FProject->SetMode(pmRun);
  FLoadingStartMap = true;
  LoadStartMap();
  FLoadingStartMap = false;
  if (FCrashGuardRun == 0)
    EndCrashGuard(FVideoInfoFileName);
  // The frames counted for --frames are those after the start map.
  FFramesRendered = 0;
}

void TMainForm::LoadStartMap()
{
  // A map named on the command line (one the editor saved) takes the start map's place.
  const String Name = FOptions.Map.empty() ? FProject->StartMapFile() : NativeToEngineName(FOptions.Map);
  if (Name.empty()) {
    DebugErrorLog("The project " + String(cProjectFileName) + " names no StartMapFile");
    return;
  }
  if (!FOptions.Map.empty())
    FProject->AllowMapFile(Name);
  if (FProject->LoadMapFromFile(Name)) {
    DebugLog("Start map " + Name + " loaded: \"" + FProject->MapName() + "\"");
  } else if (!FOptions.Map.empty()) {
    // The person asked for this map: the game does not go on without it.
    DebugErrorLog(FOptions.Map + " does not load: " + FProject->LastMapError());
    FStartFailed = true;
    FCloseRequested = true;
  }
}

void TMainForm::FrameRendered()
{
  // The pictures a load or a save draws of its progress are no frames of the game: their messages
  // are handled inside the load, where the script's next input would act on a half-built world.
  if (!FFirstPaintDone || FClosed || FLoadingStartMap || FProject->RenderTree()->ProgressBar()->Visible())
    return;
  ++FFramesRendered;
  // The script's shots of this frame while it is in the buffer; its input after the frame.
  for (size_t I = FInputNext; FInput && I < FInput->Events.size() && FInput->Events[I].Frame <= FFramesRendered; ++I)
    if (FInput->Events[I].Kind == iekShot)
      SaveFrame(FInput->Events[I].File);
  const bool Last = FOptions.Frames > 0 && FFramesRendered >= FOptions.Frames;
  if (!FOptions.Screenshot.empty() && (Last || FOptions.Frames < 0)) {
    const TQVRSceneBuffer* Buffer = FProject->Viewer()->Buffer();
    FLastFrame.SetWidth(Buffer->GetViewportWidth());
    FLastFrame.SetHeight(Buffer->GetViewportHeight());
    FLastFrame.ReadFromFrameBuffer({0, 0, FLastFrame.Width(), FLastFrame.Height()});
    FHasLastFrame = true;
  }
  if (FOptions.Frames > 0 || FInput)
    TEventLoop::Main()->PostMessage(FTarget, Last ? cmMainClose : cmMainRepaint);
}

bool TMainForm::ReadInputScriptFile()
{
  const char* Name = std::getenv("TERVANE_INPUT_SCRIPT");
  if (!Name || !*Name)
    return true;
  std::ifstream File(Name, std::ios::binary);
  std::ostringstream Text;
  Text << File.rdbuf();
  String Error;
  auto Script = std::make_unique<TXInputScript>();
  if (!File) {
    Error = String(Name) + ": the input script does not read";
  } else if (ReadInputScript(Text.str(), Name, *Script, Error)) {
    FInput = std::move(Script);
    return true;
  }
  DebugErrorLog(Error);
  return false;
}

void TMainForm::SaveFrame(const String& AFile)
{
  const TQVRSceneBuffer* Buffer = FProject->Viewer()->Buffer();
  TQVRBitmap32 Frame;
  Frame.SetWidth(Buffer->GetViewportWidth());
  Frame.SetHeight(Buffer->GetViewportHeight());
  Frame.ReadFromFrameBuffer({0, 0, Frame.Width(), Frame.Height()});
  WriteBitmapPng(AFile, Frame);
}

void TMainForm::PlayInputFrame()
{
  // Between frames, outside the drawing, through the handlers the viewer calls for a person's
  // mouse and keys.
  for (Word Key : FInputKeysDown)
    KeyUp(nullptr, Key, TShiftState());
  FInputKeysDown.clear();
  // The modifiers and the buttons held (as a person's mouse reports them with every event).
  const auto Shift = [this](Byte AModifiers) {
    TShiftState S;
    if (AModifiers & 1)
      S.Include(ssShift);
    if (AModifiers & 2)
      S.Include(ssAlt);
    if (AModifiers & 4)
      S.Include(ssCtrl);
    for (const auto& [Bit, Element] : {std::pair{1, ssLeft}, {2, ssRight}, {4, ssMiddle}})
      if (FInputButtons & Bit)
        S.Include(Element);
    return S;
  };
  const TMouseButton Buttons[] = {mbLeft, mbRight, mbMiddle};
  while (FInputNext < FInput->Events.size() && FInput->Events[FInputNext].Frame <= FFramesRendered) {
    const TXInputEvent& E = FInput->Events[FInputNext++];
    const TMouseButton B = Buttons[E.Button];
    const Byte Bit = Byte(1 << E.Button);
    switch (E.Kind) {
    case iekDown:
      MouseMove(nullptr, Shift(0), E.X, E.Y);
      FInputButtons |= Bit;
      MouseDown(nullptr, B, Shift(0), E.X, E.Y);
      break;
    case iekUp:
      MouseMove(nullptr, Shift(0), E.X, E.Y);
      FInputButtons &= Byte(~Bit);
      MouseUp(nullptr, B, Shift(0), E.X, E.Y);
      break;
    case iekMove:
      MouseMove(nullptr, Shift(0), E.X, E.Y);
      break;
    case iekClick:
      MouseMove(nullptr, Shift(0), E.X, E.Y);
      FInputButtons |= Bit;
      MouseDown(nullptr, B, Shift(0), E.X, E.Y);
      FInputButtons &= Byte(~Bit);
      MouseUp(nullptr, B, Shift(0), E.X, E.Y);
      break;
    case iekKeyDown:
    case iekKeyUp: {
      Word K = Word(E.Key);
      const bool Down = E.Kind == iekKeyDown;
      Down ? KeyDown(nullptr, K, Shift(E.Modifiers)) : KeyUp(nullptr, K, Shift(E.Modifiers));
      break;
    }
    case iekKey: {
      static const Word ModifierKeys[] = {VK_SHIFT, VK_MENU, VK_CONTROL};
      for (Integer M = 0; M < 3; ++M)
        if (E.Modifiers & (1 << M)) {
          Word K = ModifierKeys[M];
          KeyDown(nullptr, K, Shift(E.Modifiers));
          FInputKeysDown.insert(FInputKeysDown.begin(), ModifierKeys[M]);
        }
      Word K = Word(E.Key);
      KeyDown(nullptr, K, Shift(E.Modifiers));
      FInputKeysDown.insert(FInputKeysDown.begin(), Word(E.Key));
      break;
    }
    case iekWheel: {
      bool Handled = false;
      MouseWheel(nullptr, TShiftState(), E.Notches * 120, TPoint{E.X, E.Y}, Handled);
      break;
    }
    case iekShot:
      break;
    case iekReport:
      DebugLog(MainInputReport(*FProject, FFramesRendered, {FInputStepSeconds, FInputScriptSeconds}));
      break;
    }
  }
  if (FInput->Fps > 0) {
    // Paths asked for in the last step are handed back in this one, on every run alike.
    if (FProject->Map() && FProject->Map()->World())
      FProject->Map()->World()->PathDataThread()->WaitIdle();
    SetStateRunTiming(true);
    const auto Start = std::chrono::steady_clock::now();
    FProject->Cadencer()->Progress();
    FInputStepSeconds = std::chrono::duration<Double>(std::chrono::steady_clock::now() - Start).count();
    FInputScriptSeconds = StateRunSeconds();
    SetStateRunTiming(false);
  }
}

void TMainForm::FormResize()
{
  if (FProject && FProject->Viewer() && FProject->Viewer()->ViewerMode() == vmWindow) {
    TXViewer* Viewer = FProject->Viewer();
    Viewer->BeginUpdate();
    Viewer->SetWidth(FWindow->ClientWidth());
    Viewer->SetHeight(FWindow->ClientHeight());
    Viewer->EndUpdate();
    FProject->ViewerResized();
  }
  // Alt+F4 exists from the first resize on.
  FHotKeys = true;
}

void TMainForm::HandleCommand(TMessage& AMessage)
{
  switch (AMessage.Msg) {
    case WM_TIMER:
      if (AMessage.WParam == cMainVideoTimer)
        VideoTimerTick();
      break;
    case cmMainFirstPaint:
      FormPaint(nullptr);
      FProject->Viewer()->Invalidate();
      break;
    case cmMainActivate:
      ApplicationEventsActivate();
      break;
    case cmMainDeactivate:
      ApplicationEventsDeactivate();
      break;
    case cmMainRepaint:
      if (FInput)
        PlayInputFrame();
      if (FProject && FProject->Viewer()->ViewerMode() == vmWindow)
        FProject->Viewer()->Invalidate();
      else if (FWindow)
        FWindow->Invalidate();
      break;
    case cmMainClose:
      Close();
      break;
    default:
      break;
  }
}

// ---- input ----

void TMainForm::MouseDown(TPersistent*, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY)
{
  if (SceneDrawn())
    ProjectMouseDown(AButton, AShift, AX, AY);
}

void TMainForm::MouseMove(TPersistent*, TShiftState AShift, Integer AX, Integer AY)
{
  if (SceneDrawn())
    ProjectMouseMove(AShift, AX, AY);
}

void TMainForm::MouseUp(TPersistent*, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY)
{
  if (SceneDrawn())
    ProjectMouseUp(AButton, AShift, AX, AY);
}

void TMainForm::MouseWheel(TPersistent*, TShiftState AShift, Integer AWheelDelta, TPoint AMousePos, bool& AHandled)
{
  if (SceneDrawn())
    ProjectMouseWheel(AShift, AWheelDelta, AMousePos, AHandled);
}

void TMainForm::KeyDown(TPersistent*, Word& AKey, TShiftState AShift)
{
  if (AKey == VK_SNAPSHOT) {
    HotKey(AShift.Contains(ssAlt) ? hkAltPrintScreen : hkPrintScreen, AShift);
    AKey = 0;
    return;
  }
  if (AKey == VK_F1 + 3 && AShift.Contains(ssAlt) && HotKeyRegistered(hkAltF4)) {
    HotKey(hkAltF4, AShift);
    AKey = 0;
    return;
  }
  if (FProject)
    ProjectKeyDown(AKey, AShift);
}

void TMainForm::KeyUp(TPersistent*, Word& AKey, TShiftState AShift)
{
  if (FProject)
    ProjectKeyUp(AKey, AShift);
}

bool TMainForm::HotKeyRegistered(Integer AId) const
{
  if (FDestroyed)
    return false;
  return AId == hkPrintScreen || AId == hkAltPrintScreen || (AId == hkAltF4 && FHotKeys);
}

void TMainForm::HotKey(Integer AId, TShiftState AShift)
{
  if (!HotKeyRegistered(AId))
    return;
  if (AId == hkAltF4) {
    Close();
    return;
  }
  if (FProject) {
    Word Key = VK_SNAPSHOT;
    ProjectKeyDown(Key, AShift);
  }
}

void TMainForm::ProjectMouseDown(TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY)
{
  FProject->MouseDown(FWindow->Sender, AButton, AShift, AX, AY);
}

void TMainForm::ProjectMouseMove(TShiftState AShift, Integer AX, Integer AY)
{
  FProject->MouseMove(FWindow->Sender, AShift, AX, AY);
}

void TMainForm::ProjectMouseUp(TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY)
{
  FProject->MouseUp(FWindow->Sender, AButton, AShift, AX, AY);
}

void TMainForm::ProjectMouseWheel(TShiftState AShift, Integer AWheelDelta, TPoint AMousePos, bool& AHandled)
{
  FProject->MouseWheel(FWindow->Sender, AShift, AWheelDelta, AMousePos, AHandled);
}

void TMainForm::ProjectKeyDown(Word& AKey, TShiftState AShift)
{
  FProject->KeyDown(FWindow->Sender, AKey, AShift);
}

void TMainForm::ProjectKeyUp(Word& AKey, TShiftState AShift)
{
  FProject->KeyUp(FWindow->Sender, AKey, AShift);
}

// ---- activation ----

bool TMainForm::ActivationApplies() const
{
  return FProject && FProject->Viewer() && FProject->Mode() == pmRun && !FVideoForm && !FSwitching;
}

void TMainForm::ApplicationEventsDeactivate()
{
  if (!ActivationApplies())
    return;
  FSwitching = true;
  if (FProject->RecordManager()->State() == 0)
    FProject->PauseProgress();
  FScreenMode = FProject->Viewer()->FullScreenViewer()->ScreenMode();
  RestoreDesktopDisplayMode();
  FSwitching = false;
}

void TMainForm::ApplicationEventsActivate()
{
  if (!ActivationApplies())
    return;
  FSwitching = true;
  if (FProject->Viewer()->ViewerMode() == vmFullScreen)
    FProject->Viewer()->FullScreenViewer()->SelectScreenMode(FScreenMode);
  FProject->ResumeProgress();
  FSwitching = false;
}

// ---- closing ----

void TMainForm::Close()
{
  if (FClosed)
    return;
  FClosed = true;
  if (OnClosed)
    OnClosed(nullptr);
}

void TMainForm::FormDestroy()
{
  if (FDestroyed)
    return;
  FDestroyed = true;
  if (MainWatch.Target == FTarget) {
    SDL_DelEventWatch(MainFocusWatch, &MainWatch);
    MainWatch = {};
  }
  if (!FProject)
    return;
  FRestartWanted = RestartRequested;
  FProject.reset();
  FWindow.reset();
}
