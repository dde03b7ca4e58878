// formation-plot run as a person runs it: a formation and a drag line printed and drawn, the brush's
// frame, and the refusals.
#include <gtest/gtest.h>

#include "tool_run.h"

namespace {

// Pixels of exactly this colour.
int FpCount(const TToolsPicture& APicture, unsigned char AR, unsigned char AG, unsigned char AB)
{
  int N = 0;
  for (size_t I = 0; I + 3 < APicture.Pixels.size(); I += 4)
    N += APicture.Pixels[I] == AR && APicture.Pixels[I + 1] == AG && APicture.Pixels[I + 2] == AB;
  return N;
}

TEST(FormationPlot, PrintsAndDrawsAFormationAndADragLine)
{
  const TTempFolder T;
  const std::string Home = "HOME=" + (T.Path() / "home").string();
  const std::string Out = (T.Path() / "deep.png").string();
  const TToolRun Deep = RunTool(T, "formation-plot", {"DeepAttack", "--groups", "1:4,0:8,3:4", "--target", "0,10", Out}, {Home});
  ASSERT_EQ(Deep.Status, 0) << Deep.Err;
  EXPECT_NE(Deep.Out.find("RowsCount 1\nCompleted True\n"), std::string::npos) << Deep.Out;
  // Class 1 in front at the target, class 0 one row (0.5) and the spacing behind, class 3 behind it.
  EXPECT_NE(Deep.Out.find("G0 priority 1 members 4: target (0.000, 10.000) heading -180.00 cols 4"), std::string::npos) << Deep.Out;
  EXPECT_NE(Deep.Out.find("G1 priority 0 members 8: target (0.000, 9.000) heading -180.00 cols 4"), std::string::npos) << Deep.Out;
  EXPECT_NE(Deep.Out.find("G2 priority 3 members 4: target (0.000, 7.500) heading -180.00 cols 4"), std::string::npos) << Deep.Out;
  const TToolsPicture Drawn = ToolsReadPng(Out);
  ASSERT_GT(Drawn.Width, 0u);
  EXPECT_GT(FpCount(Drawn, 220, 30, 30), 40);   // each group's colour: footprint edges and heading
  EXPECT_GT(FpCount(Drawn, 30, 160, 30), 40);
  EXPECT_GT(FpCount(Drawn, 30, 60, 220), 40);
  EXPECT_GT(FpCount(Drawn, 0, 0, 0), 20);       // the target point

  const std::string Line = (T.Path() / "drag.png").string();
  const TToolRun Drag = RunTool(T, "formation-plot", {"drag", "--from", "-8,0", "--to", "8,0", "--groups", "0:8,0:8",
                                                      "--wall", "-4,-2,-4,2", "--transfer", "8", Line}, {Home});
  ASSERT_EQ(Drag.Status, 0) << Drag.Err;
  EXPECT_NE(Drag.Out.find("Completed True"), std::string::npos) << Drag.Out;
  // The first widens up to the wall (7 columns end at -4.5); the second stands past it.
  EXPECT_NE(Drag.Out.find("G0 priority 0 members 8: target (-6.250, 0.000) heading 360.00 cols 7"), std::string::npos) << Drag.Out;
  EXPECT_NE(Drag.Out.find("G1 priority 0 members 8: target (-1.000, 0.000) heading 360.00 cols 8"), std::string::npos) << Drag.Out;
  EXPECT_GT(FpCount(ToolsReadPng(Line), 60, 60, 60), 500);   // the wall

  const std::string Frame = (T.Path() / "brush.png").string();
  const TToolRun Brush = RunTool(T, "formation-plot", {"drag", "--from", "-8,0", "--to", "8,0", "--groups", "0:8,2:8", "--brush", Frame},
                                 {Home});
  ASSERT_EQ(Brush.Status, 0) << Brush.Err;
  EXPECT_NE(Brush.Out.find("brush: 2 arrows drawn"), std::string::npos) << Brush.Out;
  const TToolsPicture Seen = ToolsReadPng(Frame);
  int Foot = 0;
  for (size_t I = 0; I + 3 < Seen.Pixels.size(); I += 4)
    Foot += Seen.Pixels[I + 2] > 120 && Seen.Pixels[I + 1] > 100 && Seen.Pixels[I] < 110;   // the footprints' blue over grey
  EXPECT_GT(Foot, 300);

  struct TCase { std::vector<std::string> Args; int Status; const char* Message; };
  const TCase Cases[] = {
    {{"Wedge", "--groups", "0:4", "--target", "0,0", Out}, 2, "unknown formation Wedge"},
    {{"Line", "--groups", "0:4,x", "--target", "0,0", Out}, 2, "malformed group list"},
    {{"Line", "--groups", "0:0", "--target", "0,0", Out}, 2, "malformed group list"},
    {{"Line", "--groups", "0:4", "--target", "0,nan", Out}, 2, "--target: not 2 numbers"},
    {{"drag", "--from", "0,0", "--groups", "0:4", Out}, 2, "drag needs"},
    {{"Line", "--colour", "red", Out}, 2, "unknown or incomplete option"},
  };
  for (const TCase& C : Cases) {
    const TToolRun Refused = RunTool(T, "formation-plot", C.Args, {Home});
    EXPECT_EQ(Refused.Status, C.Status) << C.Message;
    EXPECT_NE(Refused.Err.find(C.Message), std::string::npos) << Refused.Err;
  }
}

}  // namespace
