// lod_actor.cpp - the level-of-detail actor.
#include "qvrbase/mesh/lod_actor.h"

#include "rtl/strings.h"

Integer TXLODActor::FindActorByName(const String& AName) const
{
  for (size_t I = 0; I < ActorNames.size(); ++I)
    if (SameText(ActorNames[I], AName))
      return Integer(I);
  return -1;
}

Integer TXLODActor::FindAnimation(const String& AName) const
{
  for (size_t I = 0; I < Animations.size(); ++I)
    if (SameText(Animations[I].Name, AName))
      return Integer(I);
  return -1;
}
