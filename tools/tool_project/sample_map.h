// sample_map.h - the sample project's start map, made in a project's map for the tools.
#pragma once

class TXProject;

// Makes the sample start map in the project's map (raises Exception when the project lacks a
// pattern the map stamps); the caller saves it.
void MapToolMakeSample(TXProject& AProject);
// Adds the sample sounds to the map made so: two sound spheres (the brook by the lake, the forge in
// the Kingdom's village) of the volumes library and two ambient threads (day and dusk) of the ambient
// library.
void MapToolAddSampleSounds(TXProject& AProject);
