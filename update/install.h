// install.h - installing downloaded files into the game folder, all or nothing: every target and
// the name of its staged file are planned first and written to a journal, then each target's new
// bytes (copied, or inflated from a zip) are staged in that file beside it, then each target moves
// to its backup and its staged file over it; any failure, or a kill at any point and the recovery
// at the next start, puts every target back (platform/install_journal.h). Also the names the
// server may give and how they map to files.
// An installer runs on one thread at a time; its events run on that thread.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "platform/install_journal.h"
#include "rtl/exceptions.h"
#include "rtl/types.h"

class EUpdateInstall : public Exception { public: using Exception::Exception; };

// A `file` value or a zip entry name in engine form ("data\x.pak", "/" also separates). False for a
// name that is empty, absolute, has a drive, a ':' or a control character, climbs with "..", or has
// an empty component (a trailing separator is allowed when AFolderAllowed: a zip folder entry).
bool IsSafeServerName(const String& AName, bool AFolderAllowed = false);

// The name a file of the server takes in the game folder, in engine form without ".\": "/" becomes
// "\"; a top-level "update.exe" (any case) or "update" becomes "update.bin".
String GameFileName(const String& AName);

// The native path of AName (engine form, safe) below ANativeRoot: each existing component is taken
// as it is, else matched without regard to ASCII case (the first in byte order); the missing rest is
// kept as written. False with AError when a component on the way is a symbolic link, or an existing
// component before the last is no folder.
bool ResolveBelow(const String& ANativeRoot, const String& AName, String& ANativePath, String* AError = nullptr);

struct TInstallItem
{
  String File;            // the server's `file` value
  String Source;          // native path of the downloaded file
};

class TUpdateInstaller
{
public:
  // ANativeGameFolder: the folder the files go to (the game's own).
  explicit TUpdateInstaller(const String& ANativeGameFolder);

  // Each zip entry's path (".\" + name in engine form, before update.exe is renamed), and each
  // entry's index of its archive's count - 1.
  std::function<void(const String& APath)> OnEntry;
  std::function<void(Integer APosition, Integer AMaximum)> OnProgress;
  // After each step that changes the game folder (1-based: the journal written, a folder made, a
  // file staged, a target moved aside or replaced, the commit marked, the journal removed): a test
  // stops the process here.
  std::function<void(Integer AStep)> OnFileStep;

  // Zip items (".zip", any case) unpack into the game folder, other items are copied to their game
  // file name; a zip entry whose name IsSafeServerName refuses is skipped and listed in Skipped()
  // (an item with such a name is skipped silently: the steps never fetch one). Staged files that an
  // install of an earlier run left without a journal are removed first. Throws EUpdateInstall (the
  // message names the file and the cause) after putting the game folder back as it was.
  void Install(const std::vector<TInstallItem>& AItems);

  // Targets written by the last Install, relative to the game folder.
  const std::vector<String>& Installed() const { return FInstalled; }
  // The zip entries the last Install skipped, each as ".\" + its name in engine form.
  const std::vector<String>& Skipped() const { return FSkipped; }

private:
  struct TStaged
  {
    String Relative;                           // the target, relative to the game folder
    String Target, Staged, Backup;             // native
    bool HadOld = false;
    bool Created = false;                      // the staged file exists
  };
  // The native path of AName: a missing component matches a folder planned before without regard
  // to case; when APlan, the folders still missing on the way (and AName itself, when AFolder)
  // join the plan, else finding one missing throws (the archive changed since it was planned).
  String PlannedPath(const String& AName, bool AFolder, bool APlan);
  // Every target with its staged and backup names, every folder to make; the skipped entries.
  void Plan(const std::vector<TInstallItem>& AItems);
  void PlanTarget(const String& AName);
  // Writes every staged file (and makes the folders) the plan names.
  void Stage(const std::vector<TInstallItem>& AItems);
  TStaged& StagedTarget(const String& AName);
  std::pair<int, String> OpenStaged(TStaged& AStaged);   // descriptor and name for messages
  void EnsureFolders(const String& ANativeFolder);
  TInstallJournal MakeJournal() const;
  void FileStep();
  void Commit();
  void Discard();

  String FRoot;                                // real path of the game folder
  std::vector<TStaged> FStaged;                // planned, in plan order
  std::vector<String> FPlannedFolders;         // relative, in the order they are made
  std::vector<String> FInstalled;
  std::vector<String> FSkipped;
  Integer FSteps = 0;
  String FCurrent;                             // what is being installed, for messages
};
