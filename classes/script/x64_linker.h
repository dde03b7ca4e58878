// x64_linker.h - the instruction stream and the linker: the linker lays out the stack frame of every
// program, copies their command lists with entry and exit code into one stream, and the stream
// resolves the symbolic operands, encodes every command and fixes jumps and calls into one code
// block of the sandbox, which the main program then keeps.
#pragma once

#include <memory>
#include <vector>

#include "script/x64_commands.h"

class TDSCodeBuffer;
class TDSSandbox;
class TX64_InstrStream;
class TX64_Linker;

// The command list of one program or function.
class TX64_LinkerProg : public TX64_Commands
{
public:
  TX64_LinkerProg(TDSBaseObject* AProgram, TX64_Linker* ALinker, TX64_LinkerProg* AParent)
    : FProgram(AProgram), FLinker(ALinker), FParent(AParent) {}
  TDSBaseObject* Program() const { return FProgram; }
  TX64_LinkerProg* Parent() const { return FParent; }
  bool EmitCode(TX64_InstrStream& AStream);
  // Fails when the parameters exceed what RET can remove or the frame exceeds the guest stack;
  // AError then says which and by how much.
  bool LayoutFrame(String& AError);

private:
  TDSBaseObject* FProgram;                     // not owned
  TX64_Linker* FLinker;                        // not owned
  TX64_LinkerProg* FParent;                    // not owned
};

class TX64_InstrStream : public TX64_Commands
{
public:
  // Encodes the commands into a new code block of the sandbox; nil on failure (AError says why).
  std::unique_ptr<TDSCodeBuffer> Assemble(TDSSandbox& ASandbox, String& AError);
  bool ResolveReferences(String& AError);

private:
  struct TLabelDef { uint32_t Position; TDSBaseObject* Target; };
  struct TFixup { uint32_t Position; Byte Kind; int Size; TDSBaseObject* Target; uint32_t Previous; };
  bool PlaceConstants(TDSSandbox& ASandbox, uint32_t& APool, String& AError);

  std::vector<Byte> FCode;
  std::vector<TLabelDef> FLabels;
  std::vector<TFixup> FFixups;
};

class TX64_Linker
{
public:
  TX64_Linker();
  ~TX64_Linker();

  TX64_LinkerProg* AddProgram(TDSBaseObject* AProgram);    // nil when it has one already
  TX64_LinkerProg* ReturnToParent(TDSBaseObject* AProgram);
  TX64_LinkerProg* FindProgram(const TDSBaseObject* AProgram) const;
  void Clear();
  // Builds the main program's code in the sandbox; false on failure, with every program's code reset.
  bool Link(TDSSandbox& ASandbox);
  const String& LastError() const { return FLastError; }

  int Count() const { return int(FPrograms.size()); }
  TX64_LinkerProg* Item(int AIndex) const { return FPrograms[size_t(AIndex)].get(); }
  TX64_LinkerProg* Current() const { return FCurrent; }
  TDSBaseObject* MainProgram() const { return FMain; }

private:
  std::vector<std::unique_ptr<TX64_LinkerProg>> FPrograms;
  TX64_LinkerProg* FCurrent = nullptr;         // not owned
  TDSBaseObject* FMain = nullptr;              // not owned
  String FLastError;
};
