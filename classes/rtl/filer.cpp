#include "rtl/filer.h"

#include "rtl/strings.h"

#include <cmath>
#include <cstring>

#include "rtl/class_registry.h"
#include "rtl/codepage.h"
#include "rtl/collection.h"

namespace {

const char* const FilerValueTypeNames[] = {
  "vaNull", "vaList", "vaInt8", "vaInt16", "vaInt32", "vaExtended", "vaString", "vaIdent", "vaFalse", "vaTrue",
  "vaBinary", "vaSet", "vaLString", "vaNil", "vaCollection", "vaSingle", "vaCurrency", "vaDate", "vaWString",
  "vaInt64", "vaUTF8String",
};
static_assert(sizeof(FilerValueTypeNames) / sizeof(FilerValueTypeNames[0]) == vaLastValueType + 1);

constexpr int FilerMaxDepth = 200;
const char FilerSignature[4] = {'T', 'P', 'F', '0'};

bool FilerIsIntegerTag(TValueType A)
{
  return A == vaInt8 || A == vaInt16 || A == vaInt32;
}

}  // namespace

String ValueTypeName(Byte AValueType)
{
  if (AValueType <= vaLastValueType)
    return FilerValueTypeNames[AValueType];
  return "tag " + std::to_string(AValueType);
}

TFiler::TFiler(TStream* AStream, Integer) : FStream(AStream)
{
}

// ---- TWriter

void TWriter::DefineProperty(const String& AName, const TReaderProc&, const TWriterProc& AWriteData, bool AHasData)
{
  if (AHasData && AWriteData) {
    WritePropName(AName);
    AWriteData(*this);
  }
}

void TWriter::DefineBinaryProperty(const String& AName, const TStreamProc&, const TStreamProc& AWriteData, bool AHasData)
{
  if (!AHasData || !AWriteData)
    return;
  WritePropName(AName);
  TMemoryStream Data;
  AWriteData(Data);
  if (Data.Size() > INT32_MAX)
    throw EWriteError("Binary property " + AName + " is larger than 2 GB");
  WriteBinary(Data.Memory(), Integer(Data.Size()));
}

void TWriter::WriteSignature()
{
  Write(FilerSignature, 4);
}

void TWriter::WriteStr(const String& AValue)
{
  if (AValue.size() > 255)
    throw EWriteError("Name longer than 255 characters: " + AValue.substr(0, 40) + "...");
  FStream->WriteByte(Byte(AValue.size()));
  Write(AValue.data(), Integer(AValue.size()));
}

void TWriter::WritePrefix(Byte AFlags, Integer AChildPos)
{
  if (AFlags == 0)
    return;
  FStream->WriteByte(Byte(0xF0 | AFlags));
  if (AFlags & ffChildPos)
    WriteInteger(AChildPos);
}

void TWriter::WriteInteger(Integer AValue)
{
  if (AValue >= -128 && AValue <= 127) {
    WriteValue(vaInt8);
    FStream->WriteValue<int8_t>(int8_t(AValue));
  } else if (AValue >= -32768 && AValue <= 32767) {
    WriteValue(vaInt16);
    FStream->WriteSmallInt(SmallInt(AValue));
  } else {
    WriteValue(vaInt32);
    FStream->WriteInteger(AValue);
  }
}

void TWriter::WriteInteger(Int64 AValue)
{
  if (AValue >= INT32_MIN && AValue <= INT32_MAX) {
    WriteInteger(Integer(AValue));
    return;
  }
  WriteValue(vaInt64);
  FStream->WriteInt64(AValue);
}

void TWriter::WriteFloat(Extended AValue)
{
  WriteValue(vaExtended);
  FStream->WriteExtended(AValue);
}

void TWriter::WriteSingle(Single AValue)
{
  WriteValue(vaSingle);
  FStream->WriteSingle(AValue);
}

void TWriter::WriteCurrency(Double AValue)
{
  WriteValue(vaCurrency);
  FStream->WriteInt64(Int64(std::llround(AValue * 10000.0)));
}

void TWriter::WriteDate(TDateTime AValue)
{
  WriteValue(vaDate);
  FStream->WriteDouble(AValue);
}

void TWriter::WriteString(const String& AValue)
{
  if (AValue.size() <= 255) {
    WriteValue(vaString);
    FStream->WriteByte(Byte(AValue.size()));
  } else {
    if (AValue.size() > size_t(INT32_MAX))
      throw EWriteError("String longer than 2 GB");
    WriteValue(vaLString);
    FStream->WriteInteger(Integer(AValue.size()));
  }
  Write(AValue.data(), Integer(AValue.size()));
}

void TWriter::WriteWideString(const WideString& AValue)
{
  if (AValue.size() > size_t(INT32_MAX / 2))
    throw EWriteError("Wide string longer than 1 G characters");
  WriteValue(vaWString);
  FStream->WriteInteger(Integer(AValue.size()));
  for (char16_t C : AValue)
    FStream->WriteWord(Word(C));
}

void TWriter::WriteUTF8String(const String& AUtf8)
{
  if (AUtf8.size() > size_t(INT32_MAX))
    throw EWriteError("String longer than 2 GB");
  WriteValue(vaUTF8String);
  FStream->WriteInteger(Integer(AUtf8.size()));
  Write(AUtf8.data(), Integer(AUtf8.size()));
}

void TWriter::WriteIdent(const String& AIdent)
{
  if (SameText(AIdent, "False"))
    WriteValue(vaFalse);
  else if (SameText(AIdent, "True"))
    WriteValue(vaTrue);
  else if (SameText(AIdent, "nil"))
    WriteValue(vaNil);
  else if (SameText(AIdent, "Null"))
    WriteValue(vaNull);
  else {
    WriteValue(vaIdent);
    WriteStr(AIdent);
  }
}

void TWriter::WriteBinary(const void* AData, Integer ACount)
{
  WriteValue(vaBinary);
  FStream->WriteInteger(ACount);
  Write(AData, ACount);
}

void TWriter::WriteCollection(const TCollection* AValue)
{
  WriteValue(vaCollection);
  if (AValue != nullptr)
    for (Integer I = 0; I < AValue->Count(); ++I) {
      WriteListBegin();
      const String SavedPath = FPropPath;
      FPropPath.clear();
      WriteProperties(AValue->Items(I));
      FPropPath = SavedPath;
      WriteListEnd();
    }
  WriteListEnd();
}

void TWriter::WritePropName(const String& AName)
{
  WriteStr(FPropPath + AName);
}

void TWriter::WriteProperties(const TPersistent* AInstance)
{
  for (const TPropInfo* P : AInstance->ClassType()->Properties())
    WriteProperty(AInstance, *P);
  const_cast<TPersistent*>(AInstance)->DefineProperties(*this);
}

void TWriter::WriteProperty(const TPersistent* AInstance, const TPropInfo& AProp)
{
  if (AProp.Stored && !AProp.Stored(*AInstance))
    return;
  if (!AProp.Set && AProp.Kind != tkClass)
    return;
  const TPropValue Value = AProp.Get(*AInstance);
  if (AProp.Default && *AProp.Default == Value)
    return;
  switch (AProp.Kind) {
  case tkInteger:
  case tkInt64:
    if (AProp.Kind == tkInt64 && !AProp.Default && std::get<Int64>(Value) == 0)
      return;
    WritePropName(AProp.Name);
    WriteInteger(std::get<Int64>(Value));
    break;
  case tkEnumeration: {
    const Int64 V = std::get<Int64>(Value);
    WritePropName(AProp.Name);
    if (V >= 0 && V < Int64(AProp.Names.size()))
      WriteIdent(AProp.Names[size_t(V)]);
    else
      WriteInteger(V);
    break;
  }
  case tkSet: {
    const Int64 V = std::get<Int64>(Value);
    WritePropName(AProp.Name);
    WriteValue(vaSet);
    for (size_t I = 0; I < AProp.Names.size() && I < 64; ++I)
      if ((uint64_t(V) >> I) & 1u)
        WriteStr(AProp.Names[I]);
    WriteStr(String());
    break;
  }
  case tkFloat: {
    const Extended V = std::get<Extended>(Value);
    if (!AProp.Default && V == 0)
      return;
    WritePropName(AProp.Name);
    if (AProp.FloatType == ftSingle)
      WriteSingle(Single(V));
    else
      WriteFloat(V);
    break;
  }
  case tkString: {
    const String& V = std::get<String>(Value);
    if (!AProp.Default && V.empty())
      return;
    WritePropName(AProp.Name);
    WriteString(V);
    break;
  }
  case tkWString: {
    const WideString& V = std::get<WideString>(Value);
    if (V.empty())
      return;
    WritePropName(AProp.Name);
    WriteWideString(V);
    break;
  }
  case tkClass: {
    TPersistent* Object = std::get<TPersistent*>(Value);
    if (Object == nullptr)
      return;
    if (const TCollection* Collection = dynamic_cast<const TCollection*>(Object)) {
      WritePropName(AProp.Name);
      WriteCollection(Collection);
    } else if (const TComponent* Component = dynamic_cast<const TComponent*>(Object);
               Component != nullptr && AProp.Set) {
      if (Component->Name().empty())
        return;
      WritePropName(AProp.Name);
      WriteIdent(Component->Name());
    } else {
      const String SavedPath = FPropPath;
      FPropPath += AProp.Name + ".";
      WriteProperties(Object);
      FPropPath = SavedPath;
    }
    break;
  }
  }
}

void TWriter::WriteComponent(TComponent* AComponent)
{
  AComponent->SetWritingState(true);
  try {
    WritePrefix(0, 0);
    WriteStr(AComponent->ClassName());
    WriteStr(AComponent->Name());
    const String SavedPath = FPropPath;
    FPropPath.clear();
    WriteProperties(AComponent);
    FPropPath = SavedPath;
    WriteListEnd();
    AComponent->GetChildren([this](TComponent* AChild) { WriteComponent(AChild); }, FRoot);
    WriteListEnd();
  } catch (...) {
    AComponent->SetWritingState(false);
    throw;
  }
  AComponent->SetWritingState(false);
}

void TWriter::WriteRootComponent(TComponent* ARoot)
{
  FRoot = ARoot;
  WriteSignature();
  WriteComponent(ARoot);
}

void TWriter::WriteComponentToStream(TStream* AStream, TComponent* ARoot)
{
  TWriter Writer(AStream);
  Writer.WriteRootComponent(ARoot);
}

// ---- TReader

TReader::~TReader() = default;

void TReader::ValueError(TValueType AFound, const char* AExpected, Int64 AAt)
{
  throw EReadError("Invalid property value: expected " + String(AExpected) + ", found " + ValueTypeName(AFound) +
                   " at offset " + std::to_string(AAt));
}

void TReader::CheckValue(TValueType AExpected, const char* AWhat)
{
  const Int64 At = FStream->Position();
  const TValueType Found = ReadValue();
  if (Found != AExpected)
    ValueError(Found, AWhat, At);
}

TValueType TReader::ReadValue()
{
  const Int64 At = FStream->Position();
  Byte B;
  if (FStream->Read(&B, 1) != 1)
    throw EReadError("Invalid stream format: the data ends at offset " + std::to_string(At) + " where a value was expected");
  if (B > vaLastValueType)
    throw EReadError("Invalid stream format: " + ValueTypeName(B) + " at offset " + std::to_string(At) +
                     " is no value tag");
  return TValueType(B);
}

bool TReader::EndOfList()
{
  const Int64 At = FStream->Position();
  Byte B;
  if (FStream->Read(&B, 1) != 1)
    throw EReadError("Invalid stream format: the data ends at offset " + std::to_string(At) + " where a value was expected");
  FStream->SetPosition(At);
  return B == vaNull;
}

TValueType TReader::NextValue()
{
  const Int64 At = FStream->Position();
  const TValueType Result = ReadValue();
  FStream->SetPosition(At);
  return Result;
}

Integer TReader::ReadLength(Int64 AUnitSize, const char* AWhat)
{
  const Int64 At = FStream->Position();
  const Integer Count = FStream->ReadInteger();
  if (Count < 0 || Int64(Count) * AUnitSize > FStream->BytesLeft())
    throw EReadError("Invalid stream format: " + String(AWhat) + " of length " + std::to_string(Count) +
                     " at offset " + std::to_string(At) + " exceeds the " + std::to_string(FStream->BytesLeft()) +
                     " bytes left");
  return Count;
}

void TReader::ReadSignature()
{
  char Sig[4] = {};
  if (FStream->Read(Sig, 4) != 4 || std::memcmp(Sig, FilerSignature, 4) != 0)
    throw EReadError("Invalid stream format");
}

String TReader::ReadStr()
{
  const Int64 At = FStream->Position();
  Byte Len;
  if (FStream->Read(&Len, 1) != 1 || Len > FStream->BytesLeft())
    throw EReadError("Invalid stream format: a name at offset " + std::to_string(At) + " is cut off");
  return FStream->ReadRawString(Len);
}

void TReader::ReadPrefix(Byte& AFlags, Integer& AChildPos)
{
  AFlags = 0;
  AChildPos = 0;
  const Int64 At = FStream->Position();
  Byte B;
  if (FStream->Read(&B, 1) != 1)
    throw EReadError("Invalid stream format: the data ends at offset " + std::to_string(At));
  if ((B & 0xF0) == 0xF0) {
    AFlags = B & 0x0F;
    if (AFlags & ffChildPos)
      AChildPos = ReadInteger();
  } else
    FStream->SetPosition(At);
}

Integer TReader::ReadInteger()
{
  const Int64 At = FStream->Position();
  const TValueType T = ReadValue();
  switch (T) {
  case vaInt8: return FStream->ReadValue<int8_t>();
  case vaInt16: return FStream->ReadSmallInt();
  case vaInt32: return FStream->ReadInteger();
  default: ValueError(T, "an integer", At);
  }
}

Int64 TReader::ReadInt64()
{
  if (NextValue() == vaInt64) {
    ReadValue();
    return FStream->ReadInt64();
  }
  return ReadInteger();
}

bool TReader::ReadBoolean()
{
  const Int64 At = FStream->Position();
  const TValueType T = ReadValue();
  if (T != vaTrue && T != vaFalse)
    ValueError(T, "a Boolean", At);
  return T == vaTrue;
}

Extended TReader::ReadFloat()
{
  const Int64 At = FStream->Position();
  const TValueType T = NextValue();
  if (FilerIsIntegerTag(T) || T == vaInt64)
    return Extended(ReadInt64());
  ReadValue();
  switch (T) {
  case vaExtended: return FStream->ReadExtended();
  case vaSingle: return FStream->ReadSingle();
  case vaDate: return FStream->ReadDouble();
  case vaCurrency: return Extended(FStream->ReadInt64()) / 10000;
  default: ValueError(T, "a number", At);
  }
}

Single TReader::ReadSingle()
{
  return Single(ReadFloat());
}

Double TReader::ReadCurrency()
{
  CheckValue(vaCurrency, "a currency value");
  return Double(FStream->ReadInt64()) / 10000.0;
}

TDateTime TReader::ReadDate()
{
  CheckValue(vaDate, "a date");
  return FStream->ReadDouble();
}

String TReader::ReadString()
{
  const Int64 At = FStream->Position();
  const TValueType T = ReadValue();
  switch (T) {
  case vaString: {
    Byte Len = FStream->ReadByte();
    if (Len > FStream->BytesLeft())
      throw EReadError("Invalid stream format: a string of length " + std::to_string(Len) + " at offset " +
                       std::to_string(At) + " is cut off");
    return FStream->ReadRawString(Len);
  }
  case vaLString:
    return FStream->ReadRawString(ReadLength(1, "a string"));
  case vaUTF8String:
    return Utf8ToAnsi(FStream->ReadRawString(ReadLength(1, "a UTF-8 string")));
  case vaWString: {
    FStream->SetPosition(At);
    return WideToAnsi(ReadWideString());
  }
  default: ValueError(T, "a string", At);
  }
}

WideString TReader::ReadWideString()
{
  const Int64 At = FStream->Position();
  const TValueType T = NextValue();
  if (T == vaString || T == vaLString)
    return AnsiToWide(ReadString());
  ReadValue();
  if (T == vaUTF8String)
    return Utf8ToWide(FStream->ReadRawString(ReadLength(1, "a UTF-8 string")));
  if (T != vaWString)
    ValueError(T, "a string", At);
  const Integer Count = ReadLength(2, "a wide string");
  WideString Result(size_t(Count), u'\0');
  for (Integer I = 0; I < Count; ++I)
    Result[size_t(I)] = char16_t(FStream->ReadWord());
  return Result;
}

String TReader::ReadIdent()
{
  const Int64 At = FStream->Position();
  const TValueType T = ReadValue();
  switch (T) {
  case vaIdent: return ReadStr();
  case vaFalse: return "False";
  case vaTrue: return "True";
  case vaNil: return "nil";
  case vaNull: return "Null";
  default: ValueError(T, "an identifier", At);
  }
}

std::unique_ptr<TMemoryStream> TReader::ReadBinary()
{
  CheckValue(vaBinary, "binary data");
  const Integer Count = ReadLength(1, "binary data");
  auto Result = std::make_unique<TMemoryStream>();
  Result->SetSize(Count);
  FStream->ReadBuffer(Result->Memory(), Count);
  Result->SetPosition(0);
  return Result;
}

void TReader::SkipValue()
{
  SkipValueAt(0);
}

void TReader::SkipValueAt(int ADepth)
{
  if (ADepth > FilerMaxDepth)
    throw EReadError("Invalid stream format: values nested deeper than " + std::to_string(FilerMaxDepth));
  const Int64 At = FStream->Position();
  const TValueType T = ReadValue();
  auto Skip = [this, At](Int64 ACount) {
    if (ACount > FStream->BytesLeft())
      throw EReadError("Invalid stream format: a value at offset " + std::to_string(At) + " is cut off");
    FStream->Seek(ACount, soCurrent);
  };
  switch (T) {
  case vaNull: case vaFalse: case vaTrue: case vaNil: break;
  case vaList:
    while (!EndOfList())
      SkipValueAt(ADepth + 1);
    ReadValue();
    break;
  case vaInt8: Skip(1); break;
  case vaInt16: Skip(2); break;
  case vaInt32: case vaSingle: Skip(4); break;
  case vaInt64: case vaCurrency: case vaDate: Skip(8); break;
  case vaExtended: Skip(10); break;
  case vaString: case vaIdent: Skip(FStream->ReadByte()); break;
  case vaLString: case vaBinary: case vaUTF8String: Skip(ReadLength(1, "a value")); break;
  case vaWString: Skip(Int64(ReadLength(2, "a wide string")) * 2); break;
  case vaSet:
    while (!ReadStr().empty()) {
    }
    break;
  case vaCollection:
    while (!EndOfList()) {
      if (FilerIsIntegerTag(NextValue()))
        ReadInteger();
      ReadListBegin();
      while (!EndOfList()) {
        ReadStr();
        SkipValueAt(ADepth + 1);
      }
      ReadListEnd();
    }
    ReadListEnd();
    break;
  }
}

void TReader::DefineProperty(const String& AName, const TReaderProc& AReadData, const TWriterProc&, bool)
{
  if (!FPropName.empty() && AReadData && SameText(AName, FPropName)) {
    FPropName.clear();
    AReadData(*this);
  }
}

void TReader::DefineBinaryProperty(const String& AName, const TStreamProc& AReadData, const TStreamProc&, bool)
{
  if (!FPropName.empty() && AReadData && SameText(AName, FPropName)) {
    FPropName.clear();
    std::unique_ptr<TMemoryStream> Data = ReadBinary();
    AReadData(*Data);
  }
}

void TReader::ReadCollection(TCollection* AValue)
{
  AValue->BeginUpdate();
  try {
    AValue->Clear();
    while (!EndOfList()) {
      if (FilerIsIntegerTag(NextValue()))
        ReadInteger();
      TCollectionItem* Item = AValue->Add();
      ReadListBegin();
      while (!EndOfList())
        ReadProperty(Item);
      ReadListEnd();
    }
    ReadListEnd();
  } catch (...) {
    AValue->EndUpdate();
    throw;
  }
  AValue->EndUpdate();
}

void TReader::ReadProperty(TPersistent* AInstance)
{
  const String FullName = ReadStr();
  TPersistent* Target = AInstance;
  size_t Start = 0;
  for (size_t Dot; (Dot = FullName.find('.', Start)) != String::npos; Start = Dot + 1) {
    const String Part = FullName.substr(Start, Dot - Start);
    const TPropInfo* P = Target->ClassType()->FindProperty(Part);
    TPersistent* Next = P != nullptr && P->Kind == tkClass ? std::get<TPersistent*>(P->Get(*Target)) : nullptr;
    if (Next == nullptr)
      throw EFilerError("Error reading " + AInstance->GetNamePath() + "." + FullName + ": Property " + Part +
                        " does not exist");
    Target = Next;
  }
  const String Name = FullName.substr(Start);
  const TPropInfo* P = Target->ClassType()->FindProperty(Name);
  if (P != nullptr && (P->Set || P->Kind == tkClass)) {
    ReadPropValue(Target, *P);
    return;
  }
  FPropName = Name;
  Target->DefineProperties(*this);
  if (!FPropName.empty()) {
    FPropName.clear();
    throw EFilerError("Error reading " + AInstance->GetNamePath() + "." + FullName + ": Property " + Name +
                      " does not exist");
  }
}

void TReader::ReadPropValue(TPersistent* AInstance, const TPropInfo& AProp)
{
  const Int64 At = FStream->Position();
  auto Invalid = [&](const String& AWhy) -> EReadError {
    return EReadError("Error reading " + AInstance->GetNamePath() + "." + AProp.Name + " at offset " +
                      std::to_string(At) + ": " + AWhy);
  };
  switch (AProp.Kind) {
  case tkInteger: {
    const Int64 V = ReadInt64();
    if (V < INT32_MIN || V > INT32_MAX)
      throw Invalid("Invalid property value " + std::to_string(V));
    AProp.Set(*AInstance, TPropValue(V));
    break;
  }
  case tkInt64:
    AProp.Set(*AInstance, TPropValue(ReadInt64()));
    break;
  case tkEnumeration: {
    if (FilerIsIntegerTag(NextValue())) {
      const Integer V = ReadInteger();
      if (V < 0 || V >= Integer(AProp.Names.size()))
        throw Invalid("Invalid property value " + std::to_string(V));
      AProp.Set(*AInstance, TPropValue(Int64(V)));
      break;
    }
    const String Ident = ReadIdent();
    for (size_t I = 0; I < AProp.Names.size(); ++I)
      if (SameText(AProp.Names[I], Ident)) {
        AProp.Set(*AInstance, TPropValue(Int64(I)));
        return;
      }
    throw Invalid("Invalid property value " + Ident);
  }
  case tkSet: {
    CheckValue(vaSet, "a set");
    Int64 Mask = 0;
    for (String Element = ReadStr(); !Element.empty(); Element = ReadStr()) {
      size_t I = 0;
      while (I < AProp.Names.size() && !SameText(AProp.Names[I], Element))
        ++I;
      if (I >= AProp.Names.size() || I >= 64)
        throw Invalid("Invalid property value " + Element);
      Mask |= Int64(uint64_t(1) << I);
    }
    AProp.Set(*AInstance, TPropValue(Mask));
    break;
  }
  case tkFloat:
    AProp.Set(*AInstance, TPropValue(ReadFloat()));
    break;
  case tkString:
    AProp.Set(*AInstance, TPropValue(ReadString()));
    break;
  case tkWString:
    AProp.Set(*AInstance, TPropValue(ReadWideString()));
    break;
  case tkClass: {
    const TValueType T = NextValue();
    TPersistent* Current = std::get<TPersistent*>(AProp.Get(*AInstance));
    if (T == vaCollection) {
      TCollection* Collection = dynamic_cast<TCollection*>(Current);
      if (Collection == nullptr)
        throw Invalid("the property holds no collection");
      ReadValue();
      ReadCollection(Collection);
    } else if (T == vaNil && AProp.Set) {
      ReadValue();
      AProp.Set(*AInstance, TPropValue(static_cast<TPersistent*>(nullptr)));
    } else if (T == vaIdent && AProp.Set) {
      FFixups.push_back({AInstance, &AProp, ReadIdent(), FRoot});
    } else
      ValueError(T, "a collection or a component reference", At);
    break;
  }
  }
}

TComponent* TReader::ReadComponent(TComponent* AComponent)
{
  return ReadComponentAt(AComponent, 0);
}

TComponent* TReader::ReadComponentAt(TComponent* AComponent, int ADepth)
{
  if (ADepth > FilerMaxDepth)
    throw EReadError("Invalid stream format: components nested deeper than " + std::to_string(FilerMaxDepth));
  Byte Flags;
  Integer ChildPos;
  ReadPrefix(Flags, ChildPos);
  const String ClassName = ReadStr();
  const String CompName = ReadStr();
  TComponent* Result = AComponent;
  bool Created = false;
  if (Result == nullptr) {
    if (FOwner != nullptr)
      if (TComponent* Existing = FOwner->FindComponent(CompName); Existing && SameText(Existing->ClassName(), ClassName))
        Result = Existing;
    if (Result == nullptr) {
      const TClass Class = FindClass(ClassName);
      if (!Class->InheritsFrom(&TComponent::StaticClass()))
        throw EFilerError("Invalid stream format: class " + ClassName + " is no component class");
      TPersistent* Made = Class->Create(FOwner);
      Result = dynamic_cast<TComponent*>(Made);
      if (Result == nullptr) {
        delete Made;
        throw EFilerError("Class " + ClassName + " made no component");
      }
      Created = true;
    }
  } else if (!SameText(Result->ClassName(), ClassName))
    throw EFilerError("Invalid stream format: found class " + ClassName + " where " + Result->ClassName() +
                      " was expected");
  try {
    Result->SetLoadingState(true);
    Result->SetReadingState(true);
    FLoaded.push_back(Result);
    if (Created && FParent != nullptr)
      Result->SetParentComponent(FParent);
    if (!CompName.empty() || Result->Name().empty())
      Result->SetName(CompName);
    const int SavedDepth = FDepth;
    FDepth = ADepth;
    try {
      Result->ReadState(*this);
    } catch (...) {
      FDepth = SavedDepth;
      throw;
    }
    FDepth = SavedDepth;
    Result->SetReadingState(false);
  } catch (...) {
    if (Created) {
      std::erase(FLoaded, Result);
      std::erase_if(FFixups, [Result](const TFixup& F) { return F.Instance == Result; });
      delete Result;
    }
    throw;
  }
  return Result;
}

void TReader::ReadData(TComponent* AInstance)
{
  while (!EndOfList())
    ReadProperty(AInstance);
  ReadListEnd();
  TComponent* SavedParent = FParent;
  FParent = AInstance;
  try {
    while (!EndOfList())
      ReadComponentAt(nullptr, FDepth + 1);
  } catch (...) {
    FParent = SavedParent;
    throw;
  }
  FParent = SavedParent;
  ReadListEnd();
}

void TReader::ResolveFixups()
{
  for (const TFixup& F : FFixups) {
    TComponent* Found = nullptr;
    if (F.Root != nullptr)
      Found = SameText(F.Root->Name(), F.Name) ? F.Root : F.Root->FindComponent(F.Name);
    if (Found != nullptr)
      F.Prop->Set(*F.Instance, TPropValue(static_cast<TPersistent*>(Found)));
  }
  FFixups.clear();
}

TComponent* TReader::ReadRootComponent(TComponent* ARoot)
{
  ReadSignature();
  TComponent* Root = ARoot;
  bool Created = false;
  if (Root == nullptr) {
    const Int64 At = FStream->Position();
    Byte Flags;
    Integer ChildPos;
    ReadPrefix(Flags, ChildPos);
    const TClass Class = FindClass(ReadStr());
    FStream->SetPosition(At);
    if (!Class->InheritsFrom(&TComponent::StaticClass()))
      throw EFilerError("Invalid stream format: class " + Class->ClassName() + " is no component class");
    Root = dynamic_cast<TComponent*>(Class->Create(nullptr));
    if (Root == nullptr)
      throw EFilerError("Class " + Class->ClassName() + " made no component");
    Created = true;
  }
  FRoot = Root;
  FOwner = Root;
  FParent = nullptr;
  FLoaded.clear();
  try {
    ReadComponentAt(Root, 0);
    ResolveFixups();
  } catch (...) {
    for (TComponent* C : FLoaded) {
      C->SetReadingState(false);
      C->SetLoadingState(false);
    }
    FLoaded.clear();
    FFixups.clear();
    if (Created)
      delete Root;
    throw;
  }
  const std::vector<TComponent*> Loaded = std::move(FLoaded);
  FLoaded.clear();
  for (TComponent* C : Loaded)
    C->Loaded();
  return Root;
}

TComponent* TReader::ReadComponentFromStream(TStream* AStream, TComponent* ARoot)
{
  TReader Reader(AStream);
  return Reader.ReadRootComponent(ARoot);
}
