#include "editor/objects/animation_preview_form.h"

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
    connect(B, &QToolButton::toggled, this, [Other](bool AOn) {
      if (AOn)
        Other->setChecked(false);
    });
  }
  for (QToolButton* B : {SpeedButtonBackward, SpeedButtonPrevFrame, SpeedButtonNextFrame, SpeedButtonForward})
    Play->addWidget(B);
  SpinEditFPS = NamedControl(new QSpinBox(this), "SpinEditFPS");
  SpinEditFPS->setRange(MinFPS, MaxFPS);
  SpinEditFPS->setValue(FFPS);
  // The rate applies on Enter (or leaving the box), never half typed.
  SpinEditFPS->setKeyboardTracking(false);
  connect(SpinEditFPS, &QSpinBox::valueChanged, this, [this](int AValue) { FFPS = std::clamp(Integer(AValue), MinFPS, MaxFPS); });
  Play->addWidget(new QLabel("FPS", this));
  Play->addWidget(SpinEditFPS);
  Grid->addLayout(Play, 4, 0, 1, 4);
  TrackBarAnimationFrame = NamedControl(new QSlider(Qt::Horizontal, this), "TrackBarAnimationFrame");
  TrackBarAnimationFrame->setRange(0, 0);
  connect(TrackBarAnimationFrame, &QSlider::valueChanged, this, Guarded([this] { TrackBarChange(); }));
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
  FShownPosition = -1;
  if (TXLODProxyActor* Proxy = PreviewProxy(FObject.Get())) {
    Proxy->PlayAnimation(FSavedAnimation, false);
    Proxy->SetStartFrame(FSavedStart);
    Proxy->SetEndFrame(FSavedEnd);
    Proxy->SetCurrentFrame(FSavedCurrent);
    Proxy->Speed = FSavedSpeed;
  }
  FObject.Set(AObject);
  TXLODProxyActor* Proxy = PreviewProxy(AObject);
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
  UpdateMaximum();
  FAccumulator = 0;
  SetPosition(0);
}

void TFormAnimationPreview::Detached()
{
  // The object is gone: nothing is given back.
  FPlayList->Clear();
  ListBoxFramesList->clear();
  ComboBoxACL_or_AAF->clear();
  FShownPosition = -1;
  SetCaption(PreviewNoObject);
  UpdateMaximum();
}

void TFormAnimationPreview::AppendEntry(TXAnimation& AEntry)
{
  const Integer Index = FPlayList->Count() - 1;
  ListBoxFramesList->addItem(AnsiToQString(Format("%d - %s (%d) [%d - %d]", Index, AEntry.Name(), AEntry.AAGroup(),
                                                  AEntry.StartFrame(), AEntry.EndFrame())));
  UpdateMaximum();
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
  FShownPosition = -1;
  UpdateMaximum();
}

Integer TFormAnimationPreview::TotalFrames() const
{
  Integer Total = 0;
  for (Integer I = 0; I < FPlayList->Count(); ++I)
    Total += FPlayList->GetItem(I)->EndFrame() - FPlayList->GetItem(I)->StartFrame() + 1;
  return Total;
}

bool TFormAnimationPreview::Locate(Integer APosition, const TXAnimation*& ARange, Integer& AFrame) const
{
  Integer Offset = 0;
  for (Integer I = 0; I < FPlayList->Count(); ++I) {
    const TXAnimation* E = FPlayList->GetItem(I);
    const Integer Count = E->EndFrame() - E->StartFrame() + 1;
    if (APosition >= Offset && APosition < Offset + Count) {
      ARange = E;
      AFrame = E->StartFrame() + APosition - Offset;
      return true;
    }
    Offset += Count;
  }
  ARange = nullptr;
  AFrame = 0;
  return false;
}

Integer TFormAnimationPreview::Position() const
{
  return TrackBarAnimationFrame->value();
}

void TFormAnimationPreview::UpdateMaximum()
{
  TrackBarAnimationFrame->setMaximum(std::max(0, TotalFrames() - 1));
}

void TFormAnimationPreview::SetPosition(Integer APosition)
{
  if (APosition == TrackBarAnimationFrame->value())
    TrackBarChange();
  else
    TrackBarAnimationFrame->setValue(APosition);
}

void TFormAnimationPreview::SpeedButtonNextFrameClick()
{
  SpeedButtonBackward->setChecked(false);
  SpeedButtonForward->setChecked(false);
  const Integer Next = Position() + 1;
  SetPosition(Next >= TotalFrames() ? 0 : Next);
}

void TFormAnimationPreview::SpeedButtonPrevFrameClick()
{
  SpeedButtonBackward->setChecked(false);
  SpeedButtonForward->setChecked(false);
  SetPosition(Position() == 0 ? std::max(0, TotalFrames() - 1) : Position() - 1);
}

void TFormAnimationPreview::Step(Double ADeltaTime)
{
  TXLODProxyActor* Proxy = PreviewProxy(FObject.Get());
  if (!Proxy)
    return;
  FAccumulator += Double(FFPS) * ADeltaTime;
  if (FAccumulator >= 1) {
    const Integer Steps = Integer(std::floor(FAccumulator));
    FAccumulator -= Steps;
    const Integer Total = TotalFrames();
    const bool Forward = SpeedButtonForward->isChecked(), Backward = SpeedButtonBackward->isChecked();
    if (Total > 0 && (Forward || Backward)) {
      // Single steps wrap at either end, so Steps of them land here.
      const Integer Moved = (Forward ? Steps : -Steps) % Total;
      SetPosition(((Position() + Moved) % Total + Total) % Total);
    }
  }
  // The object never plays by itself meanwhile.
  Proxy->Speed = 0;
  const TXAnimation* Range = nullptr;
  Integer Frame = 0;
  if (!Locate(Position(), Range, Frame))
    return;
  TXAnimations* Names = PreviewMasterAnimations(FObject.Get());
  const Integer Index = Names && !Range->Name().empty() ? Names->IndexOfName(Range->Name()) : -1;
  if (Index >= 0) {
    const TXAnimation* Cycle = Names->GetItem(Index);
    if (Proxy->StartFrame() != Cycle->StartFrame() || Proxy->EndFrame() != Cycle->EndFrame())
      Proxy->PlayAnimation(Index, false);
  } else {
    const Integer Count = Proxy->GetFrameCount();
    Proxy->SetStartFrame(std::min(Range->StartFrame(), Count));
    Proxy->SetEndFrame(std::min(Range->EndFrame(), Count));
  }
  Proxy->SetCurrentFrame(Frame);
}

void TFormAnimationPreview::TrackBarChange()
{
  const Integer At = Position();
  if (At == FShownPosition)
    return;
  const TXAnimation* Range = nullptr;
  Integer Frame = 0;
  if (!Locate(At, Range, Frame))
    return;
  FShownPosition = At;
  const int Row = Range->Index();
  if (ListBoxFramesList->currentRow() != Row)
    ListBoxFramesList->setCurrentRow(Row);
  SetCaption((FObject ? FObject->GetInfoText() : String(PreviewNoObject)) + "  [Frame: " + IntToStr(Frame) + "]");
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
