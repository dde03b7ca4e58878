// gui_collections.h - what a GUI element of the project draws with: the project it belongs to and
// the resource configuration's button, bitmap font and Unicode font collections. None is owned.
// Main thread only.
#pragma once

class TXButtonCollection;
class TXFontCollection;
class TXProject;
class TXWideFontCollection;

class TXGuiCollections
{
public:
  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AValue) { FProject = AValue; }
  TXButtonCollection* ButtonCollection() const { return FButtons; }
  void SetButtonCollection(TXButtonCollection* AValue) { FButtons = AValue; }
  TXFontCollection* FontCollection() const { return FFonts; }
  void SetFontCollection(TXFontCollection* AValue) { FFonts = AValue; }
  TXWideFontCollection* WideFontCollection() const { return FWideFonts; }
  void SetWideFontCollection(TXWideFontCollection* AValue) { FWideFonts = AValue; }

private:
  TXProject* FProject = nullptr;               // not owned
  TXButtonCollection* FButtons = nullptr;      // not owned
  TXFontCollection* FFonts = nullptr;          // not owned
  TXWideFontCollection* FWideFonts = nullptr;  // not owned
};
