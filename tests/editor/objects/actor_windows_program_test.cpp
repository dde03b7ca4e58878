// The editor's --window runs of the actor windows as a separate program from its bin folder (the
// program folder): the animation list's frames, the actor editor's picture of the knight, and every
// window that reads a person's file refusing one that does not read, with the reader's message.
#include <gtest/gtest.h>

#include <QImage>

#include <random>

#include "editor_program.h"
#include "editor_windows_fixture.h"

namespace {

// Qt's offscreen platform and EGL without a surface let the separate program draw its windows and
// scene on a machine with no display.
const std::vector<std::string> ActorOffscreen = {"QT_QPA_PLATFORM=offscreen", "EGL_PLATFORM=surfaceless"};

// Runs start in the bin folder, so relative names such as data/actors/knight.aaf are found from
// there.
TEditorRun ActorRun(const TEditorProgram& AEditor, const std::vector<std::string>& AArgs)
{
  return AEditor.Run(AArgs, ActorOffscreen, "editor", TEditorProgram::Bin());
}

}  // namespace

TEST(ActorWindowsProgram, TheAnimationListAndTheActorEditorRunTheirSteps)
{
  TEditorProgram Editor;
  const std::string Shot = (Editor.Temp() / "anims.png").string();
  // The steps take effect in the order given. Start 5 is set first, then end 2, which lies below
  // it and pulls the start down too, so walk is printed as [2 - 2] while fight keeps [0 - 7].
  const TEditorRun Run = ActorRun(Editor, {"--window", "TFrmAnimations", "--open", "data/actors/knight.aaf", "--select",
                                           "ListBoxAnimations=#0", "--set", "EditStartFrameAnimations=5", "--set",
                                           "EditEndFrameAnimations=2", "--print", "ListBoxAnimations", "--shot", Shot});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("ListBoxAnimations=0 - walk (-1) [2 - 2]|1 - fight (1) [0 - 7]\n"), std::string::npos) << Run.Out;
  // A window that came out blank would have only a few colours.
  EXPECT_GT(PictureColours(Shot), 20u);

  // The knight stands at the camera's target: a grey pillar between the green ground and the sky.
  const std::string Scene = (Editor.Temp() / "actor-scene.png").string(), Window = (Editor.Temp() / "actor.png").string();
  const TEditorRun Actor = ActorRun(Editor, {"--window", "TFormEditActor", "--open", "data/actors/knight.actor", "--print",
                                             "ListBoxActorList", "--scene", Scene, "--shot", Window});
  ASSERT_EQ(Actor.Status, 0) << Actor.Err;
  EXPECT_NE(Actor.Out.find("ListBoxActorList=Body\n"), std::string::npos) << Actor.Out;
  const QImage Picture(QString::fromStdString(Scene));
  ASSERT_FALSE(Picture.isNull());
  int Grey = 0, Green = 0;
  // Only the lower half is counted, which keeps most of the sky out of the numbers.
  for (int Y = Picture.height() / 2; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X) {
      const QColor C = Picture.pixelColor(X, Y);
      // Each true condition adds one. A pixel of (120, 110, 100) is grey, as its channels lie
      // within 10 of each other and red is above 40, which leaves out near-black. (60, 110, 50) is
      // green. The bands overlap a little: (60, 82, 60) counts in both.
      Grey += std::abs(C.red() - C.green()) < 24 && std::abs(C.green() - C.blue()) < 30 && C.red() > 40;
      Green += C.green() > C.red() + 20 && C.green() > C.blue() + 20;
    }
  EXPECT_GT(Grey, 800) << "the knight";
  EXPECT_GT(Green, 20000) << "the ground";
  EXPECT_GT(PictureColours(Window), 20u);
}

TEST(ActorWindowsProgram, EachWindowThatReadsFilesRefusesOneThatDoesNotRead)
{
  TEditorProgram Editor;
  TEditorBinFolder Files("actorwin-hostile");
  // A fixed seed keeps the noise the same on each run, and the same bytes go under every
  // extension.
  std::mt19937 Random(5);
  std::string Noise(700, '\0');
  for (char& C : Noise)
    C = char(Random());
  for (const char* Name : {"noise.actor", "noise.tlf", "noise.library", "noise.cfg", "noise.preset"})
    WriteTestFile((Files.Path() / Name).string(), Noise);
  // The rest is shaped like an animation entry; the wrong first line, AFF for AAF, is what the
  // reader must name.
  WriteTestFile((Files.Path() / "bad.aaf").string(), "AFF\n1\n\"walk\",0,7,-1\n");
  // Gives full paths, so the files are found whatever folder the program runs in.
  const auto In = [&](const char* AName) { return (Files.Path() / AName).string(); };
  struct TCase { std::vector<std::string> Args; const char* Says; };
  // Says is a part of the expected error text, so the folder before the file name does not matter.
  // The frame list is read through a button, so its file is given as the dialog's answer with
  // --file and then clicked. The presets #99 and #-1 try an index beyond each end.
  const TCase Cases[] = {
      {{"TFormEditActor", "--open", In("noise.actor")}, "noise.actor - the description cannot be read"},
      {{"TFormEditActor", "--file", In("noise.tlf"), "--click", "ButtonTransformationFrameList"},
       "noise.tlf: not a transformation frame list (line "},
      {{"TFrmAnimations", "--open", In("bad.aaf")}, "the first line is not \"AAF\""},
      {{"TFormLODActorLibrary", "--open", In("noise.cfg")}, "noise.cfg: not a LOD actor library"},
      {{"TFormTrackPointPreset", "--open", In("noise.preset")}, "noise.preset: not a track point preset"},
      {{"TFormTrackPointPreset", "--bind", "preset#99"}, "no preset preset#99"},
      {{"TFormTrackPointPreset", "--bind", "preset#-1"}, "no preset preset#-1"},
  };
  // All cases ask for the same picture, and none may leave it behind: a refused file has to stop
  // the run before the shot.
  const std::string NoShot = (Editor.Temp() / "no.png").string();
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Args[0] + " " + C.Args.back());
    std::vector<std::string> Args = {"--window"};
    // The case's first argument is the window's class name, so it must come straight after
    // --window.
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    Args.insert(Args.end(), {"--shot", NoShot});
    const TEditorRun Run = ActorRun(Editor, Args);
    EXPECT_EQ(Run.Status, 1);
    EXPECT_NE(Run.Err.find(C.Says), std::string::npos) << Run.Err;
    EXPECT_FALSE(std::filesystem::exists(NoShot));
  }
}
