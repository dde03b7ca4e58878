// update_fixture.h - folders for the updater's tests: a game folder and an incoming folder in a
// temporary folder, with helpers that write files and take a snapshot of a whole tree.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>
#include <fstream>
#include <map>
#include <sstream>

#include "forms/application.h"
#include "platform/qt/qt_event_loop.h"
#include "test_support.h"

namespace fs = std::filesystem;

inline std::string UpdateTestRead(const fs::path& APath)
{
  std::ifstream In(APath, std::ios::binary);
  std::ostringstream S;
  S << In.rdbuf();
  return S.str();
}

inline void UpdateTestWrite(const fs::path& APath, const std::string& AText)
{
  fs::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary) << AText;
}

// Every entry below a folder: files with their bytes and mode, folders and links marked.
inline std::map<std::string, std::string> UpdateTestSnapshot(const fs::path& ARoot)
{
  std::map<std::string, std::string> Tree;
  for (auto It = fs::recursive_directory_iterator(ARoot); It != fs::recursive_directory_iterator(); ++It) {
    const std::string Rel = fs::relative(It->path(), ARoot).string();
    const fs::file_status St = fs::symlink_status(It->path());
    if (fs::is_symlink(St))
      Tree[Rel] = "<link>";
    else if (fs::is_directory(St))
      Tree[Rel] = "<folder>";
    else
      Tree[Rel] = UpdateTestRead(It->path()) + "|" + std::to_string(int(St.permissions()) & 0777);
  }
  return Tree;
}

// Sets the immutable attribute of a file or folder until the end of the scope (works for root too,
// where permission bits do not stop a write). Supported() is false on file systems without it.
class TImmutableScope
{
public:
  explicit TImmutableScope(const fs::path& APath) : FPath(APath) { FSupported = Set(true); }
  ~TImmutableScope() { if (FSupported) Set(false); }
  bool Supported() const { return FSupported; }

private:
  bool Set(bool AOn)
  {
    const int F = open(FPath.c_str(), O_RDONLY | O_NONBLOCK);
    if (F < 0)
      return false;
    int Flags = 0;
    bool Ok = ioctl(F, FS_IOC_GETFLAGS, &Flags) == 0;
    Flags = AOn ? (Flags | FS_IMMUTABLE_FL) : (Flags & ~FS_IMMUTABLE_FL);
    Ok = Ok && ioctl(F, FS_IOC_SETFLAGS, &Flags) == 0;
    close(F);
    return Ok;
  }
  fs::path FPath;
  bool FSupported = false;
};

// The event loop of the test program: one for all tests (Qt's, so that the window's tests run on it
// too), made on first use and kept, as the network context hooks into one loop.
inline TEventLoop& UpdateTestLoop()
{
  static TEventLoop* Loop = [] {
    TApplication::Instance();
    return new TQtEventLoop;
  }();
  return *Loop;
}

// Runs the loop until APredicate holds; after 20 s fails the test with ADump() and returns false.
inline bool UpdateTestSettle(const std::function<bool()>& APredicate, const std::function<std::string()>& ADump)
{
  const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!APredicate()) {
    if (std::chrono::steady_clock::now() > Until) {
      ADD_FAILURE() << "nothing came to rest; so far:\n" << ADump();
      return false;
    }
    if (!UpdateTestLoop().ProcessMessages())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class TUpdateFolders : public ::testing::Test
{
protected:
  fs::path Game() const { return FTemp.Path() / "game"; }
  fs::path Incoming() const { return FTemp.Path() / "incoming"; }
  fs::path Outside() const { return FTemp.Path() / "outside"; }
  void SetUp() override
  {
    fs::create_directories(Game());
    fs::create_directories(Incoming());
    fs::create_directories(Outside());
  }

  TTempFolder FTemp;
};
