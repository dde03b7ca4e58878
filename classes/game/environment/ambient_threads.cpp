/*
 * Plays lists of ambient sounds, each thread working through its own list on one emitter bound to
 * the listening camera. The collection owns the threads and hands them camera and sound library.
 * Its Advance drives them: a thread counts down the delay, applies edits flagged on the sound
 * item, and moves on once the emitter has stopped. A removed thread that is playing and marked for
 * deferred destroying goes to a second list until its fade ends. A watch component reports a freed
 * camera so that no thread keeps an emitter of it. Threads are stored as binary map records or as
 * parser keys.
 */
#include "game/environment/ambient_threads.h"

#include <algorithm>
#include <cmath>

#include "game/environment/sound_library.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/sound/sound_manager.h"
#include "rtl/format.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"

namespace {

constexpr Single cAmbientDeferredFadeTime = 5.0f;
// A sound shorter than this between repeats loops on its channel.
constexpr Single cAmbientSeamlessDelay = 0.005f;
// The smallest records of the map file: a thread without sounds and with an empty name; one sound.
constexpr Int64 cAmbientThreadRecordMin = 4 + 4 + 4 + 1 + 1 + 4 + 1 + 1 + 1 + 4 + 4 + 1 + 1;
// The minimums come to 31 bytes for a thread and 16 for a sound. They must follow WriteToStream: a
// minimum larger than the real smallest record would refuse good data.
constexpr Int64 cAmbientSoundRecordMin = 4 + 4 + 4 + 4;

// Throws EReadError when ACount records of at least AMinSize bytes cannot fit in what is left.
void CheckAmbientCount(TStream* AStream, Integer ACount, Int64 AMinSize, const char* AWhat)
{
  // The product is taken in 64 bits so that a huge count cannot overflow and pass. Ten sounds need
  // at least 160 bytes left.
  const Int64 Left = AStream->BytesLeft();
  if (ACount < 0 || Int64(ACount) * AMinSize > Left)
    throw EReadError(Format("Ambient threads record: %d %s cannot fit in the %d bytes left", ACount, AWhat, Left));
}

// The target of the range volume curve at camera height AHeight: a bell over [ALow, AHigh], 0 outside.
Single AmbientRangeTarget(Single AHeight, Single ALow, Single AHigh)
{
  // An empty or reversed range ends here for every height, so the division below never has a zero
  // divisor.
  if (AHeight <= ALow || AHeight >= AHigh)
    return 0;
  // X runs from -3 to 3 across the range, and subtracting the value at the edges lets the bell end
  // at exactly 0. For the range 0 to 100, height 50 gives 1 and height 75 gives X = 1.5 and about
  // 0.317.
  const double X = (2.0 * AHeight - ALow - AHigh) * 3.0 / (AHigh - ALow);
  const double Floor = std::exp(-4.5);
  return Single(std::clamp((std::exp(-X * X / 2) - Floor) / (1 - Floor), 0.0, 1.0));
}

}  // namespace

// Tells the collection that its camera is being freed.
class TXAmbientCameraWatch : public TComponent
{
public:
  explicit TXAmbientCameraWatch(TXAmbientThreadCollection* ACollection) : TComponent(nullptr), FCollection(ACollection) {}

protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override
  {
    // The component is already on its way out, so CameraFreed may only compare its address.
    // Removals of other components match nothing there.
    TComponent::Notification(AComponent, AOperation);
    if (AOperation == opRemove)
      FCollection->CameraFreed(AComponent);
  }

private:
  TXAmbientThreadCollection* FCollection;     // not owned
};

// TXSoundItem

const TXHandleClass XHandleClassAmbientThread{"TXAmbientThreadItem"};
const TXHandleClass XHandleClassAmbientSound{"TXSoundItem"};

TXSoundItem::TXSoundItem(TCollection* ACollection) : TCollectionItem(ACollection) {}

const TMetaClass& TXSoundItem::StaticClass()
{
  using S = TXSoundItem;
  // Built once, on the first call. The factory is what lets the collection's Add create sound
  // items.
  static const TMetaClass M("TXSoundItem", &TCollectionItem::StaticClass(), FactoryOf<S>(),
                            {StringProperty<S>("SoundName", &S::SoundName, &S::SetSoundName, String()),
                             FloatProperty<S>("Delay", &S::Delay, &S::SetDelay, 0.0),
                             FloatProperty<S>("Volume", &S::Volume, &S::SetVolume, 1.0),
                             IntegerProperty<S>("Frequency", &S::Frequency, &S::SetFrequency, -1)});
  return M;
}

// Copies through the setters, so only values that differ raise change flags. A source of another
// type is left to the base class.
void TXSoundItem::Assign(const TPersistent* ASource)
{
  if (const auto* S = dynamic_cast<const TXSoundItem*>(ASource)) {
    SetSoundName(S->SoundName());
    SetDelay(S->Delay());
    SetVolume(S->Volume());
    SetFrequency(S->Frequency());
    return;
  }
  TCollectionItem::Assign(ASource);
}

// The sample flag makes the next Advance stop the emitter and start again with the new name.
void TXSoundItem::SetSoundName(const String& AValue)
{
  if (AValue == FSoundName)
    return;
  FSoundName = AValue;
  FChanges.Include(sscSample);
}

// A negative delay becomes 0. The status flag also matters for the delay, because Advance then
// works out again whether the sound can loop seamlessly.
void TXSoundItem::SetDelay(Single AValue)
{
  AValue = std::max(AValue, 0.0f);
  if (AValue == FDelay)
    return;
  FDelay = AValue;
  FChanges.Include(sscStatus);
}

// Volume and frequency changes are passed to the running source by Advance, without a restart.
void TXSoundItem::SetVolume(Single AValue)
{
  if (AValue == FVolume)
    return;
  FVolume = AValue;
  FChanges.Include(sscStatus);
}

void TXSoundItem::SetFrequency(Integer AValue)
{
  if (AValue == FFrequency)
    return;
  FFrequency = AValue;
  FChanges.Include(sscStatus);
}

// TXSoundCollection

TXSoundCollection::TXSoundCollection(TXAmbientThreadItem* AThread) : TCollection(&TXSoundItem::StaticClass()), FThread(AThread) {}

const TMetaClass& TXSoundCollection::StaticClass()
{
  // There is no factory, since the constructor needs the thread that the collection reports to.
  static const TMetaClass M("TXSoundCollection", &TCollection::StaticClass(), nullptr);
  return M;
}

// An index out of range, such as the -1 for no active sound, gives null, and callers rely on that.
TXSoundItem* TXSoundCollection::GetSoundItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? static_cast<TXSoundItem*>(Items(AIndex)) : nullptr;
}

TXSoundItem* TXSoundCollection::FindSoundByName(const String& AName) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (SameText(GetSoundItem(I)->SoundName(), AName))
      return GetSoundItem(I);
  return nullptr;
}

TXSoundItem* TXSoundCollection::AddSound(const String& AName)
{
  auto* Item = static_cast<TXSoundItem*>(Add());
  Item->SetSoundName(AName);
  return Item;
}

void TXSoundCollection::Notify(TCollectionItem* AItem, TCollectionNotification AAction)
{
  TCollection::Notify(AItem, AAction);
  // The thread is unset once its destructor has begun, so clearing the list there no longer calls
  // back into it.
  if (!FThread)
    return;
  // Why the base pointer: an added item is reported while only its base part is built.
  if (AAction == cnAdded)
    FThread->SoundAdded(AItem);
  else
    FThread->SoundRemoved(AItem);
}

// TXAmbientThreadItem

TXAmbientThreadItem::TXAmbientThreadItem(TXAmbientThreadCollection* ACollection)
    : FSounds(std::make_unique<TXSoundCollection>(this)), FCollection(ACollection)
{
}

TXAmbientThreadItem::~TXAmbientThreadItem()
{
  // The link back is cut first. Otherwise clearing the sounds would reach SoundRemoved, which
  // works with the current sound and the emitter.
  FSounds->FThread = nullptr;
  delete FEmitter;
  FEmitter = nullptr;
  FCurrent = nullptr;
  FSounds->Clear();
  FSounds.reset();
}

// A fading thread also gets -1, because it has already left the collection's list.
Integer TXAmbientThreadItem::GetIndex() const
{
  return FCollection ? FCollection->IndexOfThread(this) : -1;
}

// The level is kept as a fraction so that small easing steps add up; only the emitter and the
// saved forms see it rounded to a byte.
Byte TXAmbientThreadItem::RangeVolume() const
{
  return Byte(std::clamp<Int64>(Round(FRangeLevel), 0, 255));
}

// The single place where the emitter is set going. It does nothing while the thread is stopped,
// has no sound or still waits for a delay, so callers need not check.
void TXAmbientThreadItem::StartCurrentSound()
{
  const TXSoundItem* Sound = ActiveSound();
  if (!FPlaying || !Sound || FPendingDelay > 0)
    return;
  if (FEmitter) {
    FEmitter->SetScaleVolume(RangeVolume());
    TQVRBaseSoundSource* Source = FEmitter->Source();
    Source->SetSoundName(Sound->SoundName());
    Source->SetFrequency(Sound->Frequency());
    Source->SetPriority(FPriority);
    Source->SetVolume(Sound->Volume());
    FEmitter->SetPlaying(true, FPendingFade, FPendingFadeTime);
    FEmitter->SetMute(FMute);
    FEmitter->SetPause(FPause);
  }
  // A requested fade counts for one start only; the next sound in the list begins without it.
  FPendingFade = false;
  FPendingFadeTime = 0;
  SetLoops(FLoops);
  // The source has just received all values, so old flags are dropped; a sample flag left standing
  // would make the next Advance restart the sound.
  ActiveSound()->SetChanges({});
}

// Seamless looping needs a lone sound with a delay under 0.005 and the loop flag. In other cases
// the emitter has to stop after each play, as that is what Advance waits for to go on.
void TXAmbientThreadItem::SetLoops(bool AValue)
{
  FLoops = AValue;
  if (!FEmitter)
    return;
  const TXSoundItem* Sound = ActiveSound();
  const bool Seamless = FSounds->Count() < 2 && Sound && Sound->Delay() < cAmbientSeamlessDelay && FLoops;
  FEmitter->Source()->SetNbLoops(Seamless ? 2 : 1);
}

void TXAmbientThreadItem::SetPlaying(bool AValue, bool AFade, Single AFadeTime)
{
  if (AValue == FPlaying)
    return;
  FPendingDelay = -1;
  FPendingFade = false;
  // Set before the index is moved below: SetActiveSoundIndex tries to start the new sound, and
  // only a cleared flag holds it back when stopping.
  FPlaying = AValue;
  const bool Fade = AFade && AFadeTime > 0;
  if (AValue) {
    if (!FCurrent)
      FCurrent = FSounds->GetSoundItem(0);
    // With a delay the StartCurrentSound call at the end returns at once, and Advance starts the
    // sound when the time is up.
    if (ActiveSound() && ActiveSound()->Delay() > 0)
      FPendingDelay = ActiveSound()->Delay();
    FPendingFade = Fade;
    FPendingFadeTime = AFadeTime;
    // Why no emitter call here: starting the current sound below sets the source first, so the
    // emitter never registers with the sound it played before.
  } else {
    if (FEmitter)
      FEmitter->SetPlaying(false, Fade, AFadeTime);
    // Stopping moves on to the next sound, so the next start does not repeat this one: of three
    // sounds, index 2 is followed by 0.
    const Integer Next = ActiveSoundIndex() + 1;
    SetActiveSoundIndex(Next < FSounds->Count() ? Next : 0);
  }
  StartCurrentSound();
}

// The flag is kept even without an emitter, and StartCurrentSound passes it on when one plays
// later.
void TXAmbientThreadItem::SetMute(bool AValue)
{
  FMute = AValue;
  if (FEmitter)
    FEmitter->SetMute(AValue);
}

void TXAmbientThreadItem::SetPause(bool AValue)
{
  FPause = AValue;
  if (FEmitter)
    FEmitter->SetPause(AValue);
}

void TXAmbientThreadItem::SetPriority(Integer AValue)
{
  FPriority = AValue;
  if (FEmitter)
    FEmitter->Source()->SetPriority(AValue);
}

void TXAmbientThreadItem::SetUseRange(bool AValue)
{
  if (AValue == FRangeUse)
    return;
  FRangeUse = AValue;
  // Switching the range on starts from silence and lets Advance ease the level up; switching it
  // off gives full volume at once.
  FRangeLevel = AValue ? 0.0f : 255.0f;
  if (FEmitter)
    FEmitter->SetScaleVolume(RangeVolume());
}

// An item of another thread's list is refused, while null is accepted and leaves no current sound.
// A delay still running is not cut short; when it ends, the new item is the one that starts.
void TXAmbientThreadItem::SetActiveSound(TXSoundItem* AItem)
{
  if (AItem == ActiveSound() || (AItem && AItem->Collection() != FSounds.get()))
    return;
  FCurrent = AItem;
  StartCurrentSound();
}

void TXAmbientThreadItem::SetActiveSoundIndex(Integer AIndex)
{
  SetActiveSound(FSounds->GetSoundItem(AIndex));
}

Integer TXAmbientThreadItem::ActiveSoundIndex() const
{
  return FCurrent ? FCurrent->Index() : -1;
}

String TXAmbientThreadItem::GetActiveSoundName() const
{
  return ActiveSound() ? ActiveSound()->SoundName() : String();
}

// A tiny positive value is used instead of 0 because Advance counts down only delays above 0. With
// 0 it would find the emitter stopped and skip to the next sound.
void TXAmbientThreadItem::ResetCurrentDelay()
{
  if (FPlaying && FCurrent && FPendingDelay > 0)
    FPendingDelay = 0.0001;
}

void TXAmbientThreadItem::Advance(Double ADeltaTime)
{
  if (!FPlaying || !FCurrent)
    return;
  // A delay of 0.5 with steps of 0.2 leaves 0.3, then 0.1, and the third step starts the sound.
  // The return keeps the emitter from being tested for its end in that same step.
  if (FPendingDelay > 0) {
    FPendingDelay -= ADeltaTime;
    if (FPendingDelay <= 0) {
      FPendingDelay = -1;
      StartCurrentSound();
    }
    return;
  }
  if (FRangeUse && FCollection && FCollection->HasCameraHeight()) {
    // Each step covers the share ADeltaTime of the distance left: from 0 towards 255, steps of 0.1
    // give 25.5 and then 48.45. The clamp to 1 keeps a long frame from overshooting.
    const Single Target = AmbientRangeTarget(FCollection->CameraHeight(), FRangeLow, FRangeHigh) * 255.0f;
    FRangeLevel += (Target - FRangeLevel) * Single(std::clamp(ADeltaTime, 0.0, 1.0));
  }
  if (!FEmitter)
    return;
  if (FEmitter->Playing()) {
    TXSoundItem* Sound = ActiveSound();
    // A copy is needed, since StartCurrentSound clears the flags on the item and they are tested
    // again below.
    const TQVRSoundSourceChanges Changes = Sound->Changes();
    if (Changes.Contains(sscSample)) {
      FEmitter->SetPlaying(false);
      FEmitter->Source()->SetSoundName(Sound->SoundName());
      StartCurrentSound();
    } else if (Changes.Contains(sscStatus)) {
      FEmitter->Source()->SetVolume(Sound->Volume());
      FEmitter->Source()->SetFrequency(Sound->Frequency());
    }
    if (!Changes.Empty()) {
      Sound->SetChanges({});
      // An edited delay may have crossed the seamless limit, so the loop count is set again.
      SetLoops(FLoops);
    }
    FEmitter->SetScaleVolume(RangeVolume());
    return;
  }
  // The sound has ended and the thread does not loop. SetPlaying also selects the following sound,
  // which the next start will play.
  if (!FLoops) {
    SetPlaying(false);
    return;
  }
  const Integer Next = ActiveSoundIndex() + 1;
  // Assigned directly, because SetActiveSound would start the sound before its delay is set and
  // would ignore a lone sound that follows itself.
  FCurrent = FSounds->GetSoundItem(Next < FSounds->Count() ? Next : 0);
  FPendingDelay = ActiveSound() && ActiveSound()->Delay() > 0 ? ActiveSound()->Delay() : -1;
  StartCurrentSound();
}

// A playing thread starts its current sound anew on the new camera unless a delay is pending. Null
// just removes the emitter; the thread then stays at its current sound.
void TXAmbientThreadItem::BindEmitter(TQVRCamera* ACamera)
{
  delete FEmitter;
  FEmitter = nullptr;
  FEmitterCamera = ACamera;
  if (!ACamera)
    return;
  FEmitter = CreateCameraSoundEmitter(ACamera);
  TXSoundLibrary* Library = FCollection ? FCollection->SoundLibrary() : nullptr;
  FEmitter->Source()->SetSoundLibrary(SoundLibraryExists(Library) ? Library : nullptr);
  StartCurrentSound();
}

void TXAmbientThreadItem::CameraFreed(const TComponent* ACamera)
{
  if (ACamera != FEmitterCamera)
    return;
  // Only the pointer is dropped, without the delete that BindEmitter uses, since the emitter goes
  // with its camera.
  FEmitter = nullptr;
  FEmitterCamera = nullptr;
}

// The count already includes the new item. A second sound ends seamless looping, and the first one
// becomes the current sound.
void TXAmbientThreadItem::SoundAdded(TCollectionItem* AItem)
{
  SetLoops(FLoops);
  if (FSounds->Count() == 1)
    FCurrent = AItem;
}

void TXAmbientThreadItem::SoundRemoved(TCollectionItem* AItem)
{
  if (FCollection && FCollection->Clearing())
    return;
  // The item being removed is still counted and still has its index, so a count of 2 means that
  // one sound will remain.
  const Integer Count = FSounds->Count();
  if (AItem == FCurrent) {
    if (FEmitter)
      FEmitter->SetPlaying(false);
    const Integer Index = AItem->Index();
    // Of three sounds, removing the current one at index 1 selects index 2. Removing the last
    // selects index 0 if the thread loops; otherwise no sound is current.
    TCollectionItem* Next = nullptr;
    if (Count > 1) {
      if (Index + 1 < Count)
        Next = FSounds->Items(Index + 1);
      else if (FLoops)
        Next = FSounds->Items(0);
    }
    FCurrent = Next;
    // Why started here: the next step takes a stopped emitter for a sound that ended and moves on
    // to the sound after the current one, so the one after the removed sound would never play.
    StartCurrentSound();
  }
  // Why the loop flag: a thread that does not loop must not repeat its last sound without end.
  if (Count == 2 && FCurrent && ActiveSound()->Delay() < cAmbientSeamlessDelay && FEmitter && FLoops)
    FEmitter->Source()->SetNbLoops(2);
}

// Called for fading threads, whose sample must stay available until the fade is over.
void TXAmbientThreadItem::RequestEmitterSample()
{
  if (!FEmitter)
    return;
  if (TQVRSoundSample* Sample = FEmitter->Source()->GetSample())
    Sample->SetRequested(true);
}

// Playing comes last so that a start already sees the index, mute, pause, priority and loop flag.
// If the thread is stopped and stays so, SetPlaying returns at once and the index just read is not
// moved on.
void TXAmbientThreadItem::ApplyRead(Integer AActiveSoundIndex, bool AMute, bool APause, Integer APriority, bool ALoops,
                                    bool APlaying)
{
  SetActiveSoundIndex(AActiveSoundIndex);
  SetMute(AMute);
  SetPause(APause);
  SetPriority(APriority);
  SetLoops(ALoops);
  SetPlaying(APlaying);
}

// ReadFromStream takes the fields by position, so both must change together, along with the
// minimum sizes at the top. The range level is stored rounded to a byte.
void TXAmbientThreadItem::WriteToStream(TStream* AStream) const
{
  AStream->WriteInteger(FSounds->Count());
  for (Integer I = 0; I < FSounds->Count(); ++I) {
    const TXSoundItem* Sound = FSounds->GetSoundItem(I);
    WriteStreamString(AStream, Sound->SoundName());
    AStream->WriteSingle(Sound->Delay());
    AStream->WriteSingle(Sound->Volume());
    AStream->WriteInteger(Sound->Frequency());
  }
  AStream->WriteInteger(ActiveSoundIndex());
  WriteStreamString(AStream, FName);
  AStream->WriteBoolean(FMute);
  AStream->WriteBoolean(FPause);
  AStream->WriteInteger(FPriority);
  AStream->WriteBoolean(FLoops);
  AStream->WriteBoolean(FPlaying);
  AStream->WriteBoolean(FDeferredDestroying);
  AStream->WriteSingle(FRangeLow);
  AStream->WriteSingle(FRangeHigh);
  AStream->WriteBoolean(FRangeUse);
  AStream->WriteByte(RangeVolume());
}

void TXAmbientThreadItem::ReadFromStream(TStream* AStream)
{
  const Integer SoundCount = AStream->ReadInteger();
  // Checked before the list is cleared and filled, so a damaged count cannot set off a long run of
  // additions.
  CheckAmbientCount(AStream, SoundCount, cAmbientSoundRecordMin, "sounds");
  FSounds->Clear();
  for (Integer I = 0; I < SoundCount; ++I) {
    TXSoundItem* Sound = FSounds->AddSound(ReadStreamString(AStream));
    Sound->SetDelay(AStream->ReadSingle());
    Sound->SetVolume(AStream->ReadSingle());
    Sound->SetFrequency(AStream->ReadInteger());
  }
  // Samples are marked as requested before ApplyRead may start one of them.
  TXSoundLibrary* Library = FCollection ? FCollection->SoundLibrary() : nullptr;
  if (SoundLibraryExists(Library))
    for (Integer I = FSounds->Count() - 1; I >= 0; --I)
      if (TQVRSoundSample* Sample = Library->Samples()->FindSampleByName(FSounds->GetSoundItem(I)->SoundName()))
        Sample->SetRequested(true);
  const Integer Active = AStream->ReadInteger();
  FName = ReadStreamString(AStream);
  const bool Mute = AStream->ReadBoolean();
  const bool Pause = AStream->ReadBoolean();
  const Integer Priority = AStream->ReadInteger();
  const bool Loops = AStream->ReadBoolean();
  const bool Playing = AStream->ReadBoolean();
  FDeferredDestroying = AStream->ReadBoolean();
  FRangeLow = AStream->ReadSingle();
  FRangeHigh = AStream->ReadSingle();
  FRangeUse = AStream->ReadBoolean();
  // The range fields are set directly, since SetUseRange would reset the level to 0 or 255 and
  // lose the saved volume.
  FRangeLevel = AStream->ReadByte();
  ApplyRead(Active, Mute, Pause, Priority, Loops, Playing);
}

// Holds the same values as the map record, but under key names; only the order of the sounds
// matters, as it is the order of play.
void TXAmbientThreadItem::WriteToParserStruct(TQVRParserStruct* AStruct) const
{
  TQVRParserStruct* List = AStruct->ForceKey("SoundCollection");
  for (Integer I = 0; I < FSounds->Count(); ++I) {
    const TXSoundItem* Sound = FSounds->GetSoundItem(I);
    TQVRParserStruct* S = List->ForceKey("*");
    S->SetValue("SoundName", Sound->SoundName());
    S->SetFloatValue("Delay", Sound->Delay());
    S->SetFloatValue("Volume", Sound->Volume());
    S->SetIntValue("Frequency", Sound->Frequency());
  }
  AStruct->SetIntValue("ActiveSoundIndex", ActiveSoundIndex());
  AStruct->SetValue("ThreadName", FName);
  AStruct->SetBoolValue("Mute", FMute);
  AStruct->SetBoolValue("Pause", FPause);
  AStruct->SetIntValue("Priority", FPriority);
  AStruct->SetBoolValue("Loops", FLoops);
  AStruct->SetBoolValue("Playing", FPlaying);
  AStruct->SetBoolValue("DeferredDestroying", FDeferredDestroying);
  AStruct->SetFloatValue("RangeLow", FRangeLow);
  AStruct->SetFloatValue("RangeHigh", FRangeHigh);
  AStruct->SetBoolValue("RangeUse", FRangeUse);
  AStruct->SetByteValue("RangeVolume", RangeVolume());
}

void TXAmbientThreadItem::ReadFromParserStruct(const TQVRParserStruct* AStruct)
{
  FSounds->Clear();
  if (const TQVRParserStruct* List = AStruct->FindKey("SoundCollection"))
    for (int I = 0; I < List->Count(); ++I) {
      const TQVRParserStruct* S = List->Items(I);
      TXSoundItem* Sound = FSounds->AddSound(S->GetValue("SoundName", String()));
      Sound->SetDelay(S->GetFloatValue("Delay", 0));
      Sound->SetVolume(S->GetFloatValue("Volume", 0));
      Sound->SetFrequency(S->GetIntValue("Frequency", 0));
    }
  FName = AStruct->GetValue("ThreadName", String());
  const bool Mute = AStruct->GetBoolValue("Mute", false);
  const bool Pause = AStruct->GetBoolValue("Pause", false);
  const Integer Priority = AStruct->GetIntValue("Priority", 0);
  const bool Loops = AStruct->GetBoolValue("Loops", false);
  const bool Playing = AStruct->GetBoolValue("Playing", false);
  FDeferredDestroying = AStruct->GetBoolValue("DeferredDestroying", false);
  FRangeLow = AStruct->GetFloatValue("RangeLow", 0);
  FRangeHigh = AStruct->GetFloatValue("RangeHigh", 0);
  FRangeUse = AStruct->GetBoolValue("RangeUse", false);
  FRangeLevel = AStruct->GetByteValue("RangeVolume", 0);
  // Without a stored index no sound is current, and if the thread is to play, SetPlaying picks the
  // first one.
  ApplyRead(AStruct->GetIntValue("ActiveSoundIndex", -1), Mute, Pause, Priority, Loops, Playing);
}

// TXAmbientThreadCollection

TXAmbientThreadCollection::TXAmbientThreadCollection() : FCameraWatch(std::make_unique<TXAmbientCameraWatch>(this)) {}

TXAmbientThreadCollection::~TXAmbientThreadCollection()
{
  // Handlers run first, while the threads still exist. The lists are then emptied directly, so
  // nothing is left to fade.
  OnDestroy.RunAll();
  FClearing = true;
  FThreads.clear();
  FFading.clear();
}

// Copying is not supported: a call only reaches the debug assertion and changes nothing.
void TXAmbientThreadCollection::Assign(const TXAmbientThreadCollection* ASource)
{
  (void)ASource;
  DebugAssert(false, String());
}

TXAmbientThreadItem* TXAmbientThreadCollection::AddThread(const String& AName)
{
  FThreads.push_back(std::make_unique<TXAmbientThreadItem>(this));
  TXAmbientThreadItem* Thread = FThreads.back().get();
  if (!AName.empty())
    Thread->SetThreadName(AName);
  // Without a listener the thread gets no emitter until SetListener supplies a camera.
  Thread->BindEmitter(FListener);
  return Thread;
}

TXAmbientThreadItem* TXAmbientThreadCollection::GetThread(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < GetThreadCount() ? FThreads[size_t(AIndex)].get() : nullptr;
}

TXAmbientThreadItem* TXAmbientThreadCollection::FindThreadByName(const String& AName) const
{
  for (const auto& T : FThreads)
    if (SameText(T->ThreadName(), AName))
      return T.get();
  return nullptr;
}

Integer TXAmbientThreadCollection::IndexOfThread(const TXAmbientThreadItem* AThread) const
{
  for (size_t I = 0; I < FThreads.size(); ++I)
    if (FThreads[I].get() == AThread)
      return Integer(I);
  return -1;
}

void TXAmbientThreadCollection::DeleteThread(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= GetThreadCount())
    return;
  // Taken out of the list first, so lookups and Advance no longer meet it. Unless it is kept for
  // fading, the thread is freed when this method returns.
  std::unique_ptr<TXAmbientThreadItem> Thread = std::move(FThreads[size_t(AIndex)]);
  FThreads.erase(FThreads.begin() + AIndex);
  if (!Thread->FDeferredDestroying || !Thread->FPlaying)
    return;
  Thread->FBeingDestroyed = true;
  Thread->FName = "@DDS";
  // Stopping also selects the next sound but leaves the source alone, so the sample requested
  // afterwards is still the one fading out.
  Thread->SetPlaying(false, true, cAmbientDeferredFadeTime);
  Thread->RequestEmitterSample();
  FFading.push_back(std::move(Thread));
}

void TXAmbientThreadCollection::Clear()
{
  FClearing = true;
  // Runs backwards because each deletion shifts the threads after it.
  for (Integer I = GetThreadCount() - 1; I >= 0; --I)
    DeleteThread(I);
  FClearing = false;
  // Why again for the older ones: the library's unload before a map is read may come after the
  // clear that let them go; the map's own clear then asks once more to keep their samples.
  for (const auto& T : FFading)
    T->RequestEmitterSample();
}

// A thread without an emitter, for instance after its camera was freed, has nothing left to fade
// and goes too.
void TXAmbientThreadCollection::FreeFadedThreads()
{
  std::erase_if(FFading, [](const std::unique_ptr<TXAmbientThreadItem>& T) {
    return !T->Emitter() || !T->Emitter()->Playing();
  });
}

void TXAmbientThreadCollection::CameraFreed(const TComponent* ACamera)
{
  for (const auto& T : FThreads)
    T->CameraFreed(ACamera);
  // Fading threads may still hold an emitter on this camera, so they must be told as well.
  for (const auto& T : FFading)
    T->CameraFreed(ACamera);
  if (ACamera == FListener)
    FListener = nullptr;
}

// The notification must be requested for each new camera, or its end would leave dangling
// emitters. Fading threads are not rebound and finish on the camera they had.
void TXAmbientThreadCollection::SetListener(TQVRCamera* ACamera)
{
  if (ACamera == FListener)
    return;
  FListener = ACamera;
  if (FListener)
    FListener->FreeNotification(FCameraWatch.get());
  for (Integer I = GetThreadCount() - 1; I >= 0; --I)
    FThreads[size_t(I)]->BindEmitter(FListener);
}

// Threads without an emitter need nothing here, as BindEmitter asks the collection for the
// library. Fading threads keep the one they play from.
void TXAmbientThreadCollection::SetSoundLibrary(TXSoundLibrary* ALibrary)
{
  if (ALibrary == FSoundLibrary)
    return;
  FSoundLibrary = ALibrary;
  for (const auto& T : FThreads)
    if (T->Emitter())
      T->Emitter()->Source()->SetSoundLibrary(ALibrary);
}

// Faded threads are freed first. The index is checked again on each pass in case a step has
// shortened the list.
void TXAmbientThreadCollection::Advance(Double ADeltaTime)
{
  FreeFadedThreads();
  for (Integer I = GetThreadCount() - 1; I >= 0; --I)
    if (I < GetThreadCount())
      FThreads[size_t(I)]->Advance(ADeltaTime);
}

// Fading threads are not saved, as they no longer count as part of the list.
void TXAmbientThreadCollection::SaveToMapStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteInteger(GetThreadCount());
  for (const auto& T : FThreads)
    T->WriteToStream(AStream);
}

// The old threads go before the first read. If the record is short or a count cannot fit, the
// threads read so far are removed and the error is passed on, so a half-read list never remains.
void TXAmbientThreadCollection::LoadFromMapStream(TStream* AStream)
{
  if (!AStream)
    return;
  Clear();
  try {
    const Integer Count = AStream->ReadInteger();
    CheckAmbientCount(AStream, Count, cAmbientThreadRecordMin, "threads");
    for (Integer I = 0; I < Count; ++I)
      AddThread()->ReadFromStream(AStream);
  } catch (...) {
    Clear();
    throw;
  }
}

void TXAmbientThreadCollection::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  for (const auto& T : FThreads)
    T->WriteToParserStruct(AStruct->ForceKey("*"));
}

// A null struct still empties the collection.
void TXAmbientThreadCollection::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  Clear();
  if (!AStruct)
    return;
  for (int I = 0; I < AStruct->Count(); ++I)
    AddThread()->ReadFromParserStruct(AStruct->Items(I));
}
