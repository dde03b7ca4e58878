// frame_package.cpp - fuzz target: the payload of a frame package, as the host's packages reach a
// client and a replay's records play. Playing either carries the actions out or stops at the first
// one it refuses; the host's check of a client's package refuses what the client may not do, also for
// a member that plays one of the players. Neither crashes nor leaves a synchronisation open.
// fuzz-link: game_project
#include <cstdlib>
#include <memory>

#include "fuzz_support.h"
#include "game/lan/record_manager.h"
#include "game/players/group.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "platform/event_loop.h"
#include "platform/program.h"
#include "qvrbase/core/file_io.h"
#include "rtl/exceptions.h"

namespace {

// One project for every input, with a map of 64 and two players of two groups each.
TXProject& FrameFuzzProject()
{
  static std::unique_ptr<TXProject> Project = [] {
    setenv("ALSOFT_DRIVERS", "null", 0);
    SetProgramKind(pkEditor);
    new TManualEventLoop;
    new TQVRApplicationFileIO(nullptr);
    auto P = std::unique_ptr<TXProject>(TXProject::CreateForView(nullptr, ".\\absent.prj", vmMemory));
    P->NewMap(64, 64, 0);
    for (const char* Name : {"Kingdom", "Wilds"}) {
      TXPlayer* Player = P->Players()->AddPlayer();
      Player->Name = Name;
      Player->AddGroup();
      Player->AddGroup();
    }
    return P;
  }();
  return *Project;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXProject& Project = FrameFuzzProject();
  TXRecordManager* R = Project.RecordManager();
  TXPooledPackage P(1200);
  P->WriteBuffer(AData, Integer(ASize));
  R->SetMode(rmPlayback);
  R->PlayPackage(P.Get());
  // From a member that plays no player, and from one that plays "Wilds".
  R->PlayClientPackage(P.Get(), 0x0100007F);
  R->AssignPlayer(0x0200007F, "Wilds");
  R->PlayClientPackage(P.Get(), 0x0200007F);
  FuzzCheck(!R->SynchOpen(), "no synchronisation stays open");
  for (const String& Line : TXRecordManager::DescribeActions(P.Get()))
    FuzzCheck(!Line.empty(), "every action lists as text");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  // Track positions of group 0.0 added, cleared and deleted; a grid; formation settings.
  const Byte Actions[] = {9, 0, 0, 9, 0, 1, 11, 0, 0, 0, 0, 10, 1, 1, 4, 0, 0, 3, 0, 2, 1, 0, 1, 0, 0, 0, 5,
                          0, 1, 1, 1, 0, 0, 0, 63, 0, 0, 0, 63, 0, 0, 128, 62, 0, 0, 128, 62};
  return {{"actions.bin", std::string(reinterpret_cast<const char*>(Actions), sizeof(Actions))}};
}
