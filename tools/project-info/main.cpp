// main.cpp - project-info: creates the project root on a project file, headless with a memory
// viewer, and prints what it made and read: the construction order, the library files the resource
// configuration loaded and those it could not find or read, and the selected user profile.
//   project-info PRJ
// Names inside the project resolve against the current folder, which takes the place of the program
// folder. Exit status 0 on success, 1 with the error on standard error, 2 for bad usage.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/user_profile.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "tools/tool_project/tool_project.h"

namespace {

void ProjectInfoPrint(const TXProject& AProject)
{
  std::printf("project %s\n", ToolNativeName(AProject.FileNameProject()).c_str());
  std::printf("  name \"%s\", build %s\n", AProject.ProjectName().c_str(), AProject.ProjectBuildVersion().c_str());
  std::printf("construction order\n");
  Integer Step = 0;
  for (const String& Name : AProject.ConstructionOrder())
    std::printf("  %2d %s\n", ++Step, Name.c_str());

  const TXResource* Resource = AProject.Resource();
  std::printf("resource configuration %s\n", Resource->FileName().empty() ? "(none)" : Resource->FileName().c_str());
  if (!Resource->SourceFileName().empty())
    std::printf("  read from %s\n", Resource->SourceFileName().c_str());
  for (const TXResourceLoadState State : {rlsLoaded, rlsMissing, rlsUnreadable}) {
    const char* Title = State == rlsLoaded ? "loaded" : State == rlsMissing ? "not found" : "not readable";
    Integer Count = 0;
    for (const TXResourceLoad& L : Resource->LoadReport())
      Count += L.State == State;
    std::printf("libraries %s: %d\n", Title, Count);
    for (const TXResourceLoad& L : Resource->LoadReport())
      if (L.State == State)
        std::printf("  %-44s %s%s%s\n", ResourceKeyNames[L.Key], L.FileName.c_str(), L.Message.empty() ? "" : ": ",
                    L.Message.c_str());
  }
  const TXUserProfile* Profile = AProject.UserProfile();
  std::printf("profile %s\n  %s\n", Profile->Name().c_str(), ToolNativeName(Profile->GetProfileFileName()).c_str());
}

} // namespace

int main(int argc, char** argv)
{
  const char* const Usage = "usage: project-info PRJ\n";
  if (HelpAsked(argc, argv))
    return PrintUsage(Usage);
  if (argc != 2 || LooksLikeOption(argv[1]))
    return UsageError(Usage, argc != 2 ? "one project file is needed" : std::string("unknown option ") + argv[1]);
  try {
    ToolPrepareHeadless();
    const String FileName = ToolEngineName(argv[1]);
    if (!FileExists(FileName)) {
      std::fprintf(stderr, "project-info: %s: no such project file\n", argv[1]);
      return 1;
    }
    // The project root reads what it can and keeps defaults for the rest: a file that is no
    // project is refused here.
    TQVRParserEx Document;
    if (!Document.LoadFromFile(FileName)) {
      std::fprintf(stderr, "project-info: %s: not a project file (it does not parse at line %d)\n", argv[1],
                   Document.ErrorLine() + 1);
      return 1;
    }
    if (Document.Count() == 0) {
      std::fprintf(stderr, "project-info: %s: not a project file (it holds no section)\n", argv[1]);
      return 1;
    }
    const TToolProject Tool(FileName);
    ProjectInfoPrint(Tool.Project());
  } catch (const Exception& E) {
    std::fprintf(stderr, "project-info: %s\n", E.Message().c_str());
    return 1;
  }
  return 0;
}
