// decal_positions.h - the decal connection window's list of positions: a property-tree text file
// whose first section holds "Positions", one child "*" per position in list order, each with the
// vector "Pos" (its X, Y and Z; a component missing in the file reads 0). Main thread only.
#pragma once

#include <span>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

class TStream;

// The most positions one file may hold.
inline constexpr Integer cDecalPositionsMax = 65536;

// The positions of the document in AStream into APositions (replaced); false, APositions as it was,
// for a document without a first section or without "Positions". Raises Exception "<AName>: ..."
// for a document that does not parse or holds more than cDecalPositionsMax positions.
bool ReadDecalPositions(TStream* AStream, const String& AName, std::vector<TVector3f>& APositions);
// The same from a file; false, APositions as it was, for an empty name or a missing file.
bool LoadDecalPositions(const String& AFileName, std::vector<TVector3f>& APositions);
// The text document of APositions.
String DecalPositionsText(std::span<const TVector3f> APositions);
// Writes the file, making its folder when needed; raises Exception "<AFileName>: ..." when the name
// is empty or the file cannot be written.
void SaveDecalPositions(const String& AFileName, std::span<const TVector3f> APositions);
