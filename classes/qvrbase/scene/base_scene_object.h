// base_scene_object.h - the node of the scene graph: its place (position, direction, up, scale)
// with cached local, world and inverse matrices, change flags whose reports travel up to the
// scene, owned children, display lists, the sorted and culled render walk, boxes, ray tests and
// silhouettes.
// Main thread only. An object frees its children; parent and scene links are not owned. Moving
// an object marks its matrices stale without a change report; structure changes report.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/scene/material_owner.h"
#include "qvrbase/scene/render_context_info.h"
#include "rtl/sets.h"

class TQVRBehaviours;
class TQVRListHandle;
class TQVRObjectEffects;
class TQVRScene;
class TQVRSilhouette;
struct TQVRSilhouetteParams;

// Per-object flags set by each class's constructor.
enum TQVRObjectStyle
{
  osDirectDraw,                        // drawn every frame, never through a display list
  osDoesTemperWithColorsOrFaceWinding, // the state cache restores its defaults after the content
  osIgnoreDepthBuffer,                 // no depth test while the content draws
  osNoVisibilityCulling,               // always passes the culling test
  osParentMatrix,                      // uses the parent's world matrix and inverse as its own
  osIdentityChild                      // invalidating its world matrix leaves its children's alone
};
using TQVRObjectStyles = TSet<TQVRObjectStyle, osIdentityChild>;

enum TQVRObjectChange
{
  chTransformation,                    // the local matrix must be rebuilt from the coordinates
  chWorldMatrix,
  chInvWorldMatrix,
  chStructure                          // the display list must be rebuilt
};
using TQVRObjectChanges = TSet<TQVRObjectChange, chStructure>;

class TQVRBaseSceneObject;
using TQVRObjectProgressEvent = std::function<void(TQVRBaseSceneObject* ASender, Double ADeltaTime, Double ANewTime)>;
using TQVRObjectNotifyEvent = std::function<void(TQVRBaseSceneObject* ASender)>;

extern const char* const ObjectsSortingNames[5];
extern const char* const VisibilityCullingNames[4];

class TQVRBaseSceneObject : public TQVRUpdateAbleComponent, public TQVRMaterialOwner
{
public:
  // AOwner frees the object when given; in a tree the parent frees its children.
  explicit TQVRBaseSceneObject(TComponent* AOwner);
  // Frees the child cameras (their children move up), leaves the parent, frees the children.
  ~TQVRBaseSceneObject() override;

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // ---- component machinery ----
  // From another scene object: placement, modes, events, collections and a copy of its children.
  void Assign(const TPersistent* ASource) override;
  // The binary properties "BehavioursData" and "EffectsData" when the collections hold items.
  void DefineProperties(TFiler& AFiler) override;
  void Loaded() override;
  void SetName(const String& ANewName) override;
  void GetChildren(const std::function<void(TComponent*)>& AProc, TComponent* ARoot) override;
  bool HasParent() const override { return FParent != nullptr; }
  TComponent* GetParentComponent() const override;
  // A scene takes a camera into its camera root and anything else into its object root.
  void SetParentComponent(TComponent* AParent) override;

  // ---- the clock and change reports ----
  // The children last first, then the behaviours, the effects and OnProgress.
  void Advance(const TQVRProgressTimes& ATimes) override;
  // To the scene unless an update is open.
  void ReportChange(TPersistent* ASender) override;
  // Keeps Direction and Up orthonormal and marks the transformation changed.
  bool HandleCoordinateChange(TQVRCoordinates* ACoordinates) override;
  void MaterialTexturesChanged(TQVRMaterial* AMaterial) override;
  void MaterialChanged(TQVRMaterial* AMaterial) override;
  // The behaviours' and effects' Advance only.
  void ProgressBehaviours(const TQVRProgressTimes& ATimes);
  // The parent frees the object right after the object's own Advance returns (an object without
  // a parent stays: its owner frees it).
  void RequestFreeAfterAdvance() { FFreeAfterAdvance = true; }
  bool FreeAfterAdvanceRequested() const { return FFreeAfterAdvance; }

  virtual void SetVisible(bool AValue);
  virtual void FreeGLHandles();
  virtual String GetInfoText() { return String(); }
  virtual bool IsBlended() { return false; }
  // The object's display list, compiled when missing or when the structure changed.
  virtual Cardinal GetDisplayList(TQVRRenderContextInfo& ARci);
  // The centre used for sorting: the world position here.
  virtual TVector4f GetBarycenterWorldPosition();
  // Half extents of the object's own geometry: (0.5, 0.5, 0.5, 0) here.
  virtual TVector4f GetUnscaledDimensions();
  virtual TAABB GetAxisAlignedBox();
  virtual TAABB GetUnscaledAxisAlignedBox();
  virtual bool ContainsPoint(const TVector4f& APoint);
  // AVector of unit length. APoint and ANormal may be nullptr; they are written on a hit only.
  virtual bool IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint, TVector4f* ANormal);
  // The caller owns the result (nullptr for objects without an outline).
  virtual std::unique_ptr<TQVRSilhouette> BuildSilhouette(const TQVRSilhouetteParams& AParams);

  // ---- children ----
  // A new object of AClass (a scene-object class) without owner, appended to the children.
  virtual TQVRBaseSceneObject* CreateChild(TClass AClass);
  virtual TQVRBaseSceneObject* CreateChildFirst(TClass AClass);
  // A new T without owner, appended (T need not have a metaclass of its own).
  template <class T> T* AddNewChild()
  {
    auto Child = std::make_unique<T>(nullptr);
    AppendChild(Child.get());
    return Child.release();
  }
  // AChild must have no parent.
  virtual void AppendChild(TQVRBaseSceneObject* AChild);
  virtual void FreeChildren();
  // Detaches AChild from its parent first.
  virtual void InsertChild(Integer AIndex, TQVRBaseSceneObject* AChild);
  // Nothing unless AChild is a child here. AKeepChildren moves its children to this object.
  virtual void RemoveChild(TQVRBaseSceneObject* AChild, bool AKeepChildren);
  // nullptr leaves the object without parent and scene.
  virtual void Reparent(TQVRBaseSceneObject* ANewParent);
  void SetParent(TQVRBaseSceneObject* ANewParent) { Reparent(ANewParent); }
  void FreeChildCameras();
  TQVRBaseSceneObject* Parent() const { return FParent; }
  TQVRScene* Scene() const { return FScene; }
  void SetScene(TQVRScene* AScene);
  Integer Count() const { return Integer(FChildren.size()); }
  bool HasChildren() const { return !FChildren.empty(); }
  TQVRBaseSceneObject* GetChild(Integer AIndex) const;     // nullptr outside 0..Count-1
  const std::vector<TQVRBaseSceneObject*>& Children() const { return FChildren; }
  // Changes with every child added or removed: what is derived from the list stays good while it stays.
  uint32_t ChildrenVersion() const { return FChildrenVersion; }
  Integer GetIndex() const;                                 // -1 without a parent
  void SetIndex(Integer AIndex);                            // clamped
  // The children named take the places they hold now among themselves in the order given; the others
  // and what names no child here stay as they are. Nothing is removed or inserted.
  void ReorderChildren(const std::vector<TQVRBaseSceneObject*>& AOrder);
  // Names compare without regard to case; depth first unless AOwnChildrenOnly.
  TQVRBaseSceneObject* FindChild(const String& AName, bool AOwnChildrenOnly) const;

  // ---- updates ----
  virtual void BeginUpdate();
  virtual void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }

  // ---- drawing ----
  // Draws this object for its parent: culling, matrix, axes, effects, content.
  void Render(TQVRRenderContextInfo& ARci);
  virtual void DrawGeometry(TQVRRenderContextInfo& ARci) { (void)ARci; }
  virtual void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren);
  // Children AFirst..ALast in the sorting and culling modes; nothing for AFirst > ALast.
  virtual void RenderChildRange(Integer AFirst, Integer ALast, TQVRRenderContextInfo& ARci);
  bool HasValidDisplayList() const;
  void ClearStructureFlag() { FChanges.Exclude(chStructure); }
  void FreeGLHandlesRecursive();
  void RenderAxes(TQVRRenderContextInfo& ARci);
  static void DrawAxes(TQVRRenderContextInfo& ARci, Word APattern, Single ALength);

  virtual void MarkStructureChanged();
  virtual void MarkTransformationChanged();
  virtual bool IsSceneRoot() const { return false; }

  // ---- styles and flags ----
  const TQVRObjectStyles& ObjectStyle() const { return FObjectStyle; }
  // ANumber 0..7; larger numbers are ignored.
  void IncludeObjectStyle(Integer ANumber);
  void ExcludeObjectStyle(Integer ANumber);
  const TQVRObjectChanges& Changes() const { return FChanges; }
  bool ShareParentMatrix() const { return FObjectStyle.Contains(osParentMatrix); }
  void SetShareParentMatrix(bool AValue);
  bool ChildrenIgnoreTransform() const { return FObjectStyle.Contains(osIdentityChild); }
  void SetChildrenIgnoreTransform(bool AValue);

  // ---- placement ----
  TQVRCoordinates* Position() const { return FPosition.get(); }
  TQVRCoordinates* Direction() const { return FDirection.get(); }
  TQVRCoordinates* Up() const { return FUp.get(); }
  TQVRCoordinates* Scale() const { return FScale.get(); }
  void SetPosition(const TQVRCoordinates* AValue);
  void SetDirection(const TQVRCoordinates* AValue);        // a null vector is ignored
  void SetUp(const TQVRCoordinates* AValue);               // a null vector is ignored
  void SetScale(const TQVRCoordinates* AValue);
  void Translate(Single AX, Single AY, Single AZ);
  void MoveForward(Single ADistance);
  void MoveAlongUp(Single ADistance);
  void MoveSideways(Single ADistance);
  // Angles in degrees.
  void Pitch(Single AAngle);
  void Turn(Single AAngle);
  void Roll(Single AAngle);
  Single PitchAngle() const { return FRotation->X(); }
  Single TurnAngle() const { return FRotation->Y(); }
  Single RollAngle() const { return FRotation->Z(); }
  void SetPitchAngle(Single AValue);
  void SetTurnAngle(Single AValue);
  void SetRollAngle(Single AValue);
  // Stores the roll angle as reported, without turning the object (for a turn made another way).
  void StoreRollAngle(Single AValue);
  void ResetOrientation();
  void ResetAndRotate(Single APitch, Single ATurn, Single ARoll);
  void RotateAboutWorldAxes(Single AAngleX, Single AAngleY, Single AAngleZ);
  void AimAt(const TVector4f& APoint, const TVector4f& AUp);
  void OrbitAround(TQVRBaseSceneObject* AOther, Single APitchDelta, Single ATurnDelta);
  void SetWorldPosition(const TVector4f& AValue);
  void SetWorldDirection(const TVector4f& AValue);
  void SetWorldUp(const TVector4f& AValue);

  // ---- matrices and world queries ----
  void RebuildLocalMatrix();
  const TMatrix4f& GetLocalMatrix() { RebuildLocalMatrix(); return FLocalMatrix; }
  TMatrix4f* LocalMatrixPtr() { return &FLocalMatrix; }    // as stored
  // Stores AMatrix and decomposes it into the coordinates (shear is lost).
  void SetLocalMatrix(const TMatrix4f& AMatrix);
  // Stores AMatrix as it is; children are not invalidated and nothing is reported.
  void LoadLocalMatrix(const TMatrix4f& AMatrix);
  const TMatrix4f* WorldMatrixPtr();
  const TMatrix4f* InvWorldMatrixPtr();
  TMatrix4f GetWorldMatrix() { return *WorldMatrixPtr(); }
  TMatrix4f GetInvWorldMatrix() { return *InvWorldMatrixPtr(); }
  TVector4f GetWorldPosition() { return (*WorldMatrixPtr())[3]; }
  const TVector4f* WorldPositionPtr() { return &(*WorldMatrixPtr())[3]; }
  TVector4f GetWorldDirection();
  TVector4f GetWorldUp();
  TVector4f GetWorldLeft();
  TVector4f GetWorldDirectionUnnormalized();
  TVector4f GetWorldUpUnnormalized();
  // Scale times the parents' scales up to a scene root.
  TVector4f GetWorldScale() const;
  TVector4f WorldToLocal(const TVector4f& AV);
  TVector3f WorldToLocalAffine(const TVector3f& AV);
  TVector4f LocalToWorld(const TVector4f& AV);
  TVector3f LocalToWorldAffine(const TVector3f& AV);
  TVector4f GetRightVector() const;                        // Direction x Up
  TVector4f GetLeftVector() const;                         // Up x Direction
  Single SqrDistanceTo(TQVRBaseSceneObject* AOther);       // 0 for nullptr
  Single DistanceTo(TQVRBaseSceneObject* AOther);
  Single SqrDistanceToPoint(const TVector4f& APoint);
  Single BarycenterSqrDistanceTo(const TVector4f& APoint);
  void InvalidateWorldMatrix();
  void ForceInvalidateWorldMatrix();
  void FreeWorldMatrix();

  // ---- boxes ----
  TVector4f GetAxisAlignedDimensions();
  void GetBoundingBoxCorners(TVector3f (&ACorners)[8]);
  Single GetBoundingSphereRadius();
  Single GetUnscaledBoundingSphereRadius();
  Single GetBoundingSphereRadiusSum();

  // ---- properties ----
  bool Visible() const { return FVisible; }
  bool ShowAxes() const { return FShowAxes; }
  void SetShowAxes(bool AValue);
  TQVRObjectsSorting ObjectsSorting() const { return FObjectsSorting; }
  void SetObjectsSorting(TQVRObjectsSorting AValue);
  TQVRVisibilityCulling VisibilityCulling() const { return FVisibilityCulling; }
  void SetVisibilityCulling(TQVRVisibilityCulling AValue);
  // Created on first read.
  TQVRBehaviours* Behaviours();
  TQVRObjectEffects* Effects();
  void SetBehaviours(const TQVRBehaviours* AValue);
  void SetEffects(const TQVRObjectEffects* AValue);
  bool HasBehaviours() const { return FBehaviours != nullptr; }
  bool HasEffects() const;                                  // holds an item
  TQVRBehaviours* BehavioursIfAny() const { return FBehaviours.get(); }
  TQVRObjectEffects* EffectsIfAny() const { return FEffects.get(); }
  void* TagObject() const { return FTagObject; }
  void SetTagObject(void* AValue) { FTagObject = AValue; }
  Integer TagValue() const { return FTagValue; }
  void SetTagValue(Integer AValue) { FTagValue = AValue; }

  TQVRObjectProgressEvent OnProgress;
  TQVRObjectNotifyEvent OnTransformationChanged;
  TQVRObjectNotifyEvent OnStructureChanged;

  // The published properties of the placement and modes, for the classes that publish them.
  static std::vector<TPropInfo> PlacementProperties(bool AWithSortingAndCulling, bool AWithAngles);

protected:
  // AOffset (from a centre) moved on its sphere: its polar angle about AUp grown by APitchDelta
  // (kept within 0.025 of the poles), then turned about AUp by ATurnDelta; degrees.
  static TVector4f OrbitedOffset(const TVector4f& AUp, const TVector4f& AOffset, Single APitchDelta, Single ATurnDelta);

  TQVRObjectStyles FObjectStyle;
  TQVRObjectChanges FChanges;

private:
  void AddToList(Integer AIndex, TQVRBaseSceneObject* AChild);
  // Makes the own block of world and inverse matrix when missing; the inverse points into it.
  void EnsureWorldBlock();
  void SetRotationAngle(Integer AIndex, Single AValue, const TVector3f& AAxis);
  void RotateUpAndDirection(const TVector3f& AAxis, Single ARadians);
  void WriteBehaviours(TStream& AStream);
  void ReadBehaviours(TStream& AStream);
  void WriteEffects(TStream& AStream);
  void ReadEffects(TStream& AStream);

  TMatrix4f* FWorldMatrix = nullptr;                        // into FWorldBlock or the parent's
  TMatrix4f* FInvWorldMatrix = nullptr;
  std::unique_ptr<TMatrix4f[]> FWorldBlock;                 // world and inverse, made on demand
  TMatrix4f FLocalMatrix;
  std::unique_ptr<TQVRListHandle> FListHandle;
  std::unique_ptr<TQVRCoordinates> FPosition, FDirection, FUp, FScale, FRotation;
  TQVRBaseSceneObject* FParent = nullptr;                   // not owned
  TQVRScene* FScene = nullptr;                              // not owned
  std::vector<TQVRBaseSceneObject*> FChildren;              // owned
  uint32_t FChildrenVersion = 0;
  bool FVisible = true;
  bool FFreeAfterAdvance = false;
  bool FShowAxes = false;
  bool FRotating = false;
  Integer FUpdateCount = 0;
  TQVRObjectsSorting FObjectsSorting = osInherited;
  TQVRVisibilityCulling FVisibilityCulling = vcInherited;
  std::unique_ptr<TQVRBehaviours> FBehaviours;
  std::unique_ptr<TQVRObjectEffects> FEffects;
  void* FTagObject = nullptr;                               // not owned
  Integer FTagValue = 0;
};
