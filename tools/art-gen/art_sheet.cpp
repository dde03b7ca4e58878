// art_sheet.cpp - the contact sheet.
#include "tools/art-gen/art_sheet.h"

#include <algorithm>

#include "tools/art-gen/art_models.h"
#include "tools/art-gen/art_soldier.h"
#include "tools/art-gen/art_tiles.h"

namespace {

// Lays out one picture from samples of the ground atlases, then a row of poses for each soldier,
// then the trees and the buildings. All row counts and tops are worked out first, because the
// canvas gets its size once and Draw clips whatever falls outside. Each pose or model is rendered
// on a small canvas of its own, with fresh depths, and then copied into its place. The sizes fit
// the width exactly: 8 tiles of 128 + 2 or 5 poses of 206 + 2 make 1040.
constexpr Integer cSheetWidth = 1040, cTile = 128, cGap = 2, cPoseWidth = 206, cPoseHeight = 230;
const TArtRGB cSheetBack{0.12f, 0.12f, 0.13f};

// A 128-pixel sample of the atlas: the first 2 x 2 frames of a frame atlas, so the seams between
// frames show; a whole picture shrunk to fit.
TArtCanvas ArtTileSample(const TArtTileAtlas& AAtlas)
{
  const TArtCanvas Atlas = ArtPaintTileAtlas(AAtlas);
  if (AAtlas.Layout == atlFrames) {
    TArtCanvas Out(cTile, cTile);
    // Get does not check bounds, so a frame atlas must be at least 128 pixels on each side.
    for (Integer Y = 0; Y < cTile; ++Y)
      for (Integer X = 0; X < cTile; ++X)
        Out.Set(X, Y, Atlas.Get(X, Y));
    return Out;
  }
  // A width of 512 gives a factor of 4. An atlas narrower than a tile would give 0, so the factor
  // is held at 1 and it keeps its size.
  return Atlas.Shrunk(std::max(1, Atlas.Width() / cTile));
}

}  // namespace

TArtCanvas ArtContactSheet()
{
  const auto& Atlases = ArtTileAtlases();
  const Integer PerRow = cSheetWidth / (cTile + cGap);
  // Rounds up to whole rows: with 8 tiles in a row, 9 atlases need (9 + 7) / 8 = 2.
  const Integer TileRows = (Integer(Atlases.size()) + PerRow - 1) / PerRow;
  const Integer SoldiersTop = cGap + TileRows * (cTile + cGap) + 8;
  const std::vector<TArtModel> Trees = ArtTreeModels(), Buildings = ArtBuildingModels();
  const Integer ModelsTop = SoldiersTop + Integer(ArtSoldiers().size()) * (cPoseHeight + cGap) + 8;
  const Integer PerModelRow = cSheetWidth / (cPoseWidth + cGap);
  // Trees and buildings are rounded up apart, to match the step of Slot below that starts the
  // buildings on a new row.
  const Integer ModelRows = (Integer(Trees.size()) + PerModelRow - 1) / PerModelRow +
                            (Integer(Buildings.size()) + PerModelRow - 1) / PerModelRow;
  TArtCanvas Sheet(cSheetWidth, ModelsTop + ModelRows * (cPoseHeight + cGap), cSheetBack);
  for (size_t I = 0; I < Atlases.size(); ++I)
    Sheet.Draw(ArtTileSample(Atlases[I]), cGap + Integer(I % size_t(PerRow)) * (cTile + cGap),
               cGap + Integer(I / size_t(PerRow)) * (cTile + cGap));
  // One pose of each cycle: the middle of a loop, the end of the fall.
  Integer Row = 0;
  for (const TArtSoldier& S : ArtSoldiers()) {
    const TArtMesh Mesh = ArtSoldierMesh(S, 0);
    Integer Column = 0;
    for (const TArtCycle& C : ArtSoldierCycles()) {
      // A loop is shown three eighths of the way in, so attack gives 44 + 6 = 50, just after its
      // raised-sword key at 0.35. The fall gives 60 + 20 - 1 = 79.
      const Integer Frame = C.Loop ? C.First + C.Count * 3 / 8 : C.First + C.Count - 1;
      TArtCanvas Pose(cPoseWidth, cPoseHeight, {0.55f, 0.62f, 0.66f});
      // The ground strip is painted before the mesh, so that the figure covers it.
      for (Integer Y = cPoseHeight * 3 / 4; Y < cPoseHeight; ++Y)
        for (Integer X = 0; X < cPoseWidth; ++X)
          Pose.Set(X, Y, {0.33f, 0.45f, 0.22f});
      ArtRenderMesh(Pose, ArtThreeQuarterView(100, cPoseWidth / 2.0f, cPoseHeight * 0.9f), Mesh, ArtSoldierPose(Frame),
                    S.Palette);
      Sheet.Draw(Pose, cGap + Column * (cPoseWidth + cGap), SoldiersTop + Row * (cPoseHeight + cGap));
      ++Column;
    }
    ++Row;
  }
  // The trees, then the buildings, each on a patch of ground, scaled to fit.
  Integer Slot = 0;
  for (const auto* Models : {&Trees, &Buildings}) {
    for (const TArtModel& M : *Models) {
      Single Top = 0, Wide = 0;
      for (const TVector3f& P : M.Mesh.Positions) {
        Top = std::max(Top, P.Y);
        Wide = std::max({Wide, std::abs(P.X), std::abs(P.Z)});
      }
      // The tighter of height and width sets the scale. A model 4 high and 1.5 wide gets min(184 /
      // 4, 78.28 / 1.5) = 46. The floor of 0.1 avoids a division by zero for a flat or empty mesh.
      const Single Scale = std::min(cPoseHeight * 0.8f / std::max(Top, 0.1f), cPoseWidth * 0.38f / std::max(Wide, 0.1f));
      std::vector<TArtRGB> Palette;
      for (const TArtSurface& S : ArtSurfaces(M.Kind))
        Palette.push_back(S.Color);
      TArtCanvas Picture(cPoseWidth, cPoseHeight, {0.55f, 0.62f, 0.66f});
      for (Integer Y = cPoseHeight * 3 / 4; Y < cPoseHeight; ++Y)
        for (Integer X = 0; X < cPoseWidth; ++X)
          Picture.Set(X, Y, {0.33f, 0.45f, 0.22f});
      ArtRenderMesh(Picture, ArtThreeQuarterView(Scale, cPoseWidth / 2.0f, cPoseHeight * 0.88f), M.Mesh,
                    std::vector<TArtPose>(1), Palette);
      Sheet.Draw(Picture, cGap + (Slot % PerModelRow) * (cPoseWidth + cGap), ModelsTop + (Slot / PerModelRow) * (cPoseHeight + cGap));
      ++Slot;
    }
    // Rounds Slot up to a multiple of PerModelRow: after 3 trees it goes from 3 to 5, while a full
    // row of 5 stays at 5.
    Slot = (Slot + PerModelRow - 1) / PerModelRow * PerModelRow;   // buildings start a row of their own
  }
  return Sheet;
}
