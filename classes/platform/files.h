// files.h - files and folders named in engine form, through the path layer (paths.h).
// Every create, rename and delete here refreshes the folder index of the folders it touches.
// Failures are results (false, -1, an empty list), never exceptions.
#pragma once

#include <memory>
#include <vector>

#include "platform/paths.h"
#include "rtl/streams.h"
#include "rtl/types.h"

// True for an existing file (not a folder); a symbolic link counts by its target.
bool FileExists(const String& AName, TPathAccess AAccess = paDefault);
bool DirectoryExists(const String& AName, TPathAccess AAccess = paDefault);

// Creates the folder and every missing parent; true when it exists afterwards.
bool ForceDirectories(const String& AName, TPathAccess AAccess = paDefault);
// One folder whose parent exists; false when it exists already or cannot be made.
bool CreateDir(const String& AName, TPathAccess AAccess = paDefault);
// An empty folder.
bool RemoveDir(const String& AName, TPathAccess AAccess = paDefault);

// Renames a file or folder; false when the new name exists already (nothing is overwritten).
bool RenameFile(const String& AOldName, const String& ANewName, TPathAccess AAccess = paDefault);
// Deletes a file, or a symbolic link itself; never a folder.
bool DeleteFile(const String& AName, TPathAccess AAccess = paDefault);

// Deletes AFolder with everything in it. AFolder must lie strictly inside ARoot (both resolved with
// AAccess, compared by their real folders), and no symbolic link is followed: a link inside the tree, or
// AFolder itself being a link, is removed as a link. True when AFolder is gone afterwards (also when it
// was absent); false when refused or when something could not be deleted.
// Why the root and no links: there is no shell delete operation here, and a followed link would
// delete outside the tree.
bool DeleteFolderTree(const String& ARoot, const String& AFolder, TPathAccess AAccess = paDefault);

// A file stream on an engine name, with the modes of TFileStream. A name that does not exist yet keeps
// its missing part as written; after fmCreate the new file is seen by the path layer at once.
// Throws EPathError for a refused name, else as TFileStream (EFCreateError, EFOpenError).
std::unique_ptr<TFileStream> OpenFileStream(const String& AName, Word AMode, TPathAccess AAccess = paDefault);

// Size in bytes, -1 when the file does not exist.
Int64 FileSize(const String& AName, TPathAccess AAccess = paDefault);
// Last modification as local time; false when the file or folder does not exist.
bool FileModificationTime(const String& AName, TDateTime& ATime, TPathAccess AAccess = paDefault);

// Windows mask match without regard to case: "*" any run, "?" one character, "*.*" everything
// (also names without a dot), "*." names without an extension.
bool MatchesMask(const String& AName, const String& AMask);

enum TFolderEntryKinds { fkFiles = 1, fkFolders = 2, fkAll = 3 };

struct TFolderEntry
{
  String Name;            // in engine form (code-page text), without the folder
  bool IsFolder = false;  // by the target of a symbolic link
  Int64 Size = 0;
  TDateTime Time = 0;     // last modification, local time
};

// The entries of AFolder matching AMask, sorted by name without regard to case; never "." or "..".
// Empty when the folder does not exist.
std::vector<TFolderEntry> ListFolder(const String& AFolder, const String& AMask = "*.*",
                                     TFolderEntryKinds AKinds = fkAll, TPathAccess AAccess = paDefault);
