/*
 * Turns a declaration file into a checked, sorted TDeclFile and supplies the naming and quoting
 * helpers that go with it. ReadDeclFile takes one line at a time, checks its fields, lets a script
 * unit shared by all lines parse the declaration, and hands the resulting function to
 * DeclDescribe, which derives the C++ types and stack size through the DeclKinds table. The first
 * line that fails throws EDeclFile, so a caller gets the whole file or nothing.
 */
#include "decl_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "rtl/format.h"
#include "rtl/strings.h"
#include "script/host_binding.h"
#include "script/symbols.h"
#include "script/units.h"

namespace {

// A kind host routines take: its C++ parameter form and its var form.
struct TDeclKind
{
  Byte Kind;
  const char* Param;
  const char* VarParam;
  const char* Result;                          // nullptr: not a result kind
};
// Char and Byte have no result form, so DeclDescribe takes them as parameters but refuses them as
// results. ResultChannel compares the Result texts literally, so a change to one here must be made
// there too.
const TDeclKind DeclKinds[] = {
  {hkInteger, "Integer", "TDSVar<Integer>", "Integer"},
  {hkFloat, "Single", "TDSVar<Single>", "Single"},
  {hkBoolean, "bool", "TDSVar<bool>", "bool"},
  {hkString, "const String&", "TDSVar<String>", "String"},
  {hkChar, "AnsiChar", "TDSVar<AnsiChar>", nullptr},
  {hkByte, "Byte", "TDSVar<Byte>", nullptr},
};

const TDeclKind* DeclKindOf(const TDSTypeBase* AType)
{
  const Byte Kind = DSHostKindOf(AType);
  for (const TDeclKind& K : DeclKinds)
    if (K.Kind == Kind)
      return &K;
  return nullptr;
}

// Keeps empty fields: two delimiters in a row give an empty field between them, one at the end
// gives an empty last field, and an empty line gives one empty field. The field count is thus
// always the number of delimiters plus one.
std::vector<String> DeclSplit(const String& ALine, char ADelimiter)
{
  std::vector<String> Fields;
  size_t Start = 0;
  for (;;) {
    const size_t End = ALine.find(ADelimiter, Start);
    Fields.push_back(ALine.substr(Start, End == String::npos ? String::npos : End - Start));
    if (End == String::npos)
      return Fields;
    Start = End + 1;
  }
}

[[noreturn]] void DeclFail(const String& AFile, Integer ALine, const String& AWhat)
{
  throw EDeclFile(Format("%s:%d: %s", AFile, ALine, AWhat));
}

// Fills the header's part of the entry from the function the compiler made of it.
void DeclDescribe(TDeclEntry& AEntry, const TDSFunction& AFunction, const String& AFile)
{
  // The entry's Line must be set before the call, since the failure messages below use it.
  AEntry.Name = AFunction.Name();
  AEntry.IsFunction = AFunction.RoutineKind() == rkFunction;
  TDSHostSignature Signature;
  for (int I = 0; I < AFunction.ParamCount(); ++I) {
    const TDSVariable* P = AFunction.Param(I);
    const TDeclKind* K = DeclKindOf(P->Type());
    if (!K)
      DeclFail(AFile, AEntry.Line, Format("parameter %s of %s is of type %s, which host routines do not take", P->Name(),
                                          AEntry.Name, P->Type()->Name()));
    const bool ByRef = P->HasFlag(dfByRef);
    AEntry.Params.push_back({P->Name(), P->Type()->Name(), ByRef, ByRef ? K->VarParam : K->Param});
    // Collected in step with Params, because the stack size at the end is computed from these
    // kinds and their by-reference marks.
    Signature.Params.push_back({K->Kind, ByRef});
  }
  AEntry.CppResult = "void";
  if (const TDSTypeBase* R = AFunction.ResultType()) {
    const TDeclKind* K = DeclKindOf(R);
    if (!K || !K->Result)
      DeclFail(AFile, AEntry.Line, Format("%s returns %s, which host routines do not give", AEntry.Name, R->Name()));
    AEntry.ResultType = R->Name();
    AEntry.CppResult = K->Result;
    Signature.Result = K->Kind;
  }
  AEntry.StackBytes = Signature.StackBytes();
}

} // namespace

// Goes by the C++ result type set by DeclDescribe. Once Integer, bool and Single are ruled out,
// String is the one result kind left in the table, and it goes through the receiver.
String TDeclEntry::ResultChannel() const
{
  if (!IsFunction)
    return "none";
  if (CppResult == "Integer")
    return "EAX";
  if (CppResult == "bool")
    return "AL";
  if (CppResult == "Single")
    return "ST(0)";
  return "receiver";
}

String TDeclEntry::ParamKinds() const
{
  String Text;
  for (const TDeclParam& P : Params) {
    if (!Text.empty())
      Text += ", ";
    Text += (P.ByRef ? "var " : "") + P.Type;
  }
  return Text;
}

// Lines marked "all" count for every program, so a name that no line mentions still gets their
// number.
Integer TDeclFile::Count(const String& AProgram) const
{
  return Integer(std::count_if(Entries.begin(), Entries.end(), [&](const TDeclEntry& E) { return E.BuiltIn(AProgram); }));
}

String DeclUnitName(const String& AStem)
{
  String Name;
  bool Upper = true;
  for (char C : AStem) {
    if (C == '_') {
      Upper = true;
      continue;
    }
    // The cast to Byte is needed because toupper is undefined for negative char values. A digit
    // passes unchanged but uses up the capital: "a_2b" gives "A2b".
    Name += Upper ? char(std::toupper(Byte(C))) : C;
    Upper = false;
  }
  return Name;
}

String DeclCppLiteral(const String& AText)
{
  String Literal = "\"";
  for (char C : AText) {
    const Byte B = Byte(C);
    if (C == '"' || C == '\\') {
      Literal += '\\';
      Literal += C;
    } else if (B < 32 || B >= 127) {
      // Octal with exactly three digits ends by itself: a tab followed by "1" becomes \0111, read
      // back as \011 and then 1, where a hex escape would swallow the digit.
      Literal += Format("\\%03o", Integer(B));
    } else {
      Literal += C;
    }
  }
  return Literal + "\"";
}

TDeclFile ReadDeclFile(const String& AFileName)
{
  std::ifstream In(AFileName, std::ios::binary);
  if (!In)
    throw EDeclFile(AFileName + ": cannot be read");
  TDeclFile File;
  File.FileName = AFileName;
  File.Stem = std::filesystem::path(AFileName).stem().string();
  File.UnitName = DeclUnitName(File.Stem);

  // The compiler's own unit parses each header, so a declaration it refuses, or a name declared
  // twice, fails here as it would at registration.
  std::unique_ptr<TDSUnit> Unit = TDSUnit::CreateUnit("DMScript", nullptr);
  std::map<Integer, Integer> Positions;        // position -> line
  String Line;
  for (Integer LineNo = 1; std::getline(In, Line); ++LineNo) {
    // The file is opened in binary mode, so the carriage return of a CRLF line is still there. It
    // goes before the blank-line test, which it would defeat, and before the split, where it would
    // stick to the last field.
    if (!Line.empty() && Line.back() == '\r')
      Line.pop_back();
    if (Line.empty())
      continue;
    if (Line[0] == '#') {
      const size_t Dash = Line.find(" - ");
      if (LineNo == 1 && Dash != String::npos)
        File.Summary = Line.substr(Dash + 3);
      continue;
    }
    const std::vector<String> Fields = DeclSplit(Line, '\t');
    if (Fields.size() < 4 || Fields.size() > 5)
      DeclFail(AFileName, LineNo, Format("%d fields; a line holds position, builds, declaration, routine and an "
                                         "optional failure note, separated by tabs",
                                         Integer(Fields.size())));
    TDeclEntry E;
    E.Line = LineNo;
    if (!TryStrToInt(Fields[0], E.Position) || E.Position < 0)
      DeclFail(AFileName, LineNo, "the position '" + Fields[0] + "' is no number of 0 or more");
    // A failed emplace leaves the first entry in place, so the message can name the line that
    // holds the position. Gaps between positions are accepted.
    if (const auto [It, New] = Positions.emplace(E.Position, LineNo); !New)
      DeclFail(AFileName, LineNo, Format("position %d is taken by line %d", E.Position, It->second));
    E.Builds = Fields[1];
    if (E.Builds != "all" && E.Builds != "engine" && E.Builds != "editor")
      DeclFail(AFileName, LineNo, "builds '" + E.Builds + "': all, engine or editor expected");
    E.Text = Fields[2];
    E.Routine = Fields[3];
    if (E.Routine.empty())
      DeclFail(AFileName, LineNo, "no routine");
    if (Fields.size() == 5)
      E.FailureNote = Fields[4];
    const TDSFunction* F = Unit->CreateFunction(E.Text, 1);
    if (!F)
      DeclFail(AFileName, LineNo, "the declaration '" + E.Text + "' does not parse or declares a name taken earlier in the unit");
    DeclDescribe(E, *F, AFileName);
    File.Entries.push_back(std::move(E));
  }
  // Lines may stand in any order in the file. Positions are unique by now, so there are no ties
  // and the unstable sort still gives one definite order.
  std::sort(File.Entries.begin(), File.Entries.end(),
            [](const TDeclEntry& A, const TDeclEntry& B) { return A.Position < B.Position; });
  return File;
}
