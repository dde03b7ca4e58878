// stretch_rows.cpp - the stretch rows and the measures of a group in them.
#include "game/players/stretch_rows.h"

#include <algorithm>

#include "game/objects/world.h"
#include "game/players/group.h"
#include "game/players/group_grid.h"
#include "game/players/group_math.h"
#include "game/players/player.h"
#include "game/players/players.h"

using namespace group_math;

// ---- measures

Single GroupStretchWidth(const TXGroup* AGroup, Integer AExtra)
{
  // AExtra lets a caller measure the group with more columns without touching StretchBrushCols: 4
  // columns, AExtra 1 and MinX 1.5 give 7.5.
  return Single(AGroup->StretchBrushCols + AExtra) * AGroup->MinX();
}

Single GroupStretchDepth(const TXGroup* AGroup)
{
  return Single(AGroup->GameObjectsGrid()->GetRowCountForCols(AGroup->StretchBrushCols)) * AGroup->MinY();
}

Integer GroupStretchPlaces(const TXGroup* AGroup)
{
  const Integer N = AGroup->GetCountGameObjects();
  return AGroup->GameObjectsGrid()->GridFormat() == gfChess ? 2 * N : N;
}

void InitGroupStretchValues(TXGroup* AGroup)
{
  const TXGameObjectsGrid& G = *AGroup->GameObjectsGrid();
  // MinCols is cut to the places so that a small group gets no empty columns: 3 members with
  // MinCols 5 start at 3 outside the chess format. An empty group gives 0 here, which the next
  // line raises to 1.
  const Integer Cols = G.Static || G.GridFormat() == gfWedge ? G.GridCols() : std::min(G.MinCols, GroupStretchPlaces(AGroup));
  AGroup->StretchBrushCols = std::max(1, Cols);
  AGroup->StretchBrushTrgPos = {0, 0, 0};
  AGroup->StretchBrushTrgAngle = 0;
  AGroup->StretchBrushHDir = {0, 0, 1};
}

bool CanGroupWiden(const TXGroup* AGroup)
{
  const TXGameObjectsGrid& G = *AGroup->GameObjectsGrid();
  if (G.GridFormat() == gfWedge)
    return false;
  // Both tests are strict because the caller is about to add one column: with 6 places and MaxCols
  // 10, a group at 5 may still widen and one at 6 may not.
  return AGroup->StretchBrushCols < G.MaxCols && AGroup->StretchBrushCols < GroupStretchPlaces(AGroup);
}

void ReadStretchGroupInfo(TXStretchGroupInfo& ARow)
{
  TXGroup* G = ARow.Group;
  if (!G)
    return;
  ARow.Cols = G->StretchBrushCols;
  ARow.TrgAngle = G->StretchBrushTrgAngle;
  ARow.Tag = G->StretchBrushTag;
  ARow.TrgPos = G->StretchBrushTrgPos;
  ARow.HDir = G->StretchBrushHDir;
  ARow.Additive = G->StretchBrushAdditive;
  ARow.WallMode = G->StretchWallMode;
  // The measures come from the group, not from the row, so a changed Cols in a row shows in Width
  // and Depth only after the row is written back and read again.
  ARow.Width = GroupStretchWidth(G);
  ARow.Depth = GroupStretchDepth(G);
  ARow.StretchRows = G->GameObjectsGrid()->GetRowCountForCols(ARow.Cols);
  ARow.Front = Turn(ARow.HDir, -cGroupPi / 2);
  ARow.Center = G->CentralPosition;
  // Cleared before the wall test so that a row read again drops its earlier hit. HitPoint and
  // HitHeight are not reset, so they count only while Hit is true.
  ARow.Hit = false;
  ARow.HitObject = nullptr;
  if (!ARow.WallMode)
    return;
  TXPlayer* P = G->GetPlayer();
  // A group without a player, a players list or services simply gets no hit.
  TXPlayersServices* S = P && P->Players() ? P->Players()->Services : nullptr;
  const TVector3f From{ARow.TrgPos.X, ARow.TrgPos.Y + 100.0f, ARow.TrgPos.Z};
  if (S && S->PickGameObject(From, ARow.TrgPos, ARow.HitObject, ARow.HitPoint) && ARow.HitObject) {
    ARow.Hit = true;
    ARow.HitHeight = ARow.HitPoint.Y;
  } else
    ARow.HitObject = nullptr;
}

void WriteStretchGroupInfo(const TXStretchGroupInfo& ARow)
{
  TXGroup* G = ARow.Group;
  if (!G)
    return;
  // Only the settings go back. Width, Depth, StretchRows, Front, Center and the hit are derived,
  // and the next read makes them anew.
  G->StretchBrushCols = ARow.Cols;
  G->StretchBrushTrgAngle = ARow.TrgAngle;
  G->StretchBrushTag = ARow.Tag;
  G->StretchBrushTrgPos = ARow.TrgPos;
  G->StretchBrushHDir = ARow.HDir;
  G->StretchBrushAdditive = ARow.Additive;
  G->StretchWallMode = ARow.WallMode;
}

// ---- the collection

TXStretchGroupCollection::TXStretchGroupCollection(TXPlayer* APlayer) : FPlayer(APlayer) {}

// In a destructor the virtual call runs this class's ClearGroups, not an override.
TXStretchGroupCollection::~TXStretchGroupCollection() { ClearGroups(); }

void TXStretchGroupCollection::Assign(const TXStretchGroupCollection* ASource)
{
  if (!ASource)
    return;
  // The player, the rows, Completed and UserRows stay as they are, so clamping still uses this
  // collection's own world.
  RowPriorities = ASource->RowPriorities;
  AdditiveMode = ASource->AdditiveMode;
  RestrictMode = ASource->RestrictMode;
  RestrictLTPoint = ASource->RestrictLTPoint;
  RestrictRBPoint = ASource->RestrictRBPoint;
  UseOffset = ASource->UseOffset;
  Offset = ASource->Offset;
}

Integer TXStretchGroupCollection::AppendGroup(TXGroup* AGroup)
{
  if (!AGroup)
    return -1;
  // Growing the vector can move all rows, so a reference or pointer to a row must not be kept
  // across an append.
  TXStretchGroupInfo& R = Rows.emplace_back();
  R.Group = AGroup;
  ReadStretchGroupInfo(R);
  Completed = false;
  return GetCount() - 1;
}

void TXStretchGroupCollection::CopyRows(const TXStretchGroupCollection* ASource)
{
  // Clearing comes first, so ASource must be another collection. Its rows are not copied but read
  // afresh from their groups, so row changes not yet written back do not come across.
  ClearGroups();
  if (!ASource)
    return;
  for (const TXStretchGroupInfo& R : ASource->Rows)
    AppendGroup(R.Group);
  // Set last because each AppendGroup resets it.
  Completed = ASource->Completed;
}

void TXStretchGroupCollection::DeleteRow(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= GetCount())
    return;
  Rows.erase(Rows.begin() + AIndex);
}

void TXStretchGroupCollection::ClearGroups()
{
  Rows.clear();
  Completed = false;
}

TXGroup* TXStretchGroupCollection::GetGroup(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? Rows[size_t(AIndex)].Group : nullptr;
}

Integer TXStretchGroupCollection::IndexOfGroup(const TXGroup* AGroup) const
{
  for (Integer I = GetCount() - 1; I >= 0; --I)
    if (Rows[size_t(I)].Group == AGroup)
      return I;
  return -1;
}

void TXStretchGroupCollection::Swap(Integer A, Integer B)
{
  if (A < 0 || B < 0 || A >= GetCount() || B >= GetCount())
    return;
  std::swap(Rows[size_t(A)], Rows[size_t(B)]);
  Completed = false;
}

void TXStretchGroupCollection::SetRowsCount(Integer AValue)
{
  // Existing priorities keep their line, new lines get 0 and shrinking drops the last ones; a
  // request for 0 gives 1 line, one for 40 gives 32.
  RowPriorities.resize(size_t(std::clamp(AValue, 1, cMaxStretchLines)), 0);
}

void TXStretchGroupCollection::SetRowPriority(Integer ALine, Integer AValue)
{
  if (ALine >= 0 && ALine < GetRowsCount())
    RowPriorities[size_t(ALine)] = AValue;
}

void TXStretchGroupCollection::ReadAll()
{
  // Overwrites the rows' settings, so changes made in them need WriteAll first.
  for (auto It = Rows.rbegin(); It != Rows.rend(); ++It)
    ReadStretchGroupInfo(*It);
}

void TXStretchGroupCollection::WriteAll()
{
  // AppendGroup does not refuse a group already present; when two rows share one, the earlier row
  // is written last and its values stay.
  for (auto It = Rows.rbegin(); It != Rows.rend(); ++It)
    WriteStretchGroupInfo(*It);
}

TXWorld* TXStretchGroupCollection::World() const { return FPlayer ? FPlayer->GetWorld() : nullptr; }

namespace {

// Into ALo..AHi of the restriction, or the map's -(w div 2)..(w div 2) of ACells cells (two a unit).
Single ClampStretchAxis(Single AValue, bool ARestrict, Single ALo, Single AHi, const TXWorld* AWorld, bool AColumns)
{
  // std::clamp needs its bounds in order, so the two corners may be given either way round: with 8
  // and 2, a value of 10 becomes 8.
  if (ARestrict)
    return std::clamp(AValue, std::min(ALo, AHi), std::max(ALo, AHi));
  if (!AWorld)
    return AValue;
  // Both divisions are whole-number ones, so the bound is a whole unit: 258 cells give 129, then
  // 64, and values are held to -64..64.
  const Single H = Single(((AColumns ? AWorld->ColumnCount() : AWorld->RowCount()) / 2) / 2);
  return std::clamp(AValue, -H, H);
}

}  // namespace

Single TXStretchGroupCollection::ClampX(Single AX) const
{
  return ClampStretchAxis(AX, RestrictMode, RestrictLTPoint.X, RestrictRBPoint.X, World(), true);
}

Single TXStretchGroupCollection::ClampY(Single AZ) const
{
  // Despite the Y in the name this is the map's Z axis, bounded by the world's rows.
  return ClampStretchAxis(AZ, RestrictMode, RestrictLTPoint.Z, RestrictRBPoint.Z, World(), false);
}
