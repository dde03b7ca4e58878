// font-tool as people run it: the sample bitmap font rebuilt from DejaVu Sans, renders that match
// their reference pictures, and the input it refuses.
#include <gtest/gtest.h>

#include "font_support.h"
#include "tool_run.h"

namespace {

// Kept as a path so that folders join with /; command lines take its string form.
const std::filesystem::path FontToolSource = TERVANE_SOURCE_DIR;

// The same size, and no colour byte further than 24 from the reference in more than 1 pixel of 200.
::testing::AssertionResult MatchesReference(const std::filesystem::path& AOut, const std::string& AReference)
{
  const TToolsPicture Out = ToolsReadPng(AOut);
  const TToolsPicture Ref = ToolsReadPng(FontToolSource / "tests" / "tools" / "reference" / AReference);
  // This has to come before the other checks: two pictures without pixels would have equal sizes
  // and no differing pixels, and so would pass as a match.
  if (Ref.Pixels.empty() || Out.Pixels.empty())
    return ::testing::AssertionFailure() << "a picture cannot be read";
  // The loop below uses one index for both pictures, so their sizes must agree before it reads the
  // reference.
  if (Out.Width != Ref.Width || Out.Height != Ref.Height)
    return ::testing::AssertionFailure() << Out.Width << "x" << Out.Height << " against " << Ref.Width << "x" << Ref.Height;
  size_t Off = 0;
  for (size_t I = 0; I < Out.Pixels.size(); I += 4)
    for (size_t K = 0; K < 3; ++K)
      if (std::abs(int(Out.Pixels[I + K]) - int(Ref.Pixels[I + K])) > 24) {
        // A pixel counts once however many of its channels are off, and the alpha byte is not
        // compared.
        ++Off;
        break;
      }
  // Multiplying instead of dividing keeps the limit exact in whole numbers: a picture of 20000
  // pixels passes with 100 off and fails with 101.
  if (Off * 200 > Out.Pixels.size() / 4)
    return ::testing::AssertionFailure() << Off << " pixels differ from " << AReference;
  return ::testing::AssertionSuccess();
}

} // namespace

TEST(FontTool, RebuildsTheSampleBitmapFontFromDejaVuSans)
{
  (void)TestFontConfigSet;
  TTempFolder T;
  const std::filesystem::path Fonts = T.Path() / "data" / "fonts";
  std::filesystem::create_directories(Fonts);
  const TToolRun Run = RunTool(T, "font-tool", {"atlas", "--root", T.Str(), "--face", "DejaVu Sans:16", "--chars", "32-255",
                                                "--hspace", "0", "--vspace", "2", "--name", "DejaVu Sans 16",
                                                (Fonts / "dejavu-sans-16.bmp").string(), (Fonts / "fonts.collection").string()});
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  // The range 32-255 holds 224 codes, so two of them add no glyph to the atlas.
  EXPECT_NE(Run.Out.find("222 glyphs in a 256x256 atlas"), std::string::npos) << Run.Out;
  for (const char* File : {"dejavu-sans-16.bmp", "fonts.collection"}) {
    SCOPED_TRACE(File);
    // Compared byte for byte, so a change in the tool's output also needs the sample files in
    // data/fonts rebuilt with the same arguments.
    EXPECT_EQ(ToolsReadFile(Fonts / File), ToolsReadFile(FontToolSource / "data" / "fonts" / File));
  }
  EXPECT_NE(ToolsReadFile(Fonts / "fonts.collection").find("FontFile = .\\data\\fonts\\dejavu-sans-16.bmp"),
            std::string::npos);
}

TEST(FontTool, RendersCodePageTextAndUnicodeTextLikeTheirReferences)
{
  TTempFolder T;
  const std::string Root = FontToolSource.string();
  // This font is tied to code page 1251, so the text keeps to Cyrillic and Latin letters; Greek is
  // refused for it in the last test.
  const TToolRun Bitmap = RunTool(T, "font-tool", {"render", "--root", Root, "DejaVu Sans 16",
                                                   "Съешь же ещё этих мягких булок\nTervane 1251: AV", T.Str() + "/bitmap.png"});
  ASSERT_EQ(Bitmap.Status, 0) << Bitmap.Err;
  EXPECT_TRUE(MatchesReference(T.Path() / "bitmap.png", "font-bitmap-1251.png"));

  // The range must reach every letter of the text: Ω is 937, and ё, the highest here, is 1105.
  const TToolRun Space = RunTool(T, "font-tool", {"render", "--root", Root, "--range", "32-1105", "default",
                                                  "Ωμέγα Жж ё AV\nВторая строка", T.Str() + "/space.png"});
  ASSERT_EQ(Space.Status, 0) << Space.Err;
  EXPECT_TRUE(MatchesReference(T.Path() / "space.png", "font-space-text.png"));

  // A face asked for as "Arial" is drawn as DejaVu Sans, and the tool says so.
  for (const char* Face : {"Arial:16", "DejaVu Sans:16"}) {
    const TToolRun Run = RunTool(T, "font-tool", {"render", "--face", Face, "Ωμέγα Жж ё AV\nВторая строка",
                                                  T.Str() + "/" + Face + ".png"});
    ASSERT_EQ(Run.Status, 0) << Run.Err;
    // The whole error output is compared, so the run with DejaVu Sans itself has to stay silent.
    // The first letter of the face tells the two runs apart.
    EXPECT_EQ(Run.Err, Face[0] == 'A' ? "font-tool: no face \"Arial\" on this system: drawn with \"DejaVu Sans\"\n" : "");
  }
  // Both files are drawn with the same face and size in the same test, so the pixels must be
  // equal, without the tolerance the stored references get. The file names carry the face
  // argument, colon included.
  EXPECT_EQ(ToolsReadPng(T.Path() / "Arial:16.png").Pixels, ToolsReadPng(T.Path() / "DejaVu Sans:16.png").Pixels);
}

TEST(FontTool, RefusesWhatItCannotDrawWithAMessage)
{
  TTempFolder T;
  // The struct is opened and never closed, so the file exists but does not parse, unlike the
  // absent collection below.
  ToolsWrite(T.Path() / "broken.collection", "section.begin\n   info : struct.begin\n");
  const std::string Root = FontToolSource.string(), Out = T.Str() + "/out.png";
  struct TCase { std::vector<std::string> Args; int Status; std::string Message; };
  // Status 2 marks a command line wrong in itself, such as a reversed range, a size of 0 or an
  // unknown command. Status 1 marks a well-formed one whose font, text, file or folder cannot be
  // used. With --exact, a missing face is refused instead of being replaced as Arial was above.
  const TCase Cases[] = {
      {{"render", "--root", Root, "Nothing", "x", Out}, 1, "no font \"Nothing\""},
      {{"render", "--root", Root, "DejaVu Sans 16", "Ωμέγα", Out}, 1, "U+03A9 is not in code page 1251"},
      {{"render", "--root", Root, "DejaVu Sans 16", "\xFF\xFE", Out}, 1, "not UTF-8"},
      {{"render", "--fonts", T.Str() + "/broken.collection", "Any", "x", Out}, 1, "broken.collection: not a font library"},
      {{"render", "--fonts", T.Str() + "/absent.collection", "Any", "x", Out}, 1, "absent.collection: no such font library"},
      {{"render", "--root", Root, "--range", "300-20", "DejaVu Sans 16", "x", Out}, 2, "--range needs FIRST at most LAST"},
      {{"render", "--face", "DejaVu Sans:16", "x", T.Str() + "/no/such/folder/x.png"}, 1, "x.png: no such folder " + T.Str() + "/no/such/folder"},
      {{"render", "DejaVu Sans 16", "x"}, 2, "needs FONT"},
      {{"render", "--exact", "--face", "NoSuchFace:20", "x", Out}, 1, "no face \"NoSuchFace\" on this system (it would draw with \"DejaVu Sans\")"},
      {{"render", "--face", "DejaVu Sans", "x", Out}, 2, "NAME:PX"},
      {{"render", "--face", "DejaVu Sans:0", "x", Out}, 2, "from 1 to 512"},
      {{"atlas", "--face", "DejaVu Sans:16", "--chars", "40-30", "a.bmp", "b.collection"}, 2, "FIRST at most LAST"},
      {{"atlas", "--face", "DejaVu Sans:16", "--style", "wide", "a.bmp", "b.collection"}, 2, "bold and italic"},
      {{"draw"}, 2, "unknown command"},
  };
  for (const TCase& C : Cases) {
    // Names the failing case by its first and last argument, so a case needs at least one; for the
    // lone "draw" both are the same word.
    SCOPED_TRACE(C.Args[0] + " " + C.Args.back());
    const TToolRun Run = RunTool(T, "font-tool", C.Args);
    EXPECT_EQ(Run.Status, C.Status);
    // Looks for a part of the error output, so a case can leave out any text printed around its
    // message.
    EXPECT_NE(Run.Err.find(C.Message), std::string::npos) << Run.Err;
  }
}
