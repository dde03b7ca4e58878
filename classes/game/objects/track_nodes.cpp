// track_nodes.cpp - the searches over a track-node list: shortest paths, reachability, nearest nodes
// and bounding cones, routes between points and group routes, the jitter of track positions, the
// merging of near nodes and the insertion of nodes into links.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/objects/track_node_set.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/core/vector_ops.h"
#include "rtl/random.h"


namespace {

TVector3f TrackFlat(const TVector3f& AV)
{
  return {AV.X, 0, AV.Z};
}

// The cosine of the angle between A and B; ADegenerate when either has no length.
Double TrackCosine(const TVector3f& A, const TVector3f& B, Double ADegenerate)
{
  using namespace XVecOps;
  const Double LA = Length(A), LB = Length(B);
  if (LA <= 0 || LB <= 0)
    return ADegenerate;
  // Not clamped to -1..1, so rounding can put it slightly outside; the callers only compare it and
  // must not pass it to acos as it is.
  return (Double(A.X) * B.X + Double(A.Y) * B.Y + Double(A.Z) * B.Z) / (LA * LB);
}

} // namespace

Single TXTrackNodeList::EdgeCost(const TXTrackNode* A, const TXTrackNode* N)
{
  // The factor is that of the node entered, so a link can cost differently each way: 3 and 4 apart
  // into a node with DistFactor 2 costs 10, and back into one with factor 1 costs 5.
  const Single DX = A->Position.X - N->Position.X, DZ = A->Position.Z - N->Position.Z;
  return std::sqrt(DX * DX + DZ * DZ) * N->DistFactor;
}

void TXTrackNodeList::ResetSearch(Single ACost)
{
  for (const auto& P : FNodes) {
    TXTrackNode& N = *P;
    N.Cost = ACost;
    N.Visited = false;
    N.Previous = nullptr;
  }
}

// Dijkstra's search with a linear scan of the list in place of a queue. A visited node is not
// reopened, so the result is shortest only while no DistFactor is negative. The working values
// live in the nodes, so ResetSearch must clear what the last search left there.
bool TXTrackNodeList::FindPathByIndex(Integer AStart, Integer AGoal, bool AClearTrackPoints)
{
  TXTrackNode* Start = GetNode(AStart);
  TXTrackNode* Goal = GetNode(AGoal);
  if (!Start || !Goal)
    return false;
  if (AClearTrackPoints)
    FTrackPoints.Clear();
  if (Start == Goal) {
    FTrackPoints.Add(Start->TrackPosition);
    return true;
  }
  ResetSearch(cTrackNodeNoCost);
  Start->Cost = 0;
  for (TXTrackNode* Current = Start; Current;) {
    for (TXTrackNode* N : Current->Neighbours) {
      // The goal is let through though disabled, and the start's own Enabled is not looked at.
      if (!Followable(N) || N->Visited || (N != Goal && !N->Enabled))
        continue;
      const Extended New = Extended(Current->Cost) + Extended(EdgeCost(Current, N));
      if (New < Extended(N->Cost)) {
        N->Cost = Single(New);
        N->Previous = Current;
      } else if (New == Extended(N->Cost) && N->Previous && Current->DistFactor > N->Previous->DistFactor) {
        // On an equal cost the predecessor with the higher DistFactor wins; the cost itself stays.
        N->Previous = Current;
      }
    }
    Current->Visited = true;
    if (Goal->Visited)
      break;
    // The next node is the cheapest not visited, the first in list order of equals.
    Current = nullptr;
    // The strict comparison below leaves out nodes still at cTrackNodeNoCost, so when nothing
    // reached is left, Current stays nullptr and the loop ends without the goal.
    Single Lowest = cTrackNodeNoCost;
    for (const auto& N : FNodes)
      if (!N->Visited && (N.get() == Goal || N->Enabled) && N->Cost < Lowest) {
        Lowest = N->Cost;
        Current = N.get();
      }
  }
  if (!Goal->Visited) {
    PathLength = 0;
    return false;
  }
  // Points already in the list keep their place: the way back from the goal is added behind them
  // and only that part is reversed. The start's Previous is nullptr, which ends the walk.
  const Integer First = FTrackPoints.Count();
  for (TXTrackNode* N = Goal; N; N = N->Previous)
    FTrackPoints.Add(N->TrackPosition);
  for (Integer I = First, J = FTrackPoints.Count() - 1; I < J; ++I, --J)
    FTrackPoints.Swap(I, J);
  PathLength = Goal->Cost;
  return true;
}

bool TXTrackNodeList::FindPath(TXTrackNode* AStart, TXTrackNode* AGoal, bool AClearTrackPoints)
{
  const Integer S = IndexOfNode(AStart), G = IndexOfNode(AGoal);
  return S >= 0 && G >= 0 && FindPathByIndex(S, G, AClearTrackPoints);
}

// Floods the links outward from A, as they are stored, with Cost as a mark: -1 unseen, 1 reached.
// Enabled is not tested here, so a true answer does not promise that FindPath gets past disabled
// nodes.
bool TXTrackNodeList::IsReachable(TXTrackNode* A, TXTrackNode* B)
{
  if (A == B)
    return true;
  if (IndexOfNode(A) < 0 || IndexOfNode(B) < 0)
    return false;
  ResetSearch(-1);
  A->Cost = 1;
  for (TXTrackNode* Current = A; B->Cost < 0 && Current;) {
    for (TXTrackNode* N : Current->Neighbours)
      if (Followable(N))
        N->Cost = 1;
    Current->Visited = true;
    // The next node is the first in list order that is marked and not visited.
    Current = nullptr;
    for (const auto& N : FNodes)
      if (N->Cost > 0 && !N->Visited) {
        Current = N.get();
        break;
      }
  }
  return B->Cost > 0;
}

bool TXTrackNodeList::IsInBoundingCone(const TXTrackNode* ANode, Single AX, Single AZ) const
{
  if (!ANode->Bounded)
    return true;
  // Cosines are compared, so a larger value means nearer the axis: with FOV 60 the limit is 0.5,
  // and a point 45 degrees off gives about 0.71 and is taken. V is level while the direction keeps
  // its Y, so a tilted axis narrows the cone on the map.
  const TVector3f V{AX - ANode->BoundingPosition.X, 0, AZ - ANode->BoundingPosition.Z};
  // Why 1 for no direction: a point on the apex stands in the cone.
  return TrackCosine(V, ANode->BoundingDirection, 1) > std::cos(Double(DegreesToRadians(ANode->FOV)));
}

TXTrackNode* TXTrackNodeList::FindNearestNode(Integer ALayer, Single AX, Single AZ) const
{
  TXTrackNode* Best = nullptr;
  Single BestDistance = cTrackNodeNoCost;
  for (const auto& N : FNodes) {
    if ((ALayer != -1 && N->Layer != ALayer) || !IsInBoundingCone(N.get(), AX, AZ))
      continue;
    const Single DX = N->Position.X - AX, DZ = N->Position.Z - AZ;
    const Single Distance = DX * DX + DZ * DZ;
    if (Distance < BestDistance) {
      BestDistance = Distance;
      Best = N.get();
    }
  }
  return Best;
}

bool TXTrackNodeList::FindRoute(const TVector3f& AFrom, const TVector3f& ATo, bool AAddEndPoint, Integer AFromLayer,
                                Integer AToLayer)
{
  TXTrackNode* A = FindNearestNode(AFromLayer, AFrom.X, AFrom.Z);
  TXTrackNode* B = FindNearestNode(AToLayer, ATo.X, ATo.Z);
  // Also true when neither point finds a node. With just one missing, FindPath fails on its index
  // before it clears the track points.
  if (A == B)
    return false;
  const bool Found = FindPath(A, B, true);
  if (Found) {
    if (AAddEndPoint)
      FTrackPoints.Add(ATo);
    TrimRouteStart(AFrom);
  }
  return Found;
}

void TXTrackNodeList::TrimRouteStart(const TVector3f& AFrom)
{
  using namespace XVecOps;
  while (FTrackPoints.Count() > 1) {
    // The limit of -0.8 is a turn of more than about 143 degrees. From X 5 with route points at X
    // 0 and X 10, U points to -X and W to +X, the cosine is -1 and the first point goes.
    const TVector3f U = TrackFlat(FTrackPoints[0] - AFrom), W = TrackFlat(FTrackPoints[1] - FTrackPoints[0]);
    // Why 1 for no direction: a point on the route's start or a repeated point turns nothing back.
    if (TrackCosine(U, W, 1) >= -0.8)
      break;
    FTrackPoints.Delete(0);
  }
}

void TXTrackNodeList::JitterTrackPositions()
{
  using namespace XVecOps;
  for (const auto& N : FNodes) {
    const Single R = Single(RandomFloat()), T = Single(RandomFloat());
    const Single Radius = R * Offset, Angle = T * 2 * std::numbers::pi_v<Single>;
    N->TrackPosition = N->Position + TVector3f{std::sin(Angle) * Radius, 0, std::cos(Angle) * Radius};
  }
}

void TXTrackNodeList::SimplifyWorldPath(TXTrackRouteWalker* AWalker, TAffineVectorList& APoints) const
{
  using namespace XVecOps;
  for (Integer I = 0; I < APoints.Count() - 1; ++I)
    while (I + 2 < APoints.Count()) {
      const TVector3f From = APoints[I], To = APoints[I + 2];
      const TVector3f Free = AWalker->ProbeLine(From, To - From, 0.001f, Length(To - From));
      const TVector3f Miss = Free - To;
      if (Dot(Miss, Miss) >= 0.001f)
        break;
      APoints.Delete(I + 1);
    }
}

bool TXTrackNodeList::BuildGroupPath(TXTrackRouteWalker* AWalker, const TVector3f& AFrom, const TVector3f& ATo)
{
  if (!AWalker)
    return false;
  TXTrackNode* A = FindNearestNode(-1, AFrom.X, AFrom.Z);
  TXTrackNode* B = FindNearestNode(-1, ATo.X, ATo.Z);
  // Comes before either grid path because both grid legs and the node route must meet at the same
  // TrackPosition of A and B.
  JitterTrackPositions();
  FTrackPoints.Clear();
  if (!A || !B)
    return false;
  TAffineVectorList Grid;
  AWalker->GridPath(AFrom, A->TrackPosition, Grid);
  SimplifyWorldPath(AWalker, Grid);
  if (Grid.Count() > 0)
    Grid.Delete(Grid.Count() - 1);
  FTrackPoints.AddList(&Grid);
  if (!FindPath(A, B, false)) {
    FTrackPoints.Clear();
    return false;
  }
  Grid.Clear();
  AWalker->GridPath(B->TrackPosition, ATo, Grid);
  SimplifyWorldPath(AWalker, Grid);
  if (Grid.Count() > 0)
    Grid.Delete(0);
  FTrackPoints.AddList(&Grid);
  return true;
}

void TXTrackNodeList::MergeNearNodes(Single ADist)
{
  // Both indices run downwards so that DeleteNode(J) shifts only nodes already compared with I.
  for (Integer I = Count() - 1; I >= 0; --I)
    for (Integer J = Count() - 1; J > I; --J) {
      TXTrackNode* Keep = FNodes[size_t(I)].get();
      TXTrackNode* Gone = FNodes[size_t(J)].get();
      const Single DX = Keep->Position.X - Gone->Position.X, DZ = Keep->Position.Z - Gone->Position.Z;
      if (std::sqrt(DX * DX + DZ * DZ) >= ADist)
        continue;
      for (size_t K = 0; K < Gone->NeighbourNodes.size(); ++K) {
        TXTrackNode* N = Gone->GetNeighbour(Integer(K));
        if (Followable(N) && N != Keep && !Keep->HasNeighbourName(N->Name))
          LinkNodes(Keep, N);
      }
      DeleteNode(J);
    }
}

void TXTrackNodeList::BreakConnectionsByDistance(Single ADist)
{
  using namespace XVecOps;
  const auto Unit = [](const TVector3f& AV) { return Normal(AV); };
  for (const auto& N : FNodes)
    N->Visited = false;
  TXTrackNode* A = nullptr;
  for (const auto& N : FNodes)
    if (N->Layer == 1)
      A = N.get();
  while (A) {
    bool Changed = false;
    for (Integer K = A->NeighbourCount() - 1; K >= 0 && !Changed; --K) {
      TXTrackNode* B = A->GetNeighbour(K);
      if (!Followable(B) || B->Layer != 1)
        continue;
      const TVector3f D = Unit(B->Position - A->Position);
      for (Integer I = Count() - 1; I >= 0; --I) {
        TXTrackNode* M = FNodes[size_t(I)].get();
        if (M->Layer != 1 || M == A || M == B)
          continue;
        // M must project between the ends and also see them at a right angle or wider. For A at X
        // 0 and B at X 10, M at X 5, Z 1 passes; M at X 1, Z 4 fails, as the dot product of its
        // two directions is +7.
        TVector3f P;
        PointProjectOnUnitLine(M->Position, A->Position, D, P);
        // Why 1 for no direction: a node on a link's end, or projected onto one, is not put in.
        if (Length(M->Position - P) > ADist || TrackCosine(B->Position - P, A->Position - P, 1) > 0 ||
            TrackCosine(B->Position - M->Position, A->Position - M->Position, 1) > 0)
          continue;
        A->RemoveNeighbour(B);
        LinkNodes(A, M);
        LinkNodes(M, B);
        // Visited marks a node whose links were looked through without a split. The links of these
        // three have changed, so they are looked through again, and Changed ends the walk over A's
        // links, which K no longer counts rightly.
        A->Visited = B->Visited = M->Visited = false;
        Changed = true;
        break;
      }
    }
    if (!Changed)
      A->Visited = true;
    A = nullptr;
    for (const auto& N : FNodes)
      if (N->Layer == 1 && !N->Visited) {
        A = N.get();
        break;
      }
  }
}
