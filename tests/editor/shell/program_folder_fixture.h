// program_folder_fixture.h - a program folder of its own for the file names the windows keep
// relative to it; the previous one comes back afterwards.
#pragma once

#include <filesystem>

#include "platform/paths.h"
#include "test_support.h"

class TWindowProgramFolder
{
public:
  TWindowProgramFolder() : FPrevious(NativeProgramFolder()) { SetNativeProgramFolder(FTemp.Str()); }
  ~TWindowProgramFolder() { SetNativeProgramFolder(FPrevious); }
  TWindowProgramFolder(const TWindowProgramFolder&) = delete;
  TWindowProgramFolder& operator=(const TWindowProgramFolder&) = delete;

  std::filesystem::path Path() const { return FTemp.Path(); }
  // The engine name of a file in the folder.
  String Engine(const char* AName) const { return NativeToEngineName((FTemp.Path() / AName).string()); }

private:
  TTempFolder FTemp;
  String FPrevious;
};
