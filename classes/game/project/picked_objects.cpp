/*
 * Keeps the lists of what is selected in the editor and in the game, and finds the scene objects
 * at a ground point, in an area or on a segment. The two sources differ in where they look: one
 * tests the world boxes of a root's children itself, the other hands the question to the space
 * partition and finds nothing without one. A list takes what its source found, changes its own
 * vector first and then sets the selected flag through the source or the group. Entries are raw
 * pointers, so an object has to leave the lists before it is freed. The game's list puts a group
 * in place of its member.
 */
#include "game/project/picked_objects.h"

#include <algorithm>
#include <cmath>

#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/objects/view_frustum.h"
#include "game/terrain/decals.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/project/game_manager.h"
#include "qvrbase/core/aabb.h"
#include "qvrbase/scene/base_scene_object.h"
#include "rtl/strings.h"

namespace {

// The slab test of a segment against a box.
bool PickSegmentMeetsBox(const TVector3f& AStart, const TVector3f& AEnd, const TAABB& ABox)
{
  // T0..T1 is the part of the segment, as fractions of its length, that lies inside the slabs of
  // the axes done so far. It starts as the whole segment, so a box behind the start or past the
  // end is no hit. From X = 0 to X = 10 a box of 4..6 cuts it to 0.4..0.6.
  Single T0 = 0, T1 = 1;
  for (int I = 0; I < 3; ++I) {
    const Single S = AStart[I], D = AEnd[I] - S;
    const Single Lo = ABox.Min[I], Hi = ABox.Max[I];
    // Along an axis where the segment hardly moves there is nothing to divide by: it either stays
    // between the two faces for its whole length or misses the box.
    if (std::abs(D) < 1e-12f) {
      if (S < Lo || S > Hi)
        return false;
      continue;
    }
    Single A = (Lo - S) / D, B = (Hi - S) / D;
    // A segment running towards lower values meets the upper face first: from 10 to 0 with a box
    // of 4..6, A is 0.6 and B is 0.4. After the swap A is where it enters and B where it leaves.
    if (A > B)
      std::swap(A, B);
    T0 = std::max(T0, A);
    T1 = std::min(T1, B);
    // The segment left one slab before it entered another. Equal values pass, so touching an edge
    // or a corner counts as a hit.
    if (T0 > T1)
      return false;
  }
  return true;
}

// The object's box in world space.
TAABB PickWorldBox(TQVRBaseSceneObject* AObject)
{
  // The queries test this box and not the object's shape, so a hit beside a turned or hollow model
  // is possible.
  TAABB Box = AObject->GetUnscaledAxisAlignedBox();
  AABBTransform(Box, *AObject->WorldMatrixPtr());
  return Box;
}

} // namespace

std::vector<TQVRBaseSceneObject*> TXScenePickSource::AllObjects() { return FRoot->Children(); }

std::vector<TQVRBaseSceneObject*> TXScenePickSource::CollectObjectsAtPoint(Single AX, Single AZ)
{
  // A point is a rectangle of no size; it works because the comparisons there include the borders,
  // which makes the test Min <= point <= Max on both axes.
  return CollectObjectsInRect(AX, AZ, AX, AZ);
}

std::vector<TQVRBaseSceneObject*> TXScenePickSource::CollectObjectsInRect(Single AX1, Single AZ1, Single AX2, Single AZ2)
{
  std::vector<TQVRBaseSceneObject*> Found;
  for (TQVRBaseSceneObject* Child : FRoot->Children()) {
    const TAABB Box = PickWorldBox(Child);
    // Two ranges overlap when each one ends no earlier than the other starts. A box of X 2..5
    // meets a rectangle of 5..9, since 5 >= 5 and 2 <= 9; with the corners given as 9 and 5 it
    // would be lost. The height plays no part.
    if (Box.Max.X >= AX1 && Box.Min.X <= AX2 && Box.Max.Z >= AZ1 && Box.Min.Z <= AZ2)
      Found.push_back(Child);
  }
  return Found;
}

std::vector<TQVRBaseSceneObject*> TXScenePickSource::CollectObjectsOnRay(const TVector3f& AStart, const TVector3f& AEnd)
{
  std::vector<TQVRBaseSceneObject*> Found;
  for (TQVRBaseSceneObject* Child : FRoot->Children())
    if (PickSegmentMeetsBox(AStart, AEnd, PickWorldBox(Child)))
      Found.push_back(Child);
  return Found;
}

std::vector<TXGroup*> TXScenePickSource::CollectGroupsInBox(const TQuadXZ& AQuad, const TXPlayer* APlayer)
{
  std::vector<TXGroup*> Found;
  // A group enters with its first visible member whose box meets the quadrilateral; a member that
  // misses leaves the chance to the next one. The search in Found keeps a group with several
  // members inside from being listed more than once.
  for (TQVRBaseSceneObject* Child : FRoot->Children())
    if (auto* G = dynamic_cast<TXGameObject*>(Child); G && G->Visible() && G->Group() && (!APlayer || G->Player() == APlayer) &&
                                                       std::find(Found.begin(), Found.end(), G->Group()) == Found.end()) {
      const TAABB Box = PickWorldBox(G);
      if (QuadMeetsRect(AQuad, {Box.Min.X, Box.Min.Z, Box.Max.X, Box.Max.Z}).Meets)
        Found.push_back(G->Group());
    }
  return Found;
}

void TXScenePickSource::SetSelected(TQVRBaseSceneObject* AEntry, bool AValue)
{
  // The search makes repeated calls harmless: an entry stands in FSelected at most once, so a
  // single erase is enough to clear it.
  const auto It = std::find(FSelected.begin(), FSelected.end(), AEntry);
  if (AValue && It == FSelected.end())
    FSelected.push_back(AEntry);
  else if (!AValue && It != FSelected.end())
    FSelected.erase(It);
}

bool TXScenePickSource::Selected(const TQVRBaseSceneObject* AEntry) const
{
  return std::find(FSelected.begin(), FSelected.end(), AEntry) != FSelected.end();
}


void TXScenePickSource::DestroyObject(TQVRBaseSceneObject* AEntry)
{
  // The flag goes before the object, because FSelected holds bare addresses: a new object placed
  // at the freed address would otherwise read as selected.
  SetSelected(AEntry, false);
  delete AEntry;
}

// ---------------------------------------------------------------------------------------------
// TXPartitionPickSource

std::vector<TQVRBaseSceneObject*> TXPartitionPickSource::AllObjects()
{
  return FPartition ? FPartition->Children() : std::vector<TQVRBaseSceneObject*>();
}

std::vector<TQVRBaseSceneObject*> TXPartitionPickSource::CollectObjectsAtPoint(Single AX, Single AZ)
{
  std::vector<TQVRBaseSceneObject*> Found;
  if (FPartition)
    FPartition->CollectObjectsAtPoint(&Found, AX, AZ);
  return Found;
}

std::vector<TQVRBaseSceneObject*> TXPartitionPickSource::CollectObjectsInRect(Single AX1, Single AZ1, Single AX2,
                                                                            Single AZ2)
{
  std::vector<TQVRBaseSceneObject*> Found;
  if (FPartition)
    FPartition->CollectObjectsInRect(&Found, AX1, AZ1, AX2, AZ2);
  return Found;
}

std::vector<TQVRBaseSceneObject*> TXPartitionPickSource::CollectObjectsOnRay(const TVector3f& AStart, const TVector3f& AEnd)
{
  std::vector<TQVRBaseSceneObject*> Found;
  if (FPartition)
    FPartition->RayCastObjects(&Found, AStart, AEnd);
  return Found;
}

std::vector<TXGroup*> TXPartitionPickSource::CollectGroupsInBox(const TQuadXZ& AQuad, const TXPlayer* APlayer)
{
  std::vector<TXGroup*> Found;
  if (FPartition)
    FPartition->CollectObjectsInBox(AQuad, &Found, APlayer);
  return Found;
}

void TXPartitionPickSource::SetSelected(TQVRBaseSceneObject* AEntry, bool AValue)
{
  // A null entry fails both casts and is passed over, as is an object of another kind.
  if (auto* G = dynamic_cast<TXGameObject*>(AEntry))
    G->Picked = AValue;
  else if (auto* D = dynamic_cast<TXDecal*>(AEntry))
    D->Selected = AValue;
}

void TXPartitionPickSource::DestroyObject(TQVRBaseSceneObject* AEntry)
{
  SetSelected(AEntry, false);
  // The two ways end differently, but a caller has to give up the pointer after either: for a
  // decal or another object it no longer points to anything.
  if (auto* G = dynamic_cast<TXGameObject*>(AEntry))
    G->Destroy();
  else
    delete AEntry;
}

void TXPickedObjects::SetFlag(TPersistent* AEntry, bool AValue)
{
  // A group takes the flag itself and needs no source. A scene object without a source is listed
  // but gets no mark.
  if (auto* Group = dynamic_cast<TXGroup*>(AEntry))
    Group->SetPicked(AValue);
  else if (auto* Object = dynamic_cast<TQVRBaseSceneObject*>(AEntry); Object && FSource)
    FSource->SetSelected(Object, AValue);
}

void TXPickedObjects::Pick(TPersistent* AEntry)
{
  // An entry that is already listed keeps its place, so picking it again does not make it the last
  // one, which PickSameBaseName goes by.
  if (!AEntry || IsPicked(AEntry))
    return;
  FItems.push_back(AEntry);
  SetFlag(AEntry, true);
}

void TXPickedObjects::Unpick(TPersistent* AEntry)
{
  const auto It = std::find(FItems.begin(), FItems.end(), AEntry);
  if (!AEntry || It == FItems.end())
    return;
  FItems.erase(It);
  // SetFlag casts the pointer to learn its kind, so the entry must still be alive when it is
  // unpicked.
  SetFlag(AEntry, false);
}

TPersistent* TXPickedObjects::GetEntry(int AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FItems[static_cast<size_t>(AIndex)] : nullptr;
}

TQVRBaseSceneObject* TXPickedObjects::GetItem(int AIndex) const
{
  return dynamic_cast<TQVRBaseSceneObject*>(GetEntry(AIndex));
}

bool TXPickedObjects::IsPicked(const TPersistent* AEntry) const
{
  return std::find(FItems.begin(), FItems.end(), AEntry) != FItems.end();
}

void TXPickedObjects::Clear()
{
  // The loop ends because each Unpick removes the front entry. That rests on Pick refusing
  // nullptr, for which Unpick would return early, and on an override of Unpick still removing the
  // entry.
  while (!FItems.empty())
    Unpick(FItems.front());
}

void TXPickedObjects::PickAll()
{
  if (!FSource)
    return;
  Clear();
  const std::vector<TQVRBaseSceneObject*> All = FSource->AllObjects();
  // Walking backwards makes the source's first object the last one picked: objects A, B, C are
  // listed as C, B, A.
  for (auto It = All.rbegin(); It != All.rend(); ++It)
    if (dynamic_cast<TXGameObject*>(*It))
      Pick(*It);
}

void TXPickedObjects::PickSameBaseName()
{
  // Only the last entry decides: with a group or a decal picked last nothing happens, even when
  // game objects stand before it.
  auto* Last = FItems.empty() ? nullptr : dynamic_cast<TXGameObject*>(FItems.back());
  if (!FSource || !Last)
    return;
  // The name is read before Clear empties the list. The list is then rebuilt in the source's
  // order, so the object that gave the name need not be last any more.
  const String Name = Last->GetBaseName();
  Clear();
  for (TQVRBaseSceneObject* Object : FSource->AllObjects())
    if (auto* G = dynamic_cast<TXGameObject*>(Object); G && SameText(G->GetBaseName(), Name))
      Pick(G);
}

void TXPickedObjects::TakeFound(bool AReplace, const std::vector<TQVRBaseSceneObject*>& AFound)
{
  if (AReplace) {
    // Objects that were already picked are unpicked and picked again, so the list ends up in the
    // order of AFound.
    Clear();
    for (TQVRBaseSceneObject* Object : AFound)
      Pick(Object);
    return;
  }
  // With A and B picked, finding B and C leaves A and C. An object given twice would be toggled
  // twice and end as it was.
  for (TQVRBaseSceneObject* Object : AFound)
    if (IsPicked(Object))
      Unpick(Object);
    else
      Pick(Object);
}

void TXPickedObjects::PickInRect(bool AReplace, Single AX1, Single AY1, Single AX2, Single AY2)
{
  if (!FSource)
    return;
  // Both tests are made before the sides are widened, since afterwards the values differ and a
  // click could not be told from a thin rectangle.
  const bool SameY = AY1 == AY2, SameX = AX1 == AX2;
  if (SameY)
    AY2 = AY1 + 0.1f;
  if (SameX)
    AX2 = AX1 + 0.1f;
  std::vector<TQVRBaseSceneObject*> Found;
  if (SameX && SameY)
    Found = FSource->CollectObjectsAtPoint(AX1, -AY1);
  else
    Found = FSource->CollectObjectsInRect(std::min(AX1, AX2), std::min(-AY1, -AY2), std::max(AX1, AX2),
                                          std::max(-AY1, -AY2));
  TakeFound(AReplace, Found);
}

void TXPickedObjects::PickOnRay(bool AReplace, const TVector3f& AStart, const TVector3f& AEnd)
{
  // Without a source the list stays as it is, even with AReplace.
  if (FSource)
    TakeFound(AReplace, FSource->CollectObjectsOnRay(AStart, AEnd));
}

void TXPickedObjects::DestroyPicked()
{
  // Going backwards, an erase shifts only entries that were already visited.
  for (size_t I = FItems.size(); I-- > 0;) {
    auto* Object = dynamic_cast<TQVRBaseSceneObject*>(FItems[I]);
    // For a group the first cast gave nullptr, and casting that gives nullptr again, so groups
    // stay listed.
    if (!dynamic_cast<TXGameObject*>(Object) && !dynamic_cast<TXDecal*>(Object))
      continue;
    // The entry leaves the list before its object is destroyed, so the list is not left with a
    // dead pointer. The flag needs no step here, as the source's DestroyObject clears it.
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(I));
    if (FSource)
      FSource->DestroyObject(Object);
  }
}

// ---------------------------------------------------------------------------------------------
// TXPickedGameObjects

TXPlayer* TXPickedGameObjects::Player() const { return FManager ? FManager->Player() : nullptr; }

bool TXPickedGameObjects::Accepts(const TXGameObject* AObject) const
{
  // The object's own player is tested first: while nobody is controlled Player() is nullptr, and
  // an object without an owner would otherwise match it.
  return AObject && AObject->Player() && AObject->Player() == Player() && AObject->GetPlayableObject();
}

bool TXPickedGameObjects::IsPicked(const TXGameObject* AObject) const
{
  // Only an entry of its own counts; a member of a listed group answers false. A nullptr would
  // match the group entries, so callers sort it out before.
  return std::any_of(FItems.begin(), FItems.end(), [&](const TXPickedEntry& E) { return E.Object == AObject; });
}

bool TXPickedGameObjects::IsPicked(const TXGroup* AGroup) const
{
  return std::any_of(FItems.begin(), FItems.end(), [&](const TXPickedEntry& E) { return E.Group == AGroup; });
}

void TXPickedGameObjects::SetObjectSelected(TXGameObject* AObject, bool AValue)
{
  if (FSource)
    FSource->SetSelected(AObject, AValue);
}

void TXPickedGameObjects::SetGroupPicked(TXGroup* AGroup, bool AValue)
{
  AGroup->SetPicked(AValue);
  // The list holds only the group, so each member's mark has to be set here for the whole group to
  // show as selected.
  for (TXGameObject* O : AGroup->GameObjects())
    SetObjectSelected(O, AValue);
}

void TXPickedGameObjects::Changed()
{
  if (FManager)
    FManager->UpdateCommandButtons();
}

void TXPickedGameObjects::Pick(TXGameObject* AObject)
{
  if (!Accepts(AObject) || IsPicked(AObject))
    return;
  // A member is replaced by its group, so the group is listed once however many of its members are
  // picked one after another.
  if (TXGroup* Group = AObject->Group()) {
    Pick(Group);
    return;
  }
  // An entry has just one of its two pointers set; Toggle and Clear decide by Group which one to
  // use.
  FItems.push_back({nullptr, AObject});
  SetObjectSelected(AObject, true);
  Changed();
}

void TXPickedGameObjects::Pick(TXGroup* AGroup)
{
  // The separate test of Player() is needed because a group without a player equals a missing
  // controlled player.
  if (!AGroup || AGroup->Player() != Player() || !Player() || IsPicked(AGroup))
    return;
  FItems.push_back({AGroup, nullptr});
  SetGroupPicked(AGroup, true);
  Changed();
}

void TXPickedGameObjects::Unpick(TXGameObject* AObject)
{
  if (!AObject)
    return;
  // An object picked while it stood alone may have joined a group since, so its own entry is
  // looked for before the group is dealt with.
  const auto It = std::find_if(FItems.begin(), FItems.end(), [&](const TXPickedEntry& E) { return E.Object == AObject; });
  if (It != FItems.end())
    FItems.erase(It);
  // Why the group goes from the list: with only its flag cleared it would stay listed unmarked, and
  // a later pick of a member could not mark it again.
  if (TXGroup* Group = AObject->Group())
    Unpick(Group);
  else
    SetObjectSelected(AObject, false);
}

void TXPickedGameObjects::Unpick(TXGroup* AGroup)
{
  if (!AGroup)
    return;
  const auto It = std::find_if(FItems.begin(), FItems.end(), [&](const TXPickedEntry& E) { return E.Group == AGroup; });
  if (It != FItems.end())
    FItems.erase(It);
  // This also runs for a group that was not listed, so marks left on its members are cleared in
  // any case.
  SetGroupPicked(AGroup, false);
  Changed();
}

void TXPickedGameObjects::UnpickObject(TXGameObject* AObject)
{
  if (!AObject)
    return;
  // Unlike Unpick this leaves the entry of the object's group alone, so the other members stay
  // selected when one of them goes.
  const auto It = std::find_if(FItems.begin(), FItems.end(), [&](const TXPickedEntry& E) { return E.Object == AObject; });
  if (It != FItems.end())
    FItems.erase(It);
  SetObjectSelected(AObject, false);
}

void TXPickedGameObjects::Clear()
{
  while (!FItems.empty()) {
    // The entry is copied because Unpick erases the element it came from; a reference would be
    // left pointing at another entry or at none.
    const TXPickedEntry First = FItems.front();
    if (First.Group)
      Unpick(First.Group);
    else
      Unpick(First.Object);
  }
}

std::vector<TXGameObject*> TXPickedGameObjects::CollectGameObjectsAtPoint(Single AX, Single AZ)
{
  std::vector<TXGameObject*> Found;
  if (FSource)
    for (TQVRBaseSceneObject* O : FSource->CollectObjectsAtPoint(AX, AZ))
      if (auto* G = dynamic_cast<TXGameObject*>(O))
        Found.push_back(G);
  return Found;
}

void TXPickedGameObjects::Toggle(const TXPickedEntry& AEntry)
{
  if (AEntry.Group) {
    if (IsPicked(AEntry.Group))
      Unpick(AEntry.Group);
    else
      Pick(AEntry.Group);
  } else if (IsPicked(AEntry.Object))
    Unpick(AEntry.Object);
  else
    Pick(AEntry.Object);
}

namespace {

// Each group once (in the order first met) in place of its members; lone objects as they are.
std::vector<TXPickedEntry> PickEntriesOf(const std::vector<TXGameObject*>& AObjects)
{
  std::vector<TXPickedEntry> Entries;
  const auto Has = [&](const TXPickedEntry& E) {
    return std::any_of(Entries.begin(), Entries.end(),
                       [&](const TXPickedEntry& X) { return X.Group == E.Group && X.Object == E.Object; });
  };
  for (TXGameObject* O : AObjects) {
    // Each object gives an entry of its own and, if it has a group, one for the group unless that
    // is there already: members A and B of G give A, G, B.
    if (const TXPickedEntry E{nullptr, O}; !Has(E))
      Entries.push_back(E);
    if (O->Group())
      if (const TXPickedEntry E{O->Group(), nullptr}; !Has(E))
        Entries.push_back(E);
  }
  return Entries;
}

} // namespace

void TXPickedGameObjects::SelectInArea(const TQuadXZ& ACorners, TXSelectionPickingMode AMode, TXPlayer* APlayer)
{
  if (AMode == spmNone || !FSource)
    return;
  const std::vector<TXGroup*> Groups = FSource->CollectGroupsInBox(ACorners, APlayer);
  if (AMode == spmClear || AMode == spmRunTime)
    Clear();
  // With G1 picked and both G1 and G2 in the area, spmXor leaves G2, spmNot leaves nothing, and
  // the remaining modes end with both.
  for (TXGroup* G : Groups)
    if (AMode == spmXor || (AMode == spmNot && IsPicked(G)))
      Toggle({G, nullptr});
    else if (AMode != spmNot)
      Pick(G);
}

void TXPickedGameObjects::SelectOnRay(const TVector3f& AStart, const TVector3f& AEnd, TXPlayer* APlayer,
                                      TXSelectionPickingMode AMode)
{
  (void)APlayer;                               // Pick accepts only the manager's player's entries
  if (AMode == spmNone || !FSource)
    return;
  std::vector<TXGameObject*> Hit;
  for (TQVRBaseSceneObject* O : FSource->CollectObjectsOnRay(AStart, AEnd))
    if (auto* G = dynamic_cast<TXGameObject*>(O))
      Hit.push_back(G);
  const std::vector<TXPickedEntry> Entries = PickEntriesOf(Hit);
  if (AMode == spmClear || AMode == spmRunTime) {
    Clear();
    // A member's entry already picks its group through Pick, and the group's own entry then finds
    // it listed and changes nothing.
    for (const TXPickedEntry& E : Entries)
      E.Group ? Pick(E.Group) : Pick(E.Object);
    return;
  }
  // A group stands in Entries once, so spmXor cannot toggle it back because two of its members
  // were hit.
  for (const TXPickedEntry& E : Entries)
    if (E.Group && (AMode == spmXor || IsPicked(E.Group)))
      Toggle(E);
}
