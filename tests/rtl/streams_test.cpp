/*
 * Exercises the memory, string and file streams through their public calls: typed reads and
 * writes, positioning, resizing, copying and error reporting. A typical test writes through a
 * stream, moves the position back and compares the values read, or looks at the raw bytes. File
 * tests work in a TTempFolder and check the disk with ReadWholeFile, which goes around the stream
 * classes, so a fault shared by their reading and writing would still show. File streams sit in
 * inner blocks where the file is inspected afterwards, because the stream has to be closed first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "rtl/streams.h"
#include "test_support.h"

namespace {

// Binary mode keeps line ends and control bytes as they are on disk. A file that cannot be opened
// gives an empty string, not an error.
String ReadWholeFile(const std::filesystem::path& APath)
{
  std::ifstream In(APath, std::ios::binary);
  return String(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteWholeFile(const std::filesystem::path& APath, const String& AData)
{
  std::ofstream Out(APath, std::ios::binary);
  Out << AData;
}

// Records every capacity the stream asks for before the 8 KB rounding.
class TRecordingMemoryStream : public TMemoryStream
{
public:
  std::vector<Int64> Asked;

protected:
  Byte* Realloc(Int64& ANewCapacity) override
  {
    // Recorded before the base call: the argument is a reference, and the base class may replace
    // it with the rounded size.
    Asked.push_back(ANewCapacity);
    return TMemoryStream::Realloc(ANewCapacity);
  }
};

}  // namespace

TEST(TMemoryStream, KeepsItsCapacityInWholeEightKilobyteBlocks)
{
  TRecordingMemoryStream S;
  const Byte One = 7;
  S.WriteBuffer(&One, 1);
  EXPECT_EQ(S.Asked.back(), 1);
  EXPECT_EQ(S.Capacity(), 8192);
  std::vector<Byte> Block(8192, 1);
  // 1 + 8192 = 8193 bytes, one more than a single block holds, so the capacity goes to two blocks.
  S.WriteBuffer(Block.data(), Int64(Block.size()));
  EXPECT_EQ(S.Size(), 8193);
  EXPECT_EQ(S.Capacity(), 16384);
  // Shrinking gives whole blocks back and pulls the position, which stood at 8193, to the new end.
  S.SetSize(10);
  EXPECT_EQ(S.Capacity(), 8192);
  EXPECT_EQ(S.Position(), 10);
  S.Clear();
  EXPECT_EQ(S.Capacity(), 0);
  EXPECT_EQ(S.Size(), 0);
  EXPECT_EQ(S.Memory(), nullptr);
}

TEST(TMemoryStream, FillsAGapWithZerosWhenWrittenPastItsEnd)
{
  TMemoryStream S;
  // The position may go past the end. The write then makes the size 4 + 1 = 5, and bytes 0 to 3
  // have to be zero, not leftover memory.
  S.SetPosition(4);
  S.WriteByte(0xAB);
  ASSERT_EQ(S.Size(), 5);
  const Byte* M = S.Memory();
  EXPECT_EQ(M[0] | M[1] | M[2] | M[3], 0);
  EXPECT_EQ(M[4], 0xAB);
}

TEST(TStream, RoundTripsTypedValuesLittleEndian)
{
  TMemoryStream S;
  S.WriteByte(0x12);
  S.WriteWord(0x3456);
  S.WriteSmallInt(-2);
  S.WriteInteger(-123456789);
  S.WriteCardinal(0xDEADBEEF);
  S.WriteInt64(-1234567890123LL);
  S.WriteSingle(1.5f);
  S.WriteDouble(-0.1);
  S.WriteExtended(3.25L);
  S.WriteBoolean(true);
  S.WriteRawString("abc");
  // The widths in the order of the writes, 47 in all. A raw string adds just its 3 characters,
  // with no length in front.
  EXPECT_EQ(S.Size(), 1 + 2 + 2 + 4 + 4 + 8 + 4 + 8 + 10 + 1 + 3);
  EXPECT_EQ(S.Memory()[1], 0x56);   // low byte first
  EXPECT_EQ(S.Memory()[2], 0x34);

  // The stream holds no type marks, so the reads must repeat the types and order of the writes,
  // and the raw string needs its length from the caller.
  S.SetPosition(0);
  EXPECT_EQ(S.ReadByte(), 0x12);
  EXPECT_EQ(S.ReadWord(), 0x3456);
  EXPECT_EQ(S.ReadSmallInt(), -2);
  EXPECT_EQ(S.ReadInteger(), -123456789);
  EXPECT_EQ(S.ReadCardinal(), 0xDEADBEEFu);
  EXPECT_EQ(S.ReadInt64(), -1234567890123LL);
  EXPECT_EQ(S.ReadSingle(), 1.5f);
  EXPECT_EQ(S.ReadDouble(), -0.1);
  EXPECT_EQ(S.ReadExtended(), 3.25L);
  EXPECT_TRUE(S.ReadBoolean());
  EXPECT_EQ(S.ReadRawString(3), "abc");
  EXPECT_EQ(S.BytesLeft(), 0);
}

TEST(TStream, ExtendedUsesTheTenByteFormat)
{
  TMemoryStream S;
  S.WriteExtended(1.0L);
  // 1.0 in the 80-bit format, low byte first: the mantissa with its explicit top bit (0x80 in byte
  // 7), then the biased exponent 0x3FFF.
  const Byte Expected[10] = {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  ASSERT_EQ(S.Size(), 10);
  EXPECT_EQ(std::memcmp(S.Memory(), Expected, 10), 0);
  S.WriteExtended(std::numeric_limits<Extended>::infinity());
  S.SetPosition(10);
  EXPECT_TRUE(std::isinf(S.ReadExtended()));
}

TEST(TStream, ShortTransfersRaiseTheStreamErrors)
{
  TStringStream S("ab");
  char Buf[4];
  try {
    S.ReadBuffer(Buf, 3);
    FAIL() << "no error";
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), "Stream read error");
  }
  // Back to the start, so that the Integer read finds 2 of the 4 bytes it needs.
  S.SetPosition(0);
  EXPECT_THROW(S.ReadInteger(), EReadError);
  EXPECT_THROW(S.ReadRawString(1000000000), EReadError);

  TTempFolder Dir;
  WriteWholeFile(Dir.Path() / "ro.bin", "xyz");
  TFileStream ReadOnly((Dir.Path() / "ro.bin").string(), fmOpenRead);
  try {
    ReadOnly.WriteBuffer("q", 1);
    FAIL() << "no error";
  } catch (const EWriteError& E) {
    EXPECT_EQ(E.Message(), "Stream write error");
  }
}

TEST(TStream, CopyFromCopiesTheWholeSourceForCountZero)
{
  TMemoryStream Source;
  String Data(100000, '\0');
  // The pattern repeats only after 256 bytes, as 7 and 256 share no factor, so a short shift in
  // the copy shows up.
  for (size_t I = 0; I < Data.size(); ++I)
    Data[I] = char(I * 7);
  Source.WriteRawString(Data);
  TStringStream Target;
  // The source stands at its end after the write. Count 0 starts from its beginning all the same,
  // while the positive count below copies from the current position.
  EXPECT_EQ(Target.CopyFrom(&Source, 0), 100000);
  EXPECT_EQ(Target.DataString(), Data);
  Source.SetPosition(10);
  TStringStream Part;
  EXPECT_EQ(Part.CopyFrom(&Source, 5), 5);
  EXPECT_EQ(Part.DataString(), Data.substr(10, 5));
  EXPECT_THROW(Part.CopyFrom(&Source, 1000000), EReadError);
}

TEST(TFileStream, OpensWithTheSixteenBitModes)
{
  TTempFolder Dir;
  const String Name = (Dir.Path() / "f.bin").string();
  {
    TFileStream Created(Name, fmCreate);
    Created.WriteRawString("hello world");
    Created.SetPosition(0);
    EXPECT_EQ(Created.ReadRawString(5), "hello");   // create mode also reads
  }
  EXPECT_EQ(ReadWholeFile(Name), "hello world");
  // The modes differ only above the low four bits, and each has to open the file for reading.
  for (Word Mode : {Word(0x0000), Word(0x0020), Word(0x0040)}) {
    TFileStream R(Name, Mode);
    EXPECT_EQ(R.Size(), 11);
    EXPECT_EQ(R.ReadRawString(11), "hello world");
  }
  {
    TFileStream W(Name, fmOpenWrite | fmShareDenyWrite);
    W.WriteRawString("J");
    char C;
    EXPECT_EQ(W.Read(&C, 1), 0);   // write-only access
  }
  {
    TFileStream RW(Name, fmOpenReadWrite);
    // Five back from the end of 11 bytes is offset 6, the start of "world". Cutting to 8 then
    // leaves "Jello WO" and moves the position from 11 to 8.
    RW.Seek(-5, soEnd);
    RW.WriteRawString("WORLD");
    RW.SetSize(8);
    EXPECT_EQ(RW.Position(), 8);
  }
  EXPECT_EQ(ReadWholeFile(Name), "Jello WO");
  {
    TFileStream Truncated(Name, fmCreate);
  }
  EXPECT_EQ(ReadWholeFile(Name), "");
}

TEST(TFileStream, ReportsFilesItCannotOpenOrCreate)
{
  TTempFolder Dir;
  const String Missing = (Dir.Path() / "missing.bin").string();
  try {
    TFileStream F(Missing, fmOpenRead);
    FAIL() << "opened";
  } catch (const EFOpenError& E) {
    EXPECT_EQ(E.Message(), "Cannot open file \"" + Missing + "\"");
  }
  EXPECT_THROW(TFileStream(Dir.Str(), fmOpenRead), EFOpenError);   // a folder is not a file
  const String NoFolder = (Dir.Path() / "no" / "x.bin").string();
  try {
    TFileStream F(NoFolder, fmCreate);
    FAIL() << "created";
  } catch (const EFCreateError& E) {
    EXPECT_EQ(E.Message(), "Cannot create file \"" + NoFolder + "\"");
  }
  // The failed open must not have left an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(Missing));
}

TEST(TMemoryStream, RefusesPositionsAndSizesBeyondAnyMemory)
{
  TMemoryStream S;
  S.WriteRawString("abc");
  EXPECT_EQ(S.Seek(INT64_MAX, soCurrent), INT64_MAX);   // saturates, no overflow
  EXPECT_EQ(S.Write("x", 1), 0);
  char C;
  EXPECT_EQ(S.Read(&C, 1), 0);
  EXPECT_THROW(S.WriteBuffer("x", 1), EWriteError);
  EXPECT_THROW(S.SetSize(INT64_MAX), EStreamError);
  EXPECT_THROW(S.SetSize(-1), EStreamError);
  // The refused writes and sizes have changed nothing.
  EXPECT_EQ(S.Size(), 3);
  S.SetPosition(0);
  EXPECT_EQ(S.ReadRawString(3), "abc");
  TStringStream T("abc");
  // A string stream holds its position between 0 and its size, where the memory stream above lets
  // it run past the end.
  EXPECT_EQ(T.Seek(INT64_MIN, soEnd), 0);
  EXPECT_EQ(T.Seek(INT64_MAX, soCurrent), 3);
}

TEST(TMemoryStream, LoadsAndSavesFiles)
{
  TTempFolder Dir;
  const String Name = (Dir.Path() / "m.bin").string();
  String Data(20000, 'x');
  // A different last byte shows that data longer than two 8192-byte blocks arrives right to its
  // end.
  Data[19999] = 'y';
  WriteWholeFile(Name, Data);
  TMemoryStream M;
  M.LoadFromFile(Name);
  EXPECT_EQ(M.Size(), 20000);
  EXPECT_EQ(M.Position(), 0);
  EXPECT_EQ(M.Memory()[19999], 'y');
  const String Copy = (Dir.Path() / "copy.bin").string();
  M.SaveToFile(Copy);
  EXPECT_EQ(ReadWholeFile(Copy), Data);
  EXPECT_THROW(M.LoadFromFile((Dir.Path() / "none").string()), EFOpenError);
}

TEST(TStringStream, OverwritesInPlaceAndExtendsAtTheEnd)
{
  TStringStream S("abcdef");
  S.SetPosition(2);
  S.WriteString("XY");
  EXPECT_EQ(S.DataString(), "abXYef");
  // The write left the position at 4, so just two characters remain. ReadString returns what there
  // is, where ReadRawString raises an error.
  EXPECT_EQ(S.ReadString(10), "ef");
  S.WriteString("gh");
  EXPECT_EQ(S.DataString(), "abXYefgh");
  EXPECT_EQ(S.Seek(100, soBeginning), 8);
  S.SetSize(3);
  EXPECT_EQ(S.DataString(), "abX");
  EXPECT_EQ(S.Position(), 3);
}
