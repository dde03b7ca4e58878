// capture_form.h - TFormCapture, frame capture: records what the main view draws as a numbered
// sequence of JPEG or BMP files in a folder named by the date and time, with a "frames.cfg" that
// describes them. While capturing the project's clock runs at the fixed frame rate, so every frame
// written advances the game time by the same step whatever the drawing speed; the capture pauses
// by itself when the disk runs low or a frame cannot be written (the reason in the status bar).
// The window is the main view's post-render handler from its creation to its end; a frame is
// written once per step of the clock. Main thread only. The project is not owned.
#pragma once

#include <memory>

#include "forms/form.h"
#include "rtl/types.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QRadioButton;
class QSpinBox;
class QStatusBar;
class QToolButton;
class TBitmap;
class TJPEGImage;
class TQVRBitmap32;
class TQVRCadenceAbleComponentProxy;
class TXProject;

// The capture states.
inline constexpr Integer cCaptureNone = 0, cCaptureRunning = 1, cCapturePaused = 2;

class TFormCapture : public TForm
{
public:
  explicit TFormCapture(TXProject* AProject, QWidget* AParent = nullptr);
  ~TFormCapture() override;

  TXProject* Project() const { return FProject; }
  Integer State() const { return FState; }
  // The folder of the running (or last) capture, engine form with a trailing "\"; the chosen root.
  const String& CaptureFolder() const { return FCaptureFolder; }
  const String& Root() const { return FRoot; }
  void SetRoot(const String& ARoot);
  Integer FrameNumber() const { return FFrameNumber; }
  // The four panels' texts.
  String StatusText(Integer APanel) const;

  // "Start Capturing": starts in state 0, stops otherwise.
  void SpeedButtonCaptureStartClick();
  void SpeedButtonCapturePauseClick();
  void SpeedButtonCaptureSelectDestRootClick();
  // The main view's post-render event: the frame just drawn, once per step of the clock, while
  // capturing.
  void WriteFrame();

  QToolButton* SpeedButtonCaptureStart = nullptr;
  QToolButton* SpeedButtonCapturePause = nullptr;
  QLabel* StaticTextCaptureDestRoot = nullptr;
  QToolButton* SpeedButtonCaptureSelectDestRoot = nullptr;
  QSpinBox* SpinEditCaptureFrameRate = nullptr;
  QSpinBox* SpinEditCaptureScale = nullptr;
  QRadioButton* RadioButtonCaptureAsJpeg = nullptr;
  QRadioButton* RadioButtonCaptureAsBitmap = nullptr;
  QSpinBox* SpinEditCaptureJpegQuality = nullptr;
  QCheckBox* CheckBoxCaptureGUI = nullptr;
  QCheckBox* CheckBoxUseBatchFile = nullptr;
  QCheckBox* CheckBoxCapturingAutoPause = nullptr;
  QSpinBox* SpinEditCaptureFreeDiskSpace = nullptr;
  QStatusBar* StatusBar = nullptr;
  QProgressBar* CapturingGauge = nullptr;

protected:
  // Only in state 0 the window closes (it hides).
  void FormCloseQuery(bool& ACanClose) override;

private:
  void CreateControls();
  void StartCapture();
  void StopCapture();
  void Pause(const String& AReason);
  void SetSettingsEnabled(bool AEnabled);
  void RefreshStatus();
  void WriteConfig() const;
  // The free space of the capture folder's file system in KiB; -1 when it cannot be read.
  Int64 FreeKiB() const;
  void ShowGUI(bool AShow) const;

  TXProject* FProject;                         // not owned
  Integer FState = cCaptureNone;
  String FRoot;
  String FCaptureFolder;
  Integer FFrameNumber = 0;
  // Steps of the clock seen while capturing, and the count at the last frame written.
  Int64 FSteps = 0;
  Int64 FLastWritten = 0;
  QLabel* FPanels[4] = {};
  std::unique_ptr<TQVRBitmap32> FRGBA;
  std::unique_ptr<TBitmap> FFull;
  std::unique_ptr<TBitmap> FScaled;
  std::unique_ptr<TJPEGImage> FJpeg;
  std::unique_ptr<TQVRCadenceAbleComponentProxy> FTick;
};

// The capture window of AProject, made on first use.
TFormCapture* GetFormCapture(TXProject* AProject);
void FreeFormCapture();
