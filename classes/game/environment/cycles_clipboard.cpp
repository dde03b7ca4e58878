/*
 * Turns an animation item, a whole entry or an entry's own item into a one-section document whose
 * Class key says which it is, and reads pasted text back. The constructor settles the kind once.
 * LoadItem and LoadCycles then act only on the kinds they accept, so a paste of another kind
 * passes through them without effect.
 */
#include "game/environment/cycles_clipboard.h"

#include "game/environment/animation_cycles.h"
#include "qvrbase/core/parser.h"
#include "rtl/strings.h"

namespace {

template <class F>
String CyclesClipDocument(const char* AClass, F&& AWrite)
{
  TQVRParserEx Document;
  TQVRParserStruct* Section = Document.AddSection();
  Section->SetValue("Class", AClass);
  AWrite(Section);
  return Document.SaveToText();
}

}  // namespace

String CyclesClipItemText(const TXAnimationCycleItem& AItem)
{
  return CyclesClipDocument("item", [&](TQVRParserStruct* S) { AItem.SaveToParserStruct(S); });
}

String CyclesClipCycleText(const TXAnimationCycles& ACycles)
{
  return CyclesClipDocument("cycle", [&](TQVRParserStruct* S) { ACycles.SaveToParserStruct(S); });
}

String CyclesClipGlobalText(const TXAnimationCycles& ACycles)
{
  // The qualified call picks the base class's writer, so only the entry's own item keys go into
  // the text.
  return CyclesClipDocument("global",
                            [&](TQVRParserStruct* S) { ACycles.TXAnimationCycleItem::SaveToParserStruct(S); });
}

TXCyclesClip::TXCyclesClip(const String& AText) : FDocument(std::make_unique<TQVRParserEx>())
{
  if (FDocument->LoadFromText(AText) && FDocument->Count() > 0) {
    FSection = FDocument->Section(0);
    const TQVRParserStruct* Class = FSection->FindKey("Class");
    if (Class && Class->HasValue() && !Class->Value().empty()) {
      const String& V = Class->Value();
      FKind = V == "item" ? cckItem : V == "cycle" ? cckCycle : V == "global" ? cckGlobal : cckOther;
      return;
    }
  }
  // A section without a usable class may have been found above; a plain name keeps no pointer to
  // it.
  FSection = nullptr;
  for (const char C : AText) {
    if (FName.size() == cMaxName)
      break;
    // Where char is signed, bytes from 0x80 up would compare below 0x20 without the cast and be
    // dropped.
    if (Byte(C) >= 0x20 && Byte(C) != 0x7F)
      FName += C;
  }
  // Blanks around a name do not survive the item's file form.
  FName = Trim(FName);
}

// Defined here because the unique_ptr needs the complete TQVRParserEx to delete it.
TXCyclesClip::~TXCyclesClip() = default;

void TXCyclesClip::LoadItem(TXAnimationCycleItem& AItem) const
{
  if (FKind == cckItem)
    AItem.LoadFromParserStruct(FSection);
  else if (FKind == cckName)
    AItem.SetAnimationName(FName);
}

void TXCyclesClip::LoadCycles(TXAnimationCycles& ACycles) const
{
  if (FKind == cckGlobal)
    ACycles.TXAnimationCycleItem::LoadFromParserStruct(FSection);
  else if (FKind == cckCycle)
    ACycles.LoadFromParserStruct(FSection);
}
