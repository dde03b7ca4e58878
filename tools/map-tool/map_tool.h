// map_tool.h - what the parts of map-tool share.
#pragma once

class TXProject;

// Makes the sample start map in the project's map (raises Exception when the project lacks a
// pattern the map stamps); the caller saves it.
void MapToolMakeSample(TXProject& AProject);
