// lan_readers.cpp - fuzz target: the package's typed readers and the client and server infos over
// any payload. Each opcode byte runs one reader on the rest; a reader that runs short raises its
// own error or returns false, and never reads past the payload. Infos read whole write the same
// fields back.
// fuzz-link: game_lan
#include "fuzz_support.h"
#include "game/lan/lan_info.h"
#include "game/lan/package.h"
#include "qvrbase/core/vector_types.h"

namespace {

// Runs the reader that AOpcode % 24 selects, so every byte value is a usable opcode. Values are
// thrown away, since only the errors raised and the resulting read position matter to the caller.
// Two cases also use the whole opcode as an argument: 46 selects case 22 and seeks to 46, and 47
// selects the default case and asks for 47 % 41 = 6 bytes.
void ReadOne(TXPackage& APackage, Byte AOpcode)
{
  TVector3f V;
  String S;
  Integer I;
  Single F;
  bool B;
  Byte Y;
  switch (AOpcode % 24) {
    case 0: APackage.ReadBoolean(); break;
    case 1: APackage.ReadByte(); break;
    case 2: APackage.ReadBit(); break;
    case 3: APackage.ReadPackedFloat(-64, 64); break;
    case 4: APackage.ReadVector(); break;
    case 5: APackage.ReadFloat(); break;
    case 6: APackage.ReadInteger(); break;
    case 7: APackage.ReadInt24(); break;
    case 8: APackage.ReadSmallInt(); break;
    case 9: APackage.ReadWord(); break;
    case 10: APackage.ReadString(); break;
    case 11: APackage.ReadShortString(); break;
    case 12: APackage.TryReadBoolean(B); break;
    case 13: APackage.TryReadByte(Y); break;
    case 14: APackage.TryReadBit(B); break;
    case 15: APackage.TryReadPackedFloat(F, 0, 1); break;
    case 16: APackage.TryReadVector(V); break;
    case 17: APackage.TryReadInt32(I); break;
    case 18: APackage.TryReadInt24(I); break;
    case 19: APackage.TryReadString(S); break;
    case 20: APackage.TryReadShortString(S); break;
    case 21: APackage.BeginReadBits(); break;
    case 22: APackage.Seek(AOpcode); break;
    default: {
      // The modulus below is one more than this size, so the requested count can't exceed 40 and
      // the copy fits.
      Byte Buffer[40];
      APackage.ReadBuffer(Buffer, AOpcode % 41);
      break;
    }
  }
}

template <class TInfo> String InfoBytes(const TInfo& AInfo)
{
  TXPackage Package;
  Package.Reset(100);
  AInfo.WriteToPackage(&Package);
  return String(reinterpret_cast<const char*>(Package.GetData()), size_t(Package.GetDataSize()));
}

// Compares two written forms, not the payload with its rewrite, so bytes left over after the info
// don't count as a difference. An info that runs short ends the test quietly.
template <class TInfo> void RoundTripInfo(const String& APayload)
{
  TXPackage Package;
  Package.Reset(100);
  Package.WriteBuffer(APayload.data(), Integer(APayload.size()));
  TInfo Info;
  try {
    Info.ReadFromPackage(&Package);
  } catch (const EXPackageRead&) {
    return;
  }
  const String Written = InfoBytes(Info);
  TXPackage Back;
  Back.Reset(100);
  Back.WriteBuffer(Written.data(), Integer(Written.size()));
  TInfo Again;
  // Stands outside the try on purpose: bytes the info wrote itself must be readable, so an error
  // here escapes and fails the target.
  Again.ReadFromPackage(&Back);
  FuzzCheck(InfoBytes(Again) == Written, "an info read whole writes the same fields back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  // The first byte says how many opcodes follow, capped by what is left. With 03 0a 0a 00 in
  // front, three opcodes run (10, 10, 0) and the payload starts at offset 4.
  const size_t Codes = ASize == 0 ? 0 : std::min<size_t>(AData[0], ASize - 1);
  const String Payload(reinterpret_cast<const char*>(AData) + 1 + Codes, ASize == 0 ? 0 : ASize - 1 - Codes);
  TXPackage Package;
  Package.Reset(1200);
  Package.WriteBuffer(Payload.data(), Integer(Payload.size()));
  for (size_t I = 0; I < Codes; ++I) {
    const Integer Before = Package.ReadPosition();
    try {
      ReadOne(Package, AData[1 + I]);
    } catch (const EXPackageRead&) {
      // Checked only for a failed read, because a Seek that succeeds may move back.
      FuzzCheck(Package.ReadPosition() >= Before, "a failed read never moves back");
    }
    FuzzCheck(Package.ReadPosition() >= 0 && Package.ReadPosition() <= Package.GetDataSize(), "the read position stays in the payload");
  }
  // Each info gets the payload in a package of its own, so it doesn't matter where the opcodes
  // left the read position.
  RoundTripInfo<TXLanClientInfoBase>(Payload);
  RoundTripInfo<TXLanServerInfoBase>(Payload);
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXPackage Info;
  Info.Reset(100);
  TXLanClientInfoBase Client;
  Client.SetNick("nick");
  Client.WriteToPackage(&Info);
  const String Payload(reinterpret_cast<const char*>(Info.GetData()), size_t(Info.GetDataSize()));
  // The lengths are given explicitly because the literals contain zero bytes. In the second seed
  // 0x18 is 24, one opcode for each case of ReadOne.
  return {{"client-info.bin", String("\x03\x0a\x0a\x00", 4) + Payload},
          {"every-reader.bin", String("\x18", 1) + String("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17", 24) + Payload}};
}
