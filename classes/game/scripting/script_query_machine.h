// script_query_machine.h - the QueryMachine unit's routines on query lists, queries, result lists
// and results (script_queries.cpp), named here for the unit's table in script_query_machine.cpp.
// Every handle is tested by class; a foreign one gives the row's failure value and changes nothing.
#pragma once

#include "game/players/query_machine.h"
#include "rtl/types.h"

// The event kind of a name, compared in any case from the last name; qoeNone for any other text.
TXQueryEventKind XQueryEventKindOf(const String& AName);
// The script handle of a query list, query, result list or result; 0 for nil.
template <class T> Integer XQmHandle(T* AObject) { return AObject ? Integer(AObject->Handle()) : 0; }

// ---- the members both list families share, for TXQueries and TXResults (defined in
// script_queries.cpp). An index outside the list gives nothing, 0 or -1; Insert clamps it into
// 0 .. count.
template <class TList>
struct XQl
{
  static Integer Add(Integer AList);
  static Integer Insert(Integer AList, Integer AIndex);
  static void Delete(Integer AList, Integer AIndex);
  static Integer Remove(Integer AList, Integer AItem);
  static Integer Count(Integer AList);
  static void Clear(Integer AList);
  static Integer IndexOfByHandle(Integer AList, Integer AItem);
  static Integer IndexOfByID(Integer AList, const String& AID);
  static Integer GetByIndex(Integer AList, Integer AIndex);
  static Integer GetByID(Integer AList, const String& AID);
  static Integer GetOrAddByID(Integer AList, const String& AID);
};
extern template struct XQl<TXQueries>;
extern template struct XQl<TXResults>;

// ---- navigation, copying and handlers
Integer ScrQueryMachineResultsGetQuery(Integer AResults);
void ScrQueryMachineResultsAssign(Integer AResults, Integer ASource);
Integer ScrQueryMachineQueryGetQueries(Integer AQuery);
Integer ScrQueryMachineQueryGetResults(Integer AQuery);
void ScrQueryMachineQueryAssign(Integer AQuery, Integer ASource);
void ScrQueryMachineQueryExecuteState(Integer AQuery, const String& AState, const String& AEvent);
Integer ScrQueryMachineQueryGetCustomParserHandle(Integer AQuery);
Integer ScrQueryMachineResultGetResults(Integer AResult);
Integer ScrQueryMachineResultGetQuery(Integer AResult);
void ScrQueryMachineResultAssign(Integer AResult, Integer ASource);
void ScrQueryMachineResultExecuteState(Integer AResult, const String& AState, const String& AEvent);
Integer ScrQueryMachineResultGetCustomParserHandle(Integer AResult);
