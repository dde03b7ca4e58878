// world_refresh.h - the map's world cell collision tags rebuilt from the terrain, as the editor's
// collision window, its View menu and scripts ask for it.
#pragma once

class TXProject;

// Rebuilds the map's world cell tags from the terrain's tiles and the resource's tile block and tag
// libraries, and binds the render tree's world viewer to that world and the map's size, so that it
// has something to show. False, and nothing changes, without a map, terrain data or resource.
bool XRefreshWorldFromTerrain(TXProject& AProject);
