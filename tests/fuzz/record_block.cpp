// record_block.cpp - fuzz target: the record block of map files, as saved games and replays from
// other players carry it. A load either succeeds, and what it read writes back and reads again as the
// same block, or raises EReadError.
// fuzz-link: game_records
#include "fuzz_support.h"
#include "game/lan/record_manager.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  static TXRecordManager Records(nullptr);
  try {
    TStringStream Stream(FuzzBytes(AData, ASize));
    Records.LoadFromStream(&Stream);
    TStringStream Saved;
    Records.SaveToStream(&Saved);
    Saved.SetPosition(0);
    Records.LoadFromStream(&Saved);
    TStringStream Again;
    Records.SaveToStream(&Again);
    FuzzCheck(Again.DataString() == Saved.DataString(), "a read block writes back as itself");
  } catch (const EStreamError&) {
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXRecordManager Records(nullptr);
  TStringStream Empty;
  Records.SaveToStream(&Empty);
  Records.RecordTree()->SetIntValue("Frames", 300);
  for (Integer I = 0; I < 3; ++I) {
    TXSharedPackage P = SharePackage(AcquirePackage());
    P->Reset(1200);
    P->WriteByte(9);
    P->WriteByte(Byte(I));
    P->WriteByte(0);
    Records.SetClock(I * 0.5);
    Records.StoreRecord(P);
  }
  TStringStream Three;
  Records.SaveToStream(&Three);
  Records.SetFrameBase({0, 12.5, 12.5});
  for (Integer I = 1; I <= 4; ++I)
    Records.RecordFrame({0.05, 12.5 + 0.05 * I, 12.5 + 0.05 * I});
  TStringStream Frames;
  Records.SaveToStream(&Frames);
  return {{"empty.bin", Empty.DataString()}, {"three-records.bin", Three.DataString()}, {"with-frames.bin", Frames.DataString()}};
}
