// track_bar_edit.h - TRTrackBarEdit, a track bar coupled to a number edit: moving the bar writes its
// position into the edit, typing a whole number moves the bar, and leaving the edit shows the bar's
// (clamped) position again. Main thread only.
#pragma once

#include <QWidget>

#include <functional>

#include "rtl/types.h"

class QLineEdit;
class QSlider;

class TRTrackBarEdit : public QWidget
{
public:
  explicit TRTrackBarEdit(QWidget* AParent = nullptr);

  void SetPosition(Integer AValue);
  Integer GetPosition() const;
  // The bar's range and the distance between its ticks (0..255, every 32, at the start).
  void SetRange(Integer AMin, Integer AMax, Integer ATickInterval);
  QSlider* TrackBar() const { return FTrackBar; }
  QLineEdit* Edit() const { return FEdit; }

  // Fired after the bar moved, by the mouse, by typing or by SetPosition.
  std::function<void(TRTrackBarEdit* ASender)> OnChange;

private:
  QSlider* FTrackBar = nullptr;
  QLineEdit* FEdit = nullptr;
  bool FTyping = false;                        // the edit moves the bar
};
