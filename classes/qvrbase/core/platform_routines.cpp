/*
 * Caches the save folder name, wraps the clock, moves whole text files in and out, hands user
 * interaction to toolkit hooks, and converts colours and numbers. The folder name sits behind a
 * flag, so "engine.ini" is read on first use and again only after a reset. The user interface
 * routines look up the one shared hook record at call time, so a hook installed later takes effect
 * at the next call, and an empty slot gives a fallback. The text file routines turn a failed open,
 * read or write into false or empty text instead of passing the exception on.
 */
#include "qvrbase/core/platform_routines.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

bool GSaveFolderNameRead = false;
String GSaveFolderName;

// A name that stays below the folder it is joined to: no ".." part (a leading separator or a drive
// only names folders below it, since the name is joined after a "\").
bool PlatformSaveFolderNameIsBelow(const String& AName)
{
  size_t Start = 0;
  for (;;) {
    const size_t End = AName.find_first_of("\\/", Start);
    // Compares whole parts, so "a\..\b" fails at its second part while "saves..old" passes. After
    // a trailing separator Start equals the length, which compare still accepts; the part is then
    // empty and passes.
    if (AName.compare(Start, End == String::npos ? String::npos : End - Start, "..") == 0)
      return false;
    if (End == String::npos)
      return true;
    Start = End + 1;
  }
}

} // namespace

String GetGameSaveFolder()
{
  if (!GSaveFolderNameRead) {
    // Set before the file is tried, so a missing or unusable "engine.ini" is not opened again at
    // every call.
    GSaveFolderNameRead = true;
    GSaveFolderName.clear();
    TQVRParserEx Ini;
    if (Ini.LoadFromFile("engine.ini") && Ini.Count() > 0)
      GSaveFolderName = Trim(Ini.Section(0)->GetStringValue("GameSaveDirectoryPath"));
    // Why: a ".." part climbs out of the per-user folder, where the path layer refuses every save.
    if (!GSaveFolderName.empty() && !PlatformSaveFolderNameIsBelow(GSaveFolderName)) {
      DebugErrorLog("GameSaveDirectoryPath : " + GSaveFolderName + " - not a folder below the documents folder");
      GSaveFolderName.clear();
    }
    // Catches every way to end up without a name: no file, no section, a blank value, or a name
    // rejected above. The cached name is therefore never empty once read.
    if (GSaveFolderName.empty())
      GSaveFolderName = "Tervane Dolvek";
  }
  // Only the name is cached; the documents folder is asked for at each call.
  return GetPersonalFolder() + "\\" + GSaveFolderName + "\\";
}

void ResetGameSaveFolder()
{
  // Dropping the flag is enough, because the next read clears the old name first.
  GSaveFolderNameRead = false;
}

bool ReadPerformanceCounter(Int64& AValue)
{
  AValue = PerformanceCounter();
  return true;
}

bool ReadPerformanceFrequency(Int64& AValue)
{
  AValue = PerformanceFrequency();
  // A zero frequency reports failure, so a caller that checks the result does not divide by it.
  return AValue != 0;
}

Int64 PerformanceCounterNow()
{
  return PerformanceCounter();
}

double SecondsSinceCounter(Int64 AStart)
{
  // Taken once, at the first call, on the premise that the frequency stays constant during a run.
  // With a frequency of 1000000, a difference of 250000 gives 0.25 seconds.
  static const double InvFrequency = 1.0 / double(PerformanceFrequency());
  // Subtracts as integers before converting, so a short interval between two large counter values
  // keeps its precision.
  return double(PerformanceCounter() - AStart) * InvFrequency;
}

bool GetFileVersionNumbers(const String&, Word& AMajor, Word& AMinor, Word& ARelease, Word& ABuild)
{
  AMajor = AMinor = ARelease = ABuild = 0;
  return false;
}

bool GetFileVersionText(const String& AFileName, String& AText)
{
  Word Major, Minor, Release, Build;
  if (!GetFileVersionNumbers(AFileName, Major, Minor, Release, Build))
    return false;
  AText = Format("%d.%d.%d.%d", Major, Minor, Release, Build);
  return true;
}

String GetShortPath(const String& APath)
{
  return APath;
}

bool SaveTextToFile(const String& AFileName, const String& AText)
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate, false);
  if (!Stream)
    return false;
  try {
    Stream->WriteBuffer(AText.data(), Int64(AText.size()));
    return true;
  } catch (const Exception& E) {
    DebugErrorLog(E.Message());
    return false;
  }
}

String LoadTextFromFile(const String& AFileName)
{
  // Handles a missing file before any open is tried. Callers cannot tell a missing file, a failed
  // read and an empty file apart, since each gives empty text.
  if (!FileStreamExists(AFileName))
    return String();
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyNone, false);
  if (!Stream)
    return String();
  try {
    Stream->SetPosition(0);
    return Stream->ReadRawString(Stream->Size());
  } catch (const Exception& E) {
    DebugErrorLog(E.Message());
    return String();
  }
}

TPlatformUIHooks& PlatformUIHooks()
{
  // Built at the first call, so code that runs during static initialisation can already install
  // hooks. Callers assign to the returned reference.
  static TPlatformUIHooks Hooks;
  return Hooks;
}

void ShowInformation(const String& AText)
{
  if (PlatformUIHooks().ShowInformation)
    PlatformUIHooks().ShowInformation(AText);
  else
    DebugLogInfo(AText);
}

String InputText(const String& ACaption, const String& APrompt, const String& ADefault)
{
  // The hook edits this copy, so whatever it typed into it is dropped when it returns false and
  // the default comes back.
  String Text = ADefault;
  if (PlatformUIHooks().InputText && PlatformUIHooks().InputText(ACaption, APrompt, Text))
    return Text;
  return ADefault;
}

namespace {

bool PlatformFileDialog(TPlatformUIHooks::TFileDialogKind AKind, String& AFileName, const String& ATitle)
{
  if (!PlatformUIHooks().FileDialog)
    return false;
  // The dialog works on a copy; the caller's name changes only after the hook confirms.
  String Name = AFileName;
  if (!PlatformUIHooks().FileDialog(AKind, Name, ATitle))
    return false;
  AFileName = Name;
  return true;
}

} // namespace

bool ExecuteSaveDialog(String& AFileName, const String& ATitle)
{
  return PlatformFileDialog(TPlatformUIHooks::fdkSave, AFileName, ATitle);
}

bool ExecuteOpenDialog(String& AFileName, const String& ATitle)
{
  return PlatformFileDialog(TPlatformUIHooks::fdkOpen, AFileName, ATitle);
}

bool ExecuteSavePictureDialog(String& AFileName, const String& ATitle)
{
  return PlatformFileDialog(TPlatformUIHooks::fdkSavePicture, AFileName, ATitle);
}

bool ExecuteOpenPictureDialog(String& AFileName, const String& ATitle)
{
  return PlatformFileDialog(TPlatformUIHooks::fdkOpenPicture, AFileName, ATitle);
}

void SetCursorPosition(Integer AX, Integer AY)
{
  if (PlatformUIHooks().SetCursorPosition)
    PlatformUIHooks().SetCursorPosition(AX, AY);
}

TCursorPoint GetCursorPosition()
{
  // Starts at 0, 0, which is also the answer without a hook.
  TCursorPoint P;
  if (PlatformUIHooks().GetCursorPosition)
    PlatformUIHooks().GetCursorPosition(P.X, P.Y);
  return P;
}

Integer GetScreenColorDepth()
{
  return PlatformUIHooks().ScreenColorDepth ? PlatformUIHooks().ScreenColorDepth() : 32;
}

namespace {

// The system colours in the system's order (scroll bar, desktop, active caption, ...).
// Why a fixed table: Linux desktops have no Windows system colours; typical values stand in.
const Integer PlatformSystemColors[cSystemColorCount] = {
  MakeColorRGB(200, 200, 200), MakeColorRGB(0, 0, 0),       MakeColorRGB(153, 180, 209), MakeColorRGB(191, 205, 219),
  MakeColorRGB(240, 240, 240), MakeColorRGB(255, 255, 255), MakeColorRGB(100, 100, 100), MakeColorRGB(0, 0, 0),
  MakeColorRGB(0, 0, 0),       MakeColorRGB(0, 0, 0),       MakeColorRGB(180, 180, 180), MakeColorRGB(244, 247, 252),
  MakeColorRGB(171, 171, 171), MakeColorRGB(51, 153, 255),  MakeColorRGB(255, 255, 255), MakeColorRGB(240, 240, 240),
  MakeColorRGB(160, 160, 160), MakeColorRGB(109, 109, 109), MakeColorRGB(0, 0, 0),       MakeColorRGB(67, 78, 84),
  MakeColorRGB(255, 255, 255), MakeColorRGB(105, 105, 105), MakeColorRGB(227, 227, 227), MakeColorRGB(0, 0, 0),
  MakeColorRGB(255, 255, 225)};

} // namespace

Integer SysColorToRGB(Integer AColor)
{
  if (AColor >= 0)
    return AColor;
  // For example 0x80000005 is negative and selects entry 5, which is white. A low byte of 25 or
  // more gives 0, black.
  const Integer Index = AColor & 0xFF;
  return Index < cSystemColorCount ? PlatformSystemColors[Index] : 0;
}

const TSystemColorVectors& InitSystemColorVectors()
{
  static TSystemColorVectors Vectors;
  // Refilled at each call from the constant table, so the result stays the same. A channel of 153
  // becomes 0.6.
  for (int I = 0; I < cSystemColorCount; ++I) {
    const Integer C = PlatformSystemColors[I];
    Vectors[size_t(I)] = {ColorRedValue(C) / 255.0f, ColorGreenValue(C) / 255.0f, ColorBlueValue(C) / 255.0f, 1.0f};
  }
  return Vectors;
}

const std::array<Byte, 256>& SqrtRampTable()
{
  static const std::array<Byte, 256> Table = [] {
    std::array<Byte, 256> T{};
    // Entry 64 is sqrt(64 / 255) * 255 = 127.7, rounded to 128; the ends stay 0 and 255.
    for (int I = 0; I < 256; ++I)
      T[size_t(I)] = static_cast<Byte>(std::lround(std::sqrt(I / 255.0) * 255.0));
    return T;
  }();
  return Table;
}

Integer RoundUpToPowerOfTwo(Integer AValue)
{
  Integer P = 1;
  // 5 runs through 1, 2, 4 to 8, and 8 stays 8. The second test stops at 2^30, as one more shift
  // would overflow a 32-bit Integer; larger values also give 2^30.
  while (P < AValue && P < (1 << 30))
    P <<= 1;
  return P;
}

void WideCharRange(const WideString& AText, WideChar& ALowest, WideChar& AHighest)
{
  ALowest = AHighest = 0;
  if (AText.empty())
    return;
  // Starts from the first character rather than 0, or the lowest code would always come out as 0.
  ALowest = AHighest = AText[0];
  for (const WideChar C : AText) {
    if (C < ALowest)
      ALowest = C;
    if (C > AHighest)
      AHighest = C;
  }
}

void RaiseLastSystemError()
{
  // Copied first, because formatting the message may itself change errno. Call this straight after
  // the failing call for the same reason.
  const int Code = errno;
  throw EInOutError(Format("System error.  Code: %d.\r\n%s", Code, String(std::strerror(Code))));
}
