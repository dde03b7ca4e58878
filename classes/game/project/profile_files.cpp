#include "game/project/profile_files.h"

#include "qvrbase/core/platform_routines.h"
#include "rtl/file_names.h"

String ProfilesFolder(bool ASaveToGameRoot)
{
  return ASaveToGameRoot ? String(".\\data\\profiles\\") : GetGameSaveFolder() + "profiles\\";
}

String PerUserFileName(const String& AName)
{
  const String Name = ExtractFileName(AName);
  if (Name.find_first_not_of('.') == String::npos)
    return String();
  return GetGameSaveFolder() + Name;
}
