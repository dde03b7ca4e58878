/*
 * Gives a map its placed sounds: a sphere adds only a name of its own and passes sound settings on
 * to the emitter or source behind it, while the parent keeps a library and three flags and hands
 * them to its child spheres. A map record is a header with the flags and the sphere count,
 * followed by one record per sphere; saving and loading walk the same field order, which is the
 * file format. The parent needs its library before loading, because the library strings in the
 * record are skipped and a sphere looks up its sample as soon as its sound name is set.
 */
#include "game/environment/sound_volumes.h"

#include "game/environment/sound_library.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/scene/behaviours.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/sound/sound_manager.h"
#include "rtl/format.h"

namespace {

// The smallest records of the map file: the header with empty library strings, one sphere with
// empty strings.
constexpr Int64 cSoundVolumesHeaderMin = 4 + 4 + 1 + 1 + 1 + 4;
// Adds up to 80 bytes: four empty strings of 4 bytes each, Playing, Priority, six singles from
// Volume to ConeOutsideVolume, NbLoops, Frequency, Mute, Pause, three position singles,
// VolumeRadius, RandomOffset, KillSndOutOfRad and MaxVolumeRadius. A field added to WriteToStream
// has to be counted here too, or LoadFromMapStream lets through sphere counts that cannot fit.
constexpr Int64 cSoundVolumeRecordMin = 4 * 4 + 1 + 4 + 6 * 4 + 4 + 4 + 1 + 1 + 3 * 4 + 4 + 4 + 1 + 4;

// Writes two strings in either case, empty ones without a library, so that a reader can skip the
// pair without knowing which case was saved.
void WriteSoundVolumesLibrary(TStream* AStream, const TXSoundLibrary* ALibrary)
{
  WriteStreamString(AStream, ALibrary ? ALibrary->NameLibrary() : String());
  WriteStreamString(AStream, ALibrary ? ALibrary->FileNameLibrary() : String());
}

}  // namespace

// TXSoundVolume

TXSoundVolume::TXSoundVolume(TComponent* AOwner) : TQVRSphere(AOwner)
{
  SetRadius(1);
  Material()->FrontProperties()->SetPolygonMode(pmLines);
  Material()->GetBackProperties()->SetPolygonMode(pmLines);
  FObjectStyle = TQVRObjectStyles{osDirectDraw};
}

const TMetaClass& TXSoundVolume::StaticClass()
{
  using V = TXSoundVolume;
  // Built once, on the first call. The library is not among the published properties: it reaches a
  // sphere through SetSoundLibrary, which the parent and Assign call.
  static const TMetaClass M(
      "TXSoundVolume", &TQVRSphere::StaticClass(), FactoryOf<V>(),
      {StringProperty<V>("SoundVolumeName", &V::SoundVolumeName, &V::SetSoundVolumeName, String()),
       StringProperty<V>("SoundName", &V::SoundName, &V::SetSoundName),
       BooleanProperty<V>("Playing", &V::Playing, &V::SetPlaying),
       IntegerProperty<V>("Priority", &V::Priority, &V::SetPriority),
       FloatProperty<V>("Volume", &V::Volume, &V::SetVolume),
       FloatProperty<V>("MinDistance", &V::MinDistance, &V::SetMinDistance),
       FloatProperty<V>("MaxDistance", &V::MaxDistance, &V::SetMaxDistance),
       FloatProperty<V>("VolumeRadius", &V::VolumeRadius, &V::SetVolumeRadius),
       FloatProperty<V>("MaxVolumeRadius", &V::MaxVolumeRadius, &V::SetMaxVolumeRadius),
       FloatProperty<V>("InsideConeAngle", &V::InsideConeAngle, &V::SetInsideConeAngle),
       FloatProperty<V>("OutsideConeAngle", &V::OutsideConeAngle, &V::SetOutsideConeAngle),
       FloatProperty<V>("ConeOutsideVolume", &V::ConeOutsideVolume, &V::SetConeOutsideVolume),
       IntegerProperty<V>("NbLoops", &V::NbLoops, &V::SetNbLoops),
       IntegerProperty<V>("Frequency", &V::Frequency, &V::SetFrequency),
       BooleanProperty<V>("Mute", &V::Mute, &V::SetMute),
       BooleanProperty<V>("Pause", &V::Pause, &V::SetPause),
       IntegerProperty<V>("RandomOffset", &V::RandomOffset, &V::SetRandomOffset),
       BooleanProperty<V>("KillSndOutOfRad", &V::KillSndOutOfRad, &V::SetKillSndOutOfRad)});
  return M;
}

// Reads the source through its getters, so a source sphere without an emitter gets one here
// although it is const.
void TXSoundVolume::Assign(const TPersistent* ASource)
{
  TQVRSphere::Assign(ASource);
  const auto* S = dynamic_cast<const TXSoundVolume*>(ASource);
  if (!S)
    return;
  SetSoundVolumeName(S->SoundVolumeName());
  // The library goes before the sound name, because SetSoundName asks the source for its sample at
  // once.
  SetSoundLibrary(S->SoundLibrary());
  SetSoundName(S->SoundName());
  SetPlaying(S->Playing());
  SetPriority(S->Priority());
  SetVolume(S->Volume());
  SetMinDistance(S->MinDistance());
  SetMaxDistance(S->MaxDistance());
  SetInsideConeAngle(S->InsideConeAngle());
  SetOutsideConeAngle(S->OutsideConeAngle());
  SetConeOutsideVolume(S->ConeOutsideVolume());
  SetNbLoops(S->NbLoops());
  SetFrequency(S->Frequency());
  SetMute(S->Mute());
  SetPause(S->Pause());
  SetVolumeRadius(S->VolumeRadius());
  // Comes after SetVolumeRadius and so decides the Radius: with VolumeRadius 5 and MaxVolumeRadius
  // 20 the copy ends with Radius 20, whatever the base Assign had copied.
  SetMaxVolumeRadius(S->MaxVolumeRadius());
  SetKillSndOutOfRad(S->KillSndOutOfRad());
  SetRandomOffset(S->RandomOffset());
}

// Why the cast: like the published getters it stands for, reading an emitter setting makes the
// emitter first.
TQVRBSoundEmitter* TXSoundVolume::SoundEmitter() const
{
  return GetSoundEmitter(const_cast<TXSoundVolume*>(this)->Behaviours());
}

// The forwarding methods below use this result without a null test, so they depend on the emitter
// being made on demand and having a source.
TQVRBaseSoundSource* TXSoundVolume::SoundSource() const { return SoundEmitter()->Source(); }

// A source library of another class reads as nullptr here, and WriteToStream then saves empty
// library strings for it.
TXSoundLibrary* TXSoundVolume::SoundLibrary() const { return dynamic_cast<TXSoundLibrary*>(SoundSource()->GetSoundLibrary()); }
void TXSoundVolume::SetSoundLibrary(TXSoundLibrary* AValue) { SoundSource()->SetSoundLibrary(AValue); }
const String& TXSoundVolume::SoundName() const { return SoundSource()->SoundName(); }

// Works on the sample found at this moment. Without one nothing is marked, and a later
// SetSoundLibrary does not repeat the marking, so the library should be set first.
void TXSoundVolume::SetSoundName(const String& AValue)
{
  SoundSource()->SetSoundName(AValue);
  if (TQVRSoundSample* Sample = SoundSource()->GetSample())
    Sample->SetRequested(true);
}

// Playing, Mute and Pause are kept by the emitter; the other sound settings below are kept by its
// source. The sphere holds no copy that could differ from them.
bool TXSoundVolume::Playing() const { return SoundEmitter()->Playing(); }
void TXSoundVolume::SetPlaying(bool AValue) { SoundEmitter()->SetPlaying(AValue); }
Integer TXSoundVolume::Priority() const { return SoundSource()->Priority(); }
void TXSoundVolume::SetPriority(Integer AValue) { SoundSource()->SetPriority(AValue); }
Single TXSoundVolume::Volume() const { return SoundSource()->Volume(); }
void TXSoundVolume::SetVolume(Single AValue) { SoundSource()->SetVolume(AValue); }
Single TXSoundVolume::MinDistance() const { return SoundSource()->MinDistance(); }
void TXSoundVolume::SetMinDistance(Single AValue) { SoundSource()->SetMinDistance(AValue); }
Single TXSoundVolume::MaxDistance() const { return SoundSource()->MaxDistance(); }
void TXSoundVolume::SetMaxDistance(Single AValue) { SoundSource()->SetMaxDistance(AValue); }
Single TXSoundVolume::VolumeRadius() const { return SoundSource()->VolumeRadius(); }

void TXSoundVolume::SetVolumeRadius(Single AValue)
{
  SoundSource()->SetVolumeRadius(AValue);
  SetRadius(AValue);
}

Single TXSoundVolume::MaxVolumeRadius() const { return SoundSource()->MaxVolumeRadius(); }

// Shares Radius with SetVolumeRadius: the setter called last wins, so the order of the two calls
// matters wherever both values are restored.
void TXSoundVolume::SetMaxVolumeRadius(Single AValue)
{
  SoundSource()->SetMaxVolumeRadius(AValue);
  SetRadius(AValue);
}

Single TXSoundVolume::InsideConeAngle() const { return SoundSource()->InsideConeAngle(); }
void TXSoundVolume::SetInsideConeAngle(Single AValue) { SoundSource()->SetInsideConeAngle(AValue); }
Single TXSoundVolume::OutsideConeAngle() const { return SoundSource()->OutsideConeAngle(); }
void TXSoundVolume::SetOutsideConeAngle(Single AValue) { SoundSource()->SetOutsideConeAngle(AValue); }
Single TXSoundVolume::ConeOutsideVolume() const { return SoundSource()->ConeOutsideVolume(); }
void TXSoundVolume::SetConeOutsideVolume(Single AValue) { SoundSource()->SetConeOutsideVolume(AValue); }
Integer TXSoundVolume::NbLoops() const { return SoundSource()->NbLoops(); }
void TXSoundVolume::SetNbLoops(Integer AValue) { SoundSource()->SetNbLoops(AValue); }
Integer TXSoundVolume::Frequency() const { return SoundSource()->Frequency(); }
void TXSoundVolume::SetFrequency(Integer AValue) { SoundSource()->SetFrequency(AValue); }
bool TXSoundVolume::Mute() const { return SoundEmitter()->Mute(); }
void TXSoundVolume::SetMute(bool AValue) { SoundEmitter()->SetMute(AValue); }
bool TXSoundVolume::Pause() const { return SoundEmitter()->Pause(); }
void TXSoundVolume::SetPause(bool AValue) { SoundEmitter()->SetPause(AValue); }
Integer TXSoundVolume::RandomOffset() const { return SoundSource()->RandomOffset(); }
void TXSoundVolume::SetRandomOffset(Integer AValue) { SoundSource()->SetRandomOffset(AValue); }
bool TXSoundVolume::KillSndOutOfRad() const { return SoundSource()->KillSndOutOfRad(); }
void TXSoundVolume::SetKillSndOutOfRad(bool AValue) { SoundSource()->SetKillSndOutOfRad(AValue); }

// The order and width of these fields are the file format, and the record carries no version or
// field names. A change here needs the same change in ReadFromStream and in cSoundVolumeRecordMin.
void TXSoundVolume::WriteToStream(TStream* AStream) const
{
  WriteStreamString(AStream, FSoundVolumeName);
  WriteSoundVolumesLibrary(AStream, SoundLibrary());
  WriteStreamString(AStream, SoundName());
  AStream->WriteBoolean(Playing());
  AStream->WriteInteger(Priority());
  AStream->WriteSingle(Volume());
  AStream->WriteSingle(MinDistance());
  AStream->WriteSingle(MaxDistance());
  AStream->WriteSingle(InsideConeAngle());
  AStream->WriteSingle(OutsideConeAngle());
  AStream->WriteSingle(ConeOutsideVolume());
  AStream->WriteInteger(NbLoops());
  AStream->WriteInteger(Frequency());
  AStream->WriteBoolean(Mute());
  AStream->WriteBoolean(Pause());
  const TVector3f P = Position()->GetAsAffineVector();
  AStream->WriteSingle(P.X);
  AStream->WriteSingle(P.Y);
  AStream->WriteSingle(P.Z);
  AStream->WriteSingle(VolumeRadius());
  AStream->WriteInteger(RandomOffset());
  AStream->WriteBoolean(KillSndOutOfRad());
  AStream->WriteSingle(MaxVolumeRadius());
}

// Expects a sphere that already has its parent's library, as AddSoundVolume leaves it, since the
// sound name read below is looked up there. Each read moves the stream on, so even a value that is
// not used has to be read.
void TXSoundVolume::ReadFromStream(TStream* AStream)
{
  SetSoundVolumeName(ReadStreamString(AStream));
  ReadStreamString(AStream);   // the library's name and file: the spheres take their parent's library
  ReadStreamString(AStream);
  SetSoundName(ReadStreamString(AStream));
  SetPlaying(AStream->ReadBoolean());
  SetPriority(AStream->ReadInteger());
  SetVolume(AStream->ReadSingle());
  SetMinDistance(AStream->ReadSingle());
  SetMaxDistance(AStream->ReadSingle());
  SetInsideConeAngle(AStream->ReadSingle());
  SetOutsideConeAngle(AStream->ReadSingle());
  SetConeOutsideVolume(AStream->ReadSingle());
  SetNbLoops(AStream->ReadInteger());
  SetFrequency(AStream->ReadInteger());
  SetMute(AStream->ReadBoolean());
  SetPause(AStream->ReadBoolean());
  // The coordinates are read in separate statements because C++ does not fix the order in which
  // function arguments are evaluated, and X, Y and Z must leave the stream in that order.
  TVector3f P;
  P.X = AStream->ReadSingle();
  P.Y = AStream->ReadSingle();
  P.Z = AStream->ReadSingle();
  Position()->SetAsAffineVector(P);
  SetVolumeRadius(AStream->ReadSingle());
  SetRandomOffset(AStream->ReadInteger());
  SetKillSndOutOfRad(AStream->ReadBoolean());
  // Last in the record, so after loading the sphere's Radius equals MaxVolumeRadius.
  SetMaxVolumeRadius(AStream->ReadSingle());
}

// TXSoundVolumes

TXSoundVolumes::TXSoundVolumes(TComponent* AOwner) : TQVRBaseSceneObject(AOwner) {}

const TMetaClass& TXSoundVolumes::StaticClass()
{
  using V = TXSoundVolumes;
  // The defaults given here match the initial values of the three fields, and have to change
  // together with them.
  static const TMetaClass M("TXSoundVolumes", &TQVRBaseSceneObject::StaticClass(), FactoryOf<V>(),
                            {BooleanProperty<V>("Playing", &V::Playing, &V::SetPlaying, true),
                             BooleanProperty<V>("Mute", &V::Mute, &V::SetMute, false),
                             BooleanProperty<V>("Pause", &V::Pause, &V::SetPause, false)});
  return M;
}

// Walks the children by index and skips those that are not sound spheres. The action must not add
// or remove children, since that would shift the indexes during the walk.
template <class F> void TXSoundVolumes::ForEachSoundVolume(F AAction)
{
  for (Integer I = 0; I < Count(); ++I)
    if (auto* V = dynamic_cast<TXSoundVolume*>(GetChild(I)))
      AAction(V);
}

void TXSoundVolumes::Assign(const TPersistent* ASource)
{
  // The cast is needed because ForEachSoundVolume is not const; the source's own fields and child
  // list are only read.
  auto* S = const_cast<TXSoundVolumes*>(dynamic_cast<const TXSoundVolumes*>(ASource));
  if (!S) {
    TQVRBaseSceneObject::Assign(ASource);
    return;
  }
  SetSoundLibrary(S->SoundLibrary());
  ClearSoundVolumes();
  S->ForEachSoundVolume([this](TXSoundVolume* V) {
    TXSoundVolume* Copy = AddSoundVolume();
    Copy->Assign(V);
    // Assign has just given the copy the library of the sphere it came from; this puts it back on
    // the library of its new parent.
    Copy->SetSoundLibrary(SoundLibrary());
  });
  // The fields are set directly because each copy already has its own Playing, Mute and Pause. The
  // setters would overwrite them: one muted sphere in an unmuted set would become audible.
  FPlaying = S->FPlaying;
  FMute = S->FMute;
  FPause = S->FPause;
}

// FSoundLibrary is not reset when the library is freed, so the pointer is first checked against
// the existing libraries. Code in this class should read it through this getter, not from the
// field.
TXSoundLibrary* TXSoundVolumes::SoundLibrary() const
{
  return SoundLibraryExists(FSoundLibrary) ? FSoundLibrary : nullptr;
}

void TXSoundVolumes::SetSoundLibrary(TXSoundLibrary* AValue)
{
  FSoundLibrary = AValue;
  ForEachSoundVolume([AValue](TXSoundVolume* V) { V->SetSoundLibrary(AValue); });
}

// Reaches only the spheres present now. AddSoundVolume passes on the library but none of the three
// flags.
void TXSoundVolumes::SetPlaying(bool AValue)
{
  FPlaying = AValue;
  ForEachSoundVolume([AValue](TXSoundVolume* V) { V->SetPlaying(AValue); });
}

void TXSoundVolumes::SetMute(bool AValue)
{
  FMute = AValue;
  ForEachSoundVolume([AValue](TXSoundVolume* V) { V->SetMute(AValue); });
}

void TXSoundVolumes::SetPause(bool AValue)
{
  FPause = AValue;
  ForEachSoundVolume([AValue](TXSoundVolume* V) { V->SetPause(AValue); });
}

// The name uses the index among all children: after one child of another kind the first sphere is
// "SoundVolume1". Names can repeat, as adding to three spheres after one was deleted gives
// "SoundVolume2" again.
TXSoundVolume* TXSoundVolumes::AddSoundVolume()
{
  auto* V = static_cast<TXSoundVolume*>(CreateChild(&TXSoundVolume::StaticClass()));
  V->SetSoundVolumeName("SoundVolume" + std::to_string(V->GetIndex()));
  V->SetSoundLibrary(SoundLibrary());
  return V;
}

void TXSoundVolumes::ClearSoundVolumes() { FreeChildren(); }

TXSoundVolume* TXSoundVolumes::GetSoundVolume(Integer AIndex) const
{
  Integer N = 0;
  // N grows only for spheres, because V is tested first. With the children sphere, light, sphere,
  // index 1 returns the third child; a negative index matches nothing.
  for (Integer I = 0; I < Count(); ++I)
    if (auto* V = dynamic_cast<TXSoundVolume*>(GetChild(I)); V && N++ == AIndex)
      return V;
  return nullptr;
}

void TXSoundVolumes::DeleteSoundVolume(Integer AIndex)
{
  // An index out of range gives nullptr, and deleting that does nothing.
  delete GetSoundVolume(AIndex);
}

// Applies the same class test as ForEachSoundVolume, so the count saved in the header equals the
// number of records that follow it.
Integer TXSoundVolumes::GetSoundVolumeCount() const
{
  Integer N = 0;
  for (Integer I = 0; I < Count(); ++I)
    N += dynamic_cast<TXSoundVolume*>(GetChild(I)) ? 1 : 0;
  return N;
}

void TXSoundVolumes::SaveToMapStream(TStream* AStream)
{
  if (!AStream)
    return;
  WriteSoundVolumesLibrary(AStream, SoundLibrary());
  AStream->WriteBoolean(FPlaying);
  AStream->WriteBoolean(FMute);
  AStream->WriteBoolean(FPause);
  AStream->WriteInteger(GetSoundVolumeCount());
  ForEachSoundVolume([AStream](TXSoundVolume* V) { V->WriteToStream(AStream); });
}

// Clears the old spheres before the first check, so a failed load does not bring them back.
void TXSoundVolumes::LoadFromMapStream(TStream* AStream)
{
  if (!AStream)
    return;
  ClearSoundVolumes();
  try {
    if (AStream->BytesLeft() < cSoundVolumesHeaderMin)
      throw EReadError(Format("Sound spheres record: %d bytes left, a record takes at least %d", AStream->BytesLeft(),
                              cSoundVolumesHeaderMin));
    ReadStreamString(AStream);   // the library's name and file: the spheres take the map's library
    ReadStreamString(AStream);
    FPlaying = AStream->ReadBoolean();
    FMute = AStream->ReadBoolean();
    FPause = AStream->ReadBoolean();
    const Integer Count = AStream->ReadInteger();
    const Int64 Left = AStream->BytesLeft();
    // Tested before any sphere is made. The product is taken in 64 bits: a count of 100000000
    // gives 8000000000, too much for 32 bits. With 200 bytes left, 2 spheres need at least 160 and
    // pass, 3 need 240 and throw.
    if (Count < 0 || Int64(Count) * cSoundVolumeRecordMin > Left)
      throw EReadError(Format("Sound spheres record: %d spheres cannot fit in the %d bytes left", Count, Left));
    // AddSoundVolume supplies the library before the record is read; the name it makes up is then
    // replaced by the one in the record.
    for (Integer I = 0; I < Count; ++I)
      AddSoundVolume()->ReadFromStream(AStream);
  } catch (...) {
    // Also reached when a sphere's own record fails halfway, so no partly read set stays behind.
    // The bare throw passes the original exception on to the caller.
    ClearSoundVolumes();
    throw;
  }
}

// False leaves the present spheres untouched, since nothing is cleared until the stream is open. A
// damaged record is reported by the exception of LoadFromMapStream instead, and the stream is
// freed on that path too.
bool TXSoundVolumes::LoadFromFile(const String& AFileName)
{
  if (!FileStreamExists(AFileName))
    return false;
  const std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, true);
  if (!Stream)
    return false;
  LoadFromMapStream(Stream.get());
  return true;
}
