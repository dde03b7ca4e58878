// base_scene_object.cpp - placement, matrices, change flags, children, the render walk and the
// box, ray and silhouette queries of every scene node.
#include "qvrbase/scene/base_scene_object.h"

#include <algorithm>
#include <unordered_set>
#include <cmath>
#include <cstring>

#include "qvrbase/core/aabb.h"
#include "qvrbase/core/silhouette.h"
#include "qvrbase/scene/behaviours.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_object_axes.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/filer.h"
#include "rtl/strings.h"

// Keeps the placement, children and cached matrices of a scene node and draws the tree. Position,
// direction, up and scale are the stored values; a change to them sets flags in FChanges, and the
// matrices are rebuilt only when next asked for. A world matrix is the local one times the
// parent's, so a change is normally passed down to the children. A parent deletes its children
// with itself, and inserting or removing a child also updates its scene pointer or the scene's
// lights. Render culls, pushes the local matrix, draws the node by display list or directly, then
// walks the children in the chosen order.
const char* const ObjectsSortingNames[5] = {"osInherited", "osNone", "osRenderFarthestFirst", "osRenderBlendedLast",
                                            "osRenderNearestFirst"};
const char* const VisibilityCullingNames[4] = {"vcInherited", "vcNone", "vcObjectBased", "vcHierarchical"};

namespace {

// Cross products shorter than this count as parallel input; for unit vectors the length is the
// sine of the angle between them.
constexpr Single SceneObjectParallelLimit = 1e-5f;

// Pops the GL matrix pushed for an object, also when its drawing raises.
struct TSceneObjectMatrixGuard
{
  TSceneObjectMatrixGuard() { glPushMatrix(); }
  ~TSceneObjectMatrixGuard() { glPopMatrix(); }
  // A copy would pop the matrix a second time.
  TSceneObjectMatrixGuard(const TSceneObjectMatrixGuard&) = delete;
  TSceneObjectMatrixGuard& operator=(const TSceneObjectMatrixGuard&) = delete;
};

// Sets a flag for the lifetime of the guard.
struct TSceneObjectFlagGuard
{
  // The destructor sets false rather than the earlier value, so two guards on one flag must not
  // nest. HandleCoordinateChange avoids that by returning early when the flag is already set.
  explicit TSceneObjectFlagGuard(bool& AFlag) : Flag(AFlag) { Flag = true; }
  ~TSceneObjectFlagGuard() { Flag = false; }
  TSceneObjectFlagGuard(const TSceneObjectFlagGuard&) = delete;
  TSceneObjectFlagGuard& operator=(const TSceneObjectFlagGuard&) = delete;
  bool& Flag;
};

TVector3f SceneObjectXYZ(const TVector4f& AV) { return {AV.X, AV.Y, AV.Z}; }

TVector4f SceneObjectTransform(const TVector4f& AV, const TMatrix4f& AM)
{
  TVector4f R;
  Vec4Transform(AV, AM, R);
  return R;
}

TVector3f SceneObjectTransformPoint(const TVector3f& AV, const TMatrix4f& AM)
{
  TVector3f R;
  Vec3TransformPoint(AV, AM, R);
  return R;
}

TVector4f SceneObjectCross(const TVector4f& A, const TVector4f& B)
{
  TVector4f R;
  Vec4Cross(A, B, R);
  return R;
}

// t := ADirection x AUp, with the fallback axes (0, 0, 1) and (1, 0, 0) for nearly parallel input.
TVector4f SceneObjectSafeCross(const TVector4f& ADirection, const TVector4f& AUp)
{
  TVector4f T = SceneObjectCross(ADirection, AUp);
  if (Vec3Length(T) < SceneObjectParallelLimit) {
    // When AUp is itself (0, 0, 1) this cross is zero as well, and the X axis, which cannot be
    // parallel to it, takes over.
    T = SceneObjectCross({0, 0, 1, 0}, AUp);
    if (Vec3Length(T) < SceneObjectParallelLimit)
      T = SceneObjectCross({1, 0, 0, 0}, AUp);
  }
  return T;
}

// The absolute angle a rotation leaves, from the vector it is measured on.
Single SceneObjectAngleOf(Single AMain, Single AOther1, Single AOther2, Single ASignSource, Single ABranch)
{
  // With AMain 0.5 and the other two giving 0.866 the result is -30. A negative ASignSource folds
  // it over: -180 - (-30) = -150, or 180 - (-30) = 210 when ABranch is negative too.
  Single A = -RadiansToDegrees(std::atan2(AMain, std::sqrt(AOther1 * AOther1 + AOther2 * AOther2)));
  if (ASignSource < 0)
    A = ABranch < 0 ? 180 - A : -180 - A;
  return A;
}

TPropInfo SceneObjectCoordinatesProperty(const char* AName, TQVRCoordinates* (TQVRBaseSceneObject::*AGet)() const,
                                         void (TQVRBaseSceneObject::*ASet)(const TQVRCoordinates*))
{
  return ObjectProperty<TQVRBaseSceneObject>(AName, AGet, ASet);
}

}  // namespace

// ---- creation ----

const TMetaClass& TQVRBaseSceneObject::StaticClass()
{
  static const TMetaClass M("TQVRBaseSceneObject", &TQVRUpdateAbleComponent::StaticClass(),
                            FactoryOf<TQVRBaseSceneObject>());
  return M;
}

std::vector<TPropInfo> TQVRBaseSceneObject::PlacementProperties(bool AWithSortingAndCulling, bool AWithAngles)
{
  using C = TQVRBaseSceneObject;
  std::vector<TPropInfo> P;
  if (AWithSortingAndCulling) {
    P.push_back(EnumProperty<C>("ObjectsSorting", {std::begin(ObjectsSortingNames), std::end(ObjectsSortingNames)},
                                &C::ObjectsSorting, &C::SetObjectsSorting, Int64(osInherited)));
    P.push_back(EnumProperty<C>("VisibilityCulling",
                                {std::begin(VisibilityCullingNames), std::end(VisibilityCullingNames)},
                                &C::VisibilityCulling, &C::SetVisibilityCulling, Int64(vcInherited)));
  }
  P.push_back(SceneObjectCoordinatesProperty("Direction", &C::Direction, &C::SetDirection));
  if (AWithAngles)
    P.push_back(FloatProperty<C>("PitchAngle", &C::PitchAngle, &C::SetPitchAngle));
  P.push_back(SceneObjectCoordinatesProperty("Position", &C::Position, &C::SetPosition));
  if (AWithAngles)
    P.push_back(FloatProperty<C>("RollAngle", &C::RollAngle, &C::SetRollAngle));
  P.push_back(SceneObjectCoordinatesProperty("Scale", &C::Scale, &C::SetScale));
  P.push_back(BooleanProperty<C>("ShowAxes", &C::ShowAxes, &C::SetShowAxes, false));
  if (AWithAngles)
    P.push_back(FloatProperty<C>("TurnAngle", &C::TurnAngle, &C::SetTurnAngle));
  P.push_back(SceneObjectCoordinatesProperty("Up", &C::Up, &C::SetUp));
  P.push_back(BooleanProperty<C>("Visible", &C::Visible, &C::SetVisible, true));
  if (AWithSortingAndCulling) {
    // Not stored as properties: they travel as the binary "BehavioursData" and "EffectsData".
    auto NotStored = [](TPropInfo AProperty) {
      AProperty.Stored = [](const TPersistent&) { return false; };
      return AProperty;
    };
    // The getter creates the collection on first use, hence the const_cast.
    P.push_back(NotStored(ObjectProperty<C>("Behaviours", [](const C& O) { return const_cast<C&>(O).Behaviours(); }, nullptr)));
    P.push_back(NotStored(ObjectProperty<C>("Effects", [](const C& O) { return const_cast<C&>(O).Effects(); }, nullptr)));
  }
  return P;
}

TQVRBaseSceneObject::TQVRBaseSceneObject(TComponent* AOwner)
  : TQVRUpdateAbleComponent(AOwner), FLocalMatrix(IdentityMatrix4f)
{
  // These flags start set, so the first request builds the matrices and compiles the list. Until
  // the first rebuild clears chTransformation, MarkTransformationChanged returns without firing
  // its event.
  FChanges = {chTransformation, chWorldMatrix, chInvWorldMatrix, chStructure};
  // The point carries W 1 and the axes W 0, so a matrix's translation moves the position but not
  // the directions.
  FPosition = std::make_unique<TQVRCoordinates>(this, TVector4f{0, 0, 0, 1}, csPoint);
  FDirection = std::make_unique<TQVRCoordinates>(this, TVector4f{0, 0, 1, 0}, csVector);
  FUp = std::make_unique<TQVRCoordinates>(this, TVector4f{0, 1, 0, 0}, csVector);
  FScale = std::make_unique<TQVRCoordinates>(this, TVector4f{1, 1, 1, 0}, csVector);
  FRotation = std::make_unique<TQVRCoordinates>(this, TVector4f{0, 0, 0, 0}, csVector);
}

TQVRBaseSceneObject::~TQVRBaseSceneObject()
{
  if (FScene && FScene->CurrentObject() == this)
    FScene->SetCurrentObject(nullptr);
  // Cameras go first, while the tree is still whole. What hangs below a camera moves up to the
  // camera's parent and is deleted with the other children later.
  FreeChildCameras();
  FreeWorldMatrix();
  FEffects.reset();
  FBehaviours.reset();
  FListHandle.reset();
  // Detaching clears FParent and takes the lights below this object out of the scene while the
  // children still exist.
  if (FParent)
    FParent->RemoveChild(this, false);
  if (!FChildren.empty())
    FreeChildren();
  // Why: the coordinates report to this object; they go last, after nothing can move it.
  FRotation.reset();
  FScale.reset();
  FUp.reset();
  FDirection.reset();
  FPosition.reset();
}

// ---- component machinery ----

void TQVRBaseSceneObject::Assign(const TPersistent* ASource)
{
  auto* Source = const_cast<TQVRBaseSceneObject*>(dynamic_cast<const TQVRBaseSceneObject*>(ASource));
  if (!Source) {
    TQVRUpdateAbleComponent::Assign(ASource);
    return;
  }
  if (Source == this)
    return;
  FreeGLHandlesRecursive();
  FVisible = Source->FVisible;
  // Position, direction, up and scale all come out of this one matrix; the angles are not derived
  // from it and are copied separately below.
  SetLocalMatrix(Source->GetLocalMatrix());
  FShowAxes = Source->FShowAxes;
  FObjectsSorting = Source->FObjectsSorting;
  FVisibilityCulling = Source->FVisibilityCulling;
  FRotation->Assign(Source->FRotation.get());
  // This object's own children are deleted, then the source's are cloned by class, and each clone
  // copies its own subtree in turn. The scene is set in between, so that the clones are appended
  // into the source's scene.
  FreeChildren();
  SetScene(Source->FScene);
  if (FScene)
    FScene->BeginUpdate();
  try {
    for (TQVRBaseSceneObject* Child : Source->FChildren)
      CreateChild(Child->ClassType())->Assign(Child);
  } catch (...) {
    // Closes the scene's update when a child fails to copy; without it the BeginUpdate above would
    // stay open.
    if (FScene)
      FScene->EndUpdate();
    throw;
  }
  if (FScene)
    FScene->EndUpdate();
  // The handlers come after the placement, so copying the matrix does not call the source's
  // handlers for this object.
  OnProgress = Source->OnProgress;
  OnTransformationChanged = Source->OnTransformationChanged;
  OnStructureChanged = Source->OnStructureChanged;
  if (Source->FBehaviours)
    Behaviours()->Assign(Source->FBehaviours.get());
  else
    FBehaviours.reset();
  if (Source->FEffects)
    Effects()->Assign(Source->FEffects.get());
  else
    FEffects.reset();
  SetTag(Source->Tag());
  FTagValue = Source->FTagValue;
}

void TQVRBaseSceneObject::WriteBehaviours(TStream& AStream)
{
  TWriter Writer(&AStream, 16384);
  // FBehaviours is used unchecked, because DefineProperties offers this writer only when the
  // collection exists and has items. WriteEffects relies on the same rule.
  FBehaviours->WriteItems(Writer);
}

void TQVRBaseSceneObject::ReadBehaviours(TStream& AStream)
{
  TReader Reader(&AStream, 16384);
  // Reading goes through the creating getter, since an object being loaded may have no collection
  // yet.
  Behaviours()->ReadItems(Reader);
}

void TQVRBaseSceneObject::WriteEffects(TStream& AStream)
{
  TWriter Writer(&AStream, 16384);
  FEffects->WriteItems(Writer);
}

void TQVRBaseSceneObject::ReadEffects(TStream& AStream)
{
  TReader Reader(&AStream, 16384);
  Effects()->ReadItems(Reader);
}

void TQVRBaseSceneObject::DefineProperties(TFiler& AFiler)
{
  TQVRUpdateAbleComponent::DefineProperties(AFiler);
  AFiler.DefineBinaryProperty(
      "BehavioursData", [this](TStream& S) { ReadBehaviours(S); }, [this](TStream& S) { WriteBehaviours(S); },
      FBehaviours && FBehaviours->Count() > 0);
  AFiler.DefineBinaryProperty(
      "EffectsData", [this](TStream& S) { ReadEffects(S); }, [this](TStream& S) { WriteEffects(S); },
      FEffects && FEffects->Count() > 0);
}

void TQVRBaseSceneObject::Loaded()
{
  TQVRUpdateAbleComponent::Loaded();
  // Row 3 of the local matrix is copied from the position, so its W has to be 1 for the matrix to
  // translate points properly.
  FPosition->SetW(1);
  if (FBehaviours)
    FBehaviours->Loaded();
  if (FEffects)
    FEffects->Loaded();
}

void TQVRBaseSceneObject::SetName(const String& ANewName)
{
  if (ANewName != Name())
    TQVRUpdateAbleComponent::SetName(ANewName);
}

void TQVRBaseSceneObject::GetChildren(const std::function<void(TComponent*)>& AProc, TComponent* ARoot)
{
  (void)ARoot;
  for (TQVRBaseSceneObject* Child : FChildren)
    AProc(Child);
}

TComponent* TQVRBaseSceneObject::GetParentComponent() const
{
  return FParent;
}

void TQVRBaseSceneObject::SetParentComponent(TComponent* AParent)
{
  // AppendChild does not detach by itself, so the old link is cut first; otherwise two parents
  // would list the same object.
  if (FParent)
    FParent->RemoveChild(this, false);
  if (auto* Scene = dynamic_cast<TQVRScene*>(AParent)) {
    if (dynamic_cast<TQVRCamera*>(this))
      Scene->CameraRoot()->AppendChild(this);
    else
      Scene->ObjectRoot()->AppendChild(this);
  } else if (auto* Object = dynamic_cast<TQVRBaseSceneObject*>(AParent)) {
    Object->AppendChild(this);
  } else {
    SetScene(nullptr);
  }
}

// ---- the clock and change reports ----

void TQVRBaseSceneObject::Advance(const TQVRProgressTimes& ATimes)
{
  // Why: a child may free itself or a sibling while it advances; the index is checked again
  // before the child is looked at.
  for (Integer I = Count() - 1; I >= 0; --I)
    if (I < Count()) {
      TQVRBaseSceneObject* Child = FChildren[size_t(I)];
      Child->Advance(ATimes);
      // The slot must still hold the same pointer before the flag is read, since Child may be gone
      // by now. Walking backwards keeps the lower indexes valid when the deleted child leaves the
      // list.
      if (I < Count() && FChildren[size_t(I)] == Child && Child->FFreeAfterAdvance)
        delete Child;
    }
  // The children have moved by now, so this object's behaviours, effects and OnProgress see them
  // in their new state.
  ProgressBehaviours(ATimes);
  if (OnProgress)
    OnProgress(this, ATimes.DeltaTime, ATimes.NewTime);
}

void TQVRBaseSceneObject::ProgressBehaviours(const TQVRProgressTimes& ATimes)
{
  if (FBehaviours)
    FBehaviours->Advance(ATimes);
  if (FEffects)
    FEffects->Advance(ATimes);
}

void TQVRBaseSceneObject::ReportChange(TPersistent* ASender)
{
  (void)ASender;
  // During BeginUpdate a report is dropped, not queued; the last EndUpdate sends one of its own.
  if (FScene && FUpdateCount == 0)
    FScene->ReportChange(this);
}

void SceneObjectNormalizeAxis(TQVRCoordinates& AAxis, const TVector4f& AFallback)
{
  // Works without notifying, because it runs while a change of this same axis is being handled. A
  // zero vector has no direction to normalize and takes the fallback.
  if (Vec3Length(AAxis.AsVector()) == 0)
    AAxis.SetVector4NoNotify(AFallback);
  TVector4f V = AAxis.AsVector();
  Vec4NormalizeInPlace(V);
  AAxis.SetVector4NoNotify(V);
}

bool TQVRBaseSceneObject::HandleCoordinateChange(TQVRCoordinates* ACoordinates)
{
  // The flag is up while the axes are rotated or corrected together, so that setting one does not
  // bend the other in mid-change.
  if (FRotating)
    return true;
  TSceneObjectFlagGuard Guard(FRotating);
  if (ACoordinates == FDirection.get()) {
    SceneObjectNormalizeAxis(*FDirection, {0, 0, 1, 0});
    const TVector4f D = FDirection->AsVector();
    // Up is made square to the new direction by (D x Up) x D. If both are (0, 1, 0) the first
    // cross is zero, the fallback gives (-1, 0, 0), and Up becomes (0, 0, -1).
    TVector4f U = SceneObjectCross(SceneObjectSafeCross(D, FUp->AsVector()), D);
    Vec4NormalizeInPlace(U);
    FUp->SetVector4NoNotify(U);
  } else if (ACoordinates == FUp.get()) {
    SceneObjectNormalizeAxis(*FUp, {0, 1, 0, 0});
    const TVector4f U = FUp->AsVector();
    // The mirror case: U x (D x U) keeps the part of the old direction that is square to the new
    // up.
    TVector4f D = SceneObjectCross(U, SceneObjectSafeCross(FDirection->AsVector(), U));
    Vec4NormalizeInPlace(D);
    FDirection->SetVector4NoNotify(D);
  }
  MarkTransformationChanged();
  return true;
}

void TQVRBaseSceneObject::MaterialTexturesChanged(TQVRMaterial*)
{
  // Counts as a structure change, so the display list is compiled again.
  MarkStructureChanged();
}

void TQVRBaseSceneObject::MaterialChanged(TQVRMaterial* AMaterial)
{
  (void)AMaterial;
  // Unlike a change of textures, this keeps the compiled list and only sends a report.
  ReportChange(this);
}

void TQVRBaseSceneObject::SetVisible(bool AValue)
{
  if (FVisible != AValue) {
    FVisible = AValue;
    ReportChange(this);
  }
}

void TQVRBaseSceneObject::SetShowAxes(bool AValue)
{
  if (FShowAxes != AValue) {
    FShowAxes = AValue;
    ReportChange(this);
  }
}

void TQVRBaseSceneObject::SetObjectsSorting(TQVRObjectsSorting AValue)
{
  if (FObjectsSorting != AValue) {
    FObjectsSorting = AValue;
    ReportChange(this);
  }
}

void TQVRBaseSceneObject::SetVisibilityCulling(TQVRVisibilityCulling AValue)
{
  if (FVisibilityCulling != AValue) {
    FVisibilityCulling = AValue;
    ReportChange(this);
  }
}

void TQVRBaseSceneObject::BeginUpdate()
{
  ++FUpdateCount;
}

void TQVRBaseSceneObject::EndUpdate()
{
  // Held at 0, so an EndUpdate without its BeginUpdate still reports and does not upset later
  // pairs.
  FUpdateCount = std::max(FUpdateCount - 1, 0);
  if (FUpdateCount == 0)
    ReportChange(this);
}

void TQVRBaseSceneObject::MarkStructureChanged()
{
  // Once the flag is up, further changes send no report until GetDisplayList clears it. Direct
  // drawing does not go through that method, so osDirectDraw objects report on each call.
  if (!FChanges.Contains(chStructure)) {
    FChanges.Include(chStructure);
    ReportChange(this);
  } else if (FObjectStyle.Contains(osDirectDraw)) {
    ReportChange(this);
  }
  if (OnStructureChanged)
    OnStructureChanged(this);
}

void TQVRBaseSceneObject::MarkTransformationChanged()
{
  // The flag stays up until RebuildLocalMatrix clears it. Ten moves between two uses of the matrix
  // therefore invalidate the world matrices and fire the event once, not ten times.
  if (FChanges.Contains(chTransformation))
    return;
  FChanges.Include(chTransformation);
  InvalidateWorldMatrix();
  if (OnTransformationChanged)
    OnTransformationChanged(this);
}

// ---- styles ----

void TQVRBaseSceneObject::IncludeObjectStyle(Integer ANumber)
{
  // Numbers outside 0 to 7 are ignored.
  if (ANumber >= 0 && ANumber <= 7)
    FObjectStyle.Include(TQVRObjectStyle(ANumber));
}

void TQVRBaseSceneObject::ExcludeObjectStyle(Integer ANumber)
{
  if (ANumber >= 0 && ANumber <= 7)
    FObjectStyle.Exclude(TQVRObjectStyle(ANumber));
}

void TQVRBaseSceneObject::SetShareParentMatrix(bool AValue)
{
  if (AValue == ShareParentMatrix())
    return;
  // The cache is dropped before the style flips, because its pointers may refer to the parent's
  // matrices under one setting and to an own block under the other.
  FreeWorldMatrix();
  if (AValue)
    FObjectStyle.Include(osParentMatrix);
  else
    FObjectStyle.Exclude(osParentMatrix);
  // Both flags are already up after FreeWorldMatrix, so the plain InvalidateWorldMatrix would stop
  // right here and not reach the children.
  ForceInvalidateWorldMatrix();
}

void TQVRBaseSceneObject::SetChildrenIgnoreTransform(bool AValue)
{
  if (AValue == ChildrenIgnoreTransform())
    return;
  if (AValue)
    FObjectStyle.Include(osIdentityChild);
  else
    FObjectStyle.Exclude(osIdentityChild);
  // With osIdentityChild just set, the plain walk would leave the children out; the forced one
  // reaches the whole subtree.
  ForceInvalidateWorldMatrix();
}

// ---- children ----

TQVRBaseSceneObject* TQVRBaseSceneObject::CreateChild(TClass AClass)
{
  // Created without an owner: the parent's child list holds it, and FreeChildren deletes it.
  auto* Child = dynamic_cast<TQVRBaseSceneObject*>(AClass->Create(nullptr));
  if (!Child)
    throw EInvalidOperation(AClass->ClassName() + " is not a scene object class");
  AppendChild(Child);
  return Child;
}

TQVRBaseSceneObject* TQVRBaseSceneObject::CreateChildFirst(TClass AClass)
{
  auto* Child = dynamic_cast<TQVRBaseSceneObject*>(AClass->Create(nullptr));
  if (!Child)
    throw EInvalidOperation(AClass->ClassName() + " is not a scene object class");
  InsertChild(0, Child);
  return Child;
}

void TQVRBaseSceneObject::AddToList(Integer AIndex, TQVRBaseSceneObject* AChild)
{
  // A negative index means the front and a large one the end. FChildrenVersion rises with each
  // insertion, removal and reordering in this class.
  AIndex = std::clamp(AIndex, 0, Count());
  FChildren.insert(FChildren.begin() + AIndex, AChild);
  ++FChildrenVersion;
  AChild->FParent = this;
}

// The child must have no parent at this point, because unlike InsertChild this method does not
// detach it. Reparent and SetParentComponent do so before they call.
void TQVRBaseSceneObject::AppendChild(TQVRBaseSceneObject* AChild)
{
  if (FScene)
    FScene->RegisterLights(AChild);
  AddToList(Count(), AChild);
  AChild->SetScene(FScene);
  MarkTransformationChanged();
  // The child's cached world matrix may still come from an earlier parent, so it is flagged along
  // with the subtree below it.
  AChild->MarkTransformationChanged();
}

void TQVRBaseSceneObject::InsertChild(Integer AIndex, TQVRBaseSceneObject* AChild)
{
  // AIndex counts the list after this removal: moving A to index 2 in A, B, C first leaves B, C
  // and then gives B, C, A.
  if (AChild->FParent)
    AChild->FParent->RemoveChild(AChild, false);
  AddToList(AIndex, AChild);
  if (AChild->FScene != FScene)
    AChild->FreeGLHandlesRecursive();
  AChild->SetScene(FScene);
  if (FScene)
    FScene->RegisterLights(AChild);
  AChild->MarkTransformationChanged();
}

// Takes the child off the list without deleting it, so the caller has to place or free it. Its
// scene pointer stays as it was until AppendChild, InsertChild or SetScene settles it. An object
// that is not in the list is ignored.
void TQVRBaseSceneObject::RemoveChild(TQVRBaseSceneObject* AChild, bool AKeepChildren)
{
  const auto It = std::find(FChildren.begin(), FChildren.end(), AChild);
  if (It == FChildren.end())
    return;
  if (FScene)
    FScene->UnregisterLights(AChild);
  FChildren.erase(It);
  ++FChildrenVersion;
  AChild->FParent = nullptr;
  if (AKeepChildren) {
    BeginUpdate();
    try {
      // Each Reparent takes the front grandchild away, which ends the loop, and appends it here,
      // so the grandchildren keep their order. Their local placement is not converted and now
      // counts from this object.
      while (AChild->HasChildren())
        AChild->FChildren.front()->Reparent(this);
    } catch (...) {
      EndUpdate();
      throw;
    }
    EndUpdate();
  } else {
    ReportChange(this);
  }
}

// The local placement is kept, so the world position can change with the parent. With null the
// object lives on outside a scene, and the caller has to own it.
void TQVRBaseSceneObject::Reparent(TQVRBaseSceneObject* ANewParent)
{
  if (FParent) {
    FParent->RemoveChild(this, false);
    FParent = nullptr;
  }
  if (ANewParent)
    ANewParent->AppendChild(this);
  else
    SetScene(nullptr);
}

void TQVRBaseSceneObject::FreeChildren()
{
  FreeChildCameras();
  // Why: the lights of the children's subtrees give up their slots; this object keeps its own.
  if (FScene)
    for (TQVRBaseSceneObject* Child : FChildren)
      FScene->UnregisterLights(Child);
  while (!FChildren.empty()) {
    TQVRBaseSceneObject* Child = FChildren.back();
    FChildren.pop_back();
    ++FChildrenVersion;
    // Cleared so that the child's destructor does not call RemoveChild on this object again. That
    // is also why the lights had to be unregistered beforehand.
    Child->FParent = nullptr;
    delete Child;
  }
}

// Deletes the cameras of the subtree but saves what hangs below them: RemoveChild with true moves
// a camera's children up to the camera's parent.
void TQVRBaseSceneObject::FreeChildCameras()
{
  Integer I = 0;
  while (I < Count()) {
    TQVRBaseSceneObject* Child = FChildren[size_t(I)];
    Child->FreeChildCameras();
    if (dynamic_cast<TQVRCamera*>(Child)) {
      RemoveChild(Child, true);
      delete Child;
    } else {
      ++I;
    }
  }
}

void TQVRBaseSceneObject::SetScene(TQVRScene* AScene)
{
  // Returning at once relies on a subtree sharing the scene of its top object, which the loop
  // below keeps true.
  if (AScene == FScene)
    return;
  // The GL names are released while the old scene is still set.
  if (FScene)
    FreeGLHandlesRecursive();
  std::vector<TQVRBaseSceneObject*> Pending{this};
  while (!Pending.empty()) {
    TQVRBaseSceneObject* Object = Pending.back();
    Pending.pop_back();
    Object->FScene = AScene;
    Pending.insert(Pending.end(), Object->FChildren.begin(), Object->FChildren.end());
  }
}

TQVRBaseSceneObject* TQVRBaseSceneObject::GetChild(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FChildren[size_t(AIndex)] : nullptr;
}

Integer TQVRBaseSceneObject::GetIndex() const
{
  if (!FParent)
    return -1;
  const auto& Siblings = FParent->FChildren;
  const auto It = std::find(Siblings.begin(), Siblings.end(), this);
  return It == Siblings.end() ? -1 : Integer(It - Siblings.begin());
}

void TQVRBaseSceneObject::ReorderChildren(const std::vector<TQVRBaseSceneObject*>& AOrder)
{
  std::unordered_set<TQVRBaseSceneObject*> Named;
  std::vector<TQVRBaseSceneObject*> Order;
  // Nulls, children of other objects and repeats are skipped. Order then has exactly one entry for
  // each named slot, so Next cannot run past its end.
  for (TQVRBaseSceneObject* C : AOrder)
    if (C && C->FParent == this && Named.insert(C).second)
      Order.push_back(C);
  size_t Next = 0;
  // Named children trade places only among the slots they already hold: A, B, C, D with the order
  // D, B becomes A, D, C, B.
  for (TQVRBaseSceneObject*& Slot : FChildren)
    if (Named.count(Slot))
      Slot = Order[Next++];
  ++FChildrenVersion;
}

void TQVRBaseSceneObject::SetIndex(Integer AIndex)
{
  if (!FParent)
    return;
  // The limit uses the count before removal. With three children the highest index is 2, and after
  // the removal 2 is the end of the remaining two.
  AIndex = std::clamp(AIndex, 0, FParent->Count() - 1);
  if (AIndex == GetIndex())
    return;
  TQVRBaseSceneObject* Parent = FParent;
  TQVRScene* Scene = FScene;
  if (Scene)
    Scene->BeginUpdate();
  Parent->RemoveChild(this, false);
  Parent->InsertChild(AIndex, this);
  if (Scene)
    Scene->EndUpdate();
}

TQVRBaseSceneObject* TQVRBaseSceneObject::FindChild(const String& AName, bool AOwnChildrenOnly) const
{
  // The direct children are all tried before going deeper, so a near match wins over one inside an
  // earlier sibling's subtree. Case is ignored, and the object's own name is not tried.
  for (TQVRBaseSceneObject* Child : FChildren)
    if (SameText(Child->Name(), AName))
      return Child;
  if (!AOwnChildrenOnly)
    for (TQVRBaseSceneObject* Child : FChildren)
      if (TQVRBaseSceneObject* Found = Child->FindChild(AName, false))
        return Found;
  return nullptr;
}

// ---- placement ----

void TQVRBaseSceneObject::SetPosition(const TQVRCoordinates* AValue)
{
  FPosition->Assign(AValue);
  FPosition->ReportChange(FPosition.get());
}

void TQVRBaseSceneObject::SetDirection(const TQVRCoordinates* AValue)
{
  // Null or a zero vector leaves the old axis in place, since no orientation could be taken from
  // it. SetUp keeps the same rule.
  if (AValue && Vec3Length(AValue->AsVector()) != 0) {
    FDirection->Assign(AValue);
    FDirection->ReportChange(FDirection.get());
  }
}

void TQVRBaseSceneObject::SetUp(const TQVRCoordinates* AValue)
{
  if (AValue && Vec3Length(AValue->AsVector()) != 0) {
    FUp->Assign(AValue);
    FUp->ReportChange(FUp.get());
  }
}

void TQVRBaseSceneObject::SetScale(const TQVRCoordinates* AValue)
{
  FScale->Assign(AValue);
  FScale->ReportChange(FScale.get());
  MarkTransformationChanged();
}

void TQVRBaseSceneObject::Translate(Single AX, Single AY, Single AZ)
{
  FPosition->Translate({AX, AY, AZ});
}

void TQVRBaseSceneObject::MoveForward(Single ADistance)
{
  // The direction has unit length and lies in the parent's axes, so the distance is in the
  // parent's units and this object's own scale plays no part.
  FPosition->AddScaledVector(ADistance, FDirection->AsVector());
  MarkTransformationChanged();
}

void TQVRBaseSceneObject::MoveAlongUp(Single ADistance)
{
  FPosition->AddScaledVector(ADistance, FUp->AsVector());
  MarkTransformationChanged();
}

void TQVRBaseSceneObject::MoveSideways(Single ADistance)
{
  // In the default orientation the right vector is (0, 0, 1) x (0, 1, 0) = (-1, 0, 0), so a
  // positive distance moves along -X.
  FPosition->AddScaledVector(ADistance, GetRightVector());
  MarkTransformationChanged();
}

// Callers hold FRotating. Without it, a notice from turning Up could make HandleCoordinateChange
// correct Direction before it is turned itself. Normalizing each time keeps rounding errors from
// adding up.
void TQVRBaseSceneObject::RotateUpAndDirection(const TVector3f& AAxis, Single ARadians)
{
  FUp->Rotate(AAxis, ARadians);
  FUp->Normalize();
  FDirection->Rotate(AAxis, ARadians);
  FDirection->Normalize();
}

void TQVRBaseSceneObject::Pitch(Single AAngle)
{
  {
    TSceneObjectFlagGuard Guard(FRotating);
    RotateUpAndDirection(SceneObjectXYZ(GetRightVector()), -DegreesToRadians(AAngle));
    const TVector4f& D = FDirection->AsVector();
    // The stored angle is measured on the new direction, not summed from the calls.
    FRotation->SetX(SceneObjectAngleOf(D.Y, D.X, D.Z, D.X, D.Y));
  }
  // Coordinate changes under the guard return before they mark anything, so the mark is made here;
  // Turn and Roll do the same.
  MarkTransformationChanged();
}

void TQVRBaseSceneObject::Turn(Single AAngle)
{
  {
    TSceneObjectFlagGuard Guard(FRotating);
    RotateUpAndDirection(SceneObjectXYZ(FUp->AsVector()), DegreesToRadians(AAngle));
    const TVector4f& D = FDirection->AsVector();
    FRotation->SetY(SceneObjectAngleOf(D.X, D.Y, D.Z, D.X, D.Y));
  }
  MarkTransformationChanged();
}

void TQVRBaseSceneObject::Roll(Single AAngle)
{
  {
    TSceneObjectFlagGuard Guard(FRotating);
    RotateUpAndDirection(SceneObjectXYZ(FDirection->AsVector()), DegreesToRadians(AAngle));
    // A roll leaves the direction where it is, so the angle has to be read off the right vector.
    const TVector4f R = GetRightVector();
    FRotation->SetZ(SceneObjectAngleOf(R.Y, R.X, R.Z, R.X, R.Y));
  }
  MarkTransformationChanged();
}

// Turns the axes by the difference from the stored angle: going from 30 to 50 rotates by 30 - 50 =
// -20 degrees. Callers pick the axis from the present orientation, so the result depends on the
// order in which the angles are set.
void TQVRBaseSceneObject::SetRotationAngle(Integer AIndex, Single AValue, const TVector3f& AAxis)
{
  const Single Old = FRotation->AsVector()[AIndex];
  if (Old == AValue)
    return;
  {
    TSceneObjectFlagGuard Guard(FRotating);
    TMatrix4f R;
    Mat4FromAxisAngle(AAxis, R, DegreesToRadians(Old - AValue));
    TVector4f U, D;
    Vec4Transform(FUp->AsVector(), R, U);
    Vec4Transform(FDirection->AsVector(), R, D);
    Vec4NormalizeInPlace(U);
    Vec4NormalizeInPlace(D);
    FUp->SetVector4NoNotify(U);
    FDirection->SetVector4NoNotify(D);
    MarkTransformationChanged();
  }
  TVector4f Angles = FRotation->AsVector();
  // Stored normalized, so 370 is kept as 10.
  Angles[AIndex] = AngleNormalizeDeg(AValue);
  FRotation->SetVector4NoNotify(Angles);
}

void TQVRBaseSceneObject::SetPitchAngle(Single AValue)
{
  SetRotationAngle(0, AValue, SceneObjectXYZ(GetRightVector()));
}

void TQVRBaseSceneObject::SetTurnAngle(Single AValue)
{
  SetRotationAngle(1, AValue, SceneObjectXYZ(FUp->AsVector()));
}

void TQVRBaseSceneObject::SetRollAngle(Single AValue)
{
  SetRotationAngle(2, AValue, SceneObjectXYZ(FDirection->AsVector()));
}

// Only records the angle; direction and up are not turned to match.
void TQVRBaseSceneObject::StoreRollAngle(Single AValue)
{
  TVector4f Angles = FRotation->AsVector();
  Angles.Z = AValue;
  FRotation->SetVector4NoNotify(Angles);
}

void TQVRBaseSceneObject::ResetOrientation()
{
  const TVector4f& S = FScale->AsVector();
  // With the default axes the matrix is just the scale on the diagonal and the position in row 3,
  // so it is written directly instead of being composed.
  FLocalMatrix = ZeroMatrix4f;
  FLocalMatrix[0].X = S.X;
  FLocalMatrix[1].Y = S.Y;
  FLocalMatrix[2].Z = S.Z;
  FLocalMatrix[3] = FPosition->AsVector();
  FRotation->SetVector4NoNotify({0, 0, 0, 1});
  FDirection->SetVector4NoNotify({0, 0, 1, 0});
  FUp->SetVector4NoNotify({0, 1, 0, 0});
  MarkTransformationChanged();
  // The local matrix written above is already current, so its flag is dropped again while the
  // world flags stay up.
  FChanges.Exclude(chTransformation);
}

void TQVRBaseSceneObject::ResetAndRotate(Single APitch, Single ATurn, Single ARoll)
{
  ResetOrientation();
  const auto Step = [this](const TVector3f& AAxis, Single AAngle, Integer AIndex) {
    TMatrix4f R;
    Mat4FromAxisAngle(AAxis, R, AAngle * (cPi / 180));
    TVector4f U, D;
    Vec4Transform(FUp->AsVector(), R, U);
    Vec4Transform(FDirection->AsVector(), R, D);
    Vec4NormalizeInPlace(U);
    Vec4NormalizeInPlace(D);
    FUp->SetVector4NoNotify(U);
    FDirection->SetVector4NoNotify(D);
    TVector4f Angles = FRotation->AsVector();
    Angles[AIndex] = AngleNormalizeDeg(AAngle);
    FRotation->SetVector4NoNotify(Angles);
  };
  // Order matters: each axis is read when its step is called, so the turn uses Up as the pitch
  // left it, and the roll uses the direction after both.
  Step(SceneObjectXYZ(GetRightVector()), APitch, 0);
  Step(SceneObjectXYZ(FUp->AsVector()), ATurn, 1);
  Step(SceneObjectXYZ(FDirection->AsVector()), ARoll, 2);
  // ResetOrientation dropped the rebuild flag and the steps changed the axes silently. Without
  // this mark the matrix would keep the unrotated state.
  MarkTransformationChanged();
  ReportChange(this);
}

void TQVRBaseSceneObject::RotateAboutWorldAxes(Single AAngleX, Single AAngleY, Single AAngleZ)
{
  TMatrix4f M = GetLocalMatrix();
  const Single Angles[3] = {AAngleX, AAngleY, AAngleZ};
  const TVector3f Axes[3] = {XAxis3f, YAxis3f, ZAxis3f};
  for (int I = 0; I < 3; ++I) {
    if (Angles[I] == 0)
      continue;
    TMatrix4f R, Product;
    Mat4FromAxisAngle(WorldToLocalAffine(Axes[I]), R, -DegreesToRadians(Angles[I]));
    // Vectors are rows here, so R on the left acts before the transform gathered so far. The
    // product is built apart because M is also an input.
    Mat4Multiply(R, M, Product);
    M = Product;
  }
  SetLocalMatrix(M);
}

void TQVRBaseSceneObject::AimAt(const TVector4f& APoint, const TVector4f& AUp)
{
  TVector4f D;
  Vec4SubXYZ(APoint, GetWorldPosition(), D);
  Vec4NormalizeInPlace(D);
  // S is square to the line of sight and S x D gives an up square to it as well. AUp need only
  // point roughly upwards, but it must not be parallel to that line.
  TVector4f S = SceneObjectCross(D, AUp);
  Vec4NormalizeInPlace(S);
  TVector4f U = SceneObjectCross(S, D);
  if (FParent) {
    // Both vectors are in world axes so far, while Direction and Up are stored in the parent's.
    D = FParent->WorldToLocal(D);
    U = FParent->WorldToLocal(U);
  }
  FDirection->SetAsVector(D);
  FUp->SetAsVector(U);
  MarkTransformationChanged();
}

void TQVRBaseSceneObject::OrbitAround(TQVRBaseSceneObject* AOther, Single APitchDelta, Single ATurnDelta)
{
  if (!AOther)
    return;
  const TVector4f C = AOther->GetWorldPosition();
  const TVector4f Own = GetWorldPosition();
  TVector4f O;
  Vec4SubXYZ(Own, C, O);
  const TVector4f V = OrbitedOffset(GetWorldUp(), O, APitchDelta, ATurnDelta);
  // O is Own - C, so Own + V - O equals C + V: the offset from the other object is replaced and
  // the centre stays.
  TVector4f P = {Own.X + V.X - O.X, Own.Y + V.Y - O.Y, Own.Z + V.Z - O.Z, 1};
  if (FParent)
    P = FParent->WorldToLocal(P);
  FPosition->SetAsVector(P);
}

TVector4f TQVRBaseSceneObject::OrbitedOffset(const TVector4f& AUp, const TVector4f& AOffset, Single APitchDelta,
                                             Single ATurnDelta)
{
  TVector4f N;
  Vec4Normalized(AOffset, N);
  // The pitch axis is square to both up and offset. Straight above or below the centre it shrinks
  // to nothing, and X stands in.
  TVector4f Axis = SceneObjectCross(AUp, N);
  if (Vec3Length(Axis) < 0.001f)
    Axis = {1, 0, 0, 0};
  else
    Vec4NormalizeInPlace(Axis);
  Single Polar = std::acos(Vec3Dot(SceneObjectXYZ(AUp), SceneObjectXYZ(N))) + DegreesToRadians(APitchDelta);
  // Keeps the offset 0.025 radians off both poles (3.1165926 is pi - 0.025), where the pitch axis
  // would vanish. From 90 degrees, a delta of -100 would give -10 degrees and is held at 0.025
  // radians.
  Polar = std::clamp(Polar, 0.025f, 3.1165926f);
  TVector4f V;
  Vec4RotateAroundAxis(AUp, SceneObjectXYZ(Axis), V, -Polar);
  Vec4RotateAroundAxisInPlace(V, SceneObjectXYZ(AUp), -DegreesToRadians(ATurnDelta));
  // V was turned from AUp, which must have unit length; scaling by the old offset's length keeps
  // the orbit's radius.
  Vec4ScaleInPlace(V, Vec3Length(AOffset));
  return V;
}

void TQVRBaseSceneObject::SetWorldPosition(const TVector4f& AValue)
{
  // The value goes through the parent's inverse matrix with its W. A position needs W 1 for the
  // translation to count, while the direction and up setters below need 0.
  FPosition->SetAsVector(FParent ? FParent->WorldToLocal(AValue) : AValue);
}

void TQVRBaseSceneObject::SetWorldDirection(const TVector4f& AValue)
{
  FDirection->SetAsVector(FParent ? FParent->WorldToLocal(AValue) : AValue);
}

void TQVRBaseSceneObject::SetWorldUp(const TVector4f& AValue)
{
  FUp->SetAsVector(FParent ? FParent->WorldToLocal(AValue) : AValue);
}

// ---- matrices ----

void TQVRBaseSceneObject::RebuildLocalMatrix()
{
  if (!FChanges.Contains(chTransformation))
    return;
  const TVector4f& U = FUp->AsVector();
  const TVector4f& D = FDirection->AsVector();
  const TVector4f& S = FScale->AsVector();
  // Left is not stored but derived as Up x Direction, (1, 0, 0) in the default orientation. The
  // rows are left, up, direction and position, the first three scaled by their own factors.
  const TVector4f L = SceneObjectCross(U, D);
  Vec4Scale(L, FLocalMatrix[0], S.X);
  Vec4Scale(U, FLocalMatrix[1], S.Y);
  Vec4Scale(D, FLocalMatrix[2], S.Z);
  FLocalMatrix[3] = FPosition->AsVector();
  FChanges.Exclude(chTransformation);
  // Both world matrices are computed from this one, so they are stale from here on.
  FChanges.Include(chWorldMatrix);
  FChanges.Include(chInvWorldMatrix);
}

void TQVRBaseSceneObject::SetLocalMatrix(const TMatrix4f& AMatrix)
{
  FLocalMatrix = AMatrix;
  TVector4f D = AMatrix[2], U = AMatrix[1];
  D.W = U.W = 0;
  // Scale is taken as row length and so is never negative: a row (0, -2, 0) gives 2. Row 0
  // supplies only its length, as the next rebuild derives left from up and direction, so mirroring
  // and shear do not survive.
  const TVector4f S = {Vec3Length(AMatrix[0]), Vec3Length(AMatrix[1]), Vec3Length(AMatrix[2]), 0};
  Vec4NormalizeInPlace(D);
  Vec4NormalizeInPlace(U);
  FDirection->SetVector4NoNotify(D);
  FUp->SetVector4NoNotify(U);
  FScale->SetVector4NoNotify(S);
  FPosition->SetVector4NoNotify(AMatrix[3]);
  MarkTransformationChanged();
}

void TQVRBaseSceneObject::LoadLocalMatrix(const TMatrix4f& AMatrix)
{
  // Loads the matrix alone: position, axes and scale keep their values, and the next rebuild after
  // a placement change overwrites it.
  FLocalMatrix = AMatrix;
  FChanges.Exclude(chTransformation);
  FChanges.Include(chWorldMatrix);
  FChanges.Include(chInvWorldMatrix);
}

const TMatrix4f* TQVRBaseSceneObject::WorldMatrixPtr()
{
  if (!FChanges.Contains(chWorldMatrix))
    return FWorldMatrix;
  RebuildLocalMatrix();
  if (FObjectStyle.Contains(osParentMatrix) && FParent) {
    // Shares the parent's matrix by pointer, so this object's own placement does not enter.
    FWorldMatrix = const_cast<TMatrix4f*>(FParent->WorldMatrixPtr());
  } else {
    EnsureWorldBlock();
    FWorldMatrix = &FWorldBlock[0];
    // Directly below the scene root the local matrix is already the world matrix; the root's own
    // is not multiplied in.
    if (!FParent || FParent->IsSceneRoot())
      *FWorldMatrix = FLocalMatrix;
    else
      Mat4Multiply(FLocalMatrix, *FParent->WorldMatrixPtr(), *FWorldMatrix);
  }
  // An inverse built earlier belongs to the old world matrix.
  FChanges.Exclude(chWorldMatrix);
  FChanges.Include(chInvWorldMatrix);
  return FWorldMatrix;
}

const TMatrix4f* TQVRBaseSceneObject::InvWorldMatrixPtr()
{
  if (!FChanges.Contains(chInvWorldMatrix))
    return FInvWorldMatrix;
  if (FObjectStyle.Contains(osParentMatrix) && FParent) {
    FInvWorldMatrix = const_cast<TMatrix4f*>(FParent->InvWorldMatrixPtr());
  } else {
    const TVector4f& S = FScale->AsVector();
    // With unit scale the matrix composed from the axes is a rotation and a shift, which a rigid
    // inverse handles without a general inversion. The factors swap places: world is local times
    // parent, so its inverse is parent inverse times local inverse.
    if (S.X == 1 && S.Y == 1 && S.Z == 1 && S.W == 0) {
      EnsureWorldBlock();
      RebuildLocalMatrix();
      if (FParent) {
        TMatrix4f Rigid;
        Mat4InvertRigid(FLocalMatrix, Rigid);
        Mat4Multiply(*FParent->InvWorldMatrixPtr(), Rigid, *FInvWorldMatrix);
      } else {
        Mat4InvertRigid(FLocalMatrix, *FInvWorldMatrix);
      }
    } else {
      const TMatrix4f World = *WorldMatrixPtr();
      // Points FInvWorldMatrix at this object's own second slot, so the inversion in place cannot
      // overwrite the world matrix or one shared from the parent.
      EnsureWorldBlock();
      *FInvWorldMatrix = World;
      Mat4InvertInPlace(*FInvWorldMatrix);
    }
  }
  // Cleared only at the end, because WorldMatrixPtr and RebuildLocalMatrix may both raise this
  // flag on the way.
  FChanges.Exclude(chInvWorldMatrix);
  return FInvWorldMatrix;
}

void TQVRBaseSceneObject::EnsureWorldBlock()
{
  if (!FWorldBlock) {
    // One block holds both matrices, world in slot 0 and inverse in slot 1. A world matrix reached
    // through the old pointer is copied in before the pointer moves.
    FWorldBlock = std::make_unique<TMatrix4f[]>(2);
    FWorldBlock[0] = FWorldMatrix ? *FWorldMatrix : IdentityMatrix4f;
    FWorldMatrix = &FWorldBlock[0];
  }
  FInvWorldMatrix = &FWorldBlock[1];
}

void TQVRBaseSceneObject::InvalidateWorldMatrix()
{
  // With both flags up the children are taken as told already, which keeps repeated changes from
  // walking the subtree again.
  if (FChanges.Contains(chWorldMatrix) && FChanges.Contains(chInvWorldMatrix))
    return;
  FChanges.Include(chWorldMatrix);
  FChanges.Include(chInvWorldMatrix);
  // Under osIdentityChild the walk ends here and the children keep their cached matrices.
  if (!FObjectStyle.Contains(osIdentityChild))
    for (TQVRBaseSceneObject* Child : FChildren)
      Child->InvalidateWorldMatrix();
}

void TQVRBaseSceneObject::ForceInvalidateWorldMatrix()
{
  // Goes through the whole subtree whatever the flags or osIdentityChild say, for style changes
  // that alter how the matrices are shared or passed on.
  FChanges.Include(chWorldMatrix);
  FChanges.Include(chInvWorldMatrix);
  for (TQVRBaseSceneObject* Child : FChildren)
    Child->ForceInvalidateWorldMatrix();
}

void TQVRBaseSceneObject::FreeWorldMatrix()
{
  // The pointers are cleared as well, since they may point into the block just freed.
  FWorldBlock.reset();
  FWorldMatrix = nullptr;
  FInvWorldMatrix = nullptr;
  FChanges.Include(chWorldMatrix);
  FChanges.Include(chInvWorldMatrix);
}

TVector4f TQVRBaseSceneObject::GetWorldDirection()
{
  // Rows 0, 1 and 2 of the world matrix are left, up and direction. Their length carries the
  // scale, which normalizing takes out.
  TVector4f R;
  Vec4Normalized((*WorldMatrixPtr())[2], R);
  return R;
}

TVector4f TQVRBaseSceneObject::GetWorldUp()
{
  TVector4f R;
  Vec4Normalized((*WorldMatrixPtr())[1], R);
  return R;
}

TVector4f TQVRBaseSceneObject::GetWorldLeft()
{
  TVector4f R;
  Vec4Normalized((*WorldMatrixPtr())[0], R);
  return R;
}

TVector4f TQVRBaseSceneObject::GetWorldDirectionUnnormalized()
{
  TVector4f R = (*WorldMatrixPtr())[2];
  // The length still holds the scale; W is cleared so that the result transforms as a direction,
  // without translation.
  R.W = 0;
  return R;
}

TVector4f TQVRBaseSceneObject::GetWorldUpUnnormalized()
{
  TVector4f R = (*WorldMatrixPtr())[1];
  R.W = 0;
  return R;
}

TVector4f TQVRBaseSceneObject::GetWorldScale() const
{
  TVector4f R = FScale->AsVector();
  // Multiplies the factors axis by axis and stops before the scene root: 2 under a parent of 3
  // gives 6. Rotation between the levels is not considered, so uneven scales on rotated parents
  // give only an approximation.
  for (const TQVRBaseSceneObject* P = FParent; P && !P->IsSceneRoot(); P = P->FParent) {
    const TVector4f& S = P->FScale->AsVector();
    R.X *= S.X;
    R.Y *= S.Y;
    R.Z *= S.Z;
  }
  return R;
}

TVector4f TQVRBaseSceneObject::WorldToLocal(const TVector4f& AV)
{
  return SceneObjectTransform(AV, *InvWorldMatrixPtr());
}

TVector3f TQVRBaseSceneObject::WorldToLocalAffine(const TVector3f& AV)
{
  return SceneObjectTransformPoint(AV, *InvWorldMatrixPtr());
}

TVector4f TQVRBaseSceneObject::LocalToWorld(const TVector4f& AV)
{
  return SceneObjectTransform(AV, *WorldMatrixPtr());
}

TVector3f TQVRBaseSceneObject::LocalToWorldAffine(const TVector3f& AV)
{
  return SceneObjectTransformPoint(AV, *WorldMatrixPtr());
}

TVector4f TQVRBaseSceneObject::GetRightVector() const
{
  // In the parent's axes, not the world's. The order of the cross makes it the opposite of
  // GetLeftVector, which matches the direction of matrix row 0.
  return SceneObjectCross(FDirection->AsVector(), FUp->AsVector());
}

TVector4f TQVRBaseSceneObject::GetLeftVector() const
{
  return SceneObjectCross(FUp->AsVector(), FDirection->AsVector());
}

Single TQVRBaseSceneObject::SqrDistanceTo(TQVRBaseSceneObject* AOther)
{
  // A null object counts as distance 0, which a caller cannot tell from two objects in the same
  // place.
  if (!AOther)
    return 0;
  return Vec3DistanceSquared(SceneObjectXYZ(GetWorldPosition()), SceneObjectXYZ(AOther->GetWorldPosition()));
}

Single TQVRBaseSceneObject::DistanceTo(TQVRBaseSceneObject* AOther)
{
  return std::sqrt(SqrDistanceTo(AOther));
}

Single TQVRBaseSceneObject::SqrDistanceToPoint(const TVector4f& APoint)
{
  return Vec3DistanceSquared(SceneObjectXYZ(GetWorldPosition()), SceneObjectXYZ(APoint));
}

Single TQVRBaseSceneObject::BarycenterSqrDistanceTo(const TVector4f& APoint)
{
  return Vec3DistanceSquared(SceneObjectXYZ(GetBarycenterWorldPosition()), SceneObjectXYZ(APoint));
}

TVector4f TQVRBaseSceneObject::GetBarycenterWorldPosition()
{
  // The object's origin stands in for its centre. RenderChildRange sorts by this point.
  return GetWorldPosition();
}

// ---- boxes, rays and silhouettes ----

TVector4f TQVRBaseSceneObject::GetUnscaledDimensions()
{
  // These are half sizes: the default is a cube of edge 1 around the origin.
  return {0.5f, 0.5f, 0.5f, 0};
}

TVector4f TQVRBaseSceneObject::GetAxisAlignedDimensions()
{
  const TVector4f D = GetUnscaledDimensions();
  const TVector4f S = GetWorldScale();
  return {D.X * S.X, D.Y * S.Y, D.Z * S.Z, 0};
}

TAABB TQVRBaseSceneObject::GetUnscaledAxisAlignedBox()
{
  const TVector4f D = GetUnscaledDimensions();
  TAABB Box;
  Box.Max = {std::fabs(D.X), std::fabs(D.Y), std::fabs(D.Z)};
  Box.Min = {-Box.Max.X, -Box.Max.Y, -Box.Max.Z};
  for (TQVRBaseSceneObject* Child : FChildren) {
    TAABB ChildBox = Child->GetUnscaledAxisAlignedBox();
    // The child's matrix brings its box, scale included, into this object's axes before the union.
    // This object's own scale stays out, and GetAxisAlignedBox applies it.
    AABBTransform(ChildBox, Child->GetLocalMatrix());
    AABBUnion(Box, ChildBox);
  }
  return Box;
}

TAABB TQVRBaseSceneObject::GetAxisAlignedBox()
{
  TAABB Box = GetUnscaledAxisAlignedBox();
  // Only this object's own scale is applied, neither its rotation and position nor the scale of
  // its parents.
  const TVector3f S = SceneObjectXYZ(FScale->AsVector());
  Vec3MultiplyInPlace(Box.Min, S);
  Vec3MultiplyInPlace(Box.Max, S);
  return Box;
}

void TQVRBaseSceneObject::GetBoundingBoxCorners(TVector3f (&ACorners)[8])
{
  AABBCornerPoints(GetUnscaledAxisAlignedBox(), ACorners);
}

Single TQVRBaseSceneObject::GetBoundingSphereRadius()
{
  // The half diagonal after world scaling: 0.5 on each axis at scale 1 gives about 0.866. Children
  // are not included.
  return Vec3Length(GetAxisAlignedDimensions());
}

Single TQVRBaseSceneObject::GetUnscaledBoundingSphereRadius()
{
  return Vec3Length(GetUnscaledDimensions());
}

Single TQVRBaseSceneObject::GetBoundingSphereRadiusSum()
{
  // Adds up radii without looking at positions, so the sum need not enclose a child placed far
  // away.
  Single Sum = GetBoundingSphereRadius();
  for (TQVRBaseSceneObject* Child : FChildren)
    Sum += Child->GetBoundingSphereRadiusSum();
  return Sum;
}

bool TQVRBaseSceneObject::ContainsPoint(const TVector4f& APoint)
{
  const TVector4f D = GetAxisAlignedDimensions();
  const TVector4f P = WorldToLocal(APoint);
  const TVector4f& S = FScale->AsVector();
  return std::fabs(P.X * S.X) <= D.X && std::fabs(P.Y * S.Y) <= D.Y && std::fabs(P.Z * S.Z) <= D.Z;
}

bool TQVRBaseSceneObject::IntersectRay(const TVector4f& AStart, const TVector4f& AVector, TVector4f* APoint,
                                       TVector4f* ANormal)
{
  const TVector4f Centre = GetWorldPosition();
  TVector4f Hit1, Hit2;
  // Tests the bounding sphere, not the drawn geometry. A result below 1 means no hit, and both
  // output pointers may be null.
  if (RaySphereIntersect(AStart, AVector, Centre, GetBoundingSphereRadius(), Hit1, Hit2) < 1)
    return false;
  if (APoint)
    *APoint = Hit1;
  if (ANormal) {
    Vec4SubXYZ(Hit1, Centre, *ANormal);
    Vec4NormalizeInPlace(*ANormal);
  }
  return true;
}

std::unique_ptr<TQVRSilhouette> TQVRBaseSceneObject::BuildSilhouette(const TQVRSilhouetteParams& AParams)
{
  auto Result = std::make_unique<TQVRSilhouette>();
  // The outline is that of the bounding sphere in unscaled object space: a ring of 21 points
  // around the centre, in the plane square to the view vector.
  const Single R = GetUnscaledBoundingSphereRadius();
  const TVector3f V = AParams.ViewPoint;
  const Single D = Vec3Length(V);
  Single Radius = R;
  if (AParams.SourceKind == 0) {
    // Seen from a point, the cone that touches the sphere is wider than R in the plane through the
    // centre. R 3 at distance 5 gives E 4 and a radius of sqrt(9 + 2.25 x 2.25) = 3.75. The view
    // point must lie outside the sphere, or E has no usable value.
    const Single E = std::sqrt(D * D - R * R);
    Radius = std::sqrt(R * R + (R * R / E) * (R * R / E));
  }
  TVector3f A, B;
  Vec3Cross(V, XAxis3f, A);
  // A view along X has no cross product with X, so Y is used to start the ring's two axes.
  if (Vec3Length(A) < 0.001f)
    Vec3Cross(V, YAxis3f, A);
  Vec3Cross(V, A, B);
  Vec3NormalizeInPlace(A);
  Vec3NormalizeInPlace(B);
  // Pulls the ring in by 2 percent, slightly inside the computed outline.
  Radius *= 0.98f;
  // This is 2 pi / 21, so points 0 to 20 go around once and the modulo below joins the last to the
  // first.
  constexpr Single Step = 0.2991993f;
  for (Integer I = 0; I <= 20; ++I) {
    const Single C = std::cos(I * Step) * Radius, S = std::sin(I * Step) * Radius;
    Result->Points().AppendPointXYZ(A.X * C + B.X * S, A.Y * C + B.Y * S, A.Z * C + B.Z * S);
    Result->EdgeIndices().AddPair(I, (I + 1) % 21);
    // Index 21 is the centre point. It is appended after the loop, behind ring points 0 to 20, and
    // moving that step would break the numbering.
    if (AParams.Capping)
      Result->CapTriangles().AddTriple(21, I, (I + 1) % 21);
  }
  if (AParams.Capping)
    Result->Points().AppendPointXYZ(0, 0, 0);
  return Result;
}

// ---- drawing ----

void TQVRBaseSceneObject::FreeGLHandles()
{
  // The handle object is kept; without a name, the next GetDisplayList allocates one and compiles
  // again.
  if (FListHandle && FListHandle->Name())
    FListHandle->ReleaseName();
}

void TQVRBaseSceneObject::FreeGLHandlesRecursive()
{
  for (TQVRBaseSceneObject* Child : FChildren)
    Child->FreeGLHandlesRecursive();
  FreeGLHandles();
}

bool TQVRBaseSceneObject::HasValidDisplayList() const
{
  return FListHandle && FListHandle->Name() != 0 && !FChanges.Contains(chStructure);
}

Cardinal TQVRBaseSceneObject::GetDisplayList(TQVRRenderContextInfo& ARci)
{
  if (FListHandle && FListHandle->Name() && !FChanges.Contains(chStructure))
    return FListHandle->Name();
  // Cleared before the geometry is drawn, so a structure change raised during compiling stays
  // flagged and leads to a new compile next time.
  FChanges.Exclude(chStructure);
  if (!FListHandle)
    FListHandle = std::make_unique<TQVRListHandle>();
  if (!FListHandle->Name())
    FListHandle->AllocateName();
  CompileDisplayList(FListHandle->Name(), [&] { DrawGeometry(ARci); });
  return FListHandle->Name();
}

void TQVRBaseSceneObject::RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren)
{
  if (ADrawSelf) {
    // Direct drawing leaves chStructure as it is, because only GetDisplayList clears it.
    if (FObjectStyle.Contains(osDirectDraw) || ARci.RenderDirect)
      DrawGeometry(ARci);
    else
      glCallList(GetDisplayList(ARci));
  }
  if (ADrawChildren)
    RenderChildRange(0, Count() - 1, ARci);
}

void TQVRBaseSceneObject::Render(TQVRRenderContextInfo& ARci)
{
  bool DrawSelf = true;
  bool DrawChildren = HasChildren();
  switch (ARci.VisibilityCulling) {
  case vcObjectBased:
    // Only the object's own drawing is dropped here; its children are still walked and tested for
    // themselves.
    if (!FObjectStyle.Contains(osNoVisibilityCulling))
      DrawSelf = SphereInClippingVolume(SceneObjectXYZ(GetWorldPosition()), ARci.RCI.Frustum, GetBoundingSphereRadius());
    break;
  case vcHierarchical:
    if (!FObjectStyle.Contains(osNoVisibilityCulling)) {
      // Why: the box is in the object's own axes; its centre and extent are taken to the world
      // before the test, so objects away from the origin are tested where they stand.
      const TAABB Box = GetUnscaledAxisAlignedBox();
      const TVector3f Centre = LocalToWorldAffine(
          {(Box.Min.X + Box.Max.X) / 2, (Box.Min.Y + Box.Max.Y) / 2, (Box.Min.Z + Box.Max.Z) / 2});
      const TVector4f S = GetWorldScale();
      const Single Extent = std::max({std::fabs(S.X), std::fabs(S.Y), std::fabs(S.Z)});
      // Half the box diagonal times the largest scale factor: a box of edge 1 scaled by (1, 2, 1)
      // gives 0.866 x 2 = 1.73, which still covers it on the stretched axis.
      DrawSelf = SphereInClippingVolume(Centre, ARci.RCI.Frustum, Vec3Distance(Box.Min, Box.Max) / 2 * Extent);
    }
    // The box above includes the children, so when it lies outside the view the whole subtree is
    // skipped.
    DrawChildren = DrawSelf && DrawChildren;
    break;
  default:
    break;
  }
  if (!DrawSelf && !DrawChildren)
    return;
  // Pushed after the early return and popped on each way out, so siblings start again from the
  // parent's matrix.
  TSceneObjectMatrixGuard Matrix;
  RebuildLocalMatrix();
  // Only the local matrix is multiplied in, as the parents' are already on the stack. Rows stored
  // one after another are what GL reads as columns, so no transpose is needed.
  glMultMatrixf(&FLocalMatrix[0].X);
  TQVRSceneBuffer* Buffer = FScene ? FScene->CurrentBuffer() : ARci.Buffer;
  const bool IgnoreDepth = FObjectStyle.Contains(osIgnoreDepthBuffer);
  if (DrawSelf) {
    if (FShowAxes)
      RenderAxes(ARci);
    const bool WithEffects = HasEffects();
    if (WithEffects)
      FEffects->RenderPreEffects(Buffer, ARci);
    if (IgnoreDepth) {
      ARci.GLStates->DisableState(glsDepthTest);
      RenderContent(ARci, true, DrawChildren);
      ARci.GLStates->EnableState(glsDepthTest);
    } else {
      RenderContent(ARci, true, DrawChildren);
    }
    // Runs before the post effects, so that they start from the default state.
    if (FObjectStyle.Contains(osDoesTemperWithColorsOrFaceWinding))
      ARci.GLStates->RestoreDefaults();
    if (WithEffects)
      FEffects->RenderPostEffects(Buffer, ARci);
  } else if (IgnoreDepth && Buffer && Buffer->DepthTest()) {
    // The object itself was culled, but its children are still drawn without the depth test.
    ARci.GLStates->DisableState(glsDepthTest);
    RenderContent(ARci, false, DrawChildren);
    ARci.GLStates->EnableState(glsDepthTest);
  } else {
    RenderContent(ARci, false, DrawChildren);
  }
}

void TQVRBaseSceneObject::RenderChildRange(Integer AFirst, Integer ALast, TQVRRenderContextInfo& ARci)
{
  if (FChildren.empty())
    return;
  ALast = std::min(ALast, Count() - 1);
  AFirst = std::max(AFirst, 0);
  // Culling and sorting modes travel down in ARci. They are put back after the children, so this
  // object's settings do not reach its siblings.
  const TQVRVisibilityCulling SavedCulling = ARci.VisibilityCulling;
  if (FVisibilityCulling != vcInherited)
    ARci.VisibilityCulling = FVisibilityCulling;
  if (AFirst == ALast) {
    TQVRBaseSceneObject* Child = FChildren[size_t(AFirst)];
    if (Child->FVisible)
      Child->Render(ARci);
  } else if (AFirst < ALast) {
    const TQVRObjectsSorting SavedSorting = ARci.ObjectsSorting;
    if (FObjectsSorting != osInherited)
      ARci.ObjectsSorting = FObjectsSorting;
    const TQVRObjectsSorting Mode = ARci.ObjectsSorting;
    if (Mode == osNone) {
      for (Integer I = AFirst; I <= ALast; ++I)
        if (FChildren[size_t(I)]->FVisible)
          FChildren[size_t(I)]->Render(ARci);
    } else if (Mode == osRenderFarthestFirst || Mode == osRenderBlendedLast || Mode == osRenderNearestFirst) {
      std::vector<std::pair<Single, TQVRBaseSceneObject*>> Sorted;
      Sorted.reserve(size_t(ALast) + 1);
      for (Integer I = AFirst; I <= ALast; ++I) {
        TQVRBaseSceneObject* Child = FChildren[size_t(I)];
        if (!Child->FVisible)
          continue;
        // Opaque children are drawn at once in list order. Blended ones wait in Sorted and follow
        // farthest first, so that they blend over what lies behind them.
        if (Mode == osRenderBlendedLast && !Child->IsBlended()) {
          Child->Render(ARci);
          continue;
        }
        // Squared distances sort in the same order as plain ones and save the square root.
        const Single Key = Child->BarycenterSqrDistanceTo(ARci.CameraPosition);
        Sorted.emplace_back(Mode == osRenderNearestFirst ? Key : Key + 1, Child);
      }
      if (Sorted.size() > 1) {
        // Only the distance is compared and std::sort is not stable, so children at equal distance
        // may come out in either order.
        if (Mode == osRenderNearestFirst)
          std::sort(Sorted.begin(), Sorted.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
        else
          std::sort(Sorted.begin(), Sorted.end(), [](const auto& A, const auto& B) { return A.first > B.first; });
      }
      for (const auto& Entry : Sorted)
        Entry.second->Render(ARci);
    }
    ARci.ObjectsSorting = SavedSorting;
  }
  ARci.VisibilityCulling = SavedCulling;
}

void TQVRBaseSceneObject::RenderAxes(TQVRRenderContextInfo& ARci)
{
  // Why: without a current buffer or camera there is no depth of view to read; 100 stands in for it.
  Single Length = 100;
  if (FScene && FScene->CurrentBuffer() && FScene->CurrentBuffer()->Camera())
    Length = FScene->CurrentBuffer()->Camera()->DepthOfView();
  // The axes are drawn under this object's own matrix, so dividing by the X scale restores the
  // wanted length in the world: 100 at scale 2 is drawn as 50.
  DrawAxes(ARci, 0xCCCC, Length / GetWorldScale().X);
}

void TQVRBaseSceneObject::DrawAxes(TQVRRenderContextInfo& ARci, Word APattern, Single ALength)
{
  glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
  // Lighting is off so that the colours given below show as they are.
  glDisable(GL_LIGHTING);
  glEnable(GL_LINE_STIPPLE);
  if (!ARci.IgnoreBlendingRequests) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  glLineWidth(1);
  glLineStipple(1, APattern);
  glBegin(GL_LINES);
  const Single Colors[6][3] = {{0.5f, 0, 0}, {1, 0, 0}, {0, 0.5f, 0}, {0, 1, 0}, {0, 0, 0.5f}, {0, 0, 1}};
  for (int I = 0; I < 6; ++I) {
    Single End[3] = {0, 0, 0};
    End[I / 2] = I % 2 == 0 ? -ALength : ALength;
    glColor3f(Colors[I][0], Colors[I][1], Colors[I][2]);
    glVertex3f(0, 0, 0);
    glVertex3f(End[0], End[1], End[2]);
  }
  glEnd();
  glPopAttrib();
}

// ---- collections ----

TQVRBehaviours* TQVRBaseSceneObject::Behaviours()
{
  // Created on first request, so an object without behaviours carries no collection. Code that
  // only looks, such as ProgressBehaviours, tests the member instead of calling this.
  if (!FBehaviours)
    FBehaviours = std::make_unique<TQVRBehaviours>(this);
  return FBehaviours.get();
}

TQVRObjectEffects* TQVRBaseSceneObject::Effects()
{
  if (!FEffects)
    FEffects = std::make_unique<TQVRObjectEffects>(this);
  return FEffects.get();
}

void TQVRBaseSceneObject::SetBehaviours(const TQVRBehaviours* AValue)
{
  // Assigns into this object's own collection, created first if needed, instead of taking over the
  // one passed in.
  Behaviours()->Assign(AValue);
}

void TQVRBaseSceneObject::SetEffects(const TQVRObjectEffects* AValue)
{
  Effects()->Assign(AValue);
}

bool TQVRBaseSceneObject::HasEffects() const
{
  // Looks at the member rather than calling Effects(), so that asking does not create an empty
  // collection.
  return FEffects && FEffects->Count() > 0;
}
