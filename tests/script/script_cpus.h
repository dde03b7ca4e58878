// script_cpus.h - runs a test suite once on each processor a sandbox can use. The translated and
// native ones are skipped, with the reason, where this machine or build cannot run them.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "script/sandbox/sandbox.h"

class TScriptCpuTest : public testing::TestWithParam<TDSCpuKind>
{
protected:
  void SetUp() override
  {
    String Reason;
    if (GetParam() == ckNative && !DSNativeCpuAvailable(&Reason))
      GTEST_SKIP() << "no native back end here: " << Reason;
    if (GetParam() == ckTranslated && !DSTranslatedCpuAvailable(&Reason))
      GTEST_SKIP() << "no translated back end here: " << Reason;
  }
};

inline void PrintTo(TDSCpuKind AKind, std::ostream* AOut) { *AOut << DSCpuKindName(AKind); }
inline std::string ScriptCpuName(const testing::TestParamInfo<TDSCpuKind>& AInfo) { return DSCpuKindName(AInfo.param); }
inline auto ScriptCpus() { return testing::Values(ckTranslated, ckNative, ckEmulated); }
