// project_fixture.h - a program folder for the project's tests: the sample project of data/ copied
// into a temporary folder that becomes the program folder, with a documents folder of its own (so the
// per-user save folder lies inside it too), and the event loop the project's clock runs on.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "game/project/profile_files.h"
#include "game/project/project.h"
#include "game/terrain/terrain.h"
#include "platform/event_loop.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "test_support.h"

// The brush that paints a disc of radius 2 one level up, with cliff set 0 for the bank all round.
inline TXPaintBrush RaisedDiscBrush()
{
  TXPaintBrush Brush;
  Brush.cliffBrush = 0;
  Brush.cliffApply = 3;   // one level up
  Brush.level = 1;
  Brush.size = 2;
  Brush.round = 1;
  return Brush;
}

class TProjectFolder
{
public:
  TProjectFolder()
  {
    const std::filesystem::path Source = std::filesystem::path(TERVANE_SOURCE_DIR) / "data";
    for (const auto& Entry : std::filesystem::recursive_directory_iterator(Source)) {
      const auto Relative = std::filesystem::relative(Entry.path(), Source);
      if (Relative.begin()->string() == "videos" || !Entry.is_regular_file())
        continue;
      std::filesystem::create_directories((Program() / "data" / Relative).parent_path());
      std::filesystem::copy_file(Entry.path(), Program() / "data" / Relative);
    }
    std::filesystem::create_directories(FTemp.Path() / "home" / "Documents");
    SetNativeProgramFolder(Program().string());
    SetNativePersonalFolder((FTemp.Path() / "home" / "Documents").string());
    ResetGameSaveFolder();
    SetCurrentDir(NativeToEngineName(Program().string()));
  }
  ~TProjectFolder()
  {
    SetNativePersonalFolder(String());
    ResetGameSaveFolder();
  }

  std::filesystem::path Program() const { return FTemp.Path() / "program"; }
  // The per-user save folder ("Tervane Dolvek" in the documents folder).
  std::filesystem::path Save() const { return FTemp.Path() / "home" / "Documents" / "Tervane Dolvek"; }
  std::filesystem::path Profiles() const { return Save() / "profiles"; }

  // Sets (or adds) a key of the first section of a property-tree file of the program folder.
  void SetKey(const std::filesystem::path& AFile, const char* AKey, const String& AValue) const
  {
    TQVRParserEx Document;
    Document.LoadFromFile(NativeToEngineName(AFile.string()));
    if (Document.Count() == 0)
      Document.AddSection();
    Document.Section(0)->SetValue(AKey, AValue);
    ASSERT_TRUE(Document.SaveToFile(NativeToEngineName(AFile.string())));
  }
  // The first section of a property-tree file, nullptr when it does not read.
  static const TQVRParserStruct* Load(TQVRParserEx& ADocument, const std::filesystem::path& AFile)
  {
    return ADocument.LoadFromFile(NativeToEngineName(AFile.string())) ? ADocument.Section(0) : nullptr;
  }
  static void Write(const std::filesystem::path& AFile, const std::string& AText)
  {
    std::filesystem::create_directories(AFile.parent_path());
    std::ofstream(AFile, std::ios::binary) << AText;
  }

private:
  TTempFolder FTemp;
};

// A test with a sample program folder and the loop; Start() makes the project as the programs do.
class TProjectTest : public testing::Test
{
protected:
  TProjectTest() { SetProgramKind(pkEditor); }
  ~TProjectTest() override { SetProgramKind(pkEngine); }

  std::unique_ptr<TXProject> Start(const String& AFileName = cProjectFileName)
  {
    return std::unique_ptr<TXProject>(TXProject::CreateForView(nullptr, AFileName, vmMemory));
  }
  std::filesystem::path ProjectFile() const { return FFolder.Program() / "data" / "projects" / "project.main.prj"; }
  std::filesystem::path ResourceFile() const { return FFolder.Program() / "data" / "resources" / "resource.cfg"; }

  TProjectFolder FFolder;
  TManualEventLoop FLoop;
};
