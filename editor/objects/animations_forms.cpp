/*
 * Puts an actor's animation list and a library of animation cycles lists on screen and writes
 * typed changes straight into the bound objects. In both windows a list box row number is the
 * index into the bound object, so adding, deleting or loading entries is followed by a Refill
 * before a row is used again. Text handlers look up the selected entry and do nothing without one.
 * The animation window's Refill drops the selection and leaves the fields to DisableFields, while
 * the library window's Refill keeps the selection and runs the selection handler itself. Whoever
 * owns a bound object must unbind it before destroying it.
 */
#include "editor/objects/animations_forms.h"

#include <QAction>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "editor/objects/animation_cycles_form.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "rtl/format.h"
#include "game/environment/animation_cycles.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/base_actor.h"

namespace {

// Captions and patterns alternate between the bars, two pairs here; the load and save dialogs
// share the string.
const char* const AnimationsLibraryFilter = "Library (*.library)|*.library|All files|*.*";

}  // namespace

// ---- the animation list window ----

TFrmAnimations* GetFrmAnimations()
{
  return GetSlotWindow<TFrmAnimations>();
}

void FreeFrmAnimations()
{
  FreeSlotWindow<TFrmAnimations>();
}

// The controls have to exist before DisableFields, which goes through the edit, label and button
// pointers without testing them.
TFrmAnimations::TFrmAnimations(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FrmAnimations");
  setWindowTitle("Animations");
  CreateControls();
  DisableFields();
}

TFrmAnimations::~TFrmAnimations() = default;

// Builds the window from top to bottom and wires the handlers last, once the edits they read
// exist.
void TFrmAnimations::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(2, 2, 2, 2);
  auto* Menu = new QMenuBar(this);
  Menu->setObjectName("MainMenuAnimations");
  QMenu* File = Menu->addMenu("File");
  MenuOpen = AddWindowCommand(File, "MenuOpen", "Open", [this] { MenuOpenClick(); });
  MenuSaveAs = AddWindowCommand(File, "MenuSaveAs", "Save as...", [this] { MenuSaveAsClick(); });
  Layout->setMenuBar(Menu);
  ListBoxAnimations = NamedControl(new QListWidget(this), "ListBoxAnimations");
  // Reacts to the current row rather than to a mouse click, so moving through the list with the
  // arrow keys fills the fields as well.
  connect(ListBoxAnimations, &QListWidget::currentRowChanged, this, Guarded([this] { ListBoxAnimationsClick(); }));
  Layout->addWidget(ListBoxAnimations, 1);
  auto* Fields = new QGridLayout;
  Layout->addLayout(Fields);
  // The label and edit come in as references to pointers, so the lambda stores each new control in
  // the member passed to it.
  const auto Field = [&](int ARow, QLabel*& ALabel, const char* ALabelName, const char* ACaption, QLineEdit*& AEdit,
                         const char* AEditName) {
    ALabel = NamedControl(new QLabel(ACaption, this), ALabelName);
    AEdit = NamedControl(new QLineEdit(this), AEditName);
    Fields->addWidget(ALabel, ARow, 0);
    Fields->addWidget(AEdit, ARow, 1);
  };
  Field(0, LabelAnimationsName, "LabelAnimationsName", "Name", EditAnimationsName, "EditAnimationsName");
  Field(1, LabelStartFrameAnimations, "LabelStartFrameAnimations", "Start Frame", EditStartFrameAnimations,
        "EditStartFrameAnimations");
  Field(2, LabelEndFrameAnimations, "LabelEndFrameAnimations", "End Frame", EditEndFrameAnimations,
        "EditEndFrameAnimations");
  // Made outside Field because its caption label has no member to go into. Neither enabling list
  // names this edit, so it takes text even with no animation selected; its handler then finds none
  // and writes nothing.
  EditAAGroup = NamedControl(new QLineEdit(this), "EditAAGroup");
  Fields->addWidget(new QLabel("AAGroup", this), 3, 0);
  Fields->addWidget(EditAAGroup, 3, 1);
  auto* Buttons = new QHBoxLayout;
  Layout->addLayout(Buttons);
  ButtonAddAnimations = AddWindowButton(this, "ButtonAddAnimations", "Add", [this] { ButtonAddAnimationsClick(); });
  LabelRemoveAnimations = NamedControl(new QLabel("Selected:", this), "LabelRemoveAnimations");
  ButtonRemoveAnimations =
      AddWindowButton(this, "ButtonRemoveAnimations", "Remove", [this] { ButtonRemoveAnimationsClick(); });
  Buttons->addWidget(ButtonAddAnimations);
  Buttons->addStretch(1);
  Buttons->addWidget(LabelRemoveAnimations);
  Buttons->addWidget(ButtonRemoveAnimations);

  // Runs on each change of the text, so the animation is renamed while the person types, with no
  // separate step to apply it.
  connect(EditAnimationsName, &QLineEdit::textChanged, this, Guarded([this] {
            if (TXAnimation* A = SelectedAnimation()) {
              A->SetName(QStringToAnsi(EditAnimationsName->text()));
              RefreshSelectedLine();
            }
          }));
  // One handler for both frames: the start first, then the end, through the limiting setters; the
  // edits keep what was typed.
  const auto Frames = Guarded([this] {
    // Typing in either edit writes both frames again, so the two values are always taken from what
    // both edits show at that moment.
    if (TXAnimation* A = SelectedAnimation()) {
      A->SetStartFrame(TXFrmTools::GetEditInt(EditStartFrameAnimations, 0));
      A->SetEndFrame(TXFrmTools::GetEditInt(EditEndFrameAnimations, 0));
      RefreshSelectedLine();
    }
  });
  connect(EditStartFrameAnimations, &QLineEdit::textChanged, this, Frames);
  connect(EditEndFrameAnimations, &QLineEdit::textChanged, this, Frames);
  connect(EditAAGroup, &QLineEdit::textChanged, this, Guarded([this] {
            if (TXAnimation* A = SelectedAnimation()) {
              A->SetAAGroup(TXFrmTools::GetEditInt(EditAAGroup, -1));
              RefreshSelectedLine();
            }
          }));
}

// Binding null unbinds: FileName becomes empty and the list box is left without lines. A list
// passed by plain pointer must be kept alive by the caller for as long as it is bound.
void TFrmAnimations::SetAnimations(TXAnimations* AAnimations)
{
  // Dropping the share may destroy the list bound until now, leaving FAnimations pointing at
  // nothing valid, so the next line replaces it before anything reads it.
  FKeep.reset();
  FAnimations = AAnimations;
  FileName = AAnimations ? AAnimations->FileName() : String();
  FChanged = false;
  // Refill blocks the list box's signals, so the selection handler does not run and the fields
  // have to be reset by the explicit call after it.
  Refill();
  DisableFields();
}

void TFrmAnimations::SetAnimations(std::shared_ptr<TXAnimations> AAnimations)
{
  // The share is stored after the binding because the other overload resets FKeep; stored first,
  // it would be dropped at once. Binding the list that is already held works too: the by-value
  // parameter keeps it alive across that reset.
  SetAnimations(AAnimations.get());
  FKeep = std::move(AAnimations);
}

// Turns the current row into an animation. No current line gives row -1 and so null, as does an
// unbound window or a row past the end of the list; the handlers use this as their one test for
// whether there is something to edit.
TXAnimation* TFrmAnimations::SelectedAnimation() const
{
  const int Row = ListBoxAnimations->currentRow();
  return FAnimations && Row >= 0 && Row < FAnimations->Count() ? FAnimations->GetItem(Row) : nullptr;
}

// Rebuilds the lines in the order of the bound list and ends with nothing selected. Callers see to
// the fields themselves, since no selection signal gets out.
void TFrmAnimations::Refill()
{
  // Without the blocker, clearing the box could run ListBoxAnimationsClick while the lines and the
  // bound list do not match.
  const QSignalBlocker Blocker(ListBoxAnimations);
  ListBoxAnimations->clear();
  for (Integer I = 0; FAnimations && I < FAnimations->Count(); ++I)
    ListBoxAnimations->addItem(AnsiToQString(FAnimations->GetItem(I)->DisplayName()));
  ListBoxAnimations->setCurrentRow(-1);
}

// Updates the one line in place. A Refill here would drop the selection after the first typed
// character, and the rest of the typing would reach no animation.
void TFrmAnimations::RefreshSelectedLine()
{
  FChanged = true;
  if (TXAnimation* A = SelectedAnimation())
    ListBoxAnimations->currentItem()->setText(AnsiToQString(A->DisplayName()));
}

void TFrmAnimations::DisableFields()
{
  // EditAAGroup is emptied with the others although the list below, which disables, leaves it out.
  for (QLineEdit* E : {EditAnimationsName, EditStartFrameAnimations, EditEndFrameAnimations, EditAAGroup})
    TXFrmTools::SetControlText(E, String());
  // The element type is spelled out because labels, edits and a button share no type the compiler
  // could deduce from the braces.
  for (QWidget* W : std::initializer_list<QWidget*>{LabelAnimationsName, EditAnimationsName, LabelStartFrameAnimations,
                                                    EditStartFrameAnimations, LabelEndFrameAnimations,
                                                    EditEndFrameAnimations, LabelRemoveAnimations, ButtonRemoveAnimations})
    W->setEnabled(false);
}

// Follows the selection: with an animation it enables the fields and shows its values, without one
// it empties and disables them.
void TFrmAnimations::ListBoxAnimationsClick()
{
  TXAnimation* A = SelectedAnimation();
  if (!A) {
    DisableFields();
    return;
  }
  for (QWidget* W : std::initializer_list<QWidget*>{LabelAnimationsName, EditAnimationsName, LabelStartFrameAnimations,
                                                    EditStartFrameAnimations, LabelEndFrameAnimations,
                                                    EditEndFrameAnimations, LabelRemoveAnimations, ButtonRemoveAnimations})
    W->setEnabled(true);
  TXFrmTools::SetControlText(EditAnimationsName, A->Name());
  TXFrmTools::SetControlInt(EditStartFrameAnimations, A->StartFrame());
  TXFrmTools::SetControlInt(EditEndFrameAnimations, A->EndFrame());
  TXFrmTools::SetControlInt(EditAAGroup, A->AAGroup());
}

// Cancelling the prompt leaves the list and the changed flag alone. After an add nothing is
// selected, so the new animation has to be picked before its frames can be typed.
void TFrmAnimations::ButtonAddAnimationsClick()
{
  String Name;
  if (!FAnimations || !AskWindowText("Input Box", "Prompt", "Default String", Name))
    return;
  FAnimations->AddAnimation()->SetName(Name);
  Refill();
  DisableFields();
  FChanged = true;
}

void TFrmAnimations::ButtonRemoveAnimationsClick()
{
  // Row is -1 when no line is current; the test below returns in that case, so Delete gets a valid
  // index.
  const int Row = ListBoxAnimations->currentRow();
  if (!SelectedAnimation())
    return;
  FAnimations->Delete(Row);
  // Later animations move down by one index: with three lines, deleting row 1 puts the former row
  // 2 at row 1. The lines are rebuilt to match.
  Refill();
  DisableFields();
  FChanged = true;
}

void TFrmAnimations::MenuOpenClick()
{
  String Name;
  // Why: the list's name goes into its actor's description, where a name outside the program folder
  // would be refused when the description is read again (so for Save as too).
  if (!FAnimations ||
      !ChooseProgramFile(TPlatformUIHooks::fdkOpen, "Open", FileName, "Plain text files (*.aaf)|*.aaf", "aaf", Name))
    return;
  // Read whole into a list of its own: a file that does not read leaves the bound list as it was.
  TXAnimations Read;
  // Comes before any change to the window or the bound list. If reading throws, FileName, the
  // fields and the lines are all still those of the old list.
  Read.LoadFromFile(Name);
  DisableFields();
  FileName = Name;
  // Read is a local that goes at the end of this call, so it cannot be bound itself. Assigning
  // into the bound list also keeps the pointer that its owner holds valid.
  FAnimations->Assign(&Read);
  FAnimations->SetFileName(Name);
  Refill();
}

// Returns false when no list is bound or the dialog is cancelled; FileName then keeps its old
// value.
bool TFrmAnimations::MenuSaveAsClick()
{
  String Name;
  if (!FAnimations || !ChooseProgramFile(TPlatformUIHooks::fdkSave, "Save as", FileName, "AAF (*.aaf)|*.aaf", "aaf", Name))
    return false;
  FileName = Name;
  // Saving leaves Changed as it is: the close still asks.
  FAnimations->SaveToFile(Name);
  return true;
}

// Offers to save on closing but never refuses the close: declining, or cancelling the file dialog,
// leaves ACanClose as it came.
void TFrmAnimations::FormCloseQuery(bool& ACanClose)
{
  (void)ACanClose;
  // The tests run from left to right, so the question appears only for a bound list with changes.
  if (!FAnimations || !FChanged || !AskSaveChanges())
    return;
  // A list that has no file yet goes through the file dialog. The result is not looked at, because
  // the window closes either way.
  if (FileName.empty()) {
    MenuSaveAsClick();
    return;
  }
  FAnimations->SaveToFile(FileName);
}

// ---- the animations library window ----

TFormAnimationsLibrary* GetFormAnimationsLibrary()
{
  return GetSlotWindow<TFormAnimationsLibrary>();
}

void FreeFormAnimationsLibrary()
{
  FreeSlotWindow<TFormAnimationsLibrary>();
}

TFormAnimationsLibrary::TFormAnimationsLibrary(QWidget* AParent) : TForm(AParent)
{
  setObjectName("FormAnimationsLibrary");
  setWindowTitle("FormAnimationsLibrary");
  setWindowFlags(Qt::Tool | Qt::WindowCloseButtonHint);
  CreateControls();
  // No library is bound yet, so this leaves the list empty and, through the selection handler,
  // disables the name and file fields and the Edit button.
  Refill();
}

TFormAnimationsLibrary::~TFormAnimationsLibrary() = default;

void TFormAnimationsLibrary::CreateControls()
{
  auto* Layout = new QVBoxLayout(this);
  Layout->setContentsMargins(2, 2, 2, 2);
  auto* Menu = new QMenuBar(this);
  Menu->setObjectName("MainMenuAnimationsLibrary");
  QMenu* File = Menu->addMenu("File");
  MenuLoadLibrary = AddWindowCommand(File, "MenuLoadLibrary", "Load library", [this] { MenuLoadLibraryClick(); });
  MenuSaveLibrary = AddWindowCommand(File, "MenuSaveLibrary", "Save library", [this] { MenuSaveLibraryClick(); });
  MenuSaveLibrary->setShortcut(QKeySequence("Ctrl+S"));
  Layout->setMenuBar(Menu);
  ListBoxCycles = NamedControl(new QListWidget(this), "ListBoxCycles");
  connect(ListBoxCycles, &QListWidget::currentRowChanged, this, Guarded([this] { ListBoxCyclesClick(); }));
  // The first press of a double click has already made the line current, so the Edit handler finds
  // it through SelectedList.
  connect(ListBoxCycles, &QListWidget::itemDoubleClicked, this, Guarded([this] { ButtonAnimationCyclesEditClick(); }));
  Layout->addWidget(ListBoxCycles, 1);
  auto* Fields = new QGridLayout;
  Layout->addLayout(Fields);
  LabelAnimationCyclesName = NamedControl(new QLabel("Name", this), "LabelAnimationCyclesName");
  LabelAnimationCyclesFileName = NamedControl(new QLabel("FileName", this), "LabelAnimationCyclesFileName");
  EditAnimationCyclesName = NamedControl(new QLineEdit(this), "EditAnimationCyclesName");
  EditAnimationCyclesFileName = NamedControl(new QLineEdit(this), "EditAnimationCyclesFileName");
  Fields->addWidget(LabelAnimationCyclesName, 0, 0);
  Fields->addWidget(EditAnimationCyclesName, 0, 1);
  Fields->addWidget(LabelAnimationCyclesFileName, 1, 0);
  Fields->addWidget(EditAnimationCyclesFileName, 1, 1);
  auto* Buttons = new QHBoxLayout;
  Layout->addLayout(Buttons);
  ButtonAdd = AddWindowButton(this, "ButtonAdd", "Add", [this] { ButtonAddClick(); });
  ButtonRemove = AddWindowButton(this, "ButtonRemove", "Remove", [this] { ButtonRemoveClick(); });
  ButtonAnimationCyclesEdit =
      AddWindowButton(this, "ButtonAnimationCyclesEdit", "Edit", [this] { ButtonAnimationCyclesEditClick(); });
  for (QPushButton* B : {ButtonAdd, ButtonRemove, ButtonAnimationCyclesEdit})
    Buttons->addWidget(B);
  // Stores the trimmed name and shows it in the line, while the edit keeps the raw text: typing
  // "walk " stores "walk" and leaves the space in the edit, so a name with inner spaces can be
  // typed.
  connect(EditAnimationCyclesName, &QLineEdit::textChanged, this, Guarded([this] {
            if (TXAnimationCyclesList* List = SelectedList()) {
              List->Name = QStringToAnsi(EditAnimationCyclesName->text().trimmed());
              ListBoxCycles->currentItem()->setText(AnsiToQString(List->Name));
            }
          }));
  // The line is not touched, since lines show names and not files.
  connect(EditAnimationCyclesFileName, &QLineEdit::textChanged, this, Guarded([this] {
            if (TXAnimationCyclesList* List = SelectedList())
              List->SetFileName(QStringToAnsi(EditAnimationCyclesFileName->text().trimmed()));
          }));
}

// Null is accepted: the list empties and the fields are disabled.
void TFormAnimationsLibrary::SetAnimationsLibrary(TXAnimationsLibrary* ALibrary)
{
  FLibrary = ALibrary;
  Refill();
}

// The row is passed on unchecked, so GetCyclesList has to accept -1, the row when nothing is
// current; callers take null as no selection.
TXAnimationCyclesList* TFormAnimationsLibrary::SelectedList() const
{
  return FLibrary ? FLibrary->GetCyclesList(ListBoxCycles->currentRow()) : nullptr;
}

void TFormAnimationsLibrary::Refill()
{
  // With no current line the first one is chosen. If row 4 of five was current and one list has
  // gone, the min below gives row 3; with an empty library it gives min(0, -1) = -1, no selection.
  const int Selected = std::max(0, ListBoxCycles->currentRow());
  // The line at the top of the visible part, remembered because clearing the box loses the scroll
  // position. It is -1 when no line lies at that point, which the test before scrolling rules out.
  const int Top = ListBoxCycles->count() > 0 ? ListBoxCycles->indexAt(QPoint(1, 1)).row() : 0;
  {
    // Blocked while the box is cleared and filled, so the handler does not run on a half-built
    // list. The inner scope ends the block before the scrolling.
    const QSignalBlocker Blocker(ListBoxCycles);
    ListBoxCycles->clear();
    for (Integer I = 0; FLibrary && I < FLibrary->GetCount(); ++I)
      ListBoxCycles->addItem(AnsiToQString(FLibrary->GetCyclesList(I)->Name));
    ListBoxCycles->setCurrentRow(std::min(Selected, ListBoxCycles->count() - 1));
  }
  if (Top > 0 && Top < ListBoxCycles->count())
    ListBoxCycles->scrollToItem(ListBoxCycles->item(Top), QAbstractItemView::PositionAtTop);
  // Called directly because the signal was blocked, and because the same row number may now stand
  // for another list.
  ListBoxCyclesClick();
}

// Without a list the edits are disabled but keep their last text. ButtonRemove is not switched
// here; its handler tests the selection itself.
void TFormAnimationsLibrary::ListBoxCyclesClick()
{
  TXAnimationCyclesList* List = SelectedList();
  for (QWidget* W : std::initializer_list<QWidget*>{LabelAnimationCyclesName, LabelAnimationCyclesFileName,
                                                    EditAnimationCyclesName, EditAnimationCyclesFileName,
                                                    ButtonAnimationCyclesEdit})
    W->setEnabled(List != nullptr);
  if (!List)
    return;
  TXFrmTools::SetControlText(EditAnimationCyclesName, List->Name);
  TXFrmTools::SetControlText(EditAnimationCyclesFileName, List->FileName());
}

void TFormAnimationsLibrary::ButtonAddClick()
{
  if (!FLibrary)
    return;
  // The number is the count before the add: a library of three lists gets "cycle3".
  FLibrary->AddCyclesList("cycle" + IntToStr(FLibrary->GetCount()));
  Refill();
  // Refill has put the old selection back, so the new last line is selected here, with signals on
  // so that the fields follow. For the first list Refill has already chosen row 0 and run the
  // handler.
  ListBoxCycles->setCurrentRow(ListBoxCycles->count() - 1);
}

// The selection stays on the same row, so the list that followed the removed one becomes selected,
// or the new last one if the end was removed.
void TFormAnimationsLibrary::ButtonRemoveClick()
{
  if (!SelectedList())
    return;
  FLibrary->DeleteCyclesList(ListBoxCycles->currentRow());
  Refill();
}

// Lends the selected list to the cycles editor for the length of one modal run, then rebuilds the
// lines so that they show the names as they are afterwards.
void TFormAnimationsLibrary::ButtonAnimationCyclesEditClick()
{
  TXAnimationCyclesList* List = SelectedList();
  if (!List)
    return;
  TFormAnimationCycles* Editor = GetFormAnimationCycles();
  Editor->SetCyclesList(List);
  Editor->ShowModal();
  // The list may go with a later Remove: the editor lets go of it.
  Editor->SetCyclesList(nullptr);
  Refill();
}

void TFormAnimationsLibrary::MenuLoadLibraryClick()
{
  String Name;
  if (FLibrary && ChooseFileRelativeToProgram(TPlatformUIHooks::fdkOpen, "Load library", FLibrary->FileName(),
                                              AnimationsLibraryFilter, "library", Name)) {
    // The library empties itself before it reads: a file that does not read is passed over, and
    // the window says nothing of its own.
    const TPersonsFileScope Persons;
    // A throwaway parser that tries the file first. The existence test stands before it in the
    // condition, so a missing file is not parsed, and FLibrary is touched only when both succeed.
    TQVRParserEx Check;
    if (FileStreamExists(Name) && Check.LoadFromFile(Name))
      FLibrary->LoadFromFile(Name);
  }
  // Also reached after a cancelled dialog, where it rebuilds the same lines with a current line
  // still selected.
  Refill();
}

void TFormAnimationsLibrary::MenuSaveLibraryClick()
{
  String Name;
  if (!FLibrary || !ChooseFileRelativeToProgram(TPlatformUIHooks::fdkSave, "Save library", FLibrary->FileName(),
                                               AnimationsLibraryFilter, "library", Name))
    return;
  const TPersonsFileScope Persons;
  // A failed write comes back as false; it is turned into an exception that names the file, so the
  // failure does not pass silently.
  if (!FLibrary->SaveToFile(Name))
    throw EWriteError(Name + " cannot be written");
}
