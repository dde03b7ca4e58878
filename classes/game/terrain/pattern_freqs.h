// pattern_freqs.h - weighted lists of pattern names, read from a sub-section of their owner's file,
// and the weighted choice among them; the bridge lists add a size. A list owns its items; an item
// refers to the pattern its owner resolved. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "rtl/types.h"

class TQVRParserStruct;
class TXPattern;

class TXPatternFreq
{
public:
  TXPatternFreq() = default;
  virtual ~TXPatternFreq() = default;
  // A missing key leaves the value as it was.
  virtual void LoadFromParserStruct(const TQVRParserStruct* ANode);
  virtual void SaveToParserStruct(TQVRParserStruct* ANode) const;

  String Pattern;
  TXPattern* PatternRef = nullptr;   // not owned
  Single Frequency = 0;
  Integer Data = 0;                  // kept for the owner
};

class TXBridgePatternFreq : public TXPatternFreq
{
public:
  void LoadFromParserStruct(const TQVRParserStruct* ANode) override;
  void SaveToParserStruct(TQVRParserStruct* ANode) const override;
  Single Size = 0;
};

template <class TItem> class TXPatternFreqList
{
public:
  TItem* AddItem()
  {
    FItems.push_back(std::make_unique<TItem>());
    return FItems.back().get();
  }
  TItem* GetItem(Integer AIndex) const { return AIndex >= 0 && AIndex < GetCount() ? FItems[size_t(AIndex)].get() : nullptr; }
  Integer GetCount() const { return Integer(FItems.size()); }
  void Clear() { FItems.clear(); }
  // Frees the items, then reads one per child of ASection; nothing without a section.
  void ReadFromParser(const TQVRParserStruct* ASection);

private:
  std::vector<std::unique_ptr<TItem>> FItems;
};

class TXPatternFreqs : public TXPatternFreqList<TXPatternFreq>
{
public:
  // The item chosen with probability its share of the total frequency (the first item when the
  // total is 0, nullptr for an empty list), from the shared random generator.
  TXPatternFreq* PickRandom() const;
};

class TXBridgePatternFreqs : public TXPatternFreqList<TXBridgePatternFreq>
{
};
