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

// Each state's fields in their order in the form, with the name a damaged form's error gives:
// one list serves the writer and the reader.
constexpr auto cInertiaFields = [](auto& S, auto&& AVisit) {
  // The order of these calls is the byte order of the saved state, and no field carries a tag or a
  // length. Moving, adding or retyping one shifts what follows it, so states saved before would be
  // read wrongly.
  AVisit(S.MoveDirection, "inertia move direction");
  AVisit(S.LastPosition, "inertia last position");
  AVisit(S.PrevPosition, "inertia previous position");
  AVisit(S.LastFacing, "inertia last facing");
  AVisit(S.LastStuckPoint, "inertia stuck point");
  AVisit(S.ReportedPosition, "inertia reported position");
  AVisit(S.StuckCount, "inertia stuck count");
  AVisit(S.ContactCount, "inertia contact count");
  AVisit(S.DetourTurn, "inertia detour turn");
  AVisit(S.BlockedByImmovable, "inertia blocked");
  AVisit(S.DetourSet, "inertia detour set");
  AVisit(S.HasReportedPosition, "inertia position reported");
  AVisit(S.FrameOpen, "inertia update open");
  AVisit(S.PusherTouching, "inertia pusher touching");
  AVisit(S.TouchedImmovable, "inertia touched immovable");
  AVisit(S.Blocker, "inertia blocker");
  AVisit(S.PrevBlocker, "inertia previous blocker");
  AVisit(S.Avoided, "inertia avoided");
  AVisit(S.Pusher, "inertia pusher");
  AVisit(S.Stuck1, "inertia first stuck");
  AVisit(S.Stuck2, "inertia second stuck");
};

constexpr auto cAnimationFields = [](auto& S, auto&& AVisit) {
  AVisit(S.StartFrame, "animation start frame");
  AVisit(S.EndFrame, "animation end frame");
  AVisit(S.CurrentFrame, "animation frame");
  AVisit(S.CurrentFrameDelta, "animation frame fraction");
  AVisit(S.CurrentFrameBlend, "animation blend frame");
  AVisit(S.StartFrameBlend, "animation blend start");
  AVisit(S.EndFrameBlend, "animation blend end");
  AVisit(S.QueuedCurrent, "animation queued frame");
  AVisit(S.QueuedStart, "animation queued start");
  AVisit(S.QueuedEnd, "animation queued end");
  AVisit(S.SinceLastStep, "animation time since its step");
};

void Put(const TXRecordWriter& W, Integer V) { W.Int(V); }
void Put(const TXRecordWriter& W, bool V) { W.Bool(V); }
void Put(const TXRecordWriter& W, Single V) { W.Sgl(V); }
void Put(const TXRecordWriter& W, Double V) { W.Dbl(V); }
void Put(const TXRecordWriter& W, const TVector3f& V) { W.Vec(V); }

// The reference parameters bind only to a field of exactly that type, so a field of another type
// on a list stops the build here instead of being converted.
void Take(TXRecordReader& R, Integer& V, std::string_view AWhat) { V = R.Int(AWhat); }
void Take(TXRecordReader& R, bool& V, std::string_view AWhat) { V = R.Bool(AWhat); }
void Take(TXRecordReader& R, Single& V, std::string_view AWhat) { V = R.Sgl(AWhat); }
void Take(TXRecordReader& R, Double& V, std::string_view AWhat) { V = R.Dbl(AWhat); }
void Take(TXRecordReader& R, TVector3f& V, std::string_view AWhat) { V = R.Vec(AWhat); }

// The writer and the reader of a state through its field list.
template <class TState, class TEach>
void WriteFields(const TXRecordWriter& W, const TState& S, TEach AEach)
{
  // The field's name is passed over here; only the reader needs it, for its errors.
  AEach(S, [&W](const auto& V, const char*) { Put(W, V); });
}

// TState stands only in the result, so the caller has to name it. A state field left off its list
// is neither written nor read and keeps what default construction gives it, without an error.
template <class TState, class TEach>
TState ReadFields(TXRecordReader& R, TEach AEach)
{
  TState S;
  AEach(S, [&R](auto& V, const char* AWhat) { Take(R, V, AWhat); });
  return S;
}

}  // namespace

// Walks the ids upwards, so the objects come out in ascending order and each once, then the
// sectors. Contacts, the collided object and sector children are stored as ids, which
// XRestoreMotion looks up again in the loaded partition.
TXWorldMotion XSavedMotion(const TXSpacePartition& APartition)
{
  TXWorldMotion M;
  M.UniqNullIndex = APartition.UniqNullIndex;
  // Id 0 is left out because it stands for no object in the form; the reader refuses it as an
  // object's own id.
  for (Integer Id = 1; Id < APartition.UniqIdCount(); ++Id) {
    TXGameObject* O = APartition.GetObjectByUniqId(Id);
    // Ids can have gaps, and an object being destroyed is not part of the saved game.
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
      // One child or none has no order to keep.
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

// Writes the layout that XReadMotion expects: counts stand before their items and a flag before
// each optional state. An object without contacts and states takes 63 bytes (cMinMotionBytes);
// with two contacts it takes 63 + 2 * 4 = 71.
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
      WriteFields(W, M.Inertia, cInertiaFields);
    W.Bool(M.HasAnimation);
    if (M.HasAnimation)
      WriteFields(W, M.Animation, cAnimationFields);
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

// Builds the whole value before any object is touched: an error here leaves the partition as it
// was, because only XRestoreMotion changes it.
TXWorldMotion XReadMotion(TStream* AStream)
{
  TXRecordReader R(AStream, nullptr);
  TXWorldMotion World;
  // Checks each id read through it against the range 0 to cMaxUniqId. 0 passes, since it means no
  // object in the collided field.
  const auto Id = [&R](std::string_view AWhat) {
    const Integer V = R.Int(AWhat);
    if (V < 0 || V > cMaxUniqId)
      R.Fail(AWhat, Format("%d is no uniq id", V));
    return V;
  };
  World.UniqNullIndex = Id("free uniq id");
  // Count gets the fewest bytes an item can take, so a damaged count is refused before the vector
  // is sized to it. In 630 bytes no more than 10 objects can fit.
  World.Objects.resize(size_t(R.Count("objects", cMinMotionBytes, cMaxUniqId)));
  std::unordered_set<Integer> Seen;
  for (TXObjectMotion& M : World.Objects) {
    M.Id = Id("object");
    // A second entry for one id would make XRestoreMotion replace the contacts of that object
    // twice, the later time working from a list already replaced. Ids 5, 9, 5 fail at the third
    // object.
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
    // Only the sign can be checked here; how many points the track has is not in this form.
    if (M.PointIndex < 0)
      R.Fail("point index", Format("%d is below 0", M.PointIndex));
    M.TargetPoint = R.Vec("target point");
    M.CarriedTime = R.Dbl("carried time");
    M.HasInertia = R.Bool("inertia");
    if (M.HasInertia)
      M.Inertia = ReadFields<TXCollisionInertiaState>(R, cInertiaFields);
    M.HasAnimation = R.Bool("animation");
    if (M.HasAnimation)
      M.Animation = ReadFields<TXProxyAnimationState>(R, cAnimationFields);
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

// Needs the objects already loaded with their saved ids, since everything is looked up by id.
// Sector orders come first, then the contacts in two passes, then each object's own state.
void XRestoreMotion(TXSpacePartition& APartition, const TXWorldMotion& AMotion)
{
  APartition.UniqNullIndex = AMotion.UniqNullIndex;
  if (AMotion.UniqIdCount >= 0)
    APartition.SetUniqIdCount(AMotion.UniqIdCount);
  const auto ChildOf = [&APartition](Integer AId) -> TXSpaceChild* {
    TXGameObject* O = APartition.GetObjectByUniqId(AId);
    return O ? O->SpaceChild() : nullptr;
  };
  // Each sector's children in the saved order; those it does not name keep theirs after them.
  for (const TXSectorOrder& Order : AMotion.Sectors)
    if (TXSpaceSector* S = APartition.GetSector(Order.Column, Order.Row)) {
      // Left holds the children not placed yet, and erasing from it guards against strangers and
      // repeats. With children 3, 5, 7, 9 in the sector and a saved order of 7, 3, 12, 7 the
      // result is 7, 3, 5, 9.
      std::unordered_set<TXSpaceChild*> Left(S->Children.begin(), S->Children.end());
      std::vector<TXSpaceChild*> Sorted;
      for (Integer Id : Order.Ids)
        if (TXSpaceChild* C = ChildOf(Id); C && Left.erase(C))
          Sorted.push_back(C);
      for (TXSpaceChild* C : S->Children)
        if (Left.count(C))
          Sorted.push_back(C);
      S->Children = std::move(Sorted);
    }
  // The contacts first on every side, so that each list is the saved one in its order.
  std::vector<std::pair<TXSpaceChild*, std::vector<TXSpaceChild*>>> Before;
  std::unordered_set<TXSpaceChild*> Restored;
  for (const TXObjectMotion& M : AMotion.Objects)
    if (TXSpaceChild* A = ChildOf(M.Id)) {
      // The old list is copied before the replacement, because the symmetry pass below needs to
      // know whom A touched until now.
      std::vector<TXSpaceChild*> Old = A->Contacts(), List;
      // Skips ids without a space child, the object itself and repeats, so that a damaged form
      // cannot give a child a contact twice or with itself.
      for (Integer C : M.Contacts)
        if (TXSpaceChild* B = ChildOf(C); B && B != A && std::find(List.begin(), List.end(), B) == List.end())
          List.push_back(B);
      A->ReplaceContacts(std::move(List));
      Restored.insert(A);
      Before.emplace_back(A, std::move(Old));
    }
  // Contacts stay symmetric: one that only one side holds now is added on the other (a child without
  // a form keeps its contacts).
  for (auto& [A, Old] : Before) {
    // B was not in the form and still names A, while A's new list does not: the contact is given
    // back to A. Where both sides were restored, a contact that neither list names stays gone.
    for (TXSpaceChild* B : Old)
      if (!Restored.count(B) && B->IsCollidedWith(A) && !A->IsCollidedWith(B))
        A->AddContact(B);
    // The other direction: if the form says that 3 touches 5 but 5 does not name 3, then 3 is
    // added to the contacts of 5.
    for (Integer C = 0; C < A->GetCollidedCount(); ++C)
      if (TXSpaceChild* B = A->GetCollided(C); B && !B->IsCollidedWith(A))
        B->AddContact(A);
  }
  for (const TXObjectMotion& M : AMotion.Objects) {
    TXGameObject* O = APartition.GetObjectByUniqId(M.Id);
    if (!O)
      continue;
    // Only vectors that are nearly unit and square to each other: a damaged form keeps the loaded ones.
    const auto Dot = [](const TVector3f& A, const TVector3f& B) { return A.X * B.X + A.Y * B.Y + A.Z * B.Z; };
    // The squares are compared, so a length may differ from 1 by about 0.00005: 1.00004 passes,
    // 1.0001 does not. A not-a-number fails each comparison and so also keeps the loaded vectors.
    if (std::abs(Dot(M.Direction, M.Direction) - 1) < 1e-4f && std::abs(Dot(M.Up, M.Up) - 1) < 1e-4f &&
        std::abs(Dot(M.Direction, M.Up)) < 1e-4f) {
      O->Direction()->SetVector4NoNotify({M.Direction.X, M.Direction.Y, M.Direction.Z, 0});
      O->Up()->SetVector4NoNotify({M.Up.X, M.Up.Y, M.Up.Z, 0});
      // The vectors were stored without notification, so the change has to be marked by hand.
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
