// script_queries.cpp - the QueryMachine unit's host functions on the dialog system's objects: query
// lists and result lists (one family of members for both), queries and results with their
// navigation, copying and handlers. Their properties are families.h accessors in the unit's table.
#include "game/script_host/dm_script.h"
#include "game/scripting/script_query_machine.h"
#include "qvrbase/core/enum_names.h"

// Turns script calls on query lists, queries, result lists and results into calls on the objects
// behind their integer handles. Each routine casts its handles through the script host, calls one
// or two members if the casts succeed, and hands objects back as handles. No pointer is kept
// between calls, so a handle is looked up again every time. The list routines are written once as
// a template and pick their casts by list class; the rest walk between owners and children, copy,
// or run a state.
TXQueryEventKind XQueryEventKindOf(const String& AName)
{
  // The index found is cast straight to the enum, so QueryEventKindNames must keep the enum's
  // order; ScrQueryMachineGetExecutedEvent indexes the same table the other way.
  return TXQueryEventKind(EnumIndexOfNameFromLast(QueryEventKindNames, AName, qoeNone));
}

// ---- the list families

namespace {

// Maps a list class to the casts for the list and for its items. The primary template stays
// undefined, so XQl on another list class fails to compile instead of using a wrong cast.
template <class TList> struct TQlKind;
template <> struct TQlKind<TXQueries>
{
  static TXQueries* List(Integer AHandle) { return GetDMScript()->CastQueries(AHandle); }
  static TXQuery* Item(Integer AHandle) { return GetDMScript()->CastQuery(AHandle); }
};
template <> struct TQlKind<TXResults>
{
  static TXResults* List(Integer AHandle) { return GetDMScript()->CastResults(AHandle); }
  static TXResult* Item(Integer AHandle) { return GetDMScript()->CastResult(AHandle); }
};

} // namespace

template <class TList> Integer XQl<TList>::Add(Integer AList)
{
  TList* L = TQlKind<TList>::List(AList);
  // 0 stands both for a handle that is not such a list and for a nil item, since XQmHandle turns
  // nil into 0.
  return L ? XQmHandle(L->Add()) : 0;
}

template <class TList> Integer XQl<TList>::Insert(Integer AList, Integer AIndex)
{
  TList* L = TQlKind<TList>::List(AList);
  return L ? XQmHandle(L->Insert(AIndex)) : 0;
}

template <class TList> void XQl<TList>::Delete(Integer AList, Integer AIndex)
{
  if (TList* L = TQlKind<TList>::List(AList))
    L->Delete(AIndex);
}

// Returns the index the item had before it was deleted: an item found at 2 gives Delete(2) and the
// result 2. An item of another list gives -1 and nothing is deleted.
template <class TList> Integer XQl<TList>::Remove(Integer AList, Integer AItem)
{
  TList* L = TQlKind<TList>::List(AList);
  const auto* Item = TQlKind<TList>::Item(AItem);
  const Integer At = L && Item ? L->IndexOf(Item) : -1;
  if (At >= 0)
    L->Delete(At);
  return At;
}

template <class TList> Integer XQl<TList>::Count(Integer AList)
{
  const TList* L = TQlKind<TList>::List(AList);
  return L ? L->GetCount() : 0;
}

template <class TList> void XQl<TList>::Clear(Integer AList)
{
  if (TList* L = TQlKind<TList>::List(AList))
    L->Clear();
}

template <class TList> Integer XQl<TList>::IndexOfByHandle(Integer AList, Integer AItem)
{
  const TList* L = TQlKind<TList>::List(AList);
  // The item is cast to the class this list holds, so a result's handle asked of a query list ends
  // as -1.
  const auto* Item = TQlKind<TList>::Item(AItem);
  return L && Item ? L->IndexOf(Item) : -1;
}

template <class TList> Integer XQl<TList>::IndexOfByID(Integer AList, const String& AID)
{
  const TList* L = TQlKind<TList>::List(AList);
  return L ? L->IndexOfID(AID) : -1;
}

template <class TList> Integer XQl<TList>::GetByIndex(Integer AList, Integer AIndex)
{
  const TList* L = TQlKind<TList>::List(AList);
  return L ? XQmHandle(L->GetItem(AIndex)) : 0;
}

template <class TList> Integer XQl<TList>::GetByID(Integer AList, const String& AID)
{
  const TList* L = TQlKind<TList>::List(AList);
  return L ? XQmHandle(L->FindByID(AID)) : 0;
}

// Unlike GetByID this can grow the list, hence the non-const pointer.
template <class TList> Integer XQl<TList>::GetOrAddByID(Integer AList, const String& AID)
{
  TList* L = TQlKind<TList>::List(AList);
  return L ? XQmHandle(L->GetOrAddByID(AID)) : 0;
}

// The header declares these two instantiations extern, so the bodies above are compiled only here.
// A further list class needs its TQlKind, a line here and one in the header.
template struct XQl<TXQueries>;
template struct XQl<TXResults>;

// ---- navigation, copying and handlers

Integer ScrQueryMachineResultsGetQuery(Integer AResults)
{
  const TXResults* L = GetDMScript()->CastResults(AResults);
  return L ? XQmHandle(L->Owner()) : 0;
}

void ScrQueryMachineResultsAssign(Integer AResults, Integer ASource)
{
  TXResults* L = GetDMScript()->CastResults(AResults);
  const TXResults* S = GetDMScript()->CastResults(ASource);
  // Both casts must succeed first; a bad source leaves the target as it was rather than emptying
  // it.
  if (L && S)
    L->Assign(*S);
}

Integer ScrQueryMachineQueryGetQueries(Integer AQuery)
{
  const TXQuery* Q = GetDMScript()->CastQuery(AQuery);
  return Q ? XQmHandle(Q->Owner()) : 0;
}

Integer ScrQueryMachineQueryGetResults(Integer AQuery)
{
  const TXQuery* Q = GetDMScript()->CastQuery(AQuery);
  return Q ? XQmHandle(Q->Results()) : 0;
}

void ScrQueryMachineQueryAssign(Integer AQuery, Integer ASource)
{
  TXQuery* Q = GetDMScript()->CastQuery(AQuery);
  const TXQuery* S = GetDMScript()->CastQuery(ASource);
  if (Q && S)
    Q->Assign(*S);
}

void ScrQueryMachineQueryExecuteState(Integer AQuery, const String& AState, const String& AEvent)
{
  if (TXQuery* Q = GetDMScript()->CastQuery(AQuery))
    Q->ExecuteState(AState, XQueryEventKindOf(AEvent));
}

Integer ScrQueryMachineQueryGetCustomParserHandle(Integer AQuery)
{
  const TXQuery* Q = GetDMScript()->CastQuery(AQuery);
  // The custom data is a parser node, so its handle comes from XParserNodeHandle and not from
  // XQmHandle.
  return Q ? XParserNodeHandle(Q->Custom()) : 0;
}

Integer ScrQueryMachineResultGetResults(Integer AResult)
{
  const TXResult* R = GetDMScript()->CastResult(AResult);
  return R ? XQmHandle(R->Owner()) : 0;
}

Integer ScrQueryMachineResultGetQuery(Integer AResult)
{
  const TXResult* R = GetDMScript()->CastResult(AResult);
  // Asks the result itself for its query, sparing the script the step through the result list.
  return R ? XQmHandle(R->GetQuery()) : 0;
}

void ScrQueryMachineResultAssign(Integer AResult, Integer ASource)
{
  TXResult* R = GetDMScript()->CastResult(AResult);
  const TXResult* S = GetDMScript()->CastResult(ASource);
  if (R && S)
    R->Assign(*S);
}

void ScrQueryMachineResultExecuteState(Integer AResult, const String& AState, const String& AEvent)
{
  if (TXResult* R = GetDMScript()->CastResult(AResult))
    R->ExecuteState(AState, XQueryEventKindOf(AEvent));
}

Integer ScrQueryMachineResultGetCustomParserHandle(Integer AResult)
{
  const TXResult* R = GetDMScript()->CastResult(AResult);
  return R ? XParserNodeHandle(R->Custom()) : 0;
}
