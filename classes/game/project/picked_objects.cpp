#include "game/project/picked_objects.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/aabb.h"
#include "qvrbase/scene/base_scene_object.h"
#include "rtl/strings.h"

namespace {

// The slab test of a segment against a box.
bool PickSegmentMeetsBox(const TVector3f& AStart, const TVector3f& AEnd, const TAABB& ABox)
{
  Single T0 = 0, T1 = 1;
  for (int I = 0; I < 3; ++I) {
    const Single S = (&AStart.X)[I], D = (&AEnd.X)[I] - S;
    const Single Lo = (&ABox.Min.X)[I], Hi = (&ABox.Max.X)[I];
    if (std::abs(D) < 1e-12f) {
      if (S < Lo || S > Hi)
        return false;
      continue;
    }
    Single A = (Lo - S) / D, B = (Hi - S) / D;
    if (A > B)
      std::swap(A, B);
    T0 = std::max(T0, A);
    T1 = std::min(T1, B);
    if (T0 > T1)
      return false;
  }
  return true;
}

// The object's box in world space.
TAABB PickWorldBox(TQVRBaseSceneObject* AObject)
{
  TAABB Box = AObject->GetUnscaledAxisAlignedBox();
  AABBTransform(Box, *AObject->WorldMatrixPtr());
  return Box;
}

} // namespace

std::vector<TQVRBaseSceneObject*> TXScenePickSource::AllObjects() { return FRoot->Children(); }

std::vector<TQVRBaseSceneObject*> TXScenePickSource::CollectObjectsAtPoint(Single AX, Single AZ)
{
  return CollectObjectsInRect(AX, AZ, AX, AZ);
}

std::vector<TQVRBaseSceneObject*> TXScenePickSource::CollectObjectsInRect(Single AX1, Single AZ1, Single AX2, Single AZ2)
{
  std::vector<TQVRBaseSceneObject*> Found;
  for (TQVRBaseSceneObject* Child : FRoot->Children()) {
    const TAABB Box = PickWorldBox(Child);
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

void TXScenePickSource::SetSelected(TQVRBaseSceneObject* AEntry, bool AValue)
{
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

String TXScenePickSource::BaseName(TQVRBaseSceneObject* AEntry) { return AEntry->Name(); }

void TXScenePickSource::DestroyObject(TQVRBaseSceneObject* AEntry)
{
  SetSelected(AEntry, false);
  delete AEntry;
}

void TXPickedObjects::Pick(TQVRBaseSceneObject* AEntry)
{
  if (!AEntry || IsPicked(AEntry))
    return;
  FItems.push_back(AEntry);
  if (FSource)
    FSource->SetSelected(AEntry, true);
}

void TXPickedObjects::Unpick(TQVRBaseSceneObject* AEntry)
{
  const auto It = std::find(FItems.begin(), FItems.end(), AEntry);
  if (!AEntry || It == FItems.end())
    return;
  FItems.erase(It);
  if (FSource)
    FSource->SetSelected(AEntry, false);
}

TQVRBaseSceneObject* TXPickedObjects::GetItem(int AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FItems[static_cast<size_t>(AIndex)] : nullptr;
}

bool TXPickedObjects::IsPicked(const TQVRBaseSceneObject* AEntry) const
{
  return std::find(FItems.begin(), FItems.end(), AEntry) != FItems.end();
}

void TXPickedObjects::Clear()
{
  while (!FItems.empty())
    Unpick(FItems.front());
}

void TXPickedObjects::PickAll()
{
  if (!FSource)
    return;
  Clear();
  const std::vector<TQVRBaseSceneObject*> All = FSource->AllObjects();
  for (auto It = All.rbegin(); It != All.rend(); ++It)
    Pick(*It);
}

void TXPickedObjects::PickSameBaseName()
{
  if (!FSource || FItems.empty())
    return;
  const String Name = FSource->BaseName(FItems.back());
  Clear();
  for (TQVRBaseSceneObject* Object : FSource->AllObjects())
    if (SameText(FSource->BaseName(Object), Name))
      Pick(Object);
}

void TXPickedObjects::TakeFound(bool AReplace, const std::vector<TQVRBaseSceneObject*>& AFound)
{
  if (AReplace) {
    Clear();
    for (TQVRBaseSceneObject* Object : AFound)
      Pick(Object);
    return;
  }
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
  if (FSource)
    TakeFound(AReplace, FSource->CollectObjectsOnRay(AStart, AEnd));
}

void TXPickedObjects::DestroyPicked()
{
  while (!FItems.empty()) {
    TQVRBaseSceneObject* Last = FItems.back();
    FItems.pop_back();
    if (FSource)
      FSource->DestroyObject(Last);
  }
}
