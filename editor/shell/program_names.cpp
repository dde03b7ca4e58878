#include "editor/shell/program_names.h"

#include "platform/paths.h"
#include "qvrbase/core/game_utils.h"
#include "rtl/strings.h"

String ProgramRelativeName(const String& AName)
{
  return MakePathRelativeTo(ProgramFolder(), AName);
}

bool InsideProgramFolder(const String& AName)
{
  const String Full = ExpandFileName(AName);
  const String Folder = ProgramFolder();
  return Full.size() > Folder.size() && Full.compare(0, Folder.size(), Folder) == 0;
}
