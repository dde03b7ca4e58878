// track_node_set.h - track-node graphs: named map points linked to their neighbours, in lists over
// which routes are found (shortest paths by X-Z distance and each node's factor, nearest nodes,
// bounding cones, group routes, merging of near nodes), held by the set that the map's world owns
// and that travels in the map file; the nodes that remember the decal a road chain laid at them; and
// the river key points with their text file.
// A list owns its nodes and a node its two link lists; the nodes a link names belong to the same
// list. The set owns its lists. Scripts reach nodes only through their handles. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "game/script_host/handles.h"
#include "qvrbase/core/vector_lists.h"
#include "qvrbase/core/vector_types.h"

class TQVRParserStruct;
class TStream;
class TXDecal;
class TXDecalInfo;
class TXRiverDecalInfo;
class TXTrackNodeList;

// Track-node lists as scripts hold them.
extern const TXHandleClass XHandleClassTrackNodeList;

// The cost of a node no search has reached: an absent limit.
inline constexpr Single cTrackNodeNoCost = 3.4e38f;

class TXTrackNode
{
public:
  TXTrackNode() = default;
  virtual ~TXTrackNode() = default;            // releases its script handle
  TXTrackNode(const TXTrackNode&) = delete;
  TXTrackNode& operator=(const TXTrackNode&) = delete;

  String Name;                                 // neighbour links refer to it
  String Group;                                // free tag: nodes are counted and deleted by it
  TVector3f Position{0, 0, 0};                 // X and Z are the map plane
  Single DistFactor = 1;                       // multiplies the cost of every step into this node
  Integer Layer = -1;
  // The links: the stored names and the nodes they name, index for index. A name that names no
  // node of the list keeps a nullptr entry, which no operation follows.
  std::vector<String> NeighbourNodes;
  std::vector<TXTrackNode*> Neighbours;        // not owned: the list's
  // The node is offered only to points inside the cone at BoundingPosition (its Y ignored) round
  // BoundingDirection, of half-opening FOV degrees.
  bool Bounded = false;
  TVector3f BoundingPosition{0, 0, 0};
  TVector3f BoundingDirection{1, 0, 0};
  Single FOV = 180;
  bool Enabled = true;                         // a disabled node can be a goal, never passed through
  TVector3f TrackPosition{0, 0, 0};            // the point a route passes here
  // Working values of the searches; each search sets them afresh.
  Single Cost = cTrackNodeNoCost;
  bool Visited = false;
  TXTrackNode* Previous = nullptr;             // not owned

  TXTrackNodeList* List() const { return FList; }
  // Position and TrackPosition.
  void SetPosition(const TVector3f& AValue);
  Integer NeighbourCount() const { return Integer(Neighbours.size()); }
  // nullptr out of range and for a link to no node.
  TXTrackNode* GetNeighbour(Integer AIndex) const;
  // Whether ANodeName is among the link names, ignoring case.
  bool HasNeighbourName(const String& ANodeName) const;
  // Deletes every link to ANode (name and node at the same index); ANode's link back stays.
  void RemoveNeighbour(const TXTrackNode* ANode);

  // The text form: "Name", "Group", "Position", "DistFactor", "NeighbourNodes" (children "*" with
  // "Name"). A missing key keeps the value; the names are replaced only when their key exists.
  virtual void LoadFromParserStruct(const TQVRParserStruct* ANode);
  virtual void SaveToParserStruct(TQVRParserStruct* ANode) const;
  // One node of the binary form (the names only; the list links them). Raises EReadError naming
  // what does not fit the bytes left.
  void LoadFromStream(TStream* AStream);
  void SaveToStream(TStream* AStream) const;

  Cardinal Handle() { return FHandle.Get(this, &XHandleClassTrackNode); }

private:
  friend class TXTrackNodeList;
  TXTrackNodeList* FList = nullptr;            // not owned: the list that owns the node
  TXScriptHandle FHandle;
};

// The node of a live script handle, nullptr for any other value.
TXTrackNode* TrackNodeFromHandle(Cardinal AHandle);

// What a group's route over the graph asks of the group: its grid path between two map points and
// its line probe. The group implements it.
class TXTrackRouteWalker
{
public:
  virtual ~TXTrackRouteWalker() = default;
  // The corner points of the grid path from the world cell of AFrom to that of ATo (start first);
  // empty when there is none.
  virtual void GridPath(const TVector3f& AFrom, const TVector3f& ATo, TAffineVectorList& APoints) = 0;
  // From AStart toward ADirection over ALength in steps of AStep: the last free sample, AStart when
  // the first is blocked.
  virtual TVector3f ProbeLine(const TVector3f& AStart, const TVector3f& ADirection, Single AStep, Single ALength) = 0;
};

class TXTrackNodeList
{
public:
  TXTrackNodeList();
  virtual ~TXTrackNodeList();
  // The list's script handle (what GetOrCreateTrackNodeList gives); released with the list.
  Cardinal Handle() { return FHandle.Get(this, &XHandleClassTrackNodeList); }
  TXTrackNodeList(const TXTrackNodeList&) = delete;
  TXTrackNodeList& operator=(const TXTrackNodeList&) = delete;

  TAffineVectorList* TrackPoints() { return &FTrackPoints; }   // the polyline the routes write
  const TAffineVectorList* TrackPoints() const { return &FTrackPoints; }
  Single Offset = 0;                                           // radius of the track position jitter
  Single PathLength = 0;                                       // cost of the last route found

  Integer Count() const { return Integer(FNodes.size()); }
  TXTrackNode* GetNode(Integer AIndex) const;                  // nullptr out of range
  Integer IndexOfNode(const TXTrackNode* ANode) const;         // by identity, -1 when absent
  TXTrackNode* FindByName(const String& AName) const;          // exact name, the first
  // A default node named by NewNodeName (the count before adding).
  TXTrackNode* NewNode();
  // The first node within 1e-6 of the point takes AGroup (its layer stays); otherwise a new node.
  TXTrackNode* AddNode(const String& AGroup, Integer ALayer, Single AX, Single AY, Single AZ);
  // The first node whose Position differs from AP by less than 1e-5 in every component.
  TXTrackNode* FindAtPosition(const TVector3f& AP) const;
  // Links both ways, each side unless already linked. Nodes of another list are not linked: a link
  // leaves the list it is made in through nothing.
  void LinkNodes(TXTrackNode* A, TXTrackNode* B);
  // Removes every link to the node from every node, then frees it; nothing out of range.
  void DeleteNode(Integer AIndex);
  // Empty: frees every node; otherwise deletes, last first, the nodes of that group ignoring case.
  void DeleteByGroup(const String& AGroup);
  Integer CountByGroup(const String& AGroup) const;            // exact group
  Integer CountInLayer(Integer ALayer) const;
  TXTrackNode* GetNodeOfLayer(Integer ALayer, Integer AN) const;
  // Refills every node's links from its names (a name of no node keeps a nullptr link), then
  // ResolveNeighbourLinks.
  void LinkNeighboursByName();
  // Every neighbour N of a node A that does not list A's name (ignoring case) gets A's name and A.
  void ResolveNeighbourLinks();
  // Frees every node and empties the track points.
  void Clear();

  // Searches. Costs are the X-Z distance into a node times its DistFactor, summed in extended
  // precision and kept as singles.
  static Single EdgeCost(const TXTrackNode* A, const TXTrackNode* N);
  // The shortest path into TrackPoints (after what they hold, unless AClearTrackPoints) and its
  // cost into PathLength; false (PathLength 0) when the goal is not reached.
  bool FindPathByIndex(Integer AStart, Integer AGoal, bool AClearTrackPoints);
  bool FindPath(TXTrackNode* AStart, TXTrackNode* AGoal, bool AClearTrackPoints);
  bool IsReachable(TXTrackNode* A, TXTrackNode* B);
  // The nearest node to the map point (squared X-Z distance, the first of equals) of the layer (-1:
  // any) whose cone takes the point; nullptr when none.
  TXTrackNode* FindNearestNode(Integer ALayer, Single AX, Single AZ) const;
  bool IsInBoundingCone(const TXTrackNode* ANode, Single AX, Single AZ) const;
  // The path between the nodes nearest to AFrom and ATo, with ATo appended when asked and the start
  // trimmed; false when both points have the same nearest node (nothing changes then).
  bool FindRoute(const TVector3f& AFrom, const TVector3f& ATo, bool AAddEndPoint, Integer AFromLayer, Integer AToLayer);
  // Drops route points from the front while the route would turn back on itself from AFrom.
  void TrimRouteStart(const TVector3f& AFrom);
  // A group's route: its grid path to the node nearest to AFrom, the node path, its grid path from
  // the node nearest to ATo. False without a walker (nothing changes), and with TrackPoints empty
  // when a nearest node or the node path is missing.
  bool BuildGroupPath(TXTrackRouteWalker* AWalker, const TVector3f& AFrom, const TVector3f& ATo);
  // Deletes the points a straight free line of the walker's makes unnecessary.
  void SimplifyWorldPath(TXTrackRouteWalker* AWalker, TAffineVectorList& APoints) const;
  // Every TrackPosition := Position + a random offset of length below Offset (process-wide generator).
  void JitterTrackPositions();
  // Merges nodes nearer than ADist in X-Z into the one of lower index, which takes their links.
  void MergeNearNodes(Single ADist);
  // Puts layer-1 nodes that lie within ADist between the two ends of a layer-1 link into the link.
  void BreakConnectionsByDistance(Single ADist);

  // The binary form: Offset, the node count, 16 reserved bytes, the nodes. Reading frees the nodes
  // and links the read ones by name (see RenameRepeatedNames); it raises EReadError (the list as it was) for a form that does
  // not fit the bytes left.
  void LoadFromStream(TStream* AStream);
  void SaveToStream(TStream* AStream) const;
  // The text form: one child per node (written "*"), read in order, replacing the whole list; the
  // nodes are linked by name afterwards (see RenameRepeatedNames).
  void LoadNodesFromParserStruct(const TQVRParserStruct* AParent);
  void SaveNodesToParserStruct(TQVRParserStruct* AParent) const;
  // Frees the nodes and takes those of ASource (which is left empty) and its Offset; the links stay.
  void TakeNodes(TXTrackNodeList& ASource);

protected:
  // The node class of the list and the name a new node gets.
  virtual std::unique_ptr<TXTrackNode> CreateNode() const;
  virtual String NewNodeName(Integer AIndex) const;
  TXTrackNode* AppendNode(std::unique_ptr<TXTrackNode> ANode);

private:
  // A read node whose name an earlier node has is renamed NAME#2, NAME#3, ... (the first free one),
  // before the links are made. Links are stored as names and a name finds the first node that has
  // it, so a link that ResolveNeighbourLinks adds back to a later node of a repeated name would read
  // back as a link to the earlier one: the list would not read back as it was saved.
  void RenameRepeatedNames();
  // Every node's Cost, Visited and Previous to the start values, and its index.
  void ResetSearch(Single ACost);
  // AN is a link a search may follow from this list.
  bool Followable(const TXTrackNode* AN) const { return AN && AN->FList == this; }

  std::vector<std::unique_ptr<TXTrackNode>> FNodes;
  TAffineVectorList FTrackPoints;
  TXScriptHandle FHandle;
};

// A track node that remembers the road decal laid at it and its entry.
class TXDecalTrackNode : public TXTrackNode
{
public:
  TXDecal* Decal = nullptr;                    // not owned: the map's decal manager's
  TXDecalInfo* RoadDecalInfo = nullptr;        // not owned: the road recipe's
  Byte Reversed = 0;                           // the decal runs against the chain
};

// The castle generator's road graph: decal nodes the caller links by hand. Owns its nodes.
class TXDecalTrackNodeList
{
public:
  Integer Count() const { return Integer(FNodes.size()); }
  TXDecalTrackNode* GetNode(Integer AIndex) const;   // nullptr out of range
  // Appends a node without a name.
  TXDecalTrackNode* NewNode();
  void Clear() { FNodes.clear(); }

private:
  std::vector<std::unique_ptr<TXDecalTrackNode>> FNodes;
};

// A point of a river course: the decal laid there and its river entry, and whether the river starts
// (a source) or ends (a mouth) there.
class TXRiverKeyPoint : public TXDecalTrackNode
{
public:
  TXRiverDecalInfo* DecalInfo = nullptr;       // not owned: the river recipe's
  Integer DecalIndex = -1;                     // the decal's index among the river decals laid; -1: none
  bool Start = false;
  bool Delta = false;
  // The node's keys and "Start" and "Delta".
  void LoadFromParserStruct(const TQVRParserStruct* ANode) override;
  void SaveToParserStruct(TQVRParserStruct* ANode) const override;
};

// The key points of the global map's rivers; new ones are named "KeyPoint" + index.
class TXRiverKeyPointsList : public TXTrackNodeList
{
public:
  TXRiverKeyPoint* GetKeyPoint(Integer AIndex) const { return static_cast<TXRiverKeyPoint*>(GetNode(AIndex)); }
  TXRiverKeyPoint* NewKeyPoint() { return static_cast<TXRiverKeyPoint*>(NewNode()); }
  // The key point file: a property-tree document whose first section holds "RiverKeyPoints". Reading
  // replaces the list when that key is there and raises EReadError for a document that does not
  // parse (the list as it was).
  void LoadFromStream(TStream* AStream);
  void SaveToStream(TStream* AStream) const;

protected:
  std::unique_ptr<TXTrackNode> CreateNode() const override;
  String NewNodeName(Integer AIndex) const override;
};

// A missing file leaves the list as it was. Raises as LoadFromStream.
void LoadRiverKeyPoints(TXRiverKeyPointsList& AList, const String& AFileName);
// Raises EFCreateError when the file cannot be written.
void SaveRiverKeyPoints(const TXRiverKeyPointsList& AList, const String& AFileName);

class TXTrackNodeSet
{
public:
  // The block version the writer writes.
  static constexpr Integer cBlockVersion = 2;

  TXTrackNodeSet();
  ~TXTrackNodeSet();
  TXTrackNodeSet(const TXTrackNodeSet&) = delete;
  TXTrackNodeSet& operator=(const TXTrackNodeSet&) = delete;

  // A new empty list at the end, made active.
  TXTrackNodeList* AddList();
  Integer ListCount() const { return Integer(FLists.size()); }
  TXTrackNodeList* GetList(Integer AIndex) const;   // nullptr outside 0..ListCount-1
  Integer ActiveListIndex() const { return FActiveListIndex; }
  void SetActiveListIndex(Integer AValue) { FActiveListIndex = AValue; }
  TXTrackNodeList* GetActiveList() const { return GetList(FActiveListIndex); }

  // The map block: the version, the list count, each list, a 4-byte trailer.
  void SaveToStream(TStream* AStream) const;
  // Reads block versions 0 (no graph: 8 bytes skipped) and 1 (one list, then 8 bytes skipped), which
  // leave the set with that one list, active; and 2 (the whole set, each list added in turn, so the
  // last is active; then the trailer). Raises EReadError "Track nodes: ..." (the set as it was) for
  // another version or a block that does not fit the bytes left.
  void LoadFromStream(TStream* AStream);

private:
  std::vector<std::unique_ptr<TXTrackNodeList>> FLists;
  Integer FActiveListIndex = -1;
};
