/*
 * Keeps the slot table behind script handles. Registering an object fills a free slot and joins
 * the slot's age with its index; releasing empties the slot, raises the age and queues the index
 * for reuse. Lookups compare index, age and object before they use a slot. Single-handle holders
 * and the component watcher both work through the one process-wide table and give back there what
 * they registered.
 */
#include "game/script_host/handles.h"

#include "rtl/exceptions.h"

const TXHandleClass XHandleClassStateMachine{"TXStateMachine"};
const TXHandleClass XHandleClassGameObject{"TXGameObject"};
const TXHandleClass XHandleClassPlayer{"TXPlayer"};
const TXHandleClass XHandleClassGroup{"TXGroup"};
const TXHandleClass XHandleClassAIRegion{"TXAIRegion"};
const TXHandleClass XHandleClassDecal{"TXDecal"};
const TXHandleClass XHandleClassTrackNode{"TXTrackNode"};
const TXHandleClass XHandleClassQuery{"TXQuery"};
const TXHandleClass XHandleClassQueries{"TXQueries"};
const TXHandleClass XHandleClassResult{"TXResult"};
const TXHandleClass XHandleClassResults{"TXResults"};
const TXHandleClass XHandleClassParserNode{"TQVRParserStruct"};

// The lowest handle is 0x100001, above 65534; the greatest age, 2047, shifted by 20 bits gives
// 0x7FF00000, so bit 31 stays clear.
static_assert(TXHandleRegistry::MinHandle > 65534 && (TXHandleRegistry::MaxAge << TXHandleRegistry::IndexBits) < 0x80000000u);
static_assert(XPackGroupHandle(0, 0) == Integer(0x80008000u) && XPackGroupHandle(2, 3) == Integer(0x80038002u));

bool XHandleClassInherits(const TXHandleClass* AClass, const TXHandleClass* ABase)
{
  for (; AClass; AClass = AClass->Parent)
    if (AClass == ABase)
      return true;
  return false;
}

Cardinal TXHandleRegistry::RegisterAs(void* AObject, const TXHandleClass* AClass, TXHandleTypeOf ATypeOf)
{
  Cardinal Index;
  if (!FFree.empty()) {
    Index = FFree.back();
    FFree.pop_back();
  } else {
    // The size counts the unused slot 0. At 0x100000 entries the last index is 0xFFFFF, and one
    // more would spill into the age bits.
    if (FSlots.size() > IndexMask)
      throw Exception("Script handles: all " + std::to_string(IndexMask) + " handles are in use");
    Index = Cardinal(FSlots.size());
    FSlots.emplace_back();
  }
  // The reference is taken only after the table may have grown, as growth can move the slots.
  TSlot& S = FSlots[Index];
  S.Object = AObject;
  S.Class = AClass;
  S.TypeOf = ATypeOf;
  ++FLive;
  // Slot 1 first gives 0x100001; after a release its next object gets 0x200001.
  return (S.Age << IndexBits) | Index;
}

void TXHandleRegistry::Release(Cardinal AHandle)
{
  const Cardinal Index = AHandle & IndexMask;
  if (Index == 0 || Index >= FSlots.size())
    return;
  TSlot& S = FSlots[Index];
  // A second release of one handle stops here, so its index cannot enter the free list twice.
  if (S.Age != (AHandle >> IndexBits) || !S.Object)
    return;
  S.Object = nullptr;
  S.Class = nullptr;
  S.TypeOf = nullptr;
  // The wrap goes to 1, not 0, because age 0 would give values below MinHandle.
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

String TXHandleRegistry::ObjectClassName(Cardinal AHandle) const
{
  const TXHandleClass* Class = ClassOf(AHandle);
  if (!Class)
    return String();
  const TSlot& S = FSlots[AHandle & IndexMask];
  // Climbs from the object's own class; meeting the handle class's name on the way proves the
  // descent, and the starting class's name is returned.
  if (S.TypeOf)
    for (TClass Type = S.TypeOf(S.Object), Own = Type; Type; Type = Type->ClassParent())
      if (Type->ClassName() == Class->Name)
        return Own->ClassName();
  return Class->Name;
}

String XHandleClassName(Integer AHandle)
{
  return AHandle > 0 ? XHandles().ObjectClassName(Cardinal(AHandle)) : String();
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

// ---- handles of watched components

TXWatchedHandles::TXWatchedHandles() : TComponent(nullptr)
{
  XHandles();                                  // the table outlives this one
}

TXWatchedHandles::~TXWatchedHandles()
{
  for (const auto& [Watched, Handle] : FHandles) {
    // Without this, a component dying later would notify a destroyed watcher.
    Watched->RemoveFreeNotification(this);
    XHandles().Release(Handle);
  }
}

Cardinal TXWatchedHandles::Of(TComponent* AWatched, void* AObject, const TXHandleClass* AClass, TXHandleTypeOf ATypeOf)
{
  auto [It, Added] = FHandles.try_emplace(AWatched, 0);
  if (Added) {
    It->second = XHandles().RegisterAs(AObject, AClass, ATypeOf);
    AWatched->FreeNotification(this);
  }
  return It->second;
}

void TXWatchedHandles::Notification(TComponent* AComponent, TOperation AOperation)
{
  TComponent::Notification(AComponent, AOperation);
  if (AOperation != opRemove)
    return;
  if (const auto It = FHandles.find(AComponent); It != FHandles.end()) {
    XHandles().Release(It->second);
    // A new component at the same address must not find the old entry.
    FHandles.erase(It);
  }
}
