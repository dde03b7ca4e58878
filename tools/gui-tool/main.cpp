// gui-tool - the in-game GUI's building blocks off screen, and its shortcut texts.
//   gui-tool buttons LIBRARY [--project PRJ] [--size WxH] --out OUT.png
//     draws every template of a button library in a grid, one row a template, in its five looks
//     (up, down, hover, checked, disabled), captioned in its font (its own caption, else its name),
//     on a framed background, and prints the template names. The project (default
//     .\data\projects\project.main.prj) gives the button materials, the fonts and the background's
//     materials, named panel_tile, panel_left, panel_right, panel_top, panel_bottom, panel_lt,
//     panel_rt, panel_lb and panel_rb.
//   gui-tool render LAYOUT [--project PRJ] [--size WxH] [--apply N] --out OUT.png
//     builds a layer the size of the picture (default 800x600) from a layout file, applied N times
//     (default 1; the first frees what was there, the others update it as the GUI root's layout
//     call does), with the project's button library and fonts, then what the layout's "Preview"
//     struct asks (see layout_preview.h), and draws it off screen.
//   gui-tool tree LAYOUT [--project PRJ] [--size WxH] [--apply N]
//     builds and draws the layer the same way and prints its element tree, one line an element:
//     depth, "Name", class and screen rectangle (left, top, right, bottom).
//   gui-tool minimap MAP [--project PRJ] [--size N] [--zoom Z] [--camera X,Z] [--point PX,PY] --out OUT.png
//     renders the map's mini-map (the project's mini-map settings, a picture of N x N, default 256)
//     with the outline of a view around the camera point (a square a quarter of the map's side)
//     and a primitive of the first kind for every game object, writes the sprite as a PNG and
//     prints central=<x>,<y> and, with --point (pixels of the picture, y from the top),
//     map=<x>,<z>.
//   gui-tool cursors LIBRARY --out OUT.png
//     draws every cursor of a cursor library side by side with its mask (white: transparent),
//     its hot spot marked, and prints one line a cursor.
//   gui-tool keys TEXT
//     parses a shortcut text ("ctrl+alt+F5") and prints key=<code> shift=<0|1> ctrl=<0|1> alt=<0|1>.
//   gui-tool sample [--project PRJ] [--size WxH] [--progress P] --out OUT.png
//     the sample screen drawn through the project's GUI root over its start map (a new map without
//     one): the window with its buttons and list, a progress bar at P % (default 40) and the
//     mini-map of the map.
//   gui-tool click LAYOUT [--project PRJ] [--settings FILE] --at X,Y[,left|right] ... [--key NAME] ...
//     applies the layout to the root's layer 1 in run mode and plays the events in order through the
//     project's input (a click: move, press, release; a key: down, up), printing one line per state
//     run: its name and ElementHandle, Status, Press, Key and Double. The states are the settings
//     file's names (each printing in place of its script); without --settings every happening runs
//     the state of its own key name.
//   gui-tool progress --stages W,W,... --set STAGE=PERCENT ...
//     the weighted total of a progress bar of those stages after the settings, as total=<n>.
// Names inside the project resolve against the current folder, which takes the place of the
// program folder. Exit status 0 on success, 1 with the reason on standard error for refused input
// (an unknown key name, a library, layout or project that cannot be read, a layout tree beyond the
// ceilings), 2 for bad usage.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "game/gui/background.h"
#include "game/gui/bitmap_font.h"
#include "game/gui/buttons.h"
#include "game/gui/cursors.h"
#include "game/gui/mini_map.h"
#include "game/gui/font_collection.h"
#include "game/gui/gui_base.h"
#include "game/gui/gui_layer.h"
#include "game/gui/keyboard.h"
#include "game/gui/wide_font_collection.h"
#include "game/project/project.h"
#include "game/objects/game_object.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/resource.h"
#include "game/render/render.h"
#include "game/materials/material_interface.h"
#include "game/scripting/register_units.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/cursor_file.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "layout_preview.h"
#include "screen.h"
#include "tools/tool_project/tool_project.h"

namespace {


constexpr Integer cGuiToolMargin = 24, cGuiToolGap = 12;
const char* const GuiToolLookNames[5] = {"up", "down", "hover", "checked", "disabled"};
const char* const GuiToolPanelMaterials[9] = {"panel_left", "panel_right", "panel_top", "panel_bottom", "panel_lt",
                                              "panel_rt",   "panel_lb",    "panel_rb",  "panel_tile"};

struct TGuiToolOptions
{
  std::vector<String> Positional;
  String Project = ".\\data\\projects\\project.main.prj";
  String Out;
  Integer Width = 0, Height = 0;
  Integer Apply = 1;
  Single Zoom = 1;
  TVector2f Camera{0, 0};
  bool HasPoint = false;
  TVector2f Point{0, 0};
};

// "X,Y" as two finite numbers.
TVector2f GuiToolPair(const String& AText, const String& AWhat)
{
  const size_t Comma = AText.find(',');
  Single V[2] = {0, 0};
  for (int I = 0; I < 2; ++I) {
    const String Part = I == 0 ? AText.substr(0, Comma) : (Comma == String::npos ? String() : AText.substr(Comma + 1));
    const auto [Ptr, Error] = std::from_chars(Part.data(), Part.data() + Part.size(), V[I]);
    if (Part.empty() || Error != std::errc() || Ptr != Part.data() + Part.size() || !std::isfinite(V[I]))
      throw EGuiToolUsage(Format("%s needs two numbers X,Y, not \"%s\"", AWhat, AText));
  }
  return {V[0], V[1]};
}

Integer GuiToolNumber(const String& AText, const String& AWhat)
{
  Integer Value = 0;
  const char* End = AText.data() + AText.size();
  const auto [Ptr, Error] = std::from_chars(AText.data(), End, Value);
  if (Error != std::errc() || Ptr != End || AText.empty() || Value < 16 || Value > 4096)
    throw EGuiToolUsage(Format("%s needs whole numbers from 16 to 4096, not \"%s\"", AWhat, AText));
  return Value;
}

TGuiToolOptions GuiToolParse(const std::vector<String>& AArgs)
{
  TGuiToolOptions O;
  for (size_t I = 1; I < AArgs.size(); ++I) {
    const String& A = AArgs[I];
    auto Value = [&]() -> const String& { return GuiToolOptionValue(AArgs, I); };
    if (A == "--project")
      O.Project = ToolEngineName(Value());
    else if (A == "--out")
      O.Out = Value();
    else if (A == "--apply") {
      const String V = Value();
      Integer N = 0;
      const auto [Ptr, Error] = std::from_chars(V.data(), V.data() + V.size(), N);
      if (Error != std::errc() || Ptr != V.data() + V.size() || N < 1 || N > 100)
        throw EGuiToolUsage("--apply needs a whole number from 1 to 100, not \"" + V + "\"");
      O.Apply = N;
    }
    else if (A == "--size") {
      const String V = Value();
      const size_t X = V.find('x');
      if (X == String::npos && AArgs[0] != "minimap")
        throw EGuiToolUsage("--size needs WxH, not \"" + V + "\"");
      O.Width = GuiToolNumber(V.substr(0, X), "--size");
      O.Height = X == String::npos ? O.Width : GuiToolNumber(V.substr(X + 1), "--size");
    } else if (A == "--zoom") {
      const String V = Value();
      const auto [Ptr, Error] = std::from_chars(V.data(), V.data() + V.size(), O.Zoom);
      if (V.empty() || Error != std::errc() || Ptr != V.data() + V.size() || !std::isfinite(O.Zoom) || O.Zoom == 0)
        throw EGuiToolUsage("--zoom needs a number other than 0, not \"" + V + "\"");
    } else if (A == "--camera")
      O.Camera = GuiToolPair(Value(), "--camera");
    else if (A == "--point") {
      O.Point = GuiToolPair(Value(), "--point");
      O.HasPoint = true;
    } else if (A.size() > 2 && A.rfind("--", 0) == 0)
      throw EGuiToolUsage("unknown option " + A);
    else
      O.Positional.push_back(A);
  }
  return O;
}

int GuiToolKeys(const std::vector<String>& AArgs)
{
  if (AArgs.size() != 2)
    throw EGuiToolUsage("keys needs one shortcut text");
  Byte Modifiers = 0;
  Integer Key = 0;
  if (!TQVRKeyboard::ParseShortCut(AArgs[1], Modifiers, Key))
    throw EGuiToolUsage("\"" + AArgs[1] + "\" is not a shortcut: a modifier is not followed by +");
  std::printf("key=%d shift=%d ctrl=%d alt=%d\n", Key, (Modifiers & cGuiShift) != 0, (Modifiers & cGuiCtrl) != 0,
              (Modifiers & cGuiAlt) != 0);
  return 0;
}

// The font a button names, else the first bitmap font of the library.
void GuiToolGiveFont(TQVRBaseGuiTextControl* AControl, TXResource& AResource)
{
  if (TXFontItem* Item = AResource.FontCollection()->FindByName(AControl->FontName())) {
    AControl->SetFont(Item->Font());
    return;
  }
  if (TXWideFontItem* Item = AResource.WideFontCollection()->FindByID(AControl->FontName())) {
    AControl->SetSpaceText(Item->GetFont());
    return;
  }
  if (AResource.FontCollection()->Count() > 0)
    AControl->SetFont(AResource.FontCollection()->GetItem(0)->Font());
}

// A label in the first font of the library.
void GuiToolLabel(TQVRBaseSceneObject* AParent, TXResource& AResource, const String& AText, Integer AX, Integer AY,
                  Integer AWidth, Integer AHeight, Byte AHAlign)
{
  auto* Label = AParent->AddNewChild<TQVRBaseGuiTextControl>();
  Label->SetPositionX(AX);
  Label->SetPositionY(AY);
  Label->SetWidth(AWidth);
  Label->SetHeight(AHeight);
  Label->SetTextHAlign(AHAlign);
  Label->SetTextVAlign(valMiddle);
  Label->SetTextColor(TVector4f{0.95f, 0.9f, 0.75f, 1});
  Label->SetCaption(AText);
  GuiToolGiveFont(Label, AResource);
}

// Makes a button show one of the five looks as the game shows it.
void GuiToolShowLook(TXButton* AButton, Integer ALook)
{
  AButton->SetEnabled(true);
  switch (ALook) {
  case 1: AButton->SetCurrentProperty(AButton->DownProperty()); break;
  case 2:
    if (AButton->HoverEnabled())
      AButton->UpProperty()->Assign(*AButton->HoverProperty());
    break;
  case 3: AButton->SetCurrentProperty(AButton->CheckOnProperty()); break;
  case 4: AButton->SetEnabled(false); break;
  default: AButton->SetCurrentProperty(AButton->UpProperty()); break;
  }
}

Integer GuiToolTextWidth(TXResource& AResource, const String& AText)
{
  if (AResource.FontCollection()->Count() == 0)
    return Integer(AText.size()) * 8;
  return AResource.FontCollection()->GetItem(0)->Font()->MeasureText(AText).Width;
}

int GuiToolButtons(const TGuiToolOptions& AOptions)
{
  if (AOptions.Positional.size() != 1 || AOptions.Out.empty())
    throw EGuiToolUsage("buttons needs LIBRARY and --out OUT.png");
  if (!FileStreamExists(AOptions.Project))
    throw EGuiToolRefused(AOptions.Project + ": no such project file (give --project PRJ)");
  const TToolProject Tool(AOptions.Project);
  TXResource& Resource = *Tool.Project().Resource();
  TXButtonCollection& Library = *Resource.ButtonCollection();
  const String LibraryName = ToolEngineName(AOptions.Positional[0]);
  try {
    if (!Library.LoadFromFile(LibraryName))
      throw EGuiToolRefused(AOptions.Positional[0] + ": no such button library");
  } catch (const EReadError& E) {
    throw EGuiToolRefused(E.Message());
  }
  if (Library.Count() == 0)
    throw EGuiToolRefused(AOptions.Positional[0] + ": the library holds no template");
  for (Integer I = 0; I < Library.Count(); ++I)
    GuiToolGiveFont(Library.GetItem(I)->Button(), Resource);

  // The grid: a column of names, then one column a look.
  Integer CellW = 0, NameW = 0;
  std::vector<Integer> RowH;
  for (Integer I = 0; I < Library.Count(); ++I) {
    const TXButton* B = Library.GetItem(I)->Button();
    CellW = std::max({CellW, B->Width(), B->LogicWidth(), GuiToolTextWidth(Resource, "disabled")});
    NameW = std::max(NameW, GuiToolTextWidth(Resource, Library.GetItem(I)->Name()));
    RowH.push_back(std::max({B->Height(), B->LogicHeight(), 20}));
  }
  const Integer HeaderH = 24;
  Integer W = 2 * cGuiToolMargin + NameW + 5 * (cGuiToolGap + CellW);
  Integer H = 2 * cGuiToolMargin + HeaderH;
  for (const Integer R : RowH)
    H += R + cGuiToolGap;
  W = AOptions.Width ? AOptions.Width : (W + 3) / 4 * 4;
  H = AOptions.Height ? AOptions.Height : H;

  TQVRScene Scene(nullptr);
  auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->SetCameraStyle(csOrtho2D);
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(W);
  Viewer.SetHeight(H);
  Viewer.SetCamera(Camera);
  Viewer.Buffer()->SetBackgroundColor(0x201810);
  // The elements go before the scene: they refer to the project's materials and fonts.
  struct TFreeGui
  {
    TQVRScene& Scene;
    ~TFreeGui() { Scene.ObjectRoot()->FreeChildren(); }
  } FreeGui{Scene};

  auto* Panel = Scene.ObjectRoot()->AddNewChild<TXGuiBackground>();
  Panel->SetMaterialLibrary(Library.MaterialLibraryInterface()->MaterialLibrary());
  for (Integer P = 0; P < 9; ++P)
    Panel->SetPartName(TXGuiBackgroundPart(P), GuiToolPanelMaterials[P]);
  Panel->SetPositionX(cGuiToolMargin / 2);
  Panel->SetPositionY(cGuiToolMargin / 2);
  Panel->SetDrawnWidth(W - cGuiToolMargin);
  Panel->SetDrawnHeight(H - cGuiToolMargin);
  Panel->SetWidth(W - cGuiToolMargin);
  Panel->SetHeight(H - cGuiToolMargin);

  const Integer Left = cGuiToolMargin + NameW + cGuiToolGap;
  for (Integer L = 0; L < 5; ++L)
    GuiToolLabel(Panel, Resource, GuiToolLookNames[L], Left + L * (CellW + cGuiToolGap), cGuiToolMargin, CellW, HeaderH,
                 halMiddle);
  Integer Y = cGuiToolMargin + HeaderH + cGuiToolGap / 2;
  std::printf("gui-tool: %s: %d templates\n", AOptions.Positional[0].c_str(), Library.Count());
  for (Integer I = 0; I < Library.Count(); ++I) {
    const TXButtonItem* Item = Library.GetItem(I);
    const TXButton* Template = Item->Button();
    GuiToolLabel(Panel, Resource, Item->Name(), cGuiToolMargin, Y, NameW, RowH[size_t(I)], halLeft);
    for (Integer L = 0; L < 5; ++L) {
      TXButton* B = Library.CreateElement(Panel, Item->Name());
      B->SetHAlign(halLeft);
      B->SetVAlign(valTop);
      B->SetPositionX(Left + L * (CellW + cGuiToolGap));
      B->SetPositionY(Y + (RowH[size_t(I)] - std::max(B->Height(), B->LogicHeight())) / 2);
      B->SetVisible(true);
      // An uncaptioned template shows its name where the name fits (not on a scroll arrow).
      if (B->Caption().empty() && B->WideCaption().empty() &&
          GuiToolTextWidth(Resource, Item->Name()) <= std::max(B->Width(), B->LogicWidth()))
        B->SetCaption(Item->Name());
      GuiToolShowLook(B, L);
    }
    std::printf("  %-16s %3dx%-3d %-10s font %s\n", Item->Name().c_str(), Template->Width(), Template->Height(),
                ButtonStyleToStr(Template->ButtonStyle()).c_str(),
                Template->FontName().empty() ? "(the first)" : Template->FontName().c_str());
    Y += RowH[size_t(I)] + cGuiToolGap;
  }

  Viewer.Render();
  const std::unique_ptr<TQVRBitmap32> Frame = Viewer.Buffer()->CaptureBitmap32();
  if (!Frame || Frame->IsEmpty())
    throw Exception("the buttons did not render");
  WriteBitmapPng(AOptions.Out, *Frame);
  std::printf("gui-tool: %s, %dx%d\n", AOptions.Out.c_str(), Frame->Width(), Frame->Height());
  return 0;
}

// A layer the size of the picture built from a layout with the project's libraries, drawn once.
struct TGuiToolLayoutScene
{
  explicit TGuiToolLayoutScene(const TGuiToolOptions& AOptions)
  {
    if (AOptions.Positional.size() != 1)
      throw EGuiToolUsage("a LAYOUT file is needed");
    if (!FileStreamExists(AOptions.Project))
      throw EGuiToolRefused(AOptions.Project + ": no such project file (give --project PRJ)");
    const String Name = ToolEngineName(AOptions.Positional[0]);
    if (!FileStreamExists(Name))
      throw EGuiToolRefused(AOptions.Positional[0] + ": no such layout");
    TQVRParserEx Document;
    if (!Document.LoadFromFile(Name))
      throw EGuiToolRefused(Format("%s: not a layout (no property tree, line %d)", AOptions.Positional[0],
                                   Document.ErrorLine() + 1));
    Tool = std::make_unique<TToolProject>(AOptions.Project);
    TXResource& Resource = *Tool->Project().Resource();
    Width = AOptions.Width ? AOptions.Width : 800;
    Height = AOptions.Height ? AOptions.Height : 600;
    Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->SetCameraStyle(csOrtho2D);
    Viewer.SetWidth(Width);
    Viewer.SetHeight(Height);
    Viewer.SetCamera(Camera);
    Viewer.Buffer()->SetBackgroundColor(0x201810);
    Layer = Scene.ObjectRoot()->AddNewChild<TXGuiLayer>();
    TXGuiCollections Collections;
    Collections.SetButtonCollection(Resource.ButtonCollection());
    Collections.SetFontCollection(Resource.FontCollection());
    Collections.SetWideFontCollection(Resource.WideFontCollection());
    Layer->SetCollections(Collections);
    Layer->SetMaterialLibrary(Resource.ButtonCollection()->MaterialLibraryInterface()->MaterialLibrary());
    try {
      Layer->LoadFromDocument(Document, Name);
      for (Integer I = 1; I < AOptions.Apply; ++I)
        Layer->ApplyLayout(Layer, Name);
    } catch (const EReadError& E) {
      throw EGuiToolRefused(E.Message());
    }
    // As the GUI root sizes its layers: the whole picture.
    Layer->SetWidth(Width);
    Layer->SetHeight(Height);
    ApplyLayoutPreview(*Layer, Document.Section(0) ? Document.Section(0)->FindKey("Preview") : nullptr,
                       [](const String& AWhy) { std::fprintf(stderr, "gui-tool: %s\n", AWhy.c_str()); });
    // Twice: what a frame measures (an edit box's scroll) shows in the next.
    Viewer.Render();
    Viewer.Render();
  }
  // The elements go before the scene: they refer to the project's materials and fonts.
  ~TGuiToolLayoutScene() { Scene.ObjectRoot()->FreeChildren(); }
  TGuiToolLayoutScene(const TGuiToolLayoutScene&) = delete;
  TGuiToolLayoutScene& operator=(const TGuiToolLayoutScene&) = delete;

  std::unique_ptr<TToolProject> Tool;
  TQVRScene Scene{nullptr};
  TQVRCamera* Camera = nullptr;
  TQVRMemoryViewer Viewer{nullptr};
  TXGuiLayer* Layer = nullptr;
  Integer Width = 0, Height = 0;
};

Integer GuiToolCountElements(const TQVRBaseSceneObject* AElement)
{
  Integer N = 1;
  for (const TQVRBaseSceneObject* C : AElement->Children())
    if (dynamic_cast<const TQVRBaseGui*>(C))
      N += GuiToolCountElements(C);
  return N;
}

int GuiToolRender(const TGuiToolOptions& AOptions)
{
  if (AOptions.Out.empty())
    throw EGuiToolUsage("render needs LAYOUT and --out OUT.png");
  const TGuiToolLayoutScene L(AOptions);
  const std::unique_ptr<TQVRBitmap32> Frame = L.Viewer.Buffer()->CaptureBitmap32();
  if (!Frame || Frame->IsEmpty())
    throw Exception("the layout did not render");
  WriteBitmapPng(AOptions.Out, *Frame);
  std::printf("gui-tool: %s: %d elements\ngui-tool: %s, %dx%d\n", AOptions.Positional[0].c_str(),
              GuiToolCountElements(L.Layer), AOptions.Out.c_str(), Frame->Width(), Frame->Height());
  return 0;
}

void GuiToolPrintTree(const TQVRBaseGui* AElement, Integer ADepth)
{
  const auto* Control = dynamic_cast<const TQVRBaseGuiControl*>(AElement);
  const TRect& R = AElement->ScreenRect();
  std::printf("%d \"%s\" %s %d %d %d %d\n", ADepth, Control ? Control->Name().c_str() : "", AElement->ClassName().c_str(),
              R.Left, R.Top, R.Right, R.Bottom);
  for (const TQVRBaseSceneObject* C : AElement->Children())
    if (const auto* G = dynamic_cast<const TQVRBaseGui*>(C))
      GuiToolPrintTree(G, ADepth + 1);
}

int GuiToolTree(const TGuiToolOptions& AOptions)
{
  if (!AOptions.Out.empty())
    throw EGuiToolUsage("tree prints the tree; it takes no --out");
  const TGuiToolLayoutScene L(AOptions);
  GuiToolPrintTree(L.Layer, 0);
  return 0;
}

// A project of the given file, headless, with its libraries.
std::unique_ptr<TXProject> GuiToolProject(const TGuiToolOptions& AOptions)
{
  if (!FileStreamExists(AOptions.Project))
    throw EGuiToolRefused(AOptions.Project + ": no such project file (give --project PRJ)");
  return std::unique_ptr<TXProject>(TXProject::CreateForView(nullptr, AOptions.Project, vmMemory));
}

int GuiToolMiniMap(const TGuiToolOptions& AOptions)
{
  if (AOptions.Positional.size() != 1 || AOptions.Out.empty())
    throw EGuiToolUsage("minimap needs MAP and --out OUT.png");
  TManualEventLoop Loop;
  TQVRApplicationFileIO FileIO(nullptr);
  const String MapName = ToolEngineName(AOptions.Positional[0]);
  if (!FileStreamExists(MapName))
    throw EGuiToolRefused(AOptions.Positional[0] + ": no such map file");
  std::unique_ptr<TXProject> Project = GuiToolProject(AOptions);
  if (!Project->LoadMapFromFile(MapName))
    throw EGuiToolRefused(AOptions.Positional[0] + ": " + Project->LastMapError());
  TXRenderTree* Tree = Project->RenderTree();
  TXMiniMap& M = *Tree->MiniMap();
  const Integer N = AOptions.Width ? AOptions.Width : 256;
  M.SetTextureWidth(N);
  M.SetTextureHeight(N);
  M.SetWidth(Single(N));
  M.SetHeight(Single(N));
  M.Position()->SetPoint(0, 0, 0);
  M.SetHAlign(halLeft);
  M.SetVAlign(valBottom);
  M.SetZoom(AOptions.Zoom);
  M.SetTargetObject(Tree);
  M.SetCamera(Tree->Scene()->CameraRoot()->AddNewChild<TQVRCamera>());
  M.UpdateView();
  if (M.Picture().Empty())
    throw Exception("the mini-map picture did not render");
  const TXMMPrimitiveItem* Kind = M.PrimitiveItems().GetItem(0);
  Integer Objects = 0;
  for (Integer P = 0; Kind && P < Project->Players()->GetPlayerCount(); ++P) {
    const TXPlayer* Player = Project->Players()->GetPlayer(P);
    for (Integer O = 0; O < Player->GetGameObjectCount(); ++O) {
      const TVector3f At = Player->GetGameObject(O)->Position()->GetAsAffineVector();
      M.AddPrimitive(Kind->Name)->SetPosition(At.X, At.Z);
      ++Objects;
    }
  }
  const Single Side = Single(std::max(M.MapWidth(), M.MapHeight())) / 8;
  const Single CX = AOptions.Camera.X, CZ = AOptions.Camera.Y;
  M.SetFrustumVisible(true);
  M.SetViewCorners({TVector3f{CX - Side, 0, CZ - Side}, TVector3f{CX + Side, 0, CZ - Side},
                    TVector3f{CX + Side, 0, CZ + Side}, TVector3f{CX - Side, 0, CZ + Side}});

  // The sprite alone, in a view of its size; the view's camera stands where the mini-map follows.
  TQVRScene Scene(nullptr);
  auto* Camera = Scene.CameraRoot()->AddNewChild<TQVRCamera>();
  Camera->SetCameraStyle(csOrtho2D);
  Camera->Position()->SetPoint(CX, 0, CZ);
  auto* Draw = Scene.ObjectRoot()->AddNewChild<TQVRDirectOpenGL>();
  Draw->SetUseBuildList(false);
  Draw->OnRender = [&M](TQVRBaseSceneObject*, TQVRRenderContextInfo& ARci) { M.RenderContent(ARci, true, false); };
  TQVRMemoryViewer Viewer(nullptr);
  Viewer.SetWidth(N);
  Viewer.SetHeight(N);
  Viewer.SetCamera(Camera);
  Viewer.Buffer()->SetBackgroundColor(0);
  Viewer.Render();
  const std::unique_ptr<TQVRBitmap32> Frame = Viewer.Buffer()->CaptureBitmap32();
  if (!Frame || Frame->IsEmpty())
    throw Exception("the mini-map did not render");
  WriteBitmapPng(AOptions.Out, *Frame);
  std::printf("gui-tool: %s: map %dx%d, %d objects, picture %dx%d\n", AOptions.Positional[0].c_str(), M.MapWidth(),
              M.MapHeight(), Objects, N, N);
  std::printf("central=%g,%g\n", M.CentralX(), M.CentralY());
  if (AOptions.HasPoint)
    std::printf("map=%g,%g\n", M.ScreenToMapX(AOptions.Point.X, N), M.ScreenToMapY(AOptions.Point.Y, N));
  return 0;
}

int GuiToolCursors(const TGuiToolOptions& AOptions)
{
  if (AOptions.Positional.size() != 1 || AOptions.Out.empty())
    throw EGuiToolUsage("cursors needs LIBRARY and --out OUT.png");
  TManualEventLoop Loop;
  TQVRApplicationFileIO FileIO(nullptr);
  TXCursorsCollection Library;
  const String LibraryName = ToolEngineName(AOptions.Positional[0]);
  try {
    if (!Library.LoadFromFile(LibraryName))
      throw EGuiToolRefused(AOptions.Positional[0] + ": no such cursor library");
  } catch (const EReadError& E) {
    throw EGuiToolRefused(E.Message());
  }
  if (Library.Count() == 0)
    throw EGuiToolRefused(AOptions.Positional[0] + ": the library holds no cursor");
  std::vector<TCursorImage> Images(size_t(Library.Count()));
  Integer CellW = 0, CellH = 0;
  std::printf("gui-tool: %s: %d cursors, %s\n", AOptions.Positional[0].c_str(), Library.Count(),
              Library.UseIconCursors() ? "system cursors" : "sprites");
  for (Integer I = 0; I < Library.Count(); ++I) {
    const TXCursorItem* C = Library.GetItem(I);
    try {
      ReadCursorIcon(C->FileIcon, C->SpotX, C->SpotY, Images[size_t(I)]);
    } catch (const Exception& E) {
      std::fprintf(stderr, "gui-tool: cursor %s: %s\n", C->Name.c_str(), E.Message().c_str());
    }
    const TBitmap& P = Images[size_t(I)].Picture;
    CellW = std::max(CellW, P.Width());
    CellH = std::max(CellH, P.Height());
    std::printf("  %-12s %3d  %dx%d hot spot %d,%d\n", C->Name.c_str(), C->Cursor, P.Width(), P.Height(),
                Images[size_t(I)].SpotX, Images[size_t(I)].SpotY);
  }
  if (CellW == 0)
    throw EGuiToolRefused(AOptions.Positional[0] + ": no cursor picture could be read");
  // Columns of (picture over a checker board, mask); one row a cursor.
  const Integer Gap = 8, W = Gap + 2 * (CellW + Gap), H = Gap + Library.Count() * (CellH + Gap);
  TBitmap Sheet(W, H, pf32bit);
  for (Integer Y = 0; Y < H; ++Y)
    for (Integer X = 0; X < W; ++X)
      Sheet.SetPixel(X, Y, 0x303030);
  for (Integer I = 0; I < Library.Count(); ++I) {
    const TCursorImage& Image = Images[size_t(I)];
    TBitmap Mask, Color;
    CursorMaskAndColor(Image.Picture, Mask, Color);
    const Integer Top = Gap + I * (CellH + Gap);
    for (Integer Y = 0; Y < Image.Picture.Height(); ++Y)
      for (Integer X = 0; X < Image.Picture.Width(); ++X) {
        const Byte* S = Image.Picture.ScanLine(Y) + X * 4;
        const Integer Checker = ((X / 4 + Y / 4) % 2) ? 0x90 : 0x60, A = S[3];
        const auto Mix = [&](Integer AC) { return (AC * A + Checker * (255 - A)) / 255; };
        Sheet.SetPixel(Gap + X, Top + Y, TColor(Mix(S[2]) | Mix(S[1]) << 8 | Mix(S[0]) << 16));
        const Byte G = Mask.ScanLine(Y)[X * 3];
        Sheet.SetPixel(2 * Gap + CellW + X, Top + Y, TColor(G | G << 8 | G << 16));
      }
    Sheet.SetPixel(Gap + Image.SpotX, Top + Image.SpotY, 0xFF00FF);
  }
  TQVRBitmap32 Out;
  Out.Assign(&Sheet);
  WriteBitmapPng(AOptions.Out, Out);
  std::printf("gui-tool: %s, %dx%d\n", AOptions.Out.c_str(), W, H);
  return 0;
}

const char* const GuiToolUsageText = "usage: gui-tool buttons LIBRARY [--project PRJ] [--size WxH] --out OUT.png\n"
                                     "       gui-tool render LAYOUT [--project PRJ] [--size WxH] [--apply N] --out OUT.png\n"
                                     "       gui-tool tree LAYOUT [--project PRJ] [--size WxH] [--apply N]\n"
                                     "       gui-tool minimap MAP [--project PRJ] [--size N] [--zoom Z] [--camera X,Z] [--point PX,PY] --out OUT.png\n"
                                     "       gui-tool cursors LIBRARY --out OUT.png\n"
                                     "       gui-tool keys TEXT\n"
                                     "       gui-tool sample [--project PRJ] [--size WxH] [--progress P] --out OUT.png\n"
                                     "       gui-tool click LAYOUT [--project PRJ] [--settings FILE] --at X,Y[,left|right] ... [--key NAME] ...\n"
                                     "       gui-tool progress --stages W,W,... --set STAGE=PERCENT ...\n";

int GuiToolUsage(const String& AWhy) { return UsageError(GuiToolUsageText, AWhy); }

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(GuiToolUsageText);
  ToolPrepareHeadless();
  // The GUI's states compile against every unit, as in the programs.
  SetScriptUnitsHook(&XRegisterScriptUnits);
  // A file that is missing or does not parse is refused with its name on its own line.
  SetDebugLogSink([](TDebugLogKind AKind, const String& AMessage) {
    if (AKind == dlkError && AMessage.rfind("FileStreamExists : ", 0) != 0 && AMessage.rfind("CreateFileStream : ", 0) != 0 &&
        AMessage.rfind("Parser load error : ", 0) != 0)
      std::fprintf(stderr, "%s\n", NativePathsIn(AMessage).c_str());
  });
  const std::vector<String> Args(argv + 1, argv + argc);
  try {
    if (Args.empty())
      return GuiToolUsage("a command is missing");
    if (Args[0] == "keys")
      return GuiToolKeys(Args);
    if (Args[0] == "buttons")
      return GuiToolButtons(GuiToolParse(Args));
    if (Args[0] == "render")
      return GuiToolRender(GuiToolParse(Args));
    if (Args[0] == "tree")
      return GuiToolTree(GuiToolParse(Args));
    if (Args[0] == "minimap")
      return GuiToolMiniMap(GuiToolParse(Args));
    if (Args[0] == "cursors")
      return GuiToolCursors(GuiToolParse(Args));
    if (Args[0] == "sample")
      return GuiToolSample(Args);
    if (Args[0] == "click")
      return GuiToolClick(Args);
    if (Args[0] == "progress")
      return GuiToolProgress(Args);
    return GuiToolUsage("unknown command " + Args[0]);
  } catch (const EGuiToolUsage& E) {
    return GuiToolUsage(E.Message());
  } catch (const Exception& E) {
    std::fprintf(stderr, "gui-tool: %s\n", NativePathsIn(E.Message()).c_str());
    return 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "gui-tool: %s\n", E.what());
    return 1;
  }
}
