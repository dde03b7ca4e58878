/*
 * Tests the update steps without a window: a recording view stands where the form would be, and
 * two local servers give the signed answer and the files. A typical test offers files, starts a
 * job, turns the event loop until the steps rest, then compares the log, the final step and the
 * game folder. The view is shared by the steps made in one test, so a test that runs several
 * updates replaces its contents before each new run. The program and personal folders are
 * process-wide settings, changed for a test and restored after it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <thread>

#include "platform/event_loop.h"
#include "platform/paths.h"
#include "platform/single_instance.h"
#include "game/gui/locale_table.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "update/local_servers.h"
#include "update/signature.h"
#include "update/update_steps.h"
#include "update/zip_writer.h"
#include "update_fixture.h"

namespace {

// Stores what the steps report and answers their questions from a prepared queue, so a run needs
// no person.
class TRecordingView : public TUpdateView
{
public:
  void AddLog(const String& ALine) override { Log.push_back(ALine); }
  void SetProgress(Integer APosition, Integer AMaximum) override { Progress.emplace_back(APosition, AMaximum); }
  bool Confirm(const String& AText) override
  {
    Confirms.push_back(AText);
    // With no answer prepared the reply is no, so a failed update comes to rest instead of
    // repeating without end.
    if (Answers.empty())
      return false;
    const bool A = Answers.front();
    Answers.pop_front();
    return A;
  }
  void SetCaptions(const String& ATitle, const String& ACancel, const String& ARunGame) override
  {
    Title = ATitle;
    Cancel = ACancel;
    RunGame = ARunGame;
  }
  // The steps change this caption when they come to rest, so the call also serves as the signal
  // that Settle waits for. The first captions arrive through SetCaptions, which leaves Closable
  // alone.
  void SetCancelCaption(const String& ACaption) override { Cancel = ACaption; Closable = true; }
  void SetCancelEnabled(bool AEnabled) override { CancelEnabled.push_back(AEnabled); }
  void ShowRunButton() override { RunShown = true; }

  std::vector<String> Log;
  std::vector<std::pair<Integer, Integer>> Progress;
  std::vector<String> Confirms;
  std::deque<bool> Answers;
  std::vector<bool> CancelEnabled;
  String Title, Cancel, RunGame;
  bool RunShown = false;
  bool Closable = false;          // the steps came to rest: done or failed for good
};

// One file for Offer to serve: List names the node of the description that gets its entry, and
// File is the target name with backslashes.
struct TDescribedFile
{
  String List;                    // "downloads" or "locale.english"
  String File;
  String Bytes;
};

class TUpdateStepsTest : public TUpdateFolders
{
protected:
  // Generated on first use and then shared by the tests of this class in one process, so the key
  // in MakeSteps fits the signatures made in Offer.
  static const TUpdateKeyPair& Key()
  {
    static const TUpdateKeyPair K = GenerateUpdateKeyPair();
    return K;
  }

  // Both old folders are saved before they are replaced. The save folder is reset after the new
  // folders are set, and the loop exists before the steps are made.
  void SetUp() override
  {
    TUpdateFolders::SetUp();
    fs::create_directories(FTemp.Path() / "user");
    fs::create_directories(FTemp.Path() / "locks");
    FOldProgram = NativeProgramFolder();
    FOldPersonal = NativePersonalFolder();
    SetNativeProgramFolder(Game().string());
    SetNativePersonalFolder((FTemp.Path() / "user").string());
    ResetGameSaveFolder();
    UpdateTestLoop();
    FSteps = MakeSteps();
  }

  // The steps are destroyed first, while the folders they worked with are still set.
  void TearDown() override
  {
    FSteps.reset();
    SetNativeProgramFolder(FOldProgram);
    SetNativePersonalFolder(FOldPersonal);
    ResetGameSaveFolder();
  }

  // The steps keep a pointer to FView, so tests overwrite the view in place and never move it.
  // FView is also declared before FSteps and so outlives it. Tests may still change Settings
  // between this call and Start.
  std::unique_ptr<TUpdateSteps> MakeSteps()
  {
    auto Steps = std::make_unique<TUpdateSteps>(&FView);
    Steps->PublicKey = Key().PublicKey;
    Steps->Settings.Download.NoProxy = true;
    Steps->Settings.LockFolder = (FTemp.Path() / "locks").string();
    Steps->Settings.AnswerTimeoutMs = 20000;
    return Steps;
  }

  // Serves AFiles over HTTP and answers the query with their signed description.
  String Offer(const std::vector<TDescribedFile>& AFiles, const String& AForBuild = "1.0.0")
  {
    TQVRParserStruct Description;
    Description.SetValue("for_build", AForBuild);
    for (const TDescribedFile& F : AFiles) {
      // The counter runs on through a test, so a second Offer gets new paths and does not replace
      // files served earlier. The first file of a test is "files/0".
      const String Path = "files/" + std::to_string(FNextFile++);
      FHttp.AddFile(Path, F.Bytes);
      TQVRParserStruct* List = Description.ForceKey(F.List);
      TQVRParserStruct* Item = new TQVRParserStruct(List);
      Item->SetName("item");
      Item->SetValue("file", F.File);
      Item->SetValue("url", FHttp.Url(Path));
      Item->SetValue("size", std::to_string(F.Bytes.size()));
      Item->SetValue("sha256", Sha256Hex(F.Bytes));
    }
    const String Answer = MakeSignedUpdateAnswer(&Description, Key().PrivateKey);
    FUpdate.SetAnswer(Answer);
    return Answer;
  }

  String Job() const { return "1.0.0;english;" + FUpdate.Address(); }

  // The job from the command line, as the program starts it.
  void Start()
  {
    // The local Job hides the method of that name even within its own initializer, hence the
    // qualified call.
    const String Job = FSteps->LoadSettings({TUpdateStepsTest::Job()});
    // The folder has to be set before the job starts, and its name ends with a backslash like the
    // default ".\\incoming\\".
    FSteps->SetIncomingFolder(NativeToEngineName(Incoming().string()) + "\\");
    FSteps->StartJob(Job);
  }

  // Runs the loop until the steps come to rest (or APredicate holds).
  bool Settle(const std::function<bool()>& APredicate = nullptr)
  {
    return UpdateTestSettle([&] { return APredicate ? APredicate() : FView.Closable || FView.RunShown; }, [&] {
      String Log;
      for (const String& L : FView.Log)
        Log += L + "\n";
      return Log;
    });
  }

  // Lets a braced list with commas stand inside an EXPECT_EQ: the parentheses of the call keep the
  // macro from splitting it into several arguments.
  std::vector<String> Expected(std::initializer_list<String> ALines) const { return ALines; }
  String ConnectLine() const { return "UPDATE.LOG.CONNECT.TO " + FUpdate.Address(); }

  TRecordingView FView;
  std::unique_ptr<TUpdateSteps> FSteps;
  TLocalHttpServer FHttp;
  TLocalUpdateServer FUpdate;
  int FNextFile = 0;
  String FOldProgram, FOldPersonal;
};

}  // namespace

TEST_F(TUpdateStepsTest, TheRequestIsTheGoldenPackage)
{
  Offer({});
  Start();
  ASSERT_TRUE(Settle());
  // The length 20 is given because the text holds zero bytes. The literal is split after \x05, as
  // the digit 1 would otherwise be read as part of the escape.
  const String Golden("\x06\x00\x00\x00\xAD\x01\x00\x00\x00\x00\x00\x00\x00\x00\x05" "1.0.0", 20);
  EXPECT_EQ(FUpdate.Requests(), std::vector<String>{Golden});
}

// Server is the field as the job holds it, Logged the address as the log shows it, which can
// differ by the port.
struct TJobCase { const char* Job; const char* Build; const char* Locale; const char* Server; const char* Logged; };

TEST_F(TUpdateStepsTest, AJobSplitsIntoBuildLocaleAndServer)
{
  const TJobCase Cases[] = {
    {"1.0;english;127.0.0.1:9", "1.0", "english", "127.0.0.1:9", "127.0.0.1:9"},
    {"1.0;english;127.0.0.1:9;more;fields", "1.0", "english", "127.0.0.1:9", "127.0.0.1:9"},
    {"127.0.0.1", "", "", "127.0.0.1", "127.0.0.1:31523"},
    {"1.0;english;127.0.0.1:port", "1.0", "english", "127.0.0.1:port", "127.0.0.1:port"},
    {"1.0;english", "1.0", "english", "", ":31523"},
  };
  for (const TJobCase& C : Cases) {
    SCOPED_TRACE(C.Job);
    FView.Log.clear();
    FSteps = MakeSteps();
    FSteps->StartJob(C.Job);
    EXPECT_EQ(FSteps->JobBuildVersion(), C.Build);
    EXPECT_EQ(FSteps->JobLocale(), C.Locale);
    EXPECT_EQ(FSteps->JobServer(), C.Server);
    // No loop is run here: StartJob itself writes the connect line before it returns. The check on
    // the size guards the access to Log[1].
    ASSERT_GE(FView.Log.size(), 2u);
    EXPECT_EQ(FView.Log[1], String("UPDATE.LOG.CONNECT.TO ") + C.Logged);
  }
}

// Without a usable argument the job is put together from three places: the build from the project
// file, the locale from the table that the project's resource names, and the server from
// "client.cfg".
TEST_F(TUpdateStepsTest, StartUpReadsTheProjectTheLocaleTableAndTheServer)
{
  UpdateTestWrite(Game() / "data" / "projects" / "project.main.prj",
                  "section.begin\n BuildVersion = 2.5\n Resource.LoadFromFile = .\\data\\config.res\n"
                  " SaveToGameRoot = True\nsection.end\n");
  UpdateTestWrite(Game() / "data" / "config.res", "section.begin\n LocaleTableFileName = .\\data\\en.lng\nsection.end\n");
  UpdateTestWrite(Game() / "client.cfg", "section.begin\n Server = updates.example:4000\nsection.end\n");
  {
    TXLocaleTable Table;
    Table.SetValue("CURRENT.LOCALE", "english");
    Table.SetValue("UPDATE.TITLE", "Tervane\r\nupdate");
    Table.SaveToFile(".\\data\\en.lng");
  }
  EXPECT_EQ(FSteps->LoadSettings({}), "2.5;english;updates.example:4000");
  // The line break in the table's title becomes one space. The Cancel text has no entry in the
  // table, so its key is shown.
  EXPECT_EQ(FView.Title, "Tervane update");
  EXPECT_EQ(FView.Cancel, "UPDATE.BUTTON.CANCEL");
  EXPECT_EQ(FSteps->IncomingFolder(), ".\\incoming\\");
  // Exactly one argument is taken as the job, unchanged. With two, both are ignored and the files
  // decide again.
  EXPECT_EQ(FSteps->LoadSettings({"9;x;y"}), "9;x;y");
  EXPECT_EQ(FSteps->LoadSettings({"9;x;y", "second"}), "2.5;english;updates.example:4000");
  fs::remove(Game() / "client.cfg");
  // Without a server there is no job, even though build and locale are still known.
  EXPECT_EQ(FSteps->LoadSettings({}), "");
  fs::remove_all(Game() / "data");
  EXPECT_EQ(FSteps->LoadSettings({}), "");
  EXPECT_EQ(FSteps->CurrentLocale(), "");
}

TEST_F(TUpdateStepsTest, AFullUpdateLogsTheTranscriptAndInstalls)
{
  UpdateTestWrite(Game() / "data" / "a.pak", "old a");
  // An entry whose name leads outside the game folder is left out, and the log says so.
  const String Zip = WriteZipArchive(
      {{"data/", ""}, {"data/b.txt", "bravo"}, {"../evil.txt", "out"}, {"update.exe", "new updater"}});
  // The job's locale is english, so the russian file is offered but must appear neither in the log
  // nor in the game folder.
  Offer({{"downloads", "data\\a.pak", "new a"}, {"downloads", "pack.zip", Zip},
         {"locale.english", "data\\locale\\english.lng", "table"}, {"locale.russian", "data\\ru.lng", "other"}});
  Start();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FView.Log, Expected({"UPDATE.LOG.CHECK.UPDATES", ConnectLine(), "UPDATE.LOG.UPDATE.INFO.RECEIVED", "",
                                 "UPDATE.LOG.DOWNLOADING", "UPDATE.LOG.DOWNLOAD data\\a.pak", "UPDATE.LOG.DOWNLOAD pack.zip",
                                 "UPDATE.LOG.DOWNLOAD data\\locale\\english.lng", "", "UPDATE.LOG.COPYING.FILES",
                                 ".\\data\\", ".\\data\\b.txt", ".\\..\\evil.txt", ".\\update.exe",
                                 "UPDATE.LOG.ENTRY.SKIPPED .\\..\\evil.txt", "", "UPDATE.LOG.DONE"}));
  EXPECT_FALSE(fs::exists(Game().parent_path() / "evil.txt"));
  EXPECT_TRUE(FView.RunShown);
  EXPECT_EQ(FView.Cancel, "UPDATE.BUTTON.CLOSE");
  // Cancel is disabled once and enabled again by the end of the run.
  EXPECT_EQ(FView.CancelEnabled, (std::vector<bool>{false, true}));
  EXPECT_EQ(FSteps->Step(), usInstall);
  // The mode is printed in decimal: 420 is octal 0644. The entry "update.exe" arrives under the
  // name "update.bin", and the old bytes of "a.pak" are replaced.
  EXPECT_EQ(UpdateTestSnapshot(Game()), (std::map<std::string, std::string>{
    {"data", "<folder>"}, {"data/a.pak", "new a|420"}, {"data/b.txt", "bravo|420"}, {"data/locale", "<folder>"},
    {"data/locale/english.lng", "table|420"}, {"update.bin", "new updater|420"}}));
  // The downloads went to the save folder's incoming folder and are gone again.
  for (const auto& E : fs::recursive_directory_iterator(Incoming()))
    EXPECT_FALSE(E.is_regular_file() && E.path().filename() != "incoming.lock") << E.path();
  // Once the steps rest, a click returns true, which means the window may close, and asks nothing.
  EXPECT_TRUE(FSteps->ButtonCancelClick());
  EXPECT_TRUE(FView.Confirms.empty());
}

TEST_F(TUpdateStepsTest, AnEmptyAnswerOffersRunAtOnce)
{
  // Three empty fields mean that there is nothing to update, and this answer is accepted without a
  // signature. The installation still runs through its log lines, with no download between them.
  FUpdate.SetAnswer(MakePackageBytes(430, MakeUpdateAnswerPayload("", "", "")));
  Start();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FView.Log, Expected({"UPDATE.LOG.CHECK.UPDATES", ConnectLine(), "UPDATE.LOG.UPDATE.INFO.RECEIVED", "", "",
                                 "UPDATE.LOG.COPYING.FILES", "", "UPDATE.LOG.DONE"}));
  EXPECT_TRUE(FView.RunShown);
}

TEST_F(TUpdateStepsTest, AFragmentedAnswerBehindOtherPackagesIsReadWhole)
{
  // Two packages of other kinds come first, and everything a few bytes at a time.
  const String Answer = Offer({{"downloads", "x.txt", "x"}});
  // The reader has to step over both leading packages and collect the pieces until the package of
  // kind 430 is complete.
  FUpdate.SetAnswer(Answer, MakePackageBytes(77, "ignored") + MakePackageBytes(0, ""));
  FUpdate.SetMode(usmFragmented);
  Start();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(FView.RunShown);
  EXPECT_EQ(UpdateTestRead(Game() / "x.txt"), "x");
}

struct TBadServerCase
{
  const char* What;
  TUpdateServerMode Mode;
  String Answer;
  const char* Line;               // the line before the failure lines
};

TEST_F(TUpdateStepsTest, BadOrMissingAnswersFailWithoutAnyDownload)
{
  // The literal is split after \x03 because a, b and c are hexadecimal digits and would be read
  // into the escape.
  const String Short = MakePackageBytes(430, String("\x03" "abc", 4));
  const String PastPayload = MakePackageBytes(430, MakeUpdateAnswerPayload("a", "b", "").substr(0, 4) + String("\x40\x00\x00\x00", 4));
  const TBadServerCase Cases[] = {
    {"too short", usmAnswer, Short, "UPDATE.LOG.ANSWER.DAMAGED"},
    {"N past the payload", usmAnswer, PastPayload, "UPDATE.LOG.ANSWER.DAMAGED"},
    {"100 MB", usmHuge, String(), "UPDATE.LOG.ANSWER.DAMAGED (104857600 bytes)"},
    {"silent", usmSilent, String(), "UPDATE.LOG.CONNECTION.FAILED (no answer)"},
    {"closed", usmClose, String(), "UPDATE.LOG.CONNECTION.FAILED"},
  };
  for (const TBadServerCase& C : Cases) {
    SCOPED_TRACE(C.What);
    FView = TRecordingView();
    FSteps = MakeSteps();
    // The short timeout lets the silent server fail after 300 ms instead of the 20 s from
    // MakeSteps.
    FSteps->Settings.AnswerTimeoutMs = 300;
    FUpdate.SetMode(C.Mode);
    FUpdate.SetAnswer(C.Answer);
    Start();
    ASSERT_TRUE(Settle());
    ASSERT_GE(FView.Log.size(), 3u);
    // The reason stands third from the end, before the two closing lines of a failure.
    EXPECT_EQ(FView.Log[FView.Log.size() - 3], C.Line);
    EXPECT_EQ(FView.Log.back(), "UPDATE.LOG.UPDATING.FAILED");
    EXPECT_EQ(FView.Confirms, std::vector<String>{"UPDATE.MSG.REPEAT.UPDATING"});
    EXPECT_EQ(FSteps->Step(), usFailure);
    EXPECT_EQ(FView.Cancel, "UPDATE.BUTTON.CLOSE");
  }
  EXPECT_EQ(FHttp.RequestCount(), 0);
}

TEST_F(TUpdateStepsTest, OnlyAValidSignatureReachesTheDownloads)
{
  // Fills a description with one entry for "a.txt". The size "1" fits the served byte "a", so
  // build, digest and signature are what the cases vary.
  auto Describe = [&](TQVRParserStruct& ANode, const String& ABuild, const String& ASha) {
    ANode.SetValue("for_build", ABuild);
    TQVRParserStruct* Item = new TQVRParserStruct(ANode.ForceKey("downloads"));
    Item->SetName("item");
    Item->SetValue("file", "a.txt");
    Item->SetValue("url", FHttp.Url("a.txt"));
    Item->SetValue("size", "1");
    Item->SetValue("sha256", ASha);
  };
  TQVRParserStruct Good, OtherBuild, NoDigest;
  Describe(Good, "1.0.0", Sha256Hex("a"));
  Describe(OtherBuild, "0.9", Sha256Hex("a"));
  Describe(NoDigest, "1.0.0", "not a digest");
  FHttp.AddFile("a.txt", "a");
  String Bytes;
  Good.SaveToBytes(Bytes);
  const String Signature = SignUpdateBytes(Bytes, Key().PrivateKey);
  auto Answer = [](const String& AScheme, const String& ASignature, const String& ABytes) {
    return MakePackageBytes(430, MakeUpdateAnswerPayload(AScheme, ASignature, ABytes));
  };
  // One changed byte at the end, sent with the signature of the untouched bytes.
  const String Tampered = Bytes.substr(0, Bytes.size() - 1) + "b";
  // The last two cases carry a valid signature and must still be refused: build 0.9 does not fit
  // the job's 1.0.0, and the other has no usable digest.
  const std::pair<const char*, String> Cases[] = {
    {"another key", MakeSignedUpdateAnswer(&Good, GenerateUpdateKeyPair().PrivateKey)},
    {"tampered", Answer(cUpdateSignatureScheme, Signature, Tampered)},
    {"no signature", Answer("", "", Bytes)},
    {"another scheme", Answer("rsa-v1", Signature, Bytes)},
    {"another build", MakeSignedUpdateAnswer(&OtherBuild, Key().PrivateKey)},
    {"no digest", MakeSignedUpdateAnswer(&NoDigest, Key().PrivateKey)},
  };
  for (const auto& [What, Bad] : Cases) {
    SCOPED_TRACE(What);
    FView = TRecordingView();
    FSteps = MakeSteps();
    FUpdate.SetAnswer(Bad);
    Start();
    ASSERT_TRUE(Settle());
    ASSERT_GE(FView.Log.size(), 3u);
    EXPECT_EQ(FView.Log[FView.Log.size() - 3].substr(0, 24), "UPDATE.LOG.VERIFY.FAILED");
    EXPECT_EQ(FSteps->Step(), usFailure);
  }
  // The count covers all refused cases together. The good answer that follows raises it, which
  // shows that the zero did not come from a server out of reach.
  EXPECT_EQ(FHttp.RequestCount(), 0);
  FView = TRecordingView();
  FSteps = MakeSteps();
  FUpdate.SetAnswer(Answer(cUpdateSignatureScheme, Signature, Bytes));
  Start();
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(FView.RunShown);
  EXPECT_GT(FHttp.RequestCount(), 0);
}

TEST_F(TUpdateStepsTest, ACorruptedFileFailsItsCheckAndIsDeleted)
{
  UpdateTestWrite(Game() / "a.txt", "old");
  Offer({{"downloads", "a.txt", "the new bytes of a"}});
  THttpSwitches Corrupt;
  Corrupt.Corrupt = true;
  FHttp.SetDefaultSwitches(Corrupt);
  Start();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FView.Log[FView.Log.size() - 3].substr(0, 24), "UPDATE.LOG.VERIFY.FAILED");
  // The damaged download must be gone from the incoming folder, since a later attempt could
  // otherwise resume from its bytes. The game's own file keeps its old text.
  EXPECT_FALSE(fs::exists(Incoming() / "a.txt"));
  EXPECT_EQ(UpdateTestRead(Game() / "a.txt"), "old");
}

TEST_F(TUpdateStepsTest, RepeatingAfterADroppedTransferResumesIt)
{
  const String Big(300000, 'r');
  Offer({{"downloads", "big.pak", Big}});
  THttpSwitches Drop;
  Drop.DropAfter = 100000;
  FHttp.SetDefaultSwitches(Drop);
  // One yes for the repeat question. The first transfer stops after 100000 of 300000 bytes, and
  // the last request asks for the rest from offset 100000.
  FView.Answers = {true};
  Start();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FView.Confirms, std::vector<String>{"UPDATE.MSG.REPEAT.UPDATING"});
  EXPECT_TRUE(FView.RunShown);
  EXPECT_EQ(UpdateTestRead(Game() / "big.pak"), Big);
  const std::vector<String> Requests = FHttp.Requests();
  EXPECT_EQ(Requests.back(), "GET /files/0 bytes=100000-");
  // Two requests show that repeating asks the update server again and does not go on with the
  // description it already had.
  EXPECT_EQ(FUpdate.Requests().size(), 2u);
}

TEST_F(TUpdateStepsTest, AFailedInstallOrAHeldLockLeavesTheGameAsItWas)
{
  UpdateTestWrite(Game() / "a.txt", "old a");
  const auto Before = UpdateTestSnapshot(Game());
  TZipWriterEntry Bad{"b.txt", "bravo"};
  // A checksum that does not fit "bravo", so unpacking this entry fails.
  Bad.Crc32 = 7;
  // The first archive is sound and would replace "a.txt". The failure in the second must leave
  // that file with its old text too, which the snapshot proves.
  Offer({{"downloads", "one.zip", WriteZipArchive({{"a.txt", "new a"}})}, {"downloads", "two.zip", WriteZipArchive({Bad})}});
  Start();
  ASSERT_TRUE(Settle());
  // The installation ends there: no "done" line, no Run, no repeat question; Cancel closes at once.
  EXPECT_EQ(FView.Log.back(), "UPDATE.LOG.INSTALL.FAILED two.zip: b.txt: CRC Error in \"b.txt\".");
  EXPECT_EQ(FSteps->Step(), usInstall);
  EXPECT_FALSE(FView.RunShown);
  EXPECT_TRUE(FSteps->ButtonCancelClick());
  // Step() stays at usInstall here, just as after a successful run, so Failed() is what tells the
  // two apart.
  EXPECT_TRUE(FSteps->Failed());
  EXPECT_EQ(UpdateTestSnapshot(Game()), Before);

  // Takes the lock in the folder that Settings.LockFolder names and holds it to the end of the
  // test, as a running game would.
  TSingleInstance Game1("TervaneStartUp", (FTemp.Path() / "locks").string());
  ASSERT_TRUE(Game1.Acquire());
  FView = TRecordingView();
  FSteps = MakeSteps();
  Offer({{"downloads", "a.txt", "new a"}});
  Start();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FView.Log[FView.Log.size() - 3], "UPDATE.LOG.GAME.RUNNING");
  EXPECT_EQ(UpdateTestSnapshot(Game()), Before);
}

TEST_F(TUpdateStepsTest, CancelAsksOnlyWhileTheUpdateRuns)
{
  FUpdate.SetMode(usmSilent);
  Start();
  ASSERT_TRUE(Settle([&] { return FUpdate.Requests().size() == 1; }));
  // The first click is answered no and returns false, so the update goes on; the second is
  // answered yes and returns true.
  FView.Answers = {false, true};
  EXPECT_FALSE(FSteps->ButtonCancelClick());
  EXPECT_TRUE(FSteps->ButtonCancelClick());
  EXPECT_EQ(FView.Confirms, (std::vector<String>{"UPDATE.MSG.TERMINATE.UPDATING", "UPDATE.MSG.TERMINATE.UPDATING"}));
  FView = TRecordingView();
  FSteps = MakeSteps();
  FSteps->Settings.AnswerTimeoutMs = 100;
  Start();
  ASSERT_TRUE(Settle());
  EXPECT_EQ(FSteps->Step(), usFailure);
  // Removes the repeat question of the failed run, so that the last check sees just what the click
  // itself asks.
  FView.Confirms.clear();
  EXPECT_TRUE(FSteps->ButtonCancelClick());
  EXPECT_TRUE(FView.Confirms.empty());
}

TEST_F(TUpdateStepsTest, RunStartsTheEngineBesideTheUpdater)
{
  UpdateTestWrite(Game() / "engine", "#!/bin/sh\necho started > \"$(dirname \"$0\")/ran\"\n");
  fs::permissions(Game() / "engine", fs::perms(0755));
  String Error;
  ASSERT_TRUE(FSteps->RunGame(&Error)) << Error;
  // The script writes "ran" beside itself in a process of its own, so the test waits for the file
  // after RunGame has returned.
  EXPECT_TRUE(Settle([&] { return fs::exists(Game() / "ran"); }));
  fs::remove(Game() / "engine");
  EXPECT_FALSE(FSteps->RunGame(&Error));
}

TEST_F(TUpdateStepsTest, ClosingMidTransferEndsPromptly)
{
  Offer({{"downloads", "big.pak", String(1000000, 'b')}});
  THttpSwitches Stall;
  Stall.StallAfter = 1000;
  FHttp.SetDefaultSwitches(Stall);
  Start();
  // Waits for the second HTTP request; the transfer then stalls after 1000 of 1000000 bytes.
  ASSERT_TRUE(Settle([&] { return FHttp.Requests().size() == 2; }));
  EXPECT_TRUE(FSteps->Transferring());
  // This local name hides the method Start(), which is therefore called before it.
  const auto Start = std::chrono::steady_clock::now();
  // Destroying the steps has to break off the open transfer instead of waiting for bytes that do
  // not come.
  FSteps.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
}
