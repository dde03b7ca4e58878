// script_run.cpp - fuzz target: script source compiled and run in the sandbox. A fault in script
// code (division by zero, a bad address, the stack guard) ends the run with the script error; no
// string stays alive after a run. Why only scripts without loops and routines run: the sandbox
// has no run budget yet, so such a script could run without end; the others end by construction.
// fuzz-link: script
#include "fuzz_script.h"
#include "script/tokenizer.h"

namespace {

bool ScriptRunEnds(const String& ASource)
{
  TDSPasTokenizer Tokens;
  Tokens.SetText(ASource);
  while (Tokens.Next() != tkEnd) {
    if (Tokens.Current().Kind != tkKeyword)
      continue;
    switch (Tokens.Current().Keyword) {
      case kwWhile: case kwRepeat: case kwFor: case kwFunction: case kwProcedure: case kwConstructor: case kwDestructor:
        return false;
      default:
        break;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const String Source = FuzzBytes(AData, ASize);
  if (!ScriptRunEnds(Source))
    return 0;
  std::unique_ptr<TDSProgram> Program = FuzzScriptCompile(Source);
  if (!Program)
    return 0;
  try {
    Program->Run();
  } catch (const Exception&) {
  }
  Program.reset();
  FuzzCheck(FuzzScriptManager().Sandbox().LiveStrings() == 0, "no script string stays alive after a run");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  return FuzzScriptSeeds();
}
