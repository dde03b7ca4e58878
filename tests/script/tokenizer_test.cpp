// tokenizer_test.cpp - the script tokenizer and the keyword tokenizer.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "script/tokenizer.h"

namespace {

// Feeds short script texts to the plain and the keyword-aware tokenizer and compares the kinds,
// texts, values and positions that come back. SetText loads a text, and a first Next is needed
// before Current holds a token; Lookahead and Previous show its neighbours. AllTokens gathers a
// text's tokens with the closing tkEnd, and Kinds reduces them to their kinds for whole-line
// comparisons. The last test runs random texts to show that scanning ends and moves forward.
struct TTok { Byte Kind; String Text; };

std::vector<TDSToken> AllTokens(TDSTokenizer& ATok, const String& AText)
{
  std::vector<TDSToken> Result;
  ATok.SetText(AText);
  // The cap stops a tokenizer that fails to reach the end from hanging the test; the list would
  // then come back without tkEnd.
  for (int I = 0; I < 100; ++I) {
    ATok.Next();
    Result.push_back(ATok.Current());
    if (ATok.Current().Kind == tkEnd)
      break;
  }
  return Result;
}

std::vector<Byte> Kinds(const String& AText)
{
  TDSTokenizer Tok;
  std::vector<Byte> Result;
  for (const TDSToken& T : AllTokens(Tok, AText))
    Result.push_back(T.Kind);
  return Result;
}

} // namespace

TEST(TDSTokenizer, SplitsAnAssignmentAndKeepsGivingTheEndOfText)
{
  TDSTokenizer Tok;
  Tok.SetText("a := b;");
  EXPECT_EQ(Tok.Next(), tkIdentifier);
  EXPECT_EQ(Tok.Current().Text, "a");
  // Looking ahead consumes nothing: the following Next still returns the same := token.
  EXPECT_EQ(Tok.Lookahead().Kind, tkAssign);
  EXPECT_EQ(Tok.Next(), tkAssign);
  EXPECT_EQ(Tok.Previous().Text, "a");
  EXPECT_EQ(Tok.Next(), tkIdentifier);
  EXPECT_EQ(Tok.Next(), tkSemicolon);
  EXPECT_EQ(Tok.Next(), tkEnd);
  EXPECT_EQ(Tok.Next(), tkEnd);
  EXPECT_EQ(Tok.Next(), tkEnd);
}

TEST(TDSTokenizer, CountsColumnsFromZeroOnTheFirstLineAndFromOneAfter)
{
  TDSTokenizer Tok;
  const auto T = AllTokens(Tok, "ab cd\nef\n  { x\n } g // y\nh");
  ASSERT_EQ(T.size(), 6u);
  EXPECT_EQ(T[0].Line, 0); EXPECT_EQ(T[0].Column, 0); EXPECT_EQ(T[0].Position, 1);
  EXPECT_EQ(T[1].Line, 0); EXPECT_EQ(T[1].Column, 3);
  EXPECT_EQ(T[2].Line, 1); EXPECT_EQ(T[2].Column, 1); EXPECT_EQ(T[2].Text, "ef");
  EXPECT_EQ(T[3].Line, 3); EXPECT_EQ(T[3].Column, 4); EXPECT_EQ(T[3].Text, "g");
  EXPECT_EQ(T[4].Line, 4); EXPECT_EQ(T[4].Column, 1); EXPECT_EQ(T[4].Text, "h");
  EXPECT_EQ(T[5].Kind, tkEnd);
}

TEST(TDSTokenizer, ReadsNumbersInEveryNotation)
{
  struct TCase { const char* Text; Byte Kind; Integer Int; Single Float; };
  // Hexadecimal input may fill all 32 bits, so $FFFFFFFF reads as -1, while decimal input stops at
  // 2147483647. A bare "$" or "0b" counts as 0, and there is no exponent notation.
  const TCase Cases[] = {
    {"42", tkInteger, 42, 0}, {".5", tkFloat, 0, 0.5f}, {"1.5", tkFloat, 0, 1.5f},
    {"1e5", tkInvalid, 0, 0}, {"$FF", tkInteger, 255, 0}, {"$ff", tkInteger, 255, 0},
    {"$FFG", tkInvalid, 0, 0}, {"$", tkInteger, 0, 0}, {"$FFFFFFFF", tkInteger, -1, 0},
    {"0b101", tkInteger, 5, 0}, {"0b102", tkInvalid, 0, 0}, {"0b", tkInteger, 0, 0},
    {"2147483647", tkInteger, 2147483647, 0}, {"2147483648", tkInvalid, 0, 0}, {"12abc", tkInvalid, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TDSTokenizer Tok;
    Tok.SetText(C.Text);
    Tok.Next();
    EXPECT_EQ(Tok.Current().Kind, C.Kind);
    if (C.Kind == tkInteger) {
      EXPECT_EQ(Tok.Current().IntValue, C.Int);
    }
    if (C.Kind == tkFloat) {
      EXPECT_FLOAT_EQ(Tok.Current().FloatValue, C.Float);
    }
    // A malformed number is taken whole: "12abc" is one invalid token, not 12 followed by a name.
    EXPECT_EQ(Tok.Next(), tkEnd);
  }
  // A dot followed by another dot does not start a fraction, which keeps ranges such as 1..5
  // readable without blanks.
  EXPECT_EQ(Kinds("1..5"), (std::vector<Byte>{tkInteger, tkDotDot, tkInteger, tkEnd}));
  // An underscore ends a number and begins an identifier, whereas a letter directly after the
  // digits makes the number invalid.
  for (const char* Text : {"1_", "0b1_", "1.5_x"}) {
    SCOPED_TRACE(Text);
    TDSTokenizer Tok;
    const auto T = AllTokens(Tok, Text);
    ASSERT_EQ(T.size(), 3u);
    EXPECT_NE(T[0].Kind, tkInvalid);
    EXPECT_EQ(T[1].Kind, tkIdentifier);
    EXPECT_EQ(T[1].Text.front(), '_');
  }
}

TEST(TDSTokenizer, DecodesStringLiteralsMadeOfParts)
{
  struct TCase { const char* Text; Byte Kind; const char* Value; };
  // Quoted parts and character codes that touch form one token, so 'a'#13'b' is three characters.
  // A doubled quote stands for one, and codes above 255 are refused.
  const TCase Cases[] = {
    {"'it''s'", tkString, "it's"}, {"\"it's\"", tkString, "it's"}, {"'abc", tkInvalid, ""},
    {"'a'#13'b'", tkString, "a\rb"}, {"#65", tkString, "A"}, {"#256", tkInvalid, ""},
    {"#65x", tkInvalid, ""}, {"#13''#10", tkString, "\r\n"}, {"''", tkString, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TDSTokenizer Tok;
    Tok.SetText(C.Text);
    Tok.Next();
    EXPECT_EQ(Tok.Current().Kind, C.Kind);
    if (C.Kind == tkString) {
      EXPECT_EQ(Tok.Current().Text, C.Value);
      EXPECT_EQ(Tok.Next(), tkEnd);
    }
  }
  // Two codes in a row do not join; it takes a quoted part between them, even an empty one as in
  // the table above.
  EXPECT_EQ(Kinds("#13#10"), (std::vector<Byte>{tkString, tkString, tkEnd}));
}

TEST(TDSTokenizer, ReadsOperatorsAndStepsOverUnknownCharacters)
{
  EXPECT_EQ(Kinds(":= = <> < > <= >= ( ) [ ] : ; . .. , * / + - #"),
            (std::vector<Byte>{tkAssign, tkEqual, tkNotEqual, tkLess, tkGreater, tkLessEqual, tkGreaterEqual,
                               tkOpenParen, tkCloseParen, tkOpenBracket, tkCloseBracket, tkColon, tkSemicolon,
                               tkDot, tkDotDot, tkComma, tkStar, tkSlash, tkPlus, tkMinus, tkHash, tkEnd}));
  // An unknown character costs one invalid token, and scanning goes on behind it. The escaped byte
  // lies outside ASCII and is treated the same way.
  EXPECT_EQ(Kinds("a ? b \xE9"), (std::vector<Byte>{tkIdentifier, tkInvalid, tkIdentifier, tkInvalid, tkEnd}));
  // An unclosed comment swallows the rest of the text and produces no invalid token.
  EXPECT_EQ(Kinds("a { never closed"), (std::vector<Byte>{tkIdentifier, tkEnd}));
  EXPECT_EQ(Kinds("a // x"), (std::vector<Byte>{tkIdentifier, tkEnd}));
  // The (* *) pair is no comment here, so its characters come back as separate tokens.
  EXPECT_EQ(Kinds("a (* b *)"), (std::vector<Byte>{tkIdentifier, tkOpenParen, tkStar, tkIdentifier, tkStar,
                                                   tkCloseParen, tkEnd}));
}

TEST(TDSPasTokenizer, ReservesKeywordsWhateverTheirCase)
{
  TDSPasTokenizer Tok;
  // "beginner" guards against matching a keyword by its prefix. A known directive such as #debug
  // is a single keyword token, while #foo falls apart into a hash and an identifier.
  Tok.SetText("Begin BEGIN begin beginner self #debug #DEBUG #foo");
  const Byte Expected[] = {kwBegin, kwBegin, kwBegin, kwNone, kwSelf, kwDebug, kwDebug};
  for (Byte Code : Expected) {
    Tok.Next();
    EXPECT_EQ(Tok.Current().Keyword, Code);
    EXPECT_EQ(Tok.Current().Kind, Code == kwNone ? tkIdentifier : tkKeyword);
  }
  EXPECT_EQ(Tok.Next(), tkHash);
  EXPECT_EQ(Tok.Next(), tkIdentifier);
  EXPECT_EQ(Tok.Current().Text, "foo");
  // Codes from 1 up to, but not including, kwDebug must survive the way to text and back.
  for (Byte Code = 1; Code < kwDebug; ++Code)
    EXPECT_EQ(DSKeywordCode(DSKeywordText(Code)), Code);
}

TEST(TDSPasTokenizer, AcceptsOnlyTheKeywordAsked)
{
  TDSPasTokenizer Tok;
  Tok.SetText("if x then");
  Tok.Next();
  // A failed accept must leave the current token alone, or the kwIf check that follows would miss
  // "if".
  EXPECT_FALSE(Tok.AcceptKeyword(kwThen));
  EXPECT_TRUE(Tok.AcceptKeyword(kwIf));
  EXPECT_TRUE(Tok.AcceptText("X"));
  // Take returns the kind of the token it consumes and then advances, so "then" is Previous
  // afterwards.
  EXPECT_EQ(Tok.Take(), tkKeyword);
  EXPECT_EQ(Tok.Previous().Keyword, kwThen);
  EXPECT_EQ(Tok.Current().Kind, tkEnd);
}

TEST(TDSTokenizer, EndsOnAnyInputAndAlwaysMovesForward)
{
  // A fixed seed repeats the same texts on each run. Plain % is used because the standard
  // distributions may give other sequences on other libraries.
  std::mt19937 Random(12345);
  // The characters favour those that open or close something, such as quotes, braces and #, plus
  // control and non-ASCII bytes.
  const char Alphabet[] = "ab_09$#'\"{}/()[]:;.,*+-=<>\n\r\t \x01\xE9\xFF";
  for (int Round = 0; Round < 500; ++Round) {
    String Text;
    const int Length = int(Random() % 40);
    for (int I = 0; I < Length; ++I)
      Text += Alphabet[Random() % (sizeof(Alphabet) - 1)];
    TDSPasTokenizer Tok;
    Tok.SetText(Text);
    // Positions start at 1, so 0 lets the first token pass the strictly-greater check.
    Integer LastPosition = 0;
    int Steps = 0;
    // A text has at most 39 characters and each step must move forward, so 1000 steps can be
    // reached only when the tokenizer is stuck.
    while (Tok.Next() != tkEnd && Steps < 1000) {
      EXPECT_GT(Tok.Current().Position, LastPosition) << "text: " << Text;
      LastPosition = Tok.Current().Position;
      ++Steps;
    }
    EXPECT_LT(Steps, 1000) << "text: " << Text;
  }
}
