// textures.cpp - colours, texture parameters, the upload, binding on texture units and the keys.
#include "qvrbase/scene/textures.h"

#include <cmath>

#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/platform_routines.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/scene/base_scene_object.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/graphic_formats.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/multitexture.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/filer.h"
#include "rtl/format.h"
#include "rtl/numbers.h"

// Turns image data and sampling settings into OpenGL textures, binds them for drawing and converts
// colours between vectors, system colours, text and streams. Texture setters raise either an image
// flag or a parameter flag; GetHandle tests both, and when one is set it binds the name, sets the
// parameters and uploads the pixels again. Apply and ApplyToUnit obtain the name through
// GetHandle, then set the environment mode, the texture matrix and coordinate generation; Revert
// and RevertFromUnit undo this after drawing. The keys of a parser node are written and read
// through the same name tables, so both directions share their spelling and order.
const char* const TextureModeNames[4] = {"tmDecal", "tmModulate", "tmBlend", "tmReplace"};
// A name's position in these tables is the numeric value of its enumerator. The tables serve the
// published properties, the parser keys and, by direct indexing, the save code, so inserting or
// reordering a word changes what a stored name means.
const char* const TextureWrapNames[4] = {"twBoth", "twNone", "twVertical", "twHorizontal"};
// The two format tables in GetInternalFormat use this same order, so a new format needs an entry
// at the same position in all three.
const char* const TextureFormatNames[15] = {"tfDefault", "tfRGB", "tfRGBA", "tfRGB16", "tfRGBA16",
                                            "tfAlpha", "tfLuminance", "tfLuminanceAlpha", "tfIntensity", "tfDepth",
                                            "tfDepth16", "tfDepth24", "tfNormalMap", "tfRGBAFloat16", "tfRGBAFloat32"};
const char* const TextureCompressionNames[5] = {"tcDefault", "tcNone", "tcStandard", "tcHighQuality", "tcHighSpeed"};
// Shares its order with the Levels table in TextureAnisotropyLevel.
const char* const TextureFilteringQualityNames[6] = {"tfNone", "tfIsotropic", "tfAnisotropic",
                                                     "tfAnisotropic4x", "tfAnisotropic8x", "tfAnisotropic16x"};
// SetupParameters translates by the same index through its MinFilters table; index 3, for
// instance, is miLinearMipmapNearest here and GL_LINEAR_MIPMAP_NEAREST there.
const char* const MinFilterNames[6] = {"miNearest", "miLinear", "miNearestMipmapNearest", "miLinearMipmapNearest",
                                       "miNearestMipmapLinear", "miLinearMipmapLinear"};
const char* const MagFilterNames[2] = {"maNearest", "maLinear"};
const char* const TextureImageAlphaNames[9] = {"tiaDefault", "tiaAlphaFromIntensity", "tiaSuperBlackTransparent",
                                               "tiaLuminance", "tiaLuminanceSqrt", "tiaOpaque",
                                               "tiaTopLeftPointColorTransparent", "tiaInverseLuminance",
                                               "tiaInverseLuminanceSqrt"};
const char* const TextureMappingModeNames[9] = {"tmmUser", "tmmObjectLinear", "tmmEyeLinear", "tmmSphere",
                                                "tmmCubeMapReflection", "tmmCubeMapNormal", "tmmCubeMapLight0",
                                                "tmmEyePlane", "tmmCubeMapCamera"};

namespace {

// The index is the face number given to Picture and FaceFileName, so index 1 pairs PictureNX with
// face 1 both when saving and when loading.
const char* const CubeFaceKeys[6] = {"PicturePX", "PictureNX", "PicturePY", "PictureNY", "PicturePZ", "PictureNZ"};

// Decides in both the save and the load code whether six face keys or the single image key are
// used; a new cube mode has to be added here to keep the two in step.
bool TextureIsCubeMapMode(TQVRTextureMappingMode AMode)
{
  return AMode == tmmCubeMapReflection || AMode == tmmCubeMapNormal || AMode == tmmCubeMapLight0 ||
         AMode == tmmCubeMapCamera;
}

// Reads an enumeration key by name; a missing key or an unknown word keeps ACurrent.
template <size_t N>
int TextureReadEnum(TQVRParserStruct* ANode, const char* AKey, const char* const (&ANames)[N], int ACurrent)
{
  // Separates a missing key from an unreadable word: the first returns here, the second falls back
  // through the last argument of EnumIndexOfName.
  if (!ANode->FindKey(AKey))
    return ACurrent;
  return EnumIndexOfName(std::span<const char* const>(ANames, N), ANode->GetValue(AKey), ACurrent);
}

// For a pure rotation the transpose is also the inverse, which is how ApplyCubeMapMatrix gets an
// inverse view rotation without a general inversion.
TMatrix4f TextureTransposed(const TMatrix4f& M)
{
  TMatrix4f R;
  for (int I = 0; I < 4; ++I)
    for (int J = 0; J < 4; ++J)
      R[I][J] = M[J][I];
  return R;
}

// The rotation part orthonormalised (the columns of the upper 3 x 3), no translation.
TMatrix4f TextureOrthonormal(const TMatrix4f& M)
{
  TMatrix4f R = M;
  Mat4NormalizeInPlace(R);
  return R;
}

// Replaces the current matrix of whichever matrix mode is active, so the caller selects GL_TEXTURE
// first. OpenGL copies the sixteen values during the call, which lets T be a local.
void TextureLoadTransposed(const TMatrix4f& M)
{
  const TMatrix4f T = TextureTransposed(M);
  glLoadMatrixf(&T[0].X);
}

}  // namespace

// Maps the quality to a sample count by table position, so tfAnisotropic gives 2 and
// tfAnisotropic8x gives 8. There is no range check; the value must be one of the six enumerators.
Integer TextureAnisotropyLevel(TQVRTextureFilteringQuality AQuality)
{
  static const Integer Levels[6] = {0, 1, 2, 4, 8, 16};
  return Levels[AQuality];
}

// Acts on the texture currently bound to ATarget, so it must follow the bind. With tfNone the
// parameter is left untouched rather than set to 1.
void ApplyTextureAnisotropy(Cardinal ATarget, TQVRTextureFilteringQuality AQuality)
{
  if (!GL_EXT_texture_filter_anisotropic || !(MaxTextureAnisotropy > 0) || AQuality == tfNone)
    return;
  // The request is capped at the driver's limit: tfAnisotropic16x asks for 16, and with a maximum
  // of 8 the value passed on is 8.
  Integer Level = TextureAnisotropyLevel(AQuality);
  if (Level > MaxTextureAnisotropy)
    Level = Integer(Round(MaxTextureAnisotropy));
  glTexParameteri(ATarget, GL_TEXTURE_MAX_ANISOTROPY_EXT, Level);
}

// TQVRColor --------------------------------------------------------------------------------------

TQVRColor::TQVRColor(TPersistent* AOwner) : TQVRUpdateAbleObject(AOwner) {}

// The colour is in place before the callback is attached, so construction itself triggers no
// notification.
TQVRColor::TQVRColor(TPersistent* AOwner, const TVector4f& AColor, std::function<void(TQVRUpdateAbleObject*)> AOnChange)
    : TQVRUpdateAbleObject(AOwner), FColor(AColor)
{
  OnNotifyChange = std::move(AOnChange);
}

// AsString is published without a setter, so it can be shown but not assigned; the four components
// carry the editable value.
const TMetaClass& TQVRColor::StaticClass()
{
  static const TMetaClass M("TQVRColor", &TQVRUpdateAbleObject::StaticClass(), FactoryOf<TQVRColor>(),
                            {FloatProperty<TQVRColor>("Red", &TQVRColor::Red, &TQVRColor::SetRed),
                             FloatProperty<TQVRColor>("Green", &TQVRColor::Green, &TQVRColor::SetGreen),
                             FloatProperty<TQVRColor>("Blue", &TQVRColor::Blue, &TQVRColor::SetBlue),
                             FloatProperty<TQVRColor>("Alpha", &TQVRColor::Alpha, &TQVRColor::SetAlpha),
                             StringProperty<TQVRColor>("AsString", &TQVRColor::AsString, nullptr)});
  return M;
}

// A scene object that owns the colour directly is marked first, then the inherited notification
// runs. Other owners, such as a texture, are reached by the inherited part alone.
void TQVRColor::ReportChange(TPersistent* ASender)
{
  if (auto* Object = dynamic_cast<TQVRBaseSceneObject*>(Owner()))
    Object->MarkStructureChanged();
  TQVRUpdateAbleObject::ReportChange(ASender);
}

void TQVRColor::Assign(const TPersistent* ASource)
{
  // Copies and reports even when both colours are equal, unlike the single component setters.
  // Sources of another type go to the inherited Assign.
  if (auto* Other = dynamic_cast<const TQVRColor*>(ASource)) {
    FColor = Other->FColor;
    ReportChange(this);
    return;
  }
  TQVRUpdateAbleObject::Assign(ASource);
}

// Streams the colour as the raw bytes of the vector, so the layout of TVector4f is part of the
// stored format.
void TQVRColor::DefineProperties(TFiler& AFiler)
{
  TQVRUpdateAbleObject::DefineProperties(AFiler);
  AFiler.DefineBinaryProperty(
      "Color",
      [this](TStream& AStream) {
        // Reads into a local first, so FColor keeps its old value if ReadBuffer throws. The
        // assignment bypasses SetColor, hence loading reports no change here.
        TVector4f Value;
        AStream.ReadBuffer(&Value, sizeof(Value));
        FColor = Value;
      },
      [this](TStream& AStream) { AStream.WriteBuffer(&FColor, sizeof(FColor)); }, true);
}

// AField is a reference into FColor, so the comparison and the write hit the member itself.
// Writing an equal value stays silent, which spares the owner a needless update.
void TQVRColor::SetComponent(Single& AField, Single AValue)
{
  if (AField != AValue) {
    AField = AValue;
    ReportChange(this);
  }
}

void TQVRColor::SetRed(Single AValue) { SetComponent(FColor.X, AValue); }
void TQVRColor::SetGreen(Single AValue) { SetComponent(FColor.Y, AValue); }
void TQVRColor::SetBlue(Single AValue) { SetComponent(FColor.Z, AValue); }
void TQVRColor::SetAlpha(Single AValue) { SetComponent(FColor.W, AValue); }

// Reports without comparing, so a caller that sets the same colour repeatedly causes a
// notification each time.
void TQVRColor::SetColor(const TVector4f& AColor)
{
  FColor = AColor;
  ReportChange(this);
}

void TQVRColor::SetRGBA(Single ARed, Single AGreen, Single ABlue, Single AAlpha)
{
  SetColor(TVector4f{ARed, AGreen, ABlue, AAlpha});
}

// Gives text such as (1; 0.5; 0; 1), with the components in the order red, green, blue, alpha.
String TQVRColor::GetAsString() const
{
  return Format("(%g; %g; %g; %g)", FColor.X, FColor.Y, FColor.Z, FColor.W);
}

// The system colour holds red in its low byte and blue in its third. 0xFF8000 therefore becomes
// red 0, green 128/255 or about 0.502, and blue 1; alpha comes only from the argument.
TVector4f ConvertWinColor(TColor AColor, Single AAlpha)
{
  // A negative colour names a system colour by its low byte.
  const Cardinal C = Cardinal(SysColorToRGB(AColor)) & 0xFFFFFF;
  return TVector4f{Single(C & 0xFF) / 255, Single((C >> 8) & 0xFF) / 255, Single((C >> 16) & 0xFF) / 255, AAlpha};
}

// Reverse of ConvertWinColor for the three colour channels; alpha is dropped. The vector (1, 0.5,
// 0, 1) gives 255, 128 and 0, packed as 0x0080FF.
TColor ConvertColorVector(const TVector4f& AColor)
{
  // Why clamped: a component above 1 or below 0 would spill into the neighbouring channels.
  auto Channel = [](Single V) { return Integer(std::clamp<Int64>(Round(V * 255), 0, 255)); };
  return Channel(AColor.X) | Channel(AColor.Y) << 8 | Channel(AColor.Z) << 16;
}

// TQVRTexture ------------------------------------------------------------------------------------

const TMetaClass& TQVRTexture::StaticClass()
{
  using T = TQVRTexture;
  // Copies the name table into the property's own list and ties it to a default value. The default
  // has to match the field's initial value for a reader to restore an omitted property correctly.
  auto Enum = [](const char* AName, const auto& ANames, auto AGet, auto ASet, Int64 ADefault) {
    return EnumProperty<T>(AName, std::vector<String>(std::begin(ANames), std::end(ANames)), AGet, ASet, ADefault);
  };
  // The accessors create their object on first use and so are not const, while the property getter
  // receives a const texture; the cast bridges the two.
  auto Coordinates = [](const char* AName, TQVRCoordinates4* (T::*AGet)()) {
    return ObjectProperty<T>(AName, [AGet](const T& AT) { return (const_cast<T&>(AT).*AGet)(); }, nullptr);
  };
  static const TMetaClass M(
      "TQVRTexture", &TQVRUpdateAbleObject::StaticClass(), FactoryOf<TQVRTexture>(),
      {[] {
         TPropInfo P = StringProperty<T>("ImageClassName", &T::ImageClassName, &T::SetImageClassName);
         // The constructor already builds a TQVRPersistentImage, so the class name needs storing
         // only when another image class is in use.
         P.Stored = [](const TPersistent& O) { return static_cast<const T&>(O).ImageClassName() != "TQVRPersistentImage"; };
         return P;
       }(),
       ObjectProperty<T>("Image", &T::Image, nullptr),
       Enum("ImageAlpha", TextureImageAlphaNames, &T::ImageAlpha, &T::SetImageAlpha, tiaDefault),
       [] {
         TPropInfo P = FloatProperty<T>("ImageBrightness", &T::ImageBrightness, &T::SetImageBrightness);
         // Brightness and gamma of 1 are neutral, and UploadImage skips the correction for them,
         // so only other values are stored.
         P.Stored = [](const TPersistent& O) { return static_cast<const T&>(O).ImageBrightness() != 1; };
         return P;
       }(),
       [] {
         TPropInfo P = FloatProperty<T>("ImageGamma", &T::ImageGamma, &T::SetImageGamma);
         P.Stored = [](const TPersistent& O) { return static_cast<const T&>(O).ImageGamma() != 1; };
         return P;
       }(),
       Enum("MagFilter", MagFilterNames, &T::MagFilter, &T::SetMagFilter, maLinear),
       Enum("MinFilter", MinFilterNames, &T::MinFilter, &T::SetMinFilter, miLinearMipmapLinear),
       Enum("TextureMode", TextureModeNames, &T::TextureMode, &T::SetTextureMode, tmDecal),
       Enum("TextureWrap", TextureWrapNames, &T::TextureWrap, &T::SetTextureWrap, twBoth),
       Enum("TextureFormat", TextureFormatNames, &T::TextureFormat, &T::SetTextureFormat, tfDefault),
       Enum("Compression", TextureCompressionNames, &T::Compression, &T::SetCompression, tcDefault),
       Enum("FilteringQuality", TextureFilteringQualityNames, &T::FilteringQuality, &T::SetFilteringQuality, tfIsotropic),
       Enum("MappingMode", TextureMappingModeNames, &T::MappingMode, &T::SetMappingMode, tmmUser),
       Coordinates("MappingSCoordinates", &T::MappingSCoordinates),
       Coordinates("MappingTCoordinates", &T::MappingTCoordinates),
       Coordinates("MappingRCoordinates", &T::MappingRCoordinates),
       Coordinates("MappingQCoordinates", &T::MappingQCoordinates),
       BooleanProperty<T>("Disabled", &T::Disabled, &T::SetDisabled, true),
       ObjectProperty<T>("EnvColor", &T::EnvColor, nullptr),
       [] {
         TPropInfo P = FloatProperty<T>("NormalMapScale", &T::NormalMapScale, &T::SetNormalMapScale);
         P.Stored = [](const TPersistent& O) { return static_cast<const T&>(O).NormalMapScale() != 0.125f; };
         return P;
       }()});
  return M;
}

// The image and the environment colour get this texture as their owner, while the handle object
// starts without a requested OpenGL name; GetHandle allocates that on first use. The environment
// colour starts as zero in all four components.
TQVRTexture::TQVRTexture(TPersistent* AOwner)
    : TQVRUpdateAbleObject(AOwner), FHandle(std::make_unique<TQVRTextureHandle>()),
      FImage(std::make_unique<TQVRPersistentImage>(this)), FEnvColor(std::make_unique<TQVRColor>(this, TVector4f{0, 0, 0, 0}))
{
  HookImage();
}

TQVRTexture::~TQVRTexture()
{
  FEnvColor.reset();
  // The OpenGL name is released explicitly while the handle object still exists. A texture that
  // was never used has the name 0 and skips the call.
  if (FHandle && FHandle->Name())
    FHandle->ReleaseName();
  FHandle.reset();
  FImage.reset();
}

// Must run after every replacement of FImage, because the callback lives in the image object and
// vanishes with it. The lambda looks up OnTextureNeeded at call time, so a handler set later on
// the texture still works.
void TQVRTexture::HookImage()
{
  FImage->OnTextureNeeded = [this](TPersistent*, String& AName) {
    if (OnTextureNeeded)
      OnTextureNeeded(FImage.get(), AName);
  };
}

// A texture owned by a multitexture item passes the change to the item's material too, if it has
// one, before the inherited notification.
void TQVRTexture::ReportChange(TPersistent* ASender)
{
  if (auto* Item = dynamic_cast<TQVRTextureExItem*>(Owner()))
    if (Item->Material())
      Item->Material()->ReportChange(this);
  TQVRUpdateAbleObject::ReportChange(ASender);
}

// Marks the pixels as stale and reports; the upload itself waits for the next GetHandle, so
// several changes in a row cost one upload.
void TQVRTexture::NotifyImageChange()
{
  FImageChanged = true;
  ReportChange(this);
}

// Works like NotifyImageChange but with the parameter flag. GetHandle reacts to either flag with
// parameters and upload together, which is why TextureFormat and Compression can use this path
// although they affect the uploaded data.
void TQVRTexture::NotifyParamsChange()
{
  FParamsChanged = true;
  ReportChange(this);
}

// Copies the content of AImage and leaves its ownership with the caller. Null installs an empty
// TQVRPersistentImage, so FImage stays non-null for the methods that use it unchecked.
void TQVRTexture::SetImage(const TQVRTextureImage* AImage)
{
  if (!AImage) {
    FImage = std::make_unique<TQVRPersistentImage>(this);
    HookImage();
    NotifyImageChange();
    return;
  }
  // Assigning the texture's own image would be a copy onto itself and ends without a notification.
  if (AImage == FImage.get())
    return;
  // The image object is rebuilt only when the classes differ, so Assign works between images of
  // one class; a matching image object is reused with its hook intact.
  if (AImage->ClassType() != FImage->ClassType()) {
    FImage = CreateTextureImage(AImage->ClassType(), this);
    HookImage();
  }
  FImage->Assign(AImage);
  NotifyImageChange();
}

// Switching the class installs a new image of that class and discards the old one with its
// content, so callers load the picture afterwards. An empty name or the present class changes
// nothing.
void TQVRTexture::SetImageClassName(const String& AName)
{
  if (AName.empty() || AName == FImage->ClassName())
    return;
  std::unique_ptr<TQVRTextureImage> Image = CreateTextureImage(FindTextureImageClass(AName), this);
  if (!Image)
    return;   // Why: an unknown class name keeps the image instead of leaving the texture without one.
  FImage = std::move(Image);
  HookImage();
  NotifyImageChange();
}

// Generates setters that differ only in the field and the flag they raise. Equal values return
// silently, so setting an unchanged value causes no upload.
#define QVR_TEXTURE_SETTER(Name, Type, Field, Notify) \
  void TQVRTexture::Set##Name(Type AValue)             \
  {                                                    \
    if (AValue != Field) {                             \
      Field = AValue;                                  \
      Notify();                                        \
    }                                                  \
  }
QVR_TEXTURE_SETTER(ImageAlpha, TQVRTextureImageAlpha, FImageAlpha, NotifyImageChange)
QVR_TEXTURE_SETTER(ImageBrightness, Single, FImageBrightness, NotifyImageChange)
QVR_TEXTURE_SETTER(ImageGamma, Single, FImageGamma, NotifyImageChange)
QVR_TEXTURE_SETTER(MagFilter, TQVRMagFilter, FMagFilter, NotifyParamsChange)
QVR_TEXTURE_SETTER(MinFilter, TQVRMinFilter, FMinFilter, NotifyParamsChange)
QVR_TEXTURE_SETTER(TextureMode, TQVRTextureMode, FTextureMode, NotifyParamsChange)
QVR_TEXTURE_SETTER(TextureWrap, TQVRTextureWrap, FTextureWrap, NotifyParamsChange)
QVR_TEXTURE_SETTER(TextureFormat, TQVRTextureFormat, FTextureFormat, NotifyParamsChange)
QVR_TEXTURE_SETTER(Compression, TQVRTextureCompression, FCompression, NotifyParamsChange)
QVR_TEXTURE_SETTER(FilteringQuality, TQVRTextureFilteringQuality, FFilteringQuality, NotifyParamsChange)
#undef QVR_TEXTURE_SETTER

void TQVRTexture::SetEnvColor(const TQVRColor* AValue)
{
  // AValue is dereferenced at once and must not be null; its colour is copied into the texture's
  // own object, so pointers to FEnvColor stay valid.
  FEnvColor->Initialize(AValue->Color());
  NotifyParamsChange();
}

void TQVRTexture::SetNormalMapScale(Single AValue)
{
  if (AValue != FNormalMapScale) {
    FNormalMapScale = AValue;
    // The scale takes part in the upload only for tfNormalMap. For other formats it is just
    // remembered, and a later switch to tfNormalMap raises the parameter flag, which brings the
    // new scale into the next upload.
    if (FTextureFormat == tfNormalMap)
      NotifyImageChange();
  }
}

// The four coordinate objects are created on first request, so a texture without generated
// coordinates need not carry them. Each starts as the unit vector of its own axis, here (1, 0, 0,
// 0), and belongs to the texture; callers must not delete it.
TQVRCoordinates4* TQVRTexture::MappingSCoordinates()
{
  if (!FMapS)
    FMapS = std::make_unique<TQVRCoordinates4>(this, TVector4f{1, 0, 0, 0}, csFree);
  return FMapS.get();
}
TQVRCoordinates4* TQVRTexture::MappingTCoordinates()
{
  if (!FMapT)
    FMapT = std::make_unique<TQVRCoordinates4>(this, TVector4f{0, 1, 0, 0}, csFree);
  return FMapT.get();
}
TQVRCoordinates4* TQVRTexture::MappingRCoordinates()
{
  if (!FMapR)
    FMapR = std::make_unique<TQVRCoordinates4>(this, TVector4f{0, 0, 1, 0}, csFree);
  return FMapR.get();
}
TQVRCoordinates4* TQVRTexture::MappingQCoordinates()
{
  if (!FMapQ)
    FMapQ = std::make_unique<TQVRCoordinates4>(this, TVector4f{0, 0, 0, 1}, csFree);
  return FMapQ.get();
}

// Enabling or disabling alters which textures a material uses, so a material, whether direct owner
// or reached through a multitexture item, gets NotifyTexturesChanged instead of a plain change
// report. A texture without an owner reports through its own ReportChange.
void TQVRTexture::SetDisabled(bool AValue)
{
  if (AValue == FDisabled)
    return;
  FDisabled = AValue;
  if (auto* Material = dynamic_cast<TQVRMaterial*>(Owner()))
    Material->NotifyTexturesChanged();
  else if (auto* Item = dynamic_cast<TQVRTextureExItem*>(Owner())) {
    if (Item->Material())
      Item->Material()->NotifyTexturesChanged();
  } else if (!Owner())
    ReportChange(this);
}

void TQVRTexture::SetMappingMode(TQVRTextureMappingMode AValue)
{
  if (AValue == FMappingMode)
    return;
  // Entering or leaving tmmUser is treated as a change of the material's texture setup; a move
  // between two generated modes, such as tmmSphere to tmmEyeLinear, is an ordinary change report.
  // The old mode is needed here, so this runs before the assignment.
  const bool UserChange = AValue == tmmUser || FMappingMode == tmmUser;
  FMappingMode = AValue;
  if (UserChange) {
    if (auto* Material = dynamic_cast<TQVRMaterial*>(Owner()))
      Material->NotifyTexturesChanged();
  } else
    ReportChange(this);
}

// Accepts another texture, a graphic or a picture; the last two replace only the image content and
// leave the sampling settings alone. Null resets to a disabled texture with an empty image.
void TQVRTexture::Assign(const TPersistent* ASource)
{
  if (!ASource) {
    SetDisabled(true);
    SetImage(nullptr);
    FImageChanged = FParamsChanged = true;
    return;
  }
  if (auto* Other = dynamic_cast<const TQVRTexture*>(ASource)) {
    if (Other == this)
      return;
    FImageAlpha = Other->FImageAlpha;
    FTextureMode = Other->FTextureMode;
    FTextureWrap = Other->FTextureWrap;
    FTextureFormat = Other->FTextureFormat;
    FCompression = Other->FCompression;
    FMinFilter = Other->FMinFilter;
    FMagFilter = Other->FMagFilter;
    FMappingMode = Other->FMappingMode;
    // The fields are written directly and the vectors without notification, so the copy does not
    // report once per setting; SetImage below reports. The cast is needed because the accessor may
    // create the source's vector.
    MappingSCoordinates()->SetVector4NoNotify(const_cast<TQVRTexture*>(Other)->MappingSCoordinates()->AsVector());
    MappingTCoordinates()->SetVector4NoNotify(const_cast<TQVRTexture*>(Other)->MappingTCoordinates()->AsVector());
    FDisabled = Other->FDisabled;
    SetImage(Other->FImage.get());
    FEnvColor->Initialize(Other->FEnvColor->Color());
    FNormalMapScale = Other->FNormalMapScale;
    // Both flags are raised because the settings above bypassed their setters, and without them
    // GetHandle could return the old texture.
    FImageChanged = FParamsChanged = true;
    return;
  }
  if (dynamic_cast<const TGraphic*>(ASource)) {
    FImage->Assign(ASource);
    return;
  }
  if (auto* Picture = dynamic_cast<const TPicture*>(ASource)) {
    FImage->Assign(Picture->Graphic());
    return;
  }
  TQVRUpdateAbleObject::Assign(ASource);
}

bool TQVRTexture::IsHandleAllocated() const { return FHandle->Name() != 0; }

// Drops the OpenGL name but keeps the image and the settings. With both flags set, the next
// GetHandle allocates a new name and uploads again.
void TQVRTexture::FreeGLHandles()
{
  if (FHandle->Name())
    FHandle->ReleaseName();
  FImageChanged = FParamsChanged = true;
  FCompressedSize = -1;
}

bool TQVRTexture::HasCompressedImage()
{
  return FImage->GetCompressedImage(FImage->GetTextureTarget()) != nullptr;
}

// Picks the internal format by table position. For example, tfDefault is first turned into tfRGBA,
// index 2, which gives GL_RGBA8 without compression. Not a pure query: with compression on, it
// also sets a driver hint.
Cardinal TQVRTexture::GetInternalFormat() const
{
  static const Cardinal Uncompressed[15] = {GL_RGBA8, GL_RGB8, GL_RGBA8, 0x8050, 0x8056, 0x803C, 0x8040, 0x8045, 0x804B,
                                            0x1902, 0x81A5, 0x81A6, GL_RGB8, 0x881A, 0x8814};
  static const Cardinal Compressed[15] = {0x84EE, 0x84ED, 0x84EE, 0x84ED, 0x84EE, 0x84E9, 0x84EA, 0x84EB, 0x84EC,
                                          0x1902, 0x81A5, 0x81A6, 0x84ED, 0x881A, 0x8814};
  const TQVRTextureFormat Format = FTextureFormat == tfDefault ? tfRGBA : FTextureFormat;
  TQVRTextureCompression Compression = tcNone;
  // Compression needs the extension and an explicit choice, since tcDefault counts as tcNone.
  if (GL_ARB_texture_compression)
    Compression = FCompression == tcDefault ? tcNone : FCompression;
  // Float and depth formats are forced to the uncompressed path; their entries are the same in
  // both tables, so this also keeps the compression hint untouched for them.
  if (IsFloatFormat() || IsDepthFormat())
    Compression = tcNone;
  Cardinal Result;
  if (Compression == tcNone)
    Result = Uncompressed[Format];
  else {
    glHint(0x84EF, Compression == tcStandard ? GL_DONT_CARE : Compression == tcHighQuality ? GL_NICEST : GL_FASTEST);
    Result = Compressed[Format];
  }
  if (IsFloatFormat() && !GL_ATI_texture_float)
    Result = Format == tfRGBAFloat16 ? 0x888A : 0x888B;
  return Result;
}

// Returns the OpenGL name, after building or refreshing the texture if needed. It may bind and
// upload, so a current context is required and the wanted texture unit must already be active.
Cardinal TQVRTexture::GetHandle()
{
  if (!FHandle->Name() || FImageChanged || FParamsChanged) {
    const Cardinal Target = FImage->GetTextureTarget();
    if (!FHandle->Name())
      FHandle->AllocateName();
    if (Target != GL_TEXTURE_CUBE_MAP || GL_ARB_texture_cube_map) {
      // Parameters and uploads apply to the bound texture, so the bind comes before both.
      glBindTexture(Target, FHandle->Name());
      SetupParameters(Target);
    }
    // Cleared before the upload, so a change reported while it runs, for instance from an
    // OnUploadImage handler, stays flagged for the next call.
    FImageChanged = FParamsChanged = false;
    if (Target == GL_TEXTURE_CUBE_MAP) {
      if (GL_ARB_texture_cube_map) {
        auto* Cube = dynamic_cast<TQVRCubeMapImage*>(FImage.get());
        // A cube map needs six square faces of one size. If the width is 0 or one face differs,
        // say 256 x 128 among 256 x 256, none of the faces is uploaded.
        bool Usable = Cube && Cube->GetWidth() > 0;
        for (Integer F = 0; Usable && F < 6; ++F)
          Usable = Cube->Picture(F)->Width() == Cube->GetWidth() && Cube->Picture(F)->Height() == Cube->GetWidth();
        if (Usable)
          for (Cardinal T = 0x8515; T <= 0x851A; ++T)
            UploadImage(T);
      }
    } else
      UploadImage(Target);
  }
  return FHandle->Name();
}

// Tries the sources in a fixed order: the OnUploadImage handler, a ready compressed image, a copy
// from the frame buffer for depth formats, and last the image's pixels. The first that applies
// ends the method, so the alpha, brightness and gamma settings affect only the pixel path.
void TQVRTexture::UploadImage(Cardinal ATarget)
{
  if (OnUploadImage) {
    OnUploadImage(this, ATarget);
    return;
  }
  if (TDDSImage32* Dds = FImage->GetCompressedImage(FImage->GetTextureTarget())) {
    FUploadedWidth = FImage->GetWidth();
    FUploadedHeight = FImage->GetHeight();
    Dds->UploadCompressed(FImage->GetTextureTarget());
    return;
  }
  const Cardinal InternalFormat = GetInternalFormat();
  if (IsDepthFormat()) {
    // Depth textures take no pixels from the image; its width and height only set the size of the
    // area copied from the lower left corner of the current read buffer.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, InternalFormat, 0, 0, FImage->GetWidth(), FImage->GetHeight(), 0);
    FUploadedWidth = FImage->GetWidth();
    FUploadedHeight = FImage->GetHeight();
    return;
  }
  // From here on each way out, including the empty buffer and the exception, calls ReleasePixels
  // to balance this GetPixels.
  TQVRBitmap32* Buffer = FImage->GetPixels(ATarget);
  if (!Buffer || Buffer->IsEmpty()) {
    FImage->ReleasePixels();
    return;
  }
  // Comes before the alpha step, so intensity based alpha is computed from the normal map colours
  // and not from the original heights. The two flags tell the conversion whether to wrap
  // horizontally and vertically, matching the repeat settings in SetupParameters.
  if (FTextureFormat == tfNormalMap)
    Buffer->ConvertToNormalMap(FTextureWrap == twBoth || FTextureWrap == twHorizontal,
                               FTextureWrap == twBoth || FTextureWrap == twVertical, FNormalMapScale);
  switch (FImageAlpha) {
    case tiaDefault: break;
    case tiaAlphaFromIntensity:
    case tiaLuminance: Buffer->SetAlphaFromIntensity(); break;
    case tiaSuperBlackTransparent: Buffer->SetAlphaTransparentForRGBA(0); break;
    case tiaLuminanceSqrt: Buffer->SetAlphaFromSqrtIntensity(); break;
    case tiaOpaque: Buffer->SetAlphaToValue(255); break;
    case tiaTopLeftPointColorTransparent: {
      const Byte* P = Buffer->Data();
      // Packs the first pixel's three leading bytes with the first one lowest: bytes 255, 0, 128
      // give 0x8000FF. That colour becomes the transparent one.
      Buffer->SetAlphaTransparentForRGBA(Cardinal(P[0]) | Cardinal(P[1]) << 8 | Cardinal(P[2]) << 16);
      break;
    }
    case tiaInverseLuminance:
      Buffer->SetAlphaFromIntensity();
      Buffer->InvertAlpha();
      break;
    case tiaInverseLuminanceSqrt:
      Buffer->SetAlphaFromSqrtIntensity();
      Buffer->InvertAlpha();
      break;
  }
  if (FImageBrightness != 1)
    Buffer->BrightnessCorrect(FImageBrightness);
  if (FImageGamma != 1)
    Buffer->GammaCorrect(FImageGamma);
  try {
    // Raises an error left over from earlier calls before the upload starts, so it is not mistaken
    // for one of the upload. It sits inside the try block so that the pixels are released in this
    // case too.
    RaiseOnGLError();
    Buffer->UploadAsTextureSized(ATarget, FMinFilter, FUploadedWidth, FUploadedHeight, InternalFormat);
  } catch (...) {
    FImage->ReleasePixels();
    throw;
  }
  GLint Size = 0;
  glGetTexLevelParameteriv(ATarget, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB, &Size);
  // OpenGL reports an error when the compressed size of an uncompressed texture is queried, so -1
  // here simply means there is no such size. The drain afterwards keeps that expected error from
  // surfacing in a later check.
  FCompressedSize = glGetError() == GL_NO_ERROR ? Size : -1;
  DrainGLErrors();
  FImage->ReleasePixels();
}

// Works on the texture bound to ATarget, and GetHandle calls it between the bind and the upload.
// The unpack settings are global state, so they are set again here in case other code changed
// them: rows are read from the start, without skips, aligned to 4 bytes.
void TQVRTexture::SetupParameters(Cardinal ATarget)
{
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  static const GLint MinFilters[6] = {GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST,
                                      GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR};
  static const GLint MagFilters[2] = {GL_NEAREST, GL_LINEAR};
  // Float textures are clamped in both directions whatever TextureWrap says, and the early return
  // leaves out anisotropy. The chosen filters apply only to tfRGBAFloat16 with
  // GL_ATI_texture_float; otherwise sampling is GL_NEAREST.
  if (IsFloatFormat()) {
    glTexParameteri(ATarget, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(ATarget, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const bool Filtered = GL_ATI_texture_float && FTextureFormat == tfRGBAFloat16;
    glTexParameteri(ATarget, GL_TEXTURE_MIN_FILTER, Filtered ? MinFilters[FMinFilter] : GL_NEAREST);
    glTexParameteri(ATarget, GL_TEXTURE_MAG_FILTER, Filtered ? MagFilters[FMagFilter] : GL_NEAREST);
    return;
  }
  const GLint Clamp = GL_VERSION_1_2 || GL_EXT_texture_edge_clamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
  // twHorizontal repeats along S and clamps along T, twVertical does the reverse, and twNone
  // clamps both.
  const bool RepeatS = FTextureWrap == twBoth || FTextureWrap == twHorizontal;
  const bool RepeatT = FTextureWrap == twBoth || FTextureWrap == twVertical;
  glTexParameteri(ATarget, GL_TEXTURE_WRAP_S, RepeatS ? GL_REPEAT : Clamp);
  glTexParameteri(ATarget, GL_TEXTURE_WRAP_T, RepeatT ? GL_REPEAT : Clamp);
  glTexParameteri(ATarget, GL_TEXTURE_MIN_FILTER, MinFilters[FMinFilter]);
  glTexParameteri(ATarget, GL_TEXTURE_MAG_FILTER, MagFilters[FMagFilter]);
  ApplyTextureAnisotropy(ATarget, FFilteringQuality);
}

// Cube coordinates are generated in eye space, so the texture matrix has to turn them back by the
// inverse view rotation. Without a model-view matrix nothing is changed. On the normal path it
// ends in GL_MODELVIEW, which the drawing code around it expects.
void TQVRTexture::ApplyCubeMapMatrix(TQVRRenderContextInfo& ARci)
{
  if (!ARci.ModelViewMatrix)
    return;
  const TMatrix4f ViewT = TextureTransposed(TextureOrthonormal(*ARci.ModelViewMatrix));
  glMatrixMode(GL_TEXTURE);
  if (FMappingMode == tmmCubeMapReflection || FMappingMode == tmmCubeMapNormal)
    glLoadMatrixf(&ViewT[0].X);
  else if (FMappingMode == tmmCubeMapLight0) {
    if (ARci.FirstLightMatrix) {
      TextureLoadTransposed(TextureOrthonormal(*ARci.FirstLightMatrix));
      // OpenGL applies the matrix multiplied last to the coordinates first, so they leave eye
      // space through ViewT and are then turned by the light's matrix. Swapping the two calls
      // would change the result.
      glMultMatrixf(&ViewT[0].X);
    }
  } else if (FMappingMode == tmmCubeMapCamera) {
    const TVector4f& D = ARci.CameraDirection;
    const TVector4f& U = ARci.CameraUp;
    TMatrix4f M;
    // The first row is the cross product of up and direction. With direction (0, 0, -1) and up (0,
    // 1, 0) the rows are (-1, 0, 0), (0, 0, 1) and (0, 1, 0). The result is a rotation only if
    // both vectors have length 1 and are perpendicular.
    M[0] = TVector4f{U.Y * D.Z - U.Z * D.Y, U.Z * D.X - U.X * D.Z, U.X * D.Y - U.Y * D.X, 0};
    M[1] = TVector4f{-D.X, -D.Y, -D.Z, 0};
    M[2] = TVector4f{U.X, U.Y, U.Z, 0};
    M[3] = TVector4f{0, 0, 0, 1};
    TextureLoadTransposed(M);
    glMultMatrixf(&ViewT[0].X);
  }
  glMatrixMode(GL_MODELVIEW);
}

// Sets up the texture on unit 0, using the state cache for enables and bindings. Pair it with
// Revert, with the Disabled setting unchanged in between, since both test it.
void TQVRTexture::Apply(TQVRRenderContextInfo& ARci)
{
  TQVRStateCache& Cache = *ARci.GLStates;
  // A disabled texture actively switches 2D and rectangle texturing off, so a state left by an
  // earlier material does not show through.
  if (FDisabled) {
    Cache.DisableState(glsTexture2D);
    Cache.DisableState(glsTextureRect);
    MapTexCoordToMain();
    return;
  }
  const Cardinal Target = FImage->GetTextureTarget();
  if (Target == GL_TEXTURE_2D) {
    Cache.EnableState(glsTexture2D);
    // GetHandle runs as an argument, so any refresh is finished before the cache records the
    // binding.
    Cache.SetTextureBinding(0, GL_TEXTURE_2D, GetHandle());
  } else if (Target == GL_TEXTURE_RECTANGLE) {
    Cache.EnableState(glsTextureRect);
    Cache.SetTextureBinding(0, GL_TEXTURE_RECTANGLE, GetHandle());
  } else if (Target == GL_TEXTURE_CUBE_MAP && GL_ARB_texture_cube_map) {
    Cache.EnableState(glsTextureCubeMap);
    Cache.SetTextureBinding(0, GL_TEXTURE_CUBE_MAP, GetHandle());
    ApplyCubeMapMatrix(ARci);
  }
  static const GLint Modes[4] = {GL_DECAL, GL_MODULATE, GL_BLEND, GL_REPLACE};
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, Modes[FTextureMode]);
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, FEnvColor->GetColorPtr());
  ApplyMappingMode();
  MapTexCoordToMain();
}

// Finds out from the cache which target to switch off. The cube map branch also restores the
// identity texture matrix, because ApplyCubeMapMatrix may have replaced it.
void TQVRTexture::Revert(TQVRRenderContextInfo& ARci)
{
  if (FDisabled)
    return;
  TQVRStateCache& Cache = *ARci.GLStates;
  if (Cache.StateEnabled(glsTextureCubeMap)) {
    Cache.DisableState(glsTextureCubeMap);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  } else if (Cache.StateEnabled(glsTexture2D))
    Cache.DisableState(glsTexture2D);
  else
    Cache.DisableState(glsTextureRect);
  RevertMappingMode();
}

// Units are counted from 1 here and from 0 in OpenGL, so AUnitNumber 2 works on GL_TEXTURE1. Unit
// 0 is active again at the end, as the rest of the drawing code here assumes.
void TQVRTexture::ApplyToUnit(Integer AUnitNumber, TQVRRenderContextInfo& ARci, TQVRLibMaterial* AMatrixSource)
{
  if (FDisabled)
    return;
  const Integer Unit = AUnitNumber - 1;
  // Must precede GetHandle, which may bind and upload on the active unit, and the matrix,
  // environment and coordinate generation calls, which are all kept per unit.
  glActiveTextureARB(GL_TEXTURE0 + Unit);
  const Cardinal Target = FImage->GetTextureTarget();
  if (Target == GL_TEXTURE_2D || Target == GL_TEXTURE_RECTANGLE) {
    glEnable(Target);
    ARci.GLStates->SetTextureBinding(Unit, Target, GetHandle());
    // An identity matrix is not loaded, because RevertFromUnit leaves the unit's texture matrix at
    // identity.
    if (AMatrixSource && !AMatrixSource->TextureMatrixIsIdentity()) {
      glMatrixMode(GL_TEXTURE);
      glLoadMatrixf(&AMatrixSource->TextureMatrix()[0].X);
      glMatrixMode(GL_MODELVIEW);
    }
  } else if (Target == GL_TEXTURE_CUBE_MAP && GL_ARB_texture_cube_map) {
    glEnable(Target);
    ARci.GLStates->SetTextureBinding(Unit, Target, GetHandle());
    ApplyCubeMapMatrix(ARci);
  }
  static const GLint Modes[4] = {GL_DECAL, GL_MODULATE, GL_BLEND, GL_REPLACE};
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, Modes[FTextureMode]);
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, FEnvColor->GetColorPtr());
  ApplyMappingMode();
  glActiveTextureARB(GL_TEXTURE0);
}

// Undoes ApplyToUnit for the same unit number. The matrix is reset without checking whether one
// was loaded, which covers both the material's matrix and the cube map one.
void TQVRTexture::RevertFromUnit(Integer AUnitNumber, TQVRRenderContextInfo&, TQVRLibMaterial*)
{
  if (FDisabled)
    return;
  glActiveTextureARB(GL_TEXTURE0 + AUnitNumber - 1);
  RevertMappingMode();
  glMatrixMode(GL_TEXTURE);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glDisable(FImage->GetTextureTarget());
  glActiveTextureARB(GL_TEXTURE0);
}

// Sets coordinate generation on the active unit. For the eye planes OpenGL transforms the given
// plane by the inverse of the model-view matrix current at this call, so the matrix in force here
// determines where the projection sits.
void TQVRTexture::ApplyMappingMode()
{
  auto Plane = [](Cardinal ACoord, Cardinal AMode, Cardinal APlaneName, TQVRCoordinates4* ACoords) {
    glTexGeni(ACoord, GL_TEXTURE_GEN_MODE, GLint(AMode));
    glTexGenfv(ACoord, APlaneName, &ACoords->AsVector().X);
  };
  switch (FMappingMode) {
    case tmmUser: break;
    case tmmObjectLinear:
      Plane(GL_S, GL_OBJECT_LINEAR, GL_OBJECT_PLANE, MappingSCoordinates());
      Plane(GL_T, GL_OBJECT_LINEAR, GL_OBJECT_PLANE, MappingTCoordinates());
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
      break;
    case tmmEyeLinear:
      Plane(GL_S, GL_EYE_LINEAR, GL_EYE_PLANE, MappingSCoordinates());
      Plane(GL_T, GL_EYE_LINEAR, GL_EYE_PLANE, MappingTCoordinates());
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
      break;
    // The sphere mapping derives S and T from the normal and view direction, so the coordinate
    // vectors are not used.
    case tmmSphere:
      glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
      break;
    case tmmCubeMapReflection:
    case tmmCubeMapCamera:
    case tmmCubeMapNormal:
    case tmmCubeMapLight0:
      if (GL_ARB_texture_cube_map) {
        // Reflection and camera modes share one generation mode, normal and light modes the other;
        // what separates the modes within a pair is the texture matrix from ApplyCubeMapMatrix.
        const GLint Mode = FMappingMode == tmmCubeMapReflection || FMappingMode == tmmCubeMapCamera ? 0x8512 : 0x8511;
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, Mode);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, Mode);
        glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, Mode);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
        glEnable(GL_TEXTURE_GEN_R);
      }
      break;
    case tmmEyePlane:
      // Generates all four coordinates; since S, T and R are divided by Q, this allows a
      // perspective projection of the texture.
      Plane(GL_S, GL_EYE_LINEAR, GL_EYE_PLANE, MappingSCoordinates());
      Plane(GL_T, GL_EYE_LINEAR, GL_EYE_PLANE, MappingTCoordinates());
      Plane(GL_R, GL_EYE_LINEAR, GL_EYE_PLANE, MappingRCoordinates());
      Plane(GL_Q, GL_EYE_LINEAR, GL_EYE_PLANE, MappingQCoordinates());
      glEnable(GL_TEXTURE_GEN_S);
      glEnable(GL_TEXTURE_GEN_T);
      glEnable(GL_TEXTURE_GEN_R);
      glEnable(GL_TEXTURE_GEN_Q);
      break;
  }
}

// Switches all four generators off instead of tracking which the mode enabled; disabling one that
// is already off has no effect in OpenGL.
void TQVRTexture::RevertMappingMode()
{
  if (FMappingMode == tmmUser)
    return;
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  glDisable(GL_TEXTURE_GEN_R);
  glDisable(GL_TEXTURE_GEN_Q);
}

bool TQVRTexture::SaveToParserStruct(TQVRParserStruct* ANode)
{
  if (!ANode)
    return false;
  ANode->SetFloatValue("imagebrightness", FImageBrightness);
  ANode->SetFloatValue("ImageGamma", FImageGamma);
  ANode->SetBoolValue("disabled", FDisabled);
  ANode->SetValue("Compression", TextureCompressionNames[FCompression]);
  ANode->SetValue("filteringquality", TextureFilteringQualityNames[FFilteringQuality]);
  auto* Cube = dynamic_cast<TQVRCubeMapImage*>(FImage.get());
  // Face keys are written only when the image is a cube map and the mapping mode is a cube mode,
  // since the load code chooses the keys by the mode alone.
  if (Cube && TextureIsCubeMapMode(FMappingMode))
    for (Integer F = 0; F < 6; ++F)
      ANode->SetValue(CubeFaceKeys[F], Cube->FaceFileName(F));
  else
    ANode->SetValue("image", FImage->GetResourceName());
  ANode->SetValue("imagealpha", TextureImageAlphaNames[FImageAlpha]);
  ANode->SetValue("magfilter", MagFilterNames[FMagFilter]);
  ANode->SetValue("minfilter", MinFilterNames[FMinFilter]);
  ANode->SetValue("mappingmode", TextureMappingModeNames[FMappingMode]);
  ANode->SetValue("textureformat", TextureFormatNames[FTextureFormat]);
  ANode->SetValue("texturemode", TextureModeNames[FTextureMode]);
  ANode->SetValue("texturewrap", TextureWrapNames[FTextureWrap]);
  ANode->SetVectorValue("mappingscoordinates", MappingSCoordinates()->AsVector());
  ANode->SetVectorValue("mappingtcoordinates", MappingTCoordinates()->AsVector());
  return true;
}

// Reads through the setters, so changed values raise the flags for the next GetHandle. Missing
// enumeration keys keep the present setting, while missing brightness and gamma return to the
// neutral 1. A null node disables the texture and returns false.
bool TQVRTexture::LoadFromParserStruct(TQVRParserStruct* ANode)
{
  if (!ANode) {
    SetDisabled(true);
    return false;
  }
  SetImageBrightness(ANode->GetFloatValue("imagebrightness", 1));
  SetImageGamma(ANode->GetFloatValue("ImageGamma", 1));
  SetDisabled(ANode->GetBoolValue("disabled", FDisabled));
  SetCompression(TQVRTextureCompression(TextureReadEnum(ANode, "Compression", TextureCompressionNames, FCompression)));
  SetFilteringQuality(TQVRTextureFilteringQuality(
      TextureReadEnum(ANode, "filteringquality", TextureFilteringQualityNames, FFilteringQuality)));
  // Must come before the image keys, because the mode decides whether six faces or one image are
  // read.
  SetMappingMode(TQVRTextureMappingMode(TextureReadEnum(ANode, "mappingmode", TextureMappingModeNames, FMappingMode)));
  if (TextureIsCubeMapMode(FMappingMode)) {
    SetImageClassName("TQVRCubeMapImage");
    if (auto* Cube = dynamic_cast<TQVRCubeMapImage*>(FImage.get()))
      for (Integer F = 0; F < 6; ++F) {
        const String Name = ANode->GetValue(CubeFaceKeys[F]);
        if (!Name.empty() && FileStreamExists(Name))
          TQVRGraphicFormats::LoadPicture(Name, Cube->Picture(F));
        // The name is recorded even when the file was not found, so saving again does not lose it.
        Cube->SetFaceFileName(F, Name);
      }
  } else {
    const String Name = ANode->GetValue("image");
    if (IsDDSFileName(Name) && !dynamic_cast<TQVRDDSImage*>(FImage.get()))
      SetImageClassName("TQVRDDSImage");
    if (!Name.empty() && FileStreamExists(Name)) {
      // Only the default image class is replaced by a file image; an image class chosen earlier,
      // including the DDS one just above, is kept and loads the file itself.
      if (FImage->ClassType() == &TQVRPersistentImage::StaticClass())
        SetImageClassName("TQVRPicFileImage");
      FImage->LoadFromFile(Name);
    } else
      SetDisabled(true);
  }
  SetImageAlpha(TQVRTextureImageAlpha(TextureReadEnum(ANode, "imagealpha", TextureImageAlphaNames, FImageAlpha)));
  SetMagFilter(TQVRMagFilter(TextureReadEnum(ANode, "magfilter", MagFilterNames, FMagFilter)));
  SetMinFilter(TQVRMinFilter(TextureReadEnum(ANode, "minfilter", MinFilterNames, FMinFilter)));
  SetTextureFormat(TQVRTextureFormat(TextureReadEnum(ANode, "textureformat", TextureFormatNames, FTextureFormat)));
  SetTextureMode(TQVRTextureMode(TextureReadEnum(ANode, "texturemode", TextureModeNames, FTextureMode)));
  SetTextureWrap(TQVRTextureWrap(TextureReadEnum(ANode, "texturewrap", TextureWrapNames, FTextureWrap)));
  MappingSCoordinates()->SetAsVector(ANode->GetVectorValue("mappingscoordinates", TVector4f{1, 1, 1, 0}));
  MappingTCoordinates()->SetAsVector(ANode->GetVectorValue("mappingtcoordinates", TVector4f{1, 1, 1, 0}));
  return true;
}
