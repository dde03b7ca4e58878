// cover_pass.cpp - the height field's ground-cover pass: each frame the cells around the camera
// derive their cover instances from their coordinates, tile, season and distance, so a cell always
// shows the same instances, and all of them go out in one triangle batch.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/terrain/cover_manager.h"
#include "game/terrain/cover_mesh.h"
#include "game/terrain/height_field.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/tile_block.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/render_statistics.h"

namespace {

// The densest cover a cell takes per object: a tiny spacing in a file cannot stall the frame.
constexpr Double cMaxCoverPerCell = 256;
constexpr Integer cMaxCoverSlots = 25;

// Integer products of the placement formulas wrap as 32-bit values, computed unsigned.
Integer CoverWrap(std::int64_t A, std::int64_t B)
{
  return Integer(std::int32_t(std::uint32_t(std::uint64_t(A)) * std::uint32_t(std::uint64_t(B))));
}

Single CoverFrac(Single AV)
{
  return AV - std::trunc(AV);
}

// How many instances stand in cell (AH, AI) at ADensity: the whole part, and one more in a fixed
// fraction of the cells when the density is below 1.
Integer CoverCount(Single ADensity, Integer AH, Integer AI)
{
  if (!(ADensity > 0))
    return 0;
  Integer N = Integer(std::min<Double>(std::trunc(ADensity), cMaxCoverPerCell));
  if (ADensity < 1 && CoverFrac(ADensity) > std::fabs(CoverFrac(Single(AH + AI) * ADensity)))
    ++N;
  return N;
}

// The density of a spacing: its inverse square.
Single DensityOf(Single ASpacing)
{
  // Why 0 for a zero spacing: its inverse is a division by zero, which no cover file gives a meaning.
  if (ASpacing == 0)
    return 0;
  const Single S = 1 / ASpacing;
  return S * S;
}

TVector3f CoverNormalised(const TVector3f& AV)
{
  const Single L = std::sqrt(AV.X * AV.X + AV.Y * AV.Y + AV.Z * AV.Z);
  return L > 0 ? TVector3f{AV.X / L, AV.Y / L, AV.Z / L} : AV;
}

// Whether any tile's cover holds an object the pass can place in season ASeason.
bool CoverOfSeason(const TXCoverLibrary& ATiles, Integer ASeason)
{
  for (Integer T = 0; T < ATiles.Count(); ++T) {
    const TXCoverObjLibrary& Entry = *ATiles.Get(T);
    for (Integer K = 0; K < Entry.Count(); ++K) {
      const TXCoverObj& Obj = *Entry.Get(K);
      if (Obj.Season == ASeason && !Obj.MeshIndices.empty() && !Obj.MaterialIndices.empty() && Obj.Depth > 0)
        return true;
    }
  }
  return false;
}

TVector3f CoverCross(const TVector3f& A, const TVector3f& B)
{
  return {A.Y * B.Z - A.Z * B.Y, A.Z * B.X - A.X * B.Z, A.X * B.Y - A.Y * B.X};
}

}  // namespace

struct TXHeightField::TCoverPass
{
  TQVRRenderContextInfo* Rci = nullptr;
  TXCoverManager* Manager = nullptr;
  TMatrix4f World{};
  Integer HW = 0, HH = 0;
  bool PPL = false;

  Single DistanceSquared(const TVector4f& ALocal) const
  {
    TVector4f S{};
    Vec4Transform(ALocal, World, S);
    const Single DX = S.X - Rci->CameraPosition.X, DY = S.Y - Rci->CameraPosition.Y, DZ = S.Z - Rci->CameraPosition.Z;
    return DX * DX + DY * DY + DZ * DZ;
  }
};

bool TXHeightField::IsCoverVisible() const
{
  return FCoverEnabled && !(FSeasonSet && FSeasonSet->CoverDisabled);
}

void TXHeightField::Advance(const TQVRProgressTimes& ATimes)
{
  if (FCoverManager)
    FCoverManager->Meshes()->Time = Single(ATimes.NewTime);
  TQVRBaseSceneObject::Advance(ATimes);
}

Single TXHeightField::CoverVertexHeight(Integer AI, Integer AJ)
{
  if (!FTerrainData)
    return 0;
  const Integer W = FTerrainData->Width(), H = FTerrainData->Height();
  const Integer I = std::min(AI, W - 1), J = std::min(AJ, H - 1);
  const TXCellInfo Info = FTerrainData->GetCellInfo(I, H - J);
  const Single V = FTerrainData->GetVertexHeight(AI, AJ);
  if (IsQuarterRaised(2 * I, 2 * H - 2 * J))
    return Single(CellMinLevel(Info)) + 0.5f + V;
  return Single(Info.Levels[0]) + V;
}

void TXHeightField::DrawCover(TQVRRenderContextInfo& ARci, const TVector3f& AMin, const TVector3f& AMax)
{
  CoverInstances = 0;
  if (!FTerrainData || FTerrainData->Width() == 0 || FTerrainData->Height() == 0 || !FMaterialLibrary || !FCoverManager)
    return;
  TCoverPass Pass;
  Pass.Rci = &ARci;
  Pass.Manager = FCoverManager;
  Pass.World = GetWorldMatrix();
  Pass.HW = FTerrainData->Width() / 2;
  Pass.HH = FTerrainData->Height() / 2;
  Pass.PPL = FCoverPPL;
  TXCoverLibrary* Tiles = FCoverManager->Tiles();
  const bool Grid = FCoverManager->AdvanceMode;
  const Integer Widen = Grid ? 1 : 0;
  // Coordinates far outside any map stop at the grid's reach, so the walk stays bounded.
  const auto Cell = [](Single AV) { return Integer(std::clamp<Double>(std::floor(Double(AV)), -65536.0, 65536.0)); };
  const Integer H0 = Cell(AMin.X) - Widen, H1 = Cell(AMax.X) + Widen;
  const Integer I0 = Cell(AMin.Z) - Widen, I1 = Cell(AMax.Z) + Widen;
  // Drawn by the fixed pipeline in a shadowed pass that has no ambient shadow comparison, the tufts
  // would take the shadow map's depth picture on unit 3 as a colour: that unit is off for the pass.
  bool Unit3Off = false;
  if (!FCoverPPL && !GL_ARB_shadow_ambient) {
    glActiveTextureARB(GL_TEXTURE3_ARB);
    Unit3Off = glIsEnabled(GL_TEXTURE_2D);
    if (Unit3Off)
      glDisable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  FCoverManager->BeginPass(ARci);
  // Why: the walk visits every cell of the box (the whole map from a high camera) and places
  // nothing without a reach or an object of this season; the pass is the same without it.
  const bool Placeable = FCoverManager->DepthMax > 0 && CoverOfSeason(*Tiles, Integer(FSeason));
  for (Integer H = H0; Placeable && H <= H1; ++H)
    for (Integer I = I0; I <= I1; ++I) {
      const TVector4f C{Single(H), Single(-I), CoverVertexHeight(H + Pass.HW, Pass.HH - I), 0};
      TVector4f S{};
      Vec4Transform(C, Pass.World, S);
      const Single DX = S.X - ARci.CameraPosition.X, DY = S.Y - ARci.CameraPosition.Y, DZ = S.Z - ARci.CameraPosition.Z;
      const Single D = std::sqrt(DX * DX + DY * DY + DZ * DZ);
      if (!(D < FCoverManager->DepthMax) || !FrustumTouchesSphere({S.X, S.Y, S.Z}, ARci.RCI.Frustum, 1))
        continue;
      const TXTileBlock* Tile = GetDominantTile(Single(H), Single(I));
      if (!Tile || Tile->MaterialIndex < 0 || Tile->MaterialIndex >= Tiles->Count())
        continue;
      const TXCoverObjLibrary* Entry = Tiles->Get(Tile->MaterialIndex);
      for (Integer K = 0; K < Entry->Count(); ++K) {
        const TXCoverObj& Obj = *Entry->Get(K);
        if (Obj.Season != Integer(FSeason) || Obj.MeshIndices.empty() || Obj.MaterialIndices.empty())
          continue;
        if (Grid)
          CoverGrid(Pass, H, I, K, Obj, D);
        else
          CoverClassic(Pass, H, I, K, Obj, D);
      }
    }
  FCoverManager->EndPass(ARci);
  if (Unit3Off) {
    glActiveTextureARB(GL_TEXTURE3_ARB);
    glEnable(GL_TEXTURE_2D);
    glActiveTextureARB(GL_TEXTURE0_ARB);
  }
  CoverInstances = FCoverManager->Meshes()->InstanceCount;
  RenderStatistics.Triangles += FCoverManager->Meshes()->TriangleCount;
}

void TXHeightField::CoverClassic(TCoverPass& APass, Integer AH, Integer AI, Integer AK, const TXCoverObj& AObj, Single AD)
{
  // Why nothing for a depth not above 0: the ramp divides by it.
  if (!(AObj.Depth > 0) || AD > AObj.Depth)
    return;
  const Single Ramp = std::pow(AD / AObj.Depth, AObj.LerpPower);
  const Single Density = DensityOf(AObj.MaxFreq + (AObj.MinFreq - AObj.MaxFreq) * Ramp);
  const Integer N = CoverCount(Density, AH, AI);
  const std::int64_t HA = std::int64_t(AH) + 1000, IA = std::int64_t(AI) + 1000;
  for (Integer Q = 1; Q <= N; ++Q) {
    const Integer RArg = Integer(std::uint32_t(CoverWrap(CoverWrap(HA, HA), Q)) + std::uint32_t(CoverWrap(IA, IA)));
    const Single R = std::fabs(std::sin(Single(RArg))) * 0.3f + 0.4f;
    Single B = Single(CoverWrap(CoverWrap(Q, HA), IA));
    if (std::fabs(std::sin(B)) <= 0.1f)
      B += 0.65973445725385658f;
    const Single U = std::fabs(std::sin(B)) * R + 0.5f, V = std::cos(B) * R + 0.5f;
    PlaceCoverInstance(APass, Single(AH) + U, Single(AI) + V, AK, AObj, AD);
  }
}

void TXHeightField::CoverGrid(TCoverPass& APass, Integer AH, Integer AI, Integer AK, const TXCoverObj& AObj, Single AD)
{
  const Single A = AObj.AverageDist, Depth = AObj.Depth, LP = AObj.LerpPower;
  // Why nothing at a middle distance not above 0: the ramps divide by it.
  if (!(Depth > 0) || !(A > 0) || AD > Depth)
    return;
  Single Spacing = 0;
  if (AD > A)
    Spacing = AObj.AverageFreq + (AObj.MinFreq - AObj.AverageFreq) * std::pow((AD - A) / (Depth - A), LP);
  else
    Spacing = AObj.MaxFreq + (AObj.AverageFreq - AObj.MaxFreq) * std::pow(AD / A, LP);
  const Integer N = CoverCount(DensityOf(Spacing), AH, AI);
  const Integer Cells = std::max(AObj.NumCells, 1);
  const Integer Slots = Integer(std::min<std::int64_t>(std::int64_t(Cells) * Cells, cMaxCoverSlots));
  Integer Used[cMaxCoverSlots] = {};
  const std::int64_t HA = std::int64_t(AH) + 1000, IA = std::int64_t(AI) + 1000;
  const auto Far = [&](Integer AQ) {
    if (AObj.MinFreq == AObj.AverageFreq)
      return Depth;
    return A + (Depth - A) * std::pow((1 / std::sqrt(Single(AQ)) - AObj.AverageFreq) / (AObj.MinFreq - AObj.AverageFreq), 1 / LP);
  };
  const auto Near = [&](Integer AQ) {
    if (AObj.AverageFreq == AObj.MaxFreq)
      return Depth;
    return A * std::pow((1 / std::sqrt(Single(AQ)) - AObj.MaxFreq) / (AObj.AverageFreq - AObj.MaxFreq), 1 / LP);
  };
  for (Integer Q = 1; Q <= N; ++Q) {
    const Integer QQ = CoverWrap(Q, Q);
    const Integer Start = Integer(std::floor(std::fabs(std::sin(Single(CoverWrap(CoverWrap(QQ, HA), IA)))) * Single(Slots))) % Slots;
    Integer Slot = Start;
    for (Integer J = 0; J < Slots; ++J) {
      const Integer Candidate = (Start + J) % Slots;
      if (Used[Candidate] < Used[Slot])
        Slot = Candidate;
    }
    ++Used[Slot];
    const Single CU = (Single(Slot / Cells) + 0.5f) / Single(Cells), CV = (Single(Slot % Cells) + 0.5f) / Single(Cells);
    Single Angle = Single(CoverWrap(CoverWrap(CoverWrap(QQ, HA), CoverWrap(HA, IA)), IA));
    const Single SA = std::fabs(std::sin(Angle)), CA = std::fabs(std::cos(Angle));
    if (SA < 0.1f || SA > 0.9f || CA < 0.1f || CA > 0.9f)
      Angle += Single(M_PI) / 4;
    const Single U = CU + std::sin(Angle) * AObj.Rand * 0.5f / Single(Cells);
    const Single V = CV + std::cos(Angle) * AObj.Rand * 0.5f / Single(Cells);
    // The distance at which this instance stops being generated; the fade ends there.
    Single Dv = A;
    if (AD > A)
      Dv = Far(Q);
    else if (AD < A) {
      Dv = Near(Q);
      if (Dv > A)
        Dv = Far(Q);
    }
    Dv = std::isnan(Dv) ? 0 : std::clamp(Dv, 0.0f, Depth);
    PlaceCoverInstanceGrid(APass, Single(AH) + U, Single(AI) + V, AK, AObj, AD, Dv);
  }
}

void TXHeightField::PlaceCoverInstance(TCoverPass& APass, Single AX, Single AZ, Integer AK, const TXCoverObj& AObj, Single AD)
{
  PlaceCover(APass, AX, AZ, AK, AObj, false, AD, 0);
}

void TXHeightField::PlaceCoverInstanceGrid(TCoverPass& APass, Single AX, Single AZ, Integer AK, const TXCoverObj& AObj,
                                           Single AD, Single ADv)
{
  PlaceCover(APass, AX, AZ, AK, AObj, true, AD, ADv);
}

void TXHeightField::PlaceCover(TCoverPass& APass, Single AX, Single AZ, Integer AK, const TXCoverObj& AObj, bool AGrid,
                               Single AD, Single ADv)
{
  Single X = AX, Z = AZ;
  Single S = (X + 100) * (100 - Z);
  if (!AGrid) {
    S = X + Z == -10 ? S / 10 : S / (X + Z + 10);
    S /= 0.12f;
  }
  const Single T = Single(AK + 1) * S;
  if (!AGrid) {
    const Single F = S - std::floor(S);
    X += std::sin(T) * F * AObj.Rand;
    Z -= std::cos(T) * F * AObj.Rand;
  }
  if (!std::isfinite(X) || !std::isfinite(Z))
    return;
  // The ground under the instance; steep cells stay bare.
  const Integer C0 = Integer(std::floor(X)) + APass.HW, R0 = Integer(std::floor(-Z)) + APass.HH;
  const Single FX = X - std::floor(X), FY = -Z - std::floor(-Z);
  const Single H00 = CoverVertexHeight(C0, R0), H10 = CoverVertexHeight(C0 + 1, R0);
  const Single H11 = CoverVertexHeight(C0 + 1, R0 + 1), H01 = CoverVertexHeight(C0, R0 + 1);
  if (std::fabs(H00 - H10) > 1 || std::fabs(H00 - H11) > 1 || std::fabs(H00 - H01) > 1)
    return;
  const TVector4f P{X, -Z,
                    H00 * (1 - FX) * (1 - FY) + H10 * FX * (1 - FY) + H11 * FX * FY + H01 * (1 - FX) * FY, 1};
  const Single DD = APass.DistanceSquared(P);
  // The mesh: by frequency in grid mode when every mesh has one, else by the placement value.
  const Integer Count = Integer(AObj.MeshIndices.size());
  Integer W = Integer(std::fabs(std::fmod(std::floor(Double(S)), Double(Count))));
  if (!(W >= 0 && W < Count))
    W = Count - 1;
  if (AGrid && AObj.MeshFreqs.size() == AObj.MeshIndices.size()) {
    const Single Target = std::fabs(std::sin(S));
    Single Sum = 0;
    W = Count - 1;  // a sum left just below the target takes the last mesh
    for (Integer I = 0; I < Count; ++I) {
      Sum += AObj.MeshFreqs[size_t(I)] / AObj.MeshFreqSum;
      if (Sum >= Target) {
        W = I;
        break;
      }
    }
  }
  const Integer MeshIndex = AObj.MeshIndices[size_t(W)];
  TXCoverMeshLibrary* Meshes = APass.Manager->Meshes();
  if (MeshIndex < 0 || MeshIndex >= Meshes->Count())
    return;
  TXCoverMesh* Mesh = Meshes->Get(MeshIndex);
  if (DD > Mesh->DMax2)
    return;
  // The ground's normal from three corners of the cell, in (scene x, height, scene z).
  const Single E = std::floor(X), F = std::floor(Z);
  const TVector3f P1{E + 1, H10, F + 1}, P2{E, H01, F};
  const TVector3f P3 = Z - F >= X - E ? TVector3f{E, H00, F + 1} : TVector3f{E + 1, H11, F};
  TVector3f Up = CoverCross({P2.X - P1.X, P2.Y - P1.Y, P2.Z - P1.Z}, {P3.X - P1.X, P3.Y - P1.Y, P3.Z - P1.Z});
  if (Up.Y < 0)
    Up = {-Up.X, -Up.Y, -Up.Z};
  TVector3f N = CoverNormalised({Up.X, -Up.Z, Up.Y});
  if (N.X == 0 && N.Y == 0 && N.Z == 0)
    N = {0, 0, 1};
  // Forward: the mesh's up across the normal, turned about it.
  const TVector3f U0{Mesh->CoverUp.X, Mesh->CoverUp.Y, Mesh->CoverUp.Z};
  TVector3f U = CoverCross(N, CoverCross(U0, N));
  const Single Turn = AGrid ? T : T * Single(M_PI) / 180;
  const TVector3f NU = CoverCross(N, U);
  const Single CT = std::cos(Turn), ST = std::sin(Turn);
  U = CoverNormalised({U.X * CT + NU.X * ST, U.Y * CT + NU.Y * ST, U.Z * CT + NU.Z * ST});
  Mesh->CurrentLOD = Mesh->SelectLOD(DD);
  if (Mesh->CurrentLOD < 0 || Mesh->CurrentLOD >= Mesh->MeshObjects().Count())
    return;
  Single FadeAt = DD;
  if (AGrid) {
    const Single Stretch = std::sqrt(DD) + ADv - AD;
    FadeAt = (AObj.Depth / Stretch) * (AObj.Depth / Stretch) * DD;
  }
  const TVector4f NV{N.X, N.Y, N.Z, 0}, UV{U.X, U.Y, U.Z, 0};
  if (APass.PPL) {
    if (Mesh->FadeScale)
      Mesh->DrawInstanceFadedWaving(P, NV, UV, FadeAt);
    else
      Mesh->DrawInstanceWaving(P, NV, UV);
  } else if (Mesh->FadeScale)
    Mesh->DrawInstanceFaded(P, NV, UV, FadeAt);
  else
    Mesh->DrawInstance(P, NV, UV);
}
