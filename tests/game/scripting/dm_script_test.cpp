#include "game/scripting/dm_script.h"

#include <gtest/gtest.h>

#include <fstream>

#include "game/scripting/handles.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "script/program.h"
#include "test_support.h"

namespace {

TDSProgram* DmFreedInRun = nullptr;
Integer DmRunsSeen = 0;

void DmFreeWhileRunning()
{
  ++DmRunsSeen;
  GetDMScript()->FreeProgram(DmFreedInRun);
}

} // namespace

TEST(TXHandleRegistry, AStaleForgedOrForeignHandleResolvesToNothing)
{
  static const TXHandleClass Unit{"TXUnit", &XHandleClassGameObject};
  TXHandleRegistry R;
  int A = 0, B = 0;
  const Cardinal HA = R.Register(&A, &Unit);
  EXPECT_NE(HA, 0u);
  EXPECT_EQ(HA & 0x80000000u, 0u);
  EXPECT_EQ(R.Resolve(HA, &Unit), &A);
  EXPECT_EQ(R.Resolve(HA, &XHandleClassGameObject), &A);   // a descendant passes for its ancestor
  EXPECT_EQ(R.Resolve(HA, &XHandleClassStateMachine), nullptr);
  R.Release(HA);
  const Cardinal HB = R.Register(&B, &Unit);                // the slot is reused, aged
  EXPECT_EQ(HB & TXHandleRegistry::IndexMask, HA & TXHandleRegistry::IndexMask);
  EXPECT_EQ(R.Resolve(HA, &Unit), nullptr);
  EXPECT_EQ(R.Resolve(HB, &Unit), &B);
  for (Cardinal Forged : {0u, 0xFFFFFFFFu, HB + 1, HB ^ (1u << 25), 0x80008000u})
    EXPECT_EQ(R.Resolve(Forged, &Unit), nullptr) << Forged;
  R.Release(HA);                                            // stale: ignored
  EXPECT_EQ(R.LiveCount(), 1);
  {
    TXScriptHandle Held;
    const Cardinal First = Held.Get(&A, &Unit);
    EXPECT_EQ(Held.Get(&B, &Unit), First);                  // made once
    EXPECT_EQ(XHandles().Resolve(Held.Value(), &Unit), &A);
  }
}

TEST(TXDMScript, AProgramFreedWhileItRunsIsFreedWhenItsOutermostRunReturns)
{
  TXDMScript* Host = GetDMScript();
  Host->RegisterRoutine("procedure TestFreeWhileRunning()", &DmFreeWhileRunning);
  DmFreedInRun = Host->CompileScript("TestFreeWhileRunning(); TestFreeWhileRunning();", 128);
  ASSERT_NE(DmFreedInRun, nullptr);
  ASSERT_FALSE(Host->ErrorFlag());
  DmFreedInRun->SetHostLink(&DmRunsSeen);
  Host->RunProgram(DmFreedInRun);
  EXPECT_EQ(DmRunsSeen, 2);
  EXPECT_FALSE(Host->ProgramRunning(DmFreedInRun));
  EXPECT_EQ(Host->RunDepth(), 0);

  std::vector<String> Log;
  TDebugLogSink Old = SetDebugLogSink([&](TDebugLogKind, const String& M) { Log.push_back(M); });
  EXPECT_EQ(Host->CreateFunction("procedure Broken(", 0x10000), nullptr);
  SetDebugLogSink(Old);
  ASSERT_EQ(Log.size(), 1u);
  EXPECT_EQ(Log[0], "TXDMScript.CreateFunction(procedure Broken()");
  EXPECT_EQ(Host->CastGameObject(0), nullptr);
}

TEST(TXDMScript, GlobalConstantsReplaceSymbolsAndVariablesNeverDo)
{
  TTempFolder T;
  const std::string File = (T.Path() / "global.cfg").string();
  std::ofstream(File, std::ios::binary) << "section.begin\r\n   MaxUnits = 200\r\n   Speed = 1.5\r\nsection.end\r\n"
                                           "section.begin\r\n   Score = Integer\r\n   speed = Single\r\n"
                                           "   Nothing = NoSuchType\r\nsection.end\r\n";
  TXDMScript Host;
  Host.LoadGlobal(NativeToEngineName(File));
  ASSERT_NE(Host.FindConstantSymbol("MaxUnits"), nullptr);
  ASSERT_NE(Host.FindConstantSymbol("Speed"), nullptr);
  ASSERT_NE(Host.FindVariable("Score"), nullptr);            // "speed" stays the constant
  EXPECT_EQ(Host.FindVariable("speed"), nullptr);
  EXPECT_EQ(Host.FindVariable("Nothing"), nullptr);

  std::ofstream(File, std::ios::binary) << "section.begin\r\n   Score = 7\r\nsection.end\r\n";
  Host.LoadGlobal(NativeToEngineName(File));
  EXPECT_EQ(Host.FindVariable("Score"), nullptr);            // the constant took the name
  EXPECT_NE(Host.FindConstantSymbol("Score"), nullptr);
  Host.LoadGlobal(NativeToEngineName((T.Path() / "absent.cfg").string()));
  EXPECT_NE(Host.FindConstantSymbol("MaxUnits"), nullptr);
}
