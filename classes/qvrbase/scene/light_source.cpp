// light_source.cpp - light sources, their property-tree form, and the fog environment.
#include "qvrbase/scene/light_source.h"

#include "qvrbase/core/parser.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/textures.h"

// Indexed by the enum value, so the order must follow TLightStyle. The same names serve the
// published property and the parser's "lightstyle" value, so renaming one changes stored data.
const char* const LightStyleNames[3] = {"lsSpot", "lsOmni", "lsParallel"};
const char* const FogModeNames[3] = {"fmLinear", "fmExp", "fmExp2"};
const char* const FogDistanceNames[3] = {"fdDefault", "fdEyeRadial", "fdEyePlane"};

namespace {

// The driver's own fog distance mode, read the first time fdDefault is applied.
GLint LightFogDistanceMode = -1;

TPropInfo LightColorProperty(const char* AName, TQVRColor* (TQVRLightSource::*AGet)() const,
                             void (TQVRLightSource::*ASet)(const TQVRColor*))
{
  return ObjectProperty<TQVRLightSource>(AName, AGet, ASet);
}

}  // namespace

// ---- TQVRLightSource ----

const TMetaClass& TQVRLightSource::StaticClass()
{
  using C = TQVRLightSource;
  // The list is built by a function run once, because one entry has to be picked from the base
  // class's properties rather than written out here.
  static const TMetaClass M("TQVRLightSource", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TQVRLightSource>(), [] {
    std::vector<TPropInfo> P = {
        LightColorProperty("Ambient", &C::Ambient, &C::SetAmbient),
        FloatProperty<C>("ConstAttenuation", &C::ConstAttenuation, &C::SetConstAttenuation, 1.0L),
        LightColorProperty("Diffuse", &C::Diffuse, &C::SetDiffuse),
        FloatProperty<C>("LinearAttenuation", &C::LinearAttenuation, &C::SetLinearAttenuation, 0.0L),
        FloatProperty<C>("QuadraticAttenuation", &C::QuadraticAttenuation, &C::SetQuadraticAttenuation, 0.0L)};
    // Of the placement properties only Position is taken over; the others are left out of the
    // light's own list.
    for (TPropInfo& Placement : TQVRBaseSceneObject::PlacementProperties(false, false))
      if (Placement.Name == "Position")
        P.push_back(std::move(Placement));
    P.push_back(EnumProperty<C>("LightStyle", {std::begin(LightStyleNames), std::end(LightStyleNames)},
                                &C::LightStyle, &C::SetLightStyle, Int64(lsSpot)));
    P.push_back(BooleanProperty<C>("Shining", &C::Shining, &C::SetShining, true));
    P.push_back(LightColorProperty("Specular", &C::Specular, &C::SetSpecular));
    P.push_back(FloatProperty<C>("SpotCutOff", &C::SpotCutOff, &C::SetSpotCutOff, 180.0L));
    P.push_back(ObjectProperty<C>("SpotDirection", &C::SpotDirection, &C::SetSpotDirection));
    P.push_back(FloatProperty<C>("SpotExponent", &C::SpotExponent, &C::SetSpotExponent, 0.0L));
    return P;
  }());
  return M;
}

TQVRLightSource::TQVRLightSource(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  // The light owns its direction and colours. The direction starts along negative Z with W 0, as a
  // vector rather than a point; only the diffuse colour starts white, ambient and specular start
  // black.
  FSpotDirection = std::make_unique<TQVRCoordinates>(this, TVector4f{0, 0, -1, 0}, csVector);
  FAmbient = std::make_unique<TQVRColor>(this, TVector4f{0, 0, 0, 1});
  FDiffuse = std::make_unique<TQVRColor>(this, TVector4f{1, 1, 1, 1});
  FSpecular = std::make_unique<TQVRColor>(this, TVector4f{0, 0, 0, 1});
}

TQVRLightSource::~TQVRLightSource()
{
  // Why: by the time the base leaves the tree this object is no light any more.
  if (Scene())
    Scene()->FreeLightSlot(this);
}

std::unique_ptr<TQVRSilhouette> TQVRLightSource::BuildSilhouette(const TQVRSilhouetteParams&)
{
  // A light has no shape of its own, so callers get nullptr and must expect it.
  return nullptr;
}

void TQVRLightSource::RenderContent(TQVRRenderContextInfo& ARci, bool, bool ADrawChildren)
{
  // A light draws nothing itself and only passes the call on to its children. The HasChildren test
  // also keeps the range from becoming 0 to -1.
  if (ADrawChildren && HasChildren())
    RenderChildRange(0, Count() - 1, ARci);
}

bool TQVRLightSource::HandleCoordinateChange(TQVRCoordinates* ACoordinates)
{
  // The result of the inherited handler is not used: this method reports every change as handled.
  TQVRBaseSceneObject::HandleCoordinateChange(ACoordinates);
  if (ACoordinates == FSpotDirection.get())
    MarkTransformationChanged();
  return true;
}

void TQVRLightSource::SetSpotDirection(const TQVRCoordinates* AValue)
{
  if (!AValue)
    return;
  // The vector is copied without a notification and W is then forced to 0, so a source with W 1
  // still ends up as a direction. The change is reported once the vector is complete.
  FSpotDirection->SetVector4NoNotify(AValue->AsVector());
  FSpotDirection->SetW(0);
  ReportChange(this);
}

void TQVRLightSource::SetSpotExponent(Single AValue)
{
  // Setting the value already held reports nothing; the other scalar setters follow the same rule.
  if (FSpotExponent != AValue) {
    FSpotExponent = AValue;
    ReportChange(this);
  }
}

void TQVRLightSource::SetSpotCutOff(Single AValue)
{
  // OpenGL takes a spot cutoff of 0 to 90 degrees, or 180 for a light that shines all round. Any
  // other value is dropped without an error: 120 leaves the previous angle in place.
  if (FSpotCutOff != AValue && ((AValue >= 0 && AValue <= 90) || AValue == 180)) {
    FSpotCutOff = AValue;
    ReportChange(this);
  }
}

void TQVRLightSource::SetConstAttenuation(Single AValue)
{
  if (FConstAttenuation != AValue) {
    FConstAttenuation = AValue;
    ReportChange(this);
  }
}

void TQVRLightSource::SetLinearAttenuation(Single AValue)
{
  if (FLinearAttenuation != AValue) {
    FLinearAttenuation = AValue;
    ReportChange(this);
  }
}

void TQVRLightSource::SetQuadraticAttenuation(Single AValue)
{
  if (FQuadraticAttenuation != AValue) {
    FQuadraticAttenuation = AValue;
    ReportChange(this);
  }
}

void TQVRLightSource::SetShining(bool AValue)
{
  if (FShining != AValue) {
    FShining = AValue;
    ReportChange(this);
  }
}

void TQVRLightSource::SetLightStyle(TLightStyle AValue)
{
  if (FLightStyle != AValue) {
    FLightStyle = AValue;
    ReportChange(this);
  }
}

void TQVRLightSource::SetAmbient(const TQVRColor* AValue)
{
  // The colour value is copied and the caller keeps its object. With nullptr the colour stays as
  // it is, but the change is still reported; the diffuse and specular setters do the same.
  if (AValue)
    FAmbient->Initialize(AValue->Color());
  ReportChange(this);
}

void TQVRLightSource::SetDiffuse(const TQVRColor* AValue)
{
  if (AValue)
    FDiffuse->Initialize(AValue->Color());
  ReportChange(this);
}

void TQVRLightSource::SetSpecular(const TQVRColor* AValue)
{
  if (AValue)
    FSpecular->Initialize(AValue->Color());
  ReportChange(this);
}

// One walk over the keys serves both directions, so loading and saving cannot drift apart. Each
// value is copied to a local, exchanged with the struct, and handed to its setter only when
// loading.
void TQVRLightSource::ExchangeWithParser(TQVRParserStruct* AStruct, bool AAssign)
{
  // Assignment needs both the caller's wish and a struct that is not storing; in every other case
  // the light's own values stay untouched.
  const bool Loading = AAssign && !AStruct->Storing();
  // AValue is a copy, so the exchange cannot write into the field directly. What was read goes
  // through the setter with its checks: a "spotcutoff" of 120 is refused there and the old angle
  // remains.
  const auto Float = [&](Single AValue, const char* AKey, void (TQVRLightSource::*ASet)(Single)) {
    AStruct->ExchangeFloatValue(AValue, AKey);
    if (Loading)
      (this->*ASet)(AValue);
  };
  const auto Color = [&](TQVRColor* AColor, const char* AKey, void (TQVRLightSource::*ASet)(const TQVRColor*)) {
    TVector4f Value = AColor->Color();
    AStruct->ExchangeColorValue(Value, AKey);
    if (Loading) {
      // A temporary colour without an owner carries the value to the setter, which copies it
      // before the temporary goes away.
      TQVRColor Read(nullptr, Value);
      (this->*ASet)(&Read);
    }
  };
  Float(FConstAttenuation, "constattenuation", &TQVRLightSource::SetConstAttenuation);
  Float(FLinearAttenuation, "linearattenuation", &TQVRLightSource::SetLinearAttenuation);
  Float(FQuadraticAttenuation, "quadraticattenuation", &TQVRLightSource::SetQuadraticAttenuation);
  Float(FSpotCutOff, "spotcutoff", &TQVRLightSource::SetSpotCutOff);
  String Style = LightStyleNames[FLightStyle];
  AStruct->ExchangeValue(Style, "lightstyle");
  // The present style is passed as the fallback for a name that is not in the table.
  if (Loading)
    SetLightStyle(TLightStyle(EnumIndexOfName(LightStyleNames, Style, FLightStyle)));
  bool Shine = FShining;
  AStruct->ExchangeBoolValue(Shine, "shining");
  if (Loading)
    SetShining(Shine);
  Color(FAmbient.get(), "ambient", &TQVRLightSource::SetAmbient);
  Color(FDiffuse.get(), "diffuse", &TQVRLightSource::SetDiffuse);
  Color(FSpecular.get(), "specular", &TQVRLightSource::SetSpecular);
  TVector4f Place = Position()->AsVector();
  AStruct->ExchangeVectorValue(Place, "position");
  if (Loading) {
    // A position is a point, so W is made 1 whatever the struct held.
    Place.W = 1;
    Position()->SetAsVector(Place);
    Position()->SetW(1);
  }
  TVector4f Spot = FSpotDirection->AsVector();
  AStruct->ExchangeVectorValue(Spot, "spotdirection");
  if (Loading) {
    // Made as a vector, not a point, and without an owner; SetSpotDirection copies it and clears
    // W.
    TQVRCoordinates Read(nullptr, Spot, csVector);
    SetSpotDirection(&Read);
  }
  Float(FSpotExponent, "spotexponent", &TQVRLightSource::SetSpotExponent);
  String LightName = Name();
  AStruct->ExchangeValue(LightName, "name");
  if (Loading)
    SetName(LightName);
}

Integer TQVRLightSource::LoadFromParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return 0;
  // Passing true only permits assignment: with a struct that is storing, this call writes the
  // light out instead. The result counts the lights handled, 1 here and 0 for nullptr.
  ExchangeWithParser(AStruct, true);
  return 1;
}

Integer TQVRLightSource::SaveLightSourceToParser(TQVRLightSource* ALight, TQVRParserStruct* AStruct)
{
  if (!AStruct || !ALight)
    return 0;
  ALight->ExchangeWithParser(AStruct, false);
  return 1;
}

// ---- TQVRFogEnvironment ----

const TMetaClass& TQVRFogEnvironment::StaticClass()
{
  using C = TQVRFogEnvironment;
  // The defaults given here are the same values IsAtDefaults compares with: 10, 1000, linear and
  // the default distance. Change both together.
  static const TMetaClass M(
      "TQVRFogEnvironment", &TQVRUpdateAbleObject::StaticClass(), FactoryOf<TQVRFogEnvironment>(),
      {ObjectProperty<C>("FogColor", &C::FogColor, &C::SetFogColor),
       FloatProperty<C>("FogStart", &C::FogStart, &C::SetFogStart, 10.0L),
       FloatProperty<C>("FogEnd", &C::FogEnd, &C::SetFogEnd, 1000.0L),
       EnumProperty<C>("FogMode", {std::begin(FogModeNames), std::end(FogModeNames)}, &C::FogMode, &C::SetFogMode,
                       Int64(fmLinear)),
       EnumProperty<C>("FogDistance", {std::begin(FogDistanceNames), std::end(FogDistanceNames)}, &C::FogDistance,
                       &C::SetFogDistance, Int64(fdDefault))});
  return M;
}

TQVRFogEnvironment::TQVRFogEnvironment(TQVRSceneBuffer* ABuffer)
  : TQVRUpdateAbleObject(ABuffer), FBuffer(ABuffer), FFogColor(std::make_unique<TQVRColor>(this))
{
}

TQVRFogEnvironment::~TQVRFogEnvironment() = default;

void TQVRFogEnvironment::Assign(const TPersistent* ASource)
{
  // The fields are set directly, so the whole copy ends in one report. FBuffer is not copied: the
  // target stays with its own buffer.
  if (auto* Source = dynamic_cast<const TQVRFogEnvironment*>(ASource)) {
    FFogColor->Initialize(Source->FFogColor->Color());
    FFogStart = Source->FFogStart;
    FFogEnd = Source->FFogEnd;
    FFogMode = Source->FFogMode;
    FFogDistance = Source->FFogDistance;
    ReportChange(this);
    // Why no inherited assign after this: the persistent object's would raise "Cannot assign".
    return;
  }
  TQVRUpdateAbleObject::Assign(ASource);
}

void TQVRFogEnvironment::SetFogColor(const TQVRColor* AValue)
{
  if (AValue)
    FFogColor->Initialize(AValue->Color());
}

bool TQVRFogEnvironment::IsAtDefaults() const
{
  // The comparison is exact and includes alpha, so black with any alpha other than 1 does not
  // count as default.
  const TVector4f& C = FFogColor->Color();
  return C.X == 0 && C.Y == 0 && C.Z == 0 && C.W == 1 && FFogStart == 10 && FFogEnd == 1000 &&
         FFogMode == fmLinear && FFogDistance == fdDefault;
}

// Sends the fog parameters to OpenGL without switching GL_FOG on. With no buffer or no rendering
// context it does nothing.
void TQVRFogEnvironment::ApplyFog(bool ACheckContext)
{
  TQVRContext* Context = FBuffer ? FBuffer->RenderingContext() : nullptr;
  if (!Context)
    return;
  // The context is entered only when the caller asks for the check and it is not active yet. With
  // ACheckContext false the caller must already have it current.
  const bool Enter = ACheckContext && !Context->IsActive();
  if (Enter)
    Context->Enter();
  switch (FFogMode) {
  case fmLinear:
    glFogi(GL_FOG_MODE, GL_LINEAR);
    break;
  case fmExp:
  // The exponential modes need a density and take it from the fog colour's alpha: alpha 0.5 gives
  // density 0.5. Linear fog works from start and end instead.
  case fmExp2:
    glFogi(GL_FOG_MODE, FFogMode == fmExp ? GL_EXP : GL_EXP2);
    glFogf(GL_FOG_DENSITY, FFogColor->Alpha());
    break;
  }
  glFogfv(GL_FOG_COLOR, FFogColor->GetColorPtr());
  glFogf(GL_FOG_START, FFogStart);
  glFogf(GL_FOG_END, FFogEnd);
  // The distance mode belongs to an NVIDIA extension; where that is absent, setting it would only
  // raise an OpenGL error.
  if (GL_NV_fog_distance) {
    switch (FFogDistance) {
    case fdEyeRadial:
      glFogi(GL_FOG_DISTANCE_MODE_NV, GL_EYE_RADIAL_NV);
      break;
    case fdEyePlane:
      glFogi(GL_FOG_DISTANCE_MODE_NV, GL_EYE_PLANE);
      break;
    default:
      if (LightFogDistanceMode < 0)
        glGetIntegerv(GL_FOG_DISTANCE_MODE_NV, &LightFogDistanceMode);
      else
        glFogi(GL_FOG_DISTANCE_MODE_NV, LightFogDistanceMode);
      break;
    }
  }
  // Leaves only a context entered above, so one the caller had active stays active.
  if (Enter)
    Context->Leave();
}
