// script_sound.cpp - the Sound unit's host functions: sounds, music and volumes.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> SoundFunctions{
#include "sound_table.inc"
};

} // namespace

std::span<const TXBindingEntry> SoundScriptFunctionTable() { return SoundFunctions; }

void RegisterSoundScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, SoundFunctions);
}
