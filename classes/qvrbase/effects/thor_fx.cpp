// thor_fx.cpp - the lightning manager with its point buffer, the lightning effect and renderer.
#include "qvrbase/effects/thor_fx.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/base_classes.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/effects/fx_fields.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/textures.h"
#include "rtl/random.h"

namespace {

using TThorField = TFXField<TQVRBThorFX>;

// The parameters that are plain fields.
std::span<const TThorField> ThorParams()
{
  using C = TQVRBThorFX;
  // Ties each name to its member for Assign and for the bool and float parameter calls. A new
  // plain field added here is covered by those, but StaticClass, LoadFromParser and SaveToParser
  // list the fields on their own.
  static const TThorField T[] = {{"Core", &C::Core},           {"Glow", &C::Glow},        {"ZWrite", &C::ZWrite},
                                 {"ZTest", &C::ZTest},         {"GlowSize", &C::GlowSize}, {"Vibrate", &C::Vibrate},
                                 {"Wildness", &C::Wildness}};
  return T;
}

void ThorSetPoint(TQVRCoordinates& ACoordinates, const TVector3f& AValue)
{
  ACoordinates.SetPoint(AValue.X, AValue.Y, AValue.Z);
}

}  // namespace

// ---- TQVRThorFXManager ----

const TMetaClass& TQVRThorFXManager::StaticClass()
{
  using C = TQVRThorFXManager;
  static const TMetaClass M("TQVRThorFXManager", &TQVRPostFXManager::StaticClass(), FactoryOf<C>(),
                            {IntegerProperty<C>("MaxPoints", &C::MaxPoints, &C::SetMaxPoints, 64),
                             ObjectProperty<C>("Renderer", &C::Renderer, &C::SetRenderer)});
  return M;
}

TQVRThorFXManager::TQVRThorFXManager(TComponent* AOwner) : TQVRPostFXManager(AOwner)
{
  // SetMaxPoints ignores an unchanged value, so without this call a manager left at its default
  // would have an empty buffer.
  ResizePoints();
}

void TQVRThorFXManager::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TQVRThorFXManager*>(ASource);
  if (!S) {
    TQVRPostFXManager::Assign(ASource);
    return;
  }
  // Uses the setters, so that the points are resized and this manager is registered with the
  // source's renderer. Bound effects and clock times stay as they are.
  SetCadencer(S->Cadencer());
  SetMaxPoints(S->MaxPoints());
  SetRenderer(S->Renderer());
  SetManagerName(S->ManagerName());
}

void TQVRThorFXManager::SetMaxPoints(Integer AValue)
{
  // A point callback can get here in the middle of CalcPoints, which is why that method compares
  // the buffer size after each call.
  if (AValue != FMaxPoints) {
    FMaxPoints = AValue;
    ResizePoints();
  }
}

void TQVRThorFXManager::ResizePoints()
{
  // Why no buffer below 2: a bolt needs two ends, and the calculation then writes nothing.
  const Integer Count = FMaxPoints < 2 ? 0 : std::min(FMaxPoints, cFXMaxParticles);
  // Clears every point as well as resizing. FMaxPoints keeps the requested number even where the
  // buffer is capped, so the buffer's size is the one to loop over.
  FPoints.assign(size_t(Count), TVector4f{});
  FPointCount = std::min(FPointCount, Count);
}

// Midpoint displacement for one coordinate: sets the point halfway between two known ends to their
// mean plus a random shift, then does the same for both halves. ALeftValue and ARightValue are the
// undisturbed values at the ends.
void TQVRThorFXManager::CalcFrac(TQVRBThorFX* AEffect, Integer ALeft, Integer ARight, Single ALeftValue,
                                 Single ARightValue, Integer ACoordinate)
{
  const Integer N = Integer(FPoints.size());
  const Integer Mid = (ALeft + ARight) / 2;
  // The shift shrinks with the range, giving large bends first and small ones later. For 0..63 of
  // 64 points Step is 0.984, so with Wildness 2 V lies within about 0.98 of the mean; the next
  // halves allow about half that.
  const Single Step = Single(ARight - ALeft) / Single(N);
  const Single Wild = Step * AEffect->Wildness;
  const Single V = Single(Random()) * Wild + (ALeftValue + ARightValue) / 2 - Wild / 2;
  // The jitter goes only into the stored point. The recursion gets V without it, so Vibrate
  // doesn't build up from level to level.
  FPoints[size_t(Mid)][ACoordinate] = Single(Random()) * AEffect->Vibrate - AEffect->Vibrate / 2 + V;
  // Matters for a buffer of two points: Mid is then 0, and the copy puts point 0 back to the zero
  // of point 1. In a longer odd range the recursion writes this point again.
  if ((ALeft + ARight) % 2 != 0)
    FPoints[size_t(ARight - 1)][ACoordinate] = FPoints[size_t(ARight)][ACoordinate];
  // Stops when no point lies between the ends, which also bounds the depth to about the logarithm
  // of the point count.
  if (Mid - ALeft > 1)
    CalcFrac(AEffect, ALeft, Mid, ALeftValue, V, ACoordinate);
  if (ARight - Mid > 1)
    CalcFrac(AEffect, Mid, ARight, V, ARightValue, ACoordinate);
}

// Fills the manager's buffer for one effect. The buffer is shared by all effects of the manager,
// so the points hold only until the next effect calculates. True with no points means there is
// nothing to draw; false means that the effect must not be touched again.
bool TQVRThorFXManager::CalcPoints(TQVRBThorFX* AEffect)
{
  const Integer N = Integer(FPoints.size());
  // Stays 0 until the last point is done, so a broken-off calculation leaves no points to draw.
  FPointCount = 0;
  if (N < 2)
    return true;
  // Needed because CalcFrac doesn't write the last point and the buffer still holds the rotated
  // points of the previous run.
  std::fill(FPoints.begin(), FPoints.end(), TVector4f{});
  // The bolt is first built along the Z axis, with X and Y displaced independently of each other.
  CalcFrac(AEffect, 0, N - 1, 0, 0, 0);
  CalcFrac(AEffect, 0, N - 1, 0, 0, 1);
  TVector3f T = AEffect->Target()->GetAsAffineVector();
  // A target at the origin has length 0; the guard avoids dividing by it, and every point then
  // gets Z = 0.
  const Single Length = Vec3Length(T);
  if (Length > 0)
    T = {T.X / Length, T.Y / Length, T.Z / Length};
  // A is the angle between the Z axis and the target, B the target's turn about Z. Rounding can
  // push T.Z slightly past 1, where acos would give NaN, hence the clamp. The default target (0,
  // 1, 0) gives A = 90 degrees and B = 0.
  const Single A = std::acos(std::clamp(T.Z, -1.0f, 1.0f));
  const Single B = std::atan2(T.X, T.Y);
  // The callback is a copy: it may free the effect that holds it.
  const TCalcPointEvent Call = AEffect->OnCalcPoint;
  const std::weak_ptr<const void> Alive = AEffect->LifeToken();
  for (Integer I = 0; I < N; ++I) {
    FPoints[size_t(I)].Z = Single(I) / Single(N) * Length;
    if (Call) {
      // The callback sees the point before the rotation, with Z as the distance along the bolt. It
      // gets a copy, because a reference into FPoints would dangle if the callback resized the
      // buffer.
      TVector4f Q = FPoints[size_t(I)];
      Call(AEffect, I, Q.X, Q.Y, Q.Z);
      // Checked before anything else is read or written: the effect may be gone, or the buffer may
      // have a new size that N no longer fits.
      if (Alive.expired() || Integer(FPoints.size()) != N)
        return false;
      FPoints[size_t(I)] = Q;
    }
    // Taken only now, after the callback. The tilt about X must come before the turn about Z,
    // since rotations don't commute.
    TVector4f& P = FPoints[size_t(I)];
    Vec4RotateAroundAxisInPlace(P, {1, 0, 0}, A);
    Vec4RotateAroundAxisInPlace(P, {0, 0, 1}, B);
  }
  FPointCount = N;
  return true;
}

bool TQVRThorFXManager::LoadFromParserStruct(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  // A missing key sets 64 instead of keeping the present value, unlike the effect's
  // LoadFromParser.
  SetMaxPoints(AStruct->GetIntValue("MaxPoints", 64));
  return true;
}

bool TQVRThorFXManager::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  if (!AStruct)
    return false;
  // Writes the requested number, not the capped buffer size.
  AStruct->SetIntValue("MaxPoints", FMaxPoints);
  return true;
}

// ---- TQVRBThorFX ----

const TQVRCollectionItemClass& TQVRBThorFX::StaticClass()
{
  using C = TQVRBThorFX;
  // Adds to a property description the test that decides whether its value is stored, by wrapping
  // a member function in a callable on the base type.
  const auto Stored = [](TPropInfo AInfo, bool (C::*AStored)() const) {
    AInfo.Stored = [AStored](const TPersistent& O) { return (static_cast<const C&>(O).*AStored)(); };
    return AInfo;
  };
  // The names are indexed by the enum's value here and in GetParamString and SaveToParser, so
  // their order must match TBlendingMode.
  const std::vector<String> Modes(std::begin(BlendingModeNames), std::end(BlendingModeNames));
  static const TQVRCollectionItemClass M(
      "TQVRBThorFX", &TQVRPostFXEffect::StaticClass(), FactoryOf<C>(),
      {.DisplayName = "ThorFX", .DisplayDescription = "ThorFX"},
      {ObjectProperty<C>("Manager", &C::Manager, &C::SetManager),
       ObjectProperty<C>("Target", &C::Target, nullptr),
       ObjectProperty<C>("Offset", &C::Offset, nullptr),
       Stored(FloatProperty<C>("GlowSize", [](const C& O) { return O.GlowSize; }, [](C& O, Single V) { O.GlowSize = V; }),
              &C::IsGlowSizeStored),
       Stored(FloatProperty<C>("Vibrate", [](const C& O) { return O.Vibrate; }, [](C& O, Single V) { O.Vibrate = V; }),
              &C::IsVibrateStored),
       FloatProperty<C>("Wildness", [](const C& O) { return O.Wildness; }, [](C& O, Single V) { O.Wildness = V; }),
       ObjectProperty<C>("InnerColor", &C::InnerColor, nullptr),
       ObjectProperty<C>("OuterColor", &C::OuterColor, nullptr),
       ObjectProperty<C>("CoreColor", &C::CoreColor, nullptr),
       BooleanProperty<C>("Core", [](const C& O) { return O.Core; }, [](C& O, bool V) { O.Core = V; }, true),
       BooleanProperty<C>("Glow", [](const C& O) { return O.Glow; }, [](C& O, bool V) { O.Glow = V; }, true),
       BooleanProperty<C>("ZWrite", [](const C& O) { return O.ZWrite; }, [](C& O, bool V) { O.ZWrite = V; }, false),
       BooleanProperty<C>("ZTest", [](const C& O) { return O.ZTest; }, [](C& O, bool V) { O.ZTest = V; }, true),
       EnumProperty<C>("CoreBlendingMode", Modes, [](const C& O) { return O.CoreBlendingMode; },
                       [](C& O, TBlendingMode V) { O.CoreBlendingMode = V; }, Int64(bmOpaque)),
       EnumProperty<C>("GlowBlendingMode", Modes, [](const C& O) { return O.GlowBlendingMode; },
                       [](C& O, TBlendingMode V) { O.GlowBlendingMode = V; }, Int64(bmAdditive)),
       StringProperty<C>("OnCalcPointState", [](const C& O) -> const String& { return O.OnCalcPointState; },
                         [](C& O, const String& V) { O.OnCalcPointState = V; }, String())});
  return M;
}

// By default the bolt runs one unit along Y. The inner colour is opaque white and the outer one
// blue with alpha 0, so the glow fades out towards its rim.
TQVRBThorFX::TQVRBThorFX(TQVRCollection* ACollection)
  : TQVRPostFXEffect(ACollection), FTarget(std::make_unique<TQVRCoordinates>(this, TVector4f{0, 1, 0, 1}, csPoint)),
    FOffset(std::make_unique<TQVRCoordinates>(this, TVector4f{0, 0, 0, 1}, csPoint)),
    FInnerColor(std::make_unique<TQVRColor>(this, TVector4f{1, 1, 1, 1})),
    FOuterColor(std::make_unique<TQVRColor>(this, TVector4f{0, 0, 1, 0})),
    FCoreColor(std::make_unique<TQVRColor>(this, TVector4f{1, 1, 1, 1}))
{
}

TQVRBThorFX::~TQVRBThorFX() = default;

void TQVRBThorFX::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TQVRBThorFX*>(ASource);
  if (!S) {
    TQVRPostFXEffect::Assign(ASource);
    return;
  }
  // Binds this effect to the source's manager, which also takes it off the list of its old one.
  SetManager(S->Manager());
  SetTarget(S->Target());
  SetOffset(S->Offset());
  // Each table entry holds a pointer to a member of one of several types; the visit copies the
  // member with its own type.
  for (const TThorField& F : ThorParams())
    std::visit([&](auto AMember) { this->*AMember = S->*AMember; }, F.Member);
  SetInnerColor(S->InnerColor());
  SetOuterColor(S->OuterColor());
  SetCoreColor(S->CoreColor());
  OnCalcPointState = S->OnCalcPointState;
  OnCalcPoint = S->OnCalcPoint;
  CoreBlendingMode = S->CoreBlendingMode;
  GlowBlendingMode = S->GlowBlendingMode;
  TQVRPostFXEffect::Assign(ASource);
}

// Like the four setters below, copies into the object the effect owns and leaves AValue to the
// caller. The comparison keeps the object from being assigned to itself.
void TQVRBThorFX::SetTarget(const TQVRCoordinates* AValue)
{
  if (AValue != FTarget.get())
    FTarget->Assign(AValue);
}

void TQVRBThorFX::SetOffset(const TQVRCoordinates* AValue)
{
  if (AValue != FOffset.get())
    FOffset->Assign(AValue);
}

void TQVRBThorFX::SetInnerColor(const TQVRColor* AValue)
{
  if (AValue != FInnerColor.get())
    FInnerColor->Assign(AValue);
}

void TQVRBThorFX::SetOuterColor(const TQVRColor* AValue)
{
  if (AValue != FOuterColor.get())
    FOuterColor->Assign(AValue);
}

void TQVRBThorFX::SetCoreColor(const TQVRColor* AValue)
{
  if (AValue != FCoreColor.get())
    FCoreColor->Assign(AValue);
}

// Gives nullptr for an unknown name; callers must test for it. Upper and lower case are treated
// alike.
TQVRColor* TQVRBThorFX::ColorByName(const String& AName) const
{
  return SameText(AName, "InnerColor")   ? FInnerColor.get()
         : SameText(AName, "OuterColor") ? FOuterColor.get()
         : SameText(AName, "CoreColor")  ? FCoreColor.get()
                                         : nullptr;
}

TQVRCoordinates* TQVRBThorFX::CoordinatesByName(const String& AName) const
{
  return SameText(AName, "Target") ? FTarget.get() : SameText(AName, "Offset") ? FOffset.get() : nullptr;
}

void TQVRBThorFX::SetParamBool(const String& AName, bool AValue)
{
  FXSetField(*this, ThorParams(), AName, AValue);
}

void TQVRBThorFX::SetParamFloat(const String& AName, Single AValue)
{
  FXSetFloat(*this, ThorParams(), AName, AValue);
}

// A name that matches none of the three changes nothing.
void TQVRBThorFX::SetParamString(const String& AName, const String& AValue)
{
  if (SameText(AName, "CoreBlendingMode"))
    FXWriteModeWord(AValue, BlendingModeNames, CoreBlendingMode, bmOpaque);
  else if (SameText(AName, "GlowBlendingMode"))
    FXWriteModeWord(AValue, BlendingModeNames, GlowBlendingMode, bmOpaque);
  else if (SameText(AName, "OnCalcPointState"))
    OnCalcPointState = AValue;
}

void TQVRBThorFX::SetParamVector4(const String& AName, Single AX, Single AY, Single AZ, Single AW)
{
  if (TQVRColor* Color = ColorByName(AName))
    Color->SetColor({AX, AY, AZ, AW});
}

void TQVRBThorFX::SetParamVector3(const String& AName, Single AX, Single AY, Single AZ)
{
  if (TQVRCoordinates* C = CoordinatesByName(AName))
    C->SetPoint(AX, AY, AZ);
}

bool TQVRBThorFX::GetParamBool(const String& AName)
{
  bool TQVRBThorFX::*M = FXFindField<bool>(ThorParams(), AName);
  // The null test comes first: a name without a bool field reads as false.
  return M && this->*M;
}

Single TQVRBThorFX::GetParamFloat(const String& AName)
{
  return FXGetFloat(*this, ThorParams(), AName);
}

String TQVRBThorFX::GetParamString(const String& AName)
{
  if (SameText(AName, "CoreBlendingMode"))
    return BlendingModeNames[CoreBlendingMode];
  if (SameText(AName, "GlowBlendingMode"))
    return BlendingModeNames[GlowBlendingMode];
  if (SameText(AName, "OnCalcPointState"))
    return OnCalcPointState;
  return String();
}

void TQVRBThorFX::GetParamVector4(const String& AName, Single& AX, Single& AY, Single& AZ, Single& AW)
{
  const TQVRColor* Color = ColorByName(AName);
  // An unknown name yields four zeros, which the caller can't tell from a colour that is all zero.
  const TVector4f V = Color ? Color->Color() : TVector4f{};
  AX = V.X, AY = V.Y, AZ = V.Z, AW = V.W;
}

void TQVRBThorFX::GetParamVector3(const String& AName, Single& AX, Single& AY, Single& AZ)
{
  const TQVRCoordinates* C = CoordinatesByName(AName);
  const TVector3f V = C ? C->GetAsAffineVector() : TVector3f{};
  AX = V.X, AY = V.Y, AZ = V.Z;
}

bool TQVRBThorFX::LoadFromParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  for (TQVRCoordinates* C : {FTarget.get(), FOffset.get()}) {
    // Starts from the present value, so components that FXReadComponents leaves alone survive the
    // write back.
    TVector3f V = C->GetAsAffineVector();
    FXReadComponents(*AStruct, C == FTarget.get() ? "Target" : "Offset", &V.X, 3);
    ThorSetPoint(*C, V);
  }
  // The present value is passed as the default, so a missing key keeps it. A struct with a few
  // keys thus changes just those.
  GlowSize = AStruct->GetFloatValue("GlowSize", GlowSize);
  Vibrate = AStruct->GetFloatValue("Vibrate", Vibrate);
  Wildness = AStruct->GetFloatValue("Wildness", Wildness);
  for (TQVRColor* Color : {FInnerColor.get(), FOuterColor.get(), FCoreColor.get()}) {
    const char* Key = Color == FInnerColor.get() ? "InnerColor" : Color == FOuterColor.get() ? "OuterColor" : "CoreColor";
    TVector4f V = Color->Color();
    FXReadComponents(*AStruct, Key, &V.X, 4);
    Color->SetColor(V);
  }
  Core = AStruct->GetBoolValue("Core", Core);
  Glow = AStruct->GetBoolValue("Glow", Glow);
  ZWrite = AStruct->GetBoolValue("ZWrite", ZWrite);
  ZTest = AStruct->GetBoolValue("ZTest", ZTest);
  OnCalcPointState = AStruct->GetStringValue("OnCalcPointState", OnCalcPointState);
  FXReadModeWord(*AStruct, "CoreBlendingMode", BlendingModeNames, CoreBlendingMode);
  FXReadModeWord(*AStruct, "GlowBlendingMode", BlendingModeNames, GlowBlendingMode);
  return true;
}

bool TQVRBThorFX::SaveToParser(TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  // The keys must stay the same as in LoadFromParser. The manager and the OnCalcPoint function
  // aren't written; of the callback only the name in OnCalcPointState is.
  AStruct->SetAffineVectorValue("Target", FTarget->GetAsAffineVector());
  AStruct->SetAffineVectorValue("Offset", FOffset->GetAsAffineVector());
  AStruct->SetFloatValue("GlowSize", GlowSize);
  AStruct->SetFloatValue("Vibrate", Vibrate);
  AStruct->SetFloatValue("Wildness", Wildness);
  AStruct->SetVectorValue("InnerColor", FInnerColor->Color());
  AStruct->SetVectorValue("OuterColor", FOuterColor->Color());
  AStruct->SetVectorValue("CoreColor", FCoreColor->Color());
  AStruct->SetBoolValue("Core", Core);
  AStruct->SetBoolValue("Glow", Glow);
  AStruct->SetBoolValue("ZWrite", ZWrite);
  AStruct->SetBoolValue("ZTest", ZTest);
  AStruct->SetValue("OnCalcPointState", OnCalcPointState);
  AStruct->SetValue("CoreBlendingMode", BlendingModeNames[CoreBlendingMode]);
  AStruct->SetValue("GlowBlendingMode", BlendingModeNames[GlowBlendingMode]);
  return true;
}

void TQVRBThorFX::RenderAfterScene(TQVRSceneBuffer*, TQVRRenderContextInfo& ARci)
{
  TQVRThorFXManager* M = Manager();
  // On false the effect may already be freed, so the method leaves without reading a member. It
  // does so before the first glPushAttrib, which keeps the attribute stack balanced.
  if (!M || !M->CalcPoints(this))
    return;
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glDisable(GL_CULL_FACE);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE);
  const Integer N = M->PointCount();
  // A line needs two points; with fewer, only the outer push and pop run.
  if (N > 1) {
    // Clearing keeps the vector's memory, so later frames with as many points don't allocate.
    FOrder.clear();
    const TVector4f& Dir = ARci.CameraDirection;
    for (Integer I = 0; I < N; ++I) {
      const TVector4f& P = M->Point(I);
      // The dot product with the view direction orders the points by depth; a camera position
      // would add the same amount to each, so it can be left out.
      FOrder.emplace_back(P.X * Dir.X + P.Y * Dir.Y + P.Z * Dir.Z, I);
    }
    // Compares the depth alone; being stable, the sort keeps points of equal depth in the same
    // order in every frame.
    std::stable_sort(FOrder.begin(), FOrder.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
    TVector3f R, U;
    FXCameraAxes(R, U);
    // Scaled once here, so that the rim factors count in units of GlowSize: with 0.2, the factor
    // 1.4 reaches 0.28 from the point.
    R = {R.X * GlowSize, R.Y * GlowSize, R.Z * GlowSize};
    U = {U.X * GlowSize, U.Y * GlowSize, U.Z * GlowSize};
    // The depth function and depth write mask belong to GL_DEPTH_BUFFER_BIT, which isn't in this
    // set, so the inner pop doesn't restore them. The mask is put back by hand below, and the
    // outer pop restores both.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    glEnable(GL_LINE_SMOOTH);
    glDisable(GL_LIGHTING);
    glDepthFunc(GL_LEQUAL);
    glLineWidth(3);
    GLboolean DepthMask = GL_TRUE;
    // The old mask is read before it is changed, because it may already be off. With ZWrite on,
    // the mask stays as found and isn't forced on.
    if (!ZWrite) {
      glGetBooleanv(GL_DEPTH_WRITEMASK, &DepthMask);
      glDepthMask(GL_FALSE);
    }
    // Remembered so that a depth test that was off on entry isn't turned on at the end. ZTest only
    // permits the test; it doesn't enable it.
    const bool DepthTest = glIsEnabled(GL_DEPTH_TEST);
    if (!ZTest && DepthTest)
      glDisable(GL_DEPTH_TEST);
    if (Core) {
      FXApplyBlendingMode(CoreBlendingMode);
      glColor4fv(FCoreColor->GetColorPtr());
      // The core follows the bolt, so it takes the points by index and not in the sorted order.
      glBegin(GL_LINE_STRIP);
      for (Integer I = 0; I < N; ++I)
        glVertex3f(M->Point(I).X, M->Point(I).Y, M->Point(I).Z);
      glEnd();
    }
    if (Glow) {
      FXApplyBlendingMode(GlowBlendingMode);
      // The rim as factors of R and U, closed on its first corner.
      static const Single Rim[9][2] = {{1, 1},  {1.4f, 0}, {1, -1}, {0, -1.4f}, {-1, -1},
                                       {-1.4f, 0}, {-1, 1}, {0, 1.4f}, {1, 1}};
      // FOrder ascends in depth, so walking it backwards draws the farthest glow first and nearer
      // ones blend over it: depths 5, 2, 9 are drawn as 9, 5, 2.
      for (auto It = FOrder.rbegin(); It != FOrder.rend(); ++It) {
        const TVector4f& P = M->Point(It->second);
        // One centre and nine rim corners make eight triangles. As 1.4 is close to the square root
        // of 2, all corners lie about equally far from the centre.
        glBegin(GL_TRIANGLE_FAN);
        glColor4fv(FInnerColor->GetColorPtr());
        glVertex3f(P.X, P.Y, P.Z);
        glColor4fv(FOuterColor->GetColorPtr());
        for (const auto& C : Rim)
          glVertex3f(P.X + R.X * C[0] + U.X * C[1], P.Y + R.Y * C[0] + U.Y * C[1], P.Z + R.Z * C[0] + U.Z * C[1]);
        glEnd();
      }
    }
    if (!ZTest && DepthTest)
      glEnable(GL_DEPTH_TEST);
    if (!ZWrite)
      glDepthMask(DepthMask);
    // Closes the inner push and the next pop the outer one, so a return added between the pushes
    // and here would leave the stack unbalanced.
    glPopAttrib();
  }
  glPopAttrib();
}

// ---- TQVRThorFXRenderer ----

const TMetaClass& TQVRThorFXRenderer::StaticClass()
{
  // Adds no properties of its own; the drawing comes from TQVRPostFXRenderer.
  static const TMetaClass M("TQVRThorFXRenderer", &TQVRPostFXRenderer::StaticClass(), FactoryOf<TQVRThorFXRenderer>(), {});
  return M;
}

// ---- finding effects ----

TQVRBThorFX* FindThorFX(TQVRBaseSceneObject* AObject, const String& AKey)
{
  return FindPostFX<TQVRBThorFX>(AObject, AKey);
}

TQVRBThorFX* FindOrCreateThorFX(TQVRBaseSceneObject* AObject, const String& AKey)
{
  // A created effect gets the key as its name, so a later FindThorFX with that key returns the
  // same effect.
  return FindOrCreatePostFX<TQVRBThorFX>(AObject, AKey);
}
