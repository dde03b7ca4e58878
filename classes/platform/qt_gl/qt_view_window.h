// qt_view_window.h - view windows over Qt 6, for the editor. TQtGLView is a QOpenGLWidget: its GL
// surface is the widget's own context, and the engine renders into the frame buffer object Qt binds
// for the widget (Qt composes it into the window), so a view can have contexts only once Qt made its
// context (after it first showed: OnSurfaceReady). TQtViewForm stands for a host form, any QWidget:
// it passes on the keys, the wheel and the close requests that reach it (also those its children
// let through) and shows no OpenGL. Keys are translated with one table from Qt keys to Windows
// virtual-key codes. Qt and its GL headers stay in the .cpp, away from the engine's GL header.
// Main thread only; the application object must exist.
#pragma once

#include <memory>

#include "platform/gl/view_window.h"

class QWidget;
class TQtGLViewPrivate;
class TQtViewFormPrivate;

class TQtGLView : public TViewWindow, public TGLSurface
{
public:
  // AParent: the QWidget the view sits in, or nullptr for a top-level window. Hidden until shown.
  explicit TQtGLView(QWidget* AParent = nullptr);
  // Contexts on the view go first, while Qt's context still lives.
  ~TQtGLView() override;

  void* Handle() const override;               // the QOpenGLWidget (a QWidget)
  TGLSurface* Surface() override { return this; }
  Integer ClientWidth() const override;
  Integer ClientHeight() const override;
  TPoint ClientOrigin() const override;
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void SetAlign(TAlign AAlign) override;
  void SetAnchors(TAnchors AAnchors) override;
  void SetHint(const String& AHint) override;   // the widget's tooltip
  bool Visible() const override;
  void SetVisible(bool AVisible) override;
  void Invalidate() override;
  void Update() override;
  void SetCursor(TCursor ACursor) override;
  // QCursor::setPos at the widget's point mapped to the screen, while its window is active.
  bool WarpPointer(Integer AX, Integer AY) override;
  void SetFullScreen(bool AFullScreen) override;
  bool FullScreen() const override;
  void SetStayOnTop(bool AStayOnTop) override;
  void SetCaption(const String& ACaption) override;
  void SetWideCaption(const WideString& ACaption) override;
  void SetSamples(Integer ASamples) override;

  // Throws EGLPlatformError until Qt made the widget's context (Ready); the widget's frame buffer
  // object (colour, depth and stencil) applies, whatever AFormat asks.
  std::unique_ptr<TGLPlatformContext> CreateContext(const TGLPixelFormat& AFormat) override;
  bool Ready() const override;
  Integer Width() const override { return ClientWidth(); }
  Integer Height() const override { return ClientHeight(); }

protected:
  void Minimize() override;

private:
  friend class TQtGLViewPrivate;
  friend class TQtGLWidget;
  std::unique_ptr<TQtGLViewPrivate> FPrivate;
};

class TQtViewForm : public TViewWindow
{
public:
  explicit TQtViewForm(QWidget* AHost);        // not owned; the form forgets it when it goes
  ~TQtViewForm() override;

  void* Handle() const override;               // the host QWidget
  TGLSurface* Surface() override { return nullptr; }
  Integer ClientWidth() const override;
  Integer ClientHeight() const override;
  TPoint ClientOrigin() const override;
  void SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) override;
  void SetAlign(TAlign) override {}
  bool Visible() const override;
  void SetVisible(bool AVisible) override;
  void Invalidate() override;
  void Update() override;
  void SetCursor(TCursor ACursor) override;
  void SetFullScreen(bool AFullScreen) override;
  bool FullScreen() const override;
  void SetStayOnTop(bool AStayOnTop) override;
  void SetCaption(const String& ACaption) override;
  void SetWideCaption(const WideString& ACaption) override;

protected:
  void Minimize() override;

private:
  friend class TQtViewFormPrivate;
  std::unique_ptr<TQtViewFormPrivate> FPrivate;
};

// The Qt key (a Qt::Key value) of a virtual-key code, by the same key table read the other way;
// 0 for a code without one.
int QtKeyOfVirtualKey(Word AVirtualKey);

// Registers TQtGLView as the view window class (parent handles are QWidgets) and the primary
// screen's one mode as the display-mode driver. Raises EGLPlatformError without an application object.
void UseQtViewWindows();
