// fake_lobby.h - a small lobby server of our own that speaks the lobby client's kinds: accounts kept
// in memory, players online, sessions, chat, the top list, and the session packages passed on
// between the members of a session. lan-tool runs it, and the tests talk to it on 127.0.0.1.
// Passwords are compared and never logged. Main thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/sockets.h"
#include "rtl/types.h"

class TXPackage;

struct TXFakeLobbyAccount
{
  String Email;
  String Password;
  String Nick;
  String Country;
  String Info;
  Integer Score = 0;
  Integer GamesPlayed = 0;
  Integer GamesWin = 0;
  TDateTime LastGame = 0;
  bool Banned = false;
};

class TXFakeLobbyServer
{
public:
  TXFakeLobbyServer();
  ~TXFakeLobbyServer();
  TXFakeLobbyServer(const TXFakeLobbyServer&) = delete;
  TXFakeLobbyServer& operator=(const TXFakeLobbyServer&) = delete;

  String BindAddress = "127.0.0.1";
  Word Port = 0;                     // 0: a free port (ListeningPort)
  TTlsServerOptions Tls;
  String DataVersion;                // the build version logins must carry; empty: any

  bool Open(String* AError = nullptr);
  void Close();
  Word ListeningPort() const;
  void AddAccount(const TXFakeLobbyAccount& AAccount);
  Integer OnlineCount() const;

  // Sees every package first (its sender is the connection's player); true: taken, the server does
  // nothing more with it. Tests answer oddly through it.
  std::function<bool(TCustomWinSocket* ASocket, TXPackage* APackage)> OnPackage;
  // One line per thing done; passwords never appear.
  std::function<void(const String& ALine)> OnLog;

  // Sends APackage to one connection with the given IDs.
  void SendTo(TCustomWinSocket* ASocket, const TXPackage* APackage, Integer ASenderID, Integer ATargetID);

private:
  struct TPlayer
  {
    Integer ID = 0;                  // 0 until logged in
    Integer Account = -1;
    Integer Master = 0;              // the master of its session, 0 when in none
    std::unique_ptr<TXPackage> Receive;
  };
  struct TSession
  {
    Integer MaxPlayers = 0;
    String GameName, MapName;
    Integer Money = 0;
    bool FogOfWar = false;
    Byte BattleField = 0;
    bool Locked = false;
    std::vector<Integer> Members;    // the master first
  };

  void Read(TCustomWinSocket* ASocket);
  void Handle(TCustomWinSocket* ASocket, TPlayer& APlayer, TXPackage* APackage);
  void Gone(TCustomWinSocket* ASocket);
  void Login(TCustomWinSocket* ASocket, TPlayer& APlayer, TXPackage* APackage, bool ARegister);
  void LeaveSession(TPlayer& APlayer);
  Byte StatesOf(const TPlayer& APlayer) const;
  void WriteStatesList(TXPackage* APackage, const TSession& ASession) const;
  void WriteSessionFields(TXPackage* APackage, const TSession& ASession) const;
  TCustomWinSocket* SocketOf(Integer AID) const;
  TPlayer* PlayerOf(Integer AID);
  // To every logged-in player but AExcept.
  void SendToAll(const TXPackage* APackage, Integer ASenderID, Integer ATargetID, Integer AExcept = 0);
  void Log(const String& ALine) const;

  TServerSocket FServer;
  std::map<TCustomWinSocket*, TPlayer> FPlayers;
  std::map<Integer, TSession> FSessions;       // by master
  std::vector<TXFakeLobbyAccount> FAccounts;
  Integer FNextID = 1001;
};
