// script_storage_test.cpp - the Misc unit's storage where a script alone cannot see the effect: the
// registers as the engine fills and reads them, the file stream and whole files in the save
// folder, the names a script may not use, the preset statistics picture and the game build.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game/generator/preset_stats.h"
#include "game/script_host/registers.h"
#include "game/scripting/script_storage.h"
#include "platform/paths.h"
#include "platform/program.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/scene/graphics.h"
#include "game/objects/state_machine.h"
#include "rtl/format.h"
#include "rtl/random.h"
#include "rtl/strings.h"
#include "rtl/streams.h"
#include "script_world_fixture.h"

namespace fs = std::filesystem;

namespace {


// A file that does not exist reads as an empty string, the same as an empty file, so tests that
// care about the difference ask fs::exists as well.
String ReadBytes(const fs::path& APath)
{
  std::ifstream In(APath, std::ios::binary);
  return String(std::istreambuf_iterator<char>(In), {});
}

// Replaces the content of an existing file but creates no folders; the caller must have made the
// parent first. The stream is closed when the statement ends.
void WriteBytes(const fs::path& APath, const String& ABytes)
{
  std::ofstream(APath, std::ios::binary) << ABytes;
}

} // namespace

TEST(XScriptRegisters, TheEngineAndScriptsShareTheRegisters)
{
  const TProgramKindScope Editor(pkEditor);
  // Called for its effect alone: any set-up the fixture does on first use is over before the
  // registers get their test values.
  World();
  XSetIntRegister(3, 42);
  XSetStringRegister(1, "from the engine");
  // One run covers both directions: the script logs what the engine set, then overwrites it for
  // the checks below.
  EXPECT_EQ(World().Run("Log(IntToStr(IntRegister3) + ' ' + StringRegister1); IntRegister3 := 7; FloatRegister6 := 2.5; "
                        "BoolRegister4 := True; StringRegister1 := 'from the script';"),
            std::vector<String>{"42 from the engine"});
  EXPECT_EQ(XIntRegister(3), 7);
  // 2.5 has an exact binary form, so comparing for equality is sound.
  EXPECT_EQ(XFloatRegister(6), 2.5f);
  EXPECT_TRUE(XBoolRegister(4));
  EXPECT_EQ(XStringRegister(1), "from the script");
  // Outside 0..7 nothing is read or written.
  XSetIntRegister(8, 5);
  // The 5 written to index 8 was dropped, so the read answers 0.
  EXPECT_EQ(XIntRegister(8), 0);
  EXPECT_EQ(XIntRegister(-1), 0);
}

TEST(XScriptRegisters, APointStateSeesItsValuesAndTheSixRegistersComeBack)
{
  const TProgramKindScope Editor(pkEditor);
  World();
  // Gives the first three registers of each type distinct values, 100 to 102 and 10 to 12, so a
  // register restored from the wrong slot would be noticed.
  for (Integer I = 0; I < 3; ++I) {
    XSetIntRegister(I, 100 + I);
    XSetFloatRegister(I, Single(10 + I));
  }
  Single X = 0, Y = 0, Z = 0;
  std::vector<String> Seen;
  {
    // While this object lives, the integer registers hold the point 11, 22, 33 and the float
    // registers take the state's answer.
    TXPointStateRegisters Point(11, 22, 33);
    // The state answers X and Y; Z keeps the value FloatRegister2 had when it started.
    Seen = World().Run("Log(IntToStr(IntRegister0) + ' ' + IntToStr(IntRegister1) + ' ' + IntToStr(IntRegister2)); "
                       "FloatRegister0 := 1.5; FloatRegister1 := -2;");
    // The answer has to be read inside the block, since the end of the object's life puts the old
    // float values back.
    X = Point.X();
    Y = Point.Y();
    Z = Point.Z();
  }
  EXPECT_EQ(Seen, std::vector<String>{"11 22 33"});
  EXPECT_EQ(X, 1.5f);
  EXPECT_EQ(Y, -2.0f);
  // The script never assigned FloatRegister2, so Z is still the 10 + 2 from the loop above.
  EXPECT_EQ(Z, 12.0f);
  for (Integer I = 0; I < 3; ++I) {
    EXPECT_EQ(XIntRegister(I), 100 + I);
    EXPECT_EQ(XFloatRegister(I), Single(10 + I));
  }
}

TEST(XScriptRegisters, TheBeforeCommandStateRefusesOnlyByAssigningZero)
{
  const TProgramKindScope Editor(pkEditor);
  World();
  // Starting from 0 shows that the result is set anew before the state runs: a script that leaves
  // it alone would otherwise count as a refusal.
  XSetIntStateMachineResult(0);
  EXPECT_TRUE(XAskBeforeCommand([] { World().Run("Log('leaves it');"); }));
  EXPECT_FALSE(XAskBeforeCommand([] { World().Run("IntStateMachineResult := 0;"); }));
  // The script's condition holds only if the result was 1 on entry. It then answers 5, which still
  // allows the command because only 0 refuses, and the 5 remains readable after the call.
  EXPECT_TRUE(XAskBeforeCommand([] { World().Run("if IntStateMachineResult = 1 then IntStateMachineResult := 5;"); }));
  EXPECT_EQ(XIntStateMachineResult(), 5);
}

TEST(XScriptFileStream, IntegersGoThroughTheFileAndReadsPastTheEndGiveZero)
{
  const TProgramKindScope Editor(pkEditor);
  const fs::path File = SaveFolder() / "stats" / "cells.bin";
  // Removes the folder as well as the file, so opening for writing has to create the folder again.
  fs::remove_all(File.parent_path());
  const String Name = Quoted(File);
  World().Run("OpenFileStreamForWrite(" + Name + "); FileStreamWriteInteger(2); FileStreamWriteInteger(1); "
              "FileStreamWriteInteger(0); FileStreamWriteInteger(0); FileStreamWriteInteger(-1); "
              "FileStreamWriteInteger(3); CloseFileStream;");
  // The length is given because the text contains zero bytes and would otherwise end at the first
  // one. Six integers of four bytes, low byte first, make 24 bytes; -1 is four times ff.
  EXPECT_EQ(ReadBytes(File), String("\x02\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\xff\xff\xff\xff\x03\0\0\0", 24));
  // Seven reads meet six stored integers, so the seventh gives 0. The eighth comes after the
  // stream is closed and gives 0 as well, without an error.
  EXPECT_EQ(World().Run("var I: Integer;\nvar S: String;\nOpenFileStreamForRead(" + Name + "); "
                        "for I := 1 to 7 do S := S + IntToStr(FileStreamReadInteger) + ' '; "
                        "CloseFileStream; Log(S + IntToStr(FileStreamReadInteger));"),
            std::vector<String>{"2 1 0 0 -1 3 0 0"});
  // Three bytes left: 0, and the next read stands at the end too.
  WriteBytes(File, String("\x05\0\0\0\x01\x02\x03", 7));
  EXPECT_EQ(World().Run("OpenFileStreamForRead(" + Name + "); Log(IntToStr(FileStreamReadInteger) + ' ' + "
                        "IntToStr(FileStreamReadInteger) + ' ' + IntToStr(FileStreamReadInteger)); CloseFileStream;"),
            std::vector<String>{"5 0 0"});
  // A missing file leaves no stream open.
  EXPECT_EQ(World().Run("OpenFileStreamForRead(" + Quoted(File.parent_path() / "none.bin") +
                        "); FileStreamWriteInteger(1); Log(IntToStr(FileStreamReadInteger));"),
            std::vector<String>{"0"});
}

TEST(XScriptFileStream, FilesAreCopiedMovedAndDeletedInsideTheSaveFolder)
{
  const fs::path Folder = SaveFolder() / "scripts" / "files";
  fs::remove_all(Folder);
  fs::create_directories(Folder);
  WriteBytes(Folder / "a.txt", "alpha");
  WriteBytes(Folder / "old.txt", "old");
  // The calls build on each other: a.txt first replaces old.txt, then becomes b.txt, which moves
  // on to c.txt, and only then is a.txt deleted. Deleting none.txt, which does not exist, must not
  // end the run.
  World().Run("CopyFileStream(" + Quoted(Folder / "a.txt") + ", " + Quoted(Folder / "old.txt") + "); " +
              "CopyFileStream(" + Quoted(Folder / "a.txt") + ", " + Quoted(Folder / "b.txt") + "); " +
              "MoveFileStream(" + Quoted(Folder / "b.txt") + ", " + Quoted(Folder / "c.txt") + "); " +
              "DeleteFileStream(" + Quoted(Folder / "a.txt") + "); DeleteFileStream(" + Quoted(Folder / "none.txt") + ");");
  EXPECT_EQ(ReadBytes(Folder / "old.txt"), "alpha");
  EXPECT_EQ(ReadBytes(Folder / "c.txt"), "alpha");
  EXPECT_FALSE(fs::exists(Folder / "a.txt"));
  EXPECT_FALSE(fs::exists(Folder / "b.txt"));
  // A source that cannot be opened ends the run with the file-open error.
  try {
    World().Run("CopyFileStream(" + Quoted(Folder / "none.txt") + ", " + Quoted(Folder / "d.txt") + "); Log('went on');");
    // Reached only when the script did not raise, which would otherwise pass unnoticed.
    ADD_FAILURE() << "no error";
  } catch (const EDSScriptError& E) {
    EXPECT_NE(E.Message().find("Cannot open file"), String::npos) << E.Message();
  }
  // The failed copy must not leave an empty target behind.
  EXPECT_FALSE(fs::exists(Folder / "d.txt"));
}

TEST(XScriptFileStream, NamesOutsideThePlayersFoldersAreRefused)
{
  const TProgramKindScope Editor(pkEditor);
  const fs::path Save = SaveFolder();
  const fs::path Outside = Save.parent_path().parent_path() / "outside";
  fs::create_directories(Outside);
  WriteBytes(Outside / "keep.txt", "keep");
  // Clears a link left by a run that was cut short, because creating one over an existing name
  // throws. Removing a link does not touch the folder it points to.
  fs::remove(Save / "escape");
  fs::create_directory_symlink(Outside, Save / "escape");
  WriteBytes(Save / "mine.txt", "mine");
  const String Keep = Quoted(Outside / "keep.txt"), Mine = Quoted(Save / "mine.txt");
  // As text this name lies inside the save folder; only following the link shows that it leads
  // outside.
  const String Linked = Quoted(Save / "escape" / "keep.txt");
  struct TCase
  {
    const char* What;
    String Code;
  };
  // The rows cover both ends of a move, since either name may be the one outside, and both ways
  // through the link, deleting and writing.
  const TCase Cases[] = {
      {"an absolute name elsewhere", "DeleteFileStream(" + Keep + ");"},
      {"a drive letter", "DeleteFileStream('C:\\keep.txt');"},
      {"climbing out with ..", "DeleteFileStream('..\\..\\..\\keep.txt');"},
      {"a link out of the save folder", "DeleteFileStream(" + Linked + ");"},
      {"a move out", "MoveFileStream(" + Mine + ", " + Quoted(Outside / "moved.txt") + ");"},
      {"a move in from outside", "MoveFileStream(" + Keep + ", " + Quoted(Save / "taken.txt") + ");"},
      {"a stream written through a link", "OpenFileStreamForWrite(" + Linked + "); FileStreamWriteInteger(1); CloseFileStream;"},
      {"a stream written outside", "OpenFileStreamForWrite(" + Quoted(Outside / "new.bin") + "); CloseFileStream;"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const Integer Before = XRefusedScriptFileNames();
    // These operations skip a refused name and let the script go on, even when it then writes to a
    // stream that was not opened. The copy further down behaves differently and raises.
    EXPECT_NO_THROW(World().Run(C.Code));
    // Only a rise is required, not a rise by one, so a call may count more than one refusal.
    EXPECT_GT(XRefusedScriptFileNames(), Before);
  }
  // The outside file was the target of a delete, a move and a write through the link, so its
  // unchanged content covers all three. The file in the save folder must likewise have survived
  // its refused move.
  EXPECT_EQ(ReadBytes(Outside / "keep.txt"), "keep");
  EXPECT_EQ(ReadBytes(Save / "mine.txt"), "mine");
  EXPECT_FALSE(fs::exists(Outside / "moved.txt"));
  EXPECT_FALSE(fs::exists(Outside / "new.bin"));
  EXPECT_FALSE(fs::exists(Save / "taken.txt"));
  // The game writes nothing into the program folder; the editor's tool scripts may.
  const Integer Before = XRefusedScriptFileNames();
  {
    const TProgramKindScope Game(pkEngine);
    // A name without a folder is taken relative to the program folder, which is where the check
    // below looks for it.
    World().Run("OpenFileStreamForWrite('refused-by-the-game.bin'); CloseFileStream;");
  }
  EXPECT_GT(XRefusedScriptFileNames(), Before);
  EXPECT_FALSE(fs::exists(fs::path(NativeProgramFolder()) / "refused-by-the-game.bin"));
  // A refused copy raises the file-open error and copies nothing.
  EXPECT_THROW(World().Run("CopyFileStream(" + Mine + ", " + Quoted(Outside / "copy.txt") + ");"), EDSScriptError);
  EXPECT_FALSE(fs::exists(Outside / "copy.txt"));
  // The link goes first, so the save folder is not left with one that points to nothing.
  fs::remove(Save / "escape");
  fs::remove_all(Outside);
}

TEST(XPresetStats, CellsTakeTheirPresetColourOrBlack)
{
  // The layout is width, height, then a zone and a preset for each cell: here 2 by 1, with the
  // cells (0, 0) and (-1, 3).
  TMemoryStream Stats;
  for (Integer V : {2, 1, 0, 0, -1, 3})
    Stats.WriteValue<Integer>(V);
  // Writing left the position at the end, and the reader starts from the current position.
  Stats.SetPosition(0);
  String Error;
  const auto Bitmap = XPresetStatsBitmap(
      Stats, [](Integer AZone, Integer APreset) -> std::optional<TXPresetColour> {
        // Only zone 0 with preset 0 has a colour; having none for the second cell is what turns it
        // black.
        if (AZone == 0 && APreset == 0)
          return TXPresetColour{200, 100, 50};
        return std::nullopt;
      },
      Error);
  ASSERT_TRUE(Bitmap) << Error;
  ASSERT_EQ(Bitmap->Width(), 2);
  ASSERT_EQ(Bitmap->Height(), 1);
  const Byte* Row = Bitmap->ScanLine(0);
  // A pixel is three bytes in the order blue, green, red, so the colour 200, 100, 50 is stored as
  // 50, 100, 200. Two pixels fill the six bytes compared.
  EXPECT_EQ(std::vector<int>(Row, Row + 6), (std::vector<int>{50, 100, 200, 0, 0, 0}));
  // Sizes the file cannot back are refused before anything is allocated.
  for (const std::vector<Integer>& Header : {std::vector<Integer>{8193, 1}, {0, 5}, {4, 4, 0, 0}, {70000, 70000}}) {
    // The first and last headers have no cells behind them, the second has a width of 0, and the
    // third announces 4 * 4 = 16 cells but brings one. 70000 * 70000 is 4.9 billion, more than 32
    // bits hold, so the size check must not multiply in that width.
    TMemoryStream Bad;
    for (Integer V : Header)
      Bad.WriteValue<Integer>(V);
    Bad.SetPosition(0);
    EXPECT_FALSE(XPresetStatsBitmap(Bad, [](Integer, Integer) { return std::optional<TXPresetColour>(); }, Error));
    EXPECT_FALSE(Error.empty());
  }
}

TEST(XPresetStats, AScriptTurnsItsIntegerFileIntoABitmap)
{
  const fs::path Folder = SaveFolder() / "presets";
  fs::remove_all(Folder);
  // The stream has to be closed before the picture is made from the same file. The integers
  // describe the same two cells as in the test above.
  World().Run("OpenFileStreamForWrite(" + Quoted(Folder / "stats.bin") + "); FileStreamWriteInteger(2); "
              "FileStreamWriteInteger(1); FileStreamWriteInteger(0); FileStreamWriteInteger(0); "
              "FileStreamWriteInteger(-1); FileStreamWriteInteger(3); CloseFileStream; "
              "SavePresetStatsToBMP(" + Quoted(Folder / "stats.bin") + ", " + Quoted(Folder / "stats.bmp") + ");");
  TBitmap Picture;
  Picture.LoadFromFile((Folder / "stats.bmp").string());
  ASSERT_EQ(Picture.Width(), 2);
  ASSERT_EQ(Picture.Height(), 1);
  // Cell 0 takes the colour of the sample's first zone's first preset (80, 200, 80); cell 1 names
  // no zone and stays black.
  const Byte* Row = Picture.ScanLine(0);
  // Red and blue are equal in this colour, so this check cannot tell the byte order; the test
  // above does that.
  EXPECT_EQ(std::vector<int>(Row, Row + 6), (std::vector<int>{80, 200, 80, 0, 0, 0}));
}

TEST(XScriptMisc, TheGameLogsNothingAndKeepsNoDebugValues)
{
  World();
  std::vector<String> Lines;
  {
    const TProgramKindScope Game(pkEngine);
    // Had the game kept the values, the sum would be 9 + 5 + 1 = 15. It goes into the machine's
    // variable because the game's log stays silent and could not report it.
    Lines = World().Run("SetgDbgInt1(9); SetgDbgFloat1(0.5); DScriptSetgDbgString0('x'); Log('no'); ErrorLog('no'); "
                  "SafeLog('no'); SetIntValueByName('seen', GetgDbgInt1 + Round(GetgDbgFloat1 * 10) + StrLength(DScriptGetgDbgString0));");
  }
  const TProgramKindScope Editor(pkEditor);
  const Integer Seen = World().Machine().GetIntValue("seen");
  EXPECT_TRUE(Lines.empty());
  EXPECT_EQ(Seen, 0);
  // The same setter does keep its value in the editor, and the engine reads the same variable
  // through DebugFloat.
  EXPECT_EQ(World().Run("SetgDbgFloat1(0.5); Log(FloatToStr(GetgDbgFloat1));"), std::vector<String>{"0.5"});
  EXPECT_EQ(DebugFloat(1), 0.5f);
}

TEST(XScriptMisc, RandomDrawsFromTheProgramWideSeedAndStaysBelowOne)
{
  const TProgramKindScope Editor(pkEditor);
  World();
  const TRandSeedKeeper Keep;
  // A draw multiplies the seed by a constant and adds 1, so seed 0 becomes 1, and the number drawn
  // is 1 / 2^32, the value expected below.
  RandSeed = 0;
  EXPECT_EQ(World().Run("Log(FloatToStr(Random));"), std::vector<String>{"2.3283064365387E-10"});
  EXPECT_EQ(RandSeed, 1);
  // The seed whose next value is 2^32 - 1: as a single that would round to 1.
  RandSeed = 1298181734;
  // The draw is (2^32 - 1) / 2^32, about 0.99999999977, while the largest single below 1 is about
  // 0.99999994. The comparison therefore holds only if the value stays in a wider type all the way
  // through the script.
  EXPECT_EQ(World().Run("Log(BoolToStr(Random < 1));"), std::vector<String>{"True"});
}
