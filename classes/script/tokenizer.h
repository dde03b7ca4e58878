// tokenizer.h - the script tokenizer: numbers, strings, identifiers and operators with line and
// column tracking and a one-token lookahead; the keyword tokenizer of the script language.
// Tokens never raise errors: a malformed token has the kind tkInvalid and the parser reports it.
#pragma once

#include <memory>
#include <string_view>

#include "rtl/types.h"

enum TDSTokenKind : Byte {
  tkInvalid = 0, tkEnd = 1, tkString = 2, tkInteger = 3, tkFloat = 4, tkIdentifier = 5, tkKeyword = 6,
  tkAssign = 7, tkEqual = 8, tkNotEqual = 9, tkLess = 10, tkGreater = 11, tkLessEqual = 12,
  tkGreaterEqual = 13, tkOpenParen = 14, tkCloseParen = 15, tkOpenBracket = 16, tkCloseBracket = 17,
  tkColon = 18, tkSemicolon = 19, tkDot = 20, tkDotDot = 21, tkComma = 22, tkStar = 23, tkSlash = 24,
  tkPlus = 25, tkMinus = 26, tkHash = 27,
  tkOperandClass = 28,                         // only the instruction-table tokenizer produces it
};

enum TDSKeyword : Byte {
  kwNone = 0, kwExit = 1, kwCase, kwOf, kwFunction, kwProcedure, kwConstructor, kwDestructor, kwWhile,
  kwRepeat, kwUntil, kwFor, kwBreak, kwContinue, kwDo, kwTo, kwDownto, kwIf, kwThen, kwElse, kwVar,
  kwConst, kwTrue, kwFalse, kwBegin, kwEnd, kwArray, kwAnd, kwOr, kwXor, kwNot, kwDiv, kwMod, kwShl,
  kwShr, kwTry, kwExcept, kwFinally, kwType, kwRecord, kwClass, kwPacked, kwPrivate, kwProtected,
  kwPublic, kwSelf, kwDebug = 46,
};

// The word of a keyword code ("#debug" for kwDebug); empty for kwNone or an unknown code.
std::string_view DSKeywordText(Byte ACode);
// The keyword code of a word compared without case; kwNone when it is no keyword.
Byte DSKeywordCode(std::string_view AWord);

class TDSToken
{
public:
  virtual ~TDSToken() = default;
  virtual void Clear();
  virtual void Assign(const TDSToken& ASource);

  Integer Position = 0;                        // 1-based index of the first character
  String Text;                                 // decoded value of a string literal, else the characters read
  Integer IntValue = 0;
  Single FloatValue = 0;
  Byte Kind = tkInvalid;
  Integer Column = 0;
  Integer Line = 0;                            // counted from 0
};

class TDSPasToken : public TDSToken
{
public:
  void Clear() override;
  void Assign(const TDSToken& ASource) override;

  Byte Keyword = kwNone;
};

class TDSTokenizer
{
public:
  TDSTokenizer();
  virtual ~TDSTokenizer();
  TDSTokenizer(const TDSTokenizer&) = delete;
  TDSTokenizer& operator=(const TDSTokenizer&) = delete;

  // Clears the tokens and scans the first token into the lookahead; Next then makes it current.
  void SetText(const String& AText);
  Byte Next();
  bool Accept(Byte AKind);
  bool AcceptText(std::string_view AText);     // compared without case
  Byte Take();

  const TDSToken& Previous() const { return *FPrevious; }
  const TDSToken& Current() const { return *FCurrent; }
  const TDSToken& Lookahead() const { return *FLookahead; }
  const String& Text() const { return FText; }

protected:
  virtual void CreateTokens();
  virtual void ScanToken();                    // reads the next token into the lookahead

  // The scanner's state, for derived tokenizers that read further tokens themselves.
  void SkipBlanks();
  char CharAt(Integer APosition) const;        // 1-based; 0 past the end
  void StartToken(TDSToken& AToken);

  String FText;
  Integer FPosition = 1;                       // next character to read, 1-based
  Integer FLineStart = 1;
  Integer FColumn = 0;
  Integer FLine = 0;
  std::unique_ptr<TDSToken> FPrevious;
  std::unique_ptr<TDSToken> FCurrent;
  std::unique_ptr<TDSToken> FLookahead;

private:
  void ScanNumber(TDSToken& AToken);
  void ScanHex(TDSToken& AToken);
  void ScanStringLiteral(TDSToken& AToken);
  void NoteLineFeed(Integer AIndex);
};

class TDSPasTokenizer : public TDSTokenizer
{
public:
  TDSPasTokenizer();

  bool AcceptKeyword(Byte ACode);
  const TDSPasToken& Previous() const { return static_cast<const TDSPasToken&>(*FPrevious); }
  const TDSPasToken& Current() const { return static_cast<const TDSPasToken&>(*FCurrent); }
  const TDSPasToken& Lookahead() const { return static_cast<const TDSPasToken&>(*FLookahead); }

protected:
  void CreateTokens() override;
  void ScanToken() override;
};
