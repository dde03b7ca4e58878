// globals_file.cpp - fuzz target: the file of global script constants and variables the script host
// loads (a property tree of two sections). Loading it twice gives fresh variables, reloading keeps
// their values, and a host frees all the storage it gave them.
// fuzz-link: game_script_host
#include <algorithm>

#include "fuzz_support.h"
#include "game/script_host/dm_script.h"
#include "qvrbase/core/parser.h"
#include "rtl/streams.h"
#include "script/symbols.h"

namespace {

// Every byte of every variable the host holds (the host's own registers aside).
std::string GlobalsFuzzBytes(TXDMScript& AHost)
{
  std::string Bytes;
  for (int I = 0; I < AHost.GetSymbolCount(); ++I)
    if (const TDSVariable* V = AHost.GetSymbol(I)) {
      const Integer Size = std::max<Integer>(V->Type()->GetSize(), 1);
      for (Integer B = 0; B < Size; ++B)
        Bytes += char(AHost.Sandbox().Read<Byte>(TDSGuestAddress(V->Address() + B)));
    }
  return Bytes;
}

// A value in every variable but the texts, whose bytes are a reference.
void GlobalsFuzzFill(TXDMScript& AHost)
{
  for (int I = 0; I < AHost.GetSymbolCount(); ++I)
    if (const TDSVariable* V = AHost.GetSymbol(I); V->Type()->TypeKind() != dtString)
      AHost.Sandbox().Write<Byte>(TDSGuestAddress(V->Address()), 0x5A);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  const std::string File = FuzzWriteScratchFile("global.cfg", FuzzBytes(AData, ASize));
  TDSSandbox& Sandbox = DSSandbox();
  const uint32_t Blocks = Sandbox.HeapLiveBlocks();
  {
    TXDMScript Host(Sandbox);
    Host.LoadGlobal(File);
    const std::string Fresh = GlobalsFuzzBytes(Host);
    FuzzCheck(Fresh.find_first_not_of('\0') == std::string::npos, "new variables are zero");
    GlobalsFuzzFill(Host);
    const std::string Filled = GlobalsFuzzBytes(Host);
    Host.ReloadGlobal(File);
    FuzzCheck(GlobalsFuzzBytes(Host) == Filled, "reloading keeps the variables' values");
    Host.LoadGlobal(File);
    FuzzCheck(GlobalsFuzzBytes(Host) == Fresh, "loading again makes the variables new");
  }
  FuzzCheck(Sandbox.HeapLiveBlocks() == Blocks, "the host frees the storage of its variables");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TQVRParserEx Document;
  TQVRParserStruct* Constants = Document.AddSection();
  Constants->SetValue("MaxUnits", "200");
  Constants->SetValue("Title", "'Tervane'");
  Constants->SetValue("Speed", "1.5");
  Constants->SetValue("On", "True");
  TQVRParserStruct* Variables = Document.AddSection();
  for (const char* Type : {"Integer", "LongWord", "SmallInt", "Word", "Float", "Boolean", "Pointer", "Char", "Byte", "String"})
    Variables->SetValue(std::string("g") + Type, Type);
  Variables->SetValue("Unknown", "Single");
  Variables->SetValue("MaxUnits", "Integer");
  TStringStream Text;
  Document.SaveToStream(&Text);
  TStringStream Binary;
  Document.SaveBinaryToStream(&Binary);
  return {{"global.cfg", Text.DataString()}, {"global.bin", Binary.DataString()}, {"empty.cfg", ""}};
}
