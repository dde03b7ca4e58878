// ptree-tool - prints, queries and converts property-tree files through the engine's loader.
#include <cstdio>
#include <filesystem>

#include "platform/paths.h"
#include "platform/program.h"
#include "platform/usage.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"

namespace {

// Each command loads a whole document into memory before it writes a result. The text commands and
// the conversion to binary go through one loader, which reports its own failures, so their callers
// just return 1. The conversion back from binary reads the section stream itself: a count, then
// that many sections. Arguments that fit no command fall through to the usage text.
const char* const PTreeToolUsageText = "usage: ptree-tool print FILE\n"
                                       "       ptree-tool get FILE KEY\n"
                                       "       ptree-tool tobin FILE OUT\n"
                                       "       ptree-tool frombin IN OUT\n";

int PTreeToolUsage() { return UsageError(PTreeToolUsageText); }

String PTreeToolEngineName(const String& ANative)
{
  // The name is made absolute against the current folder and its "." and ".." parts are folded as
  // text, so "a/../b.txt" becomes b.txt in the current folder.
  return NativeToEngineName(std::filesystem::absolute(ANative).lexically_normal().string());
}

bool PTreeToolLoad(const String& AFile, TQVRParserEx& ADoc)
{
  std::error_code Error;
  // With the error code passed in, a failed lookup gives false instead of throwing.
  if (!std::filesystem::is_regular_file(AFile, Error)) {
    std::fprintf(stderr, "ptree-tool: %s: no such file\n", AFile.c_str());
    return false;
  }
  if (ADoc.LoadFromFile(PTreeToolEngineName(AFile)))
    return true;
  if (ADoc.ErrorLine() < 0)
    std::fprintf(stderr, "ptree-tool: %s: not a property-tree document (a broken binary form)\n", AFile.c_str());
  else
    std::fprintf(stderr, "ptree-tool: %s: not a property-tree document (line %d does not parse)\n", AFile.c_str(),
                 ADoc.ErrorLine() + 1);
  return false;
}

void PTreeToolWrite(const String& AText, std::FILE* AOut)
{
  std::fwrite(AText.data(), 1, AText.size(), AOut);
}

int PTreeToolToBinary(const String& AIn, const String& AOut)
{
  TQVRParserEx Doc;
  if (!PTreeToolLoad(AIn, Doc))
    return 1;
  // Created only after the input has loaded, so an unreadable input leaves an existing output file
  // untouched.
  TFileStream Out(AOut, fmCreate);
  Out.WriteInteger(Doc.Count());
  for (int I = 0; I < Doc.Count(); ++I)
    Doc.Section(I)->SaveToStream(&Out);
  return 0;
}

int PTreeToolFromBinary(const String& AIn, const String& AOut)
{
  TFileStream In(AIn, fmOpenRead | fmShareDenyWrite);
  TQVRParserEx Doc;
  Integer Count = 0;
  // The count is checked before any section is added. A section is taken to need at least 12
  // bytes, so with 30 bytes left a count of 2 passes and 3 is refused.
  if (In.Read(&Count, 4) != 4 || Count < 0 || Count > In.BytesLeft() / 12) {
    std::fprintf(stderr, "ptree-tool: %s: broken section count\n", AIn.c_str());
    return 1;
  }
  for (Integer I = 0; I < Count; ++I)
    if (!Doc.AddSection()->LoadFromStream(&In)) {
      std::fprintf(stderr, "ptree-tool: %s: broken section %d\n", AIn.c_str(), I);
      return 1;
    }
  // The text is complete before the output is created; a broken section has already returned by
  // then.
  const String Text = Doc.SaveToText();
  TFileStream Out(AOut, fmCreate);
  Out.WriteRawString(Text);
  return 0;
}

} // namespace

int main(int argc, char** argv)
{
  if (HelpAsked(argc, argv))
    return PrintUsage(PTreeToolUsageText);
  SetProgramKind(pkEditor);
  SetDefaultPathAccess(paAny);
  // Misses and parse errors are told with the file's name by the tool itself.
  SetDebugLogSink([](TDebugLogKind, const String& AMessage) {
    if (AMessage.rfind("FileStreamExists : ", 0) != 0 && AMessage.rfind("Parser load error : ", 0) != 0)
      std::fprintf(stderr, "%s\n", AMessage.c_str());
  });
  const std::vector<String> Args(argv + 1, argv + argc);
  try {
    if (Args.size() == 2 && Args[0] == "print") {
      TQVRParserEx Doc;
      if (!PTreeToolLoad(Args[1], Doc))
        return 1;
      PTreeToolWrite(Doc.SaveToText(), stdout);
      return 0;
    }
    if (Args.size() == 3 && Args[0] == "get") {
      TQVRParserEx Doc;
      if (!PTreeToolLoad(Args[1], Doc))
        return 1;
      // Only the first section is searched, and a document without sections counts as a missing
      // key.
      const TQVRParserStruct* Node = Doc.Count() > 0 ? Doc.Section(0)->FindKey(Args[2]) : nullptr;
      if (!Node || !Node->HasValue()) {
        std::fprintf(stderr, "ptree-tool: %s: no value %s\n", Args[1].c_str(), Args[2].c_str());
        return 1;
      }
      PTreeToolWrite(Node->Value() + "\n", stdout);
      return 0;
    }
    if (Args.size() == 3 && Args[0] == "tobin")
      return PTreeToolToBinary(Args[1], Args[2]);
    if (Args.size() == 3 && Args[0] == "frombin")
      return PTreeToolFromBinary(Args[1], Args[2]);
  } catch (const std::exception& E) {
    std::fprintf(stderr, "ptree-tool: %s\n", E.what());
    return 1;
  }
  return PTreeToolUsage();
}
