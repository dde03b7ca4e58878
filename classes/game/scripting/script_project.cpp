// script_project.cpp - the Project unit's host functions: the project: modes, maps, settings, world
// queries, picking and terrain editing.
//
// Project control: the mode, the deferred requests (a map to load or generate, closing) that the
// project carries out between frames, switching to another of the product's programs or restarting,
// the display modes, the options of the settings screens by key, render and view settings, the game
// clock, scenarios, locale texts, the map's snapshot and the camera list files. Without a project
// getters give their failure values and setters do nothing.
//
// Files a script names are confined as the Misc unit's are (script_storage.h): written only inside
// the save folder (in the editor also the program folder). SwitchApplication starts only the
// product's own programs from the program folder, with the parameter text split into arguments, and
// requests the close only when the start succeeded.
#include "game/scripting/script_project.h"

#include <cmath>

#include "game/environment/clouds.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/environment.h"
#include "game/environment/sky_dome.h"
#include "game/environment/sound_manager.h"
#include "game/gui/locale_table.h"
#include "game/lan/record_manager.h"
#include "game/objects/space_partition.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/game_manager.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/scenario.h"
#include "game/project/scene/camera_list.h"
#include "game/render/light_shader.h"
#include "game/render/pfx.h"
#include "game/render/phdr_presets.h"
#include "game/render/render.h"
#include "game/render/render_objects.h"
#include "game/render/water_types.h"
#include "game/script_host/binding_table.h"
#include "game/scripting/parser_bindings.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_ai_region.h"
#include "game/scripting/script_storage.h"
#include "game/scripting/script_world.h"
#include "game/terrain/height_field.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "platform/process.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/game_utils.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/full_screen_viewer.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/textures.h"
#include "qvrbase/sound/sound_manager.h"
#include "rtl/exceptions.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/strings.h"

namespace {

// The single way from here to the project. The accessors below call it again each time instead of
// keeping a pointer, so a closed or replaced project is noticed at the next call. The script host
// itself is not tested for null and must exist before any of these functions runs.
TXProject* PjProject() { return GetDMScript()->Project(); }
TXRenderTree* PjTree()
{
  TXProject* P = PjProject();
  return P ? P->RenderTree() : nullptr;
}
TXViewer* PjViewer()
{
  TXProject* P = PjProject();
  return P ? P->Viewer() : nullptr;
}
TXDateTimeManager* PjClock()
{
  TXProject* P = PjProject();
  return P ? P->DateTimeManager() : nullptr;
}
TXTerrain* PjTerrain()
{
  TXProject* P = PjProject();
  return P ? P->Terrain() : nullptr;
}
TXHeightField* PjHeightField()
{
  TXTerrain* T = PjTerrain();
  return T ? T->HeightField() : nullptr;
}
TXTerrainBorders* PjBorders()
{
  TXTerrain* T = PjTerrain();
  return T ? T->Borders() : nullptr;
}
TXSpacePartition* PjPartition()
{
  TXRenderTree* T = PjTree();
  return T ? T->SpacePartition() : nullptr;
}
TXScenarioList* PjScenarios()
{
  TXProject* P = PjProject();
  return P ? P->ScenarioList() : nullptr;
}
TXResource* PjResource()
{
  TXProject* P = PjProject();
  return P ? P->Resource() : nullptr;
}
TXCameraList* PjCameras()
{
  TXProject* P = PjProject();
  return P ? P->CameraList() : nullptr;
}
TXEnvironment* PjEnvironment()
{
  TXProject* P = PjProject();
  return P ? P->Environment() : nullptr;
}
TQVRSoundManager* PjSound()
{
  TXProject* P = PjProject();
  // Two steps: the project's own sound manager is tested before it is asked for its active
  // manager. The TQVRSoundManager used for the volumes is therefore looked up anew for each call
  // and may be null.
  return P && P->SoundManager() ? P->SoundManager()->GetActiveManager() : nullptr;
}

// ---- the game clock's parts, passed as 16-bit numbers

template <auto AGetter>
auto XClockGetCall() -> typename TXScriptKind<std::invoke_result_t<decltype(AGetter), TXDateTimeManager*>>::Result
{
  using R = typename TXScriptKind<std::invoke_result_t<decltype(AGetter), TXDateTimeManager*>>::Result;
  // Without a clock the result is R(), the value-initialized script type, so a numeric part of the
  // clock reads as 0.
  const TXDateTimeManager* C = PjClock();
  return C ? R(std::invoke(AGetter, C)) : R();
}
// Names the address of one instantiation, so each getter passed as a template argument yields a
// plain function pointer of its own, with no object to bind.
template <auto AGetter> inline constexpr auto XClockGet = &XClockGetCall<AGetter>;

// Declared without a body on purpose: only the specialization below exists, so a setter that is
// not a one-parameter void member of TXDateTimeManager fails to compile instead of being bound
// wrongly.
template <auto ASetter> struct TXClockSet;
// Takes the parameter type P apart from the member pointer's type, which lets the setter be named
// alone, as in XClockSet, without repeating its type.
template <typename P, void (TXDateTimeManager::*ASetter)(P)>
struct TXClockSet<ASetter>
{
  // The argument arrives in the type the script side passes for P and is cast back to P just
  // before the setter runs; a value outside P's range is not checked here.
  static void Call(typename TXScriptKind<P>::Param AValue)
  {
    if (TXDateTimeManager* C = PjClock())
      (C->*ASetter)(P(AValue));
  }
};
template <auto ASetter> inline constexpr auto XClockSet = &TXClockSet<ASetter>::Call;

// ---- the render tree's switches

template <auto AGetter>
bool XTreeGetCall()
{
  // A missing tree and a switch that is off both answer false, so a script cannot tell the two
  // apart through these getters.
  const TXRenderTree* T = PjTree();
  return T && std::invoke(AGetter, T);
}
template <auto AGetter> inline constexpr auto XTreeGet = &XTreeGetCall<AGetter>;
template <auto ASetter>
void XTreeSetCall(bool AValue)
{
  if (TXRenderTree* T = PjTree())
    std::invoke(ASetter, T, AValue);
}
template <auto ASetter> inline constexpr auto XTreeSet = &XTreeSetCall<ASetter>;

// ---- mode and view

Integer ScrGetViewerWidth()
{
  const TXViewer* V = PjViewer();
  return V ? V->Width() : 0;
}

Integer ScrGetViewerHeight()
{
  const TXViewer* V = PjViewer();
  return V ? V->Height() : 0;
}

String ScrGetProjectMode()
{
  if (const TXProject* P = PjProject())
    return ProjectModeToStr(P->Mode());
  // Without a project only the engine program reports a mode name; the other programs give an
  // empty text.
  return ProgramKind() == pkEngine ? String("pmNone") : String();
}

Integer ScrGetProjectModeInt()
{
  const TXProject* P = PjProject();
  return P ? Integer(P->Mode()) : 0;
}

void ScrSetProjectMode(const String& AMode)
{
  TXProject* P = PjProject();
  if (!P)
    return;
  // Names are compared without regard to case. Only pmNone and pmEdit are recognized; every other
  // text, a misspelled one included, ends in the last branch and starts pmRun.
  if (SameText(AMode, "pmNone")) {
    P->SetMode(pmNone);
  } else if (SameText(AMode, "pmEdit")) {
    // The pause state is read before the mode changes and put back after it, so entering the
    // editor mode leaves the pause as the user had it. Swapping these lines would restore whatever
    // SetMode left behind.
    const bool Paused = P->ProgressPauseMode();
    P->SetMode(pmEdit);
    P->SetProgressPauseMode(Paused);
  } else {
    // A human player is chosen before the run mode starts, and only when the game manager has none
    // yet, so a player picked earlier is kept.
    if (TXGameManager* G = P->GameManager(); G && !G->Player())
      G->SetPlayer(P->Players()->FindHumanPlayer(String()));
    P->SetMode(pmRun);
  }
}

void ScrSetProgressingPauseMode(bool AValue)
{
  if (TXProject* P = PjProject())
    P->SetProgressPauseMode(AValue);
}

bool ScrGetProgressingPauseMode()
{
  const TXProject* P = PjProject();
  return P && P->ProgressPauseMode();
}

Integer ScrGetCurrentGameMapType()
{
  const TXProject* P = PjProject();
  return P ? Integer(P->GameMapType()) : 0;
}

String ScrGetCurrentMapFileName()
{
  const TXProject* P = PjProject();
  // The path is given relative to the running program's own path, from ParamStr(0), not as the
  // project stores it.
  return P ? MakePathRelativeTo(ParamStr(0), P->FileNameGameMap()) : String();
}

// ---- deferred requests

void ScrLoadMapNeeded(const String& AFileName)
{
  if (TXProject* P = PjProject())
    P->RequestMap(AFileName);
}

// Bundles the arguments of the three generation functions. They fill it by position, so the field
// order must match each brace list below: swapping two String fields or two Integer fields would
// still compile and silently mix up the request. The strings are references, so an instance is
// valid only while the caller's arguments live; it is meant to be built in the call and not kept.
struct TPjGenFields
{
  const String &File, &Zone, &Preset;
  Integer W, H, C, K0, K1, SetInd, SeasInd, WatInd;
  const String &MapInf, &Trig, &SndVol, &AmbSnd, &IniMach, &IniState, &Gui, &GuiState, &Light, &Castle, &Post;
  bool Border;
};

void PjRequestGeneration(const TPjGenFields& A)
{
  TXProject* P = PjProject();
  if (!P)
    return;
  // Starts from a copy of the stored request, so fields that are not assigned below keep the
  // values they had. The project sees the changes only when the finished copy is handed back by
  // RequestGenMap.
  TXGenMapRequest R = P->NeededGen();
  R.MapFile = A.File;
  R.Zone = A.Zone;
  R.Preset = A.Preset;
  R.Width = A.W;
  R.Height = A.H;
  R.NumCells = A.C;
  // Joins two 32-bit keys into one: K1 forms the high half and K0 the low half. K1 = 1 and K0 = -1
  // give 0x1FFFFFFFF, that is 8589934591. Both go through uint32_t first, since widening a
  // negative K0 directly would fill the high half with ones and wipe out K1.
  R.RandKey = Int64((uint64_t(uint32_t(A.K1)) << 32) | uint32_t(A.K0));
  R.SeasonSetLibInd = A.SetInd;
  R.SeasonInd = A.SeasInd;
  R.WaterInd = A.WatInd;
  R.MapInfoFile = A.MapInf;
  R.TrigFile = A.Trig;
  R.SndVolFile = A.SndVol;
  R.AmbSndFile = A.AmbSnd;
  R.InitMachineFile = A.IniMach;
  R.InitMachineState = A.IniState;
  R.GuiFile = A.Gui;
  R.GuiState = A.GuiState;
  R.LightName = A.Light;
  R.CastleTypeName = A.Castle;
  R.Border = A.Border;
  R.PostGenerationState = A.Post;
  P->RequestGenMap(R);
}

// Fills in the season set for the generation function that has no parameter for it. Without a
// resource or a season set library the index falls back to 0.
Integer PjCurrentSeasonSetIndex()
{
  const TXResource* R = PjResource();
  return R && R->SeasonSetLibrary() ? R->SeasonSetLibrary()->CurrentIndex() : 0;
}

void ScrGenerateMapNeeded(const String& AFile, const String& AZone, const String& APreset, Integer AW, Integer AH,
                          Integer AC, Integer AK0, Integer AK1, Integer ASeasInd, Integer AWatInd, const String& AMapInf,
                          const String& ATrig, const String& ASndVol, const String& AAmbSnd, const String& AIniMach,
                          const String& AIniState, const String& AGui, const String& AGuiState, const String& ALight)
{
  // The shortest form: the current season set is used, the castle type and the post-generation
  // state are empty, and the border is on. Both missing texts refer to this one empty string,
  // which outlives the call.
  const String None;
  PjRequestGeneration({AFile, AZone, APreset, AW, AH, AC, AK0, AK1, PjCurrentSeasonSetIndex(), ASeasInd, AWatInd,
                       AMapInf, ATrig, ASndVol, AAmbSnd, AIniMach, AIniState, AGui, AGuiState, ALight, None, None, true});
}

void ScrGenerateMapNeededExt(const String& AFile, const String& AZone, const String& APreset, Integer AW, Integer AH,
                             Integer AC, Integer AK0, Integer AK1, Integer ASetInd, Integer ASeasInd, Integer AWatInd,
                             const String& AMapInf, const String& ATrig, const String& ASndVol, const String& AAmbSnd,
                             const String& AIniMach, const String& AIniState, const String& AGui,
                             const String& AGuiState, const String& ALight, const String& ACastle)
{
  // Differs from the short form in taking the season set and the castle type from the script; the
  // post-generation state stays empty and the border on.
  const String None;
  PjRequestGeneration({AFile, AZone, APreset, AW, AH, AC, AK0, AK1, ASetInd, ASeasInd, AWatInd, AMapInf, ATrig,
                       ASndVol, AAmbSnd, AIniMach, AIniState, AGui, AGuiState, ALight, ACastle, None, true});
}

void ScrGenerateMapNeededExtBorder(const String& AFile, const String& AZone, const String& APreset, Integer AW,
                                   Integer AH, Integer AC, Integer AK0, Integer AK1, Integer ASetInd, Integer ASeasInd,
                                   Integer AWatInd, const String& AMapInf, const String& ATrig, const String& ASndVol,
                                   const String& AAmbSnd, const String& AIniMach, const String& AIniState,
                                   const String& AGui, const String& AGuiState, const String& ALight,
                                   const String& ACastle, const String& APost, bool ABorder)
{
  PjRequestGeneration({AFile, AZone, APreset, AW, AH, AC, AK0, AK1, ASetInd, ASeasInd, AWatInd, AMapInf, ATrig,
                       ASndVol, AAmbSnd, AIniMach, AIniState, AGui, AGuiState, ALight, ACastle, APost, ABorder});
}

void ScrRegenerateMapNeeded()
{
  // Only raises the flag and leaves the stored request alone, so the fields of the last request,
  // its key included, are what a new generation finds.
  if (TXProject* P = PjProject())
    P->SetNeededGenMap(true);
}

// From the run time's general generator, not from the game's seeded ones.
void ScrGenerateMapRandKey(TDSVar<Integer> AKey0, TDSVar<Integer> AKey1)
{
  // Random gives 0 up to 2147483646, so the first key is never negative. With the second key 0,
  // the 64-bit key that PjRequestGeneration builds from the pair equals the first key: 12345 and 0
  // give 12345.
  AKey0.Set(Random(2147483647));
  AKey1.Set(0);
}

void ScrCloseQuery()
{
  if (TXProject* P = PjProject())
    P->SetNeededClose(true);
}

// ---- application control

TProcessId PjLastSwitched = -1;

} // namespace

// Splits at spaces and tabs outside double quotes. Quotes group and are dropped, and a doubled
// quote inside a quoted part stands for one quote character: the text -a "b c" "d""e" gives the
// three arguments -a, b c and d"e. A quote that is never closed takes the rest of the text, blanks
// included, into the last argument. Empty or blank text gives an empty list.
std::vector<String> XSplitProgramParameters(const String& AParams)
{
  std::vector<String> Arguments;
  String Current;
  bool InArgument = false, Quoted = false;
  for (size_t I = 0; I < AParams.size(); ++I) {
    const char C = AParams[I];
    if (C == '"') {
      if (Quoted && I + 1 < AParams.size() && AParams[I + 1] == '"') {
        Current += '"';
        ++I;
      } else {
        Quoted = !Quoted;
      }
      // Set for a quote as well, so that "" yields an empty argument. Testing Current for
      // emptiness instead would lose it.
      InArgument = true;
    } else if (!Quoted && (C == ' ' || C == '\t')) {
      // InArgument is false between arguments, so a run of several blanks produces no empty
      // entries.
      if (InArgument)
        Arguments.push_back(Current);
      Current.clear();
      InArgument = false;
    } else {
      Current += C;
      InArgument = true;
    }
  }
  // The last argument has no blank after it to push it in the loop, so it is added here.
  if (InArgument)
    Arguments.push_back(Current);
  return Arguments;
}

// Returns the id of the started process, or -1 for a name that is not on the list. AError may be
// null; it receives the reason for a refused name here and is otherwise passed on to StartProcess.
TProcessId XStartProductProgram(const String& AApp, const String& AParams, String* AError)
{
  String Name = Trim(AApp);
  // Cuts an .exe ending in any letter case: " Engine.EXE " is trimmed to Engine.EXE and becomes
  // Engine, which matches engine below. The length test keeps substr in range and leaves a bare
  // .exe as it is.
  if (Name.size() > 4 && AnsiSameText(Name.substr(Name.size() - 4), ".exe"))
    Name.resize(Name.size() - 4);
  // The whole name has to match, so a name with a folder in it is refused. What gets started is
  // built from the literal in this list and never from the script's text.
  for (const char* Program : {"engine", "editor", "update"})
    if (SameText(Name, Program))
      // A name with a folder part resolves in the program folder only: no search of $PATH.
      return StartProcess(String(".\\") + Program, XSplitProgramParameters(AParams), paDefault, AError);
  if (AError)
    *AError = "not one of the programs engine, editor and update";
  return -1;
}

namespace {

void ScrSwitchApplication(const String& AApp, const String& AParams)
{
  TXProject* P = PjProject();
  if (!P)
    return;
  String Error;
  const TProcessId Child = XStartProductProgram(AApp, AParams, &Error);
  // Why the program stays open after a refused or failed start: closing would act as if it switched.
  if (Child < 0) {
    DebugErrorLog("SwitchApplication : " + AApp + " refused: " + Error);
    return;
  }
  // Recorded only after a successful start, so a refused attempt leaves the id of the previous
  // switch in place.
  PjLastSwitched = Child;
  P->SetNeededClose(true);
}

void ScrRestartApplication()
{
  if (TXProject* P = PjProject()) {
    // Closing is only requested here; RestartRequested is a global that outlives the project's
    // close, so both must be set for the program to come back.
    P->SetNeededClose(true);
    RestartRequested = true;
  }
}

void ScrSetFullScreenMode(Integer AMode)
{
  // The editor ignores screen modes altogether; its getter below answers 0 to match.
  if (ProgramKind() == pkEditor)
    return;
  if (TXViewer* V = PjViewer(); V && V->FullScreenViewer())
    V->FullScreenViewer()->SelectScreenMode(AMode);
}

Integer ScrGetCurrentResolutionMode()
{
  if (ProgramKind() == pkEditor)
    return 0;
  const TXViewer* V = PjViewer();
  return V && V->FullScreenViewer() ? V->FullScreenViewer()->ScreenMode() : 0;
}

// ---- options by key

// Boolean text as settings files store it.
String PjBoolText(bool AValue) { return AValue ? "-1" : "0"; }
// Text that cannot be read as a Boolean gives the default, whatever TryStrToBool may have left in
// V.
bool PjBoolOf(const String& AText, bool ADefault)
{
  bool V = ADefault;
  return TryStrToBool(AText, V) ? V : ADefault;
}

template <typename TEnum>
TEnum PjEnumOf(TEnumNames ANames, const String& AText, TEnum ADefault)
{
  // The default goes in as an index, so an unknown name comes back as that same enumerator.
  return TEnum(EnumIndexOfNameFromLast(ANames, AText, int(ADefault)));
}

// Names are found by enumerator value and a found position is cast back to the enumerator, so the
// order here and in VSyncModeNames must follow the enumerations. The arrays are also template
// arguments of the option table, which requires static storage.
constexpr const char* AntiAliasingNames[] = {"aaDefault", "aaNone", "aa2x", "aa2xHQ", "aa4x", "aa4xHQ"};
constexpr const char* VSyncModeNames[] = {"vsmSync", "vsmNoSync"};

TXWaterManager* PjWater()
{
  TXProject* P = PjProject();
  return P && P->Map() ? P->Map()->WaterManager() : nullptr;
}

TQVRTextureFilteringQuality PjFiltering() { return TextureFilteringQuality(); }
void PjSetFiltering(TQVRTextureFilteringQuality AValue)
{
  TXViewer* V = PjViewer();
  // Compared with the viewer's own value. An unchanged quality returns early, since a real change
  // also refreshes the textures of the whole resource.
  if (!V || AValue == V->GetTextureFilteringQuality())
    return;
  V->SetTextureFilteringQuality(AValue);
  if (TXResource* R = PjResource())
    R->RefreshTextures();
}

// One option: its text now, and what a text sets (false: nothing to answer True for).
struct TPjOption
{
  const char* Key;
  String (*Get)();
  bool (*Set)(const String& AText);
};

// A Boolean switch of an object the project reaches.
template <auto AObjectOf, auto AGetter, auto ASetter, bool ADefault>
struct TPjSwitch
{
  static String Get()
  {
    auto* O = AObjectOf();
    // An empty text means there is no object to ask. The typed getters further down turn it into
    // their failure values.
    return O ? PjBoolText(std::invoke(AGetter, O)) : String();
  }
  static bool Set(const String& AText)
  {
    // Unreadable text sets the key's default instead of leaving the switch alone: "abc" for PFX
    // turns it on, and for SelfShadowingTerrain it turns it off. The answer is False even after
    // the switch was set, so False must not be read as a failure.
    if (auto* O = AObjectOf())
      std::invoke(ASetter, O, PjBoolOf(AText, ADefault));
    return false;
  }
};
template <auto AObjectOf, auto AGetter, auto ASetter, bool ADefault>
constexpr TPjOption PjSwitch(const char* AKey)
{
  return {AKey, &TPjSwitch<AObjectOf, AGetter, ASetter, ADefault>::Get, &TPjSwitch<AObjectOf, AGetter, ASetter, ADefault>::Set};
}

// A named value; an unknown name keeps the current one unless the key has a default of its own.
template <auto AObjectOf, auto AGetter, auto ASetter, const auto& ANames, int ADefault>
struct TPjNamed
{
  static String Get()
  {
    auto* O = AObjectOf();
    return O ? EnumValueName(ANames, int(std::invoke(AGetter, O))) : String();
  }
  static bool Set(const String& AText)
  {
    auto* O = AObjectOf();
    if (!O)
      return false;
    // Read before the setter runs, as it is the fallback for an unknown name when ADefault is
    // negative. An unknown text for AntiAliasing thus sets the present value again, while for
    // ShaderType it sets stNone.
    const int Current = int(std::invoke(AGetter, O));
    using TValue = decltype(std::invoke(AGetter, O));
    std::invoke(ASetter, O, TValue(EnumIndexOfNameFromLast(ANames, AText, ADefault < 0 ? Current : ADefault)));
    return false;
  }
};
template <auto AObjectOf, auto AGetter, auto ASetter, const auto& ANames, int ADefault = -1>
constexpr TPjOption PjNamed(const char* AKey)
{
  return {AKey, &TPjNamed<AObjectOf, AGetter, ASetter, ANames, ADefault>::Get,
          &TPjNamed<AObjectOf, AGetter, ASetter, ANames, ADefault>::Set};
}

// A volume group of the active sound manager (or its master volume).
template <auto AGetter, auto ASetter>
struct TPjVolume
{
  static String Get()
  {
    const TQVRSoundManager* S = PjSound();
    return S ? FloatToTextDot(std::invoke(AGetter, S)) : String();
  }
  static bool Set(const String& AText)
  {
    // Text that is not a number counts as 0, so it silences the group instead of keeping its
    // volume.
    if (TQVRSoundManager* S = PjSound())
      std::invoke(ASetter, S, Single(TextToFloatDef(AText, 0)));
    return false;
  }
};
template <auto AGetter, auto ASetter>
constexpr TPjOption PjVolume(const char* AKey)
{
  return {AKey, &TPjVolume<AGetter, ASetter>::Get, &TPjVolume<AGetter, ASetter>::Set};
}

// A "qual." file name of the resource configuration: stored only when it changes and the file is
// there under DirPath; the answer says whether it was stored. Why False for a missing file: True
// would report a setting that was not made as made.
template <TXResourceKey AKey>
struct TPjQuality
{
  static String Get()
  {
    const TXResource* R = PjResource();
    return R ? R->Value(AKey) : String();
  }
  static bool Set(const String& AText)
  {
    TXResource* R = PjResource();
    // The comparison comes before the file test, so setting the value already in use touches no
    // file and answers False, just as a missing file does.
    if (!R || AnsiSameText(AText, R->Value(AKey)) || !FileStreamExists(R->DirPath() + AText))
      return false;
    R->SetValue(AKey, AText);
    return true;
  }
};
template <TXResourceKey AResourceKey>
constexpr TPjOption PjQuality(const char* AKey)
{
  return {AKey, &TPjQuality<AResourceKey>::Get, &TPjQuality<AResourceKey>::Set};
}

TXLightShader* PjLightShader()
{
  TXRenderTree* T = PjTree();
  return T ? T->LightShader() : nullptr;
}
TXHorizonRender* PjHorizon()
{
  TXRenderTree* T = PjTree();
  return T ? T->HorizonRender() : nullptr;
}
TXPFXCollection* PjPFX()
{
  TXResource* R = PjResource();
  return R ? R->PFXCollection() : nullptr;
}
TXProject* PjProjectObject() { return PjProject(); }

void PjSetWaterReflection(TXWaterManager* AWater, TXWaterReflectionMode AMode)
{
  AWater->SetReflectionMode(AMode);
  // The terrain's height field is marked as changed after the new mode is in place, so that it
  // does not go on with what belonged to the old one.
  if (TXHeightField* HF = PjHeightField())
    HF->TextureChanged = true;
}

void PjSetHorizonEnabled(TXHorizonRender* AHorizon, bool AValue)
{
  // The old state has to be read before SetEnabled. The texture is rebuilt only on the step from
  // off to on; setting an enabled horizon again costs nothing.
  const bool Was = AHorizon->Enabled();
  AHorizon->SetEnabled(AValue);
  if (AValue && !Was)
    AHorizon->UpdateHorizonTexture();
}

// Fits the shape the option template needs, a function taking the object. The quality itself is
// read without the viewer, but naming the viewer as object makes the key answer an empty text
// while there is none.
TQVRTextureFilteringQuality PjViewerFiltering(TXViewer*) { return PjFiltering(); }
void PjViewerSetFiltering(TXViewer*, TQVRTextureFilteringQuality AValue) { PjSetFiltering(AValue); }
bool PjBordersVisible(TXTerrainBorders* ABorders) { return ABorders->Visible(); }
void PjSetBordersVisible(TXTerrainBorders* ABorders, bool AValue) { ABorders->SetVisible(AValue); }

// The keys are what scripts pass, so they must stay spelled as they are. The number or Boolean at
// the end of an entry is what unreadable or unknown text sets; PjNamed entries without one keep
// the current value. Unknown text for HDRType sets htNone, for VSyncMode it changes nothing.
const TPjOption PjOptions[] = {
  PjNamed<&PjLightShader, &TXLightShader::ShaderLevel, &TXLightShader::SetShaderLevel, ShaderTypeNames, stNone>("ShaderType"),
  PjNamed<&PjTree, &TXRenderTree::HDRType, &TXRenderTree::SetHDRType, HDRTypeNames, htNone>("HDRType"),
  PjSwitch<&PjTree, &TXRenderTree::DOFEnable, &TXRenderTree::SetDOFEnable, true>("DOFEnable"),
  PjNamed<&PjProjectObject, &TXProject::AntiAliasing, &TXProject::SetAntiAliasing, AntiAliasingNames>("AntiAliasing"),
  PjNamed<&PjViewer, &TXViewer::VSyncMode, &TXViewer::SetVSyncMode, VSyncModeNames>("VSyncMode"),
  PjNamed<&PjWater, &TXWaterManager::ReflectionMode, &PjSetWaterReflection, WaterReflectionModeNames>("WaterReflection"),
  PjNamed<&PjViewer, &PjViewerFiltering, &PjViewerSetFiltering, TextureFilteringQualityNames>("TextureFilteringQuality"),
  PjSwitch<&PjTree, &TXRenderTree::ShadowEnable, &TXRenderTree::SetShadowEnable, true>("ShadowMapEnabled"),
  PjSwitch<&PjHorizon, &TXHorizonRender::Enabled, &PjSetHorizonEnabled, true>("HorizonRenderEnabled"),
  PjSwitch<&PjBorders, &TXTerrainBorders::Enabled, &TXTerrainBorders::SetEnabled, true>("TerrainBordersEnabled"),
  PjSwitch<&PjBorders, &PjBordersVisible, &PjSetBordersVisible, true>("TerrainBordersVisible"),
  PjSwitch<&PjPFX, &TXPFXCollection::Enabled, &TXPFXCollection::SetEnabled, true>("PFX"),
  PjSwitch<&PjHeightField, &TXHeightField::CoverEnabled, &TXHeightField::SetCoverEnabled, true>("CoverEnabled"),
  PjSwitch<&PjHeightField, &TXHeightField::CoverPPL, &TXHeightField::SetCoverPPL, true>("CoverPPLEnabled"),
  PjSwitch<&PjHeightField, &TXHeightField::SelfShadowing, &TXHeightField::SetSelfShadowing, false>("SelfShadowingTerrain"),
  PjVolume<&TQVRSoundManager::GetMusicVolume, &TQVRSoundManager::SetMusicVolume>("svgMusic"),
  PjVolume<&TQVRSoundManager::GetAmbientVolume, &TQVRSoundManager::SetAmbientVolume>("svgAmbient"),
  PjVolume<&TQVRSoundManager::GetSFXVolume, &TQVRSoundManager::SetSFXVolume>("svgSFX"),
  PjVolume<&TQVRSoundManager::GetVoiceVolume, &TQVRSoundManager::SetVoiceVolume>("svgVoice"),
  PjVolume<&TQVRSoundManager::GetInterfaceVolume, &TQVRSoundManager::SetInterfaceVolume>("svgInterface"),
  PjVolume<&TQVRSoundManager::MasterVolume, &TQVRSoundManager::SetMasterVolume>("Sound.Master"),
  PjQuality<rkTileBlocksLibMatFileName>("qual.tiles"),
  PjQuality<rkDecalCollectionMaterialFileName>("qual.declas"),
  PjQuality<rkMaterialLibraryInterfaceCollectionFileName>("qual.materials"),
  PjQuality<rkLODActorLibraryFileName>("qual.geometry"),
  PjQuality<rkCoverManagerFileName>("qual.grass"),
};

// Searches in table order without regard to case, so a second entry with the same key would never
// be reached. Null means an unknown key, which the callers answer with False or an empty text.
const TPjOption* PjOption(const String& AKey)
{
  for (const TPjOption& O : PjOptions)
    if (SameText(AKey, O.Key))
      return &O;
  return nullptr;
}

} // namespace

// All typed setters end here with their value turned into text. True comes only from the "qual."
// keys, and only when a new file name was stored; for the other keys the answer is False whether
// or not the value was applied.
bool ScrSetProjectOptionAsString(const String& AOption, const String& AValue)
{
  const TPjOption* O = PjOption(AOption);
  return O && PjProject() && O->Set(AValue);
}

String ScrGetProjectOptionAsString(const String& AOption)
{
  const TPjOption* O = PjOption(AOption);
  return O && PjProject() ? O->Get() : String();
}

namespace {

bool ScrSetProjectOptionAsInteger(const String& AOption, Integer AValue)
{
  return ScrSetProjectOptionAsString(AOption, IntToStr(AValue));
}

bool ScrSetProjectOptionAsBoolean(const String& AOption, bool AValue)
{
  // Goes through the same text form that the switches read back, so True travels as "-1".
  return ScrSetProjectOptionAsString(AOption, PjBoolText(AValue));
}

bool ScrSetProjectOptionAsFloat(const String& AOption, Single AValue)
{
  return ScrSetProjectOptionAsString(AOption, FloatToTextDot(AValue));
}

// -1 is the answer for an unknown key, a missing object or a text that is no number, but also for
// a switch that is on, because its text is "-1". Use the Boolean getter for switches.
Integer ScrGetProjectOptionAsInteger(const String& AOption)
{
  Integer V = 0;
  return TryStrToInt(ScrGetProjectOptionAsString(AOption), V) ? V : -1;
}

// Anything that does not read as a Boolean gives False: an empty text for an unknown key as well
// as a name such as "aa4x".
bool ScrGetProjectOptionAsBoolean(const String& AOption) { return PjBoolOf(ScrGetProjectOptionAsString(AOption), false); }

Single ScrGetProjectOptionAsFloat(const String& AOption)
{
  // As with the integers, -1 stands for a text that cannot be read, so a volume of 0 remains
  // distinct from a failure.
  return Single(TextToFloatDef(ScrGetProjectOptionAsString(AOption), -1));
}

void ScrProjectSaveOptions()
{
  if (TXProject* P = PjProject())
    P->SaveUserSettings();
}

// ---- render and view settings

void ScrSetTextureFilteringQuality(const String& AValue)
{
  // An unknown name falls back to the current quality. The project is tested first, since
  // PjFiltering answers without one.
  if (PjProject())
    PjSetFiltering(PjEnumOf(TextureFilteringQualityNames, AValue, PjFiltering()));
}

String ScrGetTextureFilteringQuality()
{
  return PjProject() ? EnumValueName(TextureFilteringQualityNames, PjFiltering()) : String("tfNone");
}

void ScrSetAntiAliasing(const String& AValue)
{
  // An unknown name sets aaDefault here, whereas the option key "AntiAliasing" keeps the current
  // value.
  if (TXProject* P = PjProject())
    P->SetAntiAliasing(PjEnumOf(AntiAliasingNames, AValue, aaDefault));
}

String ScrGetAntiAliasing()
{
  const TXProject* P = PjProject();
  return EnumValueName(AntiAliasingNames, P ? P->AntiAliasing() : aaDefault);
}

void ScrSetVSyncMode(const String& AValue)
{
  // An unknown name turns synchronization off here, while the option key "VSyncMode" leaves it as
  // it is.
  if (TXViewer* V = PjViewer())
    V->SetVSyncMode(PjEnumOf(VSyncModeNames, AValue, vsmNoSync));
}

String ScrGetVSyncMode()
{
  const TXViewer* V = PjViewer();
  return EnumValueName(VSyncModeNames, V ? V->VSyncMode() : vsmNoSync);
}

// One collection serves the HDR and the pseudo-HDR names.
TXPHDRCollection* PjPresets()
{
  TXProject* P = PjProject();
  return P && P->Map() ? P->Map()->PHDRCollection() : nullptr;
}

void ScrSetCurrentHDRIndex(Integer AIndex)
{
  if (TXPHDRCollection* C = PjPresets())
    C->SetCurrentHDRIndex(AIndex);
}

Integer ScrGetCurrentHDRIndex()
{
  const TXPHDRCollection* C = PjPresets();
  return C ? C->CurrentHDRIndex() : 0;
}

void ScrSetTerrainBordersStep(Single AStep)
{
  if (TXTerrainBorders* B = PjBorders())
    B->SetStep(AStep);
}

Single ScrGetTerrainBordersStep()
{
  const TXTerrainBorders* B = PjBorders();
  return B ? B->Step() : 0;
}

void ScrTerrainBordersSmooth()
{
  if (TXTerrainBorders* B = PjBorders()) {
    // The edges are matched first and the layout is updated from the result; the other order would
    // leave the layout showing the old edges.
    B->MatchEdges();
    B->UpdateLayout();
  }
}

void ScrTerrainBordersNormalize()
{
  if (TXTerrainBorders* B = PjBorders())
    B->NormalizeToStep();
}

void ScrSetTerrainBordersEnabled(bool AValue)
{
  if (TXTerrainBorders* B = PjBorders())
    B->SetEnabled(AValue);
}

bool ScrGetTerrainBordersEnabled()
{
  const TXTerrainBorders* B = PjBorders();
  return B && B->Enabled();
}

void ScrSetTerrainBordersVisible(bool AValue)
{
  if (TXTerrainBorders* B = PjBorders())
    B->SetVisible(AValue);
}

bool ScrGetTerrainBordersVisible()
{
  const TXTerrainBorders* B = PjBorders();
  return B && B->Visible();
}

void ScrSetTerrainVisible(bool AValue)
{
  TXHeightField* HF = PjHeightField();
  if (!HF)
    return;
  if (AValue) {
    HF->DrawMode = 0;
  } else {
    // Clears the triangle count left from earlier drawing, so that it does not linger while the
    // terrain is hidden.
    HF->TrianglesDrawn = 0;
    HF->DrawMode = 2;
  }
  HF->SetVisible(AValue);
}

bool ScrGetTerrainVisible()
{
  const TXHeightField* HF = PjHeightField();
  return HF && HF->Visible();
}

void ScrSetVisibilityCulling(bool AValue)
{
  if (TXSpacePartition* S = PjPartition())
    S->RenderMode = AValue ? sprmVisibilityCulling : sprmNoVisibilityCulling;
}

bool ScrGetVisibilityCulling()
{
  const TXSpacePartition* S = PjPartition();
  // True only for the plain kind; with object-based culling active this answers false although
  // objects are still being culled.
  return S && S->RenderMode == sprmVisibilityCulling;
}

void ScrSetObjectBasedVisibilityCulling(bool AValue)
{
  if (TXSpacePartition* S = PjPartition())
    S->RenderMode = AValue ? sprmObjectBasedVisibilityCulling : sprmVisibilityCulling;
}

bool ScrGetObjectBasedVisibilityCulling()
{
  const TXSpacePartition* S = PjPartition();
  return S && S->RenderMode == sprmObjectBasedVisibilityCulling;
}

void ScrViewerBufferRender()
{
  if (TXViewer* V = PjViewer())
    V->Render();
}

void ScrViewerBufferUpdate()
{
  if (TXViewer* V = PjViewer())
    V->EndUpdate();
}

void ScrCadencerProgressDeltaTime()
{
  if (TXProject* P = PjProject(); P && P->Cadencer())
    P->Cadencer()->ProgressTimeOnly();
}

void ScrCadencerReset()
{
  if (TXProject* P = PjProject(); P && P->Cadencer())
    P->Cadencer()->Reset();
}

// ---- the game clock and the environment

void ScrSetTimeSpeedFactor(Single AFactor)
{
  // Zero and negative factors are ignored and the old speed stays, so this function cannot stop
  // the clock or run it backwards.
  if (TXDateTimeManager* C = PjClock(); C && AFactor > 0)
    C->SetSpeedFactor(AFactor);
}

Single ScrGetCurrentTime()
{
  TXProject* P = PjProject();
  return P && P->Cadencer() ? Single(P->Cadencer()->CurrentTime()) : 0;
}

Single ScrGetGameTime()
{
  TXProject* P = PjProject();
  const TXDateTimeManager* C = PjClock();
  // Divides by the normal speed factor, not the current one, so a changed time speed does not
  // alter the scale: a recorded clock of 120 with a normal factor of 60 gives 2. Without a
  // project, clock or record manager the answer is 0.
  return P && C && P->RecordManager() ? Single(P->RecordManager()->Clock() / C->NormalSpeedFactor()) : 0;
}

Integer ScrGetSeasonType()
{
  TXProject* P = PjProject();
  const TXSeasonSet* S = P && P->Map() ? P->Map()->SeasonSet() : nullptr;
  return S ? Integer(S->CurrentSeason()) : 0;
}

void ScrEnvironmentLoadLensFlareFromFile(const String& AFileName)
{
  if (TXEnvironment* E = PjEnvironment())
    E->LoadLensFlareFromFile(AFileName);
}

void ScrEnvironmentSetSkyDomeMaterial(const String& AName)
{
  if (TXEnvironment* E = PjEnvironment(); E && E->SkyDome())
    E->SkyDome()->SetMaterialName(AName);
}

String ScrEnvironmentGetSkyDomeMaterial()
{
  const TXEnvironment* E = PjEnvironment();
  return E && E->SkyDome() ? E->SkyDome()->MaterialName() : String();
}

void ScrEnvironmentSetFogDensity(Single AValue)
{
  if (TXEnvironment* E = PjEnvironment(); E && E->CloudsBlock())
    E->CloudsBlock()->FogDensity = AValue;
}

// ---- scenarios

void ScrSetCurrentScenarioName(const String& AName)
{
  if (TXScenarioList* L = PjScenarios())
    L->SetCurrentScenarioName(AName);
}

void ScrSetCurrentScenarioIndex(Integer AIndex)
{
  if (TXScenarioList* L = PjScenarios())
    L->SetCurrentIndex(AIndex);
}

TXScenario* PjCurrentScenario()
{
  TXScenarioList* L = PjScenarios();
  return L ? L->GetCurrentScenario() : nullptr;
}

void ScrBeginPlayingCurrentScenario()
{
  if (TXScenario* S = PjCurrentScenario())
    S->BeginPlaying();
}

void ScrEndPlayingCurrentScenario()
{
  if (TXScenario* S = PjCurrentScenario())
    S->EndPlaying();
}

void ScrPlayCurrentScenarioImmediately()
{
  TXDMScript& Host = *GetDMScript();
  // The flag surrounds the playing, so a script run by PlayImmediately can ask
  // IsPlayingCurrentScenarioImmediately and get true. It must go up before the call and come down
  // after it; with no current scenario it is raised and lowered with nothing in between.
  Host.SetPlayingScenarioImmediately(true);
  if (TXScenario* S = PjCurrentScenario())
    S->PlayImmediately();
  Host.SetPlayingScenarioImmediately(false);
}

bool ScrIsPlayingCurrentScenarioImmediately() { return GetDMScript()->PlayingScenarioImmediately(); }

// ---- other project functions

void ScrPlayerSwitchToByHandle(Integer AHandle, const String& AState)
{
  // A handle that gives no player makes the call do nothing.
  if (TXPlayer* Player = GetDMScript()->CastPlayer(AHandle))
    Player->SwitchGlobalStateMachineTo(AState);
}

void ScrProjectLoadLodActor(const String& AName)
{
  TXResource* R = PjResource();
  // The condition covers the whole R && library test, so FindByName runs only when both exist; an
  // unknown name loads nothing.
  if (TXLODActorLibItem* Item = R && R->LODActorLibrary() ? R->LODActorLibrary()->FindByName(AName) : nullptr)
    Item->SetLODActorLoaded(true);
}

String ScrGetLocaleTableItem(const String& AKey)
{
  const TXResource* R = PjResource();
  return R && R->LocaleTable() ? R->LocaleTable()->GetValue(AKey) : String();
}

String ScrGetLocaleTableListItemByIndex(Integer AIndex, const String& AKey)
{
  const TXResource* R = PjResource();
  return R && R->LocaleTableList() ? R->LocaleTableList()->GetValueByIndex(AIndex, AKey) : String();
}

String ScrGetLocaleTableListItemByID(const String& AID, const String& AKey)
{
  const TXResource* R = PjResource();
  return R && R->LocaleTableList() ? R->LocaleTableList()->GetValueByID(AID, AKey) : String();
}

void ScrImportSnapShotToCurrentMap(const String& AFileName)
{
  TXProject* P = PjProject();
  if (!P || !P->SnapShotBitmap() || !FileStreamExists(AFileName))
    return;
  try {
    std::unique_ptr<TStream> S = CreateFileStream(AFileName, fmOpenRead | fmShareDenyNone);
    if (!S)
      return;
    // Loaded into a local picture first, and assigned only once the load has gone through. Loading
    // straight into the project's bitmap could leave it half changed when the stream breaks off.
    TBitmap Picture;
    Picture.LoadFromStream(S.get());
    P->SnapShotBitmap()->Assign(&Picture);
  } catch (const Exception&) {
    // An unreadable file leaves the snapshot as it was.
  }
}

void ScrExprotSnapShotFromCurrentMap(const String& AFileName)
{
  TXProject* P = PjProject();
  // An empty answer from XScriptFileName means the name was refused; true asks for the rules of
  // writing, not reading.
  if (!P || !P->SnapShotBitmap() || XScriptFileName("ExprotSnapShotFromCurrentMap", AFileName, true).empty())
    return;
  try {
    // Creating a file does not create its folders, so the path has to be there before the stream
    // is opened.
    CreateFolderPath(ExtractFilePath(AFileName));
    if (std::unique_ptr<TStream> S = CreateFileStream(AFileName, fmCreate))
      P->SnapShotBitmap()->SaveToStream(S.get());
  } catch (const Exception&) {
    // Swallowed, as a failed export leaves nothing to act on.
  }
}

void ScrCleanRecordManager()
{
  if (TXProject* P = PjProject(); P && P->RecordManager())
    P->RecordManager()->Clean();
}

// A camera file operation on a confined name; what it raises is logged and changes nothing more.
template <typename F>
void PjCameraFile(const char* AOperation, const String& AFileName, bool AWrite, F AOperate)
{
  TXCameraList* L = PjCameras();
  // AWrite chooses whether the name is checked for reading or for writing, so the exports below
  // must pass true. The list is tested here once, which is why the operations receive a reference
  // and need no test of their own.
  if (!L || XScriptFileName(AOperation, AFileName, AWrite).empty())
    return;
  try {
    AOperate(*L);
  } catch (const Exception& E) {
    DebugErrorLogFmt("%s : %s: %s", AOperation, AFileName, E.Message());
  }
}

void ScrImportCameras(const String& AFileName, bool AClear)
{
  PjCameraFile("ImportCameras", AFileName, false, [&](TXCameraList& L) {
    // A null stream is passed over silently, while an exception from opening or reading ends up in
    // the log through PjCameraFile.
    if (std::unique_ptr<TStream> S = CreateFileStream(AFileName, fmOpenRead | fmShareDenyNone))
      L.ReadFromStream(S.get(), AClear);
  });
}

void ScrExportCameras(const String& AFileName)
{
  PjCameraFile("ExportCameras", AFileName, true, [&](TXCameraList& L) {
    if (std::unique_ptr<TStream> S = CreateFileStream(AFileName, fmCreate))
      L.WriteToStream(S.get());
  });
}

void ScrImportTextCameras(const String& AFileName, bool AClear)
{
  PjCameraFile("ImportTextCameras", AFileName, false, [&](TXCameraList& L) {
    // The text form is loaded by name and not from a stream opened here, so the file's presence is
    // tested beforehand and a missing file changes nothing.
    if (FileStreamExists(AFileName))
      L.LoadFromTextFile(AFileName, AClear);
  });
}

void ScrExportTextCameras(const String& AFileName)
{
  PjCameraFile("ExportTextCameras", AFileName, true, [&](TXCameraList& L) { L.SaveToTextFile(AFileName); });
}

// Stands after all the functions because its entries can name only what is declared above. It is
// filled during static initialization, so code that runs in other static initializers must not
// rely on it.
const std::vector<TXBindingEntry> ProjectFunctions{
#include "project_table.inc"
};

} // namespace

TProcessId XLastSwitchedProgram() { return PjLastSwitched; }

// The span only points into the constant table, which is never changed after it is built, so it
// stays valid until the program ends.
std::span<const TXBindingEntry> ProjectScriptFunctionTable() { return ProjectFunctions; }

void RegisterProjectScriptFunctions(TXDMScript& AHost)
{
  // Registers the same table that ProjectScriptFunctionTable shows, so an entry added to the table
  // reaches both without further changes.
  XRegisterBindingTable(AHost, ProjectFunctions);
}
