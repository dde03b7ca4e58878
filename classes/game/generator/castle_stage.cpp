// castle_stage.cpp - the castle of a generation: towers and gates where the scheme shows them, walls
// between linked towers, the ground levelled into a plateau, castle patterns, castle roads, the
// occupancy that keeps ordinary patterns off walls and roads, and (after the pattern stage) the
// ground round walls, towers and gates smoothed.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/generator/castle_generator.h"
#include "game/generator/decal_sets.h"
#include "game/generator/map_generator.h"
#include "game/generator/wall_constructor.h"
#include "game/objects/game_object.h"
#include "game/terrain/decals.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/vector_lists.h"
#include "qvrbase/core/vector_ops.h"
#include "qvrbase/scene/graphics.h"

using namespace XVecOps;

namespace {

// Builds a castle from a recognised scheme in two stages, which share the sizes, grid lookups and
// disc loops of one helper class. The first places towers, levels linked ones, shapes the plateau,
// marks occupancy, stamps patterns, sets the towers back on the ground, then adds walls and roads.
// The second takes the wall constructor's current castle and reshapes the ground round its blocks.
// Scheme pixels, terrain-centred positions and grid indices meet here: vertex rows run against Z,
// while occupancy rows run with it. The list of built blocks stays parallel to the towers.
Integer CsRound(Double AValue) { return Integer(std::nearbyint(AValue)); }
// Rounds towards minus infinity, so -0.5 gives -1; a plain cast would give 0 and make the cell at
// the centre twice as wide.
Integer CsFloor(Double AValue) { return Integer(std::floor(AValue)); }

// AV turned about the vertical by ARadians.
TVector3f CsTurnY(const TVector3f& AV, Double ARadians)
{
  // A quarter turn (pi / 2) takes (1, 0, 0) to (0, 0, -1); the height is left as it is.
  const Double C = std::cos(ARadians), S = std::sin(ARadians);
  return {Single(AV.X * C + AV.Z * S), AV.Y, Single(-AV.X * S + AV.Z * C)};
}

// A zero vector has no direction and comes back unchanged instead of being divided by zero.
TVector3f CsUnit(const TVector3f& AV)
{
  const Double L = std::sqrt(Double(AV.X) * AV.X + Double(AV.Y) * AV.Y + Double(AV.Z) * AV.Z);
  return L > 0 ? TVector3f{Single(AV.X / L), Single(AV.Y / L), Single(AV.Z / L)} : AV;
}

// Why bounded: a content file may give any radius, and no disc need reach past the largest map.
Single CsRadius(Single AValue) { return std::isfinite(AValue) ? std::clamp(AValue, 0.0f, 4096.0f) : 0.0f; }

} // namespace

namespace {

// What the castle's steps share: the sizes, the centre and the lookups of castle blocks.
class TXCastleBuild
{
public:
  // The castle stands at the first castle position, floored to whole cells; with no position the
  // origin is used. The castle generator and its scheme scale must be in place before this runs.
  TXCastleBuild(TXMapGenerator& AGen, TXTerrain& ATerrain) : Gen(AGen), Castle(*AGen.CastleGenerator()), Terrain(ATerrain)
  {
    W = ATerrain.Width();
    H = ATerrain.Height();
    Bw = AGen.BorderWidthCells();
    const TVector3f C = AGen.CastlePositions.empty() ? TVector3f{0, 0, 0} : AGen.CastlePositions[0];
    Cx = CsFloor(C.X);
    Cz = CsFloor(C.Z);
    S = Castle.SchemeScale;
  }

  TXMapGenerator& Gen;
  TXCastleGenerator& Castle;
  TXTerrain& Terrain;
  Integer W = 0, H = 0, Bw = 0, Cx = 0, Cz = 0;
  Single S = 0;

  TXTerrainData& Data() const { return *Terrain.TerrainData(); }
  // W cells have W + 1 vertices, so the last index is W itself, unlike the occupancy grids, where
  // an index must stay below the side.
  bool InVertexGrid(Integer AI, Integer AJ) const { return AI >= 0 && AJ >= 0 && AI <= W && AJ <= H; }
  Single VertexHeight(Integer AI, Integer AJ) const { return Data().GetVertexHeight(AI, AJ); }
  void SetVertexHeight(Integer AI, Integer AJ, Single AH) const { Data().SetVertexHeight(AI, AJ, AH); }

  // Gives nullptr for a null block as well as for a missing type or colour map, so callers can
  // test the result alone before they touch the block.
  TXCastleBlock* CastleBlockOf(const TXMainWallBlockItem* ABlock) const
  {
    const TXCastleColorMapItem* Map = Castle.GeneratorType ? Castle.GeneratorType->CastleColorMap : nullptr;
    return Map && ABlock ? Map->CastleBlockSetList.FindBlockByMainName(ABlock->Name) : nullptr;
  }

  // The occupancy grids at a grid sample (both), nothing outside them.
  void OccupySample(Integer AX, Integer AY) const
  {
    // The bounds come from OccupiedMap alone, so NoIntersectMap must be at least as large.
    if (AX < 0 || AY < 0 || AX >= Gen.OccupiedMap.Side || AY >= Gen.OccupiedMap.Side)
      return;
    Gen.OccupiedMap(AX, AY) = 1;
    Gen.NoIntersectMap(AX, AY) = 1;
  }
  // With a border of 32 and W of 256, an AX of -0.5 gives 32 - 1 + 128 = 159.
  Integer SampleX(Double AX) const { return Bw + CsFloor(AX) + W / 2; }
  Integer SampleY(Double AZ) const { return Bw + CsFloor(AZ) + H / 2; }
  void OccupyPoint(Double AX, Double AZ) const { OccupySample(SampleX(AX), SampleY(AZ)); }
  void OccupyDisc(Integer AX, Integer AY, Integer AR) const
  {
    const Integer Side = Gen.OccupiedMap.Side;
    const Integer R = std::clamp(AR, 0, Side);
    for (Integer I = std::max(-R, -AX); I <= std::min(R, Side - 1 - AX); ++I)
      for (Integer J = std::max(-R, -AY); J <= std::min(R, Side - 1 - AY); ++J)
        if (I * I + J * J <= R * R)
          OccupySample(AX + I, AY + J);
  }

  // Calls AVisit(i, j) for the vertices within AR of terrain-centred (AX, AZ); AOffset widens the
  // range by the border (the smoothing mask covers the whole generated area).
  template <class F> void ForVerticesWithin(Double AX, Double AZ, Single AR, Integer AOffset, F AVisit) const
  {
    // Columns grow with X but rows shrink as Z grows: with H = 100 and AZ = 10, the row at the
    // centre is 40, and Dz below is 40 + 10 - 50 = 0.
    const Double R = CsRadius(AR);
    const Integer I0 = std::max(CsFloor(AX - R + W / 2), -AOffset), I1 = std::min(Integer(std::ceil(AX + R + W / 2)), W + AOffset);
    const Integer J0 = std::max(CsFloor(H / 2 - AZ - R), -AOffset), J1 = std::min(Integer(std::ceil(H / 2 - AZ + R)), H + AOffset);
    for (Integer I = I0; I <= I1; ++I)
      for (Integer J = J0; J <= J1; ++J) {
        const Double Dx = I - AX - W / 2, Dz = J + AZ - H / 2;
        if (Dx * Dx + Dz * Dz <= R * R)
          AVisit(I, J);
      }
  }
  void SetMask(Integer AI, Integer AJ, Byte AValue) const
  {
    // Indices from -Bw upwards are valid here, since the mask includes the border: -Bw lands on
    // sample 0.
    const Integer X = AI + Bw, Y = AJ + Bw;
    if (X >= 0 && Y >= 0 && X < Gen.SmoothMask.Side && Y < Gen.SmoothMask.Side)
      Gen.SmoothMask(X, Y) = AValue;
  }

  // The built blocks of the towers, index for index (nullptr where none was built).
  std::vector<TXMainWallBlockItem*> Built;
};

} // namespace

// The order of the steps matters. The plateau is computed from the levelled tower heights, and it
// then changes the ground, so towers must be set on that ground and levelled again before the
// walls are built between them.
void TXMapGenerator::CastleStage()
{
  TXTerrain* Terrain = FSite ? FSite->Terrain() : nullptr;
  TXWallConstructor* Walls = FSite ? FSite->WallConstructor() : nullptr;
  if (CastlePositions.empty() || !Terrain)
    return;
  TXCastleGenerator& CG = *FCastleGenerator;
  if (!CG.GeneratorType) {
    DebugLog("Unknown castle type");
    return;
  }
  if (!CG.Scheme) {
    DebugLog("Unknown castle scheme");
    return;
  }
  DebugLog("Castle type: " + CG.GeneratorType->Name);
  DebugLog("Castle scheme: " + CG.Scheme->FileName);
  DebugLog("Recognizing castle scheme");
  CG.Recognize();
  // Called before the towers are built, while each tower's BlockType still means the type to build
  // and not a placed block.
  if (OnCastleRecognized)
    OnCastleRecognized(&CG);
  // Without a wall constructor the stage ends here, but the scheme has been recognised and the
  // callback has run.
  if (!Walls)
    return;
  TXCastleBuild B(*this, *Terrain);
  TXCastleItem* Castle = Walls->NewCastle(CG.SchemeCastleName);
  Castle->PlayerName = "castle";

  for (const auto& Tower : CG.Towers) {
    Walls->ConstructorMode = 0;
    Walls->DefaultTowerType = Tower->BlockType;
    // Reset for each tower, so that the points left by the previous one do not carry over into
    // this placement.
    Walls->PreviousPoint = Walls->CurrentPoint = {3.4e38f, 3.4e38f, 3.4e38f};
    // Scheme pixels become map units: an offset of 10 pixels at scale 2 with Cx = 5 gives X = 25.
    const Single X = Single(B.Cx + Double(Tower->CentreOffsetX) * B.S), Z = Single(B.Cz + Double(Tower->CentreOffsetY) * B.S);
    TXMainWallBlockItem* Block = Walls->AddBlockWithVariation(Tower->Variation, false, X, Z);
    // From here BlockType holds the built block. The type was read from the same field above, so
    // this must come after the block is added.
    Tower->BlockType = Block;
    // Pushed even when null, because later steps use the tower's index to find its block.
    B.Built.push_back(Block);
    B.OccupyPoint(X, Z);
  }

  DebugLog("Modify tower positions");
  const auto LevelLinkedTowers = [&] {
    // Only the higher tower of a pair moves, and the search starts again after each change, since
    // lowering one tower can upset a pair already passed. Take a chain at heights 10, 6 and 0 with
    // a limit of 2: the first drops to 8, the second to 2, then the first to 4, which ends at 4, 2
    // and 0.
    for (bool Changed = true; Changed;) {
      Changed = false;
      for (Integer I = 0; I < CG.Towers.Count() && !Changed; ++I)
        for (Integer J = I + 1; J < CG.Towers.Count() && !Changed; ++J) {
          TXSchemeTower* Ti = CG.Towers.GetItem(I);
          TXSchemeTower* Tj = CG.Towers.GetItem(J);
          // A link may be recorded on one side only, so both neighbour lists are searched.
          const bool Linked = std::find(Ti->Neighbours.begin(), Ti->Neighbours.end(), Tj) != Ti->Neighbours.end() ||
                              std::find(Tj->Neighbours.begin(), Tj->Neighbours.end(), Ti) != Tj->Neighbours.end();
          TXMainWallBlockItem* Rb = B.Built[size_t(I)];
          TXMainWallBlockItem* Sb = B.Built[size_t(J)];
          const TXCastleBlock* Rc = B.CastleBlockOf(Rb);
          const TXCastleBlock* Sc = B.CastleBlockOf(Sb);
          // Also keeps null blocks away from the position reads below, because a null block has no
          // rules.
          if (!Linked || !Rc || !Sc)
            continue;
          // The stricter of the two blocks' limits holds for the pair.
          const Single D = std::min(Rc->DeltaHeight, Sc->DeltaHeight);
          if (std::fabs(Rb->Position.Y - Sb->Position.Y) > D + 0.000001f) {
            TXMainWallBlockItem* Higher = Rb->Position.Y > Sb->Position.Y ? Rb : Sb;
            TXMainWallBlockItem* Lower = Higher == Rb ? Sb : Rb;
            Higher->Position.Y = Lower->Position.Y + D;
            Changed = true;
          }
        }
    }
  };
  LevelLinkedTowers();

  // The plateau: every vertex drawn toward the weighted height of the ring's towers by the scheme's green.
  CG.WalkWallRing();
  {
    const Integer Iw = CG.ImageWidth, Ih = CG.ImageHeight;
    // The span of green between no plateau and full plateau. With a scheme green of 55 it is 200,
    // so a pixel of green 55 gives K = 1, green 155 gives 0.5 and green 255 gives 0.
    const Double Full = 255.0 - CG.Scheme->Green;
    const Double Factor = FParams->CastlePlateauFactor;
    struct TPoint
    {
      Double X, Z, Y;
    };
    std::vector<TPoint> Ring;
    for (Integer I = 0; I < CG.Towers.Count(); ++I)
      if (CG.Towers.GetItem(I)->Visited && B.Built[size_t(I)])
        Ring.push_back({B.Cx + Double(CG.Towers.GetItem(I)->CentreOffsetX) * B.S, B.Cz + Double(CG.Towers.GetItem(I)->CentreOffsetY) * B.S,
                        B.Built[size_t(I)]->Position.Y});
    std::vector<Double> Exponents(Ring.size());
    for (Integer X = (-B.W) / 2; X <= B.W / 2; ++X)
      for (Integer Z = (-B.H) / 2; Z <= B.H / 2; ++Z) {
        // Stays 255 for a vertex outside the image, which gives K = 0 and leaves the ground there
        // alone unless Full is 0.
        Integer G = 255;
        // The inverse of the pixel-to-map scaling. A scale of 0 makes these infinite or NaN, and
        // the finite test below stops that before the cast to Integer.
        const Double U = std::floor(Iw / 2 + X / Double(B.S)), V = std::floor(Ih / 2 + Z / Double(B.S));
        if (std::isfinite(U) && std::isfinite(V) && U >= 0 && V >= 0 && U < Iw && V < Ih)
          G = (CG.SchemeBitmap->GetPixel(Integer(U), Integer(V)) & 65535) / 256;
        // A scheme whose full plateau is green 255 takes every pixel at full height.
        const Double K = Full == 0 ? 1.0 : (255.0 - G) / Full;
        if (K == 0)
          continue;
        // w = Factor^(1/d), summed relative to the largest term so that no weight overflows.
        Double A = 0;
        bool AtTower = false;
        Double Top = -1e300;
        for (size_t T = 0; T < Ring.size() && !AtTower; ++T) {
          const Double D = std::hypot(Ring[T].X - X, Ring[T].Z - Z);
          // The weight's exponent has 1/d in it, so a vertex exactly on a tower takes that tower's
          // height directly.
          if (D == 0) {
            A = Ring[T].Y;
            AtTower = true;
            break;
          }
          // This is the logarithm of the weight. With log(Factor) = 1 and distances 1 and 2, the
          // exponents are 1 and 0.5 and the weights relative to the top are 1 and about 0.61, so
          // tower heights 10 and 4 average to about 7.73.
          Exponents[T] = Factor > 0 ? std::log(Factor) / D : -1e300;
          Top = std::max(Top, Exponents[T]);
        }
        // With no ring tower, or a factor that is not positive, A stays 0 and the plateau rests on
        // the scheme's PlateauHeight alone.
        if (!AtTower && !Ring.empty() && Factor > 0) {
          Double Sum = 0, Weighted = 0;
          for (size_t T = 0; T < Ring.size(); ++T) {
            const Double Wt = std::exp(Exponents[T] - Top);
            Sum += Wt;
            Weighted += Wt * Ring[T].Y;
          }
          A = Sum > 0 ? Weighted / Sum : 0;
        }
        const Integer I = B.W / 2 + X, J = B.H / 2 - Z;
        const Double Old = B.VertexHeight(I, J);
        // Blends the plateau with the present ground: A = 10, PlateauHeight = 2, K = 0.5 and an
        // old height of 4 give 6 + 2 = 8.
        B.SetVertexHeight(I, J, Single((A + CG.Scheme->PlateauHeight) * K + (1 - K) * Old));
      }
  }

  // Wall corridors: discs along the line between each pair of linked towers.
  const auto LinkedPairs = [&](auto AVisit) {
    // Visits a pair once, as J starts after I. AVisit runs right after the test of its own pair
    // and before the next test; the wall step reads CG.LastWall at that moment.
    for (Integer I = 0; I < CG.Towers.Count(); ++I)
      for (Integer J = I + 1; J < CG.Towers.Count(); ++J)
        if (CG.TowersLinked(CG.Towers.GetItem(I), CG.Towers.GetItem(J)))
          AVisit(I, J);
  };
  LinkedPairs([&](Integer I, Integer J) {
    if (!B.Built[size_t(I)] || !B.Built[size_t(J)])
      return;
    const TVector3f Sp = B.Built[size_t(I)]->Position, Ep = B.Built[size_t(J)]->Position;
    const Double Sx = Sp.X, Sz = Sp.Z, Ex = Ep.X, Ez = Ep.Z;
    const Double Len = std::hypot(Ex - Sx, Ez - Sz);
    // Towers at the same spot give no direction to walk in; written this way round, the test turns
    // away NaN too.
    if (!(Len > 0) || !std::isfinite(Len))
      return;
    const Double Dx = (Ex - Sx) / Len, Dz = (Ez - Sz) / Len;
    const Double Sgx = Dx >= 0 ? 1 : -1, Sgz = Dz >= 0 ? 1 : -1;
    Double Px = Sx, Pz = Sz, Ox = Sx, Oz = Sz;
    // P is the last crossing and O a point 0.05 beyond it, from which the next crossing is sought.
    // Along X from 0, P goes to 0.55, then 1.1, then 1.65. The length is tested before the step,
    // so the last disc may lie slightly past the far tower.
    while (Len > std::hypot(Px - Sx, Pz - Sz)) {
      Double Ux = Ox, Uz = Oz;
      // A coordinate on a whole number is first moved 0.05 in the direction of travel, which is
      // why the first step of a wall starting at 0 is 0.55 and not 0.5.
      if (std::fabs(std::nearbyint(Ux) - Ux) < 0.000001)
        Ux += 0.05 * Sgx;
      if (std::fabs(std::nearbyint(Uz) - Uz) < 0.000001)
        Uz += 0.05 * Sgz;
      // The line through S along D against z = Uz + 0.5 sz and against x = Ux + 0.5 sx.
      bool Found = false;
      Double Best = 0, Bx = Px, Bz = Pz;
      // A line that runs almost parallel to a plane is not tested against it, as the division
      // would blow up.
      if (std::fabs(Dz) > 1e-10) {
        const Double T = (Uz + 0.5 * Sgz - Sz) / Dz;
        Bx = Sx + T * Dx;
        Bz = Sz + T * Dz;
        Best = T * T;
        Found = true;
      }
      if (std::fabs(Dx) > 1e-10) {
        const Double T = (Ux + 0.5 * Sgx - Sx) / Dx;
        // T is the distance from S along a unit direction, so the smaller square marks the nearer
        // crossing and the walk skips neither kind.
        if (!Found || T * T < Best) {
          Bx = Sx + T * Dx;
          Bz = Sz + T * Dz;
          Found = true;
        }
      }
      if (!Found)
        break;
      Px = Bx;
      Pz = Bz;
      Ox = Px + 0.05 * Dx;
      Oz = Pz + 0.05 * Dz;
      B.OccupyDisc(B.SampleX(Ox), B.SampleY(Oz), CG.WallMaskRadius);
    }
  });

  // Gate discs.
  for (TXMainWallBlockItem* Block : B.Built) {
    if (!Block || Block->BlockType != btGates)
      continue;
    const Double X = Block->Position.X, Z = Block->Position.Z, R = CG.GatesMaskRadius;
    // Whole coordinates are tested against the gate's exact position, so the disc is not shifted
    // by rounding its centre.
    for (Integer I = CsFloor(X - R); I <= CsFloor(X + R); ++I)
      for (Integer K = CsFloor(Z - R); K <= CsFloor(Z + R); ++K)
        if ((I - X) * (I - X) + (K - Z) * (K - Z) <= R * R)
          B.OccupyPoint(I, K);
  }

  // Castle patterns in the donjons and on the scheme's pattern pixels.
  DebugLog("Adding castle patterns");
  // The list must not be empty, which both callers check. With frequencies 1 and 3 and a random
  // value of 0.5, T is 2; the running sums are 1 and 4, so the second entry is taken.
  const auto Draw = [&](const TXPatternFreqs* AList) -> TXPattern* {
    Single Total = 0;
    for (Integer I = 0; I < AList->GetCount(); ++I)
      Total += AList->GetItem(I)->Frequency;
    // Drawn before the zero test, so a list with no frequencies still uses up one random number
    // and later draws keep their place in the sequence.
    const Single T = Total * RandomFloat();
    if (Total == 0)
      return AList->GetItem(0)->PatternRef;
    Single Sum = 0;
    for (Integer I = 0; I < AList->GetCount(); ++I) {
      Sum += AList->GetItem(I)->Frequency;
      // Strictly greater, so an entry of frequency 0 is not picked here even when T is 0.
      if (Sum > T)
        return AList->GetItem(I)->PatternRef;
    }
    // A draw of exactly 1 reaches no running sum: the last entry.
    return AList->GetItem(AList->GetCount() - 1)->PatternRef;
  };
  // A pattern is recorded as soon as it stands. The grid tests take sample indices, while the
  // placing takes map positions.
  const auto StampAt = [&](TXPattern* APattern, Integer APx, Integer APz, Single AAngle) {
    const Integer X = B.SampleX(APx), Y = B.SampleY(APz);
    if (!APattern || !CanStamp(APattern, X, Y, AAngle, true))
      return;
    StandPattern(APattern, CastlePatternsPlayer, Single(APx), Single(APz), AAngle);
    RecordStamp(APattern, X, Y, AAngle, true);
  };
  for (const auto& Donjon : CG.Donjons) {
    if (!Donjon->Patterns || Donjon->Patterns->GetCount() == 0)
      continue;
    TXPattern* Pattern = Draw(Donjon->Patterns);
    const Integer Px = CsRound(Double(Donjon->CentreOffsetX) * B.S) + B.Cx, Pz = CsRound(Double(Donjon->CentreOffsetY) * B.S) + B.Cz;
    // One of four quarter turns, from 0 to 270 degrees.
    const Single Angle = Single(RandomInt(4) * std::numbers::pi / 2);
    StampAt(Pattern, Px, Pz, Angle);
  }
  const TXPatternFreqs* CastlePatterns = CG.GeneratorType->PatternList ? &CG.GeneratorType->PatternList->PatternFreqs : nullptr;
  if (CastlePatterns && CastlePatterns->GetCount() > 0)
    for (Integer U = 0; U < CG.ImageWidth; ++U)
      for (Integer V = 0; V < CG.ImageHeight; ++V) {
        if (!CG.GetMask(U, V))
          continue;
        // Pattern and angle are drawn once for a scheme pixel and shared by the positions tried
        // inside it.
        TXPattern* Pattern = Draw(CastlePatterns);
        const Single Angle = Single(CG.RandomInt(4) * std::numbers::pi / 2);
        const Double HalfW = (CG.ImageWidth + 1) / 2.0, HalfH = (CG.ImageHeight + 1) / 2.0;
        // Both ends are included, so neighbouring pixels share an edge. With a width of 9, scale 4
        // and Cx = 0, pixel 7 covers 8 to 12 and pixel 8 begins again at 12.
        for (Integer Px = CsRound((U - HalfW) * B.S) + B.Cx; Px <= CsRound((U + 1 - HalfW) * B.S) + B.Cx; ++Px)
          for (Integer Pz = CsRound((V - HalfH) * B.S) + B.Cz; Pz <= CsRound((V + 1 - HalfH) * B.S) + B.Cz; ++Pz)
            StampAt(Pattern, Px, Pz, Angle);
      }

  // Towers to the ground, levelled again, and the ground flattened under towers and gates.
  for (TXMainWallBlockItem* Block : B.Built)
    if (Block)
      Block->Position.Y = Terrain->GetHeightAt(Block->Position.X, -Block->Position.Z);
  // The plateau may have left linked towers too far apart in height once they stand on it, so the
  // limit is applied again.
  LevelLinkedTowers();
  for (TXMainWallBlockItem* Block : B.Built) {
    if (!Block || (Block->BlockType != btTower && Block->BlockType != btGates))
      continue;
    // The corner of the cell that holds the block; its four vertices take the block's height. With
    // W and H of 100, a block at X = 3.4, Z = 2.6 sets columns 53 and 54 and rows 47 and 48.
    const Integer I0 = CsFloor(Block->Position.X + B.W / 2), J0 = CsFloor(B.H / 2 - Block->Position.Z);
    for (Integer I = 0; I < 2; ++I)
      for (Integer J = 0; J < 2; ++J)
        if (B.InVertexGrid(I0 + I, J0 + J))
          B.SetVertexHeight(I0 + I, J0 + J, Block->Position.Y);
  }

  DebugLog("Adding walls");
  LinkedPairs([&](Integer I, Integer J) {
    TXMainWallBlockItem* A = B.Built[size_t(I)];
    TXMainWallBlockItem* Bb = B.Built[size_t(J)];
    if (!A || !Bb)
      return;
    Walls->CurrentPoint = A->Position;
    Walls->DefaultWallType = CG.LastWall.BlockType;
    Walls->FillGap(A, Bb, CG.LastWall.BlockType);
    TXMainWallBlockItem* Last = Castle->GetLastMainWallBlock();
    Walls->UpdateWall(Last, CG.LastWall.Variation);
    // The test takes the castle's last block whatever it is (a pair that got no wall leaves the
    // last tower there); only a wall turns, but the gates turn with the test's answer.
    bool Flipped = false;
    if (TXGameObject* Object = Last ? Walls->GetBlockGameObject(Last) : nullptr) {
      const TVector4f Up = Object->GetWorldUp();
      const TVector3f& D = CG.LastWall.Direction;
      // The wall is turned when its up vector leans towards the stored direction, that is, when
      // their dot product is positive; a right angle leaves it as it is.
      if (-(Up.X * D.X + Up.Y * D.Y + Up.Z * D.Z) < 0) {
        Walls->FlipWall(Last);
        Flipped = true;
      }
    }
    const Double Turn = std::numbers::pi / 2 + (Flipped ? std::numbers::pi : 0);
    if (A->BlockType == btGates)
      if (TXGameObject* Object = Walls->GetBlockGameObject(A)) {
        TVector3f V = A->Position - Bb->Position;
        V.Y = 0;
        // Sets the gates square to the wall line. With A at X = 10 and Bb at 0, the unit vector
        // (1, 0, 0) becomes (0, 0, -1), or (0, 0, 1) when the wall was flipped.
        const TVector3f Up = CsTurnY(CsUnit(V), Turn);
        Object->SetWorldUp({Up.X, Up.Y, Up.Z, 0});
      }
    if (Bb->BlockType == btGates)
      if (TXGameObject* Object = Walls->GetBlockGameObject(Bb)) {
        const TVector3f Up = CsTurnY(CsUnit(Bb->Position - A->Position), Turn);
        Object->SetWorldUp({Up.X, Up.Y, Up.Z, 0});
      }
  });

  // Castle roads between the road points the scheme links.
  TXDecalSetManager* Roads = FSite->DecalSetManager();
  TXDecalManager* Decals = FSite->DecalManager();
  if (CG.RoadDecalSet && Roads && Decals) {
    DebugLog("Adding castle roads");
    // Remembers where the list ended, so that the occupancy loop below starts at the first decal
    // added after this point.
    const Integer FirstNew = Decals->GetCount();
    for (Integer I = 0; I < CG.RoadNodes.Count(); ++I) {
      // The matching below fills only ends that lack a decal or its info, so leftovers from before
      // would block it.
      CG.RoadNodes.GetNode(I)->Decal = nullptr;
      CG.RoadNodes.GetNode(I)->RoadDecalInfo = nullptr;
    }
    const TVector3f Centre{Single(B.Cx), 0, Single(B.Cz)};
    for (Integer I = 0; I < CG.RoadNodes.Count(); ++I)
      for (Integer Hn = I + 1; Hn < CG.RoadNodes.Count(); ++Hn) {
        TXDecalTrackNode* Ni = CG.RoadNodes.GetNode(I);
        TXDecalTrackNode* Nh = CG.RoadNodes.GetNode(Hn);
        if (std::find(Ni->Neighbours.begin(), Ni->Neighbours.end(), Nh) == Ni->Neighbours.end())
          continue;
        // Road nodes are stored relative to the castle, so the centre is added before they are
        // compared with placed points.
        const TVector3f Pi = Ni->Position + Centre, Ph = Nh->Position + Centre;
        TAffineVectorList Line;
        Line.Add(Pi);
        Line.Add(Ph);
        Roads->PutDecals(CG.RoadDecalSet->Name, Line, nullptr, nullptr, false);
        const auto Near = [&](const TVector3f& AP, Integer AQ) {
          const TVector3f D = Line[AQ] - AP;
          return std::sqrt(D.X * D.X + D.Y * D.Y + D.Z * D.Z) <= 0.000001f;
        };
        // The lists are read side by side by one index, so the shortest sets the limit.
        const size_t Count = std::min({Roads->PlacedDecals.size(), Roads->PlacedInfos.size(), Roads->PlacedFlags.size(), size_t(Line.Count())});
        for (size_t Q = 0; Q < Count; ++Q) {
          // A node where several roads meet keeps the first complete match, and later roads do not
          // replace it.
          if ((!Ni->Decal || !Ni->RoadDecalInfo) && Near(Pi, Integer(Q))) {
            Ni->Reversed = Byte(Roads->PlacedFlags[Q]);
            Ni->Decal = Roads->PlacedDecals[Q];
            Ni->RoadDecalInfo = Roads->PlacedInfos[Q];
          }
          if ((!Nh->Decal || !Nh->RoadDecalInfo) && Near(Ph, Integer(Q))) {
            Nh->Reversed = Byte(Roads->PlacedFlags[Q]);
            Nh->Decal = Roads->PlacedDecals[Q];
            Nh->RoadDecalInfo = Roads->PlacedInfos[Q];
            if (Q == 0)
              Nh->Reversed = Nh->Reversed ? 0 : 1;
          }
        }
      }
    for (Integer I = FirstNew; I < Decals->GetCount(); ++I) {
      const TVector4f& P = Decals->GetDecal(I)->Position()->AsVector();
      const Integer X = CsFloor(P.X) + B.W / 2, Z = CsFloor(P.Z) + B.H / 2;
      // Tests the inner map without its border, so a road decal out in the border marks nothing.
      if (X >= 0 && X < B.W && Z >= 0 && Z < B.H)
        B.OccupyPoint(P.X, P.Z);
    }
  }

  // Tower discs.
  for (TXMainWallBlockItem* Block : B.Built)
    if (const TXCastleBlock* C = B.CastleBlockOf(Block))
      B.OccupyDisc(B.SampleX(CsRound(Block->Position.X)), B.SampleY(CsRound(Block->Position.Z)), C->PatternMaskRadius);
}

// Works in passes over all the blocks, not block by block. Wall ground is corrected, levelled and
// smoothed first; towers and gates follow, so where the areas overlap their height is written
// last. The mask depends on order as well: the 1 set round a tower replaces any 0 set there
// earlier, including the one on its own four vertices.
void TXMapGenerator::CastleTerrainStage()
{
  TXTerrain* Terrain = FSite ? FSite->Terrain() : nullptr;
  TXWallConstructor* Walls = FSite ? FSite->WallConstructor() : nullptr;
  TXCastleItem* Castle = Walls ? Walls->CurrentCastle() : nullptr;
  if (!Terrain || !Castle)
    return;
  DebugLog("Smoothing castle terrain");
  TXCastleBuild B(*this, *Terrain);
  struct TEntry
  {
    TXMainWallBlockItem* Block;
    const TXCastleBlock* Rules;
  };
  std::vector<TEntry> Blocks;
  const TXCastleBlock* Rules = nullptr;
  String LastName;
  for (Integer I = 0; I < Castle->MainWallBlocks()->Count(); ++I) {
    TXMainWallBlockItem* Block = Castle->GetMainWallBlock(I);
    // Blocks in a row with the same name reuse the rules already found, which saves a lookup.
    if (I == 0 || Block->Name != LastName)
      Rules = B.CastleBlockOf(Block);
    LastName = Block->Name;
    // Blocks without rules are dropped here, so the passes below may use Rules without a test.
    if (Rules)
      Blocks.push_back({Block, Rules});
  }
  const auto IsTower = [](const TXMainWallBlockItem* A) { return A->BlockType == btTower || A->BlockType == btGates; };
  // Finds the vertex nearest to the block and gives false when it lies off the grid. With H = 100,
  // a Z of 12.4 rounds to 12 and gives row 38.
  const auto WallVertex = [&](const TXMainWallBlockItem* A, Integer& AI, Integer& AJ) {
    AI = CsRound(A->Position.X) + B.W / 2;
    AJ = B.H / 2 - CsRound(A->Position.Z);
    return B.InVertexGrid(AI, AJ);
  };
  const auto Smooth = [&](const TXMainWallBlockItem* A, Integer APasses, Single ARadius) {
    // Passes and radius come from the block's rules, so both are bounded before the smoothing
    // loops run.
    SmoothTerrain(CsRound(A->Position.X), CsRound(A->Position.Z), std::clamp(APasses, 0, cCastleMaxPasses), CsRadius(ARadius));
  };
  for (const TEntry& E : Blocks)
    if (IsTower(E.Block)) {
      const Integer I0 = CsFloor(B.W / 2 + E.Block->Position.X), J0 = CsFloor(B.H / 2 - E.Block->Position.Z);
      for (Integer I = 0; I < 2; ++I)
        for (Integer J = 0; J < 2; ++J)
          if (B.InVertexGrid(I0 + I, J0 + J))
            B.SetMask(I0 + I, J0 + J, 0);
    }
  for (const TEntry& E : Blocks) {
    if (IsTower(E.Block))
      continue;
    const TVector3f& P = E.Block->Position;
    const Single G = Terrain->GetHeightAt(P.X, -P.Z);
    const Single Low = P.Y + E.Rules->MinHeight, High = P.Y + E.Rules->MaxHeight;
    Integer I = 0, J = 0;
    // Ground already within the block's limits needs no correction, so the block is skipped in
    // this pass.
    if (!(G < Low || G > High) || !WallVertex(E.Block, I, J))
      continue;
    // The bounds are sorted because std::clamp is undefined when the lower one exceeds the upper.
    // With P.Y = 10 and limits -1 and 2, ground at 15 is brought to 12.
    const Single T = std::clamp(G, std::min(Low, High), std::max(Low, High));
    // Measured before the vertex is overwritten. The larger the gap, the wider the levelled and
    // smoothed discs: a gap of 3 and a factor of 2 level a radius of 6.
    const Single Diff = std::fabs(B.VertexHeight(I, J) - T);
    B.SetVertexHeight(I, J, T);
    // Writes the block's own height over the disc, so the clamped height above survives only if
    // the vertex falls outside it.
    B.ForVerticesWithin(P.X, P.Z, Diff * E.Rules->PlateauRadiusFactor, 0, [&](Integer Vi, Integer Vj) { B.SetVertexHeight(Vi, Vj, P.Y); });
    Smooth(E.Block, E.Rules->SmoothPasses, Diff * E.Rules->SmoothRadiusFactor);
  }
  // The grid now serves to hold squared distances to the nearest wall block so far, and its
  // earlier contents are lost. The huge start value lets the first block in reach win.
  std::fill(OffsetX.Data.begin(), OffsetX.Data.end(), 3.4e38f);
  for (const TEntry& E : Blocks) {
    Integer I = 0, J = 0;
    if (IsTower(E.Block) || !WallVertex(E.Block, I, J))
      continue;
    const Integer Rx = CsRound(E.Block->Position.X), Rz = CsRound(E.Block->Position.Z);
    const Double R = CsRadius(E.Rules->PlateauRadius);
    for (Integer Vi = std::max(CsFloor(Rx + B.W / 2 - R), 0); Vi <= std::min(Integer(std::ceil(Rx + B.W / 2 + R)), B.W); ++Vi)
      for (Integer Vj = std::max(CsFloor(B.H / 2 - Rz - R), 0); Vj <= std::min(Integer(std::ceil(B.H / 2 - Rz + R)), B.H); ++Vj) {
        const Double Dx = Vi - Rx - B.W / 2, Dz = Vj + Rz - B.H / 2;
        const Double D = Dx * Dx + Dz * Dz;
        const Integer Ox = B.Bw + Vi, Oy = B.Bw + Vj;
        if (D > R * R || Ox >= OffsetX.Side || Oy >= OffsetX.Side)
          continue;
        // Where discs overlap, a vertex takes the height of the nearest block, whatever the list
        // order; on a tie the earlier block keeps it.
        if (D < OffsetX(Ox, Oy)) {
          B.SetVertexHeight(Vi, Vj, E.Block->Position.Y);
          OffsetX(Ox, Oy) = Single(D);
        }
      }
  }
  // Kept apart from the smoothing loop below, so that the mask is complete for the walls before
  // the first of them is smoothed. The range takes in the border, as the mask does.
  for (const TEntry& E : Blocks) {
    Integer I = 0, J = 0;
    if (!IsTower(E.Block) && WallVertex(E.Block, I, J))
      B.ForVerticesWithin(E.Block->Position.X, E.Block->Position.Z, E.Rules->FinalSmoothMinRadius, B.Bw,
                          [&](Integer Vi, Integer Vj) { B.SetMask(Vi, Vj, 0); });
  }
  for (const TEntry& E : Blocks) {
    Integer I = 0, J = 0;
    if (!IsTower(E.Block) && WallVertex(E.Block, I, J))
      Smooth(E.Block, E.Rules->FinalSmoothPasses, E.Rules->FinalSmoothMaxRadius);
  }
  for (const TEntry& E : Blocks) {
    if (!IsTower(E.Block))
      continue;
    const TVector3f& P = E.Block->Position;
    // Heights stop at the terrain's edge, hence the 0, while the mask call below reaches into the
    // border.
    B.ForVerticesWithin(P.X, P.Z, E.Rules->PlateauRadius, 0, [&](Integer Vi, Integer Vj) { B.SetVertexHeight(Vi, Vj, P.Y); });
    B.ForVerticesWithin(P.X, P.Z, E.Rules->SmoothRadius, B.Bw, [&](Integer Vi, Integer Vj) { B.SetMask(Vi, Vj, 1); });
  }
  // Runs last, once the plateaus and mask discs of all towers and gates are in place, so that
  // close neighbours are smoothed against final heights and not against ground still to be
  // levelled.
  for (const TEntry& E : Blocks)
    if (IsTower(E.Block))
      Smooth(E.Block, E.Rules->SmoothPasses, E.Rules->SmoothRadius);
}
