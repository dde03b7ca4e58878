// script_test_world.h - a headless world to run script code against the host, for the binding
// tests and script-host: the sample project of a program folder (its races, its globals file), an
// empty 64 x 64 map or a map file, two players "Red" and "Blue" with a knight of Red in Red's group
// "Guards", and a state machine owned by the knight whose states the caller runs. The host gets the
// binding units; the documents folder is a temporary one. One world at a
// time; main thread.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/program.h"
#include "rtl/exceptions.h"

class TManualEventLoop;
class TQVRApplicationFileIO;
class TXGameObject;
class TXGroup;
class TXPlayer;
class TXProject;
class TXStateMachine;

// State code that does not compile; the message holds the compiler's messages, one a line.
class EScriptCompile : public Exception { public: using Exception::Exception; };

class XScriptTestWorld
{
public:
  // AProgramFolder holds data\projects\project.main.prj; AKind is the program the host registers
  // for, when the host is made by this world. AMap (engine name) replaces the empty map; the world
  // then has the map's players and no knight or group of its own. Throws Exception when the map does
  // not load.
  explicit XScriptTestWorld(const std::filesystem::path& AProgramFolder, TProgramKind AKind = pkEditor,
                            const String& AMap = String());
  ~XScriptTestWorld();
  XScriptTestWorld(const XScriptTestWorld&) = delete;
  XScriptTestWorld& operator=(const XScriptTestWorld&) = delete;

  TXProject& Project() const { return *FProject; }
  TXPlayer* Red() const;                       // the project's players 0 and 1; nil when missing
  TXPlayer* Blue() const;
  // Nil once gone (a map load replaces the world's objects).
  TXGameObject* Knight() const;
  TXGroup* Guards() const;
  TXStateMachine& Machine() const { return *FMachine; }

  // Compiles ACode as a state of the machine and runs it there; answers the script log lines (Log
  // and ErrorLog) it wrote, in order, and hands each to AOnLine as it is written. The machine's
  // variables ObjectHandle, PlayerHandle, BlueHandle, GroupHandle and MachineHandle hold the
  // handles of the world's objects (0 when missing). Throws EScriptCompile when the code does not
  // compile; a script error passes as the sandbox throws it. The game objects the state destroyed
  // are freed after it, as at the end of a frame, and the GUI root takes a frame step (outside run
  // mode: it frees the elements the state removed).
  std::vector<String> Run(const String& ACode, const std::function<void(const String&)>& AOnLine = {});
  // Adds a state of that name to the knight's own machine (the world's machine without a knight),
  // for events to run: a path's arrival state, say.
  void AddUnitState(const String& AName, const String& ACode);
  // Adds a state of that name and those record flags to the GUI root's machine, for the GUI's
  // events to run once a script names it as an event's state; nothing without a GUI root.
  void AddGuiState(const String& AName, const String& ACode, Byte AFlags = 0);
  // A world on a map file gets a knight of its first player at the map's centre, owning the machine
  // as in the empty world (a map without players gets the empty world's players, knight and group
  // first); nothing when it has a knight.
  void EnsureKnight();
  // Plays frames of ADelta seconds, at most AMaxFrames, while the world is not at rest (a path
  // request pending, an object walking, turning or flying, the camera flying a track): each frame
  // every object of the players steps its track point, the path thread's results are handed back
  // (waiting for the worker while a request is pending), the camera tracks, the ambient sound
  // threads and the sound manager step, and OnFrame hears the frame's length. Answers the script log lines written meanwhile, also handed to
  // AOnLine; AFrames, when given, receives the number of frames played.
  std::vector<String> PlayUntilAtRest(Integer AMaxFrames, Double ADelta,
                                      const std::function<void(const String&)>& AOnLine = {},
                                      Integer* AFrames = nullptr);
  std::function<void(Double ADelta)> OnFrame;

private:
  // A folder under the system temp folder, removed with everything in it.
  struct TTempFolder
  {
    TTempFolder();
    ~TTempFolder();
    std::filesystem::path Path;
  };
  void PublishHandles();
  // The empty world's players Red and Blue, Red's knight and its group "Guards".
  void AddPlayersAndKnight();
  // The game objects of every player, by handle (a step may free some).
  std::vector<Cardinal> ObjectHandles() const;
  bool AtRest() const;

  TTempFolder FDocuments;
  std::unique_ptr<TManualEventLoop> FLoop;
  std::unique_ptr<TQVRApplicationFileIO> FFileIO;
  std::unique_ptr<TXProject> FProject;
  std::unique_ptr<TXStateMachine> FMachine;
  // By weak handle: a loaded map frees the knight and its group.
  Cardinal FKnight = 0;                        // the partition's
  Cardinal FGuards = 0;                        // Red's
  Integer FRuns = 0;
  Double FTime = 0;                            // the played frames' clock, seconds
};
