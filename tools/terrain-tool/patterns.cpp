// patterns.cpp - terrain-tool's patterns and decals: capture, list and stamp patterns of a pattern
// folder, place library decals, and the sample patterns and decal library.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>

#include "game/materials/material_interface.h"
#include "qvrbase/core/parser.h"
#include "game/terrain/decals.h"
#include "game/terrain/pattern.h"
#include "game/terrain/terrain.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/scene/graphic_formats.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/streams.h"
#include "game/objects/world.h"
#include "game/project/map_pattern_services.h"
#include "terrain_tool.h"

namespace fs = std::filesystem;

namespace {

// A pattern library over a folder (native path): its pattern.cfg read when present.
struct TToolPatterns
{
  // The world grid takes its rows from the terrain's height and its columns from the width, two of
  // each per unit: 32 x 32 units give 64 x 64 cells. The size is fixed here, so a later resize of
  // the terrain does not reach it.
  explicit TToolPatterns(const String& AFolder, TXTerrain& ATerrain) : Cells(2 * ATerrain.Height(), 2 * ATerrain.Width())
  {
    // lexically_normal removes "." and ".." from the text alone, without looking at the disk, so
    // this also works for a folder that is yet to be made.
    const fs::path Folder = fs::absolute(AFolder.c_str()).lexically_normal();
    Library.SetRootDir(NativeToEngineName(Folder.string()) + "\\");
    Config = NativeToEngineName((Folder / "pattern.cfg").string());
    // A failed load is no error at this point: the library just takes the file name. This is what
    // lets a capture start a new pattern folder; commands that need an existing one check the
    // folder first and then look the pattern up with Find.
    if (!Library.LoadFromFile(Config))
      Library.SetFileName(Config);
    // One mask size per terrain size: whoever resizes the terrain afterwards has to resize the
    // mask too, as the sample's Paint does.
    Mask.SetSize(ATerrain.Height(), ATerrain.Width());
    Decals.SetSpacePartition(&Space);
    // The terrain belongs to the caller and is handed over by address, so it must outlive this
    // object.
    Library.SetTerrain(&ATerrain);
    Library.SetPatternMask(&Mask);
    Library.SetSpacePartition(&Space);
    Library.SetDecalManager(&Decals);
    Library.SetWorld(&World);
  }
  // For commands that cannot go on without the pattern. Capture calls FindByName itself, because
  // there an unknown name means a new pattern.
  TXPattern* Find(const String& AName) const
  {
    TXPattern* P = Library.FindByName(AName);
    if (!P)
      throw Exception(Format("%s: no pattern \"%s\"", Config, AName));
    return P;
  }

  String Config;
  TXPatternMask Mask;
  TXPatternSpace Space;
  TXDecalManager Decals;
  // The world grid of a map of the terrain's size, two cells per unit.
  TXWorld Cells;
  // Built on the address of Cells, so Cells has to stay declared above it. For the same reason an
  // object of this type must not be copied or moved.
  TXMapPatternWorld World{&Cells};
  // Declared last and so destroyed first, while the mask, space, decals and world whose addresses
  // it was given still exist.
  TXPatternCollection Library;
};

}  // namespace

namespace {

// A pattern folder read by a command: it must exist.
void TerrainToolPatternFolder(const String& AFolder)
{
  // A plain file of that name is refused as well as a missing path.
  if (!fs::is_directory(AFolder.c_str()))
    throw Exception(Format("%s: no such folder", AFolder));
}

}  // namespace

void TerrainToolCapture(TXTerrain& ATerrain, const String& AFolder, const String& AName, Single AX1, Single AZ1, Single AX2,
                        Single AZ2)
{
  // The folder the capture goes into is made, not a missing one above it.
  CheckOutputFolderParent(AFolder);
  std::error_code Error;
  // This overload reports through Error instead of throwing. The code is not examined; the results
  // of Capture and SaveToFile below decide whether the command succeeds.
  fs::create_directories(AFolder.c_str(), Error);
  TToolPatterns Patterns(AFolder, ATerrain);
  // A known name is captured again into its existing entry, so repeating a capture does not add a
  // second pattern of the same name.
  TXPattern* P = Patterns.Library.FindByName(AName);
  if (!P) {
    P = Patterns.Library.AddPattern();
    P->Name = AName;
  }
  // The command's Z runs against the scene's z, hence the minus signs: corners -6,-6 and 5.5,5.5
  // become scene points (-6, 0, 6) and (5.5, 0, -5.5).
  if (!P->Capture({AX1, 0, -AZ1}, {AX2, 0, -AZ2}))
    throw Exception(Format("pattern \"%s\" was not captured (see the log)", AName));
  // Reached only after a successful capture, so the list is not saved here with an entry whose
  // capture failed.
  if (!Patterns.Library.SaveToFile(Patterns.Config))
    throw Exception(Format("%s: cannot write the file", Patterns.Config));
  std::printf("captured %s: %d x %d vertices\n", P->Name.c_str(), P->Width, P->Height);
}

void TerrainToolListPatterns(const String& AFolder)
{
  TerrainToolPatternFolder(AFolder);
  // The listing takes no map from the user; this fresh terrain is there because the pattern
  // library is set up on one.
  TXTerrain Terrain(nullptr);
  TToolPatterns Patterns(AFolder, Terrain);
  Patterns.Library.LoadPatterns(true, true);
  std::printf("patterns %d\n", Patterns.Library.GetCount());
  for (Integer I = 0; I < Patterns.Library.GetCount(); ++I) {
    const TXPattern* P = Patterns.Library.GetPattern(I);
    std::printf("  %s: %d x %d, grid %s, cell info %s, objects %d, decals %d\n", P->Name.c_str(), P->Width, P->Height,
                P->HasUsableGrid() ? "yes" : "no", P->HasCellInfo ? "yes" : "no", P->GetObjectCount(), P->GetDecalCount());
  }
}

void TerrainToolStamp(TXTerrain& ATerrain, TXDecalManager* ADecals, const String& AFolder, const String& AName, Single AX,
                      Single AZ, Single ADegrees)
{
  TerrainToolPatternFolder(AFolder);
  TToolPatterns Patterns(AFolder, ATerrain);
  TXPattern* P = Patterns.Find(AName);
  // Declared after Patterns because it works on that object's space, and so it is also destroyed
  // before it.
  TXPatternRecorder Player(Patterns.Space.Node());
  // With a manager from the caller the stamped decals land there and outlast this call. With null
  // they go to the helper's own manager and end with it.
  if (ADecals)
    Patterns.Library.SetDecalManager(ADecals);
  TXPatternWorld* World = Patterns.Library.World();
  // Stand does not report which world tags it sets, so all tags are copied beforehand and compared
  // afterwards.
  std::vector<Integer> Before;
  for (Integer R = 0; R < World->RowCount(); ++R)
    for (Integer C = 0; C < World->ColumnCount(); ++C)
      Before.push_back(World->GetTag(R, C));
  // The angle arrives in degrees and is passed in radians: 90 becomes about 1.571. AZ keeps its
  // sign here, unlike the corners given to Capture.
  P->Stand(&Player, true, AX, AZ, Single(ADegrees * std::numbers::pi / 180));
  // K counts through the copy in the same row-then-column order in which it was filled; both loop
  // pairs must change together.
  size_t K = 0;
  for (Integer R = 0; R < World->RowCount(); ++R)
    for (Integer C = 0; C < World->ColumnCount(); ++C, ++K)
      if (World->GetTag(R, C) != Before[K])
        std::printf("world tag (%d, %d): %d\n", R - World->RowCount() / 2, C - World->ColumnCount() / 2, World->GetTag(R, C));
  for (const auto& Record : Player.Records()) {
    const TQVRBaseSceneObject* O = Record.Object;
    std::printf("object %s %s at (%s, %s, %s) turned %s\n", Record.Race.c_str(), Record.Base.c_str(),
                FloatToStr(O->Position()->X()).c_str(), FloatToStr(O->Position()->Y()).c_str(),
                FloatToStr(O->Position()->Z()).c_str(), FloatToStr(TXPatternRecorder::TurnOf(O)).c_str());
  }
}

void TerrainToolPlaceDecal(TXDecalManager& ADecals, const String& ALibrary, const String& AName, Single AX, Single AZ)
{
  TXDecalCollection Library;
  const String Name = NativeToEngineName(fs::absolute(ALibrary.c_str()).lexically_normal().string());
  if (!Library.LoadFromFile(Name))
    throw Exception(Format("%s: the decal library does not read", ALibrary));
  // The name is looked up before anything is added, so an unknown one leaves the manager's decals
  // as they were.
  bool Known = false;
  for (Integer I = 0; I < Library.GetCount(); ++I)
    Known = Known || Library.GetItem(I)->Name == AName;
  if (!Known)
    throw Exception(Format("%s: no decal \"%s\" (names compare exactly)", ALibrary, AName));
  // The collection is a local of this function, so it is attached just for AddDecal and detached
  // again below; otherwise the caller's manager would be left with a pointer to a destroyed
  // object.
  ADecals.SetDecalCollection(&Library);
  TXDecal* Decal = ADecals.AddDecal(AName);
  Decal->Position()->SetPoint(AX, 0, AZ);
  ADecals.SetDecalCollection(nullptr);
  std::printf("decal %s (%s) at (%s, %s): %s x %s, material %s\n", Decal->DecalName().c_str(), AName.c_str(),
              FloatToStr(AX).c_str(), FloatToStr(AZ).c_str(), FloatToStr(Decal->Width()).c_str(),
              FloatToStr(Decal->Height()).c_str(), Decal->Material()->LibMaterialName().c_str());
}

// ---- the sample ----

namespace {

// The decal textures: one picture per decal and season with an alpha channel, a stripe (road) or a
// blot (mud) of the season's colour fading out to its sides, speckled so that it does not look flat.
void SampleDecalTexture(const fs::path& APath, bool ARoad, Integer ASeason)
{
  // Indexed by kind (road, then mud), season (summer, autumn, winter, spring) and red, green,
  // blue. The season order must match the one TerrainToolMakePatternSample counts in.
  static const Byte Colours[2][4][3] = {{{122, 100, 72}, {118, 92, 62}, {196, 192, 196}, {120, 102, 76}},
                                        {{84, 64, 44}, {80, 58, 38}, {150, 144, 150}, {88, 70, 50}}};
  TBitmap Bitmap(64, 64, pf32bit);
  for (Integer Y = 0; Y < 64; ++Y)
    for (Integer X = 0; X < 64; ++X) {
      // Texel centres measured from the middle of the picture: X 0 gives about -0.492 and X 63
      // about 0.492.
      const Single U = (X + 0.5f) / 64 - 0.5f, V = (Y + 0.5f) / 64 - 0.5f;
      // The road depends on U alone, so its stripe runs the full height; the mud depends on the
      // distance from the centre. Shape reaches 0 at |U| of about 0.385 for the road and at a
      // radius of about 0.455 for the mud, so the side columns are fully transparent.
      const Single Shape = ARoad ? 1 - std::fabs(U) * 2.6f : 1 - std::sqrt(U * U + V * V) * 2.2f;
      // The factor 2.5 makes everything with a Shape of 0.4 or more opaque: the road's inner part
      // up to |U| of about 0.23, the mud's up to a radius of about 0.27.
      const Single Alpha = std::clamp(Shape * 2.5f, 0.0f, 1.0f);
      // A fixed speckle from the texel's place: the same picture on every run.
      const Cardinal Hash = (Cardinal(X) * 73856093u) ^ (Cardinal(Y) * 19349663u) ^ (Cardinal(ASeason) * 83492791u);
      // Eight bits of the hash, 0 to 255, are mapped to a brightness factor from 0.85 to 1.15.
      const Single Speckle = 0.85f + 0.3f * Single((Hash >> 8) % 256) / 255;
      const Byte* C = Colours[ARoad ? 0 : 1][ASeason];
      Byte* P = Bitmap.ScanLine(Y) + 4 * X;
      for (Integer K = 0; K < 3; ++K)
        P[K] = Byte(std::clamp(std::lround(C[2 - K] * Speckle), 0L, 255L));   // blue, green, red
      P[3] = Byte(std::lround(Alpha * 255));
    }
  // Makes the decals folder as a side effect, which the material files and the decal library
  // written later rely on.
  fs::create_directories(APath.parent_path());
  Bitmap.SaveToFile(APath.string());
}

// The decal materials of a quality: a material per decal and season, laid over the ground by its
// alpha, seen up to ATag units away.
void SampleDecalMaterials(const fs::path& APath, Integer ATag)
{
  TQVRParserEx Document;
  for (const char* Decal : {"road", "mud"})
    for (const char* Season : {"summer", "autumn", "winter", "spring"}) {
      TQVRParserStruct* Node = Document.AddSection()->ForceKey("Material");
      // Name and picture are joined differently: "road.summer" is the material a decal refers to,
      // "road_summer.bmp" the file. Both must agree with the names built in
      // TerrainToolMakePatternSample.
      Node->SetValue("Name", String(Decal) + "." + Season);
      Node->SetIntValue("Tag", ATag);
      Node->SetValue("BlendingMode", "bmTransparency");
      Node->SetValue("Texture.disabled", "False");
      // The image path is fixed relative to the project, whatever folder APath is in, so the
      // sample's pictures are found when its data folder is the project's "data".
      Node->SetValue("Texture.image", String(".\\data\\decals\\") + Decal + "_" + Season + ".bmp");
      Node->SetValue("Texture.texturemode", "tmModulate");
      // The draped grid reaches past the decal's edges, where the picture must not repeat.
      Node->SetValue("Texture.texturewrap", "twNone");
    }
  const String Text = Document.SaveToText();
  std::FILE* Out = std::fopen(APath.string().c_str(), "wb");
  // fclose is checked too, because buffered bytes may be written out only then and a full disk
  // would show up there.
  if (!Out || std::fwrite(Text.data(), 1, Text.size(), Out) != Text.size() || std::fclose(Out) != 0)
    throw Exception(Format("%s: cannot write the file", APath.string()));
}

// The position matters: index 0 gets the road's size and stripe, index 1 the mud's size and blot.
const char* const SampleDecalNames[2] = {"road", "mud"};

}  // namespace

void TerrainToolMakePatternSample(const String& ADataFolder)
{
  const fs::path Data = fs::absolute(ADataFolder.c_str()).lexically_normal();
  // The decal library: two decals, a texture per season.
  TXDecalCollection Library;
  for (Integer D = 0; D < 2; ++D) {
    TXDecalItem* Item = Library.AddItem();
    Item->Name = SampleDecalNames[D];
    TXDecal& Decal = *Item->Decal();
    Decal.SetDecalName(Item->Name);
    Decal.SetWidth(D == 0 ? 2 : 5);
    Decal.SetHeight(D == 0 ? 8 : 5);
    Decal.Material()->SetLibMaterialName(Item->Name + ".summer");
    for (Integer S = 0; S < 4; ++S) {
      const String Season = S == 0 ? "summer" : S == 1 ? "autumn" : S == 2 ? "winter" : "spring";
      Decal.SeasonLibMaterialNames[S] = Item->Name + "." + Season;
      SampleDecalTexture(Data / "decals" / (Item->Name + "_" + Season + ".bmp"), D == 0, S);
    }
  }
  // Runs after the textures, since fopen does not make folders. The result is decals.low.mat,
  // decals.medium.mat and decals.high.mat, differing only in the Tag of 40, 60 or 90.
  for (const auto& [Quality, Tag] : {std::pair{"low", 40}, {"medium", 60}, {"high", 90}})
    SampleDecalMaterials(Data / "decals" / (String("decals.") + Quality + ".mat"), Tag);
  if (!Library.SaveToFile(NativeToEngineName((Data / "decals" / "decals.cfg").string())))
    throw Exception(Format("%s: cannot write the decal library", (Data / "decals").string()));

  // Three painted maps, each cut into a pattern.
  TXTerrain Terrain(nullptr);
  TToolPatterns Patterns((Data / "pattern").string(), Terrain);
  // The constructor has loaded any pattern.cfg of an earlier run. Clearing it keeps a second run
  // from adding the sample patterns twice.
  Patterns.Library.Clear();
  Patterns.Library.SetFileName(Patterns.Config);
  Patterns.Library.SetRootDir(NativeToEngineName((Data / "pattern").string()) + "\\");
  Patterns.Decals.SetDecalCollection(&Library);
  // Terrain, mask and decals are shared by all the sample patterns, so each painting first resets
  // them, then draws its shape and captures the same rectangle. The returned pattern stays in the
  // library; the pointer is for adding objects straight away.
  const auto Paint = [&](const char* AName, const auto& AShape) {
    // Pinned anew for each pattern, so random numbers drawn in one painting do not shift those of
    // the next.
    SetPinnedRandomSeed(29);
    Terrain.SetSize(32, 32);
    Terrain.FillTiles(0);
    Patterns.Mask.SetSize(32, 32);
    Patterns.Decals.Clear();
    AShape();
    TXPattern* P = Patterns.Library.AddPattern();
    P->Name = AName;
    if (!P->Capture({-6, 0, 6}, {5.5f, 0, -5.5f}))
      throw Exception(Format("the sample pattern %s was not captured", String(AName)));
    return P;
  };
  // The game objects a pattern places for the player it is stamped for (positions from its centre).
  struct TSampleObject
  {
    const char* Race;
    const char* Base;
    Single X, Z;
  };
  // Objects are added to the finished pattern rather than captured, so they need no game world.
  // Positions are points, hence the final 1.
  const auto Carry = [](TXPattern* APattern, std::initializer_list<TSampleObject> AObjects) {
    for (const TSampleObject& O : AObjects) {
      TXPatternObject* P = APattern->AddObject();
      P->RaceName = O.Race;
      P->BaseName = O.Base;
      P->Position = {O.X, 0, O.Z, 1};
    }
  };
  Paint("hill", [&] {
    // Three strokes on the same spot build up the height, and the smoothing follows because it has
    // to act on the finished hill.
    for (Integer K = 0; K < 3; ++K)
      Terrain.RaiseBrush(0, 0, 1.5f, 5, true);
    Terrain.SmoothBrush(0, 0, 6, true);
    TXPaintBrush Brush;
    Brush.tileBrush = 1;
    Brush.size = 2;
    Brush.round = 1;
    Terrain.Paint(Brush, true, 0, 0);
    Patterns.Decals.AddDecal("road")->Position()->SetPoint(3, 0, 0);
  });
  Paint("pond", [&] {
    TXPaintBrush Shore;
    Shore.tileBrush = 2;
    Shore.size = 4;
    Shore.round = 1;
    // The shore goes first and wider, size 4 against the water's 2, so that a rim of it stays
    // around the pond.
    Terrain.Paint(Shore, true, 0, 0);
    TXPaintBrush Water;
    Water.waterBrush = 1;
    Water.level = 0;
    Water.cliffBrush = 0;
    Water.cliffApply = 1;
    Water.size = 2;
    Water.round = 1;
    Terrain.Paint(Water, true, 0, 0);
    Patterns.Decals.AddDecal("mud")->Position()->SetPoint(-3, 0, 3);
  });
  Paint("ramp", [&] {
    TXPaintBrush Level;
    Level.level = 1;
    Level.cliffBrush = 0;
    Level.cliffApply = 3;
    Level.size = 3;
    Terrain.Paint(Level, true, 3, 0);
    // A second brush, so that the fields set for the level stroke do not carry over into the ramp
    // stroke.
    TXPaintBrush Ramp;
    Ramp.ramp = 1;
    Ramp.cliffBrush = 0;
    Terrain.Paint(Ramp, true, -1, 0);
  });
  // The global map's towns and forest: houses round a knight, whose name the town takes (the
  // newest playable object of a placed town names it), a house and an archer for a village, and
  // trees for the forest's layers and edges.
  const auto Flat = [&](Integer ATile) {
    TXPaintBrush Ground;
    Ground.tileBrush = ATile;
    Ground.size = 4;
    Ground.round = 1;
    Terrain.Paint(Ground, true, 0, 0);
  };
  // Paint is an argument of Carry and so has captured the ground and the road before the first
  // object is added.
  Carry(Paint("town",
              [&] {
                Flat(1);
                Patterns.Decals.AddDecal("road")->Position()->SetPoint(0, 0, 3);
              }),
        {{"Kingdom", "House", -3, -3}, {"Kingdom", "House", 3, -3}, {"Kingdom", "House", -3, 2}, {"Kingdom", "Knight", 0.5f, 0.5f}});
  Carry(Paint("hamlet", [&] { Flat(2); }), {{"Kingdom", "House", -2, -1}, {"Kingdom", "Archer", 1.5f, 1.5f}});
  // The empty shape leaves the bare ground of tile 0 that Paint has just filled in; what sets this
  // pattern apart is its objects.
  Carry(Paint("grove", [&] {}),
        {{"Wilds", "Conifer", -3, -2}, {"Wilds", "Conifer", 2, -3}, {"Wilds", "Broadleaf", 0, 1}, {"Wilds", "Conifer", -2, 3},
         {"Wilds", "Conifer", 3, 3}});
  Carry(Paint("thicket", [&] {}), {{"Wilds", "Oak", -1.5f, -1}, {"Wilds", "Oak", 2, 1.5f}, {"Wilds", "Mushroom", -1, 2.5f}});
  ClearPinnedRandomSeed();
  Patterns.Decals.SetDecalCollection(nullptr);
  // Saved once at the end: a painting that fails throws before this, and the list is not written
  // half complete.
  if (!Patterns.Library.SaveToFile(Patterns.Config))
    throw Exception(Format("%s: cannot write the file", Patterns.Config));
}
