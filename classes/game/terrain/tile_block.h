// tile_block.h - tile blocks, the kinds of ground a terrain set paints with (a material, an optional
// second texture and a tiling scheme), and their library with its tile material library and file.
// The library owns its blocks and its material container. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "rtl/persistent.h"
#include "rtl/types.h"

class TStream;
class TQVRParserStruct;
class TXMaterialLibraryContainer;

enum TXTileScheme : Byte { tsSingle, tsDouble, tsTriple, tsTetris, tsQuinque };
enum TXTileType : Byte { ttUsual, ttExtended };

extern const char* const TileSchemeNames[5];
extern const char* const TileTypeNames[2];

class TXTileBlock
{
public:
  TXTileBlock() = default;

  Integer SecondMaterialIndex = -1;   // the material of the block material's second texture, -1: none
  Integer MaterialIndex = -1;         // the material named like the block, -1: none
  TXTileScheme TileScheme = tsDouble;
  TXTileType TileType = ttExtended;
  TXMaterialLibraryContainer* MaterialLibrary = nullptr;   // not owned
  String TileBlockPath;
  String TileBlockName;
  Single TileXOffset = 0;
  Single TileYOffset = 0;

  // The keys of one block of the library file; a missing scheme or type keeps the current one, and
  // missing offsets take the default of the type (1/512 or 1/256 across, 1/256 down).
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  // The size of the block's tile atlas: 256 x 256 single usual, 512 x 256 single extended, 512 x 512
  // double; ADefaultWidth and ADefaultHeight for other schemes.
  void GetTextureSize(Integer& AWidth, Integer& AHeight, Integer ADefaultWidth, Integer ADefaultHeight) const;
  // Each side of that size alone (512 for other schemes).
  Integer GetTextureWidth() const
  {
    Integer W = 512, H = 512;
    GetTextureSize(W, H, 512, 512);
    return W;
  }
  Integer GetTextureHeight() const
  {
    Integer W = 512, H = 512;
    GetTextureSize(W, H, 512, 512);
    return H;
  }
};

class TXTileBlockLibrary : public TPersistent
{
public:
  TXTileBlockLibrary();
  ~TXTileBlockLibrary() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  Integer Count() const { return Integer(FBlocks.size()); }
  // The block at AIndex, or the default block beyond the list (never nullptr).
  TXTileBlock* GetBlock(Integer AIndex) const;
  TXTileBlock* DefaultBlock() const { return FDefaultBlock.get(); }
  TXMaterialLibraryContainer* Materials() const { return FMaterials.get(); }
  const String& MaterialFileName() const { return FMaterialFileName; }
  void SetMaterialFileName(const String& AName) { FMaterialFileName = AName; }

  // Reads the block file through the engine file system, then the materials. A missing file leaves an
  // empty library.
  void LoadFromFile(const String& AFileName);
  // Frees every block and reads the block file; nullptr only frees.
  void LoadFromStream(TStream* AStream);
  // Empties the material container, loads the material file when it exists and resolves the blocks.
  void LoadMaterials();
  // Every block's material indices and scheme from the tile material library.
  void ResolveMaterials();
  // Frees the GL textures of the tile materials, last to first; each uploads again at its next use.
  void ReleaseTextures();
  // Appends unless nullptr or a block of that name (any case) is present; the index, or -1.
  Integer Add(std::unique_ptr<TXTileBlock> ABlock);
  Integer IndexOfName(const String& AName) const;          // any case; -1 when none
  TXTileBlock* FindByName(const String& AName) const;      // any case; the default block when none
  void Clear();
  // Copies the material container, its file name and the blocks.
  void Assign(const TXTileBlockLibrary& AOther);
  void Assign(const TPersistent* ASource) override;

private:
  std::vector<std::unique_ptr<TXTileBlock>> FBlocks;
  std::unique_ptr<TXTileBlock> FDefaultBlock;
  std::unique_ptr<TXMaterialLibraryContainer> FMaterials;
  String FMaterialFileName;
};
