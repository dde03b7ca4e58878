/*
 * Lets the user edit a map's ambient threads and their sounds, storing changes straight in the
 * bound collection. SetClassAmbientSound binds the collection and fills the lists; from a selected
 * thread the path runs through FillSounds to ShowThread or ClearThread, and from there to
 * ShowSound or ClearSound. The change handlers go the other way: they look up the thread or the
 * sounds again by list row and store the control's value. Rows must therefore follow the
 * collection's order, which is why adding, removing and importing refill the lists. AmbShowSpin
 * and AmbShowBox fill their controls with signals blocked, so that showing a value is not taken
 * for an edit.
 */
#include "editor/environment/ambient_sound_form.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <climits>

#include "editor/environment/pfx_controls.h"
#include "editor/environment/sound_library_forms.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/environment/ambient_threads.h"
#include "game/environment/color_tables.h"
#include "game/environment/sound_library.h"
#include "game/project/project.h"
#include "game/project/scene/camera_list.h"
#include "platform/paths.h"
#include "qvrbase/core/parser.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// Caption and pattern, separated by a bar; the export and the import dialog share it.
const char* const AmbAllFiles = "All Files (*.*)|*.*";
// The decimal separator typed numbers are read and shown with.
constexpr char cAmbDecimalSeparator = '.';

// Makes a spin box that reports changes of its text instead of its value: the handler hangs on the
// line edit inside the spin box, so it also runs when the user empties the field, which leaves the
// value as it was.
QSpinBox* AmbSpin(QWidget* AParent, const char* AName, Integer AMin, Integer AMax, std::function<void()> AOnChange)
{
  auto* Spin = NamedControl(new QSpinBox(AParent), AName);
  Spin->setRange(AMin, AMax);
  // Connected after the range is set, so that a range change cannot reach a handler whose member
  // pointer is not assigned yet. The spin box is the context object, so the connection ends with
  // it.
  QObject::connect(Spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly), &QLineEdit::textChanged, Spin, TForm::Guarded(std::move(AOnChange)));
  return Spin;
}

// Shows AValue in the spin edit, also where its edit was emptied.
void AmbShowSpin(QSpinBox* ASpin, Integer AValue)
{
  QLineEdit* Edit = ASpin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
  // Value and text are compared separately because they can differ: after ClearThread the priority
  // box holds 0 with an empty edit, and showing a priority of 0 must still put "0" into it.
  if (ASpin->value() == AValue && Edit->text() == QString::number(AValue))
    return;
  // Both objects have to be quiet. AmbSpin listens to the inner edit, so blocking the spin box
  // alone would still run the change handler and write the shown value back.
  const QSignalBlocker Quiet(ASpin);
  const QSignalBlocker QuietEdit(Edit);
  ASpin->setValue(AValue);
  // Covers the case in which the value already equals AValue and just the text is missing.
  Edit->setText(QString::number(AValue));
}

// Sets the box without its toggled signal; otherwise showing a playing thread would run
// ThreadBoxChanged and start it once more.
void AmbShowBox(QCheckBox* ABox, bool AOn)
{
  const QSignalBlocker Quiet(ABox);
  ABox->setChecked(AOn);
}

}  // namespace

// Builds the window in four columns: threads, the options of the thread and sound, the sounds of
// the thread, and the library samples. Controls that depend on a selection are collected in
// FThreadControls or FSoundControls while they are made, so a new control must join one of these
// groups to be enabled and disabled with the rest.
TFormAmbientSound::TFormAmbientSound(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormAmbientSound");
  setWindowTitle("FormAmbientSound");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  auto* Layout = new QHBoxLayout(this);
  // The layout keeps the window at the size its contents ask for, which goes with the fixed-size
  // hint above.
  Layout->setSizeConstraint(QLayout::SetFixedSize);

  auto* Threads = new QVBoxLayout;
  Threads->addWidget(new QLabel("Ambient threads", this));
  // The handler is FillSounds and not ShowThread, because another thread also means another list
  // of sounds; FillSounds ends by showing the thread itself.
  ListBoxAmbientThreads = PfxList(this, "ListBoxAmbientThreads", [this] { FillSounds(); });
  Threads->addWidget(ListBoxAmbientThreads, 1);
  auto* ThreadButtons = new QHBoxLayout;
  ThreadButtons->addWidget(PfxButton(this, "ButtonAddThread", "Add Thread", [this] { ButtonAddThreadClick(); }));
  ThreadButtons->addWidget(PfxButton(this, "ButtonRemoveThread", "Remove Thread", [this] { ButtonRemoveThreadClick(); }));
  Threads->addLayout(ThreadButtons);
  auto* Files = new QHBoxLayout;
  Files->addWidget(PfxButton(this, "ButtonExprort", "Exprort", [this] { ButtonExportClick(); }));
  Files->addWidget(PfxButton(this, "ButtonImport", "Import", [this] { ButtonImportClick(); }));
  Threads->addLayout(Files);
  Layout->addLayout(Threads, 1);

  auto* Grid = new QGridLayout;
  int Row = 0;
  // Puts a caption and its control on one grid row. Row is captured by reference and moves on
  // after the second addWidget, so the calls below place the rows from top to bottom. The caption
  // joins the group too and greys out with its control.
  const auto Labelled = [&](const char* ACaption, QWidget* AControl, std::vector<QWidget*>& AGroup) {
    auto* Label = new QLabel(ACaption, this);
    Grid->addWidget(Label, Row, 0);
    Grid->addWidget(AControl, Row++, 1);
    AGroup.insert(AGroup.end(), {Label, AControl});
  };
  EditThreadName = NamedControl(new QLineEdit(this), "EditThreadName");
  // editingFinished comes when the edit loses the focus. Enter is taken by eventFilter before the
  // edit sees it, so a rename by Enter does not arrive here as well.
  connect(EditThreadName, &QLineEdit::editingFinished, this, Guarded([this] { ThreadNameDone(); }));
  EditThreadName->installEventFilter(this);
  Labelled("Thread name", EditThreadName, FThreadControls);
  // Makes a check box that passes itself to ThreadBoxChanged, where one handler tells the boxes
  // apart by pointer. The caption is part of the box, so the first grid column stays empty.
  const auto Box = [&](const char* AName, const char* ACaption) {
    auto* B = NamedControl(new QCheckBox(ACaption, this), AName);
    connect(B, &QCheckBox::toggled, this, Guarded([this, B] { ThreadBoxChanged(B); }));
    Grid->addWidget(B, Row++, 1);
    FThreadControls.push_back(B);
    return B;
  };
  FPlaying = Box("CheckBoxThreadPlaying", "Thread Playing");
  FPause = Box("CheckBoxThreadPause", "Thread Pause");
  FMute = Box("CheckBoxThreadMute", "Thread Mute");
  FLoop = Box("CheckBoxThreadLoop", "Thread Loop");
  FDeferred = Box("CheckBoxDeferredDestroying", "Deferred Destroying");
  // The full Integer range is allowed because a spin box clamps what it is given: with narrower
  // limits a thread's priority could be shown as a different number.
  FPriority = AmbSpin(this, "EditThreadPriority", INT_MIN, INT_MAX, [this] {
    if (TXAmbientThreadItem* T = SelectedThread())
      T->SetPriority(Integer(SoundFieldValue(FPriority, sffWhole, 0)));
  });
  Labelled("Thread Volume Priority", FPriority, FThreadControls);
  FActiveSound = NamedControl(new QLabel(this), "StaticTextThreadActiveSound");
  FActiveSound->setFrameShape(QFrame::Panel);
  FSelect = PfxButton(this, "SpeedButtonThreadSelActiveSound", "Select", [this] { ButtonSelectActiveSoundClick(); });
  auto* ActiveLabel = new QLabel("Thread ActiveSound", this);
  auto* ActiveRow = new QHBoxLayout;
  ActiveRow->addWidget(FActiveSound, 1);
  ActiveRow->addWidget(FSelect);
  Grid->addWidget(ActiveLabel, Row, 0);
  Grid->addLayout(ActiveRow, Row++, 1);
  FThreadControls.insert(FThreadControls.end(), {ActiveLabel, FActiveSound, FSelect});
  FUseRange = Box("CheckBoxUseRange", "Use Range ");
  // Makes one range limit edit. The event filter adds Ctrl+click and the decimal key; the text it
  // inserts arrives at RangeChanged through textChanged, just as typed text does.
  const auto RangeEdit = [&](const char* AName, const char* ACaption) {
    auto* Edit = NamedControl(new QLineEdit(this), AName);
    Edit->setToolTip("Press Ctrl+LButton to get current height");
    Edit->installEventFilter(this);
    connect(Edit, &QLineEdit::textChanged, this, Guarded([this, Edit] { RangeChanged(Edit); }));
    Labelled(ACaption, Edit, FThreadControls);
    return Edit;
  };
  EditLowRange = RangeEdit("EditLowRange", "Low Range");
  EditHighRange = RangeEdit("EditHighRange", "High Range");

  // From here on the controls belong to a sound and not to the thread, so they join
  // FSoundControls.
  EditThreadSoundDelay = NamedControl(new QLineEdit(this), "EditThreadSoundDelay");
  EditThreadSoundDelay->installEventFilter(this);
  connect(EditThreadSoundDelay, &QLineEdit::textChanged, this, Guarded([this] { DelayChanged(); }));
  Labelled("Sound Delay (sec.)", EditThreadSoundDelay, FSoundControls);
  // This call also fills LabelThreadSoundVolumeValue, which is null before it, so it has to come
  // before the rows below that use the label.
  EditThreadSoundVolume = SoundVolumeBar(this, "EditThreadSoundVolume", LabelThreadSoundVolumeValue,
                                         "LabelThreadSoundVolumeValue", [this](Integer P) { VolumeMoved(P); });
  auto* VolumeLabel = new QLabel("Sound Volume", this);
  auto* VolumeRow = new QHBoxLayout;
  VolumeRow->addWidget(EditThreadSoundVolume, 1);
  VolumeRow->addWidget(LabelThreadSoundVolumeValue);
  Grid->addWidget(VolumeLabel, Row, 0);
  Grid->addLayout(VolumeRow, Row++, 1);
  FSoundControls.insert(FSoundControls.end(), {VolumeLabel, EditThreadSoundVolume, LabelThreadSoundVolumeValue});
  // FrequencyChanged passes the same limits, -1 and 99999, when it reads the field; change them
  // together.
  EditThreadSoundFrequency = AmbSpin(this, "EditThreadSoundFrequency", -1, 99999, [this] { FrequencyChanged(); });
  Labelled("Frequency", EditThreadSoundFrequency, FSoundControls);
  Grid->setRowStretch(Row, 1);
  Layout->addLayout(Grid, 1);

  auto* Sounds = new QVBoxLayout;
  Sounds->addWidget(new QLabel("Sounds in thread", this));
  ListBoxThreadSounds = PfxList(this, "ListBoxThreadSounds", [this] { ShowSound(); });
  // Several rows can be selected while one row stays current. The controls show the current row's
  // sound, and SoundsToWrite decides which sounds a change goes to.
  ListBoxThreadSounds->setSelectionMode(QAbstractItemView::ExtendedSelection);
  connect(ListBoxThreadSounds, &QListWidget::itemDoubleClicked, this, Guarded([this] { ButtonSoundRemoveClick(); }));
  Sounds->addWidget(ListBoxThreadSounds, 1);
  auto* Move = new QHBoxLayout;
  Move->addWidget(PfxButton(this, "ButtonSoundAdd", "<<--", [this] { ButtonSoundAddClick(); }));
  FSoundRemove = PfxButton(this, "ButtonSoundRemove", "-->>", [this] { ButtonSoundRemoveClick(); });
  Move->addWidget(FSoundRemove);
  Sounds->addLayout(Move);
  Layout->addLayout(Sounds, 1);

  auto* Samples = new QVBoxLayout;
  Samples->addWidget(new QLabel("Sound library", this));
  // The handler is empty because a chosen sample changes nothing else in the window; its row is
  // read when the sample is added.
  ListBoxSoundLibrarySamples = PfxList(this, "ListBoxSoundLibrarySamples", [] {});
  connect(ListBoxSoundLibrarySamples, &QListWidget::itemDoubleClicked, this, Guarded([this] { ButtonSoundAddClick(); }));
  Samples->addWidget(ListBoxSoundLibrarySamples, 1);
  FEditLibrary = PfxButton(this, "ButtonSoundLibraryEdit", "Edit Library", [this] { ButtonEditLibraryClick(); });
  Samples->addWidget(FEditLibrary);
  Layout->addLayout(Samples, 1);

  // The samples are cleared too, since their library is reached through the collection. The lists
  // are emptied before ClearThread runs, so that SelectedThread already gives nullptr when the
  // controls are reset.
  FThreads.OnEmptied = [this] {
    for (QListWidget* L : {ListBoxAmbientThreads, ListBoxThreadSounds, ListBoxSoundLibrarySamples})
      SoundFillList(L, {}, -1);
    ClearThread();
  };
  // The samples stay listed here, unlike in OnEmptied, because the collection remains bound and
  // still leads to its library. The id is kept for the destructor.
  if (MainForm)
    FMapReplacedId = MainForm->AddMapReplacedHandler([this] {
      // The threads go with the map; the collection stays.
      SoundFillList(ListBoxAmbientThreads, {}, -1);
      SoundFillList(ListBoxThreadSounds, {}, -1);
      ClearThread();
    });
  // Has to come last, as it touches controls from all parts of the window.
  ClearThread();
}

TFormAmbientSound::~TFormAmbientSound()
{
  // The handler captured this window, so it must be taken off before the window goes; otherwise
  // the next map change would call into a destroyed object.
  if (MainForm)
    MainForm->RemoveMapReplacedHandler(FMapReplacedId);
}

// Serves the name, range and delay edits. Returning true ends the event, so the edit never handles
// it; everything not taken here goes on to TForm.
bool TFormAmbientSound::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  auto* Edit = qobject_cast<QLineEdit*>(AWatched);
  if (!Edit)
    return TForm::eventFilter(AWatched, AEvent);
  if (AEvent->type() == QEvent::KeyPress) {
    const auto* Key = static_cast<QKeyEvent*>(AEvent);
    // Enter renames and stays in the edit: the window's buttons never hear it.
    if (Edit == EditThreadName && (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter)) {
      // Qt does not support exceptions that leave an event handler, and this call does not come
      // through a Guarded slot, so it is wrapped here.
      GuardedCall([this] { ThreadNameDone(); });
      return true;
    }
    // Comma and point both enter the separator that numbers are read with: typing 1,5 gives 1.5.
    // The insert raises textChanged, so the value is stored as usual.
    if (Edit != EditThreadName && (Key->text() == "," || Key->text() == ".")) {
      Edit->insert(QString(QChar(cAmbDecimalSeparator)));
      return true;
    }
  }
  // Ctrl+click takes over the camera's height. Without a selected thread ClearThread has disabled
  // the edit, so the click then changes nothing.
  if (AEvent->type() == QEvent::MouseButtonRelease && (Edit == EditLowRange || Edit == EditHighRange)) {
    const auto* Mouse = static_cast<QMouseEvent*>(AEvent);
    TXProject* Project = MainForm ? MainForm->Project() : nullptr;
    if (Mouse->button() == Qt::LeftButton && (Mouse->modifiers() & Qt::ControlModifier) && Edit->isEnabled() && Project &&
        Project->Camera()) {
      // The edit's change handler stores it.
      Edit->setText(AnsiToQString(Format("%0.3f", Project->Camera()->CurrentTrnHeight())));
      return true;
    }
  }
  return TForm::eventFilter(AWatched, AEvent);
}

void TFormAmbientSound::SetClassAmbientSound(TXAmbientThreadCollection* AThreads)
{
  // Set first, because both fill methods read the collection through FThreads.
  FThreads.Set(AThreads);
  if (!AThreads)
    return;
  FillSamples();
  FillThreads();
}

// Uses the list row as the index into the collection, which holds as long as FillThreads has run
// after each change of the collection. An emptied list has current row -1 and gives nullptr.
TXAmbientThreadItem* TFormAmbientSound::SelectedThread() const
{
  const int Row = ListBoxAmbientThreads->currentRow();
  return FThreads && Row >= 0 && Row < ListBoxAmbientThreads->count() ? FThreads->GetThread(Row) : nullptr;
}

// Goes by the current row, not by the selection; with several rows selected it is still one sound.
TXSoundItem* TFormAmbientSound::FocusSound() const
{
  TXAmbientThreadItem* T = SelectedThread();
  const int Row = ListBoxThreadSounds->currentRow();
  return T && Row >= 0 && Row < ListBoxThreadSounds->count() ? T->Sounds()->GetSoundItem(Row) : nullptr;
}

void TFormAmbientSound::FillThreads(const TXAmbientThreadItem* AThread)
{
  std::vector<String> Names;
  for (Integer I = 0; FThreads && I < FThreads->GetThreadCount(); ++I)
    Names.push_back(FThreads->GetThread(I)->ThreadName());
  // The old row is read before the list is refilled. With no current row, -1 becomes 0 and the
  // first thread is shown.
  const int Target = AThread ? AThread->GetIndex() : ListBoxAmbientThreads->currentRow();
  SoundFillList(ListBoxAmbientThreads, Names, std::max(Target, 0));
  // Called outright so that the sounds and options also follow when the row number stays the same
  // but now stands for another thread, as after a removal.
  FillSounds();
}

void TFormAmbientSound::FillSounds(const TXSoundItem* ASound)
{
  std::vector<String> Names;
  if (TXAmbientThreadItem* T = SelectedThread())
    for (Integer I = 0; I < T->Sounds()->Count(); ++I)
      Names.push_back(T->Sounds()->GetSoundItem(I)->SoundName());
  const int Target = ASound ? ASound->Index() : ListBoxThreadSounds->currentRow();
  SoundFillList(ListBoxThreadSounds, Names, std::max(Target, 0));
  // Both branches also deal with the sound controls, so nothing of the former thread or sound
  // stays on show.
  if (SelectedThread())
    ShowThread();
  else
    ClearThread();
}

void TFormAmbientSound::FillSamples()
{
  std::vector<String> Names;
  TXSoundLibrary* L = FThreads ? FThreads->SoundLibrary() : nullptr;
  // The library's existence is asked for before L is used and again on each round, so a pointer to
  // a library that is gone is not followed.
  for (Integer I = 0; L && SoundLibraryExists(L) && I < L->GetSampleCount(); ++I)
    Names.push_back(L->GetSample(I)->Name());
  SoundFillList(ListBoxSoundLibrarySamples, Names, std::max(ListBoxSoundLibrarySamples->currentRow(), 0));
}

void TFormAmbientSound::ShowThread()
{
  TXAmbientThreadItem* T = SelectedThread();
  if (!T)
    return;
  FSoundRemove->setEnabled(true);
  FEditLibrary->setEnabled(true);
  SoundShowFieldText(EditThreadName, T->ThreadName());
  // Pairs the boxes with the thread's states, so that they are all set through AmbShowBox and none
  // of them writes back.
  const std::pair<QCheckBox*, bool> Boxes[] = {{FPlaying, T->Playing()}, {FPause, T->Pause()}, {FMute, T->Mute()},
                                               {FLoop, T->Loops()}, {FDeferred, T->DeferredDestroying()},
                                               {FUseRange, T->UseRange()}};
  for (const auto& [B, On] : Boxes)
    AmbShowBox(B, On);
  AmbShowSpin(FPriority, T->Priority());
  FActiveSound->setText(AnsiToQString(T->GetActiveSoundName()));
  SoundShowFieldText(EditLowRange, SoundFieldText(sffFixed4, T->RangeLow()));
  SoundShowFieldText(EditHighRange, SoundFieldText(sffFixed4, T->RangeHigh()));
  for (QWidget* W : FThreadControls)
    W->setEnabled(true);
  // The thread is shown first and its sound second; without a current sound the sound controls are
  // reset and disabled.
  if (FocusSound())
    ShowSound();
  else
    ClearSound();
}

void TFormAmbientSound::ClearThread()
{
  FSoundRemove->setEnabled(false);
  PfxShow(EditThreadName, String());
  AmbShowSpin(FPriority, 0);
  // Leaves the field blank instead of showing 0 for a thread that does not exist. The edit's
  // signal is not blocked here, so the priority handler runs; it stores nothing because this
  // window calls ClearThread with no thread selected.
  FPriority->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly)->clear();
  for (QCheckBox* B : {FPlaying, FPause, FMute, FLoop, FDeferred, FUseRange})
    AmbShowBox(B, false);
  FActiveSound->clear();
  SoundShowFieldText(EditLowRange, "0");
  SoundShowFieldText(EditHighRange, "0");
  for (QWidget* W : FThreadControls)
    W->setEnabled(false);
  ClearSound();
}

// Shows the current sound even when several rows are selected, so the numbers on display need not
// hold for the other selected sounds.
void TFormAmbientSound::ShowSound()
{
  TXSoundItem* S = FocusSound();
  if (!S)
    return;
  for (QWidget* W : FSoundControls)
    W->setEnabled(true);
  SoundShowVolume(EditThreadSoundVolume, LabelThreadSoundVolumeValue, SoundVolumePosition(S->Volume()));
  AmbShowSpin(EditThreadSoundFrequency, S->Frequency());
  SoundShowFieldText(EditThreadSoundDelay, SoundFieldText(sffFixed3, S->Delay()));
}

void TFormAmbientSound::ClearSound()
{
  SoundShowVolume(EditThreadSoundVolume, LabelThreadSoundVolumeValue, 0);
  AmbShowSpin(EditThreadSoundFrequency, 0);
  SoundShowFieldText(EditThreadSoundDelay, "0");
  for (QWidget* W : FSoundControls)
    W->setEnabled(false);
}

void TFormAmbientSound::ThreadNameDone()
{
  if (TXAmbientThreadItem* T = SelectedThread()) {
    T->SetThreadName(Trim(QStringToAnsi(EditThreadName->text())));
    // The name is read back from the thread, so the list shows what was stored: "  Wind " is
    // listed as "Wind". The current item exists here, since SelectedThread needs a valid row.
    ListBoxAmbientThreads->currentItem()->setText(AnsiToQString(T->ThreadName()));
  }
}

void TFormAmbientSound::ThreadBoxChanged(QCheckBox* ABox)
{
  TXAmbientThreadItem* T = SelectedThread();
  if (!T)
    return;
  const bool On = ABox->isChecked();
  if (ABox == FPlaying) {
    // The check runs before SetPlaying and raises on a refused path, so the thread is not started
    // in that case.
    if (On)
      CheckThreadSound(*T);
    T->SetPlaying(On, false);
    // Starting or stopping may have moved the current sound.
    FillThreads();
  } else if (ABox == FPause) {
    T->SetPause(On);
  } else if (ABox == FMute) {
    T->SetMute(On);
  } else if (ABox == FLoop) {
    T->SetLoops(On);
  } else if (ABox == FDeferred) {
    T->SetDeferredDestroying(On);
  } else if (ABox == FUseRange) {
    T->SetUseRange(On);
  }
}

void TFormAmbientSound::CheckThreadSound(const TXAmbientThreadItem& AThread)
{
  // The sound a start plays: the current one, else the first.
  const TXSoundItem* Sound = AThread.ActiveSound() ? AThread.ActiveSound() : AThread.Sounds()->GetSoundItem(0);
  // FThreads is used without a test because the caller has a selected thread, and SelectedThread
  // gives one just for a bound collection.
  TXSoundLibrary* L = FThreads->SoundLibrary();
  const TQVRSoundSample* Sample = Sound && L && SoundLibraryExists(L) ? L->Samples()->FindSampleByName(Sound->SoundName()) : nullptr;
  String Native, Error;
  // A missing sample passes without a message, and so does one that is already loaded, which needs
  // no path. For the rest the path must resolve; when it does not, Error holds the reason for the
  // message below.
  if (!Sample || Sample->Loaded() || TryResolvePath(Sample->Path(), Native, paConfined, &Error))
    return;
  {
    // Without the blocker, unticking the box would run ThreadBoxChanged again and send a stop to a
    // thread that was never started.
    const QSignalBlocker Quiet(FPlaying);
    FPlaying->setChecked(false);
  }
  throw Exception("the sound " + Sample->Name() + " is not played: " + Error);
}

// Runs on each change of the text, so a limit is stored while it is still being typed: entering
// 12.5 makes four calls, and each stores what the text reads as at that moment.
void TFormAmbientSound::RangeChanged(QLineEdit* AEdit)
{
  TXAmbientThreadItem* T = SelectedThread();
  if (!T)
    return;
  if (AEdit == EditLowRange)
    T->SetRangeLow(Single(SoundFieldValue(AEdit, sffFixed4, -100.0)));
  else
    T->SetRangeHigh(Single(SoundFieldValue(AEdit, sffFixed4, 100.0)));
}

std::vector<TXSoundItem*> TFormAmbientSound::SoundsToWrite() const
{
  std::vector<TXSoundItem*> Sounds;
  TXAmbientThreadItem* T = SelectedThread();
  if (!T)
    return Sounds;
  int Selected = 0;
  // Example: with one row selected and the focus on another, both sounds are written; with two
  // rows selected and the focus on a third, just the two selected ones are.
  for (int Row = 0; Row < ListBoxThreadSounds->count(); ++Row)
    if (ListBoxThreadSounds->item(Row)->isSelected()) {
      ++Selected;
      if (TXSoundItem* S = T->Sounds()->GetSoundItem(Row))
        Sounds.push_back(S);
    }
  // The search keeps a sound from being listed twice in the usual case, in which the focus row is
  // also the one selected row.
  if (Selected < 2)
    if (TXSoundItem* S = FocusSound(); S && std::find(Sounds.begin(), Sounds.end(), S) == Sounds.end())
      Sounds.push_back(S);
  return Sounds;
}

void TFormAmbientSound::VolumeMoved(Integer APosition)
{
  const std::vector<TXSoundItem*> Sounds = SoundsToWrite();
  // Position 75 is stored as 0.75 and shown as 75%. The cast comes before the division, which
  // would otherwise drop the fraction. Without a sound to write to, the label keeps its text.
  for (TXSoundItem* S : Sounds)
    S->SetVolume(Single(APosition) / 100);
  if (!Sounds.empty())
    LabelThreadSoundVolumeValue->setText(QString::number(APosition) + "%");
}

void TFormAmbientSound::FrequencyChanged()
{
  const Integer Value = Integer(SoundFieldValue(EditThreadSoundFrequency, sffWhole, -1, -1, 99999));
  for (TXSoundItem* S : SoundsToWrite())
    S->SetFrequency(Value);
}

void TFormAmbientSound::DelayChanged()
{
  // Read once before the loop, so that all sounds written to get the same delay.
  const Single Value = Single(SoundFieldValue(EditThreadSoundDelay, sffFixed3, 0));
  for (TXSoundItem* S : SoundsToWrite())
    S->SetDelay(Value);
}

void TFormAmbientSound::ButtonAddThreadClick()
{
  if (FThreads)
    FillThreads(FThreads->AddThread());
}

void TFormAmbientSound::ButtonRemoveThreadClick()
{
  const int Row = ListBoxAmbientThreads->currentRow();
  if (!SelectedThread())
    return;
  FThreads->DeleteThread(Row);
  // The list still has its old row when FillThreads reads it, so the thread that moves up takes
  // the selection: removing the first of three selects the former second.
  FillThreads();
}

void TFormAmbientSound::ButtonSoundAddClick()
{
  TXAmbientThreadItem* T = SelectedThread();
  TXSoundLibrary* L = FThreads ? FThreads->SoundLibrary() : nullptr;
  const int Row = ListBoxSoundLibrarySamples->currentRow();
  TQVRSoundSample* Sample = L && SoundLibraryExists(L) && Row >= 0 && Row < ListBoxSoundLibrarySamples->count() ? L->GetSample(Row)
                                                                                                          : nullptr;
  if (!T || !Sample)
    return;
  // The sound refers to its sample by name, and CheckThreadSound finds the sample again by that
  // name.
  TXSoundItem* Sound = T->Sounds()->AddSound(Sample->Name());
  Sound->SetSoundName(Sample->Name());
  FillSounds(Sound);
}

void TFormAmbientSound::ButtonSoundRemoveClick()
{
  TXAmbientThreadItem* T = SelectedThread();
  const int Row = ListBoxThreadSounds->currentRow();
  if (!T || !FocusSound())
    return;
  // Removes the sound at the focus row, also when several rows are selected.
  T->Sounds()->Delete(Row);
  FillSounds();
}

void TFormAmbientSound::ButtonSelectActiveSoundClick()
{
  if (TXAmbientThreadItem* T = SelectedThread()) {
    // Without a current sound, -1 is stored instead of a row.
    T->SetActiveSoundIndex(FocusSound() ? ListBoxThreadSounds->currentRow() : -1);
    ShowThread();
  }
}

void TFormAmbientSound::ButtonEditLibraryClick()
{
  if (!FThreads)
    return;
  TFormSoundLibrary* Library = GetFormSoundLibrary();
  Library->SetClassSoundLibrary(FThreads->SoundLibrary());
  Library->ShowModal();
  // ShowModal returns when the library window closes, so samples added, removed or renamed there
  // are listed now. FillSamples also copes with a collection that went away in the meantime.
  FillSamples();
}

void TFormAmbientSound::ButtonExportClick()
{
  String Name;
  if (!FThreads || !ChooseProgramFile(TPlatformUIHooks::fdkSave, "Exprort", String(), AmbAllFiles, String(), Name))
    return;
  TQVRParserEx Document;
  // The whole tree is built in memory before the file is written. A cancelled dialog has already
  // returned above, with nothing done.
  FThreads->SaveToParserStruct(Document.AddSection());
  if (!Document.SaveToFile(Name))
    throw Exception(Name + " cannot be written");
}

void TFormAmbientSound::ButtonImportClick()
{
  String Name;
  if (!FThreads || !ChooseProgramFile(TPlatformUIHooks::fdkOpen, "Import", String(), AmbAllFiles, String(), Name))
    return;
  TQVRParserEx Document;
  // Stays false when reading raises, so the threads are touched just when the file was read in
  // full and has a section.
  bool Read = false;
  try {
    Read = XEnvironmentReadDocument(Name, Document, "sound thread export");
  } catch (const Exception&) {
    // A file that is no property-tree text: the threads stay as they were, and the window, which
    // shows no messages, shows them again.
  }
  if (Read && Document.Section(0))
    FThreads->LoadFromParserStruct(Document.Section(0));
  // Binds the same collection again, which refills the samples and threads and so replaces rows
  // that stood for the threads before the import.
  SetClassAmbientSound(FThreads.Get());
}

TFormAmbientSound* GetFormAmbientSound()
{
  return GetSlotWindow<TFormAmbientSound>();
}

void FreeFormAmbientSound()
{
  FreeSlotWindow<TFormAmbientSound>();
}
