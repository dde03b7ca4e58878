/*
 * Holds documents of named text values in a tree and converts them to and from a text form, a
 * binary form and typed values. A TQVRParserEx owns its sections and each TQVRParserStruct its
 * children; FParent and FDocument point back and must match the list that holds the node. Getters
 * search through NodeFor, setters make missing nodes through ForceFor, and convertors translate
 * the text. The Exchange methods work both ways: saving a document sets FStoring, loading it
 * clears the flag, and Storing() passes it to the nodes.
 */
#include "qvrbase/core/parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "rtl/codepage.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "platform/program.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"

namespace {

// Folds A to Z alone, so comparisons do not depend on a code page; other bytes must match exactly.
char ParserLowerAscii(char C)
{
  return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + ('a' - 'A')) : C;
}

bool ParserSameText(std::string_view A, std::string_view B)
{
  if (A.size() != B.size())
    return false;
  for (size_t I = 0; I < A.size(); ++I)
    if (ParserLowerAscii(A[I]) != ParserLowerAscii(B[I]))
      return false;
  return true;
}

// Drops every character up to code 32 at both ends.
std::string_view ParserTrim(std::string_view S)
{
  // The cast matters where char is signed: bytes above 127 would count as negative and be cut off
  // as blanks.
  size_t B = 0, E = S.size();
  while (B < E && static_cast<unsigned char>(S[B]) <= 32)
    ++B;
  while (E > B && static_cast<unsigned char>(S[E - 1]) <= 32)
    --E;
  return S.substr(B, E - B);
}

bool ParserIsSelfKey(std::string_view AKey)
{
  return AKey == cParserSelfKey;
}

// The class library's integer text: leading blanks, a sign, "$", "x", "X", "0x" or "0X" for
// hexadecimal; decimal or hexadecimal, the number lies within the signed 32-bit range.
bool ParserParseInteger(std::string_view S, Integer& AValue)
{
  size_t I = 0;
  while (I < S.size() && (S[I] == ' ' || S[I] == '\t'))
    ++I;
  bool Negative = false;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) {
    Negative = S[I] == '-';
    ++I;
  }
  // The sign comes before the prefix, so "-$10" gives -16; a prefix with no digit behind it, such
  // as "0x", is refused below.
  bool Hex = false;
  if (I < S.size() && (S[I] == '$' || S[I] == 'x' || S[I] == 'X')) {
    Hex = true;
    ++I;
  } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
    Hex = true;
    I += 2;
  }
  if (I >= S.size())
    return false;
  uint64_t V = 0;
  for (; I < S.size(); ++I) {
    const char C = S[I];
    unsigned Digit;
    if (C >= '0' && C <= '9')
      Digit = static_cast<unsigned>(C - '0');
    else if (Hex && C >= 'a' && C <= 'f')
      Digit = static_cast<unsigned>(C - 'a' + 10);
    else if (Hex && C >= 'A' && C <= 'F')
      Digit = static_cast<unsigned>(C - 'A' + 10);
    else
      return false;
    // Checking after every digit keeps V far from the 64-bit limit however long the text is.
    // 2147483648 itself passes here, as it is valid with a minus sign; the test after the loop
    // refuses it without one.
    V = V * (Hex ? 16 : 10) + Digit;
    if (V > 2147483648ull)
      return false;
  }
  if (!Negative && V > 2147483647ull)
    return false;
  AValue = Negative ? static_cast<Integer>(-static_cast<int64_t>(V)) : static_cast<Integer>(V);
  return true;
}

// The convertors' integer rule: exactly "0" is 0; any other text must give a number other than 0.
bool ParserIntegerRule(std::string_view S, Integer& AValue)
{
  if (S == "0") {
    AValue = 0;
    return true;
  }
  // Texts such as "00" or "$0" parse to 0 and are refused here, so GetIntValue returns the
  // caller's default for them.
  Integer V = 0;
  if (!ParserParseInteger(S, V) || V == 0)
    return false;
  AValue = V;
  return true;
}

// Every text other than these two counts as false, where TQVRDC_Boolean refuses what it does not
// know.
bool ParserTextIsTrue(std::string_view S)
{
  return S == "1" || ParserSameText(S, "true");
}

int ParserHexDigit(char C)
{
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

// Reads groups of four hex digits, the form ParserWideToText writes: "00410042" gives "AB". The
// first character that is no hex digit makes the whole text count as plain, so "Name" comes back
// as "Name"; up to three characters behind the last full group are ignored.
WideString ParserTextToWide(std::string_view S)
{
  WideString W;
  W.reserve(S.size() / 4);
  for (size_t I = 0; I + 4 <= S.size(); I += 4) {
    unsigned U = 0;
    for (size_t K = 0; K < 4; ++K) {
      const int D = ParserHexDigit(S[I + K]);
      if (D < 0)
        return AnsiToWide(String(S));
      U = U * 16 + static_cast<unsigned>(D);
    }
    W.push_back(static_cast<WideChar>(U));
  }
  return W;
}

// Four digits for each character, the highest first, so "A" becomes "0041". Blanks, line breaks
// and code 0 in the value thus cannot upset the text form.
String ParserWideToText(const WideString& W)
{
  static const char Digits[] = "0123456789ABCDEF";
  String S;
  S.reserve(W.size() * 4);
  for (const WideChar C : W)
    for (int Shift = 12; Shift >= 0; Shift -= 4)
      S.push_back(Digits[(C >> Shift) & 0xF]);
  return S;
}

// Splits at CR, LF or CR LF; a terminator at the very end adds no empty line.
std::vector<std::string_view> ParserSplitLines(std::string_view AText)
{
  // The views point into AText, which must outlive them. "a\r\nb\n\nc" gives "a", "b", "" and "c".
  std::vector<std::string_view> Lines;
  size_t Start = 0, I = 0;
  const size_t N = AText.size();
  while (I < N) {
    const char C = AText[I];
    if (C == '\r' || C == '\n') {
      Lines.push_back(AText.substr(Start, I - Start));
      ++I;
      if (C == '\r' && I < N && AText[I] == '\n')
        ++I;
      Start = I;
    } else
      ++I;
  }
  if (Start < N)
    Lines.push_back(AText.substr(Start));
  return Lines;
}

// The order is that of the components in the value spans, and the names are the child keys in
// saved documents.
const char* const ParserVectorNames[4] = {"X", "Y", "Z", "W"};
const char* const ParserColorNames[4] = {"Red", "Green", "Blue", "Alpha"};

} // namespace

// --- numbers as text -------------------------------------------------------------------------

String FloatToTextDot(Extended AValue)
{
  String S = FloatToStr(static_cast<Double>(AValue));
  const size_t Comma = S.find(',');
  if (Comma != String::npos)
    S[Comma] = '.';
  return S;
}

// Accepts a point or a comma, an exponent, blanks before the digits and at the end, and a sign as
// the very first character. AValue is set only when the result is true.
bool TryTextToFloat(std::string_view AText, Extended& AValue)
{
  if (AText.empty())
    return false;
  while (!AText.empty() && AText.back() == ' ')
    AText.remove_suffix(1);
  // What FloatToTextDot writes for values that are not finite reads back as the same value.
  if (!AText.empty()) {
    std::string_view Name = AText;
    const bool Signed = Name[0] == '-' || Name[0] == '+';
    if (Signed)
      Name.remove_prefix(1);
    if (ParserSameText(Name, "INF") || (!Signed && ParserSameText(Name, "NAN"))) {
      const double Special = Name[0] == 'N' || Name[0] == 'n' ? std::numeric_limits<double>::quiet_NaN() : HUGE_VAL;
      AValue = AText[0] == '-' ? -Special : Special;
      return true;
    }
  }
  // The number is kept as Digits times ten to the power Scale: "0.00125" gives "125" with Scale
  // -5, two steps for the zeros after the point and three for the digits.
  String Digits;              // significant digits of the mantissa, leading zeros dropped
  int64_t Scale = 0;          // power of ten to apply to Digits
  bool SeenPoint = false, Negative = false, AnyDigit = false;
  size_t I = 0;
  for (; I < AText.size(); ++I) {
    const char C = AText[I];
    if (C >= '0' && C <= '9') {
      AnyDigit = true;
      if (Digits.empty() && C == '0') {
        if (SeenPoint)
          --Scale;
        continue;
      }
      // Digits past the fortieth are dropped; before the point each of them still raises Scale by
      // one to keep the magnitude.
      if (Digits.size() < 40) {
        Digits.push_back(C);
        if (SeenPoint)
          --Scale;
      } else if (!SeenPoint)
        ++Scale;
    } else if (C == ' ' && Digits.empty()) {
      continue;
    } else if ((C == '+' || C == '-') && I == 0) {
      Negative = C == '-';
    } else if (C == '.' || C == ',') {
      if (SeenPoint)
        return false;
      SeenPoint = true;
    } else if (C == 'E' || C == 'e') {
      break;
    } else
      return false;
  }
  (void)AnyDigit;
  if (I < AText.size()) {
    ++I;                                  // the "E"
    if (I >= AText.size())
      return false;
    bool ExpNegative = false;
    if (AText[I] == '+' || AText[I] == '-') {
      ExpNegative = AText[I] == '-';
      ++I;
    }
    int64_t Exp = 0;
    for (; I < AText.size(); ++I) {
      const char C = AText[I];
      if (C < '0' || C > '9')
        return false;
      // Growth stops once Exp reaches a million, so a long exponent cannot overflow; it stays at
      // most 9999999, far beyond what a double holds.
      if (Exp < 1000000)
        Exp = Exp * 10 + (C - '0');
    }
    Scale += ExpNegative ? -Exp : Exp;
  }
  // Digits is empty for "0.00" and for a text without any digit such as "-", and the value is then
  // 0.
  double V = 0;
  if (!Digits.empty()) {
    char Text[80];
    char* End = std::copy(Digits.begin(), Digits.end(), Text);
    *End++ = 'e';
    End = std::to_chars(End, Text + sizeof(Text), Scale).ptr;
    // from_chars ignores the locale and leaves V alone when the number is out of range. The sign
    // of Scale then tells the side: "1E400" becomes infinity, "1E-400" becomes 0.
    const auto R = std::from_chars(Text, End, V);
    if (R.ec == std::errc::result_out_of_range)
      V = Scale > 0 ? HUGE_VAL : 0.0;
    else if (R.ec != std::errc())
      return false;
  }
  AValue = Negative ? -V : V;
  return true;
}

Extended TextToFloatDef(std::string_view AText, Extended ADefault)
{
  Extended V;
  return TryTextToFloat(AText, V) ? V : ADefault;
}

// --- convertors ------------------------------------------------------------------------------

bool TQVRDC_String::TextToValue(std::string_view AText, String& AValue)
{
  // Why: as GetValue, a node without a value gives no text to keep (see GetValue).
  if (AText == cParserNoValue)
    return false;
  AValue = String(AText);
  return true;
}

String TQVRDC_Integer::ValueToText(Integer AValue) { return std::to_string(AValue); }
bool TQVRDC_Integer::TextToValue(std::string_view AText, Integer& AValue) { return ParserIntegerRule(AText, AValue); }

String TQVRDC_Word::ValueToText(Word AValue) { return std::to_string(AValue); }
// The low 16 bits count: "65537" gives 1 and "-1" gives 65535. Only the exact text "0" gives 0, so
// "65536" is refused although it parses.
bool TQVRDC_Word::TextToValue(std::string_view AText, Word& AValue)
{
  if (AText == "0") {
    AValue = 0;
    return true;
  }
  Integer V = 0;
  if (!ParserParseInteger(AText, V))
    return false;
  const Word Low = static_cast<Word>(static_cast<uint32_t>(V) & 0xFFFF);
  if (Low == 0)
    return false;
  AValue = Low;
  return true;
}

String TQVRDC_Byte::ValueToText(Byte AValue) { return std::to_string(AValue); }
// Unlike for Word, the test for 0 comes before the cut to eight bits: "257" gives 1 and "256"
// gives 0.
bool TQVRDC_Byte::TextToValue(std::string_view AText, Byte& AValue)
{
  Integer V = 0;
  if (!ParserIntegerRule(AText, V))
    return false;
  AValue = static_cast<Byte>(static_cast<uint32_t>(V) & 0xFF);
  return true;
}

// Succeeds for every text, with 0 for one that is no number, so the default of GetFloatValue
// applies only when the node is missing. Double follows the same rule.
bool TQVRDC_Single::TextToValue(std::string_view AText, Single& AValue)
{
  AValue = static_cast<Single>(TextToFloatDef(AText, 0));
  return true;
}

bool TQVRDC_Double::TextToValue(std::string_view AText, Double& AValue)
{
  AValue = static_cast<Double>(TextToFloatDef(AText, 0));
  return true;
}

// A text that is none of the four words fails and leaves AValue alone, so GetBoolValue returns its
// default and an exchange keeps the old value.
bool TQVRDC_Boolean::TextToValue(std::string_view AText, bool& AValue)
{
  if (AText == "0" || ParserSameText(AText, "false")) {
    AValue = false;
    return true;
  }
  if (AText == "1" || ParserSameText(AText, "true")) {
    AValue = true;
    return true;
  }
  return false;
}

// --- nodes -----------------------------------------------------------------------------------

TQVRParserStruct::TQVRParserStruct(TQVRParserStruct* AParent)
{
  // The parent owns the new node from here on and deletes it in its destructor or in Clear, so the
  // bare new calls in this code need no matching delete.
  if (AParent) {
    FParent = AParent;
    FDocument = AParent->FDocument;
    AParent->FChildren.push_back(this);
  }
}

namespace {
TQVRParserStruct::TScriptHandleRelease ParserHandleRelease = nullptr;
} // namespace

void TQVRParserStruct::SetScriptHandleRelease(TScriptHandleRelease ARelease)
{
  ParserHandleRelease = ARelease;
}

// The script handle is released first, while the node still has its name, parent and children.
// Unlink then takes it off its owner's list, so a node can be deleted at any place in the tree.
TQVRParserStruct::~TQVRParserStruct()
{
  if (FScriptHandle && ParserHandleRelease)
    ParserHandleRelease(this, FScriptHandle);
  Unlink();
  // The links are cleared first, or the child's own Unlink would erase from the list this loop
  // walks.
  for (TQVRParserStruct* Child : FChildren) {
    Child->FParent = nullptr;
    Child->FDocument = nullptr;
    delete Child;
  }
}

// A node sits in one list at most: its parent's children or, without a parent, its document's
// sections. Only this node's FDocument is cleared here, so AddChild and AddSection call
// SetDocumentTree next for the nodes below.
void TQVRParserStruct::Unlink()
{
  if (FParent) {
    auto& Siblings = FParent->FChildren;
    // A set FParent means that the node is in this list, so the search finds it; code that takes a
    // node off the list by hand must clear FParent too.
    Siblings.erase(std::find(Siblings.begin(), Siblings.end(), this));
  } else if (FDocument) {
    auto& Sections = FDocument->FSections;
    const auto It = std::find(Sections.begin(), Sections.end(), this);
    if (It != Sections.end())
      Sections.erase(It);
  }
  FParent = nullptr;
  FDocument = nullptr;
}

// Storing() reads FDocument from the node it is called on, so the whole subtree has to follow when
// a branch changes documents.
void TQVRParserStruct::SetDocumentTree(TQVRParserEx* ADocument)
{
  FDocument = ADocument;
  for (TQVRParserStruct* Child : FChildren)
    Child->SetDocumentTree(ADocument);
}

int TQVRParserStruct::IndexOf(const TQVRParserStruct* ANode) const
{
  const auto It = std::find(FChildren.begin(), FChildren.end(), ANode);
  return It == FChildren.end() ? -1 : static_cast<int>(It - FChildren.begin());
}

// Moves the node with its subtree. Leaving the old owner first keeps it out of two lists, which
// would both delete it.
void TQVRParserStruct::AddChild(TQVRParserStruct* ANode)
{
  if (!ANode || ANode == this)
    return;
  ANode->Unlink();
  ANode->FParent = this;
  ANode->SetDocumentTree(FDocument);
  FChildren.push_back(ANode);
}

// Ownership passes to the caller; the node is not deleted. The same holds for Detach.
void TQVRParserStruct::RemoveChild(TQVRParserStruct* ANode)
{
  const auto It = std::find(FChildren.begin(), FChildren.end(), ANode);
  if (It == FChildren.end())
    return;
  FChildren.erase(It);
  ANode->FParent = nullptr;
}

void TQVRParserStruct::Detach()
{
  Unlink();
}

// For a node already off its owner's list: without its links, the destructor's Unlink has nothing
// to search.
void TQVRParserStruct::FreeOrphan(TQVRParserStruct* ANode)
{
  ANode->FParent = nullptr;
  ANode->FDocument = nullptr;
  delete ANode;
}

// The list is emptied before the first child is deleted, so a release hook that looks at this node
// meets no half-deleted children. The name stays, and the value goes back to none.
void TQVRParserStruct::Clear()
{
  std::vector<TQVRParserStruct*> Children;
  Children.swap(FChildren);
  for (TQVRParserStruct* Child : Children)
    FreeOrphan(Child);
  FValue.assign(cParserNoValue);
}

// Walks down one dotted part at a time and makes nothing; of several children with the same name
// the first wins. Blanks are dropped from the ends of the remaining key at each step, so "A. B"
// finds B below A.
TQVRParserStruct* TQVRParserStruct::FindKey(std::string_view AKey) const
{
  const TQVRParserStruct* Node = this;
  for (;;) {
    if (AKey.size() > 1) {
      const char F = AKey.front(), L = AKey.back();
      if (F == ' ' || F == '\t' || L == ' ' || L == '\t')
        AKey = ParserTrim(AKey);
    }
    const size_t Dot = AKey.find('.');
    const std::string_view Head = AKey.substr(0, Dot);
    const TQVRParserStruct* Match = nullptr;
    for (const TQVRParserStruct* Child : Node->FChildren)
      if (ParserSameText(Child->FName, Head)) {
        Match = Child;
        break;
      }
    if (!Match)
      return nullptr;
    if (Dot == std::string_view::npos)
      return const_cast<TQVRParserStruct*>(Match);
    Node = Match;
    AKey = AKey.substr(Dot + 1);
  }
}

// Walks like FindKey but makes each missing node: with A present, "A.B.C" adds B and C. The key
// "*" is the exception and adds a new list item on every call.
TQVRParserStruct* TQVRParserStruct::ForceKey(std::string_view AKey)
{
  AKey = ParserTrim(AKey);
  if (AKey == "*") {
    TQVRParserStruct* Item = new TQVRParserStruct(this);
    Item->FName = "*";
    return Item;
  }
  TQVRParserStruct* Node = this;
  for (;;) {
    const size_t Dot = AKey.find('.');
    const std::string_view Part = AKey.substr(0, Dot);
    TQVRParserStruct* Match = nullptr;
    for (TQVRParserStruct* Child : Node->FChildren)
      if (ParserSameText(Child->FName, Part)) {
        Match = Child;
        break;
      }
    if (!Match) {
      Match = new TQVRParserStruct(Node);
      Match->FName = String(Part);
    }
    if (Dot == std::string_view::npos)
      return Match;
    Node = Match;
    AKey = AKey.substr(Dot + 1);
  }
}

// The root's own name is left out, as FindKey called on the root expects: B below A below the root
// gives "A.B", and the root itself an empty path.
String TQVRParserStruct::KeyPath() const
{
  if (!FParent)
    return String();
  String Path = FName;
  for (const TQVRParserStruct* Node = FParent; Node->FParent; Node = Node->FParent)
    Path = Node->FName + "." + Path;
  return Path;
}

// Merges rather than replaces: a named child is found or made through ForceKey and takes the
// value, and children the source lacks stay. "*" items are added anew on every call. A source
// without a name puts its value into this node itself.
void TQVRParserStruct::CopyFrom(const TQVRParserStruct* ASource, bool AChildrenOnly)
{
  if (!ASource)
    return;
  TQVRParserStruct* Target = this;
  if (!AChildrenOnly) {
    if (!ASource->FName.empty())
      Target = ForceKey(ASource->FName);
    Target->FValue = ASource->FValue;
  }
  // A copy of the list, since ForceKey can append to the original when a node's children are
  // copied into that same node.
  const std::vector<TQVRParserStruct*> Children = ASource->FChildren;
  for (const TQVRParserStruct* Child : Children)
    Target->CopyFrom(Child, false);
}

// Only searches, so the getters leave the tree as it was; ForceFor is the counterpart that makes
// the key.
TQVRParserStruct* TQVRParserStruct::NodeFor(std::string_view AKey) const
{
  return ParserIsSelfKey(AKey) ? const_cast<TQVRParserStruct*>(this) : FindKey(AKey);
}

TQVRParserStruct* TQVRParserStruct::ForceFor(std::string_view AKey)
{
  return ParserIsSelfKey(AKey) ? this : ForceKey(AKey);
}

// --- typed access ----------------------------------------------------------------------------

// Why ADefault for a key without a value: the no-value string handed out as a text (a name, a file
// name, a line) cannot be saved again; it saves as no value, or as a code 0 that ends the text form.
String TQVRParserStruct::GetValue(std::string_view AKey, const String& ADefault) const
{
  const TQVRParserStruct* Node = NodeFor(AKey);
  return Node && Node->HasValue() ? Node->FValue : ADefault;
}

String TQVRParserStruct::GetStringValue(std::string_view AKey, const String& ADefault) const
{
  return GetValue(AKey, ADefault);
}

namespace {

// The default comes back both for a missing node and for a text the convertor refuses.
template <class TConv, class TValue>
TValue ParserGetConverted(const TQVRParserStruct* ANode, TValue ADefault)
{
  if (!ANode)
    return ADefault;
  TValue V = ADefault;
  return TConv::TextToValue(ANode->Value(), V) ? V : ADefault;
}

} // namespace

bool TQVRParserStruct::GetBoolValue(std::string_view AKey, bool ADefault) const
{
  return ParserGetConverted<TQVRDC_Boolean>(NodeFor(AKey), ADefault);
}

Integer TQVRParserStruct::GetIntValue(std::string_view AKey, Integer ADefault) const
{
  return ParserGetConverted<TQVRDC_Integer>(NodeFor(AKey), ADefault);
}

Word TQVRParserStruct::GetWordValue(std::string_view AKey, Word ADefault) const
{
  return ParserGetConverted<TQVRDC_Word>(NodeFor(AKey), ADefault);
}

Byte TQVRParserStruct::GetByteValue(std::string_view AKey, Byte ADefault) const
{
  return ParserGetConverted<TQVRDC_Byte>(NodeFor(AKey), ADefault);
}

Single TQVRParserStruct::GetFloatValue(std::string_view AKey, Single ADefault) const
{
  return ParserGetConverted<TQVRDC_Single>(NodeFor(AKey), ADefault);
}

Double TQVRParserStruct::GetDoubleValue(std::string_view AKey, Double ADefault) const
{
  return ParserGetConverted<TQVRDC_Double>(NodeFor(AKey), ADefault);
}

// The default serves a missing node only; a node that exists is decoded whatever it holds, where
// GetValue also gives the default for a node without a value.
WideString TQVRParserStruct::GetWideValue(std::string_view AKey, const WideString& ADefault) const
{
  const TQVRParserStruct* Node = NodeFor(AKey);
  return Node ? Node->GetAsWideString() : ADefault;
}

void TQVRParserStruct::SetValue(std::string_view AKey, const String& AValue) { ForceFor(AKey)->FValue = AValue; }
void TQVRParserStruct::SetBoolValue(std::string_view AKey, bool AValue) { ForceFor(AKey)->FValue = TQVRDC_Boolean::ValueToText(AValue); }
void TQVRParserStruct::SetIntValue(std::string_view AKey, Integer AValue) { ForceFor(AKey)->FValue = TQVRDC_Integer::ValueToText(AValue); }
void TQVRParserStruct::SetWordValue(std::string_view AKey, Word AValue) { ForceFor(AKey)->FValue = TQVRDC_Word::ValueToText(AValue); }
void TQVRParserStruct::SetByteValue(std::string_view AKey, Byte AValue) { ForceFor(AKey)->FValue = TQVRDC_Byte::ValueToText(AValue); }
void TQVRParserStruct::SetFloatValue(std::string_view AKey, Single AValue) { ForceFor(AKey)->FValue = TQVRDC_Single::ValueToText(AValue); }
void TQVRParserStruct::SetDoubleValue(std::string_view AKey, Double AValue) { ForceFor(AKey)->FValue = TQVRDC_Double::ValueToText(AValue); }
void TQVRParserStruct::SetWideValue(std::string_view AKey, const WideString& AValue) { ForceFor(AKey)->FValue = ParserWideToText(AValue); }

// A value equal to the default is not kept: the key is deleted with everything below it, and
// GetIntValue later falls back to its own default. Deleting the nullptr of an absent key does
// nothing. The self key is set instead, as deleting it would free the node this method runs on.
void TQVRParserStruct::SetIntValueDef(std::string_view AKey, Integer AValue, Integer ADefault)
{
  if (AValue == ADefault && !ParserIsSelfKey(AKey))
    delete FindKey(AKey);
  else
    SetIntValue(AKey, AValue);
}

void TQVRParserStruct::SetValueDef(std::string_view AKey, const String& AValue, const String& ADefault)
{
  if (AValue == ADefault && !ParserIsSelfKey(AKey))
    delete FindKey(AKey);
  else
    SetValue(AKey, AValue);
}

void TQVRParserStruct::SetFloatValueDef(std::string_view AKey, Single AValue, Single ADefault)
{
  if (AValue == ADefault && !ParserIsSelfKey(AKey))
    delete FindKey(AKey);
  else
    SetFloatValue(AKey, AValue);
}

void TQVRParserStruct::SetBoolValueDef(std::string_view AKey, bool AValue, bool ADefault)
{
  if (AValue == ADefault && !ParserIsSelfKey(AKey))
    delete FindKey(AKey);
  else
    SetBoolValue(AKey, AValue);
}

namespace {

// An existing node replaces the default as a whole: with the default (1, 1, 1, 1), ACount 3 and a
// node that holds only X = 2, the result is (2, 0, 0, 1). Missing components read as 0, and those
// past ACount keep the default.
void ParserGetCompound(const TQVRParserStruct* ANode, const char* const* ANames, std::span<Single> AValue,
                       std::span<const Single> ADefault, int ACount)
{
  const size_t N = std::min<size_t>(AValue.size(), ADefault.size());
  for (size_t I = 0; I < N; ++I)
    AValue[I] = ADefault[I];
  if (!ANode)
    return;
  // The name tables have four entries, so ACount is held within 0 to 4; the span's own size limits
  // it further.
  const size_t Count = std::min<size_t>(static_cast<size_t>(std::clamp(ACount, 0, 4)), AValue.size());
  for (size_t I = 0; I < Count; ++I)
    AValue[I] = ANode->GetFloatValue(ANames[I], 0);
}

void ParserSetCompound(TQVRParserStruct* ANode, const char* const* ANames, std::span<const Single> AValue, int ACount)
{
  const size_t Count = std::min<size_t>(static_cast<size_t>(std::clamp(ACount, 0, 4)), AValue.size());
  for (size_t I = 0; I < Count; ++I)
    ANode->SetFloatValue(ANames[I], AValue[I]);
}

} // namespace

void TQVRParserStruct::GetVectorValue(std::string_view AKey, std::span<Single> AValue, std::span<const Single> ADefault, int ACount) const
{
  ParserGetCompound(NodeFor(AKey), ParserVectorNames, AValue, ADefault, ACount);
}

void TQVRParserStruct::SetVectorValue(std::string_view AKey, std::span<const Single> AValue, int ACount)
{
  ParserSetCompound(ForceFor(AKey), ParserVectorNames, AValue, ACount);
}

void TQVRParserStruct::GetColorValue(std::string_view AKey, std::span<Single> AValue, std::span<const Single> ADefault, int ACount) const
{
  ParserGetCompound(NodeFor(AKey), ParserColorNames, AValue, ADefault, ACount);
}

void TQVRParserStruct::SetColorValue(std::string_view AKey, std::span<const Single> AValue, int ACount)
{
  ParserSetCompound(ForceFor(AKey), ParserColorNames, AValue, ACount);
}

TVector4f TQVRParserStruct::GetVectorValue(std::string_view AKey, const TVector4f& ADefault, int ACount) const
{
  TVector4f V;
  // The span takes X as the first of four adjacent Singles, so the vector type must keep its
  // components together and in this order.
  GetVectorValue(AKey, std::span<Single>(&V.X, 4), std::span<const Single>(&ADefault.X, 4), ACount);
  return V;
}

void TQVRParserStruct::SetVectorValue(std::string_view AKey, const TVector4f& AValue, int ACount)
{
  SetVectorValue(AKey, std::span<const Single>(&AValue.X, 4), ACount);
}

TVector3f TQVRParserStruct::GetAffineVectorValue(std::string_view AKey, const TVector3f& ADefault, int ACount) const
{
  TVector3f V;
  GetVectorValue(AKey, std::span<Single>(&V.X, 3), std::span<const Single>(&ADefault.X, 3), ACount);
  return V;
}

void TQVRParserStruct::SetAffineVectorValue(std::string_view AKey, const TVector3f& AValue, int ACount)
{
  SetVectorValue(AKey, std::span<const Single>(&AValue.X, 3), ACount);
}

TVector2f TQVRParserStruct::GetVector2Value(std::string_view AKey, const TVector2f& ADefault) const
{
  TVector2f V;
  GetVectorValue(AKey, std::span<Single>(&V.X, 2), std::span<const Single>(&ADefault.X, 2), 2);
  return V;
}

void TQVRParserStruct::SetVector2Value(std::string_view AKey, const TVector2f& AValue)
{
  SetVectorValue(AKey, std::span<const Single>(&AValue.X, 2), 2);
}

TVector4f TQVRParserStruct::GetColorValue(std::string_view AKey, const TVector4f& ADefault, int ACount) const
{
  TVector4f V;
  GetColorValue(AKey, std::span<Single>(&V.X, 4), std::span<const Single>(&ADefault.X, 4), ACount);
  return V;
}

void TQVRParserStruct::SetColorValue(std::string_view AKey, const TVector4f& AValue, int ACount)
{
  SetColorValue(AKey, std::span<const Single>(&AValue.X, 4), ACount);
}

// Adds one "*" child per line behind the children already there; to replace a list, clear the node
// first. With APrefixed, the ";" in front shields leading blanks, which ParseLexeme would trim on
// loading.
void TQVRParserStruct::SetStrings(std::string_view AKey, std::span<const String> ALines, bool APrefixed)
{
  TQVRParserStruct* Node = ForceFor(AKey);
  for (const String& Line : ALines) {
    TQVRParserStruct* Item = new TQVRParserStruct(Node);
    Item->FName = "*";
    Item->FValue = APrefixed ? ";" + Line : Line;
  }
}

// Every child gives a line whatever its name, in tree order. Only one leading ";" is cut, so ";;a"
// comes back as ";a", and a line without the prefix is taken whole.
std::vector<String> TQVRParserStruct::GetStrings(std::string_view AKey, bool APrefixed) const
{
  std::vector<String> Lines;
  const TQVRParserStruct* Node = NodeFor(AKey);
  if (!Node)
    return Lines;
  Lines.reserve(Node->FChildren.size());
  for (const TQVRParserStruct* Child : Node->FChildren) {
    const String V = Child->GetValue();
    Lines.push_back(APrefixed && !V.empty() && V[0] == ';' ? V.substr(1) : V);
  }
  return Lines;
}

void TQVRParserStruct::SetStrings(std::string_view AKey, const TStrings& AList, bool APrefixed)
{
  std::vector<String> Lines;
  Lines.reserve(size_t(AList.Count()));
  for (Integer I = 0; I < AList.Count(); ++I)
    Lines.push_back(AList.Strings(I));
  SetStrings(AKey, std::span<const String>(Lines), APrefixed);
}

void TQVRParserStruct::GetStrings(std::string_view AKey, TStrings& AList, bool APrefixed) const
{
  // Emptied first, so an absent key gives an empty list rather than the old lines.
  AList.Clear();
  for (const String& Line : GetStrings(AKey, APrefixed))
    AList.Add(Line);
}

// The result speaks of loading: it tells whether the key was there. After storing it is false,
// unlike in the single-value exchanges, which return true then.
bool TQVRParserStruct::ExchangeStrings(TStrings& AList, std::string_view AKey, bool APrefixed)
{
  if (Storing()) {
    SetStrings(AKey, AList, APrefixed);
    return false;
  }
  GetStrings(AKey, AList, APrefixed);
  return NodeFor(AKey) != nullptr;
}

// Whether the last line had a break is not kept: "a\nb" is stored as two items, and GetTextValue
// returns "a\r\nb\r\n".
void TQVRParserStruct::SetTextValue(std::string_view AKey, const String& AText, bool APrefixed)
{
  std::vector<String> Lines;
  for (const std::string_view Line : ParserSplitLines(AText))
    Lines.emplace_back(Line);
  SetStrings(AKey, std::span<const String>(Lines), APrefixed);
}

String TQVRParserStruct::GetTextValue(std::string_view AKey, bool APrefixed) const
{
  String Text;
  for (const String& Line : GetStrings(AKey, APrefixed)) {
    Text += Line;
    Text += "\r\n";
  }
  return Text;
}

void TQVRParserStruct::SetSetValue(std::string_view AKey, std::span<const String> AMemberNames, std::span<const Byte> ASet)
{
  if (ASet.size() > 8 || AMemberNames.size() > ASet.size() * 8)
    return;
  TQVRParserStruct* Node = ForceFor(AKey);
  for (size_t I = AMemberNames.size(); I-- > 0;)
    Node->SetBoolValue(AMemberNames[I], (ASet[I / 8] >> (I % 8)) & 1);
}

// Bits of members the node does not name stay as they came in, so the caller fills ASet with its
// defaults first. A name outside the list is ignored, and of two children with the same name the
// later decides.
void TQVRParserStruct::GetSetValue(std::string_view AKey, std::span<const String> AMemberNames, std::span<Byte> ASet) const
{
  if (ASet.size() > 8 || AMemberNames.size() > ASet.size() * 8)
    return;
  const TQVRParserStruct* Node = NodeFor(AKey);
  if (!Node)
    return;
  for (const TQVRParserStruct* Child : Node->FChildren)
    for (size_t I = 0; I < AMemberNames.size(); ++I)
      if (ParserSameText(Child->FName, AMemberNames[I])) {
        const Byte Bit = static_cast<Byte>(1u << (I % 8));
        if (ParserTextIsTrue(Child->FValue))
          ASet[I / 8] |= Bit;
        else
          ASet[I / 8] &= static_cast<Byte>(~Bit);
        break;
      }
}

// --- exchange --------------------------------------------------------------------------------

bool TQVRParserStruct::Storing() const
{
  // A node outside any document counts as storing, so an exchange on it writes into the node.
  return FDocument ? FDocument->Storing() : true;
}

// Storing makes the key and returns true. Loading makes nothing: an absent key or a refused text
// returns false and leaves AValue as it was, so a caller can set its defaults beforehand.
template <class TConv, class TValue>
bool TQVRParserStruct::ExchangeConverted(TValue& AValue, std::string_view AKey)
{
  if (Storing()) {
    TQVRParserStruct* Node = ForceFor(AKey);
    Node->FValue.clear();
    Node->FValue = TConv::ValueToText(AValue);
    return true;
  }
  const TQVRParserStruct* Node = NodeFor(AKey);
  return Node && TConv::TextToValue(Node->FValue, AValue);
}

bool TQVRParserStruct::ExchangeValue(String& AValue, std::string_view AKey) { return ExchangeConverted<TQVRDC_String>(AValue, AKey); }
bool TQVRParserStruct::ExchangeBoolValue(bool& AValue, std::string_view AKey) { return ExchangeConverted<TQVRDC_Boolean>(AValue, AKey); }
bool TQVRParserStruct::ExchangeIntValue(Integer& AValue, std::string_view AKey) { return ExchangeConverted<TQVRDC_Integer>(AValue, AKey); }
bool TQVRParserStruct::ExchangeWordValue(Word& AValue, std::string_view AKey) { return ExchangeConverted<TQVRDC_Word>(AValue, AKey); }
bool TQVRParserStruct::ExchangeByteValue(Byte& AValue, std::string_view AKey) { return ExchangeConverted<TQVRDC_Byte>(AValue, AKey); }
bool TQVRParserStruct::ExchangeFloatValue(Single& AValue, std::string_view AKey) { return ExchangeConverted<TQVRDC_Single>(AValue, AKey); }
bool TQVRParserStruct::ExchangeDoubleValue(Double& AValue, std::string_view AKey) { return ExchangeConverted<TQVRDC_Double>(AValue, AKey); }

namespace {

// Each component follows the node's own Storing(). On loading, an absent one keeps the value the
// caller passed, where ParserGetCompound gives 0, and the result is true as soon as the node
// exists.
bool ParserExchangeCompound(TQVRParserStruct* ANode, bool AStoring, const char* const* ANames,
                            std::span<Single> AValue, int ACount)
{
  if (!ANode)
    return false;
  const size_t Count = std::min<size_t>(static_cast<size_t>(std::clamp(ACount, 0, 4)), AValue.size());
  for (size_t I = 0; I < Count; ++I)
    ANode->ExchangeFloatValue(AValue[I], ANames[I]);
  (void)AStoring;
  return true;
}

} // namespace

bool TQVRParserStruct::ExchangeVectorValue(std::span<Single> AValue, std::string_view AKey, int ACount)
{
  // ForceFor is used only when storing, so that loading an absent key adds no empty node to the
  // tree.
  const bool S = Storing();
  return ParserExchangeCompound(S ? ForceFor(AKey) : NodeFor(AKey), S, ParserVectorNames, AValue, ACount);
}

bool TQVRParserStruct::ExchangeColorValue(std::span<Single> AValue, std::string_view AKey, int ACount)
{
  const bool S = Storing();
  return ParserExchangeCompound(S ? ForceFor(AKey) : NodeFor(AKey), S, ParserColorNames, AValue, ACount);
}

bool TQVRParserStruct::ExchangeVectorValue(TVector4f& AValue, std::string_view AKey, int ACount)
{
  return ExchangeVectorValue(std::span<Single>(&AValue.X, 4), AKey, ACount);
}

bool TQVRParserStruct::ExchangeAffineVectorValue(TVector3f& AValue, std::string_view AKey, int ACount)
{
  return ExchangeVectorValue(std::span<Single>(&AValue.X, 3), AKey, ACount);
}

bool TQVRParserStruct::ExchangeColorValue(TVector4f& AValue, std::string_view AKey, int ACount)
{
  return ExchangeColorValue(std::span<Single>(&AValue.X, 4), AKey, ACount);
}

bool TQVRParserStruct::ExchangeStrings(std::vector<String>& AList, std::string_view AKey, bool APrefixed)
{
  if (Storing()) {
    SetStrings(AKey, std::span<const String>(AList), APrefixed);
    return false;
  }
  AList = GetStrings(AKey, APrefixed);
  return NodeFor(AKey) != nullptr;
}

// --- own value -------------------------------------------------------------------------------

bool TQVRParserStruct::GetAsBoolean() const { return ParserTextIsTrue(FValue); }

// Parses the value without the rule of GetIntValue: "00" gives 0 here. A text that is no number
// gives -1, which a stored -1 gives as well.
Integer TQVRParserStruct::GetAsInteger() const
{
  Integer V = 0;
  return ParserParseInteger(FValue, V) ? V : -1;
}

Single TQVRParserStruct::GetAsFloat() const
{
  Extended V = 0;
  return TryTextToFloat(FValue, V) ? static_cast<Single>(V) : -1.0f;
}

WideString TQVRParserStruct::GetAsWideString() const { return ParserTextToWide(FValue); }
void TQVRParserStruct::SetAsBoolean(bool AValue) { FValue = TQVRDC_Boolean::ValueToText(AValue); }
void TQVRParserStruct::SetAsInteger(Integer AValue) { FValue = TQVRDC_Integer::ValueToText(AValue); }
// Why "." always: the class library here has no locale decimal separator, and files must read back
// on every machine.
void TQVRParserStruct::SetAsFloat(Single AValue) { FValue = FloatToTextDot(AValue); }
void TQVRParserStruct::SetAsWideString(const WideString& AValue) { FValue = ParserWideToText(AValue); }

// --- binary node form ------------------------------------------------------------------------

namespace {

void ParserPutInt(String& AOut, Integer AValue)
{
  const uint32_t U = static_cast<uint32_t>(AValue);
  const char B[4] = {static_cast<char>(U), static_cast<char>(U >> 8), static_cast<char>(U >> 16), static_cast<char>(U >> 24)};
  AOut.append(B, 4);
}

// Name length, name, value length, value, number of children, then the children in the same form.
// A node "A" with the value "12" and no children takes 4 + 1 + 4 + 2 + 4 = 15 bytes.
void ParserPutNode(String& AOut, const TQVRParserStruct* ANode)
{
  ParserPutInt(AOut, static_cast<Integer>(ANode->Name().size()));
  AOut += ANode->Name();
  ParserPutInt(AOut, static_cast<Integer>(ANode->Value().size()));
  AOut += ANode->Value();
  ParserPutInt(AOut, ANode->Count());
  for (int I = 0; I < ANode->Count(); ++I)
    ParserPutNode(AOut, ANode->Items(I));
}

} // namespace

// Reads node forms from a stream, checking every length and count against the bytes left.
class TQVRParserBinaryReader
{
public:
  // Counts from the stream's present position, so a reader can be made after the first bytes of a
  // document have been read.
  explicit TQVRParserBinaryReader(TStream* AStream)
    : FStream(AStream), FLeft(std::max<Int64>(0, AStream->Size() - AStream->Position())) {}

  bool ReadInt(Integer& AValue)
  {
    Byte B[4];
    if (FLeft < 4 || FStream->Read(B, 4) != 4)
      return false;
    FLeft -= 4;
    AValue = static_cast<Integer>(uint32_t(B[0]) | uint32_t(B[1]) << 8 | uint32_t(B[2]) << 16 | uint32_t(B[3]) << 24);
    return true;
  }

  bool ReadText(String& AText)
  {
    Integer N = 0;
    if (!ReadInt(N))
      return false;
    if (N <= 0) {
      AText.clear();
      return true;
    }
    // Tested before the resize, so a broken length cannot ask for memory that the stream has no
    // bytes for.
    if (N > FLeft)
      return false;
    AText.resize(static_cast<size_t>(N));
    if (FStream->Read(AText.data(), N) != N)
      return false;
    FLeft -= N;
    return true;
  }

  // Each node needs at least its three 4-byte fields.
  bool CountFits(Integer ACount) const { return ACount >= 0 && ACount <= FLeft / 12; }

  // Depth is counted from the node passed first, nodes over the reader's whole life, so all
  // sections of a document share one limit. Children are made below ANode before they are read;
  // after a failure they belong to the tree and are freed with it.
  bool ReadNode(TQVRParserStruct* ANode, int ADepth)
  {
    if (ADepth > cParserMaxDepth || ++FNodes > cParserMaxNodes)
      return false;
    ANode->Clear();
    Integer Count = 0;
    if (!ReadText(ANode->FName) || !ReadText(ANode->FValue) || !ReadInt(Count) || !CountFits(Count))
      return false;
    ANode->FChildren.reserve(static_cast<size_t>(Count));
    for (Integer I = 0; I < Count; ++I)
      if (!ReadNode(new TQVRParserStruct(ANode), ADepth + 1))
        return false;
    return true;
  }

private:
  TStream* FStream;        // not owned
  Int64 FLeft;
  Int64 FNodes = 0;
};

bool TQVRParserStruct::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return false;
  String Bytes;
  SaveToBytes(Bytes);
  AStream->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  return true;
}

void TQVRParserStruct::SaveToBytes(String& AOut) const
{
  ParserPutNode(AOut, this);
}

// Replaces the name, value and children with the node form at the stream's position; the parent
// and the place among its siblings stay. After a broken form the node has neither children nor a
// value.
bool TQVRParserStruct::LoadFromStream(TStream* AStream)
{
  Clear();
  if (!AStream)
    return false;
  TQVRParserBinaryReader Reader(AStream);
  if (Reader.ReadNode(this, 0))
    return true;
  Clear();
  return false;
}

// --- documents -------------------------------------------------------------------------------

TQVRParserEx::TQVRParserEx() = default;

TQVRParserEx::~TQVRParserEx()
{
  Clear();
}

void TQVRParserEx::Clear()
{
  std::vector<TQVRParserStruct*> Sections;
  Sections.swap(FSections);
  for (TQVRParserStruct* Section : Sections)
    TQVRParserStruct::FreeOrphan(Section);
}

TQVRParserStruct* TQVRParserEx::Section(int AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FSections[static_cast<size_t>(AIndex)] : nullptr;
}

// Without a node it makes an empty section. A node whose document is already this one is returned
// where it stands; any other leaves its old owner and belongs, with its subtree, to this document.
TQVRParserStruct* TQVRParserEx::AddSection(TQVRParserStruct* ANode)
{
  if (!ANode) {
    ANode = new TQVRParserStruct(nullptr);
    ANode->FDocument = this;
    FSections.push_back(ANode);
    return ANode;
  }
  if (ANode->FDocument == this)
    return ANode;
  ANode->Unlink();
  ANode->SetDocumentTree(this);
  FSections.push_back(ANode);
  return ANode;
}

// The caller owns the section afterwards, and without a document its nodes count as storing.
void TQVRParserEx::RemoveSection(TQVRParserStruct* ANode)
{
  const auto It = std::find(FSections.begin(), FSections.end(), ANode);
  if (It == FSections.end())
    return;
  FSections.erase(It);
  ANode->SetDocumentTree(nullptr);
}

// --- text form: writing ----------------------------------------------------------------------

namespace {

// Such names are written in brackets, "[*]" or "[12]", without a dot before them; the reader takes
// brackets as dots.
bool ParserIsIndexName(const String& AName)
{
  if (AName.empty())
    return false;
  if (AName[0] == '*')
    return true;
  return std::all_of(AName.begin(), AName.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// Writes a section's nodes as key lines and blocks. A single chain of nodes collapses into one
// dotted key, a node with several children opens a block; where that text would not read back
// into the same tree, the writer takes the form that does:
// - a node whose subtree holds no value writes nothing, and is not counted as a child (an empty
//   block would read back as a node that then writes nothing);
// - a key that would begin with "/" (a comment) is written with a leading ".";
// - a node whose key holds ":" cannot head a block (the colon would end the key), nor can a block
//   open deeper than the reader accepts: its children are written with its key in front;
// - a "*" node makes a new node on every line that names it, so a "*" with one child whose chain
//   takes more than one line opens a block.
class TParserTextWriter
{
public:
  explicit TParserTextWriter(String& AOut) : FOut(AOut) {}

  void WriteSection(const TQVRParserStruct* ASection)
  {
    // Only the children are written: a section's own name and value have no place in the text
    // form. The prefix begins with the line break, so each line ends the one before it.
    for (int I = 0; I < ASection->Count(); ++I)
      WriteNode(ASection->Items(I), "\r\n   ", String(), false, 1);
  }

private:
  // The answer is kept per node, because WriteNode and ChainLines ask again at each level and
  // would otherwise walk deep branches over and over. The tree must not change while the writer is
  // in use.
  bool Written(const TQVRParserStruct* ANode)
  {
    const auto Found = FWritten.find(ANode);
    if (Found != FWritten.end())
      return Found->second;
    bool Result = ANode->HasValue();
    for (int I = 0; I < ANode->Count() && !Result; ++I)
      Result = Written(ANode->Items(I));
    FWritten.emplace(ANode, Result);
    return Result;
  }

  std::vector<const TQVRParserStruct*> WrittenChildren(const TQVRParserStruct* ANode)
  {
    std::vector<const TQVRParserStruct*> Children;
    for (int I = 0; I < ANode->Count(); ++I)
      if (Written(ANode->Items(I)))
        Children.push_back(ANode->Items(I));
    return Children;
  }

  static bool HasColon(const TQVRParserStruct* ANode) { return ANode->Name().find(':') != String::npos; }

  // The key lines ANode takes when written after a key that holds a colon or not (AColon).
  int ChainLines(const TQVRParserStruct* ANode, bool AColon)
  {
    // Counts by the choices WriteNode makes, so a change to one needs the other: a value takes a
    // line, a block counts as one, and after a colon, where no block can open, the lines of all
    // children add up.
    AColon = AColon || HasColon(ANode);
    const auto Found = FLines[AColon].find(ANode);
    if (Found != FLines[AColon].end())
      return Found->second;
    const std::vector<const TQVRParserStruct*> Children = WrittenChildren(ANode);
    int Lines = ANode->HasValue() ? 1 : 0;
    if (Children.size() == 1) {
      const int Below = ChainLines(Children[0], AColon);
      Lines += ANode->Name() == "*" && !ANode->HasValue() && Below > 1 && !AColon ? 1 : Below;
    } else if (Children.size() >= 2 && !AColon)
      ++Lines;
    else
      for (const TQVRParserStruct* Child : Children)
        Lines += ChainLines(Child, AColon);
    FLines[AColon].emplace(ANode, Lines);
    return Lines;
  }

  // ALead: the key of the chain this node continues (empty at the start of a line's key).
  void WriteNode(const TQVRParserStruct* ANode, const String& APrefix, const String& ALead, bool AColon, int ADepth)
  {
    if (!Written(ANode))
      return;
    // The first key of a line stands alone and later ones join it: below "List", the item "0"
    // gives "List[0]" and the child "Size" gives "List.Size".
    String Key;
    if (ParserIsIndexName(ANode->Name()))
      Key = ALead + "[" + ANode->Name() + "]";
    else if (ALead.empty())
      Key = ANode->Name();
    else
      Key = ALead + "." + ANode->Name();
    if (!Key.empty() && Key[0] == '/')
      Key.insert(0, 1, '.');
    AColon = AColon || HasColon(ANode);
    // A node with both a value and children gets its value line first and then leads the
    // children's text; on reading, ForceKey finds the named node again and joins the two.
    if (ANode->HasValue()) {
      FOut += APrefix;
      FOut += Key;
      FOut += " = ";
      FOut += ANode->Value();
    }
    const std::vector<const TQVRParserStruct*> Children = WrittenChildren(ANode);
    const bool CanOpenBlock = !AColon && ADepth < cParserMaxDepth;
    bool Block = Children.size() >= 2 && CanOpenBlock;
    // For an item "*" without a value whose only child A = 1 holds B = 2, ChainLines gives 2, so a
    // block opens; the lines "[*].A = 1" and "[*].A.B = 2" would read back as two items.
    if (Children.size() == 1 && ANode->Name() == "*" && !ANode->HasValue() && CanOpenBlock)
      Block = ChainLines(Children[0], AColon) > 1;
    // Without a block the children go on with the key so far: Size with the single child X = 5
    // becomes "Size.X = 5". With a second child Y, "Size : struct.begin" opens a block where "X =
    // 5" has its own line.
    if (!Block) {
      for (const TQVRParserStruct* Child : Children)
        WriteNode(Child, APrefix, Key, AColon, ADepth);
      return;
    }
    FOut += APrefix;
    FOut += Key;
    FOut += " : struct.begin";
    const String Inner = APrefix + "   ";
    for (const TQVRParserStruct* Child : Children)
      WriteNode(Child, Inner, String(), false, ADepth + 1);
    FOut += APrefix;
    FOut += "struct.end";
  }

  String& FOut;
  std::unordered_map<const TQVRParserStruct*, bool> FWritten;
  std::unordered_map<const TQVRParserStruct*, int> FLines[2];
};

} // namespace

String TQVRParserEx::SaveToText()
{
  // Stays set after the call, so the exchange methods write into the nodes until a load clears it.
  FStoring = true;
  String Out;
  TParserTextWriter Writer(Out);
  for (const TQVRParserStruct* Section : FSections) {
    Out += "section.begin";
    Writer.WriteSection(Section);
    Out += "\r\nsection.end\r\n\r\n";
  }
  return Out;
}

bool TQVRParserEx::SaveToStream(TStream* AStream)
{
  if (!AStream)
    return false;
  const String Text = SaveToText();
  AStream->WriteBuffer(Text.data(), static_cast<Int64>(Text.size()));
  return true;
}

bool TQVRParserEx::SaveToFile(const String& AFileName)
{
  const String Folder = ExtractFilePath(AFileName);
  if (!Folder.empty() && !CreateFolderPath(Folder))
    return false;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate, false);
  if (!Stream)
    return false;
  // An exception raised while writing goes to the log and becomes the result false.
  try {
    return SaveToStream(Stream.get());
  } catch (const Exception& E) {
    DebugErrorLog(E.Message());
    return false;
  }
}

bool TQVRParserEx::SaveBinaryToStream(TStream* AStream)
{
  if (!AStream)
    return false;
  FStoring = true;
  // These four bytes are what ReadBinaryDocument compares. Whole nodes follow the count, so a
  // section's own name and value are kept here, unlike in the text form.
  String Bytes("\x14\x15\x16\x17", 4);
  ParserPutInt(Bytes, Count());
  for (const TQVRParserStruct* Section : FSections)
    Section->SaveToBytes(Bytes);
  AStream->WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
  return true;
}

// --- text form: reading ----------------------------------------------------------------------

namespace {

// Comments and bare words are both passed over inside a block, but a bare word outside a section
// makes the load fail.
enum TParserLexemeKind { plkComment, plkAssignment, plkKeyword, plkBareWord };

struct TParserLexeme
{
  TParserLexemeKind Kind = plkComment;
  std::string_view Key;
  std::string_view Text;      // value of an assignment, word of a keyword line
};

TParserLexeme ParseLexeme(std::string_view ALine)
{
  TParserLexeme L;
  const std::string_view T = ParserTrim(ALine);
  if (T.empty() || T[0] == '/')
    return L;
  // The first "=" is sought before any ":", so "a:b = c=d" assigns "c=d" to the key "a:b". This is
  // why the writer can still put a key with a colon on a value line.
  const size_t Eq = T.find('=');
  if (Eq != std::string_view::npos) {
    L.Kind = plkAssignment;
    L.Key = ParserTrim(T.substr(0, Eq));
    L.Text = ParserTrim(T.substr(Eq + 1));
    return L;
  }
  const size_t Colon = T.find(':');
  if (Colon != std::string_view::npos) {
    L.Kind = plkKeyword;
    L.Key = ParserTrim(T.substr(0, Colon));
    L.Text = ParserTrim(T.substr(Colon + 1));
    return L;
  }
  if (ParserSameText(T, "section.begin") || ParserSameText(T, "section.end") || ParserSameText(T, "struct.begin") ||
      ParserSameText(T, "struct.end")) {
    L.Kind = plkKeyword;
    L.Text = T;
    return L;
  }
  L.Kind = plkBareWord;
  return L;
}

// Shared by all sections of one load: Nodes adds up over the whole text. ErrorLine is an index
// from 0, while the line numbers set on nodes start at 1.
struct TParserTextReader
{
  std::vector<std::string_view> Lines;
  Int64 Nodes = 0;
  int ErrorLine = -1;

  // Forces each dotted part ("[" and "]" count as dots, empty and blank parts skipped) below ANode.
  TQVRParserStruct* ForceLexemeKey(std::string_view AKey, TQVRParserStruct* ANode)
  {
    // Stays null until a part is found, so a key without one, such as "[]", returns nullptr just
    // as the node limit does; ParseBlock tells the two apart by Nodes.
    TQVRParserStruct* Node = nullptr;
    size_t I = 0;
    // For "List[0].Name" the parts are "List", "0", an empty one between "]" and ".", and "Name".
    // Each goes to ForceKey alone, so a "*" part makes a new item on every line that names it.
    while (I <= AKey.size()) {
      size_t E = I;
      while (E < AKey.size() && AKey[E] != '.' && AKey[E] != '[' && AKey[E] != ']')
        ++E;
      // A part of blanks and control characters only is empty too (ForceKey would trim it to an
      // empty name, which no text can write back).
      const std::string_view Part = ParserTrim(AKey.substr(I, E - I));
      if (!Part.empty()) {
        // Counts every part, also one whose node exists already, so the limit bounds the work on
        // long keys too.
        if (++Nodes > cParserMaxNodes)
          return nullptr;
        Node = (Node ? Node : ANode)->ForceKey(Part);
      }
      I = E + 1;
    }
    return Node;
  }

  // Reads lines from AFirst into ANode up to the closing word; AEnd receives its line index.
  bool ParseBlock(TQVRParserStruct* ANode, size_t AFirst, std::string_view ACloseWord, int ADepth, size_t& AEnd)
  {
    for (size_t J = AFirst; J < Lines.size(); ++J) {
      const TParserLexeme L = ParseLexeme(Lines[J]);
      switch (L.Kind) {
        case plkComment:
        case plkBareWord:
          break;
        case plkAssignment:
          // An assignment without a usable key is passed over; only the node limit ends the load
          // here.
          if (TQVRParserStruct* Target = ForceLexemeKey(L.Key, ANode)) {
            Target->SetValue(String(L.Text));
            Target->SetLine(static_cast<int>(J + 1));
          }
          else if (Nodes > cParserMaxNodes)
            return Fail(J);
          break;
        case plkKeyword:
          // Apart from this closing word, the only keyword a block accepts is a "struct.begin"
          // with a key and within the depth limit; a "section.begin" or the wrong closing word
          // fails.
          if (ParserSameText(L.Text, ACloseWord)) {
            AEnd = J;
            return true;
          }
          if (ParserSameText(L.Text, "struct.begin") && !L.Key.empty() && ADepth < cParserMaxDepth) {
            TQVRParserStruct* Target = ForceLexemeKey(L.Key, ANode);
            if (!Target)
              return Fail(J);
            Target->SetLine(static_cast<int>(J + 1));
            // J receives the line of the inner closing word, so the loop goes on right behind the
            // nested block.
            if (!ParseBlock(Target, J + 1, "struct.end", ADepth + 1, J))
              return false;
            break;
          }
          return Fail(J);
      }
    }
    // The lines ran out before the closing word, and the last one is reported.
    return Fail(Lines.empty() ? 0 : Lines.size() - 1);
  }

  bool Fail(size_t ALine)
  {
    ErrorLine = static_cast<int>(ALine);
    return false;
  }
};

} // namespace

// Drops the sections read so far, so a failed load leaves an empty document. FErrorLine is not
// touched by Clear and stays for the caller; the engine program writes no log line.
void TQVRParserEx::FailLoad(int ALine)
{
  FErrorLine = ALine;
  if (ProgramKind() != pkEngine)
    DebugErrorLogFmt("Parser load error : line %d", ALine);
  Clear();
}

bool TQVRParserEx::LoadFromText(std::string_view AText)
{
  Clear();
  FStoring = false;
  FErrorLine = -1;
  const size_t Nul = AText.find('\0');
  if (Nul != std::string_view::npos)
    AText = AText.substr(0, Nul);
  TParserTextReader Reader;
  Reader.Lines = ParserSplitLines(AText);
  // Between sections only empty lines and comments may stand. Depth starts at 1 here as in
  // WriteSection, so both sides reach the limit at the same level.
  for (size_t I = 0; I < Reader.Lines.size(); ++I) {
    const TParserLexeme L = ParseLexeme(Reader.Lines[I]);
    if (L.Kind == plkComment)
      continue;
    if (L.Kind != plkKeyword || !ParserSameText(L.Text, "section.begin")) {
      FailLoad(static_cast<int>(I));
      return false;
    }
    size_t End = 0;
    TQVRParserStruct* Section = AddSection();
    Section->SetLine(static_cast<int>(I + 1));
    if (!Reader.ParseBlock(Section, I + 1, "section.end", 1, End)) {
      FailLoad(Reader.ErrorLine);
      return false;
    }
    I = End;
  }
  return true;
}

// Leaves the stream behind the bytes it compared, so after brNotBinary the caller must go back
// itself. Sections are added before they are read, so after brBroken the document can hold a part
// of them.
TQVRParserEx::TBinaryResult TQVRParserEx::ReadBinaryDocument(TStream* AStream)
{
  static const Byte Magic[4] = {0x14, 0x15, 0x16, 0x17};
  for (const Byte M : Magic) {
    Byte B = 0;
    if (AStream->Read(&B, 1) != 1 || B != M)
      return brNotBinary;
  }
  TQVRParserBinaryReader Reader(AStream);
  Integer Sections = 0;
  if (!Reader.ReadInt(Sections) || !Reader.CountFits(Sections))
    return brBroken;
  for (Integer I = 0; I < Sections; ++I)
    if (!Reader.ReadNode(AddSection(), 0))
      return brBroken;
  return brLoaded;
}

// Adds to the sections already there and leaves FStoring alone, unlike LoadFromStream, which
// starts from an empty document in loading mode.
bool TQVRParserEx::LoadBinaryFromStream(TStream* AStream)
{
  if (!AStream)
    return false;
  return ReadBinaryDocument(AStream) == brLoaded;
}

// The section still belongs to this document and goes with it; a document without sections gives
// nullptr too.
TQVRParserStruct* TQVRParserEx::LoadFirstSection(TStream* AStream)
{
  return AStream && LoadFromStream(AStream) ? Section(0) : nullptr;
}

// Tries the binary form first and takes a stream without its opening bytes as text. A binary
// document that proves broken is not tried as text.
bool TQVRParserEx::LoadFromStream(TStream* AStream)
{
  Clear();
  FStoring = false;
  if (!AStream)
    return false;
  try {
    const Int64 Start = AStream->Position();
    switch (ReadBinaryDocument(AStream)) {
      case brLoaded:
        return true;
      case brBroken:
        if (ProgramKind() != pkEngine)
          DebugErrorLog("Parser load error : broken binary document");
        Clear();
        return false;
      case brNotBinary:
        break;
    }
    Clear();
    // The check for the binary form has used up to four bytes, so the text is read from Start
    // again.
    AStream->SetPosition(Start);
    const Int64 Left = std::max<Int64>(0, AStream->Size() - Start);
    String Text(static_cast<size_t>(Left), '\0');
    Int64 Got = 0;
    // One read may return less than asked and takes an Integer count, hence the loop over pieces
    // of at most 1 << 30 bytes; if the stream ends early, Text is cut to what arrived.
    while (Got < Left) {
      const Integer N = AStream->Read(Text.data() + Got, static_cast<Integer>(std::min<Int64>(Left - Got, 1 << 30)));
      if (N <= 0)
        break;
      Got += N;
    }
    Text.resize(static_cast<size_t>(Got));
    return LoadFromText(Text);
  } catch (const Exception& E) {
    DebugErrorLog(E.Message());
    Clear();
    return false;
  }
}

bool TQVRParserEx::LoadFromFile(const String& AFileName)
{
  // Cleared before the file is looked for, so a missing file leaves an empty document rather than
  // the old one.
  Clear();
  if (!FileStreamExists(AFileName))
    return false;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyNone, false);
  if (!Stream)
    return false;
  return LoadFromStream(Stream.get());
}

// --- enumerations ----------------------------------------------------------------------------

namespace {

// Searches from the end, so of names equal but for case the last wins: looking for "A" in "A",
// "B", "a" gives 2.
template <class TName>
Integer ParserEnumIndex(std::span<const TName> ANames, std::string_view AName, Integer ADefault)
{
  for (size_t I = ANames.size(); I-- > 0;)
    if (ParserSameText(std::string_view(ANames[I]), AName))
      return static_cast<Integer>(I);
  return ADefault;
}

} // namespace

Integer EnumIndexOfName(std::span<const char* const> ANames, std::string_view AName, Integer ADefault)
{
  return ParserEnumIndex(ANames, AName, ADefault);
}

Integer EnumIndexOfName(std::span<const String> ANames, std::string_view AName, Integer ADefault)
{
  return ParserEnumIndex(ANames, AName, ADefault);
}

Integer EnumIndexOfName(std::span<const std::string_view> ANames, std::string_view AName, Integer ADefault)
{
  return ParserEnumIndex(ANames, AName, ADefault);
}

// For nodes that carry the enumeration name as their own name and a flag as value. AIndex stays as
// it was when the node is missing or not true, and becomes -1 when the name is not in ANames.
bool EnumIndexOfTrueNode(std::span<const char* const> ANames, const TQVRParserStruct* ANode, Integer& AIndex)
{
  if (!ANode || !ANode->GetAsBoolean())
    return false;
  AIndex = EnumIndexOfName(ANames, ANode->Name(), -1);
  return AIndex >= 0;
}

String WideToCodedText(const WideString& AValue) { return ParserWideToText(AValue); }
WideString CodedTextToWide(std::string_view AText) { return ParserTextToWide(AText); }
