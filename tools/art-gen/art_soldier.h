// art_soldier.h - the soldiers of the sample races: one low-poly humanoid of 15 bones in each
// race's colours, skinned rigidly, with idle, walk, run, attack and die cycles made from key poses,
// and its files: the skinned models of two levels, the palette texture, the LOD actor description,
// its cycle list and transformation frames.
#pragma once

#include <vector>

#include "tools/art-gen/art_mesh.h"

struct TArtSoldier
{
  const char* Name;                 // the file names: models/NAME.oss, actors/NAME.actor ...
  const char* Race;
  bool Helmet;                      // a steel helmet; a hood when false
  std::vector<TArtRGB> Palette;     // the part colours, by swatch
};
const std::vector<TArtSoldier>& ArtSoldiers();

struct TArtCycle
{
  const char* Name;
  Integer First, Count;             // frames of the model's tracks
  bool Loop;
};
const std::vector<TArtCycle>& ArtSoldierCycles();
Integer ArtSoldierFrameCount();
Integer ArtSoldierBoneCount();

// ADetail 0: the near model; 1: the far one, of fewer sides and no face.
TArtMesh ArtSoldierMesh(const TArtSoldier& ASoldier, Integer ADetail);
// Every bone's pose at a frame of the tracks (0 .. ArtSoldierFrameCount() - 1).
std::vector<TArtPose> ArtSoldierPose(Integer AFrame);

std::vector<TArtFile> ArtSoldierFiles();
