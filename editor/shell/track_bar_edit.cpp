/*
 * Keeps a slider and a number edit in step, with the slider holding the real value. Typed text
 * reaches the slider, whose valueChanged then calls OnChange; slider moves from elsewhere also
 * rewrite the edit. FTyping marks the first case, so that the text isn't replaced under the
 * cursor.
 */
#include "editor/shell/track_bar_edit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSlider>

#include "forms/form.h"

TRTrackBarEdit::TRTrackBarEdit(QWidget* AParent) : QWidget(AParent)
{
  auto* Layout = new QHBoxLayout(this);
  Layout->setContentsMargins(0, 0, 0, 0);
  FTrackBar = new QSlider(Qt::Horizontal, this);
  FTrackBar->setObjectName("TrackBar");
  FTrackBar->setPageStep(10);
  FTrackBar->setTickPosition(QSlider::TicksAbove);
  SetRange(0, 255, 32);
  FEdit = new QLineEdit("0", this);
  FEdit->setObjectName("Edit");
  FEdit->setFixedWidth(48);
  Layout->addWidget(FTrackBar, 1);
  Layout->addWidget(FEdit);
  connect(FTrackBar, &QSlider::valueChanged, this, TForm::Guarded([this] {
            if (!FTyping) {
              // Without the blocker the new text would come back through textChanged as if typed.
              const QSignalBlocker Quiet(FEdit);
              FEdit->setText(QString::number(FTrackBar->value()));
            }
            if (OnChange)
              OnChange(this);
          }));
  connect(FEdit, &QLineEdit::textChanged, this, [this](const QString& AText) {
    bool Number = false;
    const int Value = AText.trimmed().toInt(&Number);
    if (Number) {
      // The edit keeps what was typed; the bar goes as far as its range lets it.
      FTyping = true;
      FTrackBar->setValue(Value);
      FTyping = false;
    }
  });
  // With the range 0..255, typing 300 moves the bar to 255 while the edit still reads 300;
  // finishing the edit turns it into 255. Text that is no number gives way to the bar's value
  // likewise.
  connect(FEdit, &QLineEdit::editingFinished, this, [this] {
    const QSignalBlocker Quiet(FEdit);
    FEdit->setText(QString::number(FTrackBar->value()));
  });
}

void TRTrackBarEdit::SetRange(Integer AMin, Integer AMax, Integer ATickInterval)
{
  FTrackBar->setRange(AMin, AMax);
  FTrackBar->setTickInterval(ATickInterval);
}

void TRTrackBarEdit::SetPosition(Integer AValue)
{
  FTrackBar->setValue(AValue);
}

Integer TRTrackBarEdit::GetPosition() const
{
  return FTrackBar->value();
}
