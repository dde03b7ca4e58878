// video-tool - plays a play list or one video through the game's intro player, into a window or
// into PNG pictures (every picture of the time played, at 0.055 s a step), and tells the duration,
// size and letterbox of a video.
#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/video_decoder.h"
#include "engine/video_player.h"
#include "engine/video_surface.h"
#include "platform/event_loop.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "platform/sdl/sdl_event_loop.h"
#include "platform/usage.h"
#include "qvrbase/core/parser.h"
#include "rtl/codepage.h"
#include "rtl/format.h"

namespace {

// Turns the command line into options, enters the root folder, then either opens one video to
// print its properties or plays a list to its end. Both commands read the same options, and the
// root is entered before either one opens a name. While playing, a timer message advances the
// list, the list's player draws to a surface, and the end of the list quits the loop. The surface
// is a window or a PNG writer, and its count of presented pictures is what gets printed.
struct TVideoToolOptions
{
  String Command;
  String Root;
  String Name;
  String PngFolder;
  Integer Width = 1024;
  Integer Height = 768;
};

const char* const VideoToolUsageText = "usage: video-tool play [--root DIR] [--size WxH] [--png DIR] LIST|FILE\n"
                                       "       video-tool probe [--root DIR] [--size WxH] FILE\n"
                                       "Names are engine names inside ROOT (default: the current folder).\n";

int VideoToolUsage() { return UsageError(VideoToolUsageText); }

int VideoToolFail(const String& AReason)
{
  std::fprintf(stderr, "video-tool: %s\n", AReason.c_str());
  return 1;
}

// Returns false for anything it cannot place: a second name, an unknown option, or an option
// standing last without its value, which falls through to the final branch.
bool VideoToolParse(int AArgc, char** AArgv, TVideoToolOptions& AOptions)
{
  if (AArgc < 3)
    return false;
  AOptions.Command = AArgv[1];
  for (int I = 2; I < AArgc; ++I) {
    const String A = AArgv[I];
    if (A == "--root" && I + 1 < AArgc) {
      // The increment consumes the value, so a folder is taken as it stands even if it begins with
      // two dashes.
      AOptions.Root = AArgv[++I];
    } else if (A == "--png" && I + 1 < AArgc) {
      AOptions.PngFolder = AArgv[++I];
    } else if (A == "--size" && I + 1 < AArgc) {
      int W = 0, H = 0;
      // Both numbers must convert and lie in 1 .. 8192: "640x480" passes, while "640" converts
      // only one number and is refused.
      if (std::sscanf(AArgv[++I], "%dx%d", &W, &H) != 2 || W <= 0 || H <= 0 || W > 8192 || H > 8192)
        return false;
      AOptions.Width = W;
      AOptions.Height = H;
    } else if (AOptions.Name.empty() && !A.starts_with("--")) {
      AOptions.Name = A;
    } else {
      return false;
    }
  }
  return !AOptions.Name.empty() && (AOptions.Command == "play" || AOptions.Command == "probe");
}

// An empty root means the current folder. The error code form of canonical makes a missing folder
// a returned message instead of an exception.
bool VideoToolEnterRoot(const String& ARoot, String& AError)
{
  std::error_code Error;
  const std::filesystem::path Root =
      std::filesystem::canonical(ARoot.empty() ? std::filesystem::current_path() : std::filesystem::path(ARoot), Error);
  if (Error || !std::filesystem::is_directory(Root)) {
    AError = ARoot + ": not a folder";
    return false;
  }
  SetNativeProgramFolder(Root.string());
  SetCurrentDir(NativeToEngineName(Root.string()));
  return true;
}

int VideoToolProbe(const TVideoToolOptions& AOptions)
{
  TXVideoPlayer Player(nullptr);
  Player.SetAudioEnabled(false);
  // The size is set before the file is opened; the letterbox printed below is stated against it.
  Player.SetSize(AOptions.Width, AOptions.Height);
  if (!Player.OpenFile(AnsiToWide(AOptions.Name)))
    return VideoToolFail(Player.LastError());
  // A reference into the player, so it may be used only while Player lives.
  const TXVideoRect& R = Player.VideoRect();
  if (Player.DurationKnown())
    std::printf("duration: %s s\n", FloatToStrF(Player.GetDuration(), ffFixed, 15, 3).c_str());
  else
    std::printf("duration: unknown\n");
  std::printf("size: %d x %d\n", Player.VideoWidth(), Player.VideoHeight());
  std::printf("letterbox: %d %d %d %d in %d x %d\n", R.Left, R.Top, R.Width, R.Height, AOptions.Width,
              AOptions.Height);
  return 0;
}

// Writes every picture it shows as DIR/frame-NNNNN.png.
class TVideoToolPngSurface : public TXRGBAVideoSurface
{
public:
  TVideoToolPngSurface(Integer AWidth, Integer AHeight, std::filesystem::path AFolder)
      : TXRGBAVideoSurface(AWidth, AHeight), FFolder(std::move(AFolder))
  {
  }
  void Present(const Byte* APixels, Integer AStride, const TXVideoRect& ARect) override
  {
    // The base call comes first because the count in the file name and the picture saved are read
    // from the surface after it.
    TXRGBAVideoSurface::Present(APixels, AStride, ARect);
    char Name[32];
    // Five padded digits keep the names in playing order when sorted: picture 12 becomes
    // frame-00012.png.
    std::snprintf(Name, sizeof Name, "frame-%05d.png", PresentCount());
    if (!SaveToPNG((FFolder / Name).string()))
      Failed = true;
  }
  // Once set it stays set; later pictures are still tried, and the play command reads the flag
  // after the loop ends.
  bool Failed = false;

private:
  std::filesystem::path FFolder;
};

int VideoToolPlay(const TVideoToolOptions& AOptions)
{
  if (IsVideoURLName(AOptions.Name))
    return VideoToolFail(AOptions.Name + ": not a file name (URLs are not played)");
  TXVideoPlayList List(nullptr);
  // A play list names its videos; anything else is taken for one video.
  const bool IsList = List.LoadFromFile(AOptions.Name) && List.Document()->Count() > 0 &&
                      List.Document()->Section(0)->FindKey("FileName");
  // Whatever a failed load left behind is cleared, then a list of one section is built, so a
  // single video takes the same path as a play list.
  if (!IsList) {
    List.Document()->Clear();
    List.Document()->AddSection()->SetValue("FileName", AOptions.Name);
  }

  std::unique_ptr<TEventLoop> Loop;
  std::unique_ptr<TXVideoSurface> Surface;
  if (!AOptions.PngFolder.empty()) {
    CheckOutputFolderParent(AOptions.PngFolder);
    std::error_code Error;
    std::filesystem::create_directories(AOptions.PngFolder, Error);
    Loop = std::make_unique<TManualEventLoop>();
    Surface = std::make_unique<TVideoToolPngSurface>(AOptions.Width, AOptions.Height, AOptions.PngFolder);
  } else {
    auto SDLLoop = std::make_unique<TSDLEventLoop>();
    auto Window = std::make_unique<TXSDLVideoWindow>("video-tool", AOptions.Width, AOptions.Height);
    // The handler keeps the raw loop pointer because ownership moves to the outer Loop below; the
    // object itself stays where it is. The three keys skip in the list, while closing the window
    // quits the loop.
    SDLLoop->SetWindowHandler(Window->Window(), [&List, Loop = SDLLoop.get()](const SDL_Event& AEvent) {
      if (AEvent.type == SDL_KEYDOWN) {
        const SDL_Keycode Key = AEvent.key.keysym.sym;
        if (Key == SDLK_SPACE || Key == SDLK_RETURN || Key == SDLK_ESCAPE)
          List.Skip();
      } else if (AEvent.type == SDL_WINDOWEVENT && AEvent.window.event == SDL_WINDOWEVENT_CLOSE) {
        Loop->Quit();
      }
    });
    Surface = std::move(Window);
    Loop = std::move(SDLLoop);
  }
  Surface->Clear();
  TXVideoPlayer* Player = List.VideoPlayer();
  Player->SetHandle(Surface.get());
  Player->SetSize(AOptions.Width, AOptions.Height);
  // The pictures written are those of the time played, however fast the machine runs.
  Player->SetStepped(!AOptions.PngFolder.empty());

  Integer Played = 0;
  String FirstError;
  // Set before Start, so that an end reached during the start is also noticed. The player's last
  // error is kept for the exit status.
  List.OnPlayListEnd = [&](TXVideoPlayList*) {
    if (FirstError.empty())
      FirstError = Player->LastError();
    Loop->Quit();
  };
  // The step equals the timer interval of 55 ms, so 20 ticks advance the list by 1.1 s.
  const TMessageTarget Ticker = Loop->AllocateTarget([&](TMessage& AMessage) {
    if (AMessage.Msg == WM_TIMER)
      List.Advance({0.055, 0});
  });
  Loop->SetTimer(Ticker, 1, 55, true);
  List.Start();
  // A list that already ended inside Start has quit the loop, and Run is then not entered.
  if (!Loop->Terminated())
    Loop->Run();
  Loop->ReleaseTarget(Ticker);
  Played = Surface->PresentCount();
  // Closed here while the surface given to the player still exists; Surface is destroyed before
  // List.
  List.VideoPlayer()->Close();
  std::printf("pictures shown: %d\n", Played);
  if (!FirstError.empty())
    return VideoToolFail(FirstError);
  // The cast gives null for the window surface, so only PNG output can report this failure. A
  // playback error takes precedence.
  if (auto* Png = dynamic_cast<TVideoToolPngSurface*>(Surface.get()); Png && Png->Failed)
    return VideoToolFail(AOptions.PngFolder + ": pictures cannot be written");
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  // Asked before parsing, which would refuse a command line holding nothing but the help option.
  if (HelpAsked(argc, argv))
    return PrintUsage(VideoToolUsageText);
  SetProgramArguments(argc, argv);
  TVideoToolOptions Options;
  if (!VideoToolParse(argc, argv, Options))
    return VideoToolUsage();
  String Error;
  if (!VideoToolEnterRoot(Options.Root, Error))
    return VideoToolFail(Error);
  try {
    // The parser lets through only the two commands, so anything but "probe" is "play".
    return Options.Command == "probe" ? VideoToolProbe(Options) : VideoToolPlay(Options);
  } catch (const std::exception& E) {
    return VideoToolFail(E.what());
  }
}
