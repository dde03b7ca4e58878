// platform_routines.h - the per-user save folder, the performance counter, text files, colour
// values and small numeric helpers the engine and the tools share. The dialog, cursor and screen
// routines go through hooks that the program's window toolkit installs. Main thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "rtl/types.h"

// The documents folder + "\" + the save folder name + "\", in engine form. The name is the trimmed
// "GameSaveDirectoryPath" of the first section of "engine.ini", else "Tervane Dolvek"; it is read
// once per run.
String GetGameSaveFolder();
// Forgets the name, so that the next call reads "engine.ini" again (tests and tools).
void ResetGameSaveFolder();

bool ReadPerformanceCounter(Int64& AValue);
bool ReadPerformanceFrequency(Int64& AValue);
Int64 PerformanceCounterNow();
// Seconds from AStart (a counter value) to now.
double SecondsSinceCounter(Int64 AStart);

// Programs here carry no version resource: false, and the numbers are 0.
// Why: Linux executables have no version resources; the project file gives the build version.
bool GetFileVersionNumbers(const String& AFileName, Word& AMajor, Word& AMinor, Word& ARelease, Word& ABuild);
// "%d.%d.%d.%d"; AText stays unchanged when the file has no version.
bool GetFileVersionText(const String& AFileName, String& AText);
// There are no short names here: the path itself.
String GetShortPath(const String& APath);
// Folder deletion is the path layer's DeleteFolderTree (platform/files.h): it deletes only inside the
// root its caller names (profiles, saves), follows no symbolic link and reports failure.

// The bytes of AText, through CreateFileStream; false when the file cannot be created.
bool SaveTextToFile(const String& AFileName, const String& AText);
// The whole file, or empty when it does not exist.
String LoadTextFromFile(const String& AFileName);

// Hooks of the window toolkit; without one the routines log, keep defaults and confirm nothing.
struct TPlatformUIHooks
{
  std::function<void(const String& AText)> ShowInformation;
  std::function<bool(const String& ACaption, const String& APrompt, String& AText)> InputText;
  enum TFileDialogKind { fdkSave, fdkOpen, fdkSavePicture, fdkOpenPicture };
  // Must not change the current folder.
  std::function<bool(TFileDialogKind AKind, String& AFileName, const String& ATitle)> FileDialog;
  std::function<void(Integer AX, Integer AY)> SetCursorPosition;
  std::function<void(Integer& AX, Integer& AY)> GetCursorPosition;
  std::function<Integer()> ScreenColorDepth;
};
TPlatformUIHooks& PlatformUIHooks();

void ShowInformation(const String& AText);
String InputText(const String& ACaption, const String& APrompt, const String& ADefault);
bool ExecuteSaveDialog(String& AFileName, const String& ATitle = String());
bool ExecuteOpenDialog(String& AFileName, const String& ATitle = String());
bool ExecuteSavePictureDialog(String& AFileName, const String& ATitle = String());
bool ExecuteOpenPictureDialog(String& AFileName, const String& ATitle = String());
struct TCursorPoint { Integer X = 0; Integer Y = 0; };
void SetCursorPosition(Integer AX, Integer AY);
TCursorPoint GetCursorPosition();
// Why 32 without a hook: the toolkit that knows the screen installs the hook; tools have none.
Integer GetScreenColorDepth();

// Colour values: red in the low byte, then green, then blue.
constexpr Integer MakeColorRGB(Integer ARed, Integer AGreen, Integer ABlue)
{
  return ((ABlue & 0xFF) << 16) | ((AGreen & 0xFF) << 8) | (ARed & 0xFF);
}
constexpr Integer ColorRedValue(Integer AColor) { return AColor & 0xFF; }
constexpr Integer ColorGreenValue(Integer AColor) { return (AColor >> 8) & 0xFF; }
constexpr Integer ColorBlueValue(Integer AColor) { return (AColor >> 16) & 0xFF; }
// A negative value is a system colour whose low byte selects one of the 25; others stay.
Integer SysColorToRGB(Integer AColor);
inline constexpr int cSystemColorCount = 25;
using TSystemColorVectors = std::array<std::array<Single, 4>, cSystemColorCount>;
// The 25 system colours as RGBA (alpha 1), in the system's order.
const TSystemColorVectors& InitSystemColorVectors();

// Entry i is round(sqrt(i / 255) * 255).
const std::array<Byte, 256>& SqrtRampTable();
// The least power of two not below AValue (1 for values up to 1).
Integer RoundUpToPowerOfTwo(Integer AValue);
// The lowest and highest character code of AText; both 0 for an empty text.
void WideCharRange(const WideString& AText, WideChar& ALowest, WideChar& AHighest);

template <class T>
void FreeObjectAndNil(T*& AObject)
{
  T* Object = AObject;
  AObject = nullptr;
  delete Object;
}
template <class T>
void FreeObjectAndNil(std::unique_ptr<T>& AObject)
{
  std::unique_ptr<T> Object = std::move(AObject);
}

// Raises EInOutError with the text of errno.
[[noreturn]] void RaiseLastSystemError();
