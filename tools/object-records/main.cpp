// main.cpp - object-records: the save-state records of a simulated world's objects.
//   object-records write OUT --objects N    writes the player's block of N objects' records
//   object-records dump IN                  reads them into a fresh world, printing every field read
// A damaged file prints the fault with its offset. Exit status 0 on success, 1 for a failure or a
// damaged file, 2 for bad usage.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "game/objects/object_records.h"
#include "platform/usage.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"
#include "tools/tool_world/sample_world.h"

namespace {

const char* const ObjectRecordsUsageText = "usage: object-records write OUT --objects N\n"
                                           "       object-records dump IN\n";

int ObjectRecordsUsage(const char* AError) { return UsageError(ObjectRecordsUsageText, AError); }

int ObjectRecordsWrite(const String& AOut, Integer ACount)
{
  TSampleWorld World(ACount);
  TFileStream Out(AOut, fmCreate);
  XWritePlayerObjects(&Out, &World.Player());
  std::printf("object-records: %s: %d records, %d bytes\n", AOut.c_str(), Integer(World.Objects().size()),
              Integer(Out.Size()));
  return 0;
}

int ObjectRecordsDump(const String& AIn)
{
  TSampleWorld World(0);
  TFileStream In(AIn, fmOpenRead);
  std::vector<String> Faults, Trace;
  Integer Whole = 0;
  String BlockFault;
  try {
    Whole = XReadPlayerObjects(&In, &World.Player(), &Faults, &Trace).Whole;
  } catch (const Exception& E) {
    BlockFault = E.Message();
  }
  for (const String& L : Trace)
    std::printf("%s\n", L.c_str());
  for (const String& F : Faults)
    std::fprintf(stderr, "object-records: %s: %s\n", AIn.c_str(), F.c_str());
  if (!BlockFault.empty())
    std::fprintf(stderr, "object-records: %s: %s\n", AIn.c_str(), BlockFault.c_str());
  std::printf("object-records: %s: %d records read whole\n", AIn.c_str(), Whole);
  return Faults.empty() && BlockFault.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(ObjectRecordsUsageText);
  if (argc < 3)
    return ObjectRecordsUsage("a command and a file are needed");
  const String Command = argv[1], File = argv[2];
  try {
    if (Command == "write") {
      Integer Count = -1;
      if (argc != 5 || std::strcmp(argv[3], "--objects") != 0)
        return ObjectRecordsUsage("write needs --objects N");
      const char* End = argv[4] + std::strlen(argv[4]);
      const auto [P, Error] = std::from_chars(argv[4], End, Count);
      if (Error != std::errc() || P != End || Count < 0 || Count > 100000)
        return ObjectRecordsUsage("--objects needs a whole number from 0 to 100000");
      return ObjectRecordsWrite(File, Count);
    }
    if (Command == "dump" && argc == 3)
      return ObjectRecordsDump(File);
    return ObjectRecordsUsage("unknown command or extra arguments");
  } catch (const Exception& E) {
    std::fprintf(stderr, "object-records: %s\n", E.Message().c_str());
    return 1;
  }
}
