// The updater program as a tester runs it: a copy in a game folder of its own beside the sample's
// data, the key it trusts in "update.pub", an update served on 127.0.0.1, no one at the window.
#include <gtest/gtest.h>

#include "engine/program_fixture.h"
#include "qvrbase/core/parser.h"
#include "update/local_servers.h"
#include "update/signature.h"

namespace {

class TUpdateProgramTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    fs::create_directories(Game());
    fs::create_symlink(fs::path(TERVANE_SOURCE_DIR) / "data", Game() / "data");
    std::error_code Error;
    fs::create_hard_link(ProgramTestBin() / "update", Game() / "update", Error);
    if (Error)
      fs::copy_file(ProgramTestBin() / "update", Game() / "update");
    FKey = GenerateUpdateKeyPair();
    fs::create_directories(FTemp.Path() / "srv" / "downloads");
    std::ofstream(FTemp.Path() / "srv" / "downloads" / "hello-update.txt") << "hello from the update\n";
    FHttp.ServeFolder((FTemp.Path() / "srv").string());
    TQVRParserStruct Description;
    DescribeUpdateFolder((FTemp.Path() / "srv").string(), "1.0", FHttp, &Description);
    FServer.SetAnswer(MakeSignedUpdateAnswer(&Description, FKey.PrivateKey));
  }

  fs::path Game() const { return FTemp.Path() / "game"; }

  TProgramRun RunUpdate() const
  {
    TProgramStart Start;
    Start.Program = Game() / "update";
    Start.Args = {"1.0;english;" + FServer.Address()};
    Start.Env = {"QT_QPA_PLATFORM=offscreen", "TERVANE_UPDATE_UNATTENDED=1", "no_proxy=127.0.0.1"};
    return FUser.Run(Start);
  }
  // Drawn off screen as a person would start it there: the job alone, nothing told to the program.
  TProgramRun RunOffScreen(const std::string& AJob) const
  {
    TProgramStart Start;
    Start.Program = Game() / "update";
    Start.Args = {AJob};
    Start.Env = {"QT_QPA_PLATFORM=offscreen", "no_proxy=127.0.0.1"};
    return ProgramTestWaitAtMost(FUser, FUser.Start(Start, "offscreen"), "offscreen", 60);
  }

  TTempFolder FTemp;
  TNewUser FUser;
  TUpdateKeyPair FKey;
  TLocalHttpServer FHttp;
  TLocalUpdateServer FServer;
};

TEST_F(TUpdateProgramTest, InstallsAnUpdateSignedByTheKeyOfUpdatePubAndLogsInEnglish)
{
  std::ofstream(Game() / "update.pub") << FKey.PublicKey << "\n";
  const TProgramRun Run = RunUpdate();
  EXPECT_EQ(Run.Status, 0) << Run.Out << Run.Err;
  EXPECT_EQ(TShellFolder::Read(Game() / "hello-update.txt"), "hello from the update\n");
  for (const char* Line : {"Checking for updates...", "Downloading hello-update.txt", "The game is up to date."})
    EXPECT_NE(Run.Out.find(Line), std::string::npos) << Line << "\n" << Run.Out;
  EXPECT_EQ(Run.Out.find("UPDATE."), std::string::npos) << Run.Out;
}

// Off screen no person sees the window: it asks nothing, says its question on standard error, and
// ends once the steps rest, with status 1 when the update failed.
TEST_F(TUpdateProgramTest, DrawnOffScreenItAsksNothingAndEndsWhenTheStepsRest)
{
  std::ofstream(Game() / "update.pub") << FKey.PublicKey << "\n";
  const TProgramRun Done = RunOffScreen("1.0;english;" + FServer.Address());
  EXPECT_EQ(Done.Signal, 0) << "it waited";
  EXPECT_EQ(Done.Status, 0) << Done.Out << Done.Err;
  EXPECT_NE(Done.Out.find("The game is up to date."), std::string::npos) << Done.Out;
  EXPECT_EQ(TShellFolder::Read(Game() / "hello-update.txt"), "hello from the update\n");
  // No server at the port: the repeat question is answered Cancel.
  const int Port = TLocalHttpServer().Port();
  const TProgramRun Failed = RunOffScreen("1.0;english;127.0.0.1:" + std::to_string(Port));
  EXPECT_EQ(Failed.Signal, 0) << "it waited";
  EXPECT_EQ(Failed.Status, 1) << Failed.Out << Failed.Err;
  EXPECT_NE(Failed.Err.find("update: The update failed. Try again? - Cancel\n"), std::string::npos) << Failed.Err;
  EXPECT_NE(Failed.Out.find("? The update failed. Try again? - Cancel"), std::string::npos) << Failed.Out;
}

TEST_F(TUpdateProgramTest, RefusesTheUpdateWithoutTheKeyThatSignedIt)
{
  struct TCase { const char* Name; std::string KeyFile; const char* Err; };
  const TCase Cases[] = {
      {"no key file (the build names none)", "", ""},
      {"another key", GenerateUpdateKeyPair().PublicKey + "\n", ""},
      {"a file that holds no key", "not a key\n", "update.pub: holds no public key"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    fs::remove(Game() / "update.pub");
    if (!C.KeyFile.empty())
      std::ofstream(Game() / "update.pub") << C.KeyFile;
    const TProgramRun Run = RunUpdate();
    EXPECT_EQ(Run.Status, 1) << Run.Out << Run.Err;
    EXPECT_NE(Run.Out.find("The update is not genuine: (signature)"), std::string::npos) << Run.Out;
    EXPECT_NE(Run.Out.find("The update failed."), std::string::npos) << Run.Out;
    EXPECT_NE(Run.Err.find(C.Err), std::string::npos) << Run.Err;
    EXPECT_FALSE(fs::exists(Game() / "hello-update.txt"));
  }
}

}  // namespace
