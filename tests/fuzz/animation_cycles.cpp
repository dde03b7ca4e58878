// animation_cycles.cpp - fuzz target: a cycles-list document and an animation controller record. The
// first byte chooses. A list that parses writes back a document that loads to the same document; a
// controller record either reads or fails with EReadError, and one that read writes a record of the
// same fields.
// fuzz-link: game_objects game_environment
#include "fuzz_support.h"
#include "game/environment/animation_cycles.h"
#include "game/objects/animation_controller.h"
#include "game/objects/object_records.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

namespace {

String ListText(const TXAnimationCyclesList& AList)
{
  TQVRParserEx Document;
  TQVRParserStruct* Section = Document.AddSection();
  for (Integer R = 0; R < AList.GetCount(); ++R)
    for (Integer C = 0; C < AList.GetCount(); ++C)
      if (const TXAnimationCycles* E = R == C ? AList.GetCycles(R) : AList.GetTransitionCycles(R, C); E && E->Stored()) {
        TQVRParserStruct* Child = Section->ForceKey("*");
        Child->SetValue("Name", E->Name());
        Child->SetValue("From", E->From);
        E->SaveToParserStruct(Child);
      }
  return Document.SaveToText();
}

String ControllerRecord(const TXAnimationController& AController)
{
  TStringStream S;
  AController.SaveToStream(&S);
  return S.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize < 1)
    return 0;
  const String Bytes = FuzzBytes(AData + 1, ASize - 1);
  if (AData[0] % 2 == 0) {
    TQVRParserEx Document;
    if (!Document.LoadFromText(Bytes) || Document.Count() < 1)
      return 0;
    TXAnimationCyclesList List;
    List.LoadFromParser(Document.Section(0));
    const String Once = ListText(List);
    TQVRParserEx Again;
    FuzzCheck(Again.LoadFromText(Once) && Again.Count() == 1, "a written list parses");
    TXAnimationCyclesList Read;
    Read.LoadFromParser(Again.Section(0));
    FuzzCheck(ListText(Read) == Once, "a written list reads back the same");
    return 0;
  }
  // Without an object or a list the record's fields are read and kept.
  TXAnimationController Controller;
  TStringStream Stream(Bytes);
  TXRecordReader R(&Stream, nullptr);
  try {
    Controller.LoadFromStream(R);
  } catch (const EReadError&) {
    return 0;
  }
  TXAnimationController Copy;
  TStringStream Saved(ControllerRecord(Controller));
  TXRecordReader S(&Saved, nullptr);
  Copy.LoadFromStream(S);
  FuzzCheck(ControllerRecord(Copy) == ControllerRecord(Controller), "a record that read writes back the same");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXAnimationCyclesList List;
  TXAnimationCycles* Walk = List.FindOrCreate("", "Walk");
  Walk->InsertCycleItem(-1)->SetAnimationName("walk");
  TXAnimationCycles* T = List.FindOrCreate("Walk", "Run");
  T->InsertCycleItem(-1)->SetRandomMode(actExecuteState);
  TXAnimationController Controller;
  Controller.OnStateEndCyclesReached = "End";
  return {{"list.cfg", String(1, char(0)) + ListText(List)}, {"controller.bin", String(1, char(1)) + ControllerRecord(Controller)}};
}
