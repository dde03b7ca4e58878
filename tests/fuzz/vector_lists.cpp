// vector_lists.cpp - fuzz target: the archives of the typed value lists (vectors, matrices,
// quaternions, texture points, integers, singles, bytes). The first byte picks the list class,
// the rest is its archive; what loads saves an archive that loads and saves the same again.
#include <functional>
#include <memory>

#include "fuzz_support.h"
#include "qvrbase/core/vector_lists.h"

namespace {

using TVectorListMaker = std::function<std::unique_ptr<TBaseList>()>;

const TVectorListMaker VectorListMakers[] = {
  [] { return std::make_unique<TAffineVectorList>(); }, [] { return std::make_unique<TVectorList>(); },
  [] { return std::make_unique<TMatrixList>(); },       [] { return std::make_unique<TQuaternionList>(); },
  [] { return std::make_unique<TTexPointList>(); },     [] { return std::make_unique<TIntegerList>(); },
  [] { return std::make_unique<TSingleList>(); },       [] { return std::make_unique<TByteList>(); },
};
constexpr size_t VectorListKinds = sizeof(VectorListMakers) / sizeof(VectorListMakers[0]);

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize == 0)
    return 0;
  const TVectorListMaker& Make = VectorListMakers[AData[0] % VectorListKinds];
  std::unique_ptr<TBaseList> List = Make();
  if (!FuzzLoadFromString(*List, FuzzBytes(AData + 1, ASize - 1)))
    return 0;
  const String Saved = List->SaveToString();
  std::unique_ptr<TBaseList> Again = Make();
  FuzzCheck(FuzzLoadFromString(*Again, Saved), "a saved list loads again");
  FuzzCheck(Again->Count() == List->Count(), "a saved list loads with its count");
  FuzzCheck(Again->SaveToString() == Saved, "a saved list saves the same archive after loading");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  std::vector<TFuzzSeed> Seeds;
  for (size_t Kind = 0; Kind < VectorListKinds; ++Kind) {
    std::unique_ptr<TBaseList> List = VectorListMakers[Kind]();
    List->AppendZeroed(3);
    auto* Bytes = static_cast<Byte*>(List->BaseList());
    for (Integer I = 0; I < List->ByteSize(); ++I)
      Bytes[I] = Byte(I * 29 + 3);
    Seeds.push_back({"kind-" + std::to_string(Kind) + ".bin", String(1, char(Kind)) + List->SaveToString()});
  }
  TAffineVectorList Points;
  Points.Add(1, 2, 3);
  Points.Add(-1e-30f, 0, 7);
  Seeds.push_back({"points.bin", String(1, '\0') + Points.SaveToString()});
  return Seeds;
}
