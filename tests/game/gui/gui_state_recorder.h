// gui_state_recorder.h - states that note each run and the GUI parameters their machine held then,
// for the tests of the GUI root and of the project's input routing.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <vector>

#include "game/objects/state_machine.h"
#include "rtl/types.h"

struct TGuiStateRun
{
  String State;
  std::map<String, String> Params;             // the parameters the machine holds (absent: not set)
  String Param(const char* AName) const
  {
    const auto It = Params.find(AName);
    return It == Params.end() ? String() : It->second;
  }
};

class TGuiRecordingState : public TXBaseState
{
public:
  TGuiRecordingState(const String& AName, std::vector<TGuiStateRun>& ALog) : FLog(ALog) { SetName(AName); }
  void Execute() override
  {
    TGuiStateRun Run{Name(), {}};
    if (TXStateMachine* M = OwnerMachine())
      for (const char* P : {"ElementHandle", "Tag", "Status", "Press", "Double", "Key", "Name", "X", "Y"})
        if (M->ValueExists(P))
          Run.Params[P] = M->GetValue(P);
    FLog.push_back(Run);
    // A copy: the action may free this state.
    if (const std::function<void()> Action = OnRun)
      Action();
  }
  void ClearProgram() override {}
  void Compile() override { FCompiled = true; }

  std::function<void()> OnRun;

private:
  std::vector<TGuiStateRun>& FLog;
};

// One recording state a name, appended to the machine; the last one made is returned.
inline TGuiRecordingState* AddRecordingStates(TXStateMachine& AMachine, std::initializer_list<const char*> ANames,
                                              std::vector<TGuiStateRun>& ALog)
{
  TGuiRecordingState* Last = nullptr;
  for (const char* N : ANames) {
    Last = new TGuiRecordingState(N, ALog);
    AMachine.AddState(Last);
  }
  return Last;
}

// The names of the states run, in order.
inline std::vector<String> GuiStatesRun(const std::vector<TGuiStateRun>& ALog)
{
  std::vector<String> Names;
  for (const TGuiStateRun& R : ALog)
    Names.push_back(R.State);
  return Names;
}
