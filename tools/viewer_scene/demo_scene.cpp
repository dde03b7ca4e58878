// demo_scene.cpp - the viewer demonstration scene and the picture comparison.
#include "tools/viewer_scene/demo_scene.h"

#include <png.h>

#include <cmath>
#include <cstdlib>

#include "qvrbase/scene/bitmap32.h"
#include "qvrbase/scene/camera.h"
#include "qvrbase/scene/light_source.h"
#include "qvrbase/scene/materials.h"
#include "qvrbase/scene/opengl.h"
#include "qvrbase/scene/png_writer.h"
#include "qvrbase/scene/scene_buffer.h"
#include "qvrbase/scene/scene_objects.h"
#include "qvrbase/scene/textures.h"
#include "rtl/exceptions.h"
#include "rtl/format.h"

namespace {

// Builds a scene of checkered ground, pyramids, a light and a camera, and reads, writes, converts
// and compares RGBA pictures. The two geometry classes draw around their own origin; the scene's
// constructor places, scales and colours them, and advancing the scene turns only the pyramids.
// Pictures hold four bytes a pixel with the top row first, which the comparison functions rely on
// when they walk the pixels.
constexpr Integer DemoTiles = 8;
constexpr Single DemoTileSize = 1.5f;

// The tiles of one colour of the checkered ground: the top faces lie in the plane y = 0.
class TDemoGroundTiles : public TQVRCustomSceneObject
{
public:
  using TQVRCustomSceneObject::TQVRCustomSceneObject;
  // 0 draws the tiles whose row and column add up to an even number, 1 the others; one object of
  // each fills the ground without overlap.
  Integer Parity = 0;
  void DrawGeometry(TQVRRenderContextInfo&) override
  {
    // 8 tiles of 1.5 make a side of 12, so Half is 6 and the ground runs from -6 to 6 in X and Z.
    const Single Half = DemoTiles * DemoTileSize / 2;
    glBegin(GL_QUADS);
    glNormal3f(0, 1, 0);
    for (Integer Row = 0; Row < DemoTiles; ++Row)
      for (Integer Column = 0; Column < DemoTiles; ++Column) {
        if ((Row + Column) % 2 != Parity)
          continue;
        const Single X = Column * DemoTileSize - Half, Z = Row * DemoTileSize - Half;
        // The corners run counter-clockwise seen from above, which agrees with the upward normal;
        // another order could turn the front face down.
        glVertex3f(X, 0, Z);
        glVertex3f(X, 0, Z + DemoTileSize);
        glVertex3f(X + DemoTileSize, 0, Z + DemoTileSize);
        glVertex3f(X + DemoTileSize, 0, Z);
      }
    glEnd();
  }
};

// A square pyramid of unit base and height, standing on its base at the object's origin.
class TDemoPyramid : public TQVRCustomSceneObject
{
public:
  using TQVRCustomSceneObject::TQVRCustomSceneObject;
  void DrawGeometry(TQVRRenderContextInfo&) override
  {
    const GLfloat Apex[3] = {0, 1, 0};
    const GLfloat Base[4][3] = {{-0.5f, 0, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0, -0.5f}, {-0.5f, 0, -0.5f}};
    glBegin(GL_TRIANGLES);
    for (int I = 0; I < 4; ++I) {
      const GLfloat* A = Base[I];
      // The remainder joins the last corner to the first, closing the ring of four sides.
      const GLfloat* B = Base[(I + 1) % 4];
      // The face normal: (B - A) x (Apex - A).
      const GLfloat U[3] = {B[0] - A[0], B[1] - A[1], B[2] - A[2]};
      const GLfloat V[3] = {Apex[0] - A[0], Apex[1] - A[1], Apex[2] - A[2]};
      // For the first side U is (1, 0, 0) and V is (0.5, 1, -0.5), giving (0, 0.5, 1): outward and
      // upward. Divided by its length of about 1.118 it becomes (0, 0.447, 0.894). Swapping A and
      // B would point it inward.
      GLfloat N[3] = {U[1] * V[2] - U[2] * V[1], U[2] * V[0] - U[0] * V[2], U[0] * V[1] - U[1] * V[0]};
      const GLfloat Length = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
      glNormal3f(N[0] / Length, N[1] / Length, N[2] / Length);
      glVertex3fv(A);
      glVertex3fv(B);
      glVertex3fv(Apex);
    }
    glEnd();
    glBegin(GL_QUADS);
    glNormal3f(0, -1, 0);
    // The base corners are stored counter-clockwise seen from above, so they are sent backwards to
    // face the underside down, like its normal.
    for (int I = 3; I >= 0; --I)
      glVertex3fv(Base[I]);
    glEnd();
  }
};

// Ambient is a quarter of the diffuse colour, so a red of 0.9 keeps 0.225 where the light does not
// reach; alpha is fixed at 1.
void Paint(TQVRCustomSceneObject* AObject, const TVector4f& AColour)
{
  TQVRColor Diffuse(nullptr, AColour);
  TQVRColor Ambient(nullptr, {AColour.X / 4, AColour.Y / 4, AColour.Z / 4, 1});
  AObject->Material()->FrontProperties()->SetDiffuse(&Diffuse);
  AObject->Material()->FrontProperties()->SetAmbient(&Ambient);
}

const TVector4f DemoBackground{0.18f, 0.22f, 0.3f, 1};

}  // namespace

TViewerDemoScene::TViewerDemoScene()
{
  TQVRBaseSceneObject* Root = FScene.ObjectRoot();
  auto* Light = Root->AddNewChild<TQVRLightSource>();
  Light->SetLightStyle(lsOmni);
  Light->Position()->SetPoint(4, 9, 6);

  // Each colour needs its own object, since the colour is set on an object's material.
  for (Integer Parity = 0; Parity < 2; ++Parity) {
    auto* Tiles = Root->AddNewChild<TDemoGroundTiles>();
    Tiles->Parity = Parity;
    Paint(Tiles, Parity == 0 ? TVector4f{0.85f, 0.85f, 0.8f, 1} : TVector4f{0.3f, 0.45f, 0.3f, 1});
  }
  const struct { Single X, Z, Size; TVector4f Colour; } Solids[] = {
      {-2.5f, 0.5f, 1.6f, {0.9f, 0.25f, 0.2f, 1}},
      {0.5f, -1.5f, 2.4f, {0.95f, 0.8f, 0.25f, 1}},
      {2.8f, 1.2f, 1.2f, {0.25f, 0.45f, 0.95f, 1}},
  };
  for (const auto& S : Solids) {
    auto* Pyramid = Root->AddNewChild<TDemoPyramid>();
    Pyramid->Position()->SetPoint(S.X, 0, S.Z);
    // The unit pyramid stands on y = 0, so scaling leaves its base on the ground: size 1.6 gives a
    // base and a height of 1.6.
    Pyramid->Scale()->SetVector(S.Size, S.Size, S.Size);
    // The angle comes from X, so the solids face different ways: -50, 10 and 56.
    Pyramid->Turn(S.X * 20);
    Paint(Pyramid, S.Colour);
  }

  // An object without geometry that serves only as the point the camera aims at.
  auto* Target = Root->AddNewChild<TQVRBaseSceneObject>();
  FCamera = FScene.CameraRoot()->AddNewChild<TQVRCamera>();
  FCamera->Position()->SetPoint(0, 6, 8.5f);
  FCamera->SetFocalLength(50);
  FCamera->SetTargetObject(Target);
}

// The settings belong to the buffer, not the scene, so each buffer that shows the scene needs its
// own call.
void TViewerDemoScene::Prepare(TQVRSceneBuffer& ABuffer) const
{
  ABuffer.SetBackgroundColor(ConvertColorVector(DemoBackground));
  ABuffer.SetLighting(true);
}

void TViewerDemoScene::Advance(Double ADeltaTime, Double)
{
  FScene.BeginUpdate();
  // The cast picks out the pyramids among the root's children, passing over light, ground and
  // target. A step of 0.03 s turns each by 0.9.
  for (Integer I = 0; I < FScene.ObjectRoot()->Count(); ++I)
    if (auto* Pyramid = dynamic_cast<TDemoPyramid*>(FScene.ObjectRoot()->GetChild(I)))
      Pyramid->Turn(Single(ADeltaTime * 30));
  FScene.EndUpdate();
}

TRgbaPicture ReadPngPicture(const String& APath)
{
  png_image Image{};
  Image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&Image, APath.c_str()))
    throw Exception(Format("%s: %s", APath, Image.message));
  // Set between the two read calls: libpng then converts any kind of PNG to 8-bit RGBA, and the
  // buffer size below is worked out from this format.
  Image.format = PNG_FORMAT_RGBA;
  TRgbaPicture P;
  P.Width = Integer(Image.width);
  P.Height = Integer(Image.height);
  P.Pixels.resize(PNG_IMAGE_SIZE(Image));
  if (!png_image_finish_read(&Image, nullptr, P.Pixels.data(), 0, nullptr)) {
    // The text lives inside Image, so it is copied before the image is released.
    const String Message = Image.message;
    png_image_free(&Image);
    throw Exception(Format("%s: %s", APath, Message));
  }
  return P;
}

void WritePngPicture(const String& APath, const TRgbaPicture& APicture)
{
  WriteRowsPng(APath, APicture.Width, APicture.Height, [&](Integer ARow) { return APicture.Pixel(0, ARow); });
}

TRgbaPicture PictureOfBitmap(const TQVRBitmap32& ABitmap)
{
  TRgbaPicture P;
  P.Width = ABitmap.Width();
  P.Height = ABitmap.Height();
  P.Pixels.resize(size_t(P.Width) * size_t(P.Height) * 4);
  for (Integer Row = 0; Row < P.Height; ++Row) {
    // The bitmap keeps the bottom row first, as OpenGL reads it.
    const Byte* Source = ABitmap.ScanLine(P.Height - 1 - Row);
    std::copy(Source, Source + size_t(P.Width) * 4, P.Pixels.begin() + ptrdiff_t(size_t(Row) * size_t(P.Width) * 4));
  }
  return P;
}

TPictureDifference ComparePictures(const TRgbaPicture& A, const TRgbaPicture& B, Integer ATolerance)
{
  TPictureDifference D;
  // Two empty pictures also count as not the same size, which keeps the divisions below from
  // having a zero count. The other results then stay 0, so SameSize must be looked at first.
  D.SameSize = A.Width == B.Width && A.Height == B.Height && !A.Pixels.empty() && A.Pixels.size() == B.Pixels.size();
  if (!D.SameSize)
    return D;
  Double Sum = 0;
  size_t Differing = 0;
  for (size_t I = 0; I < A.Pixels.size(); I += 4) {
    bool Off = false;
    // Alpha is left out: a window's frame buffer need not keep it.
    for (size_t C = 0; C < 3; ++C) {
      const Integer Delta = std::abs(Integer(A.Pixels[I + C]) - Integer(B.Pixels[I + C]));
      Sum += Delta;
      // A channel off by exactly the tolerance still passes, and a pixel counts once however many
      // channels are off.
      Off = Off || Delta > ATolerance;
    }
    Differing += Off ? 1 : 0;
  }
  const size_t Count = A.Pixels.size() / 4;
  // One pixel with channels off by 3, 0 and 6 gives a mean of 3; with a tolerance of 5 its
  // differing share is 1.
  D.MeanDifference = Sum / Double(Count * 3);
  D.DifferingShare = Double(Differing) / Double(Count);
  return D;
}

bool PictureShowsAScene(const TRgbaPicture& APicture)
{
  if (APicture.Width <= 0 || APicture.Height <= 0 || APicture.Pixels.empty())
    return false;
  // The top left pixel stands for the background, so a solid covering that corner would distort
  // the second count.
  const Byte* Corner = APicture.Pixel(0, 0);
  size_t Lit = 0, Other = 0;
  for (size_t I = 0; I < APicture.Pixels.size(); I += 4) {
    const Byte* P = &APicture.Pixels[I];
    Lit += (P[0] > 16 || P[1] > 16 || P[2] > 16) ? 1 : 0;
    // The three channel differences are added: 8 in each makes 24 and does not count, 25 does.
    Other += (std::abs(P[0] - Corner[0]) + std::abs(P[1] - Corner[1]) + std::abs(P[2] - Corner[2]) > 24) ? 1 : 0;
  }
  // Whole-number products avoid fractions: 640 x 480 has 307200 pixels, so each count must reach
  // 30720.
  const size_t Count = APicture.Pixels.size() / 4;
  // At least a tenth is lit and a tenth differs from the background in the corner.
  return Lit * 10 >= Count && Other * 10 >= Count;
}
