// fire_fx.cpp - the fire manager with its particle buffer, the fire effect and renderer.
#include "qvrbase/effects/fire_fx.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/effects/fx_fields.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/scene.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/textures.h"
#include "rtl/filer.h"
#include "rtl/random.h"

namespace {

// Runs and draws particle fires whose state sits in the manager, while an effect drives it from
// its own drawing call. Each RenderAfterScene first lets the manager age, move and emit particles
// through CalcFire, then sorts the live ones by depth and replays one recorded flame fan per
// particle. Live particles fill the front of the buffer, indexes 0 to FCount - 1, and emission and
// explosions append there until it is full. Effects that share a manager share that buffer, so
// each of them advances and draws the same particles.
Single FireRandom() { return Single(Random()); }

// The setter of a published setting that is a plain field.
template <auto AField>
constexpr auto FireSetField = [](auto& AObject, auto AValue) { AObject.*AField = AValue; };

TVector4f FireScaled(const TVector4f& AV, Single AF) { return {AV.X * AF, AV.Y * AF, AV.Z * AF, AV.W * AF}; }

// W is stepped like the other components, so a velocity with W 0 leaves a position's W unchanged.
void FireAddScaled(TVector4f& AV, const TVector4f& AD, Single AF)
{
  for (int I = 0; I < 4; ++I)
    AV[I] += AD[I] * AF;
}

// A display list name that is deleted however the drawing ends.
class TFireListName
{
public:
  // Creation and destruction both call OpenGL, so the object must live entirely while the context
  // is current.
  TFireListName() : FName(glGenLists(1)) {}
  ~TFireListName() { glDeleteLists(FName, 1); }
  // A copy would hold the same list name and delete it a second time.
  TFireListName(const TFireListName&) = delete;
  TFireListName& operator=(const TFireListName&) = delete;
  Cardinal Name() const { return FName; }

private:
  Cardinal FName;
};

}  // namespace

// ---- TQVRFireFXManager ----

const TMetaClass& TQVRFireFXManager::StaticClass()
{
  using C = TQVRFireFXManager;
  // ParticleSize is stored only when it is not 1; the stream defaults of MaxParticles,
  // ParticleLife and NoZWrite are 256, 3 and True.
  static const TMetaClass M(
      "TQVRFireFXManager", &TQVRPostFXManager::StaticClass(), FactoryOf<C>(),
      {ObjectProperty<C>("FireDir", &C::FireDir, nullptr),
       ObjectProperty<C>("InitialDir", &C::InitialDir, nullptr),
       ObjectProperty<C>("Renderer", &C::Renderer, &C::SetRenderer),
       IntegerProperty<C>("MaxParticles", &C::MaxParticles, &C::SetMaxParticles, 256),
       IntegerProperty<C>("ParticleLife", &C::ParticleLife, FireSetField<&C::ParticleLife>, 3),
       [] {
         // The descriptor is built in a lambda because its Stored test has to be set before it
         // goes into the property table.
         TPropInfo P = FloatProperty<C>("ParticleSize", &C::ParticleSize, FireSetField<&C::ParticleSize>);
         P.Stored = [](const TPersistent& O) { return static_cast<const C&>(O).ParticleSize != 1; };
         return P;
       }(),
       FloatProperty<C>("FireDensity", &C::FireDensity, FireSetField<&C::FireDensity>),
       FloatProperty<C>("FireEvaporation", &C::FireEvaporation, FireSetField<&C::FireEvaporation>),
       FloatProperty<C>("FireCrown", &C::FireCrown, FireSetField<&C::FireCrown>),
       FloatProperty<C>("ParticleInterval", &C::ParticleInterval, FireSetField<&C::ParticleInterval>),
       ObjectProperty<C>("InnerColor", &C::InnerColor, nullptr),
       ObjectProperty<C>("OuterColor", &C::OuterColor, nullptr),
       FloatProperty<C>("FireBurst", &C::FireBurst, FireSetField<&C::FireBurst>),
       FloatProperty<C>("FireRadius", &C::FireRadius, FireSetField<&C::FireRadius>),
       BooleanProperty<C>("Disabled", &C::Disabled, FireSetField<&C::Disabled>),
       BooleanProperty<C>("Paused", &C::Paused, FireSetField<&C::Paused>),
       BooleanProperty<C>("UseInterval", &C::UseInterval, FireSetField<&C::UseInterval>),
       BooleanProperty<C>("NoZWrite", &C::NoZWrite, FireSetField<&C::NoZWrite>, true)});
  return M;
}

TQVRFireFXManager::TQVRFireFXManager(TComponent* AOwner)
  : TQVRPostFXManager(AOwner), FFireDir(std::make_unique<TQVRCoordinates>(this, TVector4f{0, 0.5f, 0, 0}, csVector)),
    FInitialDir(std::make_unique<TQVRCoordinates>(this, TVector4f{0, 1, 0, 0}, csVector)),
    FInnerColor(std::make_unique<TQVRColor>(this, TVector4f{1, 1, 0, 1})),
    FOuterColor(std::make_unique<TQVRColor>(this, TVector4f{1, 0.5f, 0, 1}))
{
  // Gives the buffer its FMaxParticles records; until then it is empty and AddParticle would index
  // past its end.
  FireInit();
}

// Defined here, where the coordinate and colour classes are complete, because the header only
// forward-declares them and unique_ptr needs the full type to delete its object.
TQVRFireFXManager::~TQVRFireFXManager() = default;

// Another fire manager is copied setting by setting without calling the base Assign, so a new
// setting must be added to this list too. The colour setters call FireInit, so assigning also puts
// out the fire that is burning here.
void TQVRFireFXManager::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TQVRFireFXManager*>(ASource);
  if (!S) {
    TQVRPostFXManager::Assign(ASource);
    return;
  }
  SetFireDir(S->FireDir());
  SetInitialDir(S->InitialDir());
  SetCadencer(S->Cadencer());
  SetMaxParticles(S->MaxParticles());
  ParticleSize = S->ParticleSize;
  SetInnerColor(S->InnerColor());
  SetOuterColor(S->OuterColor());
  FireDensity = S->FireDensity;
  FireEvaporation = S->FireEvaporation;
  FireCrown = S->FireCrown;
  ParticleLife = S->ParticleLife;
  FireBurst = S->FireBurst;
  FireRadius = S->FireRadius;
  Disabled = S->Disabled;
  Paused = S->Paused;
  ParticleInterval = S->ParticleInterval;
  UseInterval = S->UseInterval;
  NoZWrite = S->NoZWrite;
  SetRenderer(S->Renderer());
  SetManagerName(S->ManagerName());
}

void TQVRFireFXManager::FireInit()
{
  FCount = 0;
  FAccumulator = 0;
  FParticles.assign(size_t(FMaxParticles), TFireParticle{});
}

void TQVRFireFXManager::SetMaxParticles(Integer AValue)
{
  if (AValue == FMaxParticles)
    return;
  // The upper bound cFXMaxParticles also limits the memory a stored or scripted value can ask for.
  FMaxParticles = std::clamp(AValue, 0, cFXMaxParticles);
  FParticles.resize(size_t(FMaxParticles));
  // Keeps FCount within the buffer. The cut goes by index and not by age: with 256 live particles
  // and a new maximum of 100, those at 0 to 99 survive.
  FCount = std::min(FCount, FMaxParticles);
}

void TQVRFireFXManager::SetFireDir(const TQVRCoordinates* AValue)
{
  if (AValue != FFireDir.get())
    FFireDir->Assign(AValue);
}

void TQVRFireFXManager::SetInitialDir(const TQVRCoordinates* AValue)
{
  if (AValue != FInitialDir.get())
    FInitialDir->Assign(AValue);
}

void TQVRFireFXManager::SetInnerColor(const TQVRColor* AValue)
{
  if (AValue != FInnerColor.get())
    FInnerColor->Assign(AValue);
  // Runs even when the manager's own colour object is passed in, so that call still clears the
  // particles.
  FireInit();
}

void TQVRFireFXManager::SetOuterColor(const TQVRColor* AValue)
{
  if (AValue != FOuterColor.get())
    FOuterColor->Assign(AValue);
  FireInit();
}

TVector4f TQVRFireFXManager::OriginOf(TQVRBaseSceneObject* AOrigin) const
{
  return AOrigin ? AOrigin->GetWorldPosition() : TVector4f{0, 0, 0, 1};
}

// The caller must check FCount < FMaxParticles first. A reused slot still holds the values of a
// dead particle, so the caller has to set every field.
TFireParticle& TQVRFireFXManager::AddParticle()
{
  return FParticles[size_t(FCount++)];
}

// AInterval divides the time step, so it must not be 0; RenderAfterScene steps the fire only when
// the interval is positive.
void TQVRFireFXManager::CalcFire(TQVRBaseSceneObject* AOrigin, Single ADensity, Single ALife, Single AInterval, Single ADt)
{
  const TVector4f& Acceleration = FFireDir->AsVector();
  for (Integer I = 0; I < FCount;) {
    TFireParticle& P = FParticles[size_t(I)];
    P.Life -= ADt;
    if (P.Life <= 0) {
      P = FParticles[size_t(--FCount)];
      continue;
    }
    // Velocity changes before position, so the new speed already counts in this step: speed 1,
    // acceleration 0.5 and 0.1 s give speed 1.05 and a move of 0.105.
    FireAddScaled(P.Velocity, Acceleration, ADt);
    FireAddScaled(P.Position, P.Velocity, ADt);
    ++I;
  }
  if (Disabled)
    return;
  const TVector4f Origin = OriginOf(AOrigin);
  // Counts time in intervals. With steps of 0.04 s and an interval of 0.1 s it goes 0.4, 0.8, 1.2;
  // the third step emits and 0.2 is carried over.
  FAccumulator += ADt / AInterval;
  if (UseInterval && FAccumulator <= 1)
    return;
  // Only the fraction survives. A long step worth 3.5 intervals still emits one particle in
  // interval mode, and the 3 whole intervals are dropped instead of being caught up later.
  const Single Keep = FAccumulator - std::trunc(FAccumulator);
  while (FCount < FMaxParticles) {
    const Single X = (2 * FireRandom() - 1) * FireRadius, Y = (2 * FireRandom() - 1) * FireRadius;
    // FireCrown shifts the box of start points along Z before the turn about the Y axis, which
    // spreads the cloud into a ring. With crown 2 and radius 0, the start points lie on a
    // horizontal circle of radius 2 around the origin.
    const Single Z = (2 * FireRandom() - 1) * FireRadius + FireCrown;
    const Single Angle = FireRandom() * Single(2 * M_PI);
    const Single C = std::cos(Angle), S = std::sin(Angle);
    TFireParticle& P = AddParticle();
    P.Position = {Origin.X + C * X + S * Z, Origin.Y + Y, Origin.Z + C * Z - S * X, Origin.W};
    P.Velocity = FInitialDir->AsVector();
    // Lifetimes spread over the upper half of ALife, for example 1.5 to 3 s for 3, so particles
    // born together do not vanish together.
    P.Life = P.InitialLife = (0.5f + 0.5f * FireRandom()) * ALife;
    P.Density = ADensity;
    if (UseInterval)
      break;
  }
  FAccumulator = Keep;
}

// Adds to the particles already alive and stops quietly when the buffer is full. It does not look
// at Disabled, so it works while normal emission is off.
void TQVRFireFXManager::IsotropicExplosion(TQVRBaseSceneObject* AOrigin, Integer ANumber, Single AMinSpeed,
                                           Single AMaxSpeed, Single ALifeFactor)
{
  const TVector4f Origin = OriginOf(AOrigin);
  // Left is tested only when ANumber is not negative; with a negative number the buffer alone ends
  // the loop, and 0 adds nothing.
  for (Integer Left = ANumber; FCount < FMaxParticles && (ANumber < 0 || Left > 0); --Left) {
    TVector3f D{FireRandom() - 0.5f, FireRandom() - 0.5f, FireRandom() - 0.5f};
    const Single Length = std::sqrt(D.X * D.X + D.Y * D.Y + D.Z * D.Z);
    const Single Speed = AMinSpeed + FireRandom() * (AMaxSpeed - AMinSpeed);
    // Scales the random vector to the chosen speed. A zero vector has no direction, so its
    // particle starts at rest instead of dividing by 0.
    const Single F = Length > 0 ? Speed / Length : 0;
    TFireParticle& P = AddParticle();
    P.Velocity = {D.X * F, D.Y * F, D.Z * F, 0};
    const Single X = (2 * FireRandom() - 1) * FireRadius, Y = (2 * FireRandom() - 1) * FireRadius;
    const Single Z = (2 * FireRandom() - 1) * FireRadius;
    P.Position = {Origin.X + X, Origin.Y + Y, Origin.Z + Z, Origin.W};
    P.Life = P.InitialLife = (0.5f + 0.5f * FireRandom()) * Single(ParticleLife) * ALifeFactor;
    P.Density = FireDensity;
  }
}

void TQVRFireFXManager::RingExplosion(TQVRBaseSceneObject* AOrigin, Single AMinSpeed, Single AMaxSpeed,
                                      Single ALifeFactor, const TVector3f& ARingX, const TVector3f& ARingY, Integer ANumber)
{
  const TVector4f Origin = OriginOf(AOrigin);
  for (Integer Left = ANumber; FCount < FMaxParticles && (ANumber < 0 || Left > 0); --Left) {
    const Single A = FireRandom() - 0.5f, B = FireRandom() - 0.5f;
    const Single Norm = std::sqrt(A * A + B * B);
    const Single F = Norm > 0 ? 1 / Norm : 0;
    // A and B are normalized to a point on the unit circle, then used as weights of the ring axes:
    // 0.3 and 0.4 give 0.6 of ARingX plus 0.8 of ARingY. The speeds hold exactly only for
    // perpendicular unit axes; other axes stretch the ring.
    const TVector4f D{ARingX.X * A * F + ARingY.X * B * F, ARingX.Y * A * F + ARingY.Y * B * F,
                      ARingX.Z * A * F + ARingY.Z * B * F, 1};
    TFireParticle& P = AddParticle();
    P.Velocity = FireScaled(D, AMinSpeed + FireRandom() * (AMaxSpeed - AMinSpeed));
    const Single X = (2 * FireRandom() - 1) * FireRadius, Y = (2 * FireRandom() - 1) * FireRadius;
    const Single Z = (2 * FireRandom() - 1) * FireRadius;
    P.Position = {Origin.X + X, Origin.Y + Y, Origin.Z + Z, Origin.W};
    P.Life = P.InitialLife = (0.5f + 0.5f * FireRandom()) * Single(ParticleLife) * ALifeFactor;
    P.Density = FireDensity;
  }
}

void TQVRFireFXManager::DrawFlame(const TVector4f& AColor, const TMatrix4f& AModelView) const
{
  // R and U are the first two columns of the matrix, the world directions that map to the camera's
  // right and up under the row-vector convention. Building the fan from them makes it face the
  // camera.
  const TVector3f R{AModelView[0].X * ParticleSize, AModelView[1].X * ParticleSize, AModelView[2].X * ParticleSize};
  const TVector3f U{AModelView[0].Y * ParticleSize, AModelView[1].Y * ParticleSize, AModelView[2].Y * ParticleSize};
  const Single E = FireEvaporation;
  // The rim as factors of R and U.
  static const Single Rim[7][2] = {{-1, 0}, {-0.5f, 1}, {0.5f, 1}, {1, 0}, {0.5f, -1}, {-0.5f, -1}, {-1, 0}};
  glBegin(GL_TRIANGLE_FAN);
  glVertex3f(0, 0, 0);
  // Set after the centre vertex, which therefore takes the colour current when the list is called.
  // That is how one recorded list serves particles of different brightness.
  glColor4f(AColor.X, AColor.Y, AColor.Z, 0);
  for (const auto& V : Rim) {
    const Single A = V[0], B = V[1] * E;
    glVertex3f(R.X * A + U.X * B, R.Y * A + U.Y * B, R.Z * A + U.Z * B);
  }
  glEnd();
}

// Missing keys do not keep the present values, nor always match a new manager's: UseInterval and
// NoZWrite become false and FireRadius 0.
bool TQVRFireFXManager::LoadFromParserStruct(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  FFireDir->SetAsAffineVector(AStruct->GetAffineVectorValue("FireDir", {0, 1, 0}));
  FInitialDir->SetAsAffineVector(AStruct->GetAffineVectorValue("InitialDir", {0, 1, 0}));
  SetMaxParticles(AStruct->GetIntValue("MaxParticles", 256));
  ParticleSize = AStruct->GetFloatValue("ParticleSize", 1);
  // Writes to the colour object directly, not through SetInnerColor, so loading colours does not
  // clear live particles.
  FInnerColor->SetColor(AStruct->GetColorValue("InnerColor", TVector4f{0, 0, 0, 0}));
  FOuterColor->SetColor(AStruct->GetColorValue("OuterColor", TVector4f{0, 0, 0, 0}));
  FireDensity = AStruct->GetFloatValue("FireDensity", 1);
  FireEvaporation = AStruct->GetFloatValue("FireEvaporation", 0.86f);
  FireCrown = AStruct->GetFloatValue("FireCrown", 0);
  ParticleLife = AStruct->GetIntValue("ParticleLife", 3);
  FireBurst = AStruct->GetFloatValue("FireBurst", 0);
  FireRadius = AStruct->GetFloatValue("FireRadius", 0);
  Disabled = AStruct->GetBoolValue("Disabled", false);
  Paused = AStruct->GetBoolValue("Paused", false);
  ParticleInterval = AStruct->GetFloatValue("ParticleInterval", 0.1f);
  UseInterval = AStruct->GetBoolValue("UseInterval", false);
  NoZWrite = AStruct->GetBoolValue("NoZWrite", false);
  return true;
}

// Writes the same keys that LoadFromParserStruct reads; the renderer, cadencer and manager name
// are not among them.
bool TQVRFireFXManager::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  if (!AStruct)
    return false;
  AStruct->SetAffineVectorValue("FireDir", FFireDir->GetAsAffineVector());
  AStruct->SetAffineVectorValue("InitialDir", FInitialDir->GetAsAffineVector());
  AStruct->SetIntValue("MaxParticles", FMaxParticles);
  AStruct->SetFloatValue("ParticleSize", ParticleSize);
  AStruct->SetColorValue("InnerColor", FInnerColor->Color());
  AStruct->SetColorValue("OuterColor", FOuterColor->Color());
  AStruct->SetFloatValue("FireDensity", FireDensity);
  AStruct->SetFloatValue("FireEvaporation", FireEvaporation);
  AStruct->SetFloatValue("FireCrown", FireCrown);
  AStruct->SetIntValue("ParticleLife", ParticleLife);
  AStruct->SetFloatValue("FireBurst", FireBurst);
  AStruct->SetFloatValue("FireRadius", FireRadius);
  AStruct->SetBoolValue("Disabled", Disabled);
  AStruct->SetBoolValue("Paused", Paused);
  AStruct->SetFloatValue("ParticleInterval", ParticleInterval);
  AStruct->SetBoolValue("UseInterval", UseInterval);
  AStruct->SetBoolValue("NoZWrite", NoZWrite);
  return true;
}

// ---- TQVRBFireFX ----

const TQVRCollectionItemClass& TQVRBFireFX::StaticClass()
{
  static const TQVRCollectionItemClass M("TQVRBFireFX", &TQVRPostFXEffect::StaticClass(), FactoryOf<TQVRBFireFX>(),
                                         {.DisplayName = "FireFX", .DisplayDescription = "Fire FX"});
  return M;
}

void TQVRBFireFX::Assign(const TPersistent* ASource)
{
  if (const auto* S = dynamic_cast<const TQVRBFireFX*>(ASource))
    SetManager(S->Manager());
  else
    TQVRPostFXEffect::Assign(ASource);
}

void TQVRBFireFX::WriteToFiler(TWriter& AWriter) const
{
  TQVRPostFXEffect::WriteToFiler(AWriter);
  AWriter.WriteString(Manager() ? Manager()->GetNamePath() : String());
}

void TQVRBFireFX::ReadFromFiler(TReader& AReader)
{
  TQVRPostFXEffect::ReadFromFiler(AReader);
  SetManager(nullptr);
  // The name is read and dropped so that the reader stands at the data that follows.
  AReader.ReadString();
}

void TQVRBFireFX::RenderAfterScene(TQVRSceneBuffer* ABuffer, TQVRRenderContextInfo& ARci)
{
  TQVRFireFXManager* M = Manager();
  if (!M)
    return;
  // The positive interval also protects the division in CalcFire. FireBurst scales the time step
  // by its absolute value, so 1 and -1 both double the speed.
  if (!M->Paused && M->ParticleInterval > 0)
    M->CalcFire(GetOwnerObject(), M->FireDensity, Single(M->ParticleLife), M->ParticleInterval,
                Single((std::fabs(M->FireBurst) + 1) * M->Times().DeltaTime));
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushMatrix();
  TQVRBaseSceneObject* Owner = GetOwnerObject();
  // Prefers the buffer the owner's scene is currently drawing and falls back to the one passed in.
  const TQVRSceneBuffer* Buffer = Owner && Owner->Scene() && Owner->Scene()->CurrentBuffer() ? Owner->Scene()->CurrentBuffer()
                                                                                              : ABuffer;
  // Particle positions are in world space, so the camera matrix replaces whatever object transform
  // is current; otherwise the owner's transform would be applied to them again.
  if (Buffer)
    glLoadMatrixf(&Buffer->ModelViewMatrix()[0].X);
  else if (ARci.ModelViewMatrix)
    glLoadMatrixf(&(*ARci.ModelViewMatrix)[0].X);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  // Light is added to what is already there, so overlapping flames grow brighter and the rim with
  // alpha 0 adds nothing, which gives the soft edge.
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  glDepthFunc(GL_LEQUAL);
  if (M->NoZWrite)
    glDepthMask(GL_FALSE);
  if (M->ParticleCount() > 1) {
    FOrder.clear();
    const TVector4f& Dir = ARci.CameraDirection;
    for (Integer I = 0; I < M->ParticleCount(); ++I) {
      const TVector4f& P = M->Particle(I).Position;
      // The depth key leaves out the camera position, since subtracting it would shift all keys
      // equally and not change their order.
      FOrder.emplace_back(P.X * Dir.X + P.Y * Dir.Y + P.Z * Dir.Z, I);
    }
    std::stable_sort(FOrder.begin(), FOrder.end(),
                     [](const auto& A, const auto& B) { return A.first < B.first; });
    TMatrix4f ModelView;
    // Read after the camera matrix was loaded, because DrawFlame takes its right and up directions
    // from it.
    glGetFloatv(GL_MODELVIEW_MATRIX, &ModelView[0].X);
    const TFireListName List;
    const TVector4f Outer = M->OuterColor()->Color();
    CompileDisplayList(List.Name(), [&] { M->DrawFlame(Outer, ModelView); });
    const TVector4f Inner = M->InnerColor()->Color();
    glPushMatrix();
    TVector4f Previous{0, 0, 0, 0};
    // The keys are sorted ascending, so walking backwards draws the particles farthest along the
    // camera direction first.
    for (auto It = FOrder.rbegin(); It != FOrder.rend(); ++It) {
      const TFireParticle& P = M->Particle(It->second);
      // Translations accumulate, so each one is the difference from the previous particle:
      // positions 5 and then 3 on an axis give moves of 5 and -2.
      glTranslatef(P.Position.X - Previous.X, P.Position.Y - Previous.Y, P.Position.Z - Previous.Z);
      Previous = P.Position;
      // Alpha falls linearly with the remaining life and starts at Density / InitialLife. With
      // density 1 and a life of 2 s it is 0.5 at birth and 0.25 after one second, so longer-lived
      // particles start fainter.
      glColor4f(Inner.X, Inner.Y, Inner.Z, P.Density * P.Life / (P.InitialLife * P.InitialLife));
      glCallList(List.Name());
    }
    glPopMatrix();
  }
  if (M->NoZWrite)
    glDepthMask(GL_TRUE);
  glDepthFunc(GL_LESS);
  glPopMatrix();
  glPopAttrib();
}

// ---- TQVRFireFXRenderer ----

const TMetaClass& TQVRFireFXRenderer::StaticClass()
{
  static const TMetaClass M("TQVRFireFXRenderer", &TQVRPostFXRenderer::StaticClass(), FactoryOf<TQVRFireFXRenderer>(), {});
  return M;
}

// ---- finding effects ----

TQVRBFireFX* FindFireFX(TQVRBaseSceneObject* AObject, const String& AKey)
{
  return FindPostFX<TQVRBFireFX>(AObject, AKey);
}

TQVRBFireFX* FindOrCreateFireFX(TQVRBaseSceneObject* AObject, const String& AKey)
{
  return FindOrCreatePostFX<TQVRBFireFX>(AObject, AKey);
}

// Starts from an effects list directly, where FindOrCreateFireFX starts from a scene object.
TQVRBFireFX* FindOrCreateFireFXIn(TQVRObjectEffects* AEffects, const String& AKey)
{
  return FindOrCreatePostFX<TQVRBFireFX>(AEffects, AKey);
}
