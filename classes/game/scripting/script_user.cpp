// script_user.cpp - the User unit's host functions: the user and user profiles.
//
// The values of the profile's own state machine, the profiles (create, select, rename, delete,
// save, list) and the profile's three file families, saves, replays and custom maps: a load on the
// next frame step, a save with a thumbnail, delete, list, find, file path and file date. Without a
// project every function does nothing and gives its failure value.
//
// Every name a script gives is joined into a path under the profiles folder, and the delete
// functions delete what they name: a profile, save, replay or custom name is one file name (no
// separator, ":", "..", control character, at most 255 bytes), the customs root a sub-folder of the
// profile; anything else is refused (False or nothing) and logged.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "game/gui/gui_root.h"
#include "game/objects/state_machine.h"
#include "game/project/project.h"
#include "game/project/user_profile.h"
#include "game/script_host/binding_table.h"
#include "game/scripting/families.h"
#include "game/scripting/register_units.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "rtl/file_names.h"
#include "rtl/strings.h"

namespace {

TXUserProfile* UsProfile()
{
  TXProject* P = GetDMScript()->Project();
  return P ? P->UserProfile() : nullptr;
}

TXStateMachine* UsMachine()
{
  TXUserProfile* U = UsProfile();
  return U ? U->StateMachine() : nullptr;
}

template <typename T> inline constexpr auto XUserVarGet = &TXMachineVariables<&UsMachine, T>::Get;
template <typename T> inline constexpr auto XUserVarSet = &TXMachineVariables<&UsMachine, T>::Set;
template <typename T> inline constexpr auto XUserVarGetInd = &TXMachineVariables<&UsMachine, T>::GetInd;
template <typename T> inline constexpr auto XUserVarSetInd = &TXMachineVariables<&UsMachine, T>::SetInd;

// The longest file name the file systems keep.
constexpr size_t cUsMaxNameBytes = 255;

// One file name: not empty, no separator, drive colon, ".." or control character, at most 255 bytes.
bool UsNameAllowed(const String& AName)
{
  if (AName.empty() || AName.size() > cUsMaxNameBytes || AName.find("..") != String::npos)
    return false;
  for (const char C : AName)
    if (C == '\\' || C == '/' || C == ':' || static_cast<unsigned char>(C) < 0x20 || C == 0x7F)
      return false;
  return true;
}

// The name when allowed; otherwise empty, and the refusal logged.
bool UsCheckName(const char* AOperation, const String& AName)
{
  if (UsNameAllowed(AName))
    return true;
  DebugErrorLog(String(AOperation) + " : \"" + AName + "\" refused: not one file name");
  return false;
}

void ScrUserExecuteState(const String& AState)
{
  TXUserProfile* U = UsProfile();
  if (!U)
    return;
  U->StateMachine()->SetOwner(U);
  U->StateMachine()->ExecuteState(AState);
}

// ---- profiles

bool ScrUserCreateProfile(const String& AName)
{
  TXUserProfile* U = UsProfile();
  // The profile's folder is made at its first save: saved at once, the name exists from now on
  // (a second create refuses it, a select finds it).
  return U && UsCheckName("UserCreateProfile", AName) && U->CreateProfile(AName) && U->SaveProfile();
}

bool ScrUserSelectProfile(const String& AName)
{
  TXUserProfile* U = UsProfile();
  if (!U || !UsCheckName("UserSelectProfile", AName))
    return false;
  U->RefreshProfiles();
  // Selecting reads the profile; a name that is no profile selects nothing.
  return U->IndexOfProfile(AName) >= 0 && U->LoadProfile(AName);
}

bool ScrUserRenameProfile(const String& AName)
{
  TXUserProfile* U = UsProfile();
  return U && UsCheckName("UserRenameProfile", AName) && U->RenameProfile(AName);
}

bool ScrUserDeleteProfile(const String& AName)
{
  TXUserProfile* U = UsProfile();
  return U && UsCheckName("UserDeleteProfile", AName) && U->DeleteProfile(AName);
}

bool ScrUserSaveProfile()
{
  TXUserProfile* U = UsProfile();
  return U && U->SaveProfile();
}

String ScrUserGetProfileName()
{
  const TXUserProfile* U = UsProfile();
  return U ? U->Name() : String();
}

String ScrUserGetProfileNameByIndex(Integer AIndex)
{
  const TXUserProfile* U = UsProfile();
  return U ? U->GetProfileName(AIndex) : String();
}

Integer ScrUserGetProfilesCount()
{
  const TXUserProfile* U = UsProfile();
  return U ? U->GetProfileCount() : 0;
}

void ScrUserProfileRefreshProfilesList()
{
  if (TXUserProfile* U = UsProfile())
    U->RefreshProfiles();
}

// A sub-folder of the profile, "\" between its parts, one leading and one trailing "\" allowed;
// kept with both.
void ScrSetUserProfileCustomsRoot(const String& ARoot)
{
  String Inner = ARoot;
  if (!Inner.empty() && (Inner.front() == '\\' || Inner.front() == '/'))
    Inner.erase(0, 1);
  if (!Inner.empty() && (Inner.back() == '\\' || Inner.back() == '/'))
    Inner.pop_back();
  bool Allowed = !Inner.empty();
  for (size_t Start = 0; Allowed && Start <= Inner.size();) {
    const size_t End = std::min(Inner.find_first_of("\\/", Start), Inner.size());
    Allowed = UsNameAllowed(Inner.substr(Start, End - Start));
    Start = End + 1;
  }
  if (!Allowed) {
    DebugErrorLog("SetUserProfileCustomsRoot : \"" + ARoot + "\" refused: not a folder inside the profile");
    return;
  }
  std::replace(Inner.begin(), Inner.end(), '/', '\\');
  CustomsFolderName = "\\" + Inner + "\\";
  if (TXUserProfile* U = UsProfile())
    U->RefreshCustoms();
}

String ScrGetUserProfileCustomsRoot() { return CustomsFolderName; }

// ---- the three file families

enum TUsFamily { ufSaves, ufReplays, ufCustoms };

struct TUsFamilyOps
{
  const char* Kind;                                        // in log lines
  String (TXUserProfile::*FileName)(const String&) const;
  void (TXUserProfile::*Refresh)();
  Integer (TXUserProfile::*Count)() const;
  String (TXUserProfile::*Name)(Integer) const;
  Integer (TXUserProfile::*Index)(const String&) const;
};

constexpr TUsFamilyOps UsFamilies[] = {
  {"save", &TXUserProfile::GetSaveFileName, &TXUserProfile::RefreshSaves, &TXUserProfile::GetSaveCount,
   &TXUserProfile::GetSaveName, &TXUserProfile::IndexOfSave},
  {"replay", &TXUserProfile::GetReplayFileName, &TXUserProfile::RefreshReplays, &TXUserProfile::GetReplayCount,
   &TXUserProfile::GetReplayName, &TXUserProfile::IndexOfReplay},
  {"custom map", &TXUserProfile::GetCustomFileName, &TXUserProfile::RefreshCustoms, &TXUserProfile::GetCustomCount,
   &TXUserProfile::GetCustomName, &TXUserProfile::IndexOfCustom},
};

// The file of an allowed name inside the profile; empty (logged) otherwise.
String UsFileName(const TXUserProfile& AProfile, TUsFamily AFamily, const char* AOperation, const String& AName)
{
  if (!UsCheckName(AOperation, Trim(AName)))
    return String();
  return (AProfile.*UsFamilies[AFamily].FileName)(AName);
}

// The same, its folder made, for a file about to be written.
String UsNewFileName(const TXUserProfile& AProfile, TUsFamily AFamily, const char* AOperation, const String& AName)
{
  const String File = UsFileName(AProfile, AFamily, AOperation, AName);
  if (!File.empty())
    CreateFolderPath(ExtractFilePath(File));
  return File;
}

template <TUsFamily F>
void UsLoad(const String& AName)
{
  TXProject* P = GetDMScript()->Project();
  if (!P)
    return;
  const String File = UsFileName(*P->UserProfile(), F, "UserProfileLoad", AName);
  if (!File.empty())
    P->RequestMap(File);
}
template <TUsFamily F> inline constexpr auto XUserLoad = &UsLoad<F>;

// The map with a thumbnail of the view (the GUI hidden), then the family's list again.
template <TUsFamily F>
void UsSave(const String& AName)
{
  TXProject* P = GetDMScript()->Project();
  if (!P)
    return;
  TXUserProfile& U = *P->UserProfile();
  const String File = UsNewFileName(U, F, "UserProfileSave", AName);
  if (File.empty())
    return;
  P->TakeSnapShot();
  if (!P->SaveMapToFile(File))
    DebugErrorLog(String("UserProfileSave : the ") + UsFamilies[F].Kind + " " + File + " could not be written");
  (U.*UsFamilies[F].Refresh)();
}
template <TUsFamily F> inline constexpr auto XUserSave = &UsSave<F>;

void ScrUserProfileSaveReplay(const String& AName, const String& AOriginMap)
{
  TXProject* P = GetDMScript()->Project();
  if (!P)
    return;
  TXUserProfile& U = *P->UserProfile();
  const String File = UsNewFileName(U, ufReplays, "UserProfileSaveReplay", AName);
  if (File.empty())
    return;
  if (!P->SaveReplayToFile(File, AOriginMap))
    DebugErrorLog("UserProfileSaveReplay : " + File + " could not be written");
  U.RefreshReplays();
}

template <TUsFamily F>
void UsDelete(const String& AName)
{
  TXUserProfile* U = UsProfile();
  if (!U)
    return;
  const String File = UsFileName(*U, F, "UserProfileDelete", AName);
  if (!File.empty() && FileStreamExists(File))
    DeleteFile(File);
}
template <TUsFamily F> inline constexpr auto XUserDelete = &UsDelete<F>;

template <TUsFamily F>
Integer UsIndex(const String& AName)
{
  const TXUserProfile* U = UsProfile();
  return U ? (U->*UsFamilies[F].Index)(AName) : -1;
}
template <TUsFamily F> inline constexpr auto XUserIndex = &UsIndex<F>;

template <TUsFamily F>
Integer UsCount()
{
  const TXUserProfile* U = UsProfile();
  return U ? (U->*UsFamilies[F].Count)() : 0;
}
template <TUsFamily F> inline constexpr auto XUserCount = &UsCount<F>;

template <TUsFamily F>
String UsName(Integer AIndex)
{
  const TXUserProfile* U = UsProfile();
  return U ? (U->*UsFamilies[F].Name)(AIndex) : String();
}
template <TUsFamily F> inline constexpr auto XUserName = &UsName<F>;

// The file of the listed name; empty out of range.
template <TUsFamily F>
String UsPath(Integer AIndex)
{
  const TXUserProfile* U = UsProfile();
  const String Name = UsName<F>(AIndex);
  return U && !Name.empty() ? (U->*UsFamilies[F].FileName)(Name) : String();
}
template <TUsFamily F> inline constexpr auto XUserPath = &UsPath<F>;

// The file's last write as "dd/mm/yy hh:nn" in local time; empty when there is no such file.
template <TUsFamily F>
String UsDate(Integer AIndex)
{
  const String File = UsPath<F>(AIndex);
  String Native;
  if (File.empty() || !TryResolvePath(File, Native, paAny))
    return String();
  std::error_code E;
  const auto Written = std::filesystem::last_write_time(Native, E);
  if (E)
    return String();
  const auto System = std::chrono::file_clock::to_sys(Written);
  const std::time_t Time = std::chrono::system_clock::to_time_t(System);
  std::tm Local{};
  localtime_r(&Time, &Local);
  char Text[32];
  std::strftime(Text, sizeof Text, "%d/%m/%y %H:%M", &Local);
  return Text;
}
template <TUsFamily F> inline constexpr auto XUserDate = &UsDate<F>;

template <TUsFamily F>
void UsRefresh()
{
  if (TXUserProfile* U = UsProfile())
    (U->*UsFamilies[F].Refresh)();
}
template <TUsFamily F> inline constexpr auto XUserRefresh = &UsRefresh<F>;

const std::vector<TXBindingEntry> UserFunctions{
#include "user_table.inc"
};

} // namespace

std::span<const TXBindingEntry> UserScriptFunctionTable() { return UserFunctions; }

void RegisterUserScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, UserFunctions);
}
