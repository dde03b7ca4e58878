/*
 * Keeps one small progress window for the whole program, built on first request, and turns a
 * fraction into the position of its bar.
 */
#include "engine/progress_form.h"

#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

#include "rtl/numbers.h"

TProgressForm::TProgressForm() : TForm(nullptr)
{
  setObjectName("ProgressForm");
  setWindowFlag(Qt::Tool);
  setWindowTitle("Progress");
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  ProgressBarMain = new QProgressBar(this);
  ProgressBarMain->setObjectName("ProgressBarMain");
  ProgressBarMain->setRange(0, 100);
  ProgressBarMain->setTextVisible(false);
  Layout->addWidget(ProgressBarMain);
  setFixedSize(492, 22);
}

TProgressForm* GetProgressForm()
{
  static std::unique_ptr<TProgressForm> Form;
  if (!Form) {
    // Qt needs its application object before the first widget, so this call comes ahead of the
    // form.
    Application();
    Form = std::make_unique<TProgressForm>();
  }
  return Form.get();
}

void SetProgressFraction(TProgressForm* AForm, double AFraction)
{
  if (!AForm)
    return;
  // Fractions outside the range stop at an end of the bar; 0.25 gives 25 of 100.
  const double Fraction = std::clamp(AFraction, 0.0, 1.0);
  AForm->ProgressBarMain->setValue(int(Round(AForm->ProgressBarMain->maximum() * Fraction)));
}
