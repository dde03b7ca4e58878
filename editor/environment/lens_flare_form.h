// lens_flare_form.h - TLensFlareForm, the lens flare window: edits the environment's procedural and
// textured sun flares and the environment's flare settings (sunrise and dawn hours, height offset,
// angle, which flare shows) and opens and saves the lens flare file. Every change goes into its object
// at once; showing the objects writes nothing into them (why: writing back the clamped or rounded
// values shown would change the flare file's settings merely by opening the window). The window holds
// three references, none owned; each block of controls acts only while its object is bound. Main
// thread only.
#pragma once

#include <functional>
#include <vector>

#include "forms/form.h"
#include "rtl/types.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSpinBox;
class TQVRColor;
class TQVRLensFlare;
class TQVRTextureLensFlare;
class TXEnvironment;

class TLensFlareForm : public TForm
{
public:
  explicit TLensFlareForm(QWidget* AParent = nullptr);
  ~TLensFlareForm() override;

  TQVRLensFlare* LensFlare() const { return FLensFlare; }
  TQVRTextureLensFlare* TextureLensFlare() const { return FTextured; }
  TXEnvironment* Environment() const { return FEnvironment; }
  // Stores the flare and refills.
  void SetLensFlare(TQVRLensFlare* AFlare);
  // Stores the flare only: its controls show it at the next refill.
  void SetTextureLensFlare(TQVRTextureLensFlare* AFlare);
  // Stores the environment and refills.
  void SetEnvironment(TXEnvironment* AEnvironment);
  // Shows each bound object in its block of controls; a block without its object keeps what it showed.
  void UpdateControls();

  // The colour dialog on one colour of a gradient (0 glow .. 4 secondaries; AEnd: its ToColor).
  void GradientClick(Integer AGradient, bool AEnd);
  // The texture image editor on one image of the textured flare, then the image is enabled.
  void ImageClick(Integer AImage);
  void ButtonOpenClick();
  void ButtonSaveClick();
  void ButtonSaveAsClick();

  QLabel* LabelLensFlareFileName = nullptr;

  // The blocks of controls, each shown from its own object; the fields of their tables.
  enum TBlock { bProcedural, bTextured, bEnvironment };
  struct TIntField;
  struct TFloatField;

private:
  void CreateIntField(QWidget* AParent, QGridLayout* AGrid, int ARow, const TIntField& AField);
  void CreateFloatField(QWidget* AParent, QGridLayout* AGrid, int ARow, const TFloatField& AField, int AColumn = 0);
  bool Bound(TBlock ABlock) const;
  TQVRColor* GradientColor(Integer AGradient, bool AEnd) const;

  TQVRLensFlare* FLensFlare = nullptr;         // not owned
  TQVRTextureLensFlare* FTextured = nullptr;   // not owned
  TXEnvironment* FEnvironment = nullptr;       // not owned
  // What a refill shows, block by block.
  std::vector<std::pair<TBlock, std::function<void()>>> FShows;
  QLineEdit* FInterpolationTime = nullptr;
};

TLensFlareForm* GetLensFlareForm();
void FreeLensFlareForm();
