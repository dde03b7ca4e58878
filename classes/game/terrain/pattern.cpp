/*
 * Holds rectangular pieces of a map (heights, tiles, tags, cell info, objects, decals) and moves
 * them between the terrain, one binary grid file per pattern and a shared library document.
 * Settings come with the library; the grid, objects and decals are read later, each behind its own
 * loaded flag. The Read and Write accessors turn coordinates centred on the map into indices of
 * the terrain data or a border region, so Capture can read heights and tiles across the map's
 * edge. The collection owns the patterns and lends them the terrain, tag world, mask and season
 * set.
 */
#include "game/terrain/pattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/terrain/decals.h"
#include "game/terrain/season_set.h"
#include "game/terrain/terrain.h"
#include "game/terrain/terrain_borders.h"
#include "game/terrain/terrain_set.h"
#include "game/terrain/tile_block.h"
#include "game/terrain/tile_season.h"
#include "platform/files.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/geometry.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/materials.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

// Indexed like SeasonLibMaterialNames. Loading and saving share this table, so changing its order
// would assign the names of existing files to other seasons.
const char* const PatternSeasonKeys[4] = {"SummerLibMaterialName", "AutumnLibMaterialName", "WinterLibMaterialName",
                                          "SpringLibMaterialName"};

// Reached from the size checks in ReadGridFromStream, before it has assigned any member, so the
// pattern keeps the grid it had.
[[noreturn]] void PatternGridFail(const String& AWhat)
{
  throw ETerrainData("Pattern grid: " + AWhat);
}

// The section of a pattern in the library document: the one at its own index when the name matches,
// else the first of that name.
const TQVRParserStruct* PatternFindSection(const TQVRParserEx& ADocument, Integer AIndex, const String& AName)
{
  // The index is tried first because names may repeat: with two patterns called \"Hill\" at 3 and
  // 7, the second finds its own section at 7, where a search by name would stop at 3. The search
  // serves patterns whose index has shifted since the file was written.
  if (const TQVRParserStruct* S = ADocument.Section(AIndex); S && SameText(S->GetValue("Name"), AName))
    return S;
  for (Integer I = 0; I < ADocument.Count(); ++I)
    if (SameText(ADocument.Section(I)->GetValue("Name"), AName))
      return ADocument.Section(I);
  return nullptr;
}

// A new child "*" of AParent, owned by it.
TQVRParserStruct* PatternNewChild(TQVRParserStruct* AParent)
{
  auto* Child = new TQVRParserStruct(AParent);
  Child->SetName("*");
  return Child;
}

TVector3f PatternVector3(const TQVRParserStruct* ANode, const char* AKey)
{
  return ANode->GetAffineVectorValue(AKey, TVector3f{0, 0, 0});
}

}  // namespace

// ---- objects and decals ----

void TXPatternObject::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  RaceName = ANode->GetValue("RaceName");
  BaseName = ANode->GetValue("BaseName");
  // Missing keys place the object at the origin, directed along X with Y up, at unit scale.
  Position = ANode->GetVectorValue("Position", TVector4f{0, 0, 0, 0});
  Direction = ANode->GetVectorValue("Direction", TVector4f{1, 0, 0, 0});
  Up = ANode->GetVectorValue("Up", TVector4f{0, 1, 0, 0});
  Scaling = ANode->GetVectorValue("Scaling", TVector4f{1, 1, 1, 1});
}

// The keys have to match those in LoadFromParserStruct; one renamed on a single side would read
// back as its default.
void TXPatternObject::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  ANode->SetValue("RaceName", RaceName);
  ANode->SetValue("BaseName", BaseName);
  ANode->SetVectorValue("Position", Position);
  ANode->SetVectorValue("Direction", Direction);
  ANode->SetVectorValue("Up", Up);
  ANode->SetVectorValue("Scaling", Scaling);
}

void TXPatternDecal::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  Width = ANode->GetFloatValue("Width", 0);
  Height = ANode->GetFloatValue("Height", 0);
  Position = PatternVector3(ANode, "Position");
  TexOffset = PatternVector3(ANode, "TexOffset");
  ScaleFactor = PatternVector3(ANode, "ScaleFactor");
  TexScale = PatternVector3(ANode, "TexScale");
  TexRollAngle = ANode->GetFloatValue("TexRollAngle", 0);
  Epsilon = ANode->GetFloatValue("Epsilon", 0);
  TexRotateEnable = ANode->GetBoolValue("TexRotateEnable", false);
  TexScaleEnable = ANode->GetBoolValue("TexScaleEnable", false);
  TexOffsetEnable = ANode->GetBoolValue("TexOffsetEnable", false);
  TexOffsetByRotate = ANode->GetBoolValue("TexOffsetByRotate", false);
  LibMaterialName = ANode->GetValue("LibMaterialName");
  Name = ANode->GetValue("Name");
  for (Integer S = 0; S < 4; ++S)
    SeasonLibMaterialNames[S] = ANode->GetValue(PatternSeasonKeys[S]);
}

void TXPatternDecal::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  ANode->SetFloatValue("Width", Width);
  ANode->SetFloatValue("Height", Height);
  ANode->SetAffineVectorValue("Position", Position);
  ANode->SetAffineVectorValue("TexOffset", TexOffset);
  ANode->SetAffineVectorValue("ScaleFactor", ScaleFactor);
  ANode->SetAffineVectorValue("TexScale", TexScale);
  ANode->SetFloatValue("TexRollAngle", TexRollAngle);
  ANode->SetFloatValue("Epsilon", Epsilon);
  ANode->SetBoolValue("TexRotateEnable", TexRotateEnable);
  ANode->SetBoolValue("TexScaleEnable", TexScaleEnable);
  ANode->SetBoolValue("TexOffsetEnable", TexOffsetEnable);
  ANode->SetBoolValue("TexOffsetByRotate", TexOffsetByRotate);
  ANode->SetValue("LibMaterialName", LibMaterialName);
  ANode->SetValue("Name", Name);
  for (Integer S = 0; S < 4; ++S)
    ANode->SetValue(PatternSeasonKeys[S], SeasonLibMaterialNames[S]);
}

// The name becomes part of a path in GridFileName, so separators, the drive colon and the two dot
// names are refused. \"a.b\" passes, \"a/b\" and \"c:x\" do not.
bool IsPlainPatternName(const String& AName)
{
  if (AName.empty() || AName == "." || AName == "..")
    return false;
  return AName.find_first_of("\\/:") == String::npos;
}

// ---- TXPattern ----

TXPattern::TXPattern(TXPatternCollection* ACollection) : FCollection(ACollection)
{
}

TXPattern::~TXPattern()
{
  // Runs in the destructor's body, before the members are destroyed, so the callbacks can still
  // read the pattern.
  OnDestroy.RunAll();
}

// Entries are held by pointer, so the address returned survives growth of the list. It ends with
// DeleteObject, UnloadObjects, Clear or the pattern itself.
TXPatternObject* TXPattern::AddObject()
{
  FObjects.push_back(std::make_unique<TXPatternObject>());
  return FObjects.back().get();
}

TXPatternDecal* TXPattern::AddDecal()
{
  FDecals.push_back(std::make_unique<TXPatternDecal>());
  return FDecals.back().get();
}

TXPatternObject* TXPattern::GetObject(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetObjectCount() ? FObjects[size_t(AIndex)].get() : nullptr;
}

TXPatternDecal* TXPattern::GetDecal(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetDecalCount() ? FDecals[size_t(AIndex)].get() : nullptr;
}

void TXPattern::DeleteObject(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetObjectCount())
    FObjects.erase(FObjects.begin() + AIndex);
}

void TXPattern::DeleteDecal(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetDecalCount())
    FDecals.erase(FDecals.begin() + AIndex);
}

// Drops the bulk data and lowers the three loaded flags, so the next load call reads again. Name,
// size and the other settings stay.
void TXPattern::Clear()
{
  UnloadGrid();
  UnloadObjects();
  UnloadDecals();
}

// An empty result means the name was refused; LoadGrid, Capture and DeleteGridFile test for it
// before touching a file. The parts are joined without a separator, so RootDir has to end in one:
// \"maps/\" + \"Hill\" + \".bin\" gives \"maps/Hill.bin\".
String TXPattern::GridFileName() const
{
  if (!IsPlainPatternName(Name))
    return String();
  return FCollection ? FCollection->RootDir() + Name + FCollection->RootExt() : Name;
}

// W and H count vertices, so there are (W - 1) x (H - 1) cells. After the two integers come the
// mask (1 byte a cell), heights (4 a vertex), tiles (5 a cell), tags (16 a cell) and an optional
// info block (13 a cell). For 3 x 3 that is 4 cells and 9 vertices: 4 + 36 + 20 + 64 = 124 bytes,
// plus 52 with info.
void TXPattern::ReadGridFromStream(TStream* AStream)
{
  const Int64 Left = AStream->BytesLeft();
  if (Left < 8)
    PatternGridFail("the stream ends before the size");
  const Integer W = AStream->ReadInteger(), H = AStream->ReadInteger();
  // Bounding both sides here also bounds the allocations below, before a size from the stream is
  // used.
  if (W < 1 || W > cPatternMaxSide || H < 1 || H > cPatternMaxSide)
    PatternGridFail(Format("size %d x %d is outside 1..%d", W, H, cPatternMaxSide));
  const Int64 Cells = Int64(W - 1) * Int64(H - 1), Vertices = Int64(W) * Int64(H);
  const Int64 Need = Cells + Vertices * 4 + Cells * 5 + Cells * 16;
  const Int64 Rest = Left - 8;
  if (Rest < Need)
    PatternGridFail(Format("%d x %d needs %d bytes, %d follow", W, H, Need, Rest));
  // What remains decides whether there is an info block: for the 3 x 3 grid, 124 bytes mean none,
  // 130 is refused as a torn block, and 176 or more is read with info, any surplus being left in
  // the stream.
  const Int64 Info = Rest - Need;
  if (Info > 0 && Info < Cells * 13)
    PatternGridFail(Format("the info block holds %d of %d bytes", Info, Cells * 13));
  std::vector<Byte> Mask(static_cast<size_t>(Cells));
  std::vector<Single> HeightsRead(static_cast<size_t>(Vertices));
  std::vector<TXTileRecord> Tiles(static_cast<size_t>(Cells));
  std::vector<TXWorldTags> Tags(static_cast<size_t>(Cells));
  std::vector<TXCellInfo> Infos;
  // The records are read as raw memory, so TXTileRecord, TXWorldTags and TXCellInfo have to stay
  // packed at 5, 16 and 13 bytes; a padded field would shift everything after it.
  AStream->ReadBuffer(Mask.data(), Cells);
  AStream->ReadBuffer(HeightsRead.data(), Vertices * 4);
  AStream->ReadBuffer(Tiles.data(), Cells * 5);
  AStream->ReadBuffer(Tags.data(), Cells * 16);
  const bool WithInfo = Info > 0;
  if (WithInfo) {
    Infos.resize(size_t(Cells));
    AStream->ReadBuffer(Infos.data(), Cells * 13);
  }
  // Members change only after the last read has succeeded, so an exception on the way leaves the
  // former grid whole.
  Width = W;
  Height = H;
  CellMask = std::move(Mask);
  Heights = std::move(HeightsRead);
  CellTiles = std::move(Tiles);
  WorldTags = std::move(Tags);
  CellInfos = std::move(Infos);
  HasCellInfo = WithInfo;
}

// Block lengths come from the arrays, not from Width and Height. The caller has to keep them in
// step, or ReadGridFromStream will split the bytes at other places.
void TXPattern::WriteGridToStream(TStream* AStream) const
{
  AStream->WriteInteger(Width);
  AStream->WriteInteger(Height);
  AStream->WriteBuffer(CellMask.data(), Int64(CellMask.size()));
  AStream->WriteBuffer(Heights.data(), Int64(Heights.size()) * 4);
  AStream->WriteBuffer(CellTiles.data(), Int64(CellTiles.size()) * 5);
  AStream->WriteBuffer(WorldTags.data(), Int64(WorldTags.size()) * 16);
  if (HasCellInfo)
    AStream->WriteBuffer(CellInfos.data(), Int64(CellInfos.size()) * 13);
}

// GridLoaded tells only that a load was tried, and Width and Height may come from the library
// while the arrays are empty. Hence the sizes are compared: a 3 x 3 pattern whose file was missing
// has 0 heights instead of 9 and is refused.
bool TXPattern::HasUsableGrid() const
{
  if (!GridLoaded || Width < 1 || Height < 1)
    return false;
  const size_t Cells = size_t(Width - 1) * size_t(Height - 1);
  return Heights.size() == size_t(Width) * size_t(Height) && CellMask.size() == Cells && CellTiles.size() == Cells &&
         WorldTags.size() == Cells && (!HasCellInfo || CellInfos.size() == Cells);
}

void TXPattern::LoadGrid()
{
  if (GridLoaded)
    return;
  // Raised before the attempt, so a missing or damaged file is not opened and logged again at
  // every call. UnloadGrid lowers it and permits a new try.
  GridLoaded = true;
  const String File = GridFileName();
  if (File.empty()) {
    DebugErrorLog(Format("Pattern \"%s\": the name is not a plain file name; no grid read", Name));
    return;
  }
  // A pattern without a grid file is accepted silently; a refused name or damaged content is
  // logged.
  if (!FileStreamExists(File))
    return;
  const std::unique_ptr<TStream> Stream = CreateFileStream(File);
  if (!Stream)
    return;
  try {
    ReadGridFromStream(Stream.get());
  } catch (const Exception& E) {
    DebugErrorLog(Format("%s: %s; the pattern stamps without its grid", File, E.Message()));
  }
}

// Width and Height keep their last values, so the size can still be asked for while the arrays are
// empty.
void TXPattern::UnloadGrid()
{
  CellMask.clear();
  Heights.clear();
  CellTiles.clear();
  WorldTags.clear();
  CellInfos.clear();
  HasCellInfo = false;
  GridLoaded = false;
}

// Appends to the lists without emptying them, so callers have to check the loaded flags first or
// entries would double. The two switches let LoadPatterns fill just the list that is missing.
void TXPattern::ReadObjectsFrom(const TQVRParserEx& ADocument, Integer AIndex, bool AObjects, bool ADecals)
{
  const TQVRParserStruct* Section = PatternFindSection(ADocument, AIndex, Name);
  if (!Section)
    return;
  if (const TQVRParserStruct* Objects = AObjects ? Section->FindKey("Objects") : nullptr)
    for (Integer I = 0; I < Objects->Count(); ++I)
      AddObject()->LoadFromParserStruct(Objects->Items(I));
  if (const TQVRParserStruct* Decals = ADecals ? Section->FindKey("Decals") : nullptr)
    for (Integer I = 0; I < Decals->Count(); ++I)
      AddDecal()->LoadFromParserStruct(Decals->Items(I));
}

// Opens and parses the library for this one pattern; LoadPatterns shares a single parsed document
// among many. The flag is raised even when nothing could be read, as in LoadGrid.
void TXPattern::LoadObjects()
{
  if (ObjectsLoaded)
    return;
  ObjectsLoaded = true;
  if (FCollection)
    if (const auto Document = FCollection->OpenLibrary())
      ReadObjectsFrom(*Document, FCollection->IndexOf(this), true, false);
}

void TXPattern::UnloadObjects()
{
  FObjects.clear();
  ObjectsLoaded = false;
}

void TXPattern::LoadDecals()
{
  if (DecalsLoaded)
    return;
  DecalsLoaded = true;
  if (FCollection)
    if (const auto Document = FCollection->OpenLibrary())
      ReadObjectsFrom(*Document, FCollection->IndexOf(this), false, true);
}

void TXPattern::UnloadDecals()
{
  FDecals.clear();
  DecalsLoaded = false;
}

// Cells number one fewer than vertices on each side: with Width 5 the last column is 3. Positions
// outside, and a pattern without a mask, answer 1.
Byte TXPattern::GetMaskByte(Integer ARow, Integer AColumn) const
{
  if (ARow < 0 || ARow >= Height - 1 || AColumn < 0 || AColumn >= Width - 1 || CellMask.empty())
    return 1;
  return CellMask[size_t(CellIndex(ARow, AColumn))];
}

void TXPattern::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  // Runs before the null test, so a null node still drops the grid, objects and decals while the
  // settings stay as they were.
  Clear();
  if (!ANode)
    return;
  const TQVRParserStruct& N = *ANode;
  Name = N.GetValue("Name");
  // The library's size stands until a grid is read; the sizes in the grid file then replace it.
  Width = N.GetIntValue("Width", 0);
  Height = N.GetIntValue("Height", 0);
  TilesStand = N.GetBoolValue("TilesStand", true);
  GameObjectsStand = N.GetBoolValue("GameObjectsStand", true);
  DecalsStand = N.GetBoolValue("DecalsStand", true);
  HeightFieldStand = N.GetBoolValue("HeightFieldStand", true);
  HeightFieldReplace = N.GetBoolValue("HeightFieldReplace", false);
  HeightFieldReplaceForWater = N.GetBoolValue("HeightFieldReplaceForWater", false);
  HeightFieldUseRndScale = N.GetBoolValue("HeightFieldUseRndScale", false);
  HeightFieldMinScale = N.GetFloatValue("HeightFieldMinScale", 1);
  HeightFieldMaxScale = N.GetFloatValue("HeightFieldMaxScale", 1);
  HeightFieldScale = N.GetFloatValue("HeightFieldScale", 1);
  TerrainScale = N.GetFloatValue("TerrainScale", 1);
  ObjectsScale = N.GetFloatValue("ObjectsScale", 1);
  RotationAngle = N.GetFloatValue("RotationAngle", 1);
  HeightFieldSmooth = N.GetBoolValue("HeightFieldSmooth", false);
  HeightFieldSmoothRadius = N.GetIntValue("HeightFieldSmoothRadius", 0);
  HeightFieldSmoothFactor = N.GetIntValue("HeightFieldSmoothFactor", 0);
  HeightFieldSmoothOffset = N.GetIntValue("HeightFieldSmoothOffset", 2);
  PatternMaskStand = N.GetBoolValue("PatternMaskStand", false);
  PatternMaskReverceStand = N.GetBoolValue("PatternMaskReverceStand", false);
  CollisionStand = N.GetBoolValue("CollisionStand", true);
  OffsetX = N.GetFloatValue("OffsetX", 0);
  OffsetZ = N.GetFloatValue("OffsetZ", 0);
  ObjectsOffset = N.GetBoolValue("ObjectsOffset", false);
  ObjectsHeightOffset = N.GetBoolValue("ObjectsHeightOffset", false);
  IgnoreMatrix = N.GetBoolValue("IgnoreMatrix", false);
  ObjAutoOffset = N.GetBoolValue("ObjAutoOffset", false);
  HeightFieldMin = N.GetFloatValue("HeightFieldMin", 1);
  HeightFieldMax = N.GetFloatValue("HeightFieldMax", 1);
  HeightFieldOffset = N.GetFloatValue("HeightFieldOffset", 0);
  NativeSeason = NameToSeasonType(N.GetValue("NativeSeason", "Summer"));
  for (Integer S = 0; S < 4; ++S)
    Seasons[S] = N.GetBoolValue(SeasonNames[S], true);
}

// Writes the settings, objects and decals; the grid lives in its own file. Lists that are not
// loaded would be written as empty, which is why SaveToFile loads them first.
void TXPattern::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  if (!ANode)
    return;
  TQVRParserStruct& N = *ANode;
  N.SetValue("Name", Name);
  N.SetIntValue("Width", Width);
  N.SetIntValue("Height", Height);
  N.SetBoolValue("TilesStand", TilesStand);
  N.SetBoolValue("GameObjectsStand", GameObjectsStand);
  N.SetBoolValue("DecalsStand", DecalsStand);
  N.SetBoolValue("HeightFieldStand", HeightFieldStand);
  N.SetBoolValue("HeightFieldReplace", HeightFieldReplace);
  N.SetBoolValue("HeightFieldReplaceForWater", HeightFieldReplaceForWater);
  N.SetBoolValue("HeightFieldUseRndScale", HeightFieldUseRndScale);
  N.SetFloatValue("HeightFieldMinScale", HeightFieldMinScale);
  N.SetFloatValue("HeightFieldMaxScale", HeightFieldMaxScale);
  N.SetFloatValue("HeightFieldScale", HeightFieldScale);
  N.SetFloatValue("TerrainScale", TerrainScale);
  N.SetFloatValue("ObjectsScale", ObjectsScale);
  N.SetFloatValue("RotationAngle", RotationAngle);
  N.SetBoolValue("HeightFieldSmooth", HeightFieldSmooth);
  N.SetIntValue("HeightFieldSmoothRadius", HeightFieldSmoothRadius);
  N.SetIntValue("HeightFieldSmoothFactor", HeightFieldSmoothFactor);
  N.SetIntValue("HeightFieldSmoothOffset", HeightFieldSmoothOffset);
  N.SetBoolValue("PatternMaskStand", PatternMaskStand);
  N.SetBoolValue("PatternMaskReverceStand", PatternMaskReverceStand);
  N.SetBoolValue("CollisionStand", CollisionStand);
  N.SetFloatValue("OffsetX", OffsetX);
  N.SetFloatValue("OffsetZ", OffsetZ);
  N.SetBoolValue("ObjectsOffset", ObjectsOffset);
  N.SetBoolValue("ObjectsHeightOffset", ObjectsHeightOffset);
  N.SetBoolValue("IgnoreMatrix", IgnoreMatrix);
  N.SetBoolValue("ObjAutoOffset", ObjAutoOffset);
  N.SetFloatValue("HeightFieldMin", HeightFieldMin);
  N.SetFloatValue("HeightFieldMax", HeightFieldMax);
  N.SetFloatValue("HeightFieldOffset", HeightFieldOffset);
  N.SetValue("NativeSeason", SeasonTypeToName(NativeSeason));
  for (Integer S = 0; S < 4; ++S)
    N.SetBoolValue(SeasonNames[S], Seasons[S]);
  TQVRParserStruct* Objects = N.ForceKey("Objects");
  for (const auto& O : FObjects)
    O->SaveToParserStruct(PatternNewChild(Objects));
  TQVRParserStruct* Decals = N.ForceKey("Decals");
  // A decal without a material name is left out, so it is gone after the next load.
  for (const auto& D : FDecals)
    if (!D->LibMaterialName.empty())
      D->SaveToParserStruct(PatternNewChild(Decals));
}

// ---- pattern space ----

namespace {

// The region of pattern point (A, B): the band index 0..2 along each axis.
Integer PatternBand(Integer AValue, Integer ALow, Integer AHigh)
{
  // Both limits belong to the middle band: with -64..64, the value -65 gives 0, 64 gives 1 and 65
  // gives 2.
  return AValue < ALow ? 0 : AValue > AHigh ? 2 : 1;
}

// Rows follow the band of A, columns that of B. The centre is the map itself; both place functions
// return before they would look up its -1.
const Integer PatternRegions[3][3] = {{brLT, brMT, brRT}, {brLM, -1, brRM}, {brLB, brMB, brRB}};

// The exact inverse of PatternBorderWrite: stored tiles a, b, c, d are read as c, a, d, b, and
// writing those puts a, b, c, d back. Change the two together, or tiles copied within the borders
// would come back rearranged.
TXTileRecord PatternBorderRead(const TXTileRecord& AStored)
{
  TXTileRecord R = AStored;
  R.Tiles[0] = AStored.Tiles[2];
  R.Tiles[1] = AStored.Tiles[0];
  R.Tiles[2] = AStored.Tiles[3];
  R.Tiles[3] = AStored.Tiles[1];
  return R;
}

TXTileRecord PatternBorderWrite(const TXTileRecord& AGiven)
{
  TXTileRecord R = AGiven;
  R.Tiles[0] = AGiven.Tiles[1];
  R.Tiles[1] = AGiven.Tiles[3];
  R.Tiles[2] = AGiven.Tiles[0];
  R.Tiles[3] = AGiven.Tiles[2];
  return R;
}

// Where a pattern-space height or tile lives: the terrain data (Region nullptr, Data set) or a
// border region, and the indices there.
struct TPatternPlace
{
  TXTerrainData* Data = nullptr;
  TXTerrainDataLite* Region = nullptr;
  Integer First = 0, Second = 0;
};

// Finds the vertex at A, B, counted from the map's centre. Without a terrain both pointers stay
// null, which the callers take as nothing to read or write.
TPatternPlace PatternVertexPlace(TXTerrain* ATerrain, Integer A, Integer B)
{
  TPatternPlace P;
  if (!ATerrain)
    return P;
  TXTerrainData* D = ATerrain->TerrainData();
  const Integer HW = D->Width() / 2, HH = D->Height() / 2, BW = FloatRound(ATerrain->Borders()->Width());
  // Vertices on the edge itself belong to the map. With a map of 128 x 128 and borders of 32, A
  // runs over -64..64 on the map, where -64 gives index 128 and 64 gives 0.
  const Integer RA = PatternBand(A, -HH, HH), RB = PatternBand(B, -HW, HW);
  if (RA == 1 && RB == 1) {
    P.Data = D;
    P.First = B + HW;
    P.Second = HH - A;
    return P;
  }
  P.Region = ATerrain->Borders()->Region(PatternRegions[RA][RB]);
  // Regions count upwards with A, while the map counts downwards. In the same example A = -65
  // gives -65 + 32 + 64 = 31 and A = 65 gives 1; the index on the shared edge is not used, as the
  // map holds that vertex.
  P.First = RA == 0 ? A + BW + HH : RA == 1 ? A + HH : A - HH;
  P.Second = RB == 0 ? B + BW + HW : RB == 1 ? B + HW : B - HW;
  return P;
}

TPatternPlace PatternCellPlace(TXTerrain* ATerrain, Integer A, Integer B)
{
  TPatternPlace P;
  if (!ATerrain)
    return P;
  TXTerrainData* D = ATerrain->TerrainData();
  const Integer HW = D->Width() / 2, HH = D->Height() / 2, BW = FloatRound(ATerrain->Borders()->Width());
  // There is one cell fewer than vertices, so the upper limits drop by one: on a side of 128,
  // cells run -64..63 and become 0..127.
  const Integer RA = PatternBand(A, -HH, HH - 1), RB = PatternBand(B, -HW, HW - 1);
  if (RA == 1 && RB == 1) {
    P.Data = D;
    P.First = B + HW;
    P.Second = A + HH;
    return P;
  }
  P.Region = ATerrain->Borders()->Region(PatternRegions[RA][RB]);
  // For cells it is the regions that count against A: with borders of 32, A = -65 gives 64 + 65 -
  // 1 = 0 and A = 64 gives 32 + 64 - 64 - 1 = 31. B keeps its direction, so B = -65 gives 31 and B
  // = 64 gives 0.
  P.First = RA == 0 ? -HH - A - 1 : RA == 1 ? HH - A - 1 : BW + HH - A - 1;
  P.Second = RB == 0 ? B + BW + HW : RB == 1 ? B + HW : B - HW;
  return P;
}

}  // namespace

// Reads 0 when there is no collection or terrain; WriteHeight does nothing then.
Single TXPattern::ReadHeight(Integer A, Integer B) const
{
  const TPatternPlace P = PatternVertexPlace(FCollection ? FCollection->Terrain() : nullptr, A, B);
  if (P.Data)
    return P.Data->GetVertexHeight(P.First, P.Second);
  return P.Region ? P.Region->GetVertexHeight(P.First, P.Second) : 0.0f;
}

void TXPattern::WriteHeight(Integer A, Integer B, Single AHeight)
{
  const TPatternPlace P = PatternVertexPlace(FCollection ? FCollection->Terrain() : nullptr, A, B);
  if (P.Data)
    P.Data->SetVertexHeight(P.First, P.Second, AHeight);
  else if (P.Region)
    P.Region->SetVertexHeight(P.First, P.Second, AHeight);
}

TXTileRecord TXPattern::ReadCellTiles(Integer A, Integer B) const
{
  const TPatternPlace P = PatternCellPlace(FCollection ? FCollection->Terrain() : nullptr, A, B);
  if (P.Data)
    return P.Data->GetCellTiles(P.First, P.Second);
  return P.Region ? PatternBorderRead(P.Region->GetCellTiles(P.First, P.Second)) : TXTileRecord();
}

void TXPattern::WriteCellTiles(Integer A, Integer B, const TXTileRecord& ARecord, bool AConvert)
{
  const TPatternPlace P = PatternCellPlace(FCollection ? FCollection->Terrain() : nullptr, A, B);
  if (!P.Data && !P.Region)
    return;
  // Border regions store the four tiles in another order, so the record is rearranged for them
  // alone. The season conversion looks at each tile's value, not its place, and works the same on
  // either order.
  TXTileRecord R = P.Region ? PatternBorderWrite(ARecord) : ARecord;
  if (AConvert && ConvertSeasons)
    for (Byte& T : R.Tiles)
      T = Byte(ConvertTileToSeason(T));
  if (P.Data)
    P.Data->SetCellTiles(P.First, P.Second, R);
  else
    P.Region->SetCellTiles(P.First, P.Second, R);
}

TXCellInfo TXPattern::ReadCellInfo(Integer A, Integer B) const
{
  TXTerrain* Terrain = FCollection ? FCollection->Terrain() : nullptr;
  if (!Terrain)
    return TXCellInfo();
  const TXTerrainData* D = Terrain->TerrainData();
  // Unlike heights and tiles, cell info has no lookup in the border regions: A and B are shifted
  // as for a map cell.
  return D->GetCellInfo(B + D->Width() / 2, A + D->Height() / 2);
}

void TXPattern::WriteCellInfo(Integer A, Integer B, const TXCellInfo& AInfo)
{
  TXTerrain* Terrain = FCollection ? FCollection->Terrain() : nullptr;
  if (!Terrain)
    return;
  TXTerrainData* D = Terrain->TerrainData();
  D->SetCellInfo(B + D->Width() / 2, A + D->Height() / 2, AInfo);
}

// World cell of the pattern-space tag (r, c), false outside -(R div 2) < r < R div 2 and
// -(C div 2) < c < C div 2: the world grid's lowest row and column are never reached.
static bool PatternWorldCell(const TXPatternWorld* AWorld, Integer AR, Integer AC, Integer& ARow, Integer& AColumn)
{
  if (!AWorld)
    return false;
  const Integer HR = AWorld->RowCount() / 2, HC = AWorld->ColumnCount() / 2;
  // With 256 rows HR is 128, so tags -127..127 are accepted and land in rows 1..255. Other
  // positions read as 0 and are not written.
  if (AR <= -HR || AR >= HR || AC <= -HC || AC >= HC)
    return false;
  ARow = AR + HR;
  AColumn = AC + HC;
  return true;
}

Integer TXPattern::ReadWorldTag(Integer AR, Integer AC) const
{
  const TXPatternWorld* World = FCollection ? FCollection->World() : nullptr;
  Integer Row = 0, Column = 0;
  return PatternWorldCell(World, AR, AC, Row, Column) ? World->GetTag(Row, Column) : 0;
}

void TXPattern::WriteWorldTag(Integer AR, Integer AC, Integer ATag)
{
  TXPatternWorld* World = FCollection ? FCollection->World() : nullptr;
  Integer Row = 0, Column = 0;
  if (PatternWorldCell(World, AR, AC, Row, Column))
    World->SetTag(Row, Column, ATag);
}

// Without a mask each cell reads 0, which Capture takes as not masked, so it keeps the objects
// there.
Byte TXPattern::ReadMask(Integer A, Integer B) const
{
  const TXPatternMask* Mask = FCollection ? FCollection->PatternMask() : nullptr;
  return Mask ? Mask->GetValue(A + Mask->Rows() / 2, B + Mask->Columns() / 2) : 0;
}

void TXPattern::WriteMask(Integer A, Integer B, Byte AValue)
{
  if (TXPatternMask* Mask = FCollection ? FCollection->PatternMask() : nullptr)
    Mask->SetValue(A + Mask->Rows() / 2, B + Mask->Columns() / 2, AValue);
}

// Without a season set the tile comes back unchanged.
Integer TXPattern::ConvertTileToSeason(Integer ATile) const
{
  const TXSeasonSet* Set = FCollection ? FCollection->SeasonSet() : nullptr;
  return Set ? SeasonTileIndex(*Set, FCollection->TileSeasonLibrary(), NativeSeason, ATile) : ATile;
}

// ---- capture ----

bool TXPattern::Capture(const TVector3f& ACorner1, const TVector3f& ACorner2)
{
  // Whatever makes the capture fail comes first: the name, the terrain, the size and the writing
  // of the file. Until the file is written the data goes into a scratch pattern, so a false result
  // leaves this pattern as it was.
  const String File = GridFileName();
  if (File.empty()) {
    DebugErrorLog(Format("Pattern capture: \"%s\" is not one plain file name; nothing written", Name));
    return false;
  }
  if (!FCollection || !FCollection->Terrain()) {
    DebugErrorLog(Format("Pattern capture \"%s\": no terrain to capture", Name));
    return false;
  }
  // Corners are widened to whole cells: X from 2.3 to 5.7 gives B0 = 2 and B1 = 6, so 5 vertices
  // and 4 cells. A corner lying exactly on a whole number still takes the next cell, so a single
  // point captures 2 x 2 vertices.
  const Integer B0 = FloatFloor(std::min(ACorner1.X, ACorner2.X)), B1 = FloatFloor(std::max(ACorner1.X, ACorner2.X)) + 1;
  // A runs against the corners' Z: Z from 1.5 to 3.2 gives A0 = floor(-3.2) = -4 and A1 =
  // floor(-1.5) + 1 = -1.
  const Integer A0 = FloatFloor(std::min(-ACorner1.Z, -ACorner2.Z)), A1 = FloatFloor(std::max(-ACorner1.Z, -ACorner2.Z)) + 1;
  if (B1 - B0 + 1 > cPatternMaxSide || A1 - A0 + 1 > cPatternMaxSide) {
    DebugErrorLog(Format("Pattern capture \"%s\": %d x %d exceeds %d", Name, B1 - B0 + 1, A1 - A0 + 1, cPatternMaxSide));
    return false;
  }
  TXPattern Grid(FCollection);
  Grid.Width = B1 - B0 + 1;
  Grid.Height = A1 - A0 + 1;
  Single Low = 3.4e38f, High = -3.4e38f;
  // The arrays are filled row by row, A outside and B inside, in the order the file holds them.
  // Cell loops stop before A1 and B1; the vertex loop includes them.
  for (Integer A = A0; A < A1; ++A)
    for (Integer B = B0; B < B1; ++B)
      Grid.CellMask.push_back(ReadMask(A, B));
  for (Integer A = A0; A <= A1; ++A)
    for (Integer B = B0; B <= B1; ++B) {
      const Single H = ReadHeight(A, B);
      Grid.Heights.push_back(H);
      Low = std::min(Low, H);
      High = std::max(High, H);
    }
  for (Integer A = A0; A < A1; ++A)
    for (Integer B = B0; B < B1; ++B) {
      Grid.CellTiles.push_back(ReadCellTiles(A, B));
      // Each cell covers 2 x 2 tags: cell A = -1, B = 3 takes tag rows -2 and -1 in columns 6 and
      // 7.
      Grid.WorldTags.push_back({ReadWorldTag(2 * A, 2 * B), ReadWorldTag(2 * A, 2 * B + 1), ReadWorldTag(2 * A + 1, 2 * B),
                                ReadWorldTag(2 * A + 1, 2 * B + 1)});
      Grid.CellInfos.push_back(ReadCellInfo(A, B));
    }
  Grid.HasCellInfo = true;
  TStringStream Bytes;
  Grid.WriteGridToStream(&Bytes);
  if (!ReplaceFileContents(File, Bytes.DataString())) {
    DebugErrorLog(Format("Pattern capture: cannot write %s", File));
    return false;
  }
  // Lowers GridLoaded too, so the next LoadGrid reads the file just written. The size has to be
  // set again from the scratch pattern.
  Clear();
  Width = Grid.Width;
  Height = Grid.Height;
  HeightFieldMin = Low;
  HeightFieldMax = High;
  // Positions are stored relative to the middle of the rectangle: with B0 = 2 and B1 = 6 the
  // centre is 4, so an object at X = 5.5 is kept as 1.5. Heights stay absolute.
  const Single CX = Single(B0 + B1) / 2, CZ = Single(A0 + A1) / 2;
  if (TXPatternSpace* Space = FCollection->SpacePartition()) {
    std::vector<TQVRBaseSceneObject*> Found;
    Space->CollectObjectsInRect(Single(B0), Single(A0), Single(B1), Single(A1), Found);
    for (TQVRBaseSceneObject* O : Found) {
      const Single X = O->Position()->X(), Z = O->Position()->Z();
      // The bounds are tested against the object's own position, so one that merely reaches into
      // the rectangle is left out, as is one standing on a masked cell.
      if (ReadMask(FloatFloor(Z), FloatFloor(X)) != 0 || X < Single(B0) || X > Single(B1) || Z < Single(A0) || Z > Single(A1))
        continue;
      String Race, Base;
      // Game objects are recognised first by their names; of the rest, decals not marked
      // ObjectDecal are kept and everything else is passed over.
      if (Space->GameObjectNames(O, Race, Base)) {
        TXPatternObject* P = AddObject();
        P->RaceName = Race;
        P->BaseName = Base;
        const TVector4f& Q = O->Position()->AsVector();
        P->Position = {Q.X - CX, Q.Y, Q.Z - CZ, Q.W};
        P->Direction = O->Direction()->AsVector();
        P->Up = O->Up()->AsVector();
        P->Scaling = O->Scale()->AsVector();
      } else if (const auto* Decal = dynamic_cast<const TXDecal*>(O); Decal && !Decal->ObjectDecal) {
        TXPatternDecal* P = AddDecal();
        P->Width = Decal->Width();
        P->Height = Decal->Height();
        P->Position = {X - CX, O->Position()->Y(), Z - CZ};
        P->TexOffset = Decal->TexOffset();
        P->ScaleFactor = Decal->ScaleFactor();
        P->TexScale = Decal->TexScale();
        P->TexRollAngle = Decal->TexRollAngle();
        P->Epsilon = Decal->Epsilon();
        P->TexRotateEnable = Decal->TexRotateEnable;
        P->TexScaleEnable = Decal->TexScaleEnable;
        P->TexOffsetEnable = Decal->TexOffsetEnable;
        P->TexOffsetByRotate = Decal->TexOffsetByRotate;
        P->LibMaterialName = Decal->Material()->LibMaterialName();
        P->Name = Decal->DecalName();
        std::copy(std::begin(Decal->SeasonLibMaterialNames), std::end(Decal->SeasonLibMaterialNames),
                  std::begin(P->SeasonLibMaterialNames));
      }
    }
  }
  // The lists now come from the map. Without these flags LoadObjects and LoadDecals would append
  // the library's former entries to them. They reach the library document when the collection is
  // saved.
  ObjectsLoaded = true;
  DecalsLoaded = true;
  return true;
}

bool TXPattern::DeleteGridFile()
{
  const String File = GridFileName();
  if (File.empty()) {
    DebugErrorLog(Format("Pattern \"%s\": not one plain file name; no grid file deleted", Name));
    return false;
  }
  // A file that does not exist counts as deleted, so false means a refused name or a failed
  // deletion.
  if (PlainFileExists(File))
    return DeleteFile(File);
  return true;
}

// ---- TXPatternCollection ----

TXPatternCollection::TXPatternCollection() = default;

TXPatternCollection::~TXPatternCollection() = default;

// Patterns are held by pointer, so the address stays valid while the list grows, up to
// DeletePattern or Clear.
TXPattern* TXPatternCollection::AddPattern()
{
  FPatterns.push_back(std::make_unique<TXPattern>(this));
  return FPatterns.back().get();
}

TXPattern* TXPatternCollection::GetPattern(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetCount() ? FPatterns[size_t(AIndex)].get() : nullptr;
}

TXPattern* TXPatternCollection::FindByName(const String& AName) const
{
  // An unknown name gives -1, which GetPattern answers with nullptr.
  return GetPattern(IndexOfName(AName));
}

Integer TXPatternCollection::IndexOfName(const String& AName) const
{
  for (Integer I = 0; I < GetCount(); ++I)
    if (SameText(FPatterns[size_t(I)]->Name, AName))
      return I;
  return -1;
}

// Compares addresses, so it tells apart patterns that share a name, which IndexOfName cannot.
Integer TXPatternCollection::IndexOf(const TXPattern* APattern) const
{
  for (Integer I = 0; I < GetCount(); ++I)
    if (FPatterns[size_t(I)].get() == APattern)
      return I;
  return -1;
}

// Destroys the pattern, running its OnDestroy, and moves the later ones down by one; indices kept
// elsewhere go stale.
void TXPatternCollection::DeletePattern(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < GetCount())
    FPatterns.erase(FPatterns.begin() + AIndex);
}

void TXPatternCollection::Clear()
{
  TQVRTreeFile::Clear();
  FPatterns.clear();
}

// Parses the file afresh at each call and hands the document to the caller. A missing name or file
// gives nullptr silently, a file that does not parse gives a log line as well.
std::unique_ptr<TQVRParserEx> TXPatternCollection::OpenLibrary() const
{
  if (FileName().empty() || !FileStreamExists(FileName()))
    return nullptr;
  const std::unique_ptr<TStream> Stream = CreateFileStream(FileName());
  auto Document = std::make_unique<TQVRParserEx>();
  if (!Stream || !Document->LoadFromStream(Stream.get())) {
    DebugErrorLog(Format("%s: the pattern library does not parse", FileName()));
    return nullptr;
  }
  return Document;
}

bool TXPatternCollection::LoadFromFile(const String& AFileName)
{
  return LoadLibraryFile(*this, AFileName);
}

bool TXPatternCollection::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  if (!ParseLibraryStream(AStream, Document, "Pattern library"))
    return false;
  // Reads the settings alone; objects and decals wait for a later load. In a collection that was
  // empty, section and pattern indices agree, which PatternFindSection tries first.
  for (Integer S = 0; S < Document.Count(); ++S)
    AddPattern()->LoadFromParserStruct(Document.Section(S));
  return true;
}

const TMetaClass& TXPatternCollection::StaticClass()
{
  static const TMetaClass M("TXPatternCollection", &TQVRTreeFile::StaticClass(), FactoryOf<TXPatternCollection>());
  return M;
}

void TXPatternCollection::Assign(const TPersistent* ASource)
{
  const auto* Source = dynamic_cast<const TXPatternCollection*>(ASource);
  if (!Source) {
    TQVRTreeFile::Assign(ASource);
    return;
  }
  // Without this test Clear would empty the very collection that is to be copied.
  if (Source == this)
    return;
  Clear();
  LoadCopyOf(*Source);
  // The file name comes along because OpenLibrary uses it for objects and decals that are not
  // loaded yet.
  SetFileName(Source->FileName());
}

bool TXPatternCollection::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return false;
  TQVRParserEx Document;
  for (const auto& P : FPatterns)
    P->SaveToParserStruct(Document.AddSection());
  return Document.SaveToStream(AStream);
}

bool TXPatternCollection::SaveToFile(const String& AFileName)
{
  // Fetches the objects and decals still on disk before the file is replaced; otherwise patterns
  // not loaded so far would lose theirs when saved over the same file.
  LoadPatterns(false, true);
  TStringStream Text;
  // The whole text is built in memory first, so a failure to produce it leaves the existing file
  // alone.
  if (!SaveToStream(&Text) || !ReplaceFileContents(AFileName, Text.DataString())) {
    DebugErrorLog(Format("Pattern library: cannot write %s", AFileName));
    return false;
  }
  return true;
}

void TXPatternCollection::LoadPatterns(bool ABinLoad, bool AObjLoad)
{
  std::unique_ptr<TQVRParserEx> Document;
  // Kept apart from Document, which stays null when opening fails; testing Document alone would
  // open and log the same bad file again for each pattern.
  bool Opened = false;
  for (Integer I = 0; I < GetCount(); ++I) {
    TXPattern& P = *FPatterns[size_t(I)];
    if (ABinLoad && !P.GridLoaded)
      P.LoadGrid();
    if (!AObjLoad || (P.ObjectsLoaded && P.DecalsLoaded))
      continue;
    if (!Opened) {
      Document = OpenLibrary();
      Opened = true;
    }
    // Noted before the flags are raised, so a list already loaded, perhaps edited or captured, is
    // not read a second time.
    const bool Objects = !P.ObjectsLoaded, Decals = !P.DecalsLoaded;
    if (Document)
      P.ReadObjectsFrom(*Document, I, Objects, Decals);
    // Raised even without a document, so the patterns count as loaded with empty lists until they
    // are unloaded.
    P.ObjectsLoaded = P.DecalsLoaded = true;
  }
}

// Writes nothing back: changes to objects or decals that were not saved are dropped, and the next
// load reads the library's state.
void TXPatternCollection::UnloadPatterns(bool ABinUnload, bool AObjUnload)
{
  for (const auto& P : FPatterns) {
    if (ABinUnload && P->GridLoaded)
      P->UnloadGrid();
    if (AObjUnload) {
      if (P->ObjectsLoaded)
        P->UnloadObjects();
      if (P->DecalsLoaded)
        P->UnloadDecals();
    }
  }
}
