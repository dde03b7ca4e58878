// tool_project.h - the project of the current folder for a command-line tool, headless: the
// editor's program kind, paths anywhere, the current folder as the program folder, no sound output,
// and the event loop and engine file system the project needs, all living as long as the object.
#pragma once

#include <memory>
#include <string>

#include "game/project/profile_files.h"
#include "game/project/project.h"
#include "platform/event_loop.h"
#include "qvrbase/core/file_io.h"

// The process settings the headless project needs; called by TToolProject, and by a tool that
// checks its input first.
void ToolPrepareHeadless();
// A file named on the command line, in engine form.
String ToolEngineName(const std::string& AArgument);
// The native path of an engine name, for printing to a person; the name itself when it does not resolve.
std::string ToolNativeName(const String& AEngineName);
// An output file named on the command line, in engine form; raises Exception when its folder
// does not exist (the map saves would make it).
String ToolOutputName(const std::string& AArgument);

class TToolProject
{
public:
  // Raises what creating the project raises.
  explicit TToolProject(const String& AProjectFile = cProjectFileName);
  ~TToolProject();
  TToolProject(const TToolProject&) = delete;
  TToolProject& operator=(const TToolProject&) = delete;

  TXProject& Project() const { return *FProject; }

private:
  TManualEventLoop FLoop;
  TQVRApplicationFileIO FFileIO{nullptr};
  std::unique_ptr<TXProject> FProject;
};
