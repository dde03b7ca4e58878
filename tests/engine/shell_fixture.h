// shell_fixture.h - a program folder for the game shell's tests: the sample descriptor, project,
// locale tables, banner and shaders copied into a temporary folder that becomes the program folder,
// with a documents folder of its own (so the save folder lies inside it too).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/paths.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "test_support.h"

class TShellFolder
{
public:
  // ASaveToGameRoot: the project file's SaveToGameRoot.
  explicit TShellFolder(bool ASaveToGameRoot = false)
  {
    const std::filesystem::path Source(TERVANE_SOURCE_DIR);
    for (const char* Name : {"data/resources/config.res", "data/resources/resource.cfg",
                             "data/projects/project.main.prj", "data/locale/english.lng", "data/locale/russian.lng",
                             "data/images/header.bmp", "data/shaders/glsl/test.vp.glsl",
                             "data/shaders/glsl/test.fp.glsl", "data/videos/intro.cfg"}) {
      std::filesystem::create_directories((Program() / Name).parent_path());
      std::filesystem::copy_file(Source / Name, Program() / Name);
    }
    std::filesystem::create_directories(FTemp.Path() / "home" / "Documents");
    SetNativeProgramFolder(Program().string());
    SetNativePersonalFolder((FTemp.Path() / "home" / "Documents").string());
    ResetGameSaveFolder();
    SetCurrentDir(NativeToEngineName(Program().string()));
    if (ASaveToGameRoot) {
      TQVRParserEx Project;
      Project.LoadFromFile(".\\data\\projects\\project.main.prj");
      Project.Section(0)->SetBoolValue("SaveToGameRoot", true);
      Project.SaveToFile(".\\data\\projects\\project.main.prj");
    }
  }
  ~TShellFolder()
  {
    SetNativePersonalFolder(String());
    ResetGameSaveFolder();
  }

  std::filesystem::path Program() const { return FTemp.Path() / "program"; }
  // The per-user save folder ("Tervane Dolvek" in the documents folder).
  std::filesystem::path Save() const { return FTemp.Path() / "home" / "Documents" / "Tervane Dolvek"; }
  const std::filesystem::path& Temp() const { return FTemp.Path(); }

  static void Write(const std::filesystem::path& APath, const std::string& AText)
  {
    std::filesystem::create_directories(APath.parent_path());
    std::ofstream(APath, std::ios::binary) << AText;
  }
  static std::string Read(const std::filesystem::path& APath)
  {
    std::ifstream F(APath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(F), {});
  }
  // The first section of a property-tree file, loaded into ADocument; nullptr when it has none.
  static TQVRParserStruct* Load(TQVRParserEx& ADocument, const std::filesystem::path& APath)
  {
    ADocument.LoadFromFile(NativeToEngineName(APath.string()));
    return ADocument.Section(0);
  }

private:
  TTempFolder FTemp;
};
