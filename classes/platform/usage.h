// usage.h - the command-line convention every program keeps: "--help" or "-h" prints the usage
// (a line per command) on standard output with status 0; a malformed command line prints it on
// standard error with status 2; refused input ends with status 1 and one line naming the file
// and the reason.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "rtl/exceptions.h"

constexpr int ExitRefused = 1;
constexpr int ExitUsage = 2;

// True when an argument after the program name is "--help" or "-h".
bool HelpAsked(int AArgc, const char* const* AArgv);
// Prints AUsage ("usage: PROGRAM ..." lines) on standard output; returns 0.
int PrintUsage(const char* AUsage);
// Prints "PROGRAM: AWhy" (when AWhy is not empty) and AUsage on standard error; returns ExitUsage.
int UsageError(const char* AUsage, const std::string& AWhy = {});
// Throws Exception("FILE: no such folder DIR") when the folder of an output file named on the
// command line does not exist: a program makes no folder it was not told to make.
void CheckOutputFolder(const std::string& AFile);
// The same for an output folder named on the command line: the program makes that folder (and
// what goes below it) but no missing folder above it: Exception("DIR: no such folder PARENT").
void CheckOutputFolderParent(const std::string& AFolder);
// AMessage with the absolute engine names in it ("\tmp\a.wav") as native paths, for a person: a
// name starts at a "\" after the start, a space or a quote and ends before a quote, ": ", " - ",
// " : " or the end of a line.
std::string NativePathsIn(const std::string& AMessage);
// A value of the command line that does not parse or lies outside its range, found once the
// arguments are split: a malformed command line (ExitUsage), not refused input.
class EUsageError : public Exception
{
public:
  using Exception::Exception;
};

// ARun's status; a failure it raises ends as refused input: "PROGRAM: message" (with native paths)
// on standard error and ExitRefused. EUsageError ends as UsageError(AUsage, message) (only the
// message line when AUsage is nullptr) with ExitUsage.
int RunRefusingFailures(const char* AProgram, const std::function<int()>& ARun, const char* AUsage = nullptr);
// A step's progress line on standard error, shown only on a terminal and only once the step has
// taken a second: "\r<what> 45%", cleared when the step ends.
class TProgressLine
{
public:
  explicit TProgressLine(std::string AWhat);
  ~TProgressLine();                            // clears a line it showed
  TProgressLine(const TProgressLine&) = delete;
  TProgressLine& operator=(const TProgressLine&) = delete;

  void Show(long long ADone, long long ATotal);
  // For a step that cannot count: "<what> ..." at once, on a terminal.
  void ShowStep();

private:
  std::string FWhat;
  std::chrono::steady_clock::time_point FStart;
  bool FTerminal = false;
  bool FShown = false;
  int FLastPercent = -1;
};

// True for an argument that looks like an option ("-x", "--name"); "-" and negative numbers are not.
bool LooksLikeOption(const std::string& AArgument);
