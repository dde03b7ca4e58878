/*
 * Loads castle types and their variations from property-tree documents, saves and restores castles
 * through a binary stream, and lays out walls as grids of cells that know the objects standing on
 * them. Types have to be loaded before variations, because a variation finds its castle, block and
 * parts by name among what is already in the collection. The stream writers and readers mirror
 * each other field by field, from castle to block to part tree, so a change on one side needs the
 * same change on the other. A wall, its cells and the occupants' track points share state: cells
 * keep the wall's ObjectCount, and a cell that goes away clears the track-point references to
 * itself.
 */
#include "game/generator/castles.h"

#include <algorithm>
#include <cmath>

#include "game/generator/wall_constructor.h"
#include "game/objects/game_object.h"
#include "game/objects/object_streams.h"
#include "game/objects/track_point.h"
#include "game/players/player.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/core/vector_ops.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

using namespace XVecOps;

namespace {

// The smallest records of the walls section: a castle (three empty strings, two int32) and a block
// (type, size, four empty strings, an empty part tree, an empty child list); a part tree.
constexpr Integer cCastleRecordBytes = 3 * 4 + 2 * 4;
// Two empty strings and a zero child count, 4 bytes each: 12.
constexpr Integer cPartTreeBytes = 3 * 4;
// 1 + 4 + 16 + 12 + 4 = 37 bytes. These minimums go to XReadCount along with each count, so they
// must not exceed what the writers produce for an empty record, or valid data would be refused.
constexpr Integer cBlockRecordBytes = 1 + 4 + 4 * 4 + cPartTreeBytes + 4;

// Indexed by TXBlockType, and StrToBlockType casts the index back, so the order must follow the
// enum.
constexpr const char* BlockTypeNames[] = {"btWall", "btTower", "btGates"};

// The node's value as a number, 0 when it is not one.
Single CastleNumber(const TQVRParserStruct* ANode)
{
  return Single(TextToFloatDef(ANode->Value(), 0));
}

// Nodes that hold keys of their own (written as "Name : struct.begin ... struct.end").
bool CastleIsStruct(const TQVRParserStruct* ANode)
{
  return !ANode->HasValue();
}

// Preorder: a part's own names, its child count, then each child in the same form. Offsets are not
// part of the record, so parts created while reading keep offsets of 0.
void CastleWritePartTree(TStream* AStream, const TXWallBlockItem* AItem)
{
  WriteStreamString(AStream, AItem->Name);
  WriteStreamString(AStream, AItem->BaseName);
  const TXWallBlockCollection* Children = AItem->Children();
  AStream->WriteInteger(Children->Count());
  for (Integer I = 0; I < Children->Count(); ++I)
    CastleWritePartTree(AStream, Children->GetItem(I));
}

void CastleReadPartTree(TStream* AStream, TXWallBlockItem* AItem, Integer ADepth)
{
  // Tested before anything is read, so damaged data cannot drive the recursion deeper. A block's
  // own tree starts at depth 0: depth 32 is still read, depth 33 raises.
  if (ADepth > cMaxWallBlockDepth)
    throw EReadError(Format("walls: parts nested deeper than %d", cMaxWallBlockDepth));
  AItem->Name = XReadString(AStream, "walls: part name");
  AItem->BaseName = XReadString(AStream, "walls: part base name");
  // The item may already hold parts, as a block does when it is read again; reading replaces them
  // rather than appending.
  AItem->Children()->Clear();
  const Integer Count = XReadCount(AStream, cPartTreeBytes, "walls: parts");
  for (Integer I = 0; I < Count; ++I)
    CastleReadPartTree(AStream, AItem->Children()->AddBlock(), ADepth + 1);
}

// Starts at depth 1, the depth these parts have inside the block's own tree, so the same nesting
// limit holds for both copies of them.
void CastleReadPartList(TStream* AStream, TXWallBlockCollection* AList)
{
  AList->Clear();
  const Integer Count = XReadCount(AStream, cPartTreeBytes, "walls: parts");
  for (Integer I = 0; I < Count; ++I)
    CastleReadPartTree(AStream, AList->AddBlock(), 1);
}

// The first item of the collection the test holds for (the last with ALast); nil when none.
template <class TList, class TTest>
auto CastleFind(const TList* AList, TTest ATest, bool ALast = false) -> decltype(AList->GetItem(0))
{
  const Integer N = AList->Count();
  for (Integer K = 0; K < N; ++K) {
    // With ALast the scan runs backwards: for 3 items, K = 0, 1, 2 visits items 2, 1, 0, so the
    // first hit is the last match.
    const Integer I = ALast ? N - 1 - K : K;
    if (ATest(AList->GetItem(I)))
      return AList->GetItem(I);
  }
  return nullptr;
}

// A file of the engine file system as a document; false when it is missing or does not parse.
bool CastleLoadDocument(const String& AFileName, TQVRParserEx& ADocument)
{
  // A missing file is a quiet false; only a file that is there but cannot be opened or parsed is
  // logged.
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return false;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  if (!Stream || !ADocument.LoadFromStream(Stream.get())) {
    DebugErrorLog("TXCastleCollection: " + AFileName + " is not a property-tree file");
    return false;
  }
  return true;
}

} // namespace

TXBlockType StrToBlockType(std::string_view AText)
{
  const String Lower = LowerCase(AText);
  // The bound 3 is the length of BlockTypeNames; a new block type needs both changed.
  for (Integer I = 0; I < 3; ++I)
    if (Lower == LowerCase(BlockTypeNames[I]))
      return TXBlockType(I);
  return btWall;
}

const char* BlockTypeToStr(TXBlockType AType)
{
  // A value past btGates gives "btWall" instead of reading beyond the table.
  return AType <= btGates ? BlockTypeNames[AType] : BlockTypeNames[0];
}

// ---- variations ----

const TMetaClass& TXBlockVariationItem::StaticClass()
{
  // A function-local static is built on the first call, so the parent's meta class is ready
  // whatever order the program's globals are initialized in. The other StaticClass methods rely on
  // the same thing.
  static const TMetaClass M("TXBlockVariationItem", &TCollectionItem::StaticClass(), FactoryOf<TXBlockVariationItem>());
  return M;
}

const TMetaClass& TXBlockVariationCollection::StaticClass()
{
  static const TMetaClass M("TXBlockVariationCollection", &TCollection::StaticClass(),
                            FactoryOf<TXBlockVariationCollection>());
  return M;
}

TXBlockVariationItem* TXBlockVariationCollection::GetItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXBlockVariationItem*>(Items(AIndex)) : nullptr;
}

TXBlockVariationItem* TXBlockVariationCollection::FindByName(const String& AName) const
{
  // Among variations of the same name the one added last wins.
  return CastleFind(this, [&](const TXBlockVariationItem* V) { return V->Name == AName; }, true);
}

// ---- parts ----

const TMetaClass& TXWallBlockCollection::StaticClass()
{
  static const TMetaClass M("TXWallBlockCollection", &TCollection::StaticClass(), FactoryOf<TXWallBlockCollection>());
  return M;
}

TXWallBlockCollection::TXWallBlockCollection(TClass AItemClass) : TCollection(AItemClass) {}

TXWallBlockCollection::TXWallBlockCollection() : TCollection(&TXWallBlockItem::StaticClass()) {}

TXWallBlockItem* TXWallBlockCollection::GetItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXWallBlockItem*>(Items(AIndex)) : nullptr;
}

TXWallBlockItem* TXWallBlockCollection::AddBlock()
{
  return static_cast<TXWallBlockItem*>(Add());
}

TXWallBlockItem* TXWallBlockCollection::FindByName(const String& AName) const
{
  return CastleFind(this, [&](const TXWallBlockItem* B) { return B->Name == AName; }, true);
}

TXWallBlockItem* TXWallBlockCollection::FindByNameDeep(const String& AName) const
{
  // This level is searched completely before any children, so a direct part wins over a nested one
  // of the same name, even when the nested one sits under an earlier item.
  if (TXWallBlockItem* Found = FindByName(AName))
    return Found;
  for (Integer I = 0; I < Count(); ++I)
    if (TXWallBlockItem* Found = GetItem(I)->Children()->FindByNameDeep(AName))
      return Found;
  return nullptr;
}

void TXWallBlockCollection::Assign(const TPersistent* ASource)
{
  const auto* Source = dynamic_cast<const TXWallBlockCollection*>(ASource);
  if (!Source)
    return;
  // Merges by position, and through the item's Assign the nested lists merge the same way. With 3
  // items here and 2 in the source, items 0 and 1 are overwritten and item 2 stays.
  for (Integer I = 0; I < Source->Count(); ++I) {
    TXWallBlockItem* Target = I < Count() ? GetItem(I) : AddBlock();
    Target->Assign(Source->GetItem(I));
  }
}

const TMetaClass& TXWallBlockItem::StaticClass()
{
  static const TMetaClass M("TXWallBlockItem", &TCollectionItem::StaticClass(), FactoryOf<TXWallBlockItem>());
  return M;
}

// The child collection is created with the item, so Children() can be used without a test. It
// starts empty, which ends the chain of construction.
TXWallBlockItem::TXWallBlockItem(TCollection* ACollection)
    : TCollectionItem(ACollection), FChildren(std::make_unique<TXWallBlockCollection>())
{
}

TXWallBlockItem::~TXWallBlockItem() = default;

void TXWallBlockItem::Assign(const TPersistent* ASource)
{
  // The cast gives nullptr for a nil source as well as for another class; both leave the item
  // unchanged.
  const auto* Source = dynamic_cast<const TXWallBlockItem*>(ASource);
  if (!Source)
    return;
  Name = Source->Name;
  BaseName = Source->BaseName;
  FChildren->Assign(Source->FChildren.get());
}

// ---- main blocks ----

const TMetaClass& TXMainWallBlockItem::StaticClass()
{
  static const TMetaClass M("TXMainWallBlockItem", &TXWallBlockItem::StaticClass(), FactoryOf<TXMainWallBlockItem>());
  return M;
}

TXMainWallBlockItem::TXMainWallBlockItem(TCollection* ACollection)
    : TXWallBlockItem(ACollection), FBlockVariations(std::make_unique<TXBlockVariationCollection>())
{
}

TXMainWallBlockItem::~TXMainWallBlockItem()
{
  // Hooks run while the block's fields and links are still intact, so a listener can still look at
  // them.
  OnDestroy.RunAll();
  // Links are set one side at a time, so a neighbour may already point to another block. Its link
  // is cleared only while it still names this one.
  if (NextBlock && NextBlock->PreviousBlock == this)
    NextBlock->PreviousBlock = nullptr;
  if (PreviousBlock && PreviousBlock->NextBlock == this)
    PreviousBlock->NextBlock = nullptr;
  NextBlock = PreviousBlock = nullptr;
}

void TXMainWallBlockItem::Assign(const TPersistent* ASource)
{
  const auto* Source = dynamic_cast<const TXMainWallBlockItem*>(ASource);
  if (!Source)
    return;
  Name = Source->Name;
  VariationName = Source->VariationName;
  BaseName = Source->BaseName;
  BlockType = Source->BlockType;
  Size = Source->Size;
  Independent = Source->Independent;
  // Merges into the parts already here, so a block that had more parts than the source keeps the
  // surplus. AddCopy starts from a new block and gets exactly the source's parts.
  Children()->Assign(Source->Children());
  // Only the pointer is copied; the variation stays owned by the block whose BlockVariations holds
  // it. That block, usually one of a castle type, must outlive the copies that use it.
  CurrentVariation = Source->CurrentVariation;
  Castle = Source->Castle;
}

// Independent, Position, UpVector and the list of variations are not stored; a block read back has
// whatever values it had before the read.
void TXMainWallBlockItem::WriteToStream(TStream* AStream) const
{
  AStream->WriteByte(Byte(BlockType));
  AStream->WriteValue<Single>(Size);
  WriteStreamString(AStream, VariationName);
  WriteStreamString(AStream, GameObjectCustomName);
  // Pointers mean nothing in a stream, so a neighbour is stored by its object's custom name, and a
  // missing neighbour as an empty string.
  WriteStreamString(AStream, PreviousBlock ? PreviousBlock->GameObjectCustomName : String());
  WriteStreamString(AStream, NextBlock ? NextBlock->GameObjectCustomName : String());
  CastleWritePartTree(AStream, this);
  // The tree written just above already contains the children; the record then repeats them as a
  // list. ReadFromStream has to consume both copies to stay in step with the stream.
  AStream->WriteInteger(Children()->Count());
  for (Integer I = 0; I < Children()->Count(); ++I)
    CastleWritePartTree(AStream, Children()->GetItem(I));
}

void TXMainWallBlockItem::ReadFromStream(TStream* AStream)
{
  // 5 bytes are the type byte and the 4-byte Size, which are read without a check of their own.
  if (AStream->BytesLeft() < 5)
    throw EReadError("walls: the block record is cut off");
  const Byte Type = AStream->ReadByte();
  // Checked before the cast, so BlockType holds only values of the enum.
  if (Type > btGates)
    throw EReadError(Format("walls: block type %d", Integer(Type)));
  BlockType = TXBlockType(Type);
  Size = AStream->ReadValue<Single>();
  VariationName = XReadString(AStream, "walls: variation name");
  GameObjectCustomName = XReadString(AStream, "walls: block object name");
  // Only the names are kept. The next block usually comes later in the stream, so PreviousBlock
  // and NextBlock can be set only once the blocks have been read.
  PreviousCustomName = XReadString(AStream, "walls: previous block name");
  NextCustomName = XReadString(AStream, "walls: next block name");
  // Fills Name, BaseName and the children; the list read next clears those children and puts its
  // own copy in their place.
  CastleReadPartTree(AStream, this, 0);
  CastleReadPartList(AStream, Children());
}

const TMetaClass& TXMainWallBlockCollection::StaticClass()
{
  static const TMetaClass M("TXMainWallBlockCollection", &TXWallBlockCollection::StaticClass(),
                            FactoryOf<TXMainWallBlockCollection>());
  return M;
}

TXMainWallBlockCollection::TXMainWallBlockCollection() : TXWallBlockCollection(&TXMainWallBlockItem::StaticClass()) {}

TXMainWallBlockItem* TXMainWallBlockCollection::GetItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXMainWallBlockItem*>(Items(AIndex)) : nullptr;
}

TXMainWallBlockItem* TXMainWallBlockCollection::FindByName(const String& AName) const
{
  // Takes the first match, while the base class takes the last. The method is not virtual, so the
  // same collection reached through a TXWallBlockCollection pointer answers duplicates
  // differently.
  return CastleFind(this, [&](const TXMainWallBlockItem* B) { return B->Name == AName; });
}

TXMainWallBlockItem* TXMainWallBlockCollection::FindByBaseName(const String& ABaseName) const
{
  return CastleFind(this, [&](const TXMainWallBlockItem* B) { return B->BaseName == ABaseName; });
}

TXMainWallBlockItem* TXMainWallBlockCollection::FindByObjectName(const String& ACustomName) const
{
  // Blocks without an object have an empty custom name, so an empty ACustomName finds the first of
  // those.
  return CastleFind(this, [&](const TXMainWallBlockItem* B) { return B->GameObjectCustomName == ACustomName; });
}

TXMainWallBlockItem* TXMainWallBlockCollection::AddCopy(const TXMainWallBlockItem* ABlock)
{
  TXMainWallBlockItem* Block = AddMainBlock();
  Block->Assign(ABlock);
  return Block;
}

void TXMainWallBlockCollection::Assign(const TPersistent* ASource)
{
  const auto* Source = dynamic_cast<const TXMainWallBlockCollection*>(ASource);
  if (!Source)
    return;
  // Unlike the base class this does not merge: existing blocks are dropped, and pointers to them
  // held elsewhere become invalid.
  Clear();
  for (Integer I = 0; I < Source->Count(); ++I)
    AddCopy(Source->GetItem(I));
}

// ---- castles ----

const TMetaClass& TXCastleItem::StaticClass()
{
  static const TMetaClass M("TXCastleItem", &TCollectionItem::StaticClass(), FactoryOf<TXCastleItem>());
  return M;
}

TXCastleItem::TXCastleItem(TCollection* ACollection)
    : TCollectionItem(ACollection), FMainWallBlocks(std::make_unique<TXMainWallBlockCollection>())
{
}

TXCastleItem::~TXCastleItem() = default;

void TXCastleItem::Assign(const TPersistent* ASource)
{
  const auto* Source = dynamic_cast<const TXCastleItem*>(ASource);
  if (!Source)
    return;
  Name = Source->Name;
  CastleIndex = Source->CastleIndex;
  RaceName = Source->RaceName;
  PlayerName = Source->PlayerName;
  FMainWallBlocks->Assign(Source->FMainWallBlocks.get());
}

// Leaves PlayerName and the blocks alone, so a castle can take its type's identity without the
// type's block list.
void TXCastleItem::AssignType(const TPersistent* AType)
{
  const auto* Type = dynamic_cast<const TXCastleItem*>(AType);
  if (!Type)
    return;
  Name = Type->Name;
  RaceName = Type->RaceName;
  CastleIndex = Type->CastleIndex;
}

TXMainWallBlockItem* TXCastleItem::GetLastMainWallBlock() const
{
  // Without blocks the index is -1, which GetItem answers with nullptr.
  return FMainWallBlocks->GetItem(FMainWallBlocks->Count() - 1);
}

void TXCastleItem::WriteToStream(TStream* AStream) const
{
  WriteStreamString(AStream, Name);
  WriteStreamString(AStream, RaceName);
  WriteStreamString(AStream, PlayerName);
  AStream->WriteInteger(CastleIndex);
  AStream->WriteInteger(FMainWallBlocks->Count());
  for (Integer I = 0; I < FMainWallBlocks->Count(); ++I)
    FMainWallBlocks->GetItem(I)->WriteToStream(AStream);
}

// Raises part way through on damaged data and undoes nothing: the castle then holds the blocks
// read so far, their Castle still unset.
void TXCastleItem::ReadFromStream(TStream* AStream)
{
  Name = XReadString(AStream, "walls: castle name");
  RaceName = XReadString(AStream, "walls: castle race");
  PlayerName = XReadString(AStream, "walls: castle player");
  if (AStream->BytesLeft() < 4)
    throw EReadError("walls: the castle index is cut off");
  CastleIndex = AStream->ReadInteger();
  FMainWallBlocks->Clear();
  const Integer Count = XReadCount(AStream, cBlockRecordBytes, "walls: blocks");
  for (Integer I = 0; I < Count; ++I)
    FMainWallBlocks->AddMainBlock()->ReadFromStream(AStream);
  // The record has no owner field, so each block gets its back reference here, after all of them
  // have been read.
  for (Integer I = 0; I < Count; ++I)
    FMainWallBlocks->GetItem(I)->Castle = this;
}

const TMetaClass& TXCastleCollection::StaticClass()
{
  static const TMetaClass M("TXCastleCollection", &TCollection::StaticClass(), FactoryOf<TXCastleCollection>());
  return M;
}

TXCastleCollection::TXCastleCollection() : TCollection(&TXCastleItem::StaticClass()) {}

TXCastleItem* TXCastleCollection::GetItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXCastleItem*>(Items(AIndex)) : nullptr;
}

TXCastleItem* TXCastleCollection::FindByName(const String& AName) const
{
  return CastleFind(this, [&](const TXCastleItem* C) { return C->Name == AName; });
}

TXCastleItem* TXCastleCollection::FindByPlayerName(const String& APlayerName) const
{
  return CastleFind(this, [&](const TXCastleItem* C) { return C->PlayerName == APlayerName; });
}

TXMainWallBlockItem* TXCastleCollection::FindMainWallBlockByName(const String& AName) const
{
  // Castles are searched in order, so when two of them have a block of this name, the one in the
  // earlier castle is returned.
  for (Integer I = 0; I < Count(); ++I)
    if (TXMainWallBlockItem* Block = GetItem(I)->MainWallBlocks()->FindByName(AName))
      return Block;
  return nullptr;
}

TXMainWallBlockItem* TXCastleCollection::FindMainWallBlockByObjectName(const String& ACustomName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (TXMainWallBlockItem* Block = GetItem(I)->MainWallBlocks()->FindByObjectName(ACustomName))
      return Block;
  return nullptr;
}

TXCastleItem* TXCastleCollection::AddCastle()
{
  auto* Castle = static_cast<TXCastleItem*>(Add());
  // Count() already includes the new castle, so the first one is "Castle0". Loading replaces this
  // name when the data has one.
  Castle->Name = Format("Castle%d", Count() - 1);
  return Castle;
}

bool TXCastleCollection::LoadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (!CastleLoadDocument(AFileName, Document))
    return false;
  LoadTypes(Document);
  return true;
}

bool TXCastleCollection::LoadVariationsFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (!CastleLoadDocument(AFileName, Document))
    return false;
  LoadVariations(Document);
  return true;
}

void TXCastleCollection::LoadTypes(const TQVRParserEx& ADocument)
{
  for (int S = 0; S < ADocument.Count(); ++S) {
    const TQVRParserStruct* Section = ADocument.Section(S);
    TXCastleItem* Castle = AddCastle();
    // The position in this collection. It equals the section's number only when the collection was
    // empty before the load; a second file continues the numbering.
    Castle->CastleIndex = Castle->Index();
    if (const TQVRParserStruct* N = Section->FindKey("Name"))
      Castle->Name = N->Value();
    if (const TQVRParserStruct* R = Section->FindKey("RaceName"))
      Castle->RaceName = R->Value();
    const TQVRParserStruct* Blocks = Section->FindKey("MainWallBlocks");
    if (!Blocks)
      continue;
    // Kept across the nodes of one castle: a struct without a Name continues the last named block.
    // After {Name = A, Size = 2}, a struct {BaseName = x} sets the BaseName of A. Reset for each
    // castle, so keys never reach a block of the previous one.
    TXMainWallBlockItem* Block = nullptr;
    for (int B = 0; B < Blocks->Count(); ++B) {
      const TQVRParserStruct* Node = Blocks->Items(B);
      if (!CastleIsStruct(Node))
        continue;
      if (const TQVRParserStruct* N = Node->FindKey("Name")) {
        Block = Castle->MainWallBlocks()->AddMainBlock();
        Block->Name = N->Value();
        Block->Castle = Castle;
      }
      if (!Block) {
        DebugLog("TXCastleCollection: castle " + Castle->Name + ": keys before the first named block are skipped");
        continue;
      }
      if (const TQVRParserStruct* V = Node->FindKey("BaseName"))
        Block->BaseName = V->Value();
      if (const TQVRParserStruct* V = Node->FindKey("BlockType"))
        Block->BlockType = StrToBlockType(V->Value());
      // Text that is not a number gives 0, while a missing key leaves the current value.
      if (const TQVRParserStruct* V = Node->FindKey("Size"))
        Block->Size = CastleNumber(V);
      if (const TQVRParserStruct* V = Node->FindKey("Independent"))
        TQVRDC_Boolean::TextToValue(V->Value(), Block->Independent);
      const TQVRParserStruct* Parts = Node->FindKey("WallBlocks");
      // The test of Parts in the loop condition covers a block without a WallBlocks key.
      for (int P = 0; Parts && P < Parts->Count(); ++P) {
        const TQVRParserStruct* PartNode = Parts->Items(P);
        if (!CastleIsStruct(PartNode))
          continue;
        TXWallBlockItem* Parent = Block;
        // Without this key the part goes directly under the block. The path is searched among
        // parts already added, so a parent has to come before its children in the document.
        if (const TQVRParserStruct* Path = PartNode->FindKey("Parent")) {
          const String& Text = Path->Value();
          // Walks the path one name at a time and stops at the first that is not found. For "a.b",
          // From = 0 takes "a" and From = 2 takes "b"; then From = 4 is past the size 3 and the
          // loop ends.
          for (size_t From = 0; Parent && From <= Text.size();) {
            // The last name has no dot after it, so find returns npos; without the cap at
            // Text.size(), Dot + 1 would wrap to 0 and the walk would start over.
            const size_t Dot = std::min(Text.find('.', From), Text.size());
            Parent = Parent->FindChild(Text.substr(From, Dot - From));
            From = Dot + 1;
          }
          // Only this part is dropped. Parts below it in the document that name it as their parent
          // are then dropped as well.
          if (!Parent) {
            DebugLog("TXCastleCollection: block " + Block->Name + ": no part " + Path->Value() + " to put a part under");
            continue;
          }
        }
        TXWallBlockItem* Part = Parent->Children()->AddBlock();
        if (const TQVRParserStruct* V = PartNode->FindKey("Name"))
          Part->Name = V->Value();
        if (const TQVRParserStruct* V = PartNode->FindKey("BaseName"))
          Part->BaseName = V->Value();
        if (const TQVRParserStruct* V = PartNode->FindKey("OffsetX"))
          Part->OffsetX = CastleNumber(V);
        if (const TQVRParserStruct* V = PartNode->FindKey("OffsetY"))
          Part->OffsetY = CastleNumber(V);
        if (const TQVRParserStruct* V = PartNode->FindKey("OffsetZ"))
          Part->OffsetZ = CastleNumber(V);
      }
    }
  }
}

void TXCastleCollection::LoadVariations(const TQVRParserEx& ADocument)
{
  for (int S = 0; S < ADocument.Count(); ++S) {
    const TQVRParserStruct* Section = ADocument.Section(S);
    const TQVRParserStruct* CastleName = Section->FindKey("CastleName");
    const TQVRParserStruct* Blocks = Section->FindKey("MainWallBlocks");
    // Sections that lack either key or name an unknown castle are passed over without a log entry.
    TXCastleItem* Castle = CastleName && Blocks ? FindByName(CastleName->Value()) : nullptr;
    if (!Castle)
      continue;
    for (int B = 0; B < Blocks->Count(); ++B) {
      const TQVRParserStruct* Node = Blocks->Items(B);
      const TQVRParserStruct* BlockName = CastleIsStruct(Node) ? Node->FindKey("Name") : nullptr;
      TXMainWallBlockItem* Block = BlockName ? Castle->FindMainWallBlock(BlockName->Value()) : nullptr;
      const TQVRParserStruct* Variations = Block ? Node->FindKey("BlockVariations") : nullptr;
      if (!Variations)
        continue;
      for (int V = 0; V < Variations->Count(); ++V) {
        const TQVRParserStruct* VariationNode = Variations->Items(V);
        if (!CastleIsStruct(VariationNode))
          continue;
        TXBlockVariationItem* Variation = Block->BlockVariations()->AddVariation();
        // Apart from Name, the keys' own names do not matter: each value names one part to show.
        // The block's own name is tested first, so it means the main block even if a part shares
        // it.
        for (int K = 0; K < VariationNode->Count(); ++K) {
          const TQVRParserStruct* Key = VariationNode->Items(K);
          if (!Key->HasValue())
            continue;
          if (SameText(Key->Name(), "Name"))
            Variation->Name = Key->Value();
          else if (Key->Value() == Block->Name)
            Variation->IncludedWallBlocks.push_back(Block);
          else
            Variation->IncludedWallBlocks.push_back(Block->Children()->FindByNameDeep(Key->Value()));
        }
      }
      // The block's first variation becomes the current one, also when an earlier load had already
      // added some. The parts listed in a variation are pointers into the block's part tree, so
      // that tree has to stay in place while variations are in use.
      if (TXBlockVariationItem* First = Block->BlockVariations()->GetItem(0)) {
        Block->CurrentVariation = First;
        Block->VariationName = First->Name;
      }
    }
  }
}

void TXCastleCollection::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteInteger(Count());
  for (Integer I = 0; I < Count(); ++I)
    GetItem(I)->WriteToStream(AStream);
}

void TXCastleCollection::ReadFromStream(TStream* AStream)
{
  // The old castles go before the count is checked, so after a raise the collection is empty or
  // holds only what was read up to then.
  Clear();
  const Integer Count = XReadCount(AStream, cCastleRecordBytes, "walls: castles");
  for (Integer I = 0; I < Count; ++I)
    AddCastle()->ReadFromStream(AStream);
}

// ---- cells ----

TXCastleWallCell::~TXCastleWallCell()
{
  Release();
}

bool TXCastleWallCell::GetCellShape(TVector3f& ALine, TVector3f& ANormal, Single& ALength, Single& AWidth) const
{
  // A cell outside a wall has no shape, and the output arguments are left untouched.
  if (!Wall)
    return false;
  Wall->GetLine(ALine);
  Wall->GetDirection(ANormal);
  ALength = Wall->CellLength;
  AWidth = Wall->CellWidth;
  return true;
}

void TXCastleWallCell::SetObject(TXGameObject* AObject)
{
  // The object held before is counted off first, so setting the same object again leaves the count
  // as it was. Track points are not touched here; that is left to Release and the callers.
  if (FGameObject && Wall)
    --Wall->ObjectCount;
  FGameObject = AObject;
  if (FGameObject && Wall)
    ++Wall->ObjectCount;
}

void TXCastleWallCell::Release()
{
  if (!FGameObject)
    return;
  if (FGameObject->HasOwnTrackPoint()) {
    TXTrackPoint* Track = FGameObject->TrackPoint();
    // Each reference is cleared only if it still names this cell. After TransferObjects the track
    // point already names a cell of the new wall, and releasing the old cell must not take that
    // away.
    if (Track->WallCell() == this)
      Track->SetWallCell(nullptr);
    if (Track->WantWallCell() == this)
      Track->SetWantWallCell(nullptr);
    if (Track->FormationWallCell() == this)
      Track->SetFormationWallCell(nullptr);
  }
  SetObject(nullptr);
}

// ---- walls ----

const TXHandleClass XHandleClassCastleWall{"TXCastleWall"};

TXCastleWall::~TXCastleWall()
{
  // Done here because FHandle is declared after FCells and would be destroyed first; this way the
  // cells release their objects while the whole wall is still alive.
  FreeCells();
}

void TXCastleWall::FreeCells()
{
  FCells.reset();
  FRows = FCols = 0;
}

TXCastleWallCell* TXCastleWall::TryGetCell(Integer ARow, Integer ACol) const
{
  return ARow >= 0 && ARow < GetRowCount() && ACol >= 0 && ACol < GetColCount() ? GetCell(ARow, ACol) : nullptr;
}

void TXCastleWall::GetLine(TVector3f& AOut) const
{
  AOut = Normal(EndPoint - StartPoint);
}

void TXCastleWall::GetDirection(TVector3f& AOut) const
{
  TVector3f Line;
  GetLine(Line);
  // For a line along +X this is -Z. It has unit length on a level wall and gets shorter as the
  // wall slopes.
  AOut = Cross(YAxis3f, Line);
}

void TXCastleWall::GetExtendedLine(TVector3f& AQ, TVector3f& AR) const
{
  const Single Size = OwnerBlock ? OwnerBlock->Size : 0;
  const auto Same = [](const TVector3f& A, const TVector3f& B) { return A.X == B.X && A.Y == B.Y && A.Z == B.Z; };
  // The result is cached for the ends and size it was made from, compared exactly, so any change
  // makes it anew. FLineSize starts at -1, which forces the first calculation.
  if (Size != FLineSize || !Same(StartPoint, FLineStart) || !Same(EndPoint, FLineEnd)) {
    TVector3f U;
    GetLine(U);
    // With ends at x = 0 and x = 10 and a size of 3, the line runs from x = -6 to x = 16. Without
    // an owner block it is the wall line itself.
    FLineQ = StartPoint - U * (2 * Size);
    FLineR = EndPoint + U * (2 * Size);
    FLineStart = StartPoint;
    FLineEnd = EndPoint;
    FLineSize = Size;
  }
  AQ = FLineQ;
  AR = FLineR;
}

Integer TXCastleWall::GetRowAt(const TVector3f& APoint) const
{
  if (FRows <= 0)
    return -1;
  TVector3f D;
  GetLine(D);
  // The point is projected onto the wall line, so its distance to the side or in height does not
  // affect the row.
  const TVector3f P = StartPoint + D * Dot(APoint - StartPoint, D);
  // A positive product means both ends lie in the same direction from P, so P is outside the wall.
  // Points before the start get row 0, points past the end the last row.
  if (Dot(P - EndPoint, P - StartPoint) > 0)
    return Dot(P - StartPoint, D) < 0 ? 0 : FRows - 1;
  const Single Rows = Length(P - StartPoint) / CellLength;
  // The cap comes before the conversion, so a huge quotient cannot overflow the integer, and a
  // quotient that is not finite gives row 0. On a wall of 1.1 units with cells of 0.25 there are 4
  // rows: 0.6 gives 2.4, row 2, and 1.1 gives 4.4, capped to row 3.
  const Integer Row = std::isfinite(Rows) ? Integer(std::min(Rows, Single(FRows - 1))) : 0;
  return std::clamp(Row, 0, FRows - 1);
}

void TXCastleWall::BuildCells(TXWallConstructor* AConstructor)
{
  if (AConstructor && OwnerBlock) {
    if (TXGameObject* Object = AConstructor->FindCastleObject(OwnerBlock)) {
      // Orders the ends so that GetDirection points to the side the object's up vector points to.
      // For V = +X and an up vector of +Z, the cross product's Y is -1: the ends are swapped, and
      // the side changes from -Z to +Z. Must come before the cells are placed, since rows and
      // columns are counted from these ends.
      TVector3f V = EndPoint - StartPoint;
      V.Y = 0;
      const TVector3f C = Cross(V, Affine(Object->GetWorldUp()));
      if (C.Y < 0)
        std::swap(StartPoint, EndPoint);
    }
  }
  // Releases the current occupants, so rebuilding a wall leaves it empty; objects that should stay
  // have to be placed again.
  FreeCells();
  const Single Length = XVecOps::Length(EndPoint - StartPoint);
  const Single Rows = CellLength > 0 ? Length / CellLength : 0;
  // With the default width this is 1.5 / 0.25 = 6 columns.
  const Single Cols = CellWidth > 0 ? CellWidth * 6 / CellWidth : 0;
  // Written as negated comparisons so that NaN is refused too. A wall shorter than one cell ends
  // here, with no rows.
  if (!std::isfinite(Rows) || !(Rows >= 1) || !(Cols >= 1))
    return;
  // Bounds the allocation: at the default cell size, 2048 units make 8192 rows of 6, or 49152
  // cells.
  if (Length > cMaxWallLength) {
    DebugLog(Format("TXCastleWall: a wall of %g units is longer than any map holds; it has no cells", Length));
    return;
  }
  // Rounds down: 1.1 units at 0.25 give 4 rows, and the last 0.1 of the wall has no cells.
  FRows = Integer(Rows);
  FCols = Integer(Cols);
  FCells = std::make_unique<TXCastleWallCell[]>(size_t(FRows) * size_t(FCols));
  TVector3f Line, Side;
  GetLine(Line);
  GetDirection(Side);
  for (Integer R = 0; R < FRows; ++R)
    for (Integer C = 0; C < FCols; ++C) {
      TXCastleWallCell* Cell = GetCell(R, C);
      Cell->Row = R;
      Cell->Col = C;
      Cell->Wall = this;
      // Row 0 lies at StartPoint. With 6 columns of 0.25, column 0 is 0.75 to the side of the line
      // and each next one 0.25 less, down to -0.5 for column 5.
      Cell->Position = StartPoint + Line * (Single(R) * CellLength) + Side * (Single(FCols) * CellWidth / 2 - Single(C) * CellWidth);
    }
}

void TXCastleWall::TransferObjects(TXCastleWall* ALeft, TXCastleWall* ARight)
{
  const auto Move = [](TXCastleWallCell* AFrom, TXCastleWallCell* ATo) {
    TXGameObject* Object = AFrom ? AFrom->GetObject() : nullptr;
    if (!Object || !ATo)
      return;
    // The track point is moved to the new cell first. The old cell is not emptied here; it still
    // holds the object until it is released.
    Object->GetOwnTrackPoint()->SetWallCell(ATo);
    ATo->SetObject(Object);
  };
  // The left wall starts where this one starts, so equal row and column numbers mean the same
  // place. Rows the old wall does not have come back as nil from TryGetCell and are skipped.
  if (ALeft)
    for (Integer I = ALeft->GetRowCount(); I-- > 0;)
      for (Integer J = ALeft->GetColCount(); J-- > 0;)
        Move(TryGetCell(I, J), ALeft->GetCell(I, J));
  // Why the old wall's rows count from its end too: the right wall ends where this one ended, so
  // counting both from there keeps every occupant on the cell at its place.
  if (ARight) {
    // With 10 old rows and 4 on the right, I = 0 moves row 9 to row 3 and I = 3 moves row 6 to row
    // 0.
    const Integer Rows = ARight->GetRowCount(), Cols = ARight->GetColCount();
    for (Integer I = 0; I < Rows; ++I)
      for (Integer J = 0; J < Cols; ++J)
        Move(TryGetCell(GetRowCount() - 1 - I, GetColCount() - 1 - J), ARight->GetCell(Rows - 1 - I, Cols - 1 - J));
  }
}
