// list.h - TList, the class library's growable list of untyped pointers. It never owns its items.
#pragma once

#include <climits>
#include <functional>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/types.h"

enum TListNotification { lnAdded, lnExtracted, lnDeleted };

// The class library's growth of a full list: capacity > 64 grows by a quarter, > 8 by 16, else by 4.
constexpr Integer ListGrowthDelta(Integer ACapacity)
{
  return ACapacity > 64 ? ACapacity / 4 : ACapacity > 8 ? 16 : 4;
}

// Negative when AItem1 sorts before AItem2, 0 when equal, positive after.
using TListSortCompare = std::function<int(void* AItem1, void* AItem2)>;

class TList
{
public:
  TList() = default;
  virtual ~TList();   // clears (descendants see lnDeleted for each item)
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;

  // Index errors raise EListError "List index out of bounds (%d)".
  Integer Add(void* AItem);
  void Insert(Integer AIndex, void* AItem);   // 0..Count
  void Delete(Integer AIndex);
  Integer Remove(void* AItem);                // former index, -1 when absent
  void* Extract(void* AItem);                 // removed without lnDeleted; nullptr when absent
  Integer IndexOf(void* AItem) const;         // by identity, -1 when absent
  void Exchange(Integer AIndex1, Integer AIndex2);
  void Move(Integer ACurIndex, Integer ANewIndex);
  void Pack();                                // drops nil items, keeping order
  void Sort(const TListSortCompare& ACompare);   // stable
  virtual void Clear();
  void Assign(const TList& ASource);          // copies the pointers
  void* First() const { return Items(0); }
  void* Last() const { return Items(Count() - 1); }
  TList* Expand();                            // grows when full; returns this

  void* Items(Integer AIndex) const;
  void SetItems(Integer AIndex, void* AItem);
  void* operator[](Integer AIndex) const { return Items(AIndex); }
  Integer Count() const { return Integer(FItems.size()); }
  // The most items a list holds, as the class library limits it.
  static constexpr Integer MaxListSize = INT32_MAX / 16;
  // New slots nil; raises EListError "List count out of bounds (%d)" outside 0..MaxListSize.
  void SetCount(Integer ACount);
  Integer Capacity() const { return FCapacity; }
  // Raises EListError "List capacity out of bounds (%d)" outside Count..MaxListSize, EOutOfMemory when
  // memory runs out.
  void SetCapacity(Integer ACapacity);
  void** List() { return FItems.data(); }

  // Raises EListError with the message and the number.
  [[noreturn]] static void Error(const char* AMessage, Integer AData);

protected:
  // Growth when full: capacity > 64 grows by a quarter, > 8 by 16, else by 4.
  virtual void Grow();
  virtual void Notify(void* AItem, TListNotification AAction);

private:
  void CheckIndex(Integer AIndex) const;

  std::vector<void*> FItems;
  Integer FCapacity = 0;
};
