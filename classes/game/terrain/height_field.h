// height_field.h - the map's ground drawn in OpenGL: sectors of 16 x 16 cells, each built into one
// vertex group per tile material (the blended tile layers of its cells) and one half-resolution
// group textured by the terrain texture, kept in buffer objects (or, on request or without them,
// compiled into display lists); the tile layers of a cell, the dominant tile, and the
// heights the mesh is built from. A child of the terrain object; owns its sectors, their lists and
// its caches, and refers to the terrain data, terrain set and material library. Main thread.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/base_scene_object.h"

class TQVRFBOHandle;
class TQVRLibMaterial;
class TQVRMaterial;
class TQVRTexture;
class TXCoverManager;
class TXMap;
class TQVRBufferHandle;
class TQVRListHandle;
class TQVRMaterialLibrary;
class TXSeasonSet;
class TXTerrainData;
class TXTerrainSet;
class TXTerrainShadowMap;
class TXTileBlock;

// One tile layer of a cell: the quad textured with a tile material (set 1) and, for large tiles, a
// blend mask (set 2). Corner k belongs to quad vertex k: 0 (least x, greatest y), 1 (greatest x,
// greatest y), 2 (greatest x, least y), 3 (least x, least y).
struct TXHeightFieldLayer
{
  Integer MaterialIndex = -1;
  Byte LayerFlag = 0;
  TTexPoint Set1[4]{};
  TTexPoint Set2[4]{};
};
inline constexpr Integer cHeightFieldMaxLayers = 5;

// The slot that corner AK of a layer set goes to: (AK + ARotation) mod 4, or its mirror 3 - slot.
Integer LayerCornerSlot(Integer AK, Integer ARotation, bool AMirrored);
// The corner texture points of the 64-texel atlas frame at texel (AX, AY) of an AW x AH atlas, inset
// by (AOX, AOY) and with t turned over when AFlipped, each in its LayerCornerSlot.
void HeightFieldFrameSet(TTexPoint* ASet, Single AX, Single AY, Single AW, Single AH, Integer ARotation, bool AMirrored,
                         bool AFlipped, Single AOX, Single AOY);
// The layer writers of the height field and the border regions: texture set 1 of layer ALayer with
// its material index and layer flag 0, and texture set 2 alone (the material index stays).
void FillLayerTexCoords(TXHeightFieldLayer* ALayers, Integer ALayer, Integer AMaterialIndex, Single AW, Single AH,
                        Single AX, Single AY, Integer ARotation, bool AMirrored, bool AFlipped, Single AOX, Single AOY);
void FillLayerMaskCoords(TXHeightFieldLayer* ALayers, Integer ALayer, Integer AMaterialIndex, Single AW, Single AH,
                         Single AX, Single AY, Integer ARotation, bool AMirrored, bool AFlipped, Single AOX, Single AOY);

// One distinct tile of a cell's corners: its block (which has a material) and the corners it covers
// as a mask (8, 2, 4, 1 for corners 0, 1, 2, 3 of the tile record); First: the least tile number of
// the cell, drawn under the others.
struct TXCornerTile
{
  const TXTileBlock* Block = nullptr;          // not owned
  Integer Mask = 0;
  bool First = false;
};
struct TXCornerTiles
{
  Integer Count = 0;
  TXCornerTile Items[4]{};
};
// The distinct tiles of the corner tile numbers ATiles, least first; numbers without a block in ASet
// or whose block has no material are left out.
TXCornerTiles HeightFieldCornerTiles(const TXTerrainSet& ASet, const Integer (&ATiles)[4]);
// Layer ALayer of a tile with one texture: its material and the frame of its corner mask in the
// tile's atlas (GetTextureWidth x GetTextureHeight); the first tile covers the whole cell.
void HeightFieldSingleTileFrame(TXHeightFieldLayer* ALayers, Integer ALayer, const TXCornerTile& ATile, Byte AVariant);
// Set 2 of layer ALayer of a tile with a large texture: the frame of its blend mask; the first tile
// and a tile on every corner are not masked.
void HeightFieldBlendMaskFrame(TXHeightFieldLayer* ALayers, Integer ALayer, const TXCornerTile& ATile, Byte AVariant);
// Layer ALayer of a tile with a large texture spanning 8 x 8 cells: the 64-texel window of cell
// (ARow, AColumn) modulo 8 in its 512 x 512 texture, mirrored, and its blend mask.
void HeightFieldLargeTileLayer(TXHeightFieldLayer* ALayers, Integer ALayer, const TXCornerTile& ATile, Byte AVariant,
                               Integer ARow, Integer AColumn);

// The layers of the cell whose corner with the least x and greatest y is local (AX, AY); returns
// how many records it filled (0..5).
using THeightFieldLayersEvent = std::function<Integer(Single AX, Single AY, TXHeightFieldLayer* ARecords)>;
// The height (and colour) of the local point (AX, AY).
using TXHeightFieldHeightEvent = std::function<void(Single AX, Single AY, Single& AZ, TVector4f& AColor)>;
class TXHeightField;
// The same with the height field that asks.
using TXHeightFieldHeight2Event =
  std::function<void(TXHeightField* ASender, Single AX, Single AY, Single& AZ, TVector4f& AColor)>;

class TXHeightField : public TQVRBaseSceneObject
{
public:
  static constexpr Integer SectorSize = 16;

  explicit TXHeightField(TComponent* AOwner);
  ~TXHeightField() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  bool IsBlended() override { return false; }
  void RenderContent(TQVRRenderContextInfo& ARci, bool ADrawSelf, bool ADrawChildren) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;

  TXTerrainData* TerrainData() const { return FTerrainData; }
  void SetTerrainData(TXTerrainData* AData);
  TXTerrainSet* TerrainSet() const { return FTerrainSet; }
  // Takes the tile material library of the set's first block.
  void SetTerrainSet(TXTerrainSet* ASet);
  TQVRMaterialLibrary* MaterialLibrary() const { return FMaterialLibrary; }
  void SetMaterialLibrary(TQVRMaterialLibrary* ALibrary) { FMaterialLibrary = ALibrary; }
  // The heights the mesh is built from: OnGetHeight (DefaultGetHeight from the start), else
  // OnGetHeight2, else RippleHeight, a test pattern for a field whose events were both cleared.
  void SetOnGetHeight(TXHeightFieldHeightEvent AEvent);
  const TXHeightFieldHeightEvent& OnGetHeight() const { return FOnGetHeight; }
  void SetOnGetHeight2(TXHeightFieldHeight2Event AEvent);
  const TXHeightFieldHeight2Event& OnGetHeight2() const { return FOnGetHeight2; }
  static void RippleHeight(Single AX, Single AY, Single& AZ, TVector4f& AColor);
  // The height (and colour) the mesh takes at local (AX, AY) from the effective source.
  Single HeightOf(Single AX, Single AY, TVector4f& AColor);
  // The scene object's settings and, from another height field, its material library, callbacks
  // and drawing switches (a source's own default heights and tile layers become this field's own).
  void Assign(const TPersistent* ASource) override;
  // The layers of each cell come from OnGetLayers: DefaultTileLayers from the start (InitLayerCallback
  // gives it to a field without a material library), else the callback set. A field whose callback
  // was cleared builds its sectors from DefaultTileLayers but draws as a plain scene object.
  // LayersAssigned tells whether a callback was set from outside.
  void InitLayerCallback();
  void SetLayerCallback(THeightFieldLayersEvent AEvent);
  const THeightFieldLayersEvent& OnGetLayers() const { return FOnGetLayers; }
  bool LayersAssigned() const { return FLayersAssigned; }
  bool HasLayerCallback() const { return bool(FOnGetLayers); }
  // The season set whose texture matrix the tile materials are applied with; nullptr: identity.
  void SetSeasonSet(TXSeasonSet* ASet) { FSeasonSet = ASet; }
  TXSeasonSet* GetSeasonSet() const { return FSeasonSet; }
  // The switches the engine settings set, the season shown and the map and cover it draws for.
  Byte Season() const { return FSeason; }
  void SetSeason(Byte AValue) { FSeason = AValue; }
  bool CoverEnabled() const { return FCoverEnabled; }
  void SetCoverEnabled(bool AValue) { FCoverEnabled = AValue; }
  bool CoverPPL() const { return FCoverPPL; }
  void SetCoverPPL(bool AValue) { FCoverPPL = AValue; }
  bool SelfShadowing() const { return FSelfShadowing; }
  void SetSelfShadowing(bool AValue) { FSelfShadowing = AValue; }
  TXMap* Map() const { return FMap; }
  void SetMap(TXMap* AValue) { FMap = AValue; }
  TXCoverManager* CoverManager() const { return FCoverManager; }
  void SetCoverManager(TXCoverManager* AValue) { FCoverManager = AValue; }
  // The shadow map the horizon pass suspends around its drawing; set by the render tree.
  TXTerrainShadowMap* ShadowMap() const { return FShadowMap; }
  void SetShadowMap(TXTerrainShadowMap* AValue) { FShadowMap = AValue; }
  // Ground cover: shown while CoverEnabled and the season set does not disable it. DrawCover walks
  // the cells of the scene box AMin..AMax around the camera and emits their cover instances in one
  // batch; CoverInstances counts the instances of the last pass.
  bool IsCoverVisible() const;
  void DrawCover(TQVRRenderContextInfo& ARci, const TVector3f& AMin, const TVector3f& AMax);
  Single CoverVertexHeight(Integer AI, Integer AJ);
  Integer CoverInstances = 0;
  // Sets the cover's wind time.
  void Advance(const TQVRProgressTimes& ATimes) override;

  // The ground height the mesh has at local (AX, AY): the vertex under the point and the level of
  // the cell it is the first corner of (half a level more on a raised ramp quarter).
  Single GetHeightAt(Single AX, Single AY);
  void DefaultGetHeight(Single AX, Single AY, Single& AZ, TVector4f& AColor);
  bool IsQuarterRaised(Integer A, Integer B);
  void Invalidate() { InvalidateAll(); }
  void InvalidateAll();
  void RebuildStructure();
  void BuildSectorNow(Integer ARow, Integer ACol);
  // Builds every dirty sector, last to first; AProgress gets the percentage done.
  void BuildAllSectors(const std::function<void(Integer)>& AProgress = nullptr);
  void InvalidateAround(Integer AX, Integer AY);
  bool CachesReady() const { return !FStructureInvalid && !FDominantTiles.empty(); }
  Integer SectorIndexX(Single AX) const;
  Integer SectorIndexY(Single AZ) const;
  Single SectorCentreX(Integer AI) const;
  Single SectorCentreY(Integer AJ) const;
  Integer SectorRows() const { return FSectorRows; }
  Integer SectorCols() const { return FSectorCols; }
  bool SectorDirty(Integer ARow, Integer ACol) const;
  Integer SectorFaceTriangles(Integer ARow, Integer ACol) const;
  Integer SectorTexturedTriangles(Integer ARow, Integer ACol) const;
  Integer SectorCells(Integer ARow, Integer ACol) const;   // cells drawn by its face groups

  // The layers of one cell, ascending by tile index.
  Integer DefaultTileLayers(Single AX, Single AY, TXHeightFieldLayer* ARecords);
  TXTileBlock* GetDominantTile(Single AX, Single AZ);
  TXTileBlock* GetTileAt(Single AX, Single AZ) const;

  void DrawMultiMaterial(TQVRRenderContextInfo& ARci);
  void DrawTextured(TQVRRenderContextInfo& ARci);
  void DrawHorizon(TQVRRenderContextInfo& ARci);
  // The terrain texture the textured lists are drawn with: a top-down picture of the map, 1024 x 1024,
  // drawn through TerrainFBO when frame buffer objects may be used.
  TQVRMaterial* TerrainTexture() const { return FTerrainTexture.get(); }
  TQVRFBOHandle* TerrainFBO() const { return FTerrainFBO.get(); }
  // The material of the terrain set's current tile block (item 1 without one); nullptr when the
  // library has no such item.
  TQVRLibMaterial* CurrentTileMaterial() const;
  // Takes the look of the current tile material and hooks the upload to the frame buffer.
  void SetupTerrainTexture();
  bool UseFBO() const;
  bool UseFBOTexture = true;

  TVector3f NearQuad[4]{};
  TVector3f HorizonQuad[4]{};
  Byte DrawMode = 0;         // 0 textured, 1 wireframe, 2 hidden
  Byte GridFlags = 1;        // 1: no overlay; 0x10, 8, 4, 2: grid every 1, 2, 4, 16 cells; 0x20 normals
  Byte VertexOptions = 1;    // bit 0: texture coordinates; bit 1: filled, culling off
  Byte ColorMaterialMode = 0;
  // The spacing of the mesh's vertices along local x and y (a sector has 16 / XStep entries across).
  Single XStep = 1, YStep = 1;
  bool NormalUp = true;
  bool BuildTexturedLists = true;
  // Compile the sectors into display lists instead of buffer objects (drivers without buffer
  // objects always do); takes effect as sectors are built.
  bool UseDisplayLists = false;
  bool TextureChanged = true;
  bool LightingOff = false;
  Single SelfShadowOffset = -0.7f;
  TVector3f CoverBoxMin{}, CoverBoxMax{};
  std::function<void(Single AX, Single AY)> OnTerrainChanged;

  // Counters of the last draw and of the builds since the structure was made; ListCalls counts
  // the groups drawn, from lists or buffers.
  Integer TrianglesDrawn = 0;
  Integer ListCalls = 0;
  Integer MaterialApplies = 0;
  Integer SectorsBuilt = 0;

private:
  // OnGetLayers := this field's own DefaultTileLayers.
  void TakeOwnTileLayers();
  struct TVertex
  {
    Single X = 0, Y = 0, Z = 0;
    TVector4f Color{1, 1, 1, 1};
    TVector3f Normal{0, 0, 1};
  };
  // The attributes a group's vertices carry after their position and normal, as bits.
  enum : Byte { cgColor = 1, cgTexture = 2, cgTexture2 = 4 };
  static constexpr Integer cMaxVertexFloats = 14;
  // One material's quads of a sector: a display list, or a range of the sector's buffer drawn with
  // the shared quad indices (four vertices a quad). Last: its last vertex, which a list would
  // leave as the current normal, colour and texture points.
  struct TXHeightFieldFaceGroup
  {
    Integer MaterialIndex = -1;
    std::unique_ptr<TQVRListHandle> List;
    size_t Offset = 0;                         // in bytes
    Integer Quads = 0;
    Byte Layout = 0;
    Single Last[cMaxVertexFloats]{};
  };
  struct TXHeightFieldSector
  {
    Single X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
    Integer Across = 0, Down = 0;
    std::vector<TXHeightFieldFaceGroup> Groups;
    std::unique_ptr<TQVRBufferHandle> Buffer;  // the groups' vertices
    std::unique_ptr<TQVRListHandle> TexturedList;
    std::unique_ptr<TQVRBufferHandle> TexturedBuffer;  // triangles of position, normal, texture point
    size_t BufferBytes = 0, TexturedBytes = 0;  // the buffers' storage, kept across builds
    Integer TexturedVertices = 0;
    Single TexturedLast[8]{};
    bool Dirty = true;
    Integer FaceTriangles = 0, TexturedTriangles = 0, Cells = 0;
    TXHeightFieldSector();
    ~TXHeightFieldSector();
    TXHeightFieldSector(TXHeightFieldSector&&) noexcept;
    TXHeightFieldSector& operator=(TXHeightFieldSector&&) noexcept;
    bool HasTextured() const;
  };
  // The vertices of one material's quads while a sector is built.
  struct TGroupBuild
  {
    std::vector<Single> Data;                  // the first Size floats are the group's; kept between builds
    size_t Size = 0;
    // Room for AFloats more floats, written in place.
    Single* Append(size_t AFloats)
    {
      if (Size + AFloats > Data.size())
        Data.resize(std::max(2 * Data.size(), Size + AFloats + 1024));
      Single* P = Data.data() + Size;
      Size += AFloats;
      return P;
    }
    Integer Quads = 0;
    Byte Flag = 0;
    Byte Layout = 0;
    bool Second = false;                       // the material has a second texture
    // Where the group's quads are written: its place in the sector's buffer (Offset, in bytes) or
    // in Data; Written counts them, Last keeps the last vertex.
    size_t Offset = 0;
    Single* At = nullptr;
    Integer Written = 0;
    Single Last[cMaxVertexFloats]{};
  };

  TXHeightFieldSector* SectorAt(Integer ARow, Integer ACol);
  const TXHeightFieldSector* SectorAt(Integer ARow, Integer ACol) const;
  void SectorBounds(Integer ARow, Integer ACol, TXHeightFieldSector& ASector) const;
  void BuildSector(TXHeightFieldSector& ASector, bool ATextured);
  void FillLines(const TXHeightFieldSector& ASector);
  void BuildTexturedList(TXHeightFieldSector& ASector);
  bool BuildsBuffers() const;
  // The sector's groups still have their lists or buffers (a lost context takes them).
  bool GroupsReady(const TXHeightFieldSector& ASector) const;
  // Binds ABuffer (made when missing) to ATarget with storage of at least ABytes: the storage it
  // has when that is enough, else new storage of ABytes (AData, or undefined when nullptr). False
  // without a buffer name.
  bool BindBufferStorage(std::unique_ptr<TQVRBufferHandle>& ABuffer, size_t& ACapacity, size_t ABytes,
                         const void* AData);
  void CompileGroup(TXHeightFieldFaceGroup& AGroup, const TGroupBuild& ABuild, Integer AStride);
  // Makes the shared quad indices cover AQuads quads; false without them.
  bool EnsureQuadIndices(Integer AQuads);
  // Draws a group from its sector's buffer (the client arrays are left enabled for the next one;
  // EndBufferDraws turns them off).
  void DrawGroupBuffer(const TXHeightFieldSector& ASector, const TXHeightFieldFaceGroup& AGroup);
  void DrawTexturedBuffer(const TXHeightFieldSector& ASector);
  void SetClientArrays(Byte AArrays);
  void EndBufferDraws();
  bool CellHasCliffAt(Single AX, Single AY) const;
  // HeightFieldSingleTileFrame through FTileFrames: a frame is made once for its atlas cell, atlas
  // size and inset and copied from there on.
  void MemoSingleTileFrame(TXHeightFieldLayer* ALayers, Integer ALayer, const TXCornerTile& ATile, Byte AVariant);
  // DefaultGetHeight's height of cell (AR, AC) at its quarter (AA, AB) over AVertexHeight.
  Single MeshHeight(Integer AR, Integer AC, Integer AA, Integer AB, Single AVertexHeight);
  void SectorRange(const TVector3f AQuad[4], Integer& AI0, Integer& AI1, Integer& AJ0, Integer& AJ1) const;
  // Each sector under the quad, by row and column.
  void ForSectorsUnder(const TVector3f AQuad[4], const std::function<void(Integer, Integer, TXHeightFieldSector&)>& AVisit);
  // Builds the sector's textured list where it is missing and files the sector for drawing.
  void CollectTexturedSector(TXHeightFieldSector& ASector);
  // Calls the filed sectors' textured lists; ACountTriangles adds their triangles to the statistics.
  void CallTexturedLists(bool ACountTriangles);
  void DrawGrid(Integer AStep, const TVector4f& AColor);
  void DrawNormals();
  struct TCoverPass;
  void CoverClassic(TCoverPass& APass, Integer AH, Integer AI, Integer AK, const struct TXCoverObj& AObj, Single AD);
  void CoverGrid(TCoverPass& APass, Integer AH, Integer AI, Integer AK, const struct TXCoverObj& AObj, Single AD);
  void PlaceCoverInstance(TCoverPass& APass, Single AX, Single AZ, Integer AK, const struct TXCoverObj& AObj, Single AD);
  void PlaceCoverInstanceGrid(TCoverPass& APass, Single AX, Single AZ, Integer AK, const struct TXCoverObj& AObj,
                              Single AD, Single ADv);
  // Both placements: the grid form takes no jitter and turns by radians.
  void PlaceCover(TCoverPass& APass, Single AX, Single AZ, Integer AK, const struct TXCoverObj& AObj, bool AGrid,
                  Single AD, Single ADv);

  bool FCoverEnabled = false, FCoverPPL = false, FSelfShadowing = false;
  Byte FSeason = 0;
  TXMap* FMap = nullptr;                            // not owned
  TXCoverManager* FCoverManager = nullptr;          // not owned
  TXTerrainShadowMap* FShadowMap = nullptr;         // not owned
  TXTerrainData* FTerrainData = nullptr;            // not owned
  TXTerrainSet* FTerrainSet = nullptr;              // not owned
  TQVRMaterialLibrary* FMaterialLibrary = nullptr;  // not owned
  TXSeasonSet* FSeasonSet = nullptr;                // not owned
  void UploadTerrainTexture(TQVRTexture* ATexture, Cardinal ATarget);
  // Sets or clears the terrain texture's image creation (drawn through the frame buffer).
  void InstallTextureHook();
  void RemoveTextureHook();
  std::unique_ptr<TQVRMaterial> FTerrainTexture;
  std::unique_ptr<TQVRFBOHandle> FTerrainFBO;
  TXHeightFieldHeightEvent FOnGetHeight;
  bool FDefaultHeights = false;                     // FOnGetHeight is this field's DefaultGetHeight
  bool FDefaultLayers = false;                      // FOnGetLayers is this field's DefaultTileLayers
  TXHeightFieldHeight2Event FOnGetHeight2;
  THeightFieldLayersEvent FOnGetLayers;
  bool FLayersAssigned = false;
  bool FStructureInvalid = true;
  Integer FSectorRows = 0, FSectorCols = 0;
  std::vector<TXHeightFieldSector> FSectors;                    // row * cols + col
  // The buffers of the sectors InvalidateAll took away, by sector: a structure of the same sectors
  // takes them back, so that rebuilding writes into storage the driver has already made.
  struct TSpareBuffers
  {
    std::unique_ptr<TQVRBufferHandle> Buffer, TexturedBuffer;
    size_t BufferBytes = 0, TexturedBytes = 0;
  };
  std::vector<TSpareBuffers> FSpareBuffers;
  std::vector<ShortInt> FDominantTiles;             // W x H: -2 unknown, -1 none
  std::vector<Byte> FRaisedQuarters;                // 2W x 2H: 255 unknown
  // One-texture tile frames by atlas cell and size (their inputs are kept: a changed block misses).
  struct TTileFrame
  {
    Integer Cell = -1, Width = 0, Height = 0;
    Single OX = 0, OY = 0;
    TTexPoint Set[4];
  };
  std::array<TTileFrame, 64> FTileFrames;
  std::vector<std::vector<TVertex>> FLines;         // the build scratch
  std::vector<Byte> FNearCliff;                     // per vertex of FLines, row by row
  std::vector<TGroupBuild> FGroupBuilds;            // per material
  std::vector<TXHeightFieldLayer> FCellLayers;      // the sector's layers, cell by cell
  std::vector<Byte> FCellLayerCounts;               // how many of them each cell has
  std::vector<Single> FTexturedBuild;
  std::vector<Single> FTexturedTriangles;           // the same as triangles, where a buffer cannot be mapped
  std::vector<const TXHeightFieldSector*> FDrawList;
  std::unique_ptr<TQVRBufferHandle> FQuadIndices;   // 0 1 2 ... as two triangles a quad
  Integer FQuadIndexQuads = 0;
  Byte FArraysOn = 0;                               // the client arrays a buffer draw turned on
};
