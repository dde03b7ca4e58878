// handles.h - the one table through which engine objects reach scripts: an object given to a script
// is a 32-bit handle naming a slot that holds the object and its class. Releasing the object empties
// the slot and ages it, so a stale or forged handle resolves to nothing and a handle is never
// mistaken for another object's. Main thread only; the table refers to objects, it owns none.
#pragma once

#include <vector>

#include "rtl/types.h"

// The class a handle was given for. A class names its parent, so that a handle of a descendant
// passes the test for its ancestor.
struct TXHandleClass
{
  const char* Name;
  const TXHandleClass* Parent = nullptr;
};

// The classes scripts see so far; later binding units add theirs the same way.
extern const TXHandleClass XHandleClassStateMachine;
extern const TXHandleClass XHandleClassGameObject;
extern const TXHandleClass XHandleClassParserNode;      // the property-tree routines' scratch nodes

// AClass is ABase or descends from it.
bool XHandleClassInherits(const TXHandleClass* AClass, const TXHandleClass* ABase);

class TXHandleRegistry
{
public:
  // Handles keep bit 31 clear, so that they never look like the packed group handles (bits 15 and
  // 31 set), and 0 is never a handle.
  static constexpr Cardinal IndexBits = 20;
  static constexpr Cardinal IndexMask = (1u << IndexBits) - 1;
  static constexpr Cardinal MaxAge = (1u << (31 - IndexBits)) - 1;

  TXHandleRegistry() = default;
  TXHandleRegistry(const TXHandleRegistry&) = delete;
  TXHandleRegistry& operator=(const TXHandleRegistry&) = delete;

  // A new handle for the object; the caller keeps it and gives it back with Release. Throws
  // Exception when every slot is taken.
  Cardinal Register(void* AObject, const TXHandleClass* AClass);
  // Empties the handle's slot; a stale or unknown handle is ignored.
  void Release(Cardinal AHandle);
  // The object when the handle is live and its class is AClass or a descendant; else nullptr.
  void* Resolve(Cardinal AHandle, const TXHandleClass* AClass) const
  {
    const Cardinal Index = AHandle & IndexMask;
    if (Index == 0 || Index >= FSlots.size())
      return nullptr;
    const TSlot& S = FSlots[Index];
    if (S.Age != (AHandle >> IndexBits) || !S.Object)
      return nullptr;
    return S.Class == AClass || XHandleClassInherits(S.Class, AClass) ? S.Object : nullptr;
  }
  // The class of a live handle, nullptr otherwise.
  const TXHandleClass* ClassOf(Cardinal AHandle) const;
  Integer LiveCount() const { return FLive; }

private:
  struct TSlot
  {
    void* Object = nullptr;              // not owned
    const TXHandleClass* Class = nullptr;
    Cardinal Age = 1;                    // 1..MaxAge, advanced on every release
  };
  std::vector<TSlot> FSlots{TSlot()};    // slot 0 stays empty: handle 0 is nil
  std::vector<Cardinal> FFree;           // emptied slots, reused last in first out
  Integer FLive = 0;
};

// The registry of the process.
TXHandleRegistry& XHandles();

// A handle an object owns: made on first request, released when the object dies (or the holder is
// reset), so that scripts never reach a freed object through it.
class TXScriptHandle
{
public:
  TXScriptHandle() = default;
  ~TXScriptHandle() { Reset(); }
  TXScriptHandle(const TXScriptHandle&) = delete;
  TXScriptHandle& operator=(const TXScriptHandle&) = delete;

  Cardinal Get(void* AObject, const TXHandleClass* AClass)
  {
    if (!FHandle)
      FHandle = XHandles().Register(AObject, AClass);
    return FHandle;
  }
  Cardinal Value() const { return FHandle; }          // 0 before the first request
  void Reset();

private:
  Cardinal FHandle = 0;
};
