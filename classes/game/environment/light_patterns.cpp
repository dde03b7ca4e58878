// light_patterns.cpp - light patterns and their blend.
#include "game/environment/light_patterns.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "game/environment/color_tables.h"
#include "game/environment/date_time_manager.h"
#include "game/environment/environment.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/effects/lens_flare.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"

namespace {

// ---- the values of a look as a table: key, kind and where the value lives

enum TLookKind { lkBool, lkInt, lkSingle, lkVector4, lkVector3, lkDateTime };

// One row describes one value of the look: its key in the parser struct, how it is read, written
// and blended, and where it sits in the look. Loading, saving and blending walk these rows, so a
// new value needs a member in the look and a row here.
struct TLookField
{
  // The same key serves loading and saving, so renaming it makes values stored under the old name
  // read as missing.
  const char* Key;
  TLookKind Kind;
  size_t Offset;                               // of the value in TXLightPatternLook
};

// offsetof accepts the nested path, so Sky.Visible gives the offset from the start of the whole
// look and not from Sky. KIND has to fit the member's type, since the offset carries no type with
// it.
#define LOOK(KEY, KIND, PATH) {KEY, KIND, offsetof(TXLightPatternLook, PATH)}
// The table is constexpr because LookOffsets walks it at compile time.
constexpr TLookField LookFields[] = {
  LOOK("SkyVisible", lkBool, Sky.Visible),
  LOOK("SkyActive", lkBool, Sky.Active),
  LOOK("SkyUpStartAngle", lkSingle, Sky.UpStartAngle),
  LOOK("SkyUpStopAngle", lkSingle, Sky.UpStopAngle),
  LOOK("SkyUpStartColor", lkVector4, Sky.UpStartColor),
  LOOK("SkyUpStopColor", lkVector4, Sky.UpStopColor),
  LOOK("SkyUpSlices", lkInt, Sky.UpSlices),
  LOOK("SkyUpStacks", lkInt, Sky.UpStacks),
  LOOK("SkyUpStartAngleUV", lkSingle, Sky.UpStartAngleUV),
  LOOK("SkyUpStopAngleUV", lkSingle, Sky.UpStopAngleUV),
  LOOK("SkyDownStartAngle", lkSingle, Sky.DownStartAngle),
  LOOK("SkyDownStopAngle", lkSingle, Sky.DownStopAngle),
  LOOK("SkyDownStartColor", lkVector4, Sky.DownStartColor),
  LOOK("SkyDownStopColor", lkVector4, Sky.DownStopColor),
  LOOK("SkyDownSlices", lkInt, Sky.DownSlices),
  LOOK("SkyDownStacks", lkInt, Sky.DownStacks),
  LOOK("SkyDownStartAngleUV", lkSingle, Sky.DownStartAngleUV),
  LOOK("SkyDownStopAngleUV", lkSingle, Sky.DownStopAngleUV),
  LOOK("SkyStarsVisible", lkBool, Sky.StarsVisible),
  LOOK("SkyStarsActive", lkBool, Sky.StarsActive),
  LOOK("SkyStarsTwinkle", lkBool, Sky.StarsTwinkle),
  LOOK("SkyStarsRadius", lkSingle, Sky.StarsRadius),
  LOOK("SkyStarsMaxStarsCount", lkInt, Sky.StarsMaxStarsCount),
  LOOK("SkyStarsStartHour", lkInt, Sky.StarsStartHour),
  LOOK("SkyStarsEndHour", lkInt, Sky.StarsEndHour),
  LOOK("SkyScaleFactor", lkVector3, Sky.ScaleFactor),
  LOOK("SkyFocalLength", lkSingle, Sky.FocalLength),
  LOOK("SkySceneScaleX", lkSingle, Sky.SceneScaleX),
  LOOK("SkySceneScaleY", lkSingle, Sky.SceneScaleY),
  LOOK("DateTimeYear", lkDateTime, DateTimeYear),
  LOOK("DateTimeMonth", lkDateTime, DateTimeMonth),
  LOOK("DateTimeDay", lkDateTime, DateTimeDay),
  LOOK("DateTimeHour", lkDateTime, DateTimeHour),
  LOOK("DateTimeMinute", lkDateTime, DateTimeMinute),
  LOOK("DateTimeSecond", lkDateTime, DateTimeSecond),
  LOOK("DateTimeEnable", lkBool, DateTimeEnable),
  LOOK("CloudsBlockHorizon", lkSingle, Clouds.Horizon),
  LOOK("CloudsBlockHeight", lkSingle, Clouds.Height),
  LOOK("CloudsBlockSpeedFactor", lkSingle, Clouds.SpeedFactor),
  LOOK("CloudsBlockFogDensity", lkSingle, Clouds.FogDensity),
  LOOK("CloudsBlockVisible", lkBool, Clouds.Visible),
  LOOK("CloudsBlockActive", lkBool, Clouds.Active),
  LOOK("AirActive", lkBool, Air.Active),
  LOOK("AirWeather", lkInt, Air.Weather),
  LOOK("AirWeatherTarget", lkInt, Air.WeatherTarget),
  LOOK("AirWeatherIntervalTarget", lkInt, Air.WeatherIntervalTarget),
  LOOK("AirWeatherRandom", lkBool, Air.WeatherRandom),
  LOOK("AirWeatherRandomStart", lkInt, Air.WeatherRandomStart),
  LOOK("AirWeatherRandomEnd", lkInt, Air.WeatherRandomEnd),
  LOOK("AirWindRandom", lkBool, Air.WindRandom),
  LOOK("AirWindVector", lkVector4, Air.WindVector),
  LOOK("AirWindVectorTarget", lkVector4, Air.WindVectorTarget),
  LOOK("AirWindIntervalTarget", lkInt, Air.WindIntervalTarget),
};
#undef LOOK

// A virtual method, or private data beside the public members, would end the standard layout and
// stop the build here.
static_assert(std::is_standard_layout_v<TXLightPatternLook>, "the look's values are found by their offsets");
// Round (to the nearest, halves to even) of a single's value, inline: below 2^23 the addition of 2^23
// rounds away the fraction as the rounding mode does; above, the value is whole already. Not-a-numbers,
// infinities and values past 2^63 give the indefinite value as Round does.
Int64 LookRound(Single AValue)
{
  // The sign is set aside first, because the addition below works on positive values, and copysign
  // brings it back.
  const Single Magnitude = std::fabs(AValue);
  if (Magnitude < 8388608.0f) {
    // From 2^23 to 2^24 singles are a whole 1 apart, so the sum cannot keep a fraction. 2.5 gives
    // 8388610.5, a tie that goes to the even 8388610 and so to 2, while 3.5 gives 8388611.5, then
    // 8388612 and 4. Float math that is allowed to reassociate would cancel the pair and lose the
    // rounding.
    const Single Whole = (Magnitude + 8388608.0f) - 8388608.0f;
    return Int64(std::copysign(Whole, AValue));
  }
  // A not-a-number fails both comparisons and so ends in Round.
  return Magnitude < 9.2233720368547758e18f ? Int64(AValue) : Round(Extended(AValue));
}

// T must be the type of the member at that offset, as the cast checks nothing: Integer for lkInt
// and lkDateTime, TVector4f for both vector kinds.
template <class T> T& LookAt(size_t AOffset, TXLightPatternLook& AL)
{
  return *reinterpret_cast<T*>(reinterpret_cast<char*>(&AL) + AOffset);
}
template <class T> const T& LookAt(size_t AOffset, const TXLightPatternLook& AL)
{
  return *reinterpret_cast<const T*>(reinterpret_cast<const char*>(&AL) + AOffset);
}
template <class T> T& LookAt(const TLookField& AF, TXLightPatternLook& AL) { return LookAt<T>(AF.Offset, AL); }
template <class T> const T& LookAt(const TLookField& AF, const TXLightPatternLook& AL) { return LookAt<T>(AF.Offset, AL); }

// The offsets of the values of kind AKind (or AOther), in table order: the blend runs one plain loop
// per kind.
template <TLookKind AKind, TLookKind AOther = AKind> constexpr auto LookOffsets()
{
  // The matches are counted first because the array size has to be a constant. The second walk
  // below uses the same condition, so it fills exactly Count entries.
  constexpr size_t Count = [] {
    size_t N = 0;
    for (const TLookField& F : LookFields)
      N += F.Kind == AKind || F.Kind == AOther;
    return N;
  }();
  // The braces give the elements a value before the loop, which constant evaluation needs here.
  std::array<size_t, Count> Offsets{};
  size_t I = 0;
  for (const TLookField& F : LookFields)
    if (F.Kind == AKind || F.Kind == AOther)
      Offsets[I++] = F.Offset;
  return Offsets;
}

}  // namespace

void TXLightPatternLook::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  // Without a struct the look keeps the values it has.
  if (!AStruct)
    return;
  // The present value is passed as the default, which is how a missing key leaves it alone.
  // Whatever the caller puts into the look beforehand therefore acts as the fallback.
  for (const TLookField& F : LookFields)
    switch (F.Kind) {
    case lkBool: LookAt<bool>(F, *this) = AStruct->GetBoolValue(F.Key, LookAt<bool>(F, *this)); break;
    case lkInt:
    case lkDateTime: LookAt<Integer>(F, *this) = AStruct->GetIntValue(F.Key, LookAt<Integer>(F, *this)); break;
    case lkSingle: LookAt<Single>(F, *this) = AStruct->GetFloatValue(F.Key, LookAt<Single>(F, *this)); break;
    case lkVector4: LookAt<TVector4f>(F, *this) = AStruct->GetVectorValue(F.Key, LookAt<TVector4f>(F, *this)); break;
    // The member is a TVector4f like the others; the count of 3 is what sets this kind apart, here
    // and in saving.
    case lkVector3: LookAt<TVector4f>(F, *this) = AStruct->GetVectorValue(F.Key, LookAt<TVector4f>(F, *this), 3); break;
    }
}

void TXLightPatternLook::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  // AStruct is used without a check, so the caller must pass a struct. Kinds are handled as in
  // loading; a new kind needs a case in both switches, and a loop in Blend if it is to move.
  for (const TLookField& F : LookFields)
    switch (F.Kind) {
    case lkBool: AStruct->SetBoolValue(F.Key, LookAt<bool>(F, *this)); break;
    case lkInt:
    case lkDateTime: AStruct->SetIntValue(F.Key, LookAt<Integer>(F, *this)); break;
    case lkSingle: AStruct->SetFloatValue(F.Key, LookAt<Single>(F, *this)); break;
    case lkVector4: AStruct->SetVectorValue(F.Key, LookAt<TVector4f>(F, *this)); break;
    case lkVector3: AStruct->SetVectorValue(F.Key, LookAt<TVector4f>(F, *this), 3); break;
    }
}

// The work starts from a copy of ASource, and the loops then overwrite the kinds that move. AT is
// not clamped: at 1.05 a value going from 10 to 20 becomes 20.5. In the last frame of a blend
// Advance applies the pattern right afterwards, which sets the exact 20.
TXLightPatternLook TXLightPatternLook::Blend(const TXLightPatternLook& ASource, const TXLightPatternLook& ATarget, Single AT)
{
  // The four offset lists are built at compile time, so a frame of the blend does not search the
  // table by kind.
  static constexpr auto Bools = LookOffsets<lkBool>();
  static constexpr auto Ints = LookOffsets<lkInt>();
  static constexpr auto Singles = LookOffsets<lkSingle>();
  static constexpr auto Vectors = LookOffsets<lkVector4, lkVector3>();
  // The date and time (lkDateTime) stay ASource's.
  TXLightPatternLook Out = ASource;
  // With B equal to A this gives A back for a finite factor, since the difference is 0. For an
  // infinite one 0 times the factor is not a number.
  const auto Lerp = [AT](Single A, Single B) { return A + (B - A) * AT; };
  // Why not Round of the lerp: from True towards False that flips at exactly 0.5 already.
  if (AT > 0.5f)
    for (const size_t O : Bools)
      LookAt<bool>(O, Out) = LookAt<bool>(O, ATarget);
  // Why the shortcut: an integer a single holds exactly, blended with itself at a finite factor,
  // rounds back to itself; most integers of two patterns are equal.
  const bool FiniteT = std::isfinite(AT);
  // 2^24 is 16777216. The next integer, 16777217, has no exact single, so beyond this bound even
  // equal integers go through the full calculation.
  constexpr Integer cExactInSingle = 1 << 24;
  for (const size_t O : Ints) {
    const Integer A = LookAt<Integer>(O, ASource), B = LookAt<Integer>(O, ATarget);
    if (A == B && FiniteT && A >= -cExactInSingle && A <= cExactInSingle)
      continue;                                // Out holds ASource's value
    // A value going from 21 to 18 at 0.4 gives 19.8 and is stored as 20.
    LookAt<Integer>(O, Out) = Integer(LookRound(Lerp(Single(A), Single(B))));
  }
  for (const size_t O : Singles)
    LookAt<Single>(O, Out) = Lerp(LookAt<Single>(O, ASource), LookAt<Single>(O, ATarget));
  // Three-component vectors run here too; their fourth component is blended along with the rest.
  for (const size_t O : Vectors) {
    const TVector4f &A = LookAt<TVector4f>(O, ASource), &B = LookAt<TVector4f>(O, ATarget);
    LookAt<TVector4f>(O, Out) = {Lerp(A.X, B.X), Lerp(A.Y, B.Y), Lerp(A.Z, B.Z), Lerp(A.W, B.W)};
  }
  return Out;
}

namespace {

// The live values of the world the patterns move; the clock's date and time as its components.
TXLightPatternLook LiveLook(const TXEnvironment& AEnvironment)
{
  TXLightPatternLook L;
  // The sky dome, clock, clouds block and air are dereferenced without a check, so the environment
  // must have them.
  L.Sky = AEnvironment.SkyDome()->Look();
  const TXDateTimeManager& C = *AEnvironment.DateTimeManager();
  L.DateTimeYear = C.Year();
  L.DateTimeMonth = C.Month();
  L.DateTimeDay = C.Day();
  L.DateTimeHour = C.Hour();
  L.DateTimeMinute = C.Minute();
  L.DateTimeSecond = C.Second();
  L.DateTimeEnable = C.Enabled();
  L.Clouds = AEnvironment.CloudsBlock()->Look();
  L.Air = AEnvironment.Air()->Look();
  return L;
}

// Everything but the clock's date and time, which only a pattern's application sets.
void SetLiveLook(TXEnvironment& AEnvironment, const TXLightPatternLook& ALook)
{
  AEnvironment.SkyDome()->SetLook(ALook.Sky);
  // The enable flag is one of the Booleans, so during a blend it switches past 0.5, while the date
  // and time are left to the clock.
  AEnvironment.DateTimeManager()->SetEnabled(ALook.DateTimeEnable);
  AEnvironment.CloudsBlock()->SetLook(ALook.Clouds);
  AEnvironment.Air()->SetLook(ALook.Air);
}

}  // namespace

// ---- lens flare data

TXLensFlareData::TXLensFlareData() = default;
// Constructor and destructor are defined here because the header only declares the two flare
// classes, and unique_ptr needs the complete types to delete them.
TXLensFlareData::~TXLensFlareData() = default;

// Before the first read there is no textured flare, and the answer is false.
bool TXLensFlareData::LensFlareTextured() const { return FTexturedLensFlare && FTexturedLensFlare->Visible(); }

bool TXLensFlareData::LoadFromFile(const String& AFileName)
{
  // Why the name check: a pattern file must not make the game read an arbitrary path.
  if (!XEnvironmentContentNameAllowed(AFileName) || !FileStreamExists(AFileName))
    return false;
  // Sharing denies writers, so the file cannot be rewritten by another opener while it is being
  // read.
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  if (!Stream || !LoadFromTextStream(Stream.get()))
    return false;
  // The name is taken over after a successful read, so a failed one leaves the previous name in
  // place.
  FFileName = AFileName;
  return true;
}

bool TXLensFlareData::LoadFromTextStream(TStream* AStream)
{
  TQVRParserEx Document;
  // The section is looked up before the flares are made. An unreadable stream therefore leaves a
  // new entry incomplete and an old one with its previous flares.
  const TQVRParserStruct* S = AStream ? Document.LoadFirstSection(AStream) : nullptr;
  if (!S)
    return false;
  // Both flares are made together, which is why Complete() can test just one. A later read fills
  // the same objects, so pointers handed out earlier stay valid.
  if (!FLensFlare) {
    FLensFlare = std::make_unique<TQVRLensFlare>();
    FTexturedLensFlare = std::make_unique<TQVRTextureLensFlare>();
  }
  XLoadLensFlareSection(*S, *FLensFlare, *FTexturedLensFlare);
  return true;
}

TXLensFlareData* TXLensFlareDataList::FindByFileName(const String& AFileName) const
{
  const Integer I = IndexOfFileName(AFileName);
  return I >= 0 ? FItems[size_t(I)].get() : nullptr;
}

Integer TXLensFlareDataList::IndexOfFileName(const String& AFileName) const
{
  // If two entries share a name, the first one is found.
  for (Integer I = 0; I < GetCount(); ++I)
    if (SameText(FItems[size_t(I)]->FileName(), AFileName))
      return I;
  return -1;
}

TXLensFlareData* TXLensFlareDataList::Add()
{
  // The entries live on the heap, so a returned pointer survives growth of the vector; it ends
  // with Clear().
  FItems.push_back(std::make_unique<TXLensFlareData>());
  return FItems.back().get();
}

TXLensFlareData* TXLensFlareDataList::FindOrAdd(const String& AFileName)
{
  if (TXLensFlareData* D = FindByFileName(AFileName))
    return D;
  // The new entry has its name but no flares yet. The caller has to check Complete() and load it.
  TXLensFlareData* D = Add();
  D->SetFileName(AFileName);
  return D;
}

// ---- TXLightPattern

void TXLightPattern::Assign(const TXLightPattern& ASource)
{
  // The owner is left out on purpose: the copy stays with its own library and reaches the
  // environment through that.
  ID = ASource.ID;
  HDRIndex = ASource.HDRIndex;
  ColorTableIndex = ASource.ColorTableIndex;
  SkyDome = ASource.SkyDome;
  LensFlareFile = ASource.LensFlareFile;
  Lights.Assign(&ASource.Lights);
  Look = ASource.Look;
}

void TXLightPattern::CaptureFromEnvironment()
{
  TXEnvironment* E = FOwner ? FOwner->Environment() : nullptr;
  if (!E)
    return;
  // Without the hook the pattern keeps the index it had.
  HDRIndex = FOwner->OnGetHDRIndex ? FOwner->OnGetHDRIndex() : HDRIndex;
  ColorTableIndex = E->ColorTableInterface()->CurrTableInd();
  SkyDome = E->SkyDome()->MaterialName();
  LensFlareFile = E->LensFlareFileName();
  // The light list finds the environment through the same library, which the constructor handed to
  // it.
  Lights.CaptureFromEnvironment();
  Look = LiveLook(*E);
}

void TXLightPattern::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return;
  ID = AStruct->GetStringValue("ID", String());
  HDRIndex = AStruct->GetIntValue("HDRIndex", 0);
  ColorTableIndex = AStruct->GetIntValue("ColorTableIndex", 0);
  SkyDome = AStruct->GetStringValue("SkyDome", String());
  LensFlareFile = AStruct->GetStringValue("LensFlareFile", String());
  // If the pattern has no such struct, the null pointer empties the light list. ApplyPattern takes
  // an empty list as a wish to leave the scene's lights alone.
  Lights.LoadFromParserStruct(AStruct->FindKey("LightSourceManager"));
  // A sky key the pattern lacks takes the live sky dome's value.
  if (const TXEnvironment* E = FOwner ? FOwner->Environment() : nullptr)
    Look.Sky = E->SkyDome()->Look();
  // This has to follow the sky dome copy above, because the look's present values are the defaults
  // for missing keys. In the other order the live sky would overwrite what the file gave.
  Look.LoadFromParserStruct(AStruct);
}

void TXLightPattern::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  AStruct->SetValue("ID", ID);
  AStruct->SetIntValue("HDRIndex", HDRIndex);
  AStruct->SetIntValue("ColorTableIndex", ColorTableIndex);
  AStruct->SetValue("SkyDome", SkyDome);
  AStruct->SetValue("LensFlareFile", LensFlareFile);
  Lights.SaveToParserStruct(AStruct->ForceKey("LightSourceManager"));
  Look.SaveToParserStruct(AStruct);
}

// ---- TXLightPatterns

TXLightPatterns::TXLightPatterns(TXProject* AProject)
  : FProject(AProject), FLensFlares(std::make_unique<TXLensFlareDataList>()),
    FSnapshotLights(std::make_unique<TXLightSourceDataList>(this))
{
}

TXLightPatterns::~TXLightPatterns()
{
  // The environment may have been given another library since, so its pointer is cleared only if
  // it still leads here. Otherwise it would point to a destroyed object.
  if (FEnvironment && FEnvironment->LightPatterns() == this)
    FEnvironment->SetLightPatterns(nullptr);
}

TXLightPattern* TXLightPatterns::AddPattern()
{
  // The pattern gets this library as its owner, through which it and its lights find the
  // environment. Its address stays the same when the list grows.
  FPatterns.push_back(std::make_unique<TXLightPattern>(this));
  return FPatterns.back().get();
}

TXLightPattern* TXLightPatterns::GetPattern(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FPatterns[size_t(AIndex)].get() : nullptr;
}

Integer TXLightPatterns::IndexOfPatternID(const String& AID) const
{
  // IDs are compared without regard to case and nothing here forces them to be unique; the first
  // match wins.
  for (Integer I = 0; I < Count(); ++I)
    if (SameText(FPatterns[size_t(I)]->ID, AID))
      return I;
  return -1;
}

TXLightPattern* TXLightPatterns::FindPatternByID(const String& AID) const
{
  // An unknown ID gives -1, which GetPattern turns into nullptr.
  return GetPattern(IndexOfPatternID(AID));
}

void TXLightPatterns::Clear()
{
  FPatterns.clear();
  FFileName.clear();
  // The blend index refers to the list just emptied, so it is reset along with it. The interval,
  // the hooks and the environment stay.
  FBlendIndex = -1;
  FLerp = 0;
  // Pointers to flare entries taken from this list are invalid from here on.
  FLensFlares->Clear();
}

const TMetaClass& TXLightPatterns::StaticClass()
{
  static const TMetaClass M("TXLightPatterns", &TPersistent::StaticClass(), {});
  return M;
}

void TXLightPatterns::Assign(const TPersistent* ASource)
{
  // The type is tested at run time; a source of another class goes to the base class's handling.
  if (const auto* Source = dynamic_cast<const TXLightPatterns*>(ASource))
    Assign(*Source);
  else
    TPersistent::Assign(ASource);
}

void TXLightPatterns::Assign(const TXLightPatterns& ASource)
{
  // Copying a library onto itself would destroy the patterns at FPatterns.clear() before they
  // could be copied.
  if (&ASource == this)
    return;
  FFileName = ASource.FFileName;
  BlendToPatternInterval = ASource.BlendToPatternInterval;
  FLerp = ASource.FLerp;
  FPatterns.clear();
  // The patterns are copied in order, so the blend index taken over below names the same pattern
  // in this list. Project, environment, hooks, flares and snapshots are not copied.
  for (const auto& P : ASource.FPatterns)
    AddPattern()->Assign(*P);
  FBlendIndex = ASource.FBlendIndex;
}

// Puts the whole pattern into the world at once, and also ends a blend from Advance. A null
// pattern or a missing environment does nothing, so callers can pass on the result of a failed
// search.
void TXLightPatterns::ApplyPattern(const TXLightPattern* APattern)
{
  TXEnvironment* E = FEnvironment;
  if (!APattern || !E)
    return;
  if (OnSetHDRIndex)
    OnSetHDRIndex(APattern->HDRIndex);
  E->ColorTableInterface()->SetCurrTableInd(APattern->ColorTableIndex);
  TXSkyDome& Sky = *E->SkyDome();
  Sky.SetMaterialName(APattern->SkyDome);
  // The pattern's sky is now the main material, so the second one used during a blend is removed
  // and blend mode goes off.
  Sky.SetBlendMaterialName(String());
  Sky.BlendMode = false;
  // A flare file that is already in use is not loaded again.
  if (!SameText(E->LensFlareFileName(), APattern->LensFlareFile)) {
    // After a blend the flares are usually in the list already, read by SetBlendToLightPattern.
    // The file is read here when the entry is missing or incomplete.
    const TXLensFlareData* D = FLensFlares->FindByFileName(APattern->LensFlareFile);
    if (D && D->Complete())
      E->ApplyLensFlareData(D);
    else
      E->LoadLensFlareFromFile(APattern->LensFlareFile);
  }
  // Applying an empty list would remove the scene's lights, so a pattern without lights leaves
  // them as they are.
  if (APattern->Lights.GetCount() > 0)
    APattern->Lights.ApplyToEnvironment();
  const TXLightPatternLook& L = APattern->Look;
  TXDateTimeManager& C = *E->DateTimeManager();
  // The clock's own checks refuse what is no date (a month of 0 keeps the month).
  C.SetYear(Word(L.DateTimeYear));
  C.SetMonth(Word(L.DateTimeMonth));
  C.SetDay(Word(L.DateTimeDay));
  C.SetHour(Word(L.DateTimeHour));
  C.SetMinute(Word(L.DateTimeMinute));
  C.SetSecond(Word(L.DateTimeSecond));
  SetLiveLook(*E, L);
}

bool TXLightPatterns::IsBlending() const
{
  // An interval of 0 or less counts as no blend even with a target selected, and Advance then does
  // nothing either.
  return BlendToPatternInterval > 0 && GetPattern(FBlendIndex) != nullptr;
}

void TXLightPatterns::SetBlendToPatternIndex(Integer AValue)
{
  // An index outside the list keeps the earlier target; it does not clear it.
  if (AValue >= 0 && AValue < Count())
    FBlendIndex = AValue;
}

String TXLightPatterns::BlendToPatternID() const
{
  const TXLightPattern* P = GetBlendToPattern();
  return P ? P->ID : String();
}

void TXLightPatterns::SetBlendToPatternID(const String& AID) { SetBlendToPatternIndex(IndexOfPatternID(AID)); }

void TXLightPatterns::SetBlendToPattern(const TXLightPattern* APattern)
{
  // The pointer is only compared with the library's own patterns and not dereferenced, so a
  // pattern of another library simply finds no match.
  for (Integer I = 0; APattern && I < Count(); ++I)
    if (GetPattern(I) == APattern)
      SetBlendToPatternIndex(I);
}

void TXLightPatterns::SetBlendToLightPattern(const String& AID)
{
  // Starting again in the middle would take a new snapshot of a half-blended world, so the running
  // blend goes on to its end.
  if (IsBlending())
    return;
  SetBlendToPatternID(AID);
  FLerp = 0;
  const TXLightPattern* P = GetBlendToPattern();
  if (!P || !FEnvironment)
    return;
  // The start is recorded once, and Advance blends from this record. Going from 0 to 10 at factors
  // 0.25 and 0.5 gives 2.5 and 5; blending from the live value would give 2.5 and then 6.25.
  FSnapshotLights->CaptureFromEnvironment();
  FSnapshotLook = LiveLook(*FEnvironment);
  TXSkyDome& Sky = *FEnvironment->SkyDome();
  Sky.SetBlendMaterialName(P->SkyDome);
  Sky.BlendAlpha = 0;
  Sky.BlendMode = true;
  // The flares of both ends are read now, so that the frames of the blend and the final
  // application find them ready. A file that fails leaves an incomplete entry, for which
  // ApplyPattern falls back to loading by name.
  for (const String& Name : {FEnvironment->LensFlareFileName(), P->LensFlareFile}) {
    TXLensFlareData* D = FLensFlares->FindOrAdd(Name);
    if (!D->Complete() && !Name.empty())
      D->LoadFromFile(Name);
  }
}

void TXLightPatterns::Advance(Double ASeconds)
{
  if (BlendToPatternInterval < 1 || !GetBlendToPattern())
    return;
  // Without an environment the global clock sets the pace, and a factor of 1 is used if there is
  // no clock at all. The blend then still runs out, but moves nothing.
  const TXDateTimeManager* Clock = FEnvironment ? FEnvironment->DateTimeManager() : GetGlobalDateTimeManager();
  const Single Factor = Clock ? Clock->GetCurrentIntervalFactor() : 1.0f;
  // Round takes 0.5 to the even 0, so this turns to 1 only past the half. The clamp keeps a large
  // overshoot, such as 1.6, at 1.
  const Int64 Before = std::clamp<Int64>(Round(FLerp), 0, 1);
  // With an interval of 10000 ms and a clock factor of 1, a frame of 0.016 s adds 16 / 10000 =
  // 0.0016. A doubled clock factor halves the time the blend takes.
  FLerp = Single(FLerp + Factor * ASeconds * 1000.0 / BlendToPatternInterval);
  const TXLightPattern* P = GetBlendToPattern();
  if (FEnvironment) {
    FSnapshotLights->BlendLights(&P->Lights, FLerp);
    SetLiveLook(*FEnvironment, TXLightPatternLook::Blend(FSnapshotLook, P->Look, FLerp));
    FEnvironment->SkyDome()->BlendAlpha = FLerp;
    // The textured flare switches its pictures in the frame the rounded factor changes.
    FEnvironment->BlendLensFlare(std::clamp<Int64>(Round(FLerp), 0, 1) != Before);
  }
  if (FLerp >= 1) {
    // The index is still needed here, so it is reset afterwards. This step corrects the overshoot
    // of the last frame and sets the pattern's date and time, which the blend left alone; with the
    // index at -1 a new blend may start.
    ApplyPatternByIndex(FBlendIndex);
    FLerp = 0;
    FBlendIndex = -1;
  }
}

bool TXLightPatterns::LoadFromFile(const String& AFileName)
{
  return ReadFileStream(AFileName, [&](TStream* AStream) {
    const bool Loaded = LoadFromTextStream(AStream);
    FFileName = AFileName;
    return Loaded;
  });
}

bool TXLightPatterns::LoadFromTextStream(TStream* AStream)
{
  TQVRParserEx Document;
  const TQVRParserStruct* S = Document.LoadFirstSection(AStream);
  if (!S)
    return false;
  const TQVRParserStruct* List = S->FindKey("LightPatterns");
  if (!List)
    return true;
  // The old patterns are dropped only once the new list has been found. A running blend ends with
  // them, as its index would otherwise point into the new list.
  FPatterns.clear();
  FBlendIndex = -1;
  FLerp = 0;
  for (int I = 0; I < List->Count(); ++I)
    AddPattern()->LoadFromParserStruct(List->Items(I));
  return true;
}

bool TXLightPatterns::SaveToFile(const String& AFileName) const
{
  return XEnvironmentSaveText(AFileName, [this](TStream* S) { SaveToTextStream(S); });
}

void TXLightPatterns::SaveToTextStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  TQVRParserStruct* List = Document.AddSection()->ForceKey("LightPatterns");
  // The patterns share the key "*" because loading goes by position; their order in the list is
  // the order in the file.
  for (const auto& P : FPatterns)
    P->SaveToParserStruct(List->ForceKey("*"));
  Document.SaveToStream(AStream);
}
