// profile_files.h - where the per-user files of a program live: the files of the program folder the
// project and the game shell read, the folder of the user profiles, and the per-user copy of a file
// in the save folder. Shared by the project and the game's settings dialog.
#pragma once

#include "rtl/types.h"

inline constexpr const char* cConfigDescriptorFileName = ".\\data\\resources\\config.res";
inline constexpr const char* cProjectFileName = ".\\data\\projects\\project.main.prj";
inline constexpr const char* cProfileFileName = "profile.cfg";

// The folder holding the profiles: ".\data\profiles\" when the game saves to its root, else the
// save folder's "profiles\".
String ProfilesFolder(bool ASaveToGameRoot);
// The save folder followed by the file-name part of AName (its folders dropped); empty when AName
// has no file-name part or that part is dots only.
String PerUserFileName(const String& AName);

// A save is written to NAME.saving beside its file, locked while it is written, and renamed over the
// file at the end; one that a killed save left is stale: no writer holds its lock and it has not
// changed for cSavingStaleSeconds.
inline constexpr const char* cSavingSuffix = ".saving";
inline constexpr Integer cSavingStaleSeconds = 10;
// Removes the stale half-written saves in ANativeFolder and, down to ADepth levels, its subfolders;
// each one removed is logged. Returns how many went.
Integer RemoveStaleSavingFiles(const String& ANativeFolder, Integer ADepth);
