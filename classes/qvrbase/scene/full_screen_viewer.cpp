// full_screen_viewer.cpp - the video-mode table and the full-screen viewer.
#include "qvrbase/scene/full_screen_viewer.h"

#include "qvrbase/core/debug_log.h"
#include "qvrbase/scene/opengl.h"
#include "rtl/class_registry.h"
#include "rtl/format.h"

namespace {

std::vector<TVideoMode>& VideoModes()
{
  static std::vector<TVideoMode> Modes;
  return Modes;
}

Integer ModeInForce = 0;

// When the program ends, a mode still in force gives way to the desktop's. Made with the table, after
// the driver it calls, so that it goes before the driver does.
struct TDisplayModesEnd
{
  ~TDisplayModesEnd()
  {
    if (ModeInForce != 0 && DisplayModeDriver())
      DisplayModeDriver()->RestoreDesktopMode();
    ModeInForce = 0;
  }
};

String ModeDescription(Integer AWidth, Integer AHeight, Integer ABits)
{
  return Format("%d x %d, %d bpp", AWidth, AHeight, ABits);
}

constexpr Integer ScreenDepthBits[] = {8, 16, 24, 32};

const std::vector<String> ScreenDepthNames = {"sd8bits", "sd16bits", "sd24bits", "sd32bits"};
const std::vector<String> FullScreenVSyncNames = {"vsmSync", "vsmNoSync"};

const bool FullScreenViewerRegistered = (RegisterClass(&TQVRFullScreenViewer::StaticClass()), true);

}  // namespace

// ---- video modes ----

void CollectDisplayModes()
{
  std::vector<TVideoMode>& Modes = VideoModes();
  if (!Modes.empty())
    return;
  TDisplayModeDriver* Driver = DisplayModeDriver();
  static TDisplayModesEnd End;
  TVideoMode Desktop;
  if (Driver) {
    const TDisplayMode M = Driver->CurrentMode();
    Desktop.Width = Word(M.Width);
    Desktop.Height = Word(M.Height);
    Desktop.ColorDepth = Byte(M.BitsPerPixel);
    Desktop.RefreshRate = Byte(M.RefreshRate);
  }
  Desktop.Description = "default";
  Modes.push_back(Desktop);
  if (!Driver)
    return;
  TDisplayMode M;
  for (Integer I = 0; Integer(Modes.size()) < MaxVideoModes && Driver->EnumMode(I, M); ++I)
    AddDisplayModeIfNew(M);
  if (Driver->TestMode({42, 37, 8, 0}))
    return;
  for (const auto& [Width, Height] : {std::pair{320, 200}, std::pair{400, 300}, std::pair{512, 384}})
    for (const Integer Bits : {8, 15, 16, 24, 32})
      AddDisplayModeIfNew({Width, Height, Bits, 0});
}

void AddDisplayModeIfNew(const TDisplayMode& AMode)
{
  std::vector<TVideoMode>& Modes = VideoModes();
  if (Integer(Modes.size()) >= MaxVideoModes)
    return;
  for (size_t I = 1; I < Modes.size(); ++I)
    if (Modes[I].ColorDepth == AMode.BitsPerPixel && Modes[I].Width == AMode.Width &&
        Modes[I].Height == AMode.Height && Modes[I].RefreshRate == AMode.RefreshRate)
      return;
  TDisplayModeDriver* Driver = DisplayModeDriver();
  if (!Driver || !Driver->TestMode(AMode))
    return;
  TVideoMode V;
  V.Width = Word(AMode.Width);
  V.Height = Word(AMode.Height);
  V.ColorDepth = Byte(AMode.BitsPerPixel);
  V.RefreshRate = Byte(AMode.RefreshRate);
  V.Description = ModeDescription(AMode.Width, AMode.Height, AMode.BitsPerPixel);
  Modes.push_back(std::move(V));
}

Integer VideoModeCount()
{
  return Integer(VideoModes().size());
}

const TVideoMode& VideoMode(Integer AIndex)
{
  if (AIndex < 0 || AIndex >= VideoModeCount())
    throw EListError(Format("List index out of bounds (%d)", AIndex));
  return VideoModes()[size_t(AIndex)];
}

Integer FindDisplayMode(Integer AWidth, Integer AHeight, Integer ABits, Integer ARefreshRate)
{
  CollectDisplayModes();
  const std::vector<TVideoMode>& Modes = VideoModes();
  Integer Best = 0;
  Integer BestWidth = 9999, BestHeight = 9999, BestBits = 99;
  for (size_t I = 1; I < Modes.size(); ++I) {
    const TVideoMode& M = Modes[I];
    const Integer DWidth = M.Width - AWidth, DHeight = M.Height - AHeight, DBits = M.ColorDepth - ABits;
    if (DWidth < 0 || DHeight < 0 || DBits < 0 || DWidth > BestWidth || DHeight > BestHeight || DBits > BestBits)
      continue;
    Best = Integer(I);
    BestWidth = DWidth;
    BestHeight = DHeight;
    BestBits = DBits;
    if (ARefreshRate > 0 && M.RefreshRate == ARefreshRate && DWidth == 0 && DHeight == 0 && DBits == 0)
      break;
  }
  return Best;
}

bool SwitchDisplayMode(Integer AIndex, Integer ARefreshRate)
{
  TDisplayModeDriver* Driver = DisplayModeDriver();
  if (!Driver || AIndex <= 0 || AIndex >= VideoModeCount())
    return false;
  const TVideoMode& M = VideoModes()[size_t(AIndex)];
  TDisplayMode Mode{M.Width, M.Height, M.ColorDepth, 0};
  if (ARefreshRate < 1)
    ARefreshRate = M.RefreshRate;
  if (ARefreshRate > 0)
    Mode.RefreshRate = M.RefreshRate > 0 ? std::min<Integer>(ARefreshRate, M.RefreshRate) : ARefreshRate;
  if (!Driver->ChangeMode(Mode))
    return false;
  ModeInForce = AIndex;
  return true;
}

void RestoreDesktopDisplayMode()
{
  if (TDisplayModeDriver* Driver = DisplayModeDriver())
    Driver->RestoreDesktopMode();
  ModeInForce = 0;
}

Integer DisplayModeInForce()
{
  return ModeInForce;
}

void ClearDisplayModes()
{
  VideoModes().clear();
  ModeInForce = 0;
}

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
       BooleanProperty<C>("NoRender", &C::NoRender, &C::SetNoRender)});
  return M;
}

TQVRFullScreenViewer::TQVRFullScreenViewer(TComponent* AOwner) : TQVRNonVisualViewer(AOwner)
{
  SetWidth(800);
  SetHeight(600);
  Buffer()->OnViewerFrame = [this](TPersistent*) { ApplyVSync(); };
}

TQVRFullScreenViewer::~TQVRFullScreenViewer()
{
  FNoRender = true;
  try {
    SetActive(false);
  } catch (const Exception& E) {
    DebugErrorLog("Leaving full screen failed: " + E.Message());
  }
  SetForm(nullptr);
}

void TQVRFullScreenViewer::ApplyVSync()
{
  SetGLSwapInterval(FVSync);
}

void TQVRFullScreenViewer::BufferChanged(TPersistent*)
{
  if (FForm && !Buffer()->Rendering())
    FForm->Invalidate();
}

Integer TQVRFullScreenViewer::RequiredMode() const
{
  return FindDisplayMode(Width(), Height(), ScreenDepthBits[FScreenDepth], 0);
}

bool TQVRFullScreenViewer::ScreenHasMode() const
{
  const TDisplayModeDriver* Driver = DisplayModeDriver();
  if (!Driver)
    return false;
  const TDisplayMode Screen = Driver->CurrentMode();
  return Screen.Width == Width() && Screen.Height == Height() && Screen.BitsPerPixel == ScreenDepthBits[FScreenDepth];
}

bool TQVRFullScreenViewer::TrySwitch(Integer AIndex)
{
  if (SwitchDisplayMode(AIndex, FRefreshRate))
    return true;
  // Why: the display refused, so the desktop mode stays in force and nothing is to be restored.
  DebugErrorLog("The display refused the video mode " + VideoMode(AIndex).Description +
                ": the desktop mode stays in force");
  return false;
}

void TQVRFullScreenViewer::FitViewport(bool AModeInForce)
{
  if (!AModeInForce && FForm && FForm->ClientWidth() > 0 && FForm->ClientHeight() > 0)
    Buffer()->SetViewportSize(FForm->ClientWidth(), FForm->ClientHeight());
  else
    Buffer()->SetViewportSize(Width(), Height());
}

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
  FitViewport(InForce);
  Buffer()->SetupContext(Surface, false);
  FActive = true;
  FForm->Invalidate();
}

void TQVRFullScreenViewer::LeaveFullScreen()
{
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
  BeginUpdate();
  try {
    SetWidth(Screen.Width);
    SetHeight(Screen.Height);
    switch (Screen.BitsPerPixel) {
      case 8: SetScreenDepth(sd8bits); break;
      case 16: SetScreenDepth(sd16bits); break;
      case 24: SetScreenDepth(sd24bits); break;
      default: SetScreenDepth(sd32bits); break;
    }
    if (FActive && FForm)
      FForm->SetVisible(true);
  } catch (...) {
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TQVRFullScreenViewer::SelectScreenMode(Integer AIndex)
{
  FScreenMode = AIndex;
  if (!FActive || !FForm || AIndex <= 0 || AIndex >= VideoModeCount())
    return;
  BeginUpdate();
  try {
    if (SwitchDisplayMode(AIndex, 0))
      FModeSwitched = true;
    else
      DebugErrorLog("The display refused the video mode " + VideoMode(AIndex).Description);
    const TVideoMode& M = VideoMode(AIndex);
    SetWidth(M.Width);
    SetHeight(M.Height);
    FRefreshRate = M.RefreshRate;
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
  if (Buffer()->HasContext() && Width() > 0 && Height() > 0)
    Buffer()->Render(ABaseObject);
}

void TQVRFullScreenViewer::SetForm(TViewWindow* AForm)
{
  if (AForm == FForm)
    return;
  if (FForm)
    UnbindFormEvents(FForm);
  FForm = AForm;
  if (!FForm)
    return;
  FForm->SetStayOnTop(FStayOnTop);
  FForm->SetCursor(FCursor);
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

void TQVRFullScreenViewer::BindFormEvents()
{
  if (!FForm)
    return;
  FForm->OnMouseDown = FOnMouseDown;
  FForm->OnMouseUp = FOnMouseUp;
  FForm->OnMouseMove = FOnMouseMove;
  FForm->OnMouseWheel = FOnMouseWheel;
  FForm->OnClick = FOnClick;
  FForm->OnDblClick = FOnDblClick;
  FForm->OnClose = FOnClose;
  FForm->OnKeyUp = FOnKeyUp;
  FForm->OnKeyDown = FOnKeyDown;
  FForm->OnKeyPress = FOnKeyPress;
  FForm->OnPaint = [this](TPersistent* ASender) { DoPaint(ASender); };
  FForm->OnCloseQuery = [this](TPersistent* ASender, bool& ACanClose) { DoCloseQuery(ASender, ACanClose); };
}

void TQVRFullScreenViewer::UnbindFormEvents(TViewWindow* AForm)
{
  AForm->OnMouseDown = nullptr;
  AForm->OnMouseUp = nullptr;
  AForm->OnMouseMove = nullptr;
  AForm->OnMouseWheel = nullptr;
  AForm->OnClick = nullptr;
  AForm->OnDblClick = nullptr;
  AForm->OnClose = nullptr;
  AForm->OnKeyUp = nullptr;
  AForm->OnKeyDown = nullptr;
  AForm->OnKeyPress = nullptr;
  AForm->OnPaint = nullptr;
  AForm->OnCloseQuery = nullptr;
}

void TQVRFullScreenViewer::DoCloseQuery(TPersistent* ASender, bool& ACanClose)
{
  if (FOnCloseQuery)
    FOnCloseQuery(ASender, ACanClose);
  if (ACanClose && FActive)
    LeaveFullScreen();
}

void TQVRFullScreenViewer::DoPaint(TPersistent*)
{
  if (OnPaint)
    OnPaint(this);
  if (FActive)
    Render(nullptr);
}
