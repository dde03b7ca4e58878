// base_actor.cpp - cycles, the animation list file, frame stepping, blends, transformation
// frames and the drawing of the game's animated mesh.
#include "qvrbase/mesh/base_actor.h"

#include <algorithm>
#include <cmath>

#include "qvrbase/core/file_io.h"
#include "qvrbase/core/stream_helpers.h"
#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/interval_factor.h"
#include "qvrbase/mesh/mesh_objects.h"
#include "qvrbase/mesh/morph_targets.h"
#include "qvrbase/mesh/skinned_mesh.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/render_statistics.h"
#include "qvrbase/scene/state_cache.h"
#include "rtl/format.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"

namespace {

// Why: a long pause or a high speed gives a delta of millions of frames; stepping is bounded.
constexpr Int64 cBaseActorStepCeiling = 10000;
// Deltas from here up skip the cast to Int64 in AdvanceFrames, because the largest doubles do not
// fit in 64 bits and that cast would be undefined.
constexpr Double cBaseActorWholeDoubles = 4503599627370496.0;   // 2^52

// The rotation of a row-vector matrix as a quaternion (QuatToMatrix turned around).
TQuaternion MatrixQuaternion(const TMatrix4f& M)
{
  TQuaternion Q;
  const Single Trace = M[0][0] + M[1][1] + M[2][2];
  // Each branch takes the root for a component that is well away from zero, so that the divisions
  // by S stay accurate. The identity has trace 3, which gives S = 4 and (0, 0, 0, 1). A half turn
  // about X has the diagonal 1, -1, -1 and trace -1, so it goes to the next branch, where S = 4
  // gives (1, 0, 0, 0).
  if (Trace > 0) {
    const Single S = std::sqrt(Trace + 1) * 2;
    Q = {(M[1][2] - M[2][1]) / S, (M[2][0] - M[0][2]) / S, (M[0][1] - M[1][0]) / S, S / 4};
  } else if (M[0][0] > M[1][1] && M[0][0] > M[2][2]) {
    const Single S = std::sqrt(1 + M[0][0] - M[1][1] - M[2][2]) * 2;
    Q = {S / 4, (M[0][1] + M[1][0]) / S, (M[2][0] + M[0][2]) / S, (M[1][2] - M[2][1]) / S};
  } else if (M[1][1] > M[2][2]) {
    const Single S = std::sqrt(1 + M[1][1] - M[0][0] - M[2][2]) * 2;
    Q = {(M[0][1] + M[1][0]) / S, S / 4, (M[1][2] + M[2][1]) / S, (M[2][0] - M[0][2]) / S};
  } else {
    const Single S = std::sqrt(1 + M[2][2] - M[0][0] - M[1][1]) * 2;
    Q = {(M[2][0] + M[0][2]) / S, (M[1][2] + M[2][1]) / S, S / 4, (M[0][1] - M[1][0]) / S};
  }
  return Q;
}

// Rotation about X, then Y, then Z (row vectors), a factor left out for an angle of exactly 0.
TMatrix4f EulerMatrix(const TVector3f& A)
{
  TMatrix4f R = IdentityMatrix4f;
  Single S, C;
  if (A.X != 0) {
    FloatSinCos(A.X, S, C);
    R = Mat4RotationXSinCos(S, C);
  }
  if (A.Y != 0) {
    FloatSinCos(A.Y, S, C);
    // With row vectors the leftmost factor acts first, so each later axis is multiplied on the
    // right. Swapping the factors would reverse the order of the rotations.
    Mat4Multiply(R, Mat4RotationYSinCos(S, C), R);
  }
  if (A.Z != 0) {
    FloatSinCos(A.Z, S, C);
    Mat4Multiply(R, Mat4RotationZSinCos(S, C), R);
  }
  return R;
}

// A row-vector matrix with its translation in row 3 has the memory layout that OpenGL reads as
// column-major, so it is passed without a transpose. The call changes whichever matrix stack is
// current; callers that must not leave a trace push and pop around it.
void MultiplyModelView(const TMatrix4f& M) { glMultMatrixf(&M[0][0]); }

}  // namespace

// ---- TXAnimation ----

TXAnimation::TXAnimation(TCollection* ACollection) : TCollectionItem(ACollection) {}

const TMetaClass& TXAnimation::StaticClass()
{
  using C = TXAnimation;
  static const TMetaClass M("TXAnimation", &TCollectionItem::StaticClass(), FactoryOf<TXAnimation>(),
                            {StringProperty<C>("Name", &C::Name, &C::SetName),
                             IntegerProperty<C>("StartFrame", &C::StartFrame, &C::SetStartFrame),
                             IntegerProperty<C>("EndFrame", &C::EndFrame, &C::SetEndFrame),
                             IntegerProperty<C>("AAGroup", &C::AAGroup, &C::SetAAGroup),
                             StringProperty<C>("AsString", &C::GetAsString, &C::SetAsString)});
  return M;
}

void TXAnimation::Assign(const TPersistent* ASource)
{
  const auto* S = dynamic_cast<const TXAnimation*>(ASource);
  if (!S) {
    TCollectionItem::Assign(ASource);
    return;
  }
  // The fields are copied without the setters, so a range that SetAsString read with its start
  // after its end arrives unchanged.
  FName = S->FName;
  FStartFrame = S->FStartFrame;
  FEndFrame = S->FEndFrame;
  FAAGroup = S->FAAGroup;
}

String TXAnimation::DisplayName() const
{
  // For example "0 - run (2) [10 - 25]", with the group in parentheses.
  return Format("%d - %s (%d) [%d - %d]", Index(), FName, FAAGroup, FStartFrame, FEndFrame);
}

void TXAnimation::SetStartFrame(Integer AValue)
{
  // The bound set last wins and drags the other along: on 10..20 a start of 30 gives 30..30, and
  // an end of 5 gives 5..5. There is no upper limit here, since the list knows nothing of an
  // actor's frame count.
  FStartFrame = std::max(AValue, 0);
  if (FEndFrame < FStartFrame)
    FEndFrame = FStartFrame;
}

void TXAnimation::SetEndFrame(Integer AValue)
{
  FEndFrame = std::max(AValue, 0);
  if (FStartFrame > FEndFrame)
    FStartFrame = FEndFrame;
}

String TXAnimation::GetAsString() const
{
  // This is the line format of the animation list file, such as "run",10,25,2 with the name in
  // quotes. SetAsString reads it back, so the two must change together.
  return Format("\"%s\",%d,%d,%d", FName, FStartFrame, FEndFrame, FAAGroup);
}

void TXAnimation::SetAsString(const String& ALine)
{
  constexpr size_t None = String::npos;
  // The quotes are optional on either side, and the first comma ends the name, even inside quotes.
  // For "run",10,25,2 NameStart is 1, the commas are at 5, 8 and 11, and NameEnd moves from 5 back
  // to 4, which leaves the three letters of run.
  const size_t NameStart = !ALine.empty() && ALine[0] == '"' ? 1 : 0;
  const size_t Comma1 = ALine.find(',', NameStart);
  size_t NameEnd = Comma1 == None ? ALine.size() : Comma1;
  // The comparison with NameStart keeps an opening quote from being taken for the closing one when
  // the name is empty.
  if (NameEnd > NameStart && ALine[NameEnd - 1] == '"')
    --NameEnd;
  const size_t Comma2 = Comma1 == None ? None : ALine.find(',', Comma1 + 1);
  const size_t Comma3 = Comma2 == None ? None : ALine.find(',', Comma2 + 1);
  // The text after AComma up to ANext (or the end); empty without AComma, which the
  // integer conversion refuses.
  const auto Field = [&](size_t AComma, size_t ANext) {
    return AComma == None ? String() : Trim(ALine.substr(AComma + 1, ANext == None ? None : ANext - AComma - 1));
  };
  // Both frames are converted before any field is written, so a line that raises the conversion
  // error leaves the animation as it was.
  const Integer Start = StrToInt(Field(Comma1, Comma2));
  const Integer End = StrToInt(Field(Comma2, Comma3));
  FName = ALine.substr(NameStart, NameEnd > NameStart ? NameEnd - NameStart : 0);
  FStartFrame = Start;
  FEndFrame = End;
  // The group may be missing: without a third comma, or with text that is no number, it becomes -1
  // instead of raising an error.
  FAAGroup = Comma3 == None ? -1 : StrToIntDef(Field(Comma3, None), -1);
}

// ---- TXAnimations ----

TXAnimations::TXAnimations() : TCollection(&TXAnimation::StaticClass()) {}

const TMetaClass& TXAnimations::StaticClass()
{
  using C = TXAnimations;
  static const TMetaClass M("TXAnimations", &TCollection::StaticClass(), FactoryOf<TXAnimations>(),
                            {StringProperty<C>("FileName", &C::FileName, &C::SetFileName)});
  return M;
}

TXAnimation* TXAnimations::FindAnimation(const String& AName) const
{
  const Integer I = IndexOfName(AName);
  return I < 0 ? nullptr : GetItem(I);
}

Integer TXAnimations::IndexOfName(const String& AName) const
{
  // The comparison ignores case, and among animations of the same name the one with the lowest
  // index is found.
  for (Integer I = 0; I < Count(); ++I)
    if (SameText(GetItem(I)->Name(), AName))
      return I;
  return -1;
}

void TXAnimations::LoadFromStream(TStream* AStream)
{
  const String Header = ReadStreamLine(AStream);
  // The header is compared exactly and before Clear, so a stream of another kind leaves the
  // present list untouched. An error after Clear leaves the animations read up to that point.
  if (Header != "AAF")
    throw EInvalidAnimationList("Not an animation list (the first line is not \"AAF\")");
  BeginUpdate();
  try {
    Clear();
    const Integer Lines = StrToInt(Trim(ReadStreamLine(AStream)));
    // A count past the lines reads an empty line at the end, whose frames raise the conversion error.
    for (Integer I = 0; I < Lines; ++I) {
      const String Line = ReadStreamLine(AStream);
      // The line is parsed into an item outside the collection first, so a line that fails adds no
      // half-filled animation.
      TXAnimation Probe(nullptr);
      Probe.SetAsString(Line);
      AddAnimation()->Assign(&Probe);
    }
  } catch (...) {
    // BeginUpdate has to be matched on the failing path too, or the collection would stay in its
    // updating state.
    EndUpdate();
    throw;
  }
  EndUpdate();
}

void TXAnimations::SaveToStream(TStream* AStream) const
{
  WriteStreamLine(AStream, "AAF");
  WriteStreamLine(AStream, IntToStr(Count()));
  for (Integer I = 0; I < Count(); ++I)
    WriteStreamLine(AStream, GetItem(I)->GetAsString());
}

void TXAnimations::LoadFromFile(const String& AFileName)
{
  // A stream that cannot be opened comes back as null and raises EFOpenError. Errors while reading
  // are raised again as EInvalidAnimationList with the file name in front.
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyNone, true);
  if (!Stream)
    throw EFOpenError(Format("Cannot open file \"%s\"", AFileName));
  try {
    LoadFromStream(Stream.get());
  } catch (const Exception& E) {
    throw EInvalidAnimationList(AFileName + ": " + E.Message());
  }
  // The name is taken over only after a complete load, so after a failure FileName still names the
  // earlier file. SaveToFile does not change it.
  FFileName = AFileName;
}

void TXAnimations::SaveToFile(const String& AFileName) const
{
  std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  if (!Stream)
    throw EFCreateError(Format("Cannot create file \"%s\"", AFileName));
  SaveToStream(Stream.get());
}

// ---- TXBaseActor ----

TXBaseActor::TXBaseActor(TComponent* AOwner)
    : TQVRBaseMesh(AOwner), FTransformationFrameList(std::make_shared<TSkeletonFrame>())
{
  IncludeObjectStyle(osDirectDraw);
  SetVisible(false);
  // The transformation frame list has to exist by now, because the reset sets its rotation kind;
  // the initialiser list creates it. The actor starts hidden until something makes it visible.
  TXBaseActor::ResetAnimationState();
}

// The display lists are freed here, while FOwnHandles still exists; once this destructor is done,
// the base class can no longer reach them.
TXBaseActor::~TXBaseActor() { FreeGLHandles(); }

const TMetaClass& TXBaseActor::StaticClass()
{
  using C = TXBaseActor;
  // The defaults in this table repeat the values that ResetAnimationState sets, so a change to one
  // needs the same change in the other.
  static const TMetaClass M(
      "TXBaseActor", &TQVRBaseMesh::StaticClass(), FactoryOf<TXBaseActor>(), [] {
    std::vector<TPropInfo> P = {
       IntegerProperty<C>("StartFrame", &C::StartFrame, &C::SetStartFrame, 0),
       IntegerProperty<C>("EndFrame", &C::EndFrame, &C::SetEndFrame, 0),
       EnumProperty<C>("Reference", {"aarMorph", "aarSkeleton", "aarNone", "aarTransform"}, &C::Reference,
                       &C::SetReference, aarNone),
       IntegerProperty<C>("CurrentFrame", &C::CurrentFrame, &C::SetCurrentFrame, 0),
       FloatProperty<C>("CurrentFrameDelta", &C::CurrentFrameDelta, &C::SetCurrentFrameDelta, 0),
       EnumProperty<C>("FrameInterpolation", {"afpNone", "afpLinear", "afpSkin", "afpLSkin"}, &C::FrameInterpolation,
                       &C::SetFrameInterpolation, afpNone),
       IntegerProperty<C>("Interval", &C::Interval, &C::SetInterval, 100),
       IntegerProperty<C>("OrignInterval", &C::OrignInterval, &C::SetOrignInterval, 100),
       EnumProperty<C>("AnimationMode",
                       {"aamNone", "aamPlayOnce", "aamLoop", "aamBounceForward", "aamBounceBackward",
                        "aamLoopBackward", "aamExternal"},
                       &C::AnimationMode, &C::SetAnimationMode, aamNone),
       IntegerProperty<C>("CurrentFrameBlend", &C::CurrentFrameBlend, &C::SetCurrentFrameBlend, -1),
       IntegerProperty<C>("StartFrameBlend", &C::StartFrameBlend, &C::SetStartFrameBlend, -1),
       IntegerProperty<C>("EndFrameBlend", &C::EndFrameBlend, &C::SetEndFrameBlend, -1),
       SetProperty<C>("Options", {"aoNone", "aoRenderOptimize"}, &C::Options, &C::SetOptions, 0),
       IntegerProperty<C>("MaterialIndex", &C::MaterialIndex, &C::SetMaterialIndex, -1),
       StringProperty<C>("MaterialName", &C::GetMaterialName, &C::SetMaterialName),
       SetProperty<C>("RenderOptimizeOptions", {"baroCompileFrameOnRequest"}, &C::RenderOptimizeOptions,
                      &C::SetRenderOptimizeOptions, 0),
       BooleanProperty<C>("GotColors", &C::GotColors, &C::SetGotColors, false),
       IntegerProperty<C>("ScaleFrames", &C::ScaleFrames, &C::SetScaleFrames, 1),
       IntegerProperty<C>("DirectStartFrame", &C::StartFrame, &C::SetDirectStartFrame, 0),
       IntegerProperty<C>("DirectEndFrame", &C::EndFrame, &C::SetDirectEndFrame, 0),
       IntegerProperty<C>("DirectCurrentFrame", &C::CurrentFrame, &C::SetDirectCurrentFrame, 0),
       // Read-only, so never streamed; reading it appends the identity frame when it is missing.
       IntegerProperty<C>("IdentityTLFFrame", [](const C& A) { return const_cast<C&>(A).GetIdentityTLFFrame(); },
                          nullptr)};
    for (TPropInfo& I : AnimatedMeshProperties<C>(false))
      P.push_back(std::move(I));
    return P;
  }());
  return M;
}

void TXBaseActor::ResetAnimationState()
{
  // The fields are written directly, so no limits apply and no frame or material event fires. The
  // poses in the transformation frame list stay; only its rotation kind is set, and that reaches
  // every actor sharing the list through Assign. FIdentityFrame returns to -1, so the next request
  // appends a new identity frame if there are poses.
  FStartFrame = FEndFrame = FCurrentFrame = 0;
  FReference = aarNone;
  FCurrentFrameDelta = 0;
  FFrameInterpolation = afpNone;
  FInterval = FOrignInterval = 100;
  FAnimationMode = aamNone;
  OnFrameChanged = OnEndFrameReached = OnStartFrameReached = nullptr;
  FAnimations.reset();
  FCurrentFrameBlend = FStartFrameBlend = FEndFrameBlend = -1;
  FOptions = {};
  FMaterialIndex = -1;
  OnMaterialChanged = nullptr;
  FRenderOptimizeOptions = {};
  SetUseMeshMaterials(false);
  FTransformationFrameList->SetRotationKind(srkQuaternion);
  FGotColors = false;
  FScaleFrames = 1;
  FIdentityFrame = -1;
}

void TXBaseActor::Assign(const TPersistent* ASource)
{
  TQVRBaseMesh::Assign(ASource);
  const auto* S = dynamic_cast<const TXBaseActor*>(ASource);
  if (!S || S == this)
    return;
  // The animation list is shared with the source, not copied, and so is the transformation frame
  // list below. A later change to either one's contents shows in both actors.
  FAnimations = S->FAnimations;
  FAnimationMode = S->FAnimationMode;
  FOptions = S->FOptions;
  OnFrameChanged = S->OnFrameChanged;
  OnEndFrameReached = S->OnEndFrameReached;
  OnStartFrameReached = S->OnStartFrameReached;
  if (S->Material() && Material())
    Material()->SetMaterialLibrary(S->Material()->MaterialLibrary());
  SetMaterialLibrary(S->MaterialLibrary());
  OnMaterialChanged = S->OnMaterialChanged;
  FRenderOptimizeOptions = S->FRenderOptimizeOptions;
  FTransformationFrameList = S->FTransformationFrameList;
  FGotColors = S->FGotColors;
  FScaleFrames = S->FScaleFrames;
  FIdentityFrame = S->FIdentityFrame;
  // This comes after the frame list and FScaleFrames are copied, because the frame count it checks
  // against depends on them.
  CopyAnimationState(*S);
}

void TXBaseActor::CopyAnimationState(const TXBaseActor& ASource)
{
  // The count is taken under the reference this actor holds on entry, before the source's
  // reference replaces it. A source frame at or past that count is skipped and the actor keeps its
  // own value.
  const Integer Count = GetFrameCount();
  if (ASource.FStartFrame < Count)
    FStartFrame = ASource.FStartFrame;
  if (ASource.FEndFrame < Count)
    FEndFrame = ASource.FEndFrame;
  if (ASource.FCurrentFrame < Count)
    FCurrentFrame = ASource.FCurrentFrame;
  FReference = ASource.FReference;
  FCurrentFrameDelta = ASource.FCurrentFrameDelta;
  FAnimationMode = ASource.FAnimationMode;
  FFrameInterpolation = ASource.FFrameInterpolation;
  FCurrentFrameBlend = ASource.FCurrentFrameBlend;
  FStartFrameBlend = ASource.FStartFrameBlend;
  FEndFrameBlend = ASource.FEndFrameBlend;
}

// The handles belong either to the actor or to a borrowed list, such as one shared by a level. The
// borrowed list is not owned and must outlive its use here.
std::vector<Cardinal>& TXBaseActor::GetHandleList() { return FHandleList ? *FHandleList : FOwnHandles; }

// Handing the actor its own list is stored as nullptr, so a set FHandleList always means borrowed
// handles.
void TXBaseActor::SetHandleList(std::vector<Cardinal>* AList) { FHandleList = AList == &FOwnHandles ? nullptr : AList; }

Integer TXBaseActor::GetFrameCount()
{
  switch (FReference) {
  // Playback counts FScaleFrames frames for each stored target: 20 targets at a scale of 4 give 80
  // frames. A reference without a case here has 0 frames, so SetStartFrame and SetEndFrame then
  // ignore every value.
  case aarMorph: return MeshObjects().CommonTargetCount() * FScaleFrames;
  case aarTransform: return FTransformationFrameList->GetTransformCount();
  default: return 0;
  }
}

Integer TXBaseActor::ScaledFrame(Integer AFrame, Integer AStart, Integer AEnd) const
{
  if (FScaleFrames == 1)
    return AFrame;
  const Integer S = FScaleFrames;
  const Integer Stored = AFrame / S;
  // Hi is the last stored frame whose whole block of S frames ends inside the range, and Lo is the
  // first whose block starts inside it. With S = 4 and a range of 6..21, Hi is 18 / 4 = 4 and Lo
  // is 9 / 4 = 2. Frame 13 gives 3, frame 6 is raised from 1 to 2 and frame 21 is lowered from 5
  // to 4. This keeps poses of neighbouring animations out of the range.
  const Integer Hi = (AEnd - S + 1) / S;
  const Integer Lo = (AStart + S - 1) / S;
  // Hi is tested first, so it wins in a range too short to hold a whole block, where Hi can be
  // below Lo.
  if (Stored > Hi)
    return Hi;
  return Stored < Lo ? Lo : Stored;
}

void TXBaseActor::FireFrameChanged()
{
  // While events are diverted the actor's own handlers stay silent, even when there is no sink and
  // the event is dropped.
  if (FEventsDiverted) {
    if (FEventSink)
      FEventSink->ActorFrameChanged();
  } else if (OnFrameChanged)
    OnFrameChanged(this);
}

void TXBaseActor::FireFrameReached()
{
  if (FEventsDiverted) {
    if (!FEventSink)
      return;
    // One call reports at most one of the two ends, and the end frame is tested first. With a
    // sink, a range of a single frame therefore reports only its end.
    if (FCurrentFrame == FEndFrame)
      FEventSink->ActorEndFrameReached();
    else if (FCurrentFrame == FStartFrame)
      FEventSink->ActorStartFrameReached();
  } else if (OnEndFrameReached && FCurrentFrame == FEndFrame)
    OnEndFrameReached(this);
  else if (OnStartFrameReached && FCurrentFrame == FStartFrame)
    OnStartFrameReached(this);
}

void TXBaseActor::SetCurrentFrame(Integer AValue)
{
  if (AValue != FCurrentFrame)
    MoveToFrame(AValue, GetFrameCount());
}

bool TXBaseActor::PlaceFrame(Integer AValue, Integer Count)
{
  // The comparison comes before the limits. On frame 9 of 10 a request for 50 is limited back to
  // 9, but it still clears the delta and counts as a move.
  if (AValue == FCurrentFrame)
    return false;
  // With a count of 0 there is no upper limit, but a negative frame still becomes 0.
  if (Count > 0 && AValue > Count - 1)
    AValue = Count - 1;
  else if (AValue < 0)
    AValue = 0;
  FCurrentFrame = AValue;
  // The fraction belonged to the frame just left. AdvanceFrames puts its own remainder back after
  // stepping for this reason.
  FCurrentFrameDelta = 0;
  FAnimationMode = ActorModeAtFrame(FAnimationMode, AValue, FStartFrame, FEndFrame);
  return true;
}

void TXBaseActor::MoveToFrame(Integer AValue, Integer Count)
{
  if (PlaceFrame(AValue, Count))
    FireFrameChanged();
}

void TXBaseActor::SetStartFrame(Integer AValue)
{
  // A frame outside the actor's frames is ignored, not limited. The range is updated before the
  // current frame moves, because that move reads both ends to decide on the play mode.
  if (AValue < 0 || AValue >= GetFrameCount())
    return;
  FStartFrame = AValue;
  if (FEndFrame < FStartFrame)
    FEndFrame = FStartFrame;
  if (FCurrentFrame < FStartFrame)
    SetCurrentFrame(FStartFrame);
}

void TXBaseActor::SetEndFrame(Integer AValue)
{
  if (AValue < 0 || AValue >= GetFrameCount())
    return;
  FEndFrame = AValue;
  if (FCurrentFrame > FEndFrame)
    SetCurrentFrame(FEndFrame);
}

Single TXBaseActor::BlendWeight() const
{
  const Integer Bs = ScaledBlend(FStartFrameBlend), Be = ScaledBlend(FEndFrameBlend), Bc = ScaledBlend(FCurrentFrameBlend);
  // Why: a blend over one stored frame would divide 0 by 0; it has nothing left to blend.
  if (Be == Bs)
    return 0;
  // The weight is the share of the outgoing blend pose: 1 at the blend's start, falling to 0 at
  // its end. With a blend from 10 to 14, at frame 11 and a delta of 0.5, it is (14 - 11.5) / 4 =
  // 0.625. The clamp covers the last frame, where the delta runs past the end.
  return std::clamp((Single(Be) - (Single(Bc) + FCurrentFrameDelta)) / Single(Be - Bs), 0.0f, 1.0f);
}

void TXBaseActor::SetAnimations(std::shared_ptr<TXAnimations> AValue)
{
  FAnimations = std::move(AValue);
  // A negative blend frame means that no blend is running, so a blend that was under way ends with
  // the old list.
  FCurrentFrameBlend = -1;
}

void TXBaseActor::SetOptions(const TXActorOptions& AValue)
{
  if (AValue == FOptions)
    return;
  FOptions = AValue;
  MarkStructureChanged();
}

void TXBaseActor::SetRenderOptimizeOptions(const TXBaseActorRenderOptimizeOptions& AValue)
{
  if (AValue == FRenderOptimizeOptions)
    return;
  // Both the actor's own lists and the base mesh's list are freed, since the option decides which
  // of them GetDisplayList uses. The next draw compiles what it needs.
  FreeGLHandles();
  FRenderOptimizeOptions = AValue;
  MarkStructureChanged();
}

// ---- materials ----

Integer TXBaseActor::GetMaterialCount() const
{
  TQVRMaterialLibrary* L = Material() ? Material()->MaterialLibrary() : nullptr;
  return L ? L->Materials()->Count() : 0;
}

void TXBaseActor::SetMaterialIndex(Integer AValue)
{
  TQVRMaterialLibrary* L = Material() ? Material()->MaterialLibrary() : nullptr;
  if (AValue == FMaterialIndex || !L)
    return;
  const Integer N = L->Materials()->Count();
  // In a library of five, 9 becomes 4 and -2 becomes 0. In an empty library an index of 0 or more
  // becomes -1, which clears the material's name.
  if (AValue > N - 1)
    AValue = N - 1;
  else if (AValue < 0)
    AValue = 0;
  FMaterialIndex = AValue;
  Material()->SetLibMaterialName(AValue >= 0 ? L->Materials()->GetItem(AValue)->Name() : String());
  if (OnMaterialChanged)
    OnMaterialChanged(this);
}

void TXBaseActor::ResetMaterialIndex()
{
  // Only the index is forgotten; the material keeps the library name it has.
  FMaterialIndex = -1;
  if (OnMaterialChanged)
    OnMaterialChanged(this);
}

String TXBaseActor::GetMaterialName() const { return Material() ? Material()->LibMaterialName() : String(); }

void TXBaseActor::SetMaterialName(const String& AName)
{
  TQVRMaterialLibrary* L = Material() ? Material()->MaterialLibrary() : nullptr;
  if (L)
    SetMaterialIndex(L->Materials()->IndexOfName(AName));
}

// ---- transformation frames ----

void TXBaseActor::LoadTransformationFrames(TStream* AStream)
{
  // The index of an appended identity frame means nothing among newly loaded poses, so it is
  // cleared and the frame is appended again on request.
  FIdentityFrame = -1;
  TStringList Lines;
  Lines.LoadFromStream(AStream);
  FTransformationFrameList->ParsePoseLines(Lines);
  FTransformationFrameList->DropMatrixCache();
}

TMatrix4f TXBaseActor::GetTLFMatrix(Integer AFrame)
{
  const std::span<const TMatrix4f> M = FTransformationFrameList->GetMatrices();
  // A frame outside the list gives the identity, so the mesh is drawn where it stands without a
  // transformation.
  return AFrame >= 0 && size_t(AFrame) < M.size() ? M[size_t(AFrame)] : IdentityMatrix4f;
}

TVector4f TXBaseActor::GetTLFPosition(Integer AFrame) const
{
  const TAffineVectorList& T = FTransformationFrameList->Translations();
  if (AFrame < 0 || AFrame >= T.Count())
    return {0, 0, 0, 0};
  return {T[AFrame].X, T[AFrame].Y, T[AFrame].Z, 0};
}

TMatrix4f TXBaseActor::BuildTLFMatrix(Integer AFrame) const
{
  // The result holds only the rotation; BuildInterpolatedTLFMatrix writes the translation itself.
  // A frame without a rotation gives the identity.
  const TSkeletonFrame& F = *FTransformationFrameList;
  if (F.RotationKind() == srkEuler)
    return AFrame >= 0 && AFrame < F.EulerAngles().Count() ? EulerMatrix(F.EulerAngles()[AFrame]) : IdentityMatrix4f;
  TMatrix4f R = IdentityMatrix4f;
  if (AFrame >= 0 && AFrame < F.RotationQuats().Count())
    QuatToMatrix(F.RotationQuats()[AFrame], R);
  R[3][3] = 1;
  return R;
}

TMatrix4f TXBaseActor::BuildInterpolatedTLFMatrix(Integer AFrameA, Integer AFrameB, Single AT) const
{
  const TSkeletonFrame& F = *FTransformationFrameList;
  const Integer Count = F.GetTransformCount();
  if (Count == 0)
    return IdentityMatrix4f;
  AFrameA = std::clamp(AFrameA, 0, Count - 1);
  AFrameB = std::clamp(AFrameB, 0, Count - 1);
  TQuaternion A, B, Q;
  // Euler angles are turned into quaternions by way of their matrices, so both kinds of rotation
  // share one spherical interpolation. In the other branch there must be a quaternion for every
  // transform, as the frames are limited only by the transform count.
  if (F.RotationKind() == srkEuler) {
    A = MatrixQuaternion(BuildTLFMatrix(AFrameA));
    B = MatrixQuaternion(BuildTLFMatrix(AFrameB));
  } else {
    A = F.RotationQuats()[AFrameA];
    B = F.RotationQuats()[AFrameB];
  }
  QuatSlerp(A, B, Q, AT);
  TMatrix4f R;
  QuatToMatrix(Q, R);
  const TVector4f PA = GetTLFPosition(AFrameA), PB = GetTLFPosition(AFrameB);
  // Positions move in a straight line: from 0 to 8 at an AT of 0.25 gives 2. The fixed 1 completes
  // the row, because GetTLFPosition returns 0 there.
  R[3] = {PA[0] + (PB[0] - PA[0]) * AT, PA[1] + (PB[1] - PA[1]) * AT, PA[2] + (PB[2] - PA[2]) * AT, 1};
  return R;
}

Integer TXBaseActor::GetIdentityTLFFrame()
{
  TSkeletonFrame& F = *FTransformationFrameList;
  // The frame is appended once and remembered: a list of 30 poses returns 30 and then holds 31,
  // which also raises the frame count under aarTransform. An empty list stays empty and returns
  // -1.
  if (FIdentityFrame < 0 && F.GetTransformCount() > 0) {
    FIdentityFrame = F.GetTransformCount();
    TAffineVectorList& T = F.Translations();
    // The translations are padded with zeros or cut to the old count, so that the new translation
    // lands at the same index as the new rotation.
    while (T.Count() < FIdentityFrame)
      T.Add(0, 0, 0);
    T.SetCount(FIdentityFrame);
    T.Add(0, 0, 0);
    if (F.RotationKind() == srkEuler)
      F.EulerAngles().Add(0, 0, 0);
    else
      F.RotationQuats().Add(TQuaternion{0, 0, 0, 1});
    F.DropMatrixCache();
  }
  return FIdentityFrame;
}

TMatrix4f TXBaseActor::CurrentTLFMatrix()
{
  const TMatrix4f Current = GetTLFMatrix(ScaledCurrent(FCurrentFrame));
  if (FCurrentFrameBlend < 0)
    return Current;
  TMatrix4f M;
  Mat4Lerp(Current, GetTLFMatrix(ScaledBlend(FCurrentFrameBlend)), M, BlendWeight());
  return M;
}

TMatrix4f TXBaseActor::CurrentInterpolatedTLFMatrix() const
{
  const TMatrix4f Current =
      BuildInterpolatedTLFMatrix(ScaledCurrent(FCurrentFrame), ScaledCurrent(NextFrame()), FCurrentFrameDelta);
  if (FCurrentFrameBlend < 0)
    return Current;
  // The blend pose uses the same delta as the current one, because StepFramesIn moves both by the
  // same number of frames.
  const TMatrix4f Blend =
      BuildInterpolatedTLFMatrix(ScaledBlend(FCurrentFrameBlend), ScaledBlend(NextBlendFrame()), FCurrentFrameDelta);
  TMatrix4f M;
  Mat4Lerp(Current, Blend, M, BlendWeight());
  return M;
}

void TXBaseActor::ApplyTLF() { MultiplyModelView(CurrentTLFMatrix()); }

void TXBaseActor::ApplyInterpolatedTLF() { MultiplyModelView(CurrentInterpolatedTLFMatrix()); }

// ---- stepping ----

Integer TXBaseActor::NextFrame() const { return ActorNextFrame(FAnimationMode, FCurrentFrame, FStartFrame, FEndFrame); }

Integer TXBaseActor::NextBlendFrame() const
{
  // The test relies on the order of the enumeration: modes up to aamBounceForward run forwards,
  // and the rest move the blend backwards. A blend holds at its last frame and does not wrap.
  if (FAnimationMode <= aamBounceForward)
    return std::min(FCurrentFrameBlend + 1, FEndFrameBlend);
  return std::max(FCurrentFrameBlend - 1, FStartFrameBlend);
}

// Why flattened: every proxy of a shared actor steps it each frame, through a dozen small calls.
[[gnu::flatten]] void TXBaseActor::AdvanceFrames(const TQVRProgressTimes& ATimes)
{
  if (FAnimationMode == aamNone || FInterval < 1 || FStartFrame == FEndFrame)
    return;
  const Integer Count = GetFrameCount();
  if (Count < 2)
    return;
  // The delta counts in frames. With an interval of 100 ms, a factor of 1 and 0.25 s passed, a
  // delta of 0 becomes 2.5, which makes two steps and leaves 0.5. A result that is not finite is
  // dropped before it can reach the stored delta.
  const Double Delta = Double(FCurrentFrameDelta) + Double(GameIntervalFactor()) * ATimes.DeltaTime * 1000.0 / FInterval;
  if (!std::isfinite(Delta))
    return;
  FCurrentFrameDelta = Single(Delta);
  if (Delta > 1.0) {
    // Why: the whole part of a huge delta passes the int32 range; it is taken in 64 bits with a
    // ceiling. A double from 2^52 up has no fraction.
    const bool Huge = Delta >= cBaseActorWholeDoubles;
    const Int64 Whole = Huge ? cBaseActorStepCeiling : std::min(Int64(Delta), cBaseActorStepCeiling);
    const Single Fraction = Huge ? 0.0f : Single(Delta - Double(Int64(Delta)));
    StepFramesIn(Integer(Whole), Count);
    // This has to follow the stepping, because every move to another frame sets the delta to 0.
    FCurrentFrameDelta = Fraction;
  }
}

void TXBaseActor::StepFrames(Integer ACount) { StepFramesIn(ACount, GetFrameCount()); }

void TXBaseActor::StepFramesIn(Integer ACount, Integer AFrameCount)
{
  // The blend moves before the frames, since a bounce may turn the mode round during the loop and
  // so change the blend's direction. It takes all steps at once and ends with -1 when it passes
  // its last frame.
  if (FCurrentFrameBlend >= 0) {
    if (FAnimationMode <= aamBounceForward) {
      FCurrentFrameBlend += ACount;
      if (FCurrentFrameBlend > FEndFrameBlend)
        FCurrentFrameBlend = -1;
    } else {
      FCurrentFrameBlend -= ACount;
      if (FCurrentFrameBlend < FStartFrameBlend)
        FCurrentFrameBlend = -1;
    }
  }
  if (!FramesHeard()) {
    // Nothing hears the frames: the same moves without the events, in one loop.
    for (Integer I = 0; I < ACount; ++I)
      PlaceFrame(NextFrame(), AFrameCount);
    return;
  }
  for (Integer I = 0; I < ACount; ++I) {
    // NextFrame is asked anew on each step, so a mode changed by the last move or by a handler
    // takes effect at once. The reached event is checked after each step, even when the frame did
    // not move.
    MoveToFrame(NextFrame(), AFrameCount);
    FireFrameReached();
  }
}

bool TXBaseActor::FramesHeard() const
{
  // These tests must match those in FireFrameChanged and FireFrameReached; a listener missed here
  // would get no events, because StepFramesIn then takes its silent loop.
  if (FEventsDiverted)
    return FEventSink != nullptr;
  return OnFrameChanged || OnEndFrameReached || OnStartFrameReached;
}

// ---- drawing ----

void TXBaseActor::DrawSkinned(TQVRRenderContextInfo& ARci, bool ALerp)
{
  // Only the first mesh object is drawn in the skinned modes, and nothing at all when it is not a
  // skinned mesh.
  auto* Skinned = MeshObjects().Count() > 0 ? dynamic_cast<TSkinnedMeshObject*>(MeshObjects().GetMeshObject(0)) : nullptr;
  if (!Skinned)
    return;
  const Integer C = ScaledCurrent(FCurrentFrame);
  const Integer Nx = ScaledCurrent(NextFrame());
  const bool Blend = FCurrentFrameBlend >= 0;
  // There is nothing to interpolate when the next stored frame is the same one, as happens for
  // several frames in a row with a scale above 1.
  const bool Still = !ALerp || Nx == C || ARci.NoColorOutput;
  if (!Blend) {
    if (Still)
      Skinned->DrawFrame(C, ARci);
    else
      Skinned->DrawLerp(C, Nx, FCurrentFrameDelta, ARci);
    return;
  }
  const Integer Bc = ScaledBlend(FCurrentFrameBlend);
  if (!ALerp || Nx == C)
    Skinned->DrawPoseLerp(Bc, C, BlendWeight(), ARci);
  else
    Skinned->DrawPoseBlend(ScaledBlend(NextBlendFrame()), Bc, C, Nx, FCurrentFrameDelta, BlendWeight(), ARci);
}

void TXBaseActor::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (FReference != aarMorph) {
    TQVRBaseMesh::DrawGeometry(ARci);
    return;
  }
  const Integer C = ScaledCurrent(FCurrentFrame);
  const Integer Nx = FScaleFrames == 1 ? NextFrame() : ScaledCurrent(NextFrame());
  switch (FFrameInterpolation) {
  case afpNone:
    MeshObjects().ShowTarget(C);
    TQVRBaseMesh::DrawGeometry(ARci);
    break;
  case afpLinear:
    if (Nx == C || ARci.NoColorOutput)
      MeshObjects().ShowTarget(C);
    else
      MeshObjects().BlendTargets(C, Nx, FCurrentFrameDelta);
    TQVRBaseMesh::DrawGeometry(ARci);
    break;
  case afpSkin: DrawSkinned(ARci, false); break;
  case afpLSkin: DrawSkinned(ARci, true); break;
  }
}

void TXBaseActor::DrawFrameArrays(TQVRRenderContextInfo& ARci)
{
  // Without morph playback the arrays are drawn from target 0.
  MeshObjects().DrawTargetDirect(ARci, FReference == aarMorph ? ScaledCurrent(FCurrentFrame) : 0);
}

void TXBaseActor::DrawCompiled(TQVRRenderContextInfo& ARci)
{
  // Mode 1 draws from the arrays without a list. In the other modes a list name of 0 means there
  // is none, and nothing is drawn.
  if (MeshListMode() == 1)
    DrawFrameArrays(ARci);
  else if (const Cardinal List = GetDisplayList(ARci))
    glCallList(List);
}

void TXBaseActor::DrawColored(TQVRRenderContextInfo& ARci, bool ACompiled)
{
  TQVRStateCache* States = ARci.GLStates;
  // The earlier state is kept so that colour material is switched off afterwards only if it was
  // off before.
  const bool Was = States && States->StateEnabled(glsColorMaterial);
  if (States)
    States->EnableState(glsColorMaterial);
  else
    glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  if (ACompiled)
    DrawCompiled(ARci);
  else
    DrawGeometry(ARci);
  if (States) {
    if (!Was)
      States->DisableState(glsColorMaterial);
    // Colour material wrote the material colours behind the cache: it sets them again.
    States->RestoreDefaultMaterial();
  } else
    glDisable(GL_COLOR_MATERIAL);
}

void TXBaseActor::RenderActor(TQVRRenderContextInfo& ARci)
{
  // A compiled list holds a single unblended target, so lists serve the morph frames only without
  // interpolation.
  const bool Optimized = FOptions.Contains(aoRenderOptimize) && FFrameInterpolation == afpNone;
  if (FReference == aarTransform) {
    glPushMatrix();
    // The matrix is interpolated only while an animation plays and the pass writes colour. The
    // mesh itself does not change under aarTransform, so the compiled form is drawn whatever the
    // options say.
    if (!ARci.NoColorOutput && FFrameInterpolation != afpNone && FAnimationMode != aamNone)
      ApplyInterpolatedTLF();
    else
      ApplyTLF();
    if (!ARci.NoColorOutput && FGotColors)
      DrawColored(ARci, true);
    else
      DrawCompiled(ARci);
    glPopMatrix();
  } else if (!ARci.NoColorOutput && FGotColors)
    DrawColored(ARci, Optimized);
  else if (Optimized)
    DrawCompiled(ARci);
  else
    DrawGeometry(ARci);
  RenderStatistics.Triangles += MeshObjects().TriangleCount();
  RenderStatistics.DrawnActors += 1;
}

void TXBaseActor::RenderActorPass(TQVRRenderContextInfo& ARci)
{
  if (!ARci.CurrentLibMaterial)
    return;
  TQVRMaterial* M = ARci.CurrentLibMaterial->Material();
  if (ARci.NoColorOutput) {
    if (Tag() == 100)
      return;
    if (M && (M->BlendingMode() == bmAlphaTest50 || M->BlendingMode() == bmAlphaTest100)) {
      if ((Tag() != 200 && Tag() != 300) || MeshListMode() != 2) {
        // Alpha testing cuts the outline only when the pass draws with the material.
        ARci.NoColorOutput = false;
        RenderActor(ARci);
        ARci.NoColorOutput = true;
      } else {
        // The texture switch goes straight to OpenGL, past the state cache, so it has to be put
        // back exactly as it was found.
        const bool Textured = glIsEnabled(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_2D);
        RenderActor(ARci);
        if (Textured)
          glEnable(GL_TEXTURE_2D);
      }
      return;
    }
  } else if (FGotColors && M)
    M->ApplyFaceProperties(ARci);
  RenderActor(ARci);
}

void TXBaseActor::CompileCurrentFrame(TQVRRenderContextInfo& ARci, Integer AFrame)
{
  std::vector<Cardinal>& Handles = GetHandleList();
  if (AFrame < 0 || size_t(AFrame) >= Handles.size())
    return;
  // The slot must be 0 on entry, as GetDisplayList checks; an older list's name would be
  // overwritten without being freed. DrawGeometry records the current frame, so AFrame has to be
  // the stored frame that belongs to it.
  Handles[size_t(AFrame)] = glGenLists(1);
  CompileDisplayList(Handles[size_t(AFrame)], [&] { DrawGeometry(ARci); });
}

// Why the morph targets keep their vertices once compiled: the lists are compiled from them again
// after their handles go (a new context, a change of RenderOptimizeOptions), and the pooled batch,
// the ray casts and the frame extents read them.
void TXBaseActor::CompileAnimationFrames(TQVRRenderContextInfo& ARci)
{
  if (FFrameInterpolation != afpNone || FReference != aarMorph || !IsAnimationsStored())
    return;
  std::vector<Cardinal>& Handles = GetHandleList();
  const Integer Targets = MeshObjects().CommonTargetCount();
  for (Integer I = 0; I < FAnimations->Count(); ++I) {
    const TXAnimation* A = FAnimations->GetItem(I);
    for (Integer F = A->StartFrame(); F <= A->EndFrame(); ++F) {
      Integer B = F / FScaleFrames;
      if (B >= Targets)
        continue;
      // The same mapping as in playback picks the list, so the compiled frames are the ones that
      // drawing asks for. At a scale of 4 frames 8 to 11 share stored frame 2, which the test for
      // a non-zero handle compiles only once. The handle list must already have its size, since
      // frames beyond it are skipped.
      B = ScaledFrame(F, A->StartFrame(), A->EndFrame());
      if (B < 0 || size_t(B) >= Handles.size() || Handles[size_t(B)] != 0)
        continue;
      Handles[size_t(B)] = glGenLists(1);
      CompileDisplayList(Handles[size_t(B)], [&] {
        MeshObjects().ShowTarget(B);
        TQVRBaseMesh::DrawGeometry(ARci);
      });
    }
  }
}

Cardinal TXBaseActor::GetDisplayList(TQVRRenderContextInfo& ARci)
{
  std::vector<Cardinal>& Handles = GetHandleList();
  if (!FRenderOptimizeOptions.Contains(baroCompileFrameOnRequest))
    return TQVRBaseMesh::GetDisplayList(ARci);
  // One list in slot 0 is enough here, because only the matrix changes from frame to frame.
  if (FReference == aarTransform) {
    if (Handles.empty())
      Handles.resize(1, 0);
    if (Handles[0] == 0) {
      Handles[0] = glGenLists(1);
      CompileDisplayList(Handles[0], [&] { DrawGeometry(ARci); });
    }
    return Handles[0];
  }
  const Integer Targets = MeshObjects().CommonTargetCount();
  if (Integer(Handles.size()) < Targets)
    Handles.resize(size_t(Targets), 0);
  const Integer F = ScaledCurrent(FCurrentFrame);
  if (F < 0 || size_t(F) >= Handles.size())
    return 0;
  // The first request compiles the frames of all animations together. A current frame that belongs
  // to none of them is still 0 after that and is compiled alone.
  if (Handles[size_t(F)] == 0)
    CompileAnimationFrames(ARci);
  if (Handles[size_t(F)] == 0)
    CompileCurrentFrame(ARci, F);
  return Handles[size_t(F)];
}

void TXBaseActor::FreeGLHandles()
{
  // Only the actor's own lists: a level's shared lists are freed by their mesh data.
  for (Cardinal& Name : FOwnHandles)
    if (Name != 0) {
      // The context that holds the lists has to be current. The names are set to 0 but the slots
      // stay, so a later request compiles them again.
      glDeleteLists(Name, 1);
      Name = 0;
    }
  TQVRBaseMesh::FreeGLHandles();
}

void TXBaseActor::MeshDataChanged()
{
  FStartFrame = 0;
  // Without frames the end becomes -1. The frame event fires even if the actor was already on
  // frame 0, so listeners hear of every new mesh.
  FEndFrame = GetFrameCount() - 1;
  FCurrentFrame = 0;
  FCurrentFrameBlend = -1;
  FireFrameChanged();
  ResetMaterialIndex();
  TQVRBaseMesh::MeshDataChanged();
}

void TXBaseActor::LoadFromStream(const String& AFileName, TStream* AStream)
{
  // For a missing file nothing happens: the present mesh and the animations both stay.
  if (!FileStreamExists(AFileName))
    return;
  // The list is emptied in place, so every actor that shares it loses its animations too.
  if (FAnimations)
    FAnimations->Clear();
  TQVRBaseMesh::LoadFromStream(AFileName, AStream);
}
