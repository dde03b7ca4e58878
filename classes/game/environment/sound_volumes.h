// sound_volumes.h - sound spheres: positional sounds placed in a map, each a wire-frame sphere that
// carries one sound emitter, under the map's parent object that reads and writes their record of
// the map file. The parent owns its spheres (as children); a sphere owns its emitter (a behaviour).
// Main thread only.
#pragma once

#include "qvrbase/scene/solids.h"
#include "qvrbase/sound/sound_samples.h"

class TQVRBSoundEmitter;
class TStream;
class TXSoundLibrary;

class TXSoundVolume : public TQVRSphere
{
public:
  // Radius 1, drawn as lines.
  explicit TXSoundVolume(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another sound sphere: the sphere, then every sound setting through its setter.
  void Assign(const TPersistent* ASource) override;

  // The sphere's own name in the map (not its component name).
  const String& SoundVolumeName() const { return FSoundVolumeName; }
  void SetSoundVolumeName(const String& AValue) { FSoundVolumeName = AValue; }

  // The first emitter of the behaviours, made on first use (by a getter too), and its source.
  TQVRBSoundEmitter* SoundEmitter() const;
  TQVRBaseSoundSource* SoundSource() const;

  // The source's library when it is a game library.
  TXSoundLibrary* SoundLibrary() const;
  void SetSoundLibrary(TXSoundLibrary* AValue);
  const String& SoundName() const;
  // Also marks Requested the sample the source finds, so that loading the map loads it.
  void SetSoundName(const String& AValue);
  bool Playing() const;
  // Starts or stops the emitter without a fade.
  void SetPlaying(bool AValue);
  Integer Priority() const;
  void SetPriority(Integer AValue);
  Single Volume() const;
  void SetVolume(Single AValue);
  Single MinDistance() const;
  void SetMinDistance(Single AValue);
  Single MaxDistance() const;
  void SetMaxDistance(Single AValue);
  Single VolumeRadius() const;
  // VolumeRadius and MaxVolumeRadius also set the sphere's Radius.
  void SetVolumeRadius(Single AValue);
  Single MaxVolumeRadius() const;
  void SetMaxVolumeRadius(Single AValue);
  Single InsideConeAngle() const;
  void SetInsideConeAngle(Single AValue);
  Single OutsideConeAngle() const;
  void SetOutsideConeAngle(Single AValue);
  Single ConeOutsideVolume() const;
  void SetConeOutsideVolume(Single AValue);
  Integer NbLoops() const;
  void SetNbLoops(Integer AValue);
  Integer Frequency() const;
  void SetFrequency(Integer AValue);
  bool Mute() const;
  void SetMute(bool AValue);
  bool Pause() const;
  void SetPause(bool AValue);
  Integer RandomOffset() const;
  void SetRandomOffset(Integer AValue);
  bool KillSndOutOfRad() const;
  void SetKillSndOutOfRad(bool AValue);

  // One sphere record of the map file, read through the setters in record order.
  void WriteToStream(TStream* AStream) const;
  void ReadFromStream(TStream* AStream);

private:
  String FSoundVolumeName;
};

class TXSoundVolumes : public TQVRBaseSceneObject
{
public:
  explicit TXSoundVolumes(TComponent* AOwner);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From other sound spheres: the library, then a copy of each sphere with this library, then the
  // three flags (not passed on).
  void Assign(const TPersistent* ASource) override;

  // Each setter stores the value and sets it on every sphere.
  TXSoundLibrary* SoundLibrary() const;                  // nullptr once the library is freed
  void SetSoundLibrary(TXSoundLibrary* AValue);
  bool Playing() const { return FPlaying; }
  void SetPlaying(bool AValue);
  bool Mute() const { return FMute; }
  void SetMute(bool AValue);
  bool Pause() const { return FPause; }
  void SetPause(bool AValue);

  // A new sphere named "SoundVolume" and its index among the children, with this library.
  TXSoundVolume* AddSoundVolume();
  // Frees every child, spheres or not.
  void ClearSoundVolumes();
  // The n-th sphere among the children (others are skipped); nullptr out of range.
  TXSoundVolume* GetSoundVolume(Integer AIndex) const;
  void DeleteSoundVolume(Integer AIndex);
  Integer GetSoundVolumeCount() const;

  // The map file's sound spheres record; nothing for a nil stream. Reading clears first and throws
  // EReadError for a record that does not fit in the bytes left (the spheres are then cleared).
  void SaveToMapStream(TStream* AStream);
  void LoadFromMapStream(TStream* AStream);
  // The same record from a file of its own; false when the file is missing or cannot be opened.
  bool LoadFromFile(const String& AFileName);

private:
  template <class F> void ForEachSoundVolume(F AAction);

  TXSoundLibrary* FSoundLibrary = nullptr;               // not owned
  bool FPlaying = true;
  bool FMute = false;
  bool FPause = false;
};
