// dds.cpp - fuzz target: DDS textures (DXT1, DXT3, DXT5 with their mip levels), read and decoded
// to 32-bit pixels as the texture loader does without a GL context. There is no DDS writer, so
// the seeds are headers made here around blocks of every kind.
// fuzz-link: qvr_scene
#include <vector>

#include "fuzz_support.h"
#include "qvrbase/scene/dds.h"
#include "rtl/streams.h"

namespace {

void DdsPut32(String& S, size_t AAt, Cardinal AValue)
{
  for (int I = 0; I < 4; ++I)
    S[AAt + size_t(I)] = char((AValue >> (8 * I)) & 0xFF);
}

String DdsSeed(const char* AFourCC, Cardinal AWidth, Cardinal AHeight, Cardinal AMips)
{
  String H(128, '\0');
  H.replace(0, 4, "DDS ");
  DdsPut32(H, 4, 124);
  DdsPut32(H, 12, AHeight);
  DdsPut32(H, 16, AWidth);
  DdsPut32(H, 20, Cardinal(TDDSImage32::LevelSize(AWidth, AHeight, String(AFourCC) == "DXT1" ? 8 : 16)));
  DdsPut32(H, 28, AMips);
  DdsPut32(H, 80, 0x4);
  H.replace(84, 4, AFourCC);
  DdsPut32(H, 108, 0x1000);
  const Integer Block = String(AFourCC) == "DXT1" ? 8 : 16;
  Int64 Size = 0;
  for (Int64 Level = 0, W = AWidth, Ht = AHeight; Level < std::max<Int64>(AMips, 1); ++Level, W /= 2, Ht /= 2)
    Size += TDDSImage32::LevelSize(W, Ht, Block);
  String Data(size_t(Size), '\0');
  for (size_t I = 0; I < Data.size(); ++I)
    Data[I] = char(I * 37 + 11);
  return H + Data;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TDDSImage32 Dds;
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    Dds.LoadFromStream(&Stream);
  } catch (const Exception&) {
    FuzzCheck(!Dds.HasData(), "a refused DDS file keeps no data");
    return 0;
  }
  FuzzCheck(Dds.HasData() && Dds.Width() > 0 && Dds.Height() > 0, "a loaded DDS file has data and a size");
  std::vector<Byte> Pixels(size_t(Dds.Width()) * size_t(Dds.Height()) * 4);
  Dds.DecodeTopLevel(Pixels.data());
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"dxt1-8x4.dds", DdsSeed("DXT1", 8, 4, 1)},
          {"dxt3-16x16-mips.dds", DdsSeed("DXT3", 16, 16, 5)},
          {"dxt5-6x3.dds", DdsSeed("DXT5", 6, 3, 0)}};
}
