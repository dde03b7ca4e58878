// castle_generator.cpp - the castle generator's files, references, random choices and the scan of
// a scheme image.
#include "game/generator/castle_generator.h"

#include <algorithm>
#include <cmath>

#include "game/generator/castles.h"
#include "game/generator/decal_sets.h"
#include "game/generator/map_generator.h"
#include "game/generator/wall_constructor.h"
#include "game/terrain/pattern.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/random.h"
#include "rtl/streams.h"

namespace {

// A colour holds red in its lowest byte, green in the next and blue in the third: 0x123456 splits
// into red 86, green 52 and blue 18. The outside marker -1 would read as 255, 255, 255, so callers
// sort it out before they split a colour.
Integer CgRed(Integer AColour) { return AColour & 255; }
Integer CgGreen(Integer AColour) { return (AColour & 65535) / 256; }
Integer CgBlue(Integer AColour) { return (AColour >> 16) & 255; }
// Why masked: a part above 255 would spill into the next one.
Integer CgPack(Integer AR, Integer AG, Integer AB) { return (AR & 255) | (AG & 255) << 8 | (AB & 255) << 16; }

Integer CgPasses(Integer AValue) { return std::clamp(AValue, 0, cCastleMaxPasses); }
// Why NaN and infinities are tested first: std::clamp does not turn a NaN into a number. Negative
// radii down to the limit are kept here, while the Integer overload below cuts them to 0.
Single CgRadius(Single AValue) { return std::isfinite(AValue) ? std::clamp(AValue, -cCastleMaxRadius, cCastleMaxRadius) : 0.0f; }
Integer CgRadius(Integer AValue) { return std::clamp(AValue, 0, Integer(cCastleMaxRadius)); }

// The children of AParent's struct AKey, in order; nothing when it is missing.
template <class F> void CgForChildren(const TQVRParserStruct* AParent, std::string_view AKey, F AVisit)
{
  const TQVRParserStruct* List = AParent ? AParent->FindKey(AKey) : nullptr;
  if (!List)
    return;
  for (int I = 0; I < List->Count(); ++I)
    AVisit(List->Items(I));
}

// The first section's struct AKey of a content file; nullptr when the file, section or struct is
// missing or the file does not parse.
const TQVRParserStruct* CgContent(const String& AFileName, std::string_view AKey, TQVRParserEx& ADocument)
{
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return nullptr;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  if (!Stream || !ADocument.LoadFromStream(Stream.get()) || !ADocument.Section(0))
    return nullptr;
  // The result points into ADocument, so the caller keeps the document alive for as long as it
  // reads the struct.
  return ADocument.Section(0)->FindKey(AKey);
}

// A content file's collection: cleared and refilled by AReadItem, one item per child of the first
// section's struct AKey; kept when the file, section or struct is missing.
template <class TList, class F> void CgLoadCollection(const String& AFileName, std::string_view AKey, TList& AList, F AReadItem)
{
  TQVRParserEx Document;
  const TQVRParserStruct* Items = CgContent(AFileName, AKey, Document);
  if (!Items)
    return;
  // Cleared only once the new content is found, so a failed load keeps the old items. Clearing
  // drops items that castle types point to by raw pointer, which is why ResolveReferences has to
  // follow a load, and SelectCastleType after it.
  AList.Clear();
  for (int I = 0; I < Items->Count(); ++I)
    AReadItem(Items->Items(I), *AList.Add());
}

void CgReadVariation(const TQVRParserStruct* S, TXVariationItem& V)
{
  V.Green = S->GetIntValue("Green", V.Green);
  V.VariationName = S->GetStringValue("VariationName", V.VariationName);
  V.Frequency = S->GetFloatValue("Frequency", V.Frequency);
}

} // namespace

// Missing keys keep the current values. Radii and pass counts are cut to the generator's limits
// here, so later code can loop over them without checks of its own. A DeltaHeight of NaN becomes
// 0, because std::max returns its first argument when the comparison fails.
void TXCastleBlock::LoadFromParserStruct(const TQVRParserStruct* S)
{
  CastleName = S->GetStringValue("CastleName", CastleName);
  BlockName = S->GetStringValue("BlockName", BlockName);
  Frequency = S->GetFloatValue("Frequency", Frequency);
  MinHeight = S->GetFloatValue("MinHeight", MinHeight);
  MaxHeight = S->GetFloatValue("MaxHeight", MaxHeight);
  // Why not below 0: a negative difference would lower linked towers past each other for ever.
  DeltaHeight = std::max(0.0f, S->GetFloatValue("DeltaHeight", DeltaHeight));
  PlateauRadius = CgRadius(S->GetFloatValue("PlateauRadius", PlateauRadius));
  PlateauRadiusFactor = S->GetFloatValue("PlateauRadiusFactor", PlateauRadiusFactor);
  SmoothRadius = CgRadius(S->GetFloatValue("SmoothRadius", SmoothRadius));
  SmoothRadiusFactor = S->GetFloatValue("SmoothRadiusFactor", SmoothRadiusFactor);
  SmoothPasses = CgPasses(S->GetIntValue("SmoothPasses", SmoothPasses));
  FinalSmoothMinRadius = CgRadius(S->GetFloatValue("FinalSmoothMinRadius", FinalSmoothMinRadius));
  FinalSmoothMaxRadius = CgRadius(S->GetFloatValue("FinalSmoothMaxRadius", FinalSmoothMaxRadius));
  FinalSmoothPasses = CgPasses(S->GetIntValue("FinalSmoothPasses", FinalSmoothPasses));
  PatternMaskRadius = CgRadius(S->GetIntValue("PatternMaskRadius", PatternMaskRadius));
  // The variations are replaced as a whole, and only when the key is present; an empty list under
  // the key therefore removes the old ones.
  if (const TQVRParserStruct* List = S->FindKey("Variations")) {
    Variations.Clear();
    for (int I = 0; I < List->Count(); ++I)
      CgReadVariation(List->Items(I), *Variations.Add());
  }
}

// Blocks without a resolved main wall block are passed over, so the search finds nothing in
// freshly loaded content until ResolveReferences has run.
TXCastleBlock* TXCastleBlockSetList::FindBlockByMainName(const String& AName) const
{
  for (const auto& Set : *this)
    for (const auto& Block : *Set)
      if (Block->MainWallBlock && Block->MainWallBlock->Name == AName)
        return Block.get();
  return nullptr;
}

// ---- the generator

TXCastleGenerator::TXCastleGenerator() : SchemeBitmap(std::make_unique<TBitmap>()) {}

// Why defined here and not in the header: the header only declares TBitmap, and the unique_ptr
// that owns the bitmap needs the complete type to delete it.
TXCastleGenerator::~TXCastleGenerator() = default;

bool TXCastleGenerator::LoadFromFile(const String& AFileName)
{
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return true;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  return Stream && LoadFromStream(Stream.get());
}

// The order matters: the settings supply the content file names, and the references can only be
// linked once the items exist. A document that does not parse returns before anything is changed;
// one without a section still reloads the content from the current file names.
bool TXCastleGenerator::LoadFromStream(TStream* AStream)
{
  TQVRParserEx Document;
  if (!AStream || !Document.LoadFromStream(AStream))
    return false;
  if (const TQVRParserStruct* Section = Document.Section(0))
    ReadSettings(Section);
  LoadContentFiles();
  ResolveReferences();
  return true;
}

void TXCastleGenerator::ReadSettings(const TQVRParserStruct* S)
{
  VariationsFileName = S->GetStringValue("VariationsFileName", VariationsFileName);
  DonjonsFileName = S->GetStringValue("DonjonsFileName", DonjonsFileName);
  PatternsFileName = S->GetStringValue("PatternsFileName", PatternsFileName);
  SchemesFileName = S->GetStringValue("SchemesFileName", SchemesFileName);
  CastleTypesFileName = S->GetStringValue("CastleTypesFileName", CastleTypesFileName);
  RoadDecalSetName = S->GetStringValue("RoadDecalSetName", RoadDecalSetName);
  WallSouth = S->GetIntValue("WallSouth", WallSouth);
  WallNorth = S->GetIntValue("WallNorth", WallNorth);
  WallWest = S->GetIntValue("WallWest", WallWest);
  WallEast = S->GetIntValue("WallEast", WallEast);
  WallMaskRadius = CgRadius(S->GetIntValue("WallMaskRadius", WallMaskRadius));
  GatesMaskRadius = CgRadius(S->GetIntValue("GatesMaskRadius", GatesMaskRadius));
  // The dot is part of the key itself, as in "RoadPointsColor.Red"; it does not lead into a nested
  // struct.
  for (auto [Colour, Key] : {std::pair{&RoadPointsColor, "RoadPointsColor."}, std::pair{&RoadConnectionsColor, "RoadConnectionsColor."}}) {
    const String K = Key;
    Colour->Red = S->GetIntValue(K + "Red", Colour->Red);
    Colour->Green = S->GetIntValue(K + "Green", Colour->Green);
    Colour->Blue = S->GetIntValue(K + "Blue", Colour->Blue);
  }
  WallPercent = S->GetFloatValue("WallPercent", WallPercent);
  SchemeScale = S->GetFloatValue("SchemeScale", SchemeScale);
  // A scale that is not finite would spread into the road node positions, so it becomes 0, which
  // puts every node at the origin.
  if (!std::isfinite(SchemeScale))
    SchemeScale = 0;
  // Packed in the layout that GetPixel results are compared with, so the scan can test a whole
  // pixel at once: red 255, green 128, blue 0 give 255 + 128 x 256 = 33023. Unlike the settings
  // above, these two do not fall back to their current values.
  FillColor = CgPack(S->GetIntValue("FillColor.Red"), S->GetIntValue("FillColor.Green"), S->GetIntValue("FillColor.Blue"));
  PatternColor = CgPack(S->GetIntValue("PatternColor.Red"), S->GetIntValue("PatternColor.Green"), S->GetIntValue("PatternColor.Blue"));
}

void TXCastleGenerator::LoadContentFiles()
{
  CgLoadCollection(VariationsFileName, "CastleColorMaps", CastleColorMaps, [](const TQVRParserStruct* M, TXCastleColorMapItem& AItem) {
    AItem.Name = M->GetStringValue("Name", AItem.Name);
    CgForChildren(M, "CastleBlockSetList", [&](const TQVRParserStruct* SetNode) {
      TXCastleBlockSet* Set = AItem.CastleBlockSetList.Add();
      Set->Red = SetNode->GetIntValue("Red");
      Set->Green = SetNode->GetIntValue("Green");
      Set->Blue = SetNode->GetIntValue("Blue");
      CgForChildren(SetNode, "CastleBlocks", [&](const TQVRParserStruct* B) { Set->Add()->LoadFromParserStruct(B); });
    });
  });
  CgLoadCollection(DonjonsFileName, "DonjonColorMaps", DonjonColorMaps, [](const TQVRParserStruct* M, TXDonjonColorMapItem& AItem) {
    AItem.Name = M->GetStringValue("Name", AItem.Name);
    CgForChildren(M, "DonjonColorList", [&](const TQVRParserStruct* C) {
      TXDonjonColor* Colour = AItem.DonjonColorList.Add();
      Colour->Name = C->GetStringValue("Name", Colour->Name);
      Colour->Red = C->GetIntValue("Red", Colour->Red);
      Colour->Green = C->GetIntValue("Green", Colour->Green);
      Colour->Blue = C->GetIntValue("Blue", Colour->Blue);
      Colour->DonjonPatterns.ReadFromParser(C->FindKey("DonjonPatterns"));
    });
  });
  CgLoadCollection(PatternsFileName, "CastlePatternLists", PatternLists, [](const TQVRParserStruct* L, TXPatternListItem& AItem) {
    AItem.Name = L->GetStringValue("Name", AItem.Name);
    AItem.PatternFreqs.ReadFromParser(L->FindKey("PatternList"));
  });
  {
    TQVRParserEx D;
    // The scheme collection takes the whole section, so CgContent serves here only as the test
    // that the file parses and holds the struct. The document sits in its own block and outlives
    // the call that reads from it.
    CastleSchemes.LoadFromSection(CgContent(SchemesFileName, "CastleSchemeLists", D) ? D.Section(0) : nullptr);
  }
  CgLoadCollection(CastleTypesFileName, "CastleTypes", GeneratorTypes, [](const TQVRParserStruct* T, TXCastleTypeItem& AItem) {
    AItem.Name = T->GetStringValue("Name", AItem.Name);
    AItem.CastleColorMapName = T->GetStringValue("CastleColorMap", AItem.CastleColorMapName);
    AItem.DonjonColorMapName = T->GetStringValue("DonjonColorMap", AItem.DonjonColorMapName);
    AItem.PatternListName = T->GetStringValue("PatternList", AItem.PatternListName);
    AItem.CastleSchemesName = T->GetStringValue("CastleSchemeList", AItem.CastleSchemesName);
  });
}

// Turns the names in the content into pointers: blocks and variations through the wall
// constructor, patterns through the map generator, and castle types through this object's own
// collections. A type's list name without a match gives nullptr, which selection and scan test
// for.
void TXCastleGenerator::ResolveReferences()
{
  TXWallConstructor* Walls = Project && Project->Site() ? Project->Site()->WallConstructor() : nullptr;
  const TXCastleCollection* Types = Walls ? Walls->CastleTypes() : nullptr;
  for (const auto& Map : CastleColorMaps)
    for (const auto& Set : Map->CastleBlockSetList)
      for (const auto& Block : *Set) {
        // A block whose castle is not found is skipped with its variations. Variation names are
        // looked up only among those of the block's own main wall block, so the same name may
        // occur under several blocks.
        const TXCastleItem* Castle = Types ? Types->FindByName(Block->CastleName) : nullptr;
        if (!Castle)
          continue;
        Block->MainWallBlock = Castle->FindMainWallBlock(Block->BlockName);
        if (!Block->MainWallBlock)
          continue;
        for (const auto& V : Block->Variations)
          V->VariationItem = Block->MainWallBlock->BlockVariations()->FindByName(V->VariationName);
      }
  const auto ResolvePatterns = [this](TXPatternFreqs& AList) {
    for (Integer I = 0; I < AList.GetCount(); ++I) {
      TXPatternFreq* Entry = AList.GetItem(I);
      Entry->PatternRef = Project ? Project->FindPattern(Entry->Pattern) : nullptr;
    }
  };
  for (const auto& Map : DonjonColorMaps)
    for (const auto& Colour : Map->DonjonColorList)
      ResolvePatterns(Colour->DonjonPatterns);
  for (const auto& List : PatternLists)
    ResolvePatterns(List->PatternFreqs);
  for (const auto& Type : GeneratorTypes) {
    Type->CastleColorMap = CastleColorMaps.FindByName(Type->CastleColorMapName);
    Type->DonjonColorMap = DonjonColorMaps.FindByName(Type->DonjonColorMapName);
    Type->PatternList = PatternLists.FindByName(Type->PatternListName);
    Type->CastleSchemes = CastleSchemes.FindByName(Type->CastleSchemesName);
  }
  TXDecalSetManager* Decals = Project && Project->Site() ? Project->Site()->DecalSetManager() : nullptr;
  RoadDecalSet = Decals ? Decals->DecalSetList()->FindByName(RoadDecalSetName) : nullptr;
}

// Needs CastleTypeName set and the references resolved. An unknown name, or a type without
// schemes, leaves Scheme null, and Recognize then does nothing. A type with schemes costs one
// random draw even when it has a single scheme, so that draw is part of the sequence a seed
// produces.
void TXCastleGenerator::SelectCastleType()
{
  GeneratorType = GeneratorTypes.FindByName(CastleTypeName);
  Scheme = nullptr;
  if (GeneratorType && GeneratorType->CastleSchemes) {
    const TXCastleSchemeList& List = GeneratorType->CastleSchemes->CastleSchemeList;
    if (List.Count() > 0)
      Scheme = List.GetItem(RandomIndex(List.Count()));
  }
}

// Drops the scan's records and the selection but keeps settings, content, bitmap and image size.
// CastleTypeName is cleared too, so it must be set again before the next SelectCastleType.
void TXCastleGenerator::Reset()
{
  Towers.Clear();
  Donjons.Clear();
  RoadNodes.Clear();
  Mask.clear();
  CastleTypeName.clear();
  GeneratorType = nullptr;
  Scheme = nullptr;
}

// ---- random numbers and choices

Single TXCastleGenerator::RandomFloat()
{
  return Project ? Project->RandomFloat() : Single(::RandomFloat());
}

Integer TXCastleGenerator::RandomInt(Integer AN)
{
  return Integer(std::trunc(Double(RandomFloat()) * AN));
}

// RandomInt truncates, so with AN = 5 a draw of 0.73 gives 3.65 and index 3. A draw of exactly 1
// would give 5, one past the end, and is taken as 4. For AN = 0 the result is 0, which is not a
// valid index, so callers check for an empty list where it matters.
Integer TXCastleGenerator::RandomIndex(Integer AN)
{
  const Integer I = RandomInt(AN);
  return I >= AN ? std::max(AN - 1, 0) : I;
}

// Picks an item with a chance in proportion to its Frequency by walking the running sum up to a
// random share of the total. With frequencies 1 and 3, a draw of 0.2 gives T = 0.8 and the first
// item; 0.5 gives T = 2, which only the sum 4 reaches, so the second.
template <class TList> auto TXCastleGenerator::PickWeighted(const TList& AList) -> decltype(AList.GetItem(0))
{
  Single Total = 0;
  for (const auto& Item : AList)
    Total += Item->Frequency;
  // Without any weight the items are equally likely. This path also takes exactly one draw, so the
  // random sequence advances by the same amount either way.
  if (Total == 0)
    return AList.GetItem(RandomIndex(AList.Count()));
  const Single T = Total * RandomFloat();
  Single Sum = 0;
  for (const auto& Item : AList) {
    Sum += Item->Frequency;
    if (Sum >= T)
      return Item.get();
  }
  // Reached when no running sum compares as at least T, for example when a frequency is NaN and
  // every comparison fails.
  return AList.GetItem(AList.Count() - 1);
}

TXCastleBlock* TXCastleGenerator::PickBlock(const TXCastleBlockSet* ASet)
{
  return ASet ? PickWeighted(*ASet) : nullptr;
}

TXVariationItem* TXCastleGenerator::PickVariation(const TXVariationsCollection* AVariations)
{
  return AVariations ? PickWeighted(*AVariations) : nullptr;
}

// ---- the scan

Byte TXCastleGenerator::GetMask(Integer AX, Integer AY) const
{
  // Reset empties the mask but leaves the image size, hence the separate test for an empty mask.
  if (AX < 0 || AY < 0 || AX >= ImageWidth || AY >= ImageHeight || Mask.empty())
    return 0;
  return Mask[size_t(AX) * size_t(ImageHeight) + size_t(AY)];
}

// The settings are tested in a fixed order, so when two sides share a blue value the earlier one
// wins: south, north, east, west. A blue that matches none counts as east.
TVector3f TXCastleGenerator::WallDirection(Integer ABlue) const
{
  if (ABlue == WallSouth)
    return {0, 0, 1};
  if (ABlue == WallNorth)
    return {0, 0, -1};
  if (ABlue == WallEast)
    return {1, 0, 0};
  if (ABlue == WallWest)
    return {-1, 0, 0};
  return {1, 0, 0};
}

void TXCastleGenerator::Recognize()
{
  if (Scheme)
    ScanScheme();
}

// Goes through the image column by column. The first pixel met of a tower, donjon or road point
// region creates its record, and the region is then painted in FillColor so that its other pixels
// create no more. The bitmap is used up by this and must be loaded afresh for another scan.
// Records are appended, so Reset belongs before a new scan.
void TXCastleGenerator::ScanScheme()
{
  if (!Scheme || !SchemeBitmap)
    return;
  TBitmap& B = *SchemeBitmap;
  const Integer W = B.Width(), H = B.Height();
  ImageWidth = W;
  ImageHeight = H;
  Mask.assign(size_t(std::max(W, 0)) * size_t(std::max(H, 0)), 0);
  const TXCastleColorMapItem* ColourMap = GeneratorType ? GeneratorType->CastleColorMap : nullptr;
  const TXDonjonColorMapItem* DonjonMap = GeneratorType ? GeneratorType->DonjonColorMap : nullptr;
  TXWallConstructor* Walls = Project && Project->Site() ? Project->Site()->WallConstructor() : nullptr;
  const TXCastleCollection* Types = Walls ? Walls->CastleTypes() : nullptr;
  // Why resolved once: the tower colours do not change during the scan.
  std::vector<const TXCastleBlockSet*> TowerSets;
  if (ColourMap)
    for (const auto& Set : ColourMap->CastleBlockSetList) {
      // The first block decides for the whole set whether its colour marks a tower or gates. Empty
      // sets are left out, which lets the scan below take item 0 and a picked block without a null
      // test.
      const TXMainWallBlockItem* First =
          Set->Count() > 0 && Types ? Types->FindMainWallBlockByName(Set->GetItem(0)->BlockName) : nullptr;
      if (First && (First->BlockType == btTower || First->BlockType == btGates))
        TowerSets.push_back(Set.get());
    }
  for (Integer X = 0; X < W; ++X)
    for (Integer Y = 0; Y < H; ++Y) {
      const Integer C = B.GetPixel(X, Y);
      const Integer Red = CgRed(C), Green = CgGreen(C), Blue = CgBlue(C);
      // Pattern pixels are marked one at a time and are not filled, so the region keeps its colour
      // in the bitmap.
      if (C == PatternColor)
        Mask[size_t(X) * size_t(H) + size_t(Y)] = 1;
      // The region's centre, found at the first record it starts and shared by the others.
      bool Centred = false;
      Integer X1 = W, Y1 = H;
      // Measures from the first pixel to the right along its row and down its column; X1 and Y1
      // end one past the region. For columns 10 to 14 in an image 99 wide, X1 is 15, PixelX is 12
      // and CentreOffsetX is 12.5 - 50 = -37.5. This is the middle of an upright rectangle; other
      // shapes are judged by that one row and column.
      const auto Centre = [&](TXSchemeObject& AObject) {
        if (!Centred) {
          X1 = X;
          while (X1 < W && B.GetPixel(X1, Y) == C)
            ++X1;
          Y1 = Y;
          while (Y1 < H && B.GetPixel(X, Y1) == C)
            ++Y1;
          Centred = true;
        }
        AObject.Red = Red;
        AObject.Green = Green;
        AObject.Blue = Blue;
        AObject.CentreOffsetX = Single(Double(X + X1) / 2 - Double(W + 1) / 2);
        AObject.CentreOffsetY = Single(Double(Y + Y1) / 2 - Double(H + 1) / 2);
        AObject.PixelX = (X + X1) / 2;
        AObject.PixelY = (Y + Y1) / 2;
      };
      // The centre has to be measured before the fill, because measuring looks for colour C in the
      // bitmap; afterwards both loops would stop at their first pixel.
      const auto Fill = [&] {
        if (!Centred) {
          TXSchemeObject Scratch;
          Centre(Scratch);
        }
        B.FloodFill(X, Y, FillColor);
      };
      for (const TXCastleBlockSet* Set : TowerSets) {
        if (Set->Red != Red || Set->Green != Green || Set->Blue != Blue)
          continue;
        SchemeCastleName = Set->GetItem(0)->CastleName;
        TXCastleBlock* Block = PickBlock(Set);
        TXVariationItem* Variation = PickVariation(&Block->Variations);
        TXSchemeTower* Tower = Towers.Add();
        Tower->BlockType = Block->MainWallBlock;
        Tower->Variation = Variation ? Variation->VariationItem : nullptr;
        Centre(*Tower);
        Fill();
      }
      if (DonjonMap)
        for (const auto& Colour : DonjonMap->DonjonColorList) {
          if (Colour->Red != Red || Colour->Green != Green || Colour->Blue != Blue)
            continue;
          TXSchemeDonjon* Donjon = Donjons.Add();
          Donjon->Patterns = &Colour->DonjonPatterns;
          Centre(*Donjon);
          Fill();
        }
      if (RoadPointsColor.Matches(Red, Green, Blue)) {
        TXSchemeObject Scratch;
        Centre(Scratch);
        TXDecalTrackNode* Node = RoadNodes.NewNode();
        Node->Name = "RoadNode" + std::to_string(RoadNodes.Count() - 1);
        // Still in image pixels, since RoadNodesLinked walks the bitmap between these positions.
        // The last loop of the scan turns them into scaled offsets from the image centre.
        Node->SetPosition({Single(Double(X + X1) / 2), 0, Single(Double(Y + Y1) / 2)});
        Fill();
      }
    }
  // Runs after the whole image is scanned, when every tower is known and filled. Each pair is
  // tested once and linked in both directions. Linking takes random draws, so the order of the
  // pairs affects what a seed gives.
  for (Integer I = 0; I < Towers.Count(); ++I)
    for (Integer J = I + 1; J < Towers.Count(); ++J) {
      TXSchemeTower* A = Towers.GetItem(I);
      TXSchemeTower* Bt = Towers.GetItem(J);
      if (TowersLinked(A, Bt)) {
        A->Neighbours.push_back(Bt);
        Bt->Neighbours.push_back(A);
      }
    }
  for (Integer I = 0; I < RoadNodes.Count(); ++I)
    for (Integer J = I + 1; J < RoadNodes.Count(); ++J) {
      TXDecalTrackNode* A = RoadNodes.GetNode(I);
      TXDecalTrackNode* Bn = RoadNodes.GetNode(J);
      if (RoadNodesLinked(A, Bn, RoadConnectionsColor)) {
        A->Neighbours.push_back(Bn);
        A->NeighbourNodes.push_back(Bn->Name);
        Bn->Neighbours.push_back(A);
        Bn->NeighbourNodes.push_back(A->Name);
      }
    }
  // Must stay behind the road link tests, which need pixel positions. In an image 99 wide with a
  // SchemeScale of 2, X = 12.5 becomes (12.5 - 50) x 2 = -75.
  for (Integer I = 0; I < RoadNodes.Count(); ++I) {
    TXDecalTrackNode* Node = RoadNodes.GetNode(I);
    const TVector3f P = Node->Position;
    Node->SetPosition({Single((Double(P.X) - Double(W + 1) / 2) * SchemeScale), 0,
                       Single((Double(P.Z) - Double(H + 1) / 2) * SchemeScale)});
  }
}

// Steps one pixel at a time along the longer axis and floors the other coordinate: from (0, 0) to
// (4, 2) the Y values are 0, 0, 1, 1, 2. The walk starts at the smaller coordinate, whichever end
// that is. Equal lengths go along Y, and the choice of axis keeps both divisors from being 0.
template <class F> void TXCastleGenerator::WalkLine(Integer AX0, Integer AY0, Integer AX1, Integer AY1, F AVisit) const
{
  const TBitmap& B = *SchemeBitmap;
  const auto At = [&](Integer AX, Integer AY) {
    return AX >= 0 && AY >= 0 && AX < B.Width() && AY < B.Height() ? Integer(B.GetPixel(AX, AY)) : -1;
  };
  const Double Dx = Double(AX1) - AX0, Dy = Double(AY1) - AY0;
  const bool AlongX = AY0 == AY1 || (AX0 != AX1 && std::fabs(Dy) < std::fabs(Dx));
  if (AlongX) {
    for (Integer X = std::min(AX0, AX1); X <= std::max(AX0, AX1); ++X) {
      const Integer Y = AY0 == AY1 ? AY0 : Integer(std::floor(AY0 + (X - AX0) * Dy / Dx));
      if (!AVisit(At(X, Y)))
        return;
    }
  } else {
    for (Integer Y = std::min(AY0, AY1); Y <= std::max(AY0, AY1); ++Y) {
      const Integer X = AX0 == AX1 ? AX0 : Integer(std::floor(AX0 + (Y - AY0) * Dx / Dy));
      if (!AVisit(At(X, Y)))
        return;
    }
  }
}

// Fill pixels, such as the painted towers at both ends, are not counted. With F for fill and W for
// wall, F W W W F gives 3 of 3. Any other pixel after the wall has ended in fill means the line
// left the wall, so F W F W is reported as 0 of 1 and fails the percentage test.
void TXCastleGenerator::CountLinePixels(Integer AX0, Integer AY0, Integer AX1, Integer AY1, Integer AColour)
{
  WallPixelCount = 0;
  LinePixelCount = 0;
  bool Left = false;
  WalkLine(AX0, AY0, AX1, AY1, [&](Integer C) {
    if (C == FillColor) {
      if (WallPixelCount > 0)
        Left = true;
      return true;
    }
    if (Left) {
      WallPixelCount = 0;
      LinePixelCount = 1;
      return false;
    }
    ++LinePixelCount;
    if (C == AColour)
      ++WallPixelCount;
    return true;
  });
}

bool TXCastleGenerator::TowersLinked(TXSchemeTower* A, TXSchemeTower* B)
{
  if (ImageWidth <= 0 || ImageHeight <= 0 || !A || !B || !SchemeBitmap || SchemeBitmap->Empty())
    return false;
  const TXCastleColorMapItem* ColourMap = GeneratorType ? GeneratorType->CastleColorMap : nullptr;
  if (!ColourMap)
    return false;
  const TXCastleBlockSet* WallSet = nullptr;
  Integer Wall = -1;
  // Starts at -2 because -1 already stands for a pixel outside the image. Remembering the last
  // colour saves searching the sets again for each pixel of a run.
  Integer Previous = -2;
  WalkLine(A->PixelX, A->PixelY, B->PixelX, B->PixelY, [&](Integer C) {
    if (C == Previous)
      return true;
    Previous = C;
    // Without this test the outside marker would read as red 255 and could match a set of that
    // red.
    if (C < 0)
      return true;
    // Only red selects the set, so one wall type may appear in several blues, from which
    // WallDirection takes the side. The full colour is kept in Wall, and the second walk counts
    // only exact matches of it.
    for (const auto& Set : ColourMap->CastleBlockSetList)
      if (Set->Red == CgRed(C)) {
        WallSet = Set.get();
        Wall = C;
        return false;
      }
    return true;
  });
  if (!WallSet)
    return false;
  // Drawn before the percentage test, so a pair that is then rejected has used up random numbers
  // as well. Moving this below the test would change the castles that seeds give.
  TXCastleBlock* Block = PickBlock(WallSet);
  TXVariationItem* Variation = Block ? PickVariation(&Block->Variations) : nullptr;
  CountLinePixels(A->PixelX, A->PixelY, B->PixelX, B->PixelY, Wall);
  // Why compared as products: a line of fill colour only (0 / 0) is no wall.
  if (!(Double(WallPixelCount) * 100 > Double(WallPercent) * LinePixelCount) || LinePixelCount == 0)
    return false;
  // Overwritten by each linked pair and left alone by a rejected one, so a caller that wants this
  // pair's wall reads it right after a true result.
  LastWall.Red = CgRed(Wall);
  LastWall.Green = CgGreen(Wall);
  LastWall.Blue = CgBlue(Wall);
  LastWall.BlockType = Block ? Block->MainWallBlock : nullptr;
  LastWall.Variation = Variation ? Variation->VariationItem : nullptr;
  LastWall.Direction = WallDirection(CgBlue(Wall));
  return true;
}

// Expects positions in image pixels, as they are before the end of ScanScheme. Halves round away
// from zero, so 12.5 is pixel 13.
bool TXCastleGenerator::RoadNodesLinked(const TXTrackNode* A, const TXTrackNode* B, const TXSchemeColor& AColor)
{
  if (!A || !B || !SchemeBitmap || SchemeBitmap->Empty())
    return false;
  const auto Px = [](Single AV) { return Integer(std::lround(Double(AV))); };
  CountLinePixels(Px(A->Position.X), Px(A->Position.Z), Px(B->Position.X), Px(B->Position.Z),
                  CgPack(AColor.Red, AColor.Green, AColor.Blue));
  // A line of fill colour only: the ratio is undefined, and the test does not reject it.
  if (LinePixelCount == 0)
    return true;
  // The comparison is strict: 3 of 4 pixels pass a WallPercent of 70 (300 > 280) but not one of 75
  // (300 > 300).
  return Double(WallPixelCount) * 100 > Double(WallPercent) * LinePixelCount;
}

// Follows links from the first tower, going each time to the first unvisited neighbour, and leaves
// its result in the Visited flags. In a ring of four it goes 0, 1, 2, 3 and stops, as both
// neighbours of 3 are visited. It does not step back, so towers on a side branch may stay
// unvisited. Each round marks one more tower, so the loop ends.
void TXCastleGenerator::WalkWallRing()
{
  if (Towers.Count() == 0)
    return;
  for (const auto& T : Towers)
    T->Visited = false;
  TXSchemeTower* Current = Towers.GetItem(0);
  Current->Visited = true;
  for (;;) {
    TXSchemeTower* Next = nullptr;
    for (TXSchemeTower* N : Current->Neighbours)
      if (!N->Visited) {
        Next = N;
        break;
      }
    if (!Next)
      return;
    Next->Visited = true;
    Current = Next;
  }
}
