// progress_bar.h - the loading screen's progress bar and the collection of its layouts, found by
// name for loads and saves. Until the bar is drawn the collection keeps its file as read; the bar
// keeps its weighted stages and reports each change of its total. The bar owns nothing. Main thread.
#pragma once

#include <functional>
#include <vector>

#include "game/gui/gui_collections.h"
#include "qvrbase/core/tree_file.h"

class TXProgressBarCollection : public TQVRTreeFile
{
public:
  // The layout whose name (a child of the file's first section) equals AName without regard to case;
  // -1 when none.
  Integer IndexOfName(const String& AName) const;
  const String& GetFileName() const { return FileName(); }
};

// The collections it draws with come from TXGuiCollections.
class TXProgressBar : public TXGuiCollections
{
public:
  void ClearStages() { FStages.clear(); FPercents.clear(); FPosition = 0; }
  void AddStage(Integer AWeight) { FStages.push_back(AWeight); FPercents.push_back(0); }
  Integer StageCount() const { return Integer(FStages.size()); }
  // Sets a stage's percent (clamped to 0..100); true when the total position changed.
  bool SetStageProgress(Integer AStage, Integer APercent);
  // A stage's percent; 0 outside the stages.
  Integer StagePercent(Integer AStage) const
  {
    return AStage >= 0 && AStage < StageCount() ? FPercents[size_t(AStage)] : 0;
  }
  // The weighted total, 0..100.
  Integer Position() const { return FPosition; }
  void Begin() { FVisible = true; FPosition = 0; }
  void EndProgress() { FVisible = false; }
  void Hide() { FVisible = false; }
  bool Visible() const { return FVisible; }
  // Called with the stage and the total after each change of the total.
  std::function<void(Integer AStage, Integer APosition)> OnChange;

private:
  std::vector<Integer> FStages, FPercents;
  Integer FPosition = 0;
  bool FVisible = false;
};
