/*
 * Exercises the message, input and file dialogs against a scripted service that replies from
 * queues and records each call. Every test first installs its own service through
 * TScriptedDialogs, then queues replies, runs the dialog functions and reads the record. The
 * assertion test also changes the process-wide log sink and prompt, so it puts them back before
 * checking what was collected.
 */
#include "forms/dialogs.h"

#include <gtest/gtest.h>

#include "forms_test_support.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/platform_routines.h"
#include "rtl/codepage.h"

TEST(TScriptedDialogService, RecordsEveryBoxAndAnswersQueuedResultsThenTheDismissAnswer)
{
  TScriptedDialogs Dialogs;
  // One queued answer serves one box; the boxes after this one fall back to the dismiss answer.
  Dialogs->QueueAnswer(mrYes);
  EXPECT_EQ(MessageDlg(u"Save?", mtConfirmation, {mbYes, mbNo, mbCancel}, u"Settings"), mrYes);
  struct TDismissCase
  {
    TMsgDlgButtons Buttons;
    TModalResult Expected;
  };
  // The dismiss answer is Cancel when offered, otherwise No, otherwise OK. An empty button set
  // also gives mrOk.
  const TDismissCase Cases[] = {
    {{mbYes, mbNo, mbCancel}, mrCancel}, {{mbYes, mbNo}, mrNo}, {{mbOK}, mrOk}, {{}, mrOk},
  };
  for (const TDismissCase& C : Cases)
    EXPECT_EQ(MessageDlg(u"Again?", mtConfirmation, C.Buttons), C.Expected);
  ShowMessage(u"Привет");

  // One box with a caption, four dismiss cases and one ShowMessage make six. The assertion stops
  // the test here if calls are missing, before the record is indexed.
  ASSERT_EQ(Dialogs->Calls().size(), 6u);
  const TScriptedDialogService::TCall& First = Dialogs->Calls()[0];
  EXPECT_EQ(First.Caption, u"Settings");
  EXPECT_EQ(First.Type, mtConfirmation);
  EXPECT_TRUE(First.Buttons.Contains(mbCancel));
  EXPECT_EQ(First.Answer, mrYes);
  EXPECT_EQ(Dialogs->MessageTexts().back(), "Привет");
  EXPECT_FALSE(Dialogs->AnswersLeft());
}

TEST(TScriptedDialogService, ServesThePlatformHooksForInputAndFileDialogs)
{
  TScriptedDialogs Dialogs;
  Dialogs->QueueInput(true, u"typed");
  Dialogs->QueueInput(false);
  Dialogs->QueueFileName(true, ".\\data\\maps\\a.map");
  EXPECT_EQ(InputText("Name", "Enter a name", "start"), "typed");
  // A refused input returns the default text, not an empty string.
  EXPECT_EQ(InputText("Name", "Enter a name", "start"), "start");
  String FileName = ".\\data\\maps\\";
  EXPECT_TRUE(ExecuteOpenDialog(FileName, "Open a map"));
  EXPECT_EQ(FileName, ".\\data\\maps\\a.map");
  EXPECT_FALSE(ExecuteSaveDialog(FileName, "Save the map"));   // nothing queued: cancelled
  ShowInformation("\xCF\xF0\xE8\xE2\xE5\xF2");                  // code-page text of the engine

  const auto Files = Dialogs->CallsOf(TScriptedDialogService::dckFile);
  ASSERT_EQ(Files.size(), 2u);
  EXPECT_EQ(Files[0].FileKind, TPlatformUIHooks::fdkOpen);
  // The record keeps the name the dialog was opened with, while the caller's variable received the
  // chosen one.
  EXPECT_EQ(Files[0].FileName, ".\\data\\maps\\");
  EXPECT_EQ(Files[1].FileKind, TPlatformUIHooks::fdkSave);
  EXPECT_EQ(Dialogs->CallsOf(TScriptedDialogService::dckInput).size(), 2u);
  EXPECT_EQ(Dialogs->MessageTexts(), (std::vector<String>{"Привет"}));
}

TEST(InstallDebugAssertPrompt, AsksInAnErrorBoxAndCancelTurnsTheBoxesOff)
{
  TScriptedDialogs Dialogs;
  InstallDebugAssertPrompt();
  std::vector<String> Logged;
  // The sink refers to the local Logged, so it must be replaced before this test returns.
  const TDebugLogSink OldSink = SetDebugLogSink([&](TDebugLogKind, const String& AMessage) { Logged.push_back(AMessage); });
  Dialogs->QueueAnswer(mrIgnore);
  Dialogs->QueueAnswer(mrCancel);
  // A condition that holds opens no box and uses up no answer, so mrIgnore goes to "first" and
  // mrCancel to "second".
  DebugAssert(true, "holds");
  DebugAssert(false, "first");
  DebugAssert(false, "second");
  // After the Cancel this failure opens no box and goes to the log instead.
  DebugAssert(false, "third");
  SetDebugLogSink(OldSink);
  SetDebugAssertPrompt(nullptr);
  SetDebugWindowHidden(false);

  ASSERT_EQ(Dialogs->Calls().size(), 2u);
  const TScriptedDialogService::TCall& First = Dialogs->Calls()[0];
  EXPECT_EQ(First.Type, mtError);
  EXPECT_EQ(First.Buttons, TMsgDlgButtons({mbYes, mbCancel, mbIgnore}));
  const String Rule(23, '-');
  EXPECT_EQ(Dialogs->MessageTexts()[0],
            "ASSERT\n\r" + Rule + "\n\rfirst\n\r" + Rule + "\n\rDebug It?\n\rCancel to disable assertion");
  EXPECT_EQ(Dialogs->Calls()[1].Answer, mrCancel);
  // Only the third failure is logged; the two that were answered in a box are not.
  ASSERT_EQ(Logged.size(), 1u);
  EXPECT_NE(Logged[0].find("third"), String::npos);
}
