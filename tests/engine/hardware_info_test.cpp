/*
 * Checks what TXHardwareInfo detects, saves and loads. Most tests build it from fake sources: a
 * table of CPUID leaves, a folder standing in for the system root, a fixed memory size and no
 * OpenGL detection, so the expected values do not depend on the machine. Results are read through
 * the getters or from the saved document parsed again. The last test uses the default sources and
 * so needs a working OpenGL.
 */
#include "engine/hardware_info.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "qvrbase/core/parser.h"
#include "rtl/strings.h"
#include "shell_fixture.h"

namespace {

// A processor described by its identification leaves; every leaf asked is recorded.
struct TFakeProcessor
{
  std::map<Cardinal, TXCPUIDRegisters> Leaves;
  std::set<Cardinal> Asked;

  TXCPUIDFunction Function()
  {
    // The function holds a pointer to this processor, so the processor must outlive it and must
    // not be moved. The second argument, the subleaf, is ignored.
    return [this](Cardinal ALeaf, Cardinal) {
      Asked.insert(ALeaf);
      const auto It = Leaves.find(ALeaf);
      // A leaf missing from the table gives default registers. It still counts as asked, because
      // it was recorded before the lookup.
      return It == Leaves.end() ? TXCPUIDRegisters() : It->second;
    };
  }
};

// "GenuineIntel" with MMX, SSE, SSE2, HTT (8 logical), SSE3 and SSE4, 4 cores, AMD MMX and both 3DNow.
TFakeProcessor FullProcessor(Cardinal AMaxLeaf = 4)
{
  TFakeProcessor P;
  P.Leaves[0] = {AMaxLeaf, 0x756E6547, 0x6C65746E, 0x49656E69};   // EBX "Genu", ECX "ntel", EDX "ineI"
  // The fields run EAX, EBX, ECX, EDX. The 8 shifted by 16 sits in EBX bits 16 to 23, the logical
  // processor count, and EDX bit 28 is the HTT flag that makes the count meaningful.
  P.Leaves[1] = {0, 8u << 16, (1u << 0) | (1u << 9), (1u << 23) | (1u << 25) | (1u << 26) | (1u << 28)};
  // EAX bits 26 to 31 hold the number of cores less one, so 3 here stands for 4 cores.
  P.Leaves[4] = {3u << 26, 0, 0, 0};
  // The extended leaves have a maximum of their own, reported here, apart from AMaxLeaf in leaf 0.
  P.Leaves[0x80000000u] = {0x80000001u, 0, 0, 0};
  P.Leaves[0x80000001u] = {0, 0, 0, (1u << 22) | (1u << 30) | (1u << 31)};
  return P;
}

// The sources refer to AProcessor through the CPUID function, so callers pass a named processor
// that lives as long as the sources are used.
TXHardwareSources FakeSources(TFakeProcessor& AProcessor, const std::filesystem::path& ASystemRoot,
                              Int64 AMemory = Int64(2) << 30)
{
  TXHardwareSources S;
  S.CPUID = AProcessor.Function();
  S.SystemRoot = ASystemRoot.string();
  S.TotalPhysical = [AMemory] { return AMemory; };
  S.DetectOpenGL = false;
  return S;
}

class THardwareInfoTest : public ::testing::Test
{
protected:
  TShellFolder FFolder;
  std::filesystem::path System() const { return FFolder.Temp() / "system"; }
};

} // namespace

TEST_F(THardwareInfoTest, ReadsTheProcessorFlagsAndCountsFromItsIdentification)
{
  TFakeProcessor P = FullProcessor();
  const TXHardwareInfo Info(FakeSources(P, System()));
  EXPECT_EQ(Info.CPUVendor(), "GenuineIntel");
  EXPECT_TRUE(Info.MMX() && Info.SSE() && Info.SSE2() && Info.SSE3() && Info.SSE4() && Info.HTT());
  EXPECT_TRUE(Info.AMDMMX() && Info._3DNow() && Info._3DNow2());
  EXPECT_EQ(Info.NumLogicalProc(), 8);
  EXPECT_EQ(Info.NumCores(), 4);
}

TEST_F(THardwareInfoTest, CountsStayZeroWithoutHTTAndLeafFourIsAskedOnlyWhenItExists)
{
  TFakeProcessor NoHTT = FullProcessor();
  // Only the flag goes: leaf 1 still says 8 and leaf 4 still says 3, so the zeros below come from
  // the missing HTT and not from missing data.
  NoHTT.Leaves[1].EDX &= ~(1u << 28);
  TXHardwareInfo Plain(FakeSources(NoHTT, System()));
  EXPECT_EQ(Plain.NumLogicalProc(), 0);
  EXPECT_EQ(Plain.NumCores(), 0);
  ASSERT_TRUE(Plain.SaveToFile("hardware.info"));
  TQVRParserEx Document;
  const TQVRParserStruct* S = TShellFolder::Load(Document, FFolder.Program() / "hardware.info");
  ASSERT_NE(S, nullptr);
  EXPECT_EQ(S->GetValue("NumLogicalProc"), "0");
  EXPECT_EQ(S->GetValue("NumCores"), "0");

  // Leaf 4 stays in the table although the highest leaf is now 2, so a reader that ignored the
  // maximum would find 4 cores.
  TFakeProcessor Old = FullProcessor(2);
  const TXHardwareInfo Info(FakeSources(Old, System()));
  EXPECT_EQ(Info.NumLogicalProc(), 8);
  EXPECT_EQ(Info.NumCores(), 0);
  EXPECT_EQ(Old.Asked.count(4), 0u);
  EXPECT_EQ(Old.Asked.count(0x80000001u), 1u);
}

TEST_F(THardwareInfoTest, TakesTheClockOfTheFirstProcessorFromCpufreqElseCpuinfoElseZero)
{
  TFakeProcessor P = FullProcessor();
  // The two clocks differ to show which processor was read: 1800 is the first one, 3200 would be
  // the second.
  TShellFolder::Write(System() / "proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 1800.400\n\n"
                                                 "processor\t: 1\ncpu MHz\t\t: 3200.000\n");
  const TXHardwareInfo FromCpuinfo(FakeSources(P, System()));
  EXPECT_EQ(FromCpuinfo.MaxMhz(), 1800u);
  EXPECT_EQ(FromCpuinfo.CurrentMhz(), 1800u);

  // The cpufreq files count in kHz: 3600000 becomes 3600 MHz and 2400500 becomes 2400. The cpuinfo
  // file is still there, so these values also show that cpufreq wins.
  TShellFolder::Write(System() / "sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3600000\n");
  TShellFolder::Write(System() / "sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "2400500\n");
  TShellFolder::Write(System() / "sys/devices/system/cpu/cpu1/cpufreq/cpuinfo_max_freq", "4800000\n");
  const TXHardwareInfo FromCpufreq(FakeSources(P, System()));
  EXPECT_EQ(FromCpufreq.MaxMhz(), 3600u);
  EXPECT_EQ(FromCpufreq.CurrentMhz(), 2400u);

  const TXHardwareInfo Neither(FakeSources(P, FFolder.Temp() / "nothing"));
  EXPECT_EQ(Neither.MaxMhz(), 0u);
  EXPECT_EQ(Neither.CurrentMhz(), 0u);
}

TEST_F(THardwareInfoTest, WritesTheKeysInOrderAndCapsTheMemoryAtTheLargestSignedValue)
{
  TFakeProcessor P = FullProcessor();
  TShellFolder::Write(System() / "proc/cpuinfo", "cpu MHz\t: 2500.0\n");
  // 3 << 30 is 3221225472 bytes, above the signed 32-bit limit of 2147483647. The getter keeps the
  // full size; only the saved key is capped.
  TXHardwareInfo Info(FakeSources(P, System(), Int64(3) << 30));
  EXPECT_EQ(Info.TotalPhys(), Int64(3) << 30);
  ASSERT_TRUE(Info.SaveToFile("hardware.info"));
  EXPECT_EQ(Info.Version(), "2.0");
  TQVRParserEx Document;
  const TQVRParserStruct* S = TShellFolder::Load(Document, FFolder.Program() / "hardware.info");
  ASSERT_NE(S, nullptr);
  std::vector<String> Keys;
  for (int I = 0; I < S->Count(); ++I)
    Keys.push_back(S->Items(I)->Name());
  // Comparing whole lists fails on a missing, extra or misplaced key alike.
  EXPECT_EQ(Keys, (std::vector<String>{"Version", "MMX", "SSE", "SSE2", "SSE3", "SSE4", "HTT", "AMDMMX", "_3DNow",
                                       "_3DNow2", "MaxMhz", "CurrentMhz", "NumLogicalProc", "NumCores", "dwTotalPhys",
                                       "GLVendor", "GLRenderer", "GLVersion", "GLFBOSupport", "GLSLSupport",
                                       "GLShadowSupport", "GLShadowAmbientSupport"}));
  EXPECT_EQ(S->GetValue("Version"), "2.0");
  EXPECT_EQ(S->GetValue("MMX"), "True");
  EXPECT_EQ(S->GetValue("MaxMhz"), "2500");
  EXPECT_EQ(S->GetValue("dwTotalPhys"), "2147483647");
}

TEST_F(THardwareInfoTest, SavesNothingForAnEmptyNameAndReportsAFailedWrite)
{
  TFakeProcessor P = FullProcessor();
  TXHardwareInfo Info(FakeSources(P, System()));
  // An empty name counts as success, yet writes no file and leaves the version empty, whereas a
  // real save sets it to "2.0".
  EXPECT_TRUE(Info.SaveToFile(""));
  EXPECT_EQ(Info.Version(), "");
  EXPECT_FALSE(std::filesystem::exists(FFolder.Program() / "hardware.info"));
  // A plain file takes the place of the folder in the path, so the save cannot create anything
  // below it.
  TShellFolder::Write(FFolder.Program() / "blocker", "a file, not a folder");
  EXPECT_FALSE(Info.SaveToFile(".\\blocker\\hardware.info"));
}

TEST_F(THardwareInfoTest, LoadsAnyDescriptionWithASectionAndReadsOnlyItsVersion)
{
  TFakeProcessor P = FullProcessor();
  TXHardwareInfo Info(FakeSources(P, System()));
  EXPECT_FALSE(Info.LoadFromFile(".\\missing.info"));
  // A file with a comment but no section is refused like a missing one, and the version stays
  // empty.
  TShellFolder::Write(FFolder.Program() / "empty.info", "// nothing\r\n");
  EXPECT_FALSE(Info.LoadFromFile(".\\empty.info"));
  EXPECT_EQ(Info.Version(), "");
  // MMX is False here while the fake processor has it, which tells a value read from the file from
  // a detected one.
  TShellFolder::Write(FFolder.Program() / "old.info", "section.begin\r\n   Version = 1.0\r\n   MMX = False\r\nsection.end\r\n");
  EXPECT_TRUE(Info.LoadFromFile(".\\old.info"));
  EXPECT_EQ(Info.Version(), "1.0");
  EXPECT_TRUE(Info.MMX());                       // the live detection, not the file
  EXPECT_EQ(HardwareInfoFileName(true), ".\\hardware.info");
  EXPECT_EQ(HardwareInfoFileName(false), GetGameSaveFolder() + "hardware.info");
}

TEST_F(THardwareInfoTest, DetectsTheOpenGLImplementationAndItsCapabilities)
{
  const TXHardwareInfo Info;
  ASSERT_TRUE(Info.GLAvailable());
  EXPECT_FALSE(Info.GLVendor().empty());
  EXPECT_FALSE(Info.GLRenderer().empty());
  EXPECT_NE(Info.GLVersion().find('.'), String::npos);
  EXPECT_EQ(Info.GLVersion(), Trim(Info.GLVersion()));
  // Mesa offers every capability the quality settings ask about.
  EXPECT_TRUE(Info.GetFBOSupport());
  EXPECT_TRUE(Info.GetGLSLSupport());
  EXPECT_TRUE(Info.GetShadowSupport());
}
