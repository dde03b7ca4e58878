// progress_form.h - TProgressForm: the small "Progress" window with one bar that the game's settings
// dialog shows while it measures the graphics and the editor while a generator runs. One instance,
// made on first use, freed when the application shuts down.
// Main thread only.
#pragma once

#include "forms/form.h"

class QProgressBar;

class TProgressForm : public TForm
{
public:
  TProgressForm();

  QProgressBar* ProgressBarMain = nullptr;   // owned by the form
};

// The progress form, made on first use without owner.
TProgressForm* GetProgressForm();
// Sets the bar to Round(maximum x AFraction), AFraction limited to 0 .. 1.
void SetProgressFraction(TProgressForm* AForm, double AFraction);
