// lens_flare.h - the glare of a bright light in screen space: the procedural flare draws a glow
// disc, a ring, streaks, rays and secondary discs from five colour gradients; the textured flare
// draws the same elements as images. Both are scene objects at the light's place, drawn in two
// passes a frame: the glow pass (RenderFlare, called by the owner after the world, which also tests
// whether the light is hidden) and the object pass (DrawGeometry), which fades the drawn size in or
// out by that test. The flare owns its gradients, images and query handle. Main thread.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "qvrbase/scene/scene_objects.h"

class TQVRColor;
class TQVROcclusionQueryHandle;
class TQVRParserStruct;
class TQVRTexture;
class TQVRTextureHandle;

enum TFlareElement : Byte { feGlow, feRing, feStreaks, feRays, feSecondaries };
using TFlareElements = Byte;                   // bit i for element i
inline constexpr TFlareElements cAllFlareElements = 0x1F;
constexpr bool HasFlareElement(TFlareElements ASet, TFlareElement A) { return (ASet & (1u << A)) != 0; }

class TQVRFlareGradient : public TQVRUpdateAbleObject
{
public:
  explicit TQVRFlareGradient(TPersistent* AOwner);
  TQVRFlareGradient(TPersistent* AOwner, const TVector4f& AFrom, const TVector4f& ATo);
  ~TQVRFlareGradient() override;
  void Assign(const TPersistent* ASource) override;
  TQVRColor* FromColor() const { return FFrom.get(); }
  TQVRColor* ToColor() const { return FTo.get(); }
  // Both colours from A towards B at AT, per component.
  void BlendBetween(const TQVRFlareGradient& A, const TQVRFlareGradient& B, Single AT);
  // "fromcolor" and "tocolor" with children Red, Green, Blue, Alpha; white for a missing key.
  void LoadFromParserStruct(const TQVRParserStruct* ANode);
  void SaveToParserStruct(TQVRParserStruct* ANode) const;

private:
  std::unique_ptr<TQVRColor> FFrom, FTo;
};

// Where the light falls on the screen this frame, and how the flare is drawn there.
struct TQVRFlareScreen
{
  bool InFront = false;
  TVector4f Window{};                          // gluProject's window point
  Single CX = 0, CY = 0;                       // pixels from the viewport centre
  Integer Width = 0, Height = 0;
};

class TQVRLensFlare : public TQVRBaseSceneObject
{
public:
  explicit TQVRLensFlare(TComponent* AOwner = nullptr);
  ~TQVRLensFlare() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  void Advance(const TQVRProgressTimes& ATimes) override;
  // The object pass: the drawn size follows the last test, then ring, streaks and rays.
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  // The glow pass: projection, the occlusion test, glow and secondaries.
  void RenderFlare(TQVRRenderContextInfo& ARci);
  // Every property from A towards B at AT (integers rounded halves to even; Booleans by rounding
  // their 0 and 1; the elements of B above 0.5).
  void BlendBetween(const TQVRLensFlare& A, const TQVRLensFlare& B, Single AT);

  TQVRFlareGradient* GlowGradient() const { return FGradients[0].get(); }
  TQVRFlareGradient* RingGradient() const { return FGradients[1].get(); }
  TQVRFlareGradient* StreaksGradient() const { return FGradients[2].get(); }
  TQVRFlareGradient* RaysGradient() const { return FGradients[3].get(); }
  TQVRFlareGradient* SecondariesGradient() const { return FGradients[4].get(); }

  Integer Size() const { return FSize; }
  void SetSize(Integer AValue);
  Integer Seed() const { return FSeed; }
  void SetSeed(Integer AValue);
  Single Squeeze() const { return FSqueeze; }
  void SetSqueeze(Single AValue);
  Integer NumStreaks() const { return FNumStreaks; }
  void SetNumStreaks(Integer AValue);
  Single StreakWidth() const { return FStreakWidth; }
  void SetStreakWidth(Single AValue);
  Single StreakAngle() const { return FStreakAngle; }
  void SetStreakAngle(Single AValue);
  Integer NumSecs() const { return FNumSecs; }
  void SetNumSecs(Integer AValue);
  Integer Resolution() const { return FResolution; }
  // Rebuilds both tables on a change; at least 1.
  void SetResolution(Integer AValue);
  bool AutoZTest() const { return FAutoZTest; }
  void SetAutoZTest(bool AValue);
  TFlareElements Elements() const { return FElements; }
  void SetElements(TFlareElements AValue);
  bool Dynamic = true;                         // fade and occlusion query
  bool FlareIsNotOccluded() const { return FNotOccluded; }
  void SetFlareIsNotOccluded(bool AValue) { FNotOccluded = AValue; }
  Single DrawnSize() const { return FCurrSize; }
  bool InFront() const { return FInFront; }
  // The entries of the disc table (Resolution) and the rays table (20 x Resolution).
  Integer DiscTableSize() const { return Integer(FCos.size()); }
  Integer RaysTableSize() const { return Integer(FRaysCos.size()); }
  // Lines the last object pass drew as streaks (for tests).
  Integer LastStreakCount() const { return FLastStreaks; }

  // The point whose render event draws the rays once into a texture, which the object pass then
  // draws as one quad; without a point the rays are lines every frame. The point is not owned: it
  // drops the flare when it goes, and the flare leaves it when it goes first.
  TQVRRenderPoint* PreRenderPoint() const { return FPreRenderPoint; }
  void SetPreRenderPoint(TQVRRenderPoint* AValue);
  // The GL name of the rays texture; 0 until the first pre-render event made it.
  Cardinal RaysTexture() const;

private:
  void PreRenderEvent(TQVRBaseSceneObject* ASender, TQVRRenderContextInfo& ARci);
  void PreRenderPointFreed(TQVRBaseSceneObject* ASender);
  void PreRenderRaysTexture(TQVRRenderContextInfo& ARci);
  void BuildTables();
  void RenderGlow(const TQVRFlareScreen& AScreen);
  void RenderSecondaries(const TQVRFlareScreen& AScreen);
  void RenderStreaks(const TQVRFlareScreen& AScreen);
  void RenderRays(const TQVRFlareScreen& AScreen);
  // The rays as lines of up to 1.5 x ASize around the screen point.
  void DrawRayLines(const TQVRFlareScreen& AScreen, Single ASize);
  void RenderRing(const TQVRFlareScreen& AScreen);

  std::array<std::unique_ptr<TQVRFlareGradient>, 5> FGradients;
  Integer FSize = 50;
  Single FCurrSize = 0;
  Single FDeltaTime = 0;
  Integer FSeed = 1465;
  Single FSqueeze = 1;
  Integer FNumStreaks = 4;
  Single FStreakWidth = 2;
  Single FStreakAngle = 0;
  Integer FNumSecs = 8;
  Integer FResolution = 64;
  bool FAutoZTest = true;
  TFlareElements FElements = cAllFlareElements;
  std::vector<Single> FCos, FSin, FRaysCos, FRaysSin;
  std::unique_ptr<TQVROcclusionQueryHandle> FQuery;
  bool FNotOccluded = true;
  bool FInFront = false;
  Integer FLastStreaks = 0;
  TQVRRenderPoint* FPreRenderPoint = nullptr;  // not owned
  std::unique_ptr<TQVRTextureHandle> FRaysTexture;
};

class TQVRTextureLensFlare : public TQVRBaseSceneObject
{
public:
  explicit TQVRTextureLensFlare(TComponent* AOwner = nullptr);
  ~TQVRTextureLensFlare() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  void Advance(const TQVRProgressTimes& ATimes) override;
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  void RenderFlare(TQVRRenderContextInfo& ARci);
  // The numbers and Booleans as the procedural flare blends them; the images of B when asked and
  // AT rounds to 1, else of A.
  void BlendBetween(const TQVRTextureLensFlare& A, const TQVRTextureLensFlare& B, bool ASwitchImages, Single AT);
  // Uploads every enabled image that has a picture.
  void PrepareTextures();

  // The images, in this order: secondaries, Sec0 .. Sec5, rays, ring, glow, second glow.
  enum TImage : Byte { imSecondaries, imSec0, imSec1, imSec2, imSec3, imSec4, imSec5, imRays, imRing, imGlow, imGlowSec };
  TQVRTexture* Image(TImage AImage) const { return FImages[AImage].get(); }
  void SetImage(TImage AImage, const TQVRTexture* AValue);
  // The picture file as the image, enabled; false (the image unchanged) when the file is missing.
  bool LoadImageFromFile(TImage AImage, const String& AFileName);

  Integer InterpTime = 200;                    // milliseconds of the fade
  Integer Size() const { return FSize; }
  // Also the drawn size.
  void SetSize(Integer AValue);
  Integer NumSecs() const { return FNumSecs; }
  void SetNumSecs(Integer AValue);
  bool AutoZTest() const { return FAutoZTest; }
  void SetAutoZTest(bool AValue);
  Integer Seed() const { return FSeed; }
  void SetSeed(Integer AValue);
  // Scales, multipliers and offsets, blended as a block.
  struct TPlacement
  {
    Single GlowScaleX = 1, GlowScaleY = 1, GlowSecScaleX = 1, GlowSecScaleY = 1, RaysScaleX = 1, RaysScaleY = 1,
           RingScaleX = 1, RingScaleY = 1, RingMulX = 1.1f, RingMulY = 1.1f, SecondariesScaleX = 1, SecondariesScaleY = 1,
           OffsetX = 0, OffsetY = 0;
    std::array<Single, 6> SecScaleX{1, 1, 1, 1, 1, 1}, SecScaleY{1, 1, 1, 1, 1, 1};
    std::array<Single, 6> SecMulX{1.15f, 1.2f, 1.25f, 1.3f, 1.35f, 1.4f}, SecMulY{1.15f, 1.2f, 1.25f, 1.3f, 1.35f, 1.4f};
  } Placement;
  Single DrawnSize() const { return FCurrSize; }
  bool NotOccluded() const { return FNotOccluded; }
  bool InFront() const { return FInFront; }

private:
  bool Drawable(TImage AImage) const;
  void DrawImage(TImage AImage, Single ACX, Single ACY, Single AHalfW, Single AHalfH);

  std::array<std::unique_ptr<TQVRTexture>, 11> FImages;
  std::unique_ptr<TQVROcclusionQueryHandle> FQuery;
  Integer FSize = 50;
  Single FCurrSize = 50;
  Integer FNumSecs = 8;
  bool FAutoZTest = true;
  Double FDeltaTime = 0;
  Integer FSeed = 0;
  bool FNotOccluded = false;
  bool FInFront = false;
};
