// camera_track.cpp - fuzz target: the camera track list's stream form. A stream either reads whole or
// is refused with the list as it was; a list that reads writes back what it read.
// fuzz-link: game_project
#include "fuzz_support.h"
#include "game/project/camera_track.h"
#include "rtl/exceptions.h"
#include "rtl/streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  TXCameraTrackList List(nullptr);
  List.AddTrack()->Name = "before";
  TStringStream Stream(FuzzBytes(AData, ASize));
  try {
    List.ReadFromStream(&Stream);
  } catch (const EReadError&) {
    FuzzCheck(List.GetCount() == 1 && List.GetTrack(0)->Name == "before", "a refused list changes nothing");
  }
  for (int I = 0; I < 3; ++I)
    if (TXCameraTrack* T = List.GetTrack(0))
      T->Advance(0.1);
  TStringStream Saved;
  List.WriteToStream(&Saved);
  TXCameraTrackList Copy(nullptr);
  TStringStream Again(Saved.DataString());
  Copy.ReadFromStream(&Again);
  TStringStream Twice;
  Copy.WriteToStream(&Twice);
  FuzzCheck(Twice.DataString() == Saved.DataString(), "a list that reads writes back the same bytes");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXCameraTrackList List(nullptr);
  TStringStream Empty;
  List.WriteToStream(&Empty);
  TXCameraTrack* T = List.AddTrack();
  T->Name = "intro";
  for (int I = 0; I < 3; ++I)
    T->AddPoint()->TargetCoord()->SetPoint(Single(I), 0, Single(I * I));
  T->SmoothEndPoint = 2;
  T->SetMovementMode(mmDoTrackListBounceForward);
  TStringStream Three;
  List.WriteToStream(&Three);
  return {{"empty.bin", Empty.DataString()}, {"three-points.bin", Three.DataString()}};
}
