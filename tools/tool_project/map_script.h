// map_script.h - a map made from a small text script, one command a line (fields apart by blanks,
// "#" starts a comment line):
//   map W H                                 a new map of W x H cells (first)
//   player NAME RACE [cmNone|cmPC|cmPlayer] a player of the project's race (cmPlayer by default)
//   object PLAYER BASE CUSTOMNAME X Z       a game object of the player's race at (X, 0, Z)
//   group PLAYER NAME [CUSTOMNAME ...]      a group of the player with those objects
//   army PLAYER NAME [GROUP ...]            an army of the player with those groups
//   enemy PLAYER OTHER / friend PLAYER OTHER  one-way relations
#pragma once

#include <istream>

#include "rtl/exceptions.h"

class TXProject;

// A refused script line: Line() is its number (0: the script as a whole).
class EMapScript : public Exception
{
public:
  EMapScript(Integer ALine, const String& AMessage) : Exception(AMessage), FLine(ALine) {}
  Integer Line() const { return FLine; }

private:
  Integer FLine;
};

// Runs the script on AProject's current map and players; raises EMapScript at the first line it
// refuses (what the lines before it made stays).
void RunMapScript(TXProject& AProject, std::istream& AIn);
