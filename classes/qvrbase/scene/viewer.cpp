// viewer.cpp - the game viewer.
#include "qvrbase/scene/viewer.h"

#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/full_screen_viewer.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_viewer.h"
#include "qvrbase/scene/textures.h"
#include "rtl/class_registry.h"

namespace {

// The engine's global filtering quality: the project file and the editor set it, imposter
// textures take their anisotropy from it (textures keep a quality of their own).
TQVRTextureFilteringQuality GlobalTextureFilteringQuality = tfNone;

// The names stand in the order of the TXViewerMode values, so index 2 is vmFullScreen. A new mode
// needs its name at the same position.
const std::vector<String> ViewerModeNames = {"vmNone", "vmWindow", "vmFullScreen", "vmMemory"};
const std::vector<String> ViewerVSyncNames = {"vsmSync", "vsmNoSync"};
const std::vector<String> ViewerAlignNames = {"alNone", "alTop", "alBottom", "alLeft", "alRight", "alClient", "alCustom"};
const std::vector<String> ViewerAntiAliasingNames = {"aaDefault", "aaNone", "aa2x", "aa2xHQ", "aa4x", "aa4xHQ"};

}  // namespace

// One value serves the whole program, not one viewer: every TXViewer reads and writes it through
// its TextureFilteringQuality property.
TQVRTextureFilteringQuality TextureFilteringQuality()
{
  return GlobalTextureFilteringQuality;
}

void SetTextureFilteringQuality(TQVRTextureFilteringQuality AValue)
{
  GlobalTextureFilteringQuality = AValue;
}

const TMetaClass& TXViewer::StaticClass()
{
  using C = TXViewer;
  // The table is built on the first call and shared by every later one. The three viewers are
  // published with a null setter, because the constructor makes them and nothing may replace them.
  static const TMetaClass M("TXViewer", &TComponent::StaticClass(), FactoryOf<C>(),
                            {ObjectProperty<C>("FullScreenViewer", &C::FullScreenViewer, nullptr),
                             ObjectProperty<C>("WindowViewer", &C::WindowViewer, nullptr),
                             ObjectProperty<C>("MemoryViewer", &C::MemoryViewer, nullptr),
                             EnumProperty<C>("ViewerMode", ViewerModeNames, &C::ViewerMode, &C::SetViewerMode, vmNone),
                             [] {
                               // The active viewer's buffer: that viewer streams it.
                               TPropInfo P = ObjectProperty<C>("Buffer", &C::Buffer, nullptr);
                               P.Stored = [](const TPersistent&) { return false; };
                               return P;
                             }(),
                             ObjectProperty<C>("Camera", &C::Camera, &C::SetCamera),
                             EnumProperty<C>("VSyncMode", ViewerVSyncNames, &C::VSyncMode, &C::SetVSyncMode, vsmNoSync),
                             IntegerProperty<C>("RefreshRate", &C::RefreshRate, &C::SetRefreshRate),
                             IntegerProperty<C>("Cursor", &C::Cursor, &C::SetCursor),
                             BooleanProperty<C>("StayOnTop", &C::StayOnTop, &C::SetStayOnTop),
                             IntegerProperty<C>("Width", &C::Width, &C::SetWidth),
                             IntegerProperty<C>("Height", &C::Height, &C::SetHeight),
                             IntegerProperty<C>("Left", &C::Left, &C::SetLeft),
                             IntegerProperty<C>("Top", &C::Top, &C::SetTop),
                             EnumProperty<C>("Align", ViewerAlignNames, &C::Align, &C::SetAlign),
                             EnumProperty<C>("TextureFilteringQuality",
                                             std::vector<String>(std::begin(TextureFilteringQualityNames),
                                                                 std::end(TextureFilteringQualityNames)),
                                             &C::GetTextureFilteringQuality, &C::SetTextureFilteringQuality, tfNone),
                             EnumProperty<C>("AntiAliasing", ViewerAntiAliasingNames, &C::AntiAliasing, &C::SetAntiAliasing),
                             [] {
                               TPropInfo P = EnumProperty<C>("DirectAntiAliasing", ViewerAntiAliasingNames,
                                                             &C::DirectAntiAliasing, &C::SetDirectAntiAliasing);
                               P.Stored = [](const TPersistent&) { return false; };   // the same field as AntiAliasing
                               return P;
                             }()});
  return M;
}

// The three viewers exist from here until FreeViewers, with the mode at vmNone. The setters below
// can therefore fill all of them before one is chosen, and no window is made again while they run.
TXViewer::TXViewer(TComponent* AOwner)
  : TComponent(AOwner),
    FFullScreenViewer(std::make_unique<TQVRFullScreenViewer>(nullptr)),
    FWindowViewer(std::make_unique<TQVRSceneViewer>(nullptr)),
    FMemoryViewer(std::make_unique<TQVRMemoryViewer>(nullptr))
{
  // In vmNone no viewer may show; SetViewerMode shows the window viewer when vmWindow is entered.
  FWindowViewer->SetVisible(false);
  SetVSyncMode(vsmNoSync);
  SetWidth(800);
  SetHeight(600);
  // This writes the program-wide quality, so constructing another TXViewer puts it back to tfNone
  // for the existing ones too.
  SetTextureFilteringQuality(tfNone);
  // Buffer() is nullptr while the mode is vmNone, so only FAntiAliasing is set here. SetViewerMode
  // hands it to a buffer later.
  SetDirectAntiAliasing(aaDefault);
}

TXViewer::~TXViewer()
{
  // Harmless after an earlier explicit FreeViewers: the full-screen viewer is tested for null, and
  // resetting an empty pointer does nothing.
  FreeViewers();
  if (FCamera)
    FCamera->RemoveFreeNotification(this);
}

void TXViewer::FreeViewers()
{
  // The mode goes first, so that Buffer(), Width() and Render() answer as in vmNone and do not
  // reach for a viewer that is being freed.
  FViewerMode = vmNone;
  if (FFullScreenViewer) {
    // Full screen is left while the viewer still exists, before its memory goes.
    FFullScreenViewer->SetActive(false);
    FFullScreenViewer.reset();
  }
  FWindowViewer.reset();
  FMemoryViewer.reset();
}

void TXViewer::Notification(TComponent* AComponent, TOperation AOperation)
{
  // The camera is not owned and may be destroyed first. Dropping the pointer here keeps later mode
  // changes and the destructor from using a dead camera.
  if (AOperation == opRemove && AComponent == FCamera)
    FCamera = nullptr;
  TComponent::Notification(AComponent, AOperation);
}

// ---- mode ----

void TXViewer::SetViewerMode(TXViewerMode AMode)
{
  // Choosing the current mode again does nothing, so nothing is detached or made again. A null
  // window viewer means FreeViewers has run; the mode then stays vmNone for good.
  if (AMode == FViewerMode || !FWindowViewer)
    return;
  // The old viewer loses the camera before it is hidden or deactivated, so the camera is attached
  // to the new viewer only after the old one has let go.
  switch (FViewerMode) {
    case vmWindow:
      FWindowViewer->SetCamera(nullptr);
      FWindowViewer->Hide();
      break;
    case vmFullScreen:
      FFullScreenViewer->SetCamera(nullptr);
      FFullScreenViewer->SetActive(false);
      break;
    case vmMemory:
      FMemoryViewer->SetCamera(nullptr);
      break;
    case vmNone:
      break;
  }
  // The new mode must be set before the next steps: BindEvents routes by it, and Handle() would
  // still return the full-screen form's handle when coming from vmFullScreen.
  FViewerMode = AMode;
  BindEvents();
  switch (AMode) {
    case vmWindow:
      // SetAntiAliasing and SetDirectAntiAliasing reach only the buffer active at the time, so a
      // value set in another mode arrives here. The direct setter is enough, as RecreateWindow
      // follows.
      if (FWindowViewer->Buffer()->AntiAliasing() != FAntiAliasing)
        FWindowViewer->Buffer()->SetDirectAntiAliasing(FAntiAliasing);
      FWindowViewer->SetVSync(FVSyncMode);
      // The parent must be known before the window is made again, and the camera comes last, once
      // the window is there and shown.
      FWindowViewer->SetParentWindow(Handle());
      FWindowViewer->RecreateWindow();
      FWindowViewer->Show();
      FWindowViewer->SetCamera(FCamera);
      break;
    case vmFullScreen:
      if (FFullScreenViewer->Buffer()->AntiAliasing() != FAntiAliasing)
        FFullScreenViewer->Buffer()->SetDirectAntiAliasing(FAntiAliasing);
      // Swap interval, form, camera and resolution are all in place before SetActive(true) enters
      // full screen.
      FFullScreenViewer->SetVSync(FVSyncMode);
      FFullScreenViewer->SetForm(FForm);
      FFullScreenViewer->SetCamera(FCamera);
      FFullScreenViewer->AdoptScreenResolution();
      FFullScreenViewer->SetActive(true);
      break;
    case vmMemory:
      // The memory viewer takes only the camera; antialiasing and swap interval are not passed to
      // it.
      FMemoryViewer->SetCamera(FCamera);
      break;
    case vmNone:
      break;
  }
}

void TXViewer::BindEvents()
{
  if (!FWindowViewer)
    return;
  // Why this order: the full-screen viewer binds its form's events, and its form may be the host form.
  if (FViewerMode == vmFullScreen) {
    GiveFormEvents(false);
    GiveWindowViewerEvents(false);
    GiveFullScreenEvents(true);
  } else {
    // Outside vmFullScreen the full-screen side is cleared first, so handlers given to a shared
    // form afterwards survive. In vmNone and vmMemory both later calls get false, and no viewer or
    // form keeps a handler.
    GiveFullScreenEvents(false);
    GiveWindowViewerEvents(FViewerMode == vmWindow);
    GiveFormEvents(FViewerMode == vmWindow);
  }
}

// Mouse enter and leave are not passed on here, so those two events reach the project only in
// vmWindow.
void TXViewer::GiveFullScreenEvents(bool AGive)
{
  TQVRFullScreenViewer& F = *FFullScreenViewer;
  F.SetOnMouseDown(AGive ? FOnMouseDown : nullptr);
  F.SetOnMouseUp(AGive ? FOnMouseUp : nullptr);
  F.SetOnMouseMove(AGive ? FOnMouseMove : nullptr);
  F.SetOnMouseWheel(AGive ? FOnMouseWheel : nullptr);
  F.SetOnClick(AGive ? FOnClick : nullptr);
  F.SetOnDblClick(AGive ? FOnDblClick : nullptr);
  F.SetOnCloseQuery(AGive ? FOnCloseQuery : nullptr);
  F.SetOnClose(AGive ? FOnClose : nullptr);
  F.SetOnKeyUp(AGive ? FOnKeyUp : nullptr);
  F.SetOnKeyDown(AGive ? FOnKeyDown : nullptr);
  F.SetOnKeyPress(AGive ? FOnKeyPress : nullptr);
}

// The wheel, key and close events are missing here because GiveFormEvents puts them on the host
// form. The two together cover all the stored events in vmWindow.
void TXViewer::GiveWindowViewerEvents(bool AGive)
{
  TQVRSceneViewer& W = *FWindowViewer;
  W.OnMouseLeave = AGive ? FOnMouseLeave : nullptr;
  W.OnMouseEnter = AGive ? FOnMouseEnter : nullptr;
  W.OnClick = AGive ? FOnClick : nullptr;
  W.OnDblClick = AGive ? FOnDblClick : nullptr;
  W.OnMouseDown = AGive ? FOnMouseDown : nullptr;
  W.OnMouseMove = AGive ? FOnMouseMove : nullptr;
  W.OnMouseUp = AGive ? FOnMouseUp : nullptr;
}

// The form's six handlers are overwritten at each BindEvents, with null outside vmWindow, so a
// handler that other code puts directly on the host form does not last.
void TXViewer::GiveFormEvents(bool AGive)
{
  if (!FForm)
    return;
  FForm->OnMouseWheel = AGive ? FOnMouseWheel : nullptr;
  FForm->OnCloseQuery = AGive ? FOnCloseQuery : nullptr;
  FForm->OnClose = AGive ? FOnClose : nullptr;
  FForm->OnKeyUp = AGive ? FOnKeyUp : nullptr;
  FForm->OnKeyDown = AGive ? FOnKeyDown : nullptr;
  FForm->OnKeyPress = AGive ? FOnKeyPress : nullptr;
}

// Callers must expect nullptr: in vmNone, and after FreeViewers, there is no active buffer.
TQVRSceneBuffer* TXViewer::Buffer() const
{
  switch (FViewerMode) {
    case vmWindow: return FWindowViewer->Buffer();
    case vmFullScreen: return FFullScreenViewer->Buffer();
    case vmMemory: return FMemoryViewer->Buffer();
    default: return nullptr;
  }
}

void TXViewer::SetCamera(TQVRCamera* AValue)
{
  // The free notification is moved only on a real change, which keeps one registration per camera.
  // The attaching below runs even for the same camera.
  if (AValue != FCamera) {
    if (FCamera)
      FCamera->RemoveFreeNotification(this);
    FCamera = AValue;
    if (FCamera)
      FCamera->FreeNotification(this);
  }
  if (!FWindowViewer)
    return;
  // Both are detached first, so an inactive viewer holds no camera. The memory viewer needs no
  // such step, as SetViewerMode already cleared its camera on leaving vmMemory.
  FWindowViewer->SetCamera(nullptr);
  FFullScreenViewer->SetCamera(nullptr);
  switch (FViewerMode) {
    case vmWindow: FWindowViewer->SetCamera(FCamera); break;
    case vmFullScreen: FFullScreenViewer->SetCamera(FCamera); break;
    case vmMemory: FMemoryViewer->SetCamera(FCamera); break;
    case vmNone: break;
  }
}

void* TXViewer::Handle() const
{
  // In this mode the host handle given to SetHandle stays in FHandle and is returned again once
  // full screen is left.
  if (FViewerMode == vmFullScreen)
    return FFullScreenViewer->GetFormHandle();
  return FHandle;
}

// Outside vmWindow the handle is only remembered; SetViewerMode passes it on when the window
// viewer becomes active.
void TXViewer::SetHandle(void* AValue)
{
  FHandle = AValue;
  if (FViewerMode == vmWindow) {
    FWindowViewer->SetParentWindow(AValue);
    FWindowViewer->RecreateWindow();
    BindEvents();
  }
}

void TXViewer::SetForm(TViewWindow* AValue)
{
  // The old form keeps none of our handlers.
  if (FForm != AValue)
    GiveFormEvents(false);
  // The form is not owned and is used at every BindEvents, so it must stay alive until SetForm
  // gets another form or nullptr.
  FForm = AValue;
  BindEvents();
}

// ---- settings ----

Integer TXViewer::RefreshRate() const { return FFullScreenViewer->RefreshRate(); }

void TXViewer::SetRefreshRate(Integer AValue) { FFullScreenViewer->SetRefreshRate(AValue); }

// vmNone and vmMemory report crDefault, whatever SetCursor was given.
TCursor TXViewer::Cursor() const
{
  switch (FViewerMode) {
    case vmFullScreen: return FFullScreenViewer->Cursor();
    case vmWindow: return FWindowViewer->Cursor();
    default: return crDefault;
  }
}

void TXViewer::SetCursor(TCursor AValue)
{
  // Both viewers get the cursor, so it holds across a switch between window and full screen.
  FFullScreenViewer->SetCursor(AValue);
  FWindowViewer->SetCursor(AValue);
}

bool TXViewer::StayOnTop() const { return FFullScreenViewer->StayOnTop(); }

void TXViewer::SetStayOnTop(bool AValue) { FFullScreenViewer->SetStayOnTop(AValue); }

void TXViewer::SetVSyncMode(TVSyncMode AValue)
{
  // Both viewers take the value at once, and the field lets SetViewerMode pass it again on
  // activation.
  FWindowViewer->SetVSync(AValue);
  FFullScreenViewer->SetVSync(AValue);
  FVSyncMode = AValue;
}

void TXViewer::SetAntiAliasing(TQVRAntiAliasing AValue)
{
  // An unchanged value leaves the buffer alone, which spares the context from being made again.
  // With no active buffer the value just waits in the field.
  if (TQVRSceneBuffer* B = Buffer(); B && B->AntiAliasing() != AValue)
    B->SetAntiAliasing(AValue);
  FAntiAliasing = AValue;
}

void TXViewer::SetDirectAntiAliasing(TQVRAntiAliasing AValue)
{
  if (TQVRSceneBuffer* B = Buffer(); B && B->AntiAliasing() != AValue)
    B->SetDirectAntiAliasing(AValue);
  FAntiAliasing = AValue;
}

TNotifyEvent TXViewer::BeforeRender() const
{
  // The caller gets a copy, so changing it does not alter the buffer's event; SetBeforeRender does
  // that.
  const TQVRSceneBuffer* B = Buffer();
  return B ? B->BeforeRender : TNotifyEvent();
}

void TXViewer::SetBeforeRender(TNotifyEvent AValue)
{
  // The first assignment copies and the second moves. In the other order the window viewer would
  // receive an emptied event. SetPostRender and SetAfterRender follow the same rule.
  FWindowViewer->Buffer()->BeforeRender = AValue;
  FFullScreenViewer->Buffer()->BeforeRender = std::move(AValue);
}

TNotifyEvent TXViewer::PostRender() const
{
  const TQVRSceneBuffer* B = Buffer();
  return B ? B->PostRender : TNotifyEvent();
}

void TXViewer::SetPostRender(TNotifyEvent AValue)
{
  FWindowViewer->Buffer()->PostRender = AValue;
  FFullScreenViewer->Buffer()->PostRender = std::move(AValue);
}

TNotifyEvent TXViewer::AfterRender() const
{
  const TQVRSceneBuffer* B = Buffer();
  return B ? B->AfterRender : TNotifyEvent();
}

void TXViewer::SetAfterRender(TNotifyEvent AValue)
{
  FWindowViewer->Buffer()->AfterRender = AValue;
  FFullScreenViewer->Buffer()->AfterRender = std::move(AValue);
}

// ---- size and place ----

Integer TXViewer::Width() const
{
  return ActiveSize(true);
}

Integer TXViewer::Height() const
{
  return ActiveSize(false);
}

// The size comes from the active viewer and not from a stored field, so right after the
// constructor has set 800 by 600 Width() still gives 0, the mode being vmNone.
Integer TXViewer::ActiveSize(bool AWidth) const
{
  switch (FViewerMode) {
    case vmWindow: return AWidth ? FWindowViewer->Width() : FWindowViewer->Height();
    case vmFullScreen: return AWidth ? FFullScreenViewer->Width() : FFullScreenViewer->Height();
    case vmMemory: return AWidth ? FMemoryViewer->Width() : FMemoryViewer->Height();
    default: return 0;
  }
}

void TXViewer::SetWidth(Integer AValue)
{
  // All three are set, so a viewer activated later already has the size. The window is made again
  // only after its new width is in place.
  FWindowViewer->SetWidth(AValue);
  FFullScreenViewer->SetWidth(AValue);
  FMemoryViewer->SetWidth(AValue);
  if (FViewerMode == vmWindow)
    FWindowViewer->RecreateWindow();
}

void TXViewer::SetHeight(Integer AValue)
{
  FWindowViewer->SetHeight(AValue);
  FFullScreenViewer->SetHeight(AValue);
  FMemoryViewer->SetHeight(AValue);
  if (FViewerMode == vmWindow)
    FWindowViewer->RecreateWindow();
}

// Left, Top and Align belong to the window viewer alone and are read and set there in any mode.
Integer TXViewer::Left() const { return FWindowViewer->Left(); }

void TXViewer::SetLeft(Integer AValue) { FWindowViewer->SetLeft(AValue); }

Integer TXViewer::Top() const { return FWindowViewer->Top(); }

void TXViewer::SetTop(Integer AValue) { FWindowViewer->SetTop(AValue); }

TAlign TXViewer::Align() const { return FWindowViewer->Align(); }

void TXViewer::SetAlign(TAlign AValue) { FWindowViewer->SetAlign(AValue); }

// ---- frames ----

void TXViewer::Invalidate()
{
  if (FViewerMode == vmWindow)
    FWindowViewer->Invalidate();
}

bool TXViewer::PickGroundPoint(Integer AX, Integer AY, TVector4f& APoint) const
{
  const TQVRSceneBuffer* B = Buffer();
  if (!B)
    return false;
  // The buffer counts rows from the bottom, so the row is turned over: with a height of 600, AY =
  // 100 becomes 500. Height() and Buffer() both follow the mode, so they speak of the same viewer.
  return B->IntersectScreenRayWithHeightPlane({Single(AX), Single(Height() - AY), 0, 0}, APoint, 0);
}

// The mode is a parameter so that a pair can enclose a mode change: BeginUpdateOf(vmFullScreen),
// SetViewerMode(vmFullScreen), EndUpdateOf(vmFullScreen). BeginUpdate and EndUpdate use the
// current mode and would reach different viewers there.
void TXViewer::BeginUpdateOf(TXViewerMode AMode)
{
  switch (AMode) {
    case vmWindow: FWindowViewer->BeginUpdate(); break;
    case vmFullScreen: FFullScreenViewer->BeginUpdate(); break;
    case vmMemory: FMemoryViewer->Buffer()->BeginUpdate(); break;
    case vmNone: break;
  }
}

// Must get the same mode as its BeginUpdateOf, or one viewer stays held and another is released
// without a begin.
void TXViewer::EndUpdateOf(TXViewerMode AMode)
{
  switch (AMode) {
    case vmWindow: FWindowViewer->EndUpdate(); break;
    case vmFullScreen: FFullScreenViewer->EndUpdate(); break;
    case vmMemory: FMemoryViewer->Buffer()->EndUpdate(); break;
    case vmNone: break;
  }
}

void TXViewer::Render(TQVRBaseSceneObject* ABaseObject)
{
  switch (FViewerMode) {
    // The window viewer's frame is drawn straight through its buffer, while the other two go
    // through their own Render. In vmNone no frame is drawn.
    case vmWindow: FWindowViewer->Buffer()->Render(ABaseObject); break;
    case vmFullScreen: FFullScreenViewer->Render(ABaseObject); break;
    case vmMemory: FMemoryViewer->Render(ABaseObject); break;
    case vmNone: break;
  }
}
