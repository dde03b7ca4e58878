/*
 * Drives a capture from three sources: button clicks change FState, the project's clock counts
 * steps through FTick, and the view's post-render handler calls WriteFrame, which turns the drawn
 * frame into a file. FSteps and FLastWritten tie the last two together, so a mere repaint within
 * one step writes nothing new. StartCapture makes the folder, sets the clock's rate and subscribes
 * FTick; StopCapture unsubscribes it and sets the rate to -1. Pause serves the button, a failed
 * folder and the low-disk check alike. The project has to outlive the window, whose destructor
 * still reaches into it.
 */
#include "editor/shell/capture_form.h"

#include <sys/statvfs.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "editor/shell/frm_tools.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "game/project/project.h"
#include "game/render/render.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/cadencer.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// Holds the one capture window. The static is built on the first call, and an empty pointer means
// that no window exists yet or that it was freed.
std::unique_ptr<TFormCapture>& CaptureSlot()
{
  static std::unique_ptr<TFormCapture> Form;
  return Form;
}

// The range goes in before the value because a spin box clamps to the range it has: with Qt's
// default of 0 to 99, a value of 100 set first would end as 99.
QSpinBox* CaptureSpin(QWidget* AParent, const char* AName, int AMin, int AMax, int AValue)
{
  auto* Spin = new QSpinBox(AParent);
  Spin->setObjectName(AName);
  Spin->setRange(AMin, AMax);
  Spin->setValue(AValue);
  return Spin;
}

// With ACheckable, Qt flips the checked state itself before clicked arrives, so the click handlers
// set the state they want explicitly instead of relying on the flip.
QToolButton* CaptureToggle(QWidget* AParent, const char* AName, const char* ACaption, bool ACheckable)
{
  auto* Button = new QToolButton(AParent);
  Button->setObjectName(AName);
  Button->setText(ACaption);
  Button->setCheckable(ACheckable);
  Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return Button;
}

}  // namespace

// AProject counts only when the slot is empty; a later call returns the existing window with the
// project it was made for. The pointer stays owned by the slot and dangles after FreeFormCapture.
TFormCapture* GetFormCapture(TXProject* AProject)
{
  if (!CaptureSlot())
    CaptureSlot() = std::make_unique<TFormCapture>(AProject);
  return CaptureSlot().get();
}

// Must run while the project is still alive, since the destructor detaches from its clock and its
// view. Calling it with no window does nothing, and the next GetFormCapture makes a fresh one.
void FreeFormCapture()
{
  CaptureSlot().reset();
}

TFormCapture::TFormCapture(TXProject* AProject, QWidget* AParent)
  : TForm(AParent), FProject(AProject), FRGBA(std::make_unique<TQVRBitmap32>()),
    FFull(std::make_unique<TBitmap>(0, 0, pf32bit)), FScaled(std::make_unique<TBitmap>(0, 0, pf32bit)),
    FJpeg(std::make_unique<TJPEGImage>()), FTick(std::make_unique<TQVRCadenceAbleComponentProxy>(nullptr))
{
  setObjectName("FormCapture");
  setWindowTitle("FormCapture");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint);
  CreateControls();
  // The handler is set once here and stays through all states; WriteFrame itself decides whether a
  // paint matters. Without a project or viewer the window still opens, but no paint reaches it.
  if (TQVRSceneBuffer* Buffer = FProject && FProject->Viewer() ? FProject->Viewer()->Buffer() : nullptr)
    Buffer->PostRender = [this](TPersistent*) { GuardedCall([this] { WriteFrame(); }); };
  // Each step of the clock: counted, and drawn at once when no paint of the view comes with it (a
  // step played outside the clock's own progress, as a tool run plays them).
  FTick->OnProgress = [this](const TQVRProgressTimes&) {
    if (FState == cCaptureNone)
      return;
    // Steps during a pause are counted too, which is why resuming sets FLastWritten afresh from
    // the current count.
    ++FSteps;
    TQVRCadencer* Cadencer = FProject ? FProject->Cadencer() : nullptr;
    // Rendered straight into the view's buffer: a paint asked of the window may come late.
    if (FState == cCaptureRunning && Cadencer && !Cadencer->IsBusy() && FProject->Viewer())
      FProject->Viewer()->Render(nullptr);
  };
  RefreshStatus();
}

// Both the subscription and the handler lead back to this object, so they are removed before the
// members go. FTick is still valid here, as members are destroyed only after this body has run.
TFormCapture::~TFormCapture()
{
  if (FProject) {
    if (FProject->Cadencer())
      FProject->Cadencer()->Unsubscribe(FTick.get());
    if (TQVRSceneBuffer* Buffer = FProject->Viewer() ? FProject->Viewer()->Buffer() : nullptr)
      Buffer->PostRender = nullptr;
  }
}

// Builds the controls, which Qt frees through their parents. The signals are connected last, so
// the initial setChecked and setValue calls run no handler.
void TFormCapture::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  auto* Buttons = new QHBoxLayout;
  SpeedButtonCaptureStart = CaptureToggle(this, "SpeedButtonCaptureStart", "Start Capturing", true);
  SpeedButtonCapturePause = CaptureToggle(this, "SpeedButtonCapturePause", "Pause Capturing", true);
  Buttons->addWidget(SpeedButtonCaptureStart);
  Buttons->addWidget(SpeedButtonCapturePause);
  Layout->addLayout(Buttons);
  auto* RootRow = new QHBoxLayout;
  auto* RootLabel = new QLabel("Capture destination root", this);
  RootLabel->setObjectName("LabelCaptureDestRoot");
  StaticTextCaptureDestRoot = new QLabel(this);
  StaticTextCaptureDestRoot->setObjectName("StaticTextCaptureDestRoot");
  StaticTextCaptureDestRoot->setFrameShape(QFrame::StyledPanel);
  StaticTextCaptureDestRoot->setMinimumWidth(220);
  SpeedButtonCaptureSelectDestRoot = CaptureToggle(this, "SpeedButtonCaptureSelectDestRoot", "...", false);
  RootRow->addWidget(RootLabel);
  RootRow->addWidget(StaticTextCaptureDestRoot, 1);
  RootRow->addWidget(SpeedButtonCaptureSelectDestRoot);
  Layout->addLayout(RootRow);

  auto* Group = new QGroupBox("Capture Format", this);
  Group->setObjectName("GroupBoxCaptureFormat");
  auto* Grid = new QGridLayout(Group);
  // The minimum of -1 is the same value StopCapture hands to the clock when it ends the fixed
  // rate.
  SpinEditCaptureFrameRate = CaptureSpin(Group, "SpinEditCaptureFrameRate", -1, 100, 25);
  SpinEditCaptureScale = CaptureSpin(Group, "SpinEditCaptureScale", 10, 100, 100);
  RadioButtonCaptureAsJpeg = new QRadioButton("As Jpeg", Group);
  RadioButtonCaptureAsJpeg->setObjectName("RadioButtonCaptureAsJpeg");
  RadioButtonCaptureAsJpeg->setChecked(true);
  RadioButtonCaptureAsBitmap = new QRadioButton("As bitmaps", Group);
  RadioButtonCaptureAsBitmap->setObjectName("RadioButtonCaptureAsBitmap");
  SpinEditCaptureJpegQuality = CaptureSpin(Group, "SpinEditCaptureJpegQuality", 1, 100, 100);
  auto* RateLabel = new QLabel("Frame Rate", Group);
  RateLabel->setObjectName("LabelCaptureFrameRate");
  auto* ScaleLabel = new QLabel("Scale Size", Group);
  ScaleLabel->setObjectName("LabelCaptureScale");
  Grid->addWidget(RateLabel, 0, 0);
  Grid->addWidget(SpinEditCaptureFrameRate, 0, 1);
  Grid->addWidget(ScaleLabel, 1, 0);
  Grid->addWidget(SpinEditCaptureScale, 1, 1);
  Grid->addWidget(RadioButtonCaptureAsJpeg, 2, 0);
  Grid->addWidget(SpinEditCaptureJpegQuality, 2, 1);
  Grid->addWidget(RadioButtonCaptureAsBitmap, 3, 0);
  Layout->addWidget(Group);
  CheckBoxCaptureGUI = new QCheckBox("Capture GUI", this);
  CheckBoxCaptureGUI->setObjectName("CheckBoxCaptureGUI");
  CheckBoxCaptureGUI->setChecked(true);
  CheckBoxUseBatchFile = new QCheckBox("Use batch file", this);
  CheckBoxUseBatchFile->setObjectName("CheckBoxUseBatchFile");
  auto* PauseRow = new QHBoxLayout;
  CheckBoxCapturingAutoPause = new QCheckBox("AutoPause Disk free space (MB)", this);
  CheckBoxCapturingAutoPause->setObjectName("CheckBoxCapturingAutoPause");
  CheckBoxCapturingAutoPause->setChecked(true);
  // The limit is in megabytes. Its maximum of 2^30 times 1024 no longer fits 32 bits, so
  // WriteFrame does the comparison in Int64.
  SpinEditCaptureFreeDiskSpace = CaptureSpin(this, "SpinEditCaptureFreeDiskSpace", 0, 1 << 30, 100);
  PauseRow->addWidget(CheckBoxCapturingAutoPause);
  PauseRow->addWidget(SpinEditCaptureFreeDiskSpace);
  Layout->addWidget(CheckBoxCaptureGUI);
  Layout->addWidget(CheckBoxUseBatchFile);
  Layout->addLayout(PauseRow);
  CapturingGauge = new QProgressBar(this);
  CapturingGauge->setObjectName("CapturingGauge");
  CapturingGauge->hide();
  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setSizeGripEnabled(false);
  // Panel 2 alone gets a stretch factor and takes the spare width, as it carries the folder name
  // and the longer pause and error messages.
  const int Widths[4] = {120, 120, 150, 50};
  for (int I = 0; I < 4; ++I) {
    FPanels[I] = new QLabel(StatusBar);
    FPanels[I]->setObjectName(QString("StatusPanel%1").arg(I));
    FPanels[I]->setMinimumWidth(Widths[I]);
    StatusBar->addWidget(FPanels[I], I == 2 ? 1 : 0);
  }
  // The texts of panels 0 and 1 last only until the constructor's RefreshStatus; panel 2 keeps its
  // prompt until a capture starts.
  FPanels[0]->setText("1");
  FPanels[1]->setText("2");
  FPanels[2]->setText(" press start");
  Layout->addWidget(StatusBar);

  connect(SpeedButtonCaptureStart, &QToolButton::clicked, this, Guarded([this] { SpeedButtonCaptureStartClick(); }));
  connect(SpeedButtonCapturePause, &QToolButton::clicked, this, Guarded([this] { SpeedButtonCapturePauseClick(); }));
  connect(SpeedButtonCaptureSelectDestRoot, &QToolButton::clicked, this,
          Guarded([this] { SpeedButtonCaptureSelectDestRootClick(); }));
  // The two radio buttons share a parent and exclude each other, so choosing bitmaps also fires
  // this with false. The state test keeps the quality locked while a capture is on.
  connect(RadioButtonCaptureAsJpeg, &QRadioButton::toggled, this,
          [this](bool AJpeg) { SpinEditCaptureJpegQuality->setEnabled(AJpeg && FState == cCaptureNone); });
}

String TFormCapture::StatusText(Integer APanel) const
{
  return APanel >= 0 && APanel < 4 ? QStringToUtf8(FPanels[APanel]->text()) : String();
}

// Only stores and shows the root. Whether the folder exists is not checked here, and StartCapture
// reads the value when the next capture begins.
void TFormCapture::SetRoot(const String& ARoot)
{
  FRoot = ARoot;
  StaticTextCaptureDestRoot->setText(Utf8ToQString(FRoot));
}

// FState indexes the table directly, so the order of Modes has to match the values 0, 1 and 2 of
// the state constants. Panel 2 is left alone, which lets a pause or error reason survive a
// refresh.
void TFormCapture::RefreshStatus()
{
  static const char* const Modes[] = {"Mode: cmNone", "Mode: cmCapturing", "Mode: cmPaused"};
  FPanels[0]->setText(Modes[FState]);
  FPanels[1]->setText(QString("Frame: %1").arg(FFrameNumber));
}

void TFormCapture::SetSettingsEnabled(bool AEnabled)
{
  for (QWidget* W : std::initializer_list<QWidget*>{SpinEditCaptureFrameRate, SpinEditCaptureScale, RadioButtonCaptureAsJpeg,
                                                    RadioButtonCaptureAsBitmap, CheckBoxCaptureGUI, CheckBoxUseBatchFile,
                                                    CheckBoxCapturingAutoPause, SpinEditCaptureFreeDiskSpace,
                                                    StaticTextCaptureDestRoot, SpeedButtonCaptureSelectDestRoot})
    W->setEnabled(AEnabled);
  // The labels follow their spin edits.
  for (const char* Name : {"LabelCaptureFrameRate", "LabelCaptureScale"})
    if (QWidget* Label = FindChildControl(Name))
      Label->setEnabled(AEnabled);
  // The quality depends on the format as well: after a bitmap capture ends it stays disabled
  // although the other settings come back.
  SpinEditCaptureJpegQuality->setEnabled(AEnabled && RadioButtonCaptureAsJpeg->isChecked());
}

void TFormCapture::ShowGUI(bool AShow) const
{
  if (TXRenderTree* Tree = FProject ? FProject->RenderTree() : nullptr)
    Tree->SetRenderGUI(AShow);
}

void TFormCapture::SpeedButtonCaptureStartClick()
{
  if (FState == cCaptureNone)
    StartCapture();
  else
    StopCapture();
}

// The state is set before the folder is made, so a failure below can turn it into a pause.
// Settings are locked first: the rate and JPEG quality are read once here, while scale and format
// are read again for each frame and must not change midway.
void TFormCapture::StartCapture()
{
  SetSettingsEnabled(false);
  SpeedButtonCaptureStart->setChecked(true);
  SpeedButtonCapturePause->setChecked(false);
  FState = cCaptureRunning;
  FFrameNumber = 0;
  // With no root chosen, captures go below the program folder. The folder name is fine to the
  // second, nn being the minutes, so two starts within one second get the same name.
  const String Root = FRoot.empty() ? ProgramFolder() + "capturings\\" : IncludeTrailingPathDelimiter(FRoot);
  FCaptureFolder = IncludeTrailingPathDelimiter(ExpandFileName(Root + FormatDateTime("dd.mm.yy - hh.nn.ss", Now())));
  bool Made = false;
  {
    TPersonsFileScope Persons;
    Made = CreateFolderPath(ExcludeTrailingPathDelimiter(FCaptureFolder));
  }
  String Native;
  // The label shows the native path when it can be resolved and the engine form otherwise. FRoot
  // keeps the chosen root, so the next capture does not nest inside this folder.
  StaticTextCaptureDestRoot->setText(Utf8ToQString(TryResolvePath(FCaptureFolder, Native, paAny) ? Native : FCaptureFolder));
  FPanels[2]->setText(Utf8ToQString(ExtractFileName(ExcludeTrailingPathDelimiter(FCaptureFolder))));
  if (TQVRCadencer* Cadencer = FProject ? FProject->Cadencer() : nullptr) {
    Cadencer->SetMode(cmASAP);
    Cadencer->SetFPS(SpinEditCaptureFrameRate->value());
    Cadencer->Subscribe(FTick.get());
  }
  // The next frame drawn is written.
  FLastWritten = FSteps - 1;
  FJpeg->SetCompressionQuality(SpinEditCaptureJpegQuality->value());
  // Why: a folder that cannot be made pauses the capture; going on would write every frame into a missing folder.
  if (!Made)
    Pause("cannot make " + FCaptureFolder);
  else
    WriteConfig();
  // Pause may already have run above; testing the state keeps the GUI visible then, even with the
  // box unchecked.
  ShowGUI(FState == cCapturePaused || CheckBoxCaptureGUI->isChecked());
  RefreshStatus();
}

// Also reached from WriteFrame when a frame fails, not only from the button. The clock goes back
// to fixed values, not to those it had before the capture. FFrameNumber is kept, so the status
// still shows how many frames were begun.
void TFormCapture::StopCapture()
{
  SetSettingsEnabled(true);
  SpeedButtonCaptureStart->setChecked(false);
  SpeedButtonCapturePause->setChecked(false);
  FState = cCaptureNone;
  if (TQVRCadencer* Cadencer = FProject ? FProject->Cadencer() : nullptr) {
    Cadencer->Unsubscribe(FTick.get());
    Cadencer->SetMode(cmASAP);
    Cadencer->SetFPS(-1);
  }
  ShowGUI(true);
  RefreshStatus();
}

// The clock stays subscribed and keeps its rate; only the state stops WriteFrame. An empty reason
// leaves panel 2 as it is.
void TFormCapture::Pause(const String& AReason)
{
  FState = cCapturePaused;
  // Needed because a pause can come without a click. setChecked does not emit clicked, so the
  // click handler is not entered again.
  SpeedButtonCapturePause->setChecked(true);
  ShowGUI(true);
  if (!AReason.empty())
    FPanels[2]->setText(Utf8ToQString(AReason));
  RefreshStatus();
}

void TFormCapture::SpeedButtonCapturePauseClick()
{
  if (FState == cCaptureRunning) {
    Pause(String());
  } else if (FState == cCapturePaused) {
    FState = cCaptureRunning;
    SpeedButtonCapturePause->setChecked(false);
    ShowGUI(CheckBoxCaptureGUI->isChecked());
    // A resumed capture goes on with the next frame drawn.
    FLastWritten = FSteps - 1;
    RefreshStatus();
  } else {
    // Nothing to pause while idle, so the check mark Qt has just set is taken back.
    SpeedButtonCapturePause->setChecked(false);
  }
}

// Works on a copy of the root, so cancelling the dialog leaves FRoot untouched. A root that no
// longer exists is cleared before the dialog gets it.
void TFormCapture::SpeedButtonCaptureSelectDestRootClick()
{
  if (FState != cCaptureNone)
    return;
  String Root = FRoot;
  {
    TPersonsFileScope Persons;
    if (!Root.empty() && !DirectoryExists(Root))
      Root.clear();
    if (!Dialogs().FolderDialog(u"Select root for capturing", Root))
      return;
  }
  SetRoot(Root);
}

// Records the settings as the controls show them, with the quality only for JPEG. The folder has
// to exist already, hence the call only after it was made; a failed save throws to the caller.
void TFormCapture::WriteConfig() const
{
  TQVRParserEx Document;
  TQVRParserStruct* Section = Document.AddSection();
  const bool Jpeg = RadioButtonCaptureAsJpeg->isChecked();
  Section->SetValue("FrameRate", TXFrmTools::GetControlText(SpinEditCaptureFrameRate, ""));
  Section->SetValue("CapturingMode", Jpeg ? "Jpeg" : "Bitmap");
  if (Jpeg)
    Section->SetValue("CapturingMode.Quality", TXFrmTools::GetControlText(SpinEditCaptureJpegQuality, ""));
  Section->SetValue("Scale", TXFrmTools::GetControlText(SpinEditCaptureScale, ""));
  TPersonsFileScope Persons;
  if (!Document.SaveToFile(FCaptureFolder + "frames.cfg"))
    throw EFCreateError("Cannot create file \"" + FCaptureFolder + "frames.cfg\"");
}

// Why: Linux paths have no drive letter; the capture folder's own file system answers (-1, never a pause, when it cannot).
Int64 TFormCapture::FreeKiB() const
{
  String Native;
  if (!TryResolvePath(FCaptureFolder, Native, paAny))
    return -1;
  struct statvfs Info {};
  if (statvfs(Native.c_str(), &Info) != 0)
    return -1;
  // Uses the blocks open to unprivileged users, widened before multiplying so large disks do not
  // overflow. For example, 25600 blocks of 4096 bytes give 102400 KiB, which is 100 MB.
  return Int64(Info.f_bavail) * Int64(Info.f_frsize) / 1024;
}

// Suppose FSteps is 40 at the start, so FLastWritten is 39: the first paint writes and stores 40,
// a repaint returns as 40 <= 40, and the next file comes at step 41.
void TFormCapture::WriteFrame()
{
  // Why: only a count past the stored one writes; each repaint of the same clock step would write the same frame again.
  if (FState != cCaptureRunning || FSteps <= FLastWritten || !FProject || !FProject->Viewer())
    return;
  TQVRSceneBuffer* Buffer = FProject->Viewer()->Buffer();
  if (!Buffer || !Buffer->HasContext())
    return;
  // Counted only after the checks above, so skipped paints leave no gap in the numbers and the
  // first file is 00000001.
  ++FFrameNumber;
  FLastWritten = FSteps;
  try {
    FRGBA->ReadFromFrameBuffer(TRect{0, 0, Buffer->GetViewportWidth(), Buffer->GetViewportHeight()});
    if (FRGBA->IsEmpty())
      throw Exception("the view has no pixels");
    FRGBA->ToBitmap(FFull.get());
    const Integer Scale = SpinEditCaptureScale->value();
    const TGraphic* Frame = FFull.get();
    // From 99 up the frame is written at full size. Below that each side is rounded and kept at 1
    // or more: 50 percent of 1281 gives 640.5, so 641, and 10 percent of 4 rounds to 0 and becomes
    // 1.
    if (Scale <= 98) {
      FScaled->SetPixelFormat(pf32bit);
      FScaled->SetSize(std::max(1, Integer(std::lround(Scale * FRGBA->Width() / 100.0))),
                       std::max(1, Integer(std::lround(Scale * FRGBA->Height() / 100.0))));
      FScaled->StretchDraw(*FFull);
      Frame = FScaled.get();
    }
    const bool Jpeg = RadioButtonCaptureAsJpeg->isChecked();
    // Eight digits with leading zeros make the name order equal the frame order: frame 7 is
    // 00000007.
    const String Name = FCaptureFolder + Format("%.8d", FFrameNumber) + (Jpeg ? ".jpg" : ".bmp");
    const String Native = ResolvePath(Name, paAny);
    if (Jpeg) {
      FJpeg->Assign(Frame);
      FJpeg->SaveToFile(Native);
    } else {
      Frame->SaveToFile(Native);
    }
    InvalidateFolderIndexOf(Native);
  } catch (const std::exception& E) {
    // The frames so far stay; the capture stops, the status line saying why.
    StopCapture();
    FPanels[2]->setText(Utf8ToQString(String("!! ") + E.what() + " !!"));
    // The box comes after the paint that failed.
    QTimer::singleShot(0, this, [] {
      GuardedCall([] { ShowMessage(u"Exception occure while capturing.\r!! Stop capturing !!"); });
    });
    return;
  }
  // Checked after the save, so the frame that finds the disk low is kept. An unreadable limit
  // counts as 20 MB.
  if (CheckBoxCapturingAutoPause->isChecked()) {
    Integer Megabytes = 0;
    if (!TryStrToInt(TXFrmTools::GetControlText(SpinEditCaptureFreeDiskSpace, ""), Megabytes))
      Megabytes = 20;
    const Int64 Free = FreeKiB();
    // A negative value means the space is unknown and does not pause. With a limit of 100 the
    // threshold is 102400 KiB: 102399 pauses, 102400 goes on.
    if (Free >= 0 && Free < Int64(Megabytes) * 1024) {
      Pause("!! AutoPause low disk space !!");
      // The box comes after the paint that found it.
      QTimer::singleShot(0, this, [] { GuardedCall([] { ShowMessage(u"!! AutoPause low disk space !!"); }); });
      return;
    }
  }
  RefreshStatus();
}

// A paused capture blocks closing as well; it has to be stopped first.
void TFormCapture::FormCloseQuery(bool& ACanClose)
{
  ACanClose = FState == cCaptureNone;
}
