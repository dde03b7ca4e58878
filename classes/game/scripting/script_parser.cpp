// script_parser.cpp - the Parser unit's host functions: property trees. Scripts create named trees
// under the host's parser root, select a node (of those trees or of a tree owned elsewhere: the
// map's, the user profile's, the LAN's received tree, a state machine's extra tree), walk, read and
// write it by key, by index or by handle, copy subtrees and keep trees in files.
//
// Every node reaches scripts as its handle (XParserNodeHandle), which dies with the node. A node
// without parent is a whole tree some owner holds: scripts free it only through its owner's
// functions. File names are confined as the script file functions' are (script_storage.h).
#include <algorithm>
#include <charconv>
#include <cmath>

#include "game/lan/record_manager.h"
#include "game/objects/game_object.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/players/group.h"
#include "game/players/player.h"
#include "game/project/map.h"
#include "game/project/project.h"
#include "game/project/user_profile.h"
#include "game/script_host/binding_table.h"
#include "game/script_host/registers.h"
#include "game/scripting/parser_bindings.h"
#include "game/scripting/register_units.h"
#include "game/scripting/script_storage.h"
#include "platform/files.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/display_modes.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

TXDMScript& PrHost() { return *GetDMScript(); }
TQVRParserStruct* PrSelected() { return PrHost().SelectedParserNode(); }
TQVRParserStruct* PrNode(Integer AHandle) { return XParserNodeOf(AHandle); }

Integer PrSelect(TQVRParserStruct* ANode)
{
  PrHost().SetSelectedParserNode(ANode);
  return XParserNodeHandle(ANode);
}

// The node at a key under the parser root; nil for an empty key.
TQVRParserStruct* PrNamed(const String& AKey)
{
  return AKey.empty() ? nullptr : PrHost().ParserRoot()->FindKey(AKey);
}

// Frees a node inside a tree (its destructor leaves the parent; handles and the selection inside it
// become nil as each node dies).
void PrFreeInside(TQVRParserStruct* ANode)
{
  if (ANode && ANode->Parent())
    delete ANode;
}

// The text of a node's own value: empty when it has none.
String PrOwnText(const TQVRParserStruct* ANode) { return ANode->HasValue() ? ANode->Value() : String(); }

} // namespace

// ---- routines C++ calls too

Integer ParserCreate(const String& AName)
{
  if (AName.empty())
    return PrSelect(nullptr);
  TQVRParserStruct* Node = PrHost().ParserRoot()->ForceKey(AName);
  Node->Clear();
  return PrSelect(Node);
}

void ParserFreeByHandle(Integer AHandle)
{
  TQVRParserStruct* Node = PrNode(AHandle);
  if (!Node)
    return;
  if (!Node->Parent()) {
    DebugErrorLogFmt("ParserFreeByHandle : the tree \"%s\" belongs to its owner and is not freed", Node->Name());
    return;
  }
  PrFreeInside(Node);
}

namespace {

bool PrIsWideAspect(Integer AWidth, Integer AHeight)
{
  if (AHeight <= 0)
    return false;
  const double Ratio = double(AWidth) / double(AHeight);
  return std::fabs(Ratio - 16.0 / 9.0) <= 0.01 || std::fabs(Ratio - 16.0 / 10.0) <= 0.01;
}

// Off both wide ratios by 0.01 at least.
bool PrIsNarrowAspect(Integer AWidth, Integer AHeight)
{
  if (AHeight <= 0)
    return false;
  const double Ratio = double(AWidth) / double(AHeight);
  return std::fabs(Ratio - 16.0 / 9.0) >= 0.01 && std::fabs(Ratio - 16.0 / 10.0) >= 0.01;
}

} // namespace

bool GetAvailableResolutionsToActiveParser(bool AWide, Integer AMinWidth, Integer AMinHeight)
{
  TQVRParserStruct* Active = PrSelected();
  if (!Active)
    return false;
  while (Active->Count() > 0)
    delete Active->Items(Active->Count() - 1);
  CollectDisplayModes();
  const std::vector<TQVRDisplayMode>& Modes = DisplayModes();
  const Integer InForce = DisplayModeInForce();
  const TQVRDisplayMode Screen = size_t(InForce) < Modes.size() ? Modes[size_t(InForce)] : TQVRDisplayMode{};
  // Entry 0, the desktop, is not a mode to choose.
  for (size_t I = 1; I < Modes.size(); ++I) {
    const TQVRDisplayMode& M = Modes[I];
    if (M.ColorDepth != 32 || M.Width < AMinWidth || M.Height < AMinHeight)
      continue;
    if (AWide ? !PrIsWideAspect(M.Width, M.Height) : !PrIsNarrowAspect(M.Width, M.Height))
      continue;
    auto* Child = new TQVRParserStruct(Active);
    Child->SetName("*");
    Child->SetIntValue("Index", Integer(I));
    Child->SetIntValue("Width", M.Width);
    Child->SetIntValue("Height", M.Height);
    Child->SetIntValue("ColorDepth", M.ColorDepth);
    Child->SetIntValue("MaxFrequency", M.MaxFrequency);
    Child->SetValue("Description", M.Description);
    if (M.Width == Screen.Width && M.Height == Screen.Height)
      Child->SetBoolValue("Default", true);
  }
  return true;
}

Integer ParserGetCountByHandle(Integer AHandle)
{
  const TQVRParserStruct* Node = PrNode(AHandle);
  return Node ? Node->Count() : 0;
}

Integer ParserSelectByHandleByIndex(Integer AHandle, Integer AIndex)
{
  const TQVRParserStruct* Node = PrNode(AHandle);
  return PrSelect(Node && AIndex >= 0 && AIndex < Node->Count() ? Node->Items(AIndex) : nullptr);
}

Integer ParserSelectByHandle(Integer AHandle) { return PrSelect(PrNode(AHandle)); }

String ParserGetValueByKey(const String& AKey)
{
  const TQVRParserStruct* Node = PrSelected();
  return Node ? Node->GetStringValue(AKey) : String();
}

Integer ParserGetIntValueByKey(const String& AKey)
{
  const TQVRParserStruct* Node = PrSelected();
  return Node ? Node->GetIntValue(AKey) : 0;
}

TQVRParserStruct* ParserActiveNode() { return PrSelected(); }

namespace {

// ---- named trees and the selection

void ScrParserClearByHandle(Integer AHandle)
{
  if (TQVRParserStruct* Node = PrNode(AHandle))
    Node->Clear();
}

void ScrParserFree(const String& AKey) { PrFreeInside(PrNamed(AKey)); }

void ScrParserFreeAll()
{
  PrHost().ParserRoot()->Clear();
  PrSelect(nullptr);
}

Integer ScrParserSelectByKey(const String& AKey) { return PrSelect(PrNamed(AKey)); }

Integer ScrParserSelectByHandleByKey(Integer AHandle, const String& AKey)
{
  const TQVRParserStruct* Node = PrNode(AHandle);
  return PrSelect(Node && !AKey.empty() ? Node->FindKey(AKey) : nullptr);
}

Integer ScrParserAddChildByIndex(Integer AHandle, const String& AChild)
{
  TQVRParserStruct* Node = PrNode(AHandle);
  return PrSelect(Node ? Node->ForceKey(AChild) : nullptr);
}

Integer ScrParserGetActiveParserHandle() { return XParserNodeHandle(PrSelected()); }

// ---- owned trees

TXProject* PrProject() { return PrHost().Project(); }

Integer ScrParserSelectMap()
{
  const TXProject* P = PrProject();
  return PrSelect(P && P->Map() ? P->Map()->Properties() : nullptr);
}

Integer ScrParserSelectUser()
{
  const TXProject* P = PrProject();
  return PrSelect(P && P->UserProfile() ? P->UserProfile()->UserStruct() : nullptr);
}

// The record's own tree, saved with the record.
Integer ScrParserSelectRecordManager()
{
  const TXProject* P = PrProject();
  return PrSelect(P && P->RecordManager() ? P->RecordManager()->RecordTree() : nullptr);
}

// The state machines whose extra trees scripts reach.
TXStateMachine* PrGameObjectMachine(Integer AHandle)
{
  const TXGameObject* O = PrHost().CastGameObject(AHandle);
  return O ? O->GetStateMachine() : nullptr;
}

TXStateMachine* PrGroupMachine(Integer AHandle)
{
  const TXGroup* G = PrHost().GroupFromHandle(AHandle);
  return G ? G->StateMachine() : nullptr;
}

TXStateMachine* PrPlayerMachine(Integer AHandle)
{
  const TXPlayer* P = PrHost().CastPlayer(AHandle);
  return P ? P->GlobalStateMachine() : nullptr;
}

TXStateMachine* PrRunningMachine(Integer) { return PrHost().RunningStateMachine(); }

template <TXStateMachine* (*AMachineOf)(Integer)>
Integer PrSelectExtra(Integer AHandle)
{
  const TXStateMachine* M = AMachineOf(AHandle);
  return PrSelect(M ? M->Variables().ParserStruct() : nullptr);
}

template <TXStateMachine* (*AMachineOf)(Integer), bool AEmpty>
Integer PrCreateExtra(Integer AHandle)
{
  TXStateMachine* M = AMachineOf(AHandle);
  TQVRParserStruct* Tree = M ? M->Variables().GetParserStruct() : nullptr;
  if (Tree && AEmpty)
    Tree->Clear();
  return PrSelect(Tree);
}

template <TXStateMachine* (*AMachineOf)(Integer)>
void PrFreeExtra(Integer AHandle)
{
  if (TXStateMachine* M = AMachineOf(AHandle))
    M->Variables().FreeParserStruct();
}

Integer ScrParserSelectCurrentStateMachine() { return PrSelectExtra<PrRunningMachine>(0); }
Integer ScrParserCreateCurrentStateMachine() { return PrCreateExtra<PrRunningMachine, false>(0); }
void ScrParserFreeCurrentStateMachine() { PrFreeExtra<PrRunningMachine>(0); }
constexpr auto ScrParserSelectGameObject = &PrSelectExtra<PrGameObjectMachine>;
constexpr auto ScrParserSelectGroup = &PrSelectExtra<PrGroupMachine>;
constexpr auto ScrParserSelectPlayer = &PrSelectExtra<PrPlayerMachine>;
constexpr auto ScrParserCreateGameObject = &PrCreateExtra<PrGameObjectMachine, false>;
constexpr auto ScrParserCreateGroup = &PrCreateExtra<PrGroupMachine, true>;
constexpr auto ScrParserCreatePlayer = &PrCreateExtra<PrPlayerMachine, false>;
constexpr auto ScrParserFreeGameObject = &PrFreeExtra<PrGameObjectMachine>;
constexpr auto ScrParserFreeGroup = &PrFreeExtra<PrGroupMachine>;
constexpr auto ScrParserFreePlayer = &PrFreeExtra<PrPlayerMachine>;

// ---- copies, files and folders

bool PrWithin(const TQVRParserStruct* ANode, const TQVRParserStruct* ATree)
{
  for (; ANode; ANode = ANode->Parent())
    if (ANode == ATree)
      return true;
  return false;
}

// The target's children become copies of the source's; a source inside the target (or the other
// way round) is copied aside first, so that emptying the target frees nothing the copy reads.
bool PrCopy(const TQVRParserStruct* ASource, TQVRParserStruct* ATarget)
{
  if (!ASource || !ATarget)
    return false;
  if (PrWithin(ASource, ATarget) || PrWithin(ATarget, ASource)) {
    TQVRParserStruct Aside;
    Aside.CopyFrom(ASource, true);
    ATarget->Clear();
    ATarget->CopyFrom(&Aside, true);
  } else {
    ATarget->Clear();
    ATarget->CopyFrom(ASource, true);
  }
  return true;
}

bool ScrParserCopyFromByKey(const String& AKey) { return PrCopy(PrNamed(AKey), PrSelected()); }
bool ScrParserCopyToByKey(const String& AKey) { return PrCopy(PrSelected(), PrNamed(AKey)); }
bool ScrParserCopyFromByHandle(Integer AHandle) { return PrCopy(PrNode(AHandle), PrSelected()); }
bool ScrParserCopyToByHandle(Integer AHandle) { return PrCopy(PrSelected(), PrNode(AHandle)); }

// One section holding copies of the node's children; the write's own result. Why not always True: a
// failed write would be reported as saved. Names are confined: a script comes with a map.
bool ScrParserSaveToFile(const String& AFileName)
{
  const TQVRParserStruct* Node = PrSelected();
  if (!Node || XScriptFileName("ParserSaveToFile", AFileName, true).empty())
    return false;
  TQVRParserEx Document;
  Document.AddSection()->CopyFrom(Node, true);
  return Document.SaveToFile(AFileName);
}

bool ScrParserLoadFromFile(const String& AFileName)
{
  TQVRParserStruct* Node = PrSelected();
  if (!Node)
    return false;
  Node->Clear();
  if (XScriptFileName("ParserLoadFromFile", AFileName, false).empty())
    return false;
  TQVRParserEx Document;
  if (!FileStreamExists(AFileName) || !Document.LoadFromFile(AFileName))
    return false;
  if (const TQVRParserStruct* First = Document.Section(0))
    Node->CopyFrom(First, true);
  return true;
}

// The folder part of a pattern ("maps\*.map": "maps\", "*.map") and its mask.
void PrSplitPattern(const String& APattern, String& AFolder, String& AMask)
{
  const size_t P = APattern.find_last_of("\\/:");
  AFolder = P == String::npos ? String() : APattern.substr(0, P + 1);
  AMask = P == String::npos ? APattern : APattern.substr(P + 1);
}

// Children "0", "1", ... hold the names of the files (not folders) that match, sorted by name
// without regard to case; True when anything matched, folders included. Why sorted: the order a Linux
// folder lists its entries in is arbitrary.
bool ScrParserGetFilesInRoot(const String& ARoot)
{
  TQVRParserStruct* Node = PrSelected();
  if (!Node)
    return false;
  Node->Clear();
  String Folder, Mask;
  PrSplitPattern(ARoot, Folder, Mask);
  if (XScriptFileName("ParserGetFilesInRoot", Folder.empty() ? String(".") : Folder, false).empty())
    return false;
  const std::vector<TFolderEntry> Entries = ListFolder(Folder.empty() ? String(".") : Folder, Mask.empty() ? String("*.*") : Mask);
  Integer Listed = 0;
  for (const TFolderEntry& E : Entries)
    if (!E.IsFolder)
      Node->SetValue(IntToStr(Listed++), E.Name);
  return !Entries.empty();
}

// ---- values by key on the selected node or a node by handle

void ScrParserSetValueByKeyByHandle(Integer AHandle, const String& AKey, const String& AValue)
{
  if (TQVRParserStruct* N = PrNode(AHandle))
    N->SetValue(AKey, AValue);
}

void ScrParserSetWideValueByKeyByHandle(Integer AHandle, const String& AKey, Integer ASlot)
{
  if (TQVRParserStruct* N = PrNode(AHandle))
    N->SetWideValue(AKey, XTextSlot(ASlot));
}

void ScrParserSetIntValueByKeyByHandle(Integer AHandle, const String& AKey, Integer AValue)
{
  if (TQVRParserStruct* N = PrNode(AHandle))
    N->SetIntValue(AKey, AValue);
}

void ScrParserSetFloatValueByKeyByHandle(Integer AHandle, const String& AKey, Single AValue)
{
  if (TQVRParserStruct* N = PrNode(AHandle))
    N->SetFloatValue(AKey, AValue);
}

void ScrParserSetBoolValueByKeyByHandle(Integer AHandle, const String& AKey, bool AValue)
{
  if (TQVRParserStruct* N = PrNode(AHandle))
    N->SetBoolValue(AKey, AValue);
}

String ScrParserGetValueByKeyByHandle(Integer AHandle, const String& AKey)
{
  const TQVRParserStruct* N = PrNode(AHandle);
  return N ? N->GetStringValue(AKey) : String();
}

void ScrParserGetWideValueByKeyByHandle(Integer AHandle, const String& AKey, Integer ASlot)
{
  const TQVRParserStruct* N = PrNode(AHandle);
  XTextSlot(ASlot) = N ? N->GetWideValue(AKey) : WideString();
}

Integer ScrParserGetIntValueByKeyByHandle(Integer AHandle, const String& AKey)
{
  const TQVRParserStruct* N = PrNode(AHandle);
  return N ? N->GetIntValue(AKey) : 0;
}

Single ScrParserGetFloatValueByKeyByHandle(Integer AHandle, const String& AKey)
{
  const TQVRParserStruct* N = PrNode(AHandle);
  return N ? N->GetFloatValue(AKey) : 0;
}

bool ScrParserGetBoolValueByKeyByHandle(Integer AHandle, const String& AKey)
{
  const TQVRParserStruct* N = PrNode(AHandle);
  return N && N->GetBoolValue(AKey);
}

// The selected node's twin of a routine whose first parameter is a node handle.
template <auto AByHandle> struct TPrSelectedTwin;
template <typename R, typename... A, R (*AByHandle)(Integer, A...)>
struct TPrSelectedTwin<AByHandle>
{
  static R Call(A... AArgs) { return AByHandle(XParserNodeHandle(PrSelected()), AArgs...); }
};
template <auto AByHandle> inline constexpr auto PrOnSelected = &TPrSelectedTwin<AByHandle>::Call;

constexpr auto ScrParserSetValueByKey = PrOnSelected<ScrParserSetValueByKeyByHandle>;
constexpr auto ScrParserSetWideValueByKey = PrOnSelected<ScrParserSetWideValueByKeyByHandle>;
constexpr auto ScrParserSetIntValueByKey = PrOnSelected<ScrParserSetIntValueByKeyByHandle>;
constexpr auto ScrParserSetFloatValueByKey = PrOnSelected<ScrParserSetFloatValueByKeyByHandle>;
constexpr auto ScrParserSetBoolValueByKey = PrOnSelected<ScrParserSetBoolValueByKeyByHandle>;
constexpr auto ScrParserGetWideValueByKey = PrOnSelected<ScrParserGetWideValueByKeyByHandle>;
constexpr auto ScrParserGetFloatValueByKey = PrOnSelected<ScrParserGetFloatValueByKeyByHandle>;
constexpr auto ScrParserGetBoolValueByKey = PrOnSelected<ScrParserGetBoolValueByKeyByHandle>;

Integer ScrParserGetCountByKey(const String& AKey)
{
  const TQVRParserStruct* N = PrSelected();
  const TQVRParserStruct* At = N && !AKey.empty() ? N->FindKey(AKey) : nullptr;
  return At ? At->Count() : 0;
}

// ---- values by index: the own value of a child of the selected node or of a node by handle

TQVRParserStruct* PrChild(const TQVRParserStruct* ANode, Integer AIndex)
{
  return ANode && AIndex >= 0 && AIndex < ANode->Count() ? ANode->Items(AIndex) : nullptr;
}

TQVRParserStruct* PrSelectedChild(Integer AIndex) { return PrChild(PrSelected(), AIndex); }

void ScrParserSetValueByIndex(Integer AIndex, const String& AValue)
{
  if (TQVRParserStruct* C = PrSelectedChild(AIndex))
    C->SetValue(AValue);
}

void ScrParserSetWideValueByIndex(Integer AIndex, Integer ASlot)
{
  if (TQVRParserStruct* C = PrSelectedChild(AIndex))
    C->SetAsWideString(XTextSlot(ASlot));
}

void ScrParserSetIntValueByIndex(Integer AIndex, Integer AValue)
{
  if (TQVRParserStruct* C = PrSelectedChild(AIndex))
    C->SetAsInteger(AValue);
}

void ScrParserSetFloatValueByIndex(Integer AIndex, Single AValue)
{
  if (TQVRParserStruct* C = PrSelectedChild(AIndex))
    C->SetAsFloat(AValue);
}

void ScrParserSetBoolValueByIndex(Integer AIndex, bool AValue)
{
  if (TQVRParserStruct* C = PrSelectedChild(AIndex))
    C->SetAsBoolean(AValue);
}

String ScrParserGetValueByIndexByHandle(Integer AHandle, Integer AIndex)
{
  const TQVRParserStruct* C = PrChild(PrNode(AHandle), AIndex);
  return C ? PrOwnText(C) : String();
}

void ScrParserGetWideValueByIndexByHandle(Integer AHandle, Integer AIndex, Integer ASlot)
{
  const TQVRParserStruct* C = PrChild(PrNode(AHandle), AIndex);
  XTextSlot(ASlot) = C ? C->GetAsWideString() : WideString();
}

Integer ScrParserGetIntValueByIndexByHandle(Integer AHandle, Integer AIndex)
{
  const TQVRParserStruct* C = PrChild(PrNode(AHandle), AIndex);
  return C ? C->GetAsInteger() : 0;
}

Single ScrParserGetFloatValueByIndexByHandle(Integer AHandle, Integer AIndex)
{
  const TQVRParserStruct* C = PrChild(PrNode(AHandle), AIndex);
  return C ? C->GetAsFloat() : 0;
}

bool ScrParserGetBoolValueByIndexByHandle(Integer AHandle, Integer AIndex)
{
  const TQVRParserStruct* C = PrChild(PrNode(AHandle), AIndex);
  return C && C->GetAsBoolean();
}

constexpr auto ScrParserGetValueByIndex = PrOnSelected<ScrParserGetValueByIndexByHandle>;
constexpr auto ScrParserGetWideValueByIndex = PrOnSelected<ScrParserGetWideValueByIndexByHandle>;
constexpr auto ScrParserGetIntValueByIndex = PrOnSelected<ScrParserGetIntValueByIndexByHandle>;
constexpr auto ScrParserGetFloatValueByIndex = PrOnSelected<ScrParserGetFloatValueByIndexByHandle>;
constexpr auto ScrParserGetBoolValueByIndex = PrOnSelected<ScrParserGetBoolValueByIndexByHandle>;

Integer ScrParserGetCountByIndex(Integer AIndex)
{
  const TQVRParserStruct* C = PrSelectedChild(AIndex);
  return C ? C->Count() : 0;
}

// ---- node facts and searches

String ScrParserGetKeyName(Integer AHandle)
{
  const TQVRParserStruct* N = PrNode(AHandle);
  return N ? N->Name() : String();
}

String ScrParserGetKeyIndex(Integer AHandle, Integer AIndex)
{
  const TQVRParserStruct* C = PrChild(PrNode(AHandle), AIndex);
  return C ? C->Name() : String();
}

String ScrParserGetFullKeyName(Integer AHandle)
{
  const TQVRParserStruct* N = PrNode(AHandle);
  return N ? N->KeyPath() : String();
}

// Names that are not decimal numbers count as -1.
// A name as a decimal integer (digits after an optional minus, nothing else); -1 otherwise.
Integer PrDecimalName(const String& AName)
{
  Integer Value = -1;
  const char* End = AName.data() + AName.size();
  const auto [Stop, Error] = std::from_chars(AName.data(), End, Value);
  return !AName.empty() && Error == std::errc() && Stop == End ? Value : -1;
}

Integer ScrParserGetMaxIntNameOfKey(Integer AHandle)
{
  const TQVRParserStruct* N = PrNode(AHandle);
  Integer Max = -1;
  for (Integer I = 0; N && I < N->Count(); ++I)
    Max = std::max(Max, PrDecimalName(N->Items(I)->Name()));
  return Max;
}

// From the last child to the first: the first whose value at AKey passes.
template <typename F>
Integer PrFindChildFromLast(const String& AKey, F APasses)
{
  const TQVRParserStruct* N = PrSelected();
  for (Integer I = N ? N->Count() - 1 : -1; I >= 0; --I)
    if (APasses(N->Items(I)->GetStringValue(AKey)))
      return I;
  return -1;
}

Integer ScrParserFindChildIndexByEqualChildKey(const String& AKey, const String& AValue)
{
  return PrFindChildFromLast(AKey, [&](const String& V) { return SameText(V, AValue); });
}

Integer ScrParserFindChildIndexByNotEqualChildKey(const String& AKey, const String& AValue)
{
  return PrFindChildFromLast(AKey, [&](const String& V) { return !V.empty() && (AValue.empty() || !SameText(V, AValue)); });
}

Integer ScrParserGetIndexOf(Integer AHandle)
{
  const TQVRParserStruct* N = PrNode(AHandle);
  return N && N->Parent() ? N->Parent()->IndexOf(N) : -1;
}

Integer ScrParserGetParent(Integer AHandle)
{
  const TQVRParserStruct* N = PrNode(AHandle);
  return N ? XParserNodeHandle(N->Parent()) : 0;
}

const std::vector<TXBindingEntry> ParserFunctions{
#include "parser_table.inc"
};

} // namespace

std::span<const TXBindingEntry> ParserScriptFunctionTable() { return ParserFunctions; }

void RegisterParserScriptFunctions(TXDMScript& AHost)
{
  XRegisterBindingTable(AHost, ParserFunctions);
}
