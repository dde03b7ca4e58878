// alpha_fade_effect.h - the object effect that fades a game object in at the start of its current
// animation and out at its end: the share of the animation played is the lerp factor between two
// alphas inside two windows of it (ends included; where the windows overlap, the fade-in decides).
// It works on the object's own drawing (pre and post hooks, through colour material and the current
// colour) and on pooled drawing (its alpha goes into the batch's per-vertex colours; the pool hooks
// set up colour material once for the whole batch). Unless ZWrite, depth writes are off while the
// object is drawn. Keeps nothing from frame to frame.
#pragma once

#include "game/objects/behaviours.h"

class TXAlphaFadeAnimationEffect : public TQVRObjectPrePostEffect
{
public:
  explicit TXAlphaFadeAnimationEffect(TQVRCollection* ACollection);
  static const TQVRCollectionItemClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  // The eleven settings from another fade, then the name.
  void Assign(const TPersistent* ASource) override;
  void WriteToFiler(TWriter& AWriter) const override;
  void ReadFromFiler(TReader& AReader) override;

  void AddParamInfos(TQVRParamList& AList) const override;
  void SetParamBool(const String& AName, bool AValue) override;
  void SetParamFloat(const String& AName, Single AValue) override;
  bool GetParamBool(const String& AName) override;
  Single GetParamFloat(const String& AName) override;
  // Missing keys take the fixed defaults, not the current values.
  bool LoadFromParser(TQVRParserStruct* AStruct) override;
  bool SaveToParser(TQVRParserStruct* AStruct) override;

  bool HasBatchRender() const override { return true; }
  void PreRender(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci) override;
  void PostRender(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci) override;
  void BatchPostRender(TQVRRenderContextInfo& ARci) override;
  void PoolPreRender(TQVRRenderContextInfo& ARci) override;
  void PoolPostRender(TQVRRenderContextInfo& ARci) override;

  // The alpha of the window that applies at animation progress AProgress; false when none does.
  bool WindowAlpha(Single AProgress, Single& AAlpha) const;

  bool InEnabled = true, OutEnabled = true;
  Single InStartTime = 0, InEndTime = 0.5f, InStartAlpha = 0, InEndAlpha = 1;
  Single OutStartTime = 0.8f, OutEndTime = 1, OutStartAlpha = 1, OutEndAlpha = 0;
  bool ZWrite = false;

private:
  struct TSetting;
  static const TSetting Settings[];
  void BeginFade(TQVRRenderContextInfo& ARci);
  void EndFade(TQVRRenderContextInfo& ARci);
  void SaveDepthMask();
  void RestoreDepthMask() const;
  // The owner's animation progress; false when it is no game object with a non-empty range.
  bool OwnerProgress(Single& AProgress) const;

  bool FSavedDepthMask = true;
  bool FColorMaterialBefore = false;
  bool FFadeActive = false;
};
