/*
 * Checks the binary archive format and the objects saved in it, from single tagged values to
 * nested lists, clones and files. Small classes supply the content; their WriteToFiler and
 * ReadFromFiler must handle the same fields in the same order, since values carry tags but no
 * names. Expected archives are spelled out with Bytes or produced by Written, which runs a real
 * writer over a string stream. Tests that load a list register the classes first, because the
 * loader finds an item's class by name.
 */
#include "qvrbase/core/persistent_objects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "platform/paths.h"
#include "rtl/class_registry.h"
#include "test_support.h"

namespace {

// A persistent object with one integer value and an archive version.
class TArchiveA : public TPersistentObject
{
public:
  static const TMetaClass& StaticClass()
  {
    static const TMetaClass Meta("TArchiveA", &TPersistentObject::StaticClass(), FactoryOf<TArchiveA>());
    return Meta;
  }
  TClass ClassType() const override { return &StaticClass(); }
  void WriteToFiler(TVirtualWriter& AWriter) const override
  {
    AWriter.WriteInteger(0);
    AWriter.WriteInteger(Value);
  }
  void ReadFromFiler(TVirtualReader& AReader) override
  {
    const Integer Version = AReader.ReadInteger();
    if (Version != 0)
      RaiseFilerException(Version);
    Value = AReader.ReadInteger();
  }
  Integer Value = 0;
};

class TArchiveB : public TPersistentObject
{
public:
  static const TMetaClass& StaticClass()
  {
    static const TMetaClass Meta("TArchiveB", &TPersistentObject::StaticClass(), FactoryOf<TArchiveB>());
    return Meta;
  }
  TClass ClassType() const override { return &StaticClass(); }
  // SaveToString puts these four characters before the body and LoadFromString compares them; as
  // an item of a list the object is written without them.
  String FileSignature() const override { return "ARCB"; }
  void WriteToFiler(TVirtualWriter& AWriter) const override
  {
    AWriter.WriteString(Text);
    AWriter.WriteFloat(Number);
    AWriter.WriteBoolean(Flag);
  }
  void ReadFromFiler(TVirtualReader& AReader) override
  {
    Text = AReader.ReadString();
    Number = AReader.ReadFloat();
    Flag = AReader.ReadBoolean();
  }
  String Text;
  Extended Number = 0;
  bool Flag = false;
};

// Counts its live instances, so that a test sees what a failed load left behind.
class TArchiveCounted : public TArchiveA
{
public:
  static const TMetaClass& StaticClass()
  {
    static const TMetaClass Meta("TArchiveCounted", &TArchiveA::StaticClass(), FactoryOf<TArchiveCounted>());
    return Meta;
  }
  TClass ClassType() const override { return &StaticClass(); }
  TArchiveCounted() { ++Live; }
  // Being virtual, it also runs when an object is freed through a TPersistentObject pointer, which
  // keeps Live right.
  ~TArchiveCounted() override { --Live; }
  static inline int Live = 0;
};

struct TRegisterArchiveClasses
{
  TRegisterArchiveClasses()
  {
    RegisterClasses({&TArchiveA::StaticClass(), &TArchiveB::StaticClass(), &TPersistentObjectList::StaticClass(),
                     &TArchiveCounted::StaticClass()});
  }
};

// Appending char by char keeps zero bytes, at which a plain C string would end.
String Bytes(std::initializer_list<int> AValues)
{
  String S;
  for (int V : AValues)
    S.push_back(static_cast<char>(V));
  return S;
}

template <class TWrite>
String Written(TWrite AWrite)
{
  TStringStream S;
  TBinaryWriter W(&S);
  AWrite(W);
  return S.DataString();
}

} // namespace

TEST(TBinaryWriter, UsesTheNarrowestTagForIntegersAndStrings)
{
  // 127 is the largest value for tag 2 with one signed byte. 128 moves to tag 3 with two bytes,
  // low byte first, and -32769 to tag 4: 0xFFFF7FFF is stored as FF 7F FF FF.
  EXPECT_EQ(Written([](TBinaryWriter& W) { W.WriteInteger(127); }), Bytes({2, 127}));
  EXPECT_EQ(Written([](TBinaryWriter& W) { W.WriteInteger(128); }), Bytes({3, 128, 0}));
  EXPECT_EQ(Written([](TBinaryWriter& W) { W.WriteInteger(-32769); }), Bytes({4, 0xFF, 0x7F, 0xFF, 0xFF}));
  // Up to 255 characters cost a tag and one length byte, 2 + 255 = 257; one character more needs
  // tag 12 with a four-byte length, 5 + 256 = 261.
  EXPECT_EQ(Written([](TBinaryWriter& W) { W.WriteString(String(255, 'x')); }).size(), 257u);
  const String Long = Written([](TBinaryWriter& W) { W.WriteString(String(256, 'x')); });
  EXPECT_EQ(Long.size(), 261u);
  EXPECT_EQ(Long[0], 12);
  EXPECT_EQ(Written([](TBinaryWriter& W) { W.WriteString(""); }), Bytes({6, 0}));
  EXPECT_EQ(Written([](TBinaryWriter& W) { W.WriteFloat(1.5L); }).size(), 11u);
  EXPECT_EQ(Written([](TBinaryWriter& W) { W.WriteBoolean(true); W.WriteListBegin(); W.WriteListEnd(); }), Bytes({9, 1, 0}));
}

TEST(TBinaryReader, ReadsEveryTagItAcceptsAndRejectsTheOthers)
{
  // Values follow one another without separators, so a read that takes too few or too many bytes
  // spoils those after it. Tag 18 counts UTF-16 units (2 units in 4 bytes), tag 20 counts UTF-8
  // bytes.
  TStringStream S(Bytes({2, 0xFE, 3, 0x00, 0x80, 4, 1, 0, 0, 0, 8, 9, 6, 2, 'h', 'i', 12, 1, 0, 0, 0, 'L', 18, 2, 0, 0, 0,
                         0x16, 0x04, 'A', 0, 20, 3, 0, 0, 0, 0xD0, 0x96, 'z', 1, 0}));
  TBinaryReader R(&S);
  EXPECT_EQ(R.ReadInteger(), -2);
  EXPECT_EQ(R.ReadInteger(), -32768);
  EXPECT_EQ(R.ReadInteger(), 1);
  EXPECT_FALSE(R.ReadBoolean());
  EXPECT_TRUE(R.ReadBoolean());
  EXPECT_EQ(R.NextValue(), vaString);
  EXPECT_EQ(R.ReadString(), "hi");
  EXPECT_EQ(R.ReadString(), "L");
  EXPECT_EQ(R.ReadString(), "\xC6" "A");          // U+0416 in Windows-1251
  EXPECT_EQ(R.ReadString(), "\xC6" "z");
  R.ReadListBegin();
  EXPECT_TRUE(R.EndOfList());
  R.ReadListEnd();

  TStringStream Wrong(Bytes({9}));
  TBinaryReader W(&Wrong);
  try {
    W.ReadInteger();
    ADD_FAILURE();
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), "TBinaryReader, read type error");
  }
}

TEST(TBinaryReader, FailsCleanlyOnTruncatedAndOversizedValues)
{
  enum TRead { rdInteger, rdString, rdFloat, rdBoolean };
  struct TCase
  {
    const char* Name;
    String Bytes;
    TRead Read;
  };
  // Lengths are stored low byte first: FF FF FF 7F is 2147483647 and FF FF FF FF is -1. The wide
  // count 0x3FFFFFFF doubles to 0x7FFFFFFE bytes, which still fits a signed 32-bit size, so it has
  // to fail against the data left.
  const TCase Cases[] = {
    {"no tag", Bytes({}), rdString},
    {"no tag for an integer", Bytes({}), rdInteger},
    {"short 16-bit integer", Bytes({3, 1}), rdInteger},
    {"short 32-bit integer", Bytes({4, 1, 0, 0}), rdInteger},
    {"short string past the end", Bytes({6, 10, 'a'}), rdString},
    {"short string without its length", Bytes({6}), rdString},
    {"long string past the end", Bytes({12, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}), rdString},
    {"long string with a negative length", Bytes({12, 0xFF, 0xFF, 0xFF, 0xFF}), rdString},
    {"long string with a cut length", Bytes({12, 1, 0}), rdString},
    {"wide string past the end", Bytes({18, 0xFF, 0xFF, 0xFF, 0x3F}), rdString},
    {"wide string with a negative count", Bytes({18, 0xFF, 0xFF, 0xFF, 0xFF}), rdString},
    {"UTF-8 string past the end", Bytes({20, 100, 0, 0, 0, 'a'}), rdString},
    {"short float", Bytes({5, 1, 2, 3}), rdFloat},
    {"no tag for a Boolean", Bytes({}), rdBoolean},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TStringStream S(C.Bytes);
    TBinaryReader R(&S);
    try {
      switch (C.Read) {
        case rdInteger: R.ReadInteger(); break;
        case rdString: R.ReadString(); break;
        case rdFloat: R.ReadFloat(); break;
        case rdBoolean: R.ReadBoolean(); break;
      }
      ADD_FAILURE() << "no exception";
    } catch (const EReadError& E) {
      // The tag itself is right: what fails is the data after it.
      EXPECT_EQ(String(E.Message()).find("read type error"), String::npos) << E.Message();
    }
  }
  // One list mark more than the limit, with a byte present for each call of the loop, so the
  // failure comes from the depth and not from the end of the data.
  String Deep(TBinaryReader::cMaxListDepth + 1, char(vaList));
  TStringStream S(Deep);
  TBinaryReader R(&S);
  EXPECT_THROW(
    for (int I = 0; I <= TBinaryReader::cMaxListDepth; ++I) R.ReadListBegin(), EReadError);
}

TEST(ArchiveUtf8ToWide, DecodesByTheLeadByteAndNeverReadsPastTheText)
{
  EXPECT_EQ(ArchiveUtf8ToWide("a\xD0\x96"), u"a\u0416");
  EXPECT_EQ(ArchiveUtf8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  // E2 announces three bytes and two are left: the cut sequence gives a single replacement
  // character. F8 announces five, and the five bytes together give one.
  EXPECT_EQ(ArchiveUtf8ToWide("ab\xE2\x82"), u"ab\uFFFD");
  EXPECT_EQ(ArchiveUtf8ToWide("\xF8\x88\x80\x80\x80"), u"\uFFFD");
  EXPECT_EQ(ArchiveUtf8ToWide(""), u"");
}

TEST(TPersistentObjectList, ArchivesMixedClassesByNameAtFirstSightAndByIndexAfterwards)
{
  TRegisterArchiveClasses Registered;
  TArchiveA A1, A2;
  A1.Value = 5;
  A2.Value = 300;
  TArchiveB B;
  B.Text = "bee";
  B.Number = 0.25L;
  B.Flag = true;
  TPersistentObjectList List;
  List.Add(&A1);
  List.Add(nullptr);
  List.Add(&B);
  List.Add(&A2);
  const String Archive = List.SaveToString();
  // After version 0 (2 0) and the list mark come the entries. A2 repeats a known class, so it
  // starts with class index 0 (2 0), then has its own version 0 and 300 as 3 44 1, since 44 + 256
  // = 300. A null entry is 8 followed by the integer 0, and the last 0 ends the list.
  const String Expected = Bytes({2, 0, 1}) + Bytes({6, 9}) + "TArchiveA" + Bytes({2, 0, 2, 5}) + Bytes({8, 2, 0}) +
                          Bytes({6, 9}) + "TArchiveB" +
                          Written([&](TBinaryWriter& W) { B.WriteToFiler(W); }) + Bytes({2, 0}) + Bytes({2, 0, 3, 44, 1}) +
                          Bytes({0});
  EXPECT_EQ(Archive, Expected);

  TPersistentObjectList Back;
  Back.LoadFromString(Archive);
  ASSERT_EQ(Back.Count(), 4);
  EXPECT_EQ(Back.Items(1), nullptr);
  EXPECT_EQ(dynamic_cast<TArchiveA&>(*Back.Items(0)).Value, 5);
  EXPECT_EQ(dynamic_cast<TArchiveA&>(*Back.Items(3)).Value, 300);
  EXPECT_EQ(dynamic_cast<TArchiveB&>(*Back.Items(2)).Text, "bee");
  EXPECT_EQ(dynamic_cast<TArchiveB&>(*Back.Items(2)).Number, 0.25L);
  EXPECT_EQ(Back.SaveToString(), Archive);
  Back.Clean();
}

TEST(TPersistentObjectList, RejectsBrokenListArchivesAndKeepsWhatWasRead)
{
  TRegisterArchiveClasses Registered;
  struct TCase
  {
    String Bytes;
    String Message;
  };
  // In the third row a TArchiveA with value 7 takes class index 0, so the index 1 after it names
  // no class yet. In the fourth an entry tagged 8 carries 5, where a null entry has 0. The last
  // two rows stop before the list's end mark and before the item's value.
  const TCase Cases[] = {
    {Bytes({2, 1, 1, 0}), "TPersistentObjectList : unknown archive version 1"},
    {Bytes({2, 0, 1, 2, 0, 0}), "Broken ObjectList archive"},                      // index before any class
    {Bytes({2, 0, 1, 6, 9}) + "TArchiveA" + Bytes({2, 0, 2, 7, 2, 1, 0}), "Broken ObjectList archive"},
    {Bytes({2, 0, 1, 8, 2, 5, 0}), "Broken ObjectList archive"},                   // a pointer from another run
    {Bytes({2, 0, 1, 5}), "Broken ObjectList archive"},                            // a float is no entry
    {Bytes({2, 0, 1, 6, 7}) + "Unknown" + Bytes({0}), "Class Unknown not found"},
    {Bytes({2, 0, 1, 6, 9}) + "TArchiveA" + Bytes({2, 3, 2, 7, 0}), "TArchiveA : unknown archive version 3"},
    {Bytes({2, 0, 1, 6, 9}) + "TArchiveA" + Bytes({2, 0, 2, 7}), "Stream read error"},    // truncated
    {Bytes({2, 0, 1, 6, 9}) + "TArchiveA" + Bytes({2, 0}), "Stream read error"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Message);
    TPersistentObjectList List;
    try {
      List.LoadFromString(C.Bytes);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), C.Message);
    }
    // Items read before the error are still in the list and belong to the caller.
    List.Clean();
  }
  TPersistentObjectList Partial;
  EXPECT_THROW(Partial.LoadFromString(Bytes({2, 0, 1, 6, 9}) + "TArchiveA" + Bytes({2, 0, 2, 7, 2, 1, 0})), Exception);
  ASSERT_EQ(Partial.Count(), 1);
  EXPECT_EQ(dynamic_cast<TArchiveA&>(*Partial.Items(0)).Value, 7);
  Partial.Clean();

  // Lists of lists nest only so deep.
  String Nested;
  // Each piece opens a list whose first entry is another list, and names the class anew, so no
  // level needs a class index from the one around it.
  for (int I = 0; I < 300; ++I)
    Nested += Bytes({2, 0, 1, 6, 21}) + "TPersistentObjectList";
  TPersistentObjectList Deep;
  EXPECT_THROW(Deep.LoadFromString(Nested), EReadError);
  Deep.Clean();
}

TEST(TPersistentObjectList, AFailedNestedLoadFreesWhatItMadeAtEveryDepth)
{
  TRegisterArchiveClasses Registered;
  // [ [ [c] ], [ [ [c, c] ] ] ]: the second item's archive is cut before its own list ends.
  auto Chain = [](int ADepth, int ACounted) {
    // Top is the first level, so the loop starts at 1: Chain(3, 2) adds two more lists and puts
    // both counted objects into the innermost. The caller has to free the tree.
    auto* Top = new TPersistentObjectList();
    TPersistentObjectList* L = Top;
    for (int I = 1; I < ADepth; ++I) {
      auto* Next = new TPersistentObjectList();
      L->Add(Next);
      L = Next;
    }
    for (int I = 0; I < ACounted; ++I)
      L->Add(new TArchiveCounted());
    return Top;
  };
  TPersistentObjectList Outer;
  Outer.Add(Chain(2, 1));
  Outer.Add(Chain(3, 2));
  const String Archive = Outer.SaveToString();
  // FreeObjectTree leaves the stale pointers in Outer, so Clear has to follow before anything uses
  // its items.
  for (int I = Outer.Count() - 1; I >= 0; --I)
    FreeObjectTree(Outer.Items(I));
  Outer.Clear();
  ASSERT_EQ(TArchiveCounted::Live, 0);

  // The archive closes with one end mark per open list. Cutting 2 bytes removes those of Outer and
  // of the second item, cutting 3 also that of the list inside it; cutting 1 would leave the
  // second item whole.
  for (const size_t Cut : {size_t(2), size_t(3)}) {
    SCOPED_TRACE(Cut);
    TPersistentObjectList Back;
    EXPECT_THROW(Back.LoadFromString(Archive.substr(0, Archive.size() - Cut)), Exception);
    ASSERT_EQ(Back.Count(), 1);                    // the first item was whole and stays
    // The one left belongs to the first item; those made for the second before the cut must be
    // gone again.
    EXPECT_EQ(TArchiveCounted::Live, 1);
    FreeObjectTree(Back.Items(0));
    Back.Clear();
    EXPECT_EQ(TArchiveCounted::Live, 0);
  }
}

TEST(TPersistentObject, ChecksTheSignatureAndCopiesThroughAnArchive)
{
  TArchiveB B;
  B.Text = "text";
  B.Flag = true;
  const String Archive = B.SaveToString();
  EXPECT_EQ(Archive.substr(0, 4), "ARCB");
  TArchiveB Back;
  Back.LoadFromString(Archive);
  EXPECT_EQ(Back.Text, "text");
  try {
    Back.LoadFromString("ARCX" + Archive.substr(4));
    ADD_FAILURE();
  } catch (const EInvalidFileSignature& E) {
    EXPECT_EQ(E.Message(), "Invalid file signature");
  }
  EXPECT_THROW(Back.LoadFromString("AR"), EInvalidFileSignature);
  std::unique_ptr<TPersistentObject> Clone = B.CreateClone();
  ASSERT_NE(dynamic_cast<TArchiveB*>(Clone.get()), nullptr);
  EXPECT_EQ(dynamic_cast<TArchiveB&>(*Clone).Text, "text");
  TArchiveA A;
  EXPECT_THROW(A.Assign(&B), EConvertError);
}

TEST(TPersistentObjectList, SortsAndStaysInsideTheListWhateverTheCompareFunctionAnswers)
{
  std::vector<TArchiveA> Objects(200);
  TPersistentObjectList List;
  for (size_t I = 0; I < Objects.size(); ++I) {
    // Residues modulo 101 over 200 objects have to repeat: objects 0 and 101 both get 0, object 1
    // gets 41.
    Objects[I].Value = Integer((I * 7919) % 101);      // many equal values
    List.Add(&Objects[I]);
  }
  const auto Value = [](TPersistentObject* A) { return static_cast<TArchiveA*>(A)->Value; };
  List.Sort([&](TPersistentObject* A, TPersistentObject* B) { return Value(A) - Value(B); });
  for (Integer I = 1; I < List.Count(); ++I)
    ASSERT_LE(Value(List.Items(I - 1)), Value(List.Items(I))) << I;

  // Answers that are no order at all: the list keeps every item once.
  const std::function<Integer(TPersistentObject*, TPersistentObject*)> Broken[] = {
    [](TPersistentObject*, TPersistentObject*) { return Integer(-1); },
    [](TPersistentObject*, TPersistentObject*) { return Integer(1); },
    [](TPersistentObject* A, TPersistentObject* B) { return Integer((reinterpret_cast<uintptr_t>(A) ^ reinterpret_cast<uintptr_t>(B)) % 3) - 1; },
  };
  for (const auto& Compare : Broken) {
    List.Sort(Compare);
    ASSERT_EQ(List.Count(), Integer(Objects.size()));
    std::vector<TPersistentObject*> Seen;
    for (Integer I = 0; I < List.Count(); ++I)
      Seen.push_back(List.Items(I));
    // std::unique drops only neighbouring equals, so the pointers are sorted first; 200 distinct
    // entries mean that none was lost or doubled.
    std::sort(Seen.begin(), Seen.end());
    EXPECT_EQ(std::unique(Seen.begin(), Seen.end()), Seen.end());
    EXPECT_EQ(Seen.front(), &Objects.front());
  }
}

TEST(TPersistentObject, SavesToAndLoadsFromFilesThroughTheEngineFileSystem)
{
  TTempFolder Program;
  // Paths beginning with a dot are resolved below this folder, so it has to be set before the
  // first save.
  SetNativeProgramFolder(Program.Str());
  TArchiveB B;
  B.Text = "on disk";
  B.SaveToFile(".\\objects\\new\\b.bin");          // the folder chain is made first
  TArchiveB Back;
  Back.LoadFromFile(".\\OBJECTS\\new\\B.BIN");
  EXPECT_EQ(Back.Text, "on disk");
  EXPECT_THROW(Back.LoadFromFile(".\\objects\\missing.bin"), EFOpenError);
  EXPECT_EQ(Back.Text, "on disk");
}

TEST(TPersistentObjectList, BehavesAsAListAndAStack)
{
  TArchiveA X, Y;
  TPersistentObjectList List;
  EXPECT_EQ(List.Pop(), nullptr);
  List.Add(nullptr);
  List.Add(&X);
  List.Add(nullptr);
  List.Add(&Y);
  EXPECT_EQ(List.Capacity(), 16);
  List.Pack();
  ASSERT_EQ(List.Count(), 2);
  EXPECT_EQ(List.First(), &X);
  EXPECT_EQ(List.Last(), &Y);
  // The list is now Y, X, Y. IndexOf and Remove both take the first match, so X, Y remain.
  List.Insert(0, &Y);
  EXPECT_EQ(List.IndexOf(&Y), 0);
  EXPECT_EQ(List.Remove(&Y), 0);
  EXPECT_EQ(List.Remove(nullptr), -1);
  List.AddNils(2);
  EXPECT_EQ(List.Count(), 4);
  List.Exchange(0, 3);
  EXPECT_EQ(List.Items(3), &X);
  EXPECT_THROW(List.Items(4), EListError);
  EXPECT_THROW(List.Delete(-1), EListError);
  // A capacity below the count cuts null, Y, null, X down to null, Y, which is why Pop gives Y.
  List.SetCapacity(2);
  EXPECT_EQ(List.Count(), 2);
  EXPECT_EQ(List.Pop(), &Y);
  List.Clear();
  EXPECT_EQ(List.Capacity(), 0);

  auto* Owned = new TPersistentObjectList;
  Owned->Add(new TArchiveA);
  Owned->Add(new TArchiveB);
  Owned->Sort([](TPersistentObject* A, TPersistentObject* B) { return Integer(B->ClassName().compare(A->ClassName())); });
  EXPECT_EQ(Owned->First()->ClassName(), "TArchiveB");
  TPersistentObjectList Shared;
  Shared.Assign(Owned);
  EXPECT_EQ(Shared.Items(1), Owned->Items(1));
  // Shared still holds the addresses of the freed items, so nothing may read them after this.
  FreeListAndItems(Owned);
}
