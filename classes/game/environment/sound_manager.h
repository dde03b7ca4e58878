// sound_manager.h - the project's front to the sound system: it owns the one sound output, activates
// it, forwards settings to it, reads the sound configuration the resource configuration names and
// passes each frame's progress to the active manager. Getters read the globally active manager and
// answer defaults while none is active. Main thread only. The output is owned; the listener is not.
#pragma once

#include <memory>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/sound/sound_samples.h"
#include "rtl/destroy_hooks.h"

class TQVRBaseSceneObject;
class TQVRSMFMOD;
class TQVRSoundManager;
struct TQVRSoundGroup;

enum TXSoundManagerInterface : Byte { smiNone, smiMOD, smiBASS, smiOPENAL };
inline constexpr const char* SoundManagerInterfaceNames[] = {"smiNone", "smiMOD", "smiBASS", "smiOPENAL"};

class TXSoundManager
{
public:
  // Creates the output, sets the master volume 1 and 32 channels and activates it.
  TXSoundManager();
  // Deactivates the active manager, when there is one, then frees the output.
  ~TXSoundManager();
  TXSoundManager(const TXSoundManager&) = delete;
  TXSoundManager& operator=(const TXSoundManager&) = delete;

  TQVRSMFMOD* Output() const { return FOutput.get(); }
  // The globally active manager; nullptr when none.
  TQVRSoundManager* GetActiveManager() const;
  // smiMOD while the owned output is the active manager; any value activates it.
  TXSoundManagerInterface GetSoundManagerInterface() const;
  void SetSoundManagerInterface(TXSoundManagerInterface AValue);
  bool GetActive() const;
  // Switches the active manager; nothing while none is active.
  void SetActive(bool AValue);

  Integer GetMaxChannels() const;              // 8 while none is active
  void SetMaxChannels(Integer AValue);
  Single GetMasterVolume() const;              // 0 while none is active
  void SetMasterVolume(Single AValue);
  TQVRSoundEnvironment GetEnvironment() const;
  void SetEnvironment(TQVRSoundEnvironment AValue);
  Integer GetOutputFrequency() const;
  void SetOutputFrequency(Integer AValue);
  Single GetUpdateFrequency() const;
  void SetUpdateFrequency(Single AValue);
  Single GetDistanceFactor() const;
  void SetDistanceFactor(Single AValue);
  Single GetRollOffFactor() const;
  void SetRollOffFactor(Single AValue);
  Single GetDopplerFactor() const;
  void SetDopplerFactor(Single AValue);
  Single GetHeightFactor() const;
  void SetHeightFactor(Single AValue);
  Single GetScaleFactor() const;
  void SetScaleFactor(Single AValue);

  // The scene object the output hears from (a camera); nullptr for none. The output forgets it
  // when it is freed.
  TQVRBaseSceneObject* Listener() const;
  void SetListener(TQVRBaseSceneObject* AValue);
  void SetSoundGroup(Integer AIndex, const TQVRSoundGroup& AGroup);
  // The active manager's progress; nothing while none is active.
  void Advance(const TQVRProgressTimes& ATimes);
  // The sound configuration: HeightFactor and ScaleFactor (kept when missing) and the sound groups of
  // "groups" (a child's name is its index, "enabled" and "power" its settings). A missing or empty
  // file changes nothing.
  void LoadConfig(const String& AFileName);

  // Run first when the manager goes.
  TDestroyHooks OnDestroy;

private:
  std::unique_ptr<TQVRSMFMOD> FOutput;
};
