// scene.h - the scene: the tree of scene objects that the cadencer advances and the viewers show.
// Main thread only.
#pragma once

#include "rtl/component.h"

class TQVRScene : public TComponent
{
public:
  explicit TQVRScene(TComponent* AOwner) : TComponent(AOwner) {}
  virtual ~TQVRScene() = default;

  // One step of the clock: ADeltaTime seconds, up to ANewTime.
  virtual void Advance(Double ADeltaTime, Double ANewTime)
  {
    (void)ADeltaTime;
    (void)ANewTime;
  }
};
