// global_map_files.h - what the readers of the global map's content files share: opening a file as
// a property-tree document and walking the child nodes of a list key.
#pragma once

#include "qvrbase/core/parser.h"
#include "rtl/types.h"

// False when AFileName is empty or missing (FileStreamExists logs the miss); raises Exception
// "<file>: ..." when it cannot be opened or is not a property-tree document.
bool GlobalLoadDocument(const String& AFileName, TQVRParserEx& ADocument);

// Empties AItems and reads one item per child node of AList (nothing more for nullptr): ARead(item,
// child). The children are as many as the document holds, which its loader bounds.
template <class TList, class TRead> void GlobalReadChildren(const TQVRParserStruct* AList, TList& AItems, TRead ARead)
{
  AItems.Clear();
  if (!AList)
    return;
  for (int I = 0; I < AList->Count(); ++I)
    ARead(*AItems.Add(), AList->Items(I));
}

// Writes one child node "*" per item of AItems under AKey of AParent: AWrite(item, child).
template <class TList, class TWrite> void GlobalWriteChildren(TQVRParserStruct* AParent, const char* AKey, const TList& AItems, TWrite AWrite)
{
  TQVRParserStruct* List = AParent->ForceKey(AKey);
  for (const auto& Item : AItems)
    AWrite(*Item, List->ForceKey("*"));
}
