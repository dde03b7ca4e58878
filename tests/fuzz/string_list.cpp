// string_list.cpp - fuzz target: text lines read into string lists, from a stream (line ends CR,
// LF and CR LF), as comma text and, sorted, without duplicates. What is read writes back as text
// that reads into the same lines.
#include "fuzz_support.h"
#include "rtl/streams.h"
#include "rtl/string_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  try {
    TStringList Lines;
    TStringStream Stream(Input);
    Lines.LoadFromStream(&Stream);
    TStringStream Saved;
    Lines.SaveToStream(&Saved);
    TStringList Again;
    Saved.SetPosition(0);
    Again.LoadFromStream(&Saved);
    FuzzCheck(Again.Equals(&Lines), "saved lines read back as the same lines");

    TStringList Fields;
    Fields.SetCommaText(Input);
    TStringList FieldsAgain;
    FieldsAgain.SetCommaText(Fields.CommaText());
    FuzzCheck(FieldsAgain.Equals(&Fields), "comma text reads back as the same lines");

    TStringList Sorted;
    Sorted.SetSorted(true);
    Sorted.SetDuplicates(dupIgnore);
    Sorted.SetText(Input);
    for (Integer I = 0; I < Sorted.Count(); ++I) {
      Integer Found = -1;
      FuzzCheck(Sorted.Find(Sorted[I], Found) && Found == I, "a sorted list finds each of its lines in its place");
    }
  } catch (const Exception&) {
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TStringList Lines;
  Lines.Add("first line");
  Lines.Add("");
  Lines.Add("Name=Value");
  Lines.Add("with \"quotes\", commas and\ttabs");
  Lines.Add(String("\x01\xFF", 2));
  TStringStream Stream;
  Lines.SaveToStream(&Stream);
  return {{"lines.txt", Stream.DataString()}, {"comma.txt", Lines.CommaText()}, {"bare-cr.txt", "a\rb\r\nc\n\nd"}};
}
