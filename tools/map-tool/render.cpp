// render.cpp - map-tool render and the snapshot the maps it writes carry.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "map_tool.h"

#include "game/project/project.h"
#include "game/render/render.h"
#include "platform/files.h"
#include "qvrbase/scene/bitmap32.h"
#include "rtl/exceptions.h"
#include "rtl/random.h"
#include "qvrbase/scene/png_writer.h"
#include "tools/tool_project/map_frame.h"
#include "tools/tool_project/tool_project.h"

namespace {

bool MapToolPoint(const std::string& AText, TVector3f& APoint)
{
  const char* P = AText.c_str();
  const char* End = P + AText.size();
  Single* Out[3] = {&APoint.X, &APoint.Y, &APoint.Z};
  for (int I = 0; I < 3; ++I) {
    const auto [Next, Error] = std::from_chars(P, End, *Out[I]);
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

}  // namespace

void MapToolSnapShot(TXProject& AProject)
{
  // Why a frame first: the first one of a view also draws the pictures the later ones show (the
  // horizon's view of the terrain, the lighting), and comes out dark. Nothing advances in between,
  // so the map saved is the map made. The first frame also sizes the terrain's border regions, which
  // take tiles drawn from a clock-seeded generator and are saved: a pinned seed keeps one map one file.
  const bool Pin = !HasPinnedRandomSeed();
  if (Pin)
    SetPinnedRandomSeed(1);
  try {
    AProject.Viewer()->Render();
  } catch (const Exception&) {
  }
  const bool Taken = AProject.TakeSnapShot();
  if (Pin)
    ClearPinnedRandomSeed();
  if (!Taken)
    std::fprintf(stderr, "map-tool: the map is saved without a snapshot: no GL context\n");
}

int MapToolRender(const std::vector<std::string>& AArgs)
{
  // MAP OUT.png [--camera X,Y,Z]
  if (!(AArgs.size() == 2 || (AArgs.size() == 4 && AArgs[2] == "--camera")))
    return 2;
  TVector3f Eye{};
  const bool HasEye = AArgs.size() == 4;
  if (HasEye && !MapToolPoint(AArgs[3], Eye))
    return 2;
  const TToolProject Tool;
  TXProject& Project = Tool.Project();
  if (!FileExists(ToolEngineName(AArgs[0]))) {
    std::fprintf(stderr, "map-tool: %s: no such map file\n", AArgs[0].c_str());
    return 1;
  }
  if (!Project.LoadMapFromFile(ToolEngineName(AArgs[0]))) {
    std::fprintf(stderr, "map-tool: %s: %s\n", AArgs[0].c_str(), Project.LastMapError().c_str());
    return 1;
  }
  ToolAimCamera(Project, HasEye ? &Eye : nullptr, nullptr);
  const std::unique_ptr<TQVRBitmap32> Frame = ToolDrawFrames(Project, 640, 480, 2);
  WriteBitmapPng(AArgs[1], *Frame);
  std::printf("map-tool: %s, %dx%d\n", AArgs[1].c_str(), Frame->Width(), Frame->Height());
  return 0;
}
