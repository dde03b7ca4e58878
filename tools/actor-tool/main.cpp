// main.cpp - actor-tool: loads a level-of-detail actor description (".actor") or an actor library
// as the game does and tells what it made, plays proxies on it, draws them headless and writes its
// imposter atlas.
//   actor-tool info A.actor
//   actor-tool lod A.actor D2...
//   actor-tool play A.actor CYCLE [--proxies N] [--steps N]
//   actor-tool render A.actor OUT.png [--count N] [--distance D] [--texture FILE]
//   actor-tool imposter A.actor OUT.png
//   actor-tool library LIB RULES
// The current folder is the program folder: names inside the files (".\data\models\bar.osm")
// resolve there and never outside it. The files named on the command line are read as given.
// Exit status 0 on success, 1 with the reader's message for a refused file, 2 for bad usage.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "platform/paths.h"
#include "qvrbase/core/enum_names.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/imposter.h"
#include "qvrbase/mesh/lod_actor_library.h"
#include "qvrbase/mesh/lod_proxy_actor.h"
#include "qvrbase/mesh/mesh_data.h"
#include "qvrbase/mesh/model_files.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/dummy_cube.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/material_library.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/render_statistics.h"
#include "rtl/file_names.h"
#include "rtl/format.h"
#include "platform/usage.h"
#include "rtl/streams.h"
#include "tools/mesh-tool/mesh_demo.h"

namespace {

const char* const ActorToolUsage =
    "usage: actor-tool info A.actor\n"
    "       actor-tool lod A.actor D2...\n"
    "       actor-tool play A.actor CYCLE [--proxies N] [--steps N]\n"
    "       actor-tool render A.actor OUT.png [--count N] [--distance D] [--texture FILE]\n"
    "       actor-tool imposter A.actor OUT.png\n"
    "       actor-tool library LIB RULES\n";

// What the command line asked for. Positional holds the arguments after the command that are no
// options, so [0] is the actor, or the library for "library". Options are accepted with any
// command, and a command that has no use for one ignores it.
struct TActorToolArgs
{
  String Command;
  std::vector<String> Positional;
  Integer Proxies = 2, Steps = 8, Count = 1;
  Single Distance = 10;
  String Texture;                              // render: the picture the proxies are drawn in, empty: plain
};

// A bad argument found after parsing, such as a distance that is no number; main answers it with
// the usage text instead of a file error.
class EActorToolUsage : public Exception { public: using Exception::Exception; };
// A refusal whose message names the file.
class EActorToolRefused : public Exception { public: using Exception::Exception; };

// The number must fill the whole text: "10x" stops at the x and is refused, as are an empty text,
// a leading space and a leading plus sign. The decimal point does not depend on the locale.
template <class T> bool ActorToolNumber(const String& AText, T& AValue)
{
  const char* End = AText.data() + AText.size();
  const auto R = std::from_chars(AText.data(), End, AValue);
  return R.ptr == End && !AText.empty();
}

// Fills AArgs and returns false for anything main should answer with the usage text. The number of
// positional arguments is checked at the end, so options may stand before, between or after them.
bool ActorToolParse(int argc, char** argv, TActorToolArgs& AArgs)
{
  if (argc < 3)
    return false;
  AArgs.Command = argv[1];
  for (int I = 2; I < argc; ++I) {
    const String A = argv[I];
    // A lone "--" is too short to be an option and counts as a positional argument.
    if (A.size() > 2 && A.compare(0, 2, "--") == 0) {
      if (I + 1 >= argc)
        return false;
      // An option takes the next argument as its value whatever it looks like, and the loop index
      // moves past it.
      const String V = argv[++I];
      // The chain picks the arm of the named option, and that arm is true when the value is bad;
      // an unknown option falls through to the final true. Writing the distance test as !(x > 0)
      // refuses NaN as well, and isfinite refuses infinity.
      if (A == "--proxies" ? !ActorToolNumber(V, AArgs.Proxies) || AArgs.Proxies < 1 || AArgs.Proxies > 64
          : A == "--steps" ? !ActorToolNumber(V, AArgs.Steps) || AArgs.Steps < 0 || AArgs.Steps > 100000
          : A == "--count" ? !ActorToolNumber(V, AArgs.Count) || AArgs.Count < 1 || AArgs.Count > 10000
          : A == "--distance" ? !ActorToolNumber(V, AArgs.Distance) || !(AArgs.Distance > 0) || !std::isfinite(AArgs.Distance)
          : A == "--texture"  ? (AArgs.Texture = V).empty()
                              : true)
        return false;
    } else
      AArgs.Positional.push_back(A);
  }
  // These counts are what lets ActorToolRun index Positional without checking again.
  const size_t N = AArgs.Positional.size();
  if (AArgs.Command == "info")
    return N == 1;
  if (AArgs.Command == "lod")
    return N >= 2;
  if (AArgs.Command == "play")
    return N == 2;
  if (AArgs.Command == "render" || AArgs.Command == "imposter" || AArgs.Command == "library")
    return N == 2;
  return false;
}

// The bytes of a file named on the command line; EFOpenError when it cannot be read.
String ActorToolRead(const String& APath)
{
  std::ifstream F(std::filesystem::path(APath.c_str()), std::ios::binary);
  // Opening a directory as a stream can succeed on some systems, so it is refused explicitly.
  if (!F || std::filesystem::is_directory(APath.c_str()))
    throw EFOpenError(Format("cannot open the file \"%s\"", APath));
  return String(std::istreambuf_iterator<char>(F), {});
}

// The actor of one description file, its levels sharing their model data through ALibrary.
std::unique_ptr<TXLODActor> ActorToolLoad(const String& APath, TXMeshObjectsLibrary& ALibrary)
{
  auto Actor = std::make_unique<TXLODActor>(nullptr);
  // Set before loading, because the levels look up their model data while the description is read.
  // The actor keeps this pointer, so the library has to outlive it.
  Actor->MeshObjectsLibrary = &ALibrary;
  TStringStream S(ActorToolRead(APath));
  Actor->LoadFromStream(APath, &S);
  // The render command takes variant 0 without asking, so an actor without variants must not get
  // past here.
  if (Actor->ActorCount() == 0)
    throw EInvalidLODActorFile(Format("%s - the description has no variant", APath));
  // The actor is named after its file, without folder and extension: "models/bar.actor" gives
  // "bar".
  Actor->LibActorName = ChangeFileExt(ExtractFileName(NativeToEngineName(APath)), "");
  return Actor;
}

// Words for the list modes 0 to 2; any other number prints as "?" rather than reading past the
// table.
const char* ActorToolListMode(Integer AMode)
{
  static const char* const Names[] = {"display lists", "vertex arrays (pooled)", "skinned"};
  return AMode >= 0 && AMode <= 2 ? Names[AMode] : "?";
}

String ActorToolLevelSummary(TXLODActorItem& ALevel)
{
  TMeshObjectList& List = ALevel.MeshObjects();
  return Format("%d mesh objects, %d triangles, %d frames", List.Count(), List.TriangleCount(), List.CommonTargetCount());
}

// ---- info ----

void ActorToolInfo(TXLODActor& A, TXMeshObjectsLibrary& ALibrary)
{
  std::printf("reference %s, interval %d ms, mode %s, interpolation %s\n",
              EnumValueName(ActorAnimationReferenceNames, A.Reference()).c_str(), A.OrignInterval(),
              EnumValueName(ActorAnimationModeNames, A.AnimationMode()).c_str(),
              EnumValueName(ActorFrameInterpolationNames, A.FrameInterpolation()).c_str());
  std::printf("variants: %d\n", A.ActorCount());
  for (Integer V = 0; V < A.ActorCount(); ++V) {
    TXLODActorCollection* C = A.GetActor(V);
    std::printf("  %d \"%s\": %d levels, collision level %d\n", V, C->Name.c_str(), C->Count(), C->CollisionMeshIndex);
    for (Integer L = 0; L < C->Count(); ++L) {
      TXLODActorItem* I = C->GetLODItem(L);
      std::printf("    level %d: %g .. %g, %s, list mode %d (%s), \"%s\", %s\n", L, Double(I->DistanceMin()),
                  Double(I->DistanceMax()), EnumValueName(ActorFrameInterpolationNames, I->FrameInterpolation).c_str(),
                  I->ListMode(), ActorToolListMode(I->ListMode()), I->MeshFileName().c_str(),
                  ActorToolLevelSummary(*I).c_str());
    }
    // A variant may have a builder while its imposter is switched off, so the two are reported
    // separately.
    if (TQVRStaticImposterBuilder* B = C->ImposterBuilder())
      std::printf("    imposter: %s, %d samples of %d pixels, from %g\n", C->Impostored ? "on" : "off",
                  B->Coronas().TotalSamples(), B->SampleSize(), Double(B->MinDistance()));
  }
  // Levels that use the same model data share one entry here, and its reference count shows how
  // many hold it.
  std::printf("shared data: %d\n", ALibrary.GetCount());
  for (Integer D = 0; D < ALibrary.GetCount(); ++D) {
    TXMeshObjectsData* Data = ALibrary.GetItem(D);
    std::printf("  \"%s\": %d references, %d triangles\n", Data->FileName().c_str(), Data->RefCount(),
                Data->MeshObjects().TriangleCount());
  }
  const TXAnimations* Cycles = A.Animations();
  std::printf("cycles: %d\n", Cycles ? Cycles->Count() : 0);
  // The null test is repeated in the loop condition because an actor without cycles has no list at
  // all.
  for (Integer I = 0; Cycles && I < Cycles->Count(); ++I) {
    const TXAnimation* C = Cycles->GetItem(I);
    std::printf("  %d \"%s\": %d .. %d, group %d\n", I, C->Name().c_str(), C->StartFrame(), C->EndFrame(), C->AAGroup());
  }
  std::printf("transformation frames: %d\n", A.TransformationFrameList().GetTransformCount());
  std::printf("distances: max %g", Double(A.DistanceMax()));
  if (A.MeshPooled)
    std::printf(", pooled %g .. %g (squared without colour %g .. %g)", Double(A.MeshPoolMinDist()),
                Double(A.MeshPoolMaxDist()), Double(A.MeshPoolMinDistIM2), Double(A.MeshPoolMaxDistIM2));
  if (A.MeshChildPooled != poNone)
    std::printf(", child pool %s to %g", XPoolOptionName(A.MeshChildPooled), Double(A.MeshChildPoolMaxDist()));
  std::printf("\n");
  TXShaderLODList& Shaders = A.ShaderLODList();
  std::printf("shader levels: %d\n", Shaders.GetCount());
  for (Integer I = 0; I < Shaders.GetCount(); ++I) {
    const TXShaderLOD* S = Shaders.GetItem(I);
    std::printf("  %d: %g .. %g, shader %d (no bones %d), without colour %g .. %g shader %d\n", I, Double(S->MinDist()),
                Double(S->MaxDist()), S->ShaderID, S->ShaderIDNoBones, Double(S->MinDistIM()), Double(S->MaxDistIM()),
                S->ShaderIDIM);
  }
}

// ---- lod ----

int ActorToolLOD(TXLODActor& A, const std::vector<String>& ADistances)
{
  // Distances are squared, so "100" asks about ten units. Each is checked when its turn comes, so
  // the lines for earlier distances are already printed when a bad one ends the run.
  for (const String& Text : ADistances) {
    Single D2 = 0;
    if (!ActorToolNumber(Text, D2) || !std::isfinite(D2) || D2 < 0)
      throw EActorToolUsage(Format("not a squared distance: \"%s\"", Text));
    std::printf("%g:", Double(D2));
    for (Integer V = 0; V < A.ActorCount(); ++V) {
      TXLODActorCollection* C = A.GetActor(V);
      const Integer L = C->LODForSqrDistance(D2);
      std::printf(" \"%s\" level %d", C->Name.c_str(), L);
      // The pooling range includes its near end and excludes its far end, the same test as
      // TActorToolPool::Pooled. The notes do not exclude each other: one distance can be pooled,
      // drawn as an imposter and beyond the limit at once.
      if (A.MeshPooled && D2 >= A.MeshPoolMinDist2() && D2 < A.MeshPoolMaxDist2())
        std::printf(" (pooled level %d)", C->LODForPooledDistance(D2));
      if (C->Impostored && C->ImposterBuilder() && D2 >= C->ImposterBuilder()->MinDistance2())
        std::printf(" (imposter)");
      if (D2 >= A.DistanceMax2())
        std::printf(" (beyond the distance)");
    }
    std::printf("\n");
  }
  return 0;
}

// ---- play ----

String ActorToolFrames(Integer ACurrent, Integer AStart, Integer AEnd)
{
  // A negative current frame means that nothing plays in that slot, and its range is then not
  // shown.
  return ACurrent < 0 ? String("none") : Format("%d (%d..%d)", ACurrent, AStart, AEnd);
}

// Proxy K starts in the actor's first cycle at phase K / N and is asked for CYCLE with a restart,
// so it blends out of where it was; every second proxy asks once more during the blend, which
// queues the cycle. Each step is one frame interval of the game clock.
int ActorToolPlay(TXLODActor& A, const String& AFile, const String& ACycle, Integer AProxies, Integer ASteps)
{
  TXAnimations* Cycles = A.Animations();
  // Refusing an unknown name here also guarantees at least one cycle, which the start in cycle 0
  // below relies on.
  if (!Cycles || Cycles->IndexOfName(ACycle) < 0)
    throw EInvalidLODActorFile(Format("%s - the actor has no cycle \"%s\"", AFile, ACycle));
  std::vector<std::unique_ptr<TXLODProxyActor>> Proxies;
  for (Integer K = 0; K < AProxies; ++K) {
    auto P = std::make_unique<TXLODProxyActor>(nullptr);
    P->SetMaster(&A);
    // The proxy takes the actor's own mode, or loops when the actor has none.
    P->SetAnimationMode(A.AnimationMode() != aamNone ? A.AnimationMode() : aamLoop);
    P->PlayAnimation(0, false);
    // Spreads the starting points evenly: four proxies begin at 0, 0.25, 0.5 and 0.75 of the
    // cycle, so each blends out of a different frame.
    P->SetPhase(Single(K) / Single(AProxies));
    P->PlayAnimationByName(ACycle, true);
    if (K % 2 == 1)
      P->PlayAnimationByName(ACycle, true);
    const Integer Index = Integer(Proxies.size());
    // The index is captured by value, as the callback runs long after this loop pass has ended. It
    // is attached after the play requests, so it reports on the steps below and not on this setup.
    P->OnEndFrameReached = [Index](TXLODProxyActor*) { std::printf("  proxy %d: end frame reached\n", Index); };
    Proxies.push_back(std::move(P));
  }
  // Milliseconds to seconds, with a floor of 1 ms so that time moves even for an interval of zero:
  // 40 gives 0.04.
  const Double Step = std::max(A.OrignInterval(), 1) / 1000.0;
  // Pass 0 prints the state before any time has gone by, so N steps give N + 1 reports.
  for (Integer S = 0; S <= ASteps; ++S) {
    if (S > 0) {
      std::printf("step %d (%.3f s):\n", S, S * Step);
      // All proxies advance before any is printed, so the "end frame reached" lines of a step come
      // ahead of its states.
      for (auto& P : Proxies)
        P->AdvanceAnimation({Step, S * Step});
    } else
      std::printf("start:\n");
    for (size_t K = 0; K < Proxies.size(); ++K) {
      const TXLODProxyActor& P = *Proxies[K];
      // The queued frames are asked for only while something is queued.
      const String Queue = P.HasQueuedAnimation() ? ActorToolFrames(P.QueuedCurrentFrame(), P.QueuedStartFrame(), P.QueuedEndFrame())
                                                  : String("none");
      std::printf("  proxy %d: \"%s\" frame %s delta %.2f, blend %s, queue %s\n", Integer(K), P.GetAnimationName().c_str(),
                  ActorToolFrames(P.CurrentFrame(), P.StartFrame(), P.EndFrame()).c_str(), Double(P.CurrentFrameDelta()),
                  ActorToolFrames(P.CurrentFrameBlend(), P.StartFrameBlend(), P.EndFrameBlend()).c_str(), Queue.c_str());
    }
  }
  return 0;
}

// ---- render and imposter: drawing inside the viewer's frame ----

// Draws its proxies as a pool of the game does: beyond the actor's pooling distance through the
// pooled vertex batch, nearer each proxy by itself, all at the one distance asked for.
class TActorToolPool : public TQVRBaseSceneObject
{
public:
  // Takes a plain distance and keeps its square, which is what the actor's distance limits and
  // RenderAtDistance are compared with or given.
  TActorToolPool(TComponent* AOwner, TXLODActor* AActor, TQVRLibMaterial* AMaterial, Single ADistance)
    : TQVRBaseSceneObject(AOwner), FActor(AActor), FMaterial(AMaterial), FSqrDistance(ADistance * ADistance)
  {
    IncludeObjectStyle(osDirectDraw);
    IncludeObjectStyle(osNoVisibilityCulling);
  }
  // Draws the child proxies itself instead of leaving them to the base class, since all of them
  // have to use the given distance and not their own from the camera.
  void RenderContent(TQVRRenderContextInfo& ARci, bool, bool) override
  {
    ARci.CurrentLibMaterial = FMaterial;
    ARci.MaterialLibrary = nullptr;             // the levels' face groups draw in the pool's material
    FMaterial->Apply(ARci);
    // The proxies are drawn once for each pass the material asks for, as Revert returns true while
    // another pass is due. Flushes and Members therefore add up over the passes.
    do {
      if (Pooled())
        DrawPooled(ARci);
      else
        for (Integer I = 0; I < Count(); ++I) {
          auto* P = static_cast<TXLODProxyActor*>(GetChild(I));
          // The proxy's local matrix is multiplied onto the pool's and taken off again, so one
          // proxy's placement does not carry over to the next.
          glPushMatrix();
          const TMatrix4f M = P->GetLocalMatrix();
          glMultMatrixf(&M[0][0]);
          P->RenderAtDistance(ARci, FSqrDistance);
          glPopMatrix();
        }
    } while (FMaterial->Revert(ARci));
    ARci.CurrentLibMaterial = nullptr;
  }
  bool Pooled() const
  {
    // Squares are compared throughout, and the far limit itself no longer counts as pooled.
    return FActor->MeshPooled && FSqrDistance >= FActor->MeshPoolMinDist2() && FSqrDistance < FActor->MeshPoolMaxDist2();
  }
  // Added up while drawing and read by ActorToolRender after the frame.
  Integer Flushes = 0, Members = 0;

private:
  // All proxies go through the one master actor: its state is replaced by a proxy's, the member is
  // added, and the state is handed back. The batch has to be begun before the first member and
  // flushed after the last.
  void DrawPooled(TQVRRenderContextInfo& ARci)
  {
    FActor->SetActorIndex(0);
    FActor->BeginPooledBatch(ARci, Count());
    // The level in force once the batch has begun is remembered and set again for each proxy,
    // because the whole batch must stay in one level after a proxy's state has been put on the
    // master.
    const Integer Level = FActor->LODIndex();
    for (Integer I = 0; I < Count(); ++I) {
      auto* P = static_cast<TXLODProxyActor*>(GetChild(I));
      P->PutStateOnMaster();
      FActor->SetLODIndex(Level);
      // Pooled members are given by world matrix, so no matrix is pushed here as in the unpooled
      // drawing.
      FActor->AddToPooledBatch(ARci, P->GetWorldMatrix());
      P->TakeStateFromMaster();
      ++Members;
    }
    FActor->FlushPooledBatch(ARci);
    Flushes += FActor->PooledFlushes();
    // No batch stays current once the pool is done, so later drawing does not land in this one.
    SetCurrentMeshBatch(nullptr);
  }
  TXLODActor* FActor;                            // not owned
  TQVRLibMaterial* FMaterial;                    // not owned
  Single FSqrDistance;
};

// A plain light material, or white under the texture given (an engine name or a native path).
TQVRLibMaterial* ActorToolMaterial(TQVRMaterialLibrary& ALibrary, const String& ATexture)
{
  // Checked up front, so that a missing picture ends the run with a message that names it.
  if (!ATexture.empty() && !std::filesystem::is_regular_file(ATexture.c_str()))
    throw EFOpenError(Format("cannot open the texture \"%s\"", ATexture));
  TQVRLibMaterial* M = ATexture.empty() ? ALibrary.Materials()->Add() : ALibrary.CreateTextureMaterial("actor", ATexture, false);
  M->SetName("actor");
  // White leaves the texture's own colours unchanged under the light; without a texture a light
  // sand colour is used.
  TQVRColor Diffuse(nullptr, ATexture.empty() ? TVector4f{0.8f, 0.75f, 0.6f, 1} : TVector4f{1, 1, 1, 1});
  M->Material()->FrontProperties()->SetDiffuse(&Diffuse);
  return M;
}

// Draws one frame with ACount proxies, writes it as a PNG and reports what was drawn. ADistance
// chooses level and pooling only; where the camera stands depends on the size of the grid, so a
// far level can be looked at close up.
int ActorToolRender(TXLODActor& A, const String& AOut, Integer ACount, Single ADistance, const String& ATexture)
{
  TDemoView View(640, 480, {0, 0, 0});
  TQVRMaterialLibrary Materials(nullptr);
  TQVRLibMaterial* Material = ActorToolMaterial(Materials, ATexture);
  auto* Light = View.Scene().ObjectRoot()->AddNewChild<TQVRLightSource>();
  auto* Pool = new TActorToolPool(nullptr, &A, Material, ADistance);
  View.Scene().ObjectRoot()->AppendChild(Pool);

  // A grid of proxies across the view at the distance, spaced by the first variant's size.
  // Why: a figure's model stands on its origin; the grid spaces and centres the boxes, not the feet.
  TVector3f Min, Max;
  A.GetActor(0)->GetExtents(Min, Max);
  const TVector3f Centre{(Min.X + Max.X) / 2, (Min.Y + Max.Y) / 2, (Min.Z + Max.Z) / 2};
  // The longest side of the box plus a tenth, never less than 0.05 before the tenth, so that a
  // flat or empty model still gets a grid. A box of 0.6 x 1.8 x 0.4 gives 1.98.
  const Single Spacing = std::max({Max.X - Min.X, Max.Y - Min.Y, Max.Z - Min.Z, 0.05f}) * 1.1f;
  // As near to a square as the count allows: 10 proxies give ceil(3.16) = 4 columns and (10 + 3) /
  // 4 = 3 rows, the last one partly filled.
  const Integer Columns = Integer(std::ceil(std::sqrt(Double(ACount))));
  const Integer Rows = (ACount + Columns - 1) / Columns;
  const Integer CycleCount = A.Animations() ? A.Animations()->Count() : 0;
  for (Integer I = 0; I < ACount; ++I) {
    auto* P = Pool->AddNewChild<TXLODProxyActor>();
    P->SetMaster(&A);
    // Proxies start at evenly spread phases of the first cycle, so a grid shows different poses;
    // an actor without cycles stays as it is.
    if (CycleCount > 0) {
      P->SetAnimationMode(aamLoop);
      P->PlayAnimation(0, false);
      P->SetPhase(Single(I) / Single(ACount));
    }
    // Rows and columns are counted from the middle of the grid: four columns stand at -1.5, -0.5,
    // 0.5 and 1.5 spacings. Taking off the box's centre then puts the middle of the figure on that
    // point.
    const Integer C = I % Columns, R = I / Columns;
    P->Position()->SetPoint((C - (Columns - 1) * 0.5f) * Spacing - Centre.X, (R - (Rows - 1) * 0.5f) * Spacing - Centre.Y,
                            -Centre.Z);
  }
  // Level choice and pooling go by the distance asked for; the camera stands where the whole
  // grid is in view.
  const Single Half = std::max(Columns, Rows) * Spacing * 0.6f;
  // With a spacing of 1.98 and four columns, Half is 4.75 and Back 8.55. The view is then about
  // 10.3 high, enough for the 7.9 the grid's longer side takes.
  const Single Back = Half * 1.8f;             // the view's height is about 1.2 of its distance
  View.Camera()->Position()->SetPoint(0, 0, Back);
  // Left at the origin, which is the middle of the grid, so the camera looks straight at it.
  auto* Target = View.Scene().ObjectRoot()->AddNewChild<TQVRDummyCube>();
  View.Camera()->SetTargetObject(Target);
  // The grid lies at distance Back, so twice that and four spacings more keeps the deepest model
  // in front of the far plane.
  View.Camera()->SetDepthOfView(Back * 2 + Spacing * 4);
  Light->Position()->SetPoint(Back, 2 * Back, Back);

  // Reset just before the frame and copied just after it, so the counts printed below belong to
  // this one drawing.
  RenderStatistics.Reset();
  View.Render();
  const TQVRRenderStatistics Drawn = RenderStatistics;
  WriteBitmapPng(AOut, *View.Capture());
  TXLODActorCollection* Body = A.GetActor(0);
  // Repeats the choice the pool made while drawing: the pooled and the single way have their own
  // level lookups.
  const Integer Level = Pool->Pooled() ? Body->LODForPooledDistance(ADistance * ADistance)
                                       : Body->LODForSqrDistance(ADistance * ADistance);
  // A negative level means that no level fits the distance; -1 is printed then instead of asking
  // for an item that is not there.
  std::printf("proxies: %d at distance %g, level %d (list mode %d)\n", ACount, Double(ADistance), Level,
              Level >= 0 ? Body->GetLODItem(Level)->ListMode() : -1);
  if (Pool->Pooled())
    std::printf("pooled: %d members, %d flushes\n", Pool->Members, Pool->Flushes);
  else
    std::printf("draws: %d actors, %d display list calls\n", Drawn.DrawnActors, Drawn.DisplayListCalls);
  std::printf("rendered into %s\n", AOut.c_str());
  return 0;
}

// Builds the imposters inside the frame and reads the first one's atlas back.
class TActorToolImposters : public TQVRBaseSceneObject
{
public:
  // The picture is taken from inside RenderContent because building and reading back a texture
  // need the frame's current OpenGL context.
  TActorToolImposters(TComponent* AOwner, TXLODActor* AActor) : TQVRBaseSceneObject(AOwner), FActor(AActor)
  {
    IncludeObjectStyle(osDirectDraw);
    IncludeObjectStyle(osNoVisibilityCulling);
  }
  void RenderContent(TQVRRenderContextInfo& ARci, bool, bool) override
  {
    // One build is enough however often the object is drawn. The flag is set before the work, so
    // an attempt that yields nothing is not repeated either.
    if (Built)
      return;
    Built = true;
    // Goes through the variants until one gives an imposter; those without one return null and are
    // passed over.
    for (Integer V = 0; V < FActor->ActorCount() && !FImposter; ++V)
      FImposter = FActor->CreateImposter(V, this);
    if (!FImposter)
      return;
    FActor->BuildImposters(ARci);
    // Without a texture the function leaves Width at 0, which ActorToolImposter takes as "no
    // imposter".
    if (!FImposter->IsHandleAllocated())
      return;
    const TImposterTextureSize Size = static_cast<TQVRStaticImposterBuilder*>(FImposter->Builder())->TextureSize();
    Width = Size.Width;
    Height = Size.Height;
    // Four bytes a pixel, the layout glGetTexImage fills in below. Such rows are multiples of four
    // bytes long, so the default pack alignment adds no padding.
    Pixels.assign(size_t(Width) * size_t(Height) * 4, 0);
    glBindTexture(GL_TEXTURE_2D, FImposter->Texture()->Name());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, Pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  // Hands the imposter back to the actor once the frame is done. Pixels is a copy, so the atlas
  // can still be written afterwards.
  void Release()
  {
    FActor->ReleaseImposter(FImposter);
    FImposter = nullptr;
  }
  bool Built = false;
  Integer Width = 0, Height = 0;
  std::vector<Byte> Pixels;

private:
  TXLODActor* FActor;                            // not owned
  TImposter* FImposter = nullptr;                // the builder's
};

int ActorToolImposter(TXLODActor& A, const String& AFile, const String& AOut)
{
  // The view only supplies a frame to build in; its own picture is not saved.
  TDemoView View(256, 256, {0, 0, 5});
  auto* Imposters = new TActorToolImposters(nullptr, &A);
  View.Scene().ObjectRoot()->AppendChild(Imposters);
  View.Render();
  Imposters->Release();
  if (Imposters->Width == 0)
    throw EInvalidLODActorFile(Format("%s - the actor has no imposter", AFile));
  const Integer W = Imposters->Width, H = Imposters->Height;
  // Texture rows go bottom first; the picture shows the top row first.
  WriteRowsPng(AOut, W, H, [&](Integer ARow) { return &Imposters->Pixels[size_t(H - 1 - ARow) * size_t(W) * 4]; });
  Integer Covered = 0;
  // Counts the pixels with any opacity: alpha is the fourth byte of each, so the walk starts at 3
  // and goes by 4.
  for (size_t P = 3; P < Imposters->Pixels.size(); P += 4)
    Covered += Imposters->Pixels[P] != 0;
  std::printf("imposter atlas: %d x %d, %d pixels covered, written into %s\n", W, H, Covered, AOut.c_str());
  return 0;
}

// ---- library ----

// The library reads whatever parses and passes over the rest; a file that is no property tree at
// all is refused here.
String ActorToolReadTree(const String& APath, const char* AWhat, bool ASectionNeeded)
{
  // Parses the file once as a check and returns its bytes, which the library then parses again for
  // itself.
  String Bytes;
  try {
    Bytes = ActorToolRead(APath);
  } catch (const Exception& E) {
    // The path is added here because main prefixes a general error with the first positional
    // argument, which is the library even when the rules file is the one that failed.
    throw EActorToolRefused(APath + ": " + E.Message());
  }
  TQVRParserEx Document;
  TStringStream S(Bytes);
  // ErrorLine counts from 0, so one is added for the message.
  if (!Document.LoadFromStream(&S))
    throw EActorToolRefused(Format("%s: not %s (it does not parse at line %d)", APath, AWhat, Document.ErrorLine() + 1));
  // Rules without a section are refused, while an empty actor library is accepted and lists zero
  // items.
  if (ASectionNeeded && Document.Count() == 0)
    throw EActorToolRefused(Format("%s: not %s (no section)", APath, AWhat));
  return Bytes;
}

// Loads the rules and the library, joins them into groups and prints items, groups and members, in
// that order.
int ActorToolLibrary(const String& ALibrary, const String& ARules)
{
  TXLODActorLibrary Library;
  {
    TStringStream S(ActorToolReadTree(ARules, "an animation group rules file", true));
    Library.LoadAAGroupPatterns(&S);
  }
  {
    TStringStream S(ActorToolReadTree(ALibrary, "an actor library", false));
    Library.LoadFromStream(&S);
  }
  // Needs both the group patterns and the items, so it comes after the two loads.
  Library.BuildAAGroups();
  std::printf("items: %d\n", Library.Count());
  for (Integer I = 0; I < Library.Count(); ++I) {
    TXLODActorLibItem* Item = Library.GetItem(I);
    String Loaded = "no description";
    // An item without a file name keeps "no description". For the others a false result from
    // LoadLODActor becomes part of the line, and the listing goes on with the next item.
    if (!Item->LODActorFileName().empty())
      Loaded = Item->LoadLODActor() ? Format("%d variants, %d cycles", Item->LODActor()->ActorCount(),
                                             Item->LODActor()->Animations() ? Item->LODActor()->Animations()->Count() : 0)
                                    : String("description not found");
    std::printf("  %d \"%s\": \"%s\", group %d, %s\n", I, Item->LibActorName().c_str(), Item->LODActorFileName().c_str(),
                Item->AAGroup(), Loaded.c_str());
  }
  const std::vector<String>& Patterns = Library.AAGroupPatterns();
  std::printf("groups: %d\n", Integer(Patterns.size()));
  for (size_t G = 0; G < Patterns.size(); ++G)
    std::printf("  %d: \"%s\"\n", Integer(G), Patterns[G].c_str());
  for (Integer I = 0; I < Library.Count(); ++I) {
    TXLODActor* Actor = Library.GetItem(I)->LODActor();
    // Items without a loaded actor, or whose actor has no groups, get no line.
    if (!Actor || Actor->AAGroups.empty())
      continue;
    std::printf("  members of \"%s\":", Library.GetItem(I)->LibActorName().c_str());
    for (size_t G = 0; G < Actor->AAGroups.size(); ++G) {
      const TXLODActor* M = Actor->AAGroups[G];
      // The slot number is printed in either case, so gaps stay visible. An actor that belongs to
      // no library item has no name to show and prints as "none" too.
      if (M && M->LibItemOwner)
        std::printf(" %d \"%s\"", Integer(G), M->LibItemOwner->LibActorName().c_str());
      else
        std::printf(" %d none", Integer(G));
    }
    std::printf("\n");
  }
  return 0;
}

// Prepares the engine, loads the actor and hands it to the command. The file formats and mesh
// classes are registered first, as loading a description reads model files.
int ActorToolRun(const TActorToolArgs& AArgs)
{
  RegisterModelFileFormats();
  RegisterMeshClasses();
  // Names inside the files are content: they resolve in the program folder, the current folder.
  SetNativeProgramFolder(std::filesystem::current_path().string());
  // Applies to names resolved by the engine. ActorToolRead opens its files directly, so command
  // line paths may lie outside the program folder.
  SetDefaultPathAccess(paConfined);
  if (AArgs.Command == "library")
    return ActorToolLibrary(AArgs.Positional[0], AArgs.Positional[1]);
  // Declared before the actor so that it is destroyed after it; the actor's levels refer to the
  // data held here.
  TXMeshObjectsLibrary Shared;
  std::unique_ptr<TXLODActor> Actor = ActorToolLoad(AArgs.Positional[0], Shared);
  std::printf("actor-tool: %s\n", AArgs.Positional[0].c_str());
  if (AArgs.Command == "info") {
    ActorToolInfo(*Actor, Shared);
    return 0;
  }
  if (AArgs.Command == "lod")
    return ActorToolLOD(*Actor, {AArgs.Positional.begin() + 1, AArgs.Positional.end()});
  if (AArgs.Command == "play")
    return ActorToolPlay(*Actor, AArgs.Positional[0], AArgs.Positional[1], AArgs.Proxies, AArgs.Steps);
  if (AArgs.Command == "render")
    return ActorToolRender(*Actor, AArgs.Positional[1], AArgs.Count, AArgs.Distance, AArgs.Texture);
  // ActorToolParse lets no unknown command through, so what remains here is "imposter".
  return ActorToolImposter(*Actor, AArgs.Positional[0], AArgs.Positional[1]);
}

}  // namespace

int main(int argc, char** argv)
{
  // Comes before parsing, as a bare request for help would fail the argument count.
  if (HelpAsked(argc, argv))
    return PrintUsage(ActorToolUsage);
  TActorToolArgs Args;
  if (!ActorToolParse(argc, argv, Args))
    return UsageError(ActorToolUsage);
  // Kept outside the try block so that the handlers can name the file.
  const String File = Args.Positional.empty() ? String() : Args.Positional[0];
  try {
    // The handlers go from the special classes to the general one, because a handler for Exception
    // placed first would catch the others too. The refusals all run on to the final return 1.
    return ActorToolRun(Args);
  } catch (const EActorToolUsage& E) {
    return UsageError(ActorToolUsage, E.Message());
  } catch (const EActorToolRefused& E) {
    std::fprintf(stderr, "actor-tool: %s\n", E.Message().c_str());
  } catch (const EInvalidLODActorFile& E) {
    std::fprintf(stderr, "actor-tool: %s\n", E.Message().c_str());   // the message names the file
  } catch (const Exception& E) {
    // General errors need not say which file they concern, so the first file of the command line
    // is put in front.
    std::fprintf(stderr, "actor-tool: %s: %s\n", File.c_str(), E.Message().c_str());
  } catch (const std::exception& E) {
    // Catches what the standard library throws, such as a filesystem error or a failed allocation.
    std::fprintf(stderr, "actor-tool: %s: %s\n", File.c_str(), E.what());
  }
  return 1;
}
