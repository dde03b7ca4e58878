// main.cpp - partition-render: a 128 x 128 map of pooled objects (trees in a mesh pool and as
// imposters beyond 40, rocks through shader levels, knights) drawn headless through the space
// partition's passes, written as PNG, with what the passes did.
//   partition-render OUT.png [--objects N] [--eye X,Y,Z --target X,Y,Z] [--grid]
// --grid adds the world viewer's blocked cells over a flat terrain. Prints the sectors visited and
// kept, the pool members, the pools' draw calls and the imposter quads of the last frame; on a
// terminal a progress line shows the step it is at.
// Exit status 0 on success, 1 with the error on standard error, 2 for bad usage.
#include <charconv>
#include <cstdio>
#include <optional>
#include <cstring>
#include <memory>
#include <random>

#include "game/objects/world.h"
#include "game/objects/world_viewer.h"
#include "game/terrain/terrain_data.h"
#include "platform/usage.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_objects.h"
#include "rtl/exceptions.h"
#include "tools/tool_world/sample_world.h"

namespace {

const char* const PartitionRenderUsage = "usage: partition-render OUT.png [--objects N] [--eye X,Y,Z --target X,Y,Z] [--grid]\n";

struct TPartitionRenderOptions
{
  String Out;
  Integer Objects = 2000;
  TVector3f Eye{0, 60, 70}, Target{0, 0, 0};
  bool Grid = false;
};

bool PartitionRenderVector(const char* AText, TVector3f& AOut)
{
  const char* P = AText;
  const char* End = AText + std::strlen(AText);
  for (int I = 0; I < 3; ++I) {
    const auto [Next, Error] = std::from_chars(P, End, AOut[I]);
    if (Error != std::errc())
      return false;
    P = Next;
    if (I < 2) {
      if (P == End || *P != ',')
        return false;
      ++P;
    }
  }
  return P == End;
}

bool PartitionRenderParse(int argc, char** argv, TPartitionRenderOptions& AOptions, String& AError)
{
  bool Eye = false, Target = false;
  for (int I = 1; I < argc; ++I) {
    const String Arg = argv[I];
    if (Arg == "--objects") {
      const char* V = I + 1 < argc ? argv[++I] : "";
      const char* End = V + std::strlen(V);
      const auto [P, Error] = std::from_chars(V, End, AOptions.Objects);
      if (Error != std::errc() || P != End || AOptions.Objects < 0 || AOptions.Objects > 100000) {
        AError = "--objects needs a whole number from 0 to 100000";
        return false;
      }
    } else if (Arg == "--eye" || Arg == "--target") {
      if (I + 1 >= argc || !PartitionRenderVector(argv[I + 1], Arg == "--eye" ? AOptions.Eye : AOptions.Target)) {
        AError = Arg + " needs three numbers X,Y,Z";
        return false;
      }
      (Arg == "--eye" ? Eye : Target) = true;
      ++I;
    } else if (Arg == "--grid") {
      AOptions.Grid = true;
    } else if (Arg.size() > 1 && Arg[0] == '-') {
      AError = "unknown option " + Arg;
      return false;
    } else if (AOptions.Out.empty()) {
      AOptions.Out = Arg;
    } else {
      AError = "more than one output file";
      return false;
    }
  }
  if (Eye != Target) {
    AError = "--eye and --target go together";
    return false;
  }
  if (AOptions.Out.empty()) {
    AError = "the output file is missing";
    return false;
  }
  return true;
}

// Stands in for the render tree: writes the camera's ground footprint into the partition before it
// draws, and starts the frame's counters.
class TPartitionRenderFootprint : public TQVRBaseSceneObject
{
public:
  using TQVRBaseSceneObject::TQVRBaseSceneObject;
  void RenderContent(TQVRRenderContextInfo&, bool, bool) override
  {
    Partition->CameraFootprint = XCurrentGroundFootprint();
    Partition->RenderStats.Reset();
  }
  TXSpacePartition* Partition = nullptr;       // not owned
};

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(PartitionRenderUsage);
  TPartitionRenderOptions Options;
  String Error;
  if (!PartitionRenderParse(argc, argv, Options, Error))
    return UsageError(PartitionRenderUsage, Error);
  try {
    TQVRScene Scene(nullptr);
    TQVRMemoryViewer Viewer(nullptr);
    Viewer.SetWidth(640);
    Viewer.SetHeight(480);
    Viewer.Buffer()->SetBackgroundColor(0x302820);
    Viewer.Buffer()->SetLighting(false);
    std::optional<TProgressLine> Freeing;     // outlives the world: its objects go last
    std::optional<TProgressLine> Making(std::in_place, "making the objects");
    TSampleWorld World(Options.Objects, 33, [&](Integer ADone) { Making->Show(ADone, Options.Objects); });
    Making.reset();
    auto* Footprint = Scene.ObjectRoot()->AddNewChild<TPartitionRenderFootprint>();
    Footprint->IncludeObjectStyle(osNoVisibilityCulling);
    Footprint->Partition = &World.Partition();
    Scene.ObjectRoot()->AppendChild(&World.Partition());

    std::unique_ptr<TXWorld> Cells;
    TXTerrainData Terrain;
    if (Options.Grid) {
      const Integer Side = Integer(TSampleWorld::cMapSize) * 2;
      Cells = std::make_unique<TXWorld>(Side, Side);
      std::mt19937 Random(7);
      std::uniform_int_distribution<Integer> Cell(0, Side - 9);
      for (Integer Patch = 0; Patch < 120; ++Patch) {
        const Integer R0 = Cell(Random), C0 = Cell(Random);
        for (Integer R = R0; R < R0 + 6; ++R)
          for (Integer C = C0; C < C0 + 6; ++C)
            Cells->SetCellTag(R, C, 2);
      }
      Terrain.SetSize(Integer(TSampleWorld::cMapSize), Integer(TSampleWorld::cMapSize));
      auto* Grid = Scene.ObjectRoot()->AddNewChild<TXWorldViewer>();
      Grid->SetWorld(Cells.get());
      Grid->SetTerrain(&Terrain);
      Grid->SetMap(Integer(TSampleWorld::cMapSize), Integer(TSampleWorld::cMapSize), 4);
    }

    auto* Target = Scene.ObjectRoot()->AddNewChild<TQVRBaseSceneObject>();
    Target->Position()->SetPoint(Options.Target.X, Options.Target.Y, Options.Target.Z);
    auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->Position()->SetPoint(Options.Eye.X, Options.Eye.Y, Options.Eye.Z);
    Camera->SetFocalLength(40);
    Camera->SetDepthOfView(400);
    Camera->SetTargetObject(Target);
    Viewer.SetCamera(Camera);
    std::optional<TProgressLine> Drawing(std::in_place, "drawing the frame");
    Drawing->ShowStep();
    Viewer.Render();
    Viewer.Render();
    Drawing.reset();
    const std::unique_ptr<TQVRBitmap32> Frame = Viewer.Buffer()->CaptureBitmap32();
    if (!Frame)
      throw Exception("the frame could not be captured");
    WriteBitmapPng(Options.Out, *Frame);
    const TXPartitionRenderStats& S = World.Partition().RenderStats;
    std::printf("partition-render: %s, %dx%d, %d objects\n", Options.Out.c_str(), Frame->Width(), Frame->Height(),
                Integer(World.Objects().size()));
    std::printf("sectors kept %d of %d visited; pool members %d; draw calls %d; pooled objects %d; imposter quads %d\n",
                S.SectorsVisible, S.SectorsVisited, S.PoolMembers, S.PoolsDrawn, S.PooledObjects, S.ImposterMembers);
    if (Options.Grid)
      for (TQVRBaseSceneObject* C : Scene.ObjectRoot()->Children())
        if (auto* G = dynamic_cast<TXWorldViewer*>(C))
          std::printf("blocked cells drawn %d\n", G->CellsDrawn);
    Scene.ObjectRoot()->RemoveChild(&World.Partition(), false);
    Freeing.emplace("freeing the objects");
    Freeing->ShowStep();
  } catch (const Exception& E) {
    std::fprintf(stderr, "partition-render: %s\n", E.Message().c_str());
    return 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "partition-render: %s\n", E.what());
    return 1;
  }
  return 0;
}
