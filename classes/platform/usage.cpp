#include "platform/usage.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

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
  const std::filesystem::path Folder = std::filesystem::absolute(AFile).parent_path();
  std::error_code Error;
  if (!std::filesystem::is_directory(Folder, Error))
    throw Exception(AFile + ": no such folder " + Folder.string());
}

bool LooksLikeOption(const std::string& AArgument)
{
  return AArgument.size() > 1 && AArgument[0] == '-' && !std::isdigit(static_cast<unsigned char>(AArgument[1])) &&
         AArgument[1] != '.';
}
