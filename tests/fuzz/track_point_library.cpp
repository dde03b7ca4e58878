// track_point_library.cpp - fuzz target: a track-point library document. What parses loads its
// presets sorted; the library writes back a document that loads to the same document again.
// fuzz-link: game_environment
#include "fuzz_support.h"
#include "game/environment/track_point_preset.h"
#include "qvrbase/core/parser.h"

namespace {

// Gives the text by which two libraries are compared: one section, with every preset saved in
// index order under a "*" key.
String LibraryText(const TXTrackPointLibrary& ALibrary)
{
  TQVRParserEx Document;
  TQVRParserStruct* Section = Document.AddSection();
  for (Integer I = 0; I < ALibrary.GetPresetCount(); ++I)
    ALibrary.GetPreset(I)->SaveToParserStruct(Section->ForceKey("*"));
  return Document.SaveToText();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TQVRParserEx Document;
  if (!Document.LoadFromText(FuzzBytes(AData, ASize)) || Document.Count() < 1)
    return 0;
  TXTrackPointLibrary Library;
  Library.LoadFromParser(Document.Section(0));
  for (Integer I = 0; I < Library.GetPresetCount(); ++I) {
    const TXTrackPointPreset* P = Library.GetPreset(I);
    // Compares neighbours from the second move info on, so presets with none or one pass. Equal
    // steps pass too, since only a larger step before a smaller one fails.
    for (Integer J = 1; J < P->GetMoveInfoCount(); ++J)
      FuzzCheck(!(P->GetMoveInfo(J - 1)->MoveStep > P->GetMoveInfo(J)->MoveStep), "move infos sorted");
    // Run for its own sake, with the result dropped; the name's length stands in for an animation
    // index, so no actor is needed.
    P->GetAnimIdleIndex([](const String& AName) { return Integer(AName.size()); });
  }
  // The first written text is the reference, not the input, whose order and layout may differ.
  const String Once = LibraryText(Library);
  TQVRParserEx Again;
  FuzzCheck(Again.LoadFromText(Once) && Again.Count() == 1, "a written library parses");
  TXTrackPointLibrary Read;
  Read.LoadFromParser(Again.Section(0));
  FuzzCheck(LibraryText(Read) == Once, "a written library reads back the same");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXTrackPointLibrary Library;
  TXTrackPointPreset* P = Library.AddPreset();
  P->Name = "Walk";
  P->AnimIdle = "Stand";
  // Steps are given out of order so that loading has to sort: 2, 0, 1 must come out as 0, 1, 2.
  for (Single Step : {2.0f, 0.0f, 1.0f})
    P->AddMoveInfo()->MoveStep = Step;
  const String Text = LibraryText(Library);
  // The second seed stops halfway through the text, giving the parser a document without its end.
  return {{"walk.cfg", Text}, {"short.cfg", Text.substr(0, Text.size() / 2)}};
}
