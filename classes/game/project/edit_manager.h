// edit_manager.h - the edit-mode interaction manager: it turns the editor's input into moves of
// objects, stamps and terrain tools. Until the tools are built it keeps its input state and takes
// the project's input without acting on it. Owned by the project, which it does not own. Main
// thread only.
#pragma once

#include "platform/input.h"

class TXProject;

class TXEditManager
{
public:
  explicit TXEditManager(TXProject* AProject) : FProject(AProject) {}
  TXEditManager(const TXEditManager&) = delete;
  TXEditManager& operator=(const TXEditManager&) = delete;

  TXProject* Project() const { return FProject; }
  bool NavigationMode() const { return FNavigationMode; }
  // Drops the input action in progress.
  void ResetInput() { FNavigationMode = false; }
  void EnterEditMode() {}
  void LeaveEditMode() {}
  void Advance(Double, Double) {}

  // The project's input in pmEdit; the keys do nothing here.
  void MouseMove(TPersistent*, TShiftState, Integer, Integer) {}
  void MouseDown(TPersistent*, TMouseButton, TShiftState, Integer, Integer) {}
  void MouseUp(TPersistent*, TMouseButton, TShiftState, Integer, Integer) {}
  void MouseWheel(TPersistent*, TShiftState, Integer, TPoint, bool&) {}

private:
  TXProject* FProject;                         // not owned
  bool FNavigationMode = false;
};
