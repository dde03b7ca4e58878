// pfx_tracer_form.h - the tracer effect editor: the settings of one tracer ribbon manager of the
// project's effect collection, its dispersion values and its life presets, one tab page with a
// preset frame each. Edits are collected (a changed edit shows silver) and written into the manager
// only by "Apply", which then starts every running trail afresh from the new values. The window holds
// its manager through a TBound and drops its pages when the manager goes; it owns its pages and
// frames, the manager owns the presets. Main thread only.
#pragma once

#include <vector>

#include <QWidget>

#include "forms/bound.h"
#include "forms/form.h"
#include "qvrbase/core/vector_types.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class TRColorEditor;
class TXTracerFXLifePreset;
class TXTracerFXManager;

// One life preset: its colour and seven numbers.
class TFramePFXTraceParticlePreset : public QWidget
{
public:
  explicit TFramePFXTraceParticlePreset(QWidget* AParent = nullptr);

  TXTracerFXLifePreset* Preset() const { return FPreset; }
  // Shows APreset (nullptr shows nothing) and clears the change marks.
  void SetPreset(TXTracerFXLifePreset* APreset);
  // The frame's values into its preset (a text that is not a number keeps the value), then shown again.
  void ApplyToPreset();

  TRColorEditor* ColorEditorColor = nullptr;
  QLineEdit* EditMatTileLength = nullptr;
  QLineEdit* EditWaveLength = nullptr;
  QLineEdit* EditTraceSize = nullptr;
  QLineEdit* EditAmplitude = nullptr;
  QLineEdit* EditLifeTime = nullptr;
  QLineEdit* EditRotation = nullptr;
  QLineEdit* EditScaleRotation = nullptr;

private:
  TXTracerFXLifePreset* FPreset = nullptr;     // not owned: the manager's
};

class TFormPFXTracer : public TForm
{
public:
  explicit TFormPFXTracer(QWidget* AParent = nullptr);
  ~TFormPFXTracer() override;

  TXTracerFXManager* TracerFXManager() const { return FManager.Get(); }
  // Binds and refills; nullptr frees every preset page and leaves the other controls as they were.
  void SetTracerFXManager(TXTracerFXManager* AValue);

  void ButtonApplyClick();
  void SpeedButtonAddPresetClick();
  void SpeedButtonDeletePresetClick();
  // The "..." of Offset (0), Up normal (1) and the dispersion offset (2): the window's copy only.
  void EditVectorCopy(Integer AWhich);

  // The frame of page AIndex; nullptr out of range.
  TFramePFXTraceParticlePreset* PresetFrame(Integer AIndex) const;
  Integer PresetPageCount() const { return Integer(FFrames.size()); }

  QLineEdit* EditMaxPoints = nullptr;
  QLineEdit* EditMinStep = nullptr;
  QLineEdit* EditOffset = nullptr;
  QComboBox* ComboBoxFXMode = nullptr;
  QCheckBox* CheckBoxAutoDivide = nullptr;
  QCheckBox* CheckBoxRaycast = nullptr;
  QLineEdit* EditUpVector = nullptr;
  QLineEdit* EditUpVectorCameraFactor = nullptr;
  QLineEdit* EditMaterialName = nullptr;
  QCheckBox* CheckBoxRepeatable = nullptr;
  QCheckBox* CheckBoxUseSorting = nullptr;
  QCheckBox* CheckBoxInternSorting = nullptr;
  QCheckBox* CheckBoxWriteZ = nullptr;
  QLineEdit* EditMatScrollSpeed = nullptr;
  QLineEdit* EditFrequency = nullptr;
  QLineEdit* EditLineWidth = nullptr;
  QLineEdit* EditSmoothAlphaStartLength = nullptr;
  QLineEdit* EditSmoothAlphaEndLength = nullptr;
  TRColorEditor* RColorEditorSmoothAlphaStartColor = nullptr;
  TRColorEditor* RColorEditorSmoothAlphaEndColor = nullptr;
  QLineEdit* EditDispersionFrequency = nullptr;
  QLineEdit* EditDispersionOffset = nullptr;
  QLineEdit* EditDispersionMatScrollSpeed = nullptr;
  QLineEdit* EditDispersionLineWidth = nullptr;
  QLineEdit* EditDispersionPhaseOffset = nullptr;
  QLineEdit* EditDispersionMatOffset = nullptr;
  TFramePFXTraceParticlePreset* FramePFXTraceParticlePresetDispersion = nullptr;
  QTabWidget* PageControlPresets = nullptr;
  QPushButton* ButtonApply = nullptr;

private:
  void Fill();
  void FreePages(Integer AFrom);
  // Rebinds when a page's frame no longer shows the manager's preset of its index (the presets were
  // replaced), so that no frame writes into a preset that is gone.
  void CheckFrames();

  TBound<TXTracerFXManager> FManager;
  std::vector<TFramePFXTraceParticlePreset*> FFrames;   // one per page, owned by its page
  TVector3f FOffset{}, FUpVector{0, 1, 0}, FDispersionOffset{};
};

TFormPFXTracer* GetFormPFXTracer();
// The window when it was made, else nullptr.
TFormPFXTracer* MadeFormPFXTracer();
void FreeFormPFXTracer();
