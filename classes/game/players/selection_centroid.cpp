/*
 * Averages the centres of the groups and game objects in a mixed list, and gives each one a target
 * that keeps its offset. Both functions take centres from one helper, which refreshes a group's
 * central position as a side effect. The move makes two passes: the first sums groups and objects
 * apart, the second writes targets from the positions the first refreshed.
 */
#include "game/players/selection_centroid.h"

#include "game/objects/game_object.h"
#include "game/objects/track_point.h"
#include "game/players/group.h"
#include "game/players/group_math.h"

namespace {

// The entry's centre and whether it counts: a group after recomputing its central position.
bool SelectionEntryCentre(TPersistent* AEntry, TVector3f& ACentre, bool& AIsGroup)
{
  if (auto* Group = dynamic_cast<TXGroup*>(AEntry)) {
    Group->CalcCentralPosition();
    ACentre = Group->CentralPosition;
    AIsGroup = true;
    return true;
  }
  if (auto* Object = dynamic_cast<TXGameObject*>(AEntry)) {
    ACentre = XObjectPosition(Object);
    AIsGroup = false;
    return true;
  }
  return false;
}

}  // namespace

void MoveSelectionCentroid(const std::vector<TPersistent*>* AList, TVector3f& ACentroid)
{
  ACentroid = {0, 0, 0};
  if (!AList)
    return;
  TVector3f Sum{0, 0, 0};
  Integer Counted = 0;
  for (TPersistent* Entry : *AList) {
    TVector3f Centre;
    bool IsGroup = false;
    if (SelectionEntryCentre(Entry, Centre, IsGroup)) {
      Sum = group_math::Add(Sum, Centre);
      ++Counted;
    }
  }
  // With nothing counted, the division is skipped and the zero vector set at the start stays.
  if (Counted > 0)
    ACentroid = group_math::Scale(Sum, 1 / Single(Counted));
}

void MoveSelectionCentroidTo(const std::vector<TPersistent*>* AList, const TVector3f& ATarget)
{
  if (!AList || AList->empty())
    return;
  TVector3f GroupSum{0, 0, 0}, ObjectSum{0, 0, 0};
  Integer Groups = 0, Objects = 0;
  for (TPersistent* Entry : *AList) {
    TVector3f Centre;
    bool IsGroup = false;
    if (!SelectionEntryCentre(Entry, Centre, IsGroup))
      continue;
    if (IsGroup) {
      GroupSum = group_math::Add(GroupSum, Centre);
      ++Groups;
    } else {
      ObjectSum = group_math::Add(ObjectSum, Centre);
      ++Objects;
    }
  }
  const TVector3f GroupCentroid = Groups > 0 ? group_math::Scale(GroupSum, 1 / Single(Groups)) : GroupSum;
  const TVector3f ObjectCentroid = Objects > 0 ? group_math::Scale(ObjectSum, 1 / Single(Objects)) : ObjectSum;
  // Needs the CentralPosition values recomputed in the first pass. Groups at X 10 and 20 have
  // their centroid at 15, so a target X of 100 sends them to 95 and 105. A lone object lands
  // exactly on ATarget.
  for (TPersistent* Entry : *AList) {
    if (auto* Group = dynamic_cast<TXGroup*>(Entry))
      Group->SetStateTargetPosition(group_math::Add(ATarget, group_math::Sub(Group->CentralPosition, GroupCentroid)));
    else if (auto* Object = dynamic_cast<TXGameObject*>(Entry))
      Object->StateTargetPosition = group_math::Add(ATarget, group_math::Sub(XObjectPosition(Object), ObjectCentroid));
  }
}
