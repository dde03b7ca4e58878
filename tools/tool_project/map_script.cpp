// map_script.cpp - the map script interpreter (see map_script.h).
#include "tools/tool_project/map_script.h"

#include <cmath>
#include <sstream>

#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/players/armies.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/players/players.h"
#include "game/project/project.h"
#include "qvrbase/core/enum_names.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

using TScriptLine = std::vector<std::string>;

// Turns a failed lookup into an exception, so the commands can use the returned player without a
// check of their own.
TXPlayer& ScriptPlayer(TXProject& AProject, const std::string& AName)
{
  TXPlayer* Player = AProject.Players()->FindPlayerByName(AName);
  if (!Player)
    throw Exception("no player \"" + AName + "\" (a \"player\" line makes one)");
  return *Player;
}

// The finite check also refuses text that parses to an infinity or a NaN, which would otherwise
// become an object's coordinate.
Single ScriptNumber(const std::string& AText)
{
  Single Value = 0;
  if (!TryStrToFloat(AText, Value) || !std::isfinite(Value))
    throw Exception("\"" + AText + "\" is no number");
  return Value;
}

// Carries out one split line, whose first field must exist. AMapMade lives in the caller and
// carries over from line to line; a refusal is a plain Exception, to which the caller adds the
// line number.
void ScriptCommand(TXProject& AProject, const TScriptLine& L, bool& AMapMade)
{
  const std::string& Command = L[0];
  // AMin counts the command word too, so "map W H" needs 3. Fields beyond those a command reads
  // are ignored.
  const auto Need = [&](size_t AMin, const char* AForm) {
    if (L.size() < AMin)
      throw Exception(Command + " takes " + AForm);
  };
  if (Command == "map") {
    Need(3, "W H");
    // Text that is no integer becomes -1 and is refused by the same range check as a bad size.
    const Integer Width = StrToIntDef(L[1], -1), Height = StrToIntDef(L[2], -1);
    if (Width < 1 || Width > 1024 || Height < 1 || Height > 1024)
      throw Exception("the size must be 1..1024 a side");
    AProject.NewMap(Width, Height, 0);
    AMapMade = true;
    return;
  }
  // Standing after the map branch, this stops every other command until a map exists, while a
  // later "map" line is still accepted.
  if (!AMapMade)
    throw Exception("the first command is \"map W H\"");
  if (Command == "player") {
    Need(3, "NAME RACE [CONTROL]");
    // Race and control mode are both checked before AddPlayer, so a misspelt one leaves no
    // half-made player behind.
    TXRace* Race = AProject.Races() ? AProject.Races()->RaceByName(L[2]) : nullptr;
    if (!Race)
      throw Exception("the project has no race \"" + L[2] + "\"");
    TXControlMode Mode = cmPlayer;
    if (L.size() > 3) {
      const Integer Index = EnumIndexOfNameFromFirst(ControlModeNames, L[3], -1);
      if (Index < 0)
        throw Exception("\"" + L[3] + "\" is no control mode (cmNone, cmPC, cmPlayer)");
      // The cast relies on ControlModeNames listing the names in the order of the enum's values.
      Mode = TXControlMode(Index);
    }
    TXPlayer* Player = AProject.Players()->AddPlayer();
    if (!Player)
      throw Exception("no room for another player");
    Player->Name = L[1];
    Player->SetPlayerRace(Race);
    Player->SetControlMode(Mode);
  } else if (Command == "object") {
    Need(6, "PLAYER BASE CUSTOMNAME X Z");
    TXPlayer& Player = ScriptPlayer(AProject, L[1]);
    // The race comes from the player, not from the line, so an object can only be of its owner's
    // race.
    const String Race = Player.PlayerRace() ? Player.PlayerRace()->Name : String();
    TXGameObject* Object = Player.CreateGameObject(Race, L[2], {ScriptNumber(L[4]), 0, ScriptNumber(L[5])});
    if (!Object)
      throw Exception("the race " + Race + " has no type \"" + L[2] + "\"");
    // This is the name by which a later "group" line finds the object, so objects must come before
    // their groups.
    Object->SetCustomName(L[3]);
  } else if (Command == "group") {
    Need(3, "PLAYER NAME [CUSTOMNAME ...]");
    TXPlayer& Player = ScriptPlayer(AProject, L[1]);
    TXGroup* Group = Player.AddGroup();
    if (!Group)
      throw Exception("no room for another group");
    Group->Name = L[2];
    // Members are added as they are found: if the third name is unknown, the group stays with the
    // first two.
    for (size_t I = 3; I < L.size(); ++I) {
      TXGameObject* Member = Player.FindGameObjectByCustomName(L[I]);
      if (!Member)
        throw Exception("the player " + L[1] + " has no object \"" + L[I] + "\"");
      Group->AddGameObject(Member);
    }
  } else if (Command == "army") {
    Need(3, "PLAYER NAME [GROUP ...]");
    TXPlayer& Player = ScriptPlayer(AProject, L[1]);
    TXArmy* Army = Player.Armies()->AddArmy();
    Army->Name = L[2];
    for (size_t I = 3; I < L.size(); ++I) {
      TXGroup* Group = Player.FindGroupByName(L[I]);
      if (!Group)
        throw Exception("the player " + L[1] + " has no group \"" + L[I] + "\"");
      Army->AddGroup(Group);
      // The group records its army's index as well as being listed in the army, so both sides of
      // the link are set here.
      Group->ArmyIndex = Player.Armies()->IndexOfArmy(Army);
    }
  } else if (Command == "enemy" || Command == "friend") {
    Need(3, "PLAYER OTHER");
    TXPlayer& Player = ScriptPlayer(AProject, L[1]);
    TXPlayer& Other = ScriptPlayer(AProject, L[2]);
    // Only the first player's relation is set; mutual enemies take two lines, "enemy A B" and
    // "enemy B A".
    if (Command == "enemy")
      Player.AddEnemyPlayer(&Other);
    else
      Player.AddFriendPlayer(&Other);
  } else {
    throw Exception("unknown command \"" + Command + "\"");
  }
}

}  // namespace

void RunMapScript(TXProject& AProject, std::istream& AIn)
{
  bool MapMade = false;
  std::string Text;
  // Blank and comment lines are counted as well, so the number in an error matches the line in the
  // script file.
  for (Integer Line = 1; std::getline(AIn, Text); ++Line) {
    std::istringstream Fields(Text);
    TScriptLine L;
    // Fields are split at whitespace with no quoting, so a name cannot hold a blank. A "#" counts
    // as a comment only at the start of the first field.
    for (std::string F; Fields >> F;)
      L.push_back(F);
    if (L.empty() || L[0][0] == '#')
      continue;
    try {
      ScriptCommand(AProject, L, MapMade);
    } catch (const Exception& E) {
      // The first refused line ends the run; the lines after it are not read.
      throw EMapScript(Line, E.Message());
    }
  }
  if (!MapMade)
    throw EMapScript(0, "the script makes no map");
}
