// script_camera.cpp - the Camera unit's host functions: the game camera: position, targets, elastic
// and free rotation, restrictions, the camera list and camera tracks.
#include "game/scripting/binding_table.h"
#include "game/scripting/register_units.h"

namespace {

const std::vector<TXBindingEntry> CameraFunctions{
#include "camera_table.inc"
};

} // namespace

std::span<const TXBindingEntry> CameraScriptFunctionTable() { return CameraFunctions; }

void RegisterCameraScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, CameraFunctions);
}
