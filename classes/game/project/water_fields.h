// water_fields.h - flat rectangles of water placed anywhere on the map (a lake on a plateau, a
// moat), independent of the terrain's own water, and the map's list of them with its map-file
// block. A field is a scene object in the space partition, which owns it; the list refers to its
// fields and frees them when cleared, and freeing a field takes it out of its list. Main thread only.
#pragma once

#include <vector>

#include "game/terrain/terrain_services.h"
#include "qvrbase/scene/base_scene_object.h"

class TStream;
class TXSpacePartition;
class TXTerrainWater;
class TXWaterFields;
class TXWaterManager;

class TXWaterField : public TQVRBaseSceneObject, public TXWaterSurface
{
public:
  explicit TXWaterField(TComponent* AOwner);
  ~TXWaterField() override;                    // out of its list first
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The name scripts find the field by; any text (the scene object's own name stays unused).
  String Name;
  Single Height = 1.0f;                        // extent along Z
  Single Width = 1.0f;                         // extent along X
  Single OffsetY = 0;                          // surface above the water type's offset
  // The centre of the rectangle: the field's position.
  Single X() const;
  Single Y() const;
  Single Z() const;
  void SetCentre(Single AX, Single AZ);

  // Width := |x1 - x2|, Height := |z1 - z2|, the centre between the corners. The partition files
  // the field again under its new rectangle.
  void SetRect(Single AX1, Single AZ1, Single AX2, Single AZ2);
  // Inside the rectangle: the surface, the field's Y + the water offset + OffsetY.
  bool WaterLevelAt(Single AX, Single AZ, Single& ALevel) const override;
  TXWaterFields* WaterFields() const { return FOwner; }
  TXWaterManager* WaterManager() const;
  // The current water type's offset (0.5 by default); 0 outside a list.
  Single WaterOffset() const;

  // Centred on the field: half extents Width / 2, the water offset + OffsetY, Height / 2.
  TAABB GetAxisAlignedBox() override;
  // Two triangles at the surface, with the water shader's colour or the plain water's texture
  // coordinates; nothing in a pass without materials or outside a list.
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;

private:
  friend class TXWaterFields;
  TXWaterFields* FOwner = nullptr;             // not owned; nullptr once out of the list
};

class TXWaterFields
{
public:
  TXWaterFields() = default;
  ~TXWaterFields();                            // Clear
  TXWaterFields(const TXWaterFields&) = delete;
  TXWaterFields& operator=(const TXWaterFields&) = delete;

  TXWaterManager* WaterManager() const { return FWaterManager; }
  void SetWaterManager(TXWaterManager* AValue) { FWaterManager = AValue; }
  // The water the fields are drawn with: the terrain's (offset, shader, texture scale).
  TXTerrainWater* Water() const { return FWater; }
  void SetWater(TXTerrainWater* AValue) { FWater = AValue; }
  TXSpacePartition* SpacePartition() const { return FSpacePartition; }
  void SetSpacePartition(TXSpacePartition* AValue) { FSpacePartition = AValue; }

  // A new field named "WaterField-1" (it had no place among the scene's children when it was
  // made), a child of the space partition drawn through its water pool (keyed by the water
  // manager, drawn after the other pools); nullptr without a partition.
  TXWaterField* Add();
  void Delete(Integer AIndex);                 // nothing outside the list
  void Clear();                                // last to first
  Integer GetCount() const { return Integer(FItems.size()); }
  TXWaterField* GetItem(Integer AIndex) const; // nullptr outside the list
  Integer IndexOfName(const String& AName) const;   // case-insensitive, first; -1 when none

  // int32 count, then per field its name, Height, Width, OffsetY, X and Z. Nothing for nullptr.
  void WriteToStream(TStream* AStream) const;
  // Clears, then reads the block. Raises EReadError for a count or name the bytes left before AEnd
  // (the stream's end when -1) cannot hold, or when there is no partition to put the fields in;
  // the list is then empty.
  void ReadFromStream(TStream* AStream, Int64 AEnd = -1);

private:
  friend class TXWaterField;
  void Forget(TXWaterField* AField);

  std::vector<TXWaterField*> FItems;           // children of the partition
  TXWaterManager* FWaterManager = nullptr;     // not owned
  TXTerrainWater* FWater = nullptr;            // not owned
  TXSpacePartition* FSpacePartition = nullptr; // not owned
};
