// edit_manager.h - the edit-mode interaction manager: it turns the editor's input into moves of
// objects, stamps and terrain tools. Until the tools are built it keeps its input state. Owned by the
// project, which it does not own. Main thread only.
#pragma once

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

private:
  TXProject* FProject;                         // not owned
  bool FNavigationMode = false;
};
