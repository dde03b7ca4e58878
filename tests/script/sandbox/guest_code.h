// guest_code.h - hand-assembled IA-32 code in a sandbox's code region, for the sandbox tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "script/sandbox/sandbox.h"

// A few IA-32 instructions, enough for the snippets of the tests; the rest as bytes.
class TCode
{
public:
  explicit TCode(TDSSandbox& ASandbox, uint32_t ACapacity = 256)
    : FSandbox(ASandbox), FAddress(ASandbox.AllocateCode(ACapacity)), FCapacity(ACapacity) {}
  TDSGuestAddress Address() const { return FAddress; }
  TDSGuestAddress Here() const { return FAddress + uint32_t(FBytes.size()); }
  TCode& Bytes(std::initializer_list<Byte> ABytes) { FBytes.insert(FBytes.end(), ABytes); return *this; }
  TCode& Dword(uint32_t AValue)
  {
    for (int I = 0; I < 4; ++I)
      FBytes.push_back(Byte(AValue >> (8 * I)));
    return *this;
  }
  TCode& Push(uint32_t AValue) { return Bytes({0x68}).Dword(AValue); }
  TCode& Call(TDSGuestAddress ATarget) { Bytes({0xE8}); return Dword(ATarget - (Here() + 4)); }
  TCode& MovEax(uint32_t AValue) { return Bytes({0xB8}).Dword(AValue); }
  TCode& Ret() { return Bytes({0xC3}); }
  TCode& Jump(TDSGuestAddress ATarget) { Bytes({0xE9}); return Dword(ATarget - (Here() + 4)); }
  TDSGuestAddress Load()
  {
    EXPECT_LE(FBytes.size(), FCapacity);
    FSandbox.WriteBytes(FAddress, FBytes.data(), uint32_t(FBytes.size()));
    return FAddress;
  }

private:
  TDSSandbox& FSandbox;
  TDSGuestAddress FAddress;
  uint32_t FCapacity;
  std::vector<Byte> FBytes;
};
