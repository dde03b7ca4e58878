// ai-regions - AI regions watching a group walk through them, headless.
//   ai-regions sim [--file REGIONS.cfg] [--region X1,Z1,X2,Z2] [--mode objects|groups|scan]
//                  [--members N] [--frames F]
// One player's group of N members walks along x across the region (the first region of the file),
// one unit a frame of 0.1 s. Every OnInclude and OnDeclude is printed with its frame, the "Name"
// and "Handle" the region's machine was given (the handle in hexadecimal), and a scanning region's
// state with what its scan found; the sectors' notify counts come first.
// Exit status 0 on success; 1 with a message for a file that does not read or a value out of
// range; 2 for bad usage.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/objects/state_machine.h"
#include "game/players/ai_regions.h"
#include "game/players/group.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/register_units.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "tools/tool_world/regions_world.h"

namespace {

const char* const AirUsageText =
    "usage: ai-regions sim [--file REGIONS.cfg] [--region X1,Z1,X2,Z2] [--mode objects|groups|scan]\n"
    "                      [--members N] [--frames F]\n";

class EAirRefused : public Exception { public: using Exception::Exception; };
class EAirUsage : public Exception { public: using Exception::Exception; };

struct TAirOptions
{
  String File, Mode;
  Single Rect[4] = {-10, -10, 10, 10};
  bool RectGiven = false;
  Integer Members = 3, Frames = 0;
};

Integer AirCount(const String& AOption, const String& AValue, Integer AMin)
{
  char* End = nullptr;
  const long V = std::strtol(AValue.c_str(), &End, 10);
  if (End == AValue.c_str() || *End)
    throw EAirUsage(AOption + " " + AValue + ": not a whole number");
  if (V < AMin || V > 100000)
    throw EAirUsage(Format("%s %s: between %d and 100000 is needed", AOption, AValue, AMin));
  return Integer(V);
}

TAirOptions AirParse(int AArgc, char** AArgv)
{
  if (AArgc < 2 || String(AArgv[1]) != "sim")
    throw EAirUsage(AArgc < 2 ? "a command is needed" : "unknown command " + String(AArgv[1]));
  TAirOptions O;
  for (int I = 2; I < AArgc; ++I) {
    const String Option = AArgv[I];
    if (I + 1 >= AArgc)
      throw EAirUsage("unknown or incomplete option " + Option);
    const String Value = AArgv[++I];
    if (Option == "--file")
      O.File = Value;
    else if (Option == "--members")
      O.Members = AirCount(Option, Value, 1);
    else if (Option == "--frames")
      O.Frames = AirCount(Option, Value, 1);
    else if (Option == "--mode") {
      if (Value != "objects" && Value != "groups" && Value != "scan")
        throw EAirUsage("--mode " + Value + ": objects, groups or scan is needed");
      O.Mode = Value;
    } else if (Option == "--region") {
      String Rest = Value;
      for (Integer K = 0; K < 4; ++K) {
        const size_t Comma = Rest.find(',');
        if ((Comma == String::npos) != (K == 3) || !TryStrToFloat(Rest.substr(0, Comma), O.Rect[K]) ||
            !std::isfinite(O.Rect[K]))
          throw EAirUsage("--region " + Value + ": four numbers X1,Z1,X2,Z2 are needed");
        Rest = Comma == String::npos ? String() : Rest.substr(Comma + 1);
      }
      if (O.Rect[0] > O.Rect[2] || O.Rect[1] > O.Rect[3] || std::fabs(O.Rect[0]) > 120 || std::fabs(O.Rect[2]) > 120 ||
          std::fabs(O.Rect[1]) > 120 || std::fabs(O.Rect[3]) > 120)
        throw EAirUsage("--region " + Value + ": X1 <= X2 and Z1 <= Z2 inside -120..120 are needed");
      O.RectGiven = true;
    } else
      throw EAirUsage("unknown or incomplete option " + Option);
  }
  return O;
}

// Logs the run of a region's state, then runs the state of that name the region had before (a file's
// own state), which stands after it in the machine.
class TAirLogState : public TXBaseState
{
public:
  TAirLogState(const String& AName, std::function<void(TXStateMachine*)> ALog) : FLog(std::move(ALog)) { SetName(AName); }
  void Execute() override
  {
    TXStateMachine* M = GetDMScript()->RunningStateMachine();
    if (!M)
      return;
    FLog(M);
    for (Integer I = 0; I < M->GetStateCount(); ++I)
      if (TXBaseState* S = M->GetState(I); S != this && S->Name() == Name())
        return M->ExecuteStateIndex(I);
  }
  void ClearProgram() override {}
  void Compile() override { FCompiled = true; }

private:
  std::function<void(TXStateMachine*)> FLog;
};

// Puts a logging state of the name first in the machine, so that it runs in place of the others.
void AirHook(TXStateMachine* AMachine, const String& AName, std::function<void(TXStateMachine*)> ALog)
{
  if (AName.empty())
    return;
  const String Current = AMachine->GetCurrentStateName();
  const Integer At = AMachine->AddState(new TAirLogState(AName, std::move(ALog)));
  for (Integer I = At; I > 0; --I)
    AMachine->ExchangeStates(I, I - 1);
  AMachine->SwitchTo(Current);
}

String AirHex(const String& ADecimal)
{
  char* End = nullptr;
  const long long V = std::strtoll(ADecimal.c_str(), &End, 10);
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%08X", unsigned(Cardinal(V)));
  return Text;
}

int AirSim(const TAirOptions& O)
{
  // File names on the command line are the current folder's; file states compile through the host.
  SetNativeProgramFolder(std::filesystem::current_path().string());
  SetDefaultPathAccess(paAny);                 // a person names these files
  SetScriptUnitsHook(&XRegisterScriptUnits);
  TRegionsWorld W;
  TXAIRegionManager& Manager = W.Manager;
  TXSpacePartition& Partition = W.Partition;
  if (!O.File.empty()) {
    if (!FileExists(O.File))
      throw EAirRefused(O.File + ": no such file");
    Manager.LoadFromFile(O.File);
    if (Manager.AIRegions()->Count() == 0)
      throw EAirRefused(O.File + ": holds no AI regions");
  }
  if (O.RectGiven || O.File.empty()) {
    TXAIRegion* R = O.File.empty() ? Manager.AIRegions()->AddAIRegion() : Manager.AIRegions()->GetAIRegion(0);
    if (O.File.empty()) {
      R->Enabled = true;
      R->OnInclude = "Enter";
      R->OnDeclude = "Leave";
      auto* Scan = new TXScriptState;
      Scan->SetName("Scan");
      R->StateMachine()->AddState(Scan);
      R->SetExecuteState("Scan");
    }
    R->SetBounds(O.Rect[0], O.Rect[1], O.Rect[2], O.Rect[3]);
  }
  Integer Frame = 0;
  for (Integer I = 0; I < Manager.AIRegions()->Count(); ++I) {
    TXAIRegion* R = Manager.AIRegions()->GetAIRegion(I);
    if (O.Mode == "scan")
      R->SetScanObjects(true);
    else if (!O.Mode.empty()) {
      R->SetScanObjects(false);
      R->ScanMode = O.Mode == "groups" ? airsmGroups : airsmGameObjects;
    }
    for (bool Include : {true, false})
      AirHook(R->StateMachine(), Include ? R->OnInclude : R->OnDeclude, [&Frame, Include](TXStateMachine* M) {
        std::printf("frame %d  %s  Name %s  Handle %s\n", Frame, Include ? "OnInclude" : "OnDeclude",
                    M->GetValue("Name").c_str(), AirHex(M->GetValue("Handle")).c_str());
      });
    if (R->GetScanObjects())
      AirHook(R->StateMachine(), R->ExecuteState(), [&Frame, R](TXStateMachine*) {
        std::printf("frame %d  scan %s  objects %d  groups %d\n", Frame, R->Name.c_str(), R->GetGameObjectCount(),
                    R->GetGroupCount());
      });
    std::printf("region %s  (%g, %g)..(%g, %g)  sectors %d..%d x %d..%d  %s%s\n", R->Name.c_str(), Double(R->MinX()),
                Double(R->MinY()), Double(R->MaxX()), Double(R->MaxY()), R->MinXIndex(), R->MaxXIndex(),
                R->MinYIndex(), R->MaxYIndex(), R->GetScanObjects() ? "scan" : AIRegionScanModeNames[R->ScanMode],
                R->Enabled ? "" : "  (disabled)");
  }
  // The notify counts, a line per row of sectors that has any.
  for (Integer Row = 0; Row < Partition.HeightSectorArray(); ++Row) {
    String Line;
    for (Integer Col = 0; Col < Partition.WidthSectorArray(); ++Col)
      if (const Integer N = Partition.GetSector(Col, Row)->NotifyCount(); N > 0)
        Line += Format(" %d:%d", Col, N);
    if (!Line.empty())
      std::printf("notify row %d:%s\n", Row, Line.c_str());
  }

  const TXAIRegion* First = Manager.AIRegions()->GetAIRegion(0);
  const Single StartX = std::max(-120.0f, First->MinX() - 20), Z = (First->MinY() + First->MaxY()) / 2;
  TXGroup* Walkers = W.Red->AddGroup();
  Walkers->Name = "Walkers";
  for (Integer I = 0; I < O.Members; ++I)
    Walkers->AddGameObject(W.Scout({StartX - 2 * Single(I), 0, Z}));
  std::printf("group %s  handle %s  %d members from x %g\n", Walkers->Name.c_str(),
              AirHex(std::to_string(Walkers->GetHandle())).c_str(), O.Members, Double(StartX));
  const Integer Frames =
      O.Frames > 0 ? O.Frames : Integer(std::ceil(First->MaxX() - StartX)) + 2 * O.Members + 10;
  Double Time = 0;
  for (Frame = 1; Frame <= Frames; ++Frame) {
    for (TXGameObject* G : std::vector<TXGameObject*>(Walkers->GameObjects())) {
      const TVector4f& P = G->Position()->AsVector();
      G->SetPositionNoRayCast({std::min(P.X + 1, 127.0f), P.Y, P.Z});
    }
    Time += 0.1;
    W.Services.Time = Time;
    Manager.Advance({0.1, Time});
  }
  std::printf("after %d frames: %d objects and %d groups inside %s\n", Frames, First->GetGameObjectCount(),
              First->GetGroupCount(), First->Name.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(AirUsageText);
  try {
    return AirSim(AirParse(argc, argv));
  } catch (const EAirUsage& E) {
    return UsageError(AirUsageText, E.Message());
  } catch (const Exception& E) {
    std::fprintf(stderr, "ai-regions: %s\n", E.Message().c_str());
    return 1;
  }
}
