// script_differential.cpp - fuzz target: one program compiled and run on the emulated and on the
// translated processor, with the same host routines. The result in EAX, the registers where a
// failed run stopped, the printed output, the error text, the live strings and guest memory
// (the host variables, the stack and the first MiB of the heap) must agree. An input whose first
// byte is even is script source; an odd one drives a generator of programs from the bytes after
// it, so that mutations keep compiling.
// fuzz-link: script
#include <cstring>
#include <map>
#include <memory>

#include "fuzz_support.h"
#include "rtl/format.h"
#include "rtl/strings.h"
#include "script/compiler.h"
#include "script/program.h"

namespace {

std::map<const TDSSandbox*, String>& FzdOutput()
{
  static std::map<const TDSSandbox*, String> Output;
  return Output;
}

void FzdPrint(TDSSandbox& ASandbox, const String& AText) { FzdOutput()[&ASandbox] += AText + "\n"; }
String FzdIntToStr(Integer I) { return IntToStr(I); }
String FzdFloatToStr(float F) { return FloatToStr(F); }
Integer FzdStrToInt(const String& S)
{
  Integer V = 0;
  if (!TryStrToInt(S, V))
    throw Exception("'" + S + "' is not a valid integer value");
  return V;
}

// Long enough for the emulator to finish what the generator writes; a run past it compares nothing.
constexpr uint32_t FzdBudget = 400;

struct TFzdSide
{
  explicit TFzdSide(TDSCpuKind AKind)
    : Sandbox(std::make_unique<TDSSandbox>(AKind)),
      Manager(std::make_unique<TDSManager>("DMScript", nullptr, 386, *Sandbox))
  {
    Manager->SetRunBudget(FzdBudget);
    Manager->RegisterFunction("procedure Print(const S: String)", &FzdPrint);
    Manager->RegisterFunction("function IntToStr(I: Integer): String", &FzdIntToStr);
    Manager->RegisterFunction("function FloatToStr(F: Float): String", &FzdFloatToStr);
    Manager->RegisterFunction("function StrToInt(const S: String): Integer", &FzdStrToInt);
  }
  ~TFzdSide()
  {
    Manager.reset();
    FzdOutput().erase(Sandbox.get());
  }

  std::unique_ptr<TDSSandbox> Sandbox;
  std::unique_ptr<TDSManager> Manager;
};

struct TFzdOutcome
{
  bool Compiled = false;
  String Messages, Output, Error;
  uint32_t Eax = 0, FailureEbp = 0, FailureEsp = 0;
  Integer LiveStrings = 0;
  bool OutOfTime = false;
};

TFzdOutcome FzdRun(TFzdSide& ASide, const String& ASource)
{
  TFzdOutcome O;
  TDSManager& M = *ASide.Manager;
  std::unique_ptr<TDSProgram> Program(M.Compile(ASource, 128));
  for (const String& Message : M.Messages())
    O.Messages += Message + "\n";
  O.Compiled = Program && !M.ErrorFlag();
  FzdOutput()[ASide.Sandbox.get()].clear();
  if (O.Compiled && Program->HasCode()) {
    try {
      O.Eax = ASide.Sandbox->Run(TDSGuestAddress(Program->Address()));
    } catch (const Exception& E) {
      O.Error = E.Message();
      O.FailureEbp = ASide.Sandbox->FailureEbp();
      O.FailureEsp = ASide.Sandbox->FailureEsp();
      O.OutOfTime = O.Error.rfind("Script run exceeded", 0) == 0;
    }
  }
  Program.reset();
  O.Output = FzdOutput()[ASide.Sandbox.get()];
  O.LiveStrings = ASide.Sandbox->LiveStrings();
  return O;
}

struct TFzdRegion { TDSGuestAddress Base; uint32_t Size; const char* Name; };
const TFzdRegion FzdRegions[] = {
  {TDSSandbox::StaticBase, TDSSandbox::StaticSize, "the host variables"},
  {TDSSandbox::StackBase, TDSSandbox::StackSize, "the stack"},
  {TDSSandbox::HeapBase, 1u << 20, "the heap"},
};

// Both processors of every input: a run that ran out of time leaves them apart, so the next
// input gets a fresh pair.
struct TFzdPair
{
  std::unique_ptr<TFzdSide> Emulated, Translated;
  void Renew()
  {
    Emulated = std::make_unique<TFzdSide>(ckEmulated);
    Translated = DSTranslatedCpuAvailable() ? std::make_unique<TFzdSide>(ckTranslated) : nullptr;
  }
};

TFzdPair& FzdPair()
{
  static TFzdPair* Pair = [] {
    auto* P = new TFzdPair;
    P->Renew();
    return P;
  }();
  return *Pair;
}

// ---- the generator: every choice takes one byte (0 once they are used up)

class TFzdGenerator
{
public:
  TFzdGenerator(const uint8_t* AData, size_t ASize) : FData(AData), FSize(ASize) {}
  String Program()
  {
    String S = "var a: Integer = " + IntToStr(Integer(Pick(200)) - 100) + "; var b: Integer = " + IntToStr(Pick(50)) +
               "; var c: Integer;\nvar f: Float = 1.5; var g: Float;\nvar s: String = 'ab'; var t: String;\n"
               "var w: Word = 65530; var y: Byte = 250; var m: array [0..7] of Integer;\nvar i, j, k: Integer;\n";
    S += "function Rec(n: Integer): Integer;\nbegin\n  if n <= 0 then result := " + Int(2) + " else result := Rec(n - 1) + " +
         Int(2) + ";\nend;\n";
    S += "function Twice(const x: String): String;\nbegin\n  result := x + x;\nend;\n";
    const int Count = 1 + Pick(12);
    for (int K = 0; K < Count && !Done(); ++K)
      S += Statement(0) + ";\n";
    S += "Print(IntToStr(a) + ' ' + IntToStr(b) + ' ' + IntToStr(c) + ' ' + FloatToStr(f) + ' ' + s);\n";
    return S;
  }

private:
  int Pick(int AChoices) { return FAt < FSize ? FData[FAt++] % AChoices : 0; }
  bool Done() const { return FAt >= FSize; }

  String Int(int ADepth)
  {
    static const char* const Vars[] = {"a", "b", "c", "w", "y", "i", "m[a and 7]", "m[b and 7]"};
    static const char* const Ops[] = {" + ", " - ", " * ", " div ", " mod ", " and ", " or ", " xor ", " shl ", " shr "};
    static const char* const Literals[] = {"0", "1", "-1", "7", "255", "65536", "2147483647", "(-2147483647 - 1)"};
    switch (ADepth > 3 ? Pick(3) : Pick(8)) {
      case 0: return Literals[Pick(8)];
      case 1: return Vars[Pick(8)];
      case 2: return IntToStr(Integer(Pick(256)) - 128);
      case 3: return "(" + Int(ADepth + 1) + Ops[Pick(10)] + Int(ADepth + 1) + ")";
      case 4: return "-" + Int(ADepth + 1);
      case 5: return "Rec(" + Int(ADepth + 1) + " and 7)";
      case 6: return "StrToInt(" + Str(ADepth + 1) + ")";
      default: return "(" + Int(ADepth + 1) + Ops[Pick(4)] + Int(ADepth + 1) + ")";
    }
  }
  String Float(int ADepth)
  {
    static const char* const Ops[] = {" + ", " - ", " * ", " / "};
    switch (ADepth > 3 ? Pick(3) : Pick(5)) {
      case 0: return Pick(2) ? "f" : "g";
      case 1: return IntToStr(Pick(100)) + "." + IntToStr(Pick(10));
      case 2: return Int(ADepth + 1);
      default: return "(" + Float(ADepth + 1) + Ops[Pick(4)] + Float(ADepth + 1) + ")";
    }
  }
  String Str(int ADepth)
  {
    static const char* const Literals[] = {"''", "'x'", "'42'", "'-7'", "' 3'", "'abc'"};
    switch (ADepth > 3 ? Pick(3) : Pick(6)) {
      case 0: return Literals[Pick(6)];
      case 1: return Pick(2) ? "s" : "t";
      case 2: return "IntToStr(" + Int(ADepth + 1) + ")";
      case 3: return "FloatToStr(" + Float(ADepth + 1) + ")";
      case 4: return "Twice(" + Str(ADepth + 1) + ")";
      default: return "(" + Str(ADepth + 1) + " + " + Str(ADepth + 1) + ")";
    }
  }
  String Condition(int ADepth)
  {
    static const char* const Relations[] = {" < ", " <= ", " = ", " <> ", " > ", " >= "};
    switch (ADepth > 3 ? Pick(3) : Pick(6)) {
      case 0: return "(" + Int(ADepth + 1) + Relations[Pick(6)] + Int(ADepth + 1) + ")";
      case 1: return "(" + Float(ADepth + 1) + Relations[Pick(6)] + Float(ADepth + 1) + ")";
      case 2: return "(" + Str(ADepth + 1) + Relations[Pick(6)] + Str(ADepth + 1) + ")";
      case 3: return "not " + Condition(ADepth + 1);
      default: return "(" + Condition(ADepth + 1) + (Pick(2) ? " and " : " or ") + Condition(ADepth + 1) + ")";
    }
  }
  String Statement(int ADepth)
  {
    static const char* const IntTargets[] = {"a", "b", "c", "w", "y", "m[a and 7]"};
    const String Loop = ADepth == 0 ? "i" : ADepth == 1 ? "j" : "k";
    switch (ADepth > 2 ? Pick(4) : Pick(11)) {
      case 0: return String(IntTargets[Pick(6)]) + " := " + Int(ADepth);
      case 1: return String(Pick(2) ? "f" : "g") + " := " + Float(ADepth);
      case 2: return String(Pick(2) ? "s" : "t") + " := " + Str(ADepth);
      case 3: return "Print(" + Str(ADepth) + ")";
      case 4: return "if " + Condition(ADepth) + " then " + Statement(ADepth + 1) + " else " + Statement(ADepth + 1);
      case 5: return "for " + Loop + " := 0 to " + IntToStr(Pick(6)) + " do " + Statement(ADepth + 1);
      case 6: return "begin " + Loop + " := 0; while (" + Loop + " < " + IntToStr(Pick(5)) + ") and " + Condition(ADepth) +
                     " do begin " + Loop + " := " + Loop + " + 1; " + Statement(ADepth + 1) + "; end; end";
      case 7: return "case " + Int(ADepth) + " of 0: " + Statement(ADepth + 1) + "; 1..3: " + Statement(ADepth + 1) +
                     "; else " + Statement(ADepth + 1) + "; end";
      case 8: return "try " + Statement(ADepth + 1) + "; except Print('caught'); end";
      case 9: return "c := Rec(" + Int(ADepth) + " and 7) + c";
      default: return "if " + Condition(ADepth) + " then exit";
    }
  }

  const uint8_t* FData;
  size_t FSize;
  size_t FAt = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize == 0)
    return 0;
  const String Source = (AData[0] & 1) ? TFzdGenerator(AData + 1, ASize - 1).Program() : FuzzBytes(AData + 1, ASize - 1);
  TFzdPair& Pair = FzdPair();
  const TFzdOutcome E = FzdRun(*Pair.Emulated, Source);
  if (!Pair.Translated)
    return 0;
  const TFzdOutcome T = FzdRun(*Pair.Translated, Source);
  if (E.OutOfTime || T.OutOfTime) {
    Pair.Renew();
    return 0;
  }
  FuzzCheck(E.Compiled == T.Compiled && E.Messages == T.Messages, "both compile alike");
  FuzzCheck(E.Error == T.Error, "the same error: '" + E.Error + "' emulated, '" + T.Error + "' translated");
  FuzzCheck(E.Output == T.Output, "the same output");
  FuzzCheck(E.Eax == T.Eax, "the same EAX: " + IntToStr(Integer(E.Eax)) + " emulated, " + IntToStr(Integer(T.Eax)) + " translated");
  FuzzCheck(E.FailureEbp == T.FailureEbp && E.FailureEsp == T.FailureEsp, "a failed run stops at the same frame");
  FuzzCheck(E.LiveStrings == T.LiveStrings, "the same live strings");
  for (const TFzdRegion& R : FzdRegions)
    FuzzCheck(std::memcmp(Pair.Emulated->Sandbox->HostPointer(R.Base, R.Size),
                          Pair.Translated->Sandbox->HostPointer(R.Base, R.Size), R.Size) == 0,
              String("the same bytes in ") + R.Name);
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  std::vector<TFuzzSeed> Seeds = {
    {"fib.txt", String(1, '\0') + "function Fib(n: Integer): Integer;\nbegin\n if n < 2 then result := n else "
                "result := Fib(n - 1) + Fib(n - 2);\nend;\nPrint(IntToStr(Fib(15)));\n"},
    {"floats.txt", String(1, '\0') + "var f: Float = 2.5; var i: Integer = 3; f := f * 2 + i; Print(FloatToStr(f));"
                   "if f > 7.5 then Print('big'); f := 1 / 0; if f > 1000000 then Print('inf');\n"},
    {"strings.txt", String(1, '\0') + "var s, t: String; s := 'ab' + 'c'; t := s + 'd'; var n: Integer;"
                    "for n := 1 to 20 do t := t + IntToStr(n); if ('abc' < 'abd') and (t > s) then Print(t);\n"},
    {"faults.txt", String(1, '\0') + "var z: Integer = 0; var q: Integer; try q := 10 div z; except Print('caught'); end;"
                   "var s: String = 'x'; q := StrToInt(s);\n"},
    {"records.txt", String(1, '\0') + "type TRec = record a: Byte; s: String; end;\nvar r: TRec; r.a := 200; "
                    "r.s := 'hello'; var m: array [1..3] of Integer; m[2] := r.a; Print(r.s + IntToStr(m[2]));\n"},
  };
  // Generated programs from a few fixed byte strings.
  for (int K = 0; K < 8; ++K) {
    String Bytes(1, '\1');
    for (int I = 0; I < 200; ++I)
      Bytes += char((I * 37 + K * 101 + (I * I) % 17) & 0xFF);
    Seeds.push_back({"generated-" + IntToStr(K) + ".bin", Bytes});
  }
  return Seeds;
}
