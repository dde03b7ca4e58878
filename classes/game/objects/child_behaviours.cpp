// child_behaviours.cpp - child progress and the TLF animation followers.
#include "game/objects/child_behaviours.h"

#include <algorithm>

#include "game/objects/game_object.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/lod_proxy_actor.h"

namespace {

// Steps the game objects below AParent depth first, the last child first; a child that is no game
// object is skipped with its subtree.
void ProgressSubtree(TQVRBaseSceneObject* AParent, const TQVRProgressTimes& ATimes)
{
  // Counts down and checks the index again, because a step may remove several children at once.
  // With five children, if the step at index 4 leaves two, indexes 3 and 2 are skipped and the
  // walk goes on at 1.
  for (Integer I = AParent->Count() - 1; I >= 0; --I) {
    if (I >= AParent->Count())
      continue;
    auto* G = XAsGameObject(AParent->GetChild(I));
    if (!G || G->Destroying())
      continue;
    G->ProgressAsChild(ATimes);
    // Asked a second time because the step itself may have begun the object's destruction; its
    // children are then left alone.
    if (!G->Destroying())
      ProgressSubtree(G, ATimes);
  }
}

}  // namespace

// ---- TXProgressChildrenBehaviour ----

const TQVRCollectionItemClass& TXProgressChildrenBehaviour::StaticClass()
{
  // The class record is built on the first call and lives until the program ends, so the pointer
  // that ClassType returns stays valid.
  static const TQVRCollectionItemClass M("TXProgressChildrenBehaviour", &TQVRBehaviour::StaticClass(),
                                         FactoryOf<TXProgressChildrenBehaviour>(),
                                         {.DisplayName = "TXProgressChildrenBehaviour",
                                          .DisplayDescription = "TXProgressChildrenBehaviour Description",
                                          .IsUniqueItem = true});
  return M;
}

TXProgressChildrenBehaviour::TXProgressChildrenBehaviour(TQVRCollection* ACollection) : TQVRBehaviour(ACollection) {}

// Full mode walks the owner's subtree and leaves the FObjects list unused; otherwise the listed
// objects alone are stepped, last added first, without their children.
void TXProgressChildrenBehaviour::Advance(const TQVRProgressTimes& ATimes)
{
  TQVRBaseSceneObject* Owner = GetOwnerObject();
  if (!Owner)
    return;
  if (FullProgress) {
    ProgressSubtree(Owner, ATimes);
    return;
  }
  // Why a copy: a child's states may change the list or free this behaviour.
  const std::vector<Cardinal> Objects = FObjects;
  // Each handle is resolved just before its step, so an object freed by an earlier step in the
  // same pass is skipped.
  for (auto I = Objects.rbegin(); I != Objects.rend(); ++I)
    if (TXGameObject* G = XGameObjectOfHandle(Integer(*I)))
      G->ProgressAsChild(ATimes);
}

// Duplicates are not filtered: an object added twice is stepped twice per Advance. The returned
// index holds only until an earlier entry is deleted, which moves the later ones down by one.
Integer TXProgressChildrenBehaviour::AddObject(TXGameObject* AObject)
{
  if (!AObject)
    return -1;
  FObjects.push_back(AObject->Handle());
  return ObjectCount() - 1;
}

void TXProgressChildrenBehaviour::DeleteObject(Integer AIndex)
{
  // Why checked: the index comes from a script.
  if (AIndex >= 0 && AIndex < ObjectCount())
    FObjects.erase(FObjects.begin() + AIndex);
}

Integer TXProgressChildrenBehaviour::RemoveObject(TXGameObject* AObject)
{
  // Only the first entry of the object goes. For an absent object the index is -1, which
  // DeleteObject ignores and the caller gets back.
  const Integer I = IndexOfObject(AObject);
  DeleteObject(I);
  return I;
}

Integer TXProgressChildrenBehaviour::IndexOfObject(TXGameObject* AObject) const
{
  if (!AObject)
    return -1;
  const auto At = std::find(FObjects.begin(), FObjects.end(), AObject->Handle());
  return At == FObjects.end() ? -1 : Integer(At - FObjects.begin());
}

TXGameObject* TXProgressChildrenBehaviour::GetObject(Integer AIndex) const
{
  // A freed object keeps its slot in the list, so null can come back for an index that is in
  // range.
  return AIndex >= 0 && AIndex < ObjectCount() ? XGameObjectOfHandle(Integer(FObjects[size_t(AIndex)])) : nullptr;
}

// ---- TXTLFAnimationBehaviour ----

const TQVRCollectionItemClass& TXTLFAnimationBehaviour::StaticClass()
{
  // The parent record is that of TQVRBehaviour, not of the shared C++ base
  // TXTLFFollowersBehaviour, which has no StaticClass of its own.
  static const TQVRCollectionItemClass M("TXTLFAnimationBehaviour", &TQVRBehaviour::StaticClass(),
                                         FactoryOf<TXTLFAnimationBehaviour>(),
                                         {.DisplayName = "TLFAnimationBehaviour",
                                          .DisplayDescription = "TLFAnimationBehaviour", .IsUniqueItem = false});
  return M;
}

TXTLFAnimationBehaviour::TXTLFAnimationBehaviour(TQVRCollection* ACollection) : TXTLFFollowersBehaviour(ACollection) {}

TXTLFFollowersBehaviour::TXTLFFollowersBehaviour(TQVRCollection* ACollection) : TQVRBehaviour(ACollection) {}

void TXTLFFollowersBehaviour::Assign(const TPersistent* ASource)
{
  // The dynamic cast accepts either followers variant, so followers can pass from the plain
  // behaviour to the children one. Handles are copied, so afterwards both behaviours drive the
  // same objects.
  if (auto* S = dynamic_cast<const TXTLFFollowersBehaviour*>(ASource)) {
    FFollowers = S->FFollowers;
    FTLFObject = S->FTLFObject;
    // No frame counts as placed any more, so the next Advance places the followers even if the
    // animation stands still.
    FLastFrame = -1;
  }
  TQVRBehaviour::Assign(ASource);
}

void TXTLFFollowersBehaviour::AddObject(TXGameObject* AObject)
{
  if (!AObject)
    return;
  // The offset is taken once, here. If the follower is moved by other means later, the next
  // placement overwrites that move.
  FFollowers.push_back({AObject->Handle(), AObject->GetLocalMatrix()});
  FLastFrame = -1;
}

void TXTLFFollowersBehaviour::Clear()
{
  // Why emptied first: a follower's destroy state runs a script that may use or free this behaviour.
  const std::vector<TFollower> Followers = std::move(FFollowers);
  // A moved-from vector is valid but its content is unspecified, so it is emptied explicitly.
  FFollowers.clear();
  FLastFrame = -1;
  // Handles are resolved one at a time, so a follower that vanished through the destruction of an
  // earlier one is skipped. The loop touches only the local list and no member.
  for (const TFollower& F : Followers)
    if (TXGameObject* G = XGameObjectOfHandle(Integer(F.Handle)))
      G->Destroy();
}

void TXTLFFollowersBehaviour::SetTLFObject(TXGameObject* AObject)
{
  FTLFObject = AObject ? AObject->Handle() : 0;
  FLastFrame = -1;
}

void TXTLFFollowersBehaviour::SetParamInt(const String& AName, Integer AValue)
{
  // The integer is a script handle. One that resolves to nothing adds no follower, but under
  // "SetTLFObject" it clears the driving object. Unknown names are ignored.
  if (XParamIs(AName, "AddObject"))
    AddObject(XGameObjectOfHandle(AValue));
  else if (XParamIs(AName, "SetTLFObject"))
    SetTLFObject(XGameObjectOfHandle(AValue));
}

void TXTLFAnimationBehaviour::PlaceFollower(TQVRBaseSceneObject* AFollower, const TMatrix4f& AMatrix)
{
  AFollower->LoadLocalMatrix(AMatrix);
}

// Works out one matrix for the driving object's current frame, blended with the next frame where
// there is one, and hands each living follower its offset combined with it. Without a driving
// object or a proxy actor the followers stay where they are.
void TXTLFFollowersBehaviour::Advance(const TQVRProgressTimes& ATimes)
{
  (void)ATimes;
  TXGameObject* Source = TLFObject();
  const TXLODProxyActor* Proxy = Source ? Source->LODProxyActor() : nullptr;
  if (!Proxy)
    return;
  const Integer C = Proxy->CurrentFrame();
  // Followers are placed once per frame number; every change to the list or the driving object
  // resets FLastFrame to get past this test.
  if (C == FLastFrame)
    return;
  TMatrix4f Mc, M;
  if (!XGameObjectTLFMatrix(Source, C, Mc))
    return;
  // Stored only after the matrix was obtained, so a frame whose matrix is not available yet is
  // tried again at the next Advance.
  FLastFrame = C;
  // The unblended matrix is the fallback when there is no next frame, no span or no matrix for the
  // next frame.
  M = Mc;
  Single Fraction = 0;
  const Integer N = XGameObjectTLFNextFrame(Source, Fraction);
  TMatrix4f Mn;
  const Integer Span = Proxy->EndFrame() - Proxy->StartFrame();
  // Why Span tested: an empty animation range would divide by zero.
  if (N >= 0 && Span != 0 && XGameObjectTLFMatrix(Source, N, Mn)) {
    // With frames 0 to 10, N = 4 and Fraction = 0.5 the factor is (10 - 4.5) / 10 = 0.55. The
    // clamp holds it within 0..1 when N + Fraction lies outside the range.
    const Single F = std::clamp((Proxy->EndFrame() - (N + Fraction)) / Single(Span), 0.0f, 1.0f);
    for (int R = 0; R < 4; ++R)
      Vec4Lerp(Mc[R], Mn[R], M[R], F);
  }
  for (auto I = FFollowers.rbegin(); I != FFollowers.rend(); ++I)
    if (TXGameObject* G = XGameObjectOfHandle(Integer(I->Handle))) {
      TMatrix4f W;
      // Starts from the stored offset and not from the follower's present matrix, so repeated
      // placements do not add up.
      Mat4Multiply(I->Offset, M, W);
      PlaceFollower(G, W);
    }
}

// ---- TXTLFAnimationChildrenBehaviour ----

const TQVRCollectionItemClass& TXTLFAnimationChildrenBehaviour::StaticClass()
{
  static const TQVRCollectionItemClass M("TXTLFAnimationChildrenBehaviour", &TQVRBehaviour::StaticClass(),
                                         FactoryOf<TXTLFAnimationChildrenBehaviour>(),
                                         {.DisplayName = "TLFAnimationChildrenBehaviour",
                                          .DisplayDescription = "TLFAnimationChildrenBehaviour", .IsUniqueItem = false});
  return M;
}

TXTLFAnimationChildrenBehaviour::TXTLFAnimationChildrenBehaviour(TQVRCollection* ACollection)
    : TXTLFFollowersBehaviour(ACollection)
{
}

void TXTLFAnimationChildrenBehaviour::PlaceFollower(TQVRBaseSceneObject* AFollower, const TMatrix4f& AMatrix)
{
  AFollower->SetLocalMatrix(AMatrix);
}

void TXTLFFollowersBehaviour::AddParamInfos(TQVRParamList& AList) const
{
  // These names must match the ones SetParamInt compares with; a new parameter needs an entry in
  // both places.
  AList.insert(AList.end(), {{"AddObject", pkInt}, {"SetTLFObject", pkInt}});
}
