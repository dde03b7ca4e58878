/*
 * Turns file names into the form the windows store, tests whether a file lies under the program
 * folder, and looks up locale texts with a fallback.
 */
#include "editor/shell/program_names.h"

#include "game/gui/locale_table.h"
#include "game/project/project.h"
#include "game/project/resource.h"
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
  // The folder itself does not count as inside: the name must be longer than it.
  return Full.size() > Folder.size() && Full.compare(0, Folder.size(), Folder) == 0;
}

String ProjectLocaleText(const TXProject* AProject, const char* AKey, const char* ADefault)
{
  // A missing project, resource or table leads to ADefault, just as an unknown key does.
  const TXLocaleTable* Table = AProject && AProject->Resource() ? AProject->Resource()->LocaleTable() : nullptr;
  return Table && Table->IndexOfKey(AKey) >= 0 ? Table->GetValue(AKey) : String(ADefault);
}
