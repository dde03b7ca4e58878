/*
 * Handles what command-line programs share: help and usage output, checks on output folders,
 * progress display and the turning of exceptions into exit statuses. The folder checks throw, and
 * RunRefusingFailures, wrapped around a program's work, catches that, rewrites engine paths in the
 * message and returns the status. Messages and progress go to standard error, so standard output
 * carries only requested help.
 */
#include "platform/usage.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/paths.h"
#include "rtl/exceptions.h"

namespace {

// "PROGRAM" of a usage text's first line "usage: PROGRAM ...".
std::string UsageProgramName(const char* AUsage)
{
  std::string Text = AUsage;
  if (Text.starts_with("usage: "))
    Text.erase(0, 7);
  return Text.substr(0, Text.find_first_of(" \n"));
}

} // namespace

bool HelpAsked(int AArgc, const char* const* AArgv)
{
  for (int I = 1; I < AArgc; ++I)
    if (std::strcmp(AArgv[I], "--help") == 0 || std::strcmp(AArgv[I], "-h") == 0)
      return true;
  return false;
}

int PrintUsage(const char* AUsage)
{
  std::fputs(AUsage, stdout);
  return 0;
}

int UsageError(const char* AUsage, const std::string& AWhy)
{
  if (!AWhy.empty())
    std::fprintf(stderr, "%s: %s\n", UsageProgramName(AUsage).c_str(), AWhy.c_str());
  std::fputs(AUsage, stderr);
  return ExitUsage;
}

void CheckOutputFolder(const std::string& AFile)
{
  // Made absolute first, so that a bare "a.wav" is checked against the current folder and not an
  // empty parent path.
  const std::filesystem::path Folder = std::filesystem::absolute(AFile).parent_path();
  std::error_code Error;
  if (!std::filesystem::is_directory(Folder, Error))
    throw Exception(AFile + ": no such folder " + Folder.string());
}

void CheckOutputFolderParent(const std::string& AFolder)
{
  std::filesystem::path Folder = std::filesystem::absolute(AFolder).lexically_normal();
  // "out/" normalises to a path with an empty file name, whose parent is "out" itself; dropping
  // the slash makes the check below look at the folder above.
  if (Folder.filename().empty())
    Folder = Folder.parent_path();
  std::error_code Error;
  if (!std::filesystem::is_directory(Folder.parent_path(), Error))
    throw Exception(AFolder + ": no such folder " + Folder.parent_path().string());
}

std::string NativePathsIn(const std::string& AMessage)
{
  std::string Out;
  size_t At = 0;
  while (At < AMessage.size()) {
    const bool Starts = AMessage[At] == '\\' && At + 1 < AMessage.size() && AMessage[At + 1] != '\\' &&
                        (At == 0 || AMessage[At - 1] == ' ' || AMessage[At - 1] == '"' || AMessage[At - 1] == '\'');
    if (!Starts) {
      Out += AMessage[At++];
      continue;
    }
    size_t End = At;
    // Spaces do not end a name, so paths containing them stay whole: "\tmp\a b.wav: bad" yields
    // "\tmp\a b.wav". The scan passes at least the leading backslash, so the outer loop always
    // advances.
    while (End < AMessage.size() && AMessage[End] != '"' && AMessage[End] != '\'' && AMessage[End] != '\n' &&
           AMessage.compare(End, 2, ": ") != 0 && AMessage.compare(End, 3, " - ") != 0 &&
           AMessage.compare(End, 3, " : ") != 0)
      ++End;
    String Native;
    const String Name = AMessage.substr(At, End - At);
    // A name that does not resolve is copied unchanged, so no message text is lost.
    Out += TryResolvePath(Name, Native, paAny) ? Native : Name;
    At = End;
  }
  return Out;
}

TProgressLine::TProgressLine(std::string AWhat)
  : FWhat(std::move(AWhat)), FStart(std::chrono::steady_clock::now()), FTerminal(isatty(STDERR_FILENO) == 1)
{
}

TProgressLine::~TProgressLine()
{
  // Five more columns than the label cover " 100%", the longest suffix; " ..." needs four.
  if (FShown)
    std::fprintf(stderr, "\r%*s\r", int(FWhat.size()) + 5, "");
}

void TProgressLine::Show(long long ADone, long long ATotal)
{
  if (!FTerminal || ATotal <= 0 || std::chrono::steady_clock::now() - FStart < std::chrono::seconds(1))
    return;
  // Division truncates, so 2 of 3 shows 66%; repeated percentages are not redrawn.
  const int Percent = int(ADone * 100 / ATotal);
  if (Percent == FLastPercent)
    return;
  FLastPercent = Percent;
  FShown = true;
  std::fprintf(stderr, "\r%s %3d%%", FWhat.c_str(), Percent);
  std::fflush(stderr);
}

void TProgressLine::ShowStep()
{
  if (!FTerminal)
    return;
  FShown = true;
  std::fprintf(stderr, "\r%s ...", FWhat.c_str());
  std::fflush(stderr);
}

bool LooksLikeOption(const std::string& AArgument)
{
  // "-5" and "-.5" pass as values. The cast matters because isdigit is undefined for negative char
  // values.
  return AArgument.size() > 1 && AArgument[0] == '-' && !std::isdigit(static_cast<unsigned char>(AArgument[1])) &&
         AArgument[1] != '.';
}

int RunRefusingFailures(const char* AProgram, const std::function<int()>& ARun, const char* AUsage)
{
  try {
    return ARun();
  } catch (const EUsageError& E) {
    // EUsageError derives from Exception, so its handler must come first or it would end as
    // ExitRefused.
    if (AUsage)
      return UsageError(AUsage, E.Message());
    std::fprintf(stderr, "%s: %s\n", AProgram, E.Message().c_str());
    return ExitUsage;
  } catch (const Exception& E) {
    std::fprintf(stderr, "%s: %s\n", AProgram, NativePathsIn(E.Message()).c_str());
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s: %s\n", AProgram, E.what());
  }
  return ExitRefused;
}
