// script_units_test.cpp - the binding units: each registers what its declaration file holds for the
// program it runs in, in position order, and nothing else.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/scripting/register_units.h"
#include "platform/program.h"
#include "script/symbols.h"
#include "tools/script-bindgen/decl_file.h"

namespace {

// The editor's count of each unit once it is complete.
struct TUnitCount
{
  const char* Name;
  Integer Editor;
};
const TUnitCount UnitFullCounts[] = {
  {"Camera", 138}, {"Environment", 84}, {"GameObject", 690}, {"GameObject2", 102}, {"Group", 338},
  {"Gui", 492}, {"Lan", 106}, {"Map", 90}, {"Misc", 154}, {"Player", 224}, {"Project", 269}, {"Sound", 88},
  {"StateMachine", 80}, {"Trigger", 15}, {"User", 55}, {"Behaviour", 129}, {"QueryMachine", 210},
  {"Parser", 79}, {"Editor", 32}, {"Debug", 5},
};

// Searches the sandbox's routines by guest address, since a host function is known here by its
// address alone. Returns an empty string when no routine has that address, and this then shows up
// as a mismatch against the expected declarations.
String UnitDeclaration(const TDSSandbox& ASandbox, const TDSFunction* AFunction)
{
  for (int I = 0; I < ASandbox.RoutineCount(); ++I)
    if (ASandbox.RoutineAddress(I) == TDSGuestAddress(AFunction->Address()))
      return ASandbox.RoutineDeclaration(I);
  return String();
}

} // namespace

TEST(XScriptUnits, EachUnitRegistersItsDeclarationFileForEachProgram)
{
  const std::filesystem::path Units = std::filesystem::path(TERVANE_SOURCE_DIR) / "classes/game/scripting/units";
  // The loop below indexes UnitFullCounts with the unit's number, so differing sizes have to stop
  // the test here.
  ASSERT_EQ(XScriptUnits().size(), std::size(UnitFullCounts));
  for (const TProgramKind Kind : {pkEditor, pkEngine}) {
    const String Program = ProgramKindName(Kind);
    SCOPED_TRACE(Program);
    TDSSandbox Sandbox(ckEmulated);
    TXDMScript Host(Sandbox);
    // The program kind is global state. It is put back right after registration, before an ASSERT
    // can leave the test early with the wrong kind still set.
    const TProgramKind Was = ProgramKind();
    SetProgramKind(Kind);
    XRegisterScriptUnits(Host);
    SetProgramKind(Was);
    // The host's functions, in order, must be the units' lines of this program, in order.
    std::vector<String> Expected;
    // Stays true only while each unit's declaration file holds its full editor count. One
    // unfinished unit switches off the totals check at the end, but not the comparison of the
    // registered lines.
    bool Complete = true;
    for (size_t U = 0; U < XScriptUnits().size(); ++U) {
      const TXScriptUnit& Unit = XScriptUnits()[U];
      SCOPED_TRACE(Unit.Name);
      EXPECT_STREQ(Unit.Name, UnitFullCounts[U].Name);
      const TDeclFile File = ReadDeclFile((Units / Unit.DeclFile).string());
      EXPECT_EQ(File.UnitName, Unit.Name);
      ASSERT_EQ(Unit.Table().size(), File.Entries.size());
      for (size_t I = 0; I < File.Entries.size(); ++I) {
        EXPECT_EQ(Unit.Table()[I].Position, File.Entries[I].Position);
        EXPECT_EQ(Unit.Table()[I].Text, File.Entries[I].Text);
        if (File.Entries[I].BuiltIn(Program))
          Expected.push_back(File.Entries[I].Text);
        if (Unit.EditorOnly) {
          EXPECT_EQ(File.Entries[I].Builds, "editor");
        }
      }
      Complete = Complete && File.Count("editor") == UnitFullCounts[U].Editor;
    }
    std::vector<String> Registered;
    for (int I = 0; I < Host.FunctionCount(); ++I)
      Registered.push_back(UnitDeclaration(Sandbox, Host.Function(I)));
    EXPECT_EQ(Registered, Expected);
    if (Complete) {
      // 3380 is the sum of the Editor column in UnitFullCounts, so a change to a row there has to
      // be carried over to this number.
      EXPECT_EQ(Host.FunctionCount(), Kind == pkEditor ? 3380 : 3383);
    }
  }
}
