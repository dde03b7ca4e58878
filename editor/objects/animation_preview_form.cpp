#include "editor/objects/animation_preview_form.h"

#include <climits>

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "editor/shell/frm_tools.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/objects/game_object.h"
#include "game/project/project.h"
#include "qvrbase/core/base_classes.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/scene/cadencer.h"
#include "rtl/format.h"

namespace {

const char* const PreviewNoObject = "No GameObject Attached";

std::unique_ptr<TFormAnimationPreview>& PreviewSlot()
{
  static std::unique_ptr<TFormAnimationPreview> Form;
  return Form;
}

TXLODProxyActor* PreviewProxy(TXGameObject* AObject)
{
  return AObject ? AObject->LODProxyActor() : nullptr;
}

TXAnimations* PreviewMasterAnimations(TXGameObject* AObject)
{
  TXLODProxyActor* Proxy = PreviewProxy(AObject);
  return Proxy && Proxy->Master() ? Proxy->Master()->Animations() : nullptr;
}

}  // namespace

TFormAnimationPreview* GetFormAnimationPreview()
{
  if (!PreviewSlot())
    PreviewSlot() = std::make_unique<TFormAnimationPreview>();
  return PreviewSlot().get();
}

void FreeFormAnimationPreview()
{
  PreviewSlot().reset();
}

TFormAnimationPreview::TFormAnimationPreview(QWidget* AParent)
    : TForm(AParent), FPlayList(std::make_unique<TXAnimations>()),
      FTick(std::make_unique<TQVRCadenceAbleComponentProxy>(nullptr))
{
  setObjectName("FormAnimationPreview");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
  FTick->OnProgress = [this](const TQVRProgressTimes& ATimes) { Step(ATimes.DeltaTime); };
  FObject.OnEmptied = [this] { Detached(); };
  CreateControls();
  SetCaption(PreviewNoObject);
}

TFormAnimationPreview::~TFormAnimationPreview()
{
  SetGameObject(nullptr);
  SetProject(nullptr);
}

void TFormAnimationPreview::CreateControls()
{
  auto* Grid = new QGridLayout(this);
  Grid->setContentsMargins(2, 2, 2, 2);
  ComboBoxACL_or_AAF = NamedControl(new QComboBox(this), "ComboBoxACL_or_AAF");
  ComboBoxACL_or_AAF->setEditable(true);
  ComboBoxACL_or_AAF->installEventFilter(this);
  if (ComboBoxACL_or_AAF->lineEdit())
    ComboBoxACL_or_AAF->lineEdit()->installEventFilter(this);
  Grid->addWidget(ComboBoxACL_or_AAF, 0, 0, 1, 4);
  const auto Button = [this](const char* AName, const char* ACaption, std::function<void()> AClick) {
    auto* B = NamedControl(new QToolButton(this), AName);
    B->setText(ACaption);
    if (AClick)
      connect(B, &QToolButton::clicked, this, Guarded(std::move(AClick)));
    return B;
  };
  SpeedButtonAddToList = Button("SpeedButtonAddToList", "Add", [this] { SpeedButtonAddToListClick(); });
  SpeedButtonDelete = Button("SpeedButtonDelete", "Delete", [this] { SpeedButtonDeleteClick(); });
  QToolButton* Up = Button("SpeedButtonUp", "Up", nullptr);
  QToolButton* Down = Button("SpeedButtonDown", "Down", nullptr);
  Up->setEnabled(false);
  Down->setEnabled(false);
  Grid->addWidget(new QLabel("From", this), 1, 0);
  EditRangeFrom = NamedControl(new QLineEdit("0", this), "EditRangeFrom");
  Grid->addWidget(EditRangeFrom, 1, 1);
  Grid->addWidget(new QLabel("To", this), 1, 2);
  EditRangeTo = NamedControl(new QLineEdit("0", this), "EditRangeTo");
  Grid->addWidget(EditRangeTo, 1, 3);
  auto* Edits = new QHBoxLayout;
  for (QToolButton* B : {SpeedButtonAddToList, SpeedButtonDelete, Up, Down})
    Edits->addWidget(B);
  Grid->addLayout(Edits, 2, 0, 1, 4);
  ListBoxFramesList = NamedControl(new QListWidget(this), "ListBoxFramesList");
  Grid->addWidget(ListBoxFramesList, 3, 0, 1, 4);
  auto* Play = new QHBoxLayout;
  SpeedButtonBackward = Button("SpeedButtonBackward", "<<", nullptr);
  SpeedButtonPrevFrame = Button("SpeedButtonPrevFrame", "<", [this] { SpeedButtonPrevFrameClick(); });
  SpeedButtonNextFrame = Button("SpeedButtonNextFrame", ">", [this] { SpeedButtonNextFrameClick(); });
  SpeedButtonForward = Button("SpeedButtonForward", ">>", nullptr);
  // One group that may be all up: pressing the other button releases the first.
  for (QToolButton* B : {SpeedButtonBackward, SpeedButtonForward}) {
    B->setCheckable(true);
    QToolButton* Other = B == SpeedButtonBackward ? SpeedButtonForward : SpeedButtonBackward;
    connect(B, &QToolButton::toggled, this, [this, Other](bool AOn) {
      if (AOn)
        Other->setChecked(false);
      FDirection = SpeedButtonForward->isChecked() ? 1 : SpeedButtonBackward->isChecked() ? -1 : 0;
    });
  }
  for (QToolButton* B : {SpeedButtonBackward, SpeedButtonPrevFrame, SpeedButtonNextFrame, SpeedButtonForward})
    Play->addWidget(B);
  SpinEditFPS = NamedControl(new QSpinBox(this), "SpinEditFPS");
  // No bounds: a rate of 0 or below steps nothing, a large one many positions at once.
  SpinEditFPS->setRange(INT_MIN, INT_MAX);
  SpinEditFPS->setValue(FFPS);
  connect(SpinEditFPS, &QSpinBox::valueChanged, this, [this](int AValue) {
    FFPS = Integer(AValue);
    FRate = FFPS;
  });
  Play->addWidget(new QLabel("FPS", this));
  Play->addWidget(SpinEditFPS);
  Grid->addLayout(Play, 4, 0, 1, 4);
  TrackBarAnimationFrame = NamedControl(new QSlider(Qt::Horizontal, this), "TrackBarAnimationFrame");
  TrackBarAnimationFrame->setRange(0, 0);
  connect(TrackBarAnimationFrame, &QSlider::valueChanged, this, Guarded([this] { SetPosition(TrackBarAnimationFrame->value()); }));
  Grid->addWidget(TrackBarAnimationFrame, 5, 0, 1, 4);
}

void TFormAnimationPreview::SetCaption(const String& ACaption)
{
  if (ACaption == FCaption)
    return;
  FCaption = ACaption;
  setWindowTitle(AnsiToQString(ACaption));
}

void TFormAnimationPreview::SetProject(TXProject* AProject)
{
  if (AProject == FProject && (!AProject || FCadencer.Get() == AProject->Cadencer()))
    return;
  if (FCadencer)
    FCadencer->Unsubscribe(FTick.get());
  FCadencer.Reset();
  FProject = AProject;
  if (TQVRCadencer* Cadencer = AProject ? AProject->Cadencer() : nullptr) {
    FCadencer.Set(Cadencer);
    Cadencer->Subscribe(FTick.get());
  }
}

void TFormAnimationPreview::SetGameObject(TXGameObject* AObject)
{
  if (AObject == FObject.Get())
    return;
  SetCaption(PreviewNoObject);
  ComboBoxACL_or_AAF->clear();
  ListBoxFramesList->clear();
  FPlayList->Clear();
  if (TXLODProxyActor* Proxy = FProxy) {
    Proxy->PlayAnimation(FSavedAnimation, false);
    Proxy->SetStartFrame(FSavedStart);
    Proxy->SetEndFrame(FSavedEnd);
    Proxy->SetCurrentFrame(FSavedCurrent);
    Proxy->Speed = FSavedSpeed;
  }
  FObject.Set(AObject);
  FProxy = PreviewProxy(AObject);
  TXLODProxyActor* Proxy = FProxy;
  if (AObject) {
    SetCaption(AObject->GetInfoText());
    if (TXAnimations* Names = PreviewMasterAnimations(AObject))
      for (Integer I = 0; I < Names->Count(); ++I)
        ComboBoxACL_or_AAF->addItem(AnsiToQString(Names->GetItem(I)->Name()));
  }
  if (Proxy) {
    FSavedAnimation = Proxy->AnimationIndex();
    FSavedStart = Proxy->StartFrame();
    FSavedEnd = Proxy->EndFrame();
    FSavedCurrent = Proxy->CurrentFrame();
    FSavedSpeed = Proxy->Speed;
    Proxy->Speed = 0;
    AddByName(Proxy->GetAnimationName());
  }
  PlayListChanged();
  FAccumulator = 0;
  SetPosition(0);
}

void TFormAnimationPreview::Detached()
{
  // The object is gone, its proxy with it: nothing is given back.
  FProxy = nullptr;
  FPlayList->Clear();
  ListBoxFramesList->clear();
  ComboBoxACL_or_AAF->clear();
  SetCaption(PreviewNoObject);
  PlayListChanged();
}

void TFormAnimationPreview::AppendEntry(TXAnimation& AEntry)
{
  const Integer Index = FPlayList->Count() - 1;
  ListBoxFramesList->addItem(AnsiToQString(Format("%d - %s (%d) [%d - %d]", Index, AEntry.Name(), AEntry.AAGroup(),
                                                  AEntry.StartFrame(), AEntry.EndFrame())));
  PlayListChanged();
}

void TFormAnimationPreview::AddByName(const String& AName)
{
  TXAnimations* Names = PreviewMasterAnimations(FObject.Get());
  const TXAnimation* Found = Names ? Names->FindAnimation(AName) : nullptr;
  if (!Found)
    return;
  TXAnimation* Entry = FPlayList->AddAnimation();
  Entry->Assign(Found);
  AppendEntry(*Entry);
}

void TFormAnimationPreview::SpeedButtonAddToListClick()
{
  const Integer From = TXFrmTools::GetEditInt(EditRangeFrom, 0), To = TXFrmTools::GetEditInt(EditRangeTo, 0);
  if (From == To)
    return;
  TXAnimation* Entry = FPlayList->AddAnimation();
  Entry->SetEndFrame(std::max(From, To));
  Entry->SetStartFrame(std::min(From, To));
  AppendEntry(*Entry);
}

void TFormAnimationPreview::SpeedButtonDeleteClick()
{
  const int Row = ListBoxFramesList->currentRow();
  if (Row < 0 || Row >= FPlayList->Count())
    return;
  FPlayList->Delete(Row);
  delete ListBoxFramesList->takeItem(Row);
  PlayListChanged();
}

void TFormAnimationPreview::PlayListChanged()
{
  TXAnimations* Names = PreviewMasterAnimations(FObject.Get());
  FSpans.clear();
  // The walk of a lookup: an entry takes a position when the running offset plus its length
  // reaches it and no earlier entry took it; the offset then moves on by that length.
  Integer Offset = 0, Reach = -1;
  for (Integer I = 0; I < FPlayList->Count(); ++I) {
    const TXAnimation* E = FPlayList->GetItem(I);
    const Integer Until = Offset + E->EndFrame() - E->StartFrame();
    FSpans.push_back({Offset, Reach, Until, E->StartFrame(), E->EndFrame(), Names && !E->Name().empty() ? Names->IndexOfName(E->Name()) : -1});
    Reach = std::max(Reach, Until);
    Offset = Until;
  }
  FTotal = Offset;
  FShownPosition = -1;
  FEntry = -1;   // the kept span is gone with the old list
  {
    const QSignalBlocker Blocker(TrackBarAnimationFrame);
    TrackBarAnimationFrame->setMaximum(std::max(0, FTotal));
  }
  SetPosition(std::clamp(FPosition, 0, std::max(0, FTotal)));
}

Integer TFormAnimationPreview::TotalFrames() const
{
  return FTotal;
}

Integer TFormAnimationPreview::LocateEntry(Integer APosition, Integer& AFrame) const
{
  AFrame = 0;
  if (APosition < 0)
    return -1;
  for (size_t I = 0; I < FSpans.size(); ++I)
    if (FSpans[I].Until >= APosition) {
      AFrame = FSpans[I].Start + APosition - FSpans[I].Offset;
      return Integer(I);
    }
  return -1;
}

bool TFormAnimationPreview::Locate(Integer APosition, const TXAnimation*& ARange, Integer& AFrame) const
{
  const Integer Entry = LocateEntry(APosition, AFrame);
  ARange = Entry >= 0 ? FPlayList->GetItem(Entry) : nullptr;
  return ARange != nullptr;
}

void TFormAnimationPreview::SetPosition(Integer APosition)
{
  FPosition = APosition;
  if (FEntry >= 0 && FSpan.Holds(APosition)) {
    // Still the kept entry's (the usual step): no search.
    FFrame = FSpan.Start + APosition - FSpan.Offset;
  } else {
    FEntry = LocateEntry(APosition, FFrame);
    FSpan = FEntry >= 0 ? FSpans[size_t(FEntry)] : TSpan();
  }
  if (APosition != FShownPosition && isVisible())
    ShowPosition();
}

void TFormAnimationPreview::SpeedButtonNextFrameClick()
{
  SpeedButtonBackward->setChecked(false);
  SpeedButtonForward->setChecked(false);
  const Integer Next = FPosition + 1;
  SetPosition(Next >= FTotal ? 0 : Next);
}

void TFormAnimationPreview::SpeedButtonPrevFrameClick()
{
  SpeedButtonBackward->setChecked(false);
  SpeedButtonForward->setChecked(false);
  SetPosition(FPosition == 0 ? std::max(0, FTotal - 1) : FPosition - 1);
}

// A tick is split so that its usual paths, nothing due or one step that stays in the entry, with
// the proxy on the entry's range, call nothing but the proxy's frame set.
void TFormAnimationPreview::Step(Double ADeltaTime)
{
  TXLODProxyActor* Proxy = FProxy;
  if (!Proxy)
    return;
  const Double Due = FAccumulator + FRate * ADeltaTime;
  if (!(Due >= 1)) {   // a delta that is not a number steps nothing, as before
    FAccumulator = Due;
    return ApplyFrame(*Proxy);
  }
  if (Due >= 2)
    return Advance(*Proxy, Due);
  // One step (none when not playing) that stays in the kept entry, once round either end
  // included (as it is when the entry is the only one); no entry keeps no position.
  Integer At = FPosition + FDirection;
  if (FDirection != 0)
    At = At < 0 ? std::max(0, FTotal - 1) : At >= FTotal ? 0 : At;
  if (!FSpan.Holds(At))
    return Advance(*Proxy, Due);
  // Taking 1 away is what taking the whole part away gives, without the conversions.
  FAccumulator = Due - 1;
  FPosition = At;
  FFrame = FSpan.Start + At - FSpan.Offset;
  if (isVisible())
    return ShowAndApply(*Proxy);
  ApplyFrame(*Proxy);
}

void TFormAnimationPreview::Advance(TXLODProxyActor& AProxy, Double ADue)
{
  // At most INT_MAX frames a second for at most a second or so: the whole steps fit in 64 bits.
  const Int64 Steps = Int64(ADue);
  FAccumulator = ADue - Double(Steps);
  if (FDirection != 0 && FTotal > 0) {
    // Single steps wrap at either end, so Steps of them land here.
    const Int64 At = FPosition + FDirection * (Steps % FTotal);
    SetPosition(Integer((At % FTotal + FTotal) % FTotal));
  }
  ApplyFrame(AProxy);
}

void TFormAnimationPreview::ApplyFrame(TXLODProxyActor& AProxy)
{
  // The object never plays by itself meanwhile.
  AProxy.Speed = 0;
  if (FSpan.Cycle >= 0 && AProxy.StartFrame() == FSpan.Start && AProxy.EndFrame() == FSpan.End)
    return AProxy.SetCurrentFrame(FFrame);
  // An unnamed range, a proxy on another range, or no entry (whose span names no animation).
  if (FEntry >= 0)
    ApplyRange(AProxy);
}

void TFormAnimationPreview::ShowAndApply(TXLODProxyActor& AProxy)
{
  ShowPosition();
  ApplyFrame(AProxy);
}

void TFormAnimationPreview::ApplyRange(TXLODProxyActor& AProxy)
{
  if (FSpan.Cycle >= 0) {
    // The entry holds its animation's frames: a proxy on another range plays the animation (which
    // does nothing outside the master's animations).
    AProxy.PlayAnimation(FSpan.Cycle, false);
  } else {
    const Integer Count = AProxy.GetFrameCount();
    AProxy.SetStartFrame(std::min(FSpan.Start, Count));
    AProxy.SetEndFrame(std::min(FSpan.End, Count));
  }
  AProxy.SetCurrentFrame(FFrame);
}

void TFormAnimationPreview::ShowPosition()
{
  const Integer At = FPosition;
  // A hidden window shows nothing: it catches up when shown.
  if (At == FShownPosition || !isVisible())
    return;
  if (TrackBarAnimationFrame->value() != At) {
    const QSignalBlocker Blocker(TrackBarAnimationFrame);
    TrackBarAnimationFrame->setValue(At);
  }
  const Integer Row = FEntry, Frame = FFrame;
  if (Row < 0)
    return;
  FShownPosition = At;
  if (ListBoxFramesList->currentRow() != Row)
    ListBoxFramesList->setCurrentRow(Row);
  SetCaption((FObject ? FObject->GetInfoText() : String(PreviewNoObject)) + "  [Frame: " + IntToStr(Frame) + "]");
}

void TFormAnimationPreview::showEvent(QShowEvent* AEvent)
{
  TForm::showEvent(AEvent);
  ShowPosition();
}

void TFormAnimationPreview::closeEvent(QCloseEvent* AEvent)
{
  TForm::closeEvent(AEvent);
  if (AEvent->isAccepted())
    SetGameObject(nullptr);
}

bool TFormAnimationPreview::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  // Enter in the name box adds the typed name; the key goes no further.
  if (AEvent->type() == QEvent::KeyPress) {
    const int Key = static_cast<QKeyEvent*>(AEvent)->key();
    if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
      GuardedCall([this] { AddByName(QStringToAnsi(ComboBoxACL_or_AAF->currentText())); });
      return true;
    }
  }
  return TForm::eventFilter(AWatched, AEvent);
}
