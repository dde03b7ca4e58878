// mini_map_editor.h - the mini-map's two windows. TMiniMapEditor, "MiniMapEditor": the sprite's size,
// the picture's texture size (the mini-map keeps it within 1..4096), alignment,
// position and visibility, the view outline's line style, and the mini-map's settings file.
// TFrmMMPrimitivesCollection, "FrmMMPrimitivesCollection": the symbol kinds, each a named rectangle
// of the one symbol image picked with Ctrl and the left mouse button, with its size and critical
// scale and colour. Both write into the bound mini-map as the user changes a control; binding fills
// them without writing back. Main thread only.
#pragma once

#include <QLabel>
#include <QImage>

#include "forms/bound.h"
#include "forms/form.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class TXMiniMap;
class TXMMPrimitiveCollection;
struct TXMMPrimitiveItem;

class TMiniMapEditor : public TForm
{
public:
  explicit TMiniMapEditor(QWidget* AParent = nullptr);

  // Refills every control; without a mini-map they are empty and disabled, and nothing is written.
  void SetMiniMap(TXMiniMap* AMiniMap);
  TXMiniMap* MiniMap() const { return FMiniMap.Get(); }

  void ComboBoxVAlignChange();
  void ComboBoxHAlignChange();
  // Not a whole number: 256.
  void EditImageWidthChange();
  void EditImageHeightChange();
  void EditWidthChange();
  void EditHeightChange();
  void ButtonPositionClick();
  void CheckBoxVisibleClick();
  void CheckBoxFrustumVisibleClick();
  void CheckBoxFrustumAntiAliasedClick();
  void ButtonFrustumLineColorClick();
  void EditFrustumLinePatternChange();
  void EditFrustumLineWidthChange();
  void CheckBoxLineVisibleClick();
  // Raises the reader's error (the mini-map as it was) for a file that does not read.
  void ButtonOpenClick();
  void ButtonSaveClick();
  void ButtonEditPrimitivesClick();

  QLineEdit* EditImageWidth = nullptr;
  QLineEdit* EditImageHeight = nullptr;
  QLineEdit* EditWidth = nullptr;
  QLineEdit* EditHeight = nullptr;
  QComboBox* ComboBoxVAlign = nullptr;
  QComboBox* ComboBoxHAlign = nullptr;
  QLineEdit* EditPosition = nullptr;
  QPushButton* ButtonPosition = nullptr;
  QCheckBox* CheckBoxVisible = nullptr;
  QCheckBox* CheckBoxFrustumVisible = nullptr;
  QCheckBox* CheckBoxFrustumAntiAliased = nullptr;
  QLineEdit* EditFrustumLineColor = nullptr;
  QPushButton* ButtonFrustumLineColor = nullptr;
  QLineEdit* EditFrustumLinePattern = nullptr;
  QLineEdit* EditFrustumLineWidth = nullptr;
  QCheckBox* CheckBoxLineVisible = nullptr;
  QPushButton* ButtonOpen = nullptr;
  QPushButton* ButtonSave = nullptr;
  QPushButton* ButtonEditPrimitives = nullptr;

private:
  void ApplyTextureSide(QLineEdit* AEdit, bool AWidth);
  TBound<TXMiniMap> FMiniMap;
};

TMiniMapEditor* GetMiniMapEditor();
void FreeMiniMapEditor();

// The symbol image with the rectangle being picked drawn over it; Ctrl and the left button pick.
class TPrimitivesImage : public QLabel
{
public:
  explicit TPrimitivesImage(QWidget* AParent);
  void SetImage(const QImage& AImage);
  const QImage& Image() const { return FImage; }
  void SetRectangle(const QRect& ARect);       // an empty rectangle draws nothing
  const QRect& Rectangle() const { return FRect; }
  std::function<void(QPoint)> OnPress, OnDrag;   // image pixels

protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  void mouseMoveEvent(QMouseEvent* AEvent) override;

private:
  QImage FImage;
  QRect FRect;
};

class TFrmMMPrimitivesCollection : public TForm
{
public:
  explicit TFrmMMPrimitivesCollection(QWidget* AParent = nullptr);

  // The symbol kinds (a mini-map's PrimitivesCollection, whose image and material the mini-map
  // keeps); nullptr unbinds. The window lets go of it when its mini-map is freed.
  void SetCollection(TXMMPrimitiveCollection* ACollection);
  TXMMPrimitiveCollection* Collection() const { return FCollection; }
  void FillList();
  void FillDetails();
  TXMMPrimitiveItem* GetSelectedItem() const;
  void SelectItem(const TXMMPrimitiveItem* AItem);
  bool HasImage() const { return !ImageMaterial->Image().isNull(); }
  // The selected item's rectangle in image pixels, or none.
  void DrawSelection();

  void ListBoxPrimitivesClick();
  void EditPrimitiveNameChange();
  void EditPrimitiveUVChange();
  void EditCriticalScaleChange();
  void ButtonAddPrimitiveClick();
  void ButtonRemovePrimitiveClick();
  void ButtonEditMaterialClick();
  // Raises the picture reader's error (nothing changed) for a file that is not a picture.
  void ButtonLoadImageClick();
  void StaticTextCriticalColorDblClick();
  void ImageMaterialMouseDown(QPoint APoint);
  void ImageMaterialMouseMove(QPoint APoint);

  QListWidget* ListBoxPrimitives = nullptr;
  TPrimitivesImage* ImageMaterial = nullptr;
  QLineEdit* EditPrimitiveName = nullptr;
  QSpinBox* EditPrimitiveUV_LTX = nullptr;
  QSpinBox* EditPrimitiveUV_LTY = nullptr;
  QSpinBox* EditPrimitiveUV_RBX = nullptr;
  QSpinBox* EditPrimitiveUV_RBY = nullptr;
  QLabel* StaticTextSize = nullptr;
  QLineEdit* EditCriticalScale = nullptr;
  QLabel* StaticTextCriticalColor = nullptr;
  QLabel* StaticTextCriticalColorInd = nullptr;
  QPushButton* ButtonAddPrimitive = nullptr;
  QPushButton* ButtonRemovePrimitive = nullptr;
  QPushButton* ButtonEditMaterial = nullptr;
  QPushButton* ButtonLoadImage = nullptr;

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void ShowCriticalColor(const TXMMPrimitiveItem* AItem);
  void LoadImage();
  TXMMPrimitiveCollection* FCollection = nullptr;   // not owned
  TBound<TXMiniMap> FOwnerMap;                     // the mini-map that holds it, when one does
  bool FFilling = false;   // the details are being filled: the change handlers write nothing
};

TFrmMMPrimitivesCollection* GetFrmMMPrimitivesCollection();
void FreeFrmMMPrimitivesCollection();
