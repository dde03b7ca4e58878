// track_node_set.cpp - track nodes, the lists' bookkeeping and their stored forms, the decal nodes,
// the river key points and the set. The searches are in track_nodes.cpp.
#include "game/objects/track_node_set.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "game/objects/object_streams.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/stream_helpers.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

const TXHandleClass XHandleClassTrackNodeList{"TXTrackNodeList"};

namespace {

// Bytes of a stored node with empty strings and no names, of a stored list without nodes, and the
// reserved runs.
constexpr Integer cTrackNodeMinBytes = 4 + 12 + 4 + 4 + 4 + 12;
// Offset, node count and the reserved run: 24 bytes. It has to change together with what
// TXTrackNodeList::SaveToStream writes.
constexpr Integer cTrackListMinBytes = 4 + 4 + 16;
constexpr Integer cTrackListReserved = 16, cTrackNodeReserved = 12;
// The tail is skipped after a block of version 0 or 1, the trailer after the lists of version 2.
constexpr Integer cTrackOldBlockTail = 8, cTrackTrailer = 4;

// Why raised, not read on: a damaged block would be read past its end and its load reported as done.
void TrackNeed(TStream* AStream, Int64 ACount, std::string_view AWhat)
{
  if (AStream->BytesLeft() < ACount)
    throw EReadError(Format("Track nodes: %s is cut off (%d bytes needed, %d left)", AWhat, ACount, AStream->BytesLeft()));
}

Integer TrackReadInt(TStream* AStream, std::string_view AWhat)
{
  // Checked before reading, so the error names the value that is missing instead of a bare stream
  // failure.
  TrackNeed(AStream, 4, AWhat);
  return AStream->ReadInteger();
}

Single TrackReadSingle(TStream* AStream, std::string_view AWhat)
{
  TrackNeed(AStream, 4, AWhat);
  return AStream->ReadSingle();
}

void TrackSkip(TStream* AStream, Int64 ACount, std::string_view AWhat)
{
  // A seek transfers no data and need not fail beyond the end, so the length has to be checked
  // first.
  TrackNeed(AStream, ACount, AWhat);
  AStream->Seek(ACount, soCurrent);
}

void TrackWriteZeros(TStream* AStream, Integer ACount)
{
  // The buffer limits ACount to 16, which is just the longest run written, cTrackListReserved. A
  // longer reserved run needs a larger buffer.
  const Byte Zeros[16] = {};
  AStream->WriteBuffer(Zeros, ACount);
}

} // namespace

// ---- TXTrackNode ----

void TXTrackNode::SetPosition(const TVector3f& AValue)
{
  // Both positions are set together; the loaders and AddNode go through here so that the two
  // agree.
  Position = AValue;
  TrackPosition = AValue;
}

TXTrackNode* TXTrackNode::GetNeighbour(Integer AIndex) const
{
  // nullptr has two meanings: the index is out of range, or the name in that slot has not been
  // resolved to a node.
  return AIndex >= 0 && AIndex < NeighbourCount() ? Neighbours[size_t(AIndex)] : nullptr;
}

bool TXTrackNode::HasNeighbourName(const String& ANodeName) const
{
  return std::any_of(NeighbourNodes.begin(), NeighbourNodes.end(), [&](const String& N) { return SameText(N, ANodeName); });
}

void TXTrackNode::RemoveNeighbour(const TXTrackNode* ANode)
{
  for (size_t I = Neighbours.size(); I-- > 0;)
    if (Neighbours[I] == ANode) {
      Neighbours.erase(Neighbours.begin() + std::ptrdiff_t(I));
      NeighbourNodes.erase(NeighbourNodes.begin() + std::ptrdiff_t(I));
    }
}

void TXTrackNode::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  // Each value falls back to the present one, so a node made by NewNode keeps its generated name
  // when the key is missing. Layer is not part of this form.
  Name = ANode->GetValue("Name", Name);
  Group = ANode->GetValue("Group", Group);
  SetPosition(ANode->GetAffineVectorValue("Position", Position));
  DistFactor = ANode->GetFloatValue("DistFactor", DistFactor);
  if (const TQVRParserStruct* Names = ANode->FindKey("NeighbourNodes")) {
    NeighbourNodes.clear();
    Neighbours.clear();
    for (int I = 0; I < Names->Count(); ++I)
      NeighbourNodes.push_back(Names->Items(I)->GetValue("Name"));
    // One empty slot per name keeps the two vectors equally long until LinkNeighboursByName fills
    // in the pointers.
    Neighbours.resize(NeighbourNodes.size(), nullptr);
  }
}

void TXTrackNode::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  ANode->SetValue("Name", Name);
  ANode->SetValue("Group", Group);
  ANode->SetAffineVectorValue("Position", Position);
  ANode->SetFloatValue("DistFactor", DistFactor);
  TQVRParserStruct* Names = ANode->ForceKey("NeighbourNodes");
  for (const String& N : NeighbourNodes)
    Names->ForceKey("*")->SetValue("Name", N);
}

void TXTrackNode::LoadFromStream(TStream* AStream)
{
  // The order of reads mirrors SaveToStream: the count of neighbour names stands before the group
  // and the reserved bytes, the names themselves come last.
  Name = XReadString(AStream, "Track nodes: a node name");
  TVector3f P;
  for (int K = 0; K < 3; ++K)
    P[K] = TrackReadSingle(AStream, "a node position");
  SetPosition(P);
  Layer = TrackReadInt(AStream, "a node layer");
  // Four bytes is the least a stored name takes: its length prefix with no characters.
  const Integer Names = XReadCount(AStream, 4, "Track nodes: the neighbour name count");
  Group = XReadString(AStream, "Track nodes: a node group");
  TrackSkip(AStream, cTrackNodeReserved, "a node's reserved bytes");
  NeighbourNodes.clear();
  for (Integer I = 0; I < Names; ++I)
    NeighbourNodes.push_back(XReadString(AStream, "Track nodes: a neighbour name"));
  // The pointers stay null here because a neighbour may be a node further on in the stream; the
  // list links them once it has all nodes.
  Neighbours.assign(NeighbourNodes.size(), nullptr);
}

void TXTrackNode::SaveToStream(TStream* AStream) const
{
  WriteStreamString(AStream, Name);
  AStream->WriteSingle(Position.X);
  AStream->WriteSingle(Position.Y);
  AStream->WriteSingle(Position.Z);
  AStream->WriteInteger(Layer);
  AStream->WriteInteger(Integer(NeighbourNodes.size()));
  WriteStreamString(AStream, Group);
  TrackWriteZeros(AStream, cTrackNodeReserved);
  for (const String& N : NeighbourNodes)
    WriteStreamString(AStream, N);
}

TXTrackNode* TrackNodeFromHandle(Cardinal AHandle)
{
  return static_cast<TXTrackNode*>(XHandles().Resolve(AHandle, &XHandleClassTrackNode));
}

// ---- TXTrackNodeList: nodes and links ----

TXTrackNodeList::TXTrackNodeList() = default;
TXTrackNodeList::~TXTrackNodeList() = default;

// Subclasses override this to choose the node type; NewNode and LoadFromStream both create their
// nodes through it.
std::unique_ptr<TXTrackNode> TXTrackNodeList::CreateNode() const
{
  return std::make_unique<TXTrackNode>();
}

String TXTrackNodeList::NewNodeName(Integer AIndex) const
{
  return "TrackNode" + IntToStr(AIndex);
}

TXTrackNode* TXTrackNodeList::AppendNode(std::unique_ptr<TXTrackNode> ANode)
{
  // The owner mark is what LinkNodes checks, so nodes enter a list through here, including those
  // taken over from another list.
  ANode->FList = this;
  FNodes.push_back(std::move(ANode));
  return FNodes.back().get();
}

TXTrackNode* TXTrackNodeList::GetNode(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FNodes[size_t(AIndex)].get() : nullptr;
}

Integer TXTrackNodeList::IndexOfNode(const TXTrackNode* ANode) const
{
  for (Integer I = 0; I < Count(); ++I)
    if (FNodes[size_t(I)].get() == ANode)
      return I;
  return -1;
}

TXTrackNode* TXTrackNodeList::FindByName(const String& AName) const
{
  for (const auto& N : FNodes)
    if (N->Name == AName)
      return N.get();
  return nullptr;
}

TXTrackNode* TXTrackNodeList::NewNode()
{
  std::unique_ptr<TXTrackNode> Node = CreateNode();
  // The count is taken before the node is appended, so the first node of an empty list gets number
  // 0.
  Node->Name = NewNodeName(Count());
  return AppendNode(std::move(Node));
}

TXTrackNode* TXTrackNodeList::AddNode(const String& AGroup, Integer ALayer, Single AX, Single AY, Single AZ)
{
  const TVector3f P{AX, AY, AZ};
  for (const auto& N : FNodes) {
    const Single DX = N->Position.X - P.X, DY = N->Position.Y - P.Y, DZ = N->Position.Z - P.Z;
    // A node closer than 1e-6 is reused instead of doubled. It takes over the given group but
    // keeps its name, layer and links.
    if (std::sqrt(DX * DX + DY * DY + DZ * DZ) < 1e-6f) {
      N->Group = AGroup;
      return N.get();
    }
  }
  TXTrackNode* Node = NewNode();
  Node->SetPosition(P);
  Node->Layer = ALayer;
  Node->Group = AGroup;
  return Node;
}

TXTrackNode* TXTrackNodeList::FindAtPosition(const TVector3f& AP) const
{
  // Each axis is compared by itself within 1e-5, a small box that is wider than the distance
  // AddNode uses to recognise a node.
  for (const auto& N : FNodes)
    if (std::fabs(N->Position.X - AP.X) < 1e-5f && std::fabs(N->Position.Y - AP.Y) < 1e-5f &&
        std::fabs(N->Position.Z - AP.Z) < 1e-5f)
      return N.get();
  return nullptr;
}

void TXTrackNodeList::LinkNodes(TXTrackNode* A, TXTrackNode* B)
{
  // Nodes of another list are refused: DeleteNode clears links only within its own list, so a link
  // across lists would be left pointing at a freed node.
  if (!A || !B || A->FList != this || B->FList != this)
    return;
  const auto Link = [](TXTrackNode* AFrom, TXTrackNode* ATo) {
    if (std::find(AFrom->Neighbours.begin(), AFrom->Neighbours.end(), ATo) != AFrom->Neighbours.end())
      return;
    AFrom->Neighbours.push_back(ATo);
    AFrom->NeighbourNodes.push_back(ATo->Name);
  };
  // Each direction is tested by itself, so a link that exists one way only is completed and a full
  // one is not doubled.
  Link(A, B);
  Link(B, A);
}

void TXTrackNodeList::DeleteNode(Integer AIndex)
{
  TXTrackNode* Node = GetNode(AIndex);
  if (!Node)
    return;
  // The links have to go first: the erase below frees the node, and any pointer to it left in a
  // neighbour would dangle.
  for (const auto& N : FNodes)
    N->RemoveNeighbour(Node);
  FNodes.erase(FNodes.begin() + AIndex);
}

void TXTrackNodeList::DeleteByGroup(const String& AGroup)
{
  if (AGroup.empty()) {
    // All nodes go at once, so there are no survivors whose links would need clearing.
    FNodes.clear();
    return;
  }
  // DeleteNode closes the gap by moving later nodes down; counting downwards means no node is
  // skipped.
  for (Integer I = Count() - 1; I >= 0; --I)
    if (SameText(FNodes[size_t(I)]->Group, AGroup))
      DeleteNode(I);
}

Integer TXTrackNodeList::CountByGroup(const String& AGroup) const
{
  return Integer(std::count_if(FNodes.begin(), FNodes.end(), [&](const auto& N) { return N->Group == AGroup; }));
}

Integer TXTrackNodeList::CountInLayer(Integer ALayer) const
{
  return Integer(std::count_if(FNodes.begin(), FNodes.end(), [&](const auto& N) { return N->Layer == ALayer; }));
}

TXTrackNode* TXTrackNodeList::GetNodeOfLayer(Integer ALayer, Integer AN) const
{
  for (const auto& N : FNodes)
    if (N->Layer == ALayer && AN-- == 0)
      return N.get();
  return nullptr;
}

void TXTrackNodeList::LinkNeighboursByName()
{
  // The first node of each name, as FindByName answers.
  std::unordered_map<String, TXTrackNode*> ByName;
  // emplace leaves an existing key alone, so the first node of a name wins.
  for (const auto& N : FNodes)
    ByName.emplace(N->Name, N.get());
  for (const auto& N : FNodes) {
    N->Neighbours.clear();
    for (const String& Name : N->NeighbourNodes) {
      const auto It = ByName.find(Name);
      // An unknown name still gets a null slot; leaving it out would shift the later pointers away
      // from their names.
      N->Neighbours.push_back(It != ByName.end() ? It->second : nullptr);
    }
  }
  ResolveNeighbourLinks();
}

void TXTrackNodeList::RenameRepeatedNames()
{
  // Taken holds the names of all nodes from the start, so a new name cannot collide with one
  // further down the list. For A, A, A#2 the second node becomes A#3, since A#2 belongs to the
  // third.
  std::unordered_set<String> Taken;
  for (const auto& N : FNodes)
    Taken.insert(N->Name);
  std::unordered_set<String> Seen;
  for (const auto& N : FNodes) {
    if (!Seen.insert(N->Name).second) {
      String Name;
      // The condition does the work: it builds the next candidate and ends the loop at the first
      // free one.
      for (Integer K = 2; Taken.count(Name = N->Name + "#" + IntToStr(K)); ++K) {
      }
      N->Name = Name;
      Taken.insert(Name);
      Seen.insert(Name);
    }
  }
}

// Makes links mutual: when A lists N but N does not list A, N gets A's name and pointer. The test
// goes by name, so it relies on RenameRepeatedNames having made names distinct during a load.
void TXTrackNodeList::ResolveNeighbourLinks()
{
  for (const auto& A : FNodes)
    for (size_t I = 0; I < A->Neighbours.size(); ++I) {
      TXTrackNode* N = A->Neighbours[I];
      if (Followable(N) && !N->HasNeighbourName(A->Name)) {
        N->NeighbourNodes.push_back(A->Name);
        N->Neighbours.push_back(A.get());
      }
    }
}

void TXTrackNodeList::Clear()
{
  FNodes.clear();
  // The track points go as well; the loads and TakeNodes replace only the nodes and leave the
  // points alone.
  FTrackPoints.Clear();
}

// ---- TXTrackNodeList: stored forms ----

void TXTrackNodeList::LoadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  // Offset and nodes are held in locals until everything is read, so an exception from a damaged
  // stream leaves the list as it was.
  const Single ReadOffset = TrackReadSingle(AStream, "a list's Offset");
  const Integer Nodes = XReadCount(AStream, cTrackNodeMinBytes, "Track nodes: the node count");
  TrackSkip(AStream, cTrackListReserved, "a list's reserved bytes");
  std::vector<std::unique_ptr<TXTrackNode>> Read;
  for (Integer I = 0; I < Nodes; ++I) {
    Read.push_back(CreateNode());
    Read.back()->LoadFromStream(AStream);
  }
  FNodes.clear();
  for (auto& N : Read)
    AppendNode(std::move(N));
  Offset = ReadOffset;
  // Renaming has to come before linking. The first node of a repeated name keeps it, so neighbour
  // names go on meaning that node.
  RenameRepeatedNames();
  LinkNeighboursByName();
}

void TXTrackNodeList::TakeNodes(TXTrackNodeList& ASource)
{
  // ASource must be another list, since this clears the target before anything is moved. The nodes
  // keep their addresses, so the links between them stay valid; only their owner changes.
  FNodes.clear();
  for (auto& N : ASource.FNodes)
    AppendNode(std::move(N));
  // The moved-from entries are null pointers, which the other methods of the source would
  // dereference.
  ASource.FNodes.clear();
  Offset = ASource.Offset;
}

void TXTrackNodeList::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteSingle(Offset);
  AStream->WriteInteger(Count());
  TrackWriteZeros(AStream, cTrackListReserved);
  for (const auto& N : FNodes)
    N->SaveToStream(AStream);
}

void TXTrackNodeList::LoadNodesFromParserStruct(const TQVRParserStruct* AParent)
{
  FNodes.clear();
  // NewNode names the node by its position, so a second child without "Name" becomes number 1.
  // Such a name can equal a stored one, which the renaming below settles.
  for (int I = 0; I < AParent->Count(); ++I)
    NewNode()->LoadFromParserStruct(AParent->Items(I));
  RenameRepeatedNames();
  LinkNeighboursByName();
}

void TXTrackNodeList::SaveNodesToParserStruct(TQVRParserStruct* AParent) const
{
  for (const auto& N : FNodes)
    N->SaveToParserStruct(AParent->ForceKey("*"));
}

// ---- decal nodes ----

TXDecalTrackNode* TXDecalTrackNodeList::GetNode(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FNodes[size_t(AIndex)].get() : nullptr;
}

TXDecalTrackNode* TXDecalTrackNodeList::NewNode()
{
  FNodes.push_back(std::make_unique<TXDecalTrackNode>());
  return FNodes.back().get();
}

// ---- river key points ----

void TXRiverKeyPoint::LoadFromParserStruct(const TQVRParserStruct* ANode)
{
  TXTrackNode::LoadFromParserStruct(ANode);
  // A missing flag keeps its present value, as the keys of the base class do.
  Start = ANode->GetBoolValue("Start", Start);
  Delta = ANode->GetBoolValue("Delta", Delta);
}

void TXRiverKeyPoint::SaveToParserStruct(TQVRParserStruct* ANode) const
{
  TXTrackNode::SaveToParserStruct(ANode);
  ANode->SetBoolValue("Start", Start);
  ANode->SetBoolValue("Delta", Delta);
}

std::unique_ptr<TXTrackNode> TXRiverKeyPointsList::CreateNode() const
{
  // Through this override the inherited NewNode makes river key points, which have room for the
  // two flags.
  return std::make_unique<TXRiverKeyPoint>();
}

String TXRiverKeyPointsList::NewNodeName(Integer AIndex) const
{
  return "KeyPoint" + IntToStr(AIndex);
}

void TXRiverKeyPointsList::LoadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  // The whole document is parsed before the list is touched, so a text that does not read leaves
  // the old points in place.
  if (!Document.LoadFromStream(AStream))
    throw EReadError(Format("River key points: the document does not read (line %d)", Document.ErrorLine() + 1));
  // A document without a section or without the key also leaves the list unchanged; an existing
  // but empty key clears it.
  if (const TQVRParserStruct* Section = Document.Section(0))
    if (const TQVRParserStruct* Points = Section->FindKey("RiverKeyPoints"))
      LoadNodesFromParserStruct(Points);
}

void TXRiverKeyPointsList::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  TQVRParserEx Document;
  // The points go into the first section of a new document, where LoadFromStream looks for them.
  SaveNodesToParserStruct(Document.AddSection()->ForceKey("RiverKeyPoints"));
  Document.SaveToStream(AStream);
}

void LoadRiverKeyPoints(TXRiverKeyPointsList& AList, const String& AFileName)
{
  // A missing file is no error: the list keeps what it holds.
  if (!FileStreamExists(AFileName))
    return;
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
  if (Stream)
    AList.LoadFromStream(Stream.get());
}

void SaveRiverKeyPoints(const TXRiverKeyPointsList& AList, const String& AFileName)
{
  // The text is built in memory first, so a failure while saving the points happens before the
  // file is touched.
  TStringStream Text;
  AList.SaveToStream(&Text);
  if (!ReplaceFileContents(AFileName, Text.DataString()))
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
}

// ---- TXTrackNodeSet ----

TXTrackNodeSet::TXTrackNodeSet() = default;
TXTrackNodeSet::~TXTrackNodeSet() = default;

TXTrackNodeList* TXTrackNodeSet::AddList()
{
  FLists.push_back(std::make_unique<TXTrackNodeList>());
  // The new list becomes the active one, as the last list does after a load of version 2.
  FActiveListIndex = ListCount() - 1;
  return FLists.back().get();
}

TXTrackNodeList* TXTrackNodeSet::GetList(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < ListCount() ? FLists[size_t(AIndex)].get() : nullptr;
}

void TXTrackNodeSet::SaveToStream(TStream* AStream) const
{
  if (!AStream)
    return;
  AStream->WriteInteger(cBlockVersion);
  AStream->WriteInteger(ListCount());
  for (const auto& L : FLists)
    L->SaveToStream(AStream);
  // LoadFromStream requires these four bytes after the last list and reports the block as cut off
  // without them.
  TrackWriteZeros(AStream, cTrackTrailer);
}

void TXTrackNodeSet::LoadFromStream(TStream* AStream)
{
  if (!AStream)
    return;
  // Version 0 carries no nodes, version 1 a single list and version 2 a counted row of lists. All
  // are read into locals first, so an exception leaves the set unchanged.
  const Integer Version = TrackReadInt(AStream, "the block version");
  switch (Version) {
  case 0:
  case 1: {
    TXTrackNodeList Read;
    if (Version == 1)
      Read.LoadFromStream(AStream);
    TrackSkip(AStream, cTrackOldBlockTail, "the block's tail");
    // The one graph of the older forms, as a new world holds it: no list of another map stays.
    FLists.resize(1);
    // When the set was empty, resize has added a null pointer, which needs a list before TakeNodes
    // can be called.
    if (!FLists[0])
      FLists[0] = std::make_unique<TXTrackNodeList>();
    // The nodes move into the existing list object, so pointers to list 0 stay valid. For version
    // 0 Read is empty, which empties list 0 as well.
    FLists[0]->TakeNodes(Read);
    FActiveListIndex = 0;
    return;
  }
  case 2: {
    const Integer Lists = XReadCount(AStream, cTrackListMinBytes, "Track nodes: the list count");
    std::vector<std::unique_ptr<TXTrackNodeList>> Read;
    for (Integer I = 0; I < Lists; ++I) {
      Read.push_back(std::make_unique<TXTrackNodeList>());
      Read.back()->LoadFromStream(AStream);
    }
    TrackSkip(AStream, cTrackTrailer, "the trailer");
    // Here the list objects themselves are replaced: pointers obtained earlier from GetList or
    // AddList are no longer valid.
    FLists.clear();
    // Stays -1 when the block holds no lists; otherwise the loop ends with the last list active.
    FActiveListIndex = -1;
    for (auto& L : Read) {
      FLists.push_back(std::move(L));
      FActiveListIndex = ListCount() - 1;
    }
    return;
  }
  default:
    throw EReadError(Format("Track nodes: block version %d is not one of 0, 1, 2", Version));
  }
}
