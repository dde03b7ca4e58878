// castle_generator.h - the castle generator: turns a colour-coded castle scheme image into the parts
// of a castle for the random map generator (towers and gates with the block type and variation to
// build, the walls between them with their type, variation and side, donjons with their patterns,
// road points and their links, and a mask of pixels where castle patterns may go). It reads its
// settings and five content files, picks a castle type and one of its schemes and scans the scheme.
// Its draws come from the map generator it belongs to, so a seed gives one castle. It owns its
// collections, its recognised records and the scheme bitmap; the map generator, the wall blocks,
// variations, patterns and the road decal set are not owned. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/generator/castle_schemes.h"
#include "game/objects/track_node_set.h"
#include "game/terrain/pattern_freqs.h"
#include "qvrbase/core/vector_types.h"

class TBitmap;
class TQVRParserStruct;
class TStream;
class TXBlockVariationItem;
class TXDecalSet;
class TXMainWallBlockItem;
class TXMapGenerator;

// Counts and radii a content file may give: larger ones are taken as these (a pass or a disc
// beyond the largest map only costs time).
inline constexpr Integer cCastleMaxPasses = 256;
inline constexpr Single cCastleMaxRadius = 256;
// The largest scheme image side the generator scans.
inline constexpr Integer cCastleMaxSchemeSide = 4096;

// A list whose items have a Name, searched case-sensitively for the first match.
template <class T> class TXNamedGenList : public TXGenList<T>
{
public:
  T* FindByName(const String& AName) const
  {
    for (const auto& Item : *this)
      if (Item->Name == AName)
        return Item.get();
    return nullptr;
  }
};

// One weighted look of a castle block.
class TXVariationItem
{
public:
  Integer Green = 0;                           // kept; not read
  String VariationName;
  TXBlockVariationItem* VariationItem = nullptr;   // not owned
  Single Frequency = 0;
};
class TXVariationsCollection : public TXGenList<TXVariationItem>
{
};

// One weighted block a scheme colour may stand for, with the ground rules around it.
class TXCastleBlock
{
public:
  String CastleName, BlockName;
  TXMainWallBlockItem* MainWallBlock = nullptr;   // not owned
  Single Frequency = 0;
  Single MinHeight = -3.4e38f, MaxHeight = 3.4e38f, DeltaHeight = 3.4e38f;
  Single PlateauRadius = 0, PlateauRadiusFactor = 0, SmoothRadius = 0, SmoothRadiusFactor = 0;
  Single FinalSmoothMinRadius = 0, FinalSmoothMaxRadius = 0;
  Integer SmoothPasses = 0, FinalSmoothPasses = 0, PatternMaskRadius = 0;
  TXVariationsCollection Variations;
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
};

class TXCastleBlockSet : public TXGenList<TXCastleBlock>
{
public:
  Integer Red = 0, Green = 0, Blue = 0;
};

class TXCastleBlockSetList : public TXGenList<TXCastleBlockSet>
{
public:
  // The first block, over all sets in order, whose main wall block bears the name; nil when none.
  TXCastleBlock* FindBlockByMainName(const String& AName) const;
};

class TXCastleColorMapItem
{
public:
  String Name;
  TXCastleBlockSetList CastleBlockSetList;
};
class TXCastleColorMapCollection : public TXNamedGenList<TXCastleColorMapItem>
{
};

class TXDonjonColor
{
public:
  String Name;
  Integer Red = 0, Green = 0, Blue = 0;
  TXPatternFreqs DonjonPatterns;
};
class TXDonjonColorList : public TXGenList<TXDonjonColor>
{
};
class TXDonjonColorMapItem
{
public:
  String Name;
  TXDonjonColorList DonjonColorList;
};
class TXDonjonColorMapCollection : public TXNamedGenList<TXDonjonColorMapItem>
{
};

class TXPatternListItem
{
public:
  String Name;
  TXPatternFreqs PatternFreqs;
};
class TXPatternListCollection : public TXNamedGenList<TXPatternListItem>
{
};

// A generator castle type: the four lists it draws from, by name.
class TXCastleTypeItem
{
public:
  String Name, CastleColorMapName, DonjonColorMapName, PatternListName, CastleSchemesName;
  TXCastleColorMapItem* CastleColorMap = nullptr;   // not owned
  TXDonjonColorMapItem* DonjonColorMap = nullptr;
  TXPatternListItem* PatternList = nullptr;
  TXCastleSchemesItem* CastleSchemes = nullptr;
};
class TXCastleTypeCollection : public TXNamedGenList<TXCastleTypeItem>
{
};

struct TXSchemeColor
{
  Integer Red = 0, Green = 0, Blue = 0;
  bool Matches(Integer AR, Integer AG, Integer AB) const { return Red == AR && Green == AG && Blue == AB; }
};

class TXCastleGenerator
{
public:
  TXCastleGenerator();
  ~TXCastleGenerator();
  TXCastleGenerator(const TXCastleGenerator&) = delete;
  TXCastleGenerator& operator=(const TXCastleGenerator&) = delete;

  // The map generator whose random state, wall constructor, patterns and road decal sets are used;
  // without one the draws come from the process-wide generator and no names resolve.
  TXMapGenerator* Project = nullptr;           // not owned

  // ---- settings
  String VariationsFileName, DonjonsFileName, PatternsFileName, SchemesFileName, CastleTypesFileName;
  Integer WallSouth = 0, WallNorth = 0, WallWest = 0, WallEast = 0;
  Single WallPercent = 100;
  Single SchemeScale = 0;
  Integer WallMaskRadius = 0, GatesMaskRadius = 0;
  Integer FillColor = 0, PatternColor = 0;     // red + green x 256 + blue x 65536
  TXSchemeColor RoadPointsColor, RoadConnectionsColor;
  String RoadDecalSetName;
  TXDecalSet* RoadDecalSet = nullptr;          // not owned

  // ---- content
  TXCastleColorMapCollection CastleColorMaps;
  TXDonjonColorMapCollection DonjonColorMaps;
  TXPatternListCollection PatternLists;
  TXCastleSchemesCollection CastleSchemes;
  TXCastleTypeCollection GeneratorTypes;

  // ---- the scan
  TXSchemeTowerList Towers;
  TXSchemeTower LastWall;                      // the last wall found
  std::unique_ptr<TBitmap> SchemeBitmap;
  Integer ImageWidth = 0, ImageHeight = 0;
  Integer WallPixelCount = 0, LinePixelCount = 0;
  TXSchemeDonjonList Donjons;
  TXDecalTrackNodeList RoadNodes;
  String SchemeCastleName;
  std::vector<Byte> Mask;                      // [x * ImageHeight + y]
  String CastleTypeName;
  // When set, the scheme image read in place of the chosen scheme's file (tools); Reset keeps it.
  String SchemeFileName;
  TXCastleTypeItem* GeneratorType = nullptr;   // not owned
  TXCastleScheme* Scheme = nullptr;            // not owned

  // LoadFromStream on the file when it exists; otherwise nothing. False for a settings document
  // that does not parse (nothing changes then).
  bool LoadFromFile(const String& AFileName);
  // The settings (first section), the five files, then ResolveReferences.
  bool LoadFromStream(TStream* AStream);
  void ReadSettings(const TQVRParserStruct* ASection);
  // Each content file: a missing file, section or struct keeps the collection.
  void LoadContentFiles();
  void ResolveReferences();

  void SelectCastleType();
  void Reset();
  // The scan; nothing without a scheme or a bitmap.
  void Recognize();
  void ScanScheme();
  bool TowersLinked(TXSchemeTower* A, TXSchemeTower* B);
  bool RoadNodesLinked(const TXTrackNode* A, const TXTrackNode* B, const TXSchemeColor& AColor);
  void WalkWallRing();
  Byte GetMask(Integer AX, Integer AY) const;
  TVector3f WallDirection(Integer ABlue) const;

  Single RandomFloat();
  Integer RandomInt(Integer AN);               // 0 .. AN
  // RandomInt(AN) with AN taken as AN - 1: an index into AN entries (0 for none).
  Integer RandomIndex(Integer AN);
  TXCastleBlock* PickBlock(const TXCastleBlockSet* ASet);
  TXVariationItem* PickVariation(const TXVariationsCollection* AVariations);

private:
  template <class TList> auto PickWeighted(const TList& AList) -> decltype(AList.GetItem(0));
  // Calls AVisit(colour) for each pixel of the line between two pixels (-1 outside the image); a
  // visit that returns false ends the walk.
  template <class F> void WalkLine(Integer AX0, Integer AY0, Integer AX1, Integer AY1, F AVisit) const;
  // The second walk of the link tests: counts the pixels of colour AColour.
  void CountLinePixels(Integer AX0, Integer AY0, Integer AX1, Integer AY1, Integer AColour);
};
