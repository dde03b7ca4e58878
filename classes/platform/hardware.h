// hardware.h - what the machine is: processor name and count, physical memory.
#pragma once

#include "rtl/types.h"

// The processor's brand text from the identification instruction, trimmed; "" when it has none.
String CpuName();
// The processor's vendor text ("GenuineIntel", "AuthenticAMD", ...); "" when unknown.
String CpuVendor();
Integer CpuCount();                      // processors online, at least 1

struct TMemoryStatus
{
  Int64 TotalPhysical = 0;               // bytes
  Int64 AvailablePhysical = 0;           // bytes free for use now (free + buffers + cache when known)
};
TMemoryStatus GetMemoryStatus();
