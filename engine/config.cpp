/*
 * Reads the settings descriptor into one parser document and writes the chosen values out as the
 * profile and the resource configuration. New values do not go to disk directly: the setters look
 * an item up in a ".config" list and put its value under the matching ".static" node of the same
 * section, and the two save methods later copy those nodes into their files. So the descriptor
 * must be loaded first, and the profile name and the save-to-root flag must be set before a file
 * name is asked for or a file is saved. An empty file name is the sign for "refused", which the
 * save methods turn into false.
 */
#include "engine/config.h"

#include "platform/paths.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "rtl/file_names.h"
#include "rtl/strings.h"

namespace {

// True when ANative is AFolder or lies below it (both resolved native paths).
bool ConfigPathInside(const String& ANative, const String& AFolder)
{
  // An empty folder has no last character to look at, and as an empty prefix it would match every
  // path that starts with "/".
  if (AFolder.empty())
    return false;
  // A closing slash is cut so that the folder compares the same with or without it.
  const String Folder = AFolder.back() == '/' ? AFolder.substr(0, AFolder.size() - 1) : AFolder;
  // The character after the prefix must be a slash: for the folder "/game", "/game/a.res" is
  // inside, while "/gamedata/a.res" shares the five characters but goes on with "d" and is
  // outside.
  return ANative == Folder || (ANative.size() > Folder.size() && ANative.compare(0, Folder.size(), Folder) == 0 &&
                               ANative[Folder.size()] == '/');
}

// A resource configuration may be written only inside the program folder or the save folder.
// Why: the name comes from the descriptor, a content file, and names from content never climb out of
// those folders; this one is written to, so it would overwrite whatever file it names.
bool ConfigResourceNameAllowed(const String& AName)
{
  // The check runs on the resolved path, not on the name as written; a name that does not resolve
  // is refused.
  String Native;
  if (!TryResolvePath(AName, Native, paAny))
    return false;
  String SaveFolder;
  if (ConfigPathInside(Native, NativeProgramFolder()))
    return true;
  // A save folder that does not resolve refuses the name as well.
  return TryResolvePath(GetGameSaveFolder(), SaveFolder, paAny) && ConfigPathInside(Native, SaveFolder);
}

// Also true for an empty name, which the caller has already turned away.
bool ConfigDotsOnly(std::string_view AName)
{
  return AName.find_first_not_of('.') == std::string_view::npos;
}

} // namespace

bool IsValidProfileName(std::string_view AName)
{
  if (AName.empty() || AName.size() > size_t(cMaxProfileNameLength) || ConfigDotsOnly(AName))
    return false;
  // Two dots in a row are refused anywhere, so "a..b" fails too, while "a.b" passes.
  if (AName.find("..") != std::string_view::npos)
    return false;
  for (const char C : AName) {
    // Where char is signed, letters from 0x80 up would be negative and count as control
    // characters; the cast keeps them valid.
    const unsigned char U = static_cast<unsigned char>(C);
    if (C == '/' || C == '\\' || C == ':' || U < 0x20 || U == 0x7F)
      return false;
  }
  return true;
}

TXConfig::TXConfig() : FDocument(std::make_unique<TQVRParserEx>())
{
}

TXConfig::~TXConfig() = default;

bool TXConfig::LoadFromFile(const String& AFileName)
{
  // Clearing replaces the whole tree, so item pointers taken before a load must be fetched again,
  // as BuildPage in the dialog does.
  FDocument->Clear();
  return FDocument->LoadFromFile(AFileName);
}

TQVRParserStruct* TXConfig::Root() const
{
  // Null when the document has no section; the callers treat that like a descriptor without the
  // wanted key.
  return FDocument->Section(0);
}

TQVRParserStruct* TXConfig::Node(std::string_view AKey) const
{
  TQVRParserStruct* R = Root();
  return R ? R->FindKey(AKey) : nullptr;
}

Integer TXConfig::GetEngineItemCount() const
{
  const TQVRParserStruct* N = Node("engine.config");
  return N ? N->Count() : 0;
}

Integer TXConfig::GetGameItemCount() const
{
  const TQVRParserStruct* N = Node("game.config");
  return N ? N->Count() : 0;
}

Integer TXConfig::GetResourceItemCount() const
{
  const TQVRParserStruct* N = Node("resource.config");
  return N ? N->Count() : 0;
}

TQVRParserStruct* TXConfig::GetEngineItem(Integer AIndex) const
{
  const TQVRParserStruct* N = Node("engine.config");
  return N && AIndex >= 0 && AIndex < N->Count() ? N->Items(AIndex) : nullptr;
}

TQVRParserStruct* TXConfig::GetGameItem(Integer AIndex) const
{
  const TQVRParserStruct* N = Node("game.config");
  return N && AIndex >= 0 && AIndex < N->Count() ? N->Items(AIndex) : nullptr;
}

TQVRParserStruct* TXConfig::GetResourceItem(Integer AIndex) const
{
  const TQVRParserStruct* N = Node("resource.config");
  return N && AIndex >= 0 && AIndex < N->Count() ? N->Items(AIndex) : nullptr;
}

TQVRParserStruct* TXConfig::GetEngineStatic() const
{
  return Node("engine.static");
}

TQVRParserStruct* TXConfig::GetGameStatic() const
{
  return Node("game.static");
}

TQVRParserStruct* TXConfig::GetResourceStatic() const
{
  return Node("resource.static");
}

void TXConfig::SetValue(const String& AName, const String& AValue)
{
  // The three lists are searched independently, and one without the name is left alone, so a
  // setting present in two lists is stored twice.
  SetEngineValue(AName, AValue);
  SetResourceValue(AName, AValue);
  SetGameValue(AName, AValue);
}

void TXConfig::SetEngineValue(const String& AName, const String& AValue, const String& ASuffix)
{
  StoreValue("engine.config", "engine.static", AName, AValue, ASuffix);
}

void TXConfig::SetGameValue(const String& AName, const String& AValue)
{
  StoreValue("game.config", "game.static", AName, AValue, String());
}

void TXConfig::SetResourceValue(const String& AName, const String& AValue)
{
  StoreValue("resource.config", "resource.static", AName, AValue, String());
}

void TXConfig::StoreValue(std::string_view AList, std::string_view AStatic, const String& AName,
                          const String& AValue, const String& ASuffix)
{
  // Walks the list to the first item of that name and stops there, whether or not something was
  // stored. For a "list" item the incoming text is a choice's Key and its Value is what gets
  // stored: with a choice of Key "ON" and Value "1", "on" stores "1".
  TQVRParserStruct* R = Root();
  const TQVRParserStruct* List = R ? R->FindKey(AList) : nullptr;
  if (!List)
    return;
  for (Integer I = 0; I < List->Count(); ++I) {
    const TQVRParserStruct* Item = List->Items(I);
    if (!SameText(Item->GetValue("Name"), AName))
      continue;
    // The suffix lets one item own several values: item "Screen" with ".Width" gives
    // "engine.static.Screen.Width".
    const String Key = String(AStatic) + "." + AName + ASuffix;
    if (!SameText(Item->GetValue("gui.class"), "list")) {
      R->SetValue(Key, AValue);
      return;
    }
    const TQVRParserStruct* Values = Item->FindKey("values");
    for (Integer J = 0; Values && J < Values->Count(); ++J) {
      const TQVRParserStruct* Choice = Values->Items(J);
      if (SameText(Choice->GetValue("Key"), AValue)) {
        R->SetValue(Key, Choice->GetValue("Value"));
        return;
      }
    }
    // No choice matched: the value already in the static node stays.
    return;
  }
}

String TXConfig::GetProfileFileName() const
{
  // Checked here because the name becomes a folder in the path built below; SaveProfile reports
  // the empty result as a failure.
  if (!IsValidProfileName(FProfileName))
    return String();
  return ProfilesFolder(FSaveToGameRoot) + FProfileName + "\\" + cProfileFileName;
}

String TXConfig::GetResourceFileName() const
{
  const TQVRParserStruct* R = Root();
  if (!R)
    return String();
  const String Default = R->GetValue("resource.default");
  if (Default.empty())
    return String();
  // Here the descriptor's name is used as it is written, with its folders, so it has to pass the
  // folder check first.
  if (FSaveToGameRoot)
    return ConfigResourceNameAllowed(Default) ? Default : String();
  return PerUserFileName(Default);
}

bool TXConfig::SaveProfile(const String& AFileName)
{
  // A name passed in is used as given, without the profile name check.
  const String FileName = AFileName.empty() ? GetProfileFileName() : AFileName;
  if (FileName.empty())
    return false;
  TQVRParserEx Profile;
  // A missing or unreadable profile starts out empty, so nothing left from a failed load is
  // written back.
  if (!Profile.LoadFromFile(FileName))
    Profile.Clear();
  if (Profile.Count() == 0)
    Profile.AddSection();
  TQVRParserStruct* Section = Profile.Section(0);
  Section->ForceKey("Engine")->CopyFrom(GetEngineStatic(), true);
  Section->ForceKey("Variables")->CopyFrom(GetGameStatic(), true);
  return Profile.SaveToFile(FileName);
}

bool TXConfig::SaveResource(const String& AFileName)
{
  const TQVRParserStruct* R = Root();
  // Comes before the refusal test below: no name in the descriptor means nothing to write, a name
  // that gives no file name is a failure.
  if (AFileName.empty() && (!R || R->GetValue("resource.default").empty()))
    return true;
  const String FileName = AFileName.empty() ? GetResourceFileName() : AFileName;
  if (FileName.empty())
    return false;
  TQVRParserEx Resource;
  TQVRParserStruct* Section = Resource.AddSection();
  // Why the project's own file first: the game reads this copy in its place, so the copy holds
  // every key of it (the libraries the dialog does not offer too), and the dialog's choices over it.
  const String Own = R ? R->GetValue("resource.default") : String();
  // The file is read only if its name passes the same folder check as for writing; otherwise the
  // copy starts from the static values alone. With A=1, B=2 in the file and B=3 in the static
  // node, the result holds A=1, B=3.
  if (TQVRParserEx Original; !Own.empty() && ConfigResourceNameAllowed(Own) && FileStreamExists(Own) &&
                             Original.LoadFromFile(Own) && Original.Section(0))
    Section->CopyFrom(Original.Section(0), true);
  Section->CopyFrom(GetResourceStatic(), true);
  // Set last so that it replaces a ProfileName from either copy; the dialog reads it at its next
  // start to preselect the profile.
  Section->SetValue("ProfileName", FProfileName);
  return Resource.SaveToFile(FileName);
}
