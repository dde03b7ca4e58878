// main.cpp - script-host: the script host as scripts see it, headless.
//   script-host list [--build engine|editor] [--unit NAME]
//   script-host run FILE [--build engine|editor] [--map MAP] [--gui-out OUT.png] [--sound-out OUT.wav]
//                        [--debug-out OUT.png] [--frames N] [NODE]
//   script-host eval EXPR [--build engine|editor] [--map MAP] [NODE]
//   NODE: [--bind ADDR] [--tcp PORT] [--udp PORT] [--discovery ADDR]
// list prints one line per registered function (unit, position, declaration, bytes popped), the
// unit's constants and host variables after its functions in the order it declares them, then the
// counts per unit. run compiles
// the state code of FILE against the host over a headless world (the sample project of the
// program's folder, an empty 64 x 64 map with two players, or MAP) and prints the script log lines
// it writes. In FILE a line "// state: NAME" starts a state of the unit (the world's knight, which
// a world on MAP gets for its first player when FILE has such states) that events may run, such as a path's arrival state; after the code before the first such line has run,
// the world plays frames of 50 ms while anything walks, turns, flies or waits for a path (30 s of
// game time at most); then each unit state whose name begins with "AtRest" runs in turn as the code
// did, the world playing on after each until it is at rest again. A line "// gui state: NAME
// [FLAG...]" starts a state of the GUI root's machine instead, for the GUI's events to run once a
// script names it (SetGUIEventStateOnLanChange and the like), with the record flags named as state
// machine files name them (LanClientExecute: a client of a running session runs it too). With --frames the project then plays up to N frames
// of 50 ms, each waiting its 50 ms for the network before the project's frame step, so that LAN
// happenings reach the GUI's states; a map a LAN session asks for is not loaded (the line "map
// request NAME: the world's map stays" is printed and the run goes on as after a load), and the
// frames end early when a script asks the program to close. When the frames run out first, each
// unit state whose name begins with "AtEnd" runs, and the exit status is 1.
// The project's LAN node takes the NODE options: a line "// lan: OPTIONS" of FILE gives defaults that
// the command line's replace. Outside a network namespace of its own (ip netns) every address must
// lie in 127.0.0.0/8, and bind and discovery default to 127.0.0.1, so that no run reaches another
// machine. With --gui-out the view (800 x
// 600) is drawn after that, the GUI over the world, and written as a PNG picture. With --sound-out
// the sound plays into memory instead of a device, and what the frames played rendered is written
// as a 16-bit stereo WAV file. A run that left the project's close request set prints
// "close requested" last. A run that drew debug lines (the editor's Debug unit), or one with
// --debug-out, prints "debug lines: N" before that; --debug-out draws them over the view of the
// world (as --gui-out does) into a PNG picture.
// The display modes the scripts list are SDL's when its video starts (a display, or a driver named
// in SDL_VIDEODRIVER), else the desktop entry alone.
// eval runs a state that shows the expression's value (Integer, Float with 15 digits,
// String, Boolean as True or False) and prints that line. The build is the editor's unless told.
// Exit status 0 on success, 1 with the messages on standard error for code that does not compile, a
// script error, a file name the script may not use or a file that does not load, 2 for bad usage.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "game/environment/sound_manager.h"
#include "game/gui/gui_root.h"
#include "game/gui/mini_map.h"
#include "game/lan/record_manager.h"
#include "game/objects/state_machine.h"
#include "game/project/project.h"
#include "game/scripting/debug_lines.h"
#include "game/script_host/dm_script.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_storage.h"
#include "game/scripting/state_text.h"
#include "platform/display.h"
#include "platform/local_host.h"
#include "platform/net_context.h"
#include "platform/sdl/sdl_view_window.h"
#include "platform/sockets.h"
#include "platform/usage.h"
#include "qvrbase/fmod/sm_fmod.h"
#include "qvrbase/fmod/sound_decoder.h"
#include "qvrbase/fmod/sound_output.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "script/host_binding.h"
#include "script/sandbox/sandbox.h"
#include "script/symbols.h"
#include "tools/script_world/script_test_world.h"
#include "tools/tool_project/tool_project.h"

namespace {

const char* const HostUsageText = "usage: script-host list [--build engine|editor] [--unit NAME]\n"
                                  "       script-host run FILE [--build engine|editor] [--map MAP] [--gui-out OUT.png] [--sound-out OUT.wav]\n"
                                  "                            [--debug-out OUT.png] [--frames N] [NODE]\n"
                                  "       script-host eval EXPR [--build engine|editor] [--map MAP] [NODE]\n"
                                  "NODE: [--bind ADDR] [--tcp PORT] [--udp PORT] [--discovery ADDR]; a line \"// lan: NODE\" of FILE\n"
                                  "gives defaults. Outside a network namespace of its own every address must lie in 127.0.0.0/8.\n";

int HostUsage() { return UsageError(HostUsageText); }

void HostPrint(const String& AText)
{
  std::fwrite(AText.data(), 1, AText.size(), stdout);
  std::fputc('\n', stdout);
}

struct THostOptions
{
  String Command;
  String Subject;                              // run: the file; eval: the expression
  TProgramKind Kind = pkEditor;
  String Unit;
  String Map;
  String GuiOut;                               // run: the PNG the view is written to
  String SoundOut;                             // run: the WAV the sound is written to
  String DebugOut;                             // run: the PNG the debug lines are drawn into
  Integer Frames = 0;                          // run: the network frames after the state
  std::vector<std::pair<String, String>> Node; // the LAN node's options, in their order
};

// The options of the LAN node the run's project uses.
const char* const HostNodeOptions[] = {"--bind", "--tcp", "--udp", "--discovery"};
bool HostNodeOption(const String& AOption)
{
  return std::find(std::begin(HostNodeOptions), std::end(HostNodeOptions), AOption) != std::end(HostNodeOptions);
}

std::optional<THostOptions> HostParse(int argc, char** argv)
{
  if (argc < 2)
    return std::nullopt;
  THostOptions O;
  O.Command = argv[1];
  int I = 2;
  if (O.Command == "run" || O.Command == "eval") {
    if (argc < 3)
      return std::nullopt;
    O.Subject = argv[I++];
  } else if (O.Command != "list") {
    return std::nullopt;
  }
  for (; I < argc; I += 2) {
    const String Option = argv[I];
    if (I + 1 >= argc)
      return std::nullopt;
    const String Value = argv[I + 1];
    if (Option == "--build" && (Value == "engine" || Value == "editor"))
      O.Kind = Value == "engine" ? pkEngine : pkEditor;
    else if (Option == "--unit" && O.Command == "list")
      O.Unit = Value;
    else if (Option == "--map" && O.Command != "list")
      O.Map = Value;
    else if (Option == "--gui-out" && O.Command == "run")
      O.GuiOut = Value;
    else if (Option == "--sound-out" && O.Command == "run")
      O.SoundOut = Value;
    else if (Option == "--debug-out" && O.Command == "run")
      O.DebugOut = Value;
    else if (Option == "--frames" && O.Command == "run" && TryStrToInt(Value, O.Frames) && O.Frames >= 1 &&
             O.Frames <= 1000000)
      continue;
    else if (HostNodeOption(Option) && O.Command != "list")
      O.Node.push_back({Option, Value});
    else
      return std::nullopt;
  }
  return O;
}

// ---- list

// Where each declaration of the tables sits: its unit and position.
struct THostEntry
{
  const char* Unit;
  Integer Position;
};

String HostDeclarationAt(const TDSSandbox& ASandbox, TDSGuestAddress AAddress)
{
  for (int I = 0; I < ASandbox.RoutineCount(); ++I)
    if (ASandbox.RoutineAddress(I) == AAddress)
      return ASandbox.RoutineDeclaration(I);
  return String();
}

bool HostWanted(const THostOptions& AOptions, const String& AUnit)
{
  return AOptions.Unit.empty() || SameText(AOptions.Unit, AUnit);
}

String HostConstantLine(const TDSConstant* AConstant)
{
  return Format("constant\t%s = %s", AConstant->Name(), AConstant->ValueText());
}

String HostVariableLine(const TDSVariable* AVariable)
{
  return Format("variable\t%s: %s", AVariable->Name(), AVariable->Type() ? AVariable->Type()->Name() : String());
}

// The constants and variables the host declared while it was made.
void HostListSymbols(const TXDMScript& AHost, const String& AUnit)
{
  for (int I = 0; I < AHost.ConstantCount(); ++I)
    HostPrint(AUnit + "\t" + HostConstantLine(AHost.Constant(I)));
  for (int I = 0; I < AHost.GetSymbolCount(); ++I)
    if (const TDSVariable* V = AHost.GetSymbol(I))
      HostPrint(AUnit + "\t" + HostVariableLine(V));
}

// A host that notes the constants and host variables the units declare, in their order.
class THostListing : public TXDMScript
{
public:
  using TXDMScript::TXDMScript;
  TDSConstant* CreateConstant(const String& ADefinition) override
  {
    TDSConstant* C = TXDMScript::CreateConstant(ADefinition);
    if (C)
      Declared.push_back(HostConstantLine(C));
    return C;
  }
  TDSVariable* CreateHostVariable(const String& AName, TDSTypeBase* AType, Integer AAddress) override
  {
    TDSVariable* V = TXDMScript::CreateHostVariable(AName, AType, AAddress);
    if (V)
      Declared.push_back(HostVariableLine(V));
    return V;
  }
  std::vector<String> Declared;
};

// Error lines of the debug log (refused declarations, compile errors of states) go to standard
// error from now on; script lines are the output.
void HostShowErrors()
{
  SetDebugLogSink([](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkError)
      std::fprintf(stderr, "%s\n", AMessage.c_str());
  });
}

int HostList(const THostOptions& AOptions)
{
  bool Known = AOptions.Unit.empty() || SameText(AOptions.Unit, "DMScript");
  for (const TXScriptUnit& U : XScriptUnits())
    Known = Known || SameText(AOptions.Unit, U.Name);
  if (!Known) {
    std::fprintf(stderr, "script-host: no unit %s\n", AOptions.Unit.c_str());
    return 1;
  }
  SetProgramKind(AOptions.Kind);
  HostShowErrors();
  // The units are registered here one by one, so that each unit's constants and variables show.
  TDSSandbox Sandbox;
  THostListing Host(Sandbox);
  std::map<String, THostEntry> Entries;
  for (const TXScriptUnit& U : XScriptUnits())
    for (const TXBindingEntry& E : U.Table())
      Entries[E.Text] = {U.Name, E.Position};
  if (HostWanted(AOptions, "DMScript"))
    HostListSymbols(Host, "DMScript");
  std::map<String, Integer> Counts;
  for (const TXScriptUnit& U : XScriptUnits()) {
    if (!U.Register || (U.EditorOnly && AOptions.Kind != pkEditor))
      continue;
    const int Functions = Host.FunctionCount();
    Host.Declared.clear();
    U.Register(Host);
    for (int I = Functions; I < Host.FunctionCount(); ++I) {
      const TDSFunction* F = Host.Function(I);
      const auto Address = TDSGuestAddress(F->Address());
      const String Text = HostDeclarationAt(Host.Sandbox(), Address);
      const auto It = Entries.find(Text);
      const String Unit = It != Entries.end() ? It->second.Unit : U.Name;
      ++Counts[Unit];
      if (!HostWanted(AOptions, Unit))
        continue;
      const TDSHostSignature* Sig = DSHostSignatureAt(Host.Sandbox(), Address);
      HostPrint(Format("%s\t%d\t%s\t%d", Unit, It != Entries.end() ? It->second.Position : 0, Text,
                       Sig ? Sig->StackBytes() : 0));
    }
    if (HostWanted(AOptions, U.Name))
      for (const String& Line : Host.Declared)
        HostPrint(String(U.Name) + "\t" + Line);
  }
  Integer Total = 0;
  for (const TXScriptUnit& U : XScriptUnits()) {
    Total += Counts[U.Name];
    if (HostWanted(AOptions, U.Name))
      HostPrint(Format("%s: %d functions", U.Name, Counts[U.Name]));
  }
  if (AOptions.Unit.empty())
    HostPrint(Format("total: %d functions (%s)", Total, ProgramKindName(AOptions.Kind)));
  return 0;
}

// ---- run and eval

std::vector<String> HostShown;

void HostShowBoolean(bool AValue) { HostShown.push_back(AValue ? "True" : "False"); }
void HostShowInteger(Integer AValue) { HostShown.push_back(IntToStr(AValue)); }
void HostShowFloat(Single AValue) { HostShown.push_back(FloatToStr(AValue)); }
void HostShowString(const String& AValue) { HostShown.push_back(AValue); }

// The folder with the sample project: the program's own (the build's bin/ links the sample data),
// else the current folder.
std::filesystem::path HostProgramFolder()
{
  std::error_code E;
  const auto Own = std::filesystem::read_symlink("/proc/self/exe", E).parent_path();
  for (const auto& Folder : {Own, std::filesystem::current_path()})
    if (std::filesystem::exists(Folder / "data" / "projects" / "project.main.prj"))
      return Folder;
  throw Exception("no sample project (data/projects/project.main.prj) beside the program or in the current folder");
}

String HostReadFile(const String& APath)
{
  std::FILE* F = std::fopen(APath.c_str(), "rb");
  if (!F)
    throw Exception(APath + ": cannot be read");
  String Text;
  char Buffer[4096];
  for (size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, F)) > 0;)
    Text.append(Buffer, N);
  std::fclose(F);
  return Text;
}

// The frames a run plays while the world is not at rest: 50 ms each, 30 s of game time at most.
constexpr Integer cHostMaxFrames = 600;
constexpr Double cHostFrameSeconds = 0.05;

// A run file: the code that runs first, the unit's and the GUI's states, by name, and the LAN
// node's options of its "// lan:" lines.
struct THostGuiState
{
  String Name;
  Byte Flags = 0;                              // the state's record flags
  String Code;
};

struct THostStates
{
  String Start;
  std::vector<std::pair<String, String>> Unit;
  std::vector<THostGuiState> Gui;
  String Node;
};

// A "// gui state:" line's rest: the name, then record flags named as state machine files name them.
THostGuiState HostGuiStateHead(const String& AText)
{
  const std::pair<const char*, Byte> Flags[] = {{"ScenarioRecord", srfScenarioRecord},
                                                {"LanServerRecord", srfLanServerRecord},
                                                {"LanClientRecord", srfLanClientRecord},
                                                {"LanClientExecute", srfLanClientExecute}};
  THostGuiState State;
  std::istringstream In(AText);
  In >> State.Name;
  for (String Word; In >> Word;) {
    const auto* F = std::find_if(std::begin(Flags), std::end(Flags), [&](const auto& AFlag) { return SameText(AFlag.first, Word); });
    if (F == std::end(Flags))
      throw Exception("\"// gui state: " + AText + "\": " + Word + " is no record flag (ScenarioRecord, LanServerRecord, "
                      "LanClientRecord, LanClientExecute)");
    State.Flags |= F->second;
  }
  return State;
}

THostStates HostSplitStates(const String& AText)
{
  TXStateText Text = XSplitStateText(AText);
  THostStates States{std::move(Text.Start), std::move(Text.States), {}, std::move(Text.Node)};
  for (auto& [Head, Code] : Text.GuiStates) {
    States.Gui.push_back(HostGuiStateHead(Head));
    States.Gui.back().Code = std::move(Code);
  }
  return States;
}

// The wrapper of the first kind whose show routine the expression compiles with.
String HostEvalCode(const String& AExpression)
{
  TXDMScript& Host = *GetDMScript();
  String Code;
  for (const char* Kind : {"Boolean", "Integer", "Float", "String"}) {
    Code = Format("ScriptHostShow%s(%s);", Kind, AExpression);
    TDSProgram* Program = Host.CompileScript(Code, 128);
    const bool Compiled = Program && !Host.ErrorFlag();
    Host.FreeProgram(Program);
    if (Compiled)
      break;
  }
  return Code;
}

// The view size --gui-out draws.
constexpr Integer cHostGuiWidth = 800, cHostGuiHeight = 600;

// Draws the world's view with its GUI and writes it as a PNG; raises Exception when nothing draws.
void HostWriteGui(TXProject& AProject, const String& AFileName)
{
  TXViewer* Viewer = AProject.Viewer();
  Viewer->SetWidth(cHostGuiWidth);
  Viewer->SetHeight(cHostGuiHeight);
  // What the script removed goes first, and a mini-map picture the script asked for is rendered,
  // as at a frame step.
  if (TXBaseControl* Gui = AProject.GuiBaseControl()) {
    Gui->Advance(TQVRProgressTimes{});
    if (TXMiniMap* MiniMap = Gui->MiniMap())
      MiniMap->Advance(TQVRProgressTimes{});
  }
  // Twice: what a frame measures (text sizes, aligned positions) shows in the next.
  Viewer->Render();
  Viewer->Render();
  const std::unique_ptr<TQVRBitmap32> Frame = Viewer->Buffer() ? Viewer->Buffer()->CaptureBitmap32() : nullptr;
  if (!Frame || Frame->IsEmpty())
    throw Exception("the view did not draw (no OpenGL here?)");
  WriteBitmapPng(AFileName, *Frame);
  std::fprintf(stderr, "script-host: %s, %dx%d\n", AFileName.c_str(), Frame->Width(), Frame->Height());
}

// An output file's path made absolute now (the world makes the program folder the current one);
// raises Exception when its folder does not exist.
String HostOutputPath(const String& AName, const char* AWhat)
{
  if (AName.empty())
    return String();
  const std::filesystem::path Out = std::filesystem::absolute(AName);
  if (!std::filesystem::is_directory(Out.parent_path()))
    throw Exception(AName + ": no such folder for the " + AWhat);
  return Out.string();
}

// The world's sound played into memory: the output reopened as the loopback, each frame's share
// rendered as it is played.
class THostSoundCapture
{
public:
  explicit THostSoundCapture(TXProject& AProject) : FOutput(AProject.SoundManager()->Output())
  {
    FOutput->SetActive(false);
    FOutput->SetOutputKind(sokLoopback);
    FOutput->SetActive(true);
    if (!FOutput->Active())
      throw Exception("no sound output for --sound-out: " + FOutput->ActivationError());
    FRate = FOutput->OutputFrequency();
  }
  void Render(Double ASeconds)
  {
    FDue += ASeconds * FRate;
    const auto Count = Integer(FDue);
    if (Count <= 0)
      return;
    FDue -= Count;
    const size_t At = FFrames.size();
    FFrames.resize(At + size_t(Count) * 2);
    SndRenderLoopback(FFrames.data() + At, Count);
  }
  void Write(const String& AFileName) const
  {
    if (!SndWriteStereoWav(AFileName, FFrames, FRate))
      throw Exception(AFileName + ": cannot be written");
    std::fprintf(stderr, "script-host: %s, %.2f s at %d Hz\n", AFileName.c_str(), double(FFrames.size() / 2) / FRate, FRate);
  }

private:
  TQVRSMFMOD* FOutput;                         // the project's
  Integer FRate = 44100;
  Double FDue = 0;                             // frames owed to the next render
  std::vector<float> FFrames;                  // interleaved left, right
};

// ---- the LAN node and the network frames

// An address the run's node may use: in 127.0.0.0/8 unless the tool runs in a network namespace of
// its own. Exception for any other text (EUsageError for a text that is no address, when
// ACommandLine).
String HostNodeAddress(const String& AOption, const String& AText, bool ACommandLine)
{
  Cardinal Address = 0;
  if (!StringToIPv4(AText, Address)) {
    const String Message = AOption + " " + AText + ": an IPv4 address like 127.0.0.2 is expected";
    if (ACommandLine)
      throw EUsageError(Message);
    throw Exception(Message);
  }
  if (!InOwnNetworkNamespace() && !IsLoopbackIPv4(Address))
    throw Exception(AOption + " " + AText + ": outside a network namespace of its own only addresses in 127.0.0.0/8 are taken");
  return AText;
}

// The settings of the project's LAN node for the run: on loopback outside a network namespace of
// its own, then the run file's "// lan:" options, then the command line's. Exception for an option
// that does not hold (EUsageError for one of the command line's).
TXLanSettings HostLanSettings(TXLanSettings ASettings, const String& AFileOptions,
                              const std::vector<std::pair<String, String>>& AOptions)
{
  if (!InOwnNetworkNamespace()) {
    ASettings.BindAddress = "127.0.0.1";
    ASettings.DiscoveryAddress = "127.0.0.1";
  }
  std::vector<std::pair<String, String>> Options;
  std::vector<String> Words;
  std::istringstream In(AFileOptions);
  for (String W; In >> W;)
    Words.push_back(W);
  for (size_t I = 0; I < Words.size(); I += 2) {
    if (!HostNodeOption(Words[I]) || I + 1 >= Words.size())
      throw Exception("\"// lan:" + AFileOptions + "\": " + Words[I] + " is no LAN node option with a value");
    Options.push_back({Words[I], Words[I + 1]});
  }
  const size_t FromFile = Options.size();
  Options.insert(Options.end(), AOptions.begin(), AOptions.end());
  for (size_t I = 0; I < Options.size(); ++I) {
    const auto& [Option, Value] = Options[I];
    const bool CommandLine = I >= FromFile;
    if (Option == "--bind")
      ASettings.BindAddress = HostNodeAddress(Option, Value, CommandLine);
    else if (Option == "--discovery")
      ASettings.DiscoveryAddress = HostNodeAddress(Option, Value, CommandLine);
    else {
      Integer Port = 0;
      if (!TryStrToInt(Value, Port) || Port < 1 || Port > 65535) {
        const String Message = Option + " " + Value + ": a number from 1 to 65535 is expected";
        if (CommandLine)
          throw EUsageError(Message);
        throw Exception("\"// lan:" + AFileOptions + "\": " + Message);
      }
      (Option == "--tcp" ? ASettings.TcpPort : ASettings.UdpPort) = Word(Port);
    }
  }
  return ASettings;
}

// The network frames of a run (see the file's head); true when a script asked the program to close.
bool HostPlayNetworkFrames(TXProject& AProject, Integer AFrames)
{
  TXRecordManager* Lan = AProject.RecordManager();
  std::optional<TXLanMapRequest> Requested;
  const auto MapRequest = Lan->OnMapRequest;
  Lan->OnMapRequest = [&](const TXLanMapRequest& ARequest) {
    Requested = ARequest;
    return true;
  };
  bool Closed = false;
  AProject.OnCloseRequest = [&] { Closed = true; };
  // The GUI's states write their lines between the runs of the world.
  const TDebugLogSink Sink = SetDebugLogSink([](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkScript || AKind == dlkScriptError)
      HostPrint(AMessage);
    else if (AKind == dlkError)
      std::fprintf(stderr, "%s\n", AMessage.c_str());
  });
  Double Time = 0;
  for (Integer Frame = 0; Frame < AFrames && !Closed; ++Frame) {
    NetPollUntil([] { return false; }, Integer(cHostFrameSeconds * 1000));
    Time += cHostFrameSeconds;
    AProject.CadencerProgressBegin(nullptr, cHostFrameSeconds, Time);
    AProject.CadencerProgress(nullptr, cHostFrameSeconds, Time);
    AProject.CadencerProgressEnd(nullptr, cHostFrameSeconds, Time);
    if (Requested) {
      const TXLanMapRequest R = *Requested;
      Requested.reset();
      HostPrint(Format("map request %s: the world's map stays",
                       R.Generate ? Format("generated %d x %d", R.Width, R.Height) : R.MapFileName));
      // As a load in run mode ends: run mode again (the record manager's session mode), the GUI told.
      AProject.SetMode(pmRun);
      if (TXBaseControl* Gui = AProject.GuiBaseControl())
        Gui->DoUpdateGUI();
    }
  }
  SetDebugLogSink(Sink);
  AProject.OnCloseRequest = nullptr;
  Lan->OnMapRequest = MapRequest;
  return Closed;
}

int HostRun(const THostOptions& AOptions)
{
  const String Map = AOptions.Map.empty() ? String() : ToolEngineName(AOptions.Map);
  const String Code = AOptions.Command == "run" ? HostReadFile(AOptions.Subject) : String();
  const String GuiOut = HostOutputPath(AOptions.GuiOut, "picture");
  const String SoundOut = HostOutputPath(AOptions.SoundOut, "sound");
  const String DebugOut = HostOutputPath(AOptions.DebugOut, "picture");
  // The world takes its program kind and folder; the map may lie anywhere.
  ToolPrepareHeadless();
  // The display modes scripts list are SDL's, where its video starts (a display answers, or a
  // driver such as SDL's offscreen one is named).
  if (DisplayReachable() || std::getenv("SDL_VIDEODRIVER"))
    UseSDLDisplayModes();
  XScriptTestWorld World(HostProgramFolder(), AOptions.Kind, Map);
  std::unique_ptr<THostSoundCapture> Sound;
  if (!SoundOut.empty()) {
    Sound = std::make_unique<THostSoundCapture>(World.Project());
    World.OnFrame = [&](Double ADelta) { Sound->Render(ADelta); };
  }
  // What the project reports while it is made (a new profile's missing files) is no news.
  HostShowErrors();
  TXDMScript& Host = *GetDMScript();
  Host.RegisterRoutine("procedure ScriptHostShowBoolean(const Value: Boolean)", &HostShowBoolean);
  Host.RegisterRoutine("procedure ScriptHostShowInteger(const Value: Integer)", &HostShowInteger);
  Host.RegisterRoutine("procedure ScriptHostShowFloat(const Value: Float)", &HostShowFloat);
  Host.RegisterRoutine("procedure ScriptHostShowString(const Value: String)", &HostShowString);
  const Integer Refused = XRefusedScriptFileNames();
  const THostStates States = HostSplitStates(Code);
  TXRecordManager* Lan = World.Project().RecordManager();
  if (!Lan->ApplySettings(HostLanSettings(Lan->Settings(), States.Node, AOptions.Node)))
    throw Exception("the LAN node takes no settings now");
  bool FramesRanOut = false;
  if (AOptions.Command == "run") {
    // Code of the file that does not compile: each line of the compiler's messages names the file,
    // the code's bytes in them printed escaped.
    const auto Run = [&](const String& ACode) {
      try {
        World.Run(ACode, &HostPrint);
      } catch (const EScriptCompile& E) {
        const String& M = E.Message();
        String Text;
        for (size_t At = 0; At <= M.size();) {
          const size_t End = std::min(M.find('\n', At), M.size());
          Text += (Text.empty() ? "" : "\nscript-host: ") + AOptions.Subject + ": " + EscapedBytes(M.substr(At, End - At), 512);
          At = End + 1;
        }
        throw Exception(Text);
      }
    };
    if (!States.Unit.empty())
      World.EnsureKnight();
    for (const auto& [Name, Text] : States.Unit)
      World.AddUnitState(Name, Text);
    for (const THostGuiState& G : States.Gui)
      World.AddGuiState(G.Name, G.Code, G.Flags);
    Run(States.Start);
    World.PlayUntilAtRest(cHostMaxFrames, cHostFrameSeconds, &HostPrint);
    const auto RunStates = [&](const char* APrefix) {
      for (const auto& [Name, Text] : States.Unit)
        if (Name.rfind(APrefix, 0) == 0) {
          Run(Text);
          World.PlayUntilAtRest(cHostMaxFrames, cHostFrameSeconds, &HostPrint);
        }
    };
    RunStates("AtRest");
    bool Closed = false;
    if (AOptions.Frames > 0) {
      Closed = HostPlayNetworkFrames(World.Project(), AOptions.Frames);
      if (!Closed) {
        RunStates("AtEnd");
        FramesRanOut = true;
      }
    }
    if (!GuiOut.empty())
      HostWriteGui(World.Project(), GuiOut);
    if (!DebugOut.empty())
      HostWriteGui(World.Project(), DebugOut);
    if (XDebugLines().Renderer() || !DebugOut.empty())
      HostPrint(Format("debug lines: %d", XDebugLines().Count()));
    if (Sound && XRefusedScriptFileNames() == Refused)
      Sound->Write(SoundOut);
    // The close the run asked for (CloseQuery, a program it switched to) is not carried out here.
    if (Closed || World.Project().NeededClose())
      HostPrint("close requested");
    if (FramesRanOut)
      std::fprintf(stderr, "script-host: %d frames passed and no script asked to close\n", AOptions.Frames);
  } else {
    World.Run(HostEvalCode(AOptions.Subject));
    for (const String& Line : HostShown)
      HostPrint(Line);
  }
  // The refusals are on standard error already.
  return XRefusedScriptFileNames() > Refused || FramesRanOut ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
  // A line at a time also into a pipe or file: a run that waits for the network is watched as it goes.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (HelpAsked(argc, argv))
    return PrintUsage(HostUsageText);
  const std::optional<THostOptions> Options = HostParse(argc, argv);
  if (!Options)
    return HostUsage();
  try {
    return Options->Command == "list" ? HostList(*Options) : HostRun(*Options);
  } catch (const EUsageError& E) {
    return UsageError(HostUsageText, E.Message());
  } catch (const Exception& E) {
    std::fprintf(stderr, "script-host: %s\n", E.Message().c_str());
    return 1;
  }
}
