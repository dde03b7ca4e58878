// players.h - the players of a map. Until players are built the list is empty; it knows the project
// it belongs to. Owned by the project. Main thread only.
#pragma once

#include "rtl/types.h"

class TXProject;

class TXPlayers
{
public:
  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AValue) { FProject = AValue; }
  Integer GetPlayerCount() const { return 0; }
  // Deletes every player.
  void ClearPlayers() {}

private:
  TXProject* FProject = nullptr;               // not owned
};
