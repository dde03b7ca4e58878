// editor_windows_fixture.h - the ground of the tool window tests that run in this process: a copy
// of the sample project as the program folder, the editor's main window made in tool mode on it
// with a new 32 x 32 map, the window rows of the library under test and the scripted dialogs. The
// tool windows go before the main window, the rows with it.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "editor/shell/main_form.h"
#include "editor/shell/window_table.h"
#include "forms_test_support.h"
#include "game/project/edit_manager.h"
#include "game/project/project.h"
#include "game/project/project_fixture.h"
#include "platform/event_loop.h"

class TEditorWindowsTest : public ::testing::Test
{
protected:
  // ARegister adds the library's rows; AFree frees its windows at the end.
  TEditorWindowsTest(void (*ARegister)(), std::function<void()> AFree) : FFree(std::move(AFree))
  {
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("EGL_PLATFORM", "surfaceless", 0);
    SetProgramKind(pkEditor);
    ARegister();
    TXMainFormStart Options;
    Options.ToolMode = true;
    Form = std::make_unique<TMainForm>(Options);
    Form->ShowPopupMenus = false;
    EXPECT_TRUE(Form->FormCreate());
    Form->NotifyMapReplaced();
    Form->Project()->NewMap(32, 32, 0);
  }
  ~TEditorWindowsTest() override
  {
    if (FFree)
      FFree();
    Form.reset();
    ClearToolWindows();
    SetProgramKind(pkEngine);
  }

  TProjectFolder Folder;
  TManualEventLoop Loop;
  TScriptedDialogs Dialogs;
  std::unique_ptr<TMainForm> Form;

private:
  std::function<void()> FFree;
};

// The distinct colours of every second pixel of a picture file; 0 when it does not read. A window
// with its controls has many, a blank one or two.
// A person's drag with the left button over the project's view from (AX1, AY1) to (AX2, AY2): the
// edit manager steps a frame after each event and once more after the release, as the view's timer
// would.
inline void DragOverTheView(TXProject& AProject, Integer AX1, Integer AY1, Integer AX2, Integer AY2)
{
  TXEditManager* Edit = AProject.EditManager();
  Double Time = 1;
  const auto Frame = [&] { Edit->Advance(0.02, Time += 0.02); };
  AProject.MouseDown(nullptr, mbLeft, TShiftState({ssLeft}), AX1, AY1);
  Frame();
  AProject.MouseMove(nullptr, TShiftState({ssLeft}), AX2, AY2);
  Frame();
  AProject.MouseUp(nullptr, mbLeft, TShiftState(), AX2, AY2);
  Frame();
  Frame();
}

inline size_t PictureColours(const std::string& APath)
{
  const QImage Picture(QString::fromStdString(APath));
  std::set<QRgb> Colours;
  for (int Y = 0; Y < Picture.height(); Y += 2)
    for (int X = 0; X < Picture.width(); X += 2)
      Colours.insert(Picture.pixel(X, Y));
  return Colours.size();
}
