/*
 * Keeps untyped pointers in a vector and tracks a separate capacity, FCapacity, that decides when
 * the list grows. Adding and inserting grow a full list first, then change the vector, and call
 * Notify last, so a descendant's handler sees the list already updated. Clear and a shrinking
 * SetCount go through Delete, so non-null items they drop are announced too.
 */
#include "rtl/list.h"

#include <algorithm>
#include <climits>
#include <new>

TList::~TList()
{
  // Why no Clear(): a descendant's Notify no longer exists while the base destructor runs.
  FItems.clear();
}

void TList::Error(const char* AMessage, Integer AData)
{
  String Text(AMessage);
  // Only the first "%d" is filled in; a message without one is thrown unchanged.
  const size_t At = Text.find("%d");
  if (At != String::npos)
    Text.replace(At, 2, std::to_string(AData));
  throw EListError(Text);
}

void TList::CheckIndex(Integer AIndex) const
{
  if (AIndex < 0 || AIndex >= Count())
    Error("List index out of bounds (%d)", AIndex);
}

void TList::Grow()
{
  // From empty the capacities run 4, 8, 12, 28, 44, 60, 76, 95.
  SetCapacity(FCapacity + ListGrowthDelta(FCapacity));
}

void TList::Notify(void*, TListNotification) {}

Integer TList::Add(void* AItem)
{
  const Integer Result = Count();
  if (Result == FCapacity)
    Grow();
  FItems.push_back(AItem);
  if (AItem != nullptr)
    Notify(AItem, lnAdded);
  return Result;
}

void TList::Insert(Integer AIndex, void* AItem)
{
  // AIndex equal to Count is allowed and appends, so CheckIndex would be too strict here.
  if (AIndex < 0 || AIndex > Count())
    Error("List index out of bounds (%d)", AIndex);
  if (Count() == FCapacity)
    Grow();
  FItems.insert(FItems.begin() + AIndex, AItem);
  if (AItem != nullptr)
    Notify(AItem, lnAdded);
}

void TList::Delete(Integer AIndex)
{
  CheckIndex(AIndex);
  // The pointer is saved before the erase because Notify runs once the slot is gone.
  void* Item = FItems[size_t(AIndex)];
  FItems.erase(FItems.begin() + AIndex);
  if (Item != nullptr)
    Notify(Item, lnDeleted);
}

Integer TList::Remove(void* AItem)
{
  const Integer Result = IndexOf(AItem);
  if (Result >= 0)
    Delete(Result);
  return Result;
}

void* TList::Extract(void* AItem)
{
  const Integer I = IndexOf(AItem);
  if (I < 0)
    return nullptr;
  // Erases directly, since going through Delete would report lnDeleted instead of lnExtracted.
  FItems.erase(FItems.begin() + I);
  Notify(AItem, lnExtracted);
  return AItem;
}

Integer TList::IndexOf(void* AItem) const
{
  const auto It = std::find(FItems.begin(), FItems.end(), AItem);
  return It == FItems.end() ? -1 : Integer(It - FItems.begin());
}

void TList::Exchange(Integer AIndex1, Integer AIndex2)
{
  CheckIndex(AIndex1);
  CheckIndex(AIndex2);
  std::swap(FItems[size_t(AIndex1)], FItems[size_t(AIndex2)]);
}

void TList::Move(Integer ACurIndex, Integer ANewIndex)
{
  if (ACurIndex == ANewIndex)
    return;
  CheckIndex(ANewIndex);
  CheckIndex(ACurIndex);
  void* Item = FItems[size_t(ACurIndex)];
  FItems.erase(FItems.begin() + ACurIndex);
  // ANewIndex is the final position, counted after the removal: Move(0, 2) turns A B C D into B C
  // A D.
  FItems.insert(FItems.begin() + ANewIndex, Item);
}

void TList::Pack()
{
  FItems.erase(std::remove(FItems.begin(), FItems.end(), nullptr), FItems.end());
}

void TList::Sort(const TListSortCompare& ACompare)
{
  if (Count() > 1)
    std::stable_sort(FItems.begin(), FItems.end(),
                     [&ACompare](void* A, void* B) { return ACompare(A, B) < 0; });
}

void TList::Clear()
{
  // Deleting from the end shifts no other items. The list must be empty before SetCapacity(0),
  // which refuses a capacity below Count.
  while (Count() > 0)
    Delete(Count() - 1);
  SetCapacity(0);
}

void TList::Assign(const TList& ASource)
{
  if (&ASource == this)
    return;
  Clear();
  SetCapacity(ASource.Capacity());
  for (void* Item : ASource.FItems)
    Add(Item);
}

TList* TList::Expand()
{
  if (Count() == FCapacity)
    Grow();
  return this;
}

void* TList::Items(Integer AIndex) const
{
  CheckIndex(AIndex);
  return FItems[size_t(AIndex)];
}

void TList::SetItems(Integer AIndex, void* AItem)
{
  CheckIndex(AIndex);
  void* Old = FItems[size_t(AIndex)];
  // Storing the same pointer again must not report lnDeleted for an item that stays in the list.
  if (Old == AItem)
    return;
  FItems[size_t(AIndex)] = AItem;
  if (Old != nullptr)
    Notify(Old, lnDeleted);
  if (AItem != nullptr)
    Notify(AItem, lnAdded);
}

void TList::SetCount(Integer ACount)
{
  if (ACount < 0 || ACount > MaxListSize)
    Error("List count out of bounds (%d)", ACount);
  if (ACount > FCapacity)
    SetCapacity(ACount);
  // New null slots are not announced.
  if (ACount > Count())
    FItems.resize(size_t(ACount), nullptr);
  else
    while (Count() > ACount)
      Delete(Count() - 1);
}

void TList::SetCapacity(Integer ACapacity)
{
  if (ACapacity < Count() || ACapacity > MaxListSize)
    Error("List capacity out of bounds (%d)", ACapacity);
  if (ACapacity == FCapacity)
    return;
  try {
    // shrink_to_fit is only a request and the vector may keep more room, hence the separate
    // FCapacity.
    if (size_t(ACapacity) < FItems.capacity())
      FItems.shrink_to_fit();
    FItems.reserve(size_t(ACapacity));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Out of memory");
  }
  // Set only after the allocation succeeded, so a failure leaves the old capacity in force.
  FCapacity = ACapacity;
}
