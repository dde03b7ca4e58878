// scene.h - one scene graph: its two roots (objects and cameras), its eight light slots, the
// default sorting and culling modes, the scene buffers that show it, and the scene side of a
// frame (lights, the tree walk, the post effects, frame-buffer renders and ray casts).
// Main thread only. The scene owns its roots; buffers attach themselves and are not owned.
#pragma once

#include <array>
#include <vector>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/scene/render_context_info.h"

class TQVRBaseSceneObject;
class TQVRCamera;
class TQVRContext;
class TQVRFBOHandle;
class TQVRLightSource;
class TQVRSceneBuffer;
class TQVRSceneRootObject;
class TQVRTexture;

class TQVRScene : public TQVRUpdateAbleComponent
{
public:
  static constexpr Integer LightSlots = 8;

  explicit TQVRScene(TComponent* AOwner);
  // Frees the GL names of the object tree, then both roots.
  ~TQVRScene() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  using TQVRUpdateAbleComponent::Advance;
  // One step of the clock: the object root, then the camera root.
  virtual void Advance(double ADeltaTime, double ANewTime);
  // To every attached buffer, in attachment order, unless updating or locked.
  void ReportChange(TPersistent* ASender) override;
  // Reads with the scene's owner as the reader's root (so references name the owner's components)
  // and as the owner of what is read, then gives the reader both back.
  void ReadState(TReader& AReader) override;
  // The children of the object root, then those of the camera root.
  void GetChildren(const std::function<void(TComponent*)>& AProc, TComponent* ARoot) override;
  void SetChildOrder(TComponent* AChild, Integer AIndex);

  TQVRSceneRootObject* ObjectRoot() const { return FObjectRoot; }
  TQVRSceneRootObject* CameraRoot() const { return FCameraRoot; }

  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }
  void LockNotifications();
  void UnlockNotifications();                   // not below 0
  bool NotificationsLocked() const { return FLockCount != 0; }

  // A buffer attaches when it renders a camera of this scene; the first one's context is shared.
  void AttachBuffer(TQVRSceneBuffer* ABuffer);
  void DetachBuffer(TQVRSceneBuffer* ABuffer);
  const std::vector<TQVRSceneBuffer*>& Buffers() const { return FBuffers; }
  TQVRContext* SharedContext() const { return FSharedContext; }

  // The first free slot; a light already in a slot keeps it; nothing when all eight are taken.
  void AllocateLightSlot(TQVRLightSource* ALight);
  void FreeLightSlot(TQVRLightSource* ALight);
  // For every light in the subtree, its root included.
  void RegisterLights(TQVRBaseSceneObject* ARoot);
  void UnregisterLights(TQVRBaseSceneObject* ARoot);
  TQVRLightSource* GetFirstLight() const;
  // Moves the lights down over the empty slots, keeping their order, and renumbers them.
  void PackLights();
  const std::array<TQVRLightSource*, LightSlots>& Lights() const { return FLights; }
  // Sets up the GL lights 0..min(8, AMaxLights)-1 from the slots, disables the others.
  void ApplyLights(Integer AMaxLights);

  // ABaseObject nullptr draws the object root.
  void DrawScene(TQVRSceneBuffer* ABuffer, Integer AWidth, Integer AHeight, TDrawState ADrawState,
                 TQVRBaseSceneObject* ABaseObject);
  void DrawSceneToFBO(TQVRTexture* ATexture, TQVRFBOHandle* AFrameBuffer, TQVRSceneBuffer* ABuffer,
                      Integer AWidth, Integer AHeight, TDrawState ADrawState, TQVRBaseSceneObject* ABaseObject);
  // The visible object whose hit lies nearest to AStart (AVector of unit length), or nullptr
  // with APoint and ANormal untouched.
  virtual TQVRBaseSceneObject* RayCastNearest(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint,
                                              TVector4f* ANormal);

  TQVRObjectsSorting ObjectsSorting() const { return FObjectsSorting; }
  void SetObjectsSorting(TQVRObjectsSorting AValue);        // osInherited stores osRenderBlendedLast
  TQVRVisibilityCulling VisibilityCulling() const { return FVisibilityCulling; }
  void SetVisibilityCulling(TQVRVisibilityCulling AValue);  // vcInherited stores vcNone

  TQVRCamera* CurrentCamera() const { return FCurrentCamera; }
  void SetCurrentCamera(TQVRCamera* ACamera) { FCurrentCamera = ACamera; }
  TQVRSceneBuffer* CurrentBuffer() const { return FCurrentBuffer; }
  TQVRBaseSceneObject* CurrentObject() const { return FCurrentObject; }
  void SetCurrentObject(TQVRBaseSceneObject* AObject) { FCurrentObject = AObject; }
  // The game's root object whose world the scene shows (the project); nullptr for a bare scene.
  TComponent* Project() const { return FProject; }
  void SetProject(TComponent* AProject) { FProject = AProject; }

  // Fills the render record as a frame of ABuffer starts: scene, buffer, modes, colours, camera,
  // clipping from the current GL matrices, viewport and state cache (its defaults restored).
  void FillRenderRecord(TQVRRenderContextInfo& ARci, TQVRSceneBuffer* ABuffer, Integer AWidth, Integer AHeight,
                        TDrawState ADrawState);

private:
  Integer FUpdateCount = 0;
  Integer FLockCount = 0;
  TQVRSceneRootObject* FObjectRoot = nullptr;   // owned
  TQVRSceneRootObject* FCameraRoot = nullptr;   // owned
  TQVRContext* FSharedContext = nullptr;        // not owned
  std::array<TQVRLightSource*, LightSlots> FLights{};   // not owned
  std::vector<TQVRSceneBuffer*> FBuffers;        // not owned
  TQVRCamera* FCurrentCamera = nullptr;         // not owned
  TQVRSceneBuffer* FCurrentBuffer = nullptr;    // not owned
  TQVRObjectsSorting FObjectsSorting = osRenderBlendedLast;
  TQVRVisibilityCulling FVisibilityCulling = vcNone;
  TQVRBaseSceneObject* FCurrentObject = nullptr;  // not owned
  TComponent* FProject = nullptr;               // not owned: it owns the scene's owner
};
