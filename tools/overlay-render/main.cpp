// overlay-render - the group, zone and AI region overlays over a flat ground, off screen.
//   overlay-render [--blink F,C] [--fade F,C] [--zones X,Z,R[;X,Z,R...]] [--regions FILE] [--time T] OUT.png
// A group of five scouts stands at the origin under a yellow highlight that blinks F times a
// second C times (--blink) or fades (--fade); every zone is a group of one scout at (X, Z) with a
// red band round the union of the zones' circles of radius R; the regions file's enabled regions
// are drawn as blue quads. The highlight is drawn as it stands T seconds after it appeared. Without
// --zones two overlapping zones are drawn, without --regions one region (-40, -40)..(-10, -10).
// Exit status 0 on success; 1 with a message for a file that does not read or a value out of
// range; 2 for bad usage.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/scene/png_writer.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "tools/tool_world/overlay_stage.h"

namespace {

const char* const OrUsageText =
    "usage: overlay-render [--blink F,C] [--fade F,C] [--zones X,Z,R[;X,Z,R...]] [--regions FILE] [--time T] OUT.png\n";

class EOrUsage : public Exception { public: using Exception::Exception; };

// ACount numbers separated by ASeparator, each finite.
std::vector<Single> OrNumbers(const String& AOption, const String& AText, size_t ACount, char ASeparator = ',')
{
  std::vector<Single> V;
  size_t From = 0;
  while (true) {
    const size_t To = AText.find(ASeparator, From);
    Single X = 0;
    if (!TryStrToFloat(AText.substr(From, To == String::npos ? String::npos : To - From), X) || !std::isfinite(X))
      throw EOrUsage(AOption + " " + AText + ": numbers are needed");
    V.push_back(X);
    if (To == String::npos)
      break;
    From = To + 1;
  }
  if (V.size() != ACount)
    throw EOrUsage(Format("%s %s: %d numbers are needed", AOption, AText, Integer(ACount)));
  return V;
}

struct TOrOptions
{
  std::vector<Single> Blink, Fade;
  std::vector<std::vector<Single>> Zones;
  String Regions, Out;
  Single Time = 0;
};

TOrOptions OrParse(int AArgc, char** AArgv)
{
  TOrOptions O;
  for (int I = 1; I < AArgc; ++I) {
    const String Arg = AArgv[I];
    if (!LooksLikeOption(Arg)) {
      if (!O.Out.empty())
        throw EOrUsage("one output picture is needed, not " + Arg);
      O.Out = Arg;
      continue;
    }
    if (I + 1 >= AArgc)
      throw EOrUsage("unknown or incomplete option " + Arg);
    const String V = AArgv[++I];
    if (Arg == "--blink")
      O.Blink = OrNumbers(Arg, V, 2);
    else if (Arg == "--fade")
      O.Fade = OrNumbers(Arg, V, 2);
    else if (Arg == "--time") {
      O.Time = OrNumbers(Arg, V, 1)[0];
      if (O.Time < 0 || O.Time > 3600)
        throw Exception("--time " + V + ": 0 to 3600 seconds are needed");
    } else if (Arg == "--regions")
      O.Regions = V;
    else if (Arg == "--zones") {
      size_t From = 0;
      while (From <= V.size()) {
        const size_t To = V.find(';', From);
        O.Zones.push_back(OrNumbers(Arg, V.substr(From, To == String::npos ? String::npos : To - From), 3));
        const std::vector<Single>& Z = O.Zones.back();
        if (Z[2] <= 0 || Z[2] > 90 || std::fabs(Z[0]) > 90 || std::fabs(Z[1]) > 90)
          throw Exception("--zones " + V + ": centres within 90 of the origin and radii above 0 up to 90 are needed");
        if (To == String::npos)
          break;
        From = To + 1;
      }
    } else
      throw EOrUsage("unknown or incomplete option " + Arg);
  }
  if (O.Out.empty())
    throw EOrUsage("an output picture OUT.png is needed");
  for (const std::vector<Single>* P : {&O.Blink, &O.Fade})
    if (!P->empty() && ((*P)[0] <= 0 || (*P)[1] < 1 || (*P)[1] > 1000))
      throw Exception("--blink and --fade need a frequency above 0 and a count of 1 to 1000");
  return O;
}

int OrMain(const TOrOptions& O)
{
  SetNativeProgramFolder(std::filesystem::current_path().string());
  SetDefaultPathAccess(paAny);                 // a person names these files
  CheckOutputFolder(O.Out);
  TOverlayStage S(512, 110);
  TXAIRegionManager& Manager = S.World.Manager;
  if (!O.Regions.empty()) {
    if (!FileExists(O.Regions))
      throw Exception(O.Regions + ": no such file");
    Manager.LoadFromFile(O.Regions);
  } else {
    TXAIRegion* R = Manager.AIRegions()->AddAIRegion();
    R->Enabled = true;
    R->SetBounds(-40, -40, -10, -10);
  }
  TXGroupDataViewer& D = S.Data;
  D.CurrentLibMaterialIndex = 0;
  D.CurrentSize = 3;
  if (!O.Blink.empty()) {
    D.CurrentBlinked = true;
    D.CurrentBlinkingFreq = O.Blink[0];
    D.CurrentBlinkingCount = Integer(O.Blink[1]);
  }
  if (!O.Fade.empty()) {
    D.CurrentFade = true;
    D.CurrentFadeFreq = O.Fade[0];
    D.CurrentFadeCount = Integer(O.Fade[1]);
  }
  D.GroupDataViewerCollection()->AddGroup()->SetGroup(S.Group(5, 0, 0));
  const std::vector<std::vector<Single>> Zones = O.Zones.empty() ? std::vector<std::vector<Single>>{{20, 20, 14}, {36, 24, 10}} : O.Zones;
  for (const std::vector<Single>& Z : Zones) {
    D.CurrentSize = Z[2];
    D.GroupZonesCollection()->AddZone(S.Group(1, Z[0], Z[1]));
  }
  D.GroupZonesCollection()->BorderSize = 1.2f;
  D.SyncActiveItems();
  D.Advance({O.Time, O.Time});
  const std::unique_ptr<TQVRBitmap32> Frame = S.Frame();
  if (!Frame)
    throw Exception("no off-screen frame could be made");
  WriteBitmapPng(O.Out, *Frame);
  const TXGroupDataViewerItem* Item = D.ActiveItems()->GetItem(0);
  const TXOverlayState State = Item ? Item->State() : TXOverlayState();
  std::printf("%s: highlight %s (alpha %.2f) at %.2f s; %d zones, %d outline arcs; %d region quads\n", O.Out.c_str(),
              State.On ? "shown" : "hidden", Double(State.Alpha), Double(O.Time), Integer(Zones.size()),
              Integer(D.GroupZonesCollection()->OutlineArcs().size() / 2), S.Regions.QuadsDrawn());
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(OrUsageText);
  try {
    return OrMain(OrParse(argc, argv));
  } catch (const EOrUsage& E) {
    return UsageError(OrUsageText, E.Message());
  } catch (const Exception& E) {
    std::fprintf(stderr, "overlay-render: %s\n", E.Message().c_str());
    return 1;
  }
}
