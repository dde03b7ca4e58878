// aix_editor.h - TAIXEditor, the one script editor of the program's state machines ("AIX Editor"):
// the list of a machine's states, each state's name, description, record flags, debugger flag,
// breakpoints and code; compiling one state or all with messages that lead to their line; searching
// and replacing across states; auto format; the symbol pop-up; the machine's ".aix" file. It edits
// the live machine (every change at once on its states; the file changes only on Save). One code
// view shows one document per state, made when the state is first shown and kept until the list is
// rebuilt, so caret and undo history survive switching states.
// TAIXVarsEditor ("AIX Variables Editor") edits a machine's variables in a grid.
// Both bind through TBound: a machine that dies, or the map's machine when the map is replaced,
// leaves the window unbound. Main thread only.
#pragma once

#include <Qsci/qscidocument.h>

#include <functional>
#include <memory>
#include <vector>

#include "forms/bound.h"
#include "forms/form.h"

class QAction;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QTableWidget;
class QWidget;
class TAIXFindDialog;
class TXCodeView;
class TXScriptState;
class TXStateMachine;
class TXStateMachineStack;

// One listed state and its document (made on first show).
struct TAIXEditorState
{
  TXScriptState* State = nullptr;            // not owned
  QsciDocument Document;
  bool DocumentMade = false;
  int CaretLine = 0, CaretIndex = 0, TopLine = 0;
};

struct TAIXFindOptions
{
  bool MatchCase = false;
  bool WholeWord = false;
};

class TAIXEditor : public TForm
{
public:
  explicit TAIXEditor(QWidget* AParent = nullptr);
  // Frees the symbol pop-up.
  ~TAIXEditor() override;

  // Clears the modified flag. Nil unbinds and changes nothing else; a machine rebuilds the list
  // and, when its file is the one last shown, selects the remembered index again. AMapOwned: the
  // map owns the machine, so a new map unbinds it.
  void SetStateMachine(TXStateMachine* AMachine, bool AMapOwned = false);
  TXStateMachine* StateMachine() const { return FMachine.Get(); }
  const String& FileName() const { return FFileName; }
  bool Modified() const { return FModified; }
  Integer StateCount() const { return Integer(FStates.size()); }
  Integer ItemIndex() const;
  TXScriptState* SelectedState() const;
  TAIXEditorState* EditorState(Integer AIndex) const;

  // ---- the list
  void FillStateList();
  void ListBoxStatesClick();                 // shows the selection
  void SelectState(Integer AIndex);
  void MoveToState(Integer AStep);           // Previous and Next State, wrapping
  void AddState();
  void DeleteState();                        // asks "Delete state?"
  void MoveState(Integer AStep);             // Move up (-1) and down (+1)
  void FindStateNext(bool AUser);            // the tool bar's state-name search
  void FindStatePrev(bool AUser);
  Integer FindStatePosition() const { return FFindStatePos; }

  // ---- compiling and running
  void ACCompileScriptExecute();
  void CompileAllScripts();
  void JumpToMessage();                      // the selected message's state, line and column
  void MoveToMessage(Integer AStep);         // Next and Previous message, wrapping, then the jump
  void ExecuteState();                       // compile and run the selected state once
  void RemoveBreakpoints(bool AAllStates);
  void DisableDebuggerForAll();

  // ---- editing the shown state
  void SynEditOnChange();
  void SynEditGutterClick(Integer ALine);    // 0-based
  // Ctrl+Space opens the pop-up; true when the key was taken.
  bool SynEditKeyDown(QKeyEvent* AEvent);
  void SynEditKeyUp(QKeyEvent* AEvent);
  void SynEditStatusChange();
  void ToolButtonAutoFormatClick();
  // The word around the caret by the editor's delimiters; selected when ASelect.
  String GetWordAtCaret(bool ASelect);
  void OnSetText(const String& AName, const String& ADeclaration);
  void OpenSymbolPopup();

  // ---- find and replace (the dialogs call these)
  bool FindInShownState(const String& AText, const TAIXFindOptions& AOptions);   // false: not found
  void SearchInAllStates(const String& AText, const TAIXFindOptions& AOptions);
  // Replaces every occurrence in the shown state from its start, asking "Replace it?" while the
  // prompt flag is set.
  void ReplaceInShownState(const String& AText, const String& AWith, const TAIXFindOptions& AOptions);
  void ReplaceInAllStates(const String& AText, const String& AWith, const TAIXFindOptions& AOptions);
  void SearchCommand();                      // opens the find dialog
  void FindNextCommand();
  void ReplaceCommand();                     // opens the replace dialog

  // ---- files
  void NewMachine();
  void LoadFile(const String& AFileName);
  void SaveFile();
  void SaveFileAs();
  void UpdateCaption();
  void VariablesButtonClick();

  // Run after a save under a new file name (windows that list machines show it).
  static Cardinal AddMachineRenamedHandler(std::function<void(TXStateMachine*)> AHandler);
  static void RemoveMachineRenamedHandler(Cardinal AId);

  TXCodeView* CodeView() const { return FCode; }
  QListWidget* StatesList() const { return FStateList; }
  QListWidget* MessagesList() const { return FMessages; }
  QLabel* HintLabel() const { return FHint; }
  QWidget* StatePanel() const { return FStatePanel; }
  QLineEdit* FindStateEdit() const { return FFindStateEdit; }
  QAction* Action(const char* AName) const;

protected:
  void FormCloseQuery(bool& ACanClose) override;
  bool eventFilter(QObject* AObject, QEvent* AEvent) override;
  void changeEvent(QEvent* AEvent) override;

private:
  void CreateControls();
  QAction* AddAction(QWidget* AMenu, const char* AName, const QString& ACaption, const QString& AShortcut,
                     std::function<void()> ARun);
  void FreeEditorStates();
  void ShowDocument(TAIXEditorState* AState);   // nil: none
  void KeepCaret();                             // of the shown state
  void UpdateActions();
  void AddMessage(const String& AText, bool AError);
  void CompileOne(TAIXEditorState& AState, bool AReportExceptions);
  void AfterCompile();
  void SetFlag(QCheckBox* ABox, Byte AFlag);
  void SetDebuggerFlag();
  std::vector<TXScriptState*> ChosenStates() const;   // the selected ones, else the item-index one
  void Unbound();                               // the machine went away
  void ClearStates();                           // the list, the documents and the messages emptied
  void CloseDialogs();
  bool FindStateFrom(Integer AFrom, Integer ATo);
  void Remember();
  std::vector<String> StateLines(TAIXEditorState& AState) const;

  TBound<TXStateMachine> FMachine;
  TXStateMachineStack* FBoundVariables = nullptr;   // the bound machine's, for its variables window
  String FFileName;
  bool FModified = false;
  std::vector<std::unique_ptr<TAIXEditorState>> FStates;
  TAIXEditorState* FShown = nullptr;
  String FSearchWord;
  Integer FFindStatePos = 0;
  String FRememberedFile, FRememberedName;
  Integer FRememberedIndex = -1;
  bool FPromptReplace = false;
  bool FFilling = false;
  String FLastFind;
  TAIXFindOptions FLastOptions;
  Cardinal FMapReplacedId = 0;

  QListWidget* FStateList = nullptr;
  QLabel* FSelectLabel = nullptr;
  QWidget* FStatePanel = nullptr;
  QLineEdit* FName = nullptr;
  QPlainTextEdit* FDescription = nullptr;
  QCheckBox* FScenarioRecord = nullptr;
  QCheckBox* FDebugger = nullptr;
  QCheckBox* FLanServer = nullptr;
  QCheckBox* FLanClient = nullptr;
  QCheckBox* FLanClientExecute = nullptr;
  QLabel* FHint = nullptr;
  TXCodeView* FCode = nullptr;
  QListWidget* FMessages = nullptr;
  QLineEdit* FFindStateEdit = nullptr;
  TAIXFindDialog* FFindDialog = nullptr;
  TAIXFindDialog* FReplaceDialog = nullptr;
};

class TAIXVarsEditor : public TForm
{
public:
  explicit TAIXVarsEditor(QWidget* AParent = nullptr);
  ~TAIXVarsEditor() override;

  // Captions the window "AIX Variables Editor", binds the store (map-owned: a new map unbinds it;
  // the script editor unbinds it when its machine goes) and fills the grid.
  void SetStack(TXStateMachineStack* AStack, bool AMapOwned = false);
  TXStateMachineStack* Stack() const { return FStack.Get(); }
  void FillGrid();
  void Apply();                              // the grid's rows into the store
  void RemoveAll();
  QTableWidget* Grid() const { return FGrid; }

private:
  TBound<TXStateMachineStack> FStack;
  QTableWidget* FGrid = nullptr;
  Cardinal FMapReplacedId = 0;
};

// The windows, made on first use; freeing the variables window lets the next use start afresh.
TAIXEditor* GetAIXEditor();
void FreeAIXEditor();
TAIXVarsEditor* GetAIXVarsEditor();
void FreeAIXVarsEditor();

// Whether the whole word AWord (case ignored) stands in AText: the 1-based place of the first hit,
// 0 when none. Delimiters: characters 0 to 32 and @ ! # $ % & ( ) * + , - . / : ; < = > ? [ \ ] ^ { | } ~.
Integer FindWholeWord(const String& AWord, const String& AText);
// The auto format of the editor: each line trimmed and indented by 3 blanks a block level.
std::vector<String> AutoFormatLines(const std::vector<String>& ALines);
// The line and column a compiler message names after "line: " and "column: " (0 when absent).
void MessagePosition(const String& AMessage, Integer& ALine, Integer& AColumn);
