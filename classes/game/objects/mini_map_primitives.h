// mini_map_primitives.h - what the mini-map shows over its picture: the kinds of primitive (little
// marker pictures with their rectangle in the kinds' texture) and the placed primitives, each showing
// one scene object at a map position and direction, that scripts and behaviours place and make
// blink. The game objects' mini-map behaviour places its object's primitive here; the GUI's mini-map
// keeps and draws them. Inline throughout, so that the behaviours use them without the GUI library.
// Main thread only. The store owns its kinds and primitives, not the objects they show.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "rtl/strings.h"

class TQVRBaseSceneObject;
class TQVRMaterial;
class TXMiniMapPrimitives;

// One kind of primitive: its picture rectangle in the kinds' texture (0..1) and its size in map
// units.
struct TXMMPrimitiveItem
{
  String Name = "<noname>";
  Integer Index = 0;                           // in its collection
  TVector2f LeftTop{0, 0}, RightBottom{0, 0};
  Single Width = 0, Height = 0;
  Single CriticalScale = 0;                    // kept and written back; not drawn
  TVector4f CriticalColor{0, 0, 0, 0};         // kept and written back; not drawn
  bool NoZoom = false;                         // keeps its size when the map is zoomed
};

// The kinds of one store. The store keeps the placed primitives in step when a kind goes; the
// symbol image and the material the kinds share are the store's (the GUI's mini-map keeps them).
class TXMMPrimitiveCollection
{
public:
  explicit TXMMPrimitiveCollection(TXMiniMapPrimitives* AOwner = nullptr) : FOwner(AOwner) {}
  TXMMPrimitiveCollection(const TXMMPrimitiveCollection&) = delete;
  TXMMPrimitiveCollection& operator=(const TXMMPrimitiveCollection&) = delete;
  TXMiniMapPrimitives* Owner() const { return FOwner; }   // not owned; nullptr for a loose collection
  // The symbol image's file name and the shared material; empty and nullptr without an owner that
  // keeps them. Setting the name reloads the image when it changes.
  const String& TextureName() const;
  void SetTextureName(const String& AFileName);
  TQVRMaterial* Material() const;
  // Frees the kind at AIndex through the owner, whose placed primitives of it then show no kind.
  void FreeItem(Integer AIndex);

  // A new kind "<noname>", or of the name given.
  TXMMPrimitiveItem* Add(const String& AName = "<noname>")
  {
    auto& I = FItems.emplace_back(std::make_unique<TXMMPrimitiveItem>());
    I->Name = AName;
    I->Index = Count() - 1;
    return I.get();
  }
  TXMMPrimitiveItem* AddItem() { return Add(); }
  Integer Count() const { return Integer(FItems.size()); }
  TXMMPrimitiveItem* GetItem(Integer AIndex) const
  {
    return AIndex >= 0 && AIndex < Count() ? FItems[size_t(AIndex)].get() : nullptr;
  }
  // The first kind of that name in any case; nullptr when none.
  TXMMPrimitiveItem* FindByName(const String& AName) const
  {
    for (const auto& I : FItems)
      if (SameText(I->Name, AName))
        return I.get();
    return nullptr;
  }
  void Clear() { FItems.clear(); }
  // Frees the kind; the later kinds move up one index. Nothing outside the list.
  void Delete(Integer AIndex)
  {
    if (AIndex < 0 || AIndex >= Count())
      return;
    FItems.erase(FItems.begin() + AIndex);
    for (Integer I = AIndex; I < Count(); ++I)
      FItems[size_t(I)]->Index = I;
  }

private:
  TXMiniMapPrimitives* FOwner;
  std::vector<std::unique_ptr<TXMMPrimitiveItem>> FItems;
};

class TXPrimitive
{
public:
  explicit TXPrimitive(Integer AItemIndex) : ItemIndex(AItemIndex) {}
  void SetPosition(Single AX, Single AZ) { Position = {AX, AZ}; }
  void SetDirection(Single AX, Single AZ) { Direction = {AX, AZ}; }
  // Ignored while an interval is set (above 0), until StopBlink.
  void SetBlink(Integer ACount, Single AInterval)
  {
    if (BlinkInterval > 0)
      return;
    BlinkInterval = AInterval;
    BlinkCount = ACount;
    BlinkTimer = 0;
  }
  void StopBlink()
  {
    BlinkInterval = -1;
    BlinkCount = 0;
  }
  // The timer runs while the count is above 0 and an interval is set; each interval passed counts
  // one down.
  void AdvanceBlink(Single ASeconds)
  {
    if (BlinkCount <= 0 || BlinkInterval <= 0)
      return;
    BlinkTimer += ASeconds;
    if (BlinkTimer > BlinkInterval) {
      BlinkTimer = 0;
      --BlinkCount;
    }
  }
  // Drawn now: visible and not in the dark phase of a blink (an odd count).
  bool Shown() const { return Visible && !(BlinkCount > 0 && BlinkInterval > 0 && BlinkCount % 2 != 0); }

  TQVRBaseSceneObject* Object = nullptr;       // the object shown, not owned
  Integer ItemIndex;                           // its kind; -1 for none
  TVector2f Position{0, 0};                    // map units
  TVector2f Direction{1, 0};                   // turns it; not normalised
  bool Visible = true;
  Integer Tag = 0;
  Integer BlinkCount = 0;
  Single BlinkInterval = 0;
  Single BlinkTimer = 0;
};

class TXMiniMapPrimitives
{
public:
  TXMiniMapPrimitives() = default;
  virtual ~TXMiniMapPrimitives() = default;
  TXMiniMapPrimitives(const TXMiniMapPrimitives&) = delete;
  TXMiniMapPrimitives& operator=(const TXMiniMapPrimitives&) = delete;
  // The symbol image and material of the kinds; a store that draws nothing keeps none.
  virtual const String& PrimitivesTextureName() const
  {
    static const String None;
    return None;
  }
  virtual void SetPrimitivesTextureName(const String&) {}
  virtual TQVRMaterial* PrimitivesMaterial() const { return nullptr; }
  TXMMPrimitiveCollection& PrimitiveItems() { return FItems; }
  TXMMPrimitiveCollection* PrimitivesCollection() { return &FItems; }
  const TXMMPrimitiveCollection& PrimitiveItems() const { return FItems; }
  Integer GetPrimitiveCount() const { return Integer(FPrimitives.size()); }
  TXPrimitive* GetPrimitive(Integer AIndex) const
  {
    return AIndex >= 0 && AIndex < GetPrimitiveCount() ? FPrimitives[size_t(AIndex)].get() : nullptr;
  }
  // A new primitive of the named kind at the end of the list; nullptr for an unknown name.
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
  void ClearPrimitives() { FPrimitives.clear(); }
  // Frees the kind; placed primitives of it show no kind, those of later kinds keep theirs.
  void DeleteItem(Integer AIndex)
  {
    if (!FItems.GetItem(AIndex))
      return;
    FItems.Delete(AIndex);
    for (const auto& P : FPrimitives)
      if (P->ItemIndex == AIndex)
        P->ItemIndex = -1;
      else if (P->ItemIndex > AIndex)
        --P->ItemIndex;
  }

protected:
  TXMMPrimitiveCollection FItems{this};
  std::vector<std::unique_ptr<TXPrimitive>> FPrimitives;
};

inline const String& TXMMPrimitiveCollection::TextureName() const
{
  static const String None;
  return FOwner ? FOwner->PrimitivesTextureName() : None;
}

inline void TXMMPrimitiveCollection::SetTextureName(const String& AFileName)
{
  if (FOwner)
    FOwner->SetPrimitivesTextureName(AFileName);
}

inline TQVRMaterial* TXMMPrimitiveCollection::Material() const
{
  return FOwner ? FOwner->PrimitivesMaterial() : nullptr;
}

inline void TXMMPrimitiveCollection::FreeItem(Integer AIndex)
{
  if (FOwner)
    FOwner->DeleteItem(AIndex);
  else
    Delete(AIndex);
}
