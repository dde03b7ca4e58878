// height_map_files.h - the picture dialogs of the height tools: a grid's heights out to a grey
// 24-bit bitmap the person names, and back from a picture the person picks. The names the person
// chooses may lie anywhere. Main thread only.
#pragma once

#include "game/terrain/height_maps.h"

class QLineEdit;

// The shortest text that reads back as the same height.
String HeightText(Single AValue);

// The save picture dialog titled "Export to 24 bits bmp"; on OK the grid's range goes into AMin and
// AMax (as text) and the grey picture of the heights into the file. False when cancelled. Raises
// EFCreateError when the file cannot be written.
bool ExportHeightMapFile(const TXHeightGrid& AGrid, QLineEdit* AMin, QLineEdit* AMax);
// The open picture dialog titled "Import from 24 bits bmp"; on OK the picture (at most AMaxSide
// pixels a side) is read whole, then HeightMapFromGrey with AMin..AMax and ADivisor. False when
// cancelled; raises EInvalidGraphic (nothing changed) for a picture it cannot take.
bool ImportHeightMapFile(const TXHeightGrid& AGrid, Single AMin, Single AMax, Integer AMaxSide, Integer ADivisor);
