// phdr_presets.h - the map's pseudo-HDR presets: named sets of every parameter of the chain and its
// programs, the collection that applies the current one to the chain and blends it every frame by
// the back-light factor (two-sided presets) and towards the preset of the light pattern being
// blended to, its presets file and its index in the map file. The map owns the collection; the
// chain, the light shader and the light patterns are references. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "qvrbase/core/vector_types.h"
#include "rtl/destroy_hooks.h"

class TQVRLibMaterial;
class TQVRParserEx;
class TQVRParserStruct;
class TStream;
class TXLightPatterns;
class TXLightShader;
class TXPHDR;

// The most blur passes a preset may ask for: a presets file asking for a million would hang every frame.
inline constexpr Integer cMaxPHDRPasses = 64;

// The numbers of a preset: what the two-sided and pattern blends interpolate.
struct TXPHDRNumbers
{
  Single BlurOffset = 0.00390625f;
  Integer BlurNumPasses = 5, HDRNumPasses = 5;
  Single ContrastBright = 1, ContrastSaturate = 1, ContrastContrast = 1;
  Single ContrastAvgLumR = 0.5f, ContrastAvgLumG = 0.5f, ContrastAvgLumB = 0.5f;
  Single ContrastAfterBlur = 0;
  Single ContrastVignetteInner = 2, ContrastVignetteOuter = 2, ContrastVignetteAdjust = 1;
  Single TMBlurOpacity = 0.4f, TMHDRIntencity = 0.7f;
  TVector4f TMMulColor{1, 1, 1, 1};
  Single TMBrightMax = 0.7f;
  Single FocalLength = 0, FocalDNear = 0, FocalDFar = 0;
  TVector4f HDRFilterColor{0.125f, 0, 1, 1};
  Single HDRFilterStart = 0, HDRFilterEnd = 1, HDRSmoothStart = 0.5f, HDRSmoothEnd = 1;
  Single GammaFade = 1;
};

// A + (B - A) * AT for every number; the pass counts rounded to the nearest, halves to even.
TXPHDRNumbers XLerpPHDRNumbers(const TXPHDRNumbers& A, const TXPHDRNumbers& B, Single AT);

class TXPHDRItem : public TXPHDRNumbers
{
public:
  TXPHDRItem() = default;
  ~TXPHDRItem() { OnDestroy.RunAll(); }
  TXPHDRItem(const TXPHDRItem&) = delete;
  TXPHDRItem& operator=(const TXPHDRItem&) = delete;
  // The windows that edit the preset hear of its end.
  TDestroyHooks OnDestroy;

  String Name = "PHDRDefName";
  bool Enabled = true;
  bool DOFEnable = false;                      // stored only
  bool ContrastEnabled = false;
  bool TwoSideHDREnabled = false;
  Integer SecondHDRIndex = -1;
  bool GammaEnabled = false;
  const String& GammaTexName() const { return FGammaTexName; }
  // Also forgets the resolved material.
  void SetGammaTexName(const String& AValue);
  TQVRLibMaterial* GammaMaterial() const { return FGammaMaterial; }

  // The keys in file order; a missing key reads its default ("HDRDefName", focal values 128, 256,
  // 256). Pass counts are held within 0..cMaxPHDRPasses. nullptr: nothing.
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;

  // Everything the preset sets on the chain and its programs; depth of field values only with
  // AWithDOF. Nothing for a nil chain.
  void ApplyTo(TXPHDR* AChain, bool AWithDOF);
  // The values for the back-light factor AX between this preset and its second preset; nothing
  // unless two-sided with a second preset other than this one in ACollection.
  void ApplyTwoSided(TXPHDR* AChain, const class TXPHDRCollection& ACollection, bool AWithDOF, Single AX);
  // This preset's and AOther's values for AX, blended by AB (a light-pattern blend).
  void ApplyBlended(TXPHDR* AChain, const TXPHDRCollection& ACollection, TXPHDRItem* AOther, bool AWithDOF, Single AB,
                    Single AX);
  // The numbers for the back-light factor AX: blended with the second preset when two-sided.
  TXPHDRNumbers Effective(const TXPHDRCollection& ACollection, Single AX) const;
  // The colour-curve material from the chain's library, resolved once; an unknown name is cleared.
  TQVRLibMaterial* ResolveGamma(TXPHDR* AChain);
  // The second preset when two-sided and valid, else nullptr.
  const TXPHDRItem* TwoSidedPartner(const TXPHDRCollection& ACollection) const;

private:
  String FGammaTexName;
  TQVRLibMaterial* FGammaMaterial = nullptr;   // not owned; of the chain's library
};

class TXPHDRCollection
{
public:
  TXPHDRCollection();
  ~TXPHDRCollection();
  TXPHDRCollection(const TXPHDRCollection&) = delete;
  TXPHDRCollection& operator=(const TXPHDRCollection&) = delete;

  Integer CurrentHDRIndex() const { return FCurrentHDRIndex; }
  // A preset at AIndex is applied (with depth of field) and becomes current; anything else switches
  // the chain off and stores -1.
  void SetCurrentHDRIndex(Integer AIndex);
  void ReapplyCurrentPreset() { SetCurrentHDRIndex(FCurrentHDRIndex); }
  TXPHDR* HDR() const { return FHDR; }
  // Applies the current preset to the new chain.
  void SetHDR(TXPHDR* AValue);
  TXLightShader* LightShader() const { return FLightShader; }
  void SetLightShader(TXLightShader* AValue) { FLightShader = AValue; }
  TXLightPatterns* LightPatterns() const { return FLightPatterns; }
  void SetLightPatterns(TXLightPatterns* AValue) { FLightPatterns = AValue; }

  TXPHDRItem* AddPreset();
  void ClearPresets();
  Integer GetPresetCount() const { return Integer(FItems.size()); }
  TXPHDRItem* GetPreset(Integer AIndex) const;   // nullptr outside 0 .. count - 1
  TXPHDRItem* GetPresetItem(Integer AIndex) const { return GetPreset(AIndex); }
  // Nothing for an invalid index. Indices above the deleted one move down by one wherever they are
  // kept (the current index, every second index); references to the deleted preset become -1, and
  // when it was current the chain switches off.
  // Why: without the shift, the current preset and every second preset would point at another preset
  // after a deletion, and be saved so.
  void DeletePreset(Integer AIndex);

  // Every frame: with AWithDOF the presets' depth of field applies; AX is the back-light factor,
  // or PinnedBackLight while one is set (tools show one side of a two-sided preset).
  void UpdateCurrentPreset(bool AWithDOF, Single AX);
  std::optional<Single> PinnedBackLight;
  // The camera's dynamic depth of field, into the tone map and the presets in use.
  void SetDOFValues(Single ALength, Single ANear, Single AFar);

  const String& FileName() const { return FFileName; }
  // Appends the file's presets and selects its "CurrentHDRIndex"; a missing file or one without
  // sections loads nothing (false).
  bool LoadFromFile(const String& AFileName);
  bool LoadFromDocument(const TQVRParserEx& ADocument);
  bool SaveToFile(const String& AFileName) const;
  void SaveToDocument(TQVRParserEx& ADocument) const;
  // The map record: the int32 current index. nullptr: nothing.
  void SaveToMapStream(TStream* AStream) const;
  void LoadFromMapStream(TStream* AStream);

private:
  std::vector<std::unique_ptr<TXPHDRItem>> FItems;
  Integer FCurrentHDRIndex = -1;
  TXPHDR* FHDR = nullptr;                      // not owned
  TXLightShader* FLightShader = nullptr;       // not owned
  TXLightPatterns* FLightPatterns = nullptr;   // not owned
  String FFileName;
};
