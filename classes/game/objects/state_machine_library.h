// state_machine_library.h - the library that loads each state-machine file once and lends its states:
// users copy a library machine into their own (TXStateMachine::Assign), sharing its states and so
// their compiled code. The library owns its machines; every machine that shares their states must be
// gone before the library. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "rtl/types.h"

class TXStateMachine;

class TXStateMachineLibrary
{
public:
  TXStateMachineLibrary();
  ~TXStateMachineLibrary();
  TXStateMachineLibrary(const TXStateMachineLibrary&) = delete;
  TXStateMachineLibrary& operator=(const TXStateMachineLibrary&) = delete;

  void Clear();
  // The machine of that file name, loaded and added on first request. The name is the key as given
  // (compared without regard to case, never normalised). A missing file, or a name outside the program
  // folder (refused with a log line), still gets a machine: an empty one bearing the name.
  TXStateMachine* GetOrAdd(const String& AFileName);
  Integer IndexOfFile(const String& AFileName) const;   // -1 when none
  TXStateMachine* GetMachine(Integer AIndex) const { return FMachines[size_t(AIndex)].get(); }
  Integer AddMachine();                                 // a new empty machine; its index
  Integer GetCount() const { return Integer(FMachines.size()); }

private:
  std::vector<std::unique_ptr<TXStateMachine>> FMachines;
};
