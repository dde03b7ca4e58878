/*
 * Holds the current profile in memory (name, script variables, free tree) and moves it to and from
 * its folder on disk. The four name lists are snapshots filled by the Refresh methods, so counts,
 * names and indexes answer from the last scan. Profile names pass IsValidName and CleanName before
 * they become part of a path, and file names pass ProfileJoinFile. LoadProfile falls back on
 * CreateProfile and the descriptor's defaults, then writes the result through WriteProfile, which
 * SaveProfile shares.
 */
#include "game/project/user_profile.h"

#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/project/profile_files.h"
#include "game/project/project.h"
#include "platform/files.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/file_names.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"

// Carries its separators on both sides because GetCustomsDir puts it straight between the profile
// name and a file name.
String CustomsFolderName = "\\customs\\";

namespace {

// IndexOf on these lists ignores case, so "Player0" and "player0" count as the same profile or
// file.
std::unique_ptr<TStringList> ProfileNameList()
{
  auto List = std::make_unique<TStringList>();
  List->SetCaseSensitive(false);
  return List;
}

// The name of entry AIndex without AExtension (compared without regard to case).
String ProfileListName(const TStringList& AList, Integer AIndex, const char* AExtension)
{
  if (AIndex < 0 || AIndex >= AList.Count())
    return String();
  // The lists keep full file names: "Level1.MAP" comes back as "Level1", and a name without the
  // extension comes back whole.
  String Name = AList.Strings(AIndex);
  if (AnsiEndsText(AExtension, Name))
    Name.resize(Name.size() - std::char_traits<char>::length(AExtension));
  return Name;
}

// "level1" is looked up as "level1.map" and "level1.map" as it stands, because the entries include
// the extension; -1 when absent.
Integer ProfileListIndex(const TStringList& AList, const String& AName, const char* AExtension)
{
  return AList.IndexOf(AnsiEndsText(AExtension, AName) ? AName : AName + AExtension);
}

// A file name a caller may join to a profile's folder: one name, not absolute, no drive, no "..".
bool ProfileFileNameAllowed(const String& AFile)
{
  // The colon matters on its own, since "c:x" names another drive without any separator. ".." is
  // refused anywhere, so "a..b" is refused too.
  return !AFile.empty() && AFile.find_first_of("\\/:") == String::npos && AFile.find("..") == String::npos &&
         !IsAbsoluteName(AFile);
}

String ProfileJoinFile(const String& AFolder, const String& AFile, const char* AExtension)
{
  // Trimmed before the check, so a name of blanks only counts as empty and is refused.
  const String File = Trim(AFile);
  // Why: the names may come from scripts; joined unchecked they could name files outside the profile.
  if (!ProfileFileNameAllowed(File)) {
    DebugErrorLog("TXUserProfile: refused file name \"" + AFile + "\"");
    return String();
  }
  // AFolder must already end in a separator. "a" becomes "a.map", while "a.MAP" keeps its own
  // ending.
  return AFolder + (AnsiEndsText(AExtension, File) ? File : File + AExtension);
}

} // namespace

TXUserProfile::TXUserProfile(TXProject* AProject)
  : FProject(AProject), FSaves(ProfileNameList()), FReplays(ProfileNameList()), FCustoms(ProfileNameList()),
    FProfiles(ProfileNameList()), FStateMachine(std::make_unique<TXStateMachine>()),
    FUserStruct(std::make_unique<TQVRParserStruct>())
{
  // CreateProfile clears the variables and the tree and fills the lists, so all of them must exist
  // by now. It also asks the project for SaveToGameRoot through GetProfilesDir. No profile.cfg is
  // written here.
  CreateProfile(cDefaultProfileName);
}

// Defined here because the header only declares the owned types, and unique_ptr needs them
// complete to delete them.
TXUserProfile::~TXUserProfile() = default;

String TXUserProfile::CleanName(const String& AName)
{
  // "my map.v2" becomes "mymapv2"; two different names can therefore clean to the same profile.
  String Result;
  for (const char C : AName)
    if (String(" \"'*./:<>?\\").find(C) == String::npos)
      Result += C;
  return Trim(Result);
}

bool TXUserProfile::IsValidName(const String& AName)
{
  const String Clean = CleanName(AName);
  // CleanName already drops every dot, so the ".." test only matters if its character list is ever
  // changed.
  return !Clean.empty() && Clean.find("..") == String::npos;
}

String TXUserProfile::GetProfilesDir() const
{
  // Without a project the answer is that of SaveToGameRoot being off. The callers append names
  // directly, so the result must end in a separator.
  return ProfilesFolder(FProject && FProject->SaveToGameRoot());
}

String TXUserProfile::GetProfileDir() const
{
  return GetProfilesDir() + FName + "\\";
}

String TXUserProfile::GetProfileFileName() const
{
  return GetProfileDir() + cProfileFileName;
}

String TXUserProfile::GetSavesDir() const { return GetProfilesDir() + FName + "\\saves\\"; }
String TXUserProfile::GetReplaysDir() const { return GetProfilesDir() + FName + "\\replays\\"; }
String TXUserProfile::GetCustomsDir() const { return GetProfilesDir() + FName + CustomsFolderName; }

bool TXUserProfile::CreateProfile(const String& AName)
{
  if (!IsValidName(AName))
    return false;
  // Scanned afresh so that the duplicate test sees folders made or removed since the last scan. A
  // folder without profile.cfg is not listed, so its name can still be taken.
  RefreshProfiles();
  const String Clean = CleanName(AName);
  if (FProfiles->IndexOf(Clean) >= 0)
    return false;
  FName = Clean;
  FStateMachine->Variables().Clear();
  FUserStruct->Clear();
  // These scans build their folders from FName, so they must follow its change. Files left in a
  // folder of that name show up in the lists.
  RefreshSaves();
  RefreshReplays();
  RefreshCustoms();
  return true;
}

bool TXUserProfile::LoadProfile(const String& AName)
{
  if (!IsValidName(AName))
    return false;
  const String Clean = CleanName(AName);
  TQVRParserEx Profile;
  const String FileName = GetProfilesDir() + Clean + "\\" + cProfileFileName;
  // Section points into Profile, which must stay alive until the last key has been read.
  const TQVRParserStruct* Section = Profile.LoadFromFile(FileName) ? Profile.Section(0) : nullptr;
  if (Section) {
    FName = Clean;
    FProject->ReadEngineSettings(Section->FindKey("Engine"));
    FStateMachine->Variables().LoadFromParserStruct(Section->FindKey("Variables"));
    // Cleared first, so a file without a UserStruct key leaves an empty tree instead of the
    // previous profile's.
    FUserStruct->Clear();
    if (const TQVRParserStruct* User = Section->FindKey("UserStruct"))
      FUserStruct->CopyFrom(User, true);
  } else {
    if (FileStreamExists(FileName))
      DebugErrorLog("LoadProfile: " + FileName + " cannot be read; the profile starts again from the defaults");
    // The result is ignored on purpose of the flow below: for an unreadable profile.cfg the name
    // is already listed, so CreateProfile refuses and changes neither name nor values. That is why
    // FName is set and the tree cleared again afterwards.
    CreateProfile(Clean);
    TQVRParserEx Config;
    Config.LoadFromFile(cConfigDescriptorFileName);
    const TQVRParserStruct* Defaults = Config.Section(0);
    FName = Clean;
    FProject->ReadEngineSettings(Defaults ? Defaults->FindKey("Engine.static") : nullptr);
    FStateMachine->Variables().LoadFromParserStruct(Defaults ? Defaults->FindKey("Game.static") : nullptr);
    FUserStruct->Clear();
    // The descriptor's engine block goes along so that the new file starts with its keys. The
    // return value of LoadProfile does not depend on this write.
    WriteProfile(Defaults ? Defaults->FindKey("Engine.static") : nullptr);
  }
  RefreshSaves();
  RefreshReplays();
  RefreshCustoms();
  RefreshProfiles();
  // Takes over the spelling found on disk: loading "PLAYER0" when the folder is "player0" leaves
  // FName as "player0". The list must have been refreshed just before.
  const Integer Index = FProfiles->IndexOf(FName);
  if (Index >= 0)
    FName = FProfiles->Strings(Index);
  return true;
}

bool TXUserProfile::WriteProfile(const TQVRParserStruct* AEngineDefaults)
{
  const String Folder = GetProfileDir();
  if (!CreateFolderPath(Folder) || !DirectoryExists(Folder)) {
    DebugErrorLog("SaveProfile: cannot make " + Folder);
    return false;
  }
  // Why the file is read first: the settings dialog writes keys of its own into the same file.
  TQVRParserEx Document;
  // A missing, unreadable or empty file is replaced by a document with one blank section, so that
  // Section(0) below exists.
  if (!Document.LoadFromFile(GetProfileFileName()) || Document.Count() == 0) {
    Document.Clear();
    Document.AddSection();
  }
  TQVRParserStruct* Section = Document.Section(0);
  TQVRParserStruct* Engine = Section->ForceKey("Engine");
  if (AEngineDefaults)
    Engine->CopyFrom(AEngineDefaults, true);
  // Written after the defaults, so the project's current values win where both have a key. Engine
  // is not cleared here, unlike the two blocks below.
  FProject->WriteEngineSettings(Engine);
  TQVRParserStruct* Variables = Section->ForceKey("Variables");
  // Emptied first, otherwise variables deleted since the last save would come back from the old
  // file. The UserStruct block is emptied for the same reason.
  Variables->Clear();
  FStateMachine->Variables().SaveToParserStruct(Variables);
  TQVRParserStruct* User = Section->ForceKey("UserStruct");
  User->Clear();
  User->CopyFrom(FUserStruct.get(), true);
  if (!Document.SaveToFile(GetProfileFileName())) {
    DebugErrorLog("SaveProfile: cannot write " + GetProfileFileName());
    return false;
  }
  return true;
}

bool TXUserProfile::RenameProfile(const String& ANewName)
{
  if (!IsValidName(ANewName))
    return false;
  const String Clean = CleanName(ANewName);
  // A name that differs only in case counts as the present one: success, with the folder and FName
  // left as they are.
  if (AnsiSameText(Clean, FName))
    return true;
  RefreshProfiles();
  if (FProfiles->IndexOf(Clean) >= 0)
    return false;
  // A profile that was never saved has no folder; then only the name in memory changes.
  const String Folder = GetProfilesDir();
  // Why: a failed rename must not be reported as success with the files left under the old folder.
  if (DirectoryExists(Folder + FName) && !RenameFile(Folder + FName, Folder + Clean)) {
    DebugErrorLog("RenameProfile: cannot rename " + Folder + FName + " to " + Clean);
    return false;
  }
  FName = Clean;
  RefreshProfiles();
  return true;
}

bool TXUserProfile::DeleteProfile(const String& AName)
{
  if (!IsValidName(AName))
    return false;
  const String Folder = GetProfilesDir();
  // Why: a raw name ("..\\x") would reach outside the profiles folder; a partial delete is no success.
  const String Profile = Folder + CleanName(AName);
  if (!DirectoryExists(Profile))
    return false;
  // FName, the variables and the tree stay as they are even when the current profile is deleted,
  // so a later SaveProfile makes its folder again.
  const bool Deleted = DeleteFolderTree(Folder, Profile);
  if (!Deleted)
    DebugErrorLog("DeleteProfile: " + Profile + " could not be deleted whole");
  // Refreshed after a partial delete too, since profile.cfg may be gone while other files remain.
  RefreshProfiles();
  return Deleted;
}

void TXUserProfile::RefreshProfiles()
{
  FProfiles->Clear();
  // A folder counts as a profile only when it holds profile.cfg.
  for (const String& Name : ListFoldersHolding(GetProfilesDir(), cProfileFileName))
    FProfiles->Add(Name);
}

void TXUserProfile::RefreshFiles(TStringList& AList, const String& AFolder, const char* AMask)
{
  // Emptied before the listing, so a folder that yields no files leaves an empty list. Names are
  // stored with their extension.
  AList.Clear();
  for (const TFolderEntry& Entry : ListFolder(AFolder, AMask, fkFiles))
    AList.Add(Entry.Name);
}

void TXUserProfile::RefreshSaves() { RefreshFiles(*FSaves, GetSavesDir(), "*.map"); }
void TXUserProfile::RefreshReplays() { RefreshFiles(*FReplays, GetReplaysDir(), "*.rep"); }
void TXUserProfile::RefreshCustoms() { RefreshFiles(*FCustoms, GetCustomsDir(), "*.map"); }

Integer TXUserProfile::GetProfileCount() const { return FProfiles->Count(); }
String TXUserProfile::GetProfileName(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < FProfiles->Count() ? FProfiles->Strings(AIndex) : String();
}
Integer TXUserProfile::IndexOfProfile(const String& AName) const { return FProfiles->IndexOf(CleanName(AName)); }
Integer TXUserProfile::GetSaveCount() const { return FSaves->Count(); }
String TXUserProfile::GetSaveName(Integer AIndex) const { return ProfileListName(*FSaves, AIndex, ".map"); }
Integer TXUserProfile::IndexOfSave(const String& AName) const { return ProfileListIndex(*FSaves, AName, ".map"); }
Integer TXUserProfile::GetReplayCount() const { return FReplays->Count(); }
String TXUserProfile::GetReplayName(Integer AIndex) const { return ProfileListName(*FReplays, AIndex, ".rep"); }
Integer TXUserProfile::IndexOfReplay(const String& AName) const { return ProfileListIndex(*FReplays, AName, ".rep"); }
Integer TXUserProfile::GetCustomCount() const { return FCustoms->Count(); }
String TXUserProfile::GetCustomName(Integer AIndex) const { return ProfileListName(*FCustoms, AIndex, ".map"); }
Integer TXUserProfile::IndexOfCustom(const String& AName) const { return ProfileListIndex(*FCustoms, AName, ".map"); }

// Only builds the path and does not look for the file, so it serves names yet to be written as
// well.
String TXUserProfile::GetSaveFileName(const String& AFile) const { return ProfileJoinFile(GetSavesDir(), AFile, ".map"); }
String TXUserProfile::GetReplayFileName(const String& AFile) const
{
  return ProfileJoinFile(GetReplaysDir(), AFile, ".rep");
}
String TXUserProfile::GetCustomFileName(const String& AFile) const
{
  return ProfileJoinFile(GetCustomsDir(), AFile, ".map");
}
