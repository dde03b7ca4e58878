// textures.h - the colour object and the texture: a GL texture made from a texture image with its
// filters, wrapping, format, compression, anisotropy, environment and coordinate generation,
// uploaded again at the next GetHandle after any change, and its keys in property trees.
// Main thread; the GL operations need the current context.
#pragma once

#include <functional>
#include <memory>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/vector_types.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/texture_images.h"

class TQVRParserStruct;
class TQVRTextureHandle;
class TQVRLibMaterial;
struct TQVRRenderContextInfo;

// An RGBA colour of four singles that reports its changes to its owner.
class TQVRColor : public TQVRUpdateAbleObject
{
public:
  explicit TQVRColor(TPersistent* AOwner);                    // (0, 0, 0, 1)
  TQVRColor(TPersistent* AOwner, const TVector4f& AColor, std::function<void(TQVRUpdateAbleObject*)> AOnChange = {});
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  // An owner that is a scene object has its structure marked changed first; then the owner's report.
  void ReportChange(TPersistent* ASender) override;
  // "Color": the 16 bytes of red, green, blue and alpha.
  void DefineProperties(TFiler& AFiler) override;
  Single Red() const { return FColor.X; }
  Single Green() const { return FColor.Y; }
  Single Blue() const { return FColor.Z; }
  Single Alpha() const { return FColor.W; }
  void SetRed(Single AValue);
  void SetGreen(Single AValue);
  void SetBlue(Single AValue);
  void SetAlpha(Single AValue);
  const TVector4f& Color() const { return FColor; }
  void Initialize(const TVector4f& AColor) { FColor = AColor; }   // no report
  void SetColor(const TVector4f& AColor);
  void SetRGBA(Single ARed, Single AGreen, Single ABlue, Single AAlpha);
  const Single* GetColorPtr() const { return &FColor.X; }
  String GetAsString() const;   // "(r; g; b; a)"
  String AsString() const { return GetAsString(); }

private:
  void SetComponent(Single& AField, Single AValue);
  TVector4f FColor{0, 0, 0, 1};
};

TVector4f ConvertWinColor(TColor AColor, Single AAlpha = 1);
TColor ConvertColorVector(const TVector4f& AColor);

enum TQVRTextureMode { tmDecal, tmModulate, tmBlend, tmReplace };
enum TQVRTextureWrap { twBoth, twNone, twVertical, twHorizontal };
enum TQVRTextureFormat
{
  tfDefault, tfRGB, tfRGBA, tfRGB16, tfRGBA16, tfAlpha, tfLuminance, tfLuminanceAlpha, tfIntensity, tfDepth,
  tfDepth16, tfDepth24, tfNormalMap, tfRGBAFloat16, tfRGBAFloat32
};
enum TQVRTextureCompression { tcDefault, tcNone, tcStandard, tcHighQuality, tcHighSpeed };
enum TQVRTextureFilteringQuality { tfNone, tfIsotropic, tfAnisotropic, tfAnisotropic4x, tfAnisotropic8x, tfAnisotropic16x };
enum TQVRTextureImageAlpha
{
  tiaDefault, tiaAlphaFromIntensity, tiaSuperBlackTransparent, tiaLuminance, tiaLuminanceSqrt, tiaOpaque,
  tiaTopLeftPointColorTransparent, tiaInverseLuminance, tiaInverseLuminanceSqrt
};
enum TQVRTextureMappingMode
{
  tmmUser, tmmObjectLinear, tmmEyeLinear, tmmSphere, tmmCubeMapReflection, tmmCubeMapNormal, tmmCubeMapLight0,
  tmmEyePlane, tmmCubeMapCamera
};

// The value names the texture keys store.
extern const char* const TextureModeNames[4];
extern const char* const TextureWrapNames[4];
extern const char* const TextureFormatNames[15];
extern const char* const TextureCompressionNames[5];
extern const char* const TextureFilteringQualityNames[6];
// The anisotropy a filtering quality asks for: 0 for tfNone, then 1, 2, 4, 8, 16.
Integer TextureAnisotropyLevel(TQVRTextureFilteringQuality AQuality);
// Sets the bound texture's maximum anisotropy on ATarget to the quality's level, capped at the
// driver's maximum; nothing without anisotropic filtering, with a maximum of 0 or for tfNone.
void ApplyTextureAnisotropy(Cardinal ATarget, TQVRTextureFilteringQuality AQuality);
extern const char* const MinFilterNames[6];
extern const char* const MagFilterNames[2];
extern const char* const TextureImageAlphaNames[9];
extern const char* const TextureMappingModeNames[9];

class TQVRTexture : public TQVRUpdateAbleObject
{
public:
  explicit TQVRTexture(TPersistent* AOwner);
  ~TQVRTexture() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  void Assign(const TPersistent* ASource) override;
  // A texture-ex item owner's material reports first.
  void ReportChange(TPersistent* ASender) override;
  void NotifyImageChange();
  void NotifyParamsChange();

  TQVRTextureImage* Image() const { return FImage.get(); }
  void SetImage(const TQVRTextureImage* AImage);
  String ImageClassName() const { return FImage->ClassName(); }
  void SetImageClassName(const String& AName);
  TQVRTextureImageAlpha ImageAlpha() const { return FImageAlpha; }
  void SetImageAlpha(TQVRTextureImageAlpha AValue);
  Single ImageBrightness() const { return FImageBrightness; }
  void SetImageBrightness(Single AValue);
  Single ImageGamma() const { return FImageGamma; }
  void SetImageGamma(Single AValue);
  TQVRMagFilter MagFilter() const { return FMagFilter; }
  void SetMagFilter(TQVRMagFilter AValue);
  TQVRMinFilter MinFilter() const { return FMinFilter; }
  void SetMinFilter(TQVRMinFilter AValue);
  TQVRTextureMode TextureMode() const { return FTextureMode; }
  void SetTextureMode(TQVRTextureMode AValue);
  TQVRTextureWrap TextureWrap() const { return FTextureWrap; }
  void SetTextureWrap(TQVRTextureWrap AValue);
  TQVRTextureFormat TextureFormat() const { return FTextureFormat; }
  void SetTextureFormat(TQVRTextureFormat AValue);
  TQVRTextureCompression Compression() const { return FCompression; }
  void SetCompression(TQVRTextureCompression AValue);
  TQVRTextureFilteringQuality FilteringQuality() const { return FFilteringQuality; }
  void SetFilteringQuality(TQVRTextureFilteringQuality AValue);
  TQVRTextureMappingMode MappingMode() const { return FMappingMode; }
  void SetMappingMode(TQVRTextureMappingMode AValue);
  TQVRCoordinates4* MappingSCoordinates();
  TQVRCoordinates4* MappingTCoordinates();
  TQVRCoordinates4* MappingRCoordinates();
  TQVRCoordinates4* MappingQCoordinates();
  void SetMappingSCoordinates(const TQVRCoordinates4* AValue) { MappingSCoordinates()->Assign(AValue); }
  void SetMappingTCoordinates(const TQVRCoordinates4* AValue) { MappingTCoordinates()->Assign(AValue); }
  bool Disabled() const { return FDisabled; }
  void SetDisabled(bool AValue);
  bool IsEnabled() const { return !FDisabled; }
  void SetEnabled(bool AValue) { SetDisabled(!AValue); }
  TQVRColor* EnvColor() const { return FEnvColor.get(); }
  void SetEnvColor(const TQVRColor* AValue);
  Single NormalMapScale() const { return FNormalMapScale; }
  void SetNormalMapScale(Single AValue);

  bool IsHandleAllocated() const;
  TQVRTextureHandle* Handle() const { return FHandle.get(); }
  void FreeGLHandles();
  bool IsFloatFormat() const { return FTextureFormat == tfRGBAFloat16 || FTextureFormat == tfRGBAFloat32; }
  bool IsDepthFormat() const { return FTextureFormat == tfDepth || FTextureFormat == tfDepth16 || FTextureFormat == tfDepth24; }
  bool IsMipmapFilter() const { return FMinFilter != miNearest && FMinFilter != miLinear; }
  bool HasCompressedImage();
  Cardinal GetInternalFormat() const;
  bool ImageChanged() const { return FImageChanged; }
  bool ParamsChanged() const { return FParamsChanged; }
  void SetImageChangedFlag() { FImageChanged = true; }
  Integer CompressedImageSize() const { return FCompressedSize; }
  Integer UploadedWidth() const { return FUploadedWidth; }
  Integer UploadedHeight() const { return FUploadedHeight; }

  // Uploads when needed and returns the GL name.
  virtual Cardinal GetHandle();
  virtual void UploadImage(Cardinal ATarget);
  virtual void SetupParameters(Cardinal ATarget);

  void Apply(TQVRRenderContextInfo& ARci);
  void Revert(TQVRRenderContextInfo& ARci);
  // AUnitNumber counts from 1; AMatrixSource: its texture matrix on that unit (may be nullptr).
  void ApplyToUnit(Integer AUnitNumber, TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMatrixSource);
  void RevertFromUnit(Integer AUnitNumber, TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMatrixSource);
  void ApplyAsSecondTexture(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMatrixSource) { ApplyToUnit(2, ARci, AMatrixSource); }
  void RevertAsSecondTexture(TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMatrixSource) { RevertFromUnit(2, ARci, AMatrixSource); }
  void ApplyMappingMode();
  void RevertMappingMode();

  // A nil node only sets Disabled and gives false.
  bool LoadFromParserStruct(TQVRParserStruct* ANode);
  bool SaveToParserStruct(TQVRParserStruct* ANode);

  TTextureNeededEvent OnTextureNeeded;
  std::function<void(TQVRTexture* ATexture, Cardinal ATarget)> OnUploadImage;

private:
  void HookImage();
  void ApplyCubeMapMatrix(TQVRRenderContextInfo& ARci);
  void BindTarget(Cardinal ATarget, TQVRRenderContextInfo& ARci, Integer AUnit, bool ADirectEnable);

  std::unique_ptr<TQVRTextureHandle> FHandle;
  TQVRTextureMode FTextureMode = tmDecal;
  TQVRTextureWrap FTextureWrap = twBoth;
  TQVRTextureFormat FTextureFormat = tfDefault;
  TQVRMinFilter FMinFilter = miLinearMipmapLinear;
  TQVRMagFilter FMagFilter = maLinear;
  bool FImageChanged = true;
  bool FParamsChanged = true;
  bool FDisabled = true;
  std::unique_ptr<TQVRTextureImage> FImage;
  TQVRTextureImageAlpha FImageAlpha = tiaDefault;
  Single FImageBrightness = 1;
  Single FImageGamma = 1;
  TQVRTextureMappingMode FMappingMode = tmmUser;
  std::unique_ptr<TQVRCoordinates4> FMapS, FMapT, FMapR, FMapQ;
  TQVRTextureCompression FCompression = tcDefault;
  Integer FCompressedSize = -1;
  TQVRTextureFilteringQuality FFilteringQuality = tfIsotropic;
  Integer FUploadedWidth = 0;
  Integer FUploadedHeight = 0;
  std::unique_ptr<TQVRColor> FEnvColor;
  Single FNormalMapScale = 0.125f;
};
