/*
 * Reads and writes weighted pattern entries by key, fills a list with one entry per child of a
 * section, and draws an entry at random by weight.
 */
#include "game/terrain/pattern_freqs.h"

#include "qvrbase/core/parser.h"
#include "rtl/random.h"

void TXPatternFreq::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  if (!ANode)
    return;
  Pattern = ANode->GetValue("Pattern", Pattern);
  Frequency = ANode->GetFloatValue("Frequency", Frequency);
}

void TXPatternFreq::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  if (!ANode)
    return;
  ANode->SetValue("Pattern", Pattern);
  ANode->SetFloatValue("Frequency", Frequency);
}

void TXBridgePatternFreq::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  TXPatternFreq::LoadFromParserStruct(ANode);
  if (ANode)
    Size = ANode->GetFloatValue("Size", Size);
}

void TXBridgePatternFreq::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  TXPatternFreq::SaveToParserStruct(ANode);
  if (ANode)
    ANode->SetFloatValue("Size", Size);
}

template <class TItem> void TXPatternFreqList<TItem>::ReadFromParser(const TQVRParserStruct* ASection)
{
  if (!ASection)
    return;
  Clear();
  for (int I = 0; I < ASection->Count(); ++I)
    AddItem()->LoadFromParserStruct(ASection->Items(I));
}

// ReadFromParser is defined in this source rather than in the header, so an item type without an
// instantiation here fails to link.
template class TXPatternFreqList<TXPatternFreq>;
template class TXPatternFreqList<TXBridgePatternFreq>;

TXPatternFreq* TXPatternFreqs::PickRandom() const
{
  Double Total = 0;
  for (Integer I = 0; I < GetCount(); ++I)
    Total += GetItem(I)->Frequency;
  if (Total == 0)
    return GetItem(0);
  // With frequencies 1 and 3 and a Random() of 0.5, Target is 2; the sums run 1, then 4, so the
  // second item is taken. The strict comparison below keeps an item of frequency 0 from winning
  // when Target is 0.
  const Double Target = Total * Random();
  Double Sum = 0;
  for (Integer I = 0; I < GetCount(); ++I) {
    Sum += GetItem(I)->Frequency;
    if (Sum > Target)
      return GetItem(I);
  }
  return nullptr;
}
