#include "game/gui/progress_bar.h"

#include <algorithm>

#include "qvrbase/core/parser.h"
#include "rtl/strings.h"

Integer TXProgressBarCollection::IndexOfName(const String& AName) const
{
  const TQVRParserStruct* R = Root();
  for (Integer I = 0; R && I < R->Count(); ++I)
    if (SameText(R->Items(I)->Name(), AName))
      return I;
  return -1;
}

bool TXProgressBar::SetStageProgress(Integer AStage, Integer APercent)
{
  if (AStage < 0 || AStage >= StageCount())
    return false;
  FPercents[size_t(AStage)] = std::clamp(APercent, 0, 100);
  Int64 Weights = 0, Done = 0;
  for (size_t I = 0; I < FStages.size(); ++I) {
    Weights += FStages[I];
    Done += Int64(FStages[I]) * FPercents[I];
  }
  const Integer Position = Weights > 0 ? Integer(Done / Weights) : 0;
  if (Position == FPosition)
    return false;
  FPosition = Position;
  if (OnChange)
    OnChange(AStage, Position);
  return true;
}
