// code_view.h - TXCodeView, the code editor of the script and shader tools: a Scintilla view with the
// colours of the script windows over the Pascal or the C-family lexer (comments green, numbers
// maroon and strings navy, both bold), tab width 3 with tabs typed as tabs, a line-number margin counting from 0 or 1, and a
// breakpoint margin whose click reports the line. Breakpoint lines show white on red; the stop line
// of the debugger white on navy (red on navy when it is a breakpoint too). Main thread only.
#pragma once

#include <Qsci/qsciscintilla.h>

#include <functional>
#include <vector>

#include "rtl/types.h"

class QsciLexer;

// The language the view colours: the scripts' or GLSL's.
enum TXCodeLanguage : Byte { clPascal, clCFamily };

class TXCodeView : public QsciScintilla
{
public:
  // AFirstLineNumber: 0 or 1, the number the margin shows beside the first line.
  explicit TXCodeView(Integer AFirstLineNumber, QWidget* AParent = nullptr, TXCodeLanguage ALanguage = clPascal);

  // The lines as the engine keeps them (ANSI), trailing blanks of every line trimmed.
  std::vector<String> EngineLines() const;
  void SetEngineText(const String& AText);
  // Styles the shown document with the script colours (after another document was shown).
  void Recolour();
  // The whole text as the engine keeps it, and the caret's character offset in it.
  String EngineText() const;
  Integer CaretOffset() const;

  // The word around the caret: scanning back from the character before the caret and forward from
  // it to a delimiter (characters below 32, blank and ! " % & ' ( ) * + , - . / : ; < = > ? [ \ ] ^
  // { }); none when either scan meets the end of the text. ASelect: a word found is selected.
  String WordAtCaret(bool ASelect);
  // Where a pop-up of AHeight pixels goes: below the caret, or above it at the screen's bottom.
  QPoint PopupPlace(int AHeight) const;

  // The 0-based lines painted as breakpoints, and the stop line (-1: none).
  void SetLineMarks(const std::vector<Integer>& ABreakpoints, Integer AStopLine = -1);
  // Renumbers the margin after the line count changed; Renumber also after another document was shown.
  void UpdateLineNumbers();
  void Renumber()
  {
    FNumberedLines = -1;
    UpdateLineNumbers();
  }
  Integer FirstLineNumber() const { return FFirstLineNumber; }

  // A click in the breakpoint margin on the 0-based line.
  std::function<void(Integer ALine)> OnGutterClick;

private:
  Integer FFirstLineNumber;
  Integer FNumberedLines = -1;
  QsciLexer* FLexer = nullptr;
};

