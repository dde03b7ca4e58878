#include "editor/map/generator_progress.h"

#include <QProgressBar>

#include "forms/convert.h"
#include "forms/progress_form.h"
#include "game/generator/map_generator.h"

namespace {

// The global map generator's stage lines, in the order a whole run logs them, and how far the run
// is when each appears.
struct TGpStage
{
  const char* Line;
  Double Fraction;
};
const TGpStage GpStages[] = {
    {"Initialization...", 0.02}, {"Pattern library loading ...", 0.05}, {"Generating terrain...", 0.1},
    {"Adding water...", 0.25}, {"Adding rivers...", 0.35}, {"Adding towns...", 0.45},
    {"Generating main roads...", 0.5}, {"Generating additional roads...", 0.6}, {"Adding village roads...", 0.65},
    {"Adding patterns...", 0.7}, {"Adding forest...", 0.75}, {"Tiles challenging...", 0.85},
    {"Updating horizon...", 0.9}, {"Generation finished", 1.0},
};

}  // namespace

TXGenerationProgress::TXGenerationProgress(const String& ACaption)
{
  TProgressForm* Form = GetProgressForm();
  Form->setWindowTitle(AnsiToQString(ACaption));
  SetProgressFraction(Form, 0);
  Form->show();
  Form->repaint();
}

TXGenerationProgress::~TXGenerationProgress()
{
  if (FGenerator)
    FGenerator->OnProgress = std::move(FOldProgress);
  if (FSinkReplaced)
    SetDebugLogSink(std::move(FOldSink));
  GetProgressForm()->hide();
}

void TXGenerationProgress::SetFraction(Double AFraction)
{
  TProgressForm* Form = GetProgressForm();
  SetProgressFraction(Form, AFraction);
  Form->ProgressBarMain->repaint();
}

void TXGenerationProgress::Follow(TXMapGenerator& AGenerator)
{
  FGenerator = &AGenerator;
  FOldProgress = std::move(AGenerator.OnProgress);
  AGenerator.OnProgress = [this](TXMapGenerator* AGen) { SetFraction(AGen->Progress / 100.0); };
}

void TXGenerationProgress::FollowStageLines()
{
  FSinkReplaced = true;
  // Why the old sink is read through a pointer: SetDebugLogSink hands it back only once replaced.
  auto* Old = &FOldSink;
  FOldSink = SetDebugLogSink([this, Old](TDebugLogKind AKind, const String& AMessage) {
    // A time line carries its clock in front: the stage is its end.
    for (const TGpStage& S : GpStages)
      if (AMessage.ends_with(S.Line))
        SetFraction(S.Fraction);
    if (*Old)
      (*Old)(AKind, AMessage);
  });
}
