// area_pick.h - what the windows that take an area from the terrain (AI regions, water fields,
// sound spheres) make of the rectangle an area pick gives: its corners cast onto the terrain, the
// same rectangle in world coordinates, and the sphere it spans. Main thread only.
#pragma once

#include <optional>

#include "qvrbase/core/vector_types.h"

class TXEditManager;

// The two corners of the dragged rectangle on the terrain, as TXProject::ScreenToTerrainPoint gives
// them: x, the height, and the map's z, which runs opposite to the world's.
struct TXAreaPickRect
{
  TVector3f A{};                               // where the drag started
  TVector3f B{};                               // where it ended

  // The rectangle of AManager's last drag (what StartAreaPick's callback reads); nothing without a
  // manager or its project.
  static std::optional<TXAreaPickRect> FromEditManager(const TXEditManager* AManager);
};

// The corners in world coordinates on the ground: x and 0.0f - z of each, in drag order.
struct TXAreaPickWorldRect
{
  Single X1 = 0, Z1 = 0, X2 = 0, Z2 = 0;
};
TXAreaPickWorldRect XAreaPickWorldRect(const TXAreaPickRect& ARect);

// The sphere the rectangle spans: the corners' midpoint in world coordinates (z as above) and the
// distance from it to a corner.
struct TXAreaPickSphere
{
  TVector3f Centre{};
  Single Radius = 0;
};
TXAreaPickSphere XAreaPickSphere(const TXAreaPickRect& ARect);
