// state_machine_property.h - the behaviour of an object type: its script (a state-machine file, loaded
// once through the set's state-machine library and shared), the states to run at given moments and how
// often the machine ticks; and the commands the player can give to objects of the type. Each property
// owns its machine (which shares the library's states) or its command set. Main thread only.
#pragma once

#include <memory>

#include "game/objects/property.h"

class TXCmds;
class TXStateMachine;

class TXStateMachineProperty : public TXBaseProperty
{
public:
  explicit TXStateMachineProperty(TXProperties* AProperties);
  ~TXStateMachineProperty() override;
  // "StateMachine.LoadFromFile" takes the machine of that file from the set's library (loaded on
  // first use); without a library the key is ignored.
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "StateMachineProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;

  TXStateMachine* StateMachine() const { return FStateMachine.get(); }
  // The own machine takes a copy of the given one: its states shared, its file name and variables copied.
  void SetStateMachine(const TXStateMachine* AMachine);
  const String& TagStatesChangedStateName() const { return FTagStatesChangedStateName; }
  // Stores the name and forgets the cached index.
  void SetTagStatesChangedStateName(const String& AName);

  // Cached indices of the named states, checked against the state's name on every read.
  Integer BeforeSaveStateIndex() const { return CachedIndex(BeforeSaveStateName, FBeforeSaveStateIndex); }
  Integer AfterLoadStateIndex() const { return CachedIndex(AfterLoadStateName, FAfterLoadStateIndex); }
  Integer InLoadStateIndex() const { return CachedIndex(InLoadStateName, FInLoadStateIndex); }
  // Looked up once after every change of the name (-2 until then), not checked again.
  Integer TagStatesChangedStateIndex() const;

  bool Active = false;
  String DefaultInitStateName;
  String DestroyStateName;
  String DefaultRunStateName;
  String DesignTimeInitStateName;
  String DesignTimeRunStateName;
  String AfterLoadStateName;
  String BeforeSaveStateName;
  String InLoadStateName;
  TXStateMachineProgressOption StateMachineProgressOption = smpoNever;
  TXStateMachineProgressChildrenOption StateMachineProgressChildrenOption = smpcoNever;
  Integer StateMachinePriority = 0;
  Integer StateMachineInterval = 0;

private:
  // The settings that assignment and merge both copy.
  void CopySettings(const TXStateMachineProperty& S);
  Integer CachedIndex(const String& AName, Integer& ACache) const;

  std::unique_ptr<TXStateMachine> FStateMachine;
  String FTagStatesChangedStateName;
  mutable Integer FBeforeSaveStateIndex = -1;
  mutable Integer FAfterLoadStateIndex = -1;
  mutable Integer FInLoadStateIndex = -1;
  mutable Integer FTagStatesChangedStateIndex = -2;
};

class TXCmdsProperty : public TXBaseProperty
{
public:
  explicit TXCmdsProperty(TXProperties* AProperties);
  ~TXCmdsProperty() override;
  // "Cmd" with one child per command (a missing key keeps a new command's value), then "DefaultCmd"
  // through the range-checked setter.
  bool LoadFromParserStruct(const TQVRParserStruct* AStruct) override;
  bool SaveToParserStruct(TQVRParserStruct* AStruct) const override;
  void Assign(const TXBaseProperty* ASource) override;
  bool MergeFrom(const TXBaseProperty* ASource) override;
  String GetPropertyClassName() const override { return "CmdsProperty"; }
  void WriteToStream(TStream* AStream) const override;
  void ReadFromStream(TStream* AStream) override;

  TXCmds* Cmds() const { return FCmds.get(); }

private:
  std::unique_ptr<TXCmds> FCmds;
};
