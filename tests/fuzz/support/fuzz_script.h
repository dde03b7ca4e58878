// fuzz_script.h - what the two script targets share: one manager with the host routines a game
// state sees (output goes nowhere), and sample scripts as seeds. Header-only: each target is one
// program.
#pragma once

#include <memory>

#include "fuzz_support.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "script/compiler.h"
#include "script/program.h"

inline void FuzzScriptPrint(const String&) {}
inline String FuzzScriptIntToStr(Integer I) { return IntToStr(I); }
inline String FuzzScriptFloatToStr(float F) { return FloatToStr(F); }
inline Integer FuzzScriptStrToInt(const String& S)
{
  Integer V = 0;
  if (!TryStrToInt(S, V))
    throw Exception("'" + S + "' is not a valid integer value");
  return V;
}

// One manager for every input: the game compiles many scripts on one. A run stops after a tenth of
// a second, so that an endless script costs little.
inline TDSManager& FuzzScriptManager()
{
  static TDSManager* Manager = [] {
    auto* M = new TDSManager("DMScript", nullptr, 386);
    M->SetRunBudget(100);
    M->RegisterFunction("procedure Print(const S: String)", &FuzzScriptPrint);
    M->RegisterFunction("function IntToStr(I: Integer): String", &FuzzScriptIntToStr);
    M->RegisterFunction("function FloatToStr(F: Float): String", &FuzzScriptFloatToStr);
    M->RegisterFunction("function StrToInt(const S: String): Integer", &FuzzScriptStrToInt);
    return M;
  }();
  return *Manager;
}

// The program of a source that compiled; nullptr with messages when it did not.
inline std::unique_ptr<TDSProgram> FuzzScriptCompile(const String& ASource)
{
  TDSManager& M = FuzzScriptManager();
  std::unique_ptr<TDSProgram> Program(M.Compile(ASource, 128));
  if (M.ErrorFlag()) {
    FuzzCheck(!M.Messages().empty(), "a failed compile says why");
    return nullptr;
  }
  return Program;
}

inline std::vector<TFuzzSeed> FuzzScriptSeeds()
{
  return {
    {"arithmetic.txt", "var x: Integer = 6 and 3; var f: Float = 2.5; f := f * 2 + x; Print(FloatToStr(f));\n"
                       "var b: Byte = 250; b := b + 10; Print(IntToStr(b div 2) + IntToStr(-16 shr 28));\n"},
    {"strings.txt", "var s, t: String; s := 'ab' + 'c'; t := s + 'd';\n"
                    "if ('abc' < 'abd') and not (t = s) then Print(s + ' ' + t + IntToStr(StrToInt('41') + 1));\n"},
    {"records.txt", "type TRec = record a: Byte; s: String; end;\n"
                    "var r: TRec; r.a := 200; r.s := 'hello'; var m: array [1..3] of array [1..3] of Integer;\n"
                    "m[1, 2] := 5; m[2][1] := r.a; Print(r.s + IntToStr(m[1][2] + m[2, 1]));\n"},
    {"control.txt", "var i: Integer = 4; case i of 1, 3..5: Print('a'); else Print('b'); end;\n"
                    "try Print(IntToStr(StrToInt('x'))); except Print('caught'); end;\n"
                    "try Print('c'); finally Print('d'); end; if i > 3 then exit; Print('not here');\n"},
    {"routines.txt", "function Fib(n: Integer): Integer;\nbegin\n if n < 2 then result := n else result := Fib(n - 1) + Fib(n - 2);\nend;\n"
                     "procedure Swap(var a, b: Integer);\nbegin\n var t: Integer;\n t := a; a := b; b := t;\nend;\n"
                     "var x: Integer = 1; var y: Integer = 2; Swap(x, y); Print(IntToStr(Fib(10) + x));\n"},
    {"loops.txt", "var i: Integer = 0; while true do begin i := i + 1; if i > 10 then break; end;\n"
                  "repeat i := i - 1 until i = 3; for i := 5 downto 1 do if i = 2 then break;\n"
                  "for (var k: Integer = 0; k < 4; k := k + 1) do Print(IntToStr(k));\n"},
    {"methods.txt", "type TCounter = record\n  n: Integer;\n  constructor TCounter; begin n := 10; end;\n"
                    "  procedure Add(k: Integer); begin n := n + k; end;\nend;\nvar c: TCounter; c.Add(5); Print(IntToStr(c.n));\n"},
    {"faults.txt", "var z: Integer = 0; var q: Integer; q := 10 div z; Print(IntToStr(q));\n"},
    {"endless.txt", "var s: String; while true do s := s + 'x';\n"},
  };
}
