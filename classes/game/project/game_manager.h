// game_manager.h - the run-mode interaction manager: it turns the player's input into selections and
// commands. Until commands are built it keeps its settings and the player it controls. Owned by the
// project, which it does not own. Main thread only.
#pragma once

class TQVRParserStruct;
class TXPlayer;
class TXProject;

class TXGameManager
{
public:
  explicit TXGameManager(TXProject* AProject) : FProject(AProject) {}
  TXGameManager(const TXGameManager&) = delete;
  TXGameManager& operator=(const TXGameManager&) = delete;

  TXProject* Project() const { return FProject; }
  TXPlayer* Player() const { return FPlayer; }
  void SetPlayer(TXPlayer* AValue) { FPlayer = AValue; }
  bool NavigationMode() const { return FNavigationMode; }
  // Drops the input action in progress.
  void ResetInput() { FNavigationMode = false; }
  // Sets the manager's defaults, whatever AStruct holds (nullptr: no struct).
  void LoadSettingsDefaults(const TQVRParserStruct* AStruct)
  {
    (void)AStruct;
    FNavigationMode = false;
  }
  // Writes nothing: the struct stays empty.
  void SaveSettings(TQVRParserStruct* AStruct) const { (void)AStruct; }

private:
  TXProject* FProject;                         // not owned
  TXPlayer* FPlayer = nullptr;                 // not owned
  bool FNavigationMode = false;
};
