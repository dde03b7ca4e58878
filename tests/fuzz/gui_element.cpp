// gui_element.cpp - fuzz target: the binary form of GUI elements, every class of the element base,
// buttons and backgrounds. The first byte picks the class, the rest is the stream. A refused
// stream must leave the element as it was; what a loaded one writes reads back to the same bytes.
// fuzz-link: game_gui
#include <memory>

#include "fuzz_support.h"
#include "game/gui/background.h"
#include "game/gui/buttons.h"
#include "game/gui/gui_base.h"
#include "rtl/streams.h"

namespace {

std::unique_ptr<TQVRBaseGui> GuiFuzzElement(uint8_t AKind)
{
  switch (AKind % 6) {
  case 0: return std::make_unique<TQVRDummyGuiControl>(nullptr);
  case 1: return std::make_unique<TQVRBaseGuiControl>(nullptr);
  case 2: return std::make_unique<TQVRBaseGuiTextControl>(nullptr);
  case 3: return std::make_unique<TQVRImageGuiControl>(nullptr);
  case 4: return std::make_unique<TXButton>(nullptr);
  default: return std::make_unique<TXGuiBackground>(nullptr);
  }
}

std::string GuiFuzzSaved(TQVRBaseGui& AElement)
{
  TMemoryStream S;
  AElement.SaveToStream(&S);
  return std::string(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize == 0)
    return 0;
  const std::unique_ptr<TQVRBaseGui> Element = GuiFuzzElement(AData[0]);
  const std::string Before = GuiFuzzSaved(*Element);
  const std::string Input = FuzzBytes(AData + 1, ASize - 1);
  TStringStream Stream(Input);
  try {
    Element->LoadFromStream(&Stream);
  } catch (const EReadError&) {
    FuzzCheck(GuiFuzzSaved(*Element) == Before, "a refused element stream changes nothing");
    return 0;
  }
  const std::string Saved = GuiFuzzSaved(*Element);
  FuzzCheck(Saved.size() == size_t(Stream.Position()), "a loaded element writes as many bytes as it read");
  const std::unique_ptr<TQVRBaseGui> Again = GuiFuzzElement(AData[0]);
  TStringStream Copy(Saved);
  try {
    Again->LoadFromStream(&Copy);
  } catch (const EReadError&) {
    FuzzFail("what a loaded element writes reads back");
  }
  FuzzCheck(GuiFuzzSaved(*Again) == Saved, "what a loaded element writes reads back to the same bytes");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  std::vector<TFuzzSeed> Seeds;
  for (uint8_t Kind = 0; Kind < 6; ++Kind) {
    const std::unique_ptr<TQVRBaseGui> Element = GuiFuzzElement(Kind);
    Element->SetWidth(64);
    Element->SetDrawnWidth(64);
    Element->SetHAlign(halParentMiddle);
    if (auto* Text = dynamic_cast<TQVRBaseGuiTextControl*>(Element.get()))
      Text->SetCaption("Options");
    if (auto* Button = dynamic_cast<TXButton*>(Element.get())) {
      Button->UpProperty()->SetTextureName("button_up");
      Button->SetButtonStyle(bsCheckbox);
    }
    if (auto* Back = dynamic_cast<TXGuiBackground*>(Element.get()))
      Back->SetSideOffset(4);
    Seeds.push_back({"element-" + std::to_string(Kind) + ".bin", std::string(1, char(Kind)) + GuiFuzzSaved(*Element)});
  }
  return Seeds;
}
