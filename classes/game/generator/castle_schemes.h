// castle_schemes.h - castle schemes: colour-coded images that draw one castle from above, read as
// named lists from the schemes file, and the records of what the castle generator recognises in one
// (towers and gates, donjons). Lists own their items; a tower's neighbours and a donjon's patterns are
// not owned. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/generator/generator_params.h"
#include "qvrbase/core/vector_types.h"

class TQVRParserStruct;
class TStream;
class TXBlockVariationItem;
class TXMainWallBlockItem;
class TXPatternFreqs;

class TXCastleScheme
{
public:
  String FileName;                             // the scheme image
  String Pattern;                              // kept; no step reads it
  Integer Green = 0;                           // the green level of the full plateau
  Single PlateauHeight = 0;
  // A missing key reads empty or 0.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
};

class TXCastleSchemeList : public TXGenList<TXCastleScheme>
{
public:
  // Nothing for nil; otherwise the schemes are replaced by one per child struct.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
};

class TXCastleSchemesItem
{
public:
  String Name;
  TXCastleSchemeList CastleSchemeList;
  // "Name" (kept when missing), then the child struct "Schemes" (kept when missing).
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
};

class TXCastleSchemesCollection : public TXGenList<TXCastleSchemesItem>
{
public:
  // A missing file, section or "CastleSchemeLists" struct changes nothing; otherwise the collection
  // is cleared and refilled in order, one list per child struct. False only for a file that does not parse.
  bool LoadFromFile(const String& AFileName);
  bool LoadFromStream(TStream* AStream);
  void LoadFromSection(const TQVRParserStruct* ASection);
  TXCastleSchemesItem* FindByName(const String& AName) const;   // the first, case-sensitive
};

// A region recognised in a scheme image.
class TXSchemeObject
{
public:
  Integer Red = 0, Green = 0, Blue = 0;
  Single CentreOffsetX = 0, CentreOffsetY = 0;   // from the image centre, in pixels
  Integer PixelX = 0, PixelY = 0;                // in image pixels
};

// A tower or gates region and what is built for it.
class TXSchemeTower : public TXSchemeObject
{
public:
  TXMainWallBlockItem* BlockType = nullptr;    // not owned: the type, then the built block
  TXBlockVariationItem* Variation = nullptr;   // not owned
  TVector3f Direction{1, 0, 0};                // the side of the last wall found
  bool Visited = false;
  std::vector<TXSchemeTower*> Neighbours;      // not owned: joined by a wall
};
class TXSchemeTowerList : public TXGenList<TXSchemeTower>
{
};

class TXSchemeDonjon : public TXSchemeObject
{
public:
  const TXPatternFreqs* Patterns = nullptr;    // not owned: the matching donjon colour's
};
class TXSchemeDonjonList : public TXGenList<TXSchemeDonjon>
{
};
