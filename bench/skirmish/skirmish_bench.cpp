// A frame of the skirmish with 200 soldiers in view, in the game itself: the engine (a separate
// process, a hard link of the build's) on this machine's GL (llvmpipe here) in its 640 x 480 window,
// from a temporary folder laid out as scripts/run leaves one, whose start map is the sample's with
// 93 and 91 more soldiers in blocks behind the two squads (101 and 99), all in the start view (raised to see them). An input script
// starts the skirmish from the set-up with the computer playing both sides, steps 0.1 s of game
// time a frame, and reports every frame of the 30 s after the units mustered (they march, meet and
// fight). The figures
// are the game's own: the step (the simulation: players, the units' state machines, the scene's
// progress), the scripts' share of it (every state run), the scene's progress (the "Progress"
// performance view) and the drawing (the "Renderer" performance view) in ms a frame, and the wall
// time of a frame from the log's clock. One round is one run of the engine; TERVANE_BENCH_KEEP keeps
// its folder (map, script, log) for a look.
#include <benchmark/benchmark.h>

#include "../bench_brief.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "game/objects/game_object.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "game/project/scene/camera_list.h"
#include "game/render/render.h"
#include "tools/tool_project/sample_map.h"
#include "tools/tool_project/tool_project.h"

namespace fs = std::filesystem;

namespace {

// One side's block of ACount extra soldiers in its squad: in rows of 12, 1.6 apart as the squad stands
// (closer, they collide), from (AX, AZ) back from the road.
void BenchAddBlock(TXProject& AProject, const char* APlayer, const char* ASoldier, Integer ACount, Single AX, Single AZ,
                   Single AFacing)
{
  TXPlayer* Player = AProject.Players()->FindPlayerByName(APlayer);
  TXGroup* Squad = Player ? Player->FindGroupByName(String(ASoldier) + "s") : nullptr;
  for (Integer I = 0; Squad && I < ACount; ++I) {
    const Single X = AX - AFacing * Single(I / 12) * 1.6f, Z = AZ + Single(I % 12) * 1.6f;
    if (TXGameObject* O = Player->CreateGameObject(APlayer, ASoldier, {X, AProject.TerrainHeightAt(X, -Z), Z})) {
      O->Direction()->SetAsAffineVector({AFacing, 0, 0});
      Squad->AddGameObject(O);
    }
  }
}

// The start view from higher up and further back, over the middle of the road: both blocks in it.
void BenchRaiseCamera(TXProject& AProject)
{
  TXCameraList* Cameras = AProject.RenderTree()->CameraList();
  if (TXCameraInfo* Info = Cameras->GetInfoByName("Start")) {
    Info->PosX = Info->TargetX = 0;
    Info->PosY = 44;
    Info->PosZ = 54;
    Info->TargetZ = 0;
    Cameras->SmoothingChange = false;
    Cameras->ApplyInfo(Info);
    Cameras->SmoothingChange = true;
  }
}

struct TSkirmishBench
{
  TSkirmishBench()
  {
    Folder = fs::temp_directory_path() / ("tervane-skirmish-bench-" + std::to_string(getpid()));
    const fs::path Game = Folder / "game";
    fs::create_directories(Game / "data" / "maps");
    fs::create_directories(Folder / "home");
    for (const fs::directory_entry& E : fs::directory_iterator(fs::path(TERVANE_SOURCE_DIR) / "data"))
      if (E.path().filename() != "maps")
        fs::create_symlink(E.path(), Game / "data" / E.path().filename());
    const fs::path Bin = fs::read_symlink("/proc/self/exe").parent_path();
    std::error_code Error;
    fs::create_hard_link(Bin / "engine", Game / "engine", Error);
    if (Error)
      fs::copy_file(Bin / "engine", Game / "engine");
    // The map, made in this process as map-tool makes the sample's (map-tool takes the current folder
    // as the program folder).
    const fs::path Here = fs::current_path();
    fs::current_path(Game);
    {
      TToolProject Tool;
      MapToolMakeSample(Tool.Project());
      // The Kingdom two stronger, so that its opponent script attacks at once.
      BenchAddBlock(Tool.Project(), "Kingdom", "Swordsman", 93, -13.6f, -7, 1);
      BenchAddBlock(Tool.Project(), "Wilds", "Warden", 91, 13.6f, -7, -1);
      BenchRaiseCamera(Tool.Project());
      Made = Tool.Project().SaveMapToFile(".\\data\\maps\\start.map");
    }
    fs::current_path(Here);
    // Watch: New skirmish, the race button twice, Start; reports from frame 40 to 340 (30 s of game
    // time: the armies march, meet and fight).
    std::ofstream Script(Folder / "input.txt");
    Script << "fps 10\n5 click left 320 175\n8 click left 320 204\n9 click left 320 204\n12 click left 320 256\n";
    for (Integer F = 40; F <= 340; ++F)
      Script << F << " report\n";
  }
  ~TSkirmishBench()
  {
    if (!std::getenv("TERVANE_BENCH_KEEP"))
      fs::remove_all(Folder);
  }

  // Runs the engine once; false when it failed.
  bool Run()
  {
    const std::string Env = "env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + (Folder / "home").string() + "' XDG_RUNTIME_DIR='" +
                            Folder.string() + "' ALSOFT_DRIVERS=null SDL_VIDEODRIVER=offscreen EGL_PLATFORM=surfaceless " +
                            "TERVANE_INPUT_SCRIPT='" + (Folder / "input.txt").string() + "' ";
    const std::string Command = "cd '" + (Folder / "game").string() + "' && " + Env +
                                "./engine --first-run-defaults --windowed --frames 341 > /dev/null 2>&1";
    return std::system(Command.c_str()) == 0;
  }

  // The reports of the last run: sums of the parts, the frames, the wall time and the soldiers.
  bool Read()
  {
    std::ifstream Log(Folder / "home" / "Documents" / "Tervane Dolvek" / "engine.log");
    std::string Line;
    Frames = 0;
    Step = Scripts = Progress = Render = StepMax = 0;
    Double First = -1, Last = 0;
    while (std::getline(Log, Line)) {
      const size_t At = Line.find("; perf step ");
      if (Line.find("report frame ") == std::string::npos || At == std::string::npos)
        continue;
      int H = 0, M = 0;
      double S = 0, A = 0, B = 0, C = 0, D = 0;
      if (std::sscanf(Line.c_str(), "%d:%d:%lf", &H, &M, &S) != 3 ||
          std::sscanf(Line.c_str() + At, "; perf step %lf scripts %lf progress %lf render %lf", &A, &B, &C, &D) != 4)
        continue;
      const Double Now = H * 3600.0 + M * 60.0 + S;
      if (First < 0) {
        First = Now;                           // the first report starts the count
        Soldiers = Standing(Line);
        continue;
      }
      Last = Now;
      Left = Standing(Line);
      Step += A;
      StepMax = std::max(StepMax, A);
      Scripts += B;
      Progress += C;
      Render += D;
      ++Frames;
    }
    Wall = Frames > 0 ? (Last - First) * 1000 / Frames : 0;
    return Frames > 0;
  }
  // The standing soldiers of a report (both sides' standing units less their eight buildings).
  static Integer Standing(const std::string& ALine)
  {
    Integer N = 0;
    for (const char* Side : {"; Kingdom ", "; Wilds "}) {
      int Alive = 0;
      const size_t At = ALine.find(Side);
      if (At != std::string::npos && std::sscanf(ALine.c_str() + At + std::string(Side).size(), "%d", &Alive) == 1)
        N += Alive - 4;
    }
    return N;
  }

  fs::path Folder;
  bool Made = false;
  Integer Frames = 0, Soldiers = 0, Left = 0;     // soldiers standing at the first and the last report
  Double Step = 0, Scripts = 0, Progress = 0, Render = 0, Wall = 0, StepMax = 0;
};

void BM_SkirmishFrame200Soldiers(benchmark::State& AState)
{
  TSkirmishBench B;
  if (!B.Made) {
    AState.SkipWithError("the bench map cannot be made");
    return;
  }
  Double Step = 0, Scripts = 0, Progress = 0, Render = 0, Wall = 0;
  Integer Runs = 0;
  for (auto _ : AState) {
    if (!B.Run() || !B.Read()) {
      AState.SkipWithError("the engine did not run the skirmish");
      return;
    }
    Step += B.Step / B.Frames;
    Scripts += B.Scripts / B.Frames;
    Progress += B.Progress / B.Frames;
    Render += B.Render / B.Frames;
    Wall += B.Wall;
    ++Runs;
    AState.SetIterationTime(B.Wall / 1000);
  }
  AState.counters["soldiers"] = B.Soldiers;
  AState.counters["soldiers_left"] = B.Left;
  AState.counters["frame_ms"] = Wall / Runs;
  AState.counters["sim_ms"] = Step / Runs;
  AState.counters["sim_max_ms"] = B.StepMax;
  AState.counters["scripts_ms"] = Scripts / Runs;
  AState.counters["progress_ms"] = Progress / Runs;
  AState.counters["render_ms"] = Render / Runs;
}
BENCHMARK(BM_SkirmishFrame200Soldiers)->Iterations(BenchIterations(2))->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
