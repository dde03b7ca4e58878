/*
 * Turns seasons into names and back, holds one terrain set per season in each season set, and
 * loads, copies and streams these sets. A library owns its season sets, while the terrain sets are
 * borrowed pointers found by name in a terrain set library; that library must be set before a load
 * or a copy, or the slots stay null. After a change of texture offset or scale the matrix is stale
 * until UpdateTextureMatrix runs. The shown set is tracked apart from the list, so emptying the
 * list for a reload doesn't pull it from under the map.
 */
#include "game/terrain/season_set.h"

#include <algorithm>
#include <cstring>

#include "game/terrain/cliff_block_set.h"
#include "game/terrain/terrain_data.h"
#include "game/terrain/terrain_set.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_geometry.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

const char* const SeasonNames[4] = {"Summer", "Autumn", "Winter", "Spring"};

String SeasonTypeToName(Byte ASeason) { return ASeason < cSeasonCount ? String(SeasonNames[ASeason]) : String(); }

String SeasonTypeToText(Byte ASeason) { return SeasonTypeToName(ASeason); }

Byte NameToSeasonType(const String& AName)
{
  for (Byte I = 0; I < cSeasonCount; ++I)
    if (SameText(AName, SeasonNames[I]))
      return I;
  return 0;
}

namespace {

// One length byte, 255 characters and one season byte.
constexpr Int64 cSeasonBlockSize = 257;

// Compares bits, not values: an offset of -0.0 equals 0 as a number but fails here, and the set
// then gets a matrix.
bool SeasonBitsEqual(Single A, Single B) { return std::memcmp(&A, &B, sizeof(Single)) == 0; }

}  // namespace

TXSeasonSet::TXSeasonSet() { UpdateTextureMatrix(); }

TXSeasonSet::~TXSeasonSet() = default;

TXTerrainSet* TXSeasonSet::GetTerrainSet(Byte ASeason) const { return ASeason < cSeasonCount ? FTerrainSets[ASeason] : nullptr; }

void TXSeasonSet::SetTerrainSet(Byte ASeason, TXTerrainSet* ASet)
{
  if (ASeason < cSeasonCount)
    FTerrainSets[ASeason] = ASet;
}

void TXSeasonSet::ClearTerrainSets() { std::fill(std::begin(FTerrainSets), std::end(FTerrainSets), nullptr); }

void TXSeasonSet::SetSeason(Integer ASeason)
{
  if (ASeason < 0 || ASeason >= cSeasonCount) {
    DebugLog(Format("Season set \"%s\": season %d is none of the four, Summer is taken", Name, ASeason));
    ASeason = 0;
  }
  // A new set starts at 0, so picking Summer for it returns here and refreshes no cliff blocks.
  if (ASeason == FCurrentSeason)
    return;
  if (FTerrainSetLibrary && FTerrainSetLibrary->CliffBlockSetLibrary())
    FTerrainSetLibrary->CliffBlockSetLibrary()->RefreshBlockSets();
  FCurrentSeason = Byte(ASeason);
}

void TXSeasonSet::UpdateTextureMatrix()
{
  FIdentityTexture = SeasonBitsEqual(TextureOffset.X, 0) && SeasonBitsEqual(TextureOffset.Y, 0) &&
                     SeasonBitsEqual(TextureOffset.Z, 0) && SeasonBitsEqual(TextureScale.X, 1) &&
                     SeasonBitsEqual(TextureScale.Y, 1) && SeasonBitsEqual(TextureScale.Z, 1);
  // The identity case leaves the matrix unwritten, so TextureMatrix holds the current transform
  // only while IdentityTexture is false.
  if (!FIdentityTexture)
    Mat4ScaleTranslation(TVector3f{TextureScale.X, TextureScale.Y, TextureScale.Z},
                         TVector3f{TextureOffset.X, TextureOffset.Y, TextureOffset.Z}, FTextureMatrix);
}

void TXSeasonSet::WriteToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  // Zeroed so that no stack leftovers reach the file: "Hill" gives 4 in byte 0, its letters in 1
  // to 4, zeros in 5 to 255 and the season in 256.
  Byte Block[cSeasonBlockSize] = {};
  const size_t Length = std::min<size_t>(Name.size(), 255);
  Block[0] = Byte(Length);
  std::memcpy(Block + 1, Name.data(), Length);
  Block[256] = FCurrentSeason;
  AStream->WriteBuffer(Block, cSeasonBlockSize);
}

void TXSeasonSet::ReadFromStream(TStream* AStream)
{
  if (!AStream || !FTerrainSetLibrary)
    return;
  const Int64 Left = AStream->BytesLeft();
  // Why before anything changes: a short block would read past its end into a wrong name and season.
  if (Left < cSeasonBlockSize)
    throw ETerrainData(Format("Season set block: %d bytes follow, %d expected", Left, cSeasonBlockSize));
  Byte Block[cSeasonBlockSize];
  AStream->ReadBuffer(Block, cSeasonBlockSize);
  // The block carries no terrain sets; the slots stay empty until SetTerrainSet fills them. The
  // name is read before the season, so that a log line about a bad season byte names this set.
  ClearTerrainSets();
  Name.assign(reinterpret_cast<const char*>(Block + 1), Block[0]);
  SetSeason(Block[256]);
}

TXSeasonSetLibrary::TXSeasonSetLibrary() = default;

TXSeasonSetLibrary::~TXSeasonSetLibrary() = default;

const TMetaClass& TXSeasonSetLibrary::StaticClass()
{
  static const TMetaClass M("TXSeasonSetLibrary", &TPersistent::StaticClass(), FactoryOf<TXSeasonSetLibrary>());
  return M;
}

void TXSeasonSetLibrary::Assign(const TPersistent* ASource)
{
  if (const auto* Source = dynamic_cast<const TXSeasonSetLibrary*>(ASource))
    Assign(*Source);
  else
    TPersistent::Assign(ASource);
}

void TXSeasonSetLibrary::Assign(const TXSeasonSetLibrary& ASource)
{
  // Clear would empty the source before it is copied.
  if (&ASource == this)
    return;
  Clear();
  for (const auto& Source : ASource.FSets) {
    TXSeasonSet* Set = Add(std::make_unique<TXSeasonSet>());
    Set->Name = Source->Name;
    // Set before SetSeason, which refreshes the cliff blocks through this library.
    Set->SetTerrainSetLibrary(FTerrainSetLibrary);
    Set->OwnerLibrary = this;
    Set->SetSeason(Source->CurrentSeason());
    Set->TextureOffset = Source->TextureOffset;
    Set->TextureScale = Source->TextureScale;
    Set->UpdateTextureMatrix();
    Set->CoverDisabled = Source->CoverDisabled;
    for (Byte S = 0; S < cSeasonCount; ++S)
      if (const TXTerrainSet* Terrain = Source->GetTerrainSet(S))
        Set->SetTerrainSet(S, FTerrainSetLibrary ? FTerrainSetLibrary->FindByName(Terrain->SetName()) : nullptr);
  }
  FCurrentIndex = ASource.FCurrentIndex;
}

TXSeasonSet* TXSeasonSetLibrary::Get(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FSets[size_t(AIndex)].get() : FDefaultSet.get();
}

bool TXSeasonSetLibrary::SetCurrentIndex(Integer AIndex)
{
  FCurrentIndex = AIndex;
  if (AIndex < 0 || AIndex >= Count()) {
    FCurrentIndex = -1;
    return false;
  }
  return true;
}

void TXSeasonSetLibrary::SetTerrainSetLibrary(TXTerrainSetLibrary* ALibrary)
{
  FTerrainSetLibrary = ALibrary;
  EnsureDefault();
}

void TXSeasonSetLibrary::EnsureDefault()
{
  if (FDefaultSet)
    return;
  FDefaultSet = std::make_unique<TXSeasonSet>();
  FDefaultSet->SetTerrainSetLibrary(FTerrainSetLibrary);
}

Integer TXSeasonSetLibrary::IndexOfName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (FSets[size_t(I)]->Name == AName)
      return I;
  return -1;
}

TXSeasonSet* TXSeasonSetLibrary::FindByName(const String& AName) const
{
  // Searches from the end, so among equal names the newest wins, while IndexOfName finds the
  // oldest. LoadFromStream skips repeated names, so the two can differ only after other additions
  // or renames.
  for (Integer I = Count() - 1; I >= 0; --I)
    if (FSets[size_t(I)]->Name == AName)
      return FSets[size_t(I)].get();
  return FDefaultSet.get();
}

TXSeasonSet* TXSeasonSetLibrary::Add(std::unique_ptr<TXSeasonSet> ASet)
{
  if (!ASet)
    return nullptr;
  // The returned pointer stays valid as the list grows, since the vector moves the owning pointers
  // and not the sets.
  FSets.push_back(std::move(ASet));
  return FSets.back().get();
}

void TXSeasonSetLibrary::Clear()
{
  for (auto& Set : FSets)
    if (Set.get() == FShownSet) {
      Set->OwnerLibrary = nullptr;
      // The moved-from entry is null and goes with the clear below. While the retired set is still
      // shown, a second Clear finds no match in the list and leaves it alive.
      FRetiredShownSet = std::move(Set);
    }
  FSets.clear();
}

void TXSeasonSetLibrary::SetShownSet(TXSeasonSet* ASet)
{
  FShownSet = ASet;
  if (FRetiredShownSet && FRetiredShownSet.get() != ASet)
    FRetiredShownSet.reset();
}

void TXSeasonSetLibrary::LoadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  Clear();
  TQVRParserEx Document;
  if (!Document.LoadFromStream(AStream))
    return;
  for (int S = 0; S < Document.Count(); ++S) {
    const TQVRParserStruct* Node = Document.Section(S);
    // The first section of a name wins; later ones and those without a name are skipped.
    if (!Node->FindKey("Name") || IndexOfName(Node->GetValue("Name")) >= 0)
      continue;
    TXSeasonSet* Set = Add(std::make_unique<TXSeasonSet>());
    Set->Name = Node->GetValue("Name");
    Set->SetTerrainSetLibrary(FTerrainSetLibrary);
    Set->OwnerLibrary = this;
    if (Node->FindKey("Default"))
      Set->SetSeason(NameToSeasonType(Node->GetValue("Default")));
    Set->TextureOffset = Node->GetVectorValue("TextureOffset", TVector4f{0, 0, 0, 0});
    Set->TextureScale = Node->GetVectorValue("TextureScale", TVector4f{1, 1, 1, 0});
    Set->UpdateTextureMatrix();
    Set->CoverDisabled = Node->GetBoolValue("CoverDisabled", false);
    if (const TQVRParserStruct* Seasons = Node->FindKey("seasons"))
      for (int I = 0; I < Seasons->Count(); ++I) {
        const TQVRParserStruct* Slot = Seasons->Items(I);
        // Unknown slot names give 0 and so fill the Summer slot; of several slots for one season
        // the last one counts.
        const Byte Season = NameToSeasonType(Slot->Name());
        const String Value = Slot->GetValue();
        if (SameText(Value, "NULL"))
          Set->SetTerrainSet(Season, nullptr);
        else
          Set->SetTerrainSet(Season, FTerrainSetLibrary ? FTerrainSetLibrary->FindByName(Value) : nullptr);
      }
  }
}

void TXSeasonSetLibrary::LoadFromFile(const String& AFileName)
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(Stream.get());
}
