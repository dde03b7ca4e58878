// bound.h - TBound<T>, a window's reference to the engine object it edits. It empties itself when
// the object dies: a component tells it through its free notification, any other class through its
// OnDestroy hooks (TDestroyHooks); an object the map owns is also let go on the main window's "map
// replaced" notice (the window passes it on through MapReplaced). OnEmptied runs whenever the
// reference went away other than through Set or Reset, so the window can show its empty state.
// Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <type_traits>

#include "rtl/component.h"
#include "rtl/destroy_hooks.h"

// The watcher a component tells of its end.
class TBoundWatcher : public TComponent
{
public:
  explicit TBoundWatcher(std::function<void()> AGone) : TComponent(nullptr), FGone(std::move(AGone)) {}

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override
  {
    TComponent::Notification(AComponent, AOperation);
    if (AOperation == opRemove && FGone)
      FGone();
  }

private:
  std::function<void()> FGone;
};

template <class T>
class TBound
{
public:
  TBound() = default;
  TBound(const TBound&) = delete;
  TBound& operator=(const TBound&) = delete;
  ~TBound() { Reset(); }

  T* Get() const { return FObject; }
  T* operator->() const { return FObject; }
  explicit operator bool() const { return FObject != nullptr; }

  // Binds AObject (nullptr unbinds). AMapOwned: the map owns it, so a new map ends the binding.
  void Set(T* AObject, bool AMapOwned = false)
  {
    if (AObject == FObject) {
      FMapOwned = AMapOwned;
      return;
    }
    Reset();
    FObject = AObject;
    FMapOwned = AMapOwned;
    if (!FObject)
      return;
    if constexpr (std::is_base_of_v<TComponent, T>) {
      // One watcher for every binding: it watches nothing between them.
      if (!FWatcher)
        FWatcher = std::make_unique<TBoundWatcher>([this] { Gone(); });
      FObject->FreeNotification(FWatcher.get());
    } else if constexpr (requires(T& AValue) { AValue.OnDestroy.AddDestroyHook(std::function<void()>()); }) {
      FHook = FObject->OnDestroy.AddDestroyHook([this] { Gone(); });
    }
  }
  void Reset()
  {
    if (!FObject)
      return;
    if constexpr (std::is_base_of_v<TComponent, T>) {
      if (FWatcher)
        FObject->RemoveFreeNotification(FWatcher.get());
    } else if constexpr (requires(T& AValue) { AValue.OnDestroy.RemoveDestroyHook(Cardinal()); }) {
      FObject->OnDestroy.RemoveDestroyHook(FHook);
    }
    FObject = nullptr;
    FHook = 0;
  }
  // The main window's notice: an object of the map is let go.
  void MapReplaced()
  {
    if (FObject && FMapOwned) {
      Reset();
      if (OnEmptied)
        OnEmptied();
    }
  }

  std::function<void()> OnEmptied;

private:
  void Gone()
  {
    // The object is on its way out: forget it without calling it again (the dying component has
    // already let go of the watcher).
    FObject = nullptr;
    FHook = 0;
    if (OnEmptied)
      OnEmptied();
  }

  T* FObject = nullptr;
  bool FMapOwned = false;
  Cardinal FHook = 0;
  std::unique_ptr<TBoundWatcher> FWatcher;
};
