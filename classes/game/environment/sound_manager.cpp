/*
 * Puts the game's sound settings in front of one FMOD output, which it owns and switches on at
 * construction. Setters for single settings write to that output directly, while getters ask
 * whichever sound manager is active and give a fixed default when there is none. A value just set
 * is therefore read back only while the own output is the active one. LoadConfig goes through the
 * same setters.
 */
#include "game/environment/sound_manager.h"

#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/fmod/sm_fmod.h"
#include "qvrbase/sound/sound_manager.h"

TXSoundManager::TXSoundManager() : FOutput(std::make_unique<TQVRSMFMOD>())
{
  SetMasterVolume(1);
  // Set before activation because FMOD takes its channel count when it is initialised.
  FOutput->SetMaxChannels(32);
  FOutput->SetActive(true);
  // Activation can fail, for instance without a sound device. That is only logged: the object
  // stays usable, and its setters still reach FOutput.
  if (!FOutput->Active())
    DebugErrorLog("TXSoundManager: no sound output: " + FOutput->ActivationError());
}

TXSoundManager::~TXSoundManager()
{
  // The hooks run first, while the output still exists and is active. FOutput itself is destroyed
  // only after this body, by which time it no longer points to a listener.
  OnDestroy.RunAll();
  if (TQVRSoundManager* Active = GetActiveSoundManager())
    Active->SetActive(false);
  FOutput->SetListener(nullptr);
}

TQVRSoundManager* TXSoundManager::GetActiveManager() const
{
  return GetActiveSoundManager();
}

TXSoundManagerInterface TXSoundManager::GetSoundManagerInterface() const
{
  // Compares with the own output, so another manager being active also gives smiNone.
  return GetActiveSoundManager() == FOutput.get() ? smiMOD : smiNone;
}

void TXSoundManager::SetSoundManagerInterface(TXSoundManagerInterface AValue)
{
  (void)AValue;
  // There is one output to choose, so the value plays no part and each call activates it.
  FOutput->SetActive(true);
}

bool TXSoundManager::GetActive() const
{
  const TQVRSoundManager* Active = GetActiveSoundManager();
  return Active && Active->Active();
}

void TXSoundManager::SetActive(bool AValue)
{
  // Acts on the active manager only. With none active the call does nothing, even for true;
  // SetSoundManagerInterface reaches FOutput directly.
  if (TQVRSoundManager* Active = GetActiveSoundManager())
    Active->SetActive(AValue);
}

namespace {

// The highest index LoadConfig accepts: 1023 is stored, 1024 is skipped.
constexpr Integer cMaxSoundGroupIndex = 1023;

// Calls the given getter on the active manager. T is deduced from the default as well, so the
// default must have the getter's exact type: 0.0f for a Single, not 0.
template <class T, class TGetter>
T SoundManagerRead(TGetter AGetter, T ADefault)
{
  const TQVRSoundManager* Active = GetActiveSoundManager();
  return Active ? (Active->*AGetter)() : ADefault;
}

} // namespace

// With no active manager this answers 8, not the 32 the constructor gave to FOutput.
Integer TXSoundManager::GetMaxChannels() const { return SoundManagerRead(&TQVRSoundManager::MaxChannels, 8); }
void TXSoundManager::SetMaxChannels(Integer AValue) { FOutput->SetMaxChannels(AValue); }
Single TXSoundManager::GetMasterVolume() const { return SoundManagerRead(&TQVRSoundManager::MasterVolume, 0.0f); }
void TXSoundManager::SetMasterVolume(Single AValue) { FOutput->SetMasterVolume(AValue); }
TQVRSoundEnvironment TXSoundManager::GetEnvironment() const
{
  return SoundManagerRead(&TQVRSoundManager::Environment, seDefault);
}
void TXSoundManager::SetEnvironment(TQVRSoundEnvironment AValue) { FOutput->SetEnvironment(AValue); }
Integer TXSoundManager::GetOutputFrequency() const
{
  return SoundManagerRead(&TQVRSoundManager::OutputFrequency, 44100);
}
void TXSoundManager::SetOutputFrequency(Integer AValue) { FOutput->SetOutputFrequency(AValue); }
Single TXSoundManager::GetUpdateFrequency() const
{
  return SoundManagerRead(&TQVRSoundManager::UpdateFrequency, 10.0f);
}
void TXSoundManager::SetUpdateFrequency(Single AValue) { FOutput->SetUpdateFrequency(AValue); }
Single TXSoundManager::GetDistanceFactor() const
{
  return SoundManagerRead(&TQVRSoundManager::DistanceFactor, 1.0f);
}
void TXSoundManager::SetDistanceFactor(Single AValue) { FOutput->SetDistanceFactor(AValue); }
Single TXSoundManager::GetRollOffFactor() const { return SoundManagerRead(&TQVRSoundManager::RollOffFactor, 1.0f); }
void TXSoundManager::SetRollOffFactor(Single AValue) { FOutput->SetRollOffFactor(AValue); }
Single TXSoundManager::GetDopplerFactor() const { return SoundManagerRead(&TQVRSoundManager::DopplerFactor, 1.0f); }
void TXSoundManager::SetDopplerFactor(Single AValue) { FOutput->SetDopplerFactor(AValue); }
Single TXSoundManager::GetHeightFactor() const { return SoundManagerRead(&TQVRSoundManager::HeightFactor, 1.0f); }
void TXSoundManager::SetHeightFactor(Single AValue) { FOutput->SetHeightFactor(AValue); }
Single TXSoundManager::GetScaleFactor() const { return SoundManagerRead(&TQVRSoundManager::ScaleFactor, 1.0f); }
void TXSoundManager::SetScaleFactor(Single AValue) { FOutput->SetScaleFactor(AValue); }

TQVRBaseSceneObject* TXSoundManager::Listener() const
{
  // The cast gives the default the pointer type; a bare nullptr would make T a std::nullptr_t.
  return SoundManagerRead(&TQVRSoundManager::Listener, static_cast<TQVRBaseSceneObject*>(nullptr));
}

void TXSoundManager::SetListener(TQVRBaseSceneObject* AValue)
{
  FOutput->SetListener(AValue);
}

void TXSoundManager::SetSoundGroup(Integer AIndex, const TQVRSoundGroup& AGroup)
{
  FOutput->SetSoundGroup(AIndex, AGroup);
}

void TXSoundManager::Advance(const TQVRProgressTimes& ATimes)
{
  if (TQVRSoundManager* Active = GetActiveSoundManager())
    Active->Advance(ATimes);
}

void TXSoundManager::LoadConfig(const String& AFileName)
{
  TQVRParserEx Document;
  // An empty name, an unreadable file or one without sections leaves the present settings alone,
  // without a log entry. Only the first section is read.
  if (AFileName.empty() || !Document.LoadFromFile(AFileName) || Document.Count() == 0)
    return;
  const TQVRParserStruct* Section = Document.Section(0);
  // A missing height factor is 0: vertical offsets then no longer count for distances.
  SetHeightFactor(Section->GetFloatValue("HeightFactor", 0));
  // Why the own value as default: a scale factor of 0 would put every 3D sound at the listener.
  SetScaleFactor(Section->GetFloatValue("ScaleFactor", FOutput->ScaleFactor()));
  // Null when the section has no groups; the loop condition then ends it at once.
  const TQVRParserStruct* Groups = Section->FindKey("groups");
  for (Integer I = 0; Groups && I < Groups->Count(); ++I) {
    const TQVRParserStruct* Item = Groups->Items(I);
    Integer Index = 0;
    // The item's name is its group number: "5" gives 5, while "music" or "-3" gives 0. Index is
    // reset here because a negative number parses without error.
    if (!TQVRDC_Integer::TextToValue(Item->Name(), Index) || Index < 0)
      Index = 0;
    // Why the bound: the index sizes the group table, and a file must not make it huge.
    if (Index > cMaxSoundGroupIndex) {
      DebugErrorLog(AFileName + ": sound group " + Item->Name() + " is beyond " +
                    std::to_string(cMaxSoundGroupIndex));
      continue;
    }
    // Made anew for each item, so a missing key means disabled or a power of 0, not the value of
    // the item before.
    TQVRSoundGroup Group;
    Group.Enabled = Item->GetBoolValue("enabled", false);
    Group.Power = Item->GetFloatValue("power", 0);
    SetSoundGroup(Index, Group);
  }
}
