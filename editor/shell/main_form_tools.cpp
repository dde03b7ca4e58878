// The main window's tool window commands: the table of the Tools, Advanced, Module, Window and Help
// menus, each command opening its window through the window table bound to what it edits in the
// current map, and the commands of its own (Editor Help).
#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QUrl>

#include <filesystem>
#include <set>

#include "editor/shell/main_form.h"
#include "editor/shell/tool_commands.h"
#include "editor/shell/window_table.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "game/project/edit_manager.h"
#include "game/project/project.h"
#include "platform/paths.h"
#include "rtl/codepage.h"
#include "rtl/strings.h"

namespace {

// Milliseconds given to the status bar with each message, so a text goes away by itself after
// eight seconds.
constexpr int cStatusMessageMs = 8000;

// The Own field of a table row holds a plain function that takes the form, so this forwards to the
// method.
void MainEditorHelp(TMainForm& AMain)
{
  AMain.EditorHelpClick();
}

// Each row names the menu, the item's object name, the caption, the shortcut, the window's class,
// what the window edits, how it is shown, the flags and an own function; rows that stop early take
// the defaults. Items appear in their menu in the order of the rows. A row has a window class, an
// own function, or tcfNoCommand, which makes an item with no action behind it.
const std::vector<TXToolCommand>& MainToolCommands()
{
  // Built once at the first call and constant from then on, so the rows keep their addresses. The
  // menu actions made in AddToolCommands and the result of FindToolCommand refer straight to these
  // rows; a table rebuilt at each call would leave them dangling.
  static const std::vector<TXToolCommand> Commands = {
      {"Tools", "ToolsRandomlyRotateItem", "Randomly Rotate", "", nullptr, "", tsBeside, tcfNoCommand},
      {"Tools", "ToolsRandomlyScaleItem", "Randomly Scale", "", nullptr, "", tsBeside, tcfNoCommand},
      {"Tools", "ToolsRandomlyDispersitionItem", "Randomly Dispersition", "", nullptr, "", tsBeside, tcfNoCommand},
      {"Tools", "ToolsRandomlyActorItem", "Randomly Actor", "", nullptr, "", tsBeside, tcfNoCommand},
      {"Tools", "ToolsRandomlyMaterialItem", "Randomly Material", "", nullptr, "", tsBeside, tcfNoCommand},
      {"Tools", "ToolsCaptureItem", "Capture ...", "", "TFormCapture", "the project"},

      {"Advanced", "AdvancedPlayerItem", "&Player...", "", "TFormPlayers", "the project's players"},
      {"Advanced", "AdvancedGroupsItem", "&Groups...", "", "TFormGroups", "the project's players"},
      {"Advanced", "AdvancedInitMapItem", "Init Map...", "", "TFormInitMachine", "the project"},
      {"Advanced", "AdvancedMapGeneratorItem", "Map Generator...", "", "TFormMapGen", "the project"},
      {"Advanced", "AdvancedResetHeightFieldItem", "Reset Height Field...", "", "TResetHeightFieldDlg", "the project"},
      {"Advanced", "AdvancedReplaceTilesItem", "Replace Tiles...", "", "TReplaceTilesDlg", "the project"},
      {"Advanced", "AdvancedReplaceUnitsItem", "Replace Units...", "", "TReplaceUnitsDlg", "the project"},
      {"Advanced", "AdvancedMakeGlobalMapItem", "Make Global Map...", "", "TGlobalMapForm", "the project"},
      {"Advanced", "AdvancedDecalConnectionItem", "Decal Connection...", "", "TDecalConnectionForm", "the project"},
      {"Advanced", "AdvancedCadencerItem", "Cadencer...", "", "TFormCandencerSetup", "the project"},
      {"Advanced", "AdvancedTerrainBorderItem", "Terrain Border...", "", "TFormTerrainBorders", "the terrain's borders"},
      {"Advanced", "AdvancedCameraItem", "Camera...", "", "TCameraEditForm", "the project's current camera"},
      {"Advanced", "AdvancedCameraTrackItem", "Camera Track...", "", "TCameraTrackListEditForm", "the map's camera track list"},
      {"Advanced", "AdvancedScenarioItem", "Scenario...", "", "TFormScenarios", "the players' scenario list"},
      {"Advanced", "AdvancedCollisionItem", "Collision...", "", "TCollisionForm", "the project's map"},
      {"Advanced", "AdvancedMapInfoItem", "Map Info...", "", "TFormMapInfo", "the project"},
      {"Advanced", "AdvancedQueryStateMachineItem", "Query State Machine...", "", "TAIXEditor",
       "the query machine's state machine", tsModal, tcfLibraryCommand},
      {"Advanced", "AdvancedTriggerItem", "Trigger", "", "TFormTriggerEditor", "the project"},
      {"Advanced", "AdvancedAIRegionItem", "AI Region...", "", "TFormAIRegion", "the map's AI region manager"},
      {"Advanced", "AdvancedObjectManagerItem", "Object Manager...", "F11", "TfrmObjectManager", "the project's players",
       tsModalUnbound, tcfEditOnly},
      {"Advanced", "AdvancedGUIItem", "G&UI...", "", "TGUIEditor", "the render tree's GUI root", tsBeside, tcfSetsModified},
      {"Advanced", "AdvancedModifyTilesetItem", "Modify Tileset...", "", "TNewMapDlg", "the map's tile set", tsModal,
       tcfLibraryCommand},
      {"Advanced", "AdvancedModifyTilesetSeasonItem", "Modify Tileset Season...", "", "TNewMapDlg",
       "the map's tile set and season", tsModal, tcfLibraryCommand},
      {"Advanced", "AdvancedRefreshDecalsItem", "Refresh Decals...", "Ctrl+Alt+R", "TDecalConnectionForm",
       "the map's decals", tsBeside, tcfLibraryCommand},
      {"Advanced", "AdvancedAdjustCliffLevelsItem", "Adjust Cliff Levels...", "", nullptr, "", tsBeside, tcfNoCommand},
      {"Advanced", "AdvancedReplaceCliffTypeItem", "Replace Cliff Type...", "", nullptr, "", tsBeside, tcfNoCommand},
      {"Advanced", "AdvancedMemoryInfoItem", "Memory Info...", "", "TFormMemoryInfo", "the process's memory manager"},

      {"Module", "ModuleAmbientSoundItem", "Ambient Sound", "", "TFormAmbientSound", "the map's ambient sound threads"},
      {"Module", "ModuleSoundVolumesItem", "Sound Volumes", "", "TFormSoundVolumes", "the sound volumes and the project"},
      {"Module", "ModulePFXManagerItem", "PFX Manager", "", "TFormPFXManager", "the resource's particle effects"},
      {"Module", "ModulePFXSourceItem", "PFX Source", "", "TFormPFXSourceEditor", "the resource's particle effect sources"},
      {"Module", "ModuleTilesetItem", "Tileset", "", "TFormQVRMaterialLibrary", "the height field's material library", tsModal},
      {"Module", "ModuleEnvironmentItem", "Environment", "", "TEnvironmentForm", "the render tree's environment"},
      {"Module", "ModuleArrowBrushItem", "Arrow Brush", "", "TFormArrowBrush", "the render tree's arrow brush"},
      {"Module", "ModuleStretchBrushItem", "Stretch Brush", "", "TFormStretchBrush", "the render tree's stretch brush"},
      {"Module", "ModuleSelectionBrushItem", "Selection Brush", "", "TSelectionBrushForm", "the render tree's selection brush",
       tsModal},
      {"Module", "ModuleTileCollisionTagsItem", "Tile Collision Tags", "", "TTileCollisionTagCollectionForm",
       "the resource's tile blocks and tile collision tags"},
      {"Module", "ModuleAngleCollisionTagsItem", "Angle Collision Tags", "", "TAngleCollisionTagCollectionForm",
       "the resource's angle collision tags"},
      {"Module", "ModuleWatersItem", "Waters", "", "TFormWaters", "the map's water manager"},
      {"Module", "ModuleWaterFieldsItem", "Water Fields", "", "TWaterFieldsForm", "the map's water fields"},
      {"Module", "ModulePseudoHDRItem", "Pseudo HDR", "", "TPHDRForm", "the map's HDR presets"},
      {"Module", "ModuleLightShaderItem", "Light Shader", "", "TLightShaderForm", "the shadow map's light shader"},
      {"Module", "ModuleCoverItem", "Cover", "", "TFormCover", "the project"},
      {"Module", "ModuleProjectLibraryItem", "Project Library", "", "TFormProject", "the project", tsModal},
      {"Module", "ModuleResourceLibraryItem", "Resource Library", "", "TFormResource", "the project", tsModal},
      {"Module", "ModuleMaterialCollectionItem", "Material Collection", "", "TFormMaterialLibraryInterfaceCollection",
       "the project", tsModal},
      {"Module", "ModuleLODActorLibraryItem", "LODActor Library", "", "TFormLODActorLibrary", "the project", tsModal},
      {"Module", "ModuleRacesLibraryItem", "Races Library", "", "TFormRaceList", "the project's races", tsModalUnbound},
      {"Module", "ModuleSoundManagerItem", "Sound Manager", "", "TFormSoundManager", "the project's sound manager"},
      {"Module", "ModuleSoundCollectionItem", "Sound Collection", "", "TFormSoundCollection", "the resource's sounds"},
      {"Module", "ModuleButtonCollectionItem", "Button Collection", "", "TFormButtonCollection", "the resource's buttons",
       tsModal},
      {"Module", "ModuleBrushMaterialCollectionItem", "Brush Material Collection", "", "TFormMaterialLibrary",
       "the resource's brush materials", tsModal},
      {"Module", "ModuleDecalCollectionItem", "Decal Collection", "", "TFormDecalCollection", "the resource's decals"},
      {"Module", "ModuleFontCollectionItem", "Font Collection", "", "TFormFontCollection", "the resource's fonts"},
      {"Module", "ModuleCursorCollectionItem", "Cursor Collection", "", "TFormCursorCollection", "the resource's cursors"},
      {"Module", "ModuleAnimationLibraryItem", "Animation library", "", "TFormAnimationsLibrary",
       "the resource's animation library", tsModal},
      {"Module", "ModuleTrackPointLibraryItem", "TrackPoint Library", "", "TFormTrackPointLibrary",
       "the resource's track point library", tsModal},
      {"Module", "ModuleLightPatternsLibraryItem", "LightPatterns Library", "", "TLightPatternForm", "the project"},
      {"Module", "ModuleStateMachinesItem", "StateMachines Collection", "", "TFormStateMachines",
       "the project and the races' state machines", tsModal},
      {"Module", "ModuleLocaleTableItem", "Locale Table", "", "TFormLocaleTableList", "the resource's locale tables",
       tsModal},

      {"Window", "WindowShowSecondViewerItem", "Show Second Viewer", "", "TFormSecondViewer", "the project"},

      {"Help", "HelpAbout", "&About...", "", "TAboutBox", "the project", tsModal},
      {"Help", "HelpEditorHelpItem", "Editor Help...", "", nullptr, "", tsBeside, 0, MainEditorHelp},
  };
  return Commands;
}

// Drops the '&' that marks a menu's access key, so that captions can be compared and listed:
// "G&UI..." becomes "GUI...". A doubled "&&" disappears too, and the trailing dots stay.
String CaptionWithoutAmpersand(const String& ACaption)
{
  String Text;
  for (char C : ACaption)
    if (C != '&')
      Text += C;
  return Text;
}

// The tool library's command that stands for ACommand: the same menu, and its name or its caption.
const TXToolMenuCommand* LibraryCommandFor(const TXToolCommand& ACommand)
{
  // The menu must be the same, and then either the name is equal or the captions agree without
  // their access keys and without regard to case. The dots count: "Cover" and "Cover..." differ.
  // The first match in the library's order wins. The result points into the library's own list, so
  // that list must keep its elements in place while menu actions hold the pointer.
  for (const TXToolMenuCommand& C : ToolMenuCommands())
    if (C.Menu == ACommand.Menu &&
        (C.Name == ACommand.Name || SameText(CaptionWithoutAmpersand(C.Caption), CaptionWithoutAmpersand(ACommand.Caption))))
      return &C;
  // Null tells AddToolCommands to run the row through RunToolCommand, or to give it no action if
  // it has tcfNoCommand.
  return nullptr;
}

}  // namespace

// Hands out the table itself and not a copy, so pointers to its rows compare equal to those from
// FindToolCommand.
const std::vector<TXToolCommand>& ToolCommandTable()
{
  return MainToolCommands();
}

// Looks a row up by its item's object name, such as "AdvancedCameraItem", not by its caption. The
// pointer stays valid until the program ends; an unknown name gives null.
const TXToolCommand* FindToolCommand(const String& AName)
{
  for (const TXToolCommand& C : MainToolCommands())
    if (AName == C.Name)
      return &C;
  return nullptr;
}

// Gives one line per row that names a window, in the form
// "Advanced|Player...|TFormPlayers|registered". Rows without a window class, such as Editor Help,
// are left out. The last part says whether the window table has a row for the class;
// RunToolCommand asks for more, since that row must also have a Get that returns a window.
std::vector<String> ToolCommandListing()
{
  std::vector<String> Lines;
  for (const TXToolCommand& C : MainToolCommands())
    if (C.Window)
      Lines.push_back(String(C.Menu) + "|" + CaptionWithoutAmpersand(C.Caption) + "|" + C.Window + "|" +
                      (FindToolWindow(C.Window) ? "registered" : "not registered"));
  return Lines;
}

// Fills one menu in two passes: first the table's rows for AMenuName, then the tool library's
// commands for that menu which no row has taken. AMenu may be null; the menu is then made when its
// first item turns up. The result is the menu used, or null if none was given and no command
// belongs to it.
QMenu* TMainForm::AddToolCommands(QMenu* AMenu, const char* AMenuName)
{
  QMenu* Menu = AMenu;
  // Called before each item is added, so that a menu without commands leaves no empty entry in the
  // menu bar.
  const auto Ensure = [&] {
    if (!Menu) {
      // For "Tools" the title becomes "&Tools" and the object name "ToolsMenuItem".
      Menu = MainMenu->addMenu(QString("&") + AMenuName);
      Menu->setObjectName(QString(AMenuName) + "MenuItem");
    }
  };
  // Library commands already standing for a row of the table. The second pass skips them, so a
  // command does not appear twice in the menu. They are told apart by address.
  std::set<const TXToolMenuCommand*> Used;
  for (const TXToolCommand& C : MainToolCommands()) {
    if (String(C.Menu) != AMenuName)
      continue;
    Ensure();
    // A matching library command takes over the action of the row, while the name and the caption
    // still come from the table.
    const TXToolMenuCommand* Library = LibraryCommandFor(C);
    std::function<void()> Run;
    // The library's command runs directly and does not pass through RunToolCommand, so the project
    // test, the edit mode test and the modified mark there do not apply to it. The row's
    // tcfNoCommand has no effect either once a library command is found.
    if (Library) {
      Used.insert(Library);
      Run = [this, Library] { Library->Run(*this); };
    } else if (!(C.Flags & tcfNoCommand)) {
      // The action keeps a reference to the row, which holds because the table is static. With
      // tcfNoCommand this branch is skipped and Run stays empty.
      Run = [this, &C] { RunToolCommand(C); };
    }
    // The row's own shortcut comes first, and an empty one falls back to the library's. Object
    // Manager keeps its F11 whatever the library says, while a row with "" takes the library's
    // shortcut if there is a library command.
    const String Shortcut = *C.Shortcut || !Library ? String(C.Shortcut) : Library->Shortcut;
    AddItem(Menu, C.Name, C.Caption, Shortcut.c_str(), std::move(Run));
  }
  // Second pass: what the library adds to this menu beyond the table goes after the table's items,
  // in the library's order.
  for (const TXToolMenuCommand& Command : ToolMenuCommands())
    if (Command.Menu == AMenuName && !Used.count(&Command)) {
      Ensure();
      // The function is copied into the action, so here the action does not depend on the
      // library's entry after the menu is built.
      AddItem(Menu, Command.Name.c_str(), Command.Caption.c_str(), Command.Shortcut.c_str(),
              [this, Run = Command.Run] { Run(*this); });
    }
  return Menu;
}

// Runs one row of the table. The tests go from the general to the particular: a project must be
// open, an own function ends the matter, the mode must fit, and the window must be obtainable.
// Only then is the project marked as changed and the window shown.
void TMainForm::RunToolCommand(const TXToolCommand& ACommand)
{
  if (!FProject)
    return;
  // An own function replaces all the window handling below, so the flags and the Show value of
  // such a row are not looked at here.
  if (ACommand.Own) {
    ACommand.Own(*this);
    return;
  }
  // A command for edit mode does nothing, without a message, while the project is in another mode.
  // Object Manager is such a row.
  if ((ACommand.Flags & tcfEditOnly) && FProject->Mode() != pmEdit)
    return;
  // Null for a row without a window class and for a class that the window table does not know.
  // Both end in the status message below.
  const TXToolWindowRow* Row = ACommand.Window ? FindToolWindow(ACommand.Window) : nullptr;
  // A library's own command (Modify Tileset) is the only way to its window.
  QWidget* Window = Row && Row->Get && !(ACommand.Flags & tcfLibraryCommand) ? Row->Get(*this) : nullptr;
  // The text names the window's class, as in "Not available yet: TNewMapDlg", or the caption if
  // the row has no class. A tcfLibraryCommand row that gets here ends in this message too, because
  // its window was not asked for above.
  if (!Window) {
    ShowStatusMessage(String("Not available yet: ") + (ACommand.Window ? ACommand.Window : ACommand.Caption));
    return;
  }
  // Set before the window opens, so the project counts as changed even if the user closes the
  // window without an edit. It comes after the window test, so a command that could not open
  // leaves the mark alone.
  if (ACommand.Flags & tcfSetsModified)
    FProject->EditManager()->Changed = true;
  // A window beside the main one is opened by its class name, and the command ends here. The steps
  // below are for the modal kinds.
  if (ACommand.Show == tsBeside) {
    OpenToolWindow(*this, ACommand.Window);
    return;
  }
  // The row binds the window (and shows it beside the main window); then it runs modally.
  if (Row->Open)
    Row->Open(*this, *Window);
  // Binding must come before this call, since the window is used while it runs, and unbinding
  // after it. A tsModalUnbound window lets go of what it edited once it closes; a tsModal window
  // keeps its binding.
  ShowToolWindowModal(*Window);
  if (ACommand.Show == tsModalUnbound && Row->Unbind)
    Row->Unbind(*Window);
}

// Opens the "help" folder inside the program's folder in the desktop's file browser, or tells the
// user that it is not there.
void TMainForm::EditorHelpClick()
{
  const std::filesystem::path Help = std::filesystem::path(NativeProgramFolder()) / "help";
  // With an error code, is_directory reports a failed look at the path as false instead of
  // throwing, so an unreadable path also ends in the message.
  std::error_code NoFolder;
  if (!std::filesystem::is_directory(Help, NoFolder)) {
    ShowMessage(u"Help files not found");
    return;
  }
  // Why: Linux has no shell verb "explore"; the desktop's file browser opens the folder, no shell
  // involved.
  QDesktopServices::openUrl(QUrl::fromLocalFile(Utf8ToQString(Help.string())));
}

// AText is in the program's 8-bit code page and is converted for Qt. A new message replaces the
// one still showing.
void TMainForm::ShowStatusMessage(const String& AText)
{
  StatusBar->showMessage(AnsiToQString(AText), cStatusMessageMs);
}

// Converts back to the 8-bit code page. Once the message has timed out the result is an empty
// string.
String TMainForm::StatusMessage() const
{
  return QStringToAnsi(StatusBar->currentMessage());
}
