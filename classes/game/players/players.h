// players.h - the players of a map: the list owns them, gives each new one the map's managers and
// its peers, and finds them by name. It knows the project it belongs to, and the map's GUI mini-map
// is reached through it. Owned by the project. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/players/player.h"

class TXMiniMap;
class TXProject;

class TXPlayers
{
public:
  TXPlayers() = default;
  ~TXPlayers();
  TXPlayers(const TXPlayers&) = delete;
  TXPlayers& operator=(const TXPlayers&) = delete;

  // The managers every player added from now on gets (not owned).
  TXRaces* Races = nullptr;
  TXWorld* World = nullptr;
  TXSpacePartition* SpacePartition = nullptr;
  TXDateTimeManager* DateTimeManager = nullptr;
  TXTerrain* Terrain = nullptr;
  TXMiniMap* MiniMap = nullptr;
  TXSoundLibraryCollection* SoundLibraries = nullptr;
  TXPFXSourceLibrary* PFXSourceLibrary = nullptr;
  TXMaterialLibraryInterfaceCollection* MaterialInterfaces = nullptr;
  TXDecalManager* DecalManager = nullptr;
  TXSeasonSet* SeasonSet = nullptr;

  TXProject* Project() const { return FProject; }
  void SetProject(TXProject* AValue) { FProject = AValue; }
  TXRaces* GetRaces() const { return Races; }
  // A new player named "Player" and its number, enabled, with the managers and the peers.
  TXPlayer* AddPlayer();
  // The first player of that name in any case; nil when none.
  TXPlayer* FindPlayerByName(const String& AName) const;
  Integer Count() const { return Integer(FPlayers.size()); }
  Integer GetPlayerCount() const { return Count(); }
  // Deletes every player, the last first.
  void ClearPlayers();
  TXPlayer* GetPlayer(Integer AIndex) const;   // nil outside the list
  const std::vector<TXPlayer*>& Peers() const { return FPeers; }

private:
  TXProject* FProject = nullptr;               // not owned
  std::vector<std::unique_ptr<TXPlayer>> FPlayers;
  std::vector<TXPlayer*> FPeers;
};
