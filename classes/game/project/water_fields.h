// water_fields.h - flat rectangles of water placed anywhere on the map (a lake on a plateau, a
// moat), independent of the terrain's own water, and the map's list of them with its map-file
// block. The list owns its fields; freeing a field takes it out of its list. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "rtl/types.h"

class TStream;
class TXWaterFields;
class TXWaterManager;

class TXWaterField
{
public:
  explicit TXWaterField(TXWaterFields* AOwner, const String& AName);
  ~TXWaterField();
  TXWaterField(const TXWaterField&) = delete;
  TXWaterField& operator=(const TXWaterField&) = delete;

  String Name;
  Single Height = 1.0f;                        // extent along Z
  Single Width = 1.0f;                         // extent along X
  Single OffsetY = 0;                          // surface above the water type's offset
  Single X = 0, Y = 0, Z = 0;                  // the centre of the rectangle

  // Width := |x1 - x2|, Height := |z1 - z2|, the centre between the corners.
  void SetRect(Single AX1, Single AZ1, Single AX2, Single AZ2);
  TXWaterFields* WaterFields() const { return FOwner; }
  TXWaterManager* WaterManager() const;

private:
  friend class TXWaterFields;
  TXWaterFields* FOwner;                       // not owned; nullptr once out of the list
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

  // A new field named "WaterField-1" (it has no place among the scene's children yet), appended.
  TXWaterField* Add();
  void Delete(Integer AIndex);                 // nothing outside the list
  void Clear();                                // last to first
  Integer GetCount() const { return Integer(FItems.size()); }
  TXWaterField* GetItem(Integer AIndex) const; // nullptr outside the list
  Integer IndexOfName(const String& AName) const;   // case-insensitive, first; -1 when none

  // int32 count, then per field its name, Height, Width, OffsetY, X and Z. Nothing for nullptr.
  void WriteToStream(TStream* AStream) const;
  // Clears, then reads the block. Raises EReadError for a count or name the bytes left before AEnd
  // (the stream's end when -1) cannot hold; the list is then empty.
  void ReadFromStream(TStream* AStream, Int64 AEnd = -1);

private:
  friend class TXWaterField;
  void Forget(TXWaterField* AField);

  std::vector<std::unique_ptr<TXWaterField>> FItems;
  TXWaterManager* FWaterManager = nullptr;     // not owned
};
