/*
 * Edits a project's name, resource and profile, shows the about box and the hello picture, and
 * opens a second view of the project's scene. The first three windows come from the shared window
 * slots; the second viewer has a slot of its own, since it is made with a project and freed after
 * it closes. In the project window SetProject does all the filling, and handlers that change the
 * resource or the profiles call it again. The second viewer draws with either a GL viewer or a
 * memory viewer, both inside SecondViewerBracket, which puts back the scene state shared with the
 * main view.
 */
#include "editor/shell/project_forms.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

#include "editor/shell/aix_editor.h"
#include "editor/shell/main_form.h"
#include "editor/shell/program_names.h"
#include "editor/shell/window_slot.h"
#include "forms/convert.h"
#include "game/project/edit_manager.h"
#include "game/gui/gui_root.h"
#include "game/gui/locale_table.h"
#include "game/project/project.h"
#include "game/project/resource.h"
#include "game/project/scene/camera_list.h"
#include "game/project/user_profile.h"
#include "game/render/render.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/graphic_formats.h"
#include "qvrbase/scene/graphics.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/codepage.h"
#include "rtl/strings.h"

namespace {

const char* const cLogoFileName = ".\\data\\images\\logo.fennrik.bmp";
const char* const cHelloScreenFileName = ".\\data\\images\\helloscreen.bmp";
const char* const cMakersName = "Fennrik";
const char* const cDefaultMakersSite = "https://fennrik.example/";

// A picture file read through the engine's picture loader; nullptr when it is missing or unreadable.
std::unique_ptr<TBitmap> ProjectFormsPicture(const char* AFileName)
{
  if (!FileStreamExists(AFileName))
    return nullptr;
  // The callers are window constructors that carry on without a picture, so an engine exception
  // from a damaged file becomes nullptr here and does not stop the window from being made.
  try {
    TPicture Picture;
    if (!TQVRGraphicFormats::LoadPicture(AFileName, &Picture) || !Picture.Graphic() || !Picture.Graphic()->Pixels())
      return nullptr;
    // Picture ends with this block, so the pixels go into a bitmap that the caller owns.
    auto Bitmap = std::make_unique<TBitmap>();
    Bitmap->Assign(Picture.Graphic()->Pixels());
    return Bitmap;
  } catch (const Exception&) {
    return nullptr;
  }
}

QLabel* ProjectLabel(QWidget* AParent, const char* AName, const QString& AText)
{
  auto* Label = new QLabel(AText, AParent);
  Label->setObjectName(AName);
  return Label;
}

QToolButton* ProjectSpeedButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QToolButton(AParent);
  Button->setObjectName(AName);
  Button->setText(ACaption);
  Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return Button;
}

// A profile name as typed must already be one file-name component: the profile layer's check,
// and no separator, drive or ".." that its cleaning would quietly remove. Why: a profile is a folder
// of the user's folder, and such a name would reach outside it.
bool ProfileNameAcceptable(const String& AName)
{
  // Comparing CleanName's result with the trimmed input refuses a name that cleaning would change,
  // instead of making a profile under a name the user did not type. The searches catch the rest by
  // themselves: "a/b" fails on the separator, "c:x" on the colon, "a..b" on the two dots.
  return TXUserProfile::IsValidName(AName) && AName.find_first_of("\\/:") == String::npos &&
         AName.find("..") == String::npos && TXUserProfile::CleanName(AName) == Trim(AName);
}

// Holds the single second viewer. The static is made on first use and stays empty until
// GetFormSecondViewer fills it.
std::unique_ptr<TFormSecondViewer>& SecondViewerSlot()
{
  static std::unique_ptr<TFormSecondViewer> Form;
  return Form;
}

// Draws through ADraw with the scene's notices held back and the GUI hidden, then puts both back
// and points the main view at the project's current camera again.
void SecondViewerBracket(TXProject* AProject, const std::function<void()>& ADraw)
{
  TQVRScene* Scene = AProject ? AProject->Scene() : nullptr;
  // Without a scene there is nothing to hold back or restore, but ADraw still runs.
  if (!Scene) {
    ADraw();
    return;
  }
  Scene->LockNotifications();
  TXBaseControl* Gui = AProject->GuiBaseControl();
  // Remembered so that a GUI that was already hidden stays hidden afterwards.
  const bool GuiVisible = Gui && Gui->Visible();
  if (Gui)
    Gui->SetVisible(false);
  // The restoring sits in a destructor so that it also happens when ADraw throws. Notifications
  // are unlocked last, so that showing the GUI and resetting the camera still happen under the
  // lock.
  struct TRestore
  {
    TXProject* Project;
    TQVRScene* Scene;
    TXBaseControl* Gui;
    bool Visible;
    ~TRestore()
    {
      if (Gui)
        Gui->SetVisible(Visible);
      if (TXViewer* Main = Project->Viewer(); Main && Main->Camera() != Project->Camera())
        Main->SetCamera(Project->Camera());
      Scene->UnlockNotifications();
    }
  } Restore{AProject, Scene, Gui, GuiVisible};
  ADraw();
}

}  // namespace

// ---- the project window ----

TFormProject* GetFormProject()
{
  return GetSlotWindow<TFormProject>();
}

void FreeFormProject()
{
  FreeSlotWindow<TFormProject>();
}

TFormProject::TFormProject(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormProject");
  setWindowTitle("Project");
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
  auto* Grid = new QGridLayout(this);
  EditProjectName = new QLineEdit(this);
  EditProjectName->setObjectName("EditProjectName");
  EditResource = new QLineEdit(this);
  EditResource->setObjectName("EditResource");
  EditResource->setReadOnly(true);
  ButtonResource = new QPushButton("...", this);
  ButtonResource->setObjectName("ButtonResource");
  ComboBoxProfile = new QComboBox(this);
  ComboBoxProfile->setObjectName("ComboBoxProfile");
  SpeedButtonCreateProfile = ProjectSpeedButton(this, "SpeedButtonCreateProfile", "New profile");
  SpeedButtonDeleteProfile = ProjectSpeedButton(this, "SpeedButtonDeleteProfile", "Delete profile");
  LabelProjectFileName = ProjectLabel(this, "LabelProjectFileName", QString());
  ButtonStateMachine = new QPushButton("User StateMachine", this);
  ButtonStateMachine->setObjectName("ButtonStateMachine");
  Grid->addWidget(new QLabel("Project Name", this), 0, 0);
  Grid->addWidget(EditProjectName, 0, 1, 1, 3);
  Grid->addWidget(new QLabel("Resource", this), 1, 0);
  Grid->addWidget(EditResource, 1, 1, 1, 2);
  Grid->addWidget(ButtonResource, 1, 3);
  Grid->addWidget(new QLabel("Profile", this), 2, 0);
  Grid->addWidget(ComboBoxProfile, 2, 1);
  Grid->addWidget(SpeedButtonCreateProfile, 2, 2);
  Grid->addWidget(SpeedButtonDeleteProfile, 2, 3);
  Grid->addWidget(LabelProjectFileName, 3, 0, 1, 3);
  Grid->addWidget(ButtonStateMachine, 3, 3);
  Grid->setColumnStretch(1, 1);
  resize(460, 150);

  connect(EditProjectName, &QLineEdit::textChanged, this, Guarded([this] { EditProjectNameChange(); }));
  connect(ButtonResource, &QPushButton::clicked, this, Guarded([this] { ButtonResourceClick(); }));
  connect(SpeedButtonCreateProfile, &QToolButton::clicked, this, Guarded([this] { SpeedButtonCreateProfileClick(); }));
  connect(SpeedButtonDeleteProfile, &QToolButton::clicked, this, Guarded([this] { SpeedButtonDeleteProfileClick(); }));
  connect(ButtonStateMachine, &QPushButton::clicked, this, Guarded([this] { ButtonStateMachineClick(); }));
  SetProject(nullptr);
}

// Empties and disables all the controls, then fills them for AProject; nullptr stops halfway and
// leaves the window empty, which is how the constructor starts it. Handlers may pass FProject
// itself, since AProject is a copy of the pointer and survives the clearing of the field.
void TFormProject::SetProject(TXProject* AProject)
{
  // Each call with a project connects the box again further down. Without this disconnect the
  // connections would pile up, and one pick would load the profile several times.
  ComboBoxProfile->disconnect(this);
  ComboBoxProfile->clear();
  {
    // FProject still points to the previous project here. Without the blocker, clearing the edit
    // would run EditProjectNameChange and give that project an empty name.
    const QSignalBlocker Name(EditProjectName);
    EditProjectName->clear();
    EditResource->clear();
  }
  for (QWidget* W : std::initializer_list<QWidget*>{EditProjectName, EditResource, ButtonResource, ComboBoxProfile,
                                                    SpeedButtonCreateProfile, SpeedButtonDeleteProfile, ButtonStateMachine})
    W->setEnabled(false);
  LabelProjectFileName->clear();
  // Until the last line sets it again, the handlers find no project and return at once.
  FProject = nullptr;
  if (!AProject)
    return;
  for (QWidget* W : std::initializer_list<QWidget*>{EditProjectName, EditResource, ButtonResource, ComboBoxProfile,
                                                    SpeedButtonCreateProfile, SpeedButtonDeleteProfile, ButtonStateMachine})
    W->setEnabled(true);
  {
    const QSignalBlocker Name(EditProjectName);
    EditProjectName->setText(AnsiToQString(AProject->ProjectName()));
  }
  EditResource->setText(AnsiToQString(AProject->Resource()->FileName()));
  LabelProjectFileName->setText(AnsiToQString(AProject->FileNameProject()));
  TXUserProfile* Profile = AProject->UserProfile();
  // The list is read anew before it is counted, so that profiles made or deleted since the last
  // call show correctly.
  Profile->RefreshProfiles();
  for (Integer I = 0; I < Profile->GetProfileCount(); ++I) {
    const String Name = Profile->GetProfileName(I);
    ComboBoxProfile->addItem(AnsiToQString(Name));
    if (SameText(Name, Profile->Name()))
      ComboBoxProfile->setCurrentIndex(I);
  }
  // Connected only after filling: the first item added to an empty combo box becomes current and
  // emits this signal, which is no choice of the user.
  connect(ComboBoxProfile, &QComboBox::currentIndexChanged, this, Guarded([this] { ComboBoxProfileChange(); }));
  FProject = AProject;
}

// Runs on every change of the text, so the project has the new name while the user types; the
// window saves the project file only in FormCloseQuery.
void TFormProject::EditProjectNameChange()
{
  if (FProject)
    FProject->SetProjectName(QStringToAnsi(EditProjectName->text()));
}

void TFormProject::ButtonResourceClick()
{
  if (!FProject)
    return;
  String Name = FProject->Resource()->FileName();
  {
    // Lives just as long as the dialog; it has ended by the time the chosen name is stored.
    // Cancelling the dialog leaves the project as it was.
    TPersonsFileScope Persons;
    if (!Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Resource", Name))
      return;
  }
  FProject->Resource()->SetFileName(ProgramRelativeName(Name));
  // Filling the window again shows the name as the project now holds it, not as the dialog
  // returned it.
  SetProject(FProject);
}

void TFormProject::ComboBoxProfileChange()
{
  // The index is -1 when the box has no current item, and then there is no profile to load.
  if (FProject && ComboBoxProfile->currentIndex() >= 0)
    FProject->UserProfile()->LoadProfile(QStringToAnsi(ComboBoxProfile->currentText()));
}

void TFormProject::SpeedButtonCreateProfileClick()
{
  if (!FProject)
    return;
  WideString Answer;
  if (!Dialogs().InputQuery(u"Create new profile", u"Profile name", Answer))
    return;
  // Trimmed before the check, so that blanks typed around the name do not become part of the
  // profile's name.
  const String Name = Trim(QStringToAnsi(WideToQString(Answer)));
  TXUserProfile* Profile = FProject->UserProfile();
  if (!ProfileNameAcceptable(Name)) {
    MessageDlg(AnsiToWide("\"" + Name + "\" is no profile name: one file name without \\, /, : or .."), mtError, {mbOK});
    return;
  }
  // A name that exists already makes nothing.
  Profile->RefreshProfiles();
  // SaveProfile runs only after CreateProfile has succeeded, and a failure of either gives the
  // same message. The list is filled again in each case, so it shows what really exists.
  if (Profile->IndexOfProfile(Name) < 0 && (!Profile->CreateProfile(Name) || !Profile->SaveProfile()))
    MessageDlg(AnsiToWide("The profile " + Name + " cannot be made"), mtError, {mbOK});
  SetProject(FProject);
}

void TFormProject::SpeedButtonDeleteProfileClick()
{
  if (!FProject)
    return;
  TXUserProfile* Profile = FProject->UserProfile();
  // A copy of the name, because the message still needs it after DeleteProfile has run.
  const String Current = Profile->Name();
  // The default profile loads afterwards, made anew when it was the one deleted.
  if (!Profile->DeleteProfile(Current))
    MessageDlg(AnsiToWide("The profile " + Current + " cannot be deleted"), mtError, {mbOK});
  else
    Profile->LoadProfile(cDefaultProfileName);
  SetProject(FProject);
}

void TFormProject::ButtonStateMachineClick()
{
  if (!FProject)
    return;
  TAIXEditor* Editor = GetAIXEditor();
  // The editor gets the state machine of the profile in use at the click. It must be set before
  // ShowModal, which does not return until the editor is closed.
  Editor->SetStateMachine(FProject->UserProfile()->StateMachine());
  Editor->ShowModal();
}

// Closing goes ahead unless ACanClose is set to false. Without a project nothing is asked. "No"
// closes without writing the file, but does not undo the changes already made to the project in
// memory.
void TFormProject::FormCloseQuery(bool& ACanClose)
{
  if (!FProject)
    return;
  const String Text = ProjectLocaleText(FProject, "EDITOR.SAVE.PROJECT", "Save changes to project ?");
  const TModalResult Answer = MessageDlg(AnsiToWide(Text), mtConfirmation, {mbYes, mbNo, mbCancel});
  if (Answer == mrCancel) {
    ACanClose = false;
    return;
  }
  // Why: a write that failed keeps the window open; closing would pass it off as saved.
  if (Answer == mrYes && !FProject->SaveProjectToFile(FProject->FileNameProject())) {
    MessageDlg(AnsiToWide(FProject->FileNameProject() + " cannot be written"), mtError, {mbOK});
    ACanClose = false;
  }
}

// ---- the about box ----

TAboutBox* GetAboutBox(TXProject* AProject)
{
  // With nullptr the labels stay as they are: the empty map version from the constructor, or the
  // versions set by an earlier call on the same box.
  TAboutBox* Box = GetSlotWindow<TAboutBox>();
  if (AProject)
    Box->ShowVersions(AProject);
  return Box;
}

void FreeAboutBox()
{
  FreeSlotWindow<TAboutBox>();
}

// The address in the main window's settings comes first; the built-in one serves when there is no
// main window yet or the setting is empty.
String TAboutBox::MakersSite()
{
  return MainForm && !MainForm->Settings().MakersSite.empty() ? MainForm->Settings().MakersSite : String(cDefaultMakersSite);
}

TAboutBox::TAboutBox(QWidget* AParent) : TForm(AParent)
{
  setObjectName("AboutBox");
  setWindowTitle("About");
  setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
  setFixedSize(477, 177);
  ProgramIcon = ProjectLabel(this, "ProgramIcon", QString());
  ProgramIcon->setGeometry(0, 0, 117, 177);
  ProgramIcon->setAttribute(Qt::WA_TranslucentBackground);
  // With a logo the label takes the picture's size. Without one it keeps its 117 by 177 area,
  // which still closes the box when clicked.
  if (const std::unique_ptr<TBitmap> Logo = ProjectFormsPicture(cLogoFileName)) {
    ProgramIcon->setPixmap(QPixmap::fromImage(BitmapToQImage(*Logo)));
    ProgramIcon->resize(Logo->Width(), Logo->Height());
  }
  ProductName = ProjectLabel(this, "ProductName", cMakersName);
  QFont Bold = ProductName->font();
  Bold.setBold(true);
  Bold.setUnderline(true);
  Bold.setPointSize(Bold.pointSize() + 4);
  ProductName->setFont(Bold);
  ProductName->setCursor(Qt::PointingHandCursor);
  ProductName->setGeometry(140, 24, 320, 32);
  Version = ProjectLabel(this, "Version", "Map Version : ");
  Version->setGeometry(140, 80, 320, 20);
  Build = ProjectLabel(this, "Build", "Build Version : ");
  Build->setGeometry(140, 108, 320, 20);
  // The labels have no click handling of their own; through the filter the box sees their mouse
  // events before they do.
  for (QLabel* L : {ProgramIcon, Version, Build, ProductName})
    L->installEventFilter(this);
  ProductName->setAttribute(Qt::WA_Hover);
  ShowVersions(nullptr);
}

void TAboutBox::ShowVersions(TXProject* AProject)
{
  // Before a map file was loaded the project holds only the header a new map would be saved with.
  const bool Loaded = AProject && !AProject->FileNameGameMap().empty();
  Version->setText(AnsiToQString("Map Version : " + (Loaded ? AProject->FileGameMapVersion() : String())));
  Build->setText(AnsiToQString("Build Version : " + ExeBuildVersion));
}

// A release on ProductName opens the site and returns true, so the event ends there and does not
// travel on to mouseReleaseEvent, which would close the box. A release on one of the other three
// labels closes it. Enter and Leave only change the colour and return false, so the label still
// handles them itself.
bool TAboutBox::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  if (AWatched == ProductName) {
    if (AEvent->type() == QEvent::Enter)
      ProductName->setStyleSheet("color: blue;");
    else if (AEvent->type() == QEvent::Leave)
      ProductName->setStyleSheet("color: black;");
    else if (AEvent->type() == QEvent::MouseButtonRelease) {
      // Why: Linux has no shell verb "open" for a link; the desktop opens it, no shell runs.
      QDesktopServices::openUrl(QUrl(Utf8ToQString(MakersSite())));
      return true;
    }
    return false;
  }
  if (AEvent->type() == QEvent::MouseButtonRelease && (AWatched == ProgramIcon || AWatched == Version || AWatched == Build)) {
    Close();
    return true;
  }
  return TForm::eventFilter(AWatched, AEvent);
}

// Handles releases on the bare area of the box, beside the labels, so that a click there closes it
// too.
void TAboutBox::mouseReleaseEvent(QMouseEvent* AEvent)
{
  TForm::mouseReleaseEvent(AEvent);
  Close();
}

// ---- the hello screen ----

QRegion HelloScreenShape(const TBitmap& APicture)
{
  const Integer W = APicture.Width(), H = APicture.Height();
  // The loop below reads a fourth byte for each pixel, which only the 32-bit format has; other
  // formats give the full rectangle.
  if (APicture.PixelFormat() != pf32bit)
    return QRegion(0, 0, W, H);
  // Starts with one pixel, so that the region is not empty even for a fully transparent picture.
  QRegion Shape(0, 0, 1, 1);
  for (Integer Y = 0; Y < H; ++Y) {
    const Byte* Row = APicture.ScanLine(Y);
    Integer Start = -1;
    for (Integer X = 0; X < W; ++X) {
      // A window mask is either on or off at a pixel, so alpha is cut at the middle: 127 is left
      // out, 128 is kept.
      const bool Opaque = Row[size_t(X) * 4 + 3] >= 128;
      // A transparent pixel, and the row's last pixel, end the run before it.
      if (Start >= 0 && (!Opaque || X == W - 1)) {
        // X is the first column after the run. Opaque pixels 2 to 5 with a clear one at 6 give
        // Start 2 and width 6 - 2 = 4, one row high.
        Shape += QRegion(Start, Y, X - Start, 1);
        Start = -1;
      } else if (Opaque && Start < 0 && X < W - 1) {
        Start = X;
      }
    }
  }
  return Shape;
}

TformHelloScreen* GetHelloScreen()
{
  return GetSlotWindow<TformHelloScreen>();
}

void FreeHelloScreen()
{
  FreeSlotWindow<TformHelloScreen>();
}

TformHelloScreen::TformHelloScreen(QWidget* AParent) : TForm(AParent)
{
  setObjectName("formHelloScreen");
  setWindowTitle("formHelloScreen");
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  resize(320, 240);
  Image1 = ProjectLabel(this, "Image1", QString());
  FPicture = ProjectFormsPicture(cHelloScreenFileName);
  // Without a picture the window keeps its 320 by 240 size and paintEvent hides it at the first
  // paint.
  if (!FPicture)
    return;
  const Integer W = FPicture->Width(), H = FPicture->Height();
  Image1->setPixmap(QPixmap::fromImage(BitmapToQImage(*FPicture)));
  Image1->setGeometry(0, 0, W, H);
  setFixedSize(W, H);
  if (QScreen* Screen = QGuiApplication::primaryScreen()) {
    const QRect Area = Screen->geometry();
    move(Area.width() / 2 - W / 2, Area.height() / 2 - H / 2);
  }
  // The mask is in picture coordinates, which match the window's because the label sits at 0, 0
  // and the window has the picture's size.
  setMask(HelloScreenShape(*FPicture));
}

TformHelloScreen::~TformHelloScreen() = default;

void TformHelloScreen::paintEvent(QPaintEvent* AEvent)
{
  TForm::paintEvent(AEvent);
  // Hiding waits for the event loop, so that the window is not hidden in the middle of its own
  // painting. With this as the context, the call is dropped if the window is deleted first.
  if (!FPicture || FPicture->Width() == 0)
    QTimer::singleShot(0, this, [this] { hide(); });
}

// ---- the second viewer ----

TXSecondSceneViewer::TXSecondSceneViewer(TComponent* AOwner, TXProject* AProject)
  : TQVRSceneViewer(AOwner), FProject(AProject)
{
}

void TXSecondSceneViewer::CreateWnd()
{
  // The inherited method comes first, because it makes the window whose OnPaint is wrapped below.
  TQVRSceneViewer::CreateWnd();
  if (!Window())
    return;
  // The capture copies the old handler before the assignment replaces it, so the wrapper can call
  // it inside the bracket. Without a project the old handler runs unwrapped.
  Window()->OnPaint = [this, Paint = Window()->OnPaint](TPersistent* ASender) {
    if (!FProject) {
      if (Paint)
        Paint(ASender);
      return;
    }
    SecondViewerBracket(FProject, [&] {
      // The camera is asked for at each paint, so the viewer follows the form's current choice.
      if (ShownCamera && Camera() != ShownCamera())
        SetCamera(ShownCamera());
      if (Paint)
        Paint(ASender);
    });
  };
}

TFormSecondViewer* GetFormSecondViewer(TXProject* AProject)
{
  // AProject counts only when the window is made. While one exists it is returned with the project
  // it was made for; showing another project needs FreeFormSecondViewer first.
  if (!SecondViewerSlot())
    SecondViewerSlot() = std::make_unique<TFormSecondViewer>(AProject);
  return SecondViewerSlot().get();
}

bool HasFormSecondViewer()
{
  // Asks without making a window, which GetFormSecondViewer would do.
  return SecondViewerSlot() != nullptr;
}

void FreeFormSecondViewer()
{
  SecondViewerSlot().reset();
}

TFormSecondViewer::TFormSecondViewer(TXProject* AProject, QWidget* AParent) : TForm(AParent), FProject(AProject)
{
  setObjectName("FormSecondViewer");
  setWindowTitle("FormSecondViewer");
  setWindowFlags(Qt::Window);
  resize(862, 613);
  setMouseTracking(true);
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName("PopupMenu");
  QMenu* Cameras = PopupMenu->addMenu("Cameras");
  Cameras->setObjectName("MenuCameras");
  MenuMain = Cameras->addAction("Main");
  MenuMain->setObjectName("MenuMain");
  MenuMain->setCheckable(true);
  MenuSecond = Cameras->addAction("Second");
  MenuSecond->setObjectName("MenuSecond");
  MenuSecond->setCheckable(true);
  Cameras->addSeparator();
  MenuSecondCopyFromMain = Cameras->addAction("Second Copy from Main");
  MenuSecondCopyFromMain->setObjectName("MenuSecondCopyFromMain");
  connect(MenuMain, &QAction::triggered, this, Guarded([this] { MainClick(); }));
  connect(MenuSecond, &QAction::triggered, this, Guarded([this] { SecondClick(); }));
  connect(MenuSecondCopyFromMain, &QAction::triggered, this, Guarded([this] { SecondCopyFromMainClick(); }));
  // The check marks are set just before the menu opens, so they need no upkeep when the camera
  // changes.
  connect(PopupMenu, &QMenu::aboutToShow, this, Guarded([this] { PopupMenuPopup(); }));
  CreateViewer();
}

TFormSecondViewer::~TFormSecondViewer()
{
  // A reset of the slot has already emptied it when this runs. The test is for a form deleted in
  // another way, such as by a Qt parent: release gives up the pointer, so the slot does not delete
  // the form a second time.
  if (SecondViewerSlot().get() == this)
    SecondViewerSlot().release();
  // The viewers go before the second target, since they may still be showing the camera that hangs
  // under it.
  FViewer.reset();
  FMemoryViewer.reset();
  // The camera goes with its target.
  delete FSecondTarget;
}

TQVRSceneBuffer* TFormSecondViewer::ViewBuffer() const
{
  // CreateViewer makes only one of the two viewers; without a project there is neither, and the
  // result is nullptr.
  return FViewer ? FViewer->Buffer() : FMemoryViewer ? FMemoryViewer->Buffer() : nullptr;
}

void TFormSecondViewer::CreateViewer()
{
  // Safe to call repeatedly: once a viewer exists this returns before FCamera is touched. Without
  // a project no viewer is made.
  if (FViewer || FMemoryViewer || !FProject)
    return;
  FCamera = FProject->Camera();
  const QString Platform = QGuiApplication::platformName();
  // Why: a GL view needs a display that gives widgets OpenGL; elsewhere a memory viewer renders
  // inside the same bracket and the window paints its picture.
  if (Platform != "offscreen" && Platform != "minimal") {
    FViewer = std::make_unique<TXSecondSceneViewer>(nullptr, FProject);
    FViewer->ShownCamera = [this] { return FCamera; };
    FViewer->SetParentWindow(static_cast<QWidget*>(this));
    FViewer->SetAlign(alClient);
    FViewer->SetCamera(FCamera);
    // These callbacks turn the engine's buttons into Qt's, so the View methods serve this viewer
    // and the form's own mouse events alike. In the press and release callbacks, a button that is
    // neither right nor middle counts as left.
    FViewer->OnMouseDown = [this](TPersistent*, TMouseButton AButton, TShiftState, Integer AX, Integer AY) {
      GuardedCall([&] { ViewMouseDown(AButton == mbRight ? Qt::RightButton : AButton == mbMiddle ? Qt::MiddleButton : Qt::LeftButton, AX, AY); });
    };
    FViewer->OnMouseUp = [this](TPersistent*, TMouseButton AButton, TShiftState, Integer AX, Integer AY) {
      GuardedCall([&] { ViewMouseUp(AButton == mbRight ? Qt::RightButton : AButton == mbMiddle ? Qt::MiddleButton : Qt::LeftButton, AX, AY); });
    };
    FViewer->OnMouseMove = [this](TPersistent*, TShiftState AShift, Integer AX, Integer AY) {
      Qt::MouseButtons Buttons;
      if (AShift.Contains(ssMiddle))
        Buttons |= Qt::MiddleButton;
      if (AShift.Contains(ssRight))
        Buttons |= Qt::RightButton;
      GuardedCall([&] { ViewMouseMove(Buttons, AX, AY); });
    };
    FViewer->SetVisible(true);
  } else {
    FMemoryViewer = std::make_unique<TQVRMemoryViewer>(nullptr);
    // At least one pixel each way, so that the viewer does not get an empty picture size.
    FMemoryViewer->SetWidth(std::max(1, width()));
    FMemoryViewer->SetHeight(std::max(1, height()));
    FMemoryViewer->SetCamera(FCamera);
  }
  // The main view's look.
  if (TQVRSceneBuffer* Main = FProject->Viewer() ? FProject->Viewer()->Buffer() : nullptr) {
    // The settings are passed on once, when the viewer is made; this form does not repeat it when
    // the main view's settings change later.
    TQVRSceneBuffer* Own = ViewBuffer();
    Own->SetFogEnvironment(Main->FogEnvironment());
    Own->SetBackgroundColor(Main->BackgroundColor());
    Own->SetAmbientColor(Main->AmbientColor());
    Own->SetFogEnable(Main->FogEnable());
    Own->SetShadeModel(Main->ShadeModel());
    Own->SetContextOptions(Main->ContextOptions());
  }
}

void TFormSecondViewer::ShowCamera(TQVRCamera* ACamera)
{
  // Must come before FCamera is set: when it makes the viewer it puts the project's camera into
  // FCamera and would overwrite ACamera.
  CreateViewer();
  FCamera = ACamera;
  if (FViewer)
    FViewer->SetCamera(ACamera);
  if (FMemoryViewer)
    FMemoryViewer->SetCamera(ACamera);
  update();
}

TXCamera* TFormSecondViewer::GetSecondCamera()
{
  // Made on first use and kept for later calls. Without a project or render tree the result is
  // nullptr, which the callers check.
  if (!FSecondCamera && FProject && FProject->RenderTree()) {
    FSecondTarget = FProject->RenderTree()->AddNewChild<TQVRDummyCube>();
    // The camera is a child of its target, so moving the target carries the camera along at the
    // same offset. The offset 0, 20, -20 starts it about 28.3 units away (the root of 800).
    FSecondCamera = FSecondTarget->AddNewChild<TXCamera>();
    FSecondCamera->Position()->SetAsAffineVector({0, 20, -20});
    FSecondCamera->SetTargetObject(FSecondTarget);
    FSecondCamera->SetCameraList(FProject->CameraList());
  }
  return FSecondCamera;
}

void TFormSecondViewer::MainClick()
{
  if (FProject)
    ShowCamera(FProject->Camera());
}

void TFormSecondViewer::SecondClick()
{
  if (TXCamera* Second = GetSecondCamera())
    ShowCamera(Second);
}

void TFormSecondViewer::SecondCopyFromMainClick()
{
  TXCamera* Second = GetSecondCamera();
  TQVRCamera* Main = FProject ? FProject->Camera() : nullptr;
  if (!Second || !Main)
    return;
  const TVector4f Target = Main->TargetObject() ? Main->TargetObject()->GetWorldPosition() : Main->GetWorldPosition();
  // The target moves first. As its child, the camera would be carried off again if its own world
  // position were set before this.
  FSecondTarget->SetWorldPosition(Target);
  Second->SetWorldPosition(Main->GetWorldPosition());
  const TVector4f Up = Main->GetWorldUp();
  Second->Up()->SetAsAffineVector({Up.X, Up.Y, Up.Z});
  // The map's own lens: the main view's is scaled to its width.
  Second->SetFocalLength(FProject->EditManager()->UnscaledFocalLength(Main->FocalLength()));
  Second->SetDepthOfView(Main->DepthOfView());
  ShowCamera(Second);
}

void TFormSecondViewer::PopupMenuPopup()
{
  // Whatever is not the project's current camera counts as the second one. Both marks are set each
  // time, because clicking a checkable action also flips its own mark.
  const bool Main = FProject && FCamera == FProject->Camera();
  MenuMain->setChecked(Main);
  MenuSecond->setChecked(!Main);
}

// Finds the point of the plane at height 0 under a pixel of the view. A false result, for a ray
// that misses the plane or a view without a buffer, leaves the two outputs unchanged.
bool TFormSecondViewer::GroundPoint(Integer AX, Integer AY, Single& AGroundX, Single& AGroundZ)
{
  TQVRSceneBuffer* Buffer = ViewBuffer();
  if (!Buffer || !FProject)
    return false;
  TVector4f Hit{};
  // Mouse rows count from the top and the ray's from the bottom: in a view 600 high, AY 100
  // becomes 500.
  const Single Y = Single(std::max(1, height()) - AY);
  if (!Buffer->IntersectScreenRayWithHeightPlane({Single(AX), Y, 0, 1}, Hit, 0))
    return false;
  // The map is taken as centred on the origin: a width of 256 keeps X between -128 and 128, so a
  // ray near the horizon cannot give a point far outside.
  const Single HalfW = Single(FProject->MapWidth()) / 2, HalfH = Single(FProject->MapHeight()) / 2;
  AGroundX = std::clamp(Hit.X, -HalfW, HalfW);
  AGroundZ = std::clamp(Hit.Z, -HalfH, HalfH);
  return true;
}

void TFormSecondViewer::ViewMouseDown(Qt::MouseButton AButton, Integer AX, Integer AY)
{
  (void)AButton;
  // The down position stays until the next press, for the click test in ViewMouseUp; the last
  // position moves along with the mouse.
  FDownX = FLastX = AX;
  FDownY = FLastY = AY;
}

void TFormSecondViewer::ViewMouseMove(Qt::MouseButtons AButtons, Integer AX, Integer AY)
{
  // Dragging works only while the second camera is shown. The project's camera belongs to the main
  // view and is not moved from here.
  const bool Second = FSecondCamera && FCamera == FSecondCamera;
  if (Second && (AButtons & Qt::MiddleButton)) {
    // Four pixels of mouse travel make one unit of rotation: 8 pixels to the left give (FLastX -
    // AX) / 4 = 2.
    FSecondCamera->RotateOnSphere(Single(FLastY - AY) / 4, Single(FLastX - AX) / 4);
  } else if (Second && (AButtons & Qt::RightButton)) {
    Single X0 = 0, Z0 = 0, X1 = 0, Z1 = 0;
    if (GroundPoint(FLastX, FLastY, X0, Z0) && GroundPoint(AX, AY, X1, Z1)) {
      // The target moves opposite to the mouse, so that the ground seems to be held by the cursor:
      // from ground X 10 to 13 the target goes 10 - 13 = -3, and the camera with it.
      FSecondTarget->Position()->Translate({X0 - X1, 0, Z0 - Z1});
    }
  }
  // Kept up to date without a drag too, so that the next step measures from the latest position
  // and the view does not jump.
  FLastX = AX;
  FLastY = AY;
  if (Second)
    update();
}

void TFormSecondViewer::ViewMouseUp(Qt::MouseButton AButton, Integer AX, Integer AY)
{
  // The right button also drags the view, so the menu opens only when it is released on the very
  // pixel where it was pressed.
  if (AButton == Qt::RightButton && AX == FDownX && AY == FDownY && ShowPopupMenu)
    PopupMenu->popup(QCursor::pos());
}

void TFormSecondViewer::ViewMouseWheel(bool ACtrl, Integer ADelta)
{
  if (!FSecondCamera || FCamera != FSecondCamera)
    return;
  // One wheel notch is 120, so a notch forward gives D = -1.
  const Double D = -Double(ADelta) / 120;
  if (ACtrl) {
    TQVRCoordinates* At = FSecondTarget->Position();
    TVector3f P = At->GetAsAffineVector();
    P.Y += Single(0.01 * std::pow(1.1, D));
    At->SetAsAffineVector(P);
  } else {
    // A notch forward scales the distance by 1.1 to the power -1, about 0.909: 28.3 units become
    // about 25.7. A notch back multiplies it by 1.1, so the two cancel out.
    FSecondCamera->ScaleDistanceToTarget(Single(std::pow(1.1, D)));
  }
  update();
}

QImage TFormSecondViewer::RenderFrame()
{
  // Only the memory viewer gives a picture here; with the GL viewer the result is a null image.
  if (!FMemoryViewer)
    return QImage();
  // resizeEvent passes a new size only to the GL viewer, so the memory viewer picks up the form's
  // size here, before the next frame.
  if (FMemoryViewer->Width() != std::max(1, width()) || FMemoryViewer->Height() != std::max(1, height())) {
    FMemoryViewer->SetWidth(std::max(1, width()));
    FMemoryViewer->SetHeight(std::max(1, height()));
  }
  QImage Picture;
  SecondViewerBracket(FProject, [&] {
    if (FMemoryViewer->Camera() != FCamera)
      FMemoryViewer->SetCamera(FCamera);
    FMemoryViewer->Render(nullptr);
    // When nothing is captured, Picture stays null and paintEvent fills the window with black.
    if (const std::unique_ptr<TBitmap> Frame = FMemoryViewer->Buffer()->CaptureBitmap())
      Picture = BitmapToQImage(*Frame);
  });
  return Picture;
}

void TFormSecondViewer::resizeEvent(QResizeEvent* AEvent)
{
  TForm::resizeEvent(AEvent);
  if (FViewer)
    FViewer->SetBounds(0, 0, width(), height());
}

void TFormSecondViewer::paintEvent(QPaintEvent* AEvent)
{
  TForm::paintEvent(AEvent);
  // The GL viewer paints through its own OnPaint, so the form has nothing to draw for it.
  if (!FMemoryViewer)
    return;
  QImage Frame;
  GuardedCall([&] { Frame = RenderFrame(); });
  QPainter Painter(this);
  if (Frame.isNull())
    Painter.fillRect(rect(), Qt::black);
  else
    Painter.drawImage(0, 0, Frame);
}

void TFormSecondViewer::mousePressEvent(QMouseEvent* AEvent)
{
  GuardedCall([&] { ViewMouseDown(AEvent->button(), AEvent->pos().x(), AEvent->pos().y()); });
}

void TFormSecondViewer::mouseMoveEvent(QMouseEvent* AEvent)
{
  GuardedCall([&] { ViewMouseMove(AEvent->buttons(), AEvent->pos().x(), AEvent->pos().y()); });
}

void TFormSecondViewer::mouseReleaseEvent(QMouseEvent* AEvent)
{
  GuardedCall([&] { ViewMouseUp(AEvent->button(), AEvent->pos().x(), AEvent->pos().y()); });
}

void TFormSecondViewer::wheelEvent(QWheelEvent* AEvent)
{
  // CreateViewer sets no wheel callback on the GL viewer; the form takes wheel input only through
  // this event.
  GuardedCall([&] { ViewMouseWheel(AEvent->modifiers() & Qt::ControlModifier, AEvent->angleDelta().y()); });
}

void TFormSecondViewer::closeEvent(QCloseEvent* AEvent)
{
  // Freeing the form inside its own close event would destroy it while Qt is still using it, so
  // that waits for the event loop. The timer goes through the slot and holds no pointer to the
  // form, so it does nothing if the slot has been emptied by then.
  TForm::closeEvent(AEvent);
  // A closed second viewer is freed; the next one is made anew.
  if (SecondViewerSlot().get() == this)
    QTimer::singleShot(0, [] { FreeFormSecondViewer(); });
}
