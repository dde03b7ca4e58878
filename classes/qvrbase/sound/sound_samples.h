// sound_samples.h - sound samples grouped in libraries, the output data a loaded sample carries, and
// sound sources: what to play and how. A library owns its samples; a sample owns its output data.
// Sources find their sample by library and sound name and cache it. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/sound/sound_files.h"
#include "rtl/collection.h"
#include "rtl/component.h"
#include "rtl/sets.h"

enum TQVRSoundVolumeGroup : Byte { svgSFX, svgAmbient, svgMusic, svgInterface, svgVoice };
enum TQVRSoundPlayingMode : Byte { spmMute, spmPause, spmPlaying };
using TQVRSoundPlayingModes = TSet<TQVRSoundPlayingMode, spmPlaying>;
enum TQVRSoundSourceChange : Byte { sscTransformation, sscSample, sscStatus };
using TQVRSoundSourceChanges = TSet<TQVRSoundSourceChange, sscStatus>;
enum TQVRSoundEnvironment : Byte {
  seDefault, sePaddedCell, seRoom, seBathroom, seLivingRoom, seStoneroom, seAuditorium, seConcertHall,
  seCave, seArena, seHangar, seCarpetedHallway, seHallway, seStoneCorridor, seAlley, seForest, seCity,
  seMountains, seQuarry, sePlain, seParkingLot, seSewerPipe, seUnderWater, seDrugged, seDizzy, sePsychotic
};

inline constexpr int cSoundVolumeGroupCount = 5;
inline constexpr int cSoundEnvironmentCount = 26;
// The value names, in value order (files and settings use them).
extern const std::vector<String> SoundVolumeGroupNames;
extern const std::vector<String> SoundPlayingModeNames;
extern const std::vector<String> SoundEnvironmentNames;

class TQVRSoundLibrary;
class TQVRSoundSamples;
class TReader;
class TWriter;

// Counts the samples and libraries freed so far; sources drop links they made before a change.
Cardinal SoundObjectsEpoch();

// The loaded, output-specific data of one sample; each output derives its own.
class TQVRDataSampleBase
{
public:
  TQVRDataSampleBase();
  virtual ~TQVRDataSampleBase();
  TQVRSoundSampling* Sampling() const { return FSampling.get(); }

private:
  std::unique_ptr<TQVRSoundSampling> FSampling;      // owned, no owner
};

class TQVRSoundSample : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  explicit TQVRSoundSample(TCollection* ACollection);
  // The active manager first lets go of every emitter that plays the sample.
  ~TQVRSoundSample() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another sample: Name, Path, the defaults and VolumeGroup; the copy is not loaded.
  void Assign(const TPersistent* ASource) override;
  // The Name followed by " (empty)".
  String DisplayName() const override;
  // Path := AFileName, Name := AFileName without its folder.
  void AssignFile(const String& AFileName);

  const String& Name() const { return FName; }
  void SetName(const String& AValue) { FName = AValue; }
  const String& Path() const { return FPath; }
  void SetPath(const String& AValue) { FPath = AValue; }
  // True while a data sample is attached.
  bool Loaded() const { return FDataSample != nullptr; }
  // True: the active manager loads the sample (with none only Requested is set); false frees the data.
  void SetLoaded(bool AValue);
  Integer DefSoundGroup() const { return FDefSoundGroup; }
  void SetDefSoundGroup(Integer AValue) { FDefSoundGroup = AValue; }
  Integer DefPriority() const { return FDefPriority; }
  void SetDefPriority(Integer AValue) { FDefPriority = AValue; }
  Single DefVolume() const { return FDefVolume; }
  void SetDefVolume(Single AValue) { FDefVolume = AValue; }
  Single DefMinDistance() const { return FDefMinDistance; }
  void SetDefMinDistance(Single AValue) { FDefMinDistance = AValue; }
  Single DefMaxDistance() const { return FDefMaxDistance; }
  void SetDefMaxDistance(Single AValue) { FDefMaxDistance = AValue; }
  Single DefInsideConeAngle() const { return FDefInsideConeAngle; }
  void SetDefInsideConeAngle(Single AValue) { FDefInsideConeAngle = AValue; }
  Single DefOutsideConeAngle() const { return FDefOutsideConeAngle; }
  void SetDefOutsideConeAngle(Single AValue) { FDefOutsideConeAngle = AValue; }
  Single DefConeOutsideVolume() const { return FDefConeOutsideVolume; }
  void SetDefConeOutsideVolume(Single AValue) { FDefConeOutsideVolume = AValue; }
  Integer DefNbLoops() const { return FDefNbLoops; }
  void SetDefNbLoops(Integer AValue) { FDefNbLoops = AValue; }
  Integer DefFrequency() const { return FDefFrequency; }
  void SetDefFrequency(Integer AValue) { FDefFrequency = AValue; }
  bool DefKillSndOutOfRad() const { return FDefKillSndOutOfRad; }
  void SetDefKillSndOutOfRad(bool AValue) { FDefKillSndOutOfRad = AValue; }
  Integer DefRandomOffset() const { return FDefRandomOffset; }
  void SetDefRandomOffset(Integer AValue);                       // clamped to 0..100
  TQVRDataSampleBase* DataSample() const { return FDataSample.get(); }
  // Replaces (frees) the previous data; the active manager first stops what plays it.
  void SetDataSample(std::unique_ptr<TQVRDataSampleBase> AValue);
  bool Requested() const { return FRequested; }
  void SetRequested(bool AValue) { FRequested = AValue; }
  TQVRSoundVolumeGroup VolumeGroup() const { return FVolumeGroup; }
  void SetVolumeGroup(TQVRSoundVolumeGroup AValue) { FVolumeGroup = AValue; }

private:
  String FName;
  String FPath;
  Integer FDefSoundGroup = 0;
  Integer FDefPriority = 0;
  Single FDefVolume = 1.0f;
  Single FDefMinDistance = 1.0f;
  Single FDefMaxDistance = 100.0f;
  Single FDefInsideConeAngle = 360.0f;
  Single FDefOutsideConeAngle = 360.0f;
  Single FDefConeOutsideVolume = 0.0f;
  Integer FDefNbLoops = 1;
  Integer FDefFrequency = 0;
  bool FDefKillSndOutOfRad = false;
  Integer FDefRandomOffset = 0;
  std::unique_ptr<TQVRDataSampleBase> FDataSample;
  bool FRequested = false;
  TQVRSoundVolumeGroup FVolumeGroup = svgSFX;
};

class TQVRSoundSamples : public TOwnedCollection
{
public:
  explicit TQVRSoundSamples(TPersistent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TQVRSoundSample* GetSample(Integer AIndex) const;
  TQVRSoundSample* AddSample();
  // Case-insensitive, first match in index order; nullptr when none.
  TQVRSoundSample* FindSampleByName(const String& AName) const;
  // Loaded and Requested := false for every sample, last to first.
  void UnloadAll();
};

// Every library joins a global registry (creation order) while it lives.
class TQVRSoundLibrary : public TComponent
{
public:
  explicit TQVRSoundLibrary(TComponent* AOwner);
  ~TQVRSoundLibrary() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The name sources find the library by and store: the component name here.
  virtual String LibraryName() const { return Name(); }

  TQVRSoundSamples* Samples() const { return FSamples.get(); }
  void SetSamples(const TQVRSoundSamples* AValue) { FSamples->Assign(AValue); }

private:
  std::unique_ptr<TQVRSoundSamples> FSamples;
};

// The first registered library whose LibraryName equals AName exactly; nullptr when none.
TQVRSoundLibrary* FindSoundLibraryByName(const String& AName);
// Is ALibrary alive (in the registry): holders of a library they do not own test it before use.
bool SoundLibraryExists(const TQVRSoundLibrary* ALibrary);

// What to play and how.
class TQVRBaseSoundSource : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  explicit TQVRBaseSoundSource(TCollection* ACollection);
  ~TQVRBaseSoundSource() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From a source: every field (Changes become all three); from a sample: its defaults.
  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override { return FSoundName; }

  // The linked library; without one and with a SoundLibraryName, links the library of that name first.
  TQVRSoundLibrary* GetSoundLibrary();
  void SetSoundLibrary(TQVRSoundLibrary* AValue);
  TQVRSoundLibrary* SoundLibrary() const { return FSoundLibrary; }   // the link as it stands
  const String& SoundLibraryName() const { return FSoundLibraryName; }
  // The sample of SoundName in the library, cached; nullptr without a library or sample.
  TQVRSoundSample* GetSample();
  // The sample the last lookup found, while no sample or library was freed since; else nullptr.
  TQVRSoundSample* CachedSample() const { return FEpoch == SoundObjectsEpoch() ? FSample : nullptr; }
  const String& SoundName() const { return FSoundName; }
  void SetSoundName(const String& AValue);

  Single Volume() const { return FVolume; }
  void SetVolume(Single AValue);                    // clamped 0..1
  bool KillSndOutOfRad() const { return FKillSndOutOfRad; }
  void SetKillSndOutOfRad(bool AValue) { FKillSndOutOfRad = AValue; }
  Integer NbLoops() const { return FNbLoops; }
  void SetNbLoops(Integer AValue);
  Integer SoundGroup() const { return FSoundGroup; }
  void SetSoundGroup(Integer AValue) { FSoundGroup = AValue; }
  Integer Priority() const { return FPriority; }
  void SetPriority(Integer AValue);
  Single MinDistance() const { return FMinDistance; }
  void SetMinDistance(Single AValue);               // not negative
  Single MaxDistance() const { return FMaxDistance; }
  void SetMaxDistance(Single AValue);
  Single InsideConeAngle() const { return FInsideConeAngle; }
  void SetInsideConeAngle(Single AValue);           // clamped 0..360
  Single OutsideConeAngle() const { return FOutsideConeAngle; }
  void SetOutsideConeAngle(Single AValue);
  Single ConeOutsideVolume() const { return FConeOutsideVolume; }
  void SetConeOutsideVolume(Single AValue);         // clamped 0..1
  // Hz; below 100 the sample's own rate.
  Integer Frequency() const { return FFrequency; }
  void SetFrequency(Integer AValue);
  Single VolumeRadius() const { return FVolumeRadius; }
  void SetVolumeRadius(Single AValue);              // not negative
  Single MaxVolumeRadius() const { return FMaxVolumeRadius; }
  void SetMaxVolumeRadius(Single AValue);
  Integer RandomOffset() const { return FRandomOffset; }
  void SetRandomOffset(Integer AValue);             // clamped 0..100

  const TQVRSoundSourceChanges& Changes() const { return FChanges; }
  void SetChanges(const TQVRSoundSourceChanges& AValue) { FChanges = AValue; }
  void Include(TQVRSoundSourceChange AChange) { FChanges.Include(AChange); }
  void Exclude(TQVRSoundSourceChange AChange) { FChanges.Exclude(AChange); }

  // The tagged value form: version 0, Priority, six floats, library name, SoundName, NbLoops,
  // KillSndOutOfRad. Reading unlinks the library (found again by name) and sets every change.
  void WriteToFiler(TWriter& AWriter) const;
  void ReadFromFiler(TReader& AReader);

private:
  void SetStatusValue(Single& AField, Single AValue);
  void SetStatusValue(Integer& AField, Integer AValue);
  void ClearSampleCache();

  bool FKillSndOutOfRad = false;
  TQVRSoundSample* FSample = nullptr;               // not owned
  Cardinal FEpoch = 0;                              // SoundObjectsEpoch when the links were made
  Integer FSoundGroup = 0;
  Integer FPriority = 0;
  Single FVolume = 1.0f;
  Single FMinDistance = 1.0f;
  Single FMaxDistance = 100.0f;
  Single FInsideConeAngle = 360.0f;
  Single FOutsideConeAngle = 360.0f;
  Single FConeOutsideVolume = 0.0f;
  String FSoundLibraryName;
  TQVRSoundLibrary* FSoundLibrary = nullptr;        // not owned; checked against the registry after a free
  String FSoundName;
  TQVRSoundSourceChanges FChanges{sscTransformation, sscSample, sscStatus};
  Integer FNbLoops = 1;
  Integer FFrequency = -1;
  Single FVolumeRadius = 1.0f;
  Single FMaxVolumeRadius = 0.1f;
  Integer FRandomOffset = 0;
};

// The source emitters own.
class TQVRSoundSource : public TQVRBaseSoundSource
{
public:
  using TOwnerArg = TCollection*;
  explicit TQVRSoundSource(TCollection* ACollection) : TQVRBaseSoundSource(ACollection) {}
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
};
