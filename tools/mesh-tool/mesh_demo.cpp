// mesh_demo.cpp - the demo meshes, shaders and view.
#include "tools/mesh-tool/mesh_demo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "qvrbase/core/vector_geometry.h"
#include "qvrbase/mesh/face_groups.h"
#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/context.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/render_context_info.h"
#include "qvrbase/scene/state_cache.h"

// Builds small test meshes in code, draws them through a GLSL program and reduces two captured
// images to a few numbers. The cube kinds share one table of faces and corner signs, so they
// describe the same surface with different indexing. The bar carries weights and a track per bone,
// which the vertex program blends when its Skinning uniform is set. The form pushes its shader on
// the state cache, draws its mesh objects and pops it again.
const char* const DemoCubeKindNames[4] = {"triangles", "vertex index", "vertex normal texture index", "index texture"};

namespace {

// Per face: the normal and two axes across it with U x V = N.
const TVector3f DemoFaces[6][3] = {
  {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
// Signs along U and V, in counter-clockwise order seen from outside because U x V = N.
const Single DemoSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
const Integer DemoQuadTriangles[6] = {0, 1, 2, 0, 2, 3};

// Half of N plus or minus U and V: face 0, corner 1 has signs (1, -1) and gives (0.5, 0.5, -0.5).
TVector3f DemoCorner(Integer AFace, Integer ACorner)
{
  const TVector3f* F = DemoFaces[AFace];
  const Single* S = DemoSigns[ACorner];
  return {0.5f * (F[0].X + S[0] * F[1].X + S[1] * F[2].X), 0.5f * (F[0].Y + S[0] * F[1].Y + S[1] * F[2].Y),
          0.5f * (F[0].Z + S[0] * F[1].Z + S[1] * F[2].Z)};
}

// The corner's index among the eight cube corners.
Integer DemoCornerIndex(const TVector3f& AP)
{
  // One bit per axis: (0.5, 0.5, -0.5) gives 4 + 2 + 0 = 6. Coordinates are never 0 here, so the
  // three faces meeting at a corner agree on its index.
  return (AP.X > 0 ? 4 : 0) + (AP.Y > 0 ? 2 : 0) + (AP.Z > 0 ? 1 : 0);
}

// Maps the signs -1 and 1 to 0 and 1, so corner 1 gets (1, 0).
TVector3f DemoCoord(Integer ACorner)
{
  return {(DemoSigns[ACorner][0] + 1) / 2, (DemoSigns[ACorner][1] + 1) / 2, 0};
}

// The loop stops at the first zero weight, so a vertex must fill its slots from the first one on,
// and the weights should add up to 1 because p and n start at zero. Adding 0.5 rounds a bone
// number that arrives as a float. Normals use the plain 3x3 part, which suits rotations but not
// uneven scaling.
const char* const DemoVertexSource = R"(
uniform mat4 BoneMatrices[32];
uniform float Skinning;
varying vec3 Normal;
varying vec2 Coord;
void main()
{
  vec4 p = gl_Vertex;
  vec3 n = gl_Normal;
  if (Skinning > 0.5) {
    vec4 w = gl_MultiTexCoord4;
    vec4 b = gl_MultiTexCoord5;
    p = vec4(0.0);
    n = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
      if (w[k] == 0.0)
        break;
      mat4 m = BoneMatrices[int(b[k] + 0.5)];
      p += w[k] * (m * gl_Vertex);
      n += w[k] * (mat3(m[0].xyz, m[1].xyz, m[2].xyz) * gl_Normal);
    }
  }
  Normal = n;
  Coord = gl_MultiTexCoord0.st;
  gl_Position = gl_ModelViewProjectionMatrix * vec4(p.xyz, 1.0);
}
)";

// Interpolation shortens the normal, hence the normalize. Red and green map -1..1 to 0..1; faces
// towards +Z and -Z therefore get the same red and green.
const char* const DemoFragmentSource = R"(
varying vec3 Normal;
varying vec2 Coord;
void main()
{
  vec3 n = normalize(Normal);
  gl_FragColor = vec4(0.5 + 0.5 * n.x, 0.5 + 0.5 * n.y, Coord.s, 1.0);
}
)";

}  // namespace

// The list holds the new object, so callers may ignore the result. AMaterial has no effect for
// dckTriangles, which makes no face group.
TMeshObject* AddDemoCube(TMeshObjectList& AList, TDemoCubeKind AKind, const String& AMaterial)
{
  TMeshObject* Mesh = AKind == dckTriangles ? new TMeshObject(&AList) : new TMorphableMeshObject(&AList);
  Mesh->SetObjectName(String("cube ") + DemoCubeKindNames[AKind]);
  switch (AKind) {
  case dckTriangles:
    // No indices: 6 faces x 6 corners give 36 entries in each list, and the three lists must stay
    // in step.
    for (Integer F = 0; F < 6; ++F)
      for (const Integer C : DemoQuadTriangles) {
        Mesh->PointList().Add(DemoCorner(F, C));
        Mesh->NormalList().Add(DemoFaces[F][0]);
        Mesh->CoordList().Add(DemoCoord(C));
      }
    return Mesh;
  case dckVertexIndex: {
    Mesh->SetLayout(molFaceGroups);
    auto* Group = new TFGVertexIndexList(&Mesh->GroupList());
    Group->SetMaterialName(AMaterial);
    // Corners are kept per face because their normals differ: 24 points. Face 2 starts at 8 and
    // adds 8, 9, 10, 8, 10, 11.
    for (Integer F = 0; F < 6; ++F) {
      for (Integer C = 0; C < 4; ++C) {
        Mesh->PointList().Add(DemoCorner(F, C));
        Mesh->NormalList().Add(DemoFaces[F][0]);
        Mesh->CoordList().Add(DemoCoord(C));
      }
      for (const Integer C : DemoQuadTriangles)
        Group->Add(4 * F + C);
    }
    return Mesh;
  }
  case dckVertexNormalTex: {
    Mesh->SetLayout(molFaceGroups);
    // Sized first, since the loop below writes by corner index and out of order.
    Mesh->PointList().SetCount(8);
    for (Integer F = 0; F < 6; ++F)
      for (Integer C = 0; C < 4; ++C)
        Mesh->PointList()[DemoCornerIndex(DemoCorner(F, C))] = DemoCorner(F, C);
    for (Integer F = 0; F < 6; ++F)
      Mesh->NormalList().Add(DemoFaces[F][0]);
    for (Integer C = 0; C < 4; ++C)
      Mesh->CoordList().Add(DemoCoord(C));
    auto* Group = new TFGVertexNormalTexIndexList(&Mesh->GroupList());
    Group->SetMaterialName(AMaterial);
    // Point, normal and texture coordinate are indexed separately, so 8 points, 6 normals and 4
    // coordinates are enough.
    for (Integer F = 0; F < 6; ++F)
      for (const Integer C : DemoQuadTriangles)
        Group->Add(DemoCornerIndex(DemoCorner(F, C)), F, C);
    return Mesh;
  }
  case dckIndexTexCoord: {
    Mesh->SetLayout(molFaceGroups);
    Mesh->PointList().SetCount(8);
    Mesh->NormalList().SetCount(8);
    // A shared point can hold one normal only, so it takes the direction from the centre, about
    // 0.577 per axis, and the cube shades smoothly across its edges.
    for (Integer F = 0; F < 6; ++F)
      for (Integer C = 0; C < 4; ++C) {
        const TVector3f P = DemoCorner(F, C);
        Mesh->PointList()[DemoCornerIndex(P)] = P;
        TVector3f N;
        Vec3Normalized(P, N);
        Mesh->NormalList()[DemoCornerIndex(P)] = N;
      }
    auto* Group = new TFGIndexTexCoordList(&Mesh->GroupList());
    Group->SetMaterialName(AMaterial);
    // The texture coordinates travel with the index, because a shared point needs different ones
    // on different faces.
    for (Integer F = 0; F < 6; ++F)
      for (const Integer C : DemoQuadTriangles) {
        const TVector3f T = DemoCoord(C);
        Group->Add(DemoCornerIndex(DemoCorner(F, C)), T.X, T.Y);
      }
    return Mesh;
  }
  }
  // Reached only for a value outside the enumerators; the mesh is then empty but already in the
  // list.
  return Mesh;
}

// ARings must be at least 1, since heights are divided by it. Eight rings give 9 levels, 36 points
// and 68 triangles: 64 on the sides and 4 on the caps.
TSkinnedMeshObject* AddDemoBar(TMeshObjectList& AList, Integer ARings, Integer AFrames)
{
  auto* Bar = new TSkinnedMeshObject(&AList);
  Bar->SetObjectName("bar");
  Bar->SetLayout(molFaceGroups);
  const Single Half = 0.2f;
  const Single Corners[4][2] = {{-Half, Half}, {Half, Half}, {Half, -Half}, {-Half, -Half}};
  const Integer Levels = ARings + 1;
  Bar->SetWeightsPerVertex(2);
  // The weight slots are sized before the loop fills them by vertex number.
  Bar->SetWeightedVertexCount(Levels * 4);
  for (Integer L = 0; L < Levels; ++L) {
    const Single Y = 2 * Single(L) / Single(ARings);
    // With 8 rings, level 3 (y = 0.75) gives 0, level 4 gives 0.5 and level 5 (y = 1.25) gives 1,
    // so a single level blends.
    const Single Blend = std::clamp((Y - 0.75f) / 0.5f, 0.0f, 1.0f);
    for (Integer K = 0; K < 4; ++K) {
      const Integer I = Bar->PointList().Add(Corners[K][0], Y, Corners[K][1]);
      TVector3f N{Corners[K][0], 0, Corners[K][1]};
      Vec3NormalizeInPlace(N);
      Bar->NormalList().Add(N);
      // The seam has no second set of points, so the strip from corner 3 to corner 0 runs back
      // from 1 to 0.
      Bar->CoordList().Add(Single(K) / 3, Y / 2, 0);
      // Exact comparison works because clamp returns its bounds unchanged. Slot 0 always gets a
      // weight above zero, as the vertex program's loop needs.
      if (Blend == 0)
        Bar->SetBoneWeight(I, 0, 0, 1);
      else if (Blend == 1)
        Bar->SetBoneWeight(I, 0, 1, 1);
      else {
        Bar->SetBoneWeight(I, 0, 0, 1 - Blend);
        Bar->SetBoneWeight(I, 1, 1, Blend);
      }
    }
  }
  auto* Group = new TFGVertexNormalTexIndexList(&Bar->GroupList());
  // The three lists run in parallel, so one number serves as point, normal and coordinate index.
  auto AddCorner = [&](Integer AIndex) { Group->Add(AIndex, AIndex, AIndex); };
  for (Integer L = 0; L < ARings; ++L)
    for (Integer K = 0; K < 4; ++K) {
      // A and B lie on the lower level, C and D above them. The modulo closes the ring: L = 0, K =
      // 3 gives 3, 0, 7, 4.
      const Integer A = 4 * L + K, B = 4 * L + (K + 1) % 4, C = A + 4, D = B + 4;
      for (const Integer I : {A, D, C, A, B, D})
        AddCorner(I);
    }
  // Turned the other way from the top cap, so that it faces down.
  for (const Integer I : {0, 2, 1, 0, 3, 2})
    AddCorner(I);
  const Integer Top = 4 * ARings;
  for (const Integer I : {0, 1, 2, 0, 2, 3})
    AddCorner(Top + I);
  const TVector3f Pivot{0, 1, 0};
  for (Integer Bone = 0; Bone < 2; ++Bone) {
    // Each TSkeletonFrame here holds the whole track of one bone: entry F belongs to frame F.
    auto* Track = new TSkeletonFrame(&Bar->BoneTracks());
    Track->SetRotationKind(srkQuaternion);
    for (Integer F = 0; F < AFrames; ++F) {
      // Bone 0 stays still. The test on AFrames also avoids dividing by zero for a single frame;
      // with 8 frames, frame 7 reaches 90 degrees.
      const Single Angle = Bone == 0 || AFrames < 2 ? 0 : cPiDiv2 * Single(F) / Single(AFrames - 1);
      TQuaternion Q{0, 0, std::sin(Angle / 2), std::cos(Angle / 2)};
      TMatrix4f R;
      QuatToMatrix(Q, R);
      TVector3f Turned;
      Vec3TransformDirection(Pivot, R, Turned);
      // Turning about the origin and then adding Pivot - R * Pivot is the same as turning about
      // the pivot, which stays in place.
      Track->Translations().Add(Pivot.X - Turned.X, Pivot.Y - Turned.Y, Pivot.Z - Turned.Z);
      Track->RotationQuats().Add(Q);
    }
  }
  return Bar;
}

// ---- TDemoSkinningShader ----

TDemoSkinningShader::TDemoSkinningShader(TComponent* AOwner, bool ASkins) : TQVRShader(AOwner), FSkins(ASkins) {}

// Finalizes here because a virtual call from the base destructor could no longer reach this
// class's DoFinalize.
TDemoSkinningShader::~TDemoSkinningShader()
{
  FinalizeShader();
}

void TDemoSkinningShader::DoInitialize()
{
  FProgram = TQVRContextHandle::CreateAllocated<TQVRProgramHandle>(true);
  FProgram->CompileAndAttachShader<TQVRVertexShaderHandle>(DemoVertexSource, false);
  FProgram->CompileAndAttachShader<TQVRFragmentShaderHandle>(DemoFragmentSource, false);
  if (!FProgram->LinkProgram())
    throw EQVRShader("TDemoSkinningShader: " + FProgram->GetInfoLog());
}

void TDemoSkinningShader::DoFinalize()
{
  FProgram.reset();
}

// Without a program the answer is -1, the value OpenGL also uses for a uniform it does not find.
Integer TDemoSkinningShader::GetUniformLocation(const String& AName)
{
  return FProgram ? FProgram->GetUniformLocation(AName) : -1;
}

void TDemoSkinningShader::DoApply(TQVRRenderContextInfo& ARci, TQVRLibMaterial*)
{
  // The program is bound first, since uniforms are set on the program in use.
  FProgram->UseProgram();
  FProgram->SetUniform1f("Skinning", FSkins ? 1 : 0);
  if (FSkins && ARci.GLStates) {
    ARci.GLStates->IncludeShaderState(1);
    ARci.GLStates->SetBoneMatricesLocation(FProgram->GetUniformLocation("BoneMatrices[0]"));
  }
}

// Undoes DoApply step by step; false means that no further pass is wanted.
bool TDemoSkinningShader::DoUnApply(TQVRRenderContextInfo& ARci)
{
  FProgram->StopUsingProgram();
  if (FSkins && ARci.GLStates) {
    ARci.GLStates->ExcludeShaderState(1);
    ARci.GLStates->SetBoneMatricesLocation(-1);
  }
  return false;
}

// ---- TDemoSkinnedForm ----

TDemoSkinnedForm::TDemoSkinnedForm(TComponent* AOwner) : TQVRFreeForm(AOwner)
{
  FObjectStyle.Include(osDirectDraw);
}

void TDemoSkinnedForm::DrawGeometry(TQVRRenderContextInfo& ARci)
{
  if (Shader)
    ARci.GLStates->PushShader(Shader->CacheShader(), ARci, nullptr);
  for (Integer I = 0; I < MeshObjects().Count(); ++I) {
    TMeshObject* Object = MeshObjects().GetMeshObject(I);
    // Tested first because a skinned object is a TMeshObject too; Shown is consulted for the other
    // objects only.
    if (auto* Skinned = dynamic_cast<TSkinnedMeshObject*>(Object))
      Skinned->DrawFrame(Frame, ARci);
    else if (Object->Shown())
      Object->DrawMesh(ARci);
  }
  if (Shader)
    ARci.GLStates->PopShader(Shader->CacheShader(), ARci);
}

// ---- TDemoView ----

TDemoView::TDemoView(Integer AWidth, Integer AHeight, const TVector3f& ACamera)
{
  FCamera = FScene.CameraRoot()->AddNewChild<TQVRCamera>();
  FCamera->Position()->SetPoint(ACamera.X, ACamera.Y, ACamera.Z);
  FViewer.SetWidth(AWidth);
  FViewer.SetHeight(AHeight);
  FViewer.SetCamera(FCamera);
  FViewer.Buffer()->SetBackgroundColor(0x000000);
}

TDemoView::~TDemoView()
{
  // Lets go of the camera while the scene that owns it still exists.
  FViewer.SetCamera(nullptr);
}

std::unique_ptr<TQVRBitmap32> TDemoView::Capture()
{
  return FViewer.Buffer()->CaptureBitmap32();
}

void TDemoView::PixelRay(Integer AX, Integer AY, TVector4f& AStart, TVector4f& AVector)
{
  AStart = FViewer.Buffer()->CameraPosition();
  AVector = FViewer.Buffer()->ScreenRayDirection({Single(AX), Single(AY), 0, 0});
}

// Reads four bytes per pixel and compares the first three. A pixel (10, 20, 30) against (10, 32,
// 30) differs by 12 and counts in Pixels; a difference of 8 raises Largest only.
TDemoImageDifference CompareDemoImages(const TQVRBitmap32& A, const TQVRBitmap32& B)
{
  if (A.Width() != B.Width() || A.Height() != B.Height())
    throw EInvalidOperation("The images differ in size");
  TDemoImageDifference D;
  for (Integer Y = 0; Y < A.Height(); ++Y) {
    const Byte* RowA = A.ScanLine(Y);
    const Byte* RowB = B.ScanLine(Y);
    for (Integer X = 0; X < A.Width(); ++X) {
      const Byte* PA = RowA + 4 * X;
      const Byte* PB = RowB + 4 * X;
      Integer Largest = 0;
      bool Lit = false;
      for (int C = 0; C < 3; ++C) {
        Largest = std::max(Largest, std::abs(Integer(PA[C]) - Integer(PB[C])));
        Lit = Lit || PA[C] || PB[C];
      }
      D.Largest = std::max(D.Largest, Largest);
      D.Pixels += Largest > 8 ? 1 : 0;
      D.Covered += Lit ? 1 : 0;
    }
  }
  return D;
}
