/*
 * Serves machines by file name from one list: a request scans the list, and a name not found gets
 * a new machine appended, so an index stays valid until Clear.
 */
#include "game/objects/state_machine_library.h"

#include "game/objects/content_files.h"
#include "game/objects/state_machine.h"
#include "rtl/strings.h"

TXStateMachineLibrary::TXStateMachineLibrary() = default;

TXStateMachineLibrary::~TXStateMachineLibrary()
{
  Clear();
}

void TXStateMachineLibrary::Clear()
{
  // Last first, so that a machine sharing an earlier one's states (none do today) goes first.
  while (!FMachines.empty())
    FMachines.pop_back();
}

Integer TXStateMachineLibrary::IndexOfFile(const String& AFileName) const
{
  for (Integer I = 0; I < GetCount(); ++I)
    if (SameText(FMachines[size_t(I)]->FileName(), AFileName))
      return I;
  return -1;
}

Integer TXStateMachineLibrary::AddMachine()
{
  FMachines.push_back(std::make_unique<TXStateMachine>());
  return GetCount() - 1;
}

TXStateMachine* TXStateMachineLibrary::GetOrAdd(const String& AFileName)
{
  Integer Index = IndexOfFile(AFileName);
  if (Index < 0) {
    Index = AddMachine();
    TXStateMachine* M = GetMachine(Index);
    // LoadFromFile stores the name even when the file is missing, and the other branch stores it
    // itself, so the next request for that name finds this machine instead of trying again.
    if (!AFileName.empty() && XContentFileAllowed(AFileName, "State machine library"))
      M->LoadFromFile(AFileName);
    else
      M->SetFileName(AFileName);
  }
  return GetMachine(Index);
}
