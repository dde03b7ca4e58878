#include "game/project/picked_objects.h"

#include <algorithm>
#include <cmath>

#include "game/objects/game_object.h"
#include "game/objects/space_partition.h"
#include "game/players/player.h"
#include "game/project/game_manager.h"
#include "qvrbase/core/aabb.h"
#include "qvrbase/scene/base_scene_object.h"
#include "rtl/strings.h"

namespace {

// The slab test of a segment against a box.
bool PickSegmentMeetsBox(const TVector3f& AStart, const TVector3f& AEnd, const TAABB& ABox)
{
  Single T0 = 0, T1 = 1;
  for (int I = 0; I < 3; ++I) {
    const Single S = AStart[I], D = AEnd[I] - S;
    const Single Lo = ABox.Min[I], Hi = ABox.Max[I];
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

void TXPartitionPickSource::SetSelected(TQVRBaseSceneObject* AEntry, bool AValue)
{
  if (auto* G = dynamic_cast<TXGameObject*>(AEntry))
    G->Picked = AValue;
  else
    FOthers.SetSelected(AEntry, AValue);
}

String TXPartitionPickSource::BaseName(TQVRBaseSceneObject* AEntry)
{
  const auto* G = dynamic_cast<TXGameObject*>(AEntry);
  return G ? G->GetBaseName() : AEntry->Name();
}

void TXPartitionPickSource::DestroyObject(TQVRBaseSceneObject* AEntry)
{
  SetSelected(AEntry, false);
  if (auto* G = dynamic_cast<TXGameObject*>(AEntry))
    G->Destroy();
  else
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

// ---------------------------------------------------------------------------------------------
// TXPickedGameObjects

TXPlayer* TXPickedGameObjects::Player() const { return FManager ? FManager->Player() : nullptr; }

bool TXPickedGameObjects::Accepts(const TXGameObject* AObject) const
{
  return AObject && AObject->Player() && AObject->Player() == Player() && AObject->GetPlayableObject();
}

bool TXPickedGameObjects::IsPicked(const TXGameObject* AObject) const
{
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
  if (TXGroup* Group = AObject->Group()) {
    Pick(Group);
    return;
  }
  FItems.push_back({nullptr, AObject});
  SetObjectSelected(AObject, true);
  Changed();
}

void TXPickedGameObjects::Pick(TXGroup* AGroup)
{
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
  const auto It = std::find_if(FItems.begin(), FItems.end(), [&](const TXPickedEntry& E) { return E.Object == AObject; });
  if (It != FItems.end())
    FItems.erase(It);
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
  SetGroupPicked(AGroup, false);
  Changed();
}

void TXPickedGameObjects::UnpickObject(TXGameObject* AObject)
{
  if (!AObject)
    return;
  const auto It = std::find_if(FItems.begin(), FItems.end(), [&](const TXPickedEntry& E) { return E.Object == AObject; });
  if (It != FItems.end())
    FItems.erase(It);
  SetObjectSelected(AObject, false);
}

void TXPickedGameObjects::Clear()
{
  while (!FItems.empty()) {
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

// Inside the convex quadrilateral (either winding) on the ground.
bool PickInsideQuad(const TVector3f (&AQ)[4], Single AX, Single AZ)
{
  int Sign = 0;
  for (int I = 0; I < 4; ++I) {
    const TVector3f& A = AQ[I];
    const TVector3f& B = AQ[(I + 1) % 4];
    const Single C = (B.X - A.X) * (AZ - A.Z) - (B.Z - A.Z) * (AX - A.X);
    const int S = C > 0 ? 1 : C < 0 ? -1 : 0;
    if (S != 0 && Sign != 0 && S != Sign)
      return false;
    if (S != 0)
      Sign = S;
  }
  return true;
}

// Each group once (in the order first met) in place of its members; lone objects as they are.
std::vector<TXPickedEntry> PickEntriesOf(const std::vector<TXGameObject*>& AObjects, bool AKeepObjects)
{
  std::vector<TXPickedEntry> Entries;
  const auto Has = [&](const TXPickedEntry& E) {
    return std::any_of(Entries.begin(), Entries.end(),
                       [&](const TXPickedEntry& X) { return X.Group == E.Group && X.Object == E.Object; });
  };
  for (TXGameObject* O : AObjects) {
    if (AKeepObjects || !O->Group())
      if (const TXPickedEntry E{nullptr, O}; !Has(E))
        Entries.push_back(E);
    if (O->Group())
      if (const TXPickedEntry E{O->Group(), nullptr}; !Has(E))
        Entries.push_back(E);
  }
  return Entries;
}

} // namespace

void TXPickedGameObjects::SelectInArea(const TVector3f (&ACorners)[4], TXSelectionPickingMode AMode, TXPlayer* APlayer)
{
  if (AMode == spmNone || !FSource)
    return;
  Single X1 = ACorners[0].X, X2 = X1, Z1 = ACorners[0].Z, Z2 = Z1;
  for (const TVector3f& C : ACorners) {
    X1 = std::min(X1, C.X), X2 = std::max(X2, C.X);
    Z1 = std::min(Z1, C.Z), Z2 = std::max(Z2, C.Z);
  }
  std::vector<TXGameObject*> Inside;
  for (TQVRBaseSceneObject* O : FSource->CollectObjectsInRect(X1, Z1, X2, Z2))
    if (auto* G = dynamic_cast<TXGameObject*>(O); G && G->Player() == APlayer) {
      const TVector4f P = G->GetWorldPosition();
      if (PickInsideQuad(ACorners, P.X, P.Z))
        Inside.push_back(G);
    }
  const std::vector<TXPickedEntry> Entries = PickEntriesOf(Inside, false);
  if (AMode == spmClear || AMode == spmRunTime)
    Clear();
  for (const TXPickedEntry& E : Entries) {
    const bool Was = E.Group ? IsPicked(E.Group) : IsPicked(E.Object);
    if (AMode == spmXor)
      Toggle(E);
    else if (AMode == spmNot) {
      if (Was)
        Toggle(E);
    } else if (E.Group)
      Pick(E.Group);
    else
      Pick(E.Object);
  }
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
  const std::vector<TXPickedEntry> Entries = PickEntriesOf(Hit, true);
  if (AMode == spmClear || AMode == spmRunTime) {
    Clear();
    for (const TXPickedEntry& E : Entries)
      E.Group ? Pick(E.Group) : Pick(E.Object);
    return;
  }
  for (const TXPickedEntry& E : Entries)
    if (E.Group && (AMode == spmXor || IsPicked(E.Group)))
      Toggle(E);
}
