// gui-tool as people run it: the sample button library drawn on its framed panel, shortcut texts,
// and the input it refuses.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "tool_run.h"

namespace {

// The pixel at (AX, AY) as red, green, blue.
std::array<int, 3> GuiToolPixel(const TToolsPicture& AP, png_uint_32 AX, png_uint_32 AY)
{
  const size_t I = (size_t(AY) * AP.Width + AX) * 4;
  return {AP.Pixels[I], AP.Pixels[I + 1], AP.Pixels[I + 2]};
}

// Whether a pixel lies within 12 of the colour in every channel.
bool GuiToolShows(const TToolsPicture& AP, std::array<int, 3> AColor)
{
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
  TToolRun Run, Sized;
  {
    const TProjectToolScope Scope(T);
    Run = RunTool(T, "gui-tool", {"buttons", "data/gui/buttons.cfg", "--out", Out});
    Sized = RunTool(T, "gui-tool", {"buttons", "data/gui/buttons.cfg", "--size", "320x200", "--out", Small});
  }
  ASSERT_EQ(Run.Status, 0) << Run.Err;
  EXPECT_NE(Run.Out.find("4 templates"), std::string::npos) << Run.Out;
  for (const char* Name : {"  push ", "  check ", "  radio ", "  tab "})
    EXPECT_NE(Run.Out.find(Name), std::string::npos) << Name << Run.Out;
  const TToolsPicture P = ToolsReadPng(Out);
  ASSERT_GT(P.Width, 600u);
  // The panel's top-left corner lies 12 pixels in, its rivet 8 further.
  EXPECT_EQ(GuiToolPixel(P, 20, 20), (std::array<int, 3>{230, 200, 110}));
  EXPECT_EQ(GuiToolPixel(P, 12, 12), (std::array<int, 3>{20, 14, 8}));
  // Each look shows its own picture: up and down of the push button, the active tab, the check
  // mark over the checked box.
  for (const std::array<int, 3> Colour : {std::array<int, 3>{88, 112, 160}, {32, 44, 80}, {176, 140, 72}, {250, 236, 120}})
    EXPECT_TRUE(GuiToolShows(P, Colour)) << Colour[0] << " " << Colour[1] << " " << Colour[2];
  ASSERT_EQ(Sized.Status, 0) << Sized.Err;
  const TToolsPicture S = ToolsReadPng(Small);
  EXPECT_EQ(S.Width, 320u);
  EXPECT_EQ(S.Height, 200u);
}

TEST(GuiTool, ParsesShortcutTextsAndRefusesWhatItCannotRead)
{
  TTempFolder T;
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
  EXPECT_EQ(F10.Out, "key=121 shift=0 ctrl=0 alt=0\n");
  EXPECT_EQ(Combo.Out, "key=101 shift=1 ctrl=1 alt=0\n");
  EXPECT_EQ(Unknown.Status, 1);
  EXPECT_NE(Unknown.Err.find("ctrl+banana"), std::string::npos) << Unknown.Err;
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_NE(Missing.Err.find("no such button library"), std::string::npos) << Missing.Err;
  EXPECT_EQ(Broken.Status, 1);
  EXPECT_NE(Broken.Err.find("not a button library"), std::string::npos) << Broken.Err;
  EXPECT_FALSE(std::filesystem::exists(T.Path() / "b.png"));
  EXPECT_EQ(Usage.Status, 2);
}
