// destroy_hooks.h - TDestroyHooks, what a class that is not a component gives its watchers in place
// of free notifications: each hook runs once when the object dies. Main thread only.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "rtl/types.h"

class TDestroyHooks
{
public:
  TDestroyHooks() = default;
  TDestroyHooks(const TDestroyHooks&) = delete;
  TDestroyHooks& operator=(const TDestroyHooks&) = delete;
  ~TDestroyHooks() { RunAll(); }

  // Returns the hook's number for RemoveDestroyHook.
  Cardinal AddDestroyHook(std::function<void()> AHook)
  {
    FHooks.emplace_back(++FLastId, std::move(AHook));
    return FLastId;
  }
  void RemoveDestroyHook(Cardinal AId)
  {
    std::erase_if(FHooks, [AId](const auto& AEntry) { return AEntry.first == AId; });
  }
  // Runs and forgets every hook (the owner's destructor calls it first, while the object is whole).
  void RunAll()
  {
    auto Hooks = std::move(FHooks);
    FHooks.clear();
    for (auto& Entry : Hooks)
      Entry.second();
  }

private:
  std::vector<std::pair<Cardinal, std::function<void()>>> FHooks;
  Cardinal FLastId = 0;
};
