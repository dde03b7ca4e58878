// dialogs.h - the one service every program's message boxes, text queries and file dialogs go
// through: the Qt one, or a scripted twin that records each call and answers from a queue, so that
// no box ever blocks a test. Texts are UTF-16; file names are engine names. Main thread only.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "qvrbase/core/platform_routines.h"
#include "rtl/sets.h"
#include "rtl/types.h"

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn, mbHelp>;

// The answer of a box or a modal form, with the class library's values.
using TModalResult = Integer;
inline constexpr TModalResult mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                              mrYes = 6, mrNo = 7, mrAll = 8, mrNoToAll = 9, mrYesToAll = 10;

// What the button answers.
TModalResult ModalResultOfButton(TMsgDlgBtn AButton);

using TFileDialogKind = TPlatformUIHooks::TFileDialogKind;

class TDialogService
{
public:
  virtual ~TDialogService();

  // A box with AText, ACaption (empty: the type's own), its icon and buttons; the button pressed,
  // or mrCancel (mrNo without Cancel, mrOk with OK only) when the box is closed otherwise.
  virtual TModalResult MessageBox(const WideString& AText, const WideString& ACaption, TMsgDlgType AType,
                                  TMsgDlgButtons AButtons) = 0;
  // Asks for one line of text, starting from AValue; false (AValue unchanged) when cancelled.
  virtual bool InputQuery(const WideString& ACaption, const WideString& APrompt, WideString& AValue) = 0;
  // An open or save dialog starting at AFileName (an engine name); never changes the current folder.
  // True with the chosen engine name in AFileName; false when cancelled.
  virtual bool FileDialog(TFileDialogKind AKind, const WideString& ATitle, String& AFileName) = 0;
};

// The service in use: the Qt service unless one was set (made with the application on first use).
TDialogService& Dialogs();
// Installs AService (nullptr: back to the Qt service); returns the previous one when it was set.
std::unique_ptr<TDialogService> SetDialogService(std::unique_ptr<TDialogService> AService);

// Shortcuts over Dialogs().
TModalResult MessageDlg(const WideString& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                        const WideString& ACaption = WideString());
void ShowMessage(const WideString& AText);

// The dialogs of Qt Widgets; makes the application when none exists.
class TQtDialogService : public TDialogService
{
public:
  TModalResult MessageBox(const WideString& AText, const WideString& ACaption, TMsgDlgType AType,
                          TMsgDlgButtons AButtons) override;
  bool InputQuery(const WideString& ACaption, const WideString& APrompt, WideString& AValue) override;
  bool FileDialog(TFileDialogKind AKind, const WideString& ATitle, String& AFileName) override;
};

// Records every call; answers the next queued answer of the call's kind, else the default.
class TScriptedDialogService : public TDialogService
{
public:
  enum TCallKind { dckMessage, dckInput, dckFile };
  struct TCall
  {
    TCallKind Kind = dckMessage;
    WideString Caption;
    WideString Text;              // the message, the prompt, or the title of a file dialog
    TMsgDlgType Type = mtCustom;
    TMsgDlgButtons Buttons;
    TFileDialogKind FileKind = TPlatformUIHooks::fdkOpen;
    String FileName;              // the file dialog's starting name
    TModalResult Answer = mrNone; // what the box answered
  };

  // Message boxes: the queued result; without one, Cancel when offered, else No, else OK.
  void QueueAnswer(TModalResult AResult) { FAnswers.push_back(AResult); }
  // Input queries: the queued text (accepted) or a cancel; without one, a cancel.
  void QueueInput(bool AAccepted, const WideString& AText = WideString()) { FInputs.push_back({AAccepted, AText}); }
  // File dialogs: the queued name (accepted) or a cancel; without one, a cancel.
  void QueueFileName(bool AAccepted, const String& AFileName = String()) { FFiles.push_back({AAccepted, AFileName}); }

  const std::vector<TCall>& Calls() const { return FCalls; }
  // The calls of one kind, and the UTF-8 text of each for quick comparisons.
  std::vector<TCall> CallsOf(TCallKind AKind) const;
  std::vector<String> MessageTexts() const;
  void ClearCalls() { FCalls.clear(); }
  bool AnswersLeft() const { return !FAnswers.empty() || !FInputs.empty() || !FFiles.empty(); }

  TModalResult MessageBox(const WideString& AText, const WideString& ACaption, TMsgDlgType AType,
                          TMsgDlgButtons AButtons) override;
  bool InputQuery(const WideString& ACaption, const WideString& APrompt, WideString& AValue) override;
  bool FileDialog(TFileDialogKind AKind, const WideString& ATitle, String& AFileName) override;

private:
  std::vector<TCall> FCalls;
  std::deque<TModalResult> FAnswers;
  std::deque<std::pair<bool, WideString>> FInputs;
  std::deque<std::pair<bool, String>> FFiles;
};
