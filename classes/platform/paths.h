// paths.h - the path layer: engine names in Windows form ("..\data\Projects\x.CFG") to native paths.
// Relative names resolve against the program folder; "\" and "/" both separate; each component is
// matched exactly first and, when absent, without regard to case against a cached folder index.
// Engine names are 8-bit code-page text and names on disk UTF-8: this layer converts between them.
// Settings are made at start-up; resolving and the index are safe from any thread.
#pragma once

#include "rtl/exceptions.h"
#include "rtl/types.h"

// How far a name may reach. Names from content or scripts resolve confined: no ".." climbing out of the
// program folder and no absolute name outside the program, per-user and temp folders. Symbolic links in
// the program and per-user folders are followed (they are installed, not content); in the shared temp
// folder a name must not lead outside through one. Names a person chose (file dialogs) and tools use paAny.
enum TPathAccess { paDefault, paConfined, paAny };

// A refused or unusable name; the message names it and says why.
class EPathError : public Exception { public: using Exception::Exception; };

// The access used for paDefault; paConfined unless a tool or test sets paAny.
TPathAccess DefaultPathAccess();
void SetDefaultPathAccess(TPathAccess AAccess);

// Native folder that relative names resolve against: the executable's folder unless set. No trailing "/".
String NativeProgramFolder();
void SetNativeProgramFolder(const String& ANativeFolder);
// The program folder in engine form with a trailing "\" (what ExtractFilePath(ParamStr(0)) gives).
String ProgramFolder();

// The per-user documents folder, native, no trailing "/": XDG_DOCUMENTS_DIR from
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else $HOME/Documents. Read once; settable for
// tests (an empty folder makes the next call read it again).
String NativePersonalFolder();
void SetNativePersonalFolder(const String& ANativeFolder);
// The same in engine form, without a trailing "\".
String GetPersonalFolder();

// $TMPDIR when set and absolute, else "/tmp"; no trailing "/".
String NativeTempFolder();

// Native path for an engine name. The existing part resolves case-insensitively (when a folder holds
// several names that differ only in case and none is exact, the first in byte order); a missing rest is kept
// as written (so a file about to be created gets the folder that exists). "." components and empty
// components drop, ".." goes up. A leading "\" or "/", "\\" or a drive ("C:\", "c:") is absolute.
// Returns false and sets AError (when given) for a refused or empty name.
bool TryResolvePath(const String& AName, String& ANativePath, TPathAccess AAccess = paDefault, String* AError = nullptr);
// The same; throws EPathError.
String ResolvePath(const String& AName, TPathAccess AAccess = paDefault);

// True for a name the resolver takes as absolute: a leading "\" or "/", or a drive ("C:").
bool IsAbsoluteName(const String& AName);

// A native path in engine form: "/" becomes "\" (an absolute path keeps its leading "\") and UTF-8
// names become code-page text (a name with a character the code page lacks keeps its bytes).
String NativeToEngineName(const String& ANativePath);

// The name on disk for one component written in engine form (no separators).
String NativeFileName(const String& AEngineName);

// The full engine-form name of AName, resolved as above (relative to the program folder).
String ExpandFileName(const String& AName);

// The process's current folder, in engine form; SetCurrentDir resolves AName (access paAny).
String GetCurrentDir();
bool SetCurrentDir(const String& AName);

// Forget the cached index of one native folder (after a create, rename or delete inside it).
// Every change made through this layer does it; code that creates files itself calls it.
void InvalidateFolderIndex(const String& ANativeFolder);
// Forget the index of the folder holding ANativePath.
void InvalidateFolderIndexOf(const String& ANativePath);
// Grows with every invalidation above, so that caches built on top of this layer can tell
// that a file was created, renamed or deleted since they last looked.
Cardinal FolderChangeCount();
// Forget every cached folder at or below ANativeFolder (after a folder tree is removed or renamed).
void InvalidateFolderIndexTree(const String& ANativeFolder);
