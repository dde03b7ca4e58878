/*
 * Builds small archives in memory with the zip writer and checks what TZipFile reads back from
 * them, or the exact message it refuses them with. Bytes go through LoadFromBytes first, which
 * finds the entries, and an entry is inflated and checked when GetUncompressed is asked for it. So
 * damage shows at one of two moments, and the tests tell them apart. Damaged archives are made by
 * overriding fields of a writer entry, by cutting the finished bytes, or by joining parts of two
 * archives.
 */
#include <gtest/gtest.h>

#include "update/zip_file.h"
#include "update/zip_writer.h"

namespace {

// Runs both stages and returns the message of whichever throws first. With the default index of -1
// it stops after loading, so "no error" then says nothing about the entries' data.
String ZipTestErrorOf(const String& AArchive, Integer AIndex = -1)
{
  try {
    TZipFile Zip;
    Zip.LoadFromBytes(AArchive);
    if (AIndex >= 0)
      Zip.GetUncompressed(AIndex);
  } catch (const Exception& E) {
    return E.Message();
  }
  return "no error";
}

}  // namespace

TEST(ZipCrc32, IsTheStandardCrc)
{
  EXPECT_EQ(ZipCrc32(""), 0u);
  // The CRC of these nine digits is the published check value of CRC-32.
  EXPECT_EQ(ZipCrc32("123456789"), 0xCBF43926u);
}

TEST(TZipFile, ReadsDeflatedAndFolderEntries)
{
  String Big;
  for (int I = 0; I < 100000; ++I)
    Big += char('a' + I % 7);
  TZipWriterEntry StoredFolder{"empty/", "", 0};
  // The method field is not consulted: deflate data under another method's number inflates.
  TZipWriterEntry Method{"bz.txt", DeflateRaw("hello"), 12};
  // The writer takes the bytes as already deflated, so the size and CRC of the five unpacked bytes
  // are set by hand below.
  Method.RawData = true;
  Method.UncompressedSize = 5;
  Method.Crc32 = ZipCrc32("hello");
  const String Archive =
      WriteZipArchive({{"data/a.txt", "hello"}, {"data/", ""}, StoredFolder, {"c.big", Big}, Method});
  TZipFile Zip;
  Zip.LoadFromBytes(Archive);
  ASSERT_EQ(Zip.GetCount(), 5);
  EXPECT_EQ(Zip.GetUncompressed(4), "hello");
  EXPECT_EQ(Zip.GetName(0), "data/a.txt");
  EXPECT_EQ(Zip.GetUncompressed(0), "hello");
  EXPECT_EQ(Zip.GetName(1), "data/");
  EXPECT_EQ(Zip.GetUncompressed(1), "");
  EXPECT_EQ(Zip.GetUncompressed(2), "") << "a stored folder entry has no bytes to inflate";
  EXPECT_EQ(Zip.GetUncompressed(3), Big);
  EXPECT_EQ(Zip.CentralRecords().size(), 5u);
  EXPECT_EQ(Zip.EndRecord().TotalEntries, 5);
}

TEST(TZipFile, EmptyOrForeignBytesHaveNoEntries)
{
  // "PK" covers the case of a signature cut after two of its four bytes. None of the three throws;
  // they just load as zero entries.
  for (const String& Bytes : {String(), String("PK"), String("not a zip archive at all, just text")}) {
    TZipFile Zip;
    Zip.LoadFromBytes(Bytes);
    EXPECT_EQ(Zip.GetCount(), 0);
  }
}

TEST(TZipFile, WithoutCentralDirectoryTheLocalEntriesStillRead)
{
  TZipFile Zip;
  // The false leaves out the central directory, so names and sizes can come from the local headers
  // alone.
  Zip.LoadFromBytes(WriteZipArchive({{"a", "1"}, {"b", "22"}}, false));
  ASSERT_EQ(Zip.GetCount(), 2);
  EXPECT_EQ(Zip.GetUncompressed(1), "22");
  EXPECT_TRUE(Zip.CentralRecords().empty());
}

TEST(TZipFile, AnIndexOutsideTheEntriesIsRefused)
{
  const String Archive = WriteZipArchive({{"a", "1"}});
  EXPECT_EQ(ZipTestErrorOf(Archive, 1), "Index out of range.");
  TZipFile Zip;
  Zip.LoadFromBytes(Archive);
  // Called directly, because ZipTestErrorOf takes a negative index as "load only".
  EXPECT_THROW(Zip.GetUncompressed(-1), Exception);
}

// One damaged entry and the message it must give. AtLoad also decides whether the entry beside it
// can still be read.
struct TZipBadCase
{
  const char* What;
  TZipWriterEntry Entry;
  bool AtLoad;            // refused while loading, else when unpacking
  const char* Message;
};

TEST(TZipFile, BadEntriesFailNamingThem)
{
  const String Data = "some text that deflates, some text that deflates";
  TZipWriterEntry Crc{"x/crc.txt", Data};
  Crc.Crc32 = ZipCrc32(Data) ^ 1;
  TZipWriterEntry Encrypted{"enc.txt", Data};
  // Bit 0 of the flags marks an encrypted entry; bit 3, the 8 used below, says the sizes follow
  // the data.
  Encrypted.Flags = 1;
  TZipWriterEntry Descriptor{"desc.txt", Data};
  Descriptor.Flags = 8;
  TZipWriterEntry Zip64{"big.txt", Data};
  Zip64.UncompressedSize = 0xFFFFFFFFu;
  TZipWriterEntry Zip64Extra{"extra.txt", Data};
  // Extra field id 1 with length 0. The explicit length of 4 keeps the zero bytes, which would
  // otherwise end the string.
  Zip64Extra.ExtraField = String("\x01\x00\x00\x00", 4);
  TZipWriterEntry Stored{"s.txt", "go on, stored as it is", 0};
  TZipWriterEntry Bomb{"bomb.txt", String(100000, 'z')};
  Bomb.UncompressedSize = 1000;           // inflates to more than it says
  TZipWriterEntry Short{"short.txt", Data};
  Short.UncompressedSize = Cardinal(Data.size() + 10);
  TZipWriterEntry Garbage{"garbage.txt", Data};
  Garbage.RawData = true;                  // stored bytes that are no deflate data
  const TZipBadCase Cases[] = {
    {"altered CRC", Crc, false, "CRC Error in \"x/crc.txt\"."},
    {"encrypted", Encrypted, true, "Zip entry \"enc.txt\": encrypted entries are not supported"},
    {"data descriptor", Descriptor, true, "Zip entry \"desc.txt\": sizes in a data descriptor are not supported"},
    {"ZIP64 size", Zip64, true, "Zip entry \"big.txt\": ZIP64 archives are not supported"},
    {"ZIP64 extra", Zip64Extra, true, "Zip entry \"extra.txt\": ZIP64 archives are not supported"},
    {"stored", Stored, false, "Zip entry \"s.txt\": invalid deflate data"},
    {"bomb", Bomb, false, "CRC Error in \"bomb.txt\"."},
    {"short", Short, false, "CRC Error in \"short.txt\"."},
    {"garbage", Garbage, false, "Zip entry \"garbage.txt\": invalid deflate data"},
  };
  for (const TZipBadCase& C : Cases) {
    SCOPED_TRACE(C.What);
    // The damaged entry is at index 1, behind a good one, so a failure while unpacking can be
    // shown to leave entry 0 readable.
    const String Archive = WriteZipArchive({{"ok.txt", "fine"}, C.Entry});
    EXPECT_EQ(ZipTestErrorOf(Archive, 1), C.Message);
    if (!C.AtLoad) {
      TZipFile Zip;
      Zip.LoadFromBytes(Archive);
      EXPECT_EQ(Zip.GetUncompressed(0), "fine");
      EXPECT_THROW(Zip.GetUncompressed(1), EZipFileError);
    }
  }
}

TEST(TZipFile, SizesAreCheckedAgainstTheBytesThatFollow)
{
  TZipWriterEntry Long{"long.txt", "abc", 0};
  // Claims 1 GiB where three bytes follow; the size must be held against the remaining bytes.
  Long.CompressedSize = 1u << 30;
  Long.UncompressedSize = 1u << 30;
  EXPECT_EQ(ZipTestErrorOf(WriteZipArchive({Long}, false)), "Zip entry \"long.txt\": the archive ends inside its data");
  const String Archive = WriteZipArchive({{"a.txt", "hello"}});
  // A local header has 30 bytes: 10 cuts inside it, 31 inside the five-letter name after it, and
  // 40 beyond the name's end at 35, in the data.
  for (size_t Cut : {size_t(10), size_t(31), size_t(40)}) {
    SCOPED_TRACE(Cut);
    EXPECT_NE(ZipTestErrorOf(Archive.substr(0, Cut)), "no error");
  }
  // Cut inside the central directory: the entries read, then the damage is reported.
  EXPECT_EQ(ZipTestErrorOf(Archive.substr(0, Archive.size() - 30)), "The archive ends inside its central directory");
}

TEST(TZipFile, MoreCentralRecordsThanLocalEntriesFillOneSlotEach)
{
  const String One = WriteZipArchive({{"a", "1"}});
  const String Two = WriteZipArchive({{"a", "1"}, {"b", "2"}});
  // The local entry of the first archive, then the central directory of the second.
  const size_t LocalEnd = One.find("PK\x01\x02");
  const size_t CentralStart = Two.find("PK\x01\x02");
  TZipFile Zip;
  // One local entry meets two central records. The second record has no entry to belong to and is
  // not kept, while the end record still reports its own total of 2.
  Zip.LoadFromBytes(One.substr(0, LocalEnd) + Two.substr(CentralStart));
  EXPECT_EQ(Zip.GetCount(), 1);
  EXPECT_EQ(Zip.CentralRecords().size(), 1u);
  EXPECT_EQ(Zip.EndRecord().TotalEntries, 2);
}
