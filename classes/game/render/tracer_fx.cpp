// tracer_fx.cpp - tracer ribbons: their presets, points, step and drawing, the manager's keys, the
// effect and the renderer.
#include "game/render/tracer_fx.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/core/vector_ops.h"
#include "qvrbase/effects/post_fx.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "rtl/random.h"
#include "rtl/strings.h"

using namespace XVecOps;

namespace {

// The most presets a manager reads from a file.
constexpr Integer cTracerMaxPresets = 256;
constexpr Single cTwoPi = 2 * std::numbers::pi_v<Single>;

// Floor rather than truncation, so a negative value wraps upwards: -0.25 gives 0.75. Progress
// relies on this, because a moving head subtracts from the phases and can take them below 0.
Single Frac(Single AValue) { return AValue - std::floor(AValue); }
Single Rnd() { return Single(RandomFloat()); }
TVector4f Lerp4(const TVector4f& A, const TVector4f& B, Single T)
{
  return {A.X + (B.X - A.X) * T, A.Y + (B.Y - A.Y) * T, A.Z + (B.Z - A.Z) * T, A.W + (B.W - A.W) * T};
}
TVector4f Add4(const TVector4f& A, const TVector4f& B) { return {A.X + B.X, A.Y + B.Y, A.Z + B.Z, A.W + B.W}; }
// The unit direction from A to B, (1, 0, 0) when they coincide.
TVector3f DirectionTo(const TVector3f& A, const TVector3f& B)
{
  const TVector3f D = B - A;
  const Single L = Length(D);
  return L > 0 ? D / L : TVector3f{1, 0, 0};
}
bool IsZero(const TVector3f& A) { return A.X == 0 && A.Y == 0 && A.Z == 0; }
// Every component within 1e-5 of 0: too short a vector to give an up direction.
bool IsNearZero(const TVector3f& A) { return std::fabs(A.X) <= 1e-5f && std::fabs(A.Y) <= 1e-5f && std::fabs(A.Z) <= 1e-5f; }

// The plain settings of a manager under their keys, in the order they are written.
struct TTracerFloatKey { const char* Key; Single TXTracerFXManager::*Field; Single Default; };
// The keys are split over four tables because saving writes other keys between them, for instance
// MaxPoints, MinStep and Offset between the first table and the second. Moving a row to another
// table changes the written order.
constexpr TTracerFloatKey TracerFloatKeys1[] = {
    {"MatScrollSpeed", &TXTracerFXManager::MatScrollSpeed, 0},
    {"LineWidth", &TXTracerFXManager::LineWidth, 1},
    {"Frequency", &TXTracerFXManager::Frequency, 0}};
struct TTracerBoolKey { const char* Key; bool TXTracerFXManager::*Field; };
// No default column here: a missing key reads as false.
constexpr TTracerBoolKey TracerBoolKeys[] = {
    {"AutoDivide", &TXTracerFXManager::AutoDivide}, {"RayCast", &TXTracerFXManager::RayCast},
    {"Repeatable", &TXTracerFXManager::Repeatable}, {"UseSorting", &TXTracerFXManager::UseSorting},
    {"InternSorting", &TXTracerFXManager::InternSorting}, {"WriteZ", &TXTracerFXManager::WriteZ}};
constexpr TTracerFloatKey TracerFloatKeys2[] = {
    {"SmoothAlphaEndLength", &TXTracerFXManager::SmoothAlphaEndLength, 0},
    {"SmoothAlphaStartLength", &TXTracerFXManager::SmoothAlphaStartLength, 0}};
constexpr TTracerFloatKey TracerFloatKeys3[] = {
    {"DispersionMatScrollSpeed", &TXTracerFXManager::DispersionMatScrollSpeed, 0},
    {"DispersionFrequency", &TXTracerFXManager::DispersionFrequency, 0},
    {"DispersionLineWidth", &TXTracerFXManager::DispersionLineWidth, 0}};
constexpr TTracerFloatKey TracerFloatKeys4[] = {
    {"DispersionPhaseOffset", &TXTracerFXManager::DispersionPhaseOffset, 0},
    {"DispersionMatOffset", &TXTracerFXManager::DispersionMatOffset, 0}};

// Every field in the table is overwritten; a key that is missing from the struct resets its field
// to the table's default instead of keeping the old value.
void LoadFloats(TXTracerFXManager& AManager, std::span<const TTracerFloatKey> AKeys, const TQVRParserStruct& AStruct)
{
  for (const TTracerFloatKey& K : AKeys)
    AManager.*K.Field = AStruct.GetFloatValue(K.Key, K.Default);
}
void SaveFloats(const TXTracerFXManager& AManager, std::span<const TTracerFloatKey> AKeys, TQVRParserStruct& AStruct)
{
  for (const TTracerFloatKey& K : AKeys)
    AStruct.SetFloatValue(K.Key, AManager.*K.Field);
}

}  // namespace

// ---- TXTracerFXLifePreset ----

void TXTracerFXLifePreset::Clear() { *this = TXTracerFXLifePreset{{0, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 0}; }

// Turns a spread into one ribbon's share of it. The four colour channels take the same random
// factor, so their proportions stay, while the other values each draw their own. ScaleRotation and
// Rotation are left whole, because AddPoint draws a random share of them for each point.
void TXTracerFXLifePreset::Randomize()
{
  const Single C = Rnd();
  Color = {Color.X * C, Color.Y * C, Color.Z * C, Color.W * C};
  LifeTime *= Rnd();
  MatTileLength *= Rnd();
  TraceSize *= Rnd();
  WaveLength *= Rnd();
  Amplitude *= Rnd();
}

// Starts from a default preset, so a null struct or a missing key ends in the defaults and nothing
// of the previous values survives.
void TXTracerFXLifePreset::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  const TXTracerFXLifePreset D;
  *this = D;
  if (!AStruct)
    return;
  Color = AStruct->GetColorValue("Color", D.Color);
  LifeTime = AStruct->GetFloatValue("LifeTime", D.LifeTime);
  MatTileLength = AStruct->GetFloatValue("MatTileLength", D.MatTileLength);
  TraceSize = AStruct->GetFloatValue("TraceSize", D.TraceSize);
  WaveLength = AStruct->GetFloatValue("WaveLength", D.WaveLength);
  Amplitude = AStruct->GetFloatValue("Amplitude", D.Amplitude);
  ScaleRotation = AStruct->GetFloatValue("ScaleRotation", D.ScaleRotation);
  Rotation = AStruct->GetFloatValue("Rotation", D.Rotation);
}

void TXTracerFXLifePreset::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  AStruct->SetColorValue("Color", Color);
  AStruct->SetFloatValue("LifeTime", LifeTime);
  AStruct->SetFloatValue("MatTileLength", MatTileLength);
  AStruct->SetFloatValue("TraceSize", TraceSize);
  AStruct->SetFloatValue("WaveLength", WaveLength);
  AStruct->SetFloatValue("Amplitude", Amplitude);
  AStruct->SetFloatValue("ScaleRotation", ScaleRotation);
  AStruct->SetFloatValue("Rotation", Rotation);
}

// ---- TXTracerParticle ----

TXTracerParticle::TXTracerParticle(TXTracerFXManager* AManager) : FManager(AManager) {}

// The effect is unlinked first so that it does not keep a pointer to a dead ribbon. The points
// belong to the manager's store and go back to its pool, so the manager must still be whole here.
TXTracerParticle::~TXTracerParticle()
{
  DetachEffect();
  for (TXTracerFXPoint* P : FPoints)
    FManager->GivePoint(P);
}

// Clears both ends of the link. The ribbon itself stays with its manager, where Progress lets its
// points age without adding new ones and then reports it finished.
void TXTracerParticle::DetachEffect()
{
  if (FEffect)
    FEffect->FParticle = nullptr;
  FEffect = nullptr;
}

// Appends at the newest end; FPoints runs from oldest to newest. When the manager has no point
// left to give, the ribbon simply does not grow. A pooled point still holds its former values,
// hence the full reset before the fields are filled.
void TXTracerParticle::AddPoint(const TVector3f& APosition, Single AProgress)
{
  TXTracerFXPoint* P = FManager->TakePoint();
  if (!P)
    return;
  *P = TXTracerFXPoint{};
  P->Position = APosition;
  P->Progress = AProgress;
  // The ribbon's rotation spread goes into the point's phase here, which is why Render reads
  // Rotation and ScaleRotation without dispersion. The second part is centred on 0: a
  // ScaleRotation of 2 and a draw of 0.75 add 0.5.
  P->RotationPhase = Rnd() * FDispersion.Rotation;
  P->RotationPhase += (Rnd() - 0.5f) * FDispersion.ScaleRotation;
  // A segment is stored on its older point: Direction and Distance lead to the next newer one.
  // They can therefore only be filled in once that newer point exists.
  if (!FPoints.empty()) {
    TXTracerFXPoint* Last = FPoints.back();
    Last->Direction = DirectionTo(Last->Position, APosition);
    Last->Distance = Length(APosition - Last->Position);
  }
  FPoints.push_back(P);
}

// Needs at least one point; both callers check that first.
void TXTracerParticle::ReleaseOldest()
{
  FManager->GivePoint(FPoints.front());
  FPoints.erase(FPoints.begin());
}

// One step of the ribbon: run the phases on, pull the head after the owner, trim to MaxPoints,
// then age the points and drop the expired ones. False tells Advance to destroy the ribbon.
bool TXTracerParticle::Progress(const TQVRProgressTimes& ATimes)
{
  const Single Dt = Single(ATimes.DeltaTime);
  // Both phases count whole turns or tiles in the range from 0 to 1; Render multiplies the wave
  // phase by two pi.
  WavePhase = Frac(WavePhase + Dt * WaveFrequency);
  MaterialPhase = Frac(MaterialPhase + Dt * MatScrollSpeed);
  TXTracerFXManager& M = *FManager;
  const Integer Presets = M.PresetCount();
  if (FEffect) {
    // Without presets a point has no lifetime or look, so the points are given back, but the
    // ribbon stays alive for its effect and can grow again once presets exist.
    if (Presets == 0) {
      while (!FPoints.empty())
        ReleaseOldest();
      return true;
    }
    // Without an owner object the offset alone serves as the world position.
    TVector3f Head = Offset;
    if (TQVRBaseSceneObject* Owner = FEffect->OwnerObject())
      Head = Affine(Owner->GetWorldPosition()) + Offset;
    // The first two steps only place points. From then on the last point is the moving head and
    // the one before it is the newest fixed point.
    if (FPoints.size() < 2) {
      AddPoint(Head, 0);
    } else {
      TXTracerFXPoint& Prev = *FPoints[FPoints.size() - 2];
      TXTracerFXPoint& Last = *FPoints.back();
      // The old length of the head segment has to be read before the head is moved below.
      const Single D0 = Length(Last.Position - Prev.Position);
      const Single Len = Length(Head - Prev.Position);
      Prev.Direction = DirectionTo(Prev.Position, Head);
      Prev.Distance = Len;
      // Render sums texture and wave phase from the newest end, so a longer head segment would
      // slide the pattern along the whole ribbon. Taking the growth off the phase cancels that:
      // with a MatTileLength of 2, growing from 1 to 1.5 lowers the phase by 0.25, just what the
      // longer segment adds again. The lengths are those of the first preset, without dispersion.
      const TXTracerFXLifePreset& First = *M.GetPreset(0);
      if (First.MatTileLength != 0)
        MaterialPhase -= (Len - D0) / First.MatTileLength;
      if (First.WaveLength != 0)
        WavePhase -= (Len - D0) / First.WaveLength;
      // Still within one step of the fixed point: the head is only dragged along, and its progress
      // is held at 0 so that it does not age while it moves.
      if (Len <= MinStep) {
        Last.Position = Head;
        Last.Progress = 0;
      } else if (M.AutoDivide && MinStep > 0) {
        // The jump is divided: the old head is fixed one MinStep along, and evenly spaced points
        // fill the rest with falling progress. With MinStep 1, a length of 3.5 and a progress of
        // 0.6, the old head stops at 1 and N is 3, giving points near 1.83, 2.67 and 3.5 with
        // progress 0.6, 0.4 and 0.2. The test for MinStep above 0 guards the division.
        const Single P = Prev.Progress;
        Last.Position = Prev.Position + Prev.Direction * MinStep;
        Last.Progress = P;
        const TVector3f From = Last.Position;
        // A jump of many steps adds no more points than a ribbon can hold.
        const Integer N = Integer(std::min<Double>(std::trunc(Double(Len) / MinStep), MaxPoints + 1));
        for (Integer K = 0; K < N; ++K)
          AddPoint(From + (Head - From) * (Single(K + 1) / Single(N)), P * (1 - Single(K) / Single(N)));
      } else {
        // The old head is fixed where it is, and a second point at the same place becomes the new
        // moving head. Their segment has length 0 until the next step pulls the head away.
        Last.Position = Head;
        Last.Progress = 0;
        AddPoint(Head, 0);
      }
    }
  } else if (FPoints.size() < 2 || Presets == 0) {
    // A ribbon without an effect never grows again, so once it has no segment left, or no presets
    // to age by, it is finished.
    return false;
  }
  // MaxPoints can be negative, as nothing clamps it, and then counts as 0; the oldest points go
  // first.
  while (Integer(FPoints.size()) > std::max(MaxPoints, 0))
    ReleaseOldest();
  // Age every point, newest first; points past their last preset go back to the pool. The step of
  // each preset (its LifeTime with this ribbon's dispersion) is worked out once.
  const bool Keep = M.Repeatable && FEffect;
  // A scratch table kept on the manager so that ribbons do not allocate one each step; its
  // contents mean nothing outside this call. At least one preset exists from here on, since both
  // branches above return otherwise, so the remainders below never divide by zero.
  std::vector<Single>& Steps = M.FStepTable;
  Steps.resize(size_t(Presets));
  for (Integer K = 0; K < Presets; ++K) {
    const Single Life = M.FPresets[size_t(K)]->LifeTime;
    // The share of the preset's life used up by this step: a LifeTime of 2 with a dispersion of
    // 0.5 and a step of 0.1 gives 0.04. Not-a-number marks a preset without life, and the loop
    // below tests for it before adding.
    Steps[size_t(K)] = Life > 0 ? Dt / (Life + FDispersion.LifeTime) : std::numeric_limits<Single>::quiet_NaN();
  }
  // One pass: the survivors close up toward the newest end, and their positions sum to the centre.
  size_t Kept = FPoints.size();
  TVector3f Sum{};
  for (size_t I = FPoints.size(); I-- > 0;) {
    TXTracerFXPoint& P = *FPoints[I];
    // Presets may have been deleted since the last step, so the index is folded back into range:
    // with three presets, 5 becomes 2 and -1 also becomes 2.
    if (P.PresetIndex >= Presets || P.PresetIndex < 0)
      P.PresetIndex = (P.PresetIndex % Presets + Presets) % Presets;
    const Single Step = Steps[size_t(P.PresetIndex)];
    if (std::isnan(Step))
      P.Progress = 1.00001f;                    // a preset without life: on to the next at once
    else
      P.Progress += Step;
    // A point moves on by one preset at most per step, and any overshoot is dropped because
    // progress restarts at 0. Passing the last preset wraps the index to 0, which ends the point
    // unless the ribbon repeats. Repeating needs an attached effect, so a detached ribbon always
    // dies out.
    if (P.Progress > 1) {
      P.PresetIndex = (P.PresetIndex + 1) % Presets;
      if (P.PresetIndex == 0 && !Keep) {
        M.GivePoint(&P);
        continue;
      }
      P.Progress = 0;
    }
    Sum = Sum + P.Position;
    // Kept never falls below I, so this only overwrites slots that were already read. Of five
    // points with the one at index 3 expired, index 4 stays, 2 moves to 3, 1 to 2 and 0 to 1.
    FPoints[--Kept] = &P;
  }
  // The slots in front are leftovers: their pointers either moved up or were already given back
  // above. They must only be erased here, as giving them back again would put a point into the
  // pool twice.
  FPoints.erase(FPoints.begin(), FPoints.begin() + std::ptrdiff_t(Kept));
  // The centre is what the renderer measures camera distance from when it sorts whole ribbons.
  Centre = FPoints.empty() ? TVector3f{} : Sum / Single(FPoints.size());
  return true;
}

// Blends the point's preset into the following one by its progress: 4 and 2 at progress 0.25 give
// 3.5, and a dispersion of 0.5 makes that 4. After the last preset comes the first, so a point in
// its final preset moves towards the first one's values. Needs at least one preset, which Render
// checks.
template <class TGet>
Single TXTracerParticle::PresetValue(const TXTracerFXPoint& APoint, TGet AGet, bool ADispersion) const
{
  const Integer N = FManager->PresetCount();
  const TXTracerFXLifePreset& Cur = *FManager->GetPreset(APoint.PresetIndex % N);
  const TXTracerFXLifePreset& Next = *FManager->GetPreset((APoint.PresetIndex + 1) % N);
  const Single V = AGet(Cur) + (AGet(Next) - AGet(Cur)) * APoint.Progress;
  return ADispersion ? V + AGet(FDispersion) : V;
}

// The same blend as PresetValue for all four channels, with the dispersion always added; the sum
// is not clamped here.
TVector4f TXTracerParticle::PresetColor(const TXTracerFXPoint& APoint) const
{
  const Integer N = FManager->PresetCount();
  const TXTracerFXLifePreset& Cur = *FManager->GetPreset(APoint.PresetIndex % N);
  const TXTracerFXLifePreset& Next = *FManager->GetPreset((APoint.PresetIndex + 1) % N);
  return Add4(Lerp4(Cur.Color, Next.Color, APoint.Progress), FDispersion.Color);
}

// Walks from the newest point to the oldest, building up length, wave and texture phase on the
// way. Lines and strips are sent to OpenGL at once; quads are first stored on their points and
// drawn afterwards, because they may need sorting. Blending, material and line width must already
// be set by RenderParticles.
void TXTracerParticle::Render(TQVRRenderContextInfo& ARci, const TXTracerFXRenderer& ARenderer)
{
  const TXTracerFXManager& M = *FManager;
  const Integer N = Integer(FPoints.size());
  if (N < 2 || M.PresetCount() == 0)
    return;
  // L is the divisor of the wave's envelope below, so a ribbon whose points all coincide is left
  // out.
  Single L = 0;
  for (Integer I = N - 1; I >= 0; --I)
    L += FPoints[size_t(I)]->Distance;
  if (L == 0)
    return;
  // Replaces only the height, taking it from the callback at the vertex's X and Z. The callback
  // runs between glBegin and glEnd, so it must not issue OpenGL commands that are not allowed
  // there.
  const auto Ground = [&](TVector3f& APos) {
    if (M.RayCast && M.RayCastFunction)
      APos.Y = M.RayCastFunction(APos.X, APos.Z);
  };
  // The target's own alpha says how strongly its colour counts, and the result's alpha becomes AF
  // outright. Red 1 towards red 0 with target alpha 0.5 and AF 0.5 gives red 0.75 and alpha 0.5.
  const auto Smooth = [](TVector4f& AC, const TVector4f& ATarget, Single AF) {
    const TVector4f T = Lerp4(AC, ATarget, ATarget.W);
    AC = Lerp4(AC, T, AF);
    AC.W = AF;
  };
  // Both early returns stand before this call, so each glBegin is matched by the glEnd at the
  // bottom.
  glBegin(M.FXRenderMode == tfxLineMode ? GL_LINE_STRIP : M.FXRenderMode == tfxBillboardMode ? GL_TRIANGLE_STRIP : GL_TRIANGLES);
  Single S = 0, V = MaterialPhase, W = WavePhase * cTwoPi;
  bool Flip = true;
  TVector3f PrevDir = DirectionTo(FPoints[size_t(N - 1)]->Position, FPoints[size_t(N - 2)]->Position);
  TVector3f Dir = FPoints[size_t(N - 1)]->Direction;
  const TVector3f Camera = Affine(ARci.CameraPosition);
  for (Integer I = N - 1; I >= 0; --I) {
    TXTracerFXPoint& P = *FPoints[size_t(I)];
    // Each point carries the length towards its newer neighbour, so S is the distance back from
    // the newest end and reaches L at the oldest point.
    S += P.Distance;
    const TVector3f ToCamera = Normal(Camera - P.Position);
    // A factor of 0 keeps the ribbon's surface facing the fixed up vector, and 1 turns it to the
    // camera at every point.
    const TVector3f Nrm = Normal(M.FUpVector + (ToCamera - M.FUpVector) * M.FUpVectorCameraFactor);
    // The oldest point takes over the direction of the point drawn before it.
    if (I > 0) {
      Dir = P.Direction;
      // Where the path turns by a right angle or more against the point drawn before, the side
      // vector is negated by swapping the operands of the cross product. A zero direction cannot
      // be compared and leaves the last choice standing.
      if (!IsZero(Dir) && !IsZero(PrevDir))
        Flip = Dot(Dir, PrevDir) > 0;
      PrevDir = Dir;
    }
    TVector3f Side = Flip ? Cross(Nrm, Dir) : Cross(Dir, Nrm);
    TVector3f Pos = P.Position;
    // The angle is summed segment by segment because the wavelength can change along the ribbon.
    // The sine envelope is 0 at both ends and 1 at half length, so the wave does not pull the
    // ribbon off its owner. A wavelength of 0 means no wave, which also avoids the division.
    if (const Single WL = PresetValue(P, [](const auto& A) { return A.WaveLength; }, true); WL != 0) {
      W += cTwoPi * P.Distance / WL;
      Pos = Pos + Side * (std::cos(W) * std::sin(std::numbers::pi_v<Single> * S / L) *
                          PresetValue(P, [](const auto& A) { return A.Amplitude; }, true));
    }
    TVector4f C = PresetColor(P);
    // Fades the newest end: with a length of 4, a point at distance 1 gets alpha 0.25. S is not
    // negative, so a length of 0 never reaches the division.
    if (S < M.SmoothAlphaEndLength)
      Smooth(C, M.SmoothEndColor, S / M.SmoothAlphaEndLength);
    // The same fade at the oldest end: with L 10 and a length of 4, a point at S 9 gets alpha
    // 0.25. On a short ribbon where both fades overlap, this later one decides the alpha.
    if (M.SmoothAlphaStartLength > 0 && L - M.SmoothAlphaStartLength < S)
      Smooth(C, M.SmoothStartColor, (L - S) / M.SmoothAlphaStartLength);
    switch (M.FXRenderMode) {
    case tfxLineMode:
      glColor4f(C.X, C.Y, C.Z, C.W);
      Ground(Pos);
      glVertex3f(Pos.X, Pos.Y, Pos.Z);
      break;
    case tfxBillboardMode: {
      glColor4f(C.X, C.Y, C.Z, C.W);
      glNormal3f(Nrm.X, Nrm.Y, Nrm.Z);
      // TraceSize goes to either side here, so the strip is up to twice as wide as the value;
      // quads below use half of it each way.
      Side = Side * PresetValue(P, [](const auto& A) { return A.TraceSize; }, true);
      TVector3f A = Pos + Side, B = Pos - Side;
      // The texture runs along the ribbon by length: a segment of 1 with a tile length of 2
      // advances it by 0.5. A tile length of 0 holds the coordinate.
      if (const Single T = PresetValue(P, [](const auto& X) { return X.MatTileLength; }, true); T != 0)
        V += P.Distance / T;
      Ground(A);
      Ground(B);
      glTexCoord2f(0, V);
      glVertex3f(A.X, A.Y, A.Z);
      glTexCoord2f(1, V);
      glVertex3f(B.X, B.Y, B.Z);
      break;
    }
    case tfxQuadMode:
      P.QuadPosition = Pos;
      P.QuadColor = C;
      break;
    }
  }
  if (M.FXRenderMode == tfxQuadMode) {
    // The manager's list is reused as scratch space, so FPoints keeps its age order, which
    // Progress and ReleaseOldest depend on.
    std::vector<TXTracerFXPoint*>& Order = FManager->FSortList;
    Order.assign(FPoints.begin(), FPoints.end());
    // Sorted from near to far and then walked backwards, so the farthest quad is drawn first and
    // nearer ones blend over it. Without sorting, the backward walk draws the newest point first.
    if (M.InternSorting)
      std::stable_sort(Order.begin(), Order.end(), [&](const TXTracerFXPoint* A, const TXTracerFXPoint* B) {
        return Length(A->QuadPosition - Camera) < Length(B->QuadPosition - Camera);
      });
    for (auto It = Order.rbegin(); It != Order.rend(); ++It) {
      const TXTracerFXPoint& P = **It;
      const Single Half = PresetValue(P, [](const auto& A) { return A.TraceSize; }, true) * 0.5f;
      const Single Angle = PresetValue(P, [](const auto& A) { return A.Rotation; }, false) +
                           PresetValue(P, [](const auto& A) { return A.ScaleRotation; }, false) * P.RotationPhase;
      TVector3f R = ARenderer.CameraRight * Half, U = ARenderer.CameraUp * Half;
      // Turns the quad in its own plane around the viewing axis. R and U are passed as copies
      // because each is also the output of its transform.
      if (Angle != 0) {
        TMatrix4f Turn;
        Mat4FromAxisAngle(ARenderer.CameraView, Turn, Angle);
        Vec3TransformDirection(TVector3f(R), Turn, R);
        Vec3TransformDirection(TVector3f(U), Turn, U);
      }
      const TVector3f Q = P.QuadPosition;
      const TVector3f A = Q - R - U, B = Q - R + U, C = Q + R + U, D = Q + R - U;
      glColor4f(P.QuadColor.X, P.QuadColor.Y, P.QuadColor.Z, P.QuadColor.W);
      const auto Vertex = [](const TVector3f& AV, Single AS, Single AT) {
        glTexCoord2f(AS, AT);
        glVertex3f(AV.X, AV.Y, AV.Z);
      };
      // Two triangles share the diagonal from A to C. The first texture coordinate runs along U
      // and the second along R.
      Vertex(A, 0, 0), Vertex(B, 1, 0), Vertex(C, 1, 1);
      Vertex(A, 0, 0), Vertex(C, 1, 1), Vertex(D, 0, 1);
    }
  }
  glEnd();
}

// ---- TXTracerFXManager ----

const TMetaClass& TXTracerFXManager::StaticClass()
{
  static const TMetaClass M("TXTracerFXManager", &TQVRCadencedComponent::StaticClass(), FactoryOf<TXTracerFXManager>(), {});
  return M;
}

TXTracerFXManager::TXTracerFXManager(TComponent* AOwner)
  : TQVRCadencedComponent(AOwner), FMaterial(std::make_unique<TQVRMaterial>(nullptr))
{
  // The dispersion is added to every ribbon's values, so it starts at zero instead of at a
  // preset's defaults.
  DispersionPresset.Clear();
}

// The renderer must forget this manager before it goes. The ribbons are destroyed explicitly,
// while the pool they return their points to still exists.
TXTracerFXManager::~TXTracerFXManager()
{
  SetRenderer(nullptr);
  ClearParticles();
}

// Prefers returned points and opens new ones only when the pool is empty, so the store grows to
// the peak demand and stays there. The result may hold old values; null means the limit is
// reached.
TXTracerFXPoint* TXTracerFXManager::TakePoint()
{
  if (!FPool.empty()) {
    TXTracerFXPoint* P = FPool.back();
    FPool.pop_back();
    return P;
  }
  if (FStoreUsed >= cTracerPointLimit)
    return nullptr;
  // Why blocks: points are held by address, so the store never moves them.
  constexpr Integer Block = 256;
  // A new block is opened whenever the running count reaches a multiple of 256. Point 300 lies in
  // block 1 at slot 44.
  if (FStoreUsed % Block == 0)
    FStore.push_back(std::make_unique<TXTracerFXPoint[]>(size_t(Block)));
  const Integer At = FStoreUsed++;
  return &FStore[size_t(At / Block)][size_t(At % Block)];
}

// Copies the settings and makes own copies of the presets, but not the ribbons: this manager's
// present ones are destroyed, which also unlinks their effects. Another class of source goes to
// the base.
void TXTracerFXManager::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXTracerFXManager*>(ASource);
  if (!S) {
    TQVRCadencedComponent::Assign(ASource);
    return;
  }
  // Without this test, assigning a manager to itself would clear the presets before copying them.
  if (S == this)
    return;
  SetCadencer(S->Cadencer());
  SetRenderer(S->FRenderer);
  RayCastFunction = S->RayCastFunction;
  ClearParticles();
  FPresets.clear();
  for (const auto& P : S->FPresets)
    FPresets.push_back(std::make_unique<TXTracerFXLifePreset>(*P));
  FXRenderMode = S->FXRenderMode;
  SetMaterialLibrary(S->GetMaterialLibrary());
  SetMaterialName(S->GetMaterialName());
  MatScrollSpeed = S->MatScrollSpeed;
  Frequency = S->Frequency;
  SetMaxPoints(S->FMaxPoints);
  MinStep = S->MinStep;
  Offset = S->Offset;
  AutoDivide = S->AutoDivide;
  SetUpVector(S->FUpVector);
  SetUpVectorCameraFactor(S->FUpVectorCameraFactor);
  RayCast = S->RayCast;
  Repeatable = S->Repeatable;
  UseSorting = S->UseSorting;
  InternSorting = S->InternSorting;
  WriteZ = S->WriteZ;
  LineWidth = S->LineWidth;
  SmoothAlphaEndLength = S->SmoothAlphaEndLength;
  SmoothAlphaStartLength = S->SmoothAlphaStartLength;
  SmoothEndColor = S->SmoothEndColor;
  SmoothStartColor = S->SmoothStartColor;
  DispersionMatScrollSpeed = S->DispersionMatScrollSpeed;
  DispersionFrequency = S->DispersionFrequency;
  DispersionLineWidth = S->DispersionLineWidth;
  DispersionOffset = S->DispersionOffset;
  DispersionPresset = S->DispersionPresset;
  DispersionPhaseOffset = S->DispersionPhaseOffset;
  DispersionMatOffset = S->DispersionMatOffset;
  ManagerName = S->ManagerName;
}

// Runs backwards so that erasing a finished ribbon does not shift those still to be visited.
void TXTracerFXManager::Advance(const TQVRProgressTimes& ATimes)
{
  Times = ATimes;
  for (size_t I = FParticles.size(); I-- > 0;)
    if (!FParticles[I]->Progress(Times))
      FParticles.erase(FParticles.begin() + std::ptrdiff_t(I));
}

// A new attachment is already initialised by CreateParticle. The second InitParticle matters when
// the effect was on this manager before: its ribbon keeps its points but takes the present
// settings and new random shares.
void TXTracerFXManager::AttachEffect(TXTracerFX* AEffect)
{
  if (!AEffect)
    return;
  AEffect->SetManager(this);
  InitParticle(AEffect->Particle());
}

// The manager owns the ribbon it returns. The effect must have no ribbon yet, because its old one
// would keep pointing at it; SetManager detaches first for that reason. Without an effect the new
// ribbon is dropped at the next Advance, having no points.
TXTracerParticle* TXTracerFXManager::CreateParticle(TXTracerFX* AEffect)
{
  FParticles.push_back(std::make_unique<TXTracerParticle>(this));
  TXTracerParticle* P = FParticles.back().get();
  if (AEffect) {
    P->FEffect = AEffect;
    AEffect->FParticle = P;
  }
  InitParticle(P);
  return P;
}

// Copies the settings into the ribbon, so later changes to the manager's MaxPoints, MinStep or
// speeds do not reach living ribbons until this runs again. The presets are the exception: they
// are read from the manager at every step.
void TXTracerFXManager::InitParticle(TXTracerParticle* AParticle)
{
  if (!AParticle)
    return;
  TXTracerParticle& P = *AParticle;
  P.MaxPoints = FMaxPoints;
  P.MinStep = MinStep;
  // One draw scales all three components, so the offsets spread along the line of DispersionOffset
  // and not through a box.
  P.Offset = Offset + DispersionOffset * Rnd();
  P.MatScrollSpeed = MatScrollSpeed + Rnd() * DispersionMatScrollSpeed;
  P.WaveFrequency = Frequency + Rnd() * DispersionFrequency;
  P.WavePhase = Rnd() * DispersionPhaseOffset;
  P.MaterialPhase = Rnd() * DispersionMatOffset;
  // Drawn once per ribbon, so all its points share the same deviation from the presets.
  P.FDispersion = DispersionPresset;
  P.FDispersion.Randomize();
}

void TXTracerFXManager::ClearParticles()
{
  while (!FParticles.empty())
    FParticles.pop_back();
}

void TXTracerFXManager::RemoveParticle(TXTracerParticle* AParticle)
{
  std::erase_if(FParticles, [AParticle](const auto& P) { return P.get() == AParticle; });
}

// An index outside the list appends. Presets are held by pointer, so the returned address stays
// good when others are inserted or removed. Living points store an index, so an insertion before
// it changes the preset they use.
TXTracerFXLifePreset* TXTracerFXManager::AddPreset(Integer AIndex)
{
  auto Preset = std::make_unique<TXTracerFXLifePreset>();
  TXTracerFXLifePreset* Result = Preset.get();
  if (AIndex < 0 || AIndex >= PresetCount())
    FPresets.push_back(std::move(Preset));
  else
    FPresets.insert(FPresets.begin() + AIndex, std::move(Preset));
  return Result;
}

void TXTracerFXManager::DeletePreset(Integer AIndex)
{
  if (AIndex >= 0 && AIndex < PresetCount())
    FPresets.erase(FPresets.begin() + AIndex);
}

// Zeroes the dispersion too; loading depends on this when the struct has no dispersion key.
void TXTracerFXManager::ClearPresets()
{
  FPresets.clear();
  DispersionPresset.Clear();
}

// Keeps both sides in step: the old renderer drops this manager before the new one takes it. Null
// only detaches.
void TXTracerFXManager::SetRenderer(TXTracerFXRenderer* AValue)
{
  if (FRenderer == AValue)
    return;
  if (FRenderer)
    FRenderer->UnregisterManager(this);
  FRenderer = AValue;
  if (FRenderer)
    FRenderer->RegisterManager(this);
}

TQVRMaterialLibrary* TXTracerFXManager::GetMaterialLibrary() const { return FMaterial->MaterialLibrary(); }
void TXTracerFXManager::SetMaterialLibrary(TQVRMaterialLibrary* AValue) { FMaterial->SetMaterialLibrary(AValue); }
const String& TXTracerFXManager::GetMaterialName() const { return FMaterial->LibMaterialName(); }
void TXTracerFXManager::SetMaterialName(const String& AValue) { FMaterial->SetLibMaterialName(AValue); }

void TXTracerFXManager::SetUpVector(const TVector3f& AValue)
{
  // Why: normalising a unit vector again can move its last digit, so a saved direction would read
  // back as another one; a vector of length 1 to single precision is kept as it is.
  const Double Square = Double(AValue.X) * AValue.X + Double(AValue.Y) * AValue.Y + Double(AValue.Z) * AValue.Z;
  FUpVector = IsNearZero(AValue) ? TVector3f{0, 1, 0} : std::fabs(Square - 1) <= 1e-6 ? AValue : Normal(AValue);
}

void TXTracerFXManager::SetUpVectorCameraFactor(Single AValue) { FUpVectorCameraFactor = std::clamp(AValue, 0.0f, 1.0f); }
// Reaches only ribbons initialised afterwards.
void TXTracerFXManager::SetMaxPoints(Integer AValue) { FMaxPoints = AValue; }

// A null struct changes nothing. Otherwise the settings are replaced as a whole, with missing keys
// falling back to defaults. The material library is not part of the data, only the material's
// name.
bool TXTracerFXManager::LoadFromParserStruct(const TQVRParserStruct* AStruct)
{
  if (!AStruct)
    return false;
  ClearPresets();
  if (const TQVRParserStruct* Presets = AStruct->FindKey("Presets"))
    for (int I = 0; I < Presets->Count() && PresetCount() < cTracerMaxPresets; ++I)
      AddPreset()->LoadFromParserStruct(Presets->Items(I));
  FXRenderMode = tfxLineMode;
  if (const TQVRParserStruct* Mode = AStruct->FindKey("FXRenderMode"); Mode && Mode->HasValue())
    FXRenderMode = TXTracerFXRenderMode(EnumIndexOfName(std::span<const char* const>(TracerFXRenderModeNames), Mode->Value(), 0));
  SetMaterialName(AStruct->GetStringValue("MaterialName", String()));
  LoadFloats(*this, TracerFloatKeys1, *AStruct);
  SetMaxPoints(AStruct->GetIntValue("MaxPoints", 20));
  MinStep = AStruct->GetFloatValue("MinStep", 1);
  Offset = AStruct->GetAffineVectorValue("Offset", {0, 0, 0});
  SetUpVector(AStruct->GetAffineVectorValue("UpVector", {0, 1, 0}));
  SetUpVectorCameraFactor(AStruct->GetFloatValue("UpVectorCameraFactor", 0));
  for (const TTracerBoolKey& K : TracerBoolKeys)
    this->*K.Field = AStruct->GetBoolValue(K.Key, false);
  LoadFloats(*this, TracerFloatKeys2, *AStruct);
  SmoothEndColor = AStruct->GetColorValue("SmoothEndColor", {0, 0, 0, 0});
  SmoothStartColor = AStruct->GetColorValue("SmoothStartColor", {0, 0, 0, 0});
  LoadFloats(*this, TracerFloatKeys3, *AStruct);
  DispersionOffset = AStruct->GetAffineVectorValue("DispersionOffset", {0, 0, 0});
  // A missing key leaves the zeros set by ClearPresets; loading from null would put in a preset's
  // ordinary defaults instead.
  if (const TQVRParserStruct* D = AStruct->FindKey("DispersionPresset"))
    DispersionPresset.LoadFromParserStruct(D);
  LoadFloats(*this, TracerFloatKeys4, *AStruct);
  return true;
}

bool TXTracerFXManager::SaveToParserStruct(TQVRParserStruct* AStruct) const
{
  if (!AStruct)
    return false;
  TQVRParserStruct* Presets = AStruct->ForceKey("Presets");
  // Emptied first, so that saving twice into the same struct does not double the list.
  Presets->Clear();
  for (const auto& P : FPresets) {
    auto* Item = new TQVRParserStruct();
    Item->SetName("*");
    Presets->AddChild(Item);
    P->SaveToParserStruct(Item);
  }
  AStruct->SetValue("FXRenderMode", TracerFXRenderModeNames[FXRenderMode]);
  AStruct->SetValue("MaterialName", GetMaterialName());
  SaveFloats(*this, TracerFloatKeys1, *AStruct);
  AStruct->SetIntValue("MaxPoints", FMaxPoints);
  AStruct->SetFloatValue("MinStep", MinStep);
  AStruct->SetAffineVectorValue("Offset", Offset);
  AStruct->SetAffineVectorValue("UpVector", FUpVector);
  AStruct->SetFloatValue("UpVectorCameraFactor", FUpVectorCameraFactor);
  for (const TTracerBoolKey& K : TracerBoolKeys)
    AStruct->SetBoolValue(K.Key, this->*K.Field);
  SaveFloats(*this, TracerFloatKeys2, *AStruct);
  AStruct->SetColorValue("SmoothEndColor", SmoothEndColor);
  AStruct->SetColorValue("SmoothStartColor", SmoothStartColor);
  SaveFloats(*this, TracerFloatKeys3, *AStruct);
  AStruct->SetAffineVectorValue("DispersionOffset", DispersionOffset);
  DispersionPresset.SaveToParserStruct(AStruct->ForceKey("DispersionPresset"));
  SaveFloats(*this, TracerFloatKeys4, *AStruct);
  return true;
}

// Needs FRenderer, whose camera axes the quads use; DrawGeometry must have set them for this
// frame.
void TXTracerFXManager::RenderParticles(TQVRRenderContextInfo& ARci, const std::vector<TXTracerParticle*>& AParticles)
{
  const TXTracerFXRenderer& R = *FRenderer;
  // Lines, and ribbons whose material names no library material, are drawn in their own colours.
  if (FXRenderMode == tfxLineMode || !FMaterial->LibMaterial()) {
    // These states are not put back here; the attribute push and pop in DrawGeometry undo them
    // after all managers are drawn.
    glEnable(GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_CULL_FACE);
    // The width must be set before glBegin. Its random part is drawn on every call, so with a
    // dispersion the line width varies from frame to frame.
    if (FXRenderMode == tfxLineMode)
      glLineWidth(std::max(LineWidth + Rnd() * DispersionLineWidth, 0.0f));
    for (TXTracerParticle* P : AParticles)
      P->Render(ARci, R);
    return;
  }
  FMaterial->Apply(ARci);
  for (TXTracerParticle* P : AParticles)
    P->Render(ARci, R);
  FMaterial->Revert(ARci);
}

// ---- TXTracerFX ----

const TQVRCollectionItemClass& TXTracerFX::StaticClass()
{
  static const TQVRCollectionItemClass M("TXTracerFX", &TQVRObjectPostEffect::StaticClass(), FactoryOf<TXTracerFX>(),
                                         {.DisplayName = "TracerFX", .DisplayDescription = "Tracer FX"});
  return M;
}

TXTracerFX::TXTracerFX(TQVRCollection* ACollection) : TQVRObjectPostEffect(ACollection), FOwnerObject(GetOwnerObject()) {}

// The ribbon is not destroyed with its effect; it stays with the manager and fades out.
TXTracerFX::~TXTracerFX()
{
  if (FParticle)
    FParticle->DetachEffect();
}

// Changing managers leaves the old ribbon to fade out under the old one and starts an empty ribbon
// under the new. Null only detaches, and the present manager again is no change.
void TXTracerFX::SetManager(TXTracerFXManager* AManager)
{
  if (FParticle && FParticle->Manager() == AManager)
    return;
  if (FParticle)
    FParticle->DetachEffect();
  if (AManager)
    AManager->CreateParticle(this);
}

// The manager is known only through the ribbon, so an effect whose ribbon was cleared or removed
// has none.
TXTracerFXManager* TXTracerFX::GetManager() const { return FParticle ? FParticle->Manager() : nullptr; }

// Changes this ribbon's offset alone, until InitParticle sets it again from the manager. The
// fourth component and other names are ignored.
void TXTracerFX::SetParamVector4(const String& AName, Single AX, Single AY, Single AZ, Single)
{
  if (FParticle && SameText(AName, "Offset"))
    FParticle->Offset = {AX, AY, AZ};
}

void TXTracerFX::GetParamVector4(const String& AName, Single& AX, Single& AY, Single& AZ, Single& AW)
{
  AX = AY = AZ = AW = 0;
  if (FParticle && SameText(AName, "Offset")) {
    AX = FParticle->Offset.X;
    AY = FParticle->Offset.Y;
    AZ = FParticle->Offset.Z;
  }
}

// ---- TXTracerFXRenderer ----

const TMetaClass& TXTracerFXRenderer::StaticClass()
{
  static const TMetaClass M("TXTracerFXRenderer", &TQVRBaseSceneObject::StaticClass(), FactoryOf<TXTracerFXRenderer>(), {});
  return M;
}

TXTracerFXRenderer::TXTracerFXRenderer(TComponent* AOwner) : TQVRBaseSceneObject(AOwner)
{
  IncludeObjectStyle(osDirectDraw);
  // The ribbons follow their owners' world positions, so where this object stands says nothing
  // about whether they are in view.
  IncludeObjectStyle(osNoVisibilityCulling);
}

TXTracerFXRenderer::~TXTracerFXRenderer()
{
  // SetRenderer calls back into UnregisterManager, which removes the entry from FManagers; that is
  // what shortens the list and ends the loop.
  while (!FManagers.empty())
    FManagers.back()->SetRenderer(nullptr);
}

void TXTracerFXRenderer::RegisterManager(TXTracerFXManager* AManager)
{
  if (std::find(FManagers.begin(), FManagers.end(), AManager) == FManagers.end())
    FManagers.push_back(AManager);
}

void TXTracerFXRenderer::UnregisterManager(TXTracerFXManager* AManager) { std::erase(FManagers, AManager); }

// Draws in two rounds: managers without UseSorting at once, each with all its ribbons, then the
// ribbons of all sorting managers together, ordered by the camera's distance to their centres.
void TXTracerFXRenderer::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (ARci.IgnoreMaterials || !ARci.ModelViewMatrix)
    return;
  const TMatrix4f& MV = *ARci.ModelViewMatrix;
  // The matrix rows are OpenGL's columns, so the camera's axes in world space are read across
  // them. For the identity this gives right (1, 0, 0), up (0, 1, 0) and view (0, 0, 1), which
  // points back at the viewer.
  CameraRight = {MV[0].X, MV[1].X, MV[2].X};
  CameraUp = {MV[0].Y, MV[1].Y, MV[2].Y};
  CameraView = Cross(CameraRight, CameraUp);
  const TVector3f Camera = Affine(ARci.CameraPosition);
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  glPushMatrix();
  // The points are world positions, so the context's matrix replaces whatever is current.
  glLoadMatrixf(&MV[0].X);
  // Mirrors OpenGL's depth mask to save repeated calls. It starts as true, so the mask is expected
  // to be on when this is entered.
  bool DepthMask = true;
  std::vector<TXTracerParticle*> Sorted, One;
  for (Integer I = ManagerCount() - 1; I >= 0; --I) {
    TXTracerFXManager* M = FManagers[size_t(I)];
    std::vector<TXTracerParticle*> Ribbons;
    for (Integer K = M->ParticleCount() - 1; K >= 0; --K)
      Ribbons.push_back(M->GetParticle(K));
    if (M->UseSorting) {
      for (TXTracerParticle* P : Ribbons) {
        P->CameraDistance = Length(P->Centre - Camera);
        Sorted.push_back(P);
      }
      continue;
    }
    if (M->WriteZ != DepthMask) {
      DepthMask = M->WriteZ;
      glDepthMask(DepthMask ? GL_TRUE : GL_FALSE);
    }
    M->RenderParticles(ARci, Ribbons);
  }
  std::stable_sort(Sorted.begin(), Sorted.end(),
                   [](const TXTracerParticle* A, const TXTracerParticle* B) { return A->CameraDistance < B->CameraDistance; });
  for (TXTracerParticle* P : Sorted) {
    TXTracerFXManager* M = P->Manager();
    if (M->WriteZ != DepthMask) {
      DepthMask = M->WriteZ;
      glDepthMask(DepthMask ? GL_TRUE : GL_FALSE);
    }
    // Drawn one at a time because neighbours in the sorted list can belong to managers with
    // different materials and modes; each ribbon therefore pays for its own state setup.
    One.assign(1, P);
    M->RenderParticles(ARci, One);
  }
  glColor4f(1, 1, 1, 1);
  if (!DepthMask)
    glDepthMask(GL_TRUE);
  glPopMatrix();
  glPopAttrib();
}

// ---- finding effects ----

TXTracerFX* FindTracerFX(TQVRBaseSceneObject* AObject, const String& AKey) { return FindPostFX<TXTracerFX>(AObject, AKey); }

TXTracerFX* FindOrCreateTracerFX(TQVRBaseSceneObject* AObject, const String& AKey)
{
  return FindOrCreatePostFX<TXTracerFX>(AObject, AKey);
}
