// castle_tool.h - the parts of castle-tool: the listing of castles and walls, the walls section of a
// map file as stored, the top-down picture and the sample content.
#pragma once

#include "rtl/types.h"

class TXProject;
class TXWallConstructor;

// A refusal of the input: exit status 1 with the reason.
struct ECastleTool
{
  String Reason;
};
// An option value that does not parse or lies outside its range: exit status 2 with the reason.
struct ECastleToolUsage
{
  String Reason;
};

// Every castle with its blocks (type, name, object, links, variation and, with AAtObjects, where the
// object stands), every wall (owner, end points, rows x columns) and whether the map centre is inside.
void CastleToolList(const TXWallConstructor& AWalls, bool AAtObjects);
// The bytes of a map file's walls section: after the players' section and the controlled player,
// before the end tag. Throws ECastleTool when the file has none.
String CastleToolWallsSection(const String& AMapFile);
// The map from above, off screen: the project's own view with the castle's blocks and wall lines
// marked in their colours (towers red, gates yellow, wall segments blue, wall lines white).
void CastleToolRender(TXProject& AProject, const String& APngFile);
// Writes the sample castle types and variations and the block and part types of the sample race
// below ADir (the program's "data" folder).
int CastleToolMakeSample(const String& ADir);
