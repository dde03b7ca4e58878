// pfx.h - the particle-effect collection of the resource configuration: named managers of five
// kinds (Perlin sprites, fire, tracer ribbons, lightning, fountains), each owned by its item; and
// the source library over it, whose sources name a manager and carry a template of the effect's
// settings, so that one name puts a ready effect on a scene object. Effects belong to the objects'
// effect lists, never to the collection; the cadencer, renderers, material interface and ray-cast
// function the collection is given are not owned. Main thread only.
#pragma once

#include <memory>

#include "game/render/tracer_fx.h"
#include "rtl/collection.h"

class TQVRBFireFX;
class TQVRBFountainFX;
class TQVRBThorFX;
class TQVRFireFXRenderer;
class TQVRFountainFXRenderer;
class TQVRObjectPostEffect;
class TQVRParticleFXRenderer;
class TQVRSourcePFXEffect;
class TQVRThorFXRenderer;
class TStream;
class TXMaterialLibraryInterface;
class TXPFXCollection;
struct TFountainParticle;
struct TXHandleClass;

enum TXPFXType : Byte { pfxNone, pfxPerlin, pfxFire, pfxTracer, pfxThor, pfxFountain };
inline constexpr const char* PFXTypeNames[] = {"pfxNone", "pfxPerlin", "pfxFire", "pfxTracer", "pfxThor", "pfxFountain"};

// The class lightning effects are handed to scripts as (a behaviour).
extern const TXHandleClass XHandleClassThorEffect;

class TXPFXItem : public TCollectionItem
{
public:
  explicit TXPFXItem(TCollection* ACollection);   // "PFXManager%d", the items there were before
  ~TXPFXItem() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Name and kind (a new manager when the kind differs), the manager's settings, then the links.
  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override { return FName; }

  const String& Name() const { return FName; }
  // Also the manager's ManagerName.
  void SetName(const String& AValue);
  TQVRCadencedComponent* Manager() const { return FManager.get(); }
  TXPFXType PFXType() const { return FType; }
  // A new kind frees the manager and makes one of the kind, wired to the collection's values.
  void SetPFXType(TXPFXType AValue);
  TXPFXCollection* PFXCollection() const;
  // A tracer item frees every ribbon of its manager; the other kinds keep theirs.
  void ClearEffects();

  // The collection's values, passed to the manager when its kind uses them.
  void SetCadencer(TQVRCadencer* AValue);
  void SetPerlinFXRenderer(TQVRParticleFXRenderer* AValue);
  void SetFireFXRenderer(TQVRFireFXRenderer* AValue);
  void SetTracerFXRenderer(TXTracerFXRenderer* AValue);
  void SetThorFXRenderer(TQVRThorFXRenderer* AValue);
  void SetFountainFXRenderer(TQVRFountainFXRenderer* AValue);
  void SetMaterialLibrary(TQVRMaterialLibrary* AValue);
  void SetRayCastFunction(const TXRayCastFunction& AValue);

  // One section: "Name", "PFXType", then the manager's own keys. A missing or unknown kind leaves
  // the item without manager and with its name.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;

private:
  // Every value of the collection the kind uses.
  void Wire();

  String FName;
  std::unique_ptr<TQVRCadencedComponent> FManager;
  TXPFXType FType = pfxNone;
};

class TXPFXCollection : public TCollection
{
public:
  TXPFXCollection();
  ~TXPFXCollection() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The items; for another collection also Enabled off and its links through the setters.
  void Assign(const TPersistent* ASource) override;

  TXPFXItem* GetItem(Integer AIndex) const;     // nullptr out of range
  TXPFXItem* FindItemByName(const String& AName) const;   // the first, without regard to case
  TXPFXItem* AddItem();
  bool HasFireFXManager(const String& AName) const { return HasManager(AName, pfxFire); }
  bool HasTracerFXManager(const String& AName) const { return HasManager(AName, pfxTracer); }
  bool HasThorFXManager(const String& AName) const { return HasManager(AName, pfxThor); }
  bool HasFountainFXManager(const String& AName) const { return HasManager(AName, pfxFountain); }

  // The effect of the named item's kind on the object under the key, bound to the item's manager;
  // nullptr when disabled, without such an item or for pfxNone. A tracer effect that has a manager
  // keeps it.
  TQVRObjectPostEffect* CreateEffect(TQVRBaseSceneObject* AObject, const String& AManagerName, const String& AKey);
  // The object's effect of the named item's kind under the key (the first of the kind for an empty
  // key), never made; nullptr without one or without such an item. Works while disabled too.
  TQVRObjectPostEffect* FindEffect(TQVRBaseSceneObject* AObject, const String& AManagerName, const String& AKey) const;
  // Frees the effect FindEffect answers.
  void DeleteEffect(TQVRBaseSceneObject* AObject, const String& AManagerName, const String& AKey);
  // ClearEffects of every item, the last first (maps change).
  void ClearEffects();

  // The point callback of lightning effects: with an OnCalcPointState on a game object whose state
  // machine is enabled, the state runs with IntRegister0..2 holding the effect's script handle, the
  // point number and MaxPoints, and the point becomes FloatRegister0..2 as the state left them; all
  // six registers are put back. A state that frees the effect leaves the point as it was.
  void CalcThorPoint(TQVRBThorFX* ASender, Integer APoint, Single& AX, Single& AY, Single& AZ);
  // The fountain's floor: the ray-cast height under the particle's world position; none without a
  // ray-cast function.
  void CalcFountainFloor(TQVRBFountainFX* ASender, const TFountainParticle& AParticle, Single& AHeight);

  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool AValue) { FEnabled = AValue; }
  TQVRCadencer* Cadencer() const { return FCadencer; }
  void SetCadencer(TQVRCadencer* AValue);
  TQVRParticleFXRenderer* PerlinFXRenderer() const { return FPerlinFXRenderer; }
  void SetPerlinFXRenderer(TQVRParticleFXRenderer* AValue);
  TQVRFireFXRenderer* FireFXRenderer() const { return FFireFXRenderer; }
  void SetFireFXRenderer(TQVRFireFXRenderer* AValue);
  TXTracerFXRenderer* TracerFXRenderer() const { return FTracerFXRenderer; }
  void SetTracerFXRenderer(TXTracerFXRenderer* AValue);
  TQVRThorFXRenderer* ThorFXRenderer() const { return FThorFXRenderer; }
  void SetThorFXRenderer(TQVRThorFXRenderer* AValue);
  TQVRFountainFXRenderer* FountainFXRenderer() const { return FFountainFXRenderer; }
  void SetFountainFXRenderer(TQVRFountainFXRenderer* AValue);
  TXMaterialLibraryInterface* MaterialInterface() const { return FMaterials; }
  void SetMaterialInterface(TXMaterialLibraryInterface* AValue);
  // The interface's library; nullptr without one.
  TQVRMaterialLibrary* MaterialLibrary() const;
  const TXRayCastFunction& RayCastFunction() const { return FRayCast; }
  void SetRayCastFunction(TXRayCastFunction AValue);

  // A missing file changes nothing and answers false; a file (or stream) that does not parse raises
  // EReadError and changes nothing.
  bool LoadFromFile(const String& AFileName);
  // False when the file cannot be written.
  bool SaveToFile(const String& AFileName) const;
  bool LoadFromStream(TStream* AStream);
  bool SaveToStream(TStream* AStream) const;
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AValue) { FFileName = AValue; }

private:
  bool HasManager(const String& AName, TXPFXType AType) const;
  template <class TPass>
  void PassToItems(TPass APass);

  bool FEnabled = false;
  TQVRCadencer* FCadencer = nullptr;                      // not owned
  TQVRParticleFXRenderer* FPerlinFXRenderer = nullptr;    // not owned
  TQVRFireFXRenderer* FFireFXRenderer = nullptr;          // not owned
  TXTracerFXRenderer* FTracerFXRenderer = nullptr;        // not owned
  TQVRThorFXRenderer* FThorFXRenderer = nullptr;          // not owned
  TQVRFountainFXRenderer* FFountainFXRenderer = nullptr;  // not owned
  TXMaterialLibraryInterface* FMaterials = nullptr;       // not owned
  TXRayCastFunction FRayCast;
  String FFileName;
};

class TXPFXLibSource : public TCollectionItem
{
public:
  explicit TXPFXLibSource(TCollection* ACollection);   // "LibSourceName%d", the sources there were before
  ~TXPFXLibSource() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // ID, names and the source, lightning and fountain templates (fire and tracer have no settings
  // of their own).
  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override { return LibSourceName; }

  // The effect of the named item's kind on the object under the key (found or made); nullptr when
  // the item is missing or pfxNone.
  TQVRObjectPostEffect* CreateEffect(TQVRBaseSceneObject* AObject, const String& AKey);
  TQVRObjectPostEffect* FindEffect(TQVRBaseSceneObject* AObject, const String& AKey);
  // Binds the effect to the item's manager and copies the kind's template into it.
  void ApplyToEffect(TQVRObjectPostEffect* AEffect);

  TXPFXCollection* PFXCollection() const;
  // The collection item named LibManagerName, nullptr when none; setting it takes the item's name.
  TXPFXItem* PFXItem() const;
  void SetPFXItem(TXPFXItem* AValue);
  Integer LibManagerIndex() const;
  void SetLibManagerIndex(Integer AValue);

  TQVRSourcePFXEffect* SourceData() const { return FSourceData.get(); }
  TQVRBFireFX* FireData() const { return FFireData.get(); }
  TXTracerFX* TracerData() const { return FTracerData.get(); }
  TQVRBThorFX* ThorData() const { return FThorData.get(); }
  TQVRBFountainFX* FountainData() const { return FFountainData.get(); }

  // "LibSourceID", "LibSourceName", "LibManagerName" and the nodes "source", "fire", "tracer",
  // "thor" and "fountain"; without a "source" node the source template reads the section itself.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;

  Integer LibSourceID = 0;
  String LibSourceName;
  String LibManagerName;

private:
  friend class TXPFXSourceLibrary;
  // The templates' callbacks of the library's collection.
  void BindCallbacks();

  std::unique_ptr<TQVRSourcePFXEffect> FSourceData;
  std::unique_ptr<TQVRBFireFX> FFireData;
  std::unique_ptr<TXTracerFX> FTracerData;
  std::unique_ptr<TQVRBThorFX> FThorData;
  std::unique_ptr<TQVRBFountainFX> FFountainData;
};

class TXPFXSourceLibrary : public TCollection
{
public:
  TXPFXSourceLibrary();
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The sources, and for another library its collection link.
  void Assign(const TPersistent* ASource) override;

  TXPFXLibSource* GetItem(Integer AIndex) const;   // nullptr out of range
  TXPFXLibSource* FindByName(const String& AName) const;   // the first, without regard to case
  TXPFXLibSource* AddLibSource();

  // The named source's effect on the object under the key, bound and set from the template;
  // nullptr for a nil object, without a collection, while it is disabled or for an unknown name.
  TQVRObjectPostEffect* CreateSourceEffect(TQVRBaseSceneObject* AObject, const String& ALibSourceName, const String& AKey);
  // Frees the object's effects of the collection's kinds (the object is going).
  void RemoveSourceEffects(TQVRBaseSceneObject* AObject);

  TXPFXCollection* PFXCollection() const { return FCollection; }
  void SetPFXCollection(TXPFXCollection* AValue);
  // The names the resource configuration uses.
  TXPFXCollection* Collection() const { return FCollection; }
  void SetCollection(TXPFXCollection* AValue) { SetPFXCollection(AValue); }

  // As the collection's.
  bool LoadFromFile(const String& AFileName);
  bool SaveToFile(const String& AFileName) const;
  bool LoadFromStream(TStream* AStream);
  bool SaveToStream(TStream* AStream) const;
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AValue) { FFileName = AValue; }

private:
  TXPFXCollection* FCollection = nullptr;      // not owned
  String FFileName;
};
