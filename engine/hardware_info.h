// hardware_info.h - TXHardwareInfo: the machine the game runs on (processor features and clock,
// physical memory, the OpenGL implementation and the four capabilities the quality settings depend
// on), written to and read from "hardware.info". Every object is a fresh detection; the sources of
// the detection can be replaced (tests inject a processor, a system folder and a memory size).
// Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "rtl/types.h"

class TQVRContext;

struct TXCPUIDRegisters
{
  Cardinal EAX = 0, EBX = 0, ECX = 0, EDX = 0;
};

// The registers the identification instruction gives for a leaf and sub-leaf (all 0 for a leaf
// the processor lacks).
using TXCPUIDFunction = std::function<TXCPUIDRegisters(Cardinal ALeaf, Cardinal ASubLeaf)>;
TXCPUIDRegisters ProcessorCPUID(Cardinal ALeaf, Cardinal ASubLeaf);

struct TXHardwareSources
{
  TXCPUIDFunction CPUID;                 // empty: the processor's own instruction
  String SystemRoot = "/";               // native folder holding "sys" and "proc"
  std::function<Int64()> TotalPhysical;  // bytes; empty: the system's memory status
  bool DetectOpenGL = true;              // false: no context is made (as without a driver)
};

// The most dwTotalPhys can hold in the file: it is read back as a signed 32-bit number.
inline constexpr Int64 cHardwareMaxTotalPhys = 2147483647;

// "hardware.info" in the program folder when the game saves to its root, else in the save folder.
String HardwareInfoFileName(bool ASaveToGameRoot);

class TXHardwareInfo
{
public:
  explicit TXHardwareInfo(const TXHardwareSources& ASources = TXHardwareSources());
  ~TXHardwareInfo();                     // frees the detection context
  TXHardwareInfo(const TXHardwareInfo&) = delete;
  TXHardwareInfo& operator=(const TXHardwareInfo&) = delete;

  void DetectCPU();
  void DetectOpenGL();

  // From the OpenGL extension flags of the context used last (after construction: the detection's).
  bool GetFBOSupport() const;
  bool GetGLSLSupport() const;
  bool GetShadowSupport() const;
  bool GetShadowAmbientSupport() const;

  // Nothing for an empty name; else Version "2.0" and the keys of the description, in their order.
  // False when the file cannot be written.
  bool SaveToFile(const String& AFileName);
  // True when the file exists (disk or archive) and holds a section; then Version is the file's.
  bool LoadFromFile(const String& AFileName);

  const String& CPUVendor() const { return FCPUVendor; }
  bool MMX() const { return FMMX; }
  bool SSE() const { return FSSE; }
  bool SSE2() const { return FSSE2; }
  bool SSE3() const { return FSSE3; }
  bool SSE4() const { return FSSE4; }
  bool HTT() const { return FHTT; }
  bool AMDMMX() const { return FAMDMMX; }
  bool _3DNow() const { return F3DNow; }
  bool _3DNow2() const { return F3DNow2; }
  Integer NumLogicalProc() const { return FNumLogicalProc; }
  Integer NumCores() const { return FNumCores; }
  Cardinal MaxMhz() const { return FMaxMhz; }
  Cardinal CurrentMhz() const { return FCurrentMhz; }
  // Bytes of physical memory, full 64 bits (the file keeps at most cHardwareMaxTotalPhys).
  Int64 TotalPhys() const { return FTotalPhys; }
  const String& GLVendor() const { return FGLVendor; }
  const String& GLRenderer() const { return FGLRenderer; }
  const String& GLVersion() const { return FGLVersion; }
  const String& Version() const { return FVersion; }
  bool GLAvailable() const { return FGLAvailable; }

private:
  void DetectClock();

  TXHardwareSources FSources;
  String FCPUVendor;
  bool FMMX = false, FSSE = false, FSSE2 = false, FSSE3 = false, FSSE4 = false, FHTT = false;
  bool FAMDMMX = false, F3DNow = false, F3DNow2 = false;
  Integer FNumLogicalProc = 0;
  Integer FNumCores = 0;
  Cardinal FMaxMhz = 0;
  Cardinal FCurrentMhz = 0;
  Int64 FTotalPhys = 0;
  std::unique_ptr<TQVRContext> FViewer;  // the off-screen detection context
  String FGLVendor, FGLRenderer, FGLVersion;
  String FVersion;
  bool FGLAvailable = false;
};
