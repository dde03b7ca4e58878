// sm_behaviours.h - behaviours that run one state of a script state machine on a timer of game time:
// every interval (TXProgressStateMachineBehaviour), or every interval while a tree of conditions on
// the machine's variables or the owner's STO link holds (TXConditionMachineBehaviour).
//
// The progress behaviour owns its machine when it is a copy (Static false) and shares a library's
// otherwise, held by handle. The condition behaviour owns its tree; its custom machine is a handle.
#pragma once

#include <memory>
#include <vector>

#include "game/objects/behaviours.h"

class TQVRParserStruct;
class TXConditionMachineBehaviour;
class TXGameObject;
class TXStateMachine;

enum TXCondBehavEval : Byte { cbeAlways, cbeEvaluateStack, cbeEvaluateSTO };
enum TXCondBehavType : Byte { cbtInteger, cbtFloat, cbtBoolean, cbtString };
enum TXCondBehavComp : Byte { cbcEqual, cbcLequal, cbcGequal, cbcLess, cbcGreater, cbcNotequal };
enum TXCondBehavNeg : Byte { cbnPositive, cbnNegative };
enum TXCondBehavLogic : Byte { cblAnd, cblOr };

class TXCondBehavList;

// One condition of the tree.
class TXCondBehavNode
{
public:
  explicit TXCondBehavNode(TXCondBehavList* AList);
  ~TXCondBehavNode();

  void Assign(const TXCondBehavNode& ASource);
  bool Evaluate() const;
  // Sets the variable by name and resolves its index in the machine in effect (-1 without one).
  void SetStackKey(const String& AKey);
  // Sets the index and resolves its name (empty out of range or without a machine).
  void SetStackInd(Integer AIndex);
  void LoadFromParser(const TQVRParserStruct* AStruct);
  void SaveToParser(TQVRParserStruct* AStruct) const;

  TXCondBehavEval CondEval = cbeAlways;
  TXCondBehavType CondTyp = cbtInteger;
  TXCondBehavComp CondComp = cbcEqual;
  TXCondBehavNeg CondNeg = cbnPositive;
  TXCondBehavLogic CondLogNext = cblAnd;
  TXCondBehavLogic CondLogChildren = cblAnd;
  String StackKey;
  Integer StackInd = -1;
  Integer ValInt = 0;
  Single ValFloat = 0;
  bool ValBool = true;
  String ValStr;
  TXCondBehavList& Children() const { return *FChildren; }
  TXCondBehavList* List() const { return FList; }

private:
  TXCondBehavList* FList;                      // not owned
  std::unique_ptr<TXCondBehavList> FChildren;
};

// An ordered list of conditions, folded strictly left to right by each node's CondLogNext. Parameter
// names address its nodes by path: "ValInt", "ValInt[2]", "ValInt[2,0]", "ValInt[2][0]".
class TXCondBehavList
{
public:
  explicit TXCondBehavList(TXConditionMachineBehaviour* ABehaviour) : FBehaviour(ABehaviour) {}
  ~TXCondBehavList();
  TXCondBehavList(const TXCondBehavList&) = delete;
  TXCondBehavList& operator=(const TXCondBehavList&) = delete;

  TXConditionMachineBehaviour* Behaviour() const { return FBehaviour; }
  TXCondBehavNode* AddNode();
  TXCondBehavNode* GetNode(Integer AIndex) const;   // nullptr out of range
  void DeleteNode(Integer AIndex);                  // ignored out of range
  void Clear();
  Integer Count() const { return Integer(FNodes.size()); }
  // Clears, then a copy of each node; the copies belong to this list's behaviour.
  void Assign(const TXCondBehavList& ASource);
  bool Evaluate() const;

  void SetParamBool(const String& APath, bool AValue);
  void SetParamInt(const String& APath, Integer AValue);
  void SetParamFloat(const String& APath, Single AValue);
  void SetParamString(const String& APath, const String& AValue);
  bool GetParamBool(const String& APath) const;
  Integer GetParamInt(const String& APath) const;
  Single GetParamFloat(const String& APath) const;
  // Also runs the commands "Clear" and "Delete".
  String GetParamString(const String& APath);

  // One sub-struct "*" per node; loading empties the list first.
  void LoadFromParser(const TQVRParserStruct* AStruct);
  void SaveToParser(TQVRParserStruct* AStruct) const;

private:
  // The node a path addresses for a setter (created as the next one when the index is at or past the
  // end) and the field name left; nullptr when the path is empty.
  TXCondBehavNode* NodeForSet(const String& APath, String& AField);
  // The same for a getter: nullptr when an index is out of range.
  TXCondBehavNode* NodeForGet(const String& APath, String& AField) const;
  // "Clear"/"Delete" with or without a path; true when APath was a command.
  bool RunCommand(const String& APath);

  TXConditionMachineBehaviour* FBehaviour;     // not owned
  std::vector<std::unique_ptr<TXCondBehavNode>> FNodes;
};

class TXProgressStateMachineBehaviour : public TQVRBehaviour
{
public:
  explicit TXProgressStateMachineBehaviour(TQVRCollection* ACollection);
  ~TXProgressStateMachineBehaviour() override;
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  void Advance(const TQVRProgressTimes& ATimes) override;

  TXStateMachine* Machine() const;
  void SetStateMachineAsStatic(TXStateMachine* AMachine);
  void SetStateMachineAsDynamic(TXStateMachine* AMachine);
  void SetStateName(const String& AName);
  String GetStateName() const;
  bool Static() const { return FStatic; }
  void SetStatic(bool AValue);

  Integer StateIndex = -1;
  Integer Interval = 1000;
  bool Enabled = true;
  TXGameTimeTimer Timer;

  void AddParamInfos(TQVRParamList& AList) const override;
  void SetParamBool(const String& AName, bool AValue) override;
  void SetParamInt(const String& AName, Integer AValue) override;
  void SetParamString(const String& AName, const String& AValue) override;
  bool GetParamBool(const String& AName) override;
  Integer GetParamInt(const String& AName) override;
  String GetParamString(const String& AName) override;
  bool LoadFromParser(TQVRParserStruct* AStruct) override;
  bool SaveToParser(TQVRParserStruct* AStruct) override;

private:
  void ReleaseMachine();
  // The object's own machine for an empty file name, else the races' library's (loaded when new).
  TXStateMachine* FindMachine(const String& AFileName) const;

  bool FStatic = true;
  Cardinal FShared = 0;                        // the shared machine's handle
  std::unique_ptr<TXStateMachine> FOwned;      // the copy when not static
};

class TXConditionMachineBehaviour : public TQVRBehaviour
{
public:
  explicit TXConditionMachineBehaviour(TQVRCollection* ACollection);
  ~TXConditionMachineBehaviour() override;
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  void Advance(const TQVRProgressTimes& ATimes) override;

  // The custom machine when set, else the owner game object's machine; nullptr without either.
  TXStateMachine* GetMachine() const;
  TXGameObject* GetOwnerGameObject() const { return XBehaviourOwnerGameObject(this); }
  void SetCustomMachine(Integer AHandle);      // a handle that is no machine clears it
  void SetStateName(const String& AName);
  String GetStateName() const;
  bool Evaluate() const { return FConditions->Evaluate(); }
  TXCondBehavList& Conditions() const { return *FConditions; }

  Integer StateIndex = -1;
  Integer Interval = 500;
  bool Enabled = true;
  TXGameTimeTimer Timer;

  void AddParamInfos(TQVRParamList& AList) const override;
  void SetParamBool(const String& AName, bool AValue) override;
  void SetParamInt(const String& AName, Integer AValue) override;
  void SetParamFloat(const String& AName, Single AValue) override;
  void SetParamString(const String& AName, const String& AValue) override;
  bool GetParamBool(const String& AName) override;
  Integer GetParamInt(const String& AName) override;
  Single GetParamFloat(const String& AName) override;
  String GetParamString(const String& AName) override;
  bool LoadFromParser(TQVRParserStruct* AStruct) override;
  bool SaveToParser(TQVRParserStruct* AStruct) override;

private:
  Cardinal FCustomMachine = 0;
  std::unique_ptr<TXCondBehavList> FConditions;
};

// Runs the machine's state at AIndex once for the owner (made the machine's owner first), without
// the run gate. False when the behaviour or its owner did not survive the run.
bool XRunBehaviourState(TQVRBaseBehaviour* ABehaviour, TXStateMachine* AMachine, Integer AIndex);
