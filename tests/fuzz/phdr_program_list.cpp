// phdr_program_list.cpp - fuzz target: the pseudo-HDR program list. A document fills the three
// programs' replacement names (texts are read only from the data folder) or changes nothing.
// fuzz-link: game_render
#include "fuzz_support.h"
#include "game/render/phdr_programs.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TQVRParserEx Document;
  TStringStream Stream(FuzzBytes(AData, ASize));
  if (!Document.LoadFromStream(&Stream))
    return 0;
  TXPHDRGaussShader Gauss;
  TXPHDRFilterShader Filter;
  TXPHDRToneMapShader Tone;
  const bool Read = XReadPHDRProgramList(Document.Section(0), Gauss, Filter, Tone);
  FuzzCheck(Read == (Document.Count() > 0), "a list with a section is read");
  FuzzCheck(Read || (Gauss.Files.FPFileName.empty() && Tone.Files[0].VPFileName.empty()), "no section changes nothing");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"programs.cfg", "section.begin\n GaussFP = .\\data\\phdr\\gauss.fp\n ToneDOFContGammaVP = x.vp\n"
                           " FilterFP = ..\\..\\etc\\passwd\nsection.end\n"},
          {"empty.cfg", ""}};
}
