// object_motion.cpp - the objects' motion between ticks, written, read and put back.
#include "game/objects/object_motion.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "game/objects/game_object.h"
#include "game/objects/object_records.h"
#include "game/objects/space_partition.h"
#include "game/objects/track_point.h"
#include "game/players/player.h"
#include "rtl/format.h"

namespace {

// More contacts than an object's shape can have at once are a damaged form (a save keeps no more; the
// load finds the others).
constexpr size_t cMaxMotionContacts = 4096;

// The fewest bytes of an object's form (no contacts, no inertia).
constexpr Integer cMinMotionBytes = 4 + 24 + 1 + 4 + 4 + 4 + 12 + 8 + 1 + 1;

void WriteInertia(const TXRecordWriter& W, const TXCollisionInertiaState& S)
{
  for (const TVector3f* V : {&S.MoveDirection, &S.LastPosition, &S.PrevPosition, &S.LastFacing, &S.LastStuckPoint,
                             &S.ReportedPosition})
    W.Vec(*V);
  W.Int(S.StuckCount);
  W.Int(S.ContactCount);
  W.Sgl(S.DetourTurn);
  for (bool B : {S.BlockedByImmovable, S.DetourSet, S.HasReportedPosition, S.FrameOpen, S.PusherTouching,
                 S.TouchedImmovable})
    W.Bool(B);
  for (Integer Id : {S.Blocker, S.PrevBlocker, S.Avoided, S.Pusher, S.Stuck1, S.Stuck2})
    W.Int(Id);
}

void WriteAnimation(const TXRecordWriter& W, const TXProxyAnimationState& S)
{
  for (Integer F : {S.StartFrame, S.EndFrame, S.CurrentFrame})
    W.Int(F);
  W.Sgl(S.CurrentFrameDelta);
  for (Integer F : {S.CurrentFrameBlend, S.StartFrameBlend, S.EndFrameBlend, S.QueuedCurrent, S.QueuedStart, S.QueuedEnd})
    W.Int(F);
  W.Dbl(S.SinceLastStep);
}

TXProxyAnimationState ReadAnimation(TXRecordReader& R)
{
  TXProxyAnimationState S;
  S.StartFrame = R.Int("animation start frame");
  S.EndFrame = R.Int("animation end frame");
  S.CurrentFrame = R.Int("animation frame");
  S.CurrentFrameDelta = R.Sgl("animation frame fraction");
  S.CurrentFrameBlend = R.Int("animation blend frame");
  S.StartFrameBlend = R.Int("animation blend start");
  S.EndFrameBlend = R.Int("animation blend end");
  S.QueuedCurrent = R.Int("animation queued frame");
  S.QueuedStart = R.Int("animation queued start");
  S.QueuedEnd = R.Int("animation queued end");
  S.SinceLastStep = R.Dbl("animation time since its step");
  return S;
}

TXCollisionInertiaState ReadInertia(TXRecordReader& R)
{
  TXCollisionInertiaState S;
  S.MoveDirection = R.Vec("inertia move direction");
  S.LastPosition = R.Vec("inertia last position");
  S.PrevPosition = R.Vec("inertia previous position");
  S.LastFacing = R.Vec("inertia last facing");
  S.LastStuckPoint = R.Vec("inertia stuck point");
  S.ReportedPosition = R.Vec("inertia reported position");
  S.StuckCount = R.Int("inertia stuck count");
  S.ContactCount = R.Int("inertia contact count");
  S.DetourTurn = R.Sgl("inertia detour turn");
  S.BlockedByImmovable = R.Bool("inertia blocked");
  S.DetourSet = R.Bool("inertia detour set");
  S.HasReportedPosition = R.Bool("inertia position reported");
  S.FrameOpen = R.Bool("inertia update open");
  S.PusherTouching = R.Bool("inertia pusher touching");
  S.TouchedImmovable = R.Bool("inertia touched immovable");
  S.Blocker = R.Int("inertia blocker");
  S.PrevBlocker = R.Int("inertia previous blocker");
  S.Avoided = R.Int("inertia avoided");
  S.Pusher = R.Int("inertia pusher");
  S.Stuck1 = R.Int("inertia first stuck");
  S.Stuck2 = R.Int("inertia second stuck");
  return S;
}

}  // namespace

TXWorldMotion XSavedMotion(const TXSpacePartition& APartition)
{
  TXWorldMotion M;
  M.UniqNullIndex = APartition.UniqNullIndex;
  for (Integer Id = 1; Id < APartition.UniqIdCount(); ++Id) {
    TXGameObject* O = APartition.GetObjectByUniqId(Id);
    if (!O || O->Destroying())
      continue;
    TXObjectMotion& Motion = M.Objects.emplace_back();
    Motion.Id = Id;
    const TVector4f& D = O->Direction()->AsVector();
    const TVector4f& U = O->Up()->AsVector();
    Motion.Direction = {D.X, D.Y, D.Z};
    Motion.Up = {U.X, U.Y, U.Z};
    Motion.Pushed = O->PushedByCollision;
    const TXGameObject* Collided = O->CollidedObject();
    Motion.Collided = Collided ? Collided->UniqId : 0;
    for (Integer C = 0; C < O->GetCollidedObjectCount(); ++C)
      if (const TXGameObject* G = O->GetCollidedObject(C); G && G->UniqId > 0 && Motion.Contacts.size() < cMaxMotionContacts)
        Motion.Contacts.push_back(G->UniqId);
    if (O->HasOwnTrackPoint()) {
      const TXTrackPoint* T = O->TrackPoint();
      Motion.PointIndex = T->CurrentPointIndex();
      Motion.TargetPoint = T->TargetPoint;
      Motion.CarriedTime = T->CarriedTime;
    }
    if (const TXCollisionInertia* I = O->CollisionInertia()) {
      Motion.HasInertia = true;
      Motion.Inertia = I->SavedState();
    }
    if (const TXLODProxyActor* Proxy = O->LODProxyActor()) {
      Motion.HasAnimation = true;
      Motion.Animation = Proxy->AnimationState(O->Player() ? O->Player()->GetNewTime() : 0);
    }
  }
  for (Integer C = 0; C < APartition.WidthSectorArray(); ++C)
    for (Integer R = 0; R < APartition.HeightSectorArray(); ++R) {
      const TXSpaceSector* S = APartition.GetSector(C, R);
      if (!S || S->Children.size() < 2)
        continue;
      TXSectorOrder Order{C, R, {}};
      for (const TXSpaceChild* Child : S->Children)
        if (const TXGameObject* G = Child->GameObject(); G && G->UniqId > 0)
          Order.Ids.push_back(G->UniqId);
      M.Sectors.push_back(std::move(Order));
    }
  return M;
}

void XWriteMotion(TStream* AStream, const TXWorldMotion& AMotion)
{
  const TXRecordWriter W{AStream};
  W.Int(AMotion.UniqNullIndex);
  W.Int(Integer(AMotion.Objects.size()));
  for (const TXObjectMotion& M : AMotion.Objects) {
    W.Int(M.Id);
    W.Vec(M.Direction);
    W.Vec(M.Up);
    W.Bool(M.Pushed);
    W.Int(M.Collided);
    W.Int(Integer(M.Contacts.size()));
    for (Integer C : M.Contacts)
      W.Int(C);
    W.Int(M.PointIndex);
    W.Vec(M.TargetPoint);
    W.Dbl(M.CarriedTime);
    W.Bool(M.HasInertia);
    if (M.HasInertia)
      WriteInertia(W, M.Inertia);
    W.Bool(M.HasAnimation);
    if (M.HasAnimation)
      WriteAnimation(W, M.Animation);
  }
  W.Int(Integer(AMotion.Sectors.size()));
  for (const TXSectorOrder& S : AMotion.Sectors) {
    W.Int(S.Column);
    W.Int(S.Row);
    W.Int(Integer(S.Ids.size()));
    for (Integer Id : S.Ids)
      W.Int(Id);
  }
}

TXWorldMotion XReadMotion(TStream* AStream)
{
  TXRecordReader R(AStream, nullptr);
  TXWorldMotion World;
  const auto Id = [&R](std::string_view AWhat) {
    const Integer V = R.Int(AWhat);
    if (V < 0 || V > cMaxUniqId)
      R.Fail(AWhat, Format("%d is no uniq id", V));
    return V;
  };
  World.UniqNullIndex = Id("free uniq id");
  World.Objects.resize(size_t(R.Count("objects", cMinMotionBytes, cMaxUniqId)));
  std::unordered_set<Integer> Seen;
  for (TXObjectMotion& M : World.Objects) {
    M.Id = Id("object");
    if (M.Id == 0 || !Seen.insert(M.Id).second)
      R.Fail("object", Format("%d is no object's id or is given twice", M.Id));
    M.Direction = R.Vec("direction");
    M.Up = R.Vec("up");
    M.Pushed = R.Bool("pushed");
    M.Collided = Id("collided object");
    M.Contacts.resize(size_t(R.Count("contacts", 4, Integer(cMaxMotionContacts))));
    for (Integer& C : M.Contacts)
      C = Id("contact");
    M.PointIndex = R.Int("point index");
    if (M.PointIndex < 0)
      R.Fail("point index", Format("%d is below 0", M.PointIndex));
    M.TargetPoint = R.Vec("target point");
    M.CarriedTime = R.Dbl("carried time");
    M.HasInertia = R.Bool("inertia");
    if (M.HasInertia)
      M.Inertia = ReadInertia(R);
    M.HasAnimation = R.Bool("animation");
    if (M.HasAnimation)
      M.Animation = ReadAnimation(R);
  }
  World.Sectors.resize(size_t(R.Count("sectors", 12, cMaxUniqId)));
  for (TXSectorOrder& S : World.Sectors) {
    S.Column = R.Int("sector column");
    S.Row = R.Int("sector row");
    S.Ids.resize(size_t(R.Count("sector children", 4, cMaxUniqId)));
    for (Integer& C : S.Ids)
      C = Id("sector child");
  }
  return World;
}

void XRestoreMotion(TXSpacePartition& APartition, const TXWorldMotion& AMotion)
{
  APartition.UniqNullIndex = AMotion.UniqNullIndex;
  // Each sector's children in the saved order; those it does not name keep theirs after them.
  for (const TXSectorOrder& Order : AMotion.Sectors)
    if (TXSpaceSector* S = APartition.GetSector(Order.Column, Order.Row)) {
      std::unordered_set<TXSpaceChild*> Left(S->Children.begin(), S->Children.end());
      std::vector<TXSpaceChild*> Sorted;
      for (Integer Id : Order.Ids) {
        const TXGameObject* G = APartition.GetObjectByUniqId(Id);
        if (TXSpaceChild* C = G ? G->SpaceChild() : nullptr; C && Left.erase(C))
          Sorted.push_back(C);
      }
      for (TXSpaceChild* C : S->Children)
        if (Left.count(C))
          Sorted.push_back(C);
      S->Children = std::move(Sorted);
    }
  const auto ChildOf = [&APartition](Integer AId) -> TXSpaceChild* {
    TXGameObject* O = APartition.GetObjectByUniqId(AId);
    return O ? O->SpaceChild() : nullptr;
  };
  // The contacts first on every side, so that each list is the saved one in its order.
  std::vector<std::pair<TXSpaceChild*, std::vector<TXSpaceChild*>>> Before;
  std::unordered_set<TXSpaceChild*> Restored;
  for (const TXObjectMotion& M : AMotion.Objects)
    if (TXSpaceChild* A = ChildOf(M.Id)) {
      std::vector<TXSpaceChild*> Old, List;
      for (Integer C = 0; C < A->GetCollidedCount(); ++C)
        Old.push_back(A->GetCollided(C));
      for (Integer C : M.Contacts)
        if (TXSpaceChild* B = ChildOf(C); B && B != A && std::find(List.begin(), List.end(), B) == List.end())
          List.push_back(B);
      A->ReplaceContacts(std::move(List));
      Restored.insert(A);
      Before.emplace_back(A, std::move(Old));
    }
  // Contacts stay symmetric: one that only one side holds now is added on the other (a child without
  // a form keeps its contacts).
  const auto Add = [](TXSpaceChild* AChild, TXSpaceChild* AOther) {
    std::vector<TXSpaceChild*> List;
    for (Integer K = 0; K < AChild->GetCollidedCount(); ++K)
      List.push_back(AChild->GetCollided(K));
    List.push_back(AOther);
    AChild->ReplaceContacts(std::move(List));
  };
  for (auto& [A, Old] : Before) {
    for (TXSpaceChild* B : Old)
      if (!Restored.count(B) && B->IsCollidedWith(A) && !A->IsCollidedWith(B))
        Add(A, B);
    for (Integer C = 0; C < A->GetCollidedCount(); ++C)
      if (TXSpaceChild* B = A->GetCollided(C); B && !B->IsCollidedWith(A))
        Add(B, A);
  }
  for (const TXObjectMotion& M : AMotion.Objects) {
    TXGameObject* O = APartition.GetObjectByUniqId(M.Id);
    if (!O)
      continue;
    // Only vectors that are nearly unit and square to each other: a damaged form keeps the loaded ones.
    const auto Dot = [](const TVector3f& A, const TVector3f& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; };
    if (std::abs(Dot(M.Direction, M.Direction) - 1) < 1e-4f && std::abs(Dot(M.Up, M.Up) - 1) < 1e-4f &&
        std::abs(Dot(M.Direction, M.Up)) < 1e-4f) {
      O->Direction()->SetVector4NoNotify({M.Direction.X, M.Direction.Y, M.Direction.Z, 0});
      O->Up()->SetVector4NoNotify({M.Up.X, M.Up.Y, M.Up.Z, 0});
      O->OrientationChanged = true;
      O->MarkTransformationChanged();
    }
    O->PushedByCollision = M.Pushed;
    O->SetCollidedObject(APartition.GetObjectByUniqId(M.Collided));
    O->CollidedMySTOCount = O->CollidedFrontFriendsCount = -1;
    if (O->HasOwnTrackPoint()) {
      TXTrackPoint* T = O->TrackPoint();
      T->RestorePointIndex(M.PointIndex);
      T->TargetPoint = M.TargetPoint;
      T->CarriedTime = M.CarriedTime;
    }
    if (TXCollisionInertia* I = O->CollisionInertia(); I && M.HasInertia)
      I->RestoreState(M.Inertia, APartition);
    if (TXLODProxyActor* Proxy = O->LODProxyActor(); Proxy && M.HasAnimation)
      Proxy->RestoreAnimationState(M.Animation, O->Player() ? O->Player()->GetNewTime() : 0);
  }
}
