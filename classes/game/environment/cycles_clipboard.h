// cycles_clipboard.h - the clipboard text of the animation cycles editor: a property-tree document
// of one section holding "Class" ("item", "cycle" or "global") and the keys of the copied item,
// entry or entry's own item; and the reading of pasted text, which is outside input: it is parsed
// into a tree of its own, and text that is no such document stands for an animation name.
// Main thread only.
#pragma once

#include <memory>

#include "rtl/types.h"

class TQVRParserEx;
class TQVRParserStruct;
class TXAnimationCycleItem;
class TXAnimationCycles;

// What a pasted text holds.
enum TXCyclesClipKind : Byte {
  cckName,     // no document, or one without a class: the text names an animation
  cckItem,     // an item's keys
  cckCycle,    // an entry with its options, global item and items
  cckGlobal,   // an entry's own item keys
  cckOther     // a document with a class of some other name: nothing to paste
};

String CyclesClipItemText(const TXAnimationCycleItem& AItem);
String CyclesClipCycleText(const TXAnimationCycles& ACycles);
String CyclesClipGlobalText(const TXAnimationCycles& ACycles);

class TXCyclesClip
{
public:
  // The longest animation name a plain text gives.
  static constexpr size_t cMaxName = 255;

  explicit TXCyclesClip(const String& AText);
  ~TXCyclesClip();
  TXCyclesClip(const TXCyclesClip&) = delete;
  TXCyclesClip& operator=(const TXCyclesClip&) = delete;

  TXCyclesClipKind Kind() const { return FKind; }
  // cckName: the text's first cMaxName characters without control characters, trimmed.
  const String& Name() const { return FName; }

  // A new item takes the pasted item (cckItem) or the name (cckName); other kinds change nothing.
  void LoadItem(TXAnimationCycleItem& AItem) const;
  // cckGlobal: the entry's own item keys; cckCycle: the whole entry, its items replaced.
  void LoadCycles(TXAnimationCycles& ACycles) const;

private:
  std::unique_ptr<TQVRParserEx> FDocument;
  const TQVRParserStruct* FSection = nullptr;  // in FDocument
  TXCyclesClipKind FKind = cckName;
  String FName;
};
