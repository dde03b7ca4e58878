/*
 * Exercises the file layer against a temporary folder that stands in for the program folder. Files
 * are made or inspected through the standard library on one side and through the layer on the
 * other, so the tests can tell what has really reached the disk. The fixture also collects log
 * lines and switches the program kind, since both affect how a failed opening is reported. Many
 * checks depend on when a stream is destroyed, and inner blocks are used to fix that moment.
 */
#include "qvrbase/core/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/pak.h"
#include "test_support.h"

namespace {

// Goes around the layer under test and reads the bytes as they are on disk. A file that cannot be
// opened reads as an empty string.
String NativeContent(const std::filesystem::path& APath)
{
  std::ifstream F(APath, std::ios::binary);
  return String(std::istreambuf_iterator<char>(F), {});
}

// The program folder, log sink and program kind are set outside the object, so SetUp sets them
// before each test, and TearDown puts the sink back and sets the kind to pkEngine.
class TFileIOFixture : public ::testing::Test
{
protected:
  void SetUp() override
  {
    SetNativeProgramFolder(FTemp.Str());
    // The sink holds a pointer to this fixture, so it must be replaced before the fixture is
    // destroyed.
    FOldSink = SetDebugLogSink([this](TDebugLogKind, const String& AMessage) { FLog.push_back(AMessage); });
    SetProgramKind(pkEditor);
  }
  void TearDown() override
  {
    SetDebugLogSink(FOldSink);
    SetProgramKind(pkEngine);
  }
  std::filesystem::path Native(const String& ARelative) const { return FTemp.Path() / ARelative; }

  TTempFolder FTemp;
  TDebugLogSink FOldSink;
  std::vector<String> FLog;
};

} // namespace

TEST_F(TFileIOFixture, GivesNilAndOneLogLineForAFileThatCannotBeOpened)
{
  EXPECT_EQ(CreateFileStream(".\\missing.txt"), nullptr);
  EXPECT_FALSE(FileStreamExists(".\\missing.txt"));
  EXPECT_FALSE(FileStreamExists(""));
  // One line per failed call, in call order and headed by the function that failed; the empty name
  // is logged as well.
  EXPECT_EQ(FLog, (std::vector<String>{"CreateFileStream : .\\missing.txt", "FileStreamExists : .\\missing.txt",
                                       "FileStreamExists : "}));
  FLog.clear();
  // With the engine kind a missing file leaves the log empty, so the single line expected further
  // down can come from the refused path alone.
  SetProgramKind(pkEngine);
  EXPECT_EQ(CreateFileStream(".\\missing.txt"), nullptr);
  EXPECT_TRUE(FLog.empty());
  // Names that climb out of the program folder are refused, not opened, with one line that says why.
  EXPECT_EQ(CreateFileStream("..\\..\\..\\..\\..\\..\\etc\\passwd"), nullptr);
  ASSERT_EQ(FLog.size(), 1u);
  EXPECT_NE(FLog[0].find("etc\\passwd\" climbs out of the program folder"), String::npos) << FLog[0];
}

TEST_F(TFileIOFixture, CreatesTheWholeFolderChainOfASave)
{
  {
    // Missing folders on the way to the file are made by the call itself; nothing in the test
    // creates them.
    auto S = CreateFileStream(".\\Saves\\Deep\\er\\game.sav", fmCreate);
    ASSERT_NE(S, nullptr);
    S->WriteRawString("saved");
  }
  EXPECT_EQ(NativeContent(Native("Saves/Deep/er/game.sav")), "saved");
  // The same name in other case reads the file just made.
  auto R = CreateFileStream(".\\SAVES\\deep\\ER\\Game.SAV", fmOpenRead | fmShareDenyWrite, true);
  ASSERT_NE(R, nullptr);
  EXPECT_EQ(R->ReadRawString(R->Size()), "saved");
  // An empty path and the program folder itself need no new folder and count as success.
  EXPECT_TRUE(CreateFolderPath(""));
  EXPECT_TRUE(CreateFolderPath(".\\"));
  EXPECT_TRUE(CreateFolderPath(".\\one\\two\\"));
  EXPECT_TRUE(std::filesystem::is_directory(Native("one/two")));
}

TEST_F(TFileIOFixture, KeepsTheLastFoundNameUntilTheFileLayerChangesAFile)
{
  std::ofstream(Native("kept.txt")) << "x";
  // This successful query is what makes the layer keep the name. Without it the next query would
  // go to disk and answer false.
  EXPECT_TRUE(PlainFileExists("kept.txt"));
  std::filesystem::remove(Native("kept.txt"));
  // Removed behind the layer's back: the kept name still answers, without a disk access.
  EXPECT_TRUE(PlainFileExists("KEPT.TXT"));
  // A file created through the layer clears it.
  CreateFileStream("other.txt", fmCreate);
  EXPECT_FALSE(PlainFileExists("kept.txt"));

  std::ofstream(Native("again.txt")) << "x";
  // Asked once before the deletion so that a name is being kept. If DeleteFile did not clear it,
  // the next query would still say true. The rename below is checked the same way.
  EXPECT_TRUE(PlainFileExists("again.txt"));
  ASSERT_TRUE(DeleteFile("again.txt"));
  EXPECT_FALSE(PlainFileExists("again.txt"));
  std::ofstream(Native("third.txt")) << "x";
  EXPECT_TRUE(PlainFileExists("third.txt"));
  ASSERT_TRUE(RenameFile("third.txt", "fourth.txt"));
  EXPECT_FALSE(PlainFileExists("third.txt"));
}

TEST_F(TFileIOFixture, WritesBehindInBlocksOfTheBufferSize)
{
  {
    // With room for 8 bytes, the first 5 wait in memory. Adding 4 would make 9, so the 5 go out
    // and the 4 wait, and the 20 that follow push those 4 out in turn.
    TQVRSaveMemoryStream S("blocks.bin", fmCreate, 8);
    S.WriteRawString("12345");
    EXPECT_EQ(NativeContent(Native("blocks.bin")), "");
    S.WriteRawString("6789");                        // would overflow: the first block goes out
    EXPECT_EQ(NativeContent(Native("blocks.bin")), "12345");
    S.WriteRawString(String(20, 'x'));               // larger than the buffer: it grows to fit
    EXPECT_EQ(NativeContent(Native("blocks.bin")), "123456789");
  }
  // The last 20 bytes arrive when the stream is destroyed, giving 29 in all.
  EXPECT_EQ(NativeContent(Native("blocks.bin")), "123456789" + String(20, 'x'));
  {
    // A buffer size of 0 turns waiting off, so the bytes are on disk after each write.
    TQVRSaveMemoryStream S("straight.bin", fmCreate, 0);
    S.WriteRawString("abc");
    EXPECT_EQ(NativeContent(Native("straight.bin")), "abc");
    S.WriteRawString("def");
    EXPECT_EQ(NativeContent(Native("straight.bin")), "abcdef");
  }
  EXPECT_EQ(NativeContent(Native("straight.bin")), "abcdef");
  TQVRSaveMemoryStream Read("straight.bin", fmOpenRead);
  EXPECT_EQ(Read.Size(), 6);
  EXPECT_EQ(Read.ReadRawString(6), "abcdef");
  // The constructor throws for a missing file, whereas CreateFileStream answers with nullptr.
  EXPECT_THROW(TQVRSaveMemoryStream("absent.bin", fmOpenRead), EStreamError);
}

TEST_F(TFileIOFixture, WritesABufferedSaveOfAMegabyteAndMore)
{
  String Data;
  // The 17 extra bytes keep the length from being a multiple of 4096 or of the 1 MiB buffer, so a
  // partly filled buffer remains to be written at the end.
  for (int I = 0; I < 3 * 1024 * 1024 + 17; ++I)
    Data.push_back(char(I * 7));
  {
    auto S = CreateFileStream("big.bin", fmCreate, true);
    ASSERT_NE(S, nullptr);
    for (size_t I = 0; I < Data.size(); I += 4096)
      S->WriteRawString(Data.substr(I, 4096));
  }
  EXPECT_EQ(NativeContent(Native("big.bin")), Data);
  EXPECT_EQ(ChooseWriteBufferSize(), 1 << 20);
}

TEST_F(TFileIOFixture, BindsAMemoryStreamToItsFile)
{
  // The growth is 4 from 1, 16 from 9 and a quarter from 100. At 64 a step of 16 and a quarter
  // come to the same 80.
  EXPECT_EQ(TQVRMemoryStream::GrowCapacity(1), 5);
  EXPECT_EQ(TQVRMemoryStream::GrowCapacity(9), 25);
  EXPECT_EQ(TQVRMemoryStream::GrowCapacity(64), 80);
  EXPECT_EQ(TQVRMemoryStream::GrowCapacity(100), 125);
  {
    TQVRMemoryStream S("bound.bin", fmCreate);
    S.WriteRawString("content");
    // The content stays in memory while the stream lives; the file appears when the block ends.
    EXPECT_FALSE(std::filesystem::exists(Native("bound.bin")));
  }
  EXPECT_EQ(NativeContent(Native("bound.bin")), "content");
  TQVRMemoryStream R("bound.bin", fmOpenRead);
  // Opening for reading loads the content and leaves the position at the start, so it can be read
  // without a seek.
  EXPECT_EQ(R.Position(), 0);
  EXPECT_EQ(R.ReadRawString(R.Size()), "content");
}

TEST_F(TFileIOFixture, ReportsProgressOfEveryReadAndWrite)
{
  int Events = 0;
  TQVRProgressStream S(std::make_unique<TMemoryStream>(), [&](TQVRProgressStream*) { ++Events; });
  // An empty stream reports 0 percent, although its size gives nothing to divide by.
  EXPECT_EQ(S.GetPercent(), 0);
  S.WriteRawString(String(200, 'a'));
  // Moving the position raises no event, yet it changes the percentage: 50 of 200 is 25, and after
  // reading 10 more, 60 of 200 is 30.
  S.SetPosition(50);
  EXPECT_EQ(Events, 1);
  EXPECT_EQ(S.GetPercent(), 25);
  char Buf[10];
  S.Read(Buf, 10);
  EXPECT_EQ(Events, 2);
  EXPECT_EQ(S.GetPercent(), 30);
  EXPECT_EQ(Events, 2);
}

TEST_F(TFileIOFixture, WritesZeroPadding)
{
  TStringStream S;
  WriteStreamPadding(&S, 7);
  EXPECT_EQ(S.DataString(), String(7, '\0'));
}

namespace {

// Overrides loading but not saving, so a call to SaveToFile shows what the base class does by
// default.
class TTextDataFile : public TDataFile
{
public:
  using TDataFile::TDataFile;
  static const TMetaClass& StaticClass()
  {
    // Built on the first call and then shared, so the address that ClassType returns stays the
    // same for the whole run.
    static const TMetaClass Meta("TTextDataFile", &TDataFile::StaticClass(), FactoryOf<TTextDataFile>());
    return Meta;
  }
  TClass ClassType() const override { return &StaticClass(); }
  void LoadFromStream(TStream* AStream) override { Text = AStream->ReadRawString(AStream->Size()); }
  String Text;
};

} // namespace

TEST_F(TFileIOFixture, LoadsDataFilesAndRefusesToExportByDefault)
{
  std::filesystem::create_directories(Native("models"));
  std::ofstream(Native("models/tree.txt")) << "leaves";
  TTextDataFile File(nullptr);
  File.LoadFromFile(".\\models\\tree.txt");
  EXPECT_EQ(File.Text, "leaves");
  // The source name keeps the last part of the path, without its folders.
  EXPECT_EQ(File.SourceName(), "tree.txt");
  EXPECT_EQ(File.Capabilities(), dfcRead);
  // The argument becomes the owner of the copy. Copy is declared after File and is therefore
  // destroyed before its owner.
  std::unique_ptr<TDataFile> Copy = File.CreateCopy(&File);
  ASSERT_NE(dynamic_cast<TTextDataFile*>(Copy.get()), nullptr);
  EXPECT_EQ(Copy->Owner(), &File);
  FLog.clear();
  // A refused export is reported by one log line naming the actual class, not by an exception; a
  // failed load does throw.
  File.SaveToFile(".\\models\\out.txt");
  ASSERT_EQ(FLog.size(), 1u);
  EXPECT_NE(FLog[0].find("Export for TTextDataFile not available."), String::npos);
  EXPECT_THROW(File.LoadFromFile(".\\models\\none.txt"), EFOpenError);
}

TEST_F(TFileIOFixture, ListsTheFoldersHoldingAFileOnDiskAndInArchives)
{
  // Two of these count: player0, and Anna in spite of the capitals. The folder "empty" holds
  // another file, and "deep" has the profile one level too far down.
  for (const char* Name : {"data/profiles/player0/profile.cfg", "data/profiles/Anna/PROFILE.CFG",
                           "data/profiles/empty/other.cfg", "data/profiles/deep/x/profile.cfg"}) {
    std::filesystem::create_directories(Native(Name).parent_path());
    std::ofstream(Native(Name)) << "x";
  }
  {
    // The block closes the archive before AddPaks looks for it. Boris exists in the archive alone
    // and player0 in both places, while Vera's file is nested too deep and Gleb lies under another
    // folder.
    TFileStream Archive(Native("content.pak").string(), fmCreate);
    WritePakArchive(&Archive, {{".\\data\\profiles\\Boris\\profile.cfg", "x"},
                               {".\\data\\profiles\\player0\\profile.cfg", "x"},
                               {".\\data\\profiles\\Vera\\nested\\profile.cfg", "x"},
                               {".\\data\\other\\Gleb\\profile.cfg", "x"}});
  }
  TQVRApplicationFileIO FileIO(nullptr);
  FileIO.AddPaks(ProgramFolder(), false);
  // Disk and archive results are merged in sorted order, with player0 listed once.
  EXPECT_EQ(ListFoldersHolding(".\\data\\profiles\\", "profile.cfg"),
            (std::vector<String>{"Anna", "Boris", "player0"}));
  EXPECT_TRUE(ListFoldersHolding(".\\data\\none", "profile.cfg").empty());
}
