// lan_info.cpp - client and server infos and their package forms.
#include "game/lan/lan_info.h"

#include <openssl/crypto.h>

#include "game/lan/package.h"
#include "qvrbase/core/parser.h"

// Holds the package forms of a session's nodes and of hosted games, plus the wiping of secret
// texts. Readers and writers come in pairs that handle the same fields in the same order; the
// package carries no field names, so a change to one needs the same change in the other. A
// server's password stays out of both its package form and its struct form, and SetPassword uses
// WipeSecret to overwrite the old one.
void WipeSecret(String& AText)
{
  // OPENSSL_cleanse is used because a compiler may drop a plain memset on memory that is released
  // right after.
  if (!AText.empty())
    OPENSSL_cleanse(AText.data(), AText.size());
  AText.clear();
}

void TXLanClientInfoBase::ReadFromPackage(TXPackage* APackage)
{
  FPlayerName = APackage->ReadString();
  FNick = APackage->ReadString();
  FSpectator = APackage->ReadBoolean();
  FID = APackage->ReadInteger();
  FTeam = APackage->ReadByte();
  FScore = APackage->ReadInteger();
}

void TXLanClientInfoBase::WriteToPackage(TXPackage* APackage) const
{
  APackage->WriteString(FPlayerName);
  APackage->WriteString(FNick);
  APackage->WriteBoolean(FSpectator);
  APackage->WriteInteger(FID);
  APackage->WriteByte(FTeam);
  APackage->WriteInteger(FScore);
}

void TXLanClientInfoBase::Reset() { FPlayerName.clear(); }

void TXLanServerInfoBase::SetPassword(const String& AValue)
{
  // Also covers an AValue that refers to FPassword itself, which the wipe below would empty before
  // the copy.
  if (AValue == FPassword)
    return;
  WipeSecret(FPassword);
  FPassword = AValue;
}

void TXLanServerInfoBase::ReadFromPackage(TXPackage* APackage)
{
  FName = APackage->ReadString();
  FMapFile = APackage->ReadString();
  FMaxPlayers = APackage->ReadInteger();
  // Replaces the default cLanProtocolVersion, so after reading the record holds the sender's
  // version.
  FProtocolVer = APackage->ReadInteger();
  FHost = APackage->ReadString();
  FSecured = APackage->ReadBoolean();
  FBattleField = APackage->ReadByte();
  FFogOfWar = APackage->ReadBoolean();
  FMoney = APackage->ReadInteger();
}

void TXLanServerInfoBase::WriteToPackage(TXPackage* APackage) const
{
  APackage->WriteString(FName);
  APackage->WriteString(FMapFile);
  APackage->WriteInteger(FMaxPlayers);
  APackage->WriteInteger(FProtocolVer);
  APackage->WriteString(FHost);
  APackage->WriteBoolean(FSecured);
  APackage->WriteByte(FBattleField);
  APackage->WriteBoolean(FFogOfWar);
  APackage->WriteInteger(FMoney);
}

void TXLanServerInfoBase::Reset() { FMapFile.clear(); }

void TXLanServerInfoBase::SaveToStruct(TQVRParserStruct* AStruct) const
{
  if (!AStruct)
    return;
  AStruct->SetValue("Name", FName);
  AStruct->SetValue("MapFile", FMapFile);
  AStruct->SetIntValue("MaxPlayers", FMaxPlayers);
  AStruct->SetIntValue("ProtocolVer", FProtocolVer);
  AStruct->SetValue("Host", FHost);
  // The ID appears here although the package form leaves it out.
  AStruct->SetIntValue("ID", FID);
  AStruct->SetBoolValue("Secured", FSecured);
}
