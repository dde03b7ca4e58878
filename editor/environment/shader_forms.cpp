/*
 * Lets the user edit the GLSL programs of a light shader through three windows. The light shader
 * window picks the level and opens one of its purpose shaders, or one of its two libraries, whose
 * window in turn opens a single shader; both ways end in ShShowCustomShader. There, ticks go into
 * the shader at once, while program texts stay in the editors until Apply compiles them in the
 * project's context, restoring the old texts on failure. Saving from any of the windows goes
 * through ShSaveLightShader and writes the whole light shader, so an applied text is first copied
 * to the shaders that share its file.
 */
#include "editor/environment/shader_forms.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "editor/environment/part_form_tools.h"
#include "editor/shell/code_view.h"
#include "editor/shell/frm_tools.h"
#include "editor/shell/main_form.h"
#include "editor/shell/window_slot.h"
#include "editor/shell/window_values.h"
#include "forms/convert.h"
#include "forms/dialogs.h"
#include "game/project/project.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/debug_log.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/memory_viewer.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/viewer.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"
#include "rtl/strings.h"

namespace {

inline constexpr const char* cGLSLFilter = "GLSL files|*.glsl";

// The register lines in their order, each with the register it stands for.
const struct { const char* Line; TXShaderRegister Register; } ShRegisterLines[8] = {
    {"srShadowColor", srShadowColor},   {"srEyePos", srEyePos},
    {"srCameraMVM", srCameraMVM},       {"srFogMode", srFogMode},
    {"srShadowed", srShadowed},         {"srTexUnitShadow", srTexUnitShadow},
    {"srVertexColorEnabled", srVertexColorEnabled}, {"srNewTime", srNewTime},
};

// Builds a list of tickable lines, all unticked. Callers connect itemChanged only afterwards, so
// setting the flags and check states here does not reach their handlers. A line's row is its index
// in ALines, which the handlers use to find the level or register it stands for.
QListWidget* ShCheckList(QWidget* AParent, const char* AName, const QStringList& ALines)
{
  auto* List = NamedControl(new QListWidget(AParent), AName);
  for (const QString& Line : ALines) {
    auto* Item = new QListWidgetItem(Line, List);
    Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
    Item->setCheckState(Qt::Unchecked);
  }
  return List;
}

// The editor's text with the blanks at the ends of its lines trimmed.
String ShEditorText(const TXCodeView& AEditor)
{
  // Each line gets its own line break, the last one too: the lines "a" and "b" give "a\nb\n".
  String Text;
  for (const String& Line : AEditor.EngineLines())
    Text += Line + "\n";
  return Text;
}

// Gives the texts of AShader to every other shader of ALight that reads the same program file, so
// that saving (which writes each shader's texts into its files in turn) keeps the edit; answers how
// many took a text.
Integer ShShareProgramTexts(TXLightShader& ALight, const TXCustomShader& AShader)
{
  // Counts shaders, not texts: one that takes both the vertex and the fragment text adds 1. A
  // shader whose text is already equal is left alone and not counted, so the number shown after
  // Apply covers real changes only.
  Integer Count = 0;
  const auto Share = [&](TXCustomShader* AOther) {
    if (!AOther || AOther == &AShader)
      return;
    bool Took = false;
    // The empty name is ruled out first, because otherwise all shaders without a program file
    // would match each other and end up with the same text. Names are compared without regard to
    // case.
    if (!AShader.VertexProgramFileName.empty() && SameText(AOther->VertexProgramFileName, AShader.VertexProgramFileName) &&
        AOther->VertexProgram() != AShader.VertexProgram()) {
      AOther->SetVertexProgram(AShader.VertexProgram());
      Took = true;
    }
    if (!AShader.FragmentProgramFileName.empty() &&
        SameText(AOther->FragmentProgramFileName, AShader.FragmentProgramFileName) &&
        AOther->FragmentProgram() != AShader.FragmentProgram()) {
      AOther->SetFragmentProgram(AShader.FragmentProgram());
      Took = true;
    }
    Count += Took ? 1 : 0;
  };
  // Both levels are walked, whichever is selected, since a level 2.0 shader and a level 3.0 one
  // may name the same file. The purpose shaders may be null and Share skips those, as it skips
  // AShader itself.
  for (TXShaderType Level : {stSM20, stSM30}) {
    TXShaderSet& Set = *ALight.SetOfLevel(Level);
    for (TXShaderTarget Target : {stHF, stDef, stGrass, stDecal, stDecalCubeMap})
      Share(Set.Purpose(Target));
    for (Integer I = 0; I < Set.Custom.GetCount(); ++I)
      Share(Set.Custom.GetShader(I));
  }
  return Count;
}

// The modal windows are bound for the time they are shown.
void ShShowCustomShader(TXCustomShader* AShader, TXLightShader* ALightShader, const String& ACaption)
{
  // The shader is set before ShowModal, which returns when the window closes, and taken out after
  // it. Taking it out also clears the changed mark, so texts typed but not applied are dropped on
  // closing.
  TCustomShaderForm* Form = GetCustomShaderForm();
  Form->SetCustomShader(AShader);
  Form->SetLightShader(ALightShader);
  Form->setWindowTitle(AnsiToQString(ACaption));
  Form->ShowModal();
  Form->SetCustomShader(nullptr);
}

void ShSaveLightShader(TXLightShader* AShader)
{
  // No light shader means nothing to do, while a light shader without a file name is an error the
  // user gets to see.
  if (!AShader)
    return;
  if (AShader->FileName().empty())
    throw Exception("The light shader has no file to save to");
  PtSaveFile(AShader->FileName(), [&] { return AShader->SaveToFile(AShader->FileName()); });
}

}  // namespace

String ReadShaderProgramFile(const String& AFileName)
{
  const TPersonsFileScope Persons;
  String Text;
  bool TooLarge = false;
  // The callback answers true for a file that is too large as well, so that a false result is left
  // to mean the file could not be opened, and the two cases raise different messages. A file of
  // exactly cMaxShaderFileSize bytes is still read.
  if (!ReadFileStream(AFileName, [&](TStream* S) {
        if (S->Size() > cMaxShaderFileSize) {
          TooLarge = true;
          return true;
        }
        Text.resize(size_t(S->Size()));
        S->SetPosition(0);
        S->ReadBuffer(Text.data(), Int64(Text.size()));
        return true;
      }))
    throw EReadError(AFileName + ": no such file");
  if (TooLarge)
    throw EReadError(AFileName + ": a program file may hold at most 1 MiB");
  return Text;
}

String FirstShaderErrorLine(const String& ALog)
{
  // Keeps the first line that is not blank as a fallback while looking for one that contains
  // "error" in any case. From "Fragment info\n0(7) : error C1008" the second line is returned;
  // without such a line it would be "Fragment info", and a blank log gives an empty string.
  String First;
  size_t Start = 0;
  // The bound includes the size itself, so an empty log or one ending in a line break makes a last
  // round with an empty line. End never passes the size, so the last round sets Start to size + 1
  // and the loop ends.
  while (Start <= ALog.size()) {
    const size_t End = std::min(ALog.find('\n', Start), ALog.size());
    const String Line = Trim(std::string_view(ALog).substr(Start, End - Start));
    Start = End + 1;
    if (Line.empty())
      continue;
    if (First.empty())
      First = Line;
    if (LowerCase(Line).find("error") != String::npos)
      return Line;
  }
  return First;
}

void CompileCustomShader(TXCustomShader& AShader, const String& AVertex, const String& AFragment)
{
  // Copies of the old texts and the linked state are taken before anything is changed, since the
  // setters and Release act on the shader itself. They are what the handler below goes back to.
  const String OldVertex = AShader.VertexProgram(), OldFragment = AShader.FragmentProgram();
  const bool WasLinked = AShader.Linked();
  AShader.SetVertexProgram(AVertex);
  AShader.SetFragmentProgram(AFragment);
  AShader.Release();
  try {
    AShader.Build();
  } catch (const EQVRShader&) {
    AShader.SetVertexProgram(OldVertex);
    AShader.SetFragmentProgram(OldFragment);
    AShader.Release();
    // Only a shader that was linked is built again. One that was never built gets its texts back
    // and stays unbuilt, so a failed first compile does not trigger a second.
    if (WasLinked) {
      try {
        AShader.Build();
      } catch (const EQVRShader&) {
        // It built before: a driver that refuses it now leaves it for the next apply.
      }
    }
    // Raises the first build's error again, with the log of the rejected texts. An error of the
    // rebuild above has been swallowed in its own handler by now and does not replace it.
    throw;
  }
}

// ---- the preview: a lit sphere drawn through the shader in the project's context

class TCustomShaderForm::TPreview
{
public:
  // The scene holds one object, whose OnRender calls Draw, and a camera 4 units from the origin
  // looking at it with Y up. The callback keeps this preview's address, so a preview must stay
  // where it was created; the window holds it through a pointer.
  TPreview() : Scene(std::make_unique<TQVRScene>(nullptr))
  {
    auto* Sphere = Scene->ObjectRoot()->AddNewChild<TQVRDirectOpenGL>();
    Sphere->OnRender = [this](TQVRBaseSceneObject*, TQVRRenderContextInfo& ARci) { Draw(ARci); };
    Camera = Scene->CameraRoot()->AddNewChild<TQVRCamera>();
    Camera->Position()->SetPoint(0, 0, 4);
    Camera->SetDepthOfView(100);
    Camera->SetFocalLength(50);
    Camera->AimAt({0, 0, 0, 1}, {0, 1, 0, 0});
  }

  QImage Render(TXCustomShader* AShader)
  {
    // Without a project, a viewer or its buffer there is no context to draw in, and the answer is
    // a null image rather than an error.
    TXProject* P = MainForm ? MainForm->Project() : nullptr;
    if (!P || !P->Viewer() || !P->Viewer()->Buffer())
      return QImage();
    // Draw is called back by the scene and gets no shader argument, so the shader is handed over
    // through this field for the length of the render and cleared afterwards.
    Shader = AShader;
    TQVRMemoryViewer Viewer(nullptr);
    Viewer.SetBuffer(P->Viewer()->Buffer());
    Viewer.SetWidth(256);
    Viewer.SetHeight(256);
    Viewer.SetCamera(Camera);
    Viewer.Render(nullptr);
    const std::unique_ptr<TBitmap> Bitmap = Viewer.Buffer()->CaptureBitmap();
    // The camera belongs to the scene and outlives the local viewer, so it is detached before the
    // viewer is destroyed.
    Viewer.SetCamera(nullptr);
    Shader = nullptr;
    return Bitmap ? BitmapToQImage(*Bitmap) : QImage();
  }

private:
  void Draw(TQVRRenderContextInfo& ARci)
  {
    // The fourth coordinate 0 makes this a directional light, shining from the direction (1, 1, 1)
    // rather than from a point.
    const GLfloat Position[4] = {1, 1, 1, 0}, Diffuse[4] = {0.8f, 0.8f, 0.8f, 1}, Ambient[4] = {0.2f, 0.2f, 0.2f, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, Position);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, Diffuse);
    glLightfv(GL_LIGHT0, GL_AMBIENT, Ambient);
    // Evaluated once and used for both Apply and Revert, so that the two always come in a pair. A
    // shader that is null or not linked leaves the sphere drawn without a program.
    const bool Through = Shader && Shader->Linked();
    if (Through) {
      TXShaderRegisterValues Values;
      Values.VertexColorEnabled = 1;
      Shader->Apply(ARci, Values);
    }
    glColor4f(0.7f, 0.7f, 0.7f, 1);
    // The sphere has radius 1, so a point is also its own normal. Each of the 24 strips spans 180
    // / 24 = 7.5 degrees of latitude, from pole to pole, and each of the 32 slices 360 / 32 =
    // 11.25 degrees around.
    constexpr int Stacks = 24, Slices = 32;
    for (int I = 0; I < Stacks; ++I) {
      const double A0 = M_PI * I / Stacks - M_PI / 2, A1 = M_PI * (I + 1) / Stacks - M_PI / 2;
      glBegin(GL_QUAD_STRIP);
      // Runs to Slices inclusive: the 33rd pair of points falls on the first one and closes the
      // strip, which would otherwise have a gap one slice wide.
      for (int J = 0; J <= Slices; ++J) {
        const double B = 2 * M_PI * J / Slices;
        for (double A : {A1, A0}) {
          const GLfloat X = GLfloat(std::cos(A) * std::cos(B)), Y = GLfloat(std::sin(A)), Z = GLfloat(std::cos(A) * std::sin(B));
          glNormal3f(X, Y, Z);
          glVertex3f(X, Y, Z);
        }
      }
      glEnd();
    }
    if (Through)
      Shader->Revert(ARci);
  }

  std::unique_ptr<TQVRScene> Scene;
  TQVRCamera* Camera = nullptr;                // the scene's
  TXCustomShader* Shader = nullptr;            // during Render
};

// ---- the custom shader window

TCustomShaderForm::TCustomShaderForm(QWidget* AParent) : TForm(AParent), FPreview(std::make_unique<TPreview>())
{
  setObjectName("CustomShaderForm");
  setWindowTitle("CustomShader");
  setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  resize(760, 520);
  auto* Layout = new QVBoxLayout(this);
  auto* Menu = new QMenuBar(this);
  QMenu* File = Menu->addMenu("Shader");
  AddWindowCommand(File, "MenuOpen", "Open ...", [this] { MenuOpenClick(); });
  AddWindowCommand(File, "MenuApply", "Apply", [this] { MenuApplyClick(); })->setShortcut(QKeySequence(Qt::Key_F9));
  AddWindowCommand(File, "MenuSave", "Save", [this] { MenuSaveClick(); })->setShortcut(QKeySequence("Ctrl+S"));
  QMenu* Search = Menu->addMenu("Search");
  AddWindowCommand(Search, "MenuFind", "Find ...", [this] { MenuFindClick(); })->setShortcut(QKeySequence("Ctrl+F"));
  AddWindowCommand(Search, "MenuFindNext", "Find next", [this] { MenuFindNextClick(); })->setShortcut(QKeySequence(Qt::Key_F3));
  Layout->setMenuBar(Menu);

  auto* Body = new QHBoxLayout;
  PageControl = NamedControl(new QTabWidget(this), "PageControl");
  // The loop goes over the addresses of the two members, so comparing Edit with &EditVertexProgram
  // tells which page is being made. The member is set only at the end of a round.
  for (TXCodeView** Edit : {&EditVertexProgram, &EditFragmentProgram}) {
    auto* View = new TXCodeView(1, PageControl, clCFamily);
    View->setObjectName(Edit == &EditVertexProgram ? "EditVertexProgram" : "EditFragmentProgram");
    View->setFrameStyle(0);
    View->setMarginWidth(1, 0);              // no breakpoints in a program
    // Why: a text stored at every key would reach the next frame's build half typed, and a build
    // that fails raises out of the render as an error box; the texts wait for Apply.
    connect(View, &QsciScintilla::textChanged, this, Guarded([this] {
              if (!FShader || FFilling)
                return;
              FTextsChanged = true;
              ShowStatus("Changed: F9 compiles and applies");
            }));
    PageControl->addTab(View, Edit == &EditVertexProgram ? "Vertex" : "Fragment");
    *Edit = View;
  }
  Body->addWidget(PageControl, 1);

  auto* Right = new QVBoxLayout;
  Right->addWidget(new QLabel("UsedTexLevels", this));
  QStringList Levels;
  for (int I = 0; I < 8; ++I)
    Levels << QString("TexLevel %1").arg(I);
  CheckListBoxUsedTexLevels = ShCheckList(this, "CheckListBoxUsedTexLevels", Levels);
  connect(CheckListBoxUsedTexLevels, &QListWidget::itemChanged, this, Guarded([this] { TexLevelsClick(); }));
  Right->addWidget(CheckListBoxUsedTexLevels);
  Right->addWidget(new QLabel("ShaderRegisters", this));
  QStringList Registers;
  for (const auto& R : ShRegisterLines)
    Registers << R.Line;
  CheckListBoxShaderRegisters = ShCheckList(this, "CheckListBoxShaderRegisters", Registers);
  connect(CheckListBoxShaderRegisters, &QListWidget::itemChanged, this, Guarded([this] { RegistersClick(); }));
  Right->addWidget(CheckListBoxShaderRegisters);
  CheckBoxTangentSpace = PtCheckBox(this, "CheckBoxTangentSpace", "TangentSpace");
  // Unlike the texts, the two check boxes and the two lists write to the shader as soon as they
  // change and do not set FTextsChanged. FFilling keeps Refill's own changes from being written
  // back.
  connect(CheckBoxTangentSpace, &QCheckBox::toggled, this, PtGuarded([this](bool AOn) {
            if (FShader && !FFilling)
              FShader->TangentSpace = AOn;
          }));
  CheckBoxSkinning = PtCheckBox(this, "CheckBoxSkinning", "Skinning");
  connect(CheckBoxSkinning, &QCheckBox::toggled, this, PtGuarded([this](bool AOn) {
            if (FShader && !FFilling)
              FShader->Skinning = AOn;
          }));
  Right->addWidget(CheckBoxTangentSpace);
  Right->addWidget(CheckBoxSkinning);
  Body->addLayout(Right);
  Layout->addLayout(Body, 1);
  LabelStatus = NamedControl(new QLabel(this), "LabelStatus");
  Layout->addWidget(LabelStatus);
}

// Defined here because TPreview is complete only in this file, and the destructor of the
// unique_ptr that holds it needs the complete type.
TCustomShaderForm::~TCustomShaderForm() = default;

void TCustomShaderForm::ShowStatus(const String& AText)
{
  LabelStatus->setText(AnsiToQString(AText));
}

void TCustomShaderForm::SetCustomShader(TXCustomShader* AShader)
{
  // Drops any mark and message left by the previous shader. With nullptr the editors keep their
  // contents, but the change handlers and Apply all test FShader first, so nothing is written
  // anywhere.
  FShader = AShader;
  FTextsChanged = false;
  ShowStatus(String());
  if (FShader)
    Refill();
}

void TCustomShaderForm::Refill()
{
  if (!FShader)
    return;
  // Every control set below fires its change handler. Without this flag, unticking a box left over
  // from the previous shader would run TexLevelsClick, which rewrites UsedTexLevels from the
  // half-filled list before the new shader's levels have been read.
  FFilling = true;
  EditVertexProgram->SetEngineText(FShader->VertexProgram());
  EditFragmentProgram->SetEngineText(FShader->FragmentProgram());
  TXFrmTools::SetControlBool(CheckBoxTangentSpace, FShader->TangentSpace);
  TXFrmTools::SetControlBool(CheckBoxSkinning, FShader->Skinning);
  for (int I = 0; I < CheckListBoxUsedTexLevels->count(); ++I)
    CheckListBoxUsedTexLevels->item(I)->setCheckState(Qt::Unchecked);
  // A level outside 0 to 7 has no row, and QListWidget answers null for such an index, so it is
  // skipped.
  for (Integer Level : FShader->UsedTexLevels)
    if (Level >= 0 && Level < 8)
      CheckListBoxUsedTexLevels->item(Level)->setCheckState(Qt::Checked);
  for (int I = 0; I < 8; ++I)
    CheckListBoxShaderRegisters->item(I)->setCheckState(FShader->HasRegister(ShRegisterLines[I].Register) ? Qt::Checked
                                                                                                       : Qt::Unchecked);
  FFilling = false;
  FTextsChanged = false;
}

void TCustomShaderForm::TexLevelsClick()
{
  if (!FShader || FFilling)
    return;
  // The levels are rebuilt from all the boxes instead of changing the one clicked, so they come
  // out in ascending order: boxes 2 and 0 ticked in that order still give 0, 2.
  FShader->UsedTexLevels.clear();
  for (int I = 0; I < CheckListBoxUsedTexLevels->count(); ++I)
    if (CheckListBoxUsedTexLevels->item(I)->checkState() == Qt::Checked)
      FShader->AddTexLevel(I);
}

void TCustomShaderForm::RegistersClick()
{
  if (!FShader || FFilling)
    return;
  TXShaderRegisters Set = 0;
  for (int I = 0; I < 8; ++I)
    if (CheckListBoxShaderRegisters->item(I)->checkState() == Qt::Checked)
      Set |= ShaderRegisterBit(ShRegisterLines[I].Register);
  FShader->ShaderRegisters = Set;
}

// Why the texts are built here and not in the next frame: a build that fails there raises out of the
// render, while here the previous program stays in use.
void TCustomShaderForm::MenuApplyClick()
{
  if (!FShader)
    return;
  // Both pages are taken, not just the one shown, because the vertex and fragment programs are
  // built together.
  const String Vertex = ShEditorText(*EditVertexProgram), Fragment = ShEditorText(*EditFragmentProgram);
  try {
    PtInProjectContext(
      [&] {
        CompileCustomShader(*FShader, Vertex, Fragment);
        if (TXProject* P = MainForm ? MainForm->Project() : nullptr; P && P->Viewer())
          P->Viewer()->Invalidate();
      },
      true);
  } catch (const EQVRShader& E) {
    const String First = FirstShaderErrorLine(E.Message());
    DebugErrorLog("Custom shader not applied, the previous program stays in use: " + First);
    ShowStatus("Not applied: " + First);
    // Raised anew with the one useful line of the log. FTextsChanged stays set and the editors
    // keep the typed text, so the user can correct it and press F9 again; the raise also stops
    // MenuSaveClick before it writes any file.
    throw Exception("The shader does not compile: " + First);
  }
  FTextsChanged = false;
  // Shares the texts only once they have compiled, so a rejected edit never reaches the other
  // shaders. Without a light shader there is nobody to share with and the count is 0.
  const Integer Shared = FLightShader ? ShShareProgramTexts(*FLightShader.Get(), *FShader) : 0;
  ShowStatus(Shared ? Format("Applied, also to %d shaders that read its program files", Shared) : String("Applied"));
}

void TCustomShaderForm::MenuSaveClick()
{
  if (!FLightShader)
    return;
  // Why: the files take the shaders' texts, so an edit not applied would be lost, and one that does
  // not compile would go into files the game then fails to build.
  if (FShader && FTextsChanged)
    MenuApplyClick();
  ShSaveLightShader(FLightShader.Get());
}

void TCustomShaderForm::MenuOpenClick()
{
  String Name;
  if (!FShader || !Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Open", Name, cGLSLFilter) || Name.empty())
    return;
  // Read before any control is touched: a file that is missing or too large raises here and leaves
  // the editors as they were.
  const String Text = ReadShaderProgramFile(Name);
  const String Lower = LowerCase(Name);
  // The name decides the page, in any case of letters: "Phong.vert.glsl" goes to the vertex page,
  // "Phong.glsl" to the fragment page.
  TXCodeView* Page = Lower.find(".vp") != String::npos || Lower.find(".vert") != String::npos ? EditVertexProgram
                                                                                            : EditFragmentProgram;
  PageControl->setCurrentWidget(Page);
  Page->SetEngineText(Text);
  // The opened text is compiled at once together with the other page's text. If that fails, it
  // stays in the editor as an edit not yet applied.
  MenuApplyClick();
}

TXCodeView* TCustomShaderForm::ShownEditor() const
{
  return PageControl->currentWidget() == EditVertexProgram ? EditVertexProgram : EditFragmentProgram;
}

bool TCustomShaderForm::MenuFindClick()
{
  String Text;
  if (!AskWindowText("Find", "Text to find:", FFindText, Text) || Text.empty())
    return false;
  FFindText = Text;
  // From the caret on, without regard to case, wrapping at the end.
  return ShownEditor()->findFirst(AnsiToQString(FFindText), false, false, false, true);
}

bool TCustomShaderForm::MenuFindNextClick()
{
  if (FFindText.empty())
    return MenuFindClick();
  // Searches afresh from the caret instead of calling the editor's own find next, which would
  // continue only a search begun in that same editor. This way the text also carries over when the
  // user switches pages.
  return ShownEditor()->findFirst(AnsiToQString(FFindText), false, false, false, true);
}

QImage TCustomShaderForm::PreviewPicture()
{
  // Draws the program last built, so an edit in the editors shows up in the picture only after
  // Apply.
  return FPreview->Render(FShader);
}

// ---- the custom shader library window

TCustomShaderLibForm::TCustomShaderLibForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("CustomShaderLibForm");
  setWindowTitle("CustomShaderLib");
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QVBoxLayout(this);
  auto* Menu = new QMenuBar(this);
  AddWindowCommand(Menu->addMenu("File"), "MenuSave", "Save", [this] { MenuSaveClick(); })->setShortcut(QKeySequence("Ctrl+S"));
  Layout->setMenuBar(Menu);
  ListBoxCustomShaders = NamedControl(new QListWidget(this), "ListBoxCustomShaders");
  connect(ListBoxCustomShaders, &QListWidget::itemDoubleClicked, this, Guarded([this] { ButtonEditClick(); }));
  Layout->addWidget(ListBoxCustomShaders, 1);
  auto* Buttons = new QHBoxLayout;
  Buttons->addWidget(AddWindowButton(this, "ButtonAdd", "Add", [this] { ButtonAddClick(); }));
  Buttons->addWidget(AddWindowButton(this, "ButtonDelete", "Delete", [this] { ButtonDeleteClick(); }));
  Buttons->addWidget(AddWindowButton(this, "ButtonEdit", "Edit", [this] { ButtonEditClick(); }));
  Layout->addLayout(Buttons);
}

void TCustomShaderLibForm::SetCustomShaderLibrary(TXCustomShaderLibrary* ALibrary)
{
  FLibrary = ALibrary;
  if (FLibrary)
    Refill();
  else
    ListBoxCustomShaders->clear();
}

void TCustomShaderLibForm::Refill()
{
  const QSignalBlocker Quiet(ListBoxCustomShaders);
  ListBoxCustomShaders->clear();
  // The caption is the shader's index in the library, and so is the row; Delete and Edit pass the
  // current row straight to the library. The list must therefore be refilled after each add or
  // delete.
  for (Integer I = 0; FLibrary && I < FLibrary->GetCount(); ++I)
    ListBoxCustomShaders->addItem(QString::number(I));
}

void TCustomShaderLibForm::ButtonAddClick()
{
  // Both names are kept relative to the program folder (the light shader reads programs only there).
  String Vertex, Fragment;
  if (!FLibrary || !ChooseProgramFile(TPlatformUIHooks::fdkSave, "Vertex Program File", "", cGLSLFilter, "", Vertex) ||
      !ChooseProgramFile(TPlatformUIHooks::fdkSave, "Fragment Program File", "", cGLSLFilter, "", Fragment))
    return;
  // A program file that is there already keeps its text: saving the light shader writes the
  // shader's texts into its files.
  const TPersonsFileScope Persons;
  // Both files are read before AddShader, so a file that raises leaves the library unchanged. A
  // name with no file behind it yet starts with an empty text.
  const String VertexText = FileStreamExists(Vertex) ? ReadShaderProgramFile(Vertex) : String();
  const String FragmentText = FileStreamExists(Fragment) ? ReadShaderProgramFile(Fragment) : String();
  TXCustomShader* S = FLibrary->AddShader();
  S->VertexProgramFileName = Vertex;
  S->FragmentProgramFileName = Fragment;
  S->SetVertexProgram(VertexText);
  S->SetFragmentProgram(FragmentText);
  Refill();
}

void TCustomShaderLibForm::ButtonDeleteClick()
{
  // The row is -1 when no line is selected; the GetShader test below is what stops the deletion of
  // a shader that is not there.
  const int Row = ListBoxCustomShaders->currentRow();
  if (!FLibrary || !FLibrary->GetShader(Row))
    return;
  FLibrary->DeleteShader(Row);
  Refill();
}

void TCustomShaderLibForm::ButtonEditClick()
{
  if (!FLibrary)
    return;
  const int Row = ListBoxCustomShaders->currentRow();
  ShShowCustomShader(FLibrary->GetShader(Row), FLightShader.Get(), "CustomShader: SID = " + IntToStr(Row));
}

void TCustomShaderLibForm::MenuSaveClick()
{
  ShSaveLightShader(FLightShader.Get());
}

// ---- the light shader window

namespace {

const struct { const char* Caption; TXShaderTarget Target; } ShPurposes[5] = {
    {"HFShader", stHF}, {"DefShader", stDef}, {"GrassShader", stGrass}, {"DecalShader", stDecal},
    {"DecalCubeMapShader", stDecalCubeMap},
};

}  // namespace

TLightShaderForm::TLightShaderForm(QWidget* AParent) : TForm(AParent)
{
  setObjectName("LightShaderForm");
  setWindowTitle("LightShader");
  setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* Layout = new QGridLayout(this);
  ComboBoxLightShaderType = NamedControl(new QComboBox(this), "ComboBoxLightShaderType");
  ComboBoxLightShaderType->addItems({"stNone", "stSM20", "stSM30"});
  // Adding the first item makes QComboBox select it, so the selection is taken back: -1 stands for
  // no light shader. This happens before the handler is connected.
  ComboBoxLightShaderType->setCurrentIndex(-1);
  // The line number is cast to TXShaderType, so the three items must stay in the order of that
  // type's values. The lower bound lets the -1 of an emptied window pass without setting a level.
  connect(ComboBoxLightShaderType, &QComboBox::currentIndexChanged, this, PtGuarded([this](int ALine) {
            if (FLightShader && ALine >= 0 && ALine <= stSM30)
              FLightShader->SetShaderLevel(TXShaderType(ALine));
          }));
  Layout->addWidget(ComboBoxLightShaderType, 0, 0, 1, 2);
  int Row = 1;
  for (const auto& P : ShPurposes) {
    for (Integer L = 0; L < 2; ++L) {
      const TXShaderType Level = L == 0 ? stSM20 : stSM30;
      const String Caption = String(P.Caption) + (L == 0 ? "20" : "30");
      // Target, Level and Caption are locals of the loop, so the button's handler captures copies;
      // references would be dead by the time of a click.
      const TXShaderTarget Target = P.Target;
      Layout->addWidget(AddWindowButton(this, ("Button" + Caption).c_str(), Caption.c_str(),
                                        [this, Level, Target, Caption] { PurposeClick(Level, Target, Caption.c_str()); }),
                        Row, int(L));
    }
    // The five purposes fill rows 1 to 5, with level 2.0 on the left and 3.0 on the right. The
    // libraries then take row 6, Open and Save row 7 and Compile row 8.
    ++Row;
  }
  for (Integer L = 0; L < 2; ++L) {
    const TXShaderType Level = L == 0 ? stSM20 : stSM30;
    const String Caption = String("CustomShaderLib") + (L == 0 ? "20" : "30");
    Layout->addWidget(AddWindowButton(this, ("Button" + Caption).c_str(), Caption.c_str(), [this, Level] { LibraryClick(Level); }),
                      Row, int(L));
  }
  ++Row;
  Layout->addWidget(AddWindowButton(this, "ButtonOpen", "Open ...", [this] { ButtonOpenClick(); }), Row, 0);
  Layout->addWidget(AddWindowButton(this, "ButtonSave", "Save", [this] { ButtonSaveClick(); }), Row, 1);
  Layout->addWidget(AddWindowButton(this, "ButtonCompile", "Compile", [this] { ButtonCompileClick(); }), Row + 1, 0, 1, 2);
  // Runs when the bound light shader goes away, so that the box does not go on showing the level
  // of a shader that no longer exists.
  FLightShader.OnEmptied = [this] { TXFrmTools::SetControlInt(ComboBoxLightShaderType, -1); };
}

void TLightShaderForm::SetLightShader(TXLightShader* AShader)
{
  FLightShader.Set(AShader);
  if (AShader)
    Refill();
}

void TLightShaderForm::Refill()
{
  if (FLightShader)
    TXFrmTools::SetControlInt(ComboBoxLightShaderType, Integer(FLightShader->ShaderLevel()));
}

void TLightShaderForm::PurposeClick(TXShaderType ALevel, TXShaderTarget ATarget, const char* ACaption)
{
  TXShaderSet* Set = FLightShader ? FLightShader->SetOfLevel(ALevel) : nullptr;
  if (Set)
    ShShowCustomShader(Set->Purpose(ATarget), FLightShader.Get(), String("CustomShader - ") + ACaption);
}

void TLightShaderForm::LibraryClick(TXShaderType ALevel)
{
  TXShaderSet* Set = FLightShader ? FLightShader->SetOfLevel(ALevel) : nullptr;
  if (!Set)
    return;
  TCustomShaderLibForm* Form = GetCustomShaderLibForm();
  // The library is a part of the light shader's set and not a copy, so adding and deleting act on
  // the light shader directly. The window lets go of it as soon as the modal call returns.
  Form->SetCustomShaderLibrary(&Set->Custom);
  Form->SetLightShader(FLightShader.Get());
  Form->ShowModal();
  Form->SetCustomShaderLibrary(nullptr);
}

void TLightShaderForm::ButtonSaveClick()
{
  ShSaveLightShader(FLightShader.Get());
}

void TLightShaderForm::ButtonCompileClick()
{
  if (!FLightShader)
    return;
  FLightShader->CompileAll();
  try {
    // Building right here, in the project's context, brings a compile error to this click, where
    // it is cut down to the one line worth showing.
    PtInProjectContext([this] { FLightShader->BuildAll(); }, true);
  } catch (const EQVRShader& E) {
    throw Exception("A light shader program does not compile: " + FirstShaderErrorLine(E.Message()));
  }
}

void TLightShaderForm::ButtonOpenClick()
{
  String Name;
  if (!FLightShader || !Dialogs().FileDialog(TPlatformUIHooks::fdkOpen, u"Open", Name, "Parser file (*.cfg)|*.cfg") ||
      Name.empty())
    return;
  // Read whole first: a file that does not read leaves the light shader as it was.
  TQVRParserEx Document;
  // Only a check: the parsed Document is not used further, and LoadFromFile below reads the file
  // again by its name.
  PtReadPropertyTreeFile(Name, "light shader", Document);
  const TPersonsFileScope Persons;
  if (!FLightShader->LoadFromFile(Name))
    throw EReadError(Name + ": not a light shader file");
  // The loaded file may carry another level, so the box is set again from the light shader.
  Refill();
}

TLightShaderForm* GetLightShaderForm()
{
  return GetSlotWindow<TLightShaderForm>();
}

TCustomShaderLibForm* GetCustomShaderLibForm()
{
  return GetSlotWindow<TCustomShaderLibForm>();
}

TCustomShaderForm* GetCustomShaderForm()
{
  return GetSlotWindow<TCustomShaderForm>();
}

void FreeShaderForms()
{
  FreeSlotWindow<TCustomShaderLibForm>();
  FreeSlotWindow<TCustomShaderForm>();
  FreeSlotWindow<TLightShaderForm>();
}
