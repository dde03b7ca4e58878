/*
 * Shows one scene object's vectors as text and lets the person change them by typing or by holding
 * keys. SetObject binds the object and joins the cadencer; from then on TSceneObjectInfoTick turns
 * each progress into a call of Step. Apply and Step both write to the object and then run the
 * refresh, so the edits show what the object holds afterwards. The keys reach Step indirectly:
 * eventFilter records them in TQVRKeyboard's table and Step reads that table. Emptied and
 * closeEvent both release the toggle and leave the cadencer, so that no later tick steers
 * anything.
 */
#include "editor/objects/scene_object_info_form.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include "editor/shell/frm_tools.h"
#include "forms/convert.h"
#include "game/gui/keyboard.h"
#include "platform/input.h"
#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/base_scene_object.h"
#include "qvrbase/scene/cadencer.h"

// The window's cadenced component: each progress of its cadencer is a step of the window.
class TSceneObjectInfoTick : public TQVRCadenceAbleComponent
{
public:
  // Keeps only the reference, so it may be built while the form is still under construction. The
  // form owns the tick and thus outlives it.
  explicit TSceneObjectInfoTick(TFormSceneObjectInfo& AForm) : TQVRCadenceAbleComponent(nullptr), FForm(AForm) {}
  // Leaves here too, so that the cadencer is not left with a pointer to a destroyed tick.
  ~TSceneObjectInfoTick() override { Leave(); }

  void Advance(const TQVRProgressTimes& ATimes) override { FForm.Step(ATimes.DeltaTime); }
  // A different cadencer is left before the new one is bound, because Leave finds the old one
  // through Cadencer. Otherwise the tick would be stepped by both. With nullptr it leaves and
  // stays unsubscribed.
  void Join(TQVRCadencer* ACadencer)
  {
    if (ACadencer != Cadencer.Get())
      Leave();
    Cadencer.Set(ACadencer);
    if (ACadencer)
      ACadencer->Subscribe(this);
  }
  // Unsubscribes before the Reset, which drops the pointer needed for it. A second call finds
  // Cadencer empty and unsubscribes nothing, so closing and then destroying the window is fine.
  void Leave()
  {
    if (Cadencer)
      Cadencer->Unsubscribe(this);
    Cadencer.Reset();
  }

  TBound<TQVRCadencer> Cadencer;

private:
  TFormSceneObjectInfo& FForm;
};

namespace {

// The order must match the Vectors arrays in SpeedButtonRefreshClick and SpeedButtonApplyClick,
// which index the edits in the same way.
const char* const SceneVectorNames[] = {"Position", "Scale", "Up", "Direction"};
const char* const SceneAxisNames[] = {"X", "Y", "Z"};
const char* const ScenePairNames[] = {"XY", "YZ", "XZ"};
// The index here is the group number given to Pair: 0 position, 1 up, 2 direction. Scale has no
// group because the keys change its three axes together.
const char* const SceneGroupNames[] = {"Position", "Up", "Direction"};

// The axes of a pair: XY = X then Y, YZ = Y then Z, XZ = X then Z.
const Integer ScenePairAxes[3][2] = {{0, 1}, {1, 2}, {0, 2}};

// The keys the window reads, from Qt's key codes.
Integer SceneKeyCode(int AKey)
{
  switch (AKey) {
  case Qt::Key_Left: return VK_LEFT;
  case Qt::Key_Right: return VK_RIGHT;
  case Qt::Key_Up: return VK_UP;
  case Qt::Key_Down: return VK_DOWN;
  case Qt::Key_Shift: return VK_SHIFT;
  case Qt::Key_Control: return VK_CONTROL;
  case Qt::Key_Alt: return VK_MENU;
  // 0 stands for a key the window does not follow; eventFilter leaves the table alone for it.
  default: return 0;
  }
}

// Owns the single window. The function's static is made at the first call, and resetting it
// destroys the window.
std::unique_ptr<TFormSceneObjectInfo>& SceneObjectInfoSlot()
{
  static std::unique_ptr<TFormSceneObjectInfo> Form;
  return Form;
}

}  // namespace

TFormSceneObjectInfo* GetFormSceneObjectInfo()
{
  if (!SceneObjectInfoSlot())
    SceneObjectInfoSlot() = std::make_unique<TFormSceneObjectInfo>();
  return SceneObjectInfoSlot().get();
}

TFormSceneObjectInfo* FormSceneObjectInfo()
{
  return SceneObjectInfoSlot().get();
}

void FreeFormSceneObjectInfo()
{
  SceneObjectInfoSlot().reset();
}

void ShowFormSceneObjectInfo(TQVRBaseSceneObject* AObject, TQVRCadencer* ACadencer)
{
  if (!AObject) {
    FreeFormSceneObjectInfo();
    return;
  }
  // A window already open is reused, so SetObject has to replace the old object, cadencer, texts
  // and toggle state.
  TFormSceneObjectInfo* Form = GetFormSceneObjectInfo();
  Form->SetObject(AObject, ACadencer);
  Form->show();
}

TFormSceneObjectInfo::TFormSceneObjectInfo(QWidget* AParent) : TForm(AParent), FTick(std::make_unique<TSceneObjectInfoTick>(*this))
{
  setObjectName("FormSceneObjectInfo");
  setWindowTitle("Catch Object");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
  auto* Grid = new QGridLayout(this);
  for (int V = 0; V < 4; ++V) {
    Grid->addWidget(new QLabel(SceneVectorNames[V], this), V, 0);
    for (int A = 0; A < 3; ++A) {
      auto* Edit = new QLineEdit(this);
      Edit->setObjectName(QString("Edit") + SceneVectorNames[V] + SceneAxisNames[A]);
      Edit->setFixedWidth(80);
      // Typed, not yet applied: silver until "Apply" or "Refresh".
      connect(Edit, &QLineEdit::textEdited, this, [Edit] { Edit->setStyleSheet("background: #c0c0c0;"); });
      Grid->addWidget(Edit, V, 1 + A);
      // Three edits to a vector: Up (V = 2) with Y (A = 1) is element 7.
      Edits[size_t(V * 3 + A)] = Edit;
    }
  }
  const auto Button = [this](const char* AName, const char* ACaption, bool ACheckable) {
    auto* B = new QToolButton(this);
    B->setObjectName(AName);
    B->setText(ACaption);
    B->setCheckable(ACheckable);
    return B;
  };
  CheckBoxShowAxis = new QCheckBox("ShowAxis", this);
  CheckBoxShowAxis->setObjectName("CheckBoxShowAxis");
  SpeedButtonRefresh = Button("SpeedButtonRefresh", "Refresh", false);
  SpeedButtonApply = Button("SpeedButtonApply", "Apply", false);
  SpeedButtonInteractiveManipulate = Button("SpeedButtonInteractiveManipulate", "Interactive Manipulate", true);
  Grid->addWidget(CheckBoxShowAxis, 4, 0);
  Grid->addWidget(SpeedButtonRefresh, 4, 1);
  Grid->addWidget(SpeedButtonApply, 4, 2);
  Grid->addWidget(SpeedButtonInteractiveManipulate, 4, 3);
  const char* const KeyTexts[] = {"Use Ctrl + Left /Right /Up /Down", "Use Shift + Left /Right /Up /Down",
                                  "Use Alt + Left /Right /Up /Down"};
  for (int G = 0; G < 3; ++G) {
    Grid->addWidget(new QLabel(KeyTexts[G], this), 5 + G, 0);
    // A button group is exclusive by default, so checking one pair releases the other two of its
    // row.
    auto* Group = new QButtonGroup(this);
    for (int P = 0; P < 3; ++P) {
      QToolButton* B = Button((String("SpeedButton") + SceneGroupNames[G] + ScenePairNames[P]).c_str(), ScenePairNames[P], true);
      Group->addButton(B);
      Grid->addWidget(B, 5 + G, 1 + P);
      PairButtons[size_t(G)][size_t(P)] = B;
    }
    // XZ is the starting choice in each group, which gives Pair a checked button from the start.
    PairButtons[size_t(G)][2]->setChecked(true);
  }
  Grid->addWidget(new QLabel("Use Ctrl+Shift+Up/Down", this), 8, 0);
  Grid->addWidget(new QLabel("Speed", this), 9, 0);
  TrackBarSpeed = new QSlider(Qt::Horizontal, this);
  TrackBarSpeed->setObjectName("TrackBarSpeed");
  // Step divides by 100, so the range stands for 0.01 to 10 per second and the starting value 500
  // for 5.
  TrackBarSpeed->setRange(1, 1000);
  TrackBarSpeed->setValue(500);
  Grid->addWidget(TrackBarSpeed, 9, 1, 1, 3);
  connect(SpeedButtonRefresh, &QToolButton::clicked, this, Guarded([this] { SpeedButtonRefreshClick(); }));
  connect(SpeedButtonApply, &QToolButton::clicked, this, Guarded([this] { SpeedButtonApplyClick(); }));
  connect(CheckBoxShowAxis, &QCheckBox::clicked, this, Guarded([this] { CheckBoxShowAxisClick(); }));
  connect(SpeedButtonInteractiveManipulate, &QToolButton::clicked, this,
          Guarded([this] { SpeedButtonInteractiveManipulateClick(); }));
  FObject.OnEmptied = [this] { Emptied(); };
  // Installed on the application, not on the form, so that keys count whichever of its widgets has
  // the focus. The destructor takes it off again.
  qApp->installEventFilter(this);
}

TFormSceneObjectInfo::~TFormSceneObjectInfo()
{
  qApp->removeEventFilter(this);
  FObject.Reset();
}

void TFormSceneObjectInfo::SetObject(TQVRBaseSceneObject* AObject, TQVRCadencer* ACadencer)
{
  // The refresh reads FObject and so must follow the binding. The toggle is released at the end,
  // so a new object is not steered until the person asks for it.
  FTick->Join(ACadencer);
  FCadencer = ACadencer;
  FObject.Set(AObject);
  SpeedButtonRefreshClick();
  if (AObject)
    setWindowTitle(AnsiToQString("Catch Object - [" + AObject->GetInfoText() + "]"));
  SpeedButtonInteractiveManipulate->setChecked(false);
}

void TFormSceneObjectInfo::Emptied()
{
  // The object was freed elsewhere: nothing to show and nothing to step.
  SpeedButtonInteractiveManipulate->setChecked(false);
  FTick->Leave();
  FCadencer = nullptr;
  setWindowTitle("Catch Object");
  for (QLineEdit* Edit : Edits)
    TXFrmTools::SetControlText(Edit, "");
}

// Overwrites whatever was typed and not applied, and clears the silver mark along with it. Without
// an object the edits stay as they are.
void TFormSceneObjectInfo::SpeedButtonRefreshClick()
{
  TQVRBaseSceneObject* O = FObject.Get();
  if (!O)
    return;
  const TQVRCoordinates* Vectors[] = {O->Position(), O->Scale(), O->Up(), O->Direction()};
  for (int V = 0; V < 4; ++V)
    for (int A = 0; A < 3; ++A) {
      QLineEdit* Edit = Edits[size_t(V * 3 + A)];
      Edit->setStyleSheet(QString());
      // Four decimals: a component of 0.33333 shows as 0.3333, and that text is what Apply reads.
      TXFrmTools::SetControlFloat(Edit, "%0.4f", Vectors[V]->AsVector()[A]);
    }
  TXFrmTools::SetControlBool(CheckBoxShowAxis, O->ShowAxes());
}

void TFormSceneObjectInfo::SpeedButtonApplyClick()
{
  TQVRBaseSceneObject* O = FObject.Get();
  if (!O)
    return;
  TQVRCoordinates* Vectors[] = {O->Position(), O->Scale(), O->Up(), O->Direction()};
  for (int V = 0; V < 4; ++V)
    for (int A = 0; A < 3; ++A)
      Vectors[V]->SetCoordinate(A, Single(TXFrmTools::GetControlFloat(Edits[size_t(V * 3 + A)], Vectors[V]->AsVector()[A])));
  // Reads the vectors back, so the edits show what the object made of the values, and removes the
  // silver marks.
  SpeedButtonRefreshClick();
}

// Bound to clicked, which Qt does not emit when the refresh sets the box from code, so showing the
// state does not write it again.
void TFormSceneObjectInfo::CheckBoxShowAxisClick()
{
  if (TQVRBaseSceneObject* O = FObject.Get())
    O->SetShowAxes(CheckBoxShowAxis->isChecked());
}

void TFormSceneObjectInfo::SpeedButtonInteractiveManipulateClick()
{
  // The arrow keys reach no edit while the object is steered.
  if (QWidget* Focused = focusWidget())
    Focused->clearFocus();
}

Integer TFormSceneObjectInfo::Pair(Integer AGroup) const
{
  for (Integer P = 0; P < 3; ++P)
    if (PairButtons[size_t(AGroup)][size_t(P)]->isChecked())
      return P;
  return 2;
}

void TFormSceneObjectInfo::Step(Double ADeltaTime)
{
  if (!SpeedButtonInteractiveManipulate->isChecked())
    return;
  TQVRBaseSceneObject* O = FObject.Get();
  if (!O) {
    SpeedButtonInteractiveManipulate->setChecked(false);
    return;
  }
  TQVRKeyboard::ReadSystemState();
  // Speed times elapsed time makes the movement independent of the tick rate: at slider 500, S is
  // 5, and a tick of 0.02 seconds with Right held gives H = 0.1. Left and Right held together
  // cancel out.
  const Double S = TrackBarSpeed->value() / 100.0;
  const auto Down = [](Integer AKey) { return TQVRKeyboard::IsKeyDown(AKey); };
  const Single H = Single(((Down(VK_LEFT) ? -S : 0) + (Down(VK_RIGHT) ? S : 0)) * ADeltaTime);
  const Single V = Single(((Down(VK_DOWN) ? -S : 0) + (Down(VK_UP) ? S : 0)) * ADeltaTime);
  const bool Ctrl = Down(VK_CONTROL), Shift = Down(VK_SHIFT), Alt = Down(VK_MENU);
  bool Changed = false;
  // The pair of modifiers is tested before Ctrl alone, which would otherwise take it as a move.
  // Only V counts here.
  if (Ctrl && Shift) {
    if (V != 0) {
      const TVector4f& Sc = O->Scale()->AsVector();
      // The step is added to each axis, not multiplied: (1, 2, 1) with V = 0.1 becomes (1.1, 2.1,
      // 1.1), so unequal axes do not keep their ratio.
      O->Scale()->SetVector4(Sc.X + V, Sc.Y + V, Sc.Z + V, Sc.W);
      Changed = true;
    }
  } else if (Ctrl) {
    if (H != 0 || V != 0) {
      TVector4f P = O->Position()->AsVector();
      // H goes to the first axis of the chosen pair and V to the second: with XZ, Right raises X
      // and Up raises Z.
      const Integer* Axes = ScenePairAxes[Pair(0)];
      P[int(Axes[0])] += H;
      P[int(Axes[1])] += V;
      O->Position()->SetVector4(P.X, P.Y, P.Z, P.W);
      Changed = true;
    }
  } else if (Shift || Alt) {
    if (H != 0 || V != 0) {
      // Shift wins when Alt is held too, and the pair comes from the same group as the vector.
      TQVRCoordinates* Turned = Shift ? O->Up() : O->Direction();
      const Integer* Axes = ScenePairAxes[Pair(Shift ? 1 : 2)];
      const TVector3f Unit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      TVector4f First, Second;
      // Two turns in a row: H about the pair's first axis, then V about its second, applied to the
      // result of the first. With one of them zero, only the other turn has an effect.
      Vec4RotateAroundAxis(Turned->AsVector(), Unit[Axes[0]], First, H);
      Vec4RotateAroundAxis(First, Unit[Axes[1]], Second, V);
      Turned->SetAsVector(Second);
      Changed = true;
    }
  }
  // Ticks that move nothing skip the refresh, so text typed while the toggle is down survives
  // until the object really changes.
  if (Changed) {
    SpeedButtonRefreshClick();
    if (QWidget* Focused = focusWidget())
      Focused->clearFocus();
  }
}

bool TFormSceneObjectInfo::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  // The key-state table from the application's own key events: keys count while an editor window
  // has the focus, and all go up when the application loses it.
  const QEvent::Type Type = AEvent->type();
  // Qt also passes key events through window objects that are not widgets; those are left out.
  if ((Type == QEvent::KeyPress || Type == QEvent::KeyRelease) && qobject_cast<QWidget*>(AWatched)) {
    const auto* Key = static_cast<QKeyEvent*>(AEvent);
    // A held key auto-repeats; ignoring the repeats keeps it down in the table from the first
    // press to the real release.
    if (const Integer Code = SceneKeyCode(Key->key()); Code != 0 && !Key->isAutoRepeat()) {
      if (Type == QEvent::KeyPress)
        TQVRKeyboard::PressKey(Code);
      else
        TQVRKeyboard::ReleaseKey(Code);
    }
  } else if (Type == QEvent::ApplicationDeactivate) {
    // The release of a key let go in another application does not arrive here, so without this it
    // would stay down and go on steering after the return.
    for (Integer Code : {VK_LEFT, VK_RIGHT, VK_UP, VK_DOWN, VK_SHIFT, VK_CONTROL, VK_MENU})
      TQVRKeyboard::ReleaseKey(Code);
  }
  // The filter only listens; false lets each event go on to its widget.
  return false;
}

// The object and the cadencer are given up at once, but the window is freed from a zero timer,
// because deleting it here would destroy it inside its own event handler. The timer is tied to
// this form and dies with it. The slot is compared first, so that a form which is not the slot's
// does not free the one that is.
void TFormSceneObjectInfo::closeEvent(QCloseEvent* AEvent)
{
  FObject.Reset();
  SpeedButtonInteractiveManipulate->setChecked(false);
  FTick->Leave();
  FCadencer = nullptr;
  TForm::closeEvent(AEvent);
  // Closing frees the window, once its close has run.
  QTimer::singleShot(0, this, [this] {
    if (SceneObjectInfoSlot().get() == this)
      FreeFormSceneObjectInfo();
  });
}
