/*
 * Builds and reads the number fields, volume bars and name lists of the sound windows, and plays
 * one sample as a preview. A value travels to a control as text through SoundFieldText and
 * SoundShowFieldText, and back through SoundFieldValue, which gives a default for text that is no
 * number. Showing a value is kept apart from a change by the user: the showing functions block
 * signals, so handlers run for changes made in the controls. The preview keeps a cube at the
 * listener that carries the emitter for as long as the sample is held.
 */
#include "editor/environment/sound_controls.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "forms/convert.h"
#include "forms/form.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/sound/sound_manager.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// The control itself, or a spin edit's own edit.
QLineEdit* SoundFieldEdit(const QWidget* AControl)
{
  if (auto* Edit = qobject_cast<QLineEdit*>(const_cast<QWidget*>(AControl)))
    return Edit;
  // A spin box keeps its line edit as a direct child, so the search goes no deeper. A null control
  // gives null, as does one without an edit.
  return AControl ? AControl->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

}  // namespace

String SoundFieldText(TSoundFieldFormat AFormat, double AValue)
{
  switch (AFormat) {
  case sffWhole: return IntToStr(Integer(std::lround(AValue)));
  case sffFixed3:
  case sffFixed4: {
    // As "%0.3f" and "%0.4f" give it, with "." whatever the locale; a refill formats many.
    char Text[64];
    // A value too long for the 64 characters, such as 1e100, makes to_chars report an error, and
    // the line below then formats it the slower way. 0.5 with sffFixed3 gives "0.500".
    const auto End = std::to_chars(Text, Text + sizeof Text, AValue, std::chars_format::fixed, AFormat == sffFixed3 ? 3 : 4);
    return End.ec == std::errc() ? String(Text, End.ptr) : Format(AFormat == sffFixed3 ? "%0.3f" : "%0.4f", AValue);
  }
  default: return FloatToStr(AValue);
  }
}

double SoundFieldValue(const QWidget* AControl, TSoundFieldFormat AFormat, double ADefault, Integer AMin, Integer AMax)
{
  const QLineEdit* Edit = SoundFieldEdit(AControl);
  const String Text = Edit ? Trim(QStringToAnsi(Edit->text())) : String();
  if (AFormat == sffWhole) {
    Integer Value = 0;
    if (!TryStrToInt(Text, Value))
      return ADefault;
    // Clamping happens only for a real range: with 0 .. 100 a typed "250" gives 100, while the
    // default 0, 0 leaves it at 250.
    return AMin < AMax ? std::clamp(Value, AMin, AMax) : Value;
  }
  Double Value = 0;
  // Text that reads as an infinity or a NaN counts as no number, so the setters are not handed one
  // from here.
  return TryStrToFloat(Text, Value) && std::isfinite(Value) ? Value : ADefault;
}

void SoundShowFieldText(QWidget* AControl, const String& AText)
{
  QLineEdit* Edit = SoundFieldEdit(AControl);
  if (!Edit)
    return;
  // Why the test: setting a line edit's text lays it out again, the most of what showing an
  // object costs, and a refill mostly shows what is there already.
  const QString Text = AnsiToQString(AText);
  if (Edit->text() == Text)
    return;
  const QSignalBlocker Quiet(Edit);
  const QSignalBlocker QuietControl(AControl);
  Edit->setText(Text);
}

TSoundFieldRows SoundFieldRowsOf(QWidget* AParent, QGridLayout* AGrid, int& ARow, const std::vector<TSoundFieldSpec>& ASpecs,
                                 const std::function<void(size_t)>& AOnChange)
{
  TSoundFieldRows Rows;
  for (size_t I = 0; I < ASpecs.size(); ++I) {
    const TSoundFieldSpec& S = ASpecs[I];
    auto* Label = new QLabel(S.Label, AParent);
    QWidget* Control = nullptr;
    QLineEdit* Edit = nullptr;
    if (S.Spin) {
      auto* Spin = new QSpinBox(AParent);
      // A field without a range gets the whole int range, since a new QSpinBox would otherwise
      // hold its value to 0 .. 99.
      Spin->setRange(S.Min < S.Max ? S.Min : INT_MIN, S.Min < S.Max ? S.Max : INT_MAX);
      Spin->setKeyboardTracking(true);
      Control = Spin;
      Edit = Spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    } else {
      Edit = new QLineEdit(AParent);
      Control = Edit;
    }
    Control->setObjectName(S.Name);
    // The edit's own text: what was typed (an empty text too) reaches the handler as it stands.
    QObject::connect(Edit, &QLineEdit::textChanged, Control, TForm::Guarded([AOnChange, I] { AOnChange(I); }));
    AGrid->addWidget(Label, ARow, 0);
    AGrid->addWidget(Control, ARow++, 1);
    Rows.Labels.push_back(Label);
    Rows.Controls.push_back(Control);
  }
  return Rows;
}

QSlider* SoundVolumeBar(QWidget* AParent, const char* AName, QLabel*& ALabel, const char* ALabelName,
                        std::function<void(Integer)> AOnMove)
{
  auto* Bar = new QSlider(Qt::Horizontal, AParent);
  Bar->setObjectName(AName);
  Bar->setRange(0, 100);
  Bar->setTickInterval(10);
  Bar->setTickPosition(QSlider::TicksBelow);
  ALabel = new QLabel("0%", AParent);
  ALabel->setObjectName(ALabelName);
  QObject::connect(Bar, &QSlider::valueChanged, Bar, [AOnMove](int APosition) {
    GuardedCall([&] { AOnMove(APosition); });
  });
  return Bar;
}

Integer SoundVolumePosition(Single AVolume)
{
  // Clamped before scaling: 1.5 gives 100 and 0.25 gives 25. A NaN or an infinity gives 0, which
  // also keeps lround away from values it cannot convert.
  return std::isfinite(AVolume) ? Integer(std::lround(std::clamp(AVolume, 0.0f, 1.0f) * 100)) : 0;
}

void SoundShowVolume(QSlider* ABar, QLabel* ALabel, Integer APosition)
{
  const QSignalBlocker Quiet(ABar);
  ABar->setValue(APosition);
  // The label takes the value back from the bar, which has already held it to its range: a
  // position of 130 shows "100%".
  ALabel->setText(QString::number(ABar->value()) + "%");
}

void SoundFillList(QListWidget* AList, const std::vector<String>& ANames, int ARow)
{
  const QSignalBlocker Quiet(AList);
  const int Top = AList->verticalScrollBar()->value();
  QStringList Rows;
  Rows.reserve(int(ANames.size()));
  for (const String& Name : ANames)
    Rows << AnsiToQString(Name);
  AList->clear();
  AList->addItems(Rows);
  // ARow 5 with three names selects row 2; ARow -1, or an empty list, selects nothing.
  const int Row = std::min(ARow, AList->count() - 1);
  if (Row >= 0)
    AList->setCurrentRow(Row);
  // Restored last, because clearing the list and selecting a row can both scroll it.
  AList->verticalScrollBar()->setValue(Top);
}

TXSoundPreview::TXSoundPreview() = default;

// Defined here, where TQVRDummyCube is a complete type, as the unique_ptr needs to delete it.
TXSoundPreview::~TXSoundPreview()
{
  Stop();
}

bool TXSoundPreview::Play(TQVRSoundLibrary* ALibrary, const String& ASampleName)
{
  Stop();
  TQVRSoundManager* Manager = GetActiveSoundManager();
  TQVRSoundSample* Sample = ALibrary ? ALibrary->Samples()->FindSampleByName(ASampleName) : nullptr;
  if (!Manager || !Sample)
    return false;
  if (!Sample->Loaded())
    Sample->SetLoaded(true);
  // Asked again because loading can fail without raising anything; no cube has been made yet, so
  // there is nothing to undo.
  if (!Sample->Loaded())
    return false;
  FPlace = std::make_unique<TQVRDummyCube>(nullptr);
  FPlace->Position()->SetAsAffineVector(Manager->ListenerPosition());
  FEmitter = CreateSoundEmitter(FPlace->Behaviours());
  TQVRBaseSoundSource* Source = FEmitter->Source();
  Source->SetSoundLibrary(ALibrary);
  Source->SetSoundName(Sample->Name());
  Source->SetVolumeRadius(1e6f);
  Source->SetMaxVolumeRadius(1e6f);
  FEmitter->SetPlaying(true);
  if (FEmitter->Playing())
    return true;
  // An emitter that did not start is taken down at once, so a false result leaves no cube behind.
  Stop();
  return false;
}

void TXSoundPreview::Stop()
{
  if (FEmitter)
    FEmitter->SetPlaying(false);
  // The emitter lives in the cube's behaviours, so it is silenced first and its pointer dropped
  // before the cube is destroyed.
  FEmitter = nullptr;
  FPlace.reset();
}

bool TXSoundPreview::Playing() const
{
  return FEmitter && FEmitter->Playing();
}
