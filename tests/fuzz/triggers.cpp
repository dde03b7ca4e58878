// triggers.cpp - fuzz target: trigger files in their binary form (also the map's trigger section)
// and their text form. What the binary reader loads writes back as bytes that read into the same
// triggers; a refused input leaves the triggers as they were.
// fuzz-link: game_objects
#include "fuzz_support.h"
#include "game/objects/state_machine.h"
#include "game/objects/triggers.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

namespace {

String TriggerFuzzBytes(const TXTriggerManager& AManager)
{
  TStringStream Out;
  AManager.WriteToStream(&Out);
  return Out.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Input = FuzzBytes(AData, ASize);
  TXTriggerManager Manager(nullptr);
  Manager.AddTrigger()->TriggerName = "Kept";
  const String Before = TriggerFuzzBytes(Manager);
  TStringStream In(Input);
  try {
    Manager.ReadFromStream(&In);
    const String Saved = TriggerFuzzBytes(Manager);
    TXTriggerManager Again(nullptr);
    TStringStream Back(Saved);
    Again.ReadFromStream(&Back);
    FuzzCheck(TriggerFuzzBytes(Again) == Saved, "saved triggers read back as the same bytes");
  } catch (const EReadError&) {
    FuzzCheck(TriggerFuzzBytes(Manager) == Before, "refused triggers are left as they were");
  } catch (const EWriteError&) {
  }

  TQVRParserEx Document;
  if (Document.LoadFromText(Input) && Document.Count() > 0) {
    TXTriggerManager Text(nullptr);
    Text.LoadFromParserStruct(Document.Section(0));
    TQVRParserEx Saved;
    Text.SaveToParserStruct(Saved.AddSection());
    (void)Saved.SaveToText();
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXTriggerManager M(nullptr);
  TXTrigger* T = M.AddTrigger();
  T->TriggerDescription = "every half second";
  auto* S = new TXScriptState;
  S->SetName("Fire");
  S->SetCodeText("Log('fire');");
  T->StateMachine()->AddState(S);
  TXTriggerEvent* E = T->TriggerEvents()->AddEvent();
  E->EventType = tetPeriodic;
  E->Period = 500;
  E->EndTime = 10;
  E->OnEventState = "Fire";
  E->Enabled = true;
  T->TriggerEvents()->AddEvent()->SetName("Second");
  M.SetEnabled(true);
  TQVRParserEx Document;
  M.SaveToParserStruct(Document.AddSection());
  return {{"triggers.bin", TriggerFuzzBytes(M)}, {"triggers.txt", Document.SaveToText()}};
}
