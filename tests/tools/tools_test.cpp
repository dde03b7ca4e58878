// The developer tools run as separate programs, the way scripts and people use them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace {

struct TToolRun
{
  int Status = -1;
  std::string Out;
  std::string Err;
};

std::string ToolsReadFile(const std::filesystem::path& APath)
{
  std::ifstream F(APath, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(F), {});
}

// Runs a tool of the build's bin folder with its output captured in files of AFolder.
TToolRun RunTool(const TTempFolder& AFolder, const std::string& ATool, const std::vector<std::string>& AArgs)
{
  const std::filesystem::path Bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::string Program = (Bin / ATool).string();
  const std::string OutName = (AFolder.Path() / ".out").string(), ErrName = (AFolder.Path() / ".err").string();
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_addopen(&Actions, 1, OutName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&Actions, 2, ErrName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  std::vector<char*> Argv{const_cast<char*>(Program.c_str())};
  for (const std::string& A : AArgs)
    Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  TToolRun Run;
  pid_t Pid = 0;
  if (posix_spawn(&Pid, Program.c_str(), &Actions, nullptr, Argv.data(), environ) == 0) {
    int Status = 0;
    waitpid(Pid, &Status, 0);
    Run.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  }
  posix_spawn_file_actions_destroy(&Actions);
  Run.Out = ToolsReadFile(OutName);
  Run.Err = ToolsReadFile(ErrName);
  return Run;
}

void ToolsWrite(const std::filesystem::path& APath, const std::string& ABytes)
{
  std::filesystem::create_directories(APath.parent_path());
  std::ofstream(APath, std::ios::binary) << ABytes;
}

} // namespace

TEST(PakTool, PacksListsAndReadsArchivesAsTheEngineDoes)
{
  TTempFolder T;
  const auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  ToolsWrite(T.Path() / "a.txt", "alpha");
  ToolsWrite(T.Path() / "b.txt", "beta!");
  ASSERT_EQ(RunTool(T, "pak-tool", {"pack", P("root/one.pak"), "data/a.txt=" + P("a.txt"), "Data\\B.txt=" + P("b.txt")}).Status, 0);
  ASSERT_EQ(RunTool(T, "pak-tool", {"pack", P("root/two.pak"), "--signature", "PACZ", "data/a.txt=" + P("b.txt")}).Status, 0);

  const TToolRun List = RunTool(T, "pak-tool", {"list", P("root/one.pak")});
  EXPECT_EQ(List.Status, 0);
  EXPECT_EQ(List.Out, ".\\data\\a.txt\t5\n.\\Data\\B.txt\t5\n");

  EXPECT_EQ(RunTool(T, "pak-tool", {"cat", P("root"), ".\\DATA\\b.TXT"}).Out, "beta!");
  EXPECT_EQ(RunTool(T, "pak-tool", {"cat", P("root"), "data/a.txt"}).Out, "beta!");   // two.pak sorts last
  ToolsWrite(T.Path() / "root/data/a.txt", "on disk");
  EXPECT_EQ(RunTool(T, "pak-tool", {"cat", P("root"), "data/a.txt"}).Out, "on disk");

  const TToolRun Missing = RunTool(T, "pak-tool", {"cat", P("root"), "none.txt"});
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_EQ(Missing.Err, "CreateFileStream : none.txt\n");

  ToolsWrite(T.Path() / "root/bad.pak", "not an archive");
  const TToolRun WithBad = RunTool(T, "pak-tool", {"cat", P("root"), "data\\b.txt"});
  EXPECT_EQ(WithBad.Status, 0);
  EXPECT_EQ(WithBad.Out, "beta!");
  EXPECT_NE(WithBad.Err.find("bad.pak - This is not Pak file"), std::string::npos) << WithBad.Err;
  EXPECT_EQ(RunTool(T, "pak-tool", {"list", P("root/bad.pak")}).Status, 1);
}

TEST(PTreeTool, PrintsQueriesAndConvertsPropertyTrees)
{
  TTempFolder T;
  const auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  const std::string Text = "section.begin\r\n   Name = Rock\r\n   Colour : struct.begin\r\n      Red = 1\r\n"
                           "      Green = 0.5\r\n   struct.end\r\nsection.end\r\n\r\n";
  ToolsWrite(T.Path() / "rock.txt", "section.begin\n Name=Rock\n Colour.Red = 1\n colour.Green = 0.5\nsection.end\n");
  const TToolRun Print = RunTool(T, "ptree-tool", {"print", P("rock.txt")});
  EXPECT_EQ(Print.Status, 0);
  EXPECT_EQ(Print.Out, Text);
  EXPECT_EQ(RunTool(T, "ptree-tool", {"get", P("rock.txt"), "COLOUR.green"}).Out, "0.5\n");
  EXPECT_EQ(RunTool(T, "ptree-tool", {"get", P("rock.txt"), "Colour.Blue"}).Status, 1);

  ASSERT_EQ(RunTool(T, "ptree-tool", {"tobin", P("rock.txt"), P("rock.bin")}).Status, 0);
  const std::string Bin = ToolsReadFile(P("rock.bin"));
  ASSERT_GE(Bin.size(), 4u);
  EXPECT_EQ(Bin.substr(0, 4), std::string("\1\0\0\0", 4));
  ASSERT_EQ(RunTool(T, "ptree-tool", {"frombin", P("rock.bin"), P("back.txt")}).Status, 0);
  EXPECT_EQ(ToolsReadFile(P("back.txt")), Text);
  // print also takes the binary document form: its magic, then what tobin writes.
  ToolsWrite(T.Path() / "rock.doc", std::string("\x14\x15\x16\x17", 4) + Bin);
  const TToolRun PrintBinary = RunTool(T, "ptree-tool", {"print", P("rock.doc")});
  EXPECT_EQ(PrintBinary.Status, 0);
  EXPECT_EQ(PrintBinary.Out, Text);

  ToolsWrite(T.Path() / "cut.bin", Bin.substr(0, Bin.size() - 3));
  EXPECT_EQ(RunTool(T, "ptree-tool", {"frombin", P("cut.bin"), P("x.txt")}).Status, 1);
  ToolsWrite(T.Path() / "bad.txt", "a = 1\r\n");
  const TToolRun Bad = RunTool(T, "ptree-tool", {"print", P("bad.txt")});
  EXPECT_EQ(Bad.Status, 1);
  EXPECT_EQ(Bad.Err, "Parser load error : line 0\n");
  EXPECT_EQ(Bad.Out, "");
}

TEST(TervaneDemo, RunsTheSampleProjectThroughTheEngine)
{
  const TTempFolder T;
  const TToolRun Demo = RunTool(T, "tervane-demo", {TERVANE_SOURCE_DIR});
  EXPECT_EQ(Demo.Status, 0) << Demo.Err;
  EXPECT_NE(Demo.Out.find("ProjectName = Tervane Sample"), std::string::npos) << Demo.Out;
  EXPECT_NE(Demo.Out.find("script: squares: 1 4 9 16 25"), std::string::npos) << Demo.Out;
  EXPECT_NE(Demo.Out.find("gl: centre pixel of the frame 255 128 0 255"), std::string::npos) << Demo.Out;
}
