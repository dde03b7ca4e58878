// compiler_test.cpp - scripts compiled by the compile entry and run in a sandbox of their own:
// their output, the compiler's messages, the release of managed Strings and the debugger hooks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "rtl/format.h"
#include "rtl/numbers.h"
#include "rtl/strings.h"
#include "script/compiler.h"
#include "script/debugger.h"
#include "script/program.h"
#include "script/script_cpus.h"
#include "script/type_class.h"

namespace {

// Global because the host routines are plain functions with no object to write to. Run clears it
// before each script, and tests that run a program directly have to clear it themselves.
String CmpOut;
void CmpPrint(const String& S) { CmpOut += S + "\n"; }
String CmpIntToStr(Integer I) { return IntToStr(I); }
String CmpFloatToStr(float F) { return FloatToStr(F); }
// Raises an error for bad text instead of answering a default, so a wrong conversion in a script
// ends its run.
Integer CmpStrToInt(const String& S)
{
  Integer V = 0;
  if (!TryStrToInt(S, V))
    throw Exception("'" + S + "' is not a valid integer value");
  return V;
}
// Takes values of different widths and kinds, so an argument put in the wrong place or at the
// wrong width changes the text it returns. The var parameters are changed as well: called with 21
// and 'x' it leaves 42 and 'x!' in the caller's variables.
String CmpProbe(Integer I, Byte B, int8_t C, float F, bool L, const String& S, TDSVar<Integer> V, TDSVar<String> T)
{
  V.Set(V.Get() * 2);
  T.Set(T.Get() + "!");
  return Format("%d %d %d %s %s %s", I, B, C, FloatToStr(F).c_str(), L ? "T" : "F", S.c_str());
}
float CmpHalf(Integer I) { return float(I) / 2; }
// Writes its argument at the moment it is evaluated, which makes the order of evaluation visible
// in the output.
Integer CmpOrder(Integer I)
{
  CmpOut += IntToStr(I) + " ";
  return I;
}
// Prints its parameters in declared order. Together with CmpOrder this separates the order of
// evaluation from the order of passing: "3 2 1 " comes first and "(1 2 3)" after it.
void CmpThree(Integer A, Integer B, Integer C) { CmpOut += Format("(%d %d %d)\n", A, B, C); }
void CmpFail(const String& S) { throw Exception("host failure: " + S); }

// A manager with the test unit in a sandbox of its own.
class TCmpScript
{
public:
  explicit TCmpScript(TDSCpuKind AKind = ckAuto) : Sb(AKind)
  {
    CmpOut.clear();
    // RegisterFunction compares the declaration with the parameter types of the C++ function and
    // answers null when they disagree. The answers are not looked at here, so a declaration spoilt
    // by an edit shows only when a script calls the routine.
    M.RegisterFunction("procedure Print(const S: String)", &CmpPrint);
    M.RegisterFunction("function IntToStr(I: Integer): String", &CmpIntToStr);
    M.RegisterFunction("function FloatToStr(F: Float): String", &CmpFloatToStr);
    M.RegisterFunction("function StrToInt(const S: String): Integer", &CmpStrToInt);
    // Char arrives as int8_t and is therefore signed: -1 stays -1. Byte goes up to 255.
    M.RegisterFunction("function Probe(I: Integer; B: Byte; C: Char; F: Float; L: Boolean; const S: String;"
                       " var V: Integer; var T: String): String", &CmpProbe);
    M.RegisterFunction("function Half(I: Integer): Float", &CmpHalf);
    M.RegisterFunction("procedure Fail(const S: String)", &CmpFail);
    M.RegisterFunction("function Order(I: Integer): Integer", &CmpOrder);
    M.RegisterFunction("procedure Three(A: Integer; B: Integer; C: Integer)", &CmpThree);
  }

  // The messages of a compile, one per line; empty when it succeeded.
  String Messages(const String& ASource, Word AOptions = 128)
  {
    // The program is released on return, since only the manager's messages matter here.
    std::unique_ptr<TDSProgram> P(M.Compile(ASource, AOptions));
    String Text;
    for (const String& Line : M.Messages())
      Text += Line + "\n";
    return Text;
  }

  // Compiles, runs and answers the output; compiler messages are a test failure.
  String Run(const String& ASource, Word AOptions = 128)
  {
    // Cleared before compiling, so that output left by an earlier script cannot pass for this
    // one's.
    CmpOut.clear();
    std::unique_ptr<TDSProgram> P(M.Compile(ASource, AOptions));
    EXPECT_FALSE(M.ErrorFlag()) << (M.Messages().empty() ? String() : M.Messages().front());
    // Both are checked because running a null or faulty program would take down the whole test.
    // The marker text then fails the caller's comparison as well.
    if (!P || M.ErrorFlag())
      return "<compile error>";
    // An error raised by the script goes through to the caller. P is released on return, so a
    // check of LiveStrings after Run also covers what the program itself held.
    P->Run();
    return CmpOut;
  }

  // Declared before M, which is built on it: members are made in this order and destroyed in the
  // reverse one, so the sandbox outlives the manager.
  TDSSandbox Sb;
  TDSManager M{"DMScript", nullptr, 386, Sb};
};

} // namespace

// Tests that run scripts run on each processor.
using TDSManagerOn = TScriptCpuTest;
// Repeats each TEST_P of the suite for each processor that ScriptCpus lists. A test takes its
// processor from GetParam and passes it to TCmpScript.
INSTANTIATE_TEST_SUITE_P(Cpus, TDSManagerOn, ScriptCpus(), ScriptCpuName);
using DSStatementHookOn = TScriptCpuTest;
INSTANTIATE_TEST_SUITE_P(Cpus, DSStatementHookOn, ScriptCpus(), ScriptCpuName);

// Output is the whole text the script prints, with a line feed after each Print.
struct TCmpRunCase { const char* Name; const char* Source; const char* Output; };

// Some results need a word. -16 shr 28 is 15, because the shift treats the 32 bits as unsigned.
// 250 + 10 in a Byte wraps to 4. The bound of a for loop is read again each round, so raising n to
// 5 gives 5 rounds and leaves i at 6. Halves round to the even neighbour when a constant becomes
// an Integer: 1.5 and 2.5 both give 2. 16777217.0 does not fit a 32-bit float and becomes
// 16777216, so the difference is 0.
const TCmpRunCase CmpRunCases[] = {
  {"precedence", "Print(IntToStr(1 + 2 * 3) + ' ' + IntToStr((1 + 2) * 3) + ' ' + IntToStr(-2 * 3));", "7 9 -6\n"},
  {"bitwise", "var x: Integer; x := 6 and 3; Print(IntToStr(x)); x := 1 shl 4 or 1; Print(IntToStr(x));"
              "x := -16 shr 28; Print(IntToStr(x)); x := 5 xor 1; Print(IntToStr(x));", "2\n17\n15\n4\n"},
  {"assignments of arithmetic on the target itself",
   "var x: Integer = 3; var y: Integer = 10; x := y - x; Print(IntToStr(x)); x := x * (x + 1); Print(IntToStr(x));"
   "x := (x + 1) * x; Print(IntToStr(x)); var f: Float = 1.5; f := f * 2 + f; Print(FloatToStr(f));"
   "procedure P(var v: Integer); begin v := v + v * 2; end; P(x); Print(IntToStr(x));"
   "var b: Byte = 250; b := b + 10; Print(IntToStr(b));",
   "7\n56\n3192\n4.5\n9576\n4\n"},
  {"chained assignment", "var a, b: Integer; b := 9; a := b := 3; Print(IntToStr(a) + IntToStr(b));", "39\n"},
  {"not of an integer", "var x: Integer = -5; var b: Boolean; b := not x > 0; if b then Print('yes');", "yes\n"},
  {"short circuit", "var p: Integer = 0; var q: Integer = 5; if (p <> 0) and (q div p > 1) then Print('no') else Print('skipped');",
   "skipped\n"},
  {"not of conditions", "var a: Integer = 1; if not not (a = 1) then Print('a'); if not (a = 2) then Print('b');"
                       "if not not (a = 2) then Print('no');", "a\nb\n"},
  {"or and xor", "var a: Boolean = true; var b: Boolean = false;"
                 "if a or b then Print('or'); if a xor b then Print('xor'); if a xor a then Print('bad');"
                 "if (1 > 2) or (2 > 1) then Print('cmp');", "or\nxor\ncmp\n"},
  {"strings", "var s, t: String; s := 'ab' + 'c'; t := s + 'd'; Print(s + ' ' + t);"
              "if ('abc' < 'abd') and ('ab' < 'abc') and ('B' < 'a') and ('abc' >= 'abc') then Print('order');",
   "abc abcd\norder\n"},
  {"joins with empty Strings", "var e, s: String; s := e + IntToStr(1); s := s + e; s := e + s + e + e; Print(s + e + 'x');"
                               "if e + e = '' then Print('empty');", "1x\nempty\n"},
  {"nested functions",
   "var total: Integer = 1;\n"
   "function Outer(k: Integer): Integer;\nbegin\n  var acc: Integer = 100;\n"
   "  function Inner(m: Integer): Integer;\n  begin\n    acc := acc + m; total := total + 1;\n    result := acc + k;\n  end;\n"
   "  Inner(1);\n  result := Inner(10);\nend;\n"
   "Print(IntToStr(Outer(5)) + ' ' + IntToStr(total));", "116 3\n"},
  {"recursion", "function Fib(n: Integer): Integer;\nbegin\n if n < 2 then result := n else result := Fib(n - 1) + Fib(n - 2);\nend;\n"
                "Print(IntToStr(Fib(20)));", "6765\n"},
  {"string functions", "function Twice(const s: String): String;\nbegin\n result := s + s;\nend;\n"
                       "function Wrap(s: String): String;\nbegin\n result := '[' + Twice(s) + ']';\nend;\n"
                       "Print(Wrap('ab'));", "[abab]\n"},
  {"var parameters", "procedure Swap(var a, b: Integer);\nbegin\n var t: Integer;\n t := a; a := b; b := t;\nend;\n"
                     "var x: Integer = 1; var y: Integer = 2; Swap(x, y); Print(IntToStr(x) + IntToStr(y));", "21\n"},
  {"records with strings", "type TRec = record a: Byte; s: String; t: String; end;\n"
                           "var r: TRec; r.a := 200; r.s := 'hello'; r.t := r.s + ' world'; Print(r.t + IntToStr(r.a));",
   "hello world200\n"},
  {"records with methods",
   "type TCounter = record\n  n: Integer;\n  name: String;\n"
   "  constructor TCounter; begin n := 10; name := 'c'; end;\n"
   "  destructor TCounter; begin Print('bye ' + name); end;\n"
   "  procedure Add(k: Integer); begin n := n + k; end;\n"
   "  function Text: String; begin result := name + IntToStr(n); end;\n"
   "end;\n"
   "var c: TCounter; c.Add(5); c.name := 'x'; Print(c.Text()); Print(IntToStr(c.n));",
   "x15\n15\nbye x\n"},
  {"arrays with a low bound", "var a: array [3..7] of Integer; var i: Integer;\n"
                              "for i := 3 to 7 do a[i] := i * i; Print(IntToStr(a[3]) + IntToStr(a[5]) + IntToStr(a[7]));",
   "92549\n"},
  {"two-dimensional arrays", "var m: array [1..3] of array [1..3] of Integer; m[1, 2] := 5; m[2][1] := 7;"
                             "Print(IntToStr(m[1][2] + m[2, 1]));", "12\n"},
  {"array of records", "type TItem = record n: Integer; s: String; end;\nvar items: array [1..3] of TItem;\n"
                       "var i: Integer; for i := 1 to 3 do begin items[i].n := i; items[i].s := IntToStr(i * 11); end;\n"
                       "Print(items[2].s + items[3].s);", "2233\n"},
  {"loops", "var i: Integer = 0; while true do begin i := i + 1; if i > 10 then break; end; Print(IntToStr(i));"
            "repeat i := i - 1; until i = 3; Print(IntToStr(i));"
            "for i := 5 downto 1 do if i = 2 then break; Print(IntToStr(i));"
            "var n: Integer = 0; for (var k: Integer = 0; k < 4; k := k + 1) do n := n + k; Print(IntToStr(n));",
   "11\n3\n2\n6\n"},
  {"named loops", "var i, j, n: Integer; n := 0;\nfor [outer] i := 0 to 9 do for j := 0 to 9 do begin if j = 5 then break(outer); n := n + 1; end;\n"
                  "Print(IntToStr(n)); n := 0; for i := 1 to 5 do begin if i = 3 then continue; n := n + i; end; Print(IntToStr(n));",
   "5\n12\n"},
  {"loop bound read each time", "var i, n, c: Integer; n := 3; c := 0; for i := 1 to n do begin c := c + 1; if i = 1 then n := 5; end;"
                                "Print(IntToStr(c) + IntToStr(i));", "56\n"},
  {"case", "var i: Integer; for i := 0 to 6 do case i of 1, 3..5: Print('a' + IntToStr(i)); else Print('b'); end;",
   "b\na1\nb\na3\na4\na5\nb\n"},
  {"try", "try Print('a'); except Print('b'); end; try Print('c'); finally Print('d'); end;", "a\nc\nd\n"},
  {"exit", "procedure P;\nbegin\n  var s: String = 'x';\n  begin\n    var t: String = 'y';\n    exit;\n  end;\n  Print('no');\nend;\n"
           "P; Print('after'); exit; Print('not here');", "after\n"},
  {"constants", "const K = 7 / 2; const N: Integer = 1 shl 4; var f: Float = K; Print(FloatToStr(f) + ' ' + IntToStr(N));",
   "3.5 16\n"},
  {"floats", "var f: Float = 2.5; var i: Integer = 3; f := f * 2 + i; Print(FloatToStr(f)); Print(FloatToStr(Half(7)));"
             "f := 1 / 0; if f > 1000000 then Print('inf');", "8\n3.5\ninf\n"},
  {"host arguments of every kind",
   "var v: Integer = 21; var t: String = 'x'; var b: Byte = 200; var c: Char = -1;\n"
   "Print(Probe(-5, b, c, 1.5, b > 100, 'str', v, t)); Print(IntToStr(v) + t);",
   "-5 200 -1 1.5 T str\n42x!\n"},
  {"host conversions", "Print(IntToStr(StrToInt('41') + 1));", "42\n"},
  {"arguments evaluated last to first", "Three(Order(1), Order(2), Order(3));", "3 2 1 (1 2 3)\n"},
  {"a Float function as a statement leaves the FPU stack empty",
   "var i: Integer; for i := 1 to 12 do Half(i); var f: Float = 0.5; f := f + Half(3); Print(FloatToStr(f));", "2\n"},
  {"an Integer variable for a Float parameter", "var k: Integer = -7; Print(FloatToStr(k));", "-7\n"},
  {"constants and routines of a block stay visible after it",
   "begin begin const K = 3; procedure P; begin Print('p'); end; end; P; Print(IntToStr(K)); end", "p\n3\n"},
  {"a block per statement list", "begin Print('one'); end; begin Print('two'); end", "one\ntwo\n"},
  {"empty program", "  { nothing } ", ""},
  {"float literals are 32-bit floats",
   "var f: Float; f := 16777217.0 - 16777216.0; Print(FloatToStr(f)); const K = 16777217.0 - 16777216.0; f := K;"
   "Print(FloatToStr(f));", "0\n0\n"},
  {"a Float loop bound", "var i: Integer; var n: Integer = 0; for i := 1 to 2.5 do n := n + 1; Print(IntToStr(n) + ' ' + IntToStr(i));",
   "2 3\n"},
  {"integer constants of Float values",
   "const C: Integer = 1.5; const D: Integer = 2.5; const E: Integer = -1.5; const F = D * 3;"
   "Print(IntToStr(C) + ' ' + IntToStr(D) + ' ' + IntToStr(E) + ' ' + IntToStr(F));", "2 2 -2 6\n"},
  {"a directive ended like a statement", "#debug; Print('d'); if true then #debug;", "d\n"},
};

TEST_P(TDSManagerOn, CompilesAndRunsScripts)
{
  // One script object serves the whole table, so anything a case leaves behind in the sandbox can
  // disturb the cases after it and is noticed.
  TCmpScript S(GetParam());
  for (const TCmpRunCase& C : CmpRunCases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(S.Run(C.Source), C.Output);
    // Each managed String must have been released by now, including temporaries of expressions and
    // Strings inside records and arrays.
    EXPECT_EQ(S.Sb.LiveStrings(), 0);
  }
}

TEST_P(TDSManagerOn, RunsTheSameWithTheDebuggerHooksAndNoDebugger)
{
  TCmpScript S(GetParam());
  for (const TCmpRunCase& C : CmpRunCases) {
    SCOPED_TRACE(C.Name);
    // Option 64 compiles calls to the debugger hooks into the script. With no debugger set they
    // must change neither the output nor the release of Strings.
    EXPECT_EQ(S.Run(C.Source, 64), C.Output);
    EXPECT_EQ(S.Sb.LiveStrings(), 0);
  }
}

// Faults of narrow and unsigned operands that gave wrong results.
const TCmpRunCase CmpWidthCases[] = {
  {"a Byte of 200 is not below 100", "var b: Byte = 200; if b < 100 then Print('wrong') else Print('ok');", "ok\n"},
  {"a loop to a type's maximum ends", "var b: Byte; var n: Integer = 0; for b := 0 to 255 do n := n + 1; Print(IntToStr(n));",
   "256\n"},
  {"a Byte loop to 127", "var b: Byte; var n: Integer = 0; for b := 0 to 127 do n := n + 1; Print(IntToStr(n));", "128\n"},
  {"a loop down to the minimum", "var w: Word; var n: Integer = 0; for w := 3 downto 0 do n := n + 1; Print(IntToStr(n));",
   "4\n"},
  {"a large LongWord is above small constants",
   "var l: LongWord; l := 2147483647; l := l + 10; if l > 5 then Print('above');", "above\n"},
  {"differences of Bytes keep their sign", "var a: Byte = 50; var b: Byte = 200; Print(IntToStr(a - b));", "-150\n"},
  {"Word differences are Integers", "var a: Word = 1; var b: Word = 2; var i: Integer; i := a - b; Print(IntToStr(i));", "-1\n"},
  {"a wide dividend by a narrow divisor", "var i: Integer = 70000; var b: Byte = 10; Print(IntToStr(i div b) + ' ' + IntToStr(i mod b));",
   "7000 0\n"},
  {"a Word above 32767 as a Float", "var w: Word = 50000; var f: Float; f := w; Print(FloatToStr(f));", "50000\n"},
  {"a LongWord against signed variables",
   "var l: LongWord; var i: Integer = -1; var c: Char = -1; l := 2147483647; l := l + 10;"
   "if l > i then Print('a'); i := 5; if l > i then Print('b'); if i < l then Print('c');"
   "l := 3; if l > i then Print('no') else Print('d'); if c < l then Print('e'); if l <> c then Print('f');"
   "if l = c then Print('no');", "a\nb\nc\nd\ne\nf\n"},
  {"a Byte sum is a Word", "var a: Byte = 200; var b: Byte = 100; var i: Integer; i := a + b; Print(IntToStr(i));", "300\n"},
  {"a large LongWord by constants divides unsigned",
   "var l: LongWord; l := 2147483647; l := l + 2147483647; Print(IntToStr(l div 2) + ' ' + IntToStr(l div 3) + ' ' +"
   " IntToStr(l mod 10)); l := l div 2; Print(IntToStr(l)); l := 10; Print(IntToStr(100 div l) + ' ' + IntToStr(l div -3));",
   "2147483647 1431655764 4\n2147483647\n10 -3\n"},
};

TEST_P(TDSManagerOn, ComparesAndComputesNarrowAndUnsignedValuesAtTheirValue)
{
  // Examples from the table: 2147483647 + 10 exceeds the largest signed 32-bit value, so compared
  // as signed it would be negative and below 5. No Byte is greater than 255, so a loop to 255 has
  // to stop on reaching its bound and not on passing it, after 256 rounds.
  TCmpScript S(GetParam());
  for (const TCmpRunCase& C : CmpWidthCases) {
    SCOPED_TRACE(C.Name);
    // The division case runs through 4294967294, which gives 2147483647 by 2, 1431655764 by 3 and
    // a remainder of 4 by 10. A small LongWord divided by -3 still gives a signed result, 10 div
    // -3 = -3.
    EXPECT_EQ(S.Run(C.Source), C.Output);
  }
}

// Message is the first message of the failed compile, compared letter by letter. A wording changed
// in the compiler has to be changed in these tables too.
struct TCmpErrorCase { const char* Source; const char* Message; };

// Lines and columns count from 0. A fault is often placed at the last token accepted and not at
// the one that surprised the compiler: in "var x: Integer; x := 1 y := 2" column 21 is the 1,
// after which the semicolon was expected, while y stands at 23.
const TCmpErrorCase CmpErrorCases[] = {
  {"x := 1", "Syntax error: Line: 0, Column: 0: Unknown Name"},
  {"var x: Integer; x := 1 y := 2", "Syntax error: Line: 0, Column: 21: ';' expected"},
  {"var a, b: Integer; a = b;", "Syntax error: Line: 0, Column: 23: Invalid expression"},
  {"begin var q: Integer; end; q := 1;", "Syntax error: Line: 0, Column: 27: Compilation error Tag: ; q"},
  {"begin var q: Integer; end; begin q := 1; end", "Syntax error: Line: 0, Column: 33: Unknown Name"},
  {"end", "Syntax error: Line: 0, Column: 0: Compilation error Tag:  end"},
  {"var i: Integer; for [outer] i := 0 to 9 do break(nope);", "Syntax error: Line: 0, Column: 53: Unknown loop name"},
  {"var i: Integer; for i := 0 to 9 do continue(nope);", "Syntax error: Line: 0, Column: 48: Invalid loop declaration"},
  {"var i, j: Integer;\nfor [l] i := 0 to 9 do for [L] j := 0 to 9 do ;", "Syntax error: Line: 1, Column: 44: Loop name redefinition"},
  {"const C: Integer = 'x';", "Syntax error: Line: 0, Column: 19: Invalid type"},
  {"const Integer = 1;", "Syntax error: Line: 0, Column: 16: Name redeclaration"},
  {"type T = packed(3) record a: Byte; end;", "Syntax error: Line: 0, Column: 16: Invalid packe size"},
  {"type T = packed( record a: Byte; end;", "Syntax error: Line: 0, Column: 15: Align size expected"},
  {"type T = array [1..3] of Nothing;", "Syntax error: Line: 0, Column: 25: Invalid type declaraion"},
  {"type T = record destructor X; end;", "Syntax error: Line: 0, Column: 28: Invalid type declaraion"},
  {"var x: Integer; x := 1 + (x = x);", "Syntax error: Line: 0, Column: 31: Invalid expression"},
  {"var x: Integer; x := 7 div 0;", "Syntax error: Line: 0, Column: 27: Zero devision"},
  {"var x: Integer; x := x mod 0;", "Syntax error: Line: 0, Column: 27: Zero devision"},
  {"var x: Integer; var f: Float; x := f;", "Syntax error: Line: 0, Column: 35: Invalid type"},
  {"Print();", "Syntax error: Line: 0, Column: 6: Not enough arguments"},
  {"Print('a', 'b');", "Syntax error: Line: 0, Column: 9: Can't pass function argument"},
  {"Print('a', );", "Syntax error: Line: 0, Column: 11: Compilation error Tag: , )"},
  {"var s: String; s.length := 1;", "Syntax error: Line: 0, Column: 15: ';' expected"},
  {"var s: String; s[1] := 1;", "Syntax error: Line: 0, Column: 15: ';' expected"},
  {"procedure P(var a: Integer); begin end; P(3);", "Syntax error: Line: 0, Column: 42: Can't pass argument, variable expected"},
  {"procedure P(var a: Integer); begin end;\nprocedure Q(const b: Integer); begin P(b); end;", "Syntax error: Line: 1, Column: 40: Read only"},
  {"procedure Q(const b: Integer); begin b := 1; end;", "Syntax error: Line: 0, Column: 42: Read only"},
  {"var b: Boolean; var x: Integer; b := x and b;", "Syntax error: Line: 0, Column: 43: Invalid type"},
  {"var x: Integer; if x then x := 1;", "Syntax error: Line: 0, Column: 19: Expression expected"},
  {"var b: Boolean; var x: Integer; b := b and x;", "Syntax error: Line: 0, Column: 43: Boolean type expected"},
  {"function F: Integer; x := 1;", "Syntax error: Line: 0, Column: 19: 'begin' expected"},
  {"procedure P; Print('a');", "Syntax error: Line: 0, Column: 11: 'begin' expected"},
  {"const = 1;", "Syntax error: Line: 0, Column: 0: Name expected"},
  {"var , x: Integer;", "Syntax error: Line: 0, Column: 0: Name expected"},
  {"type R = record a: Integer; end; var v: R; v. := 1;", "Syntax error: Line: 0, Column: 44: Name expected"},
  {"var X: Integer; type X = record a: Byte; end;", "Syntax error: Line: 0, Column: 25: Invalid type declaraion"},
  {"#debug var i: Integer;", "Syntax error: Line: 0, Column: 0: ';' expected"},
  {"var i: Integer; repeat i := i + 1 until i > 2;", "Syntax error: Line: 0, Column: 32: ';' expected"},
  {"var i: Integer; repeat begin i := i + 1; end until i > 2;", "Syntax error: Line: 0, Column: 41: ';' expected"},
  {"var i: Integer; try i := 1 finally i := 2; end;", "Syntax error: Line: 0, Column: 25: ';' expected"},
  {"var i: Integer; try i := 1 except i := 2; end;", "Syntax error: Line: 0, Column: 25: ';' expected"},
  {"type T = record a: Integer; private h: Integer; end; var v: T; v.h := 1;", "Syntax error: Line: 0, Column: 65: Unknown Name"},
  {"var a: array [1..3] of Integer; a[true] := 1;", "Syntax error: Line: 0, Column: 34: Integer expected"},
  {"var a: array [1..3] of Integer; a[1 := 2;", "Syntax error: Line: 0, Column: 36: Variable expected"},
  {"var a: array [1..3] of Integer; a[1;", "Syntax error: Line: 0, Column: 34: ']' expected"},
  {"var x: Integer; x := (1 + 2;", "Syntax error: Line: 0, Column: 26: ')' expected"},
  {"var x: Integer; var x: Integer;", "Syntax error: Line: 0, Column: 23: Can't create variable x"},
  {"var x: Nothing;", "Syntax error: Line: 0, Column: 7: Invalid type"},
  {"try Print('a');", "Syntax error: Line: 0, Column: 14: 'end' expected"},
  {"var i: Integer; for i := 1 too 3 do ;", "Syntax error: Line: 0, Column: 25: Invalid loop declaration"},
  {"var s: String; for s := 1 to 2 do ;", "Syntax error: Line: 0, Column: 15: Integer type expected"},
  {"const K = 1; for K := 1 to 2 do ;", "Syntax error: Line: 0, Column: 13: Variable expected"},
  {"var i: Integer; for [a] n := 1 to 2 do ;", "Syntax error: Line: 0, Column: 22: Variable expected"},
  {"var i: Integer; while i < 3 Print('x');", "Syntax error: Line: 0, Column: 26: Invalid loop declaration"},
  {"var i: Integer; for [] i := 1 to 2 do ;", "Syntax error: Line: 0, Column: 20: Invalid loop declaration"},
  {"var i: Integer; for [a i := 1 to 2 do ;", "Syntax error: Line: 0, Column: 21: ']' expected"},
  {"if true then const k = 1;", "Syntax error: Line: 0, Column: 8: Unknown Token"},
  {"var s: String; s := 1;", "Syntax error: Line: 0, Column: 20: Invalid type"},
  {"var s: String; s := s - 'a';", "Syntax error: Line: 0, Column: 24: Invalid type"},
  {"Print(1 + 'a');", "Syntax error: Line: 0, Column: 10: Invalid type"},
};

// Each source fails to compile, with the case's message first.
template <size_t N>
void CmpExpectFirstMessages(TCmpScript& S, const TCmpErrorCase (&ACases)[N])
{
  // The table comes in as a reference to an array, so its length is deduced and new cases need no
  // count.
  for (const TCmpErrorCase& C : ACases) {
    SCOPED_TRACE(C.Source);
    const String Messages = S.Messages(C.Source);
    // Later messages may follow from the first fault and are left out of the comparison. With no
    // message at all the left side is empty, which fails the case.
    EXPECT_EQ(Messages.substr(0, Messages.find('\n')), C.Message);
    EXPECT_TRUE(S.M.ErrorFlag());
  }
}

TEST(TDSManager, ReportsEachFaultWithItsTextAndPosition)
{
  TCmpScript S;
  CmpExpectFirstMessages(S, CmpErrorCases);
  // A correct source after so many faulty ones shows that neither messages nor the error flag
  // carry over to the next compile. The last statement needs no semicolon.
  EXPECT_EQ(S.Messages("Print('fine')"), "");
  EXPECT_FALSE(S.M.ErrorFlag());
}

// What the sandbox cannot hold fails with the fixed message; the linker's reason comes beside it.
TEST(TDSManager, KeepsTheLinkersReasonBesideTheLinkingErrorMessage)
{
  // In these cases Message is the text expected from LinkFailure, since the compile message is the
  // same for each. 600000 Integers of 4 bytes already take 2400000 bytes, against a limit of
  // 524288 for one routine.
  const TCmpErrorCase Cases[] = {
    {"var a: array [1..600000] of Integer; a[1] := 5;",
     "the locals of the script take 2400004 bytes, but the script stack holds at most 524288 bytes of locals a routine"},
    {"procedure Fill; begin var a: array [1..200000] of Integer; a[1] := 1; end; Fill;",
     "the locals of Fill take 800004 bytes, but the script stack holds at most 524288 bytes of locals a routine"},
    {"var a: array [1..10000000] of Integer; var b: array [1..10000000] of Integer;",
     "the locals of the script take 80000000 bytes, but the script stack holds at most 524288 bytes of locals a routine"},
  };
  TCmpScript S;
  for (const TCmpErrorCase& C : Cases) {
    SCOPED_TRACE(C.Source);
    EXPECT_EQ(S.Messages(C.Source), "Linking error: Linking error\n");
    EXPECT_EQ(S.M.LinkFailure(), C.Message);
  }
  // A compile that fails before linking must not show the reason of the failed link before it, and
  // a successful one must leave it empty too.
  EXPECT_EQ(S.Messages("Print(1 + 'a');").find("Linking"), String::npos);
  EXPECT_EQ(S.M.LinkFailure(), "");
  EXPECT_EQ(S.Messages("Print('fits');"), "");
  EXPECT_EQ(S.M.LinkFailure(), "");
}

String CmpRepeat(const String& AText, int ACount)
{
  String R;
  for (int I = 0; I < ACount; ++I)
    R += AText;
  return R;
}

TEST_P(TDSManagerOn, RefusesNestingTooDeepForTheStackWithAMessage)
{
  TCmpScript S(GetParam());
  // Deep enough that a compiler recursing once per level without a limit would exhaust the native
  // stack and end the test process instead of reporting a message.
  const int Deep = 100000;
  const String Parens = CmpRepeat("(", Deep) + "1" + CmpRepeat(")", Deep);
  // Each source nests a different construct, because each goes through the parser along its own
  // path: brackets, signs, blocks, statements, constants, array bounds and array types. A limit on
  // one path does not protect the others.
  const String Sources[] = {
    "var x: Integer; x := " + Parens + ";",
    "var x: Integer; x := " + CmpRepeat("-", Deep) + "1;",
    CmpRepeat("begin ", Deep) + CmpRepeat("end; ", Deep),
    CmpRepeat("if true then ", Deep) + "Print('a');",
    "const K = " + Parens + ";",
    "var a: array [" + Parens + "..2] of Integer;",
    "var a: " + CmpRepeat("array [0..1] of ", Deep) + "Integer;",
  };
  for (const String& Source : Sources) {
    // Only the start of the source names the case, as the full text runs to hundreds of thousands
    // of characters.
    SCOPED_TRACE(Source.substr(0, 40));
    EXPECT_NE(S.Messages(Source), "");
    EXPECT_TRUE(S.M.ErrorFlag());
  }
  // The comparison stops inside the word Column, because the number after it depends on where the
  // limit strikes.
  EXPECT_EQ(S.Messages(CmpRepeat("if true then ", Deep) + "Print('a');").substr(0, 30), "Internal error: Line: 0, Colum");
  // Nesting real scripts use still compiles.
  EXPECT_EQ(S.Run("var x: Integer; x := " + CmpRepeat("(", 300) + "4" + CmpRepeat(")", 300) + "; Print(IntToStr(x));"),
            "4\n");
  // Also mixes the two ways of writing indexes: a[2, 1][1] and a[2][1, 1] are the same element, so
  // the 5 written through one form has to be read through the other.
  EXPECT_EQ(S.Run("const K = " + CmpRepeat("(", 300) + "5" + CmpRepeat(")", 300) +
                  "; var a: array [1..2] of array [0..1] of array [0..1] of Integer; a[2, 1][1] := K; Print(IntToStr(a[2][1, 1]));"),
            "5\n");
}

TEST_P(TDSManagerOn, SerialisesCompilationsFromSeveralThreads)
{
  TCmpScript S(GetParam());
  // One list for each thread, so the manager is the only thing the two threads share. Declared
  // after S, the programs are released before the manager and the sandbox they came from.
  std::vector<std::unique_ptr<TDSProgram>> Programs[2];
  auto Compile = [&](int AThread) {
    // Thread and round are part of each function's name, so no two of the 40 sources declare the
    // same one, and a program mixed up with another gives a wrong product.
    for (int I = 0; I < 20; ++I)
      Programs[AThread].emplace_back(S.M.Compile(
        Format("function F%d_%d(n: Integer): Integer;\nbegin\n result := n * %d;\nend;\nPrint(IntToStr(F%d_%d(%d)));",
               AThread, I, AThread + 2, AThread, I, I),
        128));
  };
  std::thread Other(Compile, 1);
  Compile(0);
  // The programs run only after this join, one after another, since they all write to the global
  // CmpOut.
  Other.join();
  for (int T = 0; T < 2; ++T)
    for (int I = 0; I < 20; ++I) {
      ASSERT_NE(Programs[T][size_t(I)], nullptr);
      CmpOut.clear();
      Programs[T][size_t(I)]->Run();
      // The factor is the thread number plus 2, so round 5 gives 10 for thread 0 and 15 for thread
      // 1.
      EXPECT_EQ(CmpOut, IntToStr(I * (T + 2)) + "\n");
    }
  // Checked while the 40 programs still exist: finished runs must have released their Strings
  // without help from the programs' destructors.
  EXPECT_EQ(S.Sb.LiveStrings(), 0);
}

TEST(TDSManager, CompilesAHeaderIntoARoutineOthersCanCall)
{
  TCmpScript S;
  // With a header the source is only the body. Name, parameters and result come from the header,
  // and the script run below calls the routine while F is still alive.
  std::unique_ptr<TDSProgram> F(S.M.Compile("result := a * 2;", 128, "function Double(a: Integer): Integer"));
  ASSERT_NE(F, nullptr);
  EXPECT_FALSE(S.M.ErrorFlag());
  EXPECT_EQ(F->Name(), "Double");
  EXPECT_TRUE(F->HasFlag(0x0100));
  EXPECT_EQ(S.Run("Print(IntToStr(Double(21)));"), "42\n");
  // Packed records lay their fields out without gaps, others at four bytes.
  std::unique_ptr<TDSProgram> R(S.M.Compile("type T = packed record a: Byte; b: Integer; end;"
                                            "type U = record a: Byte; b: Integer; end;", 128));
  ASSERT_FALSE(S.M.ErrorFlag());
  ASSERT_NE(R->FindSymbol("T", skType, false), nullptr);
  // Packed, the record takes 1 + 4 = 5 bytes. Otherwise the Byte is followed by three unused ones,
  // so that the Integer starts at offset 4 and the size is 8.
  EXPECT_EQ(R->FindSymbol("T", skType, false)->GetSize(), 5);
  EXPECT_EQ(R->FindSymbol("U", skType, false)->GetSize(), 8);
  // A function header needs a result type, and a header has to declare a routine at all. Both
  // faults give a null program together with a message.
  EXPECT_EQ(S.M.Compile("", 128, "function F(a: Integer)"), nullptr);
  EXPECT_EQ(S.M.Messages().front(), "Syntax error: Line: 0, Column: 21: Unknown Token");
  EXPECT_EQ(S.M.Compile("", 128, "var X"), nullptr);
  EXPECT_EQ(S.M.Messages().front(), "Syntax error: Line: 0, Column: 0: Unknown Token");
}

TEST(TDSManager, RefusesHostRoutinesWhoseDeclarationDisagreesWithTheirParameters)
{
  TCmpScript S;
  // The three declarations fit the same C++ function to a different degree: the wrong number and
  // type of parameters, a var parameter where the function takes a constant one, and an exact
  // match. Null means refused.
  EXPECT_EQ(S.M.RegisterFunction("procedure Wrong(A, B: Integer)", &CmpPrint), nullptr);
  EXPECT_EQ(S.M.RegisterFunction("procedure AlsoWrong(var S: String)", &CmpPrint), nullptr);
  EXPECT_NE(S.M.RegisterFunction("procedure Right(const S: String)", &CmpPrint), nullptr);
}

TEST_P(TDSManagerOn, ReleasesStringsAtBlockEndsExitsBreaksAndTakenJumps)
{
  TCmpScript S(GetParam());
  // Each source leaves a scope or drops a value in its own way: break, continue and exit out of
  // nested blocks, temporaries in conditions whose jump is taken, fields and array elements,
  // function results, assignment to itself and the selector of a case. IntToStr supplies Strings
  // made at run time.
  const char* const Sources[] = {
    "var i: Integer; for i := 1 to 3 do begin var s: String = IntToStr(i); if i = 2 then break; end;",
    "var i: Integer; for i := 1 to 3 do begin var s: String = IntToStr(i); if i = 2 then continue; Print(s); end;",
    "procedure P; begin var a: String = 'x' + IntToStr(1); begin var b: String = a + a; if b = 'x1x1' then exit; end; end; P;",
    "var s: String = IntToStr(5); if IntToStr(7) = '7' then Print(s + IntToStr(1));",
    "var i: Integer = 0; while IntToStr(i) <> '3' do i := i + 1;",
    "var i: Integer = 0; repeat var t: String = IntToStr(i); i := i + 1; until IntToStr(i) = '4';",
    "type TPair = record a, b: String; end; var p: TPair; p.a := IntToStr(1); p.b := p.a + 'b';",
    "type TR = record s: String; end; var arr: array [1..3] of TR; arr[1].s := IntToStr(1); arr[3].s := arr[1].s + 'z';",
    "function F: String; begin result := IntToStr(3) + 'x'; end; Print(F + F);",
    "var s: String; s := IntToStr(1); s := s + s; s := 'lit'; s := s;",
    "var i: Integer; case IntToStr(2) of '1': i := 1; '2': i := 2; end;",
  };
  for (const char* Source : Sources) {
    SCOPED_TRACE(Source);
    // The output does not matter here. Run reports a source that fails to compile, and the count
    // below is the actual test.
    S.Run(Source);
    EXPECT_EQ(S.Sb.LiveStrings(), 0);
  }
}

// A String passed by value is the callee's own: what it assigns to it leaves the caller's variable as it was.
TEST_P(TDSManagerOn, KeepsTheCallersStringWhenTheCalleeAssignsItsValueParameter)
{
  // Traced for "one of two": a is '1' and b is '2'. S takes '2', T becomes '22' and is returned,
  // yet the caller still prints '12'. In the recursion each level appends to its own copy, so the
  // calls print 0123, 012 and 01 on their way back, and a is still 0 at the end.
  const TCmpRunCase Cases[] = {
    {"appended", "procedure P(S: String); begin S := S + 'x'; Print(S); end;\n"
                 "var a: String = IntToStr(12); P(a); P(a); Print(a);", "12x\n12x\n12\n"},
    {"replaced", "procedure P(S: String); begin S := 'new'; Print(S); end;\n"
                 "var a: String = IntToStr(5) + 'y'; P(a); Print(a);", "new\n5y\n"},
    {"a literal's variable", "procedure P(S: String); begin S := S + '!'; end;\n"
                             "var a: String = 'lit'; P(a); P(a); Print(a);", "lit\n"},
    {"one of two, the other read", "function F(S, T: String): String; begin S := T; T := T + S; result := T; end;\n"
                                   "var a: String = IntToStr(1); var b: String = IntToStr(2); Print(F(a, b)); Print(a + b);",
     "22\n12\n"},
    {"a field and an element", "type TR = record s: String; end; var r: TR; var e: array [1..2] of String;\n"
                               "procedure P(S: String); begin S := S + S; end;\n"
                               "r.s := IntToStr(3); e[2] := IntToStr(4); P(r.s); P(e[2]); Print(r.s + e[2]);", "34\n"},
    {"in a method", "type TC = record n: String; procedure Put(S: String); begin S := S + 'm'; n := S; end; end;\n"
                    "var c: TC; var a: String = IntToStr(8); c.Put(a); Print(a + ' ' + c.n);", "8 8m\n"},
    {"passed on by value", "procedure Q(S: String); begin S := 'q'; end;\n"
                           "procedure P(S: String); begin Q(S); S := S + 'p'; Q(S); Print(S); end;\n"
                           "var a: String = IntToStr(6); P(a); Print(a);", "6p\n6\n"},
    {"recursion", "procedure R(S: String; n: Integer); begin S := S + IntToStr(n); if n < 3 then R(S, n + 1); Print(S); end;\n"
                  "var a: String = IntToStr(0); R(a, 1); Print(a);", "0123\n012\n01\n0\n"},
  };
  TCmpScript S(GetParam());
  for (const TCmpRunCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // The outer check turns an error raised by the script into a failure of this case alone, and
    // the remaining cases still run.
    EXPECT_NO_THROW(EXPECT_EQ(S.Run(C.Source), C.Output));
    EXPECT_EQ(S.Sb.LiveStrings(), 0);
  }
}

TEST_P(TDSManagerOn, ReleasesTheStringsOfFramesAFaultAborts)
{
  // Budget is the time allowed for a run in milliseconds. Only the endless loop sets its own, and
  // the other cases take the default.
  struct TCase { const char* Source; const char* Message; uint32_t Budget = TDSSandbox::DefaultRunBudget; };
  // Each script is stopped while its frames hold Strings, so none of them reaches its own release
  // code. The causes are an exception from a host routine, a division by zero, recursion until the
  // stack is full and a loop that outlasts its budget. In the first two cases s is '12', so the
  // callee gets '1212' and adds the '!'.
  const TCase Cases[] = {
    {"procedure Inner(const k: String); begin var t: String = k + '!'; Fail(t); end;\n"
     "var s: String = IntToStr(12); Inner(s + s);", "host failure: 1212!"},
    {"procedure Inner(k: String); begin k := k + '!'; Fail(k); end;\n"
     "var s: String = IntToStr(12); Inner(s + s);", "host failure: 1212!"},
    {"var s: String = IntToStr(1); var i: Integer; i := 0; i := 5 div i;", "Script error: division by zero"},
    {"type TR = record a, b: String; end; procedure R(s: String; r: TR); begin s := IntToStr(3); r.b := s; R(r.a, r); end;\n"
     "var t: TR; t.a := IntToStr(1); R(IntToStr(2), t);", "Script error: stack overflow"},
    {"procedure R(n: Integer); begin var s: String = IntToStr(n); R(n + 1); end; R(0);", "Script error: stack overflow"},
    {"procedure R(n: Integer); begin var a: array [1..3000] of Integer; var s: String = IntToStr(n); a[1] := n; R(n + 1); end;"
     " R(0);", "Script error: stack overflow"},
    {"function F(n: Integer): String; begin result := IntToStr(n) + F(n + 1); end; Print(F(0));",
     "Script error: stack overflow"},
    {"var s: String = IntToStr(1); while true do s := s;", "Script run exceeded 100 ms", 100},
  };
  TCmpScript S(GetParam());
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Source);
    S.M.SetRunBudget(C.Budget);
    std::unique_ptr<TDSProgram> P(S.M.Compile(C.Source, 128));
    ASSERT_FALSE(S.M.ErrorFlag());
    try {
      P->Run();
      // Unlike FAIL this does not leave the test, so the budget below is still restored and the
      // other cases run.
      ADD_FAILURE() << "no error";
    } catch (const Exception& E) {
      // Only the beginning is compared, so the message may go on with further details.
      EXPECT_EQ(E.Message().substr(0, strlen(C.Message)), C.Message);
    }
    S.M.SetRunBudget(TDSSandbox::DefaultRunBudget);   // the next run is not the endless loop
    // P still exists at this point, so the abort itself has to release the Strings. Destroying the
    // program must not be what does it.
    EXPECT_EQ(S.Sb.LiveStrings(), 0);
    // After an abort the same sandbox has to run a further script normally.
    EXPECT_EQ(S.Run("Print(IntToStr(7));"), "7\n");
  }
}

// Records every stop and, at the stop it is told, reads and writes values.
class TCmpDebugger : public IDSDebugger
{
public:
  // The two counters are compared at the end: as many routines must be left as were entered.
  void RoutineEntered(TDSWatcher&) override { ++Entries; }
  void RoutineLeft(TDSWatcher&) override { ++Exits; }
  void StatementReached(TDSWatcher& W) override
  {
    // The stop is noted before Action runs, so the list of stops is complete even when a test does
    // nothing at them.
    Stops.push_back(Format("%d:%d", W.Line(), W.Column()));
    if (Action)
      Action(W);
  }
  std::function<void(TDSWatcher&)> Action;
  std::vector<String> Stops;
  int Entries = 0, Exits = 0;
};

// Answers "n/a" when the watcher cannot give a value for the name at this stop. That differs from
// an empty text, which means the read succeeded but there was nothing to show.
String CmpRead(TDSWatcher& W, const char* AName)
{
  TDSBaseObject* Symbol = nullptr;
  TDSVariant Value;
  if (!W.ReadValue(AName, Symbol, Value))
    return "n/a";
  return DSVariantToText(Value);
}

TEST_P(DSStatementHookOn, StopsBeforeEachStatementAndReadsAndWritesTheVariablesInView)
{
  TCmpScript S(GetParam());
  // The value lives inside the sandbox, and its address there is what the manager gets below. S is
  // declared first, so the sandbox outlives this variable.
  TDSHostVariable<Integer> Register(S.Sb, 17);
  ASSERT_NE(S.M.CreateHostVariable("IntRegister0", DSIntegerType(), Integer(Register.Address())), nullptr);
  TCmpDebugger D;
  std::map<String, String> Seen;
  D.Action = [&](TDSWatcher& W) {
    const String At = Format("%d", W.Line());
    EXPECT_EQ(CmpRead(W, "IntRegister0"), "17") << At;  // a host variable, at any stop
    for (const char* Name : {"i", "s", "a", "k", "Print", "nothing"})
      Seen[At + Name] = CmpRead(W, Name);
    // The stop comes before the statement, so a := a + k works with the new value: 40 + 3 = 43. As
    // a is a var parameter, the result lands in the caller's i.
    if (W.Line() == 6) {
      EXPECT_TRUE(W.WriteValue("a", Int64(40)));
    }
    if (W.Line() == 9) {
      EXPECT_TRUE(W.WriteValue("s", String("changed")));
    }
  };
  // The debugger is a global pointer, set just for this run and cleared right after it, because D
  // is a local object that must not be called once it is gone.
  SetDSDebugger(&D);
  const String Out = S.Run(
    "var i: Integer = 5;\n"                 // 0
    "var s: String = 'x';\n"                // 1
    "procedure P(var a: Integer);\n"        // 2
    "begin\n"                               // 3
    "  var k: Integer = 3;\n"               // 4
    "  Print(IntToStr(a) + s);\n"           // 5
    "  a := a + k;\n"                       // 6
    "end;\n"                                // 7
    "P(i);\n"                               // 8
    "Print(IntToStr(i) + s);\n", 64);       // 9
  SetDSDebugger(nullptr);
  EXPECT_EQ(Out, "5x\n43changed\n");
  EXPECT_EQ(D.Stops, (std::vector<String>{"0:0", "1:1", "8:1", "4:3", "5:3", "6:3", "9:1"}));
  // The main program counts as a routine as well, so there are two entries, the script and P.
  EXPECT_EQ(D.Entries, 2);
  EXPECT_EQ(D.Exits, 2);
  EXPECT_EQ(Seen["0i"], "n/a");                // declared on the stop's own line
  EXPECT_EQ(Seen["1i"], "5");
  EXPECT_EQ(Seen["8s"], "x");
  EXPECT_EQ(Seen["5a"], "5");                  // a var parameter reads the caller's variable
  EXPECT_EQ(Seen["5k"], "3");
  EXPECT_EQ(Seen["5s"], "x");                  // a variable of the enclosing program
  EXPECT_EQ(Seen["4k"], "n/a");
  EXPECT_EQ(Seen["8k"], "n/a");                // a routine that is not running
  // Print is a known name without a value, so it reads as empty text, where the unknown name below
  // gives "n/a".
  EXPECT_EQ(Seen["5Print"], "");
  EXPECT_EQ(Seen["5nothing"], "n/a");
  EXPECT_EQ(S.Sb.LiveStrings(), 0);
}

TEST(TDSWatcher, ReadsAndWritesFloatsOfTenBytes)
{
  TCmpScript S;
  // A type of 10 bytes built by hand. Its declaration is finished before the manager gets it and
  // before a variable uses it.
  auto* Wide = new TDSTypeBase("Extended", &S.M, 384, dtFloat, true, 10);
  Wide->FinishDeclaration();
  S.M.AddType(Wide);
  // 12 bytes hold the 10-byte value and keep the size a multiple of the alignment of 4.
  const TDSGuestAddress At = S.Sb.AllocateStatic(12, 4);
  // 2.5 and the -7.25 written later have exact binary forms, so text and value can be compared
  // without a tolerance.
  const TExtendedBytes Start = ExtendedToBytes(Extended(2.5));
  S.Sb.WriteBytes(At, Start.data(), uint32_t(Start.size()));
  ASSERT_NE(S.M.CreateHostVariable("Wide", Wide, Integer(At)), nullptr);
  TCmpDebugger D;
  String Read;
  D.Action = [&](TDSWatcher& W) {
    Read = CmpRead(W, "Wide");
    // The value is passed as a double and has to be widened to the ten-byte format on its way into
    // the sandbox.
    EXPECT_TRUE(W.WriteValue("Wide", -7.25));
  };
  SetDSDebugger(&D);
  // A single statement is enough, since it gives one stop at which the action reads and then
  // writes.
  const String Out = S.Run("Print('a');", 64);
  SetDSDebugger(nullptr);
  EXPECT_EQ(Out, "a\n");
  EXPECT_EQ(Read, "2.5");
  TExtendedBytes Written;
  // Read straight from sandbox memory and not through the watcher, so a mistake shared by its
  // reading and writing cannot cancel out.
  S.Sb.ReadBytes(At, Written.data(), uint32_t(Written.size()));
  EXPECT_EQ(BytesToExtended(Written), Extended(-7.25));
}

TEST(TDSTypeClass, TakesNoMethodOnceItsDeclarationIsFinished)
{
  TCmpScript S;
  std::unique_ptr<TDSProgram> P(
    S.M.Compile("type TR = record n: Integer; procedure Put; begin n := 1; end; function Get: Integer; begin result := n; end; end;", 128));
  ASSERT_FALSE(S.M.ErrorFlag());
  auto* Declared = dynamic_cast<TDSTypeClass*>(P->FindTypeSymbol("TR"));
  ASSERT_NE(Declared, nullptr);
  EXPECT_EQ(Declared->FunctionCount(), 2);
  // Compiling has already finished the type TR, so a further method is refused with null.
  EXPECT_EQ(Declared->DeclareFunction("Late", nullptr, rkProcedure), nullptr);
  // Built by hand to see both sides of the rule on one type: a method is accepted before
  // FinishDeclaration and refused after it.
  TDSTypeClass Host("THost", nullptr, 0);
  ASSERT_NE(Host.CreateLocal("a", 0, {}, 0, DSIntegerType()), nullptr);
  EXPECT_NE(Host.DeclareFunction("Early", nullptr, rkProcedure), nullptr);
  Host.FinishDeclaration();
  EXPECT_EQ(Host.DeclareFunction("Late", nullptr, rkProcedure), nullptr);
}

// ---- and, or and xor between comparisons

// A form and its fully bracketed twin: both must compute the same condition.
struct TCmpFormCase { const char* Form; const char* Twin; };

// The twins spell out the grouping. Next to an integer the operators are bitwise and bind before
// the comparison, so f and 4 = 4 means (f and 4) = 4. Between comparisons they join conditions,
// where `and` binds tighter than `or` and `xor`, which rank equally and group from the left: x > 0
// or q xor y > 0 is ((x > 0) or q) xor (y > 0). A plain `not` takes just the operand after it, so
// not x > 0 is (not x) > 0.
const TCmpFormCase CmpFormCases[] = {
  {"x > 0 and y > 0", "(x > 0) and (y > 0)"},
  {"x = 1 or y = 1", "(x = 1) or (y = 1)"},
  {"x < 0 xor y < 0", "(x < 0) xor (y < 0)"},
  {"x > 0 and y > 0 and z > 0", "((x > 0) and (y > 0)) and (z > 0)"},
  {"x = 0 or y = 0 or z = 0", "((x = 0) or (y = 0)) or (z = 0)"},
  {"x >= 0 xor y >= 0 xor z >= 0", "((x >= 0) xor (y >= 0)) xor (z >= 0)"},
  {"x > 0 or y > 0 and z > 0", "(x > 0) or ((y > 0) and (z > 0))"},
  {"x > 0 and y > 0 or z > 0", "((x > 0) and (y > 0)) or (z > 0)"},
  {"x <> 0 xor y <> 0 and z <> 0", "(x <> 0) xor ((y <> 0) and (z <> 0))"},
  {"f and 4 = 4", "(f and 4) = 4"},
  {"f and 4 = 4 and x > 0", "((f and 4) = 4) and (x > 0)"},
  {"f and 4 = 4 or f and 1 = 1", "((f and 4) = 4) or ((f and 1) = 1)"},
  {"x > 0 and f and 2 = 2", "(x > 0) and ((f and 2) = 2)"},
  {"f or 1 = 7 xor f xor 7 = 0", "((f or 1) = 7) xor ((f xor 7) = 0)"},
  {"x and 3 + 1 = 1 or y = 1", "(((x and 3) + 1) = 1) or (y = 1)"},
  {"f shl 1 and 6 = 4 and x <= y", "(((f shl 1) and 6) = 4) and (x <= y)"},
  {"not x > 0 and y > 0", "((not x) > 0) and (y > 0)"},
  {"not (x > 0) or not (y > 0)", "(not (x > 0)) or (not (y > 0))"},
  {"not (x > 0 and y > 0)", "not ((x > 0) and (y > 0))"},
  {"p and x > 0", "p and (x > 0)"},
  {"x > 0 and p or q", "((x > 0) and p) or q"},
  {"x > 0 or q xor y > 0", "((x > 0) or q) xor (y > 0)"},
  {"p = (x > 0) and q", "(p = (x > 0)) and q"},
  {"x + 1 > y and y - 1 < z", "((x + 1) > y) and ((y - 1) < z)"},
  {"x * 2 = y or -x = z", "((x * 2) = y) or ((-x) = z)"},
  {"x = (f and 3) or y = f div 4", "(x = (f and 3)) or (y = (f div 4))"},
  {"a[f and 3] > 0 and x < a[y + 1]", "(a[(f and 3)] > 0) and (x < a[(y + 1)])"},
  {"IntToStr(f and 5) = '1' or x > 0", "(IntToStr((f and 5)) = '1') or (x > 0)"},
  {"x > 0.5 and y < 1.5", "(x > 0.5) and (y < 1.5)"},
};

// Evaluates the condition over a grid of values, as a condition and as a Boolean value.
String CmpFormProgram(const char* ACondition)
{
  // Three values each for x, y and z and eight for f make 216 combinations, and each adds two
  // digits: one from the condition used directly in an if, one from its value stored in b. The
  // ranges also keep the indexes f and 3 and y + 1 inside the array, so new forms with indexes
  // have to stay within 0 to 3.
  return Format("var x, y, z, f: Integer; var p, q, b: Boolean; var s: String = '';\n"
                "var a: array [0..3] of Integer; a[0] := -1; a[1] := 0; a[2] := 1; a[3] := 2;\n"
                "for x := -1 to 1 do for y := -1 to 1 do for z := -1 to 1 do for f := 0 to 7 do begin\n"
                "  p := x = y; q := f > 3;\n"
                "  if %s then s := s + '1' else s := s + '0';\n"
                "  b := %s; if b then s := s + '1' else s := s + '0';\n"
                "end;\nPrint(s);",
                ACondition, ACondition);
}

TEST_P(TDSManagerOn, JoinsComparisonsWithAndOrXorAsTheirBracketedTwinsDo)
{
  TCmpScript S(GetParam());
  // Both option sets are covered, so the debugger calls are shown not to disturb the conditions
  // either.
  for (Word Options : {Word(128), Word(64)})
    for (const TCmpFormCase& C : CmpFormCases) {
      SCOPED_TRACE(C.Form);
      Integer Sizes[2] = {0, 0};
      String Outputs[2];
      for (int I = 0; I < 2; ++I) {
        // Compiled here and not through Run, because the size of the code is needed as well. That
        // is why CmpOut is cleared by hand before the program runs.
        std::unique_ptr<TDSProgram> P(S.M.Compile(CmpFormProgram(I == 0 ? C.Form : C.Twin), Options));
        ASSERT_FALSE(S.M.ErrorFlag()) << (I == 0 ? C.Form : C.Twin) << ": " << S.M.Messages().front();
        CmpOut.clear();
        P->Run();
        Outputs[I] = CmpOut;
        Sizes[I] = Integer(P->Code()->CodeSize());
      }
      EXPECT_EQ(Outputs[0], Outputs[1]);
      // Two characters for each of the 216 combinations and the final line feed, 433 in all. This
      // keeps two equally short or empty outputs from counting as a match.
      EXPECT_EQ(Outputs[0].size(), size_t(2 * 216 + 1));
      EXPECT_EQ(Sizes[0], Sizes[1]);           // the same code: the form parses as its twin
      EXPECT_EQ(S.Sb.LiveStrings(), 0);
    }
}

// Value is the result after the bitwise part has been worked out first. 1 < 2 or 3 is 1 < 3, which
// is true, 4 = 6 and 5 is 4 = 4, also true, and 2 > 1 xor 3 is 2 > 2, which is false.
struct TCmpConstantFormCase { const char* Form; bool Value; };

// In a constant, `and`, `or` and `xor` after an integer are bitwise and bind before a comparison.
const TCmpConstantFormCase CmpConstantFormCases[] = {
  {"(1 < 2) and (3 < 4)", true},
  {"(1 > 2) or ((6 and 3) = 2)", true},
  {"(2 = 2) xor ((1 or 2) = 3)", false},
  {"1 < 2 or 3", true},
  {"4 = 6 and 5", true},
  {"2 > 1 xor 3", false},
  {"not 1.5", false},
  {"not 0.0", true},
};

TEST_P(TDSManagerOn, EvaluatesConstantsWithBitwiseOperatorsBindingBeforeComparisons)
{
  TCmpScript S(GetParam());
  for (const TCmpConstantFormCase& C : CmpConstantFormCases) {
    SCOPED_TRACE(C.Form);
    // The constant decides an if, so its value is tested where a script would use it and not only
    // by whether it compiles.
    EXPECT_EQ(S.Run(Format("const K = %s; if K then Print('1') else Print('0');", C.Form)), C.Value ? "1\n" : "0\n");
  }
  // Here the bitwise operator takes the numbers on both sides: 1 < 2 and 3 < 4 reads as 1 < (2 and
  // 3) < 4. A second comparison then follows the first, which a constant does not accept, so the
  // comparisons need brackets.
  for (const char* Form : {"1 < 2 and 3 < 4", "1 < 2 or 3 > 4", "2 = 2 xor 1 = 1"}) {
    SCOPED_TRACE(Form);
    EXPECT_NE(S.Messages(Format("const K = %s;", Form)).find("Invalid expression"), String::npos);
  }
}

// ---- nested types and methods that reach the script's variables

const TCmpRunCase CmpTypeRunCases[] = {
  {"nested record types inside and outside their record",
   "type TShape = record\n"
   "  type TPoint = record x, y: Integer; end;\n"
   "  a, b: TPoint;\n"
   "  function Width: Integer; begin var d: TPoint; d.x := b.x - a.x; result := d.x; end;\n"
   "end;\n"
   "var s: TShape; s.a.x := 2; s.b.x := 9; var p: TShape.TPoint; p.y := s.Width; Print(IntToStr(p.y));",
   "7\n"},
  {"nested array types and three levels of records",
   "type TOuter = record\n"
   "  type TRow = array [1..3] of Integer;\n"
   "  type TMid = record type TLeaf = record k: Integer; end; leaf: TLeaf; row: TRow; end;\n"
   "  mid: TMid;\n"
   "end;\n"
   "var o: TOuter; o.mid.leaf.k := 4; o.mid.row[3] := 5; var l: TOuter.TMid.TLeaf; l.k := 6; var r: TOuter.TRow; r[1] := 1;\n"
   "Print(IntToStr(o.mid.leaf.k + o.mid.row[3] + l.k + r[1]));",
   "16\n"},
  {"a nested type with a constructor and a destructor",
   "type TBag = record\n"
   "  type TTag = record s: String;\n"
   "    constructor TTag; begin s := 'new'; end;\n"
   "    destructor TTag; begin Print('drop ' + s); end;\n"
   "  end;\n"
   "  a, b: TTag;\n"
   "end;\n"
   "var bag: TBag; bag.b.s := 'b' + IntToStr(1); Print(bag.a.s + bag.b.s);",
   "newb1\ndrop b1\ndrop new\n"},
  {"methods read and write the script's variables",
   "var total: Integer = 3; var log: String = 'log';\n"
   "function Twice(k: Integer): Integer; begin result := 2 * k + total; end;\n"
   "type TAdder = record\n"
   "  n: Integer;\n"
   "  constructor TAdder; begin n := total; end;\n"
   "  destructor TAdder; begin Print('bye ' + IntToStr(n) + log); end;\n"
   "  procedure Add; begin total := total + n; log := log + IntToStr(n); end;\n"
   "  function Text(k: Integer): String; begin result := log + '/' + IntToStr(Twice(k) + n); end;\n"
   "end;\n"
   "var a: TAdder; a.n := 4; a.Add; Print(IntToStr(total) + log); Print(a.Text(1));",
   "7log4\nlog4/13\nbye 4log4\n"},
  {"a method reaches the frame of the call that declared its type",
   "function Depth(n: Integer): Integer;\nbegin\n"
   "  var here: Integer = n * 10;\n"
   "  type TProbe = record k: Integer;\n"
   "    function Look: Integer; begin if n > 0 then result := here + k + Depth(n - 1) else result := here + k; end;\n"
   "  end;\n"
   "  var p: TProbe; p.k := n; result := p.Look;\n"
   "end;\n"
   "Print(IntToStr(Depth(3)));",
   "66\n"},
  {"routines nested in methods and methods of nested types reach the script's variables",
   "var seen: String = '';\n"
   "type TOuter = record\n"
   "  type TInner = record v: Integer; procedure Note; begin seen := seen + 'i' + IntToStr(v); end; end;\n"
   "  inner: TInner; w: Integer;\n"
   "  procedure Run;\n  begin\n"
   "    procedure Step(k: Integer); begin seen := seen + 's' + IntToStr(k + w); inner.Note; end;\n"
   "    Step(1); Step(2);\n"
   "  end;\n"
   "end;\n"
   "var o: TOuter; o.w := 10; o.inner.v := 7; o.Run; Print(seen);",
   "s11i7s12i7\n"},
  {"a method reaches the variables of the block around its type",
   "procedure P;\nbegin\n  var count: Integer = 1;\n  begin\n"
   "    var step: Integer = 5;\n"
   "    type TStep = record procedure Go; begin count := count + step; end; end;\n"
   "    var s: TStep; s.Go; s.Go;\n"
   "  end;\n  Print(IntToStr(count));\nend;\nP;",
   "11\n"},
};

TEST_P(TDSManagerOn, CompilesNestedTypesAndMethodsThatReachTheScriptsVariables)
{
  // Two results traced: Depth(3) adds here + k for each call, 33 + 22 + 11 + 0 = 66, which comes
  // out only if each Look reads the variables of the call that declared its type. In the bag the
  // fields are destroyed last to first, so b prints "drop b1" before a prints "drop new".
  TCmpScript S(GetParam());
  for (Word Options : {Word(128), Word(64)})
    for (const TCmpRunCase& C : CmpTypeRunCases) {
      SCOPED_TRACE(C.Name);
      // In the TAdder case the constructor copies total, 3, but n is then set to 4. Add makes
      // total 7 and log 'log4', and Text(1) gives 2 * 1 + 7 + 4 = 13.
      EXPECT_EQ(S.Run(C.Source, Options), C.Output);
      EXPECT_EQ(S.Sb.LiveStrings(), 0);
    }
}

// Once the left side is a comparison, the right side of `and` or `or` has to be Boolean, so a bare
// y or 1 is refused. A nested type is known outside only through its record, and not at all when
// it is private. A method sees the names declared before its type that are still in scope: a later
// variable, one from a closed block and one local to another routine are unknown.
const TCmpErrorCase CmpFormErrorCases[] = {
  {"var x, y: Integer; var b: Boolean; b := x > 0 and y;", "Syntax error: Line: 0, Column: 50: Boolean type expected"},
  {"var x, y: Integer; var b: Boolean; b := x = y or 1;", "Syntax error: Line: 0, Column: 49: Boolean type expected"},
  {"var b: Boolean; b := 1 < 2 < 3;", "Syntax error: Line: 0, Column: 29: Invalid type"},
  {"var x, y: Integer; var b: Boolean; b := x > 0 = y > 0;", "Syntax error: Line: 0, Column: 48: Invalid type"},
  {"var x: Integer; x := x and 3 = 3;", "Syntax error: Line: 0, Column: 31: Invalid type"},
  {"const K = 1 < 2 < 3;", "Syntax error: Line: 0, Column: 18: Invalid expression"},
  {"const K = 1 < 2 or 3 > 4;", "Syntax error: Line: 0, Column: 23: Invalid expression"},
  {"type TOut = record type TP = record x: Integer; end; type TP = record y: Integer; end; end;",
   "Syntax error: Line: 0, Column: 58: Name redeclaration"},
  {"type TOut = record a: Integer; type A = array [1..2] of Integer; end;",
   "Syntax error: Line: 0, Column: 36: Name redeclaration"},
  {"type TOut = record type TOut = record x: Integer; end; end;", "Syntax error: Line: 0, Column: 24: Name redeclaration"},
  {"type TOut = record type TP = record x: Integer; end; end; var v: TP;",
   "Syntax error: Line: 0, Column: 65: Invalid type"},
  {"type TOut = record private type TH = record y: Integer; end; public h: TH; end; var v: TOut.TH;",
   "Syntax error: Line: 0, Column: 92: Invalid type"},
  {"type TOut = record type TP = record x: Integer; end; end; var v: TOut.Nothing;",
   "Syntax error: Line: 0, Column: 70: Invalid type"},
  {"type TOut = record a: Integer; type TI = record o: TOut; end; end;",
   "Syntax error: Line: 0, Column: 55: Unknown error category"},
  {"type TOut = record a: Integer; type TI = record procedure P; begin var o: TOut; end; end; end;",
   "Syntax error: Line: 0, Column: 74: Invalid type"},
  {"type TR = record procedure P; begin late := 1; end; end; var late: Integer;",
   "Syntax error: Line: 0, Column: 36: Unknown Name"},
  {"procedure Q; begin begin var gone: Integer; end;\ntype TR = record procedure P; begin gone := 1; end; end; end;",
   "Syntax error: Line: 1, Column: 37: Unknown Name"},
  {"procedure Q; begin var mine: Integer; end; type TR = record procedure P; begin mine := 1; end; end;",
   "Syntax error: Line: 0, Column: 79: Unknown Name"},
};

TEST(TDSManager, ReportsFaultsOfJoinedComparisonsNestedTypesAndMethods)
{
  TCmpScript S;
  CmpExpectFirstMessages(S, CmpFormErrorCases);
}

TEST_P(DSStatementHookOn, ReadsTheScriptsVariablesAtAStopInAMethod)
{
  TCmpScript S(GetParam());
  TCmpDebugger D;
  std::map<String, String> Seen;
  D.Action = [&](TDSWatcher& W) {
    // Only the stop inside the method matters. The other lines would overwrite the entries with
    // values seen from outside it.
    if (W.Line() == 3)
      for (const char* Name : {"g", "k", "later"})
        Seen[Name] = CmpRead(W, Name);
  };
  SetDSDebugger(&D);
  const String Out = S.Run(
    "var g: Integer = 5;\n"                    // 0
    "type TR = record n: Integer;\n"           // 1
    "  procedure P(k: Integer); begin\n"       // 2
    "    g := g + n + k;\n"                    // 3
    "  end; end;\n"                            // 4
    "var later: Integer = 9; var r: TR; r.n := 2; r.P(1); Print(IntToStr(g));", 64);
  SetDSDebugger(nullptr);
  // 5 + 2 + 1 = 8, from g, the field n and the parameter k. The stop comes before the assignment,
  // so the debugger still sees g as 5.
  EXPECT_EQ(Out, "8\n");
  EXPECT_EQ(Seen["g"], "5");                   // through the method's display
  EXPECT_EQ(Seen["k"], "1");
  EXPECT_EQ(Seen["later"], "n/a");             // declared after the type
}
