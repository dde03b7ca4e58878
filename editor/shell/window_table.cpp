/*
 * Keeps two lists, the window rows and the menu commands, and reaches windows only through the
 * functions stored in their rows. Rows are found by name in any case, and registration has to come
 * before any lookup that needs it.
 */
#include "editor/shell/window_table.h"

#include <QWidget>

#include "forms/form.h"

#include "rtl/strings.h"

namespace {

// A local static is made on the first call, so registering does not depend on the order in which
// files are initialised.
std::vector<TXToolWindowRow>& WindowTableRows()
{
  static std::vector<TXToolWindowRow> Rows;
  return Rows;
}

std::vector<TXToolMenuCommand>& MenuCommands()
{
  static std::vector<TXToolMenuCommand> Commands;
  return Commands;
}

// The pointer goes into the vector: a later registration can move the rows, so do not keep it.
TXToolWindowRow* WindowTableFind(const String& AName)
{
  for (TXToolWindowRow& Row : WindowTableRows())
    if (SameText(Row.Name, AName))
      return &Row;
  return nullptr;
}

}  // namespace

// A replaced row keeps its place, and with it its turn in ToolWindowNames and FreeToolWindows.
void RegisterToolWindow(TXToolWindowRow ARow)
{
  if (TXToolWindowRow* Existing = WindowTableFind(ARow.Name))
    *Existing = std::move(ARow);
  else
    WindowTableRows().push_back(std::move(ARow));
}

void ClearToolWindows()
{
  WindowTableRows().clear();
  MenuCommands().clear();
}

void RegisterToolMenuCommand(TXToolMenuCommand ACommand)
{
  MenuCommands().push_back(std::move(ACommand));
}

const std::vector<TXToolMenuCommand>& ToolMenuCommands()
{
  return MenuCommands();
}

// Unlike window names, both texts must match exactly. Of two equal commands the first registered
// is found.
const TXToolMenuCommand* FindToolMenuCommand(const String& AMenu, const String& AName)
{
  for (const TXToolMenuCommand& Command : MenuCommands())
    if (Command.Menu == AMenu && Command.Name == AName)
      return &Command;
  return nullptr;
}

// Rows without a Free are skipped, and the table itself keeps its rows.
void FreeToolWindows()
{
  // A copy: a window's end may reach the table.
  const std::vector<TXToolWindowRow> Rows = WindowTableRows();
  for (auto Row = Rows.rbegin(); Row != Rows.rend(); ++Row)
    if (Row->Free)
      Row->Free();
}

const TXToolWindowRow* FindToolWindow(const String& AName)
{
  return WindowTableFind(AName);
}

std::vector<String> ToolWindowNames()
{
  std::vector<String> Names;
  for (const TXToolWindowRow& Row : WindowTableRows())
    Names.push_back(Row.Name);
  return Names;
}

QWidget* GetToolWindow(TMainForm& AMain, const String& AName)
{
  const TXToolWindowRow* Row = WindowTableFind(AName);
  return Row && Row->Get ? Row->Get(AMain) : nullptr;
}

void ShowToolWindow(QWidget& AWindow)
{
  // Over a modal window only its children take input: the window stays usable as its child.
  if (TForm* Modal = TForm::ActiveModalForm(); Modal && Modal != &AWindow)
    Modal->LendModalChild(AWindow);
  AWindow.show();
  AWindow.raise();
}

void ShowToolWindowModal(QWidget& AWindow)
{
  // Qt applies a changed modality only when the window is shown again.
  AWindow.hide();
  if (auto* Form = dynamic_cast<TForm*>(&AWindow)) {
    Form->ShowModal();
  } else {
    AWindow.setWindowModality(Qt::ApplicationModal);
    AWindow.show();
  }
}

QWidget* OpenToolWindow(TMainForm& AMain, const String& AName)
{
  const TXToolWindowRow* Row = WindowTableFind(AName);
  QWidget* Window = Row && Row->Get ? Row->Get(AMain) : nullptr;
  if (!Window)
    return nullptr;
  if (Row->Open) {
    Row->Open(AMain, *Window);
  } else {
    Window->show();
    Window->raise();
  }
  return Window;
}
