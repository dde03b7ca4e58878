// pfx.h - the particle effects of the resource configuration and their emitter sources. Until effects
// run the collection keeps its file as read, with its switch, the clock and the ground-height query it
// is given. Neither owns what it is given. Main thread only.
#pragma once

#include <functional>

#include "qvrbase/core/tree_file.h"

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

class TXPFXSourceLibrary : public TQVRTreeFile
{
public:
  TXPFXCollection* Collection() const { return FCollection; }
  void SetCollection(TXPFXCollection* AValue) { FCollection = AValue; }

private:
  TXPFXCollection* FCollection = nullptr;      // not owned
};
