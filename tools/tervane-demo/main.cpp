// tervane-demo - runs what the engine can do so far on the sample project: the engine file system
// with its archives, the project file, the per-user save folder, a compiled script run in the
// sandbox and an off-screen OpenGL frame.
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/usage.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/pak.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/opengl.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "script/compiler.h"
#include "script/program.h"

namespace {

const char* const cDemoProjectFile = ".\\data\\projects\\project.main.prj";
const char* const cDemoScriptFile = ".\\data\\scripts\\sample.txt";

void DemoPrint(const String& S) { std::printf("script: %s\n", S.c_str()); }
String DemoIntToStr(Integer I) { return IntToStr(I); }

// Compiles the sample script as the game compiles a state and runs it in the sandbox.
bool RunSampleScript()
{
  const String Source = LoadTextFromFile(cDemoScriptFile);
  if (Source.empty()) {
    std::printf("script: %s cannot be read\n", cDemoScriptFile);
    return false;
  }
  TDSManager Manager("DMScript", nullptr, 386);
  Manager.RegisterFunction("procedure Print(const S: String)", &DemoPrint);
  Manager.RegisterFunction("function IntToStr(I: Integer): String", &DemoIntToStr);
  std::unique_ptr<TDSProgram> Program(Manager.Compile(Source, 128));
  if (!Program || Manager.ErrorFlag()) {
    for (const String& M : Manager.Messages())
      std::printf("script: %s\n", M.c_str());
    return false;
  }
  std::printf("script: %s compiled, running it\n", cDemoScriptFile);
  Program->Run();
  return true;
}

void ShowProject()
{
  TQVRParserEx Project;
  if (!Project.LoadFromFile(cDemoProjectFile) || Project.Count() == 0) {
    std::printf("project: %s cannot be read\n", cDemoProjectFile);
    return;
  }
  std::printf("project: %s, %d section(s)\n", cDemoProjectFile, Project.Count());
  const TQVRParserStruct* Root = Project.Section(0);
  for (int I = 0; I < Root->Count(); ++I) {
    // A key with one child and no value of its own continues through it ("Resource.LoadFromFile").
    const TQVRParserStruct* Key = Root->Items(I);
    String Name = Key->Name();
    while (!Key->HasValue() && Key->Count() == 1) {
      Key = Key->Items(0);
      Name += "." + Key->Name();
    }
    std::printf("   %s = %s\n", Name.c_str(), Key->HasValue() ? Key->Value().c_str() : "");
  }
}

// Clears an off-screen frame and draws one triangle, then reads the centre pixel back.
bool DrawOffscreenFrame()
{
  if (!LoadGLLibraries()) {
    std::printf("gl: the OpenGL libraries cannot be loaded\n");
    return false;
  }
  std::unique_ptr<TQVRContext> Context = QVRContextManager()->NewContext();
  Context->SetDepthBits(24);
  Context->CreateOffscreen(nullptr, 64, 64);
  Context->Enter();
  std::printf("gl: %s, %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
              reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  glViewport(0, 0, 64, 64);
  glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBegin(GL_TRIANGLES);
  glColor3f(1, 0.5f, 0);
  glVertex2f(-1, -1);
  glVertex2f(1, -1);
  glVertex2f(0, 1);
  glEnd();
  glFinish();
  unsigned char Pixel[4] = {};
  glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, Pixel);
  std::printf("gl: centre pixel of the frame %d %d %d %d\n", Pixel[0], Pixel[1], Pixel[2], Pixel[3]);
  Context->Leave();
  return true;
}

}  // namespace

int main(int argc, char** argv)
{
  const char* const Usage = "usage: tervane-demo [ROOT]\n";
  if (HelpAsked(argc, argv))
    return PrintUsage(Usage);
  if (argc > 2 || (argc == 2 && LooksLikeOption(argv[1])))
    return UsageError(Usage, argc > 2 ? "one program folder at most" : std::string("unknown option ") + argv[1]);
  const String Root = argc > 1 ? argv[1] : GetCurrentDir();
  SetNativeProgramFolder(Root);
  if (!SetCurrentDir(Root)) {
    std::fprintf(stderr, "tervane-demo: cannot enter %s\n", Root.c_str());
    return 1;
  }
  try {
    std::printf("program folder: %s\n", ProgramFolder().c_str());
    std::unique_ptr<TQVRApplicationFileIO> FileIO = std::make_unique<TQVRApplicationFileIO>(nullptr);
    FileIO->AddPaks(ProgramFolder(), false);
    std::printf("archives open: %d\n", FileIO->PakCollection()->Count());
    ShowProject();
    std::printf("save folder: %s\n", GetGameSaveFolder().c_str());
    const bool ScriptRan = RunSampleScript();
    return DrawOffscreenFrame() && ScriptRan ? 0 : 1;
  } catch (const Exception& E) {
    std::fprintf(stderr, "tervane-demo: %s\n", E.Message().c_str());
    return 1;
  }
}
