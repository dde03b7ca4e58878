// tokenizer.cpp - the script tokenizer and the keyword tokenizer.
#include "script/tokenizer.h"

#include <array>
#include <charconv>
#include <cstdlib>

namespace {

// The index of each word is its keyword code, so the order must match TDSKeyword entry by entry:
// "exit" sits at 1 for kwExit and "#debug" at 46 for kwDebug. A word inserted in one place only
// shifts the codes after it.
constexpr std::array<std::string_view, 47> TokKeywordWords = {
  "", "exit", "case", "of", "function", "procedure", "constructor", "destructor", "while", "repeat",
  "until", "for", "break", "continue", "do", "to", "downto", "if", "then", "else", "var", "const",
  "true", "false", "begin", "end", "array", "and", "or", "xor", "not", "div", "mod", "shl", "shr",
  "try", "except", "finally", "type", "record", "class", "packed", "private", "protected", "public",
  "self", "#debug",
};

bool TokIsLetter(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); }
bool TokIsDigit(char C) { return C >= '0' && C <= '9'; }
bool TokIsIdentChar(char C) { return TokIsLetter(C) || TokIsDigit(C) || C == '_'; }
// Only the ASCII letters a to z change, so 'q' (113) becomes 'Q' (81) while bytes above 127 are
// compared as they are.
char TokUpper(char C) { return (C >= 'a' && C <= 'z') ? char(C - 32) : C; }

bool TokSameText(std::string_view A, std::string_view B)
{
  if (A.size() != B.size())
    return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (TokUpper(A[I]) != TokUpper(B[I]))
      return false;
  return true;
}

} // namespace

// The size check lets a caller pass any byte; the returned view points at a string literal and
// therefore never dangles.
std::string_view DSKeywordText(Byte ACode)
{
  return ACode < TokKeywordWords.size() ? TokKeywordWords[ACode] : std::string_view();
}

// A linear search that compares the first letter before the whole word. It stops short of kwDebug
// because "#debug" never arrives as one identifier; TDSPasTokenizer::ScanToken puts that keyword
// together itself.
Byte DSKeywordCode(std::string_view AWord)
{
  if (AWord.empty())
    return kwNone;
  const char First = TokUpper(AWord[0]);
  for (Byte Code = 1; Code < kwDebug; ++Code)
    if (TokUpper(TokKeywordWords[Code][0]) == First && TokSameText(TokKeywordWords[Code], AWord))
      return Code;
  return kwNone;
}

// ---- tokens

void TDSToken::Clear()
{
  Position = 0;
  Text.clear();
  IntValue = 0;
  FloatValue = 0;
  Kind = tkInvalid;
  Column = 0;
  Line = 0;
}

void TDSToken::Assign(const TDSToken& ASource)
{
  Position = ASource.Position;
  Text = ASource.Text;
  IntValue = ASource.IntValue;
  FloatValue = ASource.FloatValue;
  Kind = ASource.Kind;
  Column = ASource.Column;
  Line = ASource.Line;
}

void TDSPasToken::Clear()
{
  TDSToken::Clear();
  Keyword = kwNone;
}

// A plain TDSToken carries no keyword, so copying from one resets Keyword to kwNone instead of
// leaving the code of the token held before.
void TDSPasToken::Assign(const TDSToken& ASource)
{
  TDSToken::Assign(ASource);
  const auto* Pas = dynamic_cast<const TDSPasToken*>(&ASource);
  Keyword = Pas ? Pas->Keyword : Byte(kwNone);
}

// ---- generic tokenizer

TDSTokenizer::TDSTokenizer() { TDSTokenizer::CreateTokens(); }

TDSTokenizer::~TDSTokenizer() = default;

// The three slots are allocated here and afterwards refilled by Assign. A reference obtained from
// Current() therefore shows the next token after Next(), and a caller that still needs the old one
// must copy it first.
void TDSTokenizer::CreateTokens()
{
  FPrevious = std::make_unique<TDSToken>();
  FCurrent = std::make_unique<TDSToken>();
  FLookahead = std::make_unique<TDSToken>();
}

// Previous and current are blank tokens of kind tkInvalid after this call, so a reader has to call
// Next once before it looks at Current(). FText must be set before ScanToken, which reads from it.
void TDSTokenizer::SetText(const String& AText)
{
  FPrevious->Clear();
  FCurrent->Clear();
  FLookahead->Clear();
  FColumn = 0;
  FLine = 0;
  FPosition = 1;
  FLineStart = 1;
  FText = AText;
  ScanToken();
}

// The copies run from oldest to newest, since the reverse order would overwrite a token before it
// is handed on. For "a := 1" the second call leaves a as previous, := as current and 1 as
// lookahead. Past the end of the text each further scan yields tkEnd again.
Byte TDSTokenizer::Next()
{
  FPrevious->Assign(*FCurrent);
  FCurrent->Assign(*FLookahead);
  FLookahead->Clear();
  ScanToken();
  return FCurrent->Kind;
}

// On a mismatch nothing moves, which lets a parser try one kind after another on the same token.
bool TDSTokenizer::Accept(Byte AKind)
{
  if (FCurrent->Kind != AKind)
    return false;
  Next();
  return true;
}

bool TDSTokenizer::AcceptText(std::string_view AText)
{
  if (!TokSameText(FCurrent->Text, AText))
    return false;
  Next();
  return true;
}

Byte TDSTokenizer::Take()
{
  // The kind is saved first because Next overwrites the current slot.
  const Byte Kind = FCurrent->Kind;
  Next();
  return Kind;
}

// Returning 0 outside the text lets the scanners peek at FPosition + 1 without a bounds test, and
// it ends their loops because 0 is neither a letter nor a digit.
char TDSTokenizer::CharAt(Integer APosition) const
{
  if (APosition < 1 || APosition > Integer(FText.size()))
    return 0;
  return FText[size_t(APosition - 1)];
}

void TDSTokenizer::NoteLineFeed(Integer AIndex)
{
  ++FLine;
  // The index kept is that of the line feed itself, so in "a\nb" the b at position 3 gets column 3
  // - 2 = 1.
  FLineStart = AIndex;
}

// Comments count as blanks. A brace comment ends at the first closing brace, so braces do not
// nest, and one that is never closed swallows the rest of the text and leaves tkEnd as the next
// token.
void TDSTokenizer::SkipBlanks()
{
  const Integer Length = Integer(FText.size());
  while (FPosition <= Length) {
    const char C = CharAt(FPosition);
    if (C == ' ' || C == '\t' || C == '\r' || C == '\n') {
      if (C == '\n')
        NoteLineFeed(FPosition);
      ++FPosition;
    } else if (C == '/' && CharAt(FPosition + 1) == '/') {
      // The loop stops on the line feed without consuming it, so that the blank branch above
      // counts the line.
      while (FPosition <= Length && CharAt(FPosition) != '\n')
        ++FPosition;
    } else if (C == '{') {
      ++FPosition;
      while (FPosition <= Length && CharAt(FPosition) != '}') {
        if (CharAt(FPosition) == '\n')
          NoteLineFeed(FPosition);
        ++FPosition;
      }
      if (FPosition <= Length)
        ++FPosition;
    } else {
      break;
    }
  }
}

// Call this after SkipBlanks, otherwise position, line and column describe the blank or comment
// before the token.
void TDSTokenizer::StartToken(TDSToken& AToken)
{
  AToken.Clear();
  AToken.Position = FPosition;
  FColumn = FPosition - FLineStart;
  AToken.Column = FColumn;
  AToken.Line = FLine;
}

// The first character, with at most one more as a peek, selects the branch, and the order of the
// tests matters: ".5" has to reach the number branch before the test for a lone dot, and "#13" the
// string branch before the test for a lone hash.
void TDSTokenizer::ScanToken()
{
  SkipBlanks();
  TDSToken& T = *FLookahead;
  StartToken(T);
  const char C = CharAt(FPosition);
  // The end is recognised by position rather than by C being 0, since a zero byte inside the text
  // reads the same way.
  if (FPosition > Integer(FText.size())) {
    T.Kind = tkEnd;
    return;
  }
  const Integer Start = FPosition;
  auto Op = [&](Byte AKind, Integer ALength) {
    T.Kind = AKind;
    T.Text = FText.substr(size_t(Start - 1), size_t(ALength));
    FPosition += ALength;
  };
  if (TokIsLetter(C) || C == '_') {
    while (TokIsIdentChar(CharAt(FPosition)))
      ++FPosition;
    T.Kind = tkIdentifier;
    T.Text = FText.substr(size_t(Start - 1), size_t(FPosition - Start));
  } else if (TokIsDigit(C) || (C == '.' && TokIsDigit(CharAt(FPosition + 1)))) {
    ScanNumber(T);
  } else if (C == '$') {
    ScanHex(T);
  } else if (C == '.') {
    Op(CharAt(FPosition + 1) == '.' ? tkDotDot : tkDot, CharAt(FPosition + 1) == '.' ? 2 : 1);
  } else if (C == '\'' || C == '"' || (C == '#' && TokIsDigit(CharAt(FPosition + 1)))) {
    ScanStringLiteral(T);
  } else if (C == '#') {
    Op(tkHash, 1);
  } else if (C == ':') {
    CharAt(FPosition + 1) == '=' ? Op(tkAssign, 2) : Op(tkColon, 1);
  } else if (C == '<') {
    // The two-character operators are tried first; otherwise "<=" would come out as tkLess
    // followed by tkEqual.
    const char D = CharAt(FPosition + 1);
    D == '=' ? Op(tkLessEqual, 2) : D == '>' ? Op(tkNotEqual, 2) : Op(tkLess, 1);
  } else if (C == '>') {
    CharAt(FPosition + 1) == '=' ? Op(tkGreaterEqual, 2) : Op(tkGreater, 1);
  } else {
    switch (C) {
      case '(': Op(tkOpenParen, 1); break;
      case ')': Op(tkCloseParen, 1); break;
      case '[': Op(tkOpenBracket, 1); break;
      case ']': Op(tkCloseBracket, 1); break;
      case '*': Op(tkStar, 1); break;
      case '+': Op(tkPlus, 1); break;
      case ',': Op(tkComma, 1); break;
      case '-': Op(tkMinus, 1); break;
      case '/': Op(tkSlash, 1); break;
      case ';': Op(tkSemicolon, 1); break;
      case '=': Op(tkEqual, 1); break;
      default:
        // Why: stepping over the unknown character keeps a reader that loops over tokens finite.
        T.Kind = tkInvalid;
        ++FPosition;
        break;
    }
  }
}

void TDSTokenizer::ScanNumber(TDSToken& AToken)
{
  const Integer Start = FPosition;
  bool Valid = true;
  if (CharAt(FPosition) == '0' && (CharAt(FPosition + 1) == 'b' || CharAt(FPosition + 1) == 'B')) {
    FPosition += 2;
    uint32_t Value = 0;
    while (CharAt(FPosition) == '0' || CharAt(FPosition) == '1') {
      // Each digit shifts the value left by one bit, so 0b101 goes through 1 and 2 to 5.
      // Thirty-two ones become -1 in the signed IntValue.
      Value = (Value << 1) | uint32_t(CharAt(FPosition) - '0');
      ++FPosition;
    }
    // Whatever letters or digits follow are taken into the same bad token, so "0b12" is one
    // tkInvalid and not 0b1 followed by 2.
    if (TokIsLetter(CharAt(FPosition)) || TokIsDigit(CharAt(FPosition))) {
      Valid = false;
      while (TokIsIdentChar(CharAt(FPosition)))
        ++FPosition;
    }
    AToken.Kind = Valid ? tkInteger : tkInvalid;
    AToken.IntValue = Integer(Value);
    AToken.Text = FText.substr(size_t(Start - 1), size_t(FPosition - Start));
    return;
  }
  while (TokIsDigit(CharAt(FPosition)))
    ++FPosition;
  bool IsFloat = false;
  // A dot followed by another dot belongs to a range: "1..5" must give the integer 1, then
  // tkDotDot, then 5.
  if (CharAt(FPosition) == '.' && CharAt(FPosition + 1) != '.') {
    IsFloat = true;
    ++FPosition;
    while (TokIsDigit(CharAt(FPosition)))
      ++FPosition;
  }
  // There is no exponent notation here, so "1e5" ends up as one tkInvalid token, just like "12ab".
  if (TokIsLetter(CharAt(FPosition))) {
    Valid = false;
    while (TokIsIdentChar(CharAt(FPosition)))
      ++FPosition;
  }
  // The text is stored before the validity check so that a bad number still carries the characters
  // read.
  AToken.Text = FText.substr(size_t(Start - 1), size_t(FPosition - Start));
  if (!Valid) {
    AToken.Kind = tkInvalid;
    return;
  }
  const char* First = AToken.Text.data();
  const char* Last = First + AToken.Text.size();
  if (IsFloat) {
    String Digits = AToken.Text;
    if (Digits.front() == '.')
      Digits.insert(Digits.begin(), '0');
    float Value = 0;
    const auto R = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Value);
    Valid = R.ec == std::errc() && R.ptr == Digits.data() + Digits.size();
    AToken.Kind = Valid ? tkFloat : tkInvalid;
    AToken.FloatValue = Value;
  } else {
    Integer Value = 0;
    // A decimal beyond 2147483647 fails the conversion and becomes tkInvalid. The lowest 32-bit
    // value therefore needs the form $80000000, because a minus sign is a token of its own.
    const auto R = std::from_chars(First, Last, Value);
    Valid = R.ec == std::errc() && R.ptr == Last;
    AToken.Kind = Valid ? tkInteger : tkInvalid;
    AToken.IntValue = Value;
  }
}

void TDSTokenizer::ScanHex(TDSToken& AToken)
{
  const Integer Start = FPosition;
  ++FPosition;
  uint32_t Value = 0;
  for (;;) {
    const char C = CharAt(FPosition);
    int Digit;
    if (TokIsDigit(C))
      Digit = C - '0';
    else if (C >= 'A' && C <= 'F')
      Digit = C - 'A' + 10;
    else if (C >= 'a' && C <= 'f')
      Digit = C - 'a' + 10;
    else
      break;
    // Unsigned arithmetic keeps the low 32 bits: $FF gives 15 * 16 + 15 = 255, and $FFFFFFFF turns
    // into -1 when stored as an Integer.
    Value = Value * 16 + uint32_t(Digit);
    ++FPosition;
  }
  bool Valid = true;
  if (TokIsLetter(CharAt(FPosition))) {
    Valid = false;
    while (TokIsIdentChar(CharAt(FPosition)))
      ++FPosition;
  }
  AToken.Kind = Valid ? tkInteger : tkInvalid;
  AToken.IntValue = Integer(Value);
  AToken.Text = FText.substr(size_t(Start - 1), size_t(FPosition - Start));
}

// Joins adjacent parts into one value: 'a'#13'b' yields a, the character 13 and b. Either quote
// character may open a part, and only the same one closes it.
void TDSTokenizer::ScanStringLiteral(TDSToken& AToken)
{
  String Value;
  bool Valid = true;
  bool AfterCode = false;
  bool First = true;
  const Integer Length = Integer(FText.size());
  for (;;) {
    const char C = CharAt(FPosition);
    const bool Quote = C == '\'' || C == '"';
    const bool Code = C == '#' && TokIsDigit(CharAt(FPosition + 1));
    // A code may follow a quoted part but not another code, so #13#10 is read as two string
    // tokens.
    if (!First && !(Quote || (Code && !AfterCode)))
      break;
    if (First && !Quote && !Code)
      break;
    First = false;
    if (Quote) {
      ++FPosition;
      bool Closed = false;
      while (FPosition <= Length) {
        const char D = CharAt(FPosition);
        if (D == C) {
          // A doubled quote stands for one quote character, so 'it''s' decodes to it's; without
          // this test the literal would end at the first of the two.
          if (CharAt(FPosition + 1) == C) {
            Value += C;
            FPosition += 2;
            continue;
          }
          ++FPosition;
          Closed = true;
          break;
        }
        // A literal may span lines; its line feeds must be counted here because SkipBlanks never
        // sees them.
        if (D == '\n')
          NoteLineFeed(FPosition);
        Value += D;
        ++FPosition;
      }
      if (!Closed) {
        Valid = false;
        break;
      }
      AfterCode = false;
    } else {
      ++FPosition;
      uint32_t Number = 0;
      bool Overflow = false;
      while (TokIsDigit(CharAt(FPosition))) {
        Number = Number * 10 + uint32_t(CharAt(FPosition) - '0');
        // The flag stays set once raised, so a long run of digits is rejected even if Number later
        // wraps back below 256.
        if (Number > 255)
          Overflow = true;
        ++FPosition;
      }
      if (Overflow || TokIsLetter(CharAt(FPosition)) || CharAt(FPosition) == '_') {
        Valid = false;
        while (TokIsIdentChar(CharAt(FPosition)))
          ++FPosition;
        break;
      }
      Value += char(Number);
      AfterCode = true;
    }
  }
  AToken.Kind = Valid ? tkString : tkInvalid;
  AToken.Text = Value;
}

// ---- keyword tokenizer

// Why each constructor calls its own CreateTokens: a virtual call in a base constructor would not
// reach the override, so the keyword tokenizer replaces the base's tokens here.
TDSPasTokenizer::TDSPasTokenizer() { TDSPasTokenizer::CreateTokens(); }

// All three slots must be TDSPasToken objects, since the accessors and ScanToken cast them
// statically, without a check at run time.
void TDSPasTokenizer::CreateTokens()
{
  FPrevious = std::make_unique<TDSPasToken>();
  FCurrent = std::make_unique<TDSPasToken>();
  FLookahead = std::make_unique<TDSPasToken>();
}

bool TDSPasTokenizer::AcceptKeyword(Byte ACode)
{
  if (Current().Keyword != ACode || Current().Kind != tkKeyword)
    return false;
  Next();
  return true;
}

// Lets the base scan, then reclassifies the lookahead. Only identifiers are looked up, so a string
// literal that spells a keyword stays tkString.
void TDSPasTokenizer::ScanToken()
{
  TDSTokenizer::ScanToken();
  auto& T = static_cast<TDSPasToken&>(*FLookahead);
  if (T.Kind == tkIdentifier) {
    const Byte Code = DSKeywordCode(T.Text);
    if (Code != kwNone) {
      T.Kind = tkKeyword;
      T.Keyword = Code;
    }
  } else if (T.Kind == tkHash) {
    // "#debug": the hash and the identifier after it form one keyword.
    const Integer SavedPosition = FPosition, SavedLineStart = FLineStart, SavedLine = FLine;
    SkipBlanks();
    const Integer Start = FPosition;
    while (TokIsIdentChar(CharAt(FPosition)))
      ++FPosition;
    const bool Identifier = FPosition > Start && !TokIsDigit(CharAt(Start));
    if (Identifier && TokSameText(FText.substr(size_t(Start - 1), size_t(FPosition - Start)), "debug")) {
      T.Kind = tkKeyword;
      T.Keyword = kwDebug;
      // The text runs from the hash to the end of the word, including blanks or comments between
      // them.
      T.Text = FText.substr(size_t(T.Position - 1), size_t(FPosition - T.Position));
    } else {
      FPosition = SavedPosition;
      FLineStart = SavedLineStart;
      FLine = SavedLine;
    }
  }
}
