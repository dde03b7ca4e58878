// The editor's --window runs of the environment windows as a person's shell runs them: numbers
// printed, pictures written, the timers driven by --ticks, and every window that reads files given
// hostile ones (the run ends with status 1 and the reader's message, no picture).
#include <gtest/gtest.h>

#include <QImage>

#include <random>
#include <set>
#include <unistd.h>

#include "editor_program.h"
#include "game/environment/color_tables.h"

namespace {

const std::vector<std::string> EpOffscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};

// A folder inside the program folder (the bin folder) for the files a run opens; gone afterwards.
class TEpBinFolder
{
public:
  // The process id keeps test processes running at the same time out of each other's folder.
  TEpBinFolder() : FName("test-environment-windows-" + std::to_string(getpid()))
  {
    std::filesystem::create_directories(Path());
  }
  ~TEpBinFolder()
  {
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code E;
    std::filesystem::remove_all(Path(), E);
  }
  std::filesystem::path Path() const { return TEditorProgram::Bin() / FName; }
  // The name content uses for a file of the folder.
  std::string Engine(const char* AFile) const { return ".\\" + FName + "\\" + AFile; }

private:
  std::string FName;
};

// Counts distinct colours on every second pixel of every second row, a cheap sign that something
// was drawn. A missing or unreadable file loads as a null image of size 0 and counts 0, so the
// callers' lower bounds fail for it too.
size_t EpColours(const std::string& APath)
{
  const QImage Picture(QString::fromStdString(APath));
  std::set<QRgb> Colours;
  for (int Y = 0; Y < Picture.height(); Y += 2)
    for (int X = 0; X < Picture.width(); X += 2)
      Colours.insert(Picture.pixel(X, Y));
  return Colours.size();
}

std::string EpRandomBytes(unsigned ASeed)
{
  // The standard fixes the output of mt19937 for a given seed, so a seed yields the same 3000
  // bytes on each run and a failure can be repeated.
  std::mt19937 Random(ASeed);
  std::string Bytes(3000, '\0');
  for (char& C : Bytes)
    C = char(Random());
  return Bytes;
}

}  // namespace

TEST(EnvironmentWindowsProgram, TheCadencerViewerAndClockWindowsRunWithTheirNumbersAndPictures)
{
  TEditorProgram Editor;
  const std::string Cadencer = (Editor.Temp() / "cadencer.png").string();
  const TEditorRun Speed = Editor.Run({"--window", "TFormCandencerSetup", "--set", "TrackBarCadencerTime=750", "--print",
                                       "LabelCadencerTime", "--shot", Cadencer},
                                      EpOffscreen);
  // Fatal, since the output and the picture mean nothing after a failed run; the program's error
  // text goes into the message.
  ASSERT_EQ(Speed.Status, 0) << Speed.Err;
  // The trailing newline makes the match cover the end of the printed line, so 1.5000 would not
  // pass for 1.500.
  EXPECT_NE(Speed.Out.find("LabelCadencerTime=Time : 1.500\n"), std::string::npos) << Speed.Out;
  EXPECT_GT(EpColours(Cadencer), 8u);

  const std::string Viewer = (Editor.Temp() / "viewer.png").string();
  const TEditorRun Table = Editor.Run({"--window", "TFormColorTableViewer", "--bind", "env", "--shot", Viewer}, EpOffscreen);
  ASSERT_EQ(Table.Status, 0) << Table.Err;
  EXPECT_GT(EpColours(Viewer), 30u) << "the swatches of the sample's months";

  // A month that makes no date stays shown until the refresh falls due: 0.4 s is not yet 500 ms.
  const TEditorRun Clock = Editor.Run({"--window", "TDateTimeManagerForm", "--set", "EditMonth=13", "--ticks", "1:0.4",
                                       "--print", "EditMonth", "--ticks", "1:0.1", "--print", "EditMonth", "--print",
                                       "LabelFileName"},
                                      EpOffscreen);
  ASSERT_EQ(Clock.Status, 0) << Clock.Err;
  // One search string holds the three printed lines, so they must be adjacent and in the order of
  // the arguments. EditMonth is still 13 after 0.4 s; the second tick of 0.1 s brings the sum to
  // 500 ms and it reads 7.
  EXPECT_NE(Clock.Out.find("EditMonth=13\nEditMonth=7\nLabelFileName=File : .\\data\\environment\\clock.cfg\n"),
            std::string::npos)
    << Clock.Out;
}

TEST(EnvironmentWindowsProgram, TheSkyDomesBandsShowLiveInTheSceneTowardsTheHorizon)
{
  TEditorProgram Editor;
  QImage Skies[2];
  // The two runs differ in this one setting, so a difference between the pictures comes from the
  // band's stop angle.
  const char* const Bands[2] = {"EditStopAngleUp=90", "EditStopAngleUp=20"};
  for (int I = 0; I < 2; ++I) {
    const std::string Scene = (Editor.Temp() / ("sky" + std::to_string(I) + ".png")).string();
    const TEditorRun Run = Editor.Run({"--window", "TSkyDomeForm", "--set", Bands[I], "--scene", Scene}, EpOffscreen);
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    Skies[I] = QImage(QString::fromStdString(Scene));
    // Stops here if the scene was not written, as the pixel reads below need a real image.
    ASSERT_FALSE(Skies[I].isNull());
  }
  // The upper band reaches the zenith's colour at 20 degrees: high in the picture the sky is bluer.
  const QColor Full = Skies[0].pixelColor(Skies[0].width() / 2, 4), Low = Skies[1].pixelColor(Skies[1].width() / 2, 4);
  // Blue minus red measures how blue the sky is rather than how bright. The margin of 40 keeps
  // small rendering differences from passing: if the 90 degree sky gives 60, the 20 degree one
  // must exceed 100.
  EXPECT_GT(Low.blue() - Low.red(), Full.blue() - Full.red() + 40) << Full.name().toStdString() << " " << Low.name().toStdString();
}

TEST(EnvironmentWindowsProgram, EveryWindowThatReadsFilesRefusesHostileOnesWithTheReadersMessage)
{
  TEditorProgram Editor;
  TEpBinFolder Files;
  WriteTestFile((Files.Path() / "random.cfg").string(), EpRandomBytes(104));
  std::string Month;
  for (int Hour = 0; Hour < 24; ++Hour)
    Month += TXColorTableItem().ToText() + "\r\n";
  Month.replace(Month.find("20, 50"), 6, "20, 5x");
  WriteTestFile((Files.Path() / "month.txt").string(), Month);
  // The middle of a chain: env.cfg names tables.cfg, which names month.txt. The two outer files
  // are well formed, so the refusal has to come up from the innermost one. These names start at
  // the program folder and carry the test folder's name, while the cases give bare file names.
  WriteTestFile((Files.Path() / "tables.cfg").string(),
                "section.begin\n   colortable : struct.begin\n      3 = " + Files.Engine("month.txt") +
                  "\n   struct.end\nsection.end\n");
  WriteTestFile((Files.Path() / "env.cfg").string(), "section.begin\n   colortableinterface.loadfromfile = " +
                                                        Files.Engine("tables.cfg") + "\nsection.end\n");
  // Window to open, file to give it, and the text its error output must contain. The reader's
  // message begins with the file at fault, which for env.cfg is month.txt, not the file that was
  // opened.
  const struct
  {
    const char* Window;
    const char* File;
    const char* Expected;
  } Cases[] = {
    {"TEnvironmentForm", "random.cfg", "random.cfg line 1: not a property-tree document"},
    {"TEnvironmentForm", "env.cfg", "month.txt line 1: value 54, '5x', is no whole number"},
    {"TDateTimeManagerForm", "random.cfg", "random.cfg line 1: not a property-tree document"},
    {"TSkyDomeForm", "random.cfg", "random.cfg line 1: not a property-tree document"},
    {"TStarsForm", "random.cfg", "random.cfg line 1: not a property-tree document"},
    {"TMoonForm", "random.cfg", "random.cfg line 1: not a property-tree document"},
    {"TAirForm", "random.cfg", "random.cfg line 1: not a property-tree document"},
    {"TCloudsBlockForm", "random.cfg", "random.cfg line 1: not a property-tree document"},
    {"TCloudsCollectionForm", "random.cfg", "random.cfg line 1: not a property-tree document"},
  };
  for (const auto& C : Cases) {
    // Names the window and file in any failure, since the checks in the loop are shared by the
    // cases.
    SCOPED_TRACE(std::string(C.Window) + " " + C.File);
    // The cases share one path, which no run may create; a picture written by one case would fail
    // the later ones as well.
    const std::string Shot = (Editor.Temp() / "none.png").string();
    const TEditorRun Run = Editor.Run({"--window", C.Window, "--open", C.File, "--shot", Shot}, EpOffscreen, "editor",
                                      Files.Path());
    // Non-fatal checks, so one window that accepts its file does not hide the results of the rest.
    EXPECT_EQ(Run.Status, 1);
    EXPECT_NE(Run.Err.find(C.Expected), std::string::npos) << Run.Err;
    EXPECT_FALSE(std::filesystem::exists(Shot));
  }
}
