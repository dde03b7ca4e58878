// lod_actor_file.cpp - the LOD actor description file (".actor"): a property-tree document whose
// first section holds the actor's scene, animation, pooling and shader settings and its variants
// with their levels and imposter settings. Distances are scaled by ConstLODFactor in the editor.
#include "qvrbase/mesh/lod_actor.h"

#include <array>

#include "qvrbase/core/file_io.h"
#include "qvrbase/core/parser.h"
#include "qvrbase/mesh/imposter.h"
#include "qvrbase/mesh/lod_factor.h"
#include "qvrbase/mesh/mesh_data.h"
#include "qvrbase/mesh/render_seams.h"
#include "qvrbase/mesh/shader_uniforms.h"
#include "qvrbase/scene/memory_viewer.h"
#include "rtl/string_list.h"
#include "rtl/strings.h"

namespace {

// Turns an actor into a tree of named keys and back. Loading runs from LoadFromFile to
// LoadFromStream, which drops the present variants, parses the text and gives its first section to
// ReadDescription; that sets the actor's own values, then has each variant read its levels, mesh
// files and imposter. The current variant, level and frames are chosen last, because they refer to
// what was just loaded. Saving goes the other way, from SaveToStream through WriteDescription to
// each variant's SaveToParserStruct. Both directions spell the keys out separately, so a key
// renamed or added on one side needs the same change on the other.
const char* const cActorOptionNames[2] = {"aoNone", "aoRenderOptimize"};
const char* const cActorRenderOptimizeNames[1] = {"baroCompileFrameOnRequest"};
const char* const cActorObjectStyleNames[6] = {"osDirectDraw", "osDoesTemperWithColorsOrFaceWinding", "osIgnoreDepthBuffer",
                                               "osNoVisibilityCulling", "osParentMatrix", "osIdentityChild"};
// The position in the table is the enumeration's value: saving indexes it with MeshChildPooled and
// loading casts the found position back, so the order must follow the enumeration.
const char* const cActorPoolOptionNames[3] = {"poNone", "poLibMat", "poFull"};

// Stores a set by the names of its members; the table's length is taken from the array type, so a
// table cannot be passed with a wrong count.
template <class TS, size_t N>
void ActorPutSet(TQVRParserStruct& ANode, std::string_view AKey, const char* const (&ANames)[N], const TS& ASet)
{
  const std::vector<String> Names(std::begin(ANames), std::end(ANames));
  ANode.SetSetValue(AKey, Names, ASet.Bytes());
}

template <class TS, size_t N>
TS ActorGetSet(const TQVRParserStruct& ANode, std::string_view AKey, const char* const (&ANames)[N])
{
  const std::vector<String> Names(std::begin(ANames), std::end(ANames));
  // Zeroed first, so that bits GetSetValue does not write stay out of the set.
  std::array<Byte, TS::Size> Bytes{};
  ANode.GetSetValue(AKey, Names, Bytes);
  return TS::FromBytes(Bytes);
}

// The enumeration value of the key's name; AValue unchanged for a missing key or an unknown name.
template <class E, size_t N>
E ActorGetEnum(const TQVRParserStruct& ANode, std::string_view AKey, const char* const (&ANames)[N], E AValue)
{
  if (!ANode.FindKey(AKey))
    return AValue;
  // With the pool names, "poLibMat" gives 1, while an unknown name gives -1 and so keeps AValue.
  const Integer I = EnumIndexOfName(std::span<const char* const>(ANames, N), ANode.GetValue(AKey), -1);
  return I >= 0 ? E(I) : AValue;
}

// The level, pooling, imposter and actor distances read below all pass through here, so that they
// are scaled alike and stay comparable with each other.
Single ActorScaled(Single AValue) { return ScaledLODDistance(AValue); }

// Only X, Y and Z are stored; W follows from the coordinates' style when they are read back.
void ActorPutCoordinates(TQVRParserStruct& ANode, std::string_view AKey, const TQVRCoordinates* ACoordinates)
{
  const TVector4f V = ACoordinates->AsVector();
  ANode.SetAffineVectorValue(AKey, {V.X, V.Y, V.Z});
}

void ActorGetCoordinates(const TQVRParserStruct& ANode, std::string_view AKey, TQVRCoordinates* ACoordinates,
                         const TVector3f& ADefault)
{
  const TVector3f V = ANode.GetAffineVectorValue(AKey, ADefault);
  // W by the coordinates' style: Position is a point (W 1), else its translation is lost.
  ACoordinates->SetAsAffineVector(V);
}

} // namespace

// ---- the variant's nodes ----

void TXLODActorCollection::LoadFromParserStruct(const TQVRParserStruct* ALevels)
{
  // A variant entry without a level list leaves the levels and Prepared as they are.
  if (!ALevels)
    return;
  for (int I = 0; I < ALevels->Count(); ++I) {
    const TQVRParserStruct& N = *ALevels->Items(I);
    // The pair of distances identifies a level, so an entry lacking either one is skipped.
    if (!N.FindKey("DistanceMin") || !N.FindKey("DistanceMax"))
      continue;
    const Single Min = ActorScaled(N.GetFloatValue("DistanceMin", 0));
    const Single Max = ActorScaled(N.GetFloatValue("DistanceMax", 0));
    // An entry with the distances of a level already there updates that level instead of adding a
    // second one. The search uses scaled values because the levels store them scaled.
    TXLODActorItem* L = FindLODItem(Min, Max);
    if (!L) {
      L = AddLODItem();
      L->SetDistanceMin(Min);
      L->SetDistanceMax(Max);
    }
    // Why at least 1: the scaled-frame rules divide by it.
    L->ScaleFrames = std::max(1, N.GetIntValue("ScaleFrames", 1));
    // A missing key or unknown name keeps the level's present mode, unlike the settings below,
    // which go back to a fixed default.
    L->FrameInterpolation = ActorGetEnum(N, "FrameInterpolation", ActorFrameInterpolationNames, L->FrameInterpolation);
    L->TangentSpace = N.GetBoolValue("TangentSpace", false);
    L->TangentSpaceFake = N.GetBoolValue("TangentSpaceFake", false);
    L->BinormalsTexCoordIndex = N.GetIntValue("BinormalsTexCoordIndex", 1);
    L->TangentsTexCoordIndex = N.GetIntValue("TangentsTexCoordIndex", 1);
    L->WeightsTexCoordIndex = N.GetIntValue("WeightsTexCoordIndex", 4);
    L->MatIndicesTexCoordIndex = N.GetIntValue("MatIndicesTexCoordIndex", 5);
    L->NumBonesTexCoordIndex = N.GetIntValue("NumBonesTexCoordIndex", 6);
    L->TangentSpaceFileName = N.GetStringValue("TangentSpaceFileName", String());
    // The mesh is loaded after the level's other settings, so they are in place while its file is
    // read. An empty name loads nothing.
    const String Mesh = N.GetStringValue("MeshObjects.LoadFromFile", String());
    if (!Mesh.empty())
      L->LoadMeshObjectsFromFile(Mesh);
  }
  // Levels may have been added or given new meshes, so an earlier preparation no longer counts.
  Prepared = false;
}

void TXLODActorCollection::LoadImposterFromParserStruct(const TQVRParserStruct* ANode)
{
  // A variant gets its builder once: when several entries share a name, the first impostored one
  // sets it up and later imposter nodes are ignored.
  if (!ANode || FImposterBuilder || !ANode->GetBoolValue("Impostored", false))
    return;
  Impostored = true;
  ImposterFrame = ANode->GetIntValue("ImposterFrame", 0);
  TQVRStaticImposterBuilder* B = CreateImposterBuilder();
  // The variant may have outlived its owner, and an actor may have no library; the builder then
  // gets no pixel buffer from here.
  if (FOwner && FOwner->MeshObjectsLibrary)
    B->SetPixelBuffer(&FOwner->MeshObjectsLibrary->MemoryViewer());
  B->SetSampleSize(ANode->GetIntValue("SampleSize", 64));
  B->SetSamplingRatioBias(ANode->GetFloatValue("SamplingRatioBias", 1.5f));
  TQVRStaticImposterBuilderCoronas& Rings = B->Coronas();
  Rings.BeginUpdate();
  // Relies on a new builder having one corona already. This value stands only without a "Coronas"
  // node: "Samples" 12 alone gives 12, but a first corona entry without its own "Samples" sets 8
  // again.
  Rings.GetItem(0)->SetSamples(ANode->GetIntValue("Samples", 8));
  if (const TQVRParserStruct* C = ANode->FindKey("Coronas"))
    for (int I = 0; I < C->Count(); ++I) {
      const TQVRParserStruct& R = *C->Items(I);
      // The first entry fills the corona that is already there and the others are added, so three
      // entries give three coronas and not four.
      if (I == 0) {
        Rings.GetItem(0)->SetElevation(R.GetFloatValue("Elevation", 0));
        Rings.GetItem(0)->SetSamples(R.GetIntValue("Samples", 8));
      } else {
        Rings.AddCorona(R.GetIntValue("Samples", 0), R.GetFloatValue("Elevation", 0));
      }
    }
  Rings.EndUpdate();
  // The lighting read is not used: imposters of LOD actors are always lit locally.
  (void)ANode->GetIntValue("Lighting", 2);
  B->SetLighting(siblLocalLighting);
  B->SetSamplesAlphaScale(ANode->GetFloatValue("SamplesAlphaScale", 1));
  B->BackColor()->SetColor(ANode->GetColorValue("BackColor", TVector4f{0, 0, 0, 0}));
  const TVector3f Offset = ANode->GetAffineVectorValue("BuildOffset", {0, 0, 0});
  B->BuildOffset()->SetPoint(Offset.X, Offset.Y, Offset.Z);
  TImposterOptions Options = ActorGetSet<TImposterOptions>(*ANode, "ImposterOptions", ImposterOptionNames);
  // Added whatever the file lists, so an imposter loaded here always has this option.
  Options.Include(impoRotated);
  B->SetImposterOptions(Options);
  // Why irCenter outside 0..2: a number beyond the enumeration names no reference at all.
  const Integer Reference = ANode->GetIntValue("ImposterReference", 0);
  B->SetImposterReference(Reference >= 0 && Reference <= 2 ? TImposterReference(Reference) : irCenter);
  B->SetAlphaTreshold(ANode->GetFloatValue("AlphaTreshold", 0.3f));
  // A name that matches no value keeps the new builder's own setting.
  B->SetCompression(TQVRTextureCompression(EnumIndexOfName(std::span<const char* const>(TextureCompressionNames, 5),
                                                           ANode->GetValue("Compression", "tcNone"), B->Compression())));
  B->SetMagFilter(TQVRMagFilter(EnumIndexOfName(std::span<const char* const>(MagFilterNames, 2),
                                                ANode->GetValue("MagFilter", "maLinear"), B->MagFilter())));
  B->SetMinFilter(TQVRMinFilter(EnumIndexOfName(std::span<const char* const>(MinFilterNames, 6),
                                                ANode->GetValue("MinFilter", "miLinear"), B->MinFilter())));
  B->SetMinDistance(ActorScaled(ANode->GetFloatValue("MinDistance", B->MinDistance())));
}

void TXLODActorCollection::SaveToParserStruct(TQVRParserStruct* AVariant) const
{
  AVariant->SetValue("Name", Name);
  // ReadDescription looks this node up as "LODList.items"; the spellings differ only in case, so a
  // rename has to be made in both places.
  TQVRParserStruct* Levels = AVariant->ForceKey("LODList.Items");
  for (const auto& L : FLevels) {
    // The key is the level's index, so indices must be unique within the variant: two levels with
    // the same index would write into one node.
    TQVRParserStruct* N = Levels->ForceKey(IntToStr(L->Index()));
    N->SetIntValue("ScaleFrames", L->ScaleFrames);
    N->SetFloatValue("DistanceMin", L->DistanceMin());
    N->SetFloatValue("DistanceMax", L->DistanceMax());
    N->SetValue("FrameInterpolation", ActorFrameInterpolationNames[L->FrameInterpolation]);
    N->SetBoolValue("TangentSpace", L->TangentSpace);
    N->SetBoolValue("TangentSpaceFake", L->TangentSpaceFake);
    N->SetIntValue("BinormalsTexCoordIndex", L->BinormalsTexCoordIndex);
    N->SetIntValue("TangentsTexCoordIndex", L->TangentsTexCoordIndex);
    N->SetIntValue("WeightsTexCoordIndex", L->WeightsTexCoordIndex);
    N->SetIntValue("MatIndicesTexCoordIndex", L->MatIndicesTexCoordIndex);
    N->SetIntValue("NumBonesTexCoordIndex", L->NumBonesTexCoordIndex);
    N->SetValue("TangentSpaceFileName", L->TangentSpaceFileName);
    // Only the file's name is stored, not the geometry, so a mesh built in code has to be saved
    // elsewhere to come back on loading.
    N->SetValue("MeshObjects.LoadFromFile", L->MeshFileName());
  }
  TQVRParserStruct* I = AVariant->ForceKey("ImposterBuilder");
  I->SetBoolValue("Impostored", Impostored);
  I->SetIntValue("ImposterFrame", ImposterFrame);
  const TQVRStaticImposterBuilder* B = FImposterBuilder.get();
  // Without a builder just the two keys above are written; the loader supplies defaults for the
  // rest if "Impostored" is set.
  if (!B)
    return;
  I->SetIntValue("SampleSize", B->SampleSize());
  I->SetFloatValue("SamplingRatioBias", B->SamplingRatioBias());
  const TQVRStaticImposterBuilderCoronas& Rings = B->Coronas();
  // The first corona's samples are written here and again in its own entry, since the loader reads
  // this key before the "Coronas" node.
  if (Rings.Count() > 0)
    I->SetIntValue("Samples", Rings.GetItem(0)->Samples());
  TQVRParserStruct* C = I->ForceKey("Coronas");
  for (Integer K = 0; K < Rings.Count(); ++K) {
    auto* R = new TQVRParserStruct();
    // All coronas carry the same name; the loader tells them apart by position, so their order has
    // to be kept.
    R->SetName("*");
    R->SetFloatValue("Elevation", Rings.GetItem(K)->Elevation());
    R->SetIntValue("Samples", Rings.GetItem(K)->Samples());
    C->AddChild(R);
  }
  I->SetIntValue("Lighting", B->Lighting());
  I->SetFloatValue("SamplesAlphaScale", B->SamplesAlphaScale());
  I->SetColorValue("BackColor", B->BackColor()->Color());
  const TVector4f Offset = B->BuildOffset()->AsVector();
  I->SetAffineVectorValue("BuildOffset", {Offset.X, Offset.Y, Offset.Z});
  ActorPutSet(*I, "ImposterOptions", ImposterOptionNames, B->ImposterOptions());
  I->SetIntValue("ImposterReference", B->ImposterReference());
  I->SetFloatValue("AlphaTreshold", B->AlphaTreshold());
  // The names are indexed by the enumeration's value, so a new value needs its name in the table,
  // and the loader's fixed table sizes (5, 2 and 6) have to grow with it.
  I->SetValue("Compression", TextureCompressionNames[B->Compression()]);
  I->SetValue("MagFilter", MagFilterNames[B->MagFilter()]);
  I->SetValue("MinFilter", MinFilterNames[B->MinFilter()]);
  I->SetFloatValue("MinDistance", B->MinDistance());
}

// ---- the actor ----

void TXLODActor::LoadFromFile(const String& AFileName)
{
  // A missing file is no error: the call returns and the actor keeps all it had.
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return;
  // Others may read the file meanwhile but not write to it.
  const std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyWrite, true);
  if (Stream)
    LoadFromStream(AFileName, Stream.get());
}

void TXLODActor::SaveToFile(const String& AFileName)
{
  const std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmCreate);
  // Unlike loading, saving reports a failure, so the caller does not take the description as
  // written.
  if (!Stream)
    throw EFCreateError("Cannot create file \"" + AFileName + "\"");
  SaveToStream(AFileName, Stream.get());
}

void TXLODActor::LoadTransformationFramesFile(const String& AFileName)
{
  // Without such a file the present frames and their recorded name both stay.
  if (AFileName.empty() || !FileStreamExists(AFileName))
    return;
  const std::unique_ptr<TStream> Stream = CreateFileStream(AFileName, fmOpenRead | fmShareDenyNone, true);
  if (!Stream)
    return;
  LoadTransformationFrames(Stream.get());
  // Recorded after the frames have loaded, so a load that throws leaves the former name;
  // WriteDescription saves this name, not the frames.
  FFileNameTransformationFrameList = AFileName;
}

void TXLODActor::LoadFromStream(const String& AFileName, TStream* AStream)
{
  // The file name serves this test and the error message; the data comes from the stream alone.
  if (AFileName.empty() || !AStream)
    return;
  // The old variants go before the text is parsed, so after a failed parse the actor has none
  // left.
  DeleteAllActors();
  MeshDataChanged();
  ResetLODSettings();
  TQVRParserEx Parser;
  if (!Parser.LoadFromStream(AStream))
    throw EInvalidLODActorFile(Format("%s - the description cannot be read (line %d)", AFileName, Parser.ErrorLine()));
  // A document without sections leaves the actor empty but still goes through the distance steps
  // below.
  if (const TQVRParserStruct* Root = Parser.Section(0))
    ReadDescription(*Root);
  // These come after ReadDescription because it sets the pooling, level and actor distances.
  PrepareIMDistances();
  FitDistanceMax();
}

// A missing key usually resets the setting to the default given here, but an enumeration keeps the
// actor's present value, so loading into a used actor can carry such values over. Values that
// refer to variants or frames are read early into locals and applied at the end.
void TXLODActor::ReadDescription(const TQVRParserStruct& R)
{
  HorizonRadiusFactor = R.GetFloatValue("HorizonRadiusFactor", 1);
  SortID = R.GetIntValue("SortID", 0);
  CustomExtents = R.GetBoolValue("CustomExtents", false);
  if (CustomExtents) {
    CustomExtentsMin = R.GetAffineVectorValue("CustomExtentsMin", {-0.5f, -0.5f, -0.5f});
    CustomExtentsMax = R.GetAffineVectorValue("CustomExtentsMax", {0.5f, 0.5f, 0.5f});
  }
  MeshPooled = R.GetBoolValue("MeshPooled", false);
  MeshChildPooled = ActorGetEnum(R, "MeshChildPooled", cActorPoolOptionNames, MeshChildPooled);
  SetMeshPoolMinDist(ActorScaled(R.GetFloatValue("MeshPoolMinDist", 0)));
  SetMeshPoolMaxDist(ActorScaled(R.GetFloatValue("MeshPoolMaxDist", 0)));
  SetMeshChildPoolMaxDist(ActorScaled(R.GetFloatValue("MeshChildPoolMaxDist", 0)));
  TXShaderLODList& Shaders = *FShaderLODList;
  // Two layouts are accepted: flat "MatPool" keys, which describe a single shader level, or a
  // "ShaderLODList" node. The flat keys win when "MatPooled" is present, and WriteDescription
  // writes only the list.
  if (R.FindKey("MatPooled")) {
    Shaders.Enabled = R.GetBoolValue("MatPooled", false);
    Shaders.ChildPooled = ActorGetEnum(R, "MatChildPooled", cActorPoolOptionNames, Shaders.ChildPooled);
    if (Shaders.Enabled) {
      TXShaderLOD* S = Shaders.Add();
      const Single Min = ActorScaled(R.GetFloatValue("MatPoolMinDist", 0));
      const Single Max = ActorScaled(R.GetFloatValue("MatPoolMaxDist", 0));
      // The flat keys have one pair of distances, so it serves both the plain and the IM limits.
      S->SetMinDist(Min);
      S->SetMinDistIM(Min);
      S->SetMaxDist(Max);
      S->SetMaxDistIM(Max);
      S->ShaderID = -1;
      S->ShaderIDIM = -2;
    }
    Shaders.SetChildPoolMax(ActorScaled(R.GetFloatValue("MatChildPoolMaxDist", 0)));
    // Called once the new level and the child limit are both in place.
    Shaders.UpdateRange();
  } else {
    Shaders.LoadFromParserStruct(R.FindKey("ShaderLODList"));
  }
  FDynamicUniforms->LoadFromParserStruct(R.FindKey("DynamicUniforms"));
  SetDistanceMax(ActorScaled(R.GetFloatValue("DistanceMax", 100)));
  SetRollAngle(R.GetFloatValue("RollAngle", 0));
  SetPitchAngle(R.GetFloatValue("PitchAngle", 0));
  SetTurnAngle(R.GetFloatValue("TurnAngle", 0));
  SetShowAxes(R.GetBoolValue("ShowAxes", false));
  SetTag(R.GetIntValue("Tag", 0));
  TagFloat = ActorScaled(R.GetFloatValue("TagFloat", 0));
  SetVisibilityCulling(ActorGetEnum(R, "VisibilityCulling", VisibilityCullingNames, VisibilityCulling()));
  SetVisible(R.GetBoolValue("Visible", false));
  SetNormalsOrientation(ActorGetEnum(R, "NormalsOrientation", MeshNormalsOrientationNames, NormalsOrientation()));
  SetObjectsSorting(ActorGetEnum(R, "ObjectsSorting", ObjectsSortingNames, ObjectsSorting()));
  SetAnimationMode(ActorGetEnum(R, "AnimationMode", ActorAnimationModeNames, AnimationMode()));
  // The frame values wait in locals until the variants are loaded and the current level is chosen.
  const Integer Current = R.GetIntValue("CurrentFrame", 0);
  const Single Delta = R.GetFloatValue("CurrentFrameDelta", 0);
  const Integer Start = R.GetIntValue("StartFrame", 0), End = R.GetIntValue("EndFrame", 0);
  SetFrameInterpolation(ActorGetEnum(R, "FrameInterpolation", ActorFrameInterpolationNames, FrameInterpolation()));
  // The same value becomes the running and the original interval; WriteDescription saves the
  // original one.
  const Integer Interval = R.GetIntValue("Interval", 100);
  SetInterval(Interval);
  SetOrignInterval(Interval);
  SetReference(ActorGetEnum(R, "Reference", ActorAnimationReferenceNames, Reference()));
  SetUseMeshMaterials(R.GetBoolValue("UseMeshMaterials", false));
  SetIgnoreMissingTextures(R.GetBoolValue("IgnoreMissingTextures", true));
  // Both indices are held back as well, since the variants they select do not exist yet.
  const Integer LOD = R.GetIntValue("LODIndex", 0), Actor = R.GetIntValue("ActorIndex", 0);
  SetAutoCentering(ActorGetSet<TMeshAutoCenterings>(R, "AutoCentering", MeshAutoCenteringNames));
  ActorGetCoordinates(R, "Direction", Direction(), {0, 1, 0});
  ActorGetCoordinates(R, "Up", Up(), {0, 0, -1});
  ActorGetCoordinates(R, "Position", Position(), {0, 0, 0});
  ActorGetCoordinates(R, "Scale", Scale(), {1, 1, 1});
  SetOptions(ActorGetSet<TXActorOptions>(R, "Options", cActorOptionNames));
  SetRenderOptimizeOptions(ActorGetSet<TXBaseActorRenderOptimizeOptions>(R, "RenderOptimizeOptions", cActorRenderOptimizeNames));
  FObjectStyle = ActorGetSet<TQVRObjectStyles>(R, "ObjectStyle", cActorObjectStyleNames);
  const String AnimationList = R.GetStringValue("Animations.LoadFromFile", String());
  // A missing animation file is passed over without an error, and the rest of the description is
  // still read.
  if (!AnimationList.empty() && FileStreamExists(AnimationList) && Animations())
    Animations()->LoadFromFile(AnimationList);
  const String Frames = R.GetStringValue("TransformationFrameList.LoadFromFile", String());

  if (const TQVRParserStruct* Items = R.FindKey("ActorList.Items")) {
    // Kept from entry to entry: one without a name continues the variant before it, and a new
    // variant is made for it only when there is none yet. The entries A, unnamed, A, B give two
    // variants, with the first three entries read into A.
    TXLODActorCollection* Variant = nullptr;
    for (int I = 0; I < Items->Count(); ++I) {
      const TQVRParserStruct& N = *Items->Items(I);
      if (N.FindKey("name")) {
        const String Name = N.GetStringValue("name", String());
        Variant = FindActorByName(Name);
        if (!Variant) {
          Variant = AddActor();
          Variant->Name = Name;
        }
      } else if (!Variant) {
        Variant = AddActor();
      }
      // Set by every entry, so with several entries for one variant the last one decides, and a
      // missing key there sets 0.
      Variant->CollisionMeshIndex = N.GetIntValue("collisionmeshindex", 0);
      Variant->LoadFromParserStruct(N.FindKey("LODList.items"));
      Variant->LoadImposterFromParserStruct(N.FindKey("ImposterBuilder"));
    }
  }

  // An empty name or a missing file returns at once, so actors without frames need no test here.
  LoadTransformationFramesFile(Frames);
  MarkTransformationChanged();
  RebuildLocalMatrix();
  // Scaling, centering and colour detection look at the model, so they follow the loop that loads
  // the meshes.
  ApplyAutoScaling();
  ApplyAutoCentering();
  DetectColors();
  // The variant is chosen before the level, because a level index counts within the current
  // variant.
  SetActorIndex(Actor);
  SetLODIndex(LOD);
  // The result is dropped: the call is made so that the level is looked up before the frames are
  // set.
  GetCurrentLODActorItem();
  // The range is set before the current frame that lies in it, and the delta last, so that no
  // earlier setter can replace the value from the file.
  SetStartFrame(Start);
  SetEndFrame(End);
  SetCurrentFrame(Current);
  // A negative blend frame means no blending, the same test AddBatchVertices makes; the file holds
  // no blend frame.
  SetCurrentFrameBlend(-1);
  SetCurrentFrameDelta(Delta);
}

void TXLODActor::SaveToStream(const String& AFileName, TStream* AStream)
{
  (void)AFileName;
  TQVRParserEx Parser;
  TQVRParserStruct& R = *Parser.AddSection();
  // The loader takes the first section whatever its name, so the description must stay the first
  // one in the document.
  R.SetName("LODActor");
  WriteDescription(R);
  Parser.SaveToStream(AStream);
}

void TXLODActor::WriteDescription(TQVRParserStruct& R)
{
  ActorPutSet(R, "AutoCentering", MeshAutoCenteringNames, AutoCentering());
  ActorPutCoordinates(R, "Direction", Direction());
  ActorPutCoordinates(R, "Up", Up());
  ActorPutCoordinates(R, "Position", Position());
  ActorPutCoordinates(R, "Scale", Scale());
  R.SetFloatValue("HorizonRadiusFactor", HorizonRadiusFactor);
  R.SetIntValue("SortID", SortID);
  R.SetBoolValue("CustomExtents", CustomExtents);
  // The box is written only when in use; the loader likewise reads it only when "CustomExtents" is
  // true.
  if (CustomExtents) {
    R.SetAffineVectorValue("CustomExtentsMin", CustomExtentsMin);
    R.SetAffineVectorValue("CustomExtentsMax", CustomExtentsMax);
  }
  R.SetBoolValue("MeshPooled", MeshPooled);
  R.SetValue("MeshChildPooled", cActorPoolOptionNames[MeshChildPooled]);
  R.SetFloatValue("MeshPoolMinDist", MeshPoolMinDist());
  R.SetFloatValue("MeshPoolMaxDist", MeshPoolMaxDist());
  R.SetFloatValue("MeshChildPoolMaxDist", MeshChildPoolMaxDist());
  FShaderLODList->SaveToParserStruct(R.ForceKey("ShaderLODList"));
  FDynamicUniforms->SaveToParserStruct(R.ForceKey("DynamicUniforms"));
  R.SetFloatValue("DistanceMax", DistanceMax());
  R.SetFloatValue("RollAngle", RollAngle());
  R.SetFloatValue("PitchAngle", PitchAngle());
  R.SetFloatValue("TurnAngle", TurnAngle());
  R.SetBoolValue("ShowAxes", ShowAxes());
  R.SetIntValue("Tag", Tag());
  R.SetFloatValue("TagFloat", TagFloat);
  R.SetValue("VisibilityCulling", VisibilityCullingNames[VisibilityCulling()]);
  R.SetBoolValue("Visible", Visible());
  R.SetValue("NormalsOrientation", MeshNormalsOrientationNames[NormalsOrientation()]);
  R.SetValue("ObjectsSorting", ObjectsSortingNames[ObjectsSorting()]);
  ActorPutSet(R, "Options", cActorOptionNames, Options());
  ActorPutSet(R, "RenderOptimizeOptions", cActorRenderOptimizeNames, RenderOptimizeOptions());
  ActorPutSet(R, "ObjectStyle", cActorObjectStyleNames, FObjectStyle);
  R.SetValue("AnimationMode", ActorAnimationModeNames[AnimationMode()]);
  R.SetIntValue("CurrentFrame", CurrentFrame());
  R.SetFloatValue("CurrentFrameDelta", CurrentFrameDelta());
  R.SetIntValue("StartFrame", StartFrame());
  R.SetIntValue("EndFrame", EndFrame());
  R.SetValue("FrameInterpolation", ActorFrameInterpolationNames[FrameInterpolation()]);
  // The original interval is stored, so a change of the running interval does not reach the file.
  R.SetIntValue("Interval", OrignInterval());
  R.SetValue("Reference", ActorAnimationReferenceNames[Reference()]);
  // The key is left out without an animation file, and the loader then finds an empty name and
  // skips the step.
  if (Animations() && !Animations()->FileName().empty())
    R.SetValue("Animations.LoadFromFile", Animations()->FileName());
  R.SetValue("TransformationFrameList.LoadFromFile", FFileNameTransformationFrameList);
  R.SetBoolValue("UseMeshMaterials", UseMeshMaterials());
  R.SetBoolValue("IgnoreMissingTextures", IgnoreMissingTextures());
  R.SetIntValue("LODIndex", FLODIndex);
  R.SetIntValue("ActorIndex", FActorIndex);
  TQVRParserStruct* Items = R.ForceKey("ActorList.Items");
  // The node's key is the variant's index, which must be unique among the variants. Loading
  // matches them by name instead, so two variants with the same name come back as one.
  for (const auto& V : FActorList)
    V->SaveToParserStruct(Items->ForceKey(IntToStr(V->Index())));
}
