// install_journal.cpp - fuzz target: the install journal a start finds. Whatever it holds, a
// journal that loads names only paths inside its folder, and saving it loads the same again.
// fuzz-link: platform
#include "fuzz_support.h"
#include "platform/install_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const std::string Path = FuzzWriteScratchFile(cInstallJournalName, FuzzBytes(AData, ASize));
  TInstallJournal Journal(Path.substr(0, Path.rfind('/')));
  if (!Journal.Load())
    return 0;
  for (const TInstallJournalEntry& E : Journal.Entries)
    FuzzCheck(IsSafeRelativePath(E.Target) && IsSafeRelativePath(E.Staged) && IsSafeRelativePath(E.Backup),
              "a loaded journal names only paths inside its folder");
  for (const String& F : Journal.CreatedFolders)
    FuzzCheck(IsSafeRelativePath(F), "a loaded journal creates folders only inside its folder");
  TInstallJournal Again(Journal.Folder());
  FuzzCheck(Journal.Save() && Again.Load(), "a saved journal loads again");
  FuzzCheck(Again.Entries.size() == Journal.Entries.size() && Again.Committed == Journal.Committed &&
            Again.CreatedFolders == Journal.CreatedFolders, "a saved journal keeps what it held");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  const std::string Magic = "tervane-install-journal 1\n";
  return {{"journal", Magic + "folder\tnew\nfile\t1\ta.txt\ta.txt.n\ta.txt.o\nfile\t0\tnew/b\tnew/b.n\tnew/b.o\nend\n"},
          {"committed", Magic + "file\t1\ta\ta.n\ta.o\ncommit\nend\n"}};
}
