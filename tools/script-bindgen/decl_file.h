// decl_file.h - the declaration files of the binding units (classes/game/scripting/units/*.decl):
// reading them, checking every header with the script compiler's own parser and describing each
// function's calling convention, for the generator and the tests that count the units.
//   <position> TAB <builds> TAB <declaration text> TAB <routine> [TAB <failure note>]
// Blank lines and lines starting with "#" are skipped.
#pragma once

#include <vector>

#include "rtl/exceptions.h"

// A file that does not read or a line that does not hold: "<file>:<line>: <what>".
class EDeclFile : public Exception { public: using Exception::Exception; };

struct TDeclParam
{
  String Name;
  String Type;                                 // the script type name, as declared
  bool ByRef = false;                          // var
  String CppKind;                              // what the routine takes (binding_table.h)
};

struct TDeclEntry
{
  Integer Line = 0;                            // in its file, 1-based
  Integer Position = 0;
  String Builds;                               // "all", "engine" or "editor"
  String Text;
  String Routine;
  String FailureNote;
  // From the parsed header.
  String Name;
  bool IsFunction = false;
  String ResultType;                           // script type; empty for a procedure
  String CppResult;                            // "void" for a procedure
  std::vector<TDeclParam> Params;
  Integer StackBytes = 0;                      // what the routine removes with RET n

  bool BuiltIn(const String& AProgram) const { return Builds == "all" || Builds == AProgram; }
  // Where the caller finds the result: "EAX", "AL", "ST(0)", "receiver" or "none".
  String ResultChannel() const;
  // "Integer", "var Float", ... in declaration order, separated by ", ".
  String ParamKinds() const;
};

struct TDeclFile
{
  String FileName;                             // as given
  String Stem;                                 // "game_object"
  String UnitName;                             // "GameObject"
  String Summary;                              // the text after " - " of the first comment line
  std::vector<TDeclEntry> Entries;             // sorted by position
  Integer Count(const String& AProgram) const;
};

// Reads and checks a declaration file: the fields, the builds, unique positions and names, each
// header parsed by the compiler and its kinds among those host routines take. Throws EDeclFile.
TDeclFile ReadDeclFile(const String& AFileName);
// The unit name of a file stem: "game_object2" gives "GameObject2".
String DeclUnitName(const String& AStem);
// The string literal of a text for C++ source.
String DeclCppLiteral(const String& AText);
