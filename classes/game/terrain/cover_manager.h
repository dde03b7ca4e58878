// cover_manager.h - the map's ground cover: the cover meshes, their materials and the covers laid on
// the tiles. Until the cover is drawn the manager keeps its file as read. Owned by the map.
// Main thread only.
#pragma once

#include "qvrbase/core/tree_file.h"

class TXCoverManager : public TQVRTreeFile
{
};
