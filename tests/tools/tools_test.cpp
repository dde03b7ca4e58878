// The developer tools run as separate programs, the way scripts and people use them.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "platform/install_journal.h"
#include "qvrbase/sound/sound_fixtures.h"
#include "test_support.h"
#include "tool_run.h"
#include "tools/viewer_scene/demo_scene.h"
#include "tools/mesh-tool/mesh_demo.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/scene/graphics.h"

#include <png.h>

// Runs the project's developer tools as child processes through RunTool and checks what a caller
// of each would see: exit status, the two captured output streams and the files left behind. The
// tests shown put their inputs in a TTempFolder, and several compare the result with data
// committed below TERVANE_SOURCE_DIR. The statuses expected follow one convention: 0 for work
// done, 1 for input that is refused, 2 for a malformed command line. The current folder and
// environment are shared by the whole process and inherited by the tools, so a test that changes
// them puts them back. Small writers and readers of picture headers, a background server and a
// folder snapshot serve the longer tests.
extern char** environ;

// Two archives and a loose file all offer data/a.txt with different bytes, so the text that cat
// prints tells which source won. The order it pins down is a file on disk first, then the archive
// that sorts last, then the earlier one.
TEST(PakTool, PacksListsAndReadsArchivesAsTheEngineDoes)
{
  TTempFolder T;
  const auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  ToolsWrite(T.Path() / "a.txt", "alpha");
  ToolsWrite(T.Path() / "b.txt", "beta!");
  std::filesystem::create_directory(T.Path() / "root");
  ASSERT_EQ(RunTool(T, "pak-tool", {"pack", P("root/one.pak"), "data/a.txt=" + P("a.txt"), "Data\\B.txt=" + P("b.txt")}).Status, 0);
  // The second archive stores the bytes of b.txt under the name data/a.txt. A lookup of that name
  // therefore gives "beta!" from this archive and "alpha" from one.pak.
  ASSERT_EQ(RunTool(T, "pak-tool", {"pack", P("root/two.pak"), "--signature", "PACZ", "data/a.txt=" + P("b.txt")}).Status, 0);

  const TToolRun List = RunTool(T, "pak-tool", {"list", P("root/one.pak")});
  EXPECT_EQ(List.Status, 0);
  // The name and the size in bytes stand on each line with a tab between them; "alpha" and "beta!"
  // are both five bytes long, so both lines end in 5.
  EXPECT_EQ(List.Out, ".\\data\\a.txt\t5\n.\\Data\\B.txt\t5\n");

  EXPECT_EQ(RunTool(T, "pak-tool", {"cat", P("root"), ".\\DATA\\b.TXT"}).Out, "beta!");
  EXPECT_EQ(RunTool(T, "pak-tool", {"cat", P("root"), "data/a.txt"}).Out, "beta!");   // two.pak sorts last
  // ToolsWrite creates the missing root/data folder too. From here on the loose file hides both
  // packed copies of the same name.
  ToolsWrite(T.Path() / "root/data/a.txt", "on disk");
  EXPECT_EQ(RunTool(T, "pak-tool", {"cat", P("root"), "data/a.txt"}).Out, "on disk");

  const TToolRun Missing = RunTool(T, "pak-tool", {"cat", P("root"), "none.txt"});
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_EQ(Missing.Err, "pak-tool: none.txt: no such file in " + P("root") + " or its archives\n");

  // The file asked for next lies intact in one.pak. The request must still fail with nothing on
  // standard output: one unreadable archive in the folder refuses the lookup instead of being
  // passed over.
  ToolsWrite(T.Path() / "root/bad.pak", "not an archive");
  const TToolRun WithBad = RunTool(T, "pak-tool", {"cat", P("root"), "data\\b.txt"});
  EXPECT_EQ(WithBad.Status, 1);
  EXPECT_EQ(WithBad.Out, "");
  EXPECT_EQ(WithBad.Err, "pak-tool: " + P("root/bad.pak") + " - This is not Pak file\n");
  EXPECT_EQ(RunTool(T, "pak-tool", {"list", P("root/bad.pak")}).Status, 1);
}

// Takes one small tree through its text and binary forms and back. Text is the one layout the tool
// writes, so print, frombin and the binary document can all be held against the same string.
TEST(PTreeTool, PrintsQueriesAndConvertsPropertyTrees)
{
  TTempFolder T;
  const auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  const std::string Text = "section.begin\r\n   Name = Rock\r\n   Colour : struct.begin\r\n      Red = 1\r\n"
                           "      Green = 0.5\r\n   struct.end\r\nsection.end\r\n\r\n";
  // Written loosely on purpose: other spacing, bare line feeds, dotted names, and "colour" beside
  // "Colour". The expected output gathers both dotted values into one struct that keeps the first
  // spelling, which shows that names join without regard to case.
  ToolsWrite(T.Path() / "rock.txt", "section.begin\n Name=Rock\n Colour.Red = 1\n colour.Green = 0.5\nsection.end\n");
  const TToolRun Print = RunTool(T, "ptree-tool", {"print", P("rock.txt")});
  EXPECT_EQ(Print.Status, 0);
  EXPECT_EQ(Print.Out, Text);
  EXPECT_EQ(RunTool(T, "ptree-tool", {"get", P("rock.txt"), "COLOUR.green"}).Out, "0.5\n");
  // A name that is not in the tree gives status 1, so a script can tell a missing value from an
  // empty one.
  EXPECT_EQ(RunTool(T, "ptree-tool", {"get", P("rock.txt"), "Colour.Blue"}).Status, 1);

  ASSERT_EQ(RunTool(T, "ptree-tool", {"tobin", P("rock.txt"), P("rock.bin")}).Status, 0);
  const std::string Bin = ToolsReadFile(P("rock.bin"));
  // Four bytes are needed for the header check, and the size must also be at least 3 for the
  // subtraction that makes cut.bin further down, which would wrap round on a shorter string.
  ASSERT_GE(Bin.size(), 4u);
  // The length is passed to the string because the literal holds zero bytes; built from the
  // pointer alone it would end after the first byte and compare as one character.
  EXPECT_EQ(Bin.substr(0, 4), std::string("\1\0\0\0", 4));
  ASSERT_EQ(RunTool(T, "ptree-tool", {"frombin", P("rock.bin"), P("back.txt")}).Status, 0);
  EXPECT_EQ(ToolsReadFile(P("back.txt")), Text);
  // print also takes the binary document form: its magic, then what tobin writes.
  ToolsWrite(T.Path() / "rock.doc", std::string("\x14\x15\x16\x17", 4) + Bin);
  const TToolRun PrintBinary = RunTool(T, "ptree-tool", {"print", P("rock.doc")});
  EXPECT_EQ(PrintBinary.Status, 0);
  EXPECT_EQ(PrintBinary.Out, Text);

  // Dropping the last three bytes leaves the beginning valid, so the refusal has to come from
  // running out of data and not from the header.
  ToolsWrite(T.Path() / "cut.bin", Bin.substr(0, Bin.size() - 3));
  EXPECT_EQ(RunTool(T, "ptree-tool", {"frombin", P("cut.bin"), P("x.txt")}).Status, 1);
  ToolsWrite(T.Path() / "bad.txt", "a = 1\r\n");
  const TToolRun Bad = RunTool(T, "ptree-tool", {"print", P("bad.txt")});
  EXPECT_EQ(Bad.Status, 1);
  EXPECT_EQ(Bad.Err, "ptree-tool: " + P("bad.txt") + ": not a property-tree document (line 1 does not parse)\n");
  EXPECT_EQ(Bad.Out, "");
}

// One run has to get through three parts: reading the project, running a script and drawing a
// frame. Each leaves its own line, and the lines are searched for one by one so that other output
// may stand between them. The captured output is attached to a failure, as it tells how far the
// run came.
TEST(TervaneDemo, RunsTheSampleProjectThroughTheEngine)
{
  const TTempFolder T;
  const TToolRun Demo = RunTool(T, "tervane-demo", {TERVANE_SOURCE_DIR});
  EXPECT_EQ(Demo.Status, 0) << Demo.Err;
  EXPECT_NE(Demo.Out.find("ProjectName = Tervane Sample"), std::string::npos) << Demo.Out;
  EXPECT_NE(Demo.Out.find("script: squares: 1 4 9 16 25"), std::string::npos) << Demo.Out;
  EXPECT_NE(Demo.Out.find("gl: centre pixel of the frame 255 128 0 255"), std::string::npos) << Demo.Out;
}

namespace {

// Stores the value lowest byte first whatever the byte order of the machine, as the BMP and DDS
// headers need. The string must already reach past AAt + 3, since bytes are replaced and not
// appended. Example: 0x1000 at 108 leaves 0x10 in byte 109 and zeros in the three others.
void ToolsPut32(std::string& ABytes, size_t AAt, uint32_t AValue)
{
  for (int I = 0; I < 4; ++I)
    ABytes[AAt + I] = char((AValue >> (8 * I)) & 0xFF);
}

// A 4 x 2 picture of 24 bits per pixel, bottom row first.
std::string ToolsBmp4x2()
{
  // The two BMP headers take 14 + 40 = 54 bytes. A row of four pixels takes 4 * 3 = 12 bytes,
  // already a multiple of four, so no padding is needed and the two rows add 24, which makes 78
  // bytes in all.
  std::string B(54 + 24, '\0');
  B[0] = 'B';
  B[1] = 'M';
  ToolsPut32(B, 2, uint32_t(B.size()));
  // The offset at which the pixels begin, 54, must agree with the combined size of the headers;
  // the 40 in the next line is the size of the second header by itself.
  ToolsPut32(B, 10, 54);
  ToolsPut32(B, 14, 40);
  ToolsPut32(B, 18, 4);
  // A positive height is what marks the rows as running from the bottom up; a negative one would
  // mean the top row comes first.
  ToolsPut32(B, 22, 2);
  B[26] = 1;
  B[28] = 24;
  // Gives the 24 pixel bytes different values: the step 7 is odd, so values kept to eight bits do
  // not repeat within the run. The first is 54 * 7 = 378, stored as 122.
  for (size_t I = 54; I < B.size(); ++I)
    B[I] = char(I * 7);
  return B;
}

// A 4 x 4 DXT1 file of one level; ADataBytes of its 8 bytes of data are present.
std::string ToolsDds4x4(size_t ADataBytes)
{
  // The magic and the header take 4 + 124 = 128 bytes, and a 4 x 4 DXT1 picture is a single block
  // of 8 bytes. With ADataBytes at 5 the file is 133 bytes long while its header still announces
  // the full block.
  std::string D(128 + ADataBytes, '\0');
  D.replace(0, 4, "DDS ");
  ToolsPut32(D, 4, 124);
  ToolsPut32(D, 12, 4);
  ToolsPut32(D, 16, 4);
  // The announced data size stays 8 whatever ADataBytes is. That disagreement is what makes the
  // short file a damaged one instead of a smaller valid picture.
  ToolsPut32(D, 20, 8);
  ToolsPut32(D, 28, 1);
  // Marks the pixel format as one named by a four-character code, which is what gives the "DXT1"
  // at offset 84 its meaning.
  ToolsPut32(D, 80, 4);
  D.replace(84, 4, "DXT1");
  ToolsPut32(D, 108, 0x1000);
  for (size_t I = 128; I < D.size(); ++I)
    D[I] = char(0x11 * I);
  return D;
}

// Width and height from the PNG's header chunk; zero when the bytes are no PNG.
std::pair<uint32_t, uint32_t> ToolsPngSize(const std::string& ABytes)
{
  // Twenty-four bytes are the least that hold both numbers: 8 of signature, 4 of chunk length, 4
  // of chunk type, then width at 16 and height at 20. Testing the length first keeps the reads
  // below inside the string.
  if (ABytes.size() < 24 || ABytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || ABytes.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  // PNG stores its numbers highest byte first. Each char goes through unsigned char, because a
  // signed char of 0x80 or more would be widened with ones and spoil the upper bytes. Example: 00
  // 00 02 80 gives 2 * 256 + 128 = 640.
  auto Be32 = [&](size_t AAt) {
    return uint32_t(static_cast<unsigned char>(ABytes[AAt])) << 24 | uint32_t(static_cast<unsigned char>(ABytes[AAt + 1])) << 16 |
           uint32_t(static_cast<unsigned char>(ABytes[AAt + 2])) << 8 | uint32_t(static_cast<unsigned char>(ABytes[AAt + 3]));
  };
  return {Be32(16), Be32(20)};
}

} // namespace

// Builds its pictures in memory, so that the exact damage of each bad file is known: too little
// data, a header cut short, other contents under the name, no file at all, and a name ending the
// tool does not take.
TEST(ImgTool, ConvertsPicturesAndDdsFilesToPngAndRefusesDamagedOnes)
{
  const TTempFolder T;
  auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  ToolsWrite(T.Path() / "in.bmp", ToolsBmp4x2());
  ToolsWrite(T.Path() / "in.dds", ToolsDds4x4(8));
  ToolsWrite(T.Path() / "short.dds", ToolsDds4x4(5));
  // Forty bytes end inside the 54 bytes of headers, so no pixel is present and the second header
  // itself is incomplete.
  ToolsWrite(T.Path() / "cut.bmp", ToolsBmp4x2().substr(0, 40));
  ToolsWrite(T.Path() / "jpeg.bmp", "\xFF\xD8\xFF\xE0 not a bitmap at all");

  struct TCase { const char* Command; const char* In; uint32_t Width, Height; };
  // The sizes tell the inputs apart: 4 x 2 for the bitmap, also after the normal map is made from
  // it, and 4 x 4 for the DDS file. The width and height are read back from the header of the PNG.
  const TCase Good[] = {{"convert", "in.bmp", 4, 2}, {"normalmap", "in.bmp", 4, 2}, {"convert", "in.dds", 4, 4}};
  for (const TCase& C : Good) {
    SCOPED_TRACE(std::string(C.Command) + " " + C.In);
    const TToolRun Run = RunTool(T, "img-tool", {C.Command, P(C.In), P("out.png")});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_EQ(ToolsPngSize(ToolsReadFile(T.Path() / "out.png")), std::make_pair(C.Width, C.Height));
  }
  for (const char* Bad : {"short.dds", "cut.bmp", "jpeg.bmp", "missing.bmp", "in.xyz"}) {
    SCOPED_TRACE(Bad);
    // This file holds the same good bitmap that converts above, so its refusal can only come from
    // the ending of its name. "missing.bmp" in the same list is left unwritten.
    if (std::string(Bad) == "in.xyz")
      ToolsWrite(T.Path() / Bad, ToolsBmp4x2());
    const TToolRun Run = RunTool(T, "img-tool", {"convert", P(Bad), P("bad.png")});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_NE(Run.Err.find("img-tool: "), std::string::npos);
  }
  // Leaving out the output name is a malformed command line and gives 2, where the bad files above
  // gave 1.
  EXPECT_EQ(RunTool(T, "img-tool", {"convert", P("in.bmp")}).Status, 2);
}

// Rebuilds each committed table from the text beside it and compares the bytes, so a text edited
// without rebuilding its table fails here. Afterwards it reads the Russian tables in both
// directions to check the change of encoding.
TEST(LocaleTool, BuildsTheSampleTablesFromTheirTextSources)
{
  TTempFolder T;
  const std::filesystem::path Data = std::filesystem::path(TERVANE_SOURCE_DIR) / "data" / "locale";
  int Built = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Data)) {
    if (Entry.path().extension() != ".txt")
      continue;
    const std::string Stem = Entry.path().stem().string();
    // The name of the text selects the kind of table. A stem ending in "-wide" loses those five
    // characters and becomes a .wtb made by the wide command; another stem becomes a .lng made by
    // text2bin. So russian-wide.txt gives russian.wtb and russian.txt gives russian.lng. The
    // length test keeps a file named just "-wide" from giving a table without a name.
    const bool Wide = Stem.size() > 5 && Stem.ends_with("-wide");
    const std::string Table = Wide ? Stem.substr(0, Stem.size() - 5) + ".wtb" : Stem + ".lng";
    SCOPED_TRACE(Table);
    const std::string Out = (T.Path() / Table).string();
    const TToolRun Run = Wide ? RunTool(T, "locale-tool", {"wide", Entry.path().string(), Out})
                              : RunTool(T, "locale-tool", {"text2bin", "--utf8", Entry.path().string(), Out});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    // A table that is not in the data folder reads as an empty string here, so a text whose table
    // was never committed fails as well as one whose table is out of date.
    EXPECT_EQ(ToolsReadFile(Out), ToolsReadFile(Data / Table)) << "run scripts/build-locale-data";
    ++Built;
  }
  // Without a lower bound the test would pass on a folder with no texts in it, as the loop body
  // would then not run.
  EXPECT_GE(Built, 3);

  // The Russian table holds Windows-1251 bytes and reads back as the UTF-8 it was made from.
  const std::string Russian = (Data / "russian.lng").string();
  EXPECT_EQ(RunTool(T, "locale-tool", {"get", Russian, "UPDATE.BUTTON.CANCEL"}).Out, "\xCE\xF2\xEC\xE5\xED\xE0\n");
  // With --utf8 the stored text is converted for output, while the call before it gives the bytes
  // as the table holds them. The line break inside the value comes out as a carriage return and a
  // line feed; the last line feed ends the output.
  EXPECT_EQ(RunTool(T, "locale-tool", {"get", "--utf8", Russian, "cfg.apply.changes"}).Out,
            "Настройки изменены.\r\nСохранить их?\n");
  ASSERT_EQ(RunTool(T, "locale-tool", {"bin2text", "--utf8", Russian, (T.Path() / "back.txt").string()}).Status, 0);
  std::string Source = ToolsReadFile(Data / "russian.txt"), Back = ToolsReadFile(T.Path() / "back.txt");
  // The tool writes its lines with carriage returns; they are dropped from its output so that the
  // comparison with the source is one of text and not of line endings.
  std::erase(Back, '\r');
  EXPECT_EQ(Back, Source);
  // Given an input and no output, the wide command prints the table as text, which is what this
  // search reads.
  EXPECT_NE(RunTool(T, "locale-tool", {"wide", (Data / "russian.wtb").string()}).Out.find("\t@GUI.WIDE.PANGRAM\nСъешь"),
            std::string::npos);
}

// Follows text from CSV to a table and back, then through a list file that names the table. The
// quoting, the @ sign, a blank line and a line without a separator are each in the input once.
TEST(LocaleTool, ConvertsCsvAndFindsTablesOfAList)
{
  TTempFolder T;
  const auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  // Doubled quotation marks stand for one inside a quoted value. The blank line disappears on the
  // way back, and "free line", having no semicolon, returns as a value under an empty key.
  ToolsWrite(T.Path() / "in.csv", "GUI.SET.LOW;\"Низкое \"\"x\"\"\"\r\nGUI.SET.HIGH;a@b\r\n\r\nfree line\r\n");
  ASSERT_EQ(RunTool(T, "locale-tool", {"csv2bin", "--utf8", P("in.csv"), P("t.lng")}).Status, 0);
  ASSERT_EQ(RunTool(T, "locale-tool", {"bin2csv", "--utf8", "--quoted", P("t.lng"), P("out.csv")}).Status, 0);
  EXPECT_EQ(ToolsReadFile(T.Path() / "out.csv"),
            "GUI.SET.LOW;\"Низкое \"\"x\"\"\"\r\nGUI.SET.HIGH;\"a@b\"\r\n;\"free line\"\r\n");
  // The list gives the table an ID, and the lookup uses that instead of the file name. Main is
  // then asked for as MAIN, and the key in small letters, so neither comparison may depend on
  // case.
  ToolsWrite(T.Path() / "tables.lst", "section.begin\n  [*] : struct.begin\n    FileName = " + P("t.lng") +
                                          "\n    ID = Main\n  struct.end\nsection.end\n");
  const TToolRun Get = RunTool(T, "locale-tool", {"get-list", "--utf8", P("tables.lst"), "MAIN", "gui.set.high"});
  EXPECT_EQ(Get.Status, 0) << Get.Err;
  // The @ of the CSV value stands for a line break: "a@b" is held as two lines and printed with a
  // carriage return and line feed between them. bin2csv turned the same break back into @ above.
  EXPECT_EQ(Get.Out, "a\r\nb\n");
  // The key exists in the table, but the list has no table with the ID Other, so the lookup has to
  // fail instead of searching the tables it does have.
  EXPECT_EQ(RunTool(T, "locale-tool", {"get-list", P("tables.lst"), "Other", "GUI.SET.HIGH"}).Status, 1);
}

// Gives each reason for a refusal its own small file, then checks that the message names the cause
// and that no table was written by the runs that failed.
TEST(LocaleTool, RefusesInputItCannotKeepWithAMessage)
{
  TTempFolder T;
  const auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  ToolsWrite(T.Path() / "greek.txt", "\t@K\nΩ\n");
  ToolsWrite(T.Path() / "latin1.txt", "\t@K\n\xE9t\xE9\n");
  ToolsWrite(T.Path() / "nokey.txt", "text first\n\t@K\nv\n");
  ToolsWrite(T.Path() / "equals.txt", "\t@A=B\nv\n");
  ToolsWrite(T.Path() / "wide-key.txt", "\t@Ω\nv\n");
  // Four bytes and nothing more, refused by bin2text and by wide alike. The length is given
  // because three of them are zero and would otherwise end the string.
  ToolsWrite(T.Path() / "bad.lng", std::string("\x05\x00\x00\x00", 4));
  struct TCase { std::vector<std::string> Args; const char* Message; };
  const TCase Cases[] = {
    {{"text2bin", "--utf8", P("greek.txt"), P("o.lng")}, "line 2: U+03A9 is not in code page 1251"},
    {{"text2bin", "--utf8", P("latin1.txt"), P("o.lng")}, "line 2 is not UTF-8"},
    {{"text2bin", P("nokey.txt"), P("o.lng")}, "no key line"},
    {{"text2bin", P("equals.txt"), P("o.lng")}, "holds \"=\""},
    {{"text2bin", P("missing.txt"), P("o.lng")}, "no such file"},
    {{"wide", P("wide-key.txt"), P("o.wtb")}, "U+03A9 is not in code page 1251"},
    {{"wide", P("latin1.txt"), P("o.wtb")}, "is not UTF-8"},
    {{"bin2text", P("bad.lng"), P("o.txt")}, "bad.lng - "},
    {{"get", P("missing.lng"), "K"}, "no such file"},
    {{"wide", P("bad.lng")}, "bad.lng - "},
  };
  for (const TCase& C : Cases) {
    // Names the command and the argument before the last, which is the input file where an output
    // follows it. Each case has at least two arguments, so the index cannot fall below zero.
    SCOPED_TRACE(C.Args[0] + " " + C.Args[C.Args.size() - 2]);
    const TToolRun Run = RunTool(T, "locale-tool", C.Args);
    EXPECT_EQ(Run.Status, 1);
    EXPECT_NE(Run.Err.find(C.Message), std::string::npos) << Run.Err;
  }
  // All the text2bin cases write to this one name, so a single check covers them: a refusal at any
  // line must leave no partial table.
  EXPECT_FALSE(std::filesystem::exists(T.Path() / "o.lng"));
  EXPECT_EQ(RunTool(T, "locale-tool", {"get"}).Status, 2);
}

// Looks at the rendered picture by simple statistics instead of comparing it with a reference, so
// it holds across small differences of drawing while a blank frame still fails.
TEST(SceneRender, RendersALitSceneIntoAPngAndRefusesBadCommandLines)
{
  const TTempFolder T;
  const std::string Out = (T.Path() / "frame.png").string();
  const TToolRun Run = RunTool(T, "scene-render", {Out, "--width", "64", "--height", "48", "--frames", "3"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("frames per second"), std::string::npos) << Run.Out;

  // The order of the calls is fixed by libpng's simplified interface: the version is set before
  // the file is opened, the wanted format after that, and only then does PNG_IMAGE_SIZE give the
  // right buffer size. The format RGB makes each pixel three bytes.
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&Image, Out.c_str()));
  Image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> Pixels(PNG_IMAGE_SIZE(Image));
  ASSERT_TRUE(png_image_finish_read(&Image, nullptr, Pixels.data(), 0, nullptr));
  EXPECT_EQ(Image.width, 64u);
  EXPECT_EQ(Image.height, 48u);
  // Not empty and not black: bright sky and many different colours of boxes and floor.
  const auto Brightest = *std::max_element(Pixels.begin(), Pixels.end());
  std::set<std::vector<png_byte>> Colours;
  // Steps by whole pixels and collects each colour once in the set. The condition I + 2 keeps the
  // two bytes after the first inside the buffer.
  for (size_t I = 0; I + 2 < Pixels.size(); I += 3)
    Colours.insert({Pixels[I], Pixels[I + 1], Pixels[I + 2]});
  EXPECT_GT(Brightest, 100);
  EXPECT_GT(Colours.size(), 20u);

  // No output, a width of zero, a frame count that is no number, --depth, and two outputs. The
  // first entry spells out its type because the element type of the list is deduced from it; bare
  // braces alone would give the compiler nothing to go by.
  for (const std::vector<std::string>& Bad :
       {std::vector<std::string>{}, {Out, "--width", "0"}, {Out, "--frames", "x"}, {Out, "--depth", "2"}, {Out, Out}}) {
    SCOPED_TRACE(Bad.size());
    const TToolRun Refused = RunTool(T, "scene-render", Bad);
    EXPECT_EQ(Refused.Status, 2);
    EXPECT_NE(Refused.Err.find("usage: scene-render"), std::string::npos);
  }
  // The command line is well formed and only the folder is absent, so the status is 1 and not 2.
  EXPECT_EQ(RunTool(T, "scene-render", {(T.Path() / "no" / "such" / "x.png").string(), "--frames", "1"}).Status, 1);
}

// Makes the same map twice, paints one copy by script and reads the result back through info,
// levels and heights. The file size is worked out from the layout, so a change in what is stored
// per vertex or per cell shows up here.
TEST(TerrainTool, MakesPaintsAndInspectsTerrainBlocks)
{
  TTempFolder T;
  auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  ASSERT_EQ(RunTool(T, "terrain-tool", {"new", "32", "16", P("a.ter"), "--seed", "3", "--tile", "2"}).Status, 0);
  ASSERT_EQ(RunTool(T, "terrain-tool", {"new", "32", "16", P("b.ter"), "--seed", "3", "--tile", "2"}).Status, 0);
  const std::string Made = ToolsReadFile(T.Path() / "a.ter");
  // The borders: width and step, six regions of 32 x 32 cells and two of 16 x 32.
  const size_t Region32 = 8 + 33 * 33 * 4 + 32 * 32 * 5, Region16 = 8 + 17 * 33 * 4 + 16 * 32 * 5;
  // The map's own part is 4 + 8 + 2244 + 9216 bytes for 33 x 17 vertices and 32 x 16 cells. The
  // borders add 8 + 6 * 9484 + 2 * 4812, and the sum is 78008 bytes.
  EXPECT_EQ(Made.size(), 4u + 8 + 33 * 17 * 4 + 32 * 16 * 18 + 8 + 6 * Region32 + 2 * Region16);
  EXPECT_EQ(ToolsReadFile(T.Path() / "b.ter"), Made) << "the seed repeats the relief and the tile variants";

  // The operations act in the order written. That matters for the last two lines: the plateau pick
  // takes its level at one place and the apply after it uses that level at another.
  ToolsWrite(T.Path() / "paint.txt",
             "# a lake, a hill with a ramp, tiles and brushes\n"
             "seed 11\n"
             "water -6 0 1 level=0 size=1\n"
             "level 6 0 2 size=1 round=1\n"
             "ramp 4 0\n"
             "tile 0 4 7 size=2\n"
             "raise 0 -4 1.5 radius=3\n"
             "smooth 0 -4 radius=2 round=1\n"
             "plateau 2 2 pick\n"
             "plateau 8 -6 apply radius=1\n");
  const TToolRun Paint = RunTool(T, "terrain-tool", {"paint", P("a.ter"), P("p.ter"), P("paint.txt")});
  ASSERT_EQ(Paint.Status, 0) << Paint.Err;
  const TToolRun Info = RunTool(T, "terrain-tool", {"info", P("p.ter")});
  ASSERT_EQ(Info.Status, 0) << Info.Err;
  EXPECT_NE(Info.Out.find("size 32 x 16\n"), std::string::npos) << Info.Out;
  // Passes when the text is not found: the lake of the script must have left at least one water
  // cell, however many it covers.
  EXPECT_EQ(Info.Out.find("water cells 0\n"), std::string::npos) << Info.Out;
  EXPECT_NE(Info.Out.find("widest level span 2\n"), std::string::npos) << Info.Out;

  // The window is centred on the level painted at x 6. Counted from the west edge of a map 32 wide
  // that is 6 + 16 = 22, and with two level columns a cell it is column 44, the middle of 42 to
  // 46. The range 0..15 for a map of 8 in the next test shows the same two columns a cell.
  const TToolRun Levels = RunTool(T, "terrain-tool", {"levels", P("p.ter"), "42", "15", "46", "16"});
  ASSERT_EQ(Levels.Status, 0) << Levels.Err;
  EXPECT_EQ(Levels.Out, "  15:    2      2      2      2      2  \n  16:    2      2      2      2      2  \n");

  ASSERT_EQ(RunTool(T, "terrain-tool", {"heights", P("p.ter"), P("h.png")}).Status, 0);
  // The picture has one pixel for each vertex, so a map of 32 x 16 cells gives 33 x 17.
  EXPECT_EQ(ToolsPngSize(ToolsReadFile(T.Path() / "h.png")), std::make_pair(33u, 17u));
}

TEST(TerrainTool, RefusesInputItCannotTakeWithAMessage)
{
  TTempFolder T;
  auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  ASSERT_EQ(RunTool(T, "terrain-tool", {"new", "8", "8", P("a.ter")}).Status, 0);
  // The two damaged copies come from a good file: one stops after 100 bytes, the other carries two
  // bytes too many. The second must be refused with that count, although the block in front of
  // them is complete.
  ToolsWrite(T.Path() / "cut.ter", ToolsReadFile(T.Path() / "a.ter").substr(0, 100));
  ToolsWrite(T.Path() / "long.ter", ToolsReadFile(T.Path() / "a.ter") + "xy");
  ToolsWrite(T.Path() / "bad.txt", "tile 0 0 1\nbulldoze 1 2\n");
  ToolsWrite(T.Path() / "opt.txt", "tile 0 0 1 width=3\n");
  // Values of the command line that do not parse or lie outside their range are a malformed command
  // line (2); files that do not read and scripts with bad lines are refused input (1).
  struct TCase { std::vector<std::string> Args; const char* Message; int Status = 1; };
  // A case that leaves out the last value expects status 1, the default of the struct; those
  // ending in 2 are the malformed command lines.
  const TCase Cases[] = {
      {{"new", "5000", "8", P("x.ter")}, "W: 5000 is outside 0..1024", 2},
      {{"new", "8", "eight", P("x.ter")}, "\"eight\" is not an integer", 2},
      {{"new", "8", "8", P("x.ter"), "--tile", "300"}, "outside 0..255", 2},
      {{"new", "8", "8", P("missing/x.ter")}, "no such folder"},
      {{"info", P("cut.ter")}, "Terrain data block"},
      {{"info", P("long.ter")}, "2 bytes follow the terrain block"},
      {{"info", P("missing.ter")}, "cannot read"},
      {{"paint", P("a.ter"), P("b.ter"), P("bad.txt")}, "bad.txt:2: unknown operation \"bulldoze\""},
      {{"paint", P("a.ter"), P("b.ter"), P("opt.txt")}, "unknown option \"width\""},
      {{"levels", P("a.ter"), "0", "0", "16", "0"}, "X1: 16 is outside 0..15", 2},
      {{"patterns", P("missing")}, "missing: no such folder"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Message);
    const TToolRun Run = RunTool(T, "terrain-tool", C.Args);
    EXPECT_EQ(Run.Status, C.Status);
    EXPECT_NE(Run.Err.find(C.Message), std::string::npos) << Run.Err;
  }
  EXPECT_FALSE(std::filesystem::exists(T.Path() / "b.ter"));
  EXPECT_EQ(RunTool(T, "terrain-tool", {"new", "8"}).Status, 2);
}

// The RGB pixel (X, Y) of a PNG file.
std::vector<png_byte> ToolsPngPixel(const std::string& APath, unsigned AX, unsigned AY)
{
  // An unreadable file and a pixel outside the picture both give an empty vector. Compared with
  // three expected bytes that is a plain mismatch, so the caller needs no separate check for it.
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&Image, APath.c_str()))
    return {};
  Image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> Pixels(PNG_IMAGE_SIZE(Image));
  if (!png_image_finish_read(&Image, nullptr, Pixels.data(), 0, nullptr) || AX >= Image.width || AY >= Image.height)
    return {};
  // Rows follow each other without gaps, three bytes a pixel. In a picture 512 wide, pixel (384,
  // 128) begins at (128 * 512 + 384) * 3 = 197760.
  const size_t I = (size_t(AY) * Image.width + AX) * 3;
  return {Pixels[I], Pixels[I + 1], Pixels[I + 2]};
}

// Draws without a window and compares single pixels with the flat colours of the tiles, then asks
// for the ground texture, one border region and two rays over the same painted map.
TEST(TerrainTool, DrawsTheTerrainHeadlessAndWritesItsTextures)
{
  TTempFolder T;
  auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  ASSERT_EQ(RunTool(T, "terrain-tool", {"new", "32", "32", P("a.ter"), "--seed", "5", "--tile", "1"}).Status, 0);
  ToolsWrite(T.Path() / "paint.txt", "tile 8 8 3 size=3\n");
  ASSERT_EQ(RunTool(T, "terrain-tool", {"paint", P("a.ter"), P("p.ter"), P("paint.txt")}).Status, 0);
  const TToolRun Frame = RunTool(T, "terrain-tool", {"render", P("p.ter"), P("r.png")});
  ASSERT_EQ(Frame.Status, 0) << Frame.Err;
  EXPECT_NE(Frame.Out.find("sectors built 4\n"), std::string::npos) << Frame.Out;
  EXPECT_NE(Frame.Out.find("material applies 2\n"), std::string::npos) << Frame.Out;
  // Another search that must find nothing: a frame reporting zero triangles would mean the sectors
  // were built and nothing was drawn.
  EXPECT_EQ(Frame.Out.find("triangles 0\n"), std::string::npos) << Frame.Out;
  // Top-down over the 32 map: tile 1 (green) at the south-west, tile 3 (yellow) around (8, 8), north up.
  const std::vector<png_byte> Green{40, 160, 40}, Yellow{210, 190, 60};
  EXPECT_EQ(ToolsPngPixel(P("r.png"), 100, 400), Green);
  // The picture lays 512 pixels over 32 units, 16 a unit, with the map's middle at the centre. The
  // painted point (8, 8) is therefore at x (8 + 16) * 16 = 384 and, with north at the top, at y
  // (16 - 8) * 16 = 128.
  EXPECT_EQ(ToolsPngPixel(P("r.png"), 384, 128), Yellow);
  const TToolRun Far = RunTool(T, "terrain-tool", {"render", P("p.ter"), P("h.png"), "--horizon", "--camera", "40,30,40", "--wire"});
  ASSERT_EQ(Far.Status, 0) << Far.Err;

  ASSERT_EQ(RunTool(T, "terrain-tool", {"texture", P("p.ter"), P("t.png")}).Status, 0);
  EXPECT_EQ(ToolsPngSize(ToolsReadFile(T.Path() / "t.png")), std::make_pair(1024u, 1024u));
  // The same point in the texture of 1024 pixels, where a unit takes 32: x is 24 * 32 = 768 and y
  // is 8 * 32 = 256.
  EXPECT_EQ(ToolsPngPixel(P("t.png"), 768, 256), Yellow);
  ASSERT_EQ(RunTool(T, "terrain-tool", {"region", P("p.ter"), "MB", P("mb.png")}).Status, 0);
  EXPECT_EQ(ToolsPngSize(ToolsReadFile(T.Path() / "mb.png")), std::make_pair(512u, 512u));
  EXPECT_EQ(ToolsPngPixel(P("mb.png"), 256, 256), Green) << "the borders of a new map carry its tile";

  const TToolRun Down = RunTool(T, "terrain-tool", {"ray", P("p.ter"), "0.5", "100", "0.5", "0", "-1", "0"});
  ASSERT_EQ(Down.Status, 0) << Down.Err;
  // A ray straight down keeps its x of 0.5, so the output can be checked up to that number. The
  // height after it follows the relief and is left open.
  EXPECT_EQ(Down.Out.rfind("hit 0.500 ", 0), 0u) << Down.Out;
  // The same height but pointing up, away from the ground. The tool answers in words, and the
  // whole output is compared.
  EXPECT_EQ(RunTool(T, "terrain-tool", {"ray", P("p.ter"), "0", "100", "0", "0", "1", "0"}).Out, "no hit\n");
  const TToolRun Res = RunTool(T, "terrain-tool", {"render", P("p.ter"), P("s.png"), "--res",
                                                   (std::filesystem::path(TERVANE_SOURCE_DIR) / "data").string()});
  EXPECT_EQ(Res.Status, 0) << Res.Err;
  EXPECT_NE(RunTool(T, "terrain-tool", {"region", P("p.ter"), "XY", P("x.png")}).Err.find("no border region"),
            std::string::npos);
  EXPECT_EQ(RunTool(T, "terrain-tool", {"render", P("p.ter"), P("x.png"), "--camera", "1,2"}).Status, 2);
  EXPECT_EQ(RunTool(T, "terrain-tool", {"render", P("p.ter")}).Status, 2);
}

// On the sample's resources a ground laid over another blends into it: one vertex of road on grass
// gives a patch around the vertex whose edge passes through mixed colours, not a step at a cell edge.
TEST(TerrainTool, TheSampleGroundsMeetWithSoftEdges)
{
  TTempFolder T;
  auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  // A map of 16 cells across 512 pixels gives 32 pixels a cell, which the pixel distances below
  // are chosen for.
  ASSERT_EQ(RunTool(T, "terrain-tool", {"new", "16", "16", P("a.ter"), "--tile", "0"}).Status, 0);
  ToolsWrite(T.Path() / "paint.txt", "tile 0 0 5\n");
  ASSERT_EQ(RunTool(T, "terrain-tool", {"paint", P("a.ter"), P("p.ter"), P("paint.txt")}).Status, 0);
  const TToolRun Frame = RunTool(T, "terrain-tool", {"render", P("p.ter"), P("r.png"), "--res",
                                                     (std::filesystem::path(TERVANE_SOURCE_DIR) / "data").string()});
  ASSERT_EQ(Frame.Status, 0) << Frame.Err;
  // Top-down, 32 pixels a cell, the vertex at the middle: how much redder than green a pixel is.
  const auto Warmth = [&](png_uint_32 AX, png_uint_32 AY) {
    const std::vector<png_byte> C = ToolsPngPixel(P("r.png"), AX, AY);
    return int(C[0]) - int(C[1]);
  };
  // Thirty pixels from the vertex is still within the neighbouring cell, which ends at 32. Grass
  // there already shows that the road does not fill the cell.
  const int Road = Warmth(256, 256), Grass = Warmth(256 + 30, 256);
  EXPECT_GT(Road, 0) << "road at the painted vertex";
  EXPECT_LT(Grass, -20) << "grass across the cell";
  // Counts the columns whose colour is clearly neither road nor grass, with a margin of 6 on both
  // sides. With road above 0 and grass below -20 the two limits cannot cross. A hard edge would
  // jump from one side to the other and leave the count near zero.
  int Mixed = 0;
  for (png_uint_32 X = 256; X < 256 + 30; ++X)
    Mixed += Warmth(X, 256) < Road - 6 && Warmth(X, 256) > Grass + 6;
  EXPECT_GE(Mixed, 4) << "the road's edge blends over several pixels";
  // Looks 20 pixels to the right, left, bottom and top. If the road filled whole cells it would
  // reach 32 pixels and all four points would still have the colour of the middle.
  for (const auto& [X, Y] : {std::pair{256u + 20, 256u}, {256u - 20, 256u}, {256u, 256u + 20}, {256u, 256u - 20}})
    EXPECT_LT(Warmth(X, Y), Road - 15) << "the patch is round the vertex, not a whole cell (" << X << ", " << Y << ")";
}

TEST(TerrainTool, WritesTheSampleTerrainContentOfDataAlike)
{
  // On a copy of the committed resource configuration, as on a checkout: every file it writes
  // comes out byte for byte as committed, so that the checkout stays clean.
  TTempFolder T;
  const std::filesystem::path Repository = std::filesystem::path(TERVANE_SOURCE_DIR) / "data";
  // The command works on a data folder that already has a resource configuration, so the committed
  // one is put in place first. It is counted and compared with the files that the command writes.
  ToolsWrite(T.Path() / "data" / "resources" / "resource.cfg", ToolsReadFile(Repository / "resources" / "resource.cfg"));
  ASSERT_EQ(RunTool(T, "terrain-tool", {"make-sample", (T.Path() / "data").string()}).Status, 0);
  int Files = 0;
  for (const auto& Entry : std::filesystem::recursive_directory_iterator(T.Path() / "data")) {
    if (!Entry.is_regular_file())
      continue;
    // Counts the files as they are compared, because the loop sees just what was written. A file
    // the command stops writing would go unnoticed without the total below, which comes to 158.
    ++Files;
    const auto Relative = std::filesystem::relative(Entry.path(), T.Path() / "data");
    SCOPED_TRACE(Relative.string());
    // The path relative to the copy finds the partner in the repository. A file that has no
    // partner there reads as empty and so differs from what was written.
    EXPECT_EQ(ToolsReadFile(Entry.path()), ToolsReadFile(Repository / Relative)) << "run terrain-tool make-sample data";
  }
  EXPECT_EQ(Files, 44 + 2 + 96 + 3 + 13)
    << "the terrain files, the cliff sets with their materials, a cliff model a code, the decal materials, the cover";
  const std::string Config = ToolsReadFile(Repository / "resources" / "resource.cfg");
  EXPECT_NE(Config.find("SeasonSetLibraryFileName = terrain\\seasonsets.cfg"), std::string::npos);

  const std::filesystem::path Data = T.Path() / "data";
  ASSERT_EQ(RunTool(T, "terrain-tool", {"new", "16", "16", (T.Path() / "a.ter").string()}).Status, 0);
  // Reads the files just made back through info, so their contents are tested for meaning as well
  // as for their bytes. The map is needed only to give info something to describe.
  const TToolRun Info = RunTool(T, "terrain-tool", {"info", (T.Path() / "a.ter").string(), "--libs", Data.string()});
  ASSERT_EQ(Info.Status, 0) << Info.Err;
  EXPECT_NE(Info.Out.find("  rock: tsDouble, ttExtended, texture 512 x 512, material 4, second 18\n"), std::string::npos) << Info.Out;
  EXPECT_NE(Info.Out.find("  Autumn: grass_autumn, rock, sand, dry_grass_autumn, dirt, road, shore_mud\n"), std::string::npos) << Info.Out;
  EXPECT_NE(Info.Out.find("  Polar: shows Winter, cover off;"), std::string::npos) << Info.Out;
  EXPECT_NE(Info.Out.find("collision tags 15 by tile, 2 by angle\n"), std::string::npos) << Info.Out;
}

// The description is printed and saved with the same text, so most checks can be made on the
// output after one comparison with the file.
TEST(ShellTool, WritesAndPrintsTheHardwareDescription)
{
  TTempFolder T;
  const std::string File = (T.Path() / "hw" / "hardware.info").string();
  // The folder hw does not exist yet. The tool must fail and must not create it, and after the
  // folder is made by hand the same command succeeds.
  EXPECT_EQ(RunTool(T, "shell-tool", {"hardware", File}).Status, 1);
  EXPECT_FALSE(std::filesystem::exists(T.Path() / "hw"));
  std::filesystem::create_directory(T.Path() / "hw");
  const TToolRun Run = RunTool(T, "shell-tool", {"hardware", File});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_EQ(Run.Out, ToolsReadFile(File));
  EXPECT_NE(Run.Out.find("   Version = 2.0\r\n"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("   GLFBOSupport = True\r\n"), std::string::npos) << Run.Out;
  // Here a plain file stands where the path needs a folder, which has to be refused like a folder
  // that is absent.
  EXPECT_EQ(RunTool(T, "shell-tool", {"hardware", (T.Path() / "hw" / "hardware.info" / "x").string()}).Status, 1);
  EXPECT_EQ(RunTool(T, "shell-tool", {"unknown"}).Status, 2);
}

// Copies just five files into a program folder of its own, so the dialog opens on a known small
// installation and the source folder is not touched.
TEST(ShellTool, TakesPicturesOfBothPagesOfTheSettingsDialog)
{
  TTempFolder T;
  const std::filesystem::path Source(TERVANE_SOURCE_DIR);
  for (const char* Name : {"data/resources/config.res", "data/resources/resource.cfg", "data/projects/project.main.prj",
                           "data/locale/english.lng", "data/images/header.bmp"}) {
    // copy_file does not make folders, so each file's folder is created first; for files that
    // share one, the second call finds it there and does nothing.
    std::filesystem::create_directories((T.Path() / "program" / Name).parent_path());
    std::filesystem::copy_file(Source / Name, T.Path() / "program" / Name);
  }
  const TToolRun Run = RunTool(T, "shell-tool", {"dialog", (T.Path() / "program").string(), "--shots",
                                                 (T.Path() / "shots").string()});
  ASSERT_EQ(Run.Status, 0) << Run.Out << Run.Err;
  for (const char* Shot : {"profile.png", "settings-video.png", "settings-interface.png"}) {
    SCOPED_TRACE(Shot);
    EXPECT_EQ(ToolsReadFile(T.Path() / "shots" / Shot).substr(0, 4), "\x89PNG");
  }
  EXPECT_EQ(RunTool(T, "shell-tool", {"dialog", (T.Path() / "none").string(), "--shots", "x"}).Status, 1);
}

// Has ffmpeg make a clip of known size and length, so the probe can be checked as exact text. The
// clip runs 0.2 seconds at 10 pictures a second, which is two pictures.
TEST(VideoTool, ProbesAndPlaysVideosIntoPicturesAndRefusesWhatIsNoFile)
{
  TTempFolder T;
  const std::filesystem::path Root = T.Path() / "root";
  std::filesystem::create_directories(Root / "videos");
  ASSERT_TRUE(RunProgram({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                          "testsrc=size=640x480:rate=10:duration=0.2", "-c:v", "mpeg4",
                          (Root / "videos" / "clip.avi").string()}));
  const std::string R = Root.string();

  const TToolRun Probe = RunTool(T, "video-tool", {"probe", "--root", R, "--size", "1280x1024", ".\\videos\\clip.avi"});
  ASSERT_EQ(Probe.Status, 0) << Probe.Err;
  // The picture of 640 x 480 grows by the factor 2 to 1280 x 960, as the width is the tighter
  // side. The height left over, 1024 - 960 = 64, is split evenly and puts the top at 32.
  EXPECT_EQ(Probe.Out, "duration: 0.200 s\nsize: 640 x 480\nletterbox: 0 32 1280 960 in 1280 x 1024\n");

  // The file to play may also be a small configuration that names the video, and the play command
  // below is given this one instead of the clip.
  ToolsWrite(Root / "videos" / "intro.cfg", "section.begin\r\n   FileName = .\\videos\\clip.avi\r\nsection.end\r\n");
  const std::string Frames = (T.Path() / "frames").string();
  const TToolRun Play = RunTool(T, "video-tool", {"play", "--root", R, "--size", "320x240", "--png", Frames,
                                                  ".\\videos\\intro.cfg"});
  ASSERT_EQ(Play.Status, 0) << Play.Err;
  EXPECT_EQ(Play.Out, "pictures shown: 2\n");
  const std::string Second = ToolsReadFile(T.Path() / "frames" / "frame-00002.png");
  EXPECT_EQ(Second.substr(0, 4), "\x89PNG");
  EXPECT_NE(ToolsReadFile(T.Path() / "frames" / "frame-00001.png"), Second);   // two pictures, not one twice

  // Three names that do not lead to a file below the root: one in the form of FFmpeg's concat
  // protocol, one that climbs out of the folder, and one that is absent. Both play and probe have
  // to refuse each.
  for (const char* Refused : {"concat:.\\videos\\clip.avi|.\\videos\\clip.avi", "..\\clip.avi", ".\\videos\\none.avi"}) {
    SCOPED_TRACE(Refused);
    const TToolRun Run = RunTool(T, "video-tool", {"play", "--root", R, "--png", Frames, Refused});
    EXPECT_EQ(Run.Status, 1);
    EXPECT_EQ(Run.Err.rfind("video-tool: ", 0), 0u) << Run.Err;
    EXPECT_EQ(RunTool(T, "video-tool", {"probe", "--root", R, Refused}).Status, 1);
  }
}

// Lists a library of three samples of which one decodes. Names, numbering and the reason for each
// failure go to standard output, and only the summary goes to the error stream.
TEST(SoundTool, ListsTheSamplesOfALibraryAndWhetherEachDecodes)
{
  TTempFolder T;
  const std::vector<Byte> Wav = MakeSineWav({.Rate = 8000, .Seconds = 0.5});
  ToolsWrite(T.Path() / "data" / "sound" / "tone.wav", std::string(Wav.begin(), Wav.end()));
  // Four bytes that begin like a wave file and then stop, so the sample is found but cannot be
  // decoded.
  ToolsWrite(T.Path() / "data" / "sound" / "broken.wav", "RIFF");
  ToolsWrite(T.Path() / "outside.wav", std::string(Wav.begin(), Wav.end()));
  const auto Section = [](const std::string& AName, const std::string& APath) {
    return "section.begin\n   Name = " + AName + "\n   Path = " + APath + "\n   VolumeGroup = svgAmbient\nsection.end\n";
  };
  // The first sample is written as TONE.WAV while the file is tone.wav. It must decode all the
  // same, so names are matched without regard to case even where the file system tells the two
  // apart.
  ToolsWrite(T.Path() / "data" / "sound" / "lib.cfg",
             Section("tone", ".\\data\\sound\\TONE.WAV") + Section("broken", ".\\data\\sound\\broken.wav") +
                 Section("climbs", "..\\outside.wav"));
  ToolsWrite(T.Path() / "data" / "sound" / "good.cfg", Section("tone", ".\\data\\sound\\tone.wav"));
  // Sample names resolve against the current folder, as in the game.
  const std::filesystem::path Was = std::filesystem::current_path();
  std::filesystem::current_path(T.Path() / "data");
  const TToolRun Elsewhere = RunTool(T, "sound-tool", {"lib", "sound/good.cfg"});
  // The tool inherits the current folder of this process, so the folder is changed around each
  // run. It goes back to the old one before the first check, so that nothing after a failure runs
  // from inside the temporary folder.
  std::filesystem::current_path(T.Path());
  const TToolRun Good = RunTool(T, "sound-tool", {"lib", "data/sound/good.cfg"});
  const TToolRun Mixed = RunTool(T, "sound-tool", {"lib", "data/sound/lib.cfg"});
  const TToolRun Missing = RunTool(T, "sound-tool", {"lib", "data/sound/none.cfg"});
  std::filesystem::current_path(Was);

  EXPECT_EQ(Good.Status, 0) << Good.Err;
  // The first 28 characters end after "1 sampl", which checks the path and the count and leaves
  // the ending of the word and the rest of the listing open.
  EXPECT_EQ(Good.Out.substr(0, 28), "data/sound/good.cfg: 1 sampl");
  // Run from data, the library itself is found but the sample's name begins with .\data again,
  // which leads to a folder data inside data. The same library passes when run from the folder
  // above.
  EXPECT_EQ(Elsewhere.Status, 1) << "the names are relative to the game's folder, not to data/";
  EXPECT_EQ(Mixed.Status, 1);
  EXPECT_NE(Mixed.Out.find("0\ttone\t.\\data\\sound\\TONE.WAV\tsvgAmbient\tdecodes: 8000 Hz, 1 channels, 0.500 s\n"),
            std::string::npos) << Mixed.Out;
  EXPECT_NE(Mixed.Out.find("1\tbroken\t"), std::string::npos);
  EXPECT_NE(Mixed.Out.find("does not decode: "), std::string::npos);
  EXPECT_NE(Mixed.Out.find("2\tclimbs\t..\\outside.wav\tsvgAmbient\tdoes not decode"), std::string::npos) << Mixed.Out;
  EXPECT_EQ(Mixed.Err, "sound-tool: 2 of 3 samples do not decode\n");
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_EQ(Missing.Err, "sound-tool: \"data/sound/none.cfg\": no such file\n");
}

namespace {

// "update-tool serve" of AFolder with AKey in the background for the scope; Job() is its job line
// for the english locale.
class TUpdateToolServer
{
public:
  // Starts the server and then waits for its job line, so Job() is ready when the constructor
  // returns. If the program does not start, or prints no job line in time, Job() stays empty, and
  // the tests assert on that before they use it.
  TUpdateToolServer(const TTempFolder& AT, const std::string& AFolder, const std::string& AKey)
  {
    const std::filesystem::path Bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    const std::string Program = (Bin / "update-tool").string(), OutName = (AT.Path() / "serve.out").string();
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    // Only standard output goes into the file; errors of the server appear among those of the
    // test. The file has its own name because RunTool empties .out and .err at each call while the
    // server is still running.
    posix_spawn_file_actions_addopen(&Actions, 1, OutName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> Argv{const_cast<char*>(Program.c_str()), const_cast<char*>("serve"),
                            const_cast<char*>(AFolder.c_str()), const_cast<char*>("2.0"), const_cast<char*>(AKey.c_str()),
                            nullptr};
    // After a failed call the content of FPid is not defined, so it is set back to 0, the value
    // that means there is no server in the wait loop and in the destructor.
    if (posix_spawn(&FPid, Program.c_str(), &Actions, nullptr, Argv.data(), environ) != 0)
      FPid = 0;
    posix_spawn_file_actions_destroy(&Actions);
    // It runs until it is told to stop; its first lines say where it listens.
    for (int I = 0; I < 500 && FPid && FJob.empty(); ++I) {
      const std::string Out = ToolsReadFile(OutName);
      const size_t At = Out.find("job ");
      // The server may be in the middle of writing, so the line counts only once its line feed is
      // there. In "job abc" with a line feed at 7, the text starts at 4 and has 7 - 0 - 4 = 3
      // characters. Otherwise it sleeps 10 ms, and 500 rounds limit the wait to about five
      // seconds.
      if (At != std::string::npos && Out.find('\n', At) != std::string::npos)
        FJob = Out.substr(At + 4, Out.find('\n', At) - At - 4);
      else
        usleep(10000);
    }
    // The line is a pattern with the eight characters "<locale>" in it. It must contain them:
    // replacing at a position that was not found throws.
    if (!FJob.empty())
      FJob.replace(FJob.find("<locale>"), 8, "english");
  }
  ~TUpdateToolServer()
  {
    // The test for zero is essential, since kill with process number 0 sends the signal to the
    // whole process group, this test program included. Waiting afterwards makes sure the server
    // has ended and leaves no zombie behind.
    if (FPid) {
      kill(FPid, SIGTERM);
      waitpid(FPid, nullptr, 0);
    }
  }
  const std::string& Job() const { return FJob; }

private:
  pid_t FPid = 0;
  std::string FJob;
};

// The files below a folder with their bytes, folders as "<folder>"; not those below the folder
// ASkipped names.
std::map<std::string, std::string> ToolsTree(const std::filesystem::path& ARoot, const std::string& ASkipped = "")
{
  std::map<std::string, std::string> Tree;
  // The iterator is written out instead of a range loop because the skip below has to speak to the
  // iterator itself.
  for (auto It = std::filesystem::recursive_directory_iterator(ARoot); It != std::filesystem::recursive_directory_iterator(); ++It) {
    const std::string Name = std::filesystem::relative(It->path(), ARoot).string();
    // The named folder is left out of the map too, not only what lies below it. The default, an
    // empty name, matches nothing, as no relative name is empty. Turning off the descent has to
    // come before the loop advances, since it applies to the next step only.
    if (Name == ASkipped) {
      It.disable_recursion_pending();
      continue;
    }
    // With names as sorted keys and bytes as values, two snapshots can be compared with a single
    // ==, which finds files that are added, missing or changed.
    Tree[Name] = It->is_directory() ? "<folder>" : ToolsReadFile(It->path());
  }
  return Tree;
}

// The names of a tree, for messages.
std::string ToolsTreeNames(const std::map<std::string, std::string>& ATree)
{
  // Gives names without contents, as one of the files compared has 300000 bytes and would bury the
  // message. Folders are marked by a slash.
  std::string Names;
  for (const auto& [Name, Bytes] : ATree)
    Names += Name + (Bytes == "<folder>" ? "/" : "") + " ";
  return Names;
}

}  // namespace

// Follows an update from its keys to the installed files: keygen writes the pair, the server
// offers a folder, run installs it into an empty game. After that each command is given something
// it must refuse.
TEST(UpdateTool, MakesKeysServesAFolderRunsTheStepsAndUnpacks)
{
  TTempFolder T;
  const auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  const TToolRun Keygen = RunTool(T, "update-tool", {"keygen", P("key")});
  ASSERT_EQ(Keygen.Status, 0) << Keygen.Err;
  EXPECT_EQ(Keygen.Out, ToolsReadFile(T.Path() / "key.pub"));
  // Masks out the one permission that matters here: the private key must not be readable by the
  // group.
  EXPECT_EQ(std::filesystem::status(T.Path() / "key").permissions() & std::filesystem::perms::group_read,
            std::filesystem::perms::none);

  // The server's folder has two parts. What lies in downloads goes to the game for each locale,
  // and what lies in locale/english goes there for the english job. Both files end up in the same
  // folder data of the game.
  ToolsWrite(T.Path() / "srv" / "downloads" / "data" / "a.txt", "alpha");
  ToolsWrite(T.Path() / "srv" / "locale" / "english" / "data" / "l.lng", "table");
  std::filesystem::create_directories(T.Path() / "game");
  // Its own lock folder: a game, an editor or another updater of another test holds the shared one.
  std::filesystem::create_directories(T.Path() / "run");
  const std::vector<std::string> Home = {"HOME=" + P("home"), "XDG_RUNTIME_DIR=" + P("run")};
  std::string Job;
  {
    const TUpdateToolServer Server(T, P("srv"), P("key"));
    // Copied out of the server object, because the job line is used again after the block has
    // ended and the server has been stopped.
    Job = Server.Job();
    ASSERT_FALSE(Job.empty());
    const TToolRun Run = RunTool(T, "update-tool", {"run", Job, P("key.pub"), P("game")}, Home);
    EXPECT_EQ(Run.Status, 0) << Run.Out << Run.Err;
    // The log reads in English, as the updater's window does, though the game folder has no table.
    EXPECT_NE(Run.Out.find("\nThe game is up to date.\n"), std::string::npos) << Run.Out;
    // The texts are looked up by keys that begin with this prefix. A key in the log would mean
    // that its text was not found.
    EXPECT_EQ(Run.Out.find("UPDATE."), std::string::npos) << Run.Out;
  }
  EXPECT_EQ(ToolsReadFile(T.Path() / "game" / "data" / "a.txt"), "alpha");
  EXPECT_EQ(ToolsReadFile(T.Path() / "game" / "data" / "l.lng"), "table");
  // Another key's updates do not pass.
  ASSERT_EQ(RunTool(T, "update-tool", {"keygen", P("other")}).Status, 0);
  EXPECT_EQ(RunTool(T, "update-tool", {"run", Job, P("other.pub"), P("game")}, Home).Status, 1);

  struct TCase { std::vector<std::string> Args; const char* Message; int Status = 1; };
  // The first case names the key that is already there, and keygen must not replace it. The third
  // gives a folder where the public key belongs. The last two are malformed command lines and
  // carry their status 2.
  const TCase Cases[] = {
    {{"keygen", P("key")}, "exists already"},
    {{"serve", P("missing"), "1", P("key")}, "is no folder"},
    {{"run", Job, P("srv")}, "holds no key"},
    {{"unzip", P("missing.zip"), P("out")}, "missing.zip: no such file"},
    {{"unzip"}, "update-tool: unzip needs ARCHIVE FOLDER", 2},
    {{"what"}, "update-tool: unknown command what", 2},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Args[0]);
    const TToolRun R = RunTool(T, "update-tool", C.Args);
    EXPECT_EQ(R.Status, C.Status);
    EXPECT_NE(R.Err.find(C.Message), std::string::npos) << R.Err;
  }
}

// Kills the updater after its first file step, then after its second, and so on, and looks at the
// folder as the next start of the program would leave it. The only results allowed are the
// complete old game and the complete new one.
TEST(UpdateTool, ARunKilledAfterAnyStepOfItsInstallLeavesTheOldOrTheNewGameAndNoStagedFile)
{
  TTempFolder T;
  const auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  ASSERT_EQ(RunTool(T, "update-tool", {"keygen", P("key")}).Status, 0);
  ToolsWrite(T.Path() / "srv" / "downloads" / "data" / "a.txt", std::string(300000, 'a'));
  ToolsWrite(T.Path() / "srv" / "downloads" / "maps" / "m.map", "new map");
  ToolsWrite(T.Path() / "srv" / "locale" / "english" / "data" / "l.lng", "table");
  const std::filesystem::path Game = T.Path() / "game";
  ToolsWrite(Game / "data" / "a.txt", "old a");
  ToolsWrite(Game / "data" / "l.lng", "old table");
  ToolsWrite(Game / "keep.txt", "the player's");
  // The state before is read from the disk, and the state after is derived from it by hand. The
  // player's own file keep.txt is thereby expected unchanged in both.
  const auto Old = ToolsTree(Game);
  auto New = Old;
  New["data/a.txt"] = std::string(300000, 'a');
  New["data/l.lng"] = "table";
  New["maps"] = "<folder>";
  New["maps/m.map"] = "new map";
  const TUpdateToolServer Server(T, P("srv"), P("key"));
  ASSERT_FALSE(Server.Job().empty());
  const std::vector<std::string> Run = {"run", Server.Job(), P("key.pub"), Game.string()};
  // Its own lock folder: a game or editor of another test run on the machine holds the shared one.
  std::filesystem::create_directories(T.Path() / "run");
  const std::vector<std::string> Home = {"HOME=" + P("home"), "XDG_RUNTIME_DIR=" + P("run")};
  Integer Step = 1;
  // Step grows until a run is no longer killed, which happens when the number passes the last file
  // step. The loop therefore finds the number of steps by itself, and the check after it compares
  // that with the steps listed there.
  for (;; ++Step) {
    SCOPED_TRACE(Step);
    std::vector<std::string> Environment = Home;
    Environment.push_back("TERVANE_TEST_KILL_AFTER_FILE_STEP=" + std::to_string(Step));
    const TToolRun Killed = RunTool(T, "update-tool", Run, Environment);
    // No signal means that this run finished, so it has to have succeeded. The break leaves Step
    // at the number of this run, one more than the number of steps.
    if (Killed.Signal == 0) {
      EXPECT_EQ(Killed.Status, 0) << Killed.Out << Killed.Err;
      break;
    }
    ASSERT_EQ(Killed.Signal, SIGKILL) << Killed.Out << Killed.Err;
    // The next start puts the folder right; a run that stopped after the commit gives the new game.
    const TInstallRecovery Recovery = RollBackInterruptedInstall(Game.string());
    // The rollback is called in this process and not through a tool, and it must succeed at each
    // of the points where the run can stop, also where there is nothing to undo.
    ASSERT_TRUE(Recovery.Success) << Recovery.Error;
    // The downloads wait in the game's incoming folder for the next run.
    const auto After = ToolsTree(Game, "incoming");
    // Compared with == inside ASSERT_TRUE, so a failure lists the names only and not the contents
    // of the large file.
    ASSERT_TRUE(After == Old || After == New) << ToolsTreeNames(After);
    // A kill late enough leaves the new game, which would give the next run nothing to install and
    // end the count too early. The two old files are written again and the new folder removed, so
    // each run starts from the same state.
    if (After == New) {
      ToolsWrite(Game / "data" / "a.txt", "old a");
      ToolsWrite(Game / "data" / "l.lng", "old table");
      std::filesystem::remove_all(Game / "maps");
    }
  }
  // The journal, a folder, three staged files, two moves aside and three replacements, the commit
  // and the journal's removal: a kill after each of the twelve, then a run to the end.
  EXPECT_EQ(Step, 13);
  // The last run was not killed, so the folder must now hold the new game; the incoming folder
  // with the downloads is again left out of the comparison.
  EXPECT_EQ(ToolsTree(Game, "incoming"), New);
}

namespace {

// The screenshot of viewer-demo beside the reference: the same picture, within what llvmpipe may vary.
void ExpectTheDemoScene(const std::string& APath)
{
  // ASSERT macros leave only this function and not the test that called it. The sizes are asserted
  // before the two differences are looked at, since those compare pixel with pixel.
  const TRgbaPicture Shot = ReadPngPicture(APath);
  const TRgbaPicture Reference = ReadPngPicture(std::string(TERVANE_SOURCE_DIR) + "/tests/tools/viewer-demo.png");
  ASSERT_TRUE(PictureShowsAScene(Shot));
  const TPictureDifference D = ComparePictures(Shot, Reference, 24);
  ASSERT_TRUE(D.SameSize);
  EXPECT_LT(D.MeanDifference, 2.0);
  EXPECT_LT(D.DifferingShare, 0.01);
}

}  // namespace

// Compares the picture with the reference and then turns the test on its own measure: pictures
// with nothing in them must be rejected by PictureShowsAScene, or the first half would prove
// little.
TEST(ViewerDemo, ShowsTheSceneInAWindowAsTheReferenceShowsIt)
{
  const TTempFolder T;
  const std::string Out = (T.Path() / "shot.png").string();
  const TToolRun Run = RunTool(T, "viewer-demo", {"--screenshot", Out});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  ExpectTheDemoScene(Out);
  // Pictures that must fail the comparison: a black one and one of the background only.
  TRgbaPicture Black = ReadPngPicture(Out);
  // Both false pictures start as copies of the real one, so they have its size and differ from it
  // only in content.
  TRgbaPicture Background = Black;
  std::fill(Black.Pixels.begin(), Black.Pixels.end(), Byte(0));
  EXPECT_FALSE(PictureShowsAScene(Black));
  // Copies the first pixel, four bytes with its alpha, over each of the others. What remains is
  // one even area in the colour of the top left corner.
  for (size_t I = 4; I < Background.Pixels.size(); I += 4)
    std::copy(Background.Pixels.begin(), Background.Pixels.begin() + 4, Background.Pixels.begin() + ptrdiff_t(I));
  EXPECT_FALSE(PictureShowsAScene(Background));
  EXPECT_FALSE(PictureShowsAScene(TRgbaPicture{}));
}

TEST(ViewerDemo, PrintsTheModeTableWithTheBestFitAndRefusesBadCommandLines)
{
  const TTempFolder T;
  const TToolRun Run = RunTool(T, "viewer-demo", {"--modes"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // The table begins with entry 0, the default mode, so the text is looked for at position 0 only.
  // The sizes depend on the machine and are not checked here.
  EXPECT_EQ(Run.Out.rfind("0: default (", 0), 0u) << Run.Out;
  EXPECT_NE(Run.Out.find("best fit for 810 x 600, 32 bpp: "), std::string::npos) << Run.Out;
  // An option without its file name, --window, and a picture name with no option in front. Each
  // has to print the usage text.
  for (const std::vector<std::string>& Bad : {std::vector<std::string>{"--screenshot"}, {"--window"}, {"x.png"}}) {
    const TToolRun Refused = RunTool(T, "viewer-demo", Bad);
    EXPECT_EQ(Refused.Status, 2);
    EXPECT_NE(Refused.Err.find("usage: viewer-demo"), std::string::npos);
  }
  EXPECT_EQ(RunTool(T, "viewer-demo", {"--screenshot", (T.Path() / "no" / "x.png").string()}).Status, 1);
}

// Needs a real X display, as the size of the desktop decides the size of the picture. It is
// skipped when DISPLAY is unset or empty.
TEST(ViewerDemo, FullScreenCoversTheWholeXScreen)
{
  const char* Display = std::getenv("DISPLAY");
  if (!Display || !*Display)
    GTEST_SKIP() << "no X display";
  const TTempFolder T;
  const std::string Out = (T.Path() / "full.png").string();
  // The X11 driver resizes the window's surface with the window; SDL's offscreen driver does not.
  const std::string Driver = std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "";
  // The old value was copied into a string first, because the pointer that getenv returns may no
  // longer be valid once setenv has changed the variable. Both runs need the driver, and so it is
  // put back only after the second.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  const TToolRun Modes = RunTool(T, "viewer-demo", {"--modes"});
  const TToolRun Run = RunTool(T, "viewer-demo", {"--fullscreen", "--screenshot", Out});
  setenv("SDL_VIDEODRIVER", Driver.c_str(), 1);
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  const TRgbaPicture Shot = ReadPngPicture(Out);
  EXPECT_TRUE(PictureShowsAScene(Shot));
  // The size of the desktop, which the table lists first.
  EXPECT_NE(Modes.Out.find("0: default (" + std::to_string(Shot.Width) + " x " + std::to_string(Shot.Height)),
            std::string::npos) << Modes.Out;
  // The whole screen is drawn, not the window's picture in a corner: the ground lies in the middle.
  EXPECT_GT(Shot.Width, 640);
  // Compares the top right corner, which is sky, with a point two thirds down in the middle. The
  // three channel differences are added and must exceed 40, so a picture filled with one colour
  // there fails.
  const Byte* Corner = Shot.Pixel(Shot.Width - 1, 0);
  const Byte* Centre = Shot.Pixel(Shot.Width / 2, Shot.Height * 2 / 3);
  EXPECT_GT(std::abs(Corner[0] - Centre[0]) + std::abs(Corner[1] - Centre[1]) + std::abs(Corner[2] - Centre[2]), 40);
}

// Uses grids written as text, where the output can be compared as a drawing. The bad grids check
// that a message gives the line, and for a wrong character the column, both counted from 1.
TEST(PathTool, DrawsThePathOnAHandWrittenGridAndRefusesMalformedOnes)
{
  TTempFolder T;
  const std::string Walls = (std::filesystem::path(TERVANE_SOURCE_DIR) / "tools/path-tool/grids/walls.txt").string();
  const TToolRun Run = RunTool(T, "path-tool", {Walls, "--from", "4,6", "--to", "28,6"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("grid 32 x 16 cells, mask 1 x 1\nfrom 4,6 to 28,6: path of "), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("corner points (thinned)"), std::string::npos);
  // One whole row of the drawing, 32 characters long: S stands at column 4 and G at column 28, as
  // asked for on the command line, and the stars before G are the last cells of the path.
  EXPECT_NE(Run.Out.find("\n....S.....#..........#...***G...\n"), std::string::npos) << Run.Out;
  const std::string Enclosed = (std::filesystem::path(TERVANE_SOURCE_DIR) / "tools/path-tool/grids/enclosed.txt").string();
  EXPECT_NE(RunTool(T, "path-tool", {Enclosed, "--from", "2,2", "--to", "13,5"}).Out.find("no path"), std::string::npos);

  struct TBad { const char* Text; const char* Message; };
  const TBad Bad[] = {
      {"....\n..x.\n", "bad.txt:2:3: 'x' is not a cell"},
      {"....\n...\n", "bad.txt:2: 3 cells, 4 expected"},
      {"\n\n", "no rows"},
  };
  for (const TBad& B : Bad) {
    // The stream is a temporary and is closed at the end of the statement, so the text is on the
    // disk when the tool starts. Each case overwrites the same file.
    std::ofstream(T.Path() / "bad.txt") << B.Text;
    const TToolRun R = RunTool(T, "path-tool", {(T.Path() / "bad.txt").string()});
    EXPECT_EQ(R.Status, 1);
    EXPECT_NE(R.Err.find(B.Message), std::string::npos) << R.Err;
  }
  // A start without a goal and a mask with a side of zero are malformed command lines; a grid file
  // that is absent is refused input.
  EXPECT_EQ(RunTool(T, "path-tool", {Walls, "--from", "4,6"}).Status, 2);
  EXPECT_EQ(RunTool(T, "path-tool", {Walls, "--mask", "0x3"}).Status, 2);
  EXPECT_EQ(RunTool(T, "path-tool", {(T.Path() / "none.txt").string()}).Status, 1);
}

TEST(PathTool, RunsRandomRequestsThroughThePathThreadOnAGeneratedGrid)
{
  TTempFolder T;
  std::string Grid;
  // Walls stand at columns 16, 48, 80 and so on, and at rows 20, 52, 84 and so on. A column wall
  // is open at rows 5, 69, 133 and 197, a row wall at columns 7, 55, 103 and so on. The openings
  // are one cell wide, which makes the routes long.
  for (int R = 0; R < 256; ++R) {
    for (int C = 0; C < 256; ++C)
      Grid += (C % 32 == 16 && R % 64 != 5) || (R % 32 == 20 && C % 48 != 7) ? '#' : '.';
    Grid += '\n';
  }
  std::ofstream(T.Path() / "large.txt") << Grid;
  const TToolRun Run = RunTool(T, "path-tool", {(T.Path() / "large.txt").string(), "--mask", "3x3", "--requests", "40"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // Requests are random, so the test asks only that the fortieth was answered and that the summary
  // counts forty. How many of them found a path is left open.
  EXPECT_NE(Run.Out.find("\nrequest 40: "), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("\n40 requests in "), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find(" found, "), std::string::npos);
}

// Checks the demo picture, the two ways of skinning and the dump of archives. The archive for dump
// is built in this process with the same demo objects, so the numbers expected are known.
TEST(MeshTool, RendersTheDemoComparesTheKernelsAndListsArchives)
{
  TTempFolder T;
  const std::string Png = (T.Path() / "demo.png").string();
  const TToolRun Demo = RunTool(T, "mesh-tool", {"demo", Png});
  ASSERT_EQ(Demo.Status, 0) << Demo.Err;
  EXPECT_NE(Demo.Out.find("  cube, vertex normal texture index: 12\n"), std::string::npos) << Demo.Out;
  EXPECT_NE(Demo.Out.find("  skinned bar: 68\n"), std::string::npos) << Demo.Out;
  // Two of the three groups share the material A but are separated by B. Batching by material
  // joins them, which brings three down to two.
  EXPECT_NE(Demo.Out.find("groups A, B, A: 3 without batching, 2 with mdoBatchByMaterial"), std::string::npos) << Demo.Out;
  EXPECT_NE(Demo.Out.find("centre pixel ray hits the skinned bar at (0.000, 0.000, 0.200)"), std::string::npos) << Demo.Out;
  EXPECT_TRUE(std::filesystem::file_size(Png) > 1000);

  const TToolRun Skin = RunTool(T, "mesh-tool", {"skin", "6", (T.Path() / "c.png").string(), (T.Path() / "g.png").string()});
  ASSERT_EQ(Skin.Status, 0) << Skin.Err;
  EXPECT_NE(Skin.Out.find("largest pixel difference"), std::string::npos) << Skin.Out;
  EXPECT_NE(Skin.Out.find("GpuFrameDraws 2"), std::string::npos) << Skin.Out;

  RegisterMeshClasses();
  TMeshObjectList List;
  AddDemoCube(List, dckIndexTexCoord, "stone");
  AddDemoBar(List);
  const std::string Good = (T.Path() / "good.arc").string();
  List.SaveToFile(Good);
  const TToolRun Dump = RunTool(T, "mesh-tool", {"dump", Good});
  ASSERT_EQ(Dump.Status, 0) << Dump.Err;
  // The cube adds 12 triangles and the bar 68, the same numbers the demo printed above, which
  // makes 80.
  EXPECT_NE(Dump.Out.find(": 2 mesh objects, 80 triangles\n"), std::string::npos) << Dump.Out;
  EXPECT_NE(Dump.Out.find("1: TSkinnedMeshObject \"bar\", layout face groups, shown; 36 points"), std::string::npos) << Dump.Out;
  EXPECT_NE(Dump.Out.find("group 0: TFGIndexTexCoordList, primitive 0, 36 indices, 12 triangles, material \"stone\""),
            std::string::npos) << Dump.Out;
  // The same archive with the first object's first vertex index past its eight points.
  static_cast<TFGVertexIndexList*>(List.GetMeshObject(0)->GroupList().GetFaceGroup(0))->VertexIndices()[0] = 8;
  // The cube has points 0 to 7, so the 8 written into the first index is the smallest value out of
  // range and tests the limit itself. The list is saved to another file, and the good archive
  // stays as it was.
  List.SaveToFile((T.Path() / "bad.arc").string());
  const TToolRun Refused = RunTool(T, "mesh-tool", {"dump", (T.Path() / "bad.arc").string()});
  EXPECT_EQ(Refused.Status, 1);
  EXPECT_NE(Refused.Err.find("mesh-tool: Mesh object \"cube index texture\": face group 0: vertex index 8 lies outside the 8 points"),
            std::string::npos) << Refused.Err;
  // The sample archive dumps; a file of another kind is refused with the kinds dump reads.
  const std::filesystem::path Data = std::filesystem::path(TERVANE_SOURCE_DIR) / "data";
  const TToolRun Sample = RunTool(T, "mesh-tool", {"dump", (Data / "models" / "demo-meshes.arc").string()});
  EXPECT_EQ(Sample.Status, 0) << Sample.Err;
  EXPECT_NE(Sample.Out.find("demo-meshes.arc: 2 mesh objects, 80 triangles\n"), std::string::npos) << Sample.Out;
  const TToolRun Other = RunTool(T, "mesh-tool", {"dump", (Data / "actors" / "knight.aaf").string()});
  EXPECT_EQ(Other.Status, 1);
  // The message has to give both the reader's own error and the kind of file that dump reads, so a
  // user who picked the wrong file sees why.
  EXPECT_NE(Other.Err.find("knight.aaf: TBinaryReader, read type error; dump reads mesh object archives"), std::string::npos)
      << Other.Err;
  EXPECT_EQ(RunTool(T, "mesh-tool", {"dump"}).Status, 2);
  EXPECT_EQ(RunTool(T, "mesh-tool", {"skin", "-1", "a", "b"}).Status, 2);
}

// Runs a committed machine through a chosen order of states and reads its log, then gives the tool
// files that fail at different depths: absent, not a tree, a tree of another kind, and a state
// that does not compile.
TEST(SmTool, RunsTheNamedStatesOfAMachineFileWithTheTestRoutines)
{
  const TTempFolder T;
  const std::string Unit = std::string(TERVANE_SOURCE_DIR) + "/data/races/kingdom/unit.aix";
  const TToolRun Run = RunTool(T, "sm-tool", {"run", Unit, "Init", "Idle", "Hit", "Hit", "Hit"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find(": 17 states, current Init\n  0 Init (4 lines)"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("run Idle\n  > Idle with 100 health\n"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("  > down after 0 steps\n"), std::string::npos) << Run.Out;
  // Three Hits bring Health from the 100 that Idle reported down to -20. The order has become Dead
  // while the current state is still Idle, so the named states were run without making them the
  // current one.
  EXPECT_NE(Run.Out.find("variables: Health=-20 Steps=0 Order=Dead\ncurrent Idle\n"), std::string::npos) << Run.Out;

  // The second, empty section is needed. A file with one section is refused as no state-machine
  // file, as one.aix shows, and would not get as far as compiling the unfinished call in its
  // state.
  ToolsWrite(T.Path() / "bad.aix", "section.begin\r\n   Name = S\r\n   Code.* = ;SetValueByName('x', ;\r\n"
                                   "section.end\r\n\r\nsection.begin\r\nsection.end\r\n");
  ToolsWrite(T.Path() / "one.aix", "section.begin\r\n   Name = S\r\nsection.end\r\n");
  ToolsWrite(T.Path() / "broken.aix", "section.begin\r\n   Name : struct.begin\r\n");
  struct TCase { std::vector<std::string> Args; const char* Message; };
  const TCase Cases[] = {
    {{"run", (T.Path() / "bad.aix").string(), "S"}, "state \"S\" does not compile"},
    {{"run", Unit, "Fly"}, "has no state \"Fly\""},
    {{"run", (T.Path() / "none.aix").string()}, "no such file"},
    {{"run", (T.Path() / "one.aix").string()}, "not a state-machine file"},
    {{"run", (T.Path() / "broken.aix").string()}, "not a property-tree document"},
  };
  for (const TCase& C : Cases) {
    const TToolRun Refused = RunTool(T, "sm-tool", C.Args);
    EXPECT_EQ(Refused.Status, 1) << C.Message;
    EXPECT_NE(Refused.Err.find(C.Message), std::string::npos) << Refused.Err;
  }
  EXPECT_EQ(RunTool(T, "sm-tool", {"walk"}).Status, 2);
}

// Takes a stack from lines to binary to tree and back to lines. The input form is not named on the
// command line: the tool recognises it and says which one it found, which the output is searched
// for.
TEST(SmTool, ConvertsStacksBetweenTheirThreeForms)
{
  const TTempFolder T;
  const auto P = [&](const std::string& AName) { return (T.Path() / AName).string(); };
  ToolsWrite(T.Path() / "in.txt", "Health;\"100\"\r\nSay;\"He said \"\"hi\"\"@twice\"\r\n;\"unnamed\"\r\n");
  const TToolRun ToBin = RunTool(T, "sm-tool", {"stack", P("in.txt"), P("s.bin"), "--to", "bin"});
  ASSERT_EQ(ToBin.Status, 0) << ToBin.Err;
  EXPECT_NE(ToBin.Out.find("3 entries (lines)"), std::string::npos) << ToBin.Out;
  // The binary form starts with the number of entries, low byte first; three lines were given. As
  // the bytes include zeros, the length of the literal is passed along.
  EXPECT_EQ(ToolsReadFile(T.Path() / "s.bin").substr(0, 4), std::string("\x03\x00\x00\x00", 4));
  const TToolRun ToTree = RunTool(T, "sm-tool", {"stack", P("s.bin"), P("s.tree"), "--to", "tree"});
  ASSERT_EQ(ToTree.Status, 0) << ToTree.Err;
  EXPECT_NE(ToTree.Out.find("(bin)"), std::string::npos) << ToTree.Out;
  EXPECT_NE(ToolsReadFile(T.Path() / "s.tree").find("   Health = 100\r\n"), std::string::npos);
  // The text of a property tree holds one line per value: the tree form keeps single-line values.
  ToolsWrite(T.Path() / "named.txt", "Health;\"100\"\r\nSay;\"He said \"\"hi\"\"\"\r\n");
  ASSERT_EQ(RunTool(T, "sm-tool", {"stack", P("named.txt"), P("n.tree"), "--to", "tree"}).Status, 0);
  const TToolRun ToLines = RunTool(T, "sm-tool", {"stack", P("n.tree"), P("out.txt"), "--to", "lines"});
  ASSERT_EQ(ToLines.Status, 0) << ToLines.Err;
  // The bytes must come back as they were, including the quotation marks, which are doubled in the
  // lines and single inside the value.
  EXPECT_EQ(ToolsReadFile(T.Path() / "out.txt"), ToolsReadFile(T.Path() / "named.txt"));

  std::string Many;
  // The loop includes its last value and so makes 32768 entries, one more than 32767, the largest
  // signed 16-bit number. The binary form must refuse them instead of storing a wrong count.
  for (int I = 0; I <= 32767; ++I)
    Many += ";\"x\"\r\n";
  ToolsWrite(T.Path() / "many.txt", Many);
  const TToolRun TooMany = RunTool(T, "sm-tool", {"stack", P("many.txt"), P("many.bin"), "--to", "bin"});
  EXPECT_EQ(TooMany.Status, 1);
  EXPECT_NE(TooMany.Err.find("do not fit the binary form"), std::string::npos) << TooMany.Err;
  EXPECT_EQ(RunTool(T, "sm-tool", {"stack", P("in.txt"), P("x"), "--to", "xml"}).Status, 2);
}

// Steps one periodic trigger in frames of 0.125 s, numbers that have exact binary values, so the
// frame in which it fires does not depend on rounding.
TEST(SmTool, PrintsTheFiringsOfATriggerFile)
{
  const TTempFolder T;
  ToolsWrite(T.Path() / "t.trg",
             "section.begin\r\n   TriggerManager : struct.begin\r\n      * : struct.begin\r\n         TriggerName = Clock\r\n"
             "         Enabled = True\r\n         TriggerEvents.* : struct.begin\r\n            Name = Beat\r\n"
             "            Period = 400\r\n            EventType = tetPeriodic\r\n            OnEventState = Fire\r\n"
             "            Enabled = True\r\n         struct.end\r\n         StateMachine.States : struct.begin\r\n"
             "            * : struct.begin\r\n               Name = Fire\r\n               Code.* = ;Log('beat');\r\n"
             "            struct.end\r\n            *.CurrentState = \r\n         struct.end\r\n      struct.end\r\n"
             "      Enabled = True\r\n   struct.end\r\nsection.end\r\n");
  const TToolRun Run = RunTool(T, "sm-tool", {"triggers", (T.Path() / "t.trg").string(), "--frames", "8", "--step", "0.125"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("1 triggers\n  Clock: 1 events, 1 states\n    Beat (Periodic ST=0 ET=0 P=400) -> Fire\n"),
            std::string::npos) << Run.Out;
  // The period is 400 ms. Frame 3 is at 0.375 s, too early, and frame 4 at 0.5 s is the first past
  // it. Counted on from there the next is due at 0.9 s, which makes it frame 8 at 1 s and not
  // frame 7 at 0.875 s.
  EXPECT_NE(Run.Out.find("  > beat\nframe 4 t=0.5: Clock.Beat fires Fire\n"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("frame 8 t=1: Clock.Beat fires Fire\n"), std::string::npos) << Run.Out;
  EXPECT_EQ(Run.Out.find("frame 3 "), std::string::npos) << Run.Out;

  // The literal is split before "ab" because these letters are hexadecimal digits and would
  // otherwise be read as part of the last escape. The whole is ten bytes: eight in front and the
  // two letters.
  ToolsWrite(T.Path() / "damaged.bin", std::string("\x05\x00\x00\x00\x03\x00\x00\x00" "ab", 10));
  const TToolRun Damaged = RunTool(T, "sm-tool", {"triggers", (T.Path() / "damaged.bin").string()});
  EXPECT_EQ(Damaged.Status, 1);
  EXPECT_NE(Damaged.Err.find("Triggers: the trigger count"), std::string::npos) << Damaged.Err;
}

// Reads the committed races and checks the figures that come from files naming each other: how
// many types a race has and how many of them share one state machine.
TEST(RacesTool, ListsTheSampleRacesTypesAndSharedMachines)
{
  const TTempFolder T;
  const TToolRun Run = RunTool(T, "races-tool", {std::string(TERVANE_SOURCE_DIR) + "/data/races/races.cfg"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find(": 3 races\nrace 0 - Kingdom: priority 100, enabled, tag 1, 14 types"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("  type 0 - 100 - Knight (Units) from .\\data\\races\\kingdom\\knight.prop\n"), std::string::npos)
    << Run.Out;
  EXPECT_NE(Run.Out.find("  .\\data\\races\\kingdom\\unit.aix: 17 states, shared by 4 types and 0 race machines\n"),
            std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("  .\\data\\races\\wilds\\tree.aix: 2 states, shared by 5 types"), std::string::npos) << Run.Out;

  // The one race has two bad references, a collection that does not exist and a machine outside
  // the folder. Both messages are expected from the same run, so the first must not end the
  // reading.
  ToolsWrite(T.Path() / "data" / "races.cfg", "section.begin\r\n   Name = Lost\r\n"
                                              "   ObjectCollection.LoadFromFile = .\\data\\none.cfg\r\n"
                                              "   GlobalStateMachine.LoadFromFile = ..\\..\\outside.aix\r\nsection.end\r\n");
  const TToolRun Missing = RunTool(T, "races-tool", {(T.Path() / "data" / "races.cfg").string()});
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_NE(Missing.Err.find("object collection .\\data\\none.cfg: no such file"), std::string::npos) << Missing.Err;
  EXPECT_NE(Missing.Err.find("is refused"), std::string::npos) << Missing.Err;
  EXPECT_EQ(RunTool(T, "races-tool", {(T.Path() / "none.cfg").string()}).Status, 1);
}

// The reference picture was looked at: every basic object in its cell as one would expect it. After
// a wanted change of the gallery, look at the new picture and write it over the reference with
//   scene-render --gallery tests/tools/data/gallery.png --width 480 --height 384
TEST(SceneRender, TheGalleryMatchesItsReferencePicture)
{
  const TTempFolder T;
  const std::string Out = (T.Path() / "gallery.png").string();
  const TToolRun Run = RunTool(T, "scene-render", {"--gallery", Out, "--width", "480", "--height", "384"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  const TRgbaPicture Made = ReadPngPicture(Out);
  const TRgbaPicture Reference = ReadPngPicture(std::string(TERVANE_SOURCE_DIR) + "/tests/tools/data/gallery.png");
  ASSERT_TRUE(PictureShowsAScene(Made));
  // Small differences of rasterisation are allowed; a missing, moved or recoloured object is not.
  const TPictureDifference D = ComparePictures(Made, Reference, 64);
  ASSERT_TRUE(D.SameSize);
  EXPECT_LT(D.MeanDifference, 1.0);
  // A small share of pixels may differ strongly while the mean stays low, and the reverse. The two
  // limits together catch a small object that is gone as well as a slight change over the whole
  // picture.
  EXPECT_LT(D.DifferingShare, 0.002);   // about 370 pixels: less than any one object

  // The gallery takes one output and no frame count, and the option has to come before the file
  // name. Each departure from that is a malformed command line.
  for (const std::vector<std::string>& Bad : {std::vector<std::string>{"--gallery"}, {"--gallery", Out, Out},
                                              {"--gallery", Out, "--frames", "3"}, {Out, "--gallery", Out}}) {
    SCOPED_TRACE(Bad.size());
    EXPECT_EQ(RunTool(T, "scene-render", Bad).Status, 2);
  }
}

// Draws 95 frames and reads the particle counts from the printed lines. The counts are compared
// with what the rate of each emitter and the life of its particles allow.
TEST(SceneRender, TheParticleRunPrintsCountsThatFollowTheEmitters)
{
  const TTempFolder T;
  const std::string Out = (T.Path() / "particles.png").string();
  const TToolRun Run = RunTool(T, "scene-render", {"--particles", "95", Out, "--width", "160", "--height", "120"});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  std::vector<std::array<int, 4>> Lines;   // live, dead, stream, rings
  std::istringstream Text(Run.Out);
  for (std::string Line; std::getline(Text, Line);) {
    std::array<int, 4> V{};
    double Time = 0;
    // sscanf gives 5 only if the whole pattern matched, so lines of another kind are passed over
    // without a check of their own. The time is read to satisfy the pattern and is not used.
    if (std::sscanf(Line.c_str(), "t=%lfs live=%d dead=%d (stream %d, rings %d)", &Time, &V[0], &V[1], &V[2], &V[3]) == 5)
      Lines.push_back(V);
  }
  ASSERT_EQ(Lines.size(), 4u) << Run.Out;   // three seconds and the last frame
  // Fifty bursts a second living two seconds, forty ring particles every half second living 1.5.
  EXPECT_NEAR(Lines[0][2], 49, 2);
  // By now the stream has reached its balance: 50 a second, each living two seconds, makes 100 at
  // a time. The tolerance allows for bursts that fall just before or after the line is printed.
  EXPECT_NEAR(Lines[2][2], 100, 3);
  // Ring particles come in whole batches of 40, so the counts are exact: two batches here and
  // three in the next line. Three is also the most that can live together, as 1.5 s of life hold
  // three half seconds.
  EXPECT_EQ(Lines[1][3], 80);
  EXPECT_EQ(Lines[2][3], 120);
  EXPECT_EQ(Lines[1][1], 0);
  EXPECT_GT(Lines[3][1], Lines[2][1]);
  EXPECT_TRUE(std::filesystem::exists(Out));
  // The picture is optional in this mode, while the number of frames is not, as the last of the
  // refused lines below shows.
  EXPECT_EQ(RunTool(T, "scene-render", {"--particles", "30"}).Status, 0);   // no picture asked
  for (const std::vector<std::string>& Bad :
       {std::vector<std::string>{"--particles", "0"}, {"--particles", "5", "--frames", "3"}, {"--particles"}}) {
    SCOPED_TRACE(Bad.size());
    EXPECT_EQ(RunTool(T, "scene-render", Bad).Status, 2);
  }
}

// Generates the sample models, compares them with the committed ones, then uses the fresh files as
// inputs for model-info. A later failure is therefore not caused by an outdated model in the
// repository.
TEST(ModelTools, WriteTheSampleModelsOfDataAlikeAndRenderSaveAndRefuseThem)
{
  TTempFolder T;
  const std::filesystem::path Made = T.Path() / "models";
  ASSERT_EQ(RunTool(T, "model-gen", {Made.string()}).Status, 0);
  const std::filesystem::path Repository = std::filesystem::path(TERVANE_SOURCE_DIR) / "data" / "models";
  int Files = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Made)) {
    ++Files;
    SCOPED_TRACE(Entry.path().filename().string());
    EXPECT_EQ(ToolsReadFile(Entry.path()), ToolsReadFile(Repository / Entry.path().filename())) << "run model-gen data/models";
  }
  // The loop goes over the files just made and cannot notice one that is no longer made; the count
  // does.
  EXPECT_EQ(Files, 11);

  // One file for each format, with a line that shows something particular to it: materials,
  // triangles, morph targets or bone tracks. Each is also rendered at frame 1 in the default size.
  const struct { const char* File; const char* Shows; } Samples[] = {
      {"cube.obj", "materials created: 2\n"},     {"cube.3ds", "mesh objects: 1, triangles: 12\n"},
      {"cube.lwo", "material \"cap\", 4 triangles"}, {"bar.osm", "morph targets: 8"},
      {"bar.md2", "morph targets: 8"},             {"skinned-bar.oss", "bone tracks: 2 of 20 frames"},
  };
  for (const auto& S : Samples) {
    SCOPED_TRACE(S.File);
    const std::string Png = (T.Path() / (std::string(S.File) + ".png")).string();
    const TToolRun Run = RunTool(T, "model-info", {(Made / S.File).string(), "--render", Png, "--frame", "1"});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    EXPECT_NE(Run.Out.find(S.Shows), std::string::npos) << Run.Out;
    EXPECT_EQ(ToolsPngSize(ToolsReadFile(Png)), std::make_pair(640u, 480u));
  }
  const std::string Osm = (T.Path() / "again.osm").string();
  ASSERT_EQ(RunTool(T, "model-info", {(Made / "bar.osm").string(), "--save", Osm}).Status, 0);
  // Saving an OSM file again must give the same bytes. For the OBJ file below only the number of
  // objects and triangles is compared after reading it back.
  EXPECT_EQ(ToolsReadFile(Osm), ToolsReadFile(Made / "bar.osm"));
  const std::string Obj = (T.Path() / "again.obj").string();
  ASSERT_EQ(RunTool(T, "model-info", {(Made / "cube.obj").string(), "--save", Obj}).Status, 0);
  EXPECT_NE(RunTool(T, "model-info", {Obj}).Out.find("mesh objects: 1, triangles: 12\n"), std::string::npos);
  const TToolRun Step = RunTool(T, "model-info", {(Made / "bar.osm").string(), "--frame-step", "3"});
  // Takes one frame in three: of the eight in the file these are 0, 3 and 6, so three morph
  // targets remain.
  EXPECT_NE(Step.Out.find("morph targets: 3"), std::string::npos) << Step.Out;

  ToolsWrite(T.Path() / "cut.osm", ToolsReadFile(Made / "bar.osm").substr(0, 40));
  const TToolRun Cut = RunTool(T, "model-info", {(T.Path() / "cut.osm").string()});
  EXPECT_EQ(Cut.Status, 1);
  EXPECT_NE(Cut.Err.find("OSM: the file ends inside the header"), std::string::npos) << Cut.Err;
  EXPECT_EQ(RunTool(T, "model-info", {}).Status, 2);
  // A file that loads into nothing is refused, and so is one of no known kind: with the formats read.
  ToolsWrite(T.Path() / "garbage.3ds", std::string(300, '\x5a'));
  ToolsWrite(T.Path() / "empty", "");
  // The name "empty" has no ending, which is why the parentheses in its message hold nothing. The
  // other file has an ending the tool knows and contents from which no object can be made.
  const struct { const char* File; const char* Says; } Refused[] = {
      {"garbage.3ds", "garbage.3ds: no mesh object loads from the file\n"},
      {"empty", "empty: Unknown file extension (), maybe you forgot to add the support unit to your uses? (QVRFile?)\n"},
  };
  for (const auto& R : Refused) {
    const TToolRun Run = RunTool(T, "model-info", {(T.Path() / R.File).string()});
    EXPECT_EQ(Run.Status, 1) << R.File;
    EXPECT_NE(Run.Err.find(R.Says), std::string::npos) << Run.Err;
    EXPECT_NE(Run.Err.find("the formats it reads: .md2 (MD2 files), .3ds (3D Studio files)"), std::string::npos) << Run.Err;
    EXPECT_EQ(Run.Out, "");
  }

  const TToolRun Convert = RunTool(T, "img-tool", {"convert", (Made / "cube-rle.tga").string(), (T.Path() / "t.png").string()});
  ASSERT_EQ(Convert.Status, 0) << Convert.Err;
  EXPECT_EQ(ToolsPngSize(ToolsReadFile(T.Path() / "t.png")), std::make_pair(32u, 32u));
}

// Runs project-info inside a TProjectToolScope, where the current folder is the sample project and
// the home is in the temporary folder. The profile that the run creates is therefore looked for
// there, and a real user's documents are left alone.
TEST(ProjectInfo, PrintsTheConstructionOrderTheLibrariesAndTheSelectedProfile)
{
  TTempFolder T;
  // Declared before the scope and checked after it. The tools need the changed folder and home,
  // but the checks do not, and by then both are restored.
  TToolRun Run, Missing, Usage;
  ToolsWrite(T.Path() / "garbage.prj", "no project\n");
  ToolsWrite(T.Path() / "empty.prj", "");
  std::vector<TToolRun> Refused;
  {
    // The current folder is now the source folder, so the sample project is named by a relative
    // path, while the files of this test need their full one.
    const TProjectToolScope Scope(T);
    Run = RunTool(T, "project-info", {"data/projects/project.main.prj"});
    Missing = RunTool(T, "project-info", {"data/projects/absent.prj"});
    Usage = RunTool(T, "project-info", {});
    for (const char* Name : {"garbage.prj", "empty.prj"})
      Refused.push_back(RunTool(T, "project-info", {(T.Path() / Name).string()}));
  }

  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // The numbers belong to the construction order, so these lines check positions in the list as
  // well as names: 1, 11 and 17.
  for (const char* Line : {"  name \"Tervane Sample\", build 1.0\n", "construction order\n   1 SnapShotBitmap\n",
                           "  11 Cadencer\n", "  17 PickList\n", "resource configuration .\\data\\resources\\resource.cfg\n",
                           "libraries not found: 0\n", "libraries not readable: 0\n", "profile player0\n"})
    EXPECT_NE(Run.Out.find(Line), std::string::npos) << Line << Run.Out;
  EXPECT_NE(Run.Out.find("  SeasonSetLibraryFileName"), std::string::npos) << Run.Out;
  // Paths for a person are native; names inside the project stay as written.
  EXPECT_TRUE(Run.Out.starts_with("project " + std::string(TERVANE_SOURCE_DIR) + "/data/projects/project.main.prj\n")) << Run.Out;
  EXPECT_NE(Run.Out.find("  " + (T.Path() / "home/Documents/Tervane Dolvek/profiles/player0/profile.cfg").string() + "\n"),
            std::string::npos) << Run.Out;
  for (const TToolRun& R : Refused) {
    EXPECT_EQ(R.Status, 1);
    EXPECT_NE(R.Err.find(".prj: not a project file"), std::string::npos) << R.Err;
    EXPECT_EQ(R.Out, "");
  }
  EXPECT_TRUE(std::filesystem::exists(T.Path() / "home" / "Documents" / "Tervane Dolvek" / "profiles" / "player0" /
                                      "profile.cfg"));
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_NE(Missing.Err.find("no such project file"), std::string::npos) << Missing.Err;
  EXPECT_EQ(Usage.Status, 2);
}

// Does all its runs in one scope and checks them afterwards. Their order counts: sample writes the
// start map that the next runs read, and new writes the map that load saves under another name for
// info and preview.
TEST(MapTool, MakesLoadsSavesAndInspectsMapsAndRefusesBrokenOnes)
{
  TTempFolder T;
  const auto P = [&](const char* AName) { return (T.Path() / AName).string(); };
  TToolRun New, Load, Info, Preview, Broken, Usage, Size, Sample, SampleInfo, SamplePreview, Render, Village, BadCamera, NoMap;
  TToolRun TerrainInfo, TerrainRender, TerrainPaint;
  {
    const TProjectToolScope Scope(T);
    Sample = RunTool(T, "map-tool", {"sample", P("start.map")});
    SampleInfo = RunTool(T, "map-tool", {"info", P("start.map")});
    SamplePreview = RunTool(T, "map-tool", {"preview", P("start.map"), P("start.bmp")});
    Render = RunTool(T, "map-tool", {"render", P("start.map"), P("render.png"), "--camera", "0,30,40"});
    Village = RunTool(T, "map-tool", {"render", P("start.map"), P("village.png"), "--camera", "-44,16,16"});
    BadCamera = RunTool(T, "map-tool", {"render", P("start.map"), P("bad.png"), "--camera", "0,30"});
    NoMap = RunTool(T, "map-tool", {"render", P("absent.map"), P("absent.png")});
    TerrainInfo = RunTool(T, "terrain-tool", {"info", P("start.map")});
    TerrainRender = RunTool(T, "terrain-tool", {"render", P("start.map"), P("terrain.png")});
    // No paint.txt has been written. The message expected below is about the map file, so the tool
    // must refuse the terrain source before it complains of the script.
    TerrainPaint = RunTool(T, "terrain-tool", {"paint", P("start.map"), P("painted.ter"), P("paint.txt")});
    New = RunTool(T, "map-tool", {"new", "128", "96", P("a.map")});
    Load = RunTool(T, "map-tool", {"load", P("a.map"), "--save", P("b.map")});
    Info = RunTool(T, "map-tool", {"info", P("b.map")});
    Preview = RunTool(T, "map-tool", {"preview", P("b.map"), P("b.bmp")});
    std::ifstream In(P("a.map"), std::ios::binary);
    std::string Bytes((std::istreambuf_iterator<char>(In)), {});
    // Keeps the first third of a good map, so the header is intact and the reading fails later, at
    // a place the message has to give as an offset.
    std::ofstream(P("cut.map"), std::ios::binary) << Bytes.substr(0, Bytes.size() / 3);
    Broken = RunTool(T, "map-tool", {"info", P("cut.map")});
    Usage = RunTool(T, "map-tool", {"load", P("a.map")});
    Size = RunTool(T, "map-tool", {"new", "0", "5", P("c.map")});
  }
  ASSERT_EQ(New.Status, 0) << New.Err;
  ASSERT_EQ(Load.Status, 0) << Load.Err;
  ASSERT_EQ(Info.Status, 0) << Info.Err;
  // Read from the map that was loaded and saved again, so the project name and the sizes have
  // passed through the file twice. The world grid of 256 x 192 has two cells for each unit of the
  // 128 x 96 map.
  for (const char* Line : {"header QVRMap13.Map.Ver[0.0]", "type gmtOriginal\n", "project \"Tervane Sample\"\n",
                           "size 128x96, world resolution 4, world grid 256x192\n", "water fields 0\n"})
    EXPECT_NE(Info.Out.find(Line), std::string::npos) << Line << Info.Out;
  // Every map the tool writes carries its snapshot: a 256 x 192 picture of the view, not one colour.
  const auto SnapShotColours = [&](const char* AName) {
    const std::string Bmp = ToolsReadFile(P(AName));
    std::set<std::string> Colours;
    // A full picture is 54 bytes of headers and 256 * 192 * 3 bytes of pixels, 147510 together.
    // For less, or for another kind of file, the set is returned empty, and the check of its size
    // at the caller fails.
    if (Bmp.size() < 54 + 256 * 192 * 3 || Bmp.compare(0, 2, "BM") != 0)
      return Colours;
    int32_t Width = 0, Height = 0;
    // The two numbers lie at offsets that are not multiples of four, so they are copied out
    // instead of being read through a pointer. The height may be negative, which marks a picture
    // stored from the top, hence the absolute value below.
    std::memcpy(&Width, Bmp.data() + 18, 4);
    std::memcpy(&Height, Bmp.data() + 22, 4);
    EXPECT_EQ(Width, 256) << AName;
    EXPECT_EQ(std::abs(Height), 192) << AName;
    // Looks at one pixel in 97, about five hundred of the 49152. As 97 shares no factor with the
    // width of 256, the samples wander over the columns instead of falling into a few of them.
    for (size_t I = 54; I + 3 <= Bmp.size(); I += 3 * 97)
      Colours.insert(Bmp.substr(I, 3));
    return Colours;
  };
  ASSERT_EQ(Preview.Status, 0) << Preview.Err;
  EXPECT_GT(SnapShotColours("b.bmp").size(), 4u);
  ASSERT_EQ(SamplePreview.Status, 0) << SamplePreview.Err;
  EXPECT_GT(SnapShotColours("start.bmp").size(), 4u);
  // The map drawn as the engine draws it; a camera that is not three numbers is bad usage, a
  // missing map refused input.
  ASSERT_EQ(Render.Status, 0) << Render.Err;
  const TToolsPicture Frame = ToolsReadPng(T.Path() / "render.png");
  ASSERT_EQ(Frame.Width, 640u);
  std::set<uint32_t> FrameColours;
  for (size_t I = 0; I + 4 <= Frame.Pixels.size(); I += 4 * 131)
    FrameColours.insert(uint32_t(Frame.Pixels[I]) << 16 | uint32_t(Frame.Pixels[I + 1]) << 8 | Frame.Pixels[I + 2]);
  EXPECT_GT(FrameColours.size(), 20u);
  // Behind the Kingdom's village: its tiled roofs red and its soldiers' tunics blue, as their
  // materials paint them when the space partition draws them pooled.
  ASSERT_EQ(Village.Status, 0) << Village.Err;
  const TToolsPicture Near = ToolsReadPng(T.Path() / "village.png");
  int Roofs = 0, Tunics = 0;
  for (size_t I = 0; I + 4 <= Near.Pixels.size(); I += 4) {
    const int R = Near.Pixels[I], G = Near.Pixels[I + 1], B = Near.Pixels[I + 2];
    // A pixel counts as roof when its red leads both other channels by more than 60, and as tunic
    // when its blue leads red by more than 40 and green by more than 20. Such margins leave grey
    // and brown out, and shading may change the brightness without losing the count.
    Roofs += R > G + 60 && R > B + 60;
    Tunics += B > R + 40 && B > G + 20;
  }
  EXPECT_GT(Roofs, 3000);
  EXPECT_GT(Tunics, 150);
  EXPECT_EQ(BadCamera.Status, 2);
  EXPECT_FALSE(std::filesystem::exists(T.Path() / "bad.png"));
  EXPECT_EQ(NoMap.Status, 1);
  EXPECT_NE(NoMap.Err.find("no such map file"), std::string::npos) << NoMap.Err;
  // terrain-tool reads the terrain of a map file; a command that writes terrain blocks refuses one.
  ASSERT_EQ(TerrainInfo.Status, 0) << TerrainInfo.Err;
  EXPECT_NE(TerrainInfo.Out.find("size 128 x 128\n"), std::string::npos) << TerrainInfo.Out;
  ASSERT_EQ(TerrainRender.Status, 0) << TerrainRender.Err;
  EXPECT_EQ(ToolsReadPng(T.Path() / "terrain.png").Width, 512u);
  EXPECT_EQ(TerrainPaint.Status, 1);
  EXPECT_NE(TerrainPaint.Err.find("a map file"), std::string::npos) << TerrainPaint.Err;
  EXPECT_EQ(Broken.Status, 1);
  EXPECT_NE(Broken.Err.find("at offset"), std::string::npos) << Broken.Err;
  EXPECT_EQ(Usage.Status, 2);
  EXPECT_EQ(Size.Status, 2);
  // The sample's start map, made from the project of the current folder.
  ASSERT_EQ(Sample.Status, 0) << Sample.Err;
  ASSERT_EQ(SampleInfo.Status, 0) << SampleInfo.Err;
  // Each race's village (barracks, two houses, a tower) and squad of eight, the forests of the
  // wilderness: read back through the players' section with the object types of the races.
  for (const char* Line : {"map \"Tervane start\"\n", "size 128x128, world resolution 4",
                           "player \"Kingdom\" (Kingdom): 12 objects, 1 groups\n",
                           "player \"Wilds\" (Wilds): 12 objects, 1 groups\n", "player \"Nature\" (Wilds): 62 objects, 0 groups\n"})
    EXPECT_NE(SampleInfo.Out.find(Line), std::string::npos) << Line << SampleInfo.Out;
  EXPECT_EQ(SampleInfo.Err, "");
}

// Generates maps with the same key and with different ones. The same key must give the same file
// byte for byte, and the next key must not, or the key would have no effect.
TEST(MapTool, GeneratesOneMapForOneKeyWritesItsPicturesAndRefusesBadRequests)
{
  TTempFolder T;
  const auto P = [&](const char* AName) { return (T.Path() / AName).string(); };
  const auto Bytes = [](const std::string& AFile) {
    std::ifstream In(AFile, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), {});
  };
  TToolRun A, B, C, Plain, Random, Halves, Small, Zone, Preset, Data, Preview;
  {
    const TProjectToolScope Scope(T);
    A = RunTool(T, "map-tool", {"generate", "64", "64", P("a.map"), "--border", "8", "--key", "7", "--zone", "Temperate",
                                "--preset", "Hills", "--png", P("a.png"), "--tiles-png", P("t.png"), "--heights", P("h.pgm")});
    // The same request as the first but without the pictures. Comparing the two files therefore
    // also shows that asking for pictures does not change the map.
    B = RunTool(T, "map-tool", {"generate", "64", "64", P("b.map"), "--border", "8", "--key", "7", "--zone", "Temperate", "--preset", "Hills"});
    C = RunTool(T, "map-tool", {"generate", "64", "64", P("c.map"), "--border", "8", "--key", "8", "--zone", "Temperate", "--preset", "Hills"});
    Plain = RunTool(T, "map-tool", {"generate", "40", "32", P("d.map"), "--border", "0", "--zone", "Northern", "--season", "2"});
    Random = RunTool(T, "map-tool", {"random", "3"});
    Halves = RunTool(T, "map-tool", {"random", "--key", "5,1", "1"});
    Small = RunTool(T, "map-tool", {"generate", "8", "64", P("e.map")});
    Zone = RunTool(T, "map-tool", {"generate", "64", "64", P("e.map"), "--zone", "Desert"});
    Preset = RunTool(T, "map-tool", {"generate", "64", "64", P("e.map"), "--zone", "Northern", "--preset", "Hills"});
    Data = RunTool(T, "map-tool", {"generator-data", P("data")});
    Preview = RunTool(T, "map-tool", {"preview", P("b.map"), P("b.bmp")});
  }
  ASSERT_EQ(A.Status, 0) << A.Err;
  // The border is added on both sides: 64 + 2 * 8 = 80 is the generated width, and 128 is the next
  // power of two that holds it. In the run without a border below, 40 stays 40 and fits into 64.
  for (const char* Line : {"Size 128 GenWidth 80 Margin 3\n", "key 7 0\n", "zone Temperate preset Hills\n", "stage relief "})
    EXPECT_NE(A.Out.find(Line), std::string::npos) << Line << A.Out;
  ASSERT_EQ(B.Status, 0) << B.Err;
  ASSERT_EQ(C.Status, 0) << C.Err;
  // The comparison is inside EXPECT_TRUE, so a failure prints the reason given here and not two
  // binary files.
  EXPECT_TRUE(Bytes(P("a.map")) == Bytes(P("b.map"))) << "the same key writes the same map";
  EXPECT_FALSE(Bytes(P("a.map")) == Bytes(P("c.map")));
  EXPECT_EQ(Preview.Status, 0) << "a generated map carries its snapshot: " << Preview.Err;
  ASSERT_EQ(Plain.Status, 0) << Plain.Err;
  EXPECT_NE(Plain.Out.find("Size 64 GenWidth 40 Margin 1\n"), std::string::npos) << Plain.Out;
  EXPECT_EQ(Plain.Out.find("nan"), std::string::npos) << Plain.Out;

  // The tile grid: several tiles; the heights: a 16-bit picture of 65 x 65 vertices, not flat.
  const TToolsPicture Tiles = ToolsReadPng(P("t.png"));
  ASSERT_EQ(Tiles.Width, 64u);
  std::set<std::array<png_byte, 3>> Colours;
  for (size_t I = 0; I + 3 < Tiles.Pixels.size(); I += 4)
    Colours.insert({Tiles.Pixels[I], Tiles.Pixels[I + 1], Tiles.Pixels[I + 2]});
  EXPECT_GE(Colours.size(), 2u);
  const std::string Pgm = Bytes(P("h.pgm"));
  // Heights belong to vertices, so 64 cells give 65 values a side. The largest value of 65535
  // means that each sample takes two bytes.
  ASSERT_EQ(Pgm.rfind("P5\n65 65\n65535\n", 0), 0u);
  std::set<char> Levels(Pgm.begin() + 16, Pgm.end());
  EXPECT_GT(Levels.size(), 20u);
  // The render from above: the terrain's colours fill the middle, the clear colour the corners.
  const TToolsPicture Render = ToolsReadPng(P("a.png"));
  ASSERT_GT(Render.Width, 0u);
  // Four bytes a pixel, of which the alpha is dropped. The width was asserted to be above zero
  // before, as ToolsReadPng gives an empty picture for a file it cannot read.
  const auto At = [&](png_uint_32 X, png_uint_32 Y) {
    const size_t I = (size_t(Y) * Render.Width + X) * 4;
    return std::array<png_byte, 3>{Render.Pixels[I], Render.Pixels[I + 1], Render.Pixels[I + 2]};
  };
  // The environment lights the map by its clock, so slopes away from the light may come out as dark
  // as the cleared corner: most of the middle, not all of it, differs from the corner.
  std::set<std::array<png_byte, 3>> Middle;
  size_t Samples = 0, LikeCorner = 0;
  // Samples the middle third of the picture in both directions, one pixel in seven. The corner
  // pixel, which shows the clear colour, is what the samples are compared with.
  for (png_uint_32 Y = Render.Height / 3; Y < 2 * Render.Height / 3; Y += 7)
    for (png_uint_32 X = Render.Width / 3; X < 2 * Render.Width / 3; X += 7) {
      Middle.insert(At(X, Y));
      ++Samples;
      LikeCorner += At(X, Y) == At(0, 0) ? 1 : 0;
    }
  EXPECT_GT(Middle.size(), 10u);
  EXPECT_LT(LikeCorner * 2, Samples) << "the middle shows terrain, the corner none";

  ASSERT_EQ(Random.Status, 0) << Random.Err;
  // The second number of a line is the first divided by 2 to the power 32: 1013904223 / 4294967296
  // is 0.23606797. Fixed values are compared because maps made from a key would all change if this
  // sequence did.
  EXPECT_EQ(Random.Out, "1013904223 0.23606797\n2242040626 0.52201575\n1301865705 0.30311424\n");
  EXPECT_EQ(Halves.Out, "1014226848 0.23614308\n");
  EXPECT_EQ(Small.Status, 2) << Small.Err;
  for (const TToolRun* Refused : {&Zone, &Preset})
    EXPECT_EQ(Refused->Status, 1) << Refused->Err;
  EXPECT_NE(Small.Err.find("16..1024"), std::string::npos) << Small.Err;
  EXPECT_NE(Zone.Err.find("unknown climatic zone \"Desert\""), std::string::npos) << Zone.Err;
  // Hills is a preset of the zone Temperate, used with success above. Here it is asked for in
  // Northern, so presets have to be looked up within the zone.
  EXPECT_NE(Preset.Err.find("unknown preset \"Hills\""), std::string::npos) << Preset.Err;
  // The sample generator files are the ones the command writes.
  ASSERT_EQ(Data.Status, 0) << Data.Err;
  for (const char* File : {"globalparams.cfg", "localparams.cfg", "mapcover.cfg", "smoothtiles.cfg", "castlegen.cfg", "castlecolors.cfg",
                           "castledonjons.cfg", "castlepatterns.cfg", "castleschemes.cfg", "castlegentypes.cfg", "castle1.bmp",
                           "castle2.bmp"})
    EXPECT_TRUE(Bytes(P("data") + "/" + File) == Bytes(std::string(TERVANE_SOURCE_DIR) + "/data/generator/" + File)) << File;
}

// Places a castle from a scheme picture, reads the scheme by itself, and gives the commands
// pictures and names that they must refuse. As with plain maps, one key has to give one result.
TEST(MapTool, GeneratesOneCastleForOneKeyAndScansSchemesAndRefusesBadCastleInput)
{
  TTempFolder T;
  const auto P = [&](const char* AName) { return (T.Path() / AName).string(); };
  const std::string Schemes = std::string(TERVANE_SOURCE_DIR) + "/data/generator/";
  {
    // An oversized scheme, and a file that is no picture.
    TBitmap Huge(4097, 2);
    Huge.SaveToFile(P("wide.bmp"));
    std::ofstream(P("junk.bmp"), std::ios::binary) << "not a picture";
  }
  TToolRun A, B, Plain, Scheme, Wide, Junk, Type, Missing, Unreadable;
  {
    const TProjectToolScope Scope(T);
    A = RunTool(T, "map-tool", {"generate", "128", "128", P("a.map"), "--border", "0", "--key", "7", "--castle", "Keep", "--scheme",
                                Schemes + "castle1.bmp", "--occupied-png", P("o.png")});
    B = RunTool(T, "map-tool", {"generate", "128", "128", P("b.map"), "--border", "0", "--key", "7", "--castle", "Keep", "--scheme",
                                Schemes + "castle1.bmp"});
    // With the patterns turned off and no castle asked for, nothing may be placed. This is the
    // other end of the check that the first run found its castle and cover.
    Plain = RunTool(T, "map-tool", {"generate", "64", "64", P("c.map"), "--border", "0", "--no-patterns"});
    Scheme = RunTool(T, "map-tool", {"scheme", Schemes + "castle1.bmp"});
    Wide = RunTool(T, "map-tool", {"scheme", P("wide.bmp"), "--castle", "Keep"});
    Junk = RunTool(T, "map-tool", {"generate", "64", "64", P("d.map"), "--castle", "Keep", "--scheme", P("junk.bmp")});
    Type = RunTool(T, "map-tool", {"generate", "64", "64", P("d.map"), "--castle", "Fort"});
    Missing = RunTool(T, "map-tool", {"scheme", P("none.bmp")});
    Unreadable = RunTool(T, "map-tool", {"scheme", P("junk.bmp")});
  }
  ASSERT_EQ(A.Status, 0) << A.Err;
  ASSERT_EQ(B.Status, 0) << B.Err;
  // Cuts out the part of the output from the first "cover " to "total ". What stands before and
  // after it is not compared. The first word must be present, since substr throws for a start that
  // was not found; the runs are asserted to have succeeded before.
  const auto Tail = [](const std::string& AOut) {
    const size_t From = AOut.find("cover ");
    return AOut.substr(From, AOut.find("total ") - From);
  };
  EXPECT_EQ(Tail(A.Out), Tail(B.Out)) << "the same key gives the same stamps, castle, blocks and heights";
  EXPECT_TRUE(ToolsReadFile(P("a.map")) == ToolsReadFile(P("b.map")));
  for (const char* Line : {"tower 4 colour 255,0,0", "donjon 0 colour 0,255,0", "road point 1 at", "castle Keep blocks ", "btGates Gates",
                           "btWall Wall", "cover Knolls pattern hill planned "})
    EXPECT_NE(A.Out.find(Line), std::string::npos) << Line << "\n" << A.Out;
  EXPECT_EQ(A.Out.find("nan"), std::string::npos) << A.Out;
  // The occupancy picture: free ground, stamps and the castle's red corridor.
  const TToolsPicture Occupied = ToolsReadPng(P("o.png"));
  ASSERT_EQ(Occupied.Width, 128u);
  // Collects the colours that occur, so the test can ask for the castle's red and the dark green
  // of free ground without knowing where the castle was put.
  std::set<std::array<png_byte, 3>> Colours;
  for (size_t I = 0; I + 3 < Occupied.Pixels.size(); I += 4)
    Colours.insert({Occupied.Pixels[I], Occupied.Pixels[I + 1], Occupied.Pixels[I + 2]});
  EXPECT_TRUE(Colours.contains({220, 40, 40})) << "the castle occupies its corridors";
  EXPECT_TRUE(Colours.contains({30, 90, 30}));
  ASSERT_EQ(Plain.Status, 0) << Plain.Err;
  EXPECT_NE(Plain.Out.find("placed 0\n"), std::string::npos) << Plain.Out;
  EXPECT_EQ(Plain.Out.find("castle Keep"), std::string::npos);
  ASSERT_EQ(Scheme.Status, 0) << Scheme.Err;
  EXPECT_NE(Scheme.Out.find("tower 0 colour 255,0,0 centre -12.00 -12.00 pixel 8 8 links 1 3\n"), std::string::npos) << Scheme.Out;
  EXPECT_NE(Scheme.Out.find("road point 0 at -1.00 31.00 links RoadNode1\n"), std::string::npos) << Scheme.Out;
  // Each entry spells out std::pair, which takes the text as a pointer. Messages of different
  // length then have one type, as the list needs.
  for (const auto& [Run, Reason] : {std::pair{&Wide, "Unknown castle scheme"}, std::pair{&Junk, "junk.bmp"},
                                    std::pair{&Type, "unknown castle type \"Fort\""}, std::pair{&Missing, "none.bmp"},
                                    std::pair{&Unreadable, "junk.bmp"}}) {
    EXPECT_EQ(Run->Status, 1) << Reason << Run->Err;
    EXPECT_NE(Run->Err.find(Reason), std::string::npos) << Run->Err;
  }
}

// Asks for routes over a committed set of seven nodes, first freely, then with a node shut and
// another made cheaper, and checks the order of the names in the answer.
TEST(RoadTool, FindsPathsOverTheSampleNodesAndRefusesUnknownNodesAndDamagedFiles)
{
  const TTempFolder T;
  const std::string Nodes = std::string(TERVANE_SOURCE_DIR) + "/data/generator/tracknodes.cfg";
  const TToolRun Plain = RunTool(T, "road-tool", {"path", Nodes, "Mill", "Harbour"});
  ASSERT_EQ(Plain.Status, 0) << Plain.Err;
  EXPECT_NE(Plain.Out.find("7 nodes (TrackNodes)\npath Mill Bridge Market Harbour\n"), std::string::npos) << Plain.Out;
  EXPECT_NE(Plain.Out.find("track point 3 (24.000; 0.000; 18.000)\n"), std::string::npos) << Plain.Out;
  // Market, on the route just found, is disabled and the factor of Castle halved. The route must
  // turn off after Bridge and reach Harbour through Castle.
  const TToolRun Round = RunTool(T, "road-tool", {"path", Nodes, "Mill", "Harbour", "--disable", "Market", "--factor", "Castle=0.5"});
  EXPECT_NE(Round.Out.find("path Mill Bridge Castle Harbour\n"), std::string::npos) << Round.Out;
  const TToolRun None = RunTool(T, "road-tool", {"path", Nodes, "Forest", "Castle", "--disable", "Farm"});
  // That there is no path is a valid answer and gives status 0; only the text tells it from a path
  // that was found.
  EXPECT_EQ(None.Status, 0);
  EXPECT_NE(None.Out.find("no path from Forest to Castle"), std::string::npos) << None.Out;

  ToolsWrite(T.Path() / "cut.cfg", ToolsReadFile(Nodes).substr(0, 200));
  const struct
  {
    std::vector<std::string> Args;
    const char* Reason;
    int Status = 1;
  } Refused[] = {
    {{"path", Nodes, "Mill", "Nowhere"}, "no node \"Nowhere\""},
    {{"path", (T.Path() / "cut.cfg").string(), "Mill", "Farm"}, "does not read"},
    {{"path", (T.Path() / "absent.cfg").string(), "Mill", "Farm"}, "no such node file"},
    {{"path", Nodes, "Mill", "Farm", "--factor", "Farm=fast"}, "is not a number", 2},
  };
  for (const auto& R : Refused) {
    const TToolRun Run = RunTool(T, "road-tool", R.Args);
    EXPECT_EQ(Run.Status, R.Status) << R.Reason;
    EXPECT_NE(Run.Err.find(R.Reason), std::string::npos) << Run.Err;
  }
  EXPECT_EQ(RunTool(T, "road-tool", {"path", Nodes}).Status, 2);
}

// Lays one road straight along the X axis, so the places of the end decals, the surface and the
// line can be worked out for the picture. A second road crosses it on the saved map to test how
// decals are numbered.
TEST(RoadTool, LaysAClosedRoadWithEndDecalsThatShowsInItsPicture)
{
  TTempFolder T;
  const auto P = [&](const char* AName) { return (T.Path() / AName).string(); };
  TToolRun Lay, Again, Unknown, Single, Broken;
  {
    const TProjectToolScope Scope(T);
    Lay = RunTool(T, "road-tool", {"lay", "--set", "paved", "--points", "-20,0 20,0", "--key", "5", P("a.map"), "--png", P("a.png")});
    Again = RunTool(T, "road-tool", {"lay", "--set", "Dirt", "--points", "0,-20 0,20", "--map", P("a.map"), P("b.map")});
    Unknown = RunTool(T, "road-tool", {"lay", "--set", "Tar", "--points", "0,0 5,5", P("c.map")});
    Single = RunTool(T, "road-tool", {"lay", "--set", "Dirt", "--points", "0,0", P("c.map")});
    // Has to stand inside the block, after the first run and before the last one, since it cuts
    // the map that the first wrote and the last one reads.
    ToolsWrite(T.Path() / "cut.map", ToolsReadFile(P("a.map")).substr(0, 300));
    Broken = RunTool(T, "road-tool", {"lay", "--set", "Dirt", "--points", "0,0 5,5", "--map", P("cut.map"), P("c.map")});
  }
  ASSERT_EQ(Lay.Status, 0) << Lay.Err;
  EXPECT_NE(Lay.Out.find("road \"Paved\" on a 64 x 64 map, key 5, 2 points\n"), std::string::npos) << Lay.Out;
  EXPECT_NE(Lay.Out.find("decal 0: end road at (-14.000; 0.000) angle 90.000 reversed 0\n"), std::string::npos) << Lay.Out;
  EXPECT_NE(Lay.Out.find("point 0 (-20.000; 0.000): decal 0, end road, reversed 0\n"), std::string::npos) << Lay.Out;
  // The position is kept so that the next search starts at this line. Without it, a match in an
  // earlier line could stand in for the closing decal.
  const size_t Last = Lay.Out.find("point 1 (20.000; 0.000): decal ");
  ASSERT_NE(Last, std::string::npos) << Lay.Out;
  EXPECT_NE(Lay.Out.find(", end road, reversed 1\n", Last), std::string::npos) << "closed by a reversed end decal";
  // A road laid on the map just written numbers its decals after the first road's.
  size_t First = 0;
  // Counts the lines that begin with "decal"; the line feed in front leaves out the mentions
  // inside the point lines. The step by one moves past each match. Numbers start at 0, so the
  // count is also the first number that the second road uses.
  for (size_t At = 0; (At = Lay.Out.find("\ndecal ", At)) != std::string::npos; ++At)
    ++First;
  ASSERT_EQ(Again.Status, 0) << Again.Err;
  EXPECT_NE(Again.Out.find("\ndecal " + std::to_string(First) + ": end mud"), std::string::npos) << Again.Out;

  // The picture, straight down over the 64 map (68 units across 512 pixels, X right, Z down):
  // the black margin, the ground, the red end decals, the road between and the white polyline.
  const TToolsPicture Picture = ToolsReadPng(P("a.png"));
  ASSERT_EQ(Picture.Width, 512u);
  const auto Pixel = [&](float AX, float AZ) {
    // The middle of the map is pixel 256, and a unit takes 512 / 68, about 7.5 pixels. For X -14
    // that is 256 - 105.4, pixel 150, and for Z 0.8 it is 262.
    const png_byte* C = &Picture.Pixels[(size_t(256 + AX * 512 / 68) + size_t(256 + AZ * 512 / 68) * Picture.Width) * 4];
    return std::array<int, 3>{C[0], C[1], C[2]};
  };
  EXPECT_EQ(Pixel(-33.5f, -33.5f), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(Pixel(-25, 20), (std::array<int, 3>{70, 96, 58}));
  // The points on the road are taken 0.8 beside its middle, because the white line runs along Z 0
  // and would cover the colours of the decals and the surface.
  EXPECT_EQ(Pixel(-14, 0.8f), (std::array<int, 3>{200, 50, 40}));
  EXPECT_EQ(Pixel(18, 0.8f), (std::array<int, 3>{200, 50, 40}));
  EXPECT_EQ(Pixel(0, 0.8f), (std::array<int, 3>{200, 170, 110}));
  // The line falls on the border between two rows of pixels. A tenth of a unit to one side gives
  // row 255 and to the other row 256, and either may be the white one.
  const bool White = Pixel(0, -0.1f) == std::array<int, 3>{255, 255, 255} || Pixel(0, 0.1f) == std::array<int, 3>{255, 255, 255};
  EXPECT_TRUE(White) << "the polyline";

  EXPECT_EQ(Unknown.Status, 1);
  EXPECT_NE(Unknown.Err.find("no road recipe \"Tar\"; the resource configuration names: Dirt, Paved"), std::string::npos)
      << Unknown.Err;
  EXPECT_EQ(Single.Status, 2);
  EXPECT_NE(Single.Err.find("a road needs at least two"), std::string::npos) << Single.Err;
  EXPECT_EQ(Broken.Status, 1);
  EXPECT_NE(Broken.Err.find("cut.map"), std::string::npos) << Broken.Err;
}

// Steps single behaviours by the name of their class and reads the trace. The refusals show that
// parameters are checked against what the class declares, before anything is run.
TEST(BehaviourSim, StepsABehaviourByClassNameAndRefusesUnknownClassesAndTypes)
{
  const TTempFolder T;
  const TToolRun Throw = RunTool(T, "behaviour-sim", {"TXThrowBehaviour", "HSpeed=4.0", "VSpeed=6.0", "Direction=1,0,0",
                                                       "OnTerrainCollideEvent=OnGround", "OnStopEvent=OnStop",
                                                       "Rotate=false", "--frames", "400", "--dt", "0.05"});
  ASSERT_EQ(Throw.Status, 0) << Throw.Err;
  EXPECT_NE(Throw.Out.find("frame 1: pos (4.2000, "), std::string::npos) << Throw.Out;   // 4 units/s for 0.05 s
  EXPECT_NE(Throw.Out.find("states: OnGround"), std::string::npos) << Throw.Out;
  // The stop event has to be reported in the frame in which the behaviour is freed, so the state
  // is not lost with the object that raised it.
  EXPECT_NE(Throw.Out.find("(behaviour freed) states: OnStop"), std::string::npos) << Throw.Out;

  // A class, a parameter or a value the command line names that does not exist is a malformed command line.
  const TToolRun Unknown = RunTool(T, "behaviour-sim", {"TXNoSuchBehaviour"});
  EXPECT_EQ(Unknown.Status, 2);
  EXPECT_NE(Unknown.Err.find("unknown behaviour class \"TXNoSuchBehaviour\""), std::string::npos) << Unknown.Err;
  // A parameter may carry its type after a colon, as in NAME:TYPE=VALUE. An unknown type is
  // refused here, and a value that does not fit a known type in the line after it.
  const TToolRun BadType = RunTool(T, "behaviour-sim", {"TXRotationBehaviour", "Speed:vec9=1"});
  EXPECT_EQ(BadType.Status, 2);
  EXPECT_NE(BadType.Err.find("unknown type \"vec9\""), std::string::npos) << BadType.Err;
  EXPECT_EQ(RunTool(T, "behaviour-sim", {"TXRotationBehaviour", "Speed:int=fast"}).Status, 2);
  EXPECT_EQ(RunTool(T, "behaviour-sim", {}).Status, 2);

  // Names and kinds come from the class: a misspelt name or a value of another kind is refused, and a
  // whole number for a float parameter is that float.
  const struct
  {
    std::vector<std::string> Args;
    const char* Said;
  } Refused[] = {
      {{"TXThrowBehaviour", "Sped=90"}, "TXThrowBehaviour takes no parameter \"Sped\""},
      {{"TXRayCastBehaviour", "Speed=1"}, "takes no parameter \"Speed\""},
      {{"TXRotationBehaviour", "ReachedObj=2.5"}, "\"2.5\" is no int"},
      {{"TXRotationBehaviour", "Mode:int=1"}, "parameter Mode takes string, not int"},
      {{"TXPhysicalFallBehaviour", "Rotate=yes"}, "\"yes\" is no bool"},
  };
  for (const auto& R : Refused) {
    const TToolRun Run = RunTool(T, "behaviour-sim", R.Args);
    EXPECT_EQ(Run.Status, 2) << R.Said;
    EXPECT_NE(Run.Err.find(R.Said), std::string::npos) << Run.Err;
  }
  // The same throw with whole numbers and no types given. The position of frame 1 must be the one
  // from the first run, where the speed was written as 4.0.
  const TToolRun Whole = RunTool(T, "behaviour-sim", {"TXThrowBehaviour", "HSpeed=4", "VSpeed=6", "Direction=1,0,0",
                                                       "--frames", "1", "--dt", "0.05"});
  ASSERT_EQ(Whole.Status, 0) << Whole.Err;
  EXPECT_NE(Whole.Out.find("frame 1: pos (4.2000, "), std::string::npos) << Whole.Out;
  const TToolRun List = RunTool(T, "behaviour-sim", {"--list"});
  ASSERT_EQ(List.Status, 0) << List.Err;
  for (const char* Line : {"\nTXThrowBehaviour: Rotate:bool ", " HSpeed:float ", "\nTXRayCastBehaviour: (none)\n",
                           " CondTyp:string "})
    EXPECT_NE(List.Out.find(Line), std::string::npos) << Line << List.Out;
}

// The trace is text with a line for each part of a frame, so times, ticks and slices can be
// compared exactly. The frames are numbered from 1.
TEST(PlayersSim, TracesTheClockTheTicksAndTheSlicesOfEachSectionFrameByFrame)
{
  const TTempFolder T;
  const std::string Trace = (T.Path() / "trace.txt").string();
  const TToolRun Run = RunTool(T, "players-sim", {"--players", "1", "--objects", "2500", "--groups", "2", "--frames", "11",
                                                  "--out", Trace});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // The file and the printed trace must be the same, so the checks that follow need to read only
  // one of them.
  EXPECT_EQ(ToolsReadFile(Trace), Run.Out);
  // 0.125 s frames at speed 200: 25 game seconds a frame; the 500 ms machines tick on frames 5 and 9.
  EXPECT_NE(Run.Out.find("frame 1  2000-01-01 12:00:25  +25 s\n  Player0  global 0  groups -  delayed -  sections -"),
            std::string::npos) << Run.Out;
  // Five frames of 25 seconds make 125, so the clock shows 12:02:05. The machines tick here for
  // the first time, and the objects run in one piece, 2499 down to 0, as they are filed.
  EXPECT_NE(Run.Out.find("frame 5  2000-01-01 12:02:05  +25 s\n  Player0  global 1  groups Group1,Group2  delayed -  "
                         "sections 500:2499..0 (re-filed)"), std::string::npos) << Run.Out;
  // Frame 8 is at 200 seconds, 12:03:20. The delayed state runs between two ticks of the machines
  // and with no slice of objects.
  EXPECT_NE(Run.Out.find("frame 8  2000-01-01 12:03:20  +25 s\n  Player0  global 0  groups -  delayed Sentry0.1.Wake  "
                         "sections -"), std::string::npos) << Run.Out;
  // From the second tick on, the 2500 objects are spread over frames: 1000 in this one, 1000 in
  // frame 10 and the last 500 in frame 11. The numbers run downwards, so the slices join without a
  // gap.
  EXPECT_NE(Run.Out.find("global 1  groups Group1,Group2  delayed -  sections 500:2499..1500  dice"), std::string::npos);
  EXPECT_NE(Run.Out.find("frame 10 "), std::string::npos);
  EXPECT_NE(Run.Out.find("sections 500:1499..500  dice"), std::string::npos);
  EXPECT_NE(Run.Out.find("sections 500:499..0  dice"), std::string::npos);
  // Two ticks, on frames 5 and 9, give 2 global and, with two groups, 4 group ticks. The objects
  // ran once in one piece and once in slices, 2500 + 2500 = 5000.
  EXPECT_NE(Run.Out.find("total: 2 global ticks, 4 group ticks, 1 delayed states, 5000 object updates\n"),
            std::string::npos) << Run.Out;

  // Frozen in the editor: objects and delayed states run, machines do not; a replay likewise.
  for (const char* Mode : {"edit", "replay"}) {
    const TToolRun Quiet = RunTool(T, "players-sim", {"--players", "1", "--objects", "3", "--frames", "9", "--mode", Mode});
    ASSERT_EQ(Quiet.Status, 0) << Quiet.Err;
    EXPECT_NE(Quiet.Out.find("total: 0 global ticks, 0 group ticks, 1 delayed states, 6 object updates\n"),
              std::string::npos) << Mode << Quiet.Out;
  }

  ToolsWrite(T.Path() / "clock.cfg", "section.begin\n   year = 2003\n   month = 4\n   speedfactor = 400\nsection.end\n");
  const TToolRun Clocked = RunTool(T, "players-sim", {"--clock", (T.Path() / "clock.cfg").string(), "--objects", "1",
                                                      "--frames", "1", "--dt", "0.016"});
  ASSERT_EQ(Clocked.Status, 0) << Clocked.Err;
  EXPECT_NE(Clocked.Out.find("clock.cfg: 2003-04-15 15:30:18\n"), std::string::npos) << Clocked.Out;
  // One frame of 0.016 s at speed 400 is 6.4 game seconds. The trace shows the whole seconds, +6,
  // and the clock moves from 15:30:18 to 15:30:24.
  EXPECT_NE(Clocked.Out.find("frame 1  2003-04-15 15:30:24  +6 s\n"), std::string::npos) << Clocked.Out;

  ToolsWrite(T.Path() / "noclock.cfg", "section.begin\n   year = \n");
  struct TCase { std::vector<std::string> Args; int Status; const char* Message; };
  // The word "inf" can be read as a number, so it tests that the frame time is also required to be
  // finite. A missing folder or a bad file gives 1, and a bad value on the command line gives 2.
  const TCase Cases[] = {
    {{"--clock", (T.Path() / "missing.cfg").string()}, 1, "no such clock file"},
    {{"--clock", (T.Path() / "noclock.cfg").string()}, 1, "not a clock file"},
    {{"--out", (T.Path() / "nope" / "t.txt").string()}, 1, "t.txt: no such folder"},
    {{"--players", "0"}, 2, "a count of at least 1"},
    {{"--groups", "x"}, 2, "a count of at least 1"},
    {{"--dt", "-0.5"}, 2, "a finite frame time"},
    {{"--dt", "inf"}, 2, "a finite frame time"},
    {{"--speed", "x"}, 2, "not a number"},
  };
  for (const TCase& C : Cases) {
    const TToolRun Refused = RunTool(T, "players-sim", C.Args);
    EXPECT_EQ(Refused.Status, C.Status) << C.Message;
    EXPECT_NE(Refused.Err.find(C.Message), std::string::npos) << Refused.Err;
  }
  EXPECT_EQ(RunTool(T, "players-sim", {"--mode", "fly"}).Status, 2);
}

// Checks the grid as text and the drawings by their colours. The exact places in a picture are not
// compared, so a change in the size of a marker does not break the test.
TEST(GroupPlan, PrintsTheGridAndDrawsLayoutsAndRoutes)
{
  const TTempFolder T;
  const TToolRun Grid = RunTool(T, "group-plan", {"grid", "--members", "7", "--cols", "3", "--format", "line",
                                                  "--remove", "1", "--defrag"});
  ASSERT_EQ(Grid.Status, 0) << Grid.Err;
  // Seven members are numbered 0 to 6, and number 1 is removed. The six that stay fill the rows
  // from the right: 0, 2, 4, then 3, 5, then 6. A point marks a place with nobody in it.
  EXPECT_NE(Grid.Out.find("grid 3 x 3 (line, 6 members placed)\n  4   2   0\n  .   5   3\n  .   .   6\n"),
            std::string::npos) << Grid.Out;
  EXPECT_NE(Grid.Out.find("max hole vertical 0\nmax hole horizontal 0\n"), std::string::npos) << Grid.Out;
  const TToolRun Leader = RunTool(T, "group-plan", {"grid", "--members", "9", "--cols", "3", "--format", "line",
                                                    "--priorities", "0,0,0,0,0,0,0,0,600"});
  // The ninth priority belongs to member 8. With 600 against the zeros of the others it must get
  // the middle place of a row of three, which its number alone would not give it.
  EXPECT_NE(Leader.Out.find("  4   8   3\n"), std::string::npos) << Leader.Out;

  const std::string Layout = (T.Path() / "layout.png").string();
  const TToolRun Rows = RunTool(T, "group-plan", {"layout", "--members", "12", "--seed", "5", Layout});
  ASSERT_EQ(Rows.Status, 0) << Rows.Err;
  const TRgbaPicture Places = ReadPngPicture(Layout);
  std::set<std::array<Byte, 3>> Colours;
  // Looks at each pixel and keeps the different colours, after which one lookup a row is enough.
  // Twelve members are expected to stand in three rows.
  for (Integer Y = 0; Y < Places.Height; ++Y)
    for (Integer X = 0; X < Places.Width; ++X)
      Colours.insert({Places.Pixel(X, Y)[0], Places.Pixel(X, Y)[1], Places.Pixel(X, Y)[2]});
  for (const std::array<Byte, 3> Row : {std::array<Byte, 3>{220, 30, 30}, {30, 160, 30}, {30, 60, 220}})
    EXPECT_EQ(Colours.count(Row), 1u) << "each of the three rows has its colour";

  const std::string Route = (T.Path() / "route.png").string();
  const TToolRun Planned = RunTool(T, "group-plan", {"route", std::string(TERVANE_SOURCE_DIR) +
                                   "/tests/game/players/maps/open-field-gap.txt", "--members", "9", "--from", "-10,-9",
                                   "--to", "10,-9", Route});
  ASSERT_EQ(Planned.Status, 0) << Planned.Err;
  // The way straight across at -9 is blocked, so the answer must say that a route was found and
  // that it is not the direct one.
  EXPECT_NE(Planned.Out.find("found yes, direct no"), std::string::npos) << Planned.Out;
  EXPECT_NE(Planned.Out.find("time per call: "), std::string::npos);
  const TRgbaPicture Drawn = ReadPngPicture(Route);
  Integer Wall = 0, RouteLine = 0, Target = 0;
  for (Integer Y = 0; Y < Drawn.Height; ++Y)
    for (Integer X = 0; X < Drawn.Width; ++X) {
      const Byte* P = Drawn.Pixel(X, Y);
      // Each comparison is true or false and adds 1 or 0. The colours must match exactly, so
      // pixels blended at an edge are not counted, and the limits below ask only for a minimum.
      Wall += P[0] == 90 && P[1] == 90 && P[2] == 90;
      RouteLine += P[0] == 255 && P[1] == 120 && P[2] == 0;
      Target += P[0] == 220 && P[1] == 0 && P[2] == 120;
    }
  EXPECT_GT(Wall, 1000);
  EXPECT_GT(RouteLine, 20);
  EXPECT_GT(Target, 9);

  ToolsWrite(T.Path() / "ragged.txt", "....\n...\n");
  ToolsWrite(T.Path() / "empty.txt", "\n\n");
  // Values out of their range are a malformed command line (2), a map that does not hold is refused (1).
  struct TCase { std::vector<std::string> Args; int Status; const char* Message; };
  // The members of 0 and of 1001 lie just outside the two ends of the allowed range. The two map
  // files are present but cannot be used, one for rows of different length and one for having
  // none.
  const TCase Cases[] = {
    {{"grid", "--members", "4", "--cols", "2", "--format", "ring"}, 2, "unknown format"},
    {{"grid", "--members", "0", "--cols", "2", "--format", "line"}, 2, "outside 1..1000"},
    {{"layout", "--members", "1001", Layout}, 2, "outside 1..1000"},
    {{"route", (T.Path() / "ragged.txt").string(), "--members", "3", "--from", "0,0", "--to", "1,0", Route}, 1, "not rectangular"},
    {{"route", (T.Path() / "empty.txt").string(), "--members", "3", "--from", "0,0", "--to", "1,0", Route}, 1, "empty"},
  };
  for (const TCase& C : Cases) {
    const TToolRun Refused = RunTool(T, "group-plan", C.Args);
    EXPECT_EQ(Refused.Status, C.Status) << C.Message;
    EXPECT_NE(Refused.Err.find(C.Message), std::string::npos) << Refused.Err;
  }
  EXPECT_EQ(RunTool(T, "group-plan", {"grid", "--members", "4"}).Status, 2);
  EXPECT_EQ(RunTool(T, "group-plan", {"march"}).Status, 2);
}
