// config.h - TXConfig: the settings descriptor ".\data\resources\config.res" (every setting the
// player can change, by where it is stored, with its control and default) and the two files written
// from it: the user profile "profile.cfg" and the user's resource configuration. Main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "game/project/profile_files.h"
#include "rtl/types.h"

class TQVRParserEx;
class TQVRParserStruct;

// The longest profile name, in bytes.
inline constexpr Integer cMaxProfileNameLength = 64;

// A profile name is one folder name: not empty, at most 64 bytes, no "/", "\", ":", control
// characters or "..", and not made of dots only. Why: a typed name must not write outside the
// profiles folder.
bool IsValidProfileName(std::string_view AName);

class TXConfig
{
public:
  TXConfig();
  ~TXConfig();
  TXConfig(const TXConfig&) = delete;
  TXConfig& operator=(const TXConfig&) = delete;

  TQVRParserEx* Document() const { return FDocument.get(); }
  // Clears the document and loads the descriptor; false when it is missing or does not parse.
  bool LoadFromFile(const String& AFileName);

  // Items of engine.config, game.config and resource.config (0 / nullptr when absent or out of range).
  Integer GetEngineItemCount() const;
  Integer GetGameItemCount() const;
  Integer GetResourceItemCount() const;
  TQVRParserStruct* GetEngineItem(Integer AIndex) const;
  TQVRParserStruct* GetGameItem(Integer AIndex) const;
  TQVRParserStruct* GetResourceItem(Integer AIndex) const;
  // The static nodes holding the current values; nullptr when absent.
  TQVRParserStruct* GetEngineStatic() const;
  TQVRParserStruct* GetGameStatic() const;
  TQVRParserStruct* GetResourceStatic() const;

  // Stores AValue for the setting AName in every list that holds it (engine, resource, game).
  void SetValue(const String& AName, const String& AValue);
  // The first item named AName (ignoring case): a list stores the Value of the choice whose Key is
  // AValue (nothing when none is), other classes store AValue, under engine.static.AName + ASuffix.
  void SetEngineValue(const String& AName, const String& AValue, const String& ASuffix = String());
  void SetGameValue(const String& AName, const String& AValue);
  void SetResourceValue(const String& AName, const String& AValue);

  const String& ProfileName() const { return FProfileName; }
  void SetProfileName(const String& AName) { FProfileName = AName; }
  bool SaveToGameRoot() const { return FSaveToGameRoot; }
  void SetSaveToGameRoot(bool AValue) { FSaveToGameRoot = AValue; }

  // ".\data\profiles\NAME\profile.cfg", or the same under the save folder's "profiles\" unless the
  // game saves to its root; empty when the profile name is not valid.
  String GetProfileFileName() const;
  // The descriptor's resource.default (in the save folder under its file-name part unless the game
  // saves to its root); empty when there is none, and when the name would lie outside the program
  // and save folders.
  String GetResourceFileName() const;

  // Merges engine.static into the profile's Engine struct and game.static into Variables, keeping
  // everything else of the file. False for an invalid profile name or a failed write (why: the
  // dialog must not report a profile saved that is not).
  bool SaveProfile(const String& AFileName = String());
  // Writes a new document: the keys of the project's own file (resource.default in the program
  // folder), resource.static over them, and ProfileName. True when the descriptor names no file
  // (nothing to write); false for a refused name or a failed write.
  bool SaveResource(const String& AFileName = String());

private:
  TQVRParserStruct* Root() const;
  TQVRParserStruct* Node(std::string_view AKey) const;
  void StoreValue(std::string_view AList, std::string_view AStatic, const String& AName, const String& AValue,
                  const String& ASuffix);

  std::unique_ptr<TQVRParserEx> FDocument;
  String FProfileName;
  bool FSaveToGameRoot = false;
};
