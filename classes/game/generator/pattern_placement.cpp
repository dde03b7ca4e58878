// pattern_placement.cpp - the pattern stage of a generation: the stamps of each pattern cover of the
// current zone planned from its frequencies, the map's area and its limits, then placed one by one at
// random samples that pass the cover's height, slope, region and overlap rules; covers with LastStand
// after the others.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/generator/map_generator.h"
#include "game/objects/game_object.h"
#include "game/players/player.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "qvrbase/core/debug_log.h"
#include "rtl/strings.h"

namespace {

// A pattern's game objects made as objects of a player.
class TXGenPatternPlayer : public TXPatternPlayer
{
public:
  explicit TXGenPatternPlayer(TXPlayer* APlayer) : FPlayer(APlayer) {}
  TQVRBaseSceneObject* CreateGameObject(const String& ARace, const String& ABase, const TVector3f& APosition) override
  {
    return FPlayer->CreateGameObject(ARace, ABase, APosition);
  }

private:
  TXPlayer* FPlayer;   // not owned
};

// Rounding as the generator rounds: halves to even.
Integer PpRound(Double AValue) { return Integer(std::nearbyint(AValue)); }

// A season outside 0 to 3 enables no pattern; the range test comes first because it guards the
// array index.
bool PpSeasonEnabled(const TXPattern* APattern, Integer ASeason)
{
  return ASeason >= 0 && ASeason < 4 && APattern->Seasons[ASeason];
}

// What the tests of one generation share.
struct TPpArea
{
  Integer A = 0, B = 0;                        // GenWidth, GenHeight
  // W and H are the map's sides without borders, Bw the border's width in samples, R the cells
  // along one region's side, N the cells along a whole axis and F the index of the first cell.
  // PatternStage and PlacePatterns fill this struct by position, so the order of the fields
  // matters.
  Integer W = 0, H = 0, Bw = 0, R = 1, N = 1, F = 0;
  Single BorderWidth = 0;                      // as set, unrounded
  bool Borders = false;

  // Both ends count as inside: with a border 20 wide and W = 100, AX from 20 to 120 is map.
  bool InMap(Integer AX, Integer AY) const
  {
    if (!Borders)
      return AX >= 0 && AX <= A && AY >= 0 && AY <= B;
    const Integer C = PpRound(BorderWidth);
    return AX >= C && AX <= C + W && AY >= C && AY <= C + H;
  }
  // With borders the cells form 3 x 3 regions and the map is the middle one: for R = 4 its cells
  // are 4 to 7 on each axis.
  bool CellInMap(Integer ACX, Integer ACY) const
  {
    return !Borders || (ACX >= R && ACX < 2 * R && ACY >= R && ACY < 2 * R);
  }
};

struct TPpRect
{
  Double X0, Y0, X1, Y1;
  bool Meets(const TPpRect& O) const { return X0 <= O.X1 && O.X0 <= X1 && Y0 <= O.Y1 && O.Y0 <= Y1; }
  bool StrictlyInside(const TPpRect& O) const { return X0 > O.X0 && X1 < O.X1 && Y0 > O.Y0 && Y1 < O.Y1; }
};

// The first zone that names the cell's parameter set decides, even with a frequency of 0, which
// keeps the cover out of such cells. A cell without a set or a matching zone takes the cover's own
// frequency.
Single PpLocalFrequency(const TXPatternCover& ACover, const TXTerrainLocalParamsItem* ACell)
{
  if (ACell)
    for (const auto& Zone : ACover.LocalZones)
      if (SameText(Zone->LocalItemName, ACell->Name))
        return Zone->Frequency;
  return ACover.Frequency;
}

// Used for planning only: tells whether the cell reaches ground where a centre of the unturned
// pattern may lie, so that cells out of reach add nothing to the expected count.
bool PpCoverFitsCell(const TPpArea& G, const TXPatternCover& ACover, Integer ACX, Integer ACY)
{
  const Integer Hw = ACover.Pattern->Width / 2, Hh = ACover.Pattern->Height / 2;
  const Double A = G.A, B = G.B, N = G.N;
  // The cell's rectangle in samples, rounded down: with A = 100, N = 8 and F = 0, cell 1 spans 12
  // to 25.
  const TPpRect Cell{std::floor((ACX - G.F) * A / N), std::floor((ACY - G.F) * B / N), std::floor((ACX - G.F + 1) * A / N),
                     std::floor((ACY - G.F + 1) * B / N)};
  if (Hw > G.A - Hw || Hh > G.B - Hh || !Cell.Meets({Double(Hw), Double(Hh), A - Hw, B - Hh}))
    return false;
  if (!G.Borders)
    return ACover.OnMap;
  if (ACover.OnMap && ACover.OnBorder)
    return true;
  TPpRect Map{G.R * A / N, G.R * B / N, 2 * G.R * A / N, 2 * G.R * B / N};
  if (ACover.OnMap) {
    // A cover that may not cross the border needs its centre half a pattern inside the map, so the
    // map shrinks by that much before the test.
    if (!ACover.BorderIntersect)
      Map = {Map.X0 + Hw, Map.Y0 + Hh, Map.X1 - Hw, Map.Y1 - Hh};
    return Cell.Meets(Map);
  }
  if (ACover.OnBorder) {
    if (G.BorderWidth < Hw || G.BorderWidth < Hh)
      return false;
    // A border stamp must clear the map by half a pattern, so only a cell wholly within the map
    // grown by that half is refused.
    return !Cell.StrictlyInside({Map.X0 - Hw, Map.Y0 - Hh, Map.X1 + Hw, Map.Y1 + Hh});
  }
  return false;
}

// The exact test of one centre. AW and AH are the footprint's sides after turning, so the caller
// swaps them for odd quarter turns.
bool PpRegionFits(const TPpArea& G, const TXPatternCover& ACover, Integer AX, Integer AY, Integer AW, Integer AH)
{
  if (AW > G.A || AH > G.B || AW / 2 > G.A - AW / 2 || AH / 2 > G.B - AH / 2)
    return false;
  // Keeps the footprint inside the generated area: with A = 100 and AW = 11, AX may run from 5 to
  // 95.
  if (AX < AW / 2 || AX > G.A - AW / 2 || AY < AH / 2 || AY > G.B - AH / 2)
    return false;
  if (ACover.OnMap && ACover.OnBorder)
    return true;
  const Integer W2 = ACover.Pattern->Width / 2, H2 = ACover.Pattern->Height / 2;
  if (ACover.OnMap) {
    if (ACover.BorderIntersect)
      return G.Bw <= AX && AX <= G.Bw + G.W && G.Bw <= AY && AY <= G.Bw + G.H;
    return G.Bw + W2 <= AX && AX <= G.Bw + G.W - W2 && G.Bw + H2 <= AY && AY <= G.Bw + G.H - H2;
  }
  // Clearing the map on one side is enough: with Bw = 20, W = 100 and AW = 10, AX below 15 or
  // above 125 passes whatever AY is.
  if (ACover.OnBorder)
    return AX < G.Bw - AW / 2 || AX > G.Bw + G.W + AW / 2 || AY < G.Bw - AH / 2 || AY > G.Bw + G.H + AH / 2;
  return false;
}

// Compares the centre with the middle of each of the four sides of the unturned footprint. The
// difference is signed, positive where the centre is higher, so a range above 0 asks for a hilltop
// and one below 0 for a hollow.
bool PpHeightDifferenceFits(const TXMapGenerator& AGen, const TPpArea& G, const TXPatternCover& ACover, Integer AX, Integer AY)
{
  const Integer W2 = ACover.Pattern->Width / 2, H2 = ACover.Pattern->Height / 2;
  // All five samples must lie within 0 to A - 1 and 0 to B - 1 before Heights is read.
  if (AX < W2 || AX > G.A - W2 - 1 || AY < H2 || AY > G.B - H2 - 1)
    return false;
  const Integer Points[4][2] = {{AX - W2, AY}, {AX + W2, AY}, {AX, AY - H2}, {AX, AY + H2}};
  for (const auto& P : Points) {
    const Single D = AGen.Heights(AX, AY) - AGen.Heights(P[0], P[1]);
    if (!(ACover.MinDeltaHeight <= D && D <= ACover.MaxDeltaHeight))
      return false;
  }
  return true;
}

bool PpSlopeFits(const TXMapGenerator& AGen, const TPpArea& G, const TXPatternCover& ACover, Integer AX, Integer AY)
{
  if (ACover.MinAngle < 0.000001f || ACover.MaxAngle > 89.999999f)
    return true;
  const Integer W2 = ACover.Pattern->Width / 2, H2 = ACover.Pattern->Height / 2;
  const Integer X0 = AX - W2, X1 = AX + W2, Y0 = AY - H2, Y1 = AY + H2;
  const Integer XEnd = G.W + 2 * G.Bw, YEnd = G.H + 2 * G.Bw;
  if (X0 < 0 || X1 > XEnd || Y0 < 0 || Y1 > YEnd)
    return false;
  // The far end is left out: AX = 10 with W2 = 3 tests X from 7 to 12. A single sample outside the
  // angles refuses the place, while a pattern with W2 = 0 has no samples to test and passes.
  for (Integer X = std::max(X0, 1); X < X1 && X < XEnd; ++X)
    for (Integer Y = std::max(Y0, 1); Y < Y1 && Y < YEnd; ++Y) {
      const Single S = AGen.Slopes(X, Y);
      if (!(ACover.MinAngle <= S && S <= ACover.MaxAngle))
        return false;
    }
  return true;
}

// Calls AVisit(x, y) for every sample the footprint of the pattern covers at (AX, AY) turned by AAngle.
template <class F> bool PpStampCells(const TXMapGenerator& AGen, const TXPattern& APattern, Integer AX, Integer AY, Single AAngle, F AVisit)
{
  const Integer W2 = APattern.Width / 2, H2 = APattern.Height / 2;
  const Double C = std::cos(Double(AAngle)), S = std::sin(Double(AAngle));
  for (Integer Dx = -W2; Dx <= W2; ++Dx)
    for (Integer Dy = -H2; Dy <= H2; ++Dy) {
      // Turns each offset about the centre and rounds it back to a sample: at a quarter turn the
      // offset (2, 0) lands on (0, 2). The rounding also absorbs the tiny error of the cosine
      // there.
      const Integer X = PpRound(AX + (C * Dx - S * Dy)), Y = PpRound(AY + (C * Dy + S * Dx));
      // Samples off the grid and those with a nonzero mask byte are skipped, not refused, so
      // neither can block a stamp.
      if (X < 0 || Y < 0 || X > AGen.GenWidth - 1 || Y > AGen.GenHeight - 1 || APattern.GetMaskByte(Dy + H2, Dx + W2) != 0)
        continue;
      if (!AVisit(X, Y))
        return false;
    }
  return true;
}

} // namespace

bool TXMapGenerator::CanStamp(const TXPattern* APattern, Integer AX, Integer AY, Single AAngle, bool ANoIntersect) const
{
  if (!APattern)
    return true;
  // A cover with NoIntersect must avoid every recorded stamp, any other cover only the stamps of
  // NoIntersect covers. Two stamps can therefore overlap only if neither cover has the flag.
  const TXGenGrid<Byte>& Grid = ANoIntersect ? OccupiedMap : NoIntersectMap;
  return PpStampCells(*this, *APattern, AX, AY, AAngle, [&](Integer X, Integer Y) { return Grid(X, Y) == 0; });
}

// Call it with the position and angle that CanStamp accepted, so that the samples marked are the
// ones tested. The visitor returns true throughout because a false would end the walk early.
void TXMapGenerator::RecordStamp(const TXPattern* APattern, Integer AX, Integer AY, Single AAngle, bool ANoIntersect)
{
  if (!APattern)
    return;
  PpStampCells(*this, *APattern, AX, AY, AAngle, [&](Integer X, Integer Y) {
    OccupiedMap(X, Y) = 1;
    if (ANoIntersect)
      NoIntersectMap(X, Y) = 1;
    return true;
  });
}

void TXMapGenerator::StandPattern(TXPattern* APattern, TXPlayer* APlayer, Single AX, Single AZ, Single AAngle, bool AWithAngle,
                                  Single AMinAngle, Single AMaxAngle)
{
  if (!APattern)
    return;
  // This adapter lives on the stack, so the pointer to it is valid only during the call below.
  TXGenPatternPlayer Player(APlayer);
  TXPatternPlayer* Through = APlayer ? &Player : nullptr;
  if (AWithAngle)
    APattern->StandWithAngle(Through, false, AX, AZ, AAngle, AMinAngle, AMaxAngle);
  else
    APattern->Stand(Through, false, AX, AZ, AAngle);
}

// Planning takes progress from 0 to 25 and PlacePatterns from 25 to 100. The limits and
// MaxLocalFrequency set here are what PlacePatterns works from, so planning has to finish first.
void TXMapGenerator::PatternStage()
{
  DebugLog("Adding patterns");
  TXClimaticZoneItem* Zone = FClimaticZones->GetCurrent();
  TXTerrain* Terrain = FSite ? FSite->Terrain() : nullptr;
  if (!Zone || Zone->PatternCoverList.Count() == 0 || !Terrain || Heights.Empty())
    return;
  const TPpArea G{GenWidth, GenHeight, FTerrainW, FTerrainH, FBorderWidth, R(), std::max(FParams->CellCount, 1), FParams->FirstCell,
                  BordersEnabled && Terrain->Borders() ? Terrain->Borders()->Width() : 0.0f, BordersEnabled};
  const Integer Season = CurrentSeason();

  const Double D = FParams->DefaultMapSize;
  // The covers' maximum counts are meant for a map of DefaultMapSize squared: 256 x 128 samples
  // with a default of 128 doubles them.
  MapAreaScale = D < 1 ? 1.0f : Single(Double(G.W) * G.H / (D * D));
  // The reference border is a ring as wide as the default map, 9 - 1 = 8 map areas. With W = H = D
  // = 128 and Bw = 64 the scale is 49152 / 131072 = 0.375.
  BorderAreaScale = D < 1 ? 1.0f : Single((Double(G.W + 2 * G.Bw) * (G.H + 2 * G.Bw) - Double(G.W) * G.H) / (8 * D * D));
  TXPatternCoverList& Covers = Zone->PatternCoverList;
  for (const auto& Cover : Covers)
    Cover->MapPlacedCount = Cover->BorderPlacedCount = 0;
  const Integer C = Covers.Count();
  const Integer R3 = 3 * G.R;
  for (Integer K = 0; K < C; ++K) {
    Progress = PpRound(Double(K) / C * 25);
    if (OnProgress)
      OnProgress(this);
    TXPatternCover& Cover = *Covers.GetItem(K);
    Cover.MapCountLimit = Cover.BorderCountLimit = Cover.MapPlacedCount = Cover.BorderPlacedCount = 0;
    Cover.StampCount = 0;
    // A cover skipped here keeps both limits at 0, so PlacePatterns passes over it.
    if (!Cover.Pattern || !PpSeasonEnabled(Cover.Pattern, Season) || (Cover.OnBorder && !Cover.OnMap && G.Bw < 1))
      continue;
    // The factor is shared among all covers of the zone, so adding a cover thins out the others.
    const Double Ff = Double(FParams->FrequencyFactor) / C;
    Double MapExp = 0, BorderExp = 0;
    Cover.MaxLocalFrequency = 0;
    const Double NinthCell = Double(G.A) * G.B / (9.0 * G.R * G.R);
    const auto Consider = [&](Integer ACX, Integer ACY, auto AAdd) {
      const Single F = PpLocalFrequency(Cover, CellItem(ACX, ACY));
      if (!(F > 0) || !PpCoverFitsCell(G, Cover, ACX, ACY))
        return;
      AAdd(Ff * F);
      Cover.MaxLocalFrequency = std::max(Cover.MaxLocalFrequency, F);
    };
    const bool MapCells = (Cover.OnMap && Cover.OnBorder && !G.Borders) || (Cover.OnMap && !Cover.OnBorder);
    if (Cover.OnMap && Cover.OnBorder && G.Borders) {
      // With borders a cover allowed everywhere walks all nine regions, and each cell feeds the
      // map's or the border's expected count.
      for (Integer X = 0; X < R3; ++X)
        for (Integer Y = 0; Y < R3; ++Y)
          Consider(X, Y, [&](Double V) { (G.CellInMap(X, Y) ? MapExp : BorderExp) += V * NinthCell; });
    } else if (MapCells) {
      const Double PerCell = Double(G.W) * G.H / (Double(G.R) * G.R);
      for (Integer X = G.R; X < 2 * G.R; ++X)
        for (Integer Y = G.R; Y < 2 * G.R; ++Y)
          Consider(X, Y, [&](Double V) { MapExp += V * PerCell; });
    } else if (Cover.OnBorder) {
      for (Integer X = 0; X < R3; ++X)
        for (Integer Y = 0; Y < R3; ++Y)
          if (X < G.R || X >= 2 * G.R || Y < G.R || Y >= 2 * G.R)
            Consider(X, Y, [&](Double V) { BorderExp += V * NinthCell; });
    }
    MapExp = std::min(MapExp, Double(Cover.MaxMapCount) * MapAreaScale);
    BorderExp = std::min(BorderExp, Double(Cover.MaxBorderCount) * BorderAreaScale);
    // Why bounded: a limit past the integers would never be reached anyway.
    const auto Limit = [this](Double AExp) {
      // The fraction becomes a chance: 2.3 gives 2, or 3 when the draw falls below 0.3. Small
      // expected counts thus still yield a stamp now and then.
      const Double Whole = std::floor(std::min(AExp, 1e9));
      return Integer(Whole) + (RandomFloat() < AExp - Whole ? 1 : 0);
    };
    Cover.MapCountLimit = Limit(MapExp);
    Cover.BorderCountLimit = Limit(BorderExp);
  }
  MapPlacedTotal = BorderPlacedTotal = 0;
  PlannedTotal = 0;
  for (const auto& Cover : Covers)
    PlannedTotal += Cover->MapCountLimit + Cover->BorderCountLimit;
  for (const bool Last : {false, true}) {
    std::vector<TXPatternCover*> Work;
    for (const auto& Cover : Covers)
      if (Cover->LastStand == Last)
        Work.push_back(Cover.get());
    // PlacePatterns takes a remainder by the number of covers, so it must not get an empty list.
    if (!Work.empty())
      PlacePatterns(Work);
  }
  Progress = 100;
  if (OnProgress)
    OnProgress(this);
}

// Each round picks one cover with room left and either places one stamp or gives up on it. A
// failed round still uses up one of the cover's counts, which is why the loop ends even when
// nothing fits.
void TXMapGenerator::PlacePatterns(const std::vector<TXPatternCover*>& ACovers)
{
  TXTerrain* Terrain = FSite->Terrain();
  const TPpArea G{GenWidth, GenHeight, FTerrainW, FTerrainH, FBorderWidth, R(), std::max(FParams->CellCount, 1), FParams->FirstCell,
                  BordersEnabled && Terrain->Borders() ? Terrain->Borders()->Width() : 0.0f, BordersEnabled};
  const Integer K = Integer(ACovers.size());
  for (;;) {
    // Why guarded: with nothing planned there is nothing left to do (0 / 0).
    Progress = PlannedTotal > 0 ? PpRound(Double(MapPlacedTotal + BorderPlacedTotal) / PlannedTotal * 75) + 25 : 100;
    if (OnProgress)
      OnProgress(this);
    // Starts at a random cover and wraps around to the first unfinished one: with K = 3 and Start
    // = 2 the order is 2, 0, 1.
    const Integer Start = RandomInt(K) % K;
    TXPatternCover* Cover = nullptr;
    for (Integer I = 0; I < K && !Cover; ++I) {
      TXPatternCover* Candidate = ACovers[size_t((Start + I) % K)];
      if (Candidate->MapPlacedCount < Candidate->MapCountLimit || Candidate->BorderPlacedCount < Candidate->BorderCountLimit)
        Cover = Candidate;
    }
    if (!Cover)
      return;
    TXPattern* Pattern = Cover->Pattern;
    Integer Tries = 0;
    // Both counts are raised before it is known where the stamp will land. Success takes the other
    // one back; failure leaves both raised.
    ++Cover->MapPlacedCount;
    ++Cover->BorderPlacedCount;
    // Samples refused before the Tries count would otherwise let this loop run without end.
    for (Integer Draws = 0; Draws < cPatternDrawLimit; ++Draws) {
      const Integer X = RandomInt(G.A), Y = RandomInt(G.B);
      Single Jx = 0, Jy = 0;
      if (Pattern->ObjectsOffset) {
        Jx = RandomFloat();
        Jy = RandomFloat();
      }
      const bool InMap = G.InMap(X, Y);
      // The counts already include this stamp, so a side that was full is now above its limit and
      // its samples are passed over.
      if (InMap ? Cover->MapPlacedCount > Cover->MapCountLimit : Cover->BorderPlacedCount > Cover->BorderCountLimit)
        continue;
      const Single Angle = Cover->RandomAngle ? Single(RandomInt(4) * std::numbers::pi / 2) : 0.0f;
      // An odd number of quarter turns swaps the sides: 3 pi / 2 gives 3, so width and height
      // change places.
      const bool Swap = PpRound(Double(Angle) * 2 / std::numbers::pi) % 2 != 0;
      if (!PpRegionFits(G, *Cover, X, Y, Swap ? Pattern->Height : Pattern->Width, Swap ? Pattern->Width : Pattern->Height))
        continue;
      const TXCellIndex Cell = MapToCell(X, Y);
      const Single F = PpLocalFrequency(*Cover, CellItem(Cell.X, Cell.Y));
      // Thins the samples in proportion to frequency: 0.2 against a highest of 0.8 lets about a
      // quarter through. A cover with a limit above 0 had a cell with a positive frequency, so the
      // divisor is not 0.
      if (!(RandomFloat() < F / Cover->MaxLocalFrequency))
        continue;
      // Only samples that passed the region and frequency tests count as tries. The check precedes
      // the increment, so a FailStandCount of 10 allows 11 tries.
      if (Tries > FParams->FailStandCount)
        break;
      ++Tries;
      const Single Height = Heights(X, Y) - MinHeight;
      if (!(Cover->MinHeight < Height && Height < Cover->MaxHeight) || !PpHeightDifferenceFits(*this, G, *Cover, X, Y) ||
          !PpSlopeFits(*this, G, *Cover, X, Y) || !CanStamp(Pattern, X, Y, Angle, Cover->NoIntersect))
        continue;

      // Moves the origin from the grid's corner to the map's middle: with Bw = 20 and W = 100, X =
      // 71 stands at 0 before the offset.
      const Single StandX = Single(X - G.Bw - 1 - G.W / 2) + Jx, StandZ = Single(Y - G.Bw - 1 - G.H / 2) + Jy;
      const bool Hide = Cover->NoObjectsOnBorder && !InMap;
      const bool Saved = Pattern->GameObjectsStand;
      // The flag belongs to the shared pattern, so it is switched off for this one stamp and
      // restored right after.
      if (Hide)
        Pattern->GameObjectsStand = false;
      StandPattern(Pattern, PatternPlayer, StandX, StandZ, Angle, Cover->ObjectAngleEnabled, Cover->MinObjectAngle,
                   Cover->MaxObjectAngle);
      Pattern->GameObjectsStand = Saved;
      // A lone object on the border is lowered to the lowest sample under the unturned footprint,
      // so that it does not hang over falling ground. This relies on the newest object being last
      // in the player's list.
      if (!Hide && !InMap && Pattern->GameObjectsStand && Pattern->GetObjectCount() == 1 && PatternPlayer &&
          PatternPlayer->GetGameObjectCount() > 0) {
        const Integer W2 = Pattern->Width / 2, H2 = Pattern->Height / 2;
        Single Lowest = 3.4e38f;
        for (Integer I = std::max(X - W2, 0); I <= std::min(X + W2, G.A - 1); ++I)
          for (Integer J = std::max(Y - H2, 0); J <= std::min(Y + H2, G.B - 1); ++J)
            Lowest = std::min(Lowest, Heights(I, J));
        TXGameObject* Object = PatternPlayer->GetGameObject(PatternPlayer->GetGameObjectCount() - 1);
        TVector4f P = Object->GetWorldPosition();
        P.Y = Lowest;
        Object->SetWorldPosition(P);
      }
      if (InMap) {
        Cover->BorderPlacedCount = std::max(Cover->BorderPlacedCount - 1, 0);
        ++MapPlacedTotal;
      } else {
        Cover->MapPlacedCount = std::max(Cover->MapPlacedCount - 1, 0);
        ++BorderPlacedTotal;
      }
      RecordStamp(Pattern, X, Y, Angle, Cover->NoIntersect);
      ++Cover->StampCount;
      // Leaves only the draws; the outer loop then picks a cover afresh.
      break;
    }
  }
}
