// post_fx.h - what the fountain, fire and lightning effects share: a manager (a cadenced component
// that holds the effects bound to it and keeps the clock's last times), an effect on a scene object
// bound to one manager, and a renderer in the scene that draws, after the scene, every effect of
// every manager registered with it under the world matrix of the effect's owner.
// Main thread only. Nothing here owns another: a manager unbinds its effects and leaves its renderer
// when freed, a renderer leaves its managers without renderer, an effect leaves its manager.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/scene/base_scene_object.h"
#include "qvrbase/scene/behaviours.h"
#include "qvrbase/scene/cadencer.h"

class TQVRPostFXEffect;
class TQVRPostFXRenderer;

class TQVRPostFXManager : public TQVRCadencedComponent
{
public:
  explicit TQVRPostFXManager(TComponent* AOwner);
  ~TQVRPostFXManager() override;                // leaves its renderer, unbinds every effect
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Keeps the delta time and new time of the clock step; moves nothing.
  void Advance(const TQVRProgressTimes& ATimes) override { FTimes = ATimes; }
  const TQVRProgressTimes& Times() const { return FTimes; }
  void SetTimes(const TQVRProgressTimes& ATimes) { FTimes = ATimes; }

  const String& ManagerName() const { return FManagerName; }
  void SetManagerName(const String& AValue) { FManagerName = AValue; }
  TQVRPostFXRenderer* BaseRenderer() const { return FRenderer; }

  Integer EffectCount() const { return Integer(FEffects.size()); }
  TQVRPostFXEffect* BaseEffect(Integer AIndex) const { return FEffects[size_t(AIndex)]; }
  // Every bound effect, the last first, each under the record's view times its owner's world matrix.
  void RenderEffects(TQVRRenderContextInfo& ARci);

protected:
  // Unregisters from the old renderer and registers with the new one.
  void SetBaseRenderer(TQVRPostFXRenderer* AValue);

private:
  friend class TQVRPostFXEffect;
  friend class TQVRPostFXRenderer;
  void RegisterEffect(TQVRPostFXEffect* AEffect);     // once
  void UnregisterEffect(TQVRPostFXEffect* AEffect);

  std::vector<TQVRPostFXEffect*> FEffects;      // not owned
  TQVRPostFXRenderer* FRenderer = nullptr;      // not owned
  String FManagerName;
  TQVRProgressTimes FTimes;
};

class TQVRPostFXEffect : public TQVRObjectPostEffect
{
public:
  using TQVRObjectPostEffect::TQVRObjectPostEffect;
  ~TQVRPostFXEffect() override;                 // leaves its manager
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TQVRPostFXManager* BaseManager() const { return FManager; }
  // Draws at once only when the manager has no renderer (the renderer draws it otherwise).
  void PostRender(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci) override;

  // Expires when the effect is freed: code that runs outside code from inside the effect (a point
  // callback's script, which may free it) checks it before it touches the effect again.
  std::weak_ptr<const void> LifeToken() const { return FLife; }

protected:
  // Unregisters from the old manager and registers with the new one.
  void SetBaseManager(TQVRPostFXManager* AValue);

private:
  friend class TQVRPostFXManager;
  TQVRPostFXManager* FManager = nullptr;        // not owned
  std::shared_ptr<const bool> FLife = std::make_shared<const bool>(true);
};

class TQVRPostFXRenderer : public TQVRBaseSceneObject
{
public:
  explicit TQVRPostFXRenderer(TComponent* AOwner);   // direct drawing, never culled
  ~TQVRPostFXRenderer() override;               // leaves every manager without renderer
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The managers from the last to the first; nothing in a pass that ignores materials (depth only).
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  Integer ManagerCount() const { return Integer(FManagers.size()); }
  TQVRPostFXManager* BaseManager(Integer AIndex) const { return FManagers[size_t(AIndex)]; }

private:
  friend class TQVRPostFXManager;
  void RegisterManager(TQVRPostFXManager* AManager);     // once
  void UnregisterManager(TQVRPostFXManager* AManager);

  std::vector<TQVRPostFXManager*> FManagers;    // not owned
};

// The first effect of class T among the object's effects: with a key, the first whose name equals
// it without regard to case. nullptr when none (or no object).
template <class T>
T* FindPostFX(TQVRObjectEffects* AEffects, const String& AKey)
{
  if (!AEffects)
    return nullptr;
  const Integer I = AKey.empty() ? AEffects->IndexOfClass(&T::StaticClass())
                                 : AEffects->IndexOfNameAndClass(AKey, &T::StaticClass());
  return I < 0 ? nullptr : static_cast<T*>(AEffects->GetItem(I));
}

// The same, creating the effect (named with the key, unnamed for an empty key) when there is none.
template <class T>
T* FindOrCreatePostFX(TQVRObjectEffects* AEffects, const String& AKey)
{
  if (!AEffects)
    return nullptr;
  if (T* Found = FindPostFX<T>(AEffects, AKey))
    return Found;
  auto* Created = static_cast<T*>(AEffects->AddByClass(&T::StaticClass()));
  Created->SetName(AKey);
  return Created;
}

// The same on a scene object's effects; finding creates no collection.
template <class T>
T* FindPostFX(TQVRBaseSceneObject* AObject, const String& AKey)
{
  return AObject && AObject->HasEffects() ? FindPostFX<T>(AObject->Effects(), AKey) : nullptr;
}

template <class T>
T* FindOrCreatePostFX(TQVRBaseSceneObject* AObject, const String& AKey)
{
  return AObject ? FindOrCreatePostFX<T>(AObject->Effects(), AKey) : nullptr;
}

// Registers the fountain, fire and lightning effect classes (and the Perlin manager's class) for
// creation by name, and the procedural noise image with its editor. Every program calls it at
// start; calls after the first do nothing.
void RegisterEffectClasses();
