// gui-tool as people run it: the sample button library drawn on its framed panel, shortcut texts,
// and the input it refuses.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <sstream>

#include "tool_run.h"

namespace {

// The pixel at (AX, AY) as red, green, blue.
std::array<int, 3> GuiToolPixel(const TToolsPicture& AP, png_uint_32 AX, png_uint_32 AY)
{
  // Pixels holds four bytes a pixel, row after row, so at width 800 the pixel (590, 386) starts at
  // byte (386 * 800 + 590) * 4 = 1237560. The cast makes the product size_t before it can wrap in
  // 32 bits. Nothing is range-checked here: callers keep AX below Width and AY below Height.
  const size_t I = (size_t(AY) * AP.Width + AX) * 4;
  // The fourth byte, alpha, is left out, so comparisons look at colour alone.
  return {AP.Pixels[I], AP.Pixels[I + 1], AP.Pixels[I + 2]};
}

// Whether a pixel lies within 12 of the colour in every channel.
bool GuiToolShows(const TToolsPicture& AP, std::array<int, 3> AColor)
{
  // Scans the whole picture and stops at the first match, so it tells that a colour occurs, not
  // where or how often. With red 88 the values 76 to 100 pass. The bytes widen to int before the
  // subtraction, so a difference may be negative and std::abs is needed.
  for (size_t I = 0; I < AP.Pixels.size(); I += 4)
    if (std::abs(AP.Pixels[I] - AColor[0]) <= 12 && std::abs(AP.Pixels[I + 1] - AColor[1]) <= 12 &&
        std::abs(AP.Pixels[I + 2] - AColor[2]) <= 12)
      return true;
  return false;
}

} // namespace

TEST(GuiTool, DrawsEveryTemplateOfTheSampleLibraryInItsFiveLooksOnAFramedPanel)
{
  TTempFolder T;
  const std::string Out = (T.Path() / "buttons.png").string(), Small = (T.Path() / "small.png").string();
  // Declared outside the block so that the results outlive the project scope. The runs name the
  // library by a path relative to the project and stay inside; the pictures lie under absolute
  // temporary paths and can be read afterwards.
  TToolRun Run, Sized;
  {
    const TProjectToolScope Scope(T);
    Run = RunTool(T, "gui-tool", {"buttons", "data/gui/buttons.cfg", "--out", Out});
    Sized = RunTool(T, "gui-tool", {"buttons", "data/gui/buttons.cfg", "--size", "320x200", "--out", Small});
  }
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("10 templates"), std::string::npos) << Run.Out;
  for (const char* Name : {"  push ", "  check ", "  radio ", "  tab "})
    EXPECT_NE(Run.Out.find(Name), std::string::npos) << Name << Run.Out;
  const TToolsPicture P = ToolsReadPng(Out);
  // Fatal on purpose: GuiToolPixel does no range check, so a picture that is too small must end
  // the test before the reads below. These two compare exactly, without the tolerance of 12 that
  // GuiToolShows allows.
  ASSERT_GT(P.Width, 600u);
  // The panel's top-left corner lies 12 pixels in, its rivet 8 further.
  EXPECT_EQ(GuiToolPixel(P, 20, 20), (std::array<int, 3>{230, 200, 110}));
  EXPECT_EQ(GuiToolPixel(P, 12, 12), (std::array<int, 3>{20, 14, 8}));
  // Each look shows its own picture: up and down of the push button, the active tab, the check
  // mark over the checked box.
  for (const std::array<int, 3> Colour : {std::array<int, 3>{88, 112, 160}, {32, 44, 80}, {176, 140, 72}, {250, 236, 120}})
    EXPECT_TRUE(GuiToolShows(P, Colour)) << Colour[0] << " " << Colour[1] << " " << Colour[2];
  // The same library with --size: the picture takes exactly the requested size, where the run
  // without the option came out wider than 600.
  ASSERT_EQ(Sized.Status, 0) << Sized.Err;
  const TToolsPicture S = ToolsReadPng(Small);
  EXPECT_EQ(S.Width, 320u);
  EXPECT_EQ(S.Height, 200u);
}

TEST(GuiTool, ParsesShortcutTextsAndRefusesWhatItCannotRead)
{
  TTempFolder T;
  // Opens a section and a struct and closes neither, so the text breaks off in the middle of the
  // structure.
  ToolsWrite(T.Path() / "broken.cfg", "section.begin\n   button : struct.begin\n");
  TToolRun F10, Combo, Unknown, Missing, Broken, Usage;
  {
    const TProjectToolScope Scope(T);
    F10 = RunTool(T, "gui-tool", {"keys", "f10"});
    Combo = RunTool(T, "gui-tool", {"keys", "ctrl+shift+num5"});
    Unknown = RunTool(T, "gui-tool", {"keys", "ctrl+banana"});
    Missing = RunTool(T, "gui-tool", {"buttons", "data/gui/absent.cfg", "--out", (T.Path() / "a.png").string()});
    Broken = RunTool(T, "gui-tool", {"buttons", (T.Path() / "broken.cfg").string(), "--out", (T.Path() / "b.png").string()});
    Usage = RunTool(T, "gui-tool", {"buttons", "data/gui/buttons.cfg"});
  }
  EXPECT_EQ(F10.Status, 0) << F10.Err;
  // The numbers agree with the Windows virtual-key codes: F1 is 112, so F10 is 112 + 9 = 121, and
  // numpad 0 is 96, so num5 is 96 + 5 = 101.
  EXPECT_EQ(F10.Out, "key=121 shift=0 ctrl=0 alt=0\n");
  EXPECT_EQ(Combo.Out, "key=101 shift=1 ctrl=1 alt=0\n");
  // An unknown key name is key 0 (always down): the shortcut is its modifiers alone.
  EXPECT_EQ(Unknown.Status, 0) << Unknown.Err;
  EXPECT_EQ(Unknown.Out, "key=0 shift=0 ctrl=1 alt=0\n");
  // Status 1 means the command line was understood but its file could not be used; status 2,
  // checked last, means the command line itself is incomplete, here for want of --out.
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_NE(Missing.Err.find("no such button library"), std::string::npos) << Missing.Err;
  EXPECT_EQ(Broken.Status, 1);
  EXPECT_NE(Broken.Err.find("not a button library"), std::string::npos) << Broken.Err;
  EXPECT_FALSE(std::filesystem::exists(T.Path() / "b.png"));
  EXPECT_EQ(Usage.Status, 2);
}

namespace {

// The screen rectangle `gui-tool tree` prints for the element of that name.
std::array<int, 4> GuiToolRect(const std::string& ATree, const std::string& AName)
{
  // Each line is read as depth, quoted name, class, left, top, right and bottom. Fields are split
  // at white space, so a name containing a space would not match. Lines that do not fit this form
  // are passed over, and the first element of the name wins.
  std::istringstream Lines(ATree);
  std::string Line;
  while (std::getline(Lines, Line)) {
    std::istringstream L(Line);
    int Depth = 0;
    std::string Name, Class;
    std::array<int, 4> R{};
    if (L >> Depth >> Name >> Class >> R[0] >> R[1] >> R[2] >> R[3] && Name == "\"" + AName + "\"")
      return R;
  }
  // The answer for a name that is not listed: an empty rectangle. GuiToolShowsIn finds no pixel in
  // it, and the tests below take a right edge of -1 to mean that the element is not drawn.
  return {0, 0, -1, -1};
}

// Whether a pixel inside the rectangle lies within 12 of the colour in every channel.
bool GuiToolShowsIn(const TToolsPicture& AP, std::array<int, 4> AR, std::array<int, 3> AColor)
{
  // Right and bottom are exclusive, and the rectangle is cut to the picture, so one that hangs
  // over an edge reads no pixel outside. For {0, 0, -1, -1} the upper limit is -1, the loop never
  // starts and the result is false.
  for (int Y = std::max(AR[1], 0); Y < std::min(AR[3], int(AP.Height)); ++Y)
    for (int X = std::max(AR[0], 0); X < std::min(AR[2], int(AP.Width)); ++X) {
      const std::array<int, 3> P = GuiToolPixel(AP, png_uint_32(X), png_uint_32(Y));
      if (std::abs(P[0] - AColor[0]) <= 12 && std::abs(P[1] - AColor[1]) <= 12 && std::abs(P[2] - AColor[2]) <= 12)
        return true;
    }
  return false;
}

}  // namespace

TEST(GuiTool, RendersTheSampleOptionsLayoutWithItsListComboPagesAndEditBox)
{
  TTempFolder T;
  const std::string Out = (T.Path() / "options.png").string();
  TToolRun Render, Tree, Twice;
  {
    const TProjectToolScope Scope(T);
    // Two runs over one layout work together: render gives the pixels, tree gives the rectangles
    // in which to look for them. The checks can therefore go by element name and need few fixed
    // coordinates.
    Render = RunTool(T, "gui-tool", {"render", "data/gui/layouts/options.lay", "--out", Out});
    Tree = RunTool(T, "gui-tool", {"tree", "data/gui/layouts/options.lay"});
    Twice = RunTool(T, "gui-tool", {"tree", "data/gui/layouts/options.lay", "--apply", "2"});
  }
  ASSERT_EQ(Render.Status, 0) << Render.Err;
  // Stricter than the status: a successful run that prints anything to the error stream fails too.
  EXPECT_EQ(Render.Err, "");
  ASSERT_EQ(Tree.Status, 0) << Tree.Err;
  // Applied twice, every element is there once.
  EXPECT_EQ(Twice.Out, Tree.Out);
  EXPECT_NE(Tree.Out.find("0 \"\" TXGuiLayer 0 0 800 600\n"), std::string::npos) << Tree.Out;
  EXPECT_NE(Tree.Out.find("\"frame\" TXGuiBackground"), std::string::npos);   // from the inherited base.lay
  const TToolsPicture P = ToolsReadPng(Out);
  ASSERT_EQ(P.Width, 800u);
  const std::array<int, 3> White{255, 255, 255}, Gold{176, 140, 72};
  // Text in the bitmap font in the list, the combo box and the edit box; the list's selected
  // row and the active page's tab in their pictures; the scrolling layer's bar beside its area.
  for (const char* Name : {"list", "language", "name", "list_label"}) {
    SCOPED_TRACE(Name);
    EXPECT_TRUE(GuiToolShowsIn(P, GuiToolRect(Tree.Out, Name), White));
  }
  // The colour Gold marks what is selected. Looking for it in both tabs tells the active page from
  // the inactive one, which a search of the whole picture could not do, since the list's selected
  // row shows the same colour.
  EXPECT_TRUE(GuiToolShowsIn(P, GuiToolRect(Tree.Out, "list"), Gold));
  EXPECT_TRUE(GuiToolShowsIn(P, GuiToolRect(Tree.Out, "video"), Gold));
  EXPECT_FALSE(GuiToolShowsIn(P, GuiToolRect(Tree.Out, "sound"), Gold));
  EXPECT_TRUE(GuiToolShowsIn(P, GuiToolRect(Tree.Out, "shadows"), White));   // the active page's content
  EXPECT_EQ(GuiToolRect(Tree.Out, "music")[2], -1);                           // a hidden page's is not drawn
  // Index 3 is the bottom edge, 494 here, and index 2 in the lines around it is the right edge.
  EXPECT_EQ(GuiToolRect(Tree.Out, "options")[3], 104 + 390);                  // the scrolling area
  EXPECT_EQ(GuiToolRect(Tree.Out, "more")[2], -1);                            // content below it is clipped
  const std::array<int, 4> Bar = GuiToolRect(Tree.Out, "_vs");
  EXPECT_EQ(Bar[0], 700);
}

TEST(GuiTool, RefusesALayoutItCannotReadOrWhoseTreeIsTooDeep)
{
  TTempFolder T;
  // 70 nested structs pass the limit of 64 levels. Every one is closed again, and the section too,
  // so depth is the only reason to refuse this file; broken.lay below is the one with unclosed
  // structure.
  std::string Deep = "section.begin\n";
  for (int I = 0; I < 70; ++I)
    Deep += "n : struct.begin\n";
  for (int I = 0; I < 70; ++I)
    Deep += "struct.end\n";
  ToolsWrite(T.Path() / "deep.lay", Deep + "section.end\n");
  ToolsWrite(T.Path() / "broken.lay", "section.begin\n   setup : struct.begin\n");
  TToolRun Refused, Broken, Missing, Usage;
  {
    const TProjectToolScope Scope(T);
    Refused = RunTool(T, "gui-tool", {"render", (T.Path() / "deep.lay").string(), "--out", (T.Path() / "d.png").string()});
    Broken = RunTool(T, "gui-tool", {"tree", (T.Path() / "broken.lay").string()});
    Missing = RunTool(T, "gui-tool", {"tree", "data/gui/layouts/absent.lay"});
    // The layout is the good sample, so the refusal comes from the count alone: --apply 0 is a
    // usage error with status 2, not a file error with status 1.
    Usage = RunTool(T, "gui-tool", {"tree", "data/gui/layouts/options.lay", "--apply", "0"});
  }
  EXPECT_EQ(Refused.Status, 1);
  EXPECT_NE(Refused.Err.find("nests deeper than 64 levels"), std::string::npos) << Refused.Err;
  EXPECT_NE(Refused.Err.find("deep.lay"), std::string::npos) << Refused.Err;
  EXPECT_FALSE(std::filesystem::exists(T.Path() / "d.png"));
  EXPECT_EQ(Broken.Status, 1);
  EXPECT_NE(Broken.Err.find("not a layout"), std::string::npos) << Broken.Err;
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_NE(Missing.Err.find("no such layout"), std::string::npos) << Missing.Err;
  EXPECT_EQ(Usage.Status, 2);
}

TEST(GuiTool, DrawsTheMiniMapOfAMapWithTheViewOutlineWhereTheCameraStands)
{
  TTempFolder T;
  const std::string Map = (T.Path() / "start.map").string();
  const std::string Centre = (T.Path() / "centre.png").string(), Corner = (T.Path() / "corner.png").string();
  TToolRun Sample, AtCentre, AtCorner, Missing, Usage;
  {
    const TProjectToolScope Scope(T);
    // Must come first: the mini-map runs below read the map that this one writes.
    Sample = RunTool(T, "map-tool", {"sample", Map});
    AtCentre = RunTool(T, "gui-tool", {"minimap", Map, "--zoom", "1", "--point", "10,10", "--out", Centre});
    AtCorner = RunTool(T, "gui-tool", {"minimap", Map, "--camera", "-40,-40", "--out", Corner});
    // Names the same output as the run before it. The pixel checks on the corner picture come
    // later, so they also depend on this refused run leaving that file as it was.
    Missing = RunTool(T, "gui-tool", {"minimap", (T.Path() / "absent.map").string(), "--out", Corner});
    Usage = RunTool(T, "gui-tool", {"minimap", Map});
  }
  ASSERT_EQ(Sample.Status, 0) << Sample.Err;
  ASSERT_EQ(AtCentre.Status, 0) << AtCentre.Err;
  ASSERT_EQ(AtCorner.Status, 0) << AtCorner.Err;
  EXPECT_NE(AtCentre.Out.find("map 128x128"), std::string::npos) << AtCentre.Out;
  EXPECT_NE(AtCentre.Out.find("central=0.5,0.5\n"), std::string::npos) << AtCentre.Out;
  // The picture is 256 pixels wide for 128 cells, two pixels a cell, and map coordinates count
  // from the centre. Point 10 is thus 10 / 2 - 64 = -59 on both axes.
  EXPECT_NE(AtCentre.Out.find("map=-59,-59\n"), std::string::npos) << AtCentre.Out;
  // The outline is a quarter of the map's side around the camera; the ground shows around it.
  const std::array<int, 3> Outline{255, 255, 255};
  // A quarter of 256 pixels is 64. Around the centre, 128, the outline runs from 96 to 160, inside
  // 90 to 166. The camera at -40 stands at pixel (-40 + 64) * 2 = 48, so its outline runs from 16
  // to 80, inside 8 to 84. The two areas do not overlap, so each picture must show white in one
  // and none in the other.
  const std::array<int, 4> Middle{90, 90, 166, 166}, TopLeft{8, 8, 84, 84};
  const TToolsPicture C = ToolsReadPng(Centre), K = ToolsReadPng(Corner);
  ASSERT_EQ(C.Width, 256u);
  EXPECT_TRUE(GuiToolShowsIn(C, Middle, Outline));
  EXPECT_FALSE(GuiToolShowsIn(C, TopLeft, Outline));
  EXPECT_TRUE(GuiToolShowsIn(K, TopLeft, Outline));
  EXPECT_FALSE(GuiToolShowsIn(K, Middle, Outline));
  for (const png_uint_32 At : {4u, 128u, 250u}) {   // brown ground in the corners and below the outline
    const std::array<int, 3> Ground = GuiToolPixel(C, At, 250);
    // Brown is tested as red more than 20 above blue, which leaves room for shading and which
    // white or grey would fail.
    EXPECT_GT(Ground[0], Ground[2] + 20) << At;
  }
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_NE(Missing.Err.find("no such map file"), std::string::npos) << Missing.Err;
  EXPECT_EQ(Usage.Status, 2);
}

TEST(GuiTool, DrawsEachCursorOfTheSampleLibraryBesideItsMaskAndRefusesOtherFiles)
{
  TTempFolder T;
  const std::string Out = (T.Path() / "cursors.png").string();
  // Well formed but empty: the file is refused for holding no cursor library, not for its syntax.
  ToolsWrite(T.Path() / "other.cfg", "section.begin\nsection.end\n");
  TToolRun Run, Other;
  {
    const TProjectToolScope Scope(T);
    Run = RunTool(T, "gui-tool", {"cursors", "data/gui/cursors.cfg", "--out", Out});
    Other = RunTool(T, "gui-tool", {"cursors", (T.Path() / "other.cfg").string(), "--out", (T.Path() / "o.png").string()});
  }
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("4 cursors"), std::string::npos) << Run.Out;
  EXPECT_NE(Run.Out.find("attack         1  32x32 hot spot 16,16"), std::string::npos) << Run.Out;
  const TToolsPicture P = ToolsReadPng(Out);
  // Two columns of 32 pixels, picture and mask, with 8 around and between them: 8 + 32 + 8 + 32 +
  // 8 = 88. Four rows give 8 + 4 * (32 + 8) = 168.
  ASSERT_EQ(P.Width, 88u);
  ASSERT_EQ(P.Height, 168u);
  // One row a cursor, its picture in the left column: the arrow white, the blades red, the ring
  // green, the hourglass amber.
  const std::array<std::array<int, 3>, 4> Colours{{{250, 250, 250}, {220, 30, 20}, {40, 200, 60}, {240, 180, 40}}};
  for (int Row = 0; Row < 4; ++Row)
    for (int Kind = 1; Kind < 4; ++Kind) {
      SCOPED_TRACE(std::to_string(Row) + " " + std::to_string(Kind));
      // Row 2, for instance, covers x 8 to 40 and y 88 to 120. Each colour must appear in its own
      // row and in no other, so swapped or repeated pictures fail as well as missing ones. Row 0
      // must show none of the three.
      EXPECT_EQ(GuiToolShowsIn(P, {8, 8 + 40 * Row, 40, 40 + 40 * Row}, Colours[size_t(Kind)]), Row == Kind);
    }
  EXPECT_EQ(Other.Status, 1);
  EXPECT_FALSE(std::filesystem::exists(T.Path() / "o.png"));
}

TEST(GuiTool, DrawsTheSampleScreenThroughTheRootWithItsBarAtTheGivenShareAndTheMiniMap)
{
  TTempFolder T;
  const std::string Forty = (T.Path() / "forty.png").string(), Ninety = (T.Path() / "ninety.png").string();
  TToolRun A, B, Usage;
  {
    const TProjectToolScope Scope(T);
    // Run without --progress; the output checked below shows that the share is then 40 %.
    A = RunTool(T, "gui-tool", {"sample", "--out", Forty});
    B = RunTool(T, "gui-tool", {"sample", "--progress", "90", "--out", Ninety});
    // 101 lies just past a full bar and is refused as a usage error. It names the first run's
    // output, which is read only after this.
    Usage = RunTool(T, "gui-tool", {"sample", "--progress", "101", "--out", Forty});
  }
  ASSERT_EQ(A.Status, 0) << A.Err;
  ASSERT_EQ(B.Status, 0) << B.Err;
  EXPECT_EQ(Usage.Status, 2);
  EXPECT_NE(A.Out.find("progress 40%, mini-map drawn"), std::string::npos) << A.Out;
  const TToolsPicture P = ToolsReadPng(Forty), Q = ToolsReadPng(Ninety);
  ASSERT_EQ(P.Width, 800u);
  ASSERT_EQ(P.Height, 600u);
  // The push buttons' up look and the list's selected row.
  EXPECT_TRUE(GuiToolShows(P, {88, 112, 160}));
  // The bar's fill starts at x 582 on row 386 and is 1.92 pixels a percent long: at 40 % it ends
  // before x 700, at 90 % it covers it.
  EXPECT_EQ(GuiToolPixel(P, 590, 386), GuiToolPixel(Q, 590, 386));
  // At 40 % the fill ends at 582 + 40 * 1.92 = 658.8, at 90 % at 582 + 90 * 1.92 = 754.8, so x 700
  // lies between the two ends. x 590 is filled in both pictures and serves as the reference, so
  // the fill's own colour need not be written here.
  EXPECT_NE(GuiToolPixel(P, 700, 386), GuiToolPixel(P, 590, 386));
  EXPECT_EQ(GuiToolPixel(Q, 700, 386), GuiToolPixel(Q, 590, 386));
  // The mini-map in the bottom-left corner draws the view's white outline.
  bool Outline = false;
  // Both loop conditions test the flag, so the search ends at the first pure white pixel. The
  // limits keep it to the bottom-left corner, away from white elsewhere on the screen.
  for (png_uint_32 Y = 410; Y < 600 && !Outline; ++Y)
    for (png_uint_32 X = 0; X < 190 && !Outline; ++X)
      Outline = GuiToolPixel(P, X, Y) == std::array<int, 3>{255, 255, 255};
  EXPECT_TRUE(Outline);
}

TEST(GuiTool, PlaysClicksAndKeysThroughTheRootAndPrintsEveryStateRunWithItsParameters)
{
  TTempFolder T;
  TToolRun Own, Settings, Key, Missing;
  {
    const TProjectToolScope Scope(T);
    // The Start button lies at (678, 240), nothing at (5, 5).
    Own = RunTool(T, "gui-tool", {"click", "data/gui/layouts/sample.lay", "--at", "678,240", "--at", "678,240",
                                  "--at", "5,5,right", "--key", "F1"});
    Settings = RunTool(T, "gui-tool", {"click", "data/gui/layouts/sample.lay", "--settings", "data/gui/gui.cfg",
                                       "--at", "678,240"});
    Key = RunTool(T, "gui-tool", {"click", "data/gui/layouts/sample.lay", "--key", "NOKEY"});
    Missing = RunTool(T, "gui-tool", {"click", "data/gui/layouts/absent.lay", "--at", "1,1"});
  }
  ASSERT_EQ(Own.Status, 0) << Own.Err;
  // Keeps only the hook lines, in the order they were printed, and cuts each down to the part from
  // " Status=" on, so the checks do not depend on element handles. A hook line must contain that
  // text: substr throws when find returns npos.
  std::istringstream Lines(Own.Out);
  std::vector<std::string> Hooks;
  for (std::string L; std::getline(Lines, L);)
    if (L.rfind("StateOnGUIHookEvent ElementHandle=", 0) == 0)
      Hooks.push_back(L.substr(L.find(" Status=")));
  // Fatal because the next line indexes the list. The click is the third hook, after two others,
  // and 15 is the length of " Status=geClick", so whatever follows the status is ignored.
  ASSERT_EQ(Hooks.size(), 6u) << Own.Out;
  EXPECT_EQ(Hooks[2].substr(0, 15), " Status=geClick");
  EXPECT_NE(Own.Out.find("StateOnMouseEnterGUI ElementHandle=-2 Status=mouseenter"), std::string::npos) << Own.Out;
  // One --key gives two StateOnKeyDown lines, one with Press=d and one with Press=u; both are
  // required.
  EXPECT_NE(Own.Out.find("StateOnKeyDown ElementHandle=0 Status=key Press=d"), std::string::npos) << Own.Out;
  EXPECT_NE(Own.Out.find("StateOnKeyDown ElementHandle=0 Status=key Press=u"), std::string::npos) << Own.Out;
  ASSERT_EQ(Settings.Status, 0) << Settings.Err;
  EXPECT_NE(Settings.Out.find("Create "), std::string::npos) << Settings.Out;
  EXPECT_NE(Settings.Out.find("Status=geClick"), std::string::npos) << Settings.Out;
  // This text cannot match the StateOnGUIHookEvent lines, where "Event" stands between "Hook" and
  // the handle, so it asks for a separate line of output.
  EXPECT_NE(Settings.Out.find("Hook ElementHandle="), std::string::npos) << Settings.Out;
  // Unlike the keys command, which turns an unknown name into key 0 and succeeds, click refuses it
  // with status 1.
  EXPECT_EQ(Key.Status, 1);
  EXPECT_NE(Key.Err.find("\"NOKEY\" is not a key name"), std::string::npos) << Key.Err;
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_NE(Missing.Err.find("no such layout"), std::string::npos) << Missing.Err;
}

TEST(GuiTool, PrintsTheWeightedTotalOfTheBarsStages)
{
  TTempFolder T;
  // Needs no project scope, as no project file is named. A stage at 100 adds its full weight and
  // the stages not set add nothing: 65 of 65 + 25 + 5 + 5.
  const TToolRun First = RunTool(T, "gui-tool", {"progress", "--stages", "65,25,5,5", "--set", "0=100"});
  const TToolRun All = RunTool(T, "gui-tool", {"progress", "--stages", "65,25,5,5", "--set", "0=100", "--set", "1=100",
                                               "--set", "2=100", "--set", "3=100"});
  // Stages count from 0, so two weights make stages 0 and 1, and stage 2 is the first one outside.
  // The refusal has status 1, not the usage status 2.
  const TToolRun Outside = RunTool(T, "gui-tool", {"progress", "--stages", "65,25", "--set", "2=10"});
  EXPECT_EQ(First.Out, "total=65\n");
  EXPECT_EQ(All.Out, "total=100\n");
  EXPECT_EQ(Outside.Status, 1);
  EXPECT_NE(Outside.Err.find("stage 2"), std::string::npos) << Outside.Err;
}
