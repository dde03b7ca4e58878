// filer.h - the filer value stream: value tags, TWriter and TReader, and component streaming.
// A filer works on a stream it does not own, at the stream's position, one thread at a time.
// Every read checks the tag it finds and every length against the bytes left in the stream: a wrong
// tag raises EReadError, a cut-off or oversized value EReadError, an unknown property or class EFilerError.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "rtl/component.h"
#include "rtl/persistent.h"
#include "rtl/streams.h"

class TCollection;
class TReader;
class TWriter;

enum TValueType : Byte {
  vaNull = 0, vaList = 1, vaInt8 = 2, vaInt16 = 3, vaInt32 = 4, vaExtended = 5, vaString = 6, vaIdent = 7,
  vaFalse = 8, vaTrue = 9, vaBinary = 10, vaSet = 11, vaLString = 12, vaNil = 13, vaCollection = 14,
  vaSingle = 15, vaCurrency = 16, vaDate = 17, vaWString = 18, vaInt64 = 19, vaUTF8String = 20
};
constexpr Byte vaLastValueType = vaUTF8String;

// "vaInt8" etc.; "tag <n>" for a byte that is no value tag.
String ValueTypeName(Byte AValueType);

// Prefix flags of a streamed component (written as 0xF0 | flags before the class name).
constexpr Byte ffInherited = 0x01;
constexpr Byte ffChildPos = 0x02;
constexpr Byte ffInline = 0x04;

using TReaderProc = std::function<void(TReader& AReader)>;
using TWriterProc = std::function<void(TWriter& AWriter)>;
using TStreamProc = std::function<void(TStream& AStream)>;

class TFiler
{
public:
  // ABufSize is accepted for the class library's signature; values go straight to the stream.
  explicit TFiler(TStream* AStream, Integer ABufSize = 4096);
  virtual ~TFiler() = default;
  TFiler(const TFiler&) = delete;
  TFiler& operator=(const TFiler&) = delete;

  // A property beside the published ones: written through AWriteData when AHasData, read through
  // AReadData when the stream holds a property of that name.
  virtual void DefineProperty(const String& AName, const TReaderProc& AReadData, const TWriterProc& AWriteData,
                              bool AHasData) = 0;
  // The same for raw bytes (vaBinary): AWriteData fills a memory stream, AReadData gets one holding the bytes.
  virtual void DefineBinaryProperty(const String& AName, const TStreamProc& AReadData, const TStreamProc& AWriteData,
                                    bool AHasData) = 0;

  TStream* Stream() const { return FStream; }
  TComponent* Root() const { return FRoot; }
  void SetRoot(TComponent* ARoot) { FRoot = ARoot; }

protected:
  TStream* FStream;                      // not owned
  TComponent* FRoot = nullptr;           // not owned
};

class TWriter : public TFiler
{
public:
  explicit TWriter(TStream* AStream, Integer ABufSize = 4096) : TFiler(AStream, ABufSize) {}

  void DefineProperty(const String& AName, const TReaderProc& AReadData, const TWriterProc& AWriteData,
                      bool AHasData) override;
  void DefineBinaryProperty(const String& AName, const TStreamProc& AReadData, const TStreamProc& AWriteData,
                            bool AHasData) override;

  void Write(const void* ABuffer, Integer ACount) { FStream->WriteBuffer(ABuffer, ACount); }
  void WriteValue(TValueType AValue) { FStream->WriteByte(AValue); }
  void WriteSignature();                          // "TPF0"
  void WriteStr(const String& AValue);            // raw: 1-byte length (at most 255 bytes), no tag
  void WritePrefix(Byte AFlags, Integer AChildPos);

  void WriteInteger(Integer AValue);              // the narrowest of vaInt8, vaInt16, vaInt32
  void WriteInteger(Int64 AValue);                // vaInt64 only when it needs more than 32 bits
  void WriteBoolean(bool AValue) { WriteValue(AValue ? vaTrue : vaFalse); }
  void WriteFloat(Extended AValue);               // vaExtended, ten bytes
  void WriteSingle(Single AValue);
  void WriteCurrency(Double AValue);              // vaCurrency: the value times 10000 as Int64
  void WriteDate(TDateTime AValue);
  void WriteString(const String& AValue);         // vaString up to 255 bytes, else vaLString
  void WriteWideString(const WideString& AValue); // vaWString
  void WriteUTF8String(const String& AUtf8);      // vaUTF8String, the bytes as given
  // "False", "True", "nil" and "Null" become their own tags; other text is vaIdent (at most 255 bytes).
  void WriteIdent(const String& AIdent);
  void WriteBinary(const void* AData, Integer ACount);   // vaBinary
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  // vaCollection, then per item a list of its published properties; nullptr writes an empty collection.
  void WriteCollection(const TCollection* AValue);

  void WritePropName(const String& AName);        // with the path of the object being written
  // The published properties (each only when it differs from its default) and the defined ones.
  void WriteProperties(const TPersistent* AInstance);
  // Prefix, class name, name, properties, end, children (GetChildren), end.
  void WriteComponent(TComponent* AComponent);
  // The signature, then AComponent as root.
  void WriteRootComponent(TComponent* ARoot);
  // WriteRootComponent on AStream.
  static void WriteComponentToStream(TStream* AStream, TComponent* ARoot);

private:
  void WriteProperty(const TPersistent* AInstance, const TPropInfo& AProp);
  String FPropPath;
};

class TReader : public TFiler
{
public:
  explicit TReader(TStream* AStream, Integer ABufSize = 4096) : TFiler(AStream, ABufSize) {}
  ~TReader() override;

  void DefineProperty(const String& AName, const TReaderProc& AReadData, const TWriterProc& AWriteData,
                      bool AHasData) override;
  void DefineBinaryProperty(const String& AName, const TStreamProc& AReadData, const TStreamProc& AWriteData,
                            bool AHasData) override;

  void Read(void* ABuffer, Integer ACount) { FStream->ReadBuffer(ABuffer, ACount); }
  TValueType ReadValue();                         // consumes one tag
  TValueType NextValue();                         // the next tag, not consumed
  void ReadSignature();                           // raises EReadError "Invalid stream format" unless "TPF0"
  String ReadStr();                               // raw 1-byte length string
  void ReadPrefix(Byte& AFlags, Integer& AChildPos);
  void SkipValue();                               // one value of any kind, lists and collections whole

  Integer ReadInteger();                          // vaInt8, vaInt16, vaInt32
  Int64 ReadInt64();                              // also vaInt64
  bool ReadBoolean();                             // vaFalse, vaTrue
  Extended ReadFloat();                           // vaExtended, vaSingle, vaDate, vaCurrency, integers
  Single ReadSingle();                            // vaSingle, and any value ReadFloat accepts
  Double ReadCurrency();                          // vaCurrency
  TDateTime ReadDate();                           // vaDate
  // vaString, vaLString; vaWString and vaUTF8String converted to the 8-bit code page.
  String ReadString();
  // vaWString, vaUTF8String; vaString and vaLString converted from the 8-bit code page.
  WideString ReadWideString();
  String ReadIdent();                             // vaIdent; vaFalse, vaTrue, vaNil, vaNull by their names
  // vaBinary into a new memory stream (the caller owns it).
  std::unique_ptr<TMemoryStream> ReadBinary();
  void ReadListBegin() { CheckValue(vaList, "a list"); }
  void ReadListEnd() { CheckValue(vaNull, "the end of a list"); }
  // Peeks one byte: a property name's length byte need not be a value tag.
  bool EndOfList();
  void ReadCollection(TCollection* AValue);       // clears it first

  // One "name value" pair into AInstance: a published property (dotted names reach into object
  // properties) or one the instance defines; raises EFilerError for a name it does not know.
  void ReadProperty(TPersistent* AInstance);
  // Reads a component and its children; with AComponent nullptr the class is found in the registry and
  // the component created with Owner() as owner. Returns the component read.
  TComponent* ReadComponent(TComponent* AComponent);
  // The properties of AInstance, then its children with AInstance as their parent (the body of a
  // component, which TComponent::ReadState reads).
  void ReadData(TComponent* AInstance);
  // The signature and a root component (created from the registry when ARoot is nullptr, then owned by
  // the caller). Component references are resolved and every component read gets Loaded() at the end.
  TComponent* ReadRootComponent(TComponent* ARoot);
  static TComponent* ReadComponentFromStream(TStream* AStream, TComponent* ARoot);

  TComponent* Owner() const { return FOwner; }
  void SetOwner(TComponent* AOwner) { FOwner = AOwner; }
  TComponent* Parent() const { return FParent; }
  void SetParent(TComponent* AParent) { FParent = AParent; }

private:
  // A reference read by name, resolved at the end against the root in force when it was read.
  struct TFixup { TPersistent* Instance; const TPropInfo* Prop; String Name; TComponent* Root; };

  void CheckValue(TValueType AExpected, const char* AWhat);
  [[noreturn]] void ValueError(TValueType AFound, const char* AExpected, Int64 AAt);
  Integer ReadLength(Int64 AUnitSize, const char* AWhat);
  void ReadPropValue(TPersistent* AInstance, const TPropInfo& AProp);
  void ResolveFixups();
  TComponent* ReadComponentAt(TComponent* AComponent, int ADepth);
  void SkipValueAt(int ADepth);

  TComponent* FOwner = nullptr;                   // not owned
  TComponent* FParent = nullptr;                  // not owned
  String FPropName;                               // the property being read, "" once handled
  std::vector<TFixup> FFixups;
  std::vector<TComponent*> FLoaded;               // not owned
  int FDepth = 0;                                 // nesting of the component being read
};
