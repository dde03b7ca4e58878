// gui_settings.cpp - fuzz target: the GUI root's settings file and its block of the map file. The
// first byte chooses: even, the bytes are a settings document; odd, the rest is a map block. The
// program folder is a scratch folder. What a root writes after reading settings reads back into a
// second root that writes the same bytes; a map block either reads or fails with EReadError.
// fuzz-link: game_gui
#include "fuzz_support.h"
#include "game/gui/gui_root.h"
#include "platform/paths.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/streams.h"

namespace {

void GuiSettingsSetUp()
{
  static const bool Done = [] {
    SetNativeProgramFolder(FuzzScratchFolder());
    SetDebugLogSink([](TDebugLogKind, const String&) {});
    return true;
  }();
  (void)Done;
}

std::string GuiSettingsSaved(TXBaseControl& ARoot)
{
  TMemoryStream Out;
  ARoot.SaveSettings(&Out);
  return std::string(reinterpret_cast<const char*>(Out.Memory()), size_t(Out.Size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  GuiSettingsSetUp();
  if (ASize == 0)
    return 0;
  TStringStream Stream(FuzzBytes(AData + 1, ASize - 1));
  TXBaseControl Root;
  if (AData[0] % 2 == 1) {
    try {
      Root.LoadFromMapStream(&Stream);
    } catch (const EReadError&) {
    }
    return 0;
  }
  Root.LoadSettings(&Stream);
  const std::string Saved = GuiSettingsSaved(Root);
  TStringStream Again(Saved);
  TXBaseControl Copy;
  Copy.LoadSettings(&Again);
  FuzzCheck(GuiSettingsSaved(Copy) == Saved, "saved settings read back into the same settings");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  GuiSettingsSetUp();
  TXBaseControl Root;
  Root.SetStateName(gsOnClickGUI, "Click");
  Root.SetStateName(gsOnKeyDown, "Keys");
  Root.SetProgressInterval(250);
  Root.SetProgressEnabled(true);
  Root.SetHintWaitDelay(0.75f);
  TMemoryStream Block;
  WriteStreamString(&Block, ".\\data\\gui\\gui.cfg");
  WriteStreamPadding(&Block, 8);
  return {{"settings.cfg", std::string(1, '\0') + GuiSettingsSaved(Root)},
          {"block.bin", std::string(1, '\1') + std::string(reinterpret_cast<const char*>(Block.Memory()), size_t(Block.Size()))},
          {"block-long-name.bin", std::string("\x01\xff\x0f\x00\x00", 5) + "x"}};
}
