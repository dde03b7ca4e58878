/*
 * Builds the list of tile blocks from a parsed block file, then ties the blocks to materials by
 * name. LoadFromFile runs two stages: LoadFromStream replaces the blocks, and LoadMaterials
 * refills the container and has ResolveMaterials set the indices and overrule the scheme read from
 * the file. The default block, loaded blocks and copied blocks point at the container of the
 * library that holds them. Lookups that miss answer the default block, which lives as long as the
 * library.
 */
#include "game/terrain/tile_block.h"

#include "game/terrain/material_library_container.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/material_library.h"
#include "rtl/strings.h"

// A name's position is its enum value, so the order here must stay that of TXTileScheme.
const char* const TileSchemeNames[5] = {"tsSingle", "tsDouble", "tsTriple", "tsTetris", "tsQuinque"};
const char* const TileTypeNames[2] = {"ttUsual", "ttExtended"};

namespace {

// The index of AText (compared in lower case) in ANames; 0 when it is none of them.
template <size_t N> Byte TileEnumIndex(const char* const (&ANames)[N], const String& AText)
{
  const String Lower = LowerCase(AText);
  for (size_t I = 0; I < N; ++I)
    if (Lower == LowerCase(ANames[I]))
      return Byte(I);
  // An unknown name therefore gives tsSingle or ttUsual, not the tsDouble and ttExtended a new
  // block starts with.
  return 0;
}

}  // namespace

void TXTileBlock::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  TileBlockName = ANode->GetValue("TileBlockName");
  TileBlockPath = ANode->GetValue("TileBlockPath");
  if (ANode->FindKey("TileScheme"))
    TileScheme = TXTileScheme(TileEnumIndex(TileSchemeNames, ANode->GetValue("TileScheme")));
  if (ANode->FindKey("TileType"))
    TileType = TXTileType(TileEnumIndex(TileTypeNames, ANode->GetValue("TileType")));
  // TileType must be settled first, because the default depends on it: a block with neither key is
  // ttExtended and gets 1/256.
  TileXOffset = ANode->GetFloatValue("TileXOffset", TileType == ttUsual ? 1.0f / 512 : 1.0f / 256);
  TileYOffset = ANode->GetFloatValue("TileYOffset", 1.0f / 256);
}

void TXTileBlock::GetTextureSize(Integer& AWidth, Integer& AHeight, Integer ADefaultWidth, Integer ADefaultHeight) const
{
  AWidth = ADefaultWidth;
  AHeight = ADefaultHeight;
  if (TileScheme == tsSingle) {
    if (TileType == ttUsual || TileType == ttExtended)
      AWidth = TileType == ttUsual ? 256 : 512;
    AHeight = 256;
  } else if (TileScheme == tsDouble) {
    AWidth = 512;
    AHeight = 512;
  }
}

TXTileBlockLibrary::TXTileBlockLibrary()
    : FDefaultBlock(std::make_unique<TXTileBlock>()), FMaterials(std::make_unique<TXMaterialLibraryContainer>())
{
  // Set in the body because FDefaultBlock is declared, and so built, before FMaterials.
  FDefaultBlock->MaterialLibrary = FMaterials.get();
}

// Defined here, where TXMaterialLibraryContainer is a complete type, as the unique_ptr needs in
// order to delete it.
TXTileBlockLibrary::~TXTileBlockLibrary() = default;

TXTileBlock* TXTileBlockLibrary::GetBlock(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FBlocks[size_t(AIndex)].get() : FDefaultBlock.get();
}

void TXTileBlockLibrary::LoadFromFile(const String& AFileName)
{
  std::unique_ptr<TStream> Stream;
  if (FileStreamExists(AFileName))
    Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  // A missing file passes nullptr, which still empties the old list; the materials are loaded
  // either way.
  LoadFromStream(Stream.get());
  LoadMaterials();
}

void TXTileBlockLibrary::LoadFromStream(TStream* AStream)
{
  Clear();
  TQVRParserEx Document;
  if (!AStream || !Document.LoadFromStream(AStream))
    return;
  for (int S = 0; S < Document.Count(); ++S) {
    const TQVRParserStruct* Section = Document.Section(S);
    for (int I = 0; I < Section->Count(); ++I) {
      const TQVRParserStruct* Node = Section->Items(I);
      // The first block of a name wins, whatever the case: after "Grass", a node named "grass" is
      // skipped.
      if (!Node->FindKey("TileBlockName") || IndexOfName(Node->GetValue("TileBlockName")) >= 0)
        continue;
      auto Block = std::make_unique<TXTileBlock>();
      Block->MaterialLibrary = FMaterials.get();
      Block->LoadFromParserStruct(Node);
      Add(std::move(Block));
    }
  }
}

void TXTileBlockLibrary::LoadMaterials()
{
  // Emptied before the file check, so a missing material file leaves no earlier materials behind.
  FMaterials->Clear();
  if (!FMaterialFileName.empty() && FileStreamExists(FMaterialFileName))
    FMaterials->LoadFromFile(FMaterialFileName);
  ResolveMaterials();
}

void TXTileBlockLibrary::ResolveMaterials()
{
  TQVRLibMaterials* Materials = FMaterials->Library()->Materials();
  for (const auto& Block : FBlocks) {
    TQVRLibMaterial* M = Materials->FindByName(Block->TileBlockName);
    // A block without a material of its name keeps the scheme from the file; if freshly loaded,
    // its indices stay -1.
    if (!M)
      continue;
    Block->MaterialIndex = M->Index();
    if (!M->Texture2Name().empty()) {
      Block->SecondMaterialIndex = FMaterials->IndexOfMaterial(M->Texture2Name());
      // The materials decide the scheme: a block read as tsTriple becomes tsDouble when its second
      // texture's material is found, and tsSingle when it is not.
      Block->TileScheme = Block->SecondMaterialIndex >= 0 ? tsDouble : tsSingle;
    } else
      Block->TileScheme = tsSingle;
  }
}

void TXTileBlockLibrary::ReleaseTextures()
{
  TQVRLibMaterials* Materials = FMaterials->Library()->Materials();
  for (Integer I = Materials->Count() - 1; I >= 0; --I)
    Materials->GetItem(I)->Material()->GetTexture()->FreeGLHandles();
}

Integer TXTileBlockLibrary::Add(std::unique_ptr<TXTileBlock> ABlock)
{
  // The library takes ownership on the call, so a refused block is destroyed on return.
  if (!ABlock || IndexOfName(ABlock->TileBlockName) >= 0)
    return -1;
  FBlocks.push_back(std::move(ABlock));
  return Count() - 1;
}

Integer TXTileBlockLibrary::IndexOfName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (SameText(FBlocks[size_t(I)]->TileBlockName, AName))
      return I;
  return -1;
}

TXTileBlock* TXTileBlockLibrary::FindByName(const String& AName) const
{
  const Integer I = IndexOfName(AName);
  return I >= 0 ? FBlocks[size_t(I)].get() : FDefaultBlock.get();
}

// Pointers handed out by GetBlock or FindByName for listed blocks dangle after this.
void TXTileBlockLibrary::Clear() { FBlocks.clear(); }

const TMetaClass& TXTileBlockLibrary::StaticClass()
{
  static const TMetaClass M("TXTileBlockLibrary", &TPersistent::StaticClass(), FactoryOf<TXTileBlockLibrary>());
  return M;
}

void TXTileBlockLibrary::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TXTileBlockLibrary*>(ASource))
    Assign(*Source);
  else
    TPersistent::Assign(ASource);
}

void TXTileBlockLibrary::Assign(const TXTileBlockLibrary& AOther)
{
  // Without this check, Clear below would destroy the very blocks about to be copied.
  if (&AOther == this)
    return;
  FMaterials->Assign(AOther.FMaterials.get());
  FMaterialFileName = AOther.FMaterialFileName;
  Clear();
  for (const auto& Block : AOther.FBlocks) {
    auto Copy = std::make_unique<TXTileBlock>(*Block);
    // The copy still carries the source's container pointer, which would dangle once the source
    // library is gone.
    Copy->MaterialLibrary = FMaterials.get();
    FBlocks.push_back(std::move(Copy));
  }
}
