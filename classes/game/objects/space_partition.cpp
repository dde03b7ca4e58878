// space_partition.cpp - the sector grid, its children, uniq ids and the progress pass.
#include "game/objects/space_partition.h"

#include <algorithm>
#include <functional>
#include <cmath>

#include "game/objects/game_object.h"
#include "qvrbase/scene/behaviours.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

// ---- space child

TXSpaceChild::TXSpaceChild(TXSpacePartition* APartition, TQVRBaseSceneObject* AObject)
    : FPartition(APartition), FObject(AObject), FGameObject(dynamic_cast<TXGameObject*>(AObject)),
      FAlive(std::make_shared<TXSpaceChild*>(this))
{
  if (FGameObject)
    FGameObject->FSpaceChild = this;
  // A moved, turned, scaled or rebuilt object is filed where it stands now. Why by a weak link: a
  // copy of the object takes its handlers along, and a handler must not outlive this child.
  const std::weak_ptr<TXSpaceChild*> Alive = FAlive;
  const auto Refile = [Alive](TQVRBaseSceneObject* ASender) {
    if (const auto Child = Alive.lock(); Child && (*Child)->FObject == ASender)
      (*Child)->UpdateSectors();
  };
  if (FObject) {
    // Why not a game object's moves: it refiles itself once its ground placement is done, and on a
    // move, turn or size by its setters; refiled at the first change of a move, it would fix its matrix
    // half-way through the placement.
    if (!FGameObject) {
      FObject->OnTransformationChanged = Refile;
      FObject->OnStructureChanged = Refile;
    }
  }
}

TXSpaceChild::~TXSpaceChild()
{
  FAlive.reset();
  if (FObject) {
    if (!FGameObject) {
      FObject->OnTransformationChanged = nullptr;
      FObject->OnStructureChanged = nullptr;
    }
  }
  if (auto Handler = std::move(OnDestroy))
    Handler(this);
  UncollideAll();
  Detach();
  if (FGameObject && FGameObject->FSpaceChild == this)
    FGameObject->FSpaceChild = nullptr;
}

void TXSpaceChild::Detach()
{
  const Integer OldMinX = MinIndexX, OldMinY = MinIndexY, OldMaxX = MaxIndexX, OldMaxY = MaxIndexY;
  Integer Notify = 0;
  for (auto It = FSectors.rbegin(); It != FSectors.rend(); ++It) {
    Notify += (*It)->NotifyCount();
    (*It)->Remove(this);
  }
  FSectors.clear();
  MinIndexX = MinIndexY = 1;
  MaxIndexX = MaxIndexY = -1;
  FPartition->NotifyChange(this, Notify, OldMinX, OldMinY, OldMaxX, OldMaxY);
}

void TXSpaceChild::UpdateSectors()
{
  if (!FPartition->HasGrid())
    return;
  // Why the position as set, not the world matrix's: a game object sets it without notice while it
  // places itself, before its matrices follow. Another child's matrices are brought up to date, so
  // that its next change reports again.
  if (!FGameObject)
    FObject->GetWorldPosition();
  const TVector4f& P = FObject->Position()->AsVector();
  const TAABB Box = FUseCustAABBinSP ? FCustomBox : FObject->GetAxisAlignedBox();
  const Byte AX = FPartition->AxisX(), AZ = FPartition->AxisZ();
  const Single X0 = P[AX] + Box.Min[AX], X1 = P[AX] + Box.Max[AX], Z0 = P[AZ] + Box.Min[AZ], Z1 = P[AZ] + Box.Max[AZ];
  // Why: a coordinate that is not a number has no sector (and no integer it could be cut to).
  if (!std::isfinite(X0) || !std::isfinite(X1) || !std::isfinite(Z0) || !std::isfinite(Z1))
    return;
  const Integer C0 = FPartition->GetSectorColumn(std::min(X0, X1)), C1 = FPartition->GetSectorColumn(std::max(X0, X1));
  const Integer R0 = FPartition->GetSectorRow(std::min(Z0, Z1)), R1 = FPartition->GetSectorRow(std::max(Z0, Z1));
  if (C0 == MinIndexX && R0 == MinIndexY && C1 == MaxIndexX && R1 == MaxIndexY && !FSectors.empty()) {
    if (FCollisionDetection)
      UpdateCollisions();
    return;
  }
  // The watchers of the sectors left and entered hear of the move once, with the range before it.
  Integer Notify = 0;
  for (size_t I = FSectors.size(); I-- > 0;) {
    TXSpaceSector* S = FSectors[I];
    if (S->Column < C0 || S->Column > C1 || S->Row < R0 || S->Row > R1) {
      Notify += S->NotifyCount();
      FSectors.erase(FSectors.begin() + Integer(I));
      S->Remove(this);
    }
  }
  const Integer OldMinX = MinIndexX, OldMinY = MinIndexY, OldMaxX = MaxIndexX, OldMaxY = MaxIndexY;
  MinIndexX = C0;
  MinIndexY = R0;
  MaxIndexX = C1;
  MaxIndexY = R1;
  for (Integer R = R0; R <= R1; ++R)
    for (Integer C = C0; C <= C1; ++C) {
      if (C >= OldMinX && C <= OldMaxX && R >= OldMinY && R <= OldMaxY)
        continue;
      TXSpaceSector* S = FPartition->GetSector(C, R);
      Notify += S->NotifyCount();
      FSectors.push_back(S);
      S->Children.push_back(this);
      if (FCollisionDetection)
        ++S->CollisionCount;
    }
  FPartition->NotifyChange(this, Notify, OldMinX, OldMinY, OldMaxX, OldMaxY);
  // The watcher may have moved or freed objects; a child still here tests its contacts.
  if (FCollisionDetection)
    UpdateCollisions();
}

// ---- sector

Single TXSpaceSector::PositionX() const { return FPartition->GetSectorCenterX(Column); }

Single TXSpaceSector::PositionY() const { return FPartition->GetSectorCenterY(Row); }

TGameRect TXSpaceSector::GetBounds() const { return FPartition->SectorBounds(this); }

TGameRect TXSpaceSector::GetExtendedBounds() const { return FPartition->ExtendedSectorBounds(this); }

void TXSpaceSector::Remove(TXSpaceChild* AChild)
{
  const auto It = std::find(Children.begin(), Children.end(), AChild);
  if (It == Children.end())
    return;
  Children.erase(It);
  if (AChild->CollisionDetection() && CollisionCount > 0)
    --CollisionCount;
}

void TXSpaceSector::ProgressChildren(const TQVRProgressTimes& ATimes, Integer APass)
{
  // A snapshot by script handle: states run here may destroy objects or move them between sectors.
  std::vector<std::pair<TXSpaceChild*, Cardinal>> Snapshot;
  Snapshot.reserve(Children.size());
  for (TXSpaceChild* C : Children) {
    auto* G = dynamic_cast<TXGameObject*>(C->Object());
    Snapshot.emplace_back(C, G ? G->Handle() : 0);
  }
  for (auto It = Snapshot.rbegin(); It != Snapshot.rend(); ++It) {
    TXSpaceChild* C = It->first;
    if (It->second) {
      auto* G = static_cast<TXGameObject*>(XHandles().Resolve(It->second, &XHandleClassGameObject));
      if (!G || G->Destroying())
        continue;
    } else if (std::find(Children.begin(), Children.end(), C) == Children.end())
      continue;
    if (C->ProgressCount == APass)
      continue;
    C->ProgressCount = APass;
    C->Object()->Advance(ATimes);
  }
}

// ---- partition

void TXSpacePartition::NotifyChange(TXSpaceChild* AChild, Integer ANotify, Integer AOldMinX, Integer AOldMinY,
                                    Integer AOldMaxX, Integer AOldMaxY)
{
  if (ANotify > 0 && OnChange)
    OnChange(AChild, AOldMinX, AOldMinY, AOldMaxX, AOldMaxY);
}

const TXHandleClass XHandleClassSpacePartition{"TXSpacePartition"};

const TMetaClass& TXSpacePartition::StaticClass()
{
  static const TMetaClass M("TXSpacePartition", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXSpacePartition>(), {});
  return M;
}

TXSpacePartition::TXSpacePartition(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  // Drawn directly every frame, and never culled as a whole: its passes cull its sectors.
  IncludeObjectStyle(osDirectDraw);
  IncludeObjectStyle(osNoVisibilityCulling);
  SetGrid(1, 1, 1, 1);
}

TXSpacePartition::~TXSpacePartition()
{
  FreeChildren();
  FreeSectors();
  for (TXGameObject* G : FUniqueGOList)
    if (G && G->FUniqPartition == this)
      G->FUniqPartition = nullptr;
}

// Why the pools stay: objects keep links to them (MeshPool, ImpPool, RSLODPool) that a rebuild would
// leave dangling. Why the pass counters stay: children keep their stamps, and a counter started
// again would meet them and skip the child for a pass.
void TXSpacePartition::FreeSectors()
{
  for (auto& C : FSpaceChildren)
    if (C)
      C->ForgetSectors();
  FSectors.clear();
  FColumns = FRows = 0;
}

void TXSpacePartition::SetGrid(Single AWidth, Single AHeight, Single AStepX, Single AStepY)
{
  auto Positive = [](Single V) { return V > 0 && std::isfinite(V) ? V : 1.0f; };
  FWidth = Positive(AWidth);
  FHeight = Positive(AHeight);
  FStepX = Positive(AStepX);
  FStepY = Positive(AStepY);
  FreeSectors();
  // Why capped: a damaged map size must not ask for billions of sectors.
  FColumns = std::clamp(Integer(std::ceil(FWidth / FStepX)), 1, 4096);
  FRows = std::clamp(Integer(std::ceil(FHeight / FStepY)), 1, 4096);
  FSectors.resize(size_t(FColumns) * size_t(FRows));
  for (Integer C = 0; C < FColumns; ++C)
    for (Integer R = 0; R < FRows; ++R)
      FSectors[size_t(C) * size_t(FRows) + size_t(R)] = std::make_unique<TXSpaceSector>(this, C, R);
  FCameraRange = TXSectorRange{};
  FMaxSpaceChildHeight = 0;
  RebuildChildren();
}

void TXSpacePartition::SetWidth(Single AValue)
{
  if (AValue > 0 && AValue != FWidth)
    SetGrid(AValue, FHeight, FStepX, FStepY);
}

void TXSpacePartition::SetHeight(Single AValue)
{
  if (AValue > 0 && AValue != FHeight)
    SetGrid(FWidth, AValue, FStepX, FStepY);
}

void TXSpacePartition::SetStepX(Single AValue)
{
  if (AValue > 0 && AValue != FStepX)
    SetGrid(FWidth, FHeight, AValue, FStepY);
}

void TXSpacePartition::SetStepY(Single AValue)
{
  if (AValue > 0 && AValue != FStepY)
    SetGrid(FWidth, FHeight, FStepX, AValue);
}

void TXSpacePartition::Assign(const TPersistent* ASource)
{
  const auto* Source = dynamic_cast<const TXSpacePartition*>(ASource);
  if (!Source) {
    TQVRBaseSceneObject::Assign(ASource);
    return;
  }
  if (Source == this)
    return;
  ProgressMode = Source->ProgressMode;
  RenderMode = Source->RenderMode;
  VisibleDebug = Source->VisibleDebug;
  FDirAxis = Source->FDirAxis;
  FUpAxis = Source->FUpAxis;
  RenderCount = Source->RenderCount;
  CollisionPass = Source->CollisionPass;
  FProgressPass = Source->FProgressPass;
  OnAfterRender = Source->OnAfterRender;
  // The source's progress flag is not taken: this partition is not inside its pass.
  SetGrid(Source->FWidth, Source->FHeight, Source->FStepX, Source->FStepY);
}

void TXSpacePartition::RebuildChildren()
{
  if (FSpaceChildren.size() != size_t(Count())) {
    RecreateSpaceChildren();
    return;
  }
  for (auto& C : FSpaceChildren)
    if (C) {
      C->Detach();
      C->UpdateSectors();
    }
}

void TXSpacePartition::RecreateSpaceChildren()
{
  FSpaceChildren.clear();
  for (Integer I = 0; I < Count(); ++I)
    if (TQVRBaseSceneObject* C = GetChild(I))
      AddSpaceChild(Integer(FSpaceChildren.size()), C);
}

void TXSpacePartition::SetDirAxis(TXSpacePartitionAxis AValue)
{
  if (AValue == FDirAxis || AValue > spaZ)
    return;
  FDirAxis = AValue;
  RebuildChildren();
}

void TXSpacePartition::SetUpAxis(TXSpacePartitionAxis AValue)
{
  if (AValue == FUpAxis || AValue > spaZ)
    return;
  FUpAxis = AValue;
  RebuildChildren();
}

namespace {

// The centre of index AIndex on an axis of ACount sectors of size AStep centred on the origin.
Single SectorCenter(Integer AIndex, Integer ACount, Single AStep)
{
  return Single(AIndex) * AStep + AStep / 2 - (Single(ACount / 2) * AStep + Single(ACount % 2) / 2 * AStep);
}

}  // namespace

Single TXSpacePartition::GetSectorCenterX(Integer AColumn) const { return SectorCenter(AColumn, FColumns, FStepX); }

Single TXSpacePartition::GetSectorCenterY(Integer ARow) const { return SectorCenter(ARow, FRows, FStepY); }

TGameRect TXSpacePartition::GetBounds() const
{
  return {GetSectorCenterX(0), GetSectorCenterY(0), GetSectorCenterX(FColumns), GetSectorCenterY(FRows)};
}

void TXSpacePartition::UpdateMaxSpaceChildHeight()
{
  FMaxSpaceChildHeight = 0;
  const TGameRect B = GetBounds();
  const Byte AX = AxisX(), AZ = AxisZ();
  // The height runs along the axis the two ground axes leave (y when they coincide).
  const Byte AY = AX != AZ ? Byte(3 - AX - AZ) : Byte(1);
  for (Integer I = Count(); I-- > 0;) {
    TQVRBaseSceneObject* C = Children()[size_t(I)];
    if (!C)
      continue;
    const TVector4f& P = C->Position()->AsVector();
    if (P[AX] < B.X1 || P[AX] > B.X2 || P[AZ] < B.Y1 || P[AZ] > B.Y2)
      continue;
    FMaxSpaceChildHeight = std::max(FMaxSpaceChildHeight, std::fabs(C->GetAxisAlignedDimensions()[AY]));
  }
}

Integer TXSpacePartition::GetSectorColumn(Single AX) const
{
  const Single Index = std::floor((AX + Single(FColumns) * FStepX / 2) / FStepX);
  return std::isfinite(Index) ? Integer(std::clamp(Index, 0.0f, Single(FColumns - 1))) : 0;
}

Integer TXSpacePartition::GetSectorRow(Single AZ) const
{
  const Single Index = std::floor((AZ + Single(FRows) * FStepY / 2) / FStepY);
  return std::isfinite(Index) ? Integer(std::clamp(Index, 0.0f, Single(FRows - 1))) : 0;
}

TXSpaceSector* TXSpacePartition::GetSector(Integer AColumn, Integer ARow) const
{
  if (AColumn < 0 || AColumn >= FColumns || ARow < 0 || ARow >= FRows)
    return nullptr;
  return FSectors[size_t(AColumn) * size_t(FRows) + size_t(ARow)].get();
}

void TXSpacePartition::AddSpaceChild(Integer AIndex, TQVRBaseSceneObject* AChild)
{
  auto Child = std::make_unique<TXSpaceChild>(this, AChild);
  TXSpaceChild* C = Child.get();
  FSpaceChildren.insert(FSpaceChildren.begin() + std::clamp<Integer>(AIndex, 0, Integer(FSpaceChildren.size())),
                        std::move(Child));
  C->UpdateSectors();
}

void TXSpacePartition::AppendChild(TQVRBaseSceneObject* AChild)
{
  if (!AChild)
    return;
  TQVRBaseSceneObject::AppendChild(AChild);
  ++UniqIdCounter;
  AddSpaceChild(Integer(FSpaceChildren.size()), AChild);
  UniqIdCounter = std::max(UniqIdCounter, Count());
}

void TXSpacePartition::InsertChild(Integer AIndex, TQVRBaseSceneObject* AChild)
{
  if (!AChild)
    return;
  TQVRBaseSceneObject::InsertChild(AIndex, AChild);
  AddSpaceChild(AChild->GetIndex(), AChild);
}

void TXSpacePartition::RemoveChild(TQVRBaseSceneObject* AChild, bool AKeepChildren)
{
  const auto It = FindSpaceChild(AChild);
  if (It == FSpaceChildren.end())
    return;
  if (auto* G = dynamic_cast<TXGameObject*>(AChild))
    ReleaseUniqId(G);
  FSpaceChildren.erase(It);
  TQVRBaseSceneObject::RemoveChild(AChild, AKeepChildren);
}

void TXSpacePartition::ResetDefaults()
{
  FreeChildren();
  SetGrid(1, 1, 1, 1);
  ProgressMode = sppmVisibledList;
  RenderMode = sprmVisibilityCulling;
  SetDirAxis(spaX);
  SetUpAxis(spaZ);
  VisibleDebug = false;
  FCameraRange = TXSectorRange{};
  RenderCount = 0;
  CollisionPass = 0;
  FProgressPass = 0;
  FInProgress = false;
  FMaxSpaceChildHeight = 0;
}

void TXSpacePartition::FreeChildren()
{
  ClearUniqIds();
  UniqIdCounter = 0;
  UniqNullIndex = 0;
  while (Count() > 0) {
    TQVRBaseSceneObject* Child = GetChild(Count() - 1);
    RemoveChild(Child, false);
    delete Child;
  }
}

TXSpaceChild* TXSpacePartition::SpaceChildOf(const TQVRBaseSceneObject* AObject) const
{
  if (auto* G = dynamic_cast<const TXGameObject*>(AObject))
    return G->SpaceChild() && G->Parent() == this ? G->SpaceChild() : nullptr;
  const auto It = FindSpaceChild(AObject);
  return It == FSpaceChildren.end() ? nullptr : It->get();
}

// Why from the end: FreeChildren takes the last child first, and the terrain asks for each proxy
// just after appending it; from the front, clearing and filling a large map were quadratic.
std::vector<std::unique_ptr<TXSpaceChild>>::const_iterator
TXSpacePartition::FindSpaceChild(const TQVRBaseSceneObject* AObject) const
{
  const auto It = std::find_if(FSpaceChildren.rbegin(), FSpaceChildren.rend(),
                               [AObject](const auto& C) { return C->Object() == AObject; });
  return It == FSpaceChildren.rend() ? FSpaceChildren.end() : std::next(It).base();
}

Integer TXSpacePartition::MakeUniqId(TXGameObject* AObject)
{
  if (!AObject || !AObject->TopLevel())
    return 0;
  const Integer Count = Integer(FUniqueGOList.size());
  if (AObject->UniqId > 0 && (AObject->UniqId >= Count || FUniqueGOList[size_t(AObject->UniqId)] != AObject))
    AObject->UniqId = 0;
  if (AObject->UniqId > 0)
    return AObject->UniqId;
  if (UniqNullIndex >= 1 && UniqNullIndex < Count && !FUniqueGOList[size_t(UniqNullIndex)]) {
    HoldUniqId(AObject, UniqNullIndex);
    UniqNullIndex = 0;
    return AObject->UniqId;
  }
  if (Count > cMaxUniqId)
    throw Exception(Format("Space partition: more than %d objects with uniq ids", cMaxUniqId));
  FUniqueGOList.push_back(nullptr);
  HoldUniqId(AObject, Count);
  return AObject->UniqId;
}

void TXSpacePartition::HoldUniqId(TXGameObject* AObject, Integer AId)
{
  FUniqueGOList[size_t(AId)] = AObject;
  AObject->UniqId = AId;
  AObject->FUniqPartition = this;
  if (AObject->ChangeFlags() & cgoChanged)
    NoteChangedId(AId);
}

void TXSpacePartition::NoteChangedId(Integer AId)
{
  if (size_t(AId) >= FChangedNoted.size())
    FChangedNoted.resize(FUniqueGOList.size());
  if (!FChangedNoted[size_t(AId)]) {
    FChangedNoted[size_t(AId)] = true;
    FChangedIds.push_back(AId);
  }
}

void TXSpacePartition::NoteChanged(TXGameObject* AObject)
{
  const Integer Id = AObject->UniqId;
  if (Id > 0 && Id < Integer(FUniqueGOList.size()) && FUniqueGOList[size_t(Id)] == AObject)
    NoteChangedId(Id);
}

std::vector<Integer> TXSpacePartition::TakeChangedIds()
{
  std::vector<Integer> Ids;
  Ids.swap(FChangedIds);
  for (const Integer Id : Ids)
    FChangedNoted[size_t(Id)] = false;
  std::sort(Ids.begin(), Ids.end(), std::greater<Integer>());
  return Ids;
}

Integer TXSpacePartition::GetUniqId(const TXGameObject* AObject) const
{
  for (size_t I = FUniqueGOList.size(); I-- > 1;)
    if (FUniqueGOList[I] == AObject)
      return Integer(I);
  return -1;
}

TXGameObject* TXSpacePartition::GetObjectByUniqId(Integer AId) const
{
  return AId > 0 && AId < Integer(FUniqueGOList.size()) ? FUniqueGOList[size_t(AId)] : nullptr;
}

void TXSpacePartition::ReleaseUniqId(TXGameObject* AObject)
{
  // Why only its own entry: a stale id must not empty the entry of the object that has it now.
  if (AObject->UniqId > 0 && AObject->UniqId < Integer(FUniqueGOList.size()) &&
      FUniqueGOList[size_t(AObject->UniqId)] == AObject)
    FUniqueGOList[size_t(AObject->UniqId)] = nullptr;
  AObject->UniqId = 0;
  if (AObject->FUniqPartition == this)
    AObject->FUniqPartition = nullptr;
}

void TXSpacePartition::ClearUniqIds()
{
  for (TQVRBaseSceneObject* C : Children())
    if (auto* G = dynamic_cast<TXGameObject*>(C))
      G->UniqId = 0;
  for (TXGameObject* G : FUniqueGOList)
    if (G && G->FUniqPartition == this)
      G->FUniqPartition = nullptr;
  FUniqueGOList.assign(1, nullptr);
  FChangedIds.clear();
  FChangedNoted.clear();
}

void TXSpacePartition::RestoreUniqId(TXGameObject* AObject, Integer AId)
{
  if (!AObject)
    return;
  if (AId > cMaxUniqId)
    throw Exception(Format("Space partition: uniq id %d is above the largest allowed (%d)", AId, cMaxUniqId));
  ReleaseUniqId(AObject);
  if (AId <= 0)
    return;
  if (AId >= Integer(FUniqueGOList.size()))
    FUniqueGOList.resize(size_t(AId) + 1, nullptr);
  HoldUniqId(AObject, AId);
}

void TXSpacePartition::SetUniqIdCount(Integer ACount)
{
  const size_t Count = size_t(std::clamp(ACount, 1, cMaxUniqId + 1));
  while (FUniqueGOList.size() > Count && !FUniqueGOList.back())
    FUniqueGOList.pop_back();
  if (FUniqueGOList.size() < Count)
    FUniqueGOList.resize(Count, nullptr);
}

void TXSpacePartition::ResetUniqIds()
{
  ClearUniqIds();
  UniqIdCounter = 0;
  UniqNullIndex = 0;
  for (Integer I = Count(); I-- > 0;) {
    auto* G = dynamic_cast<TXGameObject*>(GetChild(I));
    if (!G || !G->Player())
      continue;
    RemoveChild(G, false);
    delete G;
  }
}

void TXSpacePartition::Advance(const TQVRProgressTimes& ATimes)
{
  if (!HasGrid() || FInProgress)
    return;
  FInProgress = true;
  try {
    if (ProgressMode == sppmFullList || RenderMode != sprmVisibilityCulling) {
      ++FProgressPass;
      // The children last first, through a snapshot: a child's states may destroy any object. A game
      // object is found again by its handle, another child by its place among the children.
      std::vector<std::pair<TQVRBaseSceneObject*, Cardinal>> Snapshot;
      for (TQVRBaseSceneObject* C : Children()) {
        auto* G = dynamic_cast<TXGameObject*>(C);
        Snapshot.emplace_back(C, G ? G->Handle() : 0);
      }
      for (auto It = Snapshot.rbegin(); It != Snapshot.rend(); ++It) {
        if (It->second) {
          auto* G = static_cast<TXGameObject*>(XHandles().Resolve(It->second, &XHandleClassGameObject));
          if (G && !G->Destroying())
            G->Advance(ATimes);
        } else if (std::find(Children().begin(), Children().end(), It->first) != Children().end())
          It->first->Advance(ATimes);
      }
      ProgressBehaviours(ATimes);
      if (OnProgress)
        OnProgress(this, ATimes.DeltaTime, ATimes.NewTime);
    } else if (ProgressMode == sppmVisibledList) {
      ++FProgressPass;
      // Inside the camera's sector range the last render pass decided each sector's Visible; a sector
      // outside it advances too. Why: what advances must not hang on the local view, or two peers (a
      // saved game and its load) that look at different places would part.
      const TXSectorRange& In = FCameraRange;
      for (Integer R = 0; R < FRows; ++R)
        for (Integer C = 0; C < FColumns; ++C) {
          TXSpaceSector* S = GetSector(C, R);
          const bool InRange = R >= In.MinRow && R <= In.MaxRow && C >= In.MinColumn && C <= In.MaxColumn;
          if ((S->Visible || !InRange) && !S->Children.empty())
            S->ProgressChildren(ATimes, FProgressPass);
        }
      // The partition's behaviours, not its effects, in this mode.
      Behaviours()->Advance(ATimes);
      if (OnProgress)
        OnProgress(this, ATimes.DeltaTime, ATimes.NewTime);
    }
  } catch (...) {
    FInProgress = false;
    XFreeDestroyedGameObjects();
    throw;
  }
  FInProgress = false;
  XFreeDestroyedGameObjects();
}
