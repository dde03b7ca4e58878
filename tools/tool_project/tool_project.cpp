/*
 * Sets up the process for running a project with no sound device and converts file names between
 * native and engine form. TToolProject applies those settings before it creates the project.
 */
#include "tools/tool_project/tool_project.h"

#include <cstdlib>
#include <filesystem>

#include "platform/paths.h"
#include "platform/program.h"
#include "platform/usage.h"

void ToolPrepareHeadless()
{
  // The 0 keeps a value the environment already holds.
  setenv("ALSOFT_DRIVERS", "null", 0);
  SetProgramKind(pkEditor);
  SetDefaultPathAccess(paAny);
  SetNativeProgramFolder(std::filesystem::current_path().string());
}

String ToolEngineName(const std::string& AArgument)
{
  // A relative name is taken from the current folder, and dots are folded as text, so the file
  // need not exist.
  return NativeToEngineName(std::filesystem::absolute(AArgument).lexically_normal().string());
}

std::string ToolNativeName(const String& AEngineName)
{
  String Native;
  return TryResolvePath(AEngineName, Native, paAny) ? Native : AEngineName;
}

String ToolOutputName(const std::string& AArgument)
{
  CheckOutputFolder(AArgument);
  return ToolEngineName(AArgument);
}

TToolProject::TToolProject(const String& AProjectFile)
{
  ToolPrepareHeadless();
  FProject.reset(TXProject::CreateForView(nullptr, AProjectFile, vmMemory));
}

TToolProject::~TToolProject() = default;
