// material_editor.h - the material editor: the modal TMaterialEditorForm over one material of the
// scene graph and the three frames it is built from, which other windows reuse: TRFaceEditor (the
// colours, shininess and polygon mode of one face), TRTextureEdit (a texture's settings) and
// TRMaterialPreview (a cube or a sphere drawn with the edited material). Each frame edits a working
// copy of its own; the edited material changes only on "Apply" or "OK". Main thread only.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

#include "forms/form.h"
#include "rtl/types.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QTabWidget;
class QToolButton;
class TQVRCamera;
class TQVRCube;
class TQVRFaceProperties;
class TQVRLightSource;
class TQVRMaterial;
class TQVRMemoryViewer;
class TQVRPlane;
class TQVRScene;
class TQVRSceneViewer;
class TQVRSphere;
class TQVRTexture;
class TRColorEditor;
class TRTrackBarEdit;

class TRFaceEditor : public QWidget
{
public:
  explicit TRFaceEditor(QWidget* AParent = nullptr);
  ~TRFaceEditor() override;

  // Shows AProps (the working copy ends equal to them) and fires OnChange three times: once for the
  // colours, once for the shininess, once for the polygon mode.
  void SetFaceProperties(const TQVRFaceProperties* AProps);
  TQVRFaceProperties* FaceProperties() const { return FFaceProperties.get(); }
  // 0 ambient, 1 diffuse, 2 emission, 3 specular.
  TRColorEditor* ColorEditor(Integer AIndex) const { return FColors[AIndex]; }
  TRTrackBarEdit* Shininess() const { return FShininess; }
  QComboBox* PolygonMode() const { return FPolygonMode; }
  QTabWidget* Pages() const { return FPages; }

  std::function<void(TRFaceEditor* ASender)> OnChange;

  // The change steps of the controls; each does nothing while the frame loads.
  void ColorsChanged();
  void ShininessChanged();
  void PolygonModeChanged();

private:
  void Changed();

  std::unique_ptr<TQVRFaceProperties> FFaceProperties;
  QTabWidget* FPages = nullptr;
  TRColorEditor* FColors[4] = {};
  TRTrackBarEdit* FShininess = nullptr;
  QComboBox* FPolygonMode = nullptr;
  bool FUpdating = false;
};

class TRTextureEdit : public QWidget
{
public:
  explicit TRTextureEdit(QWidget* AParent = nullptr);
  ~TRTextureEdit() override;

  // Copies ATexture into the working copy (nullptr: a disabled texture without image), shows it and
  // fires Changed once. A value the lists do not hold shows as no selection.
  void SetTexture(const TQVRTexture* ATexture);
  TQVRTexture* Texture() const { return FTexture.get(); }
  std::function<void(TRTextureEdit* ASender)> OnChange;

  // Fires OnChange.
  virtual void Changed();
  // "..." beside "Image": the editor registered for the image's class.
  void SBEditImageClick();
  // "..." beside "MapSCoords" (AT false) or "MapTCoords" (AT true): the vector dialog.
  void SBMapEditClick(bool AT);

private:
  void ShowTexture();
  void ComboChange(size_t ARow);
  void ImageClassChange();

  std::unique_ptr<TQVRTexture> FTexture;
  bool FUpdating = false;
  QComboBox* FImageClass = nullptr;
  std::vector<QComboBox*> FCombos;             // one per row of the combo table
  QLineEdit* FMapS = nullptr;
  QLineEdit* FMapT = nullptr;
  QCheckBox* FDisabled = nullptr;
};

class TRMaterialPreview : public QWidget
{
public:
  explicit TRMaterialPreview(QWidget* AParent = nullptr);
  ~TRMaterialPreview() override;

  // Makes the view once: a GL view where the window system gives widgets OpenGL, else a picture
  // rendered off screen at every repaint.
  void AttachViewer();
  // Copies the material into the cube's and the sphere's materials. The copies hold no links to
  // libraries (a library that goes would leave them dangling): the texture a library gives the
  // material is copied as their own.
  void SetMaterial(TQVRMaterial* AMaterial);
  // The sphere's material when "Sphere" is chosen, else the cube's.
  TQVRMaterial* GetVisibleMaterial() const;
  // Repaints the view.
  void Invalidate();
  // One frame of the preview off screen, at the view's size.
  QImage RenderPicture();
  // The view's own picture: the GL view's frame buffer, or the off-screen frame.
  QImage ViewPicture();
  bool WindowViewer() const { return FSceneViewer != nullptr; }

  QComboBox* ObjectBox() const { return FObject; }
  QComboBox* BackgroundBox() const { return FBackground; }
  TQVRScene* Scene() const { return FScene.get(); }
  TQVRCube* Cube() const { return FCube; }
  TQVRSphere* Sphere() const { return FSphere; }
  TQVRPlane* Plane() const { return FPlane; }
  TQVRCamera* Camera() const { return FCamera; }

  static constexpr int ViewWidth = 228, ViewHeight = 193;

private:
  class TPictureView;
  void ObjectChange();
  void BackgroundChange();

  std::unique_ptr<TQVRScene> FScene;
  TQVRLightSource* FLight = nullptr;           // the scene's
  TQVRCube* FCube = nullptr;
  TQVRSphere* FSphere = nullptr;
  TQVRPlane* FPlane = nullptr;
  TQVRCamera* FCamera = nullptr;
  Integer FShownObject = 0;                    // 0 cube, 1 sphere
  Integer FBackgroundColor;                    // a TColor
  QComboBox* FObject = nullptr;
  QComboBox* FBackground = nullptr;
  QWidget* FViewHost = nullptr;
  std::unique_ptr<TQVRSceneViewer> FSceneViewer;
  std::unique_ptr<TQVRMemoryViewer> FMemoryViewer;
};

class TMaterialEditorForm : public TForm
{
public:
  explicit TMaterialEditorForm(QWidget* AParent = nullptr);
  ~TMaterialEditorForm() override;

  // Loads AMaterial, shows the dialog modally and applies the edits on "OK" (true); false with the
  // material as it was, apart from what "Apply" gave it.
  bool Execute(TQVRMaterial* AMaterial);
  TQVRMaterial* Material() const { return FMaterial; }
  // Loads AMaterial into the dialog without showing it (the window tool's binding).
  void LoadMaterial(TQVRMaterial* AMaterial);
  // The edits into the material ("Apply" and "OK").
  void ApplyClick();
  // Any change of a frame or a control: the edits onto the preview's shown material.
  void OnMaterialChanged();

  TRFaceEditor* FEFront() const { return FFront; }
  TRFaceEditor* FEBack() const { return FBack; }
  TRTextureEdit* RTextureEdit() const { return FTextureEdit; }
  TRMaterialPreview* MPPreview() const { return FPreview; }

private:
  void ApplyTo(TQVRMaterial& AMaterial);

  TQVRMaterial* FMaterial = nullptr;           // not owned
  bool FLoading = false;
  TRFaceEditor* FFront = nullptr;
  TRFaceEditor* FBack = nullptr;
  TRTextureEdit* FTextureEdit = nullptr;
  TRMaterialPreview* FPreview = nullptr;
  QComboBox* FBlending = nullptr;
  QComboBox* FFaceCulling = nullptr;
  QCheckBox* FIgnoreFog = nullptr;
  QCheckBox* FNoLighting = nullptr;
};

TMaterialEditorForm* GetMaterialEditorForm();
void FreeMaterialEditorForm();
