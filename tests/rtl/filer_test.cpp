/*
 * Checks the binary format of component streams on two levels. First, single values: a table pairs
 * each write call with its exact bytes and its read call, and the same table serves round trips,
 * skipping and every possible cut. Then whole components: TStreamed objects are written, read back
 * and compared as text through Dump, and hand-made streams provoke the error messages. Tests that
 * read components by class name need TRegisterStreamed to have run first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "rtl/class_registry.h"
#include "rtl/collection.h"
#include "rtl/filer.h"
#include "filer_fixture.h"

namespace {

// One value kind: how it is written, the bytes that come out, and how it reads back as text.
struct TValueCase
{
  // Shown in the trace when a case fails, as all cases share the same loop.
  const char* Name;
  std::function<void(TWriter&)> Write;
  // The first byte is the value's type tag; the loops rely on that, so the list must not be empty.
  std::vector<Byte> Bytes;
  std::function<String(TReader&)> Read;
  // Read turns each value into text so that all kinds fit one table and one comparison.
  String Expected;
};

// Keeps the low 8 bits of each number. Values of several bytes have to be spelled out low byte
// first by the caller.
std::vector<Byte> Le(std::initializer_list<int> ABytes)
{
  std::vector<Byte> R;
  for (int B : ABytes)
    R.push_back(Byte(B));
  return R;
}

String Num(Int64 AValue) { return std::to_string(AValue); }
// 17 significant digits are enough to tell any two different doubles apart, so equal text means an
// equal value for Single and Double.
String Flt(Extended AValue) { char B[64]; std::snprintf(B, sizeof B, "%.17Lg", AValue); return B; }
// The number after U+ is decimal, not hex: the letter 0x0416 comes out as U+1046.
String Wide(const WideString& A)
{
  String R;
  for (char16_t C : A)
    R += C < 0x80 ? String(1, char(C)) : "U+" + std::to_string(int(C));
  return R;
}

// Integers take the smallest form that holds them: -128 and 127 fit one byte (tag 2), 128 needs
// two (tag 3), -32769 four (tag 4) and 2 to the 40th eight (tag 19). An Int64 of 5 still shrinks
// to tag 2, so ReadInt64 has to accept the narrow tags as well.
const std::vector<TValueCase>& ValueCases()
{
  // Some bytes worked out: currency is scaled by 10000, so 1.25 is 12500 or 0x30D4, stored as D4
  // 30. The 32-bit -32769 is 0xFFFF7FFF, stored as FF 7F FF FF. A wide string counts 16-bit units
  // and not bytes, so two letters have the length 2 and take four bytes, while the length of a
  // UTF-8 string is in bytes.
  static const std::vector<TValueCase> Cases = {
    {"int8", [](TWriter& W) { W.WriteInteger(-128); }, Le({2, 0x80}), [](TReader& R) { return Num(R.ReadInteger()); }, "-128"},
    {"int8 top", [](TWriter& W) { W.WriteInteger(127); }, Le({2, 0x7F}), [](TReader& R) { return Num(R.ReadInteger()); }, "127"},
    {"int16", [](TWriter& W) { W.WriteInteger(128); }, Le({3, 0x80, 0}), [](TReader& R) { return Num(R.ReadInteger()); }, "128"},
    {"int16 low", [](TWriter& W) { W.WriteInteger(-32768); }, Le({3, 0, 0x80}), [](TReader& R) { return Num(R.ReadInteger()); }, "-32768"},
    {"int32", [](TWriter& W) { W.WriteInteger(-32769); }, Le({4, 0xFF, 0x7F, 0xFF, 0xFF}), [](TReader& R) { return Num(R.ReadInteger()); }, "-32769"},
    {"int64", [](TWriter& W) { W.WriteInteger(Int64(1) << 40); }, Le({19, 0, 0, 0, 0, 0, 1, 0, 0}), [](TReader& R) { return Num(R.ReadInt64()); }, "1099511627776"},
    {"int64 narrow", [](TWriter& W) { W.WriteInteger(Int64(5)); }, Le({2, 5}), [](TReader& R) { return Num(R.ReadInt64()); }, "5"},
    {"extended", [](TWriter& W) { W.WriteFloat(1.0L); }, Le({5, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}), [](TReader& R) { return Flt(R.ReadFloat()); }, "1"},
    {"single", [](TWriter& W) { W.WriteSingle(1.5f); }, Le({15, 0, 0, 0xC0, 0x3F}), [](TReader& R) { return Flt(R.ReadSingle()); }, "1.5"},
    {"currency", [](TWriter& W) { W.WriteCurrency(1.25); }, Le({16, 0xD4, 0x30, 0, 0, 0, 0, 0, 0}), [](TReader& R) { return Flt(R.ReadCurrency()); }, "1.25"},
    {"date", [](TWriter& W) { W.WriteDate(2.5); }, Le({17, 0, 0, 0, 0, 0, 0, 4, 0x40}), [](TReader& R) { return Flt(R.ReadDate()); }, "2.5"},
    {"string", [](TWriter& W) { W.WriteString("ab"); }, Le({6, 2, 'a', 'b'}), [](TReader& R) { return R.ReadString(); }, "ab"},
    {"empty string", [](TWriter& W) { W.WriteString(""); }, Le({6, 0}), [](TReader& R) { return R.ReadString(); }, ""},
    {"wide string", [](TWriter& W) { W.WriteWideString(u"h\u0416"); }, Le({18, 2, 0, 0, 0, 'h', 0, 0x16, 0x04}), [](TReader& R) { return Wide(R.ReadWideString()); }, "hU+1046"},
    {"utf-8 string", [](TWriter& W) { W.WriteUTF8String("ok"); }, Le({20, 2, 0, 0, 0, 'o', 'k'}), [](TReader& R) { return R.ReadString(); }, "ok"},
    {"utf-8 as wide", [](TWriter& W) { W.WriteUTF8String("\xD0\x96"); }, Le({20, 2, 0, 0, 0, 0xD0, 0x96}), [](TReader& R) { return Wide(R.ReadWideString()); }, "U+1046"},
    {"false", [](TWriter& W) { W.WriteBoolean(false); }, Le({8}), [](TReader& R) { return String(R.ReadBoolean() ? "T" : "F"); }, "F"},
    {"true", [](TWriter& W) { W.WriteBoolean(true); }, Le({9}), [](TReader& R) { return String(R.ReadBoolean() ? "T" : "F"); }, "T"},
    {"ident", [](TWriter& W) { W.WriteIdent("alClient"); }, Le({7, 8, 'a', 'l', 'C', 'l', 'i', 'e', 'n', 't'}), [](TReader& R) { return R.ReadIdent(); }, "alClient"},
    {"ident nil", [](TWriter& W) { W.WriteIdent("nil"); }, Le({13}), [](TReader& R) { return R.ReadIdent(); }, "nil"},
    {"binary", [](TWriter& W) { W.WriteBinary("xyz", 3); }, Le({10, 3, 0, 0, 0, 'x', 'y', 'z'}),
     [](TReader& R) { auto M = R.ReadBinary(); return String(reinterpret_cast<char*>(M->Memory()), size_t(M->Size())); }, "xyz"},
    {"list", [](TWriter& W) { W.WriteListBegin(); W.WriteInteger(1); W.WriteString("s"); W.WriteListEnd(); }, Le({1, 2, 1, 6, 1, 's', 0}),
     [](TReader& R) {
       // The calls follow the order in which the list was written. EndOfList only looks at the
       // closing zero byte, and ReadListEnd is what consumes it.
       String S;
       R.ReadListBegin();
       S += Num(R.ReadInteger());
       S += R.ReadString();
       S += R.EndOfList() ? "." : "?";
       R.ReadListEnd();
       return S;
     }, "1s."},
    {"empty collection", [](TWriter& W) { W.WriteCollection(nullptr); }, Le({14, 0}), [](TReader& R) { R.SkipValue(); return String("skipped"); }, "skipped"},
  };
  return Cases;
}

// The size is passed explicitly because the streams are full of zero bytes, which would end a C
// string early.
String Bytes(const TMemoryStream& S) { return String(reinterpret_cast<const char*>(S.Memory()), size_t(S.Size())); }

}  // namespace

TEST(TFiler, WritesAndReadsBackEveryValueKind)
{
  for (const TValueCase& C : ValueCases()) {
    SCOPED_TRACE(C.Name);
    TMemoryStream S;
    TWriter W(&S);
    C.Write(W);
    EXPECT_EQ(Bytes(S), String(C.Bytes.begin(), C.Bytes.end()));
    S.SetPosition(0);
    TReader R(&S);
    EXPECT_EQ(R.NextValue(), TValueType(C.Bytes[0]));
    // NextValue must leave the tag in place, or the read that follows would start one byte too
    // late.
    EXPECT_EQ(S.Position(), 0);
    EXPECT_EQ(C.Read(R), C.Expected);
    EXPECT_EQ(S.Position(), S.Size());
    S.SetPosition(0);
    // Skipping has to consume exactly as many bytes as reading; otherwise all that follows in a
    // stream would be misread.
    R.SkipValue();
    EXPECT_EQ(S.Position(), S.Size());
  }
}

TEST(TFiler, ReportsEveryCutOffValueAsAReadError)
{
  for (const TValueCase& C : ValueCases()) {
    // Goes through every proper prefix, from no bytes at all up to all but the last one, so that a
    // cut inside the tag, the length or the data is covered.
    for (size_t Keep = 0; Keep < C.Bytes.size(); ++Keep) {
      SCOPED_TRACE(String(C.Name) + " cut to " + std::to_string(Keep));
      TStringStream S(String(C.Bytes.begin(), C.Bytes.begin() + Keep));
      TReader R(&S);
      EXPECT_THROW(C.Read(R), EReadError);
      // The failed read may have stopped anywhere, so skipping starts again from the tag.
      S.SetPosition(0);
      EXPECT_THROW(R.SkipValue(), EReadError);
    }
  }
}

TEST(TFiler, StringsPickTheirTagByLength)
{
  // A length of 255 still fits one byte: 1 tag + 1 length + 255 = 257. From 256 on the length
  // takes four bytes: 1 + 4 + 256 = 261.
  struct TCase { size_t Length; Byte Tag; Int64 Size; };
  for (const TCase& C : {TCase{255, vaString, 257}, TCase{256, vaLString, 261}}) {
    TMemoryStream S;
    TWriter W(&S);
    W.WriteString(String(C.Length, 'q'));
    EXPECT_EQ(S.Memory()[0], C.Tag);
    EXPECT_EQ(S.Size(), C.Size);
    S.SetPosition(0);
    TReader R(&S);
    EXPECT_EQ(R.ReadString(), String(C.Length, 'q'));
  }
}

TEST(TFiler, RefusesWrongTagsAndHugeLengthsWithClearMessages)
{
  // A well-formed string where an integer is asked for. The message gives the offset of the tag,
  // so the reader has to remember where the value began.
  TStringStream Ints(String("\x06\x01x", 3));
  TReader R(&Ints);
  try {
    R.ReadInteger();
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), "Invalid property value: expected an integer, found vaString at offset 0");
  }
  // The length bytes FF FF FF 7F make 2147483647, while only 3 of the 8 bytes remain after the tag
  // and length. The length is therefore compared with what is left in the stream.
  TStringStream Huge(String("\x0C\xFF\xFF\xFF\x7F" "abc", 8));
  TReader H(&Huge);
  try {
    H.ReadString();
    FAIL();
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), "Invalid stream format: a string of length 2147483647 at offset 1 exceeds the 3 bytes left");
  }
  // The first two have lengths with the top bit set, 0x80000000 and 0xFFFFFFFE, which turn
  // negative as signed 32-bit numbers. The other two consist of a lone tag byte that cannot be
  // skipped.
  for (const String& Bad : {String("\x12\x00\x00\x00\x80", 5), String("\x0A\xFE\xFF\xFF\xFF", 5), String("\x15", 1),
                            String("\xFF", 1)}) {
    TStringStream S(Bad);
    TReader B(&S);
    EXPECT_THROW(B.SkipValue(), EReadError);
  }
  // Each byte opens a list inside the one before it, so a reader that recursed without a limit
  // would go 100000 levels deep.
  String Deep(100000, char(vaList));
  TStringStream DeepStream(Deep);
  TReader D(&DeepStream);
  EXPECT_THROW(D.SkipValue(), EReadError);   // nesting is bounded, not the stack
  // Differs from the expected TPF0 in its last character only, so all four have to be compared.
  TStringStream Sig("TPF1");
  TReader SR(&Sig);
  EXPECT_THROW(SR.ReadSignature(), EReadError);
}

// ---- component streaming

namespace {

// Puts everything a stream should carry into one line of text, so that two components can be
// compared and a difference read off directly. A buddy appears by name only: the copy has other
// addresses, and following the pointer would never end, as a child's buddy may be its own owner.
String Dump(const TStreamed& C)
{
  String S = C.Name() + "{" + std::to_string(C.Count()) + "," + std::to_string(C.Big()) + "," +
             (C.Enabled() ? "on" : "off") + "," + std::to_string(int(C.Shade())) + "," + std::to_string(C.Flags().Bytes()[0]) +
             "," + Flt(C.Ratio()) + "," + Flt(C.Scale()) + "," + C.Caption() + "," + Wide(C.Hint()) + ",font " +
             C.Font()->Name() + "/" + std::to_string(C.Font()->Size()) + ",buddy " +
             (C.Buddy() ? C.Buddy()->Name() : "-") + ",blob " + C.Blob + ",note " + C.Note + ",tag " +
             std::to_string(C.Tag()) + ",items";
  for (Integer I = 0; I < C.Items()->Count(); ++I) {
    auto* Item = static_cast<TStreamItem*>(C.Items()->Items(I));
    S += " " + Item->Caption() + "/" + std::to_string(Item->Width());
  }
  S += ",children";
  // Children are dumped in the order they are owned, so a change of order shows up as a difference
  // too.
  for (Integer I = 0; I < C.ComponentCount(); ++I)
    if (auto* Child = dynamic_cast<TStreamed*>(C.Components(I)))
      S += " [" + Dump(*Child) + "]";
  return S + "}";
}

}  // namespace

TEST(TFiler, RoundTripsAComponentWithEveryKindOfPublishedProperty)
{
  static TRegisterStreamed Registered;
  TStreamed Source(nullptr);
  // From here on each property gets a value other than its default; one left at its default would
  // not be written, and its round trip would prove nothing.
  Source.SetName("Root");
  Source.SetCount(-300);
  Source.SetBig(Int64(1) << 40);
  Source.SetEnabled(false);
  Source.SetShade(shNone);
  Source.SetFlags({flA, flC});
  Source.SetRatio(0.1);
  Source.SetScale(2.5f);
  // Longer than 255 characters, so it goes out with the four-byte length.
  Source.SetCaption(String(300, 'c'));
  Source.SetHint(u"\u041F\u0440\u0438");
  Source.SetTag(42);
  Source.Font()->SetSize(12);
  // Starts with a zero byte, so the length has to be given; it also shows that binary data is not
  // cut at a zero.
  Source.Blob = String("\0\1\2", 3);
  Source.Note = "remember";
  for (const char* Caption : {"first", "second"})
    static_cast<TStreamItem*>(Source.Items()->Add())->SetCaption(Caption);
  static_cast<TStreamItem*>(Source.Items()->Items(1))->SetWidth(7);
  auto* Child = new TStreamed(&Source);
  Child->SetName("Child");
  // One reference points up to the root and the other to a sibling, so names have to be resolved
  // both for the root itself and among its children.
  Child->SetBuddy(&Source);
  auto* Other = new TStreamed(&Source);
  Other->SetName("Other");
  Other->SetBuddy(Child);

  TMemoryStream S;
  TWriter::WriteComponentToStream(&S, &Source);
  S.SetPosition(0);
  // With no instance passed in, the reader creates the root from the class name in the stream. The
  // caller owns the result, and freeing it frees the children.
  std::unique_ptr<TComponent> Read(TReader::ReadComponentFromStream(&S, nullptr));
  EXPECT_EQ(S.Position(), S.Size());
  auto* Copy = dynamic_cast<TStreamed*>(Read.get());
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Dump(*Copy), Dump(Source));
  // Loaded must run once, while csLoading is still set, and no state flag may be left afterwards.
  EXPECT_EQ(Copy->LoadedCalls, 1);
  EXPECT_TRUE(Copy->LoadingWhileRead);
  EXPECT_TRUE(Copy->ComponentState().Empty());
  // The reference must lead to the copy's own child and not back to the one in Source.
  EXPECT_EQ(static_cast<TStreamed*>(Copy->FindComponent("Other"))->Buddy(), Copy->FindComponent("Child"));
}

TEST(TFiler, WritesOnlyPropertiesThatDifferFromTheirDefaults)
{
  static TRegisterStreamed Registered;
  TStreamed Plain(nullptr);
  TMemoryStream S;
  // The 25 bytes expected below add up as 4 for the signature, 10 for the class name with its
  // length, 1 for the empty name, 8 for the name Items with the tag and end of an empty
  // collection, and 2 closing zeros.
  TWriter::WriteComponentToStream(&S, &Plain);
  // Signature, class name, empty name, the collection (always written), end of properties, end of children.
  EXPECT_EQ(Bytes(S), String("TPF0\x09TStreamed\x00\x05Items\x0E\x00\x00\x00", 4 + 10 + 1 + 8 + 2));
}

TEST(TFiler, ReportsUnknownPropertiesClassesAndCutOffComponents)
{
  static TRegisterStreamed Registered;
  // Puts a header of 19 bytes in front of the body: signature, class name and the name Root. That
  // explains offset 25 in the messages: 19, plus 6 for a five-letter property name with its
  // length, is where the value's tag stands.
  auto Stream = [](const String& ABody) { return String("TPF0\x09TStreamed\x04Root", 4 + 10 + 5) + ABody; };
  struct TCase { const char* Name; String Body; const char* Message; };
  // Each message names the full path from the root, so nested properties can be found. The
  // out-of-range case holds an Int64 of 2 to the 32nd, which the 32-bit Count must refuse and not
  // truncate. In the last body the leading zero ends Root's own properties, so what follows is
  // read as a child. Some literals are split after the length byte because the next letter, such
  // as F or C, would count as a hex digit.
  const TCase Cases[] = {
    {"unknown property", String("\x04Gone\x02\x01\x00\x00", 8), "Error reading Root.Gone: Property Gone does not exist"},
    {"unknown sub-property", String("\x09" "Font.Gone" "\x02\x01\x00\x00", 13), "Error reading Root.Font.Gone: Property Gone does not exist"},
    {"bad enumeration", String("\x05Shade\x07\x03shX\x00\x00", 13), "Error reading Root.Shade at offset 25: Invalid property value shX"},
    {"bad set element", String("\x05" "Flags\x0B\x03" "flZ\x00\x00\x00", 14), "Error reading Root.Flags at offset 25: Invalid property value flZ"},
    {"integer out of range", String("\x05" "Count\x13\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00", 17), "Error reading Root.Count at offset 25: Invalid property value 4294967296"},
    {"unknown child class", String("\x00\x06TThing\x01x\x00\x00\x00", 13), "Class TThing not found"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TStringStream S(Stream(C.Body));
    try {
      // Held by a smart pointer so that a component read against expectation is still freed before
      // the failure is reported.
      std::unique_ptr<TComponent> R(TReader::ReadComponentFromStream(&S, nullptr));
      FAIL() << "read";
    } catch (const EStreamError& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
  }

  TStreamed Source(nullptr);
  Source.SetName("Root");
  Source.SetCaption("abc");
  Source.Blob = "blob";
  // An unnamed child, owned by Source, so that cuts also fall inside a nested component.
  new TStreamed(&Source);
  TMemoryStream Full;
  TWriter::WriteComponentToStream(&Full, &Source);
  const String Whole = Bytes(Full);
  // Starts with the empty stream and ends one byte short of the whole, where only the final end
  // mark is missing.
  for (size_t Keep = 0; Keep < Whole.size(); ++Keep) {
    SCOPED_TRACE(Keep);
    TStringStream S(Whole.substr(0, Keep));
    // Reading into an existing component, fresh for every cut so that nothing from the previous
    // attempt remains. It lives on the stack, so a failed read must leave it to the caller and not
    // free it.
    TStreamed Target(nullptr);
    EXPECT_THROW(TReader::ReadComponentFromStream(&S, &Target), EStreamError);
    // The loading state has to be cleared on the error path too, or the component would go on
    // behaving as if it were still being read.
    EXPECT_FALSE(Target.ComponentState().Contains(csLoading));
  }
}
