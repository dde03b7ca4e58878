// castles.h - the data of castles: castle types read from content files (the blocks a castle of a
// race may use, their parts and looks), the castles built on a map (placed blocks linked along their
// walls, each standing for a game object found by its custom name) and the castle walls: each straight
// run of wall segments between two towers or gates, divided into a grid of cells units stand on.
// Collections own their items; blocks own their parts and variations; a wall owns its cells. Every
// other reference is not owned. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/objects/wall_cell_link.h"
#include "qvrbase/core/vector_types.h"
#include "rtl/collection.h"
#include "rtl/destroy_hooks.h"

class TStream;
class TXCastleItem;
class TXCastleWall;
class TXGameObject;
class TXMainWallBlockItem;
class TXWallBlockCollection;
class TXWallBlockItem;
class TXWallConstructor;

enum TXBlockType : Byte { btWall = 0, btTower = 1, btGates = 2 };

// "btWall", "btTower", "btGates" in any case; anything else is btWall.
TXBlockType StrToBlockType(std::string_view AText);
const char* BlockTypeToStr(TXBlockType AType);

// Part trees in map sections nest no deeper than this.
inline constexpr Integer cMaxWallBlockDepth = 32;
// No wall is longer than the diagonal of the largest map (1024 x 1024) with room to spare; a longer
// one gets no cells.
inline constexpr Single cMaxWallLength = 2048;

// ---- variations ----

// One look of a main wall block type: the parts of the block (or the block itself) it shows.
class TXBlockVariationItem : public TCollectionItem
{
public:
  explicit TXBlockVariationItem(TCollection* ACollection) : TCollectionItem(ACollection) {}
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  String DisplayName() const override { return Name; }

  String Name;
  // Parts of the same block type at any depth, or the main block itself; nil entries stand for
  // names no part bears (users skip them). Not owned.
  std::vector<TXWallBlockItem*> IncludedWallBlocks;
};

class TXBlockVariationCollection : public TCollection
{
public:
  TXBlockVariationCollection() : TCollection(&TXBlockVariationItem::StaticClass()) {}
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXBlockVariationItem* GetItem(Integer AIndex) const;        // nil outside the collection
  TXBlockVariationItem* FindByName(const String& AName) const; // the last match
  TXBlockVariationItem* AddVariation() { return static_cast<TXBlockVariationItem*>(Add()); }
};

// ---- blocks and their parts ----

class TXWallBlockCollection : public TCollection
{
public:
  explicit TXWallBlockCollection(TClass AItemClass);
  TXWallBlockCollection();
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXWallBlockItem* GetItem(Integer AIndex) const;             // nil outside the collection
  TXWallBlockItem* FindByName(const String& AName) const;     // the last match among the items
  // FindByName here, else each item's children searched the same way, depth first in item order.
  TXWallBlockItem* FindByNameDeep(const String& AName) const;
  TXWallBlockItem* AddBlock();
  // Item by item, adding items where this one is shorter; items past the source's count stay.
  void Assign(const TPersistent* ASource) override;
};

// A part of a block: the object type that shows it, its place relative to the main block's object
// (turned with the block's heading when placed) and its own parts.
class TXWallBlockItem : public TCollectionItem
{
public:
  explicit TXWallBlockItem(TCollection* ACollection);
  ~TXWallBlockItem() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  String DisplayName() const override { return Name; }

  // Name, BaseName and Children (not the offsets); nothing for a source of another class.
  void Assign(const TPersistent* ASource) override;
  TXWallBlockItem* GetChild(Integer AIndex) const { return FChildren->GetItem(AIndex); }
  TXWallBlockItem* FindChild(const String& AName) const { return FChildren->FindByName(AName); }
  TXWallBlockCollection* Children() const { return FChildren.get(); }

  String Name, BaseName;
  Single OffsetX = 0, OffsetY = 0, OffsetZ = 0;

private:
  std::unique_ptr<TXWallBlockCollection> FChildren;
};

// A main wall block: a block type of a castle type, or one block placed in a built castle.
class TXMainWallBlockItem : public TXWallBlockItem
{
public:
  explicit TXMainWallBlockItem(TCollection* ACollection);
  // The neighbours forget this block.
  ~TXMainWallBlockItem() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // Name, VariationName, BaseName, BlockType, Size, Independent, Children and the references
  // CurrentVariation and Castle; nothing for a source of another class.
  void Assign(const TPersistent* ASource) override;
  TXBlockVariationCollection* BlockVariations() const { return FBlockVariations.get(); }
  // The neighbours along the wall; setting one leaves the other side's link alone.
  TXMainWallBlockItem* PreviousBlock = nullptr;
  TXMainWallBlockItem* NextBlock = nullptr;

  // The block record of the walls section (neighbours by their objects' custom names).
  void WriteToStream(TStream* AStream) const;
  // Raises EReadError for a damaged record (a count or length past the bytes left, parts nested
  // deeper than cMaxWallBlockDepth).
  void ReadFromStream(TStream* AStream);

  String PreviousCustomName, NextCustomName;   // as read, to relink after a load
  String GameObjectCustomName;                 // empty in a castle type
  TXBlockType BlockType = btWall;
  Single Size = 0;                             // the length along the wall
  bool Independent = true;
  TXCastleItem* Castle = nullptr;              // not owned
  String VariationName;
  TXBlockVariationItem* CurrentVariation = nullptr;   // not owned
  TVector3f Position{0, 0, 0};
  TVector3f UpVector{1, 0, 0};
  // The script handle of the object last found for the block: a shortcut for the lookups by custom
  // name, checked on every use (0: none).
  mutable Cardinal ObjectHandle = 0;
  // Run first when the block is freed (the editor's windows let go of it).
  TDestroyHooks OnDestroy;

private:
  std::unique_ptr<TXBlockVariationCollection> FBlockVariations;
};

class TXMainWallBlockCollection : public TXWallBlockCollection
{
public:
  TXMainWallBlockCollection();
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXMainWallBlockItem* GetItem(Integer AIndex) const;         // nil outside the collection
  // The first match of each.
  TXMainWallBlockItem* FindByName(const String& AName) const;
  TXMainWallBlockItem* FindByBaseName(const String& ABaseName) const;
  TXMainWallBlockItem* FindByObjectName(const String& ACustomName) const;
  TXMainWallBlockItem* AddMainBlock() { return static_cast<TXMainWallBlockItem*>(Add()); }
  // A new item assigned from ABlock.
  TXMainWallBlockItem* AddCopy(const TXMainWallBlockItem* ABlock);
  // Clears, then adds a copy of each source block.
  void Assign(const TPersistent* ASource) override;
};

// ---- castles ----

class TXCastleItem : public TCollectionItem
{
public:
  explicit TXCastleItem(TCollection* ACollection);
  ~TXCastleItem() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  String DisplayName() const override { return Name; }

  // Name, CastleIndex, RaceName, PlayerName and the blocks; nothing for a source of another class.
  void Assign(const TPersistent* ASource) override;
  // Name, RaceName and CastleIndex of a castle type: a castle started from it.
  void AssignType(const TPersistent* AType);

  TXMainWallBlockCollection* MainWallBlocks() const { return FMainWallBlocks.get(); }
  TXMainWallBlockItem* GetMainWallBlock(Integer AIndex) const { return FMainWallBlocks->GetItem(AIndex); }
  TXMainWallBlockItem* FindMainWallBlock(const String& AName) const { return FMainWallBlocks->FindByName(AName); }
  TXMainWallBlockItem* GetLastMainWallBlock() const;   // nil without blocks

  // The castle record of the walls section; the reader adds the blocks and sets their Castle.
  void WriteToStream(TStream* AStream) const;
  void ReadFromStream(TStream* AStream);

  String Name, RaceName, PlayerName;
  Integer CastleIndex = 0;                     // a castle type's index in its file

private:
  std::unique_ptr<TXMainWallBlockCollection> FMainWallBlocks;
};

class TXCastleCollection : public TCollection
{
public:
  TXCastleCollection();
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXCastleItem* GetItem(Integer AIndex) const;               // nil outside the collection
  // The first match of each; names are compared case-sensitively.
  TXCastleItem* FindByName(const String& AName) const;
  TXCastleItem* FindByPlayerName(const String& APlayerName) const;
  TXMainWallBlockItem* FindMainWallBlockByName(const String& AName) const;
  TXMainWallBlockItem* FindMainWallBlockByObjectName(const String& ACustomName) const;
  // A new castle named "Castle" and its index.
  TXCastleItem* AddCastle();

  // Castle types from a property-tree file, one section a type, added to the collection. False
  // when the file is missing (nothing changes) or does not parse.
  bool LoadFromFile(const String& AFileName);
  // Variations of the castle types already loaded; false as above.
  bool LoadVariationsFromFile(const String& AFileName);

  // int32 count, then each castle record; nothing for a nil stream.
  void WriteToStream(TStream* AStream) const;
  // Clears, then reads the records. Raises EReadError for a damaged section.
  void ReadFromStream(TStream* AStream);

private:
  void LoadTypes(const class TQVRParserEx& ADocument);
  void LoadVariations(const class TQVRParserEx& ADocument);
};

// ---- walls and cells ----

// A cell of a wall: the game object standing on it, its place in the wall's grid and in the world.
class TXCastleWallCell : public TXWallCellLink
{
public:
  TXCastleWallCell() = default;
  // Release first.
  ~TXCastleWallCell() override;

  TXGameObject* GetObject() const override { return FGameObject; }
  // Keeps the wall's ObjectCount: one less for the object held, one more for a new one.
  void SetObject(TXGameObject* AObject) override;
  TVector3f GetCellPosition() const override { return Position; }
  bool GetCellShape(TVector3f& ALine, TVector3f& ANormal, Single& ALength, Single& AWidth) const override;
  // The object's track-point references to this cell are cleared, then the cell is emptied.
  void Release();

  Integer Row = 0, Col = 0;
  TVector3f Position{0, 0, 0};
  TXCastleWall* Wall = nullptr;                // not owned

private:
  TXGameObject* FGameObject = nullptr;         // not owned
};

// The class of a castle wall's script handle.
extern const TXHandleClass XHandleClassCastleWall;

class TXCastleWall
{
public:
  TXCastleWall() = default;
  ~TXCastleWall();                             // the cells release themselves
  TXCastleWall(const TXCastleWall&) = delete;
  TXCastleWall& operator=(const TXCastleWall&) = delete;

  Integer GetRowCount() const { return FRows; }
  Integer GetColCount() const { return FRows > 0 ? FCols : 0; }
  // No range check: callers keep to the counts.
  TXCastleWallCell* GetCell(Integer ARow, Integer ACol) const { return &FCells[size_t(ARow) * size_t(FCols) + size_t(ACol)]; }
  // nil outside GetRowCount x GetColCount: for callers outside the constructor (packages, scripts).
  TXCastleWallCell* TryGetCell(Integer ARow, Integer ACol) const;
  // The unit direction from StartPoint to EndPoint.
  void GetLine(TVector3f& AOut) const;
  // The side: the Y axis crossed with the line.
  void GetDirection(TVector3f& AOut) const;
  // The wall line lengthened at both ends by twice the owner block's size, as crossings are tested.
  void GetExtendedLine(TVector3f& AQ, TVector3f& AR) const;
  // The row nearest the point; -1 for a wall without rows.
  Integer GetRowAt(const TVector3f& APoint) const;
  // Lays the cells afresh; with a constructor the wall first turns to face its owner's object.
  void BuildCells(TXWallConstructor* AConstructor);
  // Moves the occupants onto the two walls split from this one (either may be nil).
  void TransferObjects(TXCastleWall* ALeft, TXCastleWall* ARight);

  Single CellLength = 0.25f;
  Single CellWidth = 0.25f;
  TXMainWallBlockItem* OwnerBlock = nullptr;   // not owned
  TVector3f StartPoint{0, 0, 0}, EndPoint{0, 0, 0};
  Integer ObjectCount = 0;
  // The wall's script handle; released when the wall goes.
  Cardinal Handle() { return FHandle.Get(this, &XHandleClassCastleWall); }

private:
  void FreeCells();

  // The extended line of the end points and size it was made for.
  mutable TVector3f FLineQ{0, 0, 0}, FLineR{0, 0, 0}, FLineStart{0, 0, 0}, FLineEnd{0, 0, 0};
  mutable Single FLineSize = -1;

  std::unique_ptr<TXCastleWallCell[]> FCells;
  Integer FRows = 0, FCols = 0;
  TXScriptHandle FHandle;
};
