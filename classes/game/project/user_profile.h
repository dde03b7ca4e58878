// user_profile.h - TXUserProfile: the named folders that keep one player's settings and files. A
// profile folder holds profile.cfg (the engine settings block, the user's script variables and a free
// property tree) and the player's saves, replays and custom maps. The profile selects, creates,
// renames, deletes and lists profiles and builds the file names of saves, replays and custom maps.
// Owned by the project, which it does not own; it owns its lists, its state machine and its tree.
// Main thread only.
#pragma once

#include <memory>

#include "rtl/types.h"

class TQVRParserStruct;
class TStringList;
class TXProject;
class TXStateMachine;

inline constexpr const char* cDefaultProfileName = "player0";
// The folder of custom maps inside a profile folder.
extern String CustomsFolderName;

class TXUserProfile
{
public:
  // The lists, the state machine and the tree, then the profile "player0".
  explicit TXUserProfile(TXProject* AProject);
  ~TXUserProfile();
  TXUserProfile(const TXUserProfile&) = delete;
  TXUserProfile& operator=(const TXUserProfile&) = delete;

  TXProject* Project() const { return FProject; }
  const String& Name() const { return FName; }
  TXStateMachine* StateMachine() const { return FStateMachine.get(); }
  TQVRParserStruct* UserStruct() const { return FUserStruct.get(); }

  // Every space, double quote, apostrophe and * . / : < > ? \ removed, then trimmed.
  static String CleanName(const String& AName);
  // The cleaned name is not empty and holds no "..".
  static bool IsValidName(const String& AName);
  // ".\data\profiles\" with the project's SaveToGameRoot, else the save folder's "profiles\".
  String GetProfilesDir() const;
  // The current profile's folder (with a trailing "\") and its profile.cfg.
  String GetProfileDir() const;
  String GetProfileFileName() const;

  // False for an invalid name or one that is a profile already; otherwise the current profile
  // becomes the cleaned name with no variables and an empty tree. Its folder is made when it is saved.
  bool CreateProfile(const String& AName);
  // Selects and reads a profile; a profile without a readable profile.cfg is made from the settings
  // descriptor's defaults and saved. False for an invalid name.
  bool LoadProfile(const String& AName);
  // Writes the current profile's profile.cfg, making its folder; false when it cannot be written.
  // Keys of the file that the profile does not own (the settings dialog's) are kept.
  bool SaveProfile() { return WriteProfile(nullptr); }
  // Renames the current profile's folder. False for an invalid name, a name that is another profile
  // already, or a folder that could not be renamed (the profile then keeps its name).
  bool RenameProfile(const String& ANewName);
  // Deletes the profile folder of the cleaned name with everything in it; only a folder directly under
  // the profiles folder, and no symbolic link is followed. False for an invalid name, a profile that
  // does not exist or a folder that could not be deleted whole.
  bool DeleteProfile(const String& AName);

  void RefreshProfiles();
  void RefreshSaves();
  void RefreshReplays();
  void RefreshCustoms();
  Integer GetProfileCount() const;
  String GetProfileName(Integer AIndex) const;          // empty outside the list
  Integer IndexOfProfile(const String& AName) const;    // compared after cleaning; -1 when absent
  Integer GetSaveCount() const;
  String GetSaveName(Integer AIndex) const;             // without ".map"
  Integer IndexOfSave(const String& AName) const;       // ".map" added when missing
  Integer GetReplayCount() const;
  String GetReplayName(Integer AIndex) const;           // without ".rep"
  Integer IndexOfReplay(const String& AName) const;
  Integer GetCustomCount() const;
  String GetCustomName(Integer AIndex) const;           // without ".map"
  Integer IndexOfCustom(const String& AName) const;

  // The folder of the kind followed by the trimmed file, with ".map" (saves, custom maps) or ".rep"
  // (replays) appended when it does not end in it. Empty (and logged) for a name that is empty, holds
  // a separator, a drive or "..", or is absolute: a caller's name never leaves its folder.
  String GetSaveFileName(const String& AFile) const;
  String GetReplayFileName(const String& AFile) const;
  String GetCustomFileName(const String& AFile) const;
  String GetSavesDir() const;
  String GetReplaysDir() const;
  String GetCustomsDir() const;

private:
  // AEngineDefaults (the descriptor's engine defaults of a new profile) first fill the Engine struct.
  bool WriteProfile(const TQVRParserStruct* AEngineDefaults);
  void RefreshFiles(TStringList& AList, const String& AFolder, const char* AMask);

  TXProject* FProject;                         // not owned
  String FName;
  std::unique_ptr<TStringList> FSaves;
  std::unique_ptr<TStringList> FReplays;
  std::unique_ptr<TStringList> FCustoms;
  std::unique_ptr<TStringList> FProfiles;
  std::unique_ptr<TXStateMachine> FStateMachine;
  std::unique_ptr<TQVRParserStruct> FUserStruct;
};
