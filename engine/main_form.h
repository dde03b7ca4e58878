// main_form.h - TMainForm, the game program's main window: it decides on the settings dialog, keeps
// the crash guard, plays the intro, creates the project on the game's project file, runs it in the
// full-screen viewer (or a window) and from the first paint on hands it the player's mouse and keys.
// The window never draws itself; the project's viewer shows the game in it.
// Main thread only, inside the SDL event loop (TEventLoop::Main() must be a TSDLEventLoop).
#pragma once

#include <functional>
#include <memory>

#include "engine/input_script.h"
#include "engine/start_up.h"
#include "forms/dialogs.h"
#include "platform/event_loop.h"
#include "platform/input.h"
#include "qvrbase/scene/bitmap32.h"
#include "rtl/string_list.h"

class TPersistent;
class TViewWindow;
class TXProject;
class TXSDLVideoWindow;
class TXVideoPlayList;

// The hot keys of the window, with the program's own numbers.
enum TXMainHotKey { hkPrintScreen = 101, hkAltPrintScreen = 102, hkAltF4 = 103 };

class TMainForm
{
public:
  explicit TMainForm(const TXEngineOptions& AOptions = TXEngineOptions());
  // FormDestroy.
  virtual ~TMainForm();
  TMainForm(const TMainForm&) = delete;
  TMainForm& operator=(const TMainForm&) = delete;

  // The whole start-up; false when no project was made (the settings dialog was not confirmed, or
  // it could not be shown), and the program ends without its message loop.
  bool FormCreate();
  // Whether FormCreate failed rather than being cancelled: the settings dialog was needed and no
  // display could show it.
  bool StartFailed() const { return FStartFailed; }
  // Destroys the project; the caller releases the single-instance lock and then asks
  // RestartWanted. Runs once.
  void FormDestroy();

  // Where the start-up asks for the settings: the dialog shown modally by default (a program test
  // answers it by naming its buttons in TERVANE_DIALOG_CLICKS).
  std::function<TModalResult()> RunConfigDialog;
  // Runs when the main window closes (Alt+F4, the project's close request, --frames done).
  TNotifyEvent OnClosed;

  TXProject* Project() const { return FProject.get(); }
  TViewWindow* Window() const { return FWindow.get(); }
  Integer CrashGuardRun() const { return FCrashGuardRun; }
  const String& VideoInfoFileName() const { return FVideoInfoFileName; }
  bool FirstPaintDone() const { return FFirstPaintDone; }
  // Whether the intro play list started (the crash guard allowed it).
  bool IntroStarted() const { return FIntroStarted; }
  Integer FramesRendered() const { return FFramesRendered; }
  // Whether a script asked for a restart before the project went.
  bool RestartWanted() const { return FRestartWanted; }
  // The last frame rendered, when the options name a screenshot.
  const TQVRBitmap32& LastFrame() const { return FLastFrame; }
  bool HasLastFrame() const { return FHasLastFrame; }

  // The window's handlers (public for tests, which drive them as the window would).
  void FormPaint(TPersistent* ASender);
  void FormResize();
  void MouseDown(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY);
  void MouseMove(TPersistent* ASender, TShiftState AShift, Integer AX, Integer AY);
  void MouseUp(TPersistent* ASender, TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY);
  void MouseWheel(TPersistent* ASender, TShiftState AShift, Integer AWheelDelta, TPoint AMousePos, bool& AHandled);
  void KeyDown(TPersistent* ASender, Word& AKey, TShiftState AShift);
  void KeyUp(TPersistent* ASender, Word& AKey, TShiftState AShift);
  void HotKey(Integer AId, TShiftState AShift);
  bool HotKeyRegistered(Integer AId) const;
  void ApplicationEventsActivate();
  void ApplicationEventsDeactivate();
  // Closes the main window (as Alt+F4).
  void Close();

protected:
  // The project's input operations (the mouse only once the scene was drawn); tests count them.
  virtual void ProjectMouseDown(TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY);
  virtual void ProjectMouseMove(TShiftState AShift, Integer AX, Integer AY);
  virtual void ProjectMouseUp(TMouseButton AButton, TShiftState AShift, Integer AX, Integer AY);
  virtual void ProjectMouseWheel(TShiftState AShift, Integer AWheelDelta, TPoint AMousePos, bool& AHandled);
  virtual void ProjectKeyDown(Word& AKey, TShiftState AShift);
  virtual void ProjectKeyUp(Word& AKey, TShiftState AShift);

private:
  void StartGame();
  void ApplyTitle();
  void PlayIntro();
  void CloseVideoForm();
  void VideoTimerTick();
  void VideoFormKeyPress(char AKey);
  void SetUpViewer();
  void LoadStartMap();
  void FrameRendered();
  // Whether the scene has been drawn once (it has a current scene buffer).
  bool SceneDrawn() const;
  bool ActivationApplies() const;
  void HandleCommand(TMessage& AMessage);
  // The played input script (TERVANE_INPUT_SCRIPT): read at the start; its events of the frame just
  // drawn, then one fixed step of the clock.
  bool ReadInputScriptFile();
  void PlayInputFrame();
  void SaveFrame(const String& AFile);

  TXEngineOptions FOptions;
  std::unique_ptr<TViewWindow> FWindow;
  std::unique_ptr<TXProject> FProject;
  Integer FScreenMode = 0;
  bool FSwitching = false;
  std::unique_ptr<TXSDLVideoWindow> FVideoForm;
  bool FVideoTimer = false;
  bool FVideoClosed = false;
  std::unique_ptr<TXVideoPlayList> FPlayList;
  Integer FCrashGuardRun = 0;
  String FVideoInfoFileName;

  TMessageTarget FTarget = 0;                  // posted commands and the intro timer
  Cardinal FCloseHook = 0;
  bool FCloseRequested = false;   // the project's frame step asked to close
  bool FHotKeys = false;                       // 101 to 103 registered (from the first resize on)
  bool FFirstPaintDone = false;
  bool FLoadingStartMap = false;               // the loading frames count for nothing
  bool FIntroStarted = false;
  bool FClosed = false;
  bool FDestroyed = false;
  bool FRestartWanted = false;
  bool FStartFailed = false;
  Integer FFramesRendered = 0;
  TQVRBitmap32 FLastFrame;
  bool FHasLastFrame = false;
  std::unique_ptr<TXInputScript> FInput;       // nil: no script plays
  size_t FInputNext = 0;
  std::vector<Word> FInputKeysDown;            // pressed by the script's last frame, released now
  Byte FInputButtons = 0;                      // the script's mouse buttons held: bit 0 left, 1 right, 2 middle
  Double FInputStepSeconds = 0;                // the last fixed step's time, and its state runs'
  Double FInputScriptSeconds = 0;
};
