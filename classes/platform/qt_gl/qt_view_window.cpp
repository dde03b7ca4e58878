// qt_view_window.cpp - the Qt view windows, their key table and the Qt display mode.
#include "platform/qt_gl/qt_view_window.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QCursor>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtGui/QScreen>
#include <QtOpenGLWidgets/QOpenGLWidget>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QWidget>

#include <QPointer>
#include <map>

#include "platform/popup_menu.h"
#include "platform/system_cursors.h"
#include "rtl/codepage.h"

namespace {

// Windows virtual-key codes by Qt key. Letters and digits are their own codes; the shifted digits of
// a US keyboard are their digits. Keypad keys (Qt::KeypadModifier) are looked up in QtKeypadTable first.
struct TQtKeyRow { int Key; Word VirtualKey; };
// Row order matters to QtKeyOfVirtualKey, which reads the table backwards and takes the first row
// with a code: VK_TAB gives Key_Tab and not Key_Backtab, VK_OEM_1 gives Key_Semicolon and not
// Key_Colon. Keep the unshifted key ahead of its shifted partner. Read forwards, order does not
// matter, as no Qt key occurs twice.
constexpr TQtKeyRow QtKeyTable[] = {
  {Qt::Key_Escape, VK_ESCAPE}, {Qt::Key_Tab, VK_TAB}, {Qt::Key_Backtab, VK_TAB}, {Qt::Key_Backspace, VK_BACK},
  {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Insert, VK_INSERT},
  {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Pause, VK_PAUSE}, {Qt::Key_Print, VK_SNAPSHOT},
  {Qt::Key_Clear, VK_CLEAR}, {Qt::Key_Home, VK_HOME}, {Qt::Key_End, VK_END}, {Qt::Key_Left, VK_LEFT},
  {Qt::Key_Up, VK_UP}, {Qt::Key_Right, VK_RIGHT}, {Qt::Key_Down, VK_DOWN}, {Qt::Key_PageUp, VK_PRIOR},
  {Qt::Key_PageDown, VK_NEXT}, {Qt::Key_Shift, VK_SHIFT}, {Qt::Key_Control, VK_CONTROL},
  {Qt::Key_Alt, VK_MENU}, {Qt::Key_AltGr, VK_MENU}, {Qt::Key_Meta, VK_LWIN}, {Qt::Key_Super_L, VK_LWIN},
  {Qt::Key_Super_R, VK_RWIN}, {Qt::Key_Menu, VK_APPS}, {Qt::Key_CapsLock, VK_CAPITAL},
  {Qt::Key_NumLock, VK_NUMLOCK}, {Qt::Key_ScrollLock, VK_SCROLL}, {Qt::Key_Help, VK_HELP},
  {Qt::Key_Select, VK_SELECT}, {Qt::Key_Execute, VK_EXECUTE}, {Qt::Key_Space, VK_SPACE},
  {Qt::Key_Exclam, '1'}, {Qt::Key_At, '2'}, {Qt::Key_NumberSign, '3'}, {Qt::Key_Dollar, '4'},
  {Qt::Key_Percent, '5'}, {Qt::Key_AsciiCircum, '6'}, {Qt::Key_Ampersand, '7'}, {Qt::Key_Asterisk, '8'},
  {Qt::Key_ParenLeft, '9'}, {Qt::Key_ParenRight, '0'},
  {Qt::Key_Semicolon, VK_OEM_1}, {Qt::Key_Colon, VK_OEM_1}, {Qt::Key_Equal, VK_OEM_PLUS},
  {Qt::Key_Plus, VK_OEM_PLUS}, {Qt::Key_Comma, VK_OEM_COMMA}, {Qt::Key_Less, VK_OEM_COMMA},
  {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Underscore, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD},
  {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Slash, VK_OEM_2}, {Qt::Key_Question, VK_OEM_2},
  {Qt::Key_QuoteLeft, VK_OEM_3}, {Qt::Key_AsciiTilde, VK_OEM_3}, {Qt::Key_BracketLeft, VK_OEM_4},
  {Qt::Key_BraceLeft, VK_OEM_4}, {Qt::Key_Backslash, VK_OEM_5}, {Qt::Key_Bar, VK_OEM_5},
  {Qt::Key_BracketRight, VK_OEM_6}, {Qt::Key_BraceRight, VK_OEM_6}, {Qt::Key_Apostrophe, VK_OEM_7},
  {Qt::Key_QuoteDbl, VK_OEM_7},
};
// Period and comma both stand for the decimal key, whose character depends on the keyboard layout.
// Keypad keys without a row here, such as Enter or the arrows with NumLock off, fall through to
// QtKeyTable.
constexpr TQtKeyRow QtKeypadTable[] = {
  {Qt::Key_0, VK_NUMPAD0}, {Qt::Key_1, VK_NUMPAD0 + 1}, {Qt::Key_2, VK_NUMPAD0 + 2}, {Qt::Key_3, VK_NUMPAD0 + 3},
  {Qt::Key_4, VK_NUMPAD0 + 4}, {Qt::Key_5, VK_NUMPAD0 + 5}, {Qt::Key_6, VK_NUMPAD0 + 6},
  {Qt::Key_7, VK_NUMPAD0 + 7}, {Qt::Key_8, VK_NUMPAD0 + 8}, {Qt::Key_9, VK_NUMPAD0 + 9},
  {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD}, {Qt::Key_Minus, VK_SUBTRACT},
  {Qt::Key_Period, VK_DECIMAL}, {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
};

// Linear search over a half-open range. 0 means no row, which lets QtVirtualKey test the result
// directly and go on to its next rule.
Word FindQtKey(const TQtKeyRow* ABegin, const TQtKeyRow* AEnd, int AKey)
{
  for (const TQtKeyRow* R = ABegin; R != AEnd; ++R)
    if (R->Key == AKey)
      return R->VirtualKey;
  return 0;
}

// 0 for a key without a virtual-key code.
Word QtVirtualKey(const QKeyEvent& AEvent)
{
  const int Key = AEvent.key();
  // This has to come before the digit range below: a keypad 5 also arrives as Key_5 and would
  // otherwise become '5' instead of VK_NUMPAD0 + 5.
  if (AEvent.modifiers() & Qt::KeypadModifier)
    if (const Word K = FindQtKey(std::begin(QtKeypadTable), std::end(QtKeypadTable), Key))
      return K;
  if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9))
    return Word(Key);
  // Function keys are consecutive in both numberings, so the offset carries over: Key_F5 is Key_F1
  // + 4 and becomes VK_F1 + 4.
  if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24)
    return Word(VK_F1 + (Key - Qt::Key_F1));
  return FindQtKey(std::begin(QtKeyTable), std::end(QtKeyTable), Key);
}

// AButtons are the buttons held at the time of the event. Qt leaves the released button out of a
// release event, so MouseUp for the left button comes without ssLeft, while MouseDown for it has
// ssLeft.
TShiftState QtShift(Qt::KeyboardModifiers AModifiers, Qt::MouseButtons AButtons)
{
  TShiftState S;
  if (AModifiers & Qt::ShiftModifier)
    S.Include(ssShift);
  if (AModifiers & Qt::ControlModifier)
    S.Include(ssCtrl);
  if (AModifiers & Qt::AltModifier)
    S.Include(ssAlt);
  if (AButtons & Qt::LeftButton)
    S.Include(ssLeft);
  if (AButtons & Qt::RightButton)
    S.Include(ssRight);
  if (AButtons & Qt::MiddleButton)
    S.Include(ssMiddle);
  return S;
}

// False for a button without a TMouseButton counterpart, such as back or forward. AResult is then
// left unset, so callers must test the result before they use it.
bool QtMouseButton(Qt::MouseButton AButton, TMouseButton& AResult)
{
  switch (AButton) {
    case Qt::LeftButton: AResult = mbLeft; return true;
    case Qt::RightButton: AResult = mbRight; return true;
    case Qt::MiddleButton: AResult = mbMiddle; return true;
    default: return false;
  }
}

// Numbers without a case get the arrow. That includes a positive number for which QtCursorOf found
// no picture.
Qt::CursorShape QtCursorShape(TCursor ACursor)
{
  switch (ACursor) {
    case crNone: return Qt::BlankCursor;
    case crCross: return Qt::CrossCursor;
    case crIBeam: return Qt::IBeamCursor;
    case crSizeNESW: return Qt::SizeBDiagCursor;
    case crSizeNS: return Qt::SizeVerCursor;
    case crSizeNWSE: return Qt::SizeFDiagCursor;
    case crSizeWE: return Qt::SizeHorCursor;
    case crUpArrow: return Qt::UpArrowCursor;
    case crHourGlass: case crSQLWait: return Qt::WaitCursor;
    case crDrag: case crMultiDrag: return Qt::DragCopyCursor;
    case crNoDrop: case crNo: return Qt::ForbiddenCursor;
    case crHSplit: return Qt::SplitHCursor;
    case crVSplit: return Qt::SplitVCursor;
    case crAppStart: return Qt::BusyCursor;
    case crHelp: return Qt::WhatsThisCursor;
    case crHandPoint: return Qt::PointingHandCursor;
    case crSizeAll: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
  }
}

// The shape of a built-in number, or the picture of a number of the screen cursor table.
QCursor QtCursorOf(TCursor ACursor)
{
  // Zero and negative numbers skip the picture table and go straight to the built-in shapes.
  const TScreenCursorPicture* Picture = ACursor > 0 ? ScreenCursorPicture(ACursor) : nullptr;
  if (!Picture)
    return QCursor(QtCursorShape(ACursor));
  const std::vector<Byte> Pixels = Picture->ToRGBA();
  // This QImage wraps the bytes of Pixels without copying them, so Pixels has to live as long as
  // Image does. The copy() below detaches the picture from that buffer. Rows are packed at four
  // bytes a pixel: a picture 32 wide has a stride of 128.
  const QImage Image(Pixels.data(), Picture->Width, Picture->Height, Picture->Width * 4, QImage::Format_RGBA8888);
  return QCursor(QPixmap::fromImage(Image.copy()), Picture->SpotX, Picture->SpotY);
}

// Keys: a translated key goes to KeyDown or KeyUp and its text to KeyPress, one character each.
// False for a key without a virtual-key code and without text.
bool DeliverKey(TViewWindow& AWindow, const QKeyEvent& AEvent)
{
  const Word Key = QtVirtualKey(AEvent);
  // A key event carries no mouse buttons, so they are asked from the application.
  const TShiftState Shift = QtShift(AEvent.modifiers(), QGuiApplication::mouseButtons());
  const QString Text = AEvent.text();
  if (Key == 0 && Text.isEmpty())
    return false;
  // A release produces no KeyPress. One that has text but no virtual-key code still returns true,
  // so it counts as handled although nothing was called.
  if (AEvent.type() == QEvent::KeyRelease) {
    if (Key != 0)
      AWindow.KeyUp(Key, Shift);
    return true;
  }
  // KeyDown comes before the characters of the same press: Shift+A gives KeyDown('A') with
  // ssShift, then KeyPress('A'). Text without a virtual-key code gives KeyPress alone.
  if (Key != 0)
    AWindow.KeyDown(Key, Shift);
  for (const QChar C : Text)
    AWindow.KeyPress(WideCharToAnsi(C.unicode()));
  return true;
}

// Passes on the vertical part of the wheel delta unscaled; a usual wheel notch is 120 in Qt as in
// Windows. The position is relative to the widget that got the event.
void DeliverWheel(TViewWindow& AWindow, const QWheelEvent& AEvent)
{
  const QPoint Position = AEvent.position().toPoint();
  AWindow.MouseWheel(QtShift(AEvent.modifiers(), AEvent.buttons()), AEvent.angleDelta().y(),
                     {Position.x(), Position.y()});
}

// The widget's top left corner in screen coordinates, or (0, 0) without a widget.
TPoint ScreenOrigin(const QWidget* AWidget)
{
  const QPoint P = AWidget ? AWidget->mapToGlobal(QPoint(0, 0)) : QPoint();
  return {P.x(), P.y()};
}

// Acts on the top-level window around the widget, so an embedded view takes its whole host window
// to full screen. Leaving is done only when the window is full screen, because showNormal would
// also restore a maximized window or show a hidden one.
void ShowFullScreen(QWidget* AWidget, bool AFullScreen)
{
  if (!AWidget)
    return;
  QWidget* W = AWidget->window();
  if (AFullScreen)
    W->showFullScreen();
  else if (W->isFullScreen())
    W->showNormal();
}

// Does nothing for a widget embedded in another, since the flag belongs to top-level windows.
void SetStaysOnTop(QWidget* AWidget, bool AStayOnTop)
{
  if (!AWidget || !AWidget->isWindow())
    return;
  // Changing a window flag makes Qt hide the window, so its visibility is read first and restored
  // afterwards.
  const bool Shown = AWidget->isVisible();
  AWidget->setWindowFlag(Qt::WindowStaysOnTopHint, AStayOnTop);
  if (Shown)
    AWidget->show();
}

// The engine's context on a view: Qt's context of the widget, made current with the widget's frame
// buffer object bound.
class TQtGLContext final : public TGLPlatformContext
{
public:
  explicit TQtGLContext(QOpenGLWidget* AWidget, const bool* AInPaint) : FWidget(AWidget), FInPaint(AInPaint)
  {
    // Sizes are in device pixels: a widget 400 wide at a ratio of 1.5 gives 600.
    FWidth = Integer(AWidget->width() * AWidget->devicePixelRatio());
    FHeight = Integer(AWidget->height() * AWidget->devicePixelRatio());
    const QSurfaceFormat F = AWidget->format();
    // Packs the low four bits of the sample count into bits 8 to 11 and the low four bits of the
    // alpha size into bits 0 to 3. With 4 samples and 8 alpha bits the result is 0x20000408.
    FPixelFormat = 0x20000000 | (F.samples() & 15) << 8 | (F.alphaBufferSize() & 15);
    // The renderer's name can be read only with the context current, so it is made current for the
    // query and released again.
    if (MakeCurrent()) {
      const auto* Renderer = AWidget->context()->functions()->glGetString(GL_RENDERER);
      const String Name = Renderer ? reinterpret_cast<const char*>(Renderer) : "";
      // llvmpipe and softpipe are Mesa's software rasterizers. The search is case sensitive and
      // matches anywhere in the name.
      FAccelerated = Name.find("llvmpipe") == String::npos && Name.find("softpipe") == String::npos &&
                     Name.find("Software") == String::npos;
      ReleaseCurrent();
    }
  }

  TGLContextKind Kind() const override { return TGLContextKind::Hosted; }

  bool MakeCurrent() override
  {
    // Fails once the widget is destroyed, or while Qt has not made its context.
    if (!FWidget || !FWidget->context())
      return false;
    // A thread has one current context for all kinds: a headless or SDL one lets go first.
    if (TGLPlatformContext* Now = Current(); Now && Now != this && Now->Kind() != TGLContextKind::Hosted)
      Now->ReleaseCurrent();
    FWidget->makeCurrent();
    // QOpenGLWidget::makeCurrent returns nothing, so success is checked by comparing contexts. The
    // engine's current context is set only after that check.
    if (QOpenGLContext::currentContext() != FWidget->context())
      return false;
    SetCurrent(this);
    return true;
  }

  // The engine's record of the current context is cleared in either case; what differs is whether
  // Qt's context is let go as well. The paint flag is read only while the widget still exists.
  bool ReleaseCurrent() override
  {
    // Inside the widget's paint Qt needs its context afterwards: only forget it.
    if (FWidget && !*FInPaint)
      FWidget->doneCurrent();
    SetCurrent(nullptr);
    return true;
  }

  // Qt composes the widget's frame buffer object into its window.
  void SwapBuffers() override {}
  // Asked from the widget on every call and not stored, because Qt makes a new frame buffer object
  // when the widget is resized.
  unsigned DefaultFramebuffer() const override { return FWidget ? FWidget->defaultFramebufferObject() : 0; }
  Integer PixelFormat() const override { return FPixelFormat; }
  bool DoubleBuffered() const override { return true; }
  // A fixed list that does not depend on the driver.
  String ExtensionString() const override { return "WGL_ARB_extensions_string WGL_ARB_pixel_format "; }
  // Refused: the swap interval is part of the widget's surface format, and SwapInterval reads it
  // from there.
  bool SetSwapInterval(Integer) override { return false; }
  Integer SwapInterval() const override { return FWidget ? FWidget->format().swapInterval() : 0; }
  // Looks the name up in whichever Qt context is current, so MakeCurrent has to come first;
  // without a current context the result is null.
  void* ProcAddress(const char* AName) const override
  {
    QOpenGLContext* C = QOpenGLContext::currentContext();
    return C ? reinterpret_cast<void*>(C->getProcAddress(AName)) : nullptr;
  }

private:
  // Becomes null when Qt deletes the widget, for example together with its parent. The methods
  // here test it and then report failure or 0.
  QPointer<QOpenGLWidget> FWidget;
  const bool* FInPaint;                        // the view's flag; the view outlives its contexts
  Integer FPixelFormat = 0;
};

// The primary screen in its one mode.
class TQtDisplayModeDriver : public TDisplayModeDriver
{
public:
  TDisplayMode CurrentMode() const override
  {
    const QScreen* S = QGuiApplication::primaryScreen();
    if (!S)
      return {};
    // Device pixels: a screen of 1280 x 720 at a ratio of 1.5 is reported as 1920 x 1080.
    const QSize Size = S->size() * S->devicePixelRatio();
    // A depth of 24 is reported as 32, so a request for 32 bits per pixel matches in TestMode. The
    // refresh rate loses its fraction: 59.94 becomes 59.
    return {Size.width(), Size.height(), S->depth() == 24 ? 32 : S->depth(), Integer(S->refreshRate())};
  }
  // Index 0 is the current mode and any other index ends the enumeration. Without a screen there
  // is no mode 0 either.
  bool EnumMode(Integer AIndex, TDisplayMode& AMode) const override
  {
    if (AIndex != 0)
      return false;
    AMode = CurrentMode();
    return AMode.Width > 0;
  }
  bool TestMode(const TDisplayMode& AMode) const override
  {
    const TDisplayMode M = CurrentMode();
    // Size and depth must match exactly; a refresh rate of 0 or less accepts whatever the screen
    // has.
    return AMode.Width == M.Width && AMode.Height == M.Height && AMode.BitsPerPixel == M.BitsPerPixel &&
           (AMode.RefreshRate <= 0 || AMode.RefreshRate == M.RefreshRate);
  }
  // Nothing is switched: success means that the screen is already in the requested mode. For the
  // same reason RestoreDesktopMode has nothing to undo.
  bool ChangeMode(const TDisplayMode& AMode) override { return TestMode(AMode); }
  void RestoreDesktopMode() override {}
};

}  // namespace

// ---- TQtGLView ----

class TQtGLWidget final : public QOpenGLWidget
{
public:
  TQtGLWidget(TQtGLView* AView, QWidget* AParent) : QOpenGLWidget(AParent), FView(AView)
  {
    // Without tracking, Qt reports moves only while a button is held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // The background is the engine's to draw.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  // Runs before QOpenGLWidget's own destructor, while its context still lives.
  ~TQtGLWidget() override;

  TQtGLView* FView;                            // nullptr once the view let go of the widget

protected:
  void initializeGL() override;
  void paintGL() override;
  void resizeGL(int, int) override;
  void mousePressEvent(QMouseEvent* AEvent) override { DeliverPress(AEvent, false); }
  // Qt sends a double-click event in place of the second press, so it has to be delivered as a
  // MouseDown too, or that press would be lost.
  void mouseDoubleClickEvent(QMouseEvent* AEvent) override { DeliverPress(AEvent, true); }
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent* AEvent) override { DeliverKeyEvent(AEvent); }
  void keyReleaseEvent(QKeyEvent* AEvent) override { DeliverKeyEvent(AEvent); }
  void closeEvent(QCloseEvent* AEvent) override;

private:
  void DeliverPress(QMouseEvent* AEvent, bool ADouble);
  void DeliverKeyEvent(QKeyEvent* AEvent);

  // Kept so that the handler can be disconnected when Qt makes another context and when the widget
  // is destroyed.
  QMetaObject::Connection FContextGoing;       // the context's aboutToBeDestroyed handler
};

// State shared by a view and its widget. The view owns this object, while Qt may delete the widget
// or the parent first; both are therefore QPointers that must be tested before use.
class TQtGLViewPrivate
{
public:
  TQtGLView* View = nullptr;
  QPointer<TQtGLWidget> Widget;
  QPointer<QWidget> Parent;
  // True while paintGL runs the view's Paint. Every TQtGLContext of the view holds a pointer to
  // this flag.
  bool InPaint = false;
  // Set by Invalidate and cleared when painting starts; Update repaints only while it is set.
  bool PaintPending = false;
  TAlign Align = alNone;
  // The rectangle as last asked for, not as currently shown. ApplyAlign leaves it alone, so
  // rounding does not build up over many parent resizes and leaving alClient brings the old place
  // back.
  QRect Bounds{0, 0, 100, 100};
  QSize BoundsParentSize;                      // the parent's size when the bounds were set

  // Follows the parent's size while aligned to its client area.
  class TParentFilter : public QObject
  {
  public:
    explicit TParentFilter(TQtGLViewPrivate* AOwner) : FOwner(AOwner) {}
    // Anchored bounds are recomputed here too, since ApplyAlign chooses between the two rules. Qt
    // has already given the parent its new size when this event arrives. Returning false lets the
    // parent handle its own resize.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
      if (AEvent->type() == QEvent::Resize && AWatched == FOwner->Parent)
        FOwner->ApplyAlign();
      return false;
    }
    TQtGLViewPrivate* FOwner;
  };
  std::unique_ptr<TParentFilter> Filter;

  void KeepBounds(const QRect& ABounds)
  {
    Bounds = ABounds;
    // Without a parent the stored size is invalid, which makes AnchoredBounds return the bounds
    // unchanged.
    BoundsParentSize = Parent ? Parent->size() : QSize();
  }

  // The bounds moved or stretched by the parent's growth since they were set, by the anchors.
  QRect AnchoredBounds() const
  {
    if (!Parent || !BoundsParentSize.isValid())
      return Bounds;
    const TAnchors Anchors = View->Anchors();
    // Applies one axis. With start 10, length 100 and a parent grown from 400 to 500: both anchors
    // give length 200, the far one alone gives start 110, neither gives start 60, and the near one
    // alone changes nothing. A length cannot shrink below 1.
    const auto Follow = [](Integer& AStart, Integer& ALength, Integer AGrowth, bool ANear, bool AFar) {
      if (ANear && AFar)
        ALength = std::max(ALength + AGrowth, 1);
      else if (AFar)
        AStart += AGrowth;
      else if (!ANear)
        AStart += AGrowth / 2;
    };
    Integer X = Bounds.x(), Y = Bounds.y(), W = Bounds.width(), H = Bounds.height();
    Follow(X, W, Parent->width() - BoundsParentSize.width(), Anchors.Contains(akLeft), Anchors.Contains(akRight));
    Follow(Y, H, Parent->height() - BoundsParentSize.height(), Anchors.Contains(akTop), Anchors.Contains(akBottom));
    return QRect(X, Y, W, H);
  }

  // Only alClient with a parent fills the parent; every other case uses the anchored bounds.
  // Called after each change of bounds, alignment or anchors and when the parent is resized.
  void ApplyAlign()
  {
    if (!Widget)
      return;
    if (Align == alClient && Parent)
      Widget->setGeometry(Parent->rect());
    else
      Widget->setGeometry(AnchoredBounds());
  }

  void WidgetGoing()
  {
    // What renders into the widget goes while Qt's context still lives.
    View->RunDestroyWatchers();
  }
};

TQtGLWidget::~TQtGLWidget()
{
  // QOpenGLWidget's destructor frees the context after this part of the widget is gone: the
  // handler must not run on it then.
  QObject::disconnect(FContextGoing);
  // FView is still set when Qt deletes the widget ahead of the view, as when a parent goes. The
  // watchers then run from here, with the context current so that they can free their GL objects.
  if (FView) {
    makeCurrent();
    FView->FPrivate->WidgetGoing();
  }
}

void TQtGLWidget::initializeGL()
{
  if (!FView)
    return;
  TQtGLView* View = FView;
  // Qt may make the context again (a new top-level window): what rendered into the old one goes.
  QObject::disconnect(FContextGoing);
  // Connected before SurfaceReady, so anything that call creates on the context already has its
  // teardown in place. FView is tested when the signal comes, as the view may have let go by then.
  FContextGoing = QObject::connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    if (FView)
      FView->FPrivate->WidgetGoing();
  });
  View->SurfaceReady();
}

void TQtGLWidget::paintGL()
{
  if (!FView)
    return;
  TQtGLViewPrivate& P = *FView->FPrivate;
  // Cleared before Paint and not after it, so an Invalidate made while painting stays pending for
  // the next paint.
  P.PaintPending = false;
  P.InPaint = true;
  try {
    FView->Paint();
  } catch (...) {
    // The flag must be reset on an exception too; left set, it would keep ReleaseCurrent from
    // letting Qt's context go outside of painting.
    P.InPaint = false;
    throw;
  }
  P.InPaint = false;
}

// The size arguments are not needed: ClientWidth and ClientHeight read the widget itself.
void TQtGLWidget::resizeGL(int, int)
{
  if (FView)
    FView->Resized();
}

// Serves both single and double presses. Buttons that QtMouseButton does not know are dropped.
void TQtGLWidget::DeliverPress(QMouseEvent* AEvent, bool ADouble)
{
  TMouseButton Button;
  if (!FView || !QtMouseButton(AEvent->button(), Button))
    return;
  const QPoint P = AEvent->position().toPoint();
  FView->MouseDown(Button, QtShift(AEvent->modifiers(), AEvent->buttons()), P.x(), P.y(), ADouble);
}

void TQtGLWidget::mouseReleaseEvent(QMouseEvent* AEvent)
{
  TMouseButton Button;
  if (!FView || !QtMouseButton(AEvent->button(), Button))
    return;
  const QPoint P = AEvent->position().toPoint();
  FView->MouseUp(Button, QtShift(AEvent->modifiers(), AEvent->buttons()), P.x(), P.y());
}

void TQtGLWidget::mouseMoveEvent(QMouseEvent* AEvent)
{
  if (!FView)
    return;
  const QPoint P = AEvent->position().toPoint();
  FView->MouseMove(QtShift(AEvent->modifiers(), AEvent->buttons()), P.x(), P.y());
}

void TQtGLWidget::wheelEvent(QWheelEvent* AEvent)
{
  // Unhandled here, the wheel goes on to the host form.
  if (!FView || !FView->OnMouseWheel) {
    AEvent->ignore();
    return;
  }
  DeliverWheel(*FView, *AEvent);
}

void TQtGLWidget::enterEvent(QEnterEvent*)
{
  if (FView)
    FView->MouseEnter();
}

void TQtGLWidget::leaveEvent(QEvent*)
{
  if (FView)
    FView->MouseLeave();
}

void TQtGLWidget::DeliverKeyEvent(QKeyEvent* AEvent)
{
  // Keys the view does not take go on to the host form.
  const bool Taken = FView && (AEvent->type() == QEvent::KeyRelease ? bool(FView->OnKeyUp)
                                                                     : FView->OnKeyDown || FView->OnKeyPress);
  if (!Taken || !DeliverKey(*FView, *AEvent))
    AEvent->ignore();
}

void TQtGLWidget::closeEvent(QCloseEvent* AEvent)
{
  // The view's own close rules decide whether it hides.
  AEvent->ignore();
  if (FView)
    FView->Close();
}

// With a parent, Qt may delete the widget before the view goes; otherwise the destructor deletes
// it.
TQtGLView::TQtGLView(QWidget* AParent) : FPrivate(std::make_unique<TQtGLViewPrivate>())
{
  FPrivate->View = this;
  FPrivate->Parent = AParent;
  FPrivate->Widget = new TQtGLWidget(this, AParent);
  // An explicit hide keeps Qt from showing the widget along with its parent, and it sets the state
  // that Visible reads.
  FPrivate->Widget->hide();
  FPrivate->Filter = std::make_unique<TQtGLViewPrivate::TParentFilter>(FPrivate.get());
  if (AParent)
    AParent->installEventFilter(FPrivate->Filter.get());
  FPrivate->ApplyAlign();
}

TQtGLView::~TQtGLView()
{
  if (FPrivate->Parent)
    FPrivate->Parent->removeEventFilter(FPrivate->Filter.get());
  // The order is fixed: the context is made current, the watchers free what they hold, and FView
  // is cleared before the delete so that the widget's destructor does not run them again. If Qt
  // has already deleted the widget, its destructor has done this work.
  if (TQtGLWidget* W = FPrivate->Widget) {
    W->makeCurrent();
    RunDestroyWatchers();
    W->FView = nullptr;
    delete W;
  }
}

void* TQtGLView::Handle() const
{
  // Converted to QWidget* before it becomes void*, because UseQtViewWindows casts a parent handle
  // back to exactly that type.
  return static_cast<QWidget*>(FPrivate->Widget.data());
}

// In device pixels, to match the frame buffer: 400 at a ratio of 1.5 gives 600. 0 once the widget
// is gone.
Integer TQtGLView::ClientWidth() const
{
  const QWidget* W = FPrivate->Widget;
  return W ? Integer(W->width() * W->devicePixelRatio()) : 0;
}

Integer TQtGLView::ClientHeight() const
{
  const QWidget* W = FPrivate->Widget;
  return W ? Integer(W->height() * W->devicePixelRatio()) : 0;
}

// Leaves the pointer alone and returns false while the window is not active, so it is not pulled
// away from another window in use.
bool TQtGLView::WarpPointer(Integer AX, Integer AY)
{
  QWidget* W = FPrivate->Widget;
  if (!W || !W->isActiveWindow())
    return false;
  QCursor::setPos(W->mapToGlobal(QPoint(AX, AY)));
  return true;
}

TPoint TQtGLView::ClientOrigin() const
{
  return ScreenOrigin(FPrivate->Widget);
}

void TQtGLView::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight)
{
  // Width and height are raised to at least 1 before they are stored.
  FPrivate->KeepBounds(QRect(ALeft, ATop, std::max(AWidth, 1), std::max(AHeight, 1)));
  FPrivate->ApplyAlign();
}

void TQtGLView::SetAlign(TAlign AAlign)
{
  FPrivate->Align = AAlign;
  FPrivate->ApplyAlign();
}

void TQtGLView::SetAnchors(TAnchors AAnchors)
{
  // The distances count from where the window stands now.
  if (FPrivate->Widget && FPrivate->Align != alClient)
    FPrivate->KeepBounds(FPrivate->Widget->geometry());
  // The bounds are rebased above before the anchors change. Otherwise growth from before the
  // change would count under the new anchors: a view at 10 in a parent grown from 400 to 500 would
  // jump to 110 on switching from left to right. Under alClient the rebase is left out, as it
  // would replace the stored bounds with the parent's whole area.
  TViewWindow::SetAnchors(AAnchors);
  FPrivate->ApplyAlign();
}

void TQtGLView::SetHint(const String& AHint)
{
  TViewWindow::SetHint(AHint);
  if (FPrivate->Widget)
    FPrivate->Widget->setToolTip(QString::fromStdString(AnsiToUtf8(AHint)));
}

bool TQtGLView::Visible() const
{
  // Reports the view's own state: a view that was shown counts as visible even while its parent is
  // hidden.
  return FPrivate->Widget && !FPrivate->Widget->isHidden();
}

void TQtGLView::SetVisible(bool AVisible)
{
  if (FPrivate->Widget)
    FPrivate->Widget->setVisible(AVisible);
}

// Only schedules a paint; Qt merges several requests into one.
void TQtGLView::Invalidate()
{
  FPrivate->PaintPending = true;
  if (FPrivate->Widget)
    FPrivate->Widget->update();
}

// Paints at once, but only when an Invalidate is still outstanding and the widget is on screen.
void TQtGLView::Update()
{
  if (FPrivate->PaintPending && FPrivate->Widget && FPrivate->Widget->isVisible())
    FPrivate->Widget->repaint();
}

void TQtGLView::SetCursor(TCursor ACursor)
{
  if (FPrivate->Widget)
    FPrivate->Widget->setCursor(QtCursorOf(ACursor));
}

void TQtGLView::SetFullScreen(bool AFullScreen)
{
  ShowFullScreen(FPrivate->Widget, AFullScreen);
}

bool TQtGLView::FullScreen() const
{
  return FPrivate->Widget && FPrivate->Widget->window()->isFullScreen();
}

void TQtGLView::SetStayOnTop(bool AStayOnTop)
{
  SetStaysOnTop(FPrivate->Widget, AStayOnTop);
}

void TQtGLView::SetCaption(const String& ACaption)
{
  // An embedded view has no title bar, and its caption does not touch the host window's title.
  if (FPrivate->Widget && FPrivate->Widget->isWindow())
    FPrivate->Widget->setWindowTitle(QString::fromStdString(AnsiToUtf8(ACaption)));
}

void TQtGLView::SetWideCaption(const WideString& ACaption)
{
  if (FPrivate->Widget && FPrivate->Widget->isWindow())
    FPrivate->Widget->setWindowTitle(QString::fromStdU16String(ACaption));
}

void TQtGLView::SetSamples(Integer ASamples)
{
  TQtGLWidget* W = FPrivate->Widget;
  // Qt takes the format when it makes the context, so a sample count given after that is ignored.
  // Set it before the view is first shown.
  if (!W || W->isValid())
    return;
  QSurfaceFormat F = W->format();
  F.setSamples(ASamples);
  W->setFormat(F);
}

void TQtGLView::Minimize()
{
  if (FPrivate->Widget)
    FPrivate->Widget->window()->showMinimized();
}

bool TQtGLView::Ready() const
{
  return FPrivate->Widget && FPrivate->Widget->isValid();
}

std::unique_ptr<TGLPlatformContext> TQtGLView::CreateContext(const TGLPixelFormat&)
{
  if (!Ready())
    throw EGLPlatformError("The view has no OpenGL context before it is shown");
  return std::make_unique<TQtGLContext>(FPrivate->Widget, &FPrivate->InPaint);
}

// ---- TQtViewForm ----

class TQtViewFormPrivate : public QObject
{
public:
  // As an event filter on the host, this object sees the host's events before the host does.
  TQtViewFormPrivate(TQtViewForm* AForm, QWidget* AHost) : Form(AForm), Host(AHost)
  {
    AHost->installEventFilter(this);
  }

  // True ends the event here, false passes it on to the host. Keys go on only when DeliverKey
  // finds neither a code nor text, and the wheel does not go on.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override
  {
    if (AWatched != Host)
      return false;
    switch (AEvent->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return DeliverKey(*Form, *static_cast<QKeyEvent*>(AEvent));
      case QEvent::Wheel:
        DeliverWheel(*Form, *static_cast<QWheelEvent*>(AEvent));
        return true;
      case QEvent::Close:
        // The host does not close by itself: the event is refused and Close of the form decides
        // what happens.
        AEvent->ignore();
        Form->Close();
        return true;
      case QEvent::Resize:
        Form->Resized();
        return false;
      // The form paints first, then the host does its own painting.
      case QEvent::Paint:
        Form->Paint();
        return false;
      default:
        return false;
    }
  }

  TQtViewForm* Form;
  QPointer<QWidget> Host;
};

TQtViewForm::TQtViewForm(QWidget* AHost) : FPrivate(std::make_unique<TQtViewFormPrivate>(this, AHost)) {}

TQtViewForm::~TQtViewForm()
{
  if (FPrivate->Host)
    FPrivate->Host->removeEventFilter(FPrivate.get());
}

void* TQtViewForm::Handle() const { return static_cast<QWidget*>(FPrivate->Host.data()); }

// In Qt's logical pixels, unlike TQtGLView, which multiplies by the device pixel ratio.
Integer TQtViewForm::ClientWidth() const { return FPrivate->Host ? FPrivate->Host->width() : 0; }

Integer TQtViewForm::ClientHeight() const { return FPrivate->Host ? FPrivate->Host->height() : 0; }

TPoint TQtViewForm::ClientOrigin() const { return ScreenOrigin(FPrivate->Host); }

void TQtViewForm::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight)
{
  if (FPrivate->Host)
    FPrivate->Host->setGeometry(ALeft, ATop, std::max(AWidth, 1), std::max(AHeight, 1));
}

bool TQtViewForm::Visible() const { return FPrivate->Host && FPrivate->Host->isVisible(); }

void TQtViewForm::SetVisible(bool AVisible)
{
  if (FPrivate->Host)
    FPrivate->Host->setVisible(AVisible);
}

void TQtViewForm::Invalidate()
{
  if (FPrivate->Host)
    FPrivate->Host->update();
}

// Repaints unconditionally; the form keeps no pending flag as TQtGLView does.
void TQtViewForm::Update()
{
  if (FPrivate->Host)
    FPrivate->Host->repaint();
}

void TQtViewForm::SetCursor(TCursor ACursor)
{
  if (FPrivate->Host)
    FPrivate->Host->setCursor(QtCursorOf(ACursor));
}

void TQtViewForm::SetFullScreen(bool AFullScreen) { ShowFullScreen(FPrivate->Host, AFullScreen); }

bool TQtViewForm::FullScreen() const { return FPrivate->Host && FPrivate->Host->window()->isFullScreen(); }

void TQtViewForm::SetStayOnTop(bool AStayOnTop) { SetStaysOnTop(FPrivate->Host, AStayOnTop); }

void TQtViewForm::SetCaption(const String& ACaption)
{
  // The title goes to the top-level window around the host, so it also works when the host is
  // embedded.
  if (FPrivate->Host)
    FPrivate->Host->window()->setWindowTitle(QString::fromStdString(AnsiToUtf8(ACaption)));
}

void TQtViewForm::SetWideCaption(const WideString& ACaption)
{
  if (FPrivate->Host)
    FPrivate->Host->window()->setWindowTitle(QString::fromStdU16String(ACaption));
}

void TQtViewForm::Minimize()
{
  if (FPrivate->Host)
    FPrivate->Host->window()->showMinimized();
}

int QtKeyOfVirtualKey(Word AVirtualKey)
{
  // Letters and digits have the same number in both systems. Answering digits here also keeps '1'
  // from finding the Key_Exclam row in the table.
  if ((AVirtualKey >= 'A' && AVirtualKey <= 'Z') || (AVirtualKey >= '0' && AVirtualKey <= '9'))
    return AVirtualKey;
  if (AVirtualKey >= VK_F1 && AVirtualKey < VK_F1 + 24)
    return Qt::Key_F1 + (AVirtualKey - VK_F1);
  // The first matching row wins: VK_RETURN gives Key_Return and VK_OEM_PLUS gives Key_Equal.
  for (const TQtKeyRow& R : QtKeyTable)
    if (R.VirtualKey == AVirtualKey)
      return R.Key;
  // The result does not carry the keypad modifier: VK_NUMPAD0 + 5 gives Key_5, the same as '5'.
  for (const TQtKeyRow& R : QtKeypadTable)
    if (R.VirtualKey == AVirtualKey)
      return R.Key;
  return 0;
}

void UseQtViewWindows()
{
  // Widgets need a QApplication, so a plain QCoreApplication or QGuiApplication is refused as well
  // as none at all. The check comes first, so a failure leaves nothing registered.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw EGLPlatformError("Qt view windows need the application object");
  SetViewWindowClass([](void* AParent) -> std::unique_ptr<TViewWindow> {
    return std::make_unique<TQtGLView>(static_cast<QWidget*>(AParent));
  });
  SetDisplayModeDriver(std::make_unique<TQtDisplayModeDriver>());
  // Context menus of the view windows, as Qt menus.
  SetPopupMenuPresenter([](TPopupMenu& AMenu, Integer AX, Integer AY) {
    QMenu Menu;
    // Holds one action for each menu item, separators included, so that positions match
    // AMenu.Items.
    std::vector<QAction*> Actions;
    for (const TMenuItem& Item : AMenu.Items) {
      QAction* A = Item.Caption == "-" ? Menu.addSeparator() : Menu.addAction(QString::fromStdString(AnsiToUtf8(Item.Caption)));
      A->setEnabled(Item.Enabled);
      // An item is checkable only while it is checked, so the others show no empty check mark.
      // This must precede setChecked, which has no effect on an action that is not checkable.
      A->setCheckable(Item.Checked);
      A->setChecked(Item.Checked);
      Actions.push_back(A);
    }
    // Blocks until the menu closes. A menu dismissed without a choice gives null, which matches no
    // action, so no Click follows.
    QAction* Chosen = Menu.exec(QPoint(AX, AY));
    // The position is what Click expects: with Open, a separator and Close, choosing Close calls
    // Click(2).
    for (size_t I = 0; I < Actions.size(); ++I)
      if (Actions[I] == Chosen)
        AMenu.Click(Integer(I));
  });
}
