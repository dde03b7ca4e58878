// pak-tool - lists, packs and reads PAK archives the way the engine sees them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/paths.h"
#include "platform/program.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/pak.h"
#include "rtl/streams.h"

namespace {

// Each run carries out one command. The entry point sets the process-wide program kind, path
// access and log sink first, then hands the remaining arguments to the list, pack or cat routine,
// whose result becomes the exit status. List and cat go through the engine's own archive and
// stream classes, while pack reads its inputs with standard streams and gives the engine only the
// finished entry list. Exceptions from a command end in one message and status 1.
const char* const PakToolUsageText = "usage: pak-tool list ARCHIVE\n"
                                     "       pak-tool pack OUT.pak [--signature PACK|PACZ] NAME=FILE...\n"
                                     "       pak-tool cat ROOT NAME\n";

int PakToolUsage() { return UsageError(PakToolUsageText); }

String PakToolEngineName(const String& ANative)
{
  // The path is made absolute against the current directory while it is still native, so a
  // relative argument means what it means in the shell.
  return NativeToEngineName(std::filesystem::absolute(ANative).lexically_normal().string());
}

// Entry names are stored as lookups normalise them: backslashes, ".\" in front of relative names.
String PakToolEntryName(String AName)
{
  // Slashes are turned first because both tests below look for backslashes only: "gfx/a.tga"
  // becomes ".\gfx\a.tga", "./a" becomes ".\a" without a second prefix, and "/a" counts as
  // absolute.
  for (char& C : AName)
    if (C == '/')
      C = '\\';
  const bool Absolute = (!AName.empty() && AName[0] == '\\') || AName.find(":\\") != String::npos;
  if (!Absolute && AName.rfind(".\\", 0) != 0)
    AName = ".\\" + AName;
  return AName;
}

int PakToolList(const String& AArchive)
{
  if (!std::filesystem::is_regular_file(AArchive)) {
    std::fprintf(stderr, "pak-tool: %s: no such archive\n", AArchive.c_str());
    return 1;
  }
  TQVRPakCollection Paks;
  TQVRPak* Pak = Paks.OpenPak(PakToolEngineName(AArchive));
  for (Integer I = 0; I < Pak->Count(); ++I)
    std::printf("%s\t%lld\n", Pak->Entries(I).Name.c_str(), static_cast<long long>(Pak->Entries(I).Size));
  return 0;
}

int PakToolPack(const std::vector<String>& AArgs)
{
  String Signature = "PACK";
  std::vector<TQVRPakSource> Entries;
  // AArgs[0] is the output, so entries start at 1. The signature option may stand anywhere among
  // them, and the last one given applies to the whole archive.
  for (size_t I = 1; I < AArgs.size(); ++I) {
    if (AArgs[I] == "--signature" && I + 1 < AArgs.size()) {
      Signature = AArgs[++I];
      if (Signature != "PACK" && Signature != "PACZ")
        return UsageError(PakToolUsageText, "--signature " + Signature + ": PACK or PACZ");
      continue;
    }
    // The first '=' splits the argument, so a file path may contain '=' but an entry name may not;
    // "a=b=c" stores file "b=c" under "a". An empty name is refused.
    const size_t Eq = AArgs[I].find('=');
    if (Eq == String::npos || Eq == 0)
      return PakToolUsage();
    std::ifstream In(AArgs[I].substr(Eq + 1), std::ios::binary);
    if (!In) {
      std::fprintf(stderr, "pak-tool: %s: cannot read\n", AArgs[I].substr(Eq + 1).c_str());
      return 1;
    }
    Entries.push_back({PakToolEntryName(AArgs[I].substr(0, Eq)), String(std::istreambuf_iterator<char>(In), {})});
  }
  // The output is created only after every input has been read into memory, so a bad argument or
  // unreadable input leaves an existing archive untouched.
  CheckOutputFolder(AArgs[0]);
  TFileStream Out(AArgs[0], fmCreate);
  WritePakArchive(&Out, Entries, Signature);
  return 0;
}

int PakToolCat(const String& ARoot, const String& AName)
{
  SetNativeProgramFolder(std::filesystem::absolute(ARoot).lexically_normal().string());
  auto IO = std::make_unique<TQVRApplicationFileIO>(nullptr);
  // ProgramFolder() depends on the folder set above, so that call has to come first.
  IO->AddPaks(ProgramFolder(), false);
  std::unique_ptr<TStream> Stream = CreateFileStream(AName, fmOpenRead | fmShareDenyWrite, false);
  int Result = 1;
  if (Stream) {
    std::vector<char> Buffer(1 << 16);
    for (;;) {
      const Integer Got = Stream->Read(Buffer.data(), Integer(Buffer.size()));
      // Zero or less ends the loop; a short read is written at its actual length.
      if (Got <= 0)
        break;
      std::fwrite(Buffer.data(), 1, size_t(Got), stdout);
    }
    Result = 0;
  } else
    std::fprintf(stderr, "pak-tool: %s: no such file in %s or its archives\n", AName.c_str(), ARoot.c_str());
  Stream.reset();
  return Result;
}

} // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(PakToolUsageText);
  SetProgramKind(pkEditor);
  SetDefaultPathAccess(paAny);
  // A file looked for and not found is told by the command itself.
  SetDebugLogSink([](TDebugLogKind, const String& AMessage) {
    // rfind with position 0 is a prefix test, so messages that merely contain these words further
    // on are still printed.
    if (AMessage.rfind("CreateFileStream : ", 0) != 0 && AMessage.rfind("FileStreamExists : ", 0) != 0)
      std::fprintf(stderr, "pak-tool: %s\n", NativePathsIn(AMessage).c_str());
  });
  std::vector<String> Args(argv + 1, argv + argc);
  if (Args.empty())
    return PakToolUsage();
  const String Command = Args[0];
  Args.erase(Args.begin());
  try {
    if (Command == "list" && Args.size() == 1)
      return PakToolList(Args[0]);
    if (Command == "pack" && Args.size() >= 1)
      return PakToolPack(Args);
    if (Command == "cat" && Args.size() == 2)
      return PakToolCat(Args[0], Args[1]);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "pak-tool: %s\n", NativePathsIn(E.what()).c_str());
    return 1;
  }
  // Reached by an unknown command or a wrong argument count.
  return PakToolUsage();
}
