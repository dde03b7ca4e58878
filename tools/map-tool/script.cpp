// script.cpp - map-tool script FILE OUT: a map made from a small text script (map_script.h).
#include <cstdio>
#include <fstream>

#include "map_tool.h"

#include "game/project/project.h"
#include "tools/tool_project/map_script.h"
#include "tools/tool_project/tool_project.h"

// Turns a script into a saved map: the script runs on a fresh tool project, the result gets its
// snapshot and is saved last, so a refused script saves no map.
int MapToolScript(const std::vector<std::string>& AArgs)
{
  if (AArgs.size() != 2)
    return 2;
  std::ifstream In(AArgs[0]);
  if (!In) {
    std::fprintf(stderr, "map-tool: %s: no such script\n", AArgs[0].c_str());
    return 1;
  }
  const TToolProject Tool;
  TXProject& Project = Tool.Project();
  try {
    RunMapScript(Project, In);
  } catch (const EMapScript& E) {
    // A line of 0 or less is not a usable position, so the message then names only the script.
    if (E.Line() > 0)
      std::fprintf(stderr, "map-tool: %s:%d: %s\n", AArgs[0].c_str(), E.Line(), E.Message().c_str());
    else
      std::fprintf(stderr, "map-tool: %s: %s\n", AArgs[0].c_str(), E.Message().c_str());
    return 1;
  }
  MapToolSnapShot(Project);
  return MapToolSave(Project, AArgs[1].c_str()) ? 0 : 1;
}
