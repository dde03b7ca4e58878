// translated_cpu_test.cpp - the translated processor against the emulated one on every instruction
// form it takes, code outside its subset, returns and jumps it cannot know ahead, calls that never
// return, freed code and runs on several threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "script/sandbox/guest_code.h"
#include "script/sandbox/host_routine.h"

namespace {

bool TcNoTranslator()
{
  return !DSTranslatedCpuAvailable();
}

// What a snippet leaves: the registers and four flags (stored by the epilogue) and its data.
constexpr uint32_t TcStateBytes = 48, TcDataBytes = 64;

// The code of one case: ABuild writes its instructions; AData is the data block (also in EBX).
using TTcBuild = std::function<void(TCode& ACode, TDSGuestAddress AData)>;
struct TTcCase { const char* Name; TTcBuild Build; bool Flags = true; };

// Runs a case with the registers set to known values and stores what it left; answers EAX of the run.
uint32_t TcRun(TDSSandbox& ASandbox, const TTcCase& ACase, TDSGuestAddress AState, TDSGuestAddress AData,
               std::vector<Byte>& AOut)
{
  for (uint32_t I = 0; I < TcDataBytes; ++I)
    ASandbox.Write<Byte>(AData + I, Byte(I * 7 + 1));
  const float Floats[] = {1.5f, -2.25f};
  ASandbox.WriteBytes(AData + 48, Floats, sizeof(Floats));
  ASandbox.Write<Integer>(AData + 60, 100);
  ASandbox.ZeroFill(AState, TcStateBytes);
  TCode C(ASandbox, 512);
  C.Bytes({0x89, 0x25}).Dword(AState + 40);    // mov [esp at entry], esp
  C.Bytes({0xB8}).Dword(0x89ABCDEF).Bytes({0xB9}).Dword(3).Bytes({0xBA}).Dword(0x7FFFFFFE)
      .Bytes({0xBB}).Dword(AData).Bytes({0xBD}).Dword(AData + 32).Bytes({0xBE}).Dword(0x80000001)
      .Bytes({0xBF}).Dword(0x12345678).Bytes({0x39, 0xC0});   // ...; cmp eax, eax: the flags known
  ACase.Build(C, AData);
  const Byte SetCC[] = {0x92, 0x94, 0x98, 0x90};   // setc, setz, sets, seto [state + 32 + n]
  for (int I = 0; I < 4; ++I)
    C.Bytes({0x0F, SetCC[I], 0x05}).Dword(AState + 32 + uint32_t(I));
  C.Bytes({0xA3}).Dword(AState);               // mov [state], eax
  const Byte Stores[] = {0x0D, 0x15, 0x1D, 0x25, 0x2D, 0x35, 0x3D};   // ecx edx ebx esp ebp esi edi
  for (int I = 0; I < 7; ++I)
    C.Bytes({0x89, Stores[I]}).Dword(AState + 4 + 4 * uint32_t(I));
  C.Bytes({0x8B, 0x25}).Dword(AState + 40).Ret();   // mov esp, [esp at entry]
  const uint32_t Result = ASandbox.Run(C.Load());
  AOut.resize(TcStateBytes + TcDataBytes);
  ASandbox.ReadBytes(AState, AOut.data(), TcStateBytes);
  ASandbox.ReadBytes(AData, AOut.data() + TcStateBytes, TcDataBytes);
  ASandbox.FreeCode(C.Address());
  return Result;
}

const TTcCase TcCases[] = {
  {"integer operations between registers", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0x01, 0xC8, 0x29, 0xD6, 0x11, 0xF9, 0x19, 0xC2, 0x21, 0xCE, 0x09, 0xD7, 0x31, 0xC1});
   }},
  {"integer operations on memory", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0x01, 0x03, 0x2B, 0x43, 0x04, 0x83, 0x43, 0x08, 0x7F, 0x81, 0x6B, 0x0C}).Dword(0x01020304)
         .Bytes({0x80, 0x73, 0x10, 0x5A, 0x39, 0x4B, 0x14});
   }},
  {"8- and 16-bit operands", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0x00, 0xE0, 0x28, 0xCD, 0x04, 0x90, 0x66, 0x01, 0x4B, 0x02, 0x66, 0x83, 0xC2, 0xFF, 0x30, 0x53, 0x05,
              0x66, 0xC7, 0x43, 0x06, 0x34, 0x12, 0xC6, 0x43, 0x09, 0xEE, 0x88, 0x4B, 0x0A});
   }},
  {"increments and decrements", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0x40, 0x4F, 0x66, 0x41, 0xFE, 0x43, 0x03, 0xFF, 0x4B, 0x08, 0x4A});
   }},
  {"shifts and rotations", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0xC1, 0xE0, 0x05, 0xD3, 0xE8, 0xD1, 0xFE, 0xC1, 0xC2, 0x03, 0xD3, 0x4B, 0x04, 0xD0, 0x63, 0x01});
   }, false},
  {"multiplications and divisions", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0xF7, 0xE1, 0x0F, 0xAF, 0xC6, 0x6B, 0xD7, 0x07, 0x69, 0xF7}).Dword(1000003)
         .Bytes({0x99, 0xF7, 0xF9, 0xF7, 0x63, 0x08, 0x31, 0xD2, 0xF7, 0x73, 0x04});
   }, false},
  {"negations", [](TCode& C, TDSGuestAddress) { C.Bytes({0xF7, 0xD8, 0xF7, 0x13, 0xF6, 0xD9, 0x66, 0xF7, 0xD2}); }},
  {"widening moves", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0x0F, 0xB6, 0x43, 0x01, 0x0F, 0xBF, 0x4B, 0x02, 0x0F, 0xB6, 0xD4, 0x0F, 0xBE, 0xF1, 0x66, 0x0F, 0xB6, 0xFB});
   }},
  {"conditional sets and moves", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0x39, 0xC8, 0x0F, 0x94, 0xC0, 0x0F, 0x9C, 0x03, 0x0F, 0x97, 0xC5, 0x0F, 0x4F, 0xD1, 0x0F, 0x42, 0x73, 0x04});
   }},
  {"address computations", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0x8D, 0x44, 0x8B, 0x10, 0x8D, 0x0C, 0x24, 0x8D, 0x15}).Dword(0x12345678)
         .Bytes({0x8D, 0x74, 0x24, 0xFC, 0x8D, 0x3C, 0x7D}).Dword(0x1000).Bytes({0x8D, 0x6C, 0x35, 0x00});
   }},
  {"indexed and absolute memory", [](TCode& C, TDSGuestAddress D) {
     C.Bytes({0x8B, 0x04, 0x8B, 0x89, 0x54, 0x4B, 0x02, 0x8B, 0x34, 0x0D}).Dword(D + 1)
         .Bytes({0x8B, 0x3D}).Dword(D + 20).Bytes({0x89, 0x05}).Dword(D + 24);
   }},
  {"pushes and pops of every kind", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0x50, 0x53, 0x54, 0x6A, 0xFF, 0x68}).Dword(0xCAFEF00D)
         .Bytes({0xFF, 0x33, 0x66, 0x51, 0x66, 0x58, 0x8F, 0x43, 0x08, 0x8F, 0x44, 0x24, 0x04, 0x5F, 0x5E, 0x5A, 0x59});
   }},
  {"a pop into ESP", [](TCode& C, TDSGuestAddress) { C.Bytes({0x89, 0xE0, 0x83, 0xE8, 0x20, 0x50, 0x5C}); }},
  {"exchanges", [](TCode& C, TDSGuestAddress) { C.Bytes({0x87, 0x43, 0x04, 0x87, 0xCE, 0x92, 0x0F, 0xC9, 0x86, 0xE0}); }},
  {"moves with 32-bit addresses", [](TCode& C, TDSGuestAddress D) {
     C.Bytes({0xA1}).Dword(D + 8).Bytes({0xA3}).Dword(D + 12).Bytes({0xA0}).Dword(D + 1).Bytes({0xA2}).Dword(D + 2)
         .Bytes({0x66, 0xA1}).Dword(D + 4);
   }},
  {"sign extensions and tests", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0x99, 0x98, 0x66, 0x98, 0x85, 0xC1, 0xA9}).Dword(0x00F000F0).Bytes({0xF6, 0x03, 0x01});
   }},
  {"bit operations", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0x0F, 0xA3, 0xC8, 0x0F, 0xBA, 0xE6, 0x05, 0x0F, 0xBA, 0x2B, 0x03, 0x0F, 0xBC, 0xD7, 0x0F, 0xBD, 0xCE,
              0x0F, 0xA4, 0xC8, 0x04, 0x0F, 0xAD, 0xD6});
   }, false},
  {"x87 arithmetic and compares", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0xD9, 0x43, 0x30, 0xD9, 0x43, 0x34, 0xD8, 0xC9, 0xDE, 0xC1, 0xDB, 0x43, 0x3C, 0xDE, 0xF9, 0xD9, 0x53, 0x28,
              0xD9, 0xE8, 0xDE, 0xD9, 0xDF, 0xE0, 0x83, 0xE0, 0xC0, 0x9E, 0xD9, 0xEE, 0xD9, 0xE0, 0xD9, 0x5B, 0x2C});
   }},   // fnstsw ax; and eax, -64: the emulator sets no exception flags in the status word
  {"x87 integers, doubles and the control word", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0xDF, 0x43, 0x3C, 0xDA, 0x4B, 0x3C, 0xD9, 0xFA, 0xDB, 0x5B, 0x00, 0xD9, 0x43, 0x34, 0xDD, 0x5B, 0x08,
              0xDD, 0x43, 0x08, 0xDF, 0x7B, 0x10, 0xD9, 0x7B, 0x18, 0x66, 0xC7, 0x43, 0x1A, 0x7F, 0x0F, 0xD9, 0x6B, 0x1A,
              0xD9, 0x43, 0x30, 0xDB, 0x5B, 0x1C, 0xD9, 0x6B, 0x18});
   }},
  {"every condition of a jump", [](TCode& C, TDSGuestAddress) {
     for (int Pair = 0; Pair < 2; ++Pair)
       for (Byte Cc = 0; Cc < 16; ++Cc) {
         C.Bytes({0xD1, 0xE2});                // shl edx, 1
         C.Bytes({0x39, Byte(Pair ? 0xFE : 0xC8)});   // cmp eax, ecx / cmp esi, edi
         if (Cc & 1)
           C.Bytes({0x0F, Byte(0x80 + Cc)}).Dword(1);
         else
           C.Bytes({Byte(0x70 + Cc), 0x01});
         C.Bytes({0x42});                      // inc edx where the jump was not taken
       }
   }},
  {"calls, returns elsewhere and jumps through registers and memory", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0xE8}).Dword(0).Bytes({0x58});   // call the next instruction; pop eax
     const TDSGuestAddress Push = C.Here();    // push the address after RET; ret
     C.Bytes({0x68}).Dword(Push + 6).Bytes({0xC3});
     const TDSGuestAddress Jump = C.Here();    // mov ecx, past the jump; jmp ecx
     C.Bytes({0xB9}).Dword(Jump + 7).Bytes({0xFF, 0xE1});
     const TDSGuestAddress Routine = C.Here() + 9;   // mov esi, routine; call esi; jmp over the routine
     C.Bytes({0xBE}).Dword(Routine).Bytes({0xFF, 0xD6, 0xEB, 0x06});
     C.Bytes({0x8B, 0x3C, 0x24, 0xC2, 0x00, 0x00});   // routine: mov edi, [esp]; ret 0
     C.Bytes({0xC7, 0x43, 0x3C}).Dword(Routine).Bytes({0xFF, 0x53, 0x3C});   // mov [ebx+60], routine; call [ebx+60]
   }},
  {"a frame left with LEAVE", [](TCode& C, TDSGuestAddress) { C.Bytes({0x55, 0x89, 0xE5, 0x83, 0xEC, 0x10, 0xC9}); }},
  {"addresses that wrap past 4 GiB", [](TCode& C, TDSGuestAddress D) {
     C.Bytes({0xB9}).Dword(0xFFFFFFF0).Bytes({0x8B, 0x81}).Dword(D + 0x10).Bytes({0x89, 0x91}).Dword(D + 0x14);
   }},
  {"high byte registers with memory, on the emulator", [](TCode& C, TDSGuestAddress) {
     C.Bytes({0x88, 0x63, 0x01, 0x02, 0x7B, 0x02});
   }},
};

} // namespace

TEST(TDSTranslatedCpu, RunsEveryInstructionFormAsTheEmulatorDoes)
{
  if (TcNoTranslator())
    GTEST_SKIP() << "no translated back end here";
  TDSSandbox Emulated(ckEmulated), Translated(ckTranslated);
  const TDSGuestAddress State = Emulated.AllocateStatic(TcStateBytes), Data = Emulated.HeapAllocate(TcDataBytes);
  ASSERT_EQ(Translated.AllocateStatic(TcStateBytes), State);
  ASSERT_EQ(Translated.HeapAllocate(TcDataBytes), Data);
  const char* const Names[] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
  for (const TTcCase& Case : TcCases) {
    SCOPED_TRACE(Case.Name);
    std::vector<Byte> A, B;
    const uint32_t EA = TcRun(Emulated, Case, State, Data, A);
    const uint32_t EB = TcRun(Translated, Case, State, Data, B);
    EXPECT_EQ(EA, EB);
    if (!Case.Flags)
      for (std::vector<Byte>* V : {&A, &B})
        std::memset(V->data() + 32, 0, 4);
    for (uint32_t R = 0; R < 8; ++R)
      EXPECT_EQ(std::memcmp(A.data() + 4 * R, B.data() + 4 * R, 4), 0) << Names[R];
    EXPECT_EQ(std::memcmp(A.data() + 32, B.data() + 32, 4), 0) << "flags CF ZF SF OF";
    EXPECT_EQ(std::memcmp(A.data() + TcStateBytes, B.data() + TcStateBytes, TcDataBytes), 0) << "data";
  }
}

namespace {
TDSGuestAddress TcInner = 0;
Integer TcRunInner(TDSSandbox& ASandbox, Integer AValue) { return Integer(ASandbox.Run(TcInner, {uint32_t(AValue)})) * 2; }
}

// A routine the translator does not take sends the runs that reach it to the emulator, whose host
// calls and nested runs (translated again) work as on either processor alone.
TEST(TDSTranslatedCpu, RunsCodeOutsideItsSubsetOnTheEmulatorAndSaysSoOnce)
{
  if (TcNoTranslator())
    GTEST_SKIP() << "no translated back end here";
  TDSSandbox Sb(ckTranslated);
  const TDSGuestAddress Stub = DSRegisterHostRoutine(Sb, "function RunInner(A: Integer): Integer", &TcRunInner);
  TCode Inner(Sb);
  Inner.Bytes({0x8B, 0x44, 0x24, 0x04, 0x83, 0xC0, 0x05, 0xC2, 0x04, 0x00});   // mov eax, [esp+4]; add eax, 5; ret 4
  TcInner = Inner.Load();
  const TDSGuestAddress Buffer = Sb.HeapAllocate(16);
  TCode Odd(Sb);                               // rep stosb over the buffer, then RunInner(EAX)
  Odd.Bytes({0xBF}).Dword(Buffer).Bytes({0xB9}).Dword(16).Bytes({0xB0, 0x2A, 0xF3, 0xAA})
      .Bytes({0x6A, 0x07}).Call(Stub).Ret();
  Odd.Load();
  TCode Entry(Sb);
  Entry.Call(Odd.Address()).Bytes({0x40}).Ret();   // inc eax
  Entry.Load();
  testing::internal::CaptureStderr();
  EXPECT_EQ(Sb.Run(Entry.Address()), 25u);     // (7 + 5) * 2 + 1
  EXPECT_EQ(Sb.Run(Entry.Address()), 25u);
  const String Said = testing::internal::GetCapturedStderr();
  char At[16];
  std::snprintf(At, sizeof(At), "$%08X", Odd.Address() + 12);
  EXPECT_NE(Said.find(String("the translator does not take the instruction at ") + At + " (F3 AA 6A 07"), String::npos) << Said;
  EXPECT_EQ(Said.find("the emulator runs it"), Said.rfind("the emulator runs it")) << "said once: " << Said;
  EXPECT_EQ(Sb.Read<Byte>(Buffer + 15), 0x2A);
  EXPECT_EQ(Sb.Run(Inner.Address(), {1}), 6u);   // still translated
}

// Guest code that calls and drops every return address never returns from a call: the stack of
// the translations fills up and the run ends as a stack overflow; the emulator meets the budget.
TEST(TDSTranslatedCpu, EndsCallsThatNeverReturnAsAStackOverflow)
{
  if (TcNoTranslator())
    GTEST_SKIP() << "no translated back end here";
  TDSSandbox Sb(ckTranslated);
  TCode Code(Sb);
  const TDSGuestAddress Loop = Code.Here();
  Code.Call(Code.Here() + 5).Bytes({0x83, 0xC4, 0x04}).Jump(Loop);   // call next; add esp, 4; jmp loop
  try {
    Sb.Run(Code.Load());
    FAIL() << "no error";
  } catch (const EDSScriptError& E) {
    EXPECT_EQ(E.Message(), "Script error: stack overflow");
  }
  TCode After(Sb, 16);
  After.MovEax(5).Ret();
  EXPECT_EQ(Sb.Run(After.Load()), 5u);
}

namespace {
// The rounds of one thread: a division by zero, an endless loop stopped by a short budget and a
// plain run, each time; answers what went wrong.
String TcThreadRounds(int AThread, int ARounds)
{
  String Failures;
  try {
    TDSSandbox Sb(ckTranslated);
    const std::vector<Byte> Divide = {0x31, 0xC9, 0xF7, 0xF1, 0xC3}, Endless = {0xEB, 0xFE};
    const char* const Texts[] = {"Script error: division by zero or quotient overflow at $00200002",
                                 "Script run exceeded 30 ms"};
    for (int R = 0; R < ARounds; ++R)
      for (int K = 0; K < 2; ++K) {
        const std::vector<Byte>& Bytes = K ? Endless : Divide;
        Sb.SetRunBudget(K ? 30 : TDSSandbox::DefaultRunBudget);   // only the endless loop meets it
        const TDSGuestAddress At = Sb.AllocateCode(uint32_t(Bytes.size()));
        Sb.WriteBytes(At, Bytes.data(), uint32_t(Bytes.size()));
        try {
          Sb.Run(At);
          Failures += "no error; ";
        } catch (const EDSScriptError& E) {
          if (E.Message() != Texts[K])
            Failures += E.Message() + "; ";
        }
        Sb.FreeCode(At);
        Sb.SetRunBudget(TDSSandbox::DefaultRunBudget);
        TCode Sum(Sb, 32);
        Sum.MovEax(uint32_t(AThread)).Bytes({0x05}).Dword(uint32_t(R)).Ret();   // add eax, R
        if (Sb.Run(Sum.Load()) != uint32_t(AThread + R))
          Failures += "wrong sum; ";
        Sb.FreeCode(Sum.Address());
      }
  } catch (const Exception& E) {
    Failures += E.Message() + "; ";
  }
  return Failures;
}
}

// Each thread runs a sandbox of its own through faults, the budget and plain code at once: the
// signal handlers and timers find the run of their own thread.
TEST(TDSTranslatedCpu, RunsSandboxesOnSeveralThreadsAtOnce)
{
  if (TcNoTranslator())
    GTEST_SKIP() << "no translated back end here";
  constexpr int Threads = 4, Rounds = 5;
  std::vector<String> Failures(Threads);
  std::vector<std::thread> Pool;
  for (int T = 0; T < Threads; ++T)
    Pool.emplace_back([T, &Failures] { Failures[size_t(T)] = TcThreadRounds(T, Rounds); });
  for (std::thread& Th : Pool)
    Th.join();
  for (int T = 0; T < Threads; ++T)
    EXPECT_EQ(Failures[size_t(T)], "") << "thread " << T;
}
