// pfx_collection.cpp - fuzz target: the particle-effect collection and source library files. The
// first byte picks the reader; a document either reads or is refused with a clear error, and what
// read saves a document that reads back to the same document.
// fuzz-link: game_pfx
#include "fuzz_support.h"
#include "game/render/pfx.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

template <class TFile>
String PfxText(const TFile& AFile)
{
  TStringStream S;
  AFile.SaveToStream(&S);
  return S.DataString();
}

template <class TFile>
void PfxRoundTrip(TFile& AFile, TFile& ACopy)
{
  const String Saved = PfxText(AFile);
  TStringStream Again(Saved);
  FuzzCheck(ACopy.LoadFromStream(&Again), "a written file reads again");
  FuzzCheck(PfxText(ACopy) == Saved, "a file reads back to the same document");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize == 0)
    return 0;
  TStringStream Stream(FuzzBytes(AData + 1, ASize - 1));
  try {
    TXPFXCollection Collection, CollectionCopy;
    if (AData[0] & 1) {
      TXPFXSourceLibrary Library, LibraryCopy;
      Library.SetPFXCollection(&Collection);
      LibraryCopy.SetPFXCollection(&Collection);
      Library.LoadFromStream(&Stream);
      PfxRoundTrip(Library, LibraryCopy);
    } else {
      Collection.LoadFromStream(&Stream);
      PfxRoundTrip(Collection, CollectionCopy);
    }
  } catch (const EReadError&) {
    // refused: not a document, or too many sections
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXPFXCollection Collection;
  for (TXPFXType T : {pfxNone, pfxPerlin, pfxFire, pfxTracer, pfxThor, pfxFountain}) {
    TXPFXItem* Item = Collection.AddItem();
    Item->SetPFXType(T);
    Item->SetName(PFXTypeNames[T]);
  }
  static_cast<TXTracerFXManager*>(Collection.GetItem(3)->Manager())->AddPreset();
  TXPFXSourceLibrary Library;
  Library.SetPFXCollection(&Collection);
  TXPFXLibSource* Source = Library.AddLibSource();
  Source->LibSourceName = "storm";
  Source->LibManagerName = "pfxThor";
  Library.AddLibSource()->LibSourceName = "plain";
  return {{"collection.cfg", String(1, '\0') + PfxText(Collection)},
          {"sources.cfg", "\x01" + PfxText(Library)},
          {"unknown-kind.cfg", String("\x00", 1) + "section.begin\nName = A\nPFXType = pfxSmoke\nsection.end\n"}};
}
