/*
 * Drives a video player and its play list end to end on small clips that ffmpeg makes in a
 * temporary program folder. A test gives the player a surface and a size, opens a clip by a
 * backslash name relative to that folder, calls Play and then moves playback on through Advance.
 * Advance comes either from a timer inside RunUntil, in real time, or straight from the test in
 * stepped mode, where the picture counts are exact. Results are read back from the surface
 * (pixels, number of pictures presented) and from the end events. The letterbox arithmetic is also
 * checked alone, without any clip.
 */
#include "engine/video_player.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/video_decoder.h"
#include "forms_test_support.h"
#include "platform/clock.h"
#include "platform/event_loop.h"
#include "qvrbase/core/parser.h"
#include "rtl/codepage.h"
#include "shell_fixture.h"

namespace {

// Runs ffmpeg (quietly) with AArguments; true when it succeeded.
bool RunFFmpeg(const std::vector<std::string>& AArguments)
{
  // The program name comes first, then the options shared by every call; -y lets ffmpeg overwrite
  // an existing output instead of asking.
  std::vector<std::string> Arguments = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"};
  Arguments.insert(Arguments.end(), AArguments.begin(), AArguments.end());
  return RunProgram(Arguments);
}

// Flattens a rectangle to left, top, width, height, so one comparison covers all four and a
// failure prints them together.
std::vector<Integer> RectValues(const TXVideoRect& ARect)
{
  return {ARect.Left, ARect.Top, ARect.Width, ARect.Height};
}

// One play list section per video.
std::string PlayListText(const std::vector<std::string>& ASections)
{
  std::string Text;
  // Each section text must bring its own final line break, because section.end is appended
  // directly behind it.
  for (const std::string& S : ASections)
    Text += "section.begin\r\n" + S + "section.end\r\n";
  return Text;
}

class TVideoPlayerTest : public ::testing::Test
{
protected:
  // ffmpeg does not create the folder of its output file, so it has to exist before any Make
  // function runs.
  void SetUp() override { std::filesystem::create_directories(Videos()); }

  std::filesystem::path Videos() const { return FFolder.Program() / "videos"; }

  // Red on the left half, green up to three quarters, blue on the rest: lossless RGB, 320 x 240.
  void MakeBars()
  {
    // The exact pixel comparisons depend on ffv1 with an RGB pixel format: a lossy codec or a
    // conversion to YUV could shift the pure colours. A failed ASSERT leaves only this helper; the
    // test itself carries on to its own OpenFile check.
    ASSERT_TRUE(RunFFmpeg({"-f", "lavfi", "-i",
                           "nullsrc=s=320x240:r=10:d=0.3,format=gbrp,geq=r='255*lt(X,160)':"
                           "g='255*gte(X,160)*lt(X,240)':b='255*gte(X,240)'",
                           "-c:v", "ffv1", "-pix_fmt", "bgr0", (Videos() / "bars.mkv").string()}));
  }
  // 0.4 s of the test picture with a tone.
  void MakeShortClip()
  {
    // 0.4 s at 25 pictures a second gives 10 pictures, at 0, 0.04 and so on up to 0.36 s. The
    // stepped test counts on exactly these times.
    ASSERT_TRUE(RunFFmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=0.4", "-f", "lavfi", "-i",
                           "sine=frequency=440:duration=0.4", "-c:v", "mpeg4", "-c:a", "pcm_s16le", "-shortest",
                           (Videos() / "short.avi").string()}));
  }
  void MakeVGAClip()
  {
    ASSERT_TRUE(RunFFmpeg({"-f", "lavfi", "-i", "testsrc=size=640x480:rate=10:duration=0.2", "-c:v", "mpeg4",
                           (Videos() / "vga.avi").string()}));
  }

  // Turns the event loop (the player shows its pictures from it) with a 55 ms Advance, as the intro
  // window does, until ADone or 20 s passed.
  void RunUntil(TQVRCadenceAbleComponent& AComponent, const std::function<bool()>& ADone)
  {
    // The handler holds references to this call's arguments, so the target must be released before
    // the function returns.
    const TMessageTarget Ticker = FLoop.AllocateTarget([&](TMessage& AMessage) {
      if (AMessage.Msg == WM_TIMER)
        AComponent.Advance({0.055, 0});
    });
    FLoop.SetTimer(Ticker, 1, 55, true);
    // Reaching the limit is not reported here; the loop just ends. Callers therefore check the
    // awaited condition again afterwards.
    const Int64 Limit = GetTickCount64() + 20000;
    while (!ADone() && GetTickCount64() < Limit)
      FLoop.HandleMessage();
    FLoop.ReleaseTarget(Ticker);
  }

  TShellFolder FFolder;
  // The tests create their players as locals, so these are destroyed before the loop and the
  // folder, which belong to the fixture.
  TManualEventLoop FLoop;
};

} // namespace

TEST_F(TVideoPlayerTest, ColourBarsShowTheirColoursInTheLetterboxAndBlackOutside)
{
  MakeBars();
  // Declared before the player and therefore destroyed after it, as the player is handed its
  // address.
  TXRGBAVideoSurface Surface(640, 600);
  TXVideoPlayer Player(nullptr);
  Player.SetHandle(&Surface);
  Player.SetSize(640, 600);
  ASSERT_TRUE(Player.OpenFile(u".\\videos\\bars.mkv")) << Player.LastError();
  EXPECT_EQ(Player.VideoWidth(), 320);
  // The width doubles from 320 to 640, so the height becomes 480, and (600 - 480) / 2 leaves 60
  // rows above and below.
  EXPECT_EQ(RectValues(Player.VideoRect()), (std::vector<Integer>{0, 60, 640, 480}));
  Player.Play();
  EXPECT_EQ(Player.VideoPlayerState(), vpsPlay);
  RunUntil(Player, [&] { return Surface.PresentCount() > 0; });
  ASSERT_GT(Surface.PresentCount(), 0);
  // Pixels read as red, green, blue, alpha from the highest byte down. At double width the bars
  // change at 320 and 480, so 100, 400 and 600 fall inside red, green and blue.
  EXPECT_EQ(Surface.PixelAt(100, 300), 0xFF0000FFu);
  EXPECT_EQ(Surface.PixelAt(400, 300), 0x00FF00FFu);
  EXPECT_EQ(Surface.PixelAt(600, 100), 0x0000FFFFu);
  EXPECT_EQ(Surface.PixelAt(100, 60), 0xFF0000FFu);       // the first row of the letterbox
  EXPECT_EQ(Surface.PixelAt(100, 539), 0xFF0000FFu);      // its last row
  // Rows 59 and 540 are the direct neighbours of the picture, which covers 60 to 539; together
  // with the checks above they catch an offset wrong by one row.
  for (const auto& [X, Y] : std::vector<std::pair<Integer, Integer>>{{320, 20}, {100, 59}, {100, 540}, {600, 599}})
    EXPECT_EQ(Surface.PixelAt(X, Y), 0x000000FFu) << X << "," << Y;
  EXPECT_TRUE(Surface.SaveToPNG(TestOutputFolder().toStdString() + "/video-bars.png"));
}

TEST(FitVideoRect, SpansTheFullWidthCentresVerticallyAndFillsForAnUnknownSize)
{
  struct TFitCase
  {
    Integer X, Y, W, H, NativeW, NativeH;
    std::vector<Integer> Expected;
  };
  // The height is the player width times native height over native width, and half of the
  // remaining height is added to the top. Second case: 400 * 240 / 320 = 300, (100 - 300) / 2 =
  // -100, and 20 - 100 = -80.
  const TFitCase Cases[] = {
    {0, 0, 1280, 1024, 640, 480, {0, 32, 1280, 960}},
    {10, 20, 400, 100, 320, 240, {10, -80, 400, 300}},    // relatively higher: a negative offset
    {0, 0, 1280, 720, 1920, 1080, {0, 0, 1280, 720}},
    {0, 0, 100, 100, 3, 1, {0, 33, 100, 33}},             // the height and the offset are truncated
    {5, 6, 300, 200, 0, 480, {5, 6, 300, 200}},           // no width: the video fills the player
  };
  for (const TFitCase& C : Cases)
    EXPECT_EQ(RectValues(FitVideoRect(C.X, C.Y, C.W, C.H, C.NativeW, C.NativeH)), C.Expected);
}

// Needs no surface and no Play: the rectangle and the duration are known once the file is open.
TEST_F(TVideoPlayerTest, A640x480VideoInA1280x1024PlayerIsShown1280x960At32)
{
  MakeVGAClip();
  TXVideoPlayer Player(nullptr);
  Player.SetSize(1280, 1024);
  ASSERT_TRUE(Player.OpenFile(u".\\videos\\vga.avi")) << Player.LastError();
  EXPECT_EQ(RectValues(Player.VideoRect()), (std::vector<Integer>{0, 32, 1280, 960}));
  EXPECT_NEAR(Player.GetDuration(), 0.2, 0.05);
  Player.SetPositionY(100);
  // The vertical position is added to the letterbox offset, 100 + 32, without opening the file
  // again.
  EXPECT_EQ(Player.VideoRect().Top, 132);
}

TEST_F(TVideoPlayerTest, RefusesURLsNestedFilesNamesOutsideTheProgramAndWhatIsNoVideo)
{
  MakeVGAClip();
  // The list names a clip that exists, so a missing file cannot be the cause of the refusal.
  TShellFolder::Write(Videos() / "list.ffconcat", "ffconcat version 1.0\nfile 'vga.avi'\nfile 'vga.avi'\n");
  TShellFolder::Write(Videos() / "text.avi", "this is no video");
  // A copy of a playable clip, so that its place outside the program folder is what gets it
  // refused, not its content.
  TShellFolder::Write(FFolder.Temp() / "outside.avi", TShellFolder::Read(Videos() / "vga.avi"));
  struct TRefusedCase
  {
    const char16_t* Name;
    // Text that LastError must contain, which ties each refusal to its expected cause.
    const char* Reason;
  };
  const TRefusedCase Cases[] = {
    {u"concat:.\\videos\\vga.avi|.\\videos\\vga.avi", "URL"},
    {u"file:.\\videos\\vga.avi", "URL"},
    {u".\\videos\\list.ffconcat", "list.ffconcat"},
    {u"..\\outside.avi", "outside.avi"},
    {u".\\videos\\missing.avi", "missing.avi"},
    {u".\\videos\\text.avi", "text.avi"},
  };
  TXVideoPlayer Player(nullptr);
  for (const TRefusedCase& C : Cases) {
    SCOPED_TRACE(WideToUtf8(C.Name));
    EXPECT_FALSE(Player.OpenFile(C.Name));
    EXPECT_NE(Player.LastError().find(C.Reason), String::npos) << Player.LastError();
    EXPECT_FALSE(Player.FileOpen());
    EXPECT_EQ(Player.GetDuration(), 0);
  }
  EXPECT_FALSE(Player.OpenFile(u""));
  EXPECT_TRUE(IsVideoURLName("concat:a|b"));
  // A drive letter, or a colon after a path separator, does not make a name a URL.
  EXPECT_FALSE(IsVideoURLName("C:\\videos\\a.avi"));
  EXPECT_FALSE(IsVideoURLName(".\\videos\\a:b.avi"));
}

// Without a file the end event fires on each Advance, not just once.
TEST_F(TVideoPlayerTest, AdvanceWithoutAFileFiresTheEndOfTheVideo)
{
  TXVideoPlayer Player(nullptr);
  int Ends = 0;
  Player.OnVideoEnd = [&](TXVideoPlayer*) { ++Ends; };
  Player.Advance({0.055, 0});
  Player.Advance({0.055, 0});
  EXPECT_EQ(Ends, 2);
  Player.Play();                                            // nothing to play
  EXPECT_EQ(Player.VideoPlayerState(), vpsStop);
}

TEST_F(TVideoPlayerTest, TheSoundKeepsTimeAndTheVideoEndsAtItsDuration)
{
  MakeShortClip();
  TXRGBAVideoSurface Surface(160, 120);
  TXVideoPlayer Player(nullptr);
  Player.SetHandle(&Surface);
  Player.SetSize(160, 120);
  ASSERT_TRUE(Player.OpenFile(u".\\videos\\short.avi")) << Player.LastError();
  EXPECT_TRUE(Player.AudioPlaying());
  int Ends = 0;
  Player.OnVideoEnd = [&](TXVideoPlayer*) { ++Ends; };
  Player.Play();
  RunUntil(Player, [&] { return Player.GetTimePosition() > 0.1; });
  Player.Pause();
  const double Paused = Player.GetTimePosition();
  EXPECT_GT(Paused, 0.1);
  // The loop turns for 100 ms without a ticker, as RunUntil has released its own; the position
  // must stay exactly equal, so time passing alone does not move a paused player.
  const Int64 Until = GetTickCount64() + 100;
  while (GetTickCount64() < Until)
    FLoop.HandleMessage();
  EXPECT_EQ(Player.GetTimePosition(), Paused);
  EXPECT_EQ(Ends, 0);
  Player.Play();
  RunUntil(Player, [&] { return Ends > 0; });
  EXPECT_GE(Ends, 1);
  EXPECT_EQ(Player.GetTimePosition(), Player.GetDuration());
  // Asks for only half of the 10 pictures, since this run follows real time; the stepped test
  // demands all of them.
  EXPECT_GE(Surface.PresentCount(), 5);
  Player.Stop();
  EXPECT_EQ(Player.VideoPlayerState(), vpsStop);
  EXPECT_FALSE(Player.FileOpen());
  EXPECT_TRUE(Player.FileName().empty());
  EXPECT_EQ(Player.GetDuration(), 0);
}

TEST_F(TVideoPlayerTest, SteppedEveryPictureOfThePlayedTimeIsShownAndTheVideoEndsAtItsDuration)
{
  MakeShortClip();                                          // 10 pictures, 0.04 s apart, and a tone
  TXRGBAVideoSurface Surface(160, 120);
  TXVideoPlayer Player(nullptr);
  Player.SetHandle(&Surface);
  Player.SetSize(160, 120);
  Player.SetStepped(true);
  ASSERT_TRUE(Player.OpenFile(u".\\videos\\short.avi")) << Player.LastError();
  EXPECT_FALSE(Player.AudioPlaying());                      // the sound could not keep the steps
  int Ends = 0;
  Player.OnVideoEnd = [&](TXVideoPlayer*) { ++Ends; };
  Player.Play();
  // No event loop turns and the decoder has not started: Advance waits for it.
  const Integer ShownBy[] = {2, 3, 5, 6, 7, 9, 10, 10};     // pictures at or before 0.055 s a step
  for (size_t Step = 0; Step < std::size(ShownBy); ++Step) {
    SCOPED_TRACE(Step + 1);
    EXPECT_EQ(Ends, 0);
    Player.Advance({0.055, 0});
    EXPECT_EQ(Surface.PresentCount(), ShownBy[Step]);
    if (Step == 2) {
      Player.Pause();
      Player.Advance({0.055, 0});                           // paused, the time stands
      EXPECT_EQ(Surface.PresentCount(), ShownBy[Step]);
      EXPECT_NEAR(Player.GetTimePosition(), 0.165, 1e-9);
      Player.Play();
    }
  }
  EXPECT_EQ(Ends, 1);                                       // 0.44 s played of 0.4 s
  EXPECT_EQ(Player.GetTimePosition(), Player.GetDuration());
}

TEST_F(TVideoPlayerTest, APlayListWhoseSecondItemFailsPlaysTheFirstAndEndsThere)
{
  MakeShortClip();
  MakeVGAClip();
  TShellFolder::Write(Videos() / "intro.cfg", PlayListText({"   FileName = .\\videos\\short.avi\r\n",
                                                            "   FileName = .\\videos\\missing.avi\r\n",
                                                            "   FileName = .\\videos\\vga.avi\r\n"}));
  TXRGBAVideoSurface Surface(160, 120);
  TXVideoPlayList List(nullptr);
  List.VideoPlayer()->SetHandle(&Surface);
  List.VideoPlayer()->SetSize(160, 120);
  ASSERT_TRUE(List.LoadFromFile(".\\videos\\intro.cfg"));
  int Ends = 0;
  List.OnPlayListEnd = [&](TXVideoPlayList*) { ++Ends; };
  List.Start();
  EXPECT_EQ(List.Index(), 0);
  // Only the list is advanced here; it passes the time on to its player, and moves to the next
  // section when a video ends.
  RunUntil(List, [&] { return Ends > 0; });
  EXPECT_EQ(Ends, 1);
  EXPECT_EQ(List.Index(), 1);                               // the third was never tried
  EXPECT_GT(Surface.PresentCount(), 0);
  EXPECT_NE(List.VideoPlayer()->LastError().find("missing.avi"), String::npos);
  EXPECT_FALSE(List.VideoPlayer()->FileOpen());
}

TEST_F(TVideoPlayerTest, SkipHonoursCanSkipAndStartResumesAStartedList)
{
  MakeShortClip();
  TShellFolder::Write(Videos() / "intro.cfg",
                      PlayListText({"   FileName = .\\videos\\short.avi\r\n   CanSkip = False\r\n",
                                    "   FileName = .\\videos\\short.avi\r\n",
                                    "   FileName = .\\videos\\short.avi\r\n   CanSkip = True\r\n"}));
  TXVideoPlayList List(nullptr);
  List.VideoPlayer()->SetAudioEnabled(false);
  ASSERT_TRUE(List.LoadFromFile(".\\videos\\intro.cfg"));
  int Ends = 0;
  List.OnPlayListEnd = [&](TXVideoPlayList*) { ++Ends; };
  List.Skip();                                              // nothing started: no section
  EXPECT_EQ(List.Index(), -1);
  List.Start();
  List.Skip();
  EXPECT_EQ(List.Index(), 0);                               // CanSkip False
  List.VideoPlayer()->Pause();
  List.Start();                                             // resumes, does not restart
  EXPECT_EQ(List.Index(), 0);
  EXPECT_EQ(List.VideoPlayer()->VideoPlayerState(), vpsPlay);
  // PlayNext leaves a section whose CanSkip is False; only Skip obeys that key.
  List.PlayNext();
  List.Skip();                                              // no key: may be skipped
  EXPECT_EQ(List.Index(), 2);
  List.Skip();
  // Skipping the last of three sections puts the index one past the end and fires the end event
  // within the call.
  EXPECT_EQ(List.Index(), 3);
  EXPECT_EQ(Ends, 1);
  List.PlayNext();                                          // past the end: the event again
  EXPECT_EQ(Ends, 2);
}

// A failed load leaves nothing to play, so Start fires the end event itself, before any Advance or
// turn of the event loop.
TEST_F(TVideoPlayerTest, AMissingPlayListEndsAtOnce)
{
  TXVideoPlayList List(nullptr);
  int Ends = 0;
  List.OnPlayListEnd = [&](TXVideoPlayList*) { ++Ends; };
  EXPECT_FALSE(List.LoadFromFile(".\\videos\\none.cfg"));
  List.Start();
  EXPECT_EQ(Ends, 1);
}
