// map_pattern_services.h - the map's world grid and space partition as the patterns and decals of
// the terrain see them: stamps write the tags of the map's one TXWorld, and decals live under the
// space partition, drawn through its shader level-of-detail pools. Not owning what they adapt.
// Main thread.
#pragma once

#include "game/terrain/pattern_services.h"

class TXSpacePartition;
class TXWorld;

class TXMapPatternWorld : public TXPatternWorld
{
public:
  explicit TXMapPatternWorld(TXWorld* AWorld) : FWorld(AWorld) {}
  Integer RowCount() const override;
  Integer ColumnCount() const override;
  Integer GetTag(Integer ARow, Integer AColumn) const override;
  void SetTag(Integer ARow, Integer AColumn, Integer ATag) override;

private:
  TXWorld* FWorld;   // not owned
};

class TXMapPatternSpace : public TXPatternSpace
{
public:
  explicit TXMapPatternSpace(TXSpacePartition* APartition);
  TXRenderShaderLODPoolCollection* ShaderLODPools() override;
  TXRenderPoolEvent DecalRender() override;
  // The decal's space child is dispatched into the list from now on.
  void DecalPoolChanged(TXDecal* ADecal, TXRenderShaderLODList* AList) override;
  // The partition's query: visible children whose ground rectangles meet the rectangle.
  void CollectObjectsInRect(Single AX0, Single AZ0, Single AX1, Single AZ1, std::vector<TQVRBaseSceneObject*>& AList) override;
  // The race and object type of a game object.
  bool GameObjectNames(TQVRBaseSceneObject* AObject, String& ARace, String& ABase) const override;

private:
  TXSpacePartition* FPartition;   // not owned
};
