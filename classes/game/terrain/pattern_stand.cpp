// pattern_stand.cpp - stamping a pattern into the map.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/terrain/decals.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/scene/materials.h"
#include "rtl/random.h"

namespace {

// Edge smoothing larger than this is taken at this size: a damaged library must not stall a stamp.
constexpr Integer cStandMaxSmoothRadius = 1024;
// Each edge vertex repeats its smoothing disk this many times at most, so the cost grows with the
// factor as well as with the radius.
constexpr Integer cStandMaxSmoothFactor = 256;

// (AX, AZ) turned about the vertical axis by APhi radians.
TVector3f StandTurn(Single AX, Single AZ, Double APhi)
{
  // A turn of pi / 2 takes (1, 0) to (0, -1), that is, from the x axis towards negative z.
  const Double C = std::cos(APhi), S = std::sin(APhi);
  return {Single(C * AX + S * AZ), 0, Single(C * AZ - S * AX)};
}

// The slope of the triangle in degrees from the vertical, folded into 0..90.
Double StandSlope(const TVector3f& A, const TVector3f& B, const TVector3f& C)
{
  const TVector3f U{B.X - A.X, B.Y - A.Y, B.Z - A.Z}, V{C.X - A.X, C.Y - A.Y, C.Z - A.Z};
  // The cross product of two edges is the triangle's normal, worked in Double to limit rounding
  // error.
  const Double NX = Double(U.Y) * V.Z - Double(U.Z) * V.Y, NY = Double(U.Z) * V.X - Double(U.X) * V.Z,
               NZ = Double(U.X) * V.Y - Double(U.Y) * V.X;
  const Double L = std::sqrt(NX * NX + NY * NY + NZ * NZ);
  // A triangle without area has no normal; it counts as flat, which also avoids a division by
  // zero.
  if (L == 0)
    return 0;
  // Rounding can push the ratio slightly past 1, where acos gives NaN, hence the clamp. The fold
  // below makes the corner order irrelevant: corners (0, 0, 0), (1, 1, 1), (0, 0, 1) give 135
  // degrees, returned as 45.
  const Double Angle = std::acos(std::clamp(NY / L, -1.0, 1.0)) * 180 / std::numbers::pi;
  return Angle > 90 ? 180 - Angle : Angle;
}

}  // namespace

// Rounds the angle to the nearest number of quarter turns. One full turn is added to a negative
// angle, so -pi / 2 becomes 3 quarter turns; angles from -2 pi upwards give a count the rotation
// loops can use, as those loops do nothing for a negative count.
Integer PatternQuarterTurns(Single ARadians)
{
  Double T = ARadians;
  if (T < 0)
    T += 2 * std::numbers::pi;
  return Integer(std::nearbyint(T * 180 / std::numbers::pi / 90));
}

namespace {

// One quarter turn of four quarter values: the content at (a, b) moves to (b, -a).
template <class T> void StandQuarterTurn(T* AQuarters)
{
  // The copy is needed because each slot is overwritten while others still need its old value.
  // Values A, B, C, D become B, D, A, C, and four turns bring back A, B, C, D.
  const T O[4] = {AQuarters[0], AQuarters[1], AQuarters[2], AQuarters[3]};
  AQuarters[0] = O[1];
  AQuarters[1] = O[3];
  AQuarters[2] = O[0];
  AQuarters[3] = O[2];
}

}  // namespace

// Turns a copy of the record; fields other than Tiles pass through unchanged.
TXTileRecord RotateCellTiles(const TXTileRecord& ARecord, Single ARadians)
{
  TXTileRecord R = ARecord;
  for (Integer N = PatternQuarterTurns(ARadians); N > 0; --N)
    StandQuarterTurn(R.Tiles);
  return R;
}

// Levels and ramps are stored per quarter and turn together; the rest, such as the water index,
// belongs to the whole cell and is copied as it is.
TXCellInfo RotateCellInfo(const TXCellInfo& AInfo, Single ARadians)
{
  TXCellInfo R = AInfo;
  for (Integer N = PatternQuarterTurns(ARadians); N > 0; --N) {
    StandQuarterTurn(R.Levels);
    StandQuarterTurn(R.Ramps);
  }
  return R;
}

TXWorldTags RotateWorldTags(const TXWorldTags& ATags, Single ARadians)
{
  TXWorldTags R = ATags;
  for (Integer N = PatternQuarterTurns(ARadians); N > 0; --N) {
    const TXWorldTags O = R;
    // This is the same turn as StandQuarterTurn in another numbering. Tags count along the column
    // first (index 2 * row + column), tiles along the row first (index 2 * column + row). In both,
    // the quarter at high row and low column moves to slot 0: that is tag 2, but tile 1.
    R = {O[2], O[0], O[3], O[1]};
  }
  return R;
}

// Stamps in a fixed order: mask, heights, tiles, tags, cell info, then the smoothing and seam
// repair that read what was just written, and last objects and decals. Parts of the pattern not
// loaded yet are loaded first. Objects and decals do not depend on a usable grid, so a pattern
// without one can still place them.
void TXPattern::StandWithAngle(TXPatternPlayer* APlayer, bool ARefreshTerrain, Single AStandX, Single AStandZ,
                               Single ARotAngle, Single AMinAngle, Single AMaxAngle)
{
  if (!GridLoaded)
    LoadGrid();
  if (!ObjectsLoaded)
    LoadObjects();
  if (!DecalsLoaded)
    LoadDecals();
  TXTerrain* Terrain = FCollection ? FCollection->Terrain() : nullptr;
  const Single X = AStandX + OffsetX, Z = AStandZ + OffsetZ;
  // Width counts vertices, one more than cells. With Width 5 and X 10, C0 is 8 and C1 is 12:
  // vertices 8..12, cells 8..11. Loops over cells therefore stop before R1 and C1.
  const Integer C0 = FloatFloor(X - Single((Width - 1) / 2)), C1 = C0 + Width - 1;
  const Integer R0 = FloatFloor(Z - Single((Height - 1) / 2)), R1 = R0 + Height - 1;
  const Double CZ = Double(R0 + R1) / 2, CX = Double(C0 + C1) / 2;
  const Integer SR = Integer(std::floor(CZ)), SC = Integer(std::floor(CX));
  // StandTurn runs against the sense of TargetA and TargetB, so objects and decals are turned by
  // the complement to follow the cells.
  const Double Theta = ARotAngle, Phi = 2 * std::numbers::pi - Theta;
  // Turning cell indices turns the cells about the middle of the centre cell, so the pattern's
  // centre point moves round that middle. With CX = CZ = 10 and a quarter turn, the anchor goes
  // from (10, 10) to (11, 10).
  const TVector3f AnchorTurn = StandTurn(Single(CX - (SC + 0.5)), Single(CZ - (SR + 0.5)), Phi);
  const TVector3f Anchor{AnchorTurn.X + Single(SC) + 0.5f, 0, AnchorTurn.Z + Single(SR) + 0.5f};
  // For quarter turns the rounding gives exactly -1, 0 or 1, so whole indices stay whole. Objects
  // use the unrounded angle.
  const Integer CT = Integer(std::nearbyint(std::cos(Theta))), ST = Integer(std::nearbyint(std::sin(Theta)));
  // Maps a pattern row and column to the map. With CZ = CX = 10 and a quarter turn, row 9, column
  // 12 goes to row 12, column 11. The floor settles the half that remains when one side is odd and
  // the other even.
  const auto TargetA = [&](Integer M, Integer I) { return Integer(std::floor(CZ + CT * (M - CZ) + ST * (I - CX))); };
  const auto TargetB = [&](Integer M, Integer I) { return Integer(std::floor(CX + CT * (I - CX) - ST * (M - CZ))); };

  if (HasUsableGrid() && Terrain) {
    // The stamp mask: the cell mask with a last row and column of 1.
    const Integer Rows = Height, Columns = Width;
    // Here 0 means the pattern is stamped. Starting at 1 leaves the last row and column, which
    // have vertices but no cells of their own, out of every write guarded by Takes.
    std::vector<Byte> StampMask(size_t(Rows) * size_t(Columns), 1);
    const auto Takes = [&](Integer M, Integer I) {
      // Places outside the pattern count as not taken; the edge search below relies on this when
      // it looks one step past the border.
      if (M < R0 || M > R1 || I < C0 || I > C1)
        return false;
      return StampMask[size_t(M - R0) * size_t(Columns) + size_t(I - C0)] == 0;
    };
    for (Integer M = R0; M < R1; ++M)
      for (Integer I = C0; I < C1; ++I) {
        const Byte K = CellMask[size_t(CellIndex(M - R0, I - C0))];
        const Integer UA = SR + CT * (M - SR) + ST * (I - SC), VB = SC + CT * (I - SC) - ST * (M - SR);
        if (PatternMaskStand && K != 0)
          WriteMask(UA, VB, K);
        if (PatternMaskReverceStand && K == 0)
          WriteMask(UA, VB, 1);
        StampMask[size_t(M - R0) * size_t(Columns) + size_t(I - C0)] = K;
      }

    // Drawn once, so the whole stamp shares one scale: limits 1 and 3 with a draw of 0.25 give
    // 1.5. The draw happens even when no heights are stamped, so moving it would shift the shared
    // random sequence.
    const Single Scale = HeightFieldUseRndScale
                           ? HeightFieldMinScale + (HeightFieldMaxScale - HeightFieldMinScale) * Single(Random())
                           : HeightFieldScale;
    // Read before the loop changes any height, so all vertices refer to the same ground level.
    const Single Ground = Terrain->GetHeightAt(X, -Z);
    if (HeightFieldStand)
      for (Integer M = R0; M <= R1; ++M)
        for (Integer I = C0; I <= C1; ++I) {
          Single H = Heights[size_t(M - R0) * size_t(Columns) + size_t(I - C0)];
          if (!HeightFieldReplaceForWater)
            H = HeightFieldMin + Scale * (H - HeightFieldMin);
          if (!Takes(M, I))
            continue;
          const Integer U = TargetA(M, I), V = TargetB(M, I);
          if (HeightFieldReplaceForWater)
            WriteHeight(U, V, H + HeightFieldOffset);
          else if (HeightFieldReplace)
            WriteHeight(U, V, Ground + H + HeightFieldOffset);
          else {
            const Single Now = ReadHeight(U, V);
            // TerrainScale sets how far the existing relief is pulled to the ground level before
            // the pattern is added: 0 keeps it, 1 flattens it. With Now 10, Ground 20 and 0.5 the
            // base is 15.
            WriteHeight(U, V, Now + (Ground - Now) * TerrainScale + H + HeightFieldOffset);
          }
        }

    if (TilesStand)
      for (Integer M = R0; M < R1; ++M)
        for (Integer I = C0; I < C1; ++I)
          if (Takes(M, I))
            WriteCellTiles(TargetA(M, I), TargetB(M, I), RotateCellTiles(CellTiles[size_t(CellIndex(M - R0, I - C0))], ARotAngle),
                           true);

    if (CollisionStand)
      for (Integer M = R0; M < R1; ++M)
        for (Integer I = C0; I < C1; ++I) {
          if (!Takes(M, I))
            continue;
          const TXWorldTags T = RotateWorldTags(WorldTags[size_t(CellIndex(M - R0, I - C0))], ARotAngle);
          const Integer U = TargetA(M, I), V = TargetB(M, I);
          // The tag grid has two cells per unit, so map cell (3, 5) covers tag rows 6 and 7 and
          // columns 10 and 11. Tags already set in the map are kept; zeros alone are filled.
          const Integer Cells[4][2] = {{2 * U, 2 * V}, {2 * U, 2 * V + 1}, {2 * U + 1, 2 * V}, {2 * U + 1, 2 * V + 1}};
          for (Integer K = 0; K < 4; ++K)
            if (ReadWorldTag(Cells[K][0], Cells[K][1]) == 0)
              WriteWorldTag(Cells[K][0], Cells[K][1], T[size_t(K)]);
        }

    bool Water = false;
    if (HasCellInfo)
      for (Integer M = R0; M < R1; ++M)
        for (Integer I = C0; I < C1; ++I) {
          const TXCellInfo& Info = CellInfos[size_t(CellIndex(M - R0, I - C0))];
          if (Takes(M, I))
            WriteCellInfo(TargetA(M, I), TargetB(M, I), RotateCellInfo(Info, ARotAngle));
          // The signed cast makes a negative index mean no water. The test stands outside Takes,
          // so a masked water cell also asks for the smoothing below.
          if (ShortInt(Info.WaterIndex) >= 0)
            Water = true;
        }

    if (HeightFieldStand && HeightFieldSmooth) {
      // Every vertex of the disk takes the mean of its four neighbours; later vertices read the values
      // written before them in the same pass.
      const auto SmoothDisk = [&](Integer ARadius, Integer ARow, Integer AColumn) {
        // The comparison is strict: radius 1 smooths just the centre vertex, and radius 0 or less
        // smooths nothing.
        for (Integer RR = ARow - ARadius; RR <= ARow + ARadius; ++RR)
          for (Integer CC = AColumn - ARadius; CC <= AColumn + ARadius; ++CC)
            if (Int64(RR - ARow) * (RR - ARow) + Int64(CC - AColumn) * (CC - AColumn) < Int64(ARadius) * ARadius)
              WriteHeight(RR, CC, (ReadHeight(RR - 1, CC) + ReadHeight(RR + 1, CC) + ReadHeight(RR, CC - 1) + ReadHeight(RR, CC + 1)) / 4);
      };
      const Integer Radius = std::min(HeightFieldSmoothRadius, cStandMaxSmoothRadius);
      const Integer Factor = std::min(HeightFieldSmoothFactor, cStandMaxSmoothFactor);
      // How far the disk's centre is moved away from the stand point: radius 4 and offset 1 push
      // it out by 3. An offset above the radius moves it inwards.
      const Double E = Double(Radius) - Double(HeightFieldSmoothOffset);
      for (Integer M = R0; M <= R1; ++M)
        for (Integer I = C0; I <= C1; ++I) {
          if (!Takes(M, I))
            continue;
          // A taken vertex is an edge when it lies on the pattern's border or one of its eight
          // neighbours is not taken.
          bool Edge = M == R0 || M == R1 || I == C0 || I == C1;
          for (Integer DM = -1; DM <= 1 && !Edge; ++DM)
            for (Integer DI = -1; DI <= 1 && !Edge; ++DI)
              Edge = (DM != 0 || DI != 0) && !Takes(M + DM, I + DI);
          if (!Edge)
            continue;
          const Integer U = TargetA(M, I), V = TargetB(M, I);
          // V is a column and pairs with X, U is a row and pairs with Z; swapping them would push
          // the disks in the wrong direction.
          const Double D = std::sqrt((V - Double(X)) * (V - Double(X)) + (U - Double(Z)) * (U - Double(Z)));
          if (D == 0)
            continue;   // the stand point itself: no direction to smooth in
          const Integer Row = Integer(std::nearbyint(U + (U - Double(Z)) * E * 0.8 / D));
          const Integer Column = Integer(std::nearbyint(V + (V - Double(X)) * E / D));
          for (Integer K = 0; K < Factor; ++K)
            SmoothDisk(Radius, Row, Column);
        }
    }

    if (Water) {
      // Half the diagonal plus one covers the pattern at any angle: 6 by 8 gives 6. The cap at 255
      // keeps the value in a Byte, where 300 would wrap to 44.
      const Integer R = Integer(std::nearbyint(std::sqrt(Double(Width) * Width + Double(Height) * Height) / 2)) + 1;
      for (Integer K = 0; K < 2; ++K)
        Terrain->SmoothBrush(FloatRound(X), -FloatRound(Z), Byte(std::min(R, 255)), true);
    }

    if (TilesStand) {
      // Map tiles are turned back to the pattern's own orientation, so the join table can work
      // with unturned offsets; the result is turned forward again before writing.
      const Single Back = -ARotAngle;
      // Makes stamped cell N meet its unstamped neighbour U by copying U's quarters at the shared
      // edge or corner into N's facing quarters. U is read but not changed.
      const auto FixUp = [&](Integer NM, Integer NI, Integer UM, Integer UI) {
        const Integer NA = TargetA(NM, NI), NB = TargetB(NM, NI);
        TXTileRecord N = RotateCellTiles(ReadCellTiles(NA, NB), Back);
        const TXTileRecord U = RotateCellTiles(ReadCellTiles(TargetA(UM, UI), TargetB(UM, UI)), Back);
        const Integer DA = NM - UM, DB = NI - UI;
        static const struct
        {
          // DA and DB give N's position relative to U. For N one row below U's index (-1, 0), N's
          // high-row quarters 1 and 3 take U's low-row quarters 0 and 2; a diagonal neighbour
          // shares a single quarter.
          Integer DA, DB, Count, To[2], From[2];
        } Joins[8] = {{-1, 0, 2, {1, 3}, {0, 2}}, {1, 0, 2, {0, 2}, {1, 3}}, {0, -1, 2, {2, 3}, {0, 1}},
                      {0, 1, 2, {0, 1}, {2, 3}},  {-1, -1, 1, {3}, {0}},    {-1, 1, 1, {1}, {2}},
                      {1, -1, 1, {2}, {1}},       {1, 1, 1, {0}, {3}}};
        for (const auto& J : Joins)
          if (J.DA == DA && J.DB == DB)
            for (Integer K = 0; K < J.Count; ++K)
              N.Tiles[J.To[K]] = U.Tiles[J.From[K]];
        WriteCellTiles(NA, NB, RotateCellTiles(N, ARotAngle), false);
      };
      // The limits are tested again because the border loops can ask about cells of a pattern too
      // small to have any.
      const auto Stamped = [&](Integer M, Integer I) { return M >= R0 && M < R1 && I >= C0 && I < C1 && Takes(M, I); };
      static const Integer Around[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
      for (Integer M = R0; M < R1; ++M)
        for (Integer I = C0; I < C1; ++I) {
          if (Takes(M, I))
            continue;
          for (const auto& D : Around) {
            const Integer NM = M + D[0], NI = I + D[1];
            if (NM >= R0 && NM < R1 && NI >= C0 && NI < C1 && Stamped(NM, NI))
              FixUp(NM, NI, M, I);
          }
        }
      // Cells just beyond the pattern are not visited by the loop above, so the four outer sides
      // are joined here, straight across.
      for (Integer I = C0; I < C1; ++I) {
        if (Stamped(R0, I))
          FixUp(R0, I, R0 - 1, I);
        if (Stamped(R1 - 1, I))
          FixUp(R1 - 1, I, R1, I);
      }
      for (Integer M = R0; M < R1; ++M) {
        if (Stamped(M, C0))
          FixUp(M, C0, M, C0 - 1);
        if (Stamped(M, C1 - 1))
          FixUp(M, C1 - 1, M, C1);
      }
    }

    // Comes after smoothing and water, which still change heights. A caller that places several
    // stamps can pass false and refresh once at the end.
    if (ARefreshTerrain && HeightFieldStand)
      Terrain->UpdateAll();
  }

  // Turns and scales a position relative to the pattern's centre, then adds the exact stand point
  // or the cell-aligned anchor. Height is left at 0 for the caller to fill in.
  const auto PlaceOf = [&](const TVector3f& APosition) {
    const TVector3f P = StandTurn(APosition.X, APosition.Z, Phi);
    const TVector3f S{P.X * ObjectsScale, 0, P.Z * ObjectsScale};
    return ObjectsOffset ? TVector3f{X + S.X, 0, Z + S.Z} : TVector3f{Anchor.X + S.X, 0, Anchor.Z + S.Z};
  };
  const Single Degrees = Single(Theta * 180 / std::numbers::pi);

  if (APlayer && GameObjectsStand)
    for (const auto& O : FObjects) {
      TVector3f Q = PlaceOf({O->Position.X, O->Position.Y, O->Position.Z});
      if (ObjectsHeightOffset)
        Q.Y = O->Position.Y * ObjectsScale;
      // Limits of 0 and 90 switch the slope test off. Otherwise both triangles of the terrain cell
      // must lie strictly between the limits; a position off the map is not tested and the object
      // is made.
      if ((AMinAngle > 0 || AMaxAngle < 90) && Terrain) {
        const TXTerrainData& D = *Terrain->TerrainData();
        const Integer W = D.Width(), H = D.Height();
        if (Q.X >= Single(-(W / 2)) && Q.X <= Single(W / 2) && Q.Z >= Single(-(H / 2)) && Q.Z <= Single(H / 2)) {
          // Scene z runs against terrain rows: on a 64 by 64 map, x = -3.5 and z = 2.2 fall in
          // column 28, row 29.
          const Integer P0 = FloatFloor(Single(W / 2) + Q.X), Q0 = FloatFloor(Single(H / 2) - Q.Z);
          const auto Point = [&](Integer AP, Integer AQ) { return TVector3f{Single(AP), D.GetVertexHeight(AP, AQ), Single(AQ)}; };
          const Double S1 = StandSlope(Point(P0, Q0), Point(P0 + 1, Q0 + 1), Point(P0, Q0 + 1));
          const Double S2 = StandSlope(Point(P0, Q0), Point(P0 + 1, Q0 + 1), Point(P0 + 1, Q0));
          if (!(S1 > AMinAngle && S1 < AMaxAngle && S2 > AMinAngle && S2 < AMaxAngle))
            continue;
        }
      }
      TQVRBaseSceneObject* Object = APlayer->CreateGameObject(O->RaceName, O->BaseName, Q);
      // A refused object is skipped and the rest are still placed, whereas a missing decal ends
      // the decal loop.
      if (!Object)
        continue;
      if (ObjAutoOffset && !APlayer->AutoOffset(Object)) {
        Q.Y += Terrain ? Terrain->GetHeightAt(Q.X, -Q.Z) : 0;
        Object->Position()->SetPoint(Q.X, Q.Y, Q.Z);
      }
      if (ObjectsHeightOffset) {
        // Switched off before the position is set, so that the object keeps the given height.
        APlayer->SetAutoOffset(Object, false);
        Object->Position()->SetPoint(Q.X, Q.Y, Q.Z);
      }
      if (!IgnoreMatrix) {
        Object->Direction()->SetAsVector(O->Direction);
        const TVector4f& S = O->Scaling;
        Object->Scale()->SetVector4(S.X * ObjectsScale, S.Y * ObjectsScale, S.Z * ObjectsScale, S.W * ObjectsScale);
        Object->Up()->SetAsVector(O->Up);
        // The turn follows the stored direction and up vectors, as assigning them afterwards would
        // overwrite it.
        APlayer->VirtualTurn(Object, Degrees);
        // Y is read back from the object, since one that keeps itself on the ground may stand at a
        // height other than Q.Y.
        Object->Position()->SetPoint(Q.X, Object->Position()->Y(), Q.Z);
      }
    }

  TXDecalManager* Manager = FCollection ? FCollection->DecalManager() : nullptr;
  if (DecalsStand && Manager)
    for (const auto& P : FDecals) {
      const TVector3f Q = PlaceOf(P->Position);
      TXDecal* Decal = Manager->NewDecal();
      if (!Decal)
        break;
      Decal->SetWidth(P->Width);
      Decal->SetHeight(P->Height);
      Decal->Position()->SetPoint(Q.X, 0, Q.Z);
      Decal->SetTexOffset(P->TexOffset);
      // ObjectsScale acts on the scale factor, while width and height stay as stored, so the scale
      // is not applied twice.
      Decal->SetScaleFactor({P->ScaleFactor.X * ObjectsScale, P->ScaleFactor.Y * ObjectsScale, P->ScaleFactor.Z * ObjectsScale});
      Decal->SetTexScale(P->TexScale);
      Decal->SetTexRollAngle(P->TexRollAngle);
      Decal->SetEpsilon(P->Epsilon);
      Decal->TexRotateEnable = P->TexRotateEnable;
      Decal->TexScaleEnable = P->TexScaleEnable;
      Decal->TexOffsetEnable = P->TexOffsetEnable;
      Decal->TexOffsetByRotate = P->TexOffsetByRotate;
      Decal->Material()->SetLibMaterialName(P->LibMaterialName);
      Decal->SetDecalName(P->Name);
      std::copy(std::begin(P->SeasonLibMaterialNames), std::end(P->SeasonLibMaterialNames),
                std::begin(Decal->SeasonLibMaterialNames));
      Decal->Turn(Degrees);
      // Called last, once the library material and the season names have been copied to the decal.
      Decal->ApplySeasonMaterial();
    }
}
