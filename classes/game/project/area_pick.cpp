/*
 * Turns the two screen corners of an area drag into terrain points, then derives from them a flat
 * world rectangle or a sphere, negating z only in those results.
 */
#include "game/project/area_pick.h"

#include <cmath>

#include "game/project/edit_manager.h"
#include "game/project/project.h"

std::optional<TXAreaPickRect> TXAreaPickRect::FromEditManager(const TXEditManager* AManager)
{
  const TXProject* Project = AManager ? AManager->Project() : nullptr;
  if (!Project)
    return std::nullopt;
  return TXAreaPickRect{Project->ScreenToTerrainPoint(AManager->AreaCornerX(0), AManager->AreaCornerY(0)),
                        Project->ScreenToTerrainPoint(AManager->AreaCornerX(1), AManager->AreaCornerY(1))};
}

// Why 0.0f - z rather than -z: a corner on the map's z = 0 stays +0 and prints as "0", not "-0".
TXAreaPickWorldRect XAreaPickWorldRect(const TXAreaPickRect& ARect)
{
  return {ARect.A.X, 0.0f - ARect.A.Z, ARect.B.X, 0.0f - ARect.B.Z};
}

TXAreaPickSphere XAreaPickSphere(const TXAreaPickRect& ARect)
{
  const TVector3f C{(ARect.A.X + ARect.B.X) / 2, (ARect.A.Y + ARect.B.Y) / 2, (ARect.A.Z + ARect.B.Z) / 2};
  // Measured before z is negated, which leaves the distance unchanged; height counts too. Corners
  // (0, 0, 0) and (6, 0, 8) give radius 5 and the centre (3, 0, -4).
  const Single DX = C.X - ARect.A.X, DY = C.Y - ARect.A.Y, DZ = C.Z - ARect.A.Z;
  return {{C.X, C.Y, 0.0f - C.Z}, std::sqrt(DX * DX + DY * DY + DZ * DZ)};
}
