/*
 * Hands out 32-bit handles for engine objects from one slot table. Register fills a slot and packs
 * its index with its age, and Resolve and ClassOf accept a handle only while both still match.
 * Release empties the slot and advances the age, which turns down earlier copies.
 */
#include "game/scripting/handles.h"

#include "rtl/exceptions.h"

const TXHandleClass XHandleClassStateMachine{"TXStateMachine"};
const TXHandleClass XHandleClassGameObject{"TXGameObject"};

bool XHandleClassInherits(const TXHandleClass* AClass, const TXHandleClass* ABase)
{
  for (; AClass; AClass = AClass->Parent)
    if (AClass == ABase)
      return true;
  return false;
}

Cardinal TXHandleRegistry::Register(void* AObject, const TXHandleClass* AClass)
{
  Cardinal Index;
  if (!FFree.empty()) {
    Index = FFree.back();
    FFree.pop_back();
  } else {
    if (FSlots.size() > IndexMask)
      throw Exception("Script handles: all " + std::to_string(IndexMask) + " handles are in use");
    Index = Cardinal(FSlots.size());
    FSlots.emplace_back();
  }
  // Taken only after emplace_back, which may move the slots and would leave an earlier reference
  // dangling.
  TSlot& S = FSlots[Index];
  S.Object = AObject;
  S.Class = AClass;
  ++FLive;
  // Slot 5 at age 1 gives (1 << 20) | 5 = 1048581.
  return (S.Age << IndexBits) | Index;
}

void TXHandleRegistry::Release(Cardinal AHandle)
{
  const Cardinal Index = AHandle & IndexMask;
  if (Index == 0 || Index >= FSlots.size())
    return;
  TSlot& S = FSlots[Index];
  // A second release stops here, so an index cannot enter FFree twice.
  if (S.Age != (AHandle >> IndexBits) || !S.Object)
    return;
  S.Object = nullptr;
  S.Class = nullptr;
  // Wraps from 2047 to 1, keeping bit 31 clear.
  S.Age = S.Age == MaxAge ? 1 : S.Age + 1;
  FFree.push_back(Index);
  --FLive;
}

const TXHandleClass* TXHandleRegistry::ClassOf(Cardinal AHandle) const
{
  const Cardinal Index = AHandle & IndexMask;
  if (Index == 0 || Index >= FSlots.size())
    return nullptr;
  const TSlot& S = FSlots[Index];
  return S.Age == (AHandle >> IndexBits) && S.Object ? S.Class : nullptr;
}

TXHandleRegistry& XHandles()
{
  // Why never freed: objects that hold handles may outlive every other static at exit.
  static TXHandleRegistry* Registry = new TXHandleRegistry;
  return *Registry;
}

void TXScriptHandle::Reset()
{
  if (FHandle)
    XHandles().Release(FHandle);
  FHandle = 0;
}
