// install_journal.h - the journal that makes replacing files in the game folder all or nothing.
// The updater writes it (fsynced) before it stages the new files beside their targets, renames each
// target to its backup and its staged file over it, marks the journal committed, and then removes
// backups and journal. A journal found at start means an install was cut short: before commit it is
// undone (backups back over their targets, staged and new files and new folders removed), after
// commit it is finished (the backups go). Every program calls RollBackInterruptedInstall at start,
// while it holds the start-up lock, so that none runs on a half-installed folder. The journal is
// written before the first staged file, so a staged file without a journal is a leftover: the
// recovery removes every one it finds.
// Paths in the journal are relative to the folder, native, "/" between components.
#pragma once

#include <vector>

#include "rtl/types.h"

inline constexpr const char* cInstallJournalName = "update.journal";
// The journal is written to its name with this suffix and renamed over it.
inline constexpr const char* cInstallJournalTempSuffix = ".tmp";

// The staged file and the backup of a target (native path) for an install's token: the target's
// name + ".tervane-new-" or ".tervane-old-" + the token, which is digits and "-" alone.
String InstallStagedName(const String& ATarget, const String& AToken);
String InstallBackupName(const String& ATarget, const String& AToken);

struct TInstallJournalEntry
{
  String Target;          // the file being replaced or created
  String Staged;          // its new bytes, beside it
  String Backup;          // where the old file waits until commit
  bool HadOld = false;    // the target existed when the install began
};

class TInstallJournal
{
public:
  // ANativeFolder: the folder the paths are relative to (the game folder).
  explicit TInstallJournal(const String& ANativeFolder);

  const String& Folder() const { return FFolder; }
  String JournalPath() const;                  // native
  bool Exists() const;

  std::vector<String> CreatedFolders;          // in creation order
  std::vector<TInstallJournalEntry> Entries;
  bool Committed = false;

  // Writes the journal through a temporary file, fsynced and renamed over, then fsyncs the folder.
  // False with AError when that fails (the previous journal, if any, stays).
  bool Save(String* AError = nullptr);
  // False with AError for a missing, unreadable or malformed journal (a path that leaves the folder,
  // climbs, holds control characters or is empty counts as malformed).
  bool Load(String* AError = nullptr);
  bool Remove(String* AError = nullptr);

  // The native path of a journal path.
  String Native(const String& ARelative) const { return FFolder + "/" + ARelative; }

private:
  String FFolder;
};

struct TInstallRecovery
{
  bool Found = false;       // a journal was there
  bool Committed = false;   // it was finished rather than undone
  bool Success = true;      // false: something could not be undone; the journal stays for the next start
  String Error;
};

// Finishes or undoes the install a journal in ANativeFolder describes, then removes the journal's
// temporary that a killed save of it left and every staged file left anywhere below the folder
// (symbolic links are not followed).
TInstallRecovery RollBackInterruptedInstall(const String& ANativeFolder);

// Removes the files below ANativeFolder named as InstallStagedName names them; false with AError
// when one cannot be removed (the rest are still tried).
bool RemoveStagedInstallFiles(const String& ANativeFolder, String* AError = nullptr);

// Undoes what the journal's entries and folders describe, whether or not their renames happened;
// false with AError at the first step that fails (the rest is still tried).
bool UndoInstallJournal(const TInstallJournal& AJournal, String* AError = nullptr);

// fsync of a file or folder by native path; false when it cannot be opened or synced.
bool SyncNativePath(const String& ANativePath);
// A relative journal-style path that stays inside its folder: no empty, "." or ".." component, no
// leading "/", no control character.
bool IsSafeRelativePath(const String& APath);
