// public_server.h - the lobby client's model of what the lobby server reports: the players online
// and the sessions they meet in. The model owns both; a session refers to its members, the first
// of which is its master. Every player is in at most one session, and a session without members,
// or whose master left, is gone. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "rtl/types.h"

class TQVRParserStruct;
class TXLanPublicServerSession;

// The bits of a player's States.
enum TXLanPublicServerClientState : Byte
{
  scsOnline = 0,
  scsSession = 1,
  scsMaster = 2,
  scsPlayed = 3
};

class TXLanPublicServerClient
{
public:
  TXLanPublicServerSession* Session() const { return FSession; }   // not owned; nullptr when in none

  String Nick;
  String Country;
  Integer ID = 0;
  Integer Score = 0;
  Byte States = 0;
  Integer GamesPlayed = 0;
  Integer GamesWin = 0;
  TDateTime LastGame = 0;
  String Info;

  // "Nick", "Country", "ID", "Score", "States" (a child per state name), "GamesPlayed",
  // "GamesWin", "LastGame" (its time of day, "hh:nn:ss"), "Info".
  void SaveToStruct(TQVRParserStruct* AStruct) const;

private:
  friend class TXLanPublicServerSession;
  friend class TXLanPublicServer;
  TXLanPublicServerSession* FSession = nullptr;
};

class TXLanPublicServerSession
{
public:
  String GameName = "<noname>";
  String MapName = "<noname>";
  Integer MaxPlayers = 0;
  Byte BattleField = 0;
  bool FogOfWar = false;
  Integer Money = 0;
  bool Locked = false;
  bool Closed = false;

  // Takes the player out of its old session first.
  void AddMember(TXLanPublicServerClient* APlayer);
  void RemoveMember(TXLanPublicServerClient* APlayer);
  TXLanPublicServerClient* GetMaster() const;       // nullptr without members
  Integer GetMemberCount() const { return Integer(FMembers.size()); }
  TXLanPublicServerClient* GetMember(Integer AIndex) const;
  // "GameName", "MapName", "MaxPlayers", "Money", "Master" (its ID), "Clients" (member count),
  // "Locked", "Closed", "BattleField", "FogOfWar"; nothing without members.
  void SaveToStruct(TQVRParserStruct* AStruct) const;

private:
  friend class TXLanPublicServer;
  std::vector<TXLanPublicServerClient*> FMembers;   // not owned
  class TXLanPublicServer* FServer = nullptr;       // not owned
};

class TXLanPublicServer
{
public:
  TXLanPublicServer();
  ~TXLanPublicServer();
  TXLanPublicServer(const TXLanPublicServer&) = delete;
  TXLanPublicServer& operator=(const TXLanPublicServer&) = delete;

  Integer GetClientCount() const { return Integer(FClients.size()); }
  TXLanPublicServerClient* GetClient(Integer AIndex) const;   // nullptr out of range
  // Searches run from the last entry; -1 when none.
  Integer IndexOfClientID(Integer AID) const;
  Integer IndexOfClientNick(const String& ANick) const;        // without regard to case
  Integer GetSessionCount() const { return Integer(FSessions.size()); }
  TXLanPublicServerSession* GetSession(Integer AIndex) const;  // nullptr out of range
  Integer IndexOfSessionByClientID(Integer AID) const;
  Integer IndexOfSession(const TXLanPublicServerSession* ASession) const;

  TXLanPublicServerClient* FindClient(Integer AID) const;
  TXLanPublicServerClient* GetOrAddClient(Integer AID);
  TXLanPublicServerClient* AddClient();
  // Out of its session, then freed.
  void RemoveClient(TXLanPublicServerClient* APlayer);
  // The player leaves its session and becomes the master of a new one.
  TXLanPublicServerSession* CreateSession(TXLanPublicServerClient* APlayer);
  // Out of its session; a session left without members, or by its master, is deleted.
  void LeaveSession(TXLanPublicServerClient* APlayer);
  // Every member loses its session, which is freed.
  void DeleteSession(TXLanPublicServerSession* ASession);

private:
  friend class TXLanPublicServerSession;
  void DropIfEmpty(TXLanPublicServerSession* ASession);

  std::vector<std::unique_ptr<TXLanPublicServerClient>> FClients;
  std::vector<std::unique_ptr<TXLanPublicServerSession>> FSessions;
};
