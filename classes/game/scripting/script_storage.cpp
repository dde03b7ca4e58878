// script_storage.cpp - the Misc unit's storage functions: text slots, debug values, the file stream
// and whole files inside the player's folders.
#include "game/scripting/script_storage.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "game/generator/preset_stats.h"
#include "game/gui/locale_table.h"
#include "game/gui/wide_table.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/script_host/dm_script.h"
#include "game/script_host/registers.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/codepage.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace fs = std::filesystem;

// Backs the script calls that pause the thread, edit text slots, hold debug values and work with
// files. Text functions look a key up in the project's resource tables or combine slots, and leave
// the result in the slot a script names by number. File functions first pass a script's name
// through StScriptFile, which gives a native path, or an empty string once the refusal is logged
// and counted; the caller then stops or throws. The script host holds one stream at a time, so an
// open call must come before integers are read or written. Successful changes on disk end in
// StChanged.
void XScriptSleep(Integer AMilliseconds)
{
  if (AMilliseconds > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(AMilliseconds));
}

// ---- text slots

namespace {

TXResource* StResource()
{
  TXProject* P = GetDMScript()->Project();
  return P ? P->Resource() : nullptr;
}

// Serves both table kinds: the branch is picked at compile time from what GetValue returns. The
// test matches only a plain WideString; any other return type, a reference to one included, takes
// the AnsiToWide branch. A null table gives empty text.
template <typename TTable>
WideString StWideOf(const TTable* ATable, const String& AKey)
{
  if (!ATable)
    return WideString();
  if constexpr (std::is_same_v<decltype(ATable->GetValue(AKey)), WideString>)
    return ATable->GetValue(AKey);
  else
    return AnsiToWide(ATable->GetValue(AKey));
}

template <typename TList>
WideString StListItemByIndex(const TList* AList, Integer AIndex, const String& AKey)
{
  return AList ? StWideOf(AList->GetTable(AIndex), AKey) : WideString();
}

// The position from IndexOfID goes to GetTable as it is; a null table then becomes empty text in
// StWideOf.
template <typename TList>
WideString StListItemByID(const TList* AList, const String& AID, const String& AKey)
{
  return AList ? StWideOf(AList->GetTable(AList->IndexOfID(AID)), AKey) : WideString();
}

} // namespace

void ScrWideStringLoadWideLocaleTableItem(Integer ARes, const String& AKey)
{
  TXResource* R = StResource();
  // The slot is overwritten even when the project, resource or table is missing, so a failed load
  // leaves empty text and not the slot's former text.
  XTextSlot(ARes) = StWideOf(R ? R->WideTable() : nullptr, AKey);
}

void ScrWideStringLoadStringLocaleTableItem(Integer ARes, const String& AKey)
{
  TXResource* R = StResource();
  XTextSlot(ARes) = StWideOf(R ? R->LocaleTable() : nullptr, AKey);
}

void ScrWideStringLoadWideLocaleTableListItemByIndex(Integer ARes, Integer AIndex, const String& AKey)
{
  TXResource* R = StResource();
  XTextSlot(ARes) = StListItemByIndex(R ? R->WideTableList() : nullptr, AIndex, AKey);
}

void ScrWideStringLoadStringLocaleTableListItemByIndex(Integer ARes, Integer AIndex, const String& AKey)
{
  TXResource* R = StResource();
  XTextSlot(ARes) = StListItemByIndex(R ? R->LocaleTableList() : nullptr, AIndex, AKey);
}

void ScrWideStringLoadWideLocaleTableListItemByID(Integer ARes, const String& AID, const String& AKey)
{
  TXResource* R = StResource();
  XTextSlot(ARes) = StListItemByID(R ? R->WideTableList() : nullptr, AID, AKey);
}

void ScrWideStringLoadStringLocaleTableListItemByID(Integer ARes, const String& AID, const String& AKey)
{
  TXResource* R = StResource();
  XTextSlot(ARes) = StListItemByID(R ? R->LocaleTableList() : nullptr, AID, AKey);
}

void ScrWideStringLoadToString(TDSVar<String> AStr, Integer ARes) { AStr.Set(WideToAnsi(XTextSlot(ARes))); }

void ScrWideStringLoadToStringCoded(TDSVar<String> AStr, Integer ARes) { AStr.Set(WideToCodedText(XTextSlot(ARes))); }

void ScrWideStringAssignString(Integer ARes, const String& AStr) { XTextSlot(ARes) = AnsiToWide(AStr); }
void ScrWideStringAssignStringCoded(Integer ARes, const String& AStr) { XTextSlot(ARes) = CodedTextToWide(AStr); }
// The copy is complete before the target slot is looked up, so no reference to the source is held
// across the second lookup, and ARes may equal A1.
void ScrWideStringAssign(Integer ARes, Integer A1) { XTextSlot(ARes) = WideString(XTextSlot(A1)); }
// The sum is a temporary of its own, so ARes may be A1 or A2, as when appending to a slot.
void ScrWideStringAdd(Integer ARes, Integer A1, Integer A2) { XTextSlot(ARes) = XTextSlot(A1) + XTextSlot(A2); }
void ScrWideStringEmpty(Integer ARes) { XTextSlot(ARes).clear(); }

// Builds the result in one pass from left to right, and inserted text is not searched again. With
// source "aXbX", what "X" and with "--", the match at 1 appends "a--" and moves From to 2, the
// match at 3 appends "b--" and moves From to 4, and the empty tail ends it as "a--b--".
void ScrWideStringReplace(Integer ARes, Integer ASource, Integer AWhat, Integer AWith)
{
  // Copies, so ARes may name one of the three input slots.
  const WideString Source = XTextSlot(ASource), What = XTextSlot(AWhat), With = XTextSlot(AWith);
  WideString Out;
  size_t From = 0;
  // An empty search text would match at From without moving it on, and the loop would not end;
  // skipping it gives the source back unchanged.
  if (!What.empty())
    for (size_t P; (P = Source.find(What, From)) != WideString::npos; From = P + What.size())
      Out.append(Source, From, P - From).append(With);
  XTextSlot(ARes) = Out.append(Source, From, WideString::npos);
}

Integer ScrWideStringLength(Integer ASlot) { return Integer(XTextSlot(ASlot).size()); }

// ---- debug values: the floats and Booleans are the debug-control window's; the game keeps none

namespace {

constexpr Integer cStDebugValues = 5;
Integer StDebugInts[cStDebugValues] = {};
String StDebugStrings[cStDebugValues];

// Shared gate of the getters and setters: outside the editor, or for an index outside 0 to 4,
// setters drop the value and getters give 0, False or an empty string.
bool StDebugValueUsed(Integer AIndex) { return ProgramKind() == pkEditor && AIndex >= 0 && AIndex < cStDebugValues; }

} // namespace

Integer XDebugIntValue(Integer AIndex) { return StDebugValueUsed(AIndex) ? StDebugInts[AIndex] : 0; }
Single XDebugFloatValue(Integer AIndex) { return StDebugValueUsed(AIndex) ? DebugFloat(AIndex) : 0; }
bool XDebugBoolValue(Integer AIndex) { return StDebugValueUsed(AIndex) && DebugBool(AIndex); }
String XDebugStringValue(Integer AIndex) { return StDebugValueUsed(AIndex) ? StDebugStrings[AIndex] : String(); }

void XSetDebugIntValue(Integer AIndex, Integer AValue)
{
  if (StDebugValueUsed(AIndex))
    StDebugInts[AIndex] = AValue;
}

void XSetDebugFloatValue(Integer AIndex, Single AValue)
{
  if (StDebugValueUsed(AIndex))
    SetDebugFloat(AIndex, AValue);
}

void XSetDebugBoolValue(Integer AIndex, bool AValue)
{
  if (StDebugValueUsed(AIndex))
    SetDebugBool(AIndex, AValue);
}

void XSetDebugStringValue(Integer AIndex, const String& AValue)
{
  if (StDebugValueUsed(AIndex))
    StDebugStrings[AIndex] = AValue;
}

// ---- file names from scripts

namespace {

Integer StRefused = 0;

enum TStUse { suRead, suWrite };

// Whether APath lies in ARoot (both lexically normal) or is it.
bool StWithin(const fs::path& APath, const fs::path& ARoot)
{
  // Compares whole path components, not characters: "/a/save2/x" is not inside "/a/save", because
  // "save2" differs from "save". The path's end is passed too, as it may be shorter than the root.
  const auto [R, P] = std::mismatch(ARoot.begin(), ARoot.end(), APath.begin(), APath.end());
  // A root written with a trailing separator ends in an empty component, which is allowed to stay
  // unmatched.
  return R == ARoot.end() || (std::next(R) == ARoot.end() && R->empty());
}

fs::path StCanonical(const fs::path& APath)
{
  std::error_code E;
  // Links are resolved in the part of the path that exists and the rest is only normalised, so a
  // file not yet created can be checked too.
  const fs::path P = fs::weakly_canonical(APath, E);
  return E ? APath.lexically_normal() : P;
}

// The player's save folder; an installed link to it is followed, a link inside it must not leave.
bool StInSaveFolder(const fs::path& APath)
{
  String Save;
  // With no resolvable save folder, no path counts as inside it.
  if (!TryResolvePath(GetGameSaveFolder(), Save, paAny))
    return false;
  return StWithin(StCanonical(APath), StCanonical(fs::path(Save)));
}

// The program folder, whose links are installed ones.
bool StInProgramFolder(const fs::path& APath) { return StWithin(APath, fs::path(NativeProgramFolder()).lexically_normal()); }

// The folders a person chose in the editor, canonical.
std::vector<fs::path>& StChosenFolders()
{
  static std::vector<fs::path> Folders;
  return Folders;
}

bool StInChosenFolder(const fs::path& APath)
{
  // Only the path is made canonical here; XAllowScriptFolder stores the folders in that form
  // already.
  const fs::path P = StCanonical(APath);
  return std::any_of(StChosenFolders().begin(), StChosenFolders().end(),
                     [&P](const fs::path& AFolder) { return StWithin(P, AFolder); });
}

// Why a name is refused, or empty when it may be used so.
String StRefusal(const String& AName, TStUse AUse, String& ANative)
{
  if (AName.empty())
    return "no file name";
  if (AName.size() >= 2 && AName[1] == ':')
    return "a drive letter";
  String Error;
  if (!TryResolvePath(AName, ANative, paConfined, &Error))
    return Error;
  // StWithin needs normal form: a ".." left in the path would be compared as an ordinary
  // component.
  const fs::path P = fs::path(ANative).lexically_normal();
  if (StInSaveFolder(P))
    return String();
  // The save folder has already accepted both uses. The program folder accepts reads, but writes
  // only in the editor, so a game script writing there falls through to "outside the save folder".
  if (StInProgramFolder(P) && (AUse == suRead || ProgramKind() == pkEditor))
    return String();
  if (ProgramKind() == pkEditor && StInChosenFolder(P))
    return String();
  return AUse == suRead ? "outside the program and save folders" : "outside the save folder";
}

// The native path of AName for the use, or empty with the refusal logged (and counted).
String StScriptFile(const char* AOperation, const String& AName, TStUse AUse)
{
  String Native;
  const String Why = StRefusal(AName, AUse, Native);
  if (Why.empty())
    return Native;
  ++StRefused;
  DebugErrorLogFmt("%s : %s refused: %s", AOperation, AName, Why);
  return String();
}

// Call after the change on disk, with the native path, so that later lookups do not rely on the
// cached folder index or existence results.
void StChanged(const String& ANative)
{
  InvalidateFolderIndexOf(ANative);
  InvalidatePlainFileExistsCache();
}

} // namespace

void XAllowScriptFolder(const String& ANativeFolder)
{
  // An empty path must not be stored: it has no components, and StWithin takes such a root to
  // contain every path.
  if (ANativeFolder.empty())
    return;
  const fs::path Folder = StCanonical(fs::path(ANativeFolder));
  if (std::find(StChosenFolders().begin(), StChosenFolders().end(), Folder) == StChosenFolders().end())
    StChosenFolders().push_back(Folder);
}

Integer XRefusedScriptFileNames() { return StRefused; }

String XScriptFileName(const char* AOperation, const String& AName, bool AWrite)
{
  return StScriptFile(AOperation, AName, AWrite ? suWrite : suRead);
}

// ---- the file stream

void ScrOpenFileStreamForRead(const String& AFileName)
{
  TXDMScript& Host = *GetDMScript();
  // The former stream is let go first, so after a refused or missing name reads give 0 and do not
  // continue in the earlier file.
  Host.SetFileStream(nullptr);
  // The native path only decides whether the name is allowed; the stream calls get the script's
  // own name.
  if (StScriptFile("OpenFileStreamForRead", AFileName, suRead).empty() || !FileStreamExists(AFileName))
    return;
  Host.SetFileStream(CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite));
}

void ScrOpenFileStreamForWrite(const String& AFileName)
{
  TXDMScript& Host = *GetDMScript();
  Host.SetFileStream(nullptr);
  const String Native = StScriptFile("OpenFileStreamForWrite", AFileName, suWrite);
  if (Native.empty())
    return;
  Host.SetFileStream(CreateFileStream(AFileName, fmCreate));
  StChanged(Native);
}

void ScrCloseFileStream() { GetDMScript()->SetFileStream(nullptr); }

void ScrFileStreamWriteInteger(Integer AValue)
{
  if (TStream* S = GetDMScript()->FileStream()) {
    // Low byte first, whatever the machine's byte order: 258 is written as 2, 1, 0, 0. The
    // unsigned copy keeps the bit pattern of negative values.
    const uint32_t V = uint32_t(AValue);
    const Byte B[4] = {Byte(V), Byte(V >> 8), Byte(V >> 16), Byte(V >> 24)};
    S->Write(B, 4);
  }
}

Integer ScrFileStreamReadInteger()
{
  TStream* S = GetDMScript()->FileStream();
  if (!S)
    return 0;
  Byte B[4];
  // With fewer than four bytes left, the position moves to the end so the remainder is not read
  // again. The 0 returned looks the same as a stored 0.
  if (S->Read(B, 4) != 4) {
    S->Seek(0, soEnd);
    return 0;
  }
  return Integer(uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24);
}

void ScrSavePresetStatsToBMP(const String& AStatsFileName, const String& ABmpFileName)
{
  // Both names are checked before either file is opened, so two bad names give two log lines.
  const String Target = StScriptFile("SavePresetStatsToBMP", ABmpFileName, suWrite);
  if (StScriptFile("SavePresetStatsToBMP", AStatsFileName, suRead).empty() || Target.empty() ||
      !FileStreamExists(AStatsFileName))
    return;
  std::unique_ptr<TStream> Stats = CreateFileStream(AStatsFileName, fmOpenRead | fmShareDenyWrite);
  if (!Stats)
    return;
  TXProject* Project = GetDMScript()->Project();
  const TXMapGenerator* Generator = Project ? Project->MapGen() : nullptr;
  String Error;
  const std::unique_ptr<TBitmap> Bitmap =
      XPresetStatsBitmap(*Stats, [&](Integer AZone, Integer APreset) { return XPresetColour(Generator, AZone, APreset); }, Error);
  // The target is created only after the bitmap exists, so unreadable statistics leave an earlier
  // picture in place.
  if (!Bitmap) {
    DebugErrorLogFmt("SavePresetStatsToBMP : %s: %s", AStatsFileName, Error);
    return;
  }
  if (std::unique_ptr<TStream> Out = CreateFileStream(ABmpFileName, fmCreate)) {
    Bitmap->SaveToStream(Out.get());
    StChanged(Target);
  }
}

// ---- whole files on disk

void ScrCopyFileStream(const String& ASource, const String& ATarget)
{
  const String From = StScriptFile("CopyFileStream", ASource, suRead);
  if (From.empty())
    throw EDSScriptError(Format("Cannot open file \"%s\". The name is refused", ASource));
  const String To = StScriptFile("CopyFileStream", ATarget, suWrite);
  if (To.empty())
    throw EDSScriptError(Format("Cannot create file \"%s\". The name is refused", ATarget));
  std::error_code E;
  if (!fs::is_regular_file(From, E))
    throw EDSScriptError(Format("Cannot open file \"%s\". No such file", ASource));
  // Two spellings of one file, or a link to it, count as already copied; copy_file would report an
  // error for them.
  if (StCanonical(From) == StCanonical(To))
    return;
  if (!fs::copy_file(From, To, fs::copy_options::overwrite_existing, E))
    throw EDSScriptError(Format("Cannot create file \"%s\". %s", ATarget, E.message()));
  StChanged(To);
}

void ScrDeleteFileStream(const String& AFileName)
{
  const String Native = StScriptFile("DeleteFileStream", AFileName, suWrite);
  std::error_code E;
  // The status is taken without following links, so a link to a folder is removed as a link. Real
  // folders are excluded because fs::remove would delete an empty one.
  if (!Native.empty() && !fs::is_directory(fs::symlink_status(Native, E)) && fs::remove(Native, E))
    StChanged(Native);
}

void ScrMoveFileStream(const String& ASource, const String& ATarget)
{
  // The source is checked for writing, not reading, because a move removes it from its place.
  const String From = StScriptFile("MoveFileStream", ASource, suWrite);
  const String To = StScriptFile("MoveFileStream", ATarget, suWrite);
  std::error_code E;
  // A source that is itself a link is not moved, since its own status is not that of a regular
  // file.
  if (From.empty() || To.empty() || !fs::is_regular_file(fs::symlink_status(From, E)) || fs::is_directory(To, E))
    return;
  fs::rename(From, To, E);
  // A failed rename, for example across file systems, is silent and leaves the caches alone; a
  // successful one changes both folders.
  if (!E) {
    StChanged(From);
    StChanged(To);
  }
}
