// string_list.h - TStrings, the class library's abstract list of text lines with an object per line,
// and TStringList, its sorted or unsorted implementation. Lines are 8-bit text kept as the bytes stored.
#pragma once

#include <functional>
#include <vector>

#include "rtl/persistent.h"

class TStream;
class TStringList;

enum TDuplicates { dupIgnore, dupAccept, dupError };

using TNotifyEvent = std::function<void(TPersistent* ASender)>;
// Negative when the line at AIndex1 sorts before the one at AIndex2.
using TStringListSortCompare = std::function<int(TStringList* AList, Integer AIndex1, Integer AIndex2)>;

class TStrings : public TPersistent
{
public:
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  virtual Integer Count() const = 0;
  String Strings(Integer AIndex) const { return Get(AIndex); }
  void SetStrings(Integer AIndex, const String& AValue) { Put(AIndex, AValue); }
  String operator[](Integer AIndex) const { return Get(AIndex); }
  void* Objects(Integer AIndex) const { return GetObject(AIndex); }   // not owned
  void SetObjects(Integer AIndex, void* AObject) { PutObject(AIndex, AObject); }

  virtual Integer Add(const String& AValue);                 // the index of the line
  virtual Integer AddObject(const String& AValue, void* AObject);
  void Append(const String& AValue) { Add(AValue); }
  virtual void AddStrings(const TStrings* AStrings);
  virtual void Insert(Integer AIndex, const String& AValue) = 0;
  void InsertObject(Integer AIndex, const String& AValue, void* AObject);
  virtual void Delete(Integer AIndex) = 0;
  virtual void Clear() = 0;
  virtual void Exchange(Integer AIndex1, Integer AIndex2);
  virtual void Move(Integer ACurIndex, Integer ANewIndex);
  virtual Integer IndexOf(const String& AValue) const;       // -1 when absent
  Integer IndexOfName(const String& AName) const;            // the first "AName=..." line, -1 when none
  Integer IndexOfObject(const void* AObject) const;
  bool Equals(const TStrings* AStrings) const;               // the same lines in the same order

  // Name=Value lines. Names(i) is empty for a line without the separator; SetValues with an empty
  // value deletes the line, otherwise replaces it or appends "AName=AValue".
  String Names(Integer AIndex) const;
  String Values(const String& AName) const;
  void SetValues(const String& AName, const String& AValue);
  String ValueFromIndex(Integer AIndex) const;
  void SetValueFromIndex(Integer AIndex, const String& AValue);
  AnsiChar NameValueSeparator() const { return FNameValueSeparator; }
  void SetNameValueSeparator(AnsiChar AValue) { FNameValueSeparator = AValue; }

  // Every line followed by CR LF; setting splits at CR LF, CR and LF (a last line end adds no line).
  String Text() const;
  virtual void SetText(const String& AValue);
  // Lines joined by Delimiter, quoted with QuoteChar when they hold blanks, control characters, the
  // quote or the delimiter. Setting splits the same way: blanks end an unquoted field too, a doubled quote
  // inside quotes stands for one, and a delimiter at the very end adds an empty line.
  String DelimitedText() const;
  void SetDelimitedText(const String& AValue);
  String CommaText() const;                                  // Delimiter ',' and QuoteChar '"'
  void SetCommaText(const String& AValue);
  AnsiChar Delimiter() const { return FDelimiter; }
  void SetDelimiter(AnsiChar AValue) { FDelimiter = AValue; }
  AnsiChar QuoteChar() const { return FQuoteChar; }
  void SetQuoteChar(AnsiChar AValue) { FQuoteChar = AValue; }

  // The stream from its position to its end, as text; native paths for the files.
  virtual void LoadFromStream(TStream* AStream);
  virtual void SaveToStream(TStream* AStream) const;
  void LoadFromFile(const String& AFileName);
  void SaveToFile(const String& AFileName) const;

  void BeginUpdate();
  void EndUpdate();
  Integer UpdateCount() const { return FUpdateCount; }

  // From another TStrings: its lines, objects and delimiter settings.
  void Assign(const TPersistent* ASource) override;

protected:
  virtual String Get(Integer AIndex) const = 0;
  virtual void Put(Integer AIndex, const String& AValue);
  virtual void* GetObject(Integer AIndex) const { (void)AIndex; return nullptr; }
  virtual void PutObject(Integer AIndex, void* AObject) { (void)AIndex; (void)AObject; }
  virtual void SetUpdateState(bool AUpdating) { (void)AUpdating; }
  // The line order and equality used by IndexOf, IndexOfName and sorting; the base folds case.
  virtual Integer CompareStrings(const String& A, const String& B) const;
  [[noreturn]] static void Error(const char* AMessage, Integer AData);

private:
  Integer FUpdateCount = 0;
  AnsiChar FDelimiter = ',';
  AnsiChar FQuoteChar = '"';
  AnsiChar FNameValueSeparator = '=';
};

class TStringList : public TStrings
{
public:
  TStringList() = default;
  ~TStringList() override;
  TStringList(const TStringList&) = delete;
  TStringList& operator=(const TStringList&) = delete;

  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  Integer Count() const override { return Integer(FList.size()); }
  // In a sorted list the line goes to its place; an equal line is then kept once (dupIgnore: the index
  // of the line there), twice (dupAccept) or refused with EStringListError "String list does not allow
  // duplicates" (dupError).
  Integer Add(const String& AValue) override;
  Integer AddObject(const String& AValue, void* AObject) override;
  // Raise EStringListError "Operation not allowed on sorted list" in a sorted list.
  void Insert(Integer AIndex, const String& AValue) override;
  void Delete(Integer AIndex) override;
  void Clear() override;
  void Exchange(Integer AIndex1, Integer AIndex2) override;
  void Move(Integer ACurIndex, Integer ANewIndex) override;   // refused in a sorted list, as Insert
  Integer IndexOf(const String& AValue) const override;

  // Binary search of a sorted list: true when found; AIndex is the line found or the place it belongs.
  virtual bool Find(const String& AValue, Integer& AIndex) const;
  virtual void Sort();
  virtual void CustomSort(const TStringListSortCompare& ACompare);

  bool Sorted() const { return FSorted; }
  void SetSorted(bool AValue);
  TDuplicates Duplicates() const { return FDuplicates; }
  void SetDuplicates(TDuplicates AValue) { FDuplicates = AValue; }
  // Case-sensitive lists compare by code; the others fold the letters of the 8-bit code page.
  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool AValue);
  Integer Capacity() const { return FCapacity; }
  void SetCapacity(Integer AValue);

  // Before and after every change, unless an update is open (then once around the whole update).
  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

protected:
  String Get(Integer AIndex) const override;
  void Put(Integer AIndex, const String& AValue) override;
  void* GetObject(Integer AIndex) const override;
  void PutObject(Integer AIndex, void* AObject) override;
  void SetUpdateState(bool AUpdating) override;
  Integer CompareStrings(const String& A, const String& B) const override;
  virtual void Changed();
  virtual void Changing();
  void InsertItem(Integer AIndex, const String& AValue, void* AObject);

private:
  struct TStringItem { String FString; void* FObject; };
  void CheckIndex(Integer AIndex) const;
  void Grow();
  void QuickSort(Integer L, Integer R, const TStringListSortCompare& ACompare);

  std::vector<TStringItem*> FList;                     // owned; pointers keep inserts a plain move
  Integer FCapacity = 0;
  bool FSorted = false;
  bool FCaseSensitive = false;
  TDuplicates FDuplicates = dupIgnore;
};
