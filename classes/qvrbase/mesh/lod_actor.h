// lod_actor.h - the level-of-detail actor that object types share. So far an actor is its variants
// (mesh names), its frame animations and a box for its extents. Main thread only.
#pragma once

#include <vector>

#include "qvrbase/mesh/lod_pooling.h"
#include "qvrbase/scene/base_scene_object.h"

struct TXActorAnimation
{
  String Name;
  Integer StartFrame = 0;
  Integer EndFrame = 0;
};

class TXLODActor
{
public:
  TXLODActorPooling Pooling;                   // how its objects are drawn together
  // -1 when no variant has the name (in any case).
  Integer FindActorByName(const String& AName) const;
  Integer ActorCount() const { return Integer(ActorNames.size()); }
  // -1 when no animation has the name (in any case).
  Integer FindAnimation(const String& AName) const;

  String LibActorName;
  std::vector<String> ActorNames;              // the mesh variants
  std::vector<TXActorAnimation> Animations;
  Single FrameRate = 25;                       // frames a second at interval factor 1
  TAABB Extents{{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}};
  bool Blended = false;
};
