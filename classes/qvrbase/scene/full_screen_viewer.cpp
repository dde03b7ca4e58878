// full_screen_viewer.cpp - the video-mode table and the full-screen viewer.
#include "qvrbase/scene/full_screen_viewer.h"

#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/opengl.h"
#include "rtl/class_registry.h"
#include "rtl/format.h"

namespace {

// Indexed by TQVRScreenDepth, so the order must follow that enumeration.
constexpr Integer ScreenDepthBits[] = {8, 16, 24, 32};

const std::vector<String> ScreenDepthNames = {"sd8bits", "sd16bits", "sd24bits", "sd32bits"};
const std::vector<String> FullScreenVSyncNames = {"vsmSync", "vsmNoSync"};

// The comma expression registers the class during static initialization; the constant exists only
// to make that happen.
const bool FullScreenViewerRegistered = (RegisterClass(&TQVRFullScreenViewer::StaticClass()), true);

}  // namespace

// ---- TQVRFullScreenViewer ----

const TMetaClass& TQVRFullScreenViewer::StaticClass()
{
  using C = TQVRFullScreenViewer;
  static const TMetaClass M(
      "TQVRFullScreenViewer", &TQVRNonVisualViewer::StaticClass(), FactoryOf<C>(),
      {EnumProperty<C>("ScreenDepth", ScreenDepthNames, &C::ScreenDepth, &C::SetScreenDepth, sd32bits),
       BooleanProperty<C>("StayOnTop", &C::StayOnTop, &C::SetStayOnTop, false),
       EnumProperty<C>("VSync", FullScreenVSyncNames, &C::VSync, &C::SetVSync, vsmSync),
       IntegerProperty<C>("RefreshRate", &C::RefreshRate, &C::SetRefreshRate),
       IntegerProperty<C>("Cursor", &C::Cursor, &C::SetCursor, crDefault),
       ObjectProperty<C>("PopupMenu", &C::PopupMenu, &C::SetPopupMenu),
       IntegerProperty<C>("ScreenMode", &C::ScreenMode, nullptr),
       BooleanProperty<C>("NoRender", &C::NoRender, &C::SetNoRender)});
  return M;
}

TQVRFullScreenViewer::TQVRFullScreenViewer(TComponent* AOwner) : TQVRNonVisualViewer(AOwner)
{
  SetWidth(800);
  SetHeight(600);
  // The swap interval belongs to the current OpenGL context, so it is set from the buffer's frame
  // event.
  Buffer()->OnViewerFrame = [this](TPersistent*) { ApplyVSync(); };
}

TQVRFullScreenViewer::~TQVRFullScreenViewer()
{
  // Set first, so that a paint arriving during the teardown renders nothing.
  FNoRender = true;
  // An exception that left the destructor would end the program, so a failure to leave full screen
  // is logged instead.
  try {
    SetActive(false);
  } catch (const Exception& E) {
    DebugErrorLog("Leaving full screen failed: " + E.Message());
  }
  // The form can outlive the viewer, and its paint and close handlers capture this, so they must
  // be taken off.
  SetForm(nullptr);
  SetPopupMenu(nullptr);
}

void TQVRFullScreenViewer::ApplyVSync()
{
  SetGLSwapInterval(FVSync);
}

void TQVRFullScreenViewer::BufferChanged(TPersistent*)
{
  // A change reported during rendering asks for no new paint, otherwise each frame could request
  // the next one.
  if (FForm && !Buffer()->Rendering())
    FForm->Invalidate();
}

Integer TQVRFullScreenViewer::RequiredMode() const
{
  // The rate plays no part in the choice; TrySwitch applies it. The entry may be larger than
  // asked: 800 x 600 finds 1024 x 768 when nothing closer is listed.
  return FindDisplayMode(Width(), Height(), ScreenDepthBits[FScreenDepth], 0);
}

// An exact comparison of size and depth, unlike the "at least" search of RequiredMode. The refresh
// rate is not compared, and without a driver the answer is false.
bool TQVRFullScreenViewer::ScreenHasMode() const
{
  const TDisplayModeDriver* Driver = DisplayModeDriver();
  if (!Driver)
    return false;
  const TDisplayMode Screen = Driver->CurrentMode();
  return Screen.Width == Width() && Screen.Height == Height() && Screen.BitsPerPixel == ScreenDepthBits[FScreenDepth];
}

// AIndex must be a valid entry, because a refusal reads its description from the table; the
// callers turn 0 away first.
bool TQVRFullScreenViewer::TrySwitch(Integer AIndex)
{
  if (SwitchDisplayMode(AIndex, FRefreshRate))
    return true;
  // Why: the display refused, so the desktop mode stays in force and nothing is to be restored.
  DebugErrorLog("The display refused the video mode " + DisplayModes()[size_t(AIndex)].Description +
                ": the desktop mode stays in force");
  return false;
}

// With the mode in force the viewport is Width x Height. After a refusal the screen keeps another
// size, so the form's client area decides, unless there is no form or one of its sides is 0.
void TQVRFullScreenViewer::FitViewport(bool AModeInForce)
{
  if (!AModeInForce && FForm && FForm->ClientWidth() > 0 && FForm->ClientHeight() > 0)
    Buffer()->SetViewportSize(FForm->ClientWidth(), FForm->ClientHeight());
  else
    Buffer()->SetViewportSize(Width(), Height());
}

// The checks for a surface and a mode come before any change to the screen or form, so those
// failures leave the desktop as it was.
void TQVRFullScreenViewer::EnterFullScreen()
{
  if (!FForm)
    return;
  TGLSurface* Surface = FForm->Surface();
  if (!Surface)
    throw Exception("The full-screen form cannot show OpenGL");
  const Integer Index = RequiredMode();
  if (Index == 0)
    throw Exception("Unsupported video mode");
  bool InForce = true;
  if (ScreenHasMode()) {
    // The screen already shows the wanted mode, so leaving must not restore anything.
    FModeSwitched = false;
  } else {
    FModeSwitched = TrySwitch(Index);
    InForce = FModeSwitched;
  }
  FForm->SetCursor(FCursor);
  FForm->SetBounds(0, 0, Width(), Height());
  BindFormEvents();
  FForm->SetFullScreen(true);
  FForm->SetVisible(true);
  // Comes after the form is full-screen and visible, because a refused mode makes it read the
  // client size.
  FitViewport(InForce);
  Buffer()->SetupContext(Surface, false);
  // DoPaint renders only while this is true, so a paint triggered by showing the form above is not
  // rendered before the context exists. The Invalidate below asks for the first frame.
  FActive = true;
  FForm->Invalidate();
}

void TQVRFullScreenViewer::LeaveFullScreen()
{
  // Even when releasing the context fails, the desktop mode comes back. FActive then stays true,
  // so SetActive(false) can be tried again.
  try {
    Buffer()->ReleaseContext();
  } catch (...) {
    if (FModeSwitched)
      RestoreDesktopDisplayMode();
    FModeSwitched = false;
    throw;
  }
  if (FModeSwitched)
    RestoreDesktopDisplayMode();
  FModeSwitched = false;
  if (FForm)
    FForm->SetFullScreen(false);
  FActive = false;
}

void TQVRFullScreenViewer::SetActive(bool AValue)
{
  if (AValue == FActive)
    return;
  if (AValue)
    EnterFullScreen();
  else
    LeaveFullScreen();
}

void TQVRFullScreenViewer::BufferStructureChanged(TPersistent*)
{
  // Inside BeginUpdate and EndUpdate the change is held back; the outermost EndUpdate calls this
  // again with the final settings.
  if (!FActive || FUpdateCount > 0)
    return;
  const Integer Index = RequiredMode();
  if (Index == 0)
    throw Exception("Unsupported video mode");
  // Why ModeSwitched stays: a mode put in force earlier is what the screen shows now, and leaving
  // must still bring the desktop mode back.
  if (ScreenHasMode())
    return;
  const bool Switched = TrySwitch(Index);
  FModeSwitched = FModeSwitched || Switched;
  if (FForm && Switched)
    FForm->SetBounds(0, 0, Width(), Height());
  FitViewport(Switched);
}

void TQVRFullScreenViewer::EndUpdate()
{
  // The count stops at 0, so a surplus EndUpdate cannot make it negative and upset later pairs.
  if (FUpdateCount > 0)
    --FUpdateCount;
  if (FUpdateCount == 0 && FActive)
    BufferStructureChanged(this);
}

void TQVRFullScreenViewer::AdoptScreenResolution()
{
  const TDisplayModeDriver* Driver = DisplayModeDriver();
  if (!Driver)
    return;
  const TDisplayMode Screen = Driver->CurrentMode();
  // SetScreenDepth calls BufferStructureChanged, and the count holds that back until width, height
  // and depth all match the screen.
  BeginUpdate();
  try {
    SetWidth(Screen.Width);
    SetHeight(Screen.Height);
    switch (Screen.BitsPerPixel) {
      case 8: SetScreenDepth(sd8bits); break;
      case 16: SetScreenDepth(sd16bits); break;
      case 24: SetScreenDepth(sd24bits); break;
      // Depths without a value of their own, such as 15 bits, become 32.
      default: SetScreenDepth(sd32bits); break;
    }
    if (FActive && FForm)
      FForm->SetVisible(true);
  } catch (...) {
    // The count must be balanced on failure too, or later changes would stay held back.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TQVRFullScreenViewer::SelectScreenMode(Integer AIndex)
{
  // Kept even when the viewer is inactive or the index is out of range; in those cases no switch
  // follows.
  FScreenMode = AIndex;
  if (!FActive || !FForm || AIndex <= 0 || AIndex >= Integer(DisplayModes().size()))
    return;
  BeginUpdate();
  try {
    // A rate of 0 takes the entry's own. A refusal does not clear FModeSwitched, as a mode
    // switched to earlier must still be undone on leaving.
    if (SwitchDisplayMode(AIndex, 0))
      FModeSwitched = true;
    else
      DebugErrorLog("The display refused the video mode " + DisplayModes()[size_t(AIndex)].Description);
    const TQVRDisplayMode& M = DisplayModes()[size_t(AIndex)];
    SetWidth(M.Width);
    SetHeight(M.Height);
    // TrySwitch passes this rate on, so a later switch asks for the same one, capped at the new
    // entry's.
    FRefreshRate = M.MaxFrequency;
    FForm->SetBounds(0, 0, Width(), Height());
    FForm->SetVisible(true);
    FitViewport(FModeSwitched);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TQVRFullScreenViewer::Render(TQVRBaseSceneObject* ABaseObject)
{
  if (!EnsureGLLibraries() || FNoRender)
    return;
  if (!Buffer()->HasContext())
    Buffer()->SetupContext(nullptr, false);
  // The context is tested again because the setup above may not have produced one.
  if (Buffer()->HasContext() && Width() > 0 && Height() > 0)
    Buffer()->Render(ABaseObject);
}

void TQVRFullScreenViewer::SetForm(TViewWindow* AForm)
{
  if (AForm == FForm)
    return;
  if (FForm) {
    // The old form must lose its handlers before it is let go, since they lead back to this
    // viewer. Its menu is removed only if it is still the viewer's own.
    AssignFormEvents(FForm, false);
    if (FForm->PopupMenu == FPopupMenu)
      FForm->PopupMenu = nullptr;
  }
  FForm = AForm;
  if (!FForm)
    return;
  // Only the appearance is passed on here; the event handlers are bound by BindFormEvents when
  // full screen is entered.
  FForm->SetStayOnTop(FStayOnTop);
  FForm->SetCursor(FCursor);
  // Why: a menu set before the form was attached reaches it here, else it never would.
  FForm->PopupMenu = FPopupMenu;
}

void TQVRFullScreenViewer::SetScreenDepth(TQVRScreenDepth AValue)
{
  if (AValue == FScreenDepth)
    return;
  FScreenDepth = AValue;
  BufferStructureChanged(this);
}

void TQVRFullScreenViewer::SetStayOnTop(bool AValue)
{
  if (AValue == FStayOnTop)
    return;
  FStayOnTop = AValue;
  if (FForm)
    FForm->SetStayOnTop(AValue);
  BufferStructureChanged(this);
}

void TQVRFullScreenViewer::SetCursor(TCursor AValue)
{
  if (AValue == FCursor)
    return;
  FCursor = AValue;
  if (FForm)
    FForm->SetCursor(AValue);
}

void TQVRFullScreenViewer::SetPopupMenu(TPopupMenu* AValue)
{
  if (ReplaceWatchedComponent(this, FPopupMenu, AValue) && FForm)
    FForm->PopupMenu = AValue;
}

void TQVRFullScreenViewer::Notification(TComponent* AComponent, TOperation AOperation)
{
  // Going through SetPopupMenu clears the form's pointer along with the viewer's, so neither keeps
  // a menu that is being removed.
  if (AOperation == opRemove && AComponent == FPopupMenu)
    SetPopupMenu(nullptr);
  TQVRNonVisualViewer::Notification(AComponent, AOperation);
}

void TQVRFullScreenViewer::BindFormEvents()
{
  if (FForm)
    AssignFormEvents(FForm, true);
}

// The form is given the handlers as they are at this moment, so one changed later reaches it at
// the next BindFormEvents. Painting and the close query go through the viewer, which has work of
// its own to do there.
void TQVRFullScreenViewer::AssignFormEvents(TViewWindow* AForm, bool ABind)
{
  AForm->OnMouseDown = ABind ? FOnMouseDown : nullptr;
  AForm->OnMouseUp = ABind ? FOnMouseUp : nullptr;
  AForm->OnMouseMove = ABind ? FOnMouseMove : nullptr;
  AForm->OnMouseWheel = ABind ? FOnMouseWheel : nullptr;
  AForm->OnClick = ABind ? FOnClick : nullptr;
  AForm->OnDblClick = ABind ? FOnDblClick : nullptr;
  AForm->OnClose = ABind ? FOnClose : nullptr;
  AForm->OnKeyUp = ABind ? FOnKeyUp : nullptr;
  AForm->OnKeyDown = ABind ? FOnKeyDown : nullptr;
  AForm->OnKeyPress = ABind ? FOnKeyPress : nullptr;
  AForm->OnPaint = nullptr;
  AForm->OnCloseQuery = nullptr;
  if (!ABind)
    return;
  AForm->OnPaint = [this](TPersistent* ASender) { DoPaint(ASender); };
  AForm->OnCloseQuery = [this](TPersistent* ASender, bool& ACanClose) { DoCloseQuery(ASender, ACanClose); };
}

void TQVRFullScreenViewer::DoCloseQuery(TPersistent* ASender, bool& ACanClose)
{
  // The user's handler goes first because it can forbid closing; full screen is left only if
  // closing is still allowed afterwards.
  if (FOnCloseQuery)
    FOnCloseQuery(ASender, ACanClose);
  if (ACanClose && FActive)
    LeaveFullScreen();
}

void TQVRFullScreenViewer::DoPaint(TPersistent*)
{
  // The handler also runs while the viewer is inactive; rendering needs FActive, which is read
  // after the handler and so reflects any change it made.
  if (OnPaint)
    OnPaint(this);
  if (FActive)
    Render(nullptr);
}
