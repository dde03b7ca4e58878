// sm_behaviours.cpp - the progress-state-machine and condition-machine behaviours and the condition tree.
#include "game/objects/sm_behaviours.h"

#include <cctype>

#include "game/objects/game_object.h"
#include "game/objects/races.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_library.h"
#include "game/objects/state_machine_stack.h"
#include "game/script_host/dm_script.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/base_scene_object.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

// The tables are indexed by the enumeration value when saving and reading back, so entry N must
// name value N. The texts are also what parser files and scripts contain; renaming one makes
// stored conditions fall back to the value the node already has.
constexpr const char* CondEvalNames[] = {"cbeAlways", "cbeEvaluateStack", "cbeEvaluateSTO"};
constexpr const char* CondTypeNames[] = {"cbtInteger", "cbtFloat", "cbtBoolean", "cbtString"};
constexpr const char* CondCompNames[] = {"cbcEqual", "cbcLequal", "cbcGequal", "cbcLess", "cbcGreater", "cbcNotequal"};
constexpr const char* CondNegNames[] = {"cbnPositive", "cbnNegative"};
constexpr const char* CondLogicNames[] = {"cblAnd", "cblOr"};

// An enumeration field by name: an unknown name keeps the value.
template <class E> void SetEnumByName(E& AField, TEnumNames ANames, const String& AName)
{
  AField = E(EnumIndexOfNameFromFirst(ANames, AName, AField));
}

// The constant V against the tested value S: the constant stands on the left.
template <class T> bool Compare(TXCondBehavComp AComp, const T& AV, const T& AS)
{
  // For example, ValInt 5 with cbcLess against a tested 7 asks 5 < 7 and gives true. To express
  // "the variable is below 5" the node needs cbcGreater. Floats are compared exactly, without a
  // tolerance.
  switch (AComp) {
    case cbcEqual: return AV == AS;
    case cbcLequal: return AV <= AS;
    case cbcGequal: return AV >= AS;
    case cbcLess: return AV < AS;
    case cbcGreater: return AV > AS;
    case cbcNotequal: return AV != AS;
  }
  return false;
}

TXStateMachine* MachineOfHandle(Cardinal AHandle)
{
  // Handle 0 stands for no machine and is answered without asking the script host; callers must
  // expect null for other handles too.
  return AHandle ? GetDMScript()->CastStateMachine(Integer(AHandle)) : nullptr;
}

// A path split: the first index (0 when there is none), the field name, and the rest to hand to the
// selected node (the field with the remaining indexes, or the bare field name).
struct TPathHead
{
  Integer Index = 0;
  bool HasIndex = false;
  String Field;
  String Rest;
};

// Takes one index off the path per call, so the callers can go down one level of the tree at a
// time. "ValInt[1,0]" gives Field "ValInt", Index 1 and Rest "ValInt[0]"; splitting that Rest
// gives Index 0 and Rest "ValInt". A bracket left in Rest is the sign that a deeper level follows.
TPathHead SplitPath(const String& APath)
{
  TPathHead H;
  const size_t Open = APath.find('[');
  H.Field = APath.substr(0, Open);
  if (Open == String::npos) {
    H.Rest = H.Field;
    return H;
  }
  H.HasIndex = true;
  size_t I = Open + 1;
  size_t End = I;
  while (End < APath.size() && APath[End] != ',' && APath[End] != ']')
    ++End;
  // An index that is empty or not a number counts as 0.
  H.Index = StrToIntDef(Trim(APath.substr(I, End - I)), 0);
  // The remaining indexes, brackets and commas mixed: skip the separator after the first index.
  size_t Next = End;
  // Skipping whole runs of separators makes "ValInt[1][0]" and "ValInt[1, 0]" equal to
  // "ValInt[1,0]".
  while (Next < APath.size() && (APath[Next] == ',' || APath[Next] == ']' || APath[Next] == '[' || APath[Next] == ' '))
    ++Next;
  // The remainder still has its closing bracket, so only the opening one is put back.
  H.Rest = Next < APath.size() ? H.Field + "[" + APath.substr(Next) : H.Field;
  return H;
}

// Lets SetParamString turn away unknown names before NodeForSet runs, because that call can add
// nodes to the tree.
bool IsNodeField(const String& AName)
{
  static const char* const Fields[] = {"CondEval", "CondTyp", "CondComp", "CondNeg", "CondLogNext", "CondLogChildren",
                                       "StackKey", "StackInd", "ValInt", "ValFloat", "ValBool", "ValStr"};
  for (const char* F : Fields)
    if (SameText(AName, F))
      return true;
  return false;
}

}  // namespace

// Runs one state of the machine on behalf of the behaviour's owner. False means the behaviour may
// no longer exist, so the caller must return at once without reading or writing its own members.
bool XRunBehaviourState(TQVRBaseBehaviour* ABehaviour, TXStateMachine* AMachine, Integer AIndex)
{
  TQVRBaseSceneObject* Owner = ABehaviour->GetOwnerObject();
  auto* G = XAsGameObject(Owner);
  // A machine can be shared by several users, each with its own state index and owner, so both are
  // set right before every run and nothing is assumed from the last one.
  AMachine->SetCurrentStateIndex(AIndex);
  if (G)
    AMachine->SetOwner(G, &XHandleClassGameObject);
  else
    AMachine->SetOwner(Owner);
  AMachine->ExecuteCurrentStateDirect();
  // Why: the state may have destroyed the owner or freed this behaviour; neither may be touched then.
  if (G && G->Destroying())
    return false;
  return XBehaviourIsIn(Owner, ABehaviour);
}

// ---- TXCondBehavNode ----

TXCondBehavNode::TXCondBehavNode(TXCondBehavList* AList)
    : FList(AList), FChildren(std::make_unique<TXCondBehavList>(AList ? AList->Behaviour() : nullptr))
{
}

TXCondBehavNode::~TXCondBehavNode() = default;

// StackKey and StackInd are copied as a pair and not through their setters, so they are not
// matched anew against the machine of the receiving behaviour. The children are copied as a whole
// subtree.
void TXCondBehavNode::Assign(const TXCondBehavNode& ASource)
{
  CondEval = ASource.CondEval;
  CondTyp = ASource.CondTyp;
  CondComp = ASource.CondComp;
  CondNeg = ASource.CondNeg;
  CondLogNext = ASource.CondLogNext;
  CondLogChildren = ASource.CondLogChildren;
  StackKey = ASource.StackKey;
  StackInd = ASource.StackInd;
  ValInt = ASource.ValInt;
  ValFloat = ASource.ValFloat;
  ValBool = ASource.ValBool;
  ValStr = ASource.ValStr;
  FChildren->Assign(*ASource.FChildren);
}

// The node's own test comes first, then it is joined with the children's result, and the negation
// is applied last to the joined value. Own test false, cblOr and children true give true, which
// cbnNegative turns into false.
bool TXCondBehavNode::Evaluate() const
{
  const TXConditionMachineBehaviour* B = FList ? FList->Behaviour() : nullptr;
  bool Result;
  switch (CondEval) {
    // Returns before the children and the negation, so neither has an effect on such a node.
    case cbeAlways:
      return true;
    case cbeEvaluateStack: {
      TXStateMachine* M = B ? B->GetMachine() : nullptr;
      // Without a machine the node is false even when negated, since this return skips the
      // negation at the end.
      if (!M)
        return false;
      // The value is fetched by StackInd; StackKey plays no part in the evaluation, which is why
      // the setters keep the two in step.
      switch (CondTyp) {
        case cbtInteger: Result = Compare(CondComp, ValInt, M->GetIntValueInd(StackInd)); break;
        case cbtFloat: Result = Compare(CondComp, ValFloat, M->GetFloatValueInd(StackInd)); break;
        case cbtBoolean: Result = Compare(CondComp, ValBool, M->GetBoolValueInd(StackInd)); break;
        default: Result = Compare(CondComp, ValStr, M->GetValueInd(StackInd)); break;
      }
      break;
    }
    default: {
      TXGameObject* G = B ? B->GetOwnerGameObject() : nullptr;
      if (!G)
        return false;
      // The constant here is always ValInt; CondTyp is not consulted in this mode.
      Result = Compare(CondComp, ValInt, Integer(G->STOHandle()));
      break;
    }
  }
  // The count check is needed because an empty list evaluates to true: joined with cblOr it would
  // make every childless node true.
  if (FChildren->Count() > 0) {
    if (CondLogChildren == cblAnd)
      Result = Result && FChildren->Evaluate();
    else
      Result = Result || FChildren->Evaluate();
  }
  return CondNeg == cbnNegative ? !Result : Result;
}

void TXCondBehavNode::SetStackKey(const String& AKey)
{
  // The key is kept even when it cannot be resolved; without a machine the index becomes -1.
  StackKey = AKey;
  const TXStateMachine* M = FList && FList->Behaviour() ? FList->Behaviour()->GetMachine() : nullptr;
  StackInd = M ? M->Variables().IndexOf(AKey) : -1;
}

void TXCondBehavNode::SetStackInd(Integer AIndex)
{
  StackInd = AIndex;
  // The mirror of SetStackKey: the index is stored as given and the key is rewritten from it,
  // becoming empty when there is no machine.
  const TXStateMachine* M = FList && FList->Behaviour() ? FList->Behaviour()->GetMachine() : nullptr;
  StackKey = M ? M->Variables().GetName(AIndex) : String();
}

void TXCondBehavNode::LoadFromParser(const TQVRParserStruct* AStruct)
{
  // The present value's name is the default, so a missing key, like an unknown name, leaves the
  // field as it is.
  SetEnumByName(CondEval, CondEvalNames, AStruct->GetValue("CondEval", CondEvalNames[CondEval]));
  SetEnumByName(CondTyp, CondTypeNames, AStruct->GetValue("CondTyp", CondTypeNames[CondTyp]));
  SetEnumByName(CondComp, CondCompNames, AStruct->GetValue("CondComp", CondCompNames[CondComp]));
  SetEnumByName(CondNeg, CondNegNames, AStruct->GetValue("CondNeg", CondNegNames[CondNeg]));
  SetEnumByName(CondLogNext, CondLogicNames, AStruct->GetValue("CondLogNext", CondLogicNames[CondLogNext]));
  SetEnumByName(CondLogChildren, CondLogicNames, AStruct->GetValue("CondLogChildren", CondLogicNames[CondLogChildren]));
  SetStackKey(AStruct->GetValue("StackKey", StackKey));
  // Runs after StackKey on purpose of the default: a missing "StackInd" falls back to the index
  // just found for the key. When both are stored, the index wins and the key is rewritten to the
  // name at that index.
  SetStackInd(AStruct->GetIntValue("StackInd", StackInd));
  ValInt = AStruct->GetIntValue("ValInt", ValInt);
  ValFloat = AStruct->GetFloatValue("ValFloat", ValFloat);
  ValBool = AStruct->GetBoolValue("ValBool", ValBool);
  ValStr = AStruct->GetValue("ValStr", ValStr);
  // Unlike the fields above, missing children are not kept: SaveToParser leaves the key out for an
  // empty list, so its absence means none.
  if (const TQVRParserStruct* C = AStruct->FindKey("Children"))
    FChildren->LoadFromParser(C);
  else
    FChildren->Clear();
}

void TXCondBehavNode::SaveToParser(TQVRParserStruct* AStruct) const
{
  AStruct->SetValue("CondEval", CondEvalNames[CondEval]);
  AStruct->SetValue("CondTyp", CondTypeNames[CondTyp]);
  AStruct->SetValue("CondComp", CondCompNames[CondComp]);
  AStruct->SetValue("CondNeg", CondNegNames[CondNeg]);
  AStruct->SetValue("CondLogNext", CondLogicNames[CondLogNext]);
  AStruct->SetValue("CondLogChildren", CondLogicNames[CondLogChildren]);
  AStruct->SetValue("StackKey", StackKey);
  AStruct->SetIntValue("StackInd", StackInd);
  AStruct->SetIntValue("ValInt", ValInt);
  AStruct->SetFloatValue("ValFloat", ValFloat);
  AStruct->SetBoolValue("ValBool", ValBool);
  AStruct->SetValue("ValStr", ValStr);
  if (FChildren->Count() > 0)
    FChildren->SaveToParser(AStruct->ForceKey("Children"));
}

// ---- TXCondBehavList ----

TXCondBehavList::~TXCondBehavList() = default;

TXCondBehavNode* TXCondBehavList::AddNode()
{
  // The list owns the node. Nodes are held by pointer, so the returned address stays valid while
  // the list grows and ends with DeleteNode or Clear.
  return FNodes.emplace_back(std::make_unique<TXCondBehavNode>(this)).get();
}

TXCondBehavNode* TXCondBehavList::GetNode(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FNodes[size_t(AIndex)].get() : nullptr;
}

void TXCondBehavList::DeleteNode(Integer AIndex)
{
  // Nodes behind the deleted one move down by one, so paths that address them by index change
  // their meaning.
  if (AIndex >= 0 && AIndex < Count())
    FNodes.erase(FNodes.begin() + AIndex);
}

void TXCondBehavList::Clear()
{
  FNodes.clear();
}

void TXCondBehavList::Assign(const TXCondBehavList& ASource)
{
  // Without this check a self-assignment would clear the very nodes it is about to copy.
  if (&ASource == this)
    return;
  Clear();
  // Each copy is made by this list's AddNode, so it evaluates against this list's behaviour and
  // not the source's.
  for (const auto& N : ASource.FNodes)
    AddNode()->Assign(*N);
}

// Joins the nodes strictly from left to right, with no precedence of "and" over "or": A or B and C
// means (A or B) and C. With A true, B is skipped, yet C is still tested and can make the result
// false. An empty list is true.
bool TXCondBehavList::Evaluate() const
{
  bool Result = true;
  // Starting with true and cblAnd makes the first node's value the first result.
  TXCondBehavLogic Join = cblAnd;
  for (const auto& N : FNodes) {
    if (Join == cblAnd)
      Result = Result && N->Evaluate();
    else
      Result = Result || N->Evaluate();
    // Read even when the node's evaluation was skipped; the link of the last node has no effect.
    Join = N->CondLogNext;
  }
  return Result;
}

// Finds the node a path addresses, growing the tree on the way by at most one node per level. In a
// list of two nodes "ValInt[5]" adds a third and returns it, at index 2 and not 5. Negative
// indexes count as 0. Since it changes the tree, callers check the field name first.
TXCondBehavNode* TXCondBehavList::NodeForSet(const String& APath, String& AField)
{
  TPathHead H = SplitPath(APath);
  if (H.Field.empty())
    return nullptr;
  Integer I = H.Index < 0 ? 0 : H.Index;
  if (I >= Count()) {
    I = Count();
    AddNode();
  }
  TXCondBehavNode* N = FNodes[size_t(I)].get();
  // More indexes remain, so the search goes on in this node's children; AField is set only at the
  // last level.
  if (H.Rest.find('[') != String::npos)
    return N->Children().NodeForSet(H.Rest, AField);
  AField = H.Field;
  return N;
}

// The reading counterpart of NodeForSet: it adds nothing, and an index outside the list, negative
// ones included, gives null.
TXCondBehavNode* TXCondBehavList::NodeForGet(const String& APath, String& AField) const
{
  TPathHead H = SplitPath(APath);
  TXCondBehavNode* N = GetNode(H.Index);
  if (!N)
    return nullptr;
  if (H.Rest.find('[') != String::npos)
    return N->Children().NodeForGet(H.Rest, AField);
  AField = H.Field;
  return N;
}

// True tells that the path was a command, even when the addressed node does not exist; the caller
// then must not treat it as a field.
bool TXCondBehavList::RunCommand(const String& APath)
{
  const TPathHead H = SplitPath(APath);
  const bool IsClear = SameText(H.Field, "Clear");
  if (!IsClear && !SameText(H.Field, "Delete"))
    return false;
  // Without an index, Clear empties this whole list, while Delete removes just its first node.
  if (!H.HasIndex) {
    if (IsClear)
      Clear();
    else
      DeleteNode(0);
    return true;
  }
  // Walk to the addressed node's list and index.
  TXCondBehavList* L = this;
  TPathHead At = H;
  // Each pass uses up one index. For "Delete[1,0]" the first split has index 1 and Rest
  // "Delete[0]", so the walk enters node 1's children and then ends with index 0: the first child
  // of node 1 is deleted.
  while (At.Rest.find('[') != String::npos) {
    TXCondBehavNode* N = L->GetNode(At.Index);
    if (!N)
      return true;
    L = &N->Children();
    At = SplitPath(At.Rest);
  }
  // Clear with an index empties the children of the addressed node and keeps the node; Delete
  // removes the node with its subtree.
  if (IsClear) {
    if (TXCondBehavNode* N = L->GetNode(At.Index))
      N->Children().Clear();
  } else {
    L->DeleteNode(At.Index);
  }
  return true;
}

void TXCondBehavList::SetParamBool(const String& APath, bool AValue)
{
  String Field;
  const TPathHead H = SplitPath(APath);
  // Names the behaviour does not know itself arrive here as well. Checking the field before
  // NodeForSet keeps such a name from adding an empty node.
  if (!SameText(H.Field, "ValBool"))
    return;
  if (TXCondBehavNode* N = NodeForSet(APath, Field))
    N->ValBool = AValue;
}

void TXCondBehavList::SetParamInt(const String& APath, Integer AValue)
{
  String Field;
  const TPathHead H = SplitPath(APath);
  if (!SameText(H.Field, "StackInd") && !SameText(H.Field, "ValInt"))
    return;
  if (TXCondBehavNode* N = NodeForSet(APath, Field)) {
    // The index goes through its setter so that StackKey follows; ValInt has nothing to keep in
    // step.
    if (SameText(Field, "StackInd"))
      N->SetStackInd(AValue);
    else
      N->ValInt = AValue;
  }
}

void TXCondBehavList::SetParamFloat(const String& APath, Single AValue)
{
  String Field;
  if (!SameText(SplitPath(APath).Field, "ValFloat"))
    return;
  if (TXCondBehavNode* N = NodeForSet(APath, Field))
    N->ValFloat = AValue;
}

void TXCondBehavList::SetParamString(const String& APath, const String& AValue)
{
  // Commands come first because "Clear" and "Delete" are not node fields and would be turned away
  // below.
  if (RunCommand(APath))
    return;
  const String Head = SplitPath(APath).Field;
  // The integer, float and boolean fields have setters of their own; they are refused here before
  // NodeForSet could add a node for them.
  if (!IsNodeField(Head) || SameText(Head, "StackInd") || SameText(Head, "ValInt") || SameText(Head, "ValFloat") ||
      SameText(Head, "ValBool"))
    return;
  String F;
  TXCondBehavNode* N = NodeForSet(APath, F);
  if (!N)
    return;
  // An enumeration text that matches no name leaves the field unchanged, although the node may
  // have just been added.
  if (SameText(F, "CondEval")) SetEnumByName(N->CondEval, CondEvalNames, AValue);
  else if (SameText(F, "CondTyp")) SetEnumByName(N->CondTyp, CondTypeNames, AValue);
  else if (SameText(F, "CondComp")) SetEnumByName(N->CondComp, CondCompNames, AValue);
  else if (SameText(F, "CondNeg")) SetEnumByName(N->CondNeg, CondNegNames, AValue);
  else if (SameText(F, "CondLogNext")) SetEnumByName(N->CondLogNext, CondLogicNames, AValue);
  else if (SameText(F, "CondLogChildren")) SetEnumByName(N->CondLogChildren, CondLogicNames, AValue);
  else if (SameText(F, "StackKey")) N->SetStackKey(AValue);
  else if (SameText(F, "ValStr")) N->ValStr = AValue;
}

bool TXCondBehavList::GetParamBool(const String& APath) const
{
  String F;
  const TXCondBehavNode* N = NodeForGet(APath, F);
  // A missing node and a field of another type both read as false, so the caller cannot tell them
  // from a stored false.
  return N && SameText(F, "ValBool") ? N->ValBool : false;
}

Integer TXCondBehavList::GetParamInt(const String& APath) const
{
  String F;
  const TXCondBehavNode* N = NodeForGet(APath, F);
  if (!N)
    return 0;
  if (SameText(F, "StackInd"))
    return N->StackInd;
  return SameText(F, "ValInt") ? N->ValInt : 0;
}

Single TXCondBehavList::GetParamFloat(const String& APath) const
{
  String F;
  const TXCondBehavNode* N = NodeForGet(APath, F);
  return N && SameText(F, "ValFloat") ? N->ValFloat : 0.0f;
}

// Not const, because reading "Clear" or "Delete" carries the command out and returns empty text.
String TXCondBehavList::GetParamString(const String& APath)
{
  if (RunCommand(APath))
    return String();
  String F;
  const TXCondBehavNode* N = NodeForGet(APath, F);
  if (!N)
    return String();
  if (SameText(F, "CondEval")) return CondEvalNames[N->CondEval];
  if (SameText(F, "CondTyp")) return CondTypeNames[N->CondTyp];
  if (SameText(F, "CondComp")) return CondCompNames[N->CondComp];
  if (SameText(F, "CondNeg")) return CondNegNames[N->CondNeg];
  if (SameText(F, "CondLogNext")) return CondLogicNames[N->CondLogNext];
  if (SameText(F, "CondLogChildren")) return CondLogicNames[N->CondLogChildren];
  if (SameText(F, "StackKey")) return N->StackKey;
  if (SameText(F, "ValStr")) return N->ValStr;
  return String();
}

void TXCondBehavList::LoadFromParser(const TQVRParserStruct* AStruct)
{
  // The stored list replaces the present one. Every child becomes a node in file order, whatever
  // its name, and that order matters for Evaluate.
  Clear();
  for (int I = 0; I < AStruct->Count(); ++I)
    AddNode()->LoadFromParser(AStruct->Items(I));
}

void TXCondBehavList::SaveToParser(TQVRParserStruct* AStruct) const
{
  // Children from an earlier save would otherwise remain and load as additional nodes.
  AStruct->Clear();
  for (const auto& N : FNodes) {
    auto* Child = new TQVRParserStruct;
    // All nodes get the same name; they are told apart by position alone.
    Child->SetName("*");
    AStruct->AddChild(Child);
    N->SaveToParser(Child);
  }
}

// ---- TXProgressStateMachineBehaviour ----

const TQVRCollectionItemClass& TXProgressStateMachineBehaviour::StaticClass()
{
  static const TQVRCollectionItemClass M("TXProgressStateMachineBehaviour", &TQVRBehaviour::StaticClass(),
                                         FactoryOf<TXProgressStateMachineBehaviour>(),
                                         {.DisplayName = "TXProgressStateMachineBehaviour",
                                          .DisplayDescription = "TXProgressStateMachineBehaviour Description",
                                          .IsUniqueItem = true});
  return M;
}

TXProgressStateMachineBehaviour::TXProgressStateMachineBehaviour(TQVRCollection* ACollection)
    : TQVRBehaviour(ACollection)
{
}

TXProgressStateMachineBehaviour::~TXProgressStateMachineBehaviour() = default;

TXStateMachine* TXProgressStateMachineBehaviour::Machine() const
{
  // The private copy goes first; a shared machine is looked up by its handle on every call instead
  // of being kept as a pointer, so callers must check for null each time.
  return FOwned ? FOwned.get() : MachineOfHandle(FShared);
}

void TXProgressStateMachineBehaviour::ReleaseMachine()
{
  FOwned.reset();
  FShared = 0;
}

void TXProgressStateMachineBehaviour::SetStateMachineAsStatic(TXStateMachine* AMachine)
{
  // Releasing first would destroy the private copy and then read the handle of the destroyed
  // machine.
  if (AMachine == FOwned.get())
    return;
  ReleaseMachine();
  FShared = AMachine ? AMachine->Handle() : 0;
  FStatic = true;
}

void TXProgressStateMachineBehaviour::SetStateMachineAsDynamic(TXStateMachine* AMachine)
{
  // The copy is finished before the old machine is released, because AMachine may be the one held
  // now. A null argument gives an owned machine with nothing assigned to it.
  auto Copy = std::make_unique<TXStateMachine>();
  if (AMachine)
    Copy->Assign(AMachine);
  ReleaseMachine();
  FOwned = std::move(Copy);
  FStatic = false;
}

void TXProgressStateMachineBehaviour::SetStateName(const String& AName)
{
  // Only the index is stored, so a name set before there is a machine has no effect.
  if (TXStateMachine* M = Machine())
    StateIndex = M->IndexOfState(AName);
}

String TXProgressStateMachineBehaviour::GetStateName() const
{
  const TXStateMachine* M = Machine();
  return M ? M->GetStateName(StateIndex) : String();
}

TXStateMachine* TXProgressStateMachineBehaviour::FindMachine(const String& AFileName) const
{
  TXGameObject* G = XBehaviourOwnerGameObject(this);
  if (!G)
    return nullptr;
  // An empty name selects the owner's own machine; any other name, or an owner without a machine,
  // goes to the races' library.
  if (AFileName.empty() && G->GetStateMachine())
    return G->GetStateMachine();
  TXRaces* Races = G->GetRaces();
  return Races && Races->StateMachineLibrary() ? Races->StateMachineLibrary()->GetOrAdd(AFileName) : nullptr;
}

// Switching between shared and private does not convert the present machine: it is fetched from
// the library again by file name. Changes made to a private copy are therefore lost, and
// StateIndex is kept as it is.
void TXProgressStateMachineBehaviour::SetStatic(bool AValue)
{
  TXStateMachine* M = Machine();
  if (AValue == FStatic || !M || !XBehaviourOwnerGameObject(this))
    return;
  const String File = M->FileName();
  TXGameObject* G = XBehaviourOwnerGameObject(this);
  TXRaces* Races = G->GetRaces();
  TXStateMachine* FromLibrary =
      Races && Races->StateMachineLibrary() ? Races->StateMachineLibrary()->GetOrAdd(File) : nullptr;
  // Without a library machine nothing is switched, and the present machine and flag stay.
  if (!FromLibrary)
    return;
  if (AValue)
    SetStateMachineAsStatic(FromLibrary);
  else
    SetStateMachineAsDynamic(FromLibrary);
}

void TXProgressStateMachineBehaviour::Assign(const TPersistent* ASource)
{
  if (auto* S = dynamic_cast<const TXProgressStateMachineBehaviour*>(ASource)) {
    TXStateMachine* Source = S->Machine();
    ReleaseMachine();
    FStatic = S->FStatic;
    StateIndex = S->StateIndex;
    Interval = S->Interval;
    // Just the collected time is taken over; LastTime stays this behaviour's own.
    Timer.Accumulator = S->Timer.Accumulator;
    Enabled = S->Enabled;
    if (Source) {
      // The kind of holding follows the source: a shared machine is shared further, a private one
      // is copied again.
      if (FStatic)
        SetStateMachineAsStatic(Source);
      else
        SetStateMachineAsDynamic(Source);
    }
  }
  TQVRBehaviour::Assign(ASource);
}

void TXProgressStateMachineBehaviour::Advance(const TQVRProgressTimes& ATimes)
{
  TXStateMachine* M = Machine();
  // These checks come before the timer is touched, so no time is collected while the behaviour is
  // disabled or has no valid state. A step whose time is not later than the last one is ignored
  // too.
  if (!(ATimes.NewTime > Timer.LastTime) || !M || Interval < 1 || !Enabled || StateIndex < 0 ||
      StateIndex >= M->GetStateCount())
    return;
  Single Fraction = 0;
  // Add tells whether a run is due and sets Fraction. The state runs at most once per step,
  // however long the step was.
  if (Timer.Add(XBehaviourIntervalFactor(this), ATimes.DeltaTime, Interval, Fraction)) {
    // On false this object may be gone, so the timer must not be written after it.
    if (!XRunBehaviourState(this, M, StateIndex))
      return;
    Timer.Accumulator = Fraction;
  }
  Timer.LastTime = ATimes.NewTime;
}

void TXProgressStateMachineBehaviour::SetParamBool(const String& AName, bool AValue)
{
  if (XParamIs(AName, "Enabled"))
    Enabled = AValue;
  else if (XParamIs(AName, "Static"))
    SetStatic(AValue);
}

void TXProgressStateMachineBehaviour::SetParamInt(const String& AName, Integer AValue)
{
  if (XParamIs(AName, "StateIndex"))
    StateIndex = AValue;
  else if (XParamIs(AName, "Interval"))
    Interval = AValue;
}

void TXProgressStateMachineBehaviour::SetParamString(const String& AName, const String& AValue)
{
  // All the text parameters need a game object as owner; with another owner they are ignored.
  if (!XBehaviourOwnerGameObject(this))
    return;
  if (XParamIs(AName, "StateMachineAsStatic"))
    SetStateMachineAsStatic(FindMachine(AValue));
  else if (XParamIs(AName, "StateMachineAsDynamic"))
    SetStateMachineAsDynamic(FindMachine(AValue));
  else if (XParamIs(AName, "StateName"))
    SetStateName(AValue);
}

bool TXProgressStateMachineBehaviour::GetParamBool(const String& AName)
{
  if (XParamIs(AName, "Enabled"))
    return Enabled;
  if (XParamIs(AName, "Static"))
    return FStatic;
  return false;
}

Integer TXProgressStateMachineBehaviour::GetParamInt(const String& AName)
{
  if (XParamIs(AName, "StateIndex"))
    return StateIndex;
  if (XParamIs(AName, "Interval"))
    return Interval;
  // Read as an integer this gives the machine's handle, 0 without one; GetParamString gives the
  // file name under the same key.
  if (XParamIs(AName, "StateMachine")) {
    TXStateMachine* M = Machine();
    return M ? Integer(M->Handle()) : 0;
  }
  return 0;
}

String TXProgressStateMachineBehaviour::GetParamString(const String& AName)
{
  if (XParamIsOneOf(AName, {"StateMachine", "StateMachineAsStatic", "StateMachineAsDynamic"})) {
    const TXStateMachine* M = Machine();
    return M ? M->FileName() : String();
  }
  if (XParamIs(AName, "StateName"))
    return GetStateName();
  return String();
}

bool TXProgressStateMachineBehaviour::LoadFromParser(TQVRParserStruct* AStruct)
{
  if (!AStruct || !XBehaviourOwnerGameObject(this))
    return false;
  TXGameObject* G = XBehaviourOwnerGameObject(this);
  TXRaces* Races = G->GetRaces();
  TXStateMachine* M = Races && Races->StateMachineLibrary()
                          ? Races->StateMachineLibrary()->GetOrAdd(AStruct->GetValue("StateMachine", String()))
                          : nullptr;
  // Must come before SetStateName, which looks the name up in the machine chosen here.
  if (AStruct->GetBoolValue("Static", false))
    SetStateMachineAsStatic(M);
  else
    SetStateMachineAsDynamic(M);
  SetStateName(AStruct->GetValue("StateName", String()));
  // Missing keys do not keep the present values here: the interval becomes 0 and the behaviour
  // disabled, and either one stops Advance.
  Interval = AStruct->GetIntValue("Interval", 0);
  Enabled = AStruct->GetBoolValue("Enabled", false);
  return true;
}

bool TXProgressStateMachineBehaviour::SaveToParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  AStruct->SetBoolValue("Static", FStatic);
  if (const TXStateMachine* M = Machine())
    AStruct->SetValue("StateMachine", M->FileName());
  // The state is stored by name alone; loading finds its index again, so reordering the machine's
  // states does not break the file.
  AStruct->SetValue("StateName", GetStateName());
  AStruct->SetIntValue("Interval", Interval);
  AStruct->SetBoolValue("Enabled", Enabled);
  return true;
}

// ---- TXConditionMachineBehaviour ----

const TQVRCollectionItemClass& TXConditionMachineBehaviour::StaticClass()
{
  static const TQVRCollectionItemClass M("TXConditionMachineBehaviour", &TQVRBehaviour::StaticClass(),
                                         FactoryOf<TXConditionMachineBehaviour>(),
                                         {.DisplayName = "TXConditionMachineBehaviour",
                                          .DisplayDescription = "TXConditionMachineBehaviour Description",
                                          .IsUniqueItem = false});
  return M;
}

TXConditionMachineBehaviour::TXConditionMachineBehaviour(TQVRCollection* ACollection)
    : TQVRBehaviour(ACollection), FConditions(std::make_unique<TXCondBehavList>(this))
{
}

TXConditionMachineBehaviour::~TXConditionMachineBehaviour() = default;

TXStateMachine* TXConditionMachineBehaviour::GetMachine() const
{
  // The custom machine has priority; when its handle is 0 or finds nothing, the owner's machine is
  // used.
  if (TXStateMachine* M = MachineOfHandle(FCustomMachine))
    return M;
  const TXGameObject* G = GetOwnerGameObject();
  return G ? G->GetStateMachine() : nullptr;
}

void TXConditionMachineBehaviour::SetCustomMachine(Integer AHandle)
{
  // A handle that finds no machine is stored as 0, which returns the behaviour to its owner's
  // machine.
  FCustomMachine = MachineOfHandle(Cardinal(AHandle)) ? Cardinal(AHandle) : 0;
}

void TXConditionMachineBehaviour::SetStateName(const String& AName)
{
  if (TXStateMachine* M = GetMachine())
    StateIndex = M->IndexOfState(AName);
}

String TXConditionMachineBehaviour::GetStateName() const
{
  const TXStateMachine* M = GetMachine();
  return M ? M->GetStateName(StateIndex) : String();
}

void TXConditionMachineBehaviour::Assign(const TPersistent* ASource)
{
  if (auto* S = dynamic_cast<const TXConditionMachineBehaviour*>(ASource)) {
    FCustomMachine = S->FCustomMachine;
    StateIndex = S->StateIndex;
    Interval = S->Interval;
    Timer = S->Timer;
    Enabled = S->Enabled;
    // A deep copy, so later edits of one condition tree do not reach the other.
    FConditions->Assign(*S->FConditions);
  }
  TQVRBehaviour::Assign(ASource);
}

void TXConditionMachineBehaviour::Advance(const TQVRProgressTimes& ATimes)
{
  TXStateMachine* M = GetMachine();
  if (!(ATimes.NewTime > Timer.LastTime) || !M || Interval < 1 || !Enabled || StateIndex < 0 ||
      StateIndex >= M->GetStateCount())
    return;
  Single Fraction = 0;
  if (Timer.Add(XBehaviourIntervalFactor(this), ATimes.DeltaTime, Interval, Fraction)) {
    // The conditions are tested only when the interval is due. If they fail, the state is skipped
    // but the timer still restarts, so the next test comes an interval later. The early return is
    // reached only after a state has run.
    if (Evaluate() && !XRunBehaviourState(this, M, StateIndex))
      return;
    Timer.Accumulator = Fraction;
  }
  Timer.LastTime = ATimes.NewTime;
}

void TXConditionMachineBehaviour::SetParamBool(const String& AName, bool AValue)
{
  if (XParamIs(AName, "Enabled"))
    Enabled = AValue;
  else
    FConditions->SetParamBool(AName, AValue);
}

void TXConditionMachineBehaviour::SetParamInt(const String& AName, Integer AValue)
{
  if (XParamIsOneOf(AName, {"CustomMachine", "StateMachine"}))
    SetCustomMachine(AValue);
  else if (XParamIs(AName, "StateIndex"))
    StateIndex = AValue;
  else if (XParamIs(AName, "Interval"))
    Interval = AValue;
  else
    FConditions->SetParamInt(AName, AValue);
}

void TXConditionMachineBehaviour::SetParamFloat(const String& AName, Single AValue)
{
  // The timer's collected time and last step can be set from outside; a LastTime ahead of the
  // scene's time holds Advance back until that time has passed.
  if (XParamIs(AName, "DeltaTime"))
    Timer.Accumulator = AValue;
  else if (XParamIs(AName, "ProgressLastTime"))
    Timer.LastTime = AValue;
  else
    FConditions->SetParamFloat(AName, AValue);
}

void TXConditionMachineBehaviour::SetParamString(const String& AName, const String& AValue)
{
  if (XParamIs(AName, "StateName"))
    SetStateName(AValue);
  else
    FConditions->SetParamString(AName, AValue);
}

bool TXConditionMachineBehaviour::GetParamBool(const String& AName)
{
  if (XParamIs(AName, "Enabled"))
    return Enabled;
  // Evaluates the conditions at once, without regard to the interval or Enabled, and runs no
  // state.
  if (XParamIs(AName, "Evaluate"))
    return Evaluate();
  return FConditions->GetParamBool(AName);
}

Integer TXConditionMachineBehaviour::GetParamInt(const String& AName)
{
  if (XParamIsOneOf(AName, {"CustomMachine", "StateMachine"})) {
    // Gives the machine in effect, so without a custom one the handle is that of the owner's
    // machine.
    TXStateMachine* M = GetMachine();
    return M ? Integer(M->Handle()) : 0;
  }
  if (XParamIs(AName, "StateIndex"))
    return StateIndex;
  if (XParamIs(AName, "Interval"))
    return Interval;
  return FConditions->GetParamInt(AName);
}

Single TXConditionMachineBehaviour::GetParamFloat(const String& AName)
{
  if (XParamIs(AName, "DeltaTime"))
    return Timer.Accumulator;
  if (XParamIs(AName, "ProgressLastTime"))
    return Single(Timer.LastTime);
  return FConditions->GetParamFloat(AName);
}

String TXConditionMachineBehaviour::GetParamString(const String& AName)
{
  if (XParamIs(AName, "StateName"))
    return GetStateName();
  // Reading can change the tree here: "Clear" and "Delete" are carried out by the condition list.
  return FConditions->GetParamString(AName);
}

bool TXConditionMachineBehaviour::LoadFromParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  StateIndex = AStruct->GetIntValue("StateIndex", StateIndex);
  // The name is applied after the index and wins when both are stored. A missing name defaults to
  // that of the index just read, and without a machine the call does nothing, so the stored index
  // stays.
  SetStateName(AStruct->GetValue("StateName", GetStateName()));
  Interval = AStruct->GetIntValue("Interval", Interval);
  Timer.Accumulator = AStruct->GetFloatValue("DeltaTime", Timer.Accumulator);
  Enabled = AStruct->GetBoolValue("Enabled", Enabled);
  Timer.LastTime = AStruct->GetFloatValue("ProgressLastTime", Single(Timer.LastTime));
  // A missing "Conditions" key empties the tree, and an empty tree evaluates to true: the state
  // then runs at every interval.
  if (const TQVRParserStruct* C = AStruct->FindKey("Conditions"))
    FConditions->LoadFromParser(C);
  else
    FConditions->Clear();
  return true;
}

bool TXConditionMachineBehaviour::SaveToParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  // Index and name are both written, so the index can still serve when there is no machine to look
  // the name up in. The custom machine's handle is not written.
  AStruct->SetIntValue("StateIndex", StateIndex);
  AStruct->SetValue("StateName", GetStateName());
  AStruct->SetIntValue("Interval", Interval);
  AStruct->SetFloatValue("DeltaTime", Timer.Accumulator);
  AStruct->SetBoolValue("Enabled", Enabled);
  AStruct->SetFloatValue("ProgressLastTime", Single(Timer.LastTime));
  FConditions->SaveToParser(AStruct->ForceKey("Conditions"));
  return true;
}

void TXProgressStateMachineBehaviour::AddParamInfos(TQVRParamList& AList) const
{
  // Lists the names that can be set, each with the kind whose setter handles it; a new name in a
  // setter needs its entry here.
  AList.insert(AList.end(), {{"Enabled", pkBool}, {"Static", pkBool}, {"StateIndex", pkInt}, {"Interval", pkInt},
                             {"StateMachineAsStatic", pkString}, {"StateMachineAsDynamic", pkString},
                             {"StateName", pkString}});
}

void TXConditionMachineBehaviour::AddParamInfos(TQVRParamList& AList) const
{
  // "StateMachine" is an integer handle in this behaviour, while the other one reports it as text
  // too.
  AList.insert(AList.end(), {{"Enabled", pkBool}, {"StateIndex", pkInt}, {"Interval", pkInt},
                             {"CustomMachine", pkInt}, {"StateMachine", pkInt}, {"DeltaTime", pkFloat},
                             {"ProgressLastTime", pkFloat}, {"StateName", pkString}});
  // The condition nodes' fields, addressed as FIELD[INDEX,...], and the list's commands.
  AList.insert(AList.end(), {{"ValBool", pkBool}, {"StackInd", pkInt}, {"ValInt", pkInt}, {"ValFloat", pkFloat},
                             {"CondEval", pkString}, {"CondTyp", pkString}, {"CondComp", pkString},
                             {"CondNeg", pkString}, {"CondLogNext", pkString}, {"CondLogChildren", pkString},
                             {"StackKey", pkString}, {"ValStr", pkString}, {"Clear", pkString}, {"Delete", pkString}});
}
