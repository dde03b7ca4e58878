// project_forms.h - four small windows of the editor shell. TFormProject edits the project's name,
// its resource file and the user profiles (create, choose, delete within the profile rules) and
// saves the project file when it closes; TAboutBox shows the map's and the program's versions and
// the makers' logo; TformHelloScreen is the frameless start-up picture, cut to the shape of its
// alpha; TFormSecondViewer draws the scene through the main camera or a second camera of its own,
// which the mouse steers.
// None of them owns the project. Main thread only.
#pragma once

#include <memory>

#include <QRegion>

#include "forms/form.h"
#include "qvrbase/scene/scene_viewer.h"

class QAction;
class QComboBox;
class QImage;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class TBitmap;
class TQVRCamera;
class TQVRDummyCube;
class TQVRMemoryViewer;
class TQVRSceneBuffer;
class TXCamera;
class TXProject;

// ---- the project window ----

class TFormProject : public TForm
{
public:
  explicit TFormProject(QWidget* AParent = nullptr);

  TXProject* Project() const { return FProject; }
  // Empties and disables everything, then with a project shows its names and its profiles (read
  // again) with the current one selected.
  void SetProject(TXProject* AProject);

  void EditProjectNameChange();
  void ButtonResourceClick();
  void ComboBoxProfileChange();
  // A valid name that is no profile yet becomes the current profile (made on disk); other names
  // are refused with a message.
  void SpeedButtonCreateProfileClick();
  // Refused for the default profile and for the last one; otherwise deletes the current profile
  // and loads the default.
  void SpeedButtonDeleteProfileClick();
  void ButtonStateMachineClick();

  QLineEdit* EditProjectName = nullptr;
  QLineEdit* EditResource = nullptr;
  QPushButton* ButtonResource = nullptr;
  QComboBox* ComboBoxProfile = nullptr;
  QToolButton* SpeedButtonCreateProfile = nullptr;
  QToolButton* SpeedButtonDeleteProfile = nullptr;
  QLabel* LabelProjectFileName = nullptr;
  QPushButton* ButtonStateMachine = nullptr;

protected:
  // With a project: "Save changes to project ?"; Yes writes the project file.
  void FormCloseQuery(bool& ACanClose) override;

private:
  TXProject* FProject = nullptr;               // not owned
};

TFormProject* GetFormProject();
void FreeFormProject();

// ---- the about box ----

class TAboutBox : public TForm
{
public:
  explicit TAboutBox(QWidget* AParent = nullptr);

  // "Map Version : " and the loaded map's version, "Build Version : " and the program's.
  void ShowVersions(TXProject* AProject);
  // The makers' site, from the settings (a link opened by the desktop, never a shell).
  static String MakersSite();

  QLabel* ProgramIcon = nullptr;
  QLabel* Build = nullptr;
  QLabel* Version = nullptr;
  QLabel* ProductName = nullptr;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
};

// Made when missing; with a project the version labels are filled.
TAboutBox* GetAboutBox(TXProject* AProject);
void FreeAboutBox();

// ---- the hello screen ----

// The shape of a 32-bit picture's alpha: the pixel (0, 0), then in each row every run of pixels
// with alpha of 128 or more, a run ending before a pixel of lower alpha and before the row's last
// pixel. Another picture: its whole rectangle.
QRegion HelloScreenShape(const TBitmap& APicture);

class TformHelloScreen : public TForm
{
public:
  explicit TformHelloScreen(QWidget* AParent = nullptr);
  ~TformHelloScreen() override;

  // The picture read from ".\data\images\helloscreen.bmp" (nullptr when it was not found).
  const TBitmap* Picture() const { return FPicture.get(); }
  QLabel* Image1 = nullptr;

protected:
  // An empty picture hides the window.
  void paintEvent(QPaintEvent* AEvent) override;

private:
  std::unique_ptr<TBitmap> FPicture;
};

TformHelloScreen* GetHelloScreen();
void FreeHelloScreen();

// ---- the second viewer ----

// The viewer of the second window: its paint holds the scene's notices back, hides the GUI and
// draws through the window's camera, then puts both back.
class TXSecondSceneViewer : public TQVRSceneViewer
{
public:
  TXSecondSceneViewer(TComponent* AOwner, TXProject* AProject);
  std::function<TQVRCamera*()> ShownCamera;

protected:
  void CreateWnd() override;

private:
  TXProject* FProject;                         // not owned
};

class TFormSecondViewer : public TForm
{
public:
  explicit TFormSecondViewer(TXProject* AProject, QWidget* AParent = nullptr);
  ~TFormSecondViewer() override;

  TXProject* Project() const { return FProject; }
  // The camera shown: the project's current camera or the second one.
  TQVRCamera* Camera() const { return FCamera; }
  // Made on first use: a dummy cube under the render tree with the camera under it, aiming at it.
  TXCamera* GetSecondCamera();
  TQVRDummyCube* SecondTarget() const { return FSecondTarget; }
  // The viewer in a window system with OpenGL widgets (nullptr elsewhere, where the window draws
  // an off-screen frame itself).
  TXSecondSceneViewer* Viewer() const { return FViewer.get(); }

  void MainClick();
  void SecondClick();
  void SecondCopyFromMainClick();
  // The pop-up's check marks for the camera shown.
  void PopupMenuPopup();
  // Mouse input in the view's pixels (Y from the top); the wheel in steps of 120.
  void ViewMouseDown(Qt::MouseButton AButton, Integer AX, Integer AY);
  void ViewMouseMove(Qt::MouseButtons AButtons, Integer AX, Integer AY);
  void ViewMouseUp(Qt::MouseButton AButton, Integer AX, Integer AY);
  void ViewMouseWheel(bool ACtrl, Integer ADelta);
  // One frame of the off-screen view as a picture (null with the GL viewer).
  QImage RenderFrame();

  QMenu* PopupMenu = nullptr;
  QAction* MenuMain = nullptr;
  QAction* MenuSecond = nullptr;
  QAction* MenuSecondCopyFromMain = nullptr;
  // Whether a right-button release opens the pop-up (tests keep it closed).
  bool ShowPopupMenu = true;

protected:
  void resizeEvent(QResizeEvent* AEvent) override;
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;
  void mouseReleaseEvent(QMouseEvent* AEvent) override;
  void wheelEvent(QWheelEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;

private:
  void CreateViewer();
  void ShowCamera(TQVRCamera* ACamera);
  // The ground point under a view pixel, clamped to the map.
  bool GroundPoint(Integer AX, Integer AY, Single& AGroundX, Single& AGroundZ);
  TQVRSceneBuffer* ViewBuffer() const;

  TXProject* FProject;                         // not owned
  std::unique_ptr<TXSecondSceneViewer> FViewer;
  std::unique_ptr<TQVRMemoryViewer> FMemoryViewer;
  TQVRCamera* FCamera = nullptr;               // not owned
  TXCamera* FSecondCamera = nullptr;           // owned by its target
  TQVRDummyCube* FSecondTarget = nullptr;      // owned here (freed with the window)
  Integer FDownX = 0, FDownY = 0;
  Integer FLastX = 0, FLastY = 0;
};

// Made once as an application window bound to AProject.
TFormSecondViewer* GetFormSecondViewer(TXProject* AProject);
bool HasFormSecondViewer();
void FreeFormSecondViewer();
