// pattern_form.h - TPatternForm, the pattern window: how one terrain pattern stamps (the layers it
// lays down, how heights combine and smooth, scales, turn and offsets, the seasons). Every control
// writes its value into the bound pattern as the user changes it; binding fills the controls, and
// a track bar or the offset edit whose shown value changes stores it (the smooth radius and factor
// clamped to 1..20, the height offset rounded to three decimals). The binding ends when the pattern is freed
// (deleted from its list) or the map is replaced; the window then shows no pattern. Main thread.
#pragma once

#include <vector>

#include "forms/bound.h"
#include "forms/form.h"

class QLabel;
class TXPattern;

class TPatternForm : public TForm
{
public:
  explicit TPatternForm(QWidget* AParent = nullptr);
  ~TPatternForm() override;

  // Binds the window to APattern (nullptr unbinds) and fills every control from it.
  void SetPattern(TXPattern* APattern);
  TXPattern* Pattern() const { return FPattern.Get(); }

  // The control's handler: its value into the bound pattern.
  void ControlChange(Integer ARow);

private:
  struct TRow;
  void CreateControls();
  void Fill();
  void ShowBound();

  TBound<TXPattern> FPattern;
  std::vector<QWidget*> FControls;           // one per row of the table
  QLabel* FBoundLabel = nullptr;
  Cardinal FMapReplacedId = 0;
};

TPatternForm* GetPatternForm();
void FreePatternForm();
