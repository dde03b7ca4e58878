// scene_objects.h - the scene objects between the base and the concrete objects: material objects
// (drawn once per material pass), immaterial objects, the scene roots, and the special nodes:
// camera-invariant drawing, drawing by an event, render points that call registered events, and
// proxies that draw another object at their own place.
// Main thread only. A material object owns its material; a proxy does not own its master.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/scene/base_scene_object.h"

class TQVRMaterial;

// A callback bound to an object and one of its methods; two compare equal when both the object
// and the method are the same (so a registration can be removed again).
template <class... TArgs>
struct TQVRMethod
{
  void* Object = nullptr;
  void (*Code)(void* AObject, TArgs... AArgs) = nullptr;

  template <auto AMethod, class T>
  static TQVRMethod Of(T* AObject)
  {
    return {AObject, [](void* O, TArgs... A) { (static_cast<T*>(O)->*AMethod)(A...); }};
  }
  explicit operator bool() const { return Code != nullptr; }
  void operator()(TArgs... AArgs) const { Code(Object, AArgs...); }
  bool operator==(const TQVRMethod&) const = default;
};

using TDirectRenderEvent = std::function<void(TQVRBaseSceneObject* ASender, TQVRRenderContextInfo& ARci)>;
using TQVRRenderPointEvent = TQVRMethod<TQVRBaseSceneObject*, TQVRRenderContextInfo&>;
using TQVRRenderPointFreeEvent = TQVRMethod<TQVRBaseSceneObject*>;

// A scene object with an owned material: the geometry is drawn once per material pass.
class TQVRCustomSceneObject : public TQVRBaseSceneObject
{
public:
  explicit TQVRCustomSceneObject(TComponent* AOwner);
  ~TQVRCustomSceneObject() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  void Loaded() override;
  void FreeGLHandles() override;
  bool IsBlended() override;                    // the material's blending
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;

  TQVRMaterial* Material() const { return FMaterial.get(); }
  const String& Hint() const { return FHint; }
  void SetHint(const String& AValue) { FHint = AValue; }

protected:
  // The geometry once, directly or through the display list.
  void DrawGeometryOnce(TQVRRenderContextInfo& ARci);

private:
  std::unique_ptr<TQVRMaterial> FMaterial;
  String FHint;
};

// Draws without the material; publishes the placement.
class TQVRImmaterialSceneObject : public TQVRCustomSceneObject
{
public:
  using TQVRCustomSceneObject::TQVRCustomSceneObject;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
};

// Publishes the material too, for descendants that apply it in their own drawing (meshes).
class TQVRSceneObject : public TQVRImmaterialSceneObject
{
public:
  using TQVRImmaterialSceneObject::TQVRImmaterialSceneObject;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void SetMaterial(const TQVRMaterial* AValue);
};

// The two roots of every scene; their own matrix does not enter their children's world matrices.
class TQVRSceneRootObject : public TQVRBaseSceneObject
{
public:
  explicit TQVRSceneRootObject(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  bool IsSceneRoot() const override { return true; }
};

enum TQVRCameraInvarianceMode : Byte { cimNone, cimCameraPosition, cimEyeSpace };

// Drawn with the camera's orientation at the camera's place (sky boxes), or in eye space.
class TQVRCameraInvariantObject : public TQVRImmaterialSceneObject
{
public:
  using TQVRImmaterialSceneObject::TQVRImmaterialSceneObject;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void Assign(const TPersistent* ASource) override;
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  TQVRCameraInvarianceMode InvarianceMode() const { return FInvarianceMode; }
  void SetInvarianceMode(TQVRCameraInvarianceMode AValue);

private:
  TQVRCameraInvarianceMode FInvarianceMode = cimNone;
};

// Its drawing is the OnRender event, every frame or compiled into a list with UseBuildList.
class TQVRDirectOpenGL : public TQVRImmaterialSceneObject
{
public:
  explicit TQVRDirectOpenGL(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void Assign(const TPersistent* ASource) override;
  bool IsBlended() override { return FBlend; }
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  bool UseBuildList() const { return FUseBuildList; }
  void SetUseBuildList(bool AValue);
  bool Blend() const { return FBlend; }
  void SetBlend(bool AValue);

  TDirectRenderEvent OnRender;

private:
  bool FUseBuildList = false;
  bool FBlend = false;
};

// Calls its registered render events in order of registration: the hook through which render
// passes insert themselves into the tree.
class TQVRRenderPoint : public TQVRImmaterialSceneObject
{
public:
  explicit TQVRRenderPoint(TComponent* AOwner);
  ~TQVRRenderPoint() override;                  // clears the events, calling their free events
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  void AddRenderEvent(const TQVRRenderPointEvent& ARender, const TQVRRenderPointFreeEvent& AFree);
  // The first pair with this render event; nothing when absent.
  void RemoveRenderEvent(const TQVRRenderPointEvent& ARender);
  // The last added first: its free event, then it is dropped.
  void ClearRenderEvents();
  Integer RenderEventCount() const { return Integer(FEvents.size()); }

private:
  std::vector<std::pair<TQVRRenderPointEvent, TQVRRenderPointFreeEvent>> FEvents;
};

enum TQVRProxyObjectOption { pooEffects, pooObjects, pooTransformation };
using TQVRProxyObjectOptions = TSet<TQVRProxyObjectOption, pooTransformation>;

// Draws its master object at its own place.
class TQVRProxyObject : public TQVRBaseSceneObject
{
public:
  explicit TQVRProxyObject(TComponent* AOwner);
  ~TQVRProxyObject() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void Assign(const TPersistent* ASource) override;
  TVector4f GetUnscaledDimensions() override;
  bool IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal) override;
  std::unique_ptr<TQVRSilhouette> BuildSilhouette(const TQVRSilhouetteParams& AParams) override;
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;

  TQVRBaseSceneObject* MasterObject() const { return FMasterObject; }
  void SetMasterObject(TQVRBaseSceneObject* AValue);
  TQVRProxyObjectOptions ProxyOptions() const { return FProxyOptions; }
  void SetProxyOptions(TQVRProxyObjectOptions AValue);

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
  TQVRBaseSceneObject* FMasterObject = nullptr;  // not owned; a free notification is held on it
  TQVRProxyObjectOptions FProxyOptions = {pooEffects, pooObjects, pooTransformation};
  bool FRendering = false;
};
