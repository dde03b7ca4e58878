// test_support.h - small fixtures shared by the test programs.
#pragma once

#include <filesystem>
#include <random>
#include <string>

// A fresh folder under the system temp folder, removed with everything in it at scope end.
class TTempFolder
{
public:
  TTempFolder()
  {
    std::random_device R;
    FPath = std::filesystem::temp_directory_path() / ("tervane-test-" + std::to_string(R()) + std::to_string(R()));
    std::filesystem::create_directories(FPath);
  }
  ~TTempFolder() { std::error_code E; std::filesystem::remove_all(FPath, E); }
  TTempFolder(const TTempFolder&) = delete;
  TTempFolder& operator=(const TTempFolder&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  std::string Str() const { return FPath.string(); }

private:
  std::filesystem::path FPath;
};
