// ambient_threads.h - ambient sound threads: named sequences of sounds, each with its delay, volume
// and frequency, played one after the other through one sound emitter on the listener camera, with
// a volume curve over the camera's height and a fade-out across a map change. The map's collection
// owns its threads, and holds aside the threads it let go while they fade out; a thread owns its
// sounds and its emitter (which lives in the camera's behaviours). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/script_host/handles.h"
#include "qvrbase/sound/sound_samples.h"
#include "rtl/collection.h"
#include "rtl/destroy_hooks.h"

class TQVRBSoundEmitter;
class TQVRCamera;
class TQVRParserStruct;
class TStream;
class TXAmbientCameraWatch;
class TXAmbientThreadCollection;
class TXAmbientThreadItem;
class TXSoundLibrary;

// The classes scripts know threads and their sounds by.
extern const TXHandleClass XHandleClassAmbientThread;
extern const TXHandleClass XHandleClassAmbientSound;

class TXSoundItem : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  explicit TXSoundItem(TCollection* ACollection);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // From another sound item: the four values.
  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override { return FSoundName; }

  // The sample's Name in the thread's library; a different text adds sscSample.
  const String& SoundName() const { return FSoundName; }
  void SetSoundName(const String& AValue);
  // Seconds before the sound starts; negative values become 0.
  Single Delay() const { return FDelay; }
  void SetDelay(Single AValue);
  Single Volume() const { return FVolume; }
  void SetVolume(Single AValue);
  Integer Frequency() const { return FFrequency; }
  void SetFrequency(Integer AValue);
  const TQVRSoundSourceChanges& Changes() const { return FChanges; }
  void SetChanges(const TQVRSoundSourceChanges& AValue) { FChanges = AValue; }
  // The handle scripts know the sound by, made on first request and released with the sound.
  Cardinal Handle() { return FHandle.Get(this, &XHandleClassAmbientSound); }

private:
  TXScriptHandle FHandle;
  String FSoundName;
  Single FDelay = 0;
  Single FVolume = 1.0f;
  Integer FFrequency = -1;
  TQVRSoundSourceChanges FChanges;
};

// The sounds of one thread; additions and removals are reported to it.
class TXSoundCollection : public TCollection
{
public:
  explicit TXSoundCollection(TXAmbientThreadItem* AThread);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXSoundItem* GetSoundItem(Integer AIndex) const;      // nullptr out of range
  // Without regard to case; the first match.
  TXSoundItem* FindSoundByName(const String& AName) const;
  TXSoundItem* AddSound(const String& AName);

protected:
  void Notify(TCollectionItem* AItem, TCollectionNotification AAction) override;

private:
  friend class TXAmbientThreadItem;
  TXAmbientThreadItem* FThread;                          // not owned; nullptr once it goes
};

class TXAmbientThreadItem
{
public:
  // The thread does not join ACollection: TXAmbientThreadCollection::AddThread appends it.
  explicit TXAmbientThreadItem(TXAmbientThreadCollection* ACollection);
  // Frees its emitter (unless the camera took it along) and its sounds.
  virtual ~TXAmbientThreadItem();
  TXAmbientThreadItem(const TXAmbientThreadItem&) = delete;
  TXAmbientThreadItem& operator=(const TXAmbientThreadItem&) = delete;

  const String& ThreadName() const { return FName; }
  void SetThreadName(const String& AValue) { FName = AValue; }
  TXSoundCollection* Sounds() const { return FSounds.get(); }
  TQVRBSoundEmitter* Emitter() const { return FEmitter; }
  TXAmbientThreadCollection* Collection() const { return FCollection; }
  // Its index in the collection, -1 once it has let it go.
  Integer GetIndex() const;
  // The handle scripts know the thread by, made on first request and released with the thread.
  Cardinal Handle() { return FHandle.Get(this, &XHandleClassAmbientThread); }

  bool Playing() const { return FPlaying; }
  // Nothing when AValue equals Playing. A start takes the first sound when there is none, waits its
  // Delay first and fades in when AFade and AFadeTime > 0; a stop fades out the same way and makes
  // the next sound current.
  void SetPlaying(bool AValue, bool AFade = false, Single AFadeTime = 0);
  bool Mute() const { return FMute; }
  void SetMute(bool AValue);
  bool Pause() const { return FPause; }
  void SetPause(bool AValue);
  Integer Priority() const { return FPriority; }
  void SetPriority(Integer AValue);
  bool Loops() const { return FLoops; }
  // Also chooses the emitter's loop mode: one sound without delay loops seamlessly on its channel.
  void SetLoops(bool AValue);
  bool DeferredDestroying() const { return FDeferredDestroying; }
  void SetDeferredDestroying(bool AValue) { FDeferredDestroying = AValue; }
  bool BeingDestroyed() const { return FBeingDestroyed; }

  Single RangeLow() const { return FRangeLow; }
  void SetRangeLow(Single AValue) { FRangeLow = AValue; }
  Single RangeHigh() const { return FRangeHigh; }
  void SetRangeHigh(Single AValue) { FRangeHigh = AValue; }
  bool UseRange() const { return FRangeUse; }
  // On a change the range volume restarts at 0 (on) or 255 (off).
  void SetUseRange(bool AValue);
  // The range factor 0..255 given to the emitter's ScaleVolume.
  Byte RangeVolume() const;
  void SetRangeVolume(Byte AValue) { FRangeLevel = AValue; }

  TXSoundItem* ActiveSound() const { return static_cast<TXSoundItem*>(FCurrent); }
  // Nothing for the current sound or a sound of another thread; else it becomes current and starts.
  void SetActiveSound(TXSoundItem* AItem);
  // The sound at AIndex, none out of range.
  void SetActiveSoundIndex(Integer AIndex);
  Integer ActiveSoundIndex() const;                      // -1 for none
  String GetActiveSoundName() const;
  // A pending delay ends on the next step.
  void ResetCurrentDelay();
  Double PendingDelay() const { return FPendingDelay; }

  // The thread's step of one frame.
  void Advance(Double ADeltaTime);

  // Its own record in the map file's ambient threads record, and in the struct form.
  void WriteToStream(TStream* AStream) const;
  void ReadFromStream(TStream* AStream);
  void WriteToParserStruct(TQVRParserStruct* AStruct) const;
  void ReadFromParserStruct(const TQVRParserStruct* AStruct);

private:
  friend class TXAmbientThreadCollection;
  friend class TXSoundCollection;

  // Plays the current sound unless stopped, waiting or without one.
  void StartCurrentSound();
  // Frees the emitter and makes one on ACamera (none for nullptr).
  void BindEmitter(TQVRCamera* ACamera);
  // ACamera is being freed: an emitter on it went with it.
  void CameraFreed(const TComponent* ACamera);
  void SoundAdded(TCollectionItem* AItem);
  void SoundRemoved(TCollectionItem* AItem);
  // Applies what was read: the current sound, mute, pause, priority, loops, then Playing.
  void ApplyRead(Integer AActiveSoundIndex, bool AMute, bool APause, Integer APriority, bool ALoops, bool APlaying);
  // Marks Requested the sample the emitter's source plays.
  void RequestEmitterSample();

  TXScriptHandle FHandle;
  String FName{"<noname>"};
  std::unique_ptr<TXSoundCollection> FSounds;
  TQVRBSoundEmitter* FEmitter = nullptr;                 // owned; lives in the camera's behaviours
  TQVRCamera* FEmitterCamera = nullptr;                  // the camera FEmitter sits on
  bool FPlaying = false;
  bool FMute = false;
  bool FPause = false;
  bool FLoops = true;
  Integer FPriority = 0;
  bool FDeferredDestroying = false;
  Double FPendingDelay = -1.0;
  TCollectionItem* FCurrent = nullptr;                   // one of FSounds
  TXAmbientThreadCollection* FCollection;                // not owned
  Single FRangeLow = -100.0f;
  Single FRangeHigh = 100.0f;
  bool FRangeUse = false;
  // Why a float: smoothing the byte itself truncates each frame's step and stalls short of 255.
  Single FRangeLevel = 255.0f;
  bool FPendingFade = false;
  Single FPendingFadeTime = 0;
  bool FBeingDestroyed = false;
};

class TXAmbientThreadCollection
{
public:
  TXAmbientThreadCollection();
  // Frees every thread, those fading out included.
  virtual ~TXAmbientThreadCollection();
  TXAmbientThreadCollection(const TXAmbientThreadCollection&) = delete;
  TXAmbientThreadCollection& operator=(const TXAmbientThreadCollection&) = delete;
  // Copying one collection into another is not supported: it reports a failed assertion and copies
  // nothing (the map's setter for its threads calls it).
  virtual void Assign(const TXAmbientThreadCollection* ASource);

  // A new thread named AName ("<noname>" for none), appended, with its emitter on the listener.
  TXAmbientThreadItem* AddThread(const String& AName = String());
  TXAmbientThreadItem* GetThread(Integer AIndex) const;  // nullptr out of range
  Integer GetThreadCount() const { return Integer(FThreads.size()); }
  // Without regard to case; the first in list order.
  TXAmbientThreadItem* FindThreadByName(const String& AName) const;
  Integer IndexOfThread(const TXAmbientThreadItem* AThread) const;
  // Deletes every thread, the last first. A playing thread with DeferredDestroying is let go instead:
  // renamed "@DDS", faded out over 5 s, its sample kept requested; it is freed on the first step after
  // its emitter stopped.
  void Clear();
  void DeleteThread(Integer AIndex);
  // The threads let go and still held while they fade out.
  Integer GetFadingThreadCount() const { return Integer(FFading.size()); }
  bool Clearing() const { return FClearing; }

  // The camera the threads' emitters sit on (forgotten when it is freed, along with the emitters it
  // took). A change moves every thread to a new emitter and starts its current sound.
  TQVRCamera* Listener() const { return FListener; }
  void SetListener(TQVRCamera* ACamera);
  TXSoundLibrary* SoundLibrary() const { return FSoundLibrary; }
  void SetSoundLibrary(TXSoundLibrary* ALibrary);
  // The current camera's height above the terrain, for the range volume; the project sets it.
  void SetCameraHeightQuery(std::function<Single()> AQuery) { FCameraHeight = std::move(AQuery); }
  bool HasCameraHeight() const { return bool(FCameraHeight); }
  Single CameraHeight() const { return FCameraHeight(); }

  // Frees the faded threads, then runs every thread's step, the last first.
  void Advance(Double ADeltaTime);

  // The map file's ambient threads record; nothing for a nil stream. Reading clears first, marks
  // requested the samples the sounds name and throws EReadError for a record that does not fit in
  // the bytes left (the collection is then empty).
  void SaveToMapStream(TStream* AStream) const;
  void LoadFromMapStream(TStream* AStream);
  // One child struct per thread.
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);

  // Run first when the collection goes.
  TDestroyHooks OnDestroy;

private:
  friend class TXAmbientCameraWatch;
  // ACamera is being freed, and with it every emitter on it.
  void CameraFreed(const TComponent* ACamera);
  void FreeFadedThreads();

  std::vector<std::unique_ptr<TXAmbientThreadItem>> FThreads;
  std::vector<std::unique_ptr<TXAmbientThreadItem>> FFading;   // let go, fading out
  TQVRCamera* FListener = nullptr;                             // not owned
  // Watches every camera that has carried an emitter: the fading threads may still sit on an old one.
  std::unique_ptr<TXAmbientCameraWatch> FCameraWatch;
  TXSoundLibrary* FSoundLibrary = nullptr;                     // not owned
  std::function<Single()> FCameraHeight;
  bool FClearing = false;
};
