// editor_settings.h - "editor.ini", the editor's settings file: a property-tree text file of which
// only the first section counts; keys are found without regard to case, "FixSize.Width" is the child
// Width of FixSize. A Boolean is "1" or "true" for true, "0" or "false" for false (any case); other
// text, like a missing key, keeps the default.
#pragma once

#include "rtl/types.h"

struct TXEditorSettings
{
  bool Loaded = false;                       // the file loaded and had a section
  bool FullScreen = false;
  bool NoGUI = false;
  bool FixSize = false;
  bool FixPos = false;
  // -1: the window's current client size.
  Integer Width = -1, Height = -1;
  Integer Left = 0, Top = 0;
  bool HasLODFactor = false;
  Single LODFactor = 1;                      // a value that is not a number reads as 0
  bool HideHelloScreen = false;
  bool DisableDebug = false;
  String EditorMap;
  String AutoRunState;
  String MakersSite;                         // the about box's link; empty: the built-in address
};

// Reads the settings from AFileName (an engine name). A missing or empty file leaves the defaults;
// a file that exists but cannot be read or parsed gives false with AError naming it.
bool ReadEditorSettings(const String& AFileName, TXEditorSettings& ASettings, String& AError);
