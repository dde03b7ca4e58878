// track_node_set.h - the map's track-node graph as the world holds it: a set of node lists. The world
// owns one set, adds one list when it is made and empties every list when it is resized. The nodes
// themselves belong to the map generator, which fills the lists. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "rtl/types.h"

class TXTrackNodeList
{
public:
  Integer Count() const { return FCount; }
  void Clear() { FCount = 0; }

private:
  Integer FCount = 0;
};

class TXTrackNodeSet
{
public:
  TXTrackNodeSet();
  ~TXTrackNodeSet();

  // A new empty list at the end of the set.
  TXTrackNodeList* AddList();
  Integer ListCount() const { return Integer(FLists.size()); }
  TXTrackNodeList* GetList(Integer AIndex) const;   // nullptr outside 0..ListCount-1

private:
  std::vector<std::unique_ptr<TXTrackNodeList>> FLists;
};
