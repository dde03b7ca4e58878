// sample_players.h - the project's side of a players list for tools, benchmarks and tests that run
// players without a project: the mode, the frame time, whether this node decides (false: a replay
// plays) and the scenario's mode, as plain settings; everything else does nothing. Main thread.
#pragma once

#include "game/players/players.h"

class TXSamplePlayersServices : public TXPlayersServices
{
public:
  TXProjectMode ProjectMode() const override { return Mode; }
  Double NewTime() const override { return Time; }
  bool IsLocalAuthority() const override { return LocalAuthority; }
  void AdvanceScenarioList(const TQVRProgressTimes&) override {}
  TXScenarioProgressMode ScenarioProgressMode() const override { return ScenarioMode; }
  void RecordGroupAction(TXGroup*) override {}
  void EndGroupAction() override {}
  void PlayerDeleting(TXPlayer*) override {}
  void GroupDeleting(TXGroup*) override {}
  void GameObjectLeaving(TXGameObject*) override {}

  TXProjectMode Mode = pmRun;
  Double Time = 0;
  bool LocalAuthority = true;
  TXScenarioProgressMode ScenarioMode = TXScenarioProgressMode::spmNone;
};
