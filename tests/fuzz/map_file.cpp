// map_file.cpp - fuzz target: whole map files, as maps from other players and LAN peers arrive. A
// load either succeeds or answers false with the world and the mode as they were; a preview never
// fails harder than false; the same bytes as a terrain-only block read or raise EReadError and
// keep the map's size.
// fuzz-link: game_project
#include <cstdlib>
#include <memory>

#include "fuzz_support.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "platform/event_loop.h"
#include "platform/program.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

// One project for every input: making one per input would cost more than the load. It is made
// inside the static's initializer, so the statics it starts (the sound state) outlive it at exit.
TXProject& MapFuzzProject()
{
  static std::unique_ptr<TXProject> Project = [] {
    setenv("ALSOFT_DRIVERS", "null", 0);
    SetProgramKind(pkEditor);
    new TManualEventLoop;
    new TQVRApplicationFileIO(nullptr);
    return std::unique_ptr<TXProject>(TXProject::CreateForView(nullptr, ".\\absent.prj", vmMemory));
  }();
  return *Project;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXProject& Project = MapFuzzProject();
  Project.NewMap(4, 3, 0);
  Project.SetMode(pmEdit);
  const String UID = Project.Map()->UIDText();
  TStringStream Stream(FuzzBytes(AData, ASize));
  if (!Project.LoadMapFromStream(&Stream, String(), false)) {
    FuzzCheck(Project.Mode() == pmEdit, "a failed load restores the mode");
    FuzzCheck(Project.Map()->Width() == 4 && Project.Map()->Height() == 3, "a failed load keeps the world");
    FuzzCheck(Project.Map()->UIDText() == UID, "a failed load keeps the identifier");
  }
  TStringStream Again(FuzzBytes(AData, ASize));
  TBitmap Picture;
  Project.ReadMapPreview(&Again, &Picture);
  Project.NewMap(4, 3, 0);
  TStringStream Terrain(FuzzBytes(AData, ASize));
  try {
    Project.Map()->ReadTerrainOnly(&Terrain);
  } catch (const Exception&) {
  }
  FuzzCheck(Project.Map()->Width() == 4 && Project.Map()->Height() == 3, "a terrain block keeps the size");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXProject& Project = MapFuzzProject();
  Project.NewMap(4, 3, 0);
  TStringStream Map;
  Project.SaveMapToStream(&Map);
  String Cut = Map.DataString();
  Cut.resize(Cut.size() * 2 / 3);
  TStringStream Terrain;
  Project.Map()->WriteTerrainOnly(&Terrain);
  return {{"small.map", Map.DataString()}, {"cut.map", Cut}, {"terrain.block", Terrain.DataString()}};
}
