/*
 * Keeps the named sound samples of a library and the sources that refer to them, and holds their
 * links valid when either side is freed. Libraries enter a registry on construction, and a source
 * finds its library there by name, then its sample by name, and caches both pointers. Freeing a
 * sample or a library raises a shared epoch counter; a source that sees a newer epoch than its own
 * rechecks its pointers before use. Samples call the active sound manager to load data and to
 * release emitters before data goes. Changes to a source collect in FChanges for the output to
 * pick up.
 */
#include "qvrbase/sound/sound_samples.h"

#include <algorithm>

#include "qvrbase/sound/sound_manager.h"
#include "rtl/file_names.h"
#include "rtl/filer.h"
#include "rtl/strings.h"

// The VolumeGroup property pairs these names with the enum by position, so its default 0 reads as
// svgSFX. Keep the order in step with the enum.
const std::vector<String> SoundVolumeGroupNames = {"svgSFX", "svgAmbient", "svgMusic", "svgInterface", "svgVoice"};
const std::vector<String> SoundPlayingModeNames = {"spmMute", "spmPause", "spmPlaying"};
const std::vector<String> SoundEnvironmentNames = {
    "seDefault", "sePaddedCell", "seRoom", "seBathroom", "seLivingRoom", "seStoneroom", "seAuditorium",
    "seConcertHall", "seCave", "seArena", "seHangar", "seCarpetedHallway", "seHallway", "seStoneCorridor",
    "seAlley", "seForest", "seCity", "seMountains", "seQuarry", "sePlain", "seParkingLot", "seSewerPipe",
    "seUnderWater", "seDrugged", "seDizzy", "sePsychotic"};

namespace {

// Raised by each sample and library destructor and never lowered, so an equal epoch means that
// nothing was freed since a source last checked its links.
Cardinal& SoundEpochCounter()
{
  static Cardinal Epoch = 1;
  return Epoch;
}

// The list is a local static, built on first use, so a library can register during start-up
// whatever the order in which globals are initialised.
std::vector<TQVRSoundLibrary*>& SoundLibraryRegistry()
{
  static std::vector<TQVRSoundLibrary*> Registry;   // not owned
  return Registry;
}

// Compares addresses only and never follows ALibrary, so it may be asked about a library that has
// already been freed.
bool SoundLibraryRegistered(const TQVRSoundLibrary* ALibrary)
{
  const auto& R = SoundLibraryRegistry();
  return std::find(R.begin(), R.end(), ALibrary) != R.end();
}

}  // namespace

Cardinal SoundObjectsEpoch() { return SoundEpochCounter(); }

bool SoundLibraryExists(const TQVRSoundLibrary* ALibrary) { return ALibrary && SoundLibraryRegistered(ALibrary); }

// TQVRDataSampleBase

TQVRDataSampleBase::TQVRDataSampleBase() : FSampling(std::make_unique<TQVRSoundSampling>(nullptr)) {}
TQVRDataSampleBase::~TQVRDataSampleBase() = default;

// TQVRSoundSample

TQVRSoundSample::TQVRSoundSample(TCollection* ACollection) : TCollectionItem(ACollection) {}

// The manager must let go of the emitters while this sample is still whole, hence the release
// comes first. Passing true covers waiting emitters too, since they would otherwise keep a sample
// that no longer exists. The epoch then makes sources drop their cached pointer at the next
// lookup.
TQVRSoundSample::~TQVRSoundSample()
{
  if (TQVRSoundManager* M = GetActiveSoundManager())
    M->ReleaseSample(this, true);
  ++SoundEpochCounter();
}

const TMetaClass& TQVRSoundSample::StaticClass()
{
  using S = TQVRSoundSample;
  static const TMetaClass M(
      "TQVRSoundSample", &TCollectionItem::StaticClass(), FactoryOf<S>(),
      {StringProperty<S>("Name", &S::Name, &S::SetName, String()),
       StringProperty<S>("Path", &S::Path, &S::SetPath, String()),
       BooleanProperty<S>("Loaded", &S::Loaded, &S::SetLoaded, false),
       IntegerProperty<S>("DefSoundGroup", &S::DefSoundGroup, &S::SetDefSoundGroup, 0),
       IntegerProperty<S>("DefPriority", &S::DefPriority, &S::SetDefPriority, 0),
       FloatProperty<S>("DefVolume", &S::DefVolume, &S::SetDefVolume, 1.0),
       FloatProperty<S>("DefMinDistance", &S::DefMinDistance, &S::SetDefMinDistance, 1.0),
       FloatProperty<S>("DefMaxDistance", &S::DefMaxDistance, &S::SetDefMaxDistance, 100.0),
       FloatProperty<S>("DefInsideConeAngle", &S::DefInsideConeAngle, &S::SetDefInsideConeAngle, 360.0),
       FloatProperty<S>("DefOutsideConeAngle", &S::DefOutsideConeAngle, &S::SetDefOutsideConeAngle, 360.0),
       FloatProperty<S>("DefConeOutsideVolume", &S::DefConeOutsideVolume, &S::SetDefConeOutsideVolume, 0.0),
       IntegerProperty<S>("DefNbLoops", &S::DefNbLoops, &S::SetDefNbLoops, 1),
       IntegerProperty<S>("DefFrequency", &S::DefFrequency, &S::SetDefFrequency, 0),
       BooleanProperty<S>("DefKillSndOutOfRad", &S::DefKillSndOutOfRad, &S::SetDefKillSndOutOfRad, false),
       IntegerProperty<S>("DefRandomOffset", &S::DefRandomOffset, &S::SetDefRandomOffset, 0),
       BooleanProperty<S>("Requested", &S::Requested, &S::SetRequested, false),
       EnumProperty<S>("VolumeGroup", SoundVolumeGroupNames, &S::VolumeGroup, &S::SetVolumeGroup, 0)});
  return M;
}

// Copies the description but not the sound data. The data held so far belongs to the old path, so
// it is dropped, which also takes playing emitters off this sample. Requested keeps its value.
void TQVRSoundSample::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TQVRSoundSample*>(ASource);
  if (!S) {
    TCollectionItem::Assign(ASource);
    return;
  }
  FName = S->FName;
  FPath = S->FPath;
  FDefSoundGroup = S->FDefSoundGroup;
  FDefPriority = S->FDefPriority;
  FDefVolume = S->FDefVolume;
  FDefMinDistance = S->FDefMinDistance;
  FDefMaxDistance = S->FDefMaxDistance;
  FDefInsideConeAngle = S->FDefInsideConeAngle;
  FDefOutsideConeAngle = S->FDefOutsideConeAngle;
  FDefConeOutsideVolume = S->FDefConeOutsideVolume;
  FDefNbLoops = S->FDefNbLoops;
  FDefFrequency = S->FDefFrequency;
  FDefKillSndOutOfRad = S->FDefKillSndOutOfRad;
  FDefRandomOffset = S->FDefRandomOffset;
  FVolumeGroup = S->FVolumeGroup;
  SetDataSample(nullptr);
}

String TQVRSoundSample::DisplayName() const { return FName + " (empty)"; }

// The name keeps the extension: "sounds/hit.wav" gives "hit.wav", and that is the name a source
// must use to find the sample.
void TQVRSoundSample::AssignFile(const String& AFileName)
{
  FPath = AFileName;
  FName = ExtractFileName(AFileName);
}

// Loading is left to the active manager, whose base LoadSample does nothing, so Loaded can still
// be false after a call with true. Requested is set even when no manager is active. Unloading
// leaves Requested as it is; UnloadAll clears it separately.
void TQVRSoundSample::SetLoaded(bool AValue)
{
  if (AValue == Loaded())
    return;
  if (AValue) {
    if (TQVRSoundManager* M = GetActiveSoundManager())
      M->LoadSample(this);
    FRequested = true;
  } else
    SetDataSample(nullptr);
}

void TQVRSoundSample::SetDefRandomOffset(Integer AValue) { FDefRandomOffset = std::clamp(AValue, 0, 100); }

void TQVRSoundSample::SetDataSample(std::unique_ptr<TQVRDataSampleBase> AValue)
{
  // Playing emitters must leave before the old data is freed by the move below. Waiting ones may
  // stay, because the sample object itself lives on. A first load has no old data and releases
  // nothing.
  if (FDataSample && AValue.get() != FDataSample.get())
    if (TQVRSoundManager* M = GetActiveSoundManager())
      M->ReleaseSample(this, false);
  FDataSample = std::move(AValue);
}

// TQVRSoundSamples

TQVRSoundSamples::TQVRSoundSamples(TPersistent* AOwner) : TOwnedCollection(AOwner, &TQVRSoundSample::StaticClass()) {}

const TMetaClass& TQVRSoundSamples::StaticClass()
{
  static const TMetaClass M("TQVRSoundSamples", &TOwnedCollection::StaticClass(), nullptr);
  return M;
}

// The cast holds because the constructor fixes the item class of the collection to
// TQVRSoundSample.
TQVRSoundSample* TQVRSoundSamples::GetSample(Integer AIndex) const
{
  return static_cast<TQVRSoundSample*>(Items(AIndex));
}

TQVRSoundSample* TQVRSoundSamples::AddSample() { return static_cast<TQVRSoundSample*>(Add()); }

// Ignores case, and the first match in collection order wins when names repeat. Returns nullptr
// when there is none.
TQVRSoundSample* TQVRSoundSamples::FindSampleByName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (SameText(GetSample(I)->Name(), AName))
      return GetSample(I);
  return nullptr;
}

// Clears Requested as well, because SetLoaded(false) does not, and returns early for a sample that
// was not loaded.
void TQVRSoundSamples::UnloadAll()
{
  for (Integer I = Count() - 1; I >= 0; --I) {
    GetSample(I)->SetLoaded(false);
    GetSample(I)->SetRequested(false);
  }
}

// TQVRSoundLibrary

TQVRSoundLibrary::TQVRSoundLibrary(TComponent* AOwner)
    : TComponent(AOwner), FSamples(std::make_unique<TQVRSoundSamples>(this))
{
  SoundLibraryRegistry().push_back(this);
}

// Leaving the registry first keeps lookups by name from finding a library that is being torn down.
// The samples are cleared while FSamples still points to the collection, since their destructors
// call the manager and sources may still hold this library until the epoch moves. The last
// increment also covers a library without samples.
TQVRSoundLibrary::~TQVRSoundLibrary()
{
  auto& R = SoundLibraryRegistry();
  R.erase(std::remove(R.begin(), R.end(), this), R.end());
  FSamples->Clear();
  FSamples.reset();
  ++SoundEpochCounter();
}

const TMetaClass& TQVRSoundLibrary::StaticClass()
{
  using L = TQVRSoundLibrary;
  static const TMetaClass M("TQVRSoundLibrary", &TComponent::StaticClass(), FactoryOf<L>(),
                            {ObjectProperty<L>("Samples", &L::Samples, &L::SetSamples)});
  return M;
}

// The match is exact, unlike the one for sample names. With equal names the library registered
// first wins.
TQVRSoundLibrary* FindSoundLibraryByName(const String& AName)
{
  for (TQVRSoundLibrary* L : SoundLibraryRegistry())
    if (L->LibraryName() == AName)
      return L;
  return nullptr;
}

// TQVRBaseSoundSource

TQVRBaseSoundSource::TQVRBaseSoundSource(TCollection* ACollection)
    : TCollectionItem(ACollection), FEpoch(SoundObjectsEpoch())
{
}

TQVRBaseSoundSource::~TQVRBaseSoundSource() = default;

const TMetaClass& TQVRBaseSoundSource::StaticClass()
{
  using S = TQVRBaseSoundSource;
  static const TMetaClass M(
      "TQVRBaseSoundSource", &TCollectionItem::StaticClass(), FactoryOf<S>(),
      {ObjectProperty<S>("SoundLibrary", &S::SoundLibrary, &S::SetSoundLibrary),
       StringProperty<S>("SoundLibraryName", &S::SoundLibraryName, nullptr),
       StringProperty<S>("SoundName", &S::SoundName, &S::SetSoundName, String()),
       FloatProperty<S>("Volume", &S::Volume, &S::SetVolume, 1.0),
       BooleanProperty<S>("KillSndOutOfRad", &S::KillSndOutOfRad, &S::SetKillSndOutOfRad, false),
       IntegerProperty<S>("NbLoops", &S::NbLoops, &S::SetNbLoops, 1),
       IntegerProperty<S>("SoundGroup", &S::SoundGroup, &S::SetSoundGroup, 0),
       IntegerProperty<S>("Priority", &S::Priority, &S::SetPriority, 0),
       FloatProperty<S>("MinDistance", &S::MinDistance, &S::SetMinDistance, 1.0),
       FloatProperty<S>("MaxDistance", &S::MaxDistance, &S::SetMaxDistance, 100.0),
       FloatProperty<S>("InsideConeAngle", &S::InsideConeAngle, &S::SetInsideConeAngle, 360.0),
       FloatProperty<S>("OutsideConeAngle", &S::OutsideConeAngle, &S::SetOutsideConeAngle, 360.0),
       FloatProperty<S>("ConeOutsideVolume", &S::ConeOutsideVolume, &S::SetConeOutsideVolume, 0.0),
       IntegerProperty<S>("Frequency", &S::Frequency, &S::SetFrequency, -1),
       FloatProperty<S>("VolumeRadius", &S::VolumeRadius, &S::SetVolumeRadius, 1.0),
       FloatProperty<S>("MaxVolumeRadius", &S::MaxVolumeRadius, &S::SetMaxVolumeRadius, 0.1),
       IntegerProperty<S>("RandomOffset", &S::RandomOffset, &S::SetRandomOffset, 0)});
  return M;
}

void TQVRBaseSoundSource::Assign(const TPersistent* ASource)
{
  if (const auto* S = dynamic_cast<const TQVRBaseSoundSource*>(ASource)) {
    FKillSndOutOfRad = S->FKillSndOutOfRad;
    FSample = S->FSample;
    // The epoch travels with the pointers it vouches for. If the other source last checked at
    // epoch 4 and the counter is now 5, the copy also holds 4 and rechecks on first use; stamping
    // it with 5 would pass off a freed sample as valid.
    FEpoch = S->FEpoch;
    FSoundGroup = S->FSoundGroup;
    FPriority = S->FPriority;
    FVolume = S->FVolume;
    FMinDistance = S->FMinDistance;
    FMaxDistance = S->FMaxDistance;
    FInsideConeAngle = S->FInsideConeAngle;
    FOutsideConeAngle = S->FOutsideConeAngle;
    FConeOutsideVolume = S->FConeOutsideVolume;
    FSoundLibraryName = S->FSoundLibraryName;
    FSoundLibrary = S->FSoundLibrary;
    FSoundName = S->FSoundName;
    // All flags are raised, even if the values happen to be equal, so the output applies the whole
    // source again.
    FChanges = {sscTransformation, sscSample, sscStatus};
    FNbLoops = S->FNbLoops;
    FFrequency = S->FFrequency;
    FVolumeRadius = S->FVolumeRadius;
    FMaxVolumeRadius = S->FMaxVolumeRadius;
    FRandomOffset = S->FRandomOffset;
    return;
  }
  // From a sample only the defaults are taken. The library and sound name stay, so this does not
  // link the source to that sample.
  if (const auto* S = dynamic_cast<const TQVRSoundSample*>(ASource)) {
    FSoundGroup = S->DefSoundGroup();
    FPriority = S->DefPriority();
    FVolume = S->DefVolume();
    FMinDistance = S->DefMinDistance();
    FMaxDistance = S->DefMaxDistance();
    FInsideConeAngle = S->DefInsideConeAngle();
    FOutsideConeAngle = S->DefOutsideConeAngle();
    FConeOutsideVolume = S->DefConeOutsideVolume();
    FNbLoops = S->DefNbLoops();
    FFrequency = S->DefFrequency();
    FRandomOffset = S->DefRandomOffset();
    FKillSndOutOfRad = S->DefKillSndOutOfRad();
    return;
  }
  TCollectionItem::Assign(ASource);
}

void TQVRBaseSoundSource::ClearSampleCache()
{
  FSample = nullptr;
}

// Returns the linked library after checking that it still exists, or nullptr. Call it before
// touching FSample or FSoundLibrary, as GetSample does.
TQVRSoundLibrary* TQVRBaseSoundSource::GetSoundLibrary()
{
  if (FEpoch != SoundObjectsEpoch()) {
    // A sample or library was freed since the links were made: keep only what still exists.
    FEpoch = SoundObjectsEpoch();
    // Samples have no registry to check against, so the cached one is always dropped and looked up
    // again by name.
    FSample = nullptr;
    if (FSoundLibrary && !SoundLibraryRegistered(FSoundLibrary))
      FSoundLibrary = nullptr;
  }
  // Runs on each call until a library is found, so one created later is picked up. After a library
  // is freed, another with the same name takes its place.
  if (!FSoundLibrary && !FSoundLibraryName.empty())
    FSoundLibrary = FindSoundLibraryByName(FSoundLibraryName);
  return FSoundLibrary;
}

void TQVRBaseSoundSource::SetSoundLibrary(TQVRSoundLibrary* AValue)
{
  if (AValue == FSoundLibrary)
    return;
  FSoundLibrary = AValue;
  // The name is stored beside the pointer so the link can be restored later. For nullptr it must
  // be emptied too, or GetSoundLibrary would find the old library again by name.
  FSoundLibraryName = AValue ? AValue->LibraryName() : String();
  ClearSampleCache();
  FChanges.Include(sscSample);
}

// GetSoundLibrary has to come first, because it discards a cached sample from an older epoch. A
// failed search is not remembered: the next call searches again and finds a sample added
// meanwhile.
TQVRSoundSample* TQVRBaseSoundSource::GetSample()
{
  TQVRSoundLibrary* L = GetSoundLibrary();
  if (!L) {
    ClearSampleCache();
    return nullptr;
  }
  if (!FSample)
    FSample = L->Samples()->FindSampleByName(FSoundName);
  return FSample;
}

void TQVRBaseSoundSource::SetSoundName(const String& AValue)
{
  // Sample lookup ignores case, so going from "hit.wav" to "Hit.WAV" names the same sample. The
  // new spelling is kept, but the cache stays and no change is flagged.
  if (SameText(AValue, FSoundName)) {
    FSoundName = AValue;
    return;
  }
  FSoundName = AValue;
  ClearSampleCache();
  FChanges.Include(sscSample);
}

// Flags sscStatus only for a real change. Callers limit the value first, so setting a distance of
// -5 when it is already 0 flags nothing.
void TQVRBaseSoundSource::SetStatusValue(Single& AField, Single AValue)
{
  if (AField != AValue) {
    AField = AValue;
    FChanges.Include(sscStatus);
  }
}

void TQVRBaseSoundSource::SetStatusValue(Integer& AField, Integer AValue)
{
  if (AField != AValue) {
    AField = AValue;
    FChanges.Include(sscStatus);
  }
}

// Writes the field directly and leaves FChanges alone, as SetRandomOffset does; the setters
// between them go through SetStatusValue.
void TQVRBaseSoundSource::SetVolume(Single AValue) { FVolume = std::clamp(AValue, 0.0f, 1.0f); }
void TQVRBaseSoundSource::SetNbLoops(Integer AValue) { SetStatusValue(FNbLoops, AValue); }
void TQVRBaseSoundSource::SetPriority(Integer AValue) { SetStatusValue(FPriority, AValue); }
void TQVRBaseSoundSource::SetMinDistance(Single AValue) { SetStatusValue(FMinDistance, std::max(0.0f, AValue)); }
void TQVRBaseSoundSource::SetMaxDistance(Single AValue) { SetStatusValue(FMaxDistance, std::max(0.0f, AValue)); }
// Limited to a full circle: 400 is stored as 360 and -10 as 0.
void TQVRBaseSoundSource::SetInsideConeAngle(Single AValue)
{
  SetStatusValue(FInsideConeAngle, std::clamp(AValue, 0.0f, 360.0f));
}
void TQVRBaseSoundSource::SetOutsideConeAngle(Single AValue)
{
  SetStatusValue(FOutsideConeAngle, std::clamp(AValue, 0.0f, 360.0f));
}
void TQVRBaseSoundSource::SetConeOutsideVolume(Single AValue)
{
  SetStatusValue(FConeOutsideVolume, std::clamp(AValue, 0.0f, 1.0f));
}
void TQVRBaseSoundSource::SetFrequency(Integer AValue) { SetStatusValue(FFrequency, AValue); }
void TQVRBaseSoundSource::SetVolumeRadius(Single AValue) { SetStatusValue(FVolumeRadius, std::max(0.0f, AValue)); }
void TQVRBaseSoundSource::SetMaxVolumeRadius(Single AValue)
{
  SetStatusValue(FMaxVolumeRadius, std::max(0.0f, AValue));
}
void TQVRBaseSoundSource::SetRandomOffset(Integer AValue) { FRandomOffset = std::clamp(AValue, 0, 100); }

// ReadFromFiler takes the values back in exactly this order, so both must change together. The
// leading 0 is the version.
void TQVRBaseSoundSource::WriteToFiler(TWriter& AWriter) const
{
  AWriter.WriteInteger(Integer(0));
  AWriter.WriteInteger(FPriority);
  for (Single V : {FVolume, FMinDistance, FMaxDistance, FInsideConeAngle, FOutsideConeAngle, FConeOutsideVolume})
    AWriter.WriteFloat(V);
  // A const method cannot refresh the links through GetSoundLibrary, so the pointer is checked
  // against the registry before it is followed. A live library gives its present name, a freed one
  // the name stored with the link.
  AWriter.WriteString(FSoundLibrary && SoundLibraryRegistered(FSoundLibrary) ? FSoundLibrary->LibraryName() : FSoundLibraryName);
  AWriter.WriteString(FSoundName);
  AWriter.WriteInteger(FNbLoops);
  AWriter.WriteBoolean(FKillSndOutOfRad);
}

void TQVRBaseSoundSource::ReadFromFiler(TReader& AReader)
{
  AReader.ReadInteger();
  FPriority = AReader.ReadInteger();
  for (Single* V : {&FVolume, &FMinDistance, &FMaxDistance, &FInsideConeAngle, &FOutsideConeAngle, &FConeOutsideVolume})
    *V = Single(AReader.ReadFloat());
  // Only the name is stored, and the library may not exist yet during loading. With the pointer
  // cleared, GetSoundLibrary resolves the name on first use.
  FSoundLibrary = nullptr;
  FSoundLibraryName = AReader.ReadString();
  FSoundName = AReader.ReadString();
  ClearSampleCache();
  FNbLoops = AReader.ReadInteger();
  FKillSndOutOfRad = AReader.ReadBoolean();
  FChanges = {sscTransformation, sscSample, sscStatus};
}

const TMetaClass& TQVRSoundSource::StaticClass()
{
  static const TMetaClass M("TQVRSoundSource", &TQVRBaseSoundSource::StaticClass(), FactoryOf<TQVRSoundSource>());
  return M;
}
