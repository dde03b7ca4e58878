// parser_binary.cpp - fuzz target: the binary forms of property trees, the node form and (after
// its four magic bytes) the document form. What loads saves as bytes that load into the same
// tree; such a tree also goes through the text writer, whose names may now hold anything.
#include "fuzz_support.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

namespace {

const String ParserBinaryMagic("\x14\x15\x16\x17", 4);

String ParserBinaryDocument(TQVRParserEx& ADocument)
{
  TStringStream Stream;
  ADocument.SaveBinaryToStream(&Stream);
  return Stream.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  if (Input.compare(0, 4, ParserBinaryMagic) == 0) {
    TQVRParserEx Document;
    TStringStream Stream(Input);
    if (!Document.LoadFromStream(&Stream))
      return 0;
    const String Saved = ParserBinaryDocument(Document);
    TQVRParserEx Again;
    TStringStream Back(Saved);
    FuzzCheck(Again.LoadFromStream(&Back), "a saved binary document loads again");
    FuzzCheck(ParserBinaryDocument(Again) == Saved, "a saved binary document saves the same bytes");
    (void)Document.SaveToText();
    return 0;
  }
  TQVRParserStruct Node;
  TStringStream Stream(Input);
  if (!Node.LoadFromStream(&Stream))
    return 0;
  String Saved;
  Node.SaveToBytes(Saved);
  TQVRParserStruct Again;
  TStringStream Back(Saved);
  FuzzCheck(Again.LoadFromStream(&Back), "a saved node loads again");
  String SavedAgain;
  Again.SaveToBytes(SavedAgain);
  FuzzCheck(SavedAgain == Saved, "a saved node saves the same bytes");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TQVRParserEx Document;
  TQVRParserStruct* Section = Document.AddSection();
  Section->SetValue("Name", "Rock");
  Section->SetIntValue("Colour.Red", 1);
  Section->SetValue("Colour.Green", "0.5");
  Section->ForceKey("*")->SetValue("", "");
  Section->ForceKey("Empty");
  Document.AddSection()->SetValue("Player.Name", "One");
  String Node;
  Section->SaveToBytes(Node);
  return {{"node.bin", Node}, {"document.bin", ParserBinaryDocument(Document)}};
}
