// parser_text.cpp - fuzz target: the text form of property-tree documents. Whatever the loader
// accepts must save as text that loads into the same tree and saves as the same text again.
#include "fuzz_support.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_types.h"

namespace {

// Names and values of every node that holds a value somewhere below it, one line each.
void ParserTextDump(const TQVRParserStruct* ANode, int ADepth, String& AOut)
{
  for (int I = 0; I < ANode->Count(); ++I) {
    const TQVRParserStruct* Child = ANode->Items(I);
    String Below;
    // The subtree goes into its own string first, because whether this node is listed at all
    // depends on what lies beneath it.
    ParserTextDump(Child, ADepth + 1, Below);
    // A branch without values is dropped, so two trees that differ only in such branches count as
    // equal.
    if (!Child->HasValue() && Below.empty())
      continue;
    // Depth sets the indent: a child "y" with value "1" at depth 1 gives " [y]=[1]". A node
    // without a value has no "=[...]", which keeps it distinct from an empty value, "=[]".
    AOut += String(size_t(ADepth), ' ') + "[" + Child->Name() + "]";
    if (Child->HasValue())
      AOut += "=[" + Child->Value() + "]";
    AOut += "\n" + Below;
  }
}

// The "section" line is written even when nothing follows it, so a lost or added empty section
// still shows as a difference.
String ParserTextDump(const TQVRParserEx& ADocument)
{
  String Out;
  for (int I = 0; I < ADocument.Count(); ++I) {
    Out += "section\n";
    ParserTextDump(ADocument.Section(I), 1, Out);
  }
  return Out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TQVRParserEx Document;
  if (!Document.LoadFromText(FuzzBytes(AData, ASize))) {
    FuzzCheck(Document.Count() == 0, "a failed load leaves the document empty");
    return 0;
  }
  const String Text = Document.SaveToText();
  TQVRParserEx Again;
  FuzzCheck(Again.LoadFromText(Text), "saved text loads again");
  // Comparing trees catches data lost in the first save, which the text comparison below would
  // miss if both saves dropped it alike.
  FuzzCheck(ParserTextDump(Again) == ParserTextDump(Document), "saved text loads into the same tree");
  FuzzCheck(Again.SaveToText() == Text, "saved text saves the same text after loading");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  std::vector<TFuzzSeed> Seeds;
  TQVRParserEx Document;
  TQVRParserStruct* Settings = Document.AddSection();
  Settings->SetValue("ProjectName", "Tervane Sample");
  Settings->SetIntValue("FrameSleepTime", -1);
  Settings->SetBoolValue("SaveToGameRoot", false);
  Settings->SetValue("Resource.LoadFromFile", ".\\data\\resources\\config.res");
  Settings->SetValue("Empty", "");
  // The text is taken now, with one section; the document keeps growing, so the next seed holds
  // this section too.
  Seeds.push_back({"settings.txt", Document.SaveToText()});

  TQVRParserStruct* Library = Document.AddSection()->ForceKey("Material");
  Library->SetValue("Name", "Rock");
  Library->SetColorValue("Colour", TVector4f{1, 0.5f, 0.25f, 1});
  Library->SetAffineVectorValue("TextureScale", TVector3f{1, 2, 3});
  // The second name contains the " = " that also stands between a name and its value.
  const String Files[] = {"a.bmp", "b = c.jpg", "[d]"};
  Library->SetStrings("Cfg.Files", Files, false);
  Library->SetStrings("Prefixed", Files, true);
  TQVRParserStruct* Item = Library->ForceKey("List")->ForceKey("*");
  Item->SetValue("LibName", "Grass");
  Item->SetIntValue("TexIndex", 2);
  Library->ForceKey("List")->ForceKey("*")->SetValue("Deep.Er.Still", "x");
  Library->SetValue("a.2", "index");
  Seeds.push_back({"library.txt", Document.SaveToText()});

  // Written by hand to bring in comments, a blank line, words without "=" and mixed line endings.
  Seeds.push_back({"comments.txt", "// a comment\r\n\r\nsection.begin\r\n  / inside\r\n  bare words\r\n"
                                   "  x : struct.begin\n  y = 1\n  struct.end\r\nsection.end\r\n"});
  return Seeds;
}
