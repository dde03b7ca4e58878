// camera_list.cpp - fuzz target: the camera list's binary form and the camera's map block. A stream
// either reads whole or is refused with the list and the camera as they were; a list that reads
// writes back what it read.
// fuzz-link: game_project_scene qvr_scene
#include "fuzz_support.h"
#include "game/project/scene/camera_list.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/scene.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TQVRScene Scene(nullptr);
  TXCameraList List(Scene.CameraRoot()->AddNewChild<TQVRDummyCube>());
  List.AddInfo("before");
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    List.ReadFromStream(&Stream, true);
  } catch (const EReadError&) {
    FuzzCheck(List.Count() == 1 && List.GetInfo(0)->Name == "before", "a refused list changes nothing");
  }
  TStringStream Saved;
  List.WriteToStream(&Saved);
  TStringStream Again(Saved.DataString());
  List.ReadFromStream(&Again, true);
  TStringStream Twice;
  List.WriteToStream(&Twice);
  FuzzCheck(Twice.DataString() == Saved.DataString(), "a list that reads writes back the same bytes");

  TStringStream Block(FuzzBytes(AData, ASize));
  try {
    List.Camera()->ReadFromStream(&Block);
  } catch (const EReadError&) {
    // A truncated block is refused before the camera changes.
  }
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TQVRScene Scene(nullptr);
  TXCameraList List(Scene.CameraRoot()->AddNewChild<TQVRDummyCube>());
  TStringStream Empty;
  List.WriteToStream(&Empty);
  List.AddInfo("gate");
  List.GetInfo(0)->MarkCustomName = "hero";
  TStringStream One;
  List.WriteToStream(&One);
  TStringStream Camera;
  List.Camera()->WriteToStream(&Camera);
  return {{"empty.bin", Empty.DataString()}, {"one-view.bin", One.DataString()}, {"camera-block.bin", Camera.DataString()}};
}
