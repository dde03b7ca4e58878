/*
 * Turns the command-line arguments into a TXEditorOptions. ParseEditorOptions first reads the
 * options and their values from left to right, then checks the combination against the mode, so a
 * mode may stand before or after the options that belong to it. Steps and menu paths keep their
 * given order. The first error ends the parse with its text in AError, and AOptions may then be
 * partly filled.
 */
#include "editor/shell/editor_options.h"

#include "rtl/format.h"

namespace {

// HasValue is false for a mode that stands alone; the argument after it is then read as an option
// of its own.
struct TEditorModeOption { const char* Name; TXEditorMode Mode; bool HasValue; };
const TEditorModeOption EditorModeOptions[] = {
    {"--screenshot", emScreenshot, true},
    {"--window", emWindow, true},
    {"--window-list", emWindowList, false},
};

const char* const EditorSteps[] = {"bind", "answer", "reply", "file", "color", "open", "save",
                                   "set", "click", "select", "hold", "ticks", "wheel", "print"};

}  // namespace

bool IsEditorStep(const String& AOption)
{
  for (const char* Step : EditorSteps)
    if (AOption == Step)
      return true;
  return false;
}

bool ParseEditorOptions(const std::vector<String>& AArguments, TXEditorOptions& AOptions, String& AError)
{
  AOptions = TXEditorOptions();
  // Frames has a default of 3, so its value cannot tell "--frames 3" from no option at all; the
  // mode checks need to know.
  bool FramesGiven = false;
  for (size_t I = 0; I < AArguments.size(); ++I) {
    const String& Arg = AArguments[I];
    // An empty argument or one that begins with "-" does not count as a value, so "--map --frames
    // 5" reports a missing map name and does not take "--frames" for one.
    const bool HasValue = I + 1 < AArguments.size() && !AArguments[I + 1].empty() && AArguments[I + 1][0] != '-';
    const auto Value = [&](const char* AWhat) -> const String* {
      if (!HasValue) {
        AError = Arg + " needs " + AWhat;
        return nullptr;
      }
      // Moves the loop past the value. Arg still refers to the option itself, so messages built
      // later name the right argument.
      return &AArguments[++I];
    };
    const TEditorModeOption* Mode = nullptr;
    for (const TEditorModeOption& M : EditorModeOptions)
      if (Arg == M.Name)
        Mode = &M;
    if (Mode) {
      // emUser doubles as "no mode given yet", so the same mode given twice is refused as well.
      if (AOptions.Mode != emUser) {
        AError = "only one of --screenshot, --window and --window-list at a time";
        return false;
      }
      AOptions.Mode = Mode->Mode;
      if (Mode->HasValue) {
        const String* V = Value(Mode->Mode == emScreenshot ? "the name of the PNG file" : "the name of a tool window");
        if (!V)
          return false;
        (Mode->Mode == emScreenshot ? AOptions.Output : AOptions.Window) = *V;
      }
    } else if (Arg.size() > 2 && Arg.rfind("--", 0) == 0 && IsEditorStep(Arg.substr(2))) {
      // A step's text may begin with "-" (a number typed into an edit).
      if (I + 1 >= AArguments.size()) {
        AError = Arg + " needs a value";
        return false;
      }
      // The dashes are cut off: "--set" followed by "Edit=-5" is stored as {"set", "Edit=-5"}.
      AOptions.Steps.push_back({Arg.substr(2), AArguments[++I]});
    } else if (Arg == "--shot" || Arg == "--scene" || Arg == "--save-map") {
      const String* V = Value("a file name");
      if (!V)
        return false;
      (Arg == "--shot" ? AOptions.Shot : Arg == "--scene" ? AOptions.Scene : AOptions.SaveMap) = *V;
    } else if (Arg == "--map") {
      const String* V = Value("the name of a map file");
      if (!V)
        return false;
      AOptions.Map = *V;
    } else if (Arg == "--tool-script" || Arg == "--menu") {
      const String* V = Value(Arg == "--menu" ? "a menu path" : "the name of a script file");
      if (!V)
        return false;
      if (Arg == "--menu")
        AOptions.Menus.push_back(*V);
      else
        AOptions.ToolScript = *V;
    } else if (Arg == "--ini") {
      const String* V = Value("the name of a settings file");
      if (!V)
        return false;
      AOptions.Ini = *V;
    } else if (Arg == "--frames" || Arg == "--new") {
      const String* V = Value("a number");
      Integer Number = 0;
      // Replaces the general text Value may have set with one that names the range. Since 0 is
      // refused, NewSize above 0 later means that --new was given.
      if (!V || !TryStrToInt(*V, Number) || Number < 1 || (Arg == "--new" && Number > 1024)) {
        AError = Arg + (Arg == "--new" ? " needs a map side of 1 to 1024" : " needs a number of frames of at least 1");
        return false;
      }
      if (Arg == "--frames") {
        AOptions.Frames = Number;
        FramesGiven = true;
      } else {
        AOptions.NewSize = Number;
      }
    } else {
      AError = "unknown option " + Arg;
      return false;
    }
  }
  const bool MapGiven = !AOptions.Map.empty() || AOptions.NewSize > 0;
  if (AOptions.Mode == emUser && (MapGiven || FramesGiven || !AOptions.Ini.empty())) {
    AError = "--map, --new, --frames and --ini go with --screenshot or --window";
    return false;
  }
  if (AOptions.Mode == emScreenshot && AOptions.NewSize > 0) {
    AError = "--new goes with --window";
    return false;
  }
  if (AOptions.Mode == emWindow && FramesGiven) {
    AError = "--frames goes with --screenshot";
    return false;
  }
  // Menus, a tool script and window steps are not tested here; the checks below refuse them for
  // this mode with messages of their own.
  if (AOptions.Mode == emWindowList && (MapGiven || FramesGiven || !AOptions.Ini.empty())) {
    AError = "--window-list takes no other option";
    return false;
  }
  if (!AOptions.Menus.empty() && AOptions.Mode != emScreenshot) {
    AError = "--menu goes with --screenshot";
    return false;
  }
  if (!AOptions.ToolScript.empty() && AOptions.Mode != emUser && AOptions.Mode != emScreenshot) {
    AError = "--tool-script goes with the editor alone or with --screenshot";
    return false;
  }
  const bool WindowParts = !AOptions.Steps.empty() || !AOptions.Shot.empty() || !AOptions.Scene.empty() ||
                           !AOptions.SaveMap.empty();
  if (AOptions.Mode != emWindow && WindowParts) {
    AError = "the steps, --shot, --scene and --save-map go with --window";
    return false;
  }
  if (!AOptions.Map.empty() && AOptions.NewSize > 0) {
    AError = "--map and --new exclude each other";
    return false;
  }
  return true;
}
