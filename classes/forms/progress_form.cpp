/*
 * Provides one shared progress window, made on first request, and sets its bar from a fraction.
 */
#include "forms/progress_form.h"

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
  static TProgressForm* Form = nullptr;
  if (!Form) {
    Application();
    Form = new TProgressForm();
    // The hook also clears the pointer, so a later call would make a new form instead of returning
    // a deleted one.
    Application().AddShutdownHook([] {
      delete Form;
      Form = nullptr;
    });
  }
  return Form;
}

void SetProgressFraction(TProgressForm* AForm, double AFraction)
{
  if (!AForm)
    return;
  // Fractions outside 0 to 1 stop at the ends: with the maximum of 100, 0.25 shows 25 and 1.7
  // shows 100.
  const double Fraction = std::clamp(AFraction, 0.0, 1.0);
  AForm->ProgressBarMain->setValue(int(Round(AForm->ProgressBarMain->maximum() * Fraction)));
}
