// mini_map.h - the mini map of the in-game GUI. Until it is drawn it keeps its settings file as read,
// its collection of primitive items (the kinds of symbol) and the primitives shown on it, each a symbol
// of one item for one scene object at a ground position and heading. Held by the render tree; owns its
// items and primitives, not the objects they show. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/tree_file.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/strings.h"

class TQVRBaseSceneObject;

struct TXMMPrimitiveItem
{
  String Name;
  Integer Index = 0;                           // in its collection
};

class TXMMPrimitiveCollection
{
public:
  TXMMPrimitiveItem* Add(const String& AName)
  {
    auto& I = FItems.emplace_back(std::make_unique<TXMMPrimitiveItem>());
    I->Name = AName;
    I->Index = Count() - 1;
    return I.get();
  }
  Integer Count() const { return Integer(FItems.size()); }
  TXMMPrimitiveItem* GetItem(Integer AIndex) const
  {
    return AIndex >= 0 && AIndex < Count() ? FItems[size_t(AIndex)].get() : nullptr;
  }
  // The first item of that name in any case; nullptr when none.
  TXMMPrimitiveItem* FindByName(const String& AName) const
  {
    for (const auto& I : FItems)
      if (SameText(I->Name, AName))
        return I.get();
    return nullptr;
  }

private:
  std::vector<std::unique_ptr<TXMMPrimitiveItem>> FItems;
};

class TXPrimitive
{
public:
  explicit TXPrimitive(Integer AItemIndex) : ItemIndex(AItemIndex) {}
  void SetPosition(Single AX, Single AZ) { Position = {AX, AZ}; }
  void SetDirection(Single AX, Single AZ) { Direction = {AX, AZ}; }

  TQVRBaseSceneObject* Object = nullptr;       // the object shown, not owned
  Integer ItemIndex;
  TVector2f Position{0, 0};
  TVector2f Direction{1, 0};
};

class TXMiniMap : public TQVRTreeFile
{
public:
  Integer MapWidth() const { return FMapWidth; }
  Integer MapHeight() const { return FMapHeight; }
  void SetMapSize(Integer AWidth, Integer AHeight)
  {
    FMapWidth = AWidth;
    FMapHeight = AHeight;
  }

  TXMMPrimitiveCollection& PrimitiveItems() { return FItems; }
  Integer GetPrimitiveCount() const { return Integer(FPrimitives.size()); }
  TXPrimitive* GetPrimitive(Integer AIndex) const
  {
    return AIndex >= 0 && AIndex < GetPrimitiveCount() ? FPrimitives[size_t(AIndex)].get() : nullptr;
  }
  // A new primitive of the named item at the end of the list; nullptr for an unknown name.
  TXPrimitive* AddPrimitive(const String& AItemName)
  {
    const TXMMPrimitiveItem* Item = FItems.FindByName(AItemName);
    return Item ? FPrimitives.emplace_back(std::make_unique<TXPrimitive>(Item->Index)).get() : nullptr;
  }
  // Removes and frees it; nullptr and primitives of other maps are ignored.
  void RemovePrimitive(TXPrimitive* APrimitive)
  {
    for (auto I = FPrimitives.begin(); I != FPrimitives.end(); ++I)
      if (I->get() == APrimitive) {
        FPrimitives.erase(I);
        return;
      }
  }

private:
  Integer FMapWidth = 0;
  Integer FMapHeight = 0;
  TXMMPrimitiveCollection FItems;
  std::vector<std::unique_ptr<TXPrimitive>> FPrimitives;
};
