// evade_portal_scan.h - the scan behind AutoScanAIRegionEvadePortal: which cells of a world lie open
// in 2 x 2 blocks, the 4-connected open areas labelled in row order with their cell counts, and the
// cell of the largest area nearest each corner of the map within the search range. Regions are made
// by the caller (script_ai_region.cpp). One labelling pass; the work grows with the world's cells.
#pragma once

#include <array>
#include <vector>

#include "rtl/types.h"

class TXWorld;

// The scan grid: one cell per 2 x 2 block of world cells, row r and column c covering the world
// rows 2r, 2r+1 and columns 2c, 2c+1. Labels run 1, 2, ... in the order the areas' first cells come
// row by row (0: closed); Counts[label] is the area's cell count (Counts[0] unused).
struct TXScanLabels
{
  Integer Rows = 0, Columns = 0;
  std::vector<Integer> Labels;                 // row by row
  std::vector<Integer> Counts;
  // The label with the most cells, the later one on equal counts; 0 when nothing is open.
  Integer Largest() const;
};

// 1 where all four world cells pass the world's own collision interface's placement test, row by row.
std::vector<Byte> XEvadePortalOpenCells(const TXWorld& AWorld, Integer& ARows, Integer& AColumns);

// Labels the open cells (AOpen row by row, ARows x AColumns) with an explicit stack: a map-sized area
// cannot exhaust the thread's stack. Labels are not limited to a byte, so every area is labelled.
TXScanLabels XLabelOpenAreas(const std::vector<Byte>& AOpen, Integer ARows, Integer AColumns);

// The corners in the order portals are placed, with their name words.
enum TXEvadeCorner : Byte { ecLeftTop, ecRightTop, ecLeftBottom, ecRightBottom };
extern const char* const EvadeCornerNames[4];   // "Left.Top", ...

// A scan cell of the largest area found from one corner.
struct TXEvadeCell
{
  bool Found = false;
  Integer Row = 0, Column = 0;
};

// For each corner: for a from 0 to ARange-1 and b from a to ARange-1, the cell a rows and b columns in
// from the corner, then the one b rows and a columns in; the first that holds ALabel.
std::array<TXEvadeCell, 4> XFindCornerCells(const TXScanLabels& ALabels, Integer ALabel, Integer ARange);

// The whole scan of a world: the corner cells of its largest open area within min(columns, rows)
// div 4 of each corner (none found when nothing is open).
std::array<TXEvadeCell, 4> XEvadePortalScan(const TXWorld& AWorld);
