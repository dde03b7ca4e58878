// players.cpp - the players list.
#include "game/players/players.h"

#include "rtl/format.h"
#include "rtl/strings.h"

TXPlayers::~TXPlayers()
{
  ClearPlayers();
}

void TXPlayers::ClearPlayers()
{
  // Why in reverse: later players may refer to earlier ones as friends or enemies.
  while (!FPlayers.empty()) {
    FPlayers.pop_back();
    FPeers.pop_back();
  }
}

TXPlayer* TXPlayers::AddPlayer()
{
  auto P = std::make_unique<TXPlayer>();
  P->Name = Format("Player%d", Count());
  P->Enabled = true;
  P->SetPlayerIndex(Count());
  P->SetRaces(Races);
  P->SetWorld(World);
  P->SetSpacePartition(SpacePartition);
  P->SetDateTimeManager(DateTimeManager);
  P->SetTerrain(Terrain);
  P->SoundLibraries = SoundLibraries;
  P->PFXSourceLibrary = PFXSourceLibrary;
  P->MaterialInterfaces = MaterialInterfaces;
  P->DecalManager = DecalManager;
  P->SeasonSet = SeasonSet;
  P->SetPeers(&FPeers);
  P->SetPlayers(this);
  FPeers.push_back(P.get());
  return FPlayers.emplace_back(std::move(P)).get();
}

TXPlayer* TXPlayers::FindPlayerByName(const String& AName) const
{
  for (TXPlayer* P : FPeers)
    if (SameText(P->Name, AName))
      return P;
  return nullptr;
}

TXPlayer* TXPlayers::GetPlayer(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FPeers[size_t(AIndex)] : nullptr;
}
