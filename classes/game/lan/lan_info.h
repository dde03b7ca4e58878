// lan_info.h - the records a LAN node keeps of a session's nodes (client infos) and of hosted games
// (server infos), with their package forms. The LAN node creates them through its factories, so
// that every node of a program uses one class for each and both ends read what the other wrote.
#pragma once

#include "rtl/types.h"

class TXPackage;
class TQVRParserStruct;

// One node of a session.
class TXLanClientInfoBase
{
public:
  TXLanClientInfoBase() = default;
  virtual ~TXLanClientInfoBase() = default;
  TXLanClientInfoBase(const TXLanClientInfoBase&) = delete;
  TXLanClientInfoBase& operator=(const TXLanClientInfoBase&) = delete;

  // String PlayerName, String Nick, Boolean Spectator, Integer ID, Byte Team, Integer Score.
  // Raises EXPackageRead when the package ends early; the fields read before keep their values.
  virtual void ReadFromPackage(TXPackage* APackage);
  virtual void WriteToPackage(TXPackage* APackage) const;
  virtual void Reset();                          // empties PlayerName

  const String& PlayerName() const { return FPlayerName; }
  void SetPlayerName(const String& AValue) { FPlayerName = AValue; }
  const String& Nick() const { return FNick; }
  void SetNick(const String& AValue) { FNick = AValue; }
  bool Spectator() const { return FSpectator; }
  void SetSpectator(bool AValue) { FSpectator = AValue; }
  Integer ID() const { return FID; }
  void SetID(Integer AValue) { FID = AValue; }
  Byte Team() const { return FTeam; }
  void SetTeam(Byte AValue) { FTeam = AValue; }
  Integer Score() const { return FScore; }
  void SetScore(Integer AValue) { FScore = AValue; }

private:
  String FPlayerName;
  String FNick;
  bool FSpectator = false;
  Integer FID = 0;
  Byte FTeam = 0;
  Integer FScore = 0;
};

constexpr Integer cLanProtocolVersion = 200002;

// One hosted game.
class TXLanServerInfoBase
{
public:
  TXLanServerInfoBase() = default;
  virtual ~TXLanServerInfoBase() = default;
  TXLanServerInfoBase(const TXLanServerInfoBase&) = delete;
  TXLanServerInfoBase& operator=(const TXLanServerInfoBase&) = delete;

  // String Name, String MapFile, Integer MaxPlayers, Integer ProtocolVer, String Host, Boolean
  // Secured, Byte BattleField, Boolean FogOfWar, Integer Money; Password and ID are never sent.
  virtual void ReadFromPackage(TXPackage* APackage);
  virtual void WriteToPackage(TXPackage* APackage) const;
  // Empties MapFile.
  virtual void Reset();
  // "Name", "MapFile", "MaxPlayers", "ProtocolVer", "Host", "ID", "Secured".
  virtual void SaveToStruct(TQVRParserStruct* AStruct) const;

  const String& Name() const { return FName; }
  void SetName(const String& AValue) { FName = AValue; }
  const String& MapFile() const { return FMapFile; }
  void SetMapFile(const String& AValue) { FMapFile = AValue; }
  Integer MaxPlayers() const { return FMaxPlayers; }
  void SetMaxPlayers(Integer AValue) { FMaxPlayers = AValue; }
  const String& Host() const { return FHost; }
  void SetHost(const String& AValue) { FHost = AValue; }
  bool Secured() const { return FSecured; }
  void SetSecured(bool AValue) { FSecured = AValue; }
  const String& Password() const { return FPassword; }
  void SetPassword(const String& AValue);
  Integer ID() const { return FID; }
  void SetID(Integer AValue) { FID = AValue; }
  Integer ProtocolVer() const { return FProtocolVer; }
  void SetProtocolVer(Integer AValue) { FProtocolVer = AValue; }
  Byte BattleField() const { return FBattleField; }
  void SetBattleField(Byte AValue) { FBattleField = AValue; }
  bool FogOfWar() const { return FFogOfWar; }
  void SetFogOfWar(bool AValue) { FFogOfWar = AValue; }
  Integer Money() const { return FMoney; }
  void SetMoney(Integer AValue) { FMoney = AValue; }

private:
  String FName;
  String FMapFile;
  Integer FMaxPlayers = 0;
  String FHost;
  bool FSecured = false;
  String FPassword;
  Integer FID = 0;
  Integer FProtocolVer = cLanProtocolVersion;
  Byte FBattleField = 0;
  bool FFogOfWar = false;
  Integer FMoney = 0;
};

// Overwrites a secret's bytes before the text lets them go.
void WipeSecret(String& AText);
