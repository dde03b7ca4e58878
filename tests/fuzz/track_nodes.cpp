// track_nodes.cpp - fuzz target: the track-node block of map files and the river key point file. The
// first byte picks the reader; what reads writes back a form that reads as the same graph.
// fuzz-link: game_objects
#include "fuzz_support.h"
#include "game/objects/track_node_set.h"
#include "rtl/streams.h"

namespace {

// Sets are compared by these bytes, so a difference that is not written goes unnoticed.
std::string TrackFuzzBlock(const TXTrackNodeSet& ASet)
{
  TStringStream S;
  ASet.SaveToStream(&S);
  return S.DataString();
}

std::string TrackFuzzKeyPoints(const TXRiverKeyPointsList& AList)
{
  TStringStream S;
  AList.SaveToStream(&S);
  return S.DataString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
  if (ASize == 0)
    return 0;
  TStringStream In(FuzzBytes(AData + 1, ASize - 1));
  if (AData[0] % 2 == 0) {
    TXTrackNodeSet Set;
    // One empty list put in beforehand makes a refusal testable: after the error there must still
    // be one list with no nodes.
    Set.AddList();
    try {
      Set.LoadFromStream(&In);
    } catch (const EReadError&) {
      FuzzCheck(Set.ListCount() == 1 && Set.GetList(0)->Count() == 0, "a refused block leaves the set");
      return 0;
    }
    const std::string Saved = TrackFuzzBlock(Set);
    TXTrackNodeSet Again;
    TStringStream Back(Saved);
    Again.LoadFromStream(&Back);
    // Compares two written forms rather than the input, which may be an older layout such as the
    // version1 seed and need not match byte for byte.
    FuzzCheck(TrackFuzzBlock(Again) == Saved, "a block that reads writes back the same block");
    // The path from first to last node is searched only for its run over whatever links were read;
    // the result is dropped. Lists of fewer than two nodes have no pair to join.
    for (Integer L = 0; L < Set.ListCount(); ++L)
      if (Set.GetList(L)->Count() > 1)
        Set.GetList(L)->FindPathByIndex(0, Set.GetList(L)->Count() - 1, true);
    return 0;
  }
  TXRiverKeyPointsList List;
  try {
    List.LoadFromStream(&In);
  } catch (const EReadError&) {
    return 0;
  }
  const std::string Saved = TrackFuzzKeyPoints(List);
  TXRiverKeyPointsList Again;
  TStringStream Back(Saved);
  Again.LoadFromStream(&Back);
  FuzzCheck(Again.Count() == List.Count() && TrackFuzzKeyPoints(Again) == Saved, "key points that read write back");
  return 0;
}

std::vector<TFuzzSeed> FuzzSeeds()
{
  TXTrackNodeSet Set;
  TXTrackNodeList* L = Set.AddList();
  L->LinkNodes(L->AddNode("Roads", 1, 0, 0, 0), L->AddNode("Roads", 1, 10, 0, 5));
  // Adds a neighbour that has a name but no node, pushing to both lists so that names and pointers
  // grow together.
  L->GetNode(0)->NeighbourNodes.push_back("Ghost");
  L->GetNode(0)->Neighbours.push_back(nullptr);
  Set.AddList()->AddNode("", -1, 3, 1, 4);
  TXRiverKeyPointsList Points;
  TXRiverKeyPoint* A = Points.NewKeyPoint();
  A->Start = true;
  TXRiverKeyPoint* B = Points.NewKeyPoint();
  B->SetPosition({4, 255, 8});
  B->Delta = true;
  Points.LinkNodes(A, B);
  TStringStream Version1;
  Version1.WriteInteger(1);
  L->SaveToStream(&Version1);
  Version1.WriteBuffer("\0\0\0\0\0\0\0\0", 8);
  // The leading byte picks the reader by parity: 2 goes to the node set, 1 to the key points. A
  // "\0" prefix would be even too, but added as a C string it counts as empty and the byte would
  // be lost.
  return {{"set.bin", "\x02" + TrackFuzzBlock(Set)},
          {"version1.bin", "\x02" + Version1.DataString()},
          {"keypoints.txt", "\x01" + TrackFuzzKeyPoints(Points)}};
}
