/*
 * Writes small archives into a temporary program folder and opens them both directly through a pak
 * collection and through the engine file system that looks for them at start-up. Archive bytes
 * come from the regular writer or, for broken files, field by field from HeaderBytes and
 * EntryBytes. TProgramFolder sets process-wide state (program folder, log sink, program kind), so
 * tests declare it before any collection: the collection with its open files is then destroyed
 * before the folder goes.
 */
#include "qvrbase/core/pak.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/file_io.h"
#include "test_support.h"

namespace {

void WriteNativeFile(const std::filesystem::path& APath, const String& ABytes)
{
  std::filesystem::create_directories(APath.parent_path());
  std::ofstream F(APath, std::ios::binary);
  F.write(ABytes.data(), std::streamsize(ABytes.size()));
}

// Names are stored the way lookups normalise them: ".\" in front, backslashes.
String PakBytes(std::vector<TQVRPakSource> AEntries, const String& ASignature = "PACK")
{
  // The entries are a copy, so renaming does not touch the caller. Searching backwards from
  // position 0 can match only at the start, which makes rfind a prefix test.
  for (TQVRPakSource& E : AEntries)
    if (E.Name.rfind(".\\", 0) != 0)
      E.Name = ".\\" + E.Name;
  TStringStream S;
  WritePakArchive(&S, AEntries, ASignature);
  return S.DataString();
}

// A missing stream gives a text of its own, distinct from an empty stream, and a short read gives
// a shorter string. The stream stays with the caller.
String ReadAll(TStream* AStream)
{
  if (!AStream)
    return "<nil>";
  String S(size_t(AStream->Size()), '\0');
  AStream->SetPosition(0);
  S.resize(size_t(AStream->Read(S.data(), Integer(S.size()))));
  return S;
}

// A temporary program folder with the engine file system of a program started in it.
class TProgramFolder
{
public:
  TProgramFolder()
  {
    SetNativeProgramFolder(FTemp.Str());
    FOldSink = SetDebugLogSink([this](TDebugLogKind, const String& AMessage) { FLog.push_back(AMessage); });
    SetProgramKind(pkEditor);
  }
  ~TProgramFolder()
  {
    // The file system goes first, while the log sink and the folder are still in place. Deleting
    // null does nothing, which covers the tests that start none. The sink must be put back too,
    // because it captures this object.
    delete ApplicationFileIO();
    SetDebugLogSink(FOldSink);
    SetProgramKind(pkEngine);
  }

  void Write(const String& ARelative, const String& ABytes) { WriteNativeFile(FTemp.Path() / ARelative, ABytes); }
  String Native(const String& ARelative) const { return (FTemp.Path() / ARelative).string(); }
  // Starts the engine file system the way the programs do.
  TQVRApplicationFileIO* Start()
  {
    // The constructor makes the object the global instance, and the destructor above deletes it
    // through that. It is therefore not lost when AddPaks throws on a bad archive.
    auto* IO = new TQVRApplicationFileIO(nullptr);
    IO->AddPaks(ProgramFolder(), false);
    return IO;
  }
  std::vector<String>& Log() { return FLog; }

private:
  // Declared first, so the folder exists before the constructor uses it and is removed last, after
  // the destructor has deleted the file system.
  TTempFolder FTemp;
  TDebugLogSink FOldSink;
  std::vector<String> FLog;
};

const String ProjectName = ".\\data\\projects\\project.main.prj";

} // namespace

struct TNameCase
{
  const char* Asked;
  bool Found;
};

TEST(TQVRPak, FindsAnEntryHoweverItsNameIsWritten)
{
  TProgramFolder Folder;
  Folder.Write("content.pak", PakBytes({{".\\data\\other.txt", "o"}, {ProjectName, "project"}}));
  TQVRPakCollection Paks;
  TQVRPak* Pak = Paks.OpenPak(ProgramFolder() + "content.pak");
  ASSERT_EQ(Pak->Count(), 2);
  const String Absolute = Pak->Folder() + "data\\projects\\project.main.prj";
  const String AbsoluteSlashes = Folder.Native("data/projects/project.main.prj");
  // Case and kind of slash do not matter, and a missing relative marker is added. An absolute path
  // matches only when it lies below the archive's own folder.
  const TNameCase Cases[] = {
    {".\\data\\projects\\project.main.prj", true},
    {"data/projects/project.main.prj", true},
    {"./data//projects/project.main.prj", true},
    {"./data///projects/project.main.prj", false},   // each pair becomes one: three become two
    {".\\DATA\\Projects\\PROJECT.MAIN.PRJ", true},
    {"data\\projects\\project.main.prj", true},
    {Absolute.c_str(), true},
    {AbsoluteSlashes.c_str(), true},
    {"\\elsewhere\\data\\projects\\project.main.prj", false},
    {"C:\\data\\projects\\project.main.prj", false},
    {".\\data\\projects\\other.prj", false},
  };
  for (const TNameCase& C : Cases) {
    SCOPED_TRACE(C.Asked);
    EXPECT_EQ(Pak->IndexOfFile(C.Asked), C.Found ? 1 : -1);
  }
}

TEST(TQVRPak, FindsTheFirstOfTwoEqualNamesAndNothingInAnEmptyArchive)
{
  TProgramFolder Folder;
  Folder.Write("dup.pak", PakBytes({{"x", "0"}, {".\\A", "first"}, {".\\a", "second"}}, "PACZ"));
  Folder.Write("empty.pak", PakBytes({}));
  TQVRPakCollection Paks;
  TQVRPak* Dup = Paks.OpenPak(ProgramFolder() + "dup.pak");
  EXPECT_EQ(String(Dup->Header().Signature, 4), "PACZ");
  // Both spellings of the name match, as case is ignored; the earlier one wins. The unrelated
  // entry x moves it to index 1.
  EXPECT_EQ(Dup->IndexOfFile("a"), 1);
  TQVRPak* Empty = Paks.OpenPak(ProgramFolder() + "empty.pak");
  EXPECT_EQ(Empty->Count(), 0);
  EXPECT_EQ(Empty->IndexOfFile("x"), -1);
  // The path is compared without case too, so the open archive is handed back and the count stays
  // 2.
  EXPECT_EQ(Paks.OpenPak(ProgramFolder() + "DUP.PAK"), Dup);
  EXPECT_EQ(Paks.Count(), 2);
  TQVRPak* Missing = Paks.OpenPak(ProgramFolder() + "missing.pak");
  EXPECT_EQ(Missing->Count(), 0);
}

TEST(TQVRPakFileStream, ReadsTwoEntriesAlternatelyThroughTheSharedFile)
{
  TProgramFolder Folder;
  Folder.Write("a.pak", PakBytes({{"one", "0123456789"}, {"two", "abcdefghij"}}));
  TQVRPakCollection Paks;
  TQVRPak* Pak = Paks.OpenPak(ProgramFolder() + "a.pak");
  auto One = Pak->OpenEntryStream(Pak->IndexOfFile("one"), false);
  auto Two = Pak->OpenEntryStream(Pak->IndexOfFile("two"), false);
  String A, B;
  char Buf[3];
  // Four reads of 3 ask for 12 of the 10 bytes, so the last returns 1. Since both streams use one
  // file, each must go back to its own place before a read, or the other's reads would shift it.
  for (int I = 0; I < 4; ++I) {
    A.append(Buf, size_t(One->Read(Buf, 3)));
    B.append(Buf, size_t(Two->Read(Buf, 3)));
  }
  EXPECT_EQ(A, "0123456789");
  EXPECT_EQ(B, "abcdefghij");

  EXPECT_EQ(One->Seek(100, soBeginning), 10);
  EXPECT_EQ(One->Read(Buf, 3), 0);
  EXPECT_EQ(One->Seek(-4, soEnd), 6);
  EXPECT_EQ(One->Read(Buf, 3), 3);
  EXPECT_EQ(String(Buf, 3), "678");
  // Positions are clamped to 0..10: from 9, a step of -100 ends at 0.
  EXPECT_EQ(One->Seek(-100, soCurrent), 0);
  One->Seek(5, soBeginning);
  EXPECT_EQ(One->Seek(INT64_MAX, soCurrent), 10);          // saturates instead of wrapping
  EXPECT_EQ(One->Seek(INT64_MIN, soEnd), 0);
  EXPECT_EQ(One->Write("x", 1), 0);
  One->SetSize(2);
  EXPECT_EQ(One->Size(), 10);

  // With true the bytes are copied out at once, so this stream still reads in full after the
  // archive is closed below.
  auto Copy = Pak->OpenEntryStream(Pak->IndexOfFile("two"), true);
  EXPECT_EQ(ReadAll(Copy.get()), "abcdefghij");
  EXPECT_EQ(Pak->OpenEntryStream(-1, false), nullptr);

  // Closing the archive leaves its streams harmless.
  Pak->Close();
  EXPECT_EQ(One->Read(Buf, 3), 0);
  EXPECT_EQ(ReadAll(Copy.get()), "abcdefghij");
}

namespace {

// The fields add up to 4 + 4 + 8 + 4 + 4 = 24 bytes, so a directory offset of 24 points right
// behind the header.
String HeaderBytes(const char* ASignature, Int64 ADirOffset, Integer ACount)
{
  TStringStream S;
  S.WriteRawString(String(ASignature, 4));
  S.WriteInteger(0);
  S.WriteInt64(ADirOffset);
  S.WriteInteger(ACount);
  S.WriteInteger(0);
  return S.DataString();
}

// The name length is passed apart from the name so that the two can disagree.
String EntryBytes(Int64 AOffset, Int64 ASize, Integer ANameLength, const String& AName)
{
  TStringStream S;
  S.WriteInt64(AOffset);
  S.WriteInt64(ASize);
  S.WriteInteger(ANameLength);
  S.WriteInteger(0);
  S.WriteRawString(AName);
  return S.DataString();
}

} // namespace

TEST(TQVRPak, RejectsMalformedArchivesWithAClearMessage)
{
  // Offset -1 with size 1 ends at 0, which looks inside the file unless the sign is tested. A
  // count of 0x7FFFFFFF at 24 bytes or more each cannot fit, so it is refused against the file
  // size instead of being read entry by entry.
  const std::pair<String, String> Cases[] = {
    {"ZIP!" + String(40, '\0'), " - This is not Pak file"},
    {"PA", " - This is not Pak file"},
    {"PACK" + String(10, '\0'), " - Broken Pak file: the header is cut short"},
    {HeaderBytes("PACK", 1000, 1), " - Broken Pak file: the directory lies outside the file"},
    {HeaderBytes("PACK", -8, 0), " - Broken Pak file: the directory lies outside the file"},
    {HeaderBytes("PACK", 24, -1), " - Broken Pak file: -1 entries"},
    {HeaderBytes("PACK", 24, 0x7FFFFFFF) + EntryBytes(0, 0, 0, ""), " - Broken Pak file: the directory lies outside the file"},
    {HeaderBytes("PACK", 24, 1) + EntryBytes(1000, 1, 0, ""), " - Broken Pak file: an entry lies outside the file"},
    {HeaderBytes("PACK", 24, 1) + EntryBytes(0, 0x7FFFFFFFFFFFFFFF, 0, ""), " - Broken Pak file: an entry lies outside the file"},
    {HeaderBytes("PACK", 24, 1) + EntryBytes(-1, 1, 0, ""), " - Broken Pak file: an entry lies outside the file"},
    {HeaderBytes("PACK", 24, 1) + EntryBytes(0, 4, 0x7FFFFFFF, "abc"), " - Broken Pak file: the directory is cut short"},
    {HeaderBytes("PACK", 24, 2) + EntryBytes(0, 4, 3, "abc") + EntryBytes(0, 4, 30, "abc"), " - Broken Pak file: the directory is cut short"},
  };
  TProgramFolder Folder;
  int N = 0;
  for (const auto& [Bytes, Message] : Cases) {
    SCOPED_TRACE(Message + " #" + std::to_string(N));
    const String Name = "bad" + std::to_string(N++) + ".pak";
    Folder.Write(Name, Bytes);
    TQVRPakCollection Paks;
    const String Path = ProgramFolder() + Name;
    try {
      Paks.OpenPak(Path);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
      EXPECT_EQ(E.Message(), Path + Message);
    }
    // The failed archive stays in the collection, but without entries.
    ASSERT_EQ(Paks.Count(), 1);
    EXPECT_EQ(Paks.Paks(0)->Count(), 0);
  }
}

TEST(TQVRApplicationFileIO, StopsStartUpAtAForeignArchiveAndKeepsItClosed)
{
  TProgramFolder Folder;
  Folder.Write("a.pak", PakBytes({{"x.txt", "from a"}}));
  Folder.Write("b.pak", "not an archive at all");
  Folder.Write("C.PAK", PakBytes({{"y.txt", "from c"}}));
  try {
    Folder.Start();
    ADD_FAILURE() << "start-up went on";
  } catch (const Exception& E) {
    EXPECT_EQ(E.Message(), ProgramFolder() + "b.pak - This is not Pak file");
  }
  TQVRApplicationFileIO* IO = ApplicationFileIO();
  ASSERT_NE(IO, nullptr);
  // The names sort without regard to case (a, b, C) and start-up ends at b: a stays usable, b is
  // listed but empty, and C.PAK is not opened.
  ASSERT_EQ(IO->PakCollection()->Count(), 2);
  EXPECT_EQ(IO->PakCollection()->Paks(1)->Path(), ProgramFolder() + "b.pak");
  EXPECT_EQ(IO->PakCollection()->Paks(1)->Count(), 0);
  EXPECT_EQ(ReadAll(CreateFileStream("x.txt").get()), "from a");
  EXPECT_EQ(CreateFileStream("y.txt"), nullptr);
}

TEST(TQVRApplicationFileIO, PrefersDiskThenTheArchiveThatSortsLast)
{
  TProgramFolder Folder;
  Folder.Write("b.pak", PakBytes({{"both.txt", "from b"}, {"disk.txt", "archived"}, {"only.txt", "only b"}}));
  Folder.Write("A.pak", PakBytes({{"both.txt", "from a"}, {"only.txt", "only a"}}));
  Folder.Write("sub/z.pak", PakBytes({{"both.txt", "from z"}}));
  Folder.Write("disk.txt", "on disk");
  Folder.Start();
  // sub/z.pak would win by name, but Start does not look into subfolders.
  EXPECT_EQ(ReadAll(CreateFileStream("both.txt").get()), "from b");
  EXPECT_EQ(ReadAll(CreateFileStream(".\\BOTH.TXT", fmOpenRead | fmShareDenyWrite, true).get()), "from b");
  EXPECT_EQ(ReadAll(CreateFileStream("disk.txt").get()), "on disk");
  EXPECT_TRUE(FileStreamExists("only.txt"));
  EXPECT_FALSE(FileStreamExists("none.txt"));

  // Read and write does not consult the archives; a write mode makes a file on disk.
  EXPECT_EQ(CreateFileStream("only.txt", fmOpenReadWrite), nullptr);
  {
    // The block ends the stream's life, so the file is written and closed before it is read back.
    auto W = CreateFileStream("only.txt", fmCreate);
    ASSERT_NE(W, nullptr);
    W->WriteRawString("new on disk");
  }
  EXPECT_EQ(ReadAll(CreateFileStream("only.txt").get()), "new on disk");

  // Recursive start-up also finds the archive in the subfolder, which sorts last.
  ApplicationFileIO()->AddPaks(ProgramFolder(), true);
  // The two archives opened at start-up are not added again: 2 + 1 makes 3.
  EXPECT_EQ(ApplicationFileIO()->PakCollection()->Count(), 3);
  EXPECT_EQ(ReadAll(CreateFileStream("both.txt").get()), "from z");
}

TEST(TQVRApplicationFileIO, ListsEachFolderOnceWhenFolderLinksLeadInCircles)
{
  TProgramFolder Folder;
  Folder.Write("a.pak", PakBytes({{"x.txt", "from a"}}));
  Folder.Write("sub/b.pak", PakBytes({{"x.txt", "from b"}}));
  // Two links back to the program folder in each folder would list 2^32 folders without a check.
  for (const char* Link : {"up1", "up2", "sub/up1", "sub/up2"})
    std::filesystem::create_directory_symlink(Folder.Native(""), Folder.Native(Link));
  std::filesystem::create_directory_symlink(Folder.Native("sub"), Folder.Native("sub2"));
  TQVRApplicationFileIO* IO = Folder.Start();
  IO->AddPaks(ProgramFolder(), true);
  // sub and sub2 are the same folder, so b.pak counts once; with a.pak from the first pass that
  // makes 2.
  EXPECT_EQ(IO->PakCollection()->Count(), 2);
  EXPECT_EQ(ReadAll(CreateFileStream("x.txt").get()), "from b");
}

TEST(TQVRApplicationFileIO, ReplacesThePreviousGlobalInstance)
{
  TProgramFolder Folder;
  auto* First = new TQVRApplicationFileIO(nullptr);
  EXPECT_EQ(ApplicationFileIO(), First);
  auto* Second = new TQVRApplicationFileIO(nullptr);
  EXPECT_EQ(ApplicationFileIO(), Second);
  // Deleting the live instance clears the global pointer, so the folder's destructor then deletes
  // null and not the same object twice.
  delete Second;
  EXPECT_EQ(ApplicationFileIO(), nullptr);
}
