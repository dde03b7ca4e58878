// screen.h - gui-tool's commands on the whole GUI root of a project: the sample screen drawn
// through it, a layout played with the mouse and keys through the project's input (every state run
// printed), and the loading bar's weighted total.
#pragma once

#include <vector>

#include "rtl/exceptions.h"
#include "rtl/types.h"

class EGuiToolUsage : public Exception { public: using Exception::Exception; };
class EGuiToolRefused : public Exception { public: using Exception::Exception; };

// The value after the option at AArgs[AIndex], which moves on to it; raises EGuiToolUsage at the end.
const String& GuiToolOptionValue(const std::vector<String>& AArgs, size_t& AIndex);

//   gui-tool sample [--project PRJ] [--size WxH] [--progress P] --out OUT.png
int GuiToolSample(const std::vector<String>& AArgs);
//   gui-tool click LAYOUT [--project PRJ] [--settings FILE] --at X,Y[,left|right] ... [--key NAME] ...
int GuiToolClick(const std::vector<String>& AArgs);
//   gui-tool progress --stages W,W,... --set STAGE=PERCENT ...
int GuiToolProgress(const std::vector<String>& AArgs);
