// handles.h - the one table through which engine objects reach scripts: an object given to a script
// is a 32-bit handle naming a slot that holds the object and its class. Releasing the object empties
// the slot and ages it, so a stale or forged handle resolves to nothing and a handle is never
// mistaken for another object's. Groups reach scripts in a packed positional form of their own.
// Main thread only; the table refers to objects, it owns none.
#pragma once

#include <type_traits>
#include <unordered_map>
#include <vector>

#include "rtl/component.h"
#include "rtl/types.h"

// The class a handle was given for. A class names its parent, so that a handle of a descendant
// passes the test for its ancestor.
struct TXHandleClass
{
  const char* Name;
  const TXHandleClass* Parent = nullptr;
};

// The classes the host decodes (its Cast operations), named as scripts see them
// (GetObjectClassNameByHandle). Other kinds (behaviours, GUI elements, sound items) are declared
// beside their objects, each naming its parent.
extern const TXHandleClass XHandleClassStateMachine;
extern const TXHandleClass XHandleClassGameObject;
extern const TXHandleClass XHandleClassPlayer;
// The engine's own weak link to a group (game objects' links, the host's group list); scripts get
// the packed group handle below instead.
extern const TXHandleClass XHandleClassGroup;
extern const TXHandleClass XHandleClassAIRegion;
extern const TXHandleClass XHandleClassDecal;
extern const TXHandleClass XHandleClassTrackNode;
extern const TXHandleClass XHandleClassQuery;
extern const TXHandleClass XHandleClassQueries;
extern const TXHandleClass XHandleClassResult;
extern const TXHandleClass XHandleClassResults;
extern const TXHandleClass XHandleClassParserNode;      // property-tree nodes of any tree

// AClass is ABase or descends from it.
bool XHandleClassInherits(const TXHandleClass* AClass, const TXHandleClass* ABase);

// The model class of a registered object, for objects of the class library's model; nullptr for
// other objects, whose handles show their handle class's name.
using TXHandleTypeOf = TClass (*)(const void* AObject);
template <class T> constexpr TXHandleTypeOf XHandleTypeOf()
{
  if constexpr (std::is_base_of_v<TPersistent, T>)
    return [](const void* AObject) -> TClass { return static_cast<const T*>(AObject)->ClassType(); };
  else
    return nullptr;
}

class TXHandleRegistry
{
public:
  // A handle is (age << IndexBits) | slot with age >= 1 and slot >= 1, so every handle lies in
  // MinHandle .. 0x7FFFFFFF: bit 31 is clear (never a packed group handle), and it never meets 0,
  // the GUI values -1 .. -4 or the range -9 .. 65,534 the GUI removal functions pass over.
  static constexpr Cardinal IndexBits = 20;
  static constexpr Cardinal IndexMask = (1u << IndexBits) - 1;
  static constexpr Cardinal MaxAge = (1u << (31 - IndexBits)) - 1;
  static constexpr Cardinal MinHandle = (1u << IndexBits) | 1u;

  TXHandleRegistry() = default;
  TXHandleRegistry(const TXHandleRegistry&) = delete;
  TXHandleRegistry& operator=(const TXHandleRegistry&) = delete;

  // A new handle for the object; the caller keeps it and gives it back with Release. Throws
  // Exception when every slot is taken.
  template <class T> Cardinal Register(T* AObject, const TXHandleClass* AClass)
  {
    return RegisterAs(AObject, AClass, XHandleTypeOf<T>());
  }
  Cardinal RegisterAs(void* AObject, const TXHandleClass* AClass, TXHandleTypeOf ATypeOf);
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
  // The class name of the object a live handle designates: the object's own model class when it
  // descends from the handle class's namesake, else the handle class's name; empty otherwise.
  String ObjectClassName(Cardinal AHandle) const;
  Integer LiveCount() const { return FLive; }

private:
  struct TSlot
  {
    void* Object = nullptr;              // not owned
    const TXHandleClass* Class = nullptr;
    TXHandleTypeOf TypeOf = nullptr;
    Cardinal Age = 1;                    // 1..MaxAge, advanced on every release
  };
  std::vector<TSlot> FSlots{TSlot()};    // slot 0 stays empty: handle 0 is nil
  std::vector<Cardinal> FFree;           // emptied slots, reused last in first out
  Integer FLive = 0;
};

// The registry of the process.
TXHandleRegistry& XHandles();

// The class name scripts see for a handle (the designated object's class): empty for 0, every
// negative value (group handles, GUI values) and a value that designates no live object.
String XHandleClassName(Integer AHandle);

// A handle an object owns: made on first request, released when the object dies (or the holder is
// reset), so that scripts never reach a freed object through it.
class TXScriptHandle
{
public:
  TXScriptHandle() = default;
  ~TXScriptHandle() { Reset(); }
  TXScriptHandle(const TXScriptHandle&) = delete;
  TXScriptHandle& operator=(const TXScriptHandle&) = delete;

  template <class T> Cardinal Get(T* AObject, const TXHandleClass* AClass)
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

// Handles of components that hold none of their own (plain scene nodes, decals): made on first
// request, released when the component tells its end through its free notification, or with this.
class TXWatchedHandles final : public TComponent
{
public:
  TXWatchedHandles();
  ~TXWatchedHandles() override;
  // The table refers to AObject under AClass; a second request gives the handle of the first.
  template <class T>
  Cardinal Of(T* AObject, const TXHandleClass* AClass)
  {
    return AObject ? Of(static_cast<TComponent*>(AObject), AObject, AClass, XHandleTypeOf<T>()) : 0;
  }

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  Cardinal Of(TComponent* AWatched, void* AObject, const TXHandleClass* AClass, TXHandleTypeOf ATypeOf);

  std::unordered_map<TComponent*, Cardinal> FHandles;
};

// ---- packed group handles: ((group | 0x8000) << 16) | (player | 0x8000), both positions (the
// group's in its player's list, the player's in the project's list), so a script Integer below 0.
// A handle names positions, not objects: removing an earlier group makes it name the next one.

// The handle of group AGroup of player APlayer; 0 when either position is outside 0 .. 0x7FFF.
constexpr Integer XPackGroupHandle(Integer APlayer, Integer AGroup)
{
  if (APlayer < 0 || APlayer > 0x7FFF || AGroup < 0 || AGroup > 0x7FFF)
    return 0;
  return Integer((Cardinal(AGroup | 0x8000) << 16) | Cardinal(APlayer | 0x8000));
}
// The positions a value packs; false unless bits 31 and 15 are both set.
constexpr bool XUnpackGroupHandle(Integer AHandle, Integer& APlayer, Integer& AGroup)
{
  const Cardinal H = Cardinal(AHandle);
  if ((H & 0x80008000u) != 0x80008000u)
    return false;
  APlayer = Integer(H & 0x7FFF);
  AGroup = Integer((H >> 16) & 0x7FFF);
  return true;
}
