// generator_progress.h - the editor's progress form while a generator runs on the main thread. The
// random map generator reports its percentage; the global map generator's stage lines in the debug
// log move the bar (the lines still reach the log). The bar is painted at once and no event is
// processed meanwhile, so no click can start a second run. Main thread only.
#pragma once

#include <functional>

#include "qvrbase/core/debug_log.h"
#include "rtl/types.h"

class TXMapGenerator;

class TXGenerationProgress
{
public:
  // Shows the form with ACaption at 0.
  explicit TXGenerationProgress(const String& ACaption);
  // Hides the form and gives back what Follow and FollowStageLines replaced.
  ~TXGenerationProgress();
  TXGenerationProgress(const TXGenerationProgress&) = delete;
  TXGenerationProgress& operator=(const TXGenerationProgress&) = delete;

  void SetFraction(Double AFraction);
  // The generator's OnProgress moves the bar while this lives.
  void Follow(TXMapGenerator& AGenerator);
  // The global map generator's stage lines move the bar while this lives.
  void FollowStageLines();

private:
  TXMapGenerator* FGenerator = nullptr;        // not owned
  std::function<void(TXMapGenerator*)> FOldProgress;
  bool FSinkReplaced = false;
  TDebugLogSink FOldSink;
};
