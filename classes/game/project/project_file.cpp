// The project file and the engine settings block of the user profile.
#include "game/project/project.h"

#include "game/environment/sound_manager.h"
#include "game/lan/record_manager.h"
#include "game/lan/lan_settings.h"
#include "game/project/game_manager.h"
#include "game/project/map.h"
#include "game/project/profile_files.h"
#include "game/project/resource.h"
#include "game/project/user_profile.h"
#include "game/render/pfx.h"
#include "game/render/render.h"
#include "game/render/render_objects.h"
#include "game/render/water_types.h"
#include "game/terrain/height_field.h"
#include "game/terrain/horizon_render.h"
#include "game/terrain/terrain.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/display_modes.h"
#include "qvrbase/scene/full_screen_viewer.h"
#include "qvrbase/sound/sound_manager.h"

namespace {

// Loads and saves the project's settings file and moves the engine settings between a parser
// struct and the live render, viewer, water, terrain and sound objects. A load runs from file name
// to stream to the document's first section, clears the project, then applies the keys in an order
// that matters: the save root decides where the resource configuration is read from, and the
// resource names the profile to load. Saving builds a section with the same keys. When engine
// settings are read, a missing key takes a default, so a block written with fewer keys still
// reads.
constexpr const char* ProjectAntiAliasingNames[] = {"aaDefault", "aaNone", "aa2x", "aa2xHQ", "aa4x", "aa4xHQ"};
// The readers cast a name's index straight to the enum, so both name tables must keep the enum's
// order; a moved entry would make stored names select another mode.
constexpr const char* ProjectVSyncModeNames[] = {"vsmSync", "vsmNoSync"};

// The volume keys of the engine settings, in their order, with the group each sets (the last is the
// master volume).
struct TProjectVolumeKey
{
  const char* Key;
  TQVRSoundVolumeGroup Group;
};
constexpr TProjectVolumeKey ProjectVolumeKeys[] = {
  {"Sound.svgMusic", svgMusic}, {"Sound.svgAmbient", svgAmbient}, {"Sound.svgSFX", svgSFX},
  {"Sound.svgVoice", svgVoice}, {"Sound.svgInterface", svgInterface},
};
// Kept out of the table because it is applied through SetMasterVolume and has no group.
constexpr const char* cProjectMasterVolumeKey = "Sound.Master";

// Gives the index of the key's value in ANames: "aa4x" in the anti-aliasing table is 4. A missing
// key or one without a value gives ADefault, which is also handed to the name search for a name
// the table lacks.
template <size_t N>
Integer ProjectEnumByName(const char* const (&ANames)[N], const TQVRParserStruct* AStruct, const char* AKey,
                          Integer ADefault)
{
  const TQVRParserStruct* Node = AStruct->FindKey(AKey);
  if (!Node || !Node->HasValue())
    return ADefault;
  return EnumIndexOfName(ANames, Node->Value(), ADefault);
}

// The way back from value to name. A value outside the table is written as its first name: 2 in
// the two-entry VSync table gives "vsmSync".
template <size_t N>
const char* ProjectEnumName(const char* const (&ANames)[N], Integer AValue)
{
  return AValue >= 0 && size_t(AValue) < N ? ANames[AValue] : ANames[0];
}

} // namespace

void TXProject::LoadProjectFromFile(const String& AFileName)
{
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadProjectFromStream(Stream.get());
  // Stored last, so an exception during the load skips it.
  FFileNameProject = AFileName;
}

// A null stream changes nothing. Otherwise the project is cleared before the stream is parsed, so
// a document without a first section leaves it cleared, with no resource or profile loaded.
void TXProject::LoadProjectFromStream(TStream* AStream)
{
  DebugTimeLog("LoadFromStreamProject start");
  if (AStream) {
    Clear();
    DebugTimeLog("ResetProject");
    TQVRParserEx Document;
    const TQVRParserStruct* Section = Document.LoadFromStream(AStream) ? Document.Section(0) : nullptr;
    if (Section) {
      FProjectBuildVersion = Section->GetValue("BuildVersion", FProjectBuildVersion);
      // "0.0" marks a program version not set yet. The first project with a real version fills it
      // in, and later loads then leave it alone.
      if (ExeBuildVersion == "0.0")
        ExeBuildVersion = FProjectBuildVersion;
      FRecordManager->SetProjectBuildVersion(FProjectBuildVersion);
      FCadencer->SetSleepLength(Section->GetIntValue("FrameSleepTime", -1));
      // Must be read before the resource key below, since LoadResourceConfiguration tests it to
      // choose between the per-user copy and the program's file.
      FSaveToGameRoot = Section->GetBoolValue("SaveToGameRoot", false);
      if (const TQVRParserStruct* Lan = Section->FindKey("Lan")) {
        // Remembered so that SaveProjectToStream writes a "Lan" key only for a project that had
        // one.
        FLanSettingsRead = true;
        // Starts from a copy of the settings in force, and the record manager may decline the
        // changed copy.
        TXLanSettings Settings = FRecordManager->Settings();
        Settings.LoadFromStruct(Lan);
        if (!FRecordManager->ApplySettings(Settings))
          DebugErrorLog("LoadFromStreamProject: the LAN settings wait for the session to end");
      }
      // The key is tested first, so a section without it keeps the present name, while an empty
      // value replaces it.
      if (Section->FindKey("ProjectName"))
        FProjectName = Section->GetValue("ProjectName");
      if (Section->FindKey("Resource.LoadFromFile"))
        LoadResourceConfiguration(Section->GetValue("Resource.LoadFromFile"));
      FStartMapFile = Section->GetValue("StartMapFile", FStartMapFile);
      // Comes after the resource configuration, which supplies the profile name. If that profile
      // does not load, one is created under the default name.
      if (!FUserProfile->LoadProfile(FResource->ProfileName()))
        FUserProfile->CreateProfile(cDefaultProfileName);
    }
  }
  DebugTimeLog("LoadFromStreamProject end");
}

void TXProject::LoadResourceConfiguration(const String& AFileName)
{
  FResource->SetFileName(AFileName);
  // An empty name switches the per-user copy off: with FSaveToGameRoot set, only AFileName itself
  // is read.
  const String PerUser = FSaveToGameRoot ? String() : PerUserFileName(AFileName);
  // Why a copy that does not read falls back: the program's own file still names every library.
  const bool CopyRead = !PerUser.empty() && FResource->LoadCopyFromFile(PerUser, AFileName);
  if (!CopyRead)
    FResource->LoadFromFile(AFileName);
  // Whichever file was read, the resource ends up under the project's own name for it, which
  // SaveProjectToStream later writes as "Resource.LoadFromFile".
  FResource->SetFileName(AFileName);
}

bool TXProject::SaveProjectToFile(const String& AFileName)
{
  // Tested before the stream is made: fmCreate would empty the file, and SaveProjectToStream
  // writes nothing in the engine program.
  if (ProgramKind() == pkEngine)
    return false;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    return false;
  try {
    SaveProjectToStream(Stream.get());
  } catch (const Exception& E) {
    DebugErrorLog("SaveProjectToFile: " + AFileName + ": " + E.Message());
    return false;
  }
  return true;
}

void TXProject::SaveProjectToStream(TStream* AStream)
{
  if (!AStream || ProgramKind() == pkEngine)
    return;
  TQVRParserEx Document;
  TQVRParserStruct* Section = Document.AddSection();
  Section->SetValue("BuildVersion", FProjectBuildVersion);
  Section->SetValue("ProjectName", FProjectName);
  Section->SetValue("Resource.LoadFromFile", FResource->FileName());
  Section->SetValue("StartMapFile", FStartMapFile);
  Section->SetIntValue("FrameSleepTime", FCadencer->SleepLength());
  Section->SetBoolValue("SaveToGameRoot", FSaveToGameRoot);
  if (FLanSettingsRead)
    FRecordManager->Settings().SaveToStruct(Section->ForceKey("Lan"));
  Document.SaveToStream(AStream);
}

void TXProject::ReadEngineSettings(const TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  TXRenderTree* Tree = RenderTree();
  if (ProgramKind() == pkEngine) {
    const Integer Width = AStruct->GetIntValue("ScreenResolution.Width", 0);
    const Integer Height = AStruct->GetIntValue("ScreenResolution.Height", 0);
    const Integer Frequency = AStruct->GetIntValue("ScreenResolution.Frequency", 0);
    // Without a positive width and height, mode 0 is selected and no search is made. A stored 1024
    // by 768 is looked up at 32 bits with the stored frequency, 0 if that is missing.
    FViewer->FullScreenViewer()->SelectScreenMode(
      Width > 0 && Height > 0 ? FindDisplayMode(Width, Height, 32, Frequency) : 0);
  }
  FGameManager->LoadSettingsDefaults(AStruct->FindKey("GameManager"));
  Tree->SetHDRType(TXHDRType(ProjectEnumByName(HDRTypeNames, AStruct, "HDRType", htNone)));
  Tree->SetDOFEnable(AStruct->GetBoolValue("DOFEnable", true));
  SetAntiAliasing(TQVRAntiAliasing(ProjectEnumByName(ProjectAntiAliasingNames, AStruct, "AntiAliasing", aaDefault)));
  FViewer->SetVSyncMode(TVSyncMode(ProjectEnumByName(ProjectVSyncModeNames, AStruct, "VSyncMode", vsmNoSync)));
  FViewer->SetTextureFilteringQuality(TQVRTextureFilteringQuality(
    ProjectEnumByName(TextureFilteringQualityNames, AStruct, "TextureFilteringQuality", tfNone)));
  TXWaterManager* Water = FMap->WaterManager();
  // The default here is the mode already set, so a block without the key leaves the water as it
  // is.
  Water->SetReflectionMode(
    TXWaterReflectionMode(ProjectEnumByName(WaterReflectionModeNames, AStruct, "WaterReflection", Water->ReflectionMode())));
  Tree->ShadowMap()->SetShadowMapResolution(AStruct->GetIntValue("ShadowMap", 1024));
  Tree->SetShadowEnable(AStruct->GetBoolValue("ShadowMapEnabled", true));
  Tree->HorizonRender()->SetEnabled(AStruct->GetBoolValue("HorizonRenderEnabled", false));
  Tree->LightShader()->SetShaderLevel(TXShaderType(ProjectEnumByName(ShaderTypeNames, AStruct, "ShaderType", stNone)));
  TXHeightField* Field = Terrain()->HeightField();
  Field->SetCoverEnabled(AStruct->GetBoolValue("CoverEnabled", false));
  Field->SetCoverPPL(AStruct->GetBoolValue("CoverPPLEnabled", false));
  Field->SetSelfShadowing(AStruct->GetBoolValue("SelfShadowingTerrain", false));
  FResource->PFXCollection()->SetEnabled(AStruct->GetBoolValue("PFX", true));
  // Without an active sound manager the stored volumes are not applied; with one, a missing key
  // means 1.0.
  if (TQVRSoundManager* Sound = GetActiveSoundManager()) {
    for (const TProjectVolumeKey& V : ProjectVolumeKeys)
      Sound->SetGroupVolume(V.Group, AStruct->GetFloatValue(V.Key, 1.0f));
    Sound->SetMasterVolume(AStruct->GetFloatValue(cProjectMasterVolumeKey, 1.0f));
  }
}

// Mirrors ReadEngineSettings key by key, so a key added to one belongs in the other under the same
// name. The screen resolution is written only in the engine program, the one that reads it.
void TXProject::WriteEngineSettings(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  TXRenderTree* Tree = RenderTree();
  if (ProgramKind() == pkEngine) {
    const TQVRFullScreenViewer* Full = FViewer->FullScreenViewer();
    AStruct->SetIntValue("ScreenResolution.Width", Full->Width());
    AStruct->SetIntValue("ScreenResolution.Height", Full->Height());
    AStruct->SetIntValue("ScreenResolution.Frequency", Full->RefreshRate());
  }
  FGameManager->SaveSettings(AStruct->ForceKey("GameManager"));
  AStruct->SetValue("HDRType", HDRTypeToStr(Tree->HDRType()));
  AStruct->SetBoolValue("DOFEnable", Tree->DOFEnable());
  AStruct->SetValue("AntiAliasing", ProjectEnumName(ProjectAntiAliasingNames, AntiAliasing()));
  AStruct->SetValue("VSyncMode", ProjectEnumName(ProjectVSyncModeNames, FViewer->VSyncMode()));
  AStruct->SetValue("TextureFilteringQuality",
                    ProjectEnumName(TextureFilteringQualityNames, FViewer->GetTextureFilteringQuality()));
  AStruct->SetValue("WaterReflection", ProjectEnumName(WaterReflectionModeNames, FMap->WaterManager()->ReflectionMode()));
  AStruct->SetIntValue("ShadowMap", Tree->ShadowMap()->ShadowMapResolution());
  AStruct->SetBoolValue("ShadowMapEnabled", Tree->ShadowEnable());
  AStruct->SetBoolValue("HorizonRenderEnabled", Tree->HorizonRender()->Enabled());
  AStruct->SetValue("ShaderType", ShaderTypeToStr(Tree->LightShader()->ShaderLevel()));
  const TXHeightField* Field = Terrain()->HeightField();
  AStruct->SetBoolValue("CoverEnabled", Field->CoverEnabled());
  AStruct->SetBoolValue("CoverPPLEnabled", Field->CoverPPL());
  AStruct->SetBoolValue("SelfShadowingTerrain", Field->SelfShadowing());
  AStruct->SetBoolValue("PFX", FResource->PFXCollection()->Enabled());
  const TQVRSoundManager* Sound = GetActiveSoundManager();
  // With no sound manager 1.0 is written, the value the reader also takes for a missing key.
  for (const TProjectVolumeKey& V : ProjectVolumeKeys)
    AStruct->SetFloatValue(V.Key, Sound ? Sound->GroupVolume(V.Group) : 1.0f);
  AStruct->SetFloatValue(cProjectMasterVolumeKey, Sound ? Sound->MasterVolume() : 1.0f);
}
