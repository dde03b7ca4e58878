// The tool palette's cameras page: the named camera views of the render tree's camera list.
#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/map/palette_form.h"
#include "editor/shell/camera_forms.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "forms/convert.h"
#include "game/project/project.h"
#include "game/project/scene/camera_list.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/streams.h"
#include "rtl/strings.h"

namespace {

// Applied only to the name of a duplicate; the names made by NewCameraName do not pass through
// this limit.
constexpr Integer cCameraNameLength = 20;
constexpr const char* cCameraFileFilter = "All Files (*.*)|*.*";
// What a smoothing time that is not a number gives.
constexpr Single cDefaultSmoothingTime = 3.0f;

// Auto-default is off so that, if the page sits in a dialog, Enter in the smoothing time field
// does not press one of these buttons.
QPushButton* CameraPageButton(QWidget* AParent, const char* AName, const char* ACaption)
{
  auto* Button = new QPushButton(ACaption, AParent);
  Button->setObjectName(AName);
  Button->setAutoDefault(false);
  return Button;
}

void DuplicateCameraMessage()
{
  MessageDlg(u"Duplicate camera indentifier", mtWarning, TMsgDlgButtons{mbOK});
}

}  // namespace

// The number is the count of existing names: an empty list gives Camera0, three cameras give
// Camera3. The name is not compared with the list here; CreateCameraButtonClick leaves that to
// AddInfo and reports a refusal.
String NewCameraName(const std::vector<String>& AExisting)
{
  return "Camera" + IntToStr(Integer(AExisting.size()));
}

// Must run before the other camera methods, which use these widgets without a null test. Handlers
// are connected last, after the widgets have their starting state.
void TPaletteForm::CreateCameraPage(QWidget* APage)
{
  auto* L = new QVBoxLayout(APage);
  L->addWidget(new QLabel("Cameras :", APage));
  CameraListBox = new QListWidget(APage);
  CameraListBox->setObjectName("CameraListBox");
  // Keeps Qt from raising a context menu request for the list or passing it on to the parent, so
  // that the right button arrives as an ordinary mouse press.
  CameraListBox->setContextMenuPolicy(Qt::PreventContextMenu);
  // Mouse events of an item view go to its viewport, not to the list widget itself. The points
  // that the mouse handlers below receive are therefore in viewport coordinates, which is what
  // itemAt expects.
  CameraListBox->viewport()->installEventFilter(this);
  L->addWidget(CameraListBox, 1);
  CreateCameraButton = CameraPageButton(APage, "CreateCameraButton", "Create Camera");
  ViewSelectedCameraButton = CameraPageButton(APage, "ViewSelectedCameraButton", "View Selected Camera");
  SetCameraToCurViewButton = CameraPageButton(APage, "SetCameraToCurViewButton", "Set Camera To Current View");
  // The list starts out empty; UpdateCameraButtons enables both buttons once it has a line.
  ViewSelectedCameraButton->setEnabled(false);
  SetCameraToCurViewButton->setEnabled(false);
  for (QPushButton* B : {CreateCameraButton, ViewSelectedCameraButton, SetCameraToCurViewButton})
    L->addWidget(B);
  CheckBoxSmoothingChange = new QCheckBox("SmoothingChange", APage);
  CheckBoxSmoothingChange->setObjectName("CheckBoxSmoothingChange");
  L->addWidget(CheckBoxSmoothingChange);
  auto* Time = new QFormLayout;
  EditSmoothingTime = new QLineEdit(APage);
  EditSmoothingTime->setObjectName("EditSmoothingTime");
  Time->addRow("SmoothingTime", EditSmoothingTime);
  L->addLayout(Time);

  // The pop-up menu opens from code only, at the line the right button chose.
  CameraPopupMenu = new QMenu(this);
  CameraPopupMenu->setObjectName("CameraPopupMenu");
  const auto Item = [this](const char* AName, const char* ACaption, std::function<void()> AHandler) {
    QAction* Action = CameraPopupMenu->addAction(ACaption);
    Action->setObjectName(AName);
    connect(Action, &QAction::triggered, this, Guarded(std::move(AHandler)));
    return Action;
  };
  EditCameraPropertiesItem = Item("EditCameraPropertiesItem", "Edit Camera Properties", [this] { EditCameraPropertiesClick(); });
  Item("ViewCameraItem", "View Camera", [this] { ViewCameraClick(); });
  CameraPopupMenu->addSeparator();
  Item("RenameCameraItem", "Rename Camera", [this] { RenameCameraClick(); });
  Item("DuplicateCameraItem", "Duplicate Camera", [this] { DuplicateCameraClick(); });
  Item("DeleteCameraItem", "Delete Camera", [this] { DeleteCameraClick(); });
  CameraPopupMenu->addSeparator();
  Item("SortByNameItem", "Sort by Name", [this] { SortByNameClick(); });
  CameraPopupMenu->addSeparator();
  Item("ExportCamerasItem", "Export Cameras", [this] { ExportCamerasClick(); });
  Item("ImportCamerasItem", "Import Cameras", [this] { ImportCamerasClick(false); });
  Item("ImportAddCamerasItem", "Import Add Cameras", [this] { ImportCamerasClick(true); });

  connect(CreateCameraButton, &QPushButton::clicked, this, Guarded([this] { CreateCameraButtonClick(); }));
  connect(ViewSelectedCameraButton, &QPushButton::clicked, this, Guarded([this] { ViewSelectedCameraButtonClick(); }));
  connect(SetCameraToCurViewButton, &QPushButton::clicked, this, Guarded([this] { SetCameraToCurViewButtonClick(); }));
  // Unlike clicked, toggled and textChanged also fire when code changes the control, so these two
  // handlers can run without the user touching the page.
  connect(CheckBoxSmoothingChange, &QCheckBox::toggled, this, Guarded([this] { CheckBoxSmoothingChangeClick(); }));
  connect(EditSmoothingTime, &QLineEdit::textChanged, this, Guarded([this] { EditSmoothingTimeChange(); }));
}

// Null while there is no project, so code that uses the list tests the result first.
TXCameraList* TPaletteForm::CameraList() const
{
  TXProject* P = Project();
  return P ? P->CameraList() : nullptr;
}

// Looks only at whether the list has lines, not at the selection. With lines but none selected the
// buttons stay enabled, and their handlers return on the empty name.
void TPaletteForm::UpdateCameraButtons()
{
  const bool Any = CameraListBox->count() > 0;
  ViewSelectedCameraButton->setEnabled(Any);
  SetCameraToCurViewButton->setEnabled(Any);
}

// Without a camera list the page keeps its old lines, but the constructor page is still refreshed,
// because UpdateConstructorPlayers makes its own tests.
void TPaletteForm::UpdateCameraList()
{
  if (TXCameraList* List = CameraList()) {
    CameraListBox->clear();
    // Lines are added in the order of the camera list. SortByNameClick can change the order on
    // screen later, so the handlers find cameras by name and never by row.
    for (int I = 0; I < List->Count(); ++I)
      CameraListBox->addItem(AnsiToQString(List->GetInfo(I)->Name));
    UpdateCameraButtons();
    TXFrmTools::SetControlBool(CheckBoxSmoothingChange, List->SmoothingChange);
    TXFrmTools::SetControlText(EditSmoothingTime, FloatToStr(List->SmoothingTime));
  }
  UpdateConstructorPlayers();
}

// An empty result means that no line is selected. The current item is tested for selection as
// well, because in Qt an item can be current without being selected.
String TPaletteForm::SelectedCameraName() const
{
  const QListWidgetItem* Item = CameraListBox->currentItem();
  return Item && Item->isSelected() ? QStringToAnsi(Item->text()) : String();
}

void TPaletteForm::CreateCameraButtonClick()
{
  TXCameraList* List = CameraList();
  if (!List)
    return;
  std::vector<String> Names;
  for (int I = 0; I < List->Count(); ++I)
    Names.push_back(List->GetInfo(I)->Name);
  const String Name = NewCameraName(Names);
  // A negative result means the name was refused. The line is added only on success, which keeps
  // the box and the camera list in step.
  if (List->AddInfo(Name) >= 0)
    CameraListBox->addItem(AnsiToQString(Name));
  else
    DuplicateCameraMessage();
  UpdateCameraButtons();
}

void TPaletteForm::DeleteCameraClick()
{
  TXCameraList* List = CameraList();
  const String Name = SelectedCameraName();
  if (!List || Name.empty())
    return;
  // The camera goes from the list first, and the line only if that worked. takeItem hands
  // ownership of the line to the caller, hence the delete.
  if (List->DeleteInfoByName(Name))
    delete CameraListBox->takeItem(CameraListBox->currentRow());
  else
    MessageDlg(u"Failed to delete camera", mtWarning, TMsgDlgButtons{mbOK});
  UpdateCameraButtons();
}

void TPaletteForm::DuplicateCameraClick()
{
  TXCameraList* List = CameraList();
  const String Name = SelectedCameraName();
  if (!List || Name.empty() || List->IndexOfName(Name) < 0)
    return;
  // The suffix may be cut off: "North gate looking" has 18 characters, so its copy becomes "North
  // gate looking c". A name that already has 20 comes out unchanged, and AddInfo below has to
  // decide on it.
  const String Copy = (Name + " copy").substr(0, cCameraNameLength);
  if (List->AddInfo(Copy) < 0) {
    DuplicateCameraMessage();
    return;
  }
  CameraListBox->addItem(AnsiToQString(Copy));
  // The new entry must exist before this call, since both source and target are looked up by name.
  List->AssignInfoByName(Copy, List->GetInfoByName(Name));
  UpdateCameraButtons();
}

// Project() needs no test here, because a non-null camera list can only have come from it. The
// viewer can be missing, so it is tested before the redraw is requested.
void TPaletteForm::ViewCameraClick()
{
  TXCameraList* List = CameraList();
  const String Name = SelectedCameraName();
  if (!List || Name.empty())
    return;
  List->ApplyInfoByName(Name);
  if (TXViewer* Viewer = Project()->Viewer())
    Viewer->Invalidate();
}

// Index is -1 without a list, without a selection or for an unknown name, and then no window
// opens. raise brings the window forward when it was already open behind others.
void TPaletteForm::EditCameraPropertiesClick()
{
  TXCameraList* List = CameraList();
  const String Name = SelectedCameraName();
  const int Index = List && !Name.empty() ? List->IndexOfName(Name) : -1;
  if (Index < 0)
    return;
  TCameraInfoEditForm* Info = GetCameraInfoEditForm();
  Info->SetCameraInfo(List->GetInfo(Index));
  Info->show();
  Info->raise();
}

// The camera info window is where a camera gets its new name.
void TPaletteForm::RenameCameraClick()
{
  EditCameraPropertiesClick();
}

// The reverse of ViewCameraClick: the current camera writes its state into the selected entry.
// This needs both an entry of that name and a current camera.
void TPaletteForm::SetCameraToCurViewButtonClick()
{
  TXCameraList* List = CameraList();
  const String Name = SelectedCameraName();
  if (List && !Name.empty() && List->IndexOfName(Name) >= 0 && List->CurrentCamera())
    List->CurrentCamera()->SaveToCameraInfo(List->GetInfoByName(Name));
}

// Sorts only the lines on screen. The camera list keeps its own order, which returns with the next
// UpdateCameraList.
void TPaletteForm::SortByNameClick()
{
  if (CameraList())
    CameraListBox->sortItems();
}

void TPaletteForm::CheckBoxSmoothingChangeClick()
{
  if (TXCameraList* List = CameraList())
    List->SmoothingChange = CheckBoxSmoothingChange->isChecked();
}

// Runs on each change of the text, so the value is stored while the user is still typing.
void TPaletteForm::EditSmoothingTimeChange()
{
  if (TXCameraList* List = CameraList())
    List->SmoothingTime = TXFrmTools::GetEditFloat(EditSmoothingTime, cDefaultSmoothingTime);
}

void TPaletteForm::ExportCamerasClick()
{
  TXCameraList* List = CameraList();
  String Name;
  if (!List || !Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Export Cameras", Name, cCameraFileFilter))
    return;
  // The cameras are written to memory first, so an exception while writing them leaves the chosen
  // file untouched.
  TStringStream Bytes;
  List->WriteToStream(&Bytes);
  const TPersonsFileScope Persons;
  if (!ReplaceFileContents(Name, Bytes.DataString()))
    MessageDlg(Utf8ToWide(Name + " cannot be written"), mtError, TMsgDlgButtons{mbOK});
}

// One reader serves both menu items: "Import Cameras" passes true as its second argument, "Import
// Add Cameras" passes false.
void TPaletteForm::ImportCamerasClick(bool AAdd)
{
  TXCameraList* List = CameraList();
  String Name;
  if (!List || !Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, AAdd ? u"Import Add Cameras" : u"Import Cameras", Name,
                                     cCameraFileFilter))
    return;
  const TPersonsFileScope Persons;
  // A file that does not exist ends the import without a message. The share mode lets other
  // programs keep the file open.
  std::unique_ptr<TStream> File = FileStreamExists(Name) ? CreateFileStream(Name, fmOpenRead | fmShareDenyNone, false) : nullptr;
  if (!File)
    return;
  // The list's reader takes the whole file or nothing.
  try {
    List->ReadFromStream(File.get(), !AAdd);
  } catch (const EReadError& E) {
    MessageDlg(Utf8ToWide(Name + ": " + E.Message()), mtError, TMsgDlgButtons{mbOK});
    return;
  }
  // Reached only after a complete read; after a read error the page stays as it was.
  UpdateCameraList();
}

void TPaletteForm::CameraListBoxMouseDown(Qt::MouseButton AButton, Qt::KeyboardModifiers AModifiers, const QPoint& APoint)
{
  // Only Ctrl, Alt and Shift count, so other modifier flags, such as the keypad's, do not block
  // the menu.
  const Qt::KeyboardModifiers Keys = AModifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
  // The line under the point, wherever the list is scrolled.
  QListWidgetItem* Item = CameraListBox->itemAt(APoint);
  if (AButton != Qt::RightButton || Keys != Qt::NoModifier || !Item)
    return;
  // The menu's handlers take their camera from the selected line, so the line must be selected
  // before the menu opens.
  CameraListBox->setCurrentItem(Item);
  // popup returns at once and the chosen item runs later. If the main form has pop-up menus turned
  // off, the right click still selects the line.
  if (!MainForm || MainForm->ShowPopupMenus)
    CameraPopupMenu->popup(CameraListBox->viewport()->mapToGlobal(APoint) + QPoint(20, 20));
}

void TPaletteForm::CameraListBoxDblClick(const QPoint& APoint)
{
  QListWidgetItem* Item = CameraListBox->itemAt(APoint);
  if (!Item)
    return;
  // Both calls below read the selection, so it has to be set first. The view changes before the
  // properties window opens.
  CameraListBox->setCurrentItem(Item);
  ViewCameraClick();
  EditCameraPropertiesClick();
}
