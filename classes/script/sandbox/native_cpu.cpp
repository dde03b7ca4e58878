// native_cpu.cpp - guest code run by the processor itself, in 32-bit compatibility mode.
#include "script/sandbox/cpu.h"

namespace {

bool NcpSegmentPresent()
{
  uint32_t Selector = 0x23, Rights = 0;
  uint8_t Valid = 0;
  asm volatile("lar %2, %0\n\tsetz %1" : "=r"(Rights), "=q"(Valid) : "r"(Selector) : "cc");
  return Valid != 0;
}

} // namespace

bool DSNativeCpuAvailable(String* AReason)
{
  if (!NcpSegmentPresent()) {
    if (AReason)
      *AReason = "the processor offers no 32-bit code segment (selector 0x23)";
    return false;
  }
  if (AReason)
    *AReason = "the native back end is not built yet";
  return false;
}

std::unique_ptr<TDSCpu> DSCreateNativeCpu(TDSSandbox&, String& AReason)
{
  DSNativeCpuAvailable(&AReason);
  return nullptr;
}
