// query_machine.cpp - queries, results, their lists and files, and the machine that runs their
// handlers.
#include "game/players/query_machine.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <variant>

#include "game/environment/date_time_manager.h"
#include "game/objects/state_machine.h"
#include "game/objects/state_machine_stack.h"
#include "game/players/locale_texts.h"
#include "game/players/players.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

TXQuery* TXExecutedEvent::Query() const
{
  // The event keeps a handle instead of a pointer because the handler it describes may free the
  // query while it runs. The cast relies on the handle class passed to Resolve matching the type
  // it is cast to.
  return static_cast<TXQuery*>(XHandles().Resolve(QueryHandle, &XHandleClassQuery));
}

TXResult* TXExecutedEvent::Result() const
{
  return static_cast<TXResult*>(XHandles().Resolve(ResultHandle, &XHandleClassResult));
}

const char* const QueryEventKindNames[8] = {"qoeNone",  "qoeParser",   "qoeCreate",   "qoeSelect",
                                            "qoeClose", "qoeCollide", "qoeUncollide", "qoeProgress"};

namespace {

// A stored field of a query or result: its key and the member that holds it. Writers leave out a
// value equal to the one a new item has; readers give a missing key that value.
template <class T>
struct TQmField
{
  // The name under which the value stands in the parser struct, for loading and saving alike.
  const char* Key;
  // The variant holds a pointer to member for one of four value types. Visiting it gives the
  // generic lambdas below a member of known type, so one table can serve loading, saving and
  // copying.
  std::variant<String T::*, bool T::*, Integer T::*, Single T::*> Member;
  // Written even when it equals the default: the IDs, whose default is the one a list generates
  // for the item's place, which an empty ID is not.
  bool Always = false;
};

// Goes through the table in order and writes each value with the setter of its type. Since a value
// equal to ADefault is left out, changing what a new item starts with also changes what older
// files mean where they lack the key.
template <class T>
void QmSaveFields(const T& AItem, const T& ADefault, std::span<const TQmField<T>> AFields, TQVRParserStruct* AStruct)
{
  for (const TQmField<T>& F : AFields)
    std::visit(
        [&](auto M) {
          using V = std::remove_cvref_t<decltype(AItem.*M)>;
          // The comparison is exact, also for Single, so a value that differs from the default by
          // the smallest step is written.
          if (AItem.*M == ADefault.*M && !F.Always)
            return;
          if constexpr (std::is_same_v<V, String>)
            AStruct->SetValue(F.Key, AItem.*M);
          else if constexpr (std::is_same_v<V, bool>)
            AStruct->SetBoolValue(F.Key, AItem.*M);
          else if constexpr (std::is_same_v<V, Integer>)
            AStruct->SetIntValue(F.Key, AItem.*M);
          else
            AStruct->SetFloatValue(F.Key, AItem.*M);
        },
        F.Member);
}

// A missing key overwrites the member with the default instead of leaving it alone, so loading
// into an item already in use drops its earlier values. The callers put the ID back themselves, as
// its stored default is empty.
template <class T>
void QmLoadFields(T& AItem, const T& ADefault, std::span<const TQmField<T>> AFields, const TQVRParserStruct* AStruct)
{
  for (const TQmField<T>& F : AFields)
    std::visit(
        [&](auto M) {
          using V = std::remove_cvref_t<decltype(AItem.*M)>;
          if constexpr (std::is_same_v<V, String>)
            AItem.*M = AStruct->GetStringValue(F.Key, ADefault.*M);
          else if constexpr (std::is_same_v<V, bool>)
            AItem.*M = AStruct->GetBoolValue(F.Key, ADefault.*M);
          else if constexpr (std::is_same_v<V, Integer>)
            AItem.*M = AStruct->GetIntValue(F.Key, ADefault.*M);
          else
            AItem.*M = AStruct->GetFloatValue(F.Key, ADefault.*M);
        },
        F.Member);
}

// Copies what the table lists, the ID included. The owner is not in the tables, so a copied item
// stays in the list it was created in.
template <class T>
void QmCopyFields(T& AItem, const T& ASource, std::span<const TQmField<T>> AFields)
{
  for (const TQmField<T>& F : AFields)
    std::visit([&](auto M) { AItem.*M = ASource.*M; }, F.Member);
}

// This one table drives Assign, LoadFromParserStruct and SaveToParserStruct of a result. A new
// stored member needs a row here, or all three pass over it; the order of the rows is the order in
// which the keys are written.
const TQmField<TXResult> QmResultFields[] = {
    {"ID", &TXResult::ID, true},
    {"Table", &TXResult::Table},
    {"Key", &TXResult::Key},
    {"Enable", &TXResult::Enable},
    {"Visible", &TXResult::Visible},
    {"NextQuery", &TXResult::NextQuery},
    {"Icon", &TXResult::Icon},
    {"Style", &TXResult::Style},
    {"OnParser", &TXResult::OnParser},
    {"OnCreate", &TXResult::OnCreate},
    {"OnSelect", &TXResult::OnSelect},
    {"TagInteger", &TXResult::TagInteger},
    {"TagString", &TXResult::TagString},
    {"TagFloat", &TXResult::TagFloat},
    {"TargetObject", &TXResult::TargetObject},
    {"TargetUniqID", &TXResult::TargetUniqID},
    {"TargetPlayerName", &TXResult::TargetPlayerName},
    {"TargetCustomName", &TXResult::TargetCustomName},
    {"TargetQueryID", &TXResult::TargetQueryID},
    {"TargetMarkerID", &TXResult::TargetMarkerID},
    {"TargetDoCollide", &TXResult::TargetDoCollide},
    {"TargetDoUncollide", &TXResult::TargetDoUncollide},
    {"TargetOnCollide", &TXResult::TargetOnCollide},
    {"TargetOnUncollide", &TXResult::TargetOnUncollide},
    {"DisableQueryID", &TXResult::DisableQueryID},
    {"DisableResultID", &TXResult::DisableResultID},
    {"NextResultID", &TXResult::NextResultID},
};

// The query's keys before its "results" struct, then those after it.
const TQmField<TXQuery> QmQueryHead[] = {
    {"ID", &TXQuery::ID, true},
    {"Table", &TXQuery::Table},
    {"Key", &TXQuery::Key},
    {"Clear", &TXQuery::Clear},
    {"History", &TXQuery::History},
    {"Icon", &TXQuery::Icon},
    {"Style", &TXQuery::Style},
    {"Caption", &TXQuery::Caption},
    {"BackgroundImage", &TXQuery::BackgroundImage},
    {"Priority", &TXQuery::Priority},
    {"OnCreate", &TXQuery::OnCreate},
    {"OnParser", &TXQuery::OnParser},
    {"OnClose", &TXQuery::OnClose},
};
// Kept apart from the head because SaveToParserStruct writes the results between the two. Loading
// and copying have to go through both tables to cover the whole query.
const TQmField<TXQuery> QmQueryTail[] = {
    {"OnProgress", &TXQuery::OnProgress},
    {"Enable", &TXQuery::Enable},
    {"Visible", &TXQuery::Visible},
    {"Unique", &TXQuery::Unique},
    {"UniqueEnable", &TXQuery::UniqueEnable},
};

// The handler names of the set-up's "statemachine" struct, in their order, by group.
struct TQmHandler
{
  const char* Key;
  // Null marks the one row whose value is an Integer, QuestProgressInterval. ReadHandlers and
  // WriteHandlers take any null row for that member, so a second one would be mixed up with it.
  String TXQueryMachine::*Member;
  char Group;                                  // 'g' general, 'c' custom, 'q' quest
};
const TQmHandler QmHandlers[] = {
    {"OnInitial", &TXQueryMachine::OnInitial, 'g'},
    {"OnAfterLoad", &TXQueryMachine::OnAfterLoad, 'g'},
    {"OnBeforeSave", &TXQueryMachine::OnBeforeSave, 'g'},
    {"CustomOnInitial", &TXQueryMachine::CustomOnInitial, 'c'},
    {"CustomOnAfterLoad", &TXQueryMachine::CustomOnAfterLoad, 'c'},
    {"CustomOnBeforeSave", &TXQueryMachine::CustomOnBeforeSave, 'c'},
    {"QuestOnInitial", &TXQueryMachine::QuestOnInitial, 'q'},
    {"QuestOnAfterLoad", &TXQueryMachine::QuestOnAfterLoad, 'q'},
    {"QuestOnBeforeSave", &TXQueryMachine::QuestOnBeforeSave, 'q'},
    {"QuestOnProgress", &TXQueryMachine::QuestOnProgress, 'q'},
    {"QuestProgressInterval", nullptr, 'q'},
    {"QuestOnAfterBattle", &TXQueryMachine::QuestOnAfterBattle, 'q'},
    {"QuestOnBeforeBattle", &TXQueryMachine::QuestOnBeforeBattle, 'q'},
    {"QuestOnChangeArmy", &TXQueryMachine::QuestOnChangeArmy, 'q'},
    {"QuestOnChangeInventory", &TXQueryMachine::QuestOnChangeInventory, 'q'},
    {"QuestOnCollideObject", &TXQueryMachine::QuestOnCollideObject, 'q'},
    {"QuestOnUncollideObject", &TXQueryMachine::QuestOnUncollideObject, 'q'},
};

// Without tables, as for an item that belongs to no machine, the text is empty.
String QmLocale(const TXLocaleTexts* ATables, const String& ATable, const String& AKey)
{
  return ATables ? ATables->GetLocaleText(ATable, AKey) : String();
}

// The target is emptied first, so a missing source leaves it empty and not with its old content.
// For the same reason source and target must not be the same tree, which the Assign methods rule
// out by returning early on themselves.
void QmCopyTree(TQVRParserStruct* ATarget, const TQVRParserStruct* ASource)
{
  ATarget->Clear();
  if (ASource)
    ATarget->CopyFrom(ASource, true);
}

// Reads a property-tree file that exists; nil when it does not. Throws EReadError when it does not
// parse.
std::unique_ptr<TQVRParserEx> QmReadFile(const String& ANative)
{
  if (!FileExists(NativeToEngineName(ANative), paAny))
    return nullptr;
  // The size is checked before parsing, so an oversized file is refused without being read into a
  // tree.
  if (const Int64 Size = FileSize(NativeToEngineName(ANative), paAny); Size > cQueryFileMaxBytes)
    throw EReadError(Format("%s: %d bytes, more than a query file may hold (%d)", ANative, Size, cQueryFileMaxBytes));
  auto Doc = std::make_unique<TQVRParserEx>();
  // The message names a line when the parser reports one above 0, and otherwise just the file.
  if (!Doc->LoadFromFile(NativeToEngineName(ANative)))
    throw EReadError(Doc->ErrorLine() > 0 ? Format("%s: not a property-tree document (line %d)", ANative, Doc->ErrorLine())
                                           : Format("%s: not a property-tree document", ANative));
  return Doc;
}

void QmWriteFile(TQVRParserEx& ADoc, const String& ANative)
{
  if (!ADoc.SaveToFile(NativeToEngineName(ANative)))
    throw EFCreateError(Format("%s: cannot be written", ANative));
}

} // namespace

// Why confined: the names come from scripts, which come with maps.
String XQueryFilePath(const String& AFileName) { return ResolvePath(AFileName, paConfined); }

// ---- item lists

template <class TItem, class TOwner>
Integer TXQueryItemList<TItem, TOwner>::IndexOf(const TItem* AItem) const
{
  // Compares addresses, not IDs, so a copy with the same ID is not found; -1 when the item is not
  // in this list.
  for (size_t I = 0; I < FItems.size(); ++I)
    if (FItems[I].get() == AItem)
      return Integer(I);
  return -1;
}

template <class TItem, class TOwner>
Integer TXQueryItemList<TItem, TOwner>::IndexOfID(const String& AID) const
{
  // SameText ignores case, so \"Q.1\" finds \"q.1\". When several items share an ID, the one with
  // the lowest index is returned.
  for (size_t I = 0; I < FItems.size(); ++I)
    if (SameText(FItems[I]->ID, AID))
      return Integer(I);
  return -1;
}

// Creates the item with this list as its owner and returns a plain pointer to it; the list keeps
// the ownership. The pointer stays good when the vector grows, since the vector moves the owning
// pointers and not the items.
template <class TItem, class TOwner>
TItem* TXQueryItemList<TItem, TOwner>::Insert(Integer AIndex)
{
  using TList = std::conditional_t<std::is_same_v<TItem, TXResult>, TXResults, TXQueries>;
  auto Item = std::make_unique<TItem>(static_cast<TList*>(this));
  // The ID is taken before the item is in the list, so its number is the count so far. Inserting
  // at index 0 of a list of three queries gives \"q.3\", not \"q.0\".
  Item->ID = NewID();
  // An index outside the list is moved to the nearest end: with three items, -1 inserts at 0 and
  // 99 appends at 3.
  const size_t At = size_t(std::clamp(AIndex, 0, GetCount()));
  return FItems.insert(FItems.begin() + std::ptrdiff_t(At), std::move(Item))->get();
}

template <class TItem, class TOwner>
TItem* TXQueryItemList<TItem, TOwner>::GetOrAddByID(const String& AID)
{
  if (TItem* Found = FindByID(AID))
    return Found;
  TItem* Item = Add();
  // Replaces the ID that Add generated with the one asked for, so that the next call with it finds
  // this item.
  Item->ID = AID;
  return Item;
}

// Exchanges the contents of two lists without copying items, so pointers to them stay good. The
// loads use it to put a fully read temporary list in place of the current one.
template <class TItem, class TOwner>
void TXQueryItemList<TItem, TOwner>::SwapItems(TXQueryItemList& AOther)
{
  using TList = std::conditional_t<std::is_same_v<TItem, TXResult>, TXResults, TXQueries>;
  FItems.swap(AOther.FItems);
  // Each item finds its machine through its owner. Without setting the owners again, items taken
  // from a temporary list would point to a list that is gone once the load returns.
  for (auto& Item : FItems)
    Item->FOwner = static_cast<TList*>(this);
  for (auto& Item : AOther.FItems)
    Item->FOwner = static_cast<TList*>(&AOther);
}

template <class TItem, class TOwner>
void TXQueryItemList<TItem, TOwner>::Delete(Integer AIndex)
{
  // An index outside the list is ignored. Erasing the entry frees the item, so pointers to it are
  // no longer good afterwards.
  if (AIndex >= 0 && AIndex < GetCount())
    FItems.erase(FItems.begin() + AIndex);
}

// The template's methods are defined in this file, so they have to be instantiated here for other
// files to link to them. A further item type would need its own line.
template class TXQueryItemList<TXResult, TXQuery>;
template class TXQueryItemList<TXQuery, TXQueryMachine>;

// ---- result

TXResult::TXResult(TXResults* AOwner) : FOwner(AOwner), FCustom(std::make_unique<TQVRParserStruct>()) {}

TXResult::~TXResult() = default;

void TXResult::Assign(const TXResult& ASource)
{
  // Assigning to itself must stop here, as QmCopyTree would clear the custom tree before copying
  // from it.
  if (&ASource == this)
    return;
  QmCopyFields<TXResult>(*this, ASource, QmResultFields);
  QmCopyTree(FCustom.get(), ASource.FCustom.get());
}

TXQuery* TXResult::GetQuery() const { return FOwner ? FOwner->Owner() : nullptr; }

// Goes from the result to its query, from there to the query's list and on to the machine. Any
// missing owner ends the walk with nil, as for the default items made without a list.
TXQueryMachine* TXResult::GetQueryMachine() const
{
  const TXQuery* Q = GetQuery();
  return Q ? Q->GetQueryMachine() : nullptr;
}

String TXResult::GetKeyValue() const
{
  const TXQueryMachine* M = GetQueryMachine();
  return QmLocale(M ? M->LocaleTables() : nullptr, Table, Key);
}

// The event gets the result but no query, so its query handle is 0. A result without a machine
// runs nothing.
void TXResult::ExecuteState(const String& AName, TXQueryEventKind AKind)
{
  if (TXQueryMachine* M = GetQueryMachine())
    M->ExecuteState(AName, nullptr, this, AKind);
}

void TXResult::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  // A result without a list, made once, supplies the default values. Its ID is empty because IDs
  // are given out by a list's Insert.
  static const TXResult Defaults(nullptr);
  const String Generated = ID;
  QmLoadFields<TXResult>(*this, Defaults, QmResultFields, AStruct);
  // The field load has just put the empty default in place of a missing ID, so the one generated
  // on insertion is restored. An ID key that is present counts even when it is empty.
  if (!AStruct->FindKey("ID"))
    ID = Generated;
  QmCopyTree(FCustom.get(), AStruct->FindKey("Custom"));
}

void TXResult::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  static const TXResult Defaults(nullptr);
  QmSaveFields<TXResult>(*this, Defaults, QmResultFields, AStruct);
  if (FCustom->Count() > 0)
    AStruct->ForceKey("Custom")->CopyFrom(FCustom.get(), true);
}

// ---- results

String TXResults::NewID() const { return "r." + (Owner() ? Owner()->ID : String()) + "." + IntToStr(GetCount()); }

void TXResults::Assign(const TXResults& ASource)
{
  if (&ASource == this)
    return;
  // Clearing first is what makes the self-check necessary: a list assigned to itself would be
  // empty before the loop starts.
  Clear();
  for (Integer I = 0; I < ASource.GetCount(); ++I)
    Add()->Assign(*ASource.GetResult(I));
}

void TXResults::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  // The old results go before the count is checked, so a list that is too long throws and leaves
  // this one empty. A struct without \"results\" also ends in an empty list.
  Clear();
  const TQVRParserStruct* List = AStruct ? AStruct->FindKey("results") : nullptr;
  if (List && List->Count() > cQueryListMaxCount)
    throw EReadError(Format("query %s: %d results, more than a query may hold (%d)", Owner() ? Owner()->ID : String(),
                            List->Count(), cQueryListMaxCount));
  for (int I = 0; List && I < List->Count(); ++I)
    Add()->LoadFromParserStruct(List->Items(I));
}

void TXResults::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  TQVRParserStruct* List = AStruct->ForceKey("results");
  for (Integer I = 0; I < GetCount(); ++I) {
    auto* Item = new TQVRParserStruct(List);
    // The entries of a list share this name; loading reads them by position, so their order is
    // what is kept.
    Item->SetName("*");
    GetResult(I)->SaveToParserStruct(Item);
  }
}

// ---- query

TXQuery::TXQuery(TXQueries* AOwner)
    : FOwner(AOwner), FResults(std::make_unique<TXResults>(this)), FCustom(std::make_unique<TQVRParserStruct>())
{
}

TXQuery::~TXQuery() = default;

void TXQuery::Assign(const TXQuery& ASource)
{
  if (&ASource == this)
    return;
  QmCopyFields<TXQuery>(*this, ASource, QmQueryHead);
  QmCopyFields<TXQuery>(*this, ASource, QmQueryTail);
  // The results are copied one by one into this query's own list, so the copies belong to this
  // query and not to the source.
  FResults->Assign(*ASource.FResults);
  QmCopyTree(FCustom.get(), ASource.FCustom.get());
}

TXQueryMachine* TXQuery::GetQueryMachine() const { return FOwner ? FOwner->Owner() : nullptr; }

String TXQuery::GetKeyValue() const
{
  const TXQueryMachine* M = GetQueryMachine();
  return QmLocale(M ? M->LocaleTables() : nullptr, Table, Key);
}

String TXQuery::GetCaptionValue() const
{
  const TXQueryMachine* M = GetQueryMachine();
  return QmLocale(M ? M->LocaleTables() : nullptr, Table, Caption);
}

// Counterpart of the result's method: the event carries the query and no result.
void TXQuery::ExecuteState(const String& AName, TXQueryEventKind AKind)
{
  if (TXQueryMachine* M = GetQueryMachine())
    M->ExecuteState(AName, this, nullptr, AKind);
}

namespace {

// The query's handler, then each result's from the last to the first. Why by handle and position,
// checked before each run: a handler may free results, the query or its whole list.
void QmRunWithResults(TXQuery& AQuery, String TXQuery::*AHandler, void (TXResult::*AResultHandler)(),
                      TXQueryEventKind AKind)
{
  // The handle is taken while the query surely exists. Later steps ask it whether AQuery may still
  // be touched.
  const Cardinal Self = AQuery.Handle();
  AQuery.ExecuteState(AQuery.*AHandler, AKind);
  // The count is read after the query's own handler, so results that handler added or removed are
  // taken into account. With three results left, positions 2, 1 and 0 run; a query freed by its
  // handler gives 0 and no run.
  for (Integer I = Integer(XHandles().Resolve(Self, &XHandleClassQuery) ? AQuery.Results()->GetCount() : 0); I-- > 0;) {
    // Has to come before any use of AQuery, since the previous result's handler may have freed the
    // query the reference stands for.
    if (!XHandles().Resolve(Self, &XHandleClassQuery))
      return;
    if (TXResult* R = AQuery.Results()->GetResult(I))
      (R->*AResultHandler)();
  }
}

} // namespace

void TXQuery::DoCreateExecute() { QmRunWithResults(*this, &TXQuery::OnCreate, &TXResult::DoCreateExecute, qoeCreate); }

void TXQuery::DoParserExecute() { QmRunWithResults(*this, &TXQuery::OnParser, &TXResult::DoParserExecute, qoeParser); }

void TXQuery::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  static const TXQuery Defaults(nullptr);
  const String Generated = ID;
  QmLoadFields<TXQuery>(*this, Defaults, QmQueryHead, AStruct);
  QmLoadFields<TXQuery>(*this, Defaults, QmQueryTail, AStruct);
  if (!AStruct->FindKey("ID"))
    ID = Generated;
  // The results load after the ID is settled because generated result IDs contain it: in a query
  // \"q.5\" the first result without an ID becomes \"r.q.5.0\".
  FResults->LoadFromParserStruct(AStruct);
  QmCopyTree(FCustom.get(), AStruct->FindKey("Custom"));
}

void TXQuery::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  static const TXQuery Defaults(nullptr);
  QmSaveFields<TXQuery>(*this, Defaults, QmQueryHead, AStruct);
  FResults->SaveToParserStruct(AStruct);
  QmSaveFields<TXQuery>(*this, Defaults, QmQueryTail, AStruct);
  if (FCustom->Count() > 0)
    AStruct->ForceKey("Custom")->CopyFrom(FCustom.get(), true);
}

// ---- queries

String TXQueries::NewID() const { return "q." + IntToStr(GetCount()); }

void TXQueries::Assign(const TXQueries& ASource)
{
  if (&ASource == this)
    return;
  Clear();
  for (Integer I = 0; I < ASource.GetCount(); ++I)
    Add()->Assign(*ASource.GetQuery(I));
}

// With AClear false the queries are added behind those already there, which is how a set-up
// gathers several files into one library.
void TXQueries::LoadFromParserStruct(const TQVRParserStruct* AStruct, bool AClear)
{
  if (AClear)
    Clear();
  const TQVRParserStruct* List = AStruct ? AStruct->FindKey("queries") : nullptr;
  // The limit applies to the sum: 10 queries present and 5 in the struct are checked as 15. Adding
  // in Int64 keeps a huge count from overflowing before the comparison.
  if (List && Int64(List->Count()) + GetCount() > cQueryListMaxCount)
    throw EReadError(Format("%d queries, more than a list may hold (%d)", Int64(List->Count()) + GetCount(),
                            cQueryListMaxCount));
  for (int I = 0; List && I < List->Count(); ++I)
    Add()->LoadFromParserStruct(List->Items(I));
}

void TXQueries::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  TQVRParserStruct* List = AStruct->ForceKey("queries");
  for (Integer I = 0; I < GetCount(); ++I) {
    auto* Item = new TQVRParserStruct(List);
    Item->SetName("*");
    GetQuery(I)->SaveToParserStruct(Item);
  }
}

// ---- machine

const TMetaClass& TXQueryMachine::StaticClass()
{
  static const TMetaClass M("TXQueryMachine", &TQVRCustomCadencedComponent::StaticClass(), nullptr);
  return M;
}

// The three lists get this machine as owner, which is where GetQueryMachine of their queries and
// results ends.
TXQueryMachine::TXQueryMachine(TXPlayers* APlayers, TQVRCadencer* ACadencer)
    : TQVRCustomCadencedComponent(nullptr), FPlayers(APlayers), FStateMachine(std::make_unique<TXStateMachine>()),
      FLibrary(std::make_unique<TXQueries>(this)), FCustom(std::make_unique<TXQueries>(this)),
      FQuest(std::make_unique<TXQueries>(this))
{
  FStateMachine->SetOwner(this);
  SetCadencer(ACadencer);
}

TXQueryMachine::~TXQueryMachine() = default;

// Runs a named state with an event describing who asked for it, and puts the outer event back
// afterwards. Handlers may start other handlers, so calls nest: the events of the outer ones wait
// on FEventStack. An empty name does nothing.
void TXQueryMachine::ExecuteState(const String& AName, TXQuery* AQuery, TXResult* AResult, TXQueryEventKind AKind)
{
  if (AName.empty())
    return;
  // Why a copy: the name is often a field of the query or result that the handler may free.
  const String Name = AName;
  // Why a flag of our own: a handler without owner runs with no current event, and what it runs must
  // not take the event of the handler below it off the stack.
  const bool Pushed = FCurrentEvent != nullptr;
  // Moving the event out leaves FCurrentEvent null, so a handler run without query or result sees
  // no event and not that of its caller.
  if (Pushed)
    FEventStack.push_back(std::move(FCurrentEvent));
  if (AQuery || AResult)
    FCurrentEvent = std::make_unique<TXExecutedEvent>(
        TXExecutedEvent{AQuery ? AQuery->Handle() : 0, AResult ? AResult->Handle() : 0, AKind});
  ++FRunDepth;
  struct TRestore
  {
    TXQueryMachine* M;
    bool Pushed;
    // A destructor does the restoring so that it also happens when the handler throws.
    ~TRestore()
    {
      --M->FRunDepth;
      M->FCurrentEvent.reset();
      // The stack can be empty in spite of the push, because a handler may load a set-up, which
      // clears it. In that case no event is current after the return.
      if (Pushed && !M->FEventStack.empty()) {
        M->FCurrentEvent = std::move(M->FEventStack.back());
        M->FEventStack.pop_back();
      }
    }
  } Restore{this, Pushed};
  FStateMachine->ExecuteState(Name);
}

// Takes pointers to the machine's own name fields, so each name is read when its turn comes. If
// one handler changes a later name, the new one runs.
void TXQueryMachine::RunHandlers(std::initializer_list<const String*> ANames)
{
  for (const String* Name : ANames)
    ExecuteState(*Name, nullptr, nullptr, qoeNone);
}

// Reads the chosen groups. With AKeepMissing a missing key leaves the current value; without it
// the value is reset, the interval to 1000. Set-ups reset, while the custom, quest and run-time
// loads keep.
void TXQueryMachine::ReadHandlers(const TQVRParserStruct* AStruct, bool AQuest, bool ACustom, bool AGeneral,
                                 bool AKeepMissing)
{
  for (const TQmHandler& H : QmHandlers) {
    if (!(H.Group == 'q' ? AQuest : H.Group == 'c' ? ACustom : AGeneral) || (AKeepMissing && !AStruct->FindKey(H.Key)))
      continue;
    if (H.Member)
      this->*H.Member = AStruct->GetStringValue(H.Key);
    else
      QuestProgressInterval = AStruct->GetIntValue(H.Key, AKeepMissing ? QuestProgressInterval : 1000);
  }
}

void TXQueryMachine::WriteHandlers(TQVRParserStruct* AStruct, bool AQuest, bool ACustom, bool AGeneral) const
{
  // Every key, also an empty name and the default interval: the loads that keep the current value
  // for a missing key would otherwise not restore them.
  for (const TQmHandler& H : QmHandlers) {
    if (!(H.Group == 'q' ? AQuest : H.Group == 'c' ? ACustom : AGeneral))
      continue;
    if (!H.Member)
      AStruct->SetIntValue(H.Key, QuestProgressInterval);
    else
      AStruct->SetValue(H.Key, this->*H.Member);
  }
}

// ---- set-up

void TXQueryMachine::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  // Everything is read and checked first: a file that throws leaves the machine as it was.
  const TQVRParserStruct* S = AStruct ? AStruct->FindKey("statemachine") : nullptr;
  const String MachineFile = S ? S->GetStringValue("file") : String();
  const String MachineNative = MachineFile.empty() ? String() : XQueryFilePath(MachineFile);
  // Parsed just to see that it can be, and then dropped. The state machine loads it again further
  // down, when the old state is already cleared and an exception would come too late.
  if (!MachineNative.empty())
    QmReadFile(MachineNative);
  std::vector<String> Files;
  if (const TQVRParserStruct* List = AStruct ? AStruct->FindKey("queries") : nullptr)
    for (int I = 0; I < List->Count(); ++I)
      if (const String Name = List->Items(I)->GetValue(); !Name.empty())
        Files.push_back(Name);
  if (Integer(Files.size()) > cQueryFilesMaxCount)
    throw EReadError(Format("%d query files, more than a set-up may name (%d)", Integer(Files.size()), cQueryFilesMaxCount));
  TXQueries Library(this);
  // Every section of each file goes into the temporary library, in the order of the names. A file
  // that does not exist is passed over, yet its name stays in the list and is saved again.
  for (const String& Name : Files)
    if (const auto Doc = QmReadFile(XQueryFilePath(Name)))
      for (int I = 0; I < Doc->Count(); ++I)
        Library.LoadFromParserStruct(Doc->Section(I), false);

  // From here on the machine changes. The events go along with the queries; a handler that is
  // running this load finds the stack empty on its return and copes with that in ExecuteState.
  FCurrentEvent.reset();
  FEventStack.clear();
  FCustom->Clear();
  FQuest->Clear();
  FQueryFiles = std::move(Files);
  FLibrary->Clear();
  FLibrary->SwapItems(Library);
  if (S) {
    if (!MachineNative.empty())
      FStateMachine->LoadFromFile(NativeToEngineName(MachineNative));
    // Sets the name as the set-up wrote it, not the resolved path, since this is what
    // SaveToParserStruct writes back.
    FStateMachine->SetFileName(MachineFile);
    FStateMachine->SetOwner(this);
    ReadHandlers(S, true, true, true, false);
  }
}

// Writes the names of the query files and not the queries in them, so changes to library queries
// at run time are not part of a saved set-up; SaveRuntimeToParserFile stores those.
void TXQueryMachine::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  TQVRParserStruct* S = AStruct->ForceKey("statemachine");
  S->SetValueDef("file", FStateMachine->FileName(), String());
  WriteHandlers(S, true, true, true);
  TQVRParserStruct* Files = AStruct->ForceKey("queries");
  for (const String& Name : FQueryFiles) {
    auto* Item = new TQVRParserStruct(Files);
    Item->SetName("*");
    Item->SetValue(Name);
  }
}

void TXQueryMachine::LoadFromParserFile(const String& AFileName)
{
  if (const auto Doc = QmReadFile(XQueryFilePath(AFileName)))
    LoadFromParserStruct(Doc->Section(0));
  // Runs also when the file does not exist, then with the handlers the machine already has. All
  // initial handlers come before OnAfterLoad.
  RunHandlers({&OnInitial, &CustomOnInitial, &QuestOnInitial, &OnAfterLoad});
}

void TXQueryMachine::SaveToParserFile(const String& AFileName)
{
  const String Native = XQueryFilePath(AFileName);
  // Has to run before the document is built, so that what the handler changes gets into the file.
  RunHandlers({&OnBeforeSave});
  TQVRParserEx Doc;
  SaveToParserStruct(Doc.AddSection());
  QmWriteFile(Doc, Native);
}

// ---- custom and quest queries

TXQuery* TXQueryMachine::CopyFromLibrary(TXQueries* AList, const String& AID, bool AAlwaysNew)
{
  // The ID is looked up first, so an unknown one returns nil and leaves the target list as it was.
  const TXQuery* Source = FLibrary->FindByID(AID);
  if (!Source)
    return nullptr;
  // Without AAlwaysNew a query already in the list is reused and overwritten with the library's
  // values. With it a further query is added, and as Assign copies the ID too, the list can then
  // hold several with the same one.
  TXQuery* Q = AAlwaysNew ? AList->Add() : AList->GetOrAddByID(AID);
  Q->Assign(*Source);
  return Q;
}

TXQuery* TXQueryMachine::CreateCustomQuery(const String& AID) { return CopyFromLibrary(FCustom.get(), AID, false); }
TXQuery* TXQueryMachine::CreateQuestQuery(const String& AID) { return CopyFromLibrary(FQuest.get(), AID, false); }
TXQuery* TXQueryMachine::AddNewQuestQuery(const String& AID) { return CopyFromLibrary(FQuest.get(), AID, true); }

void TXQueryMachine::SaveCustomToParserFile(const String& AFileName)
{
  const String Native = XQueryFilePath(AFileName);
  RunHandlers({&CustomOnBeforeSave});
  TQVRParserEx Doc;
  TQVRParserStruct* Root = Doc.AddSection();
  WriteHandlers(Root->ForceKey("statemachine"), false, true, false);
  FCustom->SaveToParserStruct(Root);
  QmWriteFile(Doc, Native);
}

void TXQueryMachine::LoadCustomFromParserFile(const String& AFileName)
{
  const auto Doc = QmReadFile(XQueryFilePath(AFileName));
  // With no file or no section the current custom queries and handlers stay, and CustomOnAfterLoad
  // does not run.
  if (!Doc || !Doc->Section(0))
    return;
  const TQVRParserStruct* Root = Doc->Section(0);
  // Reading into a temporary list means that an exception here leaves the machine's custom queries
  // untouched.
  TXQueries Custom(this);
  Custom.LoadFromParserStruct(Root, true);
  if (const TQVRParserStruct* S = Root->FindKey("statemachine"))
    ReadHandlers(S, false, true, false, true);
  FCustom->Clear();
  FCustom->SwapItems(Custom);
  RunHandlers({&CustomOnAfterLoad});
}

void TXQueryMachine::SaveQuestToParserFile(const String& AFileName)
{
  const String Native = XQueryFilePath(AFileName);
  RunHandlers({&QuestOnBeforeSave});
  TQVRParserEx Doc;
  TQVRParserStruct* Root = Doc.AddSection();
  TQVRParserStruct* S = Root->ForceKey("statemachine");
  WriteHandlers(S, true, false, false);
  // The state machine's variables travel with the quest file; the custom file does not hold them.
  FStateMachine->Variables().SaveToParserStruct(S->ForceKey("variables"));
  FQuest->SaveToParserStruct(Root);
  QmWriteFile(Doc, Native);
}

void TXQueryMachine::LoadQuestFromParserFile(const String& AFileName)
{
  const auto Doc = QmReadFile(XQueryFilePath(AFileName));
  if (!Doc || !Doc->Section(0))
    return;
  const TQVRParserStruct* Root = Doc->Section(0);
  TXQueries Quest(this);
  Quest.LoadFromParserStruct(Root, true);
  if (const TQVRParserStruct* S = Root->FindKey("statemachine")) {
    ReadHandlers(S, true, false, false, true);
    // A file without variables leaves the current ones in place.
    if (const TQVRParserStruct* V = S->FindKey("variables"))
      FStateMachine->Variables().LoadFromParserStruct(V);
  }
  FQuest->Clear();
  FQuest->SwapItems(Quest);
  // Runs last, so the handler already finds the loaded queries, names and variables.
  RunHandlers({&QuestOnAfterLoad});
}

// ---- run-time state

void TXQueryMachine::SaveRuntimeToParserFile(const String& AFileName)
{
  const String Native = XQueryFilePath(AFileName);
  RunHandlers({&OnBeforeSave, &CustomOnBeforeSave, &QuestOnBeforeSave});
  TQVRParserEx Doc;
  TQVRParserStruct* Root = Doc.AddSection();
  TQVRParserStruct* S = Root->ForceKey("statemachine");
  S->SetValueDef("file", FStateMachine->FileName(), String());
  WriteHandlers(S, true, true, true);
  FStateMachine->Variables().SaveToParserStruct(S->ForceKey("variables"));
  // Stores the library's queries themselves. Each of the three lists gets a struct of its own,
  // because TXQueries writes under the fixed key \"queries\" and they would otherwise share it.
  FLibrary->SaveToParserStruct(Root->ForceKey("queries"));
  FCustom->SaveToParserStruct(Root->ForceKey("custom"));
  FQuest->SaveToParserStruct(Root->ForceKey("quest"));
  // Creates the missing folders on the way to the file, since saving needs the folder to exist.
  std::filesystem::create_directories(std::filesystem::path(Native).parent_path());
  QmWriteFile(Doc, Native);
}

void TXQueryMachine::LoadRuntimeFromParserFile(const String& AFileName)
{
  const auto Doc = QmReadFile(XQueryFilePath(AFileName));
  if (!Doc || !Doc->Section(0))
    return;
  const TQVRParserStruct* Root = Doc->Section(0);
  const std::pair<const char*, TXQueries*> Lists[] = {{"queries", FLibrary.get()}, {"custom", FCustom.get()}, {"quest", FQuest.get()}};
  TXQueries Library(this), Custom(this), Quest(this);
  TXQueries* const Read[] = {&Library, &Custom, &Quest};
  // Lists and Read are paired by index, so both must keep the same order. All three are read
  // before anything is replaced: a fault in the last one leaves the first two as they were.
  for (size_t I = 0; I < 3; ++I)
    if (const TQVRParserStruct* L = Root->FindKey(Lists[I].first))
      Read[I]->LoadFromParserStruct(L, true);
  if (const TQVRParserStruct* S = Root->FindKey("statemachine")) {
    ReadHandlers(S, true, true, true, true);
    if (const TQVRParserStruct* V = S->FindKey("variables"))
      FStateMachine->Variables().LoadFromParserStruct(V);
  }
  // A list whose key is missing from the file keeps its current queries, whereas a key with an
  // empty list clears them.
  for (size_t I = 0; I < 3; ++I)
    if (Root->FindKey(Lists[I].first)) {
      Lists[I].second->Clear();
      Lists[I].second->SwapItems(*Read[I]);
    }
  RunHandlers({&OnAfterLoad, &CustomOnAfterLoad, &QuestOnAfterLoad});
}

// ---- quest progress

void TXQueryMachine::Advance(const TQVRProgressTimes& ATimes)
{
  const TXDateTimeManager* Clock = FPlayers ? FPlayers->DateTimeManager : nullptr;
  const TXPlayersServices* Services = FPlayers ? FPlayers->Services : nullptr;
  // While any of these conditions holds, no time is gathered; the part of an interval already
  // reached is kept for later.
  if (QuestProgressInterval <= 0 || QuestOnProgress.empty() || !Clock || !Services || Services->ProjectMode() != pmRun)
    return;
  // Counts in intervals, not in time: with an interval of 1000, a factor of 1 and a DeltaTime of
  // 0.016, each frame adds 0.016, and the handler first runs at the 63rd frame, at 1.008.
  QuestProgressTime += Clock->CurrentIntervalFactor() * (ATimes.DeltaTime * 1000) / QuestProgressInterval;
  if (QuestProgressTime > 1.0) {
    // Keeps the fraction so that the rhythm does not drift. A long frame that reaches 2.5 leaves
    // 0.5 and still runs the handler once, not twice. The subtraction comes first, so it holds
    // even when the handler throws.
    QuestProgressTime -= std::floor(QuestProgressTime);
    ExecuteState(QuestOnProgress, nullptr, nullptr, qoeProgress);
  }
}
