// install.h - installing downloaded files into the game folder, all or nothing: each target's new
// bytes (copied, or inflated from a zip) are staged in a new file beside it, a journal is written,
// then each target moves to its backup and its staged file over it; any failure puts every target
// back (platform/install_journal.h). Also the names the server may give and how they map to files.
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
  // After the rename of target AIndex (0-based) in the commit: a test stops the process here.
  std::function<void(Integer AIndex)> OnRenamed;

  // Zip items (".zip", any case) unpack into the game folder, other items are copied to their game
  // file name; a name IsSafeServerName refuses is skipped. Throws EUpdateInstall (the message names
  // the file and the cause) after putting the game folder back as it was.
  void Install(const std::vector<TInstallItem>& AItems);

  // Targets written by the last Install, relative to the game folder.
  const std::vector<String>& Installed() const { return FInstalled; }

private:
  struct TStaged
  {
    String Relative;                           // the target, relative to the game folder
    String Target, Staged, Backup;             // native
    bool HadOld = false;
    bool Created = false;                      // the staged file exists
  };
  TStaged& StageTarget(const String& AName);
  std::pair<int, String> OpenStaged(TStaged& AStaged);   // descriptor and name for messages
  void StageFolder(const String& AName);
  void EnsureFolders(const String& ANativeFolder);
  TInstallJournal MakeJournal() const;          // what has been staged so far
  void Commit();
  void Discard();

  String FRoot;                                // real path of the game folder
  std::vector<TStaged> FStaged;
  std::vector<String> FCreatedFolders;         // relative, in creation order
  std::vector<String> FInstalled;
};
