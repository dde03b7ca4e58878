/*
 * Holds process-wide facts behind free functions: the program kind in an atomic, a constant build
 * version, and the command line in a vector guarded by a mutex. SetProgramArguments replaces the
 * stored vector, and the parameter functions read it under the same lock, except that index 0 is
 * answered from /proc.
 */
#include "platform/program.h"

#include <unistd.h>

#include <atomic>
#include <climits>
#include <mutex>

#include "platform/paths.h"

namespace {

std::atomic<TProgramKind> ProgramCurrentKind{pkEngine};
std::mutex ProgramArgumentsLock;
std::vector<String> ProgramArguments;

constexpr TVersionNumbers ProgramBuildVersion{1, 0, 0, 0};

String ProgramExecutableName()
{
  char Buffer[PATH_MAX + 1];
  // readlink adds no terminating zero, so the string is built from the returned length; a failure
  // gives an empty name.
  ssize_t N = readlink("/proc/self/exe", Buffer, PATH_MAX);
  return N > 0 ? NativeToEngineName(String(Buffer, size_t(N))) : String();
}

} // namespace

TProgramKind ProgramKind() { return ProgramCurrentKind.load(); }

void SetProgramKind(TProgramKind AKind) { ProgramCurrentKind.store(AKind); }

const char* ProgramKindName(TProgramKind AKind)
{
  switch (AKind) {
  case pkEngine: return "engine";
  case pkEditor: return "editor";
  case pkUpdate: return "update";
  }
  return "";
}

TVersionNumbers BuildVersionNumbers() { return ProgramBuildVersion; }

String BuildVersion()
{
  const TVersionNumbers V = ProgramBuildVersion;
  return std::to_string(V.Major) + "." + std::to_string(V.Minor) + "." + std::to_string(V.Release) + "." +
         std::to_string(V.Build);
}

void SetProgramArguments(int AArgc, const char* const* AArgv)
{
  std::lock_guard<std::mutex> Guard(ProgramArgumentsLock);
  ProgramArguments.clear();
  for (int I = 0; I < AArgc; ++I)
    ProgramArguments.push_back(AArgv[I] ? AArgv[I] : "");
}

Integer ParamCount()
{
  std::lock_guard<std::mutex> Guard(ProgramArgumentsLock);
  // Entry 0 is the program name, so three stored entries give 2.
  return ProgramArguments.empty() ? 0 : Integer(ProgramArguments.size() - 1);
}

String ParamStr(Integer AIndex)
{
  if (AIndex == 0)
    return ProgramExecutableName();
  std::lock_guard<std::mutex> Guard(ProgramArgumentsLock);
  if (AIndex < 0 || size_t(AIndex) >= ProgramArguments.size())
    return String();
  return ProgramArguments[size_t(AIndex)];
}

std::vector<String> ProgramArgumentList()
{
  std::vector<String> Arguments;
  // Both calls lock the mutex themselves, and it is not recursive, so it must not be held here.
  for (Integer I = 1; I <= ParamCount(); ++I)
    Arguments.push_back(ParamStr(I));
  return Arguments;
}
