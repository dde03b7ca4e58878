/*
 * Keeps property-tree nodes for scripts, each root owned by a map under its registry handle, and
 * one selected node shared by the functions here. Creating or selecting a node sets that
 * selection, and the value reads and the display-mode listing then work on it. Calls therefore
 * depend on the order in which they are made.
 */
#include "game/scripting/parser_bindings.h"

#include <cmath>
#include <map>
#include <memory>

#include "game/scripting/handles.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/display_modes.h"

const TXHandleClass XHandleClassParserNode{"TQVRParserStruct"};

namespace {

// The scratch nodes by their script handle, which the process's handle registry gives out, so
// that a freed node's handle is never taken for a later node's.
struct TParserScratch
{
  std::map<Cardinal, std::unique_ptr<TQVRParserStruct>> Nodes;
  TQVRParserStruct* Active = nullptr;     // not owned: a scratch node or one of its descendants
};

TParserScratch& ParserScratch()
{
  static TParserScratch Scratch;
  return Scratch;
}

TQVRParserStruct* ParserNodeOf(Integer AHandle)
{
  return static_cast<TQVRParserStruct*>(XHandles().Resolve(Cardinal(AHandle), &XHandleClassParserNode));
}

// Climbs the parent links, counting a node as within itself; a null node is within nothing.
bool ParserWithin(const TQVRParserStruct* ANode, const TQVRParserStruct* ARoot)
{
  for (; ANode; ANode = ANode->Parent())
    if (ANode == ARoot)
      return true;
  return false;
}

bool ParserIsWideAspect(Integer AWidth, Integer AHeight)
{
  if (AHeight <= 0)
    return false;
  const double Ratio = double(AWidth) / double(AHeight);
  // 1366 x 768 gives about 1.7786 and passes as 16:9, while 1280 x 1024 gives 1.25 and fails both
  // tests.
  return std::fabs(Ratio - 16.0 / 9.0) <= 0.01 || std::fabs(Ratio - 16.0 / 10.0) <= 0.01;
}

} // namespace

Integer ParserCreate(const String& AName)
{
  TParserScratch& S = ParserScratch();
  auto Node = std::make_unique<TQVRParserStruct>();
  Node->SetName(AName);
  const Cardinal Handle = XHandles().Register(Node.get(), &XHandleClassParserNode);
  S.Active = Node.get();
  S.Nodes[Handle] = std::move(Node);
  return Integer(Handle);
}

void ParserFreeByHandle(Integer AHandle)
{
  TParserScratch& S = ParserScratch();
  if (!ParserNodeOf(AHandle))
    return;
  const auto It = S.Nodes.find(Cardinal(AHandle));
  // Must run before the erase: the climb reads the nodes' parents, and a selection inside the
  // subtree would dangle afterwards.
  if (ParserWithin(S.Active, It->second.get()))
    S.Active = nullptr;
  // Comes before the erase, which destroys the map entry holding the handle.
  XHandles().Release(It->first);
  S.Nodes.erase(It);
}

void GetAvailableResolutionsToActiveParser(bool AWide, Integer AMinWidth, Integer AMinHeight)
{
  TQVRParserStruct* Active = ParserScratch().Active;
  if (!Active)
    return;
  // Ends only because deleting a child also takes it off its parent's list and so lowers Count.
  while (Active->Count() > 0)
    delete Active->Items(Active->Count() - 1);
  const std::vector<TQVRDisplayMode>& Modes = DisplayModes();
  for (size_t I = 0; I < Modes.size(); ++I) {
    const TQVRDisplayMode& M = Modes[I];
    if (M.ColorDepth != 32 || M.Width < AMinWidth || M.Height < AMinHeight)
      continue;
    if (ParserIsWideAspect(M.Width, M.Height) != AWide)
      continue;
    auto* Child = new TQVRParserStruct(Active);
    Child->SetName("Mode");
    // The position in the display-mode table, not among the children: if mode 0 is filtered out,
    // the first child can carry 1.
    Child->SetIntValue("Index", Integer(I));
    Child->SetIntValue("Width", M.Width);
    Child->SetIntValue("Height", M.Height);
    Child->SetIntValue("MaxFrequency", M.MaxFrequency);
  }
}

Integer ParserGetCountByHandle(Integer AHandle)
{
  const TQVRParserStruct* Node = ParserNodeOf(AHandle);
  return Node ? Node->Count() : 0;
}

void ParserSelectByHandleByIndex(Integer AHandle, Integer AIndex)
{
  const TQVRParserStruct* Node = ParserNodeOf(AHandle);
  // A dead handle or an index out of range clears the selection instead of keeping the old one.
  ParserScratch().Active = Node && AIndex >= 0 && AIndex < Node->Count() ? Node->Items(AIndex) : nullptr;
}

void ParserSelectByHandle(Integer AHandle)
{
  ParserScratch().Active = ParserNodeOf(AHandle);
}

String ParserGetValueByKey(const String& AKey)
{
  const TQVRParserStruct* Active = ParserScratch().Active;
  return Active ? Active->GetValue(AKey) : String();
}

Integer ParserGetIntValueByKey(const String& AKey)
{
  const TQVRParserStruct* Active = ParserScratch().Active;
  return Active ? Active->GetIntValue(AKey) : 0;
}

TQVRParserStruct* ParserActiveNode()
{
  return ParserScratch().Active;
}
