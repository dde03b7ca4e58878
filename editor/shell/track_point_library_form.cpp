/*
 * Edits a library of track point presets: its list, the preset names, and loading and saving it as
 * a file. The list's current row is the library index of the selected preset, so each change in
 * the number of presets is followed by FillList, which rebuilds the rows and then shows the
 * selected name. Typing a name writes to the preset and its row directly, without a rebuild. A
 * double click hands the preset to another window found through the window table.
 */
#include "editor/shell/track_point_library_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_table.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "game/environment/track_point_preset.h"
#include "qvrbase/core/file_io.h"
#include "rtl/codepage.h"
#include "rtl/exceptions.h"

TFormTrackPointLibrary* GetFormTrackPointLibrary()
{
  return GetSlotWindow<TFormTrackPointLibrary>();
}

void FreeFormTrackPointLibrary()
{
  FreeSlotWindow<TFormTrackPointLibrary>();
}

TFormTrackPointLibrary::TFormTrackPointLibrary(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormTrackPointLibrary");
  setWindowTitle("FormTrackPointLibrary");
  CreateControls();
}

void TFormTrackPointLibrary::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  auto* Menus = new QMenuBar(this);
  Menus->setNativeMenuBar(false);
  QMenu* File = Menus->addMenu("File");
  AddWindowCommand(File, "MenuLoadLibrary", "Load library", [this] { MenuLoadLibraryClick(); });
  AddWindowCommand(File, "MenuSaveLibrary", "Save library", [this] { MenuSaveLibraryClick(); });
  Layout->setMenuBar(Menus);
  Layout->addWidget(new QLabel("TrackPoint preset list", this));
  FList = new QListWidget(this);
  FList->setObjectName("ListBoxPresets");
  Layout->addWidget(FList, 1);
  FName = new QLineEdit(this);
  FName->setObjectName("EditName");
  Layout->addWidget(FName);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(AddWindowButton(this, "ButtonAddNew", "Add new", [this] { ButtonAddNewClick(); }));
  Buttons->addWidget(AddWindowButton(this, "ButtonRemove", "Remove", [this] { ButtonRemoveClick(); }));
  Layout->addLayout(Buttons);
  connect(FList, &QListWidget::currentRowChanged, this, Guarded([this] {
            if (!FList->signalsBlocked())
              ListBoxClick();
          }));
  connect(FList, &QListWidget::itemDoubleClicked, this, Guarded([this] { ListBoxDblClick(); }));
  connect(FName, &QLineEdit::textChanged, this, Guarded([this] { EditNameChange(); }));
}

void TFormTrackPointLibrary::SetLibrary(TXTrackPointLibrary* ALibrary)
{
  FLibrary = ALibrary;
  FLock = 0;
  FillList(nullptr);
}

TXTrackPointPreset* TFormTrackPointLibrary::SelectedPreset() const
{
  return FLibrary ? FLibrary->GetPreset(FList->currentRow()) : nullptr;
}

void TFormTrackPointLibrary::ShowName()
{
  const TXTrackPointPreset* P = SelectedPreset();
  if (!P)
    return;
  // The raised lock makes EditNameChange ignore this setText, so showing a name isn't taken for a
  // rename.
  ++FLock;
  FName->setText(AnsiToQString(P->Name));
  --FLock;
}

void TFormTrackPointLibrary::FillList(const TXTrackPointPreset* APreset)
{
  // The scroll position and the selection are read first, since clear resets both.
  const int Scroll = FList->verticalScrollBar()->value();
  const int Selected = std::max(FList->currentRow(), 0);
  {
    // Quiet stops currentRowChanged while the rows are being replaced, so ListBoxClick never sees
    // a half-filled list; ShowName is called once at the end instead.
    const QSignalBlocker Quiet(FList);
    FList->clear();
    for (Integer I = 0; FLibrary && I < FLibrary->GetPresetCount(); ++I) {
      const TXTrackPointPreset* P = FLibrary->GetPreset(I);
      FList->addItem(P ? AnsiToQString(P->Name) : QString("<nil>"));
    }
    // A given preset that isn't found falls back to the earlier row. After the last of 5 presets
    // is removed, Selected is 4 and count is 4, so row 3 is chosen; an empty list gives -1, which
    // means no row.
    const int Wanted = APreset && FLibrary ? FLibrary->IndexOfPreset(APreset) : Selected;
    FList->setCurrentRow(std::min(Wanted < 0 ? Selected : Wanted, FList->count() - 1));
  }
  FList->verticalScrollBar()->setValue(Scroll);
  ShowName();
}

void TFormTrackPointLibrary::ListBoxClick()
{
  ShowName();
}

void TFormTrackPointLibrary::EditNameChange()
{
  TXTrackPointPreset* P = FLock == 0 ? SelectedPreset() : nullptr;
  if (!P)
    return;
  // The preset and its row change together, keeping the list right without FillList.
  P->Name = QStringToAnsi(FName->text());
  FList->currentItem()->setText(FName->text());
}

void TFormTrackPointLibrary::ButtonAddNewClick()
{
  // The new preset is passed on so that FillList selects it rather than the earlier row.
  if (FLibrary)
    FillList(FLibrary->AddPreset());
}

void TFormTrackPointLibrary::ButtonRemoveClick()
{
  if (!SelectedPreset())
    return;
  FLibrary->DeletePreset(FList->currentRow());
  FillList(nullptr);
}

void TFormTrackPointLibrary::ListBoxDblClick()
{
  TXTrackPointPreset* P = SelectedPreset();
  if (!P || !MainForm)
    return;
  // The preset editor comes with the object tools; until it is there the status bar says so.
  const TXToolWindowRow* Row = FindToolWindow(cTrackPointPresetWindow);
  // A row without a Bind counts as unavailable too, because the editor could not be told which
  // preset to edit.
  QWidget* Editor = Row && Row->Bind ? GetToolWindow(*MainForm, cTrackPointPresetWindow) : nullptr;
  if (!Editor) {
    MainForm->ShowStatusMessage(String("Not available yet: ") + cTrackPointPresetWindow);
    return;
  }
  // Bind gets the zero-based row, such as "preset#2" for the third line. When it fails, its Error
  // text is thrown before the editor is shown.
  String Error;
  // By its line: presets may share a name ("Add new" names every one "noname").
  if (!Row->Bind(*MainForm, *Editor, "preset#" + std::to_string(FList->currentRow()), Error))
    throw Exception(Error);
  ShowToolWindowModal(*Editor);
  // Sorting waits until the modal editor has closed, so it works on the finished edits; the name
  // is then shown afresh.
  P->SortMoveInfos();
  ShowName();
}

void TFormTrackPointLibrary::MenuLoadLibraryClick()
{
  String Name;
  // The tests run in order: without a library no dialog opens, and a cancelled dialog or an empty
  // name ends the command quietly.
  if (!FLibrary || !Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Load library", Name) || Name.empty())
    return;
  const TPersonsFileScope Persons;
  // A failed load throws before FillList, and the message tells an unreadable library from a
  // missing file.
  if (!FLibrary->LoadFromFile(Name))
    throw Exception(Name + (FileStreamExists(Name) ? ": not a track point library" : ": no such file"));
  FillList(nullptr);
}

void TFormTrackPointLibrary::MenuSaveLibraryClick()
{
  String Name;
  if (!FLibrary || !Dialogs().FileDialog(TPlatformUIHooks::fdkSave, u"Save library", Name) || Name.empty())
    return;
  const TPersonsFileScope Persons;
  // A failed write is reported as an exception naming the file; the list needs no refill, as
  // saving leaves the rows as they are.
  if (!FLibrary->SaveToFile(Name))
    throw Exception(Name + " cannot be written");
}
