/*
 * Provides byte-string helpers for case mapping, comparison, searching, trimming, editing and
 * quoting. Case is folded either for ASCII letters alone or through the tables from
 * AnsiCaseTables, and both ways share the same mapping and comparison templates. The internal
 * search works with 0-based positions and npos, while the public position functions count from 1
 * and return 0 when nothing is found. Text is handled one byte at a time, so a multi-byte
 * character is not treated as a unit.
 */
#include "rtl/strings.h"

#include "rtl/codepage.h"

#include <algorithm>

namespace {

inline Byte StringsAsciiUpper(Byte C) { return (C >= 'a' && C <= 'z') ? static_cast<Byte>(C - 32) : C; }
inline Byte StringsAsciiLower(Byte C) { return (C >= 'A' && C <= 'Z') ? static_cast<Byte>(C + 32) : C; }

// S with every byte put through Map.
template<class F>
String StringsMapped(std::string_view S, F Map)
{
  String R(S);
  for (char& C : R) {
    // The cast to Byte gives Map codes 0 to 255; a signed char above 127 would index a table with
    // a negative number.
    C = static_cast<char>(Map(static_cast<Byte>(C)));
  }
  return R;
}

// Control characters, tab and NUL included, count as blank; the unsigned comparison keeps codes
// from 0x80 up out.
inline bool StringsIsBlank(char C) { return static_cast<Byte>(C) <= ' '; }

// Index of the first byte of S that Trim keeps (S.size() when none).
size_t StringsKeptBegin(std::string_view S)
{
  size_t B = 0;
  while (B < S.size() && StringsIsBlank(S[B])) {
    ++B;
  }
  return B;
}

// One past the last byte of S that Trim keeps, not below Begin.
size_t StringsKeptEnd(std::string_view S, size_t Begin)
{
  size_t E = S.size();
  // Stopping at Begin gives Trim a length of 0 for an all-blank string instead of a wrapped one.
  while (E > Begin && StringsIsBlank(S[E - 1])) {
    --E;
  }
  return E;
}

// The first folded difference decides, else the shorter string sorts first: "ab" against "aC" with
// ASCII folding is 66 - 67 = -1, and "abc" against "ab" is 1.
template<class F>
Integer StringsCompare(std::string_view S1, std::string_view S2, F Fold)
{
  const size_t N = std::min(S1.size(), S2.size());
  for (size_t I = 0; I < N; ++I) {
    const int A = Fold(static_cast<Byte>(S1[I]));
    const int B = Fold(static_cast<Byte>(S2[I]));
    if (A != B) {
      return A - B;
    }
  }
  return S1.size() < S2.size() ? -1 : (S1.size() > S2.size() ? 1 : 0);
}

// 0-based position of Sub in S from Start with code-page folding, or npos.
size_t StringsFindText(std::string_view Sub, std::string_view S, size_t Start)
{
  if (Sub.empty() || Sub.size() > S.size()) {
    return std::string_view::npos;
  }
  const auto& Upper = AnsiCaseTables().Upper;
  for (size_t I = Start; I + Sub.size() <= S.size(); ++I) {
    size_t J = 0;
    while (J < Sub.size() && Upper[static_cast<Byte>(S[I + J])] == Upper[static_cast<Byte>(Sub[J])]) {
      ++J;
    }
    if (J == Sub.size()) {
      return I;
    }
  }
  return std::string_view::npos;
}

}  // namespace

String UpperCase(std::string_view S) { return StringsMapped(S, StringsAsciiUpper); }
String LowerCase(std::string_view S) { return StringsMapped(S, StringsAsciiLower); }

AnsiChar AnsiUpperChar(AnsiChar C) { return static_cast<AnsiChar>(AnsiCaseTables().Upper[static_cast<Byte>(C)]); }
AnsiChar AnsiLowerChar(AnsiChar C) { return static_cast<AnsiChar>(AnsiCaseTables().Lower[static_cast<Byte>(C)]); }

String AnsiUpperCase(std::string_view S)
{
  const auto& Upper = AnsiCaseTables().Upper;
  return StringsMapped(S, [&Upper](Byte C) { return Upper[C]; });
}

String AnsiLowerCase(std::string_view S)
{
  const auto& Lower = AnsiCaseTables().Lower;
  return StringsMapped(S, [&Lower](Byte C) { return Lower[C]; });
}

Integer CompareStr(std::string_view S1, std::string_view S2)
{
  return StringsCompare(S1, S2, [](Byte C) { return C; });
}

Integer CompareText(std::string_view S1, std::string_view S2)
{
  return StringsCompare(S1, S2, StringsAsciiUpper);
}

Integer AnsiCompareStr(std::string_view S1, std::string_view S2) { return CompareStr(S1, S2); }

Integer AnsiCompareText(std::string_view S1, std::string_view S2)
{
  const auto& Upper = AnsiCaseTables().Upper;
  return StringsCompare(S1, S2, [&Upper](Byte C) { return Upper[C]; });
}

bool SameStr(std::string_view S1, std::string_view S2) { return S1 == S2; }
bool SameText(std::string_view S1, std::string_view S2) { return S1.size() == S2.size() && CompareText(S1, S2) == 0; }
bool AnsiSameStr(std::string_view S1, std::string_view S2) { return S1 == S2; }
bool AnsiSameText(std::string_view S1, std::string_view S2)
{
  return S1.size() == S2.size() && AnsiCompareText(S1, S2) == 0;
}

Integer Pos(std::string_view Sub, std::string_view S) { return PosEx(Sub, S, 1); }

// PosEx("a", "banana", 3) searches from 0-based 2, finds 3 and returns 4.
Integer PosEx(std::string_view Sub, std::string_view S, Integer Offset)
{
  if (Sub.empty() || Offset < 1 || static_cast<size_t>(Offset) > S.size()) {
    return 0;
  }
  const size_t P = S.find(Sub, static_cast<size_t>(Offset - 1));
  return P == std::string_view::npos ? 0 : static_cast<Integer>(P + 1);
}

Integer AnsiPos(std::string_view Sub, std::string_view S) { return Pos(Sub, S); }

Integer PosText(std::string_view Sub, std::string_view S)
{
  const size_t P = StringsFindText(Sub, S, 0);
  return P == std::string_view::npos ? 0 : static_cast<Integer>(P + 1);
}

// PosText returns 0 for an empty Sub, so that case is answered here; S comes first, unlike in
// PosText.
bool AnsiContainsText(std::string_view S, std::string_view Sub) { return Sub.empty() || PosText(Sub, S) > 0; }

bool AnsiStartsText(std::string_view Sub, std::string_view S)
{
  return Sub.size() <= S.size() && AnsiSameText(Sub, S.substr(0, Sub.size()));
}

bool AnsiEndsText(std::string_view Sub, std::string_view S)
{
  // The length test comes first, as the subtraction would otherwise wrap and substr would throw.
  return Sub.size() <= S.size() && AnsiSameText(Sub, S.substr(S.size() - Sub.size()));
}

bool AnsiStartsStr(std::string_view Sub, std::string_view S) { return S.substr(0, Sub.size()) == Sub; }

bool AnsiEndsStr(std::string_view Sub, std::string_view S)
{
  return Sub.size() <= S.size() && S.substr(S.size() - Sub.size()) == Sub;
}

// An Index below 1 is taken as 1 without shortening Count, and Count is cut at the end of S:
// Copy("hello", 4, 10) has Start 3 and N = min(10, 2), and gives "lo".
String Copy(std::string_view S, Integer Index, Integer Count)
{
  const Int64 Size = static_cast<Int64>(S.size());
  Int64 Start = static_cast<Int64>(Index) - 1;
  if (Start < 0) {
    Start = 0;
  }
  if (Start >= Size || Count <= 0) {
    return String();
  }
  const Int64 N = std::min<Int64>(Count, Size - Start);
  return String(S.substr(static_cast<size_t>(Start), static_cast<size_t>(N)));
}

void Delete(String& S, Integer Index, Integer Count)
{
  // Unlike Copy, an Index below 1 changes nothing; erase itself cuts a Count that runs past the
  // end.
  if (Index < 1 || static_cast<size_t>(Index) > S.size() || Count <= 0) {
    return;
  }
  S.erase(static_cast<size_t>(Index - 1), static_cast<size_t>(Count));
}

void Insert(std::string_view Source, String& S, Integer Index)
{
  // An Index below 1 inserts at the front, and one past the end appends.
  size_t At = Index < 1 ? 0 : static_cast<size_t>(Index - 1);
  if (At > S.size()) {
    At = S.size();
  }
  S.insert(At, Source);
}

String StringOfChar(AnsiChar C, Integer Count) { return Count > 0 ? String(static_cast<size_t>(Count), C) : String(); }

String Trim(std::string_view S)
{
  const size_t B = StringsKeptBegin(S);
  return String(S.substr(B, StringsKeptEnd(S, B) - B));
}

String TrimLeft(std::string_view S) { return String(S.substr(StringsKeptBegin(S))); }
String TrimRight(std::string_view S) { return String(S.substr(0, StringsKeptEnd(S, 0))); }

String StringReplace(std::string_view S, std::string_view OldPattern, std::string_view NewPattern,
                     TReplaceFlags Flags)
{
  // An empty pattern would match at From without moving it, so replacing all would never end.
  if (OldPattern.empty()) {
    return String(S);
  }
  const bool IgnoreCase = Flags.Contains(rfIgnoreCase);
  const bool All = Flags.Contains(rfReplaceAll);
  String Result;
  size_t From = 0;
  while (From <= S.size()) {
    const size_t P = IgnoreCase ? StringsFindText(OldPattern, S, From) : S.find(OldPattern, From);
    if (P == std::string_view::npos) {
      break;
    }
    Result.append(S.substr(From, P - From));
    Result.append(NewPattern);
    // From moves in S, not in Result, so inserted text is not searched again: replacing every "a"
    // in "aba" with "aa" gives "aabaa".
    From = P + OldPattern.size();
    if (!All) {
      break;
    }
  }
  if (From < S.size()) {
    Result.append(S.substr(From));
  }
  return Result;
}

// AMax limits the bytes read, not the length written. Byte 0x0A has the halves 0 and 10 and
// becomes \x0A; backslashes are doubled so they cannot be mistaken for such an escape.
String EscapedBytes(std::string_view S, size_t AMax)
{
  static const char Digits[] = "0123456789ABCDEF";
  String Result;
  for (size_t I = 0; I < S.size() && I < AMax; ++I) {
    const unsigned char C = static_cast<unsigned char>(S[I]);
    if (C == '\\')
      Result += "\\\\";
    else if (C >= 0x20 && C < 0x7F)
      Result += char(C);
    else {
      Result += "\\x";
      Result += Digits[C >> 4];
      Result += Digits[C & 15];
    }
  }
  if (S.size() > AMax)
    Result += "...";
  return Result;
}

String QuotedStr(std::string_view S)
{
  String Result = "'";
  // Doubling inner quotes turns it's into 'it''s'.
  for (char C : S) {
    Result += C;
    if (C == '\'') {
      Result += C;
    }
  }
  Result += '\'';
  return Result;
}

// With a single quote as Quote, 'it''s'x gives it's: the doubled quote yields one, and text after
// the closing quote is dropped. Input without an opening or a closing quote comes back unchanged.
String AnsiDequotedStr(std::string_view S, AnsiChar Quote)
{
  if (S.empty() || S[0] != Quote) {
    return String(S);
  }
  String Result;
  size_t I = 1;
  while (I < S.size()) {
    if (S[I] == Quote) {
      if (I + 1 < S.size() && S[I + 1] == Quote) {
        Result += Quote;
        I += 2;
        continue;
      }
      return Result;
    }
    Result += S[I++];
  }
  return String(S);  // no closing quote
}
