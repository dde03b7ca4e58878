/*
 * Shows the updater's window and connects it to the update steps, which do the work and report
 * back through the log, progress, caption and question methods here. The constructor builds the
 * controls and loads the job; Start then begins it. Closing passes through FormCloseQuery, where
 * the steps may refuse until FCloseAllowed is set. An unattended run also prints its log, answers
 * questions with Cancel and closes by itself.
 */
#include "update/main_form.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

#include "forms/convert.h"
#include "forms/dialogs.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/graphic_formats.h"
#include "qvrbase/scene/graphics.h"
#include "rtl/codepage.h"

namespace {

// The built-in banner: 512 x 128, drawn rather than stored.
QPixmap MainFormBuiltInBanner()
{
  QImage Image(512, 128, QImage::Format_RGB32);
  QPainter Painter(&Image);
  QLinearGradient Sky(0, 0, 0, 128);
  Sky.setColorAt(0, QColor(24, 40, 72));
  Sky.setColorAt(1, QColor(120, 92, 48));
  Painter.fillRect(Image.rect(), Sky);
  Painter.setPen(QColor(240, 226, 190));
  QFont Font = Painter.font();
  Font.setPixelSize(44);
  Font.setBold(true);
  Painter.setFont(Font);
  Painter.drawText(Image.rect(), Qt::AlignCenter, "TERVANE");
  return QPixmap::fromImage(Image);
}

}  // namespace

// Builds the controls first, as the steps are handed this form and can reach them through it.
// AConfigure runs before LoadSettings, so what it sets on the steps is in place when the job is
// worked out.
TMainForm::TMainForm(const std::vector<String>& AArguments, const std::function<void(TUpdateSteps&)>& AConfigure)
{
  setObjectName("MainForm");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(4, 0, 4, 8);
  ImageBanner = new QLabel(this);
  ImageBanner->setObjectName("ImageBanner");
  ImageBanner->setAlignment(Qt::AlignCenter);
  TopBevel = new QFrame(this);
  TopBevel->setObjectName("TopBevel");
  TopBevel->setFrameShape(QFrame::HLine);
  TopBevel->setFrameShadow(QFrame::Sunken);
  MemoLog = new QPlainTextEdit(this);
  MemoLog->setObjectName("MemoLog");
  MemoLog->setReadOnly(true);
  MemoLog->setFrameShape(QFrame::NoFrame);
  MemoLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  MemoLog->setBackgroundRole(QPalette::Button);
  MemoLog->setMinimumHeight(160);
  ProgressBarUpdate = new QProgressBar(this);
  ProgressBarUpdate->setObjectName("ProgressBarUpdate");
  ProgressBarUpdate->setTextVisible(false);
  ButtonRunGame = new QPushButton("Run", this);
  ButtonRunGame->setObjectName("ButtonRunGame");
  // Stays hidden until the steps call ShowRunButton.
  ButtonRunGame->hide();
  ButtonCancel = new QPushButton("Cancel", this);
  ButtonCancel->setObjectName("ButtonCancel");
  auto* Buttons = new QHBoxLayout();
  Buttons->addStretch();
  Buttons->addWidget(ButtonRunGame);
  Buttons->addWidget(ButtonCancel);
  Layout->addWidget(ImageBanner);
  Layout->addWidget(TopBevel);
  Layout->addWidget(MemoLog);
  Layout->addWidget(ProgressBarUpdate);
  Layout->addLayout(Buttons);
  connect(ButtonCancel, &QPushButton::clicked, this, Guarded([this] { ButtonCancelClick(); }));
  connect(ButtonRunGame, &QPushButton::clicked, this, Guarded([this] { ButtonRunGameClick(); }));

  const char* Unattended = std::getenv("TERVANE_UPDATE_UNATTENDED");
  FUnattended = Unattended && String(Unattended) == "1";
  LoadBanner();
  FSteps = std::make_unique<TUpdateSteps>(this);
  if (AConfigure)
    AConfigure(*FSteps);
  FJob = FSteps->LoadSettings(AArguments);
  // Lines logged while the settings were loaded are removed, so the job starts with an empty log.
  MemoLog->clear();
  setFixedWidth(520);
  adjustSize();
  // The height comes from the layout's hint; the size is fixed before the move below, so the
  // window is centred by its final size.
  setFixedSize(520, sizeHint().height());
  if (QScreen* Screen = QGuiApplication::primaryScreen())
    move(Screen->geometry().center() - rect().center());
}

TMainForm::~TMainForm()
{
  // Ends a transfer under way and waits for its worker before the controls go.
  FSteps.reset();
}

// A missing file, a picture that does not load and an exception while loading all end at the
// built-in banner.
void TMainForm::LoadBanner()
{
  const String Name = ".\\data\\images\\header.bmp";
  if (FileStreamExists(Name)) {
    try {
      TPicture Picture;
      if (TQVRGraphicFormats::LoadPicture(Name, &Picture) && Picture.Graphic()) {
        ImageBanner->setPixmap(QPixmap::fromImage(GraphicToQImage(*Picture.Graphic())));
        return;
      }
    } catch (const std::exception&) {
      // A damaged picture leaves the built-in banner.
    }
  }
  ImageBanner->setPixmap(MainFormBuiltInBanner());
}

// Kept apart from the constructor so that the caller can set OnClosed and the unattended mode
// before any step runs.
void TMainForm::Start()
{
  if (FJob.empty())
    FSteps->ShowNoServer();
  else
    FSteps->StartJob(FJob);
}

void TMainForm::ButtonCancelClick()
{
  // False means the steps do not let the window go yet, and it stays open.
  if (!FSteps->ButtonCancelClick())
    return;
  // Set before Close, so that FormCloseQuery does not put the same question to the steps again.
  FCloseAllowed = true;
  Close();
}

void TMainForm::ButtonRunGameClick()
{
  String Error;
  // When the game does not start, the reason goes to the log and the window stays open with its
  // buttons.
  if (!FSteps->RunGame(&Error)) {
    AddLog(Error);
    return;
  }
  FCloseAllowed = true;
  Close();
}

void TMainForm::FormCloseQuery(bool& ACanClose)
{
  // Closing by the title bar asks the steps just as the Cancel button does, unless a close was
  // already allowed; the answer is remembered, so a later query does not ask again.
  ACanClose = FCloseAllowed || FSteps->ButtonCancelClick();
  if (ACanClose) {
    FCloseAllowed = true;
    if (OnClosed)
      OnClosed();
  }
}

void TMainForm::AddLog(const String& ALine)
{
  MemoLog->appendPlainText(AnsiToQString(ALine));
  if (FUnattended) {
    std::printf("%s\n", AnsiToUtf8(ALine).c_str());
    // Flushed line by line, so that a program reading the output through a pipe sees each line at
    // once.
    std::fflush(stdout);
  }
}

void TMainForm::SetProgress(Integer APosition, Integer AMaximum)
{
  // A maximum of 0 or less gives the range 0 to 0, which Qt shows as a busy bar without a
  // position.
  ProgressBarUpdate->setRange(0, AMaximum > 0 ? AMaximum : 0);
  ProgressBarUpdate->setValue(APosition);
}

bool TMainForm::Confirm(const String& AText)
{
  // Nobody can answer, so the question counts as cancelled, and it is logged together with that
  // answer.
  if (FUnattended) {
    LogBoxText(AnsiToWide(AText + " - Cancel"));
    AddLog("? " + AText + " - Cancel");
    return false;
  }
  // Anything but OK, such as closing the box, counts as no.
  return MessageDlg(AnsiToWide(AText), mtConfirmation, TMsgDlgButtons{mbOK, mbCancel}) == mrOk;
}

void TMainForm::SetCaptions(const String& ATitle, const String& ACancel, const String& ARunGame)
{
  setWindowTitle(AnsiToQString(ATitle));
  ButtonCancel->setText(AnsiToQString(ACancel));
  ButtonRunGame->setText(AnsiToQString(ARunGame));
}

void TMainForm::SetCancelCaption(const String& ACaption)
{
  ButtonCancel->setText(AnsiToQString(ACaption));
  // The steps rest: done, failed or nothing to do.
  if (FUnattended)
    QTimer::singleShot(0, this, [this] {
      // Runs from the event loop after the current call has returned, so the window does not close
      // while the steps are still inside SetCancelCaption. With the form as context, the timer
      // does nothing once the form is gone.
      FCloseAllowed = true;
      Close();
    });
}

void TMainForm::SetCancelEnabled(bool AEnabled)
{
  // Affects the button alone: closing by the title bar still reaches the steps through
  // FormCloseQuery.
  ButtonCancel->setEnabled(AEnabled);
}

void TMainForm::ShowRunButton()
{
  ButtonRunGame->show();
}
