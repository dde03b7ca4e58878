/*
 * Keeps the ring of eight grids around a map sized, filled, joined and stored. The width, step and
 * enable setters and the stream reader change the ring's measures and lay it out again, and a
 * changed width is announced to the listener. Brush calls take one map position, turn it into each
 * region's own coordinates and pass it on. Changes inside a grid come back through its callback as
 * bits in that region's flags, and a change of kind 0 also withdraws the matched state set by
 * MatchEdges. The tables, the stream and the image handlers share one region order.
 */
#include "game/terrain/terrain_borders.h"

#include <cmath>

#include "game/terrain/terrain.h"
#include "game/terrain/terrain_data.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/graph.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/textures.h"
#include "rtl/format.h"
#include "rtl/streams.h"

// Indexed by TXBorderRegion, so the names must stay in the order of that enum.
const char* const BorderRegionNames[cBorderRegionCount] = {"LT", "MT", "RT", "LM", "RM", "LB", "MB", "RB"};

namespace {

// The order regions are resized, filled and given relief in.
const Integer BorderWorkOrder[cBorderRegionCount] = {brLT, brRT, brRB, brLB, brMT, brMB, brLM, brRM};

// Joins A on the left to B on its right, where A's last column and B's column 0 are the same line
// of vertices. Each shared vertex takes the mean of the two edge columns and the column beside
// each, over rows I - 1 to I + 1: 12 samples inside, 8 at either end. Results are written as the
// loop goes, so the samples from row I - 1 are already averaged. Both grids need the same number
// of rows, because the lower end is tested against B's count.
void MatchColumnEdge(TXTerrainDataLite& A, TXTerrainDataLite& B)
{
  const Integer C = A.Height(), Rows = A.Width(), BLast = B.Width();
  for (Integer I = 0; I <= Rows; ++I) {
    Single Sum = 0;
    Integer N = 0;
    for (Integer K = I - 1; K <= I + 1; ++K) {
      if (K < I && I == 0)
        continue;
      if (K > I && I == BLast)
        continue;
      Sum += A.GetVertexHeight(K, C);
      Sum += B.GetVertexHeight(K, 0);
      Sum += A.GetVertexHeight(K, C - 1);
      Sum += B.GetVertexHeight(K, 1);
      N += 4;
    }
    const Single V = Sum / Single(N);
    A.SetVertexHeight(I, C, V);
    B.SetVertexHeight(I, 0, V);
  }
}

// The same mean turned by ninety degrees: A lies above B, and A's last row coincides with B's row
// 0. Here the two grids need equal column counts.
void MatchRowEdge(TXTerrainDataLite& A, TXTerrainDataLite& B)
{
  const Integer R = A.Width(), Cols = A.Height(), BLast = B.Height();
  for (Integer J = 0; J <= Cols; ++J) {
    Single Sum = 0;
    Integer N = 0;
    for (Integer K = J - 1; K <= J + 1; ++K) {
      if (K < J && J == 0)
        continue;
      if (K > J && J == BLast)
        continue;
      Sum += A.GetVertexHeight(R, K);
      Sum += B.GetVertexHeight(0, K);
      Sum += A.GetVertexHeight(R - 1, K);
      Sum += B.GetVertexHeight(1, K);
      N += 4;
    }
    const Single V = Sum / Single(N);
    A.SetVertexHeight(R, J, V);
    B.SetVertexHeight(0, J, V);
  }
}

void BorderReadHeader(TStream* AStream, Single& AWidth, Single& AStep)
{
  // The header is two singles of four bytes each.
  if (AStream->BytesLeft() < 8)
    throw ETerrainData("Terrain borders block: the stream ends before the width and step");
  AWidth = AStream->ReadSingle();
  AStep = AStream->ReadSingle();
  if (!std::isfinite(AWidth) || !std::isfinite(AStep))
    throw ETerrainData("Terrain borders block: the width or the step is not a finite number");
  // A step below 1, even a negative one, passes these checks; ReadFromStream raises it to 1
  // afterwards.
  if (AWidth < 0 || AWidth > Single(cTerrainLiteMaxSide))
    throw ETerrainData(Format("Terrain borders block: width %g is outside 0..%d", Double(AWidth), cTerrainLiteMaxSide));
  // Disabled borders are two steps wide.
  if (AStep > Single(cTerrainLiteMaxSide / 2))
    throw ETerrainData(Format("Terrain borders block: step %g is above %d", Double(AStep), cTerrainLiteMaxSide / 2));
}

}  // namespace

const TMetaClass& TXTerrainBorders::StaticClass()
{
  using C = TXTerrainBorders;
  // Width, Step and Enabled go through their setters, so changing them as properties resizes and
  // announces like a direct call. The grids and height fields are registered without a setter
  // because this object creates them itself.
  static const TMetaClass M(
      "TXTerrainBorders", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXTerrainBorders>(),
      {ObjectProperty<C>("Terrain", &C::Terrain, &C::SetTerrain), FloatProperty<C>("Width", &C::Width, &C::SetWidth),
       FloatProperty<C>("Step", &C::Step, &C::SetStep),
       BooleanProperty<C>("DLEnabled", &C::DLEnabled, [](C& AB, bool AValue) { AB.DLEnabled = AValue; }),
       ObjectProperty<C>("LTData", &C::LTData, nullptr), ObjectProperty<C>("MTData", &C::MTData, nullptr),
       ObjectProperty<C>("RTData", &C::RTData, nullptr), ObjectProperty<C>("LMData", &C::LMData, nullptr),
       ObjectProperty<C>("RMData", &C::RMData, nullptr), ObjectProperty<C>("LBData", &C::LBData, nullptr),
       ObjectProperty<C>("MBData", &C::MBData, nullptr), ObjectProperty<C>("RBData", &C::RBData, nullptr),
       ObjectProperty<C>("LTHF", &C::LTHF, nullptr), ObjectProperty<C>("MTHF", &C::MTHF, nullptr),
       ObjectProperty<C>("RTHF", &C::RTHF, nullptr), ObjectProperty<C>("LMHF", &C::LMHF, nullptr),
       ObjectProperty<C>("RMHF", &C::RMHF, nullptr), ObjectProperty<C>("LBHF", &C::LBHF, nullptr),
       ObjectProperty<C>("MBHF", &C::MBHF, nullptr), ObjectProperty<C>("RBHF", &C::RBHF, nullptr),
       FloatProperty<C>("PolygonOffsetX", &C::PolygonOffsetX, [](C& AB, Single AValue) { AB.PolygonOffsetX = AValue; }),
       FloatProperty<C>("PolygonOffsetY", &C::PolygonOffsetY, [](C& AB, Single AValue) { AB.PolygonOffsetY = AValue; }),
       BooleanProperty<C>("Enabled", &C::Enabled, &C::SetEnabled)});
  return M;
}

TXTerrainBorders::TXTerrainBorders(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  SetVisibilityCulling(vcNone);
  IncludeObjectStyle(osDirectDraw);
  IncludeObjectStyle(osNoVisibilityCulling);
  for (Integer R = 0; R < cBorderRegionCount; ++R) {
    FRegions[size_t(R)] = std::make_unique<TXTerrainDataLite>();
    // The index is captured by value, so each grid reports under its own region number.
    FRegions[size_t(R)]->OnChanged = [this, R](TXTerrainDataLite*, Integer, Integer, Integer AKind) {
      RegionChanged(R, AKind);
    };
  }
  for (Integer R = 0; R < cBorderRegionCount; ++R) {
    TQVRHeightField* HF = AddNewChild<TQVRHeightField>();
    FHeightFields[size_t(R)] = HF;
    HF->Direction()->SetVector(0, 1, 0);
    HF->Up()->SetVector(0, 0, 1);
    HF->IncludeObjectStyle(osDirectDraw);
    HF->SetOptions({hfoTextureCoordinates});
    HF->SetOnGetHeight([this, R](Single AX, Single AY, Single& AZ, TVector4f&, TTexPoint& ATex) {
      RegionHeight(R, AX, AY, AZ, ATex);
    });
    TQVRMaterial* M = HF->Material();
    M->SetRegUserEnabled(false);
    M->SetNotifyTexEnabled(false);
    TQVRTexture* T = M->GetTexture();
    T->SetTextureFormat(tfRGB);
    T->SetMinFilter(miLinearMipmapLinear);
    T->SetMagFilter(maLinear);
    T->SetCompression(tcNone);
    T->SetDisabled(false);
    T->SetTextureMode(tmModulate);
    M->SetBlendingMode(bmOpaque);
    const TVector4f White{1, 1, 1, 1};
    M->FrontProperties()->Diffuse()->SetColor(White);
    M->GetBackProperties()->Diffuse()->SetColor(White);
    using THandler = void (TXTerrainBorders::*)(TQVRTexture*, Cardinal);
    // Indexed by region number like the enum; a handler out of place would fill another region's
    // texture.
    static constexpr THandler Handlers[cBorderRegionCount] = {
        &TXTerrainBorders::CreateLTImage, &TXTerrainBorders::CreateMTImage, &TXTerrainBorders::CreateRTImage,
        &TXTerrainBorders::CreateLMImage, &TXTerrainBorders::CreateRMImage, &TXTerrainBorders::CreateLBImage,
        &TXTerrainBorders::CreateMBImage, &TXTerrainBorders::CreateRBImage};
    // The handler keeps a pointer to this object, which is why the destructor has to take it off
    // again.
    T->OnUploadImage = [this, H = Handlers[R]](TQVRTexture* ATexture, Cardinal ATarget) { (this->*H)(ATexture, ATarget); };
    FFrameBuffers[size_t(R)] = std::make_unique<TQVRFBOHandle>();
    // Bits 0 and 1 start set, so a new region counts as changed in kinds 0 and 1.
    FFlags[size_t(R)] = 3;
  }
}

TXTerrainBorders::~TXTerrainBorders()
{
  // The textures belong to height fields that are scene children and are not deleted here, so
  // their handlers are detached before this object's members go. Each height field must still
  // exist at this point.
  for (TQVRHeightField* HF : FHeightFields)
    HF->Material()->GetTexture()->OnUploadImage = nullptr;
}

TXTerrainDataLite* TXTerrainBorders::Region(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < cBorderRegionCount ? FRegions[size_t(AIndex)].get() : nullptr;
}

void TXTerrainBorders::RegionChanged(Integer ARegion, Integer AKind)
{
  // The flags are one byte with a bit per kind, so a kind outside 0..7 has no place in them. Kind
  // 2, for example, sets the value 4.
  if (AKind < 0 || AKind > 7)
    return;
  FFlags[size_t(ARegion)] |= Byte(1 << AKind);
  if (AKind == 0)
    FEdgesMatched = false;
}

// Corners are Width x Width, the top and bottom regions take the map's width as columns, and the
// left and right ones take its height as rows. With a width of 128 and a 256 x 192 map, MT is 128
// x 256 and LM is 192 x 128. Without a terrain the map sides count as 0.
void TXTerrainBorders::RegionSize(Integer AIndex, Integer& ARows, Integer& AColumns) const
{
  const Integer Wr = FloatRound(FWidth);      // out of range: the integer indefinite, which no grid takes
  const Integer Wt = FTerrain ? FTerrain->Width() : 0, Ht = FTerrain ? FTerrain->Height() : 0;
  ARows = Wr;
  AColumns = Wr;
  if (AIndex == brMT || AIndex == brMB)
    AColumns = Wt;
  else if (AIndex == brLM || AIndex == brRM)
    ARows = Ht;
}

void TXTerrainBorders::SetWidth(Single AValue)
{
  if (AValue == FWidth)
    return;
  FWidth = AValue;
  UpdateLayout();
  ResizeRegions();
  NotifyWidth();
}

void TXTerrainBorders::SetStep(Single AValue)
{
  // Clamped before the comparison, so that asking for 0.5 while the step is 1 changes nothing.
  AValue = std::max(1.0f, AValue);
  if (AValue == FStep)
    return;
  FStep = AValue;
  UpdateLayout();
}

// Unlike the single setters this has no test for equal values: with a terrain set, calling it with
// the present width and step still resizes the regions and resets their tiles to 0.
void TXTerrainBorders::SetWidthAndStep(Single AWidth, Single AStep)
{
  FWidth = AWidth;
  FStep = std::max(1.0f, AStep);
  ResizeRegions();
  UpdateLayout();
  NotifyWidth();
}

// For use when the width stays but the regions must be fitted anew; the width listener is not
// called.
void TXTerrainBorders::LayoutAndResize()
{
  UpdateLayout();
  ResizeRegions();
}

void TXTerrainBorders::ResizeRegions()
{
  if (!FTerrain)
    return;
  for (Integer R : BorderWorkOrder) {
    Integer Rows = 0, Columns = 0;
    RegionSize(R, Rows, Columns);
    FRegions[size_t(R)]->SetSize(Rows, Columns);
    FRegions[size_t(R)]->FillTiles(0);
  }
}

// Disabling shrinks the ring to two steps instead of freeing it, and enabling widens it to the
// longer side of the map. Both resizes clear the regions, so painted ground does not survive being
// switched off and on.
void TXTerrainBorders::SetEnabled(bool AValue)
{
  if (AValue == FEnabled)
    return;
  if (!AValue) {
    // FEnabled is still true here, so with a step of 16 the listener hears 32 first, and then 0
    // from the call at the end.
    SetWidthAndStep(2 * FStep, FStep);
    SetVisible(false);
  } else {
    // A 256 x 192 map gives a width of 256. Without a terrain the present width is kept and
    // nothing is resized.
    const Single M = FTerrain ? Single(std::max(FTerrain->Width(), FTerrain->Height())) : FWidth;
    if (M != FWidth)
      SetWidthAndStep(M, FStep);
    SetVisible(true);
  }
  // Set before the last NotifyWidth because EffectiveWidth depends on it; on enabling, the notice
  // from the resize above still carries 0.
  FEnabled = AValue;
  NotifyWidth();
}

void TXTerrainBorders::FillTiles(Byte ATile)
{
  if (!FTerrain)
    return;
  for (Integer R : BorderWorkOrder)
    FRegions[size_t(R)]->FillTiles(ATile);
}

void TXTerrainBorders::RegenerateHeights()
{
  if (!FTerrain)
    return;
  for (Integer R : BorderWorkOrder)
    FRegions[size_t(R)]->RegenerateHeights();
}

void TXTerrainBorders::MatchEdges()
{
  if (!FTerrain || !FTerrain->TerrainData())
    return;
  auto G = [this](Integer R) -> TXTerrainDataLite& { return *FRegions[size_t(R)]; };
  // Neighbouring regions are averaged first and the map's heights are written over them
  // afterwards. The other way round, the means would move vertices that have to equal the map's
  // edge.
  MatchColumnEdge(G(brLT), G(brMT));
  MatchColumnEdge(G(brMT), G(brRT));
  MatchColumnEdge(G(brLB), G(brMB));
  MatchColumnEdge(G(brMB), G(brRB));
  MatchRowEdge(G(brLT), G(brLM));
  MatchRowEdge(G(brLM), G(brLB));
  MatchRowEdge(G(brRT), G(brRM));
  MatchRowEdge(G(brRM), G(brRB));
  const TXTerrainData& D = *FTerrain->TerrainData();
  const Integer Wt = D.Width(), Ht = D.Height();
  // Each corner region touches the map in a single vertex. Region rows run down while map vertex
  // rows run up, so LT's last row and column meet map vertex (0, Ht).
  G(brLT).SetVertexHeight(G(brLT).Width(), G(brLT).Height(), D.GetVertexHeight(0, Ht));
  G(brRT).SetVertexHeight(G(brRT).Width(), 0, D.GetVertexHeight(Wt, Ht));
  G(brRB).SetVertexHeight(0, 0, D.GetVertexHeight(Wt, 0));
  G(brLB).SetVertexHeight(0, G(brLB).Height(), D.GetVertexHeight(0, 0));
  for (Integer I = 0; I <= G(brMT).Height(); ++I)
    G(brMT).SetVertexHeight(G(brMT).Width(), I, D.GetVertexHeight(I, Ht));
  for (Integer I = 0; I <= G(brMB).Height(); ++I)
    G(brMB).SetVertexHeight(0, I, D.GetVertexHeight(I, 0));
  // Row K of a side region lies at map vertex row Ht - K: row 0 is the map's top edge and the last
  // row its bottom edge. The region must have as many rows as the map is high.
  for (Integer K = 0; K <= G(brLM).Width(); ++K)
    G(brLM).SetVertexHeight(K, G(brLM).Height(), D.GetVertexHeight(0, G(brLM).Width() - K));
  for (Integer K = 0; K <= G(brRM).Width(); ++K)
    G(brRM).SetVertexHeight(K, 0, D.GetVertexHeight(Wt, G(brRM).Width() - K));
  // Set last, since a change of kind 0 reported by the writes above would clear it again.
  FEdgesMatched = true;
}

// One scratch grid reads the eight regions in turn, each replacing the one before, so the block
// gets the same parsing as a real load while no border object is touched.
void TXTerrainBorders::SkipBlock(TStream* AStream)
{
  Single Width = 0, Step = 0;
  BorderReadHeader(AStream, Width, Step);
  TXTerrainDataLite Probe;
  for (Integer R = 0; R < cBorderRegionCount; ++R)
    Probe.ReadFromStream(AStream);
}

void TXTerrainBorders::ReadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  // The block is read twice: once as a trial, then from the same start into the regions. If the
  // trial fails the stream goes back to the start and the borders keep their old contents.
  const Int64 Start = AStream->Position();
  try {
    SkipBlock(AStream);
  } catch (...) {
    AStream->SetPosition(Start);
    throw;
  }
  AStream->SetPosition(Start);
  Single Width = 0, Step = 0;
  BorderReadHeader(AStream, Width, Step);
  // Why not SetWidthAndStep: each region reads its whole grid, so sizing and clearing them first
  // is wasted; the width is announced once they hold it.
  FWidth = Width;
  FStep = std::max(1.0f, Step);
  UpdateLayout();
  for (const auto& Region : FRegions) {
    // The callback is taken off while the grid loads and put back afterwards, so loading reports
    // no single changes; the flags are set for all regions below instead.
    const auto Changed = std::move(Region->OnChanged);
    Region->OnChanged = nullptr;
    Region->ReadFromStream(AStream);
    Region->OnChanged = Changed;
  }
  for (Byte& F : FFlags)
    F = 3;
  FEdgesMatched = false;
  // The block holds no enabled flag, so a loaded ring is switched on whatever its state was
  // before.
  FEnabled = true;
  SetVisible(true);
  NotifyWidth();
}

// Regions are written in index order, LT to RB, the order in which ReadFromStream and SkipBlock
// take them.
void TXTerrainBorders::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteSingle(FWidth);
  AStream->WriteSingle(FStep);
  for (const auto& Region : FRegions)
    Region->WriteToStream(AStream);
}

// ---- Brushes

// Each region with the map's centred vertex (A, B) in its own centred coordinates, in the order
// LT, MT, RT, LM, RM, LB, MB, RB.
template <class F> void TXTerrainBorders::ForEachBrushRegion(Integer A, Integer B, F AVisit)
{
  if (!FTerrain)
    return;
  // HX and HY are the distances from the map's centre to the centres of the surrounding regions.
  // With a width of 128 and a 256 x 256 map both are 192.
  const Integer Wt = Integer(std::trunc(FWidth));
  const Integer HX = (Wt + FTerrain->Width()) / 2, HY = (Wt + FTerrain->Height()) / 2;
  // Rows count downwards while B counts upwards, hence the minus signs. In that 256 x 256 example,
  // map vertex (-130, 10) becomes row -10, column 62 of LM, two columns left of the map's edge at
  // column 64. All eight regions are visited, including those the position lies outside of.
  const Integer Rows[cBorderRegionCount] = {HY - B, HY - B, HY - B, -B, -B, -B - HY, -B - HY, -B - HY};
  const Integer Cols[cBorderRegionCount] = {A + HX, A, A - HX, A + HX, A - HX, A + HX, A, A - HX};
  for (Integer R = 0; R < cBorderRegionCount; ++R)
    AVisit(*FRegions[size_t(R)], Rows[R], Cols[R]);
}

void TXTerrainBorders::RaiseBrush(Integer A, Integer B, Single AValue, Byte AR, bool AFlag)
{
  ForEachBrushRegion(A, B, [&](TXTerrainDataLite& G, Integer R, Integer C) { G.RaiseHeights(R, C, AValue, AR, AFlag); });
}

void TXTerrainBorders::LowerBrush(Integer A, Integer B, Single AValue, Byte AR, bool AFlag)
{
  ForEachBrushRegion(A, B, [&](TXTerrainDataLite& G, Integer R, Integer C) { G.LowerHeights(R, C, AValue, AR, AFlag); });
}

void TXTerrainBorders::RandomHeightBrush(Integer A, Integer B, Single AValue, Byte AR, bool AFlag)
{
  ForEachBrushRegion(A, B, [&](TXTerrainDataLite& G, Integer R, Integer C) { G.RandomHeights(R, C, AValue, AR, AFlag); });
}

// Picking (AApply false) reads the height only in the regions that hold the centre.
void TXTerrainBorders::PlateauBrush(Integer A, Integer B, bool AApply, Byte AR, bool AFlag)
{
  ForEachBrushRegion(A, B, [&](TXTerrainDataLite& G, Integer R, Integer C) {
    if (AApply || G.ContainsVertex(R, C))
      G.PlateauHeights(R, C, AApply, AR, AFlag);
  });
}

void TXTerrainBorders::SmoothBrush(Integer A, Integer B, Byte AR, bool AFlag)
{
  ForEachBrushRegion(A, B, [&](TXTerrainDataLite& G, Integer R, Integer C) { G.SmoothHeights(R, C, AR, AFlag); });
}

void TXTerrainBorders::PaintTiles(const TXPaintBrush& ABrush, bool AApply, Single AX, Single AY)
{
  // Strokes that do not apply, have no tile or carry a ramp leave the borders alone.
  if (!FTerrain || !AApply || ABrush.tileBrush < 0 || ABrush.ramp != 0)
    return;
  TXLevelOperation Op;
  Op.Mode = lmTiles;
  Op.Target = ABrush.tileBrush;
  Op.Size = ABrush.size;
  Op.Round = ABrush.round;
  // Positions are in half tiles counted from each region's low corner, two per cell. With a width
  // of 128 and a 256 x 256 map, the plane point (-130, 10) gives Middle 276 and Left 252, inside
  // LM's 512 x 256 points, while Centre is -4 and so falls outside MT and MB.
  const Single Wt = Single(FTerrain->Width()), Ht = Single(FTerrain->Height()), Tw2 = std::trunc(2 * FWidth);
  const Single Top = 2 * AY - Ht, Middle = 2 * AY + Ht, Bottom = Tw2 + 2 * AY + Ht;
  const Single Left = Tw2 + 2 * AX + Wt, Centre = 2 * AX + Wt, Right = 2 * AX - Wt;
  const Single Rows[cBorderRegionCount] = {Top, Top, Top, Middle, Middle, Bottom, Bottom, Bottom};
  const Single Cols[cBorderRegionCount] = {Left, Centre, Right, Left, Right, Left, Centre, Right};
  for (Integer R = 0; R < cBorderRegionCount; ++R) {
    // Rounding down keeps a point just before the region outside it: -0.5 becomes -1, where
    // truncation would give 0, the first point.
    Op.A = FloatFloor(Rows[R]);
    Op.B = FloatFloor(Cols[R]);
    FRegions[size_t(R)]->PaintTiles(Op);
  }
}

void TXTerrainBorders::NormalizeToStep()
{
  for (const auto& Region : FRegions)
    NormalizeRegion(*Region);
}

// Works in place because a vertex's new height depends on the corners of its step cell alone, and
// a corner lies on its own plane and so keeps its height but for rounding.
void TXTerrainBorders::NormalizeRegion(TXTerrainDataLite& AGrid)
{
  const Integer S = std::max(1, FloatRound(FStep));
  for (Integer I = 0; I < AGrid.Width(); ++I)
    for (Integer J = 0; J < AGrid.Height(); ++J) {
      // A and B are the offsets within the cell, I0, J0 its low corner and I1, J1 its high one.
      // With S = 16, vertex (20, 35) has offsets 4 and 3 in the cell from (16, 32) to (32, 48).
      const Integer A = I % S, B = J % S, I0 = I - A, J0 = J - B, I1 = I0 + S, J1 = J0 + S;
      const auto P = [&](Integer AI, Integer AJ) {
        return TVector3f{Single(AI), AGrid.GetVertexHeight(AI, AJ), Single(AJ)};
      };
      // The diagonal from the low to the high corner splits the cell, and this picks the vertex's
      // side. For offsets 4 and 3 at step 16, 16 + 4 - 3 = 17 is above 16, so the third point is
      // (I1, J0). A vertex on the diagonal gets the same height from either triangle.
      const TVector3f P3 = Single(S + A - B) > FStep ? P(I1, J0) : P(I0, J1);
      TVector4f Plane;
      PlaneFromPoints(P(I1, J1), P(I0, J0), P3, Plane);
      // The height comes from solving the plane equation for Y, which needs a divisor other than
      // 0.
      if (Plane.Y != 0)
        AGrid.SetVertexHeight(I, J, -(Plane.X * Single(I) + Plane.Z * Single(J) + Plane.W) / Plane.Y);
    }
}
