// castle.cpp - map-tool's castle parts: the sample castle generator files and scheme images, the
// report of what a scan recognised, and map-tool scheme, which runs the scan alone.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "map_tool.h"

#include "game/generator/castle_generator.h"
#include "game/generator/generators.h"
#include "game/project/project.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "tools/tool_project/tool_project.h"

namespace {

// The scheme colours of the sample castle generator.
struct TMcColour
{
  // Each part is expected in 0..255, since Packed shifts them side by side without masking.
  Integer R, G, B;
  // Red takes the lowest byte and blue the third: McGates {255, 255, 0} gives 255 + 65280 = 65535,
  // and McWall {0, 0, 255} gives 16711680.
  TColor Packed() const { return R | G << 8 | B << 16; }
};
// The same constants paint the images and fill the colour keys of the configuration, so a changed
// colour stays equal on both sides. McBackground and McInside are just painted; McFill is just
// written as a key.
const TMcColour McBackground{128, 255, 128}, McInside{64, 0, 64}, McFill{128, 0, 128}, McTower{255, 0, 0},
    McGates{255, 255, 0}, McWall{0, 0, 255}, McDonjon{0, 255, 0}, McRoadPoint{255, 0, 255}, McRoadLink{160, 255, 160},
    McPattern{96, 0, 96};

// A rectangle of one colour, both corners included.
struct TMcRect
{
  // As both corners belong to the rectangle, {7, 7, 9, 9} covers 3 x 3 pixels.
  Integer X0, Y0, X1, Y1;
  // Points at one of the constants above and is not owned.
  const TMcColour* Colour;
};

// One table drives both castleschemes.cfg and the images, so a scheme added here is listed and
// drawn without further changes.
struct TMcScheme
{
  const char* File;
  Integer Width, Height;
  // Painted in this order, later ones over earlier ones, so the large McInside area has to come
  // first. Every rectangle must fit in Width x Height: the last row used in castle1 is 39 of
  // 0..39.
  std::vector<TMcRect> Rects;
};

// castle1: four towers in a ring of walls, gates in the south wall with a road out, a donjon and a
// patch of pattern pixels; castle2: two towers and one wall.
const TMcScheme McSchemes[] = {
    {"castle1.bmp",
     40,
     40,
     {{8, 8, 31, 31, &McInside},     {10, 8, 29, 8, &McWall},      {10, 31, 18, 31, &McWall},   {22, 31, 29, 31, &McWall},
      {8, 10, 8, 29, &McWall},       {31, 10, 31, 29, &McWall},    {7, 7, 9, 9, &McTower},      {30, 7, 32, 9, &McTower},
      {7, 30, 9, 32, &McTower},      {30, 30, 32, 32, &McTower},   {19, 30, 21, 32, &McGates},  {17, 15, 21, 19, &McDonjon},
      {12, 12, 13, 13, &McPattern},  {19, 35, 20, 36, &McRoadPoint}, {19, 37, 20, 37, &McRoadLink}, {19, 38, 20, 39, &McRoadPoint}}},
    {"castle2.bmp", 32, 16, {{6, 7, 8, 9, &McTower}, {9, 8, 22, 8, &McWall}, {23, 7, 25, 9, &McTower}}},
};

// Turns the false result of SaveToFile into an exception, so a failed write stops the whole run
// instead of leaving a file out silently.
void McSave(TQVRParserEx& ADocument, const String& AFile)
{
  if (!ADocument.SaveToFile(AFile))
    throw Exception(AFile + ": cannot write the file");
}

// The prefix is joined directly to the part name: "FillColor." gives "FillColor.Red", and an empty
// prefix gives plain "Red". A dot has to come with the prefix.
void McColourKeys(TQVRParserStruct* AStruct, const char* APrefix, const TMcColour& AColour)
{
  AStruct->SetIntValue(String(APrefix) + "Red", AColour.R);
  AStruct->SetIntValue(String(APrefix) + "Green", AColour.G);
  AStruct->SetIntValue(String(APrefix) + "Blue", AColour.B);
}

// The rows of McBlocks are filled by position, so the order of these fields must change together
// with the rows.
struct TMcBlock
{
  const char* Name;
  const TMcColour* Colour;
  Single MinHeight, MaxHeight, DeltaHeight, PlateauRadius, PlateauRadiusFactor, SmoothRadius, SmoothRadiusFactor;
  Integer SmoothPasses;
  Single FinalMin, FinalMax;
  Integer FinalPasses, MaskRadius;
  // Variation name and its frequency, written as one list item each.
  std::vector<std::pair<const char*, Single>> Variations;
};
// 3.4e38 is close to the largest Single, so Tower and Gates have practically no height limits,
// while Wall is held to -0.4..0.4. Tower and Gates use fixed radii with zero factors and no final
// passes; Wall has one final pass with radii 1 to 3.
const TMcBlock McBlocks[] = {
    {"Tower", &McTower, -3.4e38f, 3.4e38f, 0.6f, 2.5f, 0, 5, 0, 2, 0, 0, 0, 4, {{"Plain", 2}, {"Bannered", 1}}},
    {"Gates", &McGates, -3.4e38f, 3.4e38f, 0.6f, 3, 0, 6, 0, 2, 0, 0, 0, 5, {{"Plain", 1}, {"Bannered", 1}}},
    {"Wall", &McWall, -0.4f, 0.4f, 3.4e38f, 1.5f, 0.5f, 0, 1.5f, 2, 1, 3, 1, 0, {{"Crenels", 3}, {"Plain", 1}}},
};

} // namespace

// Writes six configuration files and then the scheme images into ADir, replacing what is there
// under the same names. castlegen.cfg names the other five files, and the entries of those refer
// to each other by the name "Keep".
void MapToolWriteCastleData(const std::string& ADir)
{
  std::filesystem::create_directories(ADir);
  const String Dir = ADir + "/";
  // The files name one another by this fixed engine path and not by ADir, so they find each other
  // when a project has them in data\generator.
  const String Engine = ".\\data\\generator\\";
  {
    // Each file is built in a document and a scope of its own, so no key of one can slip into the
    // next.
    TQVRParserEx D;
    TQVRParserStruct* S = D.AddSection();
    S->SetValue("VariationsFileName", Engine + "castlecolors.cfg");
    S->SetValue("DonjonsFileName", Engine + "castledonjons.cfg");
    S->SetValue("PatternsFileName", Engine + "castlepatterns.cfg");
    S->SetValue("SchemesFileName", Engine + "castleschemes.cfg");
    S->SetValue("CastleTypesFileName", Engine + "castlegentypes.cfg");
    S->SetValue("RoadDecalSetName", "Road");
    S->SetIntValue("WallSouth", 255);
    S->SetIntValue("WallNorth", 254);
    S->SetIntValue("WallWest", 253);
    S->SetIntValue("WallEast", 252);
    S->SetIntValue("WallMaskRadius", 2);
    S->SetIntValue("GatesMaskRadius", 4);
    // These two colours are the ones painted as the road at the south edge of castle1.
    McColourKeys(S, "RoadPointsColor.", McRoadPoint);
    McColourKeys(S, "RoadConnectionsColor.", McRoadLink);
    S->SetFloatValue("WallPercent", 60);
    S->SetFloatValue("SchemeScale", 2);
    McColourKeys(S, "FillColor.", McFill);
    McColourKeys(S, "PatternColor.", McPattern);
    McSave(D, Dir + "castlegen.cfg");
  }
  {
    TQVRParserEx D;
    TQVRParserStruct* Map = D.AddSection()->ForceKey("CastleColorMaps")->ForceKey("[*]");
    Map->SetValue("Name", "Keep");
    TQVRParserStruct* Sets = Map->ForceKey("CastleBlockSetList");
    for (const TMcBlock& B : McBlocks) {
      // The items of the list share the name "[*]", so each is created anew with Sets as its
      // parent instead of being looked up by name. Nothing here deletes it.
      TQVRParserStruct* Set = new TQVRParserStruct(Sets);
      Set->SetName("[*]");
      // The block is tied to the image through its colour: the item holds the very colour its
      // rectangles are painted with.
      McColourKeys(Set, "", *B.Colour);
      TQVRParserStruct* Block = Set->ForceKey("CastleBlocks")->ForceKey("[*]");
      Block->SetValue("CastleName", "Keep");
      Block->SetValue("BlockName", B.Name);
      Block->SetFloatValue("Frequency", 1);
      // Collects the Single fields so that one loop writes them; the three Integer fields follow
      // with SetIntValue. A new field of TMcBlock reaches the file only if it is added here or
      // there.
      const std::pair<const char*, Single> Numbers[] = {{"MinHeight", B.MinHeight},     {"MaxHeight", B.MaxHeight},
                                                         {"DeltaHeight", B.DeltaHeight}, {"PlateauRadius", B.PlateauRadius},
                                                         {"PlateauRadiusFactor", B.PlateauRadiusFactor}, {"SmoothRadius", B.SmoothRadius},
                                                         {"SmoothRadiusFactor", B.SmoothRadiusFactor},   {"FinalSmoothMinRadius", B.FinalMin},
                                                         {"FinalSmoothMaxRadius", B.FinalMax}};
      for (const auto& [Key, Value] : Numbers)
        Block->SetFloatValue(Key, Value);
      Block->SetIntValue("SmoothPasses", B.SmoothPasses);
      Block->SetIntValue("FinalSmoothPasses", B.FinalPasses);
      Block->SetIntValue("PatternMaskRadius", B.MaskRadius);
      TQVRParserStruct* Variations = Block->ForceKey("Variations");
      for (const auto& [Name, Frequency] : B.Variations) {
        TQVRParserStruct* V = new TQVRParserStruct(Variations);
        V->SetName("[*]");
        V->SetValue("VariationName", Name);
        V->SetFloatValue("Frequency", Frequency);
      }
    }
    McSave(D, Dir + "castlecolors.cfg");
  }
  {
    TQVRParserEx D;
    TQVRParserStruct* Map = D.AddSection()->ForceKey("DonjonColorMaps")->ForceKey("[*]");
    Map->SetValue("Name", "Keep");
    TQVRParserStruct* Colour = Map->ForceKey("DonjonColorList")->ForceKey("[*]");
    Colour->SetValue("Name", "Donjon");
    // Must stay the colour of the donjon rectangle in castle1.
    McColourKeys(Colour, "", McDonjon);
    TQVRParserStruct* Pattern = Colour->ForceKey("DonjonPatterns")->ForceKey("[*]");
    Pattern->SetValue("Pattern", "hill");
    Pattern->SetFloatValue("Frequency", 1);
    McSave(D, Dir + "castledonjons.cfg");
  }
  {
    TQVRParserEx D;
    TQVRParserStruct* List = D.AddSection()->ForceKey("CastlePatternLists")->ForceKey("[*]");
    List->SetValue("Name", "Keep");
    TQVRParserStruct* Pattern = List->ForceKey("PatternList")->ForceKey("[*]");
    Pattern->SetValue("Pattern", "pond");
    Pattern->SetFloatValue("Frequency", 1);
    McSave(D, Dir + "castlepatterns.cfg");
  }
  {
    TQVRParserEx D;
    TQVRParserStruct* List = D.AddSection()->ForceKey("CastleSchemeLists")->ForceKey("[*]");
    List->SetValue("Name", "Keep");
    TQVRParserStruct* Schemes = List->ForceKey("Schemes");
    // Runs over the same table as the drawing loop at the end, so each listed image is also
    // written.
    for (const TMcScheme& Scheme : McSchemes) {
      TQVRParserStruct* S = new TQVRParserStruct(Schemes);
      S->SetName("[*]");
      S->SetValue("FileName", Engine + Scheme.File);
      S->SetIntValue("Green", 0);
      S->SetFloatValue("PlateauHeight", 1);
    }
    McSave(D, Dir + "castleschemes.cfg");
  }
  {
    TQVRParserEx D;
    // Ties the parts together: the four references have to equal the "Name" values written into
    // the colour map, donjon map, pattern list and scheme list above. Renaming one of those needs
    // the same change here.
    TQVRParserStruct* Type = D.AddSection()->ForceKey("CastleTypes")->ForceKey("[*]");
    Type->SetValue("Name", "Keep");
    Type->SetValue("CastleColorMap", "Keep");
    Type->SetValue("DonjonColorMap", "Keep");
    Type->SetValue("PatternList", "Keep");
    Type->SetValue("CastleSchemeList", "Keep");
    McSave(D, Dir + "castlegentypes.cfg");
  }
  for (const TMcScheme& Scheme : McSchemes) {
    TBitmap Bitmap(Scheme.Width, Scheme.Height);
    // The whole image gets the background first, so a pixel outside all rectangles has a defined
    // colour.
    for (Integer X = 0; X < Scheme.Width; ++X)
      for (Integer Y = 0; Y < Scheme.Height; ++Y)
        Bitmap.SetPixel(X, Y, McBackground.Packed());
    // Table order decides overlaps: castle1 fills 8..31 with McInside, then the tower {7, 7, 9, 9}
    // covers the corner pixels 8..9 of it.
    for (const TMcRect& R : Scheme.Rects)
      for (Integer X = R.X0; X <= R.X1; ++X)
        for (Integer Y = R.Y0; Y <= R.Y1; ++Y)
          Bitmap.SetPixel(X, Y, R.Colour->Packed());
    Bitmap.SaveToFile(Dir + Scheme.File);
  }
}

void MapToolPrintCastle(const TXCastleGenerator& ACastle)
{
  std::printf("scheme %d x %d\n", ACastle.ImageWidth, ACastle.ImageHeight);
  // Finds a tower's number by comparing pointers, as neighbours are stored as pointers. A
  // neighbour that is not in Towers shows as -1.
  const auto Index = [&](const TXSchemeTower* ATower) {
    for (Integer I = 0; I < ACastle.Towers.Count(); ++I)
      if (ACastle.Towers.GetItem(I) == ATower)
        return I;
    return -1;
  };
  for (Integer I = 0; I < ACastle.Towers.Count(); ++I) {
    const TXSchemeTower* T = ACastle.Towers.GetItem(I);
    // The line is left open for the neighbour numbers; a tower without neighbours ends right after
    // "links".
    std::printf("tower %d colour %d,%d,%d centre %.2f %.2f pixel %d %d links", I, T->Red, T->Green, T->Blue,
                Double(T->CentreOffsetX), Double(T->CentreOffsetY), T->PixelX, T->PixelY);
    for (const TXSchemeTower* N : T->Neighbours)
      std::printf(" %d", Index(N));
    std::printf("\n");
  }
  for (Integer I = 0; I < ACastle.Donjons.Count(); ++I) {
    const TXSchemeDonjon* D = ACastle.Donjons.GetItem(I);
    std::printf("donjon %d colour %d,%d,%d centre %.2f %.2f pixel %d %d\n", I, D->Red, D->Green, D->Blue,
                Double(D->CentreOffsetX), Double(D->CentreOffsetY), D->PixelX, D->PixelY);
  }
  for (Integer I = 0; I < ACastle.RoadNodes.Count(); ++I) {
    const TXDecalTrackNode* N = ACastle.RoadNodes.GetNode(I);
    std::printf("road point %d at %.2f %.2f links", I, Double(N->Position.X), Double(N->Position.Z));
    // Road nodes refer to their neighbours by name, so these are printed directly, without a
    // search like the one for towers.
    for (const String& Name : N->NeighbourNodes)
      std::printf(" %s", Name.c_str());
    std::printf("\n");
  }
  // Adds up the mask bytes, which equals the number of pixels as long as each byte is 0 or 1.
  Integer Pixels = 0;
  for (const Byte B : ACastle.Mask)
    Pixels += B;
  std::printf("pattern pixels %d\n", Pixels);
}

// Returns 2 for wrong arguments, 1 with a message when the type or the image is refused, and 0
// after the report. The steps depend on each other: load the types, select one, load the image,
// recognise, print.
int MapToolScheme(const std::vector<std::string>& AArgs)
{
  if (AArgs.empty())
    return 2;
  String Type, File = AArgs[0];
  for (size_t I = 1; I < AArgs.size(); ++I) {
    // --castle needs a value after it; as the last argument it falls to the usage result. If it is
    // given twice, the later value counts.
    if (AArgs[I] == "--castle" && I + 1 < AArgs.size())
      Type = AArgs[++I];
    else
      return 2;
  }
  // Declared first because Gen and Castle are references into its project and must not outlive it.
  const TToolProject Tool;
  TXMapGenerator& Gen = *Tool.Project().MapGen();
  TXCastleGenerator& Castle = *Gen.CastleGenerator();
  Castle.LoadFromFile(Gen.GlobalParams()->CastlesFileName);
  // Without --castle the first type of the file is used. If the file holds no type the name stays
  // empty, and the test of GeneratorType ends the command.
  Castle.CastleTypeName = Type.empty() && Castle.GeneratorTypes.Count() > 0 ? Castle.GeneratorTypes.GetItem(0)->Name : Type;
  Castle.SelectCastleType();
  if (!Castle.GeneratorType) {
    std::fprintf(stderr, "map-tool: unknown castle type \"%s\"\n", Castle.CastleTypeName.c_str());
    return 1;
  }
  Castle.SchemeFileName = ToolEngineName(File);
  if (!Castle.Scheme) {
    // The given image needs a scheme to belong to even if the type brought none. Own is static
    // because Castle keeps the pointer after this block ends. It also makes a null Scheme after
    // LoadSchemeBitmap mean one thing, that the image was refused.
    static TXCastleScheme Own;
    Castle.Scheme = &Own;
  }
  Gen.LoadSchemeBitmap();
  if (!Castle.Scheme) {
    std::fprintf(stderr, "map-tool: %s: Unknown castle scheme (larger than %d x %d)\n", File.c_str(), cCastleMaxSchemeSide,
                 cCastleMaxSchemeSide);
    return 1;
  }
  Castle.Recognize();
  MapToolPrintCastle(Castle);
  return 0;
}
