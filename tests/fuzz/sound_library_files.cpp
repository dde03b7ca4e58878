// sound_library_files.cpp - fuzz target: the sound library (".snd"), the list of sound libraries
// (".slc") and the ambient threads' export, as the sound windows read them. The first byte chooses
// the reader, the rest is the file. A file that reads saves one that reads back the same.
// fuzz-link: game_environment
#include "fuzz_support.h"
#include "game/environment/ambient_threads.h"
#include "game/environment/sound_library.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

namespace {

// Each input ends in one of three round trips: load the text, save the result, load that save into
// a second object and compare. The library and list checks go through named files in the scratch
// folder, while the threads check stays in memory with the parser. Input that the first load
// refuses ends the run quietly, but from then on every refusal or difference is a failed check.
// The input itself is not compared with the save.
String SlfLibraryText(const TXSoundLibrary& ALibrary)
{
  // Writing an empty file first yields the full path and wipes the previous save, so bytes left by
  // an earlier call cannot pass for this one's.
  const std::string Name = FuzzWriteScratchFile("saved.snd", "");
  FuzzCheck(ALibrary.SaveToFile(Name), "a library is written");
  return FuzzReadFile(Name);
}

void SlfLibrary(const std::string& AText)
{
  TXSoundLibrary Library(nullptr);
  if (!Library.LoadFromFile(FuzzWriteScratchFile("input.snd", AText)))
    return;
  // The text is held in memory because the second SlfLibraryText call below overwrites the same
  // saved.snd.
  const String Saved = SlfLibraryText(Library);
  TXSoundLibrary Copy(nullptr);
  FuzzCheck(Copy.LoadFromFile(FuzzWriteScratchFile("again.snd", Saved)), "a written library reads again");
  FuzzCheck(Copy.GetSampleCount() == Library.GetSampleCount(), "a library reads back its samples");
  FuzzCheck(SlfLibraryText(Copy) == Saved, "a library reads back to the same samples");
}

void SlfCollection(const std::string& AText)
{
  // The libraries a list names are read too (a name the path layer refuses reads nothing).
  TXSoundLibraryCollection Collection;
  if (!Collection.LoadFromFile(FuzzWriteScratchFile("input.slc", AText)))
    return;
  const std::string Saved = FuzzWriteScratchFile("saved.slc", "");
  FuzzCheck(Collection.SaveToFile(Saved), "a list is written");
  TXSoundLibraryCollection Copy;
  FuzzCheck(Copy.LoadFromFile(Saved), "a written list reads again");
  FuzzCheck(Copy.Count() == Collection.Count(), "a list reads back its libraries");
}

void SlfThreads(const std::string& AText)
{
  TQVRParserEx Document;
  if (!Document.LoadFromText(AText) || !Document.Section(0))
    return;
  TXSoundLibrary Library(nullptr);
  // The seed's thread names "wind", so the library holds a sample of that name. Library is
  // declared before both collections that point at it and so outlives them.
  Library.Samples()->AddSample()->SetName("wind");
  TXAmbientThreadCollection Threads;
  Threads.SetSoundLibrary(&Library);
  Threads.LoadFromParserStruct(Document.Section(0));
  TQVRParserEx Export;
  Threads.SaveToParserStruct(Export.AddSection());
  const String Saved = Export.SaveToText();
  TQVRParserEx Again;
  FuzzCheck(Again.LoadFromText(Saved) && Again.Section(0), "an export reads again");
  TXAmbientThreadCollection Copy;
  // The copy gets the same library before it loads, so both loads run under equal conditions.
  Copy.SetSoundLibrary(&Library);
  Copy.LoadFromParserStruct(Again.Section(0));
  FuzzCheck(Copy.GetThreadCount() == Threads.GetThreadCount(), "an export reads back its threads");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  // Without this test AData[0] would read past the input and ASize - 1 would wrap round.
  if (ASize == 0)
    return 0;
  const std::string Text = FuzzBytes(AData + 1, ASize - 1);
  // A first byte of 5, for example, gives 2 and goes to the threads.
  switch (AData[0] % 3) {
  case 0: SlfLibrary(Text); break;
  case 1: SlfCollection(Text); break;
  default: SlfThreads(Text); break;
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  const std::string Library = "section.begin\n Name = wind\n Path = .\\data\\sound\\wind.ogg\n DefVolume = 0.8\n"
                              " DefRandomOffset = 250\n VolumeGroup = svgAmbient\nsection.end\n";
  const std::string List = "section.begin\n NameLibrary = Ambient\n FileNameLibrary = a.snd\nsection.end\n";
  const std::string Threads = "section.begin\n Day : struct.begin\n  ThreadName = Day\n  SoundCollection : struct.begin\n"
                              "   0 : struct.begin\n    SoundName = wind\n    Delay = 0.5\n   struct.end\n  struct.end\n"
                              "  Loops = False\n  RangeLow = -20\n struct.end\nsection.end\n";
  // The prefix bytes 0, 1 and 2 match the switch above. The counted constructor is needed because
  // a literal "\0" would convert to an empty string.
  return {{"library.snd", std::string(1, '\0') + Library}, {"list.slc", std::string(1, '\1') + List},
          {"threads.cfg", std::string(1, '\2') + Threads}};
}
