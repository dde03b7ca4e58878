// environment.h - the world's time of day, sky and weather with its game clock. Until they are drawn
// the environment keeps its file as read; the light patterns are not owned, the clock is.
// Held by the render tree. Main thread only.
#pragma once

#include <memory>

#include "game/environment/date_time_manager.h"
#include "qvrbase/core/tree_file.h"

class TXLightPatterns;

class TXEnvironment : public TQVRTreeFile
{
public:
  TXEnvironment();
  ~TXEnvironment() override;

  TXLightPatterns* LightPatterns() const { return FLightPatterns; }
  void SetLightPatterns(TXLightPatterns* AValue) { FLightPatterns = AValue; }
  TXDateTimeManager* DateTimeManager() const { return FDateTimeManager.get(); }

private:
  TXLightPatterns* FLightPatterns = nullptr;   // not owned
  std::unique_ptr<TXDateTimeManager> FDateTimeManager;
};
