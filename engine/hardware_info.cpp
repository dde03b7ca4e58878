/*
 * Collects the processor features, clock, memory size and OpenGL strings of the machine and writes
 * them as one section of a parser document. The constructor runs the processor detection, which
 * also reads clock and memory, and then the OpenGL detection; SaveToFile writes what they stored.
 * Processor registers, memory size and the root of the system files come through FSources, so a
 * caller can replace them. The OpenGL support getters are different: they read the extension flags
 * at the moment of the call. LoadFromFile takes back only the version.
 */
#include "engine/hardware_info.h"

#include <cstdio>
#include <cstring>

#include "platform/hardware.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/opengl.h"
#include "rtl/format.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

bool HardwareBit(Cardinal AValue, int ABit)
{
  return (AValue >> ABit) & 1u;
}

// The first line of a small text file of the system, without its line end; false when unreadable.
bool HardwareReadFirstLine(const String& APath, String& ALine)
{
  FILE* F = std::fopen(APath.c_str(), "r");
  if (!F)
    return false;
  char Buffer[256];
  const bool Read = std::fgets(Buffer, sizeof Buffer, F) != nullptr;
  std::fclose(F);
  // An empty file ends here, since fgets finds nothing to read. A line longer than 255 characters
  // is cut, not refused.
  if (!Read)
    return false;
  ALine = Trim(Buffer);
  return true;
}

// A kHz figure of cpufreq as MHz; false when the file is missing or holds no number.
bool HardwareReadKHz(const String& APath, Cardinal& AMhz)
{
  String Line;
  Int64 KHz = 0;
  if (!HardwareReadFirstLine(APath, Line) || !TryStrToInt64(Line, KHz) || KHz <= 0)
    return false;
  // 3600000 kHz becomes 3600, and the cap keeps a huge figure from wrapping in 32 bits. AMhz is
  // written only on success, so DetectClock's zero survives a failed read.
  AMhz = Cardinal(std::min<Int64>(KHz / 1000, 0xFFFFFFFFll));
  return true;
}

// "cpu MHz : 2400.000" of the first processor in /proc/cpuinfo.
bool HardwareReadCpuinfoMhz(const String& APath, Cardinal& AMhz)
{
  FILE* F = std::fopen(APath.c_str(), "r");
  if (!F)
    return false;
  char Line[512];
  bool Found = false;
  while (!Found && std::fgets(Line, sizeof Line, F)) {
    if (std::strncmp(Line, "cpu MHz", 7) != 0)
      continue;
    const char* Colon = std::strchr(Line, ':');
    Extended Mhz = 0;
    // The upper bound keeps the rounded value within a Cardinal.
    if (Colon && TryStrToFloat(Trim(Colon + 1), Mhz) && Mhz > 0 && Mhz < 4294967295.0L) {
      AMhz = Cardinal(Round(Mhz));
      Found = true;
    }
    // The first "cpu MHz" line decides, even if its number is unusable; later processors are not
    // tried.
    break;
  }
  std::fclose(F);
  return Found;
}

String HardwareJoin(const String& ARoot, const char* ARelative)
{
  // An empty root means the real system: "" gives "/proc/cpuinfo", and "/tmp/x" gives
  // "/tmp/x/proc/cpuinfo". The replacement also guarantees that Root.back() has a character to
  // read.
  String Root = ARoot.empty() ? String("/") : ARoot;
  if (Root.back() != '/')
    Root += '/';
  return Root + ARelative;
}

} // namespace

String HardwareInfoFileName(bool ASaveToGameRoot)
{
  return ASaveToGameRoot ? String(".\\hardware.info") : GetGameSaveFolder() + "hardware.info";
}

TXCPUIDRegisters ProcessorCPUID(Cardinal ALeaf, Cardinal ASubLeaf)
{
  TXCPUIDRegisters R;
#if defined(__x86_64__) || defined(__i386__)
  // Leaves beyond the highest one of their range answer zeros rather than another leaf's data.
  const unsigned Highest = __get_cpuid_max(ALeaf & 0x80000000u, nullptr);
  // The top bit of the leaf selects the range, so leaf 4 is checked against the highest basic leaf
  // and 0x80000001 against the highest extended one.
  if (Highest == 0 || ALeaf > Highest)
    return R;
  unsigned A = 0, B = 0, C = 0, D = 0;
  __cpuid_count(ALeaf, ASubLeaf, A, B, C, D);
  R.EAX = A;
  R.EBX = B;
  R.ECX = C;
  R.EDX = D;
#else
  (void)ALeaf;
  (void)ASubLeaf;
#endif
  return R;
}

TXHardwareInfo::TXHardwareInfo(const TXHardwareSources& ASources) : FSources(ASources)
{
  // Must precede DetectCPU, which calls the source without checking it.
  if (!FSources.CPUID)
    FSources.CPUID = &ProcessorCPUID;
  DetectCPU();
  DetectOpenGL();
}

// The context DetectOpenGL made is kept until here. An exception leaving a destructor would end
// the program, hence the catch.
TXHardwareInfo::~TXHardwareInfo()
{
  if (FViewer) {
    try {
      FViewer->DestroyRenderContext();
    } catch (const Exception&) {
      // A context that cannot be released is dropped with the object.
    }
  }
}

void TXHardwareInfo::DetectCPU()
{
  const TXCPUIDRegisters Leaf0 = FSources.CPUID(0, 0);
  char Vendor[13] = {};
  // The vendor text is spread over EBX, EDX and ECX in that order: "Genu", "ineI", "ntel". The
  // thirteenth byte stays zero and ends the string.
  std::memcpy(Vendor + 0, &Leaf0.EBX, 4);
  std::memcpy(Vendor + 4, &Leaf0.EDX, 4);
  std::memcpy(Vendor + 8, &Leaf0.ECX, 4);
  FCPUVendor = Trim(Vendor);
  const Cardinal MaxLeaf = Leaf0.EAX;

  const TXCPUIDRegisters Leaf1 = MaxLeaf >= 1 ? FSources.CPUID(1, 0) : TXCPUIDRegisters();
  FMMX = HardwareBit(Leaf1.EDX, 23);
  FSSE = HardwareBit(Leaf1.EDX, 25);
  FSSE2 = HardwareBit(Leaf1.EDX, 26);
  FSSE3 = HardwareBit(Leaf1.ECX, 0);
  FSSE4 = HardwareBit(Leaf1.ECX, 9);
  FHTT = HardwareBit(Leaf1.EDX, 28);
  FNumLogicalProc = 0;
  FNumCores = 0;
  // Without the HTT bit both counts stay 0, which means not reported rather than no processor.
  // With it, bits 16 to 23 of EBX give the logical count, and leaf 4 holds the core figure less
  // one, so 7 there becomes 8.
  if (FHTT) {
    FNumLogicalProc = Integer((Leaf1.EBX >> 16) & 0xFF);
    // Leaf 4 exists only on processors whose highest leaf reaches it.
    if (MaxLeaf >= 4)
      FNumCores = Integer((FSources.CPUID(4, 0).EAX >> 26) & 0x3F) + 1;
  }

  const TXCPUIDRegisters Ext0 = FSources.CPUID(0x80000000u, 0);
  // Leaf 0x80000000 answers with the highest extended leaf; when that is too low, default
  // registers stand in for the missing one.
  const TXCPUIDRegisters Ext1 = Ext0.EAX >= 0x80000001u ? FSources.CPUID(0x80000001u, 0) : TXCPUIDRegisters();
  FAMDMMX = HardwareBit(Ext1.EDX, 22);
  F3DNow = HardwareBit(Ext1.EDX, 30);
  F3DNow2 = HardwareBit(Ext1.EDX, 31);

  DetectClock();
  FTotalPhys = FSources.TotalPhysical ? FSources.TotalPhysical() : GetMemoryStatus().TotalPhysical;
  if (FTotalPhys < 0)
    FTotalPhys = 0;
}

// Prefers the two cpufreq files and fills only the gaps from cpuinfo. With a maximum of 3600 read,
// no current figure and "cpu MHz : 2400.000", the result is 3600 and 2400; if cpuinfo fails too,
// the current clock becomes 3600. A maximum that neither source gives stays 0.
void TXHardwareInfo::DetectClock()
{
  FMaxMhz = 0;
  FCurrentMhz = 0;
  const String Root = FSources.SystemRoot;
  const bool MaxRead = HardwareReadKHz(HardwareJoin(Root, "sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"), FMaxMhz);
  const bool CurrentRead =
      HardwareReadKHz(HardwareJoin(Root, "sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq"), FCurrentMhz);
  if (MaxRead && CurrentRead)
    return;
  Cardinal Mhz = 0;
  if (HardwareReadCpuinfoMhz(HardwareJoin(Root, "proc/cpuinfo"), Mhz)) {
    if (!MaxRead)
      FMaxMhz = Mhz;
    if (!CurrentRead)
      FCurrentMhz = Mhz;
  } else if (MaxRead && !CurrentRead) {
    FCurrentMhz = FMaxMhz;
  }
}

void TXHardwareInfo::DetectOpenGL()
{
  // Cleared first, so a repeated detection that fails early does not keep the old answers.
  FGLAvailable = false;
  FGLVendor.clear();
  FGLRenderer.clear();
  FGLVersion.clear();
  if (!FSources.DetectOpenGL)
    return;
  try {
    if (!FViewer) {
      FViewer = QVRContextManager()->NewContext();
      if (!FViewer)
        return;
      // The tiny 16 x 16 surface is enough because nothing is drawn; the context only has to
      // answer string queries.
      FViewer->CreateOffscreen(nullptr, 16, 16);
    }
    if (!FViewer->IsValid())
      return;
    FViewer->Enter();
    auto Text = [](GLenum AName) {
      // Both the function pointer and the string it returns may be null; either way the field
      // becomes empty.
      const GLubyte* S = glGetString ? glGetString(AName) : nullptr;
      return Trim(S ? reinterpret_cast<const char*>(S) : "");
    };
    FGLVendor = Text(GL_VENDOR);
    FGLRenderer = Text(GL_RENDERER);
    FGLVersion = Text(GL_VERSION);
    FViewer->Leave();
    // Set last, after Leave, so true means the whole query ran without an exception.
    FGLAvailable = true;
  } catch (const Exception&) {
    FGLAvailable = false;
  }
}

bool TXHardwareInfo::GetFBOSupport() const
{
  return GL_EXT_framebuffer_object;
}

bool TXHardwareInfo::GetGLSLSupport() const
{
  return GL_ARB_shader_objects && GL_ARB_fragment_shader && GL_ARB_vertex_shader;
}

bool TXHardwareInfo::GetShadowSupport() const
{
  return GL_ARB_depth_texture && GL_ARB_shadow && GL_ARB_multitexture;
}

bool TXHardwareInfo::GetShadowAmbientSupport() const
{
  return GL_ARB_shadow_ambient;
}

bool TXHardwareInfo::SaveToFile(const String& AFileName)
{
  // An empty name means nothing to write and counts as success.
  if (AFileName.empty())
    return true;
  FVersion = "2.0";
  TQVRParserEx Document;
  TQVRParserStruct* S = Document.AddSection();
  S->SetValue("Version", FVersion);
  S->SetBoolValue("MMX", FMMX);
  S->SetBoolValue("SSE", FSSE);
  S->SetBoolValue("SSE2", FSSE2);
  S->SetBoolValue("SSE3", FSSE3);
  S->SetBoolValue("SSE4", FSSE4);
  S->SetBoolValue("HTT", FHTT);
  S->SetBoolValue("AMDMMX", FAMDMMX);
  S->SetBoolValue("_3DNow", F3DNow);
  S->SetBoolValue("_3DNow2", F3DNow2);
  // The clocks are unsigned and go out as text, because a figure above 2147483647 would not fit a
  // signed integer value.
  S->SetValue("MaxMhz", UIntToStr(FMaxMhz));
  S->SetValue("CurrentMhz", UIntToStr(FCurrentMhz));
  S->SetIntValue("NumLogicalProc", FNumLogicalProc);
  S->SetIntValue("NumCores", FNumCores);
  // Why the cap: readers take the value as a signed 32-bit number.
  S->SetIntValue("dwTotalPhys", Integer(std::min(FTotalPhys, cHardwareMaxTotalPhys)));
  S->SetValue("GLVendor", FGLVendor);
  S->SetValue("GLRenderer", FGLRenderer);
  S->SetValue("GLVersion", FGLVersion);
  S->SetBoolValue("GLFBOSupport", GetFBOSupport());
  S->SetBoolValue("GLSLSupport", GetGLSLSupport());
  S->SetBoolValue("GLShadowSupport", GetShadowSupport());
  S->SetBoolValue("GLShadowAmbientSupport", GetShadowAmbientSupport());
  return Document.SaveToFile(AFileName);
}

bool TXHardwareInfo::LoadFromFile(const String& AFileName)
{
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return false;
  TQVRParserEx Document;
  // The count check protects Section(0) from a document with no sections. On failure FVersion
  // keeps its former value.
  if (!Document.LoadFromFile(AFileName) || Document.Count() == 0)
    return false;
  FVersion = Document.Section(0)->GetValue("Version");
  return true;
}
