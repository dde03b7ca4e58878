// shader_forms.h - the shader windows: TLightShaderForm chooses the light shader's level, opens the
// purpose shaders and custom libraries of both levels, opens, saves and compiles the light shader
// file; TCustomShaderLibForm adds custom shaders by their program files, deletes them and opens one;
// TCustomShaderForm edits one custom shader's vertex and fragment programs in two code editors, its
// texture levels, registers, tangent space and skinning. An edited text goes into the shader only
// once it compiled and linked ("Apply", F9), since a program that fails to build in a frame raises
// out of the render; a failure is reported (engine log, the window's status line, an error box with
// its first error line) and the previous program stays in use. Program files over 1 MiB are refused.
// The light shader is held through TBound; the windows opened modally are unbound once closed.
// Main thread only.
#pragma once

#include <QImage>

#include <memory>

#include "forms/bound.h"
#include "forms/form.h"
#include "game/render/light_shader.h"
#include "rtl/types.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QTabWidget;
class TXCodeView;

// The largest program file the windows read.
inline constexpr Int64 cMaxShaderFileSize = Int64(1) << 20;

// The whole text of a program file the person chose; EReadError for a missing file or one over
// cMaxShaderFileSize.
String ReadShaderProgramFile(const String& AFileName);
// The first line of a compiler's or linker's log that names an error; else its first line.
String FirstShaderErrorLine(const String& ALog);
// Compiles and links AVertex and AFragment as AShader's programs, in the current context. A failure
// raises EQVRShader with the log and leaves AShader's texts and program as they were (built again
// when they were linked).
void CompileCustomShader(TXCustomShader& AShader, const String& AVertex, const String& AFragment);

class TCustomShaderForm : public TForm
{
public:
  explicit TCustomShaderForm(QWidget* AParent = nullptr);
  ~TCustomShaderForm() override;

  TXCustomShader* CustomShader() const { return FShader; }
  // Stores the shader; a shader refills the window, none leaves the controls as they are.
  void SetCustomShader(TXCustomShader* AShader);
  TXLightShader* LightShader() const { return FLightShader.Get(); }
  void SetLightShader(TXLightShader* AShader) { FLightShader.Set(AShader); }
  void Refill();
  // The editors' texts differ from the shader's.
  bool TextsChanged() const { return FTextsChanged; }

  // "Apply" (F9): the editors' texts compiled and applied in the project's context, then the view
  // repainted; the other shaders of the light shader that read the same program files take the same
  // texts (they are built at their next use). A failure is reported and raised again.
  void MenuApplyClick();
  // "Save" (Ctrl+S): applies changed texts first, then writes the light shader's file.
  void MenuSaveClick();
  // "Open ...": a program file into the page its name says (".vp" or ".vert": vertex, else
  // fragment), then applied.
  void MenuOpenClick();
  // "Find ..." (Ctrl+F): asks for a text and selects its next place in the shown editor; "Find next"
  // (F3) finds the same text again in whichever editor is shown. False when there is none.
  bool MenuFindClick();
  bool MenuFindNextClick();
  // One frame of a lit sphere drawn through the shader (a grey sphere without one).
  QImage PreviewPicture();

  QTabWidget* PageControl = nullptr;
  TXCodeView* EditVertexProgram = nullptr;
  TXCodeView* EditFragmentProgram = nullptr;
  QListWidget* CheckListBoxUsedTexLevels = nullptr;
  QListWidget* CheckListBoxShaderRegisters = nullptr;
  QCheckBox* CheckBoxTangentSpace = nullptr;
  QCheckBox* CheckBoxSkinning = nullptr;
  QLabel* LabelStatus = nullptr;

private:
  class TPreview;
  void TexLevelsClick();
  void RegistersClick();
  void ShowStatus(const String& AText);
  TXCodeView* ShownEditor() const;

  TXCustomShader* FShader = nullptr;           // not owned; unbound by the modal callers when closed
  TBound<TXLightShader> FLightShader;
  std::unique_ptr<TPreview> FPreview;
  bool FFilling = false;
  bool FTextsChanged = false;
  String FFindText;                            // one search for both editors
};

class TCustomShaderLibForm : public TForm
{
public:
  explicit TCustomShaderLibForm(QWidget* AParent = nullptr);

  TXCustomShaderLibrary* CustomShaderLibrary() const { return FLibrary; }
  // Stores the library (nullptr: none); a library refills the list.
  void SetCustomShaderLibrary(TXCustomShaderLibrary* ALibrary);
  TXLightShader* LightShader() const { return FLightShader.Get(); }
  void SetLightShader(TXLightShader* AShader) { FLightShader.Set(AShader); }
  void Refill();

  void ButtonAddClick();
  void ButtonDeleteClick();
  void ButtonEditClick();
  void MenuSaveClick();

  QListWidget* ListBoxCustomShaders = nullptr;

private:
  TXCustomShaderLibrary* FLibrary = nullptr;   // not owned: the light shader's
  TBound<TXLightShader> FLightShader;
};

class TLightShaderForm : public TForm
{
public:
  explicit TLightShaderForm(QWidget* AParent = nullptr);

  TXLightShader* LightShader() const { return FLightShader.Get(); }
  // Stores the light shader; a light shader refills the window.
  void SetLightShader(TXLightShader* AShader);
  void Refill();

  void ButtonSaveClick();
  void ButtonCompileClick();
  // "Open ...": a light shader file, read whole first (a file that does not read changes nothing).
  void ButtonOpenClick();

  QComboBox* ComboBoxLightShaderType = nullptr;

private:
  void PurposeClick(TXShaderType ALevel, TXShaderTarget ATarget, const char* ACaption);
  void LibraryClick(TXShaderType ALevel);

  TBound<TXLightShader> FLightShader;
};

TLightShaderForm* GetLightShaderForm();
TCustomShaderLibForm* GetCustomShaderLibForm();
TCustomShaderForm* GetCustomShaderForm();
void FreeShaderForms();
