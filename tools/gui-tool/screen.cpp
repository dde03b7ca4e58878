// screen.cpp - gui-tool sample, click and progress: the GUI root of a headless project.
#include "screen.h"

#include <charconv>
#include <cstdio>
#include <memory>

#include "game/gui/gui_root.h"
#include "game/gui/keyboard.h"
#include "game/gui/mini_map.h"
#include "game/gui/progress_bar.h"
#include "game/objects/state_machine.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/render/render.h"
#include "layout_preview.h"
#include "platform/event_loop.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "tools/tool_project/tool_project.h"

namespace {

// Both names are handed to the file calls as they stand, while a layout named on the command line
// goes through ToolEngineName first.
const char* const cSampleLayout = ".\\data\\gui\\layouts\\sample.lay";
const char* const cSampleProgressLayout = ".\\data\\gui\\layouts\\sample_progress.lay";

// The whole text has to be the number: from_chars takes no leading space or plus sign, Ptr != End
// turns away "12px", and a value too large for Integer comes back as an error. Both bounds are
// inclusive.
Integer ScreenNumber(const String& AText, const String& AWhat, Integer AMin, Integer AMax)
{
  Integer V = 0;
  const char* End = AText.data() + AText.size();
  const auto [Ptr, Error] = std::from_chars(AText.data(), End, V);
  if (AText.empty() || Error != std::errc() || Ptr != End || V < AMin || V > AMax)
    throw EGuiToolUsage(Format("%s needs a whole number from %d to %d, not \"%s\"", AWhat, AMin, AMax, AText));
  return V;
}

// "A,B" (or "AxB") split at the first separator.
std::pair<String, String> ScreenSplit(const String& AText, char ASeparator)
{
  // Without a separator the second half is empty, so "--size 800" fails in ScreenNumber on the
  // empty height. Only the first separator splits: "10,20,right" gives "10" and "20,right".
  const size_t At = AText.find(ASeparator);
  return At == String::npos ? std::pair{AText, String()} : std::pair{AText.substr(0, At), AText.substr(At + 1)};
}

// One type for clicks and keys, so that a single list keeps them in command-line order. IsKey
// tells whether Key or X, Y and Button count.
struct TScreenEvent
{
  bool IsKey = false;
  Integer X = 0, Y = 0;
  TMouseButton Button = mbLeft;
  Word Key = 0;
};

// Shared by the three commands, each of which checks for the options it needs after parsing. Out
// stays as typed, while Project and Settings given as options pass through ToolEngineName.
struct TScreenOptions
{
  std::vector<String> Positional;
  String Project = ".\\data\\projects\\project.main.prj";
  String Out, Settings;
  Integer Width = 800, Height = 600, Progress = 40;
  std::vector<TScreenEvent> Events;
  std::vector<Integer> Stages;
  std::vector<std::pair<Integer, Integer>> Sets;
};

TScreenOptions ScreenParse(const std::vector<String>& AArgs)
{
  TScreenOptions O;
  // Parsing begins at entry 1. A bare "--" or a word with a single dash counts as positional,
  // since only longer words starting with two dashes are taken for options.
  for (size_t I = 1; I < AArgs.size(); ++I) {
    const String& A = AArgs[I];
    auto Value = [&]() -> const String& { return GuiToolOptionValue(AArgs, I); };
    if (A == "--project")
      O.Project = ToolEngineName(Value());
    else if (A == "--out")
      O.Out = Value();
    else if (A == "--settings")
      O.Settings = ToolEngineName(Value());
    else if (A == "--size") {
      const auto [W, H] = ScreenSplit(Value(), 'x');
      O.Width = ScreenNumber(W, "--size", 16, 4096);
      O.Height = ScreenNumber(H, "--size", 16, 4096);
    } else if (A == "--progress")
      O.Progress = ScreenNumber(Value(), "--progress", 0, 100);
    else if (A == "--at") {
      const auto [X, Rest] = ScreenSplit(Value(), ',');
      // For "10,20" Rest is "20" and Button is empty, which leaves the default left button.
      const auto [Y, Button] = ScreenSplit(Rest, ',');
      TScreenEvent E;
      E.X = ScreenNumber(X, "--at", 0, 4095);
      E.Y = ScreenNumber(Y, "--at", 0, 4095);
      if (Button == "right")
        E.Button = mbRight;
      else if (!Button.empty() && Button != "left")
        throw EGuiToolUsage("--at takes left or right after X,Y, not \"" + Button + "\"");
      O.Events.push_back(E);
    } else if (A == "--key") {
      const String Name = Value();
      TScreenEvent E;
      E.IsKey = true;
      // Zero stands for an unknown name and is refused below, so no event with Key 0 gets into the
      // list.
      E.Key = Word(TQVRKeyboard::KeyFromName(Name));
      if (E.Key == 0)
        throw EGuiToolRefused("\"" + Name + "\" is not a key name");
      O.Events.push_back(E);
    } else if (A == "--stages") {
      // "10,30" adds 10, leaves "30", adds 30 and ends on the empty rest. A trailing comma is
      // therefore accepted, but an empty weight before a comma is refused by ScreenNumber.
      for (String Rest = Value(); !Rest.empty();) {
        const auto [W, Next] = ScreenSplit(Rest, ',');
        O.Stages.push_back(ScreenNumber(W, "--stages", 0, 1000000));
        Rest = Next;
      }
    } else if (A == "--set") {
      const auto [S, P] = ScreenSplit(Value(), '=');
      // The stage is only range-checked here; GuiToolProgress compares it with the bar's real
      // stage count.
      O.Sets.push_back({ScreenNumber(S, "--set", 0, 1000000), ScreenNumber(P, "--set", 0, 100)});
    } else if (A.size() > 2 && A.rfind("--", 0) == 0)
      throw EGuiToolUsage("unknown option " + A);
    else
      O.Positional.push_back(A);
  }
  return O;
}

// A state that prints its name and the GUI's parameters when it runs, in place of its script.
class TPrintingState : public TXBaseState
{
public:
  explicit TPrintingState(const String& AName) { SetName(AName); }
  // The values are read from the owning machine at the moment of the run, so the state must belong
  // to a machine before it executes.
  void Execute() override
  {
    String Line = Name();
    for (const char* P : {"ElementHandle", "Status", "Press", "Key", "Double"})
      Line += String(" ") + P + "=" + OwnerMachine()->GetValue(P);
    std::printf("%s\n", Line.c_str());
  }
  void ClearProgram() override {}
  // Marks the state compiled without building anything, as Execute needs no program.
  void Compile() override { FCompiled = true; }
};

// A headless project viewed at W x H, its engine file system and loop living as long as it.
struct TScreenProject
{
  explicit TScreenProject(const TScreenOptions& AOptions)
  {
    if (!FileStreamExists(AOptions.Project))
      throw EGuiToolRefused(AOptions.Project + ": no such project file (give --project PRJ)");
    Project.reset(TXProject::CreateForView(nullptr, AOptions.Project, vmMemory));
    Project->Viewer()->SetWidth(AOptions.Width);
    Project->Viewer()->SetHeight(AOptions.Height);
    Gui = Project->GuiBaseControl();
  }
  // Members are destroyed in reverse order, so Project goes first while the file system and loop
  // still exist. Keep Project declared after them.
  TManualEventLoop Loop;
  TQVRApplicationFileIO FileIO{nullptr};
  std::unique_ptr<TXProject> Project;
  // Taken from Project and not deleted here; it must not be used once Project is gone.
  TXBaseControl* Gui = nullptr;
};

// Applies a layout to layer 1 through the root; its "Preview" struct stands for what its script
// would fill in (list rows).
void ScreenApplyLayout(TXBaseControl& AGui, const String& AFileName, const String& AShown)
{
  // AFileName is what gets opened; AShown is the name used in the messages.
  if (!FileStreamExists(AFileName))
    throw EGuiToolRefused(AShown + ": no such layout");
  // The file is parsed here as well as by LoadLayout, because the "Preview" struct is read from
  // this tree and a parse failure can be reported with its line.
  TQVRParserEx Document;
  if (!Document.LoadFromFile(AFileName) || !Document.Section(0))
    throw EGuiToolRefused(Format("%s: not a layout (no property tree, line %d)", AShown, Document.ErrorLine() + 1));
  try {
    if (!AGui.LoadLayout(AGui.Layer1(), AFileName))
      throw EGuiToolRefused(AShown + ": not a layout");
  } catch (const EReadError& E) {
    throw EGuiToolRefused(E.Message());
  }
  // Comes after LoadLayout, since the preview works on the controls of the loaded layer. Its
  // complaints go to standard error and do not stop the command.
  ApplyLayoutPreview(*AGui.Layer1(), Document.Section(0)->FindKey("Preview"),
                     [](const String& AWhy) { std::fprintf(stderr, "gui-tool: %s\n", AWhy.c_str()); });
}

// The mini-map's picture of the map, taken from straight above.
void ScreenMiniMapPicture(TXProject& AProject)
{
  TXRenderTree* Tree = AProject.RenderTree();
  TXMiniMap& M = *Tree->MiniMap();
  // The target and the camera are both set before UpdateView, which takes the picture with them.
  M.SetTargetObject(Tree);
  M.SetCamera(Tree->Scene()->CameraRoot()->AddNewChild<TQVRCamera>());
  M.UpdateView();
}

}  // namespace

const String& GuiToolOptionValue(const std::vector<String>& AArgs, size_t& AIndex)
{
  // Adding to the index avoids subtracting from an unsigned size. The returned reference points
  // into AArgs, so it lasts only as long as that vector is left unchanged.
  if (AIndex + 1 >= AArgs.size())
    throw EGuiToolUsage(AArgs[AIndex] + " needs a value");
  return AArgs[++AIndex];
}

int GuiToolSample(const std::vector<String>& AArgs)
{
  const TScreenOptions O = ScreenParse(AArgs);
  if (!O.Positional.empty() || O.Out.empty())
    throw EGuiToolUsage("sample needs --out OUT.png and no LAYOUT");
  TScreenProject S(O);
  TXProject& P = *S.Project;
  // Only a missing start map falls back to a new one; a map that exists but does not load is
  // refused.
  if (!P.StartMapFile().empty() && FileStreamExists(P.StartMapFile())) {
    if (!P.LoadMapFromFile(P.StartMapFile()))
      throw EGuiToolRefused(P.StartMapFile() + ": " + P.LastMapError());
  } else {
    std::fprintf(stderr, "gui-tool: no start map (map-tool sample makes it): a new 64 x 64 map\n");
    P.NewMap(64, 64, 0);
  }
  // Needs the map in place, so it follows the loading above.
  ScreenMiniMapPicture(P);
  ScreenApplyLayout(*S.Gui, cSampleLayout, cSampleLayout);
  auto* Bar = S.Gui->Layer1()->AddNewChild<TXProgressBar>();
  // Services and collections are handed over before the bar loads its layout.
  Bar->SetServices(S.Gui->Services());
  Bar->SetCollections(S.Gui->Collections());
  if (!Bar->LoadFromFile(cSampleProgressLayout))
    throw EGuiToolRefused(String(cSampleProgressLayout) + ": no such layout");
  // A single stage carries all the weight, so the --progress percentage of stage 0 stands for the
  // whole bar.
  Bar->AddStage(100);
  Bar->Begin();
  Bar->SetStageProgress(0, O.Progress);
  // Twice: what a frame measures shows in the next.
  P.Viewer()->Render();
  P.Viewer()->Render();
  const std::unique_ptr<TQVRBitmap32> Frame = P.Viewer()->Buffer()->CaptureBitmap32();
  if (!Frame || Frame->IsEmpty())
    throw Exception("the sample screen did not render");
  WriteBitmapPng(O.Out, *Frame);
  std::printf("gui-tool: sample screen, progress %d%%, mini-map %s\ngui-tool: %s, %dx%d\n", O.Progress,
              P.RenderTree()->MiniMap()->Picture().Empty() ? "without a picture" : "drawn", O.Out.c_str(),
              Frame->Width(), Frame->Height());
  return 0;
}

int GuiToolClick(const std::vector<String>& AArgs)
{
  const TScreenOptions O = ScreenParse(AArgs);
  if (O.Positional.size() != 1 || O.Events.empty())
    throw EGuiToolUsage("click needs LAYOUT and at least one --at X,Y or --key NAME");
  // Checked before the project is built, so a mistyped layout name is refused early.
  if (!FileStreamExists(ToolEngineName(O.Positional[0])))
    throw EGuiToolRefused(O.Positional[0] + ": no such layout");
  TScreenProject S(O);
  TXBaseControl& Gui = *S.Gui;
  // Settings are loaded before the loop below, which reads the state names they configure.
  if (!O.Settings.empty() && !Gui.LoadSettingsFromFile(O.Settings))
    throw EGuiToolRefused(O.Settings + ": no such settings file");
  // Each configured state prints instead of running its script; without settings every happening
  // runs the state of its own key name.
  TXStateMachine& Machine = *Gui.StateMachine();
  // Removes the states already in the machine, so that a name found below can only belong to a
  // printing state.
  Machine.Clear();
  for (Integer I = 0; I < cGuiStateCount; ++I) {
    const TXGuiState State = TXGuiState(I);
    if (O.Settings.empty())
      Gui.SetStateName(State, GuiStateNames[I]);
    const String& Name = Gui.StateName(State);
    // Two happenings may share a state name, and one printing state then serves both. A happening
    // with an empty name gets none.
    if (!Name.empty() && Machine.IndexOfState(Name) < 0)
      Machine.AddState(new TPrintingState(Name));
  }
  S.Project->NewMap(16, 16, 0);
  S.Project->SetMode(pmRun);
  ScreenApplyLayout(Gui, ToolEngineName(O.Positional[0]), O.Positional[0]);
  TXProject& P = *S.Project;
  // A frame is drawn before the first event and after each one, so every event meets a GUI that
  // has been through a frame since the last change.
  P.Viewer()->Render();
  for (const TScreenEvent& E : O.Events) {
    if (E.IsKey) {
      Word Key = E.Key;
      P.KeyDown(nullptr, Key, TShiftState());
      // Set again so that a change KeyDown makes to its argument does not reach KeyUp.
      Key = E.Key;
      P.KeyUp(nullptr, Key, TShiftState());
    } else {
      const TShiftStateElement Held = E.Button == mbRight ? ssRight : ssLeft;
      // The pointer is moved to the spot before the press. The shift state holds the button during
      // the press and is empty at release.
      P.MouseMove(nullptr, TShiftState(), E.X, E.Y);
      P.MouseDown(nullptr, E.Button, TShiftState({Held}), E.X, E.Y);
      P.MouseUp(nullptr, E.Button, TShiftState(), E.X, E.Y);
    }
    P.Viewer()->Render();
  }
  return 0;
}

int GuiToolProgress(const std::vector<String>& AArgs)
{
  const TScreenOptions O = ScreenParse(AArgs);
  if (!O.Positional.empty() || O.Stages.empty() || O.Sets.empty())
    throw EGuiToolUsage("progress needs --stages W,W,... and at least one --set STAGE=PERCENT");
  TXProgressBar Bar;
  // An empty property tree takes the place of a layout file, so this command needs no project.
  TQVRParserStruct Empty;
  Bar.LoadFromStruct(&Empty, true);
  // All stages are added before any progress is set, because the check below relies on the final
  // count. With --stages 10,30 the valid stages are 0 and 1, and --set 2=50 is refused.
  for (const Integer W : O.Stages)
    Bar.AddStage(W);
  for (const auto& [Stage, Percent] : O.Sets) {
    if (Stage >= Bar.StageCount())
      throw EGuiToolRefused(Format("stage %d: the bar has stages 0 to %d", Stage, Bar.StageCount() - 1));
    Bar.SetStageProgress(Stage, Percent);
  }
  // Printed once, after all the --set values have been applied in the order given.
  std::printf("total=%d\n", Bar.Position());
  return 0;
}
