/*
 * Sets up a Scintilla view for script or shader code and translates between its line-and-index
 * world and the engine's ANSI text. The constructor picks the lexer and defines the margins,
 * markers and indicators that SetLineMarks later paints with. CaretOffset and EngineText belong
 * together, as WordAtCaret uses the one as an index into the other. Line numbers are the margin's
 * own text, so they are rewritten whenever the line count changes.
 */
#include "editor/shell/code_view.h"

#include <Qsci/qscilexercpp.h>
#include <Qsci/qscilexerpascal.h>

#include <QFont>
#include <QFontDatabase>
#include <QScreen>

#include "forms/convert.h"
#include "rtl/strings.h"

namespace {

// Indicators start at 8 because Scintilla leaves the lower numbers to lexers. A third marker,
// cmBreakpoint + 4, is used for the red line background beside the circle.
enum : int { cmBreakpoint = 1, cmStop = 2, ciWhiteText = 8, ciRedText = 9 };
enum : int { cMarginNumbers = 0, cMarginBreakpoints = 1 };

// The colours the script windows give their code, in RGB.
const QColor cCodeComment(0x00, 0x80, 0x00);
const QColor cCodeNumber(0x80, 0x00, 0x00);
const QColor cCodeString(0x00, 0x00, 0x80);
const QColor cBreakpointBack(0xFF, 0x00, 0x00);
const QColor cStopBack(0x00, 0x00, 0x80);

// Takes an unsigned char so that ANSI letters above 127 do not turn negative and pass as control
// characters. Digits, the underscore, # and $ count as parts of a word.
bool CaretWordDelimiter(unsigned char C)
{
  return C < 32 || String(" !\"%&'()*+,-./:;<=>?[\\]^{}").find(char(C)) != String::npos;
}

// The lexer of the language, in the script windows' colours and the fixed-width font.
template <class TLexer>
QsciLexer* CodeLexer(QObject* AParent, int ALastStyle, std::initializer_list<int> AComments,
                     std::initializer_list<int> ANumbers, std::initializer_list<int> AStrings)
{
  auto* Lexer = new TLexer(AParent);
  const QFont Mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Lexer->setDefaultFont(Mono);
  // Each style carries its own font, so all up to ALastStyle are set one by one. The bold fonts
  // below must follow this loop, or it would overwrite them.
  for (int Style = 0; Style <= ALastStyle; ++Style)
    Lexer->setFont(Mono, Style);
  for (int Style : AComments)
    Lexer->setColor(cCodeComment, Style);
  QFont Bold = Mono;
  Bold.setBold(true);
  for (int Style : ANumbers) {
    Lexer->setColor(cCodeNumber, Style);
    Lexer->setFont(Bold, Style);
  }
  for (int Style : AStrings) {
    Lexer->setColor(cCodeString, Style);
    Lexer->setFont(Bold, Style);
  }
  return Lexer;
}

}  // namespace

TXCodeView::TXCodeView(Integer AFirstLineNumber, QWidget* AParent, TXCodeLanguage ALanguage)
    : QsciScintilla(AParent), FFirstLineNumber(AFirstLineNumber)
{
  setUtf8(true);
  if (ALanguage == clCFamily)
    FLexer = CodeLexer<QsciLexerCPP>(this, QsciLexerCPP::EscapeSequence,
                                     {QsciLexerCPP::Comment, QsciLexerCPP::CommentLine, QsciLexerCPP::CommentDoc,
                                      QsciLexerCPP::CommentLineDoc},
                                     {QsciLexerCPP::Number},
                                     {QsciLexerCPP::DoubleQuotedString, QsciLexerCPP::SingleQuotedString,
                                      QsciLexerCPP::UnclosedString});
  else
    FLexer = CodeLexer<QsciLexerPascal>(
      this, QsciLexerPascal::Asm,
      {QsciLexerPascal::Comment, QsciLexerPascal::CommentParenthesis, QsciLexerPascal::CommentLine},
      {QsciLexerPascal::Number, QsciLexerPascal::HexNumber},
      {QsciLexerPascal::SingleQuotedString, QsciLexerPascal::Character, QsciLexerPascal::UnclosedString});
  setLexer(FLexer);
  setTabWidth(3);
  setIndentationsUseTabs(true);
  setAutoIndent(false);
  setTabIndents(false);
  // The line numbers: the margin's own text, as the first line may count as 0.
  setMarginType(cMarginNumbers, TextMarginRightJustified);
  setMarginWidth(cMarginNumbers, "00000");
  setMarginType(cMarginBreakpoints, SymbolMargin);
  setMarginWidth(cMarginBreakpoints, 14);
  // Both margins report clicks, and the handler below ignores which one was hit, so a click on a
  // line number also reaches OnGutterClick.
  setMarginSensitivity(cMarginBreakpoints, true);
  setMarginSensitivity(cMarginNumbers, true);
  markerDefine(Circle, cmBreakpoint);
  setMarkerBackgroundColor(cBreakpointBack, cmBreakpoint);
  setMarkerForegroundColor(cBreakpointBack, cmBreakpoint);
  markerDefine(Background, cmStop);
  setMarkerBackgroundColor(cStopBack, cmStop);
  markerDefine(Background, cmBreakpoint + 4);
  setMarkerBackgroundColor(cBreakpointBack, cmBreakpoint + 4);
  indicatorDefine(TextColorIndicator, ciWhiteText);
  setIndicatorForegroundColor(Qt::white, ciWhiteText);
  indicatorDefine(TextColorIndicator, ciRedText);
  setIndicatorForegroundColor(cBreakpointBack, ciRedText);
  setIndicatorDrawUnder(false, ciWhiteText);
  SendScintilla(SCI_SETUNDOCOLLECTION, 1);
  connect(this, &QsciScintilla::marginClicked, this, [this](int, int ALine, Qt::KeyboardModifiers) {
    if (OnGutterClick)
      OnGutterClick(ALine);
  });
  connect(this, &QsciScintilla::linesChanged, this, [this] { UpdateLineNumbers(); });
  // Numbers the first line at once, without waiting for a change of the line count.
  UpdateLineNumbers();
}

// The carriage return is cut before the blanks because it stands behind them. For example, "a
// \r\nb\n" splits into three parts, becomes "a", "b" and "", and ends as two lines.
std::vector<String> TXCodeView::EngineLines() const
{
  std::vector<String> Lines;
  const QStringList Parts = text().split('\n');
  for (QString Line : Parts) {
    if (Line.endsWith('\r'))
      Line.chop(1);
    while (!Line.isEmpty() && (Line.back() == ' ' || Line.back() == '\t'))
      Line.chop(1);
    Lines.push_back(QStringToAnsi(Line));
  }
  // A text that ends with a line break has no further line.
  if (Lines.size() > 1 && Lines.back().empty() && text().endsWith('\n'))
    Lines.pop_back();
  // An empty text, or one holding a single line break, gives no lines at all instead of one empty
  // line.
  if (Lines.size() == 1 && Lines[0].empty())
    Lines.clear();
  return Lines;
}

void TXCodeView::SetEngineText(const String& AText)
{
  setText(AnsiToQString(AText));
  Recolour();
}

void TXCodeView::Recolour()
{
  // A document shown anew is styled by the view's lexer from its start.
  setLexer(FLexer);
  recolor();
}

String TXCodeView::EngineText() const
{
  return QStringToAnsi(text());
}

// The length of text(L) includes the line end: behind a first line "ab\r\n", index 3 on the second
// line gives 4 + 3 = 7. Using this in EngineText relies on one ANSI byte per character.
Integer TXCodeView::CaretOffset() const
{
  int Line = 0, Index = 0;
  getCursorPosition(&Line, &Index);
  Integer Offset = 0;
  for (int L = 0; L < Line; ++L)
    Offset += Integer(text(L).size());
  return Offset + Index;
}

void TXCodeView::SetLineMarks(const std::vector<Integer>& ABreakpoints, Integer AStopLine)
{
  markerDeleteAll(cmBreakpoint);
  markerDeleteAll(cmBreakpoint + 4);
  markerDeleteAll(cmStop);
  const int Last = lines() - 1;
  clearIndicatorRange(0, 0, Last, text(Last).size(), ciWhiteText);
  clearIndicatorRange(0, 0, Last, text(Last).size(), ciRedText);
  bool StopIsBreakpoint = false;
  for (Integer Line : ABreakpoints) {
    // A breakpoint may lie beyond the end of the present text; it is skipped.
    if (Line < 0 || Line > Last)
      continue;
    markerAdd(Line, cmBreakpoint);
    if (Line == AStopLine) {
      StopIsBreakpoint = true;
      continue;
    }
    markerAdd(Line, cmBreakpoint + 4);
    fillIndicatorRange(Line, 0, Line, text(Line).size(), ciWhiteText);
  }
  if (AStopLine >= 0 && AStopLine <= Last) {
    markerAdd(AStopLine, cmStop);
    fillIndicatorRange(AStopLine, 0, AStopLine, text(AStopLine).size(), StopIsBreakpoint ? ciRedText : ciWhiteText);
  }
}

// Skips the work when the count is the one last numbered. That count says nothing about another
// document of equal length, so Renumber resets it to -1 first.
void TXCodeView::UpdateLineNumbers()
{
  const int Count = lines();
  if (Count == FNumberedLines)
    return;
  clearMarginText();
  for (int Line = 0; Line < Count; ++Line)
    setMarginText(Line, QString::number(Line + FFirstLineNumber), STYLE_LINENUMBER);
  FNumberedLines = Count;
}

String TXCodeView::WordAtCaret(bool ASelect)
{
  const String Text = EngineText();
  const Integer S = CaretOffset();
  if (Integer(Text.size()) <= S || S <= 0)
    return String();
  // In "x := foo;" with the caret at 7, the back scan stops at the blank at 4 and the forward scan
  // at the semicolon at 8, giving "foo" from 5 up to 8.
  Integer Back = S - 1;
  while (Back >= 0 && !CaretWordDelimiter(Byte(Text[size_t(Back)])))
    --Back;
  if (Back < 0)
    return String();
  Integer Forward = S - 1;
  while (Forward < Integer(Text.size()) && !CaretWordDelimiter(Byte(Text[size_t(Forward)])))
    ++Forward;
  if (Forward >= Integer(Text.size()))
    return String();
  const Integer Start = Back + 1, End = Forward;   // End: one behind the word
  // Reached when the character before the caret is itself a delimiter: both scans stop there at
  // once. A caret right before a word therefore finds nothing, one right behind it finds the word.
  if (End <= Start)
    return String();
  if (ASelect) {
    // Turns an offset into line and index by counting the line feeds before it, as setSelection
    // takes no plain offsets.
    const auto LineIndex = [&](Integer AOffset, int& ALine, int& AIndex) {
      ALine = 0;
      Integer LineStart = 0;
      for (Integer I = 0; I < AOffset; ++I)
        if (Text[size_t(I)] == '\n') {
          ++ALine;
          LineStart = I + 1;
        }
      AIndex = int(AOffset - LineStart);
    };
    int L1 = 0, I1 = 0, L2 = 0, I2 = 0;
    LineIndex(Start, L1, I1);
    LineIndex(End, L2, I2);
    setSelection(L1, I1, L2, I2);
  }
  return Text.substr(size_t(Start), size_t(End - Start));
}

QPoint TXCodeView::PopupPlace(int AHeight) const
{
  // Scintilla's own position counts UTF-8 bytes, so CaretOffset could not be used for these calls.
  const long Pos = SendScintilla(SCI_GETCURRENTPOS);
  const QPoint Caret(int(SendScintilla(SCI_POINTXFROMPOSITION, 0, Pos)), int(SendScintilla(SCI_POINTYFROMPOSITION, 0, Pos)));
  QPoint At = viewport()->mapToGlobal(Caret);
  const int FontHeight = fontMetrics().height();
  At.setY(At.y() + FontHeight + 2);
  // With the caret at y 1000, a font height of 16 and a pop-up of 200, the place below is 1018. If
  // the screen ends at 1079, 1218 is too far down, and the pop-up moves to 798, ending 2 pixels
  // above the caret's line.
  if (QScreen* Screen = screen(); Screen && At.y() + AHeight > Screen->availableGeometry().bottom())
    At.setY(At.y() - FontHeight - 2 - AHeight - 2);
  return At;
}
