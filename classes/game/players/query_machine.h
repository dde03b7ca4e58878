// query_machine.h - the quest and dialog machine: queries (dialog windows, quest pages) with their
// results (the answers), whose texts come from the locale tables by table and key and whose
// behaviour is the states of the machine's one state machine, run as handlers of events. Three
// query lists: the library read from the query files of the set-up, the custom queries (copies
// made by scripts) and the quest queries (the quest log); the run-time lists, the handler names and
// the machine's variables are saved and read back with the game as property-tree files.
//
// The machine owns its state machine, its three lists and the events on its stack; a list owns its
// queries, a query its results. The locale tables, the players (which give the project's mode and
// the game clock) and the cadencer are not owned. The file names the machine reads and writes come
// from scripts: they resolve inside the program and per-user folders only, the run-time files inside
// the per-user save folder. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "game/script_host/handles.h"
#include "qvrbase/scene/cadencer.h"

class TQVRParserStruct;
class TXLocaleTexts;
class TXPlayers;
class TXQueries;
class TXQuery;
class TXQueryMachine;
class TXResults;
class TXStateMachine;

// The kind of the event that runs a handler.
enum TXQueryEventKind : Byte { qoeNone, qoeParser, qoeCreate, qoeSelect, qoeClose, qoeCollide, qoeUncollide, qoeProgress };
extern const char* const QueryEventKindNames[8];

// The event whose handler runs: the query or the result it belongs to (one of the two) and its kind.
// The object is held by its script handle, so that a handler that frees it leaves an event whose
// object reads as nil.
struct TXExecutedEvent
{
  Cardinal QueryHandle = 0;
  Cardinal ResultHandle = 0;
  TXQueryEventKind Kind = qoeNone;
  TXQuery* Query() const;                      // nil when none or freed
  class TXResult* Result() const;
};

// Bounds of the query files' readers: a file or list past them is refused as damaged. Why: the files
// come with maps, and an unbounded one would exhaust memory.
inline constexpr Int64 cQueryFileMaxBytes = 16 << 20;
inline constexpr Integer cQueryListMaxCount = 65536;    // queries of one list, results of one query
inline constexpr Integer cQueryFilesMaxCount = 1024;    // query files a set-up names

class TXResult
{
public:
  explicit TXResult(TXResults* AOwner);        // nil: detached (runs nothing)
  ~TXResult();
  TXResult(const TXResult&) = delete;
  TXResult& operator=(const TXResult&) = delete;

  // Every field but the owner, the custom tree deeply.
  void Assign(const TXResult& ASource);
  TXResults* Owner() const { return FOwner; }
  TXQuery* GetQuery() const;
  TXQueryMachine* GetQueryMachine() const;
  String GetKeyValue() const;                  // the text of Table and Key; empty without tables
  Cardinal Handle() { return FHandle.Get(this, &XHandleClassResult); }

  void ExecuteState(const String& AName, TXQueryEventKind AKind);
  // The handlers by kind; an empty handler name runs nothing.
  void DoParserExecute() { ExecuteState(OnParser, qoeParser); }
  void DoCreateExecute() { ExecuteState(OnCreate, qoeCreate); }
  void DoSelectExecute() { ExecuteState(OnSelect, qoeSelect); }
  void DoTargetCollideExecute() { ExecuteState(TargetOnCollide, qoeCollide); }
  void DoTargetUncollideExecute() { ExecuteState(TargetOnUncollide, qoeUncollide); }

  // Keys equal to their defaults are left out; missing keys read as the defaults.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;

  String ID, Table, Key;
  bool Enable = true, Visible = true;
  String NextQuery, Icon, Style, OnParser, OnCreate, OnSelect;
  Integer TagInteger = 0;
  String TagString;
  Single TagFloat = 0;
  String TargetObject;
  Integer TargetUniqID = 0;
  String TargetPlayerName, TargetCustomName, TargetQueryID;
  Integer TargetMarkerID = 0;
  bool TargetDoCollide = false, TargetDoUncollide = false;
  String TargetOnCollide, TargetOnUncollide, DisableQueryID, DisableResultID, NextResultID;
  TQVRParserStruct* Custom() const { return FCustom.get(); }   // owned; a free tree for scripts

private:
  template <class, class> friend class TXQueryItemList;

  TXResults* FOwner;                           // not owned
  std::unique_ptr<TQVRParserStruct> FCustom;
  TXScriptHandle FHandle;
};

// A list of owned items with IDs "<prefix><count before adding>", as results and queries keep them.
template <class TItem, class TOwner>
class TXQueryItemList
{
public:
  explicit TXQueryItemList(TOwner* AOwner) : FOwner(AOwner) {}
  TOwner* Owner() const { return FOwner; }
  Integer GetCount() const { return Integer(FItems.size()); }
  TItem* GetItem(Integer AIndex) const         // nil out of range
  {
    return AIndex >= 0 && AIndex < GetCount() ? FItems[size_t(AIndex)].get() : nullptr;
  }
  Integer IndexOf(const TItem* AItem) const;
  Integer IndexOfID(const String& AID) const;  // case-insensitive; -1 when none
  TItem* FindByID(const String& AID) const { return GetItem(IndexOfID(AID)); }
  TItem* Add() { return Insert(GetCount()); }
  TItem* Insert(Integer AIndex);               // clamped into 0..count; the ID counts before adding
  TItem* GetOrAddByID(const String& AID);
  void Delete(Integer AIndex);                 // ignored out of range
  void Remove(TItem* AItem) { Delete(IndexOf(AItem)); }
  void Clear() { FItems.clear(); }
  // Exchanges the two lists' items; each item's list becomes the one that holds it now.
  void SwapItems(TXQueryItemList& AOther);

protected:
  virtual String NewID() const = 0;
  ~TXQueryItemList() = default;

private:
  TOwner* FOwner;                              // not owned
  std::vector<std::unique_ptr<TItem>> FItems;
};

class TXResults : public TXQueryItemList<TXResult, TXQuery>
{
public:
  explicit TXResults(TXQuery* AQuery) : TXQueryItemList(AQuery) {}
  TXResult* GetResult(Integer AIndex) const { return GetItem(AIndex); }
  // Clears, then appends a copy of each.
  void Assign(const TXResults& ASource);
  Cardinal Handle() { return FHandle.Get(this, &XHandleClassResults); }
  // Clears, then one result per child of the struct's "results" struct. Throws EReadError for more
  // than cQueryListMaxCount children (the list is then empty).
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  // A "results" struct with one "*" child per result.
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;

protected:
  String NewID() const override;               // "r." + the query's ID + "." + count

private:
  TXScriptHandle FHandle;
};

class TXQuery
{
public:
  explicit TXQuery(TXQueries* AOwner);         // nil: detached (runs nothing)
  ~TXQuery();
  TXQuery(const TXQuery&) = delete;
  TXQuery& operator=(const TXQuery&) = delete;

  // Every field but the owner, the results and the custom tree copied.
  void Assign(const TXQuery& ASource);
  TXQueries* Owner() const { return FOwner; }
  TXQueryMachine* GetQueryMachine() const;
  TXResults* Results() const { return FResults.get(); }
  String GetKeyValue() const;
  String GetCaptionValue() const;
  Cardinal Handle() { return FHandle.Get(this, &XHandleClassQuery); }

  void ExecuteState(const String& AName, TXQueryEventKind AKind);
  // The create handler, then every result's from the last result to the first.
  void DoCreateExecute();
  // The parser handler, then every result's, the last first.
  void DoParserExecute();
  void DoCloseExecute() { ExecuteState(OnClose, qoeClose); }
  void DoProgressExecute() { ExecuteState(OnProgress, qoeProgress); }

  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;

  String ID, Table, Key;
  bool Clear = true, History = true;
  String Icon, Style, Caption, BackgroundImage;
  Integer Priority = 0;
  String OnCreate, OnParser, OnClose, OnProgress;
  bool Enable = true, Visible = true, Unique = false, UniqueEnable = false;
  TQVRParserStruct* Custom() const { return FCustom.get(); }

private:
  template <class, class> friend class TXQueryItemList;

  TXQueries* FOwner;                           // not owned
  std::unique_ptr<TXResults> FResults;
  std::unique_ptr<TQVRParserStruct> FCustom;
  TXScriptHandle FHandle;
};

class TXQueries : public TXQueryItemList<TXQuery, TXQueryMachine>
{
public:
  explicit TXQueries(TXQueryMachine* AMachine) : TXQueryItemList(AMachine) {}
  TXQuery* GetQuery(Integer AIndex) const { return GetItem(AIndex); }
  void Assign(const TXQueries& ASource);
  Cardinal Handle() { return FHandle.Get(this, &XHandleClassQueries); }
  // Clears when AClear; then one query per child of the struct's "queries" struct. Throws
  // EReadError when the list would pass cQueryListMaxCount (or a query's results would).
  void LoadFromParserStruct(const TQVRParserStruct* AStruct, bool AClear);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;

protected:
  String NewID() const override;               // "q." + count

private:
  TXScriptHandle FHandle;
};

class TXQueryMachine : public TQVRCustomCadencedComponent
{
public:
  // APlayers gives the project's mode (through its services) and the game clock; the machine
  // subscribes to ACadencer. Either may be nil.
  TXQueryMachine(TXPlayers* APlayers, TQVRCadencer* ACadencer);
  ~TXQueryMachine() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXStateMachine* StateMachine() const { return FStateMachine.get(); }
  const TXLocaleTexts* LocaleTables() const { return FLocaleTables; }
  void SetLocaleTables(const TXLocaleTexts* AValue) { FLocaleTables = AValue; }
  // The event whose handler runs now (nil between runs) and the interrupted ones below it.
  const TXExecutedEvent* CurrentEvent() const { return FCurrentEvent.get(); }
  Integer EventStackDepth() const { return Integer(FEventStack.size()); }
  // How many of its handler runs are open now, nested ones counted: a machine must not be freed
  // while this is above 0.
  Integer RunDepth() const { return FRunDepth; }

  // Runs the state S with a new current event of AQuery or AResult (none when both are nil); the
  // interrupted event comes back afterwards, also when the state throws. Nothing for an empty S.
  void ExecuteState(const String& AName, TXQuery* AQuery, TXResult* AResult, TXQueryEventKind AKind);

  // ---- set-up. The loads read and check everything (the state machine's file and the query files
  // too) before the machine changes: one that throws leaves the machine as it was.
  void LoadFromParserStruct(const TQVRParserStruct* AStruct);
  void SaveToParserStruct(TQVRParserStruct* AStruct) const;
  // A missing file loads nothing; then the initial handlers and OnAfterLoad run. Throws EPathError
  // for a name outside the program and per-user folders, EReadError for a file that does not parse.
  void LoadFromParserFile(const String& AFileName);
  void SaveToParserFile(const String& AFileName);
  const std::vector<String>& QueryFiles() const { return FQueryFiles; }
  TXQueries* Library() const { return FLibrary.get(); }

  // ---- custom queries: copies of library queries
  TXQuery* CreateCustomQuery(const String& AID);   // nil when the library lacks the ID
  TXQuery* GetCustomQuery(const String& AID) const { return FCustom->FindByID(AID); }
  TXQuery* GetLastCustomQuery() const { return FCustom->GetItem(FCustom->GetCount() - 1); }
  void DeleteCustomQuery(const String& AID) { FCustom->Delete(FCustom->IndexOfID(AID)); }
  void DeleteLastCustomQuery() { FCustom->Delete(FCustom->GetCount() - 1); }
  void ClearCustomQueries() { FCustom->Clear(); }
  Integer GetCustomQueryCount() const { return FCustom->GetCount(); }
  TXQueries* CustomQueries() const { return FCustom.get(); }
  void SaveCustomToParserFile(const String& AFileName);
  void LoadCustomFromParserFile(const String& AFileName);

  // ---- quest queries: the quest log
  TXQuery* CreateQuestQuery(const String& AID);    // one per ID
  TXQuery* AddNewQuestQuery(const String& AID);    // always a new copy
  TXQuery* GetQuestQuery(const String& AID) const { return FQuest->FindByID(AID); }
  TXQuery* GetLastQuestQuery() const { return FQuest->GetItem(FQuest->GetCount() - 1); }
  void DeleteQuestQuery(const String& AID) { FQuest->Delete(FQuest->IndexOfID(AID)); }
  void DeleteLastQuestQuery() { FQuest->Delete(FQuest->GetCount() - 1); }
  void ClearQuestQueries() { FQuest->Clear(); }
  Integer GetQuestQueryCount() const { return FQuest->GetCount(); }
  TXQueries* QuestQueries() const { return FQuest.get(); }
  void SaveQuestToParserFile(const String& AFileName);
  void LoadQuestFromParserFile(const String& AFileName);

  // ---- run-time state, in the per-user save folder (a relative name is taken inside it)
  void SaveRuntimeToParserFile(const String& AFileName);
  void LoadRuntimeFromParserFile(const String& AFileName);

  // The quest progress: QuestOnProgress about every QuestProgressInterval of game time in run mode.
  void Advance(const TQVRProgressTimes& ATimes) override;

  String OnInitial, OnAfterLoad, OnBeforeSave;
  String CustomOnInitial, CustomOnAfterLoad, CustomOnBeforeSave;
  String QuestOnInitial, QuestOnAfterLoad, QuestOnBeforeSave, QuestOnProgress;
  Integer QuestProgressInterval = 1000;
  Double QuestProgressTime = 0;
  String QuestOnAfterBattle, QuestOnBeforeBattle, QuestOnChangeArmy, QuestOnChangeInventory, QuestOnCollideObject,
      QuestOnUncollideObject;

private:
  TXQuery* CopyFromLibrary(TXQueries* AList, const String& AID, bool AAlwaysNew);
  void RunHandlers(std::initializer_list<const String*> ANames);
  // AKeepMissing: a missing key keeps the current value; else it gives an empty name and 1000.
  void ReadHandlers(const TQVRParserStruct* AStruct, bool AQuest, bool ACustom, bool AGeneral, bool AKeepMissing);
  void WriteHandlers(TQVRParserStruct* AStruct, bool AQuest, bool ACustom, bool AGeneral) const;

  TXPlayers* FPlayers;                         // not owned
  Integer FRunDepth = 0;
  const TXLocaleTexts* FLocaleTables = nullptr; // not owned: the resource's locale table list
  std::unique_ptr<TXStateMachine> FStateMachine;
  std::unique_ptr<TXExecutedEvent> FCurrentEvent;
  std::vector<std::unique_ptr<TXExecutedEvent>> FEventStack;
  std::vector<String> FQueryFiles;
  std::unique_ptr<TXQueries> FLibrary, FCustom, FQuest;
};

// The native path of a file the machine may read or write: inside the program and per-user folders.
// Throws EPathError.
String XQueryFilePath(const String& AFileName);
