// global_water_rivers.cpp - the global map's water and rivers: lakes from the depth image with
// their water fields and smoothed shores, the collision tags of water, the preparation of a
// hand-drawn river image into a river map whose lines carry the colours of their width classes,
// the river key points traced from that map and the river chains laid along them.
#include <algorithm>
#include <cmath>

#include "game/generator/decal_sets.h"
#include "game/generator/global_map_generator.h"
#include "game/objects/game_object.h"
#include "game/objects/track_node_set.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/game_geometry.h"
#include "qvrbase/core/vector_lists.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"

namespace {

// A packed colour whose three bytes all hold g equals g * (65536 + 256 + 1) = g * 65793, so
// dividing a grey pixel by this gives back its level, 0 to 255.
constexpr Integer cRvGreyDivisor = 65793;

// A bitmap read and written by packed colour; -1 outside it.
class TRvImage
{
public:
  // Keeps a reference, so the bitmap must outlive this object, and Set changes the caller's bitmap
  // directly.
  explicit TRvImage(TBitmap& ABitmap) : FBitmap(ABitmap) {}
  Integer W() const { return FBitmap.Width(); }
  Integer H() const { return FBitmap.Height(); }
  bool Inside(Integer AX, Integer AY) const { return AX >= 0 && AY >= 0 && AX < W() && AY < H(); }
  // The -1 outside the bitmap lets callers read past the border without a check of their own: it
  // matches no river or background colour, so runs and squares of river pixels stop there.
  Integer Get(Integer AX, Integer AY) const { return Inside(AX, AY) ? Integer(FBitmap.GetPixel(AX, AY)) : -1; }
  void Set(Integer AX, Integer AY, Integer AColor)
  {
    if (Inside(AX, AY))
      FBitmap.SetPixel(AX, AY, TColor(AColor));
  }
  // Calls AVisit(x, y, dx, dy) for the eight neighbours inside, dx outer.
  template <class F> void Neighbours(Integer AX, Integer AY, F AVisit) const
  {
    // The visiting order matters to callers that keep the first of equal candidates, as Trace
    // does: (-1, -1) comes first and (1, 1) last.
    for (Integer DX = -1; DX <= 1; ++DX)
      for (Integer DY = -1; DY <= 1; ++DY)
        if ((DX || DY) && Inside(AX + DX, AY + DY))
          AVisit(AX + DX, AY + DY, DX, DY);
  }

private:
  TBitmap& FBitmap;
};

// River preparation on its own bitmap: the raw lines of colour R traced from their ends and
// coloured by the width class of each pixel.
class TRvPreparer
{
public:
  // ClassColor reads a class for width 1 without a null check, and pixels are sorted into raw and
  // prepared by colour alone, so TXGlobalMapGenerator::CheckRiverClasses has to pass before this
  // runs.
  TRvPreparer(TBitmap& ABitmap, const TXGlobalMapSettings& ASettings)
    : FImage(ABitmap), FR(ASettings.RiverColor), FG(ASettings.BgColor), FU(ASettings.UnrecognizedColor),
      FClasses(ASettings.RiverColors)
  {
  }

  void Run()
  {
    Integer SX = 0, SY = 0;
    // Clean line ends are used up first; the costlier search for other starts runs when none is
    // left. The start found has colour R and is painted in a class colour, so each pass leaves
    // fewer R pixels and the loop ends.
    while (FindEnd(SX, SY) || FindUnrecognizedStart(SX, SY)) {
      FImage.Set(SX, SY, ClassColor(1));
      Trace(SX, SY);
    }
  }

private:
  struct TWidth
  {
    // Side in pixels of the largest all-R square that holds the pixel; 0 when the pixel itself is
    // not R.
    Integer Width = 0;
    // Distance from the pixel to the centre of the nearest square of that side. It breaks ties
    // between equal widths, which keeps the traced line near the middle of the river.
    Single Dist = 3.4e38f;
    // Set when prepared pixels crowd the pixel or lie on opposite sides of it, so that a step
    // there would run along or between lines already drawn.
    bool Edge = false;
  };

  // The colour of the class of AWidth, or of the nearest narrower width a class covers (width 1
  // always has one).
  Integer ClassColor(Integer AWidth) const
  {
    for (Integer W = AWidth; W >= 1; --W)
      if (const TXRiverColor* C = FClasses.FindByWidth(W))
        return C->Color;
    return FClasses.FindByWidth(1)->Color;
  }
  Integer Count(Integer AX, Integer AY, bool (TRvPreparer::*ATest)(Integer) const) const
  {
    Integer N = 0;
    FImage.Neighbours(AX, AY, [&](Integer X, Integer Y, Integer, Integer) { N += (this->*ATest)(FImage.Get(X, Y)) ? 1 : 0; });
    return N;
  }
  bool IsBackground(Integer AC) const { return AC == FG; }
  // Whatever is neither background, raw river nor unrecognised counts as prepared. Count visits
  // pixels inside the bitmap alone, so the -1 of the outside does not get here.
  bool IsClass(Integer AC) const { return AC != FG && AC != FR && AC != FU; }
  Integer BackgroundCount(Integer AX, Integer AY) const { return Count(AX, AY, &TRvPreparer::IsBackground); }
  Integer ClassCount(Integer AX, Integer AY) const { return Count(AX, AY, &TRvPreparer::IsClass); }

  // An end is an R pixel with exactly one R neighbour and background all round otherwise. A single
  // prepared neighbour disqualifies it, so the remains beside a traced line are not taken for a
  // new river's end.
  bool IsEnd(Integer AX, Integer AY) const
  {
    if (FImage.Get(AX, AY) != FR)
      return false;
    Integer Rivers = 0;
    bool Others = false;
    FImage.Neighbours(AX, AY, [&](Integer X, Integer Y, Integer, Integer) {
      const Integer C = FImage.Get(X, Y);
      Rivers += C == FR ? 1 : 0;
      Others = Others || (C != FR && C != FG);
    });
    return !Others && Rivers == 1;
  }
  bool FindEnd(Integer& AX, Integer& AY) const
  {
    // The outermost pixels are left out, so a candidate has all eight neighbours inside the
    // bitmap. A line that runs off the image therefore has no end here on the border itself.
    for (Integer X = 1; X <= FImage.W() - 2; ++X)
      for (Integer Y = 1; Y <= FImage.H() - 2; ++Y)
        if (IsEnd(X, Y)) {
          AX = X;
          AY = Y;
          return true;
        }
    return false;
  }

  TWidth Measure(Integer AX, Integer AY) const
  {
    TWidth Out;
    if (FImage.Get(AX, AY) != FR)
      return Out;
    // Why a table of squares, not every square tried in turn: that costs the fifth power of the width.
    // The squares of side up to K that hold the pixel lie in the window of side 2K - 1 round it; the
    // window doubles until the widest square found is narrower than K.
    for (Integer K = 8;; K *= 2) {
      // The pixel sits at window cell (K - 1, K - 1). With K = 8 the window is 15 cells wide and
      // the pixel is cell (7, 7), which leaves room for a square of side 8 in every direction.
      const Integer N = 2 * K - 1, X0 = AX - (K - 1), Y0 = AY - (K - 1);
      // Side of the widest all-R square whose far corner (largest x and y) is window cell (I, J).
      std::vector<Integer> Corner(size_t(N) * size_t(N), 0);
      const auto At = [&](Integer I, Integer J) { return I < 0 || J < 0 ? 0 : Corner[size_t(I) * size_t(N) + size_t(J)]; };
      Integer Widest = 0;
      for (Integer I = 0; I < N; ++I)
        for (Integer J = 0; J < N; ++J) {
          if (FImage.Get(X0 + I, Y0 + J) != FR)
            continue;
          // The usual largest-square recurrence: a square can grow by one only if the squares
          // ending above, left and diagonally before it all reach far enough. Sides 2, 3 and 2
          // there give 3 here; cells that are not R keep 0.
          const Integer Side = 1 + std::min({At(I - 1, J), At(I, J - 1), At(I - 1, J - 1)});
          Corner[size_t(I) * size_t(N) + size_t(J)] = Side;
          // The square counts only if it reaches back to the pixel. With K = 8 and far corner (9,
          // 7) the side must be at least 9 - 7 + 1 = 3, so that it covers 7 to 9 in the first
          // direction.
          if (I >= K - 1 && J >= K - 1 && Side >= std::max(I, J) - (K - 1) + 1)
            Widest = std::max(Widest, Side);
        }
      // A square of side K or more may have been cut off by the window, so its side is not yet
      // final. Once K is no smaller than the larger image side, no wider square can exist and the
      // result stands.
      if (Widest >= K && K < std::max(FImage.W(), FImage.H()))
        continue;
      Out.Width = Widest;
      // The squares of that side that hold the pixel, by their far corners; their centres' distance.
      const Integer E = Widest;
      // Far corners from K - 1 to K - 2 + E are those whose square of side E still covers the
      // pixel. A larger entry in the table also contains a square of side E with the same corner,
      // hence the >= below.
      for (Integer I = K - 1; I < std::min(N, K - 1 + E); ++I)
        for (Integer J = K - 1; J < std::min(N, K - 1 + E); ++J)
          if (At(I, J) >= E) {
            // OX and OY are the near corner relative to the pixel. With E = 3 and far corner (K,
            // K) both are -1, and adding (3 - 1) / 2 puts the centre on the pixel, distance 0.
            // With E = 2 the best possible distance is about 0.71.
            const Integer OX = I - E + 1 - (K - 1), OY = J - E + 1 - (K - 1);
            Out.Dist = std::min(Out.Dist, Single(std::hypot(OX + (E - 1) / 2.0, OY + (E - 1) / 2.0)));
          }
      break;
    }
    // MinX and MinY start above and MaxX and MaxY below any offset, so the first neighbour sets
    // all four. One or two prepared neighbours on the same side are allowed, since the line's own
    // last pixel is normally one of them.
    Integer Others = 0, MinX = 2, MaxX = -2, MinY = 2, MaxY = -2;
    FImage.Neighbours(AX, AY, [&](Integer X, Integer Y, Integer DX, Integer DY) {
      const Integer C = FImage.Get(X, Y);
      if (C == FR || C == FG)
        return;
      ++Others;
      MinX = std::min(MinX, DX), MaxX = std::max(MaxX, DX), MinY = std::min(MinY, DY), MaxY = std::max(MaxY, DY);
    });
    Out.Edge = Others > 2 || (Others > 0 && ((MinX == -1 && MaxX == 1) || (MinY == -1 && MaxY == 1)));
    return Out;
  }

  void Trace(Integer AX, Integer AY)
  {
    // A zero direction marks the first step: the test for joining is skipped, as the start may
    // touch a prepared river already, and the turn limit lets all eight neighbours through.
    Integer DX = 0, DY = 0;
    for (;;) {
      if (DX || DY) {
        bool Joined = false;
        FImage.Neighbours(AX, AY, [&](Integer X, Integer Y, Integer I, Integer J) {
          // Looks straight ahead and 45 degrees to either side. The current pixel is one prepared
          // neighbour of the pixel ahead, so a count above 1 means that it touches another
          // prepared pixel too; painting it closes the gap, and the trace ends.
          if (!Joined && FImage.Get(X, Y) == FR && std::abs(I - DX) + std::abs(J - DY) < 2 && ClassCount(X, Y) > 1) {
            FImage.Set(X, Y, FImage.Get(AX, AY));
            Joined = true;
          }
        });
        if (Joined)
          return;   // the river has joined a prepared one
      }
      TWidth Best;
      Integer BX = 0, BY = 0, BI = 0, BJ = 0;
      bool Found = false;
      FImage.Neighbours(AX, AY, [&](Integer X, Integer Y, Integer I, Integer J) {
        if (FImage.Get(X, Y) != FR)
          return;
        const TWidth W = Measure(X, Y);
        // In a river wider than 3 the pixels touching background are banks and no place for the
        // centre line. Narrower rivers may have no other pixels, so there the test is waived.
        if (!(W.Width <= 3 || BackgroundCount(X, Y) == 0))
          return;
        // Bars sharp reversals: after a step (1, 0) the moves (-1, 1) and (-1, -1) give a sum of 3
        // and fall out, while (0, 1) gives 2 and stays.
        const bool Turn = std::abs(I - DX) + std::abs(J - DY) < 3;
        // Greater width wins first, then the smaller distance to the middle. Best.Width starts at
        // 0 and an R pixel measures at least 1, so an Edge pixel cannot open the choice; it can
        // only win a tie against a candidate already found.
        if ((!W.Edge && W.Width > Best.Width && Turn) || (W.Width == Best.Width && W.Dist < Best.Dist && Turn)) {
          Best = W;
          BX = X, BY = Y, BI = I, BJ = J;
          Found = true;
        }
      });
      if (!Found)
        return;
      // Painted after all neighbours are measured, so they are compared on the same image. The
      // pixel is no longer R afterwards, and squares measured later cannot contain it.
      FImage.Set(BX, BY, ClassColor(Best.Width));
      AX = BX, AY = BY, DX = BI, DY = BJ;
    }
  }

  // The length of the run of R and U pixels through (AX, AY) along (ADX, ADY), and whether G
  // bounds it at both ends.
  Integer Run(Integer AX, Integer AY, Integer ADX, Integer ADY, bool& ABounded) const
  {
    // U counts as river because FindUnrecognizedStart marks pixels while it is still measuring
    // others; otherwise the pixels already marked would cut the runs of those after them.
    const auto InRun = [&](Integer C) { return C == FR || C == FU; };
    Integer A = 0, B = 0;
    while (InRun(FImage.Get(AX - (A + 1) * ADX, AY - (A + 1) * ADY)))
      ++A;
    while (InRun(FImage.Get(AX + (B + 1) * ADX, AY + (B + 1) * ADY)))
      ++B;
    // A run that stops at the image border or at a prepared pixel is not bounded, as the colour
    // there is not G.
    ABounded = FImage.Get(AX - (A + 1) * ADX, AY - (A + 1) * ADY) == FG && FImage.Get(AX + (B + 1) * ADX, AY + (B + 1) * ADY) == FG;
    return A + B + 1;
  }
  // Finds a start where no clean end is left. Pixels lying across a narrow stretch are marked U
  // for the time of the search, a marked pixel away from the background is chosen, and the marks
  // are turned back into R, so the caller receives an R pixel.
  bool FindUnrecognizedStart(Integer& AX, Integer& AY)
  {
    bool Changed = false;
    for (Integer X = 0; X < FImage.W(); ++X)
      for (Integer Y = 0; Y < FImage.H(); ++Y) {
        if (FImage.Get(X, Y) != FR)
          continue;
        bool HBounded = false, VBounded = false;
        const Integer HLen = Run(X, Y, 1, 0, HBounded), VLen = Run(X, Y, 0, 1, VBounded);
        // A pixel is marked when its shorter or equal run has background at both ends. In a
        // vertical strip 3 wide and 9 long, HLen is 3 and VLen 9, so the bounded horizontal run
        // marks it.
        if ((HBounded && VLen >= HLen) || (VBounded && HLen >= VLen)) {
          FImage.Set(X, Y, FU);
          Changed = true;
        }
      }
    if (!Changed)
      return false;
    bool Found = false;
    const auto Scan = [&](auto ATest) {
      for (Integer X = 0; X < FImage.W() && !Found; ++X)
        for (Integer Y = 0; Y < FImage.H() && !Found; ++Y)
          if (FImage.Get(X, Y) == FU && BackgroundCount(X, Y) == 0 && ATest(X, Y)) {
            AX = X, AY = Y;
            Found = true;
          }
    };
    // First choice is a marked pixel touching a prepared river, so the new line begins at a
    // confluence. The second scan, which does nothing after a find, takes a tip of the marked
    // pixels: N counts the pixel itself, so 2 means exactly one marked neighbour.
    Scan([&](Integer X, Integer Y) { return ClassCount(X, Y) > 0; });
    Scan([&](Integer X, Integer Y) {
      Integer N = 1;
      FImage.Neighbours(X, Y, [&](Integer NX, Integer NY, Integer, Integer) { N += FImage.Get(NX, NY) == FU ? 1 : 0; });
      return N == 2;
    });
    // Must run even when no start was found, since the tracing recognises R and not U.
    for (Integer X = 0; X < FImage.W(); ++X)
      for (Integer Y = 0; Y < FImage.H(); ++Y)
        if (FImage.Get(X, Y) == FU)
          FImage.Set(X, Y, FR);
    return Found;
  }

  TRvImage FImage;
  Integer FR, FG, FU;
  const TXRiverColorList& FClasses;
};

} // namespace

// ---- lakes and water fields

void TXGlobalMapGenerator::LoadDepthData()
{
  if (!LoadImage(DepthDataFileName))
    return;
  // Starts one above the largest grey, so an image without a coloured pixel leaves it at 256.
  // Black means no lake and is left out, or it would always be the darkest level.
  Integer GMin = 256;
  for (Integer Y = 0; Y < BitMap.Height(); ++Y)
    for (Integer X = 0; X < BitMap.Width(); ++X)
      if (const TColor C = BitMap.GetPixel(X, Y); C != 0)
        GMin = std::min(GMin, Integer(C) / cRvGreyDivisor);
  for (Integer I = 0; I < MapWidth; ++I)
    for (Integer J = 0; J < MapHeight; ++J) {
      if (!CellAllNonBlack(I, J))
        continue;
      // Why MinHeight when the darkest grey is 255: the formula has no depth range to scale by.
      const Single H =
        GMin >= 255 ? MinHeight : Single(MinHeight + (255 - Double(CellGrey(I, J))) * (MaxDepth - MinHeight) / (255 - GMin));
      Heights(I, J) = H;
      // Heights belong to cell corners and run one past the last cell, so the last column and row
      // pass their value on to the map's far edge.
      if (I == MapWidth - 1)
        Heights(MapWidth, J) = H;
      if (J == MapHeight - 1)
        Heights(I, MapHeight) = H;
      DepthMask(I, J) = 1;
      OccupiedMask(I, J) = 1;
    }
}

void TXGlobalMapGenerator::AddWater()
{
  DebugTimeLog("Adding water...");
  if (WaterBlocks < 1 || !FSite)
    return;
  const Single CW = Single(MapWidth) / Single(WaterBlocks), CH = Single(MapHeight) / Single(WaterBlocks);
  for (Integer E = 0; E < WaterBlocks; ++E)
    for (Integer F = 0; F < WaterBlocks; ++F) {
      const Single X0 = Single(E) * CW, X1 = X0 + CW, Y0 = Single(F) * CH, Y1 = Y0 + CH;
      bool Any = false;
      // Rounding outwards makes a block look at cells it covers only in part. With MapWidth 100
      // and 8 blocks, block 1 spans 12.5 to 25 and tests columns 12 to 25.
      for (Integer I = std::max(0, Integer(std::floor(X0))); I <= std::min(MapWidth, Integer(std::ceil(X1))) && !Any; ++I)
        for (Integer J = std::max(0, Integer(std::floor(Y0))); J <= std::min(MapHeight, Integer(std::ceil(Y1))) && !Any; ++J)
          Any = DepthMask(I, J) != 0;
      if (!Any)
        continue;
      // The map counts from 0 at its corner while the site has its origin in the middle, hence the
      // shift by half the map.
      const Single W2 = Single(MapWidth / 2), H2 = Single(MapHeight / 2);
      Single Level = 0, Amplitude = 0;
      if (FSite->AddWaterField(X0 - W2, Y0 - H2, X1 - W2, Y1 - H2, WaterOffset, Level, Amplitude)) {
        // Every field that is added overwrites the range, so the last one decides. TagWaterCells
        // later uses WaterMinY, the level less the amplitude, as its limit.
        WaterMinY = Level - Amplitude;
        WaterMaxY = Level + Amplitude;
        ++WaterFieldCount;
      }
    }
}

void TXGlobalMapGenerator::WaterSmooth()
{
  const Integer R = Integer(std::floor(WaterSmoothRadius));
  const Single F = WaterSmoothFactor;
  for (Integer Pass = 0; Pass < WaterSmoothPasses; ++Pass)
    for (Integer I = 1; I <= MapWidth - 2; ++I)
      for (Integer J = 1; J <= MapHeight - 2; ++J) {
        // Smoothing starts from the dry cells that have at least one water cell among their eight
        // neighbours; the water cells still change where the radius reaches them.
        if (DepthMask(I, J))
          continue;
        bool Shore = false;
        for (Integer A = -1; A <= 1; ++A)
          for (Integer B = -1; B <= 1; ++B)
            Shore = Shore || ((A || B) && DepthMask(I + A, J + B));
        if (!Shore)
          continue;
        for (Integer A = -R; A <= R; ++A)
          for (Integer B = -R; B <= R; ++B) {
            const Integer X = I + A, Y = J + B;
            // Keeps X and Y one step inside the height grid, as the four neighbours are read
            // below. The comparison is strict: with radius 2 the offset (2, 0) gives 4 < 4 and is
            // left out.
            if (X < 1 || X > MapWidth - 1 || Y < 1 || Y > MapHeight - 1 || !(Single(A * A + B * B) < WaterSmoothRadius * WaterSmoothRadius))
              continue;
            // Blends the height with the mean of its four neighbours: with F = 0.5, height 10 and
            // mean 6 it becomes 8. The result is written in place, so later cells read smoothed
            // heights, and points near several shore cells are smoothed several times a pass.
            Heights(X, Y) = (1 - F) * Heights(X, Y) + F * (Heights(X + 1, Y) + Heights(X - 1, Y) + Heights(X, Y + 1) + Heights(X, Y - 1)) / 4;
          }
      }
}

// Derives the mask anew from the heights, which smoothing may have moved across the water level.
// It needs a water field to take the level from, so it belongs after AddWater; without one the
// mask stays as it was. Cells can be cleared as well as set, and the outermost cells are not
// touched.
void TXGlobalMapGenerator::UpdateDepthMask()
{
  Single Level = 0;
  if (!FSite || !FSite->FirstWaterLevel(Level))
    return;
  for (Integer I = 1; I <= MapWidth - 2; ++I)
    for (Integer J = 1; J <= MapHeight - 2; ++J)
      DepthMask(I, J) = Heights(I, J) < Level || Heights(I + 1, J) < Level || Heights(I + 1, J + 1) < Level || Heights(I, J + 1) < Level;
}

void TXGlobalMapGenerator::TagWaterCells()
{
  if (!FSite)
    return;
  for (Integer I = 0; I < MapWidth; ++I)
    for (Integer J = 0; J < MapHeight; ++J) {
      // One corner below the lowest reach of the waves is enough to make the cell water. River
      // cells are tagged whatever their height.
      const bool Low = Heights(I, J) < WaterMinY || Heights(I + 1, J) < WaterMinY || Heights(I, J + 1) < WaterMinY ||
                       Heights(I + 1, J + 1) < WaterMinY;
      if (!Low && RiverMap(I, J) < 0)
        continue;
      for (Integer C = 0; C <= 1; ++C)
        for (Integer D = 0; D <= 1; ++D)
          FSite->SetWorldCellTag(2 * J + D, 2 * I + C, WaterCollisionTag);
    }
}

// ---- river preparation

void TXGlobalMapGenerator::CheckRiverClasses() const
{
  if (!RiverColors.FindByWidth(1))
    throw Exception("No river colour class for width 1");
  Integer K = 0;
  for (const auto& Class : RiverColors) {
    ++K;
    if (Class->Color == RiverColor || Class->Color == BgColor || Class->Color == UnrecognizedColor)
      throw Exception(Format("River colour class %d has the colour of the river, background or unrecognised pixels", K));
  }
}

bool TXGlobalMapGenerator::PrepareRivers()
{
  // Checked before the file is looked for, so wrong colour settings are reported even when there
  // is no image to prepare. False then means that nothing was prepared and the river map file was
  // left alone.
  CheckRiverClasses();
  if (UnpreparedRiversFileName.empty() || !FileStreamExists(UnpreparedRiversFileName))
    return false;
  DebugTimeLog("Preparing rivers...");
  LoadBitmapFile(UnpreparedRiversFileName);
  // The tracer paints over its bitmap, so it gets a copy and BitMap keeps the hand-drawn image.
  TBitmap Work(BitMap.Width(), BitMap.Height());
  for (Integer Y = 0; Y < BitMap.Height(); ++Y)
    for (Integer X = 0; X < BitMap.Width(); ++X)
      Work.SetPixel(X, Y, BitMap.GetPixel(X, Y));
  TRvPreparer(Work, *this).Run();
  std::unique_ptr<TStream> Stream = CreateFileStream(RiverMapFileName, fmCreate);
  if (!Stream)
    throw Exception(RiverMapFileName + ": the river map cannot be written");
  Work.SaveToStream(Stream.get());
  DebugTimeLog("Preparing rivers finished...");
  return true;
}

// ---- river key points

bool TXGlobalMapGenerator::IsRiverPixel(Integer AX, Integer AY) const
{
  // Off the image counts as no river, which lets the neighbour tests below probe past the border.
  if (AX < 0 || AY < 0 || AX >= BitMap.Width() || AY >= BitMap.Height())
    return false;
  const Integer C = Integer(BitMap.GetPixel(AX, AY));
  if (C == BgColor)
    return false;
  for (const auto& Class : RiverColors)
    if (Class->Color == C)
      return true;
  return false;
}

Integer TXGlobalMapGenerator::CountRiverNeighbours(Integer AX, Integer AY) const
{
  Integer N = 0;
  for (Integer DX = -1; DX <= 1; ++DX)
    for (Integer DY = -1; DY <= 1; ++DY)
      N += (DX || DY) && IsRiverPixel(AX + DX, AY + DY) ? 1 : 0;
  return N;
}

// True when a side neighbour is river and has a river pixel beside it across the step, so the
// three form a corner. With (0, 0), (1, 0) and (1, 1) set, (0, 0) is thick. Such corners raise the
// neighbour count without being a fork, so the key point search discounts them.
bool TXGlobalMapGenerator::IsThickRiverPixel(Integer AX, Integer AY) const
{
  if (!IsRiverPixel(AX, AY))
    return false;
  const auto Side = [&](Integer X, Integer Y, Integer DX, Integer DY) {
    return IsRiverPixel(X, Y) && (IsRiverPixel(X + DX, Y + DY) || IsRiverPixel(X - DX, Y - DY));
  };
  return Side(AX - 1, AY, 0, 1) || Side(AX + 1, AY, 0, 1) || Side(AX, AY - 1, 1, 0) || Side(AX, AY + 1, 1, 0);
}

bool TXGlobalMapGenerator::IsStraightRiverPixel(Integer AX, Integer AY) const
{
  bool OneColumn = true, OneRow = true;
  // 2 stands for none seen yet, as offsets run from -1 to 1. Neighbours (-1, 0) and (1, 0) share a
  // row and pass; (-1, -1) and (1, 1) share neither and fail. A pixel without river neighbours
  // passes too.
  Integer Column = 2, Row = 2;
  for (Integer DX = -1; DX <= 1; ++DX)
    for (Integer DY = -1; DY <= 1; ++DY) {
      if (!(DX || DY) || !IsRiverPixel(AX + DX, AY + DY))
        continue;
      OneColumn = OneColumn && (Column == 2 || Column == DX);
      OneRow = OneRow && (Row == 2 || Row == DY);
      Column = DX;
      Row = DY;
    }
  return OneColumn || OneRow;
}

namespace {

// Whether some neighbour of the pixel has the colour that the subset of the pixel's colour names
// (AOf: its source or its mouth colour).
bool RvNeighbourOf(const TXGlobalMapGenerator& AGen, const TXRiverDecalSet* ASet, Integer AX, Integer AY,
                   Integer TXRiverDecalSubset::*AOf)
{
  const TBitmap& B = AGen.BitMap;
  if (!ASet || AX < 0 || AY < 0 || AX >= B.Width() || AY >= B.Height())
    return false;
  const TXRiverDecalSubset* Subset = ASet->FindSubsetByColor(Integer(B.GetPixel(AX, AY)));
  // A negative colour in the subset means that it names none, so nothing can match.
  if (!Subset || Subset->*AOf < 0)
    return false;
  for (Integer DX = -1; DX <= 1; ++DX)
    for (Integer DY = -1; DY <= 1; ++DY) {
      const Integer X = AX + DX, Y = AY + DY;
      if ((DX || DY) && X >= 0 && Y >= 0 && X < B.Width() && Y < B.Height() && Integer(B.GetPixel(X, Y)) == Subset->*AOf)
        return true;
    }
  return false;
}

} // namespace

TXRiverDecalSet* TXGlobalMapGenerator::RiverSet() const
{
  TXDecalSetManager* Sets = FSite ? FSite->DecalSetManager() : nullptr;
  return Sets ? Sets->RiverDecalSetList()->GetItem(0) : nullptr;
}

bool TXGlobalMapGenerator::IsRiverStart(Integer AX, Integer AY) const
{
  return RvNeighbourOf(*this, RiverSet(), AX, AY, &TXRiverDecalSubset::StartRiverColor);
}

bool TXGlobalMapGenerator::IsRiverDelta(Integer AX, Integer AY) const
{
  return RvNeighbourOf(*this, RiverSet(), AX, AY, &TXRiverDecalSubset::DeltaRiverColor);
}

// Turns the prepared river image into linked key points. It consumes BitMap, wiping pixels as
// lines are followed, so the image must be loaded again before another trace. Until the end the
// points are in map units from the corner, which PixelOf relies on to find their pixels.
void TXGlobalMapGenerator::BuildRiverKeyPoints()
{
  TXRiverKeyPointsList& Points = *RiverKeyPoints;
  const Integer W = BitMap.Width(), H = BitMap.Height();
  if (W < 1 || H < 1)
    return;
  // Points already in the list when this is called keep their place; those from here on are
  // shifted to the centred coordinates at the end.
  const Integer First = Points.Count();
  const Double SX = Double(MapWidth) / W, SZ = Double(MapHeight) / H;
  TBitmap& B = BitMap;
  const auto Colour = [&](Integer X, Integer Y) { return Integer(B.GetPixel(X, Y)); };
  const auto Clear = [&](Integer X, Integer Y) {
    if (X >= 0 && Y >= 0 && X < W && Y < H)
      B.SetPixel(X, Y, TColor(BgColor));
  };
  const auto Add = [&](Integer X, Integer Y, Integer AKey) {
    TXRiverKeyPoint* P = Points.NewKeyPoint();
    // The height slot carries the pixel's colour, which LayRivers reads back to find the decal
    // subset. Single holds whole numbers exactly up to 16777216, enough for a colour of three
    // bytes.
    P->SetPosition({Single(X * SX), Single(AKey), Single(Y * SZ)});
    return P;
  };
  const auto PixelOf = [&](const TXTrackNode* P, Integer& X, Integer& Y) {
    X = Integer(std::nearbyint(P->Position.X * W / MapWidth));
    Y = Integer(std::nearbyint(P->Position.Z * H / MapHeight));
  };

  // Junctions, then ends.
  for (Integer X = 0; X < W; ++X)
    for (Integer Y = 0; Y < H; ++Y)
      if (IsRiverPixel(X, Y) && CountRiverNeighbours(X, Y) > 2 && !IsThickRiverPixel(X, Y))
        Add(X, Y, Colour(X, Y));
  for (Integer X = 0; X < W; ++X)
    for (Integer Y = 0; Y < H; ++Y)
      if (IsRiverPixel(X, Y) && CountRiverNeighbours(X, Y) == 1)
        Add(X, Y, Colour(X, Y));
  const Integer N0 = Points.Count();

  // Spurs: short side branches beside a key point are wiped.
  constexpr Integer cSpur = 3;
  // Wiping changes the neighbour counts around it, so the search starts over after each wipe. Each
  // round removes at least one river pixel, so it comes to an end.
  for (bool Found = true; Found;) {
    Found = false;
    for (Integer K = 0; K < N0 && !Found; ++K) {
      Integer PX = 0, PY = 0;
      PixelOf(Points.GetNode(K), PX, PY);
      if (!IsRiverPixel(PX, PY))
        continue;
      std::vector<std::pair<Integer, Integer>> Spurs;
      for (Integer A = -cSpur; A <= cSpur; ++A)
        for (Integer Bo = -cSpur; Bo <= cSpur; ++Bo) {
          const Integer QX = PX + A, QY = PY + Bo;
          if (!(A || Bo) || !IsRiverPixel(QX, QY))
            continue;
          const Integer N = CountRiverNeighbours(QX, QY);
          if (N == 1 || (N == 2 && IsThickRiverPixel(QX, QY)))
            Spurs.emplace_back(QX, QY);
        }
      // A lone tip near a key point is wiped only if the key point has two neighbours; otherwise
      // it may be the end of a river in its own right.
      if (Spurs.size() > 1 || (Spurs.size() == 1 && CountRiverNeighbours(PX, PY) == 2)) {
        for (const auto& [QX, QY] : Spurs)
          Clear(QX, QY);
        Found = true;
      }
    }
  }

  // Lines from every key point at a line's end, each leaving its pixels behind it wiped.
  const Single Merge = Single(3 * SX);
  for (;;) {
    TXRiverKeyPoint* Start = nullptr;
    Integer CX = 0, CY = 0;
    for (Integer K = 0; K < Points.Count() && !Start; ++K) {
      PixelOf(Points.GetNode(K), CX, CY);
      if (IsRiverPixel(CX, CY) && CountRiverNeighbours(CX, CY) == 1)
        Start = Points.GetKeyPoint(K);
    }
    if (!Start)
      break;
    // The flags depend on the colours in BitMap at the start pixel, so they are read before the
    // walk wipes it.
    Start->Start = IsRiverStart(CX, CY);
    Start->Delta = IsRiverDelta(CX, CY);
    Integer LineColour = Colour(CX, CY);
    Double Walked = 0;
    TXRiverKeyPoint* Last = Start;
    Integer EX = CX, EY = CY;
    bool Stepped = false;
    for (;;) {
      Integer NX = 0, NY = 0, NA = 0, NB = 0;
      bool Next = false;
      for (Integer A = -1; A <= 1 && !Next; ++A)
        for (Integer Bo = -1; Bo <= 1 && !Next; ++Bo)
          if ((A || Bo) && IsRiverPixel(CX + A, CY + Bo)) {
            NX = CX + A, NY = CY + Bo, NA = A, NB = Bo;
            Next = true;
          }
      if (!Next) {
        EX = CX, EY = CY;
        break;
      }
      const Integer N = CountRiverNeighbours(NX, NY);
      // The pixel walked from is not wiped yet and counts as one neighbour, so 2 means one way on.
      // 1 is the end of the line and more is a fork; both stop the walk, apart from a thick corner
      // with 3.
      if (!(N == 2 || (N == 3 && IsThickRiverPixel(NX, NY)))) {
        EX = NX, EY = NY;
        break;
      }
      Walked += std::hypot(NA * SX, NB * SZ);
      Clear(CX, CY);
      Stepped = true;
      CX = NX, CY = NY;
      // The new point carries the colour of the stretch behind it. Where colour A meets B, the
      // point falls on the first B pixel with key A, and the next stretch is recorded as B. Walked
      // is in map units, so a diagonal step counts for more than a straight one.
      if (Colour(CX, CY) != LineColour || Walked >= RiverPointsDistance) {
        TXRiverKeyPoint* P = Add(CX, CY, LineColour);
        Points.LinkNodes(Last, P);
        Last = P;
        LineColour = Colour(CX, CY);
        Walked = 0;
      }
    }
    // Why a line that never stepped wipes its start: it would start there again and again.
    if (!Stepped)
      Clear(CX, CY);
    const TVector3f EndPoint{Single(EX * SX), 0, Single(EY * SZ)};
    TXRiverKeyPoint* Target = nullptr;
    for (Integer K = 0; K < Points.Count() && !Target; ++K)
      if (Vec3DistanceXZ(Points.GetNode(K)->Position, EndPoint) < Merge)
        Target = Points.GetKeyPoint(K);
    if (Target && Target->NeighbourCount() > 0) {
      // The line has reached a key point that other lines already use. The leftover straight
      // pixels round the end are wiped, or they could be followed as further short lines.
      for (Integer A = -1; A <= 1; ++A)
        for (Integer Bo = -1; Bo <= 1; ++Bo)
          if ((A || Bo) && IsRiverPixel(EX + A, EY + Bo) && IsStraightRiverPixel(EX + A, EY + Bo))
            Clear(EX + A, EY + Bo);
    } else if (!Target) {
      const Integer Key = IsRiverPixel(EX, EY) ? Colour(EX, EY) : LineColour;
      Target = Add(EX, EY, Key);
      Target->Start = IsRiverStart(EX, EY);
      Target->Delta = IsRiverDelta(EX, EY);
    }
    Points.LinkNodes(Last, Target);
  }

  for (Integer K = First; K < Points.Count(); ++K) {
    TXTrackNode* P = Points.GetNode(K);
    P->SetPosition({P->Position.X - Single(MapWidth) / 2, P->Position.Y, P->Position.Z - Single(MapHeight) / 2});
  }
  // A line shorter than the merge distance can end on the very point it began at, which would
  // leave that point linked to itself.
  for (Integer K = 0; K < Points.Count(); ++K)
    Points.GetNode(K)->RemoveNeighbour(Points.GetNode(K));
  Points.MergeNearNodes(1);
}

// ---- the river stage

Integer TXGlobalMapGenerator::TipRiverKeyPoints()
{
  // Why not SetupPlayer alone: it clears a player it finds, and the forest laid is kept.
  TXPlayers* Players = FSite ? FSite->Players() : nullptr;
  TXPlayer* Found = Players ? Players->FindPlayerByName(ForestPlayerName) : nullptr;
  ForestPlayer = Found ? Found : SetupPlayer(ForestPlayerName, ForestPlayerRace);
  // ForestPlayer can be null when there is no site or the player cannot be set up, and no trunk is
  // placed then. Trunks that could not be created are missing from the count returned.
  if (!ForestPlayer || !RiverKeyPoints)
    return 0;
  Integer Made = 0;
  for (Integer I = 0; I < RiverKeyPoints->Count(); ++I)
    if (TXGameObject* Tip = ForestPlayer->CreateGameObject("forest", "pine.trunk", RiverKeyPoints->GetKeyPoint(I)->Position)) {
      Tip->Scale()->Scale(0.3f);
      ++Made;
    }
  return Made;
}

void TXGlobalMapGenerator::AddRivers()
{
  DebugTimeLog("Adding rivers...");
  // Results of an earlier run are dropped even if no river map is named, so that the new ones are
  // not added to them.
  Rivers.clear();
  TXDecalSetManager* Sets = FSite ? FSite->DecalSetManager() : nullptr;
  if (Sets)
    Sets->LaidRiverDecals.clear();
  // Why an empty name is no error: a map without rivers names no river map.
  if (!RiverMapFileName.empty()) {
    // Loading again here is needed even right after PrepareRivers, which leaves the unprepared
    // image in BitMap.
    if (!LoadBitmapFile(RiverMapFileName))
      throw Exception(RiverMapFileName + ": the river map cannot be opened");
    TXRiverDecalSet* Set = RiverSet();
    if (Sets && Set) {
      RiverKeyPoints->Clear();
      RiverDecalFirstInd = DecalCount();
      if (LoadRivers)
        LoadRiverKeyPoints(*RiverKeyPoints, RiverKeyPointsFileName);
      if (GetRiverPoints)
        BuildRiverKeyPoints();
      LayRivers(*Sets, *Set);
      // The range includes both ends. If no decal is laid, the last index is one below the first,
      // which makes the range empty.
      RiverDecalLastInd = DecalCount() - 1;
    }
  }
  for (Integer I = 0; I < MapWidth; ++I)
    for (Integer J = 0; J < MapHeight; ++J)
      if (RiverMap(I, J) >= 0)
        OccupiedMask(I, J) = 1;
}

// Lays one chain of decals per walk through the key point graph until no start is left. Every walk
// marks at least one point that was unmarked, so the loop ends.
void TXGlobalMapGenerator::LayRivers(TXDecalSetManager& ASets, TXRiverDecalSet& ASet)
{
  TXRiverKeyPointsList& Points = *RiverKeyPoints;
  // Why a walked flag beside the decals: a walk whose chain came out short gives its points no
  // decal, and must not be walked again.
  std::vector<char> Walked(size_t(Points.Count()), 0);
  const auto Index = [&](const TXTrackNode* P) { return Points.IndexOfNode(P); };
  const auto HasDecal = [&](const TXTrackNode* P) {
    const Integer K = Index(P);
    return K >= 0 && (Walked[size_t(K)] || static_cast<const TXRiverKeyPoint*>(P)->DecalIndex >= 0);
  };
  const auto SubsetIndex = [&](const TXTrackNode* P) { return ASet.IndexOfSubsetByColor(Integer(std::nearbyint(P->Position.Y))); };
  for (;;) {
    TXRiverKeyPoint* Start = nullptr;
    // Branches of rivers already laid come first, so that a tributary starts from a point whose
    // decal it can connect to. Only when there are none does a new river begin.
    for (Integer K = 0; K < Points.Count() && !Start; ++K) {
      TXRiverKeyPoint* P = Points.GetKeyPoint(K);
      if (P->DecalIndex < 0)
        continue;
      for (Integer L = 0; L < P->NeighbourCount(); ++L)
        if (const TXTrackNode* N = P->GetNeighbour(L); N && !HasDecal(N))
          Start = P;
    }
    if (!Start) {
      // New rivers begin at a loose end, the one with the highest subset index. Starting at -2
      // lets even an index of -1 be chosen.
      Integer Best = -2;
      for (Integer K = 0; K < Points.Count(); ++K) {
        TXRiverKeyPoint* P = Points.GetKeyPoint(K);
        if (!HasDecal(P) && P->NeighbourCount() == 1 && SubsetIndex(P) > Best) {
          Best = SubsetIndex(P);
          Start = P;
        }
      }
    }
    if (!Start)
      break;

    // The walk: straight on where it can, preferring the widest stretch.
    std::vector<TXRiverKeyPoint*> Walk{Start};
    Walked[size_t(Index(Start))] = 1;
    TXTrackNode* Previous = Start;
    TXTrackNode* Current = Start;
    for (bool FirstStep = true;; FirstStep = false) {
      TXTrackNode* Chosen = nullptr;
      Single Least = 3.4e38f;
      Integer Widest = -2;
      for (Integer L = 0; L < Current->NeighbourCount(); ++L) {
        TXTrackNode* N = Current->GetNeighbour(L);
        if (!N || N == Previous || HasDecal(N))
          continue;
        // There is no earlier direction to compare with on the first step, as Previous is still
        // the start itself, so the first free neighbour is taken.
        if (FirstStep) {
          Chosen = N;
          break;
        }
        if (SubsetIndex(N) > Widest) {
          Widest = SubsetIndex(N);
          // Resetting Least lets a neighbour with a higher subset index replace the one chosen
          // before it, however sharp its bend.
          Least = 3.4e38f;
        }
        using namespace XVecOps;
        // The sign is dropped so that left and right bends weigh the same; 0 is straight on.
        const Single Angle = std::fabs(Vec3SignedAngleDeg(Current->Position - Previous->Position, N->Position - Current->Position));
        if (Angle < Least) {
          Least = Angle;
          Chosen = N;
        }
      }
      if (!Chosen)
        break;
      Walk.push_back(static_cast<TXRiverKeyPoint*>(Chosen));
      Walked[size_t(Index(Chosen))] = 1;
      Previous = Current;
      Current = Chosen;
    }

    TAffineVectorList Course;
    for (const TXRiverKeyPoint* P : Walk)
      Course.Add(P->Position);
    const Integer Before = Integer(ASets.LaidRiverDecals.size());
    ASets.PutRiverDecals(ASet.Name, Course, Start->DecalIndex, Walk.front()->Start, Walk.front()->Delta, Walk.back()->Start,
                         Walk.back()->Delta, Start->Reversed != 0, true);
    Rivers.push_back({Integer(Walk.size()), Integer(ASets.LaidRiverDecals.size()) - Before});
    // The placed lists are matched to the walk by position, so a chain of another length cannot be
    // assigned. The points keep no decal, and their Walked flags stop a second try.
    if (ASets.PlacedDecals.size() != Walk.size())
      continue;
    for (size_t K = 0; K < Walk.size(); ++K) {
      TXRiverKeyPoint* P = Walk[K];
      // A branch starts at a point that belongs to an earlier river; it keeps that river's decal.
      if (P->DecalIndex >= 0)
        continue;
      P->DecalIndex = ASets.PlacedRiverIndices[K];
      P->Decal = ASets.PlacedDecals[K];
      P->DecalInfo = ASets.PlacedRiverInfos[K];
      P->Reversed = Byte(ASets.PlacedFlags[K]);
    }
  }
}
