// editor_options.h - the editor's command line: one parser for every mode of the program.
//   editor [--tool-script FILE]                  the editor for a person (one copy at a time)
//   editor --screenshot OUT.png [--map FILE] [--frames N] [--ini FILE] [--tool-script FILE]
//          [--menu PATH]...
//   editor --window NAME [--map FILE | --new SIZE] [--ini FILE] [STEP]... [--save-map FILE]
//          [--scene OUT.png] [--shot OUT.png]
//     STEP: --bind WHAT, --answer TEXT, --reply yes|no|cancel|ok, --file FILE, --color R,G,B,
//           --open FILE, --save FILE, --set CONTROL=TEXT, --click CONTROL, --select CONTROL=ROWS,
//           --hold KEYS, --ticks N:DT (N frames of DT seconds; the windows' timers fall due
//           in them too), --wheel CONTROL=+N|-N, --print CONTROL (run in command-line order)
//   editor --window-list
#pragma once

#include <vector>

#include "rtl/types.h"

enum TXEditorMode { emUser, emScreenshot, emWindow, emWindowList };

// One step of a --window run: the option without its dashes ("set") and its value.
struct TXEditorStep
{
  String Option, Value;
};

struct TXEditorOptions
{
  TXEditorMode Mode = emUser;
  String Output;                 // --screenshot: the PNG to write (as given)
  String Window;                 // --window: the tool window's class name
  String Map;                    // --map: a map file to open (as given)
  Integer NewSize = 0;           // --new: the side of a new map; 0: none
  Integer Frames = 3;            // --frames: frames rendered before the picture
  String Ini;                    // --ini: the settings file in place of "editor.ini" (as given)
  std::vector<TXEditorStep> Steps;   // --window: in command-line order
  String Shot, Scene, SaveMap;   // --window: the window's picture, the 3D view's, the map saved
  String ToolScript;             // --tool-script: states for the editor's script machine (as given)
  std::vector<String> Menus;     // --menu: main-menu paths ("Tools\Place ring") clicked in order
};

// Whether AOption ("set") is a step of a --window run.
bool IsEditorStep(const String& AOption);

// False with AError for an unknown option, a missing or malformed value, two modes at once, or an
// option its mode does not take.
bool ParseEditorOptions(const std::vector<String>& AArguments, TXEditorOptions& AOptions, String& AError);
