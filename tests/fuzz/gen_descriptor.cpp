// gen_descriptor.cpp - fuzz target: the server info's map text as a LAN peer sends it. It splits into
// a map file name or a generated-map request whose size lies in range and whose file names stay
// relative and inside the program folder.
// fuzz-link: game_lan
#include "fuzz_support.h"
#include "game/lan/lan_manager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXLanMapRequest R;
  String Error, Dropped;
  const bool Valid = LanMapRequestFromText(FuzzBytes(AData, ASize), R, Error, &Dropped);
  FuzzCheck(Valid == Error.empty(), "a refusal says why");
  if (Valid && R.Generate) {
    FuzzCheck(R.Width >= 16 && R.Width <= 1024 && R.Height >= 16 && R.Height <= 1024, "the size is in range");
    FuzzCheck(R.NumCells >= 1 && R.NumCells <= 16, "the cells are in range");
    for (const String* Name : {&R.MapFile, &R.MapInfoFile, &R.TrigFile, &R.SndVolFile, &R.AmbSndFile, &R.InitMachineFile,
                               &R.GuiFile}) {
      FuzzCheck(Name->empty() || (Name->front() != '\\' && Name->front() != '/' && Name->find(':') == String::npos),
                "no file name is absolute");
      String Part;
      for (char C : *Name + "/") {
        if (C == '\\' || C == '/') {
          FuzzCheck(Part != "..", "no file name climbs out of the program folder");
          Part.clear();
        } else
          Part += C;
      }
    }
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return {{"file.txt", "maps\\duel.map"},
          {"descriptor.txt", "0|maps\\g.map|Zone|Preset|128|128|4|7|0|1|2|i.cfg|t.trg|v.snd|a.cfg|m.aix|S|g.cfg|G|L"},
          {"quoted.txt", "0|\"a b.map\"|Z|P|x|256|5|1|0|0|0||||||||||"},
          {"empty-fields.txt", "  |||||||||||||||||||"}};
}
