// path_client.cpp - the game object's path computation.
#include "game/objects/path_client.h"

#include "game/objects/collision.h"
#include "game/objects/path.h"

// Turns a pair of world points into a result code with points, then writes those points into a
// track point sink. ComputePath works only on the path finder and returns a self-contained result;
// ApplyPathResult alone changes the sink. CalcPath runs the two in sequence and hands back the
// code.
void TXTrackPointList::DeletePoint(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetPointCount())
    Points.erase(Points.begin() + AIndex);
}

TVector3f TXTrackPointList::GetPoint(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetPointCount() ? Points[size_t(AIndex)] : TVector3f();
}

TXPathResult ComputePath(TXPath& APath, const TVector3f& AFrom, const TVector3f& ATo, Integer AFreeRadius)
{
  TXPathResult R;
  const TXCollisionTester* T = APath.Tester();
  if (!T || !T->Cells())
    return R;
  const TXCellGrid& G = *T->Cells();
  TVector3f Stop;
  // A free straight line skips the grid search, so the path is exactly the two given points and no
  // cells are recorded.
  if (T->CheckLine(AFrom, ATo, Stop) == cLineFree) {
    R.Code = cPathFound;
    R.Points = {AFrom, ATo};
    return R;
  }
  TXCellPoint Start = G.WorldToCell(AFrom), Goal = G.WorldToCell(ATo);
  // FindFreeCell takes row before column but returns column before row. When it finds nothing the
  // original cell stays, and the placement tests below decide.
  if (AFreeRadius > 0) {
    Integer Column, Row;
    if (APath.FindFreeCell(Goal.Y, Goal.X, Column, Row, AFreeRadius))
      Goal = {Column, Row};
    if (APath.FindFreeCell(Start.Y, Start.X, Column, Row, AFreeRadius))
      Start = {Column, Row};
  }
  // The goal is tested first, so with both ends blocked the code is cPathGoalBlocked.
  if (!T->CanPlaceAt(Goal.X, Goal.Y)) {
    R.Code = cPathGoalBlocked;
    return R;
  }
  if (!T->CanPlaceAt(Start.X, Start.Y)) {
    R.Code = cPathStartBlocked;
    return R;
  }
  APath.SetStartCell(Start);
  APath.SetGoalCell(Goal);
  if (!APath.FindPath())
    return R;
  R.Code = cPathFound;
  R.Thin = true;
  R.Points = APath.CornerPoints();
  R.Searched = true;
  R.Start = Start;
  R.Goal = Goal;
  R.Cells.assign(APath.PathCells().begin(), APath.PathCells().begin() + APath.NumTrackPoints());
  return R;
}

TXPathClient::TXPathClient() : FAlive(std::make_shared<const Byte>(0)) {}

TXPathClient::~TXPathClient() = default;

Integer TXPathClient::CalcPath(const TVector3f& AFrom, const TVector3f& ATo, Integer AFreeRadius,
                               Integer APathStartIndex, Integer ACurrentIndex, bool AReplace)
{
  TXCollisionInterface* Interface = PathCollisionInterface();
  if (!Interface)
    return cPathNone;
  const TXPathResult Result = ComputePath(*Interface->Path(), AFrom, ATo, AFreeRadius);
  ApplyPathResult(Result, AReplace, APathStartIndex, ACurrentIndex);
  return Result.Code;
}

void TXPathClient::ApplyPathResult(const TXPathResult& AResult, bool AReplace, Integer APathStartIndex,
                                   Integer ACurrentIndex)
{
  TXTrackPointSink* Sink = PathTrackPoint();
  TXCollisionInterface* Interface = PathCollisionInterface();
  // Leaving before ClearPoints means a failed search keeps the sink's previous points.
  if (AResult.Code != cPathFound || !Sink || !Interface)
    return;
  if (AReplace)
    Sink->ClearPoints();
  // Thinning covers the whole list, so when appending, earlier points can be dropped too.
  if (AResult.Thin)
    AppendPointsToTrackPoint(*Sink, AResult.Points, *Interface);
  else
    for (const TVector3f& P : AResult.Points)
      Sink->AddPoint(P);
  if (AReplace) {
    Sink->SetCurrentPointIndex(ACurrentIndex);
    Sink->SetPathStartIndex(APathStartIndex);
  }
  Sink->UpdateTargetPoint();
}
