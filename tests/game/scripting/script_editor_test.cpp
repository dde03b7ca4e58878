// script_editor_test.cpp - the Editor and Debug units where a script alone cannot see the effect:
// the debug lines each shape adds, their bound and what a frame draws of them, a check box text
// that is no Boolean, the players' and armies' files and where they may be written, the profiling
// counters' timings, and the map a script asks the editor for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "game/project/project.h"
#include "game/render/render.h"
#include "game/render/perf_view.h"
#include "game/scripting/debug_lines.h"
#include "game/scripting/editor_hooks.h"
#include "game/scripting/script_storage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/format.h"
#include "script_world_fixture.h"

namespace fs = std::filesystem;

namespace {

// The error lines the debug log gets while it lives.
class TErrorLines
{
public:
  TErrorLines()
  {
    FOld = SetDebugLogSink([this](TDebugLogKind AKind, const String& AMessage) {
      if (AKind == dlkError)
        Lines.push_back(AMessage);
    });
  }
  ~TErrorLines() { SetDebugLogSink(FOld); }
  std::vector<String> Lines;

private:
  TDebugLogSink FOld;
};

struct TDebugShapeCase
{
  const char* Code;
  Integer Lines;
};

} // namespace

TEST(XScriptDebug, EachShapeAddsItsLinesAndCleanRemovesByNameInAnyCase)
{
  const TProgramKindScope Editor(pkEditor);
  World().Run("DebugDrawClean('');");
  const TDebugShapeCase Cases[] = {
    {"DebugDrawLine('a', 0, 0, 0, 1, 1, 1, 1, 0, 0);", 1},
    {"DebugDrawBox('a', 1, 2, 3, 0.5, 0, 1, 0);", 12},
    {"DebugDrawAxis('a', 0, 0, 0, 0, 0, 2, 1, 1, 1);", 13},
    {"DebugDrawAxis('a', 0, 0, 0, 0, 0, 0, 1, 1, 1);", 0},
    {"DebugDrawAxis('a', 0, 0, 0, 0.0000001, 0, 0, 1, 1, 1);", 0},
    {"DebugDrawSphere('a', 0, 0, 0, 1, 4, 0, 1, 1, 1);", 0},
    {"DebugDrawSphere('a', 0, 0, 0, 1, 4, 2, 1, 1, 1);", 20},
    {"DebugDrawSphere('a', 0, 0, 0, 1, 0, 2, 1, 1, 1);", 4},
    {"DebugDrawSphere('a', 0, 0, 0, 1, -3, 2, 1, 1, 1);", 0},
  };
  for (const TDebugShapeCase& C : Cases) {
    SCOPED_TRACE(C.Code);
    const Integer Before = XDebugLines().Count();
    World().Run(C.Code);
    EXPECT_EQ(XDebugLines().Count() - Before, C.Lines);
  }
  // The box's corners lie at the centre plus and minus the size on each axis; the axis ends at unit length.
  World().Run("DebugDrawClean(''); DebugDrawBox('b', 1, 2, 3, 0.5, 0, 1, 0); DebugDrawAxis('c', 5, 0, 0, 0, 0, 2, 1, 1, 1);");
  ASSERT_EQ(XDebugLines().Count(), 25);
  for (Integer I = 0; I < 12; ++I)
    for (const TVector3f& P : {XDebugLines().Line(I).P1, XDebugLines().Line(I).P2}) {
      EXPECT_TRUE(P.X == 0.5f || P.X == 1.5f);
      EXPECT_TRUE(P.Y == 1.5f || P.Y == 2.5f);
      EXPECT_TRUE(P.Z == 2.5f || P.Z == 3.5f);
    }
  const TDebugPoint& Axis = XDebugLines().Line(24);
  EXPECT_EQ(Axis.Name, "c");
  EXPECT_FLOAT_EQ(Axis.P2.Z - Axis.P1.Z, 1);
  EXPECT_FLOAT_EQ(Axis.P1.X, 5);
  EXPECT_EQ(XDebugLines().Line(0).Color.W, 1);
  // Cleaning: "C" takes only c's line, an empty name all.
  World().Run("DebugDrawLine('a', 0, 0, 0, 1, 0, 0, 1, 0, 0); DebugDrawClean('C');");
  EXPECT_EQ(XDebugLines().Count(), 13);
  EXPECT_EQ(XDebugLines().Line(12).Name, "a");
  World().Run("DebugDrawClean('B');");
  EXPECT_EQ(XDebugLines().Count(), 1);
  World().Run("DebugDrawClean('');");
  EXPECT_EQ(XDebugLines().Count(), 0);
}

TEST(XScriptDebug, TheListStopsAtItsBoundAndSaysSoOncePerName)
{
  const TProgramKindScope Editor(pkEditor);
  World().Run("DebugDrawClean('');");
  TXDebugLineList& Lines = XDebugLines();
  while (Lines.Count() < cDebugLinesMax - 5)
    Lines.Add({0, 0, 0}, {1, 0, 0}, {1, 1, 1}, "filler");
  TErrorLines Errors;
  // A box finds room for five of its edges; a huge sphere ends at once instead of looping.
  World().Run("DebugDrawBox('box', 0, 0, 0, 1, 1, 0, 0); DebugDrawBox('box', 0, 0, 0, 1, 1, 0, 0); "
              "DebugDrawSphere('Box', 0, 0, 0, 1, 2000000000, 2000000000, 1, 0, 0); "
              "DebugDrawLine('other', 0, 0, 0, 1, 0, 0, 1, 0, 0);");
  EXPECT_EQ(Lines.Count(), cDebugLinesMax);
  ASSERT_EQ(Errors.Lines.size(), 2u);
  EXPECT_EQ(Errors.Lines[0], "Debug lines of \"box\" refused: 100000 lines are drawn already");
  EXPECT_NE(Errors.Lines[1].find("\"other\""), String::npos);
  // Cleaning a name makes room and lets it be reported again.
  World().Run("DebugDrawClean('BOX'); DebugDrawLine('box', 0, 0, 0, 1, 0, 0, 1, 0, 0);");
  EXPECT_EQ(Lines.Count(), cDebugLinesMax - 4);
  World().Run("DebugDrawClean('');");
  EXPECT_EQ(Lines.Count(), 0);
}

TEST(XScriptDebug, TheLinesShowInTheViewsPixels)
{
  const TProgramKindScope Editor(pkEditor);
  TXViewer* Viewer = World().Project().Viewer();
  // The world's view keeps its size for the other tests.
  struct TSize
  {
    TXViewer* V;
    Integer W = V->Width(), H = V->Height();
    ~TSize()
    {
      V->SetWidth(W);
      V->SetHeight(H);
    }
  } Size{Viewer};
  Viewer->SetWidth(200);
  Viewer->SetHeight(150);
  const auto RedPixels = [&] {
    Viewer->Render();
    const std::unique_ptr<TQVRBitmap32> Frame = Viewer->Buffer()->CaptureBitmap32();
    Integer Red = 0;
    for (Integer Y = 0; Y < Frame->Height(); ++Y)
      for (Integer X = 0; X < Frame->Width(); ++X) {
        const Byte* P = Frame->ScanLine(Y) + X * 4;
        Red += P[0] > 200 && P[1] < 60 && P[2] < 60;
      }
    return Red;
  };
  World().Run("DebugDrawClean('');");
  ASSERT_NE(Viewer->Buffer(), nullptr);
  const Integer Before = RedPixels();
  // A red star of lines through the map's centre, a little above the ground.
  World().Run("var I: Integer; for I := 0 to 35 do DebugDrawLine('star', 0, 1, 0, 20 * Cos(I * 0.1745), 1, 20 * Sin(I * 0.1745), 1, 0, 0);");
  const Integer With = RedPixels();
  World().Run("DebugDrawClean('star');");
  EXPECT_EQ(Before, 0);
  EXPECT_GT(With, 200);
  EXPECT_EQ(RedPixels(), 0);
  ASSERT_NE(XDebugLines().Renderer(), nullptr);
  EXPECT_EQ(XDebugLines().Renderer()->Parent(), static_cast<TQVRBaseSceneObject*>(World().Project().RenderTree()));
}

TEST(XScriptEditor, ACheckBoxTextThatIsNoBooleanEndsTheScriptAndLeavesTheBox)
{
  const TProgramKindScope Editor(pkEditor);
  World().Run("EditorFormClear('x'); AddEditorControl('keep', '', 'check'); SetEditorControlValue('True');");
  for (const char* Call : {"SetEditorControlValue('maybe');", "AddEditorControlValue('yes');"}) {
    SCOPED_TRACE(Call);
    EXPECT_THROW(World().Run(String(Call) + " Log('went on');"), Exception);
    EXPECT_EQ(World().Run("Log(GetEditorFormValue('keep'));"), std::vector<String>{"True"});
  }
  World().Run("EditorFormClear('');");
}

TEST(XScriptEditor, PlayersAndArmiesGoToFilesAndComeBack)
{
  const TProgramKindScope Editor(pkEditor);
  const fs::path Player = SaveFolder() / "green.player", Armies = SaveFolder() / "green.armies";
  fs::remove(Player);
  fs::remove(Armies);
  const String Setup = "var P: Integer; P := CreatePlayer('Green', 'Kingdom', 'cmPC'); "
                       "CreatePlayerGameObjectHandleByHandle(P, 'Kingdom', 'Knight', 3, 0, 3); "
                       "CreatePlayerGameObjectHandleByHandle(P, 'Kingdom', 'Knight', 5, 0, 3); "
                       "PlayerAddArmyByHandle(P, False); PlayerAddArmyByHandle(P, False);";
  World().Run(Setup);
  World().Run("EditorPlayerExportToFile('GREEN', " + Quoted(Player) + "); EditorPlayerArmiesExportToFile('green', " +
              Quoted(Armies) + "); EditorPlayerExportToFile('Nobody', " + Quoted(SaveFolder() / "nobody.player") + ");");
  EXPECT_GT(fs::file_size(Player), 0u);
  EXPECT_GT(fs::file_size(Armies), 0u);
  EXPECT_FALSE(fs::exists(SaveFolder() / "nobody.player"));
  // The armies come back from their file; the player's record holds its objects and armies, and
  // importing it frees the player's objects first.
  const String Count = "var P: Integer; P := GetPlayerHandleByName('Green'); Log(IntToStr(GetPlayerGameObjectsCountByHandle(P)) "
                       "+ ' objects, ' + IntToStr(GetPlayerArmiesCountByHandle(P, False)) + ' armies');";
  const String RemoveArmies = "var P: Integer; P := GetPlayerHandleByName('Green'); PlayerRemoveArmyByHandle(P, 1, False); "
                              "PlayerRemoveArmyByHandle(P, 0, False);";
  World().Run(RemoveArmies);
  EXPECT_EQ(World().Run(Count), std::vector<String>{"2 objects, 0 armies"});
  World().Run("EditorPlayerArmiesImportFromFile('Green', " + Quoted(Armies) + ");");
  EXPECT_EQ(World().Run(Count), std::vector<String>{"2 objects, 2 armies"});
  World().Run(RemoveArmies);
  World().Run("EditorPlayerImportFromFile('green', " + Quoted(Player) + ");");
  EXPECT_EQ(World().Run(Count), std::vector<String>{"2 objects, 2 armies"});
  World().Run("DeletePlayerByHandle(GetPlayerHandleByName('Green'));");
}

TEST(XScriptEditor, ExportsWriteOnlyIntoTheSaveAndProgramFoldersAndAFolderAPersonChose)
{
  const TProgramKindScope Editor(pkEditor);
  const fs::path Outside = fs::temp_directory_path() / Format("editor-export-%d", Integer(getpid()));
  fs::create_directories(Outside);
  const fs::path Target = Outside / "red.player";
  World();
  const Integer Refused = XRefusedScriptFileNames();
  {
    TErrorLines Errors;
    World().Run("EditorPlayerExportToFile('Red', " + Quoted(Target) + "); EditorPlayerArmiesExportToFile('Red', " +
                Quoted(Outside / "red.armies") + ");");
    EXPECT_EQ(XRefusedScriptFileNames() - Refused, 2);
    EXPECT_TRUE(std::any_of(Errors.Lines.begin(), Errors.Lines.end(), [](const String& L) {
      return L.find("EditorPlayerExportToFile : ") != String::npos && L.find("refused") != String::npos;
    }));
  }
  EXPECT_FALSE(fs::exists(Target));
  // A folder chosen in the editor's file dialog takes them; the game has no such folders.
  XAllowScriptFolder(Outside.string());
  World().Run("EditorPlayerExportToFile('Red', " + Quoted(Target) + ");");
  EXPECT_TRUE(fs::exists(Target));
  fs::remove(Target);
  {
    const TProgramKindScope Game(pkEngine);
    World().Run("EditorPlayerExportToFile('Red', " + Quoted(Target) + ");");
  }
  EXPECT_FALSE(fs::exists(Target));
  fs::remove_all(Outside);
}

TEST(XScriptEditor, TheCountersTimeTheOutermostPairByHandle)
{
  const TProgramKindScope Editor(pkEditor);
  TProfilerManager& M = *GetProfilerManager();
  Int64 Clock = 0;
  const std::function<Int64()> Was = M.Now;
  M.Now = [&Clock] { return Clock += 10; };
  World().Run("var H: Integer; H := EditorProfManagerCreateProfiler('Timed'); EditorProfManagerStart(); "
              "EditorProfilerBegin(H); EditorProfilerBegin(H); EditorProfilerEnd(H); EditorProfilerEnd(H); "
              "EditorProfilerEnd(H); EditorProfilerBegin(H + 1); EditorProfManagerStop();");
  TProfilerItem* Item = M.FindProfiler("timed");
  ASSERT_NE(Item, nullptr);
  EXPECT_EQ(Item->Count, 1u);
  // The outer begin read the clock at 20 and the outer end at 30; the inner pair did not read it.
  EXPECT_EQ(Item->Total, 10);
  World().Run("EditorProfManagerDestroyProfiler('TIMED');");
  EXPECT_EQ(M.FindProfiler("Timed"), nullptr);
  M.Now = Was;
}

TEST(XScriptEditor, TheEditorsHooksOpenTheMapAScriptNamesInsideItsFoldersAndTheGameOpensNone)
{
  struct TMapHooks : TXEditorHooks
  {
    void LoadMap(const String& AFileName) override { Asked.push_back(AFileName); }
    std::vector<String> Asked;
  } Hooks;
  TXProject& P = World().Project();
  SetEditorHooks(&Hooks);
  {
    const TProgramKindScope Game(pkEngine);
    World().Run("EditorLoadMap('.\\data\\maps\\none.map');");
  }
  const TProgramKindScope Editor(pkEditor);
  World().Run("EditorLoadMap('.\\data\\maps\\none.map'); EditorLoadMap('..\\outside.map');");
  SetEditorHooks(nullptr);
  EXPECT_EQ(Hooks.Asked, std::vector<String>{".\\data\\maps\\none.map"});
  EXPECT_FALSE(P.NeededMap());
}
