// sample_map.h - the sample project's start map, made in a project's map for the tools.
#pragma once

class TXProject;

// Makes the sample start map in the project's map (raises Exception when the project lacks a
// pattern the map stamps); the caller saves it.
void MapToolMakeSample(TXProject& AProject);
