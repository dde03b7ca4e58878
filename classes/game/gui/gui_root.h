// gui_root.h - the GUI root TXBaseControl: the in-game GUI drawn in the 3D scene, with its layers and
// state machine. Until the GUI is built the root keeps its settings file as read and knows the project
// and the collections it draws with. It owns its state machine; nothing else. Main thread only.
#pragma once

#include <memory>

#include "game/gui/gui_collections.h"
#include "qvrbase/core/tree_file.h"

class TXStateMachine;

// The project and the collections it draws with come from TXGuiCollections; SetButtonCollection is
// the GUI layer's button collection.
class TXBaseControl : public TXGuiCollections
{
public:
  TXBaseControl();
  ~TXBaseControl();
  TXBaseControl(const TXBaseControl&) = delete;
  TXBaseControl& operator=(const TXBaseControl&) = delete;

  TXStateMachine* StateMachine() const { return FStateMachine.get(); }
  bool Visible() const { return FVisible; }
  void SetVisible(bool AValue) { FVisible = AValue; }

  // The GUI settings; a missing file changes nothing and answers false.
  bool LoadSettingsFromFile(const String& AFileName) { return FSettings.LoadFromFile(AFileName); }
  const TQVRTreeFile& Settings() const { return FSettings; }
  void ClearSettings() { FSettings.Clear(); }
  // The GUI's create, destroy and update states; until GUI layouts are built they only count.
  void DoCreateGUI() { ++FCreated; }
  void DoDestroyGUI() { ++FDestroyed; }
  void DoUpdateGUI() { ++FUpdated; }
  // The viewer's size changed: the GUI lays itself out again (until layouts are built, it counts).
  void DoResizeGUI() { ++FResized; }
  Integer CreatedCount() const { return FCreated; }
  Integer DestroyedCount() const { return FDestroyed; }
  Integer ResizedCount() const { return FResized; }

private:
  std::unique_ptr<TXStateMachine> FStateMachine;
  TQVRTreeFile FSettings;
  bool FVisible = true;
  Integer FCreated = 0, FDestroyed = 0, FUpdated = 0, FResized = 0;
};
