// parser.h - property trees: a document of sections, each the root of a tree of named nodes
// with 8-bit string values, their typed accessors, and the text and binary stored forms.
// A document owns its sections; a node owns its children. Main thread only.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "rtl/types.h"

class TStream;
class TStrings;
class TQVRParserEx;

// The value of a node that has none, and the key that means the node itself: the one
// character of code 0. The empty string is an ordinary value and an ordinary key.
inline constexpr std::string_view cParserNoValue{"\0", 1};
inline constexpr std::string_view cParserSelfKey = cParserNoValue;

// Ceilings every loader applies to outside data.
inline constexpr int cParserMaxDepth = 256;            // nesting of blocks and binary nodes
inline constexpr Int64 cParserMaxNodes = 1 << 24;      // nodes created by one load

// Text of a float as the stored forms write it: general format, 15 significant digits, ".".
String FloatToTextDot(Extended AValue);
// Locale-independent float parse with "." or "," as decimal point; "INF", "-INF" and "NAN" (any
// case), as FloatToTextDot writes them, read as those values.
bool TryTextToFloat(std::string_view AText, Extended& AValue);
Extended TextToFloatDef(std::string_view AText, Extended ADefault);

// Wide values as the stored forms write them: 4 upper-case hexadecimal digits per UTF-16 code unit,
// high digit first. Reading ignores an incomplete last group and takes a text with a digit that is
// not hexadecimal as 8-bit code-page text.
String WideToCodedText(const WideString& AValue);
WideString CodedTextToWide(std::string_view AText);

// Value convertors: ValueToText always succeeds; TextToValue leaves AValue as it was on failure.
struct TQVRDC_String
{
  static String ValueToText(const String& AValue) { return AValue; }
  static bool TextToValue(std::string_view AText, String& AValue);   // fails for the no-value string
};
struct TQVRDC_Integer
{
  static String ValueToText(Integer AValue);
  static bool TextToValue(std::string_view AText, Integer& AValue);
};
struct TQVRDC_Word
{
  static String ValueToText(Word AValue);
  static bool TextToValue(std::string_view AText, Word& AValue);
};
struct TQVRDC_Byte
{
  static String ValueToText(Byte AValue);
  static bool TextToValue(std::string_view AText, Byte& AValue);
};
struct TQVRDC_Single
{
  static String ValueToText(Single AValue) { return FloatToTextDot(AValue); }
  static bool TextToValue(std::string_view AText, Single& AValue);
};
struct TQVRDC_Double
{
  static String ValueToText(Double AValue) { return FloatToTextDot(AValue); }
  static bool TextToValue(std::string_view AText, Double& AValue);
};
struct TQVRDC_Boolean
{
  static String ValueToText(bool AValue) { return AValue ? "True" : "False"; }
  static bool TextToValue(std::string_view AText, bool& AValue);
};

class TQVRParserStruct
{
public:
  // Appends itself to AParent's children (taking its document) when AParent is given.
  explicit TQVRParserStruct(TQVRParserStruct* AParent = nullptr);
  // Unlinks from the parent (or, for a section root, from the document) and frees the subtree.
  virtual ~TQVRParserStruct();
  TQVRParserStruct(const TQVRParserStruct&) = delete;
  TQVRParserStruct& operator=(const TQVRParserStruct&) = delete;

  TQVRParserStruct* Parent() const { return FParent; }
  TQVRParserEx* Document() const { return FDocument; }
  const String& Name() const { return FName; }
  void SetName(const String& AName) { FName = AName; }
  const String& Value() const { return FValue; }
  void SetValue(const String& AValue) { FValue = AValue; }
  bool HasValue() const { return FValue != cParserNoValue; }
  // The line (from 1) of the text form that gave the node its value or opened its block; 0 for a
  // node not read from text.
  int Line() const { return FLine; }
  void SetLine(int ALine) { FLine = ALine; }

  int Count() const { return static_cast<int>(FChildren.size()); }
  TQVRParserStruct* Items(int AIndex) const { return FChildren[static_cast<size_t>(AIndex)]; }
  int IndexOf(const TQVRParserStruct* ANode) const;    // -1 when absent
  void AddChild(TQVRParserStruct* ANode);               // takes ownership; ANode must be free
  void RemoveChild(TQVRParserStruct* ANode);            // gives ownership back to the caller
  void Detach();                                        // leaves parent or document; the caller owns it

  // The script handle given to the node (0 when none). A dying node hands a handle it has to the
  // release hook, so that the handle designates nothing afterwards.
  Cardinal ScriptHandle() const { return FScriptHandle; }
  void SetScriptHandle(Cardinal AHandle) { FScriptHandle = AHandle; }
  using TScriptHandleRelease = void (*)(TQVRParserStruct* ANode, Cardinal AHandle);
  static void SetScriptHandleRelease(TScriptHandleRelease ARelease);
  // Frees all children and resets the value to the no-value string.
  void Clear();
  static void FreeOrphan(TQVRParserStruct* ANode);

  TQVRParserStruct* FindKey(std::string_view AKey) const;    // nullptr when absent
  TQVRParserStruct* ForceKey(std::string_view AKey);
  String KeyPath() const;
  // Merges a copy of ASource into this node: adds and overwrites by name, never deletes.
  void CopyFrom(const TQVRParserStruct* ASource, bool AChildrenOnly);

  // Typed reads: the default when the key is missing or its text does not convert (floats: 0).
  // A key that holds no value of its own (only children, say) reads as missing.
  String GetValue(std::string_view AKey = cParserSelfKey, const String& ADefault = String()) const;
  String GetStringValue(std::string_view AKey, const String& ADefault = String()) const;   // GetValue
  bool GetBoolValue(std::string_view AKey = cParserSelfKey, bool ADefault = false) const;
  Integer GetIntValue(std::string_view AKey = cParserSelfKey, Integer ADefault = 0) const;
  Word GetWordValue(std::string_view AKey = cParserSelfKey, Word ADefault = 0) const;
  Byte GetByteValue(std::string_view AKey = cParserSelfKey, Byte ADefault = 0) const;
  Single GetFloatValue(std::string_view AKey = cParserSelfKey, Single ADefault = 0) const;
  Double GetDoubleValue(std::string_view AKey = cParserSelfKey, Double ADefault = 0) const;
  WideString GetWideValue(std::string_view AKey = cParserSelfKey, const WideString& ADefault = WideString()) const;

  // Typed writes force the key's node and replace its value; its children stay.
  void SetValue(std::string_view AKey, const String& AValue);
  void SetBoolValue(std::string_view AKey, bool AValue);
  void SetIntValue(std::string_view AKey, Integer AValue);
  void SetWordValue(std::string_view AKey, Word AValue);
  void SetByteValue(std::string_view AKey, Byte AValue);
  void SetFloatValue(std::string_view AKey, Single AValue);
  void SetDoubleValue(std::string_view AKey, Double AValue);
  void SetWideValue(std::string_view AKey, const WideString& AValue);

  // A value equal to the default removes the key's node (unless the key is the self key).
  void SetIntValueDef(std::string_view AKey, Integer AValue, Integer ADefault);
  void SetValueDef(std::string_view AKey, const String& AValue, const String& ADefault);
  void SetFloatValueDef(std::string_view AKey, Single AValue, Single ADefault);
  void SetBoolValueDef(std::string_view AKey, bool AValue, bool ADefault);

  // Compound values: children X, Y, Z, W (vectors) or Red, Green, Blue, Alpha (colours).
  // AValue holds at least ACount components; a read starts from ADefault (same size).
  void GetVectorValue(std::string_view AKey, std::span<Single> AValue, std::span<const Single> ADefault, int ACount = 4) const;
  void SetVectorValue(std::string_view AKey, std::span<const Single> AValue, int ACount = 4);
  void GetColorValue(std::string_view AKey, std::span<Single> AValue, std::span<const Single> ADefault, int ACount = 4) const;
  void SetColorValue(std::string_view AKey, std::span<const Single> AValue, int ACount = 4);
  TVector4f GetVectorValue(std::string_view AKey, const TVector4f& ADefault, int ACount = 4) const;
  void SetVectorValue(std::string_view AKey, const TVector4f& AValue, int ACount = 4);
  TVector3f GetAffineVectorValue(std::string_view AKey, const TVector3f& ADefault, int ACount = 3) const;
  void SetAffineVectorValue(std::string_view AKey, const TVector3f& AValue, int ACount = 3);
  TVector2f GetVector2Value(std::string_view AKey, const TVector2f& ADefault) const;
  void SetVector2Value(std::string_view AKey, const TVector2f& AValue);
  TVector4f GetColorValue(std::string_view AKey, const TVector4f& ADefault, int ACount = 4) const;
  void SetColorValue(std::string_view AKey, const TVector4f& AValue, int ACount = 4);

  // String lists: one child "*" per line; APrefixed stores ";" before each line. Lines are
  // appended whatever the direction of the document; a child without a value reads as an empty line.
  void SetStrings(std::string_view AKey, std::span<const String> ALines, bool APrefixed);
  std::vector<String> GetStrings(std::string_view AKey, bool APrefixed) const;
  void SetStrings(std::string_view AKey, const TStrings& AList, bool APrefixed);
  void GetStrings(std::string_view AKey, TStrings& AList, bool APrefixed) const;   // clears AList first
  // A text split at CR, LF or CR LF; read back joined with CR LF after every line.
  void SetTextValue(std::string_view AKey, const String& AText, bool APrefixed);
  String GetTextValue(std::string_view AKey, bool APrefixed) const;

  // Sets of up to 8 bytes (bit i of the set is bit i % 8 of byte i / 8), one Boolean child per member.
  void SetSetValue(std::string_view AKey, std::span<const String> AMemberNames, std::span<const Byte> ASet);
  void GetSetValue(std::string_view AKey, std::span<const String> AMemberNames, std::span<Byte> ASet) const;

  // One call for both directions, chosen by the document's Storing (a free node stores).
  bool ExchangeValue(String& AValue, std::string_view AKey);
  bool ExchangeBoolValue(bool& AValue, std::string_view AKey);
  bool ExchangeIntValue(Integer& AValue, std::string_view AKey);
  bool ExchangeWordValue(Word& AValue, std::string_view AKey);
  bool ExchangeByteValue(Byte& AValue, std::string_view AKey);
  bool ExchangeFloatValue(Single& AValue, std::string_view AKey);
  bool ExchangeDoubleValue(Double& AValue, std::string_view AKey);
  bool ExchangeVectorValue(std::span<Single> AValue, std::string_view AKey, int ACount = 4);
  bool ExchangeColorValue(std::span<Single> AValue, std::string_view AKey, int ACount = 4);
  bool ExchangeVectorValue(TVector4f& AValue, std::string_view AKey, int ACount = 4);
  bool ExchangeAffineVectorValue(TVector3f& AValue, std::string_view AKey, int ACount = 3);
  bool ExchangeColorValue(TVector4f& AValue, std::string_view AKey, int ACount = 4);
  // Storing appends the lines and returns false; loading returns whether the key exists.
  bool ExchangeStrings(std::vector<String>& AList, std::string_view AKey, bool APrefixed);
  bool ExchangeStrings(TStrings& AList, std::string_view AKey, bool APrefixed);
  bool Storing() const;

  // The node's own value.
  bool GetAsBoolean() const;          // true only for "1" or "true" in any case
  Integer GetAsInteger() const;       // -1 when not a number
  Single GetAsFloat() const;          // -1 when not a number
  WideString GetAsWideString() const;
  void SetAsBoolean(bool AValue);
  void SetAsInteger(Integer AValue);
  void SetAsFloat(Single AValue);
  void SetAsWideString(const WideString& AValue);

  // Binary node form: name, value, child count, children. Write never fails; a load that meets
  // a truncated, negative or oversized field leaves the node cleared and returns false.
  bool SaveToStream(TStream* AStream) const;
  bool LoadFromStream(TStream* AStream);
  void SaveToBytes(String& AOut) const;

private:
  friend class TQVRParserEx;
  friend class TQVRParserBinaryReader;

  void Unlink();
  TQVRParserStruct* NodeFor(std::string_view AKey) const;
  TQVRParserStruct* ForceFor(std::string_view AKey);
  template <class TConv, class TValue>
  bool ExchangeConverted(TValue& AValue, std::string_view AKey);
  void SetDocumentTree(TQVRParserEx* ADocument);

  TQVRParserStruct* FParent = nullptr;                // not owned
  TQVRParserEx* FDocument = nullptr;                  // not owned
  std::vector<TQVRParserStruct*> FChildren;           // owned
  String FValue{cParserNoValue};
  String FName;
  Cardinal FScriptHandle = 0;
  int FLine = 0;
};

class TQVRParserEx
{
public:
  TQVRParserEx();
  ~TQVRParserEx();
  TQVRParserEx(const TQVRParserEx&) = delete;
  TQVRParserEx& operator=(const TQVRParserEx&) = delete;

  void Clear();
  int Count() const { return static_cast<int>(FSections.size()); }
  TQVRParserStruct* Section(int AIndex) const;        // nullptr out of range
  // nullptr appends a new empty root; a node of another tree moves here.
  TQVRParserStruct* AddSection(TQVRParserStruct* ANode = nullptr);
  void RemoveSection(TQVRParserStruct* ANode);        // the caller owns it afterwards

  bool Storing() const { return FStoring; }
  void SetStoring(bool AStoring) { FStoring = AStoring; }
  int ErrorLine() const { return FErrorLine; }

  // Text form; SaveToStream sets Storing, loads clear it.
  bool SaveToStream(TStream* AStream);
  bool SaveToFile(const String& AFileName);
  String SaveToText();
  // Binary document form when the stream starts with its magic, else the text form.
  bool LoadFromStream(TStream* AStream);
  // Loads the stream and answers its first section; nullptr for nullptr, a document that does not
  // parse or one without a section.
  TQVRParserStruct* LoadFirstSection(TStream* AStream);
  bool LoadFromFile(const String& AFileName);
  bool LoadFromText(std::string_view AText);
  bool LoadBinaryFromStream(TStream* AStream);
  // The binary document form: magic, section count, sections in the node form.
  bool SaveBinaryToStream(TStream* AStream);

private:
  friend class TQVRParserStruct;
  enum TBinaryResult { brNotBinary, brLoaded, brBroken };
  TBinaryResult ReadBinaryDocument(TStream* AStream);
  void FailLoad(int ALine);

  std::vector<TQVRParserStruct*> FSections;           // owned
  bool FStoring = true;
  int FErrorLine = -1;
};

// Enumerations stored by name: searched from the last name to the first, without regard to case.
Integer EnumIndexOfName(std::span<const char* const> ANames, std::string_view AName, Integer ADefault);
Integer EnumIndexOfName(std::span<const String> ANames, std::string_view AName, Integer ADefault);
Integer EnumIndexOfName(std::span<const std::string_view> ANames, std::string_view AName, Integer ADefault);
// When ANode exists and reads as true, looks its name up; false otherwise.
bool EnumIndexOfTrueNode(std::span<const char* const> ANames, const TQVRParserStruct* ANode, Integer& AIndex);
