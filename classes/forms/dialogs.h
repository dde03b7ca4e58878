// dialogs.h - the one service every program's message boxes, text queries and file dialogs go
// through: the Qt one, or a scripted twin that records each call and answers from a queue, so that
// no box ever blocks a test. Texts are UTF-16; file names are engine names. Main thread only.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "platform/paths.h"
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

// A colour of a colour dialog, 0..255 a component.
struct TDialogColor
{
  Byte R = 0, G = 0, B = 0;
  bool operator==(const TDialogColor&) const = default;
};

// A font of a font dialog: its family (UTF-8), its size in points and its style bits (1 bold,
// 2 italic).
struct TDialogFont
{
  String Family;
  Integer Size = 12;
  Byte Style = 0;
  bool operator==(const TDialogFont&) const = default;
};

// A filter as the windows write it, "Desc|*.ext|Desc2|*.a;*.b", in Qt's form "Desc (*.ext);;Desc2
// (*.a *.b)" (a description that already ends with its patterns in brackets keeps them); empty for
// an empty filter.
String QtFileFilter(const String& AFilter);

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
  // True with the chosen engine name in AFileName; false when cancelled. AFilter: "Desc|*.ext|…"
  // (empty: every file; a picture dialog lists the picture formats); ADefaultExt ("cfg", no dot) is
  // put after a saved name that has no extension.
  virtual bool FileDialog(TFileDialogKind AKind, const WideString& ATitle, String& AFileName,
                          const String& AFilter = String(), const String& ADefaultExt = String()) = 0;
  // A colour dialog starting at AColor; true with the chosen colour in it, false when cancelled.
  virtual bool ColorDialog(const WideString& ATitle, TDialogColor& AColor) = 0;
  // A folder dialog starting at AFolder (an engine name; empty or missing: the program folder);
  // true with the chosen folder's engine name, false when cancelled.
  virtual bool FolderDialog(const WideString& ATitle, String& AFolder) = 0;
  // A font dialog starting at AFont; true with the chosen font in it, false when cancelled.
  virtual bool FontDialog(const WideString& ATitle, TDialogFont& AFont) = 0;
};

// A person's choice in a file dialog may lie anywhere; names from content and scripts stay
// confined (the default). The scope lifts the confinement for one file command.
class TPersonsFileScope
{
public:
  TPersonsFileScope() : FPrevious(DefaultPathAccess()) { SetDefaultPathAccess(paAny); }
  ~TPersonsFileScope() { SetDefaultPathAccess(FPrevious); }
  TPersonsFileScope(const TPersonsFileScope&) = delete;
  TPersonsFileScope& operator=(const TPersonsFileScope&) = delete;

private:
  TPathAccess FPrevious;
};

// The service in use: the Qt service unless one was set (made with the application on first use).
TDialogService& Dialogs();
// Installs AService (nullptr: back to the Qt service); returns the previous one when it was set.
std::unique_ptr<TDialogService> SetDialogService(std::unique_ptr<TDialogService> AService);

// Shortcuts over Dialogs().
TModalResult MessageDlg(const WideString& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                        const WideString& ACaption = WideString());
void ShowMessage(const WideString& AText);
// Binds the debug log's assertions to an error box with Yes, Cancel and Ignore (over Dialogs()).
void InstallDebugAssertPrompt();

// The dialogs of Qt Widgets; makes the application when none exists.
class TQtDialogService : public TDialogService
{
public:
  TModalResult MessageBox(const WideString& AText, const WideString& ACaption, TMsgDlgType AType,
                          TMsgDlgButtons AButtons) override;
  bool InputQuery(const WideString& ACaption, const WideString& APrompt, WideString& AValue) override;
  bool FileDialog(TFileDialogKind AKind, const WideString& ATitle, String& AFileName,
                  const String& AFilter = String(), const String& ADefaultExt = String()) override;
  bool ColorDialog(const WideString& ATitle, TDialogColor& AColor) override;
  bool FolderDialog(const WideString& ATitle, String& AFolder) override;
  bool FontDialog(const WideString& ATitle, TDialogFont& AFont) override;
};

// Records every call; answers the next queued answer of the call's kind, else the default.
class TScriptedDialogService : public TDialogService
{
public:
  enum TCallKind { dckMessage, dckInput, dckFile, dckColor, dckFolder, dckFont };
  struct TCall
  {
    TCallKind Kind = dckMessage;
    WideString Caption;
    WideString Text;              // the message, the prompt, or the title of a file dialog
    TMsgDlgType Type = mtCustom;
    TMsgDlgButtons Buttons;
    TFileDialogKind FileKind = TPlatformUIHooks::fdkOpen;
    String FileName;              // the file or folder dialog's starting name
    WideString Value;             // the input box's starting text
    String Filter, DefaultExt;    // the file dialog's filter and default extension
    TModalResult Answer = mrNone; // what the box answered
  };

  // Message boxes: the queued result; without one, Cancel when offered, else No, else OK.
  void QueueAnswer(TModalResult AResult) { FAnswers.push_back(AResult); }
  // Input queries: the queued text (accepted) or a cancel; without one, a cancel.
  void QueueInput(bool AAccepted, const WideString& AText = WideString()) { FInputs.push_back({AAccepted, AText}); }
  // File dialogs: the queued name (accepted) or a cancel; without one, a cancel.
  void QueueFileName(bool AAccepted, const String& AFileName = String()) { FFiles.push_back({AAccepted, AFileName}); }
  // Colour dialogs: the queued colour (accepted) or a cancel; without one, a cancel.
  void QueueColor(bool AAccepted, const TDialogColor& AColor = TDialogColor()) { FColors.push_back({AAccepted, AColor}); }
  // Folder dialogs answer from the file names' queue. Font dialogs: the queued font or a cancel;
  // without one, a cancel.
  void QueueFont(bool AAccepted, const TDialogFont& AFont = TDialogFont()) { FFonts.push_back({AAccepted, AFont}); }

  const std::vector<TCall>& Calls() const { return FCalls; }
  // The calls of one kind, and the UTF-8 text of each for quick comparisons.
  std::vector<TCall> CallsOf(TCallKind AKind) const;
  std::vector<String> MessageTexts() const;
  void ClearCalls() { FCalls.clear(); }
  bool AnswersLeft() const
  {
    return !FAnswers.empty() || !FInputs.empty() || !FFiles.empty() || !FColors.empty() || !FFonts.empty();
  }

  TModalResult MessageBox(const WideString& AText, const WideString& ACaption, TMsgDlgType AType,
                          TMsgDlgButtons AButtons) override;
  bool InputQuery(const WideString& ACaption, const WideString& APrompt, WideString& AValue) override;
  bool FileDialog(TFileDialogKind AKind, const WideString& ATitle, String& AFileName,
                  const String& AFilter = String(), const String& ADefaultExt = String()) override;
  bool ColorDialog(const WideString& ATitle, TDialogColor& AColor) override;
  bool FolderDialog(const WideString& ATitle, String& AFolder) override;
  bool FontDialog(const WideString& ATitle, TDialogFont& AFont) override;

private:
  std::vector<TCall> FCalls;
  std::deque<TModalResult> FAnswers;
  std::deque<std::pair<bool, WideString>> FInputs;
  std::deque<std::pair<bool, String>> FFiles;
  std::deque<std::pair<bool, TDialogColor>> FColors;
  std::deque<std::pair<bool, TDialogFont>> FFonts;
};

// A box's text where no person answers it, or beside the box: "PROGRAM: TEXT" on standard error and
// TEXT in the log.
void LogBoxText(const WideString& AText);

// The boxes of a run no person answers: each one's caption and text go to standard error and the log
// (LogBoxText), and it takes the scripted service's default answer at once.
class TUnattendedDialogService : public TScriptedDialogService
{
public:
  TModalResult MessageBox(const WideString& AText, const WideString& ACaption, TMsgDlgType AType,
                          TMsgDlgButtons AButtons) override;
};
