// pfx.h - the particle effects of the resource configuration and their emitter sources. Until effects
// run the collection keeps its file as read, with its switch, the clock and the ground-height query it
// is given. Neither owns what it is given. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "qvrbase/core/tree_file.h"

class TQVRBaseSceneObject;
class TQVRCadencer;
class TXMaterialLibraryInterface;

// The ground height at a world point (x, z).
using TXRayCastFunction = std::function<Single(Single AX, Single AZ)>;

class TXPFXCollection : public TQVRTreeFile
{
public:
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  TQVRCadencer* Cadencer() const { return FCadencer; }
  void SetCadencer(TQVRCadencer* AValue) { FCadencer = AValue; }
  const TXRayCastFunction& RayCastFunction() const { return FRayCast; }
  void SetRayCastFunction(TXRayCastFunction AValue) { FRayCast = std::move(AValue); }
  TXMaterialLibraryInterface* MaterialInterface() const { return FMaterials; }
  void SetMaterialInterface(TXMaterialLibraryInterface* AValue) { FMaterials = AValue; }
  // Stops and frees every running effect.
  void ClearEffects() {}

private:
  bool FEnabled = false;
  TQVRCadencer* FCadencer = nullptr;           // not owned
  TXRayCastFunction FRayCast;
  TXMaterialLibraryInterface* FMaterials = nullptr;   // not owned
};

// An effect source placed on a scene object: the library's source of that name, under its key.
struct TXPFXSourceEffect
{
  TQVRBaseSceneObject* Object = nullptr;       // not owned
  String SourceName, Key;
};

class TXPFXSourceLibrary : public TQVRTreeFile
{
public:
  TXPFXCollection* Collection() const { return FCollection; }
  void SetCollection(TXPFXCollection* AValue) { FCollection = AValue; }
  // Places the named source on the object under the key (once a key an object); nothing for nil.
  void CreateSourceEffect(TQVRBaseSceneObject* AObject, const String& ASourceName, const String& AKey)
  {
    if (!AObject)
      return;
    for (const TXPFXSourceEffect& E : FEffects)
      if (E.Object == AObject && E.Key == AKey)
        return;
    FEffects.push_back({AObject, ASourceName, AKey});
  }
  // The object's sources end (it is freed).
  void RemoveSourceEffects(const TQVRBaseSceneObject* AObject)
  {
    std::erase_if(FEffects, [AObject](const TXPFXSourceEffect& E) { return E.Object == AObject; });
  }
  const std::vector<TXPFXSourceEffect>& SourceEffects() const { return FEffects; }

private:
  TXPFXCollection* FCollection = nullptr;      // not owned
  std::vector<TXPFXSourceEffect> FEffects;
};
