// tool_args.h - the command line of a tool after its command word: free words, "--name VALUE"
// options and "--name" switches. Header only; EUsage is the tool's bad-usage exception.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <map>
#include <vector>

#include "rtl/types.h"

struct TToolArgs
{
  std::vector<String> Free;
  std::map<String, String> Values;              // a switch holds "1"
  bool Has(const char* AName) const { return Values.count(AName) > 0; }
  String Get(const char* AName) const { return Has(AName) ? Values.at(AName) : String(); }
};

// Reads argv[2...]; an option that is neither in AValued (with a value after it) nor in AFlags
// throws EUsage.
template <class EUsage>
TToolArgs ToolParseArgs(int argc, char** argv, std::initializer_list<const char*> AValued,
                        std::initializer_list<const char*> AFlags)
{
  TToolArgs A;
  for (int I = 2; I < argc; ++I) {
    const String Arg = argv[I];
    if (Arg.rfind("--", 0) != 0) {
      A.Free.push_back(Arg);
      continue;
    }
    const String Name = Arg.substr(2);
    if (std::find(AFlags.begin(), AFlags.end(), Name) != AFlags.end())
      A.Values[Name] = "1";
    else if (std::find(AValued.begin(), AValued.end(), Name) != AValued.end() && I + 1 < argc)
      A.Values[Name] = argv[++I];
    else
      throw EUsage("unknown or incomplete option " + Arg);
  }
  return A;
}
