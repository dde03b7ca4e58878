// towns.cpp - the town types and countries files and the binding of their names.
#include "game/generator/towns.h"

#include <algorithm>

#include "game/generator/global_map_files.h"
#include "qvrbase/core/debug_log.h"

namespace {

void TwReadType(TXTownType& AType, const TQVRParserStruct* ANode)
{
  AType.Name = ANode->GetStringValue("Name", AType.Name);
  AType.MakeRoad = ANode->GetBoolValue("MakeRoad", AType.MakeRoad);
  AType.Size = ANode->GetFloatValue("Size", AType.Size);
  AType.ChildRadius = ANode->GetFloatValue("ChildRadius", AType.ChildRadius);
  if (const TQVRParserStruct* Patterns = ANode->FindKey("GlobalPatterns"))
    AType.GlobalPatterns.ReadFromNode(Patterns);
  if (const TQVRParserStruct* Childs = ANode->FindKey("Childs"))
    GlobalReadChildren(Childs, AType.Childs, [](TXTownChild& AChild, const TQVRParserStruct* AChildNode) {
      AChild.TownType = AChildNode->GetStringValue("TownType", AChild.TownType);
      AChild.MinCount = AChildNode->GetIntValue("MinCount", AChild.MinCount);
      AChild.MaxCount = AChildNode->GetIntValue("MaxCount", AChild.MaxCount);
    });
}

// The keys a hand-placed village or castle has; missing ones keep their defaults.
void TwReadCustomTown(TXTown& ATown, const TQVRParserStruct* ANode)
{
  ATown.Name = ANode->GetStringValue("Name", ATown.Name);
  ATown.TownType = ANode->GetStringValue("TownType", ATown.TownType);
  ATown.LangKey = ANode->GetStringValue("LangKey", ATown.LangKey);
  ATown.AddRoad = ANode->GetBoolValue("AddRoad", ATown.AddRoad);
  ATown.Position = ANode->GetAffineVectorValue("Position", ATown.Position);
}

void TwReadCustomList(TXTownList& AList, const TQVRParserStruct* AListNode)
{
  AList.Clear();
  for (int I = 0; I < AListNode->Count(); ++I)
    TwReadCustomTown(*AList.Add(), AListNode->Items(I));
}

void TwReadTown(TXTown& ATown, const TQVRParserStruct* ANode)
{
  TwReadCustomTown(ATown, ANode);
  ATown.Hint = ANode->GetStringValue("Hint", ATown.Hint);
  if (const TQVRParserStruct* Villages = ANode->FindKey("CustomVillages"))
    TwReadCustomList(ATown.CustomVillages, Villages);
  if (const TQVRParserStruct* Castles = ANode->FindKey("CustomCastles"))
    TwReadCustomList(ATown.CustomCastles, Castles);
}

void TwReadFraction(TXFraction& AFraction, const TQVRParserStruct* ANode)
{
  AFraction.PlayerName = ANode->GetStringValue("PlayerName");
  AFraction.LangKey = ANode->GetStringValue("LangKey");
  if (const TQVRParserStruct* Towns = ANode->FindKey("Towns")) {
    AFraction.Towns.Clear();
    for (int I = 0; I < Towns->Count(); ++I) {
      TXTown& Town = *AFraction.Towns.Add();
      TwReadTown(Town, Towns->Items(I));
      Town.PlayerName = AFraction.PlayerName;
    }
  }
}

} // namespace

// ---- town types

void TXTownTypeCollection::LoadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (!GlobalLoadDocument(AFileName, Document))
    return;
  const TQVRParserStruct* Section = Document.Section(0);
  if (const TQVRParserStruct* Types = Section ? Section->FindKey("TownTypes") : nullptr)
    GlobalReadChildren(Types, *this, TwReadType);
  Bind();
}

TXTownType* TXTownTypeCollection::FindByName(const String& AName) const
{
  for (const auto& Type : FItems)
    if (Type->Name == AName)
      return Type.get();
  return nullptr;
}

void TXTownTypeCollection::Bind()
{
  for (const auto& Type : FItems) {
    Type->GlobalPatterns.Bind(FLibraries);
    for (const auto& Child : Type->Childs)
      Child->TownTypeRef = FindByName(Child->TownType);
  }
  // Why checked here: a cycle is a content fault the designer should see once, at load. Each type is
  // searched once (on the search's chain, then done), so the check is linear in the rules.
  enum TState { tsNew, tsOnChain, tsDone };
  std::vector<TState> States(FItems.size(), tsNew);
  const auto IndexOf = [this](const TXTownType* AType) {
    for (size_t I = 0; I < FItems.size(); ++I)
      if (FItems[I].get() == AType)
        return I;
    return FItems.size();
  };
  std::vector<std::pair<size_t, Integer>> Stack;   // a type and its next child rule
  for (size_t Start = 0; Start < FItems.size(); ++Start) {
    if (States[Start] != tsNew)
      continue;
    States[Start] = tsOnChain;
    Stack.emplace_back(Start, 0);
    while (!Stack.empty()) {
      auto& [Index, Rule] = Stack.back();
      const TXTownType* Type = FItems[Index].get();
      if (Rule >= Type->Childs.Count()) {
        States[Index] = tsDone;
        Stack.pop_back();
        continue;
      }
      const TXTownType* Next = Type->Childs.GetItem(Rule++)->TownTypeRef;
      const size_t NextIndex = Next ? IndexOf(Next) : FItems.size();
      if (NextIndex == FItems.size())
        continue;
      if (States[NextIndex] == tsOnChain)
        DebugErrorLog("Town type \"" + Type->Name + "\": the child type \"" + Next->Name + "\" leads back along its chain");
      else if (States[NextIndex] == tsNew) {
        States[NextIndex] = tsOnChain;
        Stack.emplace_back(NextIndex, 0);
      }
    }
  }
}

void TXTownTypeCollection::WalkChildTypes(const TXTownType* AType,
                                          const std::function<void(const TXTownType*, Integer)>& AVisit) const
{
  std::vector<const TXTownType*> Chain{AType};
  const std::function<void(const TXTownType*)> Walk = [&](const TXTownType* AParent) {
    for (const auto& Child : AParent->Childs) {
      const TXTownType* Next = Child->TownTypeRef;
      if (!Next)
        continue;
      if (std::find(Chain.begin(), Chain.end(), Next) != Chain.end()) {
        DebugErrorLog("Town type \"" + AParent->Name + "\": the child type \"" + Next->Name +
                      "\" is already on the chain of \"" + AType->Name + "\"; not followed");
        continue;
      }
      AVisit(Next, Integer(Chain.size()));
      Chain.push_back(Next);
      Walk(Next);
      Chain.pop_back();
    }
  };
  if (AType)
    Walk(AType);
}

// ---- towns

TXTownList::~TXTownList()
{
  Clear();
}

TXTown* TXTownList::GetItem(Integer AIndex) const
{
  return AIndex >= 0 && AIndex < Count() ? FItems[size_t(AIndex)] : nullptr;
}

TXTown* TXTownList::Add()
{
  TXTown* Town = new TXTown;
  Add(Town);
  return Town;
}

void TXTownList::Add(TXTown* ATown)
{
  FItems.push_back(ATown);
}

TXTown* TXTownList::AddOfType(TXTownType* AType)
{
  TXTown* Town = Add();
  Town->TownType = AType ? AType->Name : String();
  Town->TownTypeRef = AType;
  return Town;
}

void TXTownList::Remove(TXTown* ATown)
{
  const auto At = std::find(FItems.begin(), FItems.end(), ATown);
  if (At == FItems.end())
    return;
  FItems.erase(At);
  if (FOwnsItems)
    delete ATown;
}

void TXTownList::Clear()
{
  if (FOwnsItems)
    for (TXTown* Town : FItems)
      delete Town;
  FItems.clear();
}

// ---- countries

void TXFractionList::LoadFromFile(const String& AFileName)
{
  TQVRParserEx Document;
  if (!GlobalLoadDocument(AFileName, Document))
    return;
  const TQVRParserStruct* Section = Document.Section(0);
  if (const TQVRParserStruct* Countries = Section ? Section->FindKey("Countries") : nullptr)
    GlobalReadChildren(Countries, *this, TwReadFraction);
  Bind();
}

void TXFractionList::Bind()
{
  const auto BindTown = [this](TXTown* ATown) {
    ATown->TownTypeRef = FTownTypes ? FTownTypes->FindByName(ATown->TownType) : nullptr;
  };
  for (const auto& Fraction : FItems)
    for (TXTown* Town : Fraction->Towns) {
      BindTown(Town);
      for (TXTown* Child : Town->CustomVillages)
        BindTown(Child);
      for (TXTown* Child : Town->CustomCastles)
        BindTown(Child);
    }
}
