/*
 * Answers questions about the machine by asking the processor (cpuid), the C library and the Linux
 * kernel afresh on each call; nothing is cached. A failed query gives an empty text, a count of 1
 * or the status's default values instead of an exception.
 */
#include "platform/hardware.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

String HardwareTrimmed(const char* AText)
{
  String S = AText;
  const size_t B = S.find_first_not_of(' ');
  if (B == String::npos)
    return String();
  const size_t E = S.find_last_not_of(' ');
  // For "  AB " B is 2 and E is 3, so two characters are kept.
  return S.substr(B, E - B + 1);
}

// MemAvailable from /proc/meminfo in bytes; -1 when absent.
Int64 HardwareMemAvailable()
{
  FILE* F = std::fopen("/proc/meminfo", "r");
  if (!F)
    return -1;
  char Line[256];
  Int64 Result = -1;
  while (std::fgets(Line, sizeof(Line), F)) {
    long long KB = 0;
    // The result is 1 only when the label matched and a number followed; other lines are passed
    // over.
    if (std::sscanf(Line, "MemAvailable: %lld kB", &KB) == 1) {
      Result = Int64(KB) * 1024;
      break;
    }
  }
  std::fclose(F);
  return Result;
}

} // namespace

String CpuName()
{
#if defined(__x86_64__) || defined(__i386__)
  unsigned A, B, C, D;
  // Leaf 0x80000000 returns the highest extended leaf; the brand text needs 0x80000002 to
  // 0x80000004.
  if (!__get_cpuid(0x80000000u, &A, &B, &C, &D) || A < 0x80000004u)
    return String();
  // Three leaves of 16 bytes make 48 characters; the zeroed last byte ends the text.
  char Brand[49] = {};
  for (unsigned I = 0; I < 3; ++I) {
    __get_cpuid(0x80000002u + I, &A, &B, &C, &D);
    std::memcpy(Brand + I * 16 + 0, &A, 4);
    std::memcpy(Brand + I * 16 + 4, &B, 4);
    std::memcpy(Brand + I * 16 + 8, &C, 4);
    std::memcpy(Brand + I * 16 + 12, &D, 4);
  }
  return HardwareTrimmed(Brand);
#else
  return String();
#endif
}

String CpuVendor()
{
#if defined(__x86_64__) || defined(__i386__)
  unsigned A, B, C, D;
  if (!__get_cpuid(0, &A, &B, &C, &D))
    return String();
  char Vendor[13] = {};
  // The vendor text is spread over the registers in the order EBX, EDX, ECX.
  std::memcpy(Vendor + 0, &B, 4);
  std::memcpy(Vendor + 4, &D, 4);
  std::memcpy(Vendor + 8, &C, 4);
  return Vendor;
#else
  return String();
#endif
}

Integer CpuCount()
{
  const long N = sysconf(_SC_NPROCESSORS_ONLN);
  return N > 0 ? Integer(N) : 1;
}

TMemoryStatus GetMemoryStatus()
{
  TMemoryStatus Status;
  struct sysinfo Info;
  if (sysinfo(&Info) == 0) {
    // The kernel counts in units of mem_unit bytes; widening first keeps the product in 64 bits.
    Status.TotalPhysical = Int64(Info.totalram) * Info.mem_unit;
    Status.AvailablePhysical = Int64(Info.freeram + Info.bufferram) * Info.mem_unit;
  }
  // The kernel's own estimate, when present, replaces the sum above, which leaves out the page
  // cache.
  const Int64 Available = HardwareMemAvailable();
  if (Available >= 0)
    Status.AvailablePhysical = Available;
  return Status;
}
