#include "game/objects/track_node_set.h"

TXTrackNodeSet::TXTrackNodeSet() = default;
TXTrackNodeSet::~TXTrackNodeSet() = default;

TXTrackNodeList* TXTrackNodeSet::AddList()
{
  FLists.push_back(std::make_unique<TXTrackNodeList>());
  return FLists.back().get();
}

TXTrackNodeList* TXTrackNodeSet::GetList(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < ListCount() ? FLists[size_t(AIndex)].get() : nullptr;
}
