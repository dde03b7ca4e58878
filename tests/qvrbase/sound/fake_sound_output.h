// fake_sound_output.h - a sound manager whose output records what it is asked and whose channels
// advance at a fixed rate with the manager's time; samples are named by their length in frames.
#pragma once

#include <cmath>
#include <map>
#include <memory>
#include <string>

#include "qvrbase/sound/sound_manager.h"

constexpr Integer cFakeRate = 1000;         // frames per second of every fake sample

class TFakeData : public TQVRDataSampleBase
{
public:
  explicit TFakeData(Integer AFrames) : Frames(AFrames) { Sampling()->SetFrequency(cFakeRate); }
  Integer Frames;
};

// Records what the manager asks of an output; channels advance at the fake rate with manager time.
class TFakeOutput : public TQVRSoundManager
{
public:
  struct TChannel { Integer StartPosition = 0; Single StartTime = 0; };

  bool IsNativeSample(const TQVRDataSampleBase* ASample) const override
  {
    return dynamic_cast<const TFakeData*>(ASample) != nullptr;
  }
  void LoadSample(TQVRSoundSample* ASample) override
  {
    ++Loads;
    if (!ASample->Path().empty())
      ASample->SetDataSample(std::make_unique<TFakeData>(std::stoi(ASample->Path())));
  }
  void PlaySource(TQVRBSoundEmitter* AEmitter) override
  {
    if (RefuseChannels)
      return;
    const Integer C = ++LastChannel;
    Channels[C] = {0, CurrentTime()};
    Log += "play ";
    SetEmitterChannel(AEmitter, C);
  }
  void StopSource(TQVRBSoundEmitter* AEmitter) override
  {
    if (AEmitter->Channel())
      Log += "stop ";
    Channels.erase(AEmitter->Channel());
    ClearEmitterChannel(AEmitter);
  }
  void SetSourcePlayPosition(TQVRBSoundEmitter* AEmitter, Integer APosition) override
  {
    Channels[AEmitter->Channel()] = {APosition, CurrentTime()};
  }
  Integer GetSourcePlayPosition(TQVRBSoundEmitter* AEmitter) override
  {
    const TChannel& C = Channels[AEmitter->Channel()];
    return C.StartPosition + Integer(std::lround((CurrentTime() - C.StartTime) * cFakeRate));
  }
  Integer GetSourceSampleLength(TQVRBSoundEmitter* AEmitter) override
  {
    const TQVRSoundSample* S = AEmitter->Source()->GetSample();
    const auto* D = S ? dynamic_cast<const TFakeData*>(S->DataSample()) : nullptr;
    return D ? D->Frames : 0;
  }
  // A one-shot channel that ran past its sample's end is over, as on a real output.
  void UpdateSource(TQVRBSoundEmitter* AEmitter) override
  {
    if (AEmitter->Source()->NbLoops() <= 1 && GetSourcePlayPosition(AEmitter) >= GetSourceSampleLength(AEmitter)) {
      RemoveEmitter(AEmitter);
      return;
    }
    AEmitter->ComputeVolume(ListenerPosition(), Volumes[AEmitter]);
    TQVRSoundManager::UpdateSource(AEmitter);
  }
  void PauseVolumeGroup(TQVRSoundVolumeGroup AGroup) override
  {
    ++GroupPauses;
    TQVRSoundManager::PauseVolumeGroup(AGroup);
  }

  // One update at ATime seconds.
  void UpdateAt(Double ATime)
  {
    SetUpdateFrequency(60);
    Advance({1.0, ATime});
  }

  std::map<Integer, TChannel> Channels;
  std::map<TQVRBSoundEmitter*, Integer> Volumes;
  Integer LastChannel = 0;
  Integer Loads = 0;
  Integer GroupPauses = 0;
  bool RefuseChannels = false;
  String Log;
};
