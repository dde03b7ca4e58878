/*
 * Drives the updater's window through whole runs against local servers: one answers with a signed
 * description, the other serves the file it names. A scripted dialog service answers the message
 * boxes and keeps their texts. Tests prepare the servers and usually the answers first, then open
 * the window, turn the shared event loop until a condition holds, and click the form's own
 * buttons.
 */
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QPushButton>

#include <chrono>
#include <thread>

#include "forms/dialogs.h"
#include "platform/paths.h"
#include "qvrbase/core/parser.h"
#include "update/local_servers.h"
#include "update/main_form.h"
#include "update/signature.h"
#include "update_fixture.h"

namespace {

class TMainFormTest : public TUpdateFolders
{
protected:
  // The old program folder is saved before it is replaced, so that TearDown can restore it, and
  // the event loop with its application exists before a form is made. FDialogs is read before the
  // move, which leaves Scripted null.
  void SetUp() override
  {
    TUpdateFolders::SetUp();
    fs::create_directories(FTemp.Path() / "locks");
    FOldProgram = NativeProgramFolder();
    SetNativeProgramFolder(Game().string());
    UpdateTestLoop();
    auto Scripted = std::make_unique<TScriptedDialogService>();
    FDialogs = Scripted.get();
    SetDialogService(std::move(Scripted));
    FKey = GenerateUpdateKeyPair();
  }

  // The form goes first, while the dialog service and program folder it ran with are still in
  // place.
  void TearDown() override
  {
    FForm.reset();
    SetDialogService(nullptr);
    SetNativeProgramFolder(FOldProgram);
  }

  // The build 1.0.0 matches the job that Open passes, and size and digest are computed from
  // ABytes, so the description fits what the HTTP server sends.
  void Offer(const String& AFile, const String& ABytes)
  {
    FHttp.AddFile("f", ABytes);
    TQVRParserStruct Description;
    Description.SetValue("for_build", "1.0.0");
    TQVRParserStruct* Item = new TQVRParserStruct(Description.ForceKey("downloads"));
    Item->SetName("item");
    Item->SetValue("file", AFile);
    Item->SetValue("url", FHttp.Url("f"));
    Item->SetValue("size", std::to_string(ABytes.size()));
    Item->SetValue("sha256", Sha256Hex(ABytes));
    FUpdate.SetAnswer(MakeSignedUpdateAnswer(&Description, FKey.PrivateKey));
  }

  // A failed ASSERT_TRUE here leaves just this helper, not the calling test. On a second call the
  // new form is built before the assignment destroys the old one.
  void Open(Integer AAnswerTimeoutMs = 20000)
  {
    FForm = std::make_unique<TMainForm>(std::vector<String>{"1.0.0;english;" + FUpdate.Address()},
                                        [&](TUpdateSteps& ASteps) {
                                          ASteps.PublicKey = FKey.PublicKey;
                                          ASteps.Settings.Download.NoProxy = true;
                                          ASteps.Settings.LockFolder = (FTemp.Path() / "locks").string();
                                          ASteps.Settings.AnswerTimeoutMs = AAnswerTimeoutMs;
                                        });
    ASSERT_TRUE(FForm->HasJob());
    FForm->show();
    FForm->Start();
  }

  bool Settle(const std::function<bool()>& APredicate)
  {
    return UpdateTestSettle(APredicate, [&] { return FForm ? FForm->MemoLog->toPlainText().toStdString() : String(); });
  }

  std::vector<String> Questions() const { return FDialogs->MessageTexts(); }

  TScriptedDialogService* FDialogs = nullptr;       // owned by the dialog service
  TUpdateKeyPair FKey;
  TLocalHttpServer FHttp;
  TLocalUpdateServer FUpdate;
  std::unique_ptr<TMainForm> FForm;
  String FOldProgram;
};

}  // namespace

TEST_F(TMainFormTest, CancelAsksOnlyWhileTheUpdateRuns)
{
  FUpdate.SetMode(usmSilent);
  Open();
  EXPECT_EQ(FForm->windowTitle().toStdString(), "UPDATE.TITLE");
  EXPECT_EQ(FForm->width(), 520);
  ASSERT_TRUE(Settle([&] { return FUpdate.Requests().size() == 1; }));
  // The request has arrived, so the update is running and Cancel must ask. mrCancel keeps the
  // window open; the mrOk queued later lets it close.
  FDialogs->QueueAnswer(mrCancel);
  FForm->ButtonCancel->click();
  EXPECT_TRUE(FForm->isVisible());
  EXPECT_EQ(Questions(), std::vector<String>{"UPDATE.MSG.TERMINATE.UPDATING"});
  FDialogs->QueueAnswer(mrOk);
  FForm->ButtonCancel->click();
  EXPECT_FALSE(FForm->isVisible());

  // After a failure that is not repeated, Cancel closes at once.
  FDialogs->ClearCalls();
  // The server is still silent, so this run fails after 200 ms. No answer is queued, and the
  // repeat question then counts as declined.
  Open(200);
  ASSERT_TRUE(Settle([&] { return FForm->ButtonCancel->text() == "UPDATE.BUTTON.CLOSE"; }));
  EXPECT_EQ(Questions(), std::vector<String>{"UPDATE.MSG.REPEAT.UPDATING"});
  FForm->ButtonCancel->click();
  EXPECT_FALSE(FForm->isVisible());
  EXPECT_EQ(Questions().size(), 1u);
}

TEST_F(TMainFormTest, WithoutAServerTheWindowSaysSoAndClosesWithoutAsking)
{
  FForm = std::make_unique<TMainForm>(std::vector<String>{});   // no "client.cfg", no argument
  EXPECT_FALSE(FForm->HasJob());
  FForm->show();
  FForm->Start();
  // The game folder holds no locale table, so texts appear as their keys.
  EXPECT_EQ(FForm->MemoLog->toPlainText().toStdString(), "UPDATE.LOG.NO.SERVER");
  EXPECT_EQ(FForm->ButtonCancel->text().toStdString(), "UPDATE.BUTTON.CLOSE");
  EXPECT_TRUE(FForm->ButtonRunGame->isVisible());
  EXPECT_TRUE(FUpdate.Requests().empty());
  FForm->ButtonCancel->click();
  EXPECT_FALSE(FForm->isVisible());
  EXPECT_TRUE(Questions().empty());
}

TEST_F(TMainFormTest, RepeatResumesAndRunStartsTheGame)
{
  const String Bytes(200000, 'g');
  Offer("data\\g.pak", Bytes);
  THttpSwitches Drop;
  Drop.DropAfter = 50000;
  FHttp.SetDefaultSwitches(Drop);
  // The answer must be queued before the loop runs: the transfer breaks off after 50000 of 200000
  // bytes, and accepting the repeat question leads to the request for "bytes=50000-".
  FDialogs->QueueAnswer(mrOk);
  Open();
  ASSERT_TRUE(Settle([&] { return FForm->ButtonRunGame->isVisible(); }));
  EXPECT_EQ(Questions(), std::vector<String>{"UPDATE.MSG.REPEAT.UPDATING"});
  EXPECT_EQ(FHttp.Requests().back(), "GET /f bytes=50000-");
  EXPECT_EQ(UpdateTestRead(Game() / "data" / "g.pak"), Bytes);
  EXPECT_EQ(FForm->ButtonCancel->text().toStdString(), "UPDATE.BUTTON.CLOSE");
  EXPECT_NE(FForm->MemoLog->toPlainText().toStdString().find("UPDATE.LOG.DONE"), std::string::npos);

  UpdateTestWrite(Game() / "engine", "#!/bin/sh\necho started > \"$(dirname \"$0\")/ran\"\n");
  fs::permissions(Game() / "engine", fs::perms(0755));
  FForm->ButtonRunGame->click();
  EXPECT_FALSE(FForm->isVisible());
  EXPECT_TRUE(Settle([&] { return fs::exists(Game() / "ran"); }));
}

TEST_F(TMainFormTest, ClosingMidTransferEndsPromptly)
{
  Offer("big.pak", String(1000000, 'b'));
  THttpSwitches Stall;
  Stall.StallAfter = 1000;
  FHttp.SetDefaultSwitches(Stall);
  Open();
  ASSERT_TRUE(Settle([&] { return FHttp.Requests().size() == 2; }));
  EXPECT_TRUE(FForm->Steps().Transferring());
  const auto Start = std::chrono::steady_clock::now();
  // Destroying the form must not wait for the stalled transfer; the 5 s limit is well below the 20
  // s answer timeout.
  FForm.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(5));
}
