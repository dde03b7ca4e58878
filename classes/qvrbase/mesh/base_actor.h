// base_actor.h - the game's animated mesh and its animation cycles. TXBaseActor plays frame ranges
// of its model (morph targets, a per-frame transformation list, or skinned frames), steps them by
// the game clock, interpolates between neighbouring frames, blends out of the previous cycle and
// draws the resulting pose when a level-of-detail actor or a proxy asks it to; the scene graph
// never draws it by itself. Cycles (TXAnimation) are kept in TXAnimations, stored in the animation
// list file: "AAF", the cycle count, then one line per cycle ("name",start,end,group).
// The animation list and the transformation frames are shared by the actors assigned from one
// another; the last holder frees them. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "qvrbase/mesh/actor.h"
#include "qvrbase/mesh/skeleton.h"
#include "rtl/sets.h"

enum TXActorOption { aoNone, aoRenderOptimize };
using TXActorOptions = TSet<TXActorOption, aoRenderOptimize>;
enum TXBaseActorRenderOptimizeOption { baroCompileFrameOnRequest };
using TXBaseActorRenderOptimizeOptions = TSet<TXBaseActorRenderOptimizeOption, baroCompileFrameOnRequest>;

// An AAF file whose first line is not "AAF".
class EInvalidAnimationList : public Exception { public: using Exception::Exception; };

class TXAnimation : public TCollectionItem
{
public:
  using TOwnerArg = TCollection*;
  explicit TXAnimation(TCollection* ACollection);
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  void Assign(const TPersistent* ASource) override;
  String DisplayName() const override;         // "<index> - <name> (<group>) [<start> - <end>]"

  const String& Name() const { return FName; }
  void SetName(const String& AName) { FName = AName; }
  Integer StartFrame() const { return FStartFrame; }
  void SetStartFrame(Integer AValue);          // negative is 0; raises the end to it
  Integer EndFrame() const { return FEndFrame; }
  void SetEndFrame(Integer AValue);            // negative is 0; lowers the start to it
  Integer AAGroup() const { return FAAGroup; } // -1: the actor's own frames
  void SetAAGroup(Integer AValue) { FAAGroup = AValue; }
  // The line of the animation list file: "name",start,end,group.
  String GetAsString() const;
  // Sets the numbers without the setters' limits. A start or end that is not an integer raises
  // EConvertError; a group that is not a number (or missing) is -1.
  void SetAsString(const String& ALine);

private:
  String FName;
  Integer FStartFrame = 0, FEndFrame = 0;
  Integer FAAGroup = -1;
};

class TXAnimations : public TCollection
{
public:
  TXAnimations();
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }

  TXAnimation* AddAnimation() { return static_cast<TXAnimation*>(Add()); }
  TXAnimation* GetItem(Integer AIndex) const { return static_cast<TXAnimation*>(Items(AIndex)); }
  TXAnimation* FindAnimation(const String& AName) const;   // ignoring case; nullptr when none
  Integer IndexOfName(const String& AName) const;          // -1 when none

  // A first line other than "AAF" raises EInvalidAnimationList and keeps the cycles. Otherwise the
  // list is emptied and the counted lines read; a count or frame that is not an integer raises
  // EConvertError and the cycles read so far stay. The end of the stream ends the list.
  void LoadFromStream(TStream* AStream);
  void SaveToStream(TStream* AStream) const;
  // EFOpenError / EFCreateError when the file cannot be opened or made; a file that does not read
  // raises EInvalidAnimationList, its message the file's name and the reason.
  void LoadFromFile(const String& AFileName);
  void SaveToFile(const String& AFileName) const;
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& AName) { FFileName = AName; }

private:
  String FFileName;
};

// Takes an actor's frame events in place of its own handlers while another object (a proxy)
// drives the actor; the actor's handlers stay set and fire again once the events are restored.
class TXActorEventSink
{
public:
  virtual void ActorFrameChanged() = 0;
  virtual void ActorEndFrameReached() = 0;
  virtual void ActorStartFrameReached() = 0;

protected:
  ~TXActorEventSink() = default;
};

class TXBaseActor : public TQVRBaseMesh
{
public:
  explicit TXBaseActor(TComponent* AOwner);
  ~TXBaseActor() override;
  static const TMetaClass& StaticClass();
  TClass ClassType() const override { return &StaticClass(); }
  // The base mesh's assignment; from another actor also the shared animation list and frame list,
  // the options, events and material settings, then its animation state.
  void Assign(const TPersistent* ASource) override;
  // Range, current frame (each only when below this actor's frame count), then reference, delta,
  // mode, interpolation and the blend frames.
  void CopyAnimationState(const TXBaseActor& ASource);
  virtual void ResetAnimationState();

  // ---- display lists of the frames: owned here unless a level's shared list is set ----
  virtual std::vector<Cardinal>& GetHandleList();
  // nullptr goes back to the actor's own list.
  virtual void SetHandleList(std::vector<Cardinal>* AList);

  // ---- frames ----
  // Morph: the common target count x ScaleFrames; transform: the transformation frames; else 0.
  virtual Integer GetFrameCount();
  Integer StartFrame() const { return FStartFrame; }
  void SetStartFrame(Integer AValue);
  Integer EndFrame() const { return FEndFrame; }
  void SetEndFrame(Integer AValue);
  Integer CurrentFrame() const { return FCurrentFrame; }
  void SetCurrentFrame(Integer AValue);
  void SetDirectStartFrame(Integer AValue) { FStartFrame = AValue; }
  void SetDirectEndFrame(Integer AValue) { FEndFrame = AValue; }
  void SetDirectCurrentFrame(Integer AValue) { FCurrentFrame = AValue; }
  Single CurrentFrameDelta() const { return FCurrentFrameDelta; }
  void SetCurrentFrameDelta(Single AValue) { FCurrentFrameDelta = AValue; }
  TActorAnimationReference Reference() const { return FReference; }
  void SetReference(TActorAnimationReference AValue) { FReference = AValue; }
  TActorFrameInterpolation FrameInterpolation() const { return FFrameInterpolation; }
  void SetFrameInterpolation(TActorFrameInterpolation AValue) { FFrameInterpolation = AValue; }
  Integer Interval() const { return FInterval; }             // game milliseconds a frame
  void SetInterval(Integer AValue) { FInterval = AValue; }
  Integer OrignInterval() const { return FOrignInterval; }   // the interval as loaded
  void SetOrignInterval(Integer AValue) { FOrignInterval = AValue; }
  TActorAnimationMode AnimationMode() const { return FAnimationMode; }
  void SetAnimationMode(TActorAnimationMode AValue) { FAnimationMode = AValue; }
  // Stored frames per actor frame; below 1 it is 1.
  Integer ScaleFrames() const { return FScaleFrames; }
  void SetScaleFrames(Integer AValue) { FScaleFrames = AValue < 1 ? 1 : AValue; }
  // The stored frame of actor frame AFrame inside the stored range of AStart..AEnd.
  Integer ScaledFrame(Integer AFrame, Integer AStart, Integer AEnd) const;
  Integer ScaledCurrent(Integer AFrame) const { return ScaledFrame(AFrame, FStartFrame, FEndFrame); }
  Integer ScaledBlend(Integer AFrame) const { return ScaledFrame(AFrame, FStartFrameBlend, FEndFrameBlend); }

  // ---- blend out of the previous cycle: its current, start and end frame; current -1 = none ----
  Integer CurrentFrameBlend() const { return FCurrentFrameBlend; }
  void SetCurrentFrameBlend(Integer AValue) { FCurrentFrameBlend = AValue; }
  Integer StartFrameBlend() const { return FStartFrameBlend; }
  void SetStartFrameBlend(Integer AValue) { FStartFrameBlend = AValue; }
  Integer EndFrameBlend() const { return FEndFrameBlend; }
  void SetEndFrameBlend(Integer AValue) { FEndFrameBlend = AValue; }
  void SetBlendFrames(Integer ACurrent, Integer AStart, Integer AEnd)
  {
    FCurrentFrameBlend = ACurrent;
    FStartFrameBlend = AStart;
    FEndFrameBlend = AEnd;
  }
  // 1 at the start of the blend, 0 at its end; 0 for a blend of one stored frame.
  Single BlendWeight() const;

  // ---- cycles ----
  TXAnimations* Animations() const { return FAnimations.get(); }
  const std::shared_ptr<TXAnimations>& SharedAnimations() const { return FAnimations; }
  void SetAnimations(std::shared_ptr<TXAnimations> AValue);   // ends any blend
  bool IsAnimationsStored() const { return FAnimations && FAnimations->Count() > 0; }

  // ---- options and materials ----
  const TXActorOptions& Options() const { return FOptions; }
  void SetOptions(const TXActorOptions& AValue);
  const TXBaseActorRenderOptimizeOptions& RenderOptimizeOptions() const { return FRenderOptimizeOptions; }
  void SetRenderOptimizeOptions(const TXBaseActorRenderOptimizeOptions& AValue);
  bool GotColors() const { return FGotColors; }
  void SetGotColors(bool AValue) { FGotColors = AValue; }
  Integer MaterialIndex() const { return FMaterialIndex; }
  void SetMaterialIndex(Integer AValue);
  void ResetMaterialIndex();
  Integer GetMaterialCount() const;
  String GetMaterialName() const;
  void SetMaterialName(const String& AName);
  TNotifyEvent OnMaterialChanged;

  // ---- transformation frames ----
  TSkeletonFrame& TransformationFrameList() { return *FTransformationFrameList; }
  const std::shared_ptr<TSkeletonFrame>& SharedTransformationFrameList() const { return FTransformationFrameList; }
  // Reads the text of a transformation frame file: pairs of lines, position "x y z" and rotation
  // "a b c d" (quaternion kind). Forgets the identity frame.
  void LoadTransformationFrames(TStream* AStream);
  TMatrix4f GetTLFMatrix(Integer AFrame);       // identity outside the frames
  TVector4f GetTLFPosition(Integer AFrame) const;
  TMatrix4f BuildTLFMatrix(Integer AFrame) const;
  TMatrix4f BuildInterpolatedTLFMatrix(Integer AFrameA, Integer AFrameB, Single AT) const;
  // Appends the identity transform once there are transforms; -1 while the list is empty.
  Integer GetIdentityTLFFrame();
  // The matrices multiplied onto the model-view matrix by ApplyTLF / ApplyInterpolatedTLF.
  TMatrix4f CurrentTLFMatrix();
  TMatrix4f CurrentInterpolatedTLFMatrix() const;
  void ApplyTLF();
  void ApplyInterpolatedTLF();

  // ---- stepping ----
  Integer NextFrame() const;
  Integer NextBlendFrame() const;
  // Steps by factor x delta x 1000 / Interval of the game clock's factor.
  void AdvanceFrames(const TQVRProgressTimes& ATimes);
  void StepFrames(Integer ACount);
  void Advance(const TQVRProgressTimes& ATimes) override { AdvanceFrames(ATimes); }

  // ---- drawing, for the LOD actor and the proxies ----
  void RenderActorPass(TQVRRenderContextInfo& ARci);
  void RenderActor(TQVRRenderContextInfo& ARci);
  void DrawGeometry(TQVRRenderContextInfo& ARci) override;
  Cardinal GetDisplayList(TQVRRenderContextInfo& ARci) override;
  void DrawFrameArrays(TQVRRenderContextInfo& ARci);
  void CompileAnimationFrames(TQVRRenderContextInfo& ARci);
  void CompileCurrentFrame(TQVRRenderContextInfo& ARci, Integer AFrame);
  void RenderContent(TQVRRenderContextInfo&, bool, bool) override {}
  void FreeGLHandles() override;
  // How the LOD level keeps its mesh objects: 0 display lists, 1 vertex arrays, 2 skinned.
  virtual Integer MeshListMode() const { return 0; }

  void MeshDataChanged() override;
  void PrepareTextures(TQVRRenderContextInfo&) override {}
  // Only a file that exists: the cycles are emptied, then the base mesh loads.
  void LoadFromStream(const String& AFileName, TStream* AStream) override;

  TNotifyEvent OnFrameChanged, OnEndFrameReached, OnStartFrameReached;
  // While diverted the frame events go to ASink (nowhere for nullptr) and the handlers above wait.
  // Not copied by Assign.
  void DivertEvents(TXActorEventSink* ASink)
  {
    FEventsDiverted = true;
    FEventSink = ASink;
  }
  void RestoreEvents()
  {
    FEventsDiverted = false;
    FEventSink = nullptr;
  }
  bool EventsDiverted() const { return FEventsDiverted; }

private:
  void FireFrameChanged();
  // The end or start frame event of a step that reached one.
  void FireFrameReached();
  // The current frame becomes AValue, kept inside AFrameCount frames (none: no upper limit).
  void MoveToFrame(Integer AValue, Integer AFrameCount);
  // MoveToFrame without the event; false when the frame stays.
  bool PlaceFrame(Integer AValue, Integer AFrameCount);
  // StepFrames with the frame count known.
  void StepFramesIn(Integer ACount, Integer AFrameCount);
  // True when a frame event would reach a handler or a sink.
  bool FramesHeard() const;
  void DrawColored(TQVRRenderContextInfo& ARci, bool ACompiled);
  void DrawCompiled(TQVRRenderContextInfo& ARci);
  void DrawSkinned(TQVRRenderContextInfo& ARci, bool ALerp);

  std::vector<Cardinal> FOwnHandles;
  std::vector<Cardinal>* FHandleList = nullptr;   // not owned when set; nullptr: FOwnHandles
  Integer FStartFrame = 0, FEndFrame = 0;
  TActorAnimationReference FReference = aarNone;
  Integer FCurrentFrame = 0;
  Single FCurrentFrameDelta = 0;
  TActorFrameInterpolation FFrameInterpolation = afpNone;
  Integer FInterval = 100, FOrignInterval = 100;
  TActorAnimationMode FAnimationMode = aamNone;
  std::shared_ptr<TXAnimations> FAnimations;
  Integer FCurrentFrameBlend = -1, FStartFrameBlend = -1, FEndFrameBlend = -1;
  TXActorOptions FOptions;
  Integer FMaterialIndex = -1;
  TXBaseActorRenderOptimizeOptions FRenderOptimizeOptions;
  std::shared_ptr<TSkeletonFrame> FTransformationFrameList;
  bool FGotColors = false;
  Integer FScaleFrames = 1;
  Integer FIdentityFrame = -1;
  TXActorEventSink* FEventSink = nullptr;      // not owned
  bool FEventsDiverted = false;
};
