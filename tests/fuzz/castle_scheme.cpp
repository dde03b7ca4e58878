// castle_scheme.cpp - fuzz target: the castle generator's scan over a scheme image. The input is a
// BMP; one that reads and is small is scanned with towers, gates, walls, a donjon, road points and
// pattern pixels known, and what it recognises stays inside the image.
// fuzz-link: game_generator qvr_scene
#include "fuzz_support.h"
#include "game/generator/castle_generator.h"
#include "game/generator/map_generator.h"
#include "game/generator/wall_constructor.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/streams.h"

namespace {

// Colours of the known regions; anything else is background.
const TColor CsTower = 0x0000FF, CsGates = 0x00FFFF, CsWall = 0xFF0000, CsDonjon = 0x00FF00, CsRoad = 0xFF00FF;

// Minimal site for the generator: no terrain and no season set, just a wall constructor holding
// one castle, "Keep", with a tower, a gate and a wall block. The castle, block and variation names
// must match those CsAddSet writes, because the colour sets refer to blocks by name.
class TCsSite : public TXMapGeneratorSite
{
public:
  TCsSite()
  {
    TXCastleItem* Type = Walls.CastleTypes()->AddCastle();
    Type->Name = "Keep";
    for (const auto& [Name, Kind] : {std::pair{"Tower", btTower}, std::pair{"Gates", btGates}, std::pair{"Wall", btWall}}) {
      TXMainWallBlockItem* Block = Type->MainWallBlocks()->AddMainBlock();
      Block->Name = Name;
      Block->BlockType = Kind;
      Block->BlockVariations()->AddVariation()->Name = "Plain";
    }
  }
  TXTerrain* Terrain() override { return nullptr; }
  TXSeasonSet* SeasonSet() override { return nullptr; }
  TXWallConstructor* WallConstructor() override { return &Walls; }
  // Held by value, so the pointer WallConstructor returns is valid only while the site lives.
  TXWallConstructor Walls;
};

void CsAddSet(TXCastleColorMapItem* AMap, TColor AColour, const char* ABlock)
{
  TXCastleBlockSet* Set = AMap->CastleBlockSetList.Add();
  // Red sits in the lowest byte of a TColor: CsGates, 0x00FFFF, splits into red 255, green 255,
  // blue 0.
  Set->Red = AColour & 255;
  Set->Green = (AColour >> 8) & 255;
  Set->Blue = (AColour >> 16) & 255;
  TXCastleBlock* Block = Set->Add();
  Block->CastleName = "Keep";
  Block->BlockName = ABlock;
  Block->Variations.Add()->VariationName = "Plain";
}

// APixel is a plain function pointer, so the lambdas passed in must capture nothing.
String CsBmp(Integer AW, Integer AH, TColor (*APixel)(Integer, Integer))
{
  TBitmap B(AW, AH);
  for (Integer X = 0; X < AW; ++X)
    for (Integer Y = 0; Y < AH; ++Y)
      B.SetPixel(X, Y, APixel(X, Y));
  TStringStream S;
  B.SaveToStream(&S);
  return S.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  auto Bitmap = std::make_unique<TBitmap>();
  try {
    TStringStream Stream(FuzzBytes(AData, ASize));
    Bitmap->LoadFromStream(&Stream);
  } catch (const Exception&) {
    return 0;
  }
  // Caps the scan at 65536 pixels per input; the image is already decoded by now, so this does not
  // limit loading.
  if (Bitmap->Width() > 256 || Bitmap->Height() > 256)
    return 0;
  TXMapGenerator Gen;
  // The generator takes ownership of the site, which keeps Walls alive for the whole run.
  Gen.SetSite(std::make_unique<TCsSite>());
  TXCastleGenerator& Castle = *Gen.CastleGenerator();
  TXCastleColorMapItem* Map = Castle.CastleColorMaps.Add();
  Map->Name = "Keep";
  CsAddSet(Map, CsTower, "Tower");
  CsAddSet(Map, CsGates, "Gates");
  CsAddSet(Map, CsWall, "Wall");
  TXDonjonColorMapItem* Donjons = Castle.DonjonColorMaps.Add();
  Donjons->Name = "Keep";
  TXDonjonColor* Donjon = Donjons->DonjonColorList.Add();
  Donjon->Green = 255;
  TXCastleSchemesItem* Schemes = Castle.CastleSchemes.Add();
  Schemes->Name = "Keep";
  // This scheme gets no file name, since the picture is handed over directly through SchemeBitmap
  // below.
  Schemes->CastleSchemeList.Add();
  TXCastleTypeItem* Type = Castle.GeneratorTypes.Add();
  Type->Name = Type->CastleColorMapName = Type->DonjonColorMapName = Type->CastleSchemesName = "Keep";
  // The same colour as CsRoad, 0xFF00FF, written as separate channels.
  Castle.RoadPointsColor = {255, 0, 255};
  Castle.RoadConnectionsColor = {255, 255, 255};
  Castle.FillColor = 0x808080;
  Castle.PatternColor = 0x404040;
  Castle.WallPercent = 50;
  Castle.SchemeScale = 1;
  // Runs once all the lists are filled, as the type refers to its maps and schemes by name.
  Castle.ResolveReferences();
  Castle.CastleTypeName = "Keep";
  Castle.SelectCastleType();
  // Bitmap is null after this move, so the checks below take the size from ImageWidth and
  // ImageHeight.
  Castle.SchemeBitmap = std::move(Bitmap);
  Castle.Recognize();
  for (const auto& T : Castle.Towers) {
    FuzzCheck(T->PixelX >= 0 && T->PixelX < Castle.ImageWidth && T->PixelY >= 0 && T->PixelY < Castle.ImageHeight,
              "a tower's pixel lies in the image");
    for (const TXSchemeTower* N : T->Neighbours)
      FuzzCheck(N != T.get(), "no tower links to itself");
  }
  // Follows the links Recognize built, so it has to come before Reset; an image without towers
  // gets here too.
  Castle.WalkWallRing();
  Castle.Reset();
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  const auto Ring = [](Integer AX, Integer AY) -> TColor {
    // Tested before the walls, whose lines at 1 and 14 also cross the corner blocks. In the 16 x
    // 18 picture the upper blocks are 3 x 3 and the lower ones 3 x 5, rows 13 to 17.
    const bool Corner = (AX < 3 || AX > 12) && (AY < 3 || AY > 12);
    if (Corner)
      return CsTower;
    if (AY == 1 || AY == 14 || AX == 1 || AX == 14)
      return AX == 7 && AY == 14 ? CsGates : CsWall;
    if (AX >= 6 && AX <= 8 && AY >= 6 && AY <= 8)
      return CsDonjon;
    // One pattern pixel at (4, 10), and a road of three pixels at x = 7, rows 15 to 17, directly
    // below the gate at (7, 14).
    return AX == 4 && AY == 10 ? 0x404040 : AX == 7 && AY > 14 ? CsRoad : 0xFFFFFF;
  };
  // An open wall: on row 2, two tower pixels at each end with eight wall pixels, x = 2 to 9,
  // between them.
  const auto Line = [](Integer AX, Integer AY) -> TColor { return AY != 2 ? 0xFFFFFF : AX < 2 || AX > 9 ? CsTower : CsWall; };
  return {{"ring.bmp", CsBmp(16, 18, Ring)}, {"line.bmp", CsBmp(12, 5, Line)}, {"dot.bmp", CsBmp(1, 1, [](Integer, Integer) { return CsRoad; })}};
}
