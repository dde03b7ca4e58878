// material_library_forms.h - the windows of the shared material data: TFormMaterialLibrary edits
// one material library interface (its materials' names, texture offset and scale with a pixel
// calculator, library and second textures, face settings; its file; a search; finding the
// material's users on the map), TFormTexturesLibrary a texture library, and TFormImageSize lets a
// person drag a rectangle over a picture. Every edit goes into the bound object at once; the
// interface's file is written only by "Save" and "Save as...". The binding ends when the interface
// is freed. Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "forms/bound.h"
#include "forms/form.h"
#include "game/materials/material_interface.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/graphics.h"

class QAction;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QToolButton;
class TQVRLibMaterial;
class TQVRMaterialLibrary;
class TQVRTextureLibrary;
class TRTextureEdit;
class TXProject;

class TFormMaterialLibrary : public TForm
{
public:
  explicit TFormMaterialLibrary(QWidget* AParent = nullptr);
  ~TFormMaterialLibrary() override;

  // Binds AValue (nullptr unbinds: the controls keep what they showed, the commands do nothing).
  void SetClassMaterialLibrary(TXMaterialLibraryInterface* AValue);
  TXMaterialLibraryInterface* ClassMaterialLibrary() const { return FInterface.Get(); }
  // The project "Find on map" searches; the main window's when none is set.
  void SetProject(TXProject* AProject) { FProject = AProject; }
  TXProject* Project() const;

  String Filename;                             // the file "Save" writes
  bool Modified = false;
  Integer FindPosition = 0;                    // where the next search of the map starts

  // Shows the material of the list's current line.
  void ListBoxFrmMaterialLibraryMaterialsClick();
  // Selects the first line equal to AName (case ignored) and shows it; nothing when none matches.
  void SelectMaterial(const String& AName);
  // The selected material (the list's current line); nullptr without one.
  TQVRLibMaterial* SelectedMaterial() const;

  void ButtonAddClick();
  void ButtonRemoveClick();
  void ButtonEditClick();
  void ButtonAssignClick();
  void ButtonInteractiveCalcClick();
  void ButtonTextureLibraryClick();
  void ButtonReloadLibraryClick();
  void OffsetEditClick();
  void ScaleEditClick();
  // "Find on map" (AWithChildren false) and "Find (inc.child)".
  void FindOnMap(bool AWithChildren);
  void OpenClick();
  // False when nothing was written.
  bool SaveClick();
  bool SaveAsClick();
  // "Search by Name": the text asked in an input box; "ButtonSearch": the text of "EditSearch".
  void SearchByNameClick();
  void SearchFor(const String& AText);

protected:
  void FormCloseQuery(bool& ACanClose) override;

private:
  void CreateControls();
  void FillList();
  void DisableMaterialControls();
  void ShowCalculator(const TQVRLibMaterial& AMaterial);
  void CalcSizeChange();
  void CalcValueChange(Integer AIndex);
  void NameChange();
  void LibTextureChange();
  void SecondaryTextureChange();
  void SetSaveEnabled(bool AEnabled);
  void ShowBound();

  TBound<TXMaterialLibraryInterface> FInterface;
  TXProject* FProject = nullptr;               // not owned
  QListWidget* FList = nullptr;
  QLineEdit* FName = nullptr;
  QLineEdit* FShader = nullptr;
  QLineEdit* FOffset = nullptr;
  QLineEdit* FScale = nullptr;
  QToolButton* FOffsetEdit = nullptr;
  QToolButton* FScaleEdit = nullptr;
  QComboBox* FSecondary = nullptr;
  QLineEdit* FLibTexture = nullptr;
  QLineEdit* FCalc[6] = {};                    // width, height, X, Y, W, H
  QComboBox* FAssign = nullptr;
  QLineEdit* FSearch = nullptr;
  QLabel* FBoundLabel = nullptr;
  std::vector<QWidget*> FMaterialControls;     // enabled with a selection
  QAction* FSave = nullptr;
  QAction* FSaveAs = nullptr;
};

TFormMaterialLibrary* GetFormMaterialLibrary();
void FreeFormMaterialLibrary();

class TFormTexturesLibrary : public TForm
{
public:
  explicit TFormTexturesLibrary(QWidget* AParent = nullptr);
  ~TFormTexturesLibrary() override;

  // A new window on ALibrary, shown modally; its modal result.
  static Integer Execute(TQVRTextureLibrary* ALibrary);
  // Binds the window (the window tool's binding; Execute does it for its own window).
  void SetLibrary(TQVRTextureLibrary* ALibrary);
  TQVRTextureLibrary* Library() const { return FLibrary; }

  void FillList();
  void ListBoxTexturesClick();
  void ButtonAddClick();
  void ButtonRemoveClick();
  void ButtonApplyClick();
  void ButtonSaveClick();
  void ButtonReloadClick();

private:
  void NameChange();

  TQVRTextureLibrary* FLibrary = nullptr;      // not owned
  QListWidget* FList = nullptr;
  QLineEdit* FName = nullptr;
  TRTextureEdit* FTextureEdit = nullptr;
};

class TFormImageSize : public TForm
{
public:
  explicit TFormImageSize(QWidget* AParent = nullptr);
  ~TFormImageSize() override;

  // False at once without a bitmap; else shows it with ARect and returns true with the adjusted
  // rectangle on "  Ok  ", false with ARect unchanged on "  Cancel  ".
  static bool Execute(const TBitmap* ABitmap, TRect& ARect);
  // Shows ABitmap with ARect (Execute does it for its own window).
  void SetPicture(const TBitmap* ABitmap, const TRect& ARect);
  const TRect& Rect() const { return FRect; }

  // The image's mouse, in image pixels.
  void ImageMouseDown(Qt::MouseButton AButton, Integer AX, Integer AY, const QPoint& AScreen);
  void ImageMouseMove(Integer AX, Integer AY, Qt::MouseButtons AButtons, const QPoint& AScreen);
  void ImageMouseUp();

private:
  class TImageView;
  enum TEdge { eLeft = 1, eTop = 2, eRight = 4, eBottom = 8 };
  void ShowNumbers();
  void EditChange(Integer AIndex);
  void DrawRect();

  QImage FPicture;
  TRect FRect;
  Integer FDrag = 0;                           // a set of TEdge
  QPoint FLastMouse, FLastScreen;
  TImageView* FImage = nullptr;
  QScrollArea* FScroll = nullptr;
  QLineEdit* FEdits[4] = {};                   // X, Y, W, H
};

// The steps the material library windows share.
// The File menu ("Open", "Save", "Save as...") and the Search menu ("Search by Name") of a material
// library window, as ALayout's menu bar; the Save and Save as commands, which the windows enable.
struct TLibraryMenuCommands
{
  QAction* Save = nullptr;
  QAction* SaveAs = nullptr;
};
TLibraryMenuCommands AddLibraryMenus(QWidget* AWindow, QLayout* ALayout, std::function<void()> AOpen,
                                     std::function<void()> ASave, std::function<void()> ASaveAs,
                                     std::function<void()> ASearch);
// The vector dialog on AMaterial's texture offset, or its scale (AScale: a component returned as 0 is
// stored as 1); true on OK, the values written, AModified set when the dialog changed something.
bool EditLibMaterialVector(TQVRLibMaterial& AMaterial, bool AScale, bool& AModified);
// ACombo: a blank (no second texture), then the name of every other material of ALibrary (names
// compared in lower case); the material's Texture2Name chosen (case ignored), else the blank.
void FillSecondaryTextureCombo(QComboBox* ACombo, const TQVRMaterialLibrary& ALibrary, const TQVRLibMaterial& AMaterial);
// The combo's choice as AMaterial's Texture2Name: the blank (or nothing chosen) empties it.
void StoreSecondaryTexture(const QComboBox* ACombo, TQVRLibMaterial& AMaterial);

// The rectangle of a texture offset and scale on a picture of AW x AH pixels, whose top row is the
// texture's last; and back, corners ordered first. An empty picture gives (and takes) nothing.
TRect OffsetScaleToImageRect(Integer AW, Integer AH, const TVector3f& AOffset, const TVector3f& AScale);
bool ImageRectToOffsetScale(Integer AW, Integer AH, TRect ARect, TVector3f& AOffset, TVector3f& AScale);
